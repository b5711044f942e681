// Effect services: Hermite interpolation, the weak brick handle and the
// stage store.
#include "GAME/qvservice.h"

#include "VK/vkbrick.h"

// --- interpolation ----------------------------------------------------------------

void QVCalculateHermiteSpline(VKVect &out, VKVect &a, VKVect &b, VKVect &ta, VKVect &tb, float t) {
  // The weights are shared by the three components. At t = 0.5 they are 0.5 for each end point and
  // 0.125 and -0.125 for the tangents ta and tb.
  float t2 = t * t, t3 = t2 * t;
  float ha = 2.0f * t3 - 3.0f * t2 + 1.0f;
  float hb = -2.0f * t3 + 3.0f * t2;
  float hta = t3 - 2.0f * t2 + t;
  float htb = t3 - t2;
  float x = ha * a.x + hb * b.x + hta * ta.x + htb * tb.x;
  float y = ha * a.y + hb * b.y + hta * ta.y + htb * tb.y;
  float z = ha * a.z + hb * b.z + hta * ta.z + htb * tb.z;
  out.x = x;
  out.y = y;
  out.z = z;
}

// --- weak brick handle -----------------------------------------------------------------

void QVDeathTest::Init(VKBrick *brick) {
  id = brick ? brick->GetID() : 0;
  handle = brick ? VKHandleOf(brick) : 0;
}

VKBrick *QVBrickOf(int32_t id) {
  VKBase *o = VKBase::GetObj(id);
  return o && o->GetMainType() == VK_MAINTYPE_BRICK ? static_cast<VKBrick *>(o) : nullptr;
}

int QVDeathTest::Died() const {
  if (!id) return 1;
  VKBase *referenced = VKHandleGet(handle);
  // Both tests are needed: the handle must still resolve, and the id must still lead to that same
  // object.
  return !referenced || VKBase::GetObj(id) != referenced ? 1 : 0;
}

int QVDeathTest::Died(VKBrick *&brick) const {
  if (!id) return 1;
  // Written only for a non-empty reference; with id 0 the caller's pointer keeps its old value.
  brick = QVBrickOf(id);
  return Died();
}

VKBrick *QVDeathTest::Get() const { return id ? QVBrickOf(id) : nullptr; }

void QVDeathTest::Kill() {
  if (Died()) return;
  // The brick is only flagged here, not destroyed. Emptying the id afterwards makes a second Kill
  // do nothing.
  if (VKBrick *b = QVBrickOf(id)) b->SetFlag(VKF_DELETE);
  id = 0;
}

// --- stage store -------------------------------------------------------------------------

QVStageProcessFactory QVStageProcessFactoryInstance("QVStageProcess");

// The same field list declares the members of the act and of its template, so an entry added there
// is registered here too.
#define QV_STAGE_REGISTER(Kind, name) QV_PROP(QVStageProcess, Kind, name)
QV_STAGE_FIELDS(QV_STAGE_REGISTER)

QVStageProcess *QVStageProcess::QVStage = nullptr;

QVStageProcess::QVStageProcess() {
  m_stage = 0;
  QVStage = this;
}

QVStageProcess::~QVStageProcess() {
  // If a second store was built after this one, QVStage points to that one and must survive this
  // destructor.
  if (QVStage == this) QVStage = nullptr;
}

QVStageProcessProps::QVStageProcessProps() { m_stage = 0; }

VKActFactory *QVStageProcess::GetActFactory() { return &QVStageProcessFactoryInstance; }
VKActFactory *QVStageProcess::Factory() { return &QVStageProcessFactoryInstance; }
