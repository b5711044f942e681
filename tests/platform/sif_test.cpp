/*
 * Checks the I/O-processor layer from the program's side: module loading, remote calls, command
 * packets and the heap, through the sceSif calls and their plat counterparts. EchoServer, end_call
 * and set_value append to one log, so a test reads the order of server runs, completions and
 * commands from a single vector. Bound prepares a virtual clock, an empty log and a client bound
 * to the echo server. Deferred work is tested in two steps: nothing is seen after the call itself,
 * and the effect appears after plat::pump(). The layer's state is global, so tests that depend on
 * it reset the processor first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ee/clock.h"
#include "platform/ee/trace.h"
#include "platform/iop/sif.h"

namespace {
namespace sif_test {

namespace {

// Holds "call N", "end N" and "cmd N" entries in the order they happened. Tests that compare the
// whole vector clear it first.
std::vector<std::string> g_log;

// Replies with the function number and the sum of the bytes sent.
class EchoServer : public plat::IopServer {
 public:
  void Call(uint32_t fno, const void *send, int ssize, void *receive, int rsize) override {
    g_log.push_back("call " + std::to_string(fno));
    uint32_t reply[2] = {fno, 0};
    for (int i = 0; i < ssize; i++) reply[1] += ((const uint8_t *)send)[i];
    // Copies at most the 8 bytes of reply: a receive size of 16 leaves the last two words as they
    // were, and a size of 0 never touches receive, which may then be null.
    if (rsize > 0) std::memcpy(receive, reply, (size_t)std::min(rsize, (int)sizeof reply));
  }
};

EchoServer g_echo;
constexpr uint32_t kServerId = 0x45;

// The parameter is read when the call completes, so the int it points to must live until that
// pump.
void end_call(void *param) { g_log.push_back("end " + std::to_string(*(int *)param)); }

struct Bound {
  sceSifClientData cd;
  Bound() {
    plat::clock_init(plat::ClockMode::Virtual);
    plat::iop_reset();
    g_log.clear();
    // Comes after the reset, which drops registered servers, and before the bind, which ends the
    // program for an unknown id.
    plat::iop_register_server(kServerId, &g_echo);
    sceSifInitRpc(0);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a constructor.
    // The test body runs even if the bind fails.
    EXPECT_EQ(sceSifBindRpc(&cd, kServerId, 0), 0);
  }
};

int g_hook_runs = 0;
void iopmain_loaded() {
  g_hook_runs++;
  plat::iop_register_server(kServerId, &g_echo);
}

TEST(Iop, ModulesLoadInOrderAndARegisteredModuleRunsItsHookOncePerBoot) {
  plat::iop_reset();
  // The registration outlasts the reboots below: the second load of IOPMAIN runs this hook again
  // without registering it anew.
  plat::iop_register_module("iopmain", iopmain_loaded);
  plat::trace_capture(true);
  EXPECT_EQ(sceSifRebootIop("cdrom:\\ROVEROZU\\IOP\\IOPRP22.IMG;1"), 1);
  EXPECT_EQ(sceSifSyncIop(), 1);
  sceSifLoadFileReset();
  EXPECT_EQ(sceFsReset(), 0);
  const char *names[] = {"SIO2MAN", "PADMAN", "MCMAN", "MCSERV", "LIBSD", "SDRDRV", "IOPMAIN", "STREAM"};
  std::vector<int> ids;
  for (const char *n : names) {
    std::string path = std::string("cdrom:\\ROVEROZU\\IOP\\") + n + ".IRX;1";
    int id = sceSifLoadModule(path.c_str(), 0, nullptr);
    EXPECT_GT(id, 0) << n;
    // Ids are positive and distinct, so an id identifies one loaded module.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0) << n;
    ids.push_back(id);
  }
  EXPECT_EQ(plat::iop_loaded_modules(), "SIO2MAN PADMAN MCMAN MCSERV LIBSD SDRDRV IOPMAIN STREAM");
  EXPECT_EQ(g_hook_runs, 1);
  EXPECT_EQ(plat::iop_server(kServerId), &g_echo);

  // Loaded again: the same module, the hook does not run twice.
  EXPECT_EQ(sceSifLoadModule("cdrom:\\ROVEROZU\\IOP\\iopmain.irx;1", 0, nullptr), ids[6]);
  // The path spelled iopmain in lower case gave ids[6], the id of IOPMAIN, so module names match
  // without regard to case.
  EXPECT_EQ(g_hook_runs, 1);
  // Unknown modules fail and are not listed.
  EXPECT_EQ(sceSifLoadModule("cdrom:\\ROVEROZU\\IOP\\BOGUS.IRX;1", 0, nullptr), -1);
  EXPECT_EQ(sceSifLoadModule("", 0, nullptr), -1);
  EXPECT_EQ(sceSifLoadModule(nullptr, 0, nullptr), -1);
  EXPECT_EQ(plat::iop_loaded_modules(), "SIO2MAN PADMAN MCMAN MCSERV LIBSD SDRDRV IOPMAIN STREAM");

  std::string t = plat::trace_take();
  EXPECT_NE(t.find("iop: reboot cdrom:\\ROVEROZU\\IOP\\IOPRP22.IMG;1\n"), std::string::npos) << t;
  EXPECT_NE(t.find("iop: load module SIO2MAN -> " + std::to_string(ids[0]) + "\n"), std::string::npos) << t;
  EXPECT_LT(t.find("load module SIO2MAN"), t.find("load module STREAM"));
  EXPECT_NE(t.find("iop: load module cdrom:\\ROVEROZU\\IOP\\BOGUS.IRX;1: unknown"), std::string::npos) << t;

  // A reboot starts a fresh module list; the server a module registered
  // goes with it (a client bound before is refused) until it is loaded again.
  sceSifClientData cd;
  // Bound while the server still exists, so that after the reboot cd refers to a server that is
  // gone.
  ASSERT_EQ(sceSifBindRpc(&cd, kServerId, 0), 0);
  EXPECT_EQ(sceSifRebootIop("cdrom:\\ROVEROZU\\IOP\\IOPRP22.IMG;1"), 1);
  EXPECT_EQ(plat::iop_loaded_modules(), "");
  EXPECT_EQ(plat::iop_server(kServerId), nullptr);
  uint32_t reply[2] = {};
  // A call through such a client returns -1. Only a bind to an unknown id ends the program.
  EXPECT_EQ(sceSifCallRpc(&cd, 1, 0, nullptr, 0, reply, 8, nullptr, nullptr), -1);
  EXPECT_GT(sceSifLoadModule("cdrom:\\ROVEROZU\\IOP\\IOPMAIN.IRX;1", 0, nullptr), 0);
  EXPECT_EQ(g_hook_runs, 2);
  EXPECT_EQ(plat::iop_server(kServerId), &g_echo);
  // A reset of the I/O processor takes it away as well.
  plat::iop_reset();
  EXPECT_EQ(plat::iop_server(kServerId), nullptr);
}

// EXPECT_EXIT runs the block in a child process, so neither its reset nor its exit reaches the
// other tests. The expected text is a regular expression, hence the escaped parentheses; 0x12345
// is 74565 in decimal.
TEST(IopDeathTest, BindingAnUnknownServerEndsTheProgramNamingTheId) {
  EXPECT_EXIT(
      {
        plat::iop_reset();
        sceSifClientData cd;
        sceSifBindRpc(&cd, 0x12345, 0);
      },
      ::testing::ExitedWithCode(3), "server 0x12345 \\(74565\\)");
}

TEST(Iop, WaitingCallsCompleteAtOnceAndNoWaitCallsAtTheNextPump) {
  Bound b;
  EXPECT_EQ(b.cd.command, kServerId);
  EXPECT_NE(b.cd.serve, nullptr);
  plat::trace_capture(true);
  uint8_t send[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint32_t reply[4] = {};
  int p1 = 1, p2 = 2;

  EXPECT_EQ(sceSifCallRpc(&b.cd, 3, 0, send, 8, reply, 16, end_call, &p1), 0);
  EXPECT_EQ(reply[0], 3u);
  // The bytes sent are 1 to 8, and 1 + 2 + ... + 8 = 36.
  EXPECT_EQ(reply[1], 36u);
  EXPECT_EQ(sceSifCheckStatRpc(&b.cd), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"call 3"}));  // no end callback for a waiting call

  // A no-wait call runs the server before it returns. What is deferred to the pump is the
  // completion: the client stays busy and end_call has not run.
  EXPECT_EQ(sceSifCallRpc(&b.cd, 4, SIF_RPCM_NOWAIT, send, 4, reply, 16, end_call, &p2), 0);
  EXPECT_EQ(reply[0], 4u);  // the server has run
  EXPECT_EQ(sceSifCheckStatRpc(&b.cd), 1);
  EXPECT_NE(b.cd.completion, 0u);
  EXPECT_EQ(g_log.back(), "call 4");
  plat::pump();
  EXPECT_EQ(g_log.back(), "end 2");
  EXPECT_EQ(sceSifCheckStatRpc(&b.cd), 0);
  EXPECT_EQ(b.cd.completion, 0u);

  std::string t = plat::trace_take();
  EXPECT_NE(t.find("iop: call server 0x45 fno 3 send 8 recv 16\n"), std::string::npos) << t;
  EXPECT_NE(t.find("iop: call server 0x45 fno 4 send 4 recv 16 nowait\n"), std::string::npos) << t;
  EXPECT_NE(t.find("iop: complete server 0x45 fno 4\n"), std::string::npos) << t;

  // Refused calls: an unbound client, bad buffers, a server that went away.
  sceSifClientData unbound;
  EXPECT_EQ(sceSifCallRpc(&unbound, 0, 0, send, 8, reply, 16, nullptr, nullptr), -1);
  EXPECT_EQ(sceSifCallRpc(&b.cd, 0, 0, send, -1, reply, 16, nullptr, nullptr), -1);
  // A null buffer is refused because its size is not zero. With size 0 null is accepted, as the
  // held calls below rely on.
  EXPECT_EQ(sceSifCallRpc(&b.cd, 0, 0, nullptr, 8, reply, 16, nullptr, nullptr), -1);
  EXPECT_EQ(sceSifCallRpc(&b.cd, 0, 0, send, 8, nullptr, 16, nullptr, nullptr), -1);
  plat::iop_unregister_server(kServerId);
  EXPECT_EQ(sceSifCallRpc(&b.cd, 0, SIF_RPCM_NOWAIT, send, 8, reply, 16, nullptr, nullptr), -1);
  // A refused no-wait call leaves the client idle and schedules no completion.
  EXPECT_EQ(sceSifCheckStatRpc(&b.cd), 0);
  EXPECT_EQ(g_log.back(), "end 2");
}

TEST(Iop, HeldCallsStayBusyUntilReleasedAndCompleteInOrder) {
  Bound b;
  uint32_t reply[4];
  int p1 = 1, p2 = 2, p3 = 3;
  plat::iop_hold_completions(true);
  sceSifCallRpc(&b.cd, 1, SIF_RPCM_NOWAIT, nullptr, 0, reply, 16, end_call, &p1);
  sceSifCallRpc(&b.cd, 2, SIF_RPCM_NOWAIT, nullptr, 0, reply, 16, end_call, &p2);
  // Neither pumps nor three seconds of platform time complete a held call.
  for (int i = 0; i < 3; i++) {
    plat::pump();
    plat::advance(plat::kNanosPerSecond);
    EXPECT_EQ(sceSifCheckStatRpc(&b.cd), 1);
  }
  EXPECT_EQ(g_log, (std::vector<std::string>{"call 1", "call 2"}));
  plat::iop_release_held();
  EXPECT_EQ(sceSifCheckStatRpc(&b.cd), 1);  // completes at the next pump
  plat::pump();
  EXPECT_EQ(g_log, (std::vector<std::string>{"call 1", "call 2", "end 1", "end 2"}));
  EXPECT_EQ(sceSifCheckStatRpc(&b.cd), 0);

  // A call already scheduled is held when the hold starts; ending the hold
  // releases it.
  g_log.clear();
  plat::iop_hold_completions(false);
  // Made with no hold in force, so its completion is already scheduled when the next line starts
  // one.
  sceSifCallRpc(&b.cd, 3, SIF_RPCM_NOWAIT, nullptr, 0, reply, 16, end_call, &p3);
  plat::iop_hold_completions(true);
  plat::pump();
  EXPECT_EQ(sceSifCheckStatRpc(&b.cd), 1);
  plat::iop_hold_completions(false);
  plat::pump();
  EXPECT_EQ(g_log, (std::vector<std::string>{"call 3", "end 3"}));

  // A waiting call first completes the client's earlier calls.
  g_log.clear();
  sceSifCallRpc(&b.cd, 1, SIF_RPCM_NOWAIT, nullptr, 0, reply, 16, end_call, &p1);
  sceSifCallRpc(&b.cd, 2, 0, nullptr, 0, reply, 16, end_call, &p2);
  // Call 1's callback runs before the server sees call 2, so a client's calls never overtake each
  // other. Call 2 has no "end 2", being a waiting call.
  EXPECT_EQ(g_log, (std::vector<std::string>{"call 1", "end 1", "call 2"}));
  EXPECT_EQ(sceSifCheckStatRpc(&b.cd), 0);
  plat::pump();
  EXPECT_EQ(g_log.size(), 3u);  // the cancelled completion does not come again

  // A reset drops the calls in flight and leaves the client idle.
  sceSifCallRpc(&b.cd, 4, SIF_RPCM_NOWAIT, nullptr, 0, reply, 16, end_call, &p1);
  plat::iop_reset();
  EXPECT_EQ(sceSifCheckStatRpc(&b.cd), 0);
  plat::pump();
  // Call 4 ran on the server, but the reset discarded its completion, so its callback never comes.
  EXPECT_EQ(g_log.back(), "call 4");
}

// The waiting call must first complete call 1, which is held and cannot complete. The layer ends
// the program with code 3 instead of hanging.
TEST(IopDeathTest, AWaitingCallBehindAHeldCallIsAPlatformError) {
  EXPECT_EXIT(
      {
        Bound b;
        plat::iop_hold_completions(true);
        sceSifCallRpc(&b.cd, 1, SIF_RPCM_NOWAIT, nullptr, 0, nullptr, 0, nullptr, nullptr);
        sceSifCallRpc(&b.cd, 2, 0, nullptr, 0, nullptr, 0, nullptr, nullptr);
      },
      ::testing::ExitedWithCode(3), "would wait forever");
}

// The completion handler of the file client: word 3 of the packet.
void set_value(void *packet, void *data) {
  // The packet must hold at least 16 bytes. data is the pointer given when the handler was added.
  uint32_t w[4];
  std::memcpy(w, packet, sizeof w);
  *(int *)data = (int)w[3];
  g_log.push_back("cmd " + std::to_string(w[3]));
}

TEST(Iop, CommandHandlersGetACopyOfThePacketAtTheNextPump) {
  plat::clock_init(plat::ClockMode::Virtual);
  plat::iop_reset();
  g_log.clear();
  plat::trace_capture(true);
  sceSifCmdData buffer[16] = {};
  int flag = 0;
  // The handler table is the caller's array, valid for commands 0 to 15, and must outlive the
  // commands sent.
  sceSifSetCmdBuffer(buffer, 16);
  sceSifAddCmdHandler(2, set_value, &flag);
  sceSifAddCmdHandler(16, set_value, &flag);  // outside the buffer: refused
  EXPECT_EQ(buffer[2].handler, set_value);

  uint32_t packet[4] = {0, 0, 0, 7};
  plat::iop_send_cmd(2, packet, sizeof packet);
  // Changing the packet between the sends proves the copy is taken at the send: the handler sees 7
  // and then 9.
  packet[3] = 9;
  plat::iop_send_cmd(2, packet, sizeof packet);
  plat::iop_send_cmd(16, packet, sizeof packet);
  plat::iop_send_cmd(3, packet, sizeof packet);  // no handler
  EXPECT_EQ(flag, 0);
  plat::pump();
  EXPECT_EQ(flag, 9);
  EXPECT_EQ(g_log, (std::vector<std::string>{"cmd 7", "cmd 9"}));
  std::string t = plat::trace_take();
  EXPECT_NE(t.find("iop: command handler 16 refused"), std::string::npos) << t;
  EXPECT_NE(t.find("iop: command 16 dropped: no handler"), std::string::npos) << t;
  EXPECT_NE(t.find("iop: command 3 dropped: no handler"), std::string::npos) << t;

  // A reset forgets the commands still queued.
  plat::iop_send_cmd(2, packet, sizeof packet);
  plat::iop_reset();
  plat::pump();
  EXPECT_EQ(g_log.size(), 2u);
}

// The array is one byte over the limit, so 129 bytes in the message means that packets of up to
// 128 are allowed.
TEST(IopDeathTest, AnOversizedCommandPacketIsAPlatformError) {
  EXPECT_EXIT(
      {
        uint8_t big[plat::kSifCmdMaxPacket + 1] = {};
        plat::iop_send_cmd(2, big, sizeof big);
      },
      ::testing::ExitedWithCode(3), "129 bytes");
}

TEST(Iop, HeapAllocatesFirstFitIn64ByteBlocksWithinTheMemory) {
  plat::iop_reset();
  EXPECT_EQ(sceSifInitIopHeap(), 0);
  void *a = sceSifAllocIopHeap(100);
  void *b = sceSifAllocIopHeap(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  uint32_t aa = plat::iop_addr(a), ba = plat::iop_addr(b);
  EXPECT_EQ(aa, plat::kIopHeapBase);
  // 100 bytes round up to two blocks of 64, so b starts 128 bytes after a.
  EXPECT_EQ(ba, aa + 128);
  EXPECT_EQ(plat::iop_ptr(aa, 100), a);
  EXPECT_EQ(plat::iop_ptr(ba, 64), b);
  EXPECT_EQ(a, plat::iop_mem() + aa);

  EXPECT_EQ(sceSifInitIopHeap(), 0);  // a second init keeps the blocks
  EXPECT_EQ(sceSifFreeIopHeap(a), 0);
  EXPECT_EQ(sceSifFreeIopHeap(a), -1);
  // Only the exact start of a block can be freed; an address inside one is refused, as are a
  // second free, a foreign pointer and null.
  EXPECT_EQ(sceSifFreeIopHeap((uint8_t *)b + 1), -1);
  int local = 0;
  EXPECT_EQ(sceSifFreeIopHeap(&local), -1);
  EXPECT_EQ(sceSifFreeIopHeap(nullptr), -1);
  void *c = sceSifAllocIopHeap(64);  // first fit: the freed block
  EXPECT_EQ(plat::iop_addr(c), plat::kIopHeapBase);
  void *d = sceSifAllocIopHeap(65);  // does not fit in the 64 bytes left there
  // c took the first 64 of the 128 bytes freed. 65 bytes need 128, so d goes behind b's single
  // block.
  EXPECT_EQ(plat::iop_addr(d), ba + 64);

  EXPECT_EQ(sceSifAllocIopHeap(0), nullptr);
  EXPECT_EQ(sceSifAllocIopHeap(plat::kIopMemSize), nullptr);
  // Rounding this size up to a multiple of 64 in 32 bits would wrap to 0, so it must be refused
  // and not served as a tiny block.
  EXPECT_EQ(sceSifAllocIopHeap(0xFFFFFFFFu), nullptr);

  // Exhaustion: the rest of the memory in one block, then nothing more.
  uint32_t rest = plat::kIopMemSize - (ba + 64 + 128);
  void *e = sceSifAllocIopHeap(rest);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(plat::iop_addr(e), ba + 64 + 128);
  // The 64 bytes behind c are the only space left once e has taken everything after d.
  EXPECT_EQ(sceSifAllocIopHeap(1), (uint8_t *)c + 64);  // the last gap
  EXPECT_EQ(sceSifAllocIopHeap(1), nullptr);
  EXPECT_EQ(sceSifFreeIopHeap(e), 0);
  EXPECT_NE(sceSifAllocIopHeap(rest), nullptr);

  // Bounds of addresses.
  EXPECT_EQ(plat::iop_ptr(0, plat::kIopMemSize), plat::iop_mem());
  EXPECT_NE(plat::iop_ptr(plat::kIopMemSize - 4, 4), nullptr);
  EXPECT_EQ(plat::iop_ptr(plat::kIopMemSize - 4, 8), nullptr);
  // The end of the memory is not a valid address, even for a size of 0.
  EXPECT_EQ(plat::iop_ptr(plat::kIopMemSize, 0), nullptr);
  // In 32 bits 0xFFFFFFFF + 2 wraps to 1, which a plain comparison of the sum would accept.
  EXPECT_EQ(plat::iop_ptr(0xFFFFFFFFu, 2), nullptr);
  EXPECT_EQ(plat::iop_addr(&local), plat::kIopNoAddr);
  EXPECT_EQ(plat::iop_addr(plat::iop_mem() + plat::kIopMemSize), plat::kIopNoAddr);

  // A reboot empties the heap.
  sceSifRebootIop("cdrom:\\ROVEROZU\\IOP\\IOPRP22.IMG;1");
  // Blocks were still in use before the reboot; the first allocation lands at the base again, with
  // no new init.
  EXPECT_EQ(plat::iop_addr(sceSifAllocIopHeap(1)), plat::kIopHeapBase);
}

}  // namespace

}  // namespace sif_test
}  // namespace
