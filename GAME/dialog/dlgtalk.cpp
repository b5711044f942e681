// The dialogue driver's line preparation and chatter: the tags of a line,
// the message to the player, the frame range, the chatter sample or song,
// the speaker colour, the font conversion of the text and the line's
// display deadline; and the parsing helpers shared with the driver.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "GAME/core/creaturekit.h"
#include "GAME/dialog/dialog.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vksfx.h"
#include "VK/vksound.h"
#include "platform/ee/trace.h"

// Turns one line of a dialogue script into what the player sees and hears. ShowDialogStart finds
// the line's tags, clears the mark bit on its text in place, sends the message, plays chatter and
// prepares colour and characters, then restores the bit and stores where the next line begins.
// That order is binding, because the tag search and the step to the next line both read the bit.
// Talk picks a chatter sample from the text; called with null, it plays the song whose number
// ShowDialogStart left in playaftercsirip.
const uint8_t DLGStandardColors[23][4] = {
    {0, 0, 0, 128},       {64, 0, 0, 128},    {0, 64, 0, 128},    {64, 64, 0, 128},   {0, 0, 64, 128},
    {64, 0, 64, 128},     {0, 64, 64, 128},   {96, 96, 96, 128},  {64, 64, 64, 128},  {128, 0, 0, 128},
    {0, 128, 0, 128},     {128, 128, 0, 128}, {0, 0, 128, 128},   {128, 0, 128, 128}, {0, 64, 128, 128},
    {128, 128, 128, 128}, {32, 32, 32, 128},  {128, 64, 64, 128}, {64, 128, 64, 128}, {128, 128, 64, 128},
    {64, 64, 128, 128},   {128, 64, 128, 128}, {64, 128, 128, 128},
};

namespace {

// One 256-byte map for each language from 0 to 4, indexed by the source character. Accented
// letters are drawn from the places of punctuation marks, so in several languages those marks are
// themselves turned into something else. In table 2 the code 0xC0 becomes a double quote, and a
// real double quote becomes a dash.
struct ConvTables {
  uint8_t t[5][256];

  static void Set(uint8_t *t, std::initializer_list<int> codes, char to) {
    // A later call overrides an earlier one for the same code, so the common base has to be filled
    // before the language entries.
    for (int c : codes) t[c] = (uint8_t)to;
  }
  // Language 2's and 3's shared part: punctuation the accented letters take over.
  static void Romance(uint8_t *t, char colon) {
    Set(t, {0x22, 0x23, 0x24, 0x25, 0x26, 0x2A, 0x2B, 0x3C, 0x3D, 0x3E, 0x5B, 0x5C, 0x5D, 0x5E}, '-');
    Set(t, {0x2F}, '~');
    Set(t, {0x3A}, colon);
    Set(t, {0x3B}, ',');
    Set(t, {0x8C, 0x9C}, '=');
  }
  ConvTables() {
    for (auto &table : t) {
      // Lower case folds onto upper case: 'a' (97) becomes 65, 'A'. Codes above 122 become a dash
      // unless a later entry claims them.
      for (int i = 0; i < 256; i++) table[i] = (uint8_t)(i < 96 ? i : i <= 122 ? i - 32 : '-');
      // The loop has just given this code 64, so the apostrophe must be set after it.
      table[96] = '\'';
      table[0x82] = ',';
      Set(table, {0x84, 0x91, 0x92, 0x93, 0x94}, '\'');
    }
    Set(t[0], {0xB4}, '\'');

    Set(t[1], {0x5B, 0x5D, 0x5E, 0x5F}, '-');
    Set(t[1], {0xC4, 0xE4}, '[');
    Set(t[1], {0xD6, 0xF6}, ']');
    Set(t[1], {0xDC, 0xFC}, '^');
    Set(t[1], {0xDF}, '_');

    Romance(t[2], '_');
    // In these pairs the two codes of a letter lie 0x20 apart and share one output, as the plain
    // letters do.
    Set(t[2], {0xC0, 0xE0}, '"');
    Set(t[2], {0xC2, 0xE2}, '#');
    Set(t[2], {0xC4, 0xE4}, '$');
    Set(t[2], {0xC6, 0xE6}, '^');
    Set(t[2], {0xC7, 0xE7}, ']');
    Set(t[2], {0xC8, 0xE8}, '&');
    Set(t[2], {0xC9, 0xE9}, '%');
    Set(t[2], {0xCA, 0xEA}, '*');
    Set(t[2], {0xCB, 0xEB}, '+');
    Set(t[2], {0xCE, 0xEE}, '/');
    Set(t[2], {0xCF, 0xEF}, ':');
    Set(t[2], {0xD4, 0xF4}, ';');
    Set(t[2], {0xD6, 0xF6}, '<');
    Set(t[2], {0xD9, 0xF9}, '\\');
    Set(t[2], {0xDB, 0xFB}, '>');
    Set(t[2], {0xDC, 0xFC}, '[');

    Romance(t[3], '=');
    Set(t[3], {0xA1}, ':');
    Set(t[3], {0xAA}, '<');
    Set(t[3], {0xBA}, ';');
    Set(t[3], {0xBF}, '/');
    Set(t[3], {0xC1, 0xE1}, '"');
    Set(t[3], {0xC6, 0xE6}, '^');
    Set(t[3], {0xC7, 0xE7}, ']');
    Set(t[3], {0xC9, 0xE9}, '#');
    Set(t[3], {0xCD, 0xED}, '$');
    Set(t[3], {0xD1, 0xF1}, '+');
    Set(t[3], {0xD3, 0xF3}, '%');
    Set(t[3], {0xD9, 0xF9}, '\\');
    Set(t[3], {0xDA, 0xFA}, '&');
    Set(t[3], {0xDB, 0xFB}, '>');
    Set(t[3], {0xDC, 0xFC}, '*');

    Set(t[4], {0xB4}, '\'');
    Set(t[4], {0xC0, 0xE0}, '#');
    Set(t[4], {0xC8, 0xE8}, '$');
    Set(t[4], {0xC9, 0xE9}, '*');
    Set(t[4], {0xCC, 0xEC}, '[');
    Set(t[4], {0xD2, 0xF2}, ']');
    Set(t[4], {0xD9, 0xF9}, '^');
  }
};

const ConvTables &Tables() {
  // Built once, on the first request, and read-only afterwards.
  static const ConvTables tables;
  return tables;
}

// A decimal number as atoi reads one, held within 32 bits.
int32_t Decimal(const char *s, const char *end) {
  while (s < end && (*s == ' ' || *s == '\t')) s++;
  bool negative = s < end && *s == '-';
  if (s < end && (*s == '-' || *s == '+')) s++;
  // Digits stop being added once v reaches 2^31, so a long number cannot overflow 64 bits:
  // 99999999999 stops at 9999999999 and is then held at INT32_MAX. Without digits the result is 0.
  int64_t v = 0;
  for (; s < end && *s >= '0' && *s <= '9'; s++)
    if (v < 0x80000000LL) v = v * 10 + (*s - '0');
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return (int32_t)v;
}

// Samples of a first index chosen directly.
int32_t CountByFirst(int32_t first) {
  // The four groups follow one another: 0 to 7, 8 to 14, 15 to 25 and 26 to 30. Any other index
  // stands for itself alone.
  switch (first) {
    case 0: return 8;
    case 8: return 7;
    case 15: return 11;
    case 26: return 5;
    default: return 1;
  }
}

// The sound resource of a sound template, or null.
VKSfx *SfxOfTemplate(VKBaseProps *t) {
  if (!t || !VKSoundFactoryInstance.m_nType || !t->IsDerivedFrom(VKSoundFactoryInstance.m_nType)) return nullptr;
  return VKGetSfx(static_cast<VKSoundProps *>(t)->m_SfxID.m_ID);
}

}  // namespace

const uint8_t *DlgCharConvTable(int language) {
  // For a language outside 0 to 4 the null makes ShowDialogStart leave the text unconverted.
  return language >= 0 && language < 5 ? Tables().t[language] : nullptr;
}

// --- parsing ----------------------------------------------------------------------

const char *JQDialogAct::SkipSeparators(const char *src, const char *separators) {
  while (*src && std::strchr(separators, *src)) src++;
  // The loop tests for the terminating zero itself, because strchr would also find that zero in
  // the separator string and walk past the end.
  return src;
}

const char *JQDialogAct::FindSeparators(const char *src, const char *separators) {
  while (*src && !std::strchr(separators, *src)) src++;
  return src;
}

// Copies the next token to dst and returns the place after it, or null when none is left. dst
// needs max + 1 bytes. With a blank, comma and bracket as separators, "12, 7)" gives "12", then
// "7", then null.
const char *JQDialogAct::GetParameter(const char *src, char *dst, int max, const char *separators) {
  dst[0] = 0;
  if (!src) return nullptr;
  const char *p = src;
  for (;;) {
    p = SkipSeparators(p, separators);
    // Text from a double slash to the end of its line is skipped, then separators are skipped
    // again.
    if (p[0] != '/' || p[1] != '/') break;
    while (*p && *p != '\n') p++;
  }
  if (!*p) return nullptr;
  const char *q = FindSeparators(p, separators);
  // A token that is too long is cut to max characters, but the returned position still lies after
  // the whole of it.
  size_t n = (size_t)(q - p) < (size_t)max ? (size_t)(q - p) : (size_t)max;
  std::memcpy(dst, p, n);
  dst[n] = 0;
  return q;
}

void JQDialogAct::tbstrupr(char *s) {
  for (; s && *s; s++)
    if (*s >= 'a' && *s <= 'z') *s = (char)(*s - 32);
}

// --- pieces ----------------------------------------------------------------------

const char *JQDialogAct::GetTalk(const char *line) { return DlgFindTag(line, EndOfScript(), DLGTAG_TALK); }
const char *JQDialogAct::GetMessage(const char *line) { return DlgFindTag(line, EndOfScript(), DLGTAG_MESSAGE); }
const char *JQDialogAct::GetFrames(const char *line) { return DlgFindTag(line, EndOfScript(), DLGTAG_FRAMES); }

// Clears bit 7 so that the first character reads as plain text, and keeps it for ResumeHighBit.
// There is one place to keep it, so each call must be paired before the next. Until then
// DlgFindTag finds no tag on this line.
char *JQDialogAct::GetDialog(char *line) {
  savehighbit = (uint8_t)*line & 0x80;
  *line = (char)((uint8_t)*line & 0x7F);
  return line;
}

void JQDialogAct::ResumeHighBit(char *piece) { *piece = (char)((uint8_t)*piece | savehighbit); }

char *JQDialogAct::NextStr(char *line) { return const_cast<char *>(DlgNextLine(line, EndOfScript())); }
char *JQDialogAct::NextStr2(char *piece) { return const_cast<char *>(DlgNextPiece(piece, EndOfScript())); }

// --- a line ------------------------------------------------------------------------

void JQDialogAct::ShowDialogStart(char *line) {
  const bool traceOn = plat::trace_on();
  const char *talk = GetTalk(line);
  const char *message = GetMessage(line);
  const char *frames = GetFrames(line);
  // All three tags are looked up before this call, which hides them from the search.
  char *text = GetDialog(line);

  if (message) {
    int32_t code = DlgGet(reinterpret_cast<const uint8_t *>(message), 0);
    float numbers[kMaxNumbers] = {};
    int count = 0;
    char token[kMaxToken + 1];
    // The numbers start after the four code bytes. Tokens beyond kMaxNumbers are read but dropped,
    // and missing ones stay 0.
    for (const char *p = message + 4; (p = GetParameter(p, token, kMaxToken, " ,\t\n\r)")) != nullptr;)
      if (count < kMaxNumbers) numbers[count++] = std::strtof(token, nullptr);
    if (traceOn) TRTraceOn("dialog", "message 0x%08X with %d numbers", (unsigned)code, count);
    if (trZuvo) trZuvo->Message(code, numbers);
  }

  if (frames) {
    // The last dash splits the range, so the start may itself be negative. A range of "10-50" sets
    // startframe to 12, after the 2 added below, and endframe to 50. Without a dash neither is
    // changed.
    const char *dash = std::strrchr(frames, '-');
    if (dash) {
      startframe = Decimal(frames, dash);
      endframe = Decimal(dash + 1, dash + 1 + std::strlen(dash + 1));
      // A range that ends too late would hold the dialogue for good: it
      // ends at the latest frame a range may have.
      if (startframe > DLG_MAX_RANGE_FRAME) startframe = DLG_MAX_RANGE_FRAME;
      if (endframe > DLG_MAX_RANGE_FRAME) endframe = DLG_MAX_RANGE_FRAME;
      startframe += 2;
    }
  }

  // Negative values of both frames mean that the line has no range.
  if (startframe < 0 && endframe < 0 && stopdialog != 2 && showtime == 0 && GetParamsBrick()) ShowPrompts(1);

  // Clears the previous line's song, so that a later Talk with null does not play it.
  playaftercsirip = -1;
  if (!talk) {
    Talk(text);
  } else if (talk[0] != '#') {
    Talk(talk);
  } else {
    Talk(text);
    // "#2" asks for song 2; "#x2" asks for it too and also sets nextstringaftersong. With "#x" the
    // flag is set but there is no song. The chatter itself comes from the line's text in these
    // cases.
    if (talk[1] >= '0' && talk[1] <= '9') {
      playaftercsirip = talk[1] - '0';
    } else if (talk[1]) {
      playaftercsirip = talk[2] >= '0' && talk[2] <= '9' ? talk[2] - '0' : -1;
      nextstringaftersong = 1;
    }
  }

  JQDialogActProps &t = T();
  // Flipped for every line, so the two colours alternate from line to line.
  m_flip = ~m_flip;
  int32_t colour = m_flip ? (int32_t)t.m_ColPers1 : (int32_t)t.m_ColPers2;
  if (t.align == 2) {
    m_colorr = m_colorg = m_colorb = 160;
  } else if (colour >= 0 && colour < 23) {
    // Twice the table's bytes, held at 255: a full 128 stays full intensity
    // on the board's 0..255 scale.
    auto twice = [](uint8_t c) { return 2 * c > 255 ? 255 : 2 * c; };
    // A table byte of 96 becomes 192.
    m_colorr = twice(DLGStandardColors[colour][0]);
    m_colorg = twice(DLGStandardColors[colour][1]);
    m_colorb = twice(DLGStandardColors[colour][2]);
  } else {
    m_colorr = m_colorg = m_colorb = 255;
  }

  // Handed over while bit 7 is clear, so the first character is the plain one.
  SetPending(text);
  // Codes below 32, such as line breaks, are left alone.
  if (const uint8_t *table = DlgCharConvTable(vkpGame ? vkpGame->m_Language : 0); table && nextshowstring)
    for (char *c = nextshowstring; *c; c++)
      if ((uint8_t)*c >= 32) *c = (char)table[(uint8_t)*c];
  if (traceOn)
    TRTraceOn("dialog", "line \"%s\" colour %d %d %d", DlgPrintable(nextshowstring).c_str(), (int)m_colorr,
              (int)m_colorg, (int)m_colorb);

  // Must come before NextStr: with the bit still clear, the stored cursor would point at this
  // line's first tag instead of the next line.
  ResumeHighBit(text);
  DlgPut(m_fbuf, m_tdlg + DLGHDR_STR, (int32_t)(NextStr(line) - reinterpret_cast<char *>(m_fbuf)));
  m_tstate -= 1;
  zuvotalk = 1;

  // The time does not depend on the text's length: an m_msecPerChar of 5 gives 5000, raised to
  // m_msecMinTime if that is more.
  m_tcount = 1000u * (uint32_t)(int32_t)t.m_msecPerChar;
  if (m_tcount < (uint32_t)(int32_t)t.m_msecMinTime) m_tcount = (uint32_t)(int32_t)t.m_msecMinTime;
  // With a frame range m_tcount stays a plain duration; without one it becomes a point in time.
  if (startframe >= 0 || endframe >= 0) return;
  m_tcount += Now();
  m_showtime = Now() + (uint32_t)showtime;
}

// --- chatter and songs ---------------------------------------------------------------

int JQDialogAct::Talk(const char *text) {
  VKSoundSystem *sound = vkSoundSystem;
  // Null asks for the pending song. Numbers from 4 up are cancelled, while a missing tuned player
  // or sample leaves the number set, so a later call can try again.
  if (!text) {
    if (playaftercsirip < 0) return 0;
    if (playaftercsirip >= 4) {
      playaftercsirip = -1;
      return 0;
    }
    if (!TRPlayerTuned() || !vkpGame) return 0;
    VKSfx *sfx = SfxOfTemplate(vkpGame->GetMapObj(TRPlayerSongSound(playaftercsirip)));
    if (!sfx) return 0;
    int handle = sound ? sound->Play(sfx, 0) : 0;
    if (plat::trace_on()) TRTraceOn("dialog", "song %d", (int)playaftercsirip);
    actualsoundhandle = handle;
    playaftercsirip = -1;
    soundtimeout = 90;
    return handle;
  }

  JQDialogActProps &t = T();
  int32_t first, count, r;
  if (changesound) {
    first = changesound;
    count = CountByFirst(first);
    r = VKNextRandom() % 1000;
  } else if (text[0] == '@') {
    // The bytes after '@' are a first index and a count, not digits. A first of 8 without a count
    // takes 7 from CountByFirst and so picks from 8 to 14.
    first = text[1] ? (int8_t)text[1] : 0;
    count = text[1] && text[2] ? (int8_t)text[2] : 0;
    if (count == 0) count = CountByFirst(first);
    r = VKNextRandom() % 1000;
  } else {
    size_t len = std::strlen(text);
    char last = len ? text[len - 1] : 0;
    // An empty text counts as a question, and the final mark decides before the length does.
    if (len == 0 || last == '?') {
      first = t.m_talkqfirst;
      count = t.m_talkqnum;
    } else if (last == '!') {
      first = t.m_talkefirst;
      count = t.m_talkenum;
    } else if (len <= 63) {
      first = t.m_talksfirst;
      count = t.m_talksnum;
    } else {
      first = t.m_talklfirst;
      count = t.m_talklnum;
    }
    if (len == 0) {
      r = VKNextRandom() % 1000;
    } else {
      r = 0;
      // Summing the characters gives the same line the same sample each time. "Hi!" adds up to
      // 210, which with a count of 8 selects first + 2. Bytes from 0x80 up count as negative.
      for (const char *c = text; *c; c++) r += (int8_t)*c;
    }
  }
  // A count of 0 skips the remainder, which would divide by zero.
  int32_t index = first + (count != 0 ? r % count : 0);
  if (index >= 1000) return 0;

  // The samples: the sound templates among the children of the parameters
  // brick's template (the owner's without parameters brick).
  VKBrick *holder = GetParamsBrick();
  if (!holder) holder = GetOwner();
  VKBrickProps *parent = holder ? holder->GetProps() : nullptr;
  int32_t n = 0;
  VKSfx *chosen = nullptr;
  for (VKBrickProps *c = parent ? parent->GetFirstChild() : nullptr; c; c = c->GetNext()) {
    // Children that are not sounds do not use up an index.
    if (!VKSoundFactoryInstance.m_nType || !c->IsDerivedFrom(VKSoundFactoryInstance.m_nType)) continue;
    // A negative index falls back to the first sound. The search ends at the match even if that
    // template has no sound resource, and the line is then silent.
    if (n == index || (index <= 0 && n == 0)) {
      chosen = SfxOfTemplate(c);
      break;
    }
    n++;
  }
  if (plat::trace_on())
    TRTraceOn("dialog", "talk sample %d%s", (int)index, chosen ? "" : " (none)");
  if (!chosen) return 0;
  int handle = sound ? sound->Play(chosen, 0) : 0;
  actualsoundhandle = handle;
  soundtimeout = 90;
  return handle;
}
