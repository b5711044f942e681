// The generator stage's energy and fan switches.
#include "GAME/levels/generator/hwgswitch.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/qvwhirl.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/switcher.h"
#include "GAME/core/tropical.h"
#include "GAME/core/xqtask.h"
#include "GAME/fx/jqfixlight.h"
#include "VK/vkdmorph.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"

// Turns the status of a switch act into gradual start and stop sequences, one for an energy effect
// with lights and one for a fan with its air current. Each Execute reads the JQSwitcherAct that
// follows it on the brick and moves m_state round a cycle of rest, start, run and stop; the switch
// is heeded only in the two resting states, so a sequence once begun runs to its end. The parts
// are found by their place among child and sibling bricks and acts, so the order in the level data
// matters as much as the ids.
JQHWGkapcsActFactory JQHWGkapcsActFactoryInstance("JQHWGkapcsAct", VKBrick::Factory);
JQHWGventkapcsActFactory JQHWGventkapcsActFactoryInstance("JQHWGventkapcsAct", VKBrick::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JQHWGkapcsAct, JQ_HWGKAPCS_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQHWGventkapcsAct, JQ_HWGVENTKAPCS_FIELDS)

JQHWGkapcsActProps::JQHWGkapcsActProps() { JQ_HWGKAPCS_FIELDS(VK_FIELD_DEFAULT) }
JQHWGventkapcsActProps::JQHWGventkapcsActProps() { JQ_HWGVENTKAPCS_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQHWGkapcsAct::GetActFactory() { return &JQHWGkapcsActFactoryInstance; }
VKActFactory *JQHWGkapcsAct::Factory() { return &JQHWGkapcsActFactoryInstance; }
VKActFactory *JQHWGventkapcsAct::GetActFactory() { return &JQHWGventkapcsActFactoryInstance; }
VKActFactory *JQHWGventkapcsAct::Factory() { return &JQHWGventkapcsActFactoryInstance; }

namespace {

const JQHWGkapcsActProps &ETpl(const JQHWGkapcsAct *a) {
  return VKTemplateOf<JQHWGkapcsActProps>(a, JQHWGkapcsActFactoryInstance);
}
const JQHWGventkapcsActProps &FTpl(const JQHWGventkapcsAct *a) {
  return VKTemplateOf<JQHWGventkapcsActProps>(a, JQHWGventkapcsActFactoryInstance);
}


// An act of another type counts as no light, so callers need only test for null.
JQFixLight *LightOf(VKAct *a) {
  return a && a->IsDerivedFrom(JQFixLightFactoryInstance.m_nType) ? static_cast<JQFixLight *>(a) : nullptr;
}

// A switch act's state (0 without the act).
int StatusOf(const VKAct *act) {
  // A missing switch act reads as 0, the same as switched off, so an act without one never leaves
  // OFF.
  JQSwitcherAct *sw = JQHWGSwitchOf(act);
  return sw ? sw->GetStatus() : 0;
}

// The brick's local matrix scaled along its y axis by `factor`.
void StretchY(VKBrick *b, float factor) {
  // The factor multiplies the stretch already in the matrix, so callers pass new size over old
  // size, not the new size.
  b->mtx.m_Value.Scale(1.0f, factor, 1.0f);
  b->InvalidatePos(0);
}

}  // namespace

JQSwitcherAct *JQHWGSwitchOf(const VKAct *act) {
  // Only the very next act is looked at; anything placed between the two hides the switch.
  VKAct *next = act ? act->GetNext() : nullptr;
  return next && next->IsDerivedFrom(JQSwitcherActFactoryInstance.m_nType) ? static_cast<JQSwitcherAct *>(next)
                                                                          : nullptr;
}

// --- the energy switch -------------------------------------------------------------------

void JQHWGkapcsAct::OnActivate() {
  TRSetState(this, m_state, OFF, "m_state");
  if (!JQHWGSwitchOf(this)) TRRefuse(this, "no switch act after it");
}

void JQHWGkapcsAct::OnDeactivate() {
  // Only the sound is stopped; lights, effect and m_state are left as they are.
  if (VKSound *s = TRSoundOf(ETpl(this).m_zumm)) s->StopSound();
}

void JQHWGkapcsAct::StepLights(float sign) {
  for (Light *l : {&m_light1, &m_light2}) {
    if (JQFixLight *a = l->act) {
      // Adds one frame's share, up or down by sign, without any limit; FullLights sets the exact
      // colour when the fade is over.
      a->colr = (float)a->colr + sign * l->dr;
      a->colg = (float)a->colg + sign * l->dg;
      a->colb = (float)a->colb + sign * l->db;
    }
  }
}

void JQHWGkapcsAct::FullLights(bool off) {
  for (Light *l : {&m_light1, &m_light2}) {
    if (JQFixLight *a = l->act) {
      if (off) a->Deactivate(1);
      // The full colours are put back even when the lights go off, because the next SwitchOn reads
      // them from the light as its target; left dark, the light would fade up to black.
      a->colr = l->oldr;
      a->colg = l->oldg;
      a->colb = l->oldb;
    }
  }
}

void JQHWGkapcsAct::SwitchOn(VKBrick *E) {
  const JQHWGkapcsActProps &t = ETpl(this);
  // Expected layout: the first child X of E, with the effect act on X's own first child; then X's
  // sibling B, which is stretched; then B's sibling L, whose first two acts are the lights.
  VKBrick *X = E->GetFirstChild();
  VKBrick *fx = X ? X->GetFirstChild() : nullptr;
  if (VKAct *effect = fx ? fx->GetFirstAct() : nullptr) effect->Activate(1);
  VKBrick *B = X ? X->GetNext() : nullptr;
  m_feny = B;
  if (B) {
    B->Activate();
    // Normalizing first removes the stretch left from an earlier run, so the scale starts exactly
    // at m_dscale instead of multiplying up.
    B->mtx.m_Value.Normalize();
    B->mtx.m_Value.Scale(2.0f, t.m_dscale, 2.0f);
    B->InvalidatePos(0);
  }
  // m_scale mirrors B's y scale and is kept even without B, so the sequence still takes its time.
  m_scale = t.m_dscale;
  VKBrick *L = B ? B->GetNext() : nullptr;
  VKAct *first = L ? L->GetFirstAct() : nullptr;
  JQFixLight *lights[2] = {LightOf(first), LightOf(first ? first->GetNext() : nullptr)};
  Light *records[2] = {&m_light1, &m_light2};
  // A fade of no frames completes at once: its step is never used.
  const float frames = t.m_lighttime > 0 ? (float)t.m_lighttime : 1.0f;
  for (int i = 0; i < 2; i++) {
    Light &l = *records[i];
    // Stored even when null, so that a light missing now is skipped by StepLights and FullLights.
    l.act = lights[i];
    JQFixLight *a = lights[i];
    if (!a) continue;
    a->Activate(1);
    // The full colour must be saved before it is zeroed below. A red of 60 over 30 frames gives
    // steps of 2.
    l.oldr = a->colr;
    l.oldg = a->colg;
    l.oldb = a->colb;
    l.dr = l.oldr / frames;
    l.dg = l.oldg / frames;
    l.db = l.oldb / frames;
    a->colr = 0.0f;
    a->colg = 0.0f;
    a->colb = 0.0f;
  }
}

void JQHWGkapcsAct::SwitchOff(VKBrick *E) {
  const JQHWGkapcsActProps &t = ETpl(this);
  VKBrick *X = E->GetFirstChild();
  VKBrick *fx = X ? X->GetFirstChild() : nullptr;
  if (VKAct *effect = fx ? fx->GetFirstAct() : nullptr) effect->Deactivate(1);
  VKBrick *B = X ? X->GetNext() : nullptr;
  m_feny = B;
  if (B) {
    B->mtx.m_Value.Normalize();
    // Growth ends somewhat above 1, as with steps of 0.4 (0.4, 0.8, 1.2); this brings the height
    // back to exactly 1, matching m_scale.
    B->mtx.m_Value.Scale(2.0f, 1.0f, 2.0f);
    B->InvalidatePos(0);
    // Shrinking also shifts B, so its place is saved here for Execute to restore.
    m_oldv = TRLocalPos(B);
  }
  m_scale = 1.0f;
  // The fade-out's steps: the fade-in's scaled to the shorter (or longer)
  // fade; a fade of no frames completes at once.
  const float in = t.m_lighttime > 0 ? (float)t.m_lighttime : 1.0f;
  const float out = t.m_lighttime2 > 0 ? (float)t.m_lighttime2 : 1.0f;
  // Each step is now the full colour over the fade-out's frames: 60 over 30 frames was 2, and for
  // a fade-out of 60 frames k is 0.5 and the step 1.
  const float k = t.m_lighttime > 0 ? in / out : 1.0f / out;
  for (Light *l : {&m_light1, &m_light2}) {
    l->dr *= k;
    l->dg *= k;
    l->db *= k;
  }
}

void JQHWGkapcsAct::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  const JQHWGkapcsActProps &t = ETpl(this);
  const int S = StatusOf(this);
  VKBrick *E = TRBrickOf(t.m_energ);
  switch (m_state) {
    case OFF:
      if (S != 1) break;
      // Done here as soon as the switch is on, and undone in ON when it goes off.
      if (taskmanp) taskmanp->TaskDone(owner);
      if (VKSound *s = TRSoundOf(t.m_zumm)) s->PlaySound(1);
      TRSetState(this, m_state, SWITCHING_ON, "m_state");
      m_countli = 0;
      if (E) SwitchOn(E);
      break;
    case SWITCHING_ON: {
      // A growth step of 0 or less leaves nothing to grow.
      const bool passed = m_scale > 1.0f || !(t.m_dscale > 0.0f);
      if (!passed) {
        const float s = m_scale + t.m_dscale;
        VKBrick *B = m_feny;
        // The ratio turns the target into a factor: from 0.4 to 0.6 it is 1.5. The test above 0
        // keeps the division valid.
        if (B && m_scale > 0.0f) StretchY(B, s / m_scale);
        m_scale = s;
      }
      // With a time of 30, calls 1 to 30 step the lights and the 31st sets the full colours. ON
      // then still waits for the growth, so the slower of the two decides.
      if (++m_countli <= t.m_lighttime) {
        StepLights(1.0f);
      } else {
        FullLights(false);
        if (passed) TRSetState(this, m_state, ON, "m_state");
      }
      break;
    }
    case ON:
      if (S != 0) break;
      if (taskmanp) taskmanp->TaskUndo(owner);
      TRSetState(this, m_state, SWITCHING_OFF, "m_state");
      // Stays 1 while B is still shrinking, and holds back OFF until that is over.
      m_scaling = 1;
      m_countli = 0;
      m_dy = 9.4f * t.m_dscale2;
      if (E) SwitchOff(E);
      break;
    case SWITCHING_OFF: {
      VKBrick *B = m_feny;
      // Shrinks only while more than one step is left, so m_scale stays above 0 and can divide.
      // With steps of 0.3 it goes 1, 0.7, 0.4, 0.1, and the next frame takes the other branch.
      if (t.m_dscale2 > 0.0f && t.m_dscale2 < m_scale) {
        const float s = m_scale - t.m_dscale2;
        if (B) {
          B->mtx.m_Value.Scale(1.0f, s / m_scale, 1.0f);
          B->mtx.m_Value.TransR(VKVect{0, m_dy, 0, 0});
          B->InvalidatePos(0);
        }
        m_scale = s;
      } else if (m_scaling == 1) {
        if (B) {
          // B returns to its saved place before it is put away, so the next SwitchOn finds it
          // where it stood.
          TRSetLocalPos(B, m_oldv);
          B->Deactivate();
        }
        m_scaling = 0;
      }
      if (++m_countli <= t.m_lighttime2) {
        StepLights(-1.0f);
      } else {
        FullLights(true);
        // The sound and the state wait for both the lights and the shrinking, whichever ends last.
        if (m_scaling == 0) {
          if (VKSound *s = TRSoundOf(t.m_zumm)) s->StopSound();
          TRSetState(this, m_state, OFF, "m_state");
        }
      }
      break;
    }
    default:
      break;
  }
}

// --- the fan switch ----------------------------------------------------------------------

JQHWGventkapcsAct::Parts JQHWGventkapcsAct::Find() const {
  // Fills in what it can and leaves the rest null. The fan is the first child of the m_aram brick,
  // the current its sibling and the third part the one after; the third is found even if the
  // second is no whirl.
  Parts p;
  VKBrick *A = TRBrickOf(FTpl(this).m_aram);
  p.fan = A ? A->GetFirstChild() : nullptr;
  if (!p.fan) return p;
  VKAct *m = p.fan->GetFirstAct();
  p.morph = m && m->IsDerivedFrom(VKDiffMorphFactoryInstance.m_nType) ? static_cast<VKDiffMorph *>(m) : nullptr;
  VKBrick *D = p.fan->GetNext();
  p.current = D && D->IsDerivedFrom(QVWhirl2000FactoryInstance.m_nType) ? static_cast<QVWhirl2000 *>(D) : nullptr;
  p.third = D ? D->GetNext() : nullptr;
  return p;
}

void JQHWGventkapcsAct::Sensor(VKBrick *fan, int32_t group) {
  VKPrim *prim = fan ? fan->GetFirstPrim() : nullptr;
  if (!prim) return;
  // A group of 0 switches the sensor off. The brick's groups are recalculated after the change.
  prim->m_SensorGroup = group;
  fan->CalcPrimGroups();
  fan->InvalidatePos(0);
}

void JQHWGventkapcsAct::Force(const Parts &p) {
  // The current follows the blades: full speed 1 gives a force of 0.6, a standstill none.
  if (p.current && p.morph) p.current->m_force = 0.6f * (float)p.morph->m_Speed;
}

void JQHWGventkapcsAct::OnActivate() {
  TRSetState(this, m_state, OFF, "m_state");
  if (!JQHWGSwitchOf(this)) TRRefuse(this, "no switch act after it");
}

void JQHWGventkapcsAct::OnDeactivate() {
  if (VKSound *s = TRSoundOf(FTpl(this).m_venti)) s->StopSound();
}

void JQHWGventkapcsAct::Execute() {
  const JQHWGventkapcsActProps &t = FTpl(this);
  const int S = StatusOf(this);
  const Parts p = Find();
  // Kept beside p.current because this brick is switched on and off whatever its type, while the
  // force needs a whirl.
  VKBrick *D = p.fan ? p.fan->GetNext() : nullptr;
  switch (m_state) {
    case OFF:
      if (S != 1) break;
      if (VKSound *s = TRSoundOf(t.m_venti)) s->PlaySound(1);
      TRSetState(this, m_state, SPINNING_UP, "m_state");
      if (p.morph) p.morph->Activate(1);
      Sensor(p.fan, 0x40000);
      if (D) D->Activate();
      if (p.third) p.third->Activate();
      break;
    case SPINNING_UP:
      if (p.morph) {
        // Speed rises by m_dsp a frame and is cut off at 1: from 0 with 0.25 it takes four frames.
        // Without a morph there is nothing to wind up and RUNNING follows at once.
        p.morph->m_Speed = (float)p.morph->m_Speed + (float)t.m_dsp;
        if (p.morph->m_Speed >= 1.0f) {
          p.morph->m_Speed = 1.0f;
          TRSetState(this, m_state, RUNNING, "m_state");
        }
      } else {
        TRSetState(this, m_state, RUNNING, "m_state");
      }
      Force(p);
      break;
    case RUNNING:
      if (S != 0) break;
      TRSetState(this, m_state, RUNNING_DOWN, "m_state");
      if (p.morph) {
        m_absph = p.morph->m_NewPhase;
        // Sets the phase at which the run-down is to end, counted on past single turns of the
        // animation: 8 phases at speed 1 give 23.
        m_need = 3.0f * (float)p.morph->m_nPhases - (float)p.morph->m_Speed;
      }
      break;
    case RUNNING_DOWN: {
      float r = 0.0f;
      const float old = m_absph;
      // AIMER carries m_absph towards m_need and its answer of 0 ends the run-down; r also stays 0
      // without a morph, which then stops at once.
      if (p.morph) r = AIMER(m_need, m_absph, 32, 0.05f, 1.0f);
      if (r == 0.0f) {
        if (VKSound *s = TRSoundOf(t.m_venti)) s->StopSound();
        TRSetState(this, m_state, OFF, "m_state");
        if (p.morph) {
          p.morph->m_Speed = 0.0f;
          p.morph->Deactivate(1);
        }
        Sensor(p.fan, 0);
        if (D) D->Deactivate();
        if (p.third) p.third->Deactivate();
      } else {
        // The way covered this frame becomes the speed: from 10 to 10.8 is 0.8. No null test is
        // needed, since r differs from 0 only with a morph.
        p.morph->m_Speed = m_absph - old;
      }
      // Runs after the stop as well, where the speed is already 0, so the current's force drops to
      // 0 with it.
      Force(p);
      break;
    }
    default:
      break;
  }
}
