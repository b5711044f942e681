/*
 * Emulates a controller port as a small state machine that moves only when it is called. Queries
 * and commands on an open port go through synced(), which polls the source, notices plugging and
 * unplugging, advances discovery by elapsed ticks and finishes a due command before the caller
 * looks at the state. Commands share one slot: an accepted one records its finishing tick, and a
 * later call applies its effect. All state sits in one PadLib, so scePadInit and then
 * scePadPortOpen must run before the other calls report a controller.
 */
#include "platform/pad/pad.h"

#include <cstring>

#include "platform/ee/clock.h"
#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"
#include "platform/pad/padkeys.h"

namespace plat {

PadModel pad_model_analog() { return PadModel{}; }

PadModel pad_model_dualshock() {
  PadModel m;
  m.id = 4;
  return m;
}

PadModel pad_model_digital() {
  PadModel m;
  m.id = 4;
  m.modes = 0;
  m.motors = 0;
  m.pressure = false;
  return m;
}

namespace {

// Ticks a command needs before its request state turns complete.
constexpr uint64_t kModeTicks = 3;
constexpr uint64_t kActAlignTicks = 2;
constexpr uint64_t kPressTicks = 2;

enum Command { kNoCommand, kCmdMode, kCmdActAlign, kCmdPress };

struct PadLib {
  std::unique_ptr<PadSource> source;
  // Tells a null source chosen on purpose from no choice yet; scePadInit picks the default only in
  // the second case.
  bool source_set = false;  // pad_set_source was called (possibly with null)
  bool open = false;
  PadInput in;              // the source's latest state
  bool connected = false;
  PadModel model;
  uint64_t connect_tick = 0;
  int state = scePadStateDiscon;  // discovery state while no command runs
  int cur_id = 0;
  bool press_mode = false;
  bool aligned = false;
  // Entry i says which motor data byte i drives: 0 the small one, 1 the large one, anything else
  // none.
  unsigned char align[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  Command cmd = kNoCommand;
  int cmd_arg = 0;
  uint64_t cmd_done = 0;
  int req_state = scePadReqStateComplete;
  int fail_next = 0;
};

PadLib &L() {
  static PadLib lib;
  return lib;
}

// Whole ticks, rounded down, so a wait of n ticks can end up to one tick early in real time.
uint64_t now_tick() { return clock_now() / kPadTickNanos; }

// Compares every PadModel field; a field added there must be added here, or swapping controllers
// that differ only in it goes unnoticed.
bool same_model(const PadModel &a, const PadModel &b) {
  return a.id == b.id && a.exid == b.exid && a.modes == b.modes && a.motors == b.motors &&
         a.pressure == b.pressure;
}

// Also drops a running command without applying it and reports its request as complete. The port
// stays open and fail_next keeps its count.
void unplug(PadLib &l) {
  l.connected = false;
  l.state = scePadStateDiscon;
  l.cmd = kNoCommand;
  l.req_state = scePadReqStateComplete;
  l.press_mode = false;
  l.aligned = false;
  std::memset(l.align, 0xFF, sizeof l.align);
}

// Starts from unplug() so that press mode, alignment and a pending command of the previous
// controller don't carry over.
void plug(PadLib &l, const PadModel &m) {
  unplug(l);
  l.connected = true;
  l.model = m;
  l.cur_id = m.id;
  l.connect_tick = now_tick();
  l.state = scePadStateFindPad;
  if (trace_on()) trace("pad", "connect id %d modes %d motors %d pressure %d", m.id, m.modes, m.motors, m.pressure);
}

// Effects land here, not at registration, so a failed mode or pressure command leaves the old mode
// in force. A failure is used up only by a command that gets this far, not by one cut off by
// unplugging.
void finish_command(PadLib &l) {
  bool fail = l.fail_next > 0;
  if (fail) l.fail_next--;
  if (!fail) {
    if (l.cmd == kCmdMode) {
      l.cur_id = l.cmd_arg == 0 ? 4 : 7;
      // Leaving analog ends pressure mode, so returning to analog later needs a new
      // scePadEnterPressMode.
      if (l.cur_id != 7) l.press_mode = false;
    } else if (l.cmd == kCmdPress) {
      l.press_mode = true;
    }
  } else if (l.cmd == kCmdActAlign) {
    // scePadSetActAlign stored the alignment on acceptance, so failure has to take it back.
    l.aligned = false;
  }
  l.req_state = fail ? scePadReqStateFaild : scePadReqStateComplete;
  l.cmd = kNoCommand;
}

// Brings the model up to date with the source and the platform time.
void sync(PadLib &l) {
  PadInput in = l.source ? l.source->Poll(frame_count()) : PadInput{};
  if (!in.connected) {
    if (l.connected) {
      unplug(l);
      if (trace_on()) trace("pad", "disconnect");
    }
  } else if (!l.connected || !same_model(in.model, l.model)) {
    plug(l, in.model);
  }
  l.in = in;
  if (!l.connected) return;
  uint64_t t = now_tick();
  if (l.state == scePadStateFindPad || l.state == scePadStateFindCTP1) {
    uint64_t since = t - l.connect_tick;
    // Worked from elapsed time, not from the number of calls: plugged in at tick 100, a first
    // query at tick 102 goes straight to stable.
    l.state = since >= 2 ? scePadStateStable : since >= 1 ? scePadStateFindCTP1 : scePadStateFindPad;
  }
  if (l.cmd != kNoCommand && t >= l.cmd_done) finish_command(l);
}

bool our_port(int port, int slot) { return port == 0 && slot == 0; }

// The controller is identified and answers queries and commands.
bool found(PadLib &l) {
  return l.open && l.connected && (l.state == scePadStateFindCTP1 || l.state == scePadStateStable);
}

// Ready for a new command: identified and no command running.
bool can_command(PadLib &l) { return found(l) && l.cmd == kNoCommand; }

// Callers check can_command() first, since this overwrites the slot. A mode command started at
// tick 100 finishes at the first sync at tick 103 or later.
void start_command(PadLib &l, Command c, int arg, uint64_t ticks) {
  l.cmd = c;
  l.cmd_arg = arg;
  l.cmd_done = now_tick() + ticks;
  l.req_state = scePadReqStateBusy;
}

// When ok comes back false nothing was synced and the state may be stale, so callers test ok
// before using the result.
PadLib &synced(int port, int slot, bool &ok) {
  PadLib &l = L();
  ok = our_port(port, slot) && l.open;
  if (ok) sync(l);
  return l;
}

}  // namespace

// Connection state is kept: if the new source reports the same model, the controller stays
// connected without a new discovery.
void pad_set_source(std::unique_ptr<PadSource> source) {
  L().source = std::move(source);
  L().source_set = true;
}

void pad_fail_commands(int n) { L().fail_next = n; }

// Clears source_set too, so the next scePadInit chooses the default source again.
void pad_reset() {
  PadLib &l = L();
  l.source.reset();
  l = PadLib{};
}

// A script wins over the window, and also works in a headless run.
std::unique_ptr<PadSource> pad_default_source() {
  const PlatformOptions &o = plat_options();
  if (!o.input.empty()) return pad_script_source(o.input);
  if (!o.headless) return pad_sdl_source();
  return nullptr;
}

const char *pad_keyboard_help() {
  // Static so that the returned pointer stays valid after the call.
  static const std::string text = pad_keys_help_text();
  return text.c_str();
}

}  // namespace plat

using namespace plat;

int scePadInit(int) {
  PadLib &l = L();
  // Calls report no controller until the port is opened again, and discovery then starts afresh.
  // The source survives repeated calls.
  l.open = false;
  unplug(l);
  if (!l.source_set) {
    l.source = pad_default_source();
    l.source_set = true;
  }
  return 1;
}

int scePadPortOpen(int port, int slot, void *dma_buf) {
  if (port < 0 || port > 1 || slot < 0 || slot > 3 || !dma_buf) return 0;
  if (!our_port(port, slot)) return 1;  // nothing is ever plugged in there
  PadLib &l = L();
  l.open = true;
  // Syncing here starts the discovery clock at the opening rather than at the first query.
  sync(l);
  if (trace_on()) trace("pad", "open %d %d", port, slot);
  return 1;
}

int scePadGetState(int port, int slot) {
  bool ok;
  PadLib &l = synced(port, slot, ok);
  if (!ok || !l.connected) return scePadStateDiscon;
  if (l.cmd != kNoCommand) return scePadStateExecCmd;
  return l.state;
}

int scePadInfoMode(int port, int slot, int term, int offs) {
  bool ok;
  PadLib &l = synced(port, slot, ok);
  if (!ok || !found(l)) return 0;
  switch (term) {
    case InfoModeCurID:
      return l.cur_id;
    case InfoModeCurExID:
      return l.model.exid;
    case InfoModeCurExOffs:
      return 0;
    case InfoModeIdTable:
      // An offset of -1 asks for the table's length; 0 and 1 then give ids 4 and 7.
      if (offs == -1) return l.model.modes;
      if (offs >= 0 && offs < l.model.modes) return offs == 0 ? 4 : 7;
      return 0;
    default:
      return 0;
  }
}

int scePadSetMainMode(int port, int slot, int offs, int lock) {
  bool ok;
  PadLib &l = synced(port, slot, ok);
  // A model with no mode table refuses every offset, because none is below 0.
  int r = ok && can_command(l) && offs >= 0 && offs < l.model.modes ? 1 : 0;
  if (r) start_command(l, kCmdMode, offs, kModeTicks);
  if (trace_on()) trace("pad", "setmainmode %d %d -> %d", offs, lock, r);
  return r;
}

int scePadGetReqState(int port, int slot) {
  bool ok;
  PadLib &l = synced(port, slot, ok);
  return ok ? l.req_state : scePadReqStateComplete;
}

int scePadInfoAct(int port, int slot, int actno, int term) {
  bool ok;
  PadLib &l = synced(port, slot, ok);
  if (!ok || !found(l)) return 0;
  if (actno == -1) return l.model.motors;
  if (actno < 0 || actno >= l.model.motors) return 0;
  switch (term) {
    case InfoActFunc:
      return 1;
    case InfoActSub:
      return actno == 0 ? 0 : 1;  // small motor on/off, large motor variable
    case InfoActSize:
      return actno == 0 ? 0 : 1;
    case InfoActCurr:
      return actno == 0 ? 10 : 20;
    default:
      return 0;
  }
}

int scePadSetActAlign(int port, int slot, const unsigned char *data) {
  bool ok;
  PadLib &l = synced(port, slot, ok);
  int r = ok && data && can_command(l) && l.model.motors > 0 ? 1 : 0;
  if (r) {
    std::memcpy(l.align, data, sizeof l.align);
    l.aligned = true;
    start_command(l, kCmdActAlign, 0, kActAlignTicks);
  }
  if (trace_on()) trace("pad", "setactalign -> %d", r);
  return r;
}

int scePadInfoPressMode(int port, int slot) {
  bool ok;
  PadLib &l = synced(port, slot, ok);
  return ok && found(l) && l.model.pressure ? 1 : 0;
}

int scePadEnterPressMode(int port, int slot) {
  bool ok;
  PadLib &l = synced(port, slot, ok);
  int r = ok && can_command(l) && l.model.pressure ? 1 : 0;
  if (r) start_command(l, kCmdPress, 0, kPressTicks);
  if (trace_on()) trace("pad", "enterpressmode -> %d", r);
  return r;
}

// Works while a command runs, still in the old mode. On a return of 0 the caller's buffer is
// untouched.
int scePadRead(int port, int slot, unsigned char *rdata) {
  bool ok;
  PadLib &l = synced(port, slot, ok);
  if (!ok || !rdata || !l.connected || l.state == scePadStateFindPad) return 0;
  unsigned char d[kPadDataSize];
  std::memset(d, 0, sizeof d);
  const PadInput &in = l.in;
  bool analog = l.cur_id == 7;
  bool press = analog && l.press_mode;
  d[0] = in.bad_read ? 0xFF : 0;
  // Gives 0x41 for digital, 0x73 for analog and 0x79 with pressures.
  d[1] = (unsigned char)((l.cur_id << 4) | (press ? 9 : analog ? 3 : 1));
  // The high byte goes first: with only PAD_CROSS (0x0040) held, d[2] is 0xFF and d[3] is 0xBF.
  d[2] = (unsigned char)~(in.buttons >> 8);
  d[3] = (unsigned char)~in.buttons;
  for (int i = 0; i < 4; i++) d[4 + i] = analog ? in.sticks[i] : 128;
  if (press) {
    // This order fixes which button each of bytes 8 to 19 stands for. The source has only on/off
    // buttons, so a pressure is either 0 or 255.
    static const uint16_t order[12] = {PAD_RIGHT,  PAD_LEFT,  PAD_UP,    PAD_DOWN, PAD_TRIANGLE, PAD_CIRCLE,
                                       PAD_CROSS,  PAD_SQUARE, PAD_L1,   PAD_R1,   PAD_L2,       PAD_R2};
    for (int i = 0; i < 12; i++) d[8 + i] = (in.buttons & order[i]) ? 255 : 0;
  }
  std::memcpy(rdata, d, sizeof d);
  return kPadDataSize;
}

int scePadSetActDirect(int port, int slot, const unsigned char *data) {
  bool ok;
  PadLib &l = synced(port, slot, ok);
  if (!ok || !data || !l.connected) return 0;
  int small = 0, large = 0;
  // Without an alignment both motors are sent 0 and the call still returns 1. With alignment {0,
  // 1, 0xFF, ...}, data {1, 200, ...} gives small 1 and large 200.
  if (l.aligned) {
    for (int i = 0; i < 6; i++) {
      if (l.align[i] == 0) small = data[i] ? 1 : 0;
      else if (l.align[i] == 1) large = data[i];
    }
  }
  if (trace_on()) trace("pad", "act %d %d", small, large);
  if (l.source) l.source->Rumble(small, large);
  return 1;
}
