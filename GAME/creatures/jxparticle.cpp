// The particle-system bricks.
#include "GAME/creatures/jxparticle.h"

#include <cmath>

#include "GAME/core/gamemsg.h"
#include "GAME/core/creaturekit.h"
#include "GAME/player/player.h"
#include "GAME/creatures/movclass.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkrender.h"
#include "VK/vkres.h"

namespace {

// The most records a particle brick keeps, whatever rates level data gives.
constexpr int32_t kMaxRecords = 1 << 16;

// The ring capacity for a rate and a frame count, kept within 1 ..
// kMaxRecords.
int32_t Capacity(float maxrate, float initrate, int32_t n) {
  // The emission rate starts at initrate and is steered to maxrate, so the larger of the two sizes
  // the ring.
  const float rate = maxrate > initrate ? maxrate : initrate;
  const float c = rate * (float)n;
  // Written as a negation so that a NaN from level data also ends here. The single slot is the one
  // that stays free, so such a brick emits nothing.
  if (!(c > 0)) return 1;
  // Compared as a float before the cast, since converting a float too large for int32_t is
  // undefined.
  if (c >= (float)(kMaxRecords - 1)) return kMaxRecords;
  return (int32_t)c + 1;
}

// Live records of a ring.
int32_t Live(int32_t beg, int32_t end, int32_t max) {
  // A wrapped ring has end before beg: beg 8, end 3, max 10 gives -5 + 10 = 5 live records.
  const int32_t n = end - beg;
  return n < 0 ? n + max : n;
}

// The slot the births of this frame end at: end + rate, wrapped, births
// limited to the free slots of the ring (one stays free, so that a full ring
// is not read as empty).
int32_t BirthEnd(int32_t beg, int32_t end, int32_t max, float rate) {
  // Only the whole part of the rate is born; the callers carry the fraction over. With beg 8, end
  // 3, max 10 and rate 6.7, the 6 births are cut to the 4 free slots and the result is 7.
  int32_t births = VKTruncToInt(rate);
  const int32_t room = max - 1 - Live(beg, end, max);
  if (births > room) births = room;
  if (births < 0) births = 0;
  int32_t k = end + births;
  // One subtraction is enough, because births stay below max.
  if (k >= max) k -= max;
  return k;
}

// The damage test runs on counter multiples of the frequency; a frequency
// of 0 or below counts 1.
bool DamageFrame(int32_t freq) {
  if (freq <= 0) freq = 1;
  const uint32_t frames = (uint32_t)TRExecFrame();
  return frames % (uint32_t)freq == 0;
}

void Hurt(float damage) { TRSendDamage(trZuvo, damage); }

// Whether the drawing is left out for "raw": only under water.
bool DryCamera(int32_t raw) {
  if (!raw) return false;
  VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  // Without an active camera the view counts as dry, so a "raw" brick is not drawn.
  return !cam || !cam->IsUnderWater();
}

// The pause after a burst: the delay plus a draw modulo the random part
// (no draw when that is 0 or below).
int32_t Pause(int32_t delay, int32_t rnd) {
  if (rnd <= 0) return delay;
  return delay + VKNextRandom() % rnd;
}

VKColorRGB Rule(float r, float g, float b, uint8_t a = 128) {
  return VKColorRGB{VKColorByte(r), VKColorByte(g), VKColorByte(b), a};
}

// The frame both father-following bricks share: the father recorded on the
// first frame (the brick moved under the world root when `link` is set),
// the pause counter, emission while `time` is not 0 from the brick's own
// matrix times the father's world matrix (emit(slot, M)), the next pause
// scheduled, every live particle updated (update(slot)), expired ones
// dropped from the front, and the end once the ring is empty.
template <class B, class Props, class Emit, class Update>
void FatherFrame(B &b, const Props &p, QVDeathTest &father, int32_t &fsernum, bool &started, bool link, Emit emit,
                 Update update) {
  if (!started) {
    started = true;
    VKBrick *parent = b.GetParent();
    father.Init(parent);
    // The serial number is kept beside the id so that a different brick found under the father's
    // id is not taken for the father.
    fsernum = parent ? parent->GetSerialNum() : 0;
    // The local matrix is the offset from the father and is multiplied by the father's world
    // matrix at each birth, so it must come through the relinking unchanged.
    const VKMatrix saved = b.mtx.m_Value;
    if (link && vkpGame && vkpGame->GetRoot() && parent != vkpGame->GetRoot()) b.Link(vkpGame->GetRoot());
    b.mtx.m_Value = saved;
    b.InvalidatePos(0);
  }
  // count is -1 when no pause runs. A pause of 3 goes 2, 1, 0, and the burst starts in the frame
  // that reaches 0.
  if (b.count != -1 && b.count != 0) b.count -= 1;
  if (b.count == 0) {
    b.time = (float)(int32_t)p.period;
    b.count = -1;
  }
  VKBrick *fb = nullptr;
  const bool gone = father.Died(fb) || !fb || fb->GetSerialNum() != fsernum;
  // Losing the father stops the births, but particles already in flight live out their time.
  if (gone) b.time = 0;
  // Counted down before the emission test, so a period of 5 emits on 4 frames, with time at 4, 3,
  // 2 and 1. A negative period is not counted down and emits until the father is gone.
  if (b.time > 0) b.time -= 1.0f;
  if (b.time != 0) {
    // A missing father has set time to 0 above, so fb can be used without a check in this branch.
    const int32_t k = BirthEnd(b.beg, b.end, b.maxcount, b.rate);
    for (int32_t i = b.end; i != k; i = i + 1 < b.maxcount ? i + 1 : 0) {
      VKMatrix M;
      M.Multiply(b.mtx.m_Value, fb->GetAbsMatrix());
      emit(i, M);
    }
    b.end = k;
    float r = b.initrate;
    Kozelit(p.maxrate, r, p.ratemod);
    b.initrate = r;
    // Carries the unborn fraction to the next frame. A steady rate of 0.75 goes 0.75, 1.5, 1.25,
    // 1.0 and so gives 0, 1, 1, 1 births: 3 in 4 frames.
    b.rate = b.initrate + (b.rate - (float)VKTruncToInt(b.rate));
  } else if (!gone && p.delay != -1 && b.count == -1) {
    // Runs once per pause, as count then leaves -1. The emission rate also returns to the
    // template's start value, so the next burst builds up afresh.
    b.count = VKTruncToInt((float)(int32_t)p.delay + TRRandFrac() * (float)(int32_t)p.delayrnd);
    b.initrate = (float)p.initrate;
    b.rate = b.initrate;
  }
  // Newborn records are updated in their birth frame too. Dropping expired ones from the front
  // alone works because all records of a brick start with the same lifetime, so the oldest run out
  // first.
  for (int32_t i = b.beg; i != b.end; i = i + 1 < b.maxcount ? i + 1 : 0) update(i);
  while (b.beg != b.end && b.parts[b.beg].time <= 0) b.beg = b.beg + 1 < b.maxcount ? b.beg + 1 : 0;
  // The brick stays until its last particle is gone. A lost father deletes it whatever "destroy"
  // says, because there is nothing left to emit from.
  if (b.beg == b.end && b.time == 0 && (p.delay == -1 || gone)) {
    if (p.destroy || gone)
      b.SetFlag(VKF_DELETE);
    else
      b.Deactivate();
  }
}

}  // namespace

// --- JXParticle ----------------------------------------------------------------------------------

JXParticleFactory JXParticleFactoryInstance("JXParticle", &VK3dSpriteFactoryInstance);

VK_PROP(JXParticle, VKPropReal, initrate)
VK_REGISTER_TEMPLATE_FIELDS(JXParticle, JX_PARTICLE_FIELDS)

JXParticleProps::JXParticleProps() {
  // initrate is a property of both brick and template, so it is kept out of the shared field list
  // and needs its default set by hand.
  initrate = 1.0f;
  JX_PARTICLE_FIELDS(VK_FIELD_DEFAULT)
}

JXParticle::JXParticle() { initrate = 1.0f; }

JXParticle::~JXParticle() { delete[] m_parts; }

VKBrickFactory *JXParticle::GetBrickFactory() { return &JXParticleFactoryInstance; }
VKBrickFactory *JXParticle::Factory() { return &JXParticleFactoryInstance; }

const JXParticleProps &JXParticle::P() const {
  static const JXParticleProps defaults;
  VKBrickProps *t = GetProps();
  // The cast is valid only for a template of this class or one derived from it; with another or
  // none, the shared defaults stand in.
  if (t && t->IsDerivedFrom(JXParticleFactoryInstance.m_nType)) return *static_cast<const JXParticleProps *>(t);
  return defaults;
}

int32_t JXParticle::Count() const { return m_parts ? Live(m_beg, m_end, m_maxcount) : 0; }

void JXParticle::Init(VKBrickProps *props) {
  VK3dSprite::Init(props);
  const JXParticleProps &p = P();
  const int32_t span = p.born + p.life + p.death;
  // A single burst shorter than a particle's life can have at most its own frames' births alive,
  // so the period sizes the ring. For period 10 and span 40 n is 12, and a top rate of 3 gives 37
  // slots; otherwise n would be 42.
  const int32_t n = (p.delay == -1 && p.period != -1 && p.period < span) ? p.period + 2 : span + 2;
  m_maxcount = Capacity(p.maxrate, initrate, n);

  VKModel *model = GetModel();
  if (model && vkCache) {
    auto *mesh = new VKMesh;
    // The mesh is made once for a full ring, four vertices and two triangles a slot. Later frames
    // change just the counts in the triangle set and the vertex data.
    const int32_t nv = 4 * m_maxcount, nt = 2 * m_maxcount;
    mesh->SetVertPos(nullptr, nv, 1);
    mesh->SetVertColor(nullptr, nv, 1);
    mesh->SetVertUV(nullptr, nv, 1);
    // Alpha exists only without uvcf; with uvcf m_vertalpha stays null and Render fades by
    // darkening the colours.
    if (!p.uvcf) mesh->SetVertAlpha(nullptr, nv, 1);
    mesh->SetTri(nullptr, nt, 1);
    VKTriSet set{};
    mesh->SetTriSet(&set, 1, 1);
    mesh->SetMats(nullptr, 1, 1);
    if (mesh->m_idMats && mesh->m_nNumMaterial > 0) mesh->m_idMats[0].Change(m_MaterialID.GetID());
    m_vertpos = mesh->m_pVertPos;
    m_vertcolor = mesh->m_pVertColor;
    m_vertuv = mesh->m_pVertUV;
    m_vertalpha = mesh->m_pVertAlpha;
    m_triset = mesh->m_pTriSet;
    for (int32_t j = 0; j < m_maxcount; j++) {
      VKTriangle *t = mesh->m_pTri + 2 * j;
      // The two triangles share the edge between corners 1 and 2. The corner order must match the
      // texture corners below and the positions Render writes.
      t[0] = VKTriangle{4 * j, 4 * j + 2, 4 * j + 1};
      t[1] = VKTriangle{4 * j + 1, 4 * j + 2, 4 * j + 3};
      m_vertuv[4 * j] = VKTexPos{0, 0};
      m_vertuv[4 * j + 1] = VKTexPos{1, 0};
      m_vertuv[4 * j + 2] = VKTexPos{0, 1};
      m_vertuv[4 * j + 3] = VKTexPos{1, 1};
    }
    for (int32_t i = 0; i < nv; i++) {
      m_vertpos[i] = VKVect{};
      m_vertcolor[i] = VKColorRGB{0, 0, 0, 128};
      if (m_vertalpha) m_vertalpha[i] = 0;
    }
    // The bounds are set once here and do not follow the particles, so boundingrad must cover the
    // whole reach of the cloud.
    const float r = p.boundingrad;
    mesh->m_Sphere.c = VKVect{};
    mesh->m_Sphere.r = r;
    mesh->m_Extent = VKBox{-r, -r, -r, r, r, r};
    const int32_t id = vkCache->AddEntry(mesh);
    // An id of 0 means the cache did not take the mesh, so it is freed here. The borrowed array
    // pointers must be cleared with it, as Execute and Render test them before use.
    if (id) {
      m_Mesh.Change(id);
      model->SetMesh(id);
    } else {
      delete mesh;
      m_vertpos = nullptr;
      m_vertcolor = nullptr;
      m_vertuv = nullptr;
      m_vertalpha = nullptr;
      m_triset = nullptr;
    }
    model->m_RenderSetting = (int32_t)m_RenderSetting;
    model->m_DynamicLights = (int32_t)m_DynamicLights;
  }
  if (m_triset) {
    // Nothing is to be drawn before the first Execute has set the live counts.
    m_triset->m_nNumVert = 0;
    m_triset->m_nNumTri = 0;
  }

  m_state = 0;
  delete[] m_parts;
  m_parts = new fsztdjm2[(size_t)m_maxcount];
  m_beg = m_end = 0;
  m_time = p.period;
  m_rate = initrate;
  m_lifespan = span;
  // These are ages, not durations: born 4 and life 10 give 4 and 14, and m_lifespan closes the row
  // with death added.
  m_borntime = p.born;
  m_lifetime = p.born + p.life;
  m_gravity = VKVect{0, p.gravity, 0, 0};
}

// Without a starting position the first frame would take the brick's whole distance from the
// origin for a movement.
void JXParticle::OnActivate() { m_parentoldpos = GetAbsMatrix().t; }

// Restarts the emission in the ring Init allocated. The size is not worked out again; BirthEnd
// keeps a higher rate within it.
void JXParticle::NewInit() {
  const JXParticleProps &p = P();
  m_time = p.period;
  m_beg = m_end = 0;
  initrate = (float)p.initrate;
  m_rate = initrate;
  m_state = 0;
  m_parentoldpos = GetAbsMatrix().t;
}

void JXParticle::CreateParticle(int i) {
  const JXParticleProps &p = P();
  fsztdjm2 &q = m_parts[i];
  const float u1 = TRRandFrac(), u2 = TRRandFrac(), u3 = TRRandFrac();
  // Relative to the brick's position, in a box along the world axes: a draw of 0.75 with px 4
  // gives 4 * 0.5 = 2.
  q.pos = VKVect{p.px * (2 * u1 - 1), p.py * (2 * u2 - 1), p.pz * (2 * u3 - 1), 0};
  float pitch, yaw;
  GetAbsMatrix().vz.GetAngle(pitch, yaw);
  // angle is the full width of the spread, so a direction leaves the brick's Z by up to half of it
  // in pitch and in yaw.
  pitch += p.angle * (TRRandFrac() - 0.5f);
  yaw += p.angle * (TRRandFrac() - 0.5f);
  VKVect dir;
  dir.SetAngle(pitch, yaw);
  q.speed = dir * (p.startspeed + p.startspeedrnd * (2 * TRRandFrac() - 1));
  q.rot = TRRandFrac() * p.startanglernd;
  q.rotspeed = 2 * p.startrotspeed + p.startrotspeedrnd * (2 * TRRandFrac() - 1);
  // Stores half the diagonal of a unit square times the scale, because Render places the corners
  // by their distance from the centre. Scale 2 gives 1.414 and a square of side 2.
  q.sclx = (p.startxscale + TRRandFrac() * p.startxscalernd) * 0.707f;
  if (p.type != 0)
    q.scly = (p.startyscale + TRRandFrac() * p.startyscalernd) * 0.707f;
  else
    q.scly = q.sclx;
  q.time = 0;
  q.fade = 0;
}

void JXParticle::UpdateParticle(int i) {
  const JXParticleProps &p = P();
  fsztdjm2 &q = m_parts[i];
  // time is an age counting up here. The record that has expired is the one at m_beg, since all
  // share one lifespan and were born in ring order, so moving m_beg on by one drops it.
  if (q.time >= m_lifespan) {
    if (++m_beg >= m_maxcount) m_beg = 0;
    return;
  }
  // Positions are relative to the brick, so its own movement is taken off to leave the particle
  // where it was in the world.
  q.pos += q.speed - m_parentmove;
  q.speed += m_gravity;
  q.speed *= p.speedmul;
  q.rot += q.rotspeed;
  q.rotspeed *= p.rotmul;
  q.sclx *= p.scalemul;
  q.scly *= p.scalemul;
  // With born 4, life 10 and death 5, age 1 gives 0.25, ages 4 to 13 give 1 and age 16 gives 1 - 2
  // / 5 = 0.6. A born or death of 0 skips its branch, so neither division meets a zero.
  if (q.time < m_borntime)
    q.fade = (float)q.time / (float)m_borntime;
  else if (q.time < m_lifetime)
    q.fade = 1.0f;
  else
    q.fade = 1.0f - (float)(q.time - m_lifetime) / (float)(int32_t)p.death;
  q.time += 1;
}

void JXParticle::Execute() {
  if (!m_parts) return;
  const JXParticleProps &p = P();
  const VKVect P0 = GetAbsMatrix().t;
  m_parentmove = P0 - m_parentoldpos;
  // State 0 emits and state 1 pauses, both timed by m_time. A period of 5 emits on 5 frames here;
  // the frame that finds 0 switches over, and -1 then marks that no further burst follows.
  if (m_state == 0) {
    if (m_time == 0) {
      m_time = p.delay == -1 ? -1 : Pause(p.delay, p.delayrnd);
      m_state = 1;
    } else {
      const int32_t k = BirthEnd(m_beg, m_end, m_maxcount, m_rate);
      for (int32_t i = m_end; i != k; i = i + 1 < m_maxcount ? i + 1 : 0) CreateParticle(i);
      m_end = k;
      float rate = initrate;
      Kozelit(p.maxrate, rate, p.ratemod);
      initrate = rate;
      m_rate = initrate + (m_rate - (float)VKTruncToInt(m_rate));
      m_time -= 1;
    }
  } else if (m_time == -1) {
    if (m_beg == m_end) {
      if (p.destroy)
        SetFlag(VKF_DELETE);
      else
        Deactivate();
    }
  } else if (m_time == 0) {
    m_time = p.period;
    m_state = 0;
  } else {
    m_time -= 1;
  }
  const int32_t last = m_end;
  // The walk uses its own index because UpdateParticle may move m_beg on.
  for (int32_t i = m_beg; i != last; i = i + 1 < m_maxcount ? i + 1 : 0) UpdateParticle(i);
  if (p.bant && trZuvo && DamageFrame(p.bantfreq)) {
    const VKVect &player = trZuvo->mtx.m_Value.t;
    for (int32_t i = m_beg; i != m_end; i = i + 1 < m_maxcount ? i + 1 : 0) {
      const VKVect d = player - (m_parts[i].pos + P0);
      // banttav is compared with the squared distance, so a reach of 3 needs 9. Every particle
      // within reach deals the damage separately.
      if (d.x * d.x + d.y * d.y + d.z * d.z < p.banttav) Hurt(p.damage);
    }
  }
  m_parentoldpos = P0;
  if (m_triset) {
    // Render packs the live particles at the front of the mesh, so the live count alone tells how
    // much of it to draw.
    m_triset->m_nNumVert = Count() * 4;
    m_triset->m_nNumTri = Count() * 2;
  }
}

void JXParticle::Render(VKMatrix &m) {
  VKModel *model = GetModel();
  if (!m_parts || !model || !m_vertpos || DryCamera(P().raw)) return;
  const JXParticleProps &p = P();
  VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  if (!cam) return;
  const VKMatrix &K = cam->GetAbsMatrix();
  const VKVect X = K.vx, Y = K.vy;
  int32_t j = 0;
  // j counts drawn particles while i is the ring slot; after a wrap they differ, and the vertices
  // must stay contiguous from 0.
  for (int32_t i = m_beg; i != m_end; i = i + 1 < m_maxcount ? i + 1 : 0, j++) {
    const fsztdjm2 &q = m_parts[i];
    float s, c;
    // The eighth of a turn puts the corners of an unrotated particle on the diagonals, so its
    // sides lie along the camera's X and Y.
    VKSinCos(q.rot - 0.7853981f, s, c);
    const VKVect D1 = X * (c * q.sclx) + Y * (s * q.scly);
    const VKVect D2 = -X * (s * q.sclx) + Y * (c * q.scly);
    m_vertpos[4 * j] = q.pos - D1;
    m_vertpos[4 * j + 1] = q.pos + D2;
    m_vertpos[4 * j + 2] = q.pos - D2;
    m_vertpos[4 * j + 3] = q.pos + D1;
    for (int k = 0; k < 4; k++) {
      VKColorRGB &col = m_vertcolor[4 * j + k];
      if (!p.uvcf) {
        col.r = VKColorByte(p.vcr);
        col.g = VKColorByte(p.vcg);
        col.b = VKColorByte(p.vcb);
        if (m_vertalpha) m_vertalpha[4 * j + k] = q.fade;
      } else {
        col.r = VKColorByte(p.vcr * q.fade);
        col.g = VKColorByte(p.vcg * q.fade);
        col.b = VKColorByte(p.vcb * q.fade);
      }
    }
  }
  VKMatrix L = m;
  // The corners already follow the camera's axes, so the brick's own rotation must not turn them
  // again; its position is still needed.
  L.ClearRotation();
  if (VKRenderSystem *r = VKGetRenderSystem()) r->RenderModel(model, L);
}

// --- JXOldParticle -------------------------------------------------------------------------------

JXOldParticleFactory JXOldParticleFactoryInstance("JXOldParticle", &VK3dSpriteFactoryInstance);

VK_PROP(JXOldParticle, VKPropReal, initrate)
VK_REGISTER_TEMPLATE_FIELDS(JXOldParticle, JX_PARTICLE_FIELDS)

JXOldParticleProps::JXOldParticleProps() {
  initrate = 1.0f;
  JX_PARTICLE_FIELDS(VK_FIELD_DEFAULT)
}

JXOldParticle::JXOldParticle() {
  initrate = 1.0f;
  prevy = VKVect{0, 1, 0, 0};
}

VKBrickFactory *JXOldParticle::GetBrickFactory() { return &JXOldParticleFactoryInstance; }
VKBrickFactory *JXOldParticle::Factory() { return &JXOldParticleFactoryInstance; }

const JXOldParticleProps &JXOldParticle::P() const {
  static const JXOldParticleProps defaults;
  VKBrickProps *t = GetProps();
  if (t && t->IsDerivedFrom(JXOldParticleFactoryInstance.m_nType)) return *static_cast<const JXOldParticleProps *>(t);
  return defaults;
}

int32_t JXOldParticle::Count() const { return parts ? Live(beg, end, maxcount) : 0; }

void JXOldParticle::FreeParts() {
  delete[] parts;  // the records give their material clones back
  parts = nullptr;
  delete[] vcolors;
  vcolors = nullptr;
}

void JXOldParticle::Allocate() {
  const JXOldParticleProps &p = P();
  const int32_t span = p.life + p.death;
  const int32_t n = (p.delay == -1 && p.period != -1 && p.period < span) ? p.period + 1 : span + 1;
  FreeParts();
  maxcount = Capacity(p.maxrate, initrate, n);
  parts = new fsztdjm[(size_t)maxcount];
  // Particles share one mesh and are drawn one after another, so what differs between them is kept
  // per slot: four vertex colours with uvcf, otherwise a material clone with its own transparency.
  if (p.uvcf) {
    vcolors = new VKColorRGB[(size_t)maxcount][4];
    const VKColorRGB c = p.vcr == -1.0f ? VKColorRGB{1, 1, 1, 128} : Rule(p.vcr, p.vcg, p.vcb);
    for (int32_t i = 0; i < maxcount; i++)
      for (int k = 0; k < 4; k++) vcolors[i][k] = c;
  } else {
    VKMaterial *own = oldmatid && vkCache ? VKMaterialOf(vkCache->GetRes(oldmatid)) : nullptr;
    for (int32_t i = 0; i < maxcount && own; i++) parts[i].matid.Change(own->CreateClone());
  }
}

void JXOldParticle::Init(VKBrickProps *props) {
  VK3dSprite::Init(props);
  const JXOldParticleProps &p = P();
  prevy = VKVect{0, 1, 0, 0};
  rate = initrate;
  beg = end = 0;
  time = (float)(int32_t)p.period;
  count = -1;
  VKModel *model = GetModel();
  if (model) {
    model->m_RenderSetting = (int32_t)m_RenderSetting;
    model->m_DynamicLights = (int32_t)m_DynamicLights;
    // A mesh of its own lets the colours be switched without touching other users of the model's
    // mesh.
    m_SpriteMesh.Change(model->CloneMesh(0));
  }
  if (p.uvcf) {
    if (model) model->m_RenderSetting = (int32_t)((uint32_t)(int32_t)model->m_RenderSetting | (uint32_t)VKRS_PARTICLE);
  } else {
    // Must be noted before Allocate, which clones this material, and before Render, which puts the
    // clones into m_MaterialID.
    oldmatid = m_MaterialID.GetID();
    m_OldMat.Change(oldmatid);
    VKMesh *mesh = VKMeshOf(m_SpriteMesh.GetRes());
    if (p.vcr != -1.0f && mesh && mesh->GetNumVert() > 0) {
      m_MeshColors = new VKColorRGB[(size_t)mesh->GetNumVert()];
      for (int32_t i = 0; i < mesh->GetNumVert(); i++) m_MeshColors[i] = Rule(p.vcr, p.vcg, p.vcb);
      // Kept so that the destructor can hand the mesh its own colour array back.
      m_SavedColors = mesh->m_pVertColor;
      mesh->MorphVertColor(m_MeshColors);
    }
  }
  Allocate();
}

JXOldParticle::~JXOldParticle() {
  // The mesh may still point at one of this brick's colour arrays, so its own array goes back
  // before they are freed. The original material is likewise restored before the clones are
  // released.
  VKMesh *mesh = VKMeshOf(m_SpriteMesh.GetRes());
  if (mesh && parts && vcolors)
    for (int32_t i = 0; i < maxcount; i++)
      if (mesh->m_pVertColor == vcolors[i]) mesh->MorphVertColor(m_SavedColors);
  if (mesh && m_MeshColors && mesh->m_pVertColor == m_MeshColors) mesh->MorphVertColor(m_SavedColors);
  delete[] m_MeshColors;
  if (oldmatid && m_MaterialID.GetID() != oldmatid) m_MaterialID.m_ID.Change(oldmatid);
  FreeParts();
}

void JXOldParticle::NewInit(int mode) {
  rate = initrate;
  beg = end = 0;
  time = (float)(int32_t)P().period;
  // A count of 0 makes the next frame start a burst at once, without a pause.
  count = 0;
  // Mode 1 builds the records anew for the current rate, colour arrays
  // included.
  if (mode == 1) Allocate();
}

void JXOldParticle::Emit(int i, const VKMatrix &M) {
  const JXOldParticleProps &p = P();
  fsztdjm &q = parts[i];
  const float u1 = TRRandFrac(), u2 = TRRandFrac(), u3 = TRRandFrac();
  // Kept in world space, unlike JXParticle's positions, so later movement of the father does not
  // carry the particle along.
  q.pos = M.t + VKVect{p.px * (2 * u1 - 1), p.py * (2 * u2 - 1), p.pz * (2 * u3 - 1), 0};
  float pitch, yaw;
  M.vz.GetAngle(pitch, yaw);
  pitch += p.angle * (TRRandFrac() - 0.5f);
  yaw += p.angle * (TRRandFrac() - 0.5f);
  VKVect dir;
  dir.SetAngle(pitch, yaw);
  q.speed = dir * (p.startspeed + p.startspeedrnd * (2 * TRRandFrac() - 1));
  q.rotspeed = p.startrotspeed + p.startrotspeedrnd * (2 * TRRandFrac() - 1);
  q.rot = TRRandFrac() * VK_2PI_LOW;
  q.sclx = p.startxscale + TRRandFrac() * p.startxscalernd;
  q.scly = p.startyscale + TRRandFrac() * p.startyscalernd;
  q.time = p.life + p.death;
  if (!p.uvcf) {
    VKMaterial *own = oldmatid && vkCache ? VKMaterialOf(vkCache->GetRes(oldmatid)) : nullptr;
    VKMaterial *clone = q.matid.GetID() ? VKMaterialOf(q.matid.GetRes()) : nullptr;
    // Slots are reused, and the last particle here left the clone faded; the colours below are
    // reset for the same reason.
    if (own && clone) clone->transparency = own->transparency;
  } else if (vcolors) {
    for (int k = 0; k < 4; k++) vcolors[i][k] = Rule(p.vcr, p.vcg, p.vcb);
  }
}

void JXOldParticle::Update(int i) {
  const JXOldParticleProps &p = P();
  fsztdjm &q = parts[i];
  q.speed.y += p.gravity;
  q.pos += q.speed;
  q.speed *= p.speedmul;
  q.rot += q.rotspeed;
  q.rotspeed *= p.rotmul;
  q.sclx *= p.scalemul;
  q.scly *= p.scalemul;
  const int32_t freq = p.bantfreq > 0 ? (int32_t)p.bantfreq : 1;
  // Tested on the particle's own remaining time instead of the shared frame counter, so particles
  // of different ages hit on different frames.
  if (p.bant && trZuvo && q.time % freq == 0) {
    const VKVect d = q.pos - trZuvo->mtx.m_Value.t;
    if (d.GetLength2() < p.banttav) Hurt(p.damage);
  }
  q.time -= 1;
  if (q.time < p.death && p.death > 0) {
    const float t = (float)q.time, death = (float)(int32_t)p.death;
    if (!p.uvcf) {
      VKMaterial *clone = q.matid.GetID() ? VKMaterialOf(q.matid.GetRes()) : nullptr;
      // The fade builds on the previous frame's value. With death 4, a transparency of 0 goes
      // 0.25, 0.625, 0.906 and ends at 1; the colours below are multiplied by 0.75, 0.5, 0.25 and
      // 0 in turn.
      if (clone) clone->transparency = (death - t) / death + (t / death) * clone->transparency;
    } else if (vcolors) {
      VKColorRGB &c = vcolors[i][0];
      // c refers to the first corner, which the loop overwrites, so the faded colour is worked out
      // beforehand.
      const VKColorRGB f = Rule((float)c.r * (t / death), (float)c.g * (t / death), (float)c.b * (t / death), c.a);
      for (int k = 0; k < 4; k++) {
        vcolors[i][k].r = f.r;
        vcolors[i][k].g = f.g;
        vcolors[i][k].b = f.b;
      }
    }
  }
}

void JXOldParticle::Execute() {
  if (!parts) return;
  const JXOldParticleProps &p = P();
  // Read before the call, because FatherFrame sets m_Started and records the father in this same
  // frame.
  const bool first = !m_Started;
  FatherFrame(
      *this, p, m_Father, fsernum, m_Started, p.link != 0, [this](int i, const VKMatrix &M) { Emit(i, M); },
      [this](int i) { Update(i); });
  if (first) father = m_Father.id;
}

void JXOldParticle::Render(VKMatrix &) {
  const JXOldParticleProps &p = P();
  if (!parts || DryCamera(p.raw) || !vkpGame) return;
  VKMatrix K;
  vkpGame->GetCameraMatrix(K);
  // The remembered up direction leans a sixteenth of the way to world up each frame and is then
  // squared against the view axis. It thus still gives a usable up when the camera looks straight
  // up or down, and the sprites do not snap round.
  prevy += (VKVect{0, 1, 0, 0} - prevy) * 0.0625f;
  VKVect X;
  X.CrossProduct(prevy, K.vz);
  X.Normalize();
  prevy.CrossProduct(K.vz, X);
  prevy.Normalize();
  VKMatrix B;
  B.MakeIdentity();
  B.Create(X, prevy, K.vz);
  VKMesh *mesh = VKMeshOf(m_SpriteMesh.GetRes());
  for (int32_t i = beg; i != end; i = i + 1 < maxcount ? i + 1 : 0) {
    const fsztdjm &q = parts[i];
    B.t = VKVect{q.pos.x, q.pos.y, q.pos.z, 1.0f};
    if (!p.uvcf) {
      // Selects this particle's clone for Render2, which hands it to the mesh; the uvcf branch
      // switches the colour array instead.
      if (q.matid.GetID() && m_MaterialID.GetID() != q.matid.GetID()) m_MaterialID.m_ID.Change(q.matid.GetID());
    } else if (mesh && vcolors) {
      mesh->MorphVertColor(vcolors[i]);
    }
    m_Angle = q.rot;
    m_Scale = q.sclx;
    m_ScaleY = p.type == 0 ? q.sclx : q.scly;
    Render2(B);
  }
}

void JXOldParticle::Render2(VKMatrix &m) {
  VKModel *model = GetModel();
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  if (!mesh) return;
  if (mesh->GetMaterialID(0) != m_MaterialID.GetID() && mesh->m_idMats && mesh->m_nNumMaterial > 0)
    mesh->m_idMats[0].Change(m_MaterialID.GetID());
  // Works on a copy, so the matrix Render reuses for the next particle stays unscaled.
  VKMatrix L = m;
  L.Scale(m_Scale, m_ScaleY, 1.0f);
  // A centre of 0.5 gives no shift; other values move the sprite off the particle's position.
  L.TransR(VKVect{0.5f - m_CenterX, 0.5f - m_CenterY, 0.0f, 0.0f});
  L.ZRot(m_Angle);
  if (VKRenderSystem *r = VKGetRenderSystem()) r->RenderModel(model, L);
}

// --- JXModelParticle -----------------------------------------------------------------------------

JXModelParticleFactory JXModelParticleFactoryInstance("JXModelParticle", &VKModelFactoryInstance);

VK_PROP(JXModelParticle, VKPropReal, initrate)
VK_REGISTER_TEMPLATE_FIELDS(JXModelParticle, JX_MODELPARTICLE_FIELDS)

JXModelParticleProps::JXModelParticleProps() {
  initrate = 1.0f;
  JX_MODELPARTICLE_FIELDS(VK_FIELD_DEFAULT)
}

JXModelParticle::JXModelParticle() { initrate = 1.0f; }
JXModelParticle::~JXModelParticle() { delete[] parts; }

VKBrickFactory *JXModelParticle::GetBrickFactory() { return &JXModelParticleFactoryInstance; }
VKBrickFactory *JXModelParticle::Factory() { return &JXModelParticleFactoryInstance; }

const JXModelParticleProps &JXModelParticle::P() const {
  static const JXModelParticleProps defaults;
  VKBrickProps *t = GetProps();
  if (t && t->IsDerivedFrom(JXModelParticleFactoryInstance.m_nType))
    return *static_cast<const JXModelParticleProps *>(t);
  return defaults;
}

int32_t JXModelParticle::Count() const { return parts ? Live(beg, end, maxcount) : 0; }

void JXModelParticle::Allocate() {
  delete[] parts;
  // Sized by the particle life alone, even for a short burst, with one frame to spare.
  maxcount = Capacity(P().maxrate, initrate, P().life + 1);
  parts = new fsztdjmod[(size_t)maxcount];
}

void JXModelParticle::Init(VKBrickProps *props) {
  VKModel::Init(props);
  rate = initrate;
  Allocate();
  beg = end = 0;
  time = (float)(int32_t)P().period;
  count = -1;
  m_RenderSetting = (int32_t)((uint32_t)(int32_t)m_RenderSetting | (uint32_t)VKRS_PARTICLE);
}

void JXModelParticle::NewInit(int mode) {
  beg = end = 0;
  time = (float)(int32_t)P().period;
  // Time is already set, so the burst starts without a pause; mode 1 also resizes the ring for the
  // present rate.
  count = -1;
  rate = initrate;
  if (mode == 1) Allocate();
}

void JXModelParticle::Execute() {
  if (!parts) return;
  const JXModelParticleProps &p = P();
  // The link flag is fixed to true, so this brick moves under the world root on its first frame
  // whatever its template says.
  FatherFrame(*this, p, father, fsernum, m_Started, true, [this, &p](int i, const VKMatrix &M) { Emit(i, M, p); },
              [this, &p](int i) { Update(i, p); });
}

void JXModelParticle::Emit(int i, const VKMatrix &M, const JXModelParticleProps &p) {
  fsztdjmod &q = parts[i];
  q.mtx = M;
  const float u1 = TRRandFrac(), u2 = TRRandFrac(), u3 = TRRandFrac();
  q.mtx.TransR(VKVect{p.px * (2 * u1 - 1), p.py * (2 * u2 - 1), p.pz * (2 * u3 - 1), 0});
  const float u4 = TRRandFrac(), u5 = TRRandFrac();
  VKVect dir = M.vz;
  dir.RotX(p.angle * (u5 - 0.5f));
  dir.RotY(p.angle * (u4 - 0.5f));
  dir.Normalize();
  q.speed = dir * (p.startspeed + p.startspeedrnd * (2 * TRRandFrac() - 1));
  // The random part spreads over a sixth of startrotspeedrnd, centred on the base speed: 12 gives
  // up to 1 either way. The three angles form the turn that Update applies again every frame.
  const float a = p.startrotspeed + (p.startrotspeedrnd / 6) * (TRRandFrac() - 0.5f);
  const float b = p.startrotspeed + (p.startrotspeedrnd / 6) * (TRRandFrac() - 0.5f);
  const float c = p.startrotspeed + (p.startrotspeedrnd / 6) * (TRRandFrac() - 0.5f);
  q.rotmtx.MakeIdentity();
  q.rotmtx.SetRotation(a, b, c);
  q.rotmtx.t = VKVect{0, 0, 0, 1};
  q.scl = p.startscale + TRRandFrac() * p.startscalernd;
  q.time = p.life;
}

void JXModelParticle::Update(int i, const JXModelParticleProps &p) {
  fsztdjmod &q = parts[i];
  q.speed.y += p.gravity;
  q.speed *= p.speedmul;
  q.mtx.TransR(q.speed);
  VKMatrix R;
  // The spin stands on the left and has no translation, so the model turns about its own origin
  // and keeps its place.
  R.Multiply(q.rotmtx, q.mtx);
  if (p.type == 1) {
    // Type 1 turns the nose a tenth of the way toward the flight direction each frame, then
    // rebuilds X and Y around the new Z to keep the axes perpendicular.
    VKVect Z = R.vz, s = q.speed;
    s.Normalize();
    VKVect Z2 = Z + (s - Z) * 0.1f;
    Z2.Normalize();
    VKVect Y2;
    Y2.CrossProduct(Z2, R.vx);
    Y2.Normalize();
    VKVect X2;
    X2.CrossProduct(Y2, Z2);
    R.Create(X2, Y2, Z2, R.t);
  }
  q.mtx = R;
  q.scl *= p.scalemul;
  q.time -= 1;
}

void JXModelParticle::Render(VKMatrix &) {
  if (!parts) return;
  for (int32_t i = beg; i != end; i = i + 1 < maxcount ? i + 1 : 0) {
    // Scaling a copy keeps the size from compounding in the stored matrix from frame to frame. The
    // stored matrices are in world space, so the one passed in is not used.
    VKMatrix L = parts[i].mtx;
    L.Scale(parts[i].scl);
    VKModel::Render(L);
  }
}
