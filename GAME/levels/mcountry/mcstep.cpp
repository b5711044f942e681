// The frame tail of the skinned characters and their small lookups.
#include "GAME/levels/mcountry/mcstep.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/devices/jqcsap.h"
#include "GAME/core/jqmoving.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/trutil.h"
#include "GAME/core/tropical.h"
#include "GAME/core/xqtask.h"
#include "GAME/dialog/dialog.h"
#include "GAME/fx/qvservice.h"
#include "GAME/player/player.h"
#include "VK/simulate.h"
#include "VK/vkbricks.h"
#include "VK/vkgame.h"
#include "VK/vkmoving.h"
#include "VK/vkpath.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"

namespace {
constexpr float kNoWater = 1000000.0f;
}

int32_t JQMcStage() {
  VKBrick *r = vkpGame ? vkpGame->m_pRoot : nullptr;
  return r && r->IsDerivedFrom(VKWorld::Factory()->m_nType) ? (int32_t) static_cast<VKWorld *>(r)->m_stage : 0;
}

VKSkeletonModel *JQMcModel(VKBrick *owner) {
  VKBrick *m = owner ? owner->GetFirstChild() : nullptr;
  return m && m->IsDerivedFrom(VKSkeletonModel::Factory()->m_nType) ? static_cast<VKSkeletonModel *>(m) : nullptr;
}

TRActor *JQMcActor(VKBrick *owner) {
  return owner && owner->IsDerivedFrom(TRActor::Factory()->m_nType) ? static_cast<TRActor *>(owner) : nullptr;
}

VKVect JQMcPlayerPos() { return trZuvo ? TRWorldPos(trZuvo) : VKVect{}; }

int JQMcStart(VKSkeletonAnim *act, VKMsgHandler *handler, float maxspeed) {
  return JQMcStart(act, handler, maxspeed, JQMcModel(act->GetOwner()));
}

int JQMcStart(VKSkeletonAnim *act, VKMsgHandler *handler, float maxspeed, VKSkeletonModel *m) {
  TRActor *o = JQMcActor(act->GetOwner());
  if (!o) {
    TRRefuse(act, "owner is no creature brick");
    return 0;
  }
  if (!m) {
    TRRefuse(act, "no skinned model");
    return 0;
  }
  m->BeginSkel();
  act->m_rTime = (float)(int32_t)act->m_nFirst;
  m->m_npKey2 = act->m_nFirst;
  m->m_rpFract = 0;
  TRLinkMainAct(o, act, handler);
  o->Init();
  o->m_Speed = 0;
  o->m_SpeedMin = -maxspeed;
  o->m_roty = 0;
  return 1;
}

void JQMcMovingInit(TRActor *o, VKSkeletonModel *m) {
  if (VKMovingPart *mp = m->GetMovingPart()) mp->MovingInit(m, o, VKVect{}, VKVect{}, 3);
}

int JQMcAvoid(TRActor *o, JQMoving &move, int32_t frames, float mf, float ahead, float side, float allTurn,
              float allStep) {
  const int obst = o->CheckBackground(1, ahead, side);
  if (!obst) return 0;
  move.m_kerulcou = (int16_t)frames;
  const bool all = obst & TR_OBST_ALL;
  const float t = all ? allTurn * mf : mf, s = all ? allStep * mf : mf * 0.25f;
  if (obst & 2)
    Fordul2(-t, o->m_roty, s, mf, 4);
  else if (obst & 1)
    Fordul2(t, o->m_roty, s, mf, 4);
  if (obst & 8)
    Fordul2(-t, o->m_rotx, s, mf, 4);
  else if (obst & 4)
    Fordul2(t, o->m_rotx, s, mf, 4);
  return obst;
}

void JQMcDialog(int32_t n) { JQStartLevelDialog(n, true); }

void JQMcTask(int32_t n) {
  if (taskmanp) taskmanp->TaskDone(n, -1);
}

void JQMcBite(TRActor *o, VKPrim *ap, TRActor *hit) {
  ap->m_AttackGroup = (int32_t)ap->m_AttackGroup & ~0x10;
  o->CalcPrimGroups();
  o->InvalidatePos(0);
  VKVect push;
  o->mtx.m_Value.Trf3x3(VKVect{0, 0, 3 * o->m_Speed, 0}, push);
  TRSendVector(hit, TRMSG_PUSH, push);
  TRSendDamage(hit, 1.0f);
}

void JQMcChirp(int32_t sample) {
  if (!dlgactptr) return;
  const char text[3] = {'@', (char)sample, 0};
  dlgactptr->Talk(text);
}

void JQMcPose(VKSkeletonAnim *act, VKSkeletonModel *m, float yawRate, float pitchRate, const JQMcTail &how) {
  const float first = (float)(int32_t)act->m_nFirst, last = (float)(int32_t)act->m_nLast;
  act->m_rTime += act->m_rSpeed;
  if (act->m_rTime >= last + 1) act->m_rTime -= last - first + 1;
  m->InterpolateTime(act->m_nFirst, act->m_nLast, act->m_rTime);
  // A zero turn limit gives the poses no weight.
  if (how.maxford != 0) {
    m->InterpolateTo(how.side, yawRate / how.maxford);
    if (pitchRate > 0)
      m->InterpolateTo(how.up, pitchRate / how.maxford);
    else if (pitchRate < 0)
      m->InterpolateTo(how.down, -pitchRate / how.maxford);
  }
  m->SetMatrices();
  m->SetVertices();
  if (how.normals) m->SetNormals();
  m->InvalidatePos(0);
}

void JQMcCreatureTail(VKSkeletonAnim *act, TRActor *o, VKSkeletonModel *m, const JQMcTail &how) {
  JQMcPose(act, m, o->m_roty, o->m_rotx, how);

  // Root translation and the move.
  const VKVect root = m->m_vTrans;
  if (how.root == JQMC_ROOT_OWNER) {
    o->mtx.m_Value.Trans(root);
    o->InvalidatePos(0);
    o->m_Pos = TRLocalPos(o);
  } else if (how.root == JQMC_ROOT_MODEL) {
    m->mtx.m_Value.Trans(root);
    m->InvalidatePos(0);
  }
  o->Move();

  // The water surface.
  float surface = kNoWater;
  VKBrick *air = nullptr;
  if (gamestatep && gamestatep->m_air.m_nCount > 0 && (how.airStage == 0 || JQMcStage() == how.airStage))
    air = TRBrickOf(gamestatep->m_air.m_pArray[0]);
  if (air) {
    surface = how.airWorld ? TRWorldPos(air).y : TRLocalPos(air).y;
  } else {
    VKVect p = o->m_Pos;
    surface = QVWaterLevel(p);
  }
  if (surface != kNoWater && o->m_Pos.y > surface) {
    o->m_Pos.y = surface;
    TRSetLocalPos(o, o->m_Pos);
    o->InvalidatePos(0);
  }

  if (how.exclude) BgrExclude(o, 1);
  o->m_Pos = TRLocalPos(o);

  TRMovingPartFollows(m, o, root);
}


