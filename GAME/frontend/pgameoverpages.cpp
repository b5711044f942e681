// The pause menu that runs in PGameOver::OnRender while the game is paused:
// the pulsing highlight over its five entries, the inventory, hints,
// statistics and quit pages, and the hint layout.
#include <cstdio>
#include <cstring>

#include "GAME/core/creaturekit.h"
#include "GAME/core/appl.h"
#include "GAME/player/ctrl.h"
#include "GAME/core/gamemsg.h"
#include "GAME/frontend/kxtrembo.h"
#include "GAME/core/levelflow.h"
#include "GAME/frontend/pgameover.h"
#include "GAME/fx/qvservice.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkfont.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkinput.h"
#include "VK/vksprite.h"
#include "VK/vksstor.h"

namespace {

// Null while there is no game object. The readers below turn that into "not pressed" or a centred
// axis, so callers need no check of their own.
VKInput *Input() { return vkpGame ? vkpGame->GetInput(0) : nullptr; }

// A press counts only while the bit is set in button and still clear in buttonold, so holding a
// button down does not repeat it.
bool NewlyPressed(uint32_t bit) {
  VKInput *in = Input();
  return in && (in->button & bit) && !(in->buttonold & bit);
}

bool Held(uint32_t bit) {
  VKInput *in = Input();
  return in && (in->button & bit);
}

// Only the upper bound is tested, so n must not be negative. A missing axis reads 0, the same as a
// stick at rest.
int Axis(int n) {
  VKInput *in = Input();
  return in && in->axis && n < in->m_nNumAxes ? in->axis[n] : 0;
}

constexpr int kVertical = 5, kHorizontal = 6;
// Two thresholds keep a wavering stick from starting a move twice: it starts beyond 0x2000 and
// ends only inside 0x1000. At 0x1800 a running move goes on, but no new one begins.
constexpr int kPush = 0x2000, kRelease = 0x1000;
// Characters on one hint line, without the terminator; buffers and room checks therefore use
// kLineChars + 1.
constexpr int kLineChars = 32;

// Indexed by vkGame.m_Language, with entry 0 for a number out of range. The longest text has 31
// characters, so each fits on one 32-character line.
const char *const kNoHints[5] = {"NO AVAILABLE HINTS", "KEINE VORHANDENEN TIPS", "AUCUN CONSEIL DISPONIBLE",
                                 "NO HAY AYUDAS DISPONIBLES", "NESSUN SUGGERIMENTO DISPONIBILE"};

// The song and gift bits of the inventory entries, in entry order.
const int32_t kSongBits[5] = {0x10, 0x1, 0x4, 0x40, 0x20000000};
// Both tables run parallel to the id arrays in BuildInventory. The same value means different
// things in each (0x10 is the first song but the fifth gift), so the two masks must not be mixed.
const int32_t kGiftBits[5] = {0x40, 0x100, 0x4, 0x1, 0x10};

VKTextSprite *TextSpriteOf(VKBrick *b) {
  return b && b->IsDerivedFrom(VKTextSpriteFactoryInstance.m_nType) ? static_cast<VKTextSprite *>(b) : nullptr;
}

// Returns the template, not the sprite: a colour written through it changes the template's own
// fields.
VKSpriteProps *SpriteTemplateOf(VKBrick *b) {
  VKBrickProps *t = b ? b->GetProps() : nullptr;
  return t && t->IsDerivedFrom(VKSpriteFactoryInstance.m_nType) ? static_cast<VKSpriteProps *>(t) : nullptr;
}

// Writes a text sprite's text when its storage holds `room` bytes. The
// storage is the text the sprite was made with (its template's), so a
// sprite whose level text is shorter than the room keeps its text.
VKTextSprite *WriteText(VKBrick *b, const char *text, size_t room) {
  VKTextSprite *s = TextSpriteOf(b);
  if (!s) return nullptr;
  VKBrickProps *t = s->GetProps();
  // The template's text is measured because the sprite's own text may already have been replaced
  // by a shorter one, which would make the storage look too small.
  const char *made = t && t->IsDerivedFrom(VKTextSpriteFactoryInstance.m_nType)
                         ? static_cast<VKTextSpriteProps *>(t)->m_szText.GetText()
                         : s->m_szText.GetText();
  // A room of 33 needs a level text of at least 32 characters, a room of 8 at least 7. On null
  // nothing was written, and callers skip showing and centring.
  if (std::strlen(made) + 1 < room) return nullptr;
  s->m_szText.Set(text);
  return s;
}

// The hint page takes this count as the end of the list, so the filled slots must lie together
// from slot 0 on.
int StoredHints() {
  int n = 0;
  for (int i = 0; i < ZuvoGame::kHelpSlots; i++)
    if (const char *h = vkGame.GetHelpText(i); h && *h) n++;
  return n;
}

}  // namespace

// Reckons 13 units per character around x = 320, so it has to run after the text is set. 18
// characters are 234 wide, half is 117, and the sprite starts at 203.
void PGameOver::Center(VKTextSprite *s) {
  if (!s) return;
  s->m_PosX = 320 - (int32_t)(std::strlen(s->m_szText.GetText()) * 13) / 2;
}

// Works in place, one byte for one byte, so the length stays the same. The unsigned pointer
// matters: as negative chars the codes from 0xC0 up would match no case. All replacements are
// below 0x80, so a second pass over the same text changes nothing.
void PGameOver::Translate(char *text) {
  for (unsigned char *c = (unsigned char *)text; c && *c; c++) {
    switch (*c) {
      case 0xC0: case 0xE0: *c = '_'; break;
      case 0xC1: case 0xE1: *c = '#'; break;
      case 0xC2: case 0xE2: *c = '('; break;
      case 0xC4: case 0xE4: *c = '\\'; break;
      case 0xC8: case 0xC9: case 0xE8: case 0xE9: *c = '$'; break;
      case 0xCA: case 0xEA: *c = '>'; break;
      case 0xCC: case 0xCD: case 0xEC: case 0xED: *c = '%'; break;
      case 0xCE: case 0xEE: *c = ')'; break;
      case 0xD1: case 0xF1: *c = '='; break;
      case 0xD2: case 0xD3: case 0xF2: case 0xF3: *c = '['; break;
      case 0xD4: case 0xF4: *c = '@'; break;
      case 0xD6: case 0xF6: *c = ']'; break;
      case 0xD9: case 0xF9: *c = '*'; break;
      case 0xDA: case 0xFA: *c = '<'; break;
      case 0xDC: case 0xFC: *c = '^'; break;
      default: break;
    }
  }
}

// Each stored byte belongs to one stage and each set bit in it is one reward won. If the restore
// fails, the four world scores keep their text and the current stage shows 0 won.
void PGameOver::FillStatistics() {
  const PGameOverProps &t = T();
  uint8_t bits[32] = {};
  bool stored = vkStorage.Restore("GeneralReward", 2, bits, (int32_t)sizeof bits) != 0;
  auto setBits = [&](int32_t i) { return __builtin_popcount(bits[i]); };
  if (stored) {
    const int32_t scores[4] = {t.m_Score1, t.m_Score2, t.m_Score3, t.m_Score4};
    int32_t first = 0;
    for (int w = 0; w < 4; w++) {
      int acquired = 0, total = 0;
      // worlds[w] is the last stage of world w, inclusive, and the next world begins one after it.
      // With worlds[0] at 3, the first world would add up stages 0 to 3 and the second start at 4.
      // The last entry must stay below 32, the size of bits.
      for (int32_t s = first; s <= worlds[w]; s++) {
        acquired += setBits(s);
        total += rewards[s];
      }
      first = worlds[w] + 1;
      char text[16];
      std::snprintf(text, sizeof text, "%02d / %02d", acquired, total);
      // Two-digit numbers such as "07 / 12" take 7 characters and the terminator, which is the
      // room of 8 asked for here.
      WriteText(TRBrickOf(scores[w]), text, 8);
      GameTrace("game over %d world %d rewards %s", (int)GetID(), w + 1, text);
    }
  }
  VKTextSprite *s9 = TextSpriteOf(TRBrickOf(t.m_Text9));
  if (!trWorld || !s9) return;
  // The text is patched in place: only the third character from the end and the last one change,
  // so the separator between them and the length stay as they were.
  char *text = s9->m_szText.m_pText;
  size_t len = text ? std::strlen(text) : 0;
  if (len < 3) return;
  int32_t s = trWorld->GetStage();
  if (s < 0 || s > 30) {
    // -1 is a level without rewards; any other number outside the table too.
    text[len - 3] = '0';
    text[len - 1] = '0';
    return;
  }
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", stored ? setBits(s) : 0);
  // One character is copied per number, which suits values from 0 to 9. A byte has at most 8 set
  // bits, so the won count always fits.
  text[len - 3] = digits[0];
  std::snprintf(digits, sizeof digits, "%d", (int)rewards[s]);
  text[len - 1] = digits[0];
}

// One pass of the layout over the line sprites from `line` on, starting at
// text position pos; the position reached.
static size_t LayOut(VKBrick *line, const char *text, size_t pos) {
  char buf[kLineChars + 1];
  int len = 0;
  while (line) {
    char c = text[pos];
    // A CR LF pair is one line break. Looking one character ahead is within the string because the
    // current one is not the terminator.
    if (c == '\r' && text[pos + 1] == '\n') {
      pos += 2;
    } else if (c == '\n') {
      pos += 1;
    } else {
      // The terminator is stored but not stepped over, so once the text ends the buffer fills up
      // with zeros. The last line is then written at its true length, and the remaining sprites
      // get empty strings that wipe the previous hint.
      buf[len++] = c;
      if (c) pos++;
      // A line ends at a break or after 32 characters, even inside a word. If a break follows
      // exactly 32 characters, it closes the next sprite as an empty line.
      if (len < kLineChars) continue;
    }
    buf[len] = 0;
    if (VKTextSprite *s = WriteText(line, buf, kLineChars + 1)) {
      PGameOver::Show(s);
      PGameOver::Center(s);
    }
    line = line->GetNext();
    len = 0;
  }
  return pos;
}

void PGameOver::GenerateHelp(int n, int page) {
  const PGameOverProps &t = T();
  int count = StoredHints();
  char *text = n >= 0 && n < ZuvoGame::kHelpSlots ? vkGame.m_HelpText[n] : nullptr;
  // An empty slot or a number out of range leaves the arrows and the lines as they are.
  if (!text || !*text) return;
  Translate(text);
  if (n > 0)
    Show(TRBrickOf(t.m_LeftArrow));
  else
    Hide(TRBrickOf(t.m_LeftArrow));
  GameTrace("game over %d hint %d page %d", (int)GetID(), n, page);
  if (n + 1 == count)
    Hide(TRBrickOf(t.m_RightArrow));
  else
    Show(TRBrickOf(t.m_RightArrow));
  VKBrick *collector = TRBrickOf(t.m_TextCollector);
  VKBrick *first = collector ? collector->GetFirstChild() : nullptr;
  if (!first) return;
  size_t pos = LayOut(first, text, 0);
  // Where page 1 starts depends on how page 0 was broken into lines, so page 0 is laid out first
  // and page 1 written over the same sprites. A hint that fits on one page simply shows page 0
  // again.
  if (page == 1 && text[pos]) LayOut(first, text, pos);
}

// Returns 1, -1 or 0. Mover is 0 at rest, 1 or -1 during the first delay and 2 or -2 while
// repeating. When held, a direction steps on passes 1, 12, 17, 22 and so on: the counter runs from
// 10 to 0 once, then from 4 to 0 each time.
int PGameOver::Repeat(bool fwd, bool bwd, uint32_t fwdBit, uint32_t bwdBit, int axis, bool fwdAllowed,
                      bool bwdAllowed) {
  if (Mover == 0) {
    if (fwd) {
      Mover = 1;
      MoverCounter = 10;
    } else if (bwd) {
      Mover = -1;
      MoverCounter = 10;
    }
  }
  // Both buttons must be up and the stick near its centre before another direction can start;
  // until then the opposite direction is ignored.
  if (Mover != 0 && axis > -kRelease && axis < kRelease && !Held(fwdBit) && !Held(bwdBit)) Mover = 0;
  int step = 0;
  // While the direction is not allowed the counter stands still, so a hold resumes where it
  // stopped once the move is possible again.
  if (Mover > 0 && fwdAllowed) {
    if ((Mover == 1 && MoverCounter == 10) || (Mover == 2 && MoverCounter == 4)) step = 1;
    if (MoverCounter == 0) {
      MoverCounter = 4;
      Mover = 2;
    } else {
      MoverCounter--;
    }
  } else if (Mover < 0 && bwdAllowed) {
    if ((Mover == -1 && MoverCounter == 10) || (Mover == -2 && MoverCounter == 4)) step = -1;
    if (MoverCounter == 0) {
      MoverCounter = 4;
      Mover = -2;
    } else {
      MoverCounter--;
    }
  }
  return step;
}

void PGameOver::ShowMenu(bool visible) {
  const PGameOverProps &t = T();
  VKBrick *title = TRBrickOf(t.m_Text5);
  if (visible) {
    if (title) title->ClrFlag(VKF_HIDDEN);
    ShowText(title);
  } else {
    if (title) title->SetFlag(VKF_HIDDEN);
    HideText(title);
  }
  for (int32_t id : {(int32_t)t.m_Text6, (int32_t)t.m_Text7, (int32_t)t.m_Text8, (int32_t)t.m_Text9,
                     (int32_t)t.m_Text10})
    if (VKBrick *b = TRBrickOf(id)) {
      if (visible)
        b->ClrFlag(VKF_HIDDEN);
      else
        b->SetFlag(VKF_HIDDEN);
    }
}

// Callers hide their own page themselves. The highlight goes back to the first entry, whichever
// page was open.
void PGameOver::ReturnToMenu() {
  pauseselected = 0;
  SetPause(kMenu);
  ShowMenu(true);
}

void PGameOver::OnRender() {
  const PGameOverProps &t = T();
  if (vkGame.IsPaused() && vkGame.m_WrapperName[0]) {
    // A level waits for the load wrapper: the pause screen gives way.
    SetPause(kClosed);
    TRSendPlayer(TRMSG_STOP);
    TRSendPlayer(TRMSG_CTL0);
    vkGame.Resume();
  }
  // The menu starts taking input only once Start no longer counts as newly pressed. Until then
  // MenuPage draws the entries and returns.
  if (pausestate == kOpening && !NewlyPressed(kStart)) SetPause(kMenu);
  if (pausestate == kClosed || !vkGame.IsPaused()) return;

  // After a selection move sets 255 and -32, the value falls through 223, 191, 159, 127 and 95 to
  // 63, turns there, and climbs back to 255, a cycle of twelve passes.
  color += colordir;
  if (color < 65) colordir = -colordir;
  if (color >= 255) colordir = -colordir;

  switch (pausestate) {
    case kStatistics:
      if (NewlyPressed(kBackButton)) {
        ReturnToMenu();
        VKBrick *page = TRBrickOf(t.m_StatScreen);
        Hide(page);
        HideText(page);
      }
      break;
    case kQuitAsked:
      if (NewlyPressed(kQuitYes)) {
        SetPause(kClosed);
        TRTrace("game over %d quits", (int)GetID());
        vkGame.SetDelayedAction(VKDELAY_LOAD, "000_End");
        TRSendPlayer(TRMSG_STOP);
        TRSendPlayer(TRMSG_CTL0);
        vkGame.Resume();
      } else if (NewlyPressed(kQuitNo)) {
        ReturnToMenu();
        VKBrick *page = TRBrickOf(t.m_AreYouSure);
        Hide(page);
        HideText(page);
      }
      break;
    case kHints:
      HintsPage();
      break;
    case kInventory:
      InventoryPage();
      break;
    // The opening and closing states land here too; MenuPage draws in them but reads no input.
    default:
      MenuPage();
      break;
  }
  pausecounter++;
}

void PGameOver::HintsPage() {
  const PGameOverProps &t = T();
  if (NewlyPressed(kBackButton)) {
    ReturnToMenu();
    HideText(TRBrickOf(t.m_Text10));
    Hide(TRBrickOf(t.m_HintBack));
  }
  // MenuPage sets -1 when there are no hints, which leaves only the back button working.
  if (helpnum == -1) return;
  int axis = Axis(kHorizontal);
  int count = StoredHints();
  // Left is the forward direction here: it goes back to newer hints.
  int step = Repeat(axis < -kPush || NewlyPressed(kLeft), axis > kPush || NewlyPressed(kRight), kLeft, kRight, axis,
                    helpnum > 0, helpnum < count - 1);
  if (step != 0) {
    // A step of 1 means left, hence the subtraction: from hint 2, left gives 1. The allowed flags
    // passed to Repeat keep helpnum between 0 and count - 1.
    helpnum -= step;
    pagenum = 0;
    GenerateHelp(helpnum, 0);
  }
  if (NewlyPressed(kConfirm)) {
    pagenum = 1 - pagenum;
    GenerateHelp(helpnum, pagenum);
  }
}

void PGameOver::MenuPage() {
  const PGameOverProps &t = T();
  ShowMenu(true);
  // This order is the order of the highlight and of the switch below, so the three must change
  // together.
  const int32_t entries[5] = {t.m_Text6, t.m_Text8, t.m_Text10, t.m_Text9, t.m_Text7};
  for (int i = 0; i < 5; i++) {
    if (VKSpriteProps *st = SpriteTemplateOf(TRBrickOf(entries[i]))) {
      // Only red and green pulse; blue is left alone, which tints the chosen entry as the two
      // fall.
      int32_t v = i == pauseselected ? color : 255;
      st->m_ColR = v;
      st->m_ColG = v;
    }
  }
  if (pausestate != kMenu) return;
  if (NewlyPressed(kConfirm)) {
    switch (pauseselected) {
      case 0:
        SetPause(kClosing);
        vkGame.Resume();
        TRSendInt(trZuvo, TRMSG_SDSH, 0);
        KXTremboSend(0);
        break;
      case 1:
        BuildInventory();
        break;
      case 2: {
        SetPause(kHints);
        ShowMenu(false);
        Show(TRBrickOf(t.m_HintBack));
        VKBrick *text10 = TRBrickOf(t.m_Text10);
        ShowText(text10);
        VKBrick *collector = TRBrickOf(t.m_TextCollector);
        VKBrick *first = collector ? collector->GetFirstChild() : nullptr;
        if (!text10 || !first) break;
        if (StoredHints() == 0) {
          helpnum = -1;
          int32_t lang = vkGame.m_Language;
          if (VKTextSprite *s = WriteText(first, kNoHints[lang >= 0 && lang < 5 ? lang : 0], kLineChars + 1)) {
            Center(s);
            Show(s);
          }
          // Blanks the other lines, which may still hold a hint from an earlier visit.
          for (VKBrick *line = first->GetNext(); line; line = line->GetNext()) WriteText(line, "", kLineChars + 1);
          Hide(TRBrickOf(t.m_LeftArrow));
          Hide(TRBrickOf(t.m_RightArrow));
        } else {
          Show(TRBrickOf(t.m_LeftArrow));
          Show(TRBrickOf(t.m_RightArrow));
          helpnum = 0;
          pagenum = 0;
          // Runs after both arrows are shown, because it hides the ones that lead nowhere from
          // hint 0.
          GenerateHelp(0, 0);
        }
        break;
      }
      case 3: {
        SetPause(kStatistics);
        ShowMenu(false);
        VKBrick *page = TRBrickOf(t.m_StatScreen);
        Show(page);
        ShowText(page);
        break;
      }
      case 4: {
        SetPause(kQuitAsked);
        ShowMenu(false);
        VKBrick *page = TRBrickOf(t.m_AreYouSure);
        Show(page);
        ShowText(page);
        break;
      }
      default:
        break;
    }
    TRTrace("game over %d menu entry %d chosen", (int)GetID(), (int)pauseselected);
  }
  // Tested again because the entry just chosen may have left the menu, and its press must not also
  // move the highlight.
  if (pausestate != kMenu) return;
  int axis = Axis(kVertical);
  int step = Repeat(axis > kPush || NewlyPressed(kDown), axis < -kPush || NewlyPressed(kUp), kDown, kUp, axis,
                    pauseselected < 4, pauseselected > 0);
  if (step != 0) {
    pauseselected += step;
    color = 255;
    colordir = -32;
  }
}

void PGameOver::BuildInventory() {
  const PGameOverProps &t = T();
  ShowMenu(false);
  VKBrick *back = TRBrickOf(t.m_InventoryBack);
  Show(back);
  ShowText(back);
  // Slots 0 to 4 are for songs and 5 to 9 for gifts. Clearing them first makes a null slot mark
  // the end of each column.
  for (VKHandleRef<VKBrick> &b : inv) b = nullptr;
  int count = 0;
  auto fill = [&](const int32_t ids[5], const int32_t bitsOf[5], int32_t have, int slot) {
    int32_t y = 106;
    for (int i = 0; i < 5; i++) {
      VKBrick *b = TRBrickOf(ids[i]);
      if (!b) continue;
      // Owned entries close up without gaps. With have = 0x14, the first song goes to slot 0 at y
      // 106 and the third to slot 1 at y 122; the rest are hidden.
      if (have & bitsOf[i]) {
        if (b->IsDerivedFrom(VKSpriteFactoryInstance.m_nType)) static_cast<VKSprite *>(b)->m_PosY = y;
        y += 16;
        Show(b);
        count++;
        inv[slot++] = b;
      } else {
        Hide(b);
      }
      HideText(b);
    }
  };
  const int32_t songs[5] = {t.m_InvSong1, t.m_InvSong2, t.m_InvSong3, t.m_InvSong4, t.m_InvSong5};
  const int32_t gifts[5] = {t.m_InvGift1, t.m_InvGift2, t.m_InvGift3, t.m_InvGift4, t.m_InvGift5};
  fill(songs, kSongBits, TRPlayerSongs(), 0);
  fill(gifts, kGiftBits, TRPlayerGifts(), 5);
  // Holds the number of entries owned, so 0 is the empty case.
  IsEmpty = count;
  VKBrick *empty = TRBrickOf(t.m_InvEmpty);
  Hide(empty);
  HideText(empty);
  if (count == 0) {
    Show(empty);
    ShowText(empty);
    select = 0;
  } else {
    select = 1;
    // With no song in slot 0 there must be a gift in slot 5, since count is not 0 here.
    InvSelected = inv[0] ? 0 : 5;
  }
  SetPause(kInventory);
  // -1 tells InventoryPage that no entry text is up yet, so it hides the "empty" notice instead.
  InvLastSelected = -1;
}

void PGameOver::InventoryPage() {
  const PGameOverProps &t = T();
  if (IsEmpty >= 1) {
    for (int i = 0; i < 10; i++) {
      VKBrick *b = inv[i];
      if (!b) continue;
      int32_t r = 0, g = 185, bl = 126;
      // Bit 2 of pausecounter flips every four passes, so the chosen entry blinks between 128 and
      // 4 * 31 + 128 = 252.
      if (i == InvSelected) r = g = bl = (pausecounter & 4) * 31 + 128;
      if (VKSpriteProps *st = SpriteTemplateOf(b)) {
        st->m_ColR = r;
        st->m_ColG = g;
        st->m_ColB = bl;
      }
      if (b->IsDerivedFrom(VKSpriteFactoryInstance.m_nType)) {
        VKSprite *s = static_cast<VKSprite *>(b);
        s->m_ColR = r;
        s->m_ColG = g;
        s->m_ColB = bl;
      }
    }
    int axis = Axis(kVertical);
    int step = Repeat(axis > kPush || NewlyPressed(kDown), axis < -kPush || NewlyPressed(kUp), kDown, kUp, axis,
                      InvSelected < 9 && inv[InvSelected + 1], InvSelected != 0 && InvSelected != 5);
    if (step != 0) {
      InvSelected += step;
      select = 1;
    }
    int side = Axis(kHorizontal);
    if (InvSelected < 5) {
      if (side > kPush || NewlyPressed(kRight))
        for (int k = InvSelected + 5; k >= 5; k--)
          if (inv[k]) {
            InvSelected = k;
            select = 1;
            break;
          }
    } else if (side < -kPush || NewlyPressed(kLeft)) {
      for (int k = InvSelected - 5; k >= 0; k--)
        if (inv[k]) {
          InvSelected = k;
          select = 1;
          break;
        }
    }
    // The old text has to be hidden before InvLastSelected is overwritten, as that is the only
    // record of which one is showing.
    if (select == 1) {
      if (InvLastSelected == -1) {
        VKBrick *empty = TRBrickOf(t.m_InvEmpty);
        Hide(empty);
        HideText(empty);
      } else {
        HideText(inv[InvLastSelected]);
      }
      ShowText(inv[InvSelected]);
      GameTrace("game over %d inventory slot %d", (int)GetID(), (int)InvSelected);
      InvLastSelected = InvSelected;
      select = 0;
    }
  }
  if (NewlyPressed(kBackButton)) {
    ReturnToMenu();
    VKBrick *back = TRBrickOf(t.m_InventoryBack);
    Hide(back);
    HideText(back);
  }
}
