// The VU1 render microprograms: their micro-memory addresses, the data
// memory map they share with the packets built by the main processor, and
// the per-vertex arithmetic they have in common.
//
// Data memory (quadwords):
//   0-258, 259-517   the two output GS-packet buffers (current one in VI15)
//   518-733, 734-949 the two input buffers (VIF BASE 518, OFFSET 216)
//   718-733          the light block: 4 quadwords per light, up to 4 lights
//   950-999          clipper work area
//   1001, 1003-1006  scratch (the double-layer programs save the light block
//                    head there)
//   1007             fog start, fog end as sent
//   1008-1011        view matrix rows; after vu_foga 1010 holds the fog
//                    constants (kept, 255, 255 / (end - start), end) and after
//                    vu_getmx 1011 the model constants (alpha factor, depth
//                    offset, 0, far value)
//   1012-1015        world -> screen (after vu_foga)
//   1016-1019        world -> clip
//   1020-1023        clip -> screen
//
// Per-batch input (at TOP): quadword 0 the GIF tag template (lower half: the
// strip tag, upper half: the same tag for a triangle fan); then n positions
// (x, y, z, and a fourth word copied into the GS vertex: bit 15 keeps the
// vertex from drawing); for lit programs n normals; then (n + 1) / 2
// quadwords of texture coordinates (two u, v pairs each); colours (r, g, b,
// a as integers 0..255) one quadword per vertex from offset 130.
#pragma once
#include <cstdint>

#include "platform/vu1/vu1.h"

// Program addresses (MSCAL immediate x 8).
enum : uint32_t {
  VU1_GEN_CLIP = 0x0000,
  VU1_LIGHT_CLIP = 0x0D58,
  VU1_DOUBLE_CLIP = 0x1110,
  VU1_LIGHT = 0x2190,
  VU1_LIGHT_FOG = 0x2318,
  VU1_DOUBLE_FOG = 0x24F8,
  VU1_LIGHT_JOIN = 0x27E8,
  VU1_LIGHT_JOINP = 0x29A8,
  VU1_GEN_GEN = 0x2BB0,
  VU1_FOGA = 0x31E8,
  VU1_GETMX = 0x3350,
  VU1_GETMX_CLIP = 0x3418,
  VU1_GEN = 0x3560,
  VU1_GEN_JOIN = 0x36B0,
  VU1_GEN_JOINP = 0x3850,
  VU1_GEN_FOG = 0x3A18,
  VU1_GEN_XCLIP = 0x3BE0,
};

// Memory map.
enum : uint32_t {
  VU1_IN_BASE = 518,
  VU1_IN_SIZE = 216,
  VU1_IN_COLOURS = 130,
  VU1_LIGHTS = 718,
  VU1_CLIPWORK = 950,
  VU1_SCRATCH = 1001,
  VU1_SCRATCH2 = 1003,
  VU1_FOGSE = 1007,
  VU1_VIEW = 1008,
  VU1_FOGK = 1010,
  VU1_MODELK = 1011,
  VU1_W2S = 1012,
  VU1_W2C = 1016,
  VU1_C2S = 1020,
};

// Persistent registers: model -> screen in vf2-vf5, model -> clip in
// vf28-vf31.
constexpr int VU1_VF_M2S = 2;
constexpr int VU1_VF_M2C = 28;

// Register descriptors of the vertex data (ST, RGBAQ, XYZF2).
constexpr uint64_t VU1_VERTEX_REGS = 0x412;
// Fourth position word of a vertex that draws no primitive.
constexpr uint32_t VU1_NODRAW = 0x808000u;

// Registers every microprogram (the start-up ones included) with the unit.
void VU1_register_programs();

// Float to integer as the unit's FTOI0 / FTOI4 do: truncation toward zero,
// saturating at the int32 range, NaN giving 0.
int32_t vu_ftoi0(float f);
int32_t vu_ftoi4(float f);
