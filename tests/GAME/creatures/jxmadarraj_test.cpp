// The bird flock: the copies of the bird model made at activation (their
// places, animation speeds, the hidden leader), the birds flying to their
// places behind the leader, faster while far, banking into turns; the
// leader turned back at the edge; the calls through the local sound store
// (none without four sounds, the countdown restarting all the same); the
// copies made once for the act across activations; the refusals.
#include "GAME/creatures/jxenemymadarraj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/gametest.h"
#include "VK/vkskel.h"

namespace {
namespace jxmadarraj_test {

namespace {

std::string I(int v) { return std::to_string(v); }

std::string P(const std::string &name, const std::string &value) {
  return "      prop JXMadarRaj." + name + " " + value + "\n";
}

struct Flock {
  int mnum = 6;
  int sounds = 4;       // entries of the sound store's list (-1: no store)
  bool model = true;
  std::string props;
};

// Sounds s0 .. s5 of one bank; the store 70/71 with `sounds` of them; the
// owner 20 with the act 21 and the bird 22 (a skinned model animated by
// its act 23).
std::string FlockLevel(const Flock &f) {
  std::string s = "soundbank birds\n  sound blip synth ping seconds 0.05\nend\n";
  for (int k = 0; k < 6; k++) s += "sfx s" + I(k) + " birds blip\n";
  s += "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
       "skeleton dolphin dolphin bones 6 keys 4\n"
       "world VKWorld 1\n  flags 0x12\n";
  if (f.sounds >= 0) {
    s += "  child VKBrick 70\n    flags 0x12\n    act QVLocalSfx 71\n      flags 0x2\n";
    if (f.sounds > 0) {
      s += "      prop QVLocalSfx.m_sfx resources";
      for (int k = 0; k < f.sounds; k++) s += " GSFX \"s" + I(k) + "\" \"\"";
      s += "\n";
    }
    s += "    end\n  end\n";
  }
  s += "  child VKBrick 20\n    flags 0x12\n    prop VKBrick.mtx at 0 10 0\n"
       "    act JXMadarRaj 21\n      flags 0x2\n" + P("mnum", "int " + I(f.mnum)) + f.props + "    end\n";
  if (f.model)
    s += "    child VKSkeletonModel 22\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n"
         "      act VKSkeletonAnim 23\n        flags 0x2\n        prop VKSkeletonAnim.m_nLast int 3\n"
         "        prop VKSkeletonAnim.m_rSpeed real 1\n      end\n    end\n";
  return s + "  end\nend\n";
}

VKVect Pt(const VKVect &v) { return VKVect{v.x, v.y, v.z, 0}; }

class JXBirdFlock : public SoundTracedGame {
 protected:
  JXMadarRaj *act = nullptr;
  VKBrick *owner = nullptr;
  void Start(const Flock &f) {
    PlayNext(FlockLevel(f));
    act = Obj<JXMadarRaj>(21);
    owner = Obj<VKBrick>(20);
    Frame();  // activation and the first step
  }
  int Plays() { return (int)std::count(sounds.log.begin(), sounds.log.end(), "play placed loop 0"); }
};

}  // namespace

// Activation: "mnum" - 1 copies after the model in the owner's children,
// each at its offset + (0, 0, -0.5) with its own animation speed around
// "animspeed"; the model, the leader, hidden (seen after the first frame).
TEST_F(JXBirdFlock, ActivationCopiesTheBird) {
  Flock f;
  f.props = P("frange", "real 4") + P("animspeed", "real 2") + P("animspeedrnd", "real 0.5");
  Start(f);
  auto *model = Obj<VKBrick>(22);
  EXPECT_TRUE(model->IsOnFlag(VKF_HIDDEN));
  ASSERT_EQ(owner->GetNumChildren(), 6);
  ASSERT_EQ(act->birds.size(), 5u);
  VKBrick *b = model->GetNext();
  for (int i = 1; i < 6; i++, b = b->GetNext()) {
    ASSERT_TRUE(b);
    EXPECT_EQ(act->birds[(size_t)i - 1].Get(), b);
    EXPECT_FALSE(b->IsOnFlag(VKF_HIDDEN));
    const VKVect &p = act->pos[(size_t)i];
    EXPECT_GE(p.x, -2.0f);
    EXPECT_LT(p.x, 2.0f);
    EXPECT_LE(p.z, 0.0f);
    EXPECT_GT(p.z, -4.0f);
    // One step of the first frame: 2 % of the cruising speed.
    EXPECT_NEAR(b->mtx.m_Value.t.z, p.z - 0.5f, 0.02f);
    EXPECT_NEAR(b->mtx.m_Value.t.y, p.y, 0.02f);
    auto *anim = static_cast<VKSkeletonAnim *>(b->GetFirstAct());
    ASSERT_TRUE(anim);
    EXPECT_GE(anim->m_rSpeed.m_Value, 1.75f);
    EXPECT_LT(anim->m_rSpeed.m_Value, 2.25f);
  }
  EXPECT_EQ(act->count, 99);
  EXPECT_EQ(act->irany.y, 0.0f);
  EXPECT_GE(act->zajfreq, 29);
  EXPECT_LT(act->zajfreq, 89);
}

// The birds fly toward their places behind the leader: 1.1 x "maxspeed"
// while more than 2 units away; they end up near them. The leader turns
// back beyond "mrange".
TEST_F(JXBirdFlock, BirdsKeepTheirPlaces) {
  Flock f;
  f.props = P("maxspeed", "real 0.3") + P("mrange", "real 100") + P("rotaccel", "real 0.01");
  Start(f);
  VKBrick *model = Obj<VKBrick>(22);
  bool fast = false;
  float farthest = 0;
  const float ybias = 20.0f;  // the default "ybiasrate"
  for (int k = 0; k < 600; k++) {
    const float v = act->mov[0].speed, bank = act->mov[0].zang;
    Frame();
    // The leader: speed toward "maxspeed" by 0.02, bank toward
    // -ybiasrate x its turn rate by 0.1.
    ASSERT_FLOAT_EQ(act->mov[0].speed, v + (0.3f - v) * 0.02f) << k;
    ASSERT_FLOAT_EQ(act->mov[0].zang, bank + (-ybias * act->mov[0].rotyspeed - bank) * 0.1f) << k;
    const VKVect T = Pt(model->mtx.m_Value.t);
    farthest = std::max(farthest, T.GetLength());
    for (int i = 1; i < 6; i++) {
      const VKVect d = T + act->pos[(size_t)i] - Pt(act->birds[(size_t)i - 1]->mtx.m_Value.t);
      if (d.GetLength2() > 4.0f && act->mov[(size_t)i].speed > 0.3f) fast = true;
      EXPECT_LE(act->mov[(size_t)i].speed, 0.33f + 1e-5f);
    }
  }
  EXPECT_TRUE(fast);
  EXPECT_LT(farthest, 30.0f);
  EXPECT_GT(farthest, 5.0f);
  // After the leader's turns the birds are near their places again.
  float worst = 0;
  const VKVect T = Pt(model->mtx.m_Value.t);
  for (int i = 1; i < 6; i++)
    worst = std::max(worst, (T + act->pos[(size_t)i] - Pt(act->birds[(size_t)i - 1]->mtx.m_Value.t)).GetLength());
  EXPECT_LT(worst, 15.0f);
}

// The call: the fourth sound of the store, faded in on the leader, every
// "zajfreq" + r mod "zajfreqrnd" frames; fewer than four sounds or no store:
// silent, the countdown restarting all the same. A flock of one (only the
// hidden leader) still calls.
TEST_F(JXBirdFlock, CallsThroughTheSoundStore) {
  for (int n : {4, 3, -1}) {
    Flock f;
    f.mnum = 1;
    f.sounds = n;
    f.props = P("zajfreq", "int 10") + P("zajfreqrnd", "int 0");
    Start(f);
    EXPECT_EQ(act->zajfreq, 9);
    EXPECT_EQ(owner->GetNumChildren(), 1);
    sounds.log.clear();
    for (int k = 0; k < 33; k++) Frame();
    // The countdown passes 0 in executed frames 11, 22, 33.
    EXPECT_EQ(Plays(), n == 4 ? 3 : 0) << n;
    EXPECT_GE(act->zajfreq, 0);
    EXPECT_LE(act->zajfreq, 10);
  }
}

// A second activation takes the copies of the first: none is added, a copy
// deleted in between is made anew; the copies stay where they flew.
TEST_F(JXBirdFlock, CopiesAreMadeOncePerAct) {
  Flock f;
  Start(f);
  for (int k = 0; k < 20; k++) Frame();
  act->Deactivate(1);
  EXPECT_TRUE(act->mov.empty());
  EXPECT_EQ(owner->GetNumChildren(), 6);
  VKBrick *second = act->birds[1];
  const VKVect at = Pt(second->mtx.m_Value.t);
  VKBrick::DeleteTree(act->birds[0]);
  act->Activate(1);
  Frame();
  EXPECT_EQ(owner->GetNumChildren(), 6);
  EXPECT_EQ(act->birds[1].Get(), second);
  EXPECT_TRUE(act->birds[0].Get());
  EXPECT_LT((Pt(second->mtx.m_Value.t) - at).GetLength(), 1.0f);
}

// Refusals: no bird model, "mnum" below 1.
TEST_F(JXBirdFlock, Refusals) {
  for (int k = 0; k < 2; k++) {
    Flock f;
    if (k == 0) f.model = false;
    if (k == 1) f.mnum = 0;
    Start(f);
    Frame();
    const std::string lines = Take();
    EXPECT_NE(lines.find(k == 0 ? "game: JXMadarRaj 21: no bird model as the first child: deactivated"
                                : "game: JXMadarRaj 21: mnum below 1: deactivated"),
              std::string::npos)
        << lines;
    EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
    EXPECT_LE(owner->GetNumChildren(), 1);
  }
}

TEST_F(JXBirdFlock, PropertyOrder) {
  std::vector<std::string> names;
  for (VKPropInfo *p : PropsOf(&JXMadarRajFactoryInstance)) names.push_back(p->m_szName);
  EXPECT_EQ(names, (std::vector<std::string>{"mnum", "mrange", "frange", "maxspeed", "rotaccel", "ybiasrate",
                                             "animspeed", "animspeedrnd", "zajfreq", "zajfreqrnd", "zajrange"}));
}

}  // namespace jxmadarraj_test
}  // namespace
