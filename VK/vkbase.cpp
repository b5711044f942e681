// Objects, templates, object ids, the property loops and the level loader.
#include "VK/vkbase.h"

#include <memory>

#include "VK/diag.h"
#include "VK/vkact.h"
#include "VK/vkbrick.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkmap.h"
#include "VK/vkrender.h"
#include "VK/vkres.h"
#include "platform/ee/launcher.h"

// Hands out object ids to instances and templates, copies and loads their properties, and reads a
// level file chunk by chunk. One load-flag word steers it all: the loader or a clone sets it
// first, and both CreateID methods then read it to choose between the id brought along and a free
// one. With the remap bit set they also note old id to new id in ObjListMap, and RemapID uses that
// bit later to pass over the properties of finished objects. Instances live in ObjList and
// templates in the game object's MapList, so most template work here needs a game object.
VKBase *VKBase::ObjList[VK_OBJ_NUM];
uint16_t VKBase::ObjListMap[VK_OBJ_NUM];
int32_t VKBase::m_nLoadFlags = 0;
int32_t VKBase::m_NextSerialNum = 0;

namespace {

// Does not return, so callers carry on below it without a return or an else.
[[noreturn]] void LoadError(const char *text) { VKDiag__errorS("Load error: %s\n", text); }

constexpr int32_t kPRPS = VKChunkTag("PRPS");
constexpr int32_t kPROP = VKChunkTag("PROP");
constexpr int32_t kGNRL = VKChunkTag("GNRL");
constexpr int32_t kCLAS = VKChunkTag("CLAS");
constexpr int32_t kBRTR = VKChunkTag("BRTR");
constexpr int32_t kSCRT = VKChunkTag("SCRT");
constexpr int32_t kRSRC = VKChunkTag("RSRC");
constexpr int32_t kWDIM = VKChunkTag("WDIM");
constexpr int32_t kRSPR = VKChunkTag("RSPR");

bool InRange(int32_t id) { return id > 0 && id < VK_OBJ_NUM; }

// Reads through the game object without a test, so one must exist; only the template destructor
// checks that first.
VKBaseProps **MapList() { return vkpGame->MapList; }

// Whether the level has been told that the ids ran out: the first copy or
// object that finds no free id says so, the later ones fail quietly (a
// level that clones without end would say it every frame).
bool idsOutTold = false;

// The flag stays set until VKLoadBegin(1) clears it, so the message appears at most once per level
// load.
void IdsOut(int32_t start) {
  if (idsOutTold) return;
  idsOutTold = true;
  GameTrace("object ids used up: no id from %d to %d is free, no more objects are made", (int)start,
            (int)VK_OBJ_NUM - 1);
}

}  // namespace

// --- instances ------------------------------------------------------------

VKBase::VKBase() : m_nID(0), m_pParent(nullptr), m_pNext(nullptr), m_SerialNum(++m_NextSerialNum) {}

// The handle and the table slot are given up before the memory goes, so a lookup by id cannot
// return a destroyed object. Serial numbers are counted up from 1, and the 0 written here marks
// the object as gone.
VKBase::~VKBase() {
  VKHandleRelease(this);
  RemoveFromList();
  m_SerialNum = 0;
}

VKBase *VKBase::GetObj(int32_t id) { return InRange(id) ? ObjList[id] : nullptr; }

// Takes the lowest empty slot at or above start, where a start of 0 or less counts as 1. An id the
// object already had is forgotten without emptying its slot, so call this on an object that is not
// yet listed. When no slot is free the id stays 0.
int32_t VKBase::AddToList(int32_t start) {
  m_nID = 0;
  for (int32_t id = start > 0 ? start : 1; id < VK_OBJ_NUM; id++) {
    if (!ObjList[id]) {
      ObjList[id] = this;
      m_nID = id;
      break;
    }
  }
  if (!m_nID) IdsOut(start > 0 ? start : 1);
  return m_nID;
}

// Lets a caller find out before it builds anything that an id is to be had, and reports a full
// table just as AddToList does.
bool VKBase::HasFreeID(int32_t start) {
  for (int32_t id = start > 0 ? start : 1; id < VK_OBJ_NUM; id++)
    if (!ObjList[id]) return true;
  IdsOut(start > 0 ? start : 1);
  return false;
}

int32_t VKBase::AddToListMapped(int32_t from) {
  AddToList(m_nStaticObjNum);
  // When no id was free, m_nID is 0 and the entry reads as "none".
  if (InRange(from)) ObjListMap[from] = (uint16_t)(m_nID & 0xFFFF);
  return m_nID;
}

// The first matching flag wins. Under VKLOAD_CLONE (20 = 4 + 16), copying object 300 while 10240
// and 10241 are taken gives the copy id 10242 and sets ObjListMap[300] to 10242. With
// VKLOAD_KEEPID the slot is overwritten, whoever held it.
void VKBase::CreateID(int32_t id) {
  if (m_nLoadFlags & VKLOAD_KEEPID) {
    m_nID = id;
    if (InRange(id)) ObjList[id] = this;
  } else if (m_nLoadFlags & VKLOAD_NEWFILEID) {
    AddToList(1);
  } else if (m_nLoadFlags & VKLOAD_NEWID) {
    AddToList(m_nStaticObjNum);
  }
  if ((m_nLoadFlags & VKLOAD_REMAP) && InRange(id)) ObjListMap[id] = (uint16_t)(m_nID & 0xFFFF);
}

void VKBase::RemoveFromList() {
  // An object can carry an id whose slot holds another one, since SetID and brick creation set the
  // number without touching the table. The comparison keeps that other object listed.
  if (InRange(m_nID) && ObjList[m_nID] == this) ObjList[m_nID] = nullptr;
}

int32_t VKBase::GetPropertyNum() {
  int32_t n = 0;
  for (VKPropInfo *d = GetFirstProperty(); d; d = d->m_pNext) n++;
  return n;
}

VKProperty *VKBase::GetProperty(VKPropInfo *info) {
  if (!info) return nullptr;
  // A static descriptor has one property shared by all objects; the others reach theirs through an
  // accessor that is handed the object.
  if (info->m_nFlags & VKPI_STATIC) return info->m_pStatic;
  return info->m_Inst ? info->m_Inst(this) : nullptr;
}

VKPropInfo *VKBase::GetPropertyInfo(VKProperty *prop) { return VKFindPropertyInfo(this, prop); }

void VKBase::CopyProperties(VKBase *src) { VKCopyPropertyLoop(src->GetFirstProperty(), this, src); }

void VKBase::CopyPropertiesFrom(VKBaseProps *props) { VKCopyPropertyLoop(GetFirstProperty(), this, props); }

void VKBase::CopyPropertiesTo(VKBaseProps *props) { VKCopyPropertyLoop(GetFirstProperty(), props, this); }

void VKBase::RemapID() {
  // The test reads the current flag word, so this must run before another load or copy changes it.
  if (!(m_nLoadFlags & VKLOAD_REMAP)) return;
  for (VKPropInfo *d = GetFirstProperty(); d; d = d->m_pNext)
    if (VKProperty *p = GetProperty(d)) p->RemapID();
}

// --- templates ------------------------------------------------------------

VKBaseProps::~VKBaseProps() {
  // The slot is emptied only if it holds this very template; a duplicate that was turned away must
  // not unlist the template that owns the id.
  if (vkpGame && InRange(m_nID) && MapList()[m_nID] == this) MapList()[m_nID] = nullptr;
}

VKBaseProps *VKBaseProps::GetParent() const { return vkpGame->GetMapObj(m_Parent); }

// The class comes from the type word alone, so m_nType must be set before properties are looked
// up. An unknown main type gives no factory and therefore an empty property chain.
VKBaseFactory *VKBaseProps::GetBaseFactory() const {
  switch (m_nType & VK_MAINTYPE_MASK) {
    case VK_MAINTYPE_BRICK:
      return vkObjWizard.GetBrickFactory(m_nType);
    case VK_MAINTYPE_ACT:
      return vkObjWizard.GetActFactory(m_nType);
    case VK_MAINTYPE_PRIM:
      return vkObjWizard.GetPrimFactory(m_nType);
    default:
      return nullptr;
  }
}

VKPropInfo *VKBaseProps::GetFirstProperty() const {
  VKBaseFactory *f = GetBaseFactory();
  return f ? f->m_pPropList : nullptr;
}

VKProperty *VKBaseProps::GetProperty(VKPropInfo *info) {
  if (!info) return nullptr;
  if (info->m_nFlags & VKPI_STATIC) return info->m_pStatic;
  return info->m_Props ? info->m_Props(this) : nullptr;
}

VKPropInfo *VKBaseProps::GetPropertyInfo(VKProperty *prop) { return VKFindPropertyInfo(this, prop); }

void VKBaseProps::CopyProperties(VKBaseProps *src) { VKCopyPropertyLoop(src->GetFirstProperty(), this, src); }

void VKBaseProps::Copy(VKBaseProps *src) {
  m_nType = src->m_nType;
  m_nID = src->m_nID;
  m_Parent = src->m_Parent;
  m_Next = src->m_Next;
}

int32_t VKBaseProps::AddToList(int32_t start) {
  m_nID = 0;
  for (int32_t id = start > 0 ? start : 1; id < VK_OBJ_NUM; id++) {
    // The id must be free among live instances too, because a brick made from a template starts
    // out with the template's id.
    if (!MapList()[id] && !VKBase::ObjList[id]) {
      MapList()[id] = this;
      m_nID = id;
      break;
    }
  }
  return m_nID;
}

int32_t VKBaseProps::CreateID() {
  // Saved first because AddToList overwrites m_nID. In a merge, a template with file id 40 that
  // gets the free id 7 leaves 7 in ObjListMap[40].
  int32_t brought = m_nID;
  int32_t flags = VKBase::m_nLoadFlags;
  if (flags & VKLOAD_KEEPID) {
    if (InRange(brought)) MapList()[brought] = this;
  } else if (flags & VKLOAD_NEWFILEID) {
    AddToList(1);
  } else if (flags & VKLOAD_NEWID) {
    AddToList(VKBase::m_nStaticObjNum);
  }
  if ((flags & VKLOAD_REMAP) && InRange(brought)) VKBase::ObjListMap[brought] = (uint16_t)(m_nID & 0xFFFF);
  return m_nID;
}

// Two templates under one id would make both trees' id links lead into each
// other, so the second one is reported and left out; so is a template for
// which no id was free, since nothing could ever find it.
bool VKBaseProps::CreateFileID() {
  // Only a load that keeps file ids can meet a taken slot; the other modes search for an empty
  // one.
  if ((VKBase::m_nLoadFlags & VKLOAD_KEEPID) && InRange(m_nID) && MapList()[m_nID] && MapList()[m_nID] != this) {
    scePrintf("Duplicate object ID %d: record skipped.\n", (int)m_nID);
    return false;
  }
  if (CreateID() != 0) return true;
  scePrintf("No free object ID: record skipped.\n");
  return false;
}

void VKCheckFileID(int32_t id) {
  if (InRange(id)) return;
  VKDiag__context("a record has object id %d; object ids run from 1 to %d", (int)id, (int)VK_OBJ_NUM - 1);
  LoadError("Invalid object ID.");
}

// Leaves the file's id in m_nID but does not list the template; CreateFileID does that afterwards.
int VKBaseProps::Load(VKFile &file) {
  file.ReadInt(m_nID);
  VKCheckFileID(m_nID);
  VKLoadProperties(file, GetFirstProperty(), nullptr, this, false);
  return 1;
}

// A descriptor's accessor fits only objects of its own class, so the loader asks this before it
// uses one on an object.
bool VKPropInChain(VKPropInfo *chain, VKPropInfo *info) {
  for (VKPropInfo *d = chain; d; d = d->m_pNext)
    if (d == info) return true;
  return false;
}

void VKLoadProperties(VKFile &file, VKPropInfo *chain, VKBase *inst, VKBaseProps *props, bool numberAsClassID) {
  int32_t id = 0;
  if (!file.ReadChunkID(id) || id != kPRPS) LoadError("Missing properties.");
  while (file.ReadChunkID(id)) {
    if (id != kPROP) {
      file.SkipChunk();
      continue;
    }
    int32_t number = 0;
    if (numberAsClassID)
      file.ReadClassID(number);
    else
      file.ReadInt(number);
    VKPropInfo *info = vkObjWizard.TranslatePropInfo(number);
    VKProperty *prop = nullptr;
    // A number may translate to a descriptor of another class; such a one leaves prop null and
    // takes the skipping branch below.
    if (info && VKPropInChain(chain, info)) prop = inst ? inst->GetProperty(info) : props->GetProperty(info);
    if (prop && prop->HoldsReals()) {
      // A real that is not a finite number (a NaN or infinity written as
      // its bits) would spread through every sum it enters: the property
      // keeps the value it had before (its class's default, or what the
      // template gave an instance).
      std::unique_ptr<VKProperty> kept(prop->GetFactory()->Create());
      kept->Copy(prop);
      prop->Load(file);
      if (!prop->Finite()) {
        prop->Copy(kept.get());
        GameTrace("object %d: %s.%s is not a finite number: its default kept",
                  (int)(props ? props->m_nID : inst ? inst->GetID() : 0), info->m_pOwner->GetClassName(),
                  info->m_szName);
      }
    } else if (prop) {
      prop->Load(file);
    } else {
      VKBase::m_nLoadFlags |= VKLOAD_SKIPPED;
      // (A descriptor the file's table did not know is named by the lookup.)
      if (info) {
        VKBaseFactory *f = inst ? inst->GetBaseFactory() : props->GetBaseFactory();
        vkObjWizard.TellForeignProperty(info, f ? f->GetClassName() : nullptr);
      }
    }
    // Runs after each of the three branches, so the next read starts at a chunk boundary however
    // much the property took.
    file.SkipChunk();  // the rest of the "PROP" chunk
  }
}

// --- level files ----------------------------------------------------------

void VKLoadBegin(int clear) {
  if (clear) {
    idsOutTold = false;
    for (auto &e : VKBase::ObjListMap) e = 0;
  }
}

// Clears just the entries keyed by the ids of this template tree and its acts, which is what a
// clone filled in, without sweeping the whole table. A null root clears nothing.
void VKLoadEnd(VKBrickProps *root) {
  for (VKBrickProps *t = root; t; t = t->GetNextPO(root)) {
    if (InRange(t->m_nID)) VKBase::ObjListMap[t->m_nID] = 0;
    for (VKActProps *a = t->GetFirstAct(); a; a = a->GetNext())
      if (InRange(a->m_nID)) VKBase::ObjListMap[a->m_nID] = 0;
  }
}


// Reads one template tree chunk; a second tree of the same kind replaces
// (and frees) the first.
static void LoadRootTree(VKFile &file, VKBrickProps *&root) {
  // The new tree is read while the first still holds its ids; if it cannot be made, the first one
  // stays.
  VKBrickProps *tree = VKBrickProps::LoadTree(file);
  if (!tree) return;
  if (root) VKBrickProps::DeleteTree(root);
  root = tree;
}

int VKLoadGame(VKFile &file, unsigned int flags, unsigned int kind, unsigned int version, VKBrickProps *&world,
               VKBrickProps *&screen) {
  (void)version;
  // The roots are set to null, not freed, so trees they still point to are the caller's to deal
  // with beforehand.
  world = screen = nullptr;
  file.m_bFlags = flags;
  int k = 0, v = 0;
  if (!file.ReadHeader(k, v) || (unsigned int)k != kind) LoadError("This is not a valid Vokra file.");
  vkFileVersion = (unsigned int)v;
  // Either bit of 5 means loading into a running level: flags 4 gives VKLOAD_MERGE with fresh ids,
  // flags 2 gives VKLOAD_LEVEL with the file's own.
  VKBase::m_nLoadFlags = (flags & 5) ? VKLOAD_MERGE : VKLOAD_LEVEL;
  VKLoadBegin(1);
  int32_t id = 0;
  while (file.ReadChunkID(id)) {
    if (id == kGNRL) {
      int32_t value = 0;
      file.ReadInt(value);
      if (value != 19980331) LoadError("Invalid general chunk version.");
      // The second number is read to move past it and is not used.
      file.ReadInt(value);
      file.ReadUnknownChunks();
    } else if (id == kRSRC) {
      vkCache->LoadResources(file);
    } else if (id == kCLAS) {
      vkObjWizard.LoadClasses(file);
    } else if (id == kWDIM) {
      if (vkpGame && vkpGame->m_pMap)
        vkpGame->m_pMap->LoadWorldDim(file);
      else
        file.SkipChunk();
    } else if (id == kRSPR) {
      if (vkpGame && vkpGame->m_pRender)
        vkpGame->m_pRender->LoadProps(file);
      else
        file.SkipChunk();
    } else if (id == kBRTR) {
      LoadRootTree(file, world);
    } else if (id == kSCRT) {
      LoadRootTree(file, screen);
    } else if (VKMap *map = VKMap::GetMap(id)) {
      // A map's own chunk belongs to the level it was made for: a load into
      // a running level keeps the map it has.
      if (flags & 5)
        file.SkipChunk();
      else
        map->Load(file);
    } else if (!(vkpGame && vkpGame->LoadChunk(file, id))) {
      file.SkipChunk();
    }
  }
  // The world tree is required, the screen tree is not. A world tree whose root record was skipped
  // also ends here.
  if (!world) LoadError("Brick Tree not found.");
  VKLoadEnd(nullptr);
  // Comes after the trees, since what they use is settled only once they are read.
  vkCache->RemoveUnrefResources(0);
  return 1;
}

int VKLoadGame(VKFile &file, unsigned int flags, unsigned int kind, unsigned int version) {
  return VKLoadGame(file, flags, kind, version, vkpGame->m_pMapRoot, vkpGame->m_pMapScreen);
}
