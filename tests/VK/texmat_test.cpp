// Textures and materials: their resource bodies, the render-system calls
// they make, the ".TEX" loader, the raw-image accessors and the material's
// phases, colours and clones.
#include <gtest/gtest.h>

#include <cstring>

#include "VK/gfxtest.h"
#include "VK/testresource.h"
#include "platform/ee/bus.h"
#include "support/debug_exit.h"

namespace {
namespace texmat_test {

namespace {

// Counts up from first and wraps at 256, so neighbouring bytes differ and a copy shifted by one is
// noticed. Bytes(3) gives 1, 2, 3.
std::vector<uint8_t> Bytes(size_t n, uint8_t first = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = (uint8_t)(first + i);
  return v;
}

// With an empty vector this still makes a loadable texture, which suits tests that need only a
// cache entry and the renderer calls.
TextureBody ZipTexture(const std::vector<uint8_t> &zip) {
  TextureBody t;
  t.zip = zip;
  return t;
}

// --- textures -------------------------------------------------------------------

TEST_F(Gfx, APackedTextureIsKeptInDmaMemoryAndAnnounced) {
  std::vector<uint8_t> zip = PackedImage(2, 2, VKPSM_CT32, 0, {}, Bytes(16));
  TextureBody body = ZipTexture(zip);
  body.zipWord = 77;  // read and dropped
  int32_t slot = LoadTexture("stone.tga", body);
  VKTexture *t = Res<VKTexture>(slot);
  ASSERT_NE(t, nullptr);
  // Take returns the calls logged so far and empties the log, so the later check sees the deletion
  // alone.
  EXPECT_EQ(render.Take(), "CreateTexture stone.tga zip\n");
  ASSERT_EQ(t->GetZipSize(), (int32_t)zip.size());
  EXPECT_EQ(std::memcmp(t->GetZipTex(), zip.data(), zip.size()), 0);
  // A nonzero bus address is how the test sees that the copy lies in memory the DMA can reach.
  EXPECT_NE(plat::bus_addr(t->GetZipTex()), 0u);
  EXPECT_EQ(t->GetTga(), nullptr);
  EXPECT_EQ(t->GetClassId(), VKChunkTag("GTEX"));
  vkCache->RemoveEntry(slot);
  EXPECT_EQ(render.Take(), "DeleteTexture stone.tga\n");
}

TEST_F(Gfx, ARawTextureIsShownToTheRendererThenReleased) {
  TextureBody body;
  // The numbers are mipmap 3, width 4, height 2 and depth 32; the pixels take 4 * 2 * 4 = 32
  // bytes.
  body.tga = TgaChunk{3, 4, 2, 32, TgaImage(4, 2, 32, Bytes(32))};
  int32_t slot = LoadTexture("raw", body);
  VKTexture *t = Res<VKTexture>(slot);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(render.Take(), "CreateTexture raw tga\n");
  EXPECT_EQ(t->mipmap, 3);
  EXPECT_EQ(t->GetWidth(), 4);
  EXPECT_EQ(t->GetHeight(), 2);
  EXPECT_EQ(t->GetBitDepth(), 32);
  // The image is gone once the load returns, so a renderer has to take what it needs during the
  // CreateTexture call.
  EXPECT_EQ(t->GetTga(), nullptr);
  EXPECT_EQ(t->GetZipTex(), nullptr);
  // Without the raw image the header accessors fall back to the fields.
  EXPECT_EQ(t->GetTGAWidth(), 4);
  EXPECT_EQ(t->GetTGABitDepth(), 32);
}

// An empty packed chunk is no error: the texture loads with a null pointer and size 0.
TEST_F(Gfx, AnEmptyPackedImageAllocatesNothing) {
  VKTexture *t = Res<VKTexture>(LoadTexture("empty", ZipTexture({})));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetZipTex(), nullptr);
  EXPECT_EQ(t->GetZipSize(), 0);
}

TEST_F(Gfx, BadTextureBodiesAreFatal) {
  TextureBody wrong;
  wrong.version = 19980409;
  EXPECT_DEBUG_EXIT(LoadTexture("t", wrong), 1, "Load error: Invalid texture version.\n");
  EXPECT_DEBUG_EXIT(LoadResource("GTEX", "t",
                                 [](ChunkWriter &w) {
                                   // Announces 1000 bytes of packed data but supplies 3, so the
                                   // size has to be checked against what the chunk holds.
                                   w.i32(VKTEXTURE_VERSION).begin("ZIPT").i32(0).i32(1000).raw("abc").end();
                                 }),
                    1, "Load error: Bad texture data.\n");
  EXPECT_DEBUG_EXIT(LoadResource("GTEX", "t",
                                 [](ChunkWriter &w) {
                                   w.i32(VKTEXTURE_VERSION).begin("TGAF").i32(0).i32(1).i32(1).i32(32);
                                   // Announces 2^30 bytes of raw image with none following.
                                   w.i32(1 << 30).end();
                                 }),
                    1, "Load error: Bad texture data.\n");
}

// The pixel offset is the 16-byte header plus the palette: 16 + 1024 = 1040, or 16 + 768 = 784
// with flag 1. A 4 by 4 image needs 16 bytes of pixels in T8, 32 in the CT16 formats and 64 in
// CT32; one byte less is rejected. Flag 0x80 leaves the palette size as it is, and flags 5 are
// accepted with neither palette nor pixels.
TEST_F(Gfx, PackedImageHeadersAreCheckedAgainstTheirSize) {
  struct Case {
    uint16_t psm, flags;
    size_t palette, pixels;
    bool ok;
    int32_t paletteSize, pixelOffset;
  } cases[] = {
      {VKPSM_T8, 0, 1024, 16, true, 1024, 1040},  {VKPSM_T8, 0x80, 1024, 16, true, 1024, 1040},
      {VKPSM_T8, 1, 768, 16, true, 768, 784},     {VKPSM_T8, 0, 1024, 15, false, 0, 0},
      {VKPSM_T8, 5, 0, 0, true, 0, 16},           {VKPSM_CT32, 0, 0, 64, true, 0, 16},
      {VKPSM_CT32, 0, 0, 63, false, 0, 0},        {VKPSM_CT16, 0, 0, 32, true, 0, 16},
      {VKPSM_CT16S, 0, 0, 32, true, 0, 16},       {7, 0, 0, 64, false, 0, 0},
  };
  for (const Case &c : cases) {
    VKTexture t;
    std::vector<uint8_t> zip = PackedImage(4, 4, c.psm, c.flags, Bytes(c.palette), Bytes(c.pixels));
    uint8_t *data = VKTexture::AllocZipTex((int32_t)zip.size());
    std::memcpy(data, zip.data(), zip.size());
    // From here the texture has the buffer; the test does not free it.
    t.SetZipTex(data, (int)zip.size());
    VKZipTexInfo info;
    SCOPED_TRACE(testing::Message() << "psm " << c.psm << " flags " << c.flags << " pixels " << c.pixels);
    ASSERT_EQ(t.GetZipInfo(info), c.ok);
    // The output is examined only after a success; a rejected header promises nothing about info.
    if (!c.ok) continue;
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(info.flags, c.flags);
    EXPECT_EQ(info.paletteSize, c.paletteSize);
    EXPECT_EQ(info.pixelOffset, c.pixelOffset);
  }
  VKTexture none;
  VKZipTexInfo info;
  EXPECT_FALSE(none.GetZipInfo(info));
}

// An extension in the name is replaced by ".TEX", and a name without one gets it appended. The
// rest keeps its case, so "gone.tga" asks for "gone.TEX". A missing file gives 0 and leaves the
// texture without data.
TEST_F(Gfx, TexFilesAreFoundByTheTextureName) {
  std::vector<uint8_t> zip = PackedImage(1, 1, VKPSM_CT32, 0, {}, Bytes(4));
  files.files["ABC.TEX"] = TexFile(zip);
  // A packed image nested in another chunk is found too.
  ChunkWriter nested;
  nested.header("GTEX", 2, 1, 12, 1).begin("WRAP");
  WriteZip(nested, zip);
  nested.end();
  files.files["PLAIN.TEX"] = nested.bytes();

  struct Case {
    const char *name;
    int result;
    const char *opened;
  } cases[] = {{"ABC.TGA", 1, "ABC.TEX"}, {"PLAIN", 1, "PLAIN.TEX"}, {"gone.tga", 0, "gone.TEX"}};
  for (const Case &c : cases) {
    VKTexture t;
    t.SetName(c.name);
    // Reset for each name, so that exactly one open per case can be checked, including after the
    // second LoadZipTex.
    files.opens = 0;
    EXPECT_EQ(t.LoadZipTex(), c.result) << c.name;
    EXPECT_EQ(files.opens, 1);
    if (c.result) {
      ASSERT_EQ(t.GetZipSize(), (int32_t)zip.size()) << c.name;
      EXPECT_EQ(std::memcmp(t.GetZipTex(), zip.data(), zip.size()), 0);
      // Present now: the file system is not asked again.
      EXPECT_EQ(t.LoadZipTex(), 1);
      EXPECT_EQ(files.opens, 1);
    } else {
      EXPECT_EQ(t.GetZipTex(), nullptr);
    }
  }
}

// The parts follow one another: 18 bytes of header, 2 of id, 6 of colour map, then 2 pixels. The
// palette therefore starts at 20 and the pixels at 26. The shortened size of 24 ends inside the
// colour map, before the first pixel.
TEST_F(Gfx, RawImageAccessorsFollowTheTgaLayout) {
  std::vector<uint8_t> cmap = Bytes(6, 100);  // 2 entries of 24 bits
  std::vector<uint8_t> image = TgaImage(2, 1, 8, {7, 9}, "id", 2, 24, cmap);
  VKTexture t;
  // The raw image is put in by hand, because a texture loaded from a resource has already released
  // it.
  t.tga = new uint8_t[image.size()];
  std::memcpy(t.tga, image.data(), image.size());
  t.tgasize = (int32_t)image.size();
  EXPECT_EQ(t.GetTGAWidth(), 2);
  EXPECT_EQ(t.GetTGAHeight(), 1);
  EXPECT_EQ(t.GetTGABitDepth(), 8);
  EXPECT_EQ(t.GetPltSize(), 2);
  ASSERT_NE(t.GetPlt(), nullptr);
  EXPECT_EQ(t.GetPlt() - t.tga, 20);  // header and the 2-byte id
  ASSERT_NE(t.GetPixBuf(), nullptr);
  EXPECT_EQ(t.GetPixBuf() - t.tga, 26);
  EXPECT_EQ(t.GetPixBuf()[1], 9);
  EXPECT_EQ(t.IsBinaryAlpha(), 0);  // not 32-bit

  // A truncated image has no pixel buffer.
  t.tgasize = 24;
  EXPECT_EQ(t.GetPixBuf(), nullptr);
}

// The result is 1 only for a 32-bit image whose alphas are all 0 or 255. A single 128 spoils it,
// an image without pixels passes, and at 24 bits the answer is 0 whatever the bytes are.
TEST_F(Gfx, BinaryAlphaLooksAtEveryPixelAlpha) {
  struct Case {
    int depth;
    std::vector<uint8_t> alphas;
    int result;
  } cases[] = {
      {32, {0, 255, 255}, 1}, {32, {0, 128, 255}, 0}, {32, {}, 1}, {24, {0, 0, 0}, 0},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> pixels;
    for (uint8_t a : c.alphas) pixels.insert(pixels.end(), {1, 2, 3, a});
    std::vector<uint8_t> image = TgaImage((int)c.alphas.size(), 1, c.depth, pixels);
    VKTexture t;
    t.tga = new uint8_t[image.size()];
    std::memcpy(t.tga, image.data(), image.size());
    t.tgasize = (int32_t)image.size();
    EXPECT_EQ(t.IsBinaryAlpha(), c.result) << c.depth << " bits, " << c.alphas.size() << " pixels";
  }
}

// Construction makes a template the instance, and destruction clears the pointer only if it still
// names the object being destroyed. That is why deleting a leaves b in place and deleting b leaves
// null.
TEST_F(Gfx, TheNewestMultiTextureTemplateIsTheInstance) {
  auto *a = new VKMultiTextureProps;
  auto *b = new VKMultiTextureProps;
  EXPECT_EQ(VKMultiTextureProps::m_pInstance, b);
  delete a;  // an older one leaves it
  EXPECT_EQ(VKMultiTextureProps::m_pInstance, b);
  delete b;
  EXPECT_EQ(VKMultiTextureProps::m_pInstance, nullptr);
  EXPECT_STREQ(VKMultiTextureFactoryInstance.GetClassName(), "VKMultiTexture");
}

TEST_F(Gfx, AMultiTextureTemplateLoadsItsTextureLists) {
  // Both textures are cached before the level is loaded, so the names in the template can be
  // resolved to these slots.
  int32_t t1 = LoadTexture("w1", ZipTexture({})), t2 = LoadTexture("w2", ZipTexture({}));
  LevelWriter l;
  l.t.brick("BRTR", "VKMultiTexture", 1);
  l.t.prop("VKMultiTexture", "m_WaveShadow").resources({{"GTEX", "w1", ""}, {"GTEX", "w2", ""}});
  l.t.prop("VKMultiTexture", "m_WSAlpha").real(0.5f);
  l.t.prop("VKMultiTexture", "m_WSScale").real(0.1f);
  l.t.end();
  ASSERT_EQ(LoadLevel(l.bytes()), 1);
  auto *mt = VKMultiTextureProps::m_pInstance;
  ASSERT_NE(mt, nullptr);
  ASSERT_EQ(mt->m_WaveShadow.GetCount(), 2);
  EXPECT_EQ(mt->m_WaveShadow[0].GetID(), t1);
  EXPECT_EQ(mt->m_WaveShadow[1].GetID(), t2);
  EXPECT_FLOAT_EQ(mt->m_WSAlpha, 0.5f);
  EXPECT_FLOAT_EQ(mt->m_WSScale, 0.1f);
}

// --- materials -------------------------------------------------------------------

MaterialBody FullMaterial() {
  // Textures "a" and "b" must be cached before this body is loaded. The nine colours are ambient,
  // diffuse and specular in turn and include values outside 0 to 1. The integer fields all differ,
  // so two that are swapped while reading show up.
  MaterialBody m;
  m.phases = std::vector<GfxRef>{{"GTEX", "a", ""}, {"GTEX", "b", ""}};
  m.refl = GfxRef{"GTEX", "b", ""};
  m.bump = GfxRef{"GTEX", "a", ""};
  m.colors = std::array<float, 9>{1.0f, 2.0f, 0.5f, -1.0f, 0.0f, 0.999f, 0.25f, 0.125f, 1.0f};
  m.shine = std::array<float, 2>{3.0f, 4.0f};
  m.selfillum = 0.5f;
  m.transparency = 0.25f;
  m.chromaKey = 1;
  m.smooth = 2;
  m.twosided = 3;
  m.clamping = 4;
  m.coliType = 5;
  return m;
}

TEST_F(Gfx, AMaterialReadsEveryChunk) {
  int32_t a = LoadTexture("a", ZipTexture({})), b = LoadTexture("b", ZipTexture({}));
  // Drops the calls made for the two textures, leaving only the material's own for the check
  // below.
  render.Take();
  VKMaterial *m = Res<VKMaterial>(LoadMaterial("mat", FullMaterial()));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(render.Take(), "CreateMaterial mat\n");
  EXPECT_EQ(m->GetNumPhases(), 2);
  EXPECT_EQ(m->GetActPhase(), 0);
  EXPECT_EQ(m->GetIdText(0), a);
  EXPECT_EQ(m->GetIdText(1), b);
  // An index of -1 means the active phase, which is 0 after loading.
  EXPECT_EQ(m->GetIdText(-1), a);
  EXPECT_EQ(m->GetTexture(1), Res<VKTexture>(b));
  EXPECT_EQ(m->GetIdRefl().GetID(), b);
  EXPECT_EQ(m->GetIdBump().GetID(), a);
  auto bytes = [](const VKColorRGB &c) { return std::vector<int>{c.r, c.g, c.b, c.a}; };
  // Loaded colours are limited to 0 to 1, scaled by 128 and cut to whole numbers: 2.0 gives 128,
  // -1.0 gives 0, and 0.999 * 128 = 127.87 gives 127. Alpha is 128 throughout.
  EXPECT_EQ(bytes(m->ambient), (std::vector<int>{128, 128, 64, 128}));
  EXPECT_EQ(bytes(m->diffuse), (std::vector<int>{0, 0, 127, 128}));
  EXPECT_EQ(bytes(m->specular), (std::vector<int>{32, 16, 128, 128}));
  EXPECT_FLOAT_EQ(m->GetShininess(), 3.0f);
  EXPECT_FLOAT_EQ(m->shinstrength, 4.0f);
  EXPECT_FLOAT_EQ(m->GetSelfIllum(), 0.5f);
  EXPECT_FLOAT_EQ(m->GetTransparency(), 0.25f);
  EXPECT_EQ(m->chromaKey, 1);
  EXPECT_EQ(m->GetSmooth(), 2);
  EXPECT_EQ(m->GetTwosided(), 3);
  EXPECT_EQ(m->GetClamping(), 4);
  EXPECT_EQ(m->GetColiType(), 5);
  // Texture a is held by phase 0 and the bump reference.
  EXPECT_EQ(vkCache->GetRes(a)->GetRefCount(), 2);
}

// Without phases there is no array, and both the active phase and an index beyond it yield 0 or
// null. Alpha is 128 even though the body sets no colour.
TEST_F(Gfx, AMaterialWithoutPhasesHasNoTexture) {
  VKMaterial *m = Res<VKMaterial>(LoadMaterial("plain", MaterialBody{}));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetPhases(), nullptr);
  EXPECT_EQ(m->GetIdText(-1), 0);
  EXPECT_EQ(m->GetTexture(-1), nullptr);
  EXPECT_EQ(m->GetTexture(3), nullptr);
  EXPECT_EQ(m->diffuse.a, 128);
}

TEST_F(Gfx, BadMaterialBodiesAreFatal) {
  MaterialBody wrong;
  wrong.version = 19980414;
  EXPECT_DEBUG_EXIT(LoadMaterial("m", wrong), 1, "Load error: Invalid material version.\n");
  MaterialBody missing;
  missing.phases = std::vector<GfxRef>{{"GTEX", "gone", ""}};
  EXPECT_DEBUG_EXIT(LoadMaterial("m", missing), 1, "Resource not found: (gone)()");
}

// The named mesh exists, so the load goes on, but the phase stays empty and takes no reference to
// it. The phase still counts. A bump reference to the material itself ends up empty too, so the
// material does not keep itself alive.
TEST_F(Gfx, AMaterialPhaseNamingAnotherClassIsEmpty) {
  int32_t mesh = LoadMesh("mesh", SquareMesh());
  MaterialBody body;
  body.phases = std::vector<GfxRef>{{"GMDL", "mesh", ""}};
  body.bump = GfxRef{"GMAT", "self", ""};  // the material itself
  VKMaterial *m = Res<VKMaterial>(LoadMaterial("self", body));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetNumPhases(), 1);
  EXPECT_EQ(m->GetTexture(0), nullptr);
  EXPECT_EQ(m->GetIdText(0), 0);
  EXPECT_EQ(m->GetIdBump().GetRes(), nullptr);
  EXPECT_EQ(vkCache->GetRes(mesh)->GetRefCount(), 0);
  EXPECT_EQ(m->GetRefCount(), 0);
}

// Inputs up to 1 are fractions and larger ones are on a scale of 255; both end on a scale of 128.
// So 0.5 gives 64, 128 gives 128 * 128 / 255 = 64 and 2.0 gives 1. This differs from loading a
// body, where 2.0 is limited to 128.
TEST_F(Gfx, MaterialColourSettersTakeBothScales) {
  struct Case {
    float in;
    uint8_t byte;
  } cases[] = {{255.0f, 128}, {1.0f, 128}, {0.5f, 64}, {0.0f, 0}, {2.0f, 1}, {128.0f, 64}};
  for (const Case &c : cases) {
    VKMaterial m;
    m.SetDiffuse(c.in, c.in, c.in);
    m.SetAmbient(c.in, 0, 0);
    m.SetSpecular(0, 0, c.in);
    EXPECT_EQ(m.diffuse.r, c.byte) << c.in;
    EXPECT_EQ(m.diffuse.b, c.byte) << c.in;
    EXPECT_EQ(m.diffuse.a, 128);
    EXPECT_EQ(m.ambient.r, c.byte);
    EXPECT_EQ(m.specular.b, c.byte);
    float r, g, b;
    m.GetDiffuse(r, g, b);
    // The getter returns the stored byte and not the value passed in: after setting 1.0 it gives
    // 128.
    EXPECT_EQ(r, (float)c.byte);
  }
}

TEST_F(Gfx, PhasesAreAppendedSelectedAndDeleted) {
  int32_t a = LoadTexture("a", ZipTexture({})), b = LoadTexture("b", ZipTexture({}));
  int32_t c = LoadTexture("c", ZipTexture({}));
  VKCacheID holdA, holdC;  // keep a and c past the phase deletions
  holdA.Change(a);
  holdC.Change(c);
  VKMaterial m;
  EXPECT_EQ(m.SetNextPhase(a), 1);
  m.SetNextPhase(b);
  m.SetNextPhase(c);
  ASSERT_EQ(m.GetNumPhases(), 3);
  EXPECT_EQ(m.SetActPhase(2), 1);
  EXPECT_EQ(m.GetIdText(-1), c);
  EXPECT_EQ(m.SetActPhase(3), 0);  // at or beyond the count: phase 0
  EXPECT_EQ(m.GetActPhase(), 0);

  // Moves the later phases down and lowers the count without clearing the freed slot. The slots
  // become b, c, c with 2 counted, so c has three references: holdC, slot 1 and slot 2.
  m.DeletePhase(0);
  ASSERT_EQ(m.GetNumPhases(), 2);
  EXPECT_EQ(m.GetIdText(0), b);
  EXPECT_EQ(m.GetIdText(1), c);
  EXPECT_EQ(m.GetPhaseSlots(), 3);  // the array keeps its slots
  EXPECT_EQ(vkCache->GetRes(c)->GetRefCount(), 3);  // the last slot keeps its reference
  m.DeletePhase(5);  // beyond the count: nothing
  EXPECT_EQ(m.GetNumPhases(), 2);
  m.DeletePhase(1);
  m.DeletePhase(0);  // the only phase: no array left
  EXPECT_EQ(m.GetNumPhases(), 0);
  EXPECT_EQ(m.GetPhases(), nullptr);
  EXPECT_EQ(vkCache->GetRes(b), nullptr);  // its last reference went

  // A larger count grows the array, so every counted phase can be set.
  m.SetNumPhases(2);
  m.SetIdText(1, a);
  m.SetTexture(0, Res<VKTexture>(c));
  EXPECT_EQ(m.GetIdText(1), a);
  EXPECT_EQ(m.GetIdText(0), c);
  m.SetIdRefl(a);
  m.SetIdBump(c);
  EXPECT_EQ(m.GetIdRefl().GetID(), a);
  EXPECT_EQ(m.GetIdBump().GetID(), c);
}

// A clone takes its own references to the textures, so they outlive the source. It has no name,
// which the log shows as "-", and it starts without a hardware material.
TEST_F(Gfx, AClonedMaterialKeepsItsTexturesAlive) {
  LoadTexture("a", ZipTexture({}));
  LoadTexture("b", ZipTexture({}));
  int32_t src = LoadMaterial("mat", FullMaterial());
  // Moves the source off phase 0, so the later check shows that the clone does not inherit the
  // active phase.
  Res<VKMaterial>(src)->SetActPhase(1);
  render.Take();
  VKCacheID clone;
  // CreateClone returns a cache slot, and the VKCacheID holds the only reference to it. Changing
  // that to 0 therefore destroys the clone.
  clone.Change(Res<VKMaterial>(src)->CreateClone());
  VKMaterial *m = Res<VKMaterial>(clone.GetID());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(render.Take(), "CreateMaterial -\n");
  vkCache->RemoveEntry(src);
  EXPECT_EQ(render.Take(), "DeleteMaterial mat\n");  // the textures stay
  ASSERT_NE(m->GetTexture(0), nullptr);
  EXPECT_STREQ(m->GetTexture(0)->GetName(), "a");
  EXPECT_STREQ(m->GetTexture(1)->GetName(), "b");
  EXPECT_EQ(m->GetActPhase(), 0);
  EXPECT_EQ(m->GetHwMat(), nullptr);
  EXPECT_EQ(m->ambient.r, 128);
  EXPECT_EQ(m->GetColiType(), 5);
  EXPECT_EQ(m->GetIdRefl().Get(), m->GetTexture(1));
  clone.Change(0);  // the clone goes and with it the last texture references
  // The material is reported before its textures, whose last references are released as it goes.
  EXPECT_EQ(render.Take(), "DeleteMaterial -\nDeleteTexture a\nDeleteTexture b\n");
}

// The window calls go through the cache, textures first and then materials. The impostor reports
// the "GTEX" class id but is a TestResource, so the id alone is not enough to treat an entry as a
// texture.
TEST_F(Gfx, OpeningAndClosingTheWindowAnnouncesCachedTexturesAndMaterials) {
  LoadTexture("a", ZipTexture({}));
  LoadMaterial("m", MaterialBody{});
  AddTestResource(VKChunkTag("GTEX"), "impostor");  // another class under the id: left out
  // Empties the log of the calls made while loading, so the next check sees those of OpenWindow
  // alone.
  render.Take();
  render.OpenWindow(640, 480);
  EXPECT_EQ(render.Take(), "CreateTexture a\nCreateMaterial m\n");
  EXPECT_EQ(render.Opened(), 1);
  render.CloseWindow();
  EXPECT_EQ(render.Take(), "DeleteTexture a\nDeleteMaterial m\n");
  EXPECT_EQ(render.Opened(), 0);
}

}  // namespace

}  // namespace texmat_test
}  // namespace
