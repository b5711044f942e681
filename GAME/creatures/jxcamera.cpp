// The follow cameras.
#include "GAME/creatures/jxcamera.h"

#include "GAME/core/creaturekit.h"
#include "GAME/player/camera.h"
#include "GAME/creatures/movclass.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"

namespace {
// The game function of the sonar button.
constexpr uint32_t kSonar = 0x4;

VKBrick *ActiveCamera() { return vkpGame ? vkpGame->GetActiveCamera() : nullptr; }

// The camera brick placed by m, and the player camera told the new
// position and rotation, so that play continues from there.
void Place(VKBrick *cam, VKMatrix &m) {
  cam->mtx.m_Value = m;
  cam->InvalidatePos(0);
  if (trZuvoCameraControl) {
    VKVect pos = m.t;
    trZuvoCameraControl->SetPos(pos, 1);
    trZuvoCameraControl->SetRotation(m);
  }
}
}  // namespace

// --- JXCamera ------------------------------------------------------------------------------------

void JXCamera::Init() {
  pr = 0;
  rr = 0;
  // Without an active camera the matrix stays as it was.
  if (VKBrick *cam = ActiveCamera()) cmtx = cam->GetAbsMatrix();
}

void JXCamera::Move() {
  VKBrick *cam = ActiveCamera();
  if (!target || !cam || state < 1 || state > 4) return;
  // In hold, cmtx is placed unchanged and the easings stand still, so whoever writes cmtx before
  // this call sets the camera directly.
  if (state == 3) {
    Place(cam, cmtx);
    return;
  }
  // Each easing closes a twentieth of its gap per frame: from 0 toward a posrate of 0.15 it gives
  // 0.0075, then 0.014625, so the camera starts gently.
  pr += (posrate - pr) * 0.05f;
  rr += (rotrate - rr) * 0.05f;
  VKVect Q = cmtx.t;
  const VKVect T = target->GetAbsMatrix().t;
  if (state == 1 || state == 2) {
    // Dropping the height before normalising makes dist a purely horizontal distance. In state 2
    // the goal lies rotspeed further round the target than the camera does now, so the camera
    // keeps chasing it.
    VKVect h = Q - T;
    h.y = 0;
    if (state == 2) h.RotY(rotspeed);
    h.Normalize();
    h *= dist;
    VKVect D = T + h;
    D.y += y;
    Q += (D - Q) * pr;
  }
  VKVect F = T - Q;
  F.Normalize();
  const VKVect up{0, 1, 0, 0};
  VKVect R, U;
  R.CrossProduct(up, F);
  U.CrossProduct(F, R);
  // Axes eased one by one are no longer perpendicular. Z1 keeps its direction, X is taken at right
  // angles to it, and Y is the product of two perpendicular unit vectors, so it needs no
  // normalising.
  VKVect Z1 = cmtx.vz + (F - cmtx.vz) * rr;
  Z1.Normalize();
  VKVect Y1 = cmtx.vy + (U - cmtx.vy) * rr;
  VKVect X;
  X.CrossProduct(Y1, Z1);
  X.Normalize();
  VKVect Y;
  Y.CrossProduct(Z1, X);
  cmtx.vx = VKVect{X.x, X.y, X.z, 0};
  cmtx.vy = VKVect{Y.x, Y.y, Y.z, 0};
  cmtx.vz = VKVect{Z1.x, Z1.y, Z1.z, 0};
  cmtx.t = VKVect{Q.x, Q.y, Q.z, 1};
  Place(cam, cmtx);
}

// --- JXCameraAct ---------------------------------------------------------------------------------

JXCameraActFactory JXCameraActFactoryInstance("JXCameraAct");

VK_REGISTER_FIELDS(JXCameraAct, JX_CAMERAACT_FIELDS)
VK_PROP_TEMPLATE(JXCameraAct, VKPropIntList, followy)

JXCameraAct::JXCameraAct() { JX_CAMERAACT_FIELDS(VK_FIELD_DEFAULT) }
JXCameraActProps::JXCameraActProps() {
  JX_CAMERAACT_FIELDS(VK_FIELD_DEFAULT)
  followy = 1;
}

VKActFactory *JXCameraAct::GetActFactory() { return &JXCameraActFactoryInstance; }
VKActFactory *JXCameraAct::Factory() { return &JXCameraActFactoryInstance; }

void JXCameraAct::OnActivate() {
  rrate = 0;
  state = 0;
}

void JXCameraAct::Execute() {
  VKBrick *owner = GetOwner();
  VKBrick *t = TRBrickOf(target);
  if (!owner || !t) return;
  const JXCameraActProps &p = VKTemplateOf<JXCameraActProps>(this, JXCameraActFactoryInstance);
  VKInput *in = vkpGame ? vkpGame->GetInput(0) : nullptr;
  if (in && in->ButtonPressed(kSonar)) state = 1 - state;
  const VKMatrix &W = t->GetAbsMatrix();
  const VKVect T = W.t;
  VKMatrix &M = owner->mtx.m_Value;
  // While frozen the goal is the brick's own position, so the step below is zero, yet the brick
  // still turns toward the target.
  VKVect D = state == 0 ? T + W.vx * distx + W.vy * disty + W.vz * distz : M.t;
  Kozelit(rate, rrate, 0.01f);
  M.TransR((D - M.t) * rrate);
  VKVect F = T - M.t;
  F.Normalize();
  VKVect V = state == 0 && p.followy ? W.vy : VKVect{0, 1, 0, 0};
  // Taking away the part of V along F leaves an up axis square to the view. With V (0, 1, 0) and F
  // (0, 0.6, 0.8), U becomes (0, 0.64, -0.48), then (0, 0.8, -0.6) at unit length.
  VKVect U = V - F * (F * V);
  U.Normalize();
  VKVect Yo = M.vy + (U - M.vy) * rate;
  Yo.Normalize();
  M.vy = VKVect{Yo.x, Yo.y, Yo.z, M.vy.w};
  M.vz = VKVect{F.x, F.y, F.z, M.vz.w};
  M.BuildFromZY();
  owner->InvalidatePos(0);
  MovClass::BgrExclude(owner, 0.0f);
}
