// The pump stage's branding shell and its paint ball.
//
// JQBrandingShellAct drives a giant shell (a creature brick) whose lid, its
// first model child, swings about its X axis. Switches among the shell's
// children command it: the shell switch ("m_shellmask") opens and closes
// it, the sign switch ("m_signmask") turns the sign plate a quarter turn
// (or only shakes it for 30 frames while game-state bit 0x100000 is off),
// the start switch ("m_startmask") closes an inked shell. Anything sensed in
// group 0x10 inside the box of the shell's first primitive closes an open
// shell (a brick re-entering within 2.4 s of last being inside does not);
// the player counts only while the shell is inked. Closing on a paint ball
// (a moving model) consumes it, inks the shell and lights the lamp; closing
// on the player with switch bit 4 on locks him (control off, stopped, the
// player camera pulled out to "m_camdist"), and when "m_closetime"
// milliseconds of the game clock have passed the shell reopens and
// releases him stamped: the two dolphin materials show the chosen sign's
// texture, the player's stamp flags say odd (2) or even (1), the player's
// stamp sphere (radius 1.5, attack groups 0x1800 odd, 0x400 even) is set
// and the level's dialogue 4 (odd) or 3 (even) starts. The shell's state
// lives in its template's m_state (reset at every activation).
//
// The stamp sphere is the player's own primitive, made once per player
// brick and found again by later stampings and by re-created shells.
//
// JQPaintBall keeps the switch act "m_mysw" off while it exists; after
// "m_maxtime" frames it fades out (a tenth a frame) and deletes itself,
// which switches that act on again.
//
// Trace ("game:" lines):
//   JQBrandingShellAct ID state S in frame N        (each change of m_state)
//   JQBrandingShellAct ID inked in frame N          (a paint ball consumed)
//   JQBrandingShellAct ID locks the player in frame N
//   JQBrandingShellAct ID stamps the player SIGN in frame N
//   JQBrandingShellAct ID: no primitive: nothing is ever inside in frame N  (once)
//   JQBrandingShellAct ID: not on a creature brick: deactivated   (refusal)
#pragma once
#include <cstdint>

#include "GAME/core/fxzq.h"
#include "VK/actlib.h"
#include "VK/vkbox.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"

class QVBubble2000;
class TRDaroderCamera;
class VKModel;
class VKPrimSphere;
class VKSound;

// A resource reference kind of its own for the shell's materials; it loads
// and copies as a resource reference.
class MYPropResource : public VKPropResource {
  VK_PROPKIND_BODY(MYPropResource)
};
VK_PROPKIND_FACTORY(MYPropResource)

class JQBrandingShellAct : public VKAct {
 public:
  int32_t m_state = 0;                   // not read: the template keeps the state
  VKHandleRef<VKModel> m_frame1;         // the lid
  VKBrick *m_frame2 = nullptr;           // not read
  float m_rot = 0;                       // the lid's opening, radians
  VKHandleRef<VKBrick> m_inside;         // the last non-player brick inside
  int32_t m_time = 0;                    // clock (ms) at which a shut shell reopens
  uint32_t m_sw = 0;                     // switch bits of the previous frame
  int32_t m_wasinside = 0;               // re-entry grace until this clock; 0 none
  int32_t m_lastinside = 0;              // something was inside last frame
  VKHandleRef<TRDaroderCamera> m_camera;
  float m_oldcamdist = 0;
  int32_t m_oldcamavoid = 0;
  int32_t m_camctrl = 0;                 // 1 while the player is locked
  VKHandleRef<VKAct> m_light;
  VKHandleRef<QVBubble2000> m_bubble;
  int32_t m_paint = 0;                   // 1 once inked
  VKHandleRef<VKBrick> m_sign;
  VKHandleRef<VKPrimSphere> m_zuvosphere;
  float m_needang = 0, m_signang = 0;
  int32_t m_signselected = 0;
  int32_t m_signzizz = 0;
  VKHandleRef<VKSound> m_sfx[3];         // opening, closing, sign switch
  VKBox m_box;
  bool m_hasbox = false;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void LockZuvo();
  void FreeZuvo();

 private:
  void SetState(int32_t s);
  void Play(int i);
};

class JQBrandingShellActProps : public VKActProps {
 public:
  VKPropInt m_shellmask, m_closetime;
  VKPropAngle m_opendeg;
  VKPropReal m_camdist;
  VKPropResource m_txtid1, m_txtid2;
  MYPropResource m_matid1, m_matid2;
  VKPropID m_sign;
  VKPropInt m_signmask, m_startmask;
  VKPropID m_lightid;
  VKPropInt m_state;  // not a level property
  JQBrandingShellActProps();
};

class JQPaintBall : public VKAct {
 public:
  JQPusztul m_pusztul;
  VKPropInt m_maxtime;
  int32_t m_timer = 0;
  VKPropID m_mysw;

  JQPaintBall();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
};

class JQPaintBallProps : public VKActProps {
 public:
  VKPropInt m_maxtime;
  VKPropID m_mysw;
  JQPaintBallProps();
};

using JQBrandingShellActFactory = VKActFactoryOf<JQBrandingShellAct, JQBrandingShellActProps>;
using JQPaintBallFactory = VKActFactoryOf<JQPaintBall, JQPaintBallProps>;
extern JQBrandingShellActFactory JQBrandingShellActFactoryInstance;
extern JQPaintBallFactory JQPaintBallFactoryInstance;
