// The flying creature of the hanging-water stage: the first meeting and the
// carrier.
#include "GAME/levels/hangingwater/jxenemygriff.h"

#include <algorithm>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/fx/qvservice.h"
#include "GAME/levels/hangingwater/qvhanwat.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkpath.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"

// Runs both acts as one frame loop: a state switch picks the heading, speed and next animation
// range, then Fly plays the animation and moves the brick. The sonar handlers only raise
// JXGRIFF_WOKEN and start the side effects; Perch acts on that flag when the current idle range
// ends. Fly leaves the end-of-range result in `an`, and the next frame's state step reads it, so
// states change one frame after a range wraps. The carrier also moves the player and its own
// camera after Fly, once the creature's new position is known.
JXGriffFactory JXGriffFactoryInstance("JXGriff", VKBrick::Factory);
JXGriffStaticFactory JXGriffStaticFactoryInstance("JXGriffStatic", VKBrick::Factory);
// The same field list declares the members, sets their defaults and registers them here, so a new
// template field goes into the list alone. Members declared outside it, such as ybiasrate and
// rdist2, are not part of this registration.
VK_REGISTER_TEMPLATE_FIELDS(JXGriff, JX_GRIFF_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JXGriffStatic, JX_GRIFFSTATIC_FIELDS)

JXGriffProps::JXGriffProps() {
  JX_GRIFF_FIELDS(VK_FIELD_DEFAULT)
  savemtx.MakeIdentity();
}
JXGriffStaticProps::JXGriffStaticProps() {
  JX_GRIFFSTATIC_FIELDS(VK_FIELD_DEFAULT)
  savemtx.MakeIdentity();
}

VKActFactory *JXGriff::GetActFactory() { return &JXGriffFactoryInstance; }
VKActFactory *JXGriff::Factory() { return &JXGriffFactoryInstance; }
VKActFactory *JXGriffStatic::GetActFactory() { return &JXGriffStaticFactoryInstance; }
VKActFactory *JXGriffStatic::Factory() { return &JXGriffStaticFactoryInstance; }

namespace {

// The wing-up sound's user id and the wing beat's.
constexpr int32_t kHangUser = (int32_t)VKFourCC("HANG");
constexpr int32_t kWingUser = (int32_t)0x87654321u;
// The sonar reach of the carrier, squared.
constexpr float kWakeDist2 = 900.0f;

struct Range {
  int32_t first, last;
};

// The default branch serves JXGRIFF_FLIGHT. JXGRIFF_PUSHED has no range of its own: TakeOff sets
// it by hand while the take-off range plays on.
Range RangeOf(int32_t which) {
  switch (which) {
    case JXGRIFF_IDLE1: return {381, 551};
    case JXGRIFF_IDLE2: return {653, 753};
    case JXGRIFF_IDLE3: return {552, 652};
    case JXGRIFF_WINGUP: return {754, 834};
    case JXGRIFF_TAKEOFF: return {836, 920};
    default: return {1, 32};
  }
}

const JXGriffProps &GTpl(const JXGriff *a) { return VKTemplateOf<JXGriffProps>(a, JXGriffFactoryInstance); }
const JXGriffStaticProps &STpl(const JXGriffStatic *a) {
  return VKTemplateOf<JXGriffStaticProps>(a, JXGriffStaticFactoryInstance);
}

// The brick and its template resident and not automatic.
void Keep(VKBrick *b) {
  TRResidentOwner(b, true);
  if (VKBrickProps *t = b->GetProps()) t->SetResident();
}

// A template's world position (w = 0).
VKVect TemplatePos(const VKBrickProps *t) {
  VKMatrix m;
  t->CopyAbsMatrix(m);
  return VKVect{m.t.x, m.t.y, m.t.z, 0};
}

// The path template's points (null and 0 for no path template).
const VKPropVectList *PathPoints(int32_t id) {
  // Asking for the path type by its factory's number is what makes the static_cast below valid; an
  // id of another kind of template gives null.
  VKBrickProps *t = TRBrickTemplateOf(id, VKPath::Factory()->m_nType);
  return t ? &static_cast<VKPathProps *>(t)->m_Points : nullptr;
}

// The player leaves the water body it is in (when it has the hanging-water
// act as its last act).
void LeaveWaterBody() {
  if (QVHangingZuvoAct *hz = QVHangingZuvoAct::OfPlayer()) hz->SwitchOffWaterBody(hz->m_WaterBodyID);
}

// The player brick's world matrix set, kept as its previous-frame matrix too.
void PlacePlayer(const VKMatrix &m) {
  // Needs a player brick: callers test trZuvo first. With the old matrix equal to the new one, the
  // jump does not count as movement between two frames.
  trZuvo->SetAbsMatrix(m);
  VKMatrix w = trZuvo->GetAbsMatrix();
  trZuvo->SetOldMatrix(&w);
  trZuvo->InvalidatePos(0);
}

}  // namespace

// --- shared -----------------------------------------------------------------------------

VKSkeletonModel *JXGriffBase::Model() const {
  VKBrick *owner = GetOwner();
  return owner ? VKSkeletonModelOf(owner->GetFirstChild()) : nullptr;
}

// Leaves `an` as it is. In a state step this must therefore come before that frame's Fly, which
// overwrites `an`; otherwise the next step would take the old 1 for the end of the new range.
void JXGriffBase::StartRange(int32_t which) {
  const Range r = RangeOf(which);
  anim.InitAnim(Model(), r.first, r.last, 1.0f, 0, 1.0f);
  if (which == JXGRIFF_FLIGHT) anim.base = 193;
  TRSetState(this, animstate, which, "animstate");
}

// Leaves m_bReady at 0 even on success; the caller sets it once its own set-up is complete, and
// Execute does nothing until then. The bone test keeps index kFeetBone valid for HoldPlayer. v has
// to start at zero because TakeOff adds it to the position even before the push frame.
bool JXGriffBase::Begin(VKMsgHandler *handler, int32_t templFlags, float rotaccel) {
  m_bReady = 0;
  VKBrick *owner = GetOwner();
  VKSkeletonModel *model = Model();
  if (!owner || !model || model->m_nBoneNum <= kFeetBone) {
    TRRefuse(this, !owner ? "no owner" : !model ? "no skeleton model as the first child" : "fewer than 28 bones");
    return false;
  }
  owner->SetMessageHandler(handler);
  an = 0;
  flags = templFlags;
  v = VKVect{};
  mov.Init();
  mov.CalcAngles(owner);
  mov.rotaccel = rotaccel;
  return true;
}

// With brickToo the flags set by Keep are reversed on both brick and template. Without it only the
// template stops being resident, and its automatic flag stays cleared. The brick is merely flagged
// for deletion, so callers must return without running Fly.
void JXGriffBase::Leave(bool brickToo) {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  if (brickToo) {
    owner->ClrFlag(VKF_RESIDENT);
    owner->SetFlag(VKF_AUTOMATIC);
  }
  if (VKBrickProps *t = owner->GetProps()) {
    t->ClrFlag(VKF_RESIDENT);
    if (brickToo)
      t->SetFlag(VKF_AUTOMATIC);
    else
      t->ClrFlag(VKF_AUTOMATIC);
  }
  owner->SetFlag(VKF_DELETE);
  TRTrace("%s %d leaves", GetActFactory()->GetClassName(), (int)GetID());
}

// Does nothing until the current range has ended, so a woken creature finishes its idle movement
// before it spreads its wings.
int JXGriffBase::Perch() {
  if (!an) return 0;
  if (flags & JXGRIFF_WOKEN) {
    TRSetState(this, state, WINGUP, "state");
    StartRange(JXGRIFF_WINGUP);
    return 1;
  }
  const int32_t r = VKNextRandom();
  // Needs animstate in 12..14. From 14 the sum is 3 or 4, which gives 0 or 1 after the modulo, so
  // range 12 or 13; from 12 it gives 13 or 14. Adding 1 or 2 modulo 3 can't return to the same
  // range.
  StartRange(((animstate - 11 + (r & 1)) % 3) + 12);
  return 0;
}

int JXGriffBase::TakeOff() {
  VKBrick *owner = GetOwner();
  VKSkeletonModel *model = Model();
  // The time stays above 864 for the rest of the range, so it is the change of animstate that
  // limits the push to one frame.
  if (animstate == JXGRIFF_TAKEOFF && anim.time >= 864.0f) {
    TRSetState(this, animstate, JXGRIFF_PUSHED, "animstate");
    VKVect t = anim.trans;
    model->GetAbsMatrix().Trf3x3(t, t);
    t.w = 0;
    VKVect z = owner->GetAbsMatrix().vz;
    z.w = 0;
    // Removes the part of the root motion along the creature's forward axis. With z = (0, 0, 1)
    // and t = (1, 2, 5), v becomes (1, 2, 0) and the flight speed starts at its length, about
    // 2.24.
    v = t - z * (t * z);
    v.w = 0;
    mov.speed = v.GetLength();
  }
  // The decay comes before the move, so the first step is already 0.94 of the push. Whatever
  // remains when the range ends is dropped, as the later states don't add v.
  v = v * 0.94f;
  v.w = 0;
  owner->mtx.m_Value.t += v;
  owner->mtx.m_Value.t.w = 1.0f;
  owner->InvalidatePos(0);
  return an;
}

// Only steers and sets the speed; Fly makes the actual step. Arrival is tested first, so no turn
// is made on that frame. rdist2 is squared: 10000 means 100 units, 400 means 20.
int JXGriffBase::FlyToward(const VKVect &goal, float rdist2, float flyspeed) {
  irany = goal - TRWorldPos(GetOwner());
  irany.w = 0;
  if (irany.GetLength2() < rdist2) return 1;
  mov.TurnToDir2(irany);
  mov.speed += (flyspeed - mov.speed) * 0.03f;
  return 0;
}

void JXGriffBase::Fly(float ybiasrate) {
  VKBrick *owner = GetOwner();
  VKSkeletonModel *model = Model();
  anim.GetTrans();
  an = anim.Animate();
  anim.SetMatricesVerticesNormals();
  VKVect root = anim.trans;
  model->GetAbsMatrix().Trf3x3(root, root);
  root.w = 0;
  VKMatrix &local = owner->mtx.m_Value;
  local.t += root;
  // The bank closes a tenth of the gap to its target each frame. With a rate of 27 and a turn
  // speed of 0.01 the target is -0.27, and from level the first frame gives -0.027.
  mov.zang += (-ybiasrate * mov.rotyspeed - mov.zang) * 0.1f;
  local.SetRotation(mov.xang, mov.yang, mov.zang);
  // Uses the forward axis just rebuilt by SetRotation, so the step follows this frame's heading.
  local.t += local.vz * mov.speed;
  local.t.w = 1.0f;
  owner->InvalidatePos(0);
}

// --- the carrier -------------------------------------------------------------------------

int32_t JXGriffMsgHnd(VKBrick *b, int32_t code, float *) {
  if (code != TRMSG_SONR || !trZuvo) return -1;
  JXGriff *a = TRFirstActAs<JXGriff>(b, JXGriffFactoryInstance.m_nType);
  // The woken test makes later hits fall through, so the camera set-up and the control messages
  // happen once.
  if (!a || !a->m_bReady || (a->flags & JXGRIFF_WOKEN)) return -1;
  if ((TRWorldPos(b) - TRWorldPos(trZuvo)).GetLength2() >= kWakeDist2) return -1;
  a->flags |= JXGRIFF_WOKEN;
  a->mlcam.Init();
  a->mlcam.state = 2;
  a->mlcam.target = b;
  a->mlcam.y = 10.0f;
  a->mlcam.dist = 20.0f;
  a->mlcam.posrate = 0.15f;
  a->mlcam.rotrate = 0.15f;
  a->mlcam.rotspeed = -0.122173f;
  TRSendPlayer(TRMSG_CTL0);
  TRSendPlayer(TRMSG_AIN0);
  a->flags |= JXGRIFF_SCENE;
  // Holds the brick and its template through the cut-scene; Leave(true) releases them.
  Keep(b);
  return 0;
}

void JXGriff::OnActivate() {
  m_bReady = 0;
  csapflag = 0;
  VKBrick *owner = GetOwner();
  QVStageProcess *store = QVStageProcess::QVStage;
  // m_state1 is raised by JXGriffStaticMsgHnd, so the first meeting must have been woken before
  // this brick activates. The model is hidden as well because the brick is only flagged for
  // deletion here.
  if (owner && (!store || store->m_state1 == 0)) {
    owner->SetFlag(VKF_DELETE);
    if (VKBrick *m = owner->GetFirstChild()) m->SetFlag(VKF_HIDDEN);
    Deactivate(0);
    TRTrace("JXGriff %d: not met yet: removed", (int)GetID());
    return;
  }
  const JXGriffProps &t = GTpl(this);
  if (!TRBrickTemplateOf(t.felvevoid)) {
    TRRefuse(this, "no pick-up place");
    return;
  }
  const VKPropVectList *points = PathPoints(t.lerakopath);
  if (!points || points->GetCount() < 1) {
    TRRefuse(this, !points ? "no path" : "a path without points");
    return;
  }
  // Comes after the template checks, so a carrier refused by them never gets the message handler.
  if (!Begin(JXGriffMsgHnd, t.flags, t.rotaccel)) return;
  TRSetState(this, state, (int32_t)t.state, "state");
  zuvocam = trZuvoCameraControl;
  if (state == PERCHED) StartRange(JXGRIFF_IDLE3);
  if (state == AWAY) StartRange(JXGRIFF_FLIGHT);
  mlcam.state = 0;
  felvevo = t.felvevoid;
  lerakopath = t.lerakopath;
  rephely = t.rephelyid;
  // The lookup can't be null here, since PathPoints has already found this template. The matrix is
  // copied once and serves the whole carry.
  TRBrickTemplateOf(lerakopath)->CopyAbsMatrix(m_pathmtx);
  m_bReady = 1;
}

// Sounds once per flight loop: the wrap clears csapflag, and the beat comes when the time reaches
// first + csapframe, which is 1 + 10 = 11 by default.
void JXGriff::WingBeat() {
  if (an) csapflag = 0;
  if (csapflag || anim.time < (float)(anim.first + GTpl(this).csapframe)) return;
  csapflag = 1;
  QVLocalSfxFadeOn(2, kWingUser, GetOwner(), 100.0f, 1.0f, 5, 5, 30, 1, 0);
}

bool JXGriff::Step() {
  const JXGriffProps &t = GTpl(this);
  VKBrick *owner = GetOwner();
  const bool dead = TRPlayerDead();
  // A player who dies during the carry is not covered: the carry runs on to its normal release,
  // which hands control back.
  if (dead && (state == WINGUP || state == TAKEOFF || state == APPROACH || state == SWOOP)) {
    Leave(true);
    return false;
  }
  switch (state) {
    case PERCHED:
      // Here csapflag means the opposite of its use in WingBeat: 1 says the wing-up sound is still
      // to come. It plays at key 754 + 20 = 774 and clears the flag.
      if (Perch()) csapflag = 1;
      break;
    case WINGUP:
      if (csapflag && anim.time >= (float)(anim.first + 20)) {
        QVLocalSfxFadeOn(1, kHangUser, owner, 100.0f, 1.0f, 5, 5, 30, 1, 0);
        csapflag = 0;
      }
      if (an) {
        TRSetState(this, state, TAKEOFF, "state");
        StartRange(JXGRIFF_TAKEOFF);
      }
      break;
    case TAKEOFF:
      if (TakeOff()) {
        TRSetState(this, state, APPROACH, "state");
        StartRange(JXGRIFF_FLIGHT);
        // Counted down only in AWAY, so the approach, swoop and carry don't use it up.
        count = 100;
        // The results are dropped, but each draw advances the shared generator; removing them
        // would change the numbers drawn later.
        VKNextRandom();
        VKNextRandom();
      }
      break;
    case APPROACH: {
      if (!trZuvo) break;
      const VKMatrix &pm = trZuvo->GetAbsMatrix();
      VKVect h = pm.vx;
      h.y = 0;
      h.w = 0;
      h.Normalize();
      // Recomputed every frame, so the goal follows a moving player. For a player at the origin
      // with x axis (1, 0, 0) it is (-125, 30, 0).
      const VKVect goal = TRWorldPos(trZuvo) - h * 125.0f + VKVect{0, 30, 0, 0};
      irany = goal - TRWorldPos(owner);
      irany.w = 0;
      mov.TurnToDir2(irany);
      WingBeat();
      if (irany.GetLength2() < 100.0f) {
        csapflag = 0;
        TRSetState(this, state, SWOOP, "state");
        if (VKBrick *cso = TRBrickOf(t.csoid)) {
          if (VKPrim *p = cso->GetFirstPrim()) {
            // Adds one group bit and keeps the others; the brick's groups are then recalculated
            // from its primitives.
            p->m_SensorGroup = (int32_t)p->m_SensorGroup | 0x400000;
            cso->CalcPrimGroups();
            cso->InvalidatePos(0);
          }
        }
        LeaveWaterBody();
      }
      break;
    }
    case SWOOP: {
      WingBeat();
      if (!trZuvo) break;
      VKMatrix pm = trZuvo->GetAbsMatrix();
      // Only the height is replaced; the player's x, z and rotation stay. If the pick-up template
      // is missing, the height stays too.
      if (VKBrickProps *pick = TRBrickTemplateOf(felvevo)) pm.t.y = TemplatePos(pick).y + 3.0f;
      PlacePlayer(pm);
      TRSendPlayer(TRMSG_STOP);
      const VKVect x = trZuvo->GetAbsMatrix().vx;
      VKVect D = TRWorldPos(trZuvo) + (VKVect)t.footvect - TRWorldPos(owner);
      D.w = 0;
      // Stretches the offset along the player's x axis by 1.4: D = (10, 0, 5) with x = (1, 0, 0)
      // steers toward (14, 0, 5). The speed and the arrival test still use the plain D.
      irany = D + x * (0.4f * (D * x));
      irany.w = 0;
      mov.TurnToDir2(irany);
      const float d2 = D.GetLength2();
      // Slows the creature near the feet point. With the defaults, 20 units away gives 400 *
      // 0.0003 + 0.4 = 0.52, and the cap of 1 is reached from a squared distance of 2000. The
      // speed closes 5 % of the gap each frame.
      mov.speed += (std::min(d2 * t.calcspeedrate + 0.4f, (float)t.flyspeed) - mov.speed) * 0.05f;
      if (d2 < 1.0f) {
        csapflag = 0;
        flags |= JXGRIFF_CARRYING;
        TRSetState(this, state, CARRY, "state");
        ppnum = 0;
        TRTrace("JXGriff %d picks up the player", (int)GetID());
      }
      break;
    }
    case CARRY: {
      const VKPropVectList *points = PathPoints(lerakopath);
      const int32_t n = points ? points->GetCount() : 0;
      // The creature's own position is the fallback goal. If the path has gone, the distance is
      // then zero, ppnum passes n and the player is released at once instead of being carried
      // forever.
      VKVect goal = TRWorldPos(owner);
      if (ppnum < n) m_pathmtx.Trf((*points)[ppnum], goal);
      goal.w = 0;
      irany = goal - TRWorldPos(owner);
      irany.w = 0;
      mov.TurnToDir2(irany);
      WingBeat();
      if (irany.GetLength2() < 25.0f) ppnum++;
      if (ppnum >= n) {
        TRSetState(this, state, AWAY, "state");
        flags &= ~JXGRIFF_SCENE;
        // Brings the cut-scene camera's matrix up to date before it is switched off and copied to
        // the player camera, so the view carries over without a jump.
        mlcam.Move();
        mlcam.state = 0;
        if (TRDaroderCamera *cam = zuvocam) {
          VKVect p = mlcam.cmtx.t;
          cam->SetPos(p, 0);
          cam->SetRotation(mlcam.cmtx);
        }
        // Cleared before Execute tests it, so HoldPlayer no longer moves the player on the release
        // frame.
        flags &= ~JXGRIFF_CARRYING;
        TRSendPlayer(TRMSG_CTL1);
        TRSendPlayer(TRMSG_AIN1);
        LeaveWaterBody();
        TRTrace("JXGriff %d lets the player go", (int)GetID());
      }
      break;
    }
    case AWAY: {
      VKBrickProps *place = TRBrickTemplateOf(rephely);
      // A missing leaving place counts as arrival, so the creature is deleted rather than left
      // flying.
      if (!place || FlyToward(TemplatePos(place), t.rdist2, t.flyspeed)) {
        Leave(true);
        return false;
      }
      if (--count == 0) {
        VKNextRandom();
        VKNextRandom();
        count = 100;
      }
      break;
    }
    default:
      break;
  }
  return true;
}

void JXGriff::HoldPlayer() {
  VKSkeletonModel *model = Model();
  VKBone *feet = model ? model->GetBone(kFeetBone) : nullptr;
  if (!trZuvo || !feet) return;
  const VKMatrix &c = GetOwner()->GetAbsMatrix();
  VKMatrix m;
  m.MakeIdentity();
  // Turns the player a quarter turn about the creature's y axis, so the player's x axis points
  // along the flight. The minus sign on vz keeps this a rotation; without it the matrix would
  // mirror the player.
  m.vx = c.vz;
  m.vy = c.vy;
  m.vz = c.vx * -1.0f;
  m.vx.w = m.vy.w = m.vz.w = 0;
  // The bone's matrix is relative to the model, so its position is taken to world space here. This
  // relies on Fly having posed the skeleton earlier in the frame.
  model->GetAbsMatrix().Trf(feet->m_mGlobal.t, m.t);
  m.t.w = 1.0f;
  PlacePlayer(m);
  TRSendPlayer(TRMSG_STOP);
  if (trZuvoAct) trZuvoAct->m_v = VKVect{};
}

// The order matters: a false Step means the brick is leaving and must not be moved, the player is
// attached after Fly so as not to trail a frame behind, and the camera moves last to follow the
// final position.
void JXGriff::Execute() {
  if (!m_bReady || !GetOwner() || !Model()) return;
  if (!Step()) return;
  Fly(GTpl(this).ybiasrate);
  if (flags & JXGRIFF_CARRYING) HoldPlayer();
  mlcam.Move();
}

// --- the first meeting -------------------------------------------------------------------

int32_t JXGriffStaticMsgHnd(VKBrick *b, int32_t code, float *) {
  if (code != TRMSG_SONR) return -1;
  JXGriffStatic *a = TRFirstActAs<JXGriffStatic>(b, JXGriffStaticFactoryInstance.m_nType);
  // Since a second hit stops here, the brick's last act is activated once only. No distance or
  // player test is made, unlike in the carrier's handler.
  if (!a || (a->flags & JXGRIFF_WOKEN)) return -1;
  a->flags |= JXGRIFF_WOKEN;
  Keep(b);
  if (VKAct *last = b->GetLastAct()) last->Activate(0);
  if (QVStageProcess *store = QVStageProcess::QVStage) store->m_state1 = 1;
  return 0;
}

void JXGriffStatic::OnActivate() {
  const JXGriffStaticProps &t = STpl(this);
  if (!Begin(JXGriffStaticMsgHnd, t.flags, t.rotaccel)) return;
  TRSetState(this, state, PERCHED, "state");
  StartRange(JXGRIFF_IDLE3);
  // Here the id names a live brick, not a template, and is resolved once. If it is missing at this
  // point, the creature leaves on its first AWAY step.
  rephely = TRBrickOf(t.rephelyid);
  m_bReady = 1;
}

void JXGriffStatic::Execute() {
  VKSkeletonModel *model = Model();
  if (!m_bReady || !GetOwner() || !model) return;
  const JXGriffStaticProps &t = STpl(this);
  switch (state) {
    case PERCHED:
      Perch();
      break;
    case WINGUP:
      if (an) {
        TRSetState(this, state, TAKEOFF, "state");
        StartRange(JXGRIFF_TAKEOFF);
        model->m_RenderSetting = (int32_t)model->m_RenderSetting & ~0x220;
      }
      break;
    case TAKEOFF:
      if (TakeOff()) {
        TRSetState(this, state, AWAY, "state");
        StartRange(JXGRIFF_FLIGHT);
      }
      break;
    case AWAY: {
      VKBrick *place = rephely;
      if (!place || FlyToward(TRWorldPos(place), t.rdist2, t.flyspeed)) {
        // Returns before Fly, as the brick is now flagged for deletion.
        Leave(false);
        return;
      }
      break;
    }
    default:
      break;
  }
  Fly(t.ybiasrate);
}
