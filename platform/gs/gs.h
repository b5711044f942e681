// The graphics synthesizer model: what the GIF and the privileged-register
// writes deliver to it. (Filled in by the GS model; this is the interface the
// DMA/VIF/GIF models use.)
#pragma once
#include <cstddef>
#include <cstdint>

namespace plat {

// A general-register write (PACKED A+D or REGLIST/PACKED decoded to a
// register number and its 64-bit value).
void gs_write_reg(uint32_t reg, uint64_t value);
// IMAGE mode data for the transfer set up by BITBLTBUF/TRXPOS/TRXREG/TRXDIR:
// `qwords` quadwords of pixel data, in order (a transfer may arrive in parts).
void gs_write_image(const void *data, size_t qwords);
// Local-to-host transfer (TRXDIR = 1): fills `qwords` quadwords.
void gs_read_image(void *data, size_t qwords);
// Privileged registers by their offset from 0x12000000 (PMODE 0x0000,
// SMODE2 0x0020, DISPFB1 0x0070, DISPLAY1 0x0080, DISPFB2 0x0090,
// DISPLAY2 0x00A0, BGCOLOR 0x00E0, CSR 0x1000, IMR 0x1010, BUSDIR 0x1040).
void gs_priv_write(uint32_t offset, uint64_t value);
uint64_t gs_priv_read(uint32_t offset);

}  // namespace plat
