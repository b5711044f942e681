// The orbit camera.
#include "GAME/maps/jqorbit.h"

#include <algorithm>

#include "GAME/core/creaturekit.h"
#include "GAME/player/player.h"
#include "GAME/core/gamemsg.h"
#include "GAME/maps/jqtiff.h"
#include "GAME/core/levelflow.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkcamera.h"
#include "VK/vkfog.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"

// Steers a camera brick around a fixed point from heading, pitch, distance and an offset.
// OnActivate derives these values from one of four sources, tried in order: a picture's camera,
// the current view, the remembered orbit, or the target's own matrix. Execute changes them from
// the pad and then rebuilds the brick's matrix from them on each call, so they, and not the
// matrix, are the real state. OnDeactivate stores them in jqOrbitMemory for the next activation
// and messages the player, whom Execute had been holding.
JQAround3dMapFactory JQAround3dMapFactoryInstance("JQAround3dMap", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(JQAround3dMap, JQ_AROUND3DMAP_FIELDS)

VKActFactory *JQAround3dMap::GetActFactory() { return &JQAround3dMapFactoryInstance; }

JQOrbitMemory jqOrbitMemory;

JQAround3dMapProps::JQAround3dMapProps() {
  JQ_AROUND3DMAP_FIELDS(VK_FIELD_DEFAULT)
}

namespace {

// Gives null for a brick that is not a camera. Such a parent is still moved around the orbit; only
// the field of view and the fog need a real camera.
VKCamera *CameraOf(VKBrick *b) {
  return b && b->IsDerivedFrom(VKCamera::Factory()->m_nType) ? static_cast<VKCamera *>(b) : nullptr;
}

// A camera matrix looking along -u (up hint world y) at position p.
VKMatrix LookMatrix(const VKVect &z, const VKVect &p) {
  VKMatrix m;
  m.MakeIdentity();
  m.vz = z;
  m.vz.w = 0;
  m.vy = VKVect{0, 1, 0, 0};
  m.BuildFromZY();
  m.t = p;
  m.t.w = 1.0f;
  return m;
}

}  // namespace

// Needs tarmat to be set already, and leaves camfov to the caller. The vector to the target is
// split into a part along the view, whose length becomes the distance, and a sideways rest, which
// becomes the offset.
void JQAround3dMap::FromCamera(const VKMatrix &cammat) {
  VKVect d = -cammat.vz;
  const VKVect D = tarmat.t - cammat.t;
  const VKVect P = d * (d * D);
  float pitch = 0, heading = 0;
  d.GetAngle(pitch, heading);
  horangle = heading;
  verangle = pitch;
  distance = P.GetLength();
  // For a camera at the origin looking along +z and a target at (3, 0, 10), the distance is 10 and
  // the offset (-3, 0, 0). Execute then computes (3, 0, 10) + (0, 0, -10) + (-3, 0, 0), which is
  // the camera's own place again.
  offset = P - D;
  offset.w = 0;
}

void JQAround3dMap::OnActivate() {
  myprops = TROwnProps<JQAround3dMapProps>(this, JQAround3dMapFactoryInstance);
  parent = GetOwner();
  if (!myprops || !parent) return;
  JQAround3dMapProps &p = *myprops;
  VKBaseProps *t = vkpGame ? vkpGame->GetMapObj(p.targetid) : nullptr;
  target = t && t->GetMainType() == VK_MAINTYPE_BRICK ? static_cast<VKBrickProps *>(t) : nullptr;
  bool playerTarget = false;
  if (target) {
    target->CopyAbsMatrix(tarmat);
  } else if (trZuvo && !jqOrbitMemory.lastsaved) {
    tarmat = trZuvo->GetAbsMatrix();
    playerTarget = true;
  } else {
    // Without a target, and with an orbit already remembered, the centre is the world origin. This
    // matters for the picture and leavecamera starts, since the remembered start replaces tarmat
    // below.
    tarmat.MakeIdentity();
  }
  fogstartcoeff = fogendcoeff = 0;
  VKCamera *cam = CameraOf(parent);
  if (JQTiff *tiff = JQTiffOf(p.tiffid.GetID())) {
    // A. The picture's camera.
    camfov = tiff->tiffshotinfo.cfov;
    // The distance and pitch limits are not applied to this start. Execute applies them at the
    // first turn, tilt or zoom.
    FromCamera(tiff->tiffshotinfo.cammat);
    if (cam) {
      cam->m_nFOV = camfov;
      cam->SetAbsMatrix(tiff->tiffshotinfo.cammat);
      cam->InvalidatePos(0);
    }
  } else if (p.leavecamera) {
    // B. The camera's own view, the camera left where it is.
    if (cam) {
      camfov = cam->m_nFOV;
      FromCamera(cam->GetAbsMatrix());
    }
  } else if (jqOrbitMemory.lastsaved) {
    // C. Where the last orbit left off.
    camfov = jqOrbitMemory.lastcamfov;
    horangle = jqOrbitMemory.lasthorangle;
    verangle = jqOrbitMemory.lastverangle;
    distance = jqOrbitMemory.lastdistance;
    offset = jqOrbitMemory.lastoffset;
    // The remembered centre replaces the one worked out above, even when targetid named a target.
    tarmat = jqOrbitMemory.lasttargetmat;
    if (cam) cam->m_nFOV = jqOrbitMemory.lastcamfov;
  } else {
    // D. From the front of the target, looking back at it.
    offset = VKVect{};
    const VKVect T = tarmat.t;
    VKVect Z = tarmat.vz;
    Z.Normalize();
    Z.w = 0;
    const VKMatrix M = LookMatrix(playerTarget ? -Z : Z, T + Z * (float)p.initdistance);
    parent->SetAbsMatrix(M);
    parent->InvalidatePos(0);
    distance = p.initdistance;
    float pitch = 0, heading = 0;
    (M.t - T).GetAngle(pitch, heading);
    horangle = heading;
    // Only the angles and the distance carry over to Execute, which builds its own matrix from
    // them, so the limits have to be applied to these values here.
    verangle = std::min(std::max(pitch, (float)p.minvertangle), (float)p.maxvertangle);
    distance = std::min(std::max(distance, (float)p.mindistance), (float)p.maxdistance);
  }
  TRTrace("orbit %d on heading %.4f pitch %.4f distance %.1f", (int)GetID(), horangle, verangle, distance);
}

void JQAround3dMap::Execute() {
  if (!myprops || !parent) return;
  JQAround3dMapProps &p = *myprops;
  VKBase *fogObj = VKBase::GetObj(p.fogid);
  VKCamera *cam = CameraOf(parent);
  VKInput *in = vkpGame ? vkpGame->GetInput(0) : nullptr;
  const int a0 = in && in->m_nNumAxes > 0 ? in->axis[0] : 0;
  const int a1 = in && in->m_nNumAxes > 1 ? in->axis[1] : 0;
  const uint32_t buttons = in ? in->button : 0;
  // The player is held still, every frame.
  TRSendPlayer(TRMSG_STOP);
  TRSendPlayer(TRMSG_CTL0);
  int dz = 0;
  if (buttons & JQORBIT_CHARGE) dz += 1;
  if (buttons & JQORBIT_SWIM) dz -= 1;
  if (a0 || a1 || dz) {
    // An axis value of 16384 adds one full horizontalspeed per call, so 8192 at the default 0.1
    // turns the heading by 0.05. The step is per call and is not scaled by elapsed time.
    const float h = (float)a0 * p.horizontalspeed / 16384.0f;
    const float v = (float)a1 * p.verticalspeed / 16384.0f;
    if (buttons & JQORBIT_BRAKE) {
      // The pan follows the camera's axes as last placed, since the new matrix is built only
      // further down. The axes are normalised so that a scaled brick does not change the pan
      // speed.
      VKMatrix &m = parent->GetAbsMatrix();
      VKVect X = m.vx, Y = m.vy, Z = m.vz;
      X.Normalize();
      Y.Normalize();
      Z.Normalize();
      offset += X * (h * p.shiftspeed);
      offset -= Y * (v * p.shiftspeed);
      offset -= Z * ((float)dz * p.shiftspeed);
      offset.w = 0;
    } else if ((buttons & JQORBIT_CHCAM) && cam) {
      // Both axes are added, so pushing them in opposite directions by the same amount changes
      // nothing.
      float fov = cam->m_nFOV + (float)(a0 + a1) * p.fovspeed / 16384.0f;
      cam->m_nFOV = std::min(std::max(fov, (float)p.minfov), (float)p.maxfov);
      // The field of view is remembered here as it changes, because OnDeactivate does not store
      // it.
      jqOrbitMemory.lastcamfov = cam->m_nFOV;
    } else if ((buttons & JQORBIT_FOG) && fogObj) {
      fogstartcoeff = std::min(std::max(fogstartcoeff + (float)a0 / 16384.0f * 0.05f, -1.0f), 1.0f);
      fogendcoeff = std::min(std::max(fogendcoeff + (float)a1 / 16384.0f * 0.05f, -1.0f), 1.0f);
    } else {
      horangle += h;
      verangle -= v;
      distance += (float)dz * p.distspeed;
      distance = std::min(std::max(distance, (float)p.mindistance), (float)p.maxdistance);
      verangle = std::min(std::max(verangle, (float)p.minvertangle), (float)p.maxvertangle);
    }
  }
  // Place the camera on the orbit.
  VKVect u;
  // This runs without any input too, so whatever else moved the brick since the last call is
  // overwritten. The vector u points from the orbit centre to the camera, hence the view direction
  // is -u.
  u.SetAngle(verangle, horangle);
  u.w = 0;
  parent->SetAbsMatrix(LookMatrix(-u, tarmat.t + u * distance + offset));
  parent->InvalidatePos(0);
  if (cam && fogObj && fogObj->GetMainType() == VK_MAINTYPE_BRICK &&
      fogObj->IsDerivedFrom(VKFog::Factory()->m_nType)) {
    VKFog *fog = static_cast<VKFog *>(fogObj);
    fog->m_FogStart = cam->m_NearPlane * (p.fogstartratio + fogendcoeff);
    fog->m_FogEnd = cam->m_FarPlane * (p.fogendratio + fogstartcoeff);
  }
}

void JQAround3dMap::OnDeactivate() {
  jqOrbitMemory.lasthorangle = horangle;
  jqOrbitMemory.lastverangle = verangle;
  jqOrbitMemory.lastdistance = distance;
  jqOrbitMemory.lastoffset = offset;
  jqOrbitMemory.lasttargetmat = tarmat;
  // From now on an activation without a picture or leavecamera resumes this orbit and no longer
  // starts from the player or the target.
  jqOrbitMemory.lastsaved = 1;
  TRSendPlayer(TRMSG_CTL1);
  TRSendPlayer(TRMSG_AIN1);
  TRTrace("orbit %d off heading %.4f pitch %.4f distance %.1f", (int)GetID(), horangle, verangle, distance);
}
