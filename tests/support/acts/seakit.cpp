// Fixture acts of the sea-life tests.
#include "support/acts/seakit.h"

#include <string>

#include "GAME/core/creaturekit.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/ctrlmsg.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkbrick.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkobjwiz.h"

namespace {
VKBrickFactory *AnyBrick() { return &VKBrickFactoryInstance; }

// A handle whose object is gone: a plain brick made and destroyed at once.
VKHandle DeadHandle() {
  VKBrick *b = vkObjWizard.CreateBrick(VKBrickFactoryInstance.m_nType);
  VKHandle h = VKHandleOf(b);
  delete b;
  return h;
}

void SetHandle(float &word, VKHandle h) {
  VKArgSetInt(word, (int32_t)h);
}
}  // namespace

VKActFactoryOf<TRTestSeaSender, TRTestSeaSenderProps> TRTestSeaSenderFactoryInstance("TRTestSeaSender", AnyBrick);
#define TR_TEST_SEA_SENDER(Kind, name)                                                                        \
  static VKPropInfo trTestSeaSender_##name(0, #name, &TRTestSeaSenderFactoryInstance, &Kind##FactoryInstance, \
                                           nullptr, VKPropsField<&TRTestSeaSenderProps::name>);
TR_TEST_SEA_SENDER(VKPropID, m_idTarget)
TR_TEST_SEA_SENDER(VKPropInt, m_Kind)
TR_TEST_SEA_SENDER(VKPropInt, m_nFrame)
TR_TEST_SEA_SENDER(VKPropInt, m_nEvery)
TR_TEST_SEA_SENDER(VKPropInt, m_Type)
TR_TEST_SEA_SENDER(VKPropReal, m_Power)
TR_TEST_SEA_SENDER(VKPropVect, m_Dir)

TRTestSeaSenderProps::TRTestSeaSenderProps() {
  m_nFrame = 1;
  m_Power = 2.0f;
  m_Dir.m_Value = VKVect(0, 0, 1);
}

VKActFactory *TRTestSeaSender::GetActFactory() { return &TRTestSeaSenderFactoryInstance; }

void TRTestSeaSender::Execute() {
  const TRTestSeaSenderProps &p = VKTemplateOf<TRTestSeaSenderProps>(this, TRTestSeaSenderFactoryInstance);
  const int frame = TRExecFrame();
  if (frame < p.m_nFrame) return;
  if (frame > p.m_nFrame && (p.m_nEvery <= 0 || (frame - p.m_nFrame) % p.m_nEvery != 0)) return;
  VKBase *o = p.m_idTarget ? VKBase::GetObj(p.m_idTarget) : nullptr;
  if (!o || !o->IsDerivedFrom(VKBrickFactoryInstance.m_nType)) {
    GameTrace("seasend %d frame %d: no target", (int)m_nID, frame);
    return;
  }
  auto *target = static_cast<VKBrick *>(o);
  VKBrick *shooter = trZuvo ? trZuvo : GetOwner();
  const int kind = p.m_Kind;
  const VKVect dir = p.m_Dir.m_Value;
  int32_t code = TRMSG_SONR, answer = 0;
  if (kind == 1) {
    answer = target->Message(TRMSG_SONR, nullptr);
  } else if (kind == 4) {
    code = TRMSG_ROCK;
    float w[4] = {p.m_Power, 0.0f, 0.0f, 0.0f};
    answer = target->Message(TRMSG_ROCK, w);
  } else if (kind == 3) {
    code = TRMSG_CHRG;
    float w[TRCHRG_WORDS] = {};
    w[TRCHRG_VECTOR] = dir.x;
    w[TRCHRG_VECTOR + 1] = dir.y;
    w[TRCHRG_VECTOR + 2] = dir.z;
    VKArgSetInt(w[TRCHRG_PLAYER_FLAG], 1);
    VKArgSetObj(w[TRCHRG_PLAYER], shooter);
    VKArgSetObj(w[TRCHRG_TARGET], target);
    answer = target->Message(TRMSG_CHRG, w);
  } else {
    float w[TRSONR_WORDS] = {};
    w[TRSONR_POWER] = p.m_Power;
    VKArgSetInt(w[TRSONR_TYPE], p.m_Type);
    if (kind == 2) {
      SetHandle(w[TRSONR_SHOOTER], DeadHandle());
      SetHandle(w[TRSONR_TARGET], DeadHandle());
    } else {
      VKArgSetObj(w[TRSONR_SHOOTER], shooter);
      VKArgSetObj(w[TRSONR_TARGET], target);
    }
    VKMatrix m;
    m.MakeIdentity();
    if (dir.GetLength2() > 0) m.LookAt(dir);
    m.t = target->GetAbsMatrix().t;
    const VKVect *rows[4] = {&m.vx, &m.vy, &m.vz, &m.t};
    for (int r = 0; r < 4; r++) {
      w[TRSONR_MATRIX + 4 * r] = rows[r]->x;
      w[TRSONR_MATRIX + 4 * r + 1] = rows[r]->y;
      w[TRSONR_MATRIX + 4 * r + 2] = rows[r]->z;
      w[TRSONR_MATRIX + 4 * r + 3] = r == 3 ? 1.0f : 0.0f;
    }
    answer = target->Message(TRMSG_SONR, w);
  }
  GameTrace("seasend %d frame %d '%s' to %d kind %d -> %d", (int)m_nID, frame, code == TRMSG_CHRG ? "CHRG" : code == TRMSG_ROCK ? "ROCK" : "SONR",
            (int)target->GetID(), kind, (int)answer);
}
