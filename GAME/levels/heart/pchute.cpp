// The chute's and the heart chamber's spitters and amoebas, the heart boss,
// its shield, its heartbeat and the camera shake.
#include "GAME/levels/heart/pchute.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/frontend/kxtrembo.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vk3dsprite.h"
#include "VK/vkcamera.h"
#include "VK/vkcoli.h"
#include "VK/vkdmorph.h"
#include "VK/vkcrand.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkmorph.h"
#include "VK/vkpath.h"
#include "VK/vksprite.h"

// --- registration -----------------------------------------------------------------------

PChutePoeFactory PChutePoeFactoryInstance("PChutePoe", VKBrick::Factory);
PHeartPoeFactory PHeartPoeFactoryInstance("PHeartPoe", VKBrick::Factory);
PChuteAmoebaFactory PChuteAmoebaFactoryInstance("PChuteAmoeba", VKBrick::Factory);
PHeartExplosionFactory PHeartExplosionFactoryInstance("PHeartExplosion", VKBrick::Factory);
PHeartShieldFactory PHeartShieldFactoryInstance("PHeartShield", VKBrick::Factory);
PHeartSoundFactory PHeartSoundFactoryInstance("PHeartSound", VKBrick::Factory);
PCameraExplosionFactory PCameraExplosionFactoryInstance("PCameraExplosion", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(PChutePoe, P_CHUTEPOE_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(PHeartPoe, P_HEARTPOE_FIELDS)

// The amoeba's reals (and its lifetime) are registered under the id kind;
// each field loads through its own kind.
VK_PROP_TEMPLATE(PChuteAmoeba, VKPropID, m_Strength)
VK_PROP_TEMPLATE(PChuteAmoeba, VKPropID, m_Heading)
VK_PROP_TEMPLATE(PChuteAmoeba, VKPropID, m_ZuvoDist)
VK_PROP_TEMPLATE(PChuteAmoeba, VKPropID, m_SonarHit)
VK_PROP_TEMPLATE(PChuteAmoeba, VKPropID, m_AmoebaID)
VK_PROP_TEMPLATE(PChuteAmoeba, VKPropID, m_OxigenID)
VK_PROP_TEMPLATE(PChuteAmoeba, VKPropID, m_OxigenBubbleBrick)
VK_PROP_TEMPLATE(PChuteAmoeba, VKPropID, m_BummBrickID)
VK_PROP_TEMPLATE(PChuteAmoeba, VKPropID, m_MaxLifeTime)
VK_PROP_TEMPLATE(PChuteAmoeba, VKPropID, m_BummAct1ID)
VK_PROP_TEMPLATE(PChuteAmoeba, VKPropID, m_BummAct2ID)
VK_PROP_TEMPLATE(PChuteAmoeba, VKPropID, m_BummAct3ID)
VK_PROP_TEMPLATE(PChuteAmoeba, VKPropID, m_BummAct4ID)
VK_PROP_TEMPLATE(PChuteAmoeba, VKPropID, m_Amp)
VK_PROP_TEMPLATE(PChuteAmoeba, VKPropIntList, m_AmoebaType)
VK_PROP_TEMPLATE(PChuteAmoeba, VKPropID, m_HeartPoison)
VK_PROP_TEMPLATE(PChuteAmoeba, VKPropID, m_PoisonUp)
VK_PROP_TEMPLATE(PChuteAmoeba, VKPropID, m_DarkenBrick)
VK_PROP_TEMPLATE(PChuteAmoeba, VKPropID, m_SoundID)
VK_PROP_TEMPLATE(PChuteAmoeba, VKPropID, m_SonarSound)
VK_PROP_TEMPLATE(PChuteAmoeba, VKPropID, m_TraceLineAct)

// The heart: m_Energy and m_FibrillationTime under the id kind,
// m_OnRestoreAct under the real kind.
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_NewModel1)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_NewModel2)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_NewModel3)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_NewModel4)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_NewModel5)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_NewModel6)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_NewModel7)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_NewModel8)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_NewModel9)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_OldModel1)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_OldModel2)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_CameraExplodeAct)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_CameraExplodeActEnd)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_AmoebaSoundID)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_Energy)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_EndCameraBrick)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_PoeAct1)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_PoeAct2)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_PoeAct3)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_Poison)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_Act1)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_NewExplosion)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_LastExplosion)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_EndCamera)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_BoomAction1)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_BlackBack)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_LoadAction)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_EndMovieAction)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_HeartDamageBrick)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_HeartDamageAction)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_HeartFibrillationBrick)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_FibrillationTime)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_SpeedUp1)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_SpeedUp2)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_SpeedUp3)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_SpeedUp4)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_SpeedUp5)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropID, m_SpeedUp6)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropReal, m_SpeedUpValue)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropReal, m_OnRestoreAct)
VK_PROP_TEMPLATE(PHeartExplosion, VKPropIDList, m_DamageActions)

VK_PROP_TEMPLATE(PHeartShield, VKPropID, m_Act1)
VK_PROP_TEMPLATE(PHeartShield, VKPropID, m_SoundID)
VK_PROP_TEMPLATE(PHeartShield, VKPropID, m_Strength)  // a real under the id kind

VK_REGISTER_TEMPLATE_FIELDS(PHeartSound, P_HEARTSOUND_FIELDS)

VK_PROP_TEMPLATE(PCameraExplosion, VKPropReal, m_CameraID)  // an id under the real kind
VK_REGISTER_TEMPLATE_FIELDS(PCameraExplosion, P_CAMERAEXPLOSION_FIELDS)

PChutePoeProps::PChutePoeProps() { P_CHUTEPOE_FIELDS(VK_FIELD_DEFAULT) }
PHeartPoeProps::PHeartPoeProps() { P_HEARTPOE_FIELDS(VK_FIELD_DEFAULT) }
PChuteAmoebaProps::PChuteAmoebaProps() { P_CHUTEAMOEBA_FIELDS(VK_FIELD_DEFAULT) }
PHeartExplosionProps::PHeartExplosionProps() { P_HEARTEXPLOSION_FIELDS(VK_FIELD_DEFAULT) }
PHeartShieldProps::PHeartShieldProps() { P_HEARTSHIELD_FIELDS(VK_FIELD_DEFAULT) }
PHeartSoundProps::PHeartSoundProps() { P_HEARTSOUND_FIELDS(VK_FIELD_DEFAULT) }
PCameraExplosionProps::PCameraExplosionProps() {
  // The id is registered separately from the field list above, so its default is set here by hand.
  m_CameraID = 0;
  P_CAMERAEXPLOSION_FIELDS(VK_FIELD_DEFAULT)
}

// Both getters of a class hand out the same factory instance, whose name is pasted together from
// the class name, so a new class here needs a matching `...FactoryInstance` before it can be
// listed.
#define P_FACTORY_OF(Cls)                                                \
  VKActFactory *Cls::GetActFactory() { return &Cls##FactoryInstance; } \
  VKActFactory *Cls::Factory() { return &Cls##FactoryInstance; }
P_FACTORY_OF(PChutePoe)
P_FACTORY_OF(PHeartPoe)
P_FACTORY_OF(PChuteAmoeba)
P_FACTORY_OF(PHeartExplosion)
P_FACTORY_OF(PHeartShield)
P_FACTORY_OF(PHeartSound)
P_FACTORY_OF(PCameraExplosion)
#undef P_FACTORY_OF

// --- shared -----------------------------------------------------------------------------

namespace {

// A squared length at or below this counts as no push.
constexpr float kNoPush2 = 0.0001f;
// Where parked bricks wait.
const VKVect kParked{1000.0f, 0.0f, 0.0f, 0.0f};

// May yield null, so callers test the result before touching it; an id left at no act simply has
// no effect.
VKDiffMorph *MorphOf(int32_t id) { return TRActAs<VKDiffMorph>(id, VKDiffMorphFactoryInstance.m_nType); }

// Null counts as inactive.
bool IsActive(const VKBase *o) { return o && o->IsOnFlag(VKF_ACTIVE); }

// An id that resolves to no act is skipped, which lets the level leave optional act fields empty.
void ActivateAct(int32_t id) {
  if (VKAct *a = TRActOf(id)) a->Activate(1);
}
void DeactivateAct(int32_t id) {
  if (VKAct *a = TRActOf(id)) a->Deactivate(1);
}

// The first act of a brick's list, started (1) or stopped.
void FirstAct(VKBrick *b, bool on) {
  // Acts further down the list keep the state they have.
  VKAct *a = b ? b->GetFirstAct() : nullptr;
  if (!a) return;
  if (on)
    a->Activate(1);
  else
    a->Deactivate(1);
}

// The local translation of a brick moved to p (its position invalidated).
void PlaceAt(VKBrick *b, const VKVect &p) {
  if (!b) return;
  // The translation is relative to the parent. Callers that pass a world position get the same
  // place in the world when the parent adds no transform of its own.
  TRSetLocalPos(b, p);
  b->InvalidatePos(0);
}

// An act restarted from its beginning: a path follower's path parameter or
// a material animation's phase is zeroed first; other classes are only
// activated.
void RestartAct(VKAct *a) {
  // The rewind comes before the activation, so the act's first frame already runs from the start.
  if (!a) return;
  if (a->IsDerivedFrom(VKGoPathFactoryInstance.m_nType))
    static_cast<VKGoPath *>(a)->m_Time = 0;
  else if (a->IsDerivedFrom(VKMatAnimFactoryInstance.m_nType))
    static_cast<VKMatAnim *>(a)->m_Phase = 0;
  a->Activate(1);
}

// The push a spitter or the shield gives: sent as a current while its
// squared length is above the limit, fading by 5% a frame.
void FadePush(VKVect &push) {
  // The limit is a length of 0.01. The 5% is taken off before sending: a push of 0.5 first goes
  // out as 0.475 and is sent for 77 frames before the test fails and the vector is cleared to
  // exact zero.
  if (push.GetLength2() > kNoPush2) {
    push *= 0.95f;
    TRSendVector(trZuvo, TRMSG_CURR, push);
  } else {
    push = VKVect{};
  }
}

// Launches the first inactive act of the container brick's list when it is
// an amoeba, from the mouth toward the destination. Returns the amoeba.
PChuteAmoeba *Launch(const VKAct *spitter, int32_t container, int32_t mouth, int32_t dest) {
  // The container's act list works as a pool: the first idle act is taken, and when all are busy
  // nothing is launched. The search stops at that first idle act, so one of another class ends the
  // launch with null instead of being passed over.
  VKBrick *box = TRBrickOf(container);
  VKAct *a = box ? box->GetFirstAct() : nullptr;
  while (a && IsActive(a)) a = a->GetNext();
  if (!a || !a->IsDerivedFrom(PChuteAmoebaFactoryInstance.m_nType)) return nullptr;
  VKBrick *from = TRBrickOf(mouth), *to = TRBrickOf(dest);
  if (!from || !to) return nullptr;
  auto *amoeba = static_cast<PChuteAmoeba *>(a);
  // Both points must be written before the activation below, because the amoeba's OnActivate
  // places its bricks at startpos and derives its flight direction from endpos.
  amoeba->startpos = TRWorldPos(from);
  amoeba->endpos = TRWorldPos(to);
  TRTrace("amoeba %d launched by %d", (int)amoeba->GetID(), (int)spitter->GetID());
  amoeba->Activate(1);
  return amoeba;
}


// A radian angle as it passes through an angle word and back.
float ThroughAngleWord(float radians) { return TRAngleRad(TRTruncAngle(radians * 683565248.0f)); }

// A brick turned to face v, scaled, at p.
void Face(VKBrick *b, const VKVect &v, const VKVect &p, float scale) {
  if (!b) return;
  // The pitch is taken against the horizontal length, so it stays within a quarter turn either
  // way. A zero v gives 0 for both angles, so the brick still gets a valid matrix.
  const float pitch = std::atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z));
  const float yaw = std::atan2(v.z, v.x);
  VKMatrix m;
  m.MakeIdentity();
  // The quarter turn added to the yaw lines the model up with v: for v along +x the yaw is 0 and
  // the brick is turned by 90 degrees, for v along +z by 180.
  m.SetRotation(ThroughAngleWord(-pitch), ThroughAngleWord(yaw + VK_HALF_PI_LOW), 0.0f);
  // The matrix is rebuilt from identity on each call, so the scale does not pile up from frame to
  // frame. The translation is written after scaling and is therefore not scaled itself.
  m.Scale(scale);
  m.t = VKVect{p.x, p.y, p.z, 1.0f};
  b->SetRelMatrix(m);
  b->InvalidatePos(0);
}

}  // namespace

// The factor 2607.5945 is 16384 / 2 pi, so a full turn covers the 16384 entries and the mask wraps
// larger angles: 100 degrees gives index 4551, and 460 degrees gives 20935, masked to 4551 again.
// Negative angles wrap through the mask as well.
float PDegreeSin(float degrees) {
  return VKSinTable[(int)(degrees * VK_PI_LOW / 180.0f * 2607.5945f) & 0x3FFF];
}
// Same index as PDegreeSin, so the two stay in step for one angle.
float PDegreeCos(float degrees) {
  return VKCosTable[(int)(degrees * VK_PI_LOW / 180.0f * 2607.5945f) & 0x3FFF];
}

// --- PChutePoe --------------------------------------------------------------------------

void PChutePoe::OnActivate() {
  const PChutePoeProps &t = VKTemplateOf<PChutePoeProps>(this, PChutePoeFactoryInstance);
  // Drops what is left of the push from an earlier spit, which may have ended before it faded out.
  aramlas_vect = VKVect{};
  VKBrick *bubble = TRBrickOf(t.m_BubbleID);
  VKDiffMorph *morph = MorphOf(t.m_MorphActionID);
  // Without the range brick (or a player) the spit ends at once.
  const float q = bubble && trZuvo ? TRDist2(TRWorldPos(trZuvo), TRWorldPos(bubble)) : -1.0f;
  // The two fields are compared with a squared distance, m_Dist2 being the inner limit and m_Dist1
  // the outer one. With 25 and 400 the player has to be between 5 and 20 units away. The -1 used
  // for a missing brick or player is kept out by the null tests, whatever the limits are.
  if (bubble && trZuvo && t.m_Dist2 < q && q < t.m_Dist1) {
    if (morph) morph->SetSeq(0, 0);
    phasecounter = 0;
    return;
  }
  // Sequence 1 is also what Execute sets when a spit has run its course, so a refused spit and a
  // finished one leave the morph alike.
  if (morph) morph->SetSeq(1, 0);
  Deactivate(1);
}

// Plays the spit as a timeline: the counter is raised first, so the first frame is 1, and each
// event fires on exact equality, once per activation. kEnd has to be the highest of the three
// numbers, since the act stops itself there and later events would not come.
void PChutePoe::Execute() {
  const PChutePoeProps &t = VKTemplateOf<PChutePoeProps>(this, PChutePoeFactoryInstance);
  ++phasecounter;
  if (phasecounter == kLaunch) {
    VKBrick *box = TRBrickOf(t.m_ContainerID);
    VKAct *a = box ? box->GetFirstAct() : nullptr;
    while (a && IsActive(a)) a = a->GetNext();
    // The idle act has to be looked for before Launch, which makes that act active. With all acts
    // of the container busy the spit stays silent.
    if (a) ActivateAct(t.m_SoundAct);
    Launch(this, t.m_ContainerID, t.m_PosID, t.m_DestID);
  }
  if (phasecounter == kBubble) {
    FirstAct(TRBrickOf(t.m_BubbleID), true);
    VKBrick *dest = TRBrickOf(t.m_DestID), *mouth = TRBrickOf(t.m_PosID);
    if (dest && mouth && trZuvo) {
      // The push direction blends the unit spit direction u with the full offset from mouth to
      // player, so beyond a unit or so the offset dominates. With u (0,0,1) and the player at
      // (3,0,0) from the mouth the sum is (3,0,1), normalised to about (0.95,0,0.32).
      const VKVect P = TRWorldPos(trZuvo), Q = TRWorldPos(mouth);
      VKVect u = TRWorldPos(dest) - Q;
      u.Normalize();
      VKVect w = u + (P - Q);
      w.Normalize();
      const float d2 = TRDist2(P, Q);
      // The strength falls with the squared distance and is capped: at 5 units 5/25 gives 0.2, and
      // from a squared distance of 10 downward it stays 0.5. The test for 0 avoids a division by
      // zero when player and mouth coincide.
      const float f = d2 > 0 ? std::fmin(5.0f / d2, 0.5f) : 0.5f;
      w *= f;
      w.w = 0;
      aramlas_vect += w;
    }
  }
  // Runs in every frame of the spit, so a push added at kBubble is already sent in that same
  // frame.
  FadePush(aramlas_vect);
  if (phasecounter == kEnd) {
    if (VKDiffMorph *m = MorphOf(t.m_MorphActionID)) m->SetSeq(1, 0);
    Deactivate(1);
  }
}

// --- PHeartPoe --------------------------------------------------------------------------

void PHeartPoe::OnActivate() {
  const PHeartPoeProps &t = VKTemplateOf<PHeartPoeProps>(this, PHeartPoeFactoryInstance);
  VKBrick *poison = TRBrickOf(t.m_Poison);
  // A poison brick above m_MaxPoison blocks the spit; without such a brick the height is no
  // obstacle.
  bool allowed = !(poison && TRWorldPos(poison).y > t.m_MaxPoison);
  // No spit may start while a movie is running.
  if (vkpGame && vkpGame->IsMovie()) allowed = false;
  VKBrick *mouth = TRBrickOf(t.m_PosID);
  VKDiffMorph *morph = MorphOf(t.m_AnimID);
  const float q = mouth && trZuvo ? TRDist2(TRWorldPos(trZuvo), TRWorldPos(mouth)) : -1.0f;
  // kNear2 and kFar2 are squared limits, as the distance they bound is squared.
  if (mouth && trZuvo && kNear2 < q && q < kFar2 && allowed) {
    if (morph) morph->SetSeq(0, 0);
    TRPlaySound(t.m_SoundID, 0);
    phasecounter = 0;
    return;
  }
  if (morph) morph->SetSeq(1, 0);
  Deactivate(1);
}

// The same counted timeline as PChutePoe's, but without a push on the player and with the sound
// already played on activation.
void PHeartPoe::Execute() {
  const PHeartPoeProps &t = VKTemplateOf<PHeartPoeProps>(this, PHeartPoeFactoryInstance);
  ++phasecounter;
  if (phasecounter == kLaunch) Launch(this, t.m_ContainerID, t.m_PosID, t.m_DestID);
  if (phasecounter == kBubble) FirstAct(TRBrickOf(t.m_BubbleID), true);
  if (phasecounter == kEnd) Deactivate(1);
}

// --- PChuteAmoeba -----------------------------------------------------------------------

void PChuteAmoeba::Lookup(const PChuteAmoebaProps &t) {
  // Resolves the bricks anew on activation and at the start of each Execute, so no pointer is
  // carried over from an earlier frame's work. OnAutoCollision does no lookup of its own and uses
  // those of the latest call.
  amoeba = TRBrickOf(t.m_AmoebaID);
  oxigen = TRBrickOf(t.m_OxigenID);
  bumm = TRBrickOf(t.m_BummBrickID);
  poisonbrick = TRBrickOf(t.m_HeartPoison);
}

// Expects startpos and endpos to be set already, as Launch does. Amoeba and oxygen brick start at
// the same point, and the flight begins in state CARRIED.
void PChuteAmoeba::OnActivate() {
  const PChuteAmoebaProps &t = VKTemplateOf<PChuteAmoebaProps>(this, PChuteAmoebaFactoryInstance);
  Lookup(t);
  if (amoeba) {
    PlaceAt(amoeba, startpos);
    amoeba->SetFlag(VKF_AUTOCOLLI);
  }
  if (oxigen) {
    PlaceAt(oxigen, startpos);
    // The flight speed is the unit direction to endpos times m_Strength, so the distance to endpos
    // has no influence on it. The rise is kept in a vector of its own because Carry changes the
    // two at different rates.
    oxigen_vect = endpos - startpos;
    oxigen_vect.Normalize();
    oxigen_vect *= (float)t.m_Strength;
    oxigen_vect.w = 0;
    oxigen_upvect = VKVect{0, 0.05f, 0, 0};
  }
  aramlas = VKVect{};
  TRSetState(this, status, CARRIED, "status");
  sonarcount = 0;
  DeactivateAct(t.m_TraceLineAct);
}

void PChuteAmoeba::OnAutoCollision(VKColiInfo *ci, int) {
  if (!ci) return;
  const PChuteAmoebaProps &t = VKTemplateOf<PChuteAmoebaProps>(this, PChuteAmoebaFactoryInstance);
  // Group 0x10 is the player and is tested first, so it wins when several groups match. A charging
  // player takes no damage, but the amoeba bursts either way.
  if (ci->common_group & 0x10) {
    if (!TRPlayerCharging()) TRSendDamage(trZuvo, m_damage);
    // Burst does its one-time setup at counter 0, so each change to BURSTING has to reset the
    // counter.
    counter = 0;
    TRSetState(this, status, BURSTING, "status");
  } else if (ci->common_group & 0x20) {
    // The 0x20 contact moves drifting amoebas of the POISON type and leaves the others as they
    // are; it does not burst any of them.
    if (t.m_AmoebaType != POISON || status != DRIFTING || !amoeba || !trZuvo) return;
    // Points from the player to the amoeba, so the amoeba is knocked away from him. Drift applies
    // the vector and lets it fade; a second hit replaces it instead of adding to it.
    aramlas = TRWorldPos(amoeba) - TRWorldPos(trZuvo);
    aramlas.Normalize();
    aramlas *= (float)t.m_SonarHit;
    aramlas.w = 0;
    if (t.m_SonarSound != 0) TRPlaySound(t.m_SonarSound, 0);
    if (VKAct *trail = TRActOf(t.m_TraceLineAct)) {
      trail->Activate(1);
      // Drift counts this down and then stops the trail; a new hit starts the count afresh.
      sonarcount = kTraceFrames;
    }
  } else {
    counter = 0;
    TRSetState(this, status, BURSTING, "status");
  }
}

// One handler runs per frame. A state set inside a handler therefore takes effect in the next
// frame.
void PChuteAmoeba::Execute() {
  const PChuteAmoebaProps &t = VKTemplateOf<PChuteAmoebaProps>(this, PChuteAmoebaFactoryInstance);
  Lookup(t);
  switch (status) {
    case CARRIED: Carry(t); break;
    case DRIFTING: Drift(t); break;
    case BURSTING: Burst(t); break;
    case POISONING: Poison(t); break;
    default: break;
  }
}

void PChuteAmoeba::Carry(const PChuteAmoebaProps &t) {
  // The throw loses 10% a frame while the rise slowly grows, so the path bends upward. With
  // m_Strength 1 the throw's length drops under 0.01 in frame 44, after some 9 units of travel.
  oxigen_vect *= 0.9f;
  oxigen_upvect.y *= 1.001f;
  VKVect v = oxigen_vect + oxigen_upvect;
  v.w = 0;
  if (oxigen) {
    VKVect N = TRWorldPos(oxigen) + v;
    N.w = 0;
    // Without a player the huge value rules out the proximity test, and the fading throw alone
    // ends the flight.
    const float toPlayer = trZuvo ? TRDist2(N, TRWorldPos(trZuvo)) : 1e30f;
    // The flight ends when the throw has faded (squared length under 0.0001) or the player is
    // within a squared distance of 1.5, about 1.2 units.
    if (oxigen_vect.GetLength2() < 0.0001f || toPlayer < 1.5f) {
      if (VKBrick *release = TRBrickOf(t.m_OxigenBubbleBrick)) {
        PlaceAt(release, N);
        FirstAct(release, true);
      }
      FirstAct(amoeba, true);
      // The oxygen brick is parked far off instead of being hidden; the next activation brings it
      // back to startpos.
      Face(oxigen, v, kParked, 0.5f);
      a_lefele = VKVect{0, -0.03f, 0, 0};
      a_amp = 0;
      // The random start gives each amoeba its own place in the swirl. Drift compares the same
      // counter with m_MaxLifeTime, so this also shortens the drifting life by up to 359 frames.
      counter = VKCRand() % 360;
      TRSetState(this, status, DRIFTING, "status");
    } else {
      Face(oxigen, v, N, 0.5f);
    }
  }
  if (amoeba) {
    // The same step as the oxygen brick's, so the two stay together from their common start. It is
    // also taken in the frame that ends the flight.
    VKVect A = TRWorldPos(amoeba) + v;
    Face(amoeba, v, A, 0.7f);
  }
}

void PChuteAmoeba::Drift(const PChuteAmoebaProps &t) {
  counter += 1;
  if (!amoeba) return;
  VKVect A = TRWorldPos(amoeba);
  // Group 1 is tested before group 0x400, so an amoeba touching both bursts and does not poison.
  if (vkpGame && vkpGame->CheckColliAttacking(amoeba, 1, VKCOLI_SEARCH, 0xE)) {
    counter = 0;
    TRSetState(this, status, BURSTING, "status");
    return;
  }
  if (vkpGame && vkpGame->CheckColliAttacking(amoeba, 0x400, VKCOLI_SEARCH, 0xE)) {
    if (t.m_AmoebaType == POISON) {
      TRSetState(this, status, POISONING, "status");
      // Poison does its setup at counter 0, as Burst does.
      counter = 0;
    }
    return;
  }
  // Three degrees a frame make a full swirl in 120 frames. The amplitude starts at 0 and grows by
  // 0.001 a frame up to m_Amp, so the circle opens gradually: a step of 0.05 is reached after
  // about 50 frames and gives a radius near 1. The downward part of a_lefele stays as Carry set
  // it.
  const float deg = 3.0f * (float)counter;
  a_lefele.x = PDegreeSin(deg) * a_amp;
  a_lefele.z = PDegreeCos(deg) * a_amp;
  if (a_amp < t.m_Amp) a_amp += 0.001f;
  A += a_lefele;
  if (trZuvo) {
    const VKVect P = TRWorldPos(trZuvo);
    // m_ZuvoDist is compared with the squared distance, so a range of 6 units needs 36.
    if (TRDist2(P, A) <= t.m_ZuvoDist) {
      VKVect step = P - A;
      step.Normalize();
      step *= (float)t.m_Heading;
      // The height is removed after normalising, so the approach slows when the player is mostly
      // above or below: with him 3 units aside and 4 down, 0.6 of m_Heading remains.
      step.y = 0;
      step.w = 0;
      A += step;
    }
  }
  if (t.m_AmoebaType == POISON) {
    // Loses 5% before each use, so one hit carries the amoeba about 19 times m_SonarHit in all.
    aramlas *= 0.95f;
    A += aramlas;
    if (sonarcount > 0)
      sonarcount -= 1;
    else
      DeactivateAct(t.m_TraceLineAct);
  }
  // The life ends without a last move; Burst reads the position of the frame before.
  if (counter >= t.m_MaxLifeTime) {
    counter = 0;
    TRSetState(this, status, BURSTING, "status");
    return;
  }
  A.w = 0;
  PlaceAt(amoeba, A);
}

void PChuteAmoeba::Burst(const PChuteAmoebaProps &t) {
  if (counter == 0) {
    // Read before the amoeba is parked below, because the darkening and the explosion are placed
    // where it was.
    const VKVect at = amoeba ? TRWorldPos(amoeba) : VKVect{};
    TRTrace("amoeba %d bursts at %g %g %g", (int)GetID(), at.x, at.y, at.z);
    TRPlaySound(t.m_SoundID, 0);
    if (VKBrick *dark = TRBrickOf(t.m_DarkenBrick)) {
      PlaceAt(dark, at);
      // Stopped first so that an act still running from an earlier burst starts again.
      FirstAct(dark, false);
      FirstAct(dark, true);
    }
    PlaceAt(oxigen, kParked);
    if (bumm) {
      PlaceAt(bumm, at);
      ActivateAct(t.m_BummAct1ID);
      if (VKAct *a = TRActOf(t.m_BummAct2ID)) RestartAct(a);
      ActivateAct(t.m_BummAct3ID);
      if (VKAct *a = TRActOf(t.m_BummAct4ID)) RestartAct(a);
    }
    if (amoeba) {
      // Ends the contacts before the brick goes to the parking place, which would otherwise be
      // able to report new ones. The next OnActivate sets the flag again.
      amoeba->ClrFlag(VKF_AUTOCOLLI);
      FirstAct(amoeba, false);
      PlaceAt(amoeba, kParked);
    }
  }
  DeactivateAct(t.m_TraceLineAct);
  // With the count starting at 0, the state takes kBurstFrames + 1 frames. The Deactivate below
  // also returns the act to the container's pool, where Launch can pick it again.
  if (counter == kBurstFrames) {
    PlaceAt(bumm, kParked);
    DeactivateAct(t.m_BummAct1ID);
    DeactivateAct(t.m_BummAct2ID);
    DeactivateAct(t.m_BummAct3ID);
    DeactivateAct(t.m_BummAct4ID);
    Deactivate(1);
    return;
  }
  counter += 1;
}

void PChuteAmoeba::Poison(const PChuteAmoebaProps &t) {
  if (counter == 0) {
    TRTrace("amoeba %d poisons", (int)GetID());
    if (amoeba) {
      amoeba->ClrFlag(VKF_AUTOCOLLI);
      FirstAct(amoeba, false);
      PlaceAt(amoeba, kParked);
    }
    // The brick is raised by this step, which then shrinks by 5% a frame, so one amoeba lifts it
    // by at most 20 times m_PoisonUp.
    poisonup = t.m_PoisonUp;
  }
  if (poisonbrick) {
    VKVect p = TRLocalPos(poisonbrick);
    p.y += poisonup;
    PlaceAt(poisonbrick, p);
    poisonup *= 0.95f;
  }
  if (counter == kPoisonFrames) {
    Deactivate(1);
    return;
  }
  counter += 1;
}

// --- PHeartExplosion --------------------------------------------------------------------

namespace {

// Fills the caller's array and returns that same array. Slots whose id finds no morph are null, so
// loops over it have to test each one.
VKDiffMorph *const *MorphList(const PHeartExplosionProps &t, VKDiffMorph *out[6]) {
  const int32_t ids[6] = {t.m_SpeedUp1, t.m_SpeedUp2, t.m_SpeedUp3, t.m_PoeAct1, t.m_PoeAct2, t.m_PoeAct3};
  for (int i = 0; i < 6; i++) out[i] = MorphOf(ids[i]);
  return out;
}

}  // namespace

void PHeartExplosion::OnActivate() {
  const PHeartExplosionProps &t = VKTemplateOf<PHeartExplosionProps>(this, PHeartExplosionFactoryInstance);
  // The number of strikes the heart can take. A fibrillation that runs out gives one back, one
  // ended by a charge does not.
  energycounter = t.m_Energy;
  TRSetState(this, status, CALM, "status");
  transp = 0;
  backtransp = 1.0f;
  puru = 0;
  fibcounter = 0;
  if (VKModel *m = TRBrickAs<VKModel>(t.m_NewModel2, VKModel::Factory()->m_nType)) m->m_ModelAlpha = 1.0f - transp;
}

void PHeartExplosion::OnRestore(int) {
  const PHeartExplosionProps &t = VKTemplateOf<PHeartExplosionProps>(this, PHeartExplosionFactoryInstance);
  energycounter = t.m_Energy;
  TRSetState(this, status, CALM, "status");
  for (int32_t id : {(int32_t)t.m_SpeedUp1, (int32_t)t.m_SpeedUp3, (int32_t)t.m_PoeAct1, (int32_t)t.m_PoeAct2,
                     (int32_t)t.m_PoeAct3})
    if (VKDiffMorph *m = MorphOf(id)) {
      // Undoes the speed that player contacts added in OnAutoCollision.
      m->m_Speed = 1.0f;
      m->Activate(1);
    }
  // This one is left stopped after a restore, unlike the other five.
  if (VKDiffMorph *m = MorphOf(t.m_SpeedUp2)) {
    m->m_Speed = 1.0f;
    m->Deactivate(1);
  }
  ActivateAct(t.m_OnRestoreAct);
}

void PHeartExplosion::OnAutoCollision(VKColiInfo *ci, int) {
  if (!ci) return;
  const PHeartExplosionProps &t = VKTemplateOf<PHeartExplosionProps>(this, PHeartExplosionFactoryInstance);
  // Contact with the player counts during a fibrillation and is ignored in the other states.
  if ((ci->common_group & 0x10) && status == FIBRILLATING) {
    if (TRPlayerCharging()) {
      // A charge ends the fibrillation before fibcounter runs out, so the energy taken by the
      // strike stays lost.
      TRSetState(this, status, RECOVERING, "status");
      // One damage act per charge: those still active are passed over, so repeated charges work
      // their way down the list.
      for (int32_t i = 0; i < t.m_DamageActions.m_nCount; i++) {
        VKAct *a = TRActOf(t.m_DamageActions.m_pArray[i]);
        if (a && !IsActive(a)) {
          a->Activate(1);
          break;
        }
      }
    }
    // Happens on each such contact, charging or not, and adds up until OnRestore sets the speeds
    // back to 1.
    for (int32_t id : {(int32_t)t.m_SpeedUp1, (int32_t)t.m_SpeedUp2, (int32_t)t.m_SpeedUp3})
      if (VKDiffMorph *m = MorphOf(id)) m->m_Speed += t.m_SpeedUpValue;
    ActivateAct(t.m_HeartDamageAction);
  }
  if (!(ci->common_group & 0x400)) return;
  if (VKBrick *mark = TRBrickOf(t.m_HeartDamageBrick)) {
    VKBrick *other = ci->other ? ci->other->brick : nullptr;
    if (other) PlaceAt(mark, TRLocalPos(other));
    FirstAct(mark, true);
  }
  // A further strike during a fibrillation restarts its time but costs no energy; the line below
  // lets a strike count only in CALM.
  if (status == FIBRILLATING) fibcounter = t.m_FibrillationTime;
  if (status != CALM) return;
  ActivateAct(t.m_CameraExplodeAct);
  TRPlaySound(t.m_AmoebaSoundID, 0);
  puru = kStrikeRumble;
  TRSetState(this, status, STRUCK, "status");
  // With m_Energy 3 and a charge after each of the first two strikes, the count goes 2, 1, 0 and
  // the third strike is fatal. If one fibrillation runs out instead, a fourth strike is needed.
  energycounter -= 1;
  TRTrace("heart %d strike, energy %d", (int)GetID(), (int)energycounter);
  if (energycounter != 0 || !trZuvoAct || TRPlayerDead()) return;
  if (vkpGame) {
    // The old camera has to be fetched before the new one is set, or there would be nothing left
    // to switch off.
    VKCamera *was = vkpGame->GetActiveCamera();
    vkpGame->SetActiveCamera(t.m_EndCamera);
    if (was) static_cast<VKBrick *>(was)->Deactivate();
  }
  TRSetState(this, status, DYING, "status");
  // EndFrame counts from here, but its count starts only once Execute has moved DYING on to
  // ENDING.
  endcounter = 0;
  for (int32_t id : {(int32_t)t.m_PoeAct1, (int32_t)t.m_PoeAct2, (int32_t)t.m_PoeAct3})
    if (VKDiffMorph *m = MorphOf(id)) m->m_Cyclic = 0;
  TRSendPlayer(TRMSG_CTL0);
  TRSendPlayer(TRMSG_STOP);
  ActivateAct(t.m_LastExplosion);
}

void PHeartExplosion::Rumble(int32_t a, int32_t b) {
  // Traced before the device test, so the trace is the same with and without a rumble object.
  TRTrace("heart %d rumble %d %d", (int)GetID(), (int)a, (int)b);
  if (!kxTrembo) return;
  const int32_t words[TRRUMBLE_WORDS] = {0, a, b, 1};
  TRSendRumble(kxTrembo, words);
}

// Steps the heart's states in a row of separate tests, so one call can pass through several: a
// fibrillation that runs out goes through RECOVERING to CALM in the same frame, and a struck heart
// counts its first fibrillation frame at once.
void PHeartExplosion::Execute() {
  const PHeartExplosionProps &t = VKTemplateOf<PHeartExplosionProps>(this, PHeartExplosionFactoryInstance);
  VKBrick *old1 = TRBrickOf(t.m_OldModel1);
  VKDiffMorph *beat = old1 ? TRFirstActAs<VKDiffMorph>(old1, VKDiffMorphFactoryInstance.m_nType) : nullptr;
  // The -1 for a missing beat matches no test below, so STRUCK and DYING would wait. Otherwise
  // both hold until the beat comes round to its start, which keeps the switch of models in time
  // with it.
  const int32_t phase = beat ? (int32_t)beat->m_ActPhase : -1;
  VKDiffMorph *morphs[6];
  if (status == STRUCK && (phase == 0 || phase == 1)) {
    MorphList(t, morphs);
    for (VKDiffMorph *m : morphs)
      if (m) m->Deactivate(1);
    if (VKBrick *fib = TRBrickOf(t.m_HeartFibrillationBrick)) fib->Activate();
    TRSetState(this, status, FIBRILLATING, "status");
    fibcounter = t.m_FibrillationTime;
  }
  if (status == FIBRILLATING) {
    // The strengths are 2 to 4 and 5 to 9, drawn afresh each frame.
    const int32_t a = VKCRand() % 3 + 2;
    const int32_t b = VKCRand() % 5 + 5;
    Rumble(a, b);
    fibcounter -= 1;
    if (fibcounter <= 0) {
      // Gives back the energy the strike took, because no charge came in time.
      energycounter += 1;
      TRSetState(this, status, RECOVERING, "status");
    }
  }
  if (status == RECOVERING) {
    MorphList(t, morphs);
    for (VKDiffMorph *m : morphs)
      if (m) m->Activate(1);
    // The counterpart of the Activate at the start of the fibrillation; the six morphs take over
    // again.
    if (VKBrick *fib = TRBrickOf(t.m_HeartFibrillationBrick)) fib->Deactivate();
    TRSetState(this, status, CALM, "status");
  }
  if (puru > 0) {
    // The range shrinks as the rumble runs out: 2 to 11 with 20 frames left, just 2 with one left.
    // As puru is above 0 here, the divisor is at least 1.
    const int32_t a = VKCRand() % ((puru + 1) / 2) + 2;
    const int32_t b = VKCRand() % 5 + 5;
    Rumble(a, b);
    puru -= 1;
  }
  if (status == DYING && phase == 0) {
    TRSetState(this, status, ENDING, "status");
    // Set after the rumble block, so the death rumble begins in the next frame, while EndFrame
    // already runs in this one.
    puru = kDeathRumble;
  }
  if (status == ENDING) EndFrame(t);
}

// The heart's ending as a timeline, counted from 1. Steps tested with == happen once; those tested
// with >= go on in each later frame, since no step here leaves the ENDING state.
void PHeartExplosion::EndFrame(const PHeartExplosionProps &t) {
  endcounter += 1;
  const int32_t e = endcounter;
  if (e == 20 || e == 30 || e == 42 || e == 50 || e == 150 || e == 180) TRTrace("heart %d end frame %d", (int)GetID(), (int)e);
  if (e == 20) ActivateAct(t.m_BoomAction1);
  if (e == 30) {
    for (int32_t id : {(int32_t)t.m_NewExplosion, (int32_t)t.m_NewModel1, (int32_t)t.m_NewModel2, (int32_t)t.m_NewModel3,
                       (int32_t)t.m_NewModel4, (int32_t)t.m_NewModel5, (int32_t)t.m_NewModel6, (int32_t)t.m_NewModel7,
                       (int32_t)t.m_NewModel8, (int32_t)t.m_NewModel9})
      if (VKBrick *b = TRBrickOf(id)) b->SetFlag(VKF_ACTIVE);
    for (int32_t id : {(int32_t)t.m_OldModel1, (int32_t)t.m_OldModel2})
      if (VKBrick *b = TRBrickOf(id)) {
        // The old models are both stopped and hidden in the frame that activates the new ones, so
        // the two sets do not show together.
        b->ClrFlag(VKF_ACTIVE);
        b->SetFlag(VKF_HIDDEN);
      }
    DeactivateAct(t.m_Act1);
  }
  if (e == 30 || e == 50) {
    ActivateAct(t.m_CameraExplodeActEnd);
    TRPlaySound(t.m_AmoebaSoundID, 0);
  }
  if (e == 42) TRPlaySound(t.m_AmoebaSoundID, 0);
  if (e >= 42)
    if (VKBrick *piece = TRBrickOf(t.m_NewModel1)) {
      // Sinks by 0.1 a frame from frame 42 on, with no lower limit.
      VKVect p = TRLocalPos(piece);
      p.y -= 0.1f;
      PlaceAt(piece, p);
    }
  if (e >= 61)
    if (VKModel *m = TRBrickAs<VKModel>(t.m_NewModel2, VKModel::Factory()->m_nType))
      if (VKMesh *mesh = m->GetMesh())
        for (int32_t i = 0; i < mesh->GetMaterialNum(); i++) {
          if (VKMaterial *mat = mesh->GetMaterial(i)) mat->SetTransparency(transp);
          // The value is set before it grows, so the first material starts from 0 in frame 61. The
          // step is taken once per material: a mesh with one material gets to 1 in frame 95, one
          // with several sooner.
          if (transp < 1.0f) transp = std::fmin(transp + 0.03f, 1.0f);
        }
  if (VKBrick *poison = TRBrickOf(t.m_Poison)) {
    VKVect p = TRLocalPos(poison);
    // Falls in every frame of the ending, from the first: 75 units by frame 150.
    p.y -= 0.5f;
    PlaceAt(poison, p);
  }
  if (e == 150) ActivateAct(t.m_EndMovieAction);
  if (e >= 151) {
    // Goes from 1 to 0 in about 20 frames, so the fade is done near frame 170, before the load
    // action at 180.
    backtransp = std::fmax(backtransp - 0.05f, 0.0f);
    if (VKBrick *back = TRBrickOf(t.m_BlackBack)) {
      back->SetFlag(VKF_ACTIVE);
      VKMaterial *mat = nullptr;
      // Each cast is valid only after its own class test, as the two sprite classes hold their
      // material separately. A brick of another class is activated but not faded.
      if (back->IsDerivedFrom(VKSpriteFactoryInstance.m_nType))
        mat = VKMaterialOf(static_cast<VKSprite *>(back)->m_MaterialID.m_ID.GetRes());
      else if (back->IsDerivedFrom(VK3dSpriteFactoryInstance.m_nType))
        mat = VKMaterialOf(static_cast<VK3dSprite *>(back)->m_MaterialID.m_ID.GetRes());
      if (mat) mat->SetTransparency(backtransp);
    }
  }
  if (e == 180) ActivateAct(t.m_LoadAction);
}

// --- PHeartShield -----------------------------------------------------------------------

void PHeartShield::OnActivate() {
  status = 0;
  pushframes = 0;
  aramlas_vect = VKVect{};
}

void PHeartShield::OnAutoCollision(VKColiInfo *, int) {
  const PHeartShieldProps &t = VKTemplateOf<PHeartShieldProps>(this, PHeartShieldFactoryInstance);
  // Status 1 marks a hit that Execute has yet to show, 2 a running show, 0 rest. A hit during a
  // show sets it back to 1, which restarts the show at full length.
  TRSetState(this, status, 1, "status");
  pushframes = kPush;
  VKBrick *owner = GetOwner();
  // The push is replaced, not added to, so contacts in successive frames keep it at m_Strength,
  // pointing from the shield to the player.
  aramlas_vect = VKVect{};
  if (owner && trZuvo) {
    aramlas_vect = TRWorldPos(trZuvo) - TRWorldPos(owner);
    aramlas_vect.Normalize();
    aramlas_vect *= (float)t.m_Strength;
    aramlas_vect.w = 0;
  }
  if (kxTrembo) TRSend(kxTrembo, TRMSG_SHIELDHIT);
}

void PHeartShield::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  const PHeartShieldProps &t = VKTemplateOf<PHeartShieldProps>(this, PHeartShieldFactoryInstance);
  if (status == 1) {
    // The block below takes off one frame in this same call, so with kShow 10 the shield is hidden
    // again in the tenth call, counting this one.
    counter = kShow;
    TRSetState(this, status, 2, "status");
    owner->ClrFlag(VKF_HIDDEN);
    if (VKAct *a = TRActOf(t.m_Act1)) RestartAct(a);
    TRPlaySound(t.m_SoundID, 0);
  }
  // A show that starts counts its first frame at once.
  if (status == 2) {
    counter -= 1;
    if (counter == 0) {
      TRSetState(this, status, 0, "status");
      DeactivateAct(t.m_Act1);
      owner->SetFlag(VKF_HIDDEN);
    }
  }
  // The push ends after kPush frames, or earlier if FadePush has brought it under its limit. It
  // runs independently of the show.
  if (pushframes > 0) {
    FadePush(aramlas_vect);
    pushframes -= 1;
  }
}

// --- PHeartSound ------------------------------------------------------------------------

void PHeartSound::OnActivate() {
  // One activation plays one pair of sounds: the first here, the second kSecond frames later in
  // Execute, which then stops the act. Each further pair needs a new activation.
  const PHeartSoundProps &t = VKTemplateOf<PHeartSoundProps>(this, PHeartSoundFactoryInstance);
  TRPlaySound(t.m_Sound1ID, 0);
  counter = 0;
}

void PHeartSound::Execute() {
  const PHeartSoundProps &t = VKTemplateOf<PHeartSoundProps>(this, PHeartSoundFactoryInstance);
  if (++counter == kSecond) {
    TRPlaySound(t.m_Sound2ID, 0);
    Deactivate(1);
  }
}

// --- PCameraExplosion -------------------------------------------------------------------

void PCameraExplosion::OnActivate() {
  const PCameraExplosionProps &t = VKTemplateOf<PCameraExplosionProps>(this, PCameraExplosionFactoryInstance);
  // Execute divides by m_Phases, so a count of zero or less is refused here and tested again
  // there.
  if (t.m_Phases <= 0) {
    TRRefuse(this, "a shake of no frames");
    return;
  }
  xcounter = ycounter = zcounter = 0;
  phasecounter = t.m_Phases;
  xamp = t.m_XAmp;
  yamp = t.m_YAmp;
  zamp = t.m_ZAmp;
}

void PCameraExplosion::Execute() {
  const PCameraExplosionProps &t = VKTemplateOf<PCameraExplosionProps>(this, PCameraExplosionFactoryInstance);
  VKBrick *target = TRBrickOf(t.m_CameraID);
  // Without a camera the shake moves the brick that owns this act.
  if (!target) target = GetOwner();
  if (!target || t.m_Phases <= 0) {
    Deactivate(1);
    return;
  }
  VKVect p = TRLocalPos(target);
  // The offset is added to the current position, not to a remembered one, so the shake sums up
  // over the frames and works on top of other movement. With m_XMult 36 a swing takes 10 frames;
  // the first frame has sine 0 and moves nothing.
  p.x += PDegreeSin((float)xcounter * t.m_XMult) * xamp;
  p.y += PDegreeSin((float)ycounter * t.m_YMult) * yamp;
  p.z += PDegreeSin((float)zcounter * t.m_ZMult) * zamp;
  PlaceAt(target, p);
  // After 360 frames the angle is 360 times the multiplier, a whole number of turns for a whole
  // multiplier, so the wrap causes no jump there.
  if (++xcounter == 360) xcounter = 0;
  if (++ycounter == 360) ycounter = 0;
  if (++zcounter == 360) zcounter = 0;
  phasecounter -= 1;
  if (phasecounter == 0) Deactivate(1);
  // The amplitude falls in a straight line to 0: with m_Phases 20 and m_XAmp 0.2, 15 frames are
  // left after the fifth and the amplitude is 0.15.
  xamp = (float)phasecounter * t.m_XAmp / (float)t.m_Phases;
  yamp = (float)phasecounter * t.m_YAmp / (float)t.m_Phases;
  zamp = (float)phasecounter * t.m_ZAmp / (float)t.m_Phases;
}
