// The swelling and the glowing sponge.
#include "GAME/creatures/jqbhalsponge.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/jqenemywave.h"
#include "GAME/creatures/movclass.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vklight.h"
#include "VK/vkmath.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"

// Runs two decorative acts whose message and collision entry points do little more than set a
// state, counter or timer, which Execute then works off frame by frame. The first act rebuilds its
// vertices from positions saved at activation and scales its owner's matrix on top. The second
// steps through a brightness cycle and writes colour and range into a light's template. Both
// depend on a successful OnActivate, which supplies the saved positions and the light pointer;
// without them the frame code leaves vertices and light untouched.
JQDuzzadoSzivacsActFactory JQDuzzadoSzivacsActFactoryInstance("JQDuzzadoSzivacsAct", VKBrick::Factory);
JQVilagitoSzivacsActFactory JQVilagitoSzivacsActFactoryInstance("JQVilagitoSzivacsAct", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(JQDuzzadoSzivacsAct, JQ_DUZZADO_FIELDS)
JQDuzzadoSzivacsActProps::JQDuzzadoSzivacsActProps() { JQ_DUZZADO_FIELDS(VK_FIELD_DEFAULT) }

VK_PROP(JQVilagitoSzivacsAct, VKPropID, lightid)
VK_REGISTER_TEMPLATE_FIELDS(JQVilagitoSzivacsAct, JQ_VILAGITOSZIVACS_FIELDS)

JQVilagitoSzivacsActProps::JQVilagitoSzivacsActProps() {
  lightid = 0;
  JQ_VILAGITOSZIVACS_FIELDS(VK_FIELD_DEFAULT)
}

VKActFactory *JQDuzzadoSzivacsAct::GetActFactory() { return &JQDuzzadoSzivacsActFactoryInstance; }
VKActFactory *JQVilagitoSzivacsAct::GetActFactory() { return &JQVilagitoSzivacsActFactoryInstance; }

namespace {

// A null at any step ends in null, so callers need one test. The type check must precede the cast,
// as the first child may be another kind of brick.
VKModel *SpongeModel(VKAct *act) {
  VKBrick *owner = act ? act->GetOwner() : nullptr;
  VKBrick *c = owner ? owner->GetFirstChild() : nullptr;
  return c && c->IsDerivedFrom(VKModelFactoryInstance.m_nType) ? static_cast<VKModel *>(c) : nullptr;
}


}  // namespace

// --- the swelling sponge ----------------------------------------------------------------

int32_t JQDSzivHnd(VKBrick *brick, int32_t code, float *) {
  auto *s = TRMainActAs<JQDuzzadoSzivacsAct>(brick, JQDuzzadoSzivacsActFactoryInstance.m_nType);
  // A hit while swelling is ignored and does not restart count, so repeated hits cannot stretch
  // one swelling.
  if (s && code == TRMSG_SONR && s->state != 1) {
    const JQDuzzadoSzivacsActProps &t =
        VKTemplateOf<JQDuzzadoSzivacsActProps>(s, JQDuzzadoSzivacsActFactoryInstance);
    s->count = t.sclcount;
    TRSetState(s, s->state, 1, "state");
  }
  return 1;
}

void JQDuzzadoSzivacsAct::OnActivate() {
  const JQDuzzadoSzivacsActProps &t = VKTemplateOf<JQDuzzadoSzivacsActProps>(this, JQDuzzadoSzivacsActFactoryInstance);
  VKModel *model = SpongeModel(this);
  // JQOwnMeshAtRest returns the reason for a refusal, or null once the mesh copy, rest positions
  // and distances are filled in. After a refusal all three are emptied, so that Animate finds
  // nothing to move.
  const char *refused = !model ? "no sponge model as the first child" : JQOwnMeshAtRest(model, m_Mesh, oldvp, dist);
  if (refused) {
    m_Mesh.Change(0);
    oldvp.clear();
    dist.clear();
    TRRefuse(this, refused);
    return;
  }
  TRSetState(this, state, 0, "state");
  scl = 1.0f;
  ampl = t.ampl;
  remegtime = 0;
  scalemul = 1.0f;
  primrad = 0;
  VKPrim *p = model->GetFirstPrim();
  if (p && p->GetPrimFactory() == &VKPrimSphereFactoryInstance) primrad = static_cast<VKPrimSphere *>(p)->r;
  TRLinkMainAct(GetOwner(), this, JQDSzivHnd);
}

void JQDuzzadoSzivacsAct::Animate() {
  const JQDuzzadoSzivacsActProps &t = VKTemplateOf<JQDuzzadoSzivacsActProps>(this, JQDuzzadoSzivacsActFactoryInstance);
  VKMesh *mesh = VKMeshOf(m_Mesh.GetRes());
  VKVect *pos = mesh && mesh->OwnsChannel(VKMESH_POS) ? mesh->m_pVertPos : nullptr;
  // Vertices are written only if the mesh owns its position channel and still has as many as were
  // saved; otherwise n is 0 and the loop is skipped.
  const size_t n = pos && (size_t)mesh->m_nNumVert == oldvp.size() ? oldvp.size() : 0;
  const float F = vkpGame ? (float)vkpGame->GetExecFrames() : 0.0f;
  const bool shivering = remegtime != 0.0f && (int32_t)t.remegtime != 0;
  // The shiver fades linearly with the frames left: by default 0.03 at 60 frames, 0.015 at 30. A
  // template time of 0 switches it off before the division.
  const float shiver = shivering ? remegtime * t.remegampl / (float)(int32_t)t.remegtime : 0.0f;
  for (size_t i = 0; i < n && i < dist.size(); i++) {
    const VKVect &o = oldvp[i];
    const float d = dist[i];
    // With freq 0.01 a vertex repeats its motion after 100 frames; with wavnum 0.1, vertices whose
    // distances differ by 10 move together. Offsets start from the rest position, so rounding
    // errors do not pile up.
    const float s = VKSin(VK_2PI_LOW * (t.freq * F + t.wavnum * d));
    VKVect v{o.x + o.x * s * ampl, o.y, o.z + o.z * s * ampl, o.w};
    if (shivering) {
      const float w = shiver * VKSin(VK_2PI_LOW * (t.remegfreq * F + t.wavnum * d));
      v.x += o.x * w;
      v.y += o.y * w;
      v.z += o.z * w;
    }
    pos[i] = v;
  }
}

void JQDuzzadoSzivacsAct::Execute() {
  const JQDuzzadoSzivacsActProps &t = VKTemplateOf<JQDuzzadoSzivacsActProps>(this, JQDuzzadoSzivacsActFactoryInstance);
  VKBrick *owner = GetOwner();
  if (!owner) return;
  Animate();
  const float amplStep = t.ampl / 10.0f;
  // The growth factor is itself ramped, by default in steps of (1.008 - 1) / 60, about 0.00013. A
  // sclcount of 0 gives step 0 instead of a division by 0.
  const float sclStep = (int32_t)t.sclcount != 0 ? (t.scl - 1.0f) / (float)(int32_t)t.sclcount : 0.0f;
  if (state == 0) {
    Kozelit(t.ampl, ampl, amplStep);
    Kozelit(1.0f, scalemul, sclStep);
  } else {
    Kozelit(2.0f * t.ampl, ampl, amplStep);
    Kozelit(t.scl, scalemul, sclStep);
    // Counting down before the test makes sclcount 60 last 60 frames, while 0 still gives one.
    if (--count <= 0) TRSetState(this, state, 0, "state");
  }
  scl *= scalemul;
  VKMatrix &m = owner->mtx.m_Value;
  if (scl < t.maxscl) m.Scale(scalemul);
  if (remegtime != 0.0f) {
    remegtime -= 1.0f;
    if (scl > 1.0f) {
      scl *= t.remegscalemul;
      m.Scale(t.remegscalemul);
    }
  }
  owner->InvalidatePos(0);
}

void JQDuzzadoSzivacsAct::OnAutoCollision(VKColiInfo *, int) {
  const JQDuzzadoSzivacsActProps &t = VKTemplateOf<JQDuzzadoSzivacsActProps>(this, JQDuzzadoSzivacsActFactoryInstance);
  remegtime = (float)(int32_t)t.remegtime;
}

void JQDuzzadoSzivacsAct::OnDeactivate() {
  if (VKModel *model = SpongeModel(this)) model->EndMorph();
}

// --- the glowing sponge -----------------------------------------------------------------

namespace {

// A fraction a / b, 0 where b is 0 (a time or scale of 0 gives no light).
float Part(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

}  // namespace

void JQVilagitoSzivacsAct::OnActivate() {
  const JQVilagitoSzivacsActProps &t = VKTemplateOf<JQVilagitoSzivacsActProps>(this, JQVilagitoSzivacsActFactoryInstance);
  // Cleared before the checks, so that after a refusal Execute returns at once even if an earlier
  // activation had found a light.
  light = nullptr;
  VKBrick *b = TRBrickOf(lightid, VKLightFactoryInstance.m_nType);
  VKBrickProps *p = b ? b->GetProps() : nullptr;
  if (!p || !p->IsDerivedFrom(VKLightFactoryInstance.m_nType)) {
    TRRefuse(this, "\"lightid\" names no light");
    return;
  }
  light = static_cast<VKLightProps *>(p);
  count = 0;
  TRSetState(this, state, DARK, "state");
  scl = 0;
  // Execute overwrites these template colours, so the base values are copied first and each later
  // frame scales the copies, not its own last output.
  red = (float)(int32_t)light->m_Red;
  green = (float)(int32_t)light->m_Green;
  blue = (float)(int32_t)light->m_Blue;
  dist = t.mindist;
  light->m_EndRange = dist;
}

void JQVilagitoSzivacsAct::Execute() {
  if (!light) return;
  const JQVilagitoSzivacsActProps &t = VKTemplateOf<JQVilagitoSzivacsActProps>(this, JQVilagitoSzivacsActFactoryInstance);
  const float ls = t.lightscale;
  auto colour = [&](float f) {
    light->m_Red = (int32_t)(f * red);
    light->m_Green = (int32_t)(f * green);
    light->m_Blue = (int32_t)(f * blue);
  };
  switch (state) {
    case FADING_IN:
      // By default count 30 gives 30 * 3 / 60 = 1.5, half of lightscale. The end is an equality
      // test, so count must not start above fadeuptime.
      scl = Part((float)count * ls, (float)(int32_t)t.fadeuptime);
      colour(scl);
      if (count == (int32_t)t.fadeuptime) {
        TRSetState(this, state, LIT, "state");
        count = t.lighttime;
        scl = ls;
      } else {
        count++;
      }
      break;
    case LIT:
      colour(ls);
      if (count == 0) {
        TRSetState(this, state, FADING_OUT, "state");
        count = t.fadedowntime;
      } else if (count != -1) {
        count--;
      }
      break;
    case FADING_OUT:
      scl = Part((float)count * ls, (float)(int32_t)t.fadedowntime);
      colour(scl);
      if (count == 0) {
        count = 0;
        TRSetState(this, state, DARK, "state");
        scl = 0;
      } else {
        count--;
      }
      break;
    default:
      break;
  }
  // Range follows the share of full brightness: scl 1.5 of 3 gives 0 + 0.5 * (100 - 0) = 50 by
  // default.
  dist = t.mindist + Part(scl, ls) * (t.maxdist - t.mindist);
  light->m_EndRange = dist;
}

void JQVilagitoSzivacsAct::OnAutoCollision(VKColiInfo *info, int side) {
  if (side != 2 || !info || !info->sensor.prim || !((int32_t)info->sensor.prim->m_SensorGroup & 0x80000)) return;
  const JQVilagitoSzivacsActProps &t = VKTemplateOf<JQVilagitoSzivacsActProps>(this, JQVilagitoSzivacsActFactoryInstance);
  if ((state != DARK && state != FADING_OUT) || (int32_t)t.fadeuptime == 0) return;
  TRSetState(this, state, FADING_IN, "state");
  // Converts the present brightness back into a fade-in frame, so a touch during the fade-out
  // causes no jump: 60 * 1.5 / 3 resumes at frame 30, and a dark sponge starts at 0.
  count = (int32_t)Part((float)(int32_t)t.fadeuptime * scl, t.lightscale);
}
