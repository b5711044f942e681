// The camera show: a level act that shows the scene through a camera of its
// own for a number of frames, handling lists of objects at its start, after
// its start delay, at its end and when the player skips it, and then gives
// the view back to the camera that was active before.
#pragma once
#include <cstdint>

#include "GAME/fx/qvservice.h"
#include "VK/vkact.h"

#define QV_CAMSHOW_SETTINGS(X)                                                                        \
  X(VKPropInt, m_duration, 200) X(VKPropInt, m_startdelay, 0) X(VKPropID, m_camera, 0)                 \
  X(VKPropInt, m_relinkcam, 1) X(VKPropInt, m_killcam, 1) X(VKPropInt, m_deactivatelastcam, 1)         \
  X(VKPropInt, m_reactivatelastcam, 1) X(VKPropInt, m_skipshow, 1) X(VKPropInt, m_nozuvocontrol, 0)    \
  X(VKPropInt, m_checkzuvodie, 0) X(VKPropInt, m_repositionzuvocam, 0)
#define QV_CAMSHOW_LISTS(X)                                                                           \
  X(VKPropIDList, m_toactivate) X(VKPropIDList, m_todeactivate) X(VKPropIDList, m_tokill)              \
  X(VKPropIDList, m_toactivateafterdelay) X(VKPropIDList, m_todeactivateafterdelay)                    \
  X(VKPropIDList, m_tokillafterdelay) X(VKPropIDList, m_toactivateatend)                               \
  X(VKPropIDList, m_todeactivateatend) X(VKPropIDList, m_tokillatend)                                  \
  X(VKPropIDList, m_toactivateatskipshow) X(VKPropIDList, m_todeactivateatskipshow)                    \
  X(VKPropIDList, m_tokillatskipshow)

// The act placed in the level hands the show to a copy of itself under the
// world root at once; the copy runs the show and deletes itself when it is
// deactivated.
class QVCamShow : public VKAct {
 public:
  QV_CAMSHOW_SETTINGS(VK_FIELD_DECLARE)
  QV_CAMSHOW_LISTS(VK_FIELD_DECLARE)
  int32_t m_state = 0;         // 0 until the delay step has run, then 1
  uint32_t m_ad = 0;           // executed frame of the end
  uint32_t m_delayad = 0;      // executed frame of the delay step
  int32_t m_clone = 0;         // 1 for the running copy
  int32_t m_lastcameraid = 0;  // the camera active when the show started

  QVCamShow();
  ~QVCamShow() override = default;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;

 private:
  // The show camera brick, or null when there is none (or it is no brick).
  VKBrick *ShowCamera() const;
  // The previous camera back (optionally placed where the show camera
  // stands), the show camera deleted, player control back.
  void LastCheck();
  // The three lists of one step: deactivate, kill, activate.
  void Step(VKPropIDList &on, VKPropIDList &off, VKPropIDList &kill);
};

class QVCamShowProps : public VKActProps {
 public:
  QV_CAMSHOW_SETTINGS(VK_FIELD_DECLARE)
  QV_CAMSHOW_LISTS(VK_FIELD_DECLARE)
  QVCamShowProps();
};

using QVCamShowFactory = VKActFactoryOf<QVCamShow, QVCamShowProps>;
extern QVCamShowFactory QVCamShowFactoryInstance;
