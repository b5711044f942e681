// The chute's egg dropper.
#include "GAME/levels/chute/pchuteegg.h"

#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/fx/tremitter.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkcoli.h"
#include "VK/vkdmorph.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkmorani.h"

// Moves six eggs down a chute in a loop and lets the player's sonar hatch them. Stages maps slots
// to egg numbers: odd slots are falls, even slots 2 to 10 are levels where eggs land and wait, 12
// is the bottom and 0 the container above. Execute steps each egg's state, writes its position,
// then matches the level animations to the egg standing there. A sonar contact on a waiting egg
// leads through OnAutoCollision to Hatch, which blocks the level, releases a foe and starts a push
// that Execute sends over the next frames.
const float Tablicsku[41] = {0.201f, 0.194f, 0.187f, 0.181f, 0.174f, 0.167f, 0.160f,  0.153f,  0.147f,  0.140f, 0.134f,
                             0.126f, 0.120f, 0.113f, 0.106f, 0.100f, 0.092f, 0.086f,  0.080f,  0.072f,  0.066f, 0.059f,
                             0.052f, 0.046f, 0.038f, 0.032f, 0.025f, 0.007f, -0.008f, -0.022f, -0.033f, -0.039f, -0.044f,
                             -0.044f, -0.042f, -0.036f, -0.028f, -0.015f, -0.001f, 0.018f, 0.010f};
// Drop per frame during a takeoff, rising until it meets m_DropSpeed.
const float Tablicsku2[24] = {0.032f, 0.039f, 0.046f, 0.053f, 0.061f, 0.069f, 0.075f, 0.083f,
                              0.090f, 0.098f, 0.105f, 0.112f, 0.120f, 0.127f, 0.134f, 0.142f,
                              0.148f, 0.157f, 0.163f, 0.171f, 0.178f, 0.186f, 0.193f, 0.200f};
// Entry 45 (0.215 after 0.210) is out of the curve's order; the landing is
// tuned with it.
const float Tablicsku3[107] = {
    0.437f,  0.432f,  0.427f,  0.421f,  0.416f,  0.412f,  0.406f,  0.400f,  0.396f,  0.391f,  0.385f,  0.380f,
    0.375f,  0.370f,  0.365f,  0.359f,  0.355f,  0.349f,  0.344f,  0.339f,  0.333f,  0.329f,  0.323f,  0.319f,
    0.313f,  0.308f,  0.302f,  0.298f,  0.292f,  0.288f,  0.282f,  0.277f,  0.271f,  0.267f,  0.261f,  0.257f,
    0.251f,  0.246f,  0.241f,  0.235f,  0.231f,  0.225f,  0.220f,  0.215f,  0.210f,  0.215f,  0.189f,  0.194f,
    0.190f,  0.184f,  0.179f,  0.173f,  0.169f,  0.163f,  0.158f,  0.153f,  0.148f,  0.143f,  0.137f,  0.133f,
    0.127f,  0.122f,  0.117f,  0.112f,  0.106f,  0.102f,  0.096f,  0.091f,  0.086f,  0.081f,  0.075f,  0.071f,
    0.065f,  0.060f,  0.055f,  0.050f,  0.045f,  0.039f,  0.035f,  0.029f,  0.024f,  0.018f,  0.014f,  0.009f,
    0.003f,  -0.002f, -0.007f, -0.012f, -0.017f, -0.023f, -0.027f, -0.033f, -0.038f, -0.043f, -0.050f, -0.065f,
    -0.077f, -0.081f, -0.081f, -0.074f, -0.061f, -0.042f, -0.029f, -0.024f, -0.016f, -0.008f, -0.003f};

PChuteEggFactory PChuteEggFactoryInstance("PChuteEgg", VKBrick::Factory);
VK_REGISTER_FIELDS(PChuteEgg, P_CHUTEEGG_FIELDS)

PChuteEgg::PChuteEgg() { P_CHUTEEGG_FIELDS(VK_FIELD_DEFAULT) }
PChuteEggProps::PChuteEggProps() { P_CHUTEEGG_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *PChuteEgg::GetActFactory() { return &PChuteEggFactoryInstance; }
VKActFactory *PChuteEgg::Factory() { return &PChuteEggFactoryInstance; }

namespace {

// Must equal the length of Tablicsku2, which is indexed by this count minus the egg's counter.
constexpr int32_t kTakeoffFrames = 24;
// The lengths of Tablicsku3 and Tablicsku. A larger count would read past the end of the curve.
constexpr int32_t kBornFrames = 107, kLandFrames = 41;
// The height a parked egg is put at.
constexpr float kParkedY = -200.0f;
// A hatch: the explosion's lift above the egg, the frames of the pushes.
constexpr float kExplosionLift = 2.0f;
constexpr int32_t kPushFrames = 10;
// Collision group of the player's sonar pulse.
constexpr int32_t kSonarGroup = 0x20;

// The next-sequence field of a morph act; null for another act.
VKPropInt *NextSeqOf(VKAct *a) {
  // The three morph classes are cast separately, each only after its own type test.
  if (!a) return nullptr;
  if (a->IsDerivedFrom(VKCompMorphFactoryInstance.m_nType)) return &static_cast<VKCompMorph *>(a)->m_Nextseq;
  if (a->IsDerivedFrom(VKDiffMorphFactoryInstance.m_nType)) return &static_cast<VKDiffMorph *>(a)->m_Nextseq;
  if (a->IsDerivedFrom(VKMorphAnimFactoryInstance.m_nType)) return &static_cast<VKMorphAnim *>(a)->m_Nextseq;
  return nullptr;
}

bool IsModel(VKBrick *b) { return b->IsDerivedFrom(VKModelFactoryInstance.m_nType); }
bool IsEmitter(VKBrick *b) { return b->IsDerivedFrom(TREmitterBoxFactoryInstance.m_nType); }

// Whether a model's mesh's first material is fully opaque (transparency
// exactly 0).
bool Opaque(VKBrick *b) {
  // A model without mesh or material counts as not opaque.
  VKMesh *mesh = static_cast<VKModel *>(b)->GetMesh();
  VKMaterial *mat = mesh && mesh->GetMaterialNum() > 0 ? mesh->GetMaterial(0) : nullptr;
  return mat && mat->GetTransparency() == 0.0f;
}

}  // namespace

// Resets the whole cycle: egg i starts falling in slot 2i + 1, so the six eggs fill the odd slots
// 1 to 11 and the even ones are free. Each egg starts at the place its brick has now.
void PChuteEgg::OnActivate() {
  const int32_t levelIds[kLevels] = {m_idLevelModel1, m_idLevelModel2, m_idLevelModel3, m_idLevelModel4,
                                     m_idLevelModel5};
  const int32_t eggIds[kEggs] = {m_idEggModel1, m_idEggModel2, m_idEggModel3,
                                 m_idEggModel4, m_idEggModel5, m_idEggModel6};
  for (int32_t k = 0; k < kLevels; k++) Levels[k] = TRActOf(levelIds[k]);
  for (int32_t i = 0; i < kEggs; i++) {
    Eggs[i] = TRBrickOf(eggIds[i]);
    if (VKBrick *e = Eggs[i].Get()) EggsVec[i] = e->mtx.m_Value.t;
  }
  for (int32_t s = 0; s < kSlots; s++) Stages[s] = FREE;
  for (int32_t i = 0; i < kEggs; i++) {
    Stages[2 * i + 1] = i;
    EggStates[i] = FALLING;
    EggStateCounters[i] = 0;
  }
  // The order matters: an egg falling in slot s stops at LevelY[s / 2 + 1], so slot 1 ends at
  // m_BornLevel and slot 11 at m_EndLevel.
  const float heights[7] = {m_ContainerLevel, m_BornLevel, m_Level1Y, m_Level2Y, m_Level3Y, m_Level4Y, m_EndLevel};
  std::copy(heights, heights + 7, LevelY);
  for (int32_t k = 0; k < kLevels; k++) LevelPhases[k] = -1;
  lastlevel = 10;
  aramlas = VKVect{};
  CurrentTime = 0;
  foenumber = 0;
}

// An egg has at most one slot, since each move fills the new slot and frees the old one in the
// same step. A hatched egg has none and gives -1.
int32_t PChuteEgg::SlotOf(int32_t i) const {
  for (int32_t s = 0; s < kSlots; s++)
    if (Stages[s] == i) return s;
  return -1;
}

void PChuteEgg::SetState(int32_t egg, int32_t state) {
  static const char *const names[kEggs] = {"EggStates[0]", "EggStates[1]", "EggStates[2]",
                                           "EggStates[3]", "EggStates[4]", "EggStates[5]"};
  TRSetState(this, EggStates[egg], state, names[egg]);
}

// Asks the level's act for sequence seq. For levels above 0 the first acts of all bricks under the
// same owner follow along; level 0 changes its own act alone.
void PChuteEgg::SetLevelSeq(int32_t k, int32_t seq) {
  VKAct *level = Levels[k].Get();
  if (!level) return;
  if (VKPropInt *n = NextSeqOf(level)) *n = seq;
  VKBrick *owner = k > 0 ? level->GetOwner() : nullptr;
  for (VKBrick *c = owner ? owner->GetFirstChild() : nullptr; c; c = c->GetNext())
    if (VKPropInt *n = NextSeqOf(c->GetFirstAct())) *n = seq;
}

void PChuteEgg::StepEgg(int32_t i) {
  VKBrick *egg = Eggs[i].Get();
  VKVect &y = EggsVec[i];
  int32_t &counter = EggStateCounters[i];
  const int32_t s = SlotOf(i);
  const int32_t state = EggStates[i];
  if (state == PARKED) {
    if (egg) egg->ClrFlag(VKF_AUTOCOLLI);
    y.y = kParkedY;
    return;
  }
  // Every other state has its egg in a slot.
  if (s < 0) return;
  switch (state) {
    case FALLING: {
      if (egg) egg->SetFlag(VKF_AUTOCOLLI);
      const float t = LevelY[s / 2 + 1];
      y.y -= m_DropSpeed;
      if (y.y > t) break;
      if (s + 1 < kSlots && Stages[s + 1] == BLOCKED) {
        // Through a blocked level, once the slot below it is free.
        if (Stages[s + 2] != FREE) {
          y.y = t;
          break;
        }
        Stages[s + 2] = i;
        Stages[s] = FREE;
      } else if (s == 11) {
        if (Stages[12] != FREE) {
          y.y = t;
          break;
        }
        Stages[12] = i;
        Stages[11] = FREE;
        SetState(i, WAITING);
      } else {
        y.y = t;
        // Written without testing the slot. This relies on the takeoff having required the next
        // two slots to hold no egg.
        Stages[s + 1] = i;
        Stages[s] = FREE;
        SetState(i, LANDING);
        // The counter must match the curve that LANDING picks: slot 1 leads to slot 2, which uses
        // the long one.
        counter = s == 1 ? kBornFrames : kLandFrames;
      }
      break;
    }
    case LANDING: {
      const bool born = s == 2;
      const float *curve = born ? Tablicsku3 : Tablicsku;
      const int32_t n = born ? kBornFrames : kLandFrames;
      // The counter runs from n down to 1, so the index goes from 0 to n - 1.
      y.y -= curve[n - counter];
      if (--counter == 0) {
        counter = m_DropDelay;
        SetState(i, WAITING);
      }
      for (VKBrick *c = egg ? egg->GetFirstChild() : nullptr; c; c = c->GetNext()) {
        if (IsModel(c) && Opaque(c)) {
          VKAct *first = c->GetFirstAct();
          VKAct *second = first ? first->GetNext() : nullptr;
          // This runs in every landing frame, and the flag test keeps an act already playing from
          // being restarted.
          if (second && !second->IsOnFlag(VKF_ACTIVE)) second->Activate(1);
        } else if (IsEmitter(c)) {
          c->ClrFlag(VKF_ACTIVE);
        }
      }
      break;
    }
    case WAITING: {
      // Counts the delay down and goes on in the frame it reaches 0. Afterwards the egg retries
      // each frame until its way is clear.
      if (counter > 0 && --counter > 0) break;
      if (s == 12) {
        if (Stages[0] != FREE) break;
        // No contacts while the egg is back in the container; FALLING turns them on again.
        if (egg) egg->ClrFlag(VKF_AUTOCOLLI);
        Stages[0] = i;
        Stages[12] = FREE;
        // Once the first level is blocked, returning eggs are parked instead of dropped again. A
        // parked egg keeps slot 0, so later ones stay waiting in slot 12.
        if (Stages[2] == BLOCKED) {
          SetState(i, PARKED);
        } else {
          counter = m_DropDelay;
          y = VKVect{m_X, m_ContainerLevel, m_Z, y.w};
        }
      } else if (s < lastlevel) {
        // Blocked slots are below zero too, so a blocked level does not hold the egg back; it will
        // fall through.
        if (Stages[s + 1] < 0 && Stages[s + 2] < 0) {
          counter = kTakeoffFrames;
          SetState(i, TAKEOFF);
        }
      } else {
        // From lastlevel downwards an egg leaves only when no egg remains in any slot down to 11.
        // lastlevel starts at 10 and drops by 2 with each hatch.
        bool clear = true;
        for (int32_t k = s + 1; k <= 11; k++) clear = clear && Stages[k] < 0;
        if (!clear) break;
        counter = kTakeoffFrames;
        SetState(i, TAKEOFF);
        for (VKBrick *c = egg ? egg->GetFirstChild() : nullptr; c; c = c->GetNext()) {
          if (IsModel(c)) {
            if (VKAct *a = c->GetFirstAct()) a->Activate(1);
          } else if (IsEmitter(c)) {
            c->SetFlag(VKF_ACTIVE);
          }
        }
      }
      break;
    }
    case TAKEOFF:
      // The drop grows until the next entry would reach m_DropSpeed, so the fall takes over
      // without a jump in speed. With m_DropSpeed 0.1, ten entries up to 0.098 are used and 0.105
      // ends the takeoff.
      y.y -= Tablicsku2[kTakeoffFrames - counter];
      counter -= 1;
      // The counter is tested first: at 0 the curve has no next entry.
      if (counter == 0 || Tablicsku2[kTakeoffFrames - counter] >= m_DropSpeed) {
        SetState(i, FALLING);
        Stages[s + 1] = i;
        Stages[s] = FREE;
      }
      break;
    default:
      break;
  }
}

// Eggs are stepped before the levels, so the level phases see this frame's states.
void PChuteEgg::Execute() {
  for (int32_t i = 0; i < kEggs; i++) {
    StepEgg(i);
    if (VKBrick *egg = Eggs[i].Get()) {
      egg->mtx.m_Value.t.x = EggsVec[i].x;
      egg->mtx.m_Value.t.y = EggsVec[i].y;
      egg->mtx.m_Value.t.z = EggsVec[i].z;
      egg->InvalidatePos();
    }
  }

  for (int32_t k = 0; k < kLevels; k++) {
    const int32_t e = Stages[2 * k + 2];
    // Skips free and blocked levels. This also keeps sequence 2, set by Hatch, from being
    // replaced.
    if (e < 0) continue;
    switch (LevelPhases[k]) {
      case -1:
        if (EggStates[e] == LANDING) {
          SetLevelSeq(k, 0);
          LevelPhases[k] = 0;
        }
        break;
      case 0:
        if (EggStates[e] != WAITING) break;
        LevelPhases[k] = 1;
        [[fallthrough]];
      case 1:
        if (EggStates[e] == TAKEOFF) {
          SetLevelSeq(k, 1);
          LevelPhases[k] = 2;
        }
        break;
      case 2:
        // The egg has usually left the slot by now, so phase 2 lasts until the next one lands.
        // That egg's first landing frame resets the phase, and the next asks for sequence 0.
        if (EggStates[e] != TAKEOFF) LevelPhases[k] = -1;
        break;
      default:
        break;
    }
  }

  if (CurrentTime >= 1 && CurrentTime < kPushFrames) {
    CurrentTime += 1;
    // Halved before sending, over nine frames: a player 2 above the egg gets 0.25, then 0.125 and
    // so on.
    aramlas *= 0.5f;
    TRSendVector(trZuvo, TRMSG_CURR, aramlas);
    if (CurrentTime == kPushFrames) CurrentTime = 0;
  }
}

void PChuteEgg::OnAutoCollision(VKColiInfo *info, int side) {
  if (!info) return;
  // Falls back on the side number when the contact does not name this object's side.
  const VKColiSide *mine = info->my ? info->my : side == 2 ? &info->sensor : &info->attack;
  int32_t i = 0;
  while (i < kEggs && !(mine->brick && Eggs[i].Get() == mine->brick)) i++;
  // Only the eggs' contacts are this act's.
  if (i == kEggs) return;
  auto *player = TRMainActAs<DolphCtrl>(trZuvo, DolphCtrlFactoryInstance.m_nType);
  if ((info->common_group & kSonarGroup) && player && player->m_PowerSonar != 0) {
    const int32_t s = SlotOf(i);
    if (EggStates[i] == WAITING && s >= 2 && s <= 10) Hatch(i, s);
    // A sonar contact ends here whether or not the egg hatched, so it does no damage.
    return;
  }
  if (EggStates[i] == FALLING) TRSendDamage(trZuvo, 0.5f);
}

void PChuteEgg::Hatch(int32_t i, int32_t slot) {
  TRTrace("PChuteEgg %d egg %d hatches in slot %d", (int)m_nID, (int)i, (int)slot);
  // The egg loses its slot here and is parked at the end. Slots 2 to 10 belong to levels 0 to 4,
  // hence slot / 2 - 1 below.
  Stages[slot] = BLOCKED;
  lastlevel -= 2;
  SetLevelSeq(slot / 2 - 1, 2);
  VKBrick *egg = Eggs[i].Get();
  const VKVect at = egg ? TRWorldPos(egg) : VKVect{};
  VKVect d = (trZuvo ? TRWorldPos(trZuvo) : VKVect{}) - at;
  // Stretches short distances to 1, which limits the push: a player 0.25 straight above gets 1
  // instead of 4.
  if (d.GetLength() < 1.0f) d.Normalize();
  // The push is 1 / dy, however hard. A player exactly level with the egg
  // (or so nearly that the reciprocal overflows) has no side to be thrown
  // to: no push.
  const float up = d.y != 0.0f ? 1.0f / d.y : 0.0f;
  aramlas = VKVect{0.0f, std::isfinite(up) ? up : 0.0f, 0.0f, 0.0f};
  CurrentTime = 1;
  if (VKAct *a = TRActOf(m_ExplodeAction)) a->Activate(1);
  if (VKBrick *x = TRBrickOf(m_EggExplosion)) {
    TRSetLocalPos(x, VKVect{at.x, at.y + kExplosionLift, at.z, 0.0f});
    x->InvalidatePos();
    for (int32_t id : {(int32_t)m_EggExplosionAct1, (int32_t)m_EggExplosionAct2}) {
      if (VKAct *a = TRActOf(id)) {
        // Stopped first, so that an explosion act still running starts again.
        a->Deactivate(1);
        a->Activate(1);
      }
    }
  }
  if (m_ExplodeSound != 0) TRPlaySound(m_ExplodeSound, 0);
  const int32_t foes[4] = {m_Foe1ID, m_Foe2ID, m_Foe3ID, m_Foe4ID};
  // The first four hatches place their foe at the egg, the fifth activates its foe where it
  // stands, and later ones release none. A missing foe still uses up its turn.
  if (foenumber < 4) {
    if (VKBrick *foe = TRBrickOf(foes[foenumber])) {
      TRSetLocalPos(foe, at);
      foe->SetFlag(VKF_ACTIVE);
      foe->InvalidatePos();
      if (VKAct *a = foe->GetFirstAct()) a->SetFlag(VKF_ACTIVE);
    }
  } else if (foenumber == 4) {
    if (VKBrick *foe = TRBrickOf(m_Foe5ID)) foe->Activate();
  }
  foenumber += 1;
  SetState(i, PARKED);
}
