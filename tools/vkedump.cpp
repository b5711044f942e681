// vkedump FILE: prints the header of a chunked data file (kind, type word,
// version) and its tree of chunks with their payload lengths.
// vkedump --tree FILE: loads a level file's templates with the program's
// class registry and prints every template with its properties.
// vkedump --script FILE: prints every compiled dialogue script ("GSCR"
// resource) of a level or resource file.
//
// Where a chunk's payload holds sub-chunks is not written in the file (a
// payload is the chunk's own fields, then possibly sub-chunks), so the tree
// is recovered: a chunk shows children when, from some offset on, the rest of
// its payload is an exact sequence of chunks (printable ids, lengths that fit,
// at most 3 bytes of padding at the end); the bytes before that offset are
// shown as its fields. A file whose chunks nest deeper than the program
// reads (VKChunkInfoAllocator::kDefaultCount) is refused.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "VK/vkalloc.h"
#include "VK/vkfile.h"
#include "VK/vkobjwiz.h"
#include "platform/io/hostfile.h"
#include "tools/lib/scriptdump.h"
#include "tools/lib/templatedump.h"

namespace {

struct Bytes {
  const uint8_t *data;
  size_t size;

  uint32_t u32(size_t at) const {
    return (uint32_t)data[at] | (uint32_t)data[at + 1] << 8 | (uint32_t)data[at + 2] << 16 | (uint32_t)data[at + 3] << 24;
  }
};

std::string id_text(uint32_t id) {
  std::string s;
  for (int i = 0; i < 4; i++) {
    unsigned c = (id >> (8 * i)) & 0xFF;
    if (c >= 32 && c <= 126) {
      s += (char)c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    }
  }
  return s;
}

// True when [begin, end) is an exact sequence of chunks, the last one
// followed by at most 3 bytes.
bool is_chunk_sequence(const Bytes &b, size_t begin, size_t end) {
  size_t p = begin;
  if (end - begin < 8) return false;
  while (end - p > 3) {
    if (end - p < 8 || !VKFile::CorrectChunkID((int)b.u32(p))) return false;
    int32_t len = (int32_t)b.u32(p + 4);
    if (len < 0 || (size_t)len > end - p - 8) return false;
    p += 8 + (size_t)len;
  }
  return true;
}

// Chunks nested deeper than the program reads: the engine keeps a record
// for every open chunk, VKChunkInfoAllocator::kDefaultCount of them.
struct TooDeep {
  size_t at;
};

void print_sequence(std::string &out, const Bytes &b, size_t begin, size_t end, int depth);

void print_chunk(std::string &out, const Bytes &b, size_t at, int depth) {
  if (depth >= VKChunkInfoAllocator::kDefaultCount) throw TooDeep{at};
  uint32_t id = b.u32(at);
  size_t len = (size_t)(int32_t)b.u32(at + 4);
  size_t payload = at + 8, end = payload + len;
  std::string indent((size_t)depth * 2, ' ');
  size_t fields = len;
  for (size_t k = 0; k + 8 <= len; k++)
    if (is_chunk_sequence(b, payload + k, end)) {
      fields = k;
      break;
    }
  out += indent + id_text(id) + " " + std::to_string(len);
  if (fields != len && fields != 0) out += " (fields " + std::to_string(fields) + ")";
  out += "\n";
  if (fields < len) print_sequence(out, b, payload + fields, end, depth + 1);
}

void print_sequence(std::string &out, const Bytes &b, size_t begin, size_t end, int depth) {
  size_t p = begin;
  while (end - p > 3) {
    print_chunk(out, b, p, depth);
    p += 8 + (size_t)(int32_t)b.u32(p + 4);
  }
}

// The largest file read: 64 MiB, twice the console's whole main memory.
constexpr uint64_t kFileLimit = 64u << 20;

int fail(const std::string &path, const std::string &why) {
  std::fprintf(stderr, "vkedump: %s: %s\n", plat::printable(path).c_str(), why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  bool tree = argc == 3 && !std::strcmp(argv[1], "--tree");
  bool script = argc == 3 && !std::strcmp(argv[1], "--script");
  if ((argc != 2 && !tree && !script) || !std::strcmp(argv[1], "--help")) {
    std::fprintf(stderr,
                 "Usage: vkedump FILE\n       vkedump --tree FILE\n       vkedump --script FILE\nPrints the header "
                 "and the chunk tree of a chunked data file; with --tree, every template of a level file with its "
                 "properties; with --script, every compiled dialogue script of the file.\n");
    return 2;
  }
  std::string path = argv[tree || script ? 2 : 1];
  std::string bytes, why;
  if (!plat::read_host_file(path, kFileLimit, bytes, why)) return fail(path, "cannot read the file: " + why);
  std::vector<uint8_t> data(bytes.begin(), bytes.end());

  if (script) {
    try {
      std::string out = DumpScriptResources(data);
      std::fwrite(out.data(), 1, out.size(), stdout);
    } catch (const std::exception &e) {
      return fail(path, e.what());
    }
    return 0;
  }

  if (tree) {
    // A fatal load error prints its message and ends the program.
    VKAllocator__InitAll();
    vkObjWizard.Load();
    std::string out = VKDumpTreeFile(data);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
  }

  // The header goes through the engine's own reader.
  VKMemFile file;
  char *buf = new char[data.size() ? data.size() : 1];
  if (!data.empty()) std::memcpy(buf, data.data(), data.size());
  file.SetBuffer(buf, (int)data.size());
  int kind = 0, version = 0;
  if (!file.ReadHeader(kind, version)) return fail(path, "not a chunked data file (bad header)");
  size_t start = (size_t)file.GetPosition();

  // Validate the top-level chain before printing anything of it.
  Bytes b{data.data(), data.size()};
  size_t p = start;
  while (data.size() - p >= 8) {
    if (!VKFile::CorrectChunkID((int)b.u32(p)))
      return fail(path, "bad chunk id at offset " + std::to_string(p) + " (non-printable bytes)");
    int32_t len = (int32_t)b.u32(p + 4);
    if (len < 0 || (size_t)len > data.size() - p - 8)
      return fail(path, "bad chunk length " + std::to_string(len) + " at offset " + std::to_string(p));
    p += 8 + (size_t)len;
  }

  // The tree is made whole before it is printed: a file nested deeper than
  // the program reads is refused without a partial tree.
  std::string chunks;
  try {
    print_sequence(chunks, b, start, p, 0);
  } catch (const TooDeep &deep) {
    return fail(path, "chunks nest deeper than " + std::to_string(VKChunkInfoAllocator::kDefaultCount) +
                          " at offset " + std::to_string(deep.at) + ": Too many nested chunks.");
  }
  std::printf("kind: %s\n", id_text((uint32_t)kind).c_str());
  std::printf("type: %s\n", file.IsText() ? "TEXT" : "BINARY");
  std::printf("version: 0x%08X\n", (unsigned)version);
  std::fwrite(chunks.data(), 1, chunks.size(), stdout);
  if (p < data.size()) std::printf("(%zu trailing bytes)\n", data.size() - p);
  return 0;
}
