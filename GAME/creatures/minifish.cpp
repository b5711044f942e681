// The small fish school.
#include "GAME/creatures/minifish.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/dmisc.h"
#include "GAME/core/gamemsg.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"

// Runs a school of fish as an act on an owner brick: OnActivate clones the swimmers, Execute
// steers and moves them each frame, and OnAutoCollision hands a touched one to the player's mouth.
// Steering only changes m_roty and m_speed; FishRotChanged turns these into velocity and matrix,
// and FishMove applies the velocity, so a turn has to run them in that order. A caught fish is
// remembered by id in m_EatenID with a countdown in m_Eating, which Execute and OnDeactivate both
// look up afresh, because the brick may be gone by then.
JQSchoolFishFactory JQSchoolFishFactoryInstance("JQSchoolFish", VKBrick::Factory);
VKBuiltinBrickFactory<JQMovedModel, VKModelProps> JQMovedModelFactoryInstance("JQMovedModel", &VKModelFactoryInstance);
VK_REGISTER_TEMPLATE_FIELDS(JQSchoolFish, JQ_SCHOOL_FISH_FIELDS)

JQSchoolFishProps::JQSchoolFishProps() { JQ_SCHOOL_FISH_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQSchoolFish::GetActFactory() { return &JQSchoolFishFactoryInstance; }
VKActFactory *JQSchoolFish::Factory() { return &JQSchoolFishFactoryInstance; }
VKBrickFactory *JQMovedModel::GetBrickFactory() { return &JQMovedModelFactoryInstance; }
VKBrickFactory *JQMovedModel::Factory() { return &JQMovedModelFactoryInstance; }

namespace {

// Per second to per frame.
constexpr float kPerFrame = 30.0f;
// Sensor group of the fish's spheres: the player's eating collision.
constexpr int32_t kEatGroup = 0x80000;
// Draws of an offset before one that another fish has is kept anyway.
constexpr int32_t kOffsetTries = 1000;

const JQSchoolFishProps &Tpl(const JQSchoolFish *a) {
  return VKTemplateOf<JQSchoolFishProps>(a, JQSchoolFishFactoryInstance);
}

// Gives null for a null brick or one of another type, so callers can walk mixed children and skip
// what is not a fish.
JQMovedModel *FishOf(VKBrick *b) {
  return b && b->IsDerivedFrom(JQMovedModelFactoryInstance.m_nType) ? static_cast<JQMovedModel *>(b) : nullptr;
}

// The heading of a vector with its height dropped (atan2 of -x over z).
float HeadingOf(VKVect v) {
  v.y = 0;
  v.w = 0;
  float pitch = 0, heading = 0;
  v.GetAngle(pitch, heading);
  return heading;
}

// An angle difference on the grid of 2^32 steps to a turn, not wrapped.
float Quantised(float d) {
  constexpr float kSteps = 4294967296.0f / (2.0f * VK_PI);
  const float units = d * kSteps;
  // Keeps the cast below inside the int64 range; a NaN fails the comparison too and is returned as
  // it came.
  if (!(units > -9.2e18f && units < 9.2e18f)) return d;
  return (float)(int64_t)units / kSteps;
}

}  // namespace

int32_t FishSonarHandle(VKBrick *, int32_t code, float *) { return code == TRMSG_SONR ? 0 : -1; }

// Must run after a change of m_roty or m_speed, since m_v is rebuilt only here. The uniform scale
// is read back from vy.y, so the matrix has to stay upright with its scale there; a fish tipped
// over would lose its size.
void JQSchoolFish::FishRotChanged(JQMovedModel *fish) {
  VKVect v{0.0f, 0.0f, fish->m_speed, 0.0f};
  v.RotY(-fish->m_roty);
  fish->m_v = v;
  VKMatrix &m = fish->mtx.m_Value;
  const float s = m.vy.y;
  const float a = fish->m_roty + m_modelrot;
  const float c = VKCos(a), n = VKSin(a);
  m.vx = VKVect{c * s, 0.0f, n * s, m.vx.w};
  m.vy = VKVect{0.0f, s, 0.0f, m.vy.w};
  m.vz = VKVect{-n * s, 0.0f, c * s, m.vz.w};
}

void JQSchoolFish::FishMove(JQMovedModel *fish) {
  fish->mtx.m_Value.TransR(fish->m_v);
  fish->InvalidatePos(0);
}

void JQSchoolFish::OnActivate() {
  VKBrick *owner = GetOwner();
  std::vector<JQMovedModel *> templates;
  std::vector<float> scales;
  // The templates and their scales are gathered before any cloning, so the new fish cannot become
  // templates themselves. Fish past the sixteenth are not used as templates.
  for (VKBrick *c = owner ? owner->GetFirstChild() : nullptr; c && (int32_t)templates.size() < kMaxTemplates;
       c = c->GetNext()) {
    if (JQMovedModel *f = FishOf(c)) {
      templates.push_back(f);
      scales.push_back(f->mtx.m_Value.vx.GetLength());
    }
  }
  if (templates.empty()) {
    EmptyPrintf("JQSchoolFish error: None or bad type of fish, fish must be JQMovedModel!\n");
    TRRefuse(this, "no JQMovedModel fish under the owner");
    return;
  }
  const JQSchoolFishProps &p = Tpl(this);
  m_panic = 3;
  // Turn rates are radians per second, so 10 becomes 0.333 radians per frame, while m_modelrot is
  // given in degrees and converted once.
  m_turnspeed = p.m_turnspeed / kPerFrame;
  m_camturnspeed = p.m_camturnspeed / kPerFrame;
  m_followturnspeed = p.m_followturnspeed / kPerFrame;
  m_modelrot = p.m_modelrot * VK_PI / 180.0f;

  const int32_t n = TRBoundCount(this, "m_Number", p.m_Number);
  // The grid cell per axis: a range of 3 and n = 10 give 0.6, so a draw of 7 lands 7 - 5 = 2 cells
  // out, at 1.2. With n below 1 the loop does not run and these values go unused.
  const float cx = 2.0f * p.m_RangeX / (float)n, cy = 2.0f * p.m_RangeY / (float)n, cz = 2.0f * p.m_RangeZ / (float)n;
  const float r = std::min({(float)p.m_RangeX, (float)p.m_RangeY, (float)p.m_RangeZ});
  std::vector<VKVect> offsets;
  for (int32_t i = 0; i < n; i++) {
    VKVect off;
    for (int32_t tries = 0;; tries++) {
      off.x = (float)(VKNextRandom() % n - n / 2) * cx;
      off.y = (float)(VKNextRandom() % n - n / 2) * cy;
      off.z = (float)(VKNextRandom() % n - n / 2) * cz;
      off.w = 0;
      // The grid point only supplies a direction; the distance is drawn separately from the
      // smallest range, and may be negative. With r = 3 a fraction of 0.25 gives 6 * 0.25 - 3 =
      // -1.5.
      off.Normalize();
      off = off * (2.0f * r * TRRandFrac() - r);
      off.w = 0;
      bool taken = false;
      for (const VKVect &o : offsets) taken = taken || (o.x == off.x && o.y == off.y && o.z == off.z);
      // The first draw has tries = 0, so the 1001st is kept even if taken, which guarantees that
      // the loop ends.
      if (!taken || tries >= kOffsetTries) break;
    }
    offsets.push_back(off);
    // Templates are used in turn: with three of them, fish 4 is cloned from template 1.
    const size_t t = (size_t)i % templates.size();
    auto *fish = static_cast<JQMovedModel *>(owner->Clone(templates[t], 1, 0));
    if (!fish) break;  // no object ids left: no more fish can be made
    // Starts between half and all of the minimum speed: with 3 and a fraction of 0.5 that is 0.75
    // * 3 / 30 = 0.075 per frame.
    fish->m_speed = (1.0f - 0.5f * TRRandFrac()) * p.m_minspeed / kPerFrame;
    const float s = (p.m_scalevar * TRRandFrac() + 1.0f) * scales[t];
    VKMatrix &m = fish->mtx.m_Value;
    // Drops the template's rotation and leaves a plain scale. FishRotChanged reads that scale from
    // vy.y, so this has to come first.
    m.vx = VKVect{s, 0, 0, m.vx.w};
    m.vy = VKVect{0, s, 0, m.vy.w};
    m.vz = VKVect{0, 0, s, m.vz.w};
    m.Trans(off);
    fish->InvalidatePos(0);
    fish->m_roty = 0;
    FishRotChanged(fish);
    fish->m_count = 0;
    // Needs the m_v just built by FishRotChanged; the point lies up to five frames of travel
    // ahead.
    fish->m_lookahead = fish->m_v * (5.0f * TRRandFrac());
    fish->SetMessageHandler(FishSonarHandle);
  }
  m_first = 1;
  m_Eating = 0;
}

void JQSchoolFish::OnDeactivate() {
  // Ends a hold cut short by deactivation: Execute will not count it down any more, so the fish is
  // deleted and the player's eating count cleared here.
  if (m_Eating > 0) {
    if (VKBrick *f = TRBrickOf(m_EatenID)) f->SetFlag(VKF_DELETE);
    m_Eating = 0;
    HoldInMouth(0);
  }
}

// The player counts as eating (DolphCtrl::Eating) for as long as the hold
// lasts, so that the fish in its mouth, still touching its eating sphere,
// is not taken again and no other fish is taken meanwhile.
void JQSchoolFish::HoldInMouth(int32_t frames) {
  if (trZuvoAct) trZuvoAct->m_Eating = frames;
}

void JQSchoolFish::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  const JQSchoolFishProps &p = Tpl(this);
  const VKVect O = TRWorldPos(owner);

  if (m_Eating > 0) {
    VKBrick *eaten = TRBrickOf(m_EatenID);
    // The count drops before the fish is placed, so the frame that reaches 0 still shows it in the
    // mouth and flags it for deletion. If the brick has vanished, the hold ends at once.
    m_Eating -= 1;
    if (eaten) {
      if (trZuvoAct) TRSetLocalPos(eaten, trZuvoAct->GetMouth());
      eaten->InvalidatePos(0);
      if (m_Eating == 0) eaten->SetFlag(VKF_DELETE);
    } else {
      m_Eating = 0;
    }
    HoldInMouth(m_Eating);
  }

  bool near = false;
  VKVect D;
  if (trZuvo) {
    // D is the player's offset from the owner in world axes, but is later compared with fish
    // positions local to the owner; this relies on an owner without rotation or scale.
    D = TRWorldPos(trZuvo) - O;
    near = D.GetLength2() < p.m_RangeX * p.m_RangeX;
  }
  // A quarter turn from the camera's heading, or simply a quarter turn when there is no camera.
  float cross = VK_HALF_PI;
  if (VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr) cross += HeadingOf(cam->GetAbsMatrix().vz);
  const int32_t pick = VKNextRandom() & 0x7F;
  const float fast = p.m_maxspeed / kPerFrame;

  JQMovedModel *leader = nullptr;
  int32_t k = 0;
  // k counts every child, fish or not, and wraps after 127. It decides who leads (k = 0) and which
  // fish draws a new cruising speed this frame (k = pick).
  for (VKBrick *c = owner->GetFirstChild(); c; c = c->GetNext(), k = (k + 1) & 0x7F) {
    JQMovedModel *fish = FishOf(c);
    if (!fish) continue;
    const VKVect pos = TRLocalPos(fish);
    VKVect L = pos + fish->m_lookahead;
    L.w = 0;
    if (L.x < -p.m_RangeX || L.x > p.m_RangeX || L.z < -p.m_RangeZ || L.z > p.m_RangeZ) {
      // -L points from the look-ahead point back to the owner's centre; the turn toward it is
      // limited to one frame's rate.
      const float turn = VKClamp(Quantised(HeadingOf(-L) - fish->m_roty), -m_turnspeed, m_turnspeed);
      fish->m_speed = (1.0f + 0.15f * TRRandFrac()) * p.m_minspeed / kPerFrame;
      fish->m_roty += turn;
      FishRotChanged(fish);
      FishMove(fish);
      // Once back inside, a calm fish swims straight for 30 frames before it steers again.
      fish->m_count = 30;
    } else {
      bool calm = true;
      if (near) {
        // Each fish gets a sphere of its own: the clones were made while
        // their template had no primitive, so a sphere put on the template
        // would reach their lists but not their collision groups or flags,
        // and only the fish that added it could be eaten.
        if (!fish->GetFirstPrim()) {
          auto *sphere = new VKPrimSphere;
          sphere->r = 0.5f;
          sphere->damage = 1.0f;
          sphere->m_AttackGroup = 0;
          sphere->m_SensorGroup = kEatGroup;
          sphere->m_Handler = GetID();
          fish->AddClonePrim(sphere);
          fish->ClrFlag(VKF_NOSEARCH);
          fish->SetFlag(VKF_AUTOCOLLI);
        }
        VKVect R = pos - D;
        R.w = 0;
        if (R.GetLength2() < p.m_Close * p.m_Close) {
          // With the default rate and a panic factor of 3, a fleeing fish may turn 3 * 0.333 = 1
          // radian per frame.
          const float limit = (float)m_panic * m_turnspeed;
          const float turn = VKClamp(HeadingOf(R) - fish->m_roty, -limit, limit);
          // The new speed is at least the maximum speed, so the test fails on the next frame and
          // the burst is drawn once per flight, not every frame.
          if (fish->m_speed < fast) fish->m_speed = (1.0f + 0.5f * TRRandFrac()) * p.m_maxspeed / kPerFrame;
          fish->m_roty += turn;
          FishRotChanged(fish);
          FishMove(fish);
          fish->m_count = 60;
          calm = false;
        } else if (R.GetLength2() < p.m_Far * p.m_Far) {
          const float d = HeadingOf(R) - fish->m_roty;
          // R points away from the player, so only a fish heading more than a quarter turn off it,
          // that is toward the player, veers.
          const float turn = d < -VK_HALF_PI ? -m_turnspeed : d > VK_HALF_PI ? m_turnspeed : 0.0f;
          if (turn != 0.0f) {
            fish->m_roty += turn;
            FishRotChanged(fish);
          }
          FishMove(fish);
          fish->m_count = 60;
          calm = false;
        }
      }
      if (calm) {
        if (fish->m_count > 0) {
          fish->m_count -= 1;
          FishMove(fish);
        } else {
          // Brings a fish that has fled back to cruising speed once its straight frames are used
          // up.
          if (fish->m_speed >= fast || k == pick)
            fish->m_speed = (1.0f + 0.5f * TRRandFrac()) * p.m_minspeed / kPerFrame;
          // The leader's box: its position plus and minus the leader ranges.
          bool follow = false;
          if (k > 0 && leader) {
            const VKVect lp = TRLocalPos(leader);
            const VKVect lr{p.m_LeaderRangeX, p.m_LeaderRangeY, p.m_LeaderRangeZ, 0};
            follow = lp.x - lr.x <= L.x && L.x <= lp.x + lr.x && lp.y - lr.y <= L.y && L.y <= lp.y + lr.y &&
                     lp.z - lr.z <= L.z && L.z <= lp.z + lr.z;
          }
          if (follow) {
            const float d = leader->m_roty - fish->m_roty;
            if (d != 0.0f) {
              fish->m_roty += VKClamp(d, -m_followturnspeed, m_followturnspeed);
              FishRotChanged(fish);
            }
            FishMove(fish);
          } else {
            // Both directions across the view will do, and the nearer is taken. With cross = 1.57
            // and a heading of 4.0, d1 = -2.43 is beyond a quarter turn, so d2 = 0.71 is used,
            // limited to 0.167 per frame by default.
            const float d1 = cross - fish->m_roty, d2 = cross + VK_PI - fish->m_roty;
            if (d1 != 0.0f && d2 != 0.0f) {
              fish->m_roty += VKClamp(d1 > -VK_HALF_PI && d1 < VK_HALF_PI ? d1 : d2, -m_camturnspeed, m_camturnspeed);
              FishRotChanged(fish);
            }
            FishMove(fish);
          }
        }
      }
    }
    // Set after the fish has moved, so those behind it follow this frame's position and heading.
    // With the leader disabled it stays null and calm fish steer by the camera.
    if (k == 0 && p.m_LeaderEnabled) leader = fish;
  }
  m_first = 0;
}

void JQSchoolFish::OnAutoCollision(VKColiInfo *info, int) {
  EmptyPrintf("Fish hit!\n");
  if (!info || !trZuvo || !trZuvoAct || trZuvoAct->Eating()) return;
  JQMovedModel *fish = FishOf(info->sensor.brick);
  // A swallowed fish waiting for its removal is not taken again.
  if (!fish || fish->IsOnFlag(VKF_DELETE)) return;
  // One fish at a time: one still held is swallowed now.
  if (m_Eating > 0 && m_EatenID != (int32_t)fish->GetID()) {
    if (VKBrick *old = TRBrickOf(m_EatenID)) old->SetFlag(VKF_DELETE);
  }
  m_EatenID = fish->GetID();
  m_Eating = kEatFrames;
  HoldInMouth(m_Eating);
  VKMatrix &m = fish->mtx.m_Value;
  // The lengths are read before the rows are overwritten, so the fish keeps its size while its y
  // and z axes trade places.
  const float sx = m.vx.GetLength(), sy = m.vy.GetLength(), sz = m.vz.GetLength();
  m.vx = VKVect{sx, 0, 0, m.vx.w};
  m.vy = VKVect{0, 0, sz, m.vy.w};
  m.vz = VKVect{0, sy, 0, m.vz.w};
  fish->InvalidatePos(0);  // the turned matrix is the one carried over
  fish->Link(trZuvo);
  // Set after the link, so that the mouth position is taken relative to the player, the new
  // parent.
  TRSetLocalPos(fish, trZuvoAct->GetMouth());
  fish->InvalidatePos(0);
  TRTrace("JQSchoolFish %d eats fish %d", (int)GetID(), (int)fish->GetID());
}
