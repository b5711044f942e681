// The jellyfish field and its jellyfish: the refusal of a shape-0 field on
// a brick without a radius, spawning at the edge the camera turns toward,
// the grace frames of an unseen jellyfish (the draw walk's flag), 'DIEM'
// for one that leaves the region, the jellyfish's fade by distance, its
// handler, the sting and the death fade.
#include "GAME/creatures/medgen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "GAME/core/gamemsg.h"
#include "GAME/gametest.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "GAME/player/player.h"
#include "support/testutil.h"

namespace {
namespace medgen_test {

namespace {

// The camera 2 at the origin looking along +z, the player 10 at the
// origin, and the field 31 on the owner 30 (a sphere of radius 100, or the
// class given) whose first child is the jellyfish template 32 (act 33).
std::string World(const std::string &fieldProps, const std::string &owner = "TRActivatorSphere",
                  const std::string &jellyProps = "") {
  return "world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x32\n  end\n"
         "  child TRActor 10\n    flags 0x12\n    act VKTestPlayer 11\n      flags 0x2\n"
         "      prop VKTestPlayer.m_ArgWords int 3\n    end\n  end\n"
         "  child " +
         owner + " 30\n    flags 0x12\n" +
         (owner == "TRActivatorSphere" ? "    prop TRActivatorSphere.m_Range real 100\n" : "") +
         "    act JQFieldAct 31\n      flags 0x2\n      prop JQFieldAct.m_aramrnd real 0\n" + fieldProps +
         "    end\n    child VKModel 32\n      flags 0x2\n      act JQMedusaAct 33\n        flags 0x2\n"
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
  void Born(const std::string &props = "") {
    Play(World("      prop JQFieldAct.m_maxnum int 0\n", "TRActivatorSphere", props));
    Frame();
    VKBrick *owner = Obj<VKBrick>(30);
    m = static_cast<VKModel *>(owner->Clone(owner->GetProps()->GetFirstChild(), 0, 0x800));
    ASSERT_NE(m, nullptr);
    m->mtx.m_Value.t = VKVect{0, 0, 20, 0};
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

}  // namespace medgen_test
}  // namespace
