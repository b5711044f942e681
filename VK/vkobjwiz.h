// The class registry: factories of every brick, act, primitive and property
// kind, the property descriptors of every serialised field, and the registry
// that numbers them at start-up and translates a file's class table.
//
// Registration happens in static initialisers: every factory links itself at
// the head of its family's list and every VKPropInfo at the head of
// vkPropInfoList. The list heads are constant-initialised, so the order in
// which the initialisers of different source files run does not matter, and
// nothing reads the lists before VKObjWizard::Load runs from main.
#pragma once
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

class VKFile;
class VKObject;
class VKBase;
class VKBaseProps;
class VKBrick;
class VKBrickProps;
class VKAct;
class VKActProps;
class VKPrim;
class VKProperty;
class VKBaseFactory;
class VKPropInfo;

// Main types: the top byte of a class type word.
enum : int32_t {
  VK_MAINTYPE_MASK = (int32_t)0xFF000000,
  VK_MAINTYPE_BRICK = 0x1000000,
  VK_MAINTYPE_ACT = 0x2000000,
  VK_MAINTYPE_PROPKIND = 0x4000000,
  VK_MAINTYPE_PROPINFO = 0x8000000,
  VK_MAINTYPE_RESOURCE = 0x10000000,
  VK_MAINTYPE_PRIM = 0x20000000,
};

// Number of slots of the object-id tables (instances, templates, remap).
constexpr int VK_OBJ_NUM = 13312;

class VKFactory {
 public:
  virtual const char *GetClassName() = 0;

 protected:
  ~VKFactory() = default;
};

// Common part of the brick, act and primitive factories.
class VKBaseFactory : public VKFactory {
 public:
  VKPropInfo *m_pPropList = nullptr;  // own descriptors, then the base class's list
  int32_t m_nType = 0;                // class type word; 0 until the registry is loaded

  int32_t GetType() const { return m_nType; }
  void SetType(int32_t t) { m_nType = t; }
  VKPropInfo *GetPropList() const { return m_pPropList; }
  // The factory of the base class (null for a root class).
  virtual VKBaseFactory *GetBaseFactory() = 0;

 protected:
  ~VKBaseFactory() = default;
};

class VKBrickFactory : public VKBaseFactory {
 public:
  VKBrickFactory *next;
  VKBrickFactory();
  const char *GetClassName() override;
  virtual VKBrick *Create();
  virtual VKBrickProps *CreateProps();
  virtual void DeleteProps(VKBrickProps *props);
  virtual VKBrickFactory *GetBase();
  VKBaseFactory *GetBaseFactory() override { return GetBase(); }
};

class VKActFactory : public VKBaseFactory {
 public:
  VKActFactory *next;
  VKActFactory();
  const char *GetClassName() override;
  virtual VKAct *Create();
  virtual VKActProps *CreateProps();
  virtual void DeleteProps(VKActProps *props);
  virtual VKActFactory *GetBase();
  virtual VKBrickFactory *GetOwner();
  VKBaseFactory *GetBaseFactory() override { return GetBase(); }
};

class VKPrimFactory : public VKBaseFactory {
 public:
  VKPrimFactory *next;
  VKPrimFactory();
  const char *GetClassName() override;
  virtual VKPrim *Create();
  virtual VKPrimFactory *GetBase();
  VKBaseFactory *GetBaseFactory() override { return GetBase(); }
};

class VKPropFactory : public VKFactory {
 public:
  int32_t m_nType = 0;  // kind index + 0x4000000 once the registry is loaded
  VKPropFactory *next;
  VKPropFactory();
  virtual VKProperty *Create() = 0;
  int32_t GetType() const { return m_nType; }
};

extern constinit VKBrickFactory *vkBrickFactoryList;
extern constinit VKActFactory *vkActFactoryList;
extern constinit VKPrimFactory *vkPrimFactoryList;
extern constinit VKPropFactory *vkPropFactoryList;

// How a descriptor reaches its property object inside an instance or a
// template. The accessors are generated per field (VKInstField/VKPropsField
// below), so no offset of a field is ever stored.
typedef VKProperty *(*VKInstAccess)(VKBase *obj);
typedef VKProperty *(*VKPropsAccess)(VKBaseProps *obj);

// Descriptor flag bits.
enum : int32_t {
  VKPI_ALLOCATED = 1,  // descriptor and name were allocated; freed by Release
  VKPI_STATIC = 2,     // one static property object shared by all objects of the class
};

// One serialised field of a class.
class VKPropInfo {
 public:
  int32_t m_nType;             // descriptor number + 0x8000000 once the registry is loaded
  int32_t m_nFlags;
  const char *m_szName;        // property name as level files write it
  VKBaseFactory *m_pOwner;     // factory of the class that declares the field
  VKPropFactory *m_pPropClass; // factory of the property kind
  VKInstAccess m_Inst;         // the field in an instance; null for a template-only property
  VKPropsAccess m_Props;       // the field in a template; null for a class without templates
  VKProperty *m_pStatic;       // the shared object of a static property (flag 2)
  VKPropInfo *m_pNext;         // next descriptor of the owning class's list
  VKPropInfo *next;            // next descriptor of vkPropInfoList

  VKPropInfo(int32_t flags, const char *name, VKBaseFactory *owner, VKPropFactory *kind, VKInstAccess inst,
             VKPropsAccess props);
  // A static property: both sides reach the one shared object.
  VKPropInfo(int32_t flags, const char *name, VKBaseFactory *owner, VKPropFactory *kind, VKProperty *shared);

  int32_t GetType() const { return m_nType; }
  const char *GetName() const { return m_szName; }
  VKPropInfo *GetNext() const { return m_pNext; }
};

extern constinit VKPropInfo *vkPropInfoList;

namespace vkobjwiz_detail {
template <class C, class P>
C *ClassOf(P C::*);
}

// Accessor of a field given as a member pointer, e.g.
// VKInstField<&VKAct::m_OnActivate>. The object is one of the field's class
// (the loops only apply a descriptor to objects of its class chain).
template <auto Member>
VKProperty *VKInstField(VKBase *obj) {
  using C = std::remove_pointer_t<decltype(vkobjwiz_detail::ClassOf(Member))>;
  return &(static_cast<C *>(obj)->*Member);
}
template <auto Member>
VKProperty *VKPropsField(VKBaseProps *obj) {
  using C = std::remove_pointer_t<decltype(vkobjwiz_detail::ClassOf(Member))>;
  return &(static_cast<C *>(obj)->*Member);
}

// The registry.
class VKObjWizard {
 public:
  int32_t m_nPropInfoNum = 0;
  VKPropInfo **m_pPropInfoList = nullptr;  // all descriptors by number

  // Maps of the file being loaded: file number -> type word, or -1. Each
  // exists (m_bHas...) from its sub-chunk of "CLAS" until ReleaseMaps.
  std::vector<int32_t> m_BrickClassMap, m_ActClassMap, m_PrimClassMap, m_PropClassMap, m_PropInfoMap;
  bool m_bHasBrickMap = false, m_bHasActMap = false, m_bHasPrimMap = false, m_bHasPropClassMap = false,
       m_bHasPropInfoMap = false;

  int32_t m_nBrickFactoryNum = 0, m_nActFactoryNum = 0, m_nPrimFactoryNum = 0, m_nPropFactoryNum = 0;
  VKBrickFactory **m_pBrickFactoryList = nullptr;
  VKActFactory **m_pActFactoryList = nullptr;
  VKPrimFactory **m_pPrimFactoryList = nullptr;
  VKPropFactory **m_pPropFactoryList = nullptr;

  VKObjWizard() = default;
  ~VKObjWizard();
  VKObjWizard(const VKObjWizard &) = delete;
  VKObjWizard &operator=(const VKObjWizard &) = delete;

  int Load();
  void Release();
  int LoadClasses(VKFile &file);
  void ReleaseMaps();

  VKBrickFactory *FindBrickFactory(const char *name);
  VKActFactory *FindActFactory(const char *name);
  VKPrimFactory *FindPrimFactory(const char *name);
  VKPropFactory *FindPropFactory(const char *name);
  VKPropInfo *FindPropInfo(const char *className, const char *propName, int start);

  VKBrick *CreateBrick(int32_t type);
  VKAct *CreateAct(int32_t type);
  VKPrim *CreatePrim(int32_t type);
  VKBrickProps *CreateBrickProps(int32_t type);
  VKActProps *CreateActProps(int32_t type);

  static bool IsDerivedFrom(int32_t type, int32_t base);

  // The factory of a family for a class type word, or null when the word's
  // index is outside the family's array.
  VKBrickFactory *GetBrickFactory(int32_t type) const;
  VKActFactory *GetActFactory(int32_t type) const;
  VKPrimFactory *GetPrimFactory(int32_t type) const;
  // The descriptor of a number (its low 24 bits), or null when out of range.
  VKPropInfo *GetPropInfo(int32_t number) const;

  // Class and descriptor numbers read from a file, translated through the
  // file's maps while load-flags bit 1 is set. A class number maps to its
  // type word or -1 (unknown class); a number outside the map, or a file
  // without the class table while translating, is a fatal load error.
  int32_t TranslateBrickClass(int32_t number) const;
  int32_t TranslateActClass(int32_t number) const;
  int32_t TranslatePrimClass(int32_t number) const;
  // A descriptor number: the descriptor, or null when the file's map does
  // not know it or the number is out of range.
  VKPropInfo *TranslatePropInfo(int32_t number) const;

  bool IsLoaded() const { return m_bLoaded; }

  // A property record skipped because the record's class does not have the
  // property the file names: one "game:" trace line per property and file
  // (as for the names of the class table that the program does not know,
  // which the Translate operations report when they skip a record).
  void TellForeignProperty(VKPropInfo *info, const char *recordClass);

 private:
  bool m_bLoaded = false;
  // The names of the file's class table that map to -1 (brick, act and
  // primitive classes, properties), by file number, each pending until the
  // trace has named it; and the descriptors already reported as foreign.
  // The trace names each once per file however many records it skips.
  enum { kUnknownBricks, kUnknownActs, kUnknownPrims, kUnknownProps, kUnknownTables };
  struct UnknownNames {
    std::vector<std::string> names;  // by file number; "" for the known ones
    std::vector<uint8_t> pending;    // 1: unknown and not named yet
  };
  mutable UnknownNames m_Unknown[kUnknownTables];
  std::vector<uint8_t> m_ToldForeign;  // by descriptor number
  void TellUnknown(int table, int32_t index) const;
  void SortBrickFactories(VKBrickFactory *base);
  void SortActFactories(VKActFactory *base);
  void SortPrimFactories(VKPrimFactory *base);
  void BuildPropList(VKBaseFactory *f);
  int32_t TranslateClass(const std::vector<int32_t> &map, bool has, int32_t number, int32_t mainType,
                         int table) const;
};

extern VKObjWizard vkObjWizard;
