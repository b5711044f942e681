// The machine stages' level kit: water, panels, fog, material animation,
// propellers, reflections, light pulses and small level acts.
#include "GAME/devices/jqcpanel.h"

#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/xqtask.h"
#include "GAME/creatures/movclass.h"
#include "GAME/devices/jqpump.h"
#include "VK/vkcamera.h"
#include "VK/vkfog.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vklight.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkmorani.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"

// The instance names follow the pattern class name plus "FactoryInstance" because JQ_KIT_FACTORY
// pastes them together; a renamed instance would no longer match its accessor.
JQWaterActFactory JQWaterActFactoryInstance("JQWaterAct");
JQHullamActFactory JQHullamActFactoryInstance("JQHullamAct");
JXPumpWaterFactory JXPumpWaterFactoryInstance("JXPumpWater");
JXCpanelFactory JXCpanelFactoryInstance("JXCpanel");
JQFogActFactory JQFogActFactoryInstance("JQFogAct");
JQTextAnimFactory JQTextAnimFactoryInstance("JQTextAnim");
JQPropellerActFactory JQPropellerActFactoryInstance("JQPropellerAct");
JQEnyvActFactory JQEnyvActFactoryInstance("JQEnyvAct");
// The model and the sprite factory also name the factory of their base class; the act factories
// here take a name alone.
JXEnvSkeletonModelFactory JXEnvSkeletonModelFactoryInstance("JXEnvSkeletonModel", &VKSkeletonModelFactoryInstance);
JQLightPulsFactory JQLightPulsFactoryInstance("JQLightPuls");
JXSphereActFactory JXSphereActFactoryInstance("JXSphereAct");
JXSphereSpriteFactory JXSphereSpriteFactoryInstance("JXSphereSprite", &VK3dSpriteFactoryInstance);
JQKlonActFactory JQKlonActFactoryInstance("JQKlonAct");
JQElesztActFactory JQElesztActFactoryInstance("JQElesztAct");

// Descriptor order. Only the water's correction also lives in the instance;
// "nyilfreq", "offset" and "pulsfreq" are registered with the real kind and
// "animid" with the id-list kind, while their template fields (integers,
// one id) decide how they load.
VK_REGISTER_TEMPLATE_FIELDS(JQWaterAct, JQ_WATER_FIELDS)
VK_PROP(JQWaterAct, VKPropInt, WATERLEVELCORRECTION)
VK_REGISTER_TEMPLATE_FIELDS(JQHullamAct, JQ_HULLAM_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JXPumpWater, JX_PUMPWATER_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JXCpanel, JX_CPANEL_FIELDS)
VK_PROP_TEMPLATE(JXCpanel, VKPropReal, nyilfreq)
VK_REGISTER_TEMPLATE_FIELDS(JXCpanel, JX_CPANEL_FIELDS2)
VK_REGISTER_TEMPLATE_FIELDS(JQFogAct, JQ_FOG_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQTextAnim, JQ_TEXTANIM_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQPropellerAct, JQ_PROPELLER_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQEnyvAct, JQ_ENYV_FIELDS)
VK_REGISTER_FIELDS(JXEnvSkeletonModel, JX_ENVSKEL_FIELDS)
VK_PROP_TEMPLATE(JQLightPuls, VKPropReal, offset)
VK_PROP_TEMPLATE(JQLightPuls, VKPropReal, pulsfreq)
VK_REGISTER_TEMPLATE_FIELDS(JQLightPuls, JQ_LIGHTPULS_FIELDS)
VK_PROP_TEMPLATE(JXSphereAct, VKPropID, sphereid)
VK_PROP_TEMPLATE(JQKlonAct, VKPropID, vmi)
VK_PROP_TEMPLATE(JQElesztAct, VKPropIDList, elesztendok)

JQWaterActProps::JQWaterActProps() {
  JQ_WATER_FIELDS(VK_FIELD_DEFAULT)
  WATERLEVELCORRECTION = 15;
}
JQHullamActProps::JQHullamActProps() { JQ_HULLAM_FIELDS(VK_FIELD_DEFAULT) }
JXPumpWaterProps::JXPumpWaterProps() { JX_PUMPWATER_FIELDS(VK_FIELD_DEFAULT) }
JXCpanelProps::JXCpanelProps() {
  // nyilfreq stands between the two field groups here just as it does in the registration above,
  // so the defaults and the descriptor order can be compared line by line.
  JX_CPANEL_FIELDS(VK_FIELD_DEFAULT)
  nyilfreq = 10;
  JX_CPANEL_FIELDS2(VK_FIELD_DEFAULT)
}
JQTextAnimProps::JQTextAnimProps() { JQ_TEXTANIM_FIELDS(VK_FIELD_DEFAULT) }
JQPropellerActProps::JQPropellerActProps() { JQ_PROPELLER_FIELDS(VK_FIELD_DEFAULT) }
JQEnyvActProps::JQEnyvActProps() { JQ_ENYV_FIELDS(VK_FIELD_DEFAULT) }
JXEnvSkeletonModel::JXEnvSkeletonModel() { JX_ENVSKEL_FIELDS(VK_FIELD_DEFAULT) }
JXEnvSkeletonModelProps::JXEnvSkeletonModelProps() { JX_ENVSKEL_FIELDS(VK_FIELD_DEFAULT) }
JQLightPulsProps::JQLightPulsProps() {
  // These two are registered apart from JQ_LIGHTPULS_FIELDS, so their defaults are set by hand.
  offset = 0;
  pulsfreq = 60;
  JQ_LIGHTPULS_FIELDS(VK_FIELD_DEFAULT)
}

// Gives an act class its two accessors, both returning the one file-level instance. The two brick
// classes are written out below because they return a VKBrickFactory.
#define JQ_KIT_FACTORY(Cls)                                               \
  VKActFactory *Cls::GetActFactory() { return &Cls##FactoryInstance; } \
  VKActFactory *Cls::Factory() { return &Cls##FactoryInstance; }
JQ_KIT_FACTORY(JQWaterAct)
JQ_KIT_FACTORY(JQHullamAct)
JQ_KIT_FACTORY(JXPumpWater)
JQ_KIT_FACTORY(JXCpanel)
JQ_KIT_FACTORY(JQFogAct)
JQ_KIT_FACTORY(JQTextAnim)
JQ_KIT_FACTORY(JQPropellerAct)
JQ_KIT_FACTORY(JQEnyvAct)
JQ_KIT_FACTORY(JQLightPuls)
JQ_KIT_FACTORY(JXSphereAct)
JQ_KIT_FACTORY(JQKlonAct)
JQ_KIT_FACTORY(JQElesztAct)
#undef JQ_KIT_FACTORY
VKBrickFactory *JXEnvSkeletonModel::GetBrickFactory() { return &JXEnvSkeletonModelFactoryInstance; }
VKBrickFactory *JXEnvSkeletonModel::Factory() { return &JXEnvSkeletonModelFactoryInstance; }
VKBrickFactory *JXSphereSprite::GetBrickFactory() { return &JXSphereSpriteFactoryInstance; }
VKBrickFactory *JXSphereSprite::Factory() { return &JXSphereSpriteFactoryInstance; }

namespace {

// A game state level of 3 therefore stands for a height of 60.
constexpr float kStepHeight = 20.0f;  // world units per water step
constexpr int32_t kWaterMoving = 0x80;  // m_nirflags: the water moves

// The executed-frame counter as the unsigned clock of the bobs.
float Clock() { return (float)(uint32_t)TRExecFrame(); }

VKModel *ModelOf(int32_t id) { return TRBrickAs<VKModel>(id, VKModelFactoryInstance.m_nType); }
VKModel *OwnerModel(const VKAct *a) {
  VKBrick *o = a->GetOwner();
  return o && o->IsDerivedFrom(VKModelFactoryInstance.m_nType) ? static_cast<VKModel *>(o) : nullptr;
}

// Moves the brick in its parent's space and then invalidates its position, since the matrix is
// written directly. A null brick is ignored, so callers pass lookup results straight in.
void SetLocalY(VKBrick *b, float y) {
  if (!b) return;
  b->mtx.m_Value.t.y = y;
  b->InvalidatePos(0);
}

// The model's own mesh clone with a fresh colour array of one entry per
// vertex (adopted); the mesh, or null without one.
VKMesh *OwnColours(VKModel *m) {
  if (!m || !m->CloneMesh(0)) return nullptr;
  // The mesh is fetched after the clone, so that the colours go to the model's own mesh and not to
  // the one it had before.
  VKMesh *mesh = m->GetMesh();
  if (!mesh) return nullptr;
  const int32_t n = mesh->GetNumVert();
  auto *cols = static_cast<VKColorRGB *>(VKMesh::AllocArray(sizeof(VKColorRGB) * (size_t)std::max(n, 0)));
  // The mesh owns the array once it accepts it; a refused array still belongs to this function and
  // is freed here. The mesh is returned in both cases.
  if (!mesh->SetVertColor(cols, n, 0)) VKMesh::FreeArray(cols);
  return mesh;
}

// Every vertex colour of the mesh as the raw bytes (r, g, b); alpha kept.
void SetBytes(VKMesh *mesh, uint8_t r, uint8_t g, uint8_t b) {
  // Meshes without a colour array are passed over, so a model that has not been through OwnColours
  // may simply stay as it is.
  if (!mesh || !mesh->m_pVertColor) return;
  for (int32_t i = 0; i < mesh->GetNumVert(); i++) {
    mesh->m_pVertColor[i].r = r;
    mesh->m_pVertColor[i].g = g;
    mesh->m_pVertColor[i].b = b;
  }
}

}  // namespace

// --- JQWaterAct ---------------------------------------------------------------------------

void JQWaterAct::SetWLevel(float level) {
  const JQWaterActProps &t = VKTemplateOf<JQWaterActProps>(this, JQWaterActFactoryInstance);
  // m_idwsurf serves as a switch: when it is set, the brick that moves is the act's owner, not a
  // brick looked up by that id. The air brick is looked up and moved by its own id.
  if (t.m_idwsurf != 0) SetLocalY(GetOwner(), level);
  if (t.m_idair != 0) SetLocalY(TRBrickOf(t.m_idair), level);
}

void JQWaterAct::OnActivate() {
  const JQWaterActProps &t = VKTemplateOf<JQWaterActProps>(this, JQWaterActFactoryInstance);
  ampl = t.ampl;
  // State 0 is water at rest and state 1 is water on its way to a new level.
  m_state = 0;
  VKBrick *air = TRSurfaceBrick();
  m_skip = !air;
  if (!air) {
    TRTrace("JQWaterAct %d: no air brick: step skipped", (int)GetID());
    return;
  }
  // The levels are kept without the correction, which SetWLevel's callers add back. With the
  // surface brick at y 75 and a correction of 15 the start is 60, which equals level 3 times 20,
  // so no move begins.
  const float start = air->mtx.m_Value.t.y - (float)(int32_t)WATERLEVELCORRECTION;
  m_rwlevel = m_roldlevel = start;
  SetWLevel((float)(int32_t)WATERLEVELCORRECTION + start);
}

void JQWaterAct::Execute() {
  if (!gamestatep || m_skip) return;
  const JQWaterActProps &t = VKTemplateOf<JQWaterActProps>(this, JQWaterActFactoryInstance);
  if (m_state == 0) {
    // A new level is looked for only at rest. If the game state changes during a move, the running
    // move finishes first and the next one starts from there.
    const int32_t target = (int32_t)gamestatep->m_nwlevel * 20;
    if (target != (int32_t)m_rwlevel) {
      m_state = 1;
      m_roldlevel = m_rwlevel;
      m_rwlevel = (float)(int32_t)gamestatep->m_nwlevel * kStepHeight;
      // JQHullamAct::Execute reads this bit and lets its waves grow while it is set; it is cleared
      // again on arrival.
      gamestatep->m_nirflags |= kWaterMoving;
      TRTrace("JQWaterAct %d moves to %g", (int)GetID(), m_rwlevel);
    }
    // At rest the amplitude aims at the template's value, while the moving branch aims at three
    // times that, with the same step of a twentieth of the template's amplitude.
    Kozelit(t.ampl, ampl, t.ampl / 20.0f);
  } else if (m_state == 1) {
    // The level moves 0.1 per execution, so one water step of 20 takes about 200 executions. The
    // last 0.1 is closed by assignment; otherwise rounding could keep the level swinging around
    // its target.
    if (std::fabs(m_roldlevel - m_rwlevel) > 0.1f) {
      m_roldlevel += m_roldlevel < m_rwlevel ? 0.1f : -0.1f;
    } else {
      m_roldlevel = m_rwlevel;
      m_state = 0;
      gamestatep->m_nirflags &= ~kWaterMoving;
      TRTrace("JQWaterAct %d at %g", (int)GetID(), m_rwlevel);
    }
    Kozelit(3.0f * t.ampl, ampl, t.ampl / 20.0f);
  } else {
    return;
  }
  // The frequency is used as the angle per frame, without the factor VK_2PI that JXPumpWater
  // applies to its own.
  const float bob = VKSin(Clock() * t.freq) * ampl;
  SetWLevel((float)(int32_t)WATERLEVELCORRECTION + m_roldlevel + bob);
}

// --- JQHullamAct --------------------------------------------------------------------------

void JQHullamAct::OnActivate() {
  // Prepares what Execute needs per vertex: a distance in vektor that sets how far the wave is
  // delayed there, and max to scale those distances.
  const JQHullamActProps &t = VKTemplateOf<JQHullamActProps>(this, JQHullamActFactoryInstance);
  VKBrick *src = TRBrickOf(t.m_idsource);
  VKModel *model = OwnerModel(this);
  if (!src || !model || !model->GetMesh()) {
    TRRefuse(this, !src ? "no source brick" : "no model with a mesh");
    return;
  }
  const VKMatrix &sm = src->GetAbsMatrix();
  const VKVect S{sm.t.x, sm.t.y, sm.t.z, 0};
  // Only the owner's position and its x and z scale enter the distances; its rotation is not
  // applied to the vertices.
  const VKMatrix &om = model->GetAbsMatrix();
  const VKVect O{om.t.x, om.t.y, om.t.z, 0};
  float sx = 1, sy = 1, sz = 1;
  om.GetScale(sx, sy, sz);
  model->CloneMesh(0);
  // Fetched again after CloneMesh, because Execute bends the vertices and must bend the model's
  // own copy.
  VKMesh *mesh = model->GetMesh();
  const int32_t n = mesh ? mesh->GetNumVert() : 0;
  m_count = 0;
  vektor.assign((size_t)std::max(n, 0), 0.0f);
  max = 0;
  // The unit direction from the model towards the source, used for straight wave fronts.
  VKVect d = S - O;
  d.Normalize();
  for (int32_t i = 0; i < n && mesh->m_pVertPos; i++) {
    const VKVect &v = mesh->m_pVertPos[i];
    const VKVect p{v.x * sx, v.y, v.z * sz, 0};
    float len;
    // With m_pont set the waves are rings, delayed by each vertex's distance from the source.
    // Without it they are straight fronts: the delay is the signed length of the vertex along d,
    // and max takes the full vertex length, so vektor / max stays between -1 and 1.
    if (t.m_pont != 0) {
      len = (p + O - S).GetLength();
      vektor[(size_t)i] = len;
    } else {
      vektor[(size_t)i] = d * p;
      len = p.GetLength();
    }
    max = std::max(max, len);
  }
  // Starts at the calm amplitude, the same value Execute uses as its lower limit.
  m_ampl = t.ampl / t.arany;
  m_freq = t.freq;
  // Execute divides by max, so it leaves the vertices alone when max is zero.
  if (max == 0.0f) TRTrace("JQHullamAct %d: all vertices at the source: no waves", (int)GetID());
  if (mesh && n > 0) {
    auto *uv = static_cast<VKTexPos *>(VKMesh::AllocArray(sizeof(VKTexPos) * (size_t)n));
    // The old coordinates are copied before SetVertUV replaces them. As with the colours, the mesh
    // adopts the array on success and it is freed here on refusal.
    if (mesh->m_pVertUV) std::copy(mesh->m_pVertUV, mesh->m_pVertUV + n, uv);
    if (!mesh->SetVertUV(uv, n, 0)) VKMesh::FreeArray(uv);
  }
}

void JQHullamAct::Execute() {
  const JQHullamActProps &t = VKTemplateOf<JQHullamActProps>(this, JQHullamActFactoryInstance);
  VKModel *model = OwnerModel(this);
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  if (mesh && mesh->m_pVertPos && max != 0.0f) {
    // Bounded by both sizes, so that a mesh whose vertex count differs from the one measured at
    // activation is not read past vektor's end.
    const int32_t n = std::min(mesh->GetNumVert(), (int32_t)vektor.size());
    // A whole turn per execution before scaling, so the frequencies are cycles per execution: 0.01
    // repeats every 100 executions.
    const float T = VK_2PI * (float)m_count;
    for (int32_t i = 0; i < n; i++) {
      // wavnum is the number of waves over the distance max. With wavnum 3, a vertex at half of
      // max is delayed by one and a half cycles.
      const float phase = VK_2PI * t.wavnum * vektor[(size_t)i] / max;
      // The normals get a ripple of their own in x and z, with separate frequencies. The two
      // values replace the old ones, y is kept, and the result is not normalised.
      if (VKVect *nv = mesh->GetVertNorm(i)) {
        nv->x = VKSin(phase + T * t.tfreq1) * t.tamp;
        nv->z = VKCos(phase + T * t.tfreq2) * t.tamp;
      }
      float s = VKSin(phase + T * m_freq);
      // Sharpens the crests and leaves the troughs as they are. The peak of 1 becomes m_rhpv; with
      // m_rhpv 2, a value of 0.5 becomes 0.5 * 1.5 = 0.75.
      if (s > 0.0f) s = s * ((t.m_rhpv - 1.0f) * s + 1.0f);
      s = s * m_ampl;
      VKVect &p = mesh->m_pVertPos[i];
      // With m_elso set the height starts from zero and the wave replaces what was there. Without
      // it the wave is added to the height the mesh already holds, so an act that resets must run
      // before those that add to it.
      if (t.m_elso != 0) p.y = 0.0f;
      p.y += s;
    }
  }
  if (gamestatep) {
    // The amplitude changes in a straight line between ampl / arany and ampl. With ampl 1, arany 4
    // and m_rkezd 100 it climbs from 0.25 to 1 in 75 executions; m_rnyug sets the fall in the same
    // way. The new value takes effect in the next execution.
    if (gamestatep->m_nirflags & kWaterMoving)
      m_ampl = std::min(m_ampl + t.ampl / t.m_rkezd, (float)t.ampl);
    else
      m_ampl = std::max(m_ampl - t.ampl / t.m_rnyug, t.ampl / t.arany);
  }
  // Advances even if no vertex was moved, so the phase keeps time with the executions.
  m_count += 1;
}

// --- JXPumpWater --------------------------------------------------------------------------

void JXPumpWater::OnActivate() {
  const JXPumpWaterProps &t = VKTemplateOf<JXPumpWaterProps>(this, JXPumpWaterFactoryInstance);
  ampl = t.minampl;
  vizsound = TRBrickAs<VKSound>(t.vizsoundid, VKSoundFactoryInstance.m_nType);
  flags = 0;
  // Puts the water at the stage's level at once, without the bob, so it stands right before the
  // first execution.
  if (StgPump1MainAct *s = JQPumpStage(this, m_told)) SetLocalY(GetOwner(), s->waterlevel * kStepHeight + t.wcorrection);
}

void JXPumpWater::Execute() {
  StgPump1MainAct *s = JQPumpStage(this, m_told);
  if (!s) return;
  const JXPumpWaterProps &t = VKTemplateOf<JXPumpWaterProps>(this, JXPumpWaterFactoryInstance);
  // The height is computed afresh from the stage's level each time, so the bob never adds up. The
  // frequency is in cycles per frame.
  SetLocalY(GetOwner(), s->waterlevel * kStepHeight + t.wcorrection + VKSin(Clock() * t.freq * VK_2PI) * ampl);
  VKSound *snd = vizsound;
  // waterlevelcopy is the level JXCpanel::Execute asks for, and the water counts as moving while
  // the two differ. The comparison is exact, so calm returns only once the level equals the wanted
  // value.
  if (s->waterlevel == s->waterlevelcopy) {
    // Closes 2 percent of the remaining gap per execution, about half of it after 34, so the bob
    // swells and settles softly.
    ampl += (t.minampl - ampl) * 0.02f;
    if (snd && (flags & 1)) {
      snd->StopSound();
      flags &= ~1;
    }
  } else {
    ampl += (t.maxampl - ampl) * 0.02f;
    // Bit 0 of flags records that this act started the sound. It makes the sound start once per
    // movement and not on every execution.
    if (snd && !(flags & 1)) {
      snd->PlaySound(1);
      flags |= 1;
    }
  }
}

// Stops the sound if the act is switched off while the water is still moving; the bit is cleared
// so that a later activation can start it again.
void JXPumpWater::OnDeactivate() {
  VKSound *snd = vizsound;
  if (snd && (flags & 1)) snd->StopSound();
  flags &= ~1;
}

// --- JXCpanel -----------------------------------------------------------------------------

void JXCpanel::SetColor(VKModel *model, float r, float g, float b) {
  // Writes into the mesh the model has now, so OwnColours has to run for that model first, as
  // OnActivate does for the lamp and both arrows.
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  if (!mesh || !mesh->m_pVertColor || mesh->GetNumVert() <= 0) return;
  SetBytes(mesh, VKColorByte(r), VKColorByte(g), VKColorByte(b));
}

void JXCpanel::OnActivate() {
  const JXCpanelProps &t = VKTemplateOf<JXCpanelProps>(this, JXCpanelFactoryInstance);
  StgPump1MainAct *s = JQPumpStage(this, m_told);
  nyilcount = 0;
  // Remembers the irises as they stand, so that Execute redraws them only after a later change.
  // Without a stage all of them count as closed.
  iriszstate = s ? s->iriszstate : 0;
  // Both are set alike so that the first execution does not take the starting state for a switch.
  state = newstate = t.state;
  const float dim = t.minszin;
  if (VKModel *lamp = ModelOf(t.switchon)) {
    OwnColours(lamp);
    if (state != 0)
      SetColor(lamp, dim, 1.0f, dim);
    else
      SetColor(lamp, 1.0f, dim, dim);
  }
  const uint8_t grey = VKColorByte(dim);
  if (VKModel *low = ModelOf(t.midminnyil)) {
    // The arrow's height is the panel's lower level times nyilscale; the other arrow below is
    // placed by the upper level in the same way.
    SetLocalY(low, (float)(int32_t)t.minviz * t.nyilscale);
    VKMesh *mesh = OwnColours(low);
    if (state != 0)
      SetBytes(mesh, 1, 1, 1);
    else
      SetBytes(mesh, grey, grey, grey);
  }
  if (VKModel *high = ModelOf(t.midmaxnyil)) {
    SetLocalY(high, (float)(int32_t)t.maxviz * t.nyilscale);
    VKMesh *mesh = OwnColours(high);
    if (state != 0)
      SetBytes(mesh, grey, grey, grey);
    else
      SetBytes(mesh, 1, 1, 1);
  }
  // The marks show the two levels as lengths: the local z axis is laid along y with the length
  // level * waterscale. At level 3 and a scale of 0.5, a model one unit deep in z stands 1.5 high.
  const int32_t marks[2] = {t.midminwater, t.midmaxwater};
  const int32_t levels[2] = {t.minviz, t.maxviz};
  for (int k = 0; k < 2; k++) {
    VKBrick *mark = marks[k] ? TRBrickOf(marks[k]) : nullptr;
    if (!mark) continue;
    VKVect &z = mark->mtx.m_Value.vz;
    z.x = 0.0f;
    z.y = (float)levels[k] * t.waterscale;
    z.z = 0.0f;
    mark->InvalidatePos(0);
  }
  // The order of the first four is also the bit order in iriszstate, so red is bit 0 and yellow
  // bit 3. Slot 4 holds the water gauge, which has no texture pair.
  const int32_t ids[5] = {t.midred, t.midblue, t.midgreen, t.midyellow, t.midwater};
  for (int i = 0; i < 5; i++) imodel[i] = ModelOf(ids[i]);
  const VKPropResource *tex[8] = {&t.idtextredclosed,   &t.idtextredopen,  &t.idtextblueclosed,
                                  &t.idtextblueopen,    &t.idtextgreenclosed, &t.idtextgreenopen,
                                  &t.idtextyellowclosed, &t.idtextyellowopen};
  // The textures lie in pairs, closed at 2 * i and open at 2 * i + 1, in the same colour order as
  // the models.
  for (int i = 0; i < 8; i++) itexture[i] = tex[i]->GetID();
  // ChangeIris replaces a mesh's first material id, so each iris model gets its own mesh and its
  // own first material before the call below.
  for (int i = 0; i < 4; i++) {
    VKModel *m = imodel[i];
    if (!m || !m->CloneMesh(0)) continue;
    if (VKMesh *mesh = m->GetMesh()) mesh->CloneMaterial(0, 0);
  }
  ChangeIris();
  // A touch is accepted from the start.
  count = 0;
}

void JXCpanel::ChangeIris() {
  for (int i = 0; i < 4; i++) {
    VKModel *m = imodel[i];
    VKMesh *mesh = m ? m->GetMesh() : nullptr;
    if (!mesh || mesh->GetMaterialNum() <= 0 || !mesh->m_idMats) continue;
    // The iris's bit picks from its pair: for green, i is 2, so a set bit gives 2 * 2 + 1 = 5, the
    // open green texture.
    mesh->m_idMats[0].Change(itexture[2 * i + ((iriszstate >> i) & 1)]);
  }
}

void JXCpanel::TaskKapcs() {
  if (!taskmanp) return;
  const JXCpanelProps &t = VKTemplateOf<JXCpanelProps>(this, JXCpanelFactoryInstance);
  const int32_t pre = t.elozolist.GetCount(), tasks = t.ezlist.GetCount();
  // With a list of preceding tasks the entries are reported in pairs by index, and the shorter
  // list sets the end: five tasks with three predecessors report the first three. An empty list
  // reports each task with -1.
  if (pre > 0) {
    for (int32_t i = 0; i < std::min(pre, tasks); i++) taskmanp->TaskDone(t.ezlist[i], t.elozolist[i]);
  } else {
    for (int32_t i = 0; i < tasks; i++) taskmanp->TaskDone(t.ezlist[i], -1);
  }
}

// A touch plays the click, reports the tasks and records the wanted state; the switch itself is
// left to Execute. Touches are ignored while count is running.
void JXCpanel::OnAutoCollision(VKColiInfo *, int) {
  if (count > 0) return;
  const JXCpanelProps &t = VKTemplateOf<JXCpanelProps>(this, JXCpanelFactoryInstance);
  if (VKSound *click = TRBrickAs<VKSound>(t.skapcs, VKSoundFactoryInstance.m_nType)) click->PlaySound(0);
  // Derived from state, which does not change until Execute runs, so a second touch before then
  // asks for the same switch and does not undo the first.
  newstate = state == 1 ? 0 : 1;
  TRTrace("JXCpanel %d touched", (int)GetID());
  TaskKapcs();
}

void JXCpanel::Execute() {
  // Counts down ahead of the stage check, so the pause after a switch runs out even while no stage
  // is found.
  if (count > 0) count -= 1;
  StgPump1MainAct *s = JQPumpStage(this, m_told);
  if (!s) return;
  const JXCpanelProps &t = VKTemplateOf<JXCpanelProps>(this, JXCpanelFactoryInstance);
  const float dim = t.minszin;
  // Stretched like the level marks, but by the stage's current level, so the gauge follows the
  // water as it moves.
  if (VKModel *gauge = imodel[4]) {
    VKVect &z = gauge->mtx.m_Value.vz;
    z.x = 0.0f;
    z.y = s->waterlevel * t.waterscale;
    z.z = 0.0f;
    gauge->InvalidatePos(0);
  }
  if (t.midminnyil != 0 && t.midmaxnyil != 0) {
    VKModel *low = ModelOf(t.midminnyil), *high = ModelOf(t.midmaxnyil);
    // At rest the lit arrow is the one the next touch would lead to: state 0 lights the upper one.
    // While the water moves, the arrow of the level it is heading for blinks.
    if (s->waterlevel == s->waterlevelcopy) {
      SetColor(state == 0 ? high : low, 1.0f, 1.0f, 1.0f);
      SetColor(state == 0 ? low : high, dim, dim, dim);
    } else {
      // Runs down from 2 * nyilfreq to 0 and restarts. With nyilfreq 10, the values 20 to 10 show
      // the arrow lit for 11 executions and 9 to 0 show it dim for 10.
      if (nyilcount > 0)
        nyilcount -= 1;
      else
        nyilcount = 2 * (int32_t)t.nyilfreq;
      VKModel *dest = state != 0 ? high : low;
      if (nyilcount < (int32_t)t.nyilfreq)
        SetColor(dest, dim, dim, dim);
      else
        SetColor(dest, 1.0f, 1.0f, 1.0f);
    }
  }
  // Carries out the switch recorded by OnAutoCollision: lamp, pause, irises and wanted water level
  // change together in one execution.
  if (newstate != state) {
    state = newstate;
    VKModel *lamp = ModelOf(t.switchon);
    if (state == 1)
      SetColor(lamp, dim, 1.0f, dim);
    else
      SetColor(lamp, 1.0f, dim, dim);
    // Starts the pause during which OnAutoCollision ignores further touches.
    count = t.delay;
    const int32_t ids[4] = {t.midred, t.midblue, t.midgreen, t.midyellow};
    // Each iris this panel has a model id for is flipped in the stage's shared state, not set.
    // With red and green (bits 0 and 2), 0010 becomes 0111.
    for (int i = 0; i < 4; i++)
      if (ids[i] != 0) s->iriszstate ^= 1 << i;
    // Only a panel with a water gauge id asks for a new level; the others switch irises alone.
    if (t.midwater != 0) s->waterlevelcopy = (float)(int32_t)(state == 1 ? t.maxviz : t.minviz);
    TRTrace("JXCpanel %d state %d", (int)GetID(), (int)state);
  }
  // The shared state is compared with the remembered one, so the panel also redraws when something
  // else changed an iris. Its own flips above are picked up here in the same execution.
  if (s->iriszstate != iriszstate) {
    iriszstate = s->iriszstate;
    ChangeIris();
  }
}

// Stores the switch position in the template, from where the next OnActivate reads its starting
// state.
void JXCpanel::OnBackup() {
  if (JXCpanelProps *t = JQTemplate<JXCpanelProps>(this, JXCpanelFactoryInstance)) t->state = state;
}

// --- JQFogAct -----------------------------------------------------------------------------

namespace {

void SetFog(VKBrick *owner, float start, float end, int32_t r, int32_t g, int32_t b) {
  // An owner of another class is left alone; the cast below depends on this check.
  if (!owner || !owner->IsDerivedFrom(VKFogFactoryInstance.m_nType)) return;
  auto *fog = static_cast<VKFog *>(owner);
  fog->m_FogStart = start;
  fog->m_FogEnd = end;
  fog->m_nFogRed = r;
  fog->m_nFogGreen = g;
  fog->m_nFogBlue = b;
}

void Below(JQFogAct *a, const JQFogActProps &t) {
  SetFog(a->GetOwner(), t.m_FogStartlent, t.m_FogEndlent, t.m_nFogRedlent, t.m_nFogGreenlent, t.m_nFogBluelent);
}

void Above(JQFogAct *a, const JQFogActProps &t) {
  SetFog(a->GetOwner(), t.m_FogStartfent, t.m_FogEndfent, t.m_nFogRedfent, t.m_nFogGreenfent, t.m_nFogBluefent);
}

}  // namespace

// Starts with the underwater fog without looking at the camera. If the camera is above, the first
// Execute finds fl at 1 and changes the fog over.
void JQFogAct::OnActivate() {
  Below(this, VKTemplateOf<JQFogActProps>(this, JQFogActFactoryInstance));
  fl = 1;
}

void JQFogAct::Execute() {
  const JQFogActProps &t = VKTemplateOf<JQFogActProps>(this, JQFogActFactoryInstance);
  VKBrick *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  VKBrick *air = TRBrickOf(t.m_idAir);
  if (!cam || !air) {
    // The message comes once, while the check itself is repeated, so the act takes up its work as
    // soon as both bricks exist.
    if (!m_told) TRTrace("JQFogAct %d: no camera or air brick: step skipped", (int)GetID());
    m_told = true;
    return;
  }
  const float camy = cam->GetAbsMatrix().t.y;
  const float surface = air->GetAbsMatrix().t.y;
  // The fog is written only on a crossing, with fl holding the side of the last one. A camera
  // exactly at the surface counts as above.
  if (camy < surface) {
    if (fl == 0) {
      fl = 1;
      Below(this, t);
      TRTrace("JQFogAct %d below", (int)GetID());
    }
  } else if (fl == 1) {
    fl = 0;
    Above(this, t);
    TRTrace("JQFogAct %d above", (int)GetID());
  }
}

// --- JQTextAnim ---------------------------------------------------------------------------

void JQTextAnim::OnActivate() {
  // The frames are the materials of another model; Execute shows them one after another as the
  // first material of the owner's mesh.
  const JQTextAnimProps &t = VKTemplateOf<JQTextAnimProps>(this, JQTextAnimFactoryInstance);
  VKModel *frames = ModelOf(t.m_idmodel);
  VKMesh *mesh = frames ? frames->GetMesh() : nullptr;
  if (!mesh || !OwnerModel(this) || !OwnerModel(this)->GetMesh()) {
    TRRefuse(this, !mesh ? "no frame model with a mesh" : "no model with a mesh");
    return;
  }
  matnum = std::max(mesh->GetMaterialNum(), 0);
  m_textid.assign((size_t)matnum, 0);
  cacid.reset(matnum > 0 ? new VKCacheID[(size_t)matnum] : nullptr);
  for (int32_t i = 0; i < matnum; i++) {
    m_textid[(size_t)i] = mesh->m_idMats ? mesh->m_idMats[i].GetID() : 0;
    // cacid holds the same ids from here until OnDeactivate drops them.
    cacid[(size_t)i].Change(m_textid[(size_t)i]);
  }
  // Limits the animation to the materials that exist; a result below 1 makes Execute do nothing.
  m_frames = std::min((int32_t)t.fszam, matnum);
  if (m_frames != t.fszam)
    TRTrace("JQTextAnim %d: %d frames over %d materials: %d used", (int)GetID(), (int)t.fszam, (int)matnum,
            (int)std::max(m_frames, 0));
  fazis = 0;
  // Kept in the instance because Execute turns its sign around when the animation runs back and
  // forth.
  seb = (float)t.seb;
}

void JQTextAnim::OnDeactivate() {
  cacid.reset();
  m_textid.clear();
  // With matnum at zero, Execute's range check fails and the emptied id list is not read.
  matnum = 0;
}

void JQTextAnim::Execute() {
  const JQTextAnimProps &t = VKTemplateOf<JQTextAnimProps>(this, JQTextAnimFactoryInstance);
  VKModel *model = OwnerModel(this);
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  // Cutting off the fraction lets a frame last several executions: at a speed of 0.25 each one
  // stays for four.
  const int32_t frame = (int32_t)fazis;
  if (!mesh || !mesh->m_idMats || mesh->GetMaterialNum() <= 0 || m_frames < 1 || frame < 0 || frame >= matnum)
    return;
  mesh->m_idMats[0].Change(m_textid[(size_t)frame]);
  TRTrace("JQTextAnim %d frame %d", (int)GetID(), (int)frame);
  fazis += seb;
  const float last = (float)m_frames;
  if (t.korbekorbe != 0) {
    // Going forward, the fraction past the end is dropped and the loop starts at exactly 0.
    if (fazis >= last) fazis = 0.0f;
    // A backward loop wraps to the end (a step of more than the frames
    // wraps by whole rounds; one that no sum brings back starts again).
    if (fazis < 0.0f) {
      // With 5 frames, -0.25 becomes 4.75, which shows the last frame.
      fazis = std::fmod(fazis, last);
      if (fazis < 0.0f) fazis += last;
      // A tiny negative phase such as -1e-9 plus 5 rounds to exactly 5, one past the last frame,
      // so the range is checked again after the sum.
      if (!(fazis >= 0.0f && fazis < last)) fazis = 0.0f;
    }
  } else if (fazis >= last) {
    // Turns back at the end. With 5 frames and a speed of 1 the order is 0 1 2 3 4 4 3 2 1 0 0, so
    // both end frames show twice.
    fazis = last - 1.0f;
    seb = -seb;
  } else if (fazis < 0.0f) {
    fazis = 0.0f;
    seb = -seb;
  }
}

// --- JQPropellerAct -----------------------------------------------------------------------

void JQPropellerAct::OnActivate() {
  const JQPropellerActProps &t = VKTemplateOf<JQPropellerActProps>(this, JQPropellerActFactoryInstance);
  // The scale is remembered before the first turn, because Execute normalises the matrix and has
  // to restore it from here.
  if (VKBrick *o = GetOwner()) o->mtx.m_Value.GetScale(m_scalex, m_scaley, m_scalez);
  // The random share is drawn once per activation and added to the template's speed, so propellers
  // sharing a template can turn at different speeds.
  m_rot = TRRandFrac() * t.m_rrotrnd;
}

void JQPropellerAct::Execute() {
  const JQPropellerActProps &t = VKTemplateOf<JQPropellerActProps>(this, JQPropellerActFactoryInstance);
  VKBrick *o = GetOwner();
  if (!o) return;
  VKMatrix &m = o->mtx.m_Value;
  // The speeds are in degrees per execution; the factor is pi / 180.
  const float angle = (t.m_rrotsp + m_rot) * 0.017453292f;
  switch ((int32_t)t.m_nAxis) {
    case 0: m.XRot(angle); break;
    case 1: m.YRot(angle); break;
    case 2: m.ZRot(angle); break;
    default: break;
  }
  // Normalising keeps rounding errors from building up over many turns but removes the scale, so
  // the remembered scale has to be applied after it, not before.
  m.Normalize2();
  m.Scale(m_scalex, m_scaley, m_scalez);
  o->InvalidatePos(0);
}

// Recomputes the face normals from the current vertex positions. It does nothing for a mesh
// without a face normal array, and a triangle with a missing vertex keeps its old normal.
void RefreshTriNorm(VKModel *model) {
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  if (!mesh || !mesh->m_pTriNorm || !mesh->m_pVertPos) return;
  for (int32_t i = 0; i < mesh->GetNumTri(); i++) {
    int a = -1, b = -1, c = -1;
    mesh->GetTriVertices(i, a, b, c);
    const VKVect *p0 = mesh->GetVertPos(a), *p1 = mesh->GetVertPos(b), *p2 = mesh->GetVertPos(c);
    if (!p0 || !p1 || !p2) continue;
    VKVect n;
    // The order of the vertices decides the side the normal points to: (0,0,0), (1,0,0), (0,1,0)
    // gives (0,0,1).
    n.CrossProduct(*p0 - *p1, *p1 - *p2);
    n.Normalize();
    VKVect &out = mesh->m_pTriNorm[i];
    out.x = n.x;
    out.y = n.y;
    out.z = n.z;
  }
}

// --- JQEnyvAct ---------------------------------------------------------------------------

namespace {

// The mappings of the reflection acts and models. The view frame: with d
// the direction from the camera c to the model's position and r, u' the
// camera's up crossed with d and d crossed with that, the model's 3x3 part
// followed by the transpose of the rows (r, u', d).
VKMatrix ViewFrame(const VKMatrix &C, const VKMatrix &M) {
  // The direction is taken to the model's origin, not to each vertex, so one frame serves the
  // whole model.
  VKVect d = VKVect{M.t.x - C.t.x, M.t.y - C.t.y, M.t.z - C.t.z, 0};
  d.Normalize();
  VKVect r, u;
  r.CrossProduct(C.vy, d);
  r.Normalize();
  u.CrossProduct(d, r);
  VKMatrix F, Ft, X;
  F.MakeIdentity();
  F.Create(r.x, r.y, r.z, u.x, u.y, u.z, d.x, d.y, d.z, 0, 0, 0);
  Ft.Transpose(F);
  X.MakeIdentity();
  // Joining both steps lets ViewNormal take a normal from model space to the view frame with one
  // transformation.
  X.Multiply3x3(M, Ft);
  return X;
}

// A vertex's normal (plus its normalised position) in the view frame,
// normalised.
VKVect ViewNormal(const VKMatrix &X, const VKVect &pos, const VKVect &norm, bool usePos) {
  VKVect v = norm;
  // Adding the position spreads the coordinates across flat faces, whose equal normals would
  // otherwise all meet in one texture point.
  if (usePos) {
    VKVect p = pos;
    p.Normalize();
    v = p + v;
  }
  VKVect n;
  X.Trf3x3(v, n);
  n.Normalize();
  return n;
}

// The view ray from the camera c reflected at the vertex, normalised.
VKVect Reflected(const VKMatrix &M, const VKVect &c, const VKVect &pos, const VKVect &norm) {
  VKVect w, N;
  M.Trf(pos, w);
  const VKVect e = c - w;
  M.Trf3x3(norm, N);
  N.Normalize();
  // e points from the vertex to the camera. Its length does not matter because the result is
  // normalised: with e = 2N the sum is -2N + 4N = 2N, which becomes N.
  VKVect R = -e + N * (2.0f * (e * N));
  R.Normalize();
  return R;
}

VKVect Position(const VKMatrix &m) { return VKVect{m.t.x, m.t.y, m.t.z, 0}; }

}  // namespace

// Recomputes the texture coordinates on each render, since they depend on where the camera stands.
// They are written straight into the owner's mesh, and without positions, normals or coordinates
// nothing happens.
void JQEnyvAct::OnRender() {
  const JQEnyvActProps &t = VKTemplateOf<JQEnyvActProps>(this, JQEnyvActFactoryInstance);
  VKModel *model = OwnerModel(this);
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  VKBrick *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  if (!mesh || !cam || !mesh->m_pVertPos || !mesh->m_pVertNorm || !mesh->m_pVertUV) return;
  const VKMatrix C = cam->GetAbsMatrix();
  const VKMatrix &M = model->GetAbsMatrix();
  const bool view = t.m_type == 3;
  const VKMatrix X = view ? ViewFrame(C, M) : M;
  for (int32_t i = 0; i < mesh->GetNumVert(); i++) {
    VKTexPos &uv = mesh->m_pVertUV[i];
    if (view) {
      const VKVect n = ViewNormal(X, mesh->m_pVertPos[i], mesh->m_pVertNorm[i], t.m_usevertpos != 0);
      // Brings the normal's range from -1 to 1 into texture range. With a tiling of 1, x = -1
      // gives u = 1 and x = 1 gives u = 0, so u is mirrored while v is not.
      uv.u = 0.5f - 0.5f * t.m_tileu * n.x;
      uv.v = 0.5f + 0.5f * t.m_tilev * n.y;
    } else {
      const VKVect R = Reflected(M, Position(C), mesh->m_pVertPos[i], mesh->m_pVertNorm[i]);
      // Here u is not mirrored, unlike the reflection branch of JXEnvSkeletonModel::CalcUV. The x
      // and z parts of the world direction serve as coordinates.
      uv.u = 0.5f + 0.5f * t.m_tileu * R.x;
      uv.v = 0.5f + 0.5f * t.m_tilev * R.z;
    }
  }
}

// --- JXEnvSkeletonModel ------------------------------------------------------------------

namespace {

// Whether a material shows its reflection: a reflection texture, and no
// phase of its own or only that texture.
bool ShowsReflection(const VKMaterial *m) {
  if (!m || !m->idRefl.GetID()) return false;
  return m->num_phases == 0 || (m->num_phases == 1 && m->GetIdText(0) == m->idRefl.GetID());
}

}  // namespace

JXEnvSkeletonModel::~JXEnvSkeletonModel() {
  // Closes what Init opened with BeginSkel; m_na tells whether Init got that far.
  if (GetMesh() && m_na) EndSkel();
}

// The base class comes first. After that the mesh gets its own texture coordinates, and the
// materials showing a reflection are reduced to that texture, with their vertex ranges noted for
// CalcUV.
void JXEnvSkeletonModel::Init(VKBrickProps *props) {
  VKSkeletonModel::Init(props);
  m_na = 1;
  BeginSkel();
  VKMesh *mesh = GetMesh();
  if (!mesh) return;
  const int32_t n = std::max(mesh->GetNumVert(), 0);
  if (n > 0) {
    VKTexPos *old = mesh->m_pVertUV;
    auto *uv = static_cast<VKTexPos *>(VKMesh::AllocArray(sizeof(VKTexPos) * (size_t)n));
    // CalcUV overwrites coordinates inside the noted ranges only, so the others must carry over
    // their old values.
    if (old) std::copy(old, old + n, uv);
    if (!mesh->SetVertUV(uv, n, 0)) VKMesh::FreeArray(uv);
  }
  m_puvhezkell.clear();
  for (int32_t i = 0; i < mesh->GetMaterialNum(); i++) {
    if (!ShowsReflection(mesh->GetMaterial(i))) continue;
    // Cloned before its phases are changed, so that the change stays with this mesh's material.
    const int32_t id = mesh->CloneMaterial(i, 0);
    VKMaterial *copy = mesh->GetMaterial(i);
    if (!id || !copy) continue;
    // Read before the phases are deleted; the reflection texture then becomes the material's
    // single phase.
    const int32_t refl = copy->idRefl.GetID();
    copy->DeletePhases();
    copy->SetNextPhase(refl);
    copy->act_phase = 0;
    copy->num_phases = 1;
    for (int32_t s = 0; s < mesh->GetNumTriSet(); s++) {
      const VKTriSet &set = mesh->m_pTriSet[s];
      // Collects the vertex range of every triangle set using this material. Sets beyond
      // kMaxRanges are left out and keep their coordinates.
      if (set.m_nMaterial != i || (int32_t)m_puvhezkell.size() >= kMaxRanges) continue;
      m_puvhezkell.emplace_back(set.m_nFirstVert, set.m_nNumVert);
    }
  }
  m_nm_puvhezkellhossza = (int32_t)m_puvhezkell.size();
}

void JXEnvSkeletonModel::Render(VKMatrix &m) {
  // Must come before the base class draws, so that the coordinates fit the present camera.
  if (m_nm_puvhezkellhossza > 0) CalcUV();
  VKSkeletonModel::Render(m);
}

void JXEnvSkeletonModel::CalcUV() {
  VKMesh *mesh = GetMesh();
  if (!mesh || !mesh->m_pVertUV || !mesh->m_pVertPos || !mesh->m_pVertNorm || !vkpGame) return;
  VKMatrix C;
  vkpGame->GetCameraMatrix(C);
  const VKMatrix &M = GetAbsMatrix();
  const int32_t n = mesh->GetNumVert();
  const bool view = type == 3;
  const VKMatrix X = view ? ViewFrame(C, M) : M;
  for (const auto &range : m_puvhezkell) {
    // A range is first vertex and count; it is cut to the vertices the mesh has.
    for (int32_t i = std::max(range.first, 0); i < range.first + range.second && i < n; i++) {
      VKTexPos &uv = mesh->m_pVertUV[i];
      if (view) {
        const VKVect v = ViewNormal(X, mesh->m_pVertPos[i], mesh->m_pVertNorm[i], usevertpos != 0);
        uv.u = 0.5f - 0.5f * tileu * v.x;
        uv.v = 0.5f + 0.5f * tilev * v.y;
        continue;
      }
      VKVect R = Reflected(M, Position(C), mesh->m_pVertPos[i], mesh->m_pVertNorm[i]);
      // The projections divide by 1 + R.y: a reflection straight down keeps
      // the vertex's coordinates.
      if ((type == 1 || type == 2) && !(R.y > -1.0f)) continue;
      if (type == 1) {
        // The flat length becomes sqrt((1 - R.y) / 2): 0 for a reflection straight up, about 0.71
        // for a level one and nearly 1 close to straight down.
        const float k = std::sqrt(2.0f * (1.0f + R.y));
        R.x /= k;
        R.z /= k;
      } else if (type == 2) {
        // The flat length becomes (1 - R.y) / 2, so it grows evenly with the height: 0 straight
        // up, 0.5 level and nearly 1 close to straight down.
        const float k = 0.5f * std::sqrt((1.0f - R.y) / (1.0f + R.y));
        R.x *= k;
        R.z *= k;
      }
      uv.u = 0.5f - 0.5f * tileu * R.x;
      uv.v = 0.5f + 0.5f * tilev * R.z;
    }
  }
}

// --- JQLightPuls --------------------------------------------------------------------------

namespace {

// One frame of a fade: true while it goes on (the position moves on).
bool Fading(int32_t &count1, float &counter) {
  // A count of P gives P - 1 steps; the call that returns false leaves the counter for the next
  // state to set or continue.
  if (--count1 <= 0) return false;
  counter += 1.0f;
  return true;
}

// Returns the light's properties, where the colour is kept, or null if the owner or its properties
// are not a light's.
VKLightProps *LightOf(const VKAct *a) {
  VKBrick *o = a->GetOwner();
  VKBrickProps *p = o && o->IsDerivedFrom(VKLightFactoryInstance.m_nType) ? o->GetProps() : nullptr;
  return p && p->IsDerivedFrom(VKLightFactoryInstance.m_nType) ? static_cast<VKLightProps *>(p) : nullptr;
}

}  // namespace

void JQLightPuls::OnActivate() {
  JQLightPulsProps *t = JQTemplate<JQLightPulsProps>(this, JQLightPulsFactoryInstance);
  VKLightProps *light = LightOf(this);
  const int32_t F = t ? (int32_t)t->fenthossz : 0, L = t ? (int32_t)t->lenthossz : 0;
  // One cycle is F at full, P fading down, L at the dim end and P fading up. P must be positive
  // because Execute divides by it.
  const int32_t P = t ? (int32_t)t->pulsfreq : 0, T = F + L + 2 * P;
  m_skip = !t || !light || P <= 0 || T <= 0;
  if (m_skip) {
    TRTrace("JQLightPuls %d: no pulse: step skipped", (int)GetID());
    return;
  }
  // The full colour is taken from the same properties Execute overwrites, so it has to be saved
  // before the first step.
  r = light->m_Red;
  g = light->m_Green;
  b = light->m_Blue;
  // With F 100, P 60 and L 40 the cycle is 260, so an offset of 330 becomes 70: state 0 with 30
  // left. The wrapped value is written back to the template.
  t->offset = t->offset % T;
  const int32_t o = t->offset;
  if (o < F) {
    state = 0, counter = 0, count1 = F - o;
  } else if (o < F + P) {
    state = 1, counter = (float)(o - F), count1 = F + P - o;
  } else if (o < F + P + L) {
    state = 2, counter = (float)P, count1 = F + P + L - o;
  } else {
    // The counter leaves out both holds and so runs from P to 2 * P during the fade up. In the
    // example above, offset 230 gives counter 90 with 30 left.
    state = 3, counter = (float)(o - F - L), count1 = T - o;
  }
}

void JQLightPuls::Execute() {
  VKLightProps *light = LightOf(this);
  if (m_skip || !light) return;
  const JQLightPulsProps &t = VKTemplateOf<JQLightPulsProps>(this, JQLightPulsFactoryInstance);
  const int32_t F = t.fenthossz, L = t.lenthossz, P = t.pulsfreq;
  const int32_t full[3] = {r, g, b};
  int32_t mid[3];
  // The middle between full and dim colour. Full 200 with perc 0.5 gives 150, and the cosine below
  // swings between 200 and 100.
  for (int k = 0; k < 3; k++) mid[k] = VKTruncToInt(((float)full[k] + (float)full[k] * t.perc) * 0.5f);
  switch (state) {
    case 0:
      if (--count1 >= 0) break;
      // A finished state passes into the next within the same execution, so no frame is lost at
      // the change.
      state = 1, count1 = P;
      [[fallthrough]];
    case 1:
      if (Fading(count1, counter)) break;
      // The hold is shortened by a random share scaled by lentrnd. Setting the counter to P puts
      // the cosine at exactly -1, the dim end, whatever the fade's last step was.
      state = 2, count1 = VKTruncToInt((float)L * (1.0f - TRRandFrac() * t.lentrnd)), counter = (float)P;
      [[fallthrough]];
    case 2:
      if (--count1 >= 0) break;
      state = 3, count1 = P;
      [[fallthrough]];
    case 3:
      if (Fading(count1, counter)) break;
      state = 0, count1 = VKTruncToInt((float)F * (1.0f - TRRandFrac() * t.fentrnd)), counter = 0.0f;
      // The new full hold is stepped once more in this frame.
      if (--count1 < 0) state = 1, count1 = P;
      break;
    default:
      break;
  }
  // One cosine covers both fades. With P 60, counter 0 gives 1, 30 gives 0, 60 gives -1 and 90
  // gives 0 on the way up.
  const float k = VKCos(counter * VK_PI / (float)P);
  VKPropInt *out[3] = {&light->m_Red, &light->m_Green, &light->m_Blue};
  for (int c = 0; c < 3; c++) *out[c] = mid[c] + VKTruncToInt((float)(full[c] - mid[c]) * k);
}

// --- sphere sprites -----------------------------------------------------------------------

namespace {

// The cast is there for the type test alone; the primitive is not changed.
bool IsSphere(const VKPrim *p) { return const_cast<VKPrim *>(p)->IsDerivedFrom(VKPrimSphereFactoryInstance.m_nType); }

}  // namespace

void JXSphereAct::OnActivate() {
  const JXSphereActProps &t = VKTemplateOf<JXSphereActProps>(this, JXSphereActFactoryInstance);
  if (!TRBrickTemplateOf(t.sphereid)) {
    TRRefuse(this, "no sphere sprite template");
    return;
  }
  // The walk passes over the sphere sprites it placed; a template of
  // another class would be walked again, copy by copy.
  if (!TRCopyAllowed(this, "sphereid", TRBrickTemplateOf(t.sphereid), &JXSphereSpriteFactoryInstance)) return;
  FelSzferaz(GetOwner());
}

// Clones one sprite per sphere primitive of the brick, then does the same for the child bricks.
void JXSphereAct::FelSzferaz(VKBrick *brick) {
  if (!brick) return;
  const JXSphereActProps &t = VKTemplateOf<JXSphereActProps>(this, JXSphereActFactoryInstance);
  VKBrickProps *tmpl = TRBrickTemplateOf(t.sphereid);
  if (!tmpl) return;
  int32_t k = 0;
  for (VKPrim *p = brick->GetFirstPrim(); p; p = p->GetNext()) {
    if (!IsSphere(p)) continue;
    VKBrick *s = brick->Clone(tmpl, 1, 0);
    // num is the place among the brick's spheres, not among all its primitives;
    // JXSphereSprite::Render counts the same way to find its sphere.
    if (s && s->IsDerivedFrom(JXSphereSpriteFactoryInstance.m_nType)) static_cast<JXSphereSprite *>(s)->num = k;
    // Counted even when the clone failed, so the later sprites still match their spheres.
    k += 1;
  }
  for (VKBrick *c = brick->GetFirstChild(); c; c = c->GetNext())
    if (!c->IsDerivedFrom(JXSphereSpriteFactoryInstance.m_nType)) FelSzferaz(c);
}

void JXSphereSprite::Render(VKMatrix &m) {
  VKInput *in = vkpGame ? vkpGame->GetInput(0) : nullptr;
  // The sprite is drawn only while this button is held, and a num of -1 means that no sphere was
  // assigned.
  if (num == -1 || !in || !(in->GetButton() & 0x40000000u)) return;
  auto *parent = static_cast<VKBrick *>(m_pParent);
  int32_t k = 0;
  for (VKPrim *p = parent ? parent->GetFirstPrim() : nullptr; p; p = p->GetNext()) {
    if (!IsSphere(p)) continue;
    // Counts spheres alone, in the order of FelSzferaz, until the sprite's own is reached.
    if (k++ != num) continue;
    auto *sphere = static_cast<VKPrimSphere *>(p);
    const VKVect &c = sphere->c;
    // Position and size are taken from the sphere at each render, so the sprite follows a changed
    // sphere. The scale is its diameter.
    mtx.m_Value.t.x = c.x;
    mtx.m_Value.t.y = c.y;
    mtx.m_Value.t.z = c.z;
    m_Scale = 2.0f * sphere->r;
    InvalidatePos(0);
    VK3dSprite::Render(m);
    return;
  }
}

// --- JQKlonAct, JQElesztAct ----------------------------------------------------------

void JQKlonAct::Execute() {
  // The copies are made once; count is the mark that this has happened.
  if (count != 0) return;
  const JQKlonActProps &t = VKTemplateOf<JQKlonActProps>(this, JQKlonActFactoryInstance);
  VKBrickProps *tmpl = TRBrickTemplateOf(t.vmi);
  VKBrick *owner = GetOwner();
  if (!tmpl || !owner) {
    TRRefuse(this, "no brick to clone");
    return;
  }
  if (!TRCopyAllowed(this, "vmi", tmpl)) return;
  const VKVect step[2] = {{40.0f, 0, 0, 0}, {0, 0, 40.0f, 0}};
  for (const VKVect &d : step) {
    VKBrick *b = owner->Clone(tmpl, 3, 0);
    if (!b) continue;
    // The offset is added to the copy's own position: one copy is shifted 40 along x, the other 40
    // along z.
    b->mtx.m_Value.t += d;
    b->InvalidatePos(0);
    b->SetFlag(VKF_ACTIVE);
  }
  count = 1;
}

void JQElesztAct::OnActivate() {
  const JQElesztActProps &t = VKTemplateOf<JQElesztActProps>(this, JQElesztActFactoryInstance);
  // Switches on every listed brick that can be found and passes over the rest; OnDeactivate walks
  // the same list to switch them off.
  for (int32_t i = 0; i < t.elesztendok.GetCount(); i++)
    if (VKBrick *b = TRBrickOf(t.elesztendok[i])) b->Activate();
}

void JQElesztAct::OnDeactivate() {
  const JQElesztActProps &t = VKTemplateOf<JQElesztActProps>(this, JQElesztActFactoryInstance);
  for (int32_t i = 0; i < t.elesztendok.GetCount(); i++)
    if (VKBrick *b = TRBrickOf(t.elesztendok[i])) b->Deactivate();
}
