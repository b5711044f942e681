// The console renderer: display set-up and frame pacing, the DMA packet
// manager with its MFIFO ring, the debug font, screenshots and the stored
// z-buffer image, the GS texture memory, and the VU1 start-up programs.
//
// Module state shared with the vertical-blank callback is kept in plain
// words (below). The callback runs inside the platform's event pump on the
// main thread, at the program's own wait points; it never waits itself.
#pragma once
#include <cstdint>

#include "VK/vkrender.h"
#include "platform/gs/gslib.h"

struct VKRendTriset;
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
// Display origins: defaults read back after set-up, and current.
extern int DISPLAY_CRTCX_Y0, DISPLAY_CRTC0_X0, DISPLAY_CRTC1_X0;
extern int m_crtcx_y0, m_crtc0_x0, m_crtc1_x0;
// Z buffer as set up; ZBuffNoClear masks z writes in the frame's environment.
extern int ZBuffBPtr, ZBuffPSM, ZBuffNoClear;
// The stored z image copied into the z buffer at frame start (null: none).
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
  int8_t notexturebody = 0;  // 0 normal, 1..99 filled from the frame buffer, >= 100 neither
  uint8_t nodither = 1;
  uint16_t flags = 0;  // 0 normal, 1 unlocked, 2 locked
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
  float m_FOV = 1.0f;  // the field of view ChangeFOV was last given

  // Render state used by the frame start, the font and the clears.
  int m_test_old = -1;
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
  float ChangeFOV(float fov) override;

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

// The one console renderer.
extern PS2RenderSystem vkPS2ComRenderSystem;

// Prints the DMA register dump of a time-out and ends the program with -1.
[[noreturn]] void PS2VSyncTimeout();
