// Small in-memory scenes for the renderer's 3D path: quads and strips as
// model descriptions, materials, packed textures, and a camera at the
// origin looking along +z.
#pragma once
#include <cstring>
#include <vector>

#include "PS2/ps2ren.h"
#include "platform/ee/bus.h"
#include "ps2ren_fixture.h"

namespace r3d {

// A mesh of one or more sets; every array is owned here.
struct Mesh {
  std::vector<VKVect> vp, vo;
  std::vector<VKTexPos> vu;
  std::vector<VKColorRGB> vc;
  std::vector<float> va;
  std::vector<int32_t> ta;
  std::vector<int16_t> st;
  struct Set {
    VKRendSet s;
    VKRendMat mat;
    std::vector<std::pair<VKBox, int32_t>> recs;
  };
  std::vector<Set> sets;
  VKBox box;
  int32_t meshtype = 0;

  static void get_rec(const void *recs, int i, VKBox &b, int32_t &c) {
    auto *r = static_cast<const std::vector<std::pair<VKBox, int32_t>> *>(recs);
    if (i < 0 || i >= (int)r->size()) {
      c = 0;
      return;
    }
    b = (*r)[(size_t)i].first;
    c = (*r)[(size_t)i].second;
  }
  static int get_set(const void *ctx, int i, VKRendSet &s, VKRendMat &m, const VKMaterial *&pm) {
    auto *me = static_cast<const Mesh *>(ctx);
    const Set &x = me->sets[(size_t)i];
    s = x.s;
    if (!x.recs.empty()) s.sbox = VKRendStripRecs{&x.recs, get_rec};
    m = x.mat;
    pm = nullptr;
    return 1;
  }
  void fit_box() {
    box = VKBox{};
    for (size_t i = 0; i < vp.size(); i++) {
      if (i == 0) {
        box.Construct(vp[0]);
        continue;
      }
      VKBox b;
      b.Construct(vp[i]);
      box.Union(box, b);
    }
  }
  VKRendModelDesc desc(int rs = 0x80862 | 0x20, int ext = 0) const {
    VKRendModelDesc d;
    d.rs = rs;
    d.ext = ext;
    d.box = box;
    d.vp = vp.data();
    d.vo = vo.empty() ? nullptr : vo.data();
    d.vu = vu.empty() ? nullptr : vu.data();
    d.vc = vc.empty() ? nullptr : vc.data();
    d.va = va.empty() ? nullptr : va.data();
    d.ta = ta.empty() ? nullptr : ta.data();
    d.st = st.empty() ? nullptr : st.data();
    d.nvert = (int32_t)vp.size();
    d.ntri = (int32_t)ta.size() / 3;
    d.nstrip = (int32_t)st.size();
    d.meshtype = meshtype;
    d.numsets = (int32_t)sets.size();
    d.ctx = this;
    d.get_set = get_set;
    return d;
  }
};

inline VKRendMat colour_mat(uint8_t r, uint8_t g, uint8_t b, float transparency = 0.0f) {
  VKRendMat m;
  m.diffuse = VKColorRGB{r, g, b, 128};
  m.transparency = transparency;
  return m;
}

// An axis-aligned quad facing the camera at depth z, from (x0, y0) to
// (x1, y1), as a triangle list of two triangles, one set.
inline Mesh quad(float x0, float y0, float x1, float y1, float z, const VKRendMat &mat) {
  Mesh m;
  m.vp = {VKVect{x0, y0, z, 0}, VKVect{x1, y0, z, 0}, VKVect{x0, y1, z, 0}, VKVect{x1, y1, z, 0}};
  m.vo.assign(4, VKVect{0, 0, -1, 0});
  m.vu = {VKTexPos{0, 1}, VKTexPos{1, 1}, VKTexPos{0, 0}, VKTexPos{1, 0}};
  m.ta = {0, 2, 1, 1, 2, 3};
  Mesh::Set s;
  s.s.m_nNumVert = 4;
  s.s.m_nNumTri = 2;
  s.mat = mat;
  m.sets.push_back(s);
  m.fit_box();
  return m;
}

// The same quad as one index strip (0, 1, 2, 3) with a strip record.
inline Mesh strip_quad(float x0, float y0, float x1, float y1, float z, const VKRendMat &mat) {
  Mesh m = quad(x0, y0, x1, y1, z, mat);
  m.ta.clear();
  m.st = {0, 1, 2, 3, -1};
  Mesh::Set &s = m.sets[0];
  s.s.m_nFirstStrip = 0;
  s.s.m_nNumStrip = 5;
  s.s.snum = 1;
  s.recs.push_back({m.box, 5});
  return m;
}

// A packed 32-bit texture of one colour (bytes r, g, b, a).
struct PackedTex {
  std::vector<uint8_t> bytes;
  PackedTex(int w, int h, uint32_t rgba, uint16_t flags = 1) {
    bytes.assign(16 + (size_t)w * h * 4, 0);
    auto w32 = [&](size_t o, uint32_t v) { std::memcpy(&bytes[o], &v, 4); };
    w32(0, (uint32_t)w);
    w32(4, (uint32_t)h);
    bytes[8] = 0;
    bytes[10] = (uint8_t)flags;
    bytes[11] = (uint8_t)(flags >> 8);
    for (int i = 0; i < w * h; i++) w32(16 + (size_t)i * 4, rgba);
  }
};

// A material whose one phase is an 8 x 8 texture of one colour, its render
// texture linked into the renderer's chain while it lives.
struct TexturedMat {
  PS2RenderSystem &rs;
  PackedTex img;
  VKRendTex *rt;
  VKRendMat mat;
  TexturedMat(PS2RenderSystem &r, uint32_t rgba) : rs(r), img(8, 8, rgba) {
    rt = rs.CreateRendTex(img.bytes.data(), (int32_t)img.bytes.size());
    rs.LinkRendTex(rt);
    mat.num_phases = 1;
    mat.rtex = rt;
  }
  ~TexturedMat() {
    rs.UnlinkRendTex(rt);
    rs.DeleteHwTexture(rt);
  }
  TexturedMat(const TexturedMat &) = delete;
  TexturedMat &operator=(const TexturedMat &) = delete;
};

// The renderer, opened, one empty frame shown, with the camera at the origin looking along +z,
// 90 degrees field of view.
inline PS2RenderSystem &start_3d() {
  PS2RenderSystem &rs = rentest::start();
  VKMatrix id;
  id.MakeIdentity();
  id.vx.w = id.vy.w = id.vz.w = 0.0f;
  id.t = VKVect{0, 0, 0, 1};
  rs.SetMatrix(id);
  rs.m_nRatio = 100;
  rs.ChangeFOV(1.5707964f);
  rs.m_NearPlane = 0.5f;
  rs.m_FarPlane = 1000.0f;
  // The first flip sets up the draw environment of the buffer drawn next.
  rentest::render_frame(rs);
  rentest::wait_flip();
  return rs;
}

inline VKMatrix identity() {
  VKMatrix m;
  m.MakeIdentity();
  m.t = VKVect{0, 0, 0, 1};
  return m;
}

// The drawn frame's pixel (after the flip).
inline rentest::Rgb pixel(int x, int y) {
  rentest::wait_flip();
  return rentest::shown_pixel(x, y);
}

}  // namespace r3d
