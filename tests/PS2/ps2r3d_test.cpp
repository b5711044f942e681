// The renderer's 3D path in headless frames in virtual time: models queued
// through the render queues, drawn by the VU1 programs into the GS frame
// buffer, read back.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>

#include "VK/vkfog.h"
#include "platform/ee/trace.h"
#include "platform/gs/gs.h"
#include "platform/vu1/vu1.h"

#include "ps2r3d_fixture.h"

namespace {
namespace ps2r3d_test {

using namespace r3d;
using rentest::near;

namespace {

// Pixel of the camera-space point (x, y, z) with the 90-degree camera.
int px(float x, float z) { return 320 + (int)(0.8660254f * 320.0f * x / z); }
int py(float y, float z) { return 256 - (int)(0.8660254f * 256.0f * 1.3333334f * y / z); }

}  // namespace

TEST(Render3D, UnlitQuadLandsWhereTheCameraSeesIt) {
  PS2RenderSystem &rs = start_3d();
  Mesh m = quad(-1, -1, 1, 1, 5, colour_mat(64, 0, 0));
  VKMatrix w = identity();
  rentest::render_frame(rs, [&] { EXPECT_EQ(rs.RenderModelDesc(m.desc(), w), 1); });
  EXPECT_TRUE(near(pixel(320, 256), 127, 0, 0));
  EXPECT_TRUE(near(pixel(px(-0.9f, 5), py(0.9f, 5)), 127, 0, 0));
  EXPECT_TRUE(near(pixel(px(-1.2f, 5), 256), 0, 0, 0));
  EXPECT_TRUE(near(pixel(320, py(1.2f, 5)), 0, 0, 0));
  EXPECT_EQ(rs.GetVertNum(), 6);
}

TEST(Render3D, LitTexturedQuadModulatesTheTextureByTheLightSum) {
  PS2RenderSystem &rs = start_3d();
  TexturedMat red(rs, 0x800000FFu);  // red, opaque key
  ASSERT_NE(red.rt, nullptr);
  Mesh m = quad(-1, -1, 1, 1, 5, red.mat);
  VKLocalLight light;
  light.type = VK_LIGHT_DIRECTIONAL;
  light.ln = VKVect{0, 0, -1, 0};
  light.lc[0] = light.lc[1] = light.lc[2] = 64.0f;
  VKRendModelDesc d = m.desc();
  d.light_num = 1;
  d.lights = &light;
  VKMatrix w = identity();
  // Baked-light models start from black: the texel (255) times 64 / 128.
  rentest::render_frame(rs, [&] { rs.RenderModelDesc(d, w); });
  EXPECT_TRUE(near(pixel(320, 256), 127, 0, 0));
  EXPECT_TRUE(near(pixel(px(1.2f, 5), 256), 0, 0, 0));
}

TEST(Render3D, NearerGeometryWinsWhateverTheQueueOrder) {
  PS2RenderSystem &rs = start_3d();
  Mesh nearq = quad(-1, -1, 1, 1, 4, colour_mat(0, 64, 0));
  Mesh farq = quad(-2, -2, 2, 2, 6, colour_mat(64, 0, 0));
  VKMatrix w = identity();
  for (int order = 0; order < 2; order++) {
    rentest::render_frame(rs, [&] {
      rs.RenderModelDesc((order ? farq : nearq).desc(), w);
      rs.RenderModelDesc((order ? nearq : farq).desc(), w);
    });
    EXPECT_TRUE(near(pixel(320, 256), 0, 127, 0)) << order;
    EXPECT_TRUE(near(pixel(px(1.8f, 6), 256), 127, 0, 0)) << order;
  }
}

TEST(Render3D, TransparentModelsAreDrawnBackToFront) {
  PS2RenderSystem &rs = start_3d();
  Mesh nearq = quad(-1, -1, 1, 1, 4, colour_mat(0, 64, 0, 0.5f));
  Mesh farq = quad(-2, -2, 2, 2, 8, colour_mat(64, 0, 0, 0.5f));
  VKMatrix w = identity();
  rentest::render_frame(rs, [&] {
    rs.RenderModelDesc(nearq.desc(), w);
    rs.RenderModelDesc(farq.desc(), w);
  });
  // Far red at half strength first, then near green over it at half.
  rentest::Rgb c = pixel(320, 256);
  EXPECT_TRUE(near(c, 32, 64, 0)) << c.r << " " << c.g << " " << c.b;
}

TEST(Render3D, GeometryCrossingTheScreenEdgeIsClipped) {
  PS2RenderSystem &rs = start_3d();
  Mesh m = quad(-40, -1, 0.5f, 1, 5, colour_mat(64, 64, 64));
  VKMatrix w = identity();
  rentest::render_frame(rs, [&] { rs.RenderModelDesc(m.desc(), w); });
  EXPECT_TRUE(near(pixel(2, 256), 127, 127, 127));
  EXPECT_TRUE(near(pixel(px(0.4f, 5), 256), 127, 127, 127));
  EXPECT_TRUE(near(pixel(px(0.6f, 5), 256), 0, 0, 0));
  EXPECT_TRUE(near(pixel(638, 256), 0, 0, 0));
  // A quad reaching behind the eye is cut at the near plane.
  Mesh floor;
  floor.vp = {VKVect{-1, -1, -5, 0}, VKVect{1, -1, -5, 0}, VKVect{-1, -1, 20, 0}, VKVect{1, -1, 20, 0}};
  floor.vu.assign(4, VKTexPos{0, 0});
  floor.ta = {0, 2, 1, 1, 2, 3};
  floor.sets = quad(0, 0, 1, 1, 1, colour_mat(0, 0, 64)).sets;
  floor.fit_box();
  rentest::render_frame(rs, [&] { rs.RenderModelDesc(floor.desc(), w); });
  EXPECT_TRUE(near(pixel(320, 500), 0, 0, 127));
  EXPECT_TRUE(near(pixel(320, 100), 0, 0, 0));
}

TEST(Render3D, FogBlendsTowardsTheFogColourOverItsRange) {
  PS2RenderSystem &rs = start_3d();
  Mesh m = quad(-1, -1, 1, 1, 7, colour_mat(64, 64, 64));
  VKMatrix w = identity();
  VKFog fog;
  fog.m_FogStart = 2.0f;
  fog.m_FogEnd = 12.0f;
  fog.m_nFogRed = 0;
  fog.m_nFogGreen = 0;
  fog.m_nFogBlue = 198;  // 200 on the screen: (198 & 0xF8) + 4
  // The frame's fog is set before the frame starts, which sends its range
  // and takes its colour.
  rs.SetFog(&fog);
  rentest::render_frame(rs, [&] {
    EXPECT_EQ(rs.RS_Fog_B, 196);
    EXPECT_EQ(rs.RS_Fog_R, 4);
    rs.RenderModelDesc(m.desc(), w);
  });
  // F = (12 - 7) * 255 / 10 = 127: half the colour, half the fog colour.
  rentest::Rgb c = pixel(320, 256);
  // (5-bit frame buffer with dither: within two steps.)
  EXPECT_NEAR(c.r, 65, 16);
  EXPECT_NEAR(c.g, 65, 16);
  EXPECT_NEAR(c.b, 161, 16);
  EXPECT_EQ(rs.m_FogEnable, 0);  // the frame end turns fog off
  EXPECT_EQ(rs.m_RealFogEnd, 1000001.0f);
}

TEST(Render3D, ModelsBeyondTheFarPlaneAreCulledUnlessFarObjects) {
  PS2RenderSystem &rs = start_3d();
  Mesh m = quad(-1, -1, 1, 1, 2000, colour_mat(64, 0, 0));
  VKMatrix w = identity();
  rentest::render_frame(rs, [&] {
    EXPECT_EQ(rs.RenderModelDesc(m.desc(), w), 1);
    EXPECT_EQ(rs.VKNumRendModel, 0);
    EXPECT_EQ(rs.RenderModelDesc(m.desc(0x80862 & ~0x20), w), 1);
    EXPECT_EQ(rs.VKNumRendModel, 1);
    EXPECT_EQ(rs.m_pFarObjects, &rs.m_RendTrisets[0]);
  });
}

TEST(Render3D, QueueRefusals) {
  PS2RenderSystem &rs = start_3d();
  Mesh m = quad(-1, -1, 1, 1, 5, colour_mat(64, 0, 0));
  VKMatrix w = identity();
  rentest::render_frame(rs, [&] {
    EXPECT_EQ(rs.RenderModelDesc(m.desc(0x80862 | 0x20 | 0x80), w), 0);
    for (int i = 0; i < VK_MAX_RENDMODEL; i++) ASSERT_EQ(rs.RenderModelDesc(m.desc(), w), 1);
    EXPECT_EQ(rs.RenderModelDesc(m.desc(), w), 0);
    EXPECT_EQ(rs.VKNumRendModel, VK_MAX_RENDMODEL);
  });
  // Sets that would pass 2,999 refuse the whole model; sets without
  // triangles are skipped without taking an entry.
  Mesh big = m;
  big.sets.assign(3001, m.sets[0]);
  big.sets[1].s.m_nNumTri = 0;
  rentest::render_frame(rs, [&] {
    EXPECT_EQ(rs.RenderModelDesc(big.desc(), w), 0);
    EXPECT_EQ(rs.VKNumRendModel, 0);
    EXPECT_EQ(rs.VKNumRendTriset, 0);
    big.sets.resize(3);
    EXPECT_EQ(rs.RenderModelDesc(big.desc(), w), 1);
    EXPECT_EQ(rs.VKNumRendTriset, 2);
  });
}

TEST(Render3D, TransparentSetsOfOneModelStayTogetherFarthestFirst) {
  PS2RenderSystem &rs = start_3d();
  Mesh a = quad(-1, -1, 1, 1, 10, colour_mat(64, 0, 0, 0.5f));
  a.sets.push_back(a.sets[0]);
  Mesh b = quad(-1, -1, 1, 1, 20, colour_mat(0, 64, 0, 0.5f));
  Mesh c = quad(-1, -1, 1, 1, 15, colour_mat(0, 64, 0, 0.5f));
  VKMatrix w = identity();
  rentest::render_frame(rs, [&] {
    rs.RenderModelDesc(a.desc(), w);
    rs.RenderModelDesc(b.desc(), w);
    rs.RenderModelDesc(c.desc(), w);
    std::vector<float> depths;
    for (VKRendTriset *t = rs.m_pZSortTex->pFirstTriset; t; t = t->pNext) {
      depths.push_back(t->pRendModel->zdist);
      EXPECT_TRUE(t->rendsets & 0x2000000);
    }
    EXPECT_EQ(depths, (std::vector<float>{20, 15, 10, 10}));
  });
}

TEST(Render3D, StateIsSentOnlyWhenItChanges) {
  PS2RenderSystem &rs = start_3d();
  rentest::render_frame(rs, [&] {
    VKRendMat mat = colour_mat(64, 64, 64);
    rs.SetRendsetChangesMat(mat, 0x80862, rs.m_pFirstTex, 1.0f);
    uint32_t packets = rs.swap;
    rs.SetRendsetChangesMat(mat, 0x80862, rs.m_pFirstTex, 1.0f);
    EXPECT_EQ(rs.swap, packets);
    // Half transparent: blending, polisher dither matrix, depth test >=.
    mat.transparency = 0.5f;
    rs.SetRendsetChangesMat(mat, 0x80862, rs.m_pFirstTex, 1.0f);
    EXPECT_EQ(rs.m_alpha_act, 0.5f);
    EXPECT_EQ(rs.m_alphablend_act & 1, 1);
    EXPECT_EQ(rs.rs_dimx_act, PS2RenderSystem::rs_dimx_polisher);
    EXPECT_EQ(rs.m_zgeq_act, 2);
    EXPECT_GT(rs.swap, packets);
    // Subtractive: the alpha factor is halved unless ext 0x400.
    mat.transparency = 0.0f;
    rs.SetRendsetChangesMat(mat, 0x80862 | 0x8, rs.m_pFirstTex, 1.0f);
    EXPECT_EQ(rs.m_alpha_act, 0.5f);
    EXPECT_EQ(rs.m_alphablend_act >> 16, 2);
    rs.m_extrendsets = 0x400;
    rs.SetRendsetChangesMat(mat, 0x80862 | 0x8, rs.m_pFirstTex, 1.0f);
    EXPECT_EQ(rs.m_alpha_act, 1.0f);
    rs.m_extrendsets = 0;
  });
  EXPECT_EQ(plat::gs_reg(plat::GS_ALPHA_1), 0xA000000042ull);
  // The 2D offset goes to both contexts in 12.4 fixed point.
  rentest::render_frame(rs, [&] { rs.RS_set_2d_offset((10u << 16) | 20u); });
  EXPECT_EQ(plat::gs_reg(plat::GS_XYOFFSET_1), plat::gs_xyoffset(160, 320));
  EXPECT_EQ(plat::gs_reg(plat::GS_XYOFFSET_2), plat::gs_xyoffset(160, 320));
}

TEST(Render3D, TriangleListsGoInBatchesThatFitTheInputBuffers) {
  PS2RenderSystem &rs = start_3d();
  Mesh m;
  for (int t = 0; t < 30; t++) {
    float x = -3.0f + 0.2f * (float)t;
    int b = (int)m.vp.size();
    m.vp.push_back(VKVect{x, 0, 10, 0});
    m.vp.push_back(VKVect{x + 0.1f, 0, 10, 0});
    m.vp.push_back(VKVect{x, 0.5f, 10, 0});
    m.ta.insert(m.ta.end(), {b, b + 2, b + 1});
  }
  m.vo.assign(m.vp.size(), VKVect{0, 0, -1, 0});
  Mesh::Set s;
  s.s.m_nNumTri = 30;
  s.mat = colour_mat(64, 64, 64);
  m.sets.push_back(s);
  m.fit_box();
  VKMatrix w = identity();
  VKLocalLight light;
  light.type = VK_LIGHT_DIRECTIONAL;
  for (int lit = 0; lit < 2; lit++) {
    VKRendModelDesc d = m.desc();
    d.light_num = lit;
    d.lights = &light;
    plat::trace_capture(true);
    rentest::render_frame(rs, [&] { rs.RenderModelDesc(d, w); });
    std::string t = plat::trace_take();
    plat::trace_capture(false);
    size_t runs = 0;
    const char *prog = lit ? "run 0x2190" : "run 0x3560";
    for (size_t at = t.find(prog); at != std::string::npos; at = t.find(prog, at + 1)) runs++;
    EXPECT_EQ(runs, lit ? 3u : 2u);
    EXPECT_EQ(rs.m_vertnum_last, 90);
  }
}

TEST(Render3D, GatheredColoursCarryTheVertexAlphaRules) {
  PS2RenderSystem &rs = start_3d();
  struct Case {
    bool va;
    int rs_extra;
    uint32_t alpha;
  } cases[] = {{true, 0, 64}, {false, 0, 128}, {false, 0x20000000, 77}};
  for (const Case &c : cases) {
    Mesh m = strip_quad(-1, -1, 1, 1, 5, colour_mat(0, 0, 0));
    m.vc.assign(4, VKColorRGB{10, 20, 30, 77});
    if (c.va) m.va.assign(4, 0.5f);
    rentest::render_frame(rs, [&] {
      rs.RenderModelDesc(m.desc(0x80862 | 0x20 | c.rs_extra), identity());
      VKRendTriset *ts = &rs.m_RendTrisets[0];
      rs.m_extrendsets = ts->extrendsets;
      rs.SetRendsetChangesMat(ts->mat, ts->rendsets, ts->pRTex, 1.0f);
      rs.RenderRendTriset(ts);
      const plat::Vu1State &v = plat::vu1();
      const uint32_t *col = v.mem[v.top + VU1_IN_COLOURS];
      EXPECT_EQ(col[0], 10u);
      EXPECT_EQ(col[1], 20u);
      EXPECT_EQ(col[2], 30u);
      EXPECT_EQ(col[3], c.alpha) << c.va << " " << c.rs_extra;
    });
  }
}

TEST(Render3D, StripsAreBoxTestedFromTwentyVertices) {
  PS2RenderSystem &rs = start_3d();
  for (int nv : {19, 20}) {
    Mesh m;
    for (int i = 0; i < nv; i++) m.vp.push_back(VKVect{(float)(i / 2), (float)(i & 1), 5, 0});
    for (int i = 0; i < nv; i++) m.st.push_back((int16_t)i);
    m.st.push_back(-1);
    Mesh::Set s;
    s.s.m_nNumTri = nv - 2;
    s.s.m_nNumStrip = nv + 1;
    s.s.snum = 1;
    VKBox outside{100, 100, 100, 101, 101, 101};
    s.recs.push_back({outside, nv + 1});
    s.mat = colour_mat(64, 64, 64);
    m.sets.push_back(s);
    m.fit_box();
    rentest::render_frame(rs, [&] { rs.RenderModelDesc(m.desc(), identity()); });
    EXPECT_EQ(rs.m_vertnum_last, nv == 20 ? 0 : 19) << nv;
  }
}

TEST(Render3D, StripsLongerThanABatchAreSplitKeepingTheirWinding) {
  PS2RenderSystem &rs = start_3d();
  VKLocalLight light;
  light.type = VK_LIGHT_DIRECTIONAL;
  light.ln = VKVect{0, 0, -1, 0};
  light.lc[0] = light.lc[1] = light.lc[2] = 64.0f;
  // A band across the screen as one strip of columns x_k, back faces
  // culled (which makes the set lit: a batch holds at most 51 vertices).
  // Top before bottom in each column: the corners of every triangle turn
  // counter-clockwise seen from the camera, so every one faces it.
  for (int verts : {10, 60, 110}) {
    Mesh m;
    int cols = verts / 2;
    for (int k = 0; k < cols; k++) {
      float x = -2.0f + 4.0f * (float)k / (float)(cols - 1);
      m.vp.push_back(VKVect{x, 0.5f, 5, 0});
      m.vp.push_back(VKVect{x, -0.5f, 5, 0});
    }
    m.vo.assign(m.vp.size(), VKVect{0, 0, -1, 0});
    for (int i = 0; i < verts; i++) m.st.push_back((int16_t)i);
    m.st.push_back(-1);
    Mesh::Set s;
    s.s.m_nNumTri = verts - 2;
    s.s.m_nNumStrip = verts + 1;
    s.mat = colour_mat(64, 64, 64);
    m.sets.push_back(s);
    m.fit_box();
    VKRendModelDesc d = m.desc(0x80862 | 0x20, 0x40);
    d.light_num = 1;
    d.lights = &light;
    rentest::render_frame(rs, [&] { rs.RenderModelDesc(d, identity()); });
    // The batches overlap by two vertices: no triangle is sent twice.
    EXPECT_EQ(rs.m_vertnum_last, verts + 2 * ((verts - 3) / 48)) << verts;
    // Every part of the band faces the camera, whichever batch drew it.
    for (float x : {-1.9f, -1.0f, 0.0f, 0.6f, 1.0f, 1.4f, 1.9f}) {
      rentest::Rgb p = pixel(px(x, 5), 256);
      EXPECT_GT(p.r + p.g + p.b, 0) << verts << " " << x;
    }
  }
}

TEST(Render3D, SortedTrianglesFileByDepthAndDrawFarthestFirst) {
  PS2RenderSystem &rs = start_3d();
  rentest::render_frame(rs, [&] {
    // Equal depths come out in the reverse of their filing order.
    auto add = [&](float z) {
      for (auto *v : {rs.TFp0, rs.TFp1, rs.TFp2}) v->p[2] = z;
      rs.TriAdd();
    };
    for (float z : {5.0f, 9.0f, 7.0f, 7.0f, 7.0f}) add(z);
    std::vector<int> order;
    std::vector<TSData *> stack;
    TSData *n = rs.TSDRoot;
    while (n || !stack.empty()) {
      while (n) {
        stack.push_back(n);
        n = n->back;
      }
      n = stack.back();
      stack.pop_back();
      order.push_back((int)(n - rs.TSDBuff));
      n = n->front;
    }
    EXPECT_EQ(order, (std::vector<int>{1, 4, 3, 2, 0}));
    rs.TriSortIni();
  });
  // Two sorted models: the nearer one is queued first, drawn last. Sorted
  // triangles are always drawn textured: a white texture, coloured vertices.
  TexturedMat white(rs, 0x80FFFFFFu);
  ASSERT_NE(white.rt, nullptr);
  VKRendMat mat = white.mat;
  mat.transparency = 0.5f;
  Mesh nearq = strip_quad(-1, -1, 1, 1, 5, mat);
  Mesh farq = strip_quad(-2, -2, 2, 2, 9, mat);
  nearq.vc.assign(4, VKColorRGB{0, 64, 0, 128});
  farq.vc.assign(4, VKColorRGB{64, 0, 0, 128});
  rentest::render_frame(rs, [&] {
    rs.RenderModelDesc(nearq.desc(0x80862 | 0x20, 0x20), identity());
    rs.RenderModelDesc(farq.desc(0x80862 | 0x20, 0x20), identity());
    EXPECT_EQ(rs.TSDBp, 4);
  });
  rentest::Rgb c = pixel(320, 256);
  EXPECT_TRUE(near(c, 32, 64, 0)) << c.r << " " << c.g << " " << c.b;
}

TEST(Render3D, ProjectionSets) {
  PS2RenderSystem &rs = start_3d();
  EXPECT_NEAR(rs.m_aspect_x, 0.8660254f, 1e-5f);
  EXPECT_NEAR(rs.m_aspect_y, 1.1547005f, 1e-5f);
  rs.Set16X9(1);
  EXPECT_NEAR(rs.m_aspect_x, 0.8660254f / 1.3333333f, 1e-5f);
  rs.Set16X9(0);
  rentest::render_frame(rs, [&] {
    VKMatrix cam = rs.GetMatrix();
    EXPECT_EQ(rs.SetProjMatrix(cam, rs.m_aspect_x, rs.m_aspect_y, rs.m_nFOV), 0);
    VKMatrix other = identity();
    other.t.x = 3.0f;
    EXPECT_EQ(rs.SetProjMatrix(other, 1, 1, 1), 1);
    EXPECT_EQ(rs.SetProjMatrix(other, 1, 1, 1), 2);
    for (int i = 3; i < 24; i++) EXPECT_EQ(rs.SetProjMatrix(other, 1, 1, 1), i);
    // The 25th view is not stored: the set in force stays.
    EXPECT_EQ(rs.SetProjMatrix(other, 2, 2, 2), 23);
    EXPECT_EQ(rs.SetProjMatrix(cam, rs.m_aspect_x, rs.m_aspect_y, rs.m_nFOV), 0);
    EXPECT_EQ(rs.PDS_last, 0);
    // Box tests against the far volume.
    rs.SetProjMatrix(cam, rs.m_aspect_x, rs.m_aspect_y, rs.m_nFOV);
    rs.ClipperSetMtxFar(identity());
    rs.ClipperStart(VKBox{-1, -1, 2000, 1, 1, 2001});
    EXPECT_EQ(rs.ClipperResult(0x3F), 1);
    EXPECT_EQ(rs.ClipperResult(0x2F), 4);
    rs.ClipperStart(VKBox{-1, -1, 10, 1, 1, 11});
    EXPECT_EQ(rs.ClipperResult(0x3F), 2);
  });
}

// A viewport's projection takes the camera's field of view and ratio with
// the viewport's own height over width (not the screen's 3:4), and its half
// sizes and offset come from its rectangle.
TEST(Render3D, AViewportsProjectionFollowsItsOwnShape) {
  PS2RenderSystem &rs = start_3d();
  struct Restore {
    PS2RenderSystem &rs;
    ~Restore() {
      rs.m_nRatio = 100;
      rs.Set16X9(0);
    }
  } restore{rs};
  struct Case {
    int w, h, ratio, wide;
  } cases[] = {{320, 120, 100, 0}, {640, 512, 100, 0}, {200, 400, 80, 0}, {320, 120, 100, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " ratio " << c.ratio << " wide " << c.wide);
    rs.Set16X9(c.wide);
    rs.m_nRatio = c.ratio;
    VKRendViewport rv;
    rv.Left = 40;
    rv.Top = 24;
    rv.Width = c.w;
    rv.Height = c.h;
    rs.ViewportBeginNoClr(&rv);
    float a = 1.0f / tanf(rs.m_nFOV / 2.0f);
    float sq = sqrtf((float)c.h / (float)c.w * (float)c.ratio / 100.0f);
    float qx = c.wide ? 1.3333333f : 1.0f;
    EXPECT_NEAR(rs.m_aspect_x, a * sq / qx, 1e-5f);
    EXPECT_NEAR(rs.m_aspect_y, a / sq, 1e-5f);
    EXPECT_FLOAT_EQ(rs.m_ScreenXper2, (float)c.w / 2.0f - 0.1f);
    EXPECT_FLOAT_EQ(rs.m_ScreenYper2, (float)c.h / 2.0f - 0.1f);
    EXPECT_EQ(rs.OffsetX, 40);
    EXPECT_EQ(rs.OffsetY, 24);
  }
  // The 3:4 screen's own shape gives the screen's projection back.
  rs.Set16X9(0);
  VKRendViewport full;
  full.Width = 400;
  full.Height = 300;
  rs.ViewportBeginNoClr(&full);
  EXPECT_NEAR(rs.m_aspect_x, 0.8660254f, 1e-5f);
  EXPECT_NEAR(rs.m_aspect_y, 1.1547005f, 1e-5f);
}

TEST(Render3D, SpriteQueue) {
  PS2RenderSystem &rs = start_3d();
  VKRendMat mat = colour_mat(0, 0, 0);
  rentest::render_frame(rs, [&] {
    VKRenSprite s;
    s.dx = 100;
    s.dy = 100;
    s.dw = 20;
    s.dh = 20;
    s.alpha = 0.0f;
    EXPECT_EQ(rs.RenderSpriteMat(s, nullptr, mat, rs.m_pFirstTex), 1);
    EXPECT_EQ(rs.VKNumRendSprite, 0);
    s.alpha = 1.0f;
    s.dx = -1;
    s.dw = 0;
    EXPECT_EQ(rs.RenderSpriteMat(s, nullptr, mat, rs.m_pFirstTex), 1);
    EXPECT_EQ(rs.VKNumRendSprite, 0);
    s.dw = -1;
    EXPECT_EQ(rs.RenderSpriteMat(s, nullptr, mat, rs.m_pFirstTex), 0);
    EXPECT_EQ(rs.RenderSpriteMat(s, nullptr, mat, nullptr), 0);
    s.dx = 100;
    s.dw = 20;
    s.priority = 5;
    EXPECT_EQ(rs.RenderSpriteMat(s, nullptr, mat, rs.m_pFirstTex), 1);
    s.priority = -3;
    s.color = VKColorRGB{255, 0, 0, 128};
    EXPECT_EQ(rs.RenderSpriteMat(s, nullptr, mat, rs.m_pFirstTex), 1);
    ASSERT_NE(rs.m_pFirstPrior, nullptr);
    EXPECT_EQ(rs.m_pFirstPrior->priority, -3);
    EXPECT_EQ(rs.m_pFirstPrior->pNext->priority, 5);
  });
  // The foreground sprite (white on black) covers the background one.
  rentest::Rgb c = pixel(110, 110 * SCREEN_Y / 480);
  EXPECT_TRUE(near(c, 0, 0, 0) || c.r < 200) << c.r;
}

TEST(Render3D, WorldBlockStripsAreSentByReference) {
  PS2RenderSystem &rs = start_3d();
  // Two strips of a world block: 5 vertices (padded to 8), then 4; the
  // colours come from the static list laid out the same way.
  Mesh m;
  m.meshtype = 0x40;
  auto quad_at = [&](float x0, float x1, int n) {
    for (int i = 0; i < n; i++) {
      float x = i < 4 ? ((i & 1) ? x1 : x0) : x1 + 0.2f;
      float y = i < 4 ? ((i & 2) ? 1.0f : -1.0f) : 0.0f;
      m.vp.push_back(VKVect{x, y, 5, 0});
    }
  };
  quad_at(-2.0f, -1.0f, 5);
  for (int i = 0; i < 3; i++) m.vp.push_back(VKVect{0, 0, 5, 0});  // padding
  quad_at(1.0f, 2.0f, 4);
  m.vp[0].w = __builtin_bit_cast(float, VU1_NODRAW);
  m.vp[8].w = __builtin_bit_cast(float, VU1_NODRAW);
  std::vector<VKColorRGB> sli(m.vp.size(), VKColorRGB{0, 100, 0, 128});
  for (size_t i = 8; i < sli.size(); i++) sli[i] = VKColorRGB{100, 0, 0, 128};
  // Vertex data read by DMA must be DMA-visible, like the mesh arrays.
  auto *vp = static_cast<VKVect *>(plat::dma_alloc(m.vp.size() * sizeof(VKVect)));
  auto *cols = static_cast<VKColorRGB *>(plat::dma_alloc(sli.size() * sizeof(VKColorRGB)));
  std::memcpy(vp, m.vp.data(), m.vp.size() * sizeof(VKVect));
  std::memcpy(cols, sli.data(), sli.size() * sizeof(VKColorRGB));
  Mesh::Set s;
  s.s.m_nNumTri = 5;
  s.s.snum = 2;
  s.recs.push_back({VKBox{-2, -1, 5, -0.8f, 1, 5}, 6});
  s.recs.push_back({VKBox{1, -1, 5, 2, 1, 5}, 5});
  s.mat = colour_mat(0, 0, 0);
  m.sets.push_back(s);
  m.fit_box();
  VKRendModelDesc d = m.desc();
  d.vp = vp;
  d.sli = cols;
  rentest::render_frame(rs, [&] { rs.RenderModelDesc(d, identity()); });
  EXPECT_EQ(rs.m_vertnum_last, 9);
  rentest::Rgb left = pixel(px(-1.5f, 5), 256), right = pixel(px(1.5f, 5), 256);
  EXPECT_TRUE(near(left, 0, 100, 0)) << left.r << " " << left.g << " " << left.b;
  EXPECT_TRUE(near(right, 100, 0, 0)) << right.r << " " << right.g << " " << right.b;
  EXPECT_TRUE(near(pixel(320, 256), 0, 0, 0));
  plat::dma_free(vp);
  plat::dma_free(cols);
}

TEST(Render3D, HudIsDrawnOverTheSceneAfterADepthClear) {
  PS2RenderSystem &rs = start_3d();
  Mesh scene = quad(-1, -1, 1, 1, 4, colour_mat(64, 0, 0));
  Mesh hud = quad(-2, -2, 2, 2, 8, colour_mat(0, 0, 64));
  rentest::render_frame(rs, [&] {
    rs.RenderModelDesc(scene.desc(), identity());
    rs.RenderModelDesc(hud.desc(0x80862 | 0x20, 0x80), identity());
    EXPECT_NE(rs.m_pHud, nullptr);
  });
  // Farther, but drawn last over a cleared depth buffer.
  EXPECT_TRUE(near(pixel(320, 256), 0, 0, 127));
}

TEST(Render3D, RenderTargetIsFilledFromTheFrameDrawnSoFar) {
  // Marks 1 to 99 and -1 (the blurred copy, here the plain one) fill the
  // target with the frame scaled to its size; 100 and above do not.
  for (int mark : {1, -1, 100}) {
    SCOPED_TRACE(mark);
    PS2RenderSystem &rs = start_3d();
    // Dark on the left to yellow on the right.
    Mesh m = quad(-10, -10, 10, 10, 5, colour_mat(64, 64, 0));
    m.vc = {VKColorRGB{0, 0, 0, 128}, VKColorRGB{255, 255, 0, 128}, VKColorRGB{0, 0, 0, 128},
            VKColorRGB{255, 255, 0, 128}};
    VKRendTex target;
    target.hw_spec = &target;
    target.width = target.height = 64;
    target.tex.pfor = plat::PSMCT16S;
    target.tex.bwid = 1;
    target.tex.twid = target.tex.thei = 6;
    target.size_tmem = 32;
    target.notexturebody = (int8_t)mark;
    rentest::render_frame(rs, [&] {
      rs.RenderModelDesc(m.desc(), identity());
      rs.DrawSet(&rs.m_RendTrisets[0]);
      ASSERT_EQ(rs.tm_load(&target), 1);
    });
    ASSERT_NE(target.tm_p, nullptr);
    auto texel = [&](int x, int y) { return plat::gs_read_pixel(plat::PSMCT16S, (uint32_t)target.tex.addr, 1, x, y); };
    auto frame = [](int x) { return plat::gs_read_pixel(plat::PSMCT16S, 0, 10, x, 256); };
    if (mark == 100) {
      EXPECT_EQ(texel(32, 32) & 0x7FFF, 0u);
    } else {
      // Texel x shows the frame at 10 x, times 0x90 / 128, in 5 bits.
      for (int x : {8, 24, 40, 56}) {
        int want = (int)((frame(10 * x) & 0x1F) << 3) * 0x90 / 128;
        EXPECT_NEAR((int)(texel(x, 32) & 0x1F) << 3, want, 12) << x;
        EXPECT_EQ((texel(x, 32) >> 10) & 0x1F, 0u);
      }
      EXPECT_LT(texel(8, 32) & 0x1F, texel(56, 32) & 0x1F);
    }
    rs.tm_clear();
  }
}

}  // namespace ps2r3d_test
}  // namespace
