// Vector unit 1: its 1,024 quadwords of data memory, the registers that
// persist between microprograms, the double-buffer registers the VIF keeps
// for it, and the table of microprograms. A microprogram is a C++ function
// registered by the program at a micro-memory address; MSCAL runs it to
// completion at once (the unit has no cycle timing here).
#pragma once
#include <cstdint>

namespace plat {

constexpr uint32_t kVu1MemQwords = 1024;

struct Vu1State {
  // Data memory, as 32-bit words (floats are read with vu1_f / written with
  // vu1_setf; integers as they are).
  uint32_t mem[kVu1MemQwords][4];
  float vf[32][4];   // floating registers (vf0 reads 0, 0, 0, 1 by convention)
  int32_t vi[16];    // integer registers
  float acc[4];
  float i, q, p;
  // Double buffering, maintained by the VIF: TOPS is where the next
  // double-buffered UNPACK lands; at each program start TOP = TOPS,
  // ITOP = ITOPS, DBF flips and TOPS moves to the other buffer.
  uint32_t base, offset, tops, top, itops, itop, dbf;
  // Address at which MSCNT continues (set by a microprogram that wants to
  // be continued; an address with no program is a fatal error).
  uint32_t next_pc;
  uint32_t pc;  // address of the program running or run last
};

using Vu1Program = void (*)(Vu1State &);

Vu1State &vu1();
// Clears memory and registers (the program table is kept).
void vu1_reset();
// Registers the program at a micro-memory byte address (MSCAL immediate × 8).
void vu1_register(uint32_t addr, Vu1Program fn);
void vu1_clear_programs();
// Runs the program at `addr` (a fatal platform error when none is there).
void vu1_run(uint32_t addr);
// XGKICK: sends the GIF packets at data-memory quadword `qaddr` to path 1,
// up to and including the packet with EOP.
void vu1_xgkick(uint32_t qaddr);

inline float vu1_f(const Vu1State &s, uint32_t q, int w) {
  return __builtin_bit_cast(float, s.mem[q & (kVu1MemQwords - 1)][w & 3]);
}
inline void vu1_setf(Vu1State &s, uint32_t q, int w, float v) {
  s.mem[q & (kVu1MemQwords - 1)][w & 3] = __builtin_bit_cast(uint32_t, v);
}

}  // namespace plat
