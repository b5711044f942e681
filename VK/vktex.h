// Textures: the image resource ("GTEX") that material phases and texture
// animations refer to, and the multi-texture brick whose template carries the
// level's wave-shadow texture list.
//
// A texture arrives as a raw TGA file image ("TGAF") or as a packed image
// laid out for the graphics synthesizer ("ZIPT", in the resource or in a
// separate ".TEX" file loaded on demand). After loading it is handed to the
// render system (CreateTexture), which keeps its own record in hwTex; the raw
// image is released at once.
//
// The packed image is read by the render system's texture uploads through
// DMA, so it lives in DMA-visible memory (plat::dma_alloc): a packed image
// handed to SetZipTex must come from VKTexture::AllocZipTex.
#pragma once
#include <cstdint>

#include "VK/vkbrick.h"
#include "VK/vkres.h"

// Class id and version of the "GTEX" body.
constexpr int32_t VKCLASS_GTEX = VKChunkTag("GTEX");
constexpr int32_t VKTEXTURE_VERSION = 19980414;

// Pixel storage modes of packed images.
enum : uint16_t {
  VKPSM_CT32 = 0,
  VKPSM_CT16 = 2,
  VKPSM_CT16S = 10,
  VKPSM_T8 = 19,
};

// A view over the 18-byte header at the start of a TGA file image. Every
// field lies inside the bytes given; a field beyond them reads as 0.
class TGAPtr {
 public:
  TGAPtr(const uint8_t *data, int32_t size) : m_p(data), m_n(data ? size : 0) {}
  static constexpr int32_t kHeaderSize = 18;

  uint8_t idLength() const { return Byte(0); }
  uint8_t cmapType() const { return Byte(1); }
  uint8_t imageType() const { return Byte(2); }
  uint16_t cmapFirstEntry() const { return Word(3); }
  uint16_t cmapLength() const { return Word(5); }
  uint8_t cmapEntrySize() const { return Byte(7); }
  uint16_t xOrigin() const { return Word(8); }
  uint16_t yOrigin() const { return Word(10); }
  uint16_t imageWidth() const { return Word(12); }
  uint16_t imageHeight() const { return Word(14); }
  uint8_t pixelDepth() const { return Byte(16); }
  uint8_t imageDescriptor() const { return Byte(17); }
  bool Valid() const { return m_n >= kHeaderSize; }

 private:
  uint8_t Byte(int32_t at) const { return at < m_n ? m_p[at] : 0; }
  uint16_t Word(int32_t at) const { return (uint16_t)(Byte(at) | Byte(at + 1) << 8); }
  const uint8_t *m_p;
  int32_t m_n;
};

// What a packed image's header says, checked against its size.
struct VKZipTexInfo {
  int32_t width = 0, height = 0;
  uint16_t psm = 0;       // pixel storage mode
  uint16_t flags = 0;     // bits 0-6 palette kind, bit 7 priority mark
  int32_t paletteOffset = 0;  // 0 without a palette
  int32_t paletteSize = 0;
  int32_t pixelOffset = 16;
  int32_t pixelSize = 0;  // bytes of pixels (0 for an indexed image without a palette kind)
};

class VKTexture : public VKResource {
 public:
  int32_t width = 0;     // from "TGAF"
  int32_t height = 0;
  int32_t bitdepth = 0;
  uint8_t *tga = nullptr;  // raw TGA file image, owned; null after loading
  int32_t tgasize = 0;
  void *hwTex = nullptr;   // the render system's texture record
  int32_t mipmap = 0;
  int32_t zipsize = 0;
  uint8_t *zipTex = nullptr;  // the packed image, owned (DMA-visible memory)

  static char m_szTexPath[256];

  VKTexture() = default;
  // The render system's DeleteTexture, then the packed and raw images go.
  ~VKTexture() override;
  int Load(VKFile &file) override;
  int32_t GetClassId() override { return VKCLASS_GTEX; }

  // The packed image from the ".TEX" file of the texture's name (the name
  // cut at its first '.', ".TEX" appended), opened through the game's file
  // system. 1 when the image is present (at once when it was already), 0
  // when the file cannot be opened.
  int LoadZipTex();
  // Releases the current packed image and adopts data (from AllocZipTex).
  void SetZipTex(void *data, int size);
  // size bytes of zeroed DMA-visible memory for a packed image; null for a
  // size below 1.
  static uint8_t *AllocZipTex(int32_t size);
  static void FreeZipTex(void *data);

  uint8_t *GetZipTex() const { return zipTex; }
  int32_t GetZipSize() const { return zipsize; }
  uint8_t *GetTga() const { return tga; }
  int32_t GetSize() const { return tgasize; }
  int32_t GetWidth() const { return width; }
  int32_t GetHeight() const { return height; }
  int32_t GetBitDepth() const { return bitdepth; }
  void SetWidth(int32_t w) { width = w; }
  void SetHeight(int32_t h) { height = h; }
  void SetHwTex(void *hw) { hwTex = hw; }
  void *GetHwTex() const { return hwTex; }
  static char *GetTexPath() { return m_szTexPath; }

  // Raw-image accessors (while tga is held).
  TGAPtr Header() const { return TGAPtr(tga, tgasize); }
  int32_t GetTGAWidth() const;
  int32_t GetTGAHeight() const;
  int32_t GetTGABitDepth() const;
  // The colour-map length for a colour-mapped image, else 0.
  int32_t GetPltSize() const;
  // The colour map (after the header and the image id), null without one.
  uint8_t *GetPlt() const;
  // The pixels: after the header, the image id and the colour map; null
  // when the image holds nothing there.
  uint8_t *GetPixBuf() const;
  // 1 when the raw image has 32-bit pixels whose alpha bytes (read from just
  // after the 18-byte header) are all 0 or 255; 0 otherwise.
  int IsBinaryAlpha() const;

  // Reads the packed image's header and checks that its palette and pixels
  // lie inside the image; false when they do not (or there is no image).
  bool GetZipInfo(VKZipTexInfo &info) const;

 private:
  void ReadZip(VKFile &file);
  void FreeTga();
};

class VKTextureFactory : public VKResourceFactory {
 public:
  const char *GetClassName() override { return "VKTexture"; }
  int32_t GetClassId() override { return VKCLASS_GTEX; }
  VKResource *Create() override { return new VKTexture; }
  int Regeneratable() override { return 0; }
};

extern VKTextureFactory VKTextureFactoryInstance;

// The texture of a resource, or null when it is none.
VKTexture *VKTextureOf(VKResource *res);

// Lets go of a handle's resource without destroying it: a reference that a
// loader took and then refused (a resource of the wrong class, or the
// resource being loaded itself) leaves the resource as it was found.
template <class Handle>
void VKLetGo(Handle &h) {
  VKResource *r = h.GetRes();
  if (!r) return;
  r->IncRefCount();
  h.Change(0);
  r->DecRefCount();
}

// --- multi-texture brick ------------------------------------------------------

// A plain brick whose template carries the level's wave-shadow textures with
// their alpha and scale, and three further texture lists. The most recently
// created template is reachable through VKMultiTextureProps::m_pInstance.
class VKMultiTexture : public VKBrick {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class VKMultiTextureProps : public VKBrickProps {
 public:
  VKPropResourceList m_WaveShadow;  // wave-shadow textures
  VKPropReal m_WSAlpha;             // 0 .. 1 (0 means the alpha byte 24)
  VKPropReal m_WSScale;             // projection scale (0 means 0.05)
  VKPropResourceList m_MT1, m_MT2, m_MT3;  // loaded, not used

  static VKMultiTextureProps *m_pInstance;

  VKMultiTextureProps();
  ~VKMultiTextureProps() override;
};

class VKMultiTextureFactory : public VKBrickFactory {
 public:
  const char *GetClassName() override { return "VKMultiTexture"; }
  VKBrick *Create() override { return new VKMultiTexture; }
  VKBrickProps *CreateProps() override { return new VKMultiTextureProps; }
  // The plain brick factory once it is registered.
  VKBrickFactory *GetBase() override;
};

extern VKMultiTextureFactory VKMultiTextureFactoryInstance;
