// The machine stages' level kit: the water act's glide and bit 0x80, the
// surface waves, the pump water's bob, the panel's arrows and objectives,
// the fog switch at the surface, the material animation's frame orders,
// the propeller, the reflection mapping, the light pulse, the sphere
// sprites, cloning, the door opener and the brick switch.
#include "GAME/devices/jqcpanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/xqtask.h"
#include "GAME/creatures/jqferegact.h"
#include "GAME/gametest.h"
#include "GAME/devices/jqpump.h"
#include "GAME/tracelines.h"
#include "VK/vkfog.h"
#include "VK/vkgame.h"
#include "VK/vklight.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkmorani.h"
#include "VK/vkres.h"
#include "VK/vkskel.h"
#include "support/testutil.h"

namespace {
namespace jqcpanel_test {

namespace {

std::string I(int v) { return std::to_string(v); }
std::string N(float v) { return std::to_string(v); }

const char kResources[] =
    "texture grey solid size 8 8 color 0.5 0.5 0.5\nmaterial plain texture grey\n"
    "mesh lamp box size 1 1 1 material plain\nmesh sheet sheet size 8 8 cells 4 4 material plain\n";

std::string Model(int id, const std::string &mesh, float x, float y, float z, const std::string &inside = "") {
  return "  child VKModel " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " + N(z) +
         "\n    prop VKModel.m_3dModelID resource GMDL \"" + mesh + "\" \"\"\n" + inside + "  end\n";
}

// An act `cls` `id` with property lines `props` (each "NAME KIND VALUE").
std::string Act(const std::string &cls, int id, const std::vector<std::string> &props, bool active = true) {
  std::string s = "    act " + cls + " " + I(id) + "\n      flags " + (active ? "0x2" : "0x0") + "\n";
  for (const std::string &p : props) s += "      prop " + cls + "." + p + "\n";
  return s + "    end\n";
}

std::string Brick(const std::string &cls, int id, const std::string &inside = "", float y = 0) {
  return "  child " + cls + " " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at 0 " + N(y) + " 0\n" + inside +
         "  end\n";
}

// The game state 5 (air brick 6 at `airy`), with the pump controller 7
// when `pump`.
std::string State(float airy, bool pump = false, const std::string &stateProps = "") {
  return "  child JQGameState 5\n    flags 0x12\n    prop JQGameState.m_air ints 6\n" + stateProps +
         (pump ? "    act StgPump1MainAct 7\n      flags 0x2\n    end\n" : "") + "  end\n" +
         Brick("VKBrick", 6, "", airy);
}

std::string World(const std::string &children) {
  return std::string(kResources) + "world VKWorld 1\n  flags 0x12\n" + children + "end\n";
}

class MachineKit : public TraceLinesGame {
 protected:
  float Y(int id) { return Obj<VKBrick>(id)->mtx.m_Value.t.y; }
  // The shown frames in the order of the trace lines of an animation.
  std::vector<int> Frames(int id) {
    std::vector<int> out;
    const std::string key = "JQTextAnim " + I(id) + " frame ";
    const std::string t = Lines();
    for (size_t p = t.find(key); p != std::string::npos; p = t.find(key, p + 1))
      out.push_back(std::stoi(t.substr(p + key.size())));
    return out;
  }
};

}  // namespace

// One water step glides 20 units at 0.1 per frame under bit 0x80, which
// clears in the frame the level arrives; the bob follows the frame clock.
TEST_F(MachineKit, WaterActGlidesOneStepUnderTheMovingBit) {
  Play(World(State(35.0f) + Brick("VKBrick", 90, Act("JQWaterAct", 91, {"m_idwsurf id 90", "m_idair id 6",
                                                                        "freq real 0"}))));
  Frame();
  auto *w = Obj<JQWaterAct>(91);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->m_state, 0);
  EXPECT_EQ(w->m_rwlevel, 20.0f);
  EXPECT_FLOAT_EQ(Y(90), 35.0f);
  gamestatep->m_nwlevel = 2;
  // The same steps in single precision: frames until the gap is 0.1 or less.
  int expected = 1;
  for (float l = 20.0f; std::fabs(l - 40.0f) > 0.1f; l += 0.1f) expected++;
  int frames = 0;
  do {
    Frame();
    frames++;
    if (w->m_state == 1) {
      ASSERT_TRUE(gamestatep->m_nirflags & 0x80);
      ASSERT_FLOAT_EQ(Y(90), 15.0f + w->m_roldlevel);
      ASSERT_EQ(Y(6), Y(90));
    }
  } while (w->m_state == 1 && frames < 400);
  EXPECT_EQ(frames, expected + 1);  // the first frame only takes the change up
  EXPECT_GE(frames, 200);
  EXPECT_FALSE(gamestatep->m_nirflags & 0x80);
  EXPECT_EQ(Y(90), 55.0f);
  EXPECT_EQ(Count("JQWaterAct 91 moves to 40 in frame 2"), 1);
  // The amplitude rose toward 3 x ampl while moving and calms back.
  EXPECT_GT(w->ampl, 1.0f);
  for (int i = 0; i < 60; i++) Frame();
  EXPECT_FLOAT_EQ(w->ampl, 1.0f);
  // A game state without "m_air": one line, no step.
  PlayNext(World("  child JQGameState 5\n    flags 0x12\n  end\n" +
                 Brick("VKBrick", 90, Act("JQWaterAct", 91, {"m_idwsurf id 90"}), 3.0f)));
  Frame();
  Frame();
  EXPECT_EQ(Count("JQWaterAct 91: no air brick: step skipped in frame 1"), 1);
  EXPECT_EQ(Y(90), 3.0f);
}

// The fog takes the above values in the first frame with the camera at
// the surface and the below values when the camera dips under it.
TEST_F(MachineKit, FogFollowsTheCameraAcrossTheSurface) {
  const std::vector<std::string> fog = {
      "m_FogStartfent real 5",  "m_FogEndfent real 50",    "m_nFogRedfent int 100", "m_nFogGreenfent int 110",
      "m_nFogBluefent int 120", "m_FogStartlent real 1",   "m_FogEndlent real 2",   "m_nFogRedlent int 10",
      "m_nFogGreenlent int 20", "m_nFogBluelent int 30",   "m_idAir id 6"};
  Play(World(State(35.0f) + Brick("VKFog", 100, Act("JQFogAct", 101, fog)) + Brick("VKCamera", 80, "", 35.0f)));
  vkGame.SetActiveCamera(80);
  Frame();
  auto *f = Obj<VKFog>(100);
  EXPECT_EQ(Obj<JQFogAct>(101)->fl, 0);
  EXPECT_EQ((float)f->m_FogStart, 5.0f);
  EXPECT_EQ((float)f->m_FogEnd, 50.0f);
  EXPECT_EQ((int)f->m_nFogBlue, 120);
  EXPECT_EQ(Count("JQFogAct 101 above in frame 1"), 1);
  Obj<VKBrick>(80)->mtx.m_Value.t.y = 34.9f;
  Obj<VKBrick>(80)->InvalidatePos(0);
  Frame();
  EXPECT_EQ(Obj<JQFogAct>(101)->fl, 1);
  EXPECT_EQ((int)f->m_nFogRed, 10);
  EXPECT_EQ((float)f->m_FogEnd, 2.0f);
  Frame();
  EXPECT_EQ(Count("JQFogAct 101 below"), 1);
}

// The frames shown back and forth and in a loop; a fractional speed holds
// frames; "fszam" above the materials is limited to them.
TEST_F(MachineKit, TextureAnimationOrders) {
  struct Case {
    int fszam;
    int loop;
    float seb;
    std::vector<int> want;
  } cases[] = {
      {4, 0, 1.0f, {0, 1, 2, 3, 3, 2, 1, 0, 0, 1}},
      {4, 1, 1.0f, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1}},
      {4, 0, 0.5f, {0, 0, 1, 1, 2, 2, 3, 3, 3, 2}},
      {9, 0, 1.0f, {0, 1, 2, 3, 3, 2, 1, 0, 0, 1}},
      {4, 1, -1.0f, {0, 3, 2, 1, 0, 3, 2, 1, 0, 3}},
  };
  for (const Case &c : cases) {
    trace.clear();
    PlayNext(World(Model(110, "lamp", 0, 0, 0) +
                   Model(111, "lamp", 2, 0, 0,
                         Act("JQTextAnim", 112,
                             {"m_idmodel id 110", "fszam int " + I(c.fszam), "seb real " + N(c.seb),
                              "korbekorbe int " + I(c.loop)},
                             false))));
    // The frame model's mesh: four materials.
    VKMesh *frames = new VKMesh;
    VKCacheID slots[4];
    int32_t ids[4];
    for (int i = 0; i < 4; i++) {
      ids[i] = vkCache->AddEntry(new VKMaterial);
      slots[i].Change(ids[i]);
    }
    frames->SetMats(slots, 4, 1);
    Obj<VKModel>(110)->m_3dModelID.m_ID.Change(vkCache->AddEntry(frames));
    Obj<VKAct>(112)->Activate(0);
    for (int i = 0; i < 10; i++) Frame();
    EXPECT_EQ(Frames(112), c.want) << c.fszam << " " << c.loop << " " << c.seb;
    EXPECT_EQ(Obj<VKModel>(111)->GetMesh()->m_idMats[0].GetID(), ids[c.want.back()]);
    EXPECT_EQ(Count("JQTextAnim 112: 9 frames over 4 materials: 4 used"), c.fszam == 9 ? 1 : 0);
  }
}

// The propeller turns about its axis by the speed and its random extra,
// keeping its scale; an axis of 3 turns nothing.
TEST_F(MachineKit, PropellerSpinsAboutItsAxisKeepingScale) {
  Play(World("  child VKBrick 120\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0 0 0 0 2\n" +
             Act("JQPropellerAct", 121, {"m_nAxis int 1", "m_rrotsp real 10", "m_rrotrnd real 0"}) + "  end\n" +
             "  child VKBrick 122\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0 0 30 0\n" +
             Act("JQPropellerAct", 123, {"m_nAxis int 3"}) + "  end\n"));
  Frame();
  const VKMatrix &m = Obj<VKBrick>(120)->mtx.m_Value;
  EXPECT_NEAR(m.vx.GetLength(), 2.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(std::atan2(m.vx.z, m.vx.x)), 10.0f * 0.017453292f, 1e-4f);
  const float r = Obj<JQPropellerAct>(123)->m_rot;
  EXPECT_GE(r, 0.0f);
  EXPECT_LT(r, 1.5f);
  const VKMatrix before = Obj<VKBrick>(122)->mtx.m_Value;
  for (int i = 0; i < 3; i++) Frame();
  EXPECT_NEAR(Obj<VKBrick>(122)->mtx.m_Value.vx.x, before.vx.x, 1e-5f);
  EXPECT_NEAR(Obj<VKBrick>(122)->mtx.m_Value.vz.z, before.vz.z, 1e-5f);
}

// Light pulse: the offset is kept modulo the cycle; two pulses a cycle
// apart run in step; "perc" 1 keeps the colour; without pauses the holds
// pass within the frame; a zero fade length skips the act.
TEST_F(MachineKit, LightPulseCycles) {
  auto light = [](int id, const std::string &offset, const std::string &more) {
    return "  child VKLight " + I(id) + "\n    flags 0x12\n    prop VKLight.m_Red int 100\n"
           "    prop VKLight.m_Green int 60\n    prop VKLight.m_Blue int 20\n" +
           Act("JQLightPuls", id + 1,
               {"offset int " + offset, "pulsfreq int 4", "fenthossz int 3", "lenthossz int 2", more}) +
           "  end\n";
  };
  Play(World(light(130, "5", "perc real 0.5") + light(132, "18", "perc real 0.5") + light(134, "0", "perc real 1") +
             "  child VKLight 136\n    flags 0x12\n" +
             Act("JQLightPuls", 137, {"pulsfreq int 0", "fenthossz int 3"}) + "  end\n" +
             "  child VKLight 138\n    flags 0x12\n    prop VKLight.m_Red int 100\n" +
             Act("JQLightPuls", 139, {"pulsfreq int 2", "perc real 0"}) + "  end\n"));
  auto T = [&](int id) { return static_cast<VKLightProps *>(vkGame.GetMapObj(id)); };
  std::vector<int> pauseless;
  for (int i = 0; i < 30; i++) {
    Frame();
    ASSERT_EQ((int)T(130)->m_Red, (int)T(132)->m_Red) << i;
    ASSERT_EQ((int)T(130)->m_Blue, (int)T(132)->m_Blue) << i;
    ASSERT_EQ((int)T(134)->m_Green, 60) << i;
    if (i < 6) pauseless.push_back(T(138)->m_Red);
  }
  EXPECT_EQ((int)static_cast<JQLightPulsProps *>(vkGame.GetMapObj(133))->offset, 5);
  EXPECT_EQ(pauseless, (std::vector<int>{50, 50, 100, 50, 50, 100}));
  EXPECT_EQ(Count("JQLightPuls 137: no pulse: step skipped in frame 1"), 1);
}

// Door opener: 128, 0, the morph restarted endless; the hole worm's 1
// restarts at once and raises `flag`; 3 stops the morph and clears `flag`
// at its end.
TEST_F(MachineKit, DoorOpenerRestartsAndStopsTheMorph) {
  Play(World(Model(140, "lamp", 0, 0, 0,
                   "    act VKMorphAnim 141\n      flags 0x2\n      prop VKMorphAnim.m_Speed real 2\n    end\n" +
                       Act("JQAjtoNyitAct", 142, {"animid id 141"}))));
  Frame();
  auto *d = Obj<JQAjtoNyitAct>(142);
  auto *m = Obj<VKMorphAnim>(141);
  EXPECT_EQ(d->state, 0);
  EXPECT_EQ(d->flag, 0);
  m->m_Time = 5.0f;
  Frame();
  EXPECT_EQ(d->state, -1);
  EXPECT_EQ(m->m_LoopsToGo, -1);
  EXPECT_EQ((int)m->m_Sequence, 0);
  EXPECT_EQ((float)m->m_Speed, 1.0f);
  EXPECT_EQ(d->flag, 0);
  d->state = 1;
  m->m_LoopsToGo = 0;
  Frame();
  EXPECT_EQ(d->flag, 1);
  EXPECT_EQ(d->state, -1);
  EXPECT_EQ(m->m_LoopsToGo, -1);
  d->state = 1;  // open already: nothing
  Frame();
  EXPECT_EQ(d->state, 1);
  d->state = 3;
  Frame();
  EXPECT_EQ(m->m_LoopsToGo, 0);
  EXPECT_EQ(d->flag, 0);
  EXPECT_EQ(d->state, -1);
  EXPECT_EQ(Count("JQAjtoNyitAct 142 closed in frame 5"), 1);
  // Without its morph the opener refuses.
  PlayNext(World(Brick("VKBrick", 143, Act("JQAjtoNyitAct", 144, {"animid id 99"}))));
  Frame();
  Frame();
  EXPECT_EQ(Count("JQAjtoNyitAct 144: no morph animation: deactivated"), 1);
}

// Cloning twice beside the owner, once; the brick switch; sphere sprites
// on the spheres only, numbered in order.
TEST_F(MachineKit, SmallActsCloneSwitchAndMarkSpheres) {
  const std::string sphere = "    prim VKPrimSphere\n      prop VKPrimSphere.r real 0.5\n    end\n";
  const std::string box = "    prim VKPrimBox\n      prop VKPrimBox.bound box -1 -1 -1 1 1 1\n    end\n";
  Play(World("  child VKBrick 150\n    flags 0x10\n  end\n" +
             Brick("VKBrick", 151, Act("JQKlonAct", 152, {"vmi id 150"}), 3.0f) +
             "  child VKBrick 153\n    flags 0x10\n  end\n" +
             Brick("VKBrick", 154, Act("JQElesztAct", 155, {"elesztendok ints 153 999"}, false)) +
             "  child JXSphereSprite 160\n    flags 0x10\n  end\n" +
             Brick("VKBrick", 161, box + sphere + sphere + Act("JXSphereAct", 162, {"sphereid id 160"}))));
  const int before = Obj<VKBrick>(1)->GetNumChildren();
  Frame();
  Frame();
  EXPECT_EQ(Obj<VKBrick>(1)->GetNumChildren(), before + 2);
  VKBrick *last = Obj<VKBrick>(1)->GetLastChild();
  EXPECT_EQ(last->mtx.m_Value.t.z, 40.0f);
  EXPECT_EQ(last->mtx.m_Value.t.y, 3.0f);
  EXPECT_TRUE(last->IsOnFlag(VKF_ACTIVE));
  Obj<VKAct>(152)->Deactivate(0);
  Obj<VKAct>(152)->Activate(0);
  Frame();
  EXPECT_EQ(Obj<VKBrick>(1)->GetNumChildren(), before + 2);
  std::vector<int> nums;
  for (VKBrick *c = Obj<VKBrick>(161)->GetFirstChild(); c; c = c->GetNext())
    if (c->IsDerivedFrom(JXSphereSpriteFactoryInstance.m_nType)) nums.push_back(static_cast<JXSphereSprite *>(c)->num);
  EXPECT_EQ(nums, (std::vector<int>{0, 1}));
  auto *e = Obj<VKAct>(155);
  e->Activate(0);
  EXPECT_TRUE(Obj<VKBrick>(153)->IsOnFlag(VKF_ACTIVE));
  e->Deactivate(0);
  EXPECT_FALSE(Obj<VKBrick>(153)->IsOnFlag(VKF_ACTIVE));
}

// Waves: "m_elso" 1 shows the wave alone and the amplitude starts calm,
// rising while the water moves; a model whose vertices all sit at the
// source has no waves.
TEST_F(MachineKit, SurfaceWavesFollowTheMovingBit) {
  Play(World(State(35.0f) + Brick("VKBrick", 170, "", 0) +
             Model(171, "sheet", 0, 0, 0,
                   Act("JQHullamAct", 172, {"m_idsource id 170", "m_elso int 1", "m_pont int 1"}))));
  Frame();
  auto *h = Obj<JQHullamAct>(172);
  EXPECT_NEAR(h->max, std::sqrt(32.0f), 1e-4f);
  EXPECT_FLOAT_EQ(h->m_ampl, 1.0f / 6.0f);
  VKMesh *mesh = Obj<VKModel>(171)->GetMesh();
  EXPECT_NE(mesh->GetMorphParent(), nullptr);
  float top = 0;
  for (int32_t i = 0; i < mesh->GetNumVert(); i++) top = std::max(top, std::fabs(mesh->m_pVertPos[i].y));
  EXPECT_LE(top, 1.0f / 6.0f + 1e-5f);
  gamestatep->m_nirflags |= 0x80;
  for (int i = 0; i < 60; i++) Frame();
  EXPECT_FLOAT_EQ(h->m_ampl, 1.0f);
}

// Reflection mapping, type 3: a normal facing the camera maps to the
// centre.
TEST_F(MachineKit, ViewAlignedNormalFacingTheCameraMapsToTheCentre) {
  Play(World(Model(180, "lamp", 0, 0, 0, Act("JQEnyvAct", 181, {"m_type int 3"})) +
             "  child VKCamera 80\n    flags 0x12\n    prop VKBrick.mtx look 0 0 -10 0 0 0\n  end\n"));
  vkGame.SetActiveCamera(80);
  Frame();
  VKMesh *mesh = Obj<VKModel>(180)->GetMesh();
  ASSERT_NE(mesh->m_pVertUV, nullptr);
  int centred = 0;
  for (int32_t i = 0; i < mesh->GetNumVert(); i++) {
    if (mesh->m_pVertNorm[i].z > -0.99f) continue;
    EXPECT_NEAR(mesh->m_pVertUV[i].u, 0.5f, 1e-5f);
    EXPECT_NEAR(mesh->m_pVertUV[i].v, 0.5f, 1e-5f);
    centred++;
  }
  EXPECT_GT(centred, 0);
}

// The skinned reflection model: without a reflection material it only
// skins into private arrays with its own texture coordinates; a material
// showing its reflection gets its own copy with that texture as its one
// phase, and the vertices of its sets get mapped coordinates at each draw.
TEST_F(MachineKit, EnvironmentSkeletonModelMapsItsReflectionRanges) {
  const std::string level =
      std::string(kResources) + "mesh body chain bones 4 length 1 material plain\n"
      "skeleton body chain bones 4 length 1 keys 4\n"
      "world VKWorld 1\n  flags 0x12\n"
      "  child JXEnvSkeletonModel 200\n    flags 0x12\n    prop VKBrick.mtx at 0 0 10\n"
      "    prop VKModel.m_3dModelID resource GMDL \"body\" \"\"\n"
      "    prop VKSkeletonModel.m_idSkel resource SKEL \"body\" \"\"\n"
      "    prop JXEnvSkeletonModel.type int 1\n  end\n"
      "  child VKCamera 80\n    flags 0x12\n  end\nend\n";
  for (bool reflect : {false, true}) {
    Level(reflect ? "shiny" : "plainskin", level);
    Config(std::string("#start\n") + (reflect ? "shiny" : "plainskin") + "\n");
    vkGame.Stop();
    ASSERT_EQ(vkGame.LoadGame(reflect ? "shiny" : "plainskin"), 1);
    auto *plain = VKMaterialOf(vkCache->FindResource(VKCLASS_GMAT, "plain", ""));
    ASSERT_NE(plain, nullptr);
    const int32_t grey = plain->GetIdText(0);
    if (reflect) plain->SetIdRefl(grey);
    vkGame.Start();
    vkGame.SetActiveCamera(80);
    auto *m = Obj<JXEnvSkeletonModel>(200);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_na, 1);
    EXPECT_EQ(m->IsAnimating(), 1);
    VKMesh *mesh = m->GetMesh();
    ASSERT_NE(mesh->GetMorphParent(), nullptr);
    EXPECT_NE(mesh->m_pVertUV, mesh->GetMorphParent()->m_pVertUV);
    if (!reflect) {
      EXPECT_EQ(m->m_nm_puvhezkellhossza, 0);
      EXPECT_EQ(mesh->GetMaterial(0), plain);
      continue;
    }
    ASSERT_EQ(m->m_nm_puvhezkellhossza, 1);
    EXPECT_EQ(m->m_puvhezkell[0], std::make_pair(0, mesh->GetNumVert()));
    VKMaterial *copy = mesh->GetMaterial(0);
    ASSERT_NE(copy, plain);
    EXPECT_EQ(copy->GetNumPhases(), 1);
    EXPECT_EQ(copy->GetIdText(0), grey);
    const VKTexPos before = mesh->m_pVertUV[0];
    Frame();
    const VKTexPos after = mesh->m_pVertUV[0];
    EXPECT_TRUE(before.u != after.u || before.v != after.v);
    EXPECT_GE(after.u, 0.0f);
    EXPECT_LE(after.u, 1.0f);
  }
}

// Descriptors registered with another kind than their template field load
// by the field's kind; the water's correction is the one instance copy.
TEST_F(MachineKit, MixedKindPropertiesLoadByTheirFields) {
  struct Want {
    VKActFactory *f;
    const char *name, *kind;
    bool inst;
  } wants[] = {
      {&JXCpanelFactoryInstance, "nyilfreq", "VKPropReal", false},
      {&JQLightPulsFactoryInstance, "offset", "VKPropReal", false},
      {&JQLightPulsFactoryInstance, "pulsfreq", "VKPropReal", false},
      {&JQAjtoNyitActFactoryInstance, "animid", "VKPropIDList", false},
      {&JQWaterActFactoryInstance, "WATERLEVELCORRECTION", "VKPropInt", true},
      {&JQWaterActFactoryInstance, "ampl", "VKPropReal", false},
  };
  for (const Want &w : wants) {
    VKPropInfo *found = nullptr;
    for (VKPropInfo *p : PropsOf(w.f))
      if (std::string(p->m_szName) == w.name) found = p;
    ASSERT_NE(found, nullptr) << w.name;
    EXPECT_STREQ(found->m_pPropClass->GetClassName(), w.kind) << w.name;
    EXPECT_EQ(found->m_Inst != nullptr, w.inst) << w.name;
  }
  Play(World(State(35.0f, true) + Brick("VKBrick", 190, Act("JXCpanel", 191, {"nyilfreq int 3"})) +
             Brick("VKBrick", 192, Act("JQWaterAct", 193, {"WATERLEVELCORRECTION int 5"}, false))));
  EXPECT_EQ((int)static_cast<JXCpanelProps *>(vkGame.GetMapObj(191))->nyilfreq, 3);
  EXPECT_EQ((int)Obj<JQWaterAct>(193)->WATERLEVELCORRECTION, 5);
  JQLightPulsProps pulse;
  EXPECT_EQ((int)pulse.pulsfreq, 60);
  JQAjtoNyitActProps door;
  EXPECT_EQ((int)door.offset, 4);
}

// The panel's gauge and arrows: at rest the arrow the next flip heads for
// is lit; while the water moves the destination arrow blinks, lit for
// "nyilfreq" + 1 frames and dim for "nyilfreq"; the gauge's z axis shows
// the level. The pump water bobs more and loops its sound meanwhile.
TEST_F(MachineKit, PanelArrowsBlinkWhileTheWaterMoves) {
  Play(World(State(35.0f, true) + Model(210, "lamp", 0, 0, 0) + Model(211, "lamp", 2, 0, 0) +
             Model(212, "lamp", 4, 0, 0) + "  child VKSound 215\n    flags 0x12\n  end\n" +
             Brick("VKBrick", 220,
                   Act("JXCpanel", 221,
                       {"midminnyil id 210", "midmaxnyil id 211", "midwater id 212", "minviz int 1",
                        "maxviz int 2", "nyilfreq int 3", "nyilscale real 2", "waterscale real 0.5"})) +
             Brick("VKBrick", 230, Act("JXPumpWater", 231, {"vizsoundid id 215", "freq real 0"}))));
  Frame();
  auto R = [&](int id) { return (int)Obj<VKModel>(id)->GetMesh()->m_pVertColor[0].r; };
  EXPECT_EQ(Y(210), 2.0f);
  EXPECT_EQ(Y(211), 4.0f);
  EXPECT_EQ(R(211), 128);
  EXPECT_EQ(R(210), 25);
  EXPECT_FLOAT_EQ(Obj<VKBrick>(212)->mtx.m_Value.vz.y, 0.5f);
  EXPECT_FLOAT_EQ(Y(230), 35.0f);
  auto *water = Obj<JXPumpWater>(231);
  EXPECT_EQ(water->flags, 0);
  Obj<JXCpanel>(221)->OnAutoCollision(nullptr, 2);
  Frame();
  std::vector<int> blink;
  for (int i = 0; i < 14; i++) {
    Frame();
    blink.push_back(R(211));
    ASSERT_EQ(water->flags, 1) << i;
  }
  EXPECT_EQ(blink, (std::vector<int>{128, 128, 128, 128, 25, 25, 25, 128, 128, 128, 128, 25, 25, 25}));
  EXPECT_GT(water->ampl, 0.5f);
  for (int i = 0; i < 30; i++) Frame();
  EXPECT_EQ(water->flags, 0);
  EXPECT_FLOAT_EQ(Obj<VKBrick>(212)->mtx.m_Value.vz.y, 1.0f);
  // At rest in state 1: the low arrow lit, the high one dim.
  EXPECT_EQ(R(210), 128);
  EXPECT_EQ(R(211), 25);
}

// The panel's objectives: paired lists run to the shorter one; without
// prerequisites every objective is marked.
TEST_F(MachineKit, PanelMarksObjectivesInPairs) {
  Play(World(State(35.0f, true) + "  child VKBrick 2\n    flags 0x12\n    act XQTaskMan 3\n      flags 0x2\n"
             "      prop XQTaskMan.m_posbrick ints 6 6 6 6 6 6 6 6\n    end\n  end\n" +
             Brick("VKBrick", 190, Act("JXCpanel", 191, {"elozolist ints 4 5 6", "ezlist ints 1 2"})) +
             Brick("VKBrick", 192, Act("JXCpanel", 193, {"ezlist ints 7"}))));
  Frame();
  ASSERT_NE(taskmanp, nullptr);
  taskmanp->TaskDone(4, -1);
  Obj<JXCpanel>(191)->OnAutoCollision(nullptr, 2);
  Obj<JXCpanel>(193)->OnAutoCollision(nullptr, 2);
  EXPECT_TRUE(taskmanp->TaskGetDone(1));
  EXPECT_FALSE(taskmanp->TaskGetDone(2));
  EXPECT_TRUE(taskmanp->TaskGetDone(7));
}

}  // namespace jqcpanel_test
}  // namespace
