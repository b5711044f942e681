// The game object's services: creation from templates, cameras and
// visibility, the frame's lights and fogs, merging, restoring, the level life
// cycle, the counter and the language selector, and the render and sound
// interfaces' base results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "VK/emptymap.h"
#include "VK/memfsys.h"
#include "VK/traceclasses.h"
#include "VK/vkcamera.h"
#include "VK/vkcounter.h"
#include "VK/vkfog.h"
#include "VK/vkinput.h"
#include "VK/vklight.h"
#include "VK/vkmap.h"
#include "VK/vkpairs.h"
#include "VK/vkprim.h"
#include "VK/vkrender.h"
#include "VK/vksound.h"
#include "VK/vksstor.h"

namespace {
namespace game_test {

namespace {

class Game : public FrameLoop {};

// Root [1]; resident [2] (flag 0x400) with a resident child [3] and a
// controlled child [4] holding acts [5] (inactive) and [6] (active); kept
// inactive brick [7]; controlled [8] with children [9] and act [10].
std::vector<uint8_t> CreateLevel() {
  LevelWriter l;
  BrickRecord(l.t, "BRTR", "TraceBrick", 1, 0x32);
  BrickRecord(l.t, "CHBR", "TraceBrick", 2, 0x432);
  BrickRecord(l.t, "CHBR", "TraceBrick", 3, 0x32).end();
  BrickRecord(l.t, "CHBR", "TraceBrick", 4, 0x22);
  TraceActRecord(l.t, 5, 0, TM_PLAIN);
  TraceActRecord(l.t, 6, 2, TM_PLAIN);
  l.t.end().end();
  BrickRecord(l.t, "CHBR", "TraceBrick", 7, 0xB0).end();
  BrickRecord(l.t, "CHBR", "TraceBrick", 8, 0x20);
  TraceActRecord(l.t, 10, 0, TM_PLAIN);
  BrickRecord(l.t, "CHBR", "TraceBrick", 9, 0x20).end();
  l.t.end();
  l.t.end();
  return l.bytes();
}

}  // namespace

// The template tree in preorder: a last child leads up to the next sibling
// of the nearest ancestor that has one, below the walk's root only.
TEST_F(Game, TemplatesWalkInPreorder) {
  Run(CreateLevel());
  std::vector<int32_t> ids;
  for (VKBrickProps *t = game->GetMapRoot(); t; t = t->GetNextPO(game->GetMapRoot())) ids.push_back(t->m_nID);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4, 7, 8, 9}));
  ids.clear();
  for (VKBrickProps *t = VKGetBrickProps(2); t; t = t->GetNextPO(VKGetBrickProps(2))) ids.push_back(t->m_nID);
  EXPECT_EQ(ids, (std::vector<int32_t>{2, 3, 4}));
}

TEST_F(Game, CreatingFromTemplates) {
  Run(CreateLevel());
  ASSERT_NE(Brick(3), nullptr);  // resident: made at start
  EXPECT_EQ(Brick(4), nullptr);
  // An act's id makes its owner with all its acts.
  EXPECT_EQ(game->Create(5), 1);
  ASSERT_NE(Brick(4), nullptr);
  EXPECT_EQ(Brick(4)->GetParent(), Brick(2));
  EXPECT_EQ(Brick(4)->GetNumActs(), 2);
  EXPECT_EQ(game->Create(9999), 0);
  EXPECT_EQ(game->Create(0), 0);
  // An existing brick comes back as it is; a kept inactive one is switched on.
  VKBrick *kept = Brick(7);
  ASSERT_NE(kept, nullptr);
  EXPECT_FALSE(kept->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(game->Create(VKGetBrickProps(7)), kept);
  EXPECT_TRUE(kept->IsOnFlag(VKF_ACTIVE));
  VKBrick *four = Brick(4);
  VKAct *fourAct = four->GetFirstAct();
  EXPECT_EQ(game->Create(VKGetBrickProps(4)), four);  // an active brick is reused
  EXPECT_EQ(Brick(4)->GetNumActs(), 2);
  // An inactive brick without the keep flag stays as it is, and a new brick
  // with acts of its own takes the id, under the same parent.
  four->ClrFlag(VKF_ACTIVE);
  VKBrick *again = game->Create(VKGetBrickProps(4));
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, four);
  EXPECT_EQ(Brick(4), again);
  EXPECT_EQ(VKGetBrickProps(4)->m_pCreated, again);
  EXPECT_FALSE(four->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(four->GetParent(), Brick(2));
  EXPECT_EQ(again->GetParent(), Brick(2));
  EXPECT_EQ(again->GetNumActs(), 2);
  EXPECT_EQ(four->GetNumActs(), 2);
  ASSERT_NE(again->GetFirstAct(), nullptr);
  EXPECT_NE(again->GetFirstAct(), fourAct);
  EXPECT_EQ(VKBase::GetObj(5), again->GetFirstAct());
  // A request for an act of it now makes nothing more: the new brick is active.
  EXPECT_EQ(game->Create(5), 1);
  EXPECT_EQ(Brick(4), again);
  // CreateRecursive makes what is missing below an existing brick.
  VKBrick *eight = game->Create(VKGetBrickProps(8));
  EXPECT_EQ(eight->GetNumChildren(), 0);
  EXPECT_EQ(game->CreateRecursive(VKGetBrickProps(8), game->GetRoot()), eight);
  EXPECT_EQ(eight->GetFirstChild(), Brick(9));
  EXPECT_EQ(eight->GetNumActs(), 1);
  EXPECT_EQ(game->CreateResidents(VKGetBrickProps(8)), nullptr);
  EXPECT_EQ(game->GetMapObj(0), nullptr);
  EXPECT_EQ(game->GetMapObj(VK_OBJ_NUM), nullptr);
}

namespace {

// Root [1] with cameras: [2] under an inactive brick [3]; [4] and [5].
std::vector<uint8_t> CameraLevel() {
  LevelWriter l;
  BrickRecord(l.t, "BRTR", "VKBrick", 1, 0x32);
  BrickRecord(l.t, "CHBR", "VKBrick", 3, 0x30);
  BrickRecord(l.t, "CHBR", "VKCamera", 2, 0x32).end();
  l.t.end();
  BrickRecord(l.t, "CHBR", "VKCamera", 4, 0x32).end();
  BrickRecord(l.t, "CHBR", "VKCamera", 5, 0x32).end();
  l.t.end();
  return l.bytes();
}

}  // namespace

TEST_F(Game, CamerasAreFoundAmongActiveBricks) {
  Run(CameraLevel());
  EXPECT_EQ(game->GetActiveCamera(), Brick(4));  // the first active one
  EXPECT_EQ(game->m_idActualCamera, 4);
  game->m_idActualCamera = 5;
  EXPECT_EQ(game->GetCamera(game->GetRoot()), Brick(5));
  game->m_idActualCamera = 99;  // none matches: the last one found
  EXPECT_EQ(game->GetCamera(game->GetRoot()), Brick(5));
  EXPECT_EQ(game->GetCamera(Brick(2)), Brick(2));
  EXPECT_EQ(game->GetCamera(nullptr), nullptr);
  game->SetActiveCamera(2);
  EXPECT_EQ(game->GetActiveCamera(), Brick(2));
  game->SetActiveCamera(3);  // not a camera: searched, and no camera has that id
  EXPECT_EQ(game->GetActiveCamera(), Brick(5));
  EXPECT_EQ(game->m_idActualCamera, 5);
  // A destroyed active camera is replaced, never left dangling.
  game->SetActiveCamera(4);
  VKBrick::DeleteTree(Brick(4));
  EXPECT_EQ(game->GetActiveCamera(), Brick(5));
  game->SetActiveCamera(2);
  delete Brick(3);
  EXPECT_EQ(game->GetActiveCamera(), Brick(5));
  game->Execute();
  EXPECT_EQ(game->mtxCamera.t.x, 0.0f);
}

// Init registers the default pair tests (collisions work from the first
// frame) and takes the first map kind when none was set; a set one stays.
TEST_F(Game, InitRegistersThePairTestsAndTakesAMapKind) {
  // The table is class-wide: kept and given back as it was.
  const int32_t savedNum = VKPrim::m_PrimTypeNum;
  std::vector<int32_t> savedTypes(VKPrim::m_PrimTypes, VKPrim::m_PrimTypes + VKPRIM_TYPES);
  std::vector<VKPrimCheckFunc *> savedFuncs(&VKPrim::m_PrimFuncs[0][0],
                                            &VKPrim::m_PrimFuncs[0][0] + VKPRIM_TYPES * VKPRIM_TYPES);
  VKPrim::m_PrimTypeNum = 0;
  game->m_pMap = nullptr;
  game->Init();
  EXPECT_EQ(VKPrim::m_PrimTypeNum, 7);
  const int s = VKPrim::GetTypeIndex(VKPrimSphereFactoryInstance.m_nType);
  const int b = VKPrim::GetTypeIndex(VKPrimBoxFactoryInstance.m_nType);
  ASSERT_EQ(s, 1);
  ASSERT_EQ(b, 4);
  EXPECT_EQ(VKPrim::m_PrimFuncs[s][s], &VKCP_SphereXPointSphere);
  EXPECT_EQ(VKPrim::m_PrimFuncs[b][b], &VKCP_BoxXBox);
  EXPECT_EQ(game->m_pMap, VKMap::gMapList);
  VKMap *chosen = game->m_pMap;
  game->Init();
  EXPECT_EQ(game->m_pMap, chosen);
  EXPECT_EQ(VKPrim::m_PrimTypeNum, 7);
  VKPrim::m_PrimTypeNum = savedNum;
  std::copy(savedTypes.begin(), savedTypes.end(), VKPrim::m_PrimTypes);
  std::copy(savedFuncs.begin(), savedFuncs.end(), &VKPrim::m_PrimFuncs[0][0]);
}

// Creation on request: a brick with flag 0x400 brings its resident children
// (not its controlled ones); without it none come. A child is made under
// its parent's existing brick, even an inactive one; CreateRecursive makes
// the acts that went missing.
TEST_F(Game, CreationBringsWhatTheTemplatesAskFor) {
  LevelWriter l;
  BrickRecord(l.t, "BRTR", "VKBrick", 1, 0x32);
  BrickRecord(l.t, "CHBR", "TraceBrick", 20, 0x422);
  BrickRecord(l.t, "CHBR", "TraceBrick", 21, 0x32).end();
  BrickRecord(l.t, "CHBR", "TraceBrick", 22, 0x22).end();
  l.t.end();
  BrickRecord(l.t, "CHBR", "TraceBrick", 23, 0x22);
  BrickRecord(l.t, "CHBR", "TraceBrick", 24, 0x32).end();
  l.t.end();
  BrickRecord(l.t, "CHBR", "TraceBrick", 25, 0x32);
  BrickRecord(l.t, "CHBR", "TraceBrick", 26, 0x22);
  TraceActRecord(l.t, 27, 2, TM_PLAIN);
  l.t.end();
  l.t.end();
  l.t.end();
  Run(l.bytes());
  EXPECT_EQ(game->Create(20), 1);
  ASSERT_NE(Brick(21), nullptr);
  EXPECT_EQ(Brick(21)->GetParent(), Brick(20));
  EXPECT_EQ(Brick(22), nullptr);
  EXPECT_EQ(game->Create(23), 1);
  EXPECT_EQ(Brick(24), nullptr);
  VKBrick *parent = Brick(25);
  parent->ClrFlag(VKF_ACTIVE);
  EXPECT_EQ(game->Create(26), 1);
  EXPECT_EQ(Brick(25), parent);
  EXPECT_EQ(Brick(26)->GetParent(), parent);
  VKAct::DeleteAct(static_cast<VKAct *>(VKBase::GetObj(27)));
  ASSERT_EQ(VKBase::GetObj(27), nullptr);
  EXPECT_EQ(game->CreateRecursive(VKGetBrickProps(26), parent), Brick(26));
  ASSERT_NE(VKBase::GetObj(27), nullptr);
  EXPECT_EQ(static_cast<VKAct *>(VKBase::GetObj(27))->GetOwner(), Brick(26));
}

// The search for a camera ends at the first one met depth first: one inside
// an earlier active brick comes before a later top-level one.
TEST_F(Game, ACameraInsideAnEarlierBrickIsTheOneTaken) {
  LevelWriter l;
  BrickRecord(l.t, "BRTR", "VKBrick", 1, 0x32);
  BrickRecord(l.t, "CHBR", "VKBrick", 3, 0x32);
  BrickRecord(l.t, "CHBR", "VKCamera", 2, 0x32).end();
  l.t.end();
  BrickRecord(l.t, "CHBR", "VKCamera", 4, 0x32).end();
  l.t.end();
  Run(l.bytes());
  EXPECT_EQ(game->GetActiveCamera(), Brick(2));
  EXPECT_EQ(game->m_idActualCamera, 2);
}

// The last template id in use, below the first dynamic id (10,240) or over
// all of them; -1 when none.
TEST_F(Game, TheLastTemplateIdsInUse) {
  struct Case {
    std::vector<int32_t> ids;
    int32_t lastStatic, last;
  } cases[] = {{{}, -1, -1},
               {{1}, 1, 1},
               {{3, 10239}, 10239, 10239},
               {{3, 10240}, 3, 10240},
               {{10240, VK_OBJ_NUM - 1}, -1, VK_OBJ_NUM - 1}};
  VKBrickProps stand;
  for (const Case &c : cases) {
    for (int32_t id : c.ids) game->MapList[id] = &stand;
    EXPECT_EQ(game->FindLastUsedStaticID(), c.lastStatic) << c.ids.size();
    EXPECT_EQ(game->FindLastUsedID(), c.last) << c.ids.size();
    for (int32_t id : c.ids) game->MapList[id] = nullptr;
  }
}

TEST_F(Game, VisibilityTestsTheBoxAgainstTheView) {
  VKBox box{-1, -1, -1, 1, 1, 1};
  EXPECT_EQ(game->IsVisible(box, Translation(0, 0, -50)), 1);  // no camera
  auto *cam = new VKCamera;
  game->m_pCamera = cam;
  game->mtxView.MakeIdentity();  // camera at the origin looking along +z
  EXPECT_EQ(game->IsVisible(box, Translation(0, 0, 10)), 1);
  EXPECT_EQ(game->IsVisible(box, Translation(0, 0, -10)), 0);    // behind
  EXPECT_EQ(game->IsVisible(box, Translation(0, 0, 2000)), 0);   // beyond the far plane
  EXPECT_EQ(game->IsVisible(box, Translation(100, 0, 10)), 0);   // off to the right
  EXPECT_EQ(game->IsVisible(VKBox{-100, -1, 5, 100, 1, 6}, Translation(0, 0, 0)), 1);
  // Out-codes of single points.
  EXPECT_EQ(cam->Clip(VKVect{0, 0, 0.5f, 0}), 0);
  EXPECT_EQ(cam->Clip(VKVect{0, 0, 0.49f, 0}), 1);
  EXPECT_EQ(cam->Clip(VKVect{-10, 10, 1, 0}), 4 | 16);
  delete cam;
  EXPECT_EQ(game->GetActiveCamera(), nullptr);
}

TEST_F(Game, TheFramesLightAndFogTables) {
  auto *light = new VKLight;
  auto *fog = new VKFog;
  for (int i = 0; i < VKGAME_MAXLIGHTS + 1; i++) game->AddLight(light);
  for (int i = 0; i < VKGAME_MAXFOGS + 1; i++) game->AddFog(fog);
  EXPECT_EQ(game->GetLightNum(), VKGAME_MAXLIGHTS);
  EXPECT_EQ(game->GetFogNum(), VKGAME_MAXFOGS);
  game->m_nLightNum = game->m_nFogNum = 0;
  auto *other = new VKLight;
  game->AddLight(light);
  game->AddLight(other);
  game->AddFog(fog);
  game->RemoveFog(fog);
  EXPECT_EQ(game->GetFogNum(), 0);
  game->AddFog(fog);
  game->RemoveLight(light);
  EXPECT_EQ(game->GetLightNum(), 1);
  EXPECT_EQ(game->GetLights()[0], other);
  game->RemoveLight(light);  // absent: nothing changes
  EXPECT_EQ(game->GetLightNum(), 1);
  delete other;
  delete fog;
  EXPECT_EQ(game->GetLightNum(), 0);
  EXPECT_EQ(game->GetFogNum(), 0);
  delete light;
  // Executing lights and fogs register themselves each frame.
  LevelWriter l;
  BrickRecord(l.t, "BRTR", "VKBrick", 1, 0x32);
  BrickRecord(l.t, "CHBR", "VKLight", 2, 0x32).end();
  BrickRecord(l.t, "CHBR", "VKFog", 3, 0x32).end();
  BrickRecord(l.t, "CHBR", "VKLight", 4, 0x30).end();  // inactive
  l.t.end();
  Run(l.bytes());
  game->Execute();
  EXPECT_EQ(game->GetLightNum(), 1);
  EXPECT_EQ(game->GetLightProps()[0], static_cast<VKBrick *>(Brick(2))->GetProps());
  EXPECT_EQ(game->GetFogNum(), 1);
  game->Execute();
  EXPECT_EQ(game->GetLightNum(), 1);
}

// Lights and fogs register in the frame's tables as they run; one deleted
// later in the same frame leaves its entry, and the entries behind it move
// down in both light tables together, so each light keeps its own template
// (its colour) for the frame's drawing.
TEST_F(Game, ALightDeletedInTheFrameTakesItsTemplateEntryAlong) {
  LevelWriter l;
  BrickRecord(l.t, "BRTR", "TraceBrick", 1, 0x32);
  const int32_t reds[] = {10, 20, 30, 40};
  for (int32_t i = 0; i < 4; i++)
    l.t.brick("CHBR", "VKLight", 2 + i).prop("VKBrick", "m_nFlags").i32(0x32).prop("VKLight", "m_Red").i32(reds[i])
        .body().end();
  for (int32_t id : {6, 7, 8}) BrickRecord(l.t, "CHBR", "VKFog", id, 0x32).end();
  BrickRecord(l.t, "CHBR", "TraceBrick", 9, 0x32);
  TraceActRecord(l.t, 10, 2, TM_DELETE, 3, 1);  // the second light, in frame 1
  TraceActRecord(l.t, 11, 2, TM_DELETE, 7, 1);  // the second fog
  l.t.end();
  l.t.end();
  Run(l.bytes());
  auto *second = static_cast<VKLight *>(Brick(3));
  ASSERT_NE(second, nullptr);
  VKLightProps *t2 = static_cast<VKLightProps *>(Brick(2)->GetProps());
  VKLightProps *t4 = static_cast<VKLightProps *>(Brick(4)->GetProps());
  VKLightProps *t5 = static_cast<VKLightProps *>(Brick(5)->GetProps());
  game->Execute();
  ASSERT_EQ(Brick(3), nullptr);
  ASSERT_EQ(game->GetLightNum(), 3);
  EXPECT_EQ(game->GetLights()[0], Brick(2));
  EXPECT_EQ(game->GetLights()[1], Brick(4));
  EXPECT_EQ(game->GetLights()[2], Brick(5));
  EXPECT_EQ(game->GetLightProps()[0], t2);
  EXPECT_EQ(game->GetLightProps()[1], t4);
  EXPECT_EQ(game->GetLightProps()[2], t5);
  ASSERT_EQ(game->GetFogNum(), 2);
  EXPECT_EQ(game->GetFogs()[0], Brick(6));
  EXPECT_EQ(game->GetFogs()[1], Brick(8));
  // Prepared for a model, the lights show their own colours.
  VKLocalLight out[4];
  VKMatrix world, inverse;
  world.MakeIdentity();
  inverse.MakeIdentity();
  ASSERT_EQ(VKPrepareLights(out, 4, 1, world, inverse, nullptr, game->GetLightNum(), game->GetLights(),
                            game->GetLightProps()),
            3);
  EXPECT_FLOAT_EQ(out[0].lc[0], 10 * 0.502f);
  EXPECT_FLOAT_EQ(out[1].lc[0], 30 * 0.502f);
  EXPECT_FLOAT_EQ(out[2].lc[0], 40 * 0.502f);
}

// The base level load ends the map kind's level and takes the level's name.
TEST_F(Game, ALoadTakesTheNameAndEndsTheMapsLevel) {
  struct CountingMap : EmptyMap {
    int exits = 0;
    void Exit() override { exits++; }
  };
  VKMap *saved = game->m_pMap;
  VKMap *head = VKMap::gMapList;
  {
    CountingMap map;
    game->m_pMap = &map;
    game->levels["named"] = CreateLevel();
    EXPECT_EQ(game->LoadGame("named"), 1);
    EXPECT_STREQ(game->GetName(), "named");
    EXPECT_EQ(map.exits, 1);
    game->m_pMap = saved;
  }
  VKMap::gMapList = head;
}

TEST_F(Game, StartAndStopBracketALevel) {
  game->SetFlag(VKGAME_NOTRIGGERS | VKGAME_PAUSED | VKGAME_MOVIE | VKGAME_IMMORTALITY);
  __vkrnd = 77;
  Run(CreateLevel());
  EXPECT_EQ(game->GetFlags(), VKGAME_RUNNING | VKGAME_IMMORTALITY);
  EXPECT_EQ(__vkrnd, 1u);
  EXPECT_EQ(VKNextRandom(), 41);
  EXPECT_EQ(VKNextRandom(), 18467);
  EXPECT_NE(game->GetRoot(), nullptr);
  game->Stop();
  EXPECT_FALSE(game->IsRunning());
  EXPECT_EQ(game->GetRoot(), nullptr);
  EXPECT_EQ(game->GetMapRoot(), nullptr);
  EXPECT_EQ(game->FindLastUsedID(), -1);
  EXPECT_TRUE(Has(TakeTrace(), "sound stop all"));
  game->Stop();  // a second time does nothing
  EXPECT_EQ(TakeTrace(), "");
}

TEST_F(Game, RestoreRebuildsTheTreesFromTheTemplates) {
  Run(CameraLevel());
  game->SetActiveCamera(5);
  VKBrick *old = Brick(5);
  game->Restore("none");
  EXPECT_NE(game->GetRoot(), nullptr);
  EXPECT_NE(Brick(5), nullptr);
  EXPECT_EQ(game->GetActiveCamera(), Brick(5));
  EXPECT_EQ(game->GetFlags() & VKGAME_NOTRIGGERS, 0);
  (void)old;
}

// A restore from a file that opens reads the static storage from it (a
// length, then the items) before the trees are made again, so the new
// bricks find what was saved.
TEST_F(Game, RestoreReadsTheStorageFromItsFile) {
  Run(CameraLevel());
  const int32_t pearls = 7;
  ASSERT_EQ(vkStorage.Backup("pearls", 0, 4, &pearls), 1);
  std::vector<uint8_t> file(4 + (size_t)vkStorage.m_nEnd);
  std::memcpy(file.data(), &vkStorage.m_nEnd, 4);
  std::memcpy(file.data() + 4, vkStorage.m_pBuf, (size_t)vkStorage.m_nEnd);
  vkStorage.Delete("pearls");
  ASSERT_EQ(vkStorage.HasKey("pearls"), 0);
  MemFileItem saved("saved.bin", file.data(), (unsigned int)file.size());
  VKFileSystem *fs = game->m_pFileSys;
  game->m_pFileSys = &memFileSys;
  memFileSys.Init();
  game->Restore("saved.bin");
  game->m_pFileSys = fs;
  int32_t back = 0;
  EXPECT_EQ(vkStorage.Restore("pearls", &back), 1);
  EXPECT_EQ(back, 7);
  EXPECT_NE(Brick(5), nullptr);
  vkStorage.Delete("pearls");
}

TEST_F(Game, MergingMovesTheNewTemplatesIntoTheWorldTree) {
  Run(CreateLevel());
  // A second file merged: its world root's act and two children.
  LevelWriter l;
  BrickRecord(l.t, "BRTR", "VKBrick", 1, 0x32);
  TraceActRecord(l.t, 2, 0, TM_PLAIN);
  BrickRecord(l.t, "CHBR", "TraceBrick", 3, 0x32).end();
  BrickRecord(l.t, "CHBR", "TraceBrick", 4, 0x32).end();
  l.t.end();
  TestFile f(l.bytes());
  VKBrickProps *world = nullptr, *screen = nullptr;
  VKLoadGame(f, 1, (unsigned int)VKChunkTag("VKED"), VK_FILE_VERSION, world, screen);
  ASSERT_NE(world, nullptr);
  std::vector<int32_t> newIds;
  for (VKBrickProps *c = world->GetFirstChild(); c; c = c->GetNext()) newIds.push_back(c->m_nID);
  ASSERT_EQ(newIds.size(), 2u);
  VKBrick *two = Brick(2);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(game->MergeTemplates(world, screen, VKGetBrickProps(2)), 1);
  EXPECT_EQ(two->GetProps(), nullptr);  // its brick no longer names the replaced template
  std::vector<int32_t> children;
  for (VKBrickProps *c = game->GetMapRoot()->GetFirstChild(); c; c = c->GetNext()) children.push_back(c->m_nID);
  EXPECT_EQ(children, (std::vector<int32_t>{newIds[0], newIds[1], 7, 8}));
  EXPECT_EQ(VKGetBrickProps(2), nullptr);  // the replaced template and its subtree are gone
  EXPECT_EQ(VKGetBrickProps(3), nullptr);
  EXPECT_NE(game->GetMapRoot()->GetFirstAct(), nullptr);
  vkObjWizard.ReleaseMaps();
  EXPECT_EQ(game->MergeGame(nullptr, nullptr), 0);
  EXPECT_EQ(game->MergeGame("unopenable", nullptr), 0);
  // Read from a file, with a template to replace that is no child of the
  // world root (9 is under 8): nothing is replaced and the new children go
  // last, in their order.
  LevelWriter more;
  BrickRecord(more.t, "BRTR", "VKBrick", 1, 0x32);
  BrickRecord(more.t, "CHBR", "TraceBrick", 3, 0x32).end();
  BrickRecord(more.t, "CHBR", "TraceBrick", 4, 0x32).end();
  more.t.end();
  const std::vector<uint8_t> bytes = more.bytes();
  MemFileItem merged("merge.bin", bytes.data(), (unsigned int)bytes.size());
  VKFileSystem *fs = game->m_pFileSys;
  game->m_pFileSys = &memFileSys;
  memFileSys.Init();
  EXPECT_EQ(game->MergeGame("merge.bin", VKGetBrickProps(9)), 1);
  game->m_pFileSys = fs;
  children.clear();
  for (VKBrickProps *c = game->GetMapRoot()->GetFirstChild(); c; c = c->GetNext()) children.push_back(c->m_nID);
  ASSERT_EQ(children.size(), 6u);
  EXPECT_EQ(std::vector<int32_t>(children.begin(), children.begin() + 4),
            (std::vector<int32_t>{newIds[0], newIds[1], 7, 8}));
  EXPECT_NE(VKGetBrickProps(9), nullptr);
  EXPECT_EQ(VKGetBrickProps(children[4])->m_nType, TraceBrickFactoryInstance.m_nType);
  EXPECT_LT(children[4], children[5]);
  // Nothing to merge: the world tree stays as it is.
  EXPECT_EQ(game->MergeTemplates(nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(game->GetMapRoot()->GetFirstChild()->m_nID, newIds[0]);
}

TEST_F(Game, CounterStepsFireOnReachingTheTerminal) {
  struct Case {
    float value, terminal, mul, add;
    std::vector<int> fired;
  };
  const Case cases[] = {
      {0, 1, 1, 1, {1, 1, 0}},      // 0->1, 1->2 fire; 2->3 does not
      {3, 1, 1, -1, {0, 1, 1, 0}},  // 3->2 no; 2->1, 1->0 yes; 0->-1 no
      {1, 1, 1, 0, {1, 1, 1}},      // staying on the terminal fires every time
  };
  for (const Case &c : cases) {
    VKCounter counter;
    counter.m_nValue = c.value;
    counter.m_nTerminal = c.terminal;
    std::vector<int> fired;
    for (size_t i = 0; i < c.fired.size(); i++) fired.push_back(counter.Count(c.mul, c.add, 0));
    EXPECT_EQ(fired, c.fired);
  }
  // With a range the engine's random number is added.
  VKCounter counter;
  counter.m_nTerminal = 1000;
  __vkrnd = 1;
  counter.Count(0, 0, 10);
  EXPECT_EQ((float)counter.m_nValue, 1.0f);  // 41 mod 10
}

TEST_F(Game, LanguageSelectorKeepsOnlyTheCurrentLanguage) {
  LevelWriter l;
  BrickRecord(l.t, "BRTR", "VKBrick", 1, 0x32);
  l.t.act("VKLanguageSelector", 2).prop("VKAct", "m_nFlags").i32(2);
  l.t.prop("VKLanguageSelector", "m_Group").ints({10, 11, 12}).end();  // three entries only
  BrickRecord(l.t, "CHBR", "TraceBrick", 10, 0xB2).end();  // kept
  BrickRecord(l.t, "CHBR", "TraceBrick", 11, 0x32).end();
  BrickRecord(l.t, "CHBR", "TraceBrick", 12, 0x22).end();  // controlled
  l.t.end();
  game->m_Language = 2;
  Run(l.bytes());
  game->Execute();
  std::string f = TakeTrace();
  EXPECT_TRUE(Has(f, "brick 12 activate"));
  EXPECT_TRUE(Has(f, "brick 11 destroyed"));
  ASSERT_NE(Brick(10), nullptr);
  EXPECT_FALSE(Brick(10)->IsOnFlag(VKF_ACTIVE));
  game->Execute();
  EXPECT_FALSE(Brick(10)->IsOnFlag(VKF_ACTIVE));  // stays inactive
  EXPECT_FALSE(Brick(10)->IsOnFlag(VKF_DELETE));
  game->m_Language = 4;  // no entry: the others go, nothing is made
  game->Execute();
  EXPECT_TRUE(Has(TakeTrace(), "brick 12 destroyed"));
}

// What the start-up asks for: the render system at the head of the list
// when no class is named, the registered sound system, and an input system
// of the inputs asked for; each call says whether it got one.
TEST_F(Game, TheSystemsTheStartUpAsksFor) {
  EXPECT_EQ(game->CreateRenderSystem(0), 1);
  EXPECT_EQ(game->GetRenderSystem(), vkRenderSystemList);
  EXPECT_EQ(game->CreateSoundSystem(), 1);
  EXPECT_EQ(game->GetSoundSystem(), vkSoundSystem);
  VKSoundSystem *saved = vkSoundSystem;
  vkSoundSystem = nullptr;
  EXPECT_EQ(game->CreateSoundSystem(), 0);
  vkSoundSystem = saved;
  EXPECT_EQ(game->CreateInputSystem(2, 8), 1);
  EXPECT_NE(game->GetInput(1), nullptr);
  EXPECT_EQ(game->GetInput(2), nullptr);
  game->SetRenderSystem(&render);
}

TEST_F(Game, RenderAndSoundBaseResults) {
  EXPECT_EQ(game->CreateRenderSystem(VKFourCC("TRRS")), 1);
  EXPECT_EQ(game->GetRenderSystem(), &render);
  EXPECT_EQ(game->CreateRenderSystem(VKFourCC("NONE")), 0);
  VKNullRenderSystem null_render;
  EXPECT_EQ(game->CreateRenderSystem(VKFourCC("VKRS")), 1);  // the null render system
  VKRenderSystem *base = game->GetRenderSystem();
  EXPECT_EQ(base->GetClassId(), VKFourCC("VKRS"));
  EXPECT_EQ(base->CreateTexture(nullptr), 0);
  EXPECT_STREQ(base->GetTexOutFmtFile(), "deffmt.txt");
  EXPECT_EQ(base->ChangeFOV(0.5f), 0.5f);
  int w = 0, h = 0;
  base->GetScreenDim(w, h);
  EXPECT_EQ(w * 1000 + h, 640480);
  float ax = 0, ay = 0;
  base->GetAspect(1.5707964f, ax, ay, 0.75f);  // tan 45 degrees = 1, s = sqrt(0.75 * 4 / 3) = 1
  EXPECT_FLOAT_EQ(ax, 1.0f);
  EXPECT_FLOAT_EQ(ay, 1.0f);
  EXPECT_EQ(base->Init(), 1);
  base->OpenWindow(640, 480);
  base->Exit();
  EXPECT_EQ(base->Initialized() + base->Opened(), 0);
  EXPECT_EQ(sound.GetMusicVolume(), 1000);
  EXPECT_EQ(sound.IsPlaying(1), 0);
  EXPECT_EQ(vkSoundSystem, &sound);
  sound.OnRestore();
  EXPECT_EQ(TakeTrace(), "sound stop all\n");
}

}  // namespace game_test
}  // namespace
