// Glows, flares and debug displays, all drawn by models built in code:
//  - QVGlow, a star-shaped light disc, with QVGlowAct, the act that keeps
//    one on its brick (culled by distance and line of sight, turned and
//    faded with distance), and QVExplosionGlowAct, a growing and fading one;
//  - QVFlare, a starburst of rays from its own random pattern;
//  - QVLightning, a ribbon from its brick to a target brick, and QVFade,
//    the screen fade to black or grey and back;
//  - QVShowVect, a debug arrow, with QVShowVectInit and QVShowVectorSystem;
//    QVTestAct and QVModelPatch, placeholders for level data;
//  - JXWJVect, JXWJMatrix and WJCube, a turning four-dimensional cube;
//  - QVLensReflection, the chain of rings a bright light leaves in a lens.
#pragma once
#include <cstdint>

#include "GAME/fx/qvmodel.h"
#include "GAME/fx/qvservice.h"

// --- glows --------------------------------------------------------------------------------

class QVGlow : public QVVirtualModel {
 public:
  int32_t m_polynum = 0;  // star points; the mesh has 2n + 1 vertices and 2n triangles
  float m_middlerad = 0.0f;
  float m_outerrad = 0.0f;
  VKColorRGBfl m_innercolor{0.0f, 0.0f, 0.0f};

  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // The star: centre, then point and inner corner by turns; the centre in
  // the inner colour, the rim black.
  void BuildModell() override;
  // The star's positions for n points (at most the built count).
  void StarPositions(int32_t n, float middle, float outer);
};

class QVGlowProps : public QVVirtualModelProps {};

#define QV_GLOWACT_FIELDS(X)                         \
  X(VKPropIntList, m_rendertype, 1)                  \
  X(VKPropRenderSet, m_RenderSetting, VKRS_GLOW)     \
  X(VKPropExtRenderSet, m_ExtRenderSetting, 0)       \
  X(VKPropVect, m_vector, VKVect{})                  \
  X(VKPropInt, m_polynum, 8)                         \
  X(VKPropReal, m_middlerad, 0.25f)                  \
  X(VKPropReal, m_outerrad, 1.0f)                    \
  X(VKPropReal, m_maxdist, 250.0f)                   \
  X(VKPropReal, m_angle, 0.0f)                       \
  X(VKPropReal, m_distrot, 0.0f)                     \
  X(VKPropReal, m_distfade, 0.0f)                    \
  X(VKPropInt, m_glowbehind, 1)                      \
  X(VKPropReal, m_fixedsize, 0.0f)                   \
  X(VKPropReal, m_transparency, 0.0f)                \
  X(VKPropReal, m_innerR, 1.0f)                      \
  X(VKPropReal, m_innerG, 1.0f)                      \
  X(VKPropReal, m_innerB, 1.0f)

class QVGlowAct : public VKAct {
 public:
  QV_GLOWACT_FIELDS(VK_FIELD_DECLARE)
  QVDeathTest m_child;   // the glow brick made at activation; empty while inactive
  VKCacheID m_pMat;      // the glow mesh's first material (a held reference); 0 without one

  QVGlowAct();
  ~QVGlowAct() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  // Makes the glow brick under the owner and runs Execute once.
  void OnActivate() override;
  // Hides the glow beyond m_maxdist or, without m_glowbehind, while the line
  // to the camera is blocked; turns, fades and sizes it by distance.
  void Execute() override;
  // Marks the glow brick for deletion.
  void OnDeactivate() override;
  // The material's transparency from m_transparency.
  void SetTransparency();
  // The centre colour from m_innerR..B.
  void SetColor();
  // The positions from m_polynum (at least 1, at most the built count),
  // m_middlerad and m_outerrad.
  void ReScale();
  // The glow brick, null when there is none (or it has gone).
  QVGlow *Child() const;
  VKMaterial *Material() const;
};

class QVGlowActProps : public VKActProps {
 public:
  QV_GLOWACT_FIELDS(VK_FIELD_DECLARE)
  QVGlowActProps();
};

class QVExplosionGlowAct : public QVGlowAct {
 public:
  // Set by the code that makes the act (all 0 until then, except m_arate).
  int32_t m_subtype = 0;   // 0 the animated glow; otherwise only the drift runs
  int32_t m_substate = 0;  // 0 fading in, 1 holding, 2 fading out
  uint32_t m_adc = 0;      // frame at which holding ends
  float m_fadeinrate = 0.0f;
  int32_t m_duration = 0;
  float m_fadeoutrate = 0.0f;
  float m_radrate = 0.0f;
  float m_expansion = 0.0f;
  float m_expansionrate = 0.0f;
  float m_expansionmax = 0.0f;
  float m_expansionfall = 0.0f;
  int32_t m_move = 0;
  VKVect m_maxv{};
  VKVect m_v{};
  float m_arate = 0.25f;
  float m_srate = 0.0f;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
};

class QVExplosionGlowActProps : public QVGlowActProps {};

// --- ray flares ---------------------------------------------------------------------------

#define QV_FLARE_FIELDS(X)                         \
  X(VKPropInt, m_rndseed, 8513)                    \
  X(VKPropInt, m_polynum, 24)                      \
  X(VKPropReal, m_rayrad, 4.0f)                    \
  X(VKPropReal, m_rayradamp, 2.0f)                 \
  X(VKPropReal, m_rayphaseangadd, 0.5f)            \
  X(VKPropReal, m_rayphaseangaddrnd, 0.05f)        \
  X(VKPropReal, m_rayphasestart, 0.0f)             \
  X(VKPropReal, m_rayphaseadd, 0.0f)               \
  X(VKPropReal, m_rayrotangstart, 0.0f)            \
  X(VKPropReal, m_rayrotangadd, 0.0f)              \
  X(VKPropReal, m_raystrength, 0.2f)               \
  X(VKPropReal, m_raystrengthrnd, 0.1f)            \
  X(VKPropReal, m_rayspacernd, 0.3f)               \
  X(VKPropVect, m_raycolor, (VKVect{1.0f, 1.0f, 1.0f, 0.0f})) \
  X(VKPropReal, m_maxdist, 250.0f)                 \
  X(VKPropReal, m_angle, 0.0f)                     \
  X(VKPropReal, m_distrot, 0.0f)                   \
  X(VKPropReal, m_distfade, 0.0f)                  \
  X(VKPropInt, m_glowbehind, 1)                    \
  X(VKPropReal, m_fixedsize, 0.0f)                 \
  X(VKPropReal, m_fixedsizepower, 1.0f)            \
  X(VKPropReal, m_transparency, 0.0f)              \
  X(VKPropInt, m_explosion, 0)                     \
  X(VKPropReal, m_startscale, 0.0f)                \
  X(VKPropReal, m_aimscale, 1.0f)                  \
  X(VKPropReal, m_scalesmooth, 0.125f)             \
  X(VKPropReal, m_aimmul, 1.01f)                   \
  X(VKPropReal, m_fadeinrate, 1.0f)                \
  X(VKPropInt, m_fadedelay, 16)                    \
  X(VKPropReal, m_fadeoutrate, 0.05f)              \
  X(VKPropReal, m_faderound, 0.01f)                \
  X(VKPropInt, m_die, 1)

class QVFlare : public QVVirtualModel {
 public:
  VKPropResource m_raymat;  // material of the rays; none: the generated one
  QV_FLARE_FIELDS(VK_FIELD_DECLARE)
  float m_actrayphaseang = 0.0f;
  float m_rayrotang = 0.0f;
  int32_t m_fadestate = 0;  // 0 fading in, 1 waiting, 2 fading out
  float m_acttransparency = 0.0f;
  uint32_t m_ad = 0;

  QVFlare();
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  using QVVirtualModel::Init;
  void Init(VKBrickProps *props) override;
  void BuildModell() override;
  void Execute() override;
  void OnActivate() override;
  // The rays of this frame from the seed (the seed itself stays).
  void UpdateVertPos();
  void UpdateColors();
  void SetTransparency();
  // An explosion flare fades in again; an inactive flare is activated.
  void Start();
  // An explosion flare starts fading out.
  void Stop();
  // The ray count in use: m_polynum, at least 1.
  int32_t Rays() const;

 private:
  void End();
};

class QVFlareProps : public QVVirtualModelProps {
 public:
  VKPropResource m_raymat;
  QV_FLARE_FIELDS(VK_FIELD_DECLARE)
  QVFlareProps();
};

// --- lightning and screen fade --------------------------------------------------------------

#define QV_LIGHTNING_FIELDS(X)           \
  X(VKPropID, m_targetid, 0)             \
  X(VKPropInt, m_VertNum, 3)             \
  X(VKPropReal, m_uVTile, 1.0f)          \
  X(VKPropReal, m_startsize, 0.1f)       \
  X(VKPropReal, m_endsize, 0.0f)         \
  X(VKPropReal, m_startfade, 1.0f)       \
  X(VKPropReal, m_endfade, 0.0f)         \
  X(VKPropReal, m_segmentrnd, 0.0f)

class QVLightning : public QVVirtualModel {
 public:
  VKPropResource m_material;  // material of the ribbon; none: the generated one
  QV_LIGHTNING_FIELDS(VK_FIELD_DECLARE)
  VKVect *m_vertbuff = nullptr;  // the curve's points relative to the brick, owned
  int32_t m_vertnum = 0;
  QVDeathTest m_target;

  QVLightning();
  ~QVLightning() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  using QVVirtualModel::Init;
  void Init(VKBrickProps *props) override;
  void Render(VKMatrix &m) override;
  void Execute() override;
  void OnActivate() override;
  void BuildModell() override;
  // The curve from the brick to the target (nothing without a target).
  void UpdatePoints();
  // The ribbon's cross-sections facing the camera.
  void UpdateVertices();
};

class QVLightningProps : public QVVirtualModelProps {
 public:
  VKPropResource m_material;
  QV_LIGHTNING_FIELDS(VK_FIELD_DECLARE)
  QVLightningProps();
};

#define QV_FADE_FIELDS(X)           \
  X(VKPropIntList, m_type, 0)       \
  X(VKPropInt, m_fadein, 15)        \
  X(VKPropInt, m_duration, 5)       \
  X(VKPropInt, m_fadeout, 15)

class QVFade : public QVVirtualModel {
 public:
  QV_FADE_FIELDS(VK_FIELD_DECLARE)
  int32_t m_state = 0;
  uint32_t m_ad = 0;
  float m_fade = 0.0f;
  float m_fadeadd = 0.0f;

  QVFade();
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  using QVVirtualModel::Init;
  void Init(VKBrickProps *props) override;
  void BuildModell() override;
  // Drawn with the camera brick's local matrix.
  void Render(VKMatrix &m) override;
  void Execute() override;
  void OnActivate() override;
};

class QVFadeProps : public QVVirtualModelProps {
 public:
  QV_FADE_FIELDS(VK_FIELD_DECLARE)
  QVFadeProps();
};

// --- debug arrows and test acts ----------------------------------------------------------------

class QVShowVect : public QVVirtualModel {
 public:
  uint32_t m_ad = 0;  // frame from which the arrow deletes itself
  VKVect m_v{}, m_vnorm{}, m_vortox{}, m_vortoy{};
  float m_length = 0.0f;
  VKColorRGB m_bottomcolor{0, 0, 0, 128};
  VKColorRGB m_middlecolor{0, 0, 0, 128};
  VKColorRGB m_topcolor{0, 0, 0, 128};

  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Render(VKMatrix &m) override;
  using VKBrick::Init;
  void Init() override;
  void BuildModell() override;
};

class QVShowVectProps : public QVVirtualModelProps {};

// An arrow from `from` to `to` that lives `life` frames; colours packed
// 0x00BBGGRR (0..255 each). A null parent puts it under the world root.
void QVShowVectInit(VKBrick *parent, VKVect &from, VKVect &to, unsigned int life, long bottomcolor, long middlecolor,
                    long topcolor);
// A vector given in the camera's frame (or in rot), drawn just in front of
// the camera for one frame in colour 0 to 7.
void QVShowVectorSystem(VKVect &from, VKVect &to, float scale, int colour, VKMatrix *rot);

#define QV_TESTACT_FIELDS(X)       \
  X(VKPropReal, m_data0, 0.0f)     \
  X(VKPropReal, m_data1, 0.0f)     \
  X(VKPropReal, m_data2, 0.0f)     \
  X(VKPropReal, m_data3, 0.0f)

class QVTestAct : public VKAct {
 public:
  uint32_t m_ad = 0;
  QV_TESTACT_FIELDS(VK_FIELD_DECLARE)
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override {}
  void OnActivate() override;
};

class QVTestActProps : public VKActProps {
 public:
  QV_TESTACT_FIELDS(VK_FIELD_DECLARE)
};

#define QV_MODELPATCH_FIELDS(X)        \
  X(VKPropVect, m_center, VKVect{})    \
  X(VKPropInt, m_dir, 0)

class QVModelPatch : public VKAct {
 public:
  QV_MODELPATCH_FIELDS(VK_FIELD_DECLARE)
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override {}
  // Prints "ONADD" on the render console.
  virtual void OnAdd(VKBrick *);
};

class QVModelPatchProps : public VKActProps {
 public:
  QV_MODELPATCH_FIELDS(VK_FIELD_DECLARE)
};

// --- four-dimensional matrix and hypercube --------------------------------------------------------

struct JXWJVect {
  float x = 0, y = 0, z = 0, w = 0;
  float &operator[](int i) { return (&x)[i]; }
  float operator[](int i) const { return (&x)[i]; }
  JXWJVect operator+(const JXWJVect &o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
  JXWJVect operator-(const JXWJVect &o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
  JXWJVect operator*(float f) const { return {x * f, y * f, z * f, w * f}; }
  float operator*(const JXWJVect &o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
};

// Rows x, y, z, w (the linear part M, element [i][j] row i component j) and
// the translation t; a point p maps to p M + t.
struct JXWJMatrix {
  JXWJVect x, y, z, w, t;

  JXWJVect &Row(int i) { return (&x)[i]; }
  const JXWJVect &Row(int i) const { return (&x)[i]; }
  void MakeIdentity();
  void ClearRotation();
  // ClearRotation, then a turn of the plane of the two axes not named.
  void SetXYRot(float a);
  void SetXZRot(float a);
  void SetXWRot(float a);
  void SetYZRot(float a);
  void SetYWRot(float a);
  void SetZWRot(float a);
  void Trf(const JXWJVect &p, JXWJVect &out) const;
  void Trf4x4(const JXWJVect &p, JXWJVect &out) const;
  // this = a then b (a third matrix).
  void Multiply(const JXWJMatrix &a, const JXWJMatrix &b);
  // The linear parts only; the translation stays.
  void Multiply4x4(const JXWJMatrix &a, const JXWJMatrix &b);
  // The inverse of a matrix whose rows are mutually perpendicular.
  void Invert(const JXWJMatrix &m);

 private:
  void TurnPlane(int p, int q, float a);
};

#define QV_WJCUBE_FIELDS(X)        \
  X(VKPropReal, m_rotxw, 0.0f)     \
  X(VKPropReal, m_rotyw, 0.0f)     \
  X(VKPropReal, m_rotzw, 0.0f)     \
  X(VKPropReal, m_rotxy, 0.0f)     \
  X(VKPropReal, m_rotxz, 0.0f)     \
  X(VKPropReal, m_rotyz, 0.0f)

class WJCube : public QVVirtualModel {
 public:
  QV_WJCUBE_FIELDS(VK_FIELD_DECLARE)
  JXWJVect *m_buffer = nullptr;  // the 16 corners after m_matrix, owned
  JXWJMatrix m_matrix;

  static const JXWJVect m_vertex[16];
  static const int32_t m_faces[48][3];

  WJCube();
  ~WJCube() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  using QVVirtualModel::Init;
  void Init(VKBrickProps *props) override;
  void Render(VKMatrix &m) override;
  void Execute() override;
  void OnActivate() override {}
  void BuildModell() override;
  void UpdatePoints();
  void UpdateVertices();
};

class WJCubeProps : public QVVirtualModelProps {
 public:
  QV_WJCUBE_FIELDS(VK_FIELD_DECLARE)
  WJCubeProps();
};

// --- lens reflection ------------------------------------------------------------------------

class QVLensReflection : public QVVirtualModel {
 public:
  struct Data {
    int32_t polynum;  // rim segments; -1 ends the table
    float dist;       // 1 at the light, 0 at the screen centre, negative beyond
    float innerrad, outerrad;
    float innerred, innergreen, innerblue;
    float outerred, outergreen, outerblue;
  };
  static const Data m_data[];

  QVLensReflection();
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  using QVVirtualModel::Init;
  void Init(VKBrickProps *props) override;
  void Render(VKMatrix &m) override;
  void Execute() override {}
  void OnActivate() override;
  void BuildModell() override;
  // The elements along the line from the light's place through the screen
  // centre; the cosine between view and light, 0 when they are not drawn.
  float UpdateVertices(VKMatrix &camera);
};

class QVLensReflectionProps : public QVVirtualModelProps {
 public:
  QVLensReflectionProps();
};

using QVGlowFactory = VKBuiltinBrickFactory<QVGlow, QVGlowProps>;
using QVGlowActFactory = VKActFactoryOf<QVGlowAct, QVGlowActProps>;
using QVExplosionGlowActFactory = VKActFactoryOf<QVExplosionGlowAct, QVExplosionGlowActProps>;
using QVFlareFactory = VKBuiltinBrickFactory<QVFlare, QVFlareProps>;
using QVLightningFactory = VKBuiltinBrickFactory<QVLightning, QVLightningProps>;
using QVFadeFactory = VKBuiltinBrickFactory<QVFade, QVFadeProps>;
using QVShowVectFactory = VKBuiltinBrickFactory<QVShowVect, QVShowVectProps>;
using QVTestActFactory = VKActFactoryOf<QVTestAct, QVTestActProps>;
using QVModelPatchFactory = VKActFactoryOf<QVModelPatch, QVModelPatchProps>;
using WJCubeFactory = VKBuiltinBrickFactory<WJCube, WJCubeProps>;
using QVLensReflectionFactory = VKBuiltinBrickFactory<QVLensReflection, QVLensReflectionProps>;
extern QVGlowFactory QVGlowFactoryInstance;
extern QVGlowActFactory QVGlowActFactoryInstance;
extern QVExplosionGlowActFactory QVExplosionGlowActFactoryInstance;
extern QVFlareFactory QVFlareFactoryInstance;
extern QVLightningFactory QVLightningFactoryInstance;
extern QVFadeFactory QVFadeFactoryInstance;
extern QVShowVectFactory QVShowVectFactoryInstance;
extern QVTestActFactory QVTestActFactoryInstance;
extern QVModelPatchFactory QVModelPatchFactoryInstance;
extern WJCubeFactory WJCubeFactoryInstance;
extern QVLensReflectionFactory QVLensReflectionFactoryInstance;
