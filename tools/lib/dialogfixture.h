// The dialogue fixture level "dlgtest" and its disc, for tests of the
// dialogue driver and of the program:
//   VKWorld [1] (sound bank "sfx/chat.sab": one short one-shot effect)
//     VKCamera [2] (with `board`: its child JQTextModel [3], which the
//       driver names as its board)
//     VKBrick [10], the player: an active VKTestPlayer [11] (16 argument
//       words traced; its songs are the sound templates [61] to [64])
//     VKBrick [20]: one VKActivate [21 + i] per speaker frame: the first
//       activates the speaker [41], later ones deactivate and activate it
//     JQDialogParams [30] (unless left out): chatter samples VKSound
//       [31] [32] [33] ("chat0" .. "chat2"; more in turn from [100] when
//       asked for), the hidden prompt VKRotSprite [34]
//     VKBrick [40]: the inactive speaker JQBeszeloAct [41]
//     VKDialog [50] naming the script "dlg": the active JQDialogAct [51]
//     VKBrick [60]: the song templates VKSound [61] to [64] ("song0" .. "song3")
//     (then what `more` adds)
// The script "dlg" is compiled from `source` once per listed language, each
// a "GSCR" record of that language.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/lib/chunkwriter.h"
#include "tools/lib/templatewriter.h"

class DiscWriter;
class ResourceWriter;

namespace tools {

enum : int32_t {
  kDlgWorld = 1,
  kDlgCamera = 2,
  kDlgBoard = 3,
  kDlgPlayer = 10,
  kDlgPlayerAct = 11,
  kDlgTriggers = 20,
  kDlgParams = 30,
  kDlgPrompt = 34,
  kDlgSpeakerBrick = 40,
  kDlgSpeaker = 41,
  kDlgDialog = 50,
  kDlgDriver = 51,
  kDlgSongs = 60,
};

// Two actors; actor 0 starts at "hello" (two lines: a message, a prompt
// and chatter sample 1; then a German line with the byte 0xFC in language
// 1), whose start moves actor 0 on to "again" (one line).
extern const char kDialogSource[];

struct DialogLevel {
  std::string source = kDialogSource;
  std::vector<int> languages{0, 1};
  bool script = true;   // false: the VKDialog names no text file
  // When set, writes the body of the "GSCR" record of a language in place
  // of the compiled script (for damaged scripts).
  std::function<void(ChunkWriter &, int language)> scriptBody;
  bool params = true;   // false: no JQDialogParams
  bool nameParams = true;  // the driver's dialogparamsid names [30]
  int32_t samples = 3;     // chatter samples [31].. (resources "chat0" .. "chat2" in turn)
  int32_t boardw = 0, boardh = 0;  // the parameters' board size (0: their defaults)
  bool font = false;               // the parameters name the fixture font (write_font)
  int32_t msecPerChar = 0;        // the parameters brick's value
  int32_t align = 0, style = 0;   // the driver's
  // A level board [3] on the camera that the driver names (m_textboardid):
  // its text a blank, its timing the steady one of the demo disc's board
  // (param1 1, param3 and param6 0.01, param14 to param16 1 frame).
  bool board = false;
  std::vector<int32_t> speakerFrames{5};
  int32_t speakerActor = 0, speakerType = 0;
  int32_t playerFlags = 0x2023;
  std::function<void(TemplateWriter &)> more;
  // With a boot level: the disc starts with the level "boot", which loads
  // "dlgtest" in its frame `boot` (with the fixture act VKTestLoad), so the
  // controller is set up before the dialogue level's first frame. Main-loop
  // frame n (of a pad script) is then frame n - boot + 1 of "dlgtest".
  int32_t boot = 0;
};

std::vector<uint8_t> dialog_level(const DialogLevel &level);

// A board font: a sheet of 128 x 128 texels in 16 x 16 cells (8 a row),
// the cell of glyph g (character 32 + g) filled with a colour of its own,
// written as the resources "GTEX font.tga" and "GMAT font" into an open
// "RSRC" chunk.
constexpr int kFontCell = 16, kFontSheet = 128;
std::array<uint8_t, 3> font_colour(int glyph);
void write_font(ResourceWriter &r);
// The sound bank, the level "dlgtest" (and "boot") and a config.txt that
// starts it.
void write_dialog_disc(const DiscWriter &disc, const DialogLevel &level);

}  // namespace tools
