// The lock-stone pile.
#include "GAME/devices/jqzaroko.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/fxzq.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/tropical.h"
#include "GAME/core/xqtask.h"
#include "GAME/creatures/ballistic.h"
#include "GAME/creatures/jxparticle.h"
#include "VK/vkgame.h"
#include "VK/vkmoving.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"

// Collapses a pile of rocks when sonar reaches the right ones, or at once if the game state says
// it has already fallen. The handler only records the sonar type in the brick's entry; Execute
// later consumes those marks through SonarisedBy and decides. A collapse swaps the key rock for
// its broken copy, starts the inertia acts and small stones, and then fades the rocks while
// CheckFalledRocks plays knocks and reports the end. The code relies on sibling order: key rock,
// broken copy, further rocks, then small-stone systems.
JQZarokoFactory JQZarokoFactoryInstance("JQZaroko");
VK_REGISTER_FIELDS(JQZaroko, JQ_ZAROKO_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQZaroko, JQ_ZAROKO_TEMPLATE_FIELDS)
JQZaroko::JQZaroko() { JQ_ZAROKO_FIELDS(VK_FIELD_DEFAULT) }
JQZarokoProps::JQZarokoProps() {
  JQ_ZAROKO_FIELDS(VK_FIELD_DEFAULT)
  JQ_ZAROKO_TEMPLATE_FIELDS(VK_FIELD_DEFAULT)
}
VKActFactory *JQZaroko::GetActFactory() { return &JQZarokoFactoryInstance; }
VKActFactory *JQZaroko::Factory() { return &JQZarokoFactoryInstance; }

namespace {

constexpr int32_t kCollapsedFlag = 0x80000;
constexpr int32_t kFallBit = 0x40000;

bool IsParticles(VKBrick *b) { return b->IsDerivedFrom(JXModelParticle::Factory()->m_nType); }
// A rock of the walk: a moving model that is no small-stone system.
bool IsRock(VKBrick *b) { return b && b->IsDerivedFrom(VKMovingModel::Factory()->m_nType) && !IsParticles(b); }

template <class F>
void EachActOf(VKBrick *b, int32_t type, F f) {
  // The next act is read after f has run, so f must not unlink the act it is given.
  for (VKAct *a = b->GetFirstAct(); a; a = a->GetNext())
    if (a->IsDerivedFrom(type)) f(a);
}

VKSound *Sound(int32_t id) { return TRBrickAs<VKSound>(id, VKSound::Factory()->m_nType); }

// One draw of the engine generator, 0..32767.
int32_t Draw() { return (int32_t)(TRRandFrac() * 32768.0f); }

}  // namespace

// Stops at the first sibling that is not a rock, so the rocks must stand together without gaps.
// The sensor bit is added only when on is 1 and is not removed when the acts are switched off.
void JQSwitchInertiaActs(VKBrick *first, int on) {
  for (VKBrick *b = first; IsRock(b); b = b->GetNext()) {
    if (on == 1) {
      VKPrim *p = b->GetFirstClonePrim() ? b->GetFirstClonePrim() : b->GetFirstPrim();
      if (p) {
        p->m_SensorGroup = p->m_SensorGroup | kFallBit;
        b->CalcPrimGroups();
      }
    }
    EachActOf(b, TRInertiaFactoryInstance.m_nType, [on](VKAct *a) {
      if (on)
        a->Activate(1);
      else
        a->Deactivate(1);
    });
  }
}

void JQShakeRocks(VKBrick *first, int on) {
  for (VKBrick *b = first; IsRock(b); b = b->GetNext())
    EachActOf(b, JQRezgetoActFactoryInstance.m_nType, [on](VKAct *a) {
      if (on)
        a->Activate(1);
      else
        a->Deactivate(1);
    });
}

void JQStartLittleRockFall(VKBrick *first) {
  // Unlike the rock walks, this one skips other bricks and goes to the end of the list, because
  // the small stones come after the rocks.
  for (VKBrick *b = first; b; b = b->GetNext())
    if (IsParticles(b)) b->Activate();
}

void JQFadeRocks(VKBrick *first, float alpha) {
  for (VKBrick *b = first; IsRock(b); b = b->GetNext()) {
    static_cast<VKModel *>(b)->m_ModelAlpha = alpha;
    // At alpha 0 the rock is also made inactive; any other alpha makes it active again.
    if (alpha == 0.0f)
      b->ClrFlag(VKF_ACTIVE);
    else
      b->SetFlag(VKF_ACTIVE);
  }
}

int32_t JQZarokoHnd(VKBrick *brick, int32_t code, float *args) {
  if (code != TRMSG_SONR) return -1;
  // The task is reported for any sonar on a rock, even when no entry is found below.
  if (taskmanp) taskmanp->TaskDone(2, -1);
  JQZaroko *a = brick ? TRFirstActAs<JQZaroko>(brick->GetParent(), JQZaroko::Factory()->m_nType) : nullptr;
  JQZaroko::Entry *e = a ? a->EntryOf(brick) : nullptr;
  // The type word only when the block has it (a known size of 2 words or
  // more, or a block of unknown size).
  const int32_t words = TRMsgBlockWords(args);
  if (e && args && (words < 0 || words > TRSONR_TYPE)) e->type = VKArgGetInt(args[TRSONR_TYPE]);
  return 0;
}

JQZaroko::Entry *JQZaroko::EntryOf(VKBrick *brick) {
  // Without the null test, a null brick would match an entry whose handle has become empty.
  for (Entry &e : colli)
    if (brick && e.brick.Get() == brick) return &e;
  return nullptr;
}

// Reading a mark consumes it, even when the type does not match: a mark of type 0 asked for as
// type 1 returns 0 and is gone. A negative type accepts any mark.
int JQZaroko::SonarisedBy(VKBrick *brick, int type) {
  Entry *e = EntryOf(brick);
  if (!e) return 0;
  const int32_t got = e->type;
  e->type = -1;
  if (got < 0) return 0;
  if (type < 0) return 1;
  return got == type ? 1 : 0;
}

void JQZaroko::OnActivate() {
  for (auto &s : iszap) s = nullptr;
  colli.clear();
  hinareltuntetoact = TRActOf(hinareltuntetoid);
  VKBrick *o = GetOwner();
  VKBrick *key = o ? o->GetFirstChild() : nullptr;
  keyrockmodel = key;
  keyrockrobmodel = key ? key->GetNext() : nullptr;
  if (VKBrick *rob = keyrockrobmodel.Get()) rob->SetFlag(0x100);
  if (key) {
    key->SetMessageHandler(JQZarokoHnd);
    colli.push_back(Entry{key, -1});
  }
  int n = 0;
  // Starts at the broken copy, so that is follower 0. Execute counts from the same brick, which
  // keeps its indices in line with iszap.
  for (VKBrick *b = key ? key->GetNext() : nullptr; b && !IsParticles(b); b = b->GetNext(), n++) {
    b->SetMessageHandler(JQZarokoHnd);
    colli.push_back(Entry{b, -1});
    VKBrick *silt = b->GetFirstChild();
    if (n < kSilt && silt && silt->IsDerivedFrom(JXParticle::Factory()->m_nType))
      iszap[n] = static_cast<JXParticle *>(silt);
  }
  if (n > kKnocks)
    TRTrace("JQZaroko %d: %d followers: silt for %d, knocks for %d", (int)GetID(), n, kSilt, kKnocks);
  state = 0;
  // A pile that has already collapsed falls again on the first Execute after activation, without
  // sonar.
  forcefall = gamestatep && ((int32_t)gamestatep->m_flags & kCollapsedFlag) ? 1 : 0;
  rockfade = 1.0f;
}

void JQZaroko::OnDeactivate() {
  if (VKBrick *key = keyrockmodel.Get()) {
    JQSwitchInertiaActs(key, 0);
    JQShakeRocks(key, 0);
  }
  // With the entries gone, a sonar still reaching a rock's handler finds nothing to mark.
  colli.clear();
}

// Advances the collapse clock and returns 1 once every rock walked has been settled. All rocks
// settle together from count 406 on, and an empty walk returns 1 immediately.
int JQZaroko::CheckFalledRocks(VKBrick *first) {
  const JQZarokoProps &t = VKTemplateOf<JQZarokoProps>(this, JQZarokoFactoryInstance);
  counter += 1;
  VKSound *k[4] = {Sound(t.utodikid), Sound(t.utodikid2), Sound(t.utodikid3), Sound(t.utodikid4)};
  if (counter == 42)
    if (VKSound *r = Sound(t.robajid)) r->PlaySound(0);
  int walked = 0, settled = 0, ti = 0;
  for (VKBrick *b = first; IsRock(b); b = b->GetNext(), walked++) {
    VKSound *s = k[Draw() % 4];
    if (s) {
      if (ti < kKnocks) {
        int32_t &timer = counters[ti];
        // A timer of 0 means the rock may knock. After a knock the timer blocks it until it counts
        // past the limit below.
        if (timer == 0 && vkpGame && vkpGame->CheckColliAttacking(b, 1, VKCOLI_SEARCH, 14)) {
          s->PlaySound(0);
          timer = 1;
        }
        if (timer != 0) {
          timer++;
          const int32_t span = counter / 5;
          const int32_t r = Draw();
          // The wait grows as the collapse goes on: at counter 100 span is 20, so the limit lies
          // between 20 and 39. The span test avoids a modulo by zero.
          if (timer > 20 + (span > 0 ? r % span : 0)) timer = 0;
        }
      }
      ti++;
    }
    if (counter >= 406) {
      EachActOf(b, TRInertiaFactoryInstance.m_nType, [](VKAct *a) { a->Deactivate(1); });
      settled++;
    }
  }
  return settled == walked ? 1 : 0;
}

void JQZaroko::Execute() {
  VKBrick *key = keyrockmodel.Get();
  if (!key) return;
  const JQZarokoProps &t = VKTemplateOf<JQZarokoProps>(this, JQZarokoFactoryInstance);
  if (state == 0) {
    bool due = false;
    int i = 0;
    for (VKBrick *b = key->GetNext(); IsRock(b); b = b->GetNext(), i++) {
      // The walk continues after a trigger is found, so that each marked rock loses its mark and
      // releases its silt. Only followers 1 and 5 cause the fall.
      if (!SonarisedBy(b, 1)) continue;
      if (i == 1 || i == 5) due = true;
      if (i < kSilt)
        if (JXParticle *p = iszap[i].Get()) {
          p->Activate();
          p->NewInit();
        }
    }
    // Asked before the early return, so the key rock's mark is always consumed here.
    const bool keyhit = SonarisedBy(key, 1) != 0;
    if (!forcefall && !due && !keyhit) return;
    forcefall = 0;
    VKBrick *rob = keyrockrobmodel.Get();
    if (!rob) return;
    if (VKSound *r = Sound(t.robajid)) r->PlaySound(0);
    if (VKAct *h = hinareltuntetoact.Get()) h->Activate(1);
    if (VKBrick *c = key->GetFirstChild()) c->Activate();
    // The broken copy is shown and the whole key rock hidden before the copy is thrown apart.
    rob->ClrFlag(0x100);
    key->SetFlag(0x100);
    key->ClrFlag(VKF_ACTIVE);
    if (rob->IsDerivedFrom(VKModel::Factory()->m_nType)) ExplodeToParts(static_cast<VKModel *>(rob), nullptr);
    JQSwitchInertiaActs(key, 1);
    JQStartLittleRockFall(key);
    TRSetState(this, state, 1, "state");
    // CheckFalledRocks increments before comparing, so its second rumble at 42 comes on the 37th
    // call.
    counter = 5;
    for (int32_t &c : counters) c = 0;
    // Read by OnActivate to set forcefall the next time.
    if (gamestatep) gamestatep->m_flags = (int32_t)gamestatep->m_flags | kCollapsedFlag;
    TRTrace("JQZaroko %d: collapse", (int)GetID());
  } else if (state == 1) {
    // Fading starts at count 56 and takes about 25 frames. The frame after it reaches 0 sets the
    // counter to 1000, which is past 406 and makes CheckFalledRocks finish in the same call.
    if (counter >= 56) {
      if (rockfade > 0) {
        rockfade -= 0.04f;
        if (rockfade < 0) rockfade = 0;
      } else {
        counter = 1000;
      }
    }
    JQFadeRocks(key, rockfade);
    // Starts after the key rock, which is hidden and makes no knocks. State 2 has no branch in
    // Execute, so the pile then rests until the next activation.
    if (CheckFalledRocks(key->GetNext())) {
      TRSetState(this, state, 2, "state");
      if (VKSound *s = Sound(t.utodikid)) s->StopSound();
      TRTrace("JQZaroko %d: done", (int)GetID());
    }
  }
}
