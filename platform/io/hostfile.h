// Whole files of the host machine named on the command line (pad scripts)
// or given to the tools: read in one piece, with a stated size limit, and
// only when they are regular files, so that a folder, a device such as
// /dev/zero or a fifo is refused instead of read without end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// Reads the whole file at `path` into `out`. Refuses (false, with the
// reason in `why`) what does not open, what is not a regular file and a
// file of more than `limit` bytes (also one that grows past it while it is
// read). The reason reads after the file's name: "not a regular file",
// "larger than 16,777,216 bytes" and so on.
bool read_host_file(const std::string &path, uint64_t limit, std::string &out, std::string &why);

// A byte count with thousands separators: 16777216 -> "16,777,216".
std::string group_digits(uint64_t n);

// Text from outside made safe to print on one line: control characters
// (zero bytes included) and backslashes are written as \xNN escapes.
std::string printable(const std::string &s);

// The same, at most `most` characters of it (escapes counted as written and
// never split, nor a character of several bytes): longer text is cut and
// ends in "...", so that an echoed word of any size keeps its line short.
std::string printable(const std::string &s, size_t most);
// How much of a word from outside a message shows (printable(s, kEchoMost)).
constexpr size_t kEchoMost = 64;

}  // namespace plat
