// The player's message handler: the codes creatures, level scripts and
// effects steer the player with.
#include "GAME/core/gamemsg.h"

#include "GAME/player/ctrl.h"
#include "GAME/core/creaturekit.h"
#include "GAME/core/ctrlmisc.h"
#include "GAME/core/dclasses.h"
#include "GAME/core/envirfx.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/zuvogame.h"
#include "GAME/core/trutil.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"

// --- the handler -----------------------------------------------------------------------

int32_t DolphHnd(VKBrick *brick, int32_t code, float *args) {
  if (!trZuvoAct) return -1;
  TRActor *owner = brick && brick->IsDerivedFrom(TRActorFactoryInstance.m_nType) ? static_cast<TRActor *>(brick)
                                                                                   : nullptr;
  return trZuvoAct->ZuvoMessage(owner, code, args);
}

namespace {
// The size above which a float word of a message to the player is absurd.
constexpr float kWordLimit = 1e6f;

VKVect Vect3(const float *a) { return VKVect{a[0], a[1], a[2], 0}; }
VKVect Vect4(const float *a) { return VKVect{a[0], a[1], a[2], a[3]}; }
int32_t Sign(float v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// The object of an argument word as the class asked for. `given` tells a
// word naming nothing (0) from one naming an object that is gone or of
// another class.
template <class T>
T *ArgObj(const float &word, int32_t type, bool &given) {
  given = VKArgGetInt(word) != 0;
  return static_cast<T *>(VKArgGetObj(word, type));
}
}  // namespace

int32_t DolphCtrl::ZuvoMessage(TRActor *owner, int32_t code, float *args) {
  if (m_flags & DF_SUSPENDED) return -1;
  if (!owner) owner = Actor();
  if (!owner || !prop) return -1;
  // A float word that is no finite number, or one far beyond any place,
  // speed or amount of a level, would stay in the dolphin's state for good
  // (a NaN health never falls to 0, a NaN position never comes back).
  if (const int32_t bad = TRBadFloatWord(code, args, kWordLimit); bad >= 0) {
    TRTrace("DolphCtrl %d: %s refused: word %d is %g", (int)GetID(), TRMsgName(code), (int)bad, (double)args[bad]);
    return -1;
  }
  bool given = false;
  switch (code) {
    case TRMSG_AIN0:
      m_flags &= ~(uint64_t)DF_AIRUSE;
      return 0;
    case TRMSG_AIN1:
      m_flags |= DF_AIRUSE;
      return 0;
    case TRMSG_CHIR:
      if (m_nIdle2ChirpCnt == 0) m_nIdle2ChirpCnt = 30;
      return 0;
    case TRMSG_COL0:
    case TRMSG_COL1:
      for (int i = 0; i < 7; i++)
        if (VKBrick *b = ColBrick(i)) {
          if (code == TRMSG_COL0)
            b->SetFlag(VKF_NOSEARCH);
          else
            b->ClrFlag(VKF_NOSEARCH);
        }
      m_ColliOff = code == TRMSG_COL0;
      return 0;
    case TRMSG_CTL0:
      m_flags &= ~(uint64_t)DF_CONTROLLABLE;
      return 0;
    case TRMSG_CTL1:
      m_flags |= DF_CONTROLLABLE;
      return 0;
    case TRMSG_DIEM:
      m_Health = vkGame.IsImmortality() ? 10.0f : 0.0f;
      return 0;
    case TRMSG_IDL0:
      m_flags |= DF_NOIDLELOOK;
      return 0;
    case TRMSG_IDL1:
      m_flags &= ~(uint64_t)DF_NOIDLELOOK;
      return 0;
    case TRMSG_REDY:
      m_Poison = 0;
      m_HotWater = 0;
      return 0;
    case TRMSG_REWA:
      CalcHealthMax();
      m_rew_flash = 1;
      ShowHealth(owner);
      return 0;
    case TRMSG_SMV0:
      m_flags |= DF_NOLETTERBOX;
      return 0;
    case TRMSG_SMV1:
      m_flags &= ~(uint64_t)DF_NOLETTERBOX;
      return 0;
    case TRMSG_STOP:
      Stop(owner, true);
      return 0;
    case TRMSG_HDSH:
    case TRMSG_SDSH:
      m_bShowDashboard = code == TRMSG_SDSH;
      args = TRPayload(this, code, args, TRINT_WORDS);
      m_rFadeDashboard = args ? args[0] : 0.0f;
      Dashboard();
      return 0;
    case TRMSG_MOBI:
      args = TRPayload(this, code, args, TRAMOUNT_WORDS);
      m_rMobilMsg = args ? args[0] : 1.0f;
      return 0;
    case TRMSG_LEVEL:
      m_flags |= DF_LEVELLING;
      m_nNoDir = m_nNoDirSwim = prop->m_nTurnUpDelayXY + 1;
      return 0;
    case TRMSG_TAKE:
      m_flags = (m_flags & ~(uint64_t)DF_CONTROLLABLE) | DF_TAKEN;
      return 0;
    case TRMSG_GIVE:
      m_flags = (m_flags | DF_CONTROLLABLE) & ~(uint64_t)DF_TAKEN;
      return 0;
    case TRMSG_GATE: {
      // The world root is read as the game-state brick: with its
      // m_csapzarva at 12 the live game state gets flag 0x8. A root of
      // another class has no such value and changes nothing.
      VKBrick *root = vkGame.GetRoot();
      auto *state = root && root->IsDerivedFrom(JQGameStateFactoryInstance.m_nType) ? static_cast<JQGameState *>(root)
                                                                                   : nullptr;
      if (state && (int32_t)state->m_csapzarva == 12 && gamestatep)
        gamestatep->m_flags = (int32_t)gamestatep->m_flags | 0x8;
      return 0;
    }
    case TRMSG_MOUTH:
      return GetInMouth() ? 1 : 0;
    default:
      break;
  }
  // The codes below read their payload: no payload, or a block shorter
  // than the code's layout, is not handled.
  if (!args || TRBlockWords(code, args) < TRMsgWords(code)) return -1;
  switch (code) {
    case TRMSG_AIRF:
      if (args[0] > 0)
        AirIncrease(owner, args[0]);
      else if (args[0] < 0)
        AirDecrease(owner, -args[0]);
      return 0;
    case TRMSG_CURR:
      if (m_flags & DF_CONTROLLABLE) {
        m_Current.x += args[0];
        m_Current.y += args[1];
        m_Current.z += args[2];
      }
      return 0;
    case TRMSG_DAMG:
      Vibrate(4, 0, 150, 1, 15);
      return Hurt(owner, args[0], 0) ? 0 : -1;
    case TRMSG_ROCK:
      Hurt(owner, args[0], 0);
      Vibrate(4, 0, 130, 1, 6);
      return 0;
    case TRMSG_HEAL:
      Cure(owner, args[0]);
      return 0;
    case TRMSG_DRAG:
      Drag(owner, Vect4(args));
      return 0;
    case TRMSG_PULL: {
      PullData p{Vect4(args), args[4]};
      Pull(owner, &p);
      return 0;
    }
    case TRMSG_OFFS:
      owner->mtx.m_Value.t += Vect3(args);
      owner->InvalidatePos(0);
      return 0;
    case TRMSG_POON:
      if (m_Poison == 0) {
        m_Poison = args[0];
        m_Poison_Frame_Counter = 0;
      } else {
        m_Poison_Time = args[0];
      }
      return 0;
    case TRMSG_TURN:
      m_bAutoTurnTo = 1;
      m_vAutoTurnTo = Vect4(args);
      m_nAutoTurnToCnt = 0;
      return 0;
    case TRMSG_SONR: {
      if (VKArgGetInt(args[TRSONR_TYPE]) == 1) {
        Hurt(owner, args[TRSONR_POWER], 0);
        return 0;
      }
      if (!(VKArgGetInt(args[TRSONR_TYPE]) & 0x8)) return 0;
      auto *shooter = ArgObj<VKBrick>(args[TRSONR_SHOOTER], TRActorFactoryInstance.m_nType, given);
      if (given && !shooter) return -1;
      if (shooter) shooter->Message(TRMSG_ANSWER, nullptr);
      return 0;
    }
    case TRMSG_SONARGIFT:
    case TRMSG_TOUCHGIFT:
    case TRMSG_CHARGEGIFT: {
      auto *gift = ArgObj<TRGift>(args[0], TRGiftFactoryInstance.m_nType, given);
      if (!gift) return -1;
      if (code == TRMSG_SONARGIFT)
        OnSonarGift(owner, gift);
      else
        OnTouchGift(owner, gift);
      return 0;
    }
    case TRMSG_JUMPBEND:
      PullValue(m_rJumpSide, args[0], 0.2f, 0.01f, 0.1f, 1);
      PullValue(m_rJumpVert, args[1], 0.2f, 0.01f, 0.1f, 1);
      PullValue(m_rJumpBBone, args[2], 0.2f, 0.01f, 0.1f, 1);
      m_flags |= DF_BENDSET;
      return 0;
    case TRMSG_PUSH:
      m_Push += Vect3(args);
      return 0;
    case TRMSG_CONFIG: {
      auto *cfg = ArgObj<VKBrick>(args[0], DolphConfigFactoryInstance.m_nType, given);
      VKBrickProps *t = cfg ? cfg->GetProps() : nullptr;
      if (!t || !t->IsDerivedFrom(DolphConfigFactoryInstance.m_nType)) return -1;
      prop = static_cast<DolphConfigProps *>(t);
      InitProps();
      return 0;
    }
    case TRMSG_SLOW:
      m_v.x *= args[0];
      m_v.y *= args[0];
      m_v.z *= args[0];
      m_nNoAccel = VKArgGetInt(args[1]);
      return 0;
    case TRMSG_STEER:
      m_flags &= ~(uint64_t)DF_NOSCRIPT;
      rUD = args[0];
      rLR = args[1];
      rRL = args[2];
      bUD = Sign(rUD);
      bLR = Sign(rLR);
      bRL = Sign(rRL);
      return 0;
    case TRMSG_CARRY: {
      auto *model = ArgObj<VKModel>(args[0], VKModel::Factory()->m_nType, given);
      if (given && !model) return -1;
      SetInMouth(model, VKArgGetInt(args[1]));
      return 0;
    }
    case TRMSG_CARRIED: {
      VKModel *m = GetInMouth();
      if (!m || !m->IsDerivedFrom(TRModelFactoryInstance.m_nType)) return 0;
      return static_cast<TRModel *>(m)->m_SonarGroup.m_Value == VKArgGetInt(args[0]) ? -3 : 0;
    }
    default:
      return -1;
  }
}
