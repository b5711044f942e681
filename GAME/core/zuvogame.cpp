// The game object.
#include "GAME/core/zuvogame.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "GAME/core/gamemsg.h"
#include "GAME/core/ctrlconfig.h"
#include "GAME/core/vkmcard.h"
#include "PS2/ps2audio.h"
#include "PS2/ps2file.h"
#include "PS2/ps2mc.h"
#include "PS2/ps2ren.h"
#include "PS2/vkmem.h"
#include "PS2/asciistrings.h"
#include "PS2/seams.h"
#include "PS2/startup.h"
#include "VK/diag.h"
#include "VK/vkact.h"
#include "VK/vkexec.h"
#include "VK/vkfile.h"
#include "VK/vkfog.h"
#include "VK/vkinput.h"
#include "VK/vkres.h"
#include "VK/vksstor.h"
#include "platform/ee/trace.h"

ZuvoGame vkGame;
int32_t ZuvoGame::m_XC = 0;
int galeryLoad = 0;

namespace {
// The registered level resets; a plain pointer, zero before any static
// constructor runs, so registration order between files does not matter.
ZuvoLevelReset *levelResets = nullptr;
}  // namespace

ZuvoLevelReset::ZuvoLevelReset(void (*reset)()) : m_Reset(reset), m_pNext(levelResets) { levelResets = this; }

void ZuvoLevelReset::RunAll() {
  for (ZuvoLevelReset *r = levelResets; r; r = r->m_pNext) r->m_Reset();
}

namespace {

constexpr int32_t kLDSC = VKChunkTag("LDSC");
// The storage scope of "Entry": it outlives level changes.
constexpr int32_t kEntryScope = 1;
// The pushed game state of a demo level.
uint8_t savedGameState[ZuvoGame::kRecordSize];

// Copies a name (an empty one for null) into a kNameMax buffer, cut to fit.
void CopyName(char (&dst)[ZuvoGame::kNameMax], const char *src) {
  std::snprintf(dst, sizeof dst, "%s", src ? src : "");
}

bool EndsWithDemo(const char *name) {
  size_t n = std::strlen(name);
  return n >= 5 && C_stricmp(name + n - 4, "demo") == 0;
}

VKInput *FirstInput() { return vkpGame ? vkpGame->GetInput(0) : nullptr; }

// What the input recordings read of the game: its switches and screen fade.
int GameSwitch(int number) { return vkGame.TestSwitch(number); }
int GameScreenFade() { return vkGame.IsScreenFade(); }
// What the console renderer reads of the game: its control word.
int GameControlWord() { return (int)ZuvoGame::m_XC; }

}  // namespace

ZuvoGame::ZuvoGame() : m_pSavedGameState(savedGameState) {
  for (int8_t &e : m_LastEntry) e = -1;
  for (int32_t &id : m_HelpID) id = -1;
  EnterChar(0);
  vkDemoSeam = VKDemoSeam{GameSwitch, GameScreenFade};
  vkControlSeam = VKControlSeam{GameControlWord};
  // Effect variants follow the handle counter while a demo level runs.
  PS2A_IsDemoGame = IsDemoGame;
}

// The holding brick owns nothing outside the continue screen; anything
// still held goes with it.
ZuvoGame::~ZuvoGame() { ClearHelp(); }

void ZuvoGame::ClearWrapper() {
  m_LoadWrapperID = 0;
  m_WrapperName[0] = 0;
}

void ZuvoGame::SetWrapperName(const char *name) { CopyName(m_WrapperName, name); }

void ZuvoGame::TakeDirectLoad() {
  if (IsDirectLoad()) {
    ClrDirectLoad();
    ClrContinueGame();
  } else {
    SetContinueGame();
  }
}

// --- start-up and shut-down ---------------------------------------------------

int ZuvoGame::Init() {
  if (!VKGame::Init()) return 0;
  TRMsgTraceInstall();
  pControllerConfig->InitControl();
  ClrDialogOn();
  ClearWrapper();
  m_SettingsFlags = 0;
  m_ZuvoControl = 0;
  m_RumblePack = 1;
  m_BGMVolume = 7;
  m_SEVolume = 10;
  // The music plays at the settings' volume from the start (the menus'
  // step follows it, instead of starting at "none").
  ApplyVolumes();
  m_ScreenOffsetX = m_ScreenOffsetY = 0;
  static constexpr int32_t kDefaultTable[ControllerConfig::kFunctions] = {4,  6,  7,  9,  8,  11, 14,
                                                                          13, 16, 10, 26, 27, 28, 25};
  std::memcpy(pControllerConfig->m_Table, kDefaultTable, sizeof kDefaultTable);
  ClearHelp();
  ClearSwitches(0, kSwitches - 1);
  InitGameState();
  m_SavedGameState = 0;
  m_pSavedGameState = savedGameState;
  SetAutoSave();
  return 1;
}

void ZuvoGame::Exit() { VKGame::Exit(); }

int32_t ZuvoGame::VolumeOfLevel(int32_t level) { return (level < 0 ? 0 : level > 10 ? 10 : level) * 100; }

int32_t ZuvoGame::AudioStepOfLevel(int32_t level) { return level <= 0 ? 0 : level <= 5 ? 1 : 2; }

void ZuvoGame::ApplyVolumes() {
  m_AudioVolume = AudioStepOfLevel(m_BGMVolume);
  if (!m_pSound) return;
  m_pSound->SetMusicVolume(VolumeOfLevel(m_BGMVolume));
  m_pSound->SetSfxVolume(VolumeOfLevel(m_SEVolume));
}

void ZuvoGame::Restore(const char *name) { VKGame::Restore(name); }

int ZuvoGame::IsInPAL60HzMode() const { return PAL ? 0 : 1; }

void ZuvoGame::ChangePAL60HzMode() { NEXT_MODE = NEXT_MODE ? 0 : 1; }

// --- level changes ------------------------------------------------------------

void ZuvoGame::RemoveExtension(char *name) {
  char *slash = C_strrchr(name, '\\');
  char *dot = C_strrchr(slash ? slash : name, '.');
  if (dot) *dot = 0;
}

void ZuvoGame::strUpper(char *s) {
  for (; s && *s; s++)
    if (*s >= 'a' && *s <= 'z') *s = (char)(*s - 'a' + 'A');
}

void ZuvoGame::AddStandardExtension(char *name) {
  char *dot = C_strrchr(name, '.');
  if (dot && C_stricmp(dot, ".VKE") == 0) return;
  if (dot) *dot = 0;
  size_t n = std::strlen(name);
  std::snprintf(name + n, (size_t)kNameMax - std::min(n, (size_t)kNameMax - 1), ".VKE");
}

void ZuvoGame::SetDelayedAction(int32_t bits, const char *name) {
  if (bits == VKDELAY_LOAD && m_LoadWrapperID) {
    VKBase *wrapper = VKBase::GetObj(m_LoadWrapperID);
    if (wrapper && wrapper->GetMainType() == VK_MAINTYPE_ACT) {
      SetWrapperName(name);
      static_cast<VKAct *>(wrapper)->Activate(1);
      return;
    }
  }
  if (galeryLoad == 1)
    galeryLoad = 2;
  else if (galeryLoad == 2)
    name = "000_Gallery";
  VKGame::SetDelayedAction(bits, name);
}

// A level that opens neither under its own name nor as the title level
// leaves nothing to run: that is reported as a fatal load error.
int ZuvoGame::LoadGame(const char *name) {
  __vkrnd = 1;
  TakeDirectLoad();
  ClrDialogOn();
  ClrOnExitSaveCalled();
  ClearWrapper();

  char base[kNameMax];
  CopyName(base, name);
  RemoveExtension(base);
  uint32_t hash = VKExecScript::MakeHash(base);
  int32_t index = vkExecScript.FindLevelFileNameIndex(hash);
  // A demo level plays on a copy of the game state that its Start pushes
  // after this point: it leaves the current level and its entry alone, so
  // the game state it gives back is the one from before.
  bool demo = EndsWithDemo(base);
  if (!demo && IsContinueGame() && index >= 0 && !(vkExecScript.GetFlags(index) & ZUVO_LEVEL_ALWAYS)) {
    m_CurrentGame = (int32_t)hash;
    if (index < kLastEntries) {
      int32_t entry = m_LastEntry[index];
      vkStorage.Restore("Entry", kEntryScope, &entry, 4);
      if (entry != -1) vkStorage.Backup("Entry", kEntryScope, 4, &entry);
    }
  }
  if (demo) {
    SetDemoGame();
    int32_t entry = index >= 0 ? vkExecScript.GetLevelEntry(index) : VKExecScript::kNoEntry;
    if (entry != VKExecScript::kNoEntry) vkStorage.Backup("Entry", kEntryScope, 4, &entry);
  } else {
    ClrDemoGame();
  }
  VKFog::m_LowerFogEnd = 100.0f;
  VKFog::m_UpperFogEnd = 40.0f;

  VKGame::LoadGame(base);
  VKMem::release();
  vkCache->Clear();
  mem__SetDynamicMode(0);

  char file[kNameMax];
  CopyName(file, base);
  AddStandardExtension(file);
  SetName(file);
  VKFile *f = OpenFile(file);
  if (!f) {
    VKSystem__LevelNotOpened(base, file, vkExecScript.GetTitleFileName());
    CopyName(file, vkExecScript.GetTitleFileName());
    AddStandardExtension(file);
    SetName(file);
    ClrDemoGame();
    f = OpenFile(file);
  }
  if (!f) {
    if (const char *title = vkExecScript.GetTitleFileName(); title && *title)
      VKSystem__LevelNotOpened(title, file, nullptr);
    char text[2 * kNameMax + 64];
    std::snprintf(text, sizeof text, "Level file not found: %s (no title level to fall back on).", base);
    VKDiag__errorS("Load error: %s\n", text);
  }
  VKLoadGame(*f, 0, (unsigned int)VKChunkTag("VKED"), VK_FILE_VERSION);
  CloseFile(f);
  vkObjWizard.ReleaseMaps();
  return 1;
}

// The size must fit what is left of the chunk; a picture that does not, or
// for which there is no memory, is skipped. The picture is kept in a buffer
// of at least the bytes the renderer reads of a loading picture (zeros
// after a shorter one), so that showing it never reads past its end.
int ZuvoGame::LoadChunk(VKFile &file, int32_t id) {
  if (id != kLDSC) return 0;
  int32_t size = 0;
  file.ReadInt(size);
  if (size >= 0 && size <= VKChunkBytesLeft(file)) {
    char *image = new (std::nothrow) char[std::max<size_t>((size_t)size, (size_t)kTitlePictureBytes)]();
    if (image && (size == 0 || file.Read(image, size))) {
      delete[] static_cast<char *>(VKSystem__ldScrImage);
      VKSystem__ldScrImage = image;
      VKSystem__ldScrLoaded = 1;
    } else {
      delete[] image;
    }
  }
  file.ReadUnknownChunks();
  return 1;
}

int ZuvoGame::Start() {
  int32_t entry = 0;
  bool found = vkStorage.Restore("Entry", kEntryScope, &entry, 4);
  if (IsDemoGame()) {
    PushGameState();
    InitGameState();
  }
  if (found) {
    vkStorage.Delete("Entry");
    vkStorage.Backup("Enter", VKStaticStorage::kLevelScoped, 4, &entry);
  }
  ClearTempSwitches();
  ClrDialogOn();
  ClearWrapper();
  m_ContinueBrickID = 0;
  ClearHelp();
  ZuvoLevelReset::RunAll();
  int started = VKGame::Start();
  pControllerConfig->AssignControl();
  TraceLevel("start");
  return started;
}

void ZuvoGame::Stop() {
  bool running = IsRunning();
  ClearHelp();
  ContinueOff();
  if (VKInput *in = FirstInput()) in->StopVibration();
  VKGame::Stop();
  if (VKInputSystem *inputs = GetInputSystem()) inputs->ClearAssigns(0);
  if (IsDemoGame()) {
    InitGameState();
    PopGameState();
  }
  if (m_pRender) {
    m_pRender->SetFog(nullptr);
    if (PS2RenderSystem *r = PS2GameRender()) {
      r->SetFogCol(0, 0, 0, 1);
      r->DoneSession();
    }
  }
  if (running) TraceLevel("stop");
}

// --- the frame ------------------------------------------------------------------

int ZuvoGame::Execute() {
  PS2C_Poll();
  if (VKInput *in = FirstInput()) {
    TraceButtons(in->button);
    uint32_t pressed = in->button & ~in->buttonold;
    if ((pressed & ZUVO_BUTTON_SELECT) && (pressed & ZUVO_BUTTON_START)) VKSystem__Abort = 1;
  }
  if (!VKGame::Execute()) return 0;
  if (m_DelayedFlags & ZUVO_DELAY_CONTINUEON) {
    ContinueOn();
    m_DelayedFlags &= ~ZUVO_DELAY_CONTINUEON;
    return 0;
  }
  if (m_DelayedFlags & ZUVO_DELAY_CONTINUEOFF) {
    if (m_pRoot)
      while (VKAct *a = m_pRoot->GetFirstAct()) VKAct::DeleteAct(a);
    ContinueOff();
    m_DelayedFlags &= ~ZUVO_DELAY_CONTINUEOFF;
    return 0;
  }
  return 1;
}

int ZuvoGame::CheckSkipMovie() {
  VKInput *in = FirstInput();
  if (!in || !in->ButtonPressed(ZUVO_BUTTON_START)) return 0;
  in->buttonold = in->button | ZUVO_BUTTON_START;
  return 1;
}

void ZuvoGame::ContinueOn() {
  if (!m_pRoot) return;
  while (VKAct *a = m_pRoot->GetFirstAct()) {
    m_pRoot->RemoveAct(a);
    m_BrickSave.AddActLast(a);
  }
  for (VKBrick *c = m_pRoot->GetFirstChild(); c;) {
    VKBrick *next = c->GetNext();
    if (c->m_nID != m_ContinueBrickID) {
      c->Remove();
      m_BrickSave.AddChildLast(c);
    }
    c = next;
  }
}

// Without a world root the held objects have nowhere to go back to; they
// are destroyed with the level.
void ZuvoGame::ContinueOff() {
  while (VKAct *a = m_BrickSave.GetFirstAct()) {
    m_BrickSave.RemoveAct(a);
    if (m_pRoot)
      m_pRoot->AddActLast(a);
    else
      delete a;
  }
  while (VKBrick *c = m_BrickSave.GetFirstChild()) {
    c->Remove();
    if (m_pRoot)
      m_pRoot->AddChildLast(c);
    else
      VKBrick::DeleteTree(c);
  }
}

// --- trace ------------------------------------------------------------------------

void ZuvoGame::TraceButtons(uint32_t button) {
  if (button == m_TracedButtons) return;
  m_TracedButtons = button;
  if (plat::trace_on("game")) GameTraceFrame((int)m_nExecFrames, "buttons 0x%08x", (unsigned)button);
}

void ZuvoGame::TraceLevel(const char *what) const {
  if (!plat::trace_on("game")) return;
  int templates = 0, bricks = 0, acts = 0;
  for (int32_t id = 1; id < VK_OBJ_NUM; id++) {
    if (MapList[id]) templates++;
    if (VKBase *o = VKBase::ObjList[id]) {
      if (o->GetMainType() == VK_MAINTYPE_BRICK) bricks++;
      if (o->GetMainType() == VK_MAINTYPE_ACT) acts++;
    }
  }
  // The game state: current and progress levels as list indices (-1 for
  // none), the access bits, the state flags, the last entries that are set
  // (index:entry) and the switch words that are not 0 (word:bits).
  char entries[kLastEntries * 8 + 8] = "none", switches[kSwitches / 32 * 16] = "none";
  size_t at = 0;
  for (int i = 0; i < kLastEntries; i++)
    if (m_LastEntry[i] != -1)
      at += (size_t)std::snprintf(entries + at, sizeof entries - at, "%s%d:%d", at ? " " : "", i, (int)m_LastEntry[i]);
  at = 0;
  for (int w = 0; w < kSwitches / 32; w++)
    if (m_GameSwitches[w])
      at += (size_t)std::snprintf(switches + at, sizeof switches - at, "%s%d:0x%x", at ? " " : "", w,
                                  (unsigned)m_GameSwitches[w]);
  GameTrace("%s %s at frame %d: %d templates, %d bricks, %d acts; current %d, progress %d, access 0x%08x%08x, "
              "flags 0x%x, entries %s, switches %s",
              what, m_szName, (int)m_nExecFrames, templates, bricks, acts,
              (int)vkExecScript.FindLevelFileNameIndex((uint32_t)m_CurrentGame),
              (int)vkExecScript.FindLevelFileNameIndex((uint32_t)m_GameProgress), (unsigned)m_AccessMap[1],
              (unsigned)m_AccessMap[0], (unsigned)m_GameStateFlags, entries, switches);
  for (int32_t i = 1; i <= vkCache->m_nLastUsed; i++) {
    VKResource *r = vkCache->GetRes(i);
    if (!r) continue;
    uint32_t c = (uint32_t)r->GetClassId();
    GameTrace("resource %c%c%c%c \"%s\" \"%s\"", (char)(c & 0xFF), (char)(c >> 8 & 0xFF),
                (char)(c >> 16 & 0xFF), (char)(c >> 24 & 0xFF), r->GetName() ? r->GetName() : "",
                r->GetSubname() ? r->GetSubname() : "");
  }
  VKStorageItem item;
  while (vkStorage.GetNextItem(item)) {
    int32_t value = 0;
    std::memcpy(&value, item.buf, item.size < 4 ? (size_t)(item.size > 0 ? item.size : 0) : 4);
    GameTrace("storage \"%s\" flags %d value %d", item.key, (int)item.flags, (int)value);
  }
}
