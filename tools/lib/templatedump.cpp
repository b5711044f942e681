// Listing of template trees.
#include "tools/lib/templatedump.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "VK/vkact.h"
#include "VK/vkbrick.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vkres.h"

namespace {

// The resources of a listed level file, whatever their class: before the
// level is read, each record of its "RSRC" chunks becomes a resource that
// only keeps its class id, name and subname, so that references resolve as
// they would in the game also for classes this program does not have.
class ListedResource : public VKResource {
 public:
  explicit ListedResource(int32_t classId) : m_ClassId(classId) {}
  // Reads nothing: ListRecords skips the class's own data itself.
  int Load(VKFile &) override { return 1; }
  int32_t GetClassId() override { return m_ClassId; }

 private:
  int32_t m_ClassId;
};

// Declared early because ListRecords uses it; the attribute lets the compiler check the arguments
// against the format.
std::string Format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

void ListRecords(VKFile &file, std::string &listing) {
  int32_t classId = 0;
  while (file.ReadChunkID(classId)) {
    char name[256], subname[256];
    int32_t flags = 0;
    if (VKCache::ReadRecordHeader(file, name, subname, flags)) {
      char cls[5] = {0};
      // The id's four bytes are its characters in memory order; the fifth byte of cls stays zero
      // and ends the string.
      memcpy(cls, &classId, 4);
      for (char &c : cls)
        if (c && (c < 32 || c > 126)) c = '?';
      // The size is taken after the header has been read, so it counts only what remains in the
      // record.
      listing += Format("  %s \"%s\" \"%s\" flags 0x%X, %d bytes\n", cls, name, subname, (unsigned)flags,
                        (int)VKChunkBytesLeft(file));
      auto *res = new ListedResource(classId);
      // An empty name or subname is passed as null.
      res->SetName(name[0] ? name : nullptr);
      res->SetSubName(subname[0] ? subname : nullptr);
      // The cache holds the resource once it accepts it; a refused one still belongs to this
      // function.
      if (!vkCache->AddEntry(res)) delete res;
    }
    // Runs whether or not the header could be read, so the loop continues at the next record.
    file.SkipChunk();
  }
}

// A memory file over a copy of the bytes.
void Open(VKMemFile &file, const std::vector<uint8_t> &data) {
  // Allocates at least one byte, so an empty file still has a buffer. Each pass over a level opens
  // its own copy and starts from the beginning.
  char *buf = new char[data.size() ? data.size() : 1];
  if (!data.empty()) memcpy(buf, data.data(), data.size());
  file.SetBuffer(buf, (int)data.size());
}

// The first pass: every "RSRC" chunk's records, nothing else; their
// listing, one line each (class, name, subname, flags and the size of the
// class's own data). A file that is not a level is left to the level
// loader to report.
std::string ListResources(const std::vector<uint8_t> &data) {
  std::string listing;
  VKMemFile file;
  Open(file, data);
  int kind = 0, version = 0;
  if (!file.ReadHeader(kind, version)) return listing;
  int32_t id = 0;
  while (file.ReadChunkID(id)) {
    // ListRecords reads until its chunk has no more records, so only chunks of other kinds need
    // skipping here.
    if (id == VKChunkTag("RSRC"))
      ListRecords(file, listing);
    else
      file.SkipChunk();
  }
  return listing;
}

std::string Format(const char *fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  // Output is limited by the buffer: anything past 255 characters is cut off.
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// %g keeps six significant digits: 0.5 prints as 0.5 and 1234567 as 1.23457e+06.
std::string Real(float f) { return Format("%g", (double)f); }
std::string Vect(const VKVect &v) { return "(" + Real(v.x) + ", " + Real(v.y) + ", " + Real(v.z) + ")"; }
std::string Color(const VKColorRGB &c) { return Format("(%d, %d, %d, %d)", c.r, c.g, c.b, c.a); }
std::string Ref(const VKCacheID &ref) {
  VKResource *res = ref.GetRes();
  // A reference that resolves to no resource prints as "none". This is why ListResources has to
  // fill the cache before the level is loaded.
  if (!res) return "none";
  char cls[5] = {0};
  int32_t classId = res->GetClassId();
  memcpy(cls, &classId, 4);
  auto text = [](const char *s) { return std::string(s ? s : ""); };
  return std::string(cls) + " \"" + text(res->GetName()) + "\" \"" + text(res->GetSubname()) + "\"";
}

template <class T, class F>
std::string List(const VKPropArray<T> &a, F item) {
  std::string s = Format("%d [", (int)a.m_nCount);
  // Stops at once when the array pointer is null, so a count of 3 without storage prints as "3
  // []".
  for (int32_t i = 0; i < a.m_nCount && a.m_pArray; i++) s += (i ? ", " : "") + item(a.m_pArray[i]);
  return s + "]";
}

// Finds the property's type by trying casts in turn, and the first match wins. A class derived
// from another one tested here must therefore come before its base, or it would print as the base.
// A null pointer or a type not listed ends at "?".
std::string Value(VKProperty *p) {
  if (auto *x = dynamic_cast<VKPropExtID *>(p)) return Format("\"%s\" id %d", x->GetText(), (int)x->m_nID);
  if (auto *x = dynamic_cast<VKPropText *>(p)) return x->m_pText ? "\"" + std::string(x->m_pText) + "\"" : "none";
  if (auto *x = dynamic_cast<VKPropFlags *>(p)) return Format("0x%X", (unsigned)x->m_Value);
  if (auto *x = dynamic_cast<VKPropSet *>(p)) return Format("0x%X", (unsigned)x->m_Value);
  if (auto *x = dynamic_cast<VKPropIntWord *>(p)) return Format("%d", (int)x->m_Value);
  if (auto *x = dynamic_cast<VKPropReal *>(p)) return Real(x->m_Value);
  if (auto *x = dynamic_cast<VKPropAngle *>(p)) return Real(x->m_Value);
  if (auto *x = dynamic_cast<VKPropVect *>(p)) return Vect(x->m_Value);
  if (auto *x = dynamic_cast<VKPropColor *>(p)) return Color(x->m_Value);
  if (auto *x = dynamic_cast<VKPropBox *>(p)) {
    const VKBox &b = x->m_Value;
    return "(" + Real(b.minx) + ", " + Real(b.miny) + ", " + Real(b.minz) + ") .. (" + Real(b.maxx) + ", " +
           Real(b.maxy) + ", " + Real(b.maxz) + ")";
  }
  if (auto *x = dynamic_cast<VKPropMatrix *>(p)) {
    const VKMatrix &m = x->m_Value;
    // Prints the three axis vectors, then the translation.
    return Vect(m.vx) + " " + Vect(m.vy) + " " + Vect(m.vz) + " " + Vect(m.t);
  }
  if (auto *x = dynamic_cast<VKPropIDList *>(p)) return List(*x, [](int32_t v) { return Format("%d", (int)v); });
  if (auto *x = dynamic_cast<VKPropIntArray *>(p)) return List(*x, [](int32_t v) { return Format("%d", (int)v); });
  if (auto *x = dynamic_cast<VKPropShortArray *>(p)) return List(*x, [](int16_t v) { return Format("%d", v); });
  if (auto *x = dynamic_cast<VKPropRealArray *>(p)) return List(*x, Real);
  if (auto *x = dynamic_cast<VKPropAbsVectList *>(p))
    return List(*x, [](const VKVect &v) { return Vect(v); }) + Format(" absolute %d", (int)x->m_nAbsolute);
  if (auto *x = dynamic_cast<VKPropVectList *>(p)) return List(*x, [](const VKVect &v) { return Vect(v); });
  if (auto *x = dynamic_cast<VKPropColorList *>(p)) return List(*x, Color);
  if (auto *x = dynamic_cast<VKPropResource *>(p)) return Ref(x->m_ID);
  if (auto *x = dynamic_cast<VKPropResourceList *>(p)) return List(*x, Ref);
  return "?";
}

std::string ClassName(VKBaseFactory *f) { return f ? f->GetClassName() : "?"; }

// The properties of an object, one line each.
template <class Obj>
void Properties(std::string &out, Obj *obj, VKPropInfo *chain, const std::string &indent) {
  // Walks the linked descriptors and asks the object for the property behind each one; descriptors
  // without a property are left out.
  for (VKPropInfo *d = chain; d; d = d->m_pNext) {
    VKProperty *p = obj->GetProperty(d);
    if (!p) continue;
    out += indent + "  " + d->m_szName + " (" + d->m_pPropClass->GetClassName() + ") = " + Value(p) + "\n";
  }
}

// Prints a brick depth first: its own line, its properties, its acts, its prims, then its children
// one level deeper. Each level indents by two spaces, so a brick at depth 2 starts after four, its
// acts after six and their properties after eight.
void Template(std::string &out, VKBrickProps *t, int depth) {
  std::string indent((size_t)depth * 2, ' ');
  out += indent + Format("brick %s id %d flags 0x%X\n", ClassName(t->GetBaseFactory()).c_str(), (int)t->m_nID,
                         (unsigned)(int32_t)t->m_nFlags);
  Properties(out, t, t->GetFirstProperty(), indent);
  for (VKActProps *a = t->GetFirstAct(); a; a = a->GetNext()) {
    out += indent + Format("  act %s id %d flags 0x%X\n", ClassName(a->GetBaseFactory()).c_str(), (int)a->m_nID,
                           (unsigned)(int32_t)a->m_nFlags);
    Properties(out, a, a->GetFirstProperty(), indent + "  ");
  }
  for (VKPrim *p = t->GetFirstPrim(); p; p = p->GetNext()) {
    out += indent + Format("  prim %s flags 0x%X\n", ClassName(p->GetBaseFactory()).c_str(),
                           (unsigned)(int32_t)p->m_nFlags);
    Properties(out, p, p->GetFirstProperty(), indent + "  ");
  }
  for (VKBrickProps *c = t->GetFirstChild(); c; c = c->GetNext()) Template(out, c, depth + 1);
}

}  // namespace

// A null root gives an empty string, so callers may pass a tree that was not loaded.
std::string VKDumpTree(VKBrickProps *root) {
  std::string out;
  if (root) Template(out, root, 0);
  return out;
}

std::string VKDumpTreeFile(const std::vector<uint8_t> &data) {
  // Declared first, so it is destroyed last, after the trees are deleted and the cache is erased.
  auto game = std::make_unique<VKGame>();
  // Has to run before VKLoadGame: it fills the cache with the placeholders that the tree's
  // references resolve to.
  std::string resources = ListResources(data);
  VKMemFile file;
  Open(file, data);
  VKBrickProps *world = nullptr, *screen = nullptr;
  VKLoadGame(file, 0, (unsigned int)VKChunkTag("VKED"), VK_FILE_VERSION, world, screen);
  std::string out = resources.empty() ? "" : "resources:\n" + resources;
  // The trees must be printed before the clean-up below, since Ref reads the names out of the
  // cached resources.
  out += "world tree:\n" + VKDumpTree(world);
  if (screen) out += "screen tree:\n" + VKDumpTree(screen);
  if (VKBase::m_nLoadFlags & VKLOAD_SKIPPED) out += "(records or properties of unknown classes were skipped)\n";
  // The text holds copies of everything it needs, so the trees can go now, followed by the shared
  // maps and the cache, which would otherwise carry this file's entries into the next call.
  if (world) VKBrickProps::DeleteTree(world);
  if (screen) VKBrickProps::DeleteTree(screen);
  vkObjWizard.ReleaseMaps();
  vkCache->EraseCache();
  return out;
}
