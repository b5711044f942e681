// The console renderer with the engine's own resources: a texture,
// material and mesh written with the resource writers, loaded into the
// cache (which hands the texture to the renderer) and drawn by a model
// brick; deleting the texture flushes the texture memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "VK/vk3dsprite.h"
#include "VK/vkalloc.h"
#include "VK/vkfog.h"
#include "VK/vkbase.h"
#include "VK/vkbrick.h"
#include "VK/vkcoli.h"
#include "VK/vkprim.h"
#include "VK/vkcamera.h"
#include "VK/vkfile.h"
#include "VK/vkres.h"
#include "VK/vkgame.h"
#include "VK/vklight.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkobjwiz.h"
#include "VK/vktex.h"
#include "platform/ee/bus.h"
#include "platform/ee/trace.h"
#include "ps2r3d_fixture.h"
#include "tools/lib/gfxwriter.h"
#include "tools/lib/resourcewriter.h"

namespace {
namespace ps2r3d_res_test {

namespace {

struct MemFile : VKMemFile {
  explicit MemFile(const std::vector<uint8_t> &data) {
    char *buf = new char[data.size() ? data.size() : 1];
    if (!data.empty()) std::memcpy(buf, data.data(), data.size());
    SetBuffer(buf, (int)data.size());
  }
};

int32_t load(const char *cls, const std::string &name, const std::function<void(ChunkWriter &)> &body) {
  ChunkWriter w;
  ResourceWriter r(w);
  r.begin().record(cls, name, "", ResourceWriter::kCreate);
  body(w);
  r.end_record().end();
  MemFile f(w.bytes());
  int32_t id = 0;
  EXPECT_TRUE(f.ReadChunkID(id));
  vkCache->LoadResources(f);
  return vkCache->FindEntry((int32_t)ChunkWriter::fourcc(cls), name.c_str(), nullptr);
}

// A quad of corners (+-1, +-1) at depth z as a list of two triangles, one
// set of the named material.
MeshBody quad_mesh(float z, const std::string &material) {
  MeshBody mesh;
  mesh.vertices({{-1, -1, z}, {1, -1, z}, {-1, 1, z}, {1, 1, z}});
  mesh.triangles({{0, 2, 1}, {1, 2, 3}});
  MeshSet set;
  set.numVert = 4;
  set.numTri = 2;
  mesh.tset = std::vector<MeshSet>{set};
  mesh.mats = std::vector<GfxRef>{{"GMAT", material, ""}};
  return mesh;
}

class RenderResources : public ::testing::Test {
 protected:
  void SetUp() override {
    rs = &r3d::start_3d();
    if (!aVKChunkInfoAllocator.IsLive()) VKAllocator__InitAll();
    vkObjWizard.Load();
    for (auto &e : VKBase::ObjList) e = nullptr;
    for (auto &e : VKBase::ObjListMap) e = 0;
    game = std::make_unique<VKGame>();
    game->m_pRender = rs;
  }
  void TearDown() override {
    vkCache->EraseCache();
    game->m_pRender = nullptr;
    vkObjWizard.ReleaseMaps();
    game.reset();
  }
  // A shadow volume: a quad mesh with a material of its own (the pass
  // writes the shadow colour into it).
  static VKModel *ShadowVolume() {
    MaterialBody mat;
    mat.colors = std::array<float, 9>{0, 0, 0, 1, 1, 1, 0, 0, 0};
    load("GMAT", "shadow", [&](ChunkWriter &w) { WriteMaterial(w, mat); });
    MeshBody mesh = quad_mesh(0, "shadow");
    int32_t mid = load("GMDL", "volume", [&](ChunkWriter &w) { WriteMesh(w, mesh); });
    VKModel *vol = new VKModel;
    vol->SetMesh(mid);
    return vol;
  }
  PS2RenderSystem *rs = nullptr;
  std::unique_ptr<VKGame> game;
};

// A white 8 x 8 texture (with its size record) and a material whose one
// phase it is: drawn modulated, a texel shows the vertex colour doubled.
void load_white_material(const std::string &name) {
  std::vector<uint8_t> white(8 * 8 * 4, 255);
  for (size_t i = 3; i < white.size(); i += 4) white[i] = 128;
  TextureBody tex;
  tex.tga = TgaChunk{0, 8, 8, 32, {}};
  tex.zip = PackedImage(8, 8, 0, 1, {}, white);
  load("GTEX", name + ".tga", [&](ChunkWriter &w) { WriteTexture(w, tex); });
  MaterialBody mat;
  mat.phases = std::vector<GfxRef>{{"GTEX", name + ".tga", ""}};
  load("GMAT", name, [&](ChunkWriter &w) { WriteMaterial(w, mat); });
}

// A model of a white textured quad at depth 5 facing the camera, its
// normals toward it.
VKModel *white_quad_model() {
  load_white_material("white");
  MeshBody mesh = quad_mesh(5, "white");
  mesh.type = VKMTYP_NORMALS;
  mesh.norm.assign(4, {0, 0, -1});
  mesh.writeNorm = true;
  mesh.uv = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  mesh.writeUV = true;
  int32_t mid = load("GMDL", "lit", [&](ChunkWriter &w) { WriteMesh(w, mesh); });
  auto *model = new VKModel;
  model->SetMesh(mid);
  return model;
}

// A light brick of its own (no template: it lights with its own values),
// placed by `m` (its third row the way it shines).
VKLight *make_light(int32_t type, int32_t r, int32_t g, int32_t b, const VKMatrix &m, float start = 0.0f,
                    float end = 0.0f, int32_t group = 1) {
  auto *l = new VKLight;
  l->m_LightType = type;
  l->m_Red = r;
  l->m_Green = g;
  l->m_Blue = b;
  l->m_StartRange = start;
  l->m_EndRange = end;
  l->m_Group = group;
  l->SetRelMatrix(m);
  l->InvalidatePos();
  return l;
}

// A drawn colour component of the value e (0..255): the dither matrix
// adds -4..3 before the frame buffer keeps five bits.
bool shows(const rentest::Rgb &px, const rentest::Rgb &e) {
  auto ok = [](int x, int v) { return x >= ((std::max(v - 4, 0)) & ~7) && x <= ((std::min(v + 3, 255)) & ~7); };
  return ok(px.r, e.r) && ok(px.g, e.g) && ok(px.b, e.b);
}

VKMatrix placed(VKVect x, VKVect y, VKVect z, VKVect t) {
  VKMatrix m;
  m.vx = x;
  m.vy = y;
  m.vz = z;
  m.t = t;
  return m;
}

}  // namespace

TEST_F(RenderResources, TexturedModelBrickIsDrawnAndItsTextureLeavesWithIt) {
  std::vector<uint8_t> red(8 * 8 * 4);
  for (size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 128;
  TextureBody tex;
  tex.zip = PackedImage(8, 8, 0, 1, {}, red);
  int32_t tid = load("GTEX", "red.tga", [&](ChunkWriter &w) { WriteTexture(w, tex); });
  VKTexture *t = VKTextureOf(vkCache->GetRes(tid));
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->hwTex, nullptr);
  VKRendTex *rt = static_cast<VKRendTex *>(t->hwTex);
  EXPECT_EQ(rt->avg_alpha, 255u);
  EXPECT_EQ(rt->size_tmem, 32);
  EXPECT_EQ(rt->size_qw, 16);

  MaterialBody mat;
  mat.phases = std::vector<GfxRef>{{"GTEX", "red.tga", ""}};
  load("GMAT", "red", [&](ChunkWriter &w) { WriteMaterial(w, mat); });
  MeshBody mesh = quad_mesh(5, "red");
  mesh.uv = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  mesh.writeUV = true;
  int32_t mid = load("GMDL", "quad", [&](ChunkWriter &w) { WriteMesh(w, mesh); });
  ASSERT_NE(mid, 0);

  VKModel *model = new VKModel;
  model->SetMesh(mid);
  // Without baked light the untinted colour (128) shows the texel as it is.
  model->m_RenderSetting = 0x80862 & ~0x800;
  VKMatrix w = r3d::identity();
  rentest::render_frame(*rs, [&] { EXPECT_EQ(rs->RenderModel(model, w), 1); });
  EXPECT_TRUE(rentest::near(r3d::pixel(320, 256), 255, 0, 0));
  EXPECT_NE(rt->tm_p, nullptr);
  // A second frame finds the texture resident: no new upload epoch.
  int epoch = rs->tm_cnt;
  rentest::render_frame(*rs, [&] { rs->RenderModel(model, w); });
  EXPECT_EQ(rs->tm_cnt, epoch);
  delete model;
  // Releasing the texture empties the texture memory.
  vkCache->EraseCache();
  EXPECT_EQ(rs->tm_root->size, TM_TOP - FONT_ADDRESS);
  EXPECT_EQ(rs->m_pFirstTex->pNext, nullptr);
}

TEST(RenderTextures, PackedImagesGiveTheirRecords) {
  PS2RenderSystem &rs = rentest::start();
  struct Case {
    int w, h, psm, flags, extra;
    uint64_t key;
    int tmem, qw, twid, bwid;
  } cases[] = {
      {256, 256, 19, 0, 1024, 55, 256, 4096, 8, 4},  // 8-bit, 1 KB palette
      {64, 32, 19, 1, 768, 255, 32, 128, 6, 2},      // 8-bit, 768-byte palette; an even buffer width
      {32, 32, 0, 1, 0, 255, 32, 256, 5, 1},         // 32-bit opaque
      {32, 32, 0, 0, 0, 55, 32, 256, 5, 1},          // 32-bit with alpha
      {100, 20, 10, 0, 0, 255, 64, 250, 7, 2},       // 16-bit
      {16, 16, 0, 0x81, 0, 260, 32, 64, 4, 1},       // one-bit alpha mark
  };
  for (const Case &c : cases) {
    int bpp = c.psm == 19 ? 1 : (c.psm == 0 ? 4 : 2);
    std::vector<uint8_t> img(16 + (size_t)c.extra + (size_t)c.w * c.h * bpp);
    auto w32 = [&](size_t o, uint32_t v) { std::memcpy(&img[o], &v, 4); };
    w32(0, (uint32_t)c.w);
    w32(4, (uint32_t)c.h);
    img[8] = (uint8_t)c.psm;
    img[10] = (uint8_t)c.flags;
    VKRendTex *rt = rs.CreateRendTex(img.data(), (int32_t)img.size());
    ASSERT_NE(rt, nullptr) << c.w;
    EXPECT_EQ(rt->avg_alpha, c.key) << c.w;
    EXPECT_EQ(rt->size_tmem, c.tmem) << c.w;
    EXPECT_EQ(rt->size_qw, c.qw) << c.w;
    EXPECT_EQ(rt->tex.twid, c.twid) << c.w;
    EXPECT_EQ(rt->tex.bwid, c.bwid) << c.w;
    EXPECT_EQ(rt->pal_body != nullptr, c.psm == 19) << c.w;
    rs.LinkRendTex(rt);
    // Short images make no record.
    EXPECT_EQ(rs.CreateRendTex(img.data(), (int32_t)img.size() - 1), nullptr) << c.w;
  }
  // The chain runs in decreasing key after its head, newest first among
  // equals.
  std::vector<uint64_t> keys;
  for (VKRendTex *t = rs.m_pFirstTex; t; t = t->pNext) keys.push_back(t->avg_alpha);
  EXPECT_EQ(keys, (std::vector<uint64_t>{333, 260, 255, 255, 255, 55, 55}));
  while (VKRendTex *t = rs.m_pFirstTex->pNext) {
    rs.UnlinkRendTex(t);
    rs.DeleteHwTexture(t);
  }
  EXPECT_EQ(rs.CreateRendTex(nullptr, 0), nullptr);
}

// A header without texels makes a render target's record: nothing to
// upload, and neither loaded nor filled until its owner marks it.
TEST(RenderTextures, AHeaderAloneMakesARenderTarget) {
  PS2RenderSystem &rs = r3d::start_3d();
  const uint32_t header[4] = {256, 256, 0xA000A, 0};
  std::vector<uint8_t> img(16);
  std::memcpy(img.data(), header, 16);
  VKRendTex *rt = rs.CreateRendTex(img.data(), 16);
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->tex.pfor, 10);
  EXPECT_EQ(rt->size_tmem, 4 * 4 * 32);
  EXPECT_EQ(rt->size_qw, 0);
  EXPECT_EQ(rt->tex_body, nullptr);
  EXPECT_EQ(rt->notexturebody, 100);
  EXPECT_EQ(rs.tm_load(rt), 1);
  rs.tm_clear();
  rs.DeleteHwTexture(rt);
}

TEST(RenderTextures, LeastRecentlyUsedTexturesMakeRoomAcrossFrames) {
  PS2RenderSystem &rs = r3d::start_3d();
  // Five 256 x 256 32-bit textures of 1,024 blocks; four fit.
  std::vector<std::unique_ptr<r3d::PackedTex>> imgs;
  std::vector<VKRendTex *> tex;
  for (int i = 0; i < 5; i++) {
    imgs.push_back(std::make_unique<r3d::PackedTex>(256, 256, 0x80000000u | (uint32_t)i));
    VKRendTex *rt = rs.CreateRendTex(imgs.back()->bytes.data(), (int32_t)imgs.back()->bytes.size());
    ASSERT_NE(rt, nullptr);
    ASSERT_EQ(rt->size_tmem, 1024);
    tex.push_back(rt);
  }
  rentest::render_frame(rs, [&] {
    for (int i = 0; i < 4; i++) EXPECT_EQ(rs.tm_load(tex[(size_t)i]), 1);
  });
  rentest::render_frame(rs, [&] {
    EXPECT_EQ(rs.tm_load(tex[1]), 1);  // used again: no longer the oldest
    EXPECT_EQ(rs.tm_load(tex[4]), 1);
  });
  // The oldest unit, the free rest of the area (768 blocks), is too small
  // and its neighbour in address order holds the texture loaded last (the
  // current epoch, not a candidate); the next oldest, texture 0, makes room.
  EXPECT_EQ(tex[0]->tm_p, nullptr);
  for (int i : {1, 2, 3, 4}) EXPECT_NE(tex[(size_t)i]->tm_p, nullptr) << i;
  EXPECT_EQ(plat::gs_read_pixel(plat::PSMCT32, (uint32_t)tex[4]->tex.addr, 4, 3, 3), 0x80000004u);
  for (VKRendTex *t : tex) rs.DeleteHwTexture(t);
}

TEST_F(RenderResources, WaveShadowLayerTakesTheFramesTextureAndDrawsStripsTwice) {
  std::vector<uint8_t> white(8 * 8 * 4, 255);
  TextureBody tex;
  tex.zip = PackedImage(8, 8, 0, 1, {}, white);
  int32_t tid = load("GTEX", "wave.tga", [&](ChunkWriter &w) { WriteTexture(w, tex); });
  VKTexture *t = VKTextureOf(vkCache->GetRes(tid));
  ASSERT_NE(t, nullptr);
  auto *mt = new VKMultiTextureProps;
  mt->m_WaveShadow.AddResource(tid);
  mt->m_WSAlpha = 0.5f;
  MaterialBody mat;
  mat.colors = std::array<float, 9>{0, 0, 0, 0.5f, 0.5f, 0.5f, 0, 0, 0};
  for (bool strips : {true, false}) {
    // (Released with the previous mesh, the material is loaded again.)
    load("GMAT", "grey", [&](ChunkWriter &w) { WriteMaterial(w, mat); });
    MeshBody mesh = quad_mesh(5, "grey");
    if (strips) {
      // The same quad as one strip.
      MeshSet set = (*mesh.tset)[0];
      mesh.tset.reset();
      mesh.tri.clear();
      mesh.writeTri = false;
      mesh.triCount.reset();
      mesh.strip = std::vector<int16_t>{0, 1, 2, 3, -1};
      mesh.triIx = std::vector<uint16_t>{0, 3};
      set.firstStrip = 0;
      set.numStrip = 5;
      set.boxes.push_back(MeshSet::Box{5, {-1, -1, 5}, {1, 1, 5}});
      mesh.sset = std::vector<MeshSet>{set};
    }
    int32_t mid = load("GMDL", strips ? "wstrip" : "wlist", [&](ChunkWriter &w) { WriteMesh(w, mesh); });
    ASSERT_NE(mid, 0);
    VKModel *model = new VKModel;
    model->SetMesh(mid);
    model->m_RenderSetting = 0x80862 | 0x200000;
    VKMatrix w = r3d::identity();
    rentest::render_frame(*rs, [&] {
      EXPECT_EQ(rs->WavTex, t->hwTex);
      model->Render(w);
    });
    ASSERT_NE(model->GetHarm(), nullptr);
    EXPECT_EQ(rs->m_vertnum_last, strips ? 8 : 6) << strips;
    delete model;
  }
  EXPECT_EQ(t->zipTex[16 + 3], 64);  // the frame's alpha written into the texels
  delete mt;
  rentest::render_frame(*rs);
  EXPECT_EQ(rs->WavTex, nullptr);
}

TEST_F(RenderResources, ShadowVolumesAreQueuedTestedAndComposited) {
  VKModel *vol = ShadowVolume();
  VKMatrix at = r3d::identity(), away = r3d::identity();
  at.t = VKVect{0, 0, 5, 1};
  away.t = VKVect{0, 0, 5000, 1};
  VKFog fog;
  fog.m_FogStart = 1.0f;
  fog.m_FogEnd = 100.0f;
  rs->SetFog(&fog);  // the fog clip volume ends at 100
  rentest::render_frame(*rs, [&] {
    // Beyond the fog clip volume: not queued.
    rs->RenderShadow(&away, vol, &away, vol);
    EXPECT_EQ(rs->st_root, -1);
    for (int i = 0; i < 16; i++) rs->RenderShadow(&at, vol, &at, vol);
    EXPECT_EQ(rs->st_root, 14);  // the 16th is ignored
    plat::trace_capture(true);
    // Nearer than the fog start: full colour.
    rs->m_RealFogStart = 6.0f;
    EXPECT_EQ(rs->st_colour(at), 17);
    rs->m_RealFogStart = 1.0f;
    rs->m_RealFogEnd = 4.0f;
    EXPECT_EQ(rs->st_colour(at), 0);
    rs->m_RealFogEnd = 9.0f;  // depth 5 of 1..9: 35 x 0.5 x 0.502 = 8.8
    EXPECT_EQ(rs->st_colour(at), 8);
    rs->m_RealFogStart = 1.0f;  // 35 x 0.5 / 4.5 = 3.9: below 7 is nothing
    rs->m_RealFogEnd = 5.5f;
    EXPECT_EQ(rs->st_colour(at), 0);
    rs->m_RealFogStart = 1000000.0f;
    rs->m_RealFogEnd = 1000001.0f;
  });
  EXPECT_EQ(rs->st_root, -1);
  ASSERT_NE(rs->st_text.tm_p, nullptr);
  char shadow_frame[40];
  std::snprintf(shadow_frame, sizeof shadow_frame, "FRAME_1 %016llx",
                (unsigned long long)plat::gs_frame((uint32_t)rs->st_text.tex.addr / 32, 10, 10, 0));
  EXPECT_NE(plat::trace_take().find(shadow_frame), std::string::npos);
  plat::trace_capture(false);
  // The frame's drawing registers are back.
  const sceGsDrawEnv1 &env = odev ? pAAbuff->drawSmall1 : pAAbuff->drawSmall0;
  EXPECT_EQ(plat::gs_reg(plat::GS_FRAME_1), env.frame1);
  EXPECT_EQ(plat::gs_reg(plat::GS_SCISSOR_1), env.scissor1);
  // The shadow mesh's material took the shadow colour.
  VKMaterial *m = vol->GetMesh()->GetMaterial(0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->diffuse.r, 17);
  // No shadows: the frame buffer is not redirected.
  plat::trace_capture(true);
  rentest::render_frame(*rs);
  std::string t = plat::trace_take();
  plat::trace_capture(false);
  EXPECT_EQ(t.find(shadow_frame), std::string::npos);
  delete vol;
}

// The shadow's strength follows the depth of the ground below the caster:
// a ray 100 units straight down from the caster lowered by 0.2 finds the
// floor (a sensor in a group of mask 15); without one the caster's own
// lowered position counts. The view looks straight down, so the depth is the
// height below the camera.
TEST_F(RenderResources, TheShadowFadesByTheFloorTheRayFindsBelowTheCaster) {
  VKPrim::AddDefaultPrimChecks();
  VKModel *vol = ShadowVolume();
  // View depth = -world y: x stays, world y goes to -z, world z to y.
  VKMatrix view = r3d::identity();
  view.vy = VKVect{0, 0, -1, 0};
  view.vz = VKVect{0, 1, 0, 0};
  rs->SetMatrix(view);
  VKFog fog;
  fog.m_FogStart = 1.0f;
  fog.m_FogEnd = 19.0f;
  VKBrick root, floor;
  root.m_nFlags = 0x12 | VKF_MTXDIRTY;
  floor.m_nFlags = 0x12 | VKF_MTXDIRTY;
  root.AddChildLast(&floor);
  game->m_pRoot = &root;
  // The floor: one triangle facing up, under the caster.
  auto *slab = new VKPrimTriangle;
  slab->m_AttackGroup = 0;
  floor.AddClonePrim(slab);
  VKMatrix caster = r3d::identity();
  caster.t = VKVect{0, -2, 0, 1};
  struct Row {
    int32_t group;  // the floor's sensor group
    float top;      // the floor's top
    int colour;     // the shadow's colour
  } rows[] = {
      {1, -10.0f, 8},    // depth 10 of 1..19: 35 x 0.5 = 17.5, x 0.502 = 8.8
      {8, -10.0f, 8},    // every group of mask 15 is searched
      {1, -5.5f, 13},    // depth 5.5: 35 x 13.5 / 18 = 26.25, x 0.502 = 13.2
      {1, -15.0f, 3},    // depth 15: 35 x 4 / 18 = 7.8, x 0.502 = 3.9
      {1, -16.0f, 0},    // depth 16: 35 x 3 / 18 = 5.8, below 7: nothing
      {16, -10.0f, 16},  // a group outside the mask: the caster's own depth 2.2
      {1, -103.0f, 16},  // below the ray's 100 units
      {1, 5.0f, 16},     // above the caster
      {0, -10.0f, 16},   // no sensor group at all
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "group " << r.group << " top " << r.top);
    slab->m_SensorGroup = r.group;
    slab->p1 = VKVect{0, r.top, 50, 0};
    slab->p2 = VKVect{-50, r.top, -50, 0};
    slab->p3 = VKVect{50, r.top, -50, 0};
    floor.CalcPrimGroups();
    floor.InvalidatePos(0);
    rentest::render_frame(*rs, [&] {
      rs->SetFog(&fog);  // each frame's end lets the fog go
      rs->RenderShadow(&caster, vol, &caster, vol);
      EXPECT_EQ(rs->st_root, 0);
      EXPECT_EQ(rs->st_colour(caster), r.colour);
    });
    // The frame's pass gave the volume's material the same colour.
    VKMaterial *m = vol->GetMesh()->GetMaterial(0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->diffuse.r, r.colour);
  }
  game->m_pRoot = nullptr;
  floor.Remove();
  rs->SetMatrix(r3d::identity());
  delete vol;
}

TEST_F(RenderResources, StaticColoursAreTakenWhenTheModelIsQueued) {
  MaterialBody mat;
  mat.colors = std::array<float, 9>{0, 0, 0, 1, 1, 1, 0, 0, 0};
  load("GMAT", "white", [&](ChunkWriter &w) { WriteMaterial(w, mat); });
  int32_t mid = load("GMDL", "baked", [&](ChunkWriter &w) { WriteMesh(w, quad_mesh(5, "white")); });
  ASSERT_NE(mid, 0);
  VKModel *model = new VKModel;
  auto *props = static_cast<VKModelProps *>(model->CreateProps());
  ASSERT_NE(props, nullptr);
  model->m_pProps = props;
  ASSERT_EQ(model->GetModelProps(), props);
  model->SetMesh(mid);
  model->m_RenderSetting = 0x20 | 0x800;
  props->m_StaticColors.Reset(4);
  VKColorRGB *colors = props->m_StaticColors.GetArray();
  VKMatrix w = r3d::identity();
  const VKColorRGB green{0, 128, 0, 128}, red{128, 0, 0, 128};
  for (int frame = 0; frame < 2; frame++) {
    // What is drawn is what the list held when the model was queued, even
    // when it changes before the frame is drawn (the water cross-fade does
    // that, and so does a second model of the same template).
    rentest::render_frame(*rs, [&] {
      for (int i = 0; i < 4; i++) colors[i] = frame ? red : green;
      EXPECT_EQ(rs->RenderModel(model, w), 1);
      for (int i = 0; i < 4; i++) colors[i] = frame ? green : red;
    });
    rentest::Rgb px = r3d::pixel(320, 256);
    EXPECT_TRUE(rentest::near(px, frame ? 128 : 0, frame ? 0 : 128, 0)) << frame << " " << px.r << " " << px.g << " " << px.b;
  }
  // The template's list itself is never handed to DMA.
  EXPECT_EQ(plat::bus_addr(colors), 0u);
  // A list whose length is not the mesh's vertex count is not used: the
  // material colour shows.
  props->m_StaticColors.Reset(3);
  rentest::render_frame(*rs, [&] { rs->RenderModel(model, w); });
  EXPECT_TRUE(rentest::near(r3d::pixel(320, 256), 255, 255, 255));
  model->m_pProps = nullptr;
  delete props;
  delete model;
}

TEST_F(RenderResources, NonRepeatingWaterQueuesBothPassesWithTheirOwnArrays) {
  MaterialBody mat;
  mat.colors = std::array<float, 9>{0, 0, 0, 1, 1, 1, 0, 0, 0};
  load("GMAT", "water", [&](ChunkWriter &w) { WriteMaterial(w, mat); });
  MeshBody mesh = quad_mesh(100, "water");
  mesh.uv = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  mesh.writeUV = true;
  int32_t mid = load("GMDL", "lake", [&](ChunkWriter &w) { WriteMesh(w, mesh); });
  ASSERT_NE(mid, 0);
  VKModel *model = new VKModel;
  model->SetMesh(mid);
  model->m_RenderSetting = 0x20;
  model->m_ExtRenderSetting = VKERS_NOREPWATER;
  VKMesh *m = model->GetMesh();
  ASSERT_NE(m, nullptr);
  const VKTexPos *own_uv = m->m_pVertUV;
  VKMatrix w = r3d::identity();
  game->mtxCamera = r3d::identity();
  rentest::render_frame(*rs, [&] { model->Render(w); });
  // The model restores the mesh's arrays after queueing its second pass;
  // each queued pass keeps the arrays it was queued with.
  EXPECT_EQ(m->m_pVertUV, own_uv);
  ASSERT_EQ(rs->VKNumRendModel, 2);
  const VKRendModel &near_pass = rs->m_RendModels[0], &far_pass = rs->m_RendModels[1];
  EXPECT_EQ(near_pass.vu, own_uv);
  EXPECT_EQ(far_pass.vu, model->GetHarm());
  ASSERT_NE(near_pass.va, nullptr);
  ASSERT_NE(far_pass.va, nullptr);
  EXPECT_NE(near_pass.va, far_pass.va);
  // About 100 units away: the near pass fades out as the far one fades in.
  for (int i = 0; i < 4; i++) {
    EXPECT_GT(far_pass.va[i], 0.5f) << i;
    EXPECT_FLOAT_EQ(near_pass.va[i] + far_pass.va[i], 1.0f) << i;
  }
  delete model;
}

TEST_F(RenderResources, CameraGivesTheViewAndIsUnderWaterDownToItsWaterLevel) {
  VKCamera cam;
  cam.m_nFOV = 1.5707964f;
  cam.m_nRatio = 100;
  cam.m_NearPlane = 2.0f;
  cam.m_FarPlane = 500.0f;
  cam.m_WaterLevel = 3.0f;
  struct Case {
    int32_t flags;
    float y;
    int under;
  } cases[] = {
      {VKCAMERA_WATER, 3.0f, 1},  // at the water level
      {VKCAMERA_WATER, 2.0f, 1},
      {VKCAMERA_WATER, 3.5f, 0},
      {0, 2.0f, 0},  // not a water camera
  };
  for (const Case &c : cases) {
    cam.m_CameraFlags = c.flags;
    VKMatrix m = r3d::identity();
    m.t.y = c.y;
    cam.SetRelMatrix(m);
    // The stale world matrix is brought up to date before the height is read.
    cam.InvalidatePos();
    EXPECT_EQ(rs->SetCamera(&cam), 1);
    EXPECT_EQ(rs->CameraUnderWater(), c.under) << c.flags << " " << c.y;
  }
  EXPECT_NEAR(rs->m_aspect_x, 0.8660254f, 1e-5f);
  EXPECT_NEAR(rs->m_aspect_y, 1.1547005f, 1e-5f);
  EXPECT_EQ(rs->m_NearPlane, 2.0f);
  EXPECT_EQ(rs->m_FarPlane, 500.0f);
  EXPECT_EQ(rs->SetCamera(nullptr), 1);
}

// A textured quad facing the camera at depth 5 (normals toward the
// camera), drawn with the default render setting (baked light: it starts
// from black) and lit at draw time by the frame's lights of its dynamic
// groups. Per vertex each light adds its colour (0..255 x 0.502) times k:
// a point light k = N.L / d with L towards the light, a spot N.L (no
// division, no cone), a directional light N.dir, an ambient sphere 1, each
// times (end - d) / (end - start) within a range; the sum clamps at 128,
// and the texel (255) shows 255 x its whole part / 128. The lights sit on
// the view axis, so the four corners (at distance sqrt(18) from a point 4
// in front) agree.
TEST_F(RenderResources, DynamicLightsLightAModelByTheirKindRangeAndGroup) {
  VKModel *model = white_quad_model();
  ASSERT_NE(model->GetMesh(), nullptr);
  ASSERT_EQ((int32_t)model->m_RenderSetting, 0x80862);
  ASSERT_EQ((int32_t)model->m_DynamicLights, 1);
  const VKVect X{1, 0, 0, 0}, Y{0, 1, 0, 0}, Z{0, 0, 1, 0};
  const VKMatrix front = placed(X, Y, Z, VKVect{0, 0, 1, 1});        // 4 in front, shining at the quad
  const VKMatrix away = placed(X, -Y, -Z, VKVect{0, 0, 1, 1});       // the same place, turned away
  const float c60 = cosf(1.0471976f), s60 = sinf(1.0471976f);
  const VKMatrix tilted = placed(X, VKVect{0, c60, s60, 0}, VKVect{0, -s60, c60, 0}, VKVect{0, 0, 0, 1});
  struct L {
    int32_t type, r, g, b;
    VKMatrix m;
    float start, end;
    int32_t group;
  };
  struct Case {
    const char *what;
    std::vector<L> lights;
    int32_t mask;
    rentest::Rgb want;
  } cases[] = {
      // 128.01 x 4 / 4.2426 = 120.7
      {"white point", {{0, 255, 255, 255, front, 0, 0, 1}}, 1, {239, 239, 239}},
      // 100.4 x 0.9428 x (6 - 4.2426) / (6 - 2) = 41.6
      {"red point from 2 to 6", {{0, 200, 0, 0, front, 2, 6, 1}}, 1, {81, 0, 0}},
      // Its sphere (4 about z = 1) misses the quad's box (z = 5).
      {"point ending at 4", {{0, 255, 255, 255, front, 0, 4, 1}}, 1, {0, 0, 0}},
      // The sphere reaches the box, the corners (4.2426 away) lie beyond it.
      {"point ending at 4.2", {{0, 255, 255, 255, front, 0, 4.2f, 1}}, 1, {0, 0, 0}},
      // 15.06 x 4 = 60.2, whichever way the spot points.
      {"green spot turned away", {{1, 0, 30, 0, away, 0, 0, 1}}, 1, {0, 119, 0}},
      // 128.01 x cos 60 = 64.0
      {"blue directional at 60 degrees", {{2, 0, 0, 255, tilted, 0, 0, 1}}, 1, {0, 0, 127}},
      {"directional of another group", {{2, 0, 0, 255, tilted, 0, 0, 2}}, 1, {0, 0, 0}},
      {"the model's other group", {{2, 0, 0, 255, tilted, 0, 0, 2}}, 3, {0, 0, 127}},
      // 50.2 everywhere.
      {"grey ambient sphere", {{3, 100, 100, 100, front, 0, 0, 1}}, 1, {99, 99, 99}},
      // 120.7 + 50.2 clamps at 128.
      {"point and ambient", {{0, 255, 255, 255, front, 0, 0, 1}, {3, 100, 100, 100, front, 0, 0, 1}}, 1,
       {255, 255, 255}},
      // A negative colour takes light away: 120.7 - 50.2 in red.
      {"point less a red ambient", {{0, 255, 0, 0, front, 0, 0, 1}, {3, -100, 0, 0, front, 0, 0, 1}}, 1,
       {139, 0, 0}},
      {"no dynamic lights", {{0, 255, 255, 255, front, 0, 0, 1}}, 0, {0, 0, 0}},
  };
  VKMatrix w = r3d::identity();
  for (const Case &c : cases) {
    std::vector<VKLight *> lights;
    for (const L &l : c.lights) lights.push_back(make_light(l.type, l.r, l.g, l.b, l.m, l.start, l.end, l.group));
    model->m_DynamicLights = c.mask;
    rentest::render_frame(*rs, [&] {
      for (VKLight *l : lights) game->AddLight(l);
      EXPECT_EQ(rs->RenderModel(model, w), 1);
    });
    rentest::Rgb px = r3d::pixel(320, 256);
    EXPECT_TRUE(shows(px, c.want)) << c.what << ": " << px.r << " " << px.g << " " << px.b;
    for (VKLight *l : lights) VKBrick::DeleteTree(l);
    ASSERT_EQ(game->GetLightNum(), 0) << c.what;
  }
  delete model;
}

// The lit programs draw a lit model, the unlit ones a model no light
// reaches; a light that changes between frames changes the picture.
TEST_F(RenderResources, TheLitProgramsRunForALitModelAndFollowTheLightsColour) {
  VKModel *model = white_quad_model();
  VKLight *l = make_light(3, 0, 0, 0, r3d::identity());
  VKMatrix w = r3d::identity();
  auto programs = [&](int32_t red) {
    l->m_Red = red;
    plat::trace_capture(true);
    rentest::render_frame(*rs, [&] {
      game->AddLight(l);
      rs->RenderModel(model, w);
    });
    game->RemoveLight(l);
    std::string t = plat::trace_take();
    plat::trace_capture(false);
    return t;
  };
  std::string t = programs(200);  // the quad lies inside the clip volume: no fog, no blending
  EXPECT_NE(t.find("vu1: run 0x2190"), std::string::npos);  // vu_light
  EXPECT_EQ(t.find("vu1: run 0x3560"), std::string::npos);  // vu_gen
  rentest::Rgb px = r3d::pixel(320, 256);
  EXPECT_TRUE(shows(px, {199, 0, 0})) << px.r << " " << px.g << " " << px.b;
  t = programs(100);
  px = r3d::pixel(320, 256);
  EXPECT_TRUE(shows(px, {99, 0, 0})) << px.r << " " << px.g << " " << px.b;
  l->m_Group = 2;  // out of the model's groups: unlit
  t = programs(100);
  EXPECT_EQ(t.find("vu1: run 0x2190"), std::string::npos);
  EXPECT_NE(t.find("vu1: run 0x3560"), std::string::npos);
  EXPECT_TRUE(rentest::near(r3d::pixel(320, 256), 0, 0, 0));
  VKBrick::DeleteTree(l);
  delete model;
}

// A 3D sprite hands its light set to its model: with the default render
// setting and the baked-light bit its quad starts from black, and a light
// of its set lights it (the quad's normals face the camera).
TEST_F(RenderResources, A3dSpriteIsLitByTheLightsOfItsSet) {
  load_white_material("white");
  int32_t mat = vkCache->FindEntry((int32_t)ChunkWriter::fourcc("GMAT"), "white", nullptr);
  ASSERT_NE(mat, 0);
  auto *sprite = new VK3dSprite;
  sprite->m_MaterialID.m_ID.Change(mat);
  sprite->m_SpriteType = 1;
  sprite->m_Scale = 2.0f;
  sprite->m_RenderSetting = 0x80862;
  VKMatrix at = r3d::identity();
  at.t = VKVect{0, 0, 5, 1};
  sprite->SetRelMatrix(at);
  sprite->InvalidatePos();
  VKLight *l = make_light(2, 255, 128, 0, r3d::identity());  // shining along +z: straight at the quad
  struct Case {
    int32_t set;
    rentest::Rgb want;
  } cases[] = {{0, {0, 0, 0}}, {1, {255, 127, 0}}, {2, {0, 0, 0}}, {3, {255, 127, 0}}};
  for (const Case &c : cases) {
    sprite->m_DynamicLights = c.set;
    rentest::render_frame(*rs, [&] {
      game->AddLight(l);
      sprite->Render(sprite->GetAbsMatrix());
    });
    game->RemoveLight(l);
    rentest::Rgb px = r3d::pixel(320, 256);
    EXPECT_TRUE(shows(px, c.want)) << c.set << ": " << px.r << " " << px.g << " " << px.b;
  }
  VKBrick::DeleteTree(l);
  delete sprite;
}

}  // namespace ps2r3d_res_test
}  // namespace
