// The menu's player and game-file acts (initials entry, player creation,
// list slots, load, save, delete, game start) and its memory-card acts
// (format, card watching, the enabled or dimmed state of entries).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "GAME/core/creaturekit.h"
#include "GAME/frontend/cardstart.h"
#include "GAME/frontend/pmenu.h"
#include "GAME/frontend/pmenuacts.h"
#include "GAME/dialog/textmodel.h"
#include "GAME/core/trutil.h"
#include "GAME/core/vkmcard.h"
#include "GAME/core/zuvogame.h"
#include "PS2/ps2mc.h"
#include "VK/vkgame.h"

// Menu steps that carry out player, game-file and memory-card work when activated, then answer by
// activating a follow-up act named in their properties. The one-shot acts do everything in
// OnActivate and deactivate themselves, while the card acts that wait or watch stay active and
// poll the card state in Execute. The current player and game state live in vkGame, and the player
// list is read again from vkMemoryCard whenever a slot is checked. Names also travel as board
// text: PSetPlayerName writes a slot's line, and PLoadGame and PCheckDelete read the name back
// from its end, so the slot boards must be filled before those two run.
PTitleInitialsFactory PTitleInitialsFactoryInstance("PTitleInitials", VKBrick::Factory);
PCreatePlayerFactory PCreatePlayerFactoryInstance("PCreatePlayer", VKBrick::Factory);
PManualSaveFactory PManualSaveFactoryInstance("PManualSave", VKBrick::Factory);
PPlayerInfoFactory PPlayerInfoFactoryInstance("PPlayerInfo", VKBrick::Factory);
PStartGameFactory PStartGameFactoryInstance("PStartGame", VKBrick::Factory);
PLoadGameFactory PLoadGameFactoryInstance("PLoadGame", JQTextModel::Factory);
PSetPlayerNameFactory PSetPlayerNameFactoryInstance("PSetPlayerName", JQTextModel::Factory);
PDeleteGameFactory PDeleteGameFactoryInstance("PDeleteGame", VKBrick::Factory);
PCheckDeleteFactory PCheckDeleteFactoryInstance("PCheckDelete", VKBrick::Factory);
PMemoryCardFactory PMemoryCardFactoryInstance("PMemoryCard", VKBrick::Factory);
PCheckMemoryCardFactory PCheckMemoryCardFactoryInstance("PCheckMemoryCard", VKBrick::Factory);
PColorizeJQTextSpecFactory PColorizeJQTextSpecFactoryInstance("PColorizeJQTextSpec", VKBrick::Factory);
PCheckStatusFactory PCheckStatusFactoryInstance("PCheckStatus", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(PTitleInitials, P_TITLEINITIALS_FIELDS)
VK_PROP_TEMPLATE(PTitleInitials, VKPropReal, m_JumpToEnd)
VK_REGISTER_TEMPLATE_FIELDS(PTitleInitials, P_TITLEINITIALS_FIELDS2)
VK_REGISTER_TEMPLATE_FIELDS(PCreatePlayer, P_CREATEPLAYER_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(PManualSave, P_MANUALSAVE_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(PPlayerInfo, P_PLAYERINFO_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(PStartGame, P_STARTGAME_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(PLoadGame, P_LOADGAME_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(PSetPlayerName, P_SETPLAYERNAME_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(PDeleteGame, P_DELETEGAME_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(PCheckDelete, P_CHECKDELETE_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(PMemoryCard, P_MEMORYCARD_FIELDS)
VK_PROP_TEMPLATE(PCheckMemoryCard, VKPropInt, m_Inserted)
VK_REGISTER_TEMPLATE_FIELDS(PCheckMemoryCard, P_CHECKMEMORYCARD_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(PColorizeJQTextSpec, P_COLORIZEJQTEXTSPEC_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(PCheckStatus, P_CHECKSTATUS_FIELDS)

PMENU_FACTORY_OF(PTitleInitials)
PMENU_FACTORY_OF(PCreatePlayer)
PMENU_FACTORY_OF(PManualSave)
PMENU_FACTORY_OF(PPlayerInfo)
PMENU_FACTORY_OF(PStartGame)
PMENU_FACTORY_OF(PLoadGame)
PMENU_FACTORY_OF(PSetPlayerName)
PMENU_FACTORY_OF(PDeleteGame)
PMENU_FACTORY_OF(PCheckDelete)
PMENU_FACTORY_OF(PMemoryCard)
PMENU_FACTORY_OF(PCheckMemoryCard)
PMENU_FACTORY_OF(PColorizeJQTextSpec)
PMENU_FACTORY_OF(PCheckStatus)

namespace {

// Texts the acts build are cut at this length.
constexpr size_t kTextMax = 255;

// Activates the id with a trace line naming the act and the outcome.
void Fire(const VKAct *act, const char *cls, const char *what, int32_t id) {
  // An id that activates nothing leaves no trace line, so a missing line in the trace points at
  // the property rather than at the act.
  if (PMenuActivate(id)) GameTrace("%s %d %s -> %d", cls, (int)act->m_nID, what, (int)id);
}

// Shows a text on a board (stored as its current-language text), cut at
// kTextMax characters.
void Show(JQTextModel *board, std::string text) {
  // The by-value parameter is a private copy: it can be cut and handed to Reset as a writable
  // buffer without touching the caller's string.
  if (!board) return;
  if (text.size() > kTextMax) text.resize(kTextMax);
  board->Reset(text.data());
}

// The last three characters of the text; "" for a shorter text.
std::string LastThree(const char *text) {
  // For "1. ABC" n is 6 and the copy starts at offset 3, giving "ABC". The characters are not
  // checked, so callers test separately that the slot holds a player.
  size_t n = std::strlen(text);
  return n < 3 ? std::string() : std::string(text + n - 3);
}

// The slot's player from the list, or "" for a slot outside 1..6 or beyond
// the players on the card.
std::string SlotPlayer(int32_t slot, int *count) {
  // Slots count from 1 and the list from 0, so slot 1 reads list[0]. The count is handed out
  // before the slot is tested, so it is set even when the slot is refused.
  char list[PM_PLAYER_LIST][4];
  int n = PMenuPlayerList(list);
  if (count) *count = n;
  if (slot < 1 || slot > PM_PLAYER_SLOTS || slot > n) return std::string();
  return std::string(list[slot - 1]);
}

}  // namespace

// Returns the number of players found, asking for at most PM_PLAYER_SLOTS. Clearing the list first
// leaves unused entries as empty strings.
int PMenuPlayerList(char (&list)[PM_PLAYER_LIST][4]) {
  std::memset(list, 0, sizeof list);
  return vkMemoryCard.GetPlayerList(list, PM_PLAYER_SLOTS);
}

// Finds the key under the cursor by geometry: the sector's bounding box is searched from the root
// brick, and the first text board in the result that is a key decides. The answer is a letter, '!'
// for DEL, '#' for END, or '.' for no key; PMenuTypeInitial takes the same codes.
char PMenuClickedLetter(VKBrick *sector) {
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
  if (!sector || !root) return '.';
  VKBox box;
  sector->GetBoundingBox(box);
  // The search result is a list linked through GetChain. Bricks that are not text boards, and
  // boards with any other text, are passed over.
  for (VKBrick *b = root->Within(box, nullptr); b; b = b->GetChain()) {
    JQTextModel *board = PMenuBoard(b->m_nID);
    auto *t = board ? static_cast<JQTextModelProps *>(board->GetProps()) : nullptr;
    if (!t || !t->IsDerivedFrom(JQTextModelFactoryInstance.m_nType)) continue;
    // A one-character text marks a letter key, but the letter typed comes from text9, so both must
    // be kept in step when a key is changed.
    const char *text = t->text.GetText();
    // A letter whose text9 is empty types nothing, like a click beside the letters.
    if (std::strlen(text) == 1) return t->text9.GetText()[0] ? t->text9.GetText()[0] : '.';
    if (!std::strcmp(text, "DEL")) return '!';
    if (!std::strcmp(text, "END")) return '#';
  }
  return '.';
}

// Edits three initials in place, where '.' is an empty position. Returns 2 for '#' when all three
// are filled, 1 when a letter fills the third position, otherwise 0. Typing C on "AB." gives "ABC"
// and 1; typing D after that gives "BCD" and 0.
int PMenuTypeInitial(char s[3], char c) {
  const bool f0 = s[0] != '.', f1 = s[1] != '.', f2 = s[2] != '.';
  if (c == '#') return f0 && f1 && f2 ? 2 : 0;
  if (c == '!') {
    // Takes back the last filled position: "ABC" becomes "AB.", then "A..", then "...". The tests
    // rely on the letters being filled from the left without gaps.
    if (f0 && f1 && f2)
      s[2] = '.';
    else if (f0 && f1)
      s[1] = '.';
    else
      s[0] = '.';
    return 0;
  }
  for (int i = 0; i < 3; i++)
    if (s[i] == '.') {
      s[i] = c;
      return i == 2 ? 1 : 0;
    }
  // With no empty position left the oldest letter drops out and the new one goes last.
  s[0] = s[1];
  s[1] = s[2];
  s[2] = c;
  return 0;
}

// --- initials entry

void PTitleInitials::OnActivate() {
  // Modes 0 to 3 try to move the cursor up, down, left or right; mode 4 types the key under it.
  const auto &t = VKTemplateOf<PTitleInitialsProps>(this, PTitleInitialsFactoryInstance);
  const int32_t mode = t.m_Mode;
  if (mode >= 0 && mode <= 3) {
    VKBrick *cursor = TRBrickOf(t.m_Brick);
    // The order of this table must match the mode numbers, as must the cases of the limit test
    // below.
    const VKPropID *moves[4] = {&t.m_Up, &t.m_Down, &t.m_Left, &t.m_Right};
    VKAct *move = PMenuAct(*moves[mode]);
    if (cursor && move) {
      // The limits are strict: with m_MaxX at 100 a cursor at x 100 stays, while one at 99 still
      // starts its move. The step itself belongs to the act activated, which is not clamped here.
      const float x = cursor->mtx.m_Value.t.x, y = cursor->mtx.m_Value.t.y;
      const bool go = mode == 0   ? y < t.m_MaxY
                      : mode == 1 ? t.m_MinY < y
                      : mode == 2 ? t.m_MinX < x
                                  : x < t.m_MaxX;
      if (go) {
        GameTrace("PTitleInitials %d moves %d", (int)m_nID, (int)mode);
        move->Activate(1);
      }
    }
  } else if (mode == 4) {
    // The click act is activated before any key is looked up, so it also answers a click that hits
    // no key.
    PMenuActivate(t.m_Click);
    VKBrick *sector = TRBrickOf(t.m_Sector);
    JQTextModel *board = sector ? PMenuBoard(t.m_JQTextModel) : nullptr;
    if (board) {
      const char c = PMenuClickedLetter(sector);
      // The initials are the first three characters; a shorter text is
      // padded with empty positions.
      std::string text = PMenuBoardText(board);
      if (text.size() < 3) text.append(3 - text.size(), '.');
      char s[3] = {text[0], text[1], text[2]};
      GameTrace("PTitleInitials %d types %c on %.3s", (int)m_nID, c, s);
      // END changes no letter. With fewer than three initials nothing is activated and the entry
      // goes on; with three, a name already in use takes its own branch.
      if (c == '#') {
        if (PMenuTypeInitial(s, c) == 2) {
          std::string initials(s, 3);
          if (vkGame.IsInitialsUsed(initials.c_str()))
            Fire(this, "PTitleInitials", "used", t.m_UsedInitials);
          else
            Fire(this, "PTitleInitials", "end", t.m_End);
        }
      } else {
        // Taken before typing, because PMenuTypeInitial changes s. On a full "ABC" a further
        // letter just shifts the others, so the third-letter act does not fire again.
        const bool full = s[0] != '.' && s[1] != '.' && s[2] != '.';
        // The third letter is announced before it is written.
        if (c != '!' && !full && s[0] != '.' && s[1] != '.')
          Fire(this, "PTitleInitials", "third", (int32_t)t.m_JumpToEnd);
        PMenuTypeInitial(s, c);
        // Just the first three characters are replaced; whatever text follows them on the board is
        // kept.
        text.replace(0, 3, s, 3);
        if (text.size() > kTextMax) text.resize(kTextMax);
        auto *bt = static_cast<JQTextModelProps *>(board->GetProps());
        bt->TextOf(vkpGame ? vkpGame->m_Language : 0).Set(text.c_str());
      }
      for (int i = 0; i < 3; i++) board->SetBox(i, (unsigned char)s[i]);
    }
  }
  Deactivate(1);
}

// --- players and game files

void PCreatePlayer::OnActivate() {
  const auto &t = VKTemplateOf<PCreatePlayerProps>(this, PCreatePlayerFactoryInstance);
  // Without a board neither m_Ok nor m_Error is activated; the act simply ends.
  if (JQTextModel *board = PMenuBoard(t.m_PlayerNameJQTextModel)) {
    const char *text = PMenuBoardText(board);
    if (std::strlen(text) < 3) {
      // Fewer than three initials name no player.
      Fire(this, "PCreatePlayer", "error", t.m_Error);
    } else {
      const std::string name(text, 3);
      // The player is set before the state is initialised and saved, so that the save is made
      // under the new name.
      vkGame.SetPlayer(name.c_str());
      // Any other type keeps the game state now in memory and saves that under the new name.
      if (t.m_Type == 0) vkGame.InitGameState();
      const int ok = vkGame.SaveGameState();
      GameTrace("PCreatePlayer %d player %s saved %d", (int)m_nID, name.c_str(), ok);
      Fire(this, "PCreatePlayer", ok ? "ok" : "error", ok ? t.m_Ok : t.m_Error);
    }
  }
  Deactivate(1);
}

void PManualSave::OnActivate() {
  const auto &t = VKTemplateOf<PManualSaveProps>(this, PManualSaveFactoryInstance);
  const int ok = vkGame.SaveGameState();
  // Settings are written only after the game state was saved, and their result does not affect
  // whether m_Ok or m_Error follows.
  if (ok) vkGame.SaveGameSettings();
  GameTrace("PManualSave %d saved %d", (int)m_nID, ok);
  Fire(this, "PManualSave", ok ? "ok" : "error", ok ? t.m_Ok : t.m_Error);
  Deactivate(1);
}

void PPlayerInfo::OnActivate() {
  const auto &t = VKTemplateOf<PPlayerInfoProps>(this, PPlayerInfoFactoryInstance);
  const char *name = vkGame.GetPlayer();
  // A null name and an empty one both mean that no player is selected.
  const bool player = name && *name;
  if (player) {
    Fire(this, "PPlayerInfo", "player", t.m_PlayerSelected);
    if (JQTextModel *board = PMenuBoard(t.m_PlayerJQTextModel)) {
      std::string text = PMenuBoardText(board);
      // The name overwrites the end of the board's text: "Player XXX" has 10 characters, so "ABC"
      // goes in at offset 7. A text shorter than three characters is left alone.
      if (text.size() >= 3) {
        const size_t n = std::min<size_t>(3, std::strlen(name));
        text.replace(text.size() - 3, n, name, n);
        Show(board, text);
      }
    }
  } else {
    Fire(this, "PPlayerInfo", "no player", t.m_NoPlayerSelected);
  }
  char list[PM_PLAYER_LIST][4];
  // A free slot means fewer players on the card than PM_PLAYER_SLOTS; a full list leaves none.
  const bool slot = PMenuPlayerList(list) < PM_PLAYER_SLOTS;
  Fire(this, "PPlayerInfo", slot ? "slot" : "no slot", slot ? t.m_SaveSlotAvailable : t.m_SaveSlotNotAvailable);
  // Access to level 1 decides between the continue and the start act, independently of the player
  // and slot tests.
  const bool cont = vkGame.IsLevelAccessible(1);
  Fire(this, "PPlayerInfo", cont ? "continue" : "start", cont ? t.m_Continue : t.m_Start);
  // Fired in addition to the separate answers above, so a single activation can start up to four
  // acts, this combined one last.
  Fire(this, "PPlayerInfo", "both",
       player ? (slot ? t.m_PlayerOk_And_SlotOk : t.m_PlayerOk_And_NoSlot)
              : (slot ? t.m_NoPlayer_And_SlotOk : t.m_NoPlayer_And_NoSlot));
  Deactivate(1);
}

// Stays active: the level change follows.
void PStartGame::OnActivate() {
  const auto &t = VKTemplateOf<PStartGameProps>(this, PStartGameFactoryInstance);
  // Type 0 goes to the current level by its file name, type 1 to the level number in the
  // properties; other types do nothing.
  if (t.m_Type == 0) {
    const char *file = vkGame.GetLevelFileName(vkGame.GetCurrentLevelIndex());
    GameTrace("PStartGame %d loads %s", (int)m_nID, file ? file : "(none)");
    // The load is queued as a delayed action, and skipped when the current level has no file name.
    if (file) vkGame.SetDelayedAction(1, file);
  } else if (t.m_Type == 1) {
    GameTrace("PStartGame %d loads level %d", (int)m_nID, (int)t.m_LevelNumber);
    vkGame.DirectLoad(t.m_LevelNumber);
  }
}

void PSetPlayerName::OnActivate() {
  const auto &t = VKTemplateOf<PSetPlayerNameProps>(this, PSetPlayerNameFactoryInstance);
  const int32_t slot = t.m_SlotNumber;
  int n = 0;
  const std::string player = SlotPlayer(slot, &n);
  if (player.empty()) {
    Fire(this, "PSetPlayerName", "empty", t.m_EmptyAction);
  } else {
    std::string text = "1. XXX";
    // SlotPlayer has already limited the slot to 1..6, so one digit is enough. Slot 2 with player
    // ABC gives "2. ABC"; the name must stay at the end, where LastThree looks for it.
    text[0] = (char)('0' + slot);
    text.replace(3, 3, player);
    GameTrace("PSetPlayerName %d shows %s", (int)m_nID, text.c_str());
    Show(PMenuOwnerBoard(this), text);
  }
  Deactivate(1);
}

void PLoadGame::OnActivate() {
  const auto &t = VKTemplateOf<PLoadGameProps>(this, PLoadGameFactoryInstance);
  // The name comes from the owner board, while the slot number just proves that the slot is
  // occupied. The board must therefore already show this slot's player.
  const std::string name = LastThree(PMenuBoardText(PMenuOwnerBoard(this)));
  if (SlotPlayer(t.m_SlotNumber, nullptr).empty() || name.empty()) {
    Fire(this, "PLoadGame", "empty", t.m_EmptyAction);
  } else {
    vkGame.SetPlayer(name.c_str());
    const int ok = vkGame.LoadGameState();
    GameTrace("PLoadGame %d player %s loaded %d", (int)m_nID, name.c_str(), ok);
    if (ok) {
      Fire(this, "PLoadGame", "loaded", t.m_LoadAction);
    } else {
      // After a failed load the name set above is withdrawn and the state initialised again, so
      // the menu does not go on with a player whose file did not load.
      vkGame.SetPlayer("");
      vkGame.InitGameState();
      Fire(this, "PLoadGame", "error", t.m_LoadError);
    }
  }
  Deactivate(1);
}

void PCheckDelete::OnActivate() {
  const auto &t = VKTemplateOf<PCheckDeleteProps>(this, PCheckDeleteFactoryInstance);
  const std::string name = LastThree(PMenuBoardText(PMenuOwnerBoard(this)));
  if (SlotPlayer(t.m_SlotNumber, nullptr).empty() || name.empty()) {
    Fire(this, "PCheckDelete", "empty", t.m_EmptyAction);
  } else {
    // The name is put on the confirmation board before the delete act starts. No file is touched
    // here; PDeleteGame does that.
    Show(PMenuBoard(t.m_JQTextXXX), name);
    Fire(this, "PCheckDelete", "delete", t.m_DeleteAction);
  }
  Deactivate(1);
}

void PDeleteGame::OnActivate() {
  const auto &t = VKTemplateOf<PDeleteGameProps>(this, PDeleteGameFactoryInstance);
  JQTextModel *board = PMenuBoard(t.m_NameText);
  const std::string name = board ? PMenuBoardText(board) : "";
  // The board must hold the bare name: "ABC" is accepted, a slot line such as "1. ABC" is not. Any
  // other length ends the act without m_Ok or m_Error.
  if (name.size() == 3) {
    const int ok = vkGame.DeleteGameState(name.c_str());
    GameTrace("PDeleteGame %d player %s deleted %d", (int)m_nID, name.c_str(), ok);
    Fire(this, "PDeleteGame", ok ? "ok" : "error", ok ? t.m_Ok : t.m_Error);
  }
  Deactivate(1);
}

// --- memory card

void PMenuCardState::Read() { PS2C_GetState(&m_nInserted, &m_nFormatted, &m_nSpace, &m_nLastError, &m_LastPhase); }

// PColorizeJQTextSpec and PCheckStatus share this rule, so an entry's colour agrees with its
// answer. With a card but no player, start and level select are dimmed; with neither, the player
// menu is dimmed instead. A selected player leaves all three enabled.
bool PMenuEntryDimmed(int32_t type, bool card, bool player) {
  switch (type) {
    case Type_StartGame:
    case Type_LevelSelect: return card && !player;
    case Type_PlayerMenu: return !card && !player;
    default: return false;
  }
}

void PMemoryCard::OnActivate() {
  if (VKTemplateOf<PMemoryCardProps>(this, PMemoryCardFactoryInstance).m_Type != 0) return;
  // The result is only traced. The act stays active, and Execute learns the outcome from the
  // card's last phase.
  const int started = PS2C_Format();
  GameTrace("PMemoryCard %d format %d", (int)m_nID, started);
}

void PMemoryCard::Execute() {
  const auto &t = VKTemplateOf<PMemoryCardProps>(this, PMemoryCardFactoryInstance);
  if (t.m_Type != 0) return;
  Read();
  // Any phase other than formatted or error means waiting on; either of these two activates its
  // act and ends the polling.
  if (m_LastPhase == PS2C_FORMATTED) {
    GameTrace("PMemoryCard %d formatted", (int)m_nID);
    PMenuActivate(t.m_OnFormatFinished);
    Deactivate(1);
  } else if (m_LastPhase == PS2C_ERROR) {
    GameTrace("PMemoryCard %d format error", (int)m_nID);
    PMenuActivate(t.m_OnFormatError);
    Deactivate(1);
  }
}

void PCheckMemoryCard::OnActivate() {
  // No reading has been taken yet, so the first Execute reports the card's state even if nothing
  // has changed.
  m_Last = -1;
  Clear();
}

void PCheckMemoryCard::Execute() {
  Read();
  // Only a change of insertion is reported. A card that is formatted or filled while it stays
  // inserted brings no new act until this one is activated again.
  if (m_nInserted != m_Last) {
    const auto &t = VKTemplateOf<PCheckMemoryCardProps>(this, PCheckMemoryCardFactoryInstance);
    // The order matters: the save directory is looked up only on a formatted card, and free space
    // counts only when that directory is missing. Space equal to PM_DIR_SPACE is enough.
    if (m_nInserted && !m_nFormatted)
      Fire(this, "PCheckMemoryCard", "unformatted", t.m_UnFormatted);
    else if (m_nInserted && !PS2C_IsDir(kSaveDir))
      Fire(this, "PCheckMemoryCard", m_nSpace >= PM_DIR_SPACE ? "uninitialized" : "no free space",
           m_nSpace >= PM_DIR_SPACE ? t.m_UnInitialized : t.m_NoFreeSpace);
    else if (m_nInserted)
      Fire(this, "PCheckMemoryCard", "inserted", t.m_Inserted);
    else
      Fire(this, "PCheckMemoryCard", "removed", t.m_Removed);
  }
  m_Last = m_nInserted;
}

void PColorizeJQTextSpec::OnActivate() {
  // Together with the 255 below, a start value chosen to differ from the first reading, so the
  // first Execute sets the colour.
  m_Last = -1;
  m_PlayerLast = 255;
  Clear();
}

void PColorizeJQTextSpec::Execute() {
  Read();
  const char *name = vkGame.GetPlayer();
  std::snprintf(m_PlayerName, sizeof m_PlayerName, "%s", name ? name : "");
  const uint32_t len = (uint32_t)std::strlen(m_PlayerName);
  m_MemCardChanged = m_Last != m_nInserted;
  // The name is compared by length, not by content. Going from no player to "ABC" is a change from
  // 0 to 3; going from "ABC" to "XYZ" is none, which suffices because dimming depends only on
  // whether there is a player.
  m_PlayerChanged = m_PlayerLast != len;
  const auto &t = VKTemplateOf<PColorizeJQTextSpecProps>(this, PColorizeJQTextSpecFactoryInstance);
  JQTextModel *board = PMenuOwnerBoard(this);
  auto *bt = board ? static_cast<JQTextModelProps *>(board->GetProps()) : nullptr;
  if ((m_MemCardChanged || m_PlayerChanged) && t.m_Type >= 0 && t.m_Type <= 2 && bt &&
      bt->IsDerivedFrom(JQTextModelFactoryInstance.m_nType)) {
    const bool off = PMenuEntryDimmed(t.m_Type, m_nInserted != 0, len != 0);
    const bool set0 = t.m_Status == 0;
    const VKPropReal *rgb[4][3] = {{&t.m_Red_On_0, &t.m_Green_On_0, &t.m_Blue_On_0},
                                   {&t.m_Red_On_1, &t.m_Green_On_1, &t.m_Blue_On_1},
                                   {&t.m_Red_Off_0, &t.m_Green_Off_0, &t.m_Blue_Off_0},
                                   {&t.m_Red_Off_1, &t.m_Green_Off_1, &t.m_Blue_Off_1}};
    // Dimmed adds 2 and a nonzero m_Status adds 1: a dimmed entry with status 0 takes row 2, the
    // Off_0 colours. The rows above must keep this order.
    const VKPropReal *const *c = rgb[(off ? 2 : 0) + (set0 ? 0 : 1)];
    bt->colr = (float)*c[0];
    bt->colg = (float)*c[1];
    bt->colb = (float)*c[2];
    GameTrace("PColorizeJQTextSpec %d %s %g %g %g", (int)m_nID, off ? "off" : "on", (double)bt->colr.m_Value,
              (double)bt->colg.m_Value, (double)bt->colb.m_Value);
  }
  m_Last = m_nInserted;
  m_PlayerLast = len;
}

void PCheckStatus::OnActivate() {
  Clear();
  Read();
  const char *name = vkGame.GetPlayer();
  const bool card = m_nInserted != 0, player = name && *name;
  const auto &t = VKTemplateOf<PCheckStatusProps>(this, PCheckStatusFactoryInstance);
  // Both acts must exist, or nothing fires at all, not even m_StartNoSave.
  if (PMenuAct(t.m_True) && PMenuAct(t.m_False)) {
    const int32_t type = t.m_Type;
    if (type == Type_LevelSelect || type == Type_PlayerMenu) {
      const bool off = PMenuEntryDimmed(type, card, player);
      Fire(this, "PCheckStatus", off ? "false" : "true", off ? t.m_False : t.m_True);
    } else if (type == Type_StartGame) {
      // Starting has three outcomes: a selected player may start with or without a card, a card
      // without a player refuses, and with neither the game starts without saving.
      if (card && !player)
        Fire(this, "PCheckStatus", "false", t.m_False);
      else if (player)
        Fire(this, "PCheckStatus", "true", t.m_True);
      else
        Fire(this, "PCheckStatus", "start without saving", t.m_StartNoSave);
    }
  }
  Deactivate(1);
}
