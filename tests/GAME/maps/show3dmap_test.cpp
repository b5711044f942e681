// The 3D map's picture resource, its export-file name rule, and the grid
// model the map uses as its wide-screen mask.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GAME/effecttest.h"
#include "GAME/gametest.h"
#include "GAME/maps/jqtiff.h"
#include "GAME/maps/kzgrid.h"
#include "GAME/fx/qvexplosion.h"
#include "GAME/fx/qvglow.h"
#include "GAME/maps/show3dmap.h"
#include "VK/vkgame.h"
#include "VK/vkobjwiz.h"
#include "platform/ee/trace.h"
#include "support/resourceload.h"
#include "tools/lib/mappicwriter.h"

namespace {
namespace show3dmap_test {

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

namespace {

// Position markers for the picture choice, the player away (the origin):
// 50 at 10, 53 at 4 and 55 at 4 on another axis (active); 51 inactive at
// 20 with an active child 3 from the origin; 54 inactive at 1 with no
// children. The library 40 lists the markers given and `pictures` empty
// picture entries; its map act 60 is 61's.
std::string PositionLevel(const std::string &ids, int pictures = 0) {
  auto at = [](int id, float x, float z, int flags, const std::string &inside = "") {
    return "  child VKBrick " + std::to_string(id) + "\n    flags " + std::to_string(flags) +
           "\n    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 " + std::to_string(x) + " 0 " + std::to_string(z) + "\n" +
           inside + "  end\n";
  };
  std::string list;
  for (int i = 0; i < pictures; i++) list += " TIFF \"\" \"\"";
  return "world VKWorld 1\n  flags 0x12\n"
         "  child JQTiffLib 40\n    flags 0x32\n    prop JQTiffLib.posidlist ints " + ids + "\n" +
         (pictures ? "    prop JQTiffLib.tiffidlist resources" + list + "\n" : "") +
         "    act JQShow3dMap 60\n      flags 0\n      prop JQShow3dMap.mainshow int 1\n    end\n  end\n" +
         at(50, 0, 10, 0x32) + at(53, 0, 4, 0x32) + at(55, 4, 0, 0x32) +
         at(51, 0, 20, 0x30, "    child VKBrick 52\n      flags 0x32\n      prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 0 0 -17\n    end\n") +
         at(54, 0, 1, 0x30) + "end\n";
}

}  // namespace

// With position markers the picture at the index of the nearest active
// marker (or active direct child of one) is chosen; a later one only when
// strictly nearer; a listed id that names nothing is passed over; with no
// active candidate the first picture.
TEST_F(Game, PictureChoiceByPositionMarkers) {
  struct Case {
    const char *ids;
    int32_t want;
  } cases[] = {
      {"50 53", 1}, {"53 50", 0}, {"53 55", 0},  // equal distances: the first
      {"50 54", 0},                                 // inactive, nearest: never chosen
      {"50 51", 1},                                 // an inactive marker's active child counts
      {"99 50 53", 2},                              // 99 names no object
      {"54", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ids);
    PlayNext(PositionLevel(c.ids));
    auto *lib = static_cast<JQTiffLibProps *>(vkGame.GetMapObj(40));
    ASSERT_NE(lib, nullptr);
    ASSERT_EQ(lib->posidlist.m_nCount, (int32_t)(std::string(c.ids).size() + 1) / 3);  // a count and the ids
    EXPECT_EQ(Obj<JQShow3dMap>(60)->SelectActualMap(lib), c.want);
  }
}

// A marker whose index lies past the picture list ends the show before any
// read, as does a chosen picture without its resource.
TEST_F(Game, APositionPastThePictureListEndsTheShow) {
  struct Case {
    const char *ids;
    const char *line;
  } cases[] = {{"50 53", "3dmap 60 no picture 1"}, {"53 50", "3dmap 60 no picture 0"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ids);
    PlayNext(PositionLevel(c.ids, 1));
    JQShow3dMap *map = Obj<JQShow3dMap>(60);
    ASSERT_NE(map, nullptr);
    plat::trace_capture(true);
    map->Activate(0);
    map->state = DS3M_START;
    for (int i = 0; i < 2; i++) map->OnRender();
    const std::string log = plat::trace_take();
    plat::trace_capture(false);
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_EQ(map->picturebuf, nullptr) << "no read started";
    EXPECT_EQ(map->state, DS3M_EXIT);
    map->OnRender();
    EXPECT_EQ(map->state, DS3M_IDLE);
    map->Deactivate(0);
  }
}

// The marker override as a level gives it, and its defaults.
TEST_F(Game, MapObjectTypeProperties) {
  PlayNext("world VKWorld 1\n  flags 0x12\n"
           "  child JQ3dMapObjectType 10\n    flags 0x12\n"
           "    prop JQ3dMapObjectType.type int 4\n    prop JQ3dMapObjectType.scale real 2.5\n"
           "    prop JQ3dMapObjectType.model id 30\n  end\n"
           "  child JQ3dMapObjectType 11\n    flags 0x12\n  end\nend\n");
  struct Case {
    int id, type;
    float scale;
    int model;
  } cases[] = {{10, 4, 2.5f, 30}, {11, 0, 1.0f, 0}};
  for (const Case &c : cases) {
    auto *t = dynamic_cast<JQ3dMapObjectTypeProps *>(vkGame.GetMapObj(c.id));
    ASSERT_NE(t, nullptr) << c.id;
    EXPECT_EQ((int32_t)t->type, c.type);
    EXPECT_FLOAT_EQ((float)t->scale, c.scale);
    EXPECT_EQ((int32_t)t->model, c.model);
    EXPECT_NE(dynamic_cast<JQ3dMapObjectType *>(Obj<VKBrick>(c.id)), nullptr);
  }
}

// A mark in screen-relative terms: x and y of ±2 put it z·tan(fov/2) off
// the view axis of the camera (here at (1, 2, 3) looking along +z), at the
// depth z; it is explosion preset 16 (a glow) in the world.
TEST_F(Map3d, PutMarkPlacesPreset16InFrontOfTheCamera) {
  VKMatrix m;
  m.MakeIdentity();
  m.t = VKVect{1, 2, 3, 1};
  PlaceCamera(m);
  camera->m_nFOV = 1.0f;
  const float t = std::tan(0.5f);
  struct Case {
    float x, y, z;
    VKVect at;
  } cases[] = {{0, 0, 10, V(1, 2, 13)}, {2, 0, 10, V(1 + 10 * t, 2, 13)}, {0, -2, 4, V(1, 2 - 4 * t, 7)},
               {1, 1, 8, V(1 + 4 * t, 2 + 4 * t, 11)}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    VKBrick *last = root->GetFirstChild();
    while (last && last->GetNext()) last = last->GetNext();
    PutMark(c.x, c.y, c.z);
    VKBrick *mark = last ? last->GetNext() : root->GetFirstChild();
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(Near3(mark->GetAbsMatrix().t, c.at));
    VKAct *a = mark->GetFirstAct();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetActFactory(), QVExplosionGlowAct::Factory());
  }
}

}  // namespace show3dmap_test
}  // namespace
