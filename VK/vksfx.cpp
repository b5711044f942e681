#include "VK/vksfx.h"

#include <initializer_list>

#include "VK/diag.h"
#include "VK/vkfile.h"
#include "VK/vksound.h"

namespace {

constexpr int kFxSend = 16;

void check_version(VKFile &file, int want, const char *text) {
  int version = 0;
  file.ReadInt(version);
  if (version != want) VKDiag__errorS("Load error: %s\n", text);
}

// Leaves the record: every nested chunk after the fields is skipped.
void skip_chunks(VKFile &file) {
  int id = 0;
  while (file.ReadChunkID(id) == 1) file.SkipChunk();
}

}  // namespace

VKSfxFactory vkSfxFactory;
VKSampleFactory vkSampleFactory;
VKMusFactory vkMusFactory;

VKSfx *VKGetSfx(const VKCacheID &id) {
  VKResource *res = id.GetRes();
  return res && res->GetClassId() == VKSFX_CLASSID ? static_cast<VKSfx *>(res) : nullptr;
}

VKSfx::~VKSfx() {
  if (vkSoundSystem) vkSoundSystem->DeleteSound(this);
}

int VKSfx::Load(VKFile &file) {
  check_version(file, VKSFX_VERSION, "Invalid sound-fx version.");
  for (int *field : {&bankno, &fxno, &priority, &freq, &volume, &pan, &filter, &variance, &loop, &mode})
    file.ReadInt(*field);
  int n = 0;
  file.ReadInt(n);
  for (int i = 0; i < n; i++) {
    int v = 0;
    file.ReadInt(v);
    if (i < kFxSend) fxsend[i] = v;
  }
  skip_chunks(file);
  hwSfx = vkSoundSystem ? vkSoundSystem->CreateSound(this) : nullptr;
  return 1;
}

VKSample::~VKSample() { delete[] buf; }

int VKSample::Load(VKFile &file) {
  check_version(file, VKSAMPLE_VERSION, "Invalid sample version.");
  file.ReadInt(format);
  file.ReadInt(bufsize);
  // The data are read and dropped; a piece at a time, so that a size the
  // file does not hold costs no memory.
  uint8_t piece[4096];
  for (int left = bufsize; left > 0;) {
    int n = left < (int)sizeof piece ? left : (int)sizeof piece;
    if (!file.ReadMemBuffer(piece, n)) break;
    left -= n;
  }
  file.ReadInt(beginloop);
  file.ReadInt(endloop);
  skip_chunks(file);
  return 1;
}

int VKMusicRes::Load(VKFile &file) {
  check_version(file, VKMUSIC_VERSION, "Invalid sound-fx version.");
  skip_chunks(file);
  return 1;
}
