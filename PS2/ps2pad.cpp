/*
 * Runs the controller as a numbered phase machine. Each Update polls the library's state; phases
 * below 78 go to SetupStep, which handles one case per call, and later ones read the data block
 * and pass it to Feed, which fills the device's channel list. A disconnect or a failed read puts
 * the phase back to 0, so set-up starts over. Vibration runs beside this from vibrainfo and
 * act_data, but only after set-up has found two motors. Init has to open the port first, or Update
 * does nothing.
 */
#include "PS2/ps2pad.h"

#include <cstring>

#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"
#include "platform/pad/pad.h"

int PS2Pad::Init() {
  m_bDevicePresent = 0;
  vibration = 0;
  pressure = 0;
  prevpaddata = 0;
  std::memset(act_data, 0, sizeof act_data);
  scePadInit(0);
  port = 0;
  slot = 0;
  if (!scePadPortOpen(port, slot, pad_dma_buf)) return 0;
  phase = 0;
  m_bDevicePresent = 1;
  vibrainfo = PS2VibraInfo{-1, 0, 0, 0, 0, 0, 0};
  return 1;
}

void PS2Pad::Exit() { m_bDevicePresent = 0; }

void PS2Pad::Update() {
  if (!m_bDevicePresent) return;
  int before = phase;
  Step();
  if (phase != before && plat::trace_on()) plat::trace("ps2pad", "phase %d -> %d", before, phase);
}

void PS2Pad::Step() {
  state = scePadGetState(port, slot);
  if (state == scePadStateDiscon) phase = 0;
  if (phase < 78) {
    SetupStep();
  } else if (state == scePadStateStable || state == scePadStateFindCTP1) {
    // In other states, such as a command still being executed, the read is skipped and the phase
    // kept.
    if (scePadRead(port, slot, m_Read) == 0) {
      phase = 0;
      return;
    }
    // A non-zero first byte marks the block as not valid, so its buttons must not reach the
    // channels.
    if (m_Read[0] != 0) phase = 0;
    else Feed(m_Read);
  }
  VibrationStep();
}

void PS2Pad::SetupStep() {
  switch (phase) {
    case 0:
      vibration = 0;
      pressure = 0;
      if (state != scePadStateStable && state != scePadStateFindCTP1) break;
      id = scePadInfoMode(port, slot, InfoModeCurID, 0);
      if (id == 0) break;
      // An extended id, when there is one, replaces the plain id and so decides the branch below.
      exid = scePadInfoMode(port, slot, InfoModeCurExID, 0);
      if (exid > 0) id = exid;
      phase = id == 4 ? 40 : id == 7 ? 70 : PS2PAD_READY;
      break;
    case 40:
      if (scePadInfoMode(port, slot, InfoModeIdTable, -1) == 0) {
        phase = PS2PAD_READY;
        break;
      }
      // Phase 41 is set before the request, so a refused request is repeated there on the next
      // frame.
      phase = 41;
      if (scePadSetMainMode(port, slot, 1, 3)) phase = 42;
      break;
    case 41:
      if (scePadSetMainMode(port, slot, 1, 3)) phase = 42;
      break;
    case 42: {
      int rs = scePadGetReqState(port, slot);
      // Success leads back to phase 0 instead of ready: the id has changed with the mode and must
      // be read again to reach the motor set-up at 70.
      if (rs == scePadReqStateFaild) phase = 41;
      else if (rs == scePadReqStateComplete) phase = 0;
      break;
    }
    case 70:
      if (scePadInfoAct(port, slot, -1, 0) != 2) {
        vibration = 0;
        phase = PS2PAD_READY;
        break;
      }
      if (!scePadSetActAlign(port, slot, act_align)) {
        phase = PS2PAD_READY;
        break;
      }
      vibration = 1;
      phase = 71;
      break;
    // The motor alignment is a command of its own; the pressure query waits until it has left the
    // executing state.
    case 71:
      if (state != scePadStateExecCmd) phase = 72;
      break;
    case 72:
      if (scePadInfoPressMode(port, slot) != 1) {
        pressure = 0;
        phase = PS2PAD_READY;
      } else {
        pressure = 1;
        phase = 76;
      }
      break;
    case 76:
      if (scePadEnterPressMode(port, slot)) phase = 77;
      break;
    case 77: {
      int rs = scePadGetReqState(port, slot);
      if (rs == scePadReqStateFaild) phase = 76;
      else if (rs == scePadReqStateComplete) phase = PS2PAD_READY;
      break;
    }
    default:
      break;
  }
}

void PS2Pad::Feed(const unsigned char *data) {
  // Buttons arrive active low, high byte first: bytes 0xFF, 0xBF give 0xFFBF, inverted 0x0040, one
  // pressed button.
  uint32_t b = ~(((uint32_t)data[2] << 8) | data[3]) & 0xFFFF;
  prevpaddata = (uint16_t)b;
  for (VKInputChannel *ch = m_pChList; ch; ch = ch->m_pNext) {
    int c = ch->m_nDevChannel;
    if (c & PS2PAD_ANALOG_CHANNEL) {
      int offset = c & ~PS2PAD_ANALOG_CHANNEL;
      if (offset < 0 || offset >= (int)sizeof m_Read) {
        if (!m_bWarnedChannel)
          scePrintf("PS2Pad: analog channel 0x%x lies outside the controller data; it gets no value\n", c);
        m_bWarnedChannel = true;
        continue;
      }
      // Maps 0..255 to -16384..16384; a centred 128 gives 64, not 0.
      ch->SetValue((int)((data[offset] / 255.0) * 32768.0 - 16384.0));
    } else if (b & (uint32_t)c) {
      ch->SetValue(1);
    }
  }
}

void PS2Pad::VibrationStep() {
  if (!vibration || vibrainfo.priority < 0) return;
  PS2VibraInfo &v = vibrainfo;
  if (v.frame > 0) {
    // Strength fades linearly: power 200 with 30 of 60 frames left sends 100. SetVibration sets
    // frame and frames alike, so the divisor is positive here.
    act_data[1] = (unsigned char)((int64_t)v.frame * v.power / v.frames);
    if (v.freq) {
      // The small motor's pulses thin out: at the start k is 15 and it runs each frame, at half
      // time k is 7 and it runs every ninth.
      int k = (int)((int64_t)v.frame * 15 / v.frames);
      int every = 16 - k;
      act_data[0] = every > 0 && (v.frames - v.frame) % every == 0 ? 1 : 0;
    } else {
      act_data[0] = 0;
    }
    scePadSetActDirect(port, slot, act_data);
    v.frame--;
  }
  if (v.frame <= 0) StopVibration();
}

int PS2Pad::GetChannelType(int channel) {
  if (!m_bDevicePresent) return 0;
  return (channel & PS2PAD_ANALOG_CHANNEL) ? 1 : 2;
}

int PS2Pad::GetAttached() { return 0; }

void PS2Pad::SetVibration(int priority, int flag, int power, int freq, int frames) {
  if (!vibration) return;
  // Below 100 a request must beat the running priority, and an equal one is refused; from 100 up
  // it replaces whatever runs. Idle is -1, so 0 is enough then.
  if (priority < 100 && !(vibrainfo.priority < priority)) return;
  vibrainfo = PS2VibraInfo{priority, flag, power, freq, frames, frames, frames};
}

void PS2Pad::StopVibration() {
  if (!vibration) return;
  vibrainfo = PS2VibraInfo{-1, 0, 0, 0, 0, 0, 0};
  act_data[0] = 0;
  act_data[1] = 0;
  scePadSetActDirect(port, slot, act_data);
}

int PS2Pad::QueryAttached() { return phase == PS2PAD_READY ? 1 : 0; }
int PS2Pad::IsPadAttached(int) { return 0; }
int PS2Pad::GetSelectedPad() { return 0; }
int PS2Pad::IsSelectedPadAttached() { return 0; }
int PS2Pad::IsVibAttached() { return vibration; }
