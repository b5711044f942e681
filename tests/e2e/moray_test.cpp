// The moray eel through the program: a chain of eight bones in a hole whose
// axis points up; the player beside the hole brings it out and its head
// chases the player, while the marker on bone 1 stays on the vertical line
// through farokmax (the hole's axis here), never above it.
#include <gtest/gtest.h>

#include <string>

#include "e2e/effectdisc.h"

namespace {
namespace moray_test {

using namespace e2e;
using fx::Act;
using fx::Brick;
using fx::ModelBrick;
using fx::Rgb;

namespace {

constexpr int kBones = 8;

// A cube of half size h around the origin of a bone, both windings.
void Cube(MeshBody &mesh, std::vector<std::array<float, 3>> &pos, std::vector<std::array<int32_t, 3>> &tri,
          BoneBody &b, float at, float h) {
  const int32_t v = (int32_t)pos.size();
  for (int i = 0; i < 8; i++) {
    const Vec3 c{(i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h};
    b.verts.push_back(c);
    b.vids.push_back(v + i);
    pos.push_back({c[0], c[1], c[2] + at});
    mesh.uv.push_back({0, 0});
  }
  static const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  for (const auto &f : faces) {
    tri.push_back({v + f[0], v + f[1], v + f[2]});
    tri.push_back({v + f[0], v + f[2], v + f[3]});
    tri.push_back({v + f[0], v + f[2], v + f[1]});
    tri.push_back({v + f[0], v + f[3], v + f[2]});
  }
}

// Bones one unit apart along +Z; bone 1 carries a red cube, the head
// (bone 6) a green one, in two triangle sets.
void MorayRecords(fx::Records &r) {
  SkeletonBody s;
  s.trans.assign(66, Vec3{0, 0, 0});
  MeshBody mesh;
  std::vector<std::array<float, 3>> pos;
  std::vector<std::array<int32_t, 3>> tri;
  std::unique_ptr<BoneBody> *slot = &s.root;
  std::vector<MeshSet> sets;
  for (int i = 0; i < kBones; i++) {
    *slot = std::make_unique<BoneBody>();
    BoneBody &b = **slot;
    b.pos = Vec3{0, 0, i == 0 ? 0.0f : 1.0f};
    b.rots.assign(66, {0, 0, 0, 1});
    if (i == 1 || i == 6) {
      MeshSet set;
      set.material = i == 1 ? 0 : 1;
      set.firstVert = (int32_t)pos.size();
      set.firstTri = (int32_t)tri.size();
      Cube(mesh, pos, tri, b, (float)i, 0.3f);
      set.numVert = (int32_t)pos.size() - set.firstVert;
      set.numTri = (int32_t)tri.size() - set.firstTri;
      sets.push_back(set);
    }
    slot = &b.child;
  }
  mesh.vertices(pos);
  mesh.triangles(tri);
  mesh.writeUV = true;
  mesh.tset = sets;
  mesh.mats = std::vector<GfxRef>{{"GMAT", "red", ""}, {"GMAT", "green", ""}};
  r.Texture("dark", 8, 8, [](int, int) { return Rgb{40, 40, 40}; })
      .Material("dark", "dark")
      .Mesh("backdrop", fx::Quad(-300, -300, 300, 300, 0, "dark"))
      .Texture("red", 8, 8, [](int, int) { return Rgb{220, 0, 0}; })
      .Material("red", "red")
      .Texture("green", 8, 8, [](int, int) { return Rgb{0, 220, 0}; })
      .Material("green", "green")
      .Mesh("eel", mesh)
      .Skeleton("eel", s);
}

// The hole's mouth 20 at (0, -3, 20), the body 22 four units down the hole
// with its Z axis up; the stand-in player 10 at (3, 0, 20), within "range"
// of the head (at (0, -1, 20)).
std::string MorayWorld() {
  std::string act = Act("JQMurenaAct", 21,
                        "      prop JQMurenaAct.bonnum int 8\n      prop JQMurenaAct.kintido int 200\n"
                        "      prop JQMurenaAct.xspeed real 6\n      prop JQMurenaAct.xfreq real 8\n"
                        "      prop JQMurenaAct.xmaxtav real 2\n      prop JQMurenaAct.maxang real 0.4\n");
  std::string body = "    child VKSkeletonModel 22\n      flags 0x32\n"
                     "      prop VKBrick.mtx matrix 1 0 0 0 0 -1 0 1 0 0 -4 0\n"
                     "      prop VKModel.m_3dModelID resource GMDL \"eel\" \"\"\n"
                     "      prop VKModel.m_RenderSetting int 0x80062\n"
                     "      prop VKSkeletonModel.m_idSkel resource SKEL \"eel\" \"\"\n    end\n";
  std::string player = "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 3 0 20\n"
                       "    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n";
  std::string hole = "  child TRActor 20\n    flags 0x12\n    prop VKBrick.mtx at 0 -3 20\n" + act + body + "  end\n";
  return fx::World(ModelBrick(9, "backdrop", 0, 0, 250) + player + hole);
}

struct Blob {
  int n = 0;
  float x = 0, y = 0;
};

Blob Find(const e2e::Png &p, bool red) {
  Blob b;
  double sx = 0, sy = 0;
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++) {
      Rgb c = fx::At(p, x, y);
      const bool hit = red ? (c.r > 120 && c.g < 60 && c.b < 60) : (c.g > 120 && c.r < 60 && c.b < 60);
      if (hit) sx += x, sy += y, b.n++;
    }
  if (b.n) b.x = (float)(sx / b.n), b.y = (float)(sy / b.n);
  return b;
}

}  // namespace

TEST(MorayPicture, BoneOneStaysOnTheHoleAxisWhileTheHeadChases) {
  fx::Records r;
  MorayRecords(r);
  std::vector<uint8_t> level = fx::Level(MorayWorld(), r);
  const std::vector<int> frames = {3, 15, 30, 45, 60};
  auto shots = fx::Shots(fx::Disc("moray", level), frames, 62);
  const auto axisTop = fx::ScreenOf(0, -7.0f + 4.2f, 20);  // farokmax in the world
  const auto axisLow = fx::ScreenOf(0, -7.0f, 20);
  float headMoved = 0;
  const Blob head0 = Find(shots[3], false);
  ASSERT_GT(head0.n, 0);
  for (int f : frames) {
    SCOPED_TRACE(f);
    const Blob tail = Find(shots[f], true), head = Find(shots[f], false);
    ASSERT_GT(tail.n, 20);
    // Bone 1 on the axis: its cube centred on the axis's column, between
    // the bottom of the hole and farokmax (screen y grows downward).
    EXPECT_NEAR(tail.x, (float)axisTop[0], 1.5f);
    EXPECT_GE(tail.y, (float)axisTop[1] - 1.5f);
    EXPECT_LE(tail.y, (float)axisLow[1] + 1.5f);
    if (head.n) headMoved = std::max(headMoved, std::abs(head.x - head0.x) + std::abs(head.y - head0.y));
  }
  // The head did chase: its cube moved well away from where it started.
  EXPECT_GT(headMoved, 15.0f);
}

}  // namespace moray_test
}  // namespace
