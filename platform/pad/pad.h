// The controller library: one controller in port 0, slot 0.
//
// The library works in the background, as the console's did: after a
// controller is plugged in it is found over the next library ticks (state
// 1, then 2, then 6 "stable"); mode, actuator and pressure commands are
// accepted at once and finish a few ticks later (state 5 and request state
// busy meanwhile). A library tick is 1/60 s of platform time, so in virtual
// time the library moves only while the program waits for the next frame.
//
// Button bytes are active-low (a pressed button reads 0), stick bytes run from
// 0 (left, up) to 255 (right, down) with 128 at rest, pressure bytes from 0
// (released) to 255 (fully pressed).
//
// Where the controller comes from (the source):
//  - a scripted pad file (--input FILE; format in tools/pad-script.md),
//  - an SDL2 game controller with the keyboard (a window, ZUVO_HAVE_SDL2),
//  - nothing (headless without a script: no controller is plugged in).
// Tests may install a source of their own.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

// Connection states reported by scePadGetState.
enum {
  scePadStateDiscon = 0,
  scePadStateFindPad = 1,
  scePadStateFindCTP1 = 2,
  scePadStateExecCmd = 5,
  scePadStateStable = 6,
  scePadStateError = 7
};
// Request states reported by scePadGetReqState.
enum { scePadReqStateComplete = 0, scePadReqStateFaild = 1, scePadReqStateBusy = 2 };
// scePadInfoMode terms.
enum { InfoModeCurID = 1, InfoModeCurExID = 2, InfoModeCurExOffs = 3, InfoModeIdTable = 4 };
// scePadInfoAct terms (per actuator).
enum { InfoActFunc = 1, InfoActSub = 2, InfoActSize = 3, InfoActCurr = 4 };

// Size of the data block that scePadRead fills.
constexpr int kPadDataSize = 32;

int scePadInit(int mode);
// `dma_buf` is the library's 256-byte transfer area (64-byte aligned); 1 on
// success, 0 when the port cannot be opened.
int scePadPortOpen(int port, int slot, void *dma_buf);
int scePadGetState(int port, int slot);
int scePadInfoMode(int port, int slot, int term, int offs);
int scePadSetMainMode(int port, int slot, int offs, int lock);
int scePadGetReqState(int port, int slot);
int scePadInfoAct(int port, int slot, int actno, int term);
int scePadSetActAlign(int port, int slot, const unsigned char *data);
int scePadInfoPressMode(int port, int slot);
int scePadEnterPressMode(int port, int slot);
// Fills kPadDataSize bytes: [0] status (0 = good), [1] mode id << 4 | data
// length in half-words, [2..3] buttons (active-low), [4..7] right x, right y,
// left x, left y, [8..19] pressures (right, left, up, down, triangle, circle,
// cross, square, L1, R1, L2, R2). Returns the number of bytes, 0 when no
// controller can be read.
int scePadRead(int port, int slot, unsigned char *rdata);
// Motor data as aligned by scePadSetActAlign; 1 when sent.
int scePadSetActDirect(int port, int slot, const unsigned char *data);

namespace plat {

// Pressed-button bits of the controller's button word (1 = pressed).
enum : uint16_t {
  PAD_L2 = 0x0001, PAD_R2 = 0x0002, PAD_L1 = 0x0004, PAD_R1 = 0x0008,
  PAD_TRIANGLE = 0x0010, PAD_CIRCLE = 0x0020, PAD_CROSS = 0x0040, PAD_SQUARE = 0x0080,
  PAD_SELECT = 0x0100, PAD_L3 = 0x0200, PAD_R3 = 0x0400, PAD_START = 0x0800,
  PAD_UP = 0x1000, PAD_RIGHT = 0x2000, PAD_DOWN = 0x4000, PAD_LEFT = 0x8000
};

// Platform time of one library tick.
constexpr uint64_t kPadTickNanos = 16666667;

// What kind of controller is plugged in.
struct PadModel {
  int id = 7;              // mode id at plug-in: 4 digital, 7 analog
  int exid = 0;            // extended id (0 for the usual controllers)
  int modes = 2;           // entries of the mode table (digital, analog); 0: none
  int motors = 2;          // actuators (vibration needs 2)
  bool pressure = true;    // pressure-sensitive mode offered
};
PadModel pad_model_analog();     // analog mode already on, 2 motors, pressure
PadModel pad_model_dualshock();  // starts digital, offers analog, 2 motors, pressure
PadModel pad_model_digital();    // digital only, no motors

// The controller as the source delivers it for the current frame.
struct PadInput {
  bool connected = false;
  PadModel model;
  uint16_t buttons = 0;                     // pressed bits (PAD_*)
  uint8_t sticks[4] = {128, 128, 128, 128};  // right x, right y, left x, left y
  bool bad_read = false;                    // this frame's read reports a bad status byte
};

class PadSource {
 public:
  virtual ~PadSource() = default;
  // The controller's state in program frame `frame` (plat::frame_count()).
  virtual PadInput Poll(int64_t frame) = 0;
  // Motor output: small motor on/off, large motor 0..255.
  virtual void Rumble(int small, int large) { (void)small, (void)large; }
};

// Replaces the source (tests). Null: no controller.
void pad_set_source(std::unique_ptr<PadSource> source);
// The source for this run's options: the --input script, else SDL2 when a
// window is used, else none. Called by scePadInit when no source is set.
std::unique_ptr<PadSource> pad_default_source();

// The largest pad script read: 16 MiB (a change of the controller in every
// frame of hours of play fits many times over).
constexpr uint64_t kPadScriptLimit = 16u << 20;

// Reads a pad script; on a file that cannot be read (not a regular file,
// larger than kPadScriptLimit) or is malformed ends the program with a
// message naming the file and the reason or line (status 3).
std::unique_ptr<PadSource> pad_script_source(const std::string &path);
// Parses script text; returns nullptr and sets `error` on a malformed text
// ("line N: ...", control characters and zero bytes of the text escaped).
std::unique_ptr<PadSource> pad_script_parse(const std::string &text, std::string &error);

// The next `n` commands (mode, actuator alignment, pressure mode) finish
// with request state "failed" (tests of the retry paths).
void pad_fail_commands(int n);

// Names of the button bits as the pad script writes them ("L2" ... "LEFT").
const char *pad_button_name(uint16_t bit);
// The bit of a button name (case-insensitive); 0 when unknown.
uint16_t pad_button_bit(const std::string &name);

// The keyboard map of the SDL2 source (printed by --help).
const char *pad_keyboard_help();

void pad_reset();

}  // namespace plat
