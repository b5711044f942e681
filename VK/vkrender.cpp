// The render interface's base behaviour.
#include "VK/vkrender.h"

#include "PS2/vkmem.h"

#include "VK/diag.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"
#include "VK/vkcamera.h"
#include "VK/vkfont.h"
#include "VK/vkmat.h"
#include "VK/vkprop.h"
#include "VK/vkviewport.h"
#include "platform/ee/launcher.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

// Holds the state that renderers share and draws text on top of their virtual operations.
// UpdateViewports builds the viewport list, and ViewportBegin makes one entry current and fills
// the matrices from its camera. Strings and polygons queued during a frame are carved from one
// static heap, which InitTemp must have placed first. RenderTextList lets the consoles queue their
// lines, then hands polygons and strings to the renderer, and ClearTemp empties heap and lists
// together. Tile-font strings bypass these lists and go to RenderSprite at once.
VKRenderSystem *vkRenderSystemList = nullptr;

VKRenderSystem::VKRenderSystem() {
  mtxCamera.MakeIdentity();
  mtxView.MakeIdentity();
  m_proj_mtx.MakeIdentity();
  mtx.MakeIdentity();
  next = vkRenderSystemList;
  vkRenderSystemList = this;
}

VKRenderSystem::~VKRenderSystem() {
  DeleteViewports();
  for (VKRenderSystem **p = &vkRenderSystemList; *p; p = &(*p)->next)
    if (*p == this) {
      *p = next;
      break;
    }
}

void VKRenderSystem::DeleteViewports() {
  while (VKRendViewport *v = pViewports) {
    pViewports = v->pNext;
    delete v;
  }
  // Both pointers aim into the list just freed. With them cleared, GetActiveCamera gives null
  // until the next ViewportBegin.
  pLastViewport = pActualViewport = nullptr;
}

int VKRenderSystem::Init() {
  m_bInitialized = 1;
  InitTemp();
  return 1;
}

void VKRenderSystem::Exit() {
  if (m_bOpened) CloseWindow();
  m_bInitialized = 0;
  m_bOpened = 0;
}

VKRenderSystem *VKGetRenderSystem() { return vkpGame ? vkpGame->GetRenderSystem() : nullptr; }

// Every cached texture and material, in slot order.
static void ForEachTextureAndMaterial(VKRenderSystem *r, int (VKRenderSystem::*onTexture)(VKTexture *),
                                      int (VKRenderSystem::*onMaterial)(VKMaterial *)) {
  if (!vkCache) return;
  for (int32_t i = 1; i < vkCache->m_nEntryNum; i++) {
    VKResource *res = vkCache->GetRes(i);
    if (!res) continue;
    // The class id is tested before the conversion. A call through a pointer to a virtual member
    // still dispatches on the object, so a derived renderer's override runs although base names
    // are passed.
    if (VKTexture *t = res->GetClassId() == VKCLASS_GTEX ? VKTextureOf(res) : nullptr) (r->*onTexture)(t);
    if (VKMaterial *m = res->GetClassId() == VKCLASS_GMAT ? VKMaterialOf(res) : nullptr) (r->*onMaterial)(m);
  }
}

int VKRenderSystem::OpenWindow(int, int) {
  m_bOpened = 1;
  ForEachTextureAndMaterial(this, &VKRenderSystem::CreateTexture, &VKRenderSystem::CreateMaterial);
  return 1;
}

int VKRenderSystem::CloseWindow() {
  ForEachTextureAndMaterial(this, &VKRenderSystem::DeleteTexture, &VKRenderSystem::DeleteMaterial);
  m_bOpened = 0;
  return 1;
}

void VKRenderSystem::AspectOf(float fov, int w, int h, float ratio, float &ax, float &ay) {
  float t = tanf(fov / 2.0f);
  // The square root splits the aspect evenly: ax / ay is ratio * w / h while ax * ay stays t
  // squared. For 640 x 480, ratio 1 and a field of view of pi / 2, t is 1 and s about 1.155,
  // giving ax 1.155 and ay 0.866. A width of 0 makes s 0, and ay is then 0 instead of a division
  // by zero.
  float s = sqrtf(ratio * (float)w / (float)(h ? h : 1));
  ax = t * s;
  ay = s != 0.0f ? t / s : 0.0f;
}

void VKRenderSystem::GetAspect(float fov, float &ax, float &ay, float ratio) {
  int w = 0, h = 0;
  GetScreenDim(w, h);
  AspectOf(fov, w, h, ratio, ax, ay);
}

// --- viewports ----------------------------------------------------------------------

VKCamera *VKRenderSystem::GetActiveCamera() const {
  return pActualViewport && pActualViewport->pViewport ? pActualViewport->pViewport->GetCamera() : nullptr;
}

// A viewport without a camera leaves the camera matrices as they are.
void VKRenderSystem::ViewportBegin(VKRendViewport *rv) {
  pActualViewport = rv;
  VKCamera *camera = GetActiveCamera();
  if (!camera) return;
  mtxCamera = camera->GetAbsMatrix();
  // At this call mtxCamera is already new, while mtxView and mtx still hold their previous values.
  SetCamera(camera);
  mtxView.Invert(mtxCamera);
  SetMatrix(mtxView);
}

void VKRenderSystem::UpdateViewports() {
  DeleteViewports();
  VKBrick *root = vkpGame ? vkpGame->GetScreen() : nullptr;
  // The root may be of a class derived from the viewport, while AddViewport takes children of
  // exactly that type.
  if (root && root->IsDerivedFrom(VKViewportFactoryInstance.m_nType)) AddViewport(static_cast<VKViewport *>(root));
}

void VKRenderSystem::AddViewport(VKViewport *vp) {
  if (!vp) return;
  auto *rv = new VKRendViewport;
  rv->pViewport = vp;
  rv->Left = vp->GetScreenX(-vp->m_OriginX);
  rv->Top = vp->GetScreenY(-vp->m_OriginY);
  rv->Right = vp->GetScreenX(vp->m_Width - vp->m_OriginX);
  rv->Bottom = vp->GetScreenY(vp->m_Height - vp->m_OriginY);
  rv->Width = rv->Right - rv->Left;
  rv->Height = rv->Bottom - rv->Top;
  VKRendViewport **tail = &pViewports;
  while (*tail) tail = &(*tail)->pNext;
  *tail = rv;
  // pLastViewport is also the cursor of GetFirstViewport and GetNextViewport, so adding an entry
  // moves a walk in progress to the end.
  pLastViewport = rv;
  for (VKBrick *c = vp->GetFirstChild(); c; c = c->GetNext())
    if (c->GetType() == VKViewportFactoryInstance.m_nType) AddViewport(static_cast<VKViewport *>(c));
}

// Has to run before the brick is freed, because GetActiveCamera follows pViewport. The entries
// stay linked, so pActualViewport remains valid.
void VKRenderSystem::ForgetViewport(VKViewport *vp) {
  for (VKRendViewport *rv = pViewports; rv; rv = rv->pNext)
    if (rv->pViewport == vp) rv->pViewport = nullptr;
}

// --- tile-font text -------------------------------------------------------------------

namespace {

// The per-character glyph table of a proportional font (null arrays for a
// fixed-pitch font). A character outside an array starts at 0 and is a
// tile wide.
struct GlyphTable {
  const VKPropIntArray *starts = nullptr;
  const VKPropIntArray *widths = nullptr;
  static int32_t Entry(const VKPropIntArray *a, int32_t k, int32_t none) {
    return a && a->GetArray() && k >= 0 && k < a->GetCount() ? (*a)[k] : none;
  }
  int32_t Start(int32_t k) const { return Entry(starts, k, 0); }
  int32_t Width(int32_t k, int32_t tile) const {
    int32_t w = Entry(widths, k, 0);
    return w > 0 ? w : tile;
  }
};

// One sprite per character of s through the render system's RenderSprite;
// the look (colour, priority, render setting, alpha) from `look`.
void DrawTileText(VKRenderSystem *r, int x, int y, const char *s, VKFontProps *font, VKSpriteProps *look,
                  const GlyphTable &glyphs) {
  if (!font || !s) return;
  int32_t tw = font->m_nTileWidth, th = font->m_nTileHeight;
  if (tw == 0 || th == 0) return;
  int32_t matID = font->m_MaterialID.GetID();
  VKMaterial *mat = matID && vkCache ? VKMaterialOf(vkCache->GetRes(matID)) : nullptr;
  VKTexture *tex = mat ? mat->GetTexture(-1) : nullptr;
  // perRow is the divisor for the tile position below. It is 0 without a texture or when the
  // texture is narrower than one tile, and then nothing is drawn.
  int32_t perRow = tex ? tex->GetWidth() / tw : 0;
  if (perRow == 0) return;

  VKRenSprite sp;
  sp.matID = matID;
  sp.phase = 0;
  sp.fixu = sp.fixv = 0.0f;
  sp.drot = 0.0f;
  sp.priority = look->m_Priority;
  sp.rendsets = look->m_RenderSetting;
  sp.color = VKColorRGB{VKColorByte((float)look->m_ColR), VKColorByte((float)look->m_ColG),
                        VKColorByte((float)look->m_ColB), 128};
  sp.alpha = look->m_SpriteAlpha;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; p++) {
    // With an offset of 32, 'A' (65) is glyph 33. In a texture 256 wide with 16 x 16 tiles a row
    // holds 16, so the glyph sits in column 1 of row 2: sx is 16, plus the glyph's start, and sy
    // is 32.
    int32_t k = (int32_t)*p - font->m_nAsciiOffset;
    int32_t w = glyphs.Width(k, tw);
    sp.dx = x;
    sp.dy = y;
    sp.dw = sp.sw = w;
    sp.dh = sp.sh = th;
    // In 64 bits: a character code and offset from the level file can make
    // k any value, and the lowest value divided by -1 does not fit 32 bits.
    sp.sx = (int32_t)(((int64_t)k % perRow) * tw + glyphs.Start(k));
    sp.sy = (int32_t)(((int64_t)k / perRow) * th);
    r->RenderSprite(&sp);
    x += w + font->m_nDeltaX;
    y += font->m_nDeltaY;
  }
}

}  // namespace

void VKRenderSystem::RenderText(int x, int y, const char *s, VKFontProps *font) {
  DrawTileText(this, x, y, s, font, font, GlyphTable{});
}

void VKRenderSystem::RenderPptText(int x, int y, const char *s, VKPptFontProps *font, VKSpriteProps *sprite) {
  if (!font) return;
  DrawTileText(this, x, y, s, font, sprite ? sprite : font, GlyphTable{&font->m_Starts, &font->m_Widths});
}

void VKRenderSystem::LoadProps(VKFile &file) {
  int id = 0;
  while (file.ReadChunkID(id)) {
    if (id != VKChunkTag("ARPS")) {
      file.SkipChunk();
      continue;
    }
    int version = 0, cls = 0, unused = 0, w = 0, h = 0;
    file.ReadInt(version);
    if (version != 19981016) VKDiag__errorS("Load error: %s\n", "Invalid Rendersystem property version.");
    file.ReadInt(cls);
    file.ReadInt(unused);
    file.ReadInt(w);
    file.ReadInt(h);
    // The values are read whatever the class, which keeps the file position in step; the size is
    // taken when the class id equals this renderer's.
    if (cls == GetClassId() && vkpGame) {
      vkpGame->m_ScreenWidth = w;
      vkpGame->m_ScreenHeight = h;
    }
    file.ReadUnknownChunks();
  }
}

// ---------------------------------------------------------------------------
// Text and polygon lists.

VKHeap VKRenderSystem::m_RenderHeap;
VKRenderSystem::TextEntry *VKRenderSystem::m_TextList = nullptr;
VKRenderSystem::PolyEntry *VKRenderSystem::m_PolyList = nullptr;
VKRenderConsole *vkRendCon = nullptr;
VKRenderConsole *vkRenderConsoleList = nullptr;

namespace {

unsigned int heap_free() {
  VKHeap &h = VKRenderSystem::m_RenderHeap;
  // A heap that has not been placed reports 0 bytes free, which makes the queuing calls drop their
  // requests.
  return h.p0 ? h.size0 - (unsigned int)(h.p - h.p0) : 0;
}

unsigned int rounded(unsigned int n) { return (n + VKHeap::kRounding - 1) & ~(VKHeap::kRounding - 1); }

// A new text entry at the head of the list for `len` characters; null when
// it does not fit.
VKRenderSystem::TextEntry *new_text(int x, int y, unsigned int len) {
  unsigned int size = rounded((unsigned int)sizeof(VKRenderSystem::TextEntry) + len + 1);
  if (heap_free() < size + 4) return nullptr;
  auto *e = reinterpret_cast<VKRenderSystem::TextEntry *>(VKRenderSystem::m_RenderHeap.Alloc(size));
  e->next = VKRenderSystem::m_TextList;
  e->x = x;
  e->y = y;
  VKRenderSystem::m_TextList = e;
  return e;
}

void put_text(int x, int y, const char *s) {
  size_t len = s ? std::strlen(s) : 0;
  if (len == 0 || len > VKRenderSystem::kRenderHeapSize) return;
  if (VKRenderSystem::TextEntry *e = new_text(x, y, (unsigned int)len)) std::memcpy(e->Text(), s, len + 1);
}

// Formats straight into the heap after the 260-byte reserve check; the text
// is cut where the heap ends.
void put_textv(int x, int y, const char *fmt, va_list ap) {
  unsigned int head = (unsigned int)sizeof(VKRenderSystem::TextEntry);
  unsigned int avail = heap_free();
  if (!fmt || avail < VKRenderSystem::kPrintfReserve || avail < head + 8 + 4) return;
  // Formats where new_text will put the characters, relying on Alloc to hand out the block at the
  // current p. Nothing may be allocated from this heap between the formatting and new_text.
  char *text = VKRenderSystem::m_RenderHeap.p + head;
  // With a 16-byte header and 260 bytes free, room is 232. The largest entry is then 16 + 232 + 1
  // = 249, rounded to 256, and with the 4 spare bytes it fills the 260 exactly, so new_text does
  // not refuse it.
  unsigned int room = avail - head - 8 - 4;  // keep the entry's rounding and reserve inside the heap
  int n = std::vsnprintf(text, room + 1, fmt, ap);
  if (n <= 0) return;
  // vsnprintf returns the length the whole text would have had, so for a cut string it is brought
  // back to room.
  unsigned int len = (unsigned int)n > room ? room : (unsigned int)n;
  // The characters are in place; the entry header goes in front of them.
  VKRenderSystem::TextEntry *e = new_text(x, y, len);
  if (e) e->Text()[len] = 0;
}

}  // namespace

void VKRenderSystem::InitTemp() {
  if (!m_RenderHeap.p0) m_RenderHeap.Place(vkGlobalHeap.Alloc(kRenderHeapSize), kRenderHeapSize);
  ClearTemp();
  if (!vkRendCon) {
    vkRendCon = new VKRenderConsole(64, 64);
    vkRendCon->next = vkRenderConsoleList;
    vkRenderConsoleList = vkRendCon;
  }
}

void VKRenderSystem::ClearTemp() {
  // Heap and list heads must be reset together, since new entries overwrite the old ones. Pointers
  // from VKRenderSystem__AddPoly end here too.
  m_RenderHeap.Rewind();
  m_TextList = nullptr;
  m_PolyList = nullptr;
}

void VKRenderSystem::PutText0(int x, int y, const char *s) { put_text(x, y, s); }

void VKRenderSystem::PutText(int x, int y, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  put_textv(x, y, fmt, ap);
  va_end(ap);
}

void VKRenderSystem__PutText0(int x, int y, const char *s) { put_text(x, y, s); }

void VKRenderSystem__PutText(int x, int y, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  put_textv(x, y, fmt, ap);
  va_end(ap);
}

int *VKRenderSystem__AddPoly(int n) {
  if (n < 1 || (unsigned int)n > VKRenderSystem::kRenderHeapSize / sizeof(int)) return nullptr;
  unsigned int size = rounded((unsigned int)(sizeof(VKRenderSystem::PolyEntry) + (size_t)n * sizeof(int)));
  if (heap_free() < size + 4) return nullptr;
  auto *e = reinterpret_cast<VKRenderSystem::PolyEntry *>(VKRenderSystem::m_RenderHeap.Alloc(size));
  e->next = VKRenderSystem::m_PolyList;
  VKRenderSystem::m_PolyList = e;
  // The entry is already linked, so the caller has to fill the ints before RenderTextList passes
  // them to RenderPoly.
  return e->Data();
}

void VKRenderSystem::RenderTextList() {
  // Has to come first, because the consoles add to m_TextList. Their lines land at the head and
  // are drawn before the strings queued earlier.
  for (VKRenderConsole *c = vkRenderConsoleList; c; c = c->next) c->Render();
  for (PolyEntry *p = m_PolyList; p; p = p->next) RenderPoly(p->Data());
  for (TextEntry *t = m_TextList; t; t = t->next) RenderText(t->x, t->y, t->Text());
}

// ---------------------------------------------------------------------------
// The render console.

VKRenderConsole::VKRenderConsole(int lines, int chars) {
  maxl = lines;
  llen = chars;
  // Leaves room for the terminator after maxc characters, with one byte to spare.
  maxc = chars - 2;
  buf = new char[(size_t)maxl * (size_t)llen];
  for (int i = 0; i < maxl; i++) std::memset(Line(i), 0, (size_t)llen);
  cl = maxl - 1;
  cc = maxc;
  cp = Line(cl);
  numl = maxl < 25 ? maxl : 25;
  showtl = numl < 5 ? numl : 5;
}

VKRenderConsole::~VKRenderConsole() {
  for (VKRenderConsole **p = &vkRenderConsoleList; *p; p = &(*p)->next)
    if (*p == this) {
      *p = next;
      break;
    }
  if (vkRendCon == this) vkRendCon = nullptr;
  delete[] buf;
}

void VKRenderConsole::PutText0(const char *s) {
  if (!s) return;
  lastl = cc < 1 ? (cl + 1) % maxl : cl;
  lastcnt = showcnt;
  for (; *s; s++) {
    // The move to the next line waits for the next character. A newline just uses up cc, so a
    // print ending in one does not scroll up an empty line, while two in a row leave a blank line.
    if (cc < 1) {
      *cp = 0;
      cl = (cl + 1) % maxl;
      cp = Line(cl);
      cc = maxc;
    }
    if (*s == '\n') {
      cc = 0;
    } else {
      *cp++ = *s;
      cc--;
    }
  }
}

void VKRenderConsole::Render() {
  if (showmode == 0) return;
  *cp = 0;
  int n;
  if (showmode > 0 && numl > 0) {
    n = numl;
  } else {
    if (lastcnt < 1) return;
    lastcnt--;
    n = (cl - lastl + maxl) % maxl + 1;
    if (n < showtl) n = showtl;
  }
  if (n > maxl) n = maxl;
  // The block is aligned to the bottom: the newest line lands at 416 - ystep, 400 with a pitch of
  // 16, however many are shown.
  int y = 416 - ystep * n;
  for (int i = n - 1; i >= 0; i--, y += ystep) VKRenderSystem__PutText0(x0, y, Line((cl - i + maxl) % maxl));
}

// The console is not shown in this program (show mode 0 after start-up);
// what is printed into it also goes to the debug output, where it can be read.
void VKRenderConsole__PutText0(const char *s) {
  if (vkRendCon) vkRendCon->PutText0(s);
  scePrintf("%s", s);
}

void VKRenderConsole__PutText(const char *fmt, ...) {
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  VKRenderConsole__PutText0(text);
}
