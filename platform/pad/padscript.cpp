// The scripted pad: a text file of timed controller events (format in
// tools/pad-script.md).
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ee/launcher.h"
#include "platform/io/hostfile.h"
#include "platform/pad/padkeys.h"

namespace plat {
namespace {

// The position in the table is the bit number: entry i names the bit 1 << i, so CROSS at index 6
// is 0x0040. Both lookups below depend on this order, and on the names being upper case, since a
// word is raised to upper case before it is compared.
const char *const kButtonNames[16] = {"L2", "R2",  "L1",  "R1",    "TRIANGLE", "CIRCLE", "CROSS", "SQUARE",
                                      "SELECT", "L3", "R3", "START", "UP",       "RIGHT",  "DOWN",  "LEFT"};

enum class Op { Connect, Disconnect, Buttons, LStick, RStick, BadRead };

// Only the fields that belong to op carry meaning; the parser starts each event zeroed, so the
// others stay 0.
struct Event {
  int64_t frame;
  Op op;
  PadModel model;    // Connect
  uint16_t buttons;  // Buttons
  uint8_t x, y;      // sticks
};

// Replays the events in order onto one lasting state: a button set or stick position holds until a
// later event replaces it. With no events it is a connected analog pad with nothing scripted on
// it.
class ScriptSource : public PadSource {
 public:
  explicit ScriptSource(std::vector<Event> events) : events_(std::move(events)) {
    state_.connected = true;
    state_.model = pad_model_analog();
  }

  PadInput Poll(int64_t frame) override {
    // Catches up on every event that is due, so frames nobody asked about lose no button or stick
    // change. The loop stops at the first event still ahead, which needs the list sorted by frame.
    // next_ never goes back, so asking for an earlier frame does not undo anything.
    while (next_ < events_.size() && events_[next_].frame <= frame) {
      const Event &e = events_[next_++];
      switch (e.op) {
        case Op::Connect:
          state_.connected = true;
          state_.model = e.model;
          break;
        case Op::Disconnect:
          // Clears the flag alone; buttons and sticks keep their values and are there again after
          // the next connect.
          state_.connected = false;
          break;
        case Op::Buttons:
          state_.buttons = e.buttons;
          break;
        case Op::LStick:
          state_.sticks[2] = e.x, state_.sticks[3] = e.y;
          break;
        case Op::RStick:
          state_.sticks[0] = e.x, state_.sticks[1] = e.y;
          break;
        case Op::BadRead:
          // Holds the event's own frame, not the one being polled: a bad read for frame 10 first
          // reached by a poll of frame 12 is not reported.
          bad_frame_ = e.frame;
          break;
      }
    }
    // Every call of the library in that frame sees the bad read.
    state_.bad_read = bad_frame_ == frame;
    return state_;
  }

 private:
  std::vector<Event> events_;
  size_t next_ = 0;
  // Script frames start at 0, so -1 matches none of them.
  int64_t bad_frame_ = -1;
  PadInput state_;
};

std::string upper(std::string s) {
  // The cast keeps bytes above 127 from reaching toupper as negative values, for which it is
  // undefined.
  for (char &c : s) c = (char)std::toupper((unsigned char)c);
  return s;
}

enum class Num { Ok, NotANumber, TooLarge };

// A decimal number of digits only (no sign; leading zeros change nothing)
// up to `hi`, or, with `hex` allowed, one written 0x or 0X and hex digits.
// The whole word is read: a zero byte inside it does not end it early.
Num read_number(const std::string &s, int64_t hi, int64_t &out, bool hex = false) {
  size_t at = 0;
  int base = 10;
  // A bare "0x" is too short for this branch, so it is read as decimal and refused at the x.
  if (hex && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    at = 2;
    base = 16;
  }
  if (at == s.size()) return Num::NotANumber;
  int64_t v = 0;
  bool over = false;
  for (; at < s.size(); at++) {
    const char c = s[at];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return Num::NotANumber;
    // Tests before multiplying, so v cannot overflow even when hi is INT64_MAX. With hi 255, "256"
    // reaches v = 25 and d = 6, and 25 > (255 - 6) / 10 = 24 marks it too large. The d > hi test
    // is needed for small limits: with hi 1 and d 5 the division gives 0, and v = 0 would pass.
    if (d > hi || v > (hi - d) / base) over = true;  // past hi: the rest is still checked for digits
    if (!over) v = v * base + d;
  }
  if (over) return Num::TooLarge;
  out = v;
  return Num::Ok;
}

bool parse_number(const std::string &s, int64_t hi, int64_t &out, bool hex = false) {
  return read_number(s, hi, out, hex) == Num::Ok;
}

// Lets a parser set the message and return false in one statement.
bool refuse(std::string &why, std::string text) {
  why = std::move(text);
  return false;
}

// Parses one line's words after the frame number into an event.
bool parse_event(const std::vector<std::string> &w, Event &e, std::string &why) {
  // The caller has made sure that w holds at least a frame and a command.
  const std::string cmd = upper(w[1]);
  int64_t n = 0;
  if (cmd == "CONNECT") {
    e.op = Op::Connect;
    e.model = pad_model_analog();
    // Words apply from left to right, and a model word replaces the whole model, so motors= and
    // pressure= count only after it.
    for (size_t i = 2; i < w.size(); i++) {
      std::string a = upper(w[i]);
      if (a == "ANALOG") e.model = pad_model_analog();
      else if (a == "DUALSHOCK") e.model = pad_model_dualshock();
      else if (a == "DIGITAL") e.model = pad_model_digital();
      else if (a.rfind("MOTORS=", 0) == 0 && parse_number(a.substr(7), 2, n)) e.model.motors = (int)n;
      else if (a.rfind("PRESSURE=", 0) == 0 && parse_number(a.substr(9), 1, n)) e.model.pressure = n != 0;
      else return refuse(why, "unknown connect word '" + w[i] + "'");
    }
    return true;
  }
  if (cmd == "DISCONNECT" || cmd == "BADREAD") {
    if (w.size() != 2) return refuse(why, cmd + " takes no arguments");
    e.op = cmd == "DISCONNECT" ? Op::Disconnect : Op::BadRead;
    return true;
  }
  if (cmd == "BUTTONS") {
    e.op = Op::Buttons;
    e.buttons = 0;
    if (w.size() < 3) return refuse(why, "buttons needs button names, a number or 'none'");
    for (size_t i = 2; i < w.size(); i++) {
      if (upper(w[i]) == "NONE") continue;
      // A name is tried first and a number second, and the results are ORed: "cross 0x8000" gives
      // 0x0040 | 0x8000 = 0x8040.
      uint16_t bit = pad_button_bit(w[i]);
      if (!bit) {
        const Num r = read_number(w[i], 0xFFFF, n, true);
        if (r == Num::TooLarge) return refuse(why, "button word '" + w[i] + "' is above 0xFFFF");
        if (r != Num::Ok) return refuse(why, "unknown button '" + w[i] + "'");
        bit = (uint16_t)n;
      }
      e.buttons |= bit;
    }
    return true;
  }
  if (cmd == "LSTICK" || cmd == "RSTICK") {
    int64_t x = 0, y = 0;
    if (w.size() != 4 || !parse_number(w[2], 255, x) || !parse_number(w[3], 255, y))
      return refuse(why, cmd == "LSTICK" ? "lstick needs X and Y from 0 to 255" : "rstick needs X and Y from 0 to 255");
    e.op = cmd == "LSTICK" ? Op::LStick : Op::RStick;
    e.x = (uint8_t)x, e.y = (uint8_t)y;
    return true;
  }
  return refuse(why, "unknown command '" + w[1] + "'");
}

}  // namespace

// Matches exactly one bit; 0 or a combination of bits gives null.
const char *pad_button_name(uint16_t bit) {
  for (int i = 0; i < 16; i++)
    if (bit == (1u << i)) return kButtonNames[i];
  return nullptr;
}

uint16_t pad_button_bit(const std::string &name) {
  std::string u = upper(name);
  for (int i = 0; i < 16; i++)
    if (u == kButtonNames[i]) return (uint16_t)(1u << i);
  return 0;
}

std::unique_ptr<PadSource> pad_script_parse(const std::string &text, std::string &error) {
  std::vector<Event> events;
  std::istringstream in(text);
  std::string line;
  int line_no = 0;
  int64_t last_frame = 0;
  while (std::getline(in, line)) {
    line_no++;
    // The comment is cut before the line is split, so a line holding nothing else is skipped as
    // empty.
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    std::string why;
    Event e{};
    int64_t frame = 0;
    const Num r = w.size() < 2 ? Num::NotANumber : read_number(w[0], INT64_MAX, frame);
    if (r == Num::TooLarge)
      why = "frame " + w[0] + " is beyond the last frame " + std::to_string(INT64_MAX);
    else if (r != Num::Ok)
      why = "a line is a frame number and a command";
    else if (frame < last_frame)
      why = "frame " + w[0] + " comes before the previous line's frame";
    else if (parse_event(w, e, why))
      e.frame = frame;
    // A non-empty why is the sign of failure here, so each refusal in parse_event has to set it.
    // One bad line rejects the whole script.
    if (!why.empty()) {
      error = "line " + std::to_string(line_no) + ": " + printable(why);
      return nullptr;
    }
    // Equal frames are accepted and stay in file order, so the later of two button lines for one
    // frame wins in Poll.
    last_frame = frame;
    events.push_back(e);
  }
  return std::make_unique<ScriptSource>(std::move(events));
}

std::unique_ptr<PadSource> pad_script_source(const std::string &path) {
  std::string text, why;
  if (!read_host_file(path, kPadScriptLimit, text, why))
    fatal(("zuvo: cannot read the pad script '" + printable(path) + "': " + why).c_str());
  std::string error;
  auto src = pad_script_parse(text, error);
  if (!src) fatal(("zuvo: pad script '" + printable(path) + "', " + error).c_str());
  return src;
}

}  // namespace plat
