/*
 * Plays the I/O processor inside the program's own process. A program binds a client record to a
 * server id, and calls through it run the server directly; for no-wait calls only the completion
 * is queued and handed to the clock. Commands travel the other way through a second queue, into
 * handlers kept in the program's command buffer. Both queues, the heap and the module list sit in
 * one IopState that iop_reset replaces, while server records and module registrations live outside
 * it. A server must be registered before a bind, and a command buffer set before its handlers.
 */
#include "platform/iop/sif.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "platform/ee/clock.h"
#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"

// What a bound client points at: one record per server id, kept for the whole
// run so that client records never dangle, even when the server goes away.
struct sceSifServeData {
  uint32_t id = 0;
  plat::IopServer *server = nullptr;
};

namespace plat {
namespace {

// The modules this platform knows by name, besides those registered with an
// on-load function.
const char *const kKnownModules[] = {"SIO2MAN", "PADMAN", "MCMAN",   "MCSERV",
                                     "LIBSD",   "SDRDRV", "IOPMAIN", "STREAM"};

struct ModuleEntry {
  std::string name;  // upper case
  void (*on_load)();
};

struct LoadedModule {
  std::string name;
  int id;
  std::vector<uint32_t> servers;  // registered by its on-load function
};

// A no-wait call whose server has already run and whose completion is still owed. The clock event
// carries `seq` rather than a pointer, because queue elements move when others are erased.
struct PendingCall {
  uint64_t seq;
  sceSifClientData *cd;
  uint32_t server;
  uint32_t fno;
  void (*end_func)(void *);
  void *end_param;
  uint64_t event;  // scheduled completion, 0 while held
};

struct PendingCmd {
  uint64_t seq;
  uint32_t cid;
  size_t size;
  alignas(16) uint8_t packet[kSifCmdMaxPacket];
};

// Everything that a reset of the I/O processor starts afresh.
struct IopState {
  std::vector<LoadedModule> loaded;
  std::string loaded_names;
  int next_module_id = 1;
  // Sorted by offset without overlaps; the search for a gap in sceSifAllocIopHeap relies on both.
  std::map<uint32_t, uint32_t> heap;  // block offset -> rounded size
  std::deque<PendingCall> calls;      // no-wait calls in flight, in call order
  std::deque<PendingCmd> cmds;        // commands waiting for the pump
  bool hold = false;
  sceSifCmdData *cmd_buffer = nullptr;
  int cmd_entries = 0;
  // The module whose on-load function is running: the servers it registers
  // are its own and go away with it (an index into `loaded`; -1 when none).
  int loading = -1;
};

// Built on first use, so a static constructor in another source file can register a server before
// this file's own globals are initialised.
IopState &S() {
  static IopState s;
  return s;
}

// Registrations made by program code (often from static constructors), which
// no reset removes.
std::map<uint32_t, std::unique_ptr<sceSifServeData>> &servers() {
  static std::map<uint32_t, std::unique_ptr<sceSifServeData>> m;
  return m;
}
std::vector<ModuleEntry> &module_registry() {
  static std::vector<ModuleEntry> v;
  return v;
}

// The servers of every loaded module stop answering (the module is gone);
// their records stay, so bound clients are refused instead of dangling.
void unload_modules(IopState &s) {
  for (const LoadedModule &m : s.loaded)
    for (uint32_t id : m.servers) {
      // The record's pointer is cleared and the record kept, since sceSifClientData::serve points
      // at the record and reads the server through it.
      auto it = servers().find(id);
      if (it != servers().end()) it->second->server = nullptr;
    }
  s.loaded.clear();
  s.loaded_names.clear();
}

// Sequence numbers of calls and commands; never restarted, so that an event
// left over from before a reset can never match a newer call.
uint64_t g_next_seq = 1;

// Heap offsets are multiples of 64, so with this alignment the host pointers given out are 64-byte
// aligned too.
alignas(64) uint8_t g_mem[kIopMemSize];

std::string upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  return s;
}

// "cdrom:\ROVEROZU\IOP\NAME.IRX;1" -> "NAME".
std::string module_name(const char *path) {
  // A null path gives an empty name, which sceSifLoadModule refuses.
  std::string p = path ? path : "";
  size_t cut = p.find_last_of("\\/:");
  if (cut != std::string::npos) p = p.substr(cut + 1);
  p = p.substr(0, p.find_first_of(".;"));
  return upper(p);
}

// The result points into the registry vector, so a later registration can invalidate it.
ModuleEntry *find_registered(const std::string &name) {
  for (ModuleEntry &m : module_registry())
    if (m.name == name) return &m;
  return nullptr;
}

bool known_module(const std::string &name) {
  for (const char *k : kKnownModules)
    if (name == k) return true;
  return find_registered(name) != nullptr;
}

// The client's counters are settled before the end callback runs, so the callback sees this call
// as finished and may start another. Callers pass a copy already taken off the queue, because the
// callback may change the queue.
void finish_call(const PendingCall &c) {
  if (c.cd->in_flight > 0) c.cd->in_flight--;
  if (c.cd->in_flight == 0) c.cd->completion = 0;
  if (trace_on()) trace("iop", "complete server 0x%x fno %u", c.server, c.fno);
  if (c.end_func) c.end_func(c.end_param);
}

// Looks the call up by number; a call that was completed early or dropped is no longer queued, and
// the event then does nothing.
void on_call_complete(void *ctx) {
  uint64_t seq = (uint64_t)(uintptr_t)ctx;
  auto &calls = S().calls;
  for (auto it = calls.begin(); it != calls.end(); ++it) {
    if (it->seq != seq) continue;
    PendingCall c = *it;
    calls.erase(it);
    finish_call(c);
    return;
  }
}

// Due at the current clock time. With several calls in flight, the client's `completion` holds the
// event scheduled last.
void schedule_call(PendingCall &c) {
  c.event = clock_schedule(clock_now(), on_call_complete, (void *)(uintptr_t)c.seq);
  c.cd->completion = c.event;
}

// Completes the no-wait calls of `cd` still in flight, oldest first.
void complete_client_calls(sceSifClientData *cd) {
  // The search restarts from the front after each completion, because an end callback may alter
  // the queue and invalidate iterators. A no-wait call that such a callback makes on the same
  // client is completed here as well.
  for (;;) {
    auto &calls = S().calls;
    auto it = calls.begin();
    while (it != calls.end() && it->cd != cd) ++it;
    if (it == calls.end()) return;
    if (!it->event)
      fatal("platform: a waiting sceSifCallRpc follows a held call on the same client and would wait forever");
    PendingCall c = *it;
    calls.erase(it);
    clock_cancel(c.event);
    finish_call(c);
  }
}

void on_cmd(void *ctx) {
  uint64_t seq = (uint64_t)(uintptr_t)ctx;
  IopState &s = S();
  auto it = s.cmds.begin();
  while (it != s.cmds.end() && it->seq != seq) ++it;
  if (it == s.cmds.end()) return;
  // The handler gets its own copy: it may send further commands.
  alignas(16) uint8_t packet[kSifCmdMaxPacket];
  // Everything needed is copied out before the erase, which destroys the element. The whole packet
  // array is copied; bytes beyond the sent size are zero, as iop_send_cmd starts from a zeroed
  // record.
  uint32_t cid = it->cid;
  std::memcpy(packet, it->packet, kSifCmdMaxPacket);
  s.cmds.erase(it);
  // The handler is looked up at delivery, so one set after the command was sent still receives it.
  sceSifCmdData *entry = s.cmd_buffer && cid < (uint32_t)s.cmd_entries ? &s.cmd_buffer[cid] : nullptr;
  if (!entry || !entry->handler) {
    if (trace_on()) trace("iop", "command %u dropped: no handler", cid);
    return;
  }
  if (trace_on()) trace("iop", "command %u delivered", cid);
  entry->handler(packet, entry->data);
}

}  // namespace

// Registering an id again reuses its record, so clients already bound reach the new server without
// another bind. The server object stays the caller's and must outlive its registration.
void iop_register_server(uint32_t id, IopServer *server) {
  auto &rec = servers()[id];
  if (!rec) rec = std::make_unique<sceSifServeData>();
  rec->id = id;
  rec->server = server;
  IopState &s = S();
  if (s.loading >= 0 && s.loading < (int)s.loaded.size()) s.loaded[(size_t)s.loading].servers.push_back(id);
}

// Later calls by bound clients return -1, whereas a new bind to this id is fatal.
void iop_unregister_server(uint32_t id) {
  auto it = servers().find(id);
  if (it != servers().end()) it->second->server = nullptr;
}

IopServer *iop_server(uint32_t id) {
  auto it = servers().find(id);
  return it == servers().end() ? nullptr : it->second->server;
}

// A repeated name replaces the earlier function, which matters from the next load on: a module
// already loaded does not run it.
void iop_register_module(const char *name, void (*on_load)()) {
  std::string n = upper(name ? name : "");
  if (ModuleEntry *m = find_registered(n)) m->on_load = on_load;
  else module_registry().push_back(ModuleEntry{n, on_load});
}

const std::string &iop_loaded_modules() { return S().loaded_names; }

void iop_hold_completions(bool hold) {
  IopState &s = S();
  s.hold = hold;
  if (!hold) {
    iop_release_held();
    return;
  }
  // Calls already scheduled are pulled back as well. Their clients' `in_flight` stays as it was,
  // so sceSifCheckStatRpc keeps reporting them busy.
  for (PendingCall &c : s.calls) {
    if (!c.event) continue;
    clock_cancel(c.event);
    c.event = 0;
    c.cd->completion = 0;
  }
}

// Leaves the hold flag alone: while it is set, calls made after this release are held again.
void iop_release_held() {
  for (PendingCall &c : S().calls)
    if (!c.event) schedule_call(c);
}

void iop_send_cmd(uint32_t cid, const void *packet, size_t size) {
  if (size > kSifCmdMaxPacket) {
    char msg[128];
    std::snprintf(msg, sizeof msg, "platform: SIF command %u has a packet of %zu bytes (at most %zu)", cid, size,
                  kSifCmdMaxPacket);
    fatal(msg);
  }
  PendingCmd c{};
  c.seq = g_next_seq++;
  c.cid = cid;
  c.size = size;
  // An empty command may come with a null packet, which memcpy must not be given.
  if (size) std::memcpy(c.packet, packet, size);
  S().cmds.push_back(c);
  if (trace_on()) trace("iop", "command %u sent (%zu bytes)", cid, size);
  clock_schedule(clock_now(), on_cmd, (void *)(uintptr_t)c.seq);
}

uint8_t *iop_mem() { return g_mem; }

uint32_t iop_addr(const void *p) {
  // Compared as integers, since `p` may point outside the array. Null and the address one past the
  // end both give kIopNoAddr.
  uintptr_t a = (uintptr_t)p, base = (uintptr_t)g_mem;
  if (a < base || a - base >= kIopMemSize) return kIopNoAddr;
  return (uint32_t)(a - base);
}

void *iop_ptr(uint32_t addr, size_t size) {
  // Subtracting instead of adding keeps a huge size from wrapping round. At 0x1FFFC0 there are 64
  // bytes left, so size 64 fits and 65 is refused.
  if (addr >= kIopMemSize || size > kIopMemSize - addr) return nullptr;
  return g_mem + addr;
}

void iop_reset() {
  IopState &s = S();
  // Calls that never complete now must not leave their clients busy.
  for (const PendingCall &c : s.calls) {
    // Dropped calls do not run their end callbacks.
    if (c.event) clock_cancel(c.event);
    c.cd->in_flight = 0;
    c.cd->completion = 0;
  }
  // Must come before the state is replaced, because it reads the list of loaded modules to find
  // their servers.
  unload_modules(s);
  s = IopState();
  std::memset(g_mem, 0, sizeof g_mem);
}

}  // namespace plat

using namespace plat;

void sceSifInitRpc(unsigned int mode) {
  if (trace_on()) trace("iop", "init rpc %u", mode);
}

int sceSifBindRpc(sceSifClientData *cd, unsigned int server_id, unsigned int mode) {
  if (trace_on()) trace("iop", "bind server 0x%x mode %u", server_id, mode);
  auto it = servers().find(server_id);
  if (it == servers().end() || !it->second->server) {
    char msg[160];
    std::snprintf(msg, sizeof msg,
                  "platform: sceSifBindRpc: no I/O-processor server 0x%x (%u) is registered; the module that "
                  "provides it is not loaded or not written",
                  server_id, server_id);
    fatal(msg);
  }
  if (!cd) return -1;
  // Only the binding fields change, so calls in flight from an earlier bind still count and
  // complete.
  cd->command = server_id;
  cd->serve = it->second.get();
  return 0;
}

int sceSifCallRpc(sceSifClientData *cd, unsigned int fno, unsigned int mode, void *send, int ssize, void *receive,
                  int rsize, void (*end_func)(void *), void *end_param) {
  IopServer *server = cd && cd->serve ? cd->serve->server : nullptr;
  bool nowait = (mode & SIF_RPCM_NOWAIT) != 0;
  if (trace_on())
    trace("iop", "call server 0x%x fno %u send %d recv %d%s", cd ? cd->command : 0, fno, ssize, rsize,
          nowait ? " nowait" : "");
  // A null buffer is accepted when its size is 0.
  if (!server || ssize < 0 || rsize < 0 || (ssize > 0 && !send) || (rsize > 0 && !receive)) {
    if (trace_on()) trace("iop", "call refused: %s", server ? "bad buffers" : "client not bound");
    return -1;
  }
  if (!nowait) complete_client_calls(cd);
  // The server runs now in both modes, so the reply is already in `receive` when a no-wait call
  // returns.
  server->Call(fno, send, ssize, receive, rsize);
  if (!nowait) return 0;

  PendingCall c{g_next_seq++, cd, cd->command, fno, end_func, end_param, 0};
  cd->in_flight++;
  // The client shows the latest callback, but completion uses the copy in PendingCall, so
  // overlapping calls each run their own.
  cd->end_func = end_func;
  cd->end_param = end_param;
  // Scheduling fills in `c.event`, so it has to precede the copy into the queue; an event left at
  // 0 marks the call as held.
  if (!S().hold) schedule_call(c);
  S().calls.push_back(c);
  return 0;
}

int sceSifCheckStatRpc(sceSifClientData *cd) { return cd && cd->in_flight ? 1 : 0; }

// Does less than iop_reset: queued calls and commands, the command buffer, the memory's contents
// and the id counter survive. A module that had id 1 gets a higher id when loaded again.
int sceSifRebootIop(const char *image) {
  if (trace_on()) trace("iop", "reboot %s", image ? image : "(null)");
  IopState &s = S();
  unload_modules(s);
  s.heap.clear();
  return 1;
}

// The reboot is finished when sceSifRebootIop returns, so a loop polling this ends at once.
int sceSifSyncIop() { return 1; }

void sceSifLoadFileReset() {
  if (trace_on()) trace("iop", "load file reset");
}

int sceFsReset() {
  if (trace_on()) trace("iop", "file system reset");
  return 0;
}

int sceSifLoadModule(const char *path, int args_len, const char *args) {
  (void)args_len;
  (void)args;
  std::string name = module_name(path);
  IopState &s = S();
  if (name.empty() || !known_module(name)) {
    if (trace_on()) trace("iop", "load module %s: unknown", path ? path : "(null)");
    return -1;
  }
  // Modules are matched by bare name, so the same name under another directory or device yields
  // the existing id.
  for (const LoadedModule &m : s.loaded) {
    if (m.name != name) continue;
    if (trace_on()) trace("iop", "load module %s: already loaded as %d", name.c_str(), m.id);
    return m.id;
  }
  int id = s.next_module_id++;
  // Added before on_load runs, so that iop_register_server can note the new servers under this
  // entry.
  s.loaded.push_back(LoadedModule{name, id, {}});
  if (!s.loaded_names.empty()) s.loaded_names += ' ';
  s.loaded_names += name;
  if (trace_on()) trace("iop", "load module %s -> %d", name.c_str(), id);
  if (ModuleEntry *m = find_registered(name))
    if (m->on_load) {
      s.loading = (int)s.loaded.size() - 1;
      m->on_load();
      s.loading = -1;
    }
  return id;
}

int sceSifInitIopHeap() {
  if (trace_on()) trace("iop", "init heap");
  return 0;
}

void *sceSifAllocIopHeap(unsigned int size) {
  // Checking the size before rounding keeps the addition below from overflowing.
  if (size == 0 || size > kIopMemSize) return nullptr;
  // Rounds up to a multiple of 64: 100 + 63 = 163, which masks down to 128.
  uint32_t need = (size + 63u) & ~63u;
  auto &heap = S().heap;
  uint32_t cand = kIopHeapBase;
  // `cand` is the end of the previous block and `off - cand` the gap after it. With blocks at
  // 0x10000 (128 bytes) and 0x10100, a need of 128 skips the first, moves `cand` to 0x10080, finds
  // a gap of 0x80 and stops there.
  for (const auto &[off, len] : heap) {
    if (off - cand >= need) break;
    cand = off + len;
  }
  // Decides the case where no gap fitted and `cand` is past the last block. `cand` cannot exceed
  // the memory size, so the subtraction does not wrap.
  if (need > kIopMemSize - cand) {
    if (trace_on()) trace("iop", "heap alloc %u: no room", size);
    return nullptr;
  }
  heap[cand] = need;
  if (trace_on()) trace("iop", "heap alloc %u -> 0x%x", size, cand);
  return g_mem + cand;
}

// A null or foreign pointer becomes kIopNoAddr, which is no block's offset, so it is refused like
// a pointer into the middle of a block. Neighbouring free space needs no merging, because only
// allocated blocks are recorded.
int sceSifFreeIopHeap(void *p) {
  uint32_t addr = iop_addr(p);
  auto &heap = S().heap;
  auto it = heap.find(addr);
  if (trace_on()) trace("iop", "heap free 0x%x%s", addr, it == heap.end() ? ": not allocated" : "");
  if (it == heap.end()) return -1;
  heap.erase(it);
  return 0;
}

// Keeps the caller's pointer and clears nothing, so the buffer must stay alive and its unused
// entries must hold null handlers. A null buffer or a negative count gives 0 entries.
void sceSifSetCmdBuffer(sceSifCmdData *buffer, int entries) {
  S().cmd_buffer = buffer;
  S().cmd_entries = buffer && entries > 0 ? entries : 0;
}

void sceSifAddCmdHandler(unsigned int cid, void (*handler)(void *packet, void *data), void *data) {
  IopState &s = S();
  if (!s.cmd_buffer || cid >= (uint32_t)s.cmd_entries) {
    if (trace_on()) trace("iop", "command handler %u refused: outside the command buffer", cid);
    return;
  }
  // A null handler empties the entry, and on_cmd then drops commands with this id.
  s.cmd_buffer[cid].handler = handler;
  s.cmd_buffer[cid].data = data;
  if (trace_on()) trace("iop", "command handler %u set", cid);
}
