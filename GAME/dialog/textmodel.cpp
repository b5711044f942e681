// The text board: layout, mesh, animation and drawing.
#include "GAME/dialog/textmodel.h"

#include <cmath>
#include <cstring>

#include "GAME/core/creaturekit.h"
#include "GAME/dialog/textacts.h"
#include "VK/vkcamera.h"
#include "VK/vkfont.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkrender.h"
#include "VK/vktex.h"
#include "platform/ee/trace.h"

// Lays a text out as lines on a board of character cells, gives each character a textured quad,
// and animates and draws the result. Start puts a text into the template's property; Init splits
// it into lines and sizes the mesh by the characters found; OnActivate fixes the cell size, has
// BuildModell fill the quads and keeps a copy of the vertices. Execute then steps a state machine
// through fading in, standing and fading out, and WaveMesh bends the kept copy into the live
// vertices. Init must run before OnActivate, because the vertex count and line records come from
// it. The fields state, prevstate and restart carry requests from Start and Stop to Execute and
// Render.
JQTextModelFactory JQTextModelFactoryInstance("JQTextModel", &QVVirtualModelFactoryInstance);
int (*jqBoardsHiddenByPause)() = nullptr;

VK_PROP(JQTextModel, VKPropRenderSet, m_renderflags)
VK_REGISTER_TEMPLATE_FIELDS(JQTextModel, JQ_TEXTMODEL_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQTextModel, JQ_TEXTMODEL_PARAMS)

namespace {

// Without a game the language is 0, for which TextOf gives the plain text property.
int Language() { return vkpGame ? vkpGame->m_Language : 0; }

// The first texture of a material resource, or null.
VKTexture *FirstTexture(const VKPropResource &mat, int phase = 0) {
  VKMaterial *m = VKMaterialOf(mat.m_ID.GetRes());
  return m && m->GetNumPhases() > phase ? m->GetTexture(phase) : nullptr;
}

// The caller owns the copy and must release it with delete[].
char *CopyText(const char *s) {
  size_t n = std::strlen(s) + 1;
  char *c = new char[n];
  std::memcpy(c, s, n);
  return c;
}

// x less its whole turns of 2 pi (truncated toward zero).
float LessWholeTurns(float x) { return x - 2.0f * VK_PI * std::trunc(x / (2.0f * VK_PI)); }

// A grey byte of a level on the board's scale: up to 1.0 on 0..1, above it
// on 0..255.
uint8_t Grey(float level, float scaleFrom) {
  // Both scales end near 128: 1.0 * 128 and 255 * 0.502. The scale is chosen by scaleFrom and not
  // by level, so a 0..255 value that fades below 1.0 does not jump to the other scale. A rate of
  // 0.3 at full level gives 38.
  return VKTruncToByte(scaleFrom <= 1.0f ? level * 128.0f : level * 0.502f);
}

}  // namespace

// --- template ------------------------------------------------------------------------

JQTextModelProps::JQTextModelProps() {
  m_renderflags = VKRS_GLOW_TEXTURED;
  JQ_TEXTMODEL_FIELDS(VK_FIELD_DEFAULT)
  text.Set("TEXT");
  JQ_TEXTMODEL_PARAMS(VK_FIELD_DEFAULT)
}

// --- the board -----------------------------------------------------------------------

JQTextModel::JQTextModel() { m_renderflags = VKRS_GLOW_TEXTURED; }

JQTextModel::~JQTextModel() {
  FreeBuffers();
  delete[] virtualstring;
  delete[] lastdisplayedstring;
}

VKBrickFactory *JQTextModel::GetBrickFactory() { return &JQTextModelFactoryInstance; }
VKBrickFactory *JQTextModel::Factory() { return &JQTextModelFactoryInstance; }

JQTextModelProps *JQTextModel::Props() {
  VKBrickProps *t = GetProps();
  // The type check has to come before the cast: a template of another type, or a factory without a
  // type yet, gives null, which callers treat as a board without a layout.
  if (!t || !JQTextModelFactoryInstance.m_nType || !t->IsDerivedFrom(JQTextModelFactoryInstance.m_nType))
    return nullptr;
  return static_cast<JQTextModelProps *>(t);
}

// Each pointer is nulled after its release, so OnDeactivate and the destructor can both call this.
// textremain may point into savetext and must go with it. A null linetext is also what tells
// OnActivate to lay the text out again.
void JQTextModel::FreeBuffers() {
  VKMesh::FreeArray(backclist);
  backclist = nullptr;
  delete[] linetext;
  delete[] linetext2;
  linetext = linetext2 = nullptr;
  delete[] savetext;
  savetext = nullptr;
  delete[] savedvertices;
  savedvertices = nullptr;
  textremain = nullptr;
}

// Gives a position counted from 1, so 0 can mean not found: 'b' in "abc" gives 2. A null set and a
// zero character both give 0.
int JQTextModel::ChrInStr(char c, const char *set) {
  for (int i = 0; set && set[i]; i++)
    if (set[i] == c) return i + 1;
  return 0;
}

// Set bytes are compared unsigned, so codes 128 to 255 match even where char is signed. A negative
// short becomes a value above 255 and matches nothing.
int JQTextModel::ChrInStr(short c, const char *set) {
  for (int i = 0; set && set[i]; i++)
    if ((unsigned char)set[i] == (unsigned short)c) return i + 1;
  return 0;
}

// --- layout ----------------------------------------------------------------------------

// len counts the characters after a line's first one; the line's end (a
// line feed, a carriage return, or the end of the text) counts the first.
char *JQTextModel::FormatText(char *text, LINETEXT *lines) {
  if (!text || !lines || Inert()) return nullptr;
  for (char *p = text; *p; p++) {
    // The two characters become a line feed and a blank, so the text keeps its length and can be
    // rewritten in place. The blank then leads the next line and is skipped there.
    if (p[0] == '\\' && p[1] == 'n') {
      p[0] = '\n';
      p[1] = ' ';
      p++;
    } else if (*p == '\t') {
      *p = ' ';
    }
  }
  int32_t line = 0, len = 0, brk = -1;
  bool inLine = false;
  char *p = text;
  while (*p) {
    char c = *p;
    if (!inLine) {
      // Blanks and line ends between lines are dropped, so "a\n\nb" takes two rows and not three.
      if (c == ' ' || c == '\n' || c == '\r') {
        p++;
        continue;
      }
      lines[line].start = p;
      lines[line].len = 0;
      len = 0;
      brk = -1;
      inLine = true;
      p++;
      continue;
    }
    if (c == '\n' || c == '\r') {
      lines[line].len = len + 1;
      inLine = false;
      p++;
      // The board is full, so the rest of the text is handed back. After a final line feed that
      // rest is an empty string, not null.
      if (++line == disph) return p;
      continue;
    }
    // Tested before the count goes up, so a blank right after a full line still serves as the
    // break: with dispw 5, "abcde fg" gives "abcde" and "fg".
    if (c == ' ' && len < dispw) brk = len;
    len++;
    if (len >= dispw) {
      // brk + 1 is both the blank's offset in the line and the number of characters before it.
      // With dispw 5, "ab cdefg" has brk 1 when e overflows: the line is "ab", and reading resumes
      // at the blank, so "cdefg" is scanned again as the next line.
      if (brk > 0) {
        lines[line].len = brk + 1;
        p = lines[line].start + brk + 1;  // the blank: a separator between lines
      } else {
        lines[line].len = len;  // a hard cut: this character starts the next line
      }
      inLine = false;
      if (++line == disph) return p;
      continue;
    }
    p++;
  }
  // line is still below disph here, as a full board has returned above. A text that ends between
  // lines leaves a record of length 1 with its start unchanged, which is null in a cleared list
  // and ends it for BuildModell.
  if (inLine)
    lines[line].len = len + 1;
  else
    lines[line].len += 1;
  return nullptr;
}

// --- initialising ------------------------------------------------------------------------

void JQTextModel::Init(VKBrickProps *props) {
  // A restart keeps the brick's own flag word (set by the level at run time).
  int32_t flags = m_nFlags;
  bool again = myprops != nullptr;
  // Called with null, this skips the base set-up and lays the text out again from the template
  // already in place.
  if (props) VKBrick::Init(props);
  if (again) m_nFlags = flags;
  myprops = Props();
  delete[] linetext;
  delete[] linetext2;
  linetext = linetext2 = nullptr;
  textremain = nullptr;
  // Cleared before the early returns, so a board without a template or with unusable sizes has no
  // vertices or triangles to work on.
  m_NumVert = m_NumTri = m_NumTriSet = m_NumMaterial = 0;
  if (!myprops) return;
  // At most kTRCountMax letters a line and lines a board: the letter count
  // below stays far from wrapping.
  dispw = TRBoundCount(this, "dispw", myprops->dispw, kTRCountMax);
  disph = TRBoundCount(this, "disph", myprops->disph, kTRCountMax);
  dispcharnum = dispw * disph;
  texture1 = FirstTexture(myprops->forematerial);
  texture2 = FirstTexture(myprops->backmaterial);
  // Without a background material, the second phase of the character material stands in for it.
  if (!texture2) texture2 = FirstTexture(myprops->forematerial, 1);
  texturetest = FirstTexture(myprops->testmaterial);
  charw = myprops->charw;
  charh = myprops->charh;
  tgaw = texture1 && texture1->width > 0 ? texture1->width : kFontSheet;
  tgah = texture1 && texture1->height > 0 ? texture1->height : kFontSheet;
  // Must come before the divisions by charw and the allocations by disph, which need values of at
  // least 1.
  if (Inert()) return;
  // With the default 64-pixel cells on a 512-pixel sheet, a step is 0.125 and a sheet row holds 8
  // glyphs.
  ustep = (float)charw / (float)tgaw;
  vstep = (float)charh / (float)tgah;
  tgacharcolumns = tgaw / charw;
  // The trailing () zeroes the records. FormatText fills just the lines it needs, and the first
  // null start marks the end.
  linetext = new LINETEXT[(size_t)disph]();
  linetext2 = new LINETEXT[(size_t)disph]();
  VKPropText &t = myprops->generated ? myprops->text : myprops->TextOf(Language());
  // The records point into the property's own text, which FormatText also rewrites, so that text
  // has to stay in place until BuildModell has read it.
  textremain = FormatText(t.m_pText, linetext);
  // One quad per character laid out: lines of 5 and 3 characters need 8 quads, 32 vertices and 16
  // triangles. A line starting with "@tb@" asks for every cell instead, 273 on a 21 x 13 board.
  // BuildModell repeats this test, and the two must agree or it would run out of quads.
  int32_t sum = 0;
  bool grid = false;
  for (int32_t i = 0; i < disph; i++) {
    sum += linetext[i].len;
    if (linetext[i].start && linetext[i].len >= 4 && !std::strncmp(linetext[i].start, "@tb@", 4)) grid = true;
  }
  dispcharnum = grid ? dispw * disph : sum;
  // At least one quad, so the mesh arrays do not have a size of zero.
  if (dispcharnum < 1) dispcharnum = 1;
  m_NumMaterial = 2;
  m_NumTri = dispcharnum * 2;
  m_NumVert = dispcharnum * 4;
  m_NumTriSet = dispcharnum;
  // The base Init runs after the counts are set, and the vertex arrays are picked up after it.
  QVVirtualModel::Init();
  mymesh = OwnMesh() ? GetMesh() : nullptr;
  vlist = m_pVertPos;
  clist = m_pVertRGB;
  tlist = m_pVertUV;
  if (mymesh) {
    if (VKMaterial *m0 = mymesh->GetMaterial(0); m0 && texture1) m0->SetNextPhase(texture1->GetCacheID());
    if (VKMaterial *m1 = mymesh->GetMaterial(1); m1 && texture2) m1->SetNextPhase(texture2->GetCacheID());
  }
}

// --- glyph quads ------------------------------------------------------------------------

// The texture corners of quad `box` on the sheet cell of glyph `index`;
// returns the cell's sheet row.
int JQTextModel::SetGlyph(int box, int index) {
  // A cell wider than the sheet gives 0 columns; 1 is used then to avoid a division by zero. With
  // 8 columns, index 33 is row 4, column 1, so u is 0.125 and v is 0.5.
  int cols = tgacharcolumns > 0 ? tgacharcolumns : 1;
  int row = index / cols, col = index % cols;
  float u = (float)col * ustep, v = (float)row * vstep;
  VKTexPos *t = m_pVertUV + 4 * box;
  // Corner order is lower left, lower right, upper left, upper right, the same as the positions
  // set by the SetBox overloads. v grows down the sheet, so the lower corners take v + vstep.
  t[0] = {u, v + vstep};
  t[1] = {u + ustep, v + vstep};
  t[2] = {u, v};
  t[3] = {u + ustep, v};
  return row;
}

int JQTextModel::SetBox(int box, unsigned char c) {
  if (box < 0 || box >= dispcharnum || !m_pVertUV || Inert()) return 0;
  // Glyphs start at code 32, so 'A' (65) is index 33 and, with 8 columns, returns 32. The mask
  // wraps codes below 32 to the top of the byte range.
  return SetGlyph(box, c == '@' ? 0 : (c - 32) & 0xFF) * tgacharcolumns;
}

void JQTextModel::SetBox(int box, int col, int row, unsigned char c, int hoff, int voff) {
  if (box < 0 || box >= dispcharnum || !m_pVertPos || !m_pVertUV || Inert()) return;
  float w = csizex / 2.0f, h = csizey / 2.0f;
  // The board is centred on the origin and rows count down from the top. hoff and voff are in half
  // cells: with 21 columns of width 1, column 10 with hoff 1 lands at -10.5 + 0.5 + 10 = 0.
  float x = -(float)dispw * w + (float)hoff * w + (float)col * csizex;
  float y = -(float)disph * h + (float)voff * h + (float)(disph - (row + 1)) * csizey;
  VKVect *p = m_pVertPos + 4 * box;
  p[0] = {x - w, y - h, 0, 0};
  p[1] = {x + w, y - h, 0, 0};
  p[2] = {x - w, y + h, 0, 0};
  p[3] = {x + w, y + h, 0, 0};
  // '@' is written for a blank, so '~' takes over as the way to show an at sign.
  if (c == '@')
    c = ' ';
  else if (c == '~')
    c = '@';
  SetGlyph(box, (int)c - 32);
}

void JQTextModel::SetBox(int box, float &x, float y, unsigned char index, int start, int width) {
  if (box < 0 || box >= dispcharnum || !m_pVertPos || !m_pVertUV || Inert()) return;
  // Widths are in sheet pixels and are divided by the cell width. A glyph 28 wide in a 64-pixel
  // cell makes a quad 0.4375 wide and moves x on by 0.5, the 4-pixel gap included; BuildModell
  // counts the same gap when it measures a line.
  float w = (float)width / (float)charw, h = csizey / 2.0f;
  VKVect *p = m_pVertPos + 4 * box;
  p[0] = {x, y - h, 0, 0};
  p[1] = {x + w, y - h, 0, 0};
  p[2] = {x, y + h, 0, 0};
  p[3] = {x + w, y + h, 0, 0};
  int cols = tgacharcolumns > 0 ? tgacharcolumns : 1;
  int srow = index / cols, scol = index % cols;
  // start is the glyph's pixel offset inside its sheet cell: start 16 and width 32 in a 64-pixel
  // cell cut out the part from a quarter to three quarters.
  float u0 = ((float)scol + (float)start / (float)charw) * ustep, u1 = u0 + w * ustep, v = (float)srow * vstep;
  VKTexPos *t = m_pVertUV + 4 * box;
  t[0] = {u0, v + vstep};
  t[1] = {u1, v + vstep};
  t[2] = {u0, v};
  t[3] = {u1, v};
  x += (float)(width + 4) / (float)charw;
}

// On 13 rows with 3 lines, alignment 1 gives row 10, so the last line sits on the bottom row.
// Alignments 2 and 3 first get 11, are pulled back to 10 to fit, then raised by 1 to row 9. Other
// values centre the block and give row 5.
int32_t JQTextModel::FirstRow(int32_t align, int32_t disph, int32_t nl) {
  int32_t row;
  if (align == 1) {
    row = disph - nl / 2 - disph / 6;
    if (row + nl > disph) row = disph - nl;
  } else if (align == 2 || align == 3) {
    row = disph - nl / 2 - disph / 8;
    if (row + nl > disph) row = disph - nl;
    row -= (int32_t)((float)disph * 0.15f);
  } else {
    row = disph / 2 - nl / 2;
  }
  return row;
}

// --- building the mesh -------------------------------------------------------------------

void JQTextModel::BuildModell() {
  if (!m_pVertPos || !m_pTriSet || !m_pTri || !myprops || Inert()) return;
  VKColorRGB col = {VKColorByte(myprops->colr), VKColorByte(myprops->colg), VKColorByte(myprops->colb), 128};
  for (int32_t q = 0; q < dispcharnum; q++) {
    VKTriSet &s = m_pTriSet[q];
    s.m_nMaterial = 0;
    s.m_nFirstVert = 4 * q;
    s.m_nNumVert = 4;
    s.m_nFirstTri = 2 * q;
    s.m_nNumTri = 2;
    int32_t v = 4 * q;
    // The two triangles share the edge between corners 1 and 2 and have the same winding, so both
    // face the same way.
    m_pTri[2 * q] = {v, v + 2, v + 1};
    m_pTri[2 * q + 1] = {v + 1, v + 2, v + 3};
    if (m_pVertRGB)
      for (int k = 0; k < 4; k++) m_pVertRGB[v + k] = col;
  }
  m_RenderSetting = (int32_t)m_renderflags;

  int32_t nl = 0;
  while (nl < disph && linetext[nl].start) nl++;
  int32_t row = FirstRow(align, disph, nl);
  // Makes up for the halves lost in FirstRow's integer divisions. On 13 rows, 3 lines start at row
  // 5 and need one half cell to centre on y = 0, while 2 lines also start at row 5 and need none.
  int32_t hr = disph % 2 == 0 ? (nl % 2 ? 2 : 1) : (nl & 1);

  bool grid = false;
  for (int32_t i = 0; i < nl && !grid; i++)
    grid = linetext[i].len >= 4 && !std::strncmp(linetext[i].start, "@tb@", 4);
  // Runs on across the lines, one quad per character, matching the count made in Init.
  int32_t q = 0;
  if (grid) {
    // Random capitals in every cell, one draw of the generator each.
    for (int32_t r = 0; r < disph; r++)
      for (int32_t c = 0; c < dispw; c++) SetBox(q++, c, r, (unsigned char)(VKNextRandom() % 24 + 65), 1, 1);
  } else {
    // Stays null unless m_Font names an object of the proportional font type; the characters then
    // go into fixed cells.
    VKPptFontProps *font = nullptr;
    if (VKBaseProps *f = vkpGame ? vkpGame->GetMapObj(myprops->m_Font) : nullptr;
        f && VKPptFontFactoryInstance.m_nType && f->IsDerivedFrom(VKPptFontFactoryInstance.m_nType))
      font = static_cast<VKPptFontProps *>(f);
    for (int32_t i = 0; i < nl; i++) {
      const LINETEXT &l = linetext[i];
      if (!font) {
        int32_t first = dispw / 2 - l.len / 2;
        // The same half-cell correction across the line: on 21 columns, 4 characters start at
        // column 8 and need two halves, 5 characters also start at 8 and need one.
        int32_t hc = dispw % 2 == 0 ? (l.len % 2 == 0 ? 1 : 0) : (l.len % 2 ? 1 : 2);
        for (int32_t k = 0; k < l.len; k++) SetBox(q++, first + k, row + i, (unsigned char)l.start[k], hc, hr);
        continue;
      }
      // A proportional font: glyph widths from the font, the line placed by
      // the horizontal alignment; characters the font has no width for are
      // left out.
      auto glyph = [&](unsigned char c) -> int32_t {
        if (!isjapanese) {
          if (c == '@')
            c = ' ';
          else if (c == '~')
            c = '@';
        }
        int32_t k = (int32_t)c - 32;
        // Both lists are checked because the start and the width are each read by this index.
        return k >= 0 && k < font->m_Widths.GetCount() && k < font->m_Starts.GetCount() ? k : -1;
      };
      float width = 0;
      for (int32_t k = 0; k < l.len; k++)
        if (int32_t g = glyph((unsigned char)l.start[k]); g >= 0) width += (float)(font->m_Widths[g] + 4);
      float scale = csizex / (float)charw;
      // Alignment 1 begins at the left edge, 2 ends at the right edge, and other values centre the
      // line.
      float x = myprops->m_HorzAlign == 1   ? -(float)dispw * csizex / 2.0f
                : myprops->m_HorzAlign == 2 ? (float)dispw * csizex / 2.0f - width * scale
                                            : -width * scale / 2.0f;
      float y = -(float)disph * csizey / 2.0f + (float)hr * csizey / 2.0f + (float)(disph - (row + i + 1)) * csizey;
      for (int32_t k = 0; k < l.len; k++) {
        int32_t g = glyph((unsigned char)l.start[k]);
        if (g < 0) {
          // A character left out still uses up its quad, which keeps quad numbers in step with
          // characters.
          q++;
          continue;
        }
        SetBox(q++, x, y, (unsigned char)g, font->m_Starts[g], font->m_Widths[g]);
      }
    }
  }
  m_DynamicLights = (int32_t)myprops->m_DynamicLights;
  m_StaticLights = (int32_t)myprops->m_StaticLights;
}

// --- showing a text ------------------------------------------------------------------------

char *JQTextModel::Reset(char *text) {
  Start(text);
  return textremain;
}

int JQTextModel::Stop() {
  fadetype = 4;
  // Once the board has begun to show, state 1 makes Execute fade it out. restart is left alone, so
  // a text already waiting still comes in afterwards.
  if (state != 0) state = 1;
  return 1;
}

// Null takes the board down. A generated board that is showing keeps its old text until that has
// faded, and the new one is only measured here to find what remains. In other cases the board is
// laid out again at once. A missing template gives null.
char *JQTextModel::Start(char *text) {
  if (!text) {
    fadetype = 4;
    if (state == 0 || (state == 1 && prevstate == 0)) {
      // Nothing on the board yet: the old text has faded out and a new one
      // waits to come in (state 0, restart 1), or the new one is laid out
      // and about to fade in (state 1 after a restart). Taken down now,
      // the board stays down; the waiting text would otherwise come in
      // after all and stand with nobody left to clear it.
      state = 0;
      restart = 0;
    } else {
      state = 1;
      // Unlike 1, the value 2 is cleared by Execute in state 1, so no new text follows the fade.
      restart = 2;
    }
    return nullptr;
  }
  myprops = Props();
  if (!myprops) return nullptr;
  VKPropText &prop = myprops->generated ? myprops->text : myprops->TextOf(Language());
  const char *chosen = *text ? text : myprops->TextOf(Language()).m_pText;
  // Copied before savetext is released and the property is set, since the text passed in may lie
  // in either: the remainder returned for the next page does.
  char *copy = CopyText(chosen ? chosen : "*");
  delete[] savetext;
  savetext = copy;
  prop.Set(savetext);
  if (myprops->generated && state != 0) {
    restart = 1;
    fadetype = 2;
    if (linetext2) {
      // Old records must be cleared, as FormatText writes just the lines it uses. Laying out in
      // savetext leaves textremain valid until the next Start or FreeBuffers.
      for (int32_t i = 0; i < disph; i++) linetext2[i] = {nullptr, 0};
      textremain = FormatText(savetext, linetext2);
    } else {
      textremain = nullptr;
    }
    return textremain;
  }
  // OnActivate returns at once while activated is set, so a board that is up has to be taken down
  // before it can rebuild its mesh for the new text.
  if (activated) {
    Deactivate();
    Init(GetProps());
    Activate();
  } else {
    Init(GetProps());
    delete[] savetext;
    savetext = nullptr;
  }
  restart = 0;
  state = 1;
  fadetype = 4;
  return textremain;
}

// --- activation ------------------------------------------------------------------------------

void JQTextModel::SetConstants() {
  // Style 2 has zero amplitude throughout, so its letters stay in place and just fade, over 7
  // frames.
  if (style == 2) {
    V_TMWAVESPEEDST = V_TMWAVESPEEDSTREST = V_TMWAVEAMPST = 0;
    V_TMWAVELAMBDAST = 1;
    V_TMWAVESPEED = V_TMWAVEAMP = 0;
    V_TMWAVELAMBDA = 1;
    V_TMWAVESPEEDEND = V_TMWAVEAMPEND = 0;
    V_TMWAVELAMBDAEND = 1;
    V_TMFADEON2SPEED = V_TMFADEOFF1SPEED = V_TMFADEOFF1SPEEDREST = 0;
    V_FADEONTIME = V_FADEOFFTIME = V_FADEOFFTIMEREST = 7;
  } else if (style >= 3 && myprops) {
    V_TMWAVESPEEDST = myprops->param1;
    V_TMWAVESPEEDSTREST = myprops->param2;
    V_TMWAVEAMPST = myprops->param3;
    V_TMWAVELAMBDAST = myprops->param4;
    V_TMWAVESPEED = myprops->param5;
    V_TMWAVEAMP = myprops->param6;
    V_TMWAVELAMBDA = myprops->param7;
    V_TMWAVESPEEDEND = myprops->param8;
    V_TMWAVEAMPEND = myprops->param9;
    V_TMWAVELAMBDAEND = myprops->param10;
    V_TMFADEON2SPEED = myprops->param11;
    V_TMFADEOFF1SPEED = myprops->param12;
    V_TMFADEOFF1SPEEDREST = myprops->param13;
    // Frame counts divide: at least one frame each.
    V_FADEONTIME = myprops->param14 < 1 ? 1 : (int32_t)myprops->param14;
    V_FADEOFFTIME = myprops->param15 < 1 ? 1 : (int32_t)myprops->param15;
    V_FADEOFFTIMEREST = myprops->param16 < 1 ? 1 : (int32_t)myprops->param16;
  } else {
    // The same numbers as the defaults of param1 to param16, so style 3 with an untouched template
    // moves just like this one; a change here needs the same change there.
    V_TMWAVESPEEDST = 0.22f;
    V_TMWAVESPEEDSTREST = 0.32f;
    V_TMWAVEAMPST = 6;
    V_TMWAVELAMBDAST = 24;
    V_TMWAVESPEED = -0.2f;
    V_TMWAVEAMP = 0.03f;
    V_TMWAVELAMBDA = 5;
    V_TMWAVESPEEDEND = -0.3f;
    V_TMWAVEAMPEND = 5;
    V_TMWAVELAMBDAEND = 12;
    V_TMFADEON2SPEED = 0.22f;
    V_TMFADEOFF1SPEED = 0.05f;
    V_TMFADEOFF1SPEEDREST = 0.02f;
    V_FADEONTIME = V_FADEOFFTIME = 30;
    V_FADEOFFTIMEREST = 20;
  }
}

void JQTextModel::SetBackColors(float level) {
  if (!backclist || !myprops) return;
  // backrate also picks the scale in Grey, so a fading level does not alter how the rate is read.
  uint8_t g = Grey(myprops->backrate * level, myprops->backrate);
  for (int32_t i = 0; i < m_NumVert; i++) backclist[i] = {g, g, g, 128};
}

void JQTextModel::OnActivate() {
  if (activated) return;
  // A board taken down has dropped its line buffers: shown again, it lays
  // its text out anew (in the game's language of now).
  if (myprops && !linetext) Init(nullptr);
  myprops = Props();
  SetConstants();
  // Marked active even with nothing to build, so a later Deactivate and Start follow the usual
  // path.
  if (!myprops || Inert() || !OwnMesh()) {
    activated = 1;
    return;
  }
  const bool generated = myprops->generated != 0;
  if (generated) m_ExtRenderSetting = (int32_t)m_ExtRenderSetting | VKERS_HUD;
  if (restart) state = 1;
  restart = 0;
  // A previous state of 0 is what makes Execute treat state 1 as coming in and not going out.
  prevstate = 0;
  screendist = 0.1f;
  count = 100;
  VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  if (generated) {
    if (cam) {
      Link(cam);
      parentcsavo = VKHandleOf(cam);
    }
  } else {
    state = 1;
  }

  texture1 = FirstTexture(myprops->forematerial);
  tgaw = texture1 && texture1->width > 0 ? texture1->width : kFontSheet;
  tgah = texture1 && texture1->height > 0 ? texture1->height : kFontSheet;
  ustep = (float)charw / (float)tgaw;
  vstep = (float)charh / (float)tgah;
  tgacharcolumns = tgaw / charw;

  int w = 640, h = 480;
  if (VKRenderSystem *rs = vkpGame ? vkpGame->GetRenderSystem() : nullptr) rs->GetScreenDim(w, h);
  screensizex = w;
  screensizey = h;
  if (generated) {
    // 2 * distance * tan(half the angle) is the extent of the view at the board's distance, and
    // 0.9 leaves a margin. At 90 degrees and 640 x 480, modelsize is 0.18, and a 21 x 13 board
    // gets cells of about 0.0098 by 0.0101. Without a camera the cells shrink to nothing.
    float half = cam ? std::tan((float)cam->m_nFOV * 0.5f) : 0.0f;
    float mean = (float)(w + h) / 2.0f;
    modelsize = 2.0f * screendist * half * 0.9f;
    csizex = mean > 0 ? (float)w / mean * modelsize / (float)dispw : 0.0f;
    csizey = mean > 0 ? (float)h / mean * modelsize / (float)disph * 0.85f : 0.0f;
  } else {
    modelsize = (float)dispw;
    csizex = csizey = 1.0f;
  }
  csize = (csizex + csizey) / 2.0f;

  VKMesh::FreeArray(backclist);
  backclist = m_NumVert > 0 ? static_cast<VKColorRGB *>(VKMesh::AllocArray(sizeof(VKColorRGB) * (size_t)m_NumVert))
                            : nullptr;
  SetBackColors(1.0f);
  // Both start at 1, so the first step of a fade in, which restarts fade from 0, differs from
  // prevfade and recolours the board.
  prevfade = fade = 1.0f;
  colr = myprops->colr;
  colg = myprops->colg;
  colb = myprops->colb;
  BuildModell();
  CalcBounding();
  // Taken after BuildModell and before any wave. WaveMesh starts from this copy each frame, so
  // displacements do not add up.
  delete[] savedvertices;
  savedvertices = new VKVect[(size_t)m_NumVert];
  std::memcpy(savedvertices, m_pVertPos, sizeof(VKVect) * (size_t)m_NumVert);

  if (generated) {
    VKMatrix m;
    m.MakeIdentity();
    m.t.z = screendist;
    SetRelMatrix(m);
    InvalidatePos(0);
    if (JQSaveMySoul *keeper = JQSaveMySoul::CreateMe(nullptr, this)) {
      keeper->savedbrick = VKHandleOf(this);
      keeper->SetBaseCoeff();
    }
    smsgenerated = 1;
  }
  activated = 1;
}

void JQTextModel::OnDeactivate() {
  FreeBuffers();
  activated = 0;
}

// --- animation ----------------------------------------------------------------------------

void JQTextModel::Execute() {
  // States: 0 down, 1 choosing a direction, 2 waving in, 3 settling, 4 standing, 5 beginning to
  // leave, 6 and 7 waving out. From state 2 up, each call also advances the fade and the wave
  // phase after the switch.
  if (!myprops || Inert()) return;
  switch (state) {
    case 0:
      if (restart) {
        // The old text is gone, so the waiting one is laid out now. restart is still set when
        // OnActivate runs, which moves the board to state 1 for the next frame.
        if (activated) Deactivate();
        Init(GetProps());
        Activate();
        return;
      }
      break;
    case 1:
      if (restart == 2) restart = 0;
      if (fadetype == 2) {
        fadeoffspeed = V_TMFADEOFF1SPEEDREST;
        fadeofftime = V_FADEOFFTIMEREST;
      } else {
        fadeoffspeed = V_TMFADEOFF1SPEED;
        fadeofftime = V_FADEOFFTIME;
      }
      if (prevstate == 0) {
        wavespeed = V_TMWAVESPEEDST;
        waveamp = V_TMWAVEAMPST;
        wavelambda = V_TMWAVELAMBDAST;
        fade = 0;
        fadespeed = 1.0f / (float)V_FADEONTIME;
        // The start phase and the sign of the speed go with the progress test in state 2. Type 4
        // climbs from 2.6 to pi, type 2 falls from -2.8 to -pi, type 1 falls from pi to 0, and
        // type 3 climbs from just below 0.
        switch (fadetype) {
          case 1:
            wavephase = VK_PI;
            wavespeed = -wavespeed;
            break;
          case 2:
            wavephase = -2.8f;
            wavespeed = -V_TMWAVESPEEDSTREST;
            break;
          case 3: wavephase = -0.06f; break;
          case 4: wavephase = 2.6f; break;
          default: wavephase = 0; break;
        }
        state = 2;
      } else {
        state = 5;
      }
      break;
    case 2: {
      float progress = fadetype == 2   ? -wavephase / VK_PI
                       : fadetype == 1 ? 1.0f - wavephase / VK_PI
                       : fadetype == 3 ? wavephase / VK_PI + 1.0f
                                       : wavephase / VK_PI;
      if (progress >= 1.0f) state = 3;
      break;
    }
    case 3:
      // Each frame closes a fixed share of the gap to the standing values. With the defaults, the
      // amplitude falls from 6 to under 0.036 in 28 frames.
      wavespeed += (V_TMWAVESPEED - wavespeed) * V_TMFADEON2SPEED;
      waveamp += (V_TMWAVEAMP - waveamp) * V_TMFADEON2SPEED;
      wavelambda += (V_TMWAVELAMBDA - wavelambda) * V_TMFADEON2SPEED;
      if (waveamp < V_TMWAVEAMP * 1.2f) state = 4;
      break;
    case 4:
      if (restart) state = 1;
      break;
    case 5:
      fadespeed = fadeofftime > 0 ? -1.0f / (float)fadeofftime : -1.0f;
      // Set to full even if the board was still coming in, so the way out takes its whole number
      // of frames.
      fade = 1.0f;
      wavephase = VK_PI;
      state = 6;
      break;
    case 6:
      // The exact comparison works because the clamp further down sets fade to exactly 0. If the
      // last test in this case moves on to state 7 instead, that state makes the same check a
      // frame later.
      if (fade == 0.0f) state = 0;
      wavespeed += (V_TMWAVESPEEDEND - wavespeed) * fadeoffspeed;
      waveamp += (V_TMWAVEAMPEND - waveamp) * fadeoffspeed;
      wavelambda += (V_TMWAVELAMBDAEND - wavelambda) * fadeoffspeed;
      if (!(waveamp <= V_TMWAVEAMPEND * 0.9f) && wavespeed <= LessWholeTurns(wavephase)) state = 7;
      break;
    case 7:
      if (fade == 0.0f) state = 0;
      if (LessWholeTurns(wavephase) < -5.0f) {
        fade = 0;
        state = 0;
      }
      break;
    default: break;
  }
  if (state >= 2) {
    fade += fadespeed;
    if (fade < 0.0f) fade = 0.0f;
    if (fade > 1.0f) fade = 1.0f;
    if (fade != prevfade) {
      colr = myprops->colr * fade;
      colg = myprops->colg * fade;
      colb = myprops->colb * fade;
      SetBackColors(fade);
      prevfade = fade;
    }
    wavephase += wavespeed;
    // Taking off two whole turns leaves the sine unchanged and keeps the phase from growing
    // without limit.
    if (wavephase > 4.0f * VK_PI) wavephase -= 4.0f * VK_PI;
    if (wavephase < -4.0f * VK_PI) wavephase += 4.0f * VK_PI;
    // Other boards keep the letter positions and colours that BuildModell gave them; just their
    // background colours follow the fade.
    if (myprops->generated) WaveMesh(csize * waveamp, csize * wavelambda, wavephase);
  }
  if (state != prevstate && myprops->generated && plat::trace_on())
    TRTraceOn("dialog", "board state %d restart %d", (int)state, (int)restart);
  prevstate = state;
}

void JQTextModel::WaveMesh(float amplitude, float lambda, float phase) {
  if (!savedvertices || !m_pVertPos || !myprops) return;
  const float contrast = myprops->contrast;
  const float cur[3] = {colr, colg, colb};
  const float k = lambda != 0.0f ? 2.0f * VK_PI / lambda : 0.0f;
  for (int32_t i = 0; i < m_NumVert; i++) {
    const VKVect &p = savedvertices[i];
    float r = std::sqrt(p.x * p.x + p.y * p.y);
    float dx = 0, dy = 0;
    // Points within half a cell of the centre have no useful direction and stay put, which also
    // avoids dividing by a radius of 0.
    if (r >= csize * 0.5f && r > 0.0f) {
      dx = p.x / r;
      dy = p.y / r;
    }
    float s = VKSin(phase + r * k);
    m_pVertPos[i].x = p.x + dx * amplitude * s;
    m_pVertPos[i].y = p.y + dy * amplitude * s;
    m_pVertPos[i].z = p.z;
    if (!m_pVertRGB) continue;
    // Just the upper half of a crest brightens the letters: a sine of 0.75 gives 0.5, and 0.5 or
    // less gives 0.
    float t = 2.0f * s - 1.0f;
    if (t < 0.0f) t = 0.0f;
    uint8_t out[3];
    for (int c = 0; c < 3; c++) {
      // At full fade, a colour of 0.7 with contrast 0.25 runs from 0.525 to 0.95. The current
      // colour already contains the fade, but the added contrast does not, so hi is multiplied by
      // it; otherwise crests would still glow on a board faded out.
      float lo = (1.0f - contrast) * cur[c];
      float hi = (contrast + cur[c] < 1.0f ? contrast + cur[c] : 1.0f) * fade;
      out[c] = VKColorByte(lo + (hi - lo) * t);
    }
    m_pVertRGB[i].r = out[0];
    m_pVertRGB[i].g = out[1];
    m_pVertRGB[i].b = out[2];
  }
}

// --- drawing ----------------------------------------------------------------------------------

void JQTextModel::Render(VKMatrix &m) {
  // A pending restart keeps the board drawn in states 0 and 1, for instance between Start(nullptr)
  // and the next Execute, where the text would otherwise blink out for a frame.
  if (norender || (state < 2 && !restart)) return;
  if (jqBoardsHiddenByPause && jqBoardsHiddenByPause()) return;
  VKMesh *mesh = GetMesh();
  VKRenderSystem *rs = vkpGame ? vkpGame->GetRenderSystem() : nullptr;
  if (!mesh || !rs || !myprops) return;
  m_ExtRenderSetting = (int32_t)m_ExtRenderSetting | VKERS_FULLSUBTRACT;
  const int32_t cls = rs->GetClassId();
  // A board hanging on the active camera is drawn with an identity view and its own relative
  // matrix, so camera movement does not enter into it. The view is put back at the end, and
  // nothing may return in between.
  const bool camSpace = GetParent() && GetParent() == vkpGame->GetActiveCamera() && cls != VKFourCC("D3D8");
  VKMatrix draw = m, view;
  if (camSpace) {
    view = rs->GetMatrix();
    VKMatrix identity;
    identity.MakeIdentity();
    rs->ChangeMatrix(identity);
    GetRelMatrix(draw);
  }
  // Worked out anew on each draw, because the model's alpha can change without the fade changing;
  // alpha above 1 counts as 1.
  SetBackColors(fade * (m_ModelAlpha < 1.0f ? m_ModelAlpha : 1.0f));
  // These renderers take two passes over the same quads: letters added with material 0, then the
  // background subtracted with material 1 and its own vertex colours.
  if (cls == VKFourCC("PS2R") || cls == VKFourCC("GLID")) {
    const int32_t keep = m_RenderSetting;
    m_RenderSetting = (keep | VKRS_ADDITIVE | (cls == VKFourCC("PS2R") ? VKRS_SORTED : 0)) & ~VKRS_SUBTRACT;
    QVVirtualModel::Render(draw);
    VKColorRGB *chars = mesh->m_pVertColor;
    if (backclist) mesh->m_pVertColor = backclist;
    for (int32_t i = 0; i < m_NumTriSet; i++) m_pTriSet[i].m_nMaterial = 1;
    m_RenderSetting = (keep | VKRS_SUBTRACT) & ~VKRS_ADDITIVE;
    QVVirtualModel::Render(draw);
    // Materials, colour pointer and render flags all go back. The mesh must not keep pointing at
    // backclist, which this board releases itself.
    for (int32_t i = 0; i < m_NumTriSet; i++) m_pTriSet[i].m_nMaterial = 0;
    mesh->m_pVertColor = chars;
    m_RenderSetting = keep;
  } else {
    QVVirtualModel::Render(draw);
  }
  if (camSpace) rs->ChangeMatrix(view);
}
