// 32-bit bus addresses for host memory.
//
// Where the console keeps a main-memory address in a 32-bit word (DMA tags,
// MADR/TADR, remote-call request blocks), the program uses the bus address of
// a registered host buffer. Device models translate bus addresses back with a
// bounds check. Pointers are never truncated.
//
// Main-memory bus addresses lie in [kBusBase, 0x80000000); address 0 is never
// valid. Bit 31 selects the 16 KB scratchpad (as in DMA MADR and tag ADDR
// fields), whose offset is the low 14 bits.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plat {

constexpr uint32_t kBusBase = 0x00100000;
constexpr uint32_t kBusScratchpadBit = 0x80000000u;
constexpr uint32_t kScratchpadSize = 16384;

// Registers [p, p + size) and returns its bus address, aligned to `align`
// (a power of two, at least 16). Returns 0 when the address space is full.
uint32_t bus_register(void *p, size_t size, uint32_t align = 16);
// Removes the range that starts at p (no effect for unknown pointers).
void bus_unregister(void *p);

// Bus address of a host pointer inside a registered range, 0 when none.
uint32_t bus_addr(const void *p);
// Host pointer for [addr, addr + size); nullptr when the whole span is not
// inside one registered range (or inside the scratchpad for bit-31 addresses).
void *bus_ptr(uint32_t addr, size_t size);

// Memory that devices read by bus address: allocated and registered in one
// step (zero-filled), released with dma_free.
void *dma_alloc(size_t size, uint32_t align = 16);
void dma_free(void *p);

// The scratchpad: 16 KB of fast memory addressed by DMA with bit 31 set.
uint8_t *scratchpad();

// Drops every registration (tests).
void bus_reset();

}  // namespace plat
