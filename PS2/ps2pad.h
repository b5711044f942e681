// The console controller in port 0, slot 0 as an input device: brings it
// into locked analog mode, aligns the two motors, enables pressure-sensitive
// buttons when offered, then reads it once per frame into its channels, and
// runs one timed, prioritised vibration effect.
//
// Channel numbers: a digital channel is a mask of the controller's button
// word (0x0001 L2 ... 0x8000 left; on when any of its bits is pressed); an
// analog channel is 0x10000 plus the byte offset of its value in the data
// block (4 right x, 5 right y, 6 left x, 7 left y, pressures from 8).
#pragma once
#include <cstdint>

#include "VK/vkinput.h"

struct PS2VibraInfo {
  int priority;  // -1 when idle
  int flag;
  int power;
  int freq;
  int inc;
  int frames;
  int frame;
};

// Set-up phase in which the controller is read.
constexpr int PS2PAD_READY = 99;
constexpr int PS2PAD_ANALOG_CHANNEL = 0x10000;

class PS2Pad : public VKInputDevice {
 public:
  int port = 0;
  int slot = 0;
  int phase = 0;
  int state = 0;
  int id = 0;
  int exid = 0;
  int vibration = 0;
  int pressure = 0;
  PS2VibraInfo vibrainfo{-1, 0, 0, 0, 0, 0, 0};
  unsigned char act_align[6] = {0, 1, 0xFF, 0xFF, 0xFF, 0xFF};
  unsigned char act_data[6] = {0, 0, 0, 0, 0, 0};
  uint16_t prevpaddata = 0;  // last button word read (1 = pressed)
  alignas(64) unsigned char pad_dma_buf[256] = {};

  PS2Pad() = default;
  ~PS2Pad() override = default;
  int Init() override;
  void Exit() override;
  void Update() override;
  int GetChannelType(int channel) override;
  int GetAttached() override;
  void SetVibration(int priority, int flag, int power, int freq, int frames) override;
  void StopVibration() override;

  int QueryAttached();  // 1 once set up (phase 99)
  int IsPadAttached(int pad);
  int GetSelectedPad();
  int IsSelectedPadAttached();
  int IsVibAttached();

 private:
  // The per-frame step of Update; Update traces the phase changes it makes.
  void Step();
  void SetupStep();
  void VibrationStep();
  void Feed(const unsigned char *data);
  unsigned char m_Read[32] = {};
  bool m_bWarnedChannel = false;
};
