// The console renderer: video set-up, the GS memory map, the display and
// draw records of the two frame buffers, the vertical-blank callback with its
// flips, fade and loading screen, the frame start and end, the letterbox.
#include "PS2/ps2ren.h"
#include "PS2/seams.h"

#include <cstdio>
#include <cstring>

#include "PS2/vkmem.h"
#include "VK/vkfog.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkviewport.h"
#include "platform/dma/dma.h"
#include "platform/ee/bus.h"
#include "platform/ee/clock.h"
#include "platform/ee/launcher.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"

using namespace plat;

// NEXT_MODE is the requested video mode; BufferClear compares it with PAL at the start of a frame
// and rebuilds the set-up when they differ.
int PAL = 1, NEXT_MODE = 1, HR = 1, ZBUF32 = 1;
int SCREEN_X = 640, SCREEN_Y = 512;
int X_OFFSET = 2048 - 320, Y_OFFSET = 2048 - 256;
float ZMAX = 16777215.0f;
int VRAMTOP = 352, FONT_ADDRESS = 352 * 32;
// Bswap is the handshake between the two threads of control: BufferSwap sets it, VSCallbac clears
// it after flipping or giving up, and BufferClear waits for that. VSCnt counts blanks to skip.
int frame = 0, odev = 0, Bswap = 0, VSCnt = 0, timeout = 0, VStimeout = 0, PATHSTAT = 0;
// 256 means no fade. While m_isGlobalFade is set, the blank callback leaves GLOBAL_FADE alone.
int GLOBAL_FADE = 256, m_isGlobalFade = 0;
int m_lscrtitle = 0, m_lscrtitlefade = 0;
int DISPLAY_CRTCX_Y0 = 0, DISPLAY_CRTC0_X0 = 0, DISPLAY_CRTC1_X0 = 0;
int m_crtcx_y0 = 0, m_crtc0_x0 = 0, m_crtc1_x0 = 0;
int ZBuffBPtr = 0, ZBuffPSM = 0, ZBuffNoClear = 0;
void *zbuffcopy = nullptr;

namespace {

fsAABuff g_aabuff;

// PutDrawBufferSmall sends the second environment and the clear under one GIF tag, so tag,
// environment and clear must lie in memory without gaps.
static_assert(offsetof(fsAABuff, drawSmall0_2) == offsetof(fsAABuff, giftagDrawSmall0_2) + 16);
static_assert(offsetof(fsAABuff, clearSmall0) == offsetof(fsAABuff, drawSmall0_2) + sizeof(sceGsDrawEnv2));
static_assert(offsetof(fsAABuff, clearSmall1) == offsetof(fsAABuff, drawSmall1_2) + sizeof(sceGsDrawEnv2));

constexpr uint64_t kAD = GIF_REG_AD;

uint64_t ad_tag(uint32_t nloop, uint32_t eop) { return gif_tag(nloop, eop, 0, 0, GIF_PACKED, 1); }

// Packed-mode register data.
uint64_t packed_lo(uint32_t a, uint32_t b) { return (uint64_t)a | ((uint64_t)b << 32); }
uint64_t fbits(float f) { return __builtin_bit_cast(uint32_t, f); }

int game_flags() { return game_flags_word(); }

// Polls without waiting; zero means that the paths are idle.
int path_status() { return sceGsSyncPath(1, 0) & 0x1F; }

// Register images of one frame buffer's records.
struct DrawSet {
  uint64_t *tag1;
  sceGsDrawEnv1 *env1;
  uint64_t *tag2;
  sceGsDrawEnv2 *env2;
  sceGsClear *clear;
};
DrawSet draw_set(fsAABuff *b, int d) {
  if (d)
    return {b->giftagDrawSmall1, &b->drawSmall1, b->giftagDrawSmall1_2, &b->drawSmall1_2, &b->clearSmall1};
  return {b->giftagDrawSmall0, &b->drawSmall0, b->giftagDrawSmall0_2, &b->drawSmall0_2, &b->clearSmall0};
}

}  // namespace

fsAABuff *pAAbuff = &g_aabuff;

int game_flags_word() { return vkpGame ? vkpGame->m_nFlags : 0; }
int game_control_word() { return vkControlSeam.ControlWord(); }
PS2RenderSystem vkPS2ComRenderSystem;

// Gives null when there is no game or when the game draws with another renderer.
PS2RenderSystem *PS2GameRender() {
  return vkpGame && vkpGame->GetRenderSystem() == &vkPS2ComRenderSystem ? &vkPS2ComRenderSystem : nullptr;
}

// ---------------------------------------------------------------------------
// Display and draw records.

void SetupFS_AA_buffer(fsAABuff *buf, int w, int h, int psm, int ztest, int zpsm, int) {
  buf->drawW = buf->dispW = (uint16_t)w;
  buf->drawH = buf->dispH = (uint16_t)h;
  buf->drawPSM = buf->dispPSM = (uint16_t)psm;
  buf->drawFBP = 0;
  buf->dispFBP0 = 0;
  // Both colour buffers use 2 bytes a pixel and are addressed in 8192-byte pages. For 640 x 512
  // that is 655360 bytes, so the second buffer starts at page 80 and the depth buffer at page 160.
  buf->dispFBP1 = (uint16_t)((w * h * 2) >> 13);
  buf->zFBP = (uint16_t)(2 * buf->dispFBP1);
  buf->zPSM = (uint16_t)zpsm;
  SetDispBuffers(buf);
  SetDrawBuffersSmall(buf, ztest);
  // Keeps the unshifted picture position, from which SetDisplayOffset works. It must be read after
  // SetDispBuffers has filled the records; one buffer is enough, since both have the same
  // position.
  DISPLAY_CRTCX_Y0 = (int)((buf->disp0[DISP_DISPLAY1] >> 12) & 0x7FF);
  DISPLAY_CRTC0_X0 = (int)(buf->disp0[DISP_DISPLAY1] & 0xFFF);
  DISPLAY_CRTC1_X0 = (int)(buf->disp0[DISP_DISPLAY2] & 0xFFF);
}

void SetDispBuffers(fsAABuff *buf) {
  for (int b = 0; b < 2; b++) {
    sceGsDispEnv env;
    sceGsSetDefDispEnv(&env, (short)buf->dispPSM, (short)buf->dispW, (short)buf->dispH, 0, 0);
    uint64_t *d = b ? buf->disp1 : buf->disp0;
    uint64_t fbp = b ? buf->dispFBP1 : buf->dispFBP0;
    // The library's environment starts at page 0; the low nine bits are replaced by this buffer's
    // own page.
    uint64_t dispfb = (env.dispfb & ~0x1FFull) | fbp;
    // Flicker filter: circuit 2 shows the same buffer one line lower, one
    // line shorter and 2 units to the right, merged 50 %.
    uint64_t dx = env.display & 0xFFF, dh = (env.display >> 44) & 0x7FF;
    d[DISP_PMODE] = gs_pmode(1, 1, 0, 0, 0, 128);
    d[DISP_SMODE2] = env.smode2;
    d[DISP_DISPFB2] = dispfb | (1ull << 43);
    d[DISP_DISPLAY2] = (env.display & ~0xFFFull & ~(0x7FFull << 44)) | ((dx + 2) & 0xFFF) | (((dh - 1) & 0x7FF) << 44);
    d[DISP_BGCOLOR] = env.bgcolor;
    d[DISP_DISPFB1] = dispfb;
    d[DISP_DISPLAY1] = env.display;
  }
}

void SetDrawBuffersSmall(fsAABuff *buf, int ztest) {
  for (int b = 0; b < 2; b++) {
    DrawSet s = draw_set(buf, b);
    uint64_t fbp = b ? buf->dispFBP1 : buf->dispFBP0;
    short w = (short)buf->drawW, h = (short)buf->drawH, psm = (short)buf->drawPSM, zpsm = (short)buf->zPSM;
    sceGsSetDefDrawEnv(s.env1, psm, w, h, (short)ztest, zpsm);
    sceGsSetDefDrawEnv2(s.env2, psm, w, h, (short)ztest, zpsm);
    // Both drawing contexts get the same colour and depth buffer, so a primitive lands in the same
    // place whichever context it uses.
    s.env1->frame1 = (s.env1->frame1 & ~0x1FFull) | fbp;
    s.env2->frame2 = (s.env2->frame2 & ~0x1FFull) | fbp;
    s.env1->zbuf1 = (s.env1->zbuf1 & ~0x1FFull) | buf->zFBP;
    s.env2->zbuf2 = (s.env2->zbuf2 & ~0x1FFull) | buf->zFBP;
    s.tag1[0] = ad_tag(8, 1);
    s.tag1[1] = kAD;
    s.tag2[0] = ad_tag(8, 1);
    s.tag2[1] = kAD;
    sceGsSetDefClear(s.clear, (short)ztest, (short)X_OFFSET, (short)Y_OFFSET, w, h, 0, 0, 0, 128, 0);
  }
}

// Rewrites the clear records of both buffers. The colour shows from the next PutDrawBufferSmall
// on, because that is what sends the clear.
void SetFogColor(fsAABuff *buf, int ztest, int w, int h, int r, int g, int b) {
  for (int d = 0; d < 2; d++)
    sceGsSetDefClear(draw_set(buf, d).clear, (short)ztest, (short)X_OFFSET, (short)Y_OFFSET, (short)w, (short)h,
                     (uint8_t)r, (uint8_t)g, (uint8_t)b, 128, 0);
}

void PutDispBuffer(fsAABuff *buf, int buffer) {
  const uint64_t *d = (buffer & 1) ? buf->disp1 : buf->disp0;
  // PMODE is built here rather than taken from the record, as it depends on the fade at this
  // moment: 240 blends with alpha 240, a negative value with 0, and 256 selects the plain merge of
  // the two circuits.
  uint64_t pmode;
  if (GLOBAL_FADE < 256) {
    // Blend the picture with the black background: the fade.
    uint32_t alp = GLOBAL_FADE < 0 ? 0 : (uint32_t)GLOBAL_FADE;
    pmode = gs_pmode(1, 1, 0, 0, 1, alp > 255 ? 255 : alp);
  } else {
    pmode = gs_pmode(1, 1, 0, 0, 0, 128);
  }
  gs_priv_write(GS_PMODE, pmode);
  gs_priv_write(GS_SMODE2, d[DISP_SMODE2]);
  gs_priv_write(GS_DISPFB2, d[DISP_DISPFB2]);
  gs_priv_write(GS_DISPLAY2, d[DISP_DISPLAY2]);
  gs_priv_write(GS_BGCOLOR, d[DISP_BGCOLOR]);
  gs_priv_write(GS_DISPLAY1, d[DISP_DISPLAY1]);
  gs_priv_write(GS_DISPFB1, d[DISP_DISPFB1]);
}

// Transfers on channel 2 run to their end at once, so the path is idle
// before and after each environment without waiting (this runs inside the
// vertical-blank callback, which must not wait).
void PutDrawBufferSmall(fsAABuff *buf, int buffer) {
  DrawSet s = draw_set(buf, buffer & 1);
  // Raises the count from 8 to 14 registers, so the transfer runs on from the environment into the
  // six of the clear behind it. Choosing the draw buffer thus also clears it.
  s.tag2[0] = ad_tag(14, 1);
  // The depth settings are taken from the globals at each flip, so a change to them takes effect
  // here. ZBuffNoClear goes into the write-mask field, which keeps the clear from touching the
  // depth values.
  uint64_t zbuf = gs_zbuf((uint32_t)ZBuffBPtr, (uint32_t)ZBuffPSM, (uint32_t)ZBuffNoClear);
  s.env1->zbuf1 = zbuf;
  s.env2->zbuf2 = zbuf;
  sceGsPutDrawEnv(s.tag1);
  sceGsPutDrawEnv(s.tag2);
}

// ---------------------------------------------------------------------------
// The vertical-blank callback.

int VSCallbac(int) {
  // After a flip one blank is passed over, so game frames are flipped at most every second blank.
  // The fade does not advance on a skipped blank either.
  if (VSCnt > 0) {
    VSCnt--;
    return 0;
  }
  // Climbs back to full brightness once no fade is held: from 0 through 240 to 256, where
  // PutDispBuffer stops blending.
  if (!m_isGlobalFade && GLOBAL_FADE < 255) GLOBAL_FADE += 16;
  if (Bswap) {
    PATHSTAT = path_status();
    // Drawing has not finished, so the flip is put off to a later blank. At the 101st busy look
    // the flip is abandoned; clearing Bswap releases the wait in BufferClear, which then sees
    // VStimeout and stops the program.
    if (PATHSTAT) {
      if (++timeout > 100) {
        timeout = 0;
        Bswap = 0;
        VStimeout = 1;
      }
      return 0;
    }
    Bswap = 0;
    VSCnt = 1;
    frame += 1;
    // Detaches the ring from channel 1 now that the frame has drained; pm_ring_start attaches it
    // again.
    dma_reg_write(D_CTRL, dma_reg_read(D_CTRL) & ~0xCu);
    // The buffer just drawn is shown and the other becomes the target: with frame = 5 buffer 1 is
    // displayed and odev = 0 is drawn.
    odev = !(frame & 1);
    PutDispBuffer(pAAbuff, frame & 1);
    PutDrawBufferSmall(pAAbuff, odev);
    timeout = 0;
  } else if (!(game_flags() & VKGAME_RUNNING) && path_status() == 0 && m_progress >= 0) {
    // While the game is not running, the callback itself flips and draws the loading screen. The
    // counter goes up after the flip here, so the next blank shows the buffer that progressdisp
    // fills now.
    odev = !(frame & 1);
    PutDispBuffer(pAAbuff, frame & 1);
    PutDrawBufferSmall(pAAbuff, odev);
    frame += 1;
    vkPS2ComRenderSystem.progressdisp();
  }
  return 0;
}

void PS2VSyncTimeout() {
  // A fatal stop: its text goes to the error stream.
  std::fflush(stdout);
  std::fprintf(stderr, "\nVSYNC. TIMEOUT :((( \n");
  std::fprintf(stderr, "D1_tadr:%x D1_madr:%x D1_chcr:%x D1_qwc:%x \n", dma_reg_read(D1_TADR), dma_reg_read(D1_MADR),
            dma_reg_read(D1_CHCR), dma_reg_read(D1_QWC));
  std::fprintf(stderr, "D8_madr:%x D8_chcr:%x \n", dma_reg_read(D8_MADR), dma_reg_read(D8_CHCR));
  std::fprintf(stderr, "D_CTRL:%x D_STAT:%x\n", dma_reg_read(D_CTRL), dma_reg_read(D_STAT));
  // PATHSTAT dates from the callback's last flip attempt, so it can be older than the registers
  // printed with it.
  std::fprintf(stderr, "Path: %x\n", PATHSTAT);
  std::fprintf(stderr, "D_STADR: %x D_ENABLEW: %x D_ENABLER: %x\n", dma_reg_read(D_STADR), dma_reg_read(D_ENABLEW),
            dma_reg_read(D_ENABLER));
  halt(-1);
}

// ---------------------------------------------------------------------------
// Life cycle.

namespace {
int RendererIsPAL() { return PAL; }
int RendererIs16X9() { return vkPS2ComRenderSystem.Get16X9(); }
void RendererSetLoadingScreen(void *picture) { vkPS2ComRenderSystem.SetLoadingScreen(picture); }
}  // namespace

PS2RenderSystem::PS2RenderSystem() {
  // The hooks are set at construction, so they can be used before Init has run.
  vkDisplaySeam = VKDisplaySeam{RendererIsPAL, RendererIs16X9, RendererSetLoadingScreen};
  NEXT_MODE = PAL = ZBUF32 = HR = 1;
}

PS2RenderSystem::~PS2RenderSystem() {
  delete[] TM_BASE;
  // Exit calls this too, so QueuesFree has to bear a second call.
  QueuesFree();
}

int PS2RenderSystem::Init() {
  VKRenderSystem::Init();
  QueuesAlloc();
  // The order matters: SetGSData computes the sizes and memory layout that OpenWindow uses through
  // InitGS, and pm_init prepares the packet buffer in which SetGSEnv builds its packet.
  SetGSData();
  pm_init();
  write_init();
  tm_init();
  st_init();
  // No flip pending: the blank a flip skips and the time-out count of an
  // earlier start of the renderer do not carry over.
  odev = frame = 0;
  VSCnt = timeout = VStimeout = 0;
  m_RealFogStart = 1000000.0f;
  m_RealFogEnd = 1000001.0f;
  // The microcode goes out over channel 1 as a plain transfer, and must be finished before the
  // packet ring takes that channel over.
  sceDmaSend(sceDmaGetChan(1), VU1_microcode());
  while (dma_busy(1)) idle();
  OpenWindow(0, 0);
  return 1;
}

void PS2RenderSystem::Exit() {
  // The callback goes first, so that no blank can run it while the renderer is being taken down.
  sceGsSyncVCallback(nullptr);
  QueuesFree();
  VKRenderSystem::Exit();
}

int PS2RenderSystem::OpenWindow(int w, int h) {
  // InitGS records the base position that SetDisplayOffset needs. The callback is installed near
  // the end, when the display and draw records it sends are complete and FlushCache has written
  // them back to memory for the DMA.
  InitGS();
  SetDisplayOffset(0, 0);
  Bswap = 0;
  InitVU1();
  SetGSEnv(1);
  sceGsSyncPath(0, 0);
  SetFogCol(0, 0, 0, 0);
  FlushCache(0);
  sceGsSyncVCallback(VSCallbac);
  return VKRenderSystem::OpenWindow(w, h);
}

void PS2RenderSystem::SetScreenDim(int w, int h) {
  VKRenderSystem::SetScreenDim(w, h);
  m_ScreenXper2 = (float)(w / 2);
  m_ScreenYper2 = (float)(h / 2);
}

// ---------------------------------------------------------------------------
// Video set-up.

void PS2RenderSystem::SetGSData() {
  SCREEN_X = 640;
  SCREEN_Y = PAL ? 512 : 448;
  if (!HR) SCREEN_Y /= 2;
  X_OFFSET = 2048 - SCREEN_X / 2;
  Y_OFFSET = 2048 - SCREEN_Y / 2;
  ZMAX = ZBUF32 ? 16777215.0f : 65535.0f;
  // Counts 8 bytes a pixel: two 16-bit colour buffers and a 32-bit depth buffer, or 6 with 16-bit
  // depth. The size is cut to units of 256 KB and one unit is added: 640 x 512 gives 10, then 11 *
  // 32 = page 352. FONT_ADDRESS is the same place in 256-byte blocks.
  uint32_t bytes = (uint32_t)SCREEN_X * (uint32_t)SCREEN_Y * (ZBUF32 ? 8u : 6u);
  VRAMTOP = (int)(((bytes >> 18) + 1) * 32);
  FONT_ADDRESS = VRAMTOP * 32;
  SetScreenDim(SCREEN_X, SCREEN_Y);
}

void PS2RenderSystem::InitGS() {
  sceGsResetGraph(GS_INIT_RESET, GS_INTERLACE, PAL ? GS_PAL : GS_NTSC, GS_FIELD);
  if (ZBUF32)
    SetupFS_AA_buffer(pAAbuff, SCREEN_X, SCREEN_Y, PSMCT16S, GS_ZGREATER, PSMZ24, 1);
  else
    SetupFS_AA_buffer(pAAbuff, SCREEN_X, SCREEN_Y, PSMCT16, GS_ZGREATER, PSMZ16, 1);
  // Splits the depth register into the globals from which PutDrawBufferSmall builds it again at
  // each flip.
  uint64_t zbuf = pAAbuff->drawSmall0.zbuf1;
  ZBuffBPtr = (int)(zbuf & 0x1FF);
  ZBuffPSM = (int)((zbuf >> 24) & 0xF);
}

// With send set the registers go straight to the GIF, which works before the ring has been
// started; otherwise they join the frame's packets in the ring. While another packet is open it
// does nothing.
void PS2RenderSystem::SetGSEnv(int send) {
  if (!pm_open(send ? 2 : 1)) return;
  // The count of 14 must equal the number of registers put below.
  pm_put_giftag(ad_tag(14, 0), kAD);
  // Offsets are in 12.4 fixed point: 1728 pixels become 27648.
  uint64_t xy = gs_xyoffset((uint32_t)X_OFFSET << 4, (uint32_t)Y_OFFSET << 4);
  pm_put(0, GS_TEXFLUSH);
  pm_put(xy, GS_XYOFFSET_1);
  pm_put(xy, GS_XYOFFSET_2);
  pm_put(0x60, GS_TEX1_1);
  pm_put(0x60, GS_TEX1_2);
  pm_put(0, GS_PABE);
  pm_put(0, GS_FBA_1);
  pm_put(0, GS_FBA_2);
  pm_put(0x8000000080ull, GS_TEXA);
  pm_put(0xa000000044ull, GS_ALPHA_1);
  pm_put(1, GS_DTHE);
  pm_put(0x2001a, GS_TEST_1);
  pm_put(rs_dimx_normal, GS_DIMX);
  pm_put(1, GS_COLCLAMP);
  m_offs2d_act = m_offs2d_sent = m_offset_2d = ((uint32_t)X_OFFSET << 16) + (uint32_t)Y_OFFSET;
  if (send)
    pm_send_path3();
  else
    pm_close();
}

// Sends the open packet by path 3 instead of the ring. It suits mode 2, whose data starts directly
// after the DMA tag, and sets the end-of-packet bit itself because pm_cancel then drops the packet
// without closing it.
void PS2RenderSystem::pm_send_path3() {
  if (last_giftag) *last_giftag |= 0x8000;
  uint32_t n = pm_qwc();
  if (n) gs_path3_send(dma_tag + 2, n);
  pm_cancel();
}

// With set the given colour is stored in the fog object and the viewport, and the previous colour
// is made equal to it. Without set the colour is fetched, the fog object before the viewport, the
// arguments serving when there is neither, and the old current colour becomes the previous one.
void PS2RenderSystem::SetFogCol(int r, int g, int b, int set) {
  // The screen tree's root, when it is a viewport, has a background colour.
  VKBrick *root = vkpGame ? vkpGame->GetScreen() : nullptr;
  VKViewport *vp = root && root->IsDerivedFrom(VKViewportFactoryInstance.m_nType) ? static_cast<VKViewport *>(root)
                                                                                   : nullptr;
  if (set) {
    if (m_pFog) {
      m_pFog->m_nFogRed = r;
      m_pFog->m_nFogGreen = g;
      m_pFog->m_nFogBlue = b;
    }
    if (vp) {
      vp->m_Red = r;
      vp->m_Green = g;
      vp->m_Blue = b;
    }
    RS_Fog_R = RS_Prev_Fog_R = r;
    RS_Fog_G = RS_Prev_Fog_G = g;
    RS_Fog_B = RS_Prev_Fog_B = b;
  } else {
    if (m_pFog) {
      // Rounds to the middle of a 5-bit colour step, as the frame buffer holds 5 bits a channel:
      // 200 becomes 204, 255 becomes 252.
      r = (m_pFog->m_nFogRed & 0xF8) + 4;
      g = (m_pFog->m_nFogGreen & 0xF8) + 4;
      b = (m_pFog->m_nFogBlue & 0xF8) + 4;
    } else if (vp) {
      r = vp->m_Red;
      g = vp->m_Green;
      b = vp->m_Blue;
    }
    RS_Prev_Fog_R = RS_Fog_R;
    RS_Prev_Fog_G = RS_Fog_G;
    RS_Prev_Fog_B = RS_Fog_B;
    RS_Fog_R = r;
    RS_Fog_G = g;
    RS_Fog_B = b;
  }
  SetFogColor(pAAbuff, 3, SCREEN_X, SCREEN_Y, r, g, b);
}

void PS2RenderSystem::Set16X9(int on) {
  if (on) {
    // 16:9 divided by 4:3 is 1.3333.
    m_QAspectX = 1.3333333f;
    m_16X9 = 1;
  } else {
    m_QAspectX = 1.0f;
    m_16X9 = 0;
  }
  ChangeFOV(m_nFOV);
}

// Offsets count from the recorded base position, so repeated calls do not add up. Both buffers'
// records are changed, and the picture moves when PutDispBuffer next sends one.
void PS2RenderSystem::SetDisplayOffset(int dx, int dy) {
  m_crtcx_y0 = DISPLAY_CRTCX_Y0 + dy;
  m_crtc0_x0 = DISPLAY_CRTC0_X0 + dx;
  m_crtc1_x0 = DISPLAY_CRTC1_X0 + dx;
  const uint64_t mask = 0xFFFull | (0x7FFull << 12);
  auto pos = [](int x, int y) { return ((uint64_t)x & 0xFFF) | (((uint64_t)y & 0x7FF) << 12); };
  for (uint64_t *d : {pAAbuff->disp0, pAAbuff->disp1}) {
    d[DISP_DISPLAY1] = (d[DISP_DISPLAY1] & ~mask) | pos(m_crtc0_x0, m_crtcx_y0);
    d[DISP_DISPLAY2] = (d[DISP_DISPLAY2] & ~mask) | pos(m_crtc1_x0, m_crtcx_y0);
  }
}

// Below 1 the brightness is held at the given level (0.5 gives 127, negative values 0); from 1 up
// the fade is switched off.
void PS2RenderSystem::SetGlobalFade(float v) {
  if (v < 1.0f) {
    m_isGlobalFade = 1;
    GLOBAL_FADE = v > 0.0f ? (int)(v * 255.0f) : 0;
  } else {
    m_isGlobalFade = 0;
    GLOBAL_FADE = 256;
  }
}

// ---------------------------------------------------------------------------
// Loading screen.

void PS2RenderSystem::SetLoadingScreen(void *image) {
  if (!image) {
    m_lscr = 0;
    m_lscrtitle = 0;
    return;
  }
  m_lscr = 1;
  // The upload writes to video memory, so drawing in progress is waited for first.
  sceGsSyncPath(0, 0);
  uint32_t first;
  std::memcpy(&first, image, 4);
  const uint8_t *data = static_cast<const uint8_t *>(image) + 16;
  sceGsLoadImage li;
  // The first word selects the format: 1024 means a 1024 x 512 title picture, any other value a
  // 512 x 256 one. The pixels start 16 bytes in, with 2 bytes each.
  if (first != 1024) {
    sceGsSetDefLoadImage(&li, (short)(VRAMTOP * 32), 8, PSMCT16S, 0, 0, 512, 256);
    sceGsExecLoadImage(&li, data);
    m_lscrtitle = 0;
  } else {
    // The title goes up in four strips of 128 lines, each 262144 bytes further into the data.
    for (int i = 0; i < 4; i++) {
      sceGsSetDefLoadImage(&li, (short)(VRAMTOP * 32), 16, PSMCT16S, 0, (short)(i * 128), 1024, 128);
      sceGsExecLoadImage(&li, data + (size_t)i * 1024 * 128 * 2);
    }
    m_lscrtitle = 1;
    // Starts below zero so that the title stays black for a while before progressdisp brightens
    // it.
    m_lscrtitlefade = -15;
  }
}

namespace {

// Packed vertex data.
void put_rgba(PS2RenderSystem &rs, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  rs.pm_put(packed_lo(r, g), packed_lo(b, a));
}
void put_st(PS2RenderSystem &rs, float s, float t, float q) { rs.pm_put(fbits(s) | (fbits(t) << 32), fbits(q)); }
void put_xyz(PS2RenderSystem &rs, int x, int y, uint32_t z) {
  rs.pm_put(packed_lo((uint32_t)(X_OFFSET + x) << 4, (uint32_t)(Y_OFFSET + y) << 4), z);
}

// A Gouraud strip of four vertices (screen pixels), two colours: the first
// for vertices 0 and 2, the second for 1 and 3.
void put_strip(PS2RenderSystem &rs, const int (&xy)[8], uint32_t z, const uint32_t (&c0)[3], const uint32_t (&c1)[3]) {
  // The descriptor lists colour and position four times, so the loop has to put them in just that
  // order, eight quadwords in all.
  rs.pm_put_giftag(gif_tag(1, 0, 1, GS_PRIM_TRISTRIP | GS_PRIM_IIP, GIF_PACKED, 8), 0x51515151ull);
  for (int i = 0; i < 4; i++) {
    const uint32_t(&c)[3] = (i & 1) ? c1 : c0;
    put_rgba(rs, c[0], c[1], c[2], 128);
    put_xyz(rs, xy[i * 2], xy[i * 2 + 1], z);
  }
}

}  // namespace

void PS2RenderSystem::progressdisp() {
  // The packet buffer is shared with the main thread's packets; while one is
  // open this blank draws nothing.
  if (!pm_open(2)) return;
  bool title_shown = false;
  if (m_lscr == 1) {
    // The first blank after a new picture only moves the state on; drawing starts with the next.
    m_lscr = 2;
  } else if (m_lscr >= 2) {
    title_shown = m_lscrtitle != 0;
    // Texture sizes as powers of two, matching the uploads: 1024 x 512 for the title, 512 x 256
    // otherwise.
    uint32_t tw = m_lscrtitle ? 10 : 9, th = m_lscrtitle ? 9 : 8;
    pm_put_giftag(ad_tag(2, 0), kAD);
    pm_put(0, GS_TEXFLUSH);
    pm_put(gs_tex0((uint32_t)VRAMTOP * 32, (1u << tw) / 64, PSMCT16S, tw, th, 0, 0, 0, 0, 0, 0, 1), GS_TEX0_1);
    int x0, y0, x1, y1;
    float s0 = 0.0f, s1 = 1.0f;
    uint32_t c;
    if (m_lscrtitle) {
      x0 = 0;
      y0 = 0;
      x1 = SCREEN_X;
      y1 = SCREEN_Y;
      // Crops the title's width to the screen shape: 0.625 of 1024 texels is 640 for 4:3, and
      // about 851, a third more, for 16:9.
      s0 = m_16X9 ? -0.0098f : 0.0933f;
      s1 = m_16X9 ? 0.8216f : 0.7183f;
      c = (uint32_t)(m_lscrtitlefade > 0 ? m_lscrtitlefade : 0);
      // One step every second blank, up to 143; values up to 0 draw black.
      if ((frame & 1) && m_lscrtitlefade < 143) m_lscrtitlefade++;
    } else {
      x0 = (SCREEN_X - 640) / 2;
      x1 = x0 + 640;
      // Centred and then raised 20 lines: on 512 lines the picture spans 68 to 404.
      y0 = (SCREEN_Y - 336) / 2 - 20;
      y1 = y0 + 336;
      c = 128;
    }
    pm_put_giftag(gif_tag(1, 0, 1, GS_PRIM_SPRITE | GS_PRIM_TME, GIF_PACKED, 5), 0x52521ull);
    put_rgba(*this, c, c, c, 128);
    put_st(*this, s0, 0.0f, 1.0f);
    put_xyz(*this, x0, y0, 32500);
    put_st(*this, s1, 1.0f, 1.0f);
    put_xyz(*this, x1, y1, 32500);
  }
  if (m_progress > 0 && !title_shown) {
    int value = m_progress > 10000 ? 10000 : m_progress;
    int w = SCREEN_X, h = SCREEN_Y;
    // On 640 x 512 the bar runs from x 80 to 560 and y 468 to 484. A progress of 5000 out of 10000
    // puts fill at 320.
    int left = w / 8, right = left + 3 * w / 4;
    int top = h - h / 8 + 20, bottom = top + h / 32;
    int fill = left + value * (3 * w / 4) / 10000;
    const uint32_t grey[3] = {111, 111, 111}, dark[3] = {0, 0, 50}, light[3] = {152, 255, 255}, black[3] = {0, 0, 0};
    // Three layers with rising z: a grey frame, the whole bar in its colour gradient, then black
    // over the part not yet reached. The bottom edge is shifted 8 pixels left, which slants the
    // ends.
    put_strip(*this, {left - 11, bottom + 3, right + 3, bottom + 3, left - 3, top - 3, right + 11, top - 3}, 21666,
              grey, grey);
    put_strip(*this, {left - 8, bottom, right, bottom, left, top, right + 8, top}, 32500, dark, light);
    // A remainder under 5 pixels is left uncovered, so the bar looks full slightly before the end.
    if (right - fill >= 5)
      put_strip(*this, {fill - 8, bottom, right, bottom, fill, top, right + 8, top}, 65000, black, black);
  }
  pm_send_path3();
}

// ---------------------------------------------------------------------------
// Letterbox.

void PS2RenderSystem::cinemaOnOff(int on) {
  if (on) {
    // Switching on has no effect while the bars are still shown, even if they are sliding out.
    // Switching off only starts the slide; cinemadisp clears cinema_on when it ends.
    if (!cinema_on) {
      cinema_on = 1;
      cinema_cnt = 0;
      cinema_phase = 1;
    }
  } else if (cinema_on) {
    cinema_phase = -1;
  }
}

void PS2RenderSystem::cinemadisp() {
  if (!cinema_on) return;
  // The bars move 2 lines a call, so 28 calls take them to 55 lines. When closing, the call that
  // reaches zero draws nothing.
  if (cinema_phase == 1) {
    cinema_cnt += 2;
    if (cinema_cnt >= 55) {
      cinema_cnt = 55;
      cinema_phase = 0;
    }
  } else if (cinema_phase == -1) {
    cinema_cnt -= 2;
    if (cinema_cnt <= 0) {
      cinema_cnt = 0;
      cinema_phase = 0;
      cinema_on = 0;
      return;
    }
  }
  if (!pm_open(1)) return;
  // Two sprites in one tag, each vertex as texture coordinate, colour, position. At 55 lines on
  // 640 x 512 they cover y 0 to 55 and 457 to 512.
  pm_put_giftag(gif_tag(1, 0, 1, GS_PRIM_SPRITE, GIF_PACKED, 12), 0x412412412412ull);
  uint32_t z = (uint32_t)ZMAX;
  const int xy[8] = {0, 0, SCREEN_X, cinema_cnt, 0, SCREEN_Y, SCREEN_X, SCREEN_Y - cinema_cnt};
  for (int i = 0; i < 4; i++) {
    put_st(*this, 0.0f, 0.0f, 1.0f);
    put_rgba(*this, 0, 0, 0, 128);
    // This position format carries z from bit 4 upwards, hence the shift.
    pm_put(packed_lo((uint32_t)(X_OFFSET + xy[i * 2]) << 4, (uint32_t)(Y_OFFSET + xy[i * 2 + 1]) << 4),
           (uint64_t)(z & 0xFFFFFF) << 4);
  }
  pm_close();
}

// ---------------------------------------------------------------------------
// Frame start and end.

void PS2RenderSystem::ScreenshotTrigger() {
  // The countdown runs before the button is looked at, so a press sets 2 and the picture is taken
  // two calls later.
  if (zbuffshot > 0 && --zbuffshot == 0) {
    ScreenShot();
    scePrintf("screenshot end\n");
  }
  uint32_t bit = 0;
  if (vkGameInputSystem && vkGameInputSystem->m_nNumPlayers > 1 && vkGameInputSystem->m_pInput)
    bit = vkGameInputSystem->m_pInput[1].button & 1;
  // Reacts to the press only: the button must have been up at the previous call, so holding it
  // takes one picture.
  if (bit && !m_shotbutton) {
    scePrintf("screenshot start\n");
    zbuffshot = 2;
  }
  m_shotbutton = bit;
}

void PS2RenderSystem::BufferClear() {
  WaveShadowPick();
  // The previous frame must have been flipped.
  while (Bswap) wait_next_event();
  // A frame handed over has been flipped, so its DMA is done and its static
  // colour copies are free (a viewport started without a swap keeps them).
  if (m_ColorsFlipped) {
    for (ColorBlock &b : m_ColorBlocks) b.used = 0;
    m_ColorsFlipped = false;
  }
  if (zbuffcopy) {
    // The saved depth values are copied each frame while the buffer exists; once ZBuffNoClear is
    // set this copy is the last and the memory is released.
    CopyZbuff(zbuffcopy);
    if (ZBuffNoClear) {
      plat::dma_free(zbuffcopy);
      zbuffcopy = nullptr;
    }
  }
  if (PAL != NEXT_MODE) {
    // The user's screen shift is worked out before InitGS replaces the base positions, and is
    // applied to the new mode afterwards. The texture and font areas are set up again because
    // SetGSData has moved VRAMTOP.
    int dx = m_crtc0_x0 - DISPLAY_CRTC0_X0, dy = m_crtcx_y0 - DISPLAY_CRTCX_Y0;
    PAL = NEXT_MODE;
    SetGSData();
    InitGS();
    SetDisplayOffset(dx, dy);
    write_init();
    tm_clear();
    st_init();
    FlushCache(0);
    sceGsSyncVCallback(VSCallbac);
  }
  // Checked after the wait above, since a timed-out flip ends that wait by clearing Bswap as a
  // normal one does.
  if (VStimeout) PS2VSyncTimeout();
  ScreenshotTrigger();
  // The ring must run before the first kick of the frame, which SetGSEnv below can cause.
  pm_ring_start();
  SetFogCol(0, 0, 0, 0);
  VU1_putprojmtx();
  SetGSEnv(0);
  WaveShadowEnv();
  // Render-state cache, queue heads, sort buffers and counters of the new
  // frame.
  RS_reset();
  m_pFarObjects = m_p1BitAlphaObjects = m_pNoShadowObjects = m_pHud = nullptr;
  m_U_offset = 10000.0f;
  last_triset_mtx = nullptr;
  last_ptype = -1;
  last_abeq = -1.0f;
  TriSortIni();
  st_root = -1;
}

void PS2RenderSystem::BufferSwap() {
  if (pm_mode) pm_close();
  // The end tag goes in before Bswap is set. In the other order a blank in between could find the
  // paths idle and flip a frame whose last packets had not been sent.
  pm_dc_end();
  Bswap = 1;
  m_ColorsFlipped = true;
  m_vertnum_last = m_vertnum;
  m_vertnum = 0;
}

