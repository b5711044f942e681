// The player in a test level: a world with the player brick (50), its
// control act (51) and its skinned dolphin (52), and the fixture that starts
// it and drives the animation driver's loops.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "GAME/player/ctrl.h"
#include "GAME/gametest.h"
#include "VK/vkmath.h"

inline const char kDolphin[] =
    "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
    "skeleton dolphin dolphin\n";

// A world with the player (brick 50, act 51, skeleton model 52) and more
// children after it (and `first` before it); the act's tuning brick and the
// model's physics are optional.
inline std::string PlayerWorld(const std::string &act = "", const std::string &model = "",
                               const std::string &more = "", const std::string &first = "") {
  return std::string(kDolphin) + "world VKWorld 1\n  flags 0x12\n" + first +
         "  child TRPlayer 50\n    flags 0x12\n    act DolphCtrl 51\n      flags 0x2\n" +
         act +
         "    end\n    child VKSkeletonModel 52\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n" +
         model + "    end\n  end\n" + more + "end\n";
}

class PlayerAct : public Game {
 protected:
  DolphCtrl *act = nullptr;
  void Start(const std::string &world) {
    Play(world);
    Frame();
    act = Obj<DolphCtrl>(51);
    ASSERT_NE(act, nullptr);
    ASSERT_EQ(act->m_bActivated, 1);
    vkActDTimeDiff = 1.0f;
  }
  // The driver playing (state 0) or blending (state 1) the loop
  // first..last at a speed and position, nothing queued after it.
  void Loop(int32_t state, int32_t first, int32_t last, float speed, float frame) {
    act->m_nAnimState = state;
    int32_t &f = state ? act->m_nf2Frame : act->m_nfFrame, &l = state ? act->m_nl2Frame : act->m_nlFrame;
    float &sp = state ? act->m_rs2Frame : act->m_rsFrame;
    f = first;
    l = last;
    sp = speed;
    act->m_rFrame = frame;
    (state ? act->m_ne2Frame : act->m_neFrame) = -1;
  }
  void TearDown() override {
    vkActDTimeDiff = 1.0f;
    Game::TearDown();
  }
};

