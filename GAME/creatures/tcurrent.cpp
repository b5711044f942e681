// The tube current and the model flip-book.
#include "GAME/creatures/tcurrent.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/player/player.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vksfx.h"

// Two independent acts work here. The current eases a turning speed up or down each frame and,
// while it is not zero, turns the player's offset from the owner and the player's own heading by
// the same angle. The flip-book walks the owner's child list and switches the newly reached model
// on before the old one off. Its sonar handler and its touch test only raise a pending step, which
// Execute consumes. The start index lives in the template and is rewritten as steps are taken, so
// OnActivate reads what an earlier run left there.
JQTubeCurrentActFactory JQTubeCurrentActFactoryInstance("JQTubeCurrentAct", VKBrick::Factory);
JQModelAnimActFactory JQModelAnimActFactoryInstance("JQModelAnimAct", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(JQTubeCurrentAct, JQ_TUBECURRENT_FIELDS)
JQTubeCurrentActProps::JQTubeCurrentActProps() { JQ_TUBECURRENT_FIELDS(VK_FIELD_DEFAULT) }

VK_REGISTER_TEMPLATE_FIELDS(JQModelAnimAct, JQ_MODELANIM_FIELDS)
VK_PROP(JQModelAnimAct, VKPropIntList, m_sonar)

VKActFactory *JQTubeCurrentAct::GetActFactory() { return &JQTubeCurrentActFactoryInstance; }
VKActFactory *JQModelAnimAct::GetActFactory() { return &JQModelAnimActFactoryInstance; }

// --- the tube current -------------------------------------------------------------------

void JQTubeCurrentAct::Execute() {
  VKBrick *owner = GetOwner();
  if (!trZuvo || !owner) return;
  const JQTubeCurrentActProps &t = VKTemplateOf<JQTubeCurrentActProps>(this, JQTubeCurrentActFactoryInstance);
  const VKVect p = trZuvo->GetAbsMatrix().t;
  const VKVect q = owner->GetAbsMatrix().t;
  const float h = p.y;
  VKVect d{p.x - q.x, 0.0f, p.z - q.z, 0.0f};
  const float r = std::sqrt(d.x * d.x + d.z * d.z);
  const bool inside = t.m_minrad < r && r < t.m_maxrad && t.m_miny < h && h < t.m_maxy;
  // Leaving the ring only changes the target to 0, so the player is still carried while the speed
  // runs down. The return below needs an exact 0, which the snap distance provides.
  AIMER(inside ? (float)t.m_maxspeed : 0.0f, m_speed, 16, 0.01f);
  if (m_speed == 0.0f) return;
  VKVect turned = d;
  turned.RotY(-m_speed);
  VKMatrix &m = trZuvo->mtx.m_Value;
  // Only the difference between the turned and the old offset is added, which keeps the radius: at
  // r = 10 and a speed of 0.001745329 the player shifts by about 0.0175 units a frame.
  m.TransR(VKVect{turned.x - d.x, turned.y - d.y, turned.z - d.z, 0.0f});
  m.YRot(m_speed);
  trZuvo->InvalidatePos(0);
}

// --- the flip-book ----------------------------------------------------------------------

namespace {

bool IsModel(VKBrick *b) { return b && b->IsDerivedFrom(VKModelFactoryInstance.m_nType); }

VKBrick *NextModel(VKBrick *from) {
  for (VKBrick *b = from ? from->GetNext() : nullptr; b; b = b->GetNext())
    if (IsModel(b)) return b;
  return nullptr;
}

VKBrick *FirstModel(VKBrick *owner) {
  VKBrick *c = owner ? owner->GetFirstChild() : nullptr;
  return IsModel(c) ? c : NextModel(c);
}

JQModelAnimActProps *TemplateOf(VKAct *act) {
  VKActProps *t = act ? act->GetProps() : nullptr;
  // The result is writable because Execute stores m_startidx in it; a template of another class
  // gives null, and both callers then do nothing.
  return t && t->IsDerivedFrom(JQModelAnimActFactoryInstance.m_nType) ? static_cast<JQModelAnimActProps *>(t)
                                                                       : nullptr;
}

void PlayOnce(VKBrick *sound) {
  if (sound && sound->IsDerivedFrom(VKSound::Factory()->m_nType)) static_cast<VKSound *>(sound)->PlaySound(0);
}

}  // namespace

int32_t JQMesModelAnim(VKBrick *owner, int32_t code, float *args) {
  if (code != TRMSG_SONR) return -1;
  auto *a = TRFindActAs<JQModelAnimAct>(owner, JQModelAnimActFactoryInstance.m_nType);
  if (!a) return 0;
  args = TRPayload(a, code, args, TRSONR_TYPE + 1);
  const int32_t type = args ? VKArgGetInt(args[TRSONR_TYPE]) : 0;
  // A hit without arguments counts as type 0, so it is ignored once m_sonar is set. Ignored hits
  // still answer 0, the same as counted ones.
  if (((int32_t)a->m_sonar != 0 && type != 1) || a->m_paining) return 0;
  a->m_stepnow = 1;
  a->m_paining = JQModelAnimAct::kPainFrames;
  return 0;
}

void JQModelAnimAct::OnActivate() {
  VKBrick *owner = GetOwner();
  JQModelAnimActProps *t = TemplateOf(this);
  if (!owner || !t) return;
  if (!FirstModel(owner)) {
    TRRefuse(this, "no model child");
    return;
  }
  if ((int32_t)t->m_speed == 0 && owner->IsDerivedFrom(TRActor::Factory()->m_nType))
    owner->SetMessageHandler(JQMesModelAnim);
  m_current = nullptr;
  int32_t i = 0;
  // A start index that matches no model leaves m_current empty and every model switched off.
  for (VKBrick *c = FirstModel(owner); c; c = NextModel(c), i++) {
    if (i == (int32_t)t->m_startidx)
      m_current = c;
    else
      c->Deactivate();
  }
  m_stepnow = 0;
  m_paining = 0;
  m_sfx = nullptr;
  for (VKBrick *c = owner->GetFirstChild(); c; c = c->GetNext())
    if (c->IsDerivedFrom(VKSound::Factory()->m_nType)) {
      m_sfx = c;
      break;
    }
}

void JQModelAnimAct::Execute() {
  VKBrick *owner = GetOwner();
  JQModelAnimActProps *t = TemplateOf(this);
  if (!owner || !t) return;
  if (m_paining) m_paining--;
  VKBrick *current = m_current;
  const bool wrap = (int32_t)t->m_mode != 0;
  if ((int32_t)t->m_speed != 0) {
    VKBrick *reached = current;
    // With models A, B and C, wrapping on and m_speed 2, a step from B passes C and lands on A.
    // Without wrapping the walk ends on null, and the act then clears its own active flag.
    for (int32_t k = 0; k < (int32_t)t->m_speed && reached; k++) {
      VKBrick *next = NextModel(reached);
      if (!next && wrap) {
        next = FirstModel(owner);
        t->m_startidx = 0;
      }
      reached = next;
    }
    PlayOnce(m_sfx);
    if (reached)
      reached->Activate();
    else
      ClrFlag(VKF_ACTIVE);
    if (current) current->Deactivate();
    m_current = reached;
    return;
  }
  // The sonar pause does not apply here: a touch raises the step even while m_paining is counting
  // down.
  if ((int32_t)t->m_sensor != 0 && vkpGame && vkpGame->CheckColliAttacking(owner, t->m_sensor, VKCOLI_SEARCH, 14))
    m_stepnow = 1;
  if (!m_stepnow) return;
  m_stepnow = 0;
  VKBrick *reached = NextModel(current);
  t->m_startidx = t->m_startidx + 1;
  if (!reached && wrap) {
    reached = FirstModel(owner);
    t->m_startidx = 0;
  }
  PlayOnce(m_sfx);
  if (reached)
    reached->Activate();
  else
    owner->Deactivate();
  if (current) current->Deactivate();
  m_current = reached;
}
