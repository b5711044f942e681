// The jellyfish field and its jellyfish.
#include "GAME/creatures/medgen.h"

#include <algorithm>
#include <cmath>

#include "GAME/core/appl.h"
#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/player/player.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"

// Keeps a limited number of jellyfish around the camera inside a sphere or box region, and runs
// each jellyfish. The field's Execute first checks its slots, then on some frames spawns new ones
// where the camera's last turn or move is about to look. It talks to its jellyfish by message: a
// push sets the current they drift with, and a die message starts their fade. Each jellyfish fades
// by camera distance, drifts, picks its next motion and stings what touches it. The camera pose
// stored at the end of one frame is what the next frame compares with.
VKActFactoryOf<JQFieldAct, JQFieldActProps> JQFieldActFactoryInstance("JQFieldAct", VKBrick::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JQFieldAct, JQ_FIELD_TEMPLATE_FIELDS_A)
VK_REGISTER_FIELDS(JQFieldAct, JQ_FIELD_BOX_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQFieldAct, JQ_FIELD_TEMPLATE_FIELDS_B)
VKActFactoryOf<JQMedusaAct, JQMedusaActProps> JQMedusaActFactoryInstance("JQMedusaAct", VKModel::Factory,
                                                                          &VKCompMorphFactoryInstance);
VK_REGISTER_TEMPLATE_FIELDS(JQMedusaAct, JQ_MEDUSA_FIELDS)

JQFieldActProps::JQFieldActProps() {
  JQ_FIELD_TEMPLATE_FIELDS_A(VK_FIELD_DEFAULT)
  JQ_FIELD_TEMPLATE_FIELDS_B(VK_FIELD_DEFAULT)
}
JQMedusaActProps::JQMedusaActProps() { JQ_MEDUSA_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQFieldAct::GetActFactory() { return &JQFieldActFactoryInstance; }
VKActFactory *JQFieldAct::Factory() { return &JQFieldActFactoryInstance; }
VKActFactory *JQMedusaAct::GetActFactory() { return &JQMedusaActFactoryInstance; }
VKActFactory *JQMedusaAct::Factory() { return &JQMedusaActFactoryInstance; }

namespace {

// The view axis components are compared with this directly, but the camera's move is compared
// squared, so there it means a distance of 0.01.
constexpr float kTurn = 0.0001f;  // the smallest turn or move that counts

VKCamera *Camera() { return vkpGame ? vkpGame->m_pCamera : nullptr; }

float Rnd() { return TRRandFrac(); }

}  // namespace

// --- the field --------------------------------------------------------------------------

const JQFieldActProps &JQFieldAct::Props() const {
  return VKTemplateOf<JQFieldActProps>(this, JQFieldActFactoryInstance);
}

// Works on world positions. m_tavnegy is the squared radius, so a range of 10 is tested as 100 and
// no root is needed.
int JQFieldAct::PlaceOK(const VKVect &p) const {
  if (Props().m_gentype == 0) return (p - m_pos).GetLength2() <= m_tavnegy ? 1 : 0;
  return m_box.m_Value.Inside(p) ? 1 : 0;
}

// An empty handle marks a free slot. With no free slot the brick would go untracked, so the spawn
// pass in Execute leaves room beforehand.
void JQFieldAct::BornAdmin(VKBrick *brick, int32_t frames) {
  for (Slot &s : m_br)
    if (!s.br.Get()) {
      s.br = brick;
      s.frames = frames;
      m_num++;
      return;
    }
}

// Only gives up the slot. The caller must already have flagged the brick for deletion or told it
// to die.
void JQFieldAct::Free(Slot &s) {
  s.br = nullptr;
  s.frames = 0;
  m_num--;
}

void JQFieldAct::OnActivate() {
  const JQFieldActProps &t = Props();
  VKBrick *owner = GetOwner();
  VKCamera *cam = Camera();
  m_killtavn = t.m_killtav * t.m_killtav;
  m_count = m_num = 0;
  m_max = std::max<int32_t>(0, TRBoundCount(this, "m_maxnum", t.m_maxnum));
  m_br.assign((size_t)m_max, Slot{});
  m_tavnegy = 0;
  if (t.m_gentype == 0) {
    // The region's radius is the owner template's first own property, a
    // real: that of an activation sphere.
    const TRActivatorSphereProps *sphere = TRSphereOf(owner);
    if (!sphere) {
      TRRefuse(this, "shape 0 without an activation sphere");
      return;
    }
    m_tavnegy = sphere->m_Range * sphere->m_Range;
  }
  if (!cam || !owner) {
    TRRefuse(this, "without a camera");
    return;
  }
  // Remembering the pose here keeps the first Execute from taking the camera's whole placement for
  // a turn or move.
  const VKMatrix &C = cam->GetAbsMatrix();
  m_caxz = C.vz;
  m_cvec = C.t;
  m_pos = owner->GetAbsMatrix().t;
  if (t.m_gentype != 0) {
    // Taken from the template each time, so that a second activation does
    // not move the region twice.
    m_box.m_Value = t.m_box.m_Value;
    m_box.m_Value.Shift(m_pos);
  }
}

void JQFieldAct::OnDeactivate() {
  for (Slot &s : m_br)
    if (VKBrick *b = s.br.Get()) b->SetFlag(VKF_DELETE);
  m_br.clear();
  m_num = 0;
}

// Spawning stops when the player is farther than m_killtav outside the region. For a box this is
// tested per axis: a width of 40 and an m_killtav of 30 allow 50 to either side.
bool JQFieldAct::PlayerNear() const {
  if (!trZuvo) return false;
  const JQFieldActProps &t = Props();
  const VKVect d = trZuvo->GetAbsMatrix().t - m_pos;
  if (t.m_gentype == 0) {
    const float reach = t.m_killtav + sqrtf(m_tavnegy);
    return d.GetLength() <= reach;
  }
  const VKBox &b = m_box.m_Value;
  return std::fabs(d.x) <= b.Width() * 0.5f + t.m_killtav && std::fabs(d.y) <= b.Height() * 0.5f + t.m_killtav &&
         std::fabs(d.z) <= b.Length() * 0.5f + t.m_killtav;
}

void JQFieldAct::Spawn(const VKVect &p, int32_t frames) {
  VKBrick *owner = GetOwner();
  VKBrickProps *ot = owner ? owner->GetProps() : nullptr;
  VKBrickProps *jelly = ot ? ot->GetFirstChild() : nullptr;
  if (!jelly) return;
  VKBrick *b = owner->Clone(jelly, 0, 0x800);
  if (!b) return;
  BornAdmin(b, frames);
  VKMatrix &m = b->mtx.m_Value;
  m.MakeIdentity();
  m.t.x = p.x, m.t.y = p.y, m.t.z = p.z;
  b->InvalidatePos();
}

// Looks for the farthest distance along a line of view whose point lies in the region, going
// inwards from m_tav. The result may be untested, so callers check their final point again.
template <class Point>
float JQFieldAct::Search(const VKMatrix &C, Point point) const {
  const JQFieldActProps &t = Props();
  float d = t.m_tav;
  if (t.m_surit > 0) {
    const float step = (t.m_tav - 8.0f) / (float)(int32_t)t.m_surit;
    // With m_tav 40 and m_surit 4 the step is 8: 40, 32 and 24 are tested, and if all fail 16 is
    // returned as it is.
    for (int32_t i = 0; i + 1 < t.m_surit; i++) {
      VKVect w;
      C.Trf(point(d), w);
      if (PlaceOK(w)) break;
      d -= step;
    }
  }
  return d;
}

// Places a jellyfish just beyond one edge of the view, so it is not seen to appear. With a half
// angle h of 30 degrees and d 20, side 0 gives 10 plus m_sizex sideways and 17.3 ahead.
void JQFieldAct::EdgeSpawn(int side, const VKMatrix &C, float h) {
  const JQFieldActProps &t = Props();
  const float a = Rnd() * t.m_fov - 0.5f * t.m_fov;
  const float sa = VKSin(a), ca = VKCos(a), sh = VKSin(h), ch = VKCos(h);
  const float sx = t.m_sizex, sy = t.m_sizey;
  auto point = [&](float d) {
    switch (side) {
      case 0:
        return VKVect{d * sh + sx, d * ch * sa, d * ch, 0};
      case 1:
        return VKVect{-d * sh - sx, d * ch * sa, d * ch, 0};
      case 2:
        return VKVect{d * sa, d * ca * sh + sy, d * ca, 0};
      default:
        return VKVect{d * sa, -d * ca * sh - sy, d * ca, 0};
    }
  };
  const float d = Search(C, point);
  const float final = Rnd() * (d - 8.0f) + 8.0f;
  VKVect w;
  C.Trf(point(final), w);
  if (PlaceOK(w)) Spawn(w, 3);
}

// For a camera at rest: the spot is below the view, so the jellyfish gets 60 undrawn frames
// instead of 3 to drift into sight. The sideways position is drawn anew at each call of point.
void JQFieldAct::StillSpawn(const VKMatrix &C, float rx, float ry) {
  const JQFieldActProps &t = Props();
  auto point = [&](float d) { return VKVect{Rnd() * 2.0f * d * rx - d * rx, -d * ry, d, 0}; };
  const float d = Search(C, point);
  const float final = Rnd() * (d - 8.0f) + 8.0f;
  VKVect w;
  C.Trf(point(final), w);
  w.y -= t.m_sizey;
  if (PlaceOK(w)) Spawn(w, 60);
}

void JQFieldAct::ForwardSpawn(const VKMatrix &C) {
  const JQFieldActProps &t = Props();
  auto angle = [&]() {
    if (t.m_suly <= 0) return Rnd() * t.m_fov - 0.5f * t.m_fov;
    float p = 1.0f;
    // Multiplying m_suly + 1 random fractions crowds the angles towards the view axis. With m_suly
    // 2 and three draws of 0.5, the angle is 0.125 of half m_fov.
    for (int32_t i = 0; i <= t.m_suly; i++) p *= Rnd();
    p *= 0.5f * t.m_fov;
    return Rnd() < 0.5f ? -p : p;
  };
  const float b = angle();
  const float v = angle();
  const float tav = t.m_tav;
  const VKVect local{tav * VKSin(b), tav * VKCos(b) * VKSin(v), tav * VKCos(b), 0};
  VKVect w;
  C.Trf(local, w);
  if (PlaceOK(w)) Spawn(w, 3);
}

void JQFieldAct::Execute() {
  const JQFieldActProps &t = Props();
  VKCamera *cam = Camera();
  if (!cam) return;
  const VKMatrix &C = cam->GetAbsMatrix();
  const VKVect c = C.t;
  const float h = 0.5f * cam->m_nFOV;
  // 1. A new current now and then.
  bool current = false;
  VKVect w;
  if (Rnd() < t.m_aramrnd) {
    const float A = t.m_arammax;
    current = true;
    w.x = Rnd() * 2.0f * A - A;
    w.y = Rnd() * A - 0.5f * A;
    w.z = Rnd() * 2.0f * A - A;
  }
  // 2. The jellyfish in the slots.
  for (Slot &s : m_br) {
    VKBrick *b = s.br.Get();
    if (!b) {
      // A slot in use keeps frames above 0, so an empty handle with frames left means the brick
      // vanished and m_num must still be lowered.
      if (s.frames) Free(s);  // deleted by others
      continue;
    }
    // The count runs down only while undrawn and returns to 3 once drawn, so a jellyfish out of
    // view is removed on its third undrawn frame in a row.
    if (b->m_nFlags & VKF_NOTDRAWN) {
      if (--s.frames <= 0) {
        b->SetFlag(VKF_DELETE);
        Free(s);
      }
      continue;
    }
    s.frames = 3;
    const VKVect p = b->GetAbsMatrix().t;
    if ((p - c).GetLength2() > m_killtavn) {
      b->SetFlag(VKF_DELETE);
      Free(s);
    } else if (!PlaceOK(p)) {
      // One that left the region may still be in sight, so it fades out by itself instead of
      // vanishing. Its slot is free at once, and the fading one no longer counts towards m_max.
      TRSend(b, TRMSG_DIEM);
      Free(s);
    } else if (current) {
      TRSendVector(b, TRMSG_PUSH, w);
    }
  }
  // 3. - 6. A spawn pass every m_delay + 1 frames.
  if (m_count < t.m_delay) {
    m_count++;
  } else {
    m_count = 0;
    // A pass can spawn three: one per turned axis and one more below. With m_max 30 it starts at
    // 27 or fewer, so the slots suffice.
    if (m_num < m_max - 2 && PlayerNear()) {
      VKVect u;
      // This is the previous view axis seen from the present camera. If it lies towards negative
      // x, the camera turned towards positive x, so the new jellyfish go to that side.
      C.TransposedTrf(m_caxz, u);
      bool turned = false;
      if (u.x < -kTurn || u.x > kTurn) {
        EdgeSpawn(u.x < 0.0f ? 0 : 1, C, h);
        turned = true;
      }
      if (u.y < -kTurn || u.y > kTurn) {
        EdgeSpawn(u.y < 0.0f ? 2 : 3, C, h);
        turned = true;
      }
      if (!turned && (c - m_cvec).GetLength2() <= kTurn)
        StillSpawn(C, cam->m_RatioX, cam->m_RatioY);
      else
        ForwardSpawn(C);
    }
  }
  // 7.
  m_caxz = C.vz;
  m_cvec = c;
}

// --- one jellyfish ----------------------------------------------------------------------

const JQMedusaActProps &JQMedusaAct::Props() const {
  return VKTemplateOf<JQMedusaActProps>(this, JQMedusaActFactoryInstance);
}

int32_t JQMedusaHnd(VKBrick *owner, int32_t code, float *args) {
  if (code != TRMSG_PUSH && code != TRMSG_DIEM) return -1;
  JQMedusaAct *a = TRFirstActAs<JQMedusaAct>(owner, JQMedusaActFactoryInstance.m_nType);
  if (!a) return 0;
  if (code == TRMSG_DIEM) {
    a->m_state = 1;
  } else if ((args = TRPayload(a, code, args, TRVEC_WORDS))) {
    // The random factor of 0.5 to 1 keeps neighbours from drifting in step. The push stays the
    // drift's goal until another replaces it.
    const float k = Rnd() * 0.5f + 0.5f;
    a->m_aramsp = VKVect{args[0] * k, args[1] * k, args[2] * k, 0};
  }
  return 0;
}

void JQMedusaAct::OnActivate() {
  const JQMedusaActProps &t = Props();
  VKBrick *owner = GetOwner();
  auto *model = owner && owner->IsDerivedFrom(VKModelFactoryInstance.m_nType) ? static_cast<VKModel *>(owner) : nullptr;
  if (!model) {
    TRRefuse(this, "not on a model");
    return;
  }
  model->SetMessageHandler(JQMedusaHnd);
  model->m_ModelAlpha = 0.0f;
  m_forog = 0.0f;
  VKMatrix &m = model->mtx.m_Value;
  m.YRot(Rnd() * VK_2PI);
  if (Rnd() < t.m_anglerand) {
    const float am = t.m_anglemax;
    m.XRot(Rnd() * 2.0f * am - am);
    m.ZRot(Rnd() * 2.0f * am - am);
  }
  const float s = Rnd() * (t.m_scalemax - t.m_scalemin);
  // The width spans the full scale range but the height only its upper half: with limits 1 and 2
  // and s 0.6, the width is 1.4 and the height 1.7.
  m_scxz = t.m_scalemax - s;
  m_scy = t.m_scalemax - 0.5f * s;
  m.Scale(m_scxz, m_scy, m_scxz);
  model->InvalidatePos();
  OnActivate2(model);
  m_nphases.clear();
  // Without a resource or sequence the list stays empty, and the range check in Execute then skips
  // every motion change.
  if (VKCompMorphAnim *res = GetRes())
    if (VKAnimSeq *seq = res->GetSeq())
      for (int32_t i = 0; i < 4; i++) m_nphases.push_back(seq->GetSeqLength(i));
  m_speed = VKVect{0, t.m_speedy + Rnd() * t.m_speedyrnd, 0, 0};
  m_state = 0;
  // A death time of 0 or less fades out in one frame.
  m_alphamin = t.m_dietime > 0 ? 1.0f / (float)(int32_t)t.m_dietime : 1.0f;
  m_aramsp = VKVect{};
  m_speedsodr = VKVect{};
}

void JQMedusaAct::OnDeactivate() {
  m_nphases.clear();
  VKCompMorph::OnDeactivate();
}

void JQMedusaAct::Execute() {
  const JQMedusaActProps &t = Props();
  VKBrick *owner = GetOwner();
  if (!owner) return;
  auto *model = owner->IsDerivedFrom(VKModelFactoryInstance.m_nType) ? static_cast<VKModel *>(owner) : nullptr;
  // 1. Visibility.
  float alpha = model ? model->m_ModelAlpha : 0.0f;
  if (m_state == 1) {
    alpha -= m_alphamin;
    if (alpha <= 0.0f) {
      if (model) model->m_ModelAlpha = 0.0f;
      owner->SetFlag(VKF_DELETE);
      return;
    }
  } else {
    VKCamera *cam = Camera();
    const float d = cam ? (cam->GetAbsMatrix().t - owner->mtx.m_Value.t).GetLength() : t.m_tav1;
    // With m_tav1 30 and m_tav2 10, a distance of 25 gives 0.25. Equal limits never reach the
    // division, and without a camera the jellyfish is invisible.
    if (d >= t.m_tav1)
      alpha = 0.0f;
    else if (d <= t.m_tav2)
      alpha = 1.0f;
    else
      alpha = (t.m_tav1 - d) / (t.m_tav1 - t.m_tav2);
  }
  // While dying this also shortens the fade: once alpha is cut to 0, the next frame goes below it
  // and deletes the brick.
  if (alpha < 0.05f) alpha = 0.0f;
  if (model) model->m_ModelAlpha = alpha;
  // 2. Drift.
  m_speedsodr += (m_aramsp - m_speedsodr) * t.m_sodr;
  // 3. Spin.
  m_forog += Rnd() * t.m_forog - 0.5f * t.m_forog;
  // The spin wanders at random but stays within half a degree a frame either way.
  m_forog = VKClamp(m_forog, -0.00872665f, 0.00872665f);
  // 4. Pose and motion.
  VKMatrix &m = owner->mtx.m_Value;
  VKVect y = VKVect{0, 1, 0, 0} + m_speedsodr * t.m_dolszor;
  y.Normalize();
  y.w = 0;
  m.vy = y;
  m.BuildFromYZ();
  m.YRot(m_forog);
  // The pose was rebuilt from a unit up axis, so the scale has to be applied again every frame.
  m.Scale(m_scxz, m_scy, m_scxz);
  m.Trans(m_speed);
  m.TransR(m_speedsodr);
  owner->InvalidatePos();
  // 5. The next motion, when the cycle ends this frame.
  const int32_t seq = m_Sequence;
  // The index is checked before the length is read. A cycle of 40 at time 39.6 and speed 1 counts
  // as ending, since 39 + 1 reaches 40.
  if (seq >= 0 && seq < (int32_t)m_nphases.size() &&
      (float)VKTruncToInt(m_Time) + m_Speed >= (float)m_nphases[(size_t)seq] && Rnd() <= t.m_valtrnd) {
    if (Rnd() <= t.m_lebegrnd) {
      m_Nextseq = 3;
      m_speed.y = t.m_lebspeedy;
    } else {
      m_Nextseq = 0;
      m_speed.y = t.m_speedy;
    }
  }
  // 6.
  VKCompMorph::Execute();
}

void JQMedusaAct::OnAutoCollision(VKColiInfo *info, int) {
  // Sequence 2 is the sting. It is set directly below, so further contacts are ignored while it
  // plays and one touch hurts once.
  if (!info || m_Sequence == 2) return;
  VKBrick *owner = GetOwner();
  if (!owner) return;
  VKVect n = owner->GetAbsMatrix().t - info->attack.cpos;
  n.Normalize();
  n.w = 0;
  VKBrick *sensed = info->sensor.brick;
  TRSendDamage(sensed, 1.0f);
  TRSendVector(sensed, TRMSG_PUSH, n * -0.2f);
  m_Sequence = 2;
  m_Time = 0.0f;
  // The normal points from the contact to the jellyfish, so it recoils while the other is pushed
  // the opposite way. The smoothing in Execute then wears the recoil off.
  m_speedsodr += n * Props().m_fajlok;
}
