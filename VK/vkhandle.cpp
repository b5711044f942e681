// The object handle table.
#include "VK/vkhandle.h"

#include <cstring>

#include "VK/vkbase.h"

namespace {

constexpr int32_t kSlots = 65536;  // slot 0 is never given out

struct Slot {
  VKBase *obj;
  uint16_t generation;
  uint16_t nextFree;  // free list link (slot number, 0 = end)
};

struct Table {
  Slot slots[kSlots];
  uint16_t freeHead = 0, freeTail = 0;  // freed slots, oldest first
  int32_t fresh = 1;                    // next never-used slot
  int32_t used = 0;
};

// The table is ready on first use, so handles can be taken even while globals in other source
// files are being constructed.
Table &T() {
  static Table table{};
  return table;
}

// Freed slots go first, taken from the head; a fresh one is used only when none is free, and 0
// means both ran out.
int32_t TakeSlot(Table &t) {
  if (t.freeHead) {
    int32_t s = t.freeHead;
    t.freeHead = t.slots[s].nextFree;
    // The tail must be cleared along with the last free slot, or the next release would link its
    // slot behind one in use and lose it.
    if (!t.freeHead) t.freeTail = 0;
    return s;
  }
  return t.fresh < kSlots ? t.fresh++ : 0;
}

}  // namespace

VKHandle VKHandleOf(VKBase *obj) {
  if (!obj || obj->IsRetired()) return 0;
  Table &t = T();
  // Later calls find the slot already set and return the same handle.
  if (!obj->m_nHandleSlot) {
    int32_t s = TakeSlot(t);
    if (!s) return 0;
    t.slots[s].obj = obj;
    t.slots[s].nextFree = 0;
    obj->m_nHandleSlot = (uint16_t)s;
    t.used++;
  }
  int32_t s = obj->m_nHandleSlot;
  // Slot 5 in generation 2 gives 0x00020005.
  return (VKHandle)t.slots[s].generation << 16 | (VKHandle)s;
}

VKBase *VKHandleGet(VKHandle h, int32_t type) {
  int32_t s = (int32_t)(h & 0xFFFF);
  if (!s) return nullptr;
  Slot &slot = T().slots[s];
  if (!slot.obj || slot.generation != (uint16_t)(h >> 16)) return nullptr;
  if (type && !slot.obj->IsDerivedFrom(type)) return nullptr;
  return slot.obj;
}

void VKHandleRelease(VKBase *obj) {
  int32_t s = obj->m_nHandleSlot;
  // An object that never had a handle holds slot 0, as does one already released, so nothing is
  // freed twice.
  if (!s) return;
  Table &t = T();
  Slot &slot = t.slots[s];
  slot.obj = nullptr;
  slot.generation++;
  slot.nextFree = 0;
  if (t.freeTail)
    t.slots[t.freeTail].nextFree = (uint16_t)s;
  else
    t.freeHead = (uint16_t)s;
  t.freeTail = (uint16_t)s;
  t.used--;
  obj->m_nHandleSlot = 0;
}

int32_t VKHandleCount() { return T().used; }

void VKArgSetInt(float &word, int32_t value) { std::memcpy(&word, &value, sizeof word); }

int32_t VKArgGetInt(const float &word) {
  int32_t v;
  std::memcpy(&v, &word, sizeof v);
  return v;
}

void VKArgSetObj(float &word, VKBase *obj) { VKArgSetInt(word, (int32_t)VKHandleOf(obj)); }

VKBase *VKArgGetObj(const float &word, int32_t type) { return VKHandleGet((VKHandle)VKArgGetInt(word), type); }
