// The game object's levels, access, progress and help texts: the level list
// of config.txt as the menus see it, the progress bookkeeping of level
// exits, new games and the game state kept around demo levels, the help
// queue, the code entry and the forwards to the memory-card save files.
#include <cstdio>
#include <cstring>

#include "GAME/core/vkmcard.h"
#include "GAME/core/zuvogame.h"
#include "VK/diag.h"
#include "VK/vkexec.h"
#include "VK/vksstor.h"

namespace {

// The help id that is never queued.
constexpr int kNeverHelped = 18;
// The storage scope of "Entry" and "GeneralReward".
constexpr int32_t kEntryScope = 1, kGameScope = 2;
constexpr int kRewardBytes = 32;

// The list index of a level hash; -1 for none.
int IndexOf(int32_t hash) { return vkExecScript.FindLevelFileNameIndex((uint32_t)hash); }

// Whether level i lies before the progress level p: the levels of a stage
// group count as one stage.
bool LiesBefore(int i, int p) {
  if (p == -1) return false;
  if (p >= 2 && p <= 4) return i < 2;
  if (p >= 5 && p <= 8) return i < 5;
  if (p == 20 || p == 21) return i < 20;
  if (p >= 25 && p <= 27) return i < 25;
  return i < p;
}

// The bytes of a cleared code entry after its terminator. Cards and codes
// depend on them: never change them.
uint8_t FillerByte(int i) { return (uint8_t)(0xA7u ^ (uint32_t)(i * 0x3D + 0x19)); }

}  // namespace

// --- the level list ---------------------------------------------------------------

int ZuvoGame::GetNumLevels() const {
  int n = vkExecScript.GetNumLevels();
  if (IsEasyAccess() || IsHiddenLevelsEnabled()) return n;
  while (n > 0 && (vkExecScript.GetFlags(n - 1) & ZUVO_LEVEL_HIDDEN)) n--;
  return n;
}

const char *ZuvoGame::GetLevelName(int i) const { return vkExecScript.GetLevelName(i); }

const char *ZuvoGame::GetLevelFileName(int i) const { return vkExecScript.GetLevelFileName(i); }

int ZuvoGame::IsLevelAccessible(int i) const {
  int count = vkExecScript.GetNumLevels();
  bool listed = i >= 0 && i < count;
  if (IsEasyAccess()) return listed;
  int32_t flags = vkExecScript.GetFlags(i);
  if (flags & ZUVO_LEVEL_HIDDEN) return IsHiddenLevelsEnabled();
  if (flags & ZUVO_LEVEL_ALWAYS) return listed;
  return TestBit(m_AccessMap, count < kAccessBits ? count : kAccessBits, i);
}

int ZuvoGame::GetCurrentLevelIndex() const {
  int i = IndexOf(m_CurrentGame);
  return i < 0 ? 0 : i;
}

// A level outside the list has no file to load: nothing happens.
void ZuvoGame::DirectLoad(int i) {
  const char *file = vkExecScript.GetLevelFileName(i);
  if (!file) return;
  SetDirectLoad();
  int32_t entry = vkExecScript.GetLevelEntry(i);
  if (entry != VKExecScript::kNoEntry) vkStorage.Backup("Entry", kEntryScope, 4, &entry);
  SetDelayedAction(VKDELAY_LOAD, file);
}

// --- progress -----------------------------------------------------------------------

void ZuvoGame::OnExitSaveGameState() {
  if (IsDemoGame()) return;
  TakeDirectLoad();
  SetOnExitSaveCalled();

  char base[kNameMax];
  std::snprintf(base, sizeof base, "%s", m_WrapperName);
  RemoveExtension(base);
  uint32_t hash = VKExecScript::MakeHash(base);
  int i = vkExecScript.FindLevelFileNameIndex(hash);
  int32_t flags = vkExecScript.GetFlags(i);
  if (i == -1 || (flags & ZUVO_LEVEL_ALWAYS)) return;
  m_CurrentGame = (int32_t)hash;
  if (IsContinueGame() && !LiesBefore(i, IndexOf(m_GameProgress))) {
    int32_t entry = 0;
    if (i < kLastEntries && vkStorage.Restore("Entry", kEntryScope, &entry, 4)) m_LastEntry[i] = (int8_t)(entry & 0xFF);
    m_GameProgress = m_CurrentGame;
  }
  SetBit(m_AccessMap, kAccessBits, i);
  if (flags & ZUVO_LEVEL_LAST) {
    m_GameStateFlags |= ZUVO_STATE_FINISHED;
    m_GameProgress = 0;
  }
}

void ZuvoGame::InitGameState() {
  vkStorage.m_nEnd = 0;
  m_GameStateFlags = 0;
  m_CurrentGame = 0;
  m_GameProgress = 0;
  for (uint32_t &w : m_AccessMap) w = 0;
  ClearSwitches(0, kBootFirst - 1);
  for (int8_t &e : m_LastEntry) e = -1;
  uint8_t rewards[kRewardBytes] = {};
  vkStorage.Backup("GeneralReward", kGameScope, kRewardBytes, rewards);
  SetBit(m_AccessMap, kAccessBits, 0);
  for (int i = 0; i < vkExecScript.GetNumLevels(); i++)
    if (vkExecScript.GetFlags(i) & ZUVO_LEVEL_NEWGAME) SetBit(m_AccessMap, kAccessBits, i);
}

void ZuvoGame::PushGameState() {
  int size = 0;
  uint8_t *record = CreateGameStateData(&size);
  std::memcpy(m_pSavedGameState, record, kRecordSize);
  delete[] record;
  m_SavedGameState = 1;
}

void ZuvoGame::PopGameState() {
  if (m_SavedGameState != 1) return;
  ProcessGameStateData(m_pSavedGameState, kRecordSize);
  m_SavedGameState = 0;
}

// --- the memory card ------------------------------------------------------------------

void ZuvoGame::SetPlayer(const char *name) { vkMemoryCard.SetUser(name); }
const char *ZuvoGame::GetPlayer() const { return vkMemoryCard.GetUser(); }
int ZuvoGame::LoadGameSettings() { return vkMemoryCard.LoadGameSettings(); }
int ZuvoGame::SaveGameSettings() { return vkMemoryCard.SaveGameSettings(); }
int ZuvoGame::LoadGameState() { return vkMemoryCard.LoadGameState(); }
int ZuvoGame::SaveGameState() { return vkMemoryCard.SaveGameState(); }
int ZuvoGame::DeleteGameState(const char *name) { return vkMemoryCard.DeleteGameStateFile(name); }
int ZuvoGame::UpdateGameStateFiles() { return vkMemoryCard.UpdateDummy(); }
int ZuvoGame::IsInitialsUsed(const char *initials) { return vkMemoryCard.IsGameStateFile(initials); }

// A missing or damaged file counts as the checksum -1.
int ZuvoGame::IsOriginalCard() {
  uint32_t cks = 0;
  uint32_t now = vkMemoryCard.GetGameStateCKS(&cks) ? cks : 0xFFFFFFFFu;
  return vkMemoryCard.GetLastStateCKS() == now;
}

// --- help texts ---------------------------------------------------------------------

void ZuvoGame::ClearHelp() {
  for (int i = 0; i < kHelpSlots; i++) {
    delete[] m_HelpText[i];
    m_HelpText[i] = nullptr;
    m_HelpID[i] = -1;
  }
}

void ZuvoGame::AddHelpText(int id, const char *text) {
  if (id == kNeverHelped || !text) return;
  for (int32_t queued : m_HelpID)
    if (queued == id) return;
  delete[] m_HelpText[kHelpSlots - 1];
  for (int i = kHelpSlots - 1; i > 0; i--) {
    m_HelpID[i] = m_HelpID[i - 1];
    m_HelpText[i] = m_HelpText[i - 1];
  }
  size_t n = std::strlen(text) + 1;
  m_HelpText[0] = new char[n];
  std::memcpy(m_HelpText[0], text, n);
  m_HelpID[0] = id;
}

const char *ZuvoGame::GetHelpText(int slot) const {
  return slot >= 0 && slot < kHelpSlots ? m_HelpText[slot] : nullptr;
}

// --- the code entry -------------------------------------------------------------------

// The checksums of the six codes, by their effect: every level, the hidden
// levels, immortality, then three without effect. Cards never hold them,
// but changing the filler or the checksum would silently break the codes.
const uint32_t ZuvoGame::EnteredStuffs[kCodes] = {0x50455EA7u, 0x2106862Cu, 0xCA852E5Eu,
                                                  0x1922316Cu, 0xCAA15986u, 0xD84FD42Du};

int ZuvoGame::EnterChar(int c) {
  c &= 0xFF;
  if (c == 0) {
    m_EnteredStuff[0] = 0;
    for (int i = 1; i < kEnteredMax; i++) m_EnteredStuff[i] = (char)FillerByte(i);
    return 0;
  }
  if (c == 1) {
    uint32_t cks = CKS(m_EnteredStuff, kEnteredMax);
    int code = 0;
    while (code < kCodes && EnteredStuffs[code] != cks) code++;
    if (code == kCodes) return 0;
    if (code == 0) {
      SetEasyAccess();
      m_GameStateFlags |= ZUVO_STATE_OPENED;
    } else if (code == 1) {
      SetHiddenLevelsEnabled();
    } else if (code == 2) {
      m_GameStateFlags |= ZUVO_STATE_OPENED;
      SetFlag(VKGAME_IMMORTALITY);
    }
    return 1;
  }
  if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
  size_t n = strnlen(m_EnteredStuff, kEnteredMax);
  if (n >= (size_t)kEnteredMax - 1 || c < 32 || c > 'Z') return 0;
  m_EnteredStuff[n] = (char)c;
  m_EnteredStuff[n + 1] = 0;
  return 0;
}
