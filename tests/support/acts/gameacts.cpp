// The game layer's fixture acts.
#include "support/acts/gameacts.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "GAME/core/creaturekit.h"
#include "GAME/core/vkmcard.h"
#include "GAME/core/zuvogame.h"

namespace {
// Runs memory card operations, level exits and activation marks for tests, and traces the outcome
// of each. The card act waits in Execute for its frame, while the other two do their work in
// OnActivate. The exit act is activated twice in its normal course: first to register as load
// wrapper, then with a level name to save and pass the load on. The acts work on the shared
// vkGame, so a player set by one operation stays set for later ones.
VKBrickFactory *AnyBrick() { return &VKBrickFactoryInstance; }
// Text that was never set is a null pointer, which std::string must not be built from.
const char *TextOf(const VKPropText &t) { return t.m_pText ? t.m_pText : ""; }
}  // namespace

VKActFactoryOf<TRTestCard, TRTestCardProps> TRTestCardFactoryInstance("TRTestCard", AnyBrick);
VKActFactoryOf<TRTestExit, TRTestExitProps> TRTestExitFactoryInstance("TRTestExit", AnyBrick);
VKActFactoryOf<TRTestMark, VKActProps> TRTestMarkFactoryInstance("TRTestMark", AnyBrick);

static VKPropInfo trTestCardFrame(0, "m_nFrame", &TRTestCardFactoryInstance, &VKPropIntFactoryInstance, nullptr,
                                  VKPropsField<&TRTestCardProps::m_nFrame>);
static VKPropInfo trTestCardOperation(0, "m_Operation", &TRTestCardFactoryInstance, &VKPropTextFactoryInstance,
                                      nullptr, VKPropsField<&TRTestCardProps::m_Operation>);
static VKPropInfo trTestCardPlayer(0, "m_Player", &TRTestCardFactoryInstance, &VKPropTextFactoryInstance, nullptr,
                                   VKPropsField<&TRTestCardProps::m_Player>);
static VKPropInfo trTestExitMode(0, "m_Mode", &TRTestExitFactoryInstance, &VKPropIntFactoryInstance, nullptr,
                                 VKPropsField<&TRTestExitProps::m_Mode>);

VKActFactory *TRTestCard::GetActFactory() { return &TRTestCardFactoryInstance; }
VKActFactory *TRTestExit::GetActFactory() { return &TRTestExitFactoryInstance; }
VKActFactory *TRTestMark::GetActFactory() { return &TRTestMarkFactoryInstance; }

void TRTestMark::OnActivate() {
  TRTrace("mark %d", (int)m_nID);
  Deactivate(0);
}

void TRTestCard::Execute() {
  const TRTestCardProps &t = VKTemplateOf<TRTestCardProps>(this, TRTestCardFactoryInstance);
  // Later frames pass too, so an act that becomes active after m_nFrame runs its operation in its
  // first Execute.
  if (vkGame.GetExecFrames() < t.m_nFrame) return;
  std::string op = TextOf(t.m_Operation), player = TextOf(t.m_Player);
  // Only these three change the current player; "delete" and "used" just pass the name as an
  // argument.
  if ((op == "save" || op == "load" || op == "original") && !player.empty()) vkGame.SetPlayer(player.c_str());
  std::string result;
  if (op == "save") {
    result = std::to_string(vkGame.SaveGameState());
  } else if (op == "load") {
    result = std::to_string(vkGame.LoadGameState());
  } else if (op == "original") {
    result = std::to_string(vkGame.IsOriginalCard());
  } else if (op == "savesettings") {
    result = std::to_string(vkGame.SaveGameSettings());
  } else if (op == "loadsettings") {
    result = std::to_string(vkGame.LoadGameSettings());
  } else if (op == "update") {
    result = std::to_string(vkGame.UpdateGameStateFiles());
  } else if (op == "delete") {
    result = std::to_string(vkGame.DeleteGameState(player.c_str()));
  } else if (op == "used") {
    result = std::to_string(vkGame.IsInitialsUsed(player.c_str()));
  } else if (op == "replace") {
    // Another game of the same player saved over the file (as another
    // console would): a valid file of other progress, written without the
    // record of what this game loaded or saved last.
    int32_t progress = vkGame.m_GameProgress;
    // The raised progress is there for packing only: with 5 in the game the file gets 6, and the
    // game is back at 5 before the file is written.
    vkGame.m_GameProgress = progress + 1;
    int size = 0;
    uint32_t cks = 0;
    uint8_t *packed = vkMemoryCard.PackGameState(&size, &cks);
    vkGame.m_GameProgress = progress;
    result = std::to_string(vkMemoryCard.SaveFile(0, vkMemoryCard.GetStateFileName(), packed, size));
    // The packed buffer belongs to the caller and must be freed with delete[].
    delete[] packed;
  } else if (op == "players") {
    char list[VKMemoryCard::kFilesKept][4];
    int n = vkMemoryCard.GetPlayerList(list, VKMemoryCard::kFilesKept);
    result = std::to_string(n);
    // Entries are read as C strings, so two players give a result such as "2 ABC DEF".
    for (int i = 0; i < n; i++) result += std::string(" ") + list[i];
  } else {
    result = "unknown";
  }
  GameTrace("card %s%s%s -> %s", op.c_str(), player.empty() ? "" : " ", player.c_str(), result.c_str());
  Deactivate(1);
}

void TRTestExit::OnActivate() {
  const TRTestExitProps &t = VKTemplateOf<TRTestExitProps>(this, TRTestExitFactoryInstance);
  // Registration comes before the name is looked at, so the first activation, which has no name,
  // still leaves the act registered.
  vkGame.SetLoadWrapper(m_nID);
  char name[ZuvoGame::kNameMax];
  // A copy is kept because the name is needed again after the registration has been given up
  // below.
  std::snprintf(name, sizeof name, "%s", vkGame.GetWrapperName());
  if (!name[0]) {  // the level start: registered, nothing to load yet
    Deactivate(0);
    return;
  }
  std::string result = "loaded";
  if (!ZuvoGame::IsDemoGame() && !t.m_Mode) {
    // Progress is recorded before the player, auto-save and card checks, so it is noted even when
    // no save follows.
    vkGame.OnExitSaveGameState();
    std::string player = vkGame.GetPlayer();
    if (player.empty() || !ZuvoGame::IsAutoSave()) {
      result = "no save";
    } else if (!vkGame.IsOriginalCard()) {
      result = "not the original card";
    } else {
      int saved = vkGame.SaveGameState();
      // Settings are written only if the state was saved. The traced number is then the settings'
      // result, so 0 can mean that either save failed.
      if (saved) saved = vkGame.SaveGameSettings();
      result = "saved " + player + " -> " + std::to_string(saved);
    }
  }
  GameTrace("exit to %s: %s", name, result.c_str());
  // The registration has to go before the load is requested again, or the request would come back
  // to this act instead of loading the level.
  vkGame.SetLoadWrapper(0);
  vkGame.SetDelayedAction(VKDELAY_LOAD, name);
  Deactivate(0);
}
