// Viewports and screens: coordinate conversion, cameras and the render
// system's viewport list.
#include <gtest/gtest.h>

#include <vector>

#include "VK/scenetest.h"
#include "VK/vkgame.h"
#include "VK/vkviewport.h"

namespace {
namespace viewport_test {

namespace {

class Viewports : public Scene {
 protected:
  // The game's screen root: a virtual w x h screen.
  VKScreen *Screen(int32_t w, int32_t h) {
    auto *s = new VKScreen;
    s->AddToList(1);
    s->m_Width = w;
    s->m_Height = h;
    game->m_pScreen = s;
    return s;
  }
  VKViewport *Viewport(VKBrick *parent, int32_t x, int32_t y, int32_t w, int32_t h) {
    auto *v = Add(new VKViewport, parent);
    v->m_PositionX = x;
    v->m_PositionY = y;
    v->m_Width = w;
    v->m_Height = h;
    return v;
  }
  struct Rect {
    VKViewport *vp;
    int32_t l, t, r, b, w, h;
    bool operator==(const Rect &o) const {
      return vp == o.vp && l == o.l && t == o.t && r == o.r && b == o.b && w == o.w && h == o.h;
    }
  };
  std::vector<Rect> List() {
    std::vector<Rect> out;
    for (VKRendViewport *v = scene.GetFirstViewport(); v; v = scene.GetNextViewport())
      out.push_back({v->pViewport, v->Left, v->Top, v->Right, v->Bottom, v->Width, v->Height});
    return out;
  }
};

}  // namespace

TEST_F(Viewports, DefaultsTakeTheDisplaySize) {
  scene.SetScreenDim(512, 448);
  VKViewport v;
  EXPECT_EQ((int32_t)v.m_Width, 512);
  EXPECT_EQ((int32_t)v.m_Height, 448);
  EXPECT_EQ((int32_t)v.m_Red, 0);
  EXPECT_EQ(v.pCamera, nullptr);
  VKScreen s;
  EXPECT_EQ((int32_t)s.m_Height, 448);
  EXPECT_EQ((int32_t)s.m_Blue, 32);
  VKScreenProps sp;
  EXPECT_EQ((int32_t)sp.m_Green, 32);
  EXPECT_EQ((int32_t)sp.m_Width, 512);
  VKViewportProps vp;
  EXPECT_EQ((int32_t)vp.m_Green, 0);
  EXPECT_STREQ(VKScreenFactoryInstance.GetClassName(), "VKScreen");
  EXPECT_EQ(VKScreenFactoryInstance.GetBase(), &VKViewportFactoryInstance);
  int n = 0;
  for (VKPropInfo *i = VKViewportFactoryInstance.m_pPropList; i && i->m_pOwner == &VKViewportFactoryInstance;
       i = i->m_pNext)
    n++;
  EXPECT_EQ(n, 10);
}

TEST_F(Viewports, VirtualCoordinatesBecomeDisplayPixels) {
  VKScreen *s = Screen(320, 240);
  EXPECT_EQ(s->GetScreenX(100), 200);
  EXPECT_EQ(s->GetScreenY(100), 200);
  s->m_OriginX = 10;
  EXPECT_EQ(s->GetScreenX(100), 220);
  EXPECT_EQ(s->GetScreenX(-1), 18) << "integer arithmetic";
  s->m_OriginX = 0;
  VKViewport *v = Viewport(s, 50, 30, 100, 100);
  EXPECT_EQ(v->GetScreenX(0), 100);
  EXPECT_EQ(v->GetScreenY(0), 60);
  v->m_OriginX = 5;
  EXPECT_EQ(v->GetScreenX(0), 110);
  EXPECT_EQ(v->GetAbsX(3), 8);
  EXPECT_EQ(v->GetAbsY(3), 3);
  VKViewport *loose = Viewport(Root(), 7, 0, 10, 10);
  EXPECT_EQ(loose->GetScreenX(1), 8) << "outside a screen the chain ends at the viewport";
  s->m_Width = 0;
  EXPECT_EQ(s->GetScreenX(100), 100) << "a screen without width maps unchanged";
}

TEST_F(Viewports, CamerasAreTakenOnlyOfTheCameraClass) {
  VKScreen *s = Screen(640, 480);
  VKBrick *group = Add(new VKBrick);
  VKCamera *first = Add(new VKCamera, group);
  VKCamera *second = Add(new VKCamera);
  VKViewport *v = Viewport(s, 0, 0, 10, 10);
  v->SetCamera(second->m_nID);
  EXPECT_EQ(v->GetCamera(), second);
  EXPECT_EQ((int32_t)v->m_ActualCamera, second->m_nID);
  v->SetCamera(group->m_nID);
  EXPECT_EQ(v->pCamera, nullptr);
  EXPECT_EQ((int32_t)v->m_ActualCamera, 0);
  // The screen falls back on the first camera of the world tree.
  s->m_ActualCamera = group->m_nID;
  s->UpdateCamera();
  EXPECT_EQ(s->GetCamera(), first);
  EXPECT_EQ((int32_t)s->m_ActualCamera, first->m_nID);
  s->m_ActualCamera = second->m_nID;
  s->UpdateCamera();
  EXPECT_EQ(s->GetCamera(), second) << "a valid camera stays";
  // A screen made while the world has a camera takes it at once.
  VKScreen made;
  EXPECT_EQ(made.GetCamera(), first);
  // A camera that goes is no longer returned.
  VKBrick::DeleteTree(second);
  EXPECT_EQ(s->GetCamera(), nullptr);
}

TEST_F(Viewports, TheListFollowsTheScreenTreeDepthFirst) {
  VKScreen *s = Screen(320, 240);
  VKViewport *a = Viewport(s, 10, 20, 100, 50);
  a->m_OriginX = 4;  // an offset inside the rectangle moves nothing
  VKViewport *a1 = Viewport(a, 1, 5, 20, 10);
  Add(new VKBrick, s);
  Add(new VKScreen, s);  // not exactly a viewport
  VKViewport *b = Viewport(s, 200, 0, 120, 240);
  scene.UpdateViewports();
  std::vector<Rect> expected = {
      {s, 0, 0, 640, 480, 640, 480},
      {a, 20, 40, 220, 140, 200, 100},
      {a1, 30, 50, 70, 70, 40, 20},
      {b, 400, 0, 640, 480, 240, 480},
  };
  EXPECT_EQ(List(), expected);
  // Rebuilt, not appended.
  scene.UpdateViewports();
  EXPECT_EQ(List().size(), 4u);
  // A viewport that goes leaves its rectangle without a viewport.
  VKBrick::DeleteTree(b);
  EXPECT_EQ(List().back().vp, nullptr);
}

TEST_F(Viewports, NoScreenOrAPlainRootGivesNoList) {
  scene.UpdateViewports();
  EXPECT_TRUE(List().empty());
  game->m_pScreen = new VKBrick;
  scene.UpdateViewports();
  EXPECT_TRUE(List().empty());
}

TEST_F(Viewports, LoadingTheScreenBuildsTheList) {
  VKScreen *s = Screen(640, 480);
  Viewport(s, 0, 0, 10, 10);
  VKCamera *cam = Add(new VKCamera);
  s->OnLoad();
  EXPECT_EQ(List().size(), 2u);
  EXPECT_EQ(s->GetCamera(), cam);
}

TEST_F(Viewports, BeginningAViewportTakesItsCamera) {
  VKScreen *s = Screen(640, 480);
  VKCamera *cam = Add(new VKCamera, nullptr, 1, 2, 3);
  s->SetCamera(cam->m_nID);
  scene.UpdateViewports();
  scene.log.clear();
  scene.ViewportBegin(scene.GetFirstViewport());
  EXPECT_EQ(scene.GetActualViewport(), scene.GetFirstViewport());
  EXPECT_EQ(scene.GetActiveCamera(), cam);
  EXPECT_EQ(scene.GetCameraMatrix().t.y, 2.0f);
  EXPECT_EQ(scene.GetViewMatrix().t.z, -3.0f);
  EXPECT_EQ(scene.GetMatrix().t.x, -1.0f);
  EXPECT_EQ(scene.Take(), "SetCamera\n");
  // Without a camera the matrices stay.
  s->SetCamera(0);
  scene.ViewportBegin(scene.GetFirstViewport());
  EXPECT_EQ(scene.GetActiveCamera(), nullptr);
  EXPECT_EQ(scene.GetCameraMatrix().t.y, 2.0f);
  EXPECT_EQ(scene.Take(), "");
}

}  // namespace viewport_test
}  // namespace
