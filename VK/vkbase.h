// Objects and templates: the two common bases of every engine object, the
// object-id tables, the load flags that decide how loaded or copied objects
// get their ids, and the generic property loops over a class's descriptors.
#pragma once
#include <cstdint>

#include "VK/vkobjwiz.h"
#include "VK/vkprop.h"

// Load-flag bits (VKBase::m_nLoadFlags).
enum : int32_t {
  VKLOAD_TRANSLATE = 1,      // class and descriptor numbers go through the file's maps
  VKLOAD_KEEPID = 2,         // an object keeps the id it brings
  VKLOAD_NEWID = 4,          // an object takes the first free id from 10,240
  VKLOAD_NEWFILEID = 8,      // an object takes the first free id from 1
  VKLOAD_REMAP = 16,         // new ids are recorded in the remap table; RemapID in force
  VKLOAD_SKIPPED = 0x8000000 // something of an unknown class or name was skipped
};

// The whole words the loaders store.
enum : int32_t {
  VKLOAD_LEVEL = 3,   // translate, keep file ids
  VKLOAD_MERGE = 57,  // translate, new ids from 1, record the map
  VKLOAD_CLONE = 20,  // new ids from 10,240, record the map
};

// Flag-word bits of objects and templates.
enum : int32_t {
  VKF_DELETE = 0x1,
  VKF_ACTIVE = 0x2,
  VKF_NOSWEEP = 0x8,
  VKF_RESIDENT = 0x10,
  VKF_MTXDIRTY = 0x20,
  VKF_AUTOMATIC = 0x40,
  VKF_KEEP = 0x80,
  VKF_HIDDEN = 0x100,
  VKF_KEPT = 0x200,
  VKF_CREATECHILDREN = 0x400,
  VKF_AUTOCOLLI = 0x800,
  VKF_NOSEARCH = 0x200000,
  VKF_CHILDLOCAL = 0x2000000,
  VKF_REPORTPARENT = 0x4000000,
  VKF_NOTDRAWN = 0x8000000,
  VKF_PRIMBOUNDDIRTY = 0x10000000,
  VKF_ABSOLUTE = 0x20000000,
  VKF_TREEBOUNDDIRTY = 0x40000000,
};

// Sets or clears bits of a flag word; both return the previous word.
template <class Word>
int32_t VKSetBits(Word &word, int32_t bits) {
  int32_t old = word;
  word = old | bits;
  return old;
}
template <class Word>
int32_t VKClrBits(Word &word, int32_t bits) {
  int32_t old = word;
  word = old & ~bits;
  return old;
}

class VKObject {
 public:
  virtual int32_t GetMainType() = 0;
  virtual ~VKObject() = default;
};

class VKBase : public VKObject {
 public:
  VKPropFlags m_nFlags;
  int32_t m_nOldFlags = 0;  // the flag word as the frame loop last processed it
  int32_t m_nID;
  VKBrick *m_pParent;
  VKBase *m_pNext;
  int32_t m_SerialNum;
  uint16_t m_nHandleSlot = 0;  // slot in the handle table (VK/vkhandle.h); 0 = none yet
  // Deleted while a walk of the game object's trees was running: gone from
  // the trees, the id table and the handles, its memory kept until the walk
  // ends (VKGame::Retire).
  bool m_bRetired = false;

  static VKBase *ObjList[VK_OBJ_NUM];      // instances by id; entry 0 unused
  static uint16_t ObjListMap[VK_OBJ_NUM];  // old id -> new id while loading or copying; 0 = none
  static int32_t m_nLoadFlags;
  static constexpr int32_t m_nStaticObjNum = 10240;  // first id for objects made at run time
  static int32_t m_NextSerialNum;

  VKBase();
  ~VKBase() override;
  VKBase(const VKBase &) = delete;
  VKBase &operator=(const VKBase &) = delete;

  virtual VKBaseFactory *GetBaseFactory() = 0;
  virtual void RemapID();
  virtual void OnLoad() {}
  virtual void OnRestore(int) {}

  // The instance of an id; null for 0, negative ids and ids above 13,311.
  static VKBase *GetObj(int32_t id);

  int32_t GetID() const { return m_nID; }
  void SetID(int32_t id) { m_nID = id; }
  VKBrick *GetParent() const { return m_pParent; }
  void SetParent(VKBrick *p) { m_pParent = p; }
  VKBase *GetNext() const { return m_pNext; }
  void SetNext(VKBase *n) { m_pNext = n; }
  int32_t GetSerialNum() const { return m_SerialNum; }
  bool IsRetired() const { return m_bRetired; }

  int32_t SetFlag(int32_t bits) { return VKSetBits(m_nFlags, bits); }
  int32_t ClrFlag(int32_t bits) { return VKClrBits(m_nFlags, bits); }
  int32_t IsOnFlag(int32_t bits) const { return m_nFlags & bits; }
  int32_t SetOldFlag(int32_t bits) { return VKSetBits(m_nOldFlags, bits); }
  int32_t ClrOldFlag(int32_t bits) { return VKClrBits(m_nOldFlags, bits); }
  int32_t IsOnOldFlag(int32_t bits) const { return m_nOldFlags & bits; }
  // Positive when the bits rose since last processed, negative when they fell.
  int32_t CompareFlag(int32_t bits) const { return (m_nFlags & bits) - (m_nOldFlags & bits); }

  int32_t GetType() { return GetBaseFactory()->m_nType; }
  bool IsDerivedFrom(int32_t type) { return VKObjWizard::IsDerivedFrom(GetType(), type); }
  bool IsBaseOf(int32_t type) { return VKObjWizard::IsDerivedFrom(type, GetType()); }

  // Gives the object the first free instance id from start; 0 when none.
  int32_t AddToList(int32_t start);
  // Whether an instance id from start on is free.
  static bool HasFreeID(int32_t start);
  int32_t AddToDynamicList(int32_t start) { return AddToList(start); }
  // A run-time copy's id: the first free one from 10,240, entered in the
  // remap table under `from` (the id of what was copied), whatever the load
  // flags say.
  int32_t AddToListMapped(int32_t from);
  // Gives the object its id as the load flags say; id is the one it brings.
  void CreateID(int32_t id);
  // Empties the object's table slot if it still holds this object.
  void RemoveFromList();

  VKPropInfo *GetFirstProperty() { return GetBaseFactory()->m_pPropList; }
  VKPropInfo *GetNextProperty(VKPropInfo *info) { return info ? info->m_pNext : nullptr; }
  int32_t GetPropertyNum();
  // The described property of this instance, or null (template-only property).
  VKProperty *GetProperty(VKPropInfo *info);
  VKPropInfo *GetPropertyInfo(VKProperty *prop);
  // Copies every property of src, an object of the same class.
  void CopyProperties(VKBase *src);
  // Template to instance: every property the instance has takes the template's value.
  void CopyPropertiesFrom(VKBaseProps *props);
  // Instance to template: the template takes every property the instance has.
  void CopyPropertiesTo(VKBaseProps *props);
};

class VKBaseProps : public VKObject {
 public:
  int32_t m_nType = 0;  // class type word
  int32_t m_nID = 0;
  VKPropFlags m_nFlags;
  VKPropID m_Parent;  // parent template (owner brick's template for acts)
  VKPropID m_Next;    // next sibling template

  VKBaseProps() = default;
  ~VKBaseProps() override;
  VKBaseProps(const VKBaseProps &) = delete;
  VKBaseProps &operator=(const VKBaseProps &) = delete;

  int32_t GetMainType() override { return m_nType & VK_MAINTYPE_MASK; }
  virtual void OnStart() {}
  virtual void OnStop() {}
  virtual void OnRestore(int) {}

  int32_t GetType() const { return m_nType; }
  int32_t GetID() const { return m_nID; }
  int32_t GetParentID() const { return m_Parent; }
  int32_t GetNextID() const { return m_Next; }
  VKBaseProps *GetParent() const;

  // The factory of the template's class (brick, act or primitive), or null.
  VKBaseFactory *GetBaseFactory() const;
  bool IsDerivedFrom(int32_t type) const { return VKObjWizard::IsDerivedFrom(m_nType, type); }
  bool IsBaseOf(int32_t type) const { return VKObjWizard::IsDerivedFrom(type, m_nType); }

  VKPropInfo *GetFirstProperty() const;
  VKPropInfo *GetNextProperty(VKPropInfo *info) const { return info ? info->m_pNext : nullptr; }
  VKProperty *GetProperty(VKPropInfo *info);
  VKPropInfo *GetPropertyInfo(VKProperty *prop);
  void CopyProperties(VKBaseProps *src);

  int32_t SetFlag(int32_t bits) { return VKSetBits(m_nFlags, bits); }
  int32_t ClrFlag(int32_t bits) { return VKClrBits(m_nFlags, bits); }
  int32_t IsOnFlag(int32_t bits) const { return m_nFlags & bits; }

  // Reads the template record that follows the class number: id, then the
  // "PRPS" chunk with the properties.
  int Load(VKFile &file);
  // Class word, id, parent id and next id.
  void Copy(VKBaseProps *src);
  int32_t CreateID();
  int32_t AddToList(int32_t start);
  int32_t AddToDynamicList(int32_t start) { return AddToList(start); }
  // Gives a template read from a file its id (CreateID). False when the
  // record must be left out: its id is held by another template in a load
  // that keeps file ids, or no id was free.
  bool CreateFileID();
};

// The one copy loop: for every descriptor of the chain for which the source
// has a property, the destination's property for it copies the source's.
template <class Dst, class Src>
void VKCopyPropertyLoop(VKPropInfo *chain, Dst *dst, Src *src) {
  for (VKPropInfo *d = chain; d; d = d->m_pNext) {
    VKProperty *from = src->GetProperty(d);
    VKProperty *to = from ? dst->GetProperty(d) : nullptr;
    if (to && to != from) to->Copy(from);
  }
}

// The descriptor of an object's class whose property is at the address given.
template <class Obj>
VKPropInfo *VKFindPropertyInfo(Obj *obj, VKProperty *prop) {
  for (VKPropInfo *d = obj->GetFirstProperty(); d; d = d->m_pNext)
    if (prop && obj->GetProperty(d) == prop) return d;
  return nullptr;
}

// Reads a "PRPS" chunk (which must come next) into the properties of an
// instance (inst) or a template (props) whose class has the descriptor chain
// given. A descriptor that the file's map does not know, or that is not in
// the chain, is skipped and sets load-flags bit 0x8000000.
void VKLoadProperties(VKFile &file, VKPropInfo *chain, VKBase *inst, VKBaseProps *props, bool numberAsClassID);

// Whether a descriptor is in a class's chain.
bool VKPropInChain(VKPropInfo *chain, VKPropInfo *info);

// An id read from a file must be 1..13,311; anything else is a fatal load error.
void VKCheckFileID(int32_t id);

// Level files.
int VKLoadGame(VKFile &file, unsigned int flags, unsigned int kind, unsigned int version, VKBrickProps *&world,
               VKBrickProps *&screen);
int VKLoadGame(VKFile &file, unsigned int flags, unsigned int kind, unsigned int version);
void VKLoadBegin(int clear);
void VKLoadEnd(VKBrickProps *root);
