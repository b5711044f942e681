// Particle emitters.
#include "GAME/fx/tremitter.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/core/trutil.h"
#include "VK/diag.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"

// Runs particle effects from a ring of records kept by one sprite. TREmitter::Execute takes birth
// matrices from its box and passes them to TR3dSprite::GenParticle; TR3dSprite::Render ages and
// draws the records and frees the ring once it is empty. Inits must first run with a count of 0 or
// more, because that sizes the ring; TRColliParticle does this itself and feeds a sprite without
// an emitter. While the ring exists, the sprite's own material id waits in m_OldMatID and
// m_MaterialID follows the particle being drawn.
TR3dSpriteFactory TR3dSpriteFactoryInstance("TR3dSprite", &VK3dSpriteFactoryInstance);
TREmitterBoxFactory TREmitterBoxFactoryInstance("TREmitterBox", &VKStdBrickFactoryInstance);
namespace {
VKBrickFactory *BoxFactory() { return &TREmitterBoxFactoryInstance; }
}  // namespace
TREmitterFactory TREmitterFactoryInstance("TREmitter", BoxFactory);

VK_REGISTER_TEMPLATE_FIELDS(TREmitterBox, TR_EMITTERBOX_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TREmitter, TR_EMITTER_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TR3dSprite, TR_3DSPRITE_FIELDS)

TREmitterBoxProps::TREmitterBoxProps() { TR_EMITTERBOX_FIELDS(VK_FIELD_DEFAULT) }
TR3dSpriteProps::TR3dSpriteProps() { TR_3DSPRITE_FIELDS(VK_FIELD_DEFAULT) }
TREmitterProps::TREmitterProps() {
  TR_EMITTER_FIELDS(VK_FIELD_DEFAULT)
}

namespace {

// The most particle records a sprite keeps, and births of one frame: level
// data asking for more gets no more.
constexpr int32_t kMaxRecords = 65536;

// Falls back to one shared set of defaults when the brick has no template or one of another type,
// so callers need no null check.
template <class Props>
const Props &TemplateOf(VKBrick *b, VKBrickFactory &factory) {
  static const Props defaults;
  VKBrickProps *t = b ? b->GetProps() : nullptr;
  if (t && factory.m_nType && t->IsDerivedFrom(factory.m_nType)) return *static_cast<const Props *>(t);
  return defaults;
}

}  // namespace

// The bounds may come in either order: Rand(2, -2) with u = 0.25 gives -2 + 4 * 0.25 = -1. Equal
// bounds still use up a draw.
float Rand(float a, float b) {
  const float lo = a < b ? a : b, hi = a < b ? b : a;
  const float u = TRRandFrac();
  return lo + (hi - lo) * u;
}

// --- the box ------------------------------------------------------------------------------------

VKBrickFactory *TREmitterBox::GetBrickFactory() { return &TREmitterBoxFactoryInstance; }
VKBrickFactory *TREmitterBox::Factory() { return &TREmitterBoxFactoryInstance; }

const TREmitterBoxProps &TREmitterBox::Props() const {
  return TemplateOf<TREmitterBoxProps>(const_cast<TREmitterBox *>(this), TREmitterBoxFactoryInstance);
}

// Writes into the template, not the brick, so whatever else reads that template sees the new
// values. The angle is stored in radians: 90 becomes about 1.5708.
void TREmitterBox::Set(float angle, float strength, float rate, float x, float y, float z) {
  VKBrickProps *t = GetProps();
  if (!t || !t->IsDerivedFrom(TREmitterBoxFactoryInstance.m_nType)) return;
  auto *p = static_cast<TREmitterBoxProps *>(t);
  p->m_Angle.m_Value = angle * 0.0174533f;
  p->m_Strength = strength;
  p->m_Rate = rate;
  p->m_X = x;
  p->m_Y = y;
  p->m_Z = z;
}

void TREmitterBox::GetBirthMatrix(VKMatrix &out) {
  const TREmitterBoxProps &p = Props();
  const float h = p.m_Angle.m_Value / 2.0f;
  VKVect off;
  off.x = Rand(-p.m_X, p.m_X);
  off.y = Rand(-p.m_Y, p.m_Y);
  off.z = Rand(-p.m_Z, p.m_Z);
  off.w = 0.0f;
  out = GetAbsMatrix();
  out.Trans(off);
  const float ax = Rand(-h, h);
  out.XRot(ax);
  const float ay = Rand(-h, h);
  out.YRot(ay);
}

// --- the sprite ---------------------------------------------------------------------------------

VKBrickFactory *TR3dSprite::GetBrickFactory() { return &TR3dSpriteFactoryInstance; }
VKBrickFactory *TR3dSprite::Factory() { return &TR3dSpriteFactoryInstance; }

const TR3dSpriteProps &TR3dSprite::Props() const {
  return TemplateOf<TR3dSpriteProps>(const_cast<TR3dSprite *>(this), TR3dSpriteFactoryInstance);
}

// m_CntBeg is the oldest record and m_CntEnd the next free slot. Adding m_CntMax keeps the
// difference from going negative after a wrap: size 10, begin 8, end 2 gives 4.
int32_t TR3dSprite::Live() const {
  if (!trpar || m_CntMax <= 0) return 0;
  return (m_CntEnd - m_CntBeg + m_CntMax) % m_CntMax;
}

// Puts the sprite's own material back before the records go, since m_MaterialID may still name a
// particle's copy. m_CntMax is kept, so a later birth can allocate a ring of the same size.
void TR3dSprite::Release() {
  if (!trpar) return;
  m_MaterialID.m_ID.Change(m_OldMatID.GetID());
  m_OldMatID.Change(0);
  delete[] trpar;  // each record's material copy goes with its handle
  trpar = nullptr;
}

TR3dSprite::~TR3dSprite() { Release(); }

void TR3dSprite::Inits(TREmitter *emitter, int count, const VKColorRGB *colour) {
  const TR3dSpriteProps &p = Props();
  if (!trpar) {
    // A negative count means "keep the last size"; GenParticle uses it to get the ring back after
    // Render has released it.
    if (count >= 0) {
      int32_t life = (int32_t)p.m_BornPeriod + (int32_t)p.m_LifePeriod + (int32_t)p.m_DeathPeriod;
      if (emitter && GetParent() && GetParent()->IsDerivedFrom(TREmitterBoxFactoryInstance.m_nType)) {
        const int32_t period = VKTemplateOf<TREmitterProps>(emitter, TREmitterFactoryInstance).m_Period;
        if (period > 0 && period < life) life = period;
      }
      // Room for count births a frame over a whole life: count 3 with periods 0, 30 and 30 gives 3
      // * 61 = 183 records. An emitter period of 10 would cut that to 3 * 11 = 33. The product is
      // taken in 64 bits so it cannot overflow before the cap.
      int64_t n = (int64_t)count * (int64_t)(life + 1);
      m_CntMax = n < 1 ? 1 : (n > kMaxRecords ? kMaxRecords : (int32_t)n);
    }
    // A new ring without a tint of its own takes the last one given.
    if (!colour && m_HasCol) colour = &m_Curcol;
    m_CntBeg = m_CntEnd = 0;
    if (m_CntMax > 0) {
      trpar = new TRparticle[(size_t)m_CntMax];
      m_OldMatID.Change(m_MaterialID.GetID());
      m_MaterialID.m_ID.Change(0);
    }
  }
  if (colour) {
    const VKColorRGB c = *colour;
    m_Curcol = c;
    m_HasCol = true;
    VKModel *model = GetModel();
    if (VKModelProps *t = model ? model->GetModelProps() : nullptr) {
      // The tint goes into the model template's static colours, each channel raised by 16 and
      // capped at 128: 50 becomes 66 and 120 becomes 128. An empty list is first made four entries
      // long.
      VKPropColorList &list = t->m_StaticColors;
      if (!list.GetArray() || list.GetCount() <= 0) list.Reset(4);
      for (int32_t i = 0; i < list.GetCount(); i++)
        list[i] = VKColorRGB{(uint8_t)(c.r + 16 < 128 ? c.r + 16 : 128), (uint8_t)(c.g + 16 < 128 ? c.g + 16 : 128),
                             (uint8_t)(c.b + 16 < 128 ? c.b + 16 : 128), 128};
    }
    m_DynamicLights = 0;
  }
}

void TR3dSprite::GenParticle(VKMatrix &birth, VKVect &v) {
  Inits(nullptr, -1, nullptr);
  if (!trpar) return;
  const int32_t slot = m_CntEnd;
  m_CntEnd = (m_CntEnd + 1) % m_CntMax;
  // One slot stays empty, because begin equal to end means an empty ring. When the ring is full
  // the birth is dropped, so a ring of 4 holds 3 particles.
  if (m_CntEnd == m_CntBeg) {
    m_CntEnd = slot;
    return;
  }
  const TR3dSpriteProps &p = Props();
  TRparticle &r = trpar[slot];
  r.m_rat = 1.0f;
  // Starting the age at 1 also keeps Render's gravity term from dividing by zero.
  r.m_Time = 1;
  const float R = p.m_ScaleRange;
  const float u = TRRandFrac();
  // S lies between -R and R: with R = 0.25 and u = 0 the particle starts at 0.75 of its base
  // scale.
  const float S = 2.0f * R * u - R;
  r.m_MdlScale = birth.GetScaleX() * (float)p.m_BaseScale * (1.0f + S);
  r.m_MdlRot = 0.0f;
  r.m_MdlTrans = VKVect{};
  r.m_ModScale = Rand(p.m_StepScaleMin, p.m_StepScale);
  r.m_ModRot = Rand(-p.m_Rot.m_Value, p.m_Rot.m_Value);
  r.m_ModTrans = v;
  r.m_ModTrans.z *= Rand(1.0f, p.m_Trans);
  Activate();
  r.m_MdlMtx = birth;
  r.m_MatID.Change(0);
  if (VKMaterial *mat = VKMaterialOf(m_OldMatID.GetRes())) {
    r.m_MatID.Change(mat->CreateClone(0));
    VKMaterial *copy = VKMaterialOf(r.m_MatID.GetRes());
    if (copy && ((int32_t)p.m_BornPeriod > 0 || (int32_t)p.m_DeathPeriod >= 0)) copy->transparency = r.m_rat;
  }
  TRTrace("TR3dSprite %d birth, live %d", (int)m_nID, (int)Live());
  // The fade step per frame: m_BornPeriod 10 and m_maxtransp 0.2 give 0.08, so m_rat falls from 1
  // to 0.28 over ages 1 to 9 and Render sets 0.2 at age 10. When a period is 0 its step is not
  // needed, as Render then never enters that fade.
  if ((int32_t)p.m_BornPeriod > 0) r.m_raton = (1.0f - p.m_maxtransp) / (float)(int32_t)p.m_BornPeriod;
  if ((int32_t)p.m_DeathPeriod > 0) r.m_ratoff = (1.0f - p.m_maxtransp) / (float)(int32_t)p.m_DeathPeriod;
}

void TR3dSprite::Render(VKMatrix &) {
  if (!trpar) return;
  if (m_CntBeg == m_CntEnd) {
    Release();
    return;
  }
  const TR3dSpriteProps &p = Props();
  const int32_t B = p.m_BornPeriod, L = p.m_LifePeriod, D = p.m_DeathPeriod;
  // A pause stops motion, fading and ageing, but live particles are still drawn.
  const bool paused = vkpGame && (vkpGame->m_nFlags & VKGAME_PAUSED);
  for (int32_t i = m_CntBeg; i != m_CntEnd && trpar; i = (i + 1) % m_CntMax) {
    TRparticle &r = trpar[i];
    // Records are added in birth order and share the template's periods, so the one that expires
    // is the oldest and m_CntBeg can simply step past it. With periods 0, 30 and 30 a particle is
    // drawn at ages 1 to 59.
    if (r.m_Time >= B + L + D) {
      if (!paused) {
        r.m_MatID.Change(0);
        m_CntBeg = (m_CntBeg + 1) % m_CntMax;
      }
      continue;
    }
    if (!paused) {
      r.m_MdlScale += r.m_ModScale;
      if (r.m_MdlScale < 0.0f) r.m_MdlScale = 0.0001f;
      r.m_MdlRot += r.m_ModRot;
      r.m_MdlTrans.x += r.m_ModTrans.x;
      r.m_MdlTrans.y += r.m_ModTrans.y;
      r.m_MdlTrans.z += r.m_ModTrans.z;
    }
    // W is a fresh copy each frame, so the tilt and the drop are worked out from the current age
    // and do not build up in the record.
    VKMatrix W = r.m_MdlMtx;
    W.Trans(r.m_MdlTrans);
    if ((float)p.m_TurnX != 0.0f) W.XRot((float)p.m_TurnX * 0.0174533f);
    const float g = p.m_Gravity;
    if (g != 0.0f) {
      const int32_t t = r.m_Time;
      const float a = p.m_GravityAccel;
      // At age 10 with g = 1 the drop is -1; with a = 10 it is divided by 10 / 10 + 1 and becomes
      // -0.5.
      float drop = -(float)(t * t) / 100.0f * g;
      if (a != 0.0f) drop = drop / (a / (float)t + 1.0f);
      W.TransR(VKVect{0.0f, drop, 0.0f, 0.0f});
    }
    if (!paused) {
      if (r.m_Time < B)
        r.m_rat -= r.m_raton;
      else if (B + L < r.m_Time)
        r.m_rat += r.m_ratoff;
      else
        r.m_rat = p.m_maxtransp;
    }
    VKMaterial *copy = VKMaterialOf(r.m_MatID.GetRes());
    if (r.m_rat <= 1.0f && copy) copy->transparency = r.m_rat;
    // The base Render is given only a matrix, so the particle's material, scale and angle are
    // passed through the sprite's own members.
    if (m_MaterialID.GetID() != r.m_MatID.GetID()) m_MaterialID.m_ID.Change(r.m_MatID.GetID());
    if (!paused) r.m_Time += 1;
    m_Scale = r.m_MdlScale;
    m_Angle.m_Value = r.m_MdlRot;
    VK3dSprite::Render(W);
  }
}

// --- the emitter --------------------------------------------------------------------------------

VKActFactory *TREmitter::GetActFactory() { return &TREmitterFactoryInstance; }
VKActFactory *TREmitter::Factory() { return &TREmitterFactoryInstance; }

TREmitterBox *TREmitter::Box() const {
  VKBrick *o = GetOwner();
  return o && o->IsDerivedFrom(TREmitterBoxFactoryInstance.m_nType) ? static_cast<TREmitterBox *>(o) : nullptr;
}

TR3dSprite *TREmitter::Sprite() const {
  VKBrick *o = GetOwner();
  VKBrick *c = o ? o->GetFirstChild() : nullptr;
  return c && c->IsDerivedFrom(TR3dSpriteFactoryInstance.m_nType) ? static_cast<TR3dSprite *>(c) : nullptr;
}

void TREmitter::OnActivate() {
  m_Time = 0;
  TR3dSprite *spr = Sprite();
  if (!spr) {
    GameTrace("TREmitter %d has no sprite", (int)m_nID);
    Deactivate(1);
    return;
  }
  const TR3dSpriteProps &sp = spr->Props();
  TREmitterBox *box = Box();
  const float boxRate = box ? (float)box->Props().m_Rate : 1.0f;
  // The countdown starts full even when nothing is emitted.
  m_Count = (int32_t)sp.m_LifePeriod + (int32_t)sp.m_BornPeriod + (int32_t)sp.m_DeathPeriod;
  // The extra one covers a fractional rate: 2.5 a frame gives births of 2 and 3 in turn, and 2 + 1
  // makes room for 3.
  spr->Inits(this, VKTruncToInt((float)sp.m_Rate * boxRate) + 1, nullptr);
}

void TREmitter::Execute() {
  const TREmitterProps &p = VKTemplateOf<TREmitterProps>(this, TREmitterFactoryInstance);
  const int32_t period = p.m_Period;
  // A negative period emits without end, and a period of 0 emits nothing.
  if (period < 0 || m_Time < period) {
    GenerateParticles(Box());
    m_Time += 1;
    if (TR3dSprite *spr = Sprite()) {
      const TR3dSpriteProps &sp = spr->Props();
      // Refilled on every emitting frame, so the wait before deletion starts at a full particle
      // life after the last birth.
      m_Count = (int32_t)sp.m_LifePeriod + (int32_t)sp.m_BornPeriod + (int32_t)sp.m_DeathPeriod;
    }
    return;
  }
  // Only the act stops here; the sprite goes on drawing the particles already born.
  if ((int32_t)p.m_destroy == 0) {
    Deactivate(0);
    return;
  }
  m_Count -= 1;
  if (m_Count <= 0) {
    if (VKBrick *o = GetOwner()) o->SetFlag(VKF_DELETE);
    TRTrace("TREmitter %d deletes its box", (int)m_nID);
    Deactivate(1);
  }
}

void TREmitter::GenerateParticles(TREmitterBox *box) {
  TR3dSprite *spr = Sprite();
  if (!box || !spr) return;
  const TR3dSpriteProps &sp = spr->Props();
  const TREmitterBoxProps &bp = box->Props();
  const float weight = sp.m_Weight, strength = bp.m_Strength;
  // A particle heavier than the box's strength is not emitted. Otherwise strength 1 and weight 0.5
  // give a speed of 1, and equal values give 0.
  if (weight > strength) return;
  // A weightless particle gets no speed from the strength.
  VKVect v{0.0f, 0.0f, weight != 0.0f ? strength / weight - 1.0f : 0.0f, 0.0f};
  const float r = (float)bp.m_Rate * (float)sp.m_Rate;
  // Taking the difference of two running totals carries the fraction from frame to frame: r = 0.5
  // gives 0, 1, 0, 1 births at m_Time 0 to 3. Execute must therefore advance m_Time only after
  // this call.
  int32_t n = VKTruncToInt(r * (float)(m_Time + 1)) - VKTruncToInt(r * (float)m_Time);
  if (n > kMaxRecords) n = kMaxRecords;
  for (int32_t i = 0; i < n; i++) {
    VKMatrix birth;
    box->GetBirthMatrix(birth);
    spr->GenParticle(birth, v);
  }
}

// --- collision spray ---------------------------------------------------------------------------

void TRColliParticle(const VKVect &position, const VKVect &direction, TRPhysicDefProps *physic, float strength) {
  if (!physic) return;
  VKBase *o = VKBase::GetObj(physic->m_Particle);
  if (!o || o->GetMainType() != VK_MAINTYPE_BRICK || !o->IsDerivedFrom(TR3dSpriteFactoryInstance.m_nType)) return;
  auto *spr = static_cast<TR3dSprite *>(o);
  // Strength 0.5 with a limit of 20 and a ratio of 0.5 gives (50 - 20) * 0.5 = 15 particles. With
  // a positive ratio, a hit below the limit gives no particles.
  int32_t count = VKTruncToInt((strength * 100.0f - (float)physic->m_ParticSpdLim) * (float)physic->m_ParticSpdRat);
  if (count > 100) count = 100;
  VKMatrix birth;
  birth.MakeIdentity();
  birth.t = VKVect{position.x, position.y, position.z, 1.0f};
  // The tint: the mean colour of the triangle hit, when the model's static
  // colours cover its mesh and the triangle's three indices are in range.
  VKColorRGB tint{0, 0, 0, 128};
  bool tinted = false;
  if (vkpGame) {
    // The hit is read from the game's collision record, not from the arguments, so the call has to
    // come while that record still describes this contact.
    const VKColiInfo &ci = vkpGame->m_cinfo;
    VKBrick *b = ci.sensor.brick;
    const int32_t tri = ci.triangle_num;
    if (b && b->IsDerivedFrom(VKModel::Factory()->m_nType)) {
      auto *model = static_cast<VKModel *>(b);
      VKMesh *mesh = model->GetMesh();
      VKModelProps *t = model->GetModelProps();
      if (mesh && mesh->m_pTri && t && tri >= 0 && tri < mesh->m_nNumTri) {
        const VKTriangle &T = mesh->m_pTri[tri];
        const VKPropColorList &list = t->m_StaticColors;
        const int32_t n = mesh->m_nNumVert;
        if (list.GetArray() && list.GetCount() == n && T.v1 >= 0 && T.v2 >= 0 && T.v3 >= 0 && T.v1 < n &&
            T.v2 < n && T.v3 < n) {
          const VKColorRGB &a = list[T.v1], &bb = list[T.v2], &c = list[T.v3];
          tint.r = (uint8_t)VKTruncToInt((float)(a.r + bb.r + c.r) * 0.3333f);
          tint.g = (uint8_t)VKTruncToInt((float)(a.g + bb.g + c.g) * 0.3333f);
          tint.b = (uint8_t)VKTruncToInt((float)(a.b + bb.b + c.b) * 0.3333f);
          tinted = true;
        }
      }
    }
  }
  if (count <= 0) return;
  // The count sizes the ring only when the sprite has none; a later spray shares the existing
  // ring, and births that do not fit are dropped.
  spr->Inits(nullptr, count, tinted ? &tint : nullptr);
  VKVect v = direction;
  const float speed = physic->m_ParticSpeed;
  for (int32_t i = 0; i < count; i++) {
    v.x *= speed;
    v.y *= speed;
    v.z *= speed;
    spr->GenParticle(birth, v);
  }
}
