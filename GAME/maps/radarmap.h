// The radar map: a flat overlay in front of the camera that shows a top view
// of the level as a grid of boxes cut from an atlas of map tiles, a north
// sign and, while the radar switch is on, a marker sprite for every creature
// and gift on the map-object list.
//
//  - VKRMapInfo, the cached "GRMP" resource that carries one map-info block:
//    the atlas geometry and, per map level, a grid of tile numbers;
//  - VKRadarMap, a library brick under the radar map naming such a resource;
//  - JQRadarMap, the overlay: a model of 400 quads built in code, one quad per
//    box (quad 399 shows the north sign);
//  - the radar switch radarmapison and RadarMapHnd, which the player's sonar
//    calls after a long hold; a check button of the 3D map reads and clears it.
//
// A map-info block is never changed: its cell references are resolved once
// into a side table (RadarMapInfo) kept with the resource or the template.
#pragma once
#include <cstdint>
#include <vector>

#include "GAME/fx/qvmodel.h"
#include "VK/vkbricks.h"
#include "VK/vkrender.h"
#include "VK/vkres.h"

class VKSprite;
class VKSpriteProps;

// The radar switch: 1 while the radar map is on (one switch for all radar
// maps; it lives across levels).
extern int32_t radarmapison;
// Turns the radar map on; returns 1.
int RadarMapHnd();

// The version word of a "GRMP" resource body (the date 19991118).
constexpr int32_t GRMP_VERSION = 0x1310A4E;
constexpr int32_t GRMP_CLASSID = (int32_t)('G' | 'R' << 8 | 'M' << 16 | 'P' << 24);

// A map-info block resolved: the header words and, per map level, its
// offset, size and the index of its first cell in `cells`. `valid` is 0 for
// a block that is too short, has no level, a tile size of 0 or less, or a
// level whose cell array (at least one cell) does not lie inside it.
struct RadarMapInfo {
  struct Level {
    int32_t offsx = 0, offsy = 0;
    int32_t w = 0, h = 0;
    int32_t first = 0;  // index of the level's first cell in `cells`
  };
  int32_t valid = 0;
  int32_t tgaw = 0, tgah = 0, charw = 0, charh = 0;
  std::vector<Level> levels;
  std::vector<int32_t> cells;  // every level's cell array, in level order

  // Reads the block (little-endian words); never keeps a pointer into it.
  void Resolve(const uint8_t *block, int32_t size);
  // The cell of a level at (column, row), or the level's cell 0 outside it.
  int32_t Cell(const Level &l, int32_t col, int32_t row) const;
};

class VKRMapInfo : public VKResource {
 public:
  int32_t bufsize = 0;
  uint8_t *buf = nullptr;  // the map-info block (owned)
  RadarMapInfo info;       // the block resolved once, at load

  ~VKRMapInfo() override;
  int32_t GetClassId() override { return GRMP_CLASSID; }
  // A version, then chunks to the end of the body: each "RMPI" holds a byte
  // count and the block (the last one wins; sub-chunks after the block are
  // skipped); other chunks are skipped. Another version is the fatal load
  // error "Invalid Radar Map version.".
  int Load(VKFile &file) override;
  uint8_t *GetBuf() const { return buf; }

 private:
  void FreeBuf();
};

class VKRMapInfoFactory : public VKResourceFactory {
 public:
  const char *GetClassName() override { return "VKRMapInfo"; }
  int32_t GetClassId() override { return GRMP_CLASSID; }
  VKResource *Create() override { return new VKRMapInfo; }
};
extern VKRMapInfoFactory VKRMapInfoFactoryInstance;

// The radar map resource a cache slot holds, or null.
VKRMapInfo *VKRMapInfoOf(VKResource *res);

class VKRadarMap : public VKLibBrick {
 public:
  int32_t bufsize = 0;
  uint8_t *buf = nullptr;  // reserved; freed when set
  VKPropResource rmapinfoid;

  ~VKRadarMap() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void OnLoad() override {}
  void Render(VKMatrix &) override {}
  // The resource rmapinfoid names, or null.
  VKRMapInfo *GetRMapInfo();
  uint8_t *GetRMapInfoBuf();
};

class VKRadarMapProps : public VKBrickProps {
 public:
  VKPropResource rmapinfoid;
};

#define JQ_RADARMAP_FIELDS(X)      \
  X(VKPropID, northsign, 0)        \
  X(VKPropIntList, plane, 0)       \
  X(VKPropIntArray, mapinfo)       \
  X(VKPropInt, viewtime, 300)      \
  X(VKPropReal, mapscale, 1.0f)    \
  X(VKPropReal, mapdist, 240.0f)   \
  X(VKPropReal, mapposx, 0.0f)     \
  X(VKPropReal, mapposy, 0.35f)    \
  X(VKPropReal, mapsize, 0.6f)     \
  X(VKPropReal, mapbright, 0.8f)   \
  X(VKPropReal, level1, 999999.0f) \
  X(VKPropReal, level2, 999999.0f) \
  X(VKPropReal, level3, 999999.0f) \
  X(VKPropReal, level4, 999999.0f) \
  X(VKPropReal, level5, 999999.0f) \
  X(VKPropInt, ofsx1, 0)           \
  X(VKPropInt, ofsy1, 0)           \
  X(VKPropInt, ofsx2, 0)           \
  X(VKPropInt, ofsy2, 0)           \
  X(VKPropInt, ofsx3, 0)           \
  X(VKPropInt, ofsy3, 0)           \
  X(VKPropInt, ofsx4, 0)           \
  X(VKPropInt, ofsy4, 0)           \
  X(VKPropInt, ofsx5, 0)           \
  X(VKPropInt, ofsy5, 0)           \
  X(VKPropInt, always, 0)          \
  X(VKPropReal, param1, 0.0f)      \
  X(VKPropReal, param2, 0.0f)      \
  X(VKPropReal, param3, 100.0f)    \
  X(VKPropReal, param4, 1.0f)

class JQRadarMapProps : public QVVirtualModelProps {
 public:
  VKPropRenderSet m_renderflags;  // also in the instance
  JQ_RADARMAP_FIELDS(VK_FIELD_DECLARE)
  // The inline block resolved once (on first use).
  RadarMapInfo inlineinfo;
  int32_t inlineresolved = 0;

  JQRadarMapProps();
  // The level offset property pair of map level n (0..4).
  int32_t Ofsx(int n) const;
  int32_t Ofsy(int n) const;
};

class JQRadarMap : public QVVirtualModel {
 public:
  static constexpr int kBoxes = 400;
  static constexpr int kNorthBox = 399;

  VKMesh *m_pMesh = nullptr;
  VKPropRenderSet m_renderflags;
  VKHandle parentcsavo = 0;  // the game's camera at activation
  VKVect *vlist = nullptr;
  VKColorRGB *clist = nullptr;
  VKTexPos *tlist = nullptr;
  int32_t state = 0, count = 0;
  VKHandle northsign = 0;
  const RadarMapInfo *mapinfo = nullptr;  // the map info in use (null: none)
  JQRadarMapProps *myprops = nullptr;
  int32_t dispcharnum = kBoxes;
  int32_t tgamapw = 0, tgamaph = 0;
  int32_t dispw = 20, disph = 20;
  const RadarMapInfo::Level *level = nullptr;  // the displayed level
  float ustep = 0, vstep = 0, tgaupix = 0, tgavpix = 0;
  int32_t actlevel = 0, prevlevel = 0;
  float centx = 0, centy = 0;
  float pixelsizex = 0, pixelsizey = 0;
  int32_t screensizex = 0, screensizey = 0;
  int32_t dispoffsx = 0, dispoffsy = 0, dispsize = 0;
  int32_t mapw = 0, maph = 0, charw = 0, charh = 0;
  int32_t mapoffsx = 0, mapoffsy = 0;
  float mapcentx = 0, mapcenty = 0, mapcamdir = 0;
  float scale = 0;
  VKColorRGB *forcedvertexcolor = nullptr;  // made by Init when the mesh had none (the mesh's)
  float fadephase = 0;
  float oldx = 0, oldy = 0, ipol2 = 0, wavephase = 0;
  float screendist = 0.1f, matscale = 1.0f;
  float colorfade = 0, colorfade2 = 0, colorfade3 = 0;
  // The map-object list: template ids and their flags (1 gift or glyph
  // creature, 0 other creature).
  std::vector<int32_t> passive;
  std::vector<int32_t> passiveflags;
  VKSprite *sp = nullptr;          // the marker being drawn (this frame only)
  VKSpriteProps *spp = nullptr;    // the marker template being drawn (this frame only)
  VKRenSprite rspr;
  float osx = 1.0f, osy = 1.0f;
  VKMatrix mm;
  int32_t activated = 0;
  int32_t ctime = 0;
  int32_t northsignbox = -1;
  int32_t laid = 0;  // boxes the last layout placed (at most 400)

  JQRadarMap();
  ~JQRadarMap() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  using QVVirtualModel::Init;
  void Init(VKBrickProps *props) override;
  void Render(VKMatrix &m) override;
  void Execute() override {}
  void OnActivate() override;
  void OnDeactivate() override;
  void BuildModell() override;

  // Box operations; each returns 0 for a box outside 0..399, else 1.
  int SetBox(int box, int x, int y, int w, int h);
  int SetBox(int box, float x, float y, int w, int h, int r0, int r1);
  int SetBoxColor(int box, int r, int g, int b);
  int SetBoxCell(int box, int cell);
  int SetDisplayedBoxes(float cx, float cy, float fade);
  // Draws the marker of the object being drawn: from sp (0) or spp (else).
  void Render(int fromTemplate);

 private:
  bool Box(int box) const { return box >= 0 && box < kBoxes && vlist && box < m_NumVert / 4; }
  void MapObjectList();
  void Markers();
};

using JQRadarMapFactory = VKBuiltinBrickFactory<JQRadarMap, JQRadarMapProps>;
extern JQRadarMapFactory JQRadarMapFactoryInstance;
using VKRadarMapFactory = VKBuiltinBrickFactory<VKRadarMap, VKRadarMapProps>;
extern VKRadarMapFactory VKRadarMapFactoryInstance;

// Module state shared by all radar maps.
extern JQRadarMap *radmap;          // the radar map activated last; null after its deactivation
extern JQRadarMap *activeradarmap;  // the first radar map activated and still active
extern int32_t nstgapresent;        // the north-sign material has a texture
extern float zuvocolor, zuvocoloradd;  // the player marker's pulse (lives across levels)
class VKBrick;
extern VKBrick *mapparams;          // the live map-parameters brick, or null

// The id of the marker object a gift or creature (template or brick) names
// in m_SonarMap; 0 for other classes.
int32_t RadarMapMarkerOf(VKBrickProps *t);
int32_t RadarMapMarkerOf(VKBrick *b);
// Builds the map-object list: creatures and gifts of the world's template
// tree (pre-order) whose m_SonarMap names an existing template, at most 99.
void RadarMapObjectList(std::vector<int32_t> &ids, std::vector<int32_t> &flags);
// Gives the first automatic brick from b up its parents the kept-this-frame
// flag, so that the frame's clean-up of automatic bricks spares it.
void RadarMapKeep(VKBrick *b);
// The template of a map-object list entry when it is a brick template that
// is active under an active parent; null otherwise.
VKBrickProps *RadarMapActiveObject(int32_t id);
