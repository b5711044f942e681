// The engine's render interface. Everything that draws, and the game
// object's frame, reaches the renderer only through these virtual operations
// (in slot order below); the base class gives each its default result. The
// base also keeps the camera and view matrices and the viewport list that
// every renderer shares.
//
// Render systems register themselves: the constructor pushes the system at
// the head of vkRenderSystemList, from which the game object picks one
// (VKGame::CreateRenderSystem).
#pragma once
#include <cstdint>

#include "PS2/vkmem.h"
#include "VK/vkmath.h"
#include "VK/vktypes.h"

class VKModel;
class VKCamera;
class VKLight;
class VKMaterial;
class VKTexture;
class VKFog;
class VKMesh;
class VKViewport;
class VKFile;
class VKFontProps;
class VKPptFontProps;
class VKSpriteProps;

// One viewport on screen, in screen pixels.
struct VKRendViewport {
  VKViewport *pViewport = nullptr;
  VKRendViewport *pNext = nullptr;
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0, Height = 0, Width = 0;
};

// A screen-sprite request, filled by sprite and font code: the material
// (cache id) and its texture phase (negative: the material's current one),
// the screen position (x in pixels, y on a 480-line screen) and drawn size,
// the pivot as fractions of the size, the rotation, the source rectangle in
// texels, the drawing priority, the render setting, the colour bytes (128
// full) and the alpha.
class VKRenSprite {
 public:
  int32_t matID = 0;
  int32_t phase = -1;
  int32_t dx = 0, dy = 0;
  int32_t dw = 0, dh = 0;
  float fixu = 0, fixv = 0;
  VKAngle drot = 0;
  int32_t sx = 0, sy = 0, sw = 0, sh = 0;
  int32_t priority = 0;
  int32_t rendsets = 0;
  VKColorRGB color{128, 128, 128, 128};
  float alpha = 1.0f;
};

// A four-character code with the first character in the high byte.
constexpr int32_t VKFourCC(const char (&s)[5]) {
  return (int32_t)((uint32_t)(uint8_t)s[0] << 24 | (uint32_t)(uint8_t)s[1] << 16 | (uint32_t)(uint8_t)s[2] << 8 |
                   (uint32_t)(uint8_t)s[3]);
}

class VKRenderSystem {
 public:
  void *rendertarget = nullptr;  // never set
  VKMatrix mtxCamera;            // world matrix of the active camera
  VKMatrix mtxView;              // its inverse
  VKMatrix m_proj_mtx;
  int32_t m_bInitialized = 0;
  int32_t m_bOpened = 0;
  VKMatrix mtx;  // the current (view) matrix
  VKRenderSystem *next;
  int32_t m_ScrWidth = 640, m_ScrHeight = 480;
  VKRendViewport *pViewports = nullptr, *pLastViewport = nullptr, *pActualViewport = nullptr;

  VKRenderSystem();
  VKRenderSystem(const VKRenderSystem &) = delete;
  VKRenderSystem &operator=(const VKRenderSystem &) = delete;

  // Slots 1 to 57.
  virtual ~VKRenderSystem();  // deletes the viewport list
  virtual int Init();         // marks the system initialised, creates the text heap and console
  virtual void Exit();        // closes the window when open
  virtual int32_t GetClassId() { return VKFourCC("VKRS"); }
  virtual int NewGame() { return 1; }
  virtual void DeleteGame() {}
  virtual int OpenWindow(int w, int h);
  virtual int CloseWindow();
  virtual int MoveWindow(int, int) { return 1; }
  virtual int ResizeWindow(int, int) { return 1; }
  virtual int SimulationBegin() { return 1; }
  virtual int SimulationEnd() { return 1; }
  virtual int SimulationStep() { return 1; }
  virtual int RenderBegin() { return 1; }
  virtual int RenderEnd() { return 1; }
  virtual int RenderModel(VKModel *, VKMatrix &) { return 1; }
  virtual int RenderSprite(VKRenSprite *) { return 1; }
  virtual int RenderLine(VKVect &, VKVect &, int) { return 1; }
  // Queues a closed shadow volume and its inverted counterpart for this
  // frame's shadow pass; nothing on a system without one.
  virtual void RenderShadow(VKMatrix *, VKModel *, VKMatrix *, VKModel *) {}
  virtual int CreateCamera(VKCamera *) { return 1; }
  virtual int SetCamera(VKCamera *) { return 1; }
  virtual void DeleteCamera(VKCamera *) {}
  virtual float ChangeFOV(float fov) { return fov; }
  virtual void ChangeMatrix(VKMatrix &) {}
  virtual int CreateLight(VKLight *) { return 1; }
  virtual int AddLight(VKLight *) { return 1; }
  virtual void RemoveLight(VKLight *) {}
  virtual void DeleteLight(VKLight *) {}
  virtual int CreateMaterial(VKMaterial *) { return 1; }
  virtual int DeleteMaterial(VKMaterial *) { return 1; }
  virtual int CreateTexture(VKTexture *) { return 0; }
  virtual int GetTextureMemoryRequired(VKTexture *) { return 0; }
  virtual int GetAllFreeTextureMem() { return 0; }
  virtual int DeleteTexture(VKTexture *) { return 1; }
  virtual int ChangeHwTexture(VKTexture *, void *) { return 1; }
  virtual int DeleteHwTexture(void *) { return 1; }
  virtual int CreateRenderTarget(int &, int &, float &, float &, float &, float &) { return 0; }
  virtual int SetRenderTarget(VKTexture *) { return 0; }
  virtual float GetAspectX() { return 1.0f; }
  virtual float GetAspectY() { return 1.0f; }
  virtual void SetAspect(float, float) {}
  virtual int SetFog(VKFog *) { return 1; }
  virtual int CreateModel(VKMesh *) { return 1; }
  virtual int DeleteModel(VKMesh *) { return 1; }
  virtual int GetUsageTexMem() { return 0; }
  virtual int GetTexMemSize() { return 0; }
  virtual const char *GetTexOutFmtFile() { return "deffmt.txt"; }
  virtual void GetCameraPos(VKVect &p) { p.x = p.y = p.z = 0.0f; }
  virtual void GetCameraAxis(VKVect &a) {
    a.x = a.y = 0.0f;
    a.z = 1.0f;
  }
  virtual void GetScreenDim(int &w, int &h) {
    w = m_ScrWidth;
    h = m_ScrHeight;
  }
  virtual void SetScreenDim(int w, int h) {
    m_ScrWidth = w;
    m_ScrHeight = h;
  }
  // With the screen size (w, h): t = tan(fov / 2), s = sqrt(ratio * w / h),
  // ax = t * s, ay = t / s.
  virtual void GetAspect(float fov, float &ax, float &ay, float ratio);
  // Remembers the viewport being drawn and takes its camera: mtxCamera its
  // world matrix, SetCamera, mtxView and the current matrix the inverse.
  virtual void ViewportBegin(VKRendViewport *rv);
  virtual void ViewportBeginNoClr(VKRendViewport *rv) { ViewportBegin(rv); }
  virtual void ViewportEnd() {}
  virtual void ResetViewports() {}
  virtual void RenderText(int, int, const char *) {}
  virtual void RenderPoly(const int *) {}

  int32_t Initialized() const { return m_bInitialized; }
  int32_t Opened() const { return m_bOpened; }
  VKRenderSystem *GetNext() const { return next; }
  void SetMatrix(const VKMatrix &m) { mtx = m; }
  VKMatrix &GetMatrix() { return mtx; }
  VKMatrix &GetProjMatrix() { return m_proj_mtx; }
  VKMatrix &GetViewMatrix() { return mtxView; }
  VKMatrix &GetCameraMatrix() { return mtxCamera; }
  void GetViewMatrix(VKMatrix &m) const { m = mtxView; }
  void GetCameraMatrix(VKMatrix &m) const { m = mtxCamera; }
  VKRendViewport *GetFirstViewport() { return pLastViewport = pViewports; }
  VKRendViewport *GetNextViewport() { return pLastViewport = pLastViewport ? pLastViewport->pNext : nullptr; }
  VKRendViewport *GetActualViewport() const { return pActualViewport; }
  // The camera of the viewport being drawn; null without one.
  VKCamera *GetActiveCamera() const;

  // Rebuilds the viewport list from the game's screen tree: its root and,
  // depth first in child order, every viewport brick below a listed one.
  void UpdateViewports();
  // Appends the viewport's rectangle in screen pixels, then its child
  // viewports.
  void AddViewport(VKViewport *vp);
  // A viewport brick that goes: the list's entries for it keep their
  // rectangles but refer to no viewport (and so to no camera).
  void ForgetViewport(VKViewport *vp);

  // A string drawn with a tile font through RenderSprite: one sprite per
  // character, the glyph tile k = character - m_nAsciiOffset of the font's
  // texture, x advancing by the tile width + m_nDeltaX and y by m_nDeltaY.
  // Nothing for a font without tile size or without a tile per row.
  void RenderText(int x, int y, const char *s, VKFontProps *font);
  // The same with a proportional font: glyph k starts m_Starts[k] texels
  // further right and is m_Widths[k] wide (the tile width when not
  // positive or not given). Colour, priority, render setting and alpha come
  // from the sprite template when given, else from the font.
  void RenderPptText(int x, int y, const char *s, VKPptFontProps *font, VKSpriteProps *sprite);

  // The view slopes of a field of view on a w x h screen (GetAspect's rule).
  static void AspectOf(float fov, int w, int h, float ratio, float &ax, float &ay);

  // Reads the render-property chunk of a level file (the loader has entered
  // it): an ARPS sub-chunk of this renderer's class sets the game's screen
  // size; other sub-chunks and other renderers' properties are skipped.
  void LoadProps(VKFile &file);

  // The per-frame text and polygon lists, carved from one 32 KB heap that
  // every frame end empties (ClearTemp). A text entry is the next entry, x,
  // y and the characters with their terminator, rounded up to the heap's
  // 8-byte blocks; new entries go to the head, so a frame's strings are
  // drawn in reverse order of queuing. What does not fit is dropped.
  static constexpr unsigned int kRenderHeapSize = 32768;
  static constexpr unsigned int kPrintfReserve = 260;
  struct TextEntry {
    TextEntry *next;
    int32_t x, y;
    char *Text() { return reinterpret_cast<char *>(this + 1); }
  };
  struct PolyEntry {
    PolyEntry *next;
    int *Data() { return reinterpret_cast<int *>(this + 1); }
  };
  static VKHeap m_RenderHeap;
  static TextEntry *m_TextList;
  static PolyEntry *m_PolyList;

  // Creates the render console and the text heap (once).
  static void InitTemp();
  static void ClearTemp();
  void PutText0(int x, int y, const char *s);
  void PutText(int x, int y, const char *fmt, ...) __attribute__((format(printf, 4, 5)));
  // Draws the consoles, then the polygon list, then the text list.
  void RenderTextList();

 protected:
  void DeleteViewports();
};

// The render console: a ring of text lines that debug code prints into and
// that is drawn over the picture.
class VKRenderConsole {
 public:
  int cl = 0;             // current line
  int cc = 0;             // characters still free on it
  char *cp = nullptr;     // write position
  char *buf = nullptr;    // maxl lines of llen bytes
  int maxl = 0, maxc = 0, llen = 0;
  int lastl = 0;          // line at which the latest print began
  int lastcnt = 0;        // frames left to show the latest print
  int showmode = -1;      // 0 hidden, > 0 the last numl lines, < 0 recent prints only
  int showcnt = 128;      // frames a print stays visible
  int numl = 0;           // lines shown
  int x0 = 24, y0 = 32;   // text origin
  int ystep = 16;         // line pitch
  int showtl = 5;         // minimum lines of a recent print
  VKRenderConsole *next = nullptr;

  VKRenderConsole(int lines, int chars);
  ~VKRenderConsole();
  VKRenderConsole(const VKRenderConsole &) = delete;
  VKRenderConsole &operator=(const VKRenderConsole &) = delete;

  void PutText0(const char *s);
  // Queues the lines to show into the render system's text list.
  void Render();
  char *Line(int i) { return buf + (size_t)i * (size_t)llen; }
};

extern VKRenderConsole *vkRendCon;
extern VKRenderConsole *vkRenderConsoleList;
void VKRenderConsole__PutText0(const char *s);
void VKRenderConsole__PutText(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

void VKRenderSystem__PutText0(int x, int y, const char *s);
void VKRenderSystem__PutText(int x, int y, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
// Reserves n ints in this frame's polygon list; null when n < 1 or full.
int *VKRenderSystem__AddPoly(int n);

extern VKRenderSystem *vkRenderSystemList;

// The game object's render system, or null when there is none.
VKRenderSystem *VKGetRenderSystem();

// The render system that runs without a screen: every operation keeps the
// base result. It registers itself like any render system.
class VKNullRenderSystem : public VKRenderSystem {};
