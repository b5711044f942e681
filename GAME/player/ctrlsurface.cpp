// What the player's frame step shows rather than moves: wake rings where
// the nose, the blowhole, the fin and the tail break the surface and the
// opening of the blowhole, the looping swim sound, the chirp with its
// opening jaw, and the model carried in the mouth.
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/fx/qvbubble.h"
#include "GAME/player/ctrl.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkskel.h"
#include "VK/vksound.h"

namespace {
// Steps between two rings at one place while it is out of the water.
constexpr int32_t kRingGap = 5;
}  // namespace

void DolphCtrl::SurfaceEffects() {
  TRActor *actor = Actor();
  VKBrick *owner = GetOwner();
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
  VKBrick *morph = Morph();
  if (!actor || !owner || !m_pSkel || !root || actor->m_depth == TR_NO_WATER || !morph || m_AirFlg != 0) return;
  const float depth = actor->m_depth;
  const VKMatrix &m = owner->mtx.m_Value;
  // P: the brick's position at the height of the surface.
  VKVect P = m.t;
  P.y = m.t.y - depth;
  auto turned = [&](int32_t bone) {
    VKVect o;
    m.Trf3x3(BonePos(bone), o);
    return o;
  };
  auto ring = [&](const VKVect &o, int32_t &count) {
    const float h = o.y + depth;
    if (!(h > 0)) return;
    const int32_t was = count--;
    if (was > 0) return;
    count = kRingGap;
    VKBrick *clone = owner->Clone(morph, 0, 0);
    if (!clone) return;
    clone->Activate();
    clone->ClrFlag(VKF_RESIDENT | VKF_AUTOMATIC);
    const float s = 0.4f * h + 0.09f;
    VKMatrix &c = clone->mtx.m_Value;
    c.ScaleR(s, s, s);
    const float r = TRRandFrac();
    c.t = VKVect{P.x + o.x, P.y + r * 0.09f, P.z + o.z, c.t.w};
    clone->InvalidatePos(0);
    TRSplash::MakeZld(clone, 1);
    if (!m_MorMan.Add(clone)) clone->SetFlag(VKF_DELETE);
  };
  // 1. The nose.
  const VKVect n = turned(14);
  m_nosepos = n;
  ring(n, m_noseCnt);
  // 2. The blowhole opens while it and the nose are out of the water, or by
  // the breath-bubble emitter's clock: from 8 frames before the end of a
  // period other than emitting, and in an emitting period until 61 frames
  // before its end.
  VKMesh *mesh = m_pSkel->GetMesh();
  if (mesh && mesh->GetMaterialNum() >= 4) {
    const VKVect b = turned(10);
    const int32_t was = m_lukCnt;
    bool breath = false;
    auto *bubble = prop && prop->m_idBubble ? TRBrickAs<QVBubble2000>(prop->m_idBubble, QVBubble2000::Factory()->m_nType)
                                            : nullptr;
    if (bubble) {
      const uint32_t left = bubble->m_durationad - (uint32_t)TRDrawnFrame();
      breath = bubble->m_substate != 0 ? left < 8 : left >= 61;
    }
    if ((n.y + depth > 0 && b.y + depth > 0) || breath) {
      if (m_lukCnt < 4) m_lukCnt++;
      if (was == 0 && m_lukCnt == 1 && prop) m_hsBubbles = TRPlayStaticSound(prop->m_idsBubbles, 0, 1000);
    } else if (m_lukCnt > 0) {
      m_lukCnt--;
    }
    if (m_lukCnt != was)
      if (VKMaterial *mat = mesh->GetMaterial(3)) {
        const int32_t phase = m_lukCnt / 2;
        mat->act_phase = phase < mat->num_phases ? phase : 0;
      }
  }
  // 3. The fin and the tail.
  ring(turned(27), m_finCnt);
  ring(turned(22), m_tailCnt);
}

void DolphCtrl::SwimSound(float speed) {
  if (!prop || !prop->m_idsSwim) return;
  int32_t v = 0;
  if (m_nState != DS_JUMP) v = speed > 0.25f ? 1000 : speed < 0.01f ? 0 : (int32_t)(speed * 4 * 1000);
  if (v > 0) {
    if (!m_hsSwim)
      m_hsSwim = TRPlayStaticSound(prop->m_idsSwim, 1, v);
    else if (vkSoundSystem)
      vkSoundSystem->SetVolume(m_hsSwim, v);
  } else {
    StopSound(m_hsSwim);
  }
}

void DolphCtrl::Chirp() {
  TRActor *actor = Actor();
  VKInput *in = Input();
  const bool above = actor && actor->m_depth != TR_NO_WATER && actor->m_depth > 0;
  const bool held = in && (in->button & DC_SONAR);
  bool request = above && held && !(in->buttonold & DC_SONAR);
  if (m_nIdle2ChirpCnt == 30) request = true;  // the idle chirp starts
  if ((m_flags & DF_AUTOMOVE) && (m_am_effect & 0x2) && m_am_chirp_cnt == 0) {
    request = true;
    m_am_effect &= ~0x2;
    m_am_chirp_cnt = 30;
  }
  if (request) m_flags |= DF_MOUTH;
  if (!(m_flags & DF_MOUTH)) return;
  if (request) {
    if (prop) TRPlayStaticSound(prop->m_idsChirp1, 0, 1000);
    m_nChirpCnt = 30;
  }
  if (m_pSkel) PreRotateBone(12, VKVect{(sinf(m_rMouthPhase) + 1) * -0.1294f, 0, 0, 0});
  const float half = TR_PI / 2;
  if ((above && held && m_nChirpCnt != 0) || m_am_chirp_cnt != 0 || m_nIdle2ChirpCnt != 0) {
    if (m_rMouthPhase >= half)
      m_rMouthPhase = TR_PI - m_rMouthPhase;
    else
      m_rMouthPhase += 0.4f;
    for (int32_t *c : {&m_nChirpCnt, &m_am_chirp_cnt, &m_nIdle2ChirpCnt})
      if (*c != 0) --*c;
  } else {
    if (m_rMouthPhase < half) m_rMouthPhase = TR_PI - m_rMouthPhase;
    m_rMouthPhase += 0.4f;
    if (m_rMouthPhase >= 4.712389f) {
      m_rMouthPhase = -half;
      m_flags &= ~(uint64_t)DF_MOUTH;
    }
  }
}

void DolphCtrl::PlaceCarried() {
  VKModel *model = GetInMouth();
  VKBrick *owner = GetOwner();
  if (!model || !owner || !m_pSkel) return;
  // 1. Sent off by the sonar.
  if (m_inMouthFlg) {
    if (model->m_nFlags & 0x8000000) {
      model->SetFlag(VKF_DELETE);
      ForgetCarried();
    } else {
      model->mtx.m_Value.TransR(m_inMouthDir);
      model->InvalidatePos(0);
    }
    m_inMouthFlg = 0;
    return;
  }
  // 2. The counter runs out: let go.
  if (m_inMouthCounter > 0 && --m_inMouthCounter == 0) {
    if (model->GetParent() != (vkpGame ? vkpGame->GetRoot() : nullptr)) model->SetFlag(VKF_DELETE | VKF_HIDDEN);
    ForgetCarried();
    m_EscapeOnSonar = 0;
    return;
  }
  // 3. Between the jaws, in the skeleton model's space.
  VKVect p = BonePos(11) * 0.1f + BonePos(13) * 0.9f + VKVect{0, -0.07f, 0, 0};
  // 4. Drawn with the camera's field of view while the skeleton has its own.
  VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  if ((float)m_pSkel->m_nOtherFOV != 0 && cam) {
    const VKMatrix &bw = owner->GetAbsMatrix();
    VKVect w;
    bw.Trf(p, w);
    const VKVect c = cam->GetAbsMatrix().vz;
    const float cc = c * c;
    const float camTan = tanf((float)cam->m_nFOV / 2);
    if (cc != 0 && camTan != 0) {
      const float k = tanf((float)m_pSkel->m_nOtherFOV / 2) / camTan;
      const float e = bw.t * c - (w * c) / cc;
      w += c * (e * (1 - k));
      VKMatrix inv;
      inv.Invert(bw);
      inv.Trf(w, p);
    }
  }
  // 5. The model's matrix: as picked up, on the lower jaw, turned round.
  VKBone *jaw = m_pSkel->GetBone(12);
  VKMatrix &l = model->mtx.m_Value;
  if (jaw) l.Multiply(m_inMouthMtx, jaw->m_mGlobal);
  else l = m_inMouthMtx;
  l.YRot(TR_PI);
  l.t = VKVect{p.x, p.y, p.z, l.t.w};
  model->InvalidatePos(0);
}

void DolphCtrl::ForgetCarried() {
  m_inMouth = 0;
}
