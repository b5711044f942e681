// The 3D map screen: an act that freezes the level, fades to black, reads
// one of the level's pre-rendered pictures and its depth picture from the
// export file (in pieces of 150 sectors, one read in flight, 200 drawn
// frames for the whole load), puts the picture up as a backdrop seen
// through the picture's camera with the depths in the depth buffer, places
// markers for the player, the creatures and the gifts in front of it, fades
// in, and leaves on a new press of Swim. The whole sequence runs once per
// drawn frame from OnRender, also while the game is paused; each paused
// draw adds 1 to the executed-frame counter, and leaving puts back the
// counter of the moment the map started.
//
// Also here: JQ3dMapObjectType, the brick that overrides the marker of the
// creature or gift it is a child of (type, size, shape).
//
// Each state writes its debug line and a "game:" trace line
//   3dmap ID STATE in frame N
// in every frame it runs (none in DS3M_SHOW), a finished piece of a read
//   3dmap ID piece LEFT in frame N
// and the failures their message.
#pragma once
#include <cstdint>

#include "GAME/fx/qvservice.h"
#include "VK/actlib.h"
#include "VK/vkbricks.h"
#include "VK/vkres.h"
#include "VK/vkresref.h"

class JQTiff;
class JQTiffLib;
class JQTiffLibProps;
class JQTextModel;
class KZGridProps;
class VK3dSprite;
class VKBrickProps;
class VKFile;
class VKModel;
class VKRotSprite;
class VKTexture;
class JQShow3dMapProps;
struct VKRendTex;

enum : int32_t {
  DS3M_IDLE = 0,
  DS3M_START,
  DS3M_PICLOAD_START,
  DS3M_PICLOAD_WAIT,
  DS3M_SHOW_START,
  DS3M_SHOW_PRESET,
  DS3M_ZBUFFLOAD_START,
  DS3M_ZBUFFLOAD_WAIT,
  DS3M_ZBUFFCOPY_WAIT,
  DS3M_SHOW,
  DS3M_EXIT,
};

// Export-file reads: pieces of 150 sectors.
constexpr int32_t JQ3DMAP_PIECE_SECTORS = 150;
constexpr int32_t JQ3DMAP_PIECE_BYTES = 307200;
constexpr int32_t JQ3DMAP_LOAD_FRAMES = 200;
constexpr int JQ3DMAP_MAX_PASSIVE = 100;  // 99 entries and the null one

#define JQ_SHOW3DMAP_FIELDS(X)                                                                           \
  X(VKPropID, indicatorid, 0) X(VKPropID, mapobjparentid, 0) X(VKPropID, mapobjdadyid, 0) \
  X(VKPropID, cameraid, 0) X(VKPropInt, mainshow, 0)

class JQShow3dMap : public VKAct {
 public:
  JQ_SHOW3DMAP_FIELDS(VK_FIELD_DECLARE)
  int32_t asyncreadcount = 0;
  int32_t asyncsectorpos = 0;
  uint8_t *asyncbuffptr = nullptr;
  VKFile *myfile = nullptr;  // the open file, or kAsyncMark on the asynchronous path
  int32_t ezaz = 0;
  int32_t lastcamera = 0;
  VKBrick *collection = nullptr;
  VKBrickProps *collectionfirstprops = nullptr;
  JQTiffLib *tifflib = nullptr;
  void *mapdata = nullptr;
  VKCacheID matid;
  VK3dSprite *sprite = nullptr;
  VKRotSprite *indicator = nullptr;
  VKBrickProps *mapobjparentprops = nullptr, *mapobjdadyprops = nullptr;
  float camdistance = 0.0f;
  JQTiff *actualtiff = nullptr;
  JQTiff *actualztiff = nullptr;
  VKTexture *actualtexture = nullptr;
  uint8_t *picturebuf = nullptr;  // DMA-visible; 16-byte texture header, then the picture
  int32_t showfirstcicle = 0;
  VKBrickProps *passive[JQ3DMAP_MAX_PASSIVE] = {};
  int32_t passiveflags[JQ3DMAP_MAX_PASSIVE] = {};
  JQShow3dMapProps *myprops = nullptr;
  uint8_t *zbuf = nullptr;  // DMA-visible depth picture being read
  int32_t m_ad = 0;
  VKRendTex *rendtex = nullptr;
  int32_t mapstarted = 0;
  int32_t state = DS3M_IDLE;
  int32_t wasmovie = 0;
  int32_t timeout = 0;
  int32_t textlocked = 0;
  JQTextModel *textmodel = nullptr;
  float fade = 0.0f, fadestep = 0.0f;
  KZGridProps *tbgridprops = nullptr;
  VKCacheID texid;       // the picture's texture, held until deactivation
  int32_t reading = 0;   // 1 while a read of ours may still fill its buffer

  JQShow3dMap();
  ~JQShow3dMap() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override {}
  void OnRender() override;
  void OnActivate() override;
  void OnDeactivate() override;

  // Loading. The asynchronous path reads pieces into buf through the file
  // server; the synchronous one reads at once through the game's files.
  VKFile *BuffLoadStart(const char *filename, uint8_t *buf, int32_t size, int32_t offset, int32_t startsector);
  int BuffLoadStart(VKFile *file, uint8_t *buf, int32_t size, int32_t offset, int32_t startsector);
  int IsBuffLoaded(int32_t startsector);
  int BuffLoadEnd();
  void StartZBufCopy(int, int, int) {}

  // The picture for the player's place (see the file's comment).
  int32_t SelectActualMap(JQTiffLibProps *lib);
  void Put16x9Mask(VKBrick *camera);
  void Kill16x9Mask();
  // Markers.
  void BuildPassiveList();
  void PutMapObjects();
  void PutMapModel(VKBrickProps *object, int32_t type, float sizefactor, float scale, VKModel *model);
  void KillMapModels();
  // The delete request on every act of the brick and on its direct children.
  static void Recoursion(VKBrick *brick);

 private:
  JQTiffLibProps *Lib() const;
  void Trace(const char *what);
  // The run of one state.
  void Start();
  void PicLoadStart();
  void PicLoadWait();
  void ShowStart(VKBrick *camera);
  void ShowPreset(VKBrick *camera);
  void ZBuffLoadStart();
  void ZBuffLoadWait();
  void SpriteVisible();
  void Show();
  void Exit();
  // A buffer of ours given back: freed, or kept aside until the read that
  // may still fill it has ended.
  void ReleaseReadBuffer(uint8_t *&buf);
  // The export file closed (error paths and the end of the show).
  void CloseLoad();
};

class JQShow3dMapProps : public VKActProps {
 public:
  JQ_SHOW3DMAP_FIELDS(VK_FIELD_DECLARE)
  JQShow3dMapProps();
};

using JQShow3dMapFactory = VKActFactoryOf<JQShow3dMap, JQShow3dMapProps>;
extern JQShow3dMapFactory JQShow3dMapFactoryInstance;

// The marker override placed under a creature or gift template.
class JQ3dMapObjectType : public VKBrick {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

#define JQ_3DMAPOBJECTTYPE_FIELDS(X) \
  X(VKPropIntList, type, 0)          \
  X(VKPropReal, scale, 1.0f)         \
  X(VKPropID, model)

class JQ3dMapObjectTypeProps : public VKBrickProps {
 public:
  JQ_3DMAPOBJECTTYPE_FIELDS(VK_FIELD_DECLARE)
  JQ3dMapObjectTypeProps();
};

using JQ3dMapObjectTypeFactory = VKBuiltinBrickFactory<JQ3dMapObjectType, JQ3dMapObjectTypeProps>;
extern JQ3dMapObjectTypeFactory JQ3dMapObjectTypeFactoryInstance;
