// Which vector instructions the graphics and sound models' row loops use.
// Every form gives the same bits; the wider ones are only faster. AVX2 is
// used when the processor has it, unless turned off (the tests compare the
// forms with each other and with the reference paths); the AVX-512 loops of
// a few routines besides, where the processor has AVX-512 and AVX2 is on,
// unless turned off.
#pragma once

namespace plat {

bool simd_avx2();
void simd_allow_avx2(bool allow);
bool simd_avx512();
void simd_allow_avx512(bool allow);

}  // namespace plat
