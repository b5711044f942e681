// Property kinds: stored forms, copies and id redirection.
#include "VK/vkprop.h"

#include <cmath>
#include <cstring>

#include "VK/diag.h"
#include "VK/vkbase.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"

// Gives each property kind its reading from a file, its copy from another property and, where it
// holds object ids, the redirection of those ids to copied objects. Loading a list goes through
// ReadCount, which checks the announced size against the bytes left in the chunk, and then through
// LoadArray, which allocates and fills the array. Copies duplicate texts and arrays, so two
// properties never share a buffer, while resources are shared by reference. RemapID relies on
// VKBase::ObjListMap and so belongs after the copied objects have been entered there. The
// factories at the end are global objects whose order of definition is their order of
// registration.
VKBase *VKProperty::m_pOwner = nullptr;

// --- finite reals ---------------------------------------------------------

namespace {
// The fourth field is not looked at, here or in the kinds that use this test.
bool Finite3(const VKVect &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

bool VKPropReal::Finite() const { return std::isfinite(m_Value); }
bool VKPropAngle::Finite() const { return std::isfinite(m_Value); }
bool VKPropVect::Finite() const { return Finite3(m_Value); }
// Covers the three axes and the translation. One NaN or infinity in any of these twelve numbers
// fails the whole matrix.
bool VKPropMatrix::Finite() const {
  return Finite3(m_Value.vx) && Finite3(m_Value.vy) && Finite3(m_Value.vz) && Finite3(m_Value.t);
}
bool VKPropBox::Finite() const {
  const VKBox &b = m_Value;
  for (float v : {b.minx, b.miny, b.minz, b.maxx, b.maxy, b.maxz})
    if (!std::isfinite(v)) return false;
  return true;
}
// A list without an array or with a count below 1 has nothing to test and counts as finite.
bool VKPropRealArray::Finite() const {
  for (int32_t i = 0; m_pArray && i < m_nCount; i++)
    if (!std::isfinite(m_pArray[i])) return false;
  return true;
}
bool VKPropVectList::Finite() const {
  for (int32_t i = 0; m_pArray && i < m_nCount; i++)
    if (!Finite3(m_pArray[i])) return false;
  return true;
}

namespace {

// Does not return, which lets ReadCount go on without a branch for a bad count.
[[noreturn]] void LoadError(const char *text) { VKDiag__errorS("Load error: %s\n", text); }

// A stored count. The entries it announces must fit in what is left of the
// chunk, so a corrupt count never allocates more than the file can hold.
int32_t ReadCount(VKFile &file, int32_t bytesPerEntry, const char *text) {
  // With 100 bytes left and 4 bytes per entry a count of 25 passes, while 26 needs 104 and is an
  // error. The product is formed in 64 bits because a huge count, such as 0x40000000 times 4,
  // would wrap to 0 in 32 bits and pass. Counts below 1 are returned unchanged and mean no
  // entries.
  int32_t n = 0;
  file.ReadInt(n);
  if (n >= 1 && (int64_t)n * bytesPerEntry > VKChunkBytesLeft(file)) LoadError(text);
  return n;
}

// A stored string as an owned text; a length below 1, or an empty string,
// gives no text.
char *ReadText(VKFile &file) {
  // The string belongs to the caller. An empty one is freed and turned into null, so a property
  // has just one form for "no text".
  char *s = file.ReadString();
  if (s && !s[0]) {
    delete[] s;
    return nullptr;
  }
  return s;
}

char *DupText(const char *text) {
  if (!text || !text[0]) return nullptr;
  size_t n = strlen(text) + 1;
  char *s = new char[n];
  memcpy(s, text, n);
  return s;
}

// Loads a stored count and that many entries with the reader's typed read;
// the previous array is freed first.
template <class T, class Read>
void LoadArray(VKFile &file, VKPropArray<T> &a, int32_t bytesPerEntry, const char *text, Read read) {
  // The count is read and checked before Reset runs, so a bad count raises its error while the old
  // array is still in place. Without an array the read is left out.
  a.Reset(ReadCount(file, bytesPerEntry, text));
  if (a.m_pArray) read(a.m_pArray, a.m_nCount);
}

// Copies a list of plain values with its count; no array below 1.
template <class T>
void CopyArray(VKPropArray<T> &dst, const VKPropArray<T> &src) {
  dst.Reset(src.m_nCount);
  for (int32_t i = 0; i < src.m_nCount; i++) dst.m_pArray[i] = src.m_pArray[i];
}

}  // namespace

// With the chunk's pos at 100, its length 50 and the reader at 120, 30 bytes are left. Outside a
// chunk the end of the file is the limit, and a position at or past the end gives 0.
int32_t VKChunkBytesLeft(VKFile &file) {
  int32_t pos = file.GetPosition();
  int32_t end = file.m_LastChunk ? file.m_LastChunk->pos + file.m_LastChunk->length : file.GetLength();
  return end > pos ? end - pos : 0;
}

// The range test protects the table index. An entry of 0 means that the object has no copy, so the
// id stays: with entry 12 holding 40, id 12 becomes 40, and with entry 12 holding 0 it remains 12.
void VKProperty::RemapID(int32_t &id) {
  if (id > 0 && id < VK_OBJ_NUM && VKBase::ObjListMap[id] != 0) id = VKBase::ObjListMap[id];
}

// --- integer kinds --------------------------------------------------------

int VKPropIntWord::Load(VKFile &file) {
  file.ReadInt(m_Value);
  return 1;
}
// The cast is unchecked, so src has to be a property of the same kind. The other Copy methods rest
// on the same rule.
int VKPropIntWord::Copy(VKProperty *src) {
  m_Value = static_cast<VKPropIntWord *>(src)->m_Value;
  return 1;
}

// The qualified name is needed because this method hides the static one of the base that takes an
// id.
void VKPropID::RemapID() { VKProperty::RemapID(m_Value); }

int VKPropSet::Load(VKFile &file) {
  file.ReadSet(m_Value);
  return 1;
}
int VKPropSet::Copy(VKProperty *src) {
  m_Value = static_cast<VKPropSet *>(src)->m_Value;
  return 1;
}

int VKPropFlags::Load(VKFile &file) {
  file.ReadInt(m_Value);
  return 1;
}
// A copy is not identical to its source: bit 0x20 is set in it whatever the source held, so 0x03
// is copied as 0x23. Load stores the word as it was read.
int VKPropFlags::Copy(VKProperty *src) {
  m_Value = static_cast<VKPropFlags *>(src)->m_Value | 0x20;
  return 1;
}

// --- real kinds -----------------------------------------------------------

int VKPropReal::Load(VKFile &file) {
  file.ReadReal(m_Value);
  return 1;
}
int VKPropReal::Copy(VKProperty *src) {
  m_Value = static_cast<VKPropReal *>(src)->m_Value;
  return 1;
}

int VKPropAngle::Load(VKFile &file) {
  file.ReadReal(m_Value);
  return 1;
}
int VKPropAngle::Copy(VKProperty *src) {
  m_Value = static_cast<VKPropAngle *>(src)->m_Value;
  return 1;
}

// --- texts ----------------------------------------------------------------

VKPropText::~VKPropText() { delete[] m_pText; }

// The new text is read before the old one is freed, so the member never points to freed memory
// during the read.
int VKPropText::Load(VKFile &file) {
  char *text = ReadText(file);
  delete[] m_pText;
  m_pText = text;
  return 1;
}

int VKPropText::Copy(VKProperty *src) {
  Set(static_cast<VKPropText *>(src)->m_pText);
  return 1;
}

void VKPropText::Set(const char *text) {
  char *copy = DupText(text);  // before the old text goes: Set(m_pText) is safe
  delete[] m_pText;
  m_pText = copy;
}

// The buffer is terminated in every case, even without a text. A longer text is cut to size - 1
// characters: "sphere" in a buffer of 4 gives "sph".
void VKPropText::Get(char *buffer, size_t size) const {
  if (!buffer || size == 0) return;
  buffer[0] = 0;
  if (!m_pText) return;
  size_t n = strlen(m_pText);
  if (n >= size) n = size - 1;
  memcpy(buffer, m_pText, n);
  buffer[n] = 0;
}

// Only the name is stored in the file. The id is 0 until RemapID looks the name up in the game.
int VKPropExtID::Load(VKFile &file) {
  VKPropText::Load(file);
  m_nID = 0;
  return 1;
}

int VKPropExtID::Copy(VKProperty *src) {
  VKPropText::Copy(src);
  m_nID = static_cast<VKPropExtID *>(src)->m_nID;
  return 1;
}

// The named external object's id, redirected when that object was copied;
// an unknown name keeps the id.
void VKPropExtID::RemapID() {
  // The lookup works on a local id, so m_nID changes only when the name was found. A name that
  // resolves to 7 gives 7, or 31 when entry 7 of the object map holds 31.
  if (!vkpGame || !m_pText) return;
  int32_t id = vkpGame->FindExternal(m_pText);
  if (id == 0) return;
  VKProperty::RemapID(id);
  m_nID = id;
}

// --- lists and arrays -----------------------------------------------------

int VKPropIDList::Load(VKFile &file) {
  LoadArray(file, *this, 4, "Bad integer vector.", [&file](int32_t *a, int32_t n) { file.ReadIntVect(a, n); });
  return 1;
}
int VKPropIDList::Copy(VKProperty *src) {
  CopyArray<int32_t>(*this, *static_cast<VKPropIDList *>(src));
  return 1;
}
void VKPropIDList::RemapID() {
  for (int32_t i = 0; i < m_nCount && m_pArray; i++) VKProperty::RemapID(m_pArray[i]);
}
// Insert returns the new entry by reference, and the assignment fills it.
void VKPropIDList::Add(int32_t id) { Insert(-1) = id; }

int VKPropIntArray::Load(VKFile &file) {
  LoadArray(file, *this, 4, "Bad integer vector.", [&file](int32_t *a, int32_t n) { file.ReadIntVect(a, n); });
  return 1;
}
int VKPropIntArray::Copy(VKProperty *src) {
  CopyArray<int32_t>(*this, *static_cast<VKPropIntArray *>(src));
  return 1;
}

int VKPropShortArray::Load(VKFile &file) {
  LoadArray(file, *this, 2, "Bad short integer vector.", [&file](int16_t *a, int32_t n) { file.ReadShortVect(a, n); });
  return 1;
}
int VKPropShortArray::Copy(VKProperty *src) {
  CopyArray<int16_t>(*this, *static_cast<VKPropShortArray *>(src));
  return 1;
}

int VKPropRealArray::Load(VKFile &file) {
  LoadArray(file, *this, 4, "Bad real vector.", [&file](float *a, int32_t n) { file.ReadRealVect(a, n); });
  return 1;
}
int VKPropRealArray::Copy(VKProperty *src) {
  CopyArray<float>(*this, *static_cast<VKPropRealArray *>(src));
  return 1;
}

int VKPropVectList::Load(VKFile &file) {
  // An entry takes 12 bytes in the file, three reals, while VKVect has a fourth field in memory.
  // The vectors are therefore read one by one and not as a block.
  LoadArray(file, *this, 12, "Bad vector.", [&file](VKVect *a, int32_t n) {
    for (int32_t i = 0; i < n; i++) file.ReadVector(a[i].x, a[i].y, a[i].z);
  });
  return 1;
}
int VKPropVectList::Copy(VKProperty *src) {
  CopyArray<VKVect>(*this, *static_cast<VKPropVectList *>(src));
  return 1;
}
// An index outside the list appends the point, and the index really used is returned. In a list of
// 3 points, index 1 inserts at 1, while -1 or 7 gives 3.
int32_t VKPropVectList::AddPoint(const VKVect &v, int32_t index) {
  int32_t n = m_nCount > 0 ? m_nCount : 0;
  if (index < 0 || index > n) index = n;
  Insert(index) = v;
  return index;
}

// The extra word follows the vectors in the file, so it is read after them, and it is there for an
// empty list too.
int VKPropAbsVectList::Load(VKFile &file) {
  VKPropVectList::Load(file);
  file.ReadInt(m_nAbsolute);
  return 1;
}
int VKPropAbsVectList::Copy(VKProperty *src) {
  VKPropVectList::Copy(src);
  m_nAbsolute = static_cast<VKPropAbsVectList *>(src)->m_nAbsolute;
  return 1;
}

int VKPropColorList::Load(VKFile &file) {
  LoadArray(file, *this, 12, "Bad color value.", [&file](VKColorRGB *a, int32_t n) { file.ReadColor(a, n, 1); });
  return 1;
}
int VKPropColorList::Copy(VKProperty *src) {
  CopyArray<VKColorRGB>(*this, *static_cast<VKPropColorList *>(src));
  return 1;
}

// --- geometry and colour --------------------------------------------------

VKPropMatrix::VKPropMatrix() { m_Value.MakeIdentity(); }
int VKPropMatrix::Load(VKFile &file) {
  m_Value.Load(file);
  return 1;
}
int VKPropMatrix::Copy(VKProperty *src) {
  m_Value = static_cast<VKPropMatrix *>(src)->m_Value;
  return 1;
}

// The six reals are stored as the minimum corner followed by the maximum corner, which is also the
// field order of VKBox.
int VKPropBox::Load(VKFile &file) {
  float v[6];
  file.ReadRealVect(v, 6);
  m_Value = VKBox{v[0], v[1], v[2], v[3], v[4], v[5]};
  return 1;
}
int VKPropBox::Copy(VKProperty *src) {
  m_Value = static_cast<VKPropBox *>(src)->m_Value;
  return 1;
}

// Only x, y and z are stored; the fourth field keeps its value.
int VKPropVect::Load(VKFile &file) {
  file.ReadVector(m_Value.x, m_Value.y, m_Value.z);
  return 1;
}
int VKPropVect::Copy(VKProperty *src) {
  m_Value = static_cast<VKPropVect *>(src)->m_Value;
  return 1;
}

int VKPropColor::Load(VKFile &file) {
  file.ReadColor(&m_Value, 1, 0);
  return 1;
}
int VKPropColor::Copy(VKProperty *src) {
  m_Value = static_cast<VKPropColor *>(src)->m_Value;
  return 1;
}

// --- resources ------------------------------------------------------------

int VKPropResource::Load(VKFile &file) {
  m_ID.Load(file);
  return 1;
}
// Going through Change gives this property a reference of its own to the resource, independent of
// the source's.
int VKPropResource::Copy(VKProperty *src) {
  m_ID.Change(static_cast<VKPropResource *>(src)->m_ID.GetID());
  return 1;
}

// A reference is a 4-byte class id and two string lengths at least.
int VKPropResourceList::Load(VKFile &file) {
  // The old references are dropped before the new list is read. At 12 bytes or more for each
  // reference, 120 bytes left in the chunk allow a count of 10 at most.
  Reset(0);
  int32_t n = ReadCount(file, 12, "Bad resource-ID.");
  Reset(n);
  for (int32_t i = 0; i < n && m_pArray; i++) m_pArray[i].Load(file);
  return 1;
}

// The source's resources gain their references before the old ones are
// dropped, so a resource named on both sides stays alive.
int VKPropResourceList::Copy(VKProperty *src) {
  auto *s = static_cast<VKPropResourceList *>(src);
  VKCacheID *fresh = s->m_nCount >= 1 ? new VKCacheID[s->m_nCount] : nullptr;
  for (int32_t i = 0; i < s->m_nCount && fresh; i++) fresh[i].Change(s->m_pArray[i].GetID());
  Free();
  m_pArray = fresh;
  m_nCount = s->m_nCount;
  return 1;
}

// The array grows by exactly one entry for each call, and a count below 1 is treated as an empty
// list. The old array is freed only after its references have moved to the new one.
void VKPropResourceList::AddResource(int32_t handle) {
  int32_t n = m_nCount > 0 ? m_nCount : 0;
  VKCacheID *a = new VKCacheID[n + 1];
  for (int32_t i = 0; i < n; i++) a[i].Take(m_pArray[i]);  // the references move over unchanged
  a[n].Change(handle);
  Free();
  m_pArray = a;
  m_nCount = n + 1;
}

// --- factories, registered in this order ----------------------------------

#define VK_PROPKIND_DEFINE(Kind)                                              \
  const char *Kind##Factory::GetClassName() { return #Kind; }                 \
  VKProperty *Kind##Factory::Create() { return new Kind; }                    \
  VKPropFactory *Kind::GetFactory() { return &Kind##FactoryInstance; }        \
  Kind##Factory Kind##FactoryInstance;

// Each line defines the factory's class name, its Create, the kind's GetFactory and the global
// factory object. The name is the spelling of the class itself, so renaming a class changes the
// name it is registered under. Inserting or moving a line shifts the registration order of the
// kinds after it.
VK_PROPKIND_DEFINE(VKPropInt)
VK_PROPKIND_DEFINE(VKPropIntList)
VK_PROPKIND_DEFINE(VKPropIntSorted)
VK_PROPKIND_DEFINE(VKPropResource)
VK_PROPKIND_DEFINE(VKPropResourceList)
VK_PROPKIND_DEFINE(VKPropReal)
VK_PROPKIND_DEFINE(VKPropAngle)
VK_PROPKIND_DEFINE(VKPropID)
VK_PROPKIND_DEFINE(VKPropIDList)
VK_PROPKIND_DEFINE(VKPropText)
VK_PROPKIND_DEFINE(VKPropExtID)
VK_PROPKIND_DEFINE(VKPropIntArray)
VK_PROPKIND_DEFINE(VKPropShortArray)
VK_PROPKIND_DEFINE(VKPropRealArray)
VK_PROPKIND_DEFINE(VKPropSet)
VK_PROPKIND_DEFINE(VKPropIntID)
VK_PROPKIND_DEFINE(VKPropMatrix)
VK_PROPKIND_DEFINE(VKPropFlags)
VK_PROPKIND_DEFINE(VKPropBox)
VK_PROPKIND_DEFINE(VKPropVect)
VK_PROPKIND_DEFINE(VKPropVectList)
VK_PROPKIND_DEFINE(VKPropAbsVectList)
VK_PROPKIND_DEFINE(VKPropColor)
VK_PROPKIND_DEFINE(VKPropColorList)
VK_PROPKIND_DEFINE(VKPropLightSet)
VK_PROPKIND_DEFINE(VKPropColliSet)
VK_PROPKIND_DEFINE(VKPropRenderSet)
VK_PROPKIND_DEFINE(VKPropExtRenderSet)
VK_PROPKIND_DEFINE(VKPropLangIDList)  // the language selector's kind
