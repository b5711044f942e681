// The console renderer: display set-up and frame pacing, the DMA packet
// manager with its MFIFO ring, the debug font, screenshots and the stored
// z-buffer image, the GS texture memory, and the VU1 start-up programs.
//
// Module state shared with the vertical-blank callback is kept in plain
// words (below). The callback runs inside the platform's event pump on the
// main thread, at the program's own wait points; it never waits itself.
#pragma once
#include <cstdint>
#include <vector>

#include "PS2/ps2rq.h"
#include "PS2/ps2vu1.h"
#include "VK/vkrender.h"
#include "platform/gs/gslib.h"

struct TM_Unit;

// ---------------------------------------------------------------------------
// Module state (one copy; see the file comment).

// Video mode.
extern int PAL;        // 1 PAL, 0 NTSC
extern int NEXT_MODE;  // requested mode, applied at the next frame start
extern int HR;         // 1: full-height frames
extern int ZBUF32;     // 1: 24-bit z with 16-bit frames of format 10; 0: 16-bit z, format 2
// Geometry (SetGSData).
extern int SCREEN_X, SCREEN_Y;
extern int X_OFFSET, Y_OFFSET;  // primitive coordinates of the screen's top-left corner
extern float ZMAX;
extern int VRAMTOP;       // first free 8 KB page above the frame and z buffers
extern int FONT_ADDRESS;  // VRAMTOP in 256-byte blocks: the texture area's start
// Pacing.
extern int frame;      // flip counter; its low bit is the buffer on display
extern int odev;       // the buffer being drawn
extern int Bswap;      // 1 while a finished frame waits to be shown
extern int VSCnt;      // vertical blanks still to skip
extern int timeout;    // busy vertical blanks while a swap waits
extern int VStimeout;  // set by the callback when that wait passed 100
extern int PATHSTAT;   // last GS path status seen
// Fade.
extern int GLOBAL_FADE;     // display brightness 0..256 (256: no fade)
extern int m_isGlobalFade;  // 1 while the game holds the brightness
// Loading screen.
extern int m_progress;       // -1 none, else 0..10000 (the buffered file reader writes it)
extern int m_lscrtitle;      // 1: the loading picture is the large title picture
extern int m_lscrtitlefade;  // title fade level -15..143
// The bytes SetLoadingScreen reads of a picture: a 16-byte head (a first
// word of 1024 marks the title picture), then 512 x 256 16-bit texels, or
// 1024 x 512 of the title.
constexpr int kLoadingPictureBytes = 16 + 512 * 256 * 2;
constexpr int kTitlePictureBytes = 16 + 1024 * 512 * 2;
// Display origins: defaults read back after set-up, and current.
extern int DISPLAY_CRTCX_Y0, DISPLAY_CRTC0_X0, DISPLAY_CRTC1_X0;
extern int m_crtcx_y0, m_crtc0_x0, m_crtc1_x0;
// Z buffer as set up; ZBuffNoClear masks z writes in the frame's environment.
extern int ZBuffBPtr, ZBuffPSM, ZBuffNoClear;
// The stored z image copied into the z buffer at frame start (null: none);
// a one-shot image (ZBuffNoClear set) is DMA memory (plat::dma_alloc) that
// the renderer releases after the copy.
extern void *zbuffcopy;

// ---------------------------------------------------------------------------
// Display and draw records of the two frame buffers (GS register images).

struct alignas(16) fsAABuff {
  // Per frame buffer: PMODE, SMODE2, DISPFB2, DISPLAY2, BGCOLOR, DISPFB1,
  // DISPLAY1.
  uint64_t disp0[7];
  uint64_t disp1[7];
  // Buffer 0: context-1 environment, context-2 environment and the clear
  // that follows it (sending the context-2 tag with 14 loops also clears).
  uint64_t giftagDrawSmall0[2];
  sceGsDrawEnv1 drawSmall0;
  uint64_t giftagDrawSmall0_2[2];
  sceGsDrawEnv2 drawSmall0_2;
  sceGsClear clearSmall0;
  // Buffer 1, the same.
  uint64_t giftagDrawSmall1[2];
  sceGsDrawEnv1 drawSmall1;
  uint64_t giftagDrawSmall1_2[2];
  sceGsDrawEnv2 drawSmall1_2;
  sceGsClear clearSmall1;
  uint16_t drawW, drawH, drawPSM, drawFBP, dispW, dispH, dispPSM, dispFBP0, dispFBP1, zPSM, zFBP;
};

extern fsAABuff *pAAbuff;

// Register indices inside a display record.
enum { DISP_PMODE, DISP_SMODE2, DISP_DISPFB2, DISP_DISPLAY2, DISP_BGCOLOR, DISP_DISPFB1, DISP_DISPLAY1 };

int VSCallbac(int);
void PutDispBuffer(fsAABuff *buf, int buffer);
void PutDrawBufferSmall(fsAABuff *buf, int buffer);
void SetupFS_AA_buffer(fsAABuff *buf, int w, int h, int psm, int ztest, int zpsm, int mode);
void SetDispBuffers(fsAABuff *buf);
void SetDrawBuffersSmall(fsAABuff *buf, int ztest);
void SetFogColor(fsAABuff *buf, int ztest, int w, int h, int r, int g, int b);

// ---------------------------------------------------------------------------
// GS texture memory.

struct tdata {
  int32_t addr;  // GS block address
  int32_t bwid;  // buffer width in 64-pixel units
  int32_t pfor;  // pixel format
  int32_t twid, thei;  // log2 of width and height
};

struct VKRendTex {
  VKRendTex *hw_spec = nullptr;  // the record itself
  uint64_t avg_alpha = 255;      // sort and routing key (55, 255, 260, 333)
  VKRendTriset *pFirstTriset = nullptr;
  VKRendTex *pNext = nullptr;
  void *mipp = nullptr;
  int32_t mipmaps = 0;
  tdata pal{}, tex{};
  int32_t width = 0, height = 0;
  int32_t size_qw = 0;    // upload size in quadwords
  int32_t size_tmem = 0;  // GS memory in 256-byte blocks
  TM_Unit *tm_p = nullptr;
  const void *pal_body = nullptr;
  const void *tex_body = nullptr;
  int8_t notexturebody = 0;  // 0 normal, 1..99 and -1 filled from the frame buffer, >= 100 neither
  uint8_t nodither = 1;
  uint16_t flags = 0;  // 0 normal, 1 unlocked, 2 locked
  void *reg_image = nullptr;  // the packed image as registered for DMA reads (host only)
};

struct TM_Unit {
  int32_t size = 0;   // blocks
  int32_t taddr = 0;  // GS block address
  int32_t paddr = 0;  // palette block address
  int32_t cnt = 0;    // epoch of the last load; -1 locked
  VKRendTex *owner = nullptr;
  TM_Unit *_next = nullptr;  // next unit in address order, also the free-list link
  TM_Unit *next = nullptr;   // use order, least recently used first
  TM_Unit *prev = nullptr;
};

constexpr int TM_UNITS = 64;
constexpr int TM_TOP = 16128;  // end of the texture area (palettes above)

int get_exp(int n);
int get_expNP2(int n);

// ---------------------------------------------------------------------------
// VU1 microprogram addresses and memory layout used by the start-up programs.

constexpr uint32_t VU1_NOP_ADDR = 0x3148;
constexpr uint32_t VU1_INIT_ADDR = 0x3158;
constexpr uint32_t VU1_KICK_ADDR = 0x3168;
constexpr uint32_t VU1_KICK_MSCAL = 0x1400062Du;  // MSCAL of vu_kick (0x3168 / 8)
// Output GS-packet buffers at 0 and 259; the current one is kept in this
// integer register across programs.
constexpr uint32_t VU1_OUTBUF_SIZE = 259;
constexpr int VU1_REG_OUTBUF = 15;
constexpr uint32_t VU1_BASE = 0x206;
constexpr uint32_t VU1_OFFSET = 0xD8;

// Registers the VU1 microprograms with the unit model and returns the
// microcode chain for DMA channel 1 (it ends by running vu_init).
void *VU1_microcode();

// ---------------------------------------------------------------------------
// Packet manager constants.

constexpr uint32_t PM_PBUFF0 = 0, PM_PBUFF1 = 3136, PM_DPBUFF0 = 6272, PM_DPBUFF1 = 6752;
constexpr uint32_t PM_FLUSH_QWC = 177;
constexpr uint32_t PM_RING_SIZE = 0x80000;
constexpr uint32_t PM_RING_MASK = 0x7FFF0;
constexpr uint32_t PM_EMPTY_CNT = 0x10000000u;
// The ring (512 KB, aligned to its size).
uint8_t *pm_ring();
uint32_t pm_ring_addr();

// ---------------------------------------------------------------------------

class PS2RenderSystem : public VKRenderSystem {
 public:
  float m_ScreenXper2 = 320.0f, m_ScreenYper2 = 240.0f;
  int m_IsRendering = 0;

  // Packet manager.
  uint32_t swap = 0;
  uint32_t dswap = 0;
  uint32_t pm_mode = 0;
  uint64_t *pbuff0 = nullptr, *pbuff1 = nullptr, *dpbuff0 = nullptr, *dpbuff1 = nullptr;
  uint64_t *a_packet = nullptr;
  uint64_t *a_dcomm = nullptr;
  uint64_t *dma_tag = nullptr;
  uint64_t *a_viftag = nullptr;
  uint32_t *dma_size = nullptr;
  uint64_t *last_giftag = nullptr;
  uint32_t ref_len = 0;

  // Display.
  int m_lscr = 0;  // 0 off, 1 just set, 2 shown
  int cinema_on = 0, cinema_phase = 0, cinema_cnt = 0;
  int m_16X9 = 0;
  float m_QAspectX = 1.0f;

  // Camera, projection sets and clip volumes.
  float m_NearPlane = 0.7f, m_FarPlane = 777.7f;
  float m_aspect_x = 1.0f, m_aspect_y = 1.0f;
  VKVect m_camv, m_cama;  // camera position and viewing axis
  VKAngle m_nFOV = 1.0f;
  int m_nRatio = 100;
  int m_FogEnable = 0;
  int m_ForceFogged = 0;  // 1 while the camera is at or below its water level
  VKFog *m_pFog = nullptr;
  float m_NearZ = 0.01f, m_FarZ = 200000.0f;
  VKMatrix PRMTX, VLmtx, SCmtx, CSmtx;
  VKMatrix m_cam_mtx;  // inverse of the view
  int PDS_act = 0, PDS_last = 0, PDS_sent = 0;
  struct ProjData {
    VKMatrix pmtx;
    float xscale = 1.0f, yscale = 1.0f, FOV = 1.0f;
  };
  ProjData PDSBuff[VK_MAX_PDS];
  VKVect m_ColGenV{0.0f, 1.0f, 0.0f, 0.0f};
  // VU0 registers kept between box tests: far (vf18-21) and fog (vf22-25)
  // clip matrices, the model's clip matrix (vf14-17), the results VI02/VI03.
  VKMatrix m_ClipFar, m_ClipFog, m_ClipModel;
  int32_t m_ClipAnd = 0, m_ClipOr = 0;

  // Render state: active value and value last sent (-1 forces a send).
  VKRendTex *m_textp_old = nullptr;
  float m_alpha_act = 2.0f, m_alpha_old = 2.2f;
  int m_alphablend_act = 0, m_alphablend_old = -1;
  int m_test_act = 0;
  int m_test_old = -1;
  int m_dither_act = 1, m_dither_old = -1;
  int m_fog_act = 0;
  int m_fogcol_act = 1, m_fogcol_old = -1;
  int m_clamp_act = 0, m_clamp_old = -1;
  int m_ZtestOnOff = 1;
  int m_popened = 0, m_pnum = 0;
  int m_firstset = 1;
  int m_zmask_act = 0, m_zmask_old = -1;
  int m_zgeq_act = 3, m_zgeq_old = -1;
  int m_clamp_repu = 0, m_clamp_repv = 0;
  int m_extrendsets = 0;
  uint32_t m_offs2d_act = 0, m_offs2d_sent = 0;
  uint64_t rs_dimx_act = 0, rs_dimx_old = 0;
  static constexpr uint64_t rs_dimx_normal = 0x6071243571603524ull;
  static constexpr uint64_t rs_dimx_polisher = 0x3021220310313120ull;
  int RS_Fog_R = 0, RS_Fog_G = 0, RS_Fog_B = 0;
  int RS_Prev_Fog_R = 0, RS_Prev_Fog_G = 0, RS_Prev_Fog_B = 0;
  float m_RealFogStart = 1000000.0f, m_RealFogEnd = 1000001.0f;
  VKRendTex *WavTex = nullptr;

  // Vertex counts of the frame being built and of the previous one.
  int m_vertnum = 0, m_vertnum_last = 0;

  // Frame queues (allocated by Init).
  VKRendModel *m_RendModels = nullptr;
  VKRendTriset *m_RendTrisets = nullptr;
  VKRendSprite *m_RendSprites = nullptr;
  VKRendPrior *m_RendPriors = nullptr;
  int VKNumRendModel = 0, VKNumRendTriset = 0, VKNumRendSprite = 0, VKNumRendPrior = 0;
  VKRendVertex m_SprVerts[16];
  VKRendVertex *m_SprTris[48] = {};
  VKRendTex *m_pFirstTex = nullptr;  // texture chain; its head collects untextured sets
  VKRendTex *m_pZSortTex = nullptr;  // its set list is the depth-sorted transparent list
  VKRendPrior *m_pFirstPrior = nullptr;
  VKRendTriset *m_pFarObjects = nullptr, *m_pNoZSortObjects = nullptr, *m_pWaterObjects = nullptr,
               *m_pOverWaterObjects = nullptr, *m_p1BitAlphaObjects = nullptr, *m_pNoShadowObjects = nullptr,
               *m_pHud = nullptr;
  float m_U_offset = 10000.0f, m_V_offset = 0.0f;
  int m_UV_offset = 0;
  uint32_t m_offset_2d = 0;  // the 2D offset given to sets queued next (x << 16 | y)

  // What VU1 holds (the triangle-set renderer's cache).
  const VKMatrix *last_triset_mtx = nullptr;
  VKMatrix last_triset_mtxv;
  int last_ptype = -1;
  float last_abeq = -1.0f;
  float m_zoffset = 0.0f;

  // Sorted transparent triangles.
  TSData *TSDBuff = nullptr;
  uint64_t *TSRSBuff = nullptr;  // render-state snapshots (A+D pairs)
  TSData *TPBuff[28] = {};
  int tp_tnum = 0;
  TSData *TSDRoot = nullptr;
  int TSDBp = 0, TSRSBp = 0, RSId = 0, RSId_last = -1;
  struct TFVert {
    float p[4];
    float uv[2];
    uint32_t color;
    int32_t valid;
  };
  TFVert TFBuff[3];
  TFVert *TFp0 = &TFBuff[0], *TFp1 = &TFBuff[1], *TFp2 = &TFBuff[2];

  // Debug font.
  VKRendTex write_text;
  uint32_t rgba[4] = {160, 160, 112, 128};
  int sizex = 128, sizey = 128;  // glyph size in 1/16 pixel
  float Q = 1.0f;
  uint32_t Z = 0xFFFF0;
  // Screenshots.
  int filecounter = 0;
  int zbuffshot = 0;
  uint32_t m_shotbutton = 0;  // bit 0 of the second input's button word as last seen

  // Texture memory.
  TM_Unit *TM_BASE = nullptr;
  TM_Unit *tm_free = nullptr, *tm_root = nullptr, *tm_last = nullptr;
  int tm_cnt = 1;
  int tm_maxsize = 0;

  PS2RenderSystem();
  ~PS2RenderSystem() override;
  PS2RenderSystem(const PS2RenderSystem &) = delete;
  PS2RenderSystem &operator=(const PS2RenderSystem &) = delete;

  int32_t GetClassId() override { return VKFourCC("PS2R"); }
  const char *GetTexOutFmtFile() override { return "ps2comfmt.txt"; }

  int Init() override;
  void Exit() override;
  int OpenWindow(int w, int h) override;
  void SetScreenDim(int w, int h) override;

  // Camera, projection sets and clip volumes.
  int CreateCamera(VKCamera *c) override { return SetCamera(c); }
  int SetCamera(VKCamera *c) override;
  float ChangeFOV(float fov) override;
  void ChangeMatrix(VKMatrix &m) override;
  void GetAspect(float fov, float &ax, float &ay, float ratio) override;
  float GetAspectX() override { return m_aspect_x; }
  float GetAspectY() override { return m_aspect_y; }
  void SetAspect(float x, float y) override {
    m_aspect_x = x;
    m_aspect_y = y;
  }
  void GetCameraPos(VKVect &p) override { p = m_camv; }
  void GetCameraAxis(VKVect &a) override { a = m_cama; }
  int SetFog(VKFog *f) override;
  virtual void SetFogTable() {}
  virtual int ConstantFogColor() { return 0; }
  virtual int NeedTransparencySorting() { return 1; }
  virtual void DrawLine(void *) {}
  int SetProjMatrix(const VKMatrix &view, float ax, float ay, float fov);
  void CalcData(const VKMatrix &view, float ax, float ay);
  void CalcMatrices(const VKMatrix &view, float ax, float ay, float fov);
  void VU1_putprojmtx();
  void ClipperSetMtxFar(const VKMatrix &model);
  void ClipperSetMtxFog(const VKMatrix &model);
  void ClipperStart(const VKBox &box);
  int ClipperResult(int mask) const;

  // Render queues and the frame's draw order.
  int RenderModel(VKModel *model, VKMatrix &m) override;
  int RenderModelDesc(const VKRendModelDesc &d, const VKMatrix &m);
  int RenderSprite(VKRenSprite *s) override;
  int RenderSpriteMat(const VKRenSprite &s, const VKMaterial *pMat, const VKRendMat &mat, VKRendTex *tex);
  void ViewportBegin(VKRendViewport *rv) override;
  void ViewportBeginNoClr(VKRendViewport *rv) override;
  void ViewportEnd() override;
  void RenderRendSprite(VKRendSprite *sp);
  void SetUVOffset(float u, float v) {
    m_U_offset = u;
    m_V_offset = v;
  }
  void Set2DOffset(short x, short y) { m_offset_2d = ((uint32_t)(uint16_t)x << 16) | (uint16_t)y; }
  uint32_t Get2DOffset() const { return m_offset_2d; }
  int CameraUnderWater() const { return m_ForceFogged; }

  // Triangle sets and VU1.
  void RenderRendTriset(VKRendTriset *set);
  void VU1_setmtx(const VKMatrix *model, float alpha, unsigned rendsets, VKRendModel *rm, int lit);

  // Queue storage and the list walks of RenderEnd.
  void QueuesAlloc();
  void QueuesFree();
  void QueuesReset();
  // Static vertex colours are read by DMA when the frame is drawn, but the
  // template's list is ordinary memory and may be rewritten while the frame
  // is queued (the water cross-fade changes its alphas, models of one
  // template share it). RenderModel therefore copies the n colours into DMA
  // blocks owned by the renderer; the blocks are reused from the first frame
  // start after a buffer swap (the swapped frame has been drawn by then) and
  // released by Exit.
  // Null when src is null or n < 1.
  const VKColorRGB *CopyStaticColors(const VKColorRGB *src, int32_t n);
  struct ColorBlock {
    VKColorRGB *p;
    int32_t cap, used;
  };
  static constexpr int32_t kColorBlock = 16384;  // colours per block (larger lists get a block of their own)
  std::vector<ColorBlock> m_ColorBlocks;
  bool m_ColorsFlipped = false;  // a swap was asked for since the blocks were last emptied
  float ModelDepth(const VKBox &b, const VKMatrix &m, int ext);
  void DrawSet(VKRendTriset *ts);
  void DrawList(VKRendTriset *ts);
  void DrawSprites(bool background, int ext_or);
  int OffsetX = 0, OffsetY = 0;  // render offset of the viewport being drawn

  // The wave-shadow layer's texture of the frame and its GS context 2.
  void WaveShadowPick();
  void WaveShadowEnv();

  // What RenderModel takes from a model brick; false without a mesh.
  bool DescOf(VKModel *model, VKRendModelDesc &d);

  // Shadow pass.
  struct ShadowData {
    VKMatrix *nor_mtx = nullptr, *inv_mtx = nullptr;
    VKModel *nor_mdl = nullptr, *inv_mdl = nullptr;
  };
  ShadowData st_buff[16];
  int st_root = -1;  // index of the last queued shadow, -1 when none
  VKRendTex st_text;  // the screen-sized 16-bit shadow buffer
  VKRendModel st_model;
  VKRendTriset st_set;
  void st_init();
  void RenderShadow(VKMatrix *nor_mtx, VKModel *nor_mdl, VKMatrix *inv_mtx, VKModel *inv_mdl) override;
  // The shadow colour of a volume at this matrix (the fade through the fog
  // range): 0 .. 17.
  int st_colour(const VKMatrix &m);
  void st_flush();
  int st_create_Fbuff();
  void st_restore_Fbuff();

  // Transparent triangle sorting.
  VKMatrix m_TriCamMtx;
  void TriSortIni();
  void TriSort(VKRendTriset *set, const VKMatrix *m);
  int TriAdd();
  void TriLink(TSData *node, TSData *n);
  void TriDisp();
  void TriDispR(TSData *node);
  void TriPacket(TSData *entry);
  void TriFlush();

  // Render state.
  virtual void SetRendsetChanges(const VKMaterial *mat, int rs, VKRendTex *tex, float alpha);
  void SetRendsetChangesMat(const VKRendMat &mat, int rs, VKRendTex *tex, float alpha);
  // A material as the drawing code reads it (defaults for null).
  static VKRendMat RendMatOf(const VKMaterial *mat);
  void RS_reset();
  void RS_open_packet();
  void RS_close_packet();
  void RS_pair(uint64_t value, uint64_t reg);
  void RS_set_texture(VKRendTex *t);
  void RS_set_texareg();
  void RS_set_clamp(int c);
  void RS_set_fogcol(int on);
  void RS_set_blend();
  void RS_set_dither(int d);
  void RS_set_DIMX(uint64_t v);
  void RS_set_testreg(int ate);
  void RS_set_zbuff(int mask);
  void RS_set2_texture(VKRendTex *t, int tcc);
  void RS_set2_testreg(int v);
  void RS_set2_blend(int a, int b, int c, int d, int fix);
  void RS_set2_clamp(int u, int v);
  void RS_set2_zbuff(int mask);
  void RS_set_2d_offset(uint32_t xy);
  void RS_clear_zbuff();
  void RS_put_restore();
  int CopyRS(VKRendTex *t);
  void SetRS(int id);
  virtual void RenderTriangleList(int n, VKRendVertex **v);
  uint64_t tex0_of(VKRendTex *t, int tcc);

  int RenderBegin() override;
  int RenderEnd() override;
  void BufferClear();
  void BufferSwap();
  int GetVertNum() const { return m_vertnum_last; }

  void SetGSData();
  void InitGS();
  void SetGSEnv(int send);
  void SetFogCol(int r, int g, int b, int set);
  void Set16X9(int on);
  int Get16X9() const { return m_16X9; }
  void SetDisplayOffset(int dx, int dy);
  void SetGlobalFade(float v);
  void SetLoadingScreen(void *image);
  void cinemaOnOff(int on);
  void DoneSession() { cinema_on = 0; }
  void cinemadisp();
  void progressdisp();
  void InitVU1();

  // Packet manager.
  void pm_init();
  // Frame start: fill and drain positions at the ring's start, VIF1 draining
  // it in chain mode with tag transfer.
  void pm_ring_start();
  int pm_open(unsigned mode);
  void pm_close();
  void pm_cancel();
  void pm_flush();
  void pm_kick(unsigned scratch_addr, unsigned qwc);
  void pm_dcomm_swap(unsigned qwc);
  void pm_dc_end();
  void pm_dc_flusha();
  void pm_dc_texflush();
  void pm_dc_dimx(uint64_t value);
  // Writers of the open packet: append one quadword and count it.
  uint64_t *pm_put(uint64_t lo, uint64_t hi);
  uint64_t *pm_put_giftag(uint64_t lo, uint64_t hi);
  uint32_t pm_qwc() const { return *dma_size & 0x7FFF; }
  // Sends the open packet's data straight to the GS on channel 2 (the last
  // GIF tag gets its end-of-packet bit), then cancels the packet.
  void pm_send_path3();

  // Debug font, screenshots, stored z image.
  void write_init();
  void write_settex();
  void write_putprim(int x, int y, float s0, float t0, float s1, float t1);
  void write_(int x, int y, const char *s);
  void RenderText(int x, int y, const char *s) override;
  void ScreenShot();
  void StoreTextureVIF1(void *dest, int block, int psm, int bw, int x, int y, int w, int h);
  void CopyZbuff(const void *image);

  // Texture memory.
  void tm_init();
  void tm_clear();
  void tm_delete(TM_Unit *u);
  int tm_load(VKRendTex *rt);
  int CreateTexture(VKTexture *t) override;
  int DeleteTexture(VKTexture *t) override;
  int ChangeHwTexture(VKTexture *, void *) override { return 1; }
  int DeleteHwTexture(void *hw) override;
  int GetUsageTexMem() override { return 0; }
  int GetTexMemSize() override { return 0; }
  int CreateMaterial(VKMaterial *) override { return m_bOpened ? 1 : 0; }
  int DeleteMaterial(VKMaterial *) override { return m_bOpened ? 1 : 0; }
  // Builds the render texture of a packed image (width, height, format,
  // flags, then palette and texels); null when the image is too short.
  VKRendTex *CreateRendTex(const uint8_t *image, int32_t size);
  // Inserts a render texture into the chain after its head, before the
  // first record whose key is not above its own.
  void LinkRendTex(VKRendTex *rt);
  void UnlinkRendTex(VKRendTex *rt);
  void RenderFrameBufferToTex(VKRendTex *rt);
  void tm_lock(VKRendTex *rt) { rt->flags = 2; }
  void tm_unlock(VKRendTex *rt);
  void LoadTex(int dbp, int psm, int dbw, const void *data, int qwc, int x, int y, int w, int h);

 private:
  TM_Unit *tm_head = nullptr;  // first unit in address order
  void tm_evict(TM_Unit *u);
  void tm_unlink_use(TM_Unit *u);
  void tm_append_use(TM_Unit *u);
  TM_Unit *tm_search(int need);
  void ScreenshotTrigger();
};

// The game's flag word (0 without a game) and the game layer's control word
// read through vkControlSeam (bit 0x400 marks a demo level being played; 0
// while no game layer installs it).
int game_flags_word();
int game_control_word();

// The one console renderer.
extern PS2RenderSystem vkPS2ComRenderSystem;

// The console renderer when it is the game object's render system, else null
// (no game object, no render system yet, or another one such as a test's).
// The game reaches the settings only the console renderer has through this.
PS2RenderSystem *PS2GameRender();

// Prints the DMA register dump of a time-out and ends the program with -1.
[[noreturn]] void PS2VSyncTimeout();
