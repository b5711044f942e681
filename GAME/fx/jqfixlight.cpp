// Baked point lights, model fades, wave and fade, collision-sphere rings.
#include "GAME/fx/jqfixlight.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "GAME/core/creaturekit.h"
#include "GAME/core/ddpmeter.h"
#include "GAME/dialog/textmodel.h"
#include "GAME/fx/qvring.h"
#include "VK/vkfields.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"

// These acts change how models look by writing into vertex colours, positions, alpha and render
// settings. JQFixLight works out once how strongly it reaches each vertex and then adds only
// colour differences; JQDiscoLight and JQFlashLight touch no mesh but write the colour of the fix
// light found on their owner. JQFutofeny spreads phases over flash light templates and must run
// before those lights activate. JQWaveAndFade moves child models from a saved copy, which its ON
// act passes to its OFF act. JQFadeModel drives opacity, and JQProjColliSpheres hangs rings on
// collision spheres.
JQFixLightFactory JQFixLightFactoryInstance("JQFixLight");
JQDiscoLightFactory JQDiscoLightFactoryInstance("JQDiscoLight");
JQFlashLightFactory JQFlashLightFactoryInstance("JQFlashLight");
JQFutofenyFactory JQFutofenyFactoryInstance("JQFutofeny");
JQFadeModelFactory JQFadeModelFactoryInstance("JQFadeModel");
JQWaveAndFadeFactory JQWaveAndFadeFactoryInstance("JQWaveAndFade");
JQWaveAndFadeONFactory JQWaveAndFadeONFactoryInstance("JQWaveAndFadeON", nullptr, &JQWaveAndFadeFactoryInstance);
JQWaveAndFadeOFFFactory JQWaveAndFadeOFFFactoryInstance("JQWaveAndFadeOFF", nullptr, &JQWaveAndFadeFactoryInstance);
JQProjColliSpheresFactory JQProjColliSpheresFactoryInstance("JQProjColliSpheres");

VK_REGISTER_TEMPLATE_FIELDS(JQFixLight, JQ_FIXLIGHT_TEMPLATE_FIELDS)
VK_REGISTER_FIELDS(JQFixLight, JQ_FIXLIGHT_FIELDS)

VK_REGISTER_FIELDS(JQDiscoLight, JQ_DISCOLIGHT_FIELDS)

VK_REGISTER_TEMPLATE_FIELDS(JQFlashLight, JQ_FLASHLIGHT_FIELDS)

VK_REGISTER_TEMPLATE_FIELDS(JQFadeModel, JQ_FADEMODEL_FIELDS)

VK_PROP_TEMPLATE(JQWaveAndFadeON, VKPropInt, fadetime)
VK_PROP_TEMPLATE(JQWaveAndFadeON, VKPropReal, fadedphase)
VK_PROP_TEMPLATE(JQWaveAndFadeON, VKPropReal, fadedamp)
VK_PROP_TEMPLATE(JQWaveAndFadeON, VKPropReal, fadedlambda)
VK_PROP_TEMPLATE(JQWaveAndFadeON, VKPropReal, fadedspeed)
VK_PROP_TEMPLATE(JQWaveAndFadeON, VKPropReal, phase)
VK_PROP_TEMPLATE(JQWaveAndFadeON, VKPropReal, amp)
VK_PROP_TEMPLATE(JQWaveAndFadeON, VKPropReal, lambda)
VK_PROP_TEMPLATE(JQWaveAndFadeON, VKPropReal, speed)
VK_PROP_TEMPLATE(JQWaveAndFadeON, VKPropInt, offtime)
VK_PROP_TEMPLATE(JQWaveAndFadeON, VKPropReal, colr)
VK_PROP_TEMPLATE(JQWaveAndFadeON, VKPropReal, colg)
VK_PROP_TEMPLATE(JQWaveAndFadeON, VKPropReal, colb)
VK_PROP_TEMPLATE(JQWaveAndFadeON, VKPropReal, contrast)

VK_PROP_TEMPLATE(JQWaveAndFadeOFF, VKPropInt, fadetime)
VK_PROP_TEMPLATE(JQWaveAndFadeOFF, VKPropReal, fadedamp)
VK_PROP_TEMPLATE(JQWaveAndFadeOFF, VKPropReal, fadedlambda)
VK_PROP_TEMPLATE(JQWaveAndFadeOFF, VKPropReal, fadedspeed)

VK_REGISTER_TEMPLATE_FIELDS(JQProjColliSpheres, JQ_PROJCOLLISPHERES_FIELDS)

namespace {

int32_t TypeOf(VKBrickFactory *f) { return f ? f->m_nType : 0; }
int32_t ModelType() { return TypeOf(VKModel::Factory()); }

// The act's template when it is one of the class's; acts made without one
// (in code) write a private template of the class defaults instead.
template <class P>
P &Writable(VKAct *act, VKActFactory &factory, std::unique_ptr<P> &own) {
  VKActProps *t = act->GetProps();
  // Writes through this reference land in the act's template itself, so another act using the same
  // template sees them too.
  if (t && factory.m_nType && t->IsDerivedFrom(factory.m_nType)) return *static_cast<P *>(t);
  // The private template is made on the first call and kept, so values written to it are still
  // there on later calls.
  if (!own) own = std::make_unique<P>();
  return *own;
}

VKModel *AsModel(VKBrick *b) {
  return b && b->IsDerivedFrom(ModelType()) ? static_cast<VKModel *>(b) : nullptr;
}

// A random length 0 .. n - 1 for a negative length -n: one draw modulo n.
int32_t RandomLength(int32_t len) {
  // The length must be negative, since zero would divide by zero. Negating in 64 bits keeps
  // INT32_MIN valid; -20 gives 0 to 19.
  const int64_t n = -(int64_t)len;
  return (int32_t)((int64_t)VKNextRandom() % n);
}

}  // namespace

// --- the fix light ----------------------------------------------------------------------

JQFixLightProps::JQFixLightProps() {
  JQ_FIXLIGHT_TEMPLATE_FIELDS(VK_FIELD_DEFAULT)
  JQ_FIXLIGHT_FIELDS(VK_FIELD_DEFAULT)
}

JQFixLight::JQFixLight() {
  JQ_FIXLIGHT_FIELDS(VK_FIELD_DEFAULT)
}

VKActFactory *JQFixLight::GetActFactory() { return &JQFixLightFactoryInstance; }
VKActFactory *JQFixLight::Factory() { return &JQFixLightFactoryInstance; }

// Starts a new bake for OnActivate and Reset: drops the old records, marks the light active and
// collects the values that stay fixed while vertices are measured.
JQFixLight::Setup JQFixLight::Prepare() {
  const JQFixLightProps &t = VKTemplateOf<JQFixLightProps>(this, JQFixLightFactoryInstance);
  active = 1;
  flrates.clear();
  Setup s;
  s.min2 = t.mindist * t.mindist;
  s.max2 = maxdist * maxdist;
  // AddRecord divides by max2 - min2, so the range is kept above zero: mindist 10 with maxdist 5
  // gives 100 and 100.5.
  if (s.max2 <= s.min2) s.max2 = s.min2 + 0.5f;
  // Zero means that none of this light is in the colours yet, so the first Execute adds the full
  // amount.
  prevcolr = prevcolg = prevcolb = 0.0f;
  s.light = VKVect{};
  if (VKBrick *owner = GetOwner()) s.light = owner->GetAbsMatrix().t;
  s.type = t.type;
  return s;
}

// Stores one weight from 0 to 1 per vertex. Template static colours take precedence over the
// mesh's own; the record keeps an id rather than a pointer, and Colors looks the list up again on
// each use.
void JQFixLight::AddRecord(const Setup &s, VKModelProps *templ, VKMesh *mesh, int32_t meshid, const VKMatrix &m) {
  const bool statics = templ && templ->m_StaticColors.m_pArray && templ->m_StaticColors.m_nCount > 0;
  const int32_t colors = statics ? templ->m_StaticColors.m_nCount : mesh->m_pVertColor ? mesh->m_nNumVert : 0;
  if (!colors || !mesh->m_pVertPos) return;
  FLRATES r;
  r.templ = statics ? templ->m_nID : 0;
  r.mesh = statics ? 0 : meshid;
  if (statics && !r.templ) return;  // a template outside the table cannot be found again
  r.vnum = std::min(mesh->m_nNumVert, colors);
  r.rate.assign((size_t)std::max(r.vnum, 0), 0.0f);
  // Type 1 lights by distance alone; the other types also weigh the angle when the mesh has vertex
  // normals.
  const bool normals = s.type != 1 && mesh->m_pVertNorm;
  for (int32_t i = 0; i < r.vnum; i++) {
    VKVect p;
    m.TrfVertPos(mesh->m_pVertPos[i], p);
    VKVect d = s.light;
    d -= p;
    const float d2 = d * d;
    // The falloff is linear in the squared distance: with mindist 10 and maxdist 20, a vertex 15
    // away gets (400 - 225) / 300, about 0.58.
    float f = d2 < s.min2 ? 1.0f : (s.max2 - d2) / (s.max2 - s.min2);
    if (f < 0.0f) f = 0.0f;
    float g = 1.0f;
    if (normals) {
      VKVect n;
      m.TrfNormVect(mesh->m_pVertNorm[i], n);
      n.Normalize();
      d.Normalize();
      // The cosine between normal and light direction; surfaces turned away come out negative and
      // get no light. d may be normalised only now, after d2 was taken from it.
      g = n * d;
      if (g < 0.0f) g = 0.0f;
    }
    r.rate[(size_t)i] = f * g;
  }
  flrates.push_back(std::move(r));
}

void JQFixLight::OnActivate() {
  // Reset sets active itself, so a light already bound to one model does not go on to collect the
  // whole map here.
  if (active) return;
  const Setup s = Prepare();
  VKBrickProps *root = vkpGame ? vkpGame->GetMapRoot() : nullptr;
  const int32_t set = lightset;
  // The walk covers the map's templates, not live bricks, so a record made here reaches whatever
  // shares that template's static colours or mesh.
  for (VKBrickProps *t = root; t; t = t->GetNextPO(root)) {
    if (!t->IsDerivedFrom(ModelType())) continue;
    auto *mp = static_cast<VKModelProps *>(t);
    VKMesh *mesh = mp->GetMesh();
    if (!mesh) continue;
    // A lightset of 0 takes every model; otherwise one common bit with the static or dynamic
    // lights is enough, so lightset 4 accepts a model with 6.
    if (set != 0 && !(set & ((int32_t)mp->m_StaticLights | (int32_t)mp->m_DynamicLights))) continue;
    VKMatrix m;
    mp->CopyAbsMatrix(m);
    VKBox box;
    m.Trf(mesh->m_Extent, box);
    // Growing the box by maxdist on every side turns the Inside test into a cheap check of whether
    // the light can reach the model at all.
    const float grow = maxdist;
    box.minx -= grow;
    box.miny -= grow;
    box.minz -= grow;
    box.maxx += grow;
    box.maxy += grow;
    box.maxz += grow;
    if (!box.Inside(s.light)) continue;
    AddRecord(s, mp, mesh, mp->m_3dModelID.GetID(), m);
  }
}

// Binds the light to one live model instead of the map. It does nothing on a light that is already
// active, so the existing records are kept.
void JQFixLight::Reset(VKModel *model) {
  if (active || !model) return;
  SetFlag(VKF_ACTIVE);
  const Setup s = Prepare();
  VKMesh *mesh = model->GetMesh();
  if (mesh) AddRecord(s, model->GetModelProps(), mesh, model->GetMeshID(), model->GetAbsMatrix());
}

// Finds a record's colour list again by its id. Null means the list is gone and the record is
// skipped; n is cut to the list's present size, so a shorter one is not overrun.
VKColorRGB *JQFixLight::Colors(const FLRATES &r, int32_t &n) {
  n = 0;
  if (r.templ) {
    auto *t = static_cast<VKModelProps *>(TRBrickTemplateOf(r.templ, ModelType()));
    if (!t || !t->m_StaticColors.m_pArray) return nullptr;
    n = std::min(r.vnum, t->m_StaticColors.m_nCount);
    return t->m_StaticColors.m_pArray;
  }
  VKMesh *mesh = r.mesh && vkCache ? VKMeshOf(vkCache->GetRes(r.mesh)) : nullptr;
  if (!mesh || !mesh->m_pVertColor) return nullptr;
  n = std::min(r.vnum, mesh->m_nNumVert);
  return mesh->m_pVertColor;
}

void JQFixLight::Execute() {
  VKWatch &watch = pmeters[7].watch;
  watch.Start();
  float *prev[3] = {&prevcolr, &prevcolg, &prevcolb};
  const float now[3] = {colr, colg, colb};
  int32_t target[3], delta[3];
  bool changed[3], any = false;
  for (int c = 0; c < 3; c++) {
    // Colours are applied at half strength: colr 200 aims at 100.
    target[c] = VKTruncToInt(now[c] * 0.5f);
    const int32_t p = VKTruncToInt(*prev[c]);
    delta[c] = target[c] - p;
    // Each channel waits until it is at least 4 away from what was last applied, which saves
    // rewriting every vertex for tiny changes.
    changed[c] = std::abs((int64_t)delta[c]) >= 4;
    any = any || changed[c];
  }
  if (any) {
    for (const FLRATES &r : flrates) {
      int32_t n = 0;
      VKColorRGB *clist = Colors(r, n);
      if (!clist) continue;
      for (int32_t i = 0; i < n; i++) {
        const float rate = r.rate[(size_t)i];
        if (rate == 0.0f) continue;
        uint8_t *bytes[3] = {&clist[i].r, &clist[i].g, &clist[i].b};
        for (int c = 0; c < 3; c++) {
          if (!changed[c]) continue;
          // Only the difference is added, scaled by the vertex weight: a delta of 40 at rate 0.5
          // adds 20, on top of what other lights have put there.
          const int64_t v = (int64_t)*bytes[c] + VKTruncToInt((float)delta[c] * rate);
          *bytes[c] = (uint8_t)std::clamp<int64_t>(v, 0, 255);
        }
      }
    }
    // Channels that were skipped keep their old value, so small changes add up: from 100, targets
    // 102 and 103 do nothing and 104 applies the whole 4.
    for (int c = 0; c < 3; c++)
      if (changed[c]) *prev[c] = (float)target[c];
  }
  watch.Add();
}

void JQFixLight::OnDeactivate() {
  if (!active) return;
  colr = 0.0f;
  colg = 0.0f;
  colb = 0.0f;
  // With the colour at zero this pass applies a negative delta that takes the light out again. It
  // needs flrates, so the records are cleared only afterwards.
  JQFixLight::Execute();
  active = 0;
  flrates.clear();
}

// --- the disco light --------------------------------------------------------------------

JQDiscoLightProps::JQDiscoLightProps() {
  JQ_DISCOLIGHT_FIELDS(VK_FIELD_DEFAULT)
}

JQDiscoLight::JQDiscoLight() {
  JQ_DISCOLIGHT_FIELDS(VK_FIELD_DEFAULT)
}

VKActFactory *JQDiscoLight::GetActFactory() { return &JQDiscoLightFactoryInstance; }
VKActFactory *JQDiscoLight::Factory() { return &JQDiscoLightFactoryInstance; }

void JQDiscoLight::OnActivate() {
  // Without a fix light on the owner the reference stays null and Execute does nothing.
  JQFixLight *fl = TRFindActAs<JQFixLight>(GetOwner(), JQFixLightFactoryInstance.m_nType);
  fixlight = fl;
  if (!fl) return;
  mr = VKTruncToInt(fl->colr);
  mg = VKTruncToInt(fl->colg);
  mb = VKTruncToInt(fl->colb);
  mc = 0;
  md = step;
}

void JQDiscoLight::Execute() {
  JQFixLight *fl = fixlight;
  if (!fl) return;
  // Only every tempo-th call changes the colour: with tempo 3, two calls are skipped and the third
  // one steps.
  if (++mc < tempo) return;
  mc = 0;
  // One channel moves per step: red climbs until it reaches 240, then green, then blue, and then
  // the sign of md flips. The way down has the same order with 16 as the limit. The step that
  // flips the sign changes no channel.
  if (md > 0) {
    if (mr < 240) mr += md;
    else if (mg < 240) mg += md;
    else if (mb < 240) mb += md;
    else md = -md;
  } else {
    if (mr >= 16) mr += md;
    else if (mg >= 16) mg += md;
    else if (mb >= 16) mb += md;
    else md = -md;
  }
  // The counters are centred on 128, which gives colour 0: 240 becomes 224 and 15 becomes -226, so
  // the fix light darkens as well as brightens.
  fl->colr = (float)(2 * (int64_t)mr - 256);
  fl->colg = (float)(2 * (int64_t)mg - 256);
  fl->colb = (float)(2 * (int64_t)mb - 256);
}

// --- the flash light --------------------------------------------------------------------

JQFlashLightProps::JQFlashLightProps() { JQ_FLASHLIGHT_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQFlashLight::GetActFactory() { return &JQFlashLightFactoryInstance; }
VKActFactory *JQFlashLight::Factory() { return &JQFlashLightFactoryInstance; }

// The template must be writable because OnActivate makes its lengths positive when a phase is set.
JQFlashLightProps &JQFlashLight::Mp() { return Writable(this, JQFlashLightFactoryInstance, m_ownProps); }

void JQFlashLight::OnActivate() {
  JQFixLight *fl = TRFindActAs<JQFixLight>(GetOwner(), JQFixLightFactoryInstance.m_nType);
  fixlight = fl;
  if (!fl) return;
  m_toldZero = false;
  JQFlashLightProps &mp = Mp();
  // Colour change per frame; a length of 0 counts as 1 to avoid dividing by zero. Going from 0 to
  // 200 with riset 20 gives 10 a frame. Negative lengths get their real slope in StartPhase.
  const float rise = mp.riset ? (float)std::abs((int64_t)mp.riset) : 1.0f;
  const float fall = mp.fallt ? (float)std::abs((int64_t)mp.fallt) : 1.0f;
  srr = (mp.ucolr - mp.dcolr) / rise;
  srg = (mp.ucolg - mp.dcolg) / rise;
  srb = (mp.ucolb - mp.dcolb) / rise;
  sfr = (mp.dcolr - mp.ucolr) / fall;
  sfg = (mp.dcolg - mp.ucolg) / fall;
  sfb = (mp.dcolb - mp.ucolb) / fall;
  // state names the phase to start next, not the running one: the light first rests at the down
  // colour for downt frames and then rises.
  state = RISE;
  fl->colr = (float)mp.dcolr;
  fl->colg = (float)mp.dcolg;
  fl->colb = (float)mp.dcolb;
  count = mp.downt;
  sr = sg = sb = 0.0f;
  if (mp.phase != 0.0f) {
    // From here on the template has fixed lengths only.
    for (VKPropInt *len : {&mp.downt, &mp.riset, &mp.upt, &mp.fallt})
      *len = (int32_t)std::min<int64_t>(std::abs((int64_t)(int32_t)*len), INT32_MAX);
    const int64_t cycle = (int64_t)mp.riset + mp.fallt + mp.upt + mp.downt;
    // The phase is a share of the cycle: 40 frames at phase 0.25 run the light 10 frames ahead.
    int64_t n = VKTruncToInt((float)cycle * mp.phase);
    // With fixed lengths the light repeats itself every cycle from its
    // first frame on: whole cycles beyond the first are left out.
    if (cycle > 0 && n > cycle) n = (n - 1) % cycle + 1;
    // Running the real frames leaves colour, slope, count and state exactly as they would be at
    // that point of the cycle.
    for (int64_t i = 0; i < n; i++) Execute();
  }
  // Set after the run-ahead, so down phases passed there do not use up any of the template's
  // loops.
  loopCount = Mp().loop;
}

// Starts the phase named by state and moves state on to its follower, in the order RISE, UP, FALL,
// DOWN. Execute calls it whenever count has run out.
void JQFlashLight::StartPhase(JQFixLight *fl) {
  const JQFlashLightProps &mp = Mp();
  switch (state) {
    case RISE:
    case FALL: {
      const bool rise = state == RISE;
      const int32_t len = rise ? mp.riset : mp.fallt;
      const float dr = rise ? mp.ucolr - mp.dcolr : mp.dcolr - mp.ucolr;
      const float dg = rise ? mp.ucolg - mp.dcolg : mp.dcolg - mp.ucolg;
      const float db = rise ? mp.ucolb - mp.dcolb : mp.dcolb - mp.ucolb;
      sr = rise ? srr : sfr;
      sg = rise ? srg : sfg;
      sb = rise ? srb : sfb;
      count = len;
      if (len < 0) {
        // A negative length is drawn afresh each time, so the slope is worked out again to cover
        // the full colour change in that many frames. A draw of 0 uses 1 as divisor.
        count = RandomLength(len);
        const float k = count ? (float)count : 1.0f;
        sr = dr / k;
        sg = dg / k;
        sb = db / k;
      }
      state = rise ? UP : DOWN;
      break;
    }
    case UP:
      // Setting the exact colour removes the rounding error left by adding slopes frame after
      // frame.
      fl->colr = (float)mp.ucolr;
      fl->colg = (float)mp.ucolg;
      fl->colb = (float)mp.ucolb;
      sr = sg = sb = 0.0f;
      count = mp.upt < 0 ? RandomLength(mp.upt) : (int32_t)mp.upt;
      state = FALL;
      break;
    default:
      fl->colr = (float)mp.dcolr;
      fl->colg = (float)mp.dcolg;
      fl->colb = (float)mp.dcolb;
      sr = sg = sb = 0.0f;
      count = mp.downt < 0 ? RandomLength(mp.downt) : (int32_t)mp.downt;
      state = RISE;
      // A loop is counted on entering the down phase: with 2, the first entry leaves 1 and the
      // second deactivates the act. A loop count of 0 or less runs on without end.
      if (loopCount >= 1 && --loopCount == 0) Deactivate(0);
      break;
  }
}

void JQFlashLight::Execute() {
  JQFixLight *fl = fixlight;
  if (!fl) return;
  // A whole cycle of phases without a frame ends the search for this frame.
  for (int started = 0; count < 1; started++) {
    // Four starts in a row mean that each phase had length 0, and without this stop the loop might
    // not end. The trace is written once per activation.
    if (started == 4) {
      if (!m_toldZero) TRTrace("JQFlashLight %d: all phase lengths 0: one cycle a frame", (int)m_nID);
      m_toldZero = true;
      break;
    }
    StartPhase(fl);
  }
  fl->colr += sr;
  fl->colg += sg;
  fl->colb += sb;
  // After the early break above count drops below zero, which still makes the next frame start
  // phases again.
  count--;
}

// --- running lights ---------------------------------------------------------------------

VKActFactory *JQFutofeny::GetActFactory() { return &JQFutofenyFactoryInstance; }
VKActFactory *JQFutofeny::Factory() { return &JQFutofenyFactoryInstance; }

// Walks first, its following siblings and all their subtrees, children before a brick's own acts.
// OnActivate calls it twice, first to count and then to fill, and both passes rely on this same
// order.
void JQFutofeny::FindFlashLights(VKBrick *first) {
  for (VKBrick *b = first; b; b = b->GetNext()) {
    if (VKBrick *child = b->GetFirstChild()) FindFlashLights(child);
    for (VKAct *a = b->GetFirstAct(); a; a = a->GetNext()) {
      if (!a->IsDerivedFrom(JQFlashLightFactoryInstance.m_nType)) continue;
      if (m_filling && (size_t)flashnum < flashlist.size()) {
        VKActProps *t = a->GetProps();
        // A flash light without a template of its own kind leaves a null entry but still counts,
        // so the spacing of the others is kept.
        flashlist[(size_t)flashnum] = t && t->IsDerivedFrom(JQFlashLightFactoryInstance.m_nType)
                                          ? static_cast<JQFlashLightProps *>(t)
                                          : nullptr;
      }
      flashnum++;
    }
  }
}

void JQFutofeny::OnActivate() {
  flashlist.clear();
  flashnum = 0;
  m_filling = false;
  FindFlashLights(GetOwner());
  if (flashnum) {
    flashlist.assign((size_t)flashnum, nullptr);
    flashnum = 0;
    m_filling = true;
    FindFlashLights(GetOwner());
    m_filling = false;
  }
  float p = 0.0f;
  for (int32_t i = 0; i < flashnum; i++) {
    // Four lights get the phases 0, 0.25, 0.5 and 0.75. They are written to the templates, so
    // lights that share one end up with the last value written.
    if (JQFlashLightProps *t = flashlist[(size_t)i]) t->phase = p;
    p += 1.0f / (float)flashnum;
  }
}

void JQFutofeny::OnDeactivate() {
  flashlist.clear();
  flashnum = 0;
}

// --- model fades -------------------------------------------------------------------------

JQFadeModelProps::JQFadeModelProps() {
  JQ_FADEMODEL_FIELDS(VK_FIELD_DEFAULT)
}

VKActFactory *JQFadeModel::GetActFactory() { return &JQFadeModelFactoryInstance; }
VKActFactory *JQFadeModel::Factory() { return &JQFadeModelFactoryInstance; }

JQFadeModelProps &JQFadeModel::Mp() { return Writable(this, JQFadeModelFactoryInstance, m_ownProps); }

// With onlythis set the siblings of mbr are left out, but its whole subtree is still taken, since
// the recursion passes 0. The filling pass also saves each model's alpha for OnDeactivate.
void JQFadeModel::Scan(VKBrick *mbr, int onlythis, int justcount) {
  for (VKBrick *b = mbr; b; b = onlythis ? nullptr : b->GetNext()) {
    if (VKBrick *child = b->GetFirstChild()) Scan(child, 0, justcount);
    VKModel *m = AsModel(b);
    if (!m) continue;
    if (justcount) materialnum++;
    else mattable.push_back(MATENTRY{m, m->m_ModelAlpha});
  }
}

// Reads a letter and two frame numbers per phase: "W10 50 N100 150;" gives {10, 50, 1} and {100,
// 150, 2}. A pair with no known letter before its end is dropped, and a null text yields just the
// closing entry.
std::vector<FMPHASE> JQFadeModel::InterpretPhaseList(char *text) {
  std::vector<FMPHASE> out;
  if (text) {
    int64_t number = 0;
    int digits = 0;
    bool inNumber = false;
    int32_t pair[2] = {};
    int have = 0;
    int32_t type = 0;
    for (char *p = text; *p; p++) {
      // The text is changed to upper case in place, so the caller's string is altered.
      if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
      const char c = *p;
      if (c >= '0' && c <= '9') {
        // Digits after the sixth are ignored, which keeps the value within 32 bits: 1234567 is
        // read as 123456.
        if (digits < 6) number = number * 10 + (c - '0');
        digits++;
        inNumber = true;
        continue;
      }
      if (inNumber) {
        pair[have++] = (int32_t)number;
        number = 0;
        digits = 0;
        inNumber = false;
        if (have == 2) {
          if (type) out.push_back(FMPHASE{pair[0], pair[1], type});
          have = 0;
          type = 0;
        }
      }
      if (c == 'W') type = 1;
      else if (c == 'N') type = 2;
      else if (c == 'B') type = 3;
    }
  }
  // An entry of type 0 closes the list; Execute stops taking phases when it meets it.
  out.push_back(FMPHASE{});
  return out;
}

void JQFadeModel::OnActivate() {
  JQFadeModelProps &mp = Mp();
  VKBrick *owner = GetOwner();
  mattable.clear();
  materialnum = 0;
  if (owner) {
    Scan(owner, 1, 1);
    mattable.reserve((size_t)materialnum);
    Scan(owner, 1, 0);
  }
  VKModel *model = AsModel(owner);
  if (model) model->m_RenderSetting = (int32_t)model->m_RenderSetting | 0x2000000;
  const int32_t m = mp.mode;
  // Mode 1 starts visible and fades out; the other modes get the opposite ends.
  mp.start = m == 1 ? 1.0f : 0.0f;
  mp.end = m == 1 ? 0.0f : 1.0f;
  fmphase.clear();
  fmph = 0;
  if (m != 0 && m != 1) fmphase = InterpretPhaseList(mp.list.m_pText);
  step[0] = 0.0f;
  // States 0 and 2 hold still, 1 moves from start to end and 3 moves back. In mode 0 a time2 of 50
  // gives 0.02 a frame.
  step[1] = (mp.end - mp.start) * VKRecip((float)mp.time2);
  step[2] = 0.0f;
  step[3] = (mp.start - mp.end) * VKRecip((float)mp.time4);
  time[0] = mp.time1;
  time[1] = mp.time2;
  time[2] = mp.time3;
  time[3] = mp.time4;
  state = 0;
  count = mp.time1;
  stp = 0.0f;
  trans = mp.start;
  // Execute ends the act when this drops below zero, so loops 3 is stored as 2 and the third
  // finished hold is the last.
  loops = (int32_t)std::max<int64_t>((int64_t)mp.loops - 1, INT32_MIN);
  framecount = 0;
  if (m == 2) count = fmphase.empty() ? 0 : fmphase[0].start;
  // A value outside 0 to 1 cannot equal trans, so the first FadeStep is sure to write the vertex
  // colours.
  prevtrans = 4.0f;
}

void JQFadeModel::Execute() {
  if (state == 999) return;
  JQFadeModelProps &mp = Mp();
  VKBrick *owner = GetOwner();
  VKModel *model = AsModel(owner);
  if (model) model->m_ExtRenderSetting = (int32_t)model->m_ExtRenderSetting | 0x400;
  if ((int32_t)mp.mode != 2) {
    if (count > 0) {
      count--;
    } else {
      state++;
      // Checked after the hold at the end value and before the way back, so the last loop stops
      // there. A template value of 0 or less repeats without end.
      if (state == 3 && mp.loops > 0 && --loops < 0) {
        if ((int32_t)mp.mode != 0 && owner) owner->Deactivate();
        state = 999;
        return;
      }
      // Starting over from the exact value keeps rounding errors from adding up over the loops.
      if (state == 4) {
        state = 0;
        trans = mp.start;
      }
      stp = step[state];
      // This frame already takes a step, so one is subtracted: a time of 50 makes 50 steps in all.
      count = (int32_t)std::max<int64_t>((int64_t)time[state] - 1, INT32_MIN);
    }
  } else {
    if (!model) return;
    const bool listed = fmph < fmphase.size() && fmphase[fmph].type != 0;
    // Only an exact match triggers, and framecount grows every call. So a phase must end after it
    // starts, and the next one must start later than the previous end.
    if (listed && count == framecount) {
      const FMPHASE &e = fmphase[fmph];
      if (state == 0) {
        model->ClrFlag(VKF_HIDDEN);
        int32_t rs = (int32_t)model->m_RenderSetting & ~0x800;
        // The change per frame over the phase: frames 10 to 50 give 0.025, applied 40 times.
        const float len = VKRecip((float)((int64_t)e.end - e.start));
        if (e.type == 2) {
          trans = 1.0f;
          stp = -len;
        } else if (e.type == 1 || e.type == 3) {
          // Types 1 and 3 both fade in and differ only in which of the bits 8 and 0x8000 ends up
          // set.
          rs = e.type == 1 ? (rs & ~8) | 0x8000 : (rs | 8) & ~0x8000;
          trans = 0.0f;
          stp = len;
        } else {
          stp = 0.0f;
        }
        model->m_RenderSetting = rs;
        count = e.end;
        state = 1;
      } else {
        stp = 0.0f;
        const int32_t finished = e.type;
        // A finished fade-out hides the model until the next phase clears the flag; if none
        // follows, the act also drops its own active flag.
        if (finished == 2) model->SetFlag(VKF_HIDDEN);
        fmph++;
        if (fmph < fmphase.size() && fmphase[fmph].type != 0) count = fmphase[fmph].start;
        else if (finished == 2) model->ClrFlag(VKF_ACTIVE);
        state = 0;
      }
    }
  }
  FadeStep();
}

// Applies the opacity by kind of owner: a skeleton model takes it as alpha, another model with a
// mesh gets grey vertex colours, and otherwise every model found by Scan gets the alpha.
void JQFadeModel::FadeStep() {
  VKBrick *owner = GetOwner();
  trans = VKClamp(trans + stp, 0.0f, 1.0f);
  VKModel *model = AsModel(owner);
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  if (model && model->IsDerivedFrom(TypeOf(VKSkeletonModel::Factory()))) {
    model->m_ModelAlpha = trans;
  } else if (mesh) {
    if (trans != prevtrans) {
      VKMaterial *mat = mesh->GetMaterial(0);
      // The material decides the full brightness, so trans 0.5 writes 64 when it has phases and
      // 127 when it has none.
      const float scale = mat && mat->num_phases > 0 ? 128.0f : 255.0f;
      const uint8_t grey = VKTruncToByte(trans * scale);
      const int32_t n = std::max(mesh->m_nNumVert, 0);
      // A mesh without vertex colours is given a list here; if the mesh refuses it, the array is
      // freed at once.
      if (!mesh->m_pVertColor && n) {
        auto *fresh = static_cast<VKColorRGB *>(VKMesh::AllocArray(sizeof(VKColorRGB) * (size_t)n));
        if (fresh && !mesh->SetVertColor(fresh, n, 0)) VKMesh::FreeArray(fresh);
      }
      if (VKColorRGB *c = mesh->m_pVertColor)
        for (int32_t i = 0; i < n; i++) c[i].r = c[i].g = c[i].b = grey;
      prevtrans = trans;
    }
  } else {
    for (MATENTRY &e : mattable)
      if (VKModel *m = e.model) m->m_ModelAlpha = trans;
  }
  if (owner) {
    // The clamp above delivers an exact 0, so the comparison reliably catches a fully faded owner.
    if (trans == 0.0f) owner->SetFlag(VKF_HIDDEN);
    else owner->ClrFlag(VKF_HIDDEN);
  }
  framecount++;
}

void JQFadeModel::OnDeactivate() {
  // Puts back the alpha saved by Scan; models that have gone in the meantime are skipped.
  for (MATENTRY &e : mattable)
    if (VKModel *m = e.model) m->m_ModelAlpha = e.otr;
  mattable.clear();
  fmphase.clear();
  fmph = 0;
}

// --- wave and fade -----------------------------------------------------------------------

namespace {
JQTextModel *AsBoard(VKBrick *b) {
  return b && b->IsDerivedFrom(TypeOf(JQTextModel::Factory())) ? static_cast<JQTextModel *>(b) : nullptr;
}

// The text board's colour: its template's, else the board's own.
void BoardColor(JQTextModel *board, float &r, float &g, float &b) {
  VKBrickProps *t = board->GetProps();
  if (t && t->IsDerivedFrom(TypeOf(JQTextModel::Factory()))) {
    auto *bt = static_cast<JQTextModelProps *>(t);
    r = bt->colr;
    g = bt->colg;
    b = bt->colb;
  } else {
    r = board->colr;
    g = board->colg;
    b = board->colb;
  }
}

VKColorRGB RuleColor(float r, float g, float b) { return VKColorRGB{VKColorByte(r), VKColorByte(g), VKColorByte(b), 128}; }
}  // namespace

JQWaveAndFadeProps::JQWaveAndFadeProps() {
  fadedphase = 0.0f;
  fadedamp = 1.0f;
  fadedlambda = 5.0f;
  fadedspeed = 0.1f;
  phase = 0.0f;
  amp = 1.0f;
  lambda = 5.0f;
  speed = 0.1f;
  fadetime = 60;
  for (VKPropReal *c : {&colr, &colg, &colb}) *c = 1.0f;
  contrast = 0.4f;
}

VKActFactory *JQWaveAndFade::GetActFactory() { return &JQWaveAndFadeFactoryInstance; }
VKActFactory *JQWaveAndFade::Factory() { return &JQWaveAndFadeFactoryInstance; }

JQWaveAndFadeProps &JQWaveAndFade::Mp() { return Writable(this, JQWaveAndFadeFactoryInstance, m_ownProps); }

// Picks the list the wave recolours: the template's static colours if there are any, else the
// mesh's own. TakeEntry, WaveModel and Restore all go through it, so what is saved, changed and
// put back is the same list.
VKColorRGB *JQWaveAndFade::ColorList(VKModel *model, int32_t &n) {
  n = 0;
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  if (!mesh) return nullptr;
  VKModelProps *t = model->GetModelProps();
  if (t && t->m_StaticColors.m_pArray && t->m_StaticColors.m_nCount > 0) {
    n = std::min(t->m_StaticColors.m_nCount, mesh->m_nNumVert);
    return t->m_StaticColors.m_pArray;
  }
  n = mesh->m_pVertColor ? std::max(mesh->m_nNumVert, 0) : 0;
  return mesh->m_pVertColor;
}

// Saves a model's resting shape and colours. Besides Snapshot, Execute calls it when a model's
// mesh id has changed, because the old copy no longer fits.
void JQWaveAndFade::TakeEntry(MODELLIST &ml, VKModel *model) {
  ml.model = model;
  ml.meshid = model->GetMeshID();
  ml.savedvertices.clear();
  ml.savedcolors.clear();
  ml.charsize = 0.0f;
  if (JQTextModel *board = AsBoard(model)) BoardColor(board, ml.pcr, ml.pcg, ml.pcb);
  VKMesh *mesh = model->GetMesh();
  if (!mesh || !mesh->m_pVertPos || mesh->m_nNumVert <= 0) return;
  const int32_t n = mesh->m_nNumVert;
  ml.savedvertices.assign(mesh->m_pVertPos, mesh->m_pVertPos + n);
  int32_t cn = 0;
  VKColorRGB *c = ColorList(model, cn);
  // A mesh without colours gets a list filled from colr, colg and colb, so these must be set
  // before the snapshot is taken.
  if (!c) {
    auto *fresh = static_cast<VKColorRGB *>(VKMesh::AllocArray(sizeof(VKColorRGB) * (size_t)n));
    if (fresh && mesh->SetVertColor(fresh, n, 0)) {
      const VKColorRGB fill = RuleColor(colr, colg, colb);
      for (int32_t i = 0; i < n; i++) fresh[i] = fill;
      c = fresh;
      cn = n;
    } else if (fresh) {
      VKMesh::FreeArray(fresh);
    }
  }
  if (c) ml.savedcolors.assign(c, c + cn);
  // Half the distance between the first two vertices. WaveModel leaves vertices nearer to the
  // centre than half of this in place.
  if (n >= 2) {
    VKVect d = mesh->m_pVertPos[1];
    d -= mesh->m_pVertPos[0];
    ml.charsize = d.GetLength() * 0.5f;
  }
}

void JQWaveAndFade::Snapshot() {
  VKBrick *owner = GetOwner();
  modellist.clear();
  int32_t n = 0;
  for (VKBrick *b = owner ? owner->GetFirstChild() : nullptr; b; b = b->GetNext()) n += AsModel(b) != nullptr;
  modellist.resize((size_t)n);
  size_t i = 0;
  for (VKBrick *b = owner ? owner->GetFirstChild() : nullptr; b && i < modellist.size(); b = b->GetNext())
    if (VKModel *m = AsModel(b)) TakeEntry(modellist[i++], m);
  m_hasList = true;
}

void JQWaveAndFade::OnActivate() {
  JQWaveAndFadeProps &t = Mp();
  colr = t.colr;
  colg = t.colg;
  colb = t.colb;
  // An existing list is kept: taking a new one while the models are displaced would save the waved
  // shape as the resting one.
  if (!m_hasList) Snapshot();
  amp = t.amp;
  phase = t.phase;
  lambda = t.lambda;
  speed = t.speed;
  fade = 1.0f;
  fadephase = 0.0f;
  // A fadetime of 0 completes the fade in a single step; 60 needs about 60 frames.
  fadestep = t.fadetime ? 1.0f / (float)(int32_t)t.fadetime : 1.0f;
}

// Pushes each vertex along the line from the owner's origin by a sine of its distance. It starts
// from the saved vertices each time, so displacements do not pile up. Returns the number of
// vertices handled, 0 when nothing was done.
int JQWaveAndFade::WaveModel(MODELLIST *ml, float a, float lam, float ph) {
  VKModel *model = ml->model;
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  if (!mesh || !mesh->m_pVertPos) return 0;
  if (lam == 0.0f) return 0;  // no wavelength: the model keeps its shape
  VKMatrix rel;
  model->GetRelMatrix(rel);
  VKVect c;
  // Turns the model's offset into its own axes, so that p + c below is the vertex seen from the
  // owner's origin without transforming each one.
  rel.TransposedTrf(rel.t, c);
  const int32_t n = std::min<int32_t>(mesh->m_nNumVert, (int32_t)ml->savedvertices.size());
  int32_t cn = 0;
  VKColorRGB *colors = ColorList(model, cn);
  cn = std::min<int32_t>(cn, (int32_t)ml->savedcolors.size());
  const float C = Mp().contrast;
  // A contrast up to 1 counts as a share of 128 and a larger one as a 0 to 255 value; the default
  // 0.4 gives 51 here and also for add.
  const uint8_t blackAdd = VKTruncToByte(C <= 1.0f ? C * 128.0f : C * 0.502f);
  const float C255 = C * 255.0f;
  const uint8_t add = VKTruncToByte(C255 <= 1.0f ? C255 * 128.0f : C255 * 0.502f);
  for (int32_t i = 0; i < n; i++) {
    const VKVect &p = ml->savedvertices[(size_t)i];
    VKVect d = p;
    d += c;
    const float r = d.GetLength();
    VKVect dir{};
    // Near the centre the direction is undefined or erratic, so it stays zero there and the vertex
    // keeps its place.
    if (!(r < ml->charsize / 2.0f) && r != 0.0f) dir = VKVect{d.x / r, d.y / r, d.z / r, 0.0f};
    const float s = VKSin(ph + r * VK_2PI / lam);
    const float push = a * s;
    VKVect &out = mesh->m_pVertPos[i];
    out.x = p.x + dir.x * push;
    out.y = p.y + dir.y * push;
    out.z = p.z + dir.z * push;
    if (!colors || i >= cn) continue;
    // Only the upper part of the crest brightens: a sine of 0.75 gives weight 0.5, and anything up
    // to 0.5 gives none.
    float w = 2.0f * s - 1.0f;
    if (w < 0.0f) w = 0.0f;
    const VKColorRGB &sc = ml->savedcolors[(size_t)i];
    const uint8_t X[3] = {sc.r, sc.g, sc.b};
    uint8_t o[3];
    // Nearly black vertices are computed on a 0 to 1 scale and multiplied by 128 at the end: black
    // at weight 0.5 and full fade becomes 64.
    const bool black = sc.r <= 1 && sc.g <= 1 && sc.b <= 1;
    for (int k = 0; k < 3; k++) {
      const float low = (float)VKTruncToByte((float)X[k] * (1.0f - C));
      if (black) {
        float top = std::min((float)X[k] + (float)blackAdd, 128.0f);
        top = std::min(top, 1.0f);
        o[k] = VKTruncToByte((low + (top * fade - low) * w) * 128.0f);
      } else {
        // A channel of 100 with contrast 0.4 runs from 60 in the trough to 128 on the crest; fade
        // lowers the crest value only.
        const float top = std::min((float)X[k] + (float)add, 128.0f);
        o[k] = VKTruncToByte(low + (top * fade - low) * w);
      }
    }
    colors[i].r = o[0];
    colors[i].g = o[1];
    colors[i].b = o[2];
  }
  return n;
}

void JQWaveAndFade::Execute() {
  JQWaveAndFadeProps &t = Mp();
  for (MODELLIST &ml : modellist) {
    VKModel *model = ml.model;
    if (!model) continue;
    if (model->GetMeshID() != ml.meshid) TakeEntry(ml, model);
    if (JQTextModel *board = AsBoard(model)) {
      BoardColor(board, colr, colg, colb);
      // A board that changes its colour gets its saved colours refilled, because WaveModel
      // computes from those and would otherwise keep showing the old colour.
      if (colr != ml.pcr || colg != ml.pcg || colb != ml.pcb) {
        ml.pcr = colr;
        ml.pcg = colg;
        ml.pcb = colb;
        const VKColorRGB fill = RuleColor(colr, colg, colb);
        for (VKColorRGB &c : ml.savedcolors) c = fill;
      }
    } else {
      colr = t.colr;
      colg = t.colg;
      colb = t.colb;
    }
    model->m_ModelAlpha = fade;
    if (fade == 0.0f) model->SetFlag(VKF_HIDDEN);
    else model->ClrFlag(VKF_HIDDEN);
    WaveModel(&ml, amp, lambda, phase);
  }
  phase += speed;
  // 12.56637 is two full turns of the sine, so taking it off leaves the wave unchanged while phase
  // stays small.
  if (phase > 12.56637f) phase -= 12.56637f;
  else if (phase < -12.56637f) phase += 12.56637f;
}

void JQWaveAndFade::Restore() {
  // An act whose list was handed over has nothing to restore; this keeps JQWaveAndFadeON from
  // resetting models that JQWaveAndFadeOFF is still moving.
  if (!m_hasList) return;
  for (MODELLIST &ml : modellist) {
    VKModel *model = ml.model;
    VKMesh *mesh = model ? model->GetMesh() : nullptr;
    if (!mesh) continue;
    if (mesh->m_pVertPos) {
      // The mesh may have been exchanged since the copy was taken, so only as many vertices as
      // both have are written.
      const int32_t n = std::min<int32_t>(mesh->m_nNumVert, (int32_t)ml.savedvertices.size());
      std::copy(ml.savedvertices.begin(), ml.savedvertices.begin() + std::max(n, 0), mesh->m_pVertPos);
    }
    int32_t cn = 0;
    if (VKColorRGB *c = ColorList(model, cn)) {
      cn = std::min<int32_t>(cn, (int32_t)ml.savedcolors.size());
      std::copy(ml.savedcolors.begin(), ml.savedcolors.begin() + std::max(cn, 0), c);
    }
    if (JQTextModel *board = AsBoard(model)) {
      char none[1] = {0};
      board->Reset(none);
    }
  }
  modellist.clear();
  m_hasList = false;
}

void JQWaveAndFade::OnDeactivate() { Restore(); }

VKActFactory *JQWaveAndFadeON::GetActFactory() { return &JQWaveAndFadeONFactoryInstance; }
VKActFactory *JQWaveAndFadeON::Factory() { return &JQWaveAndFadeONFactoryInstance; }

void JQWaveAndFadeON::OnActivate() {
  // The base call takes the snapshot and sets the full wave; the faded starting values then
  // replace it, so this order matters.
  JQWaveAndFade::OnActivate();
  JQWaveAndFadeProps &t = Mp();
  const VKActProps *own = GetProps();
  // offtime exists only in the ON template, hence the check against that type before the cast. 0
  // means the wave is not switched off by this act.
  offtime = own && own->IsDerivedFrom(JQWaveAndFadeONFactoryInstance.m_nType)
                ? (int32_t) static_cast<const JQWaveAndFadeONProps *>(own)->offtime
                : 0;
  kikapcsolo = offtime ? TRFindActAs<JQWaveAndFadeOFF>(GetOwner(), JQWaveAndFadeOFFFactoryInstance.m_nType)
                       : nullptr;
  amp = t.fadedamp;
  phase = t.fadedphase;
  lambda = t.fadedlambda;
  speed = t.fadedspeed;
  fade = 0.0f;
  state = 1;
}

void JQWaveAndFadeON::Execute() {
  // The frame is drawn with the values set on the previous call; those computed below take effect
  // on the next one.
  JQWaveAndFade::Execute();
  JQWaveAndFadeProps &t = Mp();
  if (state == 1) {
    // A quarter sine makes the wave change quickly at first and then settle: halfway through,
    // about 71 percent is reached, while the opacity rises evenly.
    const float s = VKSin(fadephase * VK_PI / 2.0f);
    amp = t.fadedamp + (t.amp - t.fadedamp) * s;
    lambda = t.fadedlambda + (t.lambda - t.fadedlambda) * s;
    speed = t.fadedspeed + (t.speed - t.fadedspeed) * s;
    fadephase += fadestep;
    if (fadephase >= 1.0f) {
      fadephase = 1.0f;
      state = 2;
    }
    fade = fadephase;
  } else if (state == 2 && offtime != 0) {
    // When the countdown ends, the OFF act found at activation is flagged active; its OnActivate
    // then takes over from here.
    if (--offtime == 0)
      if (JQWaveAndFadeOFF *off = kikapcsolo) off->SetFlag(VKF_ACTIVE);
  }
}

VKActFactory *JQWaveAndFadeOFF::GetActFactory() { return &JQWaveAndFadeOFFFactoryInstance; }
VKActFactory *JQWaveAndFadeOFF::Factory() { return &JQWaveAndFadeOFFFactoryInstance; }

void JQWaveAndFadeOFF::OnActivate() {
  JQWaveAndFadeProps &t = Mp();
  JQWaveAndFadeON *on = TRFindActAs<JQWaveAndFadeON>(GetOwner(), JQWaveAndFadeONFactoryInstance.m_nType);
  bekapcsolo = on;
  if (on) {
    // The saved shapes move over so that they are restored once, when this act ends. The ON act is
    // left without a list and its own deactivation changes nothing.
    modellist = std::move(on->modellist);
    m_hasList = on->m_hasList;
    on->modellist.clear();
    on->m_hasList = false;
    // The wave as it stands now becomes the start of the fade-out, so switching in the middle of a
    // fade-in causes no jump.
    t.amp = on->amp;
    t.lambda = on->lambda;
    t.speed = on->speed;
    t.colr = on->colr;
    t.colg = on->colg;
    t.colb = on->colb;
    t.contrast = (float)on->Mp().contrast;
    // Carrying on with the same phase keeps the wave moving smoothly across the change of acts.
    phase = on->phase;
    fade = on->fade;
    on->ClrFlag(VKF_ACTIVE);
  }
  state = 1;
  fadestep = t.fadetime ? 1.0f / (float)(int32_t)t.fadetime : 1.0f;
  fadephase = 0.0f;
  amp = t.amp;
  lambda = t.lambda;
  speed = t.speed;
  colr = t.colr;
  colg = t.colg;
  colb = t.colb;
}

void JQWaveAndFadeOFF::Execute() {
  JQWaveAndFade::Execute();
  JQWaveAndFadeProps &t = Mp();
  if (state != 1) return;
  // Blends evenly from the values taken over at activation to the faded ones; the base Execute
  // uses the result on the next frame.
  amp = t.amp + (t.fadedamp - t.amp) * fadephase;
  lambda = t.lambda + (t.fadedlambda - t.lambda) * fadephase;
  speed = t.speed + (t.fadedspeed - t.speed) * fadephase;
  fadephase += fadestep;
  if (fadephase >= 1.0f) {
    fadephase = 1.0f;
    state = 0;
    Deactivate(1);
  }
  fade = 1.0f - fadephase;
}

void JQWaveAndFadeOFF::OnDeactivate() { JQWaveAndFade::OnDeactivate(); }

// --- collision-sphere rings --------------------------------------------------------------

JQProjColliSpheresProps::JQProjColliSpheresProps() {
  JQ_PROJCOLLISPHERES_FIELDS(VK_FIELD_DEFAULT)
}

VKActFactory *JQProjColliSpheres::GetActFactory() { return &JQProjColliSpheresFactoryInstance; }
VKActFactory *JQProjColliSpheres::Factory() { return &JQProjColliSpheresFactoryInstance; }

// Links a flat three-circle ring to b and returns it, or null when the ring could not be made or b
// is null.
QVRing *JQProjColliSpheres::CreateRing(VKBrick *b, const VKVect &centre, float radius, float red, float green,
                                       float blue) {
  auto *ring = static_cast<QVRing *>(QVCreateBrick(QVRing::Factory()));
  if (!ring || !b) {
    delete ring;
    return nullptr;
  }
  const JQProjColliSpheresProps &t = VKTemplateOf<JQProjColliSpheresProps>(this, JQProjColliSpheresFactoryInstance);
  // At least one segment (the ring divides by the count), at most the
  // ring's own limit.
  const int32_t n = std::clamp<int32_t>(t.sides, 1, 256);
  ring->SetFlag(VKF_MTXDIRTY);
  b->Link(ring, 1);
  ring->m_polynum = n;
  // A radius of 2 gives circles at 0.1, 1.8 and 2, so the bright outer edge is a narrow band.
  ring->m_innerrad = 0.05f * radius;
  ring->m_middlerad = 0.9f * radius;
  ring->m_outerrad = radius;
  ring->m_innercolor = VKColorRGBfl{0.7f * red, 0.7f * green, 0.7f * blue};
  ring->m_midcolor = VKColorRGBfl{0.2f * red, 0.2f * green, 0.2f * blue};
  ring->m_outercolor = VKColorRGBfl{red, green, blue};
  ring->m_uvadd = VKTexPos{0, 0};
  ring->m_uvspeed = VKTexPos{0, 0};
  ring->m_RenderType = 1;
  ring->m_NumMaterial = 1;
  ring->m_NumTriSet = 1;
  // Each of the three circles repeats its first vertex to close, and the two bands take 2 * n
  // triangles each: 12 sides give 48 triangles and 39 vertices.
  ring->m_NumTri = n * 4;
  ring->m_NumVert = (n + 1) * 3;
  ring->m_StripSize = (n + 1) * 4 + 2;
  ring->m_Transparency = 0.0f;
  ring->m_Alloc |= QVALLOC_STRIP;
  ring->m_RenderSetting = 0x60;
  ring->mtx.m_Value.t.x = centre.x;
  ring->mtx.m_Value.t.y = centre.y;
  ring->mtx.m_Value.t.z = centre.z;
  // Init comes after the counts, radii and colours have been set on the ring.
  ring->Init();
  ring->InvalidatePos();
  return ring;
}

void JQProjColliSpheres::OnActivate() {
  const JQProjColliSpheresProps &t = VKTemplateOf<JQProjColliSpheresProps>(this, JQProjColliSpheresFactoryInstance);
  VKBrick *owner = GetOwner();
  ringlist.clear();
  ringcount = 0;
  saverendset = 0;
  if (!owner) return;
  const float scale = owner->GetAbsMatrix().GetScale();
  if (VKModel *m = AsModel(owner)) {
    // The old setting is kept for OnDeactivate, where 0 stands for nothing saved.
    saverendset = m->m_RenderSetting;
    m->m_RenderSetting = saverendset | 0x2800000;
  }
  const int32_t sphere = VKPrimSphereFactoryInstance.m_nType;
  for (VKPrim *p = owner->GetFirstPrim(); p; p = p->GetNext()) ringcount += p->IsDerivedFrom(sphere) ? 1 : 0;
  if (!ringcount) return;
  ringlist.reserve((size_t)ringcount);
  for (VKPrim *p = owner->GetFirstPrim(); p; p = p->GetNext()) {
    if (!p->IsDerivedFrom(sphere)) continue;
    auto *s = static_cast<VKPrimSphere *>(p);
    const VKVect c = s->c;
    // A ring that could not be made is stored as a null entry, which OnDeactivate skips.
    ringlist.emplace_back(CreateRing(owner, c, s->r * scale, t.colr, t.colg, t.colb));
  }
}

void JQProjColliSpheres::OnDeactivate() {
  VKModel *m = AsModel(GetOwner());
  if (saverendset != 0 && m) m->m_RenderSetting = saverendset;
  for (VKHandleRef<QVRing> &r : ringlist)
    if (QVRing *ring = r) VKBrick::DeleteTree(ring);
  ringlist.clear();
  ringcount = 0;
}
