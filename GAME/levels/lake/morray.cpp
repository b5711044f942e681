// The lake's moray.
#include "GAME/levels/lake/morray.h"

#include <cmath>
#include <cstdio>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/tropical.h"
#include "GAME/creatures/trray.h"
#include "GAME/creatures/trraymove.h"
#include "GAME/player/player.h"
#include "VK/vkprim.h"
#include "VK/vkquat.h"

// Runs a creature that lunges at the player, seizes him and drags him in, built on the reach and
// pull-back steps of TRTongueAct. OnActivate lets the base take the model, then checks it. Each
// Execute works out the ray guard once, runs one step of the state in m_Phase, places the mouth
// sphere and updates the skeleton last, so bone positions read earlier in a frame come from the
// previous update. m_timer is shared by the waiting count, TongueCatch and Hold, so each state
// must be entered with the value it expects.
TRMorrayFactory TRMorrayFactoryInstance("TRMorray", nullptr, &TRTongueActFactoryInstance);
VK_REGISTER_TEMPLATE_FIELDS(TRMorray, TR_MORRAY_FIELDS)

TRMorrayProps::TRMorrayProps() { TR_MORRAY_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *TRMorray::GetActFactory() { return &TRMorrayFactoryInstance; }
VKActFactory *TRMorray::Factory() { return &TRMorrayFactoryInstance; }

namespace {

// The reach's ranges and the mouth's cone (45 degrees off its axis).
constexpr float kReach = 30.0f, kFar = 35.0f, kCone = VK_PI / 4;
// A ray guards within this squared horizontal distance.
constexpr float kRayRange2 = 400.0f;
// The jaw: steps to fully open and the turn of a step.
constexpr int32_t kMouthOpen = 30;
// This is the vector part of a unit quaternion, the sine of half the angle: a step turns a jaw
// bone by about 0.02 radians, and 30 steps by about 0.6 (34 degrees).
constexpr float kJawStep = 0.01f;
// Frames without reach before looking around; the counter presets of a
// pull-back after looking around.
constexpr int32_t kLookAfter = 121, kLookGaveUp = -100, kLookLost = 11;
// The hold: frames of pulling the player in and the bones of the hold point.
constexpr int32_t kPullFrames = 10;
constexpr int32_t kHoldBones[] = {32, 34, 35, 36};

VKVect Pos(const VKMatrix &m) { return VKVect{m.t.x, m.t.y, m.t.z, 0}; }

void TurnBone(VKSkeletonModel *model, int32_t bone, float x) {
  VKBone *b = model->GetBone(bone);
  if (b) b->m_qLocal = VKQuaternion(VKVect{x, 0, 0, 0}) * b->m_qLocal;
}

// Id 0 means nothing to request, which lets the return to WAIT pass 0.
void RequestId(int32_t id) {
  if (id != 0) VKRequest(id, 1, 1);
}

}  // namespace

const TRMorrayProps &TRMorray::Tpl() const { return VKTemplateOf<TRMorrayProps>(this, TRMorrayFactoryInstance); }

// Leaves m_timer alone; a caller that needs another count sets it itself.
void TRMorray::SetPhase(int32_t phase, int32_t request) {
  TRSetState(this, m_Phase, phase, "m_Phase");
  RequestId(request);
}

void TRMorray::OnActivate() {
  m_pSphere = nullptr;
  TRTongueAct::OnActivate();
  VKSkeletonModel *model = m_pNyelv;
  if (!model) return;
  if (model->m_nBoneNum < kMinBones) {
    char why[96];
    snprintf(why, sizeof why, "a body of %d bones, fewer than %d", (int)model->m_nBoneNum, (int)kMinBones);
    TRRefuse(this, why);
    // With no model Execute returns at once, so the unchecked bone indexing in Hold is never
    // reached.
    m_pNyelv = nullptr;
    return;
  }
  model->SetMessageHandler(MorraySonHnd);
  VKPrim *prim = model->GetFirstPrim();
  if (prim && prim->IsDerivedFrom(VKPrimSphereFactoryInstance.m_nType)) m_pSphere = static_cast<VKPrimSphere *>(prim);
  // The counter is the only record of how far the jaw has turned, so the pose at activation counts
  // as closed.
  m_SzajCounter = 0;
  m_Manta = 0;
  m_SzajState = 0;
}

int32_t MorraySonHnd(VKBrick *brick, int32_t code, float * /*args*/) {
  if (code == TRMSG_SONR) {
    if (auto *m = TRFirstActAs<TRMorray>(brick, TRMorrayFactoryInstance.m_nType)) RequestId(m->Tpl().m_OnSonar);
  }
  return 0;
}

int TRMorray::ZuvoReach() {
  VKSkeletonModel *model = m_pNyelv;
  VKBrick *parent = model ? model->GetParent() : nullptr;
  if (!parent || !trZuvo) return OUT_OF_REACH;
  VKVect mouth;
  // The mouth is a fixed point in the parent's space, so it stays put while the model slides out.
  parent->GetAbsMatrix().Trf(VKVect{0, 0, m_MouthZ, 0}, mouth);
  mouth.w = 0;
  const VKVect d = Pos(trZuvo->mtx.m_Value) - mouth;
  const VKMatrix &w = model->GetAbsMatrix();
  // Dot products with the unit axes give the offset in the model's directions but in world
  // lengths, unaffected by its scale.
  const VKVect dl{d * TRUnitWLength(w.vx), d * TRUnitWLength(w.vy), d * TRUnitWLength(w.vz), 0};
  float pitch, heading;
  dl.GetAngle(pitch, heading);
  const float r = dl.GetLength();
  // Only this test looks at direction. Straight ahead, 20 is IN_REACH and 32 NEAR_RING; straight
  // behind, 20 is OUT_OF_REACH but 32 is still NEAR_RING.
  if (r < kReach && dl.z > 0 && std::fabs(heading) < kCone && std::fabs(pitch) < kCone) return IN_REACH;
  if (r > kReach && r < kFar) return NEAR_RING;
  if (r > kFar) return FAR;
  return OUT_OF_REACH;
}

// From closed, 30 calls turn the bones and the 31st answers 1. Counter and bones must move
// together, or SzajZar would not undo the same number of steps.
int TRMorray::SzajNyit() {
  VKSkeletonModel *model = m_pNyelv;
  if (m_SzajCounter < kMouthOpen) {
    if (model) {
      TurnBone(model, m_VillaCsont1, kJawStep);
      TurnBone(model, m_VillaCsont2, -kJawStep);
    }
    m_SzajCounter++;
    return 0;
  }
  m_SzajState = 1;
  return 1;
}

int TRMorray::SzajZar(int frame) {
  VKSkeletonModel *model = m_pNyelv;
  if (m_SzajCounter > frame) {
    if (model) {
      TurnBone(model, m_VillaCsont1, -kJawStep);
      TurnBone(model, m_VillaCsont2, kJawStep);
    }
    m_SzajCounter--;
    return 0;
  }
  m_SzajState = 0;
  return 1;
}

bool TRMorray::RayGuards() {
  const TRMorrayProps &t = Tpl();
  int32_t id = t.m_Manta;
  // The second id is tried only when the first names no object; a first object without a ray mover
  // does not fall back to it.
  if (!VKBase::GetObj(id)) id = t.m_Manta2;
  VKBrick *ref = TRBrickOf(id, TRRayReferenceFactoryInstance.m_nType);
  auto *mover = TRFindActAs<TRRayMove>(ref, TRRayMoveFactoryInstance.m_nType);
  VKBrick *sprite = mover ? TRBrickOf(mover->m_SpriteID) : nullptr;
  VKBrick *owner = GetOwner();
  if (!sprite || !owner || !trZuvo) return false;
  const VKVect s = TRWorldPos(sprite);
  if (!(TRWorldPos(trZuvo).y < s.y)) return false;
  const VKVect o = TRWorldPos(owner);
  const float dx = o.x - s.x, dz = o.z - s.z;
  return dx * dx + dz * dz < kRayRange2;
}

void TRMorray::Hold(VKSkeletonModel *model) {
  VKMatrix &pm = trZuvo->mtx.m_Value;
  VKVect h;
  for (int32_t b : kHoldBones) h += Pos(model->m_pBones[b].m_mGlobal);
  h = h * 0.25f;
  model->GetAbsMatrix().Trf(h, h);
  h.w = 0;
  const VKVect p = Pos(pm);
  if (m_timer < kPullFrames) {
    // The fraction applies to the distance still left, so it compounds: with the hold point at
    // rest, a gap of 10 becomes 10, 9, 7.2, 5.04 and so on. This needs m_timer at 0 on entry,
    // which TongueCatch ensures when it answers CAUGHT.
    const VKVect q = p + (h - p) * ((float)m_timer * 0.1f);
    pm.t.x = q.x, pm.t.y = q.y, pm.t.z = q.z;
    m_timer++;
  } else {
    pm.t.x = h.x, pm.t.y = h.y, pm.t.z = h.z;
    SzajZar(0);
    // No case in Execute leaves HOLD; m_Phase returns to 0 when the base's OnActivate runs again.
    if (TongueBack()) TRSend(trZuvo, TRMSG_DIEM);
  }
  // The player's orientation eased toward the world axes.
  TREaseAxes(pm, VKVect{0, 0, 1, 0}, VKVect{0, 1, 0, 0});
  trZuvo->InvalidatePos(0);
}

void TRMorray::Execute() {
  VKSkeletonModel *model = m_pNyelv;
  if (!model) return;
  const TRMorrayProps &t = Tpl();

  // 1. The ray guard and the whirl.
  const bool guard = RayGuards();
  // m_Manta remembers the last guard state, so the whirl is switched only on a change, not every
  // frame.
  if (guard && m_Manta == 0) {
    if (VKBrick *whirl = TRBrickOf(t.m_Whirl)) whirl->Deactivate();
    m_Manta = 1;
  } else if (!guard && m_Manta == 1) {
    if (VKBrick *whirl = TRBrickOf(t.m_Whirl)) whirl->Activate();
    m_Manta = 0;
  }

  // 2. The state.
  switch (m_Phase) {
    case WAIT: {
      const int r = ZuvoReach();
      if (r == IN_REACH) {
        if (guard) {
          // While a ray guards, a nonzero count holds the lunge back and goes on counting.
          if (m_timer == 0)
            SetPhase(LUNGE, t.m_OnTryToCatch);
          else
            m_timer++;
        } else {
          SetPhase(LUNGE, t.m_OnTryToCatch);
          // TongueCatch counts its 41 steps in m_timer; a leftover wait of 50 would make it give
          // up on the first step unless the player was already close.
          m_timer = 0;
        }
      } else {
        m_timer++;
        // The count runs on past 121 until the player is FAR. Starting from -100 that takes 221
        // frames, from 11 only 110.
        if (m_timer >= kLookAfter && r == FAR) {
          SetPhase(LOOK, t.m_OnLookAround);
          m_timer = 0;
        }
      }
      // m_SzajState acts as the direction here: under guard the mouth opens for 31 frames, closes
      // for 31, then starts over.
      if (guard && m_SzajState == 0)
        SzajNyit();
      else
        SzajZar(0);
      break;
    }
    case LUNGE: {
      const int c = TongueCatch(1);
      SzajNyit();
      // Under guard even CAUGHT leads to BACK, so the player is not seized. Without a guard CLOSE
      // changes nothing and the reach goes on, even past 41 steps.
      if (guard) {
        if (c != REACHING) SetPhase(BACK, t.m_OnGoBack);
      } else if (c == CAUGHT) {
        SetPhase(HOLD, t.m_OnCatch);
      } else if (c == GAVE_UP) {
        SetPhase(BACK, t.m_OnGoBack);
      }
      break;
    }
    case HOLD:
      if (trZuvo) Hold(model);
      break;
    case BACK:
      SzajZar(0);
      if (TongueBack() == 1) SetPhase(WAIT, 0);
      break;
    case LOOK: {
      const int c = TongueCatch(0);
      SzajNyit();
      if (guard) {
        if (c != REACHING) {
          SetPhase(BACK, t.m_OnGoBack);
          // Set on the way into BACK, which does not touch m_timer, so the value survives until
          // WAIT resumes counting.
          m_timer = kLookGaveUp;
        }
      } else if (c == CAUGHT) {
        SetPhase(HOLD, t.m_OnCatch);
      } else if (c == GAVE_UP) {
        SetPhase(BACK, t.m_OnGoBack);
        m_timer = kLookGaveUp;
      } else if (c == REACHING && ZuvoReach() != FAR) {
        SetPhase(BACK, t.m_OnGoBack);
        m_timer = kLookLost;
      }
      break;
    }
    default:
      break;
  }

  // 3. The mouth sphere between the jaws (model space).
  if (m_pSphere) {
    // Both indices were checked against the skeleton by the base's OnActivate.
    const VKVect a = Pos(model->m_pBones[(int32_t)m_VillaCsont1].m_mGlobal);
    const VKVect b = Pos(model->m_pBones[(int32_t)m_VillaCsont2].m_mGlobal);
    m_pSphere->c = (a + b) * 0.5f;
  }

  // 4. The skeleton.
  UpdateSkeleton();
}
