#include "platform/ee/bus.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>

namespace plat {
namespace {

struct Range {
  uint8_t *host;
  uint32_t size;
  bool owned;
};

// Keyed by bus address; the host index maps host pointers to bus addresses.
// Both live to the very end of the program (never destroyed), so memory
// that static objects release while the program exits can still be
// unregistered.
std::map<uint32_t, Range> &by_bus() {
  static auto *m = new std::map<uint32_t, Range>;
  return *m;
}
std::map<uintptr_t, uint32_t> &by_host() {
  static auto *m = new std::map<uintptr_t, uint32_t>;
  return *m;
}

alignas(64) uint8_t g_scratchpad[kScratchpadSize];

// Lookups go to the range of the previous one first (the DMA reads a
// packet's quadwords in order): each thread keeps the range it found last,
// valid while no range was registered or unregistered since.
std::atomic<uint64_t> g_ranges_changed{0};
struct LastRange {
  uint64_t changed = ~0ull;
  uint32_t base = 0, size = 0;
  uint8_t *host = nullptr;
};
thread_local LastRange t_last;
void ranges_changed() { g_ranges_changed.fetch_add(1, std::memory_order_relaxed); }

constexpr uint64_t kBusEnd = 0x80000000ull;

// First fit over the gaps between registered ranges.
uint32_t find_gap(uint64_t size, uint32_t align) {
  uint64_t cand = kBusBase;
  for (const auto &[base, r] : by_bus()) {
    cand = (cand + align - 1) & ~(uint64_t)(align - 1);
    if (cand + size <= base) return (uint32_t)cand;
    uint64_t end = (uint64_t)base + r.size;
    if (end > cand) cand = end;
  }
  cand = (cand + align - 1) & ~(uint64_t)(align - 1);
  if (cand + size <= kBusEnd) return (uint32_t)cand;
  return 0;
}

}  // namespace

uint32_t bus_register(void *p, size_t size, uint32_t align) {
  if (!p || size == 0 || size >= kBusEnd) return 0;
  if (align < 16) align = 16;
  // Keep a guard gap of 16 bytes between ranges so that an address just past
  // one range never resolves into the next.
  uint32_t base = find_gap((uint64_t)size + 16, align);
  if (!base) return 0;
  by_bus()[base] = Range{(uint8_t *)p, (uint32_t)size, false};
  by_host()[(uintptr_t)p] = base;
  ranges_changed();
  return base;
}

void bus_unregister(void *p) {
  auto it = by_host().find((uintptr_t)p);
  if (it == by_host().end()) return;
  auto r = by_bus().find(it->second);
  if (r != by_bus().end()) {
    if (r->second.owned) std::free(r->second.host);
    by_bus().erase(r);
  }
  by_host().erase(it);
  ranges_changed();
}

uint32_t bus_addr(const void *p) {
  uintptr_t hp = (uintptr_t)p;
  if (hp >= (uintptr_t)g_scratchpad && hp < (uintptr_t)g_scratchpad + kScratchpadSize)
    return kBusScratchpadBit | (uint32_t)(hp - (uintptr_t)g_scratchpad);
  auto &h = by_host();
  auto it = h.upper_bound(hp);
  if (it == h.begin()) return 0;
  --it;
  const Range &r = by_bus().at(it->second);
  if (hp - it->first >= r.size) return 0;
  return it->second + (uint32_t)(hp - it->first);
}

void *bus_ptr(uint32_t addr, size_t size) {
  if (addr & kBusScratchpadBit) {
    uint32_t off = addr & (kScratchpadSize - 1);
    if ((addr & ~kBusScratchpadBit) >= kScratchpadSize || off + size > kScratchpadSize) return nullptr;
    return g_scratchpad + off;
  }
  LastRange &last = t_last;
  if (last.changed == g_ranges_changed.load(std::memory_order_relaxed) && addr >= last.base) {
    uint64_t off = addr - last.base;
    if (off + size <= last.size) return last.host + off;
  }
  auto &b = by_bus();
  auto it = b.upper_bound(addr);
  if (it == b.begin()) return nullptr;
  --it;
  uint64_t off = addr - it->first;
  if (off + size > it->second.size) return nullptr;
  last = LastRange{g_ranges_changed.load(std::memory_order_relaxed), it->first, it->second.size, it->second.host};
  return it->second.host + off;
}

void *dma_alloc(size_t size, uint32_t align) {
  if (align < 16) align = 16;
  size_t rounded = (size + align - 1) & ~(size_t)(align - 1);
  void *p = std::aligned_alloc(align, rounded ? rounded : align);
  if (!p) return nullptr;
  std::memset(p, 0, rounded ? rounded : align);
  uint32_t a = bus_register(p, rounded ? rounded : align, align);
  if (!a) {
    std::free(p);
    return nullptr;
  }
  by_bus()[a].owned = true;
  return p;
}

void dma_free(void *p) { bus_unregister(p); }

uint8_t *scratchpad() { return g_scratchpad; }

void bus_reset() {
  for (auto &[base, r] : by_bus())
    if (r.owned) std::free(r.host);
  by_bus().clear();
  by_host().clear();
  ranges_changed();
}

}  // namespace plat
