// A small menu level for the main menu's memory-card pages, shared by the
// game-layer tests and the end-to-end runs: the card slot page is on from
// the start, every other page brick is off, and each page brick has its
// first act at its id + 1. The game-file act kDeleteAct deletes the file
// named on the delete board (just the three initials, "-" for none) when the
// main page comes up, and the deletion puts "-" back (kDeleteReset).
#pragma once
#include <map>
#include <string>

namespace menucard {

enum Ids {
  kQSOn = 100, kQSOff = 102, kListOn = 104, kListOff = 106, kPlayerOn = 108, kPlayerOff = 110,
  kDeleteOn = 112, kDeleteOff = 114, kLoadErrOn = 116, kLoadErrOff = 118, kSpaceOn = 120, kSpaceOff = 122,
  kMainOn = 124, kTitle = 126,
  kSlot1 = 130,        // slot 1 with its highlight act 131
  kEntry1 = 140,       // entries 140..146 (boards), highlight acts 150..156
  kInitials = 160, kDeleteName = 161, kCursor = 162, kOkSound = 170, kMenu = 50,
  kDeleteAct = 180, kDeleteReset = 181,
};

// A page brick; `more` goes into its first act, `acts` after it.
inline std::string Page(int id, bool on, const std::string &more = "", const std::string &acts = "") {
  return "  child VKBrick " + std::to_string(id) + "\n    flags " + (on ? "0x12" : "0x10") + "\n    act VKAct " +
         std::to_string(id + 1) + "\n" + more + "    end\n" + acts + "  end\n";
}

inline std::string Board(int id, const std::string &text, int act = 0, const std::string &acts = "") {
  std::string s = "  child JQTextModel " + std::to_string(id) + "\n    flags 0x12\n    prop JQTextModel.text text \"" +
                  text + "\"\n    prop JQTextModel.dispw int 12\n    prop JQTextModel.disph int 1\n" +
                  "    prop JQTextModel.charw int 16\n    prop JQTextModel.charh int 16\n";
  if (act) s += "    act VKAct " + std::to_string(act) + "\n    end\n";
  return s + acts + "  end\n";
}

// The card page is on from the start; the menu act is 50, running from the
// start when `active`.
inline std::string CardMenuLevel(bool active = false) {
  std::string s = "world VKWorld 1\n  flags 0x12\n";
  s += Page(kQSOn, true);
  for (int id : {kQSOff, kListOn, kListOff, kPlayerOn, kPlayerOff, kDeleteOn, kDeleteOff, kLoadErrOn, kLoadErrOff,
                 kSpaceOn, kSpaceOff, kTitle, kSlot1, kOkSound})
    s += Page(id, false);
  s += Page(kMainOn, false, "      prop VKAct.m_OnActivate id " + std::to_string(kDeleteAct) + "\n",
            "    act PDeleteGame " + std::to_string(kDeleteAct) + "\n      flags 0\n      prop PDeleteGame.m_NameText id " +
                std::to_string(kDeleteName) + "\n      prop PDeleteGame.m_Ok id " + std::to_string(kDeleteReset) +
                "\n      prop PDeleteGame.m_Error id " + std::to_string(kDeleteReset) + "\n    end\n");
  for (int i = 0; i < 7; i++) s += Board(kEntry1 + i, i ? "..." : "NEW PLAYER", 150 + i);
  s += Board(kInitials, "...") +
       Board(kDeleteName, "-", 0,
             "    act JQChangeText " + std::to_string(kDeleteReset) + "\n      flags 0\n      prop JQChangeText.text text \"-\"\n" +
                 "      prop JQChangeText.text1 text \"-\"\n      prop JQChangeText.text2 text \"-\"\n" +
                 "      prop JQChangeText.text3 text \"-\"\n    end\n");
  s += "  child VKSprite " + std::to_string(kCursor) + "\n    flags 0x112\n  end\n";
  s += active ? "  act PNewMenu 50\n    flags 0x2\n" : "  act PNewMenu 50\n";
  const std::map<std::string, int> props = {
      {"m_QSMenuOn", kQSOn},         {"m_QSMenuOff", kQSOff},         {"m_NewGameOn", kListOn},
      {"m_NewGameOff", kListOff},    {"m_PlayerOn", kPlayerOn},       {"m_PlayerOff", kPlayerOff},
      {"m_DeleteOn", kDeleteOn},     {"m_DeleteOff", kDeleteOff},     {"m_LoadErrorOn", kLoadErrOn},
      {"m_LoadErrorOff", kLoadErrOff}, {"m_BlockErrorOn", kSpaceOn},  {"m_BlockErrorOff", kSpaceOff},
      {"m_MainMenuOn", kMainOn},     {"m_QSChangeToTitleScreen", kTitle}, {"m_QS1", kSlot1},
      {"m_Initials", kInitials},     {"m_DeleteFileName", kDeleteName}, {"m_Cursor", kCursor},
      {"m_OkSound", kOkSound}};
  for (const auto &p : props) s += "    prop PNewMenu." + p.first + " id " + std::to_string(p.second) + "\n";
  for (int i = 0; i < 7; i++)
    s += "    prop PNewMenu.m_NewGame" + std::to_string(i + 1) + " id " + std::to_string(kEntry1 + i) + "\n";
  return s + "  end\nend\n";
}

}  // namespace menucard
