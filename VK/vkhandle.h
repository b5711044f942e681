// Object handles: the one form in which an object travels in a 32-bit word.
//
// Message arguments are arrays of 32-bit words. Where a message carries an
// object, its word holds a handle from this table: a slot number in the low
// 16 bits and the slot's generation in the high 16 bits. A slot is given to
// an object the first time a handle for it is asked for and is freed when
// the object is deleted (a deleted object whose memory waits for the end
// of a walk gets no new one); freeing advances the generation, so a handle
// of a deleted object never resolves again (freed slots are reused oldest
// first, so a generation comes round again only after 65,536 reuses of every
// slot). Handle 0 is no object.
//
// Lookups are checked: a handle resolves to its object only while the object
// lives and only when its class derives from the class asked for; anything
// else gives null. The word's bits are the handle's bits: a handle stored in
// a float slot is the same 32-bit pattern, never a converted number.
#pragma once
#include <cstdint>

class VKBase;

typedef uint32_t VKHandle;

// The handle of an object, taking a slot for it on first use; 0 for null or
// when every slot is taken.
VKHandle VKHandleOf(VKBase *obj);
// The live object of a handle whose class derives from `type` (a class type
// word; 0 accepts any class); null otherwise.
VKBase *VKHandleGet(VKHandle h, int32_t type = 0);
// The same, cast to the class of the factory's objects.
template <class T>
T *VKHandleGetAs(VKHandle h, int32_t type) {
  return static_cast<T *>(VKHandleGet(h, type));
}
// Frees the object's slot (the object's destructor calls this).
void VKHandleRelease(VKBase *obj);
// Slots in use.
int32_t VKHandleCount();

// A message argument word holding an object (its handle's bit pattern).
void VKArgSetObj(float &word, VKBase *obj);
// The object of an argument word, checked as VKHandleGet does.
VKBase *VKArgGetObj(const float &word, int32_t type = 0);
// Integer and bit-pattern words of a float argument array.
void VKArgSetInt(float &word, int32_t value);
int32_t VKArgGetInt(const float &word);

// An object kept across frames by one that does not own it: it stores the
// object's handle and reads null ("gone") once the object is destroyed, so
// a deleted target can never be reached through it. It converts to and
// from a plain pointer of its class; a null pointer stores no object.
template <class T>
class VKHandleRef {
 public:
  VKHandleRef() = default;
  VKHandleRef(T *obj) : m_h(VKHandleOf(obj)) {}  // NOLINT: converts like the pointer it replaces
  VKHandleRef &operator=(T *obj) {
    m_h = VKHandleOf(obj);
    return *this;
  }
  // The object, or null when none was stored or it is gone.
  T *Get() const { return static_cast<T *>(VKHandleGet(m_h)); }
  operator T *() const { return Get(); }
  T *operator->() const { return Get(); }
  VKHandle Handle() const { return m_h; }

 private:
  VKHandle m_h = 0;
};
