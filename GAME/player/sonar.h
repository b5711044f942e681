// The sonar: the cone act QVSonarConeAct on the cone brick (fires pulses
// from a bone of a skeleton model, shows the cone turned toward the camera,
// handles the held button and, for the searching sonar, the double press),
// the pulse act QVSonarAct on every pulse brick cloned from the pulse
// template under the cone brick (flies 24 frames, fades 6, tells every
// brick it hits with 'SONR'), and the sonar reflection of the sonar-map
// overlay. The player's firing logic is DolphCtrl::ShotSonar.
//
// Sonar types: 0 normal, 1 power (flares on a hit), 2 searching (the
// cone stays while the button is held and a double press picks the nearest
// object ahead), 3 and 4 shots without a pulse, 5 as 0, 6 and up as 0 with
// another hit effect.
//
// The 'SONR' payload is in GAME/core/gamemsg.h.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkhandle.h"

class VKSkeletonModel;
class QVFlare;
struct VKColiInfo;

class QVSonarConeAct : public VKAct {
 public:
  float m_transparencytoreach = 0, m_transparency = 0;  // 0 fully shown
  VKHandle m_pSkel = 0;       // the skeleton model the pulses leave from
  VKHandle m_prenearest = 0;  // the brick picked by the last double press
  int32_t m_type = 0, m_state = 0, m_bone = 0;
  int32_t m_coneactive = 0;   // 1 while the cone is shown
  uint32_t m_conead = 0, m_holdad = 0, m_sonarmapad = 0;  // executed-frame deadlines
  int32_t m_hold = 0;         // 1 while the hold window is open
  float m_period = 0, m_scale = 0;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  // Fires a pulse of the type and power from the skeleton's bone; 1.
  int Shot(VKSkeletonModel *skel, int32_t bone, int32_t type, float power);
  // The button still held: after 30 frames the radar map opens once.
  void Hold(int32_t type);
  // Held after a double press: the searching sonar picks its target.
  void HoldDoubleClick(int32_t type);

 private:
  VKSkeletonModel *Skel() const;
  // The cone turned about the bone's axis to face the camera.
  void Place();
  void Hide();
};

class QVSonarAct : public VKAct {
 public:
  VKHandle m_pSkel = 0;   // the shooter's skeleton model
  VKHandle m_parent = 0;  // the shooter (its actor brick)
  int32_t m_state = 0;    // 0 flying, 1 fading
  int32_t m_type = 0;
  float m_dmg = 0;        // the power sent with each hit
  float m_scale = 1, m_transparency0 = 0, m_transparency1 = 0, m_conetransparency = 0;
  uint32_t m_adc = 0;     // next deadline on the executed-frame counter
  int32_t m_lasthitserialnum = -1;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;
  // A flare burst where src is, with src's ray material.
  void SetPowerSonarFlares(QVFlare *src);

 private:
  int32_t Hit(VKColiInfo *info);
};

class QVSonarConeActProps : public VKActProps {};
class QVSonarActProps : public VKActProps {};

extern VKActFactoryOf<QVSonarAct, QVSonarActProps> QVSonarActFactoryInstance;
extern VKActFactoryOf<QVSonarConeAct, QVSonarConeActProps> QVSonarConeActFactoryInstance;
