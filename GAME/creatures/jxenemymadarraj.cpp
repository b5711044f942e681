// The bird flock.
#include "GAME/creatures/jxenemymadarraj.h"

#include "GAME/core/creaturekit.h"
#include "GAME/creatures/trfishmove.h"
#include "GAME/fx/qvlocalsfx.h"
#include "VK/vkgame.h"

// Flies a flock of real bricks: the owner's first child leads, and clones of it follow. Entry i -
// 1 of birds belongs to entry i of mov and pos, because the leader has no clone. Deactivation
// empties mov, which stops Execute, but leaves birds alone, so the next activation takes up the
// same clones. In Execute the leader moves first, and the birds then aim at its new position plus
// their slots.
JXMadarRajFactory JXMadarRajFactoryInstance("JXMadarRaj", VKBrick::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JXMadarRaj, JX_MADARRAJ_FIELDS)

JXMadarRajProps::JXMadarRajProps() { JX_MADARRAJ_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JXMadarRaj::GetActFactory() { return &JXMadarRajFactoryInstance; }
VKActFactory *JXMadarRaj::Factory() { return &JXMadarRajFactoryInstance; }

namespace {

// Frames between the leader's heading changes after the first.
constexpr int32_t kTurnPeriod = 60;

const JXMadarRajProps &Tpl(const JXMadarRaj *act) {
  return VKTemplateOf<JXMadarRajProps>(act, JXMadarRajFactoryInstance);
}

// "zajfreq" + r mod "zajfreqrnd" (one draw; no addition for 0).
int32_t CallPeriod(const JXMadarRajProps &t) {
  const int32_t r = VKNextRandom();
  return (int32_t)t.zajfreq + (t.zajfreqrnd != 0 ? r % (int32_t)t.zajfreqrnd : 0);
}

// One frame of a bird: speed toward `cruise`, turn toward `dir`, bank,
// then the steering angles into the local matrix and a step forward.
void Fly(MovClass &m, VKBrick *b, VKVect dir, float cruise, float ybias) {
  m.speed += (cruise - m.speed) * 0.02f;
  dir.w = 0;
  m.TurnToDir2(dir);
  // Eases the roll toward a bank set by the turning rate, so it follows the turn: for a product of
  // 0.3 it goes 0, -0.03, -0.057.
  m.zang += (-ybias * m.rotyspeed - m.zang) * 0.1f;
  VKMatrix &l = b->mtx.m_Value;
  l.SetRotation(m.xang, m.yang, m.zang);
  l.t += l.vz * m.speed;
  l.t.w = 1.0f;
  // The local matrix was written directly, so the brick has to be told that its position changed.
  b->InvalidatePos(0);
}

}  // namespace

void JXMadarRaj::OnActivate() {
  const JXMadarRajProps &t = Tpl(this);
  mov.clear(), pos.clear();
  VKBrick *owner = GetOwner();
  VKBrick *model = owner ? owner->GetFirstChild() : nullptr;
  if (!model) {
    TRRefuse(this, "no bird model as the first child");
    return;
  }
  const int32_t n = TRBoundCount(this, "mnum", t.mnum);
  if (n < 1) {
    TRRefuse(this, "mnum below 1");
    return;
  }
  mov.resize((size_t)n);
  pos.resize((size_t)n);
  zajfreq = CallPeriod(t);
  MovClass &lead = mov[0];
  lead.Init();
  lead.CalcAngles(model);
  lead.maxspeed = t.maxspeed;
  lead.rotaccel = t.rotaccel;

  const float fr = t.frange;
  // Grows only; after a smaller "mnum" the surplus entries stay, and Execute stops at n.
  if (birds.size() < (size_t)(n - 1)) birds.resize((size_t)(n - 1));
  for (int32_t i = 1; i < n; i++) {
    VKBrick *b = birds[(size_t)(i - 1)];
    // Only a new clone is placed at its slot; a kept bird goes on from where it was.
    const bool made = !b;
    if (made) {
      b = owner->Clone(model, 1, 0);
      birds[(size_t)(i - 1)] = b;
    }
    // Drawn before the null test, so a failed clone does not shift the random numbers of later
    // birds.
    const float r1 = TRRandFrac();
    const float r2 = TRRandFrac();
    const float r3 = TRRandFrac();
    const float r4 = TRRandFrac();
    pos[(size_t)i] = VKVect{r1 * fr - fr / 2.0f, r2 * fr - fr / 2.0f, -r3 * fr, 0};
    if (!b) continue;
    if (made) {
      b->mtx.m_Value.t = VKVect{pos[(size_t)i].x, pos[(size_t)i].y, pos[(size_t)i].z - 0.5f, 1.0f};
      b->InvalidatePos(0);
    }
    MovClass &m = mov[(size_t)i];
    m.Init();
    m.CalcAngles(b);
    m.maxspeed = t.maxspeed;
    m.rotaccel = t.rotaccel;
    // The spread is centred on "animspeed": with 1, a spread of 0.4 and r4 = 0.25 the speed is 1 +
    // 0.1 - 0.2 = 0.9.
    SetAnimSpeed(b->GetFirstAct(), t.animspeed + r4 * t.animspeedrnd - t.animspeedrnd / 2.0f);
  }
  irany = VKVect{TRRandFrac() * 20.0f - 10.0f, 0, 0, 0};
  irany.z = TRRandFrac() * 20.0f - 10.0f;
  count = 100;
  // The hidden leader still flies, since the flock and the call take their position from it.
  model->SetFlag(VKF_HIDDEN);
}

void JXMadarRaj::OnDeactivate() {
  mov.clear(), pos.clear();
  mov.shrink_to_fit(), pos.shrink_to_fit();
}

void JXMadarRaj::Execute() {
  VKBrick *owner = GetOwner();
  VKBrick *model = owner ? owner->GetFirstChild() : nullptr;
  const int32_t n = (int32_t)mov.size();
  if (!model || n < 1) return;
  const JXMadarRajProps &t = Tpl(this);

  // 1. The call.
  if (--zajfreq < 0) {
    QVLocalSfx *s = QVLocalSfx::QVSfx;
    // Index 3 is read, so four sounds are needed; without them the countdown still restarts.
    if (s && s->m_sfx.m_nCount >= 4)
      s->SfxFade(s->m_sfx.m_pArray[3], kCallUser, model, t.zajrange, 0.2f, 8, 100, 512, 0, 1);
    zajfreq = CallPeriod(t);
  }

  // 2. The leader.
  Fly(mov[0], model, irany, t.maxspeed, t.ybiasrate);

  // 3. Wandering.
  if (--count <= 0) {
    count = kTurnPeriod;
    irany.x = TRRandFrac() * 20.0f - 10.0f;
    irany.z = TRRandFrac() * 20.0f - 10.0f;
  }

  // 4. The edge.
  const VKVect &lt = model->mtx.m_Value.t;
  const VKVect T{lt.x, lt.y, lt.z, 0};
  if (T.GetLength2() > t.mrange) {
    // Comes after the wandering step, so the way back to the owner's origin replaces a random
    // heading picked in the same frame.
    irany = -T;
    count = kTurnPeriod;
  }

  // 5. The birds.
  for (int32_t i = 1; i < n && (size_t)(i - 1) < birds.size(); i++) {
    VKBrick *b = birds[(size_t)(i - 1)];
    if (!b) continue;
    const VKVect &bt = b->mtx.m_Value.t;
    // The slot is added without the leader's rotation, so the formation keeps its orientation when
    // the leader turns.
    const VKVect d = T + pos[(size_t)i] - VKVect{bt.x, bt.y, bt.z, 0};
    // More than 2 units from its slot a bird cruises 10% faster to catch up: 0.55 for a maxspeed
    // of 0.5.
    const float cruise = d.GetLength2() > 4.0f ? 1.1f * t.maxspeed : (float)t.maxspeed;
    Fly(mov[(size_t)i], b, d, cruise, t.ybiasrate);
  }
}
