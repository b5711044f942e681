// Models built in code and the acts that change meshes:
//  - QVVirtualModel, the model brick whose mesh is built in code from
//    counts and allocation flags, base of every effect, text-board and map
//    model;
//  - QVPredatorModel, a level model that shows the screen behind it through
//    a render-target texture with distorted texture coordinates;
//  - QVSubdivide, the act that splits its model's triangles finer where
//    they are large on the screen, every drawn frame;
//  - the mesh modifier acts (texture coordinates, positions, colours and
//    alpha of their model's mesh every frame): QVModModAct, QVShoreWave,
//    QVVertexWave, QVScaleToScreen, QVEdgeFade, QVAlphaWaves, QVColorize,
//    QVDynamicColorFade.
//
// Arrays handed to a mesh are read by the renderer: they come from
// VKMesh::AllocArray, also the ones callers pass to the nine-array
// CreateModell.
#pragma once
#include <cstdint>

#include "GAME/fx/qvservice.h"
#include "VK/vkbricks.h"
#include "VK/vkmodel.h"

class VKTexture;

// Allocation flags of QVVirtualModel::m_Alloc: the arrays CreateModell makes
// (positions, triangle sets and material slots are always made).
enum : int32_t {
  QVALLOC_VERTNORM = 1,
  QVALLOC_TRINORM = 2,
  QVALLOC_UV = 4,
  QVALLOC_COLOR = 8,
  QVALLOC_ALPHA = 16,
  QVALLOC_VISMAP = 32,
  QVALLOC_TRI = 64,
  QVALLOC_STRIP = 128,
  QVALLOC_DEFAULT = 79,
};

// --- the run-time built model --------------------------------------------------------

class QVVirtualModel : public VKModel {
 public:
  VKPropIntList m_RenderType;  // 0 to 4, see Render
  // The mesh's arrays (the mesh uses these very arrays: writing through them
  // changes what is drawn).
  VKVect *m_pVertPos = nullptr;
  VKVect *m_pVertNorm = nullptr;
  VKTexPos *m_pVertUV = nullptr;
  VKColorRGB *m_pVertRGB = nullptr;
  float *m_pVertAlpha = nullptr;
  VKTriangle *m_pTri = nullptr;
  VKVect *m_pTriNorm = nullptr;
  VKTriSet *m_pTriSet = nullptr;
  unsigned char *m_pVisMap = nullptr;
  int16_t *m_pStrip = nullptr;
  int32_t m_TwoSided = 0;
  int32_t m_Alloc = QVALLOC_DEFAULT;
  int32_t m_NumMaterial = 0;
  int32_t m_NumTri = 0;
  int32_t m_StripSize = 0;
  int32_t m_NumVert = 0;
  int32_t m_NumTriSet = 0;
  float m_Scalex = 1.0f, m_Scaley = 1.0f, m_Scalez = 1.0f;
  float m_Angle = 0.0f;        // rotation about the drawing matrix's own z axis
  float m_BoundingRad = 0.0f;  // half side of the mesh box set at every Render
  float m_Transparency = 0.0f;  // given to every material at creation
  // The arrays this model created itself (null for borrowed ones); six of
  // them are handed back to the mesh when the model goes.
  VKVect *f_pVertPos = nullptr;
  VKVect *f_pVertNorm = nullptr;
  VKTexPos *f_pVertUV = nullptr;
  VKColorRGB *f_pVertRGB = nullptr;
  float *f_pVertAlpha = nullptr;
  VKTriangle *f_pTri = nullptr;
  int16_t *f_pStrip = nullptr;
  VKVect *f_pTriNorm = nullptr;
  unsigned char *f_pVisMap = nullptr;

  QVVirtualModel();
  // Points the mesh's position, normal, texture-coordinate, colour, triangle
  // and triangle-normal arrays at the ones this model created (null for
  // borrowed ones), so that the mesh keeps only what it owns.
  ~QVVirtualModel() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // Draws with the matrix of the render type:
  //  0 the brick's matrix, scaled by m_Scalex..z and turned by m_Angle;
  //  1 the camera's orientation at the brick's position, scaled and turned;
  //  2 turned about the brick's flattened forward axis towards the camera,
  //    turned, not scaled;
  //  3 the brick's matrix as it is (also any other value);
  //  4 the camera's orientation with its z axis on the line of sight through
  //    the brick, scaled and turned.
  void Render(VKMatrix &m) override;
  using VKBrick::Init;
  // CreateModell, then BuildModell and CalcBounding when the model made its
  // own mesh (a mesh its template gave it is shared: nothing is built into
  // it).
  virtual void Init();
  // Fills the arrays; nothing here.
  virtual void BuildModell() {}

  // A mesh built from the counts and allocation flags, with one plain
  // material per slot; nothing when m_NumVert is 0. When an array cannot be
  // made there is no mesh (the member arrays are null) and TRNoMesh's line
  // says so.
  void CreateModell();
  // A mesh around the caller's arrays (null ones are made here); the
  // member array pointers are not set and the visibility map is ignored.
  // The caller keeps its arrays: the mesh reads them but never frees them.
  void CreateModell(VKVect *pos, VKVect *norm, VKTexPos *uv, VKColorRGB *rgb, float *alpha, VKTriangle *tri,
                    int16_t *strip, VKVect *trinorm, unsigned char *vismap);
  // The member arrays (and the creation records) from the model's mesh; the
  // counts are the caller's.
  void UpdateMembers();
  // The mesh's box and sphere from its positions; m_BoundingRad the radius.
  void CalcBounding();
  // Whether the model's mesh is the one its last CreateModell made (not one
  // its template or level data gave it, which other models share).
  bool OwnMesh() const;

 private:
  int32_t m_BuiltMesh = 0;  // the cache id of the mesh CreateModell made last
  // The new mesh made the model's (and its template's) mesh, and its
  // material slots filled.
  void InstallMesh(VKMesh *mesh, VKCacheID *mats);
  // A mesh whose arrays could not all be made: deleted, no arrays recorded,
  // and the line said.
  void NoMesh(VKMesh *mesh, int32_t ntri);
};

class QVVirtualModelProps : public VKModelProps {
 public:
  VKPropIntList m_RenderType;
  QVVirtualModelProps() { m_RenderType = 0; }
};

using QVVirtualModelFactory = VKBuiltinBrickFactory<QVVirtualModel, QVVirtualModelProps>;
extern QVVirtualModelFactory QVVirtualModelFactoryInstance;

// --- screen refraction -------------------------------------------------------------------

#define QV_PREDATOR_FIELDS(X)              \
  X(VKPropInt, m_buffersizelog2, 9)        \
  X(VKPropInt, m_blur, 0)                  \
  X(VKPropInt, m_nodither, 0)              \
  X(VKPropInt, m_usecammtx, 0)             \
  X(VKPropInt, m_type, 0)                  \
  X(VKPropReal, m_amplitude, 0.02f)        \
  X(VKPropReal, m_wavelength, 5.0f)        \
  X(VKPropReal, m_frequency, 0.05f)        \
  X(VKPropReal, m_magnification, 2.0f)     \
  X(VKPropReal, m_power, 0.25f)            \
  X(VKPropReal, m_freqpower, 0.25f)        \
  X(VKPropReal, m_strength, 0.0f)          \
  X(VKPropReal, m_force, 0.0f)             \
  X(VKPropReal, m_velocity, 0.0f)          \
  X(VKPropReal, m_smoothrate, 0.0f)

class QVPredatorModel : public VKModel {
 public:
  QV_PREDATOR_FIELDS(VK_FIELD_DECLARE)
  float m_boundingrad = 0.0f;  // the mesh sphere's radius, refreshed every Render
  float m_amp = 0.0f;          // spring displacement of rule 8
  VKCacheID m_Texture;         // the render-target texture

  QVPredatorModel();
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // Own texture coordinates on a morph child of the level's mesh, the
  // render-target texture as the only phase of the mesh's first material.
  void Init(VKBrickProps *props) override;
  // Every vertex's texture coordinate: where it is seen on the screen,
  // displaced by the rule of m_type; then the model is queued.
  void Render(VKMatrix &m) override;
  void CalcBounding();
  // The side of the render-target texture: 2 to m_buffersizelog2 (6 to 10).
  int32_t Side() const;

 private:
  // Writes the render record of the texture; `all` also sets the marks.
  void WriteRecord(bool all);
};

class QVPredatorModelProps : public VKModelProps {
 public:
  QV_PREDATOR_FIELDS(VK_FIELD_DECLARE)
  QVPredatorModelProps();
};

using QVPredatorModelFactory = VKBuiltinBrickFactory<QVPredatorModel, QVPredatorModelProps>;
extern QVPredatorModelFactory QVPredatorModelFactoryInstance;

// --- subdivision ---------------------------------------------------------------------------

#define QV_SUBDIVIDE_FIELDS(X)        \
  X(VKPropReal, m_maxlen2, 0.1f)      \
  X(VKPropInt, m_maxvertnum, 0)       \
  X(VKPropInt, m_maxtrinum, 0)

class QVSubdivide : public VKAct {
 public:
  QV_SUBDIVIDE_FIELDS(VK_FIELD_DECLARE)
  int32_t m_NumMaterial = 0;
  int32_t m_NumTriSet = 0;
  VKTriSet *m_pTriSet = nullptr;  // the subdivided mesh's arrays (it owns them)
  VKVect *m_pVertPos = nullptr;
  VKTriangle *m_pTri = nullptr;
  VKTexPos *m_pVertUV = nullptr;
  VKCacheID m_parentmeshholder;
  VKCacheID m_meshholder;
  VKCacheID m_takenmesh;  // the last mesh given to the owner in place of the subdivided one
  int32_t m_parentmeshid = 0;
  int32_t m_meshid = 0;
  const VKVect *m_pparentvert = nullptr;
  const VKTriangle *m_pparenttri = nullptr;
  VKVect *m_pvert = nullptr;
  VKTriangle *m_ptri = nullptr;
  int32_t m_vertnum = 0;
  int32_t m_trinum = 0;

  QVSubdivide();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  // The subdivided mesh, made the owner's mesh; nothing without capacities.
  void OnActivate() override;
  // The subdivision for the current camera.
  void OnRender() override;
  virtual void OnExport() {}
  virtual void OnAdd(VKBrick *) {}
  // Splits the triangle of vertices i0..i2 with projected corners a..c
  // (x / z, y / z, view depth z) until its edges are short on the screen.
  void ProcessTriangle(int32_t i0, int32_t i1, int32_t i2, VKVect a, VKVect b, VKVect c);

  // The deepest split of one parent triangle.
  static constexpr int kMaxDepth = 40;

 private:
  void Split(int32_t i0, int32_t i1, int32_t i2, const VKVect &a, const VKVect &b, const VKVect &c, int depth);
  void Emit(int32_t i0, int32_t i1, int32_t i2);
};

class QVSubdivideProps : public VKActProps {
 public:
  QV_SUBDIVIDE_FIELDS(VK_FIELD_DECLARE)
  QVSubdivideProps();
  virtual void OnExport() {}
};

using QVSubdivideFactory = VKActFactoryOf<QVSubdivide, QVSubdivideProps>;
extern QVSubdivideFactory QVSubdivideFactoryInstance;

// --- mesh modifiers: texture coordinates and positions ----------------------------------------

#define QV_MODMOD_FIELDS(X)           \
  X(VKPropIntList, m_type, 1)         \
  X(VKPropReal, m_param0, 0.01f)      \
  X(VKPropReal, m_param1, 0.01f)      \
  X(VKPropReal, m_param2, 0.0f)       \
  X(VKPropReal, m_param3, 0.0f)       \
  X(VKPropReal, m_param4, 0.0f)       \
  X(VKPropReal, m_param5, 0.0f)

// Kinds: 0 scroll, 1 nothing, 2 turn the first 14 vertices, 3 wave,
// 4 fade near the camera; other values do nothing.
class QVModModAct : public VKAct {
 public:
  QV_MODMOD_FIELDS(VK_FIELD_DECLARE)
  float m_aajump = 0, m_bajump = 0, m_aasize = 0, m_basize = 0, m_aadd = 0, m_badd = 0;
  float m_aa = 0, m_ba = 0;
  int32_t m_numvert = 0;
  VKVect *m_vertpos = nullptr;
  VKTexPos *m_textpos = nullptr;
  VKColorRGB *m_colorpos = nullptr;
  VKVect *m_normvect = nullptr;
  float *m_vertalpha = nullptr;
  float *m_realbuff = nullptr;  // kind 2: 14 offset pairs; kind 3: the coordinates at activation
  float *m_distbuff = nullptr;  // kind 3: phase increments, two per vertex
  uint32_t m_adc = 0;           // kind 0: frame of the next normalisation
  int32_t m_turned = 0;         // kind 2: vertices turned (at most 14)
  VKCacheID m_meshref;  // the mesh whose arrays the act writes, held

  // m_param2 takes 80 + 50 r / 32768 with one draw of the engine's generator.
  QVModModAct();
  ~QVModModAct() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;
  // Shifts every coordinate by the integer parts of the smallest u and v.
  void NormalizeUV();

 private:
  void FreeBuffers();
};

class QVModModActProps : public VKActProps {
 public:
  QV_MODMOD_FIELDS(VK_FIELD_DECLARE)
  QVModModActProps();
};

#define QV_SHOREWAVE_FIELDS(X)       \
  X(VKPropReal, m_aaadd, 0.02f)      \
  X(VKPropReal, m_baadd, 0.023f)     \
  X(VKPropReal, m_aaamp, 0.1f)       \
  X(VKPropReal, m_baamp, 0.1f)       \
  X(VKPropReal, m_aajump, 0.1f)      \
  X(VKPropReal, m_bajump, 0.1f)

class QVShoreWave : public VKAct {
 public:
  QV_SHOREWAVE_FIELDS(VK_FIELD_DECLARE)
  VKPropInt m_normalizetime;  // frames between normalisations (128); registered as a real
  float m_aa = 0, m_ba = 0;
  int32_t m_numvert = 0;
  VKVect *m_vertpos = nullptr;
  VKTexPos *m_textpos = nullptr;
  float *m_realbuff = nullptr;
  float *m_distbuff = nullptr;
  uint32_t m_ad = 0;
  VKCacheID m_meshref;  // the mesh whose arrays the act writes, held

  QVShoreWave();
  ~QVShoreWave() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;
  void NormalizeUV();

 private:
  void FreeBuffers();
};

class QVShoreWaveProps : public VKActProps {
 public:
  QV_SHOREWAVE_FIELDS(VK_FIELD_DECLARE)
  VKPropInt m_normalizetime;
  QVShoreWaveProps();
};

#define QV_VERTEXWAVE_FIELDS(X)      \
  X(VKPropVect, m_vcenter, VKVect{}) \
  X(VKPropReal, m_maxdist, 0.0f)     \
  X(VKPropReal, m_startsinrnd, 0.0f) \
  X(VKPropInt, m_vertexsnap, 0)      \
  X(VKPropReal, m_xsize, 0.2f)       \
  X(VKPropReal, m_ysize, 0.2f)       \
  X(VKPropReal, m_zsize, 0.2f)       \
  X(VKPropReal, m_xadd, 0.07f)       \
  X(VKPropReal, m_yadd, 0.1f)        \
  X(VKPropReal, m_zadd, 0.13f)       \
  X(VKPropReal, m_xjump, 0.1f)       \
  X(VKPropReal, m_yjump, 0.1f)       \
  X(VKPropReal, m_zjump, 0.1f)

class QVVertexWave : public VKAct {
 public:
  QV_VERTEXWAVE_FIELDS(VK_FIELD_DECLARE)
  int32_t m_numvert = 0;
  VKVect *m_vertpos = nullptr;           // the displaced positions
  const VKVect *m_oldvertpos = nullptr;  // the rest positions
  float *m_distbuff = nullptr;           // phase increments, three per vertex
  float m_xa = 0, m_ya = 0, m_za = 0;
  bool m_ownpos = false;  // the mesh refused the positions: they are the act's to free
  VKCacheID m_meshref;  // the mesh whose arrays the act writes, held

  QVVertexWave();
  ~QVVertexWave() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;
};

class QVVertexWaveProps : public VKActProps {
 public:
  QV_VERTEXWAVE_FIELDS(VK_FIELD_DECLARE)
  QVVertexWaveProps();
};

#define QV_SCALETOSCREEN_FIELDS(X) X(VKPropReal, m_scale, 1.0f)

class QVScaleToScreen : public VKAct {
 public:
  QV_SCALETOSCREEN_FIELDS(VK_FIELD_DECLARE)
  QVScaleToScreen();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
};

class QVScaleToScreenProps : public VKActProps {
 public:
  QV_SCALETOSCREEN_FIELDS(VK_FIELD_DECLARE)
  QVScaleToScreenProps();
};

// --- mesh modifiers: colours and alpha -------------------------------------------------------

#define QV_EDGEFADE_FIELDS(X) X(VKPropIntList, m_smoothtype, 0)

// Modes: 0 to 3 colours, 4 to 10 the alpha byte, by the angle between the
// normals and the view direction (8: seen from the back only), the camera
// distance (9) or a shimmer (10).
class QVEdgeFade : public VKAct {
 public:
  QV_EDGEFADE_FIELDS(VK_FIELD_DECLARE)
  int32_t m_smooth = 0;
  int32_t m_numvert = 0;
  VKColorRGB *m_pNewColors = nullptr;
  VKColorRGB *m_pOldColors = nullptr;
  VKVect *m_normvect = nullptr;
  VKVect *m_vertpos = nullptr;
  VKCacheID m_meshref;  // the mesh whose arrays the act writes, held

  QVEdgeFade();
  ~QVEdgeFade() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;
};

class QVEdgeFadeProps : public VKActProps {
 public:
  QV_EDGEFADE_FIELDS(VK_FIELD_DECLARE)
  QVEdgeFadeProps();
};

#define QV_ALPHAWAVES_FIELDS(X)       \
  X(VKPropInt, m_type, 0)             \
  X(VKPropReal, m_frequency, 0.1f)    \
  X(VKPropReal, m_wavelength, 10.0f)  \
  X(VKPropReal, m_alphamin, 0.0f)     \
  X(VKPropReal, m_alphamax, 1.0f)     \
  X(VKPropReal, m_x0, 1.0f)           \
  X(VKPropReal, m_y0, 1.0f)           \
  X(VKPropReal, m_a0, 0.6f)           \
  X(VKPropReal, m_x1, 0.33f)          \
  X(VKPropReal, m_y1, 0.41f)          \
  X(VKPropReal, m_a1, 0.3f)           \
  X(VKPropReal, m_x2, 3.13f)          \
  X(VKPropReal, m_y2, 3.53f)          \
  X(VKPropReal, m_a2, 0.1f)

class QVAlphaWaves : public VKAct {
 public:
  QV_ALPHAWAVES_FIELDS(VK_FIELD_DECLARE)
  int32_t m_numvert = 0;
  VKColorRGB *m_pNewColors = nullptr;
  VKColorRGB *m_pOldColors = nullptr;
  VKVect *m_vertpos = nullptr;
  VKCacheID m_meshref;  // the mesh whose arrays the act writes, held

  QVAlphaWaves();
  ~QVAlphaWaves() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;
};

class QVAlphaWavesProps : public VKActProps {
 public:
  QV_ALPHAWAVES_FIELDS(VK_FIELD_DECLARE)
  QVAlphaWavesProps();
};

#define QV_COLORIZE_FIELDS(X)        \
  X(VKPropReal, m_startrnd, 0.0f)    \
  X(VKPropInt, m_duration, -1)       \
  X(VKPropReal, m_redmin, 0.0f)      \
  X(VKPropReal, m_redmax, 1.0f)      \
  X(VKPropReal, m_redstart, 0.0f)    \
  X(VKPropReal, m_redadd, 0.01f)     \
  X(VKPropReal, m_reddist, 10.0f)    \
  X(VKPropReal, m_greenmin, 0.0f)    \
  X(VKPropReal, m_greenmax, 1.0f)    \
  X(VKPropReal, m_greenstart, 0.0f)  \
  X(VKPropReal, m_greenadd, 0.01f)   \
  X(VKPropReal, m_greendist, 10.0f)  \
  X(VKPropReal, m_bluemin, 0.0f)     \
  X(VKPropReal, m_bluemax, 1.0f)     \
  X(VKPropReal, m_bluestart, 0.0f)   \
  X(VKPropReal, m_blueadd, 0.01f)    \
  X(VKPropReal, m_bluedist, 10.0f)

class QVColorize : public VKAct {
 public:
  QV_COLORIZE_FIELDS(VK_FIELD_DECLARE)
  float *m_distbuff = nullptr;
  int32_t m_numvert = 0;
  VKVect *m_vertpos = nullptr;
  VKColorRGB *m_colorpos = nullptr;
  uint32_t m_ad = 0;
  VKCacheID m_meshref;  // the mesh whose arrays the act writes, held

  QVColorize();
  ~QVColorize() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;
};

class QVColorizeProps : public VKActProps {
 public:
  QV_COLORIZE_FIELDS(VK_FIELD_DECLARE)
  QVColorizeProps();
};

class QVDynamicColorFade : public VKAct {
 public:
  VKColorRGB *m_buffer = nullptr;  // the template's static colours at activation
  int32_t m_count = 0;             // colours in m_buffer
  float m_fade = 0.0f;
  bool m_first = true;             // the next Execute is the first after activation

  ~QVDynamicColorFade() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;
};

class QVDynamicColorFadeProps : public VKActProps {};

using QVModModActFactory = VKActFactoryOf<QVModModAct, QVModModActProps>;
using QVShoreWaveFactory = VKActFactoryOf<QVShoreWave, QVShoreWaveProps>;
using QVVertexWaveFactory = VKActFactoryOf<QVVertexWave, QVVertexWaveProps>;
using QVScaleToScreenFactory = VKActFactoryOf<QVScaleToScreen, QVScaleToScreenProps>;
using QVEdgeFadeFactory = VKActFactoryOf<QVEdgeFade, QVEdgeFadeProps>;
using QVAlphaWavesFactory = VKActFactoryOf<QVAlphaWaves, QVAlphaWavesProps>;
using QVColorizeFactory = VKActFactoryOf<QVColorize, QVColorizeProps>;
using QVDynamicColorFadeFactory = VKActFactoryOf<QVDynamicColorFade, QVDynamicColorFadeProps>;
extern QVModModActFactory QVModModActFactoryInstance;
extern QVShoreWaveFactory QVShoreWaveFactoryInstance;
extern QVVertexWaveFactory QVVertexWaveFactoryInstance;
extern QVScaleToScreenFactory QVScaleToScreenFactoryInstance;
extern QVEdgeFadeFactory QVEdgeFadeFactoryInstance;
extern QVAlphaWavesFactory QVAlphaWavesFactoryInstance;
extern QVColorizeFactory QVColorizeFactoryInstance;
extern QVDynamicColorFadeFactory QVDynamicColorFadeFactoryInstance;

// The texture-scroll properties of the ring and trail acts: repeats around
// and along, the speed per frame and its random spread, u then v.
#define QV_UVSCROLL_FIELDS(X)        \
  X(VKPropReal, m_Uvwrap, 1.0f)      \
  X(VKPropReal, m_uVwrap, 1.0f)      \
  X(VKPropReal, m_Uvspeed, 0.0f)     \
  X(VKPropReal, m_uVspeed, 0.0f)     \
  X(VKPropReal, m_Uvspeedrnd, 0.0f)  \
  X(VKPropReal, m_uVspeedrnd, 0.0f)

// --- shared helpers of the effect code ----------------------------------------------------------

// A brick of a class made at run time: its factory's new brick with a
// run-time object id; null when the class is not registered.
VKBrick *QVCreateBrick(VKBrickFactory *factory);
// Sine and cosine of an angle in radians through the engine's table.
float QVSin(float a);
float QVCos(float a);
// x - trunc(x): the sign stays.
float QVFrac(float x);
// The bytes of a float colour at the scale s (255 for untextured, 128 for
// textured geometry), alpha byte 128.
VKColorRGB QVColorBytes(const VKColorRGBfl &c, float s);
// A new cached grey material: ambient and diffuse (128, 128, 128),
// self-illumination 1, the given transparency, smoothness and two-sided
// flag. Its cache id, 0 when the cache takes no more.
int32_t QVGreyMaterial(float transparency, int smooth, int twosided);
// The current camera brick's world position (the identity camera's origin
// without a camera).
VKVect QVCameraPos();

// Draws of the engine's shared generator for the emitters, one step each
// (the fraction is TRRandFrac of the creature kit): the centred part
// u x R - R / 2, the one-sided part u x R, and a whole part 0 to n - 1 that
// is drawn only when n is not 0.
float QVCentred(float r);
float QVOneSided(float r);
int32_t QVBelow(int32_t n);
// The whole number of things due this frame at a rate per frame: the whole
// part of the rate, one more when the carried fraction plus the rate's
// fraction plus a one-sided random part (one draw, also for a zero part)
// reaches 1; the fraction left is carried.
int32_t QVDueCount(float rate, float raternd, float &frac);
// An angle brought once into [0, 2 pi).
float QVWrap2Pi(float a);
// The brick as the class of the factory (or a class derived from it); null
// for another class or no brick.
template <class T>
T *QVBrickAs(VKBrick *b, VKBrickFactory &f) {
  return b && f.m_nType && b->IsDerivedFrom(f.m_nType) ? static_cast<T *>(b) : nullptr;
}
// Pools of records linked by m_next: the free list's head moved to the
// head of the live list (null when none is free), and every record of the
// buffer back on the free list (the last at its head).
template <class R>
R *QVPoolTake(R *&free, R *&live) {
  R *r = free;
  if (!r) return nullptr;
  free = r->m_next;
  r->m_next = live;
  live = r;
  return r;
}
template <class R>
void QVPoolReset(R *buffer, int32_t n, R *&free, R *&live) {
  free = live = nullptr;
  for (int32_t i = 0; buffer && i < n; i++) {
    buffer[i].m_next = free;
    free = &buffer[i];
  }
}
// True when dist is 0 (no limit) or the camera brick is at most dist from p.
bool QVCameraWithin(const VKVect &p, float dist);

// Defaults of the classes' property tables: the instance gives every
// property its value but leaves a resource empty; the template also leaves
// the list kinds without a value (level data give them).
template <class P, class V>
void QVInstanceDefault(P &p, V v) {
  p = v;
}
inline void QVInstanceDefault(VKPropResource &, int) {}
template <class P, class V>
void QVTemplateDefault(P &p, V v) {
  p = v;
}
inline void QVTemplateDefault(VKPropResource &, int) {}
inline void QVTemplateDefault(VKPropIntList &, int) {}
