// The auto-move fixture act.
#include "support/acts/automove.h"

#include "GAME/player/ctrl.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkhandle.h"
#include "VK/vkquat.h"

// Runs one scripted player movement from template properties and logs what follows. Activation
// resolves the target and clears the called flag; Execute then waits for the player and the frame
// threshold, makes its single call and stores the result. Later Executes only trace the effect
// bits and position.
VKActFactoryOf<TRTestAutoMove, TRTestAutoMoveProps> TRTestAutoMoveFactoryInstance("TRTestAutoMove",
                                                                                  VKBrick::Factory);

// The field name is also the property's text name, so renaming a field changes the name it is
// registered under. Kind must match the field's type.
#define TR_TEST_AUTOMOVE_PROP(Kind, name)                                                                      \
  static VKPropInfo trTestAutoMove_##name(0, #name, &TRTestAutoMoveFactoryInstance, &Kind##FactoryInstance, \
                                          nullptr, VKPropsField<&TRTestAutoMoveProps::name>);
TR_TEST_AUTOMOVE_PROP(VKPropInt, m_nFrame)
TR_TEST_AUTOMOVE_PROP(VKPropInt, m_Kind)
TR_TEST_AUTOMOVE_PROP(VKPropInt, m_Mode)
TR_TEST_AUTOMOVE_PROP(VKPropInt, m_Local)
TR_TEST_AUTOMOVE_PROP(VKPropInt, m_Colli)
TR_TEST_AUTOMOVE_PROP(VKPropInt, m_Movie)
TR_TEST_AUTOMOVE_PROP(VKPropInt, m_Effect)
TR_TEST_AUTOMOVE_PROP(VKPropID, m_Target)
TR_TEST_AUTOMOVE_PROP(VKPropVect, m_Pos)
TR_TEST_AUTOMOVE_PROP(VKPropVect, m_Angles)

VKActFactory *TRTestAutoMove::GetActFactory() { return &TRTestAutoMoveFactoryInstance; }

void TRTestAutoMove::OnActivate() {
  const TRTestAutoMoveProps &t = VKTemplateOf<TRTestAutoMoveProps>(this, TRTestAutoMoveFactoryInstance);
  VKArgSetObj(m_Word, VKBase::GetObj(t.m_Target));
  // Activating again rearms the single call.
  m_Called = 0;
}

void TRTestAutoMove::Execute() {
  const TRTestAutoMoveProps &t = VKTemplateOf<TRTestAutoMoveProps>(this, TRTestAutoMoveFactoryInstance);
  DolphCtrl *player = trZuvoAct;
  // Returning before m_Called is set means the call is retried on a later Execute.
  if (!player) return;
  if (m_Called) {
    const VKVect p = trZuvo ? trZuvo->GetAbsMatrix().t : VKVect{};
    GameTrace("automove effect 0x%x pos %.5f %.5f %.5f", (unsigned)player->GetAutoMoveEffect(), (double)p.x,
              (double)p.y, (double)p.z);
    return;
  }
  // With m_nFrame 30, counts up to 29 return here and 30 goes on.
  if (vkGame.GetExecFrames() < t.m_nFrame) return;
  m_Called = 1;
  int result = 0;
  VKVect pos = t.m_Pos.m_Value;
  pos.w = 1;
  VKQuaternion q;
  q.FromRot(t.m_Angles.m_Value.x, t.m_Angles.m_Value.y, t.m_Angles.m_Value.z);
  switch ((int)t.m_Kind) {
    case 1: {
      VKBase *o = VKArgGetObj(m_Word, VKBrick::Factory()->m_nType);
      if (o)
        player->AutoMoveB(static_cast<VKBrick *>(o), t.m_Mode, t.m_Local, t.m_Colli, t.m_Movie);
      else
        result = -1;
      break;
    }
    case 2: {
      VKMatrix m;
      m.MakeIdentity();
      q.ToMatrix(m, pos);
      m.t.w = 1;
      player->AutoMoveM(&m, t.m_Mode);
      break;
    }
    case 3:
      player->AutoMoveVQ(&pos, &q, t.m_Mode);
      break;
    // Any kind other than 1, 2 or 3 lands here, not just 0.
    default:
      player->AutoMoveOff();
      break;
  }
  m_Result = result;
  // Zero m_Effect leaves the player's current effect bits alone, as does a refused call.
  if (result == 0 && t.m_Effect) player->SetAutoMoveEffect(t.m_Effect);
  GameTrace("automove %d mode %d -> %d", (int)t.m_Kind, (int)t.m_Mode, result);
}
