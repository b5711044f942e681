// The stand-in player of the creature tests.
#include "support/acts/standinplayer.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/trutil.h"
#include "VK/vkgame.h"
#include "VK/vkpath.h"
#include "platform/ee/trace.h"

// Adds movement and creature-visible state to VKTestPlayer. OnActivate checks the owner, lets the
// base class claim the player globals, then copies the control fields from the template and makes
// the act the creature's main act. Each Execute advances m_Time, places the brick at that point of
// the path and leaves the step taken in m_v. ReleaseMainAct gives the creature back on
// deactivation or destruction.
static VKBrickFactory *ActorBrick() { return &TRActorFactoryInstance; }
// Naming VKTestPlayer's factory as the base is what lets the class tests in VKTestPlayer accept
// this act and its template, in Handler and in OnActivate.
VKActFactoryOf<VKTestStandIn, VKTestStandInProps> VKTestStandInFactoryInstance("VKTestStandIn", ActorBrick,
                                                                                &VKTestPlayerFactoryInstance);
static VKPropInfo vkTestStandInPath(0, "m_idPath", &VKTestStandInFactoryInstance, &VKPropIDFactoryInstance, nullptr,
                                    VKPropsField<&VKTestStandInProps::m_idPath>);
static VKPropInfo vkTestStandInStep(0, "m_nStep", &VKTestStandInFactoryInstance, &VKPropIntFactoryInstance, nullptr,
                                    VKPropsField<&VKTestStandInProps::m_nStep>);
static VKPropInfo vkTestStandInLoop(0, "m_bLoop", &VKTestStandInFactoryInstance, &VKPropIntFactoryInstance, nullptr,
                                    VKPropsField<&VKTestStandInProps::m_bLoop>);
#define VK_TEST_STANDIN_FIELD(Kind, name)                                                                     \
  static VKPropInfo vkTestStandIn_##name(0, #name, &VKTestStandInFactoryInstance, &Kind##FactoryInstance, \
                                         nullptr, VKPropsField<&VKTestStandInProps::name>);
VK_TEST_STANDIN_FIELD(VKPropInt, m_SongsFriends)
VK_TEST_STANDIN_FIELD(VKPropInt, m_PowerSonar)
VK_TEST_STANDIN_FIELD(VKPropInt, m_Dead)
VK_TEST_STANDIN_FIELD(VKPropInt, m_nChargeCnt)
VK_TEST_STANDIN_FIELD(VKPropReal, m_Poison)
VK_TEST_STANDIN_FIELD(VKPropReal, m_maxspeedinfo)
VK_TEST_STANDIN_FIELD(VKPropInt, m_nState)
VK_TEST_STANDIN_FIELD(VKPropInt, m_Invisible)
VK_TEST_STANDIN_FIELD(VKPropReal, m_Air)

VKActFactory *VKTestStandIn::GetActFactory() { return &VKTestStandInFactoryInstance; }

void VKTestStandIn::OnActivate() {
  VKBrick *owner = GetOwner();
  // Checked ahead of the base activation, so a brick that is no creature does not become the
  // player brick.
  if (!owner || !owner->IsDerivedFrom(TRActorFactoryInstance.m_nType)) {
    plat::trace("game", "standin %d: no creature", (int)m_nID);
    Deactivate(0);
    return;
  }
  m_Time = 0;
  VKTestPlayer::OnActivate();
  const VKTestStandInProps &p = VKTemplateOf<VKTestStandInProps>(this, VKTestStandInFactoryInstance);
  m_SongsFriends = p.m_SongsFriends;
  m_PowerSonar = p.m_PowerSonar;
  m_Dead = p.m_Dead;
  m_nChargeCnt = p.m_nChargeCnt;
  m_Poison = p.m_Poison;
  m_maxspeedinfo = p.m_maxspeedinfo;
  m_nState = p.m_nState;
  // Here 0 means not set: the act keeps the air it had, and a template cannot ask for an air of 0.
  if (p.m_Air != 0) m_Air = p.m_Air;
  if (p.m_Invisible != 0) static_cast<TRActor *>(owner)->m_Invisible = p.m_Invisible;
  m_v = VKVect(0, 0, 0);
  static_cast<TRActor *>(owner)->m_pMainAct = this;
  // The player's creature type, as the player's control act sets it.
  static_cast<TRActor *>(owner)->m_Type = 0;
}

// The base destructor that runs next releases the globals and the handler but does not know of
// m_pMainAct, which would be left dangling.
VKTestStandIn::~VKTestStandIn() { ReleaseMainAct(); }

void VKTestStandIn::OnDeactivate() {
  ReleaseMainAct();
  VKTestPlayer::OnDeactivate();
}

void VKTestStandIn::ReleaseMainAct() {
  VKBrick *owner = GetOwner();
  // A main act set by someone else since activation is left in place.
  if (owner && owner->IsDerivedFrom(TRActorFactoryInstance.m_nType) &&
      static_cast<TRActor *>(owner)->m_pMainAct == this)
    static_cast<TRActor *>(owner)->m_pMainAct = nullptr;
}

void VKTestStandIn::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner || !owner->IsDerivedFrom(TRActorFactoryInstance.m_nType)) return;
  auto *actor = static_cast<TRActor *>(owner);
  const VKTestStandInProps &p = VKTemplateOf<VKTestStandInProps>(this, VKTestStandInFactoryInstance);
  VKBase *o = p.m_idPath ? VKBase::GetObj(p.m_idPath) : nullptr;
  if (o && o->IsDerivedFrom(VKPathFactoryInstance.m_nType)) {
    // With m_nStep 4 the time runs 0.25, 0.5, 0.75, 1, so the first frame is already one step
    // along the path. A step count of 0 or less counts as 1 and covers the path in a single frame.
    m_Time += 1.0f / (float)(p.m_nStep > 0 ? (int)p.m_nStep : 1);
    // Looping subtracts 1 instead of restarting at 0, so the overshoot carries over: 1.25 becomes
    // 0.25. A step is at most 1, so one subtraction is enough.
    if (m_Time > 1.0f) m_Time = p.m_bLoop ? m_Time - 1.0f : 1.0f;
    VKVect pos, dir;
    static_cast<VKPath *>(o)->GetPosition(m_Time, pos, dir);
    VKMatrix &m = actor->mtx.m_Value;
    // Where the path gives no direction the brick keeps its last rotation.
    if (dir.GetLength2() > 0) {
      m.ClearRotation();
      m.LookAt(dir);
    }
    // Has to come before m.t is overwritten, or the difference would be 0. Moving from x 2 to x 5
    // gives m_v.x 3; the first frame also includes the jump from the brick's placed position onto
    // the path.
    m_v = pos - m.t;
    // Copied by component so that the w of the matrix position stays untouched.
    m.t.x = pos.x;
    m.t.y = pos.y;
    m.t.z = pos.z;
    actor->m_Pos = m.t;
    actor->InvalidatePos(0);
  }
  // Reached without a path too: the brick then stands still, m_v keeps the 0 from activation and
  // the position is still traced.
  const VKVect &t = actor->GetAbsMatrix().t;
  plat::trace("game", "standin %d frame %d pos %.3f %.3f %.3f", (int)m_nID,
              TRExecFrame(), t.x, t.y, t.z);
}
