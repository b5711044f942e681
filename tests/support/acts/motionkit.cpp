// Fixture acts of the creature motion kit tests.
#include "support/acts/motionkit.h"

#include "GAME/core/creaturekit.h"
#include "GAME/creatures/jxcolorize.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "platform/ee/trace.h"

namespace {
// Drives the creature motion helpers one at a time and traces their results, so that tests can
// compare numbers frame by frame. The steering and rigid body acts set up a motion record in
// OnActivate, advance it in each Execute and trace the brick's new place or angles. The record
// carries speeds and angles from frame to frame, so activation must come first, and activating
// again starts the motion over. The pain act keeps no such record: it waits for its frame, fires
// once and deactivates itself.
VKBrickFactory *AnyBrick() { return &VKBrickFactoryInstance; }
}  // namespace

VKActFactoryOf<JXTestSteer, JXTestSteerProps> JXTestSteerFactoryInstance("JXTestSteer", AnyBrick);
static VKPropInfo jxTestSteerMode(0, "m_Mode", &JXTestSteerFactoryInstance, &VKPropIntFactoryInstance, nullptr,
                                  VKPropsField<&JXTestSteerProps::m_Mode>);
static VKPropInfo jxTestSteerDir(0, "m_Dir", &JXTestSteerFactoryInstance, &VKPropVectFactoryInstance, nullptr,
                                 VKPropsField<&JXTestSteerProps::m_Dir>);
static VKPropInfo jxTestSteerRotAccel(0, "m_RotAccel", &JXTestSteerFactoryInstance, &VKPropRealFactoryInstance,
                                      nullptr, VKPropsField<&JXTestSteerProps::m_RotAccel>);
static VKPropInfo jxTestSteerBounce(0, "m_Bounce", &JXTestSteerFactoryInstance, &VKPropRealFactoryInstance, nullptr,
                                    VKPropsField<&JXTestSteerProps::m_Bounce>);

VKActFactory *JXTestSteer::GetActFactory() { return &JXTestSteerFactoryInstance; }

void JXTestSteer::OnActivate() {
  const JXTestSteerProps &p = VKTemplateOf<JXTestSteerProps>(this, JXTestSteerFactoryInstance);
  m_Mov.Init();
  // These are set after Init, so that the template's acceleration and the fixed speed limit are
  // what the steering uses.
  m_Mov.rotaccel = p.m_RotAccel;
  m_Mov.maxrotspeed = 1.0f;
  // The angles start from the owner's present state, so the first turn goes on from where the
  // brick is facing.
  if (GetOwner()) m_Mov.CalcAngles(GetOwner());
}

void JXTestSteer::Execute() {
  VKBrick *b = GetOwner();
  if (!b) return;
  const JXTestSteerProps &p = VKTemplateOf<JXTestSteerProps>(this, JXTestSteerFactoryInstance);
  // Mode 1 tests only the push out of the background and returns before any turning; every other
  // value steers towards m_Dir.
  if (p.m_Mode == 1) {
    int r = MovClass::BgrExclude(b, p.m_Bounce);
    const VKVect &t = b->mtx.m_Value.t;
    plat::trace("game", "steer %d frame %d push %d pos %.4f %.4f %.4f", (int)m_nID, TRExecFrame(), r, t.x, t.y, t.z);
    return;
  }
  VKVect dir = p.m_Dir.m_Value;
  // TurnToDir2 gets a local copy of the direction, so the template's value stays out of its reach.
  m_Mov.TurnToDir2(dir);
  // The rotation is set from the two steered angles with the third at zero, so a roll the brick
  // had is not carried over.
  b->mtx.m_Value.SetRotation(m_Mov.xang, m_Mov.yang, 0.0f);
  b->InvalidatePos(0);
  plat::trace("game", "steer %d frame %d pitch %.6f heading %.6f speed %.6f %.6f flags %d", (int)m_nID, TRExecFrame(),
              m_Mov.xang, m_Mov.yang, m_Mov.rotxspeed, m_Mov.rotyspeed, m_Mov.flags);
}

VKActFactoryOf<JXTestPain, JXTestPainProps> JXTestPainFactoryInstance("JXTestPain", AnyBrick);
static VKPropInfo jxTestPainFrame(0, "m_nFrame", &JXTestPainFactoryInstance, &VKPropIntFactoryInstance, nullptr,
                                  VKPropsField<&JXTestPainProps::m_nFrame>);
static VKPropInfo jxTestPainFrames(0, "m_Frames", &JXTestPainFactoryInstance, &VKPropIntFactoryInstance, nullptr,
                                   VKPropsField<&JXTestPainProps::m_Frames>);

VKActFactory *JXTestPain::GetActFactory() { return &JXTestPainFactoryInstance; }

void JXTestPain::Execute() {
  const JXTestPainProps &p = VKTemplateOf<JXTestPainProps>(this, JXTestPainFactoryInstance);
  // Frames after m_nFrame pass as well, so an act that becomes active late fires at once.
  if (TRExecFrame() < p.m_nFrame) return;
  VKBrick *b = GetOwner();
  // The check must come before the cast, as only a model may be treated as a VKModel. For another
  // owner the flash is left out, but the act still traces and deactivates itself.
  if (b && b->IsModel()) JXPainFlash(static_cast<VKModel *>(b), p.m_Frames);
  TRTrace("pain %d", (int)m_nID);
  Deactivate(0);
}

VKActFactoryOf<QVTestSteer, QVTestSteerProps> QVTestSteerFactoryInstance("QVTestSteer", AnyBrick);
static VKPropInfo qvTestSteerSpeed(0, "m_Speed", &QVTestSteerFactoryInstance, &VKPropRealFactoryInstance, nullptr,
                                   VKPropsField<&QVTestSteerProps::m_Speed>);
static VKPropInfo qvTestSteerGroup(0, "m_Group", &QVTestSteerFactoryInstance, &VKPropIntFactoryInstance, nullptr,
                                   VKPropsField<&QVTestSteerProps::m_Group>);
static VKPropInfo qvTestSteerAvoid(0, "m_Avoid", &QVTestSteerFactoryInstance, &VKPropIntFactoryInstance, nullptr,
                                   VKPropsField<&QVTestSteerProps::m_Avoid>);

VKActFactory *QVTestSteer::GetActFactory() { return &QVTestSteerFactoryInstance; }

void QVTestSteer::OnActivate() {
  const QVTestSteerProps &p = VKTemplateOf<QVTestSteerProps>(this, QVTestSteerFactoryInstance);
  // A fresh record drops what an earlier activation left behind.
  m_move = QVMove{};
  // Only the last argument comes from the template; the rest are fixed, so runs differ just by
  // m_Speed and the background settings.
  m_move.Init(GetOwner(), nullptr, 0, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, p.m_Speed);
}

void QVTestSteer::Execute() {
  VKBrick *b = GetOwner();
  if (!b) return;
  const QVTestSteerProps &p = VKTemplateOf<QVTestSteerProps>(this, QVTestSteerFactoryInstance);
  m_move.UpdatePosition(b);
  m_move.Accel();
  m_move.Go(b);
  // The background is checked after the move, so the collision test sees the place reached in this
  // frame. The position is traced through a reference read afterwards and so includes a push made
  // here.
  int r = m_move.CheckBackground(b, p.m_Group, nullptr, p.m_Avoid);
  const VKVect &t = b->mtx.m_Value.t;
  const VKVect &n = m_move.VN;
  TRTrace("qvsteer %d push %d pos %.4f %.4f %.4f vn %.4f %.4f %.4f avoid %.4f", (int)m_nID, r, t.x, t.y, t.z, n.x,
          n.y, n.z, m_move.Avoid);
}

VKActFactoryOf<JXTestRigid, JXTestRigidProps> JXTestRigidFactoryInstance("JXTestRigid", AnyBrick);
static VKPropInfo jxTestRigidForce(0, "m_Force", &JXTestRigidFactoryInstance, &VKPropIntFactoryInstance, nullptr,
                                   VKPropsField<&JXTestRigidProps::m_Force>);
static VKPropInfo jxTestRigidMode(0, "m_Mode", &JXTestRigidFactoryInstance, &VKPropIntFactoryInstance, nullptr,
                                  VKPropsField<&JXTestRigidProps::m_Mode>);
static VKPropInfo jxTestRigidGain(0, "m_Gain", &JXTestRigidFactoryInstance, &VKPropRealFactoryInstance, nullptr,
                                  VKPropsField<&JXTestRigidProps::m_Gain>);
static VKPropInfo jxTestRigidMass(0, "m_Mass", &JXTestRigidFactoryInstance, &VKPropRealFactoryInstance, nullptr,
                                  VKPropsField<&JXTestRigidProps::m_Mass>);
static VKPropInfo jxTestRigidInertia(0, "m_Inertia", &JXTestRigidFactoryInstance, &VKPropRealFactoryInstance,
                                     nullptr, VKPropsField<&JXTestRigidProps::m_Inertia>);
static VKPropInfo jxTestRigidDt(0, "m_Dt", &JXTestRigidFactoryInstance, &VKPropRealFactoryInstance, nullptr,
                                VKPropsField<&JXTestRigidProps::m_Dt>);
static VKPropInfo jxTestRigidTarget(0, "m_Target", &JXTestRigidFactoryInstance, &VKPropVectFactoryInstance, nullptr,
                                    VKPropsField<&JXTestRigidProps::m_Target>);
static VKPropInfo jxTestRigidSpeed(0, "m_Speed", &JXTestRigidFactoryInstance, &VKPropVectFactoryInstance, nullptr,
                                   VKPropsField<&JXTestRigidProps::m_Speed>);
static VKPropInfo jxTestRigidSpin(0, "m_Spin", &JXTestRigidFactoryInstance, &VKPropVectFactoryInstance, nullptr,
                                  VKPropsField<&JXTestRigidProps::m_Spin>);

VKActFactory *JXTestRigid::GetActFactory() { return &JXTestRigidFactoryInstance; }

namespace {
// The forces of the act that owns the record; m stands for the middle of
// the step.
void JXTestRigidForces(JXMove &m) {
  // The force function gets nothing but the record, so it finds its act, and through it the
  // template, by the object pointer that OnActivate stores.
  auto *act = static_cast<JXTestRigid *>(m.object);
  if (!act) return;
  // Counts calls of this function, not frames; UpdateObject decides how often it is called in a
  // step.
  act->m_Forces++;
  const JXTestRigidProps &p = VKTemplateOf<JXTestRigidProps>(act, JXTestRigidFactoryInstance);
  VKVect target = p.m_Target.m_Value;
  switch ((int32_t)p.m_Force) {
    case 1:
      m.ForcePos(target, p.m_Gain);
      break;
    case 2:
      m.SpinUp(p.m_Gain);
      break;
    case 3: {
      // Only the direction is kept, so the distance does not change the force: from z 4 to a
      // target at z 10 the difference of 6 becomes 1, and m_Gain alone sets the strength.
      VKVect dir = target - m.orientation.t;
      dir.Normalize();
      m.ForceDir(dir, p.m_Gain);
      break;
    }
    // Any other value adds no force, which leaves the body with the speed and spin it was started
    // with.
    default:
      break;
  }
}
}  // namespace

void JXTestRigid::OnActivate() {
  const JXTestRigidProps &p = VKTemplateOf<JXTestRigidProps>(this, JXTestRigidFactoryInstance);
  m_Move = JXMove{};
  // Must follow the reset above, which would clear it; without it the force function returns early
  // and no force is applied.
  m_Move.object = this;
  // Without an owner the record keeps its default orientation, and Execute does nothing anyway.
  if (GetOwner()) m_Move.orientation = GetOwner()->mtx.m_Value;
  m_Move.velocity = p.m_Speed.m_Value;
  m_Move.rotvelocity = p.m_Spin.m_Value;
  m_Move.mass = p.m_Mass;
  m_Move.inertia = p.m_Inertia;
}

void JXTestRigid::Execute() {
  VKBrick *b = GetOwner();
  if (!b) return;
  const JXTestRigidProps &p = VKTemplateOf<JXTestRigidProps>(this, JXTestRigidFactoryInstance);
  // The step length is the template's m_Dt and not a measured frame time, so the same settings
  // give the same steps.
  m_Move.UpdateObject(p.m_Dt, JXTestRigidForces, p.m_Mode);
  // The record is the master and the brick a copy of it: the whole matrix is overwritten in each
  // frame, so a move made to the brick by other code is lost here. To shift the body, change
  // m_Move.orientation instead.
  b->mtx.m_Value = m_Move.orientation;
  b->InvalidatePos(0);
  const VKMatrix &o = m_Move.orientation;
  TRTrace("rigid %d pos %.4f %.4f %.4f z %.4f %.4f %.4f y %.4f %.4f %.4f", (int)m_nID, o.t.x, o.t.y, o.t.z, o.vz.x,
          o.vz.y, o.vz.z, o.vy.x, o.vy.y, o.vy.z);
}
