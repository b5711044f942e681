// The pump stage's controller and the sonar-struck grate.
#include "GAME/devices/jqpump.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/creatures/jqcrab.h"
#include "GAME/creatures/movclass.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"

// Two acts share a pattern: lasting state is read from the template at activation, advanced once
// per frame in Execute, and written back when the act is backed up or stopped. The water level
// eases toward a target that other acts set, and the air brick's height follows it. The grate gets
// its turning speed from JXPump3Hnd, and Execute turns that speed into angles while it fades.
StgPump1MainActFactory StgPump1MainActFactoryInstance("StgPump1MainAct");
JXPump3RacsFactory JXPump3RacsFactoryInstance("JXPump3Racs");
VK_REGISTER_TEMPLATE_FIELDS(StgPump1MainAct, STG_PUMP1_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JXPump3Racs, JX_PUMP3_RACS_FIELDS)

StgPump1MainActProps::StgPump1MainActProps() { STG_PUMP1_FIELDS(VK_FIELD_DEFAULT) }
JXPump3RacsProps::JXPump3RacsProps() { JX_PUMP3_RACS_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *StgPump1MainAct::GetActFactory() { return &StgPump1MainActFactoryInstance; }
VKActFactory *StgPump1MainAct::Factory() { return &StgPump1MainActFactoryInstance; }
VKActFactory *JXPump3Racs::GetActFactory() { return &JXPump3RacsFactoryInstance; }
VKActFactory *JXPump3Racs::Factory() { return &JXPump3RacsFactoryInstance; }

namespace {

constexpr float kStepHeight = 20.0f;  // world units per water step

const StgPump1MainActProps &Tpl(const StgPump1MainAct *a) {
  return VKTemplateOf<StgPump1MainActProps>(a, StgPump1MainActFactoryInstance);
}
const JXPump3RacsProps &Tpl(const JXPump3Racs *a) {
  return VKTemplateOf<JXPump3RacsProps>(a, JXPump3RacsFactoryInstance);
}

}  // namespace

// --- the stage controller ----------------------------------------------------------------

StgPump1MainAct *JQPumpStage() {
  return TRFirstActAs<StgPump1MainAct>(gamestatep, StgPump1MainActFactoryInstance.m_nType);
}

StgPump1MainAct *JQPumpStage(VKAct *who, bool &told) {
  StgPump1MainAct *s = JQPumpStage();
  // A null `who` suppresses the trace. The flag belongs to the caller, so each act reports its own
  // miss once.
  if (!s && !told && who) {
    told = true;
    TRTrace("%s %d: no pump stage controller: step skipped", who->GetActFactory()->GetClassName(),
            (int)who->GetID());
  }
  return s;
}

void StgPump1MainAct::OnActivate() {
  const StgPump1MainActProps &t = Tpl(this);
  kapasz = 0;
  // Current and target level start equal, so the first Execute neither moves the water nor traces
  // an arrival.
  waterlevel = waterlevelcopy = (float)(int32_t)t.waterlevel;
  iriszstate = t.iriszstate;
  air = TRSurfaceBrick();
  if (!air) TRTrace("StgPump1MainAct %d: no air brick: the surface stays", (int)GetID());
  if (trZuvoAct) trZuvoAct->m_SonarType = 2;
}

void StgPump1MainAct::Execute() {
  const StgPump1MainActProps &t = Tpl(this);
  // Sampled before Kozelit changes the level, so the trace comes only in the frame of arrival. At
  // the default speed of 0.0333333 one step takes about 30 frames.
  const bool moving = waterlevel != waterlevelcopy;
  Kozelit(waterlevelcopy, waterlevel, t.waterspeed);
  if (moving && waterlevel == waterlevelcopy) TRTrace("StgPump1MainAct %d: water at %g", (int)GetID(), waterlevel);
  if (VKBrick *b = air) {
    // Level 1 with the default correction of 15 puts the surface at 1 x 20 + 15 = 35.
    b->mtx.m_Value.t.y = waterlevel * kStepHeight + t.wcorrection;
    b->InvalidatePos(0);
  }
}

void StgPump1MainAct::OnDeactivate() { kapasz = 0; }

void StgPump1MainAct::OnBackup() {
  if (StgPump1MainActProps *t = JQTemplate<StgPump1MainActProps>(this, StgPump1MainActFactoryInstance)) {
    // The target is saved, not the level in motion; truncation turns a target of 2.7 into 2.
    t->waterlevel = VKTruncToInt(waterlevelcopy);
    t->iriszstate = iriszstate;
  }
}

// --- the grate ---------------------------------------------------------------------------

int32_t JXPump3Hnd(VKBrick *brick, int32_t code, float *args) {
  if (code != TRMSG_SONR) return -1;
  auto *a = TRFirstActAs<JXPump3Racs>(brick, JXPump3RacsFactoryInstance.m_nType);
  if (!a || !TRPowerSonar(a, code, args)) return -1;
  JXPump3RacsProps *t = a ? JQTemplate<JXPump3RacsProps>(a, JXPump3RacsFactoryInstance) : nullptr;
  if (!t || t->db <= 0) return -1;
  --t->db;
  // Assigned, not added, so quick hits don't pile up. With the defaults one kick turns each angle
  // by 0.0872665 x 0.95 / 0.05, about 1.66 radians, before it dies out.
  a->rx = a->ry = a->rz = t->szog;
  TRTrace("JXPump3Racs %d: hit, %d left", (int)a->GetID(), (int)t->db);
  return 0;
}

void JXPump3Racs::OnActivate() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  owner->SetMessageHandler(JXPump3Hnd);
  owner->mtx.m_Value.GetRotation(dirx, diry, dirz);
  rx = ry = rz = wx = wy = wz = 0.0f;
}

void JXPump3Racs::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  const JXPump3RacsProps &t = Tpl(this);
  VKMatrix &m = owner->mtx.m_Value;
  // Rebuilding from the base angles keeps the wobble below from accumulating. The angles advanced
  // further down show in the next frame.
  m.SetRotation(dirx, diry, dirz);
  m.XRot(VKSin(wx) * t.xamp);
  m.ZRot(VKSin(wz) * t.zamp);
  wx += t.xfreq;
  wy += t.yfreq;
  wz += t.zfreq;
  ry *= t.smooth;
  rx *= t.smooth;
  rz *= t.smooth;
  dirx += rx;
  diry += ry;
  dirz += rz;
  owner->InvalidatePos(0);
}

void JXPump3Racs::OnDeactivate() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  // The pose is set again without the wobble, so the template receives only the base angles that
  // OnActivate reads back.
  owner->mtx.m_Value.SetRotation(dirx, diry, dirz);
  owner->InvalidatePos(0);
  if (VKBrickProps *bt = owner->GetProps()) bt->mtx.Load(owner->mtx.m_Value);
}
