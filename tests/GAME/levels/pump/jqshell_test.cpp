// The rippling fake wall: which vertices ripple and along which axes, the
// two-frame period of the default frequency, the strength's rise and its
// excitation by a player's touch and an attacker's strike, and the mesh
// clone that keeps other models still.
#include "GAME/levels/pump/jqshell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GAME/core/trutil.h"
#include "GAME/gametest.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"

namespace {
namespace jqshell_test {

namespace {

// Two models 10 (the wall, act 11) and 12 of one flat 5 x 5 grid, 2 apart,
// and a creature brick 20.
std::string Wall(const std::string &props) {
  return "texture grey solid size 8 8 color 0.5 0.5 0.5\nmaterial plain texture grey\n"
         "mesh wall sheet size 8 8 cells 4 4 material plain\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child VKModel 10\n    flags 0x12\n    prop VKModel.m_3dModelID resource GMDL \"wall\" \"\"\n"
         "    act JQFakedWallAct 11\n      flags 0x2\n" +
         props +
         "    end\n  end\n"
         "  child VKModel 12\n    flags 0x12\n    prop VKModel.m_3dModelID resource GMDL \"wall\" \"\"\n  end\n"
         "  child TRActor 20\n    flags 0x12\n  end\nend\n";
}

class FakeWall : public TracedGame {
 protected:
  VKMesh *Mesh(int id) { return Obj<VKModel>(id)->GetMesh(); }
  JQFakedWallAct *A() { return Obj<JQFakedWallAct>(11); }
};

}  // namespace

// With range 3 about the centre vertex (and 0.3 waves per unit, so that no
// neighbour sits on a node of the sine): the centre (distance 0) and the
// vertices 4 or more away stay; the eight neighbours move along Y only
// (the defaults' X and Z wave numbers are 0), alternating sign every frame
// at the default frequency; the other model keeps the rest positions.
TEST_F(FakeWall, NearVerticesRippleAlongYWithATwoFramePeriod) {
  Play(Wall("      prop JQFakedWallAct.m_range real 3\n      prop JQFakedWallAct.ywavnum real 0.3\n"));
  Frame();
  VKMesh *mesh = Mesh(10);
  VKMesh *other = Mesh(12);
  ASSERT_NE(mesh, other);
  ASSERT_EQ(mesh->GetNumVert(), 25);
  float prev[25];
  for (int f = 0; f < 4; f++) {
    Frame();
    for (int32_t i = 0; i < mesh->GetNumVert(); i++) {
      const VKVect &p = mesh->m_pVertPos[i];
      const VKVect &r = other->m_pVertPos[i];
      const float d = std::sqrt(r.x * r.x + r.z * r.z);
      EXPECT_EQ(p.x, r.x);
      EXPECT_EQ(p.z, r.z);
      EXPECT_EQ(r.y, 0.0f);
      if (d < 0.001f || d >= 3.0f) {
        EXPECT_EQ(p.y, 0.0f) << i;
      } else {
        EXPECT_NE(p.y, 0.0f) << i;
        if (f > 0) {
          EXPECT_LT(p.y * prev[i], 0.0f) << i << " frame " << f;
        }
      }
      prev[i] = p.y;
    }
  }
}

// The strength starts at 0 and is drawn toward 1; a touch by the player
// adds 0.25 and a strike of group 0x20 0.75 at the next frame, the later
// report of one pass winning; at most 4.
TEST_F(FakeWall, TouchesAndStrikesExciteTheRipples) {
  Play(Wall(""));
  EXPECT_EQ(A() ? A()->m_zizz : -1.0f, 0.0f);
  Frame();
  EXPECT_FLOAT_EQ(A()->m_zizz, 1.0f / 32.0f);
  for (int i = 0; i < 200; i++) Frame();
  EXPECT_EQ(A()->m_zizz, 1.0f);
  auto *player = Obj<TRActor>(20);
  player->m_Type = 0;
  VKPrimSphere strike;
  strike.m_AttackGroup = 0x20;
  VKColiInfo touch, hit, other;
  touch.sensor.brick = player;
  hit.attack.prim = &strike;
  other.sensor.brick = Obj<VKBrick>(12);
  A()->OnAutoCollision(&other, 1);
  A()->OnAutoCollision(&touch, 2);
  EXPECT_EQ(A()->m_trig, 0);
  A()->OnAutoCollision(&hit, 2);
  A()->OnAutoCollision(&touch, 1);
  EXPECT_EQ(A()->m_trig, 1);
  Frame();
  EXPECT_FLOAT_EQ(A()->m_zizz, 1.25f + (1.0f - 1.25f) / 32.0f);
  for (int i = 0; i < 8; i++) {
    A()->OnAutoCollision(&hit, 2);
    Frame();
  }
  EXPECT_LE(A()->m_zizz, 4.0f);
  EXPECT_GT(A()->m_zizz, 3.8f);
}

}  // namespace jqshell_test
}  // namespace
