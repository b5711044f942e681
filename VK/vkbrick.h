// Bricks: the nodes of the scene tree, and their templates with the tree
// loader.
#pragma once
#include "VK/vkbase.h"

class VKAct;
class VKActProps;
class VKPrim;
struct VKMovingPart;

// A brick's message handler: the brick holding it, the code and the float
// arguments; returns the handler's answer.
typedef int32_t VKMsgHandler(VKBrick *brick, int32_t code, float *args);

// Creation flags of brick creation and cloning.
enum : int32_t {
  VKCREATE_CHILDREN = 0x200,   // live-tree clone copies the children
  VKCREATE_OWNPRIMS = 0x800,   // new bricks get their own primitive copies
  VKCREATE_RESIDENTS = 0x1000, // template clone copies resident children only
};

class VKBrick : public VKBase {
 public:
  VKMsgHandler *m_MsgHnd = nullptr;
  VKPropMatrix mtx;  // local matrix, relative to the parent
  VKBox m_Bound = {};
  VKBrick *m_pChild = nullptr;
  VKAct *m_ActList = nullptr;
  VKBrickProps *m_pProps = nullptr;
  VKBrick *m_pChain = nullptr;
  VKMatrix m_CurMtx;
  VKMatrix *m_pOldMtx = nullptr;
  int32_t m_PrimAttacks = 0;
  int32_t m_PrimSensors = 0;
  VKBox *m_pPrimBound = nullptr;
  int32_t m_PrimTreeAttacks = 0;
  int32_t m_PrimTreeSensors = 0;
  VKBox *m_pPrimTreeBound = nullptr;
  VKPrim *m_ClonePrimList = nullptr;  // own primitive copies; null = the template's list

  VKBrick();
  ~VKBrick() override;

  int32_t GetMainType() override { return VK_MAINTYPE_BRICK; }
  VKBaseFactory *GetBaseFactory() override { return GetBrickFactory(); }
  // Own properties, then every act, own primitive copy and child.
  void RemapID() override;
  virtual float GetMass() { return 0.0f; }
  virtual VKMovingPart *GetMovingPart() { return nullptr; }
  virtual void Init(VKBrickProps *props);
  virtual VKBrickProps *CreateProps();
  virtual VKBrickFactory *GetBrickFactory();
  virtual void OnCopy(VKBrick *src) { m_Bound = src->m_Bound; }
  virtual void Render(VKMatrix &) {}
  virtual void Execute() {}
  virtual void OnActivate() {}
  virtual void OnDeactivate() {}
  virtual int IsModel() { return 0; }
  virtual void UpdateProps();

  void Copy(VKBrick *src);
  VKBrickProps *GetProps() const { return m_pProps; }
  void SetProps(VKBrickProps *props) { m_pProps = props; }

  VKBrick *GetFirstChild() const { return m_pChild; }
  VKBrick *GetNext() const { return static_cast<VKBrick *>(m_pNext); }
  // Puts b (with any bricks chained after it) at the front of the children.
  void AddChild(VKBrick *b);
  void AddChildLast(VKBrick *b);
  // Takes the brick out of its parent's child list.
  void Remove();

  VKAct *GetFirstAct() const { return m_ActList; }
  void AddAct(VKAct *act);
  void AddActLast(VKAct *act);
  void RemoveAct(VKAct *act);

  // The brick's primitive list: its own copies, else its template's list.
  VKPrim *GetFirstPrim() const;
  void CalcPrimGroups();
};

class VKBrickProps : public VKBaseProps {
 public:
  VKPropID m_FirstChild;
  VKPropID m_FirstAct;
  VKPropMatrix mtx;
  VKBrick *m_pCreated = nullptr;  // the brick made from this template by the game object
  VKPrim *m_PrimList = nullptr;   // the template's primitives

  VKBrickProps();
  ~VKBrickProps() override;

  // Links, looked up by id in the template table (null when the id names no
  // template of the right kind).
  VKBrickProps *GetNext() const;
  VKBrickProps *GetFirstChild() const;
  VKActProps *GetFirstAct() const;
  VKBrickProps *GetParentProps() const;
  int32_t GetFirstChildID() const { return m_FirstChild; }
  int32_t GetFirstActID() const { return m_FirstAct; }
  // Pre-order successor inside root's subtree; null at the end.
  VKBrickProps *GetNextPO(VKBrickProps *root);

  void AddChild(VKBrickProps *child);
  void AddChild(VKBrickProps *child, VKBrickProps *after);
  void AddChildLast(VKBrickProps *child);
  void RemoveChild(VKBrickProps *child);
  void AddAct(VKActProps *act);
  void AddActLast(VKActProps *act);
  void RemoveAct(VKActProps *act);

  VKBrick *GetCreated() const { return m_pCreated; }
  void SetCreated(VKBrick *b) { m_pCreated = b; }
  VKBrickFactory *GetBrickFactory() const { return vkObjWizard.GetBrickFactory(m_nType); }
  // The template's world matrix: local x parent's world matrix, or the local
  // matrix alone for an absolute template or one without parent.
  void CopyAbsMatrix(VKMatrix &m) const;

  bool IsResident() const { return m_nFlags & VKF_RESIDENT; }
  bool IsAutomatic() const { return m_nFlags & VKF_AUTOMATIC; }
  bool IsControlled() const { return !(m_nFlags & (VKF_RESIDENT | VKF_AUTOMATIC)); }
  void SetResident() { m_nFlags = (m_nFlags | VKF_RESIDENT) & ~VKF_AUTOMATIC; }
  void SetAutomatic() { m_nFlags = (m_nFlags | VKF_AUTOMATIC) & ~VKF_RESIDENT; }
  void SetControlled() { m_nFlags = m_nFlags & ~(VKF_RESIDENT | VKF_AUTOMATIC); }

  VKPrim *GetFirstPrim() const { return m_PrimList; }
  // Appends p to the template's primitives with b as its parent.
  void AddPrim(VKBrick *b, VKPrim *p);

  // The common part, the link ids, every property of the source's class and
  // copies of the source's primitives.
  void Copy(VKBrickProps *src);

  // Reads a brick template record with its acts, children and primitives
  // (the chunk has been entered); null when the record is left out.
  static VKBrickProps *LoadTree(VKFile &file);
  // Destroys a template with its act templates and its subtree.
  static void DeleteTree(VKBrickProps *t);
};

// The brick template of an id, or null.
VKBrickProps *VKGetBrickProps(int32_t id);

extern VKBrickFactory VKBrickFactoryInstance;
