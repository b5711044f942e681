// The input playback and recording acts.
#include "GAME/player/inputacts.h"

#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "GAME/core/ctrlconfig.h"
#include "PS2/inputrecording.h"
#include "PS2/startup.h"
#include "VK/vkfsys.h"
#include "VK/vkcrand.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkrender.h"

// --- registration ------------------------------------------------------------------------

StoreInputFactory StoreInputFactoryInstance("StoreInput", VKBrick::Factory);
KXInputRecFactory KXInputRecFactoryInstance("KXInputRec", VKBrick::Factory);
KXInputPlayFactory KXInputPlayFactoryInstance("KXInputPlay", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(StoreInput, STORE_INPUT_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(KXInputRec, KX_INPUTREC_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(KXInputPlay, KX_INPUTPLAY_FIELDS)

VKActFactory *StoreInput::GetActFactory() { return &StoreInputFactoryInstance; }
VKActFactory *KXInputRec::GetActFactory() { return &KXInputRecFactoryInstance; }
VKActFactory *KXInputPlay::GetActFactory() { return &KXInputPlayFactoryInstance; }

namespace {

// The act's own template when it is one of the class's (these acts write
// back into it); null otherwise.
template <class Props>
Props *WritableProps(VKAct *act, const VKActFactory &factory) {
  // The type check comes before the cast, so a template of another class gives null and is not
  // written through.
  VKActProps *t = act->GetProps();
  return t && factory.m_nType && t->IsDerivedFrom(factory.m_nType) ? static_cast<Props *>(t) : nullptr;
}

// The template's active flag follows whether the restore was asked for
// already, then a pending restore is asked for once. 1 when it was asked
// for now.
template <class Props>
int RestoreFirst(Props *t) {
  if (!t) return 0;
  if (t->m_bRestored == 0)
    t->SetFlag(VKF_ACTIVE);
  else
    t->ClrFlag(VKF_ACTIVE);
  // Clearing the name below is what makes the request happen once: the first activation with a
  // name asks and returns 1, and a later one finds the text empty and returns 0, so the caller can
  // go on.
  if (!*t->rfile.GetText()) return 0;
  vkGame.SetDelayedAction(VKDELAY_RESTORE, t->rfile.GetText());
  t->rfile.Set(nullptr);
  t->m_bRestored = 1;
  return 1;
}

// A recording or playback runs with the fixed frame step and the control
// scheme of recordings; the saved values come back at its end.
void SaveSession(int32_t &flags, int32_t &control) {
  // The flags must be read before the fixed step is set, or RestoreSession could not tell whether
  // it was already on.
  flags = vkGame.GetFlags();
  vkGame.SetFlag(VKGAME_FIXEDSTEP);
  control = vkGame.m_ZuvoControl;
  vkGame.m_ZuvoControl = KX_RECORD_CONTROL;
}

void RestoreSession(int32_t flags, int32_t control) {
  // Just the fixed-step bit is put back; other game flags changed during the run keep their new
  // values.
  if (!(flags & VKGAME_FIXEDSTEP)) vkGame.ClrFlag(VKGAME_FIXEDSTEP);
  vkGame.m_ZuvoControl = control;
}

// Building the word from bytes makes the result independent of the host's byte order: 01 02 00 00
// gives 0x0201, or 513. On a short read v keeps its old value.
int ReadWord(VKFile &f, uint32_t &v) {
  uint8_t b[4];
  if (!f.Read(b, 4)) return 0;
  v = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
  return 1;
}

int ReadInt32(VKFile &f, int32_t &v) {
  uint32_t u;
  if (!ReadWord(f, u)) return 0;
  v = (int32_t)u;
  return 1;
}

// Input 1's stop button (the start button of the second pad).
constexpr uint32_t kStopButton = CC_START2;

uint32_t SecondButtons() {
  VKInput *second = vkGame.GetInput(1);
  return second ? second->GetButton() : 0;
}

// The mask limits the result to 0 to 15, so that two axes fit in one byte of a record.
int NibbleOf(int value) { return VJInput__AxisStep(value) & 0xF; }

// A record has room for four axes. Further ones are set to 0, just as KXInputRec::Execute does
// while recording, so both runs see the same input.
void DriveAxes(VKInput *in, const uint8_t nibble[4]) {
  for (int i = 0; i < in->GetNumAxes(); i++) in->SetAnalog(i, i < 4 ? VJInput__StepAxis(nibble[i]) : 0);
}

}  // namespace

// --- StoreInput ------------------------------------------------------------------------------

StoreInput::~StoreInput() { Release(); }

// Pointers and count are reset after freeing, so repeated calls do no harm; activation,
// deactivation and the destructor all rely on this.
void StoreInput::Release() {
  delete[] axis;
  delete[] caxis;
  axis = caxis = nullptr;
  naxis = 0;
  if (file) {
    VKFileSystem *fs = vkGame.GetFileSystem();
    if (fs) fs->CloseFile(file);
    file = nullptr;
  }
}

int StoreInput::ReadHead() { return ReadInt32(*file, ntick) && ReadWord(*file, button); }

int StoreInput::ReadAxes() {
  for (int i = 0; i < naxis; i++)
    if (!ReadInt32(*file, axis[i])) return 0;
  return 1;
}

void StoreInput::OnActivate() {
  __vkrnd = 1;
  vkCRandNext = 1;
  Release();
  StoreInputProps *t = WritableProps<StoreInputProps>(this, StoreInputFactoryInstance);
  const StoreInputProps &p = VKTemplateOf<StoreInputProps>(this, StoreInputFactoryInstance);
  VKFileSystem *fs = vkGame.GetFileSystem();
  file = fs ? fs->OpenFile(p.file.GetText()) : nullptr;
  in = vkGame.GetInput(p.channel);
  if (!file || !in) {
    Deactivate(1);
    return;
  }
  // The result is ignored here: unlike the KX acts, this one carries on in the same activation
  // even when a restore was just asked for.
  RestoreFirst(t);
  tick = 0;
  if (p.mode != 0) {
    naxis = in->GetNumAxes();
    // Execute returns early while axis is null, so the counting mode needs this array too. caxis
    // stays null in this mode.
    axis = new int32_t[(size_t)naxis]();
    return;
  }
  // The file's axis count must be the channel's; that also bounds the
  // arrays made from it.
  int32_t count = 0;
  if (!ReadInt32(*file, count) || count != in->GetNumAxes()) {
    Deactivate(1);
    return;
  }
  naxis = count;
  axis = new int32_t[(size_t)naxis]();
  caxis = new int32_t[(size_t)naxis]();
  obutton = cbutton = 0;
  // The first record is loaded as the next one, not the current one. If its frame is 3, frames 0
  // to 2 drive the channel with the zeros set above.
  if (!ReadHead() || ntick == -1 || !ReadAxes()) Deactivate(1);
}

void StoreInput::Execute() {
  if (!in || !axis) return;
  const StoreInputProps &p = VKTemplateOf<StoreInputProps>(this, StoreInputFactoryInstance);
  if (p.mode != 0) {
    for (int i = 0; i < naxis && i < in->GetNumAxes(); i++) axis[i] = in->GetAnalog(i);
    tick++;
    return;
  }
  bool last = false;
  // With records at frames 0 and 10 and then the end mark, the first drives ticks 0 to 9. At tick
  // 10 the second becomes current, the mark is read, and the act ends after that one frame. Frame
  // numbers must rise, since the test is for equality.
  if (tick == ntick) {
    for (int i = 0; i < naxis; i++) caxis[i] = axis[i];
    obutton = cbutton;
    cbutton = button;
    // A short read ends the act with the channel left as the input system
    // made it this frame; the end mark lets the last record have its frame.
    if (!ReadHead() || (ntick != -1 && !ReadAxes())) {
      Deactivate(1);
      return;
    }
    last = ntick == -1;
  }
  for (int i = 0; i < naxis; i++) in->SetAnalog(i, caxis[i]);
  in->SetButton(cbutton);
  in->SetButtonOld(obutton);
  tick++;
  if (last) Deactivate(1);
}

void StoreInput::OnDeactivate() { Release(); }

// --- KXInputRec ------------------------------------------------------------------------------

void KXInputRec::OnActivate() {
  m_bStarted = false;
  // This must be settled before Deactivate, because OnDeactivate reads it to leave the session
  // alone when nothing was saved.
  m_bSkipped = !VKSystem__DemoRecEnabled || vkGame.TestSwitch(KX_SWITCH_PLAYING);
  if (m_bSkipped) {
    Deactivate(1);
    return;
  }
  __vkrnd = 1;
  vkCRandNext = 1;
  SaveSession(m_SavedGameFlags, m_savecontrol);
  // When a restore was asked for, m_bStarted stays false and Execute idles, though the session is
  // already switched; OnDeactivate then just puts it back.
  if (RestoreFirst(WritableProps<KXInputRecProps>(this, KXInputRecFactoryInstance))) return;
  in = vkGame.GetInput(0);
  if (!in) {
    Deactivate(1);
    return;
  }
  VJInput__StartRec();
  f.Close();
  f.Open(nullptr, 1);
  a0 = a1 = a2 = a3 = 0;
  ac0 = ac1 = ac2 = ac3 = 0;
  c = 0;
  b = bc = 0;
  m_bStarted = true;
}

void KXInputRec::Execute() {
  if (!m_bStarted || !in) return;
  uint8_t *now[4] = {&ac0, &ac1, &ac2, &ac3};
  // The game sees exactly what the recording will play back.
  for (int i = 0; i < in->GetNumAxes(); i++) {
    if (i < 4) {
      *now[i] = (uint8_t)NibbleOf(in->GetAnalog(i));
      in->SetAnalog(i, VJInput__StepAxis(*now[i]));
    } else {
      in->SetAnalog(i, 0);
    }
  }
  // Tested before the frame is counted or written, so the frame with the stop button is not part
  // of the recording.
  if (SecondButtons() & kStopButton) {
    Deactivate(1);
    return;
  }
  bc = in->GetButton();
  // A record holds the length of the run before it, then the new state. Five neutral frames, a
  // button held for three and its release write a count of 5 with the button down, then a count of
  // 2 with it up. At the repeat limit a record is written even without a change.
  if (ac0 == a0 && ac1 == a1 && ac2 == a2 && ac3 == a3 && bc == b && c != VJINPUT_MAX_REPEAT) {
    c++;
    return;
  }
  a0 = ac0;
  a1 = ac1;
  a2 = ac2;
  a3 = ac3;
  b = bc;
  // Axis nibbles 3 and 12 pack into 0x3C. Playback skips the fourth byte and reads the buttons low
  // byte first.
  uint8_t rec[VJINPUT_RECORD_SIZE] = {c, (uint8_t)(a0 << 4 | a1), (uint8_t)(a2 << 4 | a3), 0,
                                      (uint8_t)b, (uint8_t)(b >> 8), (uint8_t)(b >> 16), (uint8_t)(b >> 24)};
  f.Write(rec, VJINPUT_RECORD_SIZE);
  c = 0;
}

void KXInputRec::OnDeactivate() {
  VKRenderConsole__PutText0("Deact....\n");
  if (m_bSkipped || vkGame.TestSwitch(KX_SWITCH_PLAYING)) return;
  if (m_bStarted) {
    m_bStarted = false;
    const KXInputRecProps &p = VKTemplateOf<KXInputRecProps>(this, KXInputRecFactoryInstance);
    // The buffer belongs to f, so it has to be handed over before f is closed.
    VJInput__StopRec(p.file.GetText(), f.GetBuffer(), f.GetPosition());
    f.Close();
  }
  RestoreSession(m_SavedGameFlags, m_savecontrol);
}

// --- KXInputPlay -----------------------------------------------------------------------------

int KXInputPlay__CalcLength(const void *buffer, int length) {
  int64_t frames = VJInput__GetLength(buffer, length);
  return frames > INT32_MAX ? INT32_MAX : (int)frames;
}

void KXInputPlay::OnActivate() {
  // Set first, since KXInputRec tests this switch and does not record while it is on.
  vkGame.SetSwitch(KX_SWITCH_PLAYING, 1);
  __vkrnd = 1;
  vkCRandNext = 1;
  SaveSession(m_SavedGameFlags, m_savecontrol);
  m_bRestoring = RestoreFirst(WritableProps<KXInputPlayProps>(this, KXInputPlayFactoryInstance)) != 0;
  f.Close();
  m_InputLength = 0;
  if (m_bRestoring) return;
  const KXInputPlayProps &p = VKTemplateOf<KXInputPlayProps>(this, KXInputPlayFactoryInstance);
  int length = 0;
  char *buffer = VJInput__StartPlay(p.file.GetText(), &length);
  in = vkGame.GetInput(0);
  if (!buffer || !in) {
    delete[] buffer;
    if (VKSystem__DemoRecEnabled) vkGame.SetSwitch(KX_SWITCH_PLAYING, 0);
    Deactivate(1);
    return;
  }
  m_InputLength = KXInputPlay__CalcLength(buffer, length);
  // Only whole records are played: a trailing partial one is not there.
  f.SetBuffer(buffer, length - length % VJINPUT_RECORD_SIZE);
  c = 0;
  // The first count is the run of neutral input before the first record's state, so it is loaded
  // ahead and the state starts at zero.
  f.Read(&c, 1);
  a0 = a1 = a2 = a3 = 0;
  b = bp = 0;
}

void KXInputPlay::Execute() {
  if (m_bRestoring || !in) return;
  VJInput__Play(m_InputLength);
  m_InputLength--;
  // The 8-bit count wraps from 0 to 255 when a run is used up. Counts 5 and 2 give five neutral
  // frames, the first state on frames 6 to 8, and the end on frame 9, matching the length 6 + 3.
  if (--c == 255) {
    uint8_t rest[3];
    uint32_t next = 0;
    int whole = f.Read(rest, 3) && ReadWord(f, next);
    bp = b;
    b = next;
    // The next record's count; without one the playback ends here, the
    // state just read not applied.
    if (!whole || !f.Read(&c, 1)) {
      Deactivate(1);
      return;
    }
    a0 = rest[0] >> 4;
    a1 = rest[0] & 0xF;
    a2 = rest[1] >> 4;
    a3 = rest[1] & 0xF;
  }
  // bp follows b every applied frame, so a new press differs from the old buttons for one frame
  // only.
  in->SetButtonOld(bp);
  bp = b;
  in->SetButton(b);
  const uint8_t nibble[4] = {a0, a1, a2, a3};
  DriveAxes(in, nibble);
  // Any button on the second input stops the playback: zeroing the length triggers the Deactivate
  // below.
  if (SecondButtons()) {
    m_InputLength = 0;
    vkGame.SetSwitch(KX_SWITCH_ATTRACTMODE, 1);
  }
  if (m_InputLength <= 0) Deactivate(1);
}

void KXInputPlay::OnDeactivate() {
  // An activation that only asked for a restore did not reach StartPlay, so there is no playback
  // to stop, but its session was saved and is still put back.
  if (!m_bRestoring) VJInput__StopPlay();
  f.Close();
  RestoreSession(m_SavedGameFlags, m_savecontrol);
}
