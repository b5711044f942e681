// The controller for play: the first SDL2 game controller, with the keyboard
// as a second controller merged into it (buttons ORed, a key-driven stick
// wins over a centred one). Vibration goes to the game controller's rumble.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ee/launcher.h"
#include "platform/pad/padkeys.h"

#ifdef ZUVO_HAVE_SDL2
#include <SDL.h>
#endif

namespace plat {

// The row order shows in two places: the help text prints rows in pairs, and SdlSource keeps its
// scancodes under the same indexes. A button of 0 is what marks a row as a stick direction, and
// only then are stick and dir used.
const PadKey kPadKeys[] = {
    {"Up", "direction up", PAD_UP, -1, 0},         {"Down", "direction down", PAD_DOWN, -1, 0},
    {"Left", "direction left", PAD_LEFT, -1, 0},   {"Right", "direction right", PAD_RIGHT, -1, 0},
    {"X", "cross", PAD_CROSS, -1, 0},              {"C", "circle", PAD_CIRCLE, -1, 0},
    {"Z", "square", PAD_SQUARE, -1, 0},            {"V", "triangle", PAD_TRIANGLE, -1, 0},
    {"Q", "L1", PAD_L1, -1, 0},                    {"E", "R1", PAD_R1, -1, 0},
    {"1", "L2", PAD_L2, -1, 0},                    {"3", "R2", PAD_R2, -1, 0},
    {"F", "L3 (left stick press)", PAD_L3, -1, 0}, {"H", "R3 (right stick press)", PAD_R3, -1, 0},
    {"Return", "start", PAD_START, -1, 0},         {"Backspace", "select", PAD_SELECT, -1, 0},
    {"W", "left stick up", 0, 3, -1},              {"S", "left stick down", 0, 3, 1},
    {"A", "left stick left", 0, 2, -1},            {"D", "left stick right", 0, 2, 1},
    {"I", "right stick up", 0, 1, -1},             {"K", "right stick down", 0, 1, 1},
    {"J", "right stick left", 0, 0, -1},           {"L", "right stick right", 0, 0, 1},
};
const int kPadKeyCount = (int)(sizeof kPadKeys / sizeof kPadKeys[0]);

// Frame 1 gives 48 and frame 9 reaches 56, which holds through frame 62. Frame 63 gives 58, and
// frame 98 gives 56 + 36 * 2 = 128, where the cap takes over. Anything below 1 counts as not held.
int PadKeyStick::Ramp(int64_t n) {
  if (n < 1) return 0;
  if (n <= kCruiseUntil) return (int)std::min<int64_t>(kTap + (n - 1), kCruise);
  return (int)std::min<int64_t>(kCruise + (n - kCruiseUntil) * kLateStep, kEnd);
}

uint8_t PadKeyStick::Poll(int64_t frame, int push) {
  if (frame == frame_) return value_;
  frame_ = frame;
  const int dir = push < 0 ? -1 : push > 0 ? 1 : 0;
  // A release is a change of direction too, so the next push starts again at n = 1. Time held
  // comes from frame numbers, not from calls: a push begun at frame 10 and next polled at frame 20
  // is in its 11th frame.
  if (dir != dir_) {
    dir_ = dir;
    since_ = frame;
  }
  // A first frame of a ramped push to the right gives 128 + 48 = 176, and to the left 80.
  const int lean = !dir ? 0 : ramps_ ? Ramp(frame - since_ + 1) : kEnd;
  // 128 - 128 is the low end (0); the high end stops at 255.
  const int v = 128 + dir * lean;
  value_ = (uint8_t)(v > 255 ? 255 : v);
  return value_;
}

std::string pad_keys_help_text() {
  std::string s = "Keyboard (in the window; a game controller works as well):\n";
  for (int i = 0; i < kPadKeyCount; i += 2) {
    char line[128];
    std::snprintf(line, sizeof line, "  %-10s %-24s", kPadKeys[i].key, kPadKeys[i].what);
    s += line;
    // With an odd number of keys the last row has one column, and its padding is trimmed below.
    if (i + 1 < kPadKeyCount) {
      std::snprintf(line, sizeof line, "%-10s %s", kPadKeys[i + 1].key, kPadKeys[i + 1].what);
      s += line;
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    s += "\n";
  }
  s += "  Escape     quit (as closing the window does)\n"
       "The left stick's keys lean it a little at first and further while held;\n"
       "the right stick's keys lean it all the way.\n";
  return s;
}

#ifdef ZUVO_HAVE_SDL2
namespace {

class SdlSource : public PadSource {
 public:
  SdlSource() {
    // The names are looked up once, here; one that SDL does not know becomes SDL_SCANCODE_UNKNOWN,
    // which read_keyboard skips.
    for (int i = 0; i < kPadKeyCount; i++) scancodes_[i] = SDL_GetScancodeFromName(kPadKeys[i].key);
  }
  // The controller has to be closed before its subsystem shuts down. The quit pairs with the
  // SDL_InitSubSystem call in pad_sdl_source, so an object may only be made after that call
  // succeeded.
  ~SdlSource() override {
    if (ctrl_) SDL_GameControllerClose(ctrl_);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }

  PadInput Poll(int64_t frame) override {
    // Pumping refreshes SDL's key and controller state, which the calls below read. The keyboard
    // comes last because its sticks overwrite the controller's. The pad reports itself connected
    // even with no controller, since the keys still work.
    SDL_PumpEvents();
    find_controller();
    PadInput in;
    in.connected = true;
    in.model = pad_model_analog();
    if (ctrl_) read_controller(in);
    read_keyboard(frame, in);
    return in;
  }

  // The large motor's byte is spread over SDL's 16-bit range, 255 * 257 = 65535, while the small
  // motor is only on or off. With both at zero the duration is 0 as well, which stops the rumble.
  void Rumble(int small, int large) override {
    if (!ctrl_) return;
    // Motor values hold until the next one; a long duration that every new
    // value replaces keeps the motors running as the library does.
    Uint16 lo = (Uint16)(large * 257), hi = (Uint16)(small ? 0xFFFF : 0);
    SDL_GameControllerRumble(ctrl_, lo, hi, (lo || hi) ? 1000 : 0);
  }

 private:
  // Runs on every poll, so a controller can be unplugged or plugged in during play. An attached
  // one is kept; otherwise the first that opens is taken, and ctrl_ stays null if none does.
  void find_controller() {
    if (ctrl_ && !SDL_GameControllerGetAttached(ctrl_)) {
      SDL_GameControllerClose(ctrl_);
      ctrl_ = nullptr;
    }
    if (ctrl_) return;
    for (int i = 0; i < SDL_NumJoysticks(); i++) {
      if (!SDL_IsGameController(i)) continue;
      ctrl_ = SDL_GameControllerOpen(i);
      if (ctrl_) return;
    }
  }

  // Maps -32768 to 0, 0 to 128 and 32767 to 255. A centred axis thus gives the same 128 that the
  // key sticks use for their centre.
  static uint8_t axis_byte(int v) { return (uint8_t)((v + 32768) >> 8); }

  void read_controller(PadInput &in) {
    static const struct {
      SDL_GameControllerButton b;
      uint16_t bit;
    } map[] = {{SDL_CONTROLLER_BUTTON_A, PAD_CROSS},          {SDL_CONTROLLER_BUTTON_B, PAD_CIRCLE},
               {SDL_CONTROLLER_BUTTON_X, PAD_SQUARE},         {SDL_CONTROLLER_BUTTON_Y, PAD_TRIANGLE},
               {SDL_CONTROLLER_BUTTON_BACK, PAD_SELECT},      {SDL_CONTROLLER_BUTTON_START, PAD_START},
               {SDL_CONTROLLER_BUTTON_LEFTSTICK, PAD_L3},     {SDL_CONTROLLER_BUTTON_RIGHTSTICK, PAD_R3},
               {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PAD_L1},  {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PAD_R1},
               {SDL_CONTROLLER_BUTTON_DPAD_UP, PAD_UP},       {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PAD_DOWN},
               {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PAD_LEFT},   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PAD_RIGHT}};
    for (const auto &m : map)
      if (SDL_GameControllerGetButton(ctrl_, m.b)) in.buttons |= m.bit;
    // SDL reports triggers as axes from 0 to 32767, so one counts as pressed from just over half
    // way.
    if (SDL_GameControllerGetAxis(ctrl_, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 16384) in.buttons |= PAD_L2;
    if (SDL_GameControllerGetAxis(ctrl_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 16384) in.buttons |= PAD_R2;
    in.sticks[0] = axis_byte(SDL_GameControllerGetAxis(ctrl_, SDL_CONTROLLER_AXIS_RIGHTX));
    in.sticks[1] = axis_byte(SDL_GameControllerGetAxis(ctrl_, SDL_CONTROLLER_AXIS_RIGHTY));
    in.sticks[2] = axis_byte(SDL_GameControllerGetAxis(ctrl_, SDL_CONTROLLER_AXIS_LEFTX));
    in.sticks[3] = axis_byte(SDL_GameControllerGetAxis(ctrl_, SDL_CONTROLLER_AXIS_LEFTY));
  }

  void read_keyboard(int64_t frame, PadInput &in) {
    int n = 0;
    const Uint8 *keys = SDL_GetKeyboardState(&n);
    // Pushes are summed per axis, so opposite keys held together cancel to 0.
    int push[4] = {0, 0, 0, 0};
    for (int i = 0; i < kPadKeyCount; i++) {
      SDL_Scancode sc = scancodes_[i];
      if (sc == SDL_SCANCODE_UNKNOWN || (int)sc >= n || !keys[sc]) continue;
      if (kPadKeys[i].button) in.buttons |= kPadKeys[i].button;
      else push[kPadKeys[i].stick] += kPadKeys[i].dir;
    }
    // A stick the keys push leans as they say; one the keys leave is the
    // controller's (or the centre).
    for (int s = 0; s < 4; s++) {
      // Each stick is polled even when no key pushes it, because that is how PadKeyStick learns of
      // a release and restarts its ramp.
      const uint8_t v = keystick_[s].Poll(frame, push[s]);
      if (v != 128) in.sticks[s] = v;
    }
  }

  // Right x, right y (at once), left x, left y (ramped).
  PadKeyStick keystick_[4] = {PadKeyStick(false), PadKeyStick(false), PadKeyStick(true), PadKeyStick(true)};

  // Null while no controller is open; Poll and Rumble both test for that.
  SDL_GameController *ctrl_ = nullptr;
  SDL_Scancode scancodes_[sizeof kPadKeys / sizeof kPadKeys[0]];
};

}  // namespace

std::unique_ptr<PadSource> pad_sdl_source() {
  // Threads the controller support starts leave the stop signals to the
  // main thread.
  const StopSignalsBlocked block;
  // On failure nothing is left to undo; on success the new SdlSource takes over shutting the
  // subsystem down.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    std::fprintf(stderr, "zuvo: no game controller support (%s); the keyboard is not read either\n", SDL_GetError());
    return nullptr;
  }
  return std::make_unique<SdlSource>();
}
#else
std::unique_ptr<PadSource> pad_sdl_source() { return nullptr; }
#endif

}  // namespace plat
