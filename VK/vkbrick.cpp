// Bricks and brick templates: lists, copies, tree loading and deletion.
#include "VK/vkbrick.h"

#include <memory>

#include "VK/vkact.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"

VKBrickFactory VKBrickFactoryInstance;

static VKPropInfo vkBrickFlagsInfo(0, "m_nFlags", &VKBrickFactoryInstance, &VKPropFlagsFactoryInstance,
                                   VKInstField<&VKBrick::m_nFlags>, VKPropsField<&VKBrickProps::m_nFlags>);
static VKPropInfo vkBrickMtxInfo(0, "mtx", &VKBrickFactoryInstance, &VKPropMatrixFactoryInstance,
                                 VKInstField<&VKBrick::mtx>, VKPropsField<&VKBrickProps::mtx>);

const char *VKBrickFactory::GetClassName() { return "VKBrick"; }
VKBrick *VKBrickFactory::Create() { return new VKBrick; }
VKBrickProps *VKBrickFactory::CreateProps() { return new VKBrickProps; }
void VKBrickFactory::DeleteProps(VKBrickProps *props) { delete props; }
VKBrickFactory *VKBrickFactory::GetBase() { return nullptr; }

namespace {

constexpr int32_t kACTN = VKChunkTag("ACTN");
constexpr int32_t kCHBR = VKChunkTag("CHBR");
constexpr int32_t kPRIM = VKChunkTag("PRIM");

}  // namespace

VKBrickProps *VKGetBrickProps(int32_t id) {
  VKBaseProps *t = vkpGame ? vkpGame->GetMapObj(id) : nullptr;
  return t && t->GetMainType() == VK_MAINTYPE_BRICK ? static_cast<VKBrickProps *>(t) : nullptr;
}

// --- bricks ---------------------------------------------------------------

VKBrick::VKBrick() {
  m_nFlags = 0x32;
  m_nOldFlags = 0;
  m_CurMtx = mtx.m_Value;
}

VKBrick::~VKBrick() {
  if (m_pProps && m_pProps->m_pCreated == this) m_pProps->m_pCreated = nullptr;
  delete m_pOldMtx;
  delete m_pPrimBound;
  delete m_pPrimTreeBound;
  while (VKAct *a = m_ActList) {
    m_ActList = a->GetNext();
    a->m_pParent = nullptr;
    delete a;
  }
  while (VKPrim *p = m_ClonePrimList) {
    m_ClonePrimList = p->GetNext();
    delete p;
  }
  while (VKBrick *c = m_pChild) {
    m_pChild = c->GetNext();
    c->m_pParent = nullptr;
    c->m_pNext = nullptr;
    delete c;
  }
  Remove();
}

VKBrickFactory *VKBrick::GetBrickFactory() { return &VKBrickFactoryInstance; }

void VKBrick::Init(VKBrickProps *props) { CopyPropertiesFrom(props); }

void VKBrick::UpdateProps() {
  if (m_pProps) CopyPropertiesFrom(m_pProps);
}

void VKBrick::Copy(VKBrick *src) {
  CopyProperties(src);
  OnCopy(src);
}

void VKBrick::RemapID() {
  VKBase::RemapID();
  for (VKAct *a = m_ActList; a; a = a->GetNext()) a->RemapID();
  for (VKPrim *p = m_ClonePrimList; p; p = p->GetNext()) p->RemapID();
  for (VKBrick *c = m_pChild; c; c = c->GetNext()) c->RemapID();
}

VKBrickProps *VKBrick::CreateProps() {
  VKBrickProps *t = VKMakeProps(this, GetBrickFactory());
  if (!t) return nullptr;
  if (m_pChild) t->m_FirstChild = m_pChild->m_nID;
  if (m_ActList) t->m_FirstAct = m_ActList->m_nID;
  return t;
}

void VKBrick::AddChild(VKBrick *b) {
  VKBrick *last = b;
  for (VKBrick *x = b; x; x = x->GetNext()) {
    x->m_pParent = this;
    last = x;
  }
  last->m_pNext = m_pChild;
  m_pChild = b;
}

void VKBrick::AddChildLast(VKBrick *b) {
  b->m_pParent = this;
  b->m_pNext = nullptr;
  if (!m_pChild) {
    m_pChild = b;
    return;
  }
  VKBrick *x = m_pChild;
  while (x->GetNext()) x = x->GetNext();
  x->m_pNext = b;
}

void VKBrick::Remove() {
  if (m_pParent) {
    if (m_pParent->m_pChild == this) {
      m_pParent->m_pChild = GetNext();
    } else {
      for (VKBrick *x = m_pParent->m_pChild; x; x = x->GetNext())
        if (x->m_pNext == this) {
          x->m_pNext = m_pNext;
          break;
        }
    }
  }
  m_pParent = nullptr;
  m_pNext = nullptr;
}

void VKBrick::AddAct(VKAct *act) {
  act->m_pParent = this;
  act->m_pNext = m_ActList;
  m_ActList = act;
}

void VKBrick::AddActLast(VKAct *act) {
  act->m_pParent = this;
  act->m_pNext = nullptr;
  if (!m_ActList) {
    m_ActList = act;
    return;
  }
  VKAct *x = m_ActList;
  while (x->GetNext()) x = x->GetNext();
  x->m_pNext = act;
}

// Unlinks the act; it keeps its owner and next fields.
void VKBrick::RemoveAct(VKAct *act) {
  if (m_ActList == act) {
    m_ActList = act->GetNext();
    return;
  }
  for (VKAct *x = m_ActList; x; x = x->GetNext())
    if (x->m_pNext == act) {
      x->m_pNext = act->m_pNext;
      return;
    }
}

VKPrim *VKBrick::GetFirstPrim() const {
  if (m_ClonePrimList) return m_ClonePrimList;
  return m_pProps ? m_pProps->m_PrimList : nullptr;
}

void VKBrick::CalcPrimGroups() {
  m_PrimAttacks = m_PrimSensors = 0;
  for (VKPrim *p = GetFirstPrim(); p; p = p->GetNext()) {
    m_PrimAttacks |= p->m_AttackGroup;
    m_PrimSensors |= p->m_SensorGroup;
  }
}

// --- brick templates ------------------------------------------------------

VKBrickProps::VKBrickProps() { m_nFlags = 0x32; }

VKBrickProps::~VKBrickProps() {
  while (VKPrim *p = m_PrimList) {
    m_PrimList = p->GetNext();
    p->m_pNext = nullptr;
    p->m_pParent = nullptr;
    delete p;
  }
  if (m_pCreated && m_pCreated->m_pProps == this) m_pCreated->m_pProps = nullptr;
}

VKBrickProps *VKBrickProps::GetNext() const { return VKGetBrickProps(m_Next); }
VKBrickProps *VKBrickProps::GetFirstChild() const { return VKGetBrickProps(m_FirstChild); }
VKActProps *VKBrickProps::GetFirstAct() const { return VKGetActProps(m_FirstAct); }
VKBrickProps *VKBrickProps::GetParentProps() const { return VKGetBrickProps(m_Parent); }

void VKBrickProps::CopyAbsMatrix(VKMatrix &m) const {
  VKBrickProps *parent = GetParentProps();
  if (!(m_nFlags & VKF_ABSOLUTE) && parent) {
    VKMatrix world;
    parent->CopyAbsMatrix(world);
    m.Multiply(mtx.m_Value, world);
  } else {
    m = mtx.m_Value;
  }
}

VKBrickProps *VKBrickProps::GetNextPO(VKBrickProps *root) {
  if (VKBrickProps *c = GetFirstChild()) return c;
  for (VKBrickProps *t = this; t && t != root; t = t->GetParentProps())
    if (VKBrickProps *n = t->GetNext()) return n;
  return nullptr;
}

namespace {

// The id-linked lists of a template (children, acts): head is the list's
// first id, first the template it names.
template <class T>
void LinkFront(int32_t parent, VKPropID &head, T *item) {
  item->m_Parent = parent;
  item->m_Next = head;
  head = item->m_nID;
}

template <class T>
void LinkLast(int32_t parent, VKPropID &head, T *first, T *item) {
  item->m_Parent = parent;
  item->m_Next = 0;
  if (!first) {
    head = item->m_nID;
    return;
  }
  while (T *n = first->GetNext()) first = n;
  first->m_Next = item->m_nID;
}

template <class T>
void Unlink(VKPropID &head, T *first, T *item) {
  if (head == item->m_nID) {
    head = item->m_Next;
  } else {
    for (T *x = first; x; x = x->GetNext())
      if (x->m_Next == item->m_nID) {
        x->m_Next = item->m_Next;
        break;
      }
  }
  item->m_Parent = 0;
  item->m_Next = 0;
}

}  // namespace

void VKBrickProps::AddChild(VKBrickProps *child) { LinkFront(m_nID, m_FirstChild, child); }

void VKBrickProps::AddChild(VKBrickProps *child, VKBrickProps *after) {
  child->m_Parent = m_nID;
  child->m_Next = after->m_Next;
  after->m_Next = child->m_nID;
}

void VKBrickProps::AddChildLast(VKBrickProps *child) { LinkLast(m_nID, m_FirstChild, GetFirstChild(), child); }
void VKBrickProps::RemoveChild(VKBrickProps *child) { Unlink(m_FirstChild, GetFirstChild(), child); }
void VKBrickProps::AddAct(VKActProps *act) { LinkFront(m_nID, m_FirstAct, act); }
void VKBrickProps::AddActLast(VKActProps *act) { LinkLast(m_nID, m_FirstAct, GetFirstAct(), act); }
void VKBrickProps::RemoveAct(VKActProps *act) { Unlink(m_FirstAct, GetFirstAct(), act); }

void VKBrickProps::AddPrim(VKBrick *b, VKPrim *p) {
  p->m_pNext = nullptr;
  p->m_pParent = b;
  if (!m_PrimList) {
    m_PrimList = p;
  } else {
    VKPrim *x = m_PrimList;
    while (x->GetNext()) x = x->GetNext();
    x->m_pNext = p;
  }
  if (b) b->CalcPrimGroups();
}

void VKBrickProps::Copy(VKBrickProps *src) {
  VKBaseProps::Copy(src);
  m_FirstChild = src->m_FirstChild;
  m_FirstAct = src->m_FirstAct;
  CopyProperties(src);
  for (VKPrim *p = src->m_PrimList; p; p = p->GetNext()) {
    VKPrim *copy = vkObjWizard.CreatePrim(p->GetType());
    if (!copy) continue;
    copy->CopyProperties(p);
    AddPrim(nullptr, copy);
  }
}

VKBrickProps *VKBrickProps::LoadTree(VKFile &file) {
  int32_t number = 0;
  file.ReadClassID(number);
  int32_t type = vkObjWizard.TranslateBrickClass(number);
  std::unique_ptr<VKBrickProps> t(type < 0 ? nullptr : vkObjWizard.CreateBrickProps(type));
  if (!t) {
    file.SkipChunk();
    VKBase::m_nLoadFlags |= VKLOAD_SKIPPED;
    return nullptr;
  }
  t->Load(file);
  if (!t->CreateFileID()) {
    file.SkipChunk();
    VKBase::m_nLoadFlags |= VKLOAD_SKIPPED;
    return nullptr;
  }
  VKBrickProps *self = t.release();
  int32_t id = 0;
  while (file.ReadChunkID(id)) {
    if (id == kACTN) {
      if (VKActProps *a = VKActProps::LoadAct(file)) self->AddActLast(a);
    } else if (id == kCHBR) {
      if (VKBrickProps *c = LoadTree(file)) self->AddChildLast(c);
    } else if (id == kPRIM) {
      if (VKPrim *p = VKPrim::LoadPrim(file)) self->AddPrim(nullptr, p);
    } else {
      file.SkipChunk();
    }
  }
  return self;
}

void VKBrickProps::DeleteTree(VKBrickProps *t) {
  for (VKActProps *a = t->GetFirstAct(); a;) {
    VKActProps *next = a->GetNext();
    t->RemoveAct(a);
    delete a;
    a = next;
  }
  for (VKBrickProps *c = t->GetFirstChild(); c;) {
    VKBrickProps *next = c->GetNext();
    DeleteTree(c);
    c = next;
  }
  if (VKBrickProps *parent = t->GetParentProps()) parent->RemoveChild(t);
  delete t;
}
