// The toolbox act, one row per option (messages, fields, whether it keeps
// running), the fades to their clamps, healing and air to their last 10;
// and the water surface: the V ripple by drawn frames, the camera crossing
// and the class-wide properties.
#include "GAME/core/trmodmod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "GAME/core/creaturekit.h"
#include "GAME/core/trutil.h"
#include "GAME/gametest.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vklight.h"
#include "VK/vkmesh.h"
#include "support/testutil.h"

namespace {
namespace trmodmod_test {

class Modifier : public TracedGame {
 public:
  template <class T>
  T *Get(int id) {
    return Obj<T>(id);
  }
};

namespace {

std::string I(int v) { return std::to_string(v); }

// The stand-in player 10/11 (one traced word), the player camera 8 on the
// camera 7, a template 30 (not created) and the act 21 with `props` on an
// owner of `ownerClass` (20).
std::string World(const std::string &ownerClass, const std::string &props) {
  return "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x12\n    act VKTestPlayer 11\n      flags 0x2\n"
         "      prop VKTestPlayer.m_ArgWords int 1\n    end\n  end\n"
         "  child VKCamera 7\n    flags 0x32\n    act TRDaroderCamera 8\n      flags 0x2\n"
         "      prop TRDaroderCamera.m_idTarget id 10\n    end\n  end\n"
         "  child VKBrick 30\n    flags 0x0\n  end\n"
         "  child " + ownerClass + " 20\n    flags 0x12\n    act TRModModAct 21\n      flags 0x2\n" + props +
         "    end\n  end\nend\n";
}

struct OptionCase {
  int option;
  const char *owner;
  std::string props;
  const char *messages;  // the player's messages in order ("" none)
  bool running;          // still active after two frames
  std::function<void(Modifier &)> check;
};

}  // namespace

TEST_F(Modifier, EveryOption) {
  auto P = [](const std::string &s) { return "      prop TRModModAct." + s + "\n"; };
  const OptionCase cases[] = {
      {0, "VKBrick", "", "", false, nullptr},
      {1, "VKBrick", P("m_ForcingRate real 2") + P("m_ForcingVect vect 0 3 4") + P("m_ForcingStrafe real 0.5"), "",
       false,
       [](Modifier &) {
         EXPECT_FLOAT_EQ(trZuvoAct->m_ForceRate, 2.0f);
         EXPECT_FLOAT_EQ(trZuvoAct->m_ForceDir.z, 0.8f);
         EXPECT_FLOAT_EQ(trZuvoAct->m_ForceStrafe, 0.5f);
       }},
      {2, "VKModel", P("m_AlphaStart real 0.5") + P("m_AlphaDelta real 0.1"), "", true,
       [](Modifier &m) { EXPECT_NEAR(m.Get<VKModel>(20)->m_ModelAlpha, 0.7f, 1e-6f); }},
      {2, "VKBrick", P("m_AlphaStart real 0.5") + P("m_AlphaDelta real 0.1"), "", false, nullptr},  // no model
      {2, "VKModel", P("m_AlphaStart real 0.5"), "", false,
       [](Modifier &m) { EXPECT_FLOAT_EQ(m.Get<VKModel>(20)->m_ModelAlpha, 0.5f); }},
      {3, "VKBrick", "", "'DIEM'", false, nullptr},
      {4, "VKModel", "", "", false,
       [](Modifier &m) { EXPECT_EQ((int32_t)m.Get<VKModel>(20)->m_DynamicLights, 0); }},
      {5, "VKBrick", "", "'HEAL' args 1", true, nullptr},
      {6, "VKBrick", "", "'AIRF' args 12.5", true, nullptr},
      {7, "VKLight", P("m_AlphaStart real 0.5") + P("m_AlphaDelta real -0.1"), "", true,
       [](Modifier &m) {
         EXPECT_EQ((int32_t)m.Get<VKLight>(20)->m_Red, 76);
         EXPECT_EQ((int32_t)static_cast<VKLightProps *>(vkpGame->GetMapObj(20))->m_Green, -76);
       }},
      {8, "VKBrick", P("m_CloneTarget id 30"), "", false,
       [](Modifier &) {
         int copies = 0;
         for (VKBrick *c = vkpGame->GetRoot()->GetFirstChild(); c; c = c->GetNext())
           copies += c->GetID() >= VKBase::m_nStaticObjNum;
         EXPECT_EQ(copies, 1);
       }},
      {8, "VKBrick", "", "", false, nullptr},
      {9, "VKBrick", "", "", false,
       [](Modifier &m) { EXPECT_EQ(m.Get<TRActor>(10)->m_Invisible, 0x7FFFFFFF); }},
      {10, "VKBrick", "", "", false,
       [](Modifier &m) {
         EXPECT_EQ(m.Get<VKBrick>(20), nullptr);
         EXPECT_EQ(vkpGame->GetMapObj(20)->m_nFlags & (VKF_ACTIVE | VKF_RESIDENT | VKF_AUTOMATIC), 0);
       }},
      {11, "VKBrick", P("m_ForcingRate real 77"), "", false,
       [](Modifier &m) {
         EXPECT_FLOAT_EQ((float)m.Get<VKCamera>(7)->m_FarPlane, 77.0f);
         EXPECT_FLOAT_EQ((float)static_cast<VKCameraProps *>(vkpGame->GetMapObj(7))->m_FarPlane, 77.0f);
       }},
      {12, "VKBrick", P("m_AlphaStart real 0") + P("m_AlphaDelta real 40") + P("m_HotWater int 1"),
       "'POON' args,'POON' args 40", false, [](Modifier &) { EXPECT_EQ(trZuvoAct->m_HotWater, 1); }},
      {13, "VKBrick", "", "'REDY'", false, nullptr},
      {14, "VKBrick", "", "", false, [](Modifier &) { EXPECT_TRUE(trZuvoAct->m_flags & 0x100000); }},
      {15, "VKBrick", "", "", false, [](Modifier &) { EXPECT_FALSE(trZuvoAct->m_flags & 0x100000); }},
      {16, "VKBrick", "", "", false, nullptr},
  };
  for (const OptionCase &c : cases) {
    SCOPED_TRACE("option " + I(c.option) + " on " + c.owner);
    PlayNext(World(c.owner, P("m_OptList int " + I(c.option)) + c.props + "      prop VKAct.m_OnDeactivate id 31\n"));
    trZuvoAct->m_Health = 50;
    trZuvoAct->m_Air = 50;
    trZuvoAct->m_flags |= 0x100000;
    Frame();
    Frame();
    const std::string t = Take();
    std::string got;
    for (size_t at = t.find("player message "); at != std::string::npos; at = t.find("player message ", at + 1)) {
      const size_t end = t.find(" (dialog flag", at);
      const std::string msg = t.substr(at + 15, end - at - 15);
      if (msg == "'CTL1'" || msg == "13") continue;  // the camera's own
      got += (got.empty() ? "" : ",") + msg;
    }
    // The heal and air options send once per frame: keep the first.
    if (c.option == 5 || c.option == 6) got = got.substr(0, got.find(','));
    EXPECT_EQ(got, c.messages) << t;
    VKAct *act = Obj<VKAct>(21);
    if (c.option != 10) {
      ASSERT_NE(act, nullptr);
      EXPECT_EQ(act->IsOnFlag(VKF_ACTIVE) != 0, c.running);
    }
    if (c.check) c.check(*this);
  }
}

// The fades end clamped (the end value still applied) and deactivate;
// a start outside 0..1 ends in the first step. Healing ends with 'HEAL' 10
// once less than 4 is missing; the air refill with 'AIRF' 10.
TEST_F(Modifier, RunningOptionsEnd) {
  auto P = [](const std::string &s) { return "      prop TRModModAct." + s + "\n"; };
  PlayNext(World("VKModel", P("m_OptList int 2") + P("m_AlphaStart real 0.5") + P("m_AlphaDelta real 0.2")));
  float alpha[4];
  for (float &a : alpha) {
    Frame();
    a = Obj<VKModel>(20)->m_ModelAlpha;
  }
  EXPECT_NEAR(alpha[0], 0.7f, 1e-6f);
  EXPECT_NEAR(alpha[1], 0.9f, 1e-6f);
  EXPECT_EQ(alpha[2], 1.0f);
  EXPECT_FALSE(Obj<VKAct>(21)->IsOnFlag(VKF_ACTIVE));
  PlayNext(World("VKModel", P("m_OptList int 2") + P("m_AlphaStart real -3") + P("m_AlphaDelta real 0.1")));
  Frame();
  EXPECT_EQ(Obj<VKModel>(20)->m_ModelAlpha, 0.0f);
  EXPECT_FALSE(Obj<VKAct>(21)->IsOnFlag(VKF_ACTIVE));
  for (int option : {5, 6}) {
    PlayNext(World("VKBrick", P("m_OptList int " + I(option))));
    trZuvoAct->m_Health = trZuvoAct->m_Air = 90;
    Frame();
    Take();
    trZuvoAct->m_Health = trZuvoAct->m_Air = 97;
    Frame();
    const std::string t = Take();
    EXPECT_NE(t.find(option == 5 ? "player message 'HEAL' args 10" : "player message 'AIRF' args 10"),
              std::string::npos)
        << t;
    EXPECT_FALSE(Obj<VKAct>(21)->IsOnFlag(VKF_ACTIVE));
  }
}

// --- the water surface --------------------------------------------------------------------

namespace {

std::string Surfaces(float camY, float ytrans) {
  return "mesh sheet sheet size 4 4 cells 2 2\n"
         "world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x12\n    prop VKBrick.mtx at 0 " +
         std::to_string(camY) +
         " -10\n  end\n"
         "  child TRSurfModel 20\n    flags 0x12\n    prop VKModel.m_3dModelID resource GMDL \"sheet\" \"\"\n"
         "    prop TRSurfModel.m_ShiftV int 1\n    prop TRSurfModel.m_Ytrans real 5\n  end\n"
         "  child TRSurfModel 21\n    flags 0x12\n    prop VKModel.m_3dModelID resource GMDL \"sheet\" \"\"\n"
         "    prop TRSurfModel.m_ShiftV int 1\n    prop TRSurfModel.m_Ytrans real " +
         std::to_string(ytrans) + "\n  end\nend\n";
}

}  // namespace

class WaterSurfaceModel : public TracedGame {};

// The V coordinates swing around the shared mesh's by drawn frames: even
// vertices + 0.1 sin a, odd ones - 0.5 cos a + 0.1 sin a, a = tick x
// 0.0736311; U stays. The camera going above the top moves the surface up
// by m_Ytrans (the class-wide value loaded last) and sets bit 0x4000;
// coming back below undoes both.
TEST_F(WaterSurfaceModel, RippleAndCameraCrossing) {
  PlayNext(Surfaces(-3, 2));
  EXPECT_FLOAT_EQ((float)TRSurfModelProps::m_Ytrans, 2.0f);
  auto *s = Obj<TRSurfModel>(20);
  for (int k = 0; k < 22; k++) {
    const int tick = vkpGame->GetTick();
    Frame();
    if (tick != 0 && tick != 21) continue;
    VKMesh *mesh = s->GetMesh();
    VKMesh *parent = mesh->GetMorphParent();
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(mesh->m_pVertUV, parent->m_pVertUV);
    const float a = (float)tick * 0.0736311f, sn = 0.1f * VKSin(a), c = -0.5f * VKCos(a) + sn;
    for (int i = 0; i < mesh->GetNumVert(); i++) {
      EXPECT_FLOAT_EQ(mesh->m_pVertUV[i].v, parent->m_pVertUV[i].v + ((i & 1) ? c : sn)) << tick << " " << i;
      EXPECT_EQ(mesh->m_pVertUV[i].u, parent->m_pVertUV[i].u);
    }
  }
  const float y0 = s->mtx.m_Value.t.y;
  EXPECT_EQ(s->m_State, 0);
  Obj<VKBrick>(2)->mtx.m_Value.t.y = 3;
  Obj<VKBrick>(2)->InvalidatePos(0);
  Frame();
  EXPECT_EQ(s->m_State, 1);
  EXPECT_FLOAT_EQ(s->mtx.m_Value.t.y, y0 + 2.0f);
  EXPECT_TRUE((int32_t)s->m_ExtRenderSetting & 0x4000);
  Obj<VKBrick>(2)->mtx.m_Value.t.y = -3;
  Obj<VKBrick>(2)->InvalidatePos(0);
  Frame();
  EXPECT_EQ(s->m_State, 0);
  EXPECT_FLOAT_EQ(s->mtx.m_Value.t.y, y0);
  EXPECT_FALSE((int32_t)s->m_ExtRenderSetting & 0x4000);
  // The camera exactly at the top counts as below.
  Obj<VKBrick>(2)->mtx.m_Value.t.y = s->GetModelExtent().maxy + TRWorldPos(s).y;
  Obj<VKBrick>(2)->InvalidatePos(0);
  Frame();
  EXPECT_EQ(s->m_State, 0);
}

}  // namespace trmodmod_test
}  // namespace
