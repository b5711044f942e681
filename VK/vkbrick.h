// Bricks: the nodes of the scene tree, and their templates with the tree
// loader.
#pragma once
#include "VK/vkbase.h"

class VKAct;
class VKActProps;
struct VKColiInfo;
class VKPrim;
struct VKMovingPart;
struct VKSphere;

// A brick's message handler: the brick holding it, the code and the float
// arguments; returns the handler's answer.
typedef int32_t VKMsgHandler(VKBrick *brick, int32_t code, float *args);
// A tap on every message: given the target and the brick whose handler
// takes it (null when none does), it calls that handler itself and returns
// the answer (the game layer traces messages through it).
typedef int32_t VKMsgTap(VKBrick *target, VKBrick *holder, int32_t code, float *args);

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
  uint32_t m_nFrameWalk = 0;  // the game object's frame walk that executed it last
  uint32_t m_nWalkRuns = 0;   // how often that walk executed it
  int32_t m_PrimAttacks = 0;
  int32_t m_PrimSensors = 0;
  VKBox *m_pPrimBound = nullptr;
  int32_t m_PrimTreeAttacks = 0;
  int32_t m_PrimTreeSensors = 0;
  VKBox *m_pPrimTreeBound = nullptr;
  VKPrim *m_ClonePrimList = nullptr;  // own primitive copies; null = the template's list

  VKBrick();
  // Own acts are destroyed without triggering anything; the active acts of
  // each child are deactivated (their targets fire) before the child goes.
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
  // Centre at the world position, radius 0.
  virtual void GetBoundingSphere(VKSphere &s);
  // A point box at the world position.
  virtual void GetBoundingBox(VKBox &b);
  virtual int IsModel() { return 0; }
  virtual void UpdateProps();

  static VKBrickFactory *Factory();
  void Copy(VKBrick *src);
  VKBrickProps *GetProps() const { return m_pProps; }
  void SetProps(VKBrickProps *props) { m_pProps = props; }
  VKBrick *GetChain() const { return m_pChain; }
  void SetChain(VKBrick *c) { m_pChain = c; }
  // Writes the links of the brick's children and acts into their templates.
  void UpdateHierarchy();

  // --- tree
  VKBrick *GetRoot();
  VKBrick *GetFirstChild() const { return m_pChild; }
  VKBrick *GetNext() const { return static_cast<VKBrick *>(m_pNext); }
  VKBrick *GetLastChild() const;
  int32_t GetNumChildren() const;
  // Null for a first child or a brick without parent.
  VKBrick *GetPrev() const;
  int CheckTopLevel() { return 1; }
  // Pre-order successor inside root's subtree; null at the end.
  VKBrick *GetNextPO(VKBrick *root);
  // Puts b (with any bricks chained after it) at the front of the children.
  void AddChild(VKBrick *b);
  void AddChildLast(VKBrick *b);
  // Takes over the parent and next sibling of `after`; becomes its next.
  void InsertAfter(VKBrick *after);
  // Takes the brick out of its parent's child list.
  void Remove();
  // Other takes this brick's place and its children (in front of its own).
  void Replace(VKBrick *other);

  // --- acts
  VKAct *GetFirstAct() const { return m_ActList; }
  VKAct *GetLastAct() const;
  int32_t GetNumActs() const;
  void AddAct(VKAct *act);
  void AddActLast(VKAct *act);
  void RemoveAct(VKAct *act);

  // --- activation (bricks have no trigger targets)
  void Activate();
  void Deactivate();
  void DoActivateTree() {}

  // --- messages
  VKMsgHandler *GetMessageHandler() const { return m_MsgHnd; }
  void SetMessageHandler(VKMsgHandler *h) { m_MsgHnd = h; }
  // The first handler from this brick up the parent chain answers, given the
  // brick that holds it; -1 when there is none.
  int32_t Message(int32_t code, float *args);
  // Null, or the tap every Message goes through.
  static VKMsgTap *m_MsgTap;

  // --- matrices
  void GetRelMatrix(VKMatrix &m) const { m = mtx.m_Value; }
  // Sets the local matrix; the caller follows with InvalidatePos.
  void SetRelMatrix(const VKMatrix &m) { mtx.m_Value = m; }
  // The world matrix, brought up to date first.
  VKMatrix &GetAbsMatrix();
  void CopyAbsMatrix(VKMatrix &m) { m = GetAbsMatrix(); }
  // world = local x parent's world (parent first when out of date), or the
  // local matrix for an absolute brick or one without parent.
  void CalcAbsMatrix();
  // Marks the brick and its relative descendants out of date.
  void InvalidatePos(int = 0);
  void SetAbsMatrix(const VKMatrix &m);
  // The previous frame's world matrix (the world matrix before one exists).
  VKMatrix &GetOldMatrix();
  // Keeps m (or the world matrix) as the previous-frame matrix.
  void SetOldMatrix(VKMatrix *m);
  void SetOldMatrixTree();
  // Re-parents the brick, keeping its world placement. A new parent that
  // is the brick itself or one of its descendants would cut the subtree off
  // the tree into a loop: the brick then stays where it is.
  void Link(VKBrick *newParent);
  // Attaches a newly made brick relative to this one (modes 0 to 4; any
  // other mode attaches it nowhere).
  void Link(VKBrick *b, int mode);

  // --- bounds
  int Intersect(VKSphere &s);
  int Intersect(VKBox &b);
  // This brick and its descendants (active or not) whose bound meets the
  // sphere or box, put in front of chain; returns the new head.
  VKBrick *Within(VKSphere &s, VKBrick *chain);
  VKBrick *Within(VKBox &b, VKBrick *chain);

  // --- primitives
  // The brick's primitive list: its own copies, else its template's list.
  VKPrim *GetFirstPrim() const;
  VKPrim *GetLastPrim() const;
  VKPrim *GetFirstClonePrim() const { return m_ClonePrimList; }
  // The attack and sensor groups of the list; a change of the list also
  // marks the brick's boxes (and those of its ancestors) out of date.
  void CalcPrimGroups();
  // The template's list operations on the brick's template with this brick
  // (nothing without a template).
  void AddPrim(VKPrim *p);
  void RemovePrim(VKPrim *p);
  void InsertPrim(VKPrim *p, VKPrim *after);
  // The brick's own copies.
  void AddClonePrim(VKPrim *p);
  void RemoveClonePrim(VKPrim *p);
  // Replaces the own primitive list by copies of src's primitives.
  void ClonePrimitives(VKBrick *src);
  void ClonePrimitives(VKBrickProps *src);

  // --- collision groups, bounds and searches
  int32_t GetAttackGroup() const { return m_PrimAttacks; }
  int32_t GetSensorGroup() const { return m_PrimSensors; }
  int32_t GetAttackTreeGroup() const { return m_PrimTreeAttacks; }
  int32_t GetSensorTreeGroup() const { return m_PrimTreeSensors; }
  // Active and not left out of searches (0x200000).
  bool IsColliActive() const { return (m_nFlags & VKF_ACTIVE) && !(m_nFlags & VKF_NOSEARCH); }
  // The world box of the primitives, each swept from the previous-frame
  // matrix to the world matrix; no box without primitives.
  void CalcPrimBound();
  // The tree groups and box of the subtree, recomputing what is marked.
  void CalcPrimTreeBound();
  // The boxes brought up to date; null when there is none.
  VKBox *GetPrimBound();
  VKBox *GetPrimTreeBound();
  // Bricks of this subtree whose own attack (sensor) primitives share a
  // group with mask and whose own box overlaps box (touching counts), put
  // in front of chain through m_pChain; returns the new head. Children that
  // are inactive, left out of searches or exclude are skipped with their
  // subtrees; this brick is tested whatever its flags.
  VKBrick *AttackPrimsWithin(VKBox &box, int mask, VKBrick *exclude, VKBrick *chain);
  VKBrick *SensorPrimsWithin(VKBox &box, int mask, VKBrick *exclude, VKBrick *chain);
  // The same with the segment a..b in place of the box.
  VKBrick *SensorPrimsWithin(const VKVect &a, const VKVect &b, int mask, VKBrick *exclude, VKBrick *chain);

  // --- collision tests
  // The previous-frame matrix with which the brick is swept, or null when
  // it is tested where it is now (flag 8, or it has not moved).
  VKMatrix *GetSweepMatrix();
  // The attacker's primitives against the sensor's, when their groups and
  // mask share a bit.
  static void CheckCollision(VKBrick *attacker, VKBrick *sensor, VKColiInfo *ci, int mask);
  // A free primitive (only p when single is set, else p and the primitives
  // chained after it), placed by old and cur, attacks this brick.
  void CheckPrimAttacking(VKPrim *p, int single, VKMatrix *old, VKMatrix *cur, VKColiInfo *ci, int mask);
  // This brick attacks the free primitive.
  void CheckPrimSensing(VKPrim *p, int single, VKMatrix *old, VKMatrix *cur, VKColiInfo *ci, int mask);
  // The segment between the world positions a and b attacks this brick.
  void CheckLineAttacking(const VKVect &a, const VKVect &b, VKColiInfo *ci, int mask);
  // The one segment primitive of line tests, made at first use and kept to
  // the end of the program, with its ends set to a and b and its attack
  // groups to mask.
  static VKPrim *LineSegment(const VKVect &a, const VKVect &b, int mask);
  // True when the three axes and the translation are equal.
  static bool SamePlacement(const VKMatrix &a, const VKMatrix &b);

  // --- copies: a fresh id from 10,240 for every brick and act made, the ids
  // inside the copy redirected to the copied objects.
  VKBrick *Clone(int flags);
  VKBrick *CloneTree(int flags);
  // src->Clone, then Link(copy, mode); returns the copy. Nothing is made
  // (null) when the mode attaches under this brick and it has been deleted.
  VKBrick *Clone(VKBrick *src, int mode, int flags);
  VKBrick *Clone(VKBrickProps *src, int mode, int flags);

  // --- deleting
  // Deactivates b when active, deletes its acts (their targets fire) and its
  // children, then takes it out of the tree and destroys it: when the call
  // returns, b is gone from the tree, its id names nothing (a request for it
  // makes a new one) and its handles are dead. Its memory is freed at once,
  // or, while a walk of the game object's trees runs, when the walk ends
  // (VKGame::Retire). A brick deleted already is left alone.
  static void DeleteTree(VKBrick *b);
  // DeleteTree, destroying the templates of the bricks and acts too.
  static void DeleteTreeProps(VKBrick *b);
  // The brick's part of a deletion: out of the tree, its template's link
  // and the game's tables; see VKGame::Retire.
  void Retire();

 private:
  void MarkAncestorBounds();
  void ReleaseSharedPrims();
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
  // Unlinks p (its next and parent links cleared).
  void RemovePrim(VKBrick *b, VKPrim *p);
  // Inserts p after `after` when that is in the list, else at the front.
  void InsertPrim(VKBrick *b, VKPrim *p, VKPrim *after);

  // The common part, the link ids, every property of the source's class and
  // copies of the source's primitives.
  void Copy(VKBrickProps *src);

  // The brick of this template (not registered, no acts); unless flags has
  // 0x800 it becomes the parent of the template's primitives.
  VKBrick *Create(int flags);
  // A live brick tree from this template tree with fresh ids, the ids inside
  // it redirected to the copies.
  VKBrick *Clone(int flags);
  VKBrick *CloneTree(int flags);

  // Reads a brick template record with its acts, children and primitives
  // (the chunk has been entered); null when the record is left out.
  static VKBrickProps *LoadTree(VKFile &file);
  // Destroys a template with its act templates and its subtree.
  static void DeleteTree(VKBrickProps *t);
};

// The brick template of an id, or null.
VKBrickProps *VKGetBrickProps(int32_t id);

extern VKBrickFactory VKBrickFactoryInstance;
