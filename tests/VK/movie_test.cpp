// Movies ("GMOV"): the frame buffers, each packet kind, the playing act
// driving a camera and a property over frames, skipping and the movie-mode
// acts.
#include <gtest/gtest.h>

#include <cmath>

#include "VK/animtest.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmovie.h"
#include "VK/vkskel.h"

namespace {
namespace movie_test {

namespace {

// A game whose skip question the test answers.
class SkipGame : public VKGame {
 public:
  int skip = 0;
  int CheckSkipMovie() override { return skip; }
};

MoviePacket Packet(const std::string &type, uint32_t target, int32_t flags) {
  MoviePacket p;
  p.type = type;
  p.target = target;
  p.flags = flags;
  return p;
}

int32_t LoadMovie(const MovieBody &b, const std::string &name = "movie") {
  return LoadResource("GMOV", name, [&](ChunkWriter &w) { WriteMovie(w, b); });
}

const float kDeg = 0.017453292f;

}  // namespace

class Movies : public Anim {
 protected:
  void SetUp() override {
    Anim::SetUp();
    game.reset();
    game = std::make_unique<SkipGame>();
    game->m_pRender = &render;
    game->m_pFileSys = &files;
  }
  SkipGame &Game() { return static_cast<SkipGame &>(*game); }
  // Plays one frame of packets over an object list.
  void PlayFrame(const std::vector<MoviePacket> &packets, const std::vector<int32_t> &ids) {
    MovieFrame f;
    f.packets = packets;
    std::vector<uint8_t> bytes = MovieFrameBytes(f);
    VKPropMovie list;
    for (int32_t id : ids) list.Add(id);
    VKMovie m;
    m.Play(&list, bytes.data(), (int32_t)bytes.size());
  }
};

TEST_F(Movies, FramesAndVersions) {
  for (int32_t v : {VKMOVIE_VERSION_1, VKMOVIE_VERSION_2}) {
    MovieBody b;
    b.version = v;
    b.frames.resize(3);
    b.frames[1].packets.push_back(Packet("MSSG", 0, 0));
    VKMovie *m = Res<VKMovie>(LoadMovie(b, "m" + std::to_string(v)));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetClassId(), VKCLASS_GMOV);
    EXPECT_EQ(m->GetFrameNum(), 3);
    EXPECT_EQ(m->m_FrameSizes[0], 12);
    EXPECT_EQ(m->m_FrameSizes[1], 28);
    int32_t size;
    std::memcpy(&size, m->m_Frames[1], 4);
    EXPECT_EQ(size, 28);  // the buffer starts with the frame's size
  }
  MovieBody bad;
  bad.version = 19991006;
  EXPECT_DEBUG_EXIT(LoadMovie(bad), 1, "Load error: Invalid movie version.\n");
  EXPECT_DEBUG_EXIT(LoadResource("GMOV", "big",
                                 [](ChunkWriter &w) { w.i32(VKMOVIE_VERSION_1).begin("FRML").i32(1).i32(1000).end(); }),
                    1, "Load error: ");
  // Broken packets end their frame; nothing is read outside it.
  MovieFrame f;
  f.packets = {Packet("TMTX", 0, 2).fs({1, 2, 3}), Packet("TMTX", 0, 2).fs({4, 5, 6})};
  f.packets[1].size = 1 << 20;
  VKBrick *b = MakeBrick(VKBrickFactoryInstance, 5);
  for (int cut : {0, 3, 11, 12, 20}) {
    std::vector<uint8_t> bytes = MovieFrameBytes(f);
    VKPropMovie list;
    list.Add(5);
    VKMovie m;
    m.Play(&list, bytes.data(), cut ? cut : (int32_t)bytes.size());
  }
  ExpectVec(b->mtx.m_Value.t, 1, 2, 3);
}

TEST_F(Movies, UnknownPacketsAreSkippedBySize) {
  VKBrick *a = MakeBrick(VKBrickFactoryInstance, 5);
  VKBrick *c = MakeBrick(VKBrickFactoryInstance, 6);
  PlayFrame({Packet("TMTX", 0, 2).fs({1, 2, 3}), Packet("XXXX", 0, 2).fs({9, 9, 9, 9}),
             Packet("TMTX", 1, 2).fs({4, 5, 6})},
            {5, 6});
  ExpectVec(a->mtx.m_Value.t, 1, 2, 3);
  ExpectVec(c->mtx.m_Value.t, 4, 5, 6);
}

TEST_F(Movies, MatrixPackets) {
  VKBrick *b = MakeBrick(VKBrickFactoryInstance, 5);
  b->mtx.m_Value.ZRot(1.0f);
  VKMatrix before = b->mtx.m_Value;
  b->GetAbsMatrix();
  PlayFrame({Packet("TMTX", 0, 2).fs({1, 2, 3})}, {5});
  ExpectVec(b->mtx.m_Value.t, 1, 2, 3);
  ExpectVec(b->mtx.m_Value.vx, before.vx.x, before.vx.y, before.vx.z);
  EXPECT_TRUE(b->IsOnFlag(VKF_MTXDIRTY));
  PlayFrame({Packet("TMTX", 0, 3).fs({0, 1, 0, -1, 0, 0, 0, 0, 1, 7, 8, 9})}, {5});
  ExpectVec(b->mtx.m_Value.vx, 0, 1, 0);
  ExpectVec(b->mtx.m_Value.t, 7, 8, 9);
  PlayFrame({Packet("TMTX", 0, 1).fs({1, 0, 0, 0, 1, 0, 0, 0, 1})}, {5});
  ExpectVec(b->mtx.m_Value.vx, 1, 0, 0);
  ExpectVec(b->mtx.m_Value.t, 7, 8, 9);
  // Short payloads, missing objects and indices outside the list: nothing.
  PlayFrame({Packet("TMTX", 0, 3).fs({5, 5}), Packet("TMTX", 1, 2).fs({1, 1, 1}), Packet("TMTX", 0, 2).fs({2, 2, 2})},
            {5, 77});
  ExpectVec(b->mtx.m_Value.t, 2, 2, 2);
  PlayFrame({Packet("TMTX", 3, 2).fs({3, 3, 3})}, {5});
  ExpectVec(b->mtx.m_Value.t, 2, 2, 2);
}

TEST_F(Movies, BonePackets) {
  SkeletonBody s;
  s.trans = {{0, 0, 0}};
  s.root = std::make_unique<BoneBody>();
  s.root->rots = {{0, 0, 0, 1}};
  s.root->verts = {{1, 0, 0}};
  s.root->vids = {0};
  s.root->child = std::make_unique<BoneBody>();
  s.root->child->rots = {{0, 0, 0, 1}};
  s.root->child->verts = {{0, 1, 0}};
  s.root->child->vids = {1};
  int32_t skel = LoadResource("SKEL", "s", [&](ChunkWriter &w) { WriteSkeleton(w, s); });
  MeshBody mb;
  mb.vertices({{0, 0, 0}, {0, 0, 0}});
  int32_t mesh = LoadMesh("m", mb);
  auto *m = MakeBrick<VKSkeletonModel>(VKSkeletonModelFactoryInstance, 5);
  m->m_idSkel.m_ID.Change(skel);
  m->SetMesh(mesh);
  m->OnLoad();
  // Equal halves: bone 0 of the model; skinning starts.
  PlayFrame({Packet("BONE", 0x00000000, 2).fs({5, 0, 0})}, {5, 1, 0});
  EXPECT_EQ(m->IsAnimating(), 1);
  EXPECT_TRUE(m->GetMesh()->m_pHwAddr & VKMTYP_SKINNED);
  ExpectVec(m->m_pBones[0].m_mGlobal.t, 5, 0, 0);
  ExpectVec(m->GetMesh()->m_pVertPos[0], 6, 0, 0);
  // Bone index 1 holds bone number 1: the child, without the hierarchy.
  PlayFrame({Packet("BONE", 0x00010000, 3).fs({0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 2})}, {5, 1, 0});
  ExpectVec(m->GetMesh()->m_pVertPos[1], -1, 0, 2);
  ExpectVec(m->GetMesh()->m_pVertPos[0], 6, 0, 0);
  // Rotation rows alone keep the bone's translation.
  PlayFrame({Packet("BONE", 0x00010000, 1).fs({1, 0, 0, 0, 1, 0, 0, 0, 1})}, {5, 1, 0});
  ExpectVec(m->GetMesh()->m_pVertPos[1], 0, 1, 2);
  // Entry 0 under another index, a bone number beyond the bones, an index
  // outside the list, no flags: nothing.
  for (uint32_t target : {0x00020000u, 0x00030000u, 0x00090000u}) {
    PlayFrame({Packet("BONE", target, 2).fs({9, 9, 9})}, {5, 1, 0, 4});
    ExpectVec(m->m_pBones[0].m_mGlobal.t, 5, 0, 0);
  }
  PlayFrame({Packet("BONE", 0, 0).fs({9, 9, 9})}, {5});
  ExpectVec(m->m_pBones[0].m_mGlobal.t, 5, 0, 0);
  // An object that is no skinned model.
  VKBrick *plain = MakeBrick(VKBrickFactoryInstance, 6);
  PlayFrame({Packet("BONE", 0, 2).fs({9, 9, 9})}, {6});
  ExpectVec(plain->mtx.m_Value.t, 0, 0, 0);
}

TEST_F(Movies, CameraPacketsAndSwitch) {
  auto *cam = MakeBrick<VKCamera>(VKCameraFactoryInstance, 5);
  auto *other = MakeBrick<VKCamera>(VKCameraFactoryInstance, 6);
  // Angles and translation; the camera becomes active.
  PlayFrame({Packet("CAMR", 0, 12).fs({0, 1.5707963f, 0, 1, 2, 3})}, {5});
  VKMatrix e;
  e.MakeIdentity();
  e.YRot(1.5707963f);
  ExpectVec(cam->mtx.m_Value.vx, e.vx.x, e.vx.y, e.vx.z);
  ExpectVec(cam->mtx.m_Value.t, 1, 2, 3);
  EXPECT_EQ(game->GetActiveCamera(), cam);
  // Already active: the game is not asked again.
  game->m_idActualCamera = 999;
  PlayFrame({Packet("CAMR", 0, 8).fs({4, 5, 6})}, {5});
  ExpectVec(cam->mtx.m_Value.t, 4, 5, 6);
  ExpectVec(cam->mtx.m_Value.vx, e.vx.x, e.vx.y, e.vx.z);  // angles kept without flag 4
  EXPECT_EQ(game->m_idActualCamera, 999);
  // A camera marked for deletion does not become active.
  other->SetFlag(VKF_DELETE);
  PlayFrame({Packet("TCAM", 0, 4).fs({0, 0, 0, 0, 0, 5})}, {6});
  EXPECT_EQ(game->GetActiveCamera(), cam);
  other->ClrFlag(VKF_DELETE);
  // Eye and target, then a roll.
  PlayFrame({Packet("TCAM", 0, 12).fs({1, 0, 0, 1, 0, 5, 0.5f})}, {6});
  VKMatrix l;
  l.MakeIdentity();
  l.LookAt(V(0, 0, 5));
  l.ZRot(0.5f);
  ExpectVec(other->mtx.m_Value.vx, l.vx.x, l.vx.y, l.vx.z);
  ExpectVec(other->mtx.m_Value.t, 1, 0, 0);
  EXPECT_EQ(game->GetActiveCamera(), other);
  // Field of view from the screen's shape.
  render.SetScreenDim(640, 480);
  other->m_nRatio = 120;
  PlayFrame({Packet("CAMX", 0, 0).f(0.8f)}, {6});
  EXPECT_NEAR(other->m_nFOV, 0.8f * std::sqrt(120.0 * 480 / (640 * 100.0)), 1e-6f);
  float slope = other->m_RatioX;
  VKCamera probe;
  probe.m_nFOV = (float)other->m_nFOV;
  probe.m_nRatio = 120;
  probe.InitValues();
  EXPECT_FLOAT_EQ(slope, probe.m_RatioX);
  // A brick that is no camera is not touched.
  MakeBrick(VKBrickFactoryInstance, 7);
  PlayFrame({Packet("CAMX", 0, 0).f(0.8f)}, {7});
}

TEST_F(Movies, PropertyPackets) {
  auto *cam = MakeBrick<VKCamera>(VKCameraFactoryInstance, 5);
  PlayFrame({Packet("PROP", 0, 0).name("m_nFOV").f(45), Packet("PROP", 0, 0).name("m_nRatio").f(77.9f),
             Packet("PROP", 0, 0).name("m_FarPlane").f(250.5f), Packet("PROP", 0, 0).name("m_Nope").f(3),
             Packet("PROP", 0, 0).name("m_nFlags").f(3)},
            {5});
  EXPECT_FLOAT_EQ(cam->m_nFOV, 45 * kDeg);
  EXPECT_EQ(cam->m_nRatio, 77);
  EXPECT_FLOAT_EQ(cam->m_FarPlane, 250.5f);
  EXPECT_FALSE(cam->IsOnFlag(VKF_DELETE));  // other kinds are ignored
  // A three-character name pads to four bytes: the value at offset 4.
  MoviePacket p = Packet("PROP", 0, 0).name("abc").f(1);
  EXPECT_EQ(p.payload.size(), 8u);
  // A name without its terminator is ignored.
  MoviePacket bad = Packet("PROP", 0, 0);
  bad.payload = {'m', '_', 'n', 'F'};
  PlayFrame({bad}, {5});
  EXPECT_FLOAT_EQ(cam->m_nFOV, 45 * kDeg);
}

TEST_F(Movies, ControlPackets) {
  VKBrick *b = MakeBrick(VKBrickFactoryInstance, 5);
  ProbeAct *act = Probe(b, 6);
  act->SetFlag(VKF_ACTIVE);
  act->SetOldFlag(VKF_ACTIVE);
  PlayFrame({Packet("CTRL", 0, 1), Packet("CTRL", 1, 1)}, {5, 6});
  EXPECT_TRUE(b->IsOnFlag(VKF_DELETE));
  EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
  // Flag 1 clear: an act template's instance is activated.
  VKActProps at;
  at.m_nType = ProbeActFactoryInstance.m_nType;
  at.m_nID = 6;
  game->MapList[6] = &at;
  PlayFrame({Packet("CTRL", 0, 0)}, {6});
  EXPECT_EQ(act->m_nHits, 1);
  game->MapList[6] = nullptr;
  // Templates that do not exist: nothing.
  PlayFrame({Packet("CTRL", 0, 0)}, {40});
  // A brick template is created with its subtree under its parent
  // template's instance, made first; without a parent template nothing.
  VKBrickProps parent, child, orphan;
  for (auto [t, id] : {std::pair{&parent, 20}, {&child, 21}, {&orphan, 22}}) {
    t->m_nType = VKBrickFactoryInstance.m_nType;
    t->m_nID = id;
    game->MapList[id] = t;
  }
  child.m_Parent = 20;
  parent.m_FirstChild = 21;
  PlayFrame({Packet("CTRL", 0, 0), Packet("CTRL", 1, 0)}, {21, 22});
  auto *made = static_cast<VKBrick *>(VKBase::GetObj(21));
  auto *above = static_cast<VKBrick *>(VKBase::GetObj(20));
  ASSERT_NE(made, nullptr);
  ASSERT_NE(above, nullptr);
  EXPECT_EQ(made->GetParent(), above);
  EXPECT_EQ(VKBase::GetObj(22), nullptr);
  VKBrick::DeleteTree(above);  // while its templates exist
  for (int id : {20, 21, 22}) game->MapList[id] = nullptr;
}

TEST_F(Movies, PlayActDrivesCameraAndPropertyOverFrames) {
  auto *cam = MakeBrick<VKCamera>(VKCameraFactoryInstance, 5);
  VKBrick *owner = MakeBrick(VKBrickFactoryInstance, 1);
  MovieBody mb;
  for (int f = 0; f < 3; f++) {
    MovieFrame fr;
    fr.packets.push_back(Packet("CAMR", 0, 8).fs({0, 0, (float)(10 * f)}));
    fr.packets.push_back(Packet("PROP", 0, 0).name("m_nFOV").f((float)(30 + 10 * f)));
    mb.frames.push_back(fr);
  }
  int32_t res = LoadMovie(mb);
  ProbeAct *onSkip = Probe(owner, 50);
  struct Case {
    const char *what;
    int32_t setMode, canSkip, skipAt;
    int32_t frames;       // executed frames until the act ends
    float z;              // camera z afterwards
    bool movieAfter;      // game flag 8 after the act ended
    int32_t skipHits;
  } cases[] = {
      {"plays every frame, ends one frame after the last", 3, 1, -1, 4, 20, false, 0},
      {"set only: the flag stays", 1, 1, -1, 4, 20, true, 0},
      {"skipped on the second frame: the last frame at once", 3, 1, 1, 2, 20, false, 1},
      {"skip requests ignored", 3, 0, 0, 4, 20, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    game->ClrFlag(VKGAME_MOVIE);
    Game().skip = 0;
    onSkip->m_nHits = 0;
    auto *a = MakeAct<VKPlayMovie>(VKPlayMovieFactoryInstance, owner);
    auto *t = Template<VKPlayMovieProps>(a);
    t->m_Movie.m_ID.Change(res);
    t->m_ObjList.Add(5);
    t->m_SetMode = c.setMode;
    t->m_CanSkip = c.canSkip;
    t->m_OnSkip = 50;
    a->Activate(0);
    EXPECT_TRUE(game->IsMovie());
    int32_t frames = 0;
    while (a->IsOnFlag(VKF_ACTIVE) && frames < 10) {
      if (frames == c.skipAt) Game().skip = 1;
      a->Execute();
      frames++;
      if (frames == 1 && c.skipAt != 0) {
        // Frame 0 plays in the first executed frame.
        EXPECT_FLOAT_EQ(cam->mtx.m_Value.t.z, 0);
        EXPECT_FLOAT_EQ(cam->m_nFOV, 30 * kDeg);
        EXPECT_EQ(game->GetActiveCamera(), cam);
      }
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_FLOAT_EQ(cam->mtx.m_Value.t.z, c.z);
    EXPECT_FLOAT_EQ(cam->m_nFOV, 50 * kDeg);
    EXPECT_EQ(game->IsMovie() != 0, c.movieAfter);
    EXPECT_EQ(onSkip->m_nHits, c.skipHits);
  }
  // A movie of no frames, or no object list, ends on the first execution.
  MovieBody empty;
  int32_t none = LoadMovie(empty, "empty");
  for (int32_t which : {none, res}) {
    auto *a = MakeAct<VKPlayMovie>(VKPlayMovieFactoryInstance, owner);
    auto *t = Template<VKPlayMovieProps>(a);
    t->m_Movie.m_ID.Change(which);
    if (which == none) t->m_ObjList.Add(5);
    a->Activate(0);
    a->Execute();
    EXPECT_FALSE(a->IsOnFlag(VKF_ACTIVE));
  }
}

TEST_F(Movies, MovieModeActs) {
  VKBrick *owner = MakeBrick(VKBrickFactoryInstance, 1);
  auto *on = MakeAct<VKSetMovie>(VKSetMovieFactoryInstance, owner);
  on->Activate(0);
  EXPECT_TRUE(game->IsMovie());
  EXPECT_FALSE(on->IsOnFlag(VKF_ACTIVE));
  auto *off = MakeAct<VKSetMovie>(VKSetMovieFactoryInstance, owner);
  Template<VKSetMovieProps>(off)->m_On = 0;
  off->Activate(0);
  EXPECT_FALSE(game->IsMovie());

  ProbeAct *target = Probe(owner, 50);
  auto *check = MakeAct<VKCheckSkipMovie>(VKCheckSkipMovieFactoryInstance, owner);
  Template<VKCheckSkipMovieProps>(check)->m_OnSkip = 50;
  check->Activate(0);
  Game().skip = 1;
  check->Execute();  // not in movie mode: nothing
  EXPECT_TRUE(check->IsOnFlag(VKF_ACTIVE));
  game->SetFlag(VKGAME_MOVIE);
  Game().skip = 0;
  check->Execute();
  EXPECT_EQ(target->m_nHits, 0);
  Game().skip = 1;
  check->Execute();
  EXPECT_EQ(target->m_nHits, 1);
  EXPECT_FALSE(check->IsOnFlag(VKF_ACTIVE));
}

TEST_F(Movies, Registration) {
  EXPECT_NE(vkObjWizard.FindPropFactory("VKPropMovie"), nullptr);
  for (const char *cls : {"VKPlayMovie", "VKSetMovie", "VKCheckSkipMovie"}) {
    VKActFactory *f = vkObjWizard.FindActFactory(cls);
    ASSERT_NE(f, nullptr) << cls;
    EXPECT_EQ(f->GetOwner(), &VKBrickFactoryInstance);
  }
  for (const char *n : {"m_Movie", "m_ObjList", "m_SetMode", "m_CanSkip", "m_OnSkip"}) {
    VKPropInfo *d = vkObjWizard.FindPropInfo("VKPlayMovie", n, 0);
    ASSERT_NE(d, nullptr) << n;
    EXPECT_EQ(d->m_Inst, nullptr) << n;
  }
  EXPECT_EQ(vkObjWizard.FindPropInfo("VKPlayMovie", "m_ObjList", 0)->m_pPropClass, &VKPropMovieFactoryInstance);
  VKPlayMovieProps p;
  EXPECT_EQ(p.m_SetMode, 3);
  EXPECT_EQ(p.m_CanSkip, 1);
}

}  // namespace movie_test
}  // namespace
