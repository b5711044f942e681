// The title and attract loop: the loop act that opens the menu from the
// title, the idle act that starts and stops the attract acts, and the
// controller-warning slot.
#include "GAME/core/creaturekit.h"
#include "GAME/frontend/pmenu.h"

#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vksound.h"

PMenuLoopFactory PMenuLoopFactoryInstance("PMenuLoop", VKBrick::Factory);
PMenuIdleFactory PMenuIdleFactoryInstance("PMenuIdle", VKBrick::Factory);
PMenuControllerFactory PMenuControllerFactoryInstance("PMenuController", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(PMenuLoop, P_MENULOOP_FIELDS)
VK_PROP_TEMPLATE(PMenuIdle, VKPropID, m_Secs)
VK_REGISTER_TEMPLATE_FIELDS(PMenuIdle, P_MENUIDLE_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(PMenuController, P_MENUCONTROLLER_FIELDS)

VKActFactory *PMenuLoop::GetActFactory() { return &PMenuLoopFactoryInstance; }
VKActFactory *PMenuIdle::GetActFactory() { return &PMenuIdleFactoryInstance; }
VKActFactory *PMenuController::GetActFactory() { return &PMenuControllerFactoryInstance; }

namespace {

// The music track of the title.
constexpr int kTitleTrack = 21;

// How far a stick must be out to count as input for the idle time.
constexpr int kStickInput = VKINPUT_AXIS_MAX / 4;

}  // namespace

// --- the loop ---------------------------------------------------------------------------------

void PMenuLoop::OnActivate() {
  if (vkSoundSystem) {
    vkSoundSystem->SetMasterVolume(1000);
    // The music at the settings' volume (7 of 10 on a new card): the menus'
    // step alone started silent, since a new game's step is "none" and the
    // settings record does not keep it.
    vkSoundSystem->SetMusicVolume(ZuvoGame::VolumeOfLevel(vkGame.m_BGMVolume));
  }
  current_container = 0;
  status = 0;
  if (vkSoundSystem) vkSoundSystem->PlayMusicTrack(kTitleTrack);
  GameTrace("title loop on, music volume %d", (int)ZuvoGame::VolumeOfLevel(vkGame.m_BGMVolume));
}

void PMenuLoop::Execute() {
  const PMenuLoopProps &t = VKTemplateOf<PMenuLoopProps>(this, PMenuLoopFactoryInstance);
  // The later brick wins: the title beats the logos, the second logo the first.
  for (int32_t id : {(int32_t)t.m_Torv, (int32_t)t.m_Kel, (int32_t)t.m_Title}) {
    VKBase *o = VKBase::GetObj(id);
    if (o && o->IsOnFlag(VKF_ACTIVE)) {
      if (VKHandleGet(current_container) != o) GameTrace("title loop shows %d", (int)id);
      current_container = VKHandleOf(o);
    }
  }
  VKInput *in = PMenuInput();
  if (!(PMenuPressed(in) & PM_START)) return;
  VKBase *title = VKBase::GetObj(t.m_Title);
  if (!title || VKHandleGet(current_container) != title) {
    GameTrace("title loop ignores start");
    return;
  }
  if (vkSoundSystem) vkSoundSystem->FadeOutMusic(0);
  VKBrick *menu = TRBrickOf(t.m_Menu);
  if (!menu) {
    GameTrace("title loop fades the music, no menu");
    return;
  }
  GameTrace("title loop fades the music, opens menu %d", (int)menu->m_nID);
  menu->Activate();
  if (VKAct *first = menu->GetFirstAct()) first->Activate(1);
  Deactivate(1);
}

// --- idle time ----------------------------------------------------------------------------------

void PMenuIdle::OnActivate() { counter = 0; }

void PMenuIdle::OnRender() {
  const PMenuIdleProps &t = VKTemplateOf<PMenuIdleProps>(this, PMenuIdleFactoryInstance);
  const int32_t limit = (int32_t)t.m_Secs * 30;
  VKInput *in = PMenuInput();
  // Axis 7 is not assigned by any control scheme; it is watched all the same,
  // and so are the sticks (a quarter of the way out: a stick at rest or a
  // worn one's drift is no input).
  bool input = in && (in->button != 0 || (in->axis && in->GetNumAxes() > 7 && in->axis[7] != 0));
  for (int i = 0; in && in->axis && !input && i < 7 && i < in->GetNumAxes(); i++)
    input = in->axis[i] >= kStickInput || in->axis[i] <= -kStickInput;
  if (counter > limit) {
    if (input) {
      counter = 0;
      if (VKAct *a = TRActOf(t.m_FadeIn)) a->Deactivate(1);
      if (VKAct *a = TRActOf(t.m_FadeOut)) a->Activate(1);
      GameTrace("title idle ends, fade out %d", (int)t.m_FadeOut);
    }
  } else if (input) {
    counter = 0;
  }
  counter++;
  if (counter == limit) {
    if (VKAct *a = TRActOf(t.m_FadeIn)) a->Activate(1);
    if (VKAct *a = TRActOf(t.m_FadeOut)) a->Deactivate(1);
    GameTrace("title idle, fade in %d", (int)t.m_FadeIn);
  }
}
