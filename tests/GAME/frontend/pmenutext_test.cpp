// The menu's text and language acts.
#include <gtest/gtest.h>

#include <string>

#include "GAME/gametest.h"
#include "GAME/frontend/pmenu.h"
#include "GAME/dialog/textmodel.h"

namespace {
namespace pmenutext_test {

namespace {

// Brick 2 (no active act) holds board 20 with the acts under test; brick 3
// (with an active act) holds board 30; the world holds the language acts
// and five target acts 50..54.
std::string TextLevel(const std::string &text, const std::string &acts, const std::string &worldActs = "") {
  std::string s = "world VKWorld 1\n  flags 0x12\n  child VKBrick 2\n    flags 0x12\n";
  s += "    child JQTextModel 20\n      flags 0x12\n      prop JQTextModel.text text \"" + text +
       "\"\n      prop JQTextModel.text1 text \"LAUT 5\"\n      prop JQTextModel.dispw int 40\n"
       "      prop JQTextModel.disph int 1\n      prop JQTextModel.charw int 16\n      prop JQTextModel.charh int 16\n";
  s += acts + "    end\n  end\n";
  s += "  child VKBrick 3\n    flags 0x12\n    act VKAct 31\n      flags 0x2\n    end\n"
       "    child JQTextModel 30\n      flags 0x12\n      prop JQTextModel.text text \"KEEP\"\n"
       "      prop JQTextModel.text1 text \"BLEIB\"\n      prop JQTextModel.dispw int 8\n"
       "      prop JQTextModel.disph int 1\n      prop JQTextModel.charw int 16\n      prop JQTextModel.charh int 16\n"
       "    end\n  end\n";
  for (int id = 50; id <= 54; id++) s += "  act VKAct " + std::to_string(id) + "\n  end\n";
  return s + worldActs + "end\n";
}

class TextActs : public Game {
 protected:
  bool On(int id) { return Obj<VKBase>(id)->IsOnFlag(VKF_ACTIVE); }
  JQTextModelProps *BoardTemplate(int id) { return static_cast<JQTextModelProps *>(Obj<JQTextModel>(id)->GetProps()); }
  // The board's laid-out line (the boards have one row).
  std::string Shown(int id) {
    const LINETEXT *l = Obj<JQTextModel>(id)->linetext;
    return l && l[0].start ? std::string(l[0].start, (size_t)l[0].len) : "";
  }
};

}  // namespace

// The first number of the board's text becomes the value of the mode; the
// rest of the text stays; a text without digits is left alone; the text
// built is cut at 255 characters.
TEST_F(TextActs, TheValueReplacesTheFirstNumber) {
  struct Case {
    int mode, value;
    std::string text, shown;
  } cases[] = {
      {1, 0, "VOL 5 DB", "VOL 8 DB"},
      {0, 10, "LEVEL 9", "LEVEL 10"},
      {2, 0, "FX 10 OF 10", "FX 3 OF 10"},
      {4, 0, "A 042 B", "A 42 B"},
      {4, 0, "A 99999999999 B", "A 2147483647 B"},
      {0, 7, "NO DIGITS", "NO DIGITS"},
      {0, 12, std::string(254, 'x') + "5 TAIL", std::string(254, 'x') + "1"},
  };
  vkGame.m_BGMVolume = 8;
  vkGame.m_SEVolume = 3;
  for (const Case &c : cases) {
    Play(TextLevel(c.text, "      act PSetJQTextModelValue 21\n        prop PSetJQTextModelValue.m_JQValueMode int " +
                               std::to_string(c.mode) + "\n        prop PSetJQTextModelValue.m_Value int " +
                               std::to_string(c.value) + "\n      end\n"));
    Frame();
    Obj<VKAct>(21)->Activate(1);
    EXPECT_EQ(std::string(BoardTemplate(20)->text.m_pText), c.shown) << c.text;
    EXPECT_FALSE(On(21));
    vkGame.Stop();
  }
}

// Colour, hide and show: the colour goes into the board's template; on a
// brick that is no board nothing happens; any mode but 0 hides.
TEST_F(TextActs, ColourAndVisibilityOfTheBoard) {
  Play(TextLevel("X", "      act PColorizeJQText 22\n        prop PColorizeJQText.m_Red real 0.25\n"
                      "        prop PColorizeJQText.m_Green real 0.5\n        prop PColorizeJQText.m_Blue real 1\n"
                      "      end\n      act PSetJQTextModel 23\n        prop PSetJQTextModel.m_JQMode int 2\n      end\n"
                      "      act PSetJQTextModel 24\n      end\n",
                 "  act PColorizeJQText 25\n    prop PColorizeJQText.m_Red real 0.75\n  end\n"));
  Frame();
  Obj<VKAct>(22)->Activate(1);
  EXPECT_FLOAT_EQ(BoardTemplate(20)->colr, 0.25f);
  EXPECT_FLOAT_EQ(BoardTemplate(20)->colg, 0.5f);
  EXPECT_FLOAT_EQ(BoardTemplate(20)->colb, 1.0f);
  Obj<VKAct>(25)->Activate(1);  // on the world: nothing
  EXPECT_FLOAT_EQ(BoardTemplate(20)->colr, 0.25f);
  EXPECT_FALSE(On(25));
  Obj<VKAct>(23)->Activate(1);
  EXPECT_EQ(Obj<JQTextModel>(20)->norender, 1);
  Obj<VKAct>(24)->Activate(1);
  EXPECT_EQ(Obj<JQTextModel>(20)->norender, 0);
  EXPECT_FALSE(On(22) || On(23) || On(24));
}

// Choosing language 1 marks it chosen; 7 is ignored. Boards keep their
// text until the refresh shows every idle board in the new language (a
// board whose parent has an active act keeps its text). The activator
// starts the act of the language, m_English for any other.
TEST_F(TextActs, LanguageChoiceRefreshAndBranch) {
  Play(TextLevel("VOL 5", "",
                 "  act VKSetLanguage 40\n    prop VKSetLanguage.m_Language int 1\n  end\n"
                 "  act VKSetLanguage 41\n    prop VKSetLanguage.m_Language int 7\n  end\n"
                 "  act PActualizeJQText 42\n  end\n"
                 "  act PLanguageActivator 43\n    prop PLanguageActivator.m_English id 50\n"
                 "    prop PLanguageActivator.m_Deutsch id 51\n    prop PLanguageActivator.m_Francais id 52\n"
                 "    prop PLanguageActivator.m_Espanol id 53\n    prop PLanguageActivator.m_Italiano id 54\n  end\n"));
  Frame();
  EXPECT_EQ(Shown(20), "VOL 5");
  vkGame.m_SettingsFlags = 0;
  Obj<VKAct>(40)->Activate(1);
  EXPECT_EQ(vkGame.m_Language, 1);
  EXPECT_EQ(vkGame.m_SettingsFlags & 1, 1);
  EXPECT_EQ(Shown(20), "VOL 5");
  Obj<VKAct>(41)->Activate(1);
  EXPECT_EQ(vkGame.m_Language, 1);
  Obj<VKAct>(42)->Activate(1);
  EXPECT_EQ(Shown(20), "LAUT 5");
  EXPECT_EQ(Shown(30), "KEEP");
  EXPECT_FALSE(On(40) || On(41) || On(42));
  for (int language : {0, 1, 2, 3, 4, 7}) {
    vkGame.m_Language = language;
    for (int id = 50; id <= 54; id++) Obj<VKAct>(id)->Deactivate(1);
    Obj<VKAct>(43)->Activate(1);
    const int want = language >= 1 && language <= 4 ? 50 + language : 50;
    for (int id = 50; id <= 54; id++) EXPECT_EQ(On(id), id == want) << language << " " << id;
    EXPECT_FALSE(On(43));
  }
  vkGame.m_Language = 0;
}

}  // namespace pmenutext_test
}  // namespace
