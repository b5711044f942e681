/*
 * Turns sound banks into file bytes and writes the body of effect resources. sab_file appends a
 * bank's parts in one pass, the type byte deciding between a name table before the objects and
 * samples after them. music_bank prepares a bank for sab_file, while write_sfx is separate and
 * goes straight to a ChunkWriter.
 */
#include "tools/lib/sabwriter.h"

#include <stdexcept>

#include "tools/lib/bytes.h"

namespace tools {

std::vector<uint8_t> sab_file(const SabBank &bank) {
  std::vector<uint8_t> out;
  out.push_back(bank.type);
  bool music = bank.type == 1;
  if (music) {
    put_le32(out, (uint32_t)bank.names.size());
    for (const std::string &n : bank.names) put_fixed_text(out, n, kSabNameBytes);
  }
  put_le32(out, (uint32_t)bank.objects.size());
  for (const SabObject &o : bank.objects) {
    // Without this test the padding loop below would silently drop the entries after the 20th.
    if (o.data.size() > 20) throw std::invalid_argument("a sound object has more than 20 data entries");
    out.push_back((uint8_t)o.volume);
    out.push_back((uint8_t)o.variance);
    out.push_back((uint8_t)o.loop);
    out.push_back((uint8_t)o.fxsend);
    out.push_back((uint8_t)o.falloff);
    put_le32(out, (uint32_t)o.e_freq);
    out.push_back((uint8_t)o.e_depth);
    out.push_back((uint8_t)o.m_tidx);
    out.push_back((uint8_t)o.mode);
    out.push_back((uint8_t)o.data.size());
    // The data field is 20 bytes wide whatever the entry count, which with the 13 bytes before it
    // makes 33.
    for (size_t i = 0; i < 20; i++) out.push_back(i < o.data.size() ? (uint8_t)o.data[i] : 0);
  }
  if (!music) {
    put_le32(out, (uint32_t)bank.samples.size());
    for (const std::vector<uint8_t> &s : bank.samples) {
      put_le32(out, (uint32_t)s.size());
      out.insert(out.end(), s.begin(), s.end());
    }
  }
  return out;
}

SabBank music_bank(const std::vector<std::string> &names) {
  SabBank b;
  b.type = 1;
  b.names = names;
  for (size_t i = 0; i < names.size(); i++) {
    SabObject o;
    o.mode = 0x08;
    o.loop = 1;
    // Index 200 is held here as -56 and goes out as byte 200 again in sab_file.
    o.data = {(int8_t)i};
    b.objects.push_back(o);
  }
  return b;
}

void write_sfx(ChunkWriter &w, const SfxBody &b) {
  w.i32(b.version).i32(b.bank).i32(b.fx);
  for (int32_t v : {b.priority, b.freq, b.volume, b.pan, b.filter, b.variance, b.loop, b.mode}) w.i32(v);
  w.i32((int32_t)b.fxsend.size());
  for (int32_t v : b.fxsend) w.i32(v);
}

}  // namespace tools
