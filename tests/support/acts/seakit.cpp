// Fixture acts of the sea-life tests.
#include "support/acts/seakit.h"

#include <string>

#include "GAME/core/creaturekit.h"
#include "GAME/player/ctrl.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkbrick.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkobjwiz.h"

namespace {
// Sends a brick one message of a chosen kind on a frame schedule and traces the answer. Execute
// compares the running frame with the template, resolves the target, prepares a matrix and lets a
// switch on the kind build the payload and send it. The act stores nothing between frames, so the
// schedule follows from the frame counter and the template alone.
VKBrickFactory *AnyBrick() { return &VKBrickFactoryInstance; }

// A handle whose object is gone: a plain brick made and destroyed at once.
VKHandle DeadHandle() {
  // The handle has to be taken while the brick still exists, as b may not be used after the
  // delete.
  VKBrick *b = vkObjWizard.CreateBrick(VKBrickFactoryInstance.m_nType);
  VKHandle h = VKHandleOf(b);
  delete b;
  return h;
}

void SetHandle(float &word, VKHandle h) {
  // Goes through the integer setter because a plain assignment would convert the handle to a float
  // and round large values.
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
  // With m_nFrame 10 and m_nEvery 5 this lets frames 10, 15 and 20 through; with m_nEvery 0 just
  // frame 10. Testing m_nEvery first also keeps the remainder from dividing by zero.
  if (frame > p.m_nFrame && (p.m_nEvery <= 0 || (frame - p.m_nFrame) % p.m_nEvery != 0)) return;
  VKBase *o = p.m_idTarget ? VKBase::GetObj(p.m_idTarget) : nullptr;
  // The class test is what permits the cast to VKBrick below. A missing target costs this one
  // send; the next scheduled frame looks it up again.
  if (!o || !o->IsDerivedFrom(VKBrickFactoryInstance.m_nType)) {
    TRTrace("seasend %d: no target", (int)m_nID);
    return;
  }
  auto *target = static_cast<VKBrick *>(o);
  VKBrick *shooter = trZuvo ? trZuvo : GetOwner();
  const int kind = p.m_Kind;
  const VKVect dir = p.m_Dir.m_Value;
  // The pulse's matrix of the 'SONR' kinds: z along the direction, at the
  // target.
  VKMatrix m;
  m.MakeIdentity();
  // A zero vector gives no direction to face, so the matrix then keeps its identity rotation.
  if (dir.GetLength2() > 0) m.LookAt(dir);
  m.t = target->GetAbsMatrix().t;
  // Sets the fourth components to 0 0 0 1 whatever LookAt and the copied position left in them,
  // since the whole matrix goes into the message.
  m.vx.w = m.vy.w = m.vz.w = 0.0f;
  m.t.w = 1.0f;
  // Starts as 'SONR' for kinds 0 to 2 and unlisted numbers; the other cases overwrite it so that
  // the trace names the message really sent.
  int32_t code = TRMSG_SONR, answer = 0;
  switch (kind) {
    case 1:
      answer = TRSend(target, TRMSG_SONR);
      break;
    case 2: {
      float w[TRSONR_WORDS] = {};
      w[TRSONR_POWER] = p.m_Power;
      VKArgSetInt(w[TRSONR_TYPE], p.m_Type);
      SetHandle(w[TRSONR_SHOOTER], DeadHandle());
      SetHandle(w[TRSONR_TARGET], DeadHandle());
      MatrixToWords(m, w + TRSONR_MATRIX);
      answer = target->Message(TRMSG_SONR, w);
      break;
    }
    case 3:
      code = TRMSG_CHRG;
      answer = TRSendCharge(target, dir, shooter, target);
      break;
    case 4:
      code = TRMSG_ROCK;
      answer = TRSendAmount(target, TRMSG_ROCK, p.m_Power);
      break;
    case 5:
      code = TRMSG_DAMG;
      answer = TRSendDamage(target, p.m_Power);
      break;
    case 6: {
      code = TRMSG_TOUCH;
      VKColiInfo ci{};
      ci.flags = VKCOLI_HIT;
      ci.common_group = p.m_Type;
      ci.attack.brick = ci.attack.root = shooter;
      ci.sensor.brick = ci.sensor.root = target;
      ci.attack.cpos = ci.sensor.cpos = m.t;
      ci.attack.cnorm = dir;
      // Both pointers lead into ci itself, so the record is valid only during this call, and a
      // plain copy would still point here.
      ci.my = &ci.sensor;
      ci.other = &ci.attack;
      answer = TRSendCollision(target, ci);
      break;
    }
    default:
      answer = TRSendSonar(target, p.m_Power, p.m_Type, shooter, target, m);
      break;
  }
  TRTrace("seasend %d %s to %d kind %d -> %d", (int)m_nID, TRMsgName(code), (int)target->GetID(), kind, (int)answer);
}
