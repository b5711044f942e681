// The vertex wave: every vertex follows its three sines from the rest
// shape (amplitude growing with the distance or not), an X frequency of
// half a cycle flips the X displacement every frame, the shared mesh stays
// untouched, a wave switched off and on starts again from the rest shape;
// owners without a mesh refuse.
#include "GAME/creatures/jqenemywave.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/gametest.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"

namespace {
namespace jqenemywave_test {

namespace {

struct Wave {
  int yesno = 1;
  float w[3] = {1.0f, 1.0f, 1.0f}, f[3] = {0.5f, 0.5f, 0.5f}, a[3] = {0.5f, 0.5f, 0.5f};
};

std::string WaveAct(const Wave &v) {
  std::string props = "      prop JQWaveAct.yesno int " + std::to_string(v.yesno) + "\n";
  const char *axes = "xyz";
  for (int i = 0; i < 3; i++) {
    const std::string c(1, axes[i]);
    props += "      prop JQWaveAct." + c + "wavnum real " + std::to_string(v.w[i]) + "\n";
    props += "      prop JQWaveAct." + c + "freq real " + std::to_string(v.f[i]) + "\n";
    props += "      prop JQWaveAct." + c + "ampl real " + std::to_string(v.a[i]) + "\n";
  }
  return "    act JQWaveAct 6\n      flags 0x2\n" + props + "    end\n";
}

// A 2 x 2 sheet (model 5, one vertex at its origin) with the wave act.
std::string Sheet(const std::string &acts, const std::string &cls = "VKModel") {
  return "texture white solid size 8 8 color 1 1 1\nmaterial white texture white\n"
         "mesh flat sheet size 2 2 cells 2 2 material white\n"
         "world VKWorld 1\n  flags 0x12\n  child " + cls + " 5\n    flags 0x12\n"
         "    prop VKModel.m_3dModelID resource GMDL \"flat\" \"\"\n" +
         acts + "  end\nend\n";
}

// The position a vertex should have in frame t (0 the activation's).
VKVect Expected(const Wave &v, const VKVect &rest, int t) {
  const float d = rest.GetLength();
  const float r[3] = {rest.x, rest.y, rest.z};
  float out[3];
  for (int i = 0; i < 3; i++) {
    const float phase = 6.283185f * v.f[i] * (float)t + 6.283185f * v.w[i] * d;
    float s = v.a[i] * VKSin(phase);
    if (v.yesno) s *= d;
    out[i] = r[i] + s;
  }
  return VKVect{out[0], out[1], out[2], 0};
}

class WaveTest : public TracedGame {
 protected:
  VKModel *model = nullptr;
  JQWaveAct *act = nullptr;
  std::vector<VKVect> rest;
  VKMesh *shared = nullptr;
  void Start(const Wave &v) {
    PlayNext(Sheet(WaveAct(v)));
    model = Obj<VKModel>(5);
    act = Obj<JQWaveAct>(6);
    ASSERT_NE(model, nullptr);
    shared = model->GetMesh();
    ASSERT_NE(shared, nullptr);
    rest.assign(shared->m_pVertPos, shared->m_pVertPos + shared->m_nNumVert);
  }
  int Origin() const {
    for (size_t i = 0; i < rest.size(); i++)
      if (rest[i].GetLength2() == 0.0f) return (int)i;
    return -1;
  }
};

}  // namespace

// Each vertex, every frame, exactly as its three sines place it; the model
// draws its own copy and the level's mesh keeps its shape.
TEST_F(WaveTest, VerticesFollowTheirSines) {
  Wave grow;
  Wave flat;
  flat.yesno = 0;
  flat.w[0] = 0.3f, flat.f[1] = 0.05f, flat.a[2] = 0.2f;
  for (const Wave &v : {grow, flat}) {
    SCOPED_TRACE(v.yesno);
    Start(v);
    for (int t = 0; t < 4; t++) {
      Frame();
      VKMesh *mesh = model->GetMesh();
      ASSERT_NE(mesh, shared);
      ASSERT_EQ(mesh->m_nNumVert, (int32_t)rest.size());
      for (size_t i = 0; i < rest.size(); i++) {
        const VKVect want = Expected(v, rest[i], t);
        EXPECT_EQ(mesh->m_pVertPos[i].x, want.x) << t << " " << i;
        EXPECT_EQ(mesh->m_pVertPos[i].y, want.y) << t << " " << i;
        EXPECT_EQ(mesh->m_pVertPos[i].z, want.z) << t << " " << i;
      }
      EXPECT_EQ(act->count, t + 1);
    }
    for (size_t i = 0; i < rest.size(); i++) EXPECT_EQ(shared->m_pVertPos[i].x, rest[i].x);
  }
}

// "xfreq" 0.5: half a cycle a frame, so the X displacement of every vertex
// off the origin changes sign every frame; the vertex at the origin never
// moves while the amplitude grows with the distance.
TEST_F(WaveTest, HalfCycleFlipsXEveryFrame) {
  Wave v;
  v.w[0] = 0.15f;  // phases away from the table's zero crossings
  Start(v);
  const int o = Origin();
  ASSERT_GE(o, 0);
  std::vector<float> last(rest.size(), 0.0f);
  for (int t = 0; t < 8; t++) {
    Frame();
    const VKVect *pos = model->GetMesh()->m_pVertPos;
    EXPECT_EQ(pos[o].x, 0.0f);
    EXPECT_EQ(pos[o].y, 0.0f);
    EXPECT_EQ(pos[o].z, 0.0f);
    for (size_t i = 0; i < rest.size(); i++) {
      if ((int)i == o) continue;
      const float dx = pos[i].x - rest[i].x;
      EXPECT_NE(dx, 0.0f) << t << " " << i;
      if (t > 0) {
        EXPECT_LT(dx * last[i], 0.0f) << t << " " << i;
      }
      last[i] = dx;
    }
  }
}

// Switched off, the model keeps its last shape; switched on again the wave
// starts from the rest shape, not from the shape it left.
TEST_F(WaveTest, ReactivationStartsFromTheRestShape) {
  Wave v;
  v.f[0] = 0.1f, v.f[1] = 0.07f, v.f[2] = 0.03f;
  Start(v);
  Frame();
  std::vector<VKVect> first(model->GetMesh()->m_pVertPos, model->GetMesh()->m_pVertPos + rest.size());
  for (int t = 0; t < 5; t++) Frame();
  VKMesh *mesh = model->GetMesh();
  act->ClrFlag(VKF_ACTIVE);
  Frame();
  EXPECT_FALSE(act->IsOnOldFlag(VKF_ACTIVE));
  EXPECT_TRUE(act->dist.empty());
  std::vector<VKVect> left(mesh->m_pVertPos, mesh->m_pVertPos + rest.size());
  Frame();
  for (size_t i = 0; i < rest.size(); i++) EXPECT_EQ(mesh->m_pVertPos[i].x, left[i].x);
  act->SetFlag(VKF_ACTIVE);
  Frame();
  ASSERT_EQ(model->GetMesh(), mesh);
  for (size_t i = 0; i < rest.size(); i++) {
    EXPECT_EQ(mesh->m_pVertPos[i].x, first[i].x) << i;
    EXPECT_EQ(mesh->m_pVertPos[i].y, first[i].y) << i;
    EXPECT_EQ(mesh->m_pVertPos[i].z, first[i].z) << i;
  }
  EXPECT_EQ(act->count, 1);
}

// An owner that is no model, or a model without a mesh: one line, the act
// ends and nothing else happens.
TEST_F(WaveTest, OwnersWithoutMeshRefuse) {
  struct Case {
    std::string level, line;
  } cases[] = {
      {"world VKWorld 1\n  flags 0x12\n  child VKBrick 5\n    flags 0x12\n" + WaveAct(Wave()) + "  end\nend\n",
       "game: JQWaveAct 6: owner is no model: deactivated"},
      {"world VKWorld 1\n  flags 0x12\n  child VKModel 5\n    flags 0x12\n" + WaveAct(Wave()) + "  end\nend\n",
       "game: JQWaveAct 6: no mesh: deactivated"},
  };
  for (const Case &c : cases) {
    PlayNext(c.level);
    Frame();
    Frame();
    EXPECT_FALSE(Obj<JQWaveAct>(6)->IsOnFlag(VKF_ACTIVE));
    const std::string lines = Take();
    EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
  }
}

}  // namespace jqenemywave_test
}  // namespace
