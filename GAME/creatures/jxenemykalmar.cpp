// The striking squid bound to the stage's progress value.
#include "GAME/creatures/jxenemykalmar.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/fx/qvservice.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkskel.h"

// Runs the squid as three states over one skeleton animation. Execute acts on the end-of-range
// flag left by the previous frame, picks a state and key range, and only then advances the
// animation, so a new range starts in the same frame. AnimCsere serves activation and both live
// states; StartFall is the one way into the fall, which ends with the brick marked for deletion.
// Noises and state decisions need a player, while the fall and the animation go on without one.
JXKalmarFactory JXKalmarFactoryInstance("JXKalmar", VKBrick::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JXKalmar, JX_KALMAR_FIELDS)

JXKalmar::JXKalmar() = default;
JXKalmarProps::JXKalmarProps() { JX_KALMAR_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JXKalmar::GetActFactory() { return &JXKalmarFactoryInstance; }
VKActFactory *JXKalmar::Factory() { return &JXKalmarFactoryInstance; }

namespace {

const JXKalmarProps &Tpl(const JXKalmar *a) { return VKTemplateOf<JXKalmarProps>(a, JXKalmarFactoryInstance); }

// The fall: keys 261..340 at speed 2.
constexpr int32_t kFallFirst = 261, kFallLast = 340;

}  // namespace

// A missing store and a store at 0 both return 0, so callers must look at "known" before they take
// 0 as the order to fall.
int32_t JXStageProgress(bool &known) {
  QVStageProcess *store = QVStageProcess::QVStage;
  known = store != nullptr;
  return store ? (int32_t)store->m_state0 : 0;
}

VKSkeletonModel *JXKalmar::Model() const {
  VKBrick *owner = GetOwner();
  return owner ? VKSkeletonModelOf(owner->GetFirstChild()) : nullptr;
}

int32_t JXKalmar::NoiseDelay() const {
  const JXKalmarProps &t = Tpl(this);
  // Also keeps zero and negative values out of the modulo. With 90 and 90, a draw of 200 gives 90
  // + 20 = 110.
  if (t.zajfreqrnd <= 0) return t.zajfreq;
  return t.zajfreq + VKNextRandom() % t.zajfreqrnd;
}

void JXKalmar::IdleNoise() {
  // Counts below zero before it sounds, so a delay of 90 is heard on the 91st call.
  if (--zajfreq >= 0) return;
  QVLocalSfxOn(SFX_NOISE, GetOwner(), 200.0f, 1.0f);
  zajfreq = NoiseDelay();
}

void JXKalmar::StartFall(int32_t blend) {
  QVLocalSfxOn(SFX_FALL, GetOwner(), 500.0f, 1.0f);
  TRSetState(this, state, FALL, "state");
  // The fade divides by the same property, so the squid starts close to opaque.
  count = Tpl(this).zuhanido;
  anim.InitAnim(Model(), kFallFirst, kFallLast, 2.0f, blend, 1.0f);
}

void JXKalmar::AnimCsere(VKVect &p, int blendmul) {
  const JXKalmarProps &t = Tpl(this);
  bool known = false;
  const int32_t S = JXStageProgress(known);
  int32_t first = -1, last = -1;
  bool strike = true;
  const float ax = std::fabs(p.x), ay = std::fabs(p.y);
  // The default 2500 is a reach of 50 units.
  if (p.GetLength2() > t.range2) {
    strike = false;
    if (S == 1) first = 1141, last = 1220;
    if (S == 2) first = 981, last = 1060;
    if (S == 3) first = 1, last = 130;
  } else if (p.x > 0.0f && ax > ay) {
    if (S == 2) first = 581, last = 660;
    if (S == 3) first = 501, last = 580;
  } else if (p.x < 0.0f && ax > ay) {
    if (S == 3) first = 341, last = 420;
  } else {
    if (S == 1) first = 901, last = 980;
    if (S == 2) first = 741, last = 820;
    if (S == 3) first = 661, last = 740;
  }
  if (first < 0) return;
  // Only a strike begun from watching blends, over 1 * framecount frames; later picks pass 0.
  if (strike)
    anim.InitAnim(Model(), first, last, t.animspeed, blendmul * t.framecount, 1.0f);
  else
    anim.InitAnim(Model(), first, last, 1.0f, 0, 1.0f);
}

void JXKalmar::OnActivate() {
  // Stays 0 through a refusal, which keeps Execute idle.
  m_bReady = 0;
  VKBrick *owner = GetOwner();
  VKSkeletonModel *model = Model();
  if (!owner || !model) {
    TRRefuse(this, !owner ? "no owner" : "no skeleton model as the first child");
    return;
  }
  TRSetState(this, state, WATCH, "state");
  csapflag = 0;
  bool known = false;
  const int32_t S = JXStageProgress(known);
  if (!known || S > 0) {
    anim.InitAnim(model, 0, 0, 1.0f, 0, 1.0f);
    // Squared length 30000, beyond the default reach, so the idle set is picked.
    VKVect far{100, 100, 100, 0};
    AnimCsere(far, 0);
    QVLocalSfxFadeOn(SFX_IDLELOOP, kIdleUser, owner, 300.0f, 1.0f, 30, 200, 0x7FFFFFFF, 1, 0);
  } else {
    StartFall(0);
  }
  an = 0;
  speed = 0;
  zajfreq = NoiseDelay();
  m_bReady = 1;
}

void JXKalmar::Execute() {
  VKBrick *owner = GetOwner();
  VKSkeletonModel *model = Model();
  if (!m_bReady || !owner || !model) return;
  const JXKalmarProps &t = Tpl(this);
  // Taken before the switch, so a fall begun in this frame starts to sink only in the next.
  const int32_t was = state;
  if (trZuvo && was != FALL) {
    VKVect d = TRWorldPos(trZuvo) - TRWorldPos(owner);
    VKVect p;
    // d is a difference of positions, so only the rotation is undone, with the transpose as its
    // inverse.
    owner->GetAbsMatrix().TransposedTrf(d, p);
    p.w = 0;
    const float d2 = p.GetLength2();
    bool known = false;
    const int32_t S = JXStageProgress(known);
    switch (state) {
      case WATCH:
        IdleNoise();
        if (known && S == 0) {
          StartFall(10);
        } else if (an) {
          AnimCsere(p, 0);
        } else if (d2 < t.range2) {
          TRSetState(this, state, STRIKE, "state");
          AnimCsere(p, 1);
        }
        break;
      case STRIKE: {
        IdleNoise();
        // The strike range is the one faded in while a cross-fade runs.
        const bool fading = anim.chtime != 0;
        const float at = fading ? anim.newtime : anim.time;
        const int32_t from = fading ? anim.newfirst : anim.first;
        // For the range from 501 the sound comes once key 523 is reached; csapflag holds it back
        // until the range ends.
        if (!csapflag && at >= (float)(from + 22)) {
          csapflag = 1;
          QVLocalSfxOn(SFX_STRIKE, owner, 200.0f, 1.0f);
        }
        // The strike always plays out; only then does the player's distance decide between
        // watching and another strike.
        if (an) {
          csapflag = 0;
          if (d2 > t.range2) TRSetState(this, state, WATCH, "state");
          AnimCsere(p, 0);
        }
        break;
      }
      default:
        break;
    }
  }
  if (was == FALL) {
    if (--count <= 0) {
      if (VKBrickProps *tp = owner->GetProps()) tp->ClrFlag(VKF_RESIDENT | VKF_AUTOMATIC);
      owner->SetFlag(VKF_DELETE);
      TRTrace("JXKalmar %d sank away", (int)GetID());
    } else {
      // With gravity 0.01 the first three steps are 0.01, 0.02 and 0.03, a drop of 0.06.
      speed -= t.gravity;
      owner->mtx.m_Value.t.y += speed;
      owner->InvalidatePos(0);
      // Reached only with count above 0: of 60 frames the first shows 59/60 and the last 1/60.
      model->m_ModelAlpha = (float)count / (float)t.zuhanido;
    }
  }
  an = anim.Animate();
  anim.SetMatricesVerticesNormals();
}

void JXKalmar::OnAutoCollision(VKColiInfo *, int) {
  if (trZuvo) TRSendDamage(trZuvo, Tpl(this).damage);
}
