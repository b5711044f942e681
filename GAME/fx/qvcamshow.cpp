// The camera show.
#include "GAME/fx/qvcamshow.h"

#include "GAME/core/gamemsg.h"
#include "GAME/core/creaturekit.h"
#include "GAME/core/appl.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/player/player.h"
#include "VK/diag.h"
#include "VK/vkbrick.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkobjwiz.h"

// Switches the view to a show camera for a set time and then restores the earlier one. OnActivate
// runs twice: the placed act spawns a copy, and the copy saves the active camera's id, switches
// over and sets two deadlines. Execute polls for a skip or the player's death, then for the two
// deadlines in turn. Both ways out call LastCheck before their own object lists and then
// deactivate the copy.
QVCamShowFactory QVCamShowFactoryInstance("QVCamShow");

VK_REGISTER_FIELDS(QVCamShow, QV_CAMSHOW_SETTINGS)
VK_REGISTER_FIELDS(QVCamShow, QV_CAMSHOW_LISTS)

QVCamShow::QVCamShow() { QV_CAMSHOW_SETTINGS(VK_FIELD_DEFAULT) }
QVCamShowProps::QVCamShowProps() { QV_CAMSHOW_SETTINGS(VK_FIELD_DEFAULT) }

VKActFactory *QVCamShow::GetActFactory() { return &QVCamShowFactoryInstance; }
VKActFactory *QVCamShow::Factory() { return &QVCamShowFactoryInstance; }

VKBrick *QVCamShow::ShowCamera() const { return TRBrickOf(m_camera); }

// Activation comes last, so an object listed both to deactivate and to activate ends up active.
void QVCamShow::Step(VKPropIDList &on, VKPropIDList &off, VKPropIDList &kill) {
  QVHandleIds(off, QVIdStep::Deactivate);
  QVHandleIds(kill, QVIdStep::Kill);
  QVHandleIds(on, QVIdStep::Activate);
}

void QVCamShow::OnActivate() {
  if (!m_clone) {
    // The show runs on a copy under the world root, apart from this act's owner.
    VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
    VKAct *made = root ? vkObjWizard.CreateAct(QVCamShowFactoryInstance.m_nType) : nullptr;
    if (made && made->GetActFactory() == &QVCamShowFactoryInstance) {
      auto *copy = static_cast<QVCamShow *>(made);
      copy->AddToList(VKBase::m_nStaticObjNum);
      root->AddActLast(copy);
      copy->Copy(this);
      // The flag has to be set after Copy and before Activate, which enters OnActivate again; at 0
      // the copy would spawn another copy.
      copy->m_clone = 1;
      copy->Activate(0);
    } else {
      delete made;
    }
    Deactivate(0);
    return;
  }

  int32_t cameraId = m_camera;
  if (cameraId && !VKBase::GetObj(cameraId) && vkpGame) vkpGame->Create(cameraId);
  VKBrick *camera = ShowCamera();
  if (!camera) {
    // Without a show camera there is no show.
    TRTrace("QVCamShow camera %d missing", (int)cameraId);
    SetFlag(VKF_DELETE);
    return;
  }
  if (m_relinkcam && vkpGame && vkpGame->GetRoot()) camera->Link(vkpGame->GetRoot());
  VKBrick *last = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  // The id is taken before the switch below replaces the active camera. Keeping an id lets
  // LastCheck notice that the brick has gone.
  m_lastcameraid = last ? last->m_nID : 0;
  camera->Activate();
  vkpGame->SetActiveCamera(cameraId);
  if (m_deactivatelastcam && last) last->Deactivate();
  Step(m_toactivate, m_todeactivate, m_tokill);
  if (m_nozuvocontrol) TRSendPlayer(TRMSG_CTL0);
  uint32_t now = (uint32_t)TRExecFrame();
  m_delayad = now + (uint32_t)(int32_t)m_startdelay;
  // The duration counts from the end of the delay: at frame 1000 with delay 50 and duration 200,
  // the deadlines are 1050 and 1250.
  m_ad = now + (uint32_t)(int32_t)m_startdelay + (uint32_t)(int32_t)m_duration;
  m_state = 0;
  TRTrace("QVCamShow camera %d start, last %d", (int)cameraId, (int)m_lastcameraid);
  // Running at once lets a delay of zero handle its lists in the activation frame.
  Execute();
}

void QVCamShow::LastCheck() {
  VKBrick *camera = ShowCamera();
  VKBrick *last = TRBrickOf(m_lastcameraid);
  if (m_reactivatelastcam && last) {
    if (m_repositionzuvocam && camera) {
      VKMatrix m;
      camera->GetRelMatrix(m);
      TRPlayerCameraPlace(m.t, m);
      last->SetRelMatrix(m);
      last->InvalidatePos(0);
    }
    last->Activate();
    if (vkpGame) vkpGame->SetActiveCamera(m_lastcameraid);
    TRTrace("QVCamShow camera %d back", (int)m_lastcameraid);
  }
  // The show camera is flagged only after its matrix has been read for the repositioning above.
  if (m_killcam && camera) camera->SetFlag(VKF_DELETE);
  if (m_nozuvocontrol) TRSendPlayer(TRMSG_CTL1);
}

void QVCamShow::Execute() {
  if (!m_clone) return;
  bool skipped = m_skipshow && vkpGame && vkpGame->CheckSkipMovie();
  bool died = !skipped && m_checkzuvodie && TRPlayerDead();
  // A skip or death runs the skip lists in place of the end lists, and the delay lists are passed
  // over if their time had not come.
  if (skipped || died) {
    TRTrace("QVCamShow camera %d skip", (int)(int32_t)m_camera);
    LastCheck();
    Step(m_toactivateatskipshow, m_todeactivateatskipshow, m_tokillatskipshow);
    Deactivate(0);
    return;
  }
  uint32_t now = (uint32_t)TRExecFrame();
  if (m_state == 0) {
    if (now < m_delayad) return;
    TRTrace("QVCamShow camera %d delay", (int)(int32_t)m_camera);
    Step(m_toactivateafterdelay, m_todeactivateafterdelay, m_tokillafterdelay);
    m_state = 1;
  }
  // There is no return after the delay step, so a duration of zero ends the show in the same call.
  if (now < m_ad) return;
  TRTrace("QVCamShow camera %d end", (int)(int32_t)m_camera);
  LastCheck();
  Step(m_toactivateatend, m_todeactivateatend, m_tokillatend);
  Deactivate(0);
}

void QVCamShow::OnDeactivate() {
  // The placed act has m_clone at 0 and survives, so it can start the show again.
  if (m_clone) SetFlag(VKF_DELETE);
}
