// Textures and the multi-texture brick.
#include "VK/vktex.h"

#include <cstdio>
#include <cstring>

#include "VK/diag.h"
#include "VK/simulate.h"
#include "VK/vkfile.h"
#include "VK/vkfsys.h"
#include "VK/vkgame.h"
#include "VK/vkrender.h"
#include "platform/ee/bus.h"

// Loads textures from chunked files and answers questions about the raw and the packed image they
// may hold. Load reads both forms, hands the texture to the render system and then drops the raw
// image, so the accessors that parse the raw header have data only until then. The packed image
// stays and can also be fetched later by LoadZipTex; both ways go through ReadZip and SetZipTex,
// which releases the image held before. The last part serves the multi-texture brick, whose
// templates share one static pointer to the latest of them.
VKTextureFactory VKTextureFactoryInstance;
char VKTexture::m_szTexPath[256];

namespace {

constexpr int32_t kTGAF = VKChunkTag("TGAF");
constexpr int32_t kZIPT = VKChunkTag("ZIPT");

[[noreturn]] void LoadError(const char *text) { VKDiag__errorS("Load error: %s\n", text); }

// A stored byte count that must fit in what is left of the chunk.
int32_t ReadByteCount(VKFile &file) {
  int32_t n = 0;
  file.ReadInt(n);
  // Only the upper bound is tested: a negative count passes, and the callers treat a size below 1
  // as no image.
  if (n > VKChunkBytesLeft(file)) LoadError("Bad texture data.");
  return n;
}

}  // namespace

VKTexture *VKTextureOf(VKResource *res) { return dynamic_cast<VKTexture *>(res); }

VKTexture::~VKTexture() {
  if (VKRenderSystem *r = VKGetRenderSystem()) r->DeleteTexture(this);
  FreeZipTex(zipTex);
  zipTex = nullptr;
  FreeTga();
}

uint8_t *VKTexture::AllocZipTex(int32_t size) {
  return size >= 1 ? static_cast<uint8_t *>(plat::dma_alloc((size_t)size)) : nullptr;
}

void VKTexture::FreeZipTex(void *data) {
  if (data) plat::dma_free(data);
}

// tgasize keeps its value; Header() counts a null image as 0 bytes, so the accessors then read
// every header field as 0.
void VKTexture::FreeTga() {
  delete[] tga;
  tga = nullptr;
}

void VKTexture::SetZipTex(void *data, int size) {
  // Passing the current image again only updates the size; freeing it here would leave zipTex
  // pointing at released memory.
  if (data != zipTex) FreeZipTex(zipTex);
  zipTex = static_cast<uint8_t *>(data);
  zipsize = size;
}

// int32 (not used), int32 size, then the packed image.
void VKTexture::ReadZip(VKFile &file) {
  int32_t unused = 0;
  file.ReadInt(unused);
  int32_t size = ReadByteCount(file);
  uint8_t *data = AllocZipTex(size);
  if (data) file.ReadMemBuffer(data, size);
  SetZipTex(data, size);
}

int VKTexture::Load(VKFile &file) {
  int32_t version = 0;
  file.ReadInt(version);
  if (version != VKTEXTURE_VERSION) LoadError("Invalid texture version.");
  int32_t id = 0;
  while (file.ReadChunkID(id)) {
    if (id == kTGAF) {
      file.ReadInt(mipmap);
      file.ReadInt(width);
      file.ReadInt(height);
      file.ReadInt(bitdepth);
      int32_t size = ReadByteCount(file);
      FreeTga();
      tgasize = size;
      if (size >= 1) {
        // The parentheses zero the buffer, so bytes that a short read leaves unfilled are 0.
        tga = new uint8_t[(size_t)size]();
        file.ReadMemBuffer(tga, size);
      }
    } else if (id == kZIPT) {
      ReadZip(file);
    }
    file.SkipChunk();
  }
  // This must run while tga is still held; after FreeTga there is no raw image for the render
  // system to take.
  if (VKRenderSystem *r = VKGetRenderSystem()) r->CreateTexture(this);
  FreeTga();
  return 1;
}

int VKTexture::LoadZipTex() {
  if (zipTex) return 1;
  char fileName[272];
  std::snprintf(fileName, sizeof fileName, "%s", name ? name : "");
  if (char *dot = std::strchr(fileName, '.')) *dot = 0;
  std::strcat(fileName, ".TEX");
  VKFileSystem *fs = vkpGame ? vkpGame->GetFileSystem() : nullptr;
  VKFile *file = fs ? fs->OpenFile(fileName) : nullptr;
  if (!file) return 0;
  int kind = 0, version = 0;
  if (file->ReadHeader(kind, version)) {
    // Every chunk is entered, so a packed image nested anywhere is found.
    int32_t id = 0;
    for (;;) {
      if (file->ReadChunkID(id)) {
        if (id == kZIPT) {
          ReadZip(*file);
          file->SkipChunk();
        }
      } else if (!file->m_LastChunk) {
        // A failed ReadChunkID ends the scan only when m_LastChunk is null too; otherwise the loop
        // tries again, which carries it past the end of a nested chunk.
        break;
      }
    }
  }
  fs->CloseFile(file);
  return 1;
}

int32_t VKTexture::GetTGAWidth() const { return tga ? Header().imageWidth() : width; }
int32_t VKTexture::GetTGAHeight() const { return tga ? Header().imageHeight() : height; }
int32_t VKTexture::GetTGABitDepth() const { return tga ? Header().pixelDepth() : bitdepth; }

int32_t VKTexture::GetPltSize() const {
  TGAPtr h = Header();
  return h.cmapType() ? h.cmapLength() : 0;
}

uint8_t *VKTexture::GetPlt() const {
  TGAPtr h = Header();
  int32_t at = TGAPtr::kHeaderSize + h.idLength();
  return h.cmapType() && at < tgasize ? tga + at : nullptr;
}

uint8_t *VKTexture::GetPixBuf() const {
  TGAPtr h = Header();
  if (!h.Valid()) return nullptr;
  int64_t at = TGAPtr::kHeaderSize + h.idLength();
  // With no image id and a colour map of 256 entries of 24 bits, the pixels start at 18 + 256 * 3
  // = 786.
  if (h.cmapType()) at += (int64_t)h.cmapLength() * (h.cmapEntrySize() / 8);
  return at < tgasize ? tga + at : nullptr;
}

// Only the pixels present in the image are looked at.
int VKTexture::IsBinaryAlpha() const {
  TGAPtr h = Header();
  if (!h.Valid() || h.pixelDepth() != 32) return 0;
  // The product is 64-bit because 65535 * 65535 does not fit in 32 bits. A 4x4 image of 50 bytes
  // has 16 pixels by its header but only (50 - 18) / 4 = 8 present, and those 8 decide.
  int64_t pixels = (int64_t)h.imageWidth() * h.imageHeight();
  int64_t present = (tgasize - TGAPtr::kHeaderSize) / 4;
  if (pixels > present) pixels = present;
  const uint8_t *p = tga + TGAPtr::kHeaderSize;
  for (int64_t i = 0; i < pixels; i++) {
    uint8_t a = p[i * 4 + 3];
    if (a != 0 && a != 255) return 0;
  }
  return 1;
}

bool VKTexture::GetZipInfo(VKZipTexInfo &info) const {
  // Later steps can fail after some fields are filled, so info is meaningful only when the result
  // is true.
  info = VKZipTexInfo{};
  if (!zipTex || zipsize < 16) return false;
  auto u32 = [this](int at) {
    return (uint32_t)zipTex[at] | (uint32_t)zipTex[at + 1] << 8 | (uint32_t)zipTex[at + 2] << 16 |
           (uint32_t)zipTex[at + 3] << 24;
  };
  info.width = (int32_t)u32(0);
  info.height = (int32_t)u32(4);
  info.psm = (uint16_t)(zipTex[8] | zipTex[9] << 8);
  info.flags = (uint16_t)(zipTex[10] | zipTex[11] << 8);
  if (info.width < 0 || info.height < 0) return false;
  int64_t pixels = (int64_t)info.width * info.height;
  int64_t bytes = 0;
  switch (info.psm) {
    case VKPSM_T8:
      // Kind 0 has 256 palette entries of 4 bytes, kind 1 of 3 bytes, and the pixels follow the
      // palette. A 64x64 image of kind 0 needs 1040 + 4096 = 5136 bytes. Any other kind leaves
      // bytes at 0 and so passes the size check without pixels.
      switch (info.flags & 0x7F) {
        case 0:
          info.paletteOffset = 16, info.paletteSize = 1024, info.pixelOffset = 1040, bytes = pixels;
          break;
        case 1:
          info.paletteOffset = 16, info.paletteSize = 768, info.pixelOffset = 784, bytes = pixels;
          break;
        default:
          break;
      }
      break;
    case VKPSM_CT32:
      bytes = pixels * 4;
      break;
    case VKPSM_CT16:
    case VKPSM_CT16S:
      bytes = pixels * 2;
      break;
    default:
      return false;
  }
  if (info.pixelOffset + bytes > zipsize) return false;
  info.pixelSize = (int32_t)bytes;
  return true;
}

// --- multi-texture brick ------------------------------------------------------

VKMultiTextureFactory VKMultiTextureFactoryInstance;
VKMultiTextureProps *VKMultiTextureProps::m_pInstance = nullptr;

VK_PROP_TEMPLATE(VKMultiTexture, VKPropResourceList, m_WaveShadow)
VK_PROP_TEMPLATE(VKMultiTexture, VKPropReal, m_WSAlpha)
VK_PROP_TEMPLATE(VKMultiTexture, VKPropReal, m_WSScale)
VK_PROP_TEMPLATE(VKMultiTexture, VKPropResourceList, m_MT1)
VK_PROP_TEMPLATE(VKMultiTexture, VKPropResourceList, m_MT2)
VK_PROP_TEMPLATE(VKMultiTexture, VKPropResourceList, m_MT3)

VKBrickFactory *VKMultiTextureFactory::GetBase() {
  VKBrickFactory *plain = VKFindBrickFactoryByName("VKStdBrick");
  return plain ? plain : &VKBrickFactoryInstance;
}

VKBrickFactory *VKMultiTexture::GetBrickFactory() { return &VKMultiTextureFactoryInstance; }
VKBrickFactory *VKMultiTexture::Factory() { return &VKMultiTextureFactoryInstance; }

VKMultiTextureProps::VKMultiTextureProps() { m_pInstance = this; }

VKMultiTextureProps::~VKMultiTextureProps() {
  // An older template that is destroyed must not clear the pointer to a newer one. When the
  // current one goes the pointer becomes null, even if older templates remain.
  if (m_pInstance == this) m_pInstance = nullptr;
}
