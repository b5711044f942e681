// The smoke-emitting crawler.
#include "GAME/creatures/jxenemycrawler.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/jxparticle.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"

// Runs a creature that crawls around a ring on another brick and smokes out a player beneath it.
// OnActivate checks the template, places the owner on the ring and readies the tail; Execute then
// runs one state per frame, and afterwards advances the animation and moves the tail spheres to
// the bones. The states share count as their frame timer and an, the result of the previous
// frame's Animate, so a finished clip is acted on one frame later. Execute does nothing without an
// owner, a body or a brick to circle.
JXMcsigaFactory JXMcsigaFactoryInstance("JXMcsiga", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(JXMcsiga, JX_MCSIGA_FIELDS)
JXMcsigaProps::JXMcsigaProps() { JX_MCSIGA_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JXMcsiga::GetActFactory() { return &JXMcsigaFactoryInstance; }

namespace {

const JXMcsigaProps &Tpl(const JXMcsiga *a) { return VKTemplateOf<JXMcsigaProps>(a, JXMcsigaFactoryInstance); }

constexpr float kDegree = 0.017453292f;
constexpr float kTurnStep = 0.0523599f;  // 3 degrees: 60 frames make half a turn
// The crawl's and the smoke's key ranges.
constexpr int32_t kCrawlFirst = 426, kCrawlLast = 455, kRearFirst = 1, kRearLast = 34;

VKVect BonePos(VKSkeletonModel *m, int32_t i) {
  VKVect p = m->m_pBones[i].m_mGlobal.t;
  p.w = 0;
  return p;
}

}  // namespace

VKSkeletonModel *JXMcsiga::Body() const {
  VKBrick *o = GetOwner();
  VKBrick *c = o ? o->GetFirstChild() : nullptr;
  return c && c->IsDerivedFrom(VKSkeletonModel::Factory()->m_nType) ? static_cast<VKSkeletonModel *>(c) : nullptr;
}

// Measures the player's offset along the creature's own axes, so the box turns with it. An offset
// of 3 sideways, 4 below and 10 behind counts as under it; one of 8 ahead does not, as z must stay
// below 7.
bool JXMcsiga::Alatta() {
  VKBrick *o = GetOwner();
  if (!trZuvo || !o) return false;
  const VKMatrix &m = o->mtx.m_Value;
  const VKVect d = TRLocalPos(trZuvo) - TRLocalPos(o);
  const float x = d * m.vx, y = d * m.vy, z = d * m.vz;
  return (x < 0 ? -x : x) < 5.0f && -10.0f < y && y < 0.0f && -15.0f < z && z < 7.0f;
}

void JXMcsiga::MakeTail(VKSkeletonModel *body) {
  const JXMcsigaProps &t = Tpl(this);
  // Spheres made by an earlier activation stay on the model: take them up.
  firstsphere = nullptr;
  for (VKPrim *p = body->GetFirstPrim(); p && !firstsphere; p = p->GetNext())
    if (p->GetPrimFactory() == &VKPrimSphereFactoryInstance && (int32_t)p->m_Handler == GetID()) firstsphere = p;
  if (firstsphere) return;
  const int32_t n = t.farokcsont.m_nCount;
  const int32_t *bones = t.farokcsont.m_pArray;
  float r = 0;
  const bool own = body->GetFirstClonePrim() != nullptr;
  for (int32_t i = 0; i < n; i++) {
    auto *s = new VKPrimSphere;
    s->damage = 1.0f;
    s->m_SensorGroup = 0x40002;
    s->m_AttackGroup = 0;
    s->m_Handler = GetID();  // marks the tail as this act's
    // The radius is the distance to the next bone, and the last sphere repeats the one before it:
    // gaps of 2 and 1.5 over three bones give radii 2, 1.5 and 1.5.
    if (i + 1 < n) r = (BonePos(body, bones[i + 1]) - BonePos(body, bones[i])).GetLength();
    s->r = r;
    s->c = BonePos(body, bones[i]);
    if (own)
      body->AddClonePrim(s);
    else
      body->AddPrim(s);
    if (!firstsphere) firstsphere = s;
  }
  body->CalcPrimGroups();
  TRTrace("JXMcsiga %d grows %d tail spheres", (int)GetID(), (int)n);
}

// Walks the primitive list and the bone array in step, so sphere i must lie i places after
// firstsphere. Another kind of primitive in between is left alone but uses up a bone index.
void JXMcsiga::PlaceTail(VKSkeletonModel *body) {
  const JXMcsigaProps &t = Tpl(this);
  VKPrim *p = firstsphere;
  for (int32_t i = 0; i < t.farokcsont.m_nCount && p; i++, p = p->GetNext())
    if (p->GetPrimFactory() == &VKPrimSphereFactoryInstance)
      static_cast<VKPrimSphere *>(p)->c = BonePos(body, t.farokcsont.m_pArray[i]);
}

void JXMcsiga::OnActivate() {
  const JXMcsigaProps &t = Tpl(this);
  VKBrick *o = GetOwner();
  VKSkeletonModel *body = Body();
  VKBrick *b = TRBrickOf(t.brickid);
  const char *why = nullptr;
  if (!b)
    why = "\"brickid\" names no brick";
  else if (!body)
    why = "no skeleton model as the first child";
  else if (t.farokcsont.m_nCount < 2)
    why = "fewer than 2 \"farokcsont\" bones";
  // BonePos indexes the bones without a check, so each listed bone must be proved to exist here.
  for (int32_t i = 0; !why && i < t.farokcsont.m_nCount; i++)
    if (!body->GetBone(t.farokcsont.m_pArray[i])) why = "a \"farokcsont\" bone the skeleton lacks";
  if (why) {
    TRRefuse(this, why);
    return;
  }
  brick = b;
  fustparticle = TRBrickAs<JXParticle>(t.fustid, JXParticle::Factory()->m_nType);
  const VKMatrix B = b->GetAbsMatrix();
  VKMatrix m = B;
  m.t = B.t + B.vy * t.radius;
  // The fraction maps to a yaw between -45 and 45 degrees; 0.75 gives 22.5.
  m.YRot((TRRandFrac() * 90.0f - 45.0f) * kDegree);
  o->mtx.m_Value = m;
  o->InvalidatePos(0);
  elore = 1;
  TRSetState(this, state, REST, "state");
  count = 100;
  zspeed = xspeed = 0;
  anim.InitAnim(body, 0, 0, 0.0f, 0, 1.0f);
  anim.base = 0;
  an = 0;
  body->ResetPose();
  MakeTail(body);
}

void JXMcsiga::RearUp() {
  TRSetState(this, state, REAR, "state");
  anim.InitAnim(nullptr, kRearFirst, kRearLast, 1.0f, 10, 1.0f);
  anim.base = 0;
}

void JXMcsiga::Crawl(const VKMatrix &B) {
  const JXMcsigaProps &t = Tpl(this);
  VKBrick *o = GetOwner();
  VKMatrix &m = o->mtx.m_Value;
  zspeed += (t.zspeed - zspeed) * 0.07f;
  m.t += m.vz * zspeed;
  VKVect p = m.t - B.t;
  // Dropping the part along the brick's Z leaves the direction outward from the axis; this relies
  // on B.vz being of unit length. With Z as the axis, radius 5 and offset (3, 4, 2), p becomes
  // (0.6, 0.8, 0) and the creature lands at (3, 4, 0).
  p -= B.vz * (p * B.vz);
  p.w = 0;
  p.Normalize();
  p.w = 0;
  const VKVect oldz = m.vz;
  m.t = B.t + p * t.radius;
  m.vy = p;
  // X = Y x old Z is shorter than a unit by the sine of the step's turn;
  // unscaled, the creature would shrink a little with every frame it crawls.
  m.vx.CrossProduct(m.vy, oldz);
  m.vx.w = 0;
  m.vx.Normalize();
  m.vx.w = 0;
  m.vz.CrossProduct(m.vx, m.vy);
  o->InvalidatePos(0);
}

void JXMcsiga::Execute() {
  const JXMcsigaProps &t = Tpl(this);
  VKBrick *o = GetOwner();
  VKSkeletonModel *body = Body();
  VKBrick *b = brick;
  if (!o || !body || !b) return;
  const VKMatrix &B = b->GetAbsMatrix();
  const float dB = (TRLocalPos(o) - B.t).GetLength2();
  switch (state) {
    case REST:
      if (Alatta()) {
        RearUp();
        break;
      }
      if (count > 0) count--;
      if (count <= 0) {
        if (dB < t.range2) {
          TRSetState(this, state, CRAWL, "state");
          count = 80 + VKNextRandom() % 20;
        } else {
          TRSetState(this, state, TURN, "state");
          count = 60;
        }
        anim.InitAnim(nullptr, kCrawlFirst, kCrawlLast, 1.0f, 30, 1.0f);
      }
      break;
    case CRAWL:
      if (Alatta()) {
        RearUp();
        break;
      }
      if (count > 0) count--;
      // count rests at 0 until the clip range also ends, so the crawl may outlast its timer rather
      // than stop in mid-stride.
      if (count == 0 && an) {
        TRSetState(this, state, REST, "state");
        count = 30 + VKNextRandom() % 30;
        anim.InitAnim(nullptr, 0, 0, 0.0f, 30, 1.0f);
      }
      Crawl(B);
      break;
    case REAR:
      // an already belongs to the rearing clip, because Animate ran once more after RearUp in the
      // frame that switched states.
      if (an) {
        TRSetState(this, state, SMOKE, "state");
        anim.InitAnim(nullptr, kCrawlFirst, kCrawlLast, 1.0f, 5, 0.2f);
        anim.speed = 0;
        count = kSmokeFrames;
        if (JXParticle *smoke = fustparticle) {
          smoke->Activate();
          smoke->NewInit();
        }
        TRTrace("JXMcsiga %d smokes", (int)GetID());
      }
      break;
    case SMOKE:
      count -= 1;
      // count runs from 69 to 30 with the smoke untouched, then m_time is zeroed in each frame
      // from 29 down to 0.
      if (count < kSmokeTail)
        if (JXParticle *smoke = fustparticle) smoke->m_time = 0;
      // The frame that brings count to 0 takes no air, so one smoke drains at most 69 times.
      if (TRActor *player = TRPlayerActor(); count != 0 && Alatta() && trZuvoAct && player) {
        trZuvoAct->AirDecrease(player, t.fustdamage, 1);
        TRTrace("JXMcsiga %d smokes the player: air %g", (int)GetID(), (double)trZuvoAct->GetAir());
      }
      if (count <= 0) {
        if (Alatta()) {
          RearUp();
        } else {
          TRSetState(this, state, REST, "state");
          count = 30 + VKNextRandom() % 30;
          anim.InitAnim(nullptr, 0, 0, 0.0f, 5, 1.0f);
        }
      }
      break;
    case TURN:
      if (count != 0) {
        count--;
        o->mtx.m_Value.YRot(kTurnStep);
        o->InvalidatePos(0);
      } else {
        TRSetState(this, state, CRAWL, "state");
        count = 80 + VKNextRandom() % 20;
        anim.InitAnim(nullptr, kCrawlFirst, kCrawlLast, 1.0f, 30, 1.0f);
      }
      break;
    default:
      break;
  }
  an = anim.Animate();
  anim.SetMatricesVerticesNormals();
  PlaceTail(body);
}
