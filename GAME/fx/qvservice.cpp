// Effect services: water height, lengths, tree switches, the cloner and
// culling passes, interpolation, the pooled list, the weak brick handle and
// the scene acts.
#include "GAME/fx/qvservice.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/envirfx.h"
#include "GAME/fx/qvmodel.h"
#include "VK/diag.h"
#include "VK/vkbrick.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmodel.h"

namespace {

bool IsModel(VKBrick *b) { return b->IsDerivedFrom(VKModel::Factory()->m_nType); }

// The absolute matrix is cached: it is recalculated only while VKF_MTXDIRTY is set, so code that
// reads m_CurMtx directly should come after a call like this one.
VKVect WorldPos(VKBrick *b) {
  if (b->m_nFlags & VKF_MTXDIRTY) b->CalcAbsMatrix();
  return b->m_CurMtx.t;
}

}  // namespace

// --- water level and lengths -------------------------------------------------------

float QVWaterLevel(VKVect &q) {
  // This value is returned when q lies in no active zone that has the lowest bit of m_Effect set,
  // so a caller must treat one million as "no level found".
  float level = 1000000.0f;
  for (TREnvirDef *v = TREnvirDef::m_ActiveList; v; v = v->m_NextActive) {
    if (!((int32_t)v->m_Effect & 1)) continue;
    VKVect p = WorldPos(v);
    bool inside;
    // A negative range selects the box instead of the sphere. The box is offset by the zone's
    // position but not rotated, and each axis includes its minimum and excludes its maximum, so
    // two boxes that touch never both claim a point on the shared face.
    if ((float)v->m_Range < 0.0f) {
      const VKBox &b = v->m_Box;
      inside = p.x + b.minx <= q.x && q.x < p.x + b.maxx && p.y + b.miny <= q.y && q.y < p.y + b.maxy &&
               p.z + b.minz <= q.z && q.z < p.z + b.maxz;
    } else {
      VKVect d = p - q;
      inside = VecLen3(d) < (float)v->m_Range;
    }
    // The loop does not stop at a hit: where zones overlap, the one latest in the active list
    // decides. The level is the height of the zone's origin, not the top of its box or sphere.
    if (inside) level = p.y;
  }
  return level;
}

// Estimates the length without a square root, as the larger side plus half the smaller. For 3 and
// 4 it gives 4 + 1.5 = 5.5 instead of 5; the result is never below the true length and at most
// about 12 percent above it.
float VecLen2(float a, float b) {
  float A = std::fabs(a), B = std::fabs(b);
  return B < A ? A + B / 2.0f : B + A / 2.0f;
}

float VecLen3(VKVect v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// --- tree switches, cloner and passes -------------------------------------------------

void DeActivateNoRenderTree(VKBrick *b) {
  b->SetFlag(VKF_HIDDEN);
  if (b->m_nFlags & VKF_ACTIVE) b->Deactivate();
  // The next act is read from the current one after its Deactivate, so deactivating an act must
  // not unlink or free it at once. The same holds for the children below.
  for (VKAct *a = b->GetFirstAct(); a; a = a->GetNext())
    if (a->m_nFlags & VKF_ACTIVE) a->Deactivate(0);
  for (VKBrick *k = b->GetFirstChild(); k; k = k->GetNext()) {
    DeActivateNoRenderTree(k);
    k->SetFlag(VKF_HIDDEN);
    if (k->m_nFlags & VKF_ACTIVE) k->Deactivate();
  }
}

namespace {

// The acts switch counts for the top brick alone. Acts already active are passed over, so calling
// this on a tree that is partly shown does not activate them twice.
void ShowTree(VKBrick *b, bool acts) {
  b->ClrFlag(VKF_HIDDEN);
  if (!(b->m_nFlags & VKF_ACTIVE)) b->Activate();
  if (acts)
    for (VKAct *a = b->GetFirstAct(); a; a = a->GetNext())
      if (!(a->m_nFlags & VKF_ACTIVE)) a->Activate(0);
  for (VKBrick *k = b->GetFirstChild(); k; k = k->GetNext()) {
    // Children are passed true whatever the caller chose, so ActivateRenderBrickTree leaves out
    // only the acts of the brick it is given and still starts those of its descendants.
    ShowTree(k, true);
    k->ClrFlag(VKF_HIDDEN);
    if (!(k->m_nFlags & VKF_ACTIVE)) k->Activate();
  }
}

}  // namespace

void ActivateRenderTree(VKBrick *b) { ShowTree(b, true); }
void ActivateRenderBrickTree(VKBrick *b) { ShowTree(b, false); }

// Copies the direct children of parent from their properties and hangs the copies under the game's
// root. A child without properties, or one whose clone fails, is skipped and the rest go on.
void CloneAndActivateAllChild(VKBrick *parent, VKMatrix &M) {
  VKBrick *root = vkpGame ? vkpGame->m_pRoot : nullptr;
  if (!root || !parent) return;
  for (VKBrick *k = parent->GetFirstChild(); k; k = k->GetNext()) {
    VKBrickProps *t = k->GetProps();
    if (!t) continue;
    VKBrick *copy = root->Clone(t, 3, 0);
    if (!copy) continue;
    VKMatrix local;
    // The copy no longer has parent above it, so the placement that parent would have supplied
    // must come from M, combined here with the matrix stored in the child's properties.
    local.Multiply(t->mtx.m_Value, M);
    copy->SetRelMatrix(local);
    copy->InvalidatePos(0);
    copy->ClrFlag(VKF_HIDDEN);
    // The flag is set directly; Activate is not called on the copy.
    copy->SetFlag(VKF_ACTIVE);
  }
}

void InactivateAllFarModels(float d) {
  if (!vkpGame || !vkpGame->m_pRoot) return;
  // Without a camera object the game's own camera matrix supplies the centre.
  VKVect c = vkpGame->m_pCamera ? WorldPos(vkpGame->m_pCamera) : vkpGame->mtxCamera.t;
  VKBrick *root = vkpGame->m_pRoot;
  for (VKBrick *b = root; b; b = b->GetNextPO(root)) {
    if (!IsModel(b)) continue;
    VKVect p = WorldPos(b) - c;
    // Squares are compared to spare a root for each model. A model exactly at distance d is
    // switched off too: with d = 100, one at 100 goes and one at 99.9 stays. Nothing here switches
    // a model back on.
    if (p.x * p.x + p.y * p.y + p.z * p.z >= d * d) b->Deactivate();
  }
}

void ClearAllNoFogBit() {
  if (!vkpGame || !vkpGame->m_pRoot) return;
  VKBrick *root = vkpGame->m_pRoot;
  for (VKBrick *b = root; b; b = b->GetNextPO(root))
    if (IsModel(b)) {
      VKModel *m = static_cast<VKModel *>(b);
      // Both bits are cleared together and the other render settings are kept.
      m->m_RenderSetting = (int32_t)m->m_RenderSetting & ~(VKRS_FORCENOFOG | VKRS_NOFOG);
    }
}

// --- interpolation ----------------------------------------------------------------

namespace {

// Weights of four points (or of two points and two tangents) applied to
// x, y and z; w is left as it was.
void Weigh(VKVect &out, const float (&w)[4], const VKVect &a, const VKVect &b, const VKVect &c, const VKVect &d) {
  // All three sums are finished before out is written, so out may be the same vector as one of the
  // inputs.
  float x = w[0] * a.x + w[1] * b.x + w[2] * c.x + w[3] * d.x;
  float y = w[0] * a.y + w[1] * b.y + w[2] * c.y + w[3] * d.y;
  float z = w[0] * a.z + w[1] * b.z + w[2] * c.z + w[3] * d.z;
  out.x = x;
  out.y = y;
  out.z = z;
}

// The weights add up to 1. At t = 0 they are 0, 1, 0, 0 and at t = 1 they are 0, 0, 1, 0, so the
// curve runs from the second point to the third and the outer two only shape it. Halfway they are
// -0.0625, 0.5625, 0.5625, -0.0625.
void CatmullRom(float t, float (&w)[4]) {
  float t2 = t * t, t3 = t2 * t;
  w[0] = 0.5f * (-t3 + 2.0f * t2 - t);
  w[1] = 0.5f * (3.0f * t3 - 5.0f * t2 + 2.0f);
  w[2] = 0.5f * (-3.0f * t3 + 4.0f * t2 + t);
  w[3] = 0.5f * (t3 - t2);
}

// The derivative of the CatmullRom weights by t, so these add up to 0. At t = 0 they give half the
// difference between the third and the first point. The speed is per unit of t, not per frame.
void CatmullRomSpeed(float t, float (&w)[4]) {
  float t2 = t * t;
  w[0] = 0.5f * (-3.0f * t2 + 4.0f * t - 1.0f);
  w[1] = 0.5f * (9.0f * t2 - 10.0f * t);
  w[2] = 0.5f * (-9.0f * t2 + 8.0f * t + 1.0f);
  w[3] = 0.5f * (3.0f * t2 - 2.0f * t);
}

// The order is start, end, start tangent, end tangent, and callers must pass their values in that
// order. At t = 0.5 the weights are 0.5, 0.5, 0.125 and -0.125.
void Hermite(float t, float (&w)[4]) {
  float t2 = t * t, t3 = t2 * t;
  w[0] = 2.0f * t3 - 3.0f * t2 + 1.0f;
  w[1] = -2.0f * t3 + 3.0f * t2;
  w[2] = t3 - 2.0f * t2 + t;
  w[3] = t3 - t2;
}

// The derivative of the Hermite weights by t: at t = 0 only the start tangent remains, at t = 1
// only the end tangent.
void HermiteSpeed(float t, float (&w)[4]) {
  float t2 = t * t;
  w[0] = 6.0f * t2 - 6.0f * t;
  w[1] = -6.0f * t2 + 6.0f * t;
  w[2] = 3.0f * t2 - 4.0f * t + 1.0f;
  w[3] = 3.0f * t2 - 2.0f * t;
}

float Sum(const float (&w)[4], float a, float b, float c, float d) { return w[0] * a + w[1] * b + w[2] * c + w[3] * d; }

}  // namespace

void QVCalculateSpline(VKVect &out, VKVect &p0, VKVect &p1, VKVect &p2, VKVect &p3, float t) {
  float w[4];
  CatmullRom(t, w);
  Weigh(out, w, p0, p1, p2, p3);
}

float QVCalculateSpline(float p0, float p1, float p2, float p3, float t) {
  float w[4];
  CatmullRom(t, w);
  return Sum(w, p0, p1, p2, p3);
}

void QVCalculateSplineSpeed(VKVect &out, VKVect &p0, VKVect &p1, VKVect &p2, VKVect &p3, float t) {
  float w[4];
  CatmullRomSpeed(t, w);
  Weigh(out, w, p0, p1, p2, p3);
}

float QVCalculateHermiteSpline(float a, float b, float ta, float tb, float t) {
  float w[4];
  Hermite(t, w);
  return Sum(w, a, b, ta, tb);
}

void QVCalculateHermiteSplineSpeed(VKVect &out, VKVect &a, VKVect &b, VKVect &ta, VKVect &tb, float t) {
  float w[4];
  HermiteSpeed(t, w);
  Weigh(out, w, a, b, ta, tb);
}

void QVShakeInit() {}
int QVShake(int, int, int, int) { return 1; }

void QVCalculateHermiteSpline(VKVect &out, VKVect &a, VKVect &b, VKVect &ta, VKVect &tb, float t) {
  float w[4];
  Hermite(t, w);
  Weigh(out, w, a, b, ta, tb);
}

// --- pooled list ---------------------------------------------------------------------

QVChain::~QVChain() {
  delete[] m_buffer;
  delete[] m_databuffer;
}

// Replaces the whole pool, so every node and data pointer handed out earlier becomes invalid.
// Negative arguments count as zero.
void QVChain::Init(int num, int size) {
  delete[] m_buffer;
  delete[] m_databuffer;
  if (num < 0) num = 0;
  if (size < 0) size = 0;
  m_buffer = num ? new QVChainStruct[(size_t)num] : nullptr;
  // The factors are widened before the product, so a large pool does not overflow int. With a size
  // of zero the nodes exist but carry null data.
  m_databuffer = num && size ? new unsigned char[(size_t)num * (size_t)size] : nullptr;
  m_chainnum = num;
  m_chainsize = size;
  ClearChain();
}

// Puts every node back on the free list and forgets any traversal; the data bytes are not cleared.
// Each node is pushed at the front, so with three nodes the list runs 2, 1, 0 and the first Attach
// gets the last block.
void QVChain::ClearChain() {
  m_free = m_chain = m_last = m_traverse = nullptr;
  for (int32_t i = 0; i < m_chainnum; i++) {
    QVChainStruct &n = m_buffer[i];
    n.m_data = m_databuffer ? m_databuffer + (size_t)i * (size_t)m_chainsize : nullptr;
    n.m_prev = nullptr;
    n.m_next = m_free;
    m_free = &n;
  }
}

// Takes a free node, puts it at the head of the chain and returns its data, or null when the pool
// is used up. The block still holds whatever its last user left, so the caller must fill it. A
// running traversal does not meet the new node, because it enters ahead of the current position.
void *QVChain::Attach() {
  QVChainStruct *n = m_free;
  if (!n) return nullptr;
  m_free = n->m_next;
  n->m_prev = nullptr;
  n->m_next = m_chain;
  if (m_chain) m_chain->m_prev = n;
  m_chain = n;
  m_last = n;
  return n->m_data;
}

// The node must be in use. A free node may also have a null m_prev and would be taken for the head
// of the chain, mixing the free list into it.
void QVChain::Detach(QVChainStruct *n) {
  if (!n) return;
  if (n->m_prev)
    n->m_prev->m_next = n->m_next;
  else
    m_chain = n->m_next;
  if (n->m_next) n->m_next->m_prev = n->m_prev;
  n->m_prev = nullptr;
  n->m_next = m_free;
  m_free = n;
}

// Releases the node in m_last, which is the one just attached or the one a traversal has just
// left. Clearing m_last makes a second call harmless.
void QVChain::Detach() {
  if (!m_last) return;
  Detach(m_last);
  m_last = nullptr;
}

QVChain::QVChainStruct *QVChain::TraverseStart() {
  m_last = m_traverse = m_chain;
  return m_chain;
}

// Steps on and keeps the node just left in m_last. To remove nodes during a walk, call Traverse
// first and Detach() afterwards: the link to the next node has then been read already, whereas
// detaching first would lead the walk into the free list. After the final step returns null,
// m_last is still the last node, so it can be removed as well.
QVChain::QVChainStruct *QVChain::Traverse() {
  m_last = m_traverse;
  m_traverse = m_last ? m_last->m_next : nullptr;
  return m_traverse;
}

// --- weak brick handle -----------------------------------------------------------------

void QVDeathTest::Init(VKBrick *brick) {
  id = brick ? brick->GetID() : 0;
  handle = brick ? VKHandleOf(brick) : 0;
}

// The id and the handle must both lead to the same object. An id that has since passed to another
// object therefore counts as died, and so does an empty test with id 0.
int QVDeathTest::Died() const {
  if (!id) return 1;
  VKBase *referenced = VKHandleGet(handle);
  return !referenced || VKBase::GetObj(id) != referenced ? 1 : 0;
}

// The brick is looked up before the test and is left untouched when id is 0, so it means something
// only if the result is 0.
int QVDeathTest::Died(VKBrick *&brick) const {
  if (!id) return 1;
  brick = TRBrickOf(id);
  return Died();
}

// Looks up by id alone, without the handle check; Live is the stricter form, which also checks the
// type.
VKBrick *QVDeathTest::Get() const { return id ? TRBrickOf(id) : nullptr; }

VKBrick *QVDeathTest::Live(int32_t type) const {
  VKBrick *b = Died() ? nullptr : Get();
  return b && b->IsDerivedFrom(type) ? b : nullptr;
}

// Only marks the brick for deletion. Zeroing the id makes this test report it as died from now on,
// even while the object still exists.
void QVDeathTest::Kill() {
  if (Died()) return;
  if (VKBrick *b = TRBrickOf(id)) b->SetFlag(VKF_DELETE);
  id = 0;
}

// --- stage store -------------------------------------------------------------------------

// Linked at the head of the act factory list in this order.
QVDestructorClonerActFactory QVDestructorClonerActFactoryInstance("QVDestructorClonerAct");
QVHideBehindFactory QVHideBehindFactoryInstance("QVHideBehind");
QVMatAnimFactory QVMatAnimFactoryInstance("QVMatAnim");
QVStageProcessFactory QVStageProcessFactoryInstance("QVStageProcess");
QVGlobalResourcesFactory QVGlobalResourcesFactoryInstance("QVGlobalResources");
QVActivatorFactory QVActivatorFactoryInstance("QVActivator");

VK_REGISTER_FIELDS(QVStageProcess, QV_STAGE_FIELDS)

QVStageProcess *QVStageProcess::QVStage = nullptr;

QVStageProcess::QVStageProcess() {
  m_stage = 0;
  // The stage constructed last is the one found through QVStage.
  QVStage = this;
}

QVStageProcess::~QVStageProcess() {
  // The check keeps an older stage, destroyed after a newer one was made, from wiping the newer
  // one's pointer.
  if (QVStage == this) QVStage = nullptr;
}

QVStageProcessProps::QVStageProcessProps() { m_stage = 0; }

VKActFactory *QVStageProcess::GetActFactory() { return &QVStageProcessFactoryInstance; }
VKActFactory *QVStageProcess::Factory() { return &QVStageProcessFactoryInstance; }

// --- global resources ----------------------------------------------------------------------

VK_PROP(QVGlobalResources, VKPropResourceList, m_globalresources)

QVGlobalResources *QVGlobalResources::QVResources = nullptr;

QVGlobalResources::QVGlobalResources() { QVResources = this; }

QVGlobalResources::~QVGlobalResources() {
  if (QVResources == this) QVResources = nullptr;
}

VKActFactory *QVGlobalResources::GetActFactory() { return &QVGlobalResourcesFactoryInstance; }
VKActFactory *QVGlobalResources::Factory() { return &QVGlobalResourcesFactoryInstance; }

// The act switches itself off as soon as it is activated; its list stays reachable through
// QVResources until it is destroyed.
void QVGlobalResources::OnActivate() { Deactivate(1); }

// --- activator -----------------------------------------------------------------------------

VK_REGISTER_FIELDS(QVActivator, QV_ACTIVATOR_FIELDS)

QVActivator::QVActivator() { m_delay = 0; }
QVActivatorProps::QVActivatorProps() { m_delay = 0; }

VKActFactory *QVActivator::GetActFactory() { return &QVActivatorFactoryInstance; }
VKActFactory *QVActivator::Factory() { return &QVActivatorFactoryInstance; }

namespace {

void SwitchObject(VKBase *o, bool on) {
  if (!o) return;
  if (o->GetMainType() == VK_MAINTYPE_BRICK) {
    VKBrick *b = static_cast<VKBrick *>(o);
    on ? b->Activate() : b->Deactivate();
  } else if (o->GetMainType() == VK_MAINTYPE_ACT) {
    VKAct *a = static_cast<VKAct *>(o);
    on ? a->Activate(0) : a->Deactivate(0);
  }
}

}  // namespace

// Works through the list from last to first. Only the Activate step creates an object that does
// not exist yet; the other steps skip such ids.
void QVHandleIds(VKPropIDList &list, QVIdStep step) {
  for (int32_t i = list.GetCount() - 1; i >= 0; i--) {
    int32_t id = list[i];
    VKBase *o = VKBase::GetObj(id);
    if (step == QVIdStep::Activate) {
      if (!o && id && vkpGame) {
        vkpGame->Create(id);
        // The lookup is repeated because the creation may have failed; SwitchObject ignores null.
        o = VKBase::GetObj(id);
      }
      SwitchObject(o, true);
      continue;
    }
    if (!o) continue;
    SwitchObject(o, false);
    if (step == QVIdStep::Kill) o->SetFlag(VKF_DELETE);
  }
}

// The order decides conflicts: an object listed both to activate and to deactivate is switched on,
// then off.
void QVActivator::Handle(VKPropIDList &on, VKPropIDList &off, VKPropIDList &kill) {
  QVHandleIds(on, QVIdStep::Activate);
  QVHandleIds(off, QVIdStep::Deactivate);
  QVHandleIds(kill, QVIdStep::Kill);
}

void QVActivator::OnActivate() {
  Handle(m_toactivate, m_todeactivate, m_tokill);
  // The due frame: activated at frame 1000 with a delay of 30, the act handles its second set of
  // lists in the first Execute at frame 1030 or later.
  m_ad = (uint32_t)TRExecFrame() + (uint32_t)(int32_t)m_delay;
  TRTrace("QVActivator %d on, delay %d", (int)m_nID, (int)m_delay);
  // With no delay the act is finished here, and the lists meant for after the delay are not
  // handled.
  if ((int32_t)m_delay == 0) {
    Deactivate(0);
    SetFlag(VKF_DELETE);
  }
}

void QVActivator::Execute() {
  if ((uint32_t)TRExecFrame() < m_ad) return;
  TRTrace("QVActivator %d delayed", (int)m_nID);
  Handle(m_toactivateafterdelay, m_todeactivateafterdelay, m_tokillafterdelay);
  Deactivate(0);
  SetFlag(VKF_DELETE);
}

// --- material phases -----------------------------------------------------------------------

// "m_animtype" is an integer field; it is loaded and written as one.
VK_REGISTER_FIELDS(QVMatAnim, QV_MATANIM_FIELDS)

#define QV_MATANIM_DEFAULTS() \
  m_min = 0.0f;              \
  m_max = 1.0f;              \
  m_add = 1.0f;              \
  m_startframe = 0.0f;       \
  m_animtype = 0;

QVMatAnim::QVMatAnim() { QV_MATANIM_DEFAULTS() }
QVMatAnimProps::QVMatAnimProps() { QV_MATANIM_DEFAULTS() }

VKActFactory *QVMatAnim::GetActFactory() { return &QVMatAnimFactoryInstance; }
VKActFactory *QVMatAnim::Factory() { return &QVMatAnimFactoryInstance; }

// The phase is kept as a fraction, so steps smaller than one add up over several frames.
void QVMatAnim::OnActivate() { m_frame = m_startframe; }

void QVMatAnim::Execute() {
  const float mn = m_min, mx = m_max, add = m_add;
  switch ((int32_t)m_animtype) {
    case 0:
      // Looping keeps the overshoot: from 0 to 4 with a step of 1.5, phase 3 becomes 4.5 and then
      // 0.5. Going down by 1, phase 0 becomes -1 and then 3. Only one span is corrected, so a step
      // should not be longer than the range.
      m_frame += add;
      if (add >= 0.0f) {
        if (mx <= m_frame) m_frame = mn + (m_frame - mx);
      } else if (m_frame < mn) {
        m_frame = mx - (mn - m_frame);
      }
      break;
    case 1: {
      m_frame += add;
      // Going up, the last phase is the maximum less one. The comparison is strict, so with a
      // maximum of 4 a phase landing exactly on 3 is shown, and the act ends on the following
      // step.
      float limit = add >= 0.0f ? mx - 1.0f : mn;
      bool passed = add >= 0.0f ? limit < m_frame : m_frame < limit;
      if (passed) {
        m_frame = limit;
        SetFlag(VKF_DELETE);
        GameTrace("QVMatAnim %d done phase %.3f", (int)m_nID, m_frame);
      }
      break;
    }
    case 2:
      m_frame += add;
      if (add >= 0.0f) {
        if (mx - 1.0f <= m_frame) {
          // The overshoot is mirrored at the limit and the direction turned: with a maximum of 4,
          // phase 2.5 plus 1 gives 3.5, which becomes 2 * 3 - 3.5 = 2.5. The property m_add itself
          // changes sign, so the next call runs the other way.
          m_frame = 2.0f * (mx - 1.0f) - m_frame;
          m_add = -add;
        }
      } else if (m_frame < mn) {
        m_frame = 2.0f * mn - m_frame;
        m_add = -add;
      }
      break;
    default:
      break;
  }
  for (int32_t i = m_IDs.GetCount() - 1; i >= 0; i--) {
    int32_t id = m_IDs[i].GetID();
    // An id of 0, a missing cache or a resource that is not a material gives null, and the
    // remaining ids are still handled.
    VKMaterial *mat = id && vkCache ? VKMaterialOf(vkCache->GetRes(id)) : nullptr;
    if (!mat) continue;
    int32_t n = VKTruncToInt(m_frame);
    // A negative phase shows the first one, like one past the last.
    mat->act_phase = n >= 0 && n < mat->num_phases ? n : 0;
  }
}

// --- hide behind -------------------------------------------------------------------------------

VK_PROP(QVHideBehind, VKPropIntList, m_place)

QVHideBehind::QVHideBehind() { m_place = 0; }

VKActFactory *QVHideBehind::GetActFactory() { return &QVHideBehindFactoryInstance; }
VKActFactory *QVHideBehind::Factory() { return &QVHideBehindFactoryInstance; }

void QVHideBehind::OnActivate() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  // The distance is taken once from the owner's placement relative to its parent, since Execute
  // overwrites that placement. The sign carries the side: positive moves the owner away from the
  // camera, negative towards it.
  m_len = VecLen3(owner->mtx.m_Value.t);
  if ((int32_t)m_place != 0) m_len = -m_len;
}

void QVHideBehind::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner || !vkpGame || !vkpGame->m_pCamera) return;
  VKVect P = WorldPos(owner);
  VKVect D = P - vkpGame->m_pCamera->mtx.m_Value.t;
  float len = VecLen3(D);
  // An owner exactly at the camera has no direction; D then stays zero and so does the offset,
  // instead of a division by zero.
  if (len > 0.0f) D = D / len;
  VKVect off = D * m_len, local;
  // Turns the world offset into the axes of the owner's absolute matrix, which the WorldPos call
  // above has brought up to date.
  owner->m_CurMtx.TransposedTrf(off, local);
  VKMatrix &l = owner->mtx.m_Value;
  l.t.x = local.x;
  l.t.y = local.y;
  l.t.z = local.z;
  owner->InvalidatePos(0);
}

// --- destructor cloner -------------------------------------------------------------------------

VK_REGISTER_FIELDS(QVDestructorClonerAct, QV_DESTRUCTORCLONER_FIELDS)

#define QV_DESTRUCTORCLONER_DEFAULTS() \
  m_target = 0;                        \
  m_actions = 1;                       \
  m_parentmatrix = 0;

QVDestructorClonerAct::QVDestructorClonerAct() { QV_DESTRUCTORCLONER_DEFAULTS() }
QVDestructorClonerActProps::QVDestructorClonerActProps() { QV_DESTRUCTORCLONER_DEFAULTS() }

VKActFactory *QVDestructorClonerAct::GetActFactory() { return &QVDestructorClonerActFactoryInstance; }
VKActFactory *QVDestructorClonerAct::Factory() { return &QVDestructorClonerActFactoryInstance; }

void QVDestructorClonerAct::OnActivate() {
  if (VKBrick *target = TRBrickOf(m_target)) TRCopyAllowed(this, "m_target", target->GetProps());
}

QVDestructorClonerAct::~QVDestructorClonerAct() {
  // While the level is taken down (or a saved game restored) the world goes
  // with everything in it: nothing is copied.
  if (!vkpGame || !vkpGame->IsRunning() || (vkpGame->m_nFlags & VKGAME_NOTRIGGERS) || !vkpGame->m_pRoot) return;
  VKBrick *target = TRBrickOf(m_target);
  VKBrick *owner = GetOwner();
  // A copy of the owner or of a parent would hold this act again, and its
  // end would copy once more: it is never made (the act said so when it
  // was activated).
  if (!target || !owner || TRCopiesItsOwner(this, target->GetProps())) return;
  // The owner's position is read before the clone is made. The copy hangs under the root, so this
  // world position is written straight into its relative matrix; its rotation stays as cloned.
  VKVect at = WorldPos(owner);
  VKBrick *copy = vkpGame->m_pRoot->Clone(target, 1, 0);
  if (!copy) return;
  copy->mtx.m_Value.t.x = at.x;
  copy->mtx.m_Value.t.y = at.y;
  copy->mtx.m_Value.t.z = at.z;
  copy->InvalidatePos(0);
  copy->Activate();
  // m_actions limits how many acts are started, counted from the front of the copy's list: 1
  // starts the first alone, while 0 or less starts none here.
  int32_t n = m_actions;
  for (VKAct *a = copy->GetFirstAct(); a && n > 0; a = a->GetNext(), n--) a->Activate(0);
  GameTrace("QVDestructorClonerAct %d copy %d at %.3f %.3f %.3f", (int)m_nID, (int)copy->GetID(), at.x,
              at.y, at.z);
}
