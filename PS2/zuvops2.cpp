/*
 * Supplies string functions, hardware start-up, the mapping of game file names to disc paths, and
 * the recording and replay of controller input. VKSystem__ProcessFileName splits a name, picks a
 * directory by extension and builds the disc path. VJInputRecorder packs sampled input into
 * fixed-size records that VJInput__StopRec writes to a file; VJInputPlayer reads such a file whole
 * and feeds it back one frame per Step. Both share the Begin and End of the session, which fix the
 * random seed and the game's time step. Display mode and game switches are read through the seam
 * tables, which hold neutral functions until others are installed.
 */
#include "PS2/zuvops2.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "PS2/ps2file.h"
#include "VK/vkfile.h"
#include "VK/vkfsys.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkrender.h"
#include "VK/vksound.h"

#include "PS2/ps2afile.h"
#include "PS2/ps2mc.h"
#include "platform/cd/cd.h"
#include "platform/dma/dma.h"
#include "platform/ee/bus.h"
#include "platform/ee/launcher.h"
#include "platform/gs/gslib.h"
#include "platform/iop/sif.h"

VKWatch cyclWatch, execWatch, drawWatch, rendWatch;

int C_toupper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }
int C_tolower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

// The loop stops at the terminator before comparing it, so searching for character 0 gives null,
// unlike the standard strchr.
const char *C_strchr(const char *s, char c) {
  for (; *s; s++)
    if (*s == c) return s;
  return nullptr;
}

char *C_strchr(char *s, char c) { return const_cast<char *>(C_strchr(static_cast<const char *>(s), c)); }

const char *C_strrchr(const char *s, char c) {
  const char *last = nullptr;
  for (; *s; s++)
    if (*s == c) last = s;
  return last;
}

char *C_strrchr(char *s, char c) { return const_cast<char *>(C_strrchr(static_cast<const char *>(s), c)); }

namespace {

int same_char(int c) { return c; }

// Compares at most n characters (n < 0: no limit) after mapping each through
// `map`; characters are taken as signed chars.
int compare(const char *a, const char *b, long n, int (*map)(int)) {
  for (long i = 0; n < 0 || i < n; i++) {
    int ca = map((signed char)a[i]);
    int cb = map((signed char)b[i]);
    // Because characters are signed here, bytes from 0x80 up sort before ASCII: 0xE9 counts as
    // -23, so against 'a' (97) the result is -120.
    if (ca != cb) return ca - cb;
    if (!ca) break;
  }
  return 0;
}

char *copy_mapped(char *dst, const char *src, int (*map)(int)) {
  char *d = dst;
  // Each character is read before its place is written, so dst may be the same string as src; the
  // one-argument case functions depend on this.
  while ((*d++ = (char)map((unsigned char)*src++))) {
  }
  return dst;
}

}  // namespace

int C_strcmp(const char *a, const char *b) { return compare(a, b, -1, same_char); }
int C_stricmp(const char *a, const char *b) { return compare(a, b, -1, C_toupper); }
// A count of 0 or less has to be caught here, because compare takes a negative n as "no limit".
int C_strncmp(const char *a, const char *b, int n) { return n > 0 ? compare(a, b, n, same_char) : 0; }
int C_strnicmp(const char *a, const char *b, int n) { return n > 0 ? compare(a, b, n, C_toupper) : 0; }

char *C_strcpy(char *dst, const char *src) { return copy_mapped(dst, src, same_char); }

char *C_strcat(char *dst, const char *src) {
  char *d = dst;
  while (*d) d++;
  C_strcpy(d, src);
  return dst;
}

char *C_strncpy(char *dst, const char *src, int n) {
  // When src has n or more characters no terminator is written, and a shorter src is not padded
  // with zeros as the standard strncpy would do.
  for (int i = 0; i < n; i++) {
    dst[i] = src[i];
    if (!src[i]) break;
  }
  return dst;
}

char *C_strzcpy(char *dst, const char *src, int n) {
  int i = 0;
  for (; i < n && src[i]; i++) dst[i] = src[i];
  // The terminator comes on top of the n characters, so dst needs room for n + 1 bytes: "abcd"
  // with n = 3 writes "abc" and a zero, four bytes.
  dst[i] = 0;
  return dst;
}

char *C_strlcase(char *dst, const char *src) { return copy_mapped(dst, src, C_tolower); }
char *C_strucase(char *dst, const char *src) { return copy_mapped(dst, src, C_toupper); }
char *C_strlcase(char *s) { return C_strlcase(s, s); }
char *C_strucase(char *s) { return C_strucase(s, s); }

char *C_strxchr(char *s, char from, char to) {
  for (char *p = s; *p; p++)
    if (*p == from) *p = to;
  return s;
}

// --- start-up globals ------------------------------------------------------


alignas(16) char vkGlobalHeapMem[VK_GLOBAL_HEAP_SIZE];
// Usable from the start (main places it again over the same array).
constinit VKHeap vkGlobalHeap(vkGlobalHeapMem, VK_GLOBAL_HEAP_SIZE);
int VKFile__AsyncFileSystem = 0;

uint16_t democd__language = 0, democd__aspect = 0, democd__playmode = 0, democd__to_inactive = 0,
         democd__to_gameplay = 0;
int VKSystem__Abort = 0;
int VKSystem__DemoRecEnabled = 0;
int JQ3dMap__AsyncFileSystem = 0;

const char VJ__Title[] = "ZUVO on PS2";
const char VJ__SubTitle[] = "";
const char VJ__SubVersion[] = "0.900";
const char VJ__SubType[] = "Release";
const char VJ__BuildDate[] = __DATE__;
const char VJ__BuildTime[] = __TIME__;

const char *const IOPModNames[IOP_MODULE_NUM] = {"SIO2MAN", "PADMAN",  "MCMAN",   "MCSERV",
                                                 "LIBSD",   "SDRDRV",  "IOPMAIN", "STREAM"};
const char IOP_IMAGE_PATH[] = "cdrom:\\ROVEROZU\\IOP\\IOPRP22.IMG;1";
const char IOP_MODULE_PATH[] = "cdrom:\\ROVEROZU\\IOP\\%s.IRX;1";

sceDmaChan *d0 = nullptr;

// --- hardware set-up ----------------------------------------------------------

void LoadIOPModule(int index, int) {
  if (index < 0 || index >= IOP_MODULE_NUM) return;
  char path[VK_FILENAME_MAX];
  std::snprintf(path, sizeof path, IOP_MODULE_PATH, IOPModNames[index]);
  sceSifLoadModule(path, 0, nullptr);
}

// The microcode chain: one end tag without data. The VU0 microprograms are
// the program's own code, so there is nothing to upload in this model.
void InitVU0() {
  static uint64_t *chain = nullptr;
  // Later calls send the same 16 bytes again; a local array would be gone while the transfer could
  // still be reading it.
  if (!chain) {
    chain = static_cast<uint64_t *>(plat::dma_alloc(16));
    chain[0] = 0x70000000ull;  // end, no quadwords
    chain[1] = 0;
  }
  d0 = sceDmaGetChan(0);
  sceDmaSend(d0, chain);
}

const char *StartSystems() {
  // The || keeps Init from being called on a system whose creation failed. The resident file
  // system is set up once the main one has started.
  if (!vkpGame->CreateFileSystem(0) || !vkpGame->GetFileSystem()->Init()) return "file system";
  VKFileSystem::InitResFS();
  if (!vkpGame->CreateRenderSystem(0) || !vkpGame->GetRenderSystem()->Init()) return "render system";
  if (!vkpGame->CreateSoundSystem() || !vkpGame->GetSoundSystem()->Init()) return "sound system";
  return nullptr;
}

void PS2HWInit() {
  sceSifInitRpc(0);
  sceCdInit(0);
  sceCdMmode(2);
  // Neither this loop nor the next has a limit: start-up stays here until the reboot request is
  // accepted and then until the I/O processor answers.
  while (!sceSifRebootIop(IOP_IMAGE_PATH)) {
  }
  while (!sceSifSyncIop()) {
  }
  sceSifInitRpc(0);
  sceSifLoadFileReset();
  sceCdInit(0);
  sceCdMmode(2);
  sceFsReset();
  // The modules load in array order. The second argument is 1 for IOPMAIN and STREAM and 0 for the
  // six before them.
  for (int i = 0; i < IOP_MODULE_NUM; i++) LoadIOPModule(i, i >= 6);
  PS2C_Init();
  sceDmaReset(1);
  sceGsResetPath();
  InitVU0();
  async_Init();
}

// --- disc file names --------------------------------------------------------

namespace {

int PalDisplay() { return 1; }
int NoWideScreen() { return 0; }
void NoLoadingScreen(void *) {}

// Copies n characters and the terminator when they fit a field of `size`.
bool CopyPart(char *dst, size_t size, const char *src, size_t n) {
  // The test leaves one byte for the terminator; a part that is too long is refused whole instead
  // of being cut, and dst stays as it was.
  if (n >= size) return false;
  std::memcpy(dst, src, n);
  dst[n] = 0;
  return true;
}

}  // namespace

const VKDisplaySeam vkNoDisplaySeam = {PalDisplay, NoWideScreen, NoLoadingScreen};
// Constant-initialised, so the console renderer's constructor can install its
// functions whatever the order of static construction.
constinit VKDisplaySeam vkDisplaySeam = {PalDisplay, NoWideScreen, NoLoadingScreen};

// Splits at the first colon, then the first slash, then the first dot. "host:maps\e1.vke" gives
// dev "host", path "maps/" with its slash, name "e1" and ext "vke"; fn keeps the whole name with
// forward slashes. A missing part stays empty, and a null src fails.
bool VKFileNameSplitter::init(const char *src) {
  dev[0] = path[0] = name[0] = ext[0] = fn[0] = 0;
  bool ok = src && CopyPart(fn, sizeof fn, src, std::strlen(src));
  if (ok) {
    C_strxchr(fn, '\\', '/');
    const char *rest = fn;
    if (const char *colon = C_strchr(fn, ':')) {
      ok = CopyPart(dev, sizeof dev, fn, (size_t)(colon - fn));
      rest = colon + 1;
    }
    if (const char *slash = C_strchr(rest, '/'); ok && slash) {
      ok = CopyPart(path, sizeof path, rest, (size_t)(slash - rest) + 1);
      rest = slash + 1;
    }
    const char *dot = C_strchr(rest, '.');
    ok = ok && CopyPart(name, sizeof name, rest, dot ? (size_t)(dot - rest) : std::strlen(rest));
    if (ok && dot) ok = CopyPart(ext, sizeof ext, dot + 1, std::strlen(dot + 1));
  }
  // A failure part-way clears the parts already copied, so a caller that ignores the result sees
  // empty strings instead of half a name.
  if (!ok) dev[0] = path[0] = name[0] = ext[0] = fn[0] = 0;
  return ok;
}

void VKSystem__MakeShortName(char *name) {
  size_t n = std::strlen(name);
  // Keeps the first three and the last five characters, eight in all: "CASTLEGATE" becomes
  // "CASEGATE". Source and target can overlap, hence memmove. At exactly eight characters the tail
  // moves onto itself.
  if (n >= 8) std::memmove(name + 3, name + n - 5, 6);  // the last five and the terminator
}

const char *VKSystem__DemoPath() {
  // The buffer is shared by all calls, so a caller must copy the result before the next one. With
  // the default display functions the text is "demo/p4/".
  static char path[16];
  std::snprintf(path, sizeof path, "demo/%c%c/", vkDisplaySeam.IsPAL() ? 'p' : 'n',
                vkDisplaySeam.Is16X9() ? '9' : '4');
  return path;
}

bool VKSystem__SafePath(const char *path) {
  // One colon is accepted as the end of the device name, and a second one is refused. What follows
  // is checked part by part, split at either slash: "a\..\b" fails, while a part such as "..x"
  // passes.
  const char *rest = C_strchr(path, ':');
  rest = rest ? rest + 1 : path;
  if (C_strchr(rest, ':')) return false;
  for (const char *p = rest; *p;) {
    size_t n = std::strcspn(p, "\\/");
    // A disc version (";1") after the part does not make it another name.
    if (n >= 2 && p[0] == '.' && p[1] == '.' && (n == 2 || p[2] == ';')) return false;
    p += n;
    if (*p) p++;
  }
  return true;
}

int VKSystem__ProcessFileName(char *out, const char *name) {
  out[0] = 0;
  VKFileNameSplitter s;
  if (!s.init(name)) return 0;
  // Recordings have their directory replaced by the one for the current display mode. With the
  // default display, "intro.inp" ends up as cdrom:\ROVEROZU\DEMO\P4\INTRO.INP;1.
  if (!C_stricmp(s.ext, "INP")) {
    C_strcpy(s.path, VKSystem__DemoPath());
  } else if (!C_stricmp(s.ext, "SAB")) {
    // Cuts the name to eight characters; a shorter one keeps its own terminator and is unchanged.
    s.name[8] = 0;
  } else if (!C_stricmp(s.ext, "TKP")) {
    s.name[8] = 0;
    C_strcpy(s.path, "terkep/");
  }
  // This follows the directory choice because the substituted paths are written with forward
  // slashes and in lower case too.
  C_strxchr(s.path, '/', '\\');
  C_strucase(s.path);
  C_strucase(s.name);
  C_strucase(s.ext);
  // The parts are bounded by their fields, so the path always fits.
  if (!C_stricmp(s.ext, "VKE")) {
    // Level files drop their own directory and come from DATA under the short name, so
    // "maps\castlegate.vke" gives cdrom:\ROVEROZU\DATA\CASEGATE.VKE;1.
    VKSystem__MakeShortName(s.name);
    std::snprintf(out, VK_FILENAME_MAX, "cdrom:\\ROVEROZU\\DATA\\%s.VKE", s.name);
  } else {
    std::snprintf(out, VK_FILENAME_MAX, "cdrom:\\ROVEROZU\\%s%s.%s", s.path, s.name, s.ext);
  }
  // A version number that came with the name is kept instead of getting a second one.
  if (!C_strchr(out, ';')) C_strcat(out, ";1");
  // The finished path is tested, not the input. Its cdrom: prefix already uses up the one
  // permitted colon, so a further colon in the name makes the call fail with an empty out.
  if (!VKSystem__SafePath(out)) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

// --- input recordings ----------------------------------------------------------

namespace {
int NoSwitch(int) { return 0; }
int NoFade() { return 0; }

void RequestLevel(const char *name) {
  if (vkpGame) vkpGame->SetDelayedAction(VKDELAY_LOAD, name);
}
}  // namespace

const VKDemoSeam vkNoDemoSeam = {NoSwitch, NoFade};
// Constant-initialised, so the game object's constructor can install its
// functions whatever the order of static construction.
constinit VKDemoSeam vkDemoSeam = {NoSwitch, NoFade};

// Returns the whole file in a new[] array that the caller must delete[]. When the file can't be
// opened, is empty, can't be read or finds no memory, the result is null and *size stays -1; the
// file is closed on each path that opened it.
char *VJInput__ReadINPFile(const char *name, int *size) {
  if (size) *size = -1;
  VKFileSystem *fs = vkpGame ? vkpGame->GetFileSystem() : nullptr;
  VKFile *file = fs && name ? fs->OpenFile(name) : nullptr;
  if (!file) return nullptr;
  char *data = nullptr;
  int length = file->GetLength();
  if (length > 0) {
    data = new (std::nothrow) char[(size_t)length];
    if (data && !file->Read(data, length)) {
      delete[] data;
      data = nullptr;
    }
    if (data && size) *size = length;
  }
  fs->CloseFile(file);
  return data;
}

char *VJInput__StartPlay(const char *name, int *size) { return VJInput__ReadINPFile(name, size); }

void VJInput__Play(int framesLeft) {
  // Acts at a single value of the countdown, so stepping through a recording asks for the next
  // level once and not on each frame.
  if (framesLeft != VJINPUT_LOAD_FRAMES_LEFT || !vkpGame) return;
  if (vkDemoSeam.TestSwitch(VJINPUT_SWITCH_PLAYING) && VKSystem__DemoRecEnabled)
    RequestLevel(vkpGame->m_szName);
  else
    RequestLevel(VJINPUT_TITLE_LEVEL);
}

void VJInput__StopPlay() {
  // With the recording switch on, stopping requests no level here. Otherwise the title level is
  // requested unless a screen fade is running or the cut switch is set.
  if (VKSystem__DemoRecEnabled) return;
  if (!vkDemoSeam.ScreenFade() && !vkDemoSeam.TestSwitch(VJINPUT_SWITCH_CUT)) RequestLevel(VJINPUT_TITLE_LEVEL);
}

void VJInput__StartRec() {}

void VJInput__StopRec(const char *name, void *data, int size) {
  if (name && *name) {
    VKHostWriteFile(name, data, size);
  } else {
    // Without a given name the file is named after the level, stripped of directory and extension:
    // "maps/e1.vke" is saved as host:E1.INP.
    VKFileNameSplitter level;
    level.init(vkpGame ? vkpGame->m_szName : "");
    char path[VK_FILENAME_MAX];
    std::snprintf(path, sizeof path, "host:%s.INP", C_strucase(level.name));
    VKHostWriteFile(path, data, size);
  }
  if (vkpGame) RequestLevel(vkpGame->m_szName);
}

int VJInput__AxisStep(int value) {
  if (value < -VKINPUT_AXIS_MAX) value = -VKINPUT_AXIS_MAX;
  if (value > VKINPUT_AXIS_MAX - 1) value = VKINPUT_AXIS_MAX - 1;
  // The shift keeps steps of 2048 and rounds down: within the limits, 5000 gives 2 and -5000 gives
  // -3. The clamp comes first because the step has to fit a signed four-bit field.
  return value >> 11;
}

// Extends the sign of the low four bits and scales back, losing the remainder: step 2 gives 4096,
// and 13 gives (13 ^ 8) - 8 = -3, so -6144. Higher bits are masked off, which lets
// VJInput__GetRecord pass a whole byte for its low half.
int VJInput__StepAxis(int step) { return (((step & 0xF) ^ 8) - 8) * 2048; }

void VJInput__PutRecord(uint8_t *rec, int repeat, const VJInputFrame &in) {
  auto step = [&](int i) { return (unsigned)VJInput__AxisStep(in.axis[i]) & 0xFu; };
  // Byte 0 counts how many extra frames the input before this record was held, not this record's
  // own. Two axis steps share each of the next two bytes, the first in the high half, and the
  // buttons follow from the lowest byte up, whatever the host's byte order.
  rec[0] = (uint8_t)repeat;
  rec[1] = (uint8_t)(step(0) << 4 | step(1));
  rec[2] = (uint8_t)(step(2) << 4 | step(3));
  rec[3] = 0;
  for (int i = 0; i < 4; i++) rec[4 + i] = (uint8_t)(in.button >> (8 * i));
}

int VJInput__GetRecord(const uint8_t *rec, VJInputFrame &out) {
  out.axis[0] = VJInput__StepAxis(rec[1] >> 4);
  out.axis[1] = VJInput__StepAxis(rec[1]);
  out.axis[2] = VJInput__StepAxis(rec[2] >> 4);
  out.axis[3] = VJInput__StepAxis(rec[2]);
  out.button = 0;
  for (int i = 0; i < 4; i++) out.button |= (uint32_t)rec[4 + i] << (8 * i);
  return rec[0];
}

int64_t VJInput__GetLength(const void *data, int size) {
  const uint8_t *rec = static_cast<const uint8_t *>(data);
  int64_t frames = 0;
  // Each record stands for its own frame plus the held frames before it, so counts of 3 and 0 give
  // 4 + 1 = 5 frames. An incomplete record at the end is not counted.
  for (int i = 0; data && i + VJINPUT_RECORD_SIZE <= size; i += VJINPUT_RECORD_SIZE) frames += rec[i] + 1;
  return frames;
}

void VJInputSession::Begin() {
  // The seed is set even when the session already runs. Recording and playback both start from 1,
  // so random numbers drawn in the same order come out the same.
  __vkrnd = 1;
  if (m_bRunning) return;
  m_bRunning = true;
  // The earlier state of the flag is remembered so that End clears it only if this session turned
  // it on. The early return above keeps a second Begin from overwriting that memory.
  m_bHadFixedStep = vkpGame && (vkpGame->GetFlags() & VKGAME_FIXEDSTEP);
  if (vkpGame) vkpGame->SetFlag(VKGAME_FIXEDSTEP);
}

void VJInputSession::End() {
  if (!m_bRunning) return;
  m_bRunning = false;
  if (vkpGame && !m_bHadFixedStep) vkpGame->ClrFlag(VKGAME_FIXEDSTEP);
}

void VJInputRecorder::Start() {
  Begin();
  m_bytes.clear();
  // The baseline is neutral input, matching the player's first m_current, so neutral frames at the
  // start need only a count.
  VJInput__PutRecord(m_last, 0, VJInputFrame{});
  m_repeat = 0;
  VJInput__StartRec();
}

void VJInputRecorder::Sample(VKInput &in) {
  // Sampling stops before the byte count could pass INT_MAX, since the size is handed on as an
  // int.
  if (!Running() || m_bytes.size() > (size_t)INT_MAX - VJINPUT_RECORD_SIZE) return;
  VJInputFrame frame;
  for (int i = 0; i < VJINPUT_AXES && i < in.GetNumAxes(); i++) frame.axis[i] = in.GetAnalog(i);
  frame.button = in.GetButton();
  uint8_t rec[VJINPUT_RECORD_SIZE];
  VJInput__PutRecord(rec, m_repeat, frame);
  // Byte 0 is left out of the comparison because it holds the running count. Three neutral frames
  // followed by a button press store one record with count 3. At the highest count a record is
  // written even for unchanged input, and counting restarts.
  if (std::memcmp(rec + 1, m_last + 1, VJINPUT_RECORD_SIZE - 1) == 0 && m_repeat < VJINPUT_MAX_REPEAT) {
    m_repeat++;
    return;
  }
  m_bytes.insert(m_bytes.end(), rec, rec + VJINPUT_RECORD_SIZE);
  std::memcpy(m_last, rec, sizeof m_last);
  m_repeat = 0;
}

void VJInputRecorder::Stop(const char *name) {
  if (!Running()) return;
  // Ending the session first makes Running() false, so a second Stop returns above and does not
  // write the file again.
  End();
  VJInput__StopRec(name, m_bytes.data(), Size());
}

VJInputPlayer::~VJInputPlayer() { Release(); }

void VJInputPlayer::Release() {
  delete[] m_data;
  m_data = nullptr;
  m_records = 0;
  // With both counters at 0, Step returns 0 until a new Start has loaded data.
  m_length = m_played = 0;
}

int VJInputPlayer::Start(const char *name) {
  Release();
  int size = -1;
  m_data = VJInput__StartPlay(name, &size);
  if (!m_data) return 0;
  // The division drops an incomplete last record, in step with VJInput__GetLength. A file too
  // short for one record still starts, but the first Step reports the end.
  m_records = size / VJINPUT_RECORD_SIZE;
  m_length = VJInput__GetLength(m_data, size);
  m_next = 0;
  // The first record's count says how long the neutral input lasts before that record takes over.
  m_hold = m_records ? (uint8_t)m_data[0] : 0;
  m_current = VJInputFrame{};
  Begin();
  return 1;
}

int VJInputPlayer::Step(VKInput &in) {
  if (m_played >= m_length) return 0;
  // This runs before the frame is consumed, so the countdown still includes it. The 64-bit count
  // is capped before it is narrowed to int.
  VJInput__Play((int)(FramesLeft() < INT_MAX ? FramesLeft() : INT_MAX));
  if (m_hold > 0) {
    m_hold--;
  } else {
    const uint8_t *rec = reinterpret_cast<const uint8_t *>(m_data);
    // m_next stays in range because m_length was summed over the same records, and the test at the
    // top stops after the last one.
    VJInput__GetRecord(rec + (size_t)m_next * VJINPUT_RECORD_SIZE, m_current);
    m_next++;
    // The hold time of the input just loaded is stored in the record after it; the last record has
    // none and lasts one frame.
    m_hold = m_next < m_records ? rec[(size_t)m_next * VJINPUT_RECORD_SIZE] : 0;
  }
  in.SetButton(m_current.button);
  for (int i = 0; i < VJINPUT_AXES && i < in.GetNumAxes(); i++) in.SetAnalog(i, m_current.axis[i]);
  m_played++;
  return 1;
}

void VJInputPlayer::Stop() {
  Release();
  // End does nothing without a running session, but VJInput__StopPlay is called either way and may
  // request the title level.
  End();
  VJInput__StopPlay();
}
