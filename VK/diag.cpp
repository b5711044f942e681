/*
 * Formats printf-style messages for the error stream or a device trace, and computes a
 * table-driven checksum. The fatal and sprintf paths share one buffer, while the context and trace
 * paths use stack buffers and leave that text intact. Overlong text is cut to fit, since each path
 * formats through vsnprintf with its buffer's size.
 */
#include "VK/diag.h"

#include <array>
#include <cstdarg>
#include <cstdio>

#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"

char VKDiag__prnbuf[VKDIAG_PRNBUF_SIZE];

#ifdef ZUVO_FUZZ
VKDiag__FatalHook VKDiag__fatalHook = nullptr;
#endif

namespace {

void format_into_prnbuf(const char *fmt, va_list ap) {
  std::vsnprintf(VKDiag__prnbuf, sizeof VKDiag__prnbuf, fmt, ap);
}

// The checksum table is kept scrambled with one fixed word; entries are
// unscrambled as they are used. Unscrambled, it is the reflected table of the
// polynomial 0xEDB88320.
constexpr uint32_t kCksScramble = 0x5A3C96E1u;

constexpr std::array<uint32_t, 256> make_scrambled_table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    // Entry 128, for example, shifts down to 1 in seven steps, becomes 0xEDB88320 in the eighth
    // and is stored as 0xB78415C1.
    t[i] = c ^ kCksScramble;
  }
  return t;
}

constexpr std::array<uint32_t, 256> kCksTable = make_scrambled_table();

}  // namespace

void VKDiag__errorS(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  format_into_prnbuf(fmt, ap);
  va_end(ap);
#ifdef ZUVO_FUZZ
  if (VKDiag__fatalHook) VKDiag__fatalHook(VKDiag__prnbuf);
#endif
  std::fflush(stdout);
  std::fputs(VKDiag__prnbuf, stderr);
  plat::halt(1);
}

void VKDiag__context(const char *fmt, ...) {
#ifdef ZUVO_FUZZ
  if (VKDiag__fatalHook) return;
#endif
  // A local buffer keeps a text still held in VKDiag__prnbuf valid across this call.
  char line[VKDIAG_PRNBUF_SIZE];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  std::fflush(stdout);
  std::fprintf(stderr, "zuvo: %s\n", line);
}

char *VKDiag__sprintf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  format_into_prnbuf(fmt, ap);
  va_end(ap);
  return VKDiag__prnbuf;
}

uint32_t CKS(const void *data, int length) {
  uint32_t crc = 0xFFFFFFFFu;
  if (length < 1 || !data) return crc;
  const uint8_t *p = static_cast<const uint8_t *>(data);
  // From the all-ones start, a single zero byte picks entry 255, 0x2D02EF8D, and gives 0x00FFFFFF
  // ^ 0x2D02EF8D = 0x2DFD1072.
  for (int i = 0; i < length; i++) crc = (crc >> 8) ^ (kCksTable[(crc ^ p[i]) & 0xFF] ^ kCksScramble);
  return crc;
}

void GameTrace(const char *fmt, ...) {
  // Testing the channel first skips the formatting while it is off.
  if (!plat::trace_on("game")) return;
  char text[1024];  // as long as a device trace line
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  plat::trace("game", "%s", text);
}

void TraceFrameV(const char *device, int32_t frame, const char *fmt, va_list ap) {
  if (!plat::trace_on_device(device)) return;
  char text[1024];  // as long as a device trace line
  std::vsnprintf(text, sizeof text, fmt, ap);
  // Passing the text through %s keeps percent signs in it from being read as conversions.
  plat::trace(device, "%s in frame %d", text, (int)frame);
}

void GameTraceFrame(int32_t frame, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  TraceFrameV("game", frame, fmt, ap);
  va_end(ap);
}
