// Property kinds: the small objects that hold every serialised field of a
// template or an instance. Each kind reads its stored form from a level
// file, copies the value of another property of the same kind, and (the id
// kinds) redirects its object ids through the remap table after a copy.
#pragma once
#include <cstddef>
#include <cstdint>

#include "VK/vkbox.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"
#include "VK/vkobjwiz.h"
#include "VK/vkresref.h"
#include "VK/vktypes.h"

// A chunk id as the reader returns it: the first character in the low byte.
constexpr int32_t VKChunkTag(const char (&s)[5]) {
  return (int32_t)((uint32_t)(uint8_t)s[0] | (uint32_t)(uint8_t)s[1] << 8 | (uint32_t)(uint8_t)s[2] << 16 |
                   (uint32_t)(uint8_t)s[3] << 24);
}

// Bytes left to read in the innermost open chunk (in the file at top level).
int32_t VKChunkBytesLeft(VKFile &file);

class VKProperty {
 public:
  // The object whose properties are being loaded (set by the primitive loader).
  static VKBase *m_pOwner;

  VKProperty() = default;
  VKProperty(const VKProperty &) = delete;
  VKProperty &operator=(const VKProperty &) = delete;

  virtual int Load(VKFile &file) = 0;
  virtual int Import(VKFile &file) { return Load(file); }
  virtual int Copy(VKProperty *src) = 0;
  virtual void RemapID() {}
  virtual VKPropFactory *GetFactory() = 0;
  virtual ~VKProperty() = default;
  // Whether the kind holds reals (numbers, vectors, matrices, boxes and
  // their lists), and whether every real it holds now is a finite number.
  virtual bool HoldsReals() const { return false; }
  virtual bool Finite() const { return true; }

  // Redirects one id through the remap table: an id that is not 0 and has a
  // remap entry becomes that entry.
  static void RemapID(int32_t &id);
};

class VKPropEdit : public VKProperty {};
class VKPropButton : public VKProperty {};

#define VK_PROPKIND_FACTORY(Kind)                   \
  class Kind##Factory : public VKPropFactory {      \
   public:                                          \
    const char *GetClassName() override;            \
    VKProperty *Create() override;                  \
  };                                                \
  extern Kind##Factory Kind##FactoryInstance;

#define VK_PROPKIND_BODY(Kind) \
 public:                       \
  VKPropFactory *GetFactory() override;

// An owned array with its count as stored: a count below 1 keeps no array.
template <class T>
struct VKPropArray {
  int32_t m_nCount = 0;
  T *m_pArray = nullptr;

  VKPropArray() = default;
  ~VKPropArray() { Free(); }
  VKPropArray(const VKPropArray &) = delete;
  VKPropArray &operator=(const VKPropArray &) = delete;

  void Free() {
    delete[] m_pArray;
    m_pArray = nullptr;
  }
  // Frees the old array, keeps n as the count and allocates n entries when
  // n is at least 1.
  void Reset(int32_t n) {
    Free();
    m_nCount = n;
    if (n >= 1) m_pArray = new T[n]();
  }
  // Grows by one entry at position index (appends when index is outside).
  T &Insert(int32_t index) {
    int32_t n = m_nCount > 0 ? m_nCount : 0;
    if (index < 0 || index > n) index = n;
    T *a = new T[n + 1]();
    for (int32_t i = 0; i < index; i++) a[i] = m_pArray[i];
    for (int32_t i = index; i < n; i++) a[i + 1] = m_pArray[i];
    Free();
    m_pArray = a;
    m_nCount = n + 1;
    return a[index];
  }
  int32_t GetCount() const { return m_nCount; }
  T *GetArray() const { return m_pArray; }
  T &operator[](int32_t i) const { return m_pArray[i]; }
};

// --- integer kinds --------------------------------------------------------

// An integer word read with ReadInt and copied as it is.
class VKPropIntWord : public VKPropEdit {
 public:
  int32_t m_Value = 0;
  int Load(VKFile &file) override;
  int Copy(VKProperty *src) override;
  operator int32_t() const { return m_Value; }
};

// The plain integer; its owning class's constructor gives its default.
class VKPropInt : public VKPropIntWord {
  VK_PROPKIND_BODY(VKPropInt)
  VKPropInt &operator=(int32_t v) { m_Value = v; return *this; }
  VKPropInt &operator+=(int32_t v) { m_Value += v; return *this; }
  VKPropInt &operator-=(int32_t v) { m_Value -= v; return *this; }
  VKPropInt &operator*=(int32_t v) { m_Value *= v; return *this; }
  VKPropInt &operator^=(int32_t v) { m_Value ^= v; return *this; }
  VKPropInt &operator|=(int32_t v) { m_Value |= v; return *this; }
  VKPropInt &operator&=(int32_t v) { m_Value &= v; return *this; }
  VKPropInt &operator++() { ++m_Value; return *this; }
  VKPropInt &operator--() { --m_Value; return *this; }
  int32_t operator++(int) { return m_Value++; }
  int32_t operator--(int) { return m_Value--; }
};

class VKPropIntList : public VKPropInt {
  VK_PROPKIND_BODY(VKPropIntList)
  using VKPropInt::operator=;
};

class VKPropIntSorted : public VKPropIntList {
  VK_PROPKIND_BODY(VKPropIntSorted)
  using VKPropInt::operator=;
};

class VKPropID : public VKPropIntWord {
  VK_PROPKIND_BODY(VKPropID)
  VKPropID &operator=(int32_t v) { m_Value = v; return *this; }
  VKPropID &operator=(const VKPropID &o) { m_Value = o.m_Value; return *this; }
  void RemapID() override;
};

class VKPropIntID : public VKPropIntWord {
  VK_PROPKIND_BODY(VKPropIntID)
  VKPropIntID &operator=(int32_t v) { m_Value = v; return *this; }
};

class VKPropSet : public VKPropEdit {
  VK_PROPKIND_BODY(VKPropSet)
  int32_t m_Value = 0;
  int Load(VKFile &file) override;
  int Copy(VKProperty *src) override;
  operator int32_t() const { return m_Value; }
  VKPropSet &operator=(int32_t v) { m_Value = v; return *this; }
};

class VKPropLightSet : public VKPropSet {
  VK_PROPKIND_BODY(VKPropLightSet)
  using VKPropSet::operator=;
};
class VKPropColliSet : public VKPropSet {
  VK_PROPKIND_BODY(VKPropColliSet)
  using VKPropSet::operator=;
};
class VKPropRenderSet : public VKPropSet {
  VK_PROPKIND_BODY(VKPropRenderSet)
  using VKPropSet::operator=;
};
class VKPropExtRenderSet : public VKPropSet {
  VK_PROPKIND_BODY(VKPropExtRenderSet)
  using VKPropSet::operator=;
};

// The flag word: a copy always arrives with bit 0x20 (world matrix out of date).
class VKPropFlags : public VKPropButton {
  VK_PROPKIND_BODY(VKPropFlags)
  int32_t m_Value = 0;
  int Load(VKFile &file) override;
  int Copy(VKProperty *src) override;
  operator int32_t() const { return m_Value; }
  VKPropFlags &operator=(int32_t v) { m_Value = v; return *this; }
};

// --- real kinds -----------------------------------------------------------

class VKPropReal : public VKPropEdit {
  VK_PROPKIND_BODY(VKPropReal)
  float m_Value = 0.0f;
  int Load(VKFile &file) override;
  int Copy(VKProperty *src) override;
  bool HoldsReals() const override { return true; }
  bool Finite() const override;
  operator float() const { return m_Value; }
  VKPropReal &operator=(float v) { m_Value = v; return *this; }
  VKPropReal &operator+=(float v) { m_Value += v; return *this; }
  VKPropReal &operator-=(float v) { m_Value -= v; return *this; }
  VKPropReal &operator*=(float v) { m_Value *= v; return *this; }
};

// An angle in radians, stored without conversion.
class VKPropAngle : public VKPropEdit {
  VK_PROPKIND_BODY(VKPropAngle)
  float m_Value = 0.0f;
  int Load(VKFile &file) override;
  int Copy(VKProperty *src) override;
  bool HoldsReals() const override { return true; }
  bool Finite() const override;
  operator float() const { return m_Value; }
  VKPropAngle &operator=(float v) { m_Value = v; return *this; }
  VKPropAngle &operator+=(float v) { m_Value += v; return *this; }
  VKPropAngle &operator-=(float v) { m_Value -= v; return *this; }
};

// --- texts ----------------------------------------------------------------

class VKPropText : public VKPropEdit {
  VK_PROPKIND_BODY(VKPropText)
  char *m_pText = nullptr;  // owned; null = no text

  ~VKPropText() override;
  int Load(VKFile &file) override;
  int Copy(VKProperty *src) override;
  // Replaces the text by a copy; null or "" leaves no text.
  void Set(const char *text);
  // Copies the text (at most size - 1 characters) into the buffer; "" when
  // there is none.
  void Get(char *buffer, size_t size = 1024) const;
  const char *GetText() const { return m_pText ? m_pText : ""; }
};

// The name of an external object and the id it resolves to.
class VKPropExtID : public VKPropText {
  VK_PROPKIND_BODY(VKPropExtID)
  int32_t m_nID = 0;

  int Load(VKFile &file) override;
  int Copy(VKProperty *src) override;
  void RemapID() override;
  operator int32_t() const { return m_nID; }
};

// --- lists and arrays -----------------------------------------------------

class VKPropIDList : public VKPropButton, public VKPropArray<int32_t> {
  VK_PROPKIND_BODY(VKPropIDList)
  int Load(VKFile &file) override;
  int Copy(VKProperty *src) override;
  void RemapID() override;
  void Add(int32_t id);
};

// An id list whose entry i names the object for language i (the language
// selector's group); it loads, copies and remaps as an id list.
class VKPropLangIDList : public VKPropIDList {
  VK_PROPKIND_BODY(VKPropLangIDList)
};

class VKPropIntArray : public VKProperty, public VKPropArray<int32_t> {
  VK_PROPKIND_BODY(VKPropIntArray)
  int Load(VKFile &file) override;
  int Copy(VKProperty *src) override;
};

class VKPropShortArray : public VKProperty, public VKPropArray<int16_t> {
  VK_PROPKIND_BODY(VKPropShortArray)
  int Load(VKFile &file) override;
  int Copy(VKProperty *src) override;
};

class VKPropRealArray : public VKProperty, public VKPropArray<float> {
  VK_PROPKIND_BODY(VKPropRealArray)
  int Load(VKFile &file) override;
  int Copy(VKProperty *src) override;
  bool HoldsReals() const override { return true; }
  bool Finite() const override;
};

class VKPropVectList : public VKPropButton, public VKPropArray<VKVect> {
  VK_PROPKIND_BODY(VKPropVectList)
  int Load(VKFile &file) override;
  int Copy(VKProperty *src) override;
  bool HoldsReals() const override { return true; }
  bool Finite() const override;
  // Inserts v before position index (appends for a negative index); returns
  // the position.
  int32_t AddPoint(const VKVect &v, int32_t index);
  void DeleteAllPoints() { Reset(0); }
};

class VKPropAbsVectList : public VKPropVectList {
  VK_PROPKIND_BODY(VKPropAbsVectList)
  int32_t m_nAbsolute = 0;
  int Load(VKFile &file) override;
  int Copy(VKProperty *src) override;
};

class VKPropColorList : public VKProperty, public VKPropArray<VKColorRGB> {
  VK_PROPKIND_BODY(VKPropColorList)
  int Load(VKFile &file) override;
  int Copy(VKProperty *src) override;
  void Clear() { Reset(0); }
};

// --- geometry and colour --------------------------------------------------

class VKPropMatrix : public VKPropButton {
  VK_PROPKIND_BODY(VKPropMatrix)
  VKMatrix m_Value;

  VKPropMatrix();
  int Load(VKFile &file) override;
  int Copy(VKProperty *src) override;
  bool HoldsReals() const override { return true; }
  bool Finite() const override;
  void Load(const VKMatrix &m) { m_Value = m; }
  VKPropMatrix &operator=(const VKMatrix &m) { m_Value = m; return *this; }
  operator const VKMatrix &() const { return m_Value; }
};

class VKPropBox : public VKPropButton {
  VK_PROPKIND_BODY(VKPropBox)
  VKBox m_Value = {};
  int Load(VKFile &file) override;
  int Copy(VKProperty *src) override;
  bool HoldsReals() const override { return true; }
  bool Finite() const override;
  VKPropBox &operator=(const VKBox &b) { m_Value = b; return *this; }
  operator const VKBox &() const { return m_Value; }
};

class VKPropVect : public VKPropButton {
  VK_PROPKIND_BODY(VKPropVect)
  VKVect m_Value = {};
  int Load(VKFile &file) override;
  int Copy(VKProperty *src) override;
  bool HoldsReals() const override { return true; }
  bool Finite() const override;
  VKPropVect &operator=(const VKVect &v) {
    m_Value.x = v.x;
    m_Value.y = v.y;
    m_Value.z = v.z;
    return *this;
  }
  operator const VKVect &() const { return m_Value; }
};

// Four bytes r, g, b, a with 128 as full intensity; stored as three floats
// on a 0..1 scale.
class VKPropColor : public VKPropButton {
  VK_PROPKIND_BODY(VKPropColor)
  VKColorRGB m_Value = {0, 0, 0, 128};
  int Load(VKFile &file) override;
  int Copy(VKProperty *src) override;
  // Sets red, green and blue; alpha stays.
  VKPropColor &operator=(const VKColorRGB &c) {
    m_Value.r = c.r;
    m_Value.g = c.g;
    m_Value.b = c.b;
    return *this;
  }
  operator const VKColorRGB &() const { return m_Value; }
};

// --- resources ------------------------------------------------------------

class VKPropResource : public VKProperty {
  VK_PROPKIND_BODY(VKPropResource)
  VKCacheID m_ID;
  int Load(VKFile &file) override;
  int Copy(VKProperty *src) override;
  int32_t GetID() const { return m_ID.GetID(); }
};

class VKPropResourceList : public VKProperty, public VKPropArray<VKCacheID> {
  VK_PROPKIND_BODY(VKPropResourceList)
  int Load(VKFile &file) override;
  int Copy(VKProperty *src) override;
  // Appends a reference to the cached resource in slot handle.
  void AddResource(int32_t handle);
};

VK_PROPKIND_FACTORY(VKPropInt)
VK_PROPKIND_FACTORY(VKPropIntList)
VK_PROPKIND_FACTORY(VKPropIntSorted)
VK_PROPKIND_FACTORY(VKPropResource)
VK_PROPKIND_FACTORY(VKPropResourceList)
VK_PROPKIND_FACTORY(VKPropReal)
VK_PROPKIND_FACTORY(VKPropAngle)
VK_PROPKIND_FACTORY(VKPropID)
VK_PROPKIND_FACTORY(VKPropIDList)
VK_PROPKIND_FACTORY(VKPropText)
VK_PROPKIND_FACTORY(VKPropExtID)
VK_PROPKIND_FACTORY(VKPropIntArray)
VK_PROPKIND_FACTORY(VKPropShortArray)
VK_PROPKIND_FACTORY(VKPropRealArray)
VK_PROPKIND_FACTORY(VKPropSet)
VK_PROPKIND_FACTORY(VKPropIntID)
VK_PROPKIND_FACTORY(VKPropMatrix)
VK_PROPKIND_FACTORY(VKPropFlags)
VK_PROPKIND_FACTORY(VKPropBox)
VK_PROPKIND_FACTORY(VKPropVect)
VK_PROPKIND_FACTORY(VKPropVectList)
VK_PROPKIND_FACTORY(VKPropAbsVectList)
VK_PROPKIND_FACTORY(VKPropColor)
VK_PROPKIND_FACTORY(VKPropColorList)
VK_PROPKIND_FACTORY(VKPropLightSet)
VK_PROPKIND_FACTORY(VKPropColliSet)
VK_PROPKIND_FACTORY(VKPropRenderSet)
VK_PROPKIND_FACTORY(VKPropExtRenderSet)
VK_PROPKIND_FACTORY(VKPropLangIDList)
