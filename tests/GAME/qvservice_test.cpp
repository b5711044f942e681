// Effect services: the Hermite curve and the weak brick handle.
#include "GAME/qvservice.h"

#include <gtest/gtest.h>

#include "GAME/effecttest.h"

TEST(Hermite, EndsTangentsAndAliasing) {
  VKVect a = V(1, 2, 3), b = V(4, -1, 0), ta = V(0, 5, 0), tb = V(2, 0, 2), out;
  out.w = 7;
  QVCalculateHermiteSpline(out, a, b, ta, tb, 0.0f);
  EXPECT_TRUE(Near3(out, a, 0.0f));
  EXPECT_EQ(out.w, 7.0f);
  QVCalculateHermiteSpline(out, a, b, ta, tb, 1.0f);
  EXPECT_TRUE(Near3(out, b, 0.0f));
  // Slopes at the ends are the tangents.
  const float h = 1e-3f;
  VKVect p0, p1;
  QVCalculateHermiteSpline(p0, a, b, ta, tb, 0.0f);
  QVCalculateHermiteSpline(p1, a, b, ta, tb, h);
  EXPECT_TRUE(Near3((p1 - p0) / h, ta, 2e-2f));
  QVCalculateHermiteSpline(p0, a, b, ta, tb, 1.0f - h);
  QVCalculateHermiteSpline(p1, a, b, ta, tb, 1.0f);
  EXPECT_TRUE(Near3((p1 - p0) / h, tb, 2e-2f));
  // The result may overwrite an input.
  VKVect mid;
  QVCalculateHermiteSpline(mid, a, b, ta, tb, 0.5f);
  QVCalculateHermiteSpline(a, a, b, ta, tb, 0.5f);
  EXPECT_TRUE(Near3(a, mid, 0.0f));
}

using DeathTest = Effects;

TEST_F(DeathTest, AReferenceSeesItsBrickGoAndItsIdTakenByAnother) {
  QVDeathTest empty;
  VKBrick *none = nullptr;
  EXPECT_EQ(empty.Died(), 1);
  EXPECT_EQ(empty.Died(none), 1);
  EXPECT_EQ(empty.Get(), nullptr);
  empty.Kill();

  VKBrick *b = Add(new VKBrick);
  int32_t id = b->GetID();
  QVDeathTest ref;
  ref.Init(b);
  VKBrick *found = nullptr;
  EXPECT_EQ(ref.Died(found), 0);
  EXPECT_EQ(found, b);
  EXPECT_EQ(ref.Get(), b);
  // The brick goes and a new one takes its id: gone, though Get finds the
  // newcomer.
  VKBrick::DeleteTreeNow(b);
  EXPECT_EQ(ref.Died(), 1);
  VKBrick *newcomer = new VKBrick;
  newcomer->AddToList(id);
  root->AddChildLast(newcomer);
  ASSERT_EQ(newcomer->GetID(), id);
  EXPECT_EQ(ref.Died(found), 1);
  EXPECT_EQ(found, newcomer);
  EXPECT_EQ(ref.Get(), newcomer);
  // Kill does nothing to the newcomer and keeps the reference.
  ref.Kill();
  EXPECT_FALSE(newcomer->m_nFlags & VKF_DELETE);
  EXPECT_EQ(ref.id, id);

  QVDeathTest live;
  live.Init(newcomer);
  live.Kill();
  EXPECT_TRUE(newcomer->m_nFlags & VKF_DELETE);
  EXPECT_EQ(live.id, 0);
  EXPECT_EQ(live.Died(), 1);
}
