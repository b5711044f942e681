/*
 * Carries device input into per-player button bits and axis values through small channel objects
 * taken from fixed pools. The Assign methods build a channel that points straight at a player's
 * state, tag it with the player number and hand it to a device, which deletes it later. A system
 * update first resets the players' state and then runs the devices, so input that is no longer
 * written reads as released unless it is marked as held. Pools must be initialised before any
 * assignment, and players before axis assignments, which point into arrays allocated at that time.
 */
#include "VK/vkinput.h"

#include <cstring>
#include <new>

#include "platform/ee/launcher.h"

// Each count caps the live channels of one kind across all devices and players; a request beyond
// it fails, because the pool does not grow.
VKInputChannelAllocator VKInputDDChannelAllocator(sizeof(VKInputDDChannel), 128, "DD");
VKInputChannelAllocator VKInputAAChannelAllocator(sizeof(VKInputAAChannel), 32, "AA");
VKInputChannelAllocator VKInputADChannelAllocator(sizeof(VKInputADChannel), 16, "AD");
VKInputChannelAllocator VKInputDAChannelAllocator(sizeof(VKInputDAChannel), 16, "DA");

VKInputSystem *vkGameInputSystem = nullptr;

// --- channel pools -----------------------------------------------------------

namespace {

constexpr size_t kSlotAlign = alignof(std::max_align_t);

// Rounds up to a multiple of the alignment: with an alignment of 16, 20 becomes (20 + 15) / 16 *
// 16 = 32.
size_t round_slot(size_t n) { return (n + kSlotAlign - 1) / kSlotAlign * kSlotAlign; }

}  // namespace

// A free slot keeps its list link in its own memory, so a slot is never smaller than that link.
VKInputChannelAllocator::VKInputChannelAllocator(size_t slot_size, int count, const char *kind)
    : m_nSlotSize(round_slot(slot_size < sizeof(Slot) ? sizeof(Slot) : slot_size)), m_nCount(count), m_szKind(kind) {}

VKInputChannelAllocator::~VKInputChannelAllocator() { Exit(); }

// The earlier block is released first, so no channel of this pool may still be alive when this is
// called.
void VKInputChannelAllocator::Init() {
  Exit();
  size_t head = round_slot(sizeof(Block));
  char *mem = static_cast<char *>(::operator new(head + m_nSlotSize * (size_t)m_nCount));
  Block *b = new (mem) Block{m_pBlocks, mem + head, m_nCount};
  // The block must be registered before the loop below, because Free ignores slots while the pool
  // has no block.
  m_pBlocks = b;
  // Thread the slots so that the first slot is handed out first.
  for (int i = m_nCount - 1; i >= 0; i--) Free(static_cast<char *>(b->first) + m_nSlotSize * (size_t)i);
}

void VKInputChannelAllocator::Exit() {
  while (m_pBlocks) {
    Block *b = m_pBlocks;
    m_pBlocks = b->prev;
    ::operator delete(b);
  }
  m_pFree = nullptr;
}

void *VKInputChannelAllocator::Alloc() {
  Slot *s = m_pFree;
  if (s) m_pFree = s->next;
  return s;
}

void VKInputChannelAllocator::Free(void *p) {
  if (!p || !m_pBlocks) return;  // nothing goes back into a released pool
  Slot *s = static_cast<Slot *>(p);
  s->next = m_pFree;
  m_pFree = s;
}

namespace {

void *pool_new(VKInputChannelAllocator &pool, size_t size, size_t slot) {
  if (size > slot) return nullptr;
  void *p = pool.Alloc();
  if (!p) scePrintf("VKInput: the %s channel pool is empty (%d channels); the assignment is refused\n", pool.Kind(),
                    pool.Count());
  return p;
}

}  // namespace

// Since operator new is noexcept, a null from the pool makes the new expression yield null without
// running the constructor; the Assign methods rely on this when they test the result.
#define VKINPUT_POOLED(Class, Pool)                                                                 \
  void *Class::operator new(size_t size) noexcept { return pool_new(Pool, size, sizeof(Class)); } \
  void Class::operator delete(void *p) { Pool.Free(p); }

VKINPUT_POOLED(VKInputDDChannel, VKInputDDChannelAllocator)
VKINPUT_POOLED(VKInputAAChannel, VKInputAAChannelAllocator)
VKINPUT_POOLED(VKInputADChannel, VKInputADChannelAllocator)
VKINPUT_POOLED(VKInputDAChannel, VKInputDAChannelAllocator)

// --- channel kinds -----------------------------------------------------------

void VKInputDDChannel::SetValue(int v) {
  // Zero leaves the bit alone, so several channels can press the same button without one releasing
  // another's press; VKInput::Update does the clearing.
  if (v != 0) *m_pButton |= m_nMask;
}

int VKInputDDChannel::GetValue() { return (*m_pButton & m_nMask) ? 1 : 0; }

void VKInputAAChannel::SetValue(int v) { *m_pAxis = m_reverse ? -v : v; }

// Reads the player's axis rather than the device's raw value: after SetValue(30) on a reversed
// channel this gives -30.
int VKInputAAChannel::GetValue() { return *m_pAxis; }

// Both comparisons are strict: with thresholds of -50 and 50, a value of -51 presses the low
// button, 51 the high one, and 50 neither.
void VKInputADChannel::SetValue(int v) {
  if (v < m_nThresholdLO) *m_pButtonLO |= m_nMaskLO;
  if (v > m_nThresholdHI) *m_pButtonHI |= m_nMaskHI;
}

// The deflection itself is not stored, so the threshold of the pressed side stands in for it; the
// low side wins when both bits are set.
int VKInputADChannel::GetValue() {
  if (*m_pButtonLO & m_nMaskLO) return m_nThresholdLO;
  if (*m_pButtonHI & m_nMaskHI) return m_nThresholdHI;
  return 0;
}

// The argument is ignored: any call, even with 0, puts the fixed value on the axis.
void VKInputDAChannel::SetValue(int) { *m_pAxis = m_nValue; }

int VKInputDAChannel::GetValue() { return *m_pAxis == m_nValue ? 1 : 0; }

// --- devices -----------------------------------------------------------------

VKInputDevice::~VKInputDevice() { ReleaseChannels(-1); }

int VKInputDevice::Init() {
  m_bDevicePresent = 1;
  return 1;
}

void VKInputDevice::Exit() { m_bDevicePresent = 0; }

int VKInputDevice::CheckConfiguration() { return 1; }

int VKInputDevice::GetAttached() { return 1; }

void VKInputDevice::SetVibration(int, int, int, int, int) {}

void VKInputDevice::StopVibration() {}

void VKInputDevice::AddChannel(VKInputChannel *ch) {
  if (!ch) return;
  ch->m_pNext = m_pChList;
  m_pChList = ch;
}

void VKInputDevice::ReleaseChannels(int input) {
  // pp addresses the link that leads to ch, so removing the head needs no special case. After a
  // removal it stays put, as that link already leads to the next channel.
  VKInputChannel **pp = &m_pChList;
  while (*pp) {
    VKInputChannel *ch = *pp;
    if (input < 0 || ch->m_Input == input) {
      *pp = ch->m_pNext;
      delete ch;
    } else {
      pp = &ch->m_pNext;
    }
  }
}

// --- player input ------------------------------------------------------------

VKInput::VKInput(int axes) : m_nNumAxes(axes < 0 ? 0 : axes) {}

VKInput::~VKInput() { Exit(); }

int VKInput::Init() {
  // A second Init only clears: channels may already point into the arrays.
  if (!axis) axis = new int[(size_t)m_nNumAxes];
  if (!OutputAxis) OutputAxis = new int[(size_t)m_nNumAxes];
  std::memset(axis, 0, sizeof(int) * (size_t)m_nNumAxes);
  std::memset(OutputAxis, 0, sizeof(int) * (size_t)m_nNumAxes);
  return 1;
}

// Axis channels point into these arrays, so none of this player's may be driven after this; button
// channels are unaffected.
void VKInput::Exit() {
  delete[] axis;
  delete[] OutputAxis;
  axis = nullptr;
  OutputAxis = nullptr;
}

void VKInput::Update() {
  // The previous buttons are saved before clearing, so comparing the two words shows presses and
  // releases. With button 0x5 and mask 0x4, buttonold becomes 0x5 and button starts the frame as
  // 0x4.
  buttonold = button;
  button &= OutputButtonMask;
  if (!axis) return;
  for (int i = 0; i < m_nNumAxes; i++)
    if (!OutputAxis[i]) axis[i] = 0;
}

bool VKInput::AxisInRange(int i, const char *what) {
  // Before Init and after Exit there are no arrays, so every index is refused and the message
  // reports 0 axes.
  if (axis && i >= 0 && i < m_nNumAxes) return true;
  scePrintf("VKInput: %s of axis %d refused (input %d has %d axes)\n", what, i, m_Input, axis ? m_nNumAxes : 0);
  return false;
}

int VKInput::AssignDD(VKInputDevice *dev, int channel, int mask) {
  if (!dev || channel == -1 || mask == 0) return -1;
  VKInputDDChannel *ch = new VKInputDDChannel;
  if (!ch) return -1;
  ch->m_nDevChannel = channel;
  ch->m_Input = m_Input;
  // The channel keeps this address, so the VKInput must stay where it is for as long as the
  // channel can be driven.
  ch->m_pButton = &button;
  ch->m_nMask = (uint32_t)mask;
  dev->AddChannel(ch);
  return 0;
}

int VKInput::AssignAA(VKInputDevice *dev, int channel, int ax, int reverse) {
  if (!dev || channel == -1 || !AxisInRange(ax, "assignment")) return -1;
  VKInputAAChannel *ch = new VKInputAAChannel;
  if (!ch) return -1;
  ch->m_nDevChannel = channel;
  ch->m_Input = m_Input;
  ch->m_pAxis = &axis[ax];
  ch->m_reverse = reverse;
  dev->AddChannel(ch);
  return 0;
}

int VKInput::AssignAD(VKInputDevice *dev, int channel, int maskLO, int maskHI, int threshold) {
  if (!dev || channel == -1) return -1;
  VKInputADChannel *ch = new VKInputADChannel;
  if (!ch) return -1;
  ch->m_nDevChannel = channel;
  ch->m_Input = m_Input;
  ch->m_pButtonLO = &button;
  ch->m_nMaskLO = (uint32_t)maskLO;
  ch->m_pButtonHI = &button;
  ch->m_nMaskHI = (uint32_t)maskHI;
  // One positive threshold serves both directions: 50 gives a low limit of -50 and a high limit of
  // 50.
  ch->m_nThresholdLO = -threshold;
  ch->m_nThresholdHI = threshold;
  dev->AddChannel(ch);
  return 0;
}

// Two digital inputs drive one axis, each writing its own value, for example -100 and 100. Either
// may be left out with -1, and the call succeeds if at least one channel was made.
int VKInput::AssignDA(VKInputDevice *dev, int channelLO, int channelHI, int ax, int valueLO, int valueHI) {
  if (!dev || (channelLO == -1 && channelHI == -1) || !AxisInRange(ax, "assignment")) return -1;
  int made = 0;
  const int channels[2] = {channelLO, channelHI};
  const int values[2] = {valueLO, valueHI};
  for (int k = 0; k < 2; k++) {
    if (channels[k] == -1) continue;
    VKInputDAChannel *ch = new VKInputDAChannel;
    if (!ch) continue;
    ch->m_nDevChannel = channels[k];
    ch->m_Input = m_Input;
    ch->m_pAxis = &axis[ax];
    ch->m_nValue = values[k];
    dev->AddChannel(ch);
    made++;
  }
  return made ? 0 : -1;
}

int VKInput::GetDigital(int i) {
  if (!AxisInRange(i, "reading")) return 0;
  // A value exactly at the threshold, on either side, still reads as 0.
  if (axis[i] < -VKINPUT_DIGITAL_THRESHOLD) return -1;
  if (axis[i] > VKINPUT_DIGITAL_THRESHOLD) return 1;
  return 0;
}

void VKInput::SetVibration(int priority, int flag, int power, int freq, int frames) {
  // Only the head of the device list is asked, which is the device added last.
  if (vkGameInputSystem && vkGameInputSystem->m_pDevList)
    vkGameInputSystem->m_pDevList->SetVibration(priority, flag, power, freq, frames);
}

void VKInput::StopVibration() {
  if (vkGameInputSystem && vkGameInputSystem->m_pDevList) vkGameInputSystem->m_pDevList->StopVibration();
}

int VKInput::GetAnalog(int i) { return AxisInRange(i, "reading") ? axis[i] : 0; }

void VKInput::SetAnalog(int i, int v) {
  if (AxisInRange(i, "writing")) axis[i] = v;
}

void VKInput::SetOutputAxis(int i, int held) {
  if (AxisInRange(i, "holding")) OutputAxis[i] = held;
}

// --- input system ------------------------------------------------------------

VKInputSystem::VKInputSystem(int inputs, int)
    : m_nNumPlayers(inputs > 0 ? inputs : 0), m_pInput(m_nNumPlayers ? new VKInput[(size_t)m_nNumPlayers] : nullptr) {
  // Channels copy this number when assigned, and ClearAssigns later finds a player's channels by
  // it.
  for (int i = 0; i < m_nNumPlayers; i++) m_pInput[i].SetInput(i);
}

VKInputSystem::~VKInputSystem() {
  delete[] m_pInput;
  if (vkGameInputSystem == this) vkGameInputSystem = nullptr;
}

int VKInputSystem::Init() {
  for (int i = 0; i < m_nNumPlayers; i++) m_pInput[i].Init();
  for (VKInputDevice *d = m_pDevList; d; d = d->m_pNext) d->Init();
  return 1;
}

void VKInputSystem::Exit() {
  for (int i = 0; i < m_nNumPlayers; i++) m_pInput[i].Exit();
  while (m_pDevList) {
    VKInputDevice *d = m_pDevList;
    // The list moves on before the device is deleted; the device's destructor then returns its
    // channels to their pools.
    m_pDevList = d->m_pNext;
    d->Exit();
    delete d;
  }
}

void VKInputSystem::AddDevice(VKInputDevice *dev) {
  if (!dev) return;
  dev->m_pNext = m_pDevList;
  m_pDevList = dev;
}

VKInput *VKInputSystem::GetInput(int i) {
  if (i >= 0 && i < m_nNumPlayers) return &m_pInput[i];
  scePrintf("VKInputSystem: there is no input %d (%d inputs)\n", i, m_nNumPlayers);
  return nullptr;
}

void VKInputSystem::ClearAssigns(int input) {
  // A negative number matches every player and clears all channels.
  for (VKInputDevice *d = m_pDevList; d; d = d->m_pNext) d->ReleaseChannels(input);
}

void VKInputSystem::Update() {
  // Players go first: resetting them after the devices had run would wipe the input just written.
  for (int i = 0; i < m_nNumPlayers; i++) m_pInput[i].Update();
  for (VKInputDevice *d = m_pDevList; d; d = d->m_pNext)
    if (d->DevicePresent() && d->CheckConfiguration()) d->Update();
}

int VKInputSystem::IsAnyDeviceAttached() {
  for (VKInputDevice *d = m_pDevList; d; d = d->m_pNext)
    if (int a = d->GetAttached()) return a;
  return 0;
}
