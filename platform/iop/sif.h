// The I/O processor as seen from the main processor: remote procedure calls
// (SIF RPC) to in-process servers, SIF commands from servers back to the main
// processor, the I/O processor's 2 MB memory with its heap, and module
// loading (a module name registers the server it stands for).
//
// Calls and commands complete on the main thread: a waiting call runs the
// server at once; a no-wait call runs the server at once as well, but the
// call counts as in flight (sceSifCheckStatRpc nonzero) until the pump
// delivers its completion, which then runs the end callback. The calls of one
// client complete in the order they were made: a waiting call on a client
// that still has no-wait calls in flight first completes those (running their
// end callbacks) and then its own. A waiting call runs no end callback.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Call modes.
enum { SIF_RPCM_NOWAIT = 0x01, SIF_RPCM_NOWBDC = 0x02 };

struct sceSifServeData;

// Client record of a binding. `serve` is nonzero once the server is bound.
struct sceSifClientData {
  uint32_t command = 0;       // server id
  sceSifServeData *serve = nullptr;
  int in_flight = 0;          // no-wait calls not completed yet
  uint64_t completion = 0;    // scheduled completion event
  void (*end_func)(void *) = nullptr;
  void *end_param = nullptr;
};

void sceSifInitRpc(unsigned int mode);
// Returns 0 and fills cd->serve when the server exists; a bind to an unknown
// server is a platform error that ends the program with a clear message.
int sceSifBindRpc(sceSifClientData *cd, unsigned int server_id, unsigned int mode);
// Returns 0, or -1 when the client is not bound (or its server is gone) or
// the buffers are not valid.
int sceSifCallRpc(sceSifClientData *cd, unsigned int fno, unsigned int mode, void *send, int ssize,
                  void *receive, int rsize, void (*end_func)(void *), void *end_param);
// Nonzero while a call of this client is in flight.
int sceSifCheckStatRpc(sceSifClientData *cd);

// I/O-processor reboot and module loading.
int sceSifRebootIop(const char *image);  // 1
int sceSifSyncIop();                     // 1
void sceSifLoadFileReset();
int sceFsReset();
// Loads "…\NAME.IRX;1": the module's name registers its server. Returns a
// module id (> 0), or -1 for a module this platform does not know. A module
// loads once per boot: loading it again returns the same id and does not run
// its on-load function again. A reboot empties the module list and the heap.
// The module file itself need not exist on the disc.
int sceSifLoadModule(const char *path, int args_len, const char *args);

// The I/O processor's heap over its 2 MB memory: first fit, blocks aligned to
// and rounded up to 64 bytes, from plat::kIopHeapBase to the end of the
// memory. Pointers returned are host pointers into that memory (see
// plat::iop_addr for the 32-bit address). Allocation returns null when no gap
// is large enough (and for size 0); freeing returns 0, or -1 for a pointer
// that is not the start of an allocated block. sceSifInitIopHeap returns 0
// and keeps what is allocated (several clients call it).
int sceSifInitIopHeap();
void *sceSifAllocIopHeap(unsigned int size);
int sceSifFreeIopHeap(void *p);

// SIF commands sent by servers to the main processor. The handlers live in the
// program's own buffer: sceSifAddCmdHandler(cid, ...) fills entry cid of the
// buffer given to sceSifSetCmdBuffer. A cid outside that buffer (or without
// a buffer) is refused and traced.
struct sceSifCmdData {
  void (*handler)(void *packet, void *data);
  void *data;
};
void sceSifSetCmdBuffer(sceSifCmdData *buffer, int entries);
void sceSifAddCmdHandler(unsigned int cid, void (*handler)(void *packet, void *data), void *data);

namespace plat {

constexpr uint32_t kIopMemSize = 2 * 1024 * 1024;
// The lowest 64 KB stand for the I/O processor's kernel: no heap block lies
// there, so address 0 is never an allocation.
constexpr uint32_t kIopHeapBase = 0x10000;
// What iop_addr gives for a pointer outside the I/O processor's memory.
constexpr uint32_t kIopNoAddr = 0xFFFFFFFFu;
// Largest SIF command packet.
constexpr size_t kSifCmdMaxPacket = 128;

// A server of the I/O processor. Call runs the function `fno` with the sent
// bytes and writes at most `rsize` reply bytes.
class IopServer {
 public:
  virtual ~IopServer() = default;
  virtual void Call(uint32_t fno, const void *send, int ssize, void *receive, int rsize) = 0;
};

void iop_register_server(uint32_t id, IopServer *server);
void iop_unregister_server(uint32_t id);
IopServer *iop_server(uint32_t id);

// Makes sceSifLoadModule("...NAME.IRX") run `on_load` (which usually
// registers a server). Names are matched case-insensitively.
void iop_register_module(const char *name, void (*on_load)());
// Modules loaded so far, in order (for tests and the trace).
const std::string &iop_loaded_modules();

// No-wait calls normally complete at the next pump; with a hold, a call stays
// in flight until iop_release_held() (tests of the client's busy path), after
// which it completes at the next pump. Turning the hold off also releases. A
// waiting call on a client whose earlier call is held would wait forever and
// is a platform error.
void iop_hold_completions(bool hold);
void iop_release_held();

// Queues SIF command `cid` with a packet (copied; at most kSifCmdMaxPacket
// bytes, a longer one is a platform error) for the main processor; its
// handler runs at the next pump with a pointer to the copy (16-byte aligned).
// A command without a handler at that time is dropped.
void iop_send_cmd(uint32_t cid, const void *packet, size_t size);

// The I/O processor's memory and 32-bit addresses in it (0 is valid: the
// address is an offset). iop_addr gives kIopNoAddr for a pointer outside the
// memory; iop_ptr checks bounds and gives nullptr outside.
uint8_t *iop_mem();
uint32_t iop_addr(const void *p);
void *iop_ptr(uint32_t addr, size_t size);

// A fresh I/O processor: memory zeroed, heap empty, no module loaded, no call
// or command in flight, no command buffer, no hold. The servers that loaded
// modules registered go with them (a bind finds them again only after the
// module is loaded again); the registrations of modules and of servers made
// outside a module's loading (program code) stay.
void iop_reset();

}  // namespace plat
