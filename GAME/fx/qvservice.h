// Effect services shared by the effect, creature and level code: the water
// height at a point, length estimates, switches of whole brick trees, the
// cloner and culling passes, Catmull-Rom and Hermite interpolation, the
// pooled list and the weak brick handle, and the scene acts: the stage store
// and global resource list through which level acts share values, the
// activator, the material-phase animator, the hide-behind act and the
// destructor cloner.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class VKBrick;

// The water-surface height at a world point: the position height of the
// last active water volume (TREnvirDef list order) that contains it; a box
// holds its lower faces and not its upper ones, a sphere is strict;
// 1000000 when none does.
float QVWaterLevel(VKVect &p);
// Cheap length of (a, b): the larger magnitude plus half the smaller.
float VecLen2(float a, float b);
// Exact length of (x, y, z).
float VecLen3(VKVect v);

// Tree switches, recursive in sibling and act-list order: hidden and
// deactivated with every act; shown and activated with every act; the same
// leaving the root's own acts alone.
void DeActivateNoRenderTree(VKBrick *b);
void ActivateRenderTree(VKBrick *b);
void ActivateRenderBrickTree(VKBrick *b);
// One copy of each child's template tree under the world root, placed at
// the template's matrix times M, visible and flagged active (the frame loop
// activates it).
void CloneAndActivateAllChild(VKBrick *parent, VKMatrix &M);
// Deactivates every model of the world tree at or beyond d from the camera.
void InactivateAllFarModels(float d);
// Clears render-setting bits 0x2000 and 0x100000 on every world model.
void ClearAllNoFogBit();

// Uniform Catmull-Rom from p1 (t = 0) to p2 (t = 1) and its derivative;
// the vector forms compute everything before storing (out may alias an
// input) and leave w alone.
void QVCalculateSpline(VKVect &out, VKVect &p0, VKVect &p1, VKVect &p2, VKVect &p3, float t);
float QVCalculateSpline(float p0, float p1, float p2, float p3, float t);
void QVCalculateSplineSpeed(VKVect &out, VKVect &p0, VKVect &p1, VKVect &p2, VKVect &p3, float t);
float QVCalculateHermiteSpline(float a, float b, float ta, float tb, float t);
void QVCalculateHermiteSplineSpeed(VKVect &out, VKVect &a, VKVect &b, VKVect &ta, VKVect &tb, float t);
// Shake hooks: they do nothing.
void QVShakeInit();
int QVShake(int, int, int, int);

// A fixed pool of equal data blocks: a doubly linked list of blocks in use
// (newest first), a free list, and a cursor through which the owner walks
// the used blocks and may release the current one while walking. Nothing is
// allocated after Init; blocks are raw memory and keep what their last user
// left.
class QVChain {
 public:
  struct QVChainStruct {
    QVChainStruct *m_next;
    QVChainStruct *m_prev;
    unsigned char *m_data;
  };
  QVChainStruct *m_free = nullptr;
  QVChainStruct *m_chain = nullptr;
  QVChainStruct *m_last = nullptr;
  QVChainStruct *m_traverse = nullptr;
  QVChainStruct *m_buffer = nullptr;
  unsigned char *m_databuffer = nullptr;
  int32_t m_chainnum = 0;
  int32_t m_chainsize = 0;

  QVChain() = default;
  ~QVChain();
  QVChain(const QVChain &) = delete;
  QVChain &operator=(const QVChain &) = delete;
  // num blocks of size bytes (previous buffers freed), then ClearChain.
  void Init(int num, int size);
  // Every node free again, node num - 1 at the head of the free list.
  void ClearChain();
  // The block of a node taken from the free list, put at the head of the
  // used list and made current; null when the pool is exhausted.
  void *Attach();
  void Detach(QVChainStruct *node);
  // Releases the current node, if any.
  void Detach();
  // Head of the used list made current and cursor; null when empty.
  QVChainStruct *TraverseStart();
  // The cursor made current, the cursor moved on; the new cursor.
  QVChainStruct *Traverse();
  void *GetData() const { return m_last ? m_last->m_data : nullptr; }
  void *GetData(QVChainStruct *node) const { return node ? node->m_data : nullptr; }
};

// The cubic Hermite curve from a (t = 0) to b (t = 1) with the tangents ta
// and tb: (2t^3 - 3t^2 + 1) a + (-2t^3 + 3t^2) b + (t^3 - 2t^2 + t) ta +
// (t^3 - t^2) tb on x, y and z; t is not clamped. The whole result is
// computed before it is stored, so out may be one of the inputs; its w is
// left as it was.
void QVCalculateHermiteSpline(VKVect &out, VKVect &a, VKVect &b, VKVect &ta, VKVect &tb, float t);

// A weak reference to a brick: its object id and its handle in the engine's
// handle table, never a pointer. The brick counts as gone once its handle
// no longer resolves or another object has taken its id.
class QVDeathTest {
 public:
  int32_t id = 0;           // 0: empty
  VKHandle handle = 0;      // the brick's handle when the reference was taken

  void Clear() { id = 0; }
  // Refers to the brick (empty for null).
  void Init(VKBrick *brick);
  // 1 when the reference is empty, nothing lives under the id, or what lives
  // there is not the brick the reference was taken from; else 0.
  int Died() const;
  // The same test; when the id is not 0, the brick living under it (a newer
  // one when the id was reused, null when none) is handed out too.
  int Died(VKBrick *&brick) const;
  // The brick living under the id, whichever it is; null when empty or when
  // no brick lives there.
  VKBrick *Get() const;
  // The referenced brick while it lives and derives from the class of the
  // type word; else null.
  VKBrick *Live(int32_t type) const;
  // Sets the delete-request flag of the referenced brick and empties the
  // reference; nothing when the brick is already gone.
  void Kill();
};

// The stage store: a passive act whose fields level acts of a stage read
// and write directly, reached through QVStageProcess::QVStage (the one
// constructed last, null once it is destroyed).
#define QV_STAGE_FIELDS(X)                                                                                       \
  X(VKPropIntList, m_stage)                                                                                      \
  X(VKPropResourceList, m_res0) X(VKPropResourceList, m_res1) X(VKPropResourceList, m_res2)                      \
  X(VKPropResourceList, m_res3)                                                                                  \
  X(VKPropIDList, m_id0) X(VKPropIDList, m_id1) X(VKPropIDList, m_id2) X(VKPropIDList, m_id3)                    \
  X(VKPropReal, m_data0) X(VKPropReal, m_data1) X(VKPropReal, m_data2) X(VKPropReal, m_data3)                    \
  X(VKPropReal, m_data4) X(VKPropReal, m_data5) X(VKPropReal, m_data6) X(VKPropReal, m_data7)                    \
  X(VKPropInt, m_state0) X(VKPropInt, m_state1) X(VKPropInt, m_state2) X(VKPropInt, m_state3)                    \
  X(VKPropInt, m_state4) X(VKPropInt, m_state5) X(VKPropInt, m_state6) X(VKPropInt, m_state7)

// Field lists of the effect classes: X(kind, name) or X(kind, name, default)
// (VK/vkfields.h).

class QVStageProcess : public VKAct {
 public:
  QV_STAGE_FIELDS(VK_FIELD_DECLARE)

  static QVStageProcess *QVStage;

  QVStageProcess();
  ~QVStageProcess() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override {}
  void OnActivate() override {}
  void OnDeactivate() override {}
};

class QVStageProcessProps : public VKActProps {
 public:
  QV_STAGE_FIELDS(VK_FIELD_DECLARE)
  QVStageProcessProps();
};

using QVStageProcessFactory = VKActFactoryOf<QVStageProcess, QVStageProcessProps>;
extern QVStageProcessFactory QVStageProcessFactoryInstance;

// --- scene acts ------------------------------------------------------------------------

// The global resource list of effect code (the explosion effect takes its
// first entry), reached through QVGlobalResources::QVResources (the one
// constructed last, null once it is destroyed). Activation deactivates it
// at once for good; it stays readable.
class QVGlobalResources : public VKAct {
 public:
  VKPropResourceList m_globalresources;
  static QVGlobalResources *QVResources;

  QVGlobalResources();
  ~QVGlobalResources() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
};

class QVGlobalResourcesProps : public VKActProps {
 public:
  VKPropResourceList m_globalresources;
};

// Activates, deactivates and deletes lists of objects when it is activated
// and, after "m_delay" executed frames, the delayed lists; then deactivates
// and deletes itself.
#define QV_ACTIVATOR_FIELDS(X)                                              \
  X(VKPropIDList, m_toactivate) X(VKPropIDList, m_todeactivate)             \
  X(VKPropIDList, m_tokill) X(VKPropInt, m_delay)                           \
  X(VKPropIDList, m_toactivateafterdelay) X(VKPropIDList, m_todeactivateafterdelay) \
  X(VKPropIDList, m_tokillafterdelay)

// The object-list steps of the scene acts; each walks its list from the
// last entry to the first. Activate creates a missing object first and skips
// an id that still has none; deactivate touches existing objects only; kill
// deactivates existing objects and sets their delete-request flag.
enum class QVIdStep { Activate, Deactivate, Kill };
void QVHandleIds(VKPropIDList &list, QVIdStep step);

class QVActivator : public VKAct {
 public:
  QV_ACTIVATOR_FIELDS(VK_FIELD_DECLARE)
  uint32_t m_ad = 0;  // executed frame of the delayed step

  QVActivator();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;

 private:
  // The three lists, each from its last entry to its first.
  void Handle(VKPropIDList &on, VKPropIDList &off, VKPropIDList &kill);
};

class QVActivatorProps : public VKActProps {
 public:
  QV_ACTIVATOR_FIELDS(VK_FIELD_DECLARE)
  QVActivatorProps();
};

// Steps a phase every executed frame (loop, once, ping-pong) and shows it
// as the active phase of its materials.
#define QV_MATANIM_FIELDS(X)                                                  \
  X(VKPropResourceList, m_IDs) X(VKPropReal, m_min) X(VKPropReal, m_max)      \
  X(VKPropReal, m_add) X(VKPropReal, m_startframe) X(VKPropInt, m_animtype)

class QVMatAnim : public VKAct {
 public:
  QV_MATANIM_FIELDS(VK_FIELD_DECLARE)
  float m_frame = 0.0f;

  QVMatAnim();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
};

class QVMatAnimProps : public VKActProps {
 public:
  QV_MATANIM_FIELDS(VK_FIELD_DECLARE)
  QVMatAnimProps();
};

// Keeps its brick on the far ("m_place" 0) or near side of its parent's
// origin as seen from the camera, at its distance at activation.
class QVHideBehind : public VKAct {
 public:
  VKPropIntList m_place;
  float m_len = 0.0f;

  QVHideBehind();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
};

class QVHideBehindProps : public VKActProps {
 public:
  VKPropIntList m_place;
  QVHideBehindProps() { m_place = 0; }
};

// When destroyed, leaves an activated copy of the "m_target" brick tree at
// its owner's world position, with the copy's first "m_actions" acts
// activated. Nothing is copied while the level is being taken down. A
// target that is the owner or a parent of it (its copy would hold the act
// again) is refused at activation with TRCopyAllowed's line and never
// copied.
#define QV_DESTRUCTORCLONER_FIELDS(X) \
  X(VKPropID, m_target) X(VKPropInt, m_actions) X(VKPropInt, m_parentmatrix)

class QVDestructorClonerAct : public VKAct {
 public:
  QV_DESTRUCTORCLONER_FIELDS(VK_FIELD_DECLARE)

  QVDestructorClonerAct();
  ~QVDestructorClonerAct() override;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  static VKActFactory *Factory();
};

class QVDestructorClonerActProps : public VKActProps {
 public:
  QV_DESTRUCTORCLONER_FIELDS(VK_FIELD_DECLARE)
  QVDestructorClonerActProps();
};

using QVGlobalResourcesFactory = VKActFactoryOf<QVGlobalResources, QVGlobalResourcesProps>;
using QVActivatorFactory = VKActFactoryOf<QVActivator, QVActivatorProps>;
using QVMatAnimFactory = VKActFactoryOf<QVMatAnim, QVMatAnimProps>;
using QVHideBehindFactory = VKActFactoryOf<QVHideBehind, QVHideBehindProps>;
using QVDestructorClonerActFactory = VKActFactoryOf<QVDestructorClonerAct, QVDestructorClonerActProps>;
extern QVGlobalResourcesFactory QVGlobalResourcesFactoryInstance;
extern QVActivatorFactory QVActivatorFactoryInstance;
extern QVMatAnimFactory QVMatAnimFactoryInstance;
extern QVHideBehindFactory QVHideBehindFactoryInstance;
extern QVDestructorClonerActFactory QVDestructorClonerActFactoryInstance;
