// The options pages' acts: test acts activate the id of the current
// setting, set acts write a setting and apply it at once.
#include "GAME/frontend/pmenuacts.h"
#include "GAME/dialog/textmodel.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "PS2/ps2ren.h"
#include "VK/vkgame.h"
#include "VK/vksound.h"

// Runs small menu acts, each doing its work in OnActivate: values come from the act's template or
// from the number on its owner board, and the current settings live in vkGame, the sound system
// and ZuvoGame. The menu pages read and write some of the same vkGame fields, such as
// m_ZuvoControl, m_RumblePack and m_AudioVolume, so both sides must agree on their values. The set
// acts do not store settings themselves; that takes a separate PSaveSettings. Every act but
// PSetAutoSave ends with Deactivate(1), also when it found nothing to do, so that a later
// activation runs it again.
PTestSoundModeFactory PTestSoundModeFactoryInstance("PTestSoundMode", VKBrick::Factory);
PSetSoundModeFactory PSetSoundModeFactoryInstance("PSetSoundMode", VKBrick::Factory);
PPlayTestSoundFactory PPlayTestSoundFactoryInstance("PPlayTestSound", JQTextModel::Factory);
PSetBGMVolumeFactory PSetBGMVolumeFactoryInstance("PSetBGMVolume", JQTextModel::Factory);
PSetSFXVolumeFactory PSetSFXVolumeFactoryInstance("PSetSFXVolume", JQTextModel::Factory);
PTestControlTypeFactory PTestControlTypeFactoryInstance("PTestControlType", VKBrick::Factory);
PSetControlTypeFactory PSetControlTypeFactoryInstance("PSetControlType", VKBrick::Factory);
PTestVibrationModeFactory PTestVibrationModeFactoryInstance("PTestVibrationMode", VKBrick::Factory);
PSetVibrationModeFactory PSetVibrationModeFactoryInstance("PSetVibrationMode", VKBrick::Factory);
PSetVideoModeFactory PSetVideoModeFactoryInstance("PSetVideoMode", VKBrick::Factory);
PTestScreenSizeFactory PTestScreenSizeFactoryInstance("PTestScreenSize", VKBrick::Factory);
PSetScreenSizeFactory PSetScreenSizeFactoryInstance("PSetScreenSize", VKBrick::Factory);
PSetScreenOffsetFactory PSetScreenOffsetFactoryInstance("PSetScreenOffset", VKBrick::Factory);
PSetAutoSaveFactory PSetAutoSaveFactoryInstance("PSetAutoSave", VKBrick::Factory);
PFadeOutMusicFactory PFadeOutMusicFactoryInstance("PFadeOutMusic", VKBrick::Factory);
PLoadSettingsFactory PLoadSettingsFactoryInstance("PLoadSettings", VKBrick::Factory);
PSaveSettingsFactory PSaveSettingsFactoryInstance("PSaveSettings", VKBrick::Factory);

// PSetBGMVolume, PSetSFXVolume, PLoadSettings and PSaveSettings have no entry in this list, and
// their OnActivate reads no template.
VK_REGISTER_TEMPLATE_FIELDS(PTestSoundMode, P_TESTSOUNDMODE_FIELDS)
VK_PROP_TEMPLATE(PSetSoundMode, VKPropIntList, m_Mode)
VK_PROP_TEMPLATE(PPlayTestSound, VKPropIDList, m_Sounds)
VK_REGISTER_TEMPLATE_FIELDS(PTestControlType, P_TESTCONTROLTYPE_FIELDS)
VK_PROP_TEMPLATE(PSetControlType, VKPropIntList, m_Type)
VK_REGISTER_TEMPLATE_FIELDS(PTestVibrationMode, P_TESTVIBRATIONMODE_FIELDS)
VK_PROP_TEMPLATE(PSetVibrationMode, VKPropIntList, m_Mode)
VK_PROP_TEMPLATE(PSetVideoMode, VKPropIntList, m_Mode)
VK_REGISTER_TEMPLATE_FIELDS(PTestScreenSize, P_TESTSCREENSIZE_FIELDS)
VK_PROP_TEMPLATE(PSetScreenSize, VKPropIntList, m_Size)
VK_REGISTER_TEMPLATE_FIELDS(PSetScreenOffset, P_SETSCREENOFFSET_FIELDS)
VK_PROP_TEMPLATE(PSetAutoSave, VKPropIntList, m_Type)
VK_PROP_TEMPLATE(PFadeOutMusic, VKPropID, m_Track)

PMENU_FACTORY_OF(PTestSoundMode)
PMENU_FACTORY_OF(PSetSoundMode)
PMENU_FACTORY_OF(PPlayTestSound)
PMENU_FACTORY_OF(PSetBGMVolume)
PMENU_FACTORY_OF(PSetSFXVolume)
PMENU_FACTORY_OF(PTestControlType)
PMENU_FACTORY_OF(PSetControlType)
PMENU_FACTORY_OF(PTestVibrationMode)
PMENU_FACTORY_OF(PSetVibrationMode)
PMENU_FACTORY_OF(PSetVideoMode)
PMENU_FACTORY_OF(PTestScreenSize)
PMENU_FACTORY_OF(PSetScreenSize)
PMENU_FACTORY_OF(PSetScreenOffset)
PMENU_FACTORY_OF(PSetAutoSave)
PMENU_FACTORY_OF(PFadeOutMusic)
PMENU_FACTORY_OF(PLoadSettings)
PMENU_FACTORY_OF(PSaveSettings)

namespace {

// Props appears in no parameter, so each call has to name it, while Factory is deduced from the
// instance passed. The two must belong to the same act.
template <class Props, class Factory>
const Props &T(const VKAct *a, const Factory &f) {
  return VKTemplateOf<Props>(a, f);
}

// Activates the id with a trace line naming the act; nothing for an id that
// names no act.
void Choose(const VKAct *act, const char *cls, int32_t id) {
  // The trace depends on PMenuActivate's result, so an id that activates nothing leaves no line.
  if (PMenuActivate(id)) GameTrace("%s %d activates %d", cls, (int)act->m_nID, (int)id);
}

// The number on the act's owner board (the current language's text); false
// without a board or a digit.
bool OwnerNumber(const VKAct *act, int32_t *n) {
  // Callers must test the result before using n; they start it at 0, which could otherwise pass
  // for a real level.
  JQTextModel *board = PMenuOwnerBoard(act);
  return board && PMenuTextNumber(PMenuBoardText(board), n);
}

// Volume levels run from 0 to 10, a board number beyond is taken as 10.
int32_t VolumeLevel(int32_t n) { return n < 0 ? 0 : n > 10 ? 10 : n; }

}  // namespace

// --- test acts

void PTestSoundMode::OnActivate() {
  const auto &t = T<PTestSoundModeProps>(this, PTestSoundModeFactoryInstance);
  // Without a sound system the act answers as if stereo were on, so one of the two ids is still
  // chosen.
  int stereo = vkSoundSystem ? vkSoundSystem->GetStereo() : 1;
  Choose(this, "PTestSoundMode", stereo == 0 ? t.m_Mono : t.m_Stereo);
  Deactivate(1);
}

void PTestControlType::OnActivate() {
  const auto &t = T<PTestControlTypeProps>(this, PTestControlTypeFactoryInstance);
  // A value outside 0 to 2 chooses no id, but the act still deactivates.
  switch (vkGame.m_ZuvoControl) {
    case 0: Choose(this, "PTestControlType", t.m_TypeA); break;
    case 1: Choose(this, "PTestControlType", t.m_TypeB); break;
    case 2: Choose(this, "PTestControlType", t.m_TypeCustom); break;
    default: break;
  }
  Deactivate(1);
}

void PTestVibrationMode::OnActivate() {
  const auto &t = T<PTestVibrationModeProps>(this, PTestVibrationModeFactoryInstance);
  // Any nonzero m_RumblePack counts as enabled.
  Choose(this, "PTestVibrationMode", vkGame.m_RumblePack ? t.m_Enabled : t.m_Disabled);
  Deactivate(1);
}

void PTestScreenSize::OnActivate() {
  const auto &t = T<PTestScreenSizeProps>(this, PTestScreenSizeFactoryInstance);
  Choose(this, "PTestScreenSize", vkGame.m_ScreenSize ? t.m_16x9 : t.m_4x3);
  Deactivate(1);
}

// --- set acts

void PSetSoundMode::OnActivate() {
  // The template counts the other way round from the sound system: mode 0 gives stereo 1, and any
  // other mode gives 0, which PTestSoundMode reads back as mono.
  int stereo = T<PSetSoundModeProps>(this, PSetSoundModeFactoryInstance).m_Mode == 0 ? 1 : 0;
  if (vkSoundSystem) vkSoundSystem->SetStereo(stereo);
  GameTrace("PSetSoundMode %d stereo %d", (int)m_nID, stereo);
  Deactivate(1);
}

void PSetControlType::OnActivate() {
  int32_t type = T<PSetControlTypeProps>(this, PSetControlTypeFactoryInstance).m_Type;
  // Any other type leaves the current scheme as it was and writes no trace. PTestControlType knows
  // only these three values.
  if (type >= 0 && type <= 2) {
    vkGame.m_ZuvoControl = type;
    GameTrace("PSetControlType %d control %d", (int)m_nID, (int)type);
  }
  Deactivate(1);
}

void PSetVibrationMode::OnActivate() {
  // Reversed like the sound mode: template mode 0 stores 1 (vibration on), any other mode stores
  // 0.
  vkGame.m_RumblePack = T<PSetVibrationModeProps>(this, PSetVibrationModeFactoryInstance).m_Mode == 0 ? 1 : 0;
  GameTrace("PSetVibrationMode %d rumble %d", (int)m_nID, (int)vkGame.m_RumblePack);
  Deactivate(1);
}

// Tests the mode shown now, not a pending one: two activations before the
// switch toggle the next mode twice.
void PSetVideoMode::OnActivate() {
  // Only mode 1 asks for 60 Hz; every other value asks for 50.
  int want60 = T<PSetVideoModeProps>(this, PSetVideoModeFactoryInstance).m_Mode == 1;
  // ChangePAL60HzMode takes no target and just switches over, so it may be called only when the
  // modes differ. The comparison is between integers and needs IsInPAL60HzMode to return exactly 0
  // or 1, as want60 does.
  if (vkGame.IsInPAL60HzMode() != want60) vkGame.ChangePAL60HzMode();
  GameTrace("PSetVideoMode %d asks for %d Hz", (int)m_nID, want60 ? 60 : 50);
  Deactivate(1);
}

void PSetScreenSize::OnActivate() {
  // Any nonzero size is stored as 1. The setting is written before the renderer is asked for, so
  // it is kept even when there is none.
  vkGame.m_ScreenSize = T<PSetScreenSizeProps>(this, PSetScreenSizeFactoryInstance).m_Size != 0 ? 1 : 0;
  if (PS2RenderSystem *r = PS2GameRender()) r->Set16X9(vkGame.m_ScreenSize);
  GameTrace("PSetScreenSize %d size %d", (int)m_nID, (int)vkGame.m_ScreenSize);
  Deactivate(1);
}

void PSetScreenOffset::OnActivate() {
  const auto &t = T<PSetScreenOffsetProps>(this, PSetScreenOffsetFactoryInstance);
  // The sums are done in 64 bits so that a large step cannot overflow before the limits are
  // applied: offset 1 plus 2147483647 gives 2147483648, which no int32_t holds.
  int64_t x = vkGame.m_ScreenOffsetX, y = vkGame.m_ScreenOffsetY;
  const int64_t v = (int32_t)t.m_Value;
  // Types 0 and 1 move y down and up by the value, 2 and 3 do the same for x, and 4 puts both back
  // to 0 whatever the value. Another type moves nothing, yet the present offset is still limited
  // and applied again.
  switch ((int32_t)t.m_Type) {
    case 0: y -= v; break;
    case 1: y += v; break;
    case 2: x -= v; break;
    case 3: x += v; break;
    case 4: x = y = 0; break;
    default: break;
  }
  // The limits come before the narrowing to 32 bits; the other way round, an oversized sum could
  // wrap and land within the range.
  vkGame.m_ScreenOffsetX = (int32_t)(x < -PM_OFFSET_X_MAX ? -PM_OFFSET_X_MAX : x > PM_OFFSET_X_MAX ? PM_OFFSET_X_MAX : x);
  vkGame.m_ScreenOffsetY = (int32_t)(y < -PM_OFFSET_Y_MAX ? -PM_OFFSET_Y_MAX : y > PM_OFFSET_Y_MAX ? PM_OFFSET_Y_MAX : y);
  if (PS2RenderSystem *r = PS2GameRender()) r->SetDisplayOffset(vkGame.m_ScreenOffsetX, vkGame.m_ScreenOffsetY);
  GameTrace("PSetScreenOffset %d offset %d %d", (int)m_nID, (int)vkGame.m_ScreenOffsetX, (int)vkGame.m_ScreenOffsetY);
  Deactivate(1);
}

// Stays active: a further activation changes nothing until something
// deactivates it.
void PSetAutoSave::OnActivate() {
  // Type 0 turns autosave on and any other type turns it off.
  if (T<PSetAutoSaveProps>(this, PSetAutoSaveFactoryInstance).m_Type == 0)
    ZuvoGame::SetAutoSave();
  else
    ZuvoGame::ClrAutoSave();
  GameTrace("PSetAutoSave %d autosave %d", (int)m_nID, ZuvoGame::IsAutoSave());
}

void PFadeOutMusic::OnActivate() {
  if (vkSoundSystem) vkSoundSystem->FadeOutMusic(0);
  GameTrace("PFadeOutMusic %d", (int)m_nID);
  Deactivate(1);
}

void PLoadSettings::OnActivate() {
  // The result goes only to the trace; the act ends the same way whatever it is.
  int ok = vkGame.LoadGameSettings();
  GameTrace("PLoadSettings %d result %d", (int)m_nID, ok);
  Deactivate(1);
}

void PSaveSettings::OnActivate() {
  int ok = vkGame.SaveGameSettings();
  GameTrace("PSaveSettings %d result %d", (int)m_nID, ok);
  Deactivate(1);
}

// --- the number on the board

void PSetBGMVolume::OnActivate() {
  int32_t n = 0;
  // With no board or no number on it, the volume stays as it was and nothing is traced.
  if (OwnerNumber(this, &n)) {
    vkGame.m_BGMVolume = VolumeLevel(n);
    // The audio page works with a coarse step from 0 to 2 instead of a level and reads it from
    // m_AudioVolume on entry. It is derived from the limited level here so that the two settings
    // move together; that page does the reverse, storing level 5 for step 1 and 10 for step 2.
    vkGame.m_AudioVolume = ZuvoGame::AudioStepOfLevel(vkGame.m_BGMVolume);
    // The sound system takes hundredths of a level: a board showing 7 sets 700, and one showing 12
    // is limited to 10 and sets 1000, the same as the audio page's highest step.
    if (vkSoundSystem) vkSoundSystem->SetMusicVolume(vkGame.m_BGMVolume * 100);
    GameTrace("PSetBGMVolume %d volume %d", (int)m_nID, (int)vkGame.m_BGMVolume);
  }
  Deactivate(1);
}

void PSetSFXVolume::OnActivate() {
  int32_t n = 0;
  if (OwnerNumber(this, &n)) {
    // Effects have a level only, with no coarse step to keep in line as the music has.
    vkGame.m_SEVolume = VolumeLevel(n);
    if (vkSoundSystem) vkSoundSystem->SetSfxVolume(vkGame.m_SEVolume * 100);
    GameTrace("PSetSFXVolume %d volume %d", (int)m_nID, (int)vkGame.m_SEVolume);
  }
  Deactivate(1);
}

void PPlayTestSound::OnActivate() {
  const auto &t = T<PPlayTestSoundProps>(this, PPlayTestSoundFactoryInstance);
  int32_t n = 0;
  // The board counts from 1 and the array from 0: with 20 sounds, 1 plays entry 0 and 20 plays
  // entry 19, while 0 and 21 play nothing. The order of the tests matters, since n means something
  // only once OwnerNumber succeeds, and the array and range tests must pass before the entry is
  // read. The trace is written only if PMenuPlaySound reports success.
  if (OwnerNumber(this, &n) && t.m_Sounds.m_pArray && n >= 1 && n <= t.m_Sounds.m_nCount &&
      PMenuPlaySound(t.m_Sounds.m_pArray[n - 1]))
    GameTrace("PPlayTestSound %d plays %d", (int)m_nID, (int)t.m_Sounds.m_pArray[n - 1]);
  Deactivate(1);
}
