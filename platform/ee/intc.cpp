/*
 * Keeps a handler chain, a mask and a pending flag for each interrupt cause and runs the chains on
 * the calling thread. intc_raise sets the flag and delivers at once if the cause is enabled,
 * interrupts are globally on and no handler is running. Otherwise the flag stays set, and a later
 * EnableIntc, EI or raise can pick it up.
 */
#include "platform/ee/intc.h"

#include <vector>

namespace {

struct HandlerEntry {
  int id;
  IntcHandler fn;
};

struct IntcState {
  std::vector<HandlerEntry> chain[INTC_COUNT];
  bool enabled[INTC_COUNT] = {};
  bool pending[INTC_COUNT] = {};
  bool global_enabled = true;
  int next_id = 1;
  int running = 0;
};

IntcState &S() {
  static IntcState s;
  return s;
}

bool valid(int cause) { return cause >= 0 && cause < INTC_COUNT; }

void deliver(int cause) {
  IntcState &s = S();
  // Cleared before the handlers run, so that a raise of the same cause from within one of them is
  // kept. As a flag it holds no count: two raises while masked give one delivery.
  s.pending[cause] = false;
  s.running++;
  // Copy: a handler may remove itself.
  std::vector<HandlerEntry> chain = s.chain[cause];
  for (const HandlerEntry &h : chain) {
    if (h.fn(cause) != 0) break;
  }
  s.running--;
}

void deliver_pending();

void deliver_and_drain(int cause) {
  deliver(cause);
  deliver_pending();
}

void deliver_pending() {
  IntcState &s = S();
  // Handlers do not nest: EnableIntc or EI called from a handler leaves the pending flags as they
  // are.
  if (!s.global_enabled || s.running) return;
  for (int c = 0; c < INTC_COUNT; c++)
    if (s.pending[c] && s.enabled[c]) deliver(c);
}

}  // namespace

int AddIntcHandler(int cause, IntcHandler handler, int next) {
  if (!valid(cause) || !handler) return -1;
  IntcState &s = S();
  HandlerEntry e{s.next_id++, handler};
  auto &ch = s.chain[cause];
  if (next == 0) ch.insert(ch.begin(), e);
  else ch.push_back(e);
  return e.id;
}

int RemoveIntcHandler(int cause, int id) {
  if (!valid(cause)) return -1;
  auto &ch = S().chain[cause];
  for (auto it = ch.begin(); it != ch.end(); ++it)
    if (it->id == id) {
      ch.erase(it);
      return 0;
    }
  return -1;
}

int EnableIntc(int cause) {
  if (!valid(cause)) return 0;
  IntcState &s = S();
  int was = s.enabled[cause];
  s.enabled[cause] = true;
  deliver_pending();
  return was;
}

int DisableIntc(int cause) {
  if (!valid(cause)) return 0;
  int was = S().enabled[cause];
  S().enabled[cause] = false;
  return was;
}

void DI() { S().global_enabled = false; }

void EI() {
  S().global_enabled = true;
  deliver_pending();
}

namespace plat {

void intc_reset() { S() = IntcState(); }

void intc_raise(int cause) {
  if (!valid(cause)) return;
  IntcState &s = S();
  s.pending[cause] = true;
  if (s.enabled[cause] && s.global_enabled && !s.running) deliver_and_drain(cause);
}

bool intc_enabled(int cause) { return valid(cause) && S().enabled[cause]; }
bool intc_pending(int cause) { return valid(cause) && S().pending[cause]; }

}  // namespace plat
