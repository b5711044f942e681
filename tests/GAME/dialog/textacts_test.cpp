// The camera keeper, the hex editor and the TGA helpers.
#include "GAME/dialog/textacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GAME/core/dmisc.h"
#include "GAME/core/zuvogame.h"
#include "VK/memfsys.h"
#include "VK/vkalloc.h"
#include "VK/vkcamera.h"
#include "VK/vkexec.h"
#include "VK/vkinput.h"
#include "VK/vktex.h"
#include "platform/ee/launcher.h"
#include "GAME/gametest.h"
#include "tools/lib/chunkwriter.h"
#include "tools/lib/templatewriter.h"

namespace {
namespace textacts_test {

namespace {

class Keeper : public Game {
 protected:
  // World [1]; camera A [2] (fov 0.8) holding brick [5] at z 2 and, when
  // asked for, an active keeper [3] of [5]; camera B [4] (fov 1.2) at x 10.
  void Start(bool templateKeeper) {
    VKClassTable classes;
    ChunkWriter trees;
    TemplateWriter t(trees, classes);
    t.brick("BRTR", "VKWorld", 1).prop("VKBrick", "m_nFlags").i32(0x32).body();
    t.brick("CHBR", "VKCamera", 2).prop("VKBrick", "m_nFlags").i32(0x32).prop("VKCamera", "m_nFOV").real(0.8f).body();
    if (templateKeeper)
      t.act("JQSaveMySoul", 3).prop("VKAct", "m_nFlags").i32(2).prop("JQSaveMySoul", "savedbrickid").i32(5).end();
    t.brick("CHBR", "VKBrick", 5).prop("VKBrick", "m_nFlags").i32(0x32);
    t.prop("VKBrick", "mtx").matrix({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 2}).body().end();
    t.end();
    t.brick("CHBR", "VKCamera", 4).prop("VKBrick", "m_nFlags").i32(0x32).prop("VKCamera", "m_nFOV").real(1.2f);
    t.prop("VKBrick", "mtx").matrix({1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0}).body().end();
    t.end();
    ChunkWriter w;
    w.header("VKED", 2, 1, 12, 1);
    classes.write(w);
    w.raw(trees.bytes().data(), trees.bytes().size());
    Level("keep", w.bytes());
    StartLevel("keep");
    vkGame.SetActiveCamera(2);
  }
  VKBrick *Brick(int32_t id) { return static_cast<VKBrick *>(VKBase::GetObj(id)); }
  VKCamera *Cam(int32_t id) { return static_cast<VKCamera *>(VKBase::GetObj(id)); }
  float Z(VKBrick *b) {
    VKMatrix m;
    b->GetRelMatrix(m);
    return m.t.z;
  }
  int Keepers(VKBrick *cam) {
    int n = 0;
    for (VKAct *a = cam->GetFirstAct(); a; a = a->GetNext()) n += a->IsDerivedFrom(JQSaveMySoul::Factory()->m_nType);
    return n;
  }
};

float Half(float fov) { return std::tan(fov * 0.5f); }

}  // namespace

// A keeper from level data: it starts a watcher on the world root and
// takes its brick's distance; a change of the field of view moves the
// brick so that its size on screen stays; a camera switch moves it to the
// new camera at the distance of the same apparent size.
TEST_F(Keeper, TheBrickKeepsItsApparentSizeAcrossFovAndCameraChanges) {
  Start(true);
  vkGame.Execute();
  auto *k = static_cast<JQSaveMySoul *>(VKBase::GetObj(3));
  ASSERT_NE(k, nullptr);
  VKBrick *b = Brick(5);
  EXPECT_EQ(k->GetSavedBrick(), b);
  EXPECT_FLOAT_EQ(k->basecoeff, Half(0.8f) * 2.0f);
  ASSERT_NE(k->GetMaster(), nullptr);
  EXPECT_EQ(k->GetMaster()->GetOwner(), vkGame.GetRoot());

  Cam(2)->m_nFOV = 1.0f;
  vkGame.Execute();
  EXPECT_FLOAT_EQ(Z(b), k->basecoeff / Half(1.0f));
  EXPECT_EQ(b->GetParent(), Cam(2));

  vkGame.SetActiveCamera(4);
  vkGame.Execute();
  EXPECT_EQ(b->GetParent(), Cam(4));
  EXPECT_FLOAT_EQ(Z(b), k->basecoeff / Half(1.2f));
  EXPECT_EQ(Keepers(Cam(4)), 1);
  EXPECT_EQ(k->GetMaster()->GetKeeper()->GetOwner(), Cam(4));
}

// A keeper made in code for a brick (as a dialogue board makes one) makes
// its own watcher; the brick follows the camera there and back, and the
// keeper left on a camera is found again rather than made twice.
TEST_F(Keeper, AKeeperMadeInCodeFollowsTheCameraThereAndBack) {
  Start(false);
  vkGame.Execute();
  VKBrick *b = Brick(5);
  JQSaveMySoul *k = JQSaveMySoul::CreateMe(nullptr, b);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->GetOwner(), Cam(2));
  ASSERT_NE(k->GetMaster(), nullptr);
  k->savedbrick = VKHandleOf(b);
  k->SetBaseCoeff();
  EXPECT_EQ(JQSaveMySoul::CreateMe(nullptr, b), k);
  EXPECT_EQ(JQSaveMySoul::CreateMe(Cam(2), b), nullptr);  // the current camera is the one left out
  float base = k->basecoeff;
  for (int32_t cam : {4, 2, 4}) {
    vkGame.SetActiveCamera(cam);
    vkGame.Execute();
    EXPECT_EQ(b->GetParent(), Cam(cam)) << cam;
    EXPECT_FLOAT_EQ(Z(b), base / Half(cam == 4 ? 1.2f : 0.8f)) << cam;
  }
  EXPECT_EQ(Keepers(Cam(2)), 1);
  EXPECT_EQ(Keepers(Cam(4)), 1);
}

// The hex editor: live only while axes 2 and 3 are both deflected; new
// presses move the cursor (wrapping) and step the digit under it
// (wrapping); 0x1 cancels and 0x4 confirms at once. The value and cursor
// go into the debug sprite's queue; without a debug sprite nothing does.
TEST_F(Keeper, TheHexEditorStepsDigitsUnderItsCursor) {
  ASSERT_EQ(debugptr, nullptr);
  VKInput *in = vkGame.GetInput(0);
  ASSERT_NE(in, nullptr);
  uint32_t value = 0x12345678;
  auto press = [&](uint32_t bits) {
    linenum = 0;
    in->buttonold = 0;
    in->button = bits;
    return EditHex(100, 50, &value);
  };
  auto printed = [] {
    std::vector<std::string> out;
    for (int i = 0; i < linenum; i++) out.push_back(std::to_string(str[i].x) + "," + std::to_string(str[i].y) + " " + str[i].szoveg);
    return out;
  };
  in->axis[2] = in->axis[3] = 0;
  EXPECT_EQ(press(0x2000), 0);  // no debug sprite: nothing queued
  EXPECT_TRUE(printed().empty());
  auto sprite = std::make_unique<VKShowSprite>();
  ASSERT_EQ(debugptr, sprite.get());
  EXPECT_EQ(press(0x2000), 0);  // not live: only the value is printed
  EXPECT_EQ(value, 0x12345678u);
  EXPECT_EQ(printed(), (std::vector<std::string>{"100,50 12345678"}));
  in->axis[2] = -16384;
  in->axis[3] = 9000;
  EXPECT_EQ(press(0x2000), 0);  // digit 0: 8 -> 9
  EXPECT_EQ(value, 0x12345679u);
  EXPECT_EQ(printed(), (std::vector<std::string>{"212,61 ^", "212,59 -", "100,50 12345679"}));
  EXPECT_EQ(press(0x10000), 0);  // right of digit 0: digit 7
  EXPECT_EQ(press(0x4000), 0);   // 1 -> 0
  EXPECT_EQ(press(0x4000), 0);   // 0 -> 15
  EXPECT_EQ(value, 0xF2345679u);
  EXPECT_EQ(printed(), (std::vector<std::string>{"100,61 ^", "100,59 -", "100,50 F2345679"}));
  EXPECT_EQ(press(0x4000 | 0x2000), 0);  // both: unchanged
  EXPECT_EQ(press(0x8000), 0);           // left of digit 7: digit 0
  EXPECT_EQ(press(0x4000), 0);
  EXPECT_EQ(value, 0xF2345678u);
  EXPECT_EQ(press(0x1 | 0x4), -1);
  EXPECT_TRUE(printed().empty());
  EXPECT_EQ(press(0x4), 1);
  sprite.reset();
  EXPECT_EQ(debugptr, nullptr);
  linenum = 0;
}

// A 24-bit checkerboard: squares of 10 pixels, the first 9 wide; a texture
// made with a picture goes into the cache.
TEST_F(Keeper, TheCheckerboardPictureAndARunTimeTexture) {
  std::unique_ptr<tagTGAHeader, void (*)(tagTGAHeader *)> tga(
      CreateNewTGA24(25, 12), [](tagTGAHeader *p) { delete[] reinterpret_cast<uint8_t *>(p); });
  ASSERT_NE(tga, nullptr);
  EXPECT_EQ(tga->imageType, 2);
  EXPECT_EQ(tga->bits, 24);
  EXPECT_EQ(tga->wWidth, 25);
  EXPECT_EQ(tga->wHeight, 12);
  EXPECT_EQ(tga->idLength, 0);
  EXPECT_EQ(GetTGASize(tga.get()), 25 * 12 * 3 + 20);
  const uint8_t *px = reinterpret_cast<const uint8_t *>(tga.get()) + 20;
  auto at = [&](int x, int y) {
    const uint8_t *p = px + ((size_t)y * 25 + x) * 3;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  const std::vector<int> first{50, 60, 80}, other{10, 25, 40};
  EXPECT_EQ(at(0, 0), first);
  EXPECT_EQ(at(8, 0), first);
  EXPECT_EQ(at(9, 0), other);
  EXPECT_EQ(at(18, 0), other);
  EXPECT_EQ(at(19, 0), first);
  EXPECT_EQ(at(0, 9), first);
  EXPECT_EQ(at(0, 10), other);
  EXPECT_EQ(at(9, 11), first);
  EXPECT_EQ(CreateNewTGA24(0, 5), nullptr);

  EXPECT_EQ(CreateNewTexture(nullptr, nullptr, nullptr), 0);
  int slot = CreateNewTexture(nullptr, nullptr, tga.get());
  ASSERT_GT(slot, 0);
  ASSERT_NE(vkCache->GetRes(slot), nullptr);
  EXPECT_EQ(vkCache->GetRes(slot)->GetClassId(), VKCLASS_GTEX);
}

}  // namespace textacts_test
}  // namespace
