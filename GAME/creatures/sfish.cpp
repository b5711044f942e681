// The puffer fish school.
#include "GAME/creatures/sfish.h"

#include <algorithm>
#include <cmath>

#include "GAME/core/gamemsg.h"
#include "GAME/core/levelscript.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/creatures/movclass.h"
#include "GAME/fx/qvbubble.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"

// Swims a small school of puffer fish on stacked ellipses around the owner brick and lets them
// puff up at, lunge at and hurt trZuvo. OnActivate sizes the ellipses from the box and begins a
// morph for each clone; Execute then steps two state machines per fish, state for the movement and
// state2 for the puffing, whose keys Animate advances. A lunge needs a fully puffed fish, so the
// second machine gates the first. OnAutoCollision turns contacts into damage, a retreat or Die. A
// morph begun must be ended once, and a null modelp marks a fish already gone.
SFishFactory SFishFactoryInstance("SFish", VKBrick::Factory, &TRMultiLODActFactoryInstance);

// Registration order: m_Morph and m_DieSpriteID are kept in the act too.
VK_PROP_TEMPLATE(SFish, VKPropReal, m_Speed)
VK_PROP_TEMPLATE(SFish, VKPropReal, m_fujodas_dist)
VK_PROP_TEMPLATE(SFish, VKPropReal, m_attack_dist)
VK_PROP(SFish, VKPropResource, m_Morph)
VK_PROP_TEMPLATE(SFish, VKPropID, m_fujodik)
VK_PROP(SFish, VKPropID, m_DieSpriteID)
VK_PROP_TEMPLATE(SFish, VKPropReal, m_TouchDamage)
VK_PROP_TEMPLATE(SFish, VKPropReal, m_AttackDamage)

VKActFactory *SFish::GetActFactory() { return &SFishFactoryInstance; }
VKActFactory *SFish::Factory() { return &SFishFactoryInstance; }

namespace {

constexpr ANGLE kUnit = 65536u;        // the step of the school's angle counts
constexpr ANGLE kQuarter = 1u << 30;
// A full turn is 65536 of these units, so neighbours start about 55 degrees apart and the fifth
// fish at about 220.
constexpr ANGLE kSpread = 10000u * kUnit;  // between neighbouring fish
constexpr ANGLE kHeadingLimit = 2500u * kUnit;
// About 27 to 137 degrees, the stretch of the ellipse from which a fish may lunge; Execute mirrors
// it for the other side.
constexpr ANGLE kSideLow = 5000u * kUnit, kSideHigh = 25000u * kUnit;

const char *const kStateNames[SFish::kMaxFish] = {"state[0]", "state[1]", "state[2]", "state[3]", "state[4]"};
const char *const kPuffNames[SFish::kMaxFish] = {"puff[0]", "puff[1]", "puff[2]", "puff[3]", "puff[4]"};

SFishProps &Tpl(const SFish *f) {
  return TRTemplateRef<SFishProps>(f, SFishFactoryInstance);
}

// (int)(speed x factor) x 65536 as an angle word, wrapping.
ANGLE Step(float speed, float factor) { return TRTruncAngle(speed * factor) * kUnit; }

// The heading of a horizontal step as an angle word.
ANGLE Heading(const VKVect &s) { return RadToANGLE(atan2f(s.z, s.x)); }

// Gives null for a resource of another class, which OnActivate refuses.
VKCompMorphAnim *MorphOf(const VKPropResource &r) { return dynamic_cast<VKCompMorphAnim *>(r.m_ID.GetRes()); }

}  // namespace

void SFish::Inits(VKModel *model, VK3dSprite *sprite, VKVect &pos, float scale) {
  // The name tables hold kMaxFish entries and the loops run to m_Number, so the cap must come
  // before any fish is set up.
  if (m_Number > kMaxFish) {
    TRTrace("SFish %d: population %d, only %d swim", (int)GetID(), (int)m_Number, (int)kMaxFish);
    m_Number = kMaxFish;
  }
  TRMultiLODAct::Inits(model, sprite, pos, scale);
}

void SFish::OnActivate() {
  pRes = MorphOf(Tpl(this).m_Morph);
  if (!pRes) {
    TRRefuse(this, "\"m_Morph\" names no compressed morph animation");
    return;
  }
  TRMultiLODAct::OnActivate();
  VKBrick *owner = GetOwner();
  if (!m_Holding || !owner || !m_Box) return;
  abs = TRWorldPos(owner);
  const VKBox &box = *m_Box;
  szorzo_x = 0.9f * (box.maxx - box.minx);
  szorzo_z = 0.9f * (box.maxz - box.minz);
  // One gap more than there are fish keeps them off the box's floor and top: with height 6 and
  // five fish they swim 1 to 5 above miny.
  szorzo_y = (box.maxy - box.miny) / (float)(m_Number + 1);
  // Sequence 0 is the calm swim, 1 the inflating, also played backward to deflate, and 2 the
  // puffed swim.
  for (int32_t s = 0; s < 3; s++) {
    SeqLen[s] = 0;
    VKAnimSeqLength(pRes, s, SeqLen[s]);
  }
  for (int32_t i = 0; i < m_Number && m_Clones; i++) {
    alfa[i] = (ANGLE)i * kSpread;
    alfa2[i] = 0;
    ay[i] = 0;
    can_attack[i] = 0;
    TRSetState(this, state[i], SWIM, kStateNames[i]);
    TRSetState(this, state2[i], CALM, kPuffNames[i]);
    // The stagger keeps the fish from moving in step and from reaching the key where they may puff
    // up on the same frame.
    Phase[i] = 5 * i;
    LODclone &c = m_Clones[i];
    c.posi = VKVect{0.0f, (float)(i + 1) * szorzo_y + box.miny, 0.0f, 0.0f};
    if (c.modelp) pRes->BeginMorph(c.modelp, &AnimInfo[i]);
  }
  first = 0;
}

void SFish::OnDeactivate() {
  // Die has already ended the morph of a dead fish and cleared its modelp, so no morph is ended
  // twice.
  for (int32_t i = 0; i < m_Number && m_Clones; i++)
    if (m_Clones[i].modelp && pRes) pRes->EndMorph(&AnimInfo[i]);
  TRMultiLODAct::OnDeactivate();
}

void SFish::Place(int32_t i, const VKVect &o) {
  VKModel *model = m_Clones[i].modelp;
  VKMatrix &m = model->mtx.m_Value;
  // posi holds the fish's fixed height and o the point on its ellipse, both relative to the owner.
  // The caller must invalidate the model's position afterwards.
  const VKVect &base = m_Clones[i].posi;
  m.t.x = o.x + base.x;
  m.t.y = o.y + base.y;
  m.t.z = o.z + base.z;
  ROT_Y(&m, ay[i] - kQuarter - 26u);
  m.Scale(0.01f);
}

void SFish::Animate(int32_t i) {
  VKMorphAnimInfo *info = &AnimInfo[i];
  const int32_t L0 = SeqLen[0], L1 = SeqLen[1], L2 = SeqLen[2];
  // Phase is a key index into the sequence of the current state2, so each change of state2 must
  // set it to fit the new sequence.
  int32_t &k = Phase[i];
  switch (state2[i]) {
    case CALM:
      pRes->Morph(info, 0, k);
      if (++k >= L0) k = 0;
      break;
    case PUFFING:
      pRes->Morph(info, 1, k);
      // Inflating skips through four keys a frame while deflating steps one: with 40 keys a fish
      // puffs up in 10 frames and shrinks in 40.
      k += 4;
      if (k >= L1) {
        TRSetState(this, state2[i], PUFFED, kPuffNames[i]);
        k = 0;
      }
      break;
    case PUFFED:
      pRes->Morph(info, 2, k);
      if (++k >= L2) k = 0;
      break;
    case DEFLATING:
      // The run starts one past the sequence's last key: that key is shown.
      pRes->Morph(info, 1, std::min(k, L1 - 1));
      if (--k <= 0) {
        k = 0;
        TRSetState(this, state2[i], CALM, kPuffNames[i]);
      }
      break;
    default:
      break;
  }
}

void SFish::Execute() {
  VKBrick *owner = GetOwner();
  if (!trZuvo || !owner || !m_Clones || !pRes) return;
  SFishProps &p = Tpl(this);
  const VKVect P = TRWorldPos(trZuvo);
  const VKVect O = TRWorldPos(owner);
  const int32_t L0 = SeqLen[0], L1 = SeqLen[1];
  for (int32_t i = 0; i < m_Number; i++) {
    VKModel *model = m_Clones[i].modelp;
    if (!model) continue;
    const VKVect pl = TRLocalPos(model);
    // The world height is the local height plus abs, the owner's place stored at activation; O is
    // its place now.
    const float v = std::fabs(pl.y + abs.y - P.y);
    // q takes its height from abs, so dist includes how far trZuvo is above or below the owner's
    // origin, while v measures height against the fish itself.
    const VKVect q = VKVect{pl.x, 0.0f, pl.z, 0.0f} + abs;
    VKVect d = P - q;
    d.w = 0;
    const float dist = d.GetLength();

    // The signed copy makes the mirrored stretch easy to test: 50000 units reads as -15536, which
    // lies between -25000 and -5000, so that fish needs trZuvo on its lower x side.
    const int32_t a = (int32_t)alfa[i];
    const bool fromSide = (alfa[i] > kSideLow && alfa[i] < kSideHigh && d.x > 0.0f) ||
                          (a > -(int32_t)kSideHigh && a < -(int32_t)kSideLow && d.x < 0.0f);
    // can_attack counts swimming frames here, so a fish swims at least 101 frames before a lunge.
    // The squared test caps the range at 2 even when m_attack_dist is larger.
    if (v < 0.5f && dist < p.m_attack_dist && state[i] == SWIM && can_attack[i] > 100 && state2[i] == PUFFED &&
        O.x - szorzo_x < P.x && P.x < O.x + szorzo_x && dist * dist < 4.0f && fromSide) {
      TRSetState(this, state[i], ATTACK, kStateNames[i]);
      can_attack[i] = 0;
    }
    // A lunge begun just above can end in the same frame if trZuvo is within 1.5; otherwise it
    // ends after two attack steps. Both ways send the damage.
    if (state[i] == ATTACK && (dist < 1.5f || can_attack[i] >= 2)) {
      TRSetState(this, state[i], RETREAT, kStateNames[i]);
      can_attack[i] = 0;
      TRSendDamage(trZuvo, p.m_AttackDamage);
    }
    // Waiting for the last calm key lets the inflating sequence start from the end of the swim
    // cycle instead of cutting into it.
    if (state2[i] == CALM && dist < p.m_fujodas_dist && Phase[i] == L0 - 1) {
      TRSetState(this, state2[i], PUFFING, kPuffNames[i]);
      Phase[i] = 0;
      TRPlaySound(p.m_fujodik, 0);
    }
    if (state2[i] == PUFFED && dist > p.m_fujodas_dist && Phase[i] == L0 - 1) {
      TRSetState(this, state2[i], DEFLATING, kPuffNames[i]);
      Phase[i] = L1;
    }

    auto offset = [&]() {
      return VKVect{TRAngleCos(alfa[i]) * szorzo_x, 0.0f, TRAngleSin(alfa[i]) * szorzo_z, 0.0f};
    };
    switch (state[i]) {
      case SWIM: {
        alfa[i] += Step(p.m_Speed, 500.0f);
        const VKVect o = offset();
        const ANGLE h = Heading(o + abs - q);
        // The signed difference takes the short way round: from 65000 to 500 units is 1036. A jump
        // of more than about 14 degrees is ignored and the old heading kept, except in the first
        // two frames, when ay still starts from 0.
        const int32_t turn = (int32_t)(h - ay[i]);
        if (first < 2 || (turn >= -(int32_t)kHeadingLimit && turn <= (int32_t)kHeadingLimit)) ay[i] = h;
        Place(i, o);
        can_attack[i] += 1;
        break;
      }
      case ATTACK: {
        alfa[i] += Step(p.m_Speed, 1500.0f);
        const VKVect o = offset();
        ay[i] = Heading(o + abs - q);
        // A touch since the last frame set alfa2, and the fish then holds its place for this one
        // frame.
        if (alfa2[i] == 0) Place(i, o);
        can_attack[i] += 1;
        break;
      }
      case RETREAT: {
        alfa[i] -= Step(p.m_Speed, 1000.0f);
        const VKVect o = offset();
        // The step is reversed, so the fish backs away without turning round.
        ay[i] = Heading(q - (o + abs));
        Place(i, o);
        if (++can_attack[i] == 3) {
          TRSetState(this, state[i], SWIM, kStateNames[i]);
          can_attack[i] = 0;
        }
        break;
      }
      default:
        break;
    }
    Animate(i);
    model->InvalidatePos(0);
    alfa2[i] = 0;
  }
  if (first < 2) first += 1;
}

void SFish::OnAutoCollision(VKColiInfo *info, int) {
  if (!info || !m_Clones) return;
  int32_t i = 0;
  while (i < m_Number && (!m_Clones[i].modelp || m_Clones[i].modelp != info->sensor.brick)) i++;
  if (i >= m_Number) return;
  SFishProps &p = Tpl(this);
  if (state[i] == ATTACK) {
    TRSendDamage(trZuvo, p.m_AttackDamage);
    // can_attack is not reset here, so after two attack steps the retreat lasts a single step
    // instead of three.
    TRSetState(this, state[i], RETREAT, kStateNames[i]);
  } else {
    // Takes back one swimming step, so the fish does not press on into what it touched.
    alfa[i] -= Step(p.m_Speed, 500.0f);
  }
  if (info->common_group & 0x80000) Die(i, &p);
  // A lunging fish is in RETREAT by now, so one contact does not send both attack and touch
  // damage.
  if (state[i] == SWIM) {
    alfa2[i] += 1;
    TRSendDamage(trZuvo, p.m_TouchDamage);
  }
}

void SFish::Die(int32_t i, SFishProps *) {
  if (!m_Clones || i < 0 || i >= m_Number || !m_Clones[i].modelp) return;
  VKModel *model = m_Clones[i].modelp;
  // A model out of the scene goes back in so that its deletion runs.
  if (!model->GetParent() && GetOwner()) GetOwner()->AddChild(model);
  // Its mesh shows its own positions again: the work arrays stay with the act.
  if (pRes) pRes->EndMorph(&AnimInfo[i]);
  model->SetFlag(VKF_DELETE | VKF_HIDDEN);
  // Clearing the pointer makes Execute, OnDeactivate and the collision search skip this fish, and
  // a second Die return at once.
  m_Clones[i].modelp = nullptr;
  TRTrace("SFish %d fish %d dies", (int)GetID(), (int)i);
}
