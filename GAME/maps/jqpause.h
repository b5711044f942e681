// Acts that work around the frozen world of the map screens:
//  - JQCheckButton waits for a button of the player's input word (a new
//    press, or a hold of some frames) or for the player's radar-map
//    request, then activates an object and ends;
//  - JQCallExecInPause keeps its owner's subtree executing while the game
//    is paused;
//  - JQSetRingAndGlow sizes and colours the rings and glows under its
//    owner when activated, and keeps the rings animating while paused;
//  - JQChainOFF moves every other brick of the world aside while active;
//  - JQFadeOutMusic fades the music out and activates an object when the
//    fade has finished;
//  - JQWorldOff does nothing.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkbrick.h"
#include "VK/vkprop.h"

// The buttons JQCheckButton can wait for (m_Button).
enum : int32_t {
  JQ_BUTTON_CONFIRM = 0,
  JQ_BUTTON_CANCEL = 1,
  JQ_BUTTON_START = 2,
  JQ_BUTTON_ROLL = 3,
  JQ_BUTTON_SONAR = 4,
  JQ_BUTTON_SELECT = 5,
  JQ_BUTTON_RADARMAP = 6,  // the player's radar-map request, not a button
};

// The game bit of the input word that a button number stands for; 0 for
// the radar-map request and numbers outside the table.
uint32_t JQButtonBit(int32_t button);

class JQCheckButton : public VKAct {
 public:
  int32_t state = 0;  // hold watch: 0 waiting, 1 counting, 2 fired until released
  int32_t count = 0;  // held frames still to wait

  ~JQCheckButton() override = default;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

#define JQ_CHECKBUTTON_FIELDS(X)                                                        \
  X(VKPropIntList, m_Button)  /* which button (see above) */                            \
  X(VKPropID, m_OnPressed)    /* object activated when the button fires */              \
  X(VKPropInt, presstime)     /* below 2: a new press fires; else the frames to hold */

class JQCheckButtonProps : public VKActProps {
 public:
  JQ_CHECKBUTTON_FIELDS(VK_FIELD_DECLARE)
};

using JQCheckButtonFactory = VKActFactoryOf<JQCheckButton, JQCheckButtonProps>;
extern JQCheckButtonFactory JQCheckButtonFactoryInstance;

class JQCallExecInPause : public VKAct {
 public:
  ~JQCallExecInPause() override = default;
  VKActFactory *GetActFactory() override;
  void OnRender() override;
};

class JQSetRingAndGlowProps;

class JQSetRingAndGlow : public VKAct {
 public:
  JQSetRingAndGlowProps *myprops = nullptr;
  int32_t clonedcolor = 0;    // set: the template's colour becomes (cr, cg, cb) at activation
  float cr = 0, cg = 0, cb = 0;

  ~JQSetRingAndGlow() override = default;
  VKActFactory *GetActFactory() override;
  void OnRender() override;
  void OnActivate() override;
};

// "color" is given to rings and glows that take a colour (render bit
// 0x8000); "size" is the rings' outer radius, the glows' radii are 1.2
// times it.
#define JQ_SETRINGANDGLOW_FIELDS(X)                    \
  X(VKPropVect, color, VKVect{1.0f, 1.0f, 1.0f, 0.0f}) \
  X(VKPropReal, size, 1.0f)

class JQSetRingAndGlowProps : public VKActProps {
 public:
  JQ_SETRINGANDGLOW_FIELDS(VK_FIELD_DECLARE)
  JQSetRingAndGlowProps();
};

// When the holder's first act is a ring-and-glow act: it takes the colour
// (cr, cg, cb) at its activation and its template the size; true then.
bool JQMarkerGlow(VKBrick *holder, float size, float cr, float cg, float cb);

class JQChainOFF : public VKAct {
 public:
  VKActProps *myprops = nullptr;
  VKBrick saveroot;  // holds the world's other bricks while the act is active

  ~JQChainOFF() override;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
};

class JQWorldOff : public VKAct {
 public:
  VKActProps *myprops = nullptr;
  VKActFactory *GetActFactory() override;
};

class JQWorldOffProps : public VKActProps {
 public:
  VKPropID safeparent;  // read from level files only
};

class JQFadeOutMusicProps;

class JQFadeOutMusic : public VKAct {
 public:
  JQFadeOutMusicProps *myprops = nullptr;
  int32_t faded = 0;  // 1 once onfade was activated

  ~JQFadeOutMusic() override = default;
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
};

#define JQ_FADEOUTMUSIC_FIELDS(X)                                       \
  X(VKPropReal, volume)  /* the level to fade to, in percent of full */ \
  X(VKPropID, onfade)    /* activated when the fade has finished */

class JQFadeOutMusicProps : public VKActProps {
 public:
  JQ_FADEOUTMUSIC_FIELDS(VK_FIELD_DECLARE)
};

using JQCallExecInPauseFactory = VKActFactoryOf<JQCallExecInPause, VKActProps>;
using JQSetRingAndGlowFactory = VKActFactoryOf<JQSetRingAndGlow, JQSetRingAndGlowProps>;
using JQChainOFFFactory = VKActFactoryOf<JQChainOFF, VKActProps>;
using JQWorldOffFactory = VKActFactoryOf<JQWorldOff, JQWorldOffProps>;
using JQFadeOutMusicFactory = VKActFactoryOf<JQFadeOutMusic, JQFadeOutMusicProps>;
extern JQCallExecInPauseFactory JQCallExecInPauseFactoryInstance;
extern JQSetRingAndGlowFactory JQSetRingAndGlowFactoryInstance;
extern JQChainOFFFactory JQChainOFFFactoryInstance;
extern JQWorldOffFactory JQWorldOffFactoryInstance;
extern JQFadeOutMusicFactory JQFadeOutMusicFactoryInstance;
