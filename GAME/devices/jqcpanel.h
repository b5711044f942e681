// The machine stages' level kit: water, panels, fog, material animation,
// propellers, reflections, light pulses and small level acts.
//
// Water (the game state's water step, GAME/core/gamestate.h, and the pump
// stage's controller, GAME/devices/jqpump.h):
//  - JQWaterAct glides the water surface (its owner, with "m_idwsurf" set)
//    and an air brick ("m_idair") to the game state's step x 20 at 0.1 units
//    per executed frame, raising bit 0x80 of m_nirflags while it moves, and
//    bobs them on a sine of the executed-frame counter. Its start is the
//    height of the game state's first "m_air" brick.
//  - JQHullamAct deforms its model's own mesh clone with travelling waves
//    (circular about a source brick, or plane waves toward it) and ripples
//    its normals; the wave height rises while bit 0x80 is set and calms
//    when it is clear.
//  - JXPumpWater places its owner at the pump controller's level with a
//    bob that grows while the level moves, and loops a sound meanwhile.
//
// JXCpanel, the colour-iris control panel: a touch (automatic collision)
// flips it between 0 and 1 in its next Execute; a flip toggles the iris
// bits of the colours it is wired to, sets the pump's water target to
// "maxviz" (state 1) or "minviz" (state 0) when it has a gauge, marks its
// objectives, plays its click and recolours its lamp (green in 1, red in
// 0). For "delay" frames after a flip touches are ignored. Its indicator
// models show the iris bits (open or closed material), its gauge the
// current level and its arrows where the water goes. Its lamp, arrows and
// indicators draw from their own mesh clones. "state" goes into the
// template at a backup.
//
// JQFogAct gives its fog brick the "lent" values while the camera is below
// the air brick "m_idAir" and the "fent" values at or above it. JQTextAnim
// shows, frame by frame, the materials of another model's mesh as its
// owner mesh's first material (looping or back and forth; "fszam" is
// limited to the materials there are). JQPropellerAct spins its owner about
// one own axis, with a random extra speed drawn at each activation.
//
// JQEnyvAct rewrites its model's texture coordinates before each draw: a
// view-aligned normal mapping (type 3) or a reflection mapping.
// JXEnvSkeletonModel, a skinned model brick, does the same for the vertex
// ranges of its reflection materials after skinning (types 1 and 2 project
// the reflection; a reflection pointing straight down, which those
// projections cannot take, keeps the vertex's coordinates).
//
// Small acts: JQLightPuls fades its light between its colour and a dim
// fraction of it with holds between; JXSphereAct puts a JXSphereSprite on
// each collision sphere of its owner's tree, shown while the right-roll
// button is held; JQKlonAct clones a brick twice beside its owner, once;
// JQElesztAct switches a list of bricks on and off with itself. (The door
// opener JQAjtoNyitAct of this kit lives with the hole worm that drives it,
// GAME/creatures/jqferegact.h.)
//
// Acts that need the pump controller skip their step without it (one
// "game:" line, jqpump.h); acts that lack an object they need refuse
// (creaturekit.h). Other trace ("game:" lines):
//   JQWaterAct ID: no air brick: step skipped in frame N
//   JQWaterAct ID moves to L in frame N / JQWaterAct ID at L in frame N
//   JXCpanel ID touched in frame N / JXCpanel ID state S in frame N
//   JQFogAct ID above|below in frame N
//   JQFogAct ID: no camera or air brick: step skipped in frame N
//   JQTextAnim ID: F frames over M materials: M used in frame N
//   JQTextAnim ID frame K in frame N
//   JQHullamAct ID: all vertices at the source: no waves in frame N
//   JQLightPuls ID: no pulse: step skipped in frame N
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "VK/actlib.h"
#include "VK/vk3dsprite.h"
#include "VK/vkbricks.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"
#include "VK/vkresref.h"
#include "VK/vkskel.h"

class VKModel;
class VKMorphAnim;
class VKSound;

// --- water --------------------------------------------------------------------------------

#define JQ_WATER_FIELDS(X)             \
  X(VKPropID, m_idair, 0)              \
  X(VKPropID, m_idwsurf, 0)            \
  X(VKPropReal, freq, 0.10466667f)     \
  X(VKPropReal, ampl, 1.0f)

class JQWaterAct : public VKAct {
 public:
  float m_rwlevel = 20.0f;  // target level, world units before the correction
  float m_roldlevel = 0;    // current level, world units before the correction
  int32_t m_state = 0;      // 0 steady, 1 moving
  float ampl = 0;           // current bob amplitude
  VKPropInt WATERLEVELCORRECTION;
  bool m_skip = false;      // no air brick at activation

  JQWaterAct() { WATERLEVELCORRECTION = 15; }
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  // The surface (with "m_idwsurf") and the air brick ("m_idair") at height
  // `level`.
  void SetWLevel(float level);
};

class JQWaterActProps : public VKActProps {
 public:
  JQ_WATER_FIELDS(VK_FIELD_DECLARE)
  VKPropInt WATERLEVELCORRECTION;  // also in the instance
  JQWaterActProps();
};

#define JQ_HULLAM_FIELDS(X)           \
  X(VKPropReal, ampl, 1.0f)           \
  X(VKPropReal, freq, 0.0333333f)     \
  X(VKPropReal, wavnum, 4.0f)         \
  X(VKPropReal, m_rkezd, 50.0f)       \
  X(VKPropReal, m_rnyug, 250.0f)      \
  X(VKPropIntList, m_elso, 0)         \
  X(VKPropID, m_idsource, 0)          \
  X(VKPropInt, m_pont, 1)             \
  X(VKPropReal, m_rhpv, 1.0f)         \
  X(VKPropReal, arany, 6.0f)          \
  X(VKPropReal, tfreq1, 0.01f)        \
  X(VKPropReal, tfreq2, 0.01f)        \
  X(VKPropReal, tamp, 0.2f)

class JQHullamAct : public VKAct {
 public:
  std::vector<float> vektor;  // each vertex's wave coordinate
  float max = 0;              // the largest length met; divides the coordinate
  float m_ampl = 0;
  float m_freq = 0;
  int32_t m_count = 0;        // executed frames since activation

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override {}
};

class JQHullamActProps : public VKActProps {
 public:
  JQ_HULLAM_FIELDS(VK_FIELD_DECLARE)
  JQHullamActProps();
};

#define JX_PUMPWATER_FIELDS(X)   \
  X(VKPropReal, freq, 0.02f)     \
  X(VKPropReal, minampl, 0.5f)   \
  X(VKPropReal, maxampl, 2.0f)   \
  X(VKPropReal, wcorrection, 15.0f) \
  X(VKPropID, vizsoundid, 0)

class JXPumpWater : public VKAct {
 public:
  float ampl = 0;
  VKHandleRef<VKSound> vizsound;
  int32_t flags = 0;  // bit 0: the sound was started here
  bool m_told = false;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;
};

class JXPumpWaterProps : public VKActProps {
 public:
  JX_PUMPWATER_FIELDS(VK_FIELD_DECLARE)
  JXPumpWaterProps();
};

// --- the colour-iris control panel -------------------------------------------------------

#define JX_CPANEL_FIELDS(X)                 \
  X(VKPropID, midred, 0)                    \
  X(VKPropID, midblue, 0)                   \
  X(VKPropID, midgreen, 0)                  \
  X(VKPropID, midyellow, 0)                 \
  X(VKPropID, midwater, 0)                  \
  X(VKPropID, midminwater, 0)               \
  X(VKPropID, midmaxwater, 0)               \
  X(VKPropID, switchon, 0)                  \
  X(VKPropID, midminnyil, 0)                \
  X(VKPropID, midmaxnyil, 0)                \
  X(VKPropReal, minszin, 0.2f)              \
  X(VKPropResource, idtextredclosed)        \
  X(VKPropResource, idtextredopen)          \
  X(VKPropResource, idtextblueclosed)       \
  X(VKPropResource, idtextblueopen)         \
  X(VKPropResource, idtextgreenclosed)      \
  X(VKPropResource, idtextgreenopen)        \
  X(VKPropResource, idtextyellowclosed)     \
  X(VKPropResource, idtextyellowopen)       \
  X(VKPropInt, minviz, 0)                   \
  X(VKPropInt, maxviz, 0)                   \
  X(VKPropID, bubble, 0)                    \
  X(VKPropID, current, 0)                   \
  X(VKPropReal, curforce, 0.0f)             \
  X(VKPropReal, waterscale, 1.0f)           \
  X(VKPropInt, state, 0)                    \
  X(VKPropInt, delay, 60)                   \
  X(VKPropReal, nyilscale, 1.0f)

// After "nyilfreq" (registered with the real kind, loaded as an integer).
#define JX_CPANEL_FIELDS2(X)                \
  X(VKPropID, skapcs, 0)                    \
  X(VKPropIntArray, elozolist)              \
  X(VKPropIntArray, ezlist)

class JXCpanel : public VKAct {
 public:
  int32_t state = 0, newstate = 0;
  int32_t count = 0;                 // frames left in which touches are ignored
  int32_t itexture[8] = {};          // cache indexes: 2i closed, 2i + 1 open of colour i
  VKHandleRef<VKModel> imodel[5];    // red, blue, green, yellow indicators, the gauge
  int32_t iriszstate = 0;            // the iris bits as last shown
  int32_t nyilcount = 0;             // the moving-water arrow's blink counter
  bool m_told = false;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnBackup() override;
  void OnAutoCollision(VKColiInfo *, int) override;

  // Every vertex colour of the model's mesh (0..1 components, larger ones
  // on 0..255); nothing for no model, mesh, colour array or vertices.
  static void SetColor(VKModel *model, float r, float g, float b);
  void ChangeIris();
  void TaskKapcs();
};

class JXCpanelProps : public VKActProps {
 public:
  JX_CPANEL_FIELDS(VK_FIELD_DECLARE)
  VKPropInt nyilfreq;
  JX_CPANEL_FIELDS2(VK_FIELD_DECLARE)
  JXCpanelProps();
};

// --- fog, material animation, propeller --------------------------------------------------

#define JQ_FOG_FIELDS(X)                \
  X(VKPropReal, m_Rangefent)            \
  X(VKPropReal, m_ConstRangefent)       \
  X(VKPropReal, m_FogDensityfent)       \
  X(VKPropReal, m_FogStartfent)         \
  X(VKPropReal, m_FogEndfent)           \
  X(VKPropInt, m_nFogTypefent)          \
  X(VKPropInt, m_nFogRedfent)           \
  X(VKPropInt, m_nFogGreenfent)         \
  X(VKPropInt, m_nFogBluefent)          \
  X(VKPropReal, m_Rangelent)            \
  X(VKPropReal, m_ConstRangelent)       \
  X(VKPropReal, m_FogDensitylent)       \
  X(VKPropReal, m_FogStartlent)         \
  X(VKPropReal, m_FogEndlent)           \
  X(VKPropInt, m_nFogTypelent)          \
  X(VKPropInt, m_nFogRedlent)           \
  X(VKPropInt, m_nFogGreenlent)         \
  X(VKPropInt, m_nFogBluelent)          \
  X(VKPropID, m_idAir, 0)

class JQFogAct : public VKAct {
 public:
  int8_t fl = 0;  // 1 below the surface, 0 above
  bool m_told = false;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
};

class JQFogActProps : public VKActProps {
 public:
  JQ_FOG_FIELDS(VK_FIELD_DECLARE)
};

#define JQ_TEXTANIM_FIELDS(X) \
  X(VKPropID, m_idmodel, 0)   \
  X(VKPropInt, fszam, 1)      \
  X(VKPropReal, seb, 1.0f)    \
  X(VKPropInt, korbekorbe, 0)

class JQTextAnim : public VKAct {
 public:
  float fazis = 0;
  VKPropReal seb;                 // frames per executed frame; flips at the ends
  std::vector<int32_t> m_textid;  // the frame materials' cache indexes
  int32_t matnum = 0;
  std::unique_ptr<VKCacheID[]> cacid;  // a reference on each frame material
  int32_t m_frames = 0;           // "fszam" limited to the materials

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
};

class JQTextAnimProps : public VKActProps {
 public:
  JQ_TEXTANIM_FIELDS(VK_FIELD_DECLARE)
  JQTextAnimProps();
};

#define JQ_PROPELLER_FIELDS(X)   \
  X(VKPropIntList, m_nAxis, 0)   \
  X(VKPropReal, m_rrotsp, 1.0f)  \
  X(VKPropReal, m_rrotrnd, 1.5f)

class JQPropellerAct : public VKAct {
 public:
  float m_scalex = 1, m_scaley = 1, m_scalez = 1;
  float m_rot = 0;  // random extra speed, degrees per frame

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
};

class JQPropellerActProps : public VKActProps {
 public:
  JQ_PROPELLER_FIELDS(VK_FIELD_DECLARE)
  JQPropellerActProps();
};

// Every triangle normal of the model's mesh from its corners:
// normalised (p0 - p1) x (p1 - p2). Nothing without a triangle-normal array.
void RefreshTriNorm(VKModel *model);

// --- environment-mapped texture coordinates ----------------------------------------------

#define JQ_ENYV_FIELDS(X)           \
  X(VKPropReal, m_tileu, 1.0f)      \
  X(VKPropReal, m_tilev, 1.0f)      \
  X(VKPropInt, m_type, 0)           \
  X(VKPropIntList, m_usevertpos, 0)

class JQEnyvAct : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnRender() override;
};

class JQEnyvActProps : public VKActProps {
 public:
  JQ_ENYV_FIELDS(VK_FIELD_DECLARE)
  JQEnyvActProps();
};

#define JX_ENVSKEL_FIELDS(X)      \
  X(VKPropReal, tileu, 1.0f)      \
  X(VKPropReal, tilev, 1.0f)      \
  X(VKPropInt, type, 0)           \
  X(VKPropIntList, usevertpos, 1)

// A skinned model whose reflection materials show their reflection texture
// with coordinates recomputed from the camera before each draw, after the
// skinning. It starts skinning at Init and ends it when destroyed.
class JXEnvSkeletonModel : public VKSkeletonModel {
 public:
  JX_ENVSKEL_FIELDS(VK_FIELD_DECLARE)
  std::vector<std::pair<int32_t, int32_t>> m_puvhezkell;  // (first vertex, count) of each range
  int32_t m_nm_puvhezkellhossza = 0;
  int32_t m_na = 0;  // 1 once Init started skinning

  static constexpr int32_t kMaxRanges = 256;

  JXEnvSkeletonModel();
  ~JXEnvSkeletonModel() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Init(VKBrickProps *props) override;
  void Render(VKMatrix &m) override;
  void CalcUV();
};

class JXEnvSkeletonModelProps : public VKSkeletonModelProps {
 public:
  JX_ENVSKEL_FIELDS(VK_FIELD_DECLARE)
  JXEnvSkeletonModelProps();
};

// --- light pulse and small level acts ----------------------------------------------------

// After "offset" and "pulsfreq" (registered with the real kind, loaded as
// integers).
#define JQ_LIGHTPULS_FIELDS(X)     \
  X(VKPropReal, perc, 0.0f)        \
  X(VKPropInt, fenthossz, 0)       \
  X(VKPropReal, fentrnd, 0.0f)     \
  X(VKPropInt, lenthossz, 0)       \
  X(VKPropReal, lentrnd, 0.0f)

class JQLightPuls : public VKAct {
 public:
  float counter = 0;    // 0 full colour, P dim, 2P full again
  int32_t state = 0;    // 0 full hold, 1 down, 2 dim hold, 3 up
  int32_t count1 = 0;   // frames left in the state
  int32_t r = 0, g = 0, b = 0;
  bool m_skip = false;  // no light or no cycle

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
};

class JQLightPulsProps : public VKActProps {
 public:
  VKPropInt offset, pulsfreq;
  JQ_LIGHTPULS_FIELDS(VK_FIELD_DECLARE)
  JQLightPulsProps();
};

class JXSphereAct : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  // Equips the brick and, recursively, its children with sphere sprites.
  void FelSzferaz(VKBrick *brick);
};

class JXSphereActProps : public VKActProps {
 public:
  VKPropID sphereid;
};

class JXSphereSprite : public VK3dSprite {
 public:
  int32_t num = -1;  // its sphere among the parent's sphere primitives

  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Render(VKMatrix &m) override;
};

class JXSphereSpriteProps : public VK3dSpriteProps {};

class JQKlonAct : public VKAct {
 public:
  int32_t count = 0;  // 1 once cloned

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
};

class JQKlonActProps : public VKActProps {
 public:
  VKPropID vmi;
};

class JQElesztAct : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
};

class JQElesztActProps : public VKActProps {
 public:
  VKPropIDList elesztendok;
};

using JQWaterActFactory = VKActFactoryOf<JQWaterAct, JQWaterActProps>;
using JQHullamActFactory = VKActFactoryOf<JQHullamAct, JQHullamActProps>;
using JXPumpWaterFactory = VKActFactoryOf<JXPumpWater, JXPumpWaterProps>;
using JXCpanelFactory = VKActFactoryOf<JXCpanel, JXCpanelProps>;
using JQFogActFactory = VKActFactoryOf<JQFogAct, JQFogActProps>;
using JQTextAnimFactory = VKActFactoryOf<JQTextAnim, JQTextAnimProps>;
using JQPropellerActFactory = VKActFactoryOf<JQPropellerAct, JQPropellerActProps>;
using JQEnyvActFactory = VKActFactoryOf<JQEnyvAct, JQEnyvActProps>;
using JXEnvSkeletonModelFactory = VKBuiltinBrickFactory<JXEnvSkeletonModel, JXEnvSkeletonModelProps>;
using JQLightPulsFactory = VKActFactoryOf<JQLightPuls, JQLightPulsProps>;
using JXSphereActFactory = VKActFactoryOf<JXSphereAct, JXSphereActProps>;
using JXSphereSpriteFactory = VKBuiltinBrickFactory<JXSphereSprite, JXSphereSpriteProps>;
using JQKlonActFactory = VKActFactoryOf<JQKlonAct, JQKlonActProps>;
using JQElesztActFactory = VKActFactoryOf<JQElesztAct, JQElesztActProps>;
extern JQWaterActFactory JQWaterActFactoryInstance;
extern JQHullamActFactory JQHullamActFactoryInstance;
extern JXPumpWaterFactory JXPumpWaterFactoryInstance;
extern JXCpanelFactory JXCpanelFactoryInstance;
extern JQFogActFactory JQFogActFactoryInstance;
extern JQTextAnimFactory JQTextAnimFactoryInstance;
extern JQPropellerActFactory JQPropellerActFactoryInstance;
extern JQEnyvActFactory JQEnyvActFactoryInstance;
extern JXEnvSkeletonModelFactory JXEnvSkeletonModelFactoryInstance;
extern JQLightPulsFactory JQLightPulsFactoryInstance;
extern JXSphereActFactory JXSphereActFactoryInstance;
extern JXSphereSpriteFactory JXSphereSpriteFactoryInstance;
extern JQKlonActFactory JQKlonActFactoryInstance;
extern JQElesztActFactory JQElesztActFactoryInstance;
