// Menu text, language and presentation acts through the program: a
// timeline of chained acts on the fixture disc, read back from the trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/zuvorun.h"

namespace {
namespace menupresent_test {

using namespace e2e;

namespace {

// Level "one": an alpha fade of sprite 6 (from 0.2 to 1.0 in 10 steps)
// hands over to a 30-frame picture step, which starts the text acts: the
// volume into board 20's number, language 7 (ignored), language 1, the
// refresh of the idle boards (board 30's parent is busy), then the load of
// level "two", which leaves the request brick [5] active behind. Level
// "two" runs a picture step without a request brick. Marks 80 and 81 trace
// the frames in which the picture step starts and hands over.
std::string TimelineDisc() {
  return MakeDisc(
      "menupresent", "#start\none\n#loader\none\n#levels\n!One:one\n!Two:two\n",
      "level one\nworld VKWorld 1\n  flags 0x12\n"
      "  child KXTrembo 5\n    flags 0x12\n  end\n"
      "  child VKSprite 6\n    flags 0x12\n    prop VKSprite.m_SpriteAlpha real 0.2\n"
      "    act PAlphaChain 10\n      flags 0x2\n      prop PAlphaChain.m_Dur int 10\n"
      "      prop PAlphaChain.m_Alpha real 1.0\n      prop PAlphaChain.m_Next id 11\n    end\n"
      "    act PLCD 11\n      prop VKAct.m_OnActivate id 80\n      prop PLCD.m_Picnum int 9\n"
      "      prop PLCD.m_Frames int 30\n      prop PLCD.m_Next id 21\n    end\n  end\n"
      "  child VKBrick 3\n    flags 0x12\n"
      "    child JQTextModel 20\n      flags 0x12\n      prop JQTextModel.text text \"VOL 5\"\n"
      "      prop JQTextModel.text1 text \"LAUT 5\"\n      prop JQTextModel.dispw int 8\n"
      "      prop JQTextModel.disph int 1\n      prop JQTextModel.charw int 16\n      prop JQTextModel.charh int 16\n"
      "      act PSetJQTextModelValue 21\n        prop VKAct.m_OnActivate id 81\n"
      "        prop PSetJQTextModelValue.m_JQValueMode int 1\n        prop VKAct.m_OnDeactivate id 12\n      end\n"
      "    end\n  end\n"
      "  child VKBrick 4\n    flags 0x12\n    act VKAct 31\n      flags 0x2\n    end\n"
      "    child JQTextModel 30\n      flags 0x12\n      prop JQTextModel.text text \"KEEP\"\n"
      "      prop JQTextModel.dispw int 8\n      prop JQTextModel.disph int 1\n"
      "      prop JQTextModel.charw int 16\n      prop JQTextModel.charh int 16\n    end\n  end\n"
      "  act VKSetLanguage 12\n    prop VKSetLanguage.m_Language int 7\n    prop VKAct.m_OnDeactivate id 13\n  end\n"
      "  act VKSetLanguage 13\n    prop VKSetLanguage.m_Language int 1\n    prop VKAct.m_OnDeactivate id 14\n  end\n"
      "  act PActualizeJQText 14\n    prop VKAct.m_OnDeactivate id 15\n  end\n"
      "  act VKLoad 15\n    prop VKLoad.m_FileName text \"two\"\n  end\n"
      "  act TRTestMark 80\n  end\n  act TRTestMark 81\n  end\n"
      "end\n"
      "level two\nworld VKWorld 1\n  flags 0x12\n  child VKBrick 2\n    flags 0x12\n"
      "    act PLCD 11\n      flags 0x2\n      prop PLCD.m_Picnum int 3\n      prop PLCD.m_Frames int 2\n    end\n"
      "  end\nend\n");
}

int MarkFrame(const std::vector<std::string> &game, int id) {
  std::string prefix = "mark " + std::to_string(id) + " in frame ";
  for (const std::string &l : game)
    if (l.rfind(prefix, 0) == 0) return std::atoi(l.c_str() + prefix.size());
  return -1;
}

}  // namespace

TEST(MenuPresent, ATimelineOfChainedActsRunsToTheNextLevel) {
  ZuvoRun r = RunZuvo(TimelineDisc(), {}, 90);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  EXPECT_EQ(r.result.err.find("Sanitizer"), std::string::npos) << r.result.err;
  const std::vector<std::string> &g = r.game;
  // The fade: eleven values from 0.2 to 1.0, the hand-over after the eleventh.
  std::vector<std::string> alpha = Select(g, "alpha chain 10: ");
  std::vector<std::string> want;
  for (int k = 0; k <= 10; k++) {
    char v[16];
    std::snprintf(v, sizeof v, "%.4f", 0.2f + 0.08f * (float)k);
    want.push_back(v);
  }
  EXPECT_EQ(alpha, want) << Lines(g);
  int handover = Find(g, "act 10 hands over to 11");
  ASSERT_GE(handover, 0) << Lines(g);
  EXPECT_EQ(g[handover - 1], "alpha chain 10: 1.0000");
  // The picture step: one request to the brick, the hand-over in its 31st frame.
  EXPECT_EQ(Select(g, "trembo 5: request 32 (9)").size(), 1u) << Lines(g);
  EXPECT_EQ(MarkFrame(g, 81) - MarkFrame(g, 80), 30) << Lines(g);
  // The text acts in their order.
  int value = Find(g, "text 20 reads \"VOL 7\"");
  int ignored = Find(g, "language 7 ignored");
  int chosen = Find(g, "language 1");
  int shown = Find(g, "texts shown again in language 1: 1 boards");
  EXPECT_TRUE(value > handover && ignored > value && chosen > ignored && shown > chosen) << Lines(g);
  // Level two: the brick of level one is gone, so nothing is sent.
  int two = Find(r.lines, "game: start two");
  ASSERT_GE(two, 0) << Lines(r.lines);
  EXPECT_GE(Find(r.lines, "game: picture 3 (no receiver)", two), 0) << Lines(r.lines);
  EXPECT_GE(Find(r.lines, "game: act 11 hands over to 0", two), 0) << Lines(r.lines);
}

}  // namespace menupresent_test
}  // namespace
