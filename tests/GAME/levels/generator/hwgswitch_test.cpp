// The generator stage's energy and fan switches: the beam's growth in
// steps of "m_dscale" to its first value above 1, the lights' fade-in over
// "m_lighttime" frames, the task done and undone, the hum looped and
// stopped; switching off: the beam reset, shrinking and rising 9.4 *
// "m_dscale2" a frame, put back and switched off, the lights faded out and
// switched off at full colour; a switch thrown back during a transition
// waiting for its end; light times of 0 acting at once. The fan: spin-up to
// speed 1 in 20 frames with the current at 0.6 times the speed, the sensor
// group, the run-down at full speed while more than 32 phases are left and
// then by a 32nd of the rest, stopping within 0.05. Missing objects and a
// missing switch act.
#include "GAME/levels/generator/hwgswitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/qvwhirl.h"
#include "GAME/core/switcher.h"
#include "GAME/core/xqtask.h"
#include "GAME/fx/jqfixlight.h"
#include "GAME/gametest.h"
#include "GAME/voicegame.h"
#include "VK/vkdmorph.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"
#include "support/testutil.h"

namespace {
namespace hwgswitch_test {

namespace {

std::string I(int v) { return std::to_string(v); }

const char kAssets[] = "soundbank gen\n  sound hum synth ping seconds 0.05\nend\nsfx hum gen hum\n";

std::string Sound(int id) {
  return "  child VKSound " + I(id) + "\n    flags 0x12\n    prop VKSound.m_SfxID resource GSFX \"hum\" \"\"\n  end\n";
}

// The switch brick 20: `device` first, the switch act 22 after it.
std::string SwitchBrick(const std::string &device, bool withSwitch = true) {
  return "  child TRActor 20\n    flags 0x12\n" + device +
         (withSwitch ? "    act JQSwitcherAct 22\n      flags 0x2\n      prop JQSwitcherAct.m_mode int 2\n    end\n" : "") +
         "  end\n";
}

std::string EP(const std::string &name, const std::string &v) { return "      prop JQHWGkapcsAct." + name + " " + v + "\n"; }

// The energy brick 30: X 31 with the effect holder 32 (act 33), the beam 34
// at (0, 5, 0), the lights' brick 35 with lights 36 (colour 100, 50, 20)
// and 37 (colour 10, 20, 30); the task manager 2 targets the switch brick.
std::string Energy(const std::string &props = "", bool lights = true) {
  return std::string(kAssets) + "world VKWorld 1\n  flags 0x12\n"
         "  child VKBrick 2\n    flags 0x12\n    act XQTaskMan 3\n      flags 0x2\n"
         "      prop XQTaskMan.m_posbrick ints 20\n    end\n  end\n" +
         SwitchBrick("    act JQHWGkapcsAct 21\n      flags 0x2\n" + EP("m_energ", "id 30") + EP("m_zumm", "id 40") +
                     props + "    end\n") +
         "  child VKBrick 30\n    flags 0x12\n"
         "    child VKBrick 31\n      flags 0x12\n      child VKBrick 32\n        flags 0x12\n"
         "        act JXWKiiro 33\n        end\n      end\n    end\n"
         "    child VKBrick 34\n      flags 0x10\n      prop VKBrick.mtx at 0 5 0\n    end\n"
         "    child VKBrick 35\n      flags 0x12\n" +
         (lights ? "      act JQFixLight 36\n        prop JQFixLight.colr real 100\n        prop JQFixLight.colg real 50\n"
                   "        prop JQFixLight.colb real 20\n      end\n"
                   "      act JQFixLight 37\n        prop JQFixLight.colr real 10\n        prop JQFixLight.colg real 20\n"
                   "        prop JQFixLight.colb real 30\n      end\n"
                 : "") +
         "    end\n  end\n" + Sound(40) + "end\n";
}

std::string FP(const std::string &name, const std::string &v) {
  return "      prop JQHWGventkapcsAct." + name + " " + v + "\n";
}

// The current brick 50: the fan 51 (morph 52, a sensor sphere), the current
// 53 and the third child 54 (both switched off); the fan sound 40.
std::string Fan(const std::string &props = "", bool morph = true) {
  return std::string(kAssets) + "world VKWorld 1\n  flags 0x12\n" +
         SwitchBrick("    act JQHWGventkapcsAct 21\n      flags 0x2\n" + FP("m_aram", "id 50") + FP("m_venti", "id 40") +
                     props + "    end\n") +
         "  child VKBrick 50\n    flags 0x12\n    child VKBrick 51\n      flags 0x12\n" +
         (morph ? "      act VKDiffMorph 52\n        prop VKDiffMorph.m_Freeze int 1\n        prop VKDiffMorph.m_Speed real 0\n      end\n" : "") +
         "      prim VKPrimSphere\n        prop VKPrim.m_SensorGroup int 1\n        prop VKPrimSphere.r real 1\n"
         "      end\n    end\n"
         "    child QVWhirl2000 53\n      flags 0x10\n      prop VKPath.m_Points vects 0 0 0 10 0 0\n    end\n"
         "    child VKBrick 54\n      flags 0x10\n    end\n  end\n" + Sound(40) + "end\n";
}

class GeneratorSwitches : public VoiceTracedGame {
 protected:
  JQSwitcherAct *Switch() { return Obj<JQSwitcherAct>(22); }
  void Throw() { Switch()->Switch(); }
  float BeamHeight() { return Obj<VKBrick>(34)->mtx.m_Value.vy.GetLength(); }
  JQFixLight *Light(int id) { return Obj<JQFixLight>(id); }
};

}  // namespace

TEST_F(GeneratorSwitches, DefaultsAndPropertyOrder) {
  JQHWGkapcsActProps e;
  EXPECT_EQ((int32_t)e.m_energ + e.m_zumm, 0);
  EXPECT_EQ((int32_t)e.m_lighttime, 10);
  EXPECT_FLOAT_EQ(e.m_dscale, 0.1f);
  EXPECT_EQ((int32_t)e.m_lighttime2, 5);
  EXPECT_FLOAT_EQ(e.m_dscale2, 0.2f);
  JQHWGventkapcsActProps f;
  EXPECT_EQ((int32_t)f.m_aram + f.m_venti, 0);
  EXPECT_FLOAT_EQ(f.m_dsp, 0.05f);
  auto names = [](const VKBaseFactory *fac) {
    std::vector<std::string> out;
    for (VKPropInfo *p : PropsOf(fac)) {
      out.push_back(p->m_szName);
      EXPECT_EQ(p->m_Inst, nullptr);
    }
    return out;
  };
  EXPECT_EQ(names(&JQHWGkapcsActFactoryInstance), (std::vector<std::string>{"m_energ", "m_lighttime", "m_dscale",
                                                                           "m_lighttime2", "m_dscale2", "m_zumm"}));
  EXPECT_EQ(names(&JQHWGventkapcsActFactoryInstance), (std::vector<std::string>{"m_aram", "m_dsp", "m_venti"}));
}

// On: task 0 done, the hum looped, the effect and the beam switched on, the
// beam from 0.1 up in steps of 0.1 to its first value above 1, the lights
// from 0 to full in 10 frames, on (state 2) once both are done.
TEST_F(GeneratorSwitches, EnergyOn) {
  Play(Energy());
  Frame();
  auto *a = Obj<JQHWGkapcsAct>(21);
  ASSERT_TRUE(a && a->IsOnFlag(VKF_ACTIVE));
  voices.Take();
  Throw();
  Frame();
  EXPECT_EQ(a->m_state, JQHWGkapcsAct::SWITCHING_ON);
  EXPECT_EQ(taskmanp->TaskGetDone(0), 1);
  EXPECT_EQ(voices.Take(), (std::vector<std::string>{"play hum loop 1"}));
  EXPECT_TRUE(Obj<VKAct>(33)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(Obj<VKBrick>(34)->IsOnFlag(VKF_ACTIVE));
  EXPECT_FLOAT_EQ(BeamHeight(), 0.1f);
  EXPECT_FLOAT_EQ(Obj<VKBrick>(34)->mtx.m_Value.vx.GetLength(), 2.0f);
  EXPECT_EQ((float)Light(36)->colr, 0.0f);
  EXPECT_TRUE(Light(36)->IsOnFlag(VKF_ACTIVE));
  float expect = 0.1f;
  int frames = 0;
  while (a->m_state == JQHWGkapcsAct::SWITCHING_ON && frames < 40) {
    Frame();
    frames++;
    if (frames <= 10) {
      EXPECT_NEAR((float)Light(36)->colr, 10.0f * (float)frames, 1e-3f) << frames;
      EXPECT_NEAR((float)Light(37)->colb, 3.0f * (float)frames, 1e-3f) << frames;
    }
    if (expect <= 1.0f) expect += 0.1f;
    EXPECT_NEAR(BeamHeight(), expect, 1e-4f) << frames;
  }
  EXPECT_EQ(a->m_state, JQHWGkapcsAct::ON);
  EXPECT_EQ(frames, 11);
  EXPECT_GT(a->m_scale, 1.0f);
  EXPECT_LT(a->m_scale, 1.11f);
  EXPECT_EQ((float)Light(36)->colr, 100.0f);
  EXPECT_EQ((float)Light(37)->colg, 20.0f);
  EXPECT_EQ(Count("JQHWGkapcsAct 21 m_state 1 -> 2"), 1);
}

// Off: task 0 undone; the beam reset to 1, shrinking by 0.2 and rising
// 9.4f * 0.2f a frame while above 0.2, then put back at (0, 5, 0) and
// switched off; the lights fade out over 5 frames, then are switched off at
// full colour; the hum stops and the switch is off.
TEST_F(GeneratorSwitches, EnergyOff) {
  Play(Energy());
  Frame();
  auto *a = Obj<JQHWGkapcsAct>(21);
  Throw();
  for (int f = 0; f < 12; f++) Frame();
  ASSERT_EQ(a->m_state, JQHWGkapcsAct::ON);
  voices.Take();
  Take();
  Throw();
  Frame();
  EXPECT_EQ(a->m_state, JQHWGkapcsAct::SWITCHING_OFF);
  EXPECT_EQ(taskmanp->TaskGetDone(0), 0);
  EXPECT_FALSE(Obj<VKAct>(33)->IsOnFlag(VKF_ACTIVE));
  EXPECT_FLOAT_EQ(BeamHeight(), 1.0f);
  EXPECT_EQ(a->m_dy, 9.4f * 0.2f);
  VKBrick *beam = Obj<VKBrick>(34);
  float y = 5.0f, scale = 1.0f;
  for (int f = 1; f <= 6; f++) {
    Frame();
    if (0.2f < scale) {
      scale -= 0.2f;
      y += 9.4f * 0.2f;
      EXPECT_NEAR(BeamHeight(), scale, 1e-5f) << f;
      EXPECT_NEAR(beam->mtx.m_Value.t.y, y, 1e-4f) << f;
      EXPECT_TRUE(beam->IsOnFlag(VKF_ACTIVE));
    }
    if (f <= 5) {
      EXPECT_NEAR((float)Light(36)->colr, 100.0f - 20.0f * (float)f, 1e-3f) << f;
    }
  }
  // Frame 6: the beam is back and off, the fade-out is over: the lights are
  // off at full colour, the hum stops and the switch is off.
  EXPECT_FALSE(Light(36)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ((float)Light(36)->colr, 100.0f);
  EXPECT_FALSE(beam->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(beam->mtx.m_Value.t.y, 5.0f);
  EXPECT_EQ(a->m_scaling, 0);
  EXPECT_EQ(a->m_state, JQHWGkapcsAct::OFF);
  EXPECT_EQ(voices.Take(), (std::vector<std::string>{"stop 100"}));
  EXPECT_EQ(Count("JQHWGkapcsAct 21 m_state 3 -> 0"), 1);
}

// The switch thrown back while the device switches on: it finishes, then
// follows the switch; light times of 0 complete the fades at once.
TEST_F(GeneratorSwitches, EnergyThrownBackAndZeroLightTimes) {
  Play(Energy(EP("m_lighttime", "int 0") + EP("m_lighttime2", "int 0")));
  Frame();
  auto *a = Obj<JQHWGkapcsAct>(21);
  Throw();
  Frame();
  EXPECT_EQ(a->m_state, JQHWGkapcsAct::SWITCHING_ON);
  Frame();
  EXPECT_EQ((float)Light(36)->colr, 100.0f);  // at once
  Throw();                                    // back off during the growth
  for (int f = 0; f < 30 && a->m_state == JQHWGkapcsAct::SWITCHING_ON; f++) Frame();
  EXPECT_EQ(a->m_state, JQHWGkapcsAct::ON);
  Frame();
  EXPECT_EQ(a->m_state, JQHWGkapcsAct::SWITCHING_OFF);
  Frame();
  EXPECT_FALSE(Light(36)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(std::isfinite((float)Light(36)->colr));
}

// Without the energy brick the switch still runs its states and task; a
// device without the switch act behind it refuses.
TEST_F(GeneratorSwitches, EnergyMissingObjects) {
  Play(Energy(EP("m_energ", "id 99") + EP("m_zumm", "id 98")));
  Frame();
  auto *a = Obj<JQHWGkapcsAct>(21);
  Throw();
  for (int f = 0; f < 30 && a->m_state != JQHWGkapcsAct::ON; f++) Frame();
  EXPECT_EQ(a->m_state, JQHWGkapcsAct::ON);
  EXPECT_EQ(taskmanp->TaskGetDone(0), 1);
  Throw();
  for (int f = 0; f < 30 && a->m_state != JQHWGkapcsAct::OFF; f++) Frame();
  EXPECT_EQ(a->m_state, JQHWGkapcsAct::OFF);
  PlayNext(std::string(kAssets) + "world VKWorld 1\n  flags 0x12\n" +
           SwitchBrick("    act JQHWGkapcsAct 21\n      flags 0x2\n    end\n"
                       "    act JQHWGventkapcsAct 23\n      flags 0x2\n    end\n",
                       false) +
           "end\n");
  Frame();
  const std::string lines = Take();
  EXPECT_NE(lines.find("game: JQHWGkapcsAct 21: no switch act after it: deactivated"), std::string::npos) << lines;
  EXPECT_NE(lines.find("game: JQHWGventkapcsAct 23: no switch act after it: deactivated"), std::string::npos);
}

// The fan: the sound looped, the morph, the sensor group 0x40000, the
// current and the third child switched on; the speed 0.05 a frame to 1 in
// 20 frames, the current's force 0.6 times it.
TEST_F(GeneratorSwitches, FanSpinsUpInTwentyFrames) {
  Play(Fan());
  Frame();
  auto *a = Obj<JQHWGventkapcsAct>(21);
  auto *m = Obj<VKDiffMorph>(52);
  auto *d = Obj<QVWhirl2000>(53);
  ASSERT_TRUE(a && m && d);
  voices.Take();
  Throw();
  Frame();
  EXPECT_EQ(a->m_state, JQHWGventkapcsAct::SPINNING_UP);
  EXPECT_EQ(voices.Take(), (std::vector<std::string>{"play hum loop 1"}));
  EXPECT_EQ((int32_t)Obj<VKBrick>(51)->GetFirstPrim()->m_SensorGroup, 0x40000);
  EXPECT_TRUE(d->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(Obj<VKBrick>(54)->IsOnFlag(VKF_ACTIVE));
  int frames = 0;
  float speed = 0;
  while (a->m_state == JQHWGventkapcsAct::SPINNING_UP && frames < 40) {
    Frame();
    frames++;
    speed += 0.05f;
    if (speed >= 1.0f) speed = 1.0f;
    EXPECT_FLOAT_EQ((float)m->m_Speed, speed) << frames;
    EXPECT_FLOAT_EQ((float)d->m_force, 0.6f * speed) << frames;
  }
  EXPECT_EQ(frames, 20);
  EXPECT_EQ(a->m_state, JQHWGventkapcsAct::RUNNING);
}

// The run-down: from phase 5 of 20 phases to 3 * 20 - 1 = 59: one phase a
// frame while more than 32 are left, then a 32nd of the rest, stopping
// within 0.05; then everything off, the force 0.
TEST_F(GeneratorSwitches, FanRunsDownToItsStopPhase) {
  Play(Fan());
  Frame();
  auto *a = Obj<JQHWGventkapcsAct>(21);
  auto *m = Obj<VKDiffMorph>(52);
  auto *d = Obj<QVWhirl2000>(53);
  Throw();
  for (int f = 0; f < 21; f++) Frame();
  ASSERT_EQ(a->m_state, JQHWGventkapcsAct::RUNNING);
  m->m_nPhases = 20;
  m->m_NewPhase = 5.0f;
  voices.Take();
  Throw();
  Frame();
  ASSERT_EQ(a->m_state, JQHWGventkapcsAct::RUNNING_DOWN);
  EXPECT_EQ(a->m_need, 59.0f);
  EXPECT_EQ(a->m_absph, 5.0f);
  float ph = 5.0f;
  int frames = 0;
  while (a->m_state == JQHWGventkapcsAct::RUNNING_DOWN && frames < 1000) {
    const float before = ph;
    const float step = (59.0f - ph) / 32.0f;
    const bool snap = std::fabs(59.0f - ph) < 0.05f;
    ph = snap ? 59.0f : std::fabs(step) < 1.0f ? ph + step : ph + 1.0f;
    Frame();
    frames++;
    if (a->m_state == JQHWGventkapcsAct::RUNNING_DOWN) {
      ASSERT_FLOAT_EQ(a->m_absph, ph) << frames;
      ASSERT_FLOAT_EQ((float)m->m_Speed, ph - before) << frames;
      ASSERT_FLOAT_EQ((float)d->m_force, 0.6f * (ph - before)) << frames;
      if (59.0f - before > 32.0f) {
        ASSERT_EQ((float)m->m_Speed, 1.0f) << frames;
      }
    }
  }
  EXPECT_EQ(a->m_state, JQHWGventkapcsAct::OFF);
  EXPECT_EQ((float)m->m_Speed, 0.0f);
  EXPECT_EQ((float)d->m_force, 0.0f);
  EXPECT_EQ((int32_t)Obj<VKBrick>(51)->GetFirstPrim()->m_SensorGroup, 0);
  EXPECT_FALSE(d->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(Obj<VKBrick>(54)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(voices.Take(), (std::vector<std::string>{"stop 100"}));
}

// Without the morph the fan passes its spin-up and run-down at once;
// without the current brick only the sound follows the switch.
TEST_F(GeneratorSwitches, FanMissingObjects) {
  Play(Fan("", false));
  Frame();
  auto *a = Obj<JQHWGventkapcsAct>(21);
  Throw();
  Frame();
  Frame();
  EXPECT_EQ(a->m_state, JQHWGventkapcsAct::RUNNING);
  EXPECT_TRUE(Obj<VKBrick>(53)->IsOnFlag(VKF_ACTIVE));
  Throw();
  Frame();
  Frame();
  EXPECT_EQ(a->m_state, JQHWGventkapcsAct::OFF);
  EXPECT_FALSE(Obj<VKBrick>(53)->IsOnFlag(VKF_ACTIVE));
  PlayNext(Fan(FP("m_aram", "id 99") + FP("m_venti", "id 98")));
  Frame();
  a = Obj<JQHWGventkapcsAct>(21);
  Throw();
  for (int f = 0; f < 3; f++) Frame();
  EXPECT_EQ(a->m_state, JQHWGventkapcsAct::RUNNING);
}

// Deactivation stops the sound brick.
TEST_F(GeneratorSwitches, DeactivationStopsTheSound) {
  Play(Fan());
  Frame();
  Throw();
  Frame();
  voices.Take();
  Obj<JQHWGventkapcsAct>(21)->Deactivate(1);
  EXPECT_EQ(voices.Take(), (std::vector<std::string>{"stop 100"}));
}

}  // namespace hwgswitch_test
}  // namespace
