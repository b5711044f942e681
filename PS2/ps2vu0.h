// The two VU0 microprograms, as plain functions with the unit's arithmetic.
//
// On the console both are started with a call instruction from main-processor
// code and work on VU0 registers only; here the registers are the arguments
// and results.
#pragma once
#include <cstdint>

#include "VK/vkmath.h"
#include "VK/vkquat.h"

// Micro-memory addresses of the programs (their call addresses).
constexpr uint32_t VU0_BEGIN_ADDR = 0x0000;
constexpr uint32_t VU0_QUAT_INTERPOLATE_ADDR = 0x0018;
constexpr uint32_t VU0_PRESELECT_ADDR = 0x01C0;

// Clip-flag bits of one corner (the CLIP instruction's six results).
enum : int32_t {
  VU0_CLIP_PX = 0x01,
  VU0_CLIP_MX = 0x02,
  VU0_CLIP_PY = 0x04,
  VU0_CLIP_MY = 0x08,
  VU0_CLIP_PZ = 0x10,
  VU0_CLIP_MZ = 0x20,
};

// The clip flags of a clip-space point against its own w.
int32_t vu0_clip_flags(float x, float y, float z, float w);

// The box test: the eight corners of the box (bmin, bmax: x, y, z) are
// transformed by the clip matrix (x * vx + y * vy + z * vz + t, rows as
// vf14-vf17) and clip-tested; *and_flags (VI02) gets the AND and *or_flags
// (VI03) the OR of the corners' flag sets. A box is wholly outside one plane
// when the AND is non-zero and wholly inside when the OR is zero.
void vu0_preselect(const VKVect &bmin, const VKVect &bmax, const VKMatrix &clip, int32_t *and_flags,
                   int32_t *or_flags);

// The quaternion step: the rotation from a to b (vf9 and vf5), its vector
// part scaled linearly by t (I), applied to c (vf4); the result (vf9) has
// w >= 0. The engine's VKQuaternion::Step is the same computation.
VKQuaternion vu0_quat_interpolate(const VKQuaternion &a, const VKQuaternion &b, const VKQuaternion &c, float t);

// The VU0 microcode DMA chain that start-up sends on channel 0: one packet
// setting the VIF cycle, mask and mode registers, one loading the code at
// address 0, then the end. Returns the first tag (DMA-visible memory).
void *vu0_dma_start();
