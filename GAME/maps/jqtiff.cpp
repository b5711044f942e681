// The 3D map's picture library: the picture resource and the library brick.
#include "GAME/maps/jqtiff.h"

#include <cstdio>
#include <cstring>

#include "GAME/core/zuvogame.h"
#include "PS2/ps2afile.h"
#include "PS2/startup.h"
#include "VK/diag.h"
#include "VK/vkfile.h"
#include "platform/ee/launcher.h"

// Loads a picture resource with the camera it was taken from, and finds the export file on the
// disc for the library that lists such resources. Load walks the chunks, ReadCounted copies each
// known body into an owned array, and ParseCamera turns the caption into matrix and lens values.
// JQTiffLib::GetTiff reaches a loaded picture through its cache slot, while OnStart of the
// template opens the export file and keeps only its sector.
JQTiffFactory JQTiffFactoryInstance;
JQTiffLibFactory JQTiffLibFactoryInstance("JQTiffLib", &VKLibBrickFactoryInstance);

VK_REGISTER_TEMPLATE_FIELDS(JQTiffLib, JQ_TIFFLIB_FIELDS)

// --- the picture resource ----------------------------------------------------------

TIFFSHOTINFO::TIFFSHOTINFO() { cammat.Create(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }

JQTiff::~JQTiff() {
  delete[] buf;
  delete[] captionbuf;
}

namespace {

[[noreturn]] void InvalidTiff() { VKDiag__errorS("Load error: %s\n", "Invalid Tiff File."); }

// A byte count and that many bytes of the current chunk into a new array
// (one byte more, a terminating zero); the chunk's sub-chunks are skipped.
uint8_t *ReadCounted(VKFile &file, int32_t &count) {
  int32_t n = 0;
  file.ReadInt(n);
  // Checked before the allocation, so a damaged count can neither request a huge array nor read
  // into the next chunk.
  if (n < 0 || n > VKChunkBytesLeft(file)) InvalidTiff();
  auto *out = new uint8_t[(size_t)n + 1];
  if (n && !file.ReadMemBuffer(out, n)) {
    delete[] out;
    InvalidTiff();
  }
  out[n] = 0;
  count = n;
  // Leaves the file at the end of this chunk, where the caller's loop reads the next id.
  int32_t sub = 0;
  while (file.ReadChunkID(sub)) file.SkipChunk();
  return out;
}

}  // namespace

void JQTiff::ParseCamera(const char *text, TIFFSHOTINFO &out) {
  // sscanf stops at the first mismatch, so these zeros remain for whatever it did not reach.
  float v[15] = {};
  if (text)
    std::sscanf(text, "Camera:\r%f,%f,%f \r%f,%f,%f \r%f,%f,%f \r(%f,%f,%f)\rFOV: %f \rNear: %f, Far: %f \r", &v[0],
                &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13],
                &v[14]);
  out.cammat.Create(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
  out.cammat.vx.w = out.cammat.vy.w = out.cammat.vz.w = 0.0f;
  out.cammat.t.w = 1.0f;
  // Degrees to radians: 40 becomes about 0.698.
  out.cfov = v[12] * 0.0174533f;
  out.nearplane = v[13];
  out.farplane = v[14];
  out.chnum = 3;
}

int JQTiff::Load(VKFile &file) {
  // A repeated load must release the earlier array, as this object owns it.
  delete[] buf;
  buf = nullptr;
  bufsize = 0;
  int32_t version = 0;
  file.ReadInt(version);
  int32_t id = 0;
  int result;
  if (version != JQTIFF_VERSION) {
    while (file.ReadChunkID(id)) file.SkipChunk();
    VKDiag__errorS("Load error: %s\n", "Invalid Tiff File version.");
  }
  while ((result = file.ReadChunkID(id)) != 0) {
    if (id == VKChunkTag("TIFF")) {
      // If the chunk occurs twice, the last one wins and the former array is freed.
      delete[] buf;
      buf = ReadCounted(file, bufsize);
    } else if (id == VKChunkTag("TIFE")) {
      delete[] captionbuf;
      captionbuf = reinterpret_cast<char *>(ReadCounted(file, captionlen));
      // Relies on the terminating zero that ReadCounted appends.
      ParseCamera(captionbuf, tiffshotinfo);
    } else {
      file.SkipChunk();
    }
  }
  return result;
}

JQTiff *JQTiffOf(int32_t slot) {
  VKResource *r = slot && vkCache ? vkCache->GetRes(slot) : nullptr;
  // The class id is compared first because the cache also holds other kinds of resource, for which
  // the cast would be invalid.
  return r && r->GetClassId() == JQTIFF_CLASSID ? static_cast<JQTiff *>(r) : nullptr;
}

// --- the library brick -----------------------------------------------------------------

VKBrickFactory *JQTiffLib::GetBrickFactory() { return &JQTiffLibFactoryInstance; }
VKBrickFactory *JQTiffLib::Factory() { return &JQTiffLibFactoryInstance; }

void JQTiffLib::OnLoad() { scePrintf("xxxonload%d\n", (int)m_nID); }

JQTiff *JQTiffLib::GetTiff() {
  VKBrickProps *t = GetProps();
  if (!t || !t->IsDerivedFrom(JQTiffLibFactoryInstance.m_nType)) return nullptr;
  auto *lib = static_cast<JQTiffLibProps *>(t);
  if (lib->tiffidlist.m_nCount <= 0 || !lib->tiffidlist.m_pArray) return nullptr;
  return JQTiffOf(lib->tiffidlist.m_pArray[0].GetID());
}

JQTiffLibProps::JQTiffLibProps() { JQ_TIFFLIB_FIELDS(VK_FIELD_DEFAULT) }

bool JQTiffLibProps::ValidExportName(const char *name) {
  if (!name || !*name) return false;
  size_t len = std::strlen(name);
  // The limit fits the path buffer in OnStart: 17 characters of directory, 108 of name, 2 of
  // suffix and the terminating zero make 128.
  if (len > (size_t)JQTIFF_MAX_EXPORT_NAME) return false;
  // Without separators or ".." the name cannot lead out of the fixed directory.
  return !std::strpbrk(name, "\\/:") && !std::strstr(name, "..");
}

void JQTiffLibProps::OnStart() {
  // Cleared first, so every early return below leaves the template marked as not open.
  startsector = 0;
  if (!JQ3dMap__AsyncFileSystem) return;
  const char *name = exportfilename.GetText();
  if (!ValidExportName(name)) {
    scePrintf("3dmap file name refused: %s\n", name);
    return;
  }
  char path[128];
  std::snprintf(path, sizeof path, "\\ROVEROZU\\TERKEP\\%s;1", name);
  if (ZuvoGame::IsDemoGame()) return;
  int sector = 0;
  // The sector is taken over only when the open call returns a positive value.
  if (async_Open(path, &sector) > 0) startsector = sector;
}
