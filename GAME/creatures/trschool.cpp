// Creature populations: fish schools and jellyfish groups.
#include "GAME/creatures/trschool.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/levelscript.h"
#include "GAME/player/ctrl.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/fx/qvbubble.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "VK/vk3dsprite.h"
#include "VK/vkcamera.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkmodel.h"
#include "VK/vkmorani.h"
#include "VK/vkmoving.h"
#include "VK/vkprim.h"

// Runs fish schools and jellyfish groups on the clones that TRMultiLODAct holds. A school has one
// common body: MoveSchool steers its position m_Posi toward the goal m_Posw plus the offset
// m_Posf, and MoveInSchool lets the fish drift around it inside m_Box. Jellyfish have no common
// body; they rise and sink one by one between two bands of the box. The sonar handlers only note
// the hit in m_Sonar, and a later Execute reacts to it. A clone whose modelp is null is dead and
// is skipped by both acts.
TRFishReferenceFactory TRFishReferenceFactoryInstance("TRFishReference", &TRMultiReferenceFactoryInstance);
VKActFactoryOf<TRFishCtrl, TRFishCtrlProps> TRFishCtrlFactoryInstance("TRFishCtrl", VKBrick::Factory,
                                                                      &TRMultiLODActFactoryInstance);
VKActFactoryOf<TRJellyCtrl, TRJellyCtrlProps> TRJellyCtrlFactoryInstance("TRJellyCtrl", VKBrick::Factory,
                                                                         &TRMultiLODActFactoryInstance);

VK_REGISTER_TEMPLATE_FIELDS(TRFishReference, TR_FISHREFERENCE_FIELDS)

VK_REGISTER_TEMPLATE_FIELDS(TRFishCtrl, TR_FISHCTRL_FIELDS)
VK_PROP(TRFishCtrl, VKPropID, m_GroupID)
VK_REGISTER_TEMPLATE_FIELDS(TRFishCtrl, TR_FISHCTRL_FIELDS2)
VK_PROP_TEMPLATE_FLAGS(TRFishCtrl, VKPropIntArray, m_tasknum, 36)

VK_REGISTER_TEMPLATE_FIELDS(TRJellyCtrl, TR_JELLYCTRL_FIELDS)
VK_PROP(TRJellyCtrl, VKPropID, m_DieID)
VK_REGISTER_TEMPLATE_FIELDS(TRJellyCtrl, TR_JELLYCTRL_FIELDS2)

VKBrickFactory *TRFishReference::GetBrickFactory() { return &TRFishReferenceFactoryInstance; }
VKBrickFactory *TRFishReference::Factory() { return &TRFishReferenceFactoryInstance; }
VKActFactory *TRFishCtrl::GetActFactory() { return &TRFishCtrlFactoryInstance; }
VKActFactory *TRFishCtrl::Factory() { return &TRFishCtrlFactoryInstance; }
VKActFactory *TRJellyCtrl::GetActFactory() { return &TRJellyCtrlFactoryInstance; }
VKActFactory *TRJellyCtrl::Factory() { return &TRJellyCtrlFactoryInstance; }

TRFishReferenceProps::TRFishReferenceProps() {
  TR_FISHREFERENCE_FIELDS(VK_FIELD_DEFAULT)
}

TRFishCtrlProps::TRFishCtrlProps() {
  TR_FISHCTRL_FIELDS(VK_FIELD_DEFAULT)
  m_GroupID = 0;
  TR_FISHCTRL_FIELDS2(VK_FIELD_DEFAULT)
}

TRJellyCtrlProps::TRJellyCtrlProps() {
  TR_JELLYCTRL_FIELDS(VK_FIELD_DEFAULT)
  m_DieID = 0;
  TR_JELLYCTRL_FIELDS2(VK_FIELD_DEFAULT)
}

TRFishCtrl::TRFishCtrl() { m_GroupID = 0; }
TRJellyCtrl::TRJellyCtrl() { m_DieID = 0; }

namespace {

constexpr float kDegree = 11930465.0f;  // angle units per degree
// Half a turn, 2^31 units, becomes pi.
constexpr float kAngleToRad = VK_PI / 2147483648.0f;

// Leaves the fourth component of the matrix row untouched.
void SetTrans(VKMatrix &m, const VKVect &t) {
  m.t.x = t.x;
  m.t.y = t.y;
  m.t.z = t.z;
}

// A dead clone's sprite leaves the scene (it goes with the others when the
// group is released).
void HideDeadSprite(LODclone &c) {
  if (c.spritep && c.LODstatus == 0) c.spritep->Remove();
}

// The shown brick of a clone swapped when it disagrees with the distance.
void DecideClone(TRMultiLODAct *act, LODclone &c, float d, TRLODActProps *props) {
  // Both distances are squared. The status is compared with the wanted value, so SwapSpr runs on a
  // change and not in each frame.
  const int near = d < act->m_LodFarp2 ? 1 : 0;
  if (near && c.LODstatus != 1)
    act->TRLODAct::SwapSpr(1, props, c.modelp, c.spritep, &c.LODstatus);
  else if (!near && c.LODstatus != 0)
    act->TRLODAct::SwapSpr(0, props, c.modelp, c.spritep, &c.LODstatus);
}

// The group act of a struck brick: the m_Act of its parent, when that is a
// population of the class.
TRMultiLODAct *GroupActOf(float *args, int32_t type) {
  // The type test matters because fish and jellyfish groups share the same kind of parent, and the
  // sonar handlers cast the result without asking again.
  VKBrick *parent = TRStruckParent(args, TRMultiReferenceFactoryInstance.m_nType);
  TRMultiLODAct *act = parent ? static_cast<TRMultiReference *>(parent)->m_Act : nullptr;
  return act && act->IsDerivedFrom(type) ? act : nullptr;
}

}  // namespace

// --- fish school ----------------------------------------------------------------------------

TRFishCtrlProps *TRFishCtrl::Props() { return &TRTemplateRef<TRFishCtrlProps>(this, TRFishCtrlFactoryInstance); }

// Null when the owner is missing or is not a fish reference; callers have to test it.
TRFishReferenceProps *TRFishCtrl::RefProps() {
  VKBrick *owner = GetOwner();
  VKBrickProps *t = owner ? owner->GetProps() : nullptr;
  if (!t || !t->IsDerivedFrom(TRFishReferenceFactoryInstance.m_nType)) return nullptr;
  return static_cast<TRFishReferenceProps *>(t);
}

VKPrim *TRFishCtrl::GroupPrim() { return m_Group ? m_Group->GetFirstPrim() : nullptr; }

// The brick's groups are recalculated after the primitive changes, so that collision checks see
// the new values.
void TRFishCtrl::SetPrimGroups(int32_t attack, int32_t sensor) {
  VKPrim *p = GroupPrim();
  if (!p) return;
  p->m_AttackGroup = attack;
  p->m_SensorGroup = sensor;
  m_Group->CalcPrimGroups();
  m_Group->InvalidatePos(0);
}

// A school whose template is already resident is left alone. Execute makes the same test before it
// takes residency back, so the two stay paired.
void TRFishCtrl::MakeResident() {
  TRFishReferenceProps *ref = RefProps();
  if (ref && !(ref->m_nFlags & VKF_RESIDENT)) TRResidentOwner(GetOwner(), true);
}

// Degrees per second become angle units per frame: 60 degrees per second at 1/60 s gives one
// degree, 11930465 units. Needed after a rush has ended or a new leg begins.
void TRFishCtrl::ResetTurn() { m_AngSpeed = TRTruncAngle((float)Props()->m_GroupRotSpeed * vkActFrameTime * kDegree); }

void TRFishCtrl::OnActivate() {
  TRMultiLODAct::OnActivate();
  VKBrick *owner = GetOwner();
  TRFishReferenceProps *ref = RefProps();
  if (!m_Holding || !owner) return;
  TRFishCtrlProps *p = Props();
  // The owner only carries the position; the heading is kept in m_CrtAng and m_CrtAngx and is
  // written into each fish.
  owner->mtx.m_Value.ClearRotation();
  m_Group = TRBrickOf(m_GroupID);
  VKPrim *prim = GroupPrim();
  VKMovingPart *mp = m_Group ? m_Group->GetMovingPart() : nullptr;
  if (!ref || !prim || !mp) {
    // Without its body the school cannot step: it stops here.
    m_Group = nullptr;
    Deactivate(0);
    return;
  }
  if (prim->IsDerivedFrom(VKPrimSphereFactoryInstance.m_nType))
    static_cast<VKPrimSphere *>(prim)->r = ref->m_Box.m_Value.Diameter() * 0.5f;
  // The body is the part that collides, and the owner is what it moves, so a step of the body
  // carries the whole school along.
  mp->MovingInit(m_Group, owner, VKVect{}, VKVect{}, VKMM_MOVING);
  mp->SetMMFlag(VKMM_NOROT);
  m_Group->SetMessageHandler(TRFishSonared);
  // This link lets GroupActOf and OnAutoCollision find the act from a struck brick through its
  // parent.
  if (owner->IsDerivedFrom(TRMultiReferenceFactoryInstance.m_nType)) static_cast<TRMultiReference *>(owner)->m_Act = this;

  // At least one element is allocated, because Execute takes a null m_Fishes to mean that
  // activation did not finish.
  m_Fishes = new fish[m_Number > 0 ? m_Number : 1];
  for (int32_t i = 0; i < m_Number; i++) {
    LODclone &c = m_Clones[i];
    // Varies the size by up to a fifth: a random value of 0 gives 0.8 times the scale, 0.5 leaves
    // it, and 1 gives 1.2.
    c.scale *= (float)p->m_Scale * (1.0f + 0.2f * (2.0f * TRRandFrac() - 1.0f));
    if (c.spritep) c.spritep->m_Scale = (float)c.spritep->m_Scale * c.scale;
    // Target equal to position and speed 0 make MoveInSchool count the fish as arrived, so its
    // first pass picks a real target.
    m_Fishes[i].posf = c.posi;
    m_Fishes[i].speed = 0;
    const float r = TRRandFrac();
    if (float *speed = TRMorphOf(c.modelp)) {
      *speed *= r + 0.5f;
      // Remembered so that Execute can give each fish its own animation speed back after a rush.
      m_Fishes[i].morph_speed = *speed;
    }
  }
  const VKVect &t = owner->mtx.m_Value.t;
  // m_Posb keeps the starting place. An unled school returns its goal there whenever it finishes a
  // leg.
  m_Posw = m_Posb = m_Posi = VKVect{t.x, t.y, t.z, 0};
  m_Posf = VKVect{};
  m_Speed = 0;
  m_CrtAngx = 0;
  m_CrtAng = TRTruncAngle((TRRandFrac() * 360.0f - 180.0f) * kDegree);
  owner->InvalidatePos(0);
  ResetTurn();
  VKBox &home = ref->m_HomeBox.m_Value;
  const float wx = 0.05f * (home.maxx - home.minx), wy = 0.05f * (home.maxy - home.miny),
              wz = 0.05f * (home.maxz - home.minz);
  // Takes a twentieth off each side: -50 to 50 becomes -45 to 45. The change is made in the
  // template's box, so StopFollowing reloads the same reduced box.
  home.minx += wx, home.maxx -= wx, home.miny += wy, home.maxy -= wy, home.minz += wz, home.maxz -= wz;
  m_HomeBox = home;
  m_UpDown = 0;
  m_OldLen2 = 0;
  m_MainFish = 0;
  TRSetState(this, m_Status, 0, "m_Status");
  // -1 means no sonar hit is waiting.
  m_Sonar = -1;
  m_AutoCount = 0;
  m_OldSpeed = VKVect{};
  m_OldPos = m_Posw;
  m_ToCamera = m_Run = 0;
  m_SumAng = 0;
  m_IsColli = 0;
  m_Decel = 5;
  prim->m_SensorGroup = (int32_t)prim->m_SensorGroup | 0x20;
  m_Group->CalcPrimGroups();
  m_Group->InvalidatePos(0);
  m_SpeedUp = 1;
}

// Runs from both OnDeactivate and the destructor, so it has to bear a second call. The body is
// looked up again by its ID, because m_Group may be null after a failed activation, and its mover
// is cleared only if it is still this owner.
void TRFishCtrl::Release() {
  delete[] m_Fishes;
  m_Fishes = nullptr;
  // The body no longer carries the group brick.
  if (VKBrick *body = TRBrickOf(m_GroupID)) {
    VKMovingPart *mp = body->GetMovingPart();
    if (mp && mp->m_pMover == GetOwner()) mp->m_pMover = nullptr;
  }
  m_Group = nullptr;
}

void TRFishCtrl::OnDeactivate() {
  TRMultiLODAct::OnDeactivate();
  Release();
}

TRFishCtrl::~TRFishCtrl() { Release(); }

// Gives the school a new goal and a rush speed. Mode 0 keeps the boxes; the other modes shrink the
// home box to a tiny cube around zero and make the fish use it too, so the school gathers tightly
// at the goal. Mode 2 and scrolling levels use 0.001 as half size, otherwise 1.
void TRFishCtrl::SpeedUp(VKVect *target, float factor, int mode) {
  const float h = (Props()->m_IsScroll != 0 || mode == 2) ? 0.001f : 1.0f;
  const VKVect goal = *target;
  m_Posf = VKVect{};
  m_Posw = goal;
  if (mode != 0) {
    m_HomeBox.minx = m_HomeBox.miny = m_HomeBox.minz = -h;
    m_HomeBox.maxx = m_HomeBox.maxy = m_HomeBox.maxz = h;
    m_Box = &m_HomeBox;
  }
  m_OldLen2 = 0;
  m_SpeedUp = factor;
}

// Undoes what joining the player changed: the sensor bit 0x20, both boxes, the player's follow
// state and the rush. The residency stays until the countdown started here has run out and the
// school is out of the camera's clip volume.
void TRFishCtrl::StopFollowing() {
  TRFishReferenceProps *ref = RefProps();
  if (VKPrim *p = GroupPrim()) SetPrimGroups(p->m_AttackGroup, (int32_t)p->m_SensorGroup | 0x20);
  if (ref) {
    m_HomeBox = ref->m_HomeBox.m_Value;
    m_Box = &ref->m_Box.m_Value;
  }
  // The added 1 makes the count odd. Execute takes off 2 per call, so it goes from 1 to -1 and
  // never lands on 0, which means no countdown: 10 seconds gives 601.
  m_AutoCount = (int32_t)Props()->m_LifeTime * 60 + 1;
  TRClearPlayerFollow();
  m_MainFish = 0;
  m_SpeedUp = 0;
  TRSetState(this, m_Status, 0, "m_Status");
}

void TRFishCtrl::Execute() {
  VKBrick *owner = GetOwner();
  TRFishReferenceProps *ref = RefProps();
  if (!owner || !ref || !m_Fishes || !m_Group) return;
  TRFishCtrlProps *p = Props();
  VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;

  if (m_AutoCount > 0) {
    m_AutoCount -= 2;
    if (m_AutoCount < 0) m_AutoCount = -1;
  }
  if (m_AutoCount == -1 && cam && m_Box) {
    // The box is relative to the owner and must be shifted into the world before clipping. This
    // stands ahead of the empty-school return so that an eaten-out school also gives up its
    // residency.
    VKBox b = *m_Box;
    b.Shift(owner->GetAbsMatrix().t);
    if (cam->Clip(b, vkpGame->mtxView) != 0) {
      m_AutoCount = 0;
      if (!(ref->m_nFlags & VKF_RESIDENT)) TRResidentOwner(owner, false);
    }
  }

  // An eaten-out school only counts down to its removal.
  if (ref->m_Number == 0) return;
  const float d = CameraDist2();
  if (!SetRender(d, p)) return;

  DolphCtrl *pl = trZuvoAct;
  const bool player = trZuvo && pl;
  const VKVect P = player ? trZuvo->mtx.m_Value.t : VKVect{};
  VKMovingPart *mp = m_Group->GetMovingPart();
  const VKVect g = owner->GetAbsMatrix().t;
  // Read back from the owner, not carried over, because the moving part decides where the last
  // step really ended.
  m_OldPos = m_Posi = VKVect{g.x, g.y, g.z, 0};

  // The speed handed over last frame is compared with what the moving part now holds. A difference
  // means a collision changed it, so the contact normal becomes the new offset and the school
  // turns away.
  if (mp && m_IsColli == 0) {
    const VKVect &s = mp->m_ModelSpeed;
    if (s.x != m_OldSpeed.x || s.y != m_OldSpeed.y || s.z != m_OldSpeed.z) {
      m_Posf = vkpGame->m_cinfo.sensor.cnorm;
      m_IsColli = 5;
    }
  }
  if (mp) mp->StepInit();

  const VKVect body = m_Group->GetAbsMatrix().t;
  // Tests the player against the fish box placed around the body, not around the home.
  auto playerInBox = [&]() {
    if (!player || !m_Box) return false;
    VKBox b = *m_Box;
    b.Shift(body);
    return b.Inside(P) != 0;
  };
  // From 101 the count passes 1 and turns negative. It then stays negative until the player has
  // left the box, so one visit causes one flight.
  if (m_Run != 0) {
    m_Run -= 2;
    if (m_Run < 0 && !playerInBox()) m_Run = 0;
  }

  m_OldSpeedUp = m_SpeedUp;
  // A following school tracks the player by moving the goal each frame; the offset stays as
  // chosen.
  if (m_Status == 1 && player) m_Posw = P;
  VKVect dir = m_Posw + m_Posf - m_Posi;
  float L2 = dir.GetLength2();

  if (m_Status == 1 && player) {
    // A school that has accepted the song waits with -1 until bit 2 of the player's flags is free,
    // then takes it and becomes the leader. This keeps two schools from following at once.
    if (m_MainFish < 0 && !(pl->m_SongsFriends & 2)) {
      pl->m_SongsFriends |= 2;
      m_MainFish = 1;
      if ((float)p->m_Damage > 0) pl->m_SongsFriends |= 0x1000000;
      if (p->m_Type == 1) pl->m_SongsFriends |= 0x2000000;
    }
    const float near2 = (P - m_Posi).GetLength2();
    // 400 is 20 units squared; a leader left further behind gives up.
    if (m_MainFish == 1 && near2 > 400.0f) {
      StopFollowing();
    } else {
      if (near2 < 0.1f) {
        ResetTurn();
        m_Decel = 0;
        m_SpeedUp = 0;
      }
      // Two limits keep the rush from flickering: it starts beyond 3 units and, once running, goes
      // on until the school is within 1 unit.
      if ((m_SpeedUp == 0 && near2 > 9.0f) || (m_SpeedUp != 0 && near2 > 1.0f)) {
        const float f = (float)ref->m_SpeedFactor;
        // The rush grows with the squared distance. With a factor of 2, 5 units give 25 * 2 * 0.2
        // = 10, while 10 units would give 40 and are cut to 14.
        float k = L2 * f * 0.2f;
        if (k > 14.0f) k = 14.0f;
        if (k < 0.2f * f) k = 0.2f * f;
        VKVect target = P;
        SpeedUp(&target, k, 0);
      }
    }
  }

  if (m_Status == 0 && p->m_Type != 4) {
    if (cam) {
      VKVect camPos = cam->GetAbsMatrix().t;
      const VKVect C = camPos - g;
      // m_ToCamera goes from 0 to 1 when the camera first comes inside the home box, and to -1
      // when it leaves or the school arrives. Nothing but activation sets it back to 0, so this
      // greeting happens once per activation.
      if (m_ToCamera == 0 && m_HomeBox.Inside(C)) m_ToCamera = 1;
      if (m_ToCamera == 1) {
        if (m_HomeBox.Inside(C))
          SpeedUp(&camPos, 4, 0);
        else
          m_ToCamera = -1;
      }
    }
    if (m_ToCamera != 1 && m_Run == 0 && playerInBox()) {
      m_Run = 101;
      const VKVect &H = ref->mtx.m_Value.t;
      // The flight goal mirrors the player across the home: with the player 3 units to one side,
      // the school heads 3 units to the other. A short vector is lengthened first, so half a unit
      // becomes 2.
      VKVect v = P - H;
      const float l2 = v.GetLength2();
      if (l2 < 1.0f) v = v * (1.0f / (l2 > 0.00001f ? l2 : 0.00001f));
      VKVect target = H - v;
      SpeedUp(&target, 4, 0);
    }
  }

  // A leg ends on arrival or after more than a full turn, which means that the school is circling
  // a goal its turn limit keeps it from reaching. The comparison is between a squared distance and
  // a step length.
  if (L2 <= m_Speed || m_SumAng > VK_2PI) {
    if (m_Status == 0) m_Posw = m_Posb;
    VKPrim *prim = GroupPrim();
    // For type 4 a zero sensor group marks a school that has fled to its escape brick. Once there
    // it gets its boxes and collision groups back, starts the life-time countdown and rushes home.
    if (p->m_Type == 4 && m_SpeedUp != 0 && prim && (int32_t)prim->m_SensorGroup == 0) {
      m_HomeBox = ref->m_HomeBox.m_Value;
      m_Box = &ref->m_Box.m_Value;
      m_AutoCount = (int32_t)p->m_LifeTime * 60 + 1;
      VKVect home = ref->mtx.m_Value.t;
      SpeedUp(&home, 4, 0);
      SetPrimGroups(0x8001, 0x88020);
    }
    if (m_ToCamera == 1) m_ToCamera = -1;
    if (m_SpeedUp != 0) {
      ResetTurn();
      m_Decel = 0;
      if (m_SumAng > VK_2PI) m_SpeedUp = 0;
    } else {
      m_Decel = 5;
    }
    m_SumAng = 0;
    const float hx = 0.5f * (m_HomeBox.maxx - m_HomeBox.minx), hy = 0.5f * (m_HomeBox.maxy - m_HomeBox.miny),
                hz = 0.5f * (m_HomeBox.maxz - m_HomeBox.minz);
    const float r1 = TRRandFrac(), r2 = TRRandFrac(), r3 = TRRandFrac();
    // The legs alternate between the lower and upper half of the box on all three axes. With -10
    // to 10 and a random value of 0.5 the offset is -5 on one leg and 5 on the next, so the school
    // keeps crossing its home.
    if (m_UpDown == 1)
      m_Posf = VKVect{m_HomeBox.minx + hx - r1 * hx, m_HomeBox.miny + hy - r2 * hy, m_HomeBox.minz + hz - r3 * hz, 0};
    else
      m_Posf = VKVect{m_HomeBox.minx + hx + r1 * hx, m_HomeBox.miny + hy + r2 * hy, m_HomeBox.minz + hz + r3 * hz, 0};
    m_UpDown = m_UpDown == 1 ? 0 : 1;
    // Units per frame: a speed of 2 with range 0.3 lies between 1.4 and 2.6 per second before the
    // frame time is applied.
    m_Speed = (float)p->m_GroupSpeed * (1.0f + (float)p->m_GroupSpeedRange * (2.0f * TRRandFrac() - 1.0f)) * vkActFrameTime;
    // The goal has just changed, so the direction must be computed again or MoveSchool would steer
    // to the old one.
    dir = m_Posw + m_Posf - m_Posi;
    L2 = dir.GetLength2();
  }

  const int32_t songs = pl ? pl->m_SongsFriends : 0;
  // A waiting hit is used up here whatever the type then does with it. It stays waiting while some
  // school holds the player's follow bit.
  if (!(songs & 2) && p->m_Type >= 0 && m_Sonar > 0) {
    m_Sonar = -1;
    switch ((int32_t)p->m_Type) {
      case 0:
      case 1:
        if (player && (songs & 1)) {
          if (pl->prop) TRPlayStaticSound(pl->prop->m_idsFishSong, 0, 1000);
          if (m_MainFish == 0) {
            // Marks the school as joining; the leader's part above completes it in a following
            // frame.
            m_MainFish = -1;
            VKVect target = P;
            SpeedUp(&target, 4, 1);
            MakeResident();
            m_AutoCount = 0;
            // Goal plus offset now equal the present position, so the school soon counts as
            // arrived and picks an offset in the shrunken box near the player.
            m_Posf = m_Posi - m_Posw;
            if (VKPrim *prim = GroupPrim()) SetPrimGroups(prim->m_AttackGroup, (int32_t)prim->m_SensorGroup & ~0x20);
            TRSetState(this, m_Status, 1, "m_Status");
          } else if (m_MainFish == 1) {
            VKVect target = P;
            SpeedUp(&target, 3, 0);
          }
        }
        break;
      case 2: {
        VKVect target = m_Posw;
        SpeedUp(&target, 4, 0);
        break;
      }
      case 3:
        // Pings during a rush are ignored; otherwise each would push the goal another 30 units
        // along the pulse.
        if (m_SpeedUp == 0) {
          m_SonarDir.Normalize();
          m_Posw += m_SonarDir * 30.0f;
          VKVect target = m_Posw;
          SpeedUp(&target, 4, 0);
          MakeResident();
          m_AutoCount = (int32_t)p->m_LifeTime * 60 + 1;
          m_Posf = m_Posi - m_Posw;
        }
        break;
      case 4: {
        VKBrick *esc = TRBrickOf(ref->m_EscapeID);
        if (esc && m_SpeedUp == 0) {
          VKVect target = esc->GetAbsMatrix().t;
          SpeedUp(&target, 4, 2);
          // Without groups the body does not collide on its way out, and the zero sensor group is
          // what the arrival code looks for.
          SetPrimGroups(0, 0);
        }
        break;
      }
      default:
        break;
    }
  }

  if (L2 != 0) m_OldLen2 = L2;
  // The school moves first, because MoveInSchool needs the new heading for the fish and the new
  // height for the surface limit.
  MoveSchool(&dir, L2);
  MoveInSchool(d);

  if (mp) {
    // m_Posi is a wish and not written to the owner. The step is turned into units per second, 0.1
    // per frame being 6 at 60 frames, and the moving part carries it out with collisions.
    VKVect speed = (m_Posi - m_OldPos) * vkActFrameRate;
    mp->SetSpeed(speed);
    m_OldSpeed = speed;
    mp->Step();
  }

  // Animation speeds are touched only when the rush value changed during this frame. A rush sets
  // all fish to that value, at most 10; its end brings back their own speeds.
  if (m_SpeedUp != m_OldSpeedUp) {
    const float s = m_SpeedUp < 10.0f ? m_SpeedUp : 10.0f;
    for (int32_t i = 0; i < m_Number; i++)
      if (float *speed = TRMorphOf(m_Clones[i].modelp)) *speed = m_SpeedUp == 0 ? m_Fishes[i].morph_speed : s;
  }

  // Testing fish one by one is costly, so it is done only with the camera within 20 units and the
  // player inside the sphere around the fish box.
  if (d < 400.0f && player && trZuvo->IsDerivedFrom(TRActorFactoryInstance.m_nType)) {
    const float reach = 0.5f * ref->m_Box.m_Value.Diameter();
    if ((P - m_Group->GetAbsMatrix().t).GetLength2() < reach * reach)
      for (int32_t i = 0; i < m_Number && m_Fishes; i++)
        if (m_Clones[i].modelp)
          CheckFishCollision(i, static_cast<TRActor *>(trZuvo), &vkpGame->m_cinfo, (float)p->m_Damage);
  }
}

// Turns the heading and pitch toward dir within the turn limit and advances m_Posi. The school
// moves along its heading, not along dir, so it swims in curves. len2 is the squared distance to
// the goal.
void TRFishCtrl::MoveSchool(VKVect *dir, float len2) {
  const ANGLE yT = TRTruncAngle(atan2f(dir->z, dir->x) * (2147483648.0f / VK_PI));
  const ANGLE pT = TRTruncAngle(atan2f(dir->y, sqrtf(dir->x * dir->x + dir->z * dir->z)) * (2147483648.0f / VK_PI));
  int64_t turn = (int32_t)m_AngSpeed;
  float v;
  if (m_SpeedUp != 0) {
    v = m_SpeedUp * vkActFrameTime;
    // A following school turns faster in step with its rush; otherwise it would circle the player
    // in wide arcs.
    if (m_Status == 1) turn = (int32_t)TRTruncAngle((float)turn * m_SpeedUp);
  } else {
    v = m_Speed;
    if (m_Decel != 0) {
      m_Decel += 0.2f;
      const float floor = (5.0f - m_Decel) * vkActFrameTime;
      if (floor > v) v = floor;
    }
  }
  // Slows a rush on its last unit by the squared distance: half a unit away gives a quarter of the
  // speed, with a tenth as the least.
  if (m_SpeedUp != 0 && len2 < 1.0f) v *= len2 > 0.1f ? len2 : 0.1f;
  // The 32-bit difference picks the shorter way: from 170 to -170 degrees it is +20, not -340. The
  // wider type lets the limit be negated without overflow.
  int64_t dy = (int32_t)(yT - m_CrtAng), dp = (int32_t)(pT - m_CrtAngx);
  const int64_t lim = turn < 0 ? -turn : turn;
  bool limited = false;
  if (dy > lim) dy = lim, limited = true;
  if (dy < -lim) dy = -lim, limited = true;
  // After a collision the count falls only when the wanted turn fits the limit, so the school
  // first turns away and then leaves at a fifth of its speed.
  if (m_IsColli != 0) {
    if (!limited) m_IsColli--;
    v *= 0.2f;
  }
  m_CrtAng += (ANGLE)dy;
  // Adds up the turning in radians for the full-circle test in Execute.
  m_SumAng += (float)(dy < 0 ? -dy : dy) * kAngleToRad;
  // Pitch may change a third as fast as the heading, which keeps climbs and dives shallow.
  const int64_t plim = lim / 3;
  if (dp > plim) dp = plim;
  if (dp < -plim) dp = -plim;
  m_CrtAngx += (ANGLE)dp;
  // Still at 5 means that the school has not yet faced away from the obstacle, so it turns on the
  // spot.
  if (m_IsColli == 5) return;
  m_Posi.x += v * TRAngleCos(m_CrtAng);
  // In scrolling levels the school keeps its z and swims in the x-y plane.
  if (Props()->m_IsScroll == 0) m_Posi.z += v * TRAngleSin(m_CrtAng);
  m_Posi.y += v * TRAngleSin(m_CrtAngx);
}

// Moves the living fish toward their own targets, relative to the school, and places whichever
// brick is shown. d is the squared camera distance used for the model or sprite choice.
void TRFishCtrl::MoveInSchool(float d) {
  if (!m_Box || !m_Fishes) return;
  TRFishCtrlProps *p = Props();
  const VKBox &box = *m_Box;
  const float sx = 0.7f * (box.maxx - box.minx), sy = 0.7f * (box.maxy - box.miny), sz = 0.7f * (box.maxz - box.minz);
  bool surface = false;
  float top = 0;
  // The height limit comes from the player's height and m_depth, with half a unit of margin;
  // without such a player there is no limit.
  if (trZuvo && trZuvo->IsDerivedFrom(TRActorFactoryInstance.m_nType)) {
    surface = true;
    top = trZuvo->GetAbsMatrix().t.y - static_cast<TRActor *>(trZuvo)->m_depth - 0.5f;
  }
  VKMatrix rot;
  rot.MakeIdentity();
  // Computed once, since all fish of a school face the same way.
  ROT_YZ(&rot, m_CrtAng, m_CrtAngx);
  for (int32_t i = 0; i < m_Number; i++) {
    LODclone &c = m_Clones[i];
    fish &f = m_Fishes[i];
    if (!c.modelp) continue;
    DecideClone(this, c, d, p);
    VKVect e = f.posf - c.posi;
    // The remaining way is no longer than one step, so the fish is set on its target and gets a
    // new one with a new speed.
    if (e.GetLength() <= f.speed) {
      c.posi = f.posf;
      const float r1 = TRRandFrac(), r2 = TRRandFrac(), r3 = TRRandFrac();
      f.posf = VKVect{1.3f * box.minx + r1 * sx, 1.3f * box.miny + r2 * sy, 1.3f * box.minz + r3 * sz, 0};
      f.speed = (float)p->m_FishSpeed * (1.0f + (float)p->m_FishSpeedRange * (2.0f * TRRandFrac() - 1.0f)) * vkActFrameTime;
      e = f.posf - c.posi;
    }
    const float len = e.GetLength();
    if (len > 0) c.posi += e * (f.speed / len);
    // Fish positions are relative to the school, so its height is added for the test and taken off
    // again: with a limit of 0 and the school at -1, an offset of 3 becomes 1.
    if (surface && m_Posi.y + c.posi.y >= top) c.posi.y = top - m_Posi.y;
    if (c.LODstatus == 1) {
      VKMatrix &m = c.modelp->mtx.m_Value;
      m.CopyRotation(rot);
      // CopyRotation replaces the rotation part, so the scale has to be applied again each frame.
      m.Scale(c.scale);
      SetTrans(m, c.posi);
      c.modelp->InvalidatePos(0);
    } else if (c.spritep) {
      VKMatrix &m = c.spritep->mtx.m_Value;
      m.CopyRotation(rot);
      VKVect t = c.posi;
      // A sprite carries its size in m_Scale and not in its matrix, so the height correction is
      // multiplied by it.
      t.y += (float)p->m_DeltaY * (float)c.spritep->m_Scale;
      SetTrans(m, t);
      c.spritep->InvalidatePos(0);
    }
  }
}

// Tests one fish against the player's model. A hit in group 0x80000 means that the fish is eaten;
// one in 0x10 pushes it aside. Nothing happens while the player holds something in the mouth or is
// dead.
void TRFishCtrl::CheckFishCollision(int i, TRActor *actor, VKColiInfo *info, float damage) {
  if (!m_Clones || i < 0 || i >= m_Number || !m_Clones[i].modelp || !actor || !info || !vkpGame) return;
  LODclone &c = m_Clones[i];
  DolphCtrl *pl = actor == trZuvo ? trZuvoAct : nullptr;
  if (pl && (pl->GetInMouth() || pl->m_Dead)) return;
  VKBrick *model = actor->GetModel2();
  if (!model) return;
  // Unlinks the model from any chain, so that the check started from it covers this fish and no
  // other.
  c.modelp->SetChain(nullptr);
  vkpGame->CheckColliAttacking(model, 0x80010, c.modelp, 14);
  if (!(info->flags & VKCOLI_HIT)) return;
  TRFishCtrlProps *p = Props();
  if (info->common_group & 0x80000) {
    if (pl) {
      // Positive damage hurts, or sends TRMSG_REDY when the player is already poisoned. Negative
      // damage heals by its size, and zero does neither.
      if (damage > 0) {
        if (pl->m_Poison == 0)
          TRSendDamage(actor, damage);
        else
          TRSend(actor, TRMSG_REDY);
      } else if (damage < 0) {
        TRSendAmount(actor, TRMSG_HEAL, -damage);
      }
      pl->m_EscapeOnSonar = 1;
    }
    VKModel *m = c.modelp;
    float sx, sy, sz;
    m->mtx.m_Value.GetScale(sx, sy, sz);
    // The fish will hang on the actor, so its world placement is dropped. Its scale is read first
    // and built into a fixed pose at the origin.
    m->mtx.m_Value.Create(sx, 0, 0, 0, 0, sz, 0, sy, 0, 0, 0, 0);
    m->SetFlag(VKF_RESIDENT);
    m->ClrFlag(VKF_AUTOMATIC);
    // A positive count is halved, 30 giving 15; zero and negative values are passed on as they
    // are.
    TRSendCarry(actor, m, p->m_DieCnt > 0 ? (int32_t)p->m_DieCnt >> 1 : (int32_t)p->m_DieCnt);
    // The carried fish must not collide any more, or it could be struck again while on the actor.
    for (VKPrim *q = m->GetFirstPrim(); q; q = q->GetNext()) {
      q->m_AttackGroup = 0;
      q->m_SensorGroup = 0;
    }
    m->CalcPrimGroups();
    m->InvalidatePos(0);
    TRPlaySound(p->m_DieSndID, 0);
    // The model now belongs to the actor. Clearing the pointer marks the fish dead for the loops
    // here, and must come before the search for survivors.
    c.modelp = nullptr;
    HideDeadSprite(c);
    bool alive = false;
    for (int32_t k = 0; k < m_Number && !alive; k++) alive = m_Clones[k].modelp != nullptr;
    if (!alive) {
      // Zero in the template makes Execute stop after its countdown, even though m_Number of the
      // act keeps its old value.
      if (TRFishReferenceProps *ref = RefProps()) ref->m_Number = 0;
      // The empty school hands its brick back: a leader lets the player
      // go, any other starts its life-time countdown.
      if (m_MainFish == 1)
        StopFollowing();
      else if (m_AutoCount == 0)
        m_AutoCount = (int32_t)p->m_LifeTime * 60 + 1;
    }
  } else if (info->common_group & 0x10) {
    VKVect z = actor->GetAbsMatrix().vz;
    VKVect cv;
    // The push is at right angles to the player's z axis and the contact normal, so the fish slips
    // sideways along the body. It is reversed when it points against the player's movement, which
    // is then added.
    cv.CrossProduct(z, info->sensor.cnorm);
    cv.Normalize();
    cv = cv * m_Speed;
    if (cv * info->sensor.move < -0.01f) cv = -cv;
    cv += info->sensor.move;
    // The stored position is moved along with the model; otherwise the next MoveInSchool would put
    // the fish back.
    c.posi += cv;
    c.modelp->mtx.m_Value.TransR(cv);
    c.modelp->InvalidatePos(0);
  }
}

void TRFishCtrl::OnAutoCollision(VKColiInfo *info, int side) {
  if (!info || !m_Group) return;
  const int32_t group = info->common_group;
  TRFishCtrlProps *p = Props();
  TRFishReferenceProps *ref = RefProps();
  if (group & 0x201)
    if (VKMovingPart *mp = m_Group->GetMovingPart()) mp->OnCollision(info, side);
  if (group & 0x80000) {
    if (p->m_Type == 4) {
      VKBrick *esc = ref ? TRBrickOf(ref->m_EscapeID) : nullptr;
      // Type 4 flees from a touch as it does from the sonar, and stays resident so that it can
      // reach the escape brick and return.
      if (info->sensor.brick == m_Group && esc) {
        VKVect target = esc->GetAbsMatrix().t;
        SpeedUp(&target, 4, 2);
        SetPrimGroups(0, 0);
        MakeResident();
      }
    } else if (!(info->attack.brick && TRSend(info->attack.brick, TRMSG_MOUTH) != 0)) {
      // m_Posf is relative to the goal, so the goal is taken off the world point, which lies five
      // normal lengths from the contact.
      if ((float)p->m_Damage <= 0) m_Posf = (info->attack.cpos - info->attack.cnorm * 5.0f) - m_Posw;
      if (m_MainFish == 1) StopFollowing();
    }
  }
  if (group & 0x8000) {
    TRMultiLODAct *other = nullptr;
    auto actOf = [](VKBrick *b) -> TRMultiLODAct * {
      VKBrick *parent = b ? b->GetParent() : nullptr;
      if (!parent || !parent->IsDerivedFrom(TRMultiReferenceFactoryInstance.m_nType)) return nullptr;
      return static_cast<TRMultiReference *>(parent)->m_Act;
    };
    other = actOf(info->attack.brick);
    // Either side of the contact may be this school, so the other brick is tried when the first
    // leads back here.
    if (other == this) other = actOf(info->sensor.brick);
    // A leader touched by a school that waits to join steps down. Clearing the player's follow
    // state lets the newcomer take the lead in its own Execute.
    if (other && other != this && other->IsDerivedFrom(TRFishCtrlFactoryInstance.m_nType) && m_MainFish == 1 &&
        static_cast<TRFishCtrl *>(other)->m_MainFish < 0) {
      if (VKPrim *prim = GroupPrim()) SetPrimGroups(prim->m_AttackGroup, (int32_t)prim->m_SensorGroup | 0x20);
      if (VKBrick *owner = GetOwner()) {
        owner->mtx.m_Value.TransR(info->attack.cnorm * -0.05f);
        owner->InvalidatePos(0);
      }
      TRClearPlayerFollow();
      m_MainFish = 0;
      m_SpeedUp = 0;
      TRSetState(this, m_Status, 0, "m_Status");
    }
  }
}

// Returns -1 for other messages, 0 once a sonar message has been handled. The reaction is left to
// Execute, while the tasks listed in the template are reported done at once.
int32_t TRFishSonared(VKBrick *brick, int32_t code, float *args) {
  if (code != TRMSG_SONR) return -1;
  // The struck brick and the pulse's travel axis.
  args = TRPayload(brick, code, args, (int32_t)TRSONR_MATRIX + TRMATRIX_Z + 4);
  TRMultiLODAct *a = GroupActOf(args, TRFishCtrlFactoryInstance.m_nType);
  if (!a) return 0;
  auto *act = static_cast<TRFishCtrl *>(a);
  act->m_Sonar = 1;
  act->m_SonarDir = VKVect{args[12], args[13], args[14], args[15]};
  const VKPropIntArray &tasks = act->Props()->m_tasknum;
  if (taskmanp)
    for (int32_t i = 0; i < tasks.m_nCount && tasks.m_pArray; i++) taskmanp->TaskDone(tasks.m_pArray[i], -1);
  return 0;
}

// --- jellyfish ------------------------------------------------------------------------------

TRJellyCtrlProps *TRJellyCtrl::Props() { return &TRTemplateRef<TRJellyCtrlProps>(this, TRJellyCtrlFactoryInstance); }

void TRJellyCtrl::OnActivate() {
  TRMultiLODAct::OnActivate();
  // Leaves m_Jellies null, and Execute then does nothing.
  if (!m_Holding || m_Number == 0 || !m_Clones || !m_Box) return;
  TRJellyCtrlProps *p = Props();
  const float mid = (m_Box->miny + m_Box->maxy) * 0.5f;
  m_Jellies = new jelly[m_Number];
  for (int32_t i = 0; i < m_Number; i++) {
    LODclone &c = m_Clones[i];
    jelly &j = m_Jellies[i];
    // Zero steps make the first Execute pick a target, and a crt_steps of 1 means that no movement
    // is waiting to be added to the position.
    j.steps = 0;
    j.crt_steps = 1;
    // Jellyfish in the lower half start by rising (0), the others by sinking (1).
    j.status = c.posi.y < mid ? 0 : 1;
    if (float *speed = TRMorphOf(c.modelp)) *speed = p->m_MorphSpeed;
    if (!c.modelp) continue;
    c.modelp->SetMessageHandler(TRJellySonared);
    if (VKMovingPart *mp = c.modelp->GetMovingPart()) {
      // Each jellyfish is its own mover, unlike the fish, which share one body.
      mp->MovingInit(c.modelp, c.modelp, VKVect{}, VKVect{}, VKMM_MOVING);
      mp->SetMMFlag(VKMM_NOROT);
    }
  }
  m_Die = TRBrickOf(m_DieID);
  // Kept out of the scene as a pattern; Die clones it for each death and Release gives it back to
  // the owner.
  if (m_Die) m_Die->Remove();
  m_Sonar = -1;
}

void TRJellyCtrl::Release() {
  TRGiveBackBrick(m_Die, GetOwner());
  delete[] m_Jellies;
  m_Jellies = nullptr;
}

void TRJellyCtrl::OnDeactivate() {
  TRMultiLODAct::OnDeactivate();
  Release();
}

TRJellyCtrl::~TRJellyCtrl() { Release(); }

void TRJellyCtrl::Execute() {
  if (m_Number <= 0 || !m_Jellies || !m_Clones || !m_Box) return;
  TRJellyCtrlProps *p = Props();
  const float d = CameraDist2();
  if (!SetRender(d, p)) return;
  const VKBox &box = *m_Box;
  const float mid = (box.miny + box.maxy) * 0.5f;
  // Height of the zones at the top and bottom where targets lie: a box from 0 to 10 with a limit
  // range of 0.4 gives 2, so rises end between 8 and 10 and descents between 0 and 2.
  const float band = (box.maxy - box.miny) * (float)p->m_LimitRange * 0.5f;
  // Seconds become frames: 2 seconds at 60 frames give 120.
  const float pause = (float)(int32_t)p->m_Pause * vkActFrameRate;
  for (int32_t i = 0; i < m_Number; i++) {
    LODclone &c = m_Clones[i];
    jelly &j = m_Jellies[i];
    if (!c.modelp) continue;
    if (i == m_Sonar) {
      m_Sonar = -1;
      DolphCtrl *pl = trZuvoAct;
      // The strong sonar kills the jellyfish; the plain one turns it round in mid-course. One that
      // is pausing ignores the plain one.
      if (pl && pl->m_PowerSonar != 0) {
        Die(i, p, 0);
        continue;
      }
      if (j.status == 0 || j.status == 1) {
        j.steps = 0;
        j.status = j.status == 0 ? 1 : 0;
      }
    }
    DecideClone(this, c, d, p);
    if (j.status == 0 || j.status == 1) {
      if (j.steps == 0) {
        // While swimming, only the shown brick moves. The finished steps are added to the stored
        // position here, when a new leg begins.
        c.posi.y += (float)(j.crt_steps - 1) * j.speed;
        const float r1 = TRRandFrac(), r2 = TRRandFrac();
        if (j.status == 0) {
          j.posy = box.maxy - band + band * r1;
          j.speed = (float)p->m_SpeedUp * vkActFrameTime * (1.0f + (float)p->m_SpeedRange * (2.0f * r2 - 1.0f));
          // One step more than the whole steps that fit: a way of 5 at 0.5 per frame gives 11. A
          // speed of 0 gives a single step and avoids the division.
          j.steps = j.speed > 0 ? (int32_t)((j.posy - c.posi.y) / j.speed) + 1 : 1;
        } else {
          j.posy = box.miny + band - band * r1;
          const float s = (float)p->m_SpeedDown * vkActFrameTime * (1.0f + (float)p->m_SpeedRange * (2.0f * r2 - 1.0f));
          // The way down is negative, so subtracting it counts upward: -5 at 0.5 gives 1 + 10 =
          // 11. The speed is stored negative afterwards.
          j.steps = s > 0 ? 1 - (int32_t)((j.posy - c.posi.y) / s) : 1;
          j.speed = s > 0 ? -s : 0.0f;
        }
        // A start already beyond the target gives zero or fewer steps; one is still made so that
        // the count can run out normally.
        if (j.steps < 1) j.steps = 1;
        j.crt_steps = 1;
        if (float *speed = TRMorphOf(c.modelp)) *speed = m_SpeedBck;
      }
      j.crt_steps++;
      VKMovingPart *mp = c.modelp->GetMovingPart();
      // The moving part is used while the model is shown, so that it can collide; otherwise the
      // shown brick is shifted by the same amount directly.
      if (c.LODstatus == 1 && mp) {
        mp->StepInit();
        mp->SetSpeed(VKVect{0, j.speed * vkActFrameRate, 0, 0});
        mp->Step();
      } else {
        VKBrick *shown = c.LODstatus == 1 ? static_cast<VKBrick *>(c.modelp) : c.spritep;
        if (shown) {
          shown->mtx.m_Value.TransR(VKVect{0, j.speed, 0, 0});
          shown->InvalidatePos(0);
        }
      }
      if (--j.steps <= 0) {
        j.status = 2;
        const float r = TRRandFrac();
        // The pause varies by the speed range: 120 frames with range 0.5 and a random value of 1
        // give 120 + 60 + 1 = 181.
        j.steps = (int32_t)(pause + (float)(int32_t)(pause * (float)p->m_SpeedRange * (2.0f * r - 1.0f)) + 1.0f);
      }
    } else if (j.status == 2) {
      // Brings the animation from m_SpeedBck back to the template's speed in equal shares over the
      // nominal pause.
      if (pause > 0)
        if (float *speed = TRMorphOf(c.modelp)) *speed += ((float)p->m_MorphSpeed - m_SpeedBck) / pause;
      // c.posi.y still holds the height where the last leg began. A start in the lower half
      // therefore means that the jellyfish is now high and has to sink, the reverse of the choice
      // made in OnActivate.
      if (--j.steps <= 0) j.status = c.posi.y < mid ? 1 : 0;
    }
  }
}

// Ends one jellyfish and plays its effect. With charge set the effect hangs on the player at a
// fixed offset; otherwise it appears on the owner where the jellyfish was shown. m_Die itself
// stays unused for later deaths.
void TRJellyCtrl::Die(int i, TRJellyCtrlProps *props, int charge) {
  if (!m_Clones || i < 0 || i >= m_Number || !m_Clones[i].modelp) return;
  LODclone &c = m_Clones[i];
  VKBrick *owner = GetOwner();
  VKBrick *parent = charge ? trZuvo : owner;
  if (m_Die && parent) {
    VKVect t{0, 0, -1.2f, 0};
    if (!charge) {
      VKBrick *shown = c.LODstatus == 1 ? static_cast<VKBrick *>(c.modelp) : c.spritep;
      if (shown) t = shown->mtx.m_Value.t;
    }
    float sx, sy, sz;
    m_Die->mtx.m_Value.GetScale(sx, sy, sz);
    VKBrickProps *tmpl = m_Die->GetProps();
    VKBrick *fx = tmpl ? parent->Clone(tmpl, 1, 0x800) : parent->Clone(m_Die, 1, 0x800);
    if (fx) {
      fx->mtx.m_Value.Create(0, -sy, 0, 0, 0, -sz, sx, 0, 0, t.x, t.y, t.z);
      fx->InvalidatePos(0);
    }
  }
  // A model that is out of the scene goes back in so that its deletion runs.
  if (!c.modelp->GetParent() && owner) owner->AddChild(c.modelp);
  c.modelp->SetFlag(VKF_DELETE | VKF_HIDDEN);
  // From here on the loops skip this clone, so the model flagged for deletion is not touched
  // again.
  c.modelp = nullptr;
  HideDeadSprite(c);
  TRPlaySound(props ? (int32_t)props->m_DieSndID : 0, 0);
}

// Finds the struck jellyfish by its model; contacts of dead clones or other bricks are dropped.
// The groups are tested in order: hurting the player comes before dying from a charge, and solid
// contact comes last.
void TRJellyCtrl::OnAutoCollision(VKColiInfo *info, int side) {
  if (!info || !m_Clones) return;
  int32_t i = 0;
  while (i < m_Number && (!m_Clones[i].modelp || m_Clones[i].modelp != info->sensor.brick)) i++;
  if (i >= m_Number) return;
  TRJellyCtrlProps *p = Props();
  const int32_t group = info->common_group;
  if (group & 0x100000) {
    if (!trZuvo) return;
    if (p->m_Poisonous != 0) {
      TRSendAmount(trZuvo, TRMSG_POON, (float)p->m_Damage);
      TRSendAmount(trZuvo, TRMSG_POON, (float)p->m_Poison_Time);
    } else {
      TRSendDamage(trZuvo, (float)p->m_Damage);
    }
  } else if (group & 0x80000) {
    Die(i, p, 1);
  } else if (group & 0x200) {
    if (VKMovingPart *mp = m_Clones[i].modelp->GetMovingPart()) mp->OnCollision(info, side);
  }
}

// Returns -1 for messages other than the sonar. It stores the index of the struck clone; a second
// hit before the next Execute replaces the first.
int32_t TRJellySonared(VKBrick *brick, int32_t code, float *args) {
  if (code != TRMSG_SONR) return -1;
  args = TRPayload(brick, code, args, TRSONR_TARGET + 1);
  TRMultiLODAct *a = GroupActOf(args, TRJellyCtrlFactoryInstance.m_nType);
  if (!a || a->m_Number < 1 || !a->m_Clones) return 0;
  VKBase *hit = VKArgGetObj(args[TRSONR_TARGET]);
  for (int32_t i = 0; i < a->m_Number; i++)
    if (a->m_Clones[i].modelp && a->m_Clones[i].modelp == hit) {
      a->m_Sonar = i;
      break;
    }
  return 0;
}
