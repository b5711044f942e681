// Whole files of the host machine named on the command line (pad scripts)
// or given to the tools: read in one piece, with a stated size limit, and
// only when they are regular files, so that a folder, a device such as
// /dev/zero or a fifo is refused instead of read without end.
#pragma once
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

}  // namespace plat
