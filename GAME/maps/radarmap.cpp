// The radar map: its resource, its library brick, the overlay model and the
// radar switch.
#include "GAME/maps/radarmap.h"

#include <cmath>
#include <cstring>

#include "GAME/core/creaturekit.h"
#include "GAME/player/player.h"
#include "GAME/core/dclasses.h"
#include "GAME/core/glyph.h"
#include "GAME/core/levelflow.h"
#include "GAME/fx/sonarmap.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/diag.h"
#include "VK/vkcamera.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vksprite.h"
#include "VK/vktex.h"

// Gates the markers, not the map quads: Render calls Markers only while this is nonzero.
// Activation sets it back to 0, so RadarMapHnd has to run after OnActivate for markers to appear.
int32_t radarmapison = 0;
// The overlay activated last. The destructor clears it only when it still points at the dying
// overlay.
JQRadarMap *radmap = nullptr;
// The first overlay to activate keeps this slot; a later one gets it only after the holder has
// been deactivated or destroyed.
JQRadarMap *activeradarmap = nullptr;
// 1 when the north material has a texture at activation. SetBox and SetDisplayedBoxes then use a
// plain square for the north sign; with 0 they build a kite from the same four vertices.
int32_t nstgapresent = 0;
// Brightness of the player's marker and its step for each pass of Markers. The step changes sign
// at the ends, so the value swings between about 0.3 and 1.0.
float zuvocolor = 1.0f, zuvocoloradd = 0.1f;
// While this is set, activation deletes phase 0 of the north material before it looks for a
// texture.
VKBrick *mapparams = nullptr;

namespace {
float decenteroffset = 0.0f;
float modifycolor = 1.0f;
// A level record with this x offset carries no offsets of its own, so the ofsx and ofsy properties
// supply them.
constexpr int32_t kNoOffset = 999999;
constexpr int kMaxMapObjects = 99;
}  // namespace

int RadarMapHnd() {
  radarmapison = 1;
  TRTrace("radar map on");
  return 1;
}

// --- the map-info block --------------------------------------------------------------------

namespace {
// Builds the value byte by byte, lowest byte first, so p needs no alignment and the host's byte
// order does not matter: bytes 10 01 00 00 (hex) give 272.
int32_t Word(const uint8_t *p) {
  return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}
}  // namespace

// Parses a header of six words followed by one 20-byte record per level, and copies the cells out,
// so the block is not needed afterwards. An early return can leave fields and levels half filled;
// valid is raised only at the very end, so callers must test it before using anything else.
void RadarMapInfo::Resolve(const uint8_t *block, int32_t size) {
  *this = RadarMapInfo();
  if (!block || size < 24) return;
  const int32_t dataoffs = Word(block);
  const int32_t nlevels = Word(block + 4);
  tgaw = Word(block + 8);
  tgah = Word(block + 12);
  charw = Word(block + 16);
  charh = Word(block + 20);
  if (nlevels < 1 || charw <= 0 || charh <= 0) return;
  // The record table must fit before any record is read; two levels, for example, need 24 + 2 * 20
  // = 64 bytes. The sum is done in 64 bits so a huge level count cannot wrap around.
  if ((int64_t)24 + (int64_t)nlevels * 20 > size) return;
  for (int32_t i = 0; i < nlevels; i++) {
    const uint8_t *r = block + 24 + 20 * i;
    Level l;
    l.offsx = Word(r);
    l.offsy = Word(r + 4);
    l.w = Word(r + 8);
    l.h = Word(r + 12);
    // The level's cells start `cells - dataoffs` bytes into the block; the
    // array (at least one cell: outside cells show cell 0) must lie inside.
    const int64_t at = (int64_t)Word(r + 16) - (int64_t)dataoffs;
    // An empty level still takes one cell, because Cell reads the level's first cell for every
    // position outside it.
    const int64_t n = l.w > 0 && l.h > 0 ? (int64_t)l.w * l.h : 1;
    if (l.w < 0 || l.h < 0 || at < 0 || at + n * 4 > size) return;
    // All levels share one cells array and first is the index where this one begins: after a 3x2
    // level the next starts at 6.
    l.first = (int32_t)cells.size();
    for (int64_t k = 0; k < n; k++) cells.push_back(Word(block + at + 4 * k));
    levels.push_back(l);
  }
  valid = 1;
}

// Cells are stored row by row. With first 6 and w 10, column 3 of row 2 is cells[6 + 20 + 3] =
// cells[29]. Positions outside the level give its first cell, so the layout may run past the map's
// edge. The level must come from this same object, as first indexes its cells.
int32_t RadarMapInfo::Cell(const Level &l, int32_t col, int32_t row) const {
  if (col >= 0 && col < l.w && row >= 0 && row < l.h) return cells[(size_t)l.first + (size_t)row * l.w + col];
  return cells[(size_t)l.first];
}

// --- the resource ---------------------------------------------------------------------------

VKRMapInfoFactory VKRMapInfoFactoryInstance;

VKRMapInfo::~VKRMapInfo() { FreeBuf(); }

// Clears the parsed info together with the raw bytes, so info.valid cannot stay set for a block
// that has been freed.
void VKRMapInfo::FreeBuf() {
  delete[] buf;
  buf = nullptr;
  bufsize = 0;
  info = RadarMapInfo();
}

// Keeps the RMPI chunk and skips the others. Each RMPI chunk replaces the one before, so the last
// one counts, and parsing waits until all chunks have been read.
int VKRMapInfo::Load(VKFile &file) {
  FreeBuf();
  int32_t version = 0;
  file.ReadInt(version);
  if (version != GRMP_VERSION) VKDiag__errorS("Load error: %s\n", "Invalid Radar Map version.");
  int32_t id = 0;
  int result;
  while ((result = file.ReadChunkID(id)) != 0) {
    if (id != VKChunkTag("RMPI")) {
      file.SkipChunk();
      continue;
    }
    int32_t n = 0;
    file.ReadInt(n);
    // The length comes from the file, so it is compared with the bytes left in the chunk before it
    // is used as an allocation size.
    if (n < 0 || n > VKChunkBytesLeft(file)) VKDiag__errorS("Load error: %s\n", "Invalid Radar Map.");
    FreeBuf();
    // A length of 0 still allocates one byte, so buf is not null after an RMPI chunk; bufsize
    // stays 0 and Resolve then rejects the block.
    buf = new uint8_t[n > 0 ? (size_t)n : 1];
    if (n && !file.ReadMemBuffer(buf, n)) VKDiag__errorS("Load error: %s\n", "Invalid Radar Map.");
    bufsize = n;
    // Whatever is nested in the RMPI chunk is skipped, so that the outer loop goes on with the
    // next chunk at its own level.
    int32_t sub = 0;
    while (file.ReadChunkID(sub)) file.SkipChunk();
  }
  // With no RMPI chunk buf is null here, and Resolve leaves the info invalid.
  info.Resolve(buf, bufsize);
  return result;
}

// The class id is checked before the cast, so a null resource or one of another class gives null.
VKRMapInfo *VKRMapInfoOf(VKResource *res) {
  return res && res->GetClassId() == GRMP_CLASSID ? static_cast<VKRMapInfo *>(res) : nullptr;
}

// --- the library brick ----------------------------------------------------------------------

VKRadarMapFactory VKRadarMapFactoryInstance("VKRadarMap", &VKLibBrickFactoryInstance);
VK_PROP(VKRadarMap, VKPropResource, rmapinfoid)

VKBrickFactory *VKRadarMap::GetBrickFactory() { return &VKRadarMapFactoryInstance; }
VKBrickFactory *VKRadarMap::Factory() { return &VKRadarMapFactoryInstance; }

VKRadarMap::~VKRadarMap() { delete[] buf; }

// Looks the resource up in the cache on every call and does not keep the pointer. Null when the id
// is 0, there is no cache, or the id names some other kind of resource.
VKRMapInfo *VKRadarMap::GetRMapInfo() {
  const int32_t id = rmapinfoid.GetID();
  return id && vkCache ? VKRMapInfoOf(vkCache->GetRes(id)) : nullptr;
}

// The buffer belongs to the resource, whose FreeBuf deletes it; the caller must not free it.
uint8_t *VKRadarMap::GetRMapInfoBuf() {
  VKRMapInfo *r = GetRMapInfo();
  return r ? r->GetBuf() : nullptr;
}

// --- the overlay: properties ----------------------------------------------------------------

JQRadarMapFactory JQRadarMapFactoryInstance("JQRadarMap", &QVVirtualModelFactoryInstance);

VK_PROP(JQRadarMap, VKPropRenderSet, m_renderflags)
VK_REGISTER_TEMPLATE_FIELDS(JQRadarMap, JQ_RADARMAP_FIELDS)

JQRadarMapProps::JQRadarMapProps() {
  // BuildModell and OnActivate copy m_renderflags over the brick's m_RenderSetting, so these
  // flags, not the setting below, are what an activated overlay starts with.
  m_renderflags = VKRS_GLOW | VKRS_TEXTURED;
  JQ_RADARMAP_FIELDS(VK_FIELD_DEFAULT)
  m_RenderSetting = VKRS_STATICLIGHT | VKRS_UNREAD_40 | VKRS_ZTEST;
}

// n counts from 0, so level 0 reads ofsx1. The 0 returned outside 0..4 is also what activation
// takes as no override.
int32_t JQRadarMapProps::Ofsx(int n) const {
  const VKPropInt *p[5] = {&ofsx1, &ofsx2, &ofsx3, &ofsx4, &ofsx5};
  return n >= 0 && n < 5 ? (int32_t)*p[n] : 0;
}

int32_t JQRadarMapProps::Ofsy(int n) const {
  const VKPropInt *p[5] = {&ofsy1, &ofsy2, &ofsy3, &ofsy4, &ofsy5};
  return n >= 0 && n < 5 ? (int32_t)*p[n] : 0;
}

// --- the overlay: building ------------------------------------------------------------------

VKBrickFactory *JQRadarMap::GetBrickFactory() { return &JQRadarMapFactoryInstance; }
VKBrickFactory *JQRadarMap::Factory() { return &JQRadarMapFactoryInstance; }

JQRadarMap::JQRadarMap() {
  m_RenderSetting = VKRS_STATICLIGHT | VKRS_UNREAD_40 | VKRS_ZTEST;
  m_StaticLights = 0x80000;
  mm.MakeIdentity();
}

// Both globals are plain pointers, so they are cleared here to keep them from pointing at a
// destroyed overlay.
JQRadarMap::~JQRadarMap() {
  if (radmap == this) radmap = nullptr;
  if (activeradarmap == this) activeradarmap = nullptr;
}

namespace {
// A template mesh serves the radar map only when it has room for its 400
// quads (positions, texture coordinates, two sets and two materials).
bool MeshFits(const VKMesh *m) {
  // 400 quads need 1600 vertices and 800 triangles. The triangle count matters only if the mesh
  // has a triangle array, since BuildModell skips that array when it is null.
  return m && m->m_pVertPos && m->m_pVertUV && m->m_nNumVert >= 4 * JQRadarMap::kBoxes && m->m_pTriSet &&
         m->m_nNumTriSet >= 2 && m->m_nNumMaterial >= 2 && (!m->m_pTri || m->m_nNumTri >= 2 * JQRadarMap::kBoxes);
}
}  // namespace

// Chooses the mesh to draw with: the template's own when it is large enough, else one made by
// CreateModell. Without props the brick was not set up from a template here, so no template mesh
// is considered.
void JQRadarMap::Init(VKBrickProps *props) {
  VKBaseProps *t = props ? props : GetProps();
  myprops = t && t->IsDerivedFrom(JQRadarMapFactoryInstance.m_nType) ? static_cast<JQRadarMapProps *>(t) : nullptr;
  mapinfo = nullptr;
  level = nullptr;
  dispw = disph = 20;
  dispcharnum = kBoxes;
  VKMesh *given = nullptr;
  if (props) {
    VKBrick::Init(props);
    if (myprops && myprops->GetMesh()) given = GetMesh();
  }
  // The counts cover all 400 boxes, which is 800 triangles and 1600 vertices, however few of them
  // a layout uses later.
  m_RenderType = 0;
  m_NumMaterial = 2;
  m_NumTri = dispcharnum * 2;
  m_NumVert = dispcharnum * 4;
  m_NumTriSet = 2;
  m_Transparency = 0.0f;
  const bool fits = MeshFits(given);
  if (fits) {
    UpdateMembers();
    if (!m_pVertRGB) {
      // Made cleared. The mesh adopts the array: another radar map on the
      // same mesh keeps using it after this one is gone.
      const size_t n = (size_t)given->m_nNumVert;
      forcedvertexcolor = static_cast<VKColorRGB *>(VKMesh::AllocArray(sizeof(VKColorRGB) * n));
      if (forcedvertexcolor) given->SetVertColor(forcedvertexcolor, given->m_nNumVert, 0);
      m_pVertRGB = f_pVertRGB = given->m_pVertColor;
    }
  } else {
    CreateModell();
  }
  // A template mesh that does not fit is never built into.
  if (fits || OwnMesh()) BuildModell();
  CalcBounding();
}

// Writes the fixed parts of the quads (sets, triangles, starting corners) and stores vlist, clist
// and tlist, through which the box methods later write. It must run before any of those methods.
void JQRadarMap::BuildModell() {
  m_pMesh = GetMesh();
  if (!m_pMesh || !m_pVertPos) return;
  // Set 0 draws the atlas boxes 0..398, set 1 the north-sign box 399.
  if (m_pTriSet) {
    m_pTriSet[0].m_nMaterial = 1;
    m_pTriSet[0].m_nFirstVert = 0;
    // Numerically: set 0 covers vertices 0..1595 and triangles 0..797, set 1 vertices 1596..1599
    // and triangles 798 and 799.
    m_pTriSet[0].m_nNumVert = 4 * kNorthBox;
    m_pTriSet[0].m_nFirstTri = 0;
    m_pTriSet[0].m_nNumTri = 2 * kNorthBox;
    m_pTriSet[1].m_nMaterial = 0;
    m_pTriSet[1].m_nFirstVert = 4 * kNorthBox;
    m_pTriSet[1].m_nNumVert = 4;
    m_pTriSet[1].m_nFirstTri = 2 * kNorthBox;
    m_pTriSet[1].m_nNumTri = 2;
  }
  for (int32_t k = 0; k < kBoxes; k++) {
    const int32_t v = 4 * k;
    if (m_pTri) {
      // The corners run lower left, lower right, upper left, upper right. Both triangles share the
      // diagonal v+1 to v+2 and wind the same way, so all box methods must keep this corner order.
      m_pTri[2 * k] = VKTriangle{v, v + 2, v + 1};
      m_pTri[2 * k + 1] = VKTriangle{v + 1, v + 2, v + 3};
    }
    if (m_pVertUV) {
      m_pVertUV[v] = {0, 1};
      m_pVertUV[v + 1] = {1, 1};
      m_pVertUV[v + 2] = {0, 0};
      m_pVertUV[v + 3] = {1, 0};
    }
    // A starting square only. The SetBox overloads rewrite x and y and never touch z, so the 0
    // written here keeps the quads in one plane.
    m_pVertPos[v] = VKVect{-1, -1, 0, 0};
    m_pVertPos[v + 1] = VKVect{1, -1, 0, 0};
    m_pVertPos[v + 2] = VKVect{-1, 1, 0, 0};
    m_pVertPos[v + 3] = VKVect{1, 1, 0, 0};
  }
  m_RenderSetting = (int32_t)m_renderflags;
  // These point straight into the mesh arrays, so what the box methods write changes the mesh
  // itself.
  vlist = m_pVertPos;
  clist = m_pVertRGB;
  if (clist) {
    // Black corners are unlit; nothing of the map shows until SetBox gives them a brightness. If
    // there is no colour array and the template's static colours are too few, clist stays null and
    // the colour writes are skipped.
    for (int32_t i = 0; i < m_NumVert; i++) clist[i].r = clist[i].g = clist[i].b = 0;
  } else if (myprops && myprops->m_StaticColors.m_nCount >= m_NumVert) {
    clist = myprops->m_StaticColors.m_pArray;
  }
  tlist = m_pVertUV;
  for (int i = 0; i < 2; i++)
    if (VKMaterial *mat = m_pMesh->GetMaterial(i)) mat->SetTransparency(0.0f);
}

// --- the overlay: activation ----------------------------------------------------------------

int32_t RadarMapMarkerOf(VKBrickProps *t) {
  // The marker id set on a template; 0 means that the object has no marker. The overload below
  // reads the created brick's own field instead.
  if (t->IsDerivedFrom(TRGift::Factory()->m_nType)) return static_cast<TRGiftProps *>(t)->m_SonarMap;
  if (t->IsDerivedFrom(TRActor::Factory()->m_nType)) return static_cast<TRActorProps *>(t)->m_SonarMap;
  return 0;
}

int32_t RadarMapMarkerOf(VKBrick *b) {
  if (b->IsDerivedFrom(TRGift::Factory()->m_nType)) return static_cast<TRGift *>(b)->m_SonarMap;
  if (b->IsDerivedFrom(TRActor::Factory()->m_nType)) return static_cast<TRActor *>(b)->m_SonarMap;
  return 0;
}

// Fills two parallel arrays: flags[i] belongs to ids[i], and Markers relies on that. Templates are
// listed by id, whether or not their brick has been created, and the list stops at 99 entries.
void RadarMapObjectList(std::vector<int32_t> &ids, std::vector<int32_t> &flags) {
  ids.clear();
  flags.clear();
  VKBrickProps *root = vkpGame ? vkpGame->GetMapRoot() : nullptr;
  const int32_t actorT = TRActor::Factory()->m_nType, giftT = TRGift::Factory()->m_nType;
  for (VKBrickProps *t = root; t && (int)ids.size() < kMaxMapObjects; t = t->GetNextPO(root)) {
    if (!t->IsDerivedFrom(giftT) && !t->IsDerivedFrom(actorT)) continue;
    const int32_t marker = RadarMapMarkerOf(t);
    // Gifts and glyph creatures take flag 1, other creatures 0.
    const int32_t flag = t->IsDerivedFrom(giftT) || JQIsGlyphCreature(t) ? 1 : 0;
    // An object is listed only if its marker id names an existing map object.
    if (!marker || !vkpGame->GetMapObj(marker)) continue;
    ids.push_back(t->GetID());
    flags.push_back(flag);
  }
}

// Climbs from b itself and marks only the nearest brick with the automatic flag. With no such
// brick, or a null b, nothing happens.
void RadarMapKeep(VKBrick *b) {
  for (VKBrick *a = b; a; a = a->GetParent())
    if (a->IsOnFlag(VKF_AUTOMATIC)) {
      a->SetFlag(VKF_KEPT);
      return;
    }
}

void JQRadarMap::MapObjectList() { RadarMapObjectList(passive, passiveflags); }

// Resets the state, picks the map info, derives all sizes from it and lays the boxes out once. The
// order matters: tile sizes come before scale, and scale before the layout. Without the overlay's
// own properties it does nothing.
void JQRadarMap::OnActivate() {
  myprops = GetProps() && GetProps()->IsDerivedFrom(JQRadarMapFactoryInstance.m_nType)
                ? static_cast<JQRadarMapProps *>(GetProps())
                : nullptr;
  if (!myprops) return;
  JQRadarMapProps &p = *myprops;
  // Every activation rewrites these five template values.
  p.mapposx = 0.0f;
  p.mapposy = 0.0f;
  p.mapsize = 1.0f;
  p.viewtime = 500;
  p.mapbright = 0.4f;
  if (!activeradarmap) activeradarmap = this;
  actlevel = prevlevel = 0;
  activated = 1;
  ctime = p.viewtime;
  state = 0;
  fadephase = 0.0f;
  wavephase = 0.0f;
  screendist = 0.1f;
  matscale = 1.0f;
  colorfade = 0.0f;
  // Stays -1 until the boxes have been parked below, so no box is treated as the north sign before
  // then. Without map info it remains -1.
  northsignbox = -1;
  radarmapison = 0;
  radmap = this;
  VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  parentcsavo = cam ? VKHandleOf(cam) : 0;
  m_RenderSetting = (int32_t)m_renderflags;

  // The map info: the last VKRadarMap child's answer, else the inline block.
  const RadarMapInfo *info = nullptr;
  for (VKBrick *c = GetFirstChild(); c; c = c->GetNext()) {
    if (!c->IsDerivedFrom(VKRadarMapFactoryInstance.m_nType)) continue;
    VKRMapInfo *r = static_cast<VKRadarMap *>(c)->GetRMapInfo();
    // Each such child overwrites the answer, so a later child without valid info discards an
    // earlier valid one and the inline block gets its turn.
    info = r && r->info.valid ? &r->info : nullptr;
  }
  if (!info && p.mapinfo.m_nCount > 0) {
    // The inline block is parsed once per template and the outcome kept there. A block that fails
    // is not parsed again either, as the flag is set regardless of the result.
    if (!p.inlineresolved) {
      p.inlineinfo.Resolve(reinterpret_cast<const uint8_t *>(p.mapinfo.m_pArray),
                           (int32_t)((int64_t)p.mapinfo.m_nCount * 4 > INT32_MAX ? INT32_MAX : p.mapinfo.m_nCount * 4));
      p.inlineresolved = 1;
    }
    if (p.inlineinfo.valid) info = &p.inlineinfo;
  }
  // Points into the resource or the template and does not copy it, as does level below; both go
  // stale if that info is freed or parsed again.
  mapinfo = info;
  if (!mapinfo) {
    dispw = disph = 20;
    dispcharnum = kBoxes;
    GameTrace("radar map %d: no map info", (int)m_nID);
    return;
  }
  const RadarMapInfo &mi = *mapinfo;
  const float mapscale = p.mapscale, mapdist = p.mapdist;
  charw = mi.charw;
  charh = mi.charh;
  // Tiles needed for one half, rounded up, then doubled. With mapdist * mapscale = 100 and charw =
  // 8, (100 + 7) / 8 truncates to 13, so dispw is 26.
  dispw = 2 * VKTruncToInt((mapdist * mapscale + (float)charw - 1.0f) / (float)charw);
  disph = 2 * VKTruncToInt((mapdist * mapscale + (float)charh - 1.0f) / (float)charh);
  dispcharnum = (int32_t)((int64_t)dispw * disph);
  // The part of the atlas that one tile covers: 8 of 256 pixels is 0.03125. A zero atlas size
  // gives 0 rather than a division by zero.
  ustep = mi.tgaw ? (float)charw / (float)mi.tgaw : 0.0f;
  vstep = mi.tgah ? (float)charh / (float)mi.tgah : 0.0f;
  tgaupix = mi.tgaw ? 1.0f / (float)mi.tgaw : 0.0f;
  tgavpix = mi.tgah ? 1.0f / (float)mi.tgah : 0.0f;
  // Level 0 exists, because Resolve accepts no info with fewer than one level.
  level = &mi.levels[(size_t)actlevel];
  mapw = level->w;
  maph = level->h;
  if (level->offsx == kNoOffset) {
    mapoffsx = p.Ofsx(actlevel);
    mapoffsy = p.Ofsy(actlevel);
  } else {
    mapoffsx = level->offsx;
    mapoffsy = level->offsy;
    // The properties replace the record's offsets only as a pair: if either is 0, both record
    // values stay.
    if (p.Ofsx(actlevel) && p.Ofsy(actlevel)) {
      mapoffsx = p.Ofsx(actlevel);
      mapoffsy = p.Ofsy(actlevel);
    }
  }
  // Tiles per atlas row and column, such as 256 / 8 = 32. Resolve has already refused tile sizes
  // of 0 or less.
  tgamapw = mi.tgaw / charw;
  tgamaph = mi.tgah / charh;
  // The middle of the level in map pixels: 20 tiles of 8 pixels give 80.
  centx = (float)mapw * (float)charw * 0.5f;
  centy = (float)maph * (float)charh * 0.5f;

  int w = 640, h = 480;
  if (VKRenderSystem *rs = vkpGame ? vkpGame->GetRenderSystem() : nullptr) rs->GetScreenDim(w, h);
  screensizex = w;
  screensizey = h;
  const bool plainCamera = cam && cam->GetBrickFactory() == VKCamera::Factory();
  // At distance 0.1, the value of screendist, a camera sees a height of 2 * 0.1 * tan(fov / 2),
  // which is where the 0.2 comes from. Divided by the screen size below, it gives the world size
  // of one pixel at the overlay's distance.
  const float k = plainCamera ? std::tan((float)cam->m_nFOV / 2.0f) * 0.2f : 1.0f;
  decenteroffset = 0.0f;
  // One mean of width and height serves both axes, so pixels come out square; 640x480 gives 560.
  const float mean = (float)(screensizex + screensizey) * 0.5f;
  pixelsizex = pixelsizey = mean > 0.0f ? k / mean : 0.0f;
  dispoffsx = VKTruncToInt((float)screensizex * (float)p.mapposx * 0.5f);
  dispoffsy = VKTruncToInt((float)screensizey * (float)p.mapposy * 0.5f);
  dispsize = VKTruncToInt((float)screensizey * (float)p.mapsize * 0.5f);
  // A map of no world size has no layout.
  const bool layout = mapscale * mapdist > 0.0f;
  // Screen pixels per map pixel, chosen so that mapdist reaches exactly dispsize: with dispsize
  // 240 and mapscale * mapdist = 80 it is 3.
  scale = layout ? (float)dispsize / (mapscale * mapdist) : 0.0f;

  VKMatrix m;
  m.MakeIdentity();
  m.t = VKVect{(float)dispoffsx * pixelsizex, (float)dispoffsy * pixelsizey + decenteroffset, screendist, 1};
  SetRelMatrix(m);
  InvalidatePos(0);
  // Parks every box unlit outside the view, since a layout may use only some of them. -500 on the
  // 480 grid becomes about -0.308, where the visible grid ends at -0.1.
  for (int box = 0; box < kBoxes; box++) {
    SetBoxColor(box, 0, 0, 0);
    SetBox(box, -500, -500, 5, 5);
  }
  northsignbox = kNorthBox;
  // fadephase is still 0, so both light radii are 0 and this first layout places the boxes but
  // leaves them dark.
  if (layout) SetDisplayedBoxes(centx, centy, fadephase);

  VKMesh *mesh = GetMesh();
  VKMaterial *north = mesh ? mesh->GetMaterial(0) : nullptr;
  // Has to come before the texture test on the next line, which must see the material as it is
  // after the deletion.
  if (mapparams && north) north->DeletePhase(0);
  nstgapresent = north && north->GetTexture(-1) ? 1 : 0;
  MapObjectList();
  VKBase *ns = p.northsign ? VKBase::GetObj(p.northsign) : nullptr;
  northsign = ns ? VKHandleOf(ns) : 0;
  CalcBounding();
  if (!p.always) m_nFlags = (int32_t)m_nFlags | VKF_HIDDEN;

  int lit = 0;
  // Counts the lit corners for the trace below only.
  for (int32_t i = 0; clist && i < 4 * kBoxes; i++) lit += clist[i].r || clist[i].g || clist[i].b;
  GameTrace("radar map %d: level %dx%d, tiles %dx%d, %d boxes of %dx%d pixels, objects %d, lit corners %d", (int)m_nID,
            (int)mapw, (int)maph, (int)tgamapw, (int)tgamaph, (int)laid, (int)VKTruncToInt((float)charw * scale),
            (int)VKTruncToInt((float)charh * scale), (int)passive.size(), lit);
}

void JQRadarMap::OnDeactivate() {
  if (activeradarmap == this) activeradarmap = nullptr;
  activated = 0;
  radmap = nullptr;
}

// --- the overlay: boxes ---------------------------------------------------------------------

int JQRadarMap::SetBox(int box, int x, int y, int w, int h) {
  // Takes x and y on a 480x480 grid counted from the lower left and maps them to -0.1..0.1: x =
  // 240 with w = 48 gives 0 to 0.02. The overload with radii counts in screen pixels from the
  // centre instead.
  if (!Box(box)) return 0;
  const float x0 = (2.0f * (float)x / 480.0f - 1.0f) * 0.1f, y0 = (2.0f * (float)y / 480.0f - 1.0f) * 0.1f;
  const float x1 = x0 + 2.0f * (float)w / 480.0f * 0.1f, y1 = y0 + 2.0f * (float)h / 480.0f * 0.1f;
  VKVect *v = vlist + 4 * box;
  v[0].x = x0, v[0].y = y0;
  v[1].x = x1, v[1].y = y0;
  v[2].x = x0, v[2].y = y1;
  v[3].x = x1, v[3].y = y1;
  return 1;
}

// Places a box by pixels from the overlay's centre and lights each corner by its own distance, so
// brightness blends across a tile. Corners within r0 get full brightness, which falls evenly to 0
// at r1.
int JQRadarMap::SetBox(int box, float x, float y, int w, int h, int r0, int r1) {
  if (!Box(box)) return 0;
  const float mapbright = myprops ? (float)myprops->mapbright : 0.4f;
  // A colorfade of 0 or more scales the brightness; a negative one selects the full mapbright.
  const float B = colorfade >= 0.0f ? mapbright * colorfade : mapbright;
  if (clist) {
    const float cx[4] = {x, x + (float)w, x, x + (float)w}, cy[4] = {y, y, y + (float)h, y + (float)h};
    for (int k = 0; k < 4; k++) {
      const int32_t d = VKTruncToInt(std::sqrt(cx[k] * cx[k] + cy[k] * cy[k]));
      float lev = 0.0f;
      // With r0 = 120, r1 = 180 and d = 150 the level is half of B. The division is reached only
      // when r0 <= d < r1, so its divisor cannot be 0.
      if (d < r0)
        lev = B;
      else if (d < r1)
        lev = B * (1.0f - (float)(d - r0) / (float)(r1 - r0));
      VKColorRGB &c = clist[4 * box + k];
      if (colorfade < 0.0f && lev <= (float)c.r) continue;
      c.r = c.g = c.b = VKColorByte(lev);
    }
  }
  float X = x * pixelsizex, Y = y * pixelsizey, W = (float)w * pixelsizex, H = (float)h * pixelsizey;
  VKVect *v = vlist + 4 * box;
  // The north sign is centred on x, y, whereas other boxes have their lower left corner there.
  if (box == northsignbox) {
    W *= 0.5f;
    H *= 0.5f;
    X -= W;
    Y -= H;
    // Without a texture the quad becomes a kite. For mapsize 1 the layout passes x 32, y -144, w
    // 16, h 64; halving and shifting give X 24, Y -176, so in pixels it spans 16..32 across and
    // -240..-144 up.
    if (!nstgapresent) {
      v[0].x = X, v[0].y = Y - 2.0f * H;
      v[1].x = X + W, v[1].y = Y;
      v[2].x = X - W, v[2].y = Y;
      v[3].x = X, v[3].y = Y + H;
      return 1;
    }
  }
  v[0].x = X, v[0].y = Y;
  v[1].x = X + W, v[1].y = Y;
  v[2].x = X, v[2].y = Y + H;
  v[3].x = X + W, v[3].y = Y + H;
  return 1;
}

int JQRadarMap::SetBoxColor(int box, int r, int g, int b) {
  if (!Box(box)) return 0;
  if (!clist) return 1;
  auto byte = [](int c) {
    const float f = (float)c / 256.0f;
    return (uint8_t)(VKTruncToInt(f <= 1.0f ? f * 128.0f : f * 0.502f) & 0xFF);
  };
  // The north sign goes to 0 in all channels whatever colour is passed.
  const bool north = box == northsignbox;
  const uint8_t R = north ? 0 : byte(r), G = north ? 0 : byte(g), Bb = north ? 0 : byte(b);
  for (int k = 0; k < 4; k++) {
    VKColorRGB &c = clist[4 * box + k];
    c.r = R, c.g = G, c.b = Bb;
  }
  return 1;
}

// Atlas cells are numbered from the top row while v grows from the bottom, hence the flipped vrow.
// In a 32x32 atlas cell 70 is row 2, column 6, vrow 29, so ua = 0.1875 and va = 0.90625.
int JQRadarMap::SetBoxCell(int box, int cell) {
  if (!Box(box)) return 0;
  if (!tlist || tgamapw <= 0 || tgamaph <= 0) return 1;
  const int row = cell / tgamapw, column = cell - row * tgamapw, vrow = tgamaph - row - 1;
  const float ua = (float)column * ustep, va = (float)vrow * vstep;
  VKTexPos *t = tlist + 4 * box;
  t[0] = {ua, va + vstep};
  t[1] = {ua + ustep, va + vstep};
  t[2] = {ua, va};
  t[3] = {ua + ustep, va};
  return 1;
}

// Lays the tiles out around the map point cx, cy, given in map pixels. fade scales the lit radius
// only; the positions do not depend on it.
int JQRadarMap::SetDisplayedBoxes(float cx, float cy, float fade) {
  laid = 0;
  if (!mapinfo || !level || charw <= 0 || charh <= 0) return 1;
  const int32_t cw = VKTruncToInt((float)charw * scale), ch = VKTruncToInt((float)charh * scale);
  // Full light reaches half of dispsize and ends at three quarters: with dispsize 240 and fade 1,
  // r0 is 120 and r1 is 180.
  const int32_t r0 = VKTruncToInt((float)(dispsize - (dispsize >> 1)) * fade);
  const int32_t r1 = VKTruncToInt((float)(dispsize - (dispsize >> 2)) * fade);
  int box = 0;
  // A box below one pixel lays out no boxes.
  if (cw > 0 && ch > 0) {
    // Tiles needed on each side of the centre, rounded up: dispsize 240 with 24-pixel tiles gives
    // (239 + 24) / 24 = 10.
    const int32_t nx = (dispsize - 1 + cw) / cw, ny = (dispsize - 1 + ch) / ch;
    const int32_t col = VKTruncToInt(cx / (float)charw), row = VKTruncToInt(cy / (float)charh);
    // Shifts the grid so that cx itself lands on 0. With cx = 83, charw = 8 and scale = 3, col is
    // 10 and the shift is 240 - 249 = -9, so tile 10 starts nine pixels left of the centre.
    const float oox = (float)VKTruncToInt((float)col * scale * (float)charw) - cx * scale;
    const float ooy = (float)VKTruncToInt((float)row * scale * (float)charh) - cy * scale;
    // The row index rises together with y, so row 0 of the map lies lowest on the screen.
    int32_t j = row - ny;
    // Boxes past the last one are refused; the walk stops there.
    for (int64_t y = -(int64_t)ny * ch; y < (int64_t)ny * ch && box < kBoxes; y += ch, j++) {
      int32_t i = col - nx;
      for (int64_t x = -(int64_t)nx * cw; x < (int64_t)nx * cw && box < kBoxes; x += cw, i++) {
        SetBoxCell(box, mapinfo->Cell(*level, i, j));
        SetBox(box, (float)x + oox, (float)y + ooy, cw, ch, r0, r1);
        box++;
      }
    }
  }
  laid = box;
  if (myprops && myprops->always) SetBox(box, -5, -5, 10, 10);
  if (northsignbox >= 1) {
    const int32_t s = VKTruncToInt((float)(myprops ? (float)myprops->mapsize : 1.0f) * 512.0f);
    if (nstgapresent)
      SetBox(northsignbox, (float)(s / 2), (float)s, 2 * s, 2 * s, r0, r1);
    else
      SetBox(northsignbox, (float)(s >> 4), (float)(-((s >> 2) + (s >> 5))), s >> 5, s >> 3, r0, r1);
    SetBoxColor(northsignbox, VKTruncToInt(fade * 220.0f), VKTruncToInt(fade * 220.0f), VKTruncToInt(fade * 255.0f));
  }
  return 1;
}

// --- the overlay: drawing -------------------------------------------------------------------

void JQRadarMap::Render(VKMatrix &m) {
  if (!vkpGame || vkGame.IsPaused() || vkGame.IsScreenFade()) return;
  m_RenderSetting = (int32_t)m_RenderSetting & ~(VKRS_STATICLIGHT | VKRS_UNREAD_2);
  m_StaticLights = 0;
  VKRenderSystem *rs = vkpGame->GetRenderSystem();
  // Under the active camera the overlay is drawn with its relative matrix over an identity matrix,
  // so the camera's own movement does not enter into it. The previous matrix must be put back for
  // later drawing.
  if (rs && GetParent() && GetParent() == vkpGame->GetActiveCamera()) {
    VKMatrix saved = rs->GetMatrix();
    VKMatrix identity;
    identity.MakeIdentity();
    rs->ChangeMatrix(identity);
    VKMatrix local;
    GetRelMatrix(local);
    QVVirtualModel::Render(local);
    rs->ChangeMatrix(saved);
  } else {
    QVVirtualModel::Render(m);
  }
  if (activated && mapinfo && radarmapison) Markers();
}

namespace {
VKSprite *SpriteObj(int32_t id) {
  VKBase *o = id ? VKBase::GetObj(id) : nullptr;
  return o && o->GetMainType() == VK_MAINTYPE_BRICK && o->IsDerivedFrom(VKSprite::Factory()->m_nType)
             ? static_cast<VKSprite *>(o)
             : nullptr;
}
VKSpriteProps *SpriteTemplate(int32_t id) {
  VKBaseProps *t = id && vkpGame ? vkpGame->GetMapObj(id) : nullptr;
  return t && t->IsDerivedFrom(VKSprite::Factory()->m_nType) ? static_cast<VKSpriteProps *>(t) : nullptr;
}
// Null counts as inactive, so a template without a parent template never passes
// RadarMapActiveObject.
bool Active(const VKBrickProps *t) { return t && (t->m_nFlags & VKF_ACTIVE); }
}  // namespace

// Returns the template only when it and its direct parent are both active; higher ancestors are
// not looked at.
VKBrickProps *RadarMapActiveObject(int32_t id) {
  VKBaseProps *bt = vkpGame ? vkpGame->GetMapObj(id) : nullptr;
  if (!bt || !bt->IsDerivedFrom(VKBrick::Factory()->m_nType)) return nullptr;
  auto *T = static_cast<VKBrickProps *>(bt);
  return Active(T) && Active(T->GetParentProps()) ? T : nullptr;
}

// Resolves each listed id anew on every pass, so objects created or removed since activation are
// handled. A created brick supplies its live position and marker; otherwise the template's are
// used.
void JQRadarMap::Markers() {
  if (!myprops) return;
  const JQRadarMapProps &p = *myprops;
  rspr.fixu = rspr.fixv = 0.5f;
  // Markers shrink with the map but never grow beyond their texture size: scale 0.5 gives 0.5,
  // scale 3 gives 1.
  osx = osy = scale < 1.0f ? scale : 1.0f;
  const int32_t giftT = TRGift::Factory()->m_nType;
  for (size_t e = 0; e < passive.size(); e++) {
    VKBrickProps *T = RadarMapActiveObject(passive[e]);
    if (!T) continue;
    const bool gift = T->IsDerivedFrom(giftT);
    int fromTemplate = 0;
    VKBrick *B = T->GetCreated();
    if (B) {
      if (B->m_nFlags & VKF_HIDDEN) continue;
      // For creatures the first child supplies the position and heading, and hiding that child
      // hides the marker too. Gifts use their own matrix.
      VKBrick *c = gift ? nullptr : B->GetFirstChild();
      if (c && (c->m_nFlags & VKF_HIDDEN)) continue;
      mm = c ? c->GetAbsMatrix() : B->GetAbsMatrix();
      sp = SpriteObj(RadarMapMarkerOf(B));
      spp = nullptr;
      if (!sp) continue;
      RadarMapKeep(B);
    } else {
      spp = SpriteTemplate(RadarMapMarkerOf(T));
      sp = nullptr;
      if (!spp) continue;
      VKBrickProps *c = gift ? nullptr : T->GetFirstChild();
      if (c)
        c->CopyAbsMatrix(mm);
      else
        T->CopyAbsMatrix(mm);
      fromTemplate = 1;
    }
    if (B && B == trZuvo) {
      // Uses the value from before this step. A step that passes a limit is taken back and
      // reversed: from 1.0, adding 0.1 gives 1.1, so the value returns to 1.0 and falls from the
      // next pass on.
      modifycolor = zuvocolor;
      const float step = zuvocoloradd;
      zuvocolor += step;
      if ((step > 0.0f && zuvocolor > 1.0f) || (step < 0.0f && zuvocolor < 0.3f)) {
        zuvocoloradd = -step;
        zuvocolor -= step;
      }
    } else {
      modifycolor = 1.0f;
    }
    const VKVect &t = mm.t;
    float ox = 0.0f, oy = 0.0f;
    // plane picks the two world axes shown on the map: x and z for 0, x and y for 1, z and y for
    // 2. Only plane 0 sorts objects into levels by height.
    switch ((int32_t)p.plane) {
      case 0: {
        ox = t.x - mapcentx;
        oy = t.z - mapcenty;
        // The highest threshold passed wins, so level2 to level5 must ascend. With level2 = 10 and
        // level3 = 20, a height of 15 is level 1, and exactly 10 is still level 0.
        const int lvl = t.y > (float)p.level5   ? 4
                        : t.y > (float)p.level4 ? 3
                        : t.y > (float)p.level3 ? 2
                        : t.y > (float)p.level2 ? 1
                                                : 0;
        if (lvl != actlevel) continue;
        break;
      }
      case 1:
        ox = t.x - mapcentx;
        oy = t.y - mapcenty;
        break;
      case 2:
        ox = t.z - mapcentx;
        oy = t.y - mapcenty;
        break;
      default:  // no map offset for other planes
        continue;
    }
    const float d = std::sqrt(ox * ox + oy * oy);
    // The visible range grows with fadephase, and at 0 no marker is drawn. Written as a negation,
    // the test also drops a distance that is not a number.
    if (!(d < (float)p.mapdist * fadephase)) continue;
    float nx = 0.0f, ny = 0.0f;
    if (d > 0.0f) {
      nx = ox / d * 3.0f * scale;
      ny = oy / d * 3.0f * scale;
    }
    // Turns the offset by the map's direction: at a quarter turn, (10, 0) becomes (0, -10).
    const float ca = std::cos(mapcamdir), sa = std::sin(mapcamdir);
    const float xr = ox * ca + oy * sa, yr = -ox * sa + oy * ca;
    const float f = (float)p.mapscale * scale * matscale;
    rspr.dx = VKTruncToInt(xr * f + nx) + dispoffsx + screensizex / 2;
    // Sprite rows count downward, so y is subtracted from the middle: on a 480-pixel screen, 50
    // pixels up gives 240 - 50 = 190.
    rspr.dy = screensizey / 2 - (VKTruncToInt(yr * f + ny) + dispoffsy);
    if (passiveflags[e] == 0) {
      // The heading is taken as a fraction of 2^32 per full turn. The cast by way of 64 bits lets
      // a half turn, 2147483648, wrap to the negative end rather than overflow.
      const double turn = std::atan2((double)mm.vz.x, (double)mm.vz.z) * 4294967296.0 / VK_2PI_D;
      const int32_t angle = (int32_t)(uint32_t)(int64_t)turn;
      rspr.drot = -(float)((double)angle * VK_2PI_D / 4294967296.0) - mapcamdir;
    } else {
      rspr.drot = 0.0f;
    }
    Render(fromTemplate);
  }
}

namespace {
// The request's material, texture, priority, settings and colour from a
// sprite or its template; null when there is nothing to draw.
template <class S>
VKTexture *Fill(const S &s, VKRenSprite &r, float transparency, float modify) {
  const int32_t id = s.m_MaterialID.GetID();
  VKMaterial *mat = id && vkCache ? VKMaterialOf(vkCache->GetRes(id)) : nullptr;
  if (!mat) return nullptr;
  // The material comes from the shared cache, so this transparency affects everything else that
  // draws with it.
  mat->SetTransparency(transparency);
  return MarkerSpriteFill(s, r, modify);
}
}  // namespace

// Draws the marker that Markers has prepared in rspr, from sp or spp according to fromTemplate.
// Nothing is drawn without a material or texture.
void JQRadarMap::Render(int fromTemplate) {
  if (!radarmapison || !vkpGame || !vkpGame->GetRenderSystem()) return;
  // colorfade3 of 0 makes the marker fully transparent; 1 leaves a transparency of 0.1.
  const float transparency = 1.0f - colorfade3 * 0.9f;
  VKTexture *tex = fromTemplate ? (spp ? Fill(*spp, rspr, transparency, modifycolor) : nullptr)
                                : (sp ? Fill(*sp, rspr, transparency, modifycolor) : nullptr);
  if (!tex) return;
  // The whole texture is the source, and only the target size is scaled: 32 pixels at osx 0.5 and
  // matscale 1 become 16.
  rspr.sx = rspr.sy = 0;
  rspr.sw = tex->GetWidth();
  rspr.sh = tex->GetHeight();
  rspr.dw = VKTruncToInt((float)tex->GetWidth() * osx * matscale);
  rspr.dh = VKTruncToInt((float)tex->GetHeight() * osy * matscale);
  vkpGame->GetRenderSystem()->RenderSprite(&rspr);
}
