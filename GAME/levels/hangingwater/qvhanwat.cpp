// The hanging-water stage: the player in floating water, its camera, the
// bubble carriers, the tube switches and tubes, the stage devices and the
// charged eggs.
#include "GAME/levels/hangingwater/qvhanwat.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/envirfx.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/fx/qvglow.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/fx/qvparticle.h"
#include "GAME/fx/qvring.h"
#include "GAME/fx/qvservice.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkbox.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkpath.h"

// Runs the hanging-water stage as acts that work together through two shared states. The first is
// the player act's record of being in water and in which body: it probes water surfaces along the
// player's path each frame and carries one water definition along, while bubbles and tube switches
// change the record when they take the player in, burst or drain. The second is the stage store of
// eight integers, through which switches, tubes, eggs and the dizziness act signal each other.
// Acts find one another by ID or class when needed, and most steps are skipped when nothing is
// found.
QVHangingZuvoActFactory QVHangingZuvoActFactoryInstance("QVHangingZuvoAct", VKBrick::Factory);
QVHangingWaterCameraFactory QVHangingWaterCameraFactoryInstance("QVHangingWaterCamera", VKBrick::Factory);
QVBubbleCarrierGenActFactory QVBubbleCarrierGenActFactoryInstance("QVBubbleCarrierGenAct", VKBrick::Factory);
QVBubbleCarrierActFactory QVBubbleCarrierActFactoryInstance("QVBubbleCarrierAct", VKBrick::Factory);
QVJumpingBubbleActFactory QVJumpingBubbleActFactoryInstance("QVJumpingBubbleAct", VKBrick::Factory);
QVHangingWaterSwitchFactory QVHangingWaterSwitchFactoryInstance("QVHangingWaterSwitch", VKBrick::Factory);
QVWaterTubeFallFactory QVWaterTubeFallFactoryInstance("QVWaterTubeFall", VKBrick::Factory);
QVStateCheckFactory QVStateCheckFactoryInstance("QVStateCheck", VKBrick::Factory);
QVZuvoChirpFactory QVZuvoChirpFactoryInstance("QVZuvoChirp", VKBrick::Factory);
QVAbyssFactory QVAbyssFactoryInstance("QVAbyss", VKBrick::Factory);
QVMutaEggFactory QVMutaEggFactoryInstance("QVMutaEgg", VKBrick::Factory);
QVMutaDizzyFactory QVMutaDizzyFactoryInstance("QVMutaDizzy", VKBrick::Factory);

VK_REGISTER_FIELDS(QVHangingZuvoAct, QV_HANGINGZUVO_FIELDS)
VK_REGISTER_FIELDS(QVBubbleCarrierGenAct, QV_CARRIERGEN_FIELDS)
VK_REGISTER_FIELDS(QVJumpingBubbleAct, QV_JUMPINGBUBBLE_FIELDS)
VK_REGISTER_FIELDS(QVHangingWaterSwitch, QV_HWSWITCH_FIELDS)
VK_REGISTER_FIELDS(QVWaterTubeFall, QV_TUBEFALL_FIELDS)
VK_REGISTER_FIELDS(QVStateCheck, QV_STATECHECK_FIELDS)
VK_REGISTER_FIELDS(QVAbyss, QV_ABYSS_FIELDS)
VK_REGISTER_FIELDS(QVMutaDizzy, QV_MUTADIZZY_FIELDS)

QVHangingZuvoAct::QVHangingZuvoAct() { QV_HANGINGZUVO_FIELDS(VK_FIELD_DEFAULT) }
QVHangingZuvoActProps::QVHangingZuvoActProps() { QV_HANGINGZUVO_FIELDS(VK_FIELD_DEFAULT) }
QVHangingZuvoAct::~QVHangingZuvoAct() = default;
QVBubbleCarrierGenAct::QVBubbleCarrierGenAct() { QV_CARRIERGEN_FIELDS(VK_FIELD_DEFAULT) }
QVBubbleCarrierGenActProps::QVBubbleCarrierGenActProps() { QV_CARRIERGEN_FIELDS(VK_FIELD_DEFAULT) }
QVJumpingBubbleAct::QVJumpingBubbleAct() { QV_JUMPINGBUBBLE_FIELDS(VK_FIELD_DEFAULT) }
QVJumpingBubbleActProps::QVJumpingBubbleActProps() { QV_JUMPINGBUBBLE_FIELDS(VK_FIELD_DEFAULT) }
QVHangingWaterSwitch::QVHangingWaterSwitch() { QV_HWSWITCH_FIELDS(VK_FIELD_DEFAULT) }
QVHangingWaterSwitchProps::QVHangingWaterSwitchProps() { QV_HWSWITCH_FIELDS(VK_FIELD_DEFAULT) }
QVWaterTubeFall::QVWaterTubeFall() { QV_TUBEFALL_FIELDS(VK_FIELD_DEFAULT) }
QVWaterTubeFallProps::QVWaterTubeFallProps() { QV_TUBEFALL_FIELDS(VK_FIELD_DEFAULT) }
QVStateCheck::QVStateCheck() { QV_STATECHECK_FIELDS(VK_FIELD_DEFAULT) }
QVStateCheckProps::QVStateCheckProps() { QV_STATECHECK_FIELDS(VK_FIELD_DEFAULT) }
QVAbyss::QVAbyss() { QV_ABYSS_FIELDS(VK_FIELD_DEFAULT) }
QVAbyssProps::QVAbyssProps() { QV_ABYSS_FIELDS(VK_FIELD_DEFAULT) }
QVMutaDizzy::QVMutaDizzy() { QV_MUTADIZZY_FIELDS(VK_FIELD_DEFAULT) }
QVMutaDizzyProps::QVMutaDizzyProps() { QV_MUTADIZZY_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *QVHangingZuvoAct::GetActFactory() { return &QVHangingZuvoActFactoryInstance; }
VKActFactory *QVHangingWaterCamera::GetActFactory() { return &QVHangingWaterCameraFactoryInstance; }
VKActFactory *QVBubbleCarrierGenAct::GetActFactory() { return &QVBubbleCarrierGenActFactoryInstance; }
VKActFactory *QVBubbleCarrierAct::GetActFactory() { return &QVBubbleCarrierActFactoryInstance; }
VKActFactory *QVJumpingBubbleAct::GetActFactory() { return &QVJumpingBubbleActFactoryInstance; }
VKActFactory *QVHangingWaterSwitch::GetActFactory() { return &QVHangingWaterSwitchFactoryInstance; }
VKActFactory *QVWaterTubeFall::GetActFactory() { return &QVWaterTubeFallFactoryInstance; }
VKActFactory *QVStateCheck::GetActFactory() { return &QVStateCheckFactoryInstance; }
VKActFactory *QVZuvoChirp::GetActFactory() { return &QVZuvoChirpFactoryInstance; }
VKActFactory *QVAbyss::GetActFactory() { return &QVAbyssFactoryInstance; }
VKActFactory *QVMutaEgg::GetActFactory() { return &QVMutaEggFactoryInstance; }
VKActFactory *QVMutaDizzy::GetActFactory() { return &QVMutaDizzyFactoryInstance; }

namespace {

// Collision groups of the stage.
constexpr int32_t kSurface = 0x2000000;     // a water body's surface
constexpr int32_t kSwitchedOff = 0x400000;  // passed by the surface probes
constexpr int32_t kSilent = 0x1000000;      // crossed without sound
constexpr int32_t kDeadly = 0x800000;       // kills in hanging-water mode
// Range of the water definition around a player inside a body.
constexpr float kWaterRange = 50.0f;
// A render setting bit of the toggle switch's shown object.
constexpr int32_t kSortedBit = 0x2000000, kStaticLightBit = 0x800;

uint32_t Now() { return (uint32_t)TRExecFrame(); }
bool Reached(uint32_t stamp) { return Now() >= stamp; }

// The act's template when it is of the act's class, else null.
template <class Props>
Props *TemplateAs(VKAct *act, const VKActFactory &factory) {
  // The class test guards the cast. Writes through the result go to the template and not to the
  // act, which is how switches and tubes record used-up or fallen states beyond the running act.
  VKActProps *t = act->GetProps();
  return t && factory.m_nType && t->IsDerivedFrom(factory.m_nType) ? static_cast<Props *>(t) : nullptr;
}

VKModel *ModelOf(VKBrick *b) {
  return b && b->IsDerivedFrom(VKModelFactoryInstance.m_nType) ? static_cast<VKModel *>(b) : nullptr;
}

void SetModelAlpha(VKBrick *b, float a) {
  if (VKModel *m = ModelOf(b)) m->m_ModelAlpha = a;
}

// Only the two flags are changed here; Activate is not called.
void Show(VKBrick *b) {
  if (!b) return;
  b->SetFlag(VKF_ACTIVE);
  b->ClrFlag(VKF_HIDDEN);
}

void Hide(VKBrick *b) {
  if (!b) return;
  b->ClrFlag(VKF_ACTIVE);
  b->SetFlag(VKF_HIDDEN);
}

// --- local sounds ---

VKCacheID *SfxEntry(int k) {
  QVLocalSfx *s = QVLocalSfx::QVSfx;
  return s && k >= 0 && s->m_sfx.m_nCount > k ? &s->m_sfx.m_pArray[k] : nullptr;
}

// Entry k on a brick with a fade envelope under a user id.
void SfxFadeOn(int k, int user, VKBrick *b, float range, int fadein, int fadeout, int hold, int loop, int unique) {
  VKCacheID *id = SfxEntry(k);
  if (id && b) QVLocalSfx::QVSfx->SfxFade(*id, user, b, range, 1.0f, fadein, fadeout, hold, loop, unique);
}

void SfxStop(int user, int mode) {
  if (QVLocalSfx *s = QVLocalSfx::QVSfx) s->Stop(user, mode);
}

// --- the stage store ---

QVStageProcess *Store() { return QVStageProcess::QVStage; }

// The store value n (0 .. 7); null outside that range or without a store.
VKPropInt *StoreValue(int32_t n) {
  // Hands out the live value, so writing through the pointer changes the store. Callers that must
  // tell a missing store from a stored 0 use this and not StoreGet.
  QVStageProcess *s = Store();
  if (!s) return nullptr;
  VKPropInt *v[8] = {&s->m_state0, &s->m_state1, &s->m_state2, &s->m_state3,
                     &s->m_state4, &s->m_state5, &s->m_state6, &s->m_state7};
  return n >= 0 && n < 8 ? v[n] : nullptr;
}

int32_t StoreGet(int32_t n) {
  VKPropInt *v = StoreValue(n);
  return v ? (int32_t)*v : 0;
}

void StoreSet(int32_t n, int32_t value) {
  if (VKPropInt *v = StoreValue(n)) *v = value;
}

TREnvirDef *WaterDefOf(int32_t id) { return TRBrickAs<TREnvirDef>(id, TREnvirDefFactoryInstance.m_nType); }

}  // namespace

// === the player in hanging water ========================================================

QVHangingZuvoAct *QVHangingZuvoAct::OfPlayer() {
  // Looks only at the last act on the player brick. If another act is placed after it, callers get
  // null and behave as if there were no hanging water.
  VKAct *a = trZuvo ? trZuvo->GetLastAct() : nullptr;
  return a && a->IsDerivedFrom(QVHangingZuvoActFactoryInstance.m_nType) ? static_cast<QVHangingZuvoAct *>(a)
                                                                         : nullptr;
}

void QVHangingZuvoAct::WaterRange(float range) {
  if (TREnvirDef *w = m_pWaterLevel) w->m_Range = range;
}

// Leaves m_inlake alone: if it is still set, the next Cross that finds the player above water
// clears it and starts the air sound. A bubble that the player leaves clears it itself.
void QVHangingZuvoAct::PutOutside() {
  m_WaterBodyID = 0;
  WaterRange(0.0f);
  TRSetState(this, m_inside.m_Value, 0, "m_inside");
}

// The ID test keeps a draining tube from putting out a player who is in some other body by now.
void QVHangingZuvoAct::SwitchOffWaterBody(int id) {
  if (m_WaterBodyID == id) PutOutside();
}

// Turns each splash brick so that its y axis follows the surface normal. The w of the old row is
// kept, and BuildFromYZ then makes the other axes fit the new y.
void QVHangingZuvoAct::UpdateSplash(VKVect &n) {
  for (int32_t i = m_SplashID.m_nCount - 1; i >= 0; i--) {
    VKBrick *b = TRBrickOf(m_SplashID.m_pArray[i]);
    if (!b) continue;
    VKVect y = n;
    y.w = b->mtx.m_Value.vy.w;
    b->mtx.m_Value.vy = y;
    b->mtx.m_Value.BuildFromYZ();
    b->InvalidatePos(0);
  }
}

void QVHangingZuvoAct::OnActivate() {
  VKBrick *owner = GetOwner();
  m_pWaterLevel = WaterDefOf(m_WaterLevelID);
  if (!m_pWaterLevel) {
    TRRefuse(this, "no water definition");
    return;
  }
  m_pZuvoAct = TRFirstActAs<DolphCtrl>(owner, DolphCtrlFactoryInstance.m_nType);
  if (!m_pZuvoAct) {
    TRRefuse(this, "not on the player brick");
    return;
  }
  // Starting the path at the present position gives the first frame no stretch to cross a surface
  // on.
  m_vprev = TRWorldPos(owner);
  for (VKVect &v : m_vres) v = VKVect{};
  const bool hanging = m_hangingwaters != 0;
  if (m_inside) {
    WaterRange(kWaterRange);
    m_depth = 1.0f;
    m_inlake = 1;
    if (hanging) SfxStop(USER_AIR, 2);
  } else {
    WaterRange(0.0f);
    m_depth = 0.0f;
    m_inlake = 0;
  }
  m_current = 0;
  m_currentad = Now();
  if (hanging) {
    SfxStop(USER_CURRENT1, 2);
    SfxStop(USER_CURRENT2, 2);
    SfxStop(USER_CURRENT3, 2);
  }
  m_die = 0;
  m_diefade = 0.0f;
  // Even a player who starts inside has no body yet; the ID is filled in by the first surface
  // crossed or bubble entered.
  m_WaterBodyID = 0;
  m_state = 1;
}

// Execute runs first so that the water record and definition fit the restored position. The depth
// of -1 then counts as under water in Cross until the actor's depth is worked out again.
void QVHangingZuvoAct::OnRestore(int arg) {
  if (arg != 0 || !IsOnFlag(VKF_ACTIVE)) return;
  Execute();
  DolphCtrl *pl = m_pZuvoAct;
  VKBrick *owner = GetOwner();
  if (!pl || !owner || !owner->IsDerivedFrom(TRActorFactoryInstance.m_nType)) return;
  TRActor *actor = static_cast<TRActor *>(owner);
  pl->Revive(actor);
  actor->m_depth = -1.0f;
}

// Walks m_die through 1 start the fade, 2 darken, 3 ask for death and 4 wait for revival. It
// returns false only while darkening, which holds up the rest of Execute. In hanging mode a deadly
// surface or a fall faster than 2.88 starts it, otherwise being 100 below the template's height
// and still falling.
bool QVHangingZuvoAct::Dying(DolphCtrl *pl) {
  VKBrick *owner = GetOwner();
  bool trigger;
  if (m_hangingwaters) {
    VKPrim *last = pl->LastColliPrim();
    trigger = (last && ((int32_t)last->m_SensorGroup & kDeadly)) || pl->m_v.y < -2.88f;
  } else {
    VKBrickProps *t = owner->GetProps();
    const float start = t ? t->mtx.m_Value.t.y : owner->mtx.m_Value.t.y;
    trigger = owner->mtx.m_Value.t.y < start - 100.0f && pl->m_v.y < -0.1f;
  }
  if (trigger && m_die == 0) TRSetState(this, m_die, 1, "m_die");
  if (m_die == 0) return true;
  if (m_die == 1) {
    VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
    auto *fade = root ? static_cast<QVFade *>(QVCreateBrick(QVFade::Factory())) : nullptr;
    if (fade) {
      fade->Init(nullptr);
      fade->SetFlag(VKF_MTXDIRTY);
      fade->mtx.m_Value.MakeIdentity();
      root->AddChild(fade);
      fade->m_fadein = 50;
      // The long duration keeps the screen dark until state 4 removes the fade.
      fade->m_duration = 1000000;
      fade->SetFlag(VKF_ACTIVE);
      fade->InvalidatePos(0);
    }
    m_pfade = fade;
    m_diefade = 0.0f;
    TRSetState(this, m_die, 2, "m_die");
  }
  if (m_die == 2) {
    // The rest to go shrinks by 8% a frame, so 0.99 is reached after 56 frames, past the 50 given
    // to the fade-in: the player dies only once the screen is dark.
    m_diefade += (1.0f - m_diefade) * 0.08f;
    if (m_diefade < 0.99f) return false;
    TRSetState(this, m_die, 3, "m_die");
  }
  if (m_die == 3) {
    // Sent again each frame until the controller reports the death, so a message that has no
    // effect does not stall the sequence.
    TRSend(owner, TRMSG_DIEM);
    if (pl->m_Dead) TRSetState(this, m_die, 4, "m_die");
  } else if (m_die == 4 && !pl->m_Dead) {
    // Reached once the player lives again. The fade is only flagged for deletion, and the handle
    // is dropped so that the next death makes a new one.
    if (VKBrick *fade = m_pfade) {
      fade->ClrFlag(VKF_ACTIVE);
      fade->SetFlag(VKF_HIDDEN | VKF_DELETE);
    }
    m_pfade = nullptr;
    TRSetState(this, m_die, 0, "m_die");
  }
  return true;
}

// Returns the first brick hit in chain order, which need not be the nearest one. `ci` describes
// that hit and is meaningful only when the result is not null.
VKBrick *QVHangingZuvoAct::FirstHit(VKBrick *chain, VKPrimSection &line, const VKVect &a, const VKVect &b,
                                    bool skipOff, VKColiInfo &ci) {
  line.p1.m_Value = a;
  line.p2.m_Value = b;
  line.m_AttackGroup = kSurface;
  line.m_pNext = nullptr;
  for (VKBrick *c = chain; c; c = c->GetChain()) {
    // Cleared for each brick, or the hit flag of a passed-over brick would be taken for a hit on
    // the next.
    ci = VKColiInfo{};
    ci.flags = VKCOLI_WORLDPOS | VKCOLI_WORLDNORM;
    c->CheckPrimAttacking(&line, 1, nullptr, nullptr, &ci, kSurface);
    if (!(ci.flags & VKCOLI_HIT) || !ci.sensor.prim) continue;
    if (skipOff && ((int32_t)ci.sensor.prim->m_SensorGroup & kSwitchedOff)) continue;
    return c;
  }
  return nullptr;
}

void QVHangingZuvoAct::PushBack(VKBrick *chain, const VKVect &P, const VKMatrix &W) {
  const VKVect &X = W.vx, &Y = W.vy, &Z = W.vz;
  // Three feelers spread 4 units around the player in a triangle, up, down left and down right,
  // each ending one unit back along Z. The factor 2.8284 is 4 / sqrt(2), so the diagonal ones
  // reach as far as the upper one.
  const VKVect q[3] = {P + Y * 4.0f - Z, P - (X + Y) * 2.8284f - Z, P + (X - Y) * 2.8284f - Z};
  VKVect sum{};
  for (int i = 0; i < 3; i++) {
    VKColiInfo ci;
    if (FirstHit(chain, m_probe, P, q[i], true, ci)) {
      // The nearer the surface, the stronger the push: a hit at distance 1 gives 1.5, at 2 gives
      // 1.0 and at 4 gives 0. Each feeler eases 2% toward its target and loses 5% a frame without
      // a hit, so the push comes and goes softly.
      const float d = (ci.sensor.cpos - P).GetLength();
      const float s = 2.0f * (1.0f - d / 4.0f);
      const VKVect target = ci.sensor.cnorm * s;
      m_vres[i] += (target - m_vres[i]) * 0.02f;
    } else {
      m_vres[i] += (VKVect{} - m_vres[i]) * 0.05f;
    }
    m_vres[i].w = 0.0f;
    sum += m_vres[i];
  }
  // Normals point out of the water, as Cross relies on too, so the negated sum drives the player
  // back inward.
  TRSendVector(GetOwner(), TRMSG_CURR, -sum);
}

void QVHangingZuvoAct::Cross(VKBrick *chain, const VKVect &P, DolphCtrl *pl) {
  VKBrick *owner = GetOwner();
  const bool hanging = m_hangingwaters != 0;
  VKColiInfo ci;
  VKBrick *body = FirstHit(chain, m_cross, P, m_vprev, false, ci);
  if (body) {
    VKVect n = ci.sensor.cnorm;
    n.w = 0.0f;
    // The sign tells the direction through the surface. With the normal straight up and the last
    // position 2 above it, f is -2 and the player enters; from 2 below it is +2 and the player
    // leaves.
    const float f = (ci.sensor.cpos - m_vprev) * n;
    const int32_t id = body->GetID();
    const bool silent = ((int32_t)ci.sensor.prim->m_SensorGroup & kSilent) != 0;
    const char *how = "grazes";
    if (!m_inside && f < 0.0f) {
      how = "in";
      if (hanging && !silent) {
        SfxStop(USER_AIR, 2);
        QVLocalSfxOn(SFX_IN, owner, 200.0f, 1.0f);
      }
      WaterRange(kWaterRange);
      m_WaterBodyID = id;
      TRSetState(this, m_inside.m_Value, 1, "m_inside");
      m_inlake = 1;
      // Depth 0 puts the carried water surface at the player's own height; Execute then raises it
      // over the next frames instead of jumping there.
      m_depth = 0.0f;
      pl->m_v = pl->m_v * 0.5f;
      for (VKVect &v : m_vres) v = VKVect{};
    } else if (m_inside && f < 0.0f) {
      // Passing from one body into an overlapping one: the player stays inside and only the ID
      // changes, so that draining the old body no longer matters.
      how = "within";
      m_WaterBodyID = id;
    } else if (m_inside) {
      how = "out";
      if (hanging && !silent) {
        SfxFadeOn(SFX_AIR, USER_AIR, owner, 200.0f, 8, 8, 1000000, 1, 1);
        QVLocalSfxOn(SFX_OUT, owner, 200.0f, 1.0f);
      }
      m_WaterBodyID = 0;
      WaterRange(0.0f);
      TRSetState(this, m_inside.m_Value, 0, "m_inside");
      m_inlake = 0;
      m_depth = 0.0f;
    }
    TRTrace("QVHangingZuvoAct %d crosses %d %s", (int)GetID(), (int)id, how);
    UpdateSplash(n);
    return;
  }
  // Reached only when no hanging surface was crossed. The actor's own depth then decides about
  // ordinary water, where 0 or less counts as under water.
  const float depth = owner->IsDerivedFrom(TRActorFactoryInstance.m_nType) ? static_cast<TRActor *>(owner)->m_depth
                                                                            : TR_NO_WATER;
  if (!m_inlake && depth <= 0.0f) {
    m_inlake = 1;
    if (hanging) SfxStop(USER_AIR, 2);
    VKVect up{0.0f, 1.0f, 0.0f, 0.0f};
    UpdateSplash(up);
  } else if (m_inlake && depth > 0.0f) {
    m_inlake = 0;
    if (hanging) SfxFadeOn(SFX_AIR, USER_AIR, owner, 200.0f, 8, 8, 1000000, 1, 1);
  }
}

// Looks at the current only every 10 frames, with m_current as latch so that a lasting current
// does not restart the loops. Whether the player moves fast enough for the first two sounds is
// tested once, when the current begins.
void QVHangingZuvoAct::CurrentSounds(DolphCtrl *pl) {
  if (!m_hangingwaters || !Reached(m_currentad)) return;
  m_currentad = Now() + 10u;
  VKBrick *owner = GetOwner();
  // Squared lengths are compared: 0.0001 stands for a strength of 0.01, and 0.1 for about 0.32.
  const float curr = pl->m_OldCurr.GetLength2();
  if (curr > 0.0001f) {
    if (m_current) return;
    if (pl->m_v.GetLength2() > 0.1f) {
      SfxFadeOn(SFX_CURRENT1, USER_CURRENT1, owner, 200.0f, 30, 30, 1000000, 1, 1);
      SfxFadeOn(SFX_CURRENT2, USER_CURRENT2, owner, 200.0f, 30, 30, 1000000, 1, 1);
    }
    if (curr > 0.1f) SfxFadeOn(SFX_CURRENT3, USER_CURRENT3, owner, 200.0f, 30, 30, 1000000, 1, 1);
    m_current = 1;
  } else if (m_current) {
    SfxStop(USER_CURRENT1, 2);
    SfxStop(USER_CURRENT2, 2);
    SfxStop(USER_CURRENT3, 2);
    m_current = 0;
  }
}

void QVHangingZuvoAct::Execute() {
  VKBrick *owner = GetOwner();
  DolphCtrl *pl = m_pZuvoAct;
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
  if (!owner || !pl || !root) return;
  if (!Dying(pl)) return;

  const VKMatrix &W = owner->GetAbsMatrix();
  const VKVect P{W.t.x, W.t.y, W.t.z, 0.0f};
  if (m_state == 0) {
    if (pl->m_Dead) return;
    // While dead the path is not tracked. It restarts at the present position, so the jump to the
    // revival place is not probed as one long crossing.
    m_vprev = P;
    TRSetState(this, m_state, 1, "m_state");
  } else if (pl->m_Dead) {
    pl->m_v = VKVect{};
    const QVHangingZuvoActProps *t = TemplateAs<QVHangingZuvoActProps>(this, QVHangingZuvoActFactoryInstance);
    // Death puts the water record back to the template's starting value, or to inside when there
    // is no template. State 0 then waits for the revival.
    TRSetState(this, m_inside.m_Value, t ? (int32_t)t->m_inside : 1, "m_inside");
    WaterRange(m_inside ? kWaterRange : 0.0f);
    TRSetState(this, m_state, 0, "m_state");
    return;
  }

  VKBox box;
  // The box holds this frame's path for Cross, and the margin of 4 covers the feelers of PushBack,
  // so one search serves both.
  box.Construct(m_vprev, P);
  box.minx -= 4.0f;
  box.miny -= 4.0f;
  box.minz -= 4.0f;
  box.maxx += 4.0f;
  box.maxy += 4.0f;
  box.maxz += 4.0f;
  VKBrick *chain = root->SensorPrimsWithin(box, kSurface, nullptr, nullptr);

  // Uses last frame's water state, before Cross may change it.
  if (m_inside) PushBack(chain, P, W);
  Cross(chain, P, pl);

  if (m_inside) {
    if (TREnvirDef *w = m_pWaterLevel) {
      w->mtx.m_Value.t.x = P.x;
      // At full depth with a range of 50 the definition sits 25 above the player; at depth 0 it is
      // level with the player. Depth is eased afterwards, so the frame of entry still uses 0.
      w->mtx.m_Value.t.y = P.y + w->m_Range * m_depth * 0.5f;
      w->mtx.m_Value.t.z = P.z;
      w->InvalidatePos(0);
    }
    m_depth += (1.0f - m_depth) * 0.125f;
  }
  // Must come after Cross, which needs the old position as the far end of its probe.
  m_vprev = P;
  CurrentSounds(pl);
}

// --- the camera ---

void QVHangingWaterCamera::OnActivate() { m_accelparam0 = m_accelparam1 = m_accelparam2 = 0.0f; }

namespace {

// One eased row: current += e * a^2; the error's squared length.
float Ease(VKVect &current, const VKVect &target, float a) {
  // The factor is squared: a = 0.5 moves a quarter of the way. The result is the squared error
  // before the step, which the caller uses to steer the next factor.
  VKVect e = target - current;
  e.w = 0.0f;
  current += e * (a * a);
  return e.GetLength2();
}

}  // namespace

void QVHangingWaterCamera::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner || !trZuvo) return;
  VKMatrix M = trZuvo->GetAbsMatrix();
  M.YRot(VK_PI);
  const VKVect &Y = M.vy, &Z = M.vz;
  const VKVect P = M.t;
  // With Z upright its flattened part is gone, and Y still supplies a horizontal direction. The
  // camera is placed 20 units along d and looks back along it, tilted by half of Z's rise.
  VKVect d = Y - Z;
  d.y = 0.0f;
  d = TRUnitW0(d);
  const VKVect t1 = -d + VKVect{0.0f, 0.5f * Z.y, 0.0f, 0.0f};
  const VKVect t2{0.0f, 1.0f, 0.0f, 0.0f};
  const VKVect t3 = P + d * 20.0f;

  VKMatrix C = owner->GetAbsMatrix();
  float e2 = Ease(C.vz, t1, m_accelparam0);
  // The factor starts at 0 and builds up toward 0.5 (0.0625, 0.117 and so on), so turning sets in
  // gently; an error of exactly 0 resets it for the next move.
  m_accelparam0 = e2 == 0.0f ? 0.0f : m_accelparam0 + (0.5f - m_accelparam0) * 0.125f;
  e2 = Ease(C.vy, t2, m_accelparam1);
  m_accelparam1 = e2 == 0.0f ? 0.0f : m_accelparam1 + (0.5f - m_accelparam1) * 0.125f;
  e2 = Ease(C.t, t3, m_accelparam2);
  // The last term brakes near the goal: at a squared error of 0.5 it halves the factor, and at 10
  // it leaves about 95% of it.
  m_accelparam2 = e2 == 0.0f ? 0.0f : (m_accelparam2 + (0.25f - m_accelparam2) * 0.2f) * e2 / (e2 + 0.5f);

  // Rows eased one by one are no longer at right angles. z is kept, x is taken from y and z, and y
  // is rebuilt from those two.
  VKVect z = TRUnitW0(C.vz), y = TRUnitW0(C.vy), x;
  x.CrossProduct(y, z);
  y.CrossProduct(z, x);
  VKVect t = C.t;
  t.w = 1.0f;
  // The world-space result goes into the local matrix, so the two agree only under a parent
  // without a transform of its own.
  owner->mtx.m_Value.Create(x, y, z, t);
  owner->InvalidatePos(0);
}

// === bubble carriers and jumping bubbles ================================================

namespace {

QVBubbleCarrierAct *CarrierOf(VKBrick *b) {
  return TRFirstActAs<QVBubbleCarrierAct>(b, QVBubbleCarrierActFactoryInstance.m_nType);
}

QVColorize *ColorizeOf(VKAct *a) {
  return a && a->IsDerivedFrom(QVColorize::Factory()->m_nType) ? static_cast<QVColorize *>(a) : nullptr;
}

// A uniform or per-axis scale at a position as a local matrix.
void ScaleAt(VKBrick *b, float sx, float sy, float sz, const VKVect &q) {
  // Rebuilt from identity on each call, so scales do not pile up from frame to frame; any rotation
  // is dropped.
  VKMatrix &m = b->mtx.m_Value;
  m.MakeIdentity();
  m.Scale(sx, sy, sz);
  m.t = VKVect{q.x, q.y, q.z, 1.0f};
  b->InvalidatePos(0);
}

}  // namespace

void QVBubbleCarrierGenAct::OnActivate() {
  VKBrick *owner = GetOwner();
  auto *path = static_cast<VKPath *>(TRBrickOf(m_pathid, VKPathFactoryInstance.m_nType));
  if (!path || path->m_Points.m_nCount < 1) {
    TRRefuse(this, "no path with points");
    return;
  }
  if (!TRBrickOf(m_waterlevelid)) {
    TRRefuse(this, "no water level");
    return;
  }
  // The first child is only the pattern: its template is cloned for each bubble, so it needs both
  // a template and the carrier act.
  VKBrick *proto = owner ? owner->GetFirstChild() : nullptr;
  if (!proto || !proto->GetProps() || !CarrierOf(proto)) {
    TRRefuse(this, "no carrier bubble as first child");
    return;
  }
  m_pathindex = 0;
  m_ad = Now();
}

void QVBubbleCarrierGenAct::Execute() {
  if (!Reached(m_ad)) return;
  // The next release is timed before the checks, so a release that fails also waits the full
  // delay.
  m_ad = Now() + (uint32_t)(int32_t)m_delay;
  // The test for 0 keeps the remainder valid. With a delay of 100 and m_delayrnd 50, the wait
  // stays below 150 frames.
  if (m_delayrnd != 0) m_ad += (uint32_t)(VKNextRandom() % (int32_t)m_delayrnd);
  VKBrick *owner = GetOwner();
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
  auto *path = static_cast<VKPath *>(TRBrickOf(m_pathid, VKPathFactoryInstance.m_nType));
  VKBrick *proto = owner ? owner->GetFirstChild() : nullptr;
  VKBrick *water = TRBrickOf(m_waterlevelid);
  if (!root || !path || path->m_Points.m_nCount < 1 || !proto || !proto->GetProps() || !water) return;
  VKBrick *copy = owner->Clone(proto->GetProps(), 3, 0);
  QVBubbleCarrierAct *carrier = CarrierOf(copy);
  if (!carrier) {
    // A clone without the carrier act could not be steered or end itself, so it is removed at
    // once.
    if (copy) copy->SetFlag(VKF_DELETE);
    return;
  }
  // Takes the path's points in turn: with 3 points the bubbles start at 0, 1, 2, 0 and so on. The
  // absolute value below keeps the index in range should the counter turn negative.
  const int32_t k = m_pathindex % path->m_Points.m_nCount;
  m_pathindex += 1;
  VKVect point = path->m_Points.m_pArray[k < 0 ? -k : k];
  point.w = 0.0f;
  TRSetLocalPos(copy, point);
  copy->InvalidatePos(0);

  // These values must be set before Activate, because the carrier works out its greatest height
  // from m_height there.
  carrier->m_waterlevel = TRWorldPos(water).y;
  carrier->m_height = m_height;
  const float wr = m_windrnd;
  const float u1 = TRRandFrac();
  const float u2 = TRRandFrac();
  VKVect wind = TRUnitW0(m_wind.m_Value);
  owner->GetAbsMatrix().Trf3x3(wind, wind);
  // The scatter is centred on 0 and has no vertical part: with m_windrnd 0.2, a draw of 0.75 gives
  // +0.05. The set wind is brought to length 1 and turned with the owner before the force is
  // applied.
  carrier->m_wind = VKVect{u1 * wr - wr / 2.0f, 0.0f, u2 * wr - wr / 2.0f, 0.0f} + wind * m_windforce;
  carrier->m_wind.w = 0.0f;
  carrier->Activate(0);
  copy->ClrFlag(VKF_HIDDEN);
  copy->SetFlag(VKF_ACTIVE);
  TRTrace("QVBubbleCarrierGenAct %d releases %d at point %d", (int)GetID(), (int)copy->GetID(), (int)k);
}

void QVBubbleCarrierAct::OnActivate() {
  VKBrick *owner = GetOwner();
  VKSphere s;
  owner->GetBoundingSphere(s);
  m_maxrad = s.r;
  m_inside = 0;
  const float u1 = TRRandFrac();
  // The greatest scale lies between 0.1 and 0.6 and the middle one between 0.25 and 1. The product
  // below makes the bubble start small: 0.35 and 0.625 give about 0.077.
  m_maxscale = 0.1f + 0.5f * u1;
  const float u2 = TRRandFrac();
  m_midscale = 0.25f + 0.75f * u2;
  m_scale = m_scaley = m_maxscale * m_maxscale * m_midscale;
  // Bigger bubbles rise less high. The scales 0.35 and 0.625 give k = 0.844 and so 71% of
  // m_height, while the largest pair gives k = 0.375 and only 14%.
  const float k = (0.6f - (m_maxscale - 0.1f) * (m_midscale - 0.25f)) / 0.6f;
  m_maxheight = k * k * m_height;
  if (QVColorize *c = ColorizeOf(GetNext())) {
    // Bigger bubbles are also brighter, by up to about 0.22 per channel. This is added before the
    // colour act is activated below.
    const float add = (1.0f - k * k) * (1.0f - k * k) * 0.3f;
    c->m_redadd += add;
    c->m_greenadd += add;
    c->m_blueadd += add;
  }
  if (VKAct *next = GetNext()) {
    next->Activate(0);
    if (VKAct *after = next->GetNext()) after->Activate(0);
  }
  m_v = VKVect{0.0f, m_scale + 0.1f, 0.0f, 0.0f};
  m_coloradd = 0.0f;
  m_anglernd = 10.0f * TRRandFrac();
  // The drift that later lightens and bursts the bubble is measured from here.
  m_bornat = TRWorldPos(owner);
  m_state = RISING;
}

// D points from the player to the bubble's centre, as it was before this frame's move. The steps
// are carrying a player already inside, letting go one who has left, and taking in one who is in
// no other body. With `enter` false the last step is left out.
void QVBubbleCarrierAct::Player(const VKVect &D, QVHangingZuvoAct *hz, bool enter) {
  VKBrick *owner = GetOwner();
  DolphCtrl *pl = trZuvoAct;
  const float R2 = (m_maxrad * m_scale) * (m_maxrad * m_scale) * 0.9f;
  if (m_inside && D.y > 0.0f) {
    const float len = D.GetLength();
    // The lift grows with the distance below the centre: 2 units straight below at scale 0.5 gives
    // 2 x 2 x 0.04 x 0.5 = 0.08 upward. The bubble's sideways speed is added so that the player
    // drifts along.
    VKVect c = TRUnitW0(D) * (len * D.y * 0.04f * m_scale);
    c.x += m_v.x;
    c.z += m_v.z;
    TRSendVector(trZuvo, TRMSG_CURR, c);
  }
  const int32_t id = owner->GetID();
  if (D.GetLength2() > R2) {
    if (!m_inside) return;
    TRSetState(this, m_inside, 0, "m_inside");
    // The shared record is cleared only if it still names this bubble; the player may have passed
    // into another body meanwhile.
    if (hz && hz->m_WaterBodyID == id) {
      hz->PutOutside();
      hz->m_inlake = 0;
    }
    return;
  }
  if (!enter || m_inside || !hz || hz->m_WaterBodyID != 0) return;
  if (pl) pl->m_v = pl->m_v * 0.25f;
  TRSetState(this, m_inside, 1, "m_inside");
  VKVect n = TRUnitW0(-D);
  hz->UpdateSplash(n);
  // Taken in at full depth at once, unlike a crossed surface, which starts at 0 and eases.
  hz->m_depth = 1.0f;
  TRSetState(hz, hz->m_inside.m_Value, 1, "m_inside");
  hz->m_inlake = 1;
  hz->m_WaterBodyID = id;
  if (TREnvirDef *w = hz->m_pWaterLevel) {
    w->m_Range = 50.0f;
    if (trZuvo) TRSetLocalPos(w, TRLocalPos(trZuvo));
    w->InvalidatePos(0);
  }
}

void QVBubbleCarrierAct::Burst(const VKVect &Q, QVHangingZuvoAct *hz) {
  VKBrick *owner = GetOwner();
  VKBrick *emitter = owner->GetFirstChild();
  if (hz && hz->m_WaterBodyID == owner->GetID()) {
    hz->PutOutside();
    if (emitter && emitter->IsDerivedFrom(QVParticle2000FactoryInstance.m_nType))
      static_cast<QVParticle2000 *>(emitter)->m_rate *= 0.2f;
  }
  if (emitter && vkpGame && vkpGame->GetRoot()) {
    // Moved to the root so that the particles outlive the bubble, which is flagged for deletion
    // below.
    emitter->Link(vkpGame->GetRoot());
    emitter->ClrFlag(VKF_HIDDEN);
    emitter->SetFlag(VKF_ACTIVE);
  }
  QVLocalSfxAt(9, Q, 200.0f, 1.0f);
  QVLocalSfxAt(15, Q, 200.0f, 1.0f);
  TRTrace("QVBubbleCarrierAct %d bursts", (int)GetID());
  owner->SetFlag(VKF_DELETE);
  Deactivate(0);
}

void QVBubbleCarrierAct::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner || !trZuvo) return;
  VKVect Q = TRWorldPos(owner);
  const VKVect P = TRLocalPos(trZuvo);
  const VKVect D = Q - P;
  const uint32_t n = Now();
  // The limit is squared: a bubble more than 400 units from the player is removed without a burst,
  // whatever its state.
  if (D.GetLength2() > 160000.0f) {
    owner->SetFlag(VKF_DELETE);
    return;
  }
  QVHangingZuvoAct *hz = QVHangingZuvoAct::OfPlayer();
  if (m_state == RISING) {
    Q += m_v;
    if (Q.y > m_waterlevel) {
      Q.y = m_waterlevel;
      // Floats at least 160 and fewer than 320 frames before it takes off.
      m_ad = n + 160u + (uint32_t)(VKNextRandom() % 160);
      QVLocalSfxAt(8, Q, 200.0f, 1.0f);
      TRSetState(this, m_state, FLOATING, "m_state");
    }
    ScaleAt(owner, m_scale, m_scale, m_scale, Q);
    // Returns before the player's step, so a rising bubble takes no one in.
    return;
  }
  const float fn = (float)n;
  if (m_state == FLOATING) {
    // At the surface the bubble spreads toward its full width, while m_scaley sinks toward 0.01
    // and flattens it. The width's rate depends on m_scaley, so it slows as the bubble gets flat.
    m_scale += (m_maxscale * m_midscale - m_scale) * (m_scaley + 0.05f);
    m_scaley += (0.01f - m_scaley) * 0.25f;
    ScaleAt(owner, VKSin(0.11f * fn + m_anglernd) * 0.1f * m_scale + m_scale, m_scaley,
            VKSin(0.17f * fn + m_anglernd + 1.0f) * 0.1f * m_scale + m_scale, Q);
    if (n < m_ad) return;
    m_v = VKVect{};
    TRSetState(this, m_state, FLYING, "m_state");
  } else {
    // In flight m_midscale creeps toward 1, which raises the goals of both width and height: the
    // bubble swells and becomes round again.
    m_scale += (m_maxscale * m_midscale - m_scale) * 0.01f;
    m_midscale += (1.0f - m_midscale) * 0.005f;
    m_scaley += (m_midscale - m_scaley) * 0.02f;
    m_v.y += (0.2f * m_maxscale - m_v.y) * 0.05f;
    const float sx = VKSin(0.11f * fn + m_anglernd) * 0.1f * m_scale + m_scale;
    const float sy = (VKSin(0.13f * fn + m_anglernd + 0.5f) * 0.1f * m_scale + m_scale) * m_scaley;
    const float sz = VKSin(0.17f * fn + m_anglernd + 1.0f) * 0.1f * m_scale + m_scale;
    // h is how far the underside still reaches below the water level. With a half-height of 3 and
    // the centre 1 above the water it is 2, and the lift puts the underside on the surface while
    // the bubble fills out.
    const float h = m_maxrad * m_scaley * m_scale - (Q.y - m_waterlevel);
    if (h >= 0.0f) {
      Q += m_v + VKVect{0.0f, h, 0.0f, 0.0f};
    } else {
      // Once clear of the water, the rising speed follows the height still to go: 100 units left
      // aim at 0.02 a frame, so the climb levels off near the top.
      m_v.y += ((m_waterlevel + m_maxheight - Q.y) * 0.0002f - m_v.y) * 0.02f;
      Q += m_v;
    }
    ScaleAt(owner, sx, sy, sz, Q);
    const float r = m_waterlevel + m_maxheight - Q.y;
    // The wind acts only in the upper half of the climb. It is added each frame, with a loss of
    // 0.1%, so the drift keeps gaining speed.
    if (r <= m_maxheight * 0.5f) {
      m_v = (m_v + m_wind) * 0.999f;
      m_v.w = 0.0f;
      const float away = (Q - m_bornat).GetLength();
      if (away >= 100.0f) {
        // The step itself grows, so the lightening speeds up: after three frames the colour has
        // gained 0.001 + 0.002 + 0.003 = 0.006.
        m_coloradd += 0.001f;
        if (QVColorize *c = ColorizeOf(GetNext())) {
          c->m_redstart += m_coloradd;
          c->m_greenstart += m_coloradd;
          c->m_bluestart += m_coloradd;
        }
        // Height alone does not burst the bubble, as this test is reached only 100 or more units
        // from its birthplace; at 150 it bursts at any height.
        if (r <= 0.0001f || away >= 150.0f) {
          // The player's step still runs in the burst frame (a last push
          // for a player inside), but takes no one in.
          Burst(Q, hz);
          Player(D, hz, false);
          return;
        }
      }
    }
  }
  Player(D, hz);
}

void QVJumpingBubbleAct::OnActivate() {
  VKBrick *owner = GetOwner();
  VKModel *model = ModelOf(owner);
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  if (!mesh) {
    TRRefuse(this, "not on a model with a mesh");
    return;
  }
  mesh->CalcBoundingSphere();
  const float sx = owner->GetAbsMatrix().GetScaleX();
  const float r = mesh->GetBoundingSphere().r * sx;
  // Despite its name m_rad holds the squared radius, which Execute compares with a squared
  // distance.
  m_rad = r * r;
  m_basescale = sx;
  m_scale = 0.0f;
  m_anglernd = 10.0f * TRRandFrac();
}

void QVJumpingBubbleAct::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  const float fn = (float)Now();
  m_scale += (0.01f - m_scale) * 0.02f;
  // A copy is needed: ScaleAt resets the matrix before it reads the position, so a reference into
  // it would give the origin.
  const VKVect t = owner->mtx.m_Value.t;
  ScaleAt(owner, VKSin(0.8f * fn + m_anglernd) * m_scale + m_basescale,
          VKSin(0.85f * fn + m_anglernd + 0.5f) * m_scale + m_basescale,
          VKSin(0.9f * fn + m_anglernd + 1.0f) * m_scale + m_basescale, t);
  DolphCtrl *pl = trZuvoAct;
  if (!trZuvo || !pl) return;
  const VKMatrix &Z = trZuvo->GetAbsMatrix();
  const VKVect diff = Z.t - owner->GetAbsMatrix().t;
  if (diff.GetLength2() > m_rad) return;
  QVLocalSfxOn(13, owner, 400.0f, 1.0f);
  m_scale = 0.08f;
  const VKVect d = TRUnitW0(diff), v = TRUnitW0(pl->m_v);
  // d points from the bubble to the player. Whoever touches the upper half is thrown along Y minus
  // Z, unless moving within about 26 degrees of straight at the centre; that case and the lower
  // half send the player back at the same speed.
  if (d * v > -0.9f && d.y >= 0.0f) {
    pl->m_v = TRUnitW0(Z.vy - Z.vz) * m_jumpspeed;
    pl->m_nNoAccel = m_noaccel;
    pl->m_nChargeCnt = 0;
  } else {
    pl->m_v = -pl->m_v;
    pl->m_nNoAccel = m_noaccel;
    pl->m_nChargeCnt = 0;
    TRSendVector(trZuvo, TRMSG_CURR, pl->m_v);
    TRSend(trZuvo, TRMSG_CHIR);
  }
}

// === tube switches and falling water tubes ==============================================

namespace {

QVWaterTubeFall *TubeOf(int32_t id) {
  return TRActAs<QVWaterTubeFall>(id, QVWaterTubeFallFactoryInstance.m_nType);
}

}  // namespace

int32_t QVHangingWaterSwitchMessageHandler(VKBrick *brick, int32_t code, float *) {
  auto *a = TRFirstActAs<QVHangingWaterSwitch>(brick, QVHangingWaterSwitchFactoryInstance.m_nType);
  // Only a stamp is left here; Execute takes the sonar as heard while the frame count is below it.
  if (a && code == TRMSG_SONR) a->m_sonarad = Now() + 2u;
  return 0;
}

void QVHangingWaterSwitch::SwitchOffTubes() {
  QVHangingZuvoAct *hz = QVHangingZuvoAct::OfPlayer();
  for (int32_t i = m_watertubefallacts.m_nCount - 1; i >= 0; i--) {
    QVWaterTubeFall *tube = TubeOf(m_watertubefallacts.m_pArray[i]);
    if (!tube) continue;
    tube->Fall();
    // Without this a player inside the drained tube would go on counting as in its water.
    if (hz && tube->GetOwner()) hz->SwitchOffWaterBody(tube->GetOwner()->GetID());
  }
}

void QVHangingWaterSwitch::SwitchOnTubes() {
  for (int32_t i = m_watertubefallacts.m_nCount - 1; i >= 0; i--)
    if (QVWaterTubeFall *tube = TubeOf(m_watertubefallacts.m_pArray[i])) tube->Create();
  // Restarts the countdown that Execute uses to switch off again, even if no tube could be formed.
  m_ad = Now() + (uint32_t)(int32_t)m_timer;
}

void QVHangingWaterSwitch::SetLamps() {
  VKBrick *first = GetOwner() ? GetOwner()->GetFirstChild() : nullptr;
  VKBrick *lamp = first ? first->GetFirstChild() : nullptr;
  const int32_t c = StoreGet(0);
  // Lamps light from the last one back: with a count of 2 the first is dimmed to 0.25 and the
  // other two are full. Fewer than three lamps end the loop early.
  for (int32_t i = 0; i < 3 && lamp; i++, lamp = lamp->GetNext()) SetModelAlpha(lamp, i < 3 - c ? 0.25f : 1.0f);
}

void QVHangingWaterSwitch::OnActivate() {
  GetOwner()->SetMessageHandler(QVHangingWaterSwitchMessageHandler);
  m_state = m_type;
  if (m_type == TOGGLE) {
    VKBrick *shown = TRBrickOf(m_switchid);
    if (m_active && shown) {
      ActivateRenderTree(shown);
      if (VKModel *m = ModelOf(shown)) m->m_RenderSetting = ((int32_t)m->m_RenderSetting | kSortedBit) & ~kStaticLightBit;
    }
    m_swstate = m_active ? 1 : 0;
  } else if (m_type == ONESHOT || m_type == MASTER) {
    m_swstate = m_active ? 1 : 0;
    SetLamps();
  }
  // Equal to the present frame and so already over; activation does not count as a sonar hit.
  m_sonarad = Now();
  m_ad = Now() + (uint32_t)(int32_t)m_timer;
}

void QVHangingWaterSwitch::OnDeactivate() {
  if (auto *t = TemplateAs<QVHangingWaterSwitchProps>(this, QVHangingWaterSwitchFactoryInstance))
    t->m_active = (int32_t)m_active;
}

void QVHangingWaterSwitch::Toggle() {
  VKBrick *shown = TRBrickOf(m_switchid);
  if (!m_swstate) {
    if (shown) {
      ActivateRenderTree(shown);
      if (VKModel *m = ModelOf(shown)) m->m_RenderSetting = ((int32_t)m->m_RenderSetting | kSortedBit) & ~kStaticLightBit;
    }
    SwitchOnTubes();
    TRSetState(this, m_swstate, 1, "m_swstate");
    return;
  }
  if (shown) {
    // The tree below is shut down, but the object itself is shown and activated again, with its
    // vertex alphas put back to full, so it stays visible while switched off.
    DeActivateNoRenderTree(shown);
    shown->ClrFlag(VKF_HIDDEN);
    if (!shown->IsOnFlag(VKF_ACTIVE)) shown->Activate();
    if (VKModel *m = ModelOf(shown)) {
      m->m_RenderSetting = ((int32_t)m->m_RenderSetting & ~kSortedBit) | kStaticLightBit;
      if (VKMesh *mesh = m->GetMesh())
        for (int32_t i = 0; i < mesh->GetNumVert(); i++)
          if (float *a = mesh->GetVertAlpha(i)) *a = 1.0f;
    }
  }
  SwitchOffTubes();
  TRSetState(this, m_swstate, 0, "m_swstate");
}

void QVHangingWaterSwitch::Execute() {
  const uint32_t n = Now();
  const bool sonar = n < m_sonarad;
  // The timer counts only while the switch is on and m_timer is not 0; a sonar hit works in either
  // position.
  const bool triggered = (m_swstate && m_timer != 0 && n >= m_ad) || sonar;
  if (!triggered) return;
  VKBrick *owner = GetOwner();
  auto *t = TemplateAs<QVHangingWaterSwitchProps>(this, QVHangingWaterSwitchFactoryInstance);
  switch (m_state) {
    case TOGGLE:
      // A timed switch-off uses up a turn as well, so a count of 2 allows one switching on and one
      // off. A negative count moves away from 0 and sets no limit.
      if (m_maxswitches == 0) return;
      m_maxswitches -= 1;
      if (t) t->m_maxswitches -= 1;
      QVLocalSfxOn(12, owner, 400.0f, 1.0f);
      TRTrace("QVHangingWaterSwitch %d operated", (int)GetID());
      Toggle();
      return;
    case ONESHOT: {
      if (m_maxswitches == 0) return;
      QVLocalSfxOn(10, owner, 400.0f, 1.0f);
      m_maxswitches = 0;
      if (t) t->m_maxswitches = 0;
      // Lowering the count is what drops the tubes: each typed tube compares its type with it in
      // its own Execute. The lamps are set after this so that they show the new count.
      if (VKPropInt *c = StoreValue(0)) *c -= 1;
      TRTrace("QVHangingWaterSwitch %d operated", (int)GetID());
      if (taskmanp) taskmanp->TaskDone(owner);
      VKAct *next = GetNext();
      if (VKAct *after = next ? next->GetNext() : nullptr) after->Activate(0);
      SetLamps();
      if (next && next->IsDerivedFrom(QVRingAct::Factory()->m_nType)) {
        auto *ring = static_cast<QVRingAct *>(next);
        if (VKBrick *r = ring->m_child.Get()) r->SetFlag(VKF_DELETE);
        ring->Deactivate(1);
      }
      return;
    }
    case MASTER: {
      // Works only after the one-shot switches have brought the count down to 0. It then sets the
      // count to 3, which lights all the lamps.
      if (StoreGet(0) != 0 || m_maxswitches == 0) return;
      QVLocalSfxOn(10, owner, 400.0f, 1.0f);
      m_maxswitches = 0;
      StoreSet(0, 3);
      TRTrace("QVHangingWaterSwitch %d operated", (int)GetID());
      SetLamps();
      if (!m_swstate) {
        SwitchOnTubes();
        TRSetState(this, m_swstate, 1, "m_swstate");
      }
      return;
    }
    case SONAR:
      // The timer can also lead here, but only a real sonar hit may write the value.
      if (sonar) StoreSet(5, 8);
      return;
    default:
      return;
  }
}

void QVWaterTubeFall::SetAlpha(float a) { SetModelAlpha(GetOwner(), a); }

void QVWaterTubeFall::SetSurface(int32_t groups) {
  if (VKPrim *p = GetOwner()->GetFirstPrim()) p->m_SensorGroup = groups;
}

void QVWaterTubeFall::Fall() {
  // Only a standing tube can fall, so repeated calls from switches and from Execute start it once.
  if (m_substate != STANDING) return;
  VKBrick *owner = GetOwner();
  QVLocalSfxOn(15, owner, 200.0f, 1.0f);
  m_active = 0;
  if (auto *t = TemplateAs<QVWaterTubeFallProps>(this, QVWaterTubeFallFactoryInstance)) t->m_active = 0;
  Show(owner->GetFirstChild());
  // The surface is taken out of the probes' group at once, while the water is still fading, so it
  // can no longer be entered.
  SetSurface(0);
  owner->InvalidatePos(0);
  TRTrace("QVWaterTubeFall %d falls", (int)GetID());
  TRSetState(this, m_substate, FALLING, "m_substate");
}

void QVWaterTubeFall::Create() {
  if (m_substate != FALLEN) return;
  VKBrick *owner = GetOwner();
  QVLocalSfxOn(14, owner, 100.0f, 1.0f);
  m_active = 1;
  if (auto *t = TemplateAs<QVWaterTubeFallProps>(this, QVWaterTubeFallFactoryInstance)) t->m_active = 1;
  owner->ClrFlag(VKF_HIDDEN);
  Show(owner->GetLastChild());
  SetAlpha(0.0f);
  // For 40 frames only the last child shows; the water itself is at alpha 0 and has no surface
  // until Execute starts to fade it in.
  m_ad = Now() + 40u;
  TRTrace("QVWaterTubeFall %d forms", (int)GetID());
  TRSetState(this, m_substate, FORMING, "m_substate");
}

void QVWaterTubeFall::OnActivate() {
  VKBrick *owner = GetOwner();
  m_state = m_type;
  if (m_type < 0 || m_type > 3) return;
  if (!m_active) {
    m_transparency = 1.0f;
    owner->SetFlag(VKF_HIDDEN);
    SetSurface(0);
    m_substate = FALLEN;
  } else {
    m_transparency = 0.0f;
    owner->ClrFlag(VKF_HIDDEN);
    SetSurface(kSurface);
    m_substate = STANDING;
  }
  // The brick's group masks follow its surface, so that searches find it.
  owner->CalcPrimGroups();
}

void QVWaterTubeFall::OnDeactivate() {
  if (auto *t = TemplateAs<QVWaterTubeFallProps>(this, QVWaterTubeFallFactoryInstance)) t->m_active = (int32_t)m_active;
}

void QVWaterTubeFall::Execute() {
  if (m_type < 0 || m_type > 3) return;
  VKBrick *owner = GetOwner();
  // Types 1 to 3 need at least that many on the count: at 2, a type 3 tube falls and types 1 and 2
  // stay. The tube then becomes type 0, in the template too, so a later reset of the count does
  // not concern it.
  if (m_type >= 1 && StoreGet(0) < m_type) {
    Fall();
    m_state = 0;
    m_type = 0;
    if (auto *t = TemplateAs<QVWaterTubeFallProps>(this, QVWaterTubeFallFactoryInstance)) t->m_type = 0;
  }
  if (m_substate == FALLING) {
    // Half of the rest goes each frame: 0.5, 0.75, 0.875, 0.9375, 0.969. From fully opaque the
    // tube is hidden after five frames.
    m_transparency += (1.0f - m_transparency) * 0.5f;
    SetAlpha(1.0f - m_transparency);
    if (m_transparency >= 0.95f) {
      owner->SetFlag(VKF_HIDDEN);
      TRSetState(this, m_substate, FALLEN, "m_substate");
    }
  } else if (m_substate == FORMING && Reached(m_ad)) {
    // Forming is much slower, about 150 frames. The surface is restored from the first of them, so
    // the water can be entered while it is still faint.
    m_transparency += (0.0f - m_transparency) * 0.02f;
    SetAlpha(1.0f - m_transparency);
    SetSurface(kSurface);
    owner->CalcPrimGroups();
    owner->InvalidatePos(0);
    if (m_transparency <= 0.05f) {
      SetAlpha(1.0f);
      TRSetState(this, m_substate, STANDING, "m_substate");
    }
  }
}

// === stage-state check, chirp spot and abyss wall =======================================

namespace {

void ActivateIds(const VKPropIDList &ids) {
  for (int32_t i = ids.m_nCount - 1; i >= 0; i--) {
    const int32_t id = ids.m_pArray[i];
    VKBase *o = id ? VKBase::GetObj(id) : nullptr;
    if (!o && id && vkpGame) {
      // An object that does not exist yet is created from its ID and looked up again. The two
      // lists below do not create anything: a missing object has nothing to stop or delete.
      vkpGame->Create(id);
      o = VKBase::GetObj(id);
    }
    if (!o) continue;
    if (o->GetMainType() == VK_MAINTYPE_BRICK)
      static_cast<VKBrick *>(o)->Activate();
    else if (o->GetMainType() == VK_MAINTYPE_ACT)
      static_cast<VKAct *>(o)->Activate(0);
  }
}

void DeactivateIds(const VKPropIDList &ids) {
  for (int32_t i = ids.m_nCount - 1; i >= 0; i--) {
    VKBase *o = ids.m_pArray[i] ? VKBase::GetObj(ids.m_pArray[i]) : nullptr;
    if (!o) continue;
    if (o->GetMainType() == VK_MAINTYPE_BRICK)
      static_cast<VKBrick *>(o)->Deactivate();
    else if (o->GetMainType() == VK_MAINTYPE_ACT)
      static_cast<VKAct *>(o)->Deactivate(0);
  }
}

void KillIds(const VKPropIDList &ids) {
  for (int32_t i = ids.m_nCount - 1; i >= 0; i--)
    if (VKBase *o = ids.m_pArray[i] ? VKBase::GetObj(ids.m_pArray[i]) : nullptr) o->SetFlag(VKF_DELETE);
}

}  // namespace

void QVStateCheck::OnActivate() {
  if (m_type == 1) {
    // Here the mask is the value to store and not a test; the act then removes itself.
    StoreSet(m_statenum, m_mask);
    SetFlag(VKF_DELETE);
    return;
  }
  if (m_type != 0) return;
  // A number outside 0 .. 7 names no value: it tests as 0.
  const int32_t v = StoreGet(m_statenum);
  // One shared bit is enough: value 8 passes mask 12 but not mask 4.
  const bool ok = (v & (int32_t)m_mask) != 0;
  TRTrace("QVStateCheck %d %d %s", (int)GetID(), (int)v, ok ? "true" : "false");
  ActivateIds(ok ? m_activatetrue : m_activatefalse);
  DeactivateIds(ok ? m_deactivatetrue : m_deactivatefalse);
  KillIds(ok ? m_killtrue : m_killfalse);
  // Success removes only this act and leaves the brick. On failure an automatic brick is merely
  // hidden and keeps the act, so another activation tests again; other bricks are deleted.
  if (ok) {
    SetFlag(VKF_DELETE);
    return;
  }
  VKBrick *owner = GetOwner();
  if (owner->IsOnFlag(VKF_AUTOMATIC))
    Hide(owner);
  else
    owner->SetFlag(VKF_DELETE);
}

void QVZuvoChirp::OnActivate() { m_ad = Now(); }

void QVZuvoChirp::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner || !trZuvo) return;
  const VKVect d = TRWorldPos(owner) - TRWorldPos(trZuvo);
  // The limit is squared: the player has to be within 20 units. After each call the next wait is
  // fewer than 64 frames.
  if (d * d > 400.0f || !Reached(m_ad)) return;
  TRSend(trZuvo, TRMSG_CHIR);
  m_ad = Now() + (uint32_t)(VKNextRandom() % 64);
}

void QVAbyss::OnActivate() {
  m_bounce = 1.0f;
  m_ad = Now();
}

void QVAbyss::OnAutoCollision(VKColiInfo *cinfo, int) {
  if (!cinfo || !cinfo->attack.prim || !((int32_t)cinfo->attack.prim->m_AttackGroup & 0x10) || !Reached(m_ad)) return;
  // The pause keeps one touch from pushing and hurting again for 30 frames.
  m_ad = Now() + 30u;
  m_bounce = 4.0f;
  VKBrick *owner = GetOwner();
  const VKVect push = -owner->GetAbsMatrix().vy * (float)m_force;
  // The stop is sent before the push, so that it ends the old motion and not the new one.
  TRSend(trZuvo, TRMSG_STOP);
  TRSendVector(trZuvo, TRMSG_PUSH, push);
  TRSendDamage(trZuvo, 2.0f);
  if (SfxEntry(11)) {
    QVLocalSfxOn(11, owner, 400.0f, 1.0f);
    QVLocalSfxOn(11, owner, 400.0f, 1.0f);
  }
}

void QVAbyss::Execute() {
  m_bounce += (1.0f - m_bounce) * 0.08f;
  VKAct *n = GetNext();
  if (!n || !n->IsDerivedFrom(QVVertexWave::Factory()->m_nType)) return;
  auto *wave = static_cast<QVVertexWave *>(n);
  // The wave is worked out from the template each frame, since scaling its own values would pile
  // up. At rest (m_bounce 1) m_yadd is 2.5 times the template's; a bounce of 4 makes it 10 times
  // and m_ysize 4 times.
  const QVVertexWaveProps &t = VKTemplateOf<QVVertexWaveProps>(wave, *QVVertexWave::Factory());
  wave->m_yadd = t.m_yadd * m_bounce * 2.5f;
  wave->m_ysize = t.m_ysize * m_bounce;
}

// === charged eggs, dizziness and the egg shield =========================================

namespace {

// The egg's pieces: the whole egg c1, its crack g1 and the three pieces
// after c1.
VKBrick *Whole(VKBrick *egg) { return egg ? egg->GetFirstChild() : nullptr; }
VKBrick *Crack(VKBrick *egg) { return Whole(egg) ? Whole(egg)->GetFirstChild() : nullptr; }

}  // namespace

int32_t QVMutaEggMessageHandler(VKBrick *brick, int32_t code, float *) {
  if (code != TRMSG_CHRG) return -1;
  auto *egg = TRFirstActAs<QVMutaEgg>(brick, QVMutaEggFactoryInstance.m_nType);
  if (!egg) return -1;
  // Only noted here; Execute changes the state later. The state read below is therefore the one
  // before this charge: a whole egg sends the player off along the crack's y axis, a cracked one
  // twice as fast.
  egg->m_charged = 1;
  if (egg->m_state == QVMutaEgg::WHOLE || egg->m_state == QVMutaEgg::CRACKED) {
    VKBrick *g1 = Crack(brick);
    if (g1 && trZuvoAct) {
      VKVect y = g1->GetAbsMatrix().vy * (egg->m_state == QVMutaEgg::WHOLE ? 1.0f : 2.0f);
      y.w = 0.0f;
      trZuvoAct->m_v = y;
    }
  }
  return TRCHRG_STILL;
}

void QVMutaEgg::OnActivate() {
  GetOwner()->SetMessageHandler(QVMutaEggMessageHandler);
  // Counts itself in; breaking takes the one off again. The shield compares this number with the
  // count it started from.
  if (VKPropInt *c = StoreValue(3)) *c += 1;
  m_ad = Now();
  m_charged = 0;
  m_state = WHOLE;
}

// Only writes store values: a touch by group 0x10 starts the countdown that makes the player
// dizzy, and 0x1000 sets value 1.
void QVMutaEgg::OnAutoCollision(VKColiInfo *cinfo, int) {
  if (!cinfo || !cinfo->attack.prim) return;
  const int32_t g = cinfo->attack.prim->m_AttackGroup;
  if (g & 0x10)
    StoreSet(0, 140);
  else if (g & 0x1000)
    StoreSet(1, 280);
}

void QVMutaEgg::Execute() {
  if (m_state == BROKEN || !m_charged) return;
  // Cleared before the waiting time is tested, so a charge within 30 frames of the last effective
  // one is lost and not saved up.
  m_charged = 0;
  const uint32_t n = Now();
  if (n < m_ad) return;
  m_ad = n + 30u;
  VKBrick *owner = GetOwner();
  if (m_state == WHOLE) {
    Show(Crack(owner));
    QVLocalSfxOn(12, owner, 800.0f, 1.0f);
    TRSetState(this, m_state, CRACKED, "m_state");
    return;
  }
  VKBrick *c1 = Whole(owner);
  Hide(c1);
  VKBrick *piece = c1 ? c1->GetNext() : nullptr;
  for (int i = 0; i < 3 && piece; i++, piece = piece->GetNext()) Show(piece);
  // Breaking sets twice the dizziness of a mere touch (280 against 140), makes the shield flicker
  // for 200 steps and takes the egg off the count.
  StoreSet(0, 280);
  StoreSet(2, 200);
  if (VKPropInt *c = StoreValue(3)) *c -= 1;
  QVLocalSfxOn(13, owner, 800.0f, 1.0f);
  SfxFadeOn(14, 0x4567, owner, 400.0f, 0, 100, 90, 1, 0);
  TRSetState(this, m_state, BROKEN, "m_state");
}

void QVMutaDizzy::OnActivate() {
  m_waveangle = 0.0f;
  m_dizzystate = 0;
  m_wavestate = WAITING;
  SfxFadeOn(5, 0x8765, TRBrickOf(m_shieldid), 200.0f, 200, 200, 10000000, 1, 0);
}

void QVMutaDizzy::OnAutoCollision(VKColiInfo *cinfo, int) {
  if (cinfo && cinfo->attack.prim && ((int32_t)cinfo->attack.prim->m_AttackGroup & 0x200))
    QVLocalSfxAt(1, cinfo->sensor.cpos, 800.0f, 1.0f);
}

// Store value 0 is a countdown that other acts set. The first non-zero value starts the effect,
// each later frame lowers it by one, and at 0 it is undone. Setting it again meanwhile just
// prolongs it.
void QVMutaDizzy::Dizziness() {
  auto *D = TRActAs<QVRingAct>(m_dizzyid, QVRingAct::Factory()->m_nType);
  DolphCtrl *pl = trZuvoAct;
  VKPropInt *count = StoreValue(0);
  if (!count) return;
  if (m_dizzystate == 0) {
    if (*count == 0) return;
    SfxFadeOn(14, 0x8888, trZuvo, 100.0f, 30, 140, 140, 1, 0);
    if (D) D->Activate(0);
    if (pl) pl->m_flags |= kDizzyFlag;
    TRSetState(this, m_dizzystate, 1, "m_dizzystate");
    return;
  }
  if (D) {
    if (QVRing *ring = D->Child()) {
      const VKVect v = pl ? pl->m_v : VKVect{};
      // The faster the player moves, the faster the ring's texture slides: at rest both speeds are
      // -0.01, and at a speed of 1 the first becomes +0.01.
      ring->m_uvspeed = VKTexPos{v.GetLength() * 0.02f - 0.01f, v.y * 0.02f - 0.01f};
    }
    // The ring keeps full colour until the last 70 frames and then fades evenly: at 35 it is half
    // as bright.
    const float mid = *count < 70 ? (float)(int32_t)*count / 70.0f : 1.0f;
    D->m_midR = mid;
    D->m_midG = mid;
    D->m_midB = mid;
    D->SetColor();
  }
  *count -= 1;
  if (*count > 0) return;
  if (D) {
    if (VKBrick *r = D->m_child.Get()) r->SetFlag(VKF_DELETE);
    D->Deactivate(0);
  }
  if (pl) pl->m_flags &= ~kDizzyFlag;
  TRSetState(this, m_dizzystate, 0, "m_dizzystate");
}

void QVMutaDizzy::Shield() {
  VKBrick *S = TRBrickOf(m_shieldid);
  VKModel *model = ModelOf(S);
  // Without a shield model the shield counts as fully faded.
  float a = model ? model->m_ModelAlpha : 0.0f;
  VKPropInt *eggs = StoreValue(3);
  VKPropInt *flicker = StoreValue(2);
  if (!eggs || !flicker) return;
  switch (m_wavestate) {
    case WAITING:
      // Waits until at least one egg has counted itself in. The count at that moment becomes the
      // full measure for the shield.
      if (*eggs == 0) return;
      SfxFadeOn(6, 0x8080, S, 400.0f, 30, 100, 200, 1, 0);
      a = 1.0f;
      m_maxeggs = *eggs;
      TRSetState(this, m_wavestate, FOLLOWING, "m_wavestate");
      break;
    case FOLLOWING: {
      const int32_t k = *flicker;
      // A broken egg makes the shield flicker before it fades further. The phase step shrinks with
      // the countdown, from 1.6 at 200 to 0.008 at 1, so the flicker slows down. The test for the
      // last egg waits until it is over.
      if (k != 0) {
        *flicker = k - 1;
        m_waveangle += (float)k * 0.008f;
        a = VKClamp(VKSin(m_waveangle) * 0.5f + 0.5f, 0.0f, 1.0f);
        break;
      }
      // The shield's goal is the share of eggs left: 2 of 4 aim at 0.5, approached by 2% a frame.
      const float share = m_maxeggs != 0 ? (float)(int32_t)*eggs / (float)m_maxeggs : 0.0f;
      a += (share - a) * 0.02f;
      if (*eggs == 0) {
        SfxStop(0x8765, 2);
        TRSetState(this, m_wavestate, FADING, "m_wavestate");
      }
      break;
    }
    case FADING:
      a += (0.0f - a) * 0.02f;
      // A fade by percentages does not reach 0, so 0.05 counts as gone. The shield is then deleted
      // and store value 4 tells the stage that it is down.
      if (a <= 0.05f) {
        if (S) S->SetFlag(VKF_DELETE);
        StoreSet(4, 1);
        TRSetState(this, m_wavestate, DONE, "m_wavestate");
      }
      break;
    default:
      return;
  }
  // DONE has returned above, so no alpha is written once the shield has been given up.
  if (model) model->m_ModelAlpha = a;
}

void QVMutaDizzy::Execute() {
  Dizziness();
  Shield();
}
