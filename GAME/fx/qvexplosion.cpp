// Explosion presets and the ray-flare explosions.
#include "GAME/fx/qvexplosion.h"

#include "GAME/core/creaturekit.h"
#include "GAME/fx/qvglow.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/fx/qvring.h"
#include "GAME/fx/qvservice.h"
#include "VK/diag.h"
#include "VK/vkact.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkobjwiz.h"

// Turns a preset number into a short-lived effect on a brick of its own. QVExplosionManager makes
// that brick, at another brick or at a position, and QVExplosionManagerCore looks the number up in
// a glow table and a ring table. Glow and Ring each create an act from the table row, fill in its
// properties, activate it and only then adjust the model the act has made. QVExplosion::Explode
// works apart from the tables and sets up a flare with rays from two built-in variants.
QVExplosionFactory QVExplosionFactoryInstance("QVExplosion", &VKBrickFactoryInstance);

VKBrickFactory *QVExplosion::GetBrickFactory() { return &QVExplosionFactoryInstance; }
VKBrickFactory *QVExplosion::Factory() { return &QVExplosionFactoryInstance; }

namespace {

// Where a glow's start angle comes from; AngleOf turns it into a number.
enum class Angle { Frame, Unit, UnitPi, HalfPi, Zero };

// What a glow preset does beyond its act's properties.
enum GlowExtra : unsigned {
  kNone = 0,
  kBackOn = 1u << 0,       // render setting bit 0x8000 set
  kBackOff = 1u << 1,      // render setting bit 0x8000 cleared
  kBit8 = 1u << 2,         // render setting bit 0x8 set
  kRenderType2 = 1u << 3,  // the glow model drawn with render type 2
  kForward = 1u << 4,      // the brick moved to local (0, 0, 1) after activation
  kTowardCamera = 1u << 5, // the glow drawn two units nearer the camera
  kFixedSize = 1u << 6,    // m_fixedsize 0.0001
  kRandomPoints = 1u << 7, // 3 + (draw mod 4) points
  kKeepScale = 1u << 8,    // the model's scale left as made
};

// One row per glow. Glow copies the values into the act before activation, except the scale sx,
// sy, sz, which goes to the finished model.
struct GlowPreset {
  int type;
  int points;
  Angle angle;
  float r, g, b;
  float fadein, fadeout;
  int duration;
  float radrate, exprate, expmax, expfall;
  float sx, sy, sz;
  unsigned extras;
};

// Numbers 11 to 15 are absent here because they are rings. Row 20 is row 0 with expmax and expfall
// doubled and the glow drawn nearer the camera; rows 19 and 21 are equal.
const GlowPreset kGlows[] = {
    {0, 7, Angle::Frame, 0.4f, 0.55f, 0.45f, 1.0f, 0.25f, 0, -0.5f, 0.75f, 11.0f, 0.125f, 1, 1, 1, kNone},
    {1, 7, Angle::Unit, 1.0f, 0.5f, 0.5f, 1.0f, 0.125f, 0, 1.0f, 0.5f, 5.0f, 0.06125f, 1, 1, 1, kNone},
    {2, 8, Angle::Unit, 1.0f, 0.3f, 0.0f, 1.0f, 0.125f, 0, 0.4f, 0.5f, 25.0f, 0.06125f, 1, 1, 1, kNone},
    {3, 8, Angle::Unit, 0.5f, 0.5f, 0.0f, 1.0f, 0.125f, 0, 1.0f, 0.5f, 20.0f, 0.06125f, 1, 1, 1, kNone},
    {4, 8, Angle::Unit, 0.75f, 0.0f, 0.75f, 1.0f, 0.125f, 0, -0.5f, 0.5f, 20.0f, 0.06125f, 1, 4, 1, kNone},
    {5, 3, Angle::Frame, 0.4f, 0.55f, 0.45f, 1.0f, 0.125f, 0, -0.2f, 0.9f, 5.0f, 0.05f, 0.7f, 0.7f, 0.7f,
     kRandomPoints},
    {6, 5, Angle::Frame, 0.0f, 0.5f, 0.6f, 0.25f, 0.1f, 0, 0.9f, 0.5f, 12.0f, 0.05f, 1, 1, 1, kNone},
    {7, 2, Angle::HalfPi, 0.0f, 0.5f, 1.0f, 1.0f, 0.05f, 0, 0.1f, 0.9f, 8.0f, 0.01f, 1, 1, 1, kRenderType2},
    {8, 7, Angle::Frame, 1.0f, 0.45f, 0.4f, 1.0f, 0.25f, 0, -0.5f, 0.25f, 1.5f, 0.025f, 1, 1, 1, kKeepScale},
    {9, 5, Angle::Frame, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 32, 1.0f, 1.0f, 20.0f, 0.125f, 1, 1, 1, kBit8 | kBackOff},
    {10, 12, Angle::UnitPi, 1.0f, 0.1f, 0.1f, 1.0f, 0.25f, 0, 0.2f, 1.0f, 5.8f, 0.125f, 1, 1, 1, kBackOn},
    {16, 5, Angle::Frame, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1, 0.25f, 0.125f, 1.0f, 0.0f, 1, 1, 1, kFixedSize},
    {17, 12, Angle::UnitPi, 1.0f, 0.0f, 1.0f, 0.1f, 0.002f, 0, 1.0f, 1.0f, 10.0f, 0.0f, 1, 1, 1, kBackOn},
    {18, 8, Angle::Zero, 1.0f, 1.0f, 1.0f, 1.0f, 0.05f, 0, 1.0f, 1.0f, 5.8f, 0.0f, 1, 1, 1, kBackOn | kForward},
    {19, 7, Angle::UnitPi, 1.0f, 0.0f, 0.0f, 1.0f, 0.05f, 0, -0.25f, 1.0f, 20.0f, 0.0f, 1, 1, 1, kBackOn | kForward},
    {20, 7, Angle::Frame, 0.4f, 0.55f, 0.45f, 1.0f, 0.25f, 0, -0.5f, 0.75f, 22.0f, 0.25f, 1, 1, 1, kTowardCamera},
    {21, 7, Angle::UnitPi, 1.0f, 0.0f, 0.0f, 1.0f, 0.05f, 0, -0.25f, 1.0f, 20.0f, 0.0f, 1, 1, 1, kBackOn | kForward},
};

// One row per ring. The colour is that of the middle circle only; Ring sets the inner and outer
// edges to black.
struct RingPreset {
  int type;
  int points;
  float r, g, b;
  float fadein, fadeout;
  int duration;
  float expansion, exprate, expmax, expfall, middlerate, innerrate;
  int material;  // 1: the caller's ring material; 2: that and bits 0x80000 and 0x2
};

const RingPreset kRings[] = {
    {11, 32, 0.25f, 0.25f, 0.25f, 1.0f, 0.125f, 8, 0.01f, 0.05f, 2.8f, 1.1f, 0.94f, 0.88f, 0},
    {12, 32, 0.5f, 0.0f, 0.0f, 1.0f, 0.125f, 0, 0.01f, 0.05f, 2.8f, 1.0f, 0.9f, 0.8f, 0},
    {13, 16, 1.0f, 1.0f, 1.0f, 1.0f, 0.25f, 0, 0.0f, 0.25f, 120.0f, 1.0f, 0.9f, 0.5f, 2},
    {14, 24, 0.45f, 0.5f, 0.6f, 1.0f, 0.25f, 0, 0.0f, 0.25f, 20.0f, 1.1f, 0.85f, 0.7f, 1},
    {15, 32, 0.1f, 0.1f, 0.1f, 0.5f, 0.0625f, 12, 0.2f, 0.01f, 0.5f, 1.12f, 0.94f, 0.88f, 0},
};

float AngleOf(Angle a) {
  switch (a) {
    case Angle::Frame:
      // Uses no random draw, so glows made in the same frame get the same angle: frame 80 gives
      // 10.
      return (float)TRExecFrame() * 0.125f;
    case Angle::Unit:
      return TRRandFrac();
    case Angle::UnitPi:
      return TRRandFrac() * VK_PI_LOW;
    case Angle::HalfPi:
      return VK_PI_LOW / 2.0f;
    case Angle::Zero:
      break;
  }
  return 0.0f;
}

void SetScale(QVVirtualModel *model, float x, float y, float z) {
  // Glow and Ring pass the act's child without a check, so null is accepted here.
  if (!model) return;
  model->m_Scalex = x;
  model->m_Scaley = y;
  model->m_Scalez = z;
}

// Draws the glow two units nearer the camera along the camera's z axis:
// the camera's z row, doubled and turned into the effect brick's frame, is
// taken off the glow's offset.
void TowardCamera(QVExplosionGlowAct *act, VKBrick *brick) {
  VKBrick *camera = vkpGame ? vkpGame->m_pCamera : nullptr;
  // Without a camera the glow keeps its offset.
  if (!camera) return;
  const VKVect z = camera->GetAbsMatrix().vz * 2.0f;
  VKVect local;
  // The offset is stored in the brick's own frame, so the camera's axis must be brought into it
  // first. For an unturned brick and a camera axis of (0, 0, 1), the glow's z drops by 2.
  brick->GetAbsMatrix().TransposedTrf(z, local);
  VKVect v = act->m_vector;
  v.x -= local.x;
  v.y -= local.y;
  v.z -= local.z;
  act->m_vector = v;
}

// Without an act the brick is left as it is, with no effect on it.
void Glow(const GlowPreset &p, VKBrick *brick) {
  auto *act = static_cast<QVExplosionGlowAct *>(QVExplosionManagerCreateAction(QVExplosionGlowAct::Factory()->m_nType));
  if (!act) return;
  brick->AddActLast(act);
  // Preset 5 has 3 points in its row, so a draw of 7 gives 3 + 3 = 6.
  act->m_polynum = (p.extras & kRandomPoints) ? p.points + VKNextRandom() % 4 : p.points;
  act->m_angle = AngleOf(p.angle);
  act->m_innerR = p.r;
  act->m_innerG = p.g;
  act->m_innerB = p.b;
  act->m_fadeinrate = p.fadein;
  act->m_fadeoutrate = p.fadeout;
  act->m_duration = p.duration;
  act->m_radrate = p.radrate;
  act->m_expansionrate = p.exprate;
  act->m_expansionmax = p.expmax;
  act->m_expansionfall = p.expfall;
  act->m_glowbehind = 1;
  act->m_expansion = 0.0f;
  act->m_subtype = 0;
  // Starts from the act's own default setting, so bits that the extras do not name keep their
  // value.
  int32_t rs = act->m_RenderSetting;
  if (p.extras & kBackOn) rs |= VKRS_ADDITIVE;
  if (p.extras & kBackOff) rs &= ~VKRS_ADDITIVE;
  if (p.extras & kBit8) rs |= VKRS_SUBTRACT;
  act->m_RenderSetting = rs;
  if (p.extras & kFixedSize) act->m_fixedsize = 0.0001f;
  // Must come before activation, as it changes a property of the act, and it reads the brick's
  // absolute matrix, so the brick must already be in its place.
  if (p.extras & kTowardCamera) TowardCamera(act, brick);
  act->Activate(0);
  // The model is fetched after Activate because the act makes it there; scale and render type can
  // be set only now.
  QVGlow *glow = act->Child();
  if (!(p.extras & kKeepScale)) SetScale(glow, p.sx, p.sy, p.sz);
  if (glow && (p.extras & kRenderType2)) glow->m_RenderType = 2;
  // Replaces whatever position the brick had, including one given through the position form of
  // QVExplosionManager. The point (0, 0, 1) is relative to the brick's parent.
  if (p.extras & kForward) {
    brick->mtx.m_Value.t.x = 0.0f;
    brick->mtx.m_Value.t.y = 0.0f;
    brick->mtx.m_Value.t.z = 1.0f;
    brick->InvalidatePos(0);
  }
}

void Ring(const RingPreset &p, VKBrick *brick, int material) {
  auto *act = static_cast<QVExplosionRingAct *>(QVExplosionManagerCreateAction(QVExplosionRingAct::Factory()->m_nType));
  if (!act) return;
  brick->AddActLast(act);
  act->m_polynum = p.points;
  // Black adds nothing in additive drawing, so the ring is brightest along its middle and fades
  // out towards both edges.
  act->m_innerR = 0.0f;
  act->m_innerG = 0.0f;
  act->m_innerB = 0.0f;
  act->m_midR = p.r;
  act->m_midG = p.g;
  act->m_midB = p.b;
  act->m_outerR = 0.0f;
  act->m_outerG = 0.0f;
  act->m_outerB = 0.0f;
  act->m_angle = TRRandFrac() * VK_PI_LOW;
  act->m_fadeinrate = p.fadein;
  act->m_fadeoutrate = p.fadeout;
  act->m_duration = p.duration;
  act->m_expansion = p.expansion;
  act->m_expansionrate = p.exprate;
  act->m_expansionmax = p.expmax;
  act->m_expansionfall = p.expfall;
  act->m_middleradrate = p.middlerate;
  act->m_innerradrate = p.innerrate;
  act->m_subtype = 0;
  // Every ring is additive; the glows get that bit only through their extras.
  int32_t rs = (int32_t)act->m_RenderSetting | VKRS_ADDITIVE;
  if (p.material == 2) rs |= 0x80000 | 0x2;
  act->m_RenderSetting = rs;
  // `material` reaches the ring only for rows that ask for it and is ignored for the others. The
  // texture is then laid once in each direction and stands still, as both speeds and their random
  // parts are 0.
  if (p.material) {
    act->m_MaterialID.m_ID.Change(material);
    act->m_Uvwrap = 1.0f;
    act->m_uVwrap = 1.0f;
    act->m_Uvspeed = 0.0f;
    act->m_uVspeed = 0.0f;
    act->m_Uvspeedrnd = 0.0f;
    act->m_uVspeedrnd = 0.0f;
  }
  act->Activate(0);
  QVRing *ring = act->Child();
  SetScale(ring, 1.0f, 1.0f, 1.0f);
  // Done after activation, when the ring model exists, and only for rings that use the caller's
  // material.
  if (ring && p.material) ring->m_RenderType = 0;
}

}  // namespace

// With a null `at` the new brick is returned without a link to anything. Null comes back only when
// no brick could be made.
VKBrick *QVExplosionManagerCreateBrick(VKBrick *at, int link) {
  VKBrick *b = QVCreateBrick(&VKBrickFactoryInstance);
  if (!b) return nullptr;
  b->SetFlag(VKF_MTXDIRTY);
  if (at) at->Link(b, link);
  return b;
}

// Links the brick to the game's root; without a game or a root it is returned unlinked.
VKBrick *QVExplosionManagerCreateBrick() {
  VKBrick *b = QVCreateBrick(&VKBrickFactoryInstance);
  if (!b) return nullptr;
  b->SetFlag(VKF_MTXDIRTY);
  if (VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr) b->Link(root);
  return b;
}

VKAct *QVExplosionManagerCreateAction(int type) {
  VKAct *act = vkObjWizard.CreateAct(type);
  // The act is registered under its own ID before the caller adds it to a brick. A failed creation
  // is passed on as null, which Glow and Ring check.
  if (act) act->m_OnActivate = act->GetID();
  return act;
}

// Adds the effect to a brick the caller has already placed. A number found in neither table adds
// nothing, and the brick is still returned, so the result does not tell whether an effect was
// made.
VKBrick *QVExplosionManagerCore(int type, VKBrick *brick, int material) {
  if (!brick) return brick;
  if (type >= 0 && type <= 21)
    TRTrace("QVExplosion preset %d brick %d", type, (int)brick->GetID());
  // The search does not stop at the first match: two rows with the same number, in one table or
  // across both, would both be added to the brick.
  for (const GlowPreset &p : kGlows)
    if (p.type == type) Glow(p, brick);
  for (const RingPreset &p : kRings)
    if (p.type == type) Ring(p, brick, material);
  return brick;
}

VKBrick *QVExplosionManager(int type, VKBrick *at, int link, int material) {
  VKBrick *b = QVExplosionManagerCreateBrick(at, link);
  return b ? QVExplosionManagerCore(type, b, material) : nullptr;
}

VKBrick *QVExplosionManager(int type, VKVect &position, int material) {
  VKBrick *b = QVExplosionManagerCreateBrick();
  if (!b) return nullptr;
  // The position is written before the preset is applied, because TowardCamera works from the
  // brick's absolute matrix. It is relative to the root, the brick's parent.
  b->mtx.m_Value.t.x = position.x;
  b->mtx.m_Value.t.y = position.y;
  b->mtx.m_Value.t.z = position.z;
  b->InvalidatePos(0);
  return QVExplosionManagerCore(type, b, material);
}

VKBrick *QVExplosion::Explode(int type, VKBrick *at) {
  // Only variants 0 and 1 exist; any other number, or no brick to start from, gives null and
  // creates nothing.
  if ((type != 0 && type != 1) || !at) return nullptr;
  auto *flare = static_cast<QVFlare *>(QVCreateBrick(QVFlare::Factory()));
  if (!flare) return nullptr;
  flare->SetFlag(VKF_MTXDIRTY);
  if (VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr) flare->Link(root);
  // The flare takes a copy of the brick's world matrix and hangs on the root, so it stays where it
  // began if the brick moves or is deleted.
  flare->mtx.m_Value = at->GetAbsMatrix();
  flare->InvalidatePos(0);
  // Without global resources (or with an empty list) the rays keep the
  // generated material.
  QVGlobalResources *res = QVGlobalResources::QVResources;
  if (res && res->m_globalresources.m_nCount > 0)
    flare->m_raymat.m_ID.Change(res->m_globalresources.m_pArray[0].GetID());
  const bool big = type == 1;
  flare->m_explosion = 1;
  flare->m_die = 1;
  // A draw of 0 gives seed 1.
  flare->m_rndseed = VKNextRandom() + 1;
  flare->m_RenderSetting = VKRS_GLOW_TEXTURED | VKRS_FORCENOFOG;
  flare->m_transparency = 0.0f;
  flare->m_polynum = 24;
  // Variant 1 has longer basic rays with less variation than variant 0, and below, its phase and
  // its turning run in the opposite directions: -0.11 against 0.05 and 0.008 against -0.02.
  flare->m_rayrad = big ? 3.0f : 2.0f;
  flare->m_rayradamp = big ? 3.0f : 6.0f;
  flare->m_rayphaseangadd = 0.0f;
  flare->m_rayphaseangaddrnd = big ? 30.0f : 10.0f;
  flare->m_rayphasestart = 0.0f;
  flare->m_rayphaseadd = big ? -0.11f : 0.05f;
  flare->m_rayrotangstart = 0.0f;
  flare->m_rayrotangadd = big ? 0.008f : -0.02f;
  flare->m_raystrength = big ? 0.04f : 2.0f;
  flare->m_raystrengthrnd = big ? 0.04f : 1.0f;
  flare->m_rayspacernd = big ? 30.0f : 0.0f;
  flare->m_startscale = 0.1f;
  flare->m_aimscale = 5.0f;
  flare->m_scalesmooth = 0.125f;
  flare->m_aimmul = big ? 1.0f : 0.9f;
  flare->m_fadeinrate = 1.0f;
  flare->m_fadedelay = 0;
  flare->m_fadeoutrate = 0.25f;
  // Comes last so that Init finds all the values above in place. The cast gives the null its type
  // and so selects the form of Init that takes brick properties.
  flare->Init(static_cast<VKBrickProps *>(nullptr));
  return flare;
}
