// The 3D map screen and its markers.
#include "GAME/maps/show3dmap.h"

#include <cmath>
#include <cstring>

#include "GAME/core/creaturekit.h"
#include "GAME/core/ctrlconfig.h"
#include "GAME/player/player.h"
#include "GAME/core/dclasses.h"
#include "GAME/core/glyph.h"
#include "GAME/maps/jqpause.h"
#include "GAME/maps/jqtiff.h"
#include "GAME/maps/kzgrid.h"
#include "GAME/core/levelflow.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/dialog/textmodel.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "PS2/ps2afile.h"
#include "PS2/ps2ren.h"
#include "PS2/startup.h"
#include "VK/vk3dsprite.h"
#include "VK/vkcamera.h"
#include "VK/vkfile.h"
#include "VK/vkfsys.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkobjwiz.h"
#include "VK/vksound.h"
#include "VK/vksprite.h"
#include "VK/vktex.h"
#include "platform/ee/bus.h"
#include "platform/ee/launcher.h"

// Shows a prepared picture of the level as a backdrop and places model markers on it for creatures
// and gifts. OnActivate finds the picture library and lists the objects to mark; from then on
// OnRender advances the states one step per drawn frame: load the picture, set up camera, sprite
// and markers, pause the game, load the depth image, show, exit. The index ezaz chosen in Start
// selects both the picture and its depth image, and myfile stays open from the first load to the
// second. Failures in the load states go through DS3M_EXIT as well, so Exit has to cope with a
// half-built screen. OnDeactivate then releases the buffers, markers, texture lock and camera.
JQShow3dMapFactory JQShow3dMapFactoryInstance("JQShow3dMap");
JQ3dMapObjectTypeFactory JQ3dMapObjectTypeFactoryInstance("JQ3dMapObjectType", &VKBrickFactoryInstance);

VK_REGISTER_FIELDS(JQShow3dMap, JQ_SHOW3DMAP_FIELDS)

VK_REGISTER_TEMPLATE_FIELDS(JQ3dMapObjectType, JQ_3DMAPOBJECTTYPE_FIELDS)

JQ3dMapObjectTypeProps::JQ3dMapObjectTypeProps() {
  JQ_3DMAPOBJECTTYPE_FIELDS(VK_FIELD_DEFAULT)
}
VKBrickFactory *JQ3dMapObjectType::GetBrickFactory() { return &JQ3dMapObjectTypeFactoryInstance; }
VKBrickFactory *JQ3dMapObjectType::Factory() { return &JQ3dMapObjectTypeFactoryInstance; }

JQShow3dMap::JQShow3dMap() { JQ_SHOW3DMAP_FIELDS(VK_FIELD_DEFAULT) }
JQShow3dMapProps::JQShow3dMapProps() { JQ_SHOW3DMAP_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQShow3dMap::GetActFactory() { return &JQShow3dMapFactoryInstance; }
VKActFactory *JQShow3dMap::Factory() { return &JQShow3dMapFactoryInstance; }

namespace {

// The mark BuffLoadStart returns on the asynchronous path (never read).
char g_asyncMarkByte;
// Gives the asynchronous path a non-null file value, so that a set myfile means "a load is open"
// on both paths. It points at a single byte, so it may be compared but must not be used as a file.
VKFile *AsyncMark() { return reinterpret_cast<VKFile *>(&g_asyncMarkByte); }

// A buffer given back while a read of ours may still fill it: kept here
// until the file server reports that read ended (one read in flight, so one
// buffer at most).
uint8_t *g_parked = nullptr;

// Frees the parked buffer once no read is in flight any more; true when
// nothing is parked afterwards.
bool SettleParked() {
  if (!g_parked) return true;
  if (!async_Complete()) return false;
  plat::dma_free(g_parked);
  g_parked = nullptr;
  return true;
}

bool Is(VKBrick *b, VKBrickFactory &f) { return b && f.m_nType && b->IsDerivedFrom(f.m_nType); }
bool Is(const VKBaseProps *t, VKBrickFactory &f) { return t && f.m_nType && t->IsDerivedFrom(f.m_nType); }

// The names stand in the order of the DS3M_ values, because the state is used directly as the
// index. A state outside DS3M_IDLE to DS3M_EXIT gets the name of DS3M_IDLE.
const char *StateName(int32_t s) {
  static const char *const kNames[] = {"DS3M_IDLE",           "DS3M_START",          "DS3M_PICLOAD_START",
                                       "DS3M_PICLOAD_WAIT",   "DS3M_SHOW_START",     "DS3M_SHOW_PRESET",
                                       "DS3M_ZBUFFLOAD_START", "DS3M_ZBUFFLOAD_WAIT", "DS3M_ZBUFFCOPY_WAIT",
                                       "DS3M_SHOW",           "DS3M_EXIT"};
  return s >= 0 && s <= DS3M_EXIT ? kNames[s] : kNames[0];
}

int32_t ListCount(const VKPropResourceList &l) { return l.m_pArray && l.m_nCount > 0 ? l.m_nCount : 0; }
int32_t ListCount(const VKPropIDList &l) { return l.m_pArray && l.m_nCount > 0 ? l.m_nCount : 0; }

}  // namespace

JQShow3dMap::~JQShow3dMap() {
  // A read may still fill these: they are parked, never freed under it.
  ReleaseReadBuffer(picturebuf);
  ReleaseReadBuffer(zbuf);
}

// Looks the library template up through the library brick on each call and gives null when the
// brick, its template or the type does not fit. OnRender checks the result before it enters a
// state method, which is why Start and the load methods use Lib() without a test of their own;
// call them only from there.
JQTiffLibProps *JQShow3dMap::Lib() const {
  VKBrickProps *t = tifflib ? tifflib->GetProps() : nullptr;
  return Is(t, JQTiffLibFactoryInstance) ? static_cast<JQTiffLibProps *>(t) : nullptr;
}

void JQShow3dMap::Trace(const char *what) {
  scePrintf("%s\n", what);
  TRTrace("3dmap %d %s", (int)m_nID, what);
}

// Gives a buffer back and clears the caller's pointer. If a read of ours is still running, the
// memory is parked instead of freed, since the file server would go on writing into it. The
// reading flag is cleared in both cases, so a later call for another buffer frees it directly. A
// null buffer changes nothing, not even the flag.
void JQShow3dMap::ReleaseReadBuffer(uint8_t *&buf) {
  if (!buf) return;
  if (reading && !async_Complete()) {
    // One read in flight: whatever was parked before has ended.
    SettleParked();
    if (g_parked) plat::dma_free(g_parked);
    g_parked = buf;
  } else {
    plat::dma_free(buf);
  }
  reading = 0;
  buf = nullptr;
}

// Ends the load once: myfile is cleared after the close, so the calls from Show, from the timeouts
// and from OnDeactivate may follow each other in any combination.
void JQShow3dMap::CloseLoad() {
  if (!myfile) return;
  BuffLoadEnd();
  myfile = nullptr;
}

// --- loading ---------------------------------------------------------------------------

VKFile *JQShow3dMap::BuffLoadStart(const char *filename, uint8_t *buf, int32_t size, int32_t offset,
                                   int32_t startsector) {
  // On the asynchronous path the file name is not used; the library's start sector says where the
  // file lies. The other path opens the file and reads the whole range before it returns.
  if (JQ3dMap__AsyncFileSystem) return BuffLoadStart(AsyncMark(), buf, size, offset, startsector) ? AsyncMark() : nullptr;
  VKFileSystem *fs = vkpGame ? vkpGame->GetFileSystem() : nullptr;
  VKFile *f = fs && filename ? fs->OpenFile(filename) : nullptr;
  if (!f) return nullptr;
  f->Seek(offset, 0);
  f->Read(buf, size);
  return f;
}

// Starts reading size bytes at offset into buf; returns 0 when the read could not be started. The
// asynchronous path asks for the first piece only and leaves the others to IsBuffLoaded. It counts
// whole pieces and whole 2048-byte sectors, so size has to be a multiple of JQ3DMAP_PIECE_BYTES
// and offset a multiple of 2048; a remainder is dropped by the divisions.
int JQShow3dMap::BuffLoadStart(VKFile *file, uint8_t *buf, int32_t size, int32_t offset, int32_t startsector) {
  if (JQ3dMap__AsyncFileSystem) {
    if (!startsector || !buf) return 0;
    // One read in flight: a buffer parked by an earlier show whose read
    // has not ended keeps the server busy.
    if (!SettleParked()) return 0;
    asyncreadcount = size / JQ3DMAP_PIECE_BYTES;
    asyncsectorpos = offset / 2048;
    asyncbuffptr = buf;
    reading = 1;
    async_Read(startsector, asyncsectorpos, JQ3DMAP_PIECE_SECTORS, buf);
    return 1;
  }
  if (!file) return 0;
  file->Seek(offset, 0);
  file->Read(buf, size);
  return 1;
}

// Polled once per frame until it returns 1, and it also drives the load: when a piece has arrived
// it asks for the next one. With three pieces, BuffLoadStart requests the first and sets the count
// to 3; the first arrival makes it 2 and requests the second, the next makes it 1 and requests the
// third, and the last makes it 0 and returns 1. After that it must not be polled again for the
// same load. The synchronous path is finished at once.
int JQShow3dMap::IsBuffLoaded(int32_t startsector) {
  if (!JQ3dMap__AsyncFileSystem) return 1;
  if (!async_Complete()) return 0;
  reading = 0;
  asyncreadcount -= 1;
  scePrintf("asyncreadcount: %d\n", (int)asyncreadcount);
  TRTrace("3dmap %d piece %d", (int)m_nID, (int)asyncreadcount);
  asyncsectorpos += JQ3DMAP_PIECE_SECTORS;
  asyncbuffptr += JQ3DMAP_PIECE_BYTES;
  if (asyncreadcount <= 0) return 1;
  reading = 1;
  async_Read(startsector, asyncsectorpos, JQ3DMAP_PIECE_SECTORS, asyncbuffptr);
  return 0;
}

// The asynchronous path closes the server's file. The other path hands myfile back to the file
// system, with the mark excluded because it is no real file.
int JQShow3dMap::BuffLoadEnd() {
  if (JQ3dMap__AsyncFileSystem) {
    async_Close();
  } else if (VKFileSystem *fs = vkpGame ? vkpGame->GetFileSystem() : nullptr; fs && myfile && myfile != AsyncMark()) {
    fs->CloseFile(myfile);
  }
  return 1;
}

// --- picture choice ------------------------------------------------------------------

int32_t JQShow3dMap::SelectActualMap(JQTiffLibProps *lib) {
  if (!lib) return 0;
  VKVect P{0, 0, 0, 0};
  if (trZuvo) P = trZuvo->GetAbsMatrix().t;
  int32_t best = 0;
  if (int32_t n = ListCount(lib->posidlist); n > 0) {
    float least = 3.3e33f;
    for (int32_t i = 0; i < n; i++) {
      VKBaseProps *b = vkpGame ? vkpGame->GetMapObj(lib->posidlist.m_pArray[i]) : nullptr;
      if (!b || b->GetMainType() != VK_MAINTYPE_BRICK) continue;
      auto *marker = static_cast<VKBrickProps *>(b);
      // Compares squared distances, which order the same way as distances and need no root. A
      // marker and its direct children all stand for index i, so one picture can cover several
      // spots: if marker 0 is 10 units away (100) and a child of marker 2 is 3 units away (9), the
      // result is 2. Inactive templates do not count, and on a tie the earlier one stays.
      auto consider = [&](VKBrickProps *t) {
        if (!(t->m_nFlags & VKF_ACTIVE)) return;
        VKMatrix m;
        t->CopyAbsMatrix(m);
        VKVect d = m.t - P;
        float e = d.x * d.x + d.y * d.y + d.z * d.z;
        if (e < least) {
          least = e;
          best = i;
        }
      };
      consider(marker);
      for (VKBrickProps *c = marker->GetFirstChild(); c; c = c->GetNext()) consider(c);
    }
    return best;
  }
  float most = -1.0f;
  for (int32_t i = 0; i < ListCount(lib->tiffidlist); i++) {
    JQTiff *t = JQTiffOf(lib->tiffidlist.m_pArray[i].GetID());
    if (!t) return 0;
    // The dot product of the unit direction from the picture's camera to P with the camera's vz is
    // the cosine of the angle between them. The largest cosine wins, so a camera pointing straight
    // at P (1.0) beats one 60 degrees off (0.5), whatever their distances.
    const VKMatrix &c = t->tiffshotinfo.cammat;
    VKVect d = P - c.t;
    d.w = 0.0f;
    d.Normalize();
    float s = d.x * c.vz.x + d.y * c.vz.y + d.z * c.vz.z;
    if (s > most) {
      most = s;
      best = i;
    }
  }
  return best;
}

// --- activation ------------------------------------------------------------------------

void JQShow3dMap::OnActivate() {
  ReleaseReadBuffer(zbuf);
  mapdata = nullptr;
  collection = nullptr;
  textlocked = 0;
  fade = fadestep = 0.0f;
  tbgridprops = nullptr;
  state = DS3M_IDLE;
  actualtiff = actualztiff = nullptr;
  VKActProps *t = GetProps();
  myprops = t && t->IsDerivedFrom(JQShow3dMapFactoryInstance.m_nType) ? static_cast<JQShow3dMapProps *>(t) : nullptr;
  VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  // The id of the current camera is noted before ShowStart switches to another one; OnDeactivate
  // makes it active again.
  lastcamera = cam ? cam->GetID() : 0;
  if (!(int32_t)mainshow) return;
  mapobjparentprops = mapobjdadyprops = nullptr;
  if (VKBaseProps *p = mapobjparentid && vkpGame ? vkpGame->GetMapObj(mapobjparentid) : nullptr;
      p && p->GetMainType() == VK_MAINTYPE_BRICK)
    mapobjparentprops = static_cast<VKBrickProps *>(p);
  if (VKBaseProps *p = mapobjdadyid && vkpGame ? vkpGame->GetMapObj(mapobjdadyid) : nullptr;
      p && p->GetMainType() == VK_MAINTYPE_BRICK)
    mapobjdadyprops = static_cast<VKBrickProps *>(p);

  tifflib = nullptr;
  // The library is looked for in three places: the owner itself, the owner's direct children, then
  // the level's template tree. The tree search ends at the first library template, even if that
  // template has no brick at the moment.
  VKBrick *owner = GetOwner();
  if (Is(owner, JQTiffLibFactoryInstance)) {
    tifflib = static_cast<JQTiffLib *>(owner);
  } else if (owner) {
    for (VKBrick *c = owner->GetFirstChild(); c && !tifflib; c = c->GetNext())
      if (Is(c, JQTiffLibFactoryInstance)) tifflib = static_cast<JQTiffLib *>(c);
  }
  if (!tifflib && vkpGame) {
    VKBrickProps *root = vkpGame->GetMapRoot();
    for (VKBrickProps *p = root; p; p = p->GetNextPO(root))
      if (Is(p, JQTiffLibFactoryInstance)) {
        if (Is(p->GetCreated(), JQTiffLibFactoryInstance)) tifflib = static_cast<JQTiffLib *>(p->GetCreated());
        break;
      }
  }
  JQTiffLibProps *lib = Lib();
  if (!lib || ListCount(lib->tiffidlist) == 0) {
    ClrFlag(VKF_ACTIVE);
    tifflib = nullptr;
    return;
  }
  scePrintf("fadeout\n");
  mapstarted = 0;
  BuildPassiveList();
  state = DS3M_START;
}

// --- every drawn frame -------------------------------------------------------------------

void JQShow3dMap::OnRender() {
  if (!(int32_t)mainshow) return;
  VKBrick *camera = TRBrickOf(cameraid);
  if (!camera && vkpGame) camera = vkpGame->GetActiveCamera();
  JQTiffLibProps *lib = Lib();
  if (!lib || ListCount(lib->tiffidlist) == 0) return;
  fade += fadestep;
  if (fade < 0.0f) fade = 0.0f;
  if (fade > 1.0f) fade = 1.0f;
  if (PS2RenderSystem *r = PS2GameRender()) r->SetGlobalFade(1.0f - fade);
  if (state != DS3M_SHOW) Trace(StateName(state));
  switch (state) {
    case DS3M_START:
      Start();
      break;
    case DS3M_PICLOAD_START:
      PicLoadStart();
      break;
    case DS3M_PICLOAD_WAIT:
      PicLoadWait();
      break;
    case DS3M_SHOW_START:
      ShowStart(camera);
      break;
    case DS3M_SHOW_PRESET:
      ShowPreset(camera);
      break;
    case DS3M_ZBUFFLOAD_START:
      ZBuffLoadStart();
      break;
    case DS3M_ZBUFFLOAD_WAIT:
      ZBuffLoadWait();
      break;
    case DS3M_ZBUFFCOPY_WAIT:
      SpriteVisible();
      if (!zbuffcopy) state = DS3M_SHOW;
      break;
    case DS3M_SHOW:
      Show();
      break;
    case DS3M_EXIT:
      Exit();
      break;
    default:
      break;
  }
  // Keeps the frame counter moving while ShowPreset has the game paused. OnDeactivate sets the
  // counter back to the value saved in Start, so the frames spent on the map do not count.
  if (vkpGame && vkpGame->IsPaused()) vkpGame->IncExecFrames();
}

// Prepares one show: clears what an earlier one left in the members, creates the brick that will
// carry the sprite and the markers, and chooses the picture. ezaz is tested against both lists
// because the depth list may be shorter than the picture list; actualztiff is then null.
void JQShow3dMap::Start() {
  fadestep = 0.0666667f;
  if (VKSoundSystem *s = vkpGame ? vkpGame->GetSoundSystem() : nullptr) s->PauseMusic();
  camdistance = 1.5f;
  showfirstcicle = 1;
  myfile = nullptr;
  textmodel = nullptr;
  rendtex = nullptr;
  sprite = nullptr;
  mapdata = nullptr;
  ReleaseReadBuffer(zbuf);
  // Saved for OnDeactivate, which puts it back only when mapstarted says that this line was
  // reached.
  m_ad = TRExecFrame();
  collection = QVCreateBrick(&VKBrickFactoryInstance);
  if (collection) {
    collection->SetFlag(VKF_MTXDIRTY);
    if (VKBrick *owner = GetOwner()) owner->AddChildLast(collection);
  }
  mapstarted = 1;
  VKBrick *ind = TRBrickOf(indicatorid);
  indicator = Is(ind, VKRotSpriteFactoryInstance) ? static_cast<VKRotSprite *>(ind) : nullptr;
  JQTiffLibProps *lib = Lib();
  ezaz = SelectActualMap(lib);
  actualtiff = ezaz < ListCount(lib->tiffidlist) ? JQTiffOf(lib->tiffidlist.m_pArray[ezaz].GetID()) : nullptr;
  actualztiff = ezaz < ListCount(lib->tiffidlist2) ? JQTiffOf(lib->tiffidlist2.m_pArray[ezaz].GetID()) : nullptr;
  state = DS3M_PICLOAD_START;
}

// Begins loading picture ezaz. The pictures lie one after the other at a fixed size, so picture 2
// starts at 2 * JQTIFF_PICTURE_BYTES. Leaving when actualtiff is null matters beyond this state,
// since ShowStart reads the camera from it without a test.
void JQShow3dMap::PicLoadStart() {
  JQTiffLibProps *lib = Lib();
  const char *name = lib->exportfilename.GetText();
  TRTrace("3dmap %d file %s", (int)m_nID, name);
  scePrintf("3dmap file:%s\n", name);
  actualtexture = nullptr;
  // A picture without its resource, or a chosen index past the picture
  // list, has no camera to show it through.
  if (!actualtiff || ezaz >= ListCount(lib->tiffidlist)) {
    scePrintf("3dmap: no picture %d\n", (int)ezaz);
    TRTrace("3dmap %d no picture %d", (int)m_nID, (int)ezaz);
    state = DS3M_EXIT;
    return;
  }
  ReleaseReadBuffer(picturebuf);
  // The 16 extra bytes in front take the four header words that PicLoadWait writes; the picture
  // itself is read in behind them.
  picturebuf = VKTexture::AllocZipTex(JQTIFF_PICTURE_BYTES + 16);
  myfile = picturebuf ? BuffLoadStart(name, picturebuf + 16, JQTIFF_PICTURE_BYTES, ezaz * JQTIFF_PICTURE_BYTES,
                                      lib->startsector)
                      : nullptr;
  if (!myfile) {
    scePrintf("%s not found !!!\n", name);
    TRTrace("3dmap %d %s not found !!!", (int)m_nID, name);
    actualtexture = nullptr;
    ReleaseReadBuffer(picturebuf);
    state = DS3M_EXIT;
    return;
  }
  timeout = JQ3DMAP_LOAD_FRAMES;
  state = DS3M_PICLOAD_WAIT;
}

// Waits for the last piece, then turns the buffer into a texture, puts it into the cache and locks
// it for the renderer. The timeout counts drawn frames, not time, and a frame in which the load
// completes does not use any of it up.
void JQShow3dMap::PicLoadWait() {
  JQTiffLibProps *lib = Lib();
  if (IsBuffLoaded(lib->startsector)) {
    const int32_t header[4] = {640, 480, 2, 0};
    std::memcpy(picturebuf, header, sizeof header);
    auto *tex = new VKTexture;
    tex->width = 640;
    tex->height = 480;
    tex->SetZipTex(picturebuf, JQTIFF_PICTURE_BYTES + 16);
    // The texture uses the buffer from here on. The member is cleared so that a later
    // ReleaseReadBuffer does not free it under the texture.
    picturebuf = nullptr;
    tex->SetName("map3d");
    tex->SetSubName("map3d");
    int32_t slot = vkCache ? vkCache->AddEntry(tex) : 0;
    if (!slot) {
      delete tex;
      state = DS3M_EXIT;
      return;
    }
    texid.Change(slot);
    actualtexture = tex;
    if (VKRenderSystem *r = vkpGame ? vkpGame->GetRenderSystem() : nullptr) r->CreateTexture(tex);
    rendtex = static_cast<VKRendTex *>(tex->hwTex);
    if (PS2RenderSystem *r = PS2GameRender(); r && rendtex) {
      // Paired with tm_unlock in OnDeactivate; textlocked records that the lock was taken, so the
      // unlock is left out when no lock happened.
      r->tm_lock(rendtex);
      textlocked = 1;
    }
    state = DS3M_SHOW_START;
    return;
  }
  if (--timeout <= 0) {
    scePrintf("ERROR:async file load timeout\n");
    TRTrace("3dmap %d ERROR:async file load timeout", (int)m_nID);
    actualtexture = nullptr;
    CloseLoad();
    ReleaseReadBuffer(picturebuf);
    state = DS3M_EXIT;
  }
}

// Builds the scene in one frame: the camera takes the matrix and lens values the picture was shot
// with, the picture goes on a large sprite near the far plane, and the markers are placed in
// front. The markers match the backdrop only because both use the same shot data.
void JQShow3dMap::ShowStart(VKBrick *camera) {
  if (!vkpGame) return;
  // The movie flag is switched off for the show, and Exit sets it again if it was set here.
  wasmovie = vkpGame->m_nFlags & VKGAME_MOVIE;
  vkpGame->m_nFlags = vkpGame->m_nFlags & ~VKGAME_MOVIE;
  const TIFFSHOTINFO &shot = actualtiff->tiffshotinfo;
  if (Is(camera, VKCameraFactoryInstance)) {
    auto *cam = static_cast<VKCamera *>(camera);
    cam->SetAbsMatrix(shot.cammat);
    cam->m_nFOV = shot.cfov;
    cam->m_NearPlane = shot.nearplane;
    cam->m_FarPlane = shot.farplane;
    cam->InitValues();
    cam->InvalidatePos(0);
    // The game's camera and view matrices are written directly as well, so they agree with the new
    // camera already in this frame.
    vkpGame->mtxCamera = shot.cammat;
    vkpGame->mtxView.Invert(shot.cammat);
    if (VKRenderSystem *r = vkpGame->GetRenderSystem()) {
      r->SetCamera(cam);
      r->SetMatrix(vkpGame->mtxView);
    }
    vkpGame->SetActiveCamera(cam->GetID());
  }
  PS2RenderSystem *r = PS2GameRender();
  // The renderer's depth range has to match the one the depth image was made with, or the stored
  // depths would not compare correctly with the markers. OnDeactivate puts 0.01 and 200000 back.
  if (actualztiff && r) {
    r->m_NearZ = actualztiff->tiffshotinfo.nearplane;
    r->m_FarZ = actualztiff->tiffshotinfo.farplane;
  }
  matid.Change(QVGreyMaterial(0.01f, 1, 1));
  if (VKMaterial *m = VKMaterialOf(matid.GetRes()); m && actualtexture) m->SetNextPhase(actualtexture->GetCacheID());

  VKBrick *made = QVCreateBrick(&VK3dSpriteFactoryInstance);
  sprite = Is(made, VK3dSpriteFactoryInstance) ? static_cast<VK3dSprite *>(made) : nullptr;
  if (!sprite) {
    delete made;
  } else {
    sprite->m_RenderSetting = (int32_t)sprite->m_RenderSetting | VKRS_SORTED | VKRS_NOFOG;
    sprite->m_ExtRenderSetting = (int32_t)sprite->m_ExtRenderSetting | VKERS_HUD;
    if (collection) collection->AddChildLast(sprite);
    sprite->m_SpriteType = 2;
    float nearZ = r ? r->m_NearZ : 0.01f, farZ = r ? r->m_FarZ : 200000.0f;
    // Puts the backdrop a thousandth of the depth range in front of the far plane, so it is not
    // clipped and lies behind the markers. With a range of 0.01 to 200000 this gives about 199800.
    // The scale below grows with the distance, which keeps the picture's size on the screen the
    // same.
    camdistance = farZ - (farZ - nearZ) / 1000.0f;
    float ax = vkpGame->GetRenderSystem() ? vkpGame->GetRenderSystem()->GetAspectX() : 1.0f;
    float scale = 2.0f * camdistance * (1.0f / ax);
    if (vkGame.m_ScreenSize == 1) scale *= 0.75f;
    sprite->m_Scale = scale;
    sprite->SetFlag(0x20000000);
    sprite->m_MaterialID.m_ID.Change(matid.GetID());
    VKMatrix m = Is(camera, VKCameraFactoryInstance) ? camera->GetAbsMatrix() : shot.cammat;
    m.Trans(VKVect{0.0f, 0.0f, camdistance, 0.0f});
    sprite->SetRelMatrix(m);
    sprite->InvalidatePos(0);
    if (VKMesh *mesh = sprite->GetModel() ? sprite->GetModel()->GetMesh() : nullptr) {
      VKTexPos *uv = mesh->m_pVertUV;
      for (int32_t i = 0; uv && i < mesh->GetNumVert(); i++) {
        // The 640 x 480 picture fills only part of a 1024 x 512 texture: 640 / 1024 = 0.625 and
        // 480 / 512 = 0.9375. Without this the unused border would show too.
        uv[i].u *= 0.625f;
        uv[i].v *= 0.9375f;
      }
    }
  }
  if (vkGame.m_ScreenSize == 1) Put16x9Mask(camera);
  PutMapObjects();
  state = DS3M_SHOW_PRESET;
}

// Hides the text under the camera and pauses the game. A text that was hidden already is not
// remembered, so that Exit does not reveal it. Pausing is left out when the game is paused
// already. In the wide screen mode the depth image is skipped and the show starts directly.
void JQShow3dMap::ShowPreset(VKBrick *camera) {
  if (camera)
    for (VKBrick *c = camera->GetFirstChild(); c; c = c->GetNext()) {
      if (!Is(c, JQTextModelFactoryInstance)) continue;
      if (c->m_nFlags & VKF_HIDDEN) {
        textmodel = nullptr;
      } else {
        textmodel = static_cast<JQTextModel *>(c);
        c->SetFlag(VKF_HIDDEN);
      }
    }
  if (vkpGame && !vkpGame->IsPaused()) {
    vkpGame->Pause();
    VKBrick *owner = GetOwner();
    vkGame.m_ContinueBrickID = owner ? owner->GetID() : 0;
    vkpGame->SetDelayedAction(ZUVO_DELAY_CONTINUEON, nullptr);
  }
  state = vkGame.m_ScreenSize == 1 ? DS3M_SHOW : DS3M_ZBUFFLOAD_START;
}

// Loads the depth image that belongs to the picture, from the file PicLoadStart left open. The
// depth images follow the last picture: with 4 pictures and ezaz 2, the offset is 4 picture sizes
// plus 2 depth sizes. A library without a depth image for this index is no error and goes straight
// to DS3M_SHOW, whereas a failed allocation or read ends the show.
void JQShow3dMap::ZBuffLoadStart() {
  // The packed image stays with the texture: the renderer reads it when it
  // first puts the texture into texture memory.
  JQTiffLibProps *lib = Lib();
  if (ezaz < ListCount(lib->tiffidlist2)) {
    ReleaseReadBuffer(zbuf);
    zbuf = static_cast<uint8_t *>(plat::dma_alloc(JQTIFF_DEPTH_BYTES));
    int32_t n = ListCount(lib->tiffidlist);
    if (zbuf && BuffLoadStart(myfile, zbuf, JQTIFF_DEPTH_BYTES, n * JQTIFF_PICTURE_BYTES + ezaz * JQTIFF_DEPTH_BYTES,
                              lib->startsector)) {
      timeout = JQ3DMAP_LOAD_FRAMES;
      state = DS3M_ZBUFFLOAD_WAIT;
      return;
    }
    actualztiff = nullptr;
    const char *name = lib->exportfilename.GetText();
    scePrintf("%s not found !!!\n", name);
    TRTrace("3dmap %d %s not found !!!", (int)m_nID, name);
    ReleaseReadBuffer(zbuf);
    CloseLoad();
    state = DS3M_EXIT;
    return;
  }
  actualztiff = nullptr;
  state = DS3M_SHOW;
}

// Passes the finished buffer on through zbuffcopy and clears zbuf, so that ReleaseReadBuffer
// leaves it alone while it is copied. DS3M_ZBUFFCOPY_WAIT lasts until zbuffcopy is null again.
// ZBuffNoClear stays 1 for the whole show, since clearing would lose the loaded depths;
// OnDeactivate resets it.
void JQShow3dMap::ZBuffLoadWait() {
  if (IsBuffLoaded(Lib()->startsector)) {
    zbuffcopy = zbuf;
    ZBuffNoClear = 1;
    zbuf = nullptr;
    state = DS3M_ZBUFFCOPY_WAIT;
    return;
  }
  if (--timeout <= 0) {
    actualztiff = nullptr;
    scePrintf("ERROR:async file load timeout\n");
    TRTrace("3dmap %d ERROR:async file load timeout", (int)m_nID);
    CloseLoad();
    state = DS3M_EXIT;
  }
}

// Takes the backdrop out of the depth test and out of the HUD pass. It sets and clears fixed bits,
// so calling it on each frame of the copy wait and once more from Show does no harm. Show needs
// its own call because the wide screen mode and pictures without a depth image skip the copy wait.
void JQShow3dMap::SpriteVisible() {
  if (!sprite) return;
  sprite->m_RenderSetting = (int32_t)sprite->m_RenderSetting & ~VKRS_ZTEST;
  sprite->m_ExtRenderSetting = ((int32_t)sprite->m_ExtRenderSetting | VKERS_NOZTEST) & ~VKERS_HUD;
}

// The first pass turns the fade round, over about 30 frames, and closes the file, as both loads
// are over by then. Later passes turn the indicator and wait for the button.
void JQShow3dMap::Show() {
  if (showfirstcicle) {
    fadestep = -0.0333333f;
    SpriteVisible();
    CloseLoad();
    showfirstcicle = 0;
    TRTrace("3dmap %d DS3M_SHOW", (int)m_nID);
  }
  if (indicator) indicator->m_Rotation = (float)indicator->m_Rotation + 0.1f;
  VKInput *in = vkpGame ? vkpGame->GetInput(0) : nullptr;
  // Reacts to the press and not to the held button: it must be down now and up in the previous
  // input. A button still held from before the map opened therefore does not close it.
  if (in && (in->button & CC_SWIM) && !(in->buttonold & CC_SWIM)) state = DS3M_EXIT;
}

// Undoes what the player would notice: pause, music, movie flag, hidden text, mask and fade.
// Memory, markers and camera are left to OnDeactivate, which clearing VKF_ACTIVE leads to. On an
// early failure textmodel and the mask are null, and those steps do nothing.
void JQShow3dMap::Exit() {
  if (vkpGame) {
    vkpGame->Resume();
    vkpGame->SetDelayedAction(ZUVO_DELAY_CONTINUEOFF, nullptr);
    if (wasmovie) vkpGame->m_nFlags = vkpGame->m_nFlags | VKGAME_MOVIE;
  }
  if (textmodel) textmodel->ClrFlag(VKF_HIDDEN);
  Kill16x9Mask();
  if (indicator) indicator->SetFlag(VKF_HIDDEN);
  ClrFlag(VKF_ACTIVE);
  if (VKSoundSystem *s = vkpGame ? vkpGame->GetSoundSystem() : nullptr) s->ResumeMusic();
  PS2RenderSystem *r = PS2GameRender();
  if (r) r->SetGlobalFade(1.0f);
  TRTrace("3dmap %d music resumed fade %s", (int)m_nID, r && !m_isGlobalFade ? "1" : "?");
  fadestep = 0.0f;
  fade = 0.0f;
  state = DS3M_IDLE;
}

// Releases what the show holds. It returns at once for an act that OnActivate turned down, because
// tifflib is null then. The markers go before the material and texture, and the texture is
// unlocked while rendtex is still valid, before texid lets go of it.
void JQShow3dMap::OnDeactivate() {
  if (!tifflib || !(int32_t)mainshow) return;
  mapdata = nullptr;
  ReleaseReadBuffer(zbuf);
  ReleaseReadBuffer(picturebuf);
  CloseLoad();
  KillMapModels();
  ZBuffNoClear = 0;
  PS2RenderSystem *r = PS2GameRender();
  if (r) {
    r->m_NearZ = 0.01f;
    r->m_FarZ = 200000.0f;
  }
  if (rendtex && textlocked && r) r->tm_unlock(rendtex);
  textlocked = 0;
  rendtex = nullptr;
  // The backdrop's material and the picture's texture leave the cache once
  // the sprite holding them is gone.
  matid.Change(0);
  texid.Change(0);
  actualtexture = nullptr;
  sprite = nullptr;
  if (vkpGame) {
    vkpGame->SetActiveCamera(lastcamera);
    if (mapstarted) vkpGame->SetExecFrames(m_ad);
  }
  TRTrace("3dmap %d off", (int)m_nID);
  mapstarted = 0;
  // Switches off the owner's first child as the last step, after the camera and the frame counter
  // are back.
  if (VKBrick *owner = GetOwner(); owner && owner->GetFirstChild()) owner->GetFirstChild()->Deactivate();
}

// Marks the acts and the direct children for deletion. It does not go deeper and does not mark the
// brick itself.
void JQShow3dMap::Recoursion(VKBrick *brick) {
  if (!brick) return;
  for (VKAct *a = brick->GetFirstAct(); a; a = a->GetNext()) a->SetFlag(VKF_DELETE);
  for (VKBrick *c = brick->GetFirstChild(); c; c = c->GetNext()) c->SetFlag(VKF_DELETE);
}

// --- the 16:9 mask ----------------------------------------------------------------------

void JQShow3dMap::Put16x9Mask(VKBrick *camera) {
  Kill16x9Mask();
  if (!camera || !camera->GetProps()) return;
  VKBrickProps *made = vkObjWizard.CreateBrickProps(KZGridFactoryInstance.m_nType);
  if (!Is(made, KZGridFactoryInstance)) {
    delete made;
    return;
  }
  tbgridprops = static_cast<KZGridProps *>(made);
  KZGridProps &g = *tbgridprops;
  g.m_nFlags = VKF_ACTIVE | VKF_RESIDENT;
  g.bright = 1.0f;
  g.fittoscreen = 1.0f;
  g.detailx = 320;
  g.detaily = 1;
  g.m_RenderSetting =
      (int32_t)g.m_RenderSetting | VKRS_SUBTRACT | VKRS_ZTEST | VKRS_UNREAD_40 | VKRS_SORTED | VKRS_NOFOG;
  g.m_ExtRenderSetting = (int32_t)g.m_ExtRenderSetting | VKERS_HUD | VKERS_FULLSUBTRACT | VKERS_NOZTEST;
  float nearP = 0.5f, farP = 1000.0f;
  if (Is(camera, VKCameraFactoryInstance)) {
    nearP = static_cast<VKCamera *>(camera)->m_NearPlane;
    farP = static_cast<VKCamera *>(camera)->m_FarPlane;
  }
  VKMatrix m;
  m.MakeIdentity();
  // Places the grid 12 percent of the way from the near to the far plane; with the fallback values
  // 0.5 and 1000 that is about 120.4.
  m.t.z = nearP + 0.12f * (farP - nearP);
  g.mtx.m_Value = m;
  g.AddToList(VKBase::m_nStaticObjNum);
  camera->GetProps()->AddChildLast(&g);
  VKBrick *b = vkpGame ? vkpGame->Create(&g) : nullptr;
  VKMesh *mesh = Is(b, KZGridFactoryInstance) ? static_cast<KZGrid *>(b)->GetMesh() : nullptr;
  if (!mesh) return;
  VKVect *pos = mesh->m_pVertPos;
  VKColorRGB *rgb = mesh->m_pVertColor;
  for (int32_t i = 0; pos && rgb && i < mesh->GetNumVert(); i++) {
    // The colour is subtracted from the picture, so 0 leaves it unchanged and 255 makes it black.
    // Vertices with x within 0.335 of the centre get 0, those at 0.375 or further out get 255.
    float t = 2.0f * std::fabs(pos[i].x);
    float v = t < 0.67f ? 0.0f : t >= 0.75f ? 1.0f : (t - 0.67f) / 0.75f;
    uint8_t c = (uint8_t)(int32_t)(v * 255.0f);
    rgb[i].r = rgb[i].g = rgb[i].b = c;
  }
}

void JQShow3dMap::Kill16x9Mask() {
  if (!tbgridprops) return;
  // The grid brick goes first, hidden and cut from its template, then the
  // template: nothing is left referring to it.
  if (VKBrick *b = tbgridprops->GetCreated()) {
    b->SetFlag(VKF_HIDDEN);
    if (Is(b, KZGridFactoryInstance)) static_cast<KZGrid *>(b)->myprops = nullptr;
    b->SetProps(nullptr);
    tbgridprops->SetCreated(nullptr);
    VKBrick::DeleteTree(b);
  }
  VKBrickProps::DeleteTree(tbgridprops);
  tbgridprops = nullptr;
}

// --- markers ---------------------------------------------------------------------------

void JQShow3dMap::BuildPassiveList() {
  int32_t k = 0;
  passive[0] = nullptr;
  VKBrickProps *root = vkpGame ? vkpGame->GetMapRoot() : nullptr;
  for (VKBrickProps *t = root; t && k < JQ3DMAP_MAX_PASSIVE - 1; t = t->GetNextPO(root)) {
    passiveflags[k] = 0;
    int32_t id = 0;
    if (Is(t, TRActorFactoryInstance)) {
      if (JQIsGlyphCreature(t)) passiveflags[k] = 1;
      id = static_cast<TRActorProps *>(t)->m_SonarMap;
    } else if (Is(t, TRGiftFactoryInstance)) {
      passiveflags[k] = 1;
      id = static_cast<TRGiftProps *>(t)->m_SonarMap;
    } else {
      continue;
    }
    if (id && vkpGame->GetMapObj(id)) {
      passive[k++] = t;
      passive[k] = nullptr;
    }
  }
}

// Works out the common marker size, moves the indicator to the screen position of trZuvo, then
// places a model for each listed object that is active and visible.
void JQShow3dMap::PutMapObjects() {
  if (indicator) indicator->ClrFlag(VKF_HIDDEN);
  float F = 7.5f;
  collectionfirstprops = nullptr;
  if (trZuvo && actualtiff) {
    const TIFFSHOTINFO &shot = actualtiff->tiffshotinfo;
    VKVect P = trZuvo->GetAbsMatrix().t, Q = shot.cammat.t;
    VKMatrix Minv;
    Minv.Invert(shot.cammat);
    VKVect d = P - Q;
    float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    float t = std::tan(shot.cfov * 0.5f);
    // k measures how large one unit at the distance of trZuvo appears on the screen. Below 0.16
    // the markers are enlarged to make up for it: distance 20 and tangent 0.5 give k = 0.1 and F =
    // 1.6, while distance 10 gives k = 0.2 and F = 1. All markers share this F, so they keep their
    // sizes relative to each other.
    float k = 1.0f / (dist * t);
    F = k < 0.16f ? 0.16f / k : 1.0f;
    VKVect v;
    // Only the rotation is applied, because d is already measured from the camera.
    Minv.Trf3x3(d, v);
    float a = 1.0f / t;
    auto clamp = [](float x) { return x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x; };
    // Projects to -1..1 on both axes; the two factors of sqrt(0.75) together allow for the 4:3
    // picture. The clamp keeps the indicator at the screen edge when trZuvo is outside the view. A
    // point straight ahead gives 0, 0 and lands at 320, 240; the y axis is turned over because
    // screen rows count downwards.
    float sx = clamp(v.x / v.z * a * std::sqrt(0.75f)), sy = clamp(v.y / v.z * a / std::sqrt(0.75f));
    if (indicator) {
      indicator->m_PosX = (int32_t)((sx + 1.0f) * 0.5f * 640.0f);
      indicator->m_PosY = (int32_t)((1.0f - sy) * 0.5f * 480.0f);
    }
  }
  for (int32_t i = 0; i < JQ3DMAP_MAX_PASSIVE && passive[i]; i++) {
    VKBrickProps *T = passive[i];
    VKBrickProps *parentT = T->GetParentProps();
    if (!(T->m_nFlags & VKF_ACTIVE) || (parentT && !(parentT->m_nFlags & VKF_ACTIVE))) continue;
    // An object that has a brick is judged by the brick: hidden ones, and actors whose first child
    // is hidden, get no marker. An object without a brick is marked from its template.
    VKBrick *I = T->GetCreated();
    int32_t sonar = Is(T, TRActorFactoryInstance) ? (int32_t) static_cast<TRActorProps *>(T)->m_SonarMap
                                                  : (int32_t) static_cast<TRGiftProps *>(T)->m_SonarMap;
    VKBase *markerObj = nullptr;
    if (I) {
      if (I->m_nFlags & VKF_HIDDEN) continue;
      if (Is(I, TRActorFactoryInstance)) {
        markerObj = VKBase::GetObj(static_cast<TRActor *>(I)->m_SonarMap);
        if (I->GetFirstChild() && (I->GetFirstChild()->m_nFlags & VKF_HIDDEN)) continue;
      } else if (Is(I, TRGiftFactoryInstance)) {
        markerObj = VKBase::GetObj(static_cast<TRGift *>(I)->m_SonarMap);
      }
      if (!markerObj) continue;
      // Flags the nearest automatic brick, counting from the object upwards, as kept, so that the
      // clean-up of automatic bricks does not remove it while it is on the map.
      for (VKBrick *up = I; up; up = up->GetParent())
        if (up->m_nFlags & VKF_AUTOMATIC) {
          up->SetFlag(VKF_KEPT);
          break;
        }
    }
    VKBaseProps *markerProps = nullptr;
    if (!I) {
      markerProps = vkpGame ? vkpGame->GetMapObj(sonar) : nullptr;
      if (!markerProps) continue;
    }
    // 3 stands for trZuvo, 2 for gifts and glyph creatures, 1 for other creatures. The first
    // JQ3dMapObjectType child replaces type, scale and model together, and it is the only way to
    // get types 0 and 4.
    int32_t type = I && I == trZuvo ? 3 : passiveflags[i] == 1 ? 2 : 1;
    float scale = 1.0f;
    VKModel *model = nullptr;
    for (VKBrickProps *c = T->GetFirstChild(); c; c = c->GetNext())
      if (Is(c, JQ3dMapObjectTypeFactoryInstance)) {
        auto *o = static_cast<JQ3dMapObjectTypeProps *>(c);
        type = o->type;
        scale = o->scale;
        VKBrick *mb = TRBrickOf(o->model);
        model = Is(mb, VKModelFactoryInstance) ? static_cast<VKModel *>(mb) : nullptr;
        break;
      }
    PutMapModel(T, type, F, scale, model);
    // The marker sprite's material keeps the transparency of the map.
    VKCacheID *matRef = nullptr;
    if (markerObj && markerObj->GetMainType() == VK_MAINTYPE_BRICK && Is(static_cast<VKBrick *>(markerObj), VK3dSpriteFactoryInstance))
      matRef = &static_cast<VK3dSprite *>(markerObj)->m_MaterialID.m_ID;
    else if (markerProps && Is(markerProps, VK3dSpriteFactoryInstance))
      matRef = &static_cast<VK3dSpriteProps *>(markerProps)->m_MaterialID.m_ID;
    if (VKMaterial *m = matRef ? VKMaterialOf(matRef->GetRes()) : nullptr) m->SetTransparency(0.37f);
  }
}

// Places one marker as a chain of bricks: H under the collection holds position and size, an
// optional clone of mapobjdadyprops comes below it, then the model M, and an optional glow under
// M. The model is copied from the given one or else from the first model template among T's
// children; without either, no marker appears.
void JQShow3dMap::PutMapModel(VKBrickProps *T, int32_t type, float F, float scale, VKModel *model) {
  VKBrickProps *S = model ? model->GetProps() : nullptr;
  if (!model)
    for (VKBrickProps *c = T->GetFirstChild(); c && !S; c = c->GetNext())
      if (Is(c, VKModelFactoryInstance)) S = c;
  VKBrick *owner = GetOwner();
  if (!S || !collection || !owner || !owner->GetProps()) return;
  VKBrick *H = QVCreateBrick(&VKBrickFactoryInstance);
  if (!H) return;
  collection->AddChildLast(H);
  VKMatrix id;
  id.MakeIdentity();
  H->SetRelMatrix(id);
  VKBrick *parent = H;
  if (mapobjdadyprops) {
    if (VKBrick *D = H->Clone(mapobjdadyprops, 1, 0)) {
      D->SetRelMatrix(id);
      D->SetFlag(VKF_RESIDENT);
      D->ClrFlag(VKF_AUTOMATIC);
      parent = D;
    }
  }
  VKBrickProps *N = vkObjWizard.CreateBrickProps(S->m_nType);
  if (!N) return;
  N->Copy(S);
  // The copy must not keep S's child and act links, otherwise deleting it in KillMapModels would
  // reach the children of the original.
  N->m_FirstChild = 0;
  N->m_FirstAct = 0;
  N->AddToList(VKBase::m_nStaticObjNum);
  owner->GetProps()->AddChildLast(N);
  N->mtx.m_Value = id;
  VKBrick *M = N->Create(0);
  // KillMapModels deletes from this template to the end of the owner's child list. That works
  // because the copies are appended one after another, so nothing else may be appended there
  // during the show. It is set before the test of M, so that a copy whose brick failed is removed
  // too.
  if (!collectionfirstprops) collectionfirstprops = N;
  if (!M) return;
  if (!M->GetID()) M->AddToList(VKBase::m_nStaticObjNum);
  M->SetProps(N);
  N->SetCreated(M);
  parent->AddChildLast(M);
  VKMatrix habs;
  // The brick's position is preferred, since a creature may have moved away from where its
  // template puts it.
  if (VKBrick *si = S->GetCreated())
    habs = si->GetAbsMatrix();
  else
    S->CopyAbsMatrix(habs);
  H->SetAbsMatrix(habs);
  VKMatrix ml;
  M->GetRelMatrix(ml);
  // H already carries the world position; an offset left in M would move the marker a second time.
  ml.t = VKVect{0, 0, 0, ml.t.w};
  M->SetRelMatrix(ml);
  M->SetFlag(VKF_RESIDENT);
  M->ClrFlag(VKF_AUTOMATIC);
  if (Is(M, VKModelFactoryInstance)) {
    auto *mm = static_cast<VKModel *>(M);
    mm->m_RenderSetting = ((int32_t)mm->m_RenderSetting & ~VKRS_STATICLIGHT) | VKRS_SORTED | VKRS_NOFOG;
    mm->m_ModelAlpha = 0.995f;
  }
  VKMatrix hl;
  H->GetRelMatrix(hl);
  // For F = 1.6 and scale 1 the marker is drawn at 0.56 of H's size. The scaling goes on H, so the
  // model and the glow below it shrink together.
  float s = F * 0.35f * scale;
  hl.Scale(s, s, s);
  H->SetRelMatrix(hl);
  H->InvalidatePos(0);
  if (mapobjparentprops) {
    if (VKBrick *R = M->Clone(mapobjparentprops, 1, 0)) {
      R->SetRelMatrix(id);
      VKBrick *c1 = R->GetFirstChild();
      if (c1) {
        VKMatrix m1;
        c1->GetRelMatrix(m1);
        // Sets the first two children of the glow 0.1 apart in depth, so that they do not lie in
        // the same plane.
        m1.t.z = 0.1f;
        c1->SetRelMatrix(m1);
        if (VKBrick *c2 = c1->GetNext()) {
          VKMatrix m2;
          c2->GetRelMatrix(m2);
          m2.t.z = 0.0f;
          c2->SetRelMatrix(m2);
        }
      }
      static const float kColours[5][3] = {
          {0.25098f, 1.0f, 0.25098f}, {1.0f, 0.0f, 0.0f}, {0.752941f, 0.752941f, 0.752941f}, {0.0f, 0.501961f, 1.0f},
          {1.0f, 1.0f, 0.0f}};
      // A type outside 0 to 4, which an object template could supply, falls back to the red of
      // type 1 instead of reading past the table.
      const float *c = type >= 0 && type <= 4 ? kColours[type] : kColours[1];
      JQMarkerGlow(R, F, c[0], c[1], c[2]);
    }
  }
  M->InvalidatePos(0);
  const VKVect &at = H->GetAbsMatrix().t;
  TRTrace("3dmap %d marker %d type %d size %.3f at %.3f %.3f %.3f", (int)m_nID, (int)T->m_nID, (int)type,
          F * 0.35f * scale, at.x, at.y, at.z);
}

// Removes the markers: the bricks are only flagged for deletion with the collection, the copied
// templates are deleted here. The next template is read before the current one is freed, and each
// brick is cut from its template first so that neither refers to the other afterwards.
void JQShow3dMap::KillMapModels() {
  if (collection) {
    collection->SetFlag(VKF_DELETE);
    collection = nullptr;
  }
  for (VKBrickProps *t = collectionfirstprops; t;) {
    VKBrickProps *next = t->GetNext();
    // The marker brick goes with the collection a little later: hidden and
    // without its template until then.
    if (VKBrick *b = t->GetCreated()) {
      b->SetFlag(VKF_HIDDEN);
      b->SetProps(nullptr);
      t->SetCreated(nullptr);
    }
    if (VKBrickProps *parent = t->GetParentProps()) parent->RemoveChild(t);
    VKBrickProps::DeleteTree(t);
    t = next;
  }
  collectionfirstprops = nullptr;
}
