// Bodies the reef foes cannot drive, through the program: a moray with
// "bonnum" 0, a serpent-like attacker and an ambusher of 10 bones, a squid
// without its body. Each act writes its "game:" line and switches off; the
// level runs on and the program ends normally.
#include <gtest/gtest.h>

#include <string>

#include "e2e/effectdisc.h"

namespace {
namespace reeffoes_test {

using namespace e2e;
using fx::Act;
using fx::Rgb;

TEST(ReefFoes, BadBodiesRefuseAndTheRunGoesOn) {
  fx::Records r;
  r.Texture("grey", 8, 8, [](int, int) { return Rgb{90, 90, 90}; }).Material("grey", "grey");
  auto skinned = [](int id, const std::string &cls, const std::string &inside) {
    return "    child " + cls + " " + std::to_string(id) +
           "\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"c\" \"\"\n"
           "      prop VKSkeletonModel.m_idSkel resource SKEL \"c\" \"\"\n" +
           inside + "    end\n";
  };
  const std::string children =
      "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 10\n"
      "    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n"
      "  child TRActor 20\n    flags 0x12\n    prop VKBrick.mtx at 0 0 14\n" +
      Act("JQMurenaAct", 21, "      prop JQMurenaAct.bonnum int 0\n") + skinned(22, "VKSkeletonModel", "") +
      "  end\n  child TRActor 30\n    flags 0x12\n    prop VKBrick.mtx at 3 0 14\n" + Act("JQSzalagosAct", 31) +
      skinned(32, "VKSkeletonModel", "") + "  end\n"
      "  child VKSkeletonModel 40\n    flags 0x12\n    prop VKBrick.mtx at -3 2 14\n"
      "    prop VKModel.m_3dModelID resource GMDL \"c\" \"\"\n"
      "    prop VKSkeletonModel.m_idSkel resource SKEL \"c\" \"\"\n" +
      Act("GrasshopperFoe", 41) + "  end\n  child TRActor 50\n    flags 0x12\n    prop VKBrick.mtx at 0 3 14\n" +
      Act("JQKalmarAct", 51) + "  end\n";
  const std::string assets = "mesh c chain bones 10 length 0.3 material grey\nskeleton c chain bones 10 length 0.3 keys 4\n";
  ZuvoRun run = RunZuvo(fx::Disc("reeffoes", fx::Level(assets + fx::World(children), r)), {}, 30);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  for (const char *line : {"JQMurenaAct 21: bonnum 0 outside 4 .. 10 bones: deactivated",
                           "JQSzalagosAct 31: body needs 27 bones, has 10: deactivated",
                           "GrasshopperFoe 41: needs a skeleton model of 27 bones, has 10: deactivated",
                           "JQKalmarAct 51: no skeleton model as the first child: deactivated"})
    EXPECT_NE(Find(run.game, line), -1) << line << "\n" << Lines(run.game);
}

}  // namespace reeffoes_test
}  // namespace
