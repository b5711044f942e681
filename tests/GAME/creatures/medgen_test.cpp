// The jellyfish field and its jellyfish: the refusal of a shape-0 field on
// a brick without a radius, spawning at the edge the camera turns toward,
// the grace frames of an unseen jellyfish (the draw walk's flag), 'DIEM'
// for one that leaves the region, the jellyfish's fade by distance, its
// handler, the sting and the death fade.
#include "GAME/creatures/medgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/gametest.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"
#include "GAME/player/player.h"
#include "support/testutil.h"

namespace {
namespace medgen_test {

namespace {

// The camera 2 at the origin looking along +z, the player 10 at the
// origin, and the field 31 on the owner 30 (a sphere of radius 100, or the
// class given) whose first child is the jellyfish template 32 (act 33).
std::string World(const std::string &fieldProps, const std::string &owner = "TRActivatorSphere",
                  const std::string &jellyProps = "", const std::string &assets = "",
                  const std::string &jellyModel = "", const std::string &player = "") {
  return assets + "world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x32\n  end\n"
         "  child TRActor 10\n    flags 0x812\n" + player + "    act VKTestPlayer 11\n      flags 0x2\n"
         "      prop VKTestPlayer.m_ArgWords int 3\n    end\n  end\n"
         "  child " +
         owner + " 30\n    flags 0x12\n" +
         (owner == "TRActivatorSphere" ? "    prop TRActivatorSphere.m_Range real 100\n" : "") +
         "    act JQFieldAct 31\n      flags 0x2\n      prop JQFieldAct.m_aramrnd real 0\n" + fieldProps +
         "    end\n    child VKModel 32\n      flags 0x2\n" + jellyModel + "      act JQMedusaAct 33\n        flags 0x2\n"
         "        prop VKCompMorph.m_LoopCount int -1\n" +
         jellyProps + "      end\n    end\n  end\nend\n";
}

class Field : public TracedGame {
 protected:
  JQFieldAct *F() { return Obj<JQFieldAct>(31); }
  VKBrick *Cam() { return Obj<VKBrick>(2); }
  // The camera turned by a radians to the right (about y).
  void Turn(float a) {
    VKMatrix &m = Cam()->mtx.m_Value;
    m.MakeIdentity();
    m.vx = VKVect{std::cos(a), 0, -std::sin(a), 0};
    m.vz = VKVect{std::sin(a), 0, std::cos(a), 0};
    Cam()->InvalidatePos();
  }
  int Live() {
    int n = 0;
    for (auto &s : F()->m_br) n += s.br.Get() != nullptr;
    return n;
  }
};

}  // namespace

TEST_F(Field, ShapeZeroNeedsAnActivationSphere) {
  Play(World("", "VKBrick"));
  Frame();
  const std::string t = Take();
  EXPECT_NE(t.find("game: JQFieldAct 31: shape 0 without an activation sphere: deactivated"), std::string::npos)
      << t;
  JQFieldActProps p;
  EXPECT_EQ((int)p.m_maxnum, 30);
  EXPECT_FLOAT_EQ((float)p.m_fov, 2.094395f);
  EXPECT_FLOAT_EQ((float)p.m_killtav, 55.0f);
}

// Shape 1: the box around the owner's position at activation, its faces
// outside; a second activation places it the same way.
TEST_F(Field, BoxRegionAroundTheOwner) {
  Play(World("      prop JQFieldAct.m_gentype int 1\n      prop JQFieldAct.m_box box -5 -5 -5 5 5 5\n", "VKBrick"));
  Obj<VKBrick>(30)->mtx.m_Value.t = VKVect{0, 0, 100, 0};
  Obj<VKBrick>(30)->InvalidatePos();
  Frame();
  for (int round = 0; round < 2; round++) {
    ASSERT_TRUE(F()->m_nFlags & VKF_ACTIVE);
    EXPECT_EQ(F()->PlaceOK(VKVect{0, 0, 100, 0}), 1);
    EXPECT_EQ(F()->PlaceOK(VKVect{4.9f, 0, 104.9f, 0}), 1);
    EXPECT_EQ(F()->PlaceOK(VKVect{0, 0, 105, 0}), 0);
    EXPECT_EQ(F()->PlaceOK(VKVect{0, 0, 0, 0}), 0);
    F()->Deactivate(0);
    Frame();
    F()->Activate(0);
    Frame();
  }
}

// A camera turning right spawns one jellyfish beyond the right edge of the
// view and one ahead of it; a still camera spawns below the view with 60
// grace frames.
TEST_F(Field, SpawnsWhereTheViewTurns) {
  Play(World("      prop JQFieldAct.m_delay int 1000\n"));
  Frame();
  ASSERT_TRUE(F()->m_nFlags & VKF_ACTIVE);
  EXPECT_EQ(F()->m_num, 0);
  F()->m_count = 1000;  // the next frame makes a spawn pass
  Turn(0.05f);
  Frame();
  ASSERT_EQ(F()->m_num, 2);
  const VKMatrix &C = Cam()->GetAbsMatrix();
  const float h = 0.5f * static_cast<VKCamera *>(Cam())->m_nFOV;
  int right = 0;
  for (auto &s : F()->m_br) {
    VKBrick *b = s.br.Get();
    if (!b) continue;
    EXPECT_EQ(s.frames, 3);
    VKVect local;
    C.TransposedTrf(b->mtx.m_Value.t - C.t, local);
    if (local.x > local.z * std::tan(h)) right++;
    EXPECT_TRUE(b->GetFirstAct() && b->GetFirstAct()->IsDerivedFrom(JQMedusaActFactoryInstance.m_nType));
  }
  EXPECT_EQ(right, 1);
  // Still: a spawn below the view with 60 grace frames.
  Frame();
  F()->m_count = 1000;
  Frame();
  ASSERT_EQ(F()->m_num, 3);
  int still = 0;
  for (auto &s : F()->m_br)
    if (s.br.Get() && s.frames == 60) {
      still++;
      EXPECT_LT(s.br.Get()->mtx.m_Value.t.y, -7.0f + 0.001f);
    }
  // A still spawn's grace count is reset to 3 once it is seen.
  EXPECT_LE(still, 1);
}

// An unseen jellyfish goes on its third undrawn frame in a row; one that
// leaves the region is told to die; one farther than m_killtav from the
// camera goes at once.
TEST_F(Field, GraceFramesRegionAndDistance) {
  Play(World("      prop JQFieldAct.m_delay int 1000\n"));
  Frame();
  F()->m_count = 1000;
  Frame();
  ASSERT_EQ(F()->m_num, 1);
  VKBrick *b = nullptr;
  for (auto &s : F()->m_br)
    if (s.br.Get()) b = s.br.Get();
  ASSERT_NE(b, nullptr);
  b->SetFlag(VKF_HIDDEN);
  int gone = -1;
  for (int i = 1; i <= 6 && gone < 0; i++) {
    Frame();
    if (F()->m_num == 0) gone = i;
  }
  // Drawn hidden in frames 1, 2, 3: the third flagged Execute is frame 4.
  EXPECT_EQ(gone, 4);

  F()->m_count = 1000;
  Frame();
  Frame();  // the new jellyfish comes up
  ASSERT_EQ(F()->m_num, 1);
  for (auto &s : F()->m_br)
    if (s.br.Get()) b = s.br.Get();
  b->mtx.m_Value.t = VKVect{0, 0, 40, 0};
  F()->m_pos = VKVect{0, 0, 200, 0};  // the region moved away: 40 is outside
  b->InvalidatePos();
  Take();
  Frame();
  EXPECT_EQ(F()->m_num, 0);
  const std::string t = Take();
  EXPECT_NE(t.find("'DIEM' to"), std::string::npos) << t;
  EXPECT_EQ(static_cast<JQMedusaAct *>(b->GetFirstAct())->m_state, 1) << t;

  F()->m_pos = VKVect{};
  F()->m_count = 1000;
  Frame();
  Frame();
  ASSERT_EQ(F()->m_num, 1);
  for (auto &s : F()->m_br)
    if (s.br.Get()) b = s.br.Get();
  b->mtx.m_Value.t = VKVect{0, 0, 56, 0};
  b->InvalidatePos();
  VKHandleRef<VKBrick> far = b;
  Frame();
  EXPECT_EQ(F()->m_num, 0);
  Frame();
  EXPECT_EQ(far.Get(), nullptr);
}

// --- one jellyfish ---------------------------------------------------------------------

namespace {

class Medusa : public Field {
 protected:
  VKModel *m = nullptr;
  JQMedusaAct *a = nullptr;
  // The jellyfish cloned from the template at (0, 0, 20) and activated in
  // a frame; with `seed`, the engine generator starts that frame from it.
  void Born(const std::string &props = "", const std::string &assets = "", const std::string &model = "",
            const uint32_t *seed = nullptr, const std::string &player = "") {
    Play(World("      prop JQFieldAct.m_maxnum int 0\n", "TRActivatorSphere", props, assets, model, player));
    Frame();
    VKBrick *owner = Obj<VKBrick>(30);
    m = static_cast<VKModel *>(owner->Clone(owner->GetProps()->GetFirstChild(), 0, 0x800));
    ASSERT_NE(m, nullptr);
    m->mtx.m_Value.t = VKVect{0, 0, 20, 0};
    if (seed) __vkrnd = *seed;
    Frame();
    a = static_cast<JQMedusaAct *>(m->GetFirstAct());
    ASSERT_TRUE(a->m_nFlags & VKF_ACTIVE);
  }
};

}  // namespace

// Visibility by distance: 1 within m_tav2, linear to 0 at m_tav1, and
// below 0.05 nothing.
TEST_F(Medusa, FadesWithTheCameraDistance) {
  Born();
  EXPECT_EQ(m->GetMessageHandler(), &JQMedusaHnd);
  struct Case {
    float z, alpha;
  } cases[] = {{20, 1}, {40, 1}, {45, 0.5f}, {49, 0.1f}, {49.6f, 0}, {60, 0}};
  for (const Case &c : cases) {
    m->mtx.m_Value.t = VKVect{0, 0, c.z, 0};
    m->InvalidatePos();
    a->m_speed = VKVect{};
    Frame();
    EXPECT_NEAR(m->m_ModelAlpha, c.alpha, 1e-3f) << c.z;
  }
}

// Message 12 takes the current times a factor k = 0.5 + r / 2 (r the next
// draw / 32768) and leaves the sender's words alone: the factor is not
// written into a fourth word, which a three-word push does not have; 'DIEM'
// starts the fade of m_dietime frames, after which the jellyfish asks to be
// deleted; other codes answer -1.
TEST_F(Medusa, CurrentAndDeath) {
  Born("        prop JQMedusaAct.m_dietime int 4\n");
  float w[4] = {0.2f, -0.4f, 0.1f, 7.0f};
  const uint32_t next = __vkrnd * 214013u + 2531011u;
  const float k = (float)((next >> 16) & 0x7FFF) / 32768.0f * 0.5f + 0.5f;
  EXPECT_EQ(m->Message(TRMSG_PUSH, w), 0);
  EXPECT_EQ(__vkrnd, next);
  EXPECT_EQ(w[0], 0.2f);
  EXPECT_EQ(w[1], -0.4f);
  EXPECT_EQ(w[2], 0.1f);
  EXPECT_EQ(w[3], 7.0f);
  EXPECT_FLOAT_EQ(a->m_aramsp.x, 0.2f * k);
  EXPECT_FLOAT_EQ(a->m_aramsp.y, -0.4f * k);
  EXPECT_FLOAT_EQ(a->m_aramsp.z, 0.1f * k);
  EXPECT_EQ(m->Message(TRMSG_DAMG, w), -1);
  EXPECT_EQ(m->Message(TRMSG_DIEM, nullptr), 0);
  EXPECT_EQ(a->m_state, 1);
  int frames = 0;
  while (!(m->m_nFlags & VKF_DELETE) && frames < 10) {
    Frame();
    frames++;
  }
  EXPECT_EQ(frames, 4);
}

// A touch: 'DAMG' 1.0 to the sensing brick, then 12 with -0.2 n (n from
// the contact point to the jellyfish); the sting sequence starts and the
// jellyfish recoils; a touch during the sting does nothing.
TEST_F(Medusa, StingsWhatTouchesIt) {
  Born();
  VKColiInfo ci;
  ci.sensor.brick = trZuvo;
  ci.attack.brick = m;
  ci.attack.cpos = m->GetAbsMatrix().t - VKVect{0, 0, 2, 0};
  const VKVect drift = a->m_speedsodr;
  Take();
  a->OnAutoCollision(&ci, 0);
  const std::string t = Take();
  const size_t damg = t.find("player message 'DAMG' args 1 ("), push = t.find("-0.2 (dialog flag 0)");
  ASSERT_NE(damg, std::string::npos) << t;
  ASSERT_NE(push, std::string::npos) << t;
  EXPECT_LT(damg, push);
  EXPECT_EQ((int)a->m_Sequence, 2);
  EXPECT_EQ(a->m_Time, 0.0f);
  EXPECT_NEAR(a->m_speedsodr.z - drift.z, 0.5f, 1e-6f);
  a->OnAutoCollision(&ci, 0);
  EXPECT_EQ(Take().find("player message"), std::string::npos);
}




namespace {

// The engine generator's values (state / 32768 of its upper half) from
// the state `from` on to the state `to`, in order.
std::vector<float> Draws(uint32_t from, uint32_t to) {
  std::vector<float> out;
  for (uint32_t x = from; x != to && out.size() < 64;) {
    x = x * 214013u + 2531011u;
    out.push_back((float)((x >> 16) & 0x7FFF) / 32768.0f);
  }
  return out;
}

float Heading(const VKMatrix &m) { return std::atan2(-m.vz.x, m.vz.z); }

}  // namespace

// Birth, with the engine generator's values in order (the first of the
// frame is not the jellyfish's): a turn about y by r x 2 pi; a tilt drawn
// when r < m_anglerand (two more values, which the first frame's upright
// pose leaves no trace of); the size s = r x (max - min), m_scxz = max -
// s, m_scy = max - s / 2 on the axes; the rise m_speedy + r x m_speedyrnd;
// then the first frame's spin, r x m_forog - m_forog / 2 from 0.
TEST_F(Medusa, BirthDrawsHeadingTiltSizeAndRise) {
  struct Row {
    const char *name;
    float anglerand;
    size_t size;  // the index of the size's value
  };
  const Row rows[] = {{"no tilt", 0, 3}, {"a tilt", 1, 5}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const uint32_t seed = 777;
    Born("        prop JQMedusaAct.m_anglerand real " + std::to_string(r.anglerand) +
             "\n        prop JQMedusaAct.m_scalemin real 1.5\n        prop JQMedusaAct.m_scalemax real 2.5\n"
             "        prop JQMedusaAct.m_speedyrnd real 0.02\n",
         "", "", &seed);
    const std::vector<float> d = Draws(seed, __vkrnd);
    ASSERT_EQ(d.size(), r.size + 3);
    const float s = d[r.size] * (2.5f - 1.5f);
    EXPECT_FLOAT_EQ(a->m_scxz, 2.5f - s);
    EXPECT_FLOAT_EQ(a->m_scy, 2.5f - 0.5f * s);
    const VKMatrix &mm = m->mtx.m_Value;
    EXPECT_NEAR(mm.vx.GetLength(), a->m_scxz, 1e-5f);
    EXPECT_NEAR(mm.vy.GetLength(), a->m_scy, 1e-5f);
    EXPECT_NEAR(mm.vz.GetLength(), a->m_scxz, 1e-5f);
    EXPECT_FLOAT_EQ(a->m_speed.y, 0.05f + d[r.size + 1] * 0.02f);
    const float forog = static_cast<JQMedusaActProps *>(a->GetProps())->m_forog;
    EXPECT_FLOAT_EQ(a->m_forog, d[r.size + 2] * forog - 0.5f * forog);
    if (r.anglerand == 0) {
      // The heading drawn (the first spin is below the sine table's step).
      float want = d[1] * 2 * VK_PI;
      if (want > VK_PI) want -= 2 * VK_PI;
      EXPECT_NEAR(Heading(mm), want, 4e-4f);
    }
    EXPECT_NEAR(mm.vy.x, 0, 1e-6f);  // upright
    EXPECT_NEAR(mm.vy.z, 0, 1e-6f);
    vkGame.Stop();
  }
}

// The spin: each frame the rate moves by r x m_forog - m_forog / 2 (r the
// jellyfish's own value, the frame's last) and is held within half a
// degree (0.00872665) either way; the body turns about its y axis by it
// (through the sine table, whose steps are 0.00038).
TEST_F(Medusa, SpinIsHeldWithinHalfADegree) {
  struct Row {
    const char *name;
    std::string range;  // m_forog of the template
    bool clamps;
  };
  const Row rows[] = {{"a wide range: at the limits", "0.1", true}, {"a narrow range: free", "0.004", false}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const uint32_t seed = 4242;
    Born("        prop JQMedusaAct.m_forog real " + r.range + "\n", "", "", &seed);
    const float range = static_cast<JQMedusaActProps *>(a->GetProps())->m_forog;
    float rate = a->m_forog;
    int limits = 0, signs = 0;
    for (int f = 0; f < 12; f++) {
      const uint32_t before = __vkrnd;
      const float heading = Heading(m->mtx.m_Value);
      Frame();
      const std::vector<float> d = Draws(before, __vkrnd);
      ASSERT_FALSE(d.empty());
      const float want = std::clamp(rate + d.back() * range - 0.5f * range, -0.00872665f, 0.00872665f);
      EXPECT_FLOAT_EQ(a->m_forog, want) << f;
      rate = a->m_forog;
      if (std::fabs(rate) == 0.00872665f) limits++;
      if (rate < 0) signs++;
      float turned = Heading(m->mtx.m_Value) - heading;
      if (turned > VK_PI) turned -= 2 * VK_PI;
      if (turned < -VK_PI) turned += 2 * VK_PI;
      EXPECT_NEAR(turned, rate, 8e-4f) << f;  // within two of the table's steps
    }
    if (r.clamps) {
      EXPECT_GT(limits, 8);
      EXPECT_GT(signs, 0);
      EXPECT_LT(signs, 12);
    } else {
      EXPECT_EQ(limits, 0);
    }
    vkGame.Stop();
  }
}

// The drift approaches the current by m_sodr (0.05) of the way each frame;
// the body's y axis leans into it, as the unit vector of (0, 1, 0) +
// m_dolszor x the drift; the jellyfish rises along that axis by its rise
// and drifts by the drift in its parent's axes.
TEST_F(Medusa, LeansIntoItsDrift) {
  struct Row {
    const char *name;
    VKVect current;
    std::string dolszor;
    int frames;
  };
  const Row rows[] = {
      {"a current to +x", VKVect{0.2f, 0, 0, 0}, "2", 1},
      {"a current to -z, a stronger lean", VKVect{0, 0, -0.3f, 0}, "5", 1},
      {"a current up and across, three frames", VKVect{0.1f, 0.2f, -0.1f, 0}, "2", 3},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Born("        prop JQMedusaAct.m_dolszor real " + r.dolszor + "\n");
    a->m_aramsp = r.current;
    a->m_speedsodr = VKVect{};
    const float lean = std::stof(r.dolszor);
    VKVect pos = m->mtx.m_Value.t;
    VKVect drift;
    for (int f = 0; f < r.frames; f++) {
      pos = m->mtx.m_Value.t;
      Frame();
      drift += (r.current - drift) * 0.05f;
    }
    EXPECT_NEAR(a->m_speedsodr.x, drift.x, 1e-6f);
    EXPECT_NEAR(a->m_speedsodr.y, drift.y, 1e-6f);
    EXPECT_NEAR(a->m_speedsodr.z, drift.z, 1e-6f);
    VKVect up = VKVect{0, 1, 0, 0} + drift * lean;
    up.Normalize();
    const VKMatrix &mm = m->mtx.m_Value;  // scale 1
    EXPECT_NEAR(mm.vy.x, up.x, 1e-5f);
    EXPECT_NEAR(mm.vy.y, up.y, 1e-5f);
    EXPECT_NEAR(mm.vy.z, up.z, 1e-5f);
    const VKVect step = up * a->m_speed.y + drift;
    EXPECT_NEAR(mm.t.x - pos.x, step.x, 1e-5f);
    EXPECT_NEAR(mm.t.y - pos.y, step.y, 1e-5f);
    EXPECT_NEAR(mm.t.z - pos.z, step.z, 1e-5f);
    vkGame.Stop();
  }
}


namespace {

// A compressed morph for the jellyfish (sequences of 4, 2, 3 and 5 keys:
// pulsing, a spare one, the sting, floating) and the lines that give it to
// the template model and act at a morph speed.
const char kJellyAssets[] =
    "texture skin solid size 8 8 color 0.5 0.5 0.8\nmaterial skin texture skin\n"
    "mesh jelly box size 1 1 1 material skin\nsequence jseq loops pulse 4 spare 2 sting 3 float 5\n"
    "compmorph jm swell jelly keys \"4 2 3 5\" amplitude 0.2 sequence jseq\n";
const char kJellyModel[] = "      prop VKModel.m_3dModelID resource GMDL \"jelly\" \"\"\n";
std::string Morph(float speed) {
  return "        prop VKCompMorph.m_Morph resource CMOA \"jm\" \"\"\n        prop VKCompMorph.m_Speed real " +
         std::to_string(speed) + "\n        prop VKCompMorph.m_Nextseq int 1\n";
}

}  // namespace

// The next motion is drawn in the frame whose step ends the cycle (the whole
// part of the key time plus the morph speed reaching the sequence's
// length): one value r, and with r <= m_valtrnd a second one: floating
// (sequence 3, rise m_lebspeedy) when it is <= m_lebegrnd, else pulsing
// (sequence 0, rise m_speedy); the morph goes on with the next sequence at
// once. The sum skips the end of a cycle that the key time's fraction
// reaches (1.5 a frame through 5 keys), and at a speed of 0.4 it never
// reaches a length. The cycles: pulsing 4 keys, spare 2, floating 5; the
// template's next sequence is 1 (spare).
TEST_F(Medusa, ChoosesItsNextMotionAsACycleEnds) {
  struct Row {
    const char *name;
    float speed, valt, lebeg;
    std::vector<int> ends;  // frames (after the birth's) whose step ends a cycle, up to 12
    int32_t next;           // the next sequence after the first end; -1 as the values give it
    float rise;             // the rise then; 0: the birth's
  };
  const Row rows[] = {
      {"floating", 1, 1, 1, {3, 8}, 3, 0.01f},
      {"pulsing", 1, 1, 0, {3, 7, 11}, 0, 0.05f},
      {"never drawn: the spare sequence", 1, 0, 1, {3, 5, 7, 9, 11}, 1, 0},
      {"a speed of 1.5", 1.5f, 1, 1, {2, 9, 12}, 3, 0.01f},
      {"a speed of 0.4", 0.4f, 1, 1, {}, 1, 0},
      {"by the values", 1, 0.5f, 0.5f, {3}, -1, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Born("        prop JQMedusaAct.m_valtrnd real " + std::to_string(r.valt) +
             "\n        prop JQMedusaAct.m_lebegrnd real " + std::to_string(r.lebeg) + "\n" + Morph(r.speed),
         kJellyAssets, kJellyModel);
    ASSERT_EQ(a->m_nphases, (std::vector<int32_t>{4, 2, 3, 5}));
    const float birthRise = a->m_speed.y;
    std::vector<int> ends;
    for (int f = 1; f <= 12; f++) {
      const uint32_t before = __vkrnd;
      const int32_t next = a->m_Nextseq;
      const float rise = a->m_speed.y;
      Frame();
      // The frame's own two values (another act's, the spin's), then the
      // choice's.
      const std::vector<float> d = Draws(before, __vkrnd);
      ASSERT_GE(d.size(), 2u);
      if (d.size() == 2) {
        EXPECT_EQ((int32_t)a->m_Nextseq, next) << f;
        EXPECT_FLOAT_EQ(a->m_speed.y, rise) << f;
        continue;
      }
      ends.push_back(f);
      const bool redraw = d[2] <= r.valt;
      ASSERT_EQ(d.size(), redraw ? 4u : 3u) << f;
      const int32_t want = !redraw ? next : d[3] <= r.lebeg ? 3 : 0;
      EXPECT_EQ((int32_t)a->m_Nextseq, want) << f;
      EXPECT_FLOAT_EQ(a->m_speed.y, !redraw ? rise : want == 3 ? 0.01f : 0.05f) << f;
      EXPECT_EQ((int32_t)a->m_Sequence, want) << f;  // taken at once
      if (ends.size() == 1 && r.next >= 0) {
        EXPECT_EQ(want, r.next);
        EXPECT_FLOAT_EQ(a->m_speed.y, r.rise ? r.rise : birthRise);
      }
    }
    if (r.next < 0) {
      ASSERT_FALSE(ends.empty());
      EXPECT_EQ(ends[0], r.ends[0]);
    } else {
      EXPECT_EQ(ends, r.ends);
    }
    vkGame.Stop();
  }
}


// The sting through the collision pass: the jellyfish's sphere (attack
// group 0x10) meeting the player's (sensor 0x10), kept on it every frame:
// 'DAMG' 1.0 to the player, then message 12 with -0.2 n, n the unit vector
// from the contact to the jellyfish, which recoils by m_fajlok (0.5) x n
// on top of its drift (0.95 of the last, the current being 0); the sting
// sequence starts over (key 0), and no touch stings again before it has
// run its 3 keys.
TEST_F(Medusa, StingsThroughTheCollisionPass) {
  const std::string sphere =
      "      prim VKPrimSphere\n        prop VKPrim.m_AttackGroup int 0x10\n        prop VKPrim.m_Handler id 33\n"
      "        prop VKPrimSphere.r real 1\n      end\n";
  const std::string player =
      "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x10\n      prop VKPrimSphere.r real 0.5\n    end\n";
  Born(Morph(1), kJellyAssets, std::string(kJellyModel) + sphere, nullptr, player);
  m->SetFlag(VKF_AUTOCOLLI);
  Take();
  std::vector<int> stings;
  for (int f = 0; f < 8; f++) {
    VKBrick *p = Obj<VKBrick>(10);
    const VKVect jelly = m->mtx.m_Value.t;
    p->mtx.m_Value.t = jelly + VKVect{1.0f + 0.1f * (float)(f % 2), 0.3f, 0.2f, 0};
    p->InvalidatePos();
    const VKVect drift = a->m_speedsodr;
    Frame();
    const std::string t = Take();
    const size_t damg = t.find("player message 'DAMG' args 1 ("), push = t.find(" 12 to 10 by 10 words ");
    if (damg == std::string::npos) {
      EXPECT_EQ(push, std::string::npos) << f;
      continue;
    }
    stings.push_back(f);
    ASSERT_NE(push, std::string::npos) << t;
    EXPECT_LT(damg, push);
    float x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(t.c_str() + push, " 12 to 10 by 10 words %f %f %f", &x, &y, &z), 3);
    const VKVect n = VKVect{x, y, z, 0} * -5.0f;  // the unit vector
    EXPECT_NEAR(n.GetLength(), 1.0f, 1e-4f);
    VKVect away = jelly - p->mtx.m_Value.t;
    away.Normalize();
    EXPECT_GT(n * away, 0.95f);  // from the player's side to the jellyfish
    const VKVect want = drift * 0.95f + n * 0.5f;
    EXPECT_NEAR(a->m_speedsodr.x, want.x, 1e-5f);
    EXPECT_NEAR(a->m_speedsodr.y, want.y, 1e-5f);
    EXPECT_NEAR(a->m_speedsodr.z, want.z, 1e-5f);
    EXPECT_EQ((int32_t)a->m_Sequence, 2);
    EXPECT_EQ(a->m_Time, 0.0f);
  }
  ASSERT_EQ(stings.size(), 2u);
  EXPECT_EQ(stings[0], 0);
  EXPECT_GE(stings[1] - stings[0], 3);
}


// The fade measures from the active camera wherever it is: the camera at
// (10, 5, -3) turned about y; an alpha of 0.052 (49.48 away) shows, 0.04
// (49.6 away) does not.
TEST_F(Medusa, FadesByTheDistanceFromAMovedCamera) {
  Born();
  VKMatrix &cm = Cam()->mtx.m_Value;
  cm.MakeIdentity();
  cm.vx = VKVect{0.6f, 0, -0.8f, 0};
  cm.vz = VKVect{0.8f, 0, 0.6f, 0};
  cm.t = VKVect{10, 5, -3, cm.t.w};
  Cam()->InvalidatePos();
  const VKVect dir = VKVect{0.36f, 0.48f, 0.8f, 0};  // a unit vector, off the camera's axis
  struct Case {
    float d, alpha;
  } cases[] = {{30, 1}, {40, 1}, {45, 0.5f}, {49.48f, 0.052f}, {49.6f, 0}, {50, 0}, {70, 0}};
  for (const Case &c : cases) {
    m->mtx.m_Value.t = VKVect{10, 5, -3, 0} + dir * c.d;
    m->InvalidatePos();
    a->m_speed = VKVect{};
    Frame();
    EXPECT_NEAR(m->m_ModelAlpha, c.alpha, 1e-3f) << c.d;
  }
}

// Dying, the alpha falls by 1 / m_dietime a frame from where it was; at 0
// or below it is 0 and the jellyfish asks to be deleted in that frame.
TEST_F(Medusa, DeathFadeStepsByOneOverTheDeathTime) {
  struct Row {
    int dietime;
    std::vector<float> alphas;  // after each frame, the last the deleting one
  };
  // Five steps of 0.2 leave a little above 0 (shown as 0, below 0.05): the
  // deleting frame is the sixth.
  const Row rows[] = {{4, {0.75f, 0.5f, 0.25f, 0}}, {5, {0.8f, 0.6f, 0.4f, 0.2f, 0, 0}}, {1, {0}}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.dietime);
    Born("        prop JQMedusaAct.m_dietime int " + std::to_string(r.dietime) + "\n");
    ASSERT_FLOAT_EQ(m->m_ModelAlpha, 1.0f);  // 20 from the camera
    m->Message(TRMSG_DIEM, nullptr);
    for (size_t f = 0; f < r.alphas.size(); f++) {
      Frame();
      EXPECT_NEAR(m->m_ModelAlpha, r.alphas[f], 1e-6f) << f;
      EXPECT_EQ((m->m_nFlags & VKF_DELETE) != 0, f + 1 == r.alphas.size()) << f;
    }
    vkGame.Stop();
  }
}

}  // namespace medgen_test
}  // namespace
