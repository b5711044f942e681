// The 3D map's picture resource, its export-file name rule, and the grid
// model the map uses as its wide-screen mask.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GAME/effecttest.h"
#include "GAME/jqtiff.h"
#include "GAME/kzgrid.h"
#include "GAME/show3dmap.h"
#include "VK/vkobjwiz.h"
#include "support/resourceload.h"
#include "tools/lib/mappicwriter.h"

namespace {

// The grid templates live as long as the world (bricks refer to them).
class Map3d : public Effects {
 protected:
  KZGridProps *GridProps() {
    auto *p = static_cast<KZGridProps *>(vkObjWizard.CreateBrickProps(KZGridFactoryInstance.m_nType));
    p->mtx.m_Value.MakeIdentity();
    p->mtx.m_Value.t = VKVect{0, 0, 4, 1};  // 4 units in front of the parent
    m_Props.emplace_back(p);
    return p;
  }

 private:
  std::vector<std::unique_ptr<KZGridProps>> m_Props;
};

JQTiff *LoadPicture(const std::string &name, const std::function<void(ChunkWriter &)> &body) {
  return JQTiffOf(testres::Load("TIFF", name, body));
}

KZGrid *MakeGrid(Effects &, KZGridProps &p) {
  auto *g = static_cast<KZGrid *>(vkObjWizard.CreateBrick(KZGridFactoryInstance.m_nType));
  g->m_pProps = &p;
  return g;
}

}  // namespace

TEST_F(Map3d, PictureResourceReadsItsCameraAndKeepsItsBytes) {
  tools::MapCamera cam;
  cam.pos = {10, 20, 30};
  cam.fovDegrees = 90;
  cam.nearPlane = 1;
  cam.farPlane = 1000;
  JQTiff *t = LoadPicture("full", [&](ChunkWriter &w) {
    w.i32(tools::kMapPictureVersion);
    w.begin("XTRA").i32(7).end();  // another chunk: skipped
    w.begin("TIFF").i32(3).raw("abc").begin("SUBC").i32(1).end().end();
    std::string text = tools::MapCameraText(cam);
    w.begin("TIFE").i32((int32_t)text.size()).raw(text).begin("SUBC").end().end();
  });
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->bufsize, 3);
  EXPECT_EQ(std::string((const char *)t->GetBuf(), 3), "abc");
  const TIFFSHOTINFO &s = t->tiffshotinfo;
  EXPECT_EQ(s.chnum, 3);
  EXPECT_TRUE(Near3(s.cammat.vx, V(1, 0, 0)));
  EXPECT_TRUE(Near3(s.cammat.vy, V(0, 1, 0)));
  EXPECT_TRUE(Near3(s.cammat.vz, V(0, 0, 1)));
  EXPECT_TRUE(Near3(s.cammat.t, V(10, 20, 30)));
  EXPECT_EQ(s.cammat.t.w, 1.0f);
  EXPECT_NEAR(s.cfov, 1.5708f, 1e-4f);
  EXPECT_EQ(s.nearplane, 1.0f);
  EXPECT_EQ(s.farplane, 1000.0f);
  EXPECT_EQ(t->captionbuf[t->captionlen], '\0') << "the camera text is terminated";
}

TEST_F(Map3d, PictureResourceWithOneChunkOrTwoPictures) {
  JQTiff *textOnly = LoadPicture("text", [](ChunkWriter &w) { tools::WriteMapPicture(w, tools::MapCamera{}, {}, false); });
  ASSERT_NE(textOnly, nullptr);
  EXPECT_EQ(textOnly->GetBuf(), nullptr);
  EXPECT_EQ(textOnly->bufsize, 0);
  JQTiff *pictureOnly =
      LoadPicture("pic", [](ChunkWriter &w) { tools::WriteMapPicture(w, tools::MapCamera{}, {9, 9}, true, false); });
  ASSERT_NE(pictureOnly, nullptr);
  EXPECT_EQ(pictureOnly->bufsize, 2);
  EXPECT_EQ(pictureOnly->tiffshotinfo.chnum, 0);
  EXPECT_TRUE(Near3(pictureOnly->tiffshotinfo.cammat.t, V(0, 0, 0)));
  EXPECT_EQ(pictureOnly->tiffshotinfo.cfov, 0.0f);
  // A second picture chunk replaces the first one's bytes.
  JQTiff *twice = LoadPicture("twice", [](ChunkWriter &w) {
    w.i32(tools::kMapPictureVersion);
    w.begin("TIFF").i32(1).raw("a").end();
    w.begin("TIFF").i32(2).raw("bc").end();
  });
  ASSERT_NE(twice, nullptr);
  ASSERT_EQ(twice->bufsize, 2);
  EXPECT_EQ(twice->GetBuf()[0], 'b');
}

TEST(Map3dExportName, PathPartsAndOverlongNamesAreRefused) {
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {{"MAP01.BIN", true},      {"", false},          {"A\\B", false},
               {"A/B", false},           {"C:X", false},       {"..", false},
               {"A..B", false},          {std::string(108, 'x'), true}, {std::string(109, 'x'), false}};
  for (const Case &c : cases) EXPECT_EQ(JQTiffLibProps::ValidExportName(c.name.c_str()), c.ok) << c.name;
}

TEST_F(Map3d, DefaultGridHasTwoCellsOfSharedCornersAndHalvedColour) {
  auto p = GridProps();
  KZGrid *g = Add(MakeGrid(*this, *p));
  g->Init(p);
  VKMesh *mesh = g->GetMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->m_nNumVert, 6);
  EXPECT_EQ(mesh->m_nNumTri, 4);
  // Corners in the order of creation: the first cell's four, then the
  // second cell's top-right and bottom-right.
  const VKVect want[6] = {V(-0.5f, 0.5f, 0), V(0, 0.5f, 0), V(-0.5f, -0.5f, 0), V(0, -0.5f, 0), V(0.5f, 0.5f, 0),
                          V(0.5f, -0.5f, 0)};
  for (int i = 0; i < 6; i++) EXPECT_TRUE(Near3(mesh->m_pVertPos[i], want[i])) << i;
  EXPECT_EQ(mesh->m_pTri[2].v1, 1) << "the second cell starts at the corner it shares";
  EXPECT_EQ(mesh->m_pTri[2].v2, 3);
  EXPECT_EQ(mesh->m_pTri[2].v3, 4);
  const VKColorRGB c = mesh->m_pVertColor[5];
  EXPECT_EQ(c.r, 64);
  EXPECT_EQ(c.g, 64);
  EXPECT_EQ(c.b, 64);
  EXPECT_EQ(c.a, 0x80);
  EXPECT_EQ(mesh->m_pVertUV[4].u, 1.0f);
  EXPECT_EQ(mesh->m_pVertUV[4].v, -1.0f);
}

TEST_F(Map3d, GridWithoutCells) {
  for (int dx : {0, -1}) {
    auto p = GridProps();
    p->detailx = dx;
    KZGrid *g = Add(MakeGrid(*this, *p));
    g->Init(p);
    EXPECT_EQ(g->GetMesh(), nullptr);
    g->SetFlag(VKF_DELETE);
  }
}

TEST_F(Map3d, FittedGridScalesToTheScreenUnderACameraOnly) {
  auto p = GridProps();
  p->fittoscreen = 1.0f;
  p->sizex = 2.0f;
  KZGrid *fitted = Add(MakeGrid(*this, *p), camera, 0, 0, 4);
  fitted->Init(p);
  fitted->OnActivate();
  VKMatrix m;
  fitted->GetRelMatrix(m);
  // fittoscreen x 2 / aspect x z / size: 1 x 2 / 2 x 4 / 2 and 1 x 2 / 2.5 x 4 / 1.
  EXPECT_NEAR(m.vx.GetLength(), 2.0f, 1e-5f);
  EXPECT_NEAR(m.vy.GetLength(), 3.2f, 1e-5f);
  EXPECT_NEAR(m.t.z, 4.0f, 1e-6f);
  // A change of the screen's aspect refits it at its next draw.
  render.ax = 4.0f;
  fitted->Render(fitted->GetAbsMatrix());
  fitted->GetRelMatrix(m);
  EXPECT_NEAR(m.vx.GetLength(), 1.0f, 1e-5f);
  EXPECT_NEAR(m.vy.GetLength(), 3.2f, 1e-5f);

  auto q = GridProps();
  q->fittoscreen = 1.0f;
  KZGrid *loose = Add(MakeGrid(*this, *q), nullptr, 0, 0, 4);
  loose->Init(q);
  loose->OnActivate();
  loose->GetRelMatrix(m);
  EXPECT_NEAR(m.vx.GetLength(), 1.0f, 1e-6f) << "a grid whose parent is no camera keeps its matrix";
}

// Without position markers the picture whose camera looks most directly at
// the player (here the origin) is chosen; a later one only when strictly
// better, also when every camera has the player behind it.
TEST_F(Map3d, PictureChoiceByCameraDirection) {
  auto picture = [](const std::string &name, float z, float lookZ) {
    tools::MapCamera cam;
    cam.pos = {0, 0, z};
    cam.axes[2] = {0, 0, lookZ};
    return testres::Load("TIFF", name, [&](ChunkWriter &w) { tools::WriteMapPicture(w, cam); });
  };
  const int32_t facing = picture("facing", -10, 1), behind = picture("behind", 10, 1), far = picture("far", -20, 1),
                worse = picture("worse", 10, 1), side = picture("side", 5, 0);
  struct Case {
    std::vector<int32_t> slots;
    int32_t want;
  } cases[] = {{{behind, facing}, 1}, {{facing, behind}, 0}, {{facing, far}, 0}, {{behind, worse}, 0},
               {{behind, side}, 1},   {{behind, 0}, 0}};
  // The resources stay while the lists come and go.
  VKCacheID hold[5];
  const int32_t slots[5] = {facing, behind, far, worse, side};
  for (int i = 0; i < 5; i++) hold[i].Change(slots[i]);
  JQShow3dMap map;
  for (const Case &c : cases) {
    auto *lib = static_cast<JQTiffLibProps *>(vkObjWizard.CreateBrickProps(JQTiffLibFactoryInstance.m_nType));
    for (int32_t s : c.slots) lib->tiffidlist.AddResource(s);
    EXPECT_EQ(map.SelectActualMap(lib), c.want) << c.slots[0] << " " << c.slots[1];
    delete lib;
  }
}
