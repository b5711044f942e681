// Resources, the resource cache and the handles on its resources.
#include "VK/vkres.h"

#include <cstring>
#include <new>

#include "PS2/asciistrings.h"
#include "VK/diag.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"
#include "platform/io/hostfile.h"

// Keeps loaded resources in a table whose slot numbers serve as ids, and counts the references on
// them. LoadResources has the factory registered for a record's class make an object, enters it
// into the table and lets it read its data. Handles then find a resource by class and names, raise
// its count, and destroy it when the last reference goes. They also carry the cache's generation:
// EraseCache and Clear advance it, and a handle with an older number behaves as empty and releases
// nothing.
constinit VKResourceFactory *vkResourceFactoryList = nullptr;

VKCache globCache(14336, 0x100000);
constinit VKCache *vkCache = &globCache;

namespace {

constexpr int32_t kOBPR = VKChunkTag("OBPR");

char *CopyOrNull(const char *s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s) + 1;
  char *c = new char[n];
  std::memcpy(c, s, n);
  return c;
}

// Open chunks of a file, the innermost first.
int ChunkDepth(const VKFile &file) {
  int n = 0;
  for (const VKChunkInfo *c = file.m_LastChunk; c; c = c->next) n++;
  return n;
}

// A wanted name against a stored one.
bool NameMatches(const char *wanted, const char *stored) {
  if (!wanted) return !stored;
  if (!std::strcmp(wanted, "?")) return true;
  return stored && !C_stricmp(stored, wanted);
}

const char *NoneIfEmpty(const char *s) { return s && *s ? s : nullptr; }

// Reads a resource reference (class id, name, subname); false when it refers
// to nothing.
bool ReadReference(VKFile &file, int32_t &classId, char (&name)[257], char (&subname)[257]) {
  classId = 0;
  std::memset(name, 0, sizeof name);
  std::memset(subname, 0, sizeof subname);
  file.ReadResID(classId);
  file.ReadString(name, 256);
  file.ReadString(subname, 256);
  return classId != 0 && (name[0] || subname[0]);
}

}  // namespace

// --- resources ---------------------------------------------------------------

VKResource::~VKResource() {
  delete[] name;
  delete[] subname;
}

void VKResource::SetName(const char *s) {
  // Copied before the old string is freed, so s may be the current name itself.
  char *c = CopyOrNull(s);
  delete[] name;
  name = c;
}

void VKResource::SetSubName(const char *s) {
  char *c = CopyOrNull(s);
  delete[] subname;
  subname = c;
}

int32_t VKResource::DecRefCount() {
  if (m_RefCnt > 0) m_RefCnt--;
  return m_RefCnt;
}

// Factories link themselves while being constructed. The list head is constant-initialised, so a
// global factory can register before this file's other globals are constructed.
VKResourceFactory::VKResourceFactory() : next(vkResourceFactoryList) { vkResourceFactoryList = this; }

// --- the cache ---------------------------------------------------------------

VKCache::VKCache(int32_t entries, int32_t grow) : m_nEntryNum(entries > 1 ? entries : 1), m_nGrowNum(grow) {
  Allocate();
}

VKCache::~VKCache() {
  EraseCache();
  Free();
  if (vkCache == this) vkCache = nullptr;
}

void VKCache::Allocate() {
  Free();
  m_pBuf = new VKResource *[(size_t)m_nEntryNum]();
  m_nLastUsed = m_nLastEmpty = 0;
}

void VKCache::Free() {
  delete[] m_pBuf;
  m_pBuf = nullptr;
}

VKResource *VKCache::CreateResource(int32_t classId) {
  for (VKResourceFactory *f = vkResourceFactoryList; f; f = f->next)
    if (f->GetClassId() == classId) return f->Create();
  return nullptr;
}

int VKCache::Regeneratable(int32_t classId) {
  for (VKResourceFactory *f = vkResourceFactoryList; f; f = f->next)
    if (f->GetClassId() == classId) return f->Regeneratable();
  return 0;
}

int32_t VKCache::FindEmpty(int32_t from) const {
  // AddEntry passes a slot up to which the table is known to be full. Slot 0 is not handed out, so
  // 0 can mean that none is free.
  for (int32_t i = from < 0 ? 1 : from + 1; i < m_nEntryNum && m_pBuf; i++)
    if (!m_pBuf[i]) return i;
  return 0;
}

int VKCache::Grow() {
  int64_t n = (int64_t)m_nEntryNum + m_nGrowNum;
  if (m_nGrowNum < 1 || n > INT32_MAX) return 0;
  auto *table = new (std::nothrow) VKResource *[(size_t)n]();
  if (!table) return 0;
  if (m_pBuf) std::memcpy(table, m_pBuf, sizeof(VKResource *) * (size_t)m_nEntryNum);
  delete[] m_pBuf;
  m_pBuf = table;
  m_nEntryNum = (int32_t)n;
  return 1;
}

int32_t VKCache::AddEntry(VKResource *res) {
  if (!res) return 0;
  int32_t slot = FindEmpty(m_nLastEmpty);
  if (!slot) {
    // With the table full, the old entry count is the index of the first slot Grow adds. On
    // failure the caller keeps ownership of res.
    slot = m_nEntryNum;
    if (!Grow()) return 0;
  }
  m_pBuf[slot] = res;
  res->ResetRefCount();
  res->cacheID = slot;
  if (slot > m_nLastUsed) m_nLastUsed = slot;
  m_nLastEmpty = slot;
  return slot;
}

// The slot is emptied before the resource is destroyed: a destructor that
// releases references of its own then never finds it in the table.
int VKCache::RemoveEntry(int32_t i) {
  VKResource *res = GetRes(i);
  if (!res) return 1;
  m_pBuf[i] = nullptr;
  while (m_nLastUsed > 0 && !m_pBuf[m_nLastUsed]) m_nLastUsed--;
  // m_nLastEmpty marks the end of a run of filled slots from 1. With slots 1 to 5 filled by
  // AddEntry it is 5; removing slot 3 lowers it to 2, and the next AddEntry searches from 3.
  if (i - 1 < m_nLastEmpty) m_nLastEmpty = i - 1;
  delete res;
  return 1;
}

int VKCache::RemoveRef(int32_t i) {
  VKResource *res = GetRes(i);
  if (!res) return 1;
  if (res->DecRefCount() > 0) return 1;
  RemoveEntry(i);
  return 0;
}

void VKCache::RemoveUnrefResources(int32_t classId) {
  // Repeats until a pass destroys nothing, since a destructor may release references to resources
  // in slots already passed.
  for (bool destroyed = true; destroyed;) {
    destroyed = false;
    for (int32_t i = 1; i <= m_nLastUsed; i++) {
      VKResource *res = GetRes(i);
      if (res && res->GetRefCount() == 0 && (!classId || res->GetClassId() == classId)) {
        RemoveEntry(i);
        destroyed = true;
      }
    }
  }
}

// The generation moves first, so the handles that dying resources release
// touch nothing: every resource goes anyway.
void VKCache::EraseCache() {
  m_nGeneration++;
  for (int32_t i = 1; i < m_nEntryNum && m_pBuf; i++) {
    VKResource *res = m_pBuf[i];
    m_pBuf[i] = nullptr;
    delete res;
  }
  std::vector<VKResource *> released;
  released.swap(m_Released);
  for (VKResource *res : released) delete res;
  m_nLastUsed = m_nLastEmpty = 0;
}

void VKCache::Clear() {
  m_nGeneration++;
  for (int32_t i = 1; i < m_nEntryNum && m_pBuf; i++)
    if (m_pBuf[i]) {
      // Parked rather than destroyed: plain pointers to the resource stay valid until EraseCache,
      // while handles already read as empty.
      m_Released.push_back(m_pBuf[i]);
      m_pBuf[i] = nullptr;
    }
  m_nLastUsed = m_nLastEmpty = 0;
}

int32_t VKCache::FindEntry(int32_t classId, const char *name, const char *subname) {
  // LoadResources stores names through the same conversion, so an empty name matches a resource
  // without one. A class id of 0 fits any class, and the lowest matching slot wins.
  name = NoneIfEmpty(name);
  subname = NoneIfEmpty(subname);
  for (int32_t i = 1; i <= m_nLastUsed; i++) {
    VKResource *res = GetRes(i);
    if (!res || (classId && res->GetClassId() != classId)) continue;
    if (NameMatches(name, res->name) && NameMatches(subname, res->subname)) return i;
  }
  return 0;
}

VKResource *VKCache::FindResource(int32_t classId, const char *name, const char *subname) {
  return GetRes(FindEntry(classId, name, subname));
}

// Unlike in the search by name, 0 is no wildcard class here. Passing the last result plus 1 as
// first continues to the next resource with the same key.
int32_t VKCache::FindEntry(int32_t classId, int32_t key, int32_t first) {
  for (int32_t i = first > 1 ? first : 1; i <= m_nLastUsed; i++) {
    VKResource *res = GetRes(i);
    if (res && res->GetClassId() == classId && res->m_Key == key) return i;
  }
  return 0;
}

VKResource *VKCache::FindResource(int32_t classId, int32_t key, int32_t first) {
  return GetRes(FindEntry(classId, key, first));
}

bool VKCache::ReadRecordHeader(VKFile &file, char (&name)[256], char (&subname)[256], int32_t &flags) {
  int32_t unused = 0;
  flags = 0;
  if (!file.ReadString(name, 256) || !file.ReadString(subname, 256)) return false;
  file.ReadInt(unused);
  file.ReadInt(unused);
  file.ReadInt(flags);
  return true;
}

// Each record is left whatever its class's reader did with it: chunks it
// left open are skipped, and a reader that ran past the end of the "RSRC"
// chunk ends the resources.
void VKCache::LoadResources(VKFile &file) {
  const int depth = ChunkDepth(file);
  int32_t classId = 0;
  while (ChunkDepth(file) == depth && file.ReadChunkID(classId)) {
    char name[256], subname[256];
    int32_t flags = 0;
    if (!ReadRecordHeader(file, name, subname, flags)) {
      file.SkipChunk();
      continue;
    }
    // Bits 16 to 23 hold a language counted from 1, with 0 for all. With flags 0x20001 the value
    // is 2, so the record is loaded when m_Language is 1; bit 0 has to be set in either case.
    int32_t language = (flags >> 16) & 0xFF;
    VKResource *res = nullptr;
    if ((!language || language == (vkpGame ? vkpGame->m_Language : 0) + 1) && (flags & 1)) res = CreateResource(classId);
    if (!res) {
      file.SkipChunk();
      continue;
    }
    res->SetName(NoneIfEmpty(name));
    res->SetSubName(NoneIfEmpty(subname));
    // Entered before Load, so the resource already has its slot and can be found while it reads.
    // If no slot could be had, the record is still read and the object deleted at the end.
    bool cached = AddEntry(res) != 0;
    if (flags & 0x20) {
      int32_t id = 0;
      if (file.ReadChunkID(id)) {
        if (id == kOBPR)
          file.ReadUnknownChunks();
        else
          file.SkipChunk();
      }
    }
    if (ChunkDepth(file) > depth) res->Load(file);
    while (ChunkDepth(file) > depth) file.SkipChunk();
    if (!cached) delete res;  // nothing can ever refer to it
  }
}

// --- handles -------------------------------------------------------------------

int32_t VKCacheID::GetID() const { return vkCache && m_Generation == vkCache->m_nGeneration ? id : 0; }

VKResource *VKCacheID::GetRes() const { return vkCache ? vkCache->GetRes(GetID()) : nullptr; }

void VKCacheID::Change(int32_t i) {
  VKCache *cache = vkCache;
  if (!cache) {
    id = 0;
    return;
  }
  // The new reference is taken before the old one is released. Setting a handle to the id it
  // already holds takes a count of 1 to 2 and back; the other way round it would reach 0 and
  // destroy the resource.
  if (VKResource *res = i ? cache->GetRes(i) : nullptr) res->IncRefCount();
  // After a Clear the same number can belong to another resource, so an id from an older
  // generation is not released.
  if (id != 0 && m_Generation == cache->m_nGeneration) cache->RemoveRef(id);
  id = i;
  m_Generation = cache->m_nGeneration;
}

void VKCacheID::Take(VKCacheID &other) {
  Change(0);
  id = other.id;
  // The reference moves with its generation and the count is unchanged, so a stale handle stays
  // stale.
  m_Generation = other.m_Generation;
  other.id = 0;
}

void VKCacheID::Load(VKFile &file) {
  int32_t classId;
  char name[257], subname[257];
  bool refers = ReadReference(file, classId, name, subname);
  Change(0);
  if (!refers) return;
  // Finds just what is in the table already, so a resource has to be entered before the record
  // that refers to it is read.
  int32_t slot = vkCache ? vkCache->FindEntry(classId, name, subname) : 0;
  if (slot == 0) {
    char cls[5] = {(char)(classId & 0xFF), (char)((classId >> 8) & 0xFF), (char)((classId >> 16) & 0xFF),
                   (char)((uint32_t)classId >> 24), 0};
    VKDiag__context("a record refers to the resource %s \"%s\" \"%s\", which the level's resources do not hold",
                    plat::printable(cls).c_str(), plat::printable(name).c_str(), plat::printable(subname).c_str());
    VKDiag__errorS("Load error: %s\n", "Ref'd resource not found");
  }
  Change(slot);
}

VKResource *VKResRef::GetRes() const {
  return vkCache && m_Generation == vkCache->m_nGeneration ? pRes : nullptr;
}

void VKResRef::Change(VKResource *res) {
  VKCache *cache = vkCache;
  if (res) res->IncRefCount();
  // The generation is compared before pRes is followed, because EraseCache may have deleted the
  // object.
  if (pRes && cache && m_Generation == cache->m_nGeneration && pRes->DecRefCount() == 0) {
    int32_t slot = pRes->cacheID;
    // A resource that the table does not hold under its own slot is not destroyed here.
    if (cache->GetRes(slot) == pRes) cache->RemoveEntry(slot);
  }
  pRes = res;
  m_Generation = cache ? cache->m_nGeneration : 0;
}

void VKResRef::Load(VKFile &file) {
  int32_t classId;
  char name[257], subname[257];
  bool refers = ReadReference(file, classId, name, subname);
  Change(nullptr);
  if (!refers) return;
  VKResource *res = vkCache ? vkCache->FindResource(classId, name, subname) : nullptr;
  if (!res) VKDiag__errorS("Resource not found: (%s)(%s)", name, subname);
  Change(res);
}
