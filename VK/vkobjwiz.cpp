// The class registry: numbering of the class trees, property lists, and the
// per-file class table.
#include "VK/vkobjwiz.h"

#include <cstring>

#include "VK/diag.h"
#include "VK/vkact.h"
#include "VK/vkbase.h"
#include "VK/vkbrick.h"
#include "VK/vkfile.h"
#include "VK/vkprim.h"
#include "platform/io/hostfile.h"

// Gathers the factories and property descriptors that static constructors link into the lists
// below, numbers them, and turns the numbers found in a level file into the program's own. Load
// comes first: it numbers the classes so that a class and its subclasses form one index range,
// then chains the property lists. LoadClasses then fills one map per table by looking names up,
// the Translate functions read these maps while a file loads, and ReleaseMaps empties them. Names
// that find no match become -1 and are traced once, when a record first needs them.
constinit VKBrickFactory *vkBrickFactoryList = nullptr;
constinit VKActFactory *vkActFactoryList = nullptr;
constinit VKPrimFactory *vkPrimFactoryList = nullptr;
constinit VKPropFactory *vkPropFactoryList = nullptr;
constinit VKPropInfo *vkPropInfoList = nullptr;

constinit VKObjWizard vkObjWizard;

VKBrickFactory::VKBrickFactory() : next(vkBrickFactoryList) { vkBrickFactoryList = this; }
VKActFactory::VKActFactory() : next(vkActFactoryList) { vkActFactoryList = this; }
VKPrimFactory::VKPrimFactory() : next(vkPrimFactoryList) { vkPrimFactoryList = this; }
VKPropFactory::VKPropFactory() : next(vkPropFactoryList) { vkPropFactoryList = this; }

// Clears VKPI_STATIC whatever the caller passes, so the flag is set exactly when the descriptor
// was built with a shared object and not with accessors.
VKPropInfo::VKPropInfo(int32_t flags, const char *name, VKBaseFactory *owner, VKPropFactory *kind, VKInstAccess inst,
                       VKPropsAccess props)
    : m_nType(0), m_nFlags(flags & ~VKPI_STATIC), m_szName(name), m_pOwner(owner), m_pPropClass(kind), m_Inst(inst),
      m_Props(props), m_pStatic(nullptr), m_pNext(nullptr), next(vkPropInfoList) {
  vkPropInfoList = this;
}

VKPropInfo::VKPropInfo(int32_t flags, const char *name, VKBaseFactory *owner, VKPropFactory *kind, VKProperty *shared)
    : m_nType(0), m_nFlags(flags | VKPI_STATIC), m_szName(name), m_pOwner(owner), m_pPropClass(kind), m_Inst(nullptr),
      m_Props(nullptr), m_pStatic(shared), m_pNext(nullptr), next(vkPropInfoList) {
  vkPropInfoList = this;
}

namespace {

constexpr int kClassIndexLimit = 4096;  // index and range end have 12 bits
constexpr int kNameBuffer = 1024;

[[noreturn]] void LoadError(const char *text) { VKDiag__errorS("Load error: %s\n", text); }

template <class F>
int CountList(F *head) {
  int n = 0;
  for (F *f = head; f; f = f->next) n++;
  return n;
}

// Depth-first pre-order numbering of one family: the walk starts at the list
// head (the factory registered last), so of two siblings the later one gets
// the lower index; a class's range end is set after its subclasses.
template <class F>
void SortFamily(F *head, F *base, F **array, int32_t &count, int32_t mainType) {
  // Each call scans the whole list for the direct subclasses of base; a null base picks the root
  // classes. count is shared by the whole recursion, so the filled part of array has no gaps.
  for (F *f = head; f; f = f->next) {
    if (f->GetBase() != base || f->m_nType != 0) continue;
    int32_t index = count;
    // The range end is at least one more than the index and must fit 12 bits too. Index 4094 can
    // still have range end 4095; index 4095 would need 4096, and 4096 * 4096 is 0x1000000, which
    // spills into the main type.
    if (index >= kClassIndexLimit - 1) VKDiag__errorS("Too many classes in one family (%s).\n", f->GetClassName());
    array[index] = f;
    count++;
    SortFamily(head, f, array, count, mainType);
    // For bricks, a root with two leaf subclasses gets index 0 and range end 3, so 0x1003000; the
    // subclasses get 0x1002001 and 0x1003002. count has grown past the subclasses by now, which is
    // why the word is built after the recursion.
    f->m_nType = index + mainType + count * 4096;
  }
}

template <class F>
F *FindFactory(F **array, int32_t count, const char *name) {
  if (!name) return nullptr;
  // The first match wins when two factories share a name. Before Load the count is 0, so the
  // lookup gives null without touching the array.
  for (int32_t i = 0; i < count; i++)
    if (array[i] && strcmp(array[i]->GetClassName(), name) == 0) return array[i];
  return nullptr;
}

template <class F>
F *FactoryAt(F **array, int32_t count, int32_t type) {
  // The main type is not checked, so the caller has to pick the right family. The -1 of an unknown
  // class masks to 4095, which is never below count, as SortFamily allows at most 4095 classes; it
  // gives null.
  int32_t index = type & 0xFFF;
  return array && index < count ? array[index] : nullptr;
}

const int32_t kBRCM = VKChunkTag("BRCM");
const int32_t kACCM = VKChunkTag("ACCM");
const int32_t kCPCM = VKChunkTag("CPCM");
const int32_t kPRCM = VKChunkTag("PRCM");
const int32_t kPRIM = VKChunkTag("PRIM");

// Reads a name of the class table into a zeroed buffer; a name that does not
// fit, or a failed read, leaves the empty string.
void ReadName(VKFile &file, char (&buf)[kNameBuffer + 1]) {
  memset(buf, 0, sizeof buf);
  file.ReadString(buf, kNameBuffer);
  buf[kNameBuffer] = 0;
}

// The count of a class-table sub-chunk; every name takes at least its 4-byte
// length, so a count the chunk cannot hold is a corrupt table.
int32_t ReadTableCount(VKFile &file, int32_t bytesPerEntry) {
  int32_t n = 0;
  file.ReadInt(n);
  // Widened to 64 bits because a 32-bit product can wrap: 0x20000000 entries of 8 bytes would come
  // out as 0 and pass. The check also bounds the vectors that LoadClasses sizes from n.
  if (n < 0 || (int64_t)n * bytesPerEntry > VKChunkBytesLeft(file)) LoadError("Bad class table.");
  return n;
}

}  // namespace

void VKObjWizard::SortBrickFactories(VKBrickFactory *base) {
  SortFamily(vkBrickFactoryList, base, m_pBrickFactoryList, m_nBrickFactoryNum, VK_MAINTYPE_BRICK);
}
void VKObjWizard::SortActFactories(VKActFactory *base) {
  SortFamily(vkActFactoryList, base, m_pActFactoryList, m_nActFactoryNum, VK_MAINTYPE_ACT);
}
void VKObjWizard::SortPrimFactories(VKPrimFactory *base) {
  SortFamily(vkPrimFactoryList, base, m_pPrimFactoryList, m_nPrimFactoryNum, VK_MAINTYPE_PRIM);
}

// Own descriptors in registration order, then the base class's whole list.
void VKObjWizard::BuildPropList(VKBaseFactory *f) {
  const char *name = f->GetClassName();
  VKPropInfo *first = nullptr, *last = nullptr;
  for (int32_t i = 0; i < m_nPropInfoNum; i++) {
    VKPropInfo *d = m_pPropInfoList[i];
    if (!d->m_pOwner || strcmp(d->m_pOwner->GetClassName(), name) != 0) continue;
    d->m_pNext = nullptr;
    if (last)
      last->m_pNext = d;
    else
      first = d;
    last = d;
  }
  f->m_pPropList = first;
  // The base's chain is shared, not copied: with own a, b and base c the list is a, b, c, while
  // the base still starts at c. The base's list must be complete first, as a class without
  // properties of its own takes over its head pointer here.
  if (VKBaseFactory *base = f->GetBaseFactory()) {
    if (last)
      last->m_pNext = base->m_pPropList;
    else
      f->m_pPropList = base->m_pPropList;
  }
}

int VKObjWizard::Load() {
  // Later calls do nothing, since a second pass would reverse the descriptor list again.
  if (m_bLoaded) return 1;
  m_bLoaded = true;

  // Static initialisers link at the head: reverse into registration order.
  VKPropInfo *prev = nullptr;
  for (VKPropInfo *d = vkPropInfoList; d;) {
    VKPropInfo *n = d->next;
    d->next = prev;
    prev = d;
    d = n;
  }
  // Registration order keeps the properties of a class in the order in which one source file
  // defines them; the factory lists are not reversed.
  vkPropInfoList = prev;
  m_nPropInfoNum = CountList(vkPropInfoList);
  m_pPropInfoList = new VKPropInfo *[m_nPropInfoNum > 0 ? m_nPropInfoNum : 1]();
  int32_t i = 0;
  for (VKPropInfo *d = vkPropInfoList; d; d = d->next, i++) {
    m_pPropInfoList[i] = d;
    d->m_nType = i + VK_MAINTYPE_PROPINFO;
  }

  m_nBrickFactoryNum = CountList(vkBrickFactoryList);
  m_nActFactoryNum = CountList(vkActFactoryList);
  m_nPrimFactoryNum = CountList(vkPrimFactoryList);
  m_nPropFactoryNum = CountList(vkPropFactoryList);
  m_pBrickFactoryList = new VKBrickFactory *[m_nBrickFactoryNum + 1]();
  m_pActFactoryList = new VKActFactory *[m_nActFactoryNum + 1]();
  m_pPrimFactoryList = new VKPrimFactory *[m_nPrimFactoryNum + 1]();
  m_pPropFactoryList = new VKPropFactory *[m_nPropFactoryNum + 1]();
  // The three class counts restart as the sort's running index. The property kinds are not sorted,
  // so m_nPropFactoryNum keeps its count.
  m_nBrickFactoryNum = m_nActFactoryNum = m_nPrimFactoryNum = 0;

  SortBrickFactories(nullptr);
  SortActFactories(nullptr);
  SortPrimFactories(nullptr);

  i = 0;
  for (VKPropFactory *k = vkPropFactoryList; k; k = k->next, i++) {
    m_pPropFactoryList[i] = k;
    k->m_nType = i + VK_MAINTYPE_PROPKIND;
  }

  // Ascending order matters: the numbering put each base class before its subclasses, so its list
  // is finished when BuildPropList links to it.
  for (i = 0; i < m_nBrickFactoryNum; i++) BuildPropList(m_pBrickFactoryList[i]);
  for (i = 0; i < m_nActFactoryNum; i++) BuildPropList(m_pActFactoryList[i]);
  for (i = 0; i < m_nPrimFactoryNum; i++) BuildPropList(m_pPrimFactoryList[i]);
  return 1;
}

void VKObjWizard::Release() {
  // Runs over the array, not over the next links, because delete destroys the link along with the
  // descriptor.
  for (int32_t i = 0; i < m_nPropInfoNum; i++) {
    VKPropInfo *d = m_pPropInfoList[i];
    if (d && (d->m_nFlags & VKPI_ALLOCATED)) {
      delete[] const_cast<char *>(d->m_szName);
      delete d;
    }
  }
  delete[] m_pPropInfoList;
  m_pPropInfoList = nullptr;
  m_nPropInfoNum = 0;
  ReleaseMaps();
  delete[] m_pBrickFactoryList;
  delete[] m_pActFactoryList;
  delete[] m_pPrimFactoryList;
  delete[] m_pPropFactoryList;
  m_pBrickFactoryList = nullptr;
  m_pActFactoryList = nullptr;
  m_pPrimFactoryList = nullptr;
  m_pPropFactoryList = nullptr;
  m_nBrickFactoryNum = m_nActFactoryNum = m_nPrimFactoryNum = m_nPropFactoryNum = 0;
  m_bLoaded = false;
}

VKObjWizard::~VKObjWizard() { Release(); }

int VKObjWizard::LoadClasses(VKFile &file) {
  static char name[kNameBuffer + 1];
  static char cls[kNameBuffer + 1];
  m_ToldForeign.clear();  // a new file: its foreign properties are named again
  int32_t id = 0;
  while (file.ReadChunkID(id)) {
    std::vector<int32_t> *map = nullptr;
    bool *has = nullptr;
    if (id == kBRCM) map = &m_BrickClassMap, has = &m_bHasBrickMap;
    else if (id == kACCM) map = &m_ActClassMap, has = &m_bHasActMap;
    else if (id == kCPCM) map = &m_PrimClassMap, has = &m_bHasPrimMap;
    else if (id == kPRCM) map = &m_PropClassMap, has = &m_bHasPropClassMap;
    else if (id == kPRIM) map = &m_PropInfoMap, has = &m_bHasPropInfoMap;
    if (!map) {
      file.SkipChunk();
      continue;
    }
    // A property entry holds two names, its own and its class's, so it takes at least 8 bytes
    // instead of 4.
    int32_t n = ReadTableCount(file, id == kPRIM ? 8 : 4);
    map->assign(n, 0);
    for (int32_t k = 0; k < n; k++) (*map)[k] = k;
    *has = true;
    const int table = id == kBRCM ? kUnknownBricks
                      : id == kACCM ? kUnknownActs
                      : id == kCPCM ? kUnknownPrims
                      : id == kPRIM ? kUnknownProps
                                    : -1;
    if (table >= 0) {
      m_Unknown[table].names.assign(n, std::string());
      m_Unknown[table].pending.assign(n, 0);
    }
    // Hint for the property search: it begins at the last match, so a table that follows the
    // program's order finds the next entry at once or one further on instead of scanning from 0.
    int32_t start = 0;
    for (int32_t k = 0; k < n; k++) {
      ReadName(file, name);
      // Known type words are positive in each family, which leaves negative values free to mean
      // unknown.
      int32_t type = -1;
      if (id == kBRCM) {
        if (VKBrickFactory *f = FindBrickFactory(name)) type = f->m_nType;
      } else if (id == kACCM) {
        if (VKActFactory *f = FindActFactory(name)) type = f->m_nType;
      } else if (id == kCPCM) {
        if (VKPrimFactory *f = FindPrimFactory(name)) type = f->m_nType;
      } else if (id == kPRCM) {
        if (VKPropFactory *f = FindPropFactory(name)) type = f->m_nType;
      } else {
        // The file stores the property name first and the class name second; the trace text below
        // turns them round.
        ReadName(file, cls);
        VKPropInfo *d = FindPropInfo(cls, name, start);
        if (d) type = d->m_nType;
        start = d ? (d->m_nType & 0xFFFFFF) : 0;
      }
      (*map)[k] = type;
      if (type < 0 && table >= 0) {
        m_Unknown[table].names[k] = table == kUnknownProps ? std::string(cls) + "." + name : std::string(name);
        m_Unknown[table].pending[k] = 1;
      }
    }
    file.SkipChunk();  // whatever follows the names
  }
  return 1;
}

void VKObjWizard::ReleaseMaps() {
  for (auto *m : {&m_BrickClassMap, &m_ActClassMap, &m_PrimClassMap, &m_PropClassMap, &m_PropInfoMap})
    std::vector<int32_t>().swap(*m);
  // With the flags down, a class number translated under load-flags bit 1 ends in a load error,
  // while a property number gives null.
  m_bHasBrickMap = m_bHasActMap = m_bHasPrimMap = m_bHasPropClassMap = m_bHasPropInfoMap = false;
  for (UnknownNames &u : m_Unknown) {
    std::vector<std::string>().swap(u.names);
    std::vector<uint8_t>().swap(u.pending);
  }
  std::vector<uint8_t>().swap(m_ToldForeign);
}

// The first record that a name of the class table the program does not
// know makes the loader skip: one trace line names it.
void VKObjWizard::TellUnknown(int table, int32_t index) const {
  // m_Unknown is mutable so that the const Translate functions can strike a name off once it has
  // been told.
  UnknownNames &u = m_Unknown[table];
  if (index < 0 || (size_t)index >= u.pending.size() || !u.pending[(size_t)index]) return;
  u.pending[(size_t)index] = 0;
  // Indexed by table, so the order has to follow the kUnknown enumerators.
  static const char *const kWhat[kUnknownTables] = {"brick class", "act class", "primitive class", "property"};
  GameTrace("level file: unknown %s %s skipped", kWhat[table],
            plat::printable(u.names[(size_t)index], plat::kEchoMost).c_str());
}

void VKObjWizard::TellForeignProperty(VKPropInfo *info, const char *recordClass) {
  if (!info) return;
  size_t index = (size_t)(info->m_nType & 0xFFFFFF);
  if (m_ToldForeign.size() <= index) m_ToldForeign.resize(index + 1, 0);
  if (m_ToldForeign[index]) return;
  m_ToldForeign[index] = 1;
  GameTrace("level file: property %s.%s of a %s skipped",
            info->m_pOwner ? info->m_pOwner->GetClassName() : "?", info->GetName(), recordClass ? recordClass : "?");
}

VKBrickFactory *VKObjWizard::FindBrickFactory(const char *name) {
  return FindFactory(m_pBrickFactoryList, m_nBrickFactoryNum, name);
}
VKActFactory *VKObjWizard::FindActFactory(const char *name) {
  return FindFactory(m_pActFactoryList, m_nActFactoryNum, name);
}
VKPrimFactory *VKObjWizard::FindPrimFactory(const char *name) {
  return FindFactory(m_pPrimFactoryList, m_nPrimFactoryNum, name);
}
VKPropFactory *VKObjWizard::FindPropFactory(const char *name) {
  return FindFactory(m_pPropFactoryList, m_nPropFactoryNum, name);
}

// From start to the end of the array and on from 0, each descriptor once.
VKPropInfo *VKObjWizard::FindPropInfo(const char *className, const char *propName, int start) {
  if (!className || !propName || m_nPropInfoNum <= 0) return nullptr;
  if (start < 0 || start >= m_nPropInfoNum) start = 0;
  for (int32_t k = 0; k < m_nPropInfoNum; k++) {
    // With 10 descriptors and start 8 the order is 8, 9, 0 and on to 7. Only the declaring class
    // matches, not a class that inherits the property.
    VKPropInfo *d = m_pPropInfoList[(start + k) % m_nPropInfoNum];
    if (d->m_pOwner && strcmp(d->m_szName, propName) == 0 && strcmp(d->m_pOwner->GetClassName(), className) == 0)
      return d;
  }
  return nullptr;
}

VKBrickFactory *VKObjWizard::GetBrickFactory(int32_t type) const {
  return FactoryAt(m_pBrickFactoryList, m_nBrickFactoryNum, type);
}
VKActFactory *VKObjWizard::GetActFactory(int32_t type) const {
  return FactoryAt(m_pActFactoryList, m_nActFactoryNum, type);
}
VKPrimFactory *VKObjWizard::GetPrimFactory(int32_t type) const {
  return FactoryAt(m_pPrimFactoryList, m_nPrimFactoryNum, type);
}
VKPropInfo *VKObjWizard::GetPropInfo(int32_t number) const {
  int32_t index = number & 0xFFFFFF;
  return m_pPropInfoList && index < m_nPropInfoNum ? m_pPropInfoList[index] : nullptr;
}

VKBrick *VKObjWizard::CreateBrick(int32_t type) {
  // An unknown class, such as -1 from TranslateBrickClass, ends as a null result and not as an
  // error.
  VKBrickFactory *f = GetBrickFactory(type);
  return f ? f->Create() : nullptr;
}
VKAct *VKObjWizard::CreateAct(int32_t type) {
  VKActFactory *f = GetActFactory(type);
  return f ? f->Create() : nullptr;
}
VKPrim *VKObjWizard::CreatePrim(int32_t type) {
  VKPrimFactory *f = GetPrimFactory(type);
  return f ? f->Create() : nullptr;
}
VKBrickProps *VKObjWizard::CreateBrickProps(int32_t type) {
  VKBrickFactory *f = GetBrickFactory(type);
  VKBrickProps *t = f ? f->CreateProps() : nullptr;
  if (t) t->m_nType = type;
  return t;
}
VKActProps *VKObjWizard::CreateActProps(int32_t type) {
  VKActFactory *f = GetActFactory(type);
  VKActProps *t = f ? f->CreateProps() : nullptr;
  if (t) t->m_nType = type;
  return t;
}

bool VKObjWizard::IsDerivedFrom(int32_t type, int32_t base) {
  if ((type & VK_MAINTYPE_MASK) != (base & VK_MAINTYPE_MASK)) return false;
  int32_t i = type & 0xFFF;
  // 0x1002001 derives from 0x1003000, as 0 <= 1 < 3; the other way round 1 <= 0 fails. A class
  // counts as derived from itself.
  return (base & 0xFFF) <= i && i < ((base >> 12) & 0xFFF);
}

int32_t VKObjWizard::TranslateClass(const std::vector<int32_t> &map, bool has, int32_t number, int32_t mainType,
                                    int table) const {
  int32_t index = number & 0xFFF;
  // Bit 1 set means the numbers are the file's own and go through its map; clear means they are
  // already the program's indices.
  if (VKBase::m_nLoadFlags & 1) {
    if (!has) LoadError("Class table not found.");
    if ((size_t)index >= map.size()) LoadError("Invalid class number.");
    if (map[index] < 0) TellUnknown(table, index);
    return map[index];
  }
  int32_t count = mainType == VK_MAINTYPE_BRICK ? m_nBrickFactoryNum
                  : mainType == VK_MAINTYPE_ACT ? m_nActFactoryNum
                                                : m_nPrimFactoryNum;
  if (index >= count) LoadError("Invalid class number.");
  VKBaseFactory *f = mainType == VK_MAINTYPE_BRICK ? (VKBaseFactory *)m_pBrickFactoryList[index]
                     : mainType == VK_MAINTYPE_ACT ? (VKBaseFactory *)m_pActFactoryList[index]
                                                   : (VKBaseFactory *)m_pPrimFactoryList[index];
  return f->m_nType;
}

int32_t VKObjWizard::TranslateBrickClass(int32_t number) const {
  return TranslateClass(m_BrickClassMap, m_bHasBrickMap, number, VK_MAINTYPE_BRICK, kUnknownBricks);
}
int32_t VKObjWizard::TranslateActClass(int32_t number) const {
  return TranslateClass(m_ActClassMap, m_bHasActMap, number, VK_MAINTYPE_ACT, kUnknownActs);
}
int32_t VKObjWizard::TranslatePrimClass(int32_t number) const {
  return TranslateClass(m_PrimClassMap, m_bHasPrimMap, number, VK_MAINTYPE_PRIM, kUnknownPrims);
}

VKPropInfo *VKObjWizard::TranslatePropInfo(int32_t number) const {
  if (VKBase::m_nLoadFlags & 1) {
    int32_t index = number & 0xFFFFFF;
    // Softer than TranslateClass: a missing table or a number out of range gives null here, not a
    // load error.
    if (!m_bHasPropInfoMap || (size_t)index >= m_PropInfoMap.size()) return nullptr;
    number = m_PropInfoMap[index];
    if (number < 0) {
      TellUnknown(kUnknownProps, index);
      return nullptr;
    }
  }
  // number is either a mapped type word or the raw number; GetPropInfo reads the low 24 bits of
  // both.
  return GetPropInfo(number);
}
