// The text board: a model built in code of dispw x disph character cells,
// each a quad textured from a font sheet, drawn over a background. A board
// lays its text out by words into lines and pages, centres it, and brings
// it in and out with a wave-and-fade animation. The dialogue driver makes
// one (marked generated) that hangs on the camera; level data and the front
// end place others.
//
// Time: the animation advances one step per executed frame.
#pragma once
#include <cstdint>

#include "GAME/fx/qvmodel.h"
#include "VK/vkbricks.h"

class JQSaveMySoul;

// One laid-out line: its first character in the text (null ends the text)
// and its number of characters.
struct LINETEXT {
  char *start;
  int32_t len;
};

// The text property of a language of a template that has one per
// language (text, text1 .. text9): textN for 1 to 9, text for any other.
template <class Props>
VKPropText &JQLanguageText(Props &p, int language) {
  VKPropText *per[10] = {&p.text, &p.text1, &p.text2, &p.text3, &p.text4,
                         &p.text5, &p.text6, &p.text7, &p.text8, &p.text9};
  return language >= 1 && language <= 9 ? *per[language] : p.text;
}

// Those ten texts as entries of a field list.
#define JQ_LANGUAGE_TEXT_FIELDS(X) \
  X(VKPropText, text)              \
  X(VKPropText, text1)             \
  X(VKPropText, text2)             \
  X(VKPropText, text3)             \
  X(VKPropText, text4)             \
  X(VKPropText, text5)             \
  X(VKPropText, text6)             \
  X(VKPropText, text7)             \
  X(VKPropText, text8)             \
  X(VKPropText, text9)

// "text" defaults to "TEXT" (set in the constructor).
#define JQ_TEXTMODEL_FIELDS(X)     \
  X(VKPropResource, forematerial)  \
  X(VKPropResource, backmaterial)  \
  X(VKPropID, m_Font)              \
  X(VKPropIntList, m_HorzAlign, 0) \
  JQ_LANGUAGE_TEXT_FIELDS(X)       \
  X(VKPropInt, dispw, 21)          \
  X(VKPropInt, disph, 13)          \
  X(VKPropInt, charw, 64)          \
  X(VKPropInt, charh, 64)          \
  X(VKPropReal, screenposx)        \
  X(VKPropReal, screenposy)        \
  X(VKPropReal, colr, 1.0f)        \
  X(VKPropReal, colg, 1.0f)        \
  X(VKPropReal, colb, 0.7f)        \
  X(VKPropReal, backrate, 0.3f)    \
  X(VKPropReal, contrast, 0.25f)   \
  X(VKPropResource, testmaterial)

#define JQ_TEXTMODEL_PARAMS(X)                                                                                  \
  X(VKPropReal, param1, 0.22f) X(VKPropReal, param2, 0.32f) X(VKPropReal, param3, 6.0f)                         \
  X(VKPropReal, param4, 24.0f) X(VKPropReal, param5, -0.2f) X(VKPropReal, param6, 0.03f)                        \
  X(VKPropReal, param7, 5.0f) X(VKPropReal, param8, -0.3f) X(VKPropReal, param9, 5.0f)                          \
  X(VKPropReal, param10, 12.0f) X(VKPropReal, param11, 0.22f) X(VKPropReal, param12, 0.05f)                     \
  X(VKPropReal, param13, 0.02f) X(VKPropInt, param14, 30) X(VKPropInt, param15, 30) X(VKPropInt, param16, 20)

class JQTextModelProps : public QVVirtualModelProps {
 public:
  VKPropRenderSet m_renderflags;  // also in the instance
  JQ_TEXTMODEL_FIELDS(VK_FIELD_DECLARE)
  JQ_TEXTMODEL_PARAMS(VK_FIELD_DECLARE)
  float gapx = 0.0f, gapy = 0.0f;  // set by the dialogue driver
  int32_t generated = 0;            // 1 on boards the dialogue driver makes

  JQTextModelProps();
  VKPropText &TextOf(int language) { return JQLanguageText(*this, language); }
};

class JQTextModel : public QVVirtualModel {
 public:
  static constexpr int kFontSheet = 512;  // sheet size without a texture

  int32_t align = 0, style = 0;  // set by the owner
  int32_t activated = 0;
  VKMesh *mymesh = nullptr;
  VKPropRenderSet m_renderflags;
  VKHandle parentcsavo = 0;  // the camera a generated board hangs on
  JQTextModelProps *myprops = nullptr;
  VKTexture *texture1 = nullptr, *texture2 = nullptr, *texturetest = nullptr;
  VKVect *vlist = nullptr;
  VKColorRGB *clist = nullptr;
  VKTexPos *tlist = nullptr;
  VKColorRGB *backclist = nullptr;  // background vertex colours (owned)
  VKVect *savedvertices = nullptr;  // vertex positions as built (owned)
  int32_t state = 0, prevstate = 0, count = 0;
  int32_t forcedvertexcolor = 0;
  int32_t dispw = 0, disph = 0, charw = 0, charh = 0;
  int32_t tgaw = kFontSheet, tgah = kFontSheet;
  float screenposx = 0, screenposy = 0, screendist = 0.1f;
  float ustep = 0, vstep = 0;
  int32_t tgacharcolumns = 0;
  float csizex = 1, csizey = 1, csize = 1, modelsize = 0;
  int32_t screensizex = 0, screensizey = 0;
  int32_t dispcharnum = 0;
  LINETEXT *linetext = nullptr, *linetext2 = nullptr;  // disph records each (owned)
  char *savetext = nullptr;                             // owned
  char *textremain = nullptr;
  float colr = 1, colg = 1, colb = 1;
  float wavephase = 0, wavespeed = 0, wavelambda = 0, waveamp = 0;
  float transparency = 0;
  int32_t fadetype = 0;
  float prevfade = 0, fade = 0, fadespeed = 0;
  int32_t restart = 0;
  float fadeoffspeed = 0;
  int32_t fadeofftime = 0;
  float wavespeedst = 0;
  float V_TMWAVESPEEDST = 0, V_TMWAVESPEEDSTREST = 0, V_TMWAVEAMPST = 0, V_TMWAVELAMBDAST = 0;
  float V_TMWAVESPEED = 0, V_TMWAVEAMP = 0, V_TMWAVELAMBDA = 0;
  float V_TMWAVESPEEDEND = 0, V_TMWAVEAMPEND = 0, V_TMWAVELAMBDAEND = 0;
  float V_TMFADEON2SPEED = 0, V_TMFADEOFF1SPEED = 0, V_TMFADEOFF1SPEEDREST = 0;
  int32_t V_FADEONTIME = 0, V_FADEOFFTIME = 0, V_FADEOFFTIMEREST = 0;
  int32_t norender = 0;     // set by owners: draw nothing
  int32_t smsgenerated = 0;  // a camera keeper exists
  int32_t isjapanese = 0;
  char *virtualstring = nullptr;
  char *lastdisplayedstring = nullptr;

  JQTextModel();
  ~JQTextModel() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Render(VKMatrix &m) override;
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  // Lays the board out from its template and builds its mesh (also on
  // every restart).
  void Init(VKBrickProps *props) override;
  using QVVirtualModel::Init;
  void BuildModell() override;

  // A new text (the template's text of the current language for ""), or
  // null to fade the board out; returns what did not fit the first page.
  char *Reset(char *text);
  char *Start(char *text);
  int Stop();
  char *GetTextRemain() const { return textremain; }
  // Points quad `box` at glyph c ('@' shows the blank); returns the glyph's
  // sheet row times the cells per row. Nothing outside the board.
  int SetBox(int box, unsigned char c);
  // Places quad `box` in the grid at (col, row) with half-cell offsets.
  void SetBox(int box, int col, int row, unsigned char c, int hoff, int voff);
  // Places quad `box` at the running x of a proportional line.
  void SetBox(int box, float &x, float y, unsigned char index, int start, int width);
  // Lays a text out into `lines` (rewriting "\n" in place); returns the
  // part that did not fit, or null.
  char *FormatText(char *text, LINETEXT *lines);
  static int ChrInStr(char c, const char *set);
  static int ChrInStr(short c, const char *set);
  void DisplayOn() {}
  void DisplayOff() {}
  // Moves the vertices as built by a wave from the centre and colours them.
  void WaveMesh(float amplitude, float lambda, float phase);

  // The first row of nl lines on a board of disph rows by the vertical
  // alignment (integer divisions truncate toward zero).
  static int32_t FirstRow(int32_t align, int32_t disph, int32_t nl);
  // A board that cannot lay anything out: cells or sizes below 1.
  bool Inert() const { return dispw < 1 || disph < 1 || charw < 1 || charh < 1; }

 private:
  void FreeBuffers();
  int SetGlyph(int box, int index);
  void SetConstants();
  void SetBackColors(float level);
  JQTextModelProps *Props();
};

using JQTextModelFactory = VKBuiltinBrickFactory<JQTextModel, JQTextModelProps>;
extern JQTextModelFactory JQTextModelFactoryInstance;

// Whether the pause screen keeps text boards from being drawn (a screenshot
// of the pause state). Null until the front end provides it: boards are
// then always drawn.
extern int (*jqBoardsHiddenByPause)();
