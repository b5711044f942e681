// The input system: devices feed logical input records through channels.
//
// Every player has a VKInput: a 32-bit button word of game functions (with
// the previous frame's word) and 8 axes from -16384 to 16384. A channel binds
// one device value to one logical value; there are four kinds, one per
// mapping (digital to digital, analog to analog, analog to digital, digital
// to analog), each kept in a fixed pool (128, 32, 16 and 16 channels) that
// start-up initialises through the allocator list. Once per frame the input
// system clears what is not held and every present device pushes its values
// through its channels, so game code reads only the logical records.
//
// Anything that wants to see or replace the input of a frame (a recorder, a
// player of recorded input) works on the records after VKInputSystem::Update:
// GetButton/SetButton and GetAnalog/SetAnalog of input 0.
#pragma once
#include <cstddef>
#include <cstdint>

#include "VK/vkalloc.h"

class VKInputDevice;
class VKInputSystem;

// Logical axis range and the digital threshold of GetDigital.
constexpr int VKINPUT_AXIS_MAX = 16384;
constexpr int VKINPUT_DIGITAL_THRESHOLD = 8192;

class VKInputChannel {
 public:
  VKInputChannel *m_pNext = nullptr;
  int m_nDevChannel = 0;  // the device's own channel number
  int m_Input = 0;        // index of the player input written to

  virtual ~VKInputChannel() = default;
  virtual void SetValue(int v) = 0;
  virtual int GetValue() = 0;
};

// The pool of one channel kind: blocks of slots threaded on a free list.
class VKInputChannelAllocator : public VKAllocator {
 public:
  VKInputChannelAllocator(size_t slot_size, int count, const char *kind);
  ~VKInputChannelAllocator() override;
  void Init() override;  // frees everything, then makes one block of `count` slots
  void Exit() override;  // frees every block
  void *Alloc();         // null when the pool is empty
  void Free(void *p);
  int Count() const { return m_nCount; }
  const char *Kind() const { return m_szKind; }

 private:
  struct Slot {
    Slot *next;
  };
  struct Block {
    Block *prev;
    void *first;
    int count;
  };
  size_t m_nSlotSize;
  int m_nCount;
  const char *m_szKind;
  Slot *m_pFree = nullptr;
  Block *m_pBlocks = nullptr;
};

extern VKInputChannelAllocator VKInputDDChannelAllocator;  // 128
extern VKInputChannelAllocator VKInputAAChannelAllocator;  // 32
extern VKInputChannelAllocator VKInputADChannelAllocator;  // 16
extern VKInputChannelAllocator VKInputDAChannelAllocator;  // 16

// Digital to digital: a source that is on ORs the mask into the button word.
class VKInputDDChannel : public VKInputChannel {
 public:
  uint32_t *m_pButton = nullptr;
  uint32_t m_nMask = 0;
  void SetValue(int v) override;
  int GetValue() override;
  static void *operator new(size_t size) noexcept;
  static void operator delete(void *p);
};

// Analog to analog: the value (negated when reversed) becomes the axis.
class VKInputAAChannel : public VKInputChannel {
 public:
  int *m_pAxis = nullptr;
  int m_reverse = 0;
  void SetValue(int v) override;
  int GetValue() override;
  static void *operator new(size_t size) noexcept;
  static void operator delete(void *p);
};

// Analog to digital: below ThresholdLO sets MaskLO, above ThresholdHI sets
// MaskHI (both strict).
class VKInputADChannel : public VKInputChannel {
 public:
  uint32_t *m_pButtonLO = nullptr;
  uint32_t m_nMaskLO = 0;
  uint32_t *m_pButtonHI = nullptr;
  uint32_t m_nMaskHI = 0;
  int m_nThresholdLO = 0;
  int m_nThresholdHI = 0;
  void SetValue(int v) override;
  int GetValue() override;
  static void *operator new(size_t size) noexcept;
  static void operator delete(void *p);
};

// Digital to analog: a source that is on writes the fixed value to the axis.
class VKInputDAChannel : public VKInputChannel {
 public:
  int *m_pAxis = nullptr;
  int m_nValue = 0;
  void SetValue(int v) override;
  int GetValue() override;
  static void *operator new(size_t size) noexcept;
  static void operator delete(void *p);
};

class VKInputDevice {
 public:
  VKInputDevice *m_pNext = nullptr;
  VKInputChannel *m_pChList = nullptr;  // newest first
  int m_bDevicePresent = 0;
  int m_Flags = 0;

  VKInputDevice() = default;
  VKInputDevice(const VKInputDevice &) = delete;
  VKInputDevice &operator=(const VKInputDevice &) = delete;
  virtual ~VKInputDevice();  // releases every channel
  virtual int Init();
  virtual void Exit();
  virtual void Update() = 0;
  virtual int GetChannelType(int channel) = 0;
  virtual int CheckConfiguration();
  virtual int GetAttached();
  virtual void SetVibration(int priority, int flag, int power, int freq, int frames);
  virtual void StopVibration();

  void AddChannel(VKInputChannel *ch);
  // Deletes the channels that write to `input`; a negative input deletes all.
  void ReleaseChannels(int input);
  VKInputDevice *GetNext() const { return m_pNext; }
  void SetNext(VKInputDevice *d) { m_pNext = d; }
  int DevicePresent() const { return m_bDevicePresent; }
  void SetFlag(int f) { m_Flags |= f; }
  void ClrFlag(int f) { m_Flags &= ~f; }
  int IsOnFlag(int f) const { return (m_Flags & f) != 0; }
};

class VKInput {
 public:
  int m_nNumAxes;
  int *axis = nullptr;
  int *OutputAxis = nullptr;  // non-zero: the axis is held across frames
  uint32_t button = 0;
  uint32_t buttonold = 0;
  uint32_t OutputButtonMask = 0;  // button bits held across frames
  int m_Input = -1;

  explicit VKInput(int axes = 8);
  ~VKInput();
  VKInput(const VKInput &) = delete;
  VKInput &operator=(const VKInput &) = delete;

  int Init();
  void Exit();
  void Update();

  // Each returns 0 when a channel was bound, -1 when nothing was made
  // (channel -1, mask 0, an axis outside the record, an empty pool).
  int AssignDD(VKInputDevice *dev, int channel, int mask);
  int AssignAA(VKInputDevice *dev, int channel, int axis, int reverse);
  int AssignAD(VKInputDevice *dev, int channel, int maskLO, int maskHI, int threshold);
  int AssignDA(VKInputDevice *dev, int channelLO, int channelHI, int axis, int valueLO, int valueHI);

  int GetDigital(int axis);
  // Forwarded to the first device of the game's input system.
  void SetVibration(int priority, int flag, int power, int freq, int frames);
  void StopVibration();

  int GetNumAxes() const { return m_nNumAxes; }
  int GetAnalog(int i);
  void SetAnalog(int i, int v);
  void SetOutputAxis(int i, int held);
  void SetOutputButton(uint32_t mask) { OutputButtonMask = mask; }
  uint32_t GetButton() const { return button; }
  void SetButton(uint32_t b) { button = b; }
  void SetButtonOld(uint32_t b) { buttonold = b; }
  void PressButton(uint32_t mask) { button |= mask; }
  void ReleaseButton(uint32_t mask) { button &= ~mask; }
  int GetInput() const { return m_Input; }
  void SetInput(int i) { m_Input = i; }
  uint32_t ButtonOn(uint32_t mask) const { return button & mask; }
  uint32_t ButtonOldOn(uint32_t mask) const { return buttonold & mask; }
  uint32_t ButtonPressed(uint32_t mask) const { return button & ~buttonold & mask; }

 private:
  bool AxisInRange(int i, const char *what);
};

class VKInputSystem {
 public:
  int m_nNumPlayers;
  VKInput *m_pInput;
  VKInputDevice *m_pDevList = nullptr;  // newest first

  VKInputSystem(int inputs, int axes);
  ~VKInputSystem();
  VKInputSystem(const VKInputSystem &) = delete;
  VKInputSystem &operator=(const VKInputSystem &) = delete;

  int Init();
  void Exit();
  void AddDevice(VKInputDevice *dev);
  // Null (with a message) for an index outside the inputs.
  VKInput *GetInput(int i);
  VKInputDevice *GetDeviceList() const { return m_pDevList; }
  void ClearAssigns(int input);
  void Update();
  int IsAnyDeviceAttached();
};

// The game object's input system, which VKInput::SetVibration and
// StopVibration reach; the game object sets it when it creates its input
// system and clears it when it deletes it.
extern VKInputSystem *vkGameInputSystem;
