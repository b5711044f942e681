// The meeting stage's drill and monolith.
#include "GAME/levels/meeting/meetdev.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/dmisc.h"
#include "GAME/core/fxzq.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/jxparticle.h"
#include "GAME/fx/qvbubble.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"

// Runs two set pieces from two sides: Execute advances them frame by frame, and the message
// handlers that OnActivate installs change them from outside. The drill is a small state machine
// around m_state and m_count; its handler can interrupt it while it is boring, and leaves m_count
// for Execute to count back down. The monolith has no states of its own: its handler does the hit,
// the crack and the shattering in one call, driven by the owner actor's health. Both find their
// parts by the order of the owner's children, so that order in the level data matters.
JQFuroActFactory JQFuroActFactoryInstance("JQFuroAct");
JQMonolitActFactory JQMonolitActFactoryInstance("JQMonolitAct");
// The acts declare none of these fields as members: the values live in the template and are read
// from there at the moment of use.
VK_REGISTER_TEMPLATE_FIELDS(JQFuroAct, JQ_FURO_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQMonolitAct, JQ_MONOLIT_FIELDS)

JQFuroActProps::JQFuroActProps() { JQ_FURO_FIELDS(VK_FIELD_DEFAULT) }
JQMonolitActProps::JQMonolitActProps() { JQ_MONOLIT_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQFuroAct::GetActFactory() { return &JQFuroActFactoryInstance; }
VKActFactory *JQFuroAct::Factory() { return &JQFuroActFactoryInstance; }
VKActFactory *JQMonolitAct::GetActFactory() { return &JQMonolitActFactoryInstance; }
VKActFactory *JQMonolitAct::Factory() { return &JQMonolitActFactoryInstance; }

namespace {

// The drill bits turned each frame, at most.
constexpr int kBits = 3;
// The drop: its start below the boring speed, gravity, the height where a
// drill that never lands is removed.
constexpr float kDropStart = 0.2f, kGravity = 0.03f, kLowest = -30.0f;
// The ceiling's pieces and the monolith's.
constexpr float kCeilingGrav = 0.03f, kMonolitSpeed = 0.6f;
constexpr int8_t kMonolitPreset = 20;

const JQFuroActProps &Furo(const JQFuroAct *a) { return VKTemplateOf<JQFuroActProps>(a, JQFuroActFactoryInstance); }

// Gives null for a null brick or one of another type, so the cast is reached only after the type
// test.
VKModel *ModelOf(VKBrick *b) {
  return b && b->IsDerivedFrom(VKModel::Factory()->m_nType) ? static_cast<VKModel *>(b) : nullptr;
}

// The owner's local translation moved by v, marked out of date.
void MoveBy(VKBrick *b, const VKVect &v) {
  // The translation is changed directly, so v counts in the parent's axes and a turned owner still
  // drifts the same way.
  b->mtx.m_Value.t += v;
  b->InvalidatePos(0);
}

}  // namespace

// --- the drill ----------------------------------------------------------------------------

void JQFuroAct::OnActivate() {
  VKBrick *owner = GetOwner();
  TRLinkMainAct(owner, this, JQFuroHnd);
  // m_count measures the boring distance in steps of m_tol, for the break-through as well as for
  // the way back, so it has to start at 0.
  m_count = 0;
  TRSetState(this, m_state, BORING, "m_state");
  const JQFuroActProps &t = Furo(this);
  if (VKBrick *ceiling = TRBrickOf(t.m_teto)) {
    // The shaking is whatever act stands first on the ceiling brick; JQFuroHnd looks it up the
    // same way to stop it.
    if (VKAct *shake = ceiling->GetFirstAct()) shake->Activate(1);
  }
  TRPlaySoundOf(t.m_soundfur);
}

void JQFuroAct::BreakCeiling() {
  const JQFuroActProps &t = Furo(this);
  VKBrick *ceiling = TRBrickOf(t.m_teto);
  if (!ceiling) return;
  // Separate statements fix the order of the draws, which C++ would leave open inside one
  // expression. With all three at 0.5 the pieces get speedy -0.5, speedx 0.2 and rot 0.
  const float r1 = TRRandFrac();
  const float r2 = TRRandFrac();
  const float r3 = TRRandFrac();
  expcfg cfg = defexp;
  cfg.speedy = -0.4f - 0.2f * r1;
  cfg.speedx = 0.2f + 0.1f * r2 - 0.05f;
  cfg.grav = kCeilingGrav;
  cfg.rot = VK_PI * r3 - VK_PI / 2;
  cfg.nocolli = 1;
  ExplodeToParts(ModelOf(ceiling), &cfg);
}

void JQFuroAct::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  const JQFuroActProps &t = Furo(this);
  const VKVect tol = t.m_tol;

  // The drill bits spin.
  if (VKBrick *head = owner->GetFirstChild()) {
    VKBrick *bit = head->GetFirstChild();
    // Fewer than three bits end the loop early. It stands before the switch, so the bits turn in
    // every state.
    for (int i = 0; i < kBits && bit; i++, bit = bit->GetNext()) {
      bit->mtx.m_Value.YRot(t.m_forgsp);
      bit->InvalidatePos(0);
    }
  }

  switch (m_state) {
    case BORING:
      MoveBy(owner, tol);
      // The move comes before the count, so an m_potytime of 3 gives three steps and the break on
      // the third frame.
      if (++m_count >= t.m_potytime) {
        TRSetState(this, m_state, FALLING, "m_state");
        m_count = 0;
        // With m_tol.y at 0.5 this gives 0.3; gravity is taken off before the first falling move,
        // which is therefore 0.27.
        m_spy = tol.y - kDropStart;
        BreakCeiling();
      }
      break;
    case FALLING: {
      // The test for equality makes the arming happen once per fall, and the OR keeps the groups
      // the primitive already has.
      if (++m_count == kArmFrame) {
        if (VKPrim *prim = owner->GetFirstPrim()) {
          prim->m_AttackGroup = prim->m_AttackGroup | 1;
          owner->CalcPrimGroups();
        }
      }
      m_spy -= kGravity;
      // Only the height changes here; the sideways part of m_tol rests until the drill has landed.
      MoveBy(owner, VKVect{0, m_spy, 0, 0});
      // Landing is tested before the lowest height, so a drill that touches something at or below
      // -30 still lands.
      if (vkpGame && vkpGame->CheckColliAttacking(owner, 1, VKCOLI_SEARCH, 14)) {
        TRSetState(this, m_state, LANDED, "m_state");
        VKBrick *second = owner->GetFirstChild() ? owner->GetFirstChild()->GetNext() : nullptr;
        if (second && second->IsDerivedFrom(QVBubble2000::Factory()->m_nType)) static_cast<QVBubble2000 *>(second)->Stop();
        // LANDED counts its own m_potytime frames, so the falling frames must not be carried over.
        m_count = 0;
        TRPlaySoundOf(t.m_soundfur);
      } else if (owner->mtx.m_Value.t.y <= kLowest) {
        owner->SetFlag(VKF_DELETE);
      }
      break;
    }
    case PUSHED_BACK:
      MoveBy(owner, tol * -2.0f);
      // m_count still holds the boring steps made. After 10 of them the way back takes 5 frames of
      // two steps and ends at the start; after 11 it takes 6 frames and ends one step behind it.
      m_count -= 2;
      if (m_count <= 0) owner->SetFlag(VKF_DELETE);
      break;
    case LANDED:
      MoveBy(owner, tol);
      if (++m_count >= t.m_potytime) owner->SetFlag(VKF_DELETE);
      break;
    default:
      break;
  }
}

int32_t JQFuroHnd(VKBrick *brick, int32_t code, float * /*args*/) {
  if (code != TRMSG_CHRG) return -1;
  if (debugptr) debugptr->ShowAsc(120, 40, "CHARGE MESSAGE");
  auto *drill = TRMainActAs<JQFuroAct>(brick, JQFuroActFactoryInstance.m_nType);
  // A charge in any other state is answered with 1 but changes nothing, so a second charge cannot
  // disturb the way back.
  if (!drill || drill->m_state != JQFuroAct::BORING) return 1;
  TRSetState(drill, drill->m_state, JQFuroAct::PUSHED_BACK, "m_state");
  VKBrick *owner = drill->GetOwner();
  if (VKBrick *next = owner ? owner->GetNext() : nullptr) next->Deactivate();
  const JQFuroActProps &t = Furo(drill);
  if (auto *debris = TRBrickAs<JXModelParticle>(t.m_poty, JXModelParticleFactoryInstance.m_nType)) debris->time = 0;
  if (VKBrick *ceiling = TRBrickOf(t.m_teto)) {
    if (VKAct *shake = ceiling->GetFirstAct()) shake->Deactivate(0);
  }
  return 1;
}

// --- the monolith -------------------------------------------------------------------------

void JQMonolitAct::OnActivate() {
  VKBrick *owner = GetOwner();
  TRLinkMainAct(owner, this, JQMonolitHnd);
  if (VKBrick *intact = owner ? owner->GetFirstChild() : nullptr) intact->SetMessageHandler(nullptr);
  auto *actor = owner && owner->IsDerivedFrom(TRActor::Factory()->m_nType) ? static_cast<TRActor *>(owner) : nullptr;
  m_maxhp = actor ? (int32_t)actor->m_health : 0;
}

void JQMonolitAct::Execute() {
  VKBrick *owner = GetOwner();
  if (owner && owner->IsDerivedFrom(TRActor::Factory()->m_nType)) {
    auto *actor = static_cast<TRActor *>(owner);
    // Damage refuses hits during the pain time, so without this countdown the monolith could not
    // be hurt again after a hit.
    if (actor->m_Paining != 0) actor->m_Paining--;
  }
}

int32_t JQMonolitHnd(VKBrick *brick, int32_t code, float *args) {
  if (code != TRMSG_SONR) return -1;
  // The length test has to stand before the read of word 1. Sonar of another type gets the same
  // answer, 0, as a hit.
  if (!args || TRBlockWords(code, args) < 2 || VKArgGetInt(args[1]) != JQMonolitAct::kSonarType) return 0;
  auto *mono = TRMainActAs<JQMonolitAct>(brick, JQMonolitActFactoryInstance.m_nType);
  VKBrick *owner = mono ? mono->GetOwner() : nullptr;
  if (!owner || !owner->IsDerivedFrom(TRActor::Factory()->m_nType)) return 0;
  auto *actor = static_cast<TRActor *>(owner);
  // A refused hit ends here, before the models, the health trace or the shaking are touched.
  if (!actor->Damage(JQMonolitAct::kHitDamage)) return 0;
  VKBrick *intact = owner->GetFirstChild();
  VKBrick *cracked = intact ? intact->GetNext() : nullptr;
  if (intact) intact->SetFlag(VKF_HIDDEN);
  TRTrace("JQMonolitAct %d: hit, health %d", (int)mono->GetID(), (int)actor->m_health);
  if (actor->m_OnDie) {
    TRPlaySoundOf(VKTemplateOf<JQMonolitActProps>(mono, JQMonolitActFactoryInstance).m_soundtor);
    expcfg cfg = defexp;
    cfg.speedx = kMonolitSpeed;
    cfg.exptype = kMonolitPreset;
    // The pieces are made from the cracked part, a child of the owner, so this comes before the
    // owner is marked for deletion.
    ExplodeToParts(ModelOf(cracked), &cfg);
    if (VKBrickProps *tpl = owner->GetProps()) tpl->m_nFlags = tpl->m_nFlags & ~(VKF_RESIDENT | VKF_AUTOMATIC);
    owner->SetFlag(VKF_DELETE);
    if (gamestatep) gamestatep->m_flags = gamestatep->m_flags | JQMonolitAct::kShatteredBit;
    TRTrace("JQMonolitAct %d: shattered", (int)mono->GetID());
  } else if (cracked) {
    cracked->SetFlag(VKF_ACTIVE);
    // Zeroing both fields replays the shake from its start, even if an earlier hit's shake is
    // still running; a first act of another type is left alone.
    if (auto *shake = TRFirstActAs<JQRezgetoAct>(cracked, JQRezgetoActFactoryInstance.m_nType)) {
      shake->m_count = 0;
      shake->m_state = 0;
    }
  }
  return 0;
}
