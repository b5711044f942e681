// The lake boss's frame step: the lake watch, the baby foes, the tongue,
// the eye lasers, the head's aim and gestures, the fog, the arm pose, the
// sand, the shield timers and the bite.
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/fx/jqfixlight.h"
#include "GAME/levels/lake/foehead.h"
#include "GAME/levels/lake/foeheadkit.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkdmorph.h"
#include "VK/vkfog.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkmoving.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"

using namespace foeheadkit;

namespace {

// Runs one frame of the lake boss. Execute first stores the player's position P, the head pivot's
// position Pp and its forward axis Zp in members, and the steps after it read them, so those must
// be filled first. Separate state machines run side by side: Phase for the fight, m_HeadPhase for
// head gestures, NyelvPhase for the tongue and fogstate for the fog. They meet in shared members
// and in the act's template, which is written as well as read. EndFrame comes last, because it
// refreshes positions, skeletons and meshes from what the steps changed.
constexpr float kHalfDeg = Deg(0.5), kOneDeg = Deg(1.0), kOneHalfDeg = Deg(1.5), kTwoDeg = Deg(2.0),
                kFiveDeg = Deg(5.0), kTenDeg = Deg(10.0), kThirtyDeg = 0.523599f, kMinus90 = -Deg(90.0);

VKDiffMorph *MorphOf(int32_t id) { return TRActAs<VKDiffMorph>(id, VKDiffMorphFactoryInstance.m_nType); }

// The next sequence of a morph, with its loops to go set to 2 when some
// are left.
void NextSeq(VKDiffMorph *m, int32_t seq) {
  m->m_Nextseq = seq;
  // The old count is overwritten, not capped: 1 goes up to 2 and 50 comes down to 2. Zero or less
  // stays untouched.
  if (m->m_LoopsToGo > 0) m->m_LoopsToGo = 2;
}

// Sequences 0 and 2 are each followed by their own closing sequence, 1 and 3. A morph already in 1
// or 3 is left alone, so repeated calls do no harm.
void CloseMouth(int32_t morph) {
  VKDiffMorph *m = MorphOf(morph);
  if (!m) return;
  if (m->m_Sequence == 0)
    NextSeq(m, 1);
  else if (m->m_Sequence == 2)
    NextSeq(m, 3);
}

void OpenMouth(int32_t morph) {
  VKDiffMorph *m = MorphOf(morph);
  if (m && (m->m_Sequence == 1 || m->m_Sequence == 3)) NextSeq(m, 0);
}

void SideCam(int32_t id, int32_t drawing) {
  if (auto *c = TRBrickAs<TRCamDrawPoint>(id, TRCamDrawPoint::Factory()->m_nType)) c->m_Drawing = drawing;
}

JQFlashLight *FlashOf(VKBrick *eye) {
  return eye ? TRFirstActAs<JQFlashLight>(eye, JQFlashLight::Factory()->m_nType) : nullptr;
}

}  // namespace

// --- the frame ---------------------------------------------------------------------------

void TRFoeHead::Execute() {
  DolphCtrl *pl = trZuvoAct;
  // Without a controllable player the whole frame is skipped, unless m_foecam is set. The steps
  // below can therefore run with no player at all and must test trZuvo themselves.
  if ((!pl || !(pl->m_flags & DF_CONTROLLABLE)) && m_foecam == 0) return;
  VKBrick *pivot = fpivot;
  if (!pivot || !ffej) return;

  const VKMatrix &pw = pivot->GetAbsMatrix();
  // Copies, taken before HeadMotion turns the pivot, so the whole frame works with the pose it
  // began with.
  Zp = pw.vz;
  Zp.w = 0;
  Pp = VKVect{pw.t.x, pw.t.y, pw.t.z, 0};
  // With no player P falls back to the pivot, which makes P - Pp zero instead of leaving an old
  // position in use.
  P = trZuvo ? TRLocalPos(trZuvo) : Pp;
  // The signed turn from the head's facing to the player, wrapped by LimitAng so that crossing the
  // half-turn does not produce a nearly full circle.
  const float b = LimitAng(Heading(P - Pp) - Heading(Zp));

  m_blinded = (m_Health1 <= 0 && m_Health2 <= 0) || TRPlayerInvisible() ? 1 : 0;

  if (Phase == WATCH) {
    WatchLake();
  } else {
    // The count runs in phases other than WATCH, and one baby foe is tried for at each multiple of
    // 1000 frames.
    babycount += 1;
    if (babycount % 1000 == 0) GenerateBabyFoe();
  }
  TongueStep();
  // Phase is read again here: if WatchLake has just left WATCH, the lasers already run in this
  // same frame.
  if (Phase != WATCH && (m_Health1 > 0 || m_Health2 > 0)) Lasers();
  if (Phase != STILL) {
    ArmStep();
    HeadMotion(b);
    Fog();
    PoseArms();
    Sand();
  }
  ShieldTimers();
  Bite();
  EndFrame();
}

void TRFoeHead::WatchLake() {
  TRFoeHeadProps &p = Tpl();
  const int32_t c = LakeCovered();
  // rockin holds the last count handled, so each rise is answered once. A jump from 0 to 2 in one
  // frame goes straight to the sweep and skips the slam.
  if (rockin < c) {
    if (c == 1) {
      SetPhase(SLAM);
      SetArmPhase(6);
      PlayIf(p.m_SikitID);
    } else if (c == 2) {
      SetPhase(SWEEP);
      SetArmPhase(8);
      PlayIf(p.m_UvoltID);
      fogstate = 1;
    } else if (c == 3) {
      SetPhase(SPLASH);
      PlayIf(p.m_SikitID);
      SetArmPhase(10);
    }
    rockin = c;
  }
  VKBrick *water = TRBrickOf(p.m_waterheight);
  // The threshold is 20 - 1.1 = 18.9 above m_waterinity, so the fight begins a little before a
  // full rise of 20. The phase is stored in the template as well as in the live act.
  if (c == 3 && water && TRLocalPos(water).y > m_waterinity + 20.0f - 1.1f) {
    SetPhase(FIGHT);
    p.m_Phase = FIGHT;
    JQFlashLight *l1 = FlashOf(TRBrickOf(p.m_eye1)), *l2 = FlashOf(TRBrickOf(p.m_eye2));
    if (l1 && l2) {
      l1->Activate(1);
      l2->Activate(1);
    }
    ffej->SetMessageHandler(FoeHeadSonHnd);
    TRTrace("TRFoeHead %d: the fight begins", (int)GetID());
  }
  // The rock watch: a rock that starts to move (state 3 after rest).
  const VKPropIDList *rocks = LakeRocks(p.m_FoeLakeAct);
  const int32_t n = rocks ? (rocks->m_nCount < 3 ? rocks->m_nCount : 3) : 0;
  bool started = false;
  for (int32_t i = 0; i < n; i++) {
    VKBrick *r = TRBrickOf(rocks->m_pArray[i]);
    VKMovingPart *mp = r ? r->GetMovingPart() : nullptr;
    if (!mp) continue;
    const int32_t s = mp->m_ModelState;
    // The previous state must be below 2: going from 1 to 3 counts as a start, going from 2 to 3
    // does not. The state is stored on each pass, so a rock that stays in 3 triggers once.
    if (s == 3 && m_rock[i] < 2) started = true;
    m_rock[i] = s;
  }
  // Handled after the loop, so several rocks starting in one frame cause a single slam.
  if (started) {
    SetPhase(SLAM);
    SetArmPhase(6);
    fcounter = 2;
    PlayIf(p.m_SikitID);
  }
}

void TRFoeHead::GenerateBabyFoe() {
  VKBrickProps *t = TRBrickTemplateOf(Tpl().m_babyfoe);
  VKBrick *pivot = fpivot;
  if (!t || !pivot) return;
  VKBrick *nb = pivot->Clone(t, 0, 0x800);
  if (!nb) return;
  nb->SetFlag(VKF_RESIDENT);
  nb->ClrFlag(VKF_AUTOMATIC);
  // The offset is in the pivot's own frame, so the spawn point turns with the head.
  TRSetLocalPos(nb, Apply(pivot->GetAbsMatrix(), VKVect{0, 5, 5, 0}));
  nb->InvalidatePos(0);
  TRTrace("TRFoeHead %d baby foe %d", (int)GetID(), (int)nb->GetID());
}

// --- lasers ------------------------------------------------------------------------------

void TRFoeHead::Lasers() {
  TRFoeHeadProps &p = Tpl();
  VKBrick *e1 = TRBrickOf(p.m_eye1), *e2 = TRBrickOf(p.m_eye2);
  if (!e1 || !e2) return;
  JQFlashLight *l1 = FlashOf(e1), *l2 = FlashOf(e2);
  const VKVect m = (TRWorldPos(e1) + TRWorldPos(e2)) * 0.5f;
  const VKVect v = P - m;
  // In line means within 45 degrees of the head's forward axis and nearer than 100 units (10000
  // squared), measured from the midpoint between the eyes.
  const bool inLine = VKClosedAngle(v, Zp) < kDeg45 && v.GetLength2() < 10000.0f;
  VKBrickProps *laser = TRBrickTemplateOf(p.m_laser);
  auto shoot = [&](VKBrick *eye, int number) {
    eye->Clone(laser, 3, 0x800);
    TRTrace("TRFoeHead %d laser from eye %d", (int)GetID(), number);
  };
  // While both eyes live, this block fires for both and sets both counts. laser_left is the latch:
  // 1 after a shot holds back further ones until a frame finds the light out of FALL and clears
  // it.
  if (m_Health1 > 0 && l1) {
    if (l1->state != JQFlashLight::FALL) {
      laser_left = 0;
    } else if (laser_left == 0) {
      int32_t k = 0;
      // No target: the count is set to 1000 and the latch stays open, so a player who comes into
      // line while the light is still in FALL can be shot at.
      if (m_blinded || !inLine) {
        k = 1000;
      } else if (laser) {
        shoot(e1, 1);
        if (m_Health2 > 0) shoot(e2, 2);
        laser_left = 1;
        k = 1;
      }
      l1->count = k;
      if (m_Health2 > 0 && l2) l2->count = k;
    }
  }
  // Needed when the first eye is dead. If the block above has just fired for both, laser_left is
  // already 1 and this one does not shoot again.
  if (m_Health2 > 0 && l2) {
    if (l2->state != JQFlashLight::FALL) {
      laser_left = 0;
    } else if (laser_left == 0) {
      if (m_blinded || !inLine) {
        l2->count = 1000;
      } else if (laser) {
        shoot(e2, 2);
        laser_left = 1;
        l2->count = 1;
      }
    }
  }
}

// --- the head ----------------------------------------------------------------------------

void TRFoeHead::Recentre() {
  // One degree a frame toward zero, with a dead zone of one degree either side so the head does
  // not jitter about the centre: 3.5 goes to 2.5, 1.5, 0.5 and stays there.
  float x, y, z;
  LocalAngles(fpivot, x, y, z);
  if (y > kOneDeg)
    fpivot->mtx.m_Value.YRot(-kOneDeg);
  else if (y < -kOneDeg)
    fpivot->mtx.m_Value.YRot(kOneDeg);
}

void TRFoeHead::HeadMotion(float b) {
  VKBrick *pivot = fpivot;
  TRFoeHeadProps &p = Tpl();
  if (va != 0.0f) {
    // The spin is reduced before it is applied and stops at exactly 0, which the test above relies
    // on. With va 5 and m_aa 2 the root turns by 3, then 1, then 0; the sign of tirany picks the
    // side.
    va = va > (float)p.m_aa ? va - (float)p.m_aa : 0.0f;
    if (VKBrick *root = froot) root->mtx.m_Value.YRot(tirany < 0 ? -va : va);
    if (m_HeadPhase == 0) Recentre();
  } else if (m_HeadPhase == 0 && Phase != SPLASH) {
    VKBrick *mouth = TRBrickOf(p.m_mouth);
    // A missing mouth counts as far, so the head still aims. Within 18 units of the mouth the aim
    // is left as it is.
    const bool far = !mouth || (P - TRWorldPos(mouth)).GetLength() > 18.0f;
    if (far) {
      float x, y, z;
      LocalAngles(pivot, x, y, z);
      VKMatrix &m = pivot->mtx.m_Value;
      // Inside 30 degrees of yaw the head follows freely, at most half a degree a frame: an error
      // of 20 degrees takes about 40 frames, a rest of 0.3 is closed at once. Past the limit only
      // turns back toward the centre are made.
      if (std::fabs(y) < kThirtyDeg) {
        if (b > kHalfDeg)
          m.YRot(kHalfDeg);
        else if (b < -kHalfDeg)
          m.YRot(-kHalfDeg);
        else
          m.YRot(b);
      } else if (y <= -kThirtyDeg) {
        if (b > kHalfDeg) m.YRot(kHalfDeg);
      } else if (b < -kHalfDeg) {
        m.YRot(-kHalfDeg);
      }
      if (VKBrick *eye = TRBrickOf(p.m_eye1)) {
        const float e = Pitch(P - TRWorldPos(eye));
        // The same scheme for pitch, with a limit of 10 degrees. Below 2 degrees a quarter of e is
        // applied, so 1.6 gives 0.4; at 2 degrees that quarter equals the fixed half-degree step,
        // so the speed does not jump.
        if (std::fabs(x) < kTenDeg) {
          if (e > kTwoDeg)
            m.XRot(kHalfDeg);
          else if (e < -kTwoDeg)
            m.XRot(-kHalfDeg);
          else
            m.XRot(e * 0.25f);
        } else if (x <= -kTenDeg) {
          if (e > 0.0f) m.XRot(e * 0.25f);
        } else if (e < 0.0f) {
          m.XRot(e * 0.25f);
        }
      }
    }
  }
  if (m_HeadPhase != 0) HeadGesture();
}

// A spring: the yaw y pulls the turning speed vafej back by y / d, so a smaller d is stiffer. A
// turning point is counted when the speed points back to the centre but is still smaller than one
// pull, the first frame after a reversal. When justcount3 reaches 7 the gesture ends.
void TRFoeHead::Swing(float d) {
  float x, y, z;
  LocalAngles(fpivot, x, y, z);
  vafej -= y / d;
  fpivot->mtx.m_Value.YRot(vafej);
  if (vafej * y < 0.0f && std::fabs(vafej) < std::fabs(y / d)) {
    justcount3 += 1;
    if (justcount3 == 7) {
      SetHeadPhase(0);
      justcount3 = 0;
      vafej = 0;
    }
  }
}

// Three chains, each ending in phase 0: 1, 2, 3 is a nod followed by a shake; 4, 5, 6 tilts the
// head, holds it and returns; 7 is a shake alone. They share justcount3, so a phase has to leave
// it at 0 for the next one that counts.
void TRFoeHead::HeadGesture() {
  float x, y, z;
  LocalAngles(fpivot, x, y, z);
  VKMatrix &m = fpivot->mtx.m_Value;
  VKDiffMorph *morph = MorphOf(Tpl().m_Morph);
  switch (m_HeadPhase) {
    case 1:
      Recentre();
      if (x < kFiveDeg)
        m.XRot(kOneDeg);
      else
        SetHeadPhase(2);
      break;
    case 2:
      Recentre();
      if (x > 0.0f) {
        m.XRot(-kOneDeg);
      } else {
        SetHeadPhase(3);
        justcount3 = 0;
        // The first speed takes the side the head already leans to, so the swing starts outward.
        vafej = y > 0.0f ? kOneHalfDeg : -kOneHalfDeg;
      }
      break;
    case 3:
      // Three frames of wind-up: from 1.5 degrees the speed grows to about 3, 4.5 and 6, less the
      // spring's pull. It also leaves justcount3 at 3, so four turning points in Swing finish the
      // shake.
      if (justcount3 < 3) {
        vafej += vafej > 0.0f ? kOneHalfDeg : -kOneHalfDeg;
        justcount3 += 1;
      }
      Swing(70.0f);
      break;
    case 4:
      // justcount3 serves as a flag here, so the sequence is requested once during the tilt.
      if (morph && (morph->m_Sequence == 1 || morph->m_Sequence == 3) && justcount3 == 0) {
        NextSeq(morph, 2);
        justcount3 = 1;
      }
      Recentre();
      if (x < kTenDeg) {
        m.XRot(kOneDeg);
      } else {
        justcount3 = 0;
        SetHeadPhase(5);
      }
      break;
    case 5:
      justcount3 += 1;
      // The pose is held until the 301st frame, then the mouth's sequence 2 is followed by its
      // closing one.
      if (justcount3 == 301) {
        if (morph && morph->m_Sequence == 2) NextSeq(morph, 3);
        SetHeadPhase(6);
        justcount3 = 0;
      }
      break;
    case 6:
      Recentre();
      if (x > 0.0f) {
        m.XRot(-kOneDeg);
      } else {
        SetHeadPhase(0);
        justcount3 = 0;
      }
      break;
    case 7:
      // A milder shake than phase 3: half-degree steps in the wind-up and a stiffer spring. A
      // vafej of 0 winds up to the negative side.
      if (justcount3 < 3) {
        vafej += vafej > 0.0f ? kHalfDeg : -kHalfDeg;
        justcount3 += 1;
      }
      Swing(40.0f);
      break;
    default:
      break;
  }
}

// --- fog, pose, sand, shields, bite ---------------------------------------------------------

void TRFoeHead::Fog() {
  TRFoeHeadProps &p = Tpl();
  if (fogstate == 0 || !p.m_fog) return;
  auto *f = TRBrickAs<VKFog>(p.m_fog, VKFogFactoryInstance.m_nType);
  if (!f) return;
  // The states of fogstate: 0 idle, 1 set-up, 2 to 300 fade to the boss's values, 2000 to 3000
  // hold, 5000 to 6200 fade back, then 0 again.
  if (fogstate == 1) {
    VKBrickProps *bt = f->GetProps();
    float cr = 0, r = 0;
    if (bt && bt->IsDerivedFrom(VKFogFactoryInstance.m_nType)) {
      cr = static_cast<VKFogProps *>(bt)->m_ConstRange;
      r = static_cast<VKFogProps *>(bt)->m_Range;
    }
    // The step is a 300th of the way from the fog template's value to the boss's: from 60 to 30
    // gives -0.1 a frame. If the template is no fog, the start counts as 0.
    m_ConstRangeV = ((float)p.m_ConstRange - cr) / 300.0f;
    m_RangeV = ((float)p.m_Range - r) / 300.0f;
    fogstate = 2;
  } else if (fogstate >= 2 && fogstate <= 300) {
    f->m_ConstRange += m_ConstRangeV;
    f->m_Range += m_RangeV;
    fogstate += 1;
    if (fogstate == 301) fogstate = 2000;
  } else if (fogstate >= 2000 && fogstate < 5000) {
    fogstate += 1;
    if (fogstate == 3001) fogstate = 5000;
  } else if (fogstate >= 5000) {
    // Quarter steps over 1201 frames, so the fog leaves about four times as slowly as it came.
    f->m_ConstRange -= m_ConstRangeV * 0.25f;
    f->m_Range -= m_RangeV * 0.25f;
    fogstate += 1;
    if (fogstate == 6201) fogstate = 0;
  }
}

void TRFoeHead::PoseArms() {
  // Field and bone numbers differ: R3x and L3x drive bone 2. Each rotation is rebuilt from its
  // angle, so nothing accumulates between frames.
  if (VKSkeletonModel *r = RArm) {
    r->GetBone(1)->m_qLocal.FromRot(R1x, 0, 0);
    r->GetBone(2)->m_qLocal.FromRot(R3x, 0, 0);
    r->GetBone(4)->m_qLocal.FromRot(R4x, 0, 0);
  }
  if (VKSkeletonModel *l = LArm) {
    l->GetBone(1)->m_qLocal.FromRot(L1x, 0, 0);
    l->GetBone(2)->m_qLocal.FromRot(L3x, 0, 0);
    l->GetBone(4)->m_qLocal.FromRot(L4x, 0, 0);
  }
}

void TRFoeHead::Sand() {
  porcount += 1;
  if (porcount % 2 != 0) return;
  for (VKSkeletonModel *arm : {RArm.Get(), LArm.Get()}) {
    // Sand is thrown every second frame, and only by an arm whose bone 4 has a model-space z
    // between 21 and 33.
    if (!arm || !(std::fabs(arm->GetBone(4)->m_mGlobal.t.z - 27.0f) < 6.0f)) continue;
    HomokKavar(arm, 9);
    HomokKavar(arm, 11);
    HomokKavar(arm, 13);
  }
}

void TRFoeHead::ShieldTimers() {
  TRFoeHeadProps &p = Tpl();
  // Zero means no timer is running. A timer set to 3 restores the eye on the third frame, once,
  // since the decrement is skipped from then on.
  if (m_SonaredEyeR != 0 && --m_SonaredEyeR == 0) BackOldEyeModel(m_Health1, p.m_shield1);
  if (m_SonaredEyeL != 0 && --m_SonaredEyeL == 0) BackOldEyeModel(m_Health2, p.m_shield2);
}

void TRFoeHead::Bite() {
  // In phase 4 the tongue holds the player and TongueStep sends the death message itself.
  if (NyelvPhase == 4) return;
  TRFoeHeadProps &p = Tpl();
  VKBrick *mouth = TRBrickOf(p.m_mouth);
  if (!mouth) return;
  const VKMatrix &mw = mouth->GetAbsMatrix();
  const VKVect Mw{mw.t.x, mw.t.y, mw.t.z, 0};
  // A cheap test against 12 units (144 squared) from the mouth's origin before the spheres are
  // looked at one by one.
  if (!((Mw - P).GetLength2() < 144.0f)) return;
  for (VKPrim *prim = mouth->GetFirstPrim(); prim; prim = prim->GetNext()) {
    if (!prim->IsDerivedFrom(VKPrimSphereFactoryInstance.m_nType)) {
      if (!m_toldMouth) TRTrace("TRFoeHead %d: a mouth primitive is no sphere: it does not bite", (int)GetID());
      m_toldMouth = true;
      continue;
    }
    auto *s = static_cast<VKPrimSphere *>(prim);
    VKVect c;
    s->GetCenter(c);
    // The sphere's centre is in the mouth's own space and has to be brought into the world before
    // it is compared with P.
    const VKVect q = Apply(mw, c);
    if (!((P - q).GetLength() < (float)s->r)) continue;
    TRSendPlayer(TRMSG_DIEM);
    TRTrace("TRFoeHead %d bite", (int)GetID());
    if (trZuvo) {
      TRSetLocalPos(trZuvo, Mw);
      trZuvo->InvalidatePos(0);
    }
    SideCam(p.m_sidecam, 1);
    CloseMouth(p.m_Morph);
  }
}

void TRFoeHead::EndFrame() {
  if (VKBrick *r = froot) r->InvalidatePos(0);
  if (VKBrick *pv = fpivot) pv->InvalidatePos(0);
  UpdateSkeleton();
  for (VKSkeletonModel *arm : {RArm.Get(), LArm.Get()}) {
    if (!arm) continue;
    // Matrices first, then the vertices, then the box around the new vertices; another order would
    // leave the box a frame behind.
    arm->SetMatrices();
    arm->SetVertices();
    if (VKMesh *mesh = arm->GetMesh()) mesh->CalcBoundingBox();
  }
}

// --- the tongue ----------------------------------------------------------------------------

int TRFoeHead::ZuvoReachable(const VKVect &target, const VKVect &pivot) {
  VKBrick *mouth = TRBrickOf(Tpl().m_mouth);
  // The results: 10 without a mouth, 5 right before the mouth, 1 within the tongue's reach, 2 out
  // of reach but within 20 units of the pivot horizontally, 0 otherwise.
  if (!mouth) return 10;
  const VKVect d = target - pivot;
  const VKMatrix &m = mouth->GetAbsMatrix();
  const VKVect r = target - VKVect{m.t.x, m.t.y, m.t.z, 0};
  // Dot products with the mouth's axes give the target in the mouth's frame, where z is the
  // distance ahead.
  const VKVect l{r * m.vx, r * m.vy, r * m.vz, 0};
  float pitch, heading;
  l.GetAngle(pitch, heading);
  // 80 degrees in radians. A target at (0, 1, 6) in the mouth's frame gives 5; at (0, 1, 15) it
  // gives 1.
  const float lim = 1.3962634f;
  if (l.GetLength() < 20.0f && l.z > 0.0f && std::fabs(heading) < lim && std::fabs(pitch) < lim)
    return l.z < 8.0f && std::fabs(l.y) < 3.0f ? 5 : 1;
  return d.x * d.x + d.z * d.z < 400.0f ? 2 : 0;
}

// NyelvPhase 0 rests, 1 reaches out, 3 draws back and 4 drags the caught player in. Apart from
// phase 0, which returns early, the blocks are plain ifs in sequence, so a catch in phase 1 starts
// dragging in the same frame.
void TRFoeHead::TongueStep() {
  VKSkeletonModel *t = m_pNyelv;
  if (!t) return;
  TRFoeHeadProps &p = Tpl();
  // The fork: pinching turns the two fork bones toward each other, opening
  // turns bones 15 and 16 apart.
  auto pinch = [&](float s) {
    TurnBone(t, m_VillaCsont2, 0, 0.02f * s, 0);
    TurnBone(t, m_VillaCsont1, 0, -0.02f * s, 0);
  };
  auto open = [&](float s) {
    TurnBone(t, kForkOpen1, 0, -0.01f * s, 0);
    TurnBone(t, kForkOpen2, 0, 0.01f * s, 0);
  };
  if (NyelvPhase == 0) {
    // villacsip counts the pinch steps in force; one is undone per frame, here and in phase 3, so
    // the fork ends as it began.
    if (villacsip > 0) {
      villacsip -= 1;
      pinch(-1);
    }
    const int r = ZuvoReachable(P, Pp);
    if ((r == 1 || r == 5) && m_foecam == 0) {
      OpenMouth(p.m_Morph);
      SetNyelvPhase(1);
      if (r == 5) {
        // Written to the template and the live act alike; phase 3 sets both back to 8 once the
        // tongue is home.
        p.m_MouthZ = -5.0f;
        m_MouthZ = -5.0f;
      }
    }
    return;
  }
  if (m_foecam != 0 && NyelvPhase != 3) {
    SetNyelvPhase(3);
    nyelvcount = 0;
  }
  const float tz = t->mtx.m_Value.t.z;
  if (NyelvPhase == 1) {
    if (villanyit < 15) {
      villanyit += 1;
      open(1);
    }
    nyelvcount += 1;
    const int c = TongueCatch(1);
    if (c == 1) {
      SetNyelvPhase(4);
      nyelvcount = 0;
      SideCam(p.m_sidecam, 1);
      PlayIf(p.m_FoeNyelv);
    } else if (c == 2) {
      SetNyelvPhase(3);
      nyelvcount = 0;
    } else {
      const int r = ZuvoReachable(P, Pp);
      if (r == 0 || r == 2) {
        SetNyelvPhase(3);
        nyelvcount = 0;
      }
    }
    // The reach times out after 181 frames. The changes of phase above zero the counter, so a
    // catch on the last frame is not overruled.
    if (nyelvcount == 181) {
      SetNyelvPhase(3);
      nyelvcount = 0;
    }
  }
  if (NyelvPhase == 3) {
    if (villanyit > 0) {
      villanyit -= 1;
      open(-1);
    }
    if (villacsip > 0) {
      villacsip -= 1;
      pinch(-1);
    }
    // In phase 3 nyelvcount is a flag: the mouth is told to close once, when the tongue is within
    // 10 units of its start.
    if (nyelvcount == 0 && t->mtx.m_Value.t.z <= m_TongueStartZ + 10.0f) {
      CloseMouth(p.m_Morph);
      nyelvcount = 1;
    }
    if (TongueBack() == 1) {
      SetNyelvPhase(0);
      nyelvcount = 0;
      p.m_MouthZ = 8.0f;
      m_MouthZ = 8.0f;
    }
  }
  if (NyelvPhase == 4) {
    const VKMatrix &tw = t->GetAbsMatrix();
    const VKVect f = Apply(tw, (t->GetBone(m_VillaCsont1)->m_mGlobal.t + t->GetBone(m_VillaCsont2)->m_mGlobal.t) * 0.5f);
    if (VKBrick *pl = trZuvo) {
      VKMatrix &m = pl->mtx.m_Value;
      // Half the remaining distance to the middle of the fork each frame: 8 units become 4, then
      // 2.
      TRSetLocalPos(pl, P + (f - P) * 0.5f);
      VKMatrix rest;
      rest.MakeIdentity();
      rest.XRot(kMinus90);
      VKVect X = m.vx, Y = m.vy, Z = m.vz;
      // The blend toward the lying pose depends on Z.y: 0.3 at -1, 0.2 at 0 and 0.1 at 1.
      const float k = (1.0f - Z.y * 0.5f) * 0.2f;
      Z = Z + (rest.vz - Z) * k;
      Y = Y + (rest.vy - Y) * k;
      // Blended axes are no longer perpendicular. Z is kept, X is built from Y and Z, and Y is
      // then rebuilt from both, so the matrix stays a pure rotation.
      Z.Normalize();
      X.CrossProduct(Y, Z);
      X.Normalize();
      Y.CrossProduct(Z, X);
      X.w = Y.w = Z.w = 0;
      m.vx = X;
      m.vy = Y;
      m.vz = Z;
      pl->InvalidatePos(0);
    }
    if (villacsip < 13) {
      villacsip += 1;
      pinch(1);
    }
    TongueBack();
    if (tz <= m_TongueStartZ + 10.0f) {
      // nyelvcount was zeroed at the catch, so the death message goes out once.
      if (nyelvcount == 0) {
        CloseMouth(p.m_Morph);
        TRSendPlayer(TRMSG_DIEM);
        nyelvcount = 1;
      }
    } else {
      VKInput *in = vkpGame ? vkpGame->GetInput(0) : nullptr;
      // The player can break free only while the tongue is still further out: by a nonzero
      // GetDigital(2), or by button bit 0x2 newly pressed this frame; holding that bit is not
      // enough.
      const bool free = in && (in->GetDigital(2) != 0 || ((in->button & 0x2) && !(in->buttonold & 0x2)));
      if (free) {
        SetNyelvPhase(3);
        nyelvcount = 0;
        SideCam(p.m_sidecam, 0);
      }
    }
  }
}
