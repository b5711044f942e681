// The screen-anchored and camera acts.
#include "GAME/maps/jqscreenacts.h"

#include <cmath>

#include "GAME/core/levelflow.h"
#include "GAME/core/trutil.h"
#include "GAME/core/ctrlconfig.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkrender.h"

// Holds bricks at a place on the screen, turns bricks by the camera's view and switches the
// camera. OnActivate stores the template in myprops, and the two screen-placing acts redo their
// work at each render, so a change of the active camera is picked up without any message. Both
// hand a depth between the near and far planes to JQPutOnScreen, which writes the brick's local
// matrix and so counts on the brick sitting under the camera. JQChangeCamera changes the active
// camera; the placing and turning acts look it up anew in each call.
JQNorthTurnFactory JQNorthTurnFactoryInstance("JQNorthTurn", VKBrick::Factory);
JQPutToScreenFactory JQPutToScreenFactoryInstance("JQPutToScreen", VKBrick::Factory);
JQTurnAsCameraFactory JQTurnAsCameraFactoryInstance("JQTurnAsCamera", VKBrick::Factory);
JQChangeCameraFactory JQChangeCameraFactoryInstance("JQChangeCamera", VKBrick::Factory);
JQMoveToFrontOfCameraFactory JQMoveToFrontOfCameraFactoryInstance("JQMoveToFrontOfCamera", VKBrick::Factory);

// These lists also declare the props' members in the header and set their defaults in the
// constructors below, so a new field is added in one place. JQChangeCamera has no list; camid must
// be kept in step by hand.
VK_REGISTER_TEMPLATE_FIELDS(JQNorthTurn, JQ_NORTHTURN_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQPutToScreen, JQ_PUTTOSCREEN_FIELDS)
VK_PROP_TEMPLATE(JQChangeCamera, VKPropID, camid)
VK_REGISTER_TEMPLATE_FIELDS(JQMoveToFrontOfCamera, JQ_MOVETOFRONTOFCAMERA_FIELDS)

VKActFactory *JQNorthTurn::GetActFactory() { return &JQNorthTurnFactoryInstance; }
VKActFactory *JQPutToScreen::GetActFactory() { return &JQPutToScreenFactoryInstance; }
VKActFactory *JQTurnAsCamera::GetActFactory() { return &JQTurnAsCameraFactoryInstance; }
VKActFactory *JQChangeCamera::GetActFactory() { return &JQChangeCameraFactoryInstance; }
VKActFactory *JQMoveToFrontOfCamera::GetActFactory() { return &JQMoveToFrontOfCameraFactoryInstance; }

JQNorthTurnProps::JQNorthTurnProps() {
  JQ_NORTHTURN_FIELDS(VK_FIELD_DEFAULT)
}

JQPutToScreenProps::JQPutToScreenProps() {
  JQ_PUTTOSCREEN_FIELDS(VK_FIELD_DEFAULT)
}

JQMoveToFrontOfCameraProps::JQMoveToFrontOfCameraProps() {
  JQ_MOVETOFRONTOFCAMERA_FIELDS(VK_FIELD_DEFAULT)
}

namespace {

// Null without a game or an active camera, so a non-null result also proves that vkpGame is set.
VKCamera *GameCamera() { return vkpGame ? vkpGame->GetActiveCamera() : nullptr; }

// The type tests come before the static_cast, so that only a camera is cast; null or another kind
// of object gives null.
VKCamera *CameraOf(VKBase *o) {
  return o && o->GetMainType() == VK_MAINTYPE_BRICK && o->IsDerivedFrom(VKCamera::Factory()->m_nType)
             ? static_cast<VKCamera *>(o)
             : nullptr;
}

VKBrick *BrickOf(VKBase *o) { return o && o->GetMainType() == VK_MAINTYPE_BRICK ? static_cast<VKBrick *>(o) : nullptr; }

// Whether b is a or lies under it.
bool Within(VKBrick *b, VKBrick *a) {
  for (; b; b = b->GetParent())
    if (b == a) return true;
  return false;
}

}  // namespace

void JQPutOnScreen(VKBrick *b, float d, float posx, float posy, float size, float origsize, int32_t state) {
  VKCamera *G = GameCamera();
  VKRenderSystem *render = vkpGame ? vkpGame->GetRenderSystem() : nullptr;
  if (!b || !G) return;
  const float ax = render ? 1.0f / render->GetAspectX() : 1.0f;
  const float ay = render ? 1.0f / render->GetAspectY() : 1.0f;
  // This is size * d * tan(FOV / 2) / origsize: with size 0.5, origsize 1, d 10 and a FOV of 90
  // degrees the scale is 5. The factor d cancels the shrinking by distance.
  const float scale = size / (origsize / (d * std::tan(G->m_nFOV / 2.0f)));
  const float x = posx * ax * d, y = posy * ay * d;
  VKMatrix &m = b->mtx.m_Value;
  float rx = 0, ry = 0, rz = 0;
  // The rotation is read before the matrix is reset. The reset drops the scale of the previous
  // render, which would otherwise be multiplied in again each time.
  m.GetRotation(rx, ry, rz);
  m.MakeIdentity();
  m.SetRotation(rx, ry, rz);
  m.Scale(scale);
  // Only states 0 to 3 give factors of 1 or -1: state 2 keeps x and negates y, state 3 negates
  // both.
  m.t = VKVect{x * (float)(1 - 2 * (state & 1)), y * (float)(1 - 2 * (state >> 1)), d, 1.0f};
  b->InvalidatePos(0);
}

// --- the compass needle -------------------------------------------------------------------

void JQNorthTurn::OnActivate() {
  myprops = TROwnProps<JQNorthTurnProps>(this, JQNorthTurnFactoryInstance);
  state = 0;
}

void JQNorthTurn::OnRender() {
  VKCamera *G = GameCamera();
  VKBrick *owner = GetOwner();
  if (!myprops || !G || !owner) return;
  // A tenth of the way from the near to the far plane: near 1 and far 1001 give 101.
  const float d = G->m_NearPlane + (G->m_FarPlane - G->m_NearPlane) / 10.0f;
  JQPutOnScreen(owner, d, myprops->posx, myprops->posy, myprops->size, myprops->origsize, state);
  // Its place on the screen, the world's axes.
  const VKMatrix &abs = owner->GetAbsMatrix();
  // The rotation is left out, while scale and position come from the placement just made;
  // JQPutOnScreen therefore has to run first.
  VKMatrix m;
  m.MakeIdentity();
  m.Scale(abs.GetScale());
  m.t = abs.t;
  owner->SetAbsMatrix(m);
  owner->InvalidatePos(0);
  VKInput *in = vkpGame->GetInput(0);
  // Only a new press counts, since the old word must lack the bit. The corner goes 0, 1, 2, 3, 0
  // and shows from the next render, as this one is already placed.
  if (in && (in->button & CC_SELECT) && !(in->buttonold & CC_SELECT)) state = (state + 1) % 4;
}

// --- the screen model ---------------------------------------------------------------------

void JQPutToScreen::OnActivate() {
  myprops = TROwnProps<JQPutToScreenProps>(this, JQPutToScreenFactoryInstance);
  // Nothing in this act gives state another value, so its model is not mirrored.
  state = 0;
}

void JQPutToScreen::OnRender() {
  VKCamera *G = GameCamera();
  if (!myprops || !G) return;
  const JQPutToScreenProps &p = *myprops;
  // The owner is the model unless objectid names a brick, which then takes its place.
  VKBrick *P = GetOwner();
  VKBrick *O = BrickOf(VKBase::GetObj(p.objectid));
  VKCamera *C2 = CameraOf(VKBase::GetObj(p.cameraid));
  if (O) {
    P = O;
    if (!C2) {
      bool skip = false;
      for (int32_t i = 0; i < p.dontuse.m_nCount; i++)
        if (p.dontuse.m_pArray[i] == G->GetID()) skip = true;
      // An object that holds the camera itself cannot go under it.
      if (!skip && !Within(G, O)) {
        // Repeated at each render, so the object moves along when another camera becomes active.
        O->Remove();
        G->AddChildLast(O);
        O->InvalidatePos(0);
      }
    } else {
      O->Link(C2);
    }
  }
  // With a chosen camera the flag is rewritten at each render, also for the owner when no object
  // is named; without one it is left alone.
  if (C2 && P) {
    if (C2 == G)
      P->ClrFlag(VKF_HIDDEN);
    else
      P->SetFlag(VKF_HIDDEN);
  }
  const float d = G->m_NearPlane + (G->m_FarPlane - G->m_NearPlane) * p.distratio;
  JQPutOnScreen(P, d, p.posx, p.posy, p.size, p.origsize, state);
}

// --- facing away from the camera ----------------------------------------------------------

void JQTurnAsCamera::OnActivate() { myprops = GetProps(); }

void JQTurnAsCamera::Execute() {
  VKCamera *G = GameCamera();
  VKBrick *owner = GetOwner();
  if (!G || !owner) return;
  const VKVect B = owner->GetAbsMatrix().t;
  const VKMatrix &g = G->GetAbsMatrix();
  // The z axis points from the camera to the brick: a camera at the origin and a brick at (0, 0,
  // 5) give (0, 0, 1). The camera's up keeps the brick level with the view.
  VKVect z = B - g.t, up = g.vy;
  z.Normalize();
  up.Normalize();
  z.w = up.w = 0;
  VKMatrix m;
  // Starting from identity means the owner's earlier rotation and scale are not carried over; only
  // its position B is put back.
  m.MakeIdentity();
  m.vy = up;
  m.vz = z;
  m.BuildFromZY();
  m.t = B;
  owner->SetAbsMatrix(m);
  owner->InvalidatePos(0);
}

// --- switching the camera -----------------------------------------------------------------

void JQChangeCamera::OnActivate() {
  myprops = TROwnProps<JQChangeCameraProps>(this, JQChangeCameraFactoryInstance);
  mycamera = myprops ? (int32_t)myprops->camid : 0;
  VKCamera *G = GameCamera();
  // Must be read before SetActiveCamera, or the camera to return to would be the new one.
  lastcamera = G ? G->GetID() : 0;
  // Without a camid the owner itself is used, provided it is a camera.
  if (!mycamera && CameraOf(GetOwner())) mycamera = GetOwner()->GetID();
  if (!mycamera || !vkpGame) return;
  vkpGame->SetActiveCamera(mycamera);
  VKRenderConsole__PutText("setactivecamera: %d\n", (int)mycamera);
}

void JQChangeCamera::OnDeactivate() {
  // A zero mycamera means the activation switched nothing, so nothing is put back.
  if (mycamera && vkpGame) vkpGame->SetActiveCamera(lastcamera);
}

// --- nothing ------------------------------------------------------------------------------

void JQMoveToFrontOfCamera::OnActivate() {
  myprops = TROwnProps<JQMoveToFrontOfCameraProps>(this, JQMoveToFrontOfCameraFactoryInstance);
  Execute();
}

void JQMoveToFrontOfCamera::Execute() {
  if (VKRenderSystem *render = vkpGame ? vkpGame->GetRenderSystem() : nullptr) {
    (void)render->GetAspectX();
    (void)render->GetAspectY();
  }
}
