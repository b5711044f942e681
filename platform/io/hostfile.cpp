/*
 * Reads a whole regular file under a size limit, and formats numbers and outside text for
 * messages. The reader hands back either the full content or a reason, in which the limit is
 * written with grouped digits. Both text printers escape through one routine for single bytes, so
 * their escapes look alike.
 */
#include "platform/io/hostfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace plat {

std::string group_digits(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); i++) {
    // A comma goes in front of a digit when the digits left, itself included, are a multiple of
    // three: 1234567 gets one at i = 1 (6 left) and i = 4 (3 left).
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

namespace {

// One byte as printable() writes it.
void AppendPrintable(std::string &out, unsigned char c) {
  if (c < 0x20 || c == 0x7F || c == '\\') {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
  } else {
    out += (char)c;
  }
}

}  // namespace

std::string printable(const std::string &s) {
  std::string out;
  for (unsigned char c : s) AppendPrintable(out, c);
  return out;
}

std::string printable(const std::string &s, size_t most) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    std::string piece;
    AppendPrintable(piece, (unsigned char)s[i]);
    // The (up to three) bytes that continue a character of several bytes
    // go with its first.
    if (((unsigned char)s[i] & 0xC0) == 0xC0)
      for (int k = 0; k < 3 && i + 1 < s.size() && ((unsigned char)s[i + 1] & 0xC0) == 0x80; k++) piece += s[++i];
    // The piece is tested whole, so an escape is dropped rather than split. The dots come on top
    // of the limit.
    if (out.size() + piece.size() > most) return out + "...";
    out += piece;
  }
  return out;
}

bool read_host_file(const std::string &path, uint64_t limit, std::string &out, std::string &why) {
  out.clear();
  // Without blocking: opening a fifo must not wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = false;
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    why = "a folder, not a file";
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else if ((uint64_t)st.st_size > limit) {
    why = "larger than " + group_digits(limit) + " bytes";
  } else {
    ok = true;
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        why = std::strerror(errno);
        ok = false;
        break;
      }
      if (n == 0) break;
      // The file may have grown since fstat, so the sum is tested before each append.
      if (out.size() + (uint64_t)n > limit) {
        why = "larger than " + group_digits(limit) + " bytes";
        ok = false;
        break;
      }
      out.append(buf, (size_t)n);
    }
  }
  ::close(fd);
  // An error halfway would otherwise leave the bytes of earlier reads in the output.
  if (!ok) out.clear();
  return ok;
}

}  // namespace plat
