/*
 * Keeps keyed values in one fixed buffer and lets acts set and test them. Items lie end to end,
 * each a zero-terminated key padded to 4 bytes, a flags word, a size word and the data padded to 4
 * bytes; m_nEnd marks the end of the bytes in use. Lookups walk the items from the start, and
 * removing one moves the later ones down. The set and test acts meet in the shared vkStorage,
 * where one writes a 4-byte value under a key and the other compares it.
 */
#include "VK/vksstor.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "VK/vkfile.h"

VKStaticStorage vkStorage(4096);

namespace {

// Rounds up to a multiple of 4: 5 becomes 8 and 8 stays 8. The sum is made in 64 bits so that
// adding 3 cannot overflow.
int32_t Round4(int64_t n) { return (int32_t)((n + 3) & ~(int64_t)3); }

// Copied bytewise, as the buffer address need not suit an int32_t access.
int32_t ReadWord(const uint8_t *p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void WriteWord(uint8_t *p, int32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

VKStaticStorage::VKStaticStorage(int32_t capacity)
    : m_pBuf(new uint8_t[capacity > 0 ? (size_t)capacity : 1]()), m_nSize(capacity > 0 ? capacity : 0) {}

VKStaticStorage::~VKStaticStorage() { delete[] m_pBuf; }

int32_t VKStaticStorage::ItemLength(const char *key, int32_t size) {
  // Key "abc" with 5 data bytes takes 4 + 8 + 8 = 20.
  return Round4((int64_t)std::strlen(key) + 1) + 8 + Round4(size);
}

// Every field is checked against the bytes in use, so a store read from a
// file can never lead a scan outside the buffer.
int VKStaticStorage::GetNextItem(VKStorageItem &item) {
  // item.next is the cursor: it says where to read and is moved past the item on success. On
  // failure it stays put.
  item.pos = item.next;
  if (item.pos < 0 || item.pos >= m_nEnd) return 0;
  const void *zero = std::memchr(m_pBuf + item.pos, 0, (size_t)(m_nEnd - item.pos));
  if (!zero) return 0;
  int64_t k = Round4((int64_t)(static_cast<const uint8_t *>(zero) - m_pBuf) + 1);
  if (k + 8 > m_nEnd) return 0;
  int32_t size = ReadWord(m_pBuf + k + 4);
  if (size < 0 || k + 8 + size > m_nEnd) return 0;
  item.key = reinterpret_cast<char *>(m_pBuf + item.pos);
  item.flags = ReadWord(m_pBuf + k);
  item.size = size;
  item.buf = m_pBuf + k + 8;
  item.next = Round4(k + 8 + size);
  return 1;
}

int VKStaticStorage::Find(const char *key, VKStorageItem &item) {
  if (!key) return 0;
  item.next = 0;
  while (GetNextItem(item))
    if (!std::strcmp(item.key, key)) return 1;
  return 0;
}

int VKStaticStorage::HasKey(const char *key) {
  VKStorageItem item;
  return Find(key, item);
}

void VKStaticStorage::Delete(VKStorageItem &item) {
  // The padded end of an item may lie beyond m_nEnd, and the move below must not get a negative
  // length.
  int32_t end = item.next < m_nEnd ? item.next : m_nEnd;
  if (item.pos < 0 || end <= item.pos) return;
  // Later items change place, so positions and pointers taken from them before are stale.
  std::memmove(m_pBuf + item.pos, m_pBuf + end, (size_t)(m_nEnd - end));
  m_nEnd -= end - item.pos;
}

void VKStaticStorage::Delete(const char *key) {
  VKStorageItem item;
  if (Find(key, item)) Delete(item);
}

void VKStaticStorage::DeleteByFlags(int32_t mask) {
  // A deletion shifts the items, so the scan starts afresh after each one until a full pass finds
  // no match.
  for (bool found = true; found;) {
    found = false;
    VKStorageItem item;
    while (GetNextItem(item))
      if (item.flags & mask) {
        Delete(item);
        found = true;
        break;
      }
  }
}

// The Insert helpers return the offset after what they wrote, or -1 if it does not fit. They leave
// m_nEnd to Backup.
int32_t VKStaticStorage::InsertKey(int32_t at, const char *key) {
  int32_t n = (int32_t)std::strlen(key) + 1;
  int32_t end = at + Round4(n);
  if (at < 0 || end > m_nSize) return -1;
  std::memcpy(m_pBuf + at, key, (size_t)n);
  return end;
}

int32_t VKStaticStorage::InsertFlags(int32_t at, int32_t flags, int32_t size) {
  if (at < 0 || at + 8 > m_nSize) return -1;
  WriteWord(m_pBuf + at, flags);
  WriteWord(m_pBuf + at + 4, size);
  return at + 8;
}

int32_t VKStaticStorage::InsertBuf(int32_t at, int32_t size, const void *data) {
  int64_t end = (int64_t)at + Round4(size);
  if (at < 0 || end > m_nSize) return -1;
  if (data && size > 0) std::memcpy(m_pBuf + at, data, (size_t)size);
  return (int32_t)end;
}

int VKStaticStorage::Backup(const char *key, int32_t flags, int32_t size, const void *data) {
  // Testing the key length first also keeps the int32_t sums in InsertKey small.
  if (!key || size < 0 || (int64_t)std::strlen(key) + 1 > m_nSize) return 0;
  int32_t at = m_nEnd;
  VKStorageItem old;
  if (Find(key, old)) {
    // Padded sizes are compared: 5 and 7 bytes both take 8, so the new item fits exactly over the
    // old one.
    if (Round4(old.size) == Round4(size)) {
      at = old.pos;  // overwritten in place
    } else {
      // Replaced by a new item at the end, but only when that one fits once
      // the old item is gone.
      int32_t oldLength = old.next - old.pos;
      if ((int64_t)m_nEnd - oldLength + ItemLength(key, size) > m_nSize) return 0;
      Delete(old);
      at = m_nEnd;
    }
  }
  int32_t p = InsertKey(at, key);
  if (p >= 0) p = InsertFlags(p, flags, size);
  if (p >= 0) p = InsertBuf(p, size, data);
  if (p < 0) return 0;  // m_nEnd still ends before the item
  // An item overwritten in the middle ends before m_nEnd, which must then stay, or the items after
  // it would be lost.
  if (p > m_nEnd) m_nEnd = p;
  return 1;
}

int VKStaticStorage::Restore(const char *key, int32_t flags, void *dst, int32_t dstSize) {
  VKStorageItem item;
  // The item must have all the requested flags; 0 accepts any item.
  if (!Find(key, item) || (item.flags & flags) != flags) return 0;
  // Copies no more than either side holds, and leaves the rest of dst as it was.
  int32_t n = item.size < dstSize ? item.size : dstSize;
  if (dst && n > 0) std::memcpy(dst, item.buf, (size_t)n);
  return 1;
}

int VKStaticStorage::Restore(const char *key, int32_t flags, void *dst) {
  // With no limit given, dst must have room for the whole item.
  return Restore(key, flags, dst, INT32_MAX);
}

int VKStaticStorage::Restore(const char *key, void *dst) { return Restore(key, 0, dst); }

int VKStaticStorage::Load(VKFile &file) {
  int32_t length = 0;
  if (!file.Read(&length, 4) || length < 0 || length > m_nSize) return 0;
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[length > 0 ? (size_t)length : 1]);
  if (length > 0 && !file.Read(bytes.get(), length)) return 0;
  // The image must be whole items from the start to its end.
  VKStaticStorage image(length);
  if (length > 0) std::memcpy(image.m_pBuf, bytes.get(), (size_t)length);
  image.m_nEnd = length;
  VKStorageItem item;
  int32_t end = 0;
  while (image.GetNextItem(item)) end = item.next;
  // The walk stops at the first malformed item, so an end short of length means a damaged image.
  // It is refused before the store is touched, and the old contents remain.
  if (end != length) return 0;
  std::memcpy(m_pBuf, image.m_pBuf, (size_t)length);
  m_nEnd = length;
  return 1;
}

// --- the acts -------------------------------------------------------------------

VKSetStorageFactory VKSetStorageFactoryInstance;
VKTestStorageFactory VKTestStorageFactoryInstance;

VK_PROP_TEMPLATE(VKSetStorage, VKPropText, m_Key)
VK_PROP_TEMPLATE(VKSetStorage, VKPropIntList, m_Type)
VK_PROP_TEMPLATE(VKSetStorage, VKPropInt, m_Value)
VK_PROP_TEMPLATE(VKTestStorage, VKPropText, m_Key)
VK_PROP_TEMPLATE(VKTestStorage, VKPropIntList, m_Type)
VK_PROP_TEMPLATE(VKTestStorage, VKPropInt, m_Value)
VK_PROP(VKTestStorage, VKPropID, m_OnTested)

VKActFactory *VKSetStorage::GetActFactory() { return &VKSetStorageFactoryInstance; }
VKActFactory *VKTestStorage::GetActFactory() { return &VKTestStorageFactoryInstance; }

void VKSetStorage::OnActivate() {
  Store();
  Deactivate(1);
}

// The test is made before the act deactivates itself, which changes nothing
// it reads; the request follows the deactivation.
void VKTestStorage::OnActivate() {
  bool holds = Holds();
  Deactivate(0);
  auto *t = static_cast<VKTestStorageProps *>(m_pProps);
  if (holds && t && t->m_OnTested) Request(m_OnTested, 1, 1, 1, 1);
}

void VKSetStorage::Store() {
  auto *t = static_cast<VKSetStorageProps *>(m_pProps);
  if (!t || !t->m_Key.m_pText) return;
  // Types other than 1 and 2 give a level-scoped item.
  int32_t flags = t->m_Type == 1 ? 1 : t->m_Type == 2 ? 2 : VKStaticStorage::kLevelScoped;
  int32_t value = t->m_Value;
  vkStorage.Backup(t->m_Key.m_pText, flags, 4, &value);
}

// The required flags of each m_Type are shifted by one against the set act:
// the test's 1, 2 and 3 match the set act's 0, 1 and 2. Only the first four
// bytes of the item are compared (fewer are taken as they are, the rest 0).
bool VKTestStorage::Holds() {
  auto *t = static_cast<VKTestStorageProps *>(m_pProps);
  if (!t) return false;
  bool found = false;
  int32_t value = 0;
  if (t->m_Key.m_pText) {
    int32_t required = t->m_Type == 1 ? VKStaticStorage::kLevelScoped : t->m_Type == 2 ? 1 : t->m_Type == 3 ? 2 : 0;
    found = vkStorage.Restore(t->m_Key.m_pText, required, &value, 4);
  }
  // A missing item counts as -1, so a test for -1 holds before anything has been stored under the
  // key.
  return found ? value == t->m_Value : t->m_Value == -1;
}
