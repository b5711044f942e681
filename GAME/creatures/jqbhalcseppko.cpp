// The stalactite, the tractor-sonar target and the seal block.
#include "GAME/creatures/jqbhalcseppko.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/dmisc.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/tropical.h"
#include "GAME/dialog/dialog.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"

// Three acts share one pattern: a message handler installed at activation reacts to the player,
// and Execute carries the result through the following frames. A power sonar moves the stalactite
// to FALLING, a hold message gives the sonar target a velocity, and a charge sets a bit on the
// seal block. The stalactite and the target then move their owner by a velocity that decays frame
// by frame; the block shatters its model and deactivates itself.
JQCseppkoFactory JQCseppkoFactoryInstance("JQCseppko", VKBrick::Factory);
JQTractorSonarActFactory JQTractorSonarActFactoryInstance("JQTractorSonarAct", VKBrick::Factory);
JQPecsBlokkSzetActFactory JQPecsBlokkSzetActFactoryInstance("JQPecsBlokkSzetAct", VKBrick::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JQCseppko, JQ_CSEPPKO_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQTractorSonarAct, JQ_TRACTOR_FIELDS)

JQCseppkoProps::JQCseppkoProps() { JQ_CSEPPKO_FIELDS(VK_FIELD_DEFAULT) }
JQTractorSonarActProps::JQTractorSonarActProps() { JQ_TRACTOR_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQCseppko::GetActFactory() { return &JQCseppkoFactoryInstance; }
VKActFactory *JQCseppko::Factory() { return &JQCseppkoFactoryInstance; }
VKActFactory *JQTractorSonarAct::GetActFactory() { return &JQTractorSonarActFactoryInstance; }
VKActFactory *JQTractorSonarAct::Factory() { return &JQTractorSonarActFactoryInstance; }
VKActFactory *JQPecsBlokkSzetAct::GetActFactory() { return &JQPecsBlokkSzetActFactoryInstance; }
VKActFactory *JQPecsBlokkSzetAct::Factory() { return &JQPecsBlokkSzetActFactoryInstance; }

namespace {

// The owner's position moved by v in its parent's frame.
void MoveOwner(VKBrick *o, const VKVect &v) {
  // Works on a copy, so the caller's velocity keeps its w while the step adds nothing to the
  // matrix's fourth component.
  VKVect step = v;
  step.w = 0;
  o->mtx.m_Value.TransR(step);
  // The matrix was written directly, so the brick has to be told that its position changed.
  o->InvalidatePos(0);
}

}  // namespace

// --- the stalactite ----------------------------------------------------------------------

int32_t JQCseppkoMsgHnd(VKBrick *brick, int32_t code, float *args) {
  JQCseppko *a = TRFirstActAs<JQCseppko>(brick, JQCseppkoFactoryInstance.m_nType);
  if (!a || code != TRMSG_SONR) return 0;
  args = TRPayload(a, code, args, TRSONR_TYPE + 1);
  // Sonar counts only while it hangs; a further pulse during the fall or after landing neither
  // restarts it nor repeats the sound.
  if (!args || VKArgGetInt(args[TRSONR_TYPE]) != 1 || a->state != JQCseppko::HANGING) return 0;
  TRSetState(a, a->state, JQCseppko::FALLING, "state");
  VKBrick *o = a->GetOwner();
  QVLocalSfx *sfx = QVLocalSfx::QVSfx;
  if (sfx && sfx->m_sfx.m_nCount >= 4) sfx->Sfx(sfx->m_sfx.m_pArray[3], 0, o, 100.0f, 1.0f, 0, 0);
  VKPrim *first = o->GetFirstPrim();
  if (VKPrim *second = first ? first->GetNext() : nullptr) {
    // The bit is added to the groups already there, and CalcPrimGroups then brings the brick's own
    // groups up to date. With fewer than two primitives the stalactite falls without this attack.
    second->m_AttackGroup = (int32_t)second->m_AttackGroup | 0x400;
    o->CalcPrimGroups();
  }
  return 0;
}

void JQCseppko::OnActivate() {
  GetOwner()->SetMessageHandler(JQCseppkoMsgHnd);
  // Execute moves the owner in the hanging state too, so a leftover velocity would make it drift.
  velocity = VKVect{};
  TRSetState(this, state, HANGING, "state");
  count = 30;
}

void JQCseppko::OnDeactivate() {
  // One deactivated while hanging or in mid-fall leaves its template as it was.
  if (state == LANDED)
    if (VKBrickProps *t = GetOwner()->GetProps()) t->SetControlled();
}

void JQCseppko::Execute() {
  const JQCseppkoProps &p = VKTemplateOf<JQCseppkoProps>(this, JQCseppkoFactoryInstance);
  VKBrick *o = GetOwner();
  // Moves by last frame's velocity, so the first falling frame stays in place. With the default
  // fields the velocity then becomes (0 - 0.03) * 0.9 = -0.027, next -0.0513, and levels off near
  // -0.27 a frame.
  MoveOwner(o, velocity);
  if (state == FALLING) {
    velocity.y -= p.acceleration;
    velocity *= p.slowdown;
    if (count > 0) {
      count--;
    } else if (vkpGame && vkpGame->CheckColliAttacking(o, 1, VKCOLI_SEARCH, 14)) {
      TRSetState(this, state, LANDED, "state");
      const VKVect at = vkpGame->GetLastColiInfo()->sensor.cpos;
      VKBrick *burst = TRBrickOf(p.particle);
      if (burst && burst->GetProps())
        if (VKBrick *copy = o->Clone(burst->GetProps(), 3, 0)) {
          copy->mtx.m_Value.t = VKVect{at.x, at.y, at.z, 1};
          copy->InvalidatePos(0);
          copy->Activate();
        }
    }
  } else if (state == LANDED) {
    // From -0.27 the default 0.7 gives -0.189, then about -0.132; the whole slide adds up to about
    // 0.9 units.
    velocity *= p.grslowdown;
  }
}

// --- the tractor-sonar target ------------------------------------------------------------

int32_t JQTractorSonarActMsgHnd(VKBrick *brick, int32_t code, float *args) {
  auto *a = TRFirstActAs<JQTractorSonarAct>(brick, JQTractorSonarActFactoryInstance.m_nType);
  if (!a || code != TRMSG_HOLD || !trZuvo) return 0;
  args = TRPayload(a, code, args, TRMATRIX_Z + 3);
  if (!args) return 0;
  const JQTractorSonarActProps &p = VKTemplateOf<JQTractorSonarActProps>(a, JQTractorSonarActFactoryInstance);
  EmptyPrintf("SONAR\n");
  const VKVect fwd{args[TRMATRIX_Z], args[TRMATRIX_Z + 1], args[TRMATRIX_Z + 2], 0};
  // The velocity is replaced, not added to: a gap of 20 units at rate 0.3 gives 6 units a frame,
  // and a shorter gap pulls more slowly.
  a->force = (TRWorldPos(trZuvo) + fwd * p.distance - TRWorldPos(a->GetOwner())) * p.rate;
  a->force.w = 0;
  return 0;
}

void JQTractorSonarAct::OnActivate() {
  GetOwner()->SetMessageHandler(JQTractorSonarActMsgHnd);
  force = VKVect{};
}

void JQTractorSonarAct::Execute() {
  MoveOwner(GetOwner(), force);
  force *= VKTemplateOf<JQTractorSonarActProps>(this, JQTractorSonarActFactoryInstance).drag;
}

// --- the seal block ----------------------------------------------------------------------

int32_t JQPecsBlokkSzetActMsgHnd(VKBrick *brick, int32_t code, float *) {
  auto *a = TRFirstActAs<JQPecsBlokkSzetAct>(brick, JQPecsBlokkSzetActFactoryInstance.m_nType);
  if (!a || code != TRMSG_CHRG) return -1;
  // Several charges before the next Execute set the same bit, so they count as one.
  a->flags |= 1;
  return 0;
}

void JQPecsBlokkSzetAct::OnActivate() {
  VKBrick *o = GetOwner();
  VKBrick *m = o->GetFirstChild();
  if (!m || !m->IsModel()) {
    TRRefuse(this, "no model as the first child");
    return;
  }
  // Installed after the model check, so a refused block does not get this handler.
  o->SetMessageHandler(JQPecsBlokkSzetActMsgHnd);
  flags = 0;
}

void JQPecsBlokkSzetAct::Execute() {
  if (!(flags & 1)) return;
  // A copy, so the shared defaults stay unchanged.
  expcfg cfg = defexp;
  cfg.speedy = 0.4f;
  cfg.life = 8000;
  cfg.rot = 0.3490658f;
  VKBrick *m = GetOwner()->GetFirstChild();
  if (m && m->IsModel()) {
    // Twice, as the block has always done: the second throw finds the
    // parts the first has thrown and throws them again.
    ExplodeToParts(static_cast<VKModel *>(m), &cfg);
    ExplodeToParts(static_cast<VKModel *>(m), &cfg);
  }
  if (gamestatep) {
    if (dlgactptr) {
      dlgactptr->showtime = 0;
      dlgactptr->StartDlg((int32_t)gamestatep->m_firstdialact + 5);
    }
    // Set even when there is no dialogue actor to speak.
    gamestatep->m_flags = (int32_t)gamestatep->m_flags | 0x100000;
  }
  // The charged bit stays set, so without this the block would shatter and start the dialogue
  // again in the next frame.
  Deactivate(0);
}
