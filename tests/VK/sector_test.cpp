// Sectors: their class, properties and the placed box they report.
#include "VK/vksector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "VK/objtest.h"
#include "VK/vkmath.h"
#include "tools/lib/levelsource.h"

namespace {
namespace sector_test {

namespace {

class Sectors : public ObjModel {};

// The order is the three minimums, then the three maximums, so a failing index of 0 to 2 is a
// minimum and 3 to 5 a maximum.
std::vector<float> Values(const VKBox &b) { return {b.minx, b.miny, b.minz, b.maxx, b.maxy, b.maxz}; }

// The list must hold at least six values, as the loop reads that many without checking its size.
// With the default tolerance of 0 each value must match exactly.
void ExpectBox(const VKBox &b, std::vector<float> want, float tol = 0.0f) {
  std::vector<float> got = Values(b);
  for (size_t i = 0; i < 6; i++) EXPECT_NEAR(got[i], want[i], tol) << i;
}

}  // namespace

TEST_F(Sectors, ClassAndPropertiesAsRegistered) {
  EXPECT_STREQ(VKSectorFactoryInstance.GetClassName(), "VKSector");
  EXPECT_EQ(VKSectorFactoryInstance.GetBase(), &VKContainerFactoryInstance);
  EXPECT_EQ(vkObjWizard.FindBrickFactory("VKSector"), &VKSectorFactoryInstance);
  std::vector<std::string> names;
  // The list runs on into descriptors of other owners, so the walk ends at the first one this
  // factory does not own.
  for (VKPropInfo *p = VKSectorFactoryInstance.GetPropList(); p && p->m_pOwner == &VKSectorFactoryInstance;
       p = p->GetNext())
    names.push_back(p->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"minx", "miny", "minz", "maxx", "maxy", "maxz"}));
  std::unique_ptr<VKBrickProps> t(VKSectorFactoryInstance.CreateProps());
  auto *sp = static_cast<VKSectorProps *>(t.get());
  EXPECT_EQ(std::vector<float>({sp->minx, sp->miny, sp->minz, sp->maxx, sp->maxy, sp->maxz}),
            std::vector<float>({-10, -10, -10, 10, 10, 10}));
  // Releasing the pointer first leaves the factory as the only one to delete the properties;
  // otherwise the smart pointer would delete them again.
  VKSectorFactoryInstance.DeleteProps(t.release());
  VKSectorFactoryInstance.DeleteProps(nullptr);
  std::unique_ptr<VKBrick> s(VKSectorFactoryInstance.Create());
  EXPECT_EQ(s->GetBrickFactory(), &VKSectorFactoryInstance);
  EXPECT_TRUE(VKObjWizard::IsDerivedFrom(VKSectorFactoryInstance.m_nType, VKContainerFactoryInstance.m_nType));
}

TEST_F(Sectors, TheBoxIsPlacedByTheWorldMatrix) {
  VKSector s;
  VKBox b;
  s.GetBoundingBox(b);  // the matrix is brought up to date first
  ExpectBox(b, {-10, -10, -10, 10, 10, 10});
  // 45 degrees about y.
  s.mtx.m_Value.YRot(0.78539816f);
  s.InvalidatePos(0);
  s.GetBoundingBox(b);
  // The corner at x 10, z 10 lies 10 * sqrt(2) = 14.142 from the y axis, and the turn brings it
  // onto an axis. Heights do not change.
  ExpectBox(b, {-14.142f, -10, -14.142f, 14.142f, 10, 14.142f}, 0.001f);
  // Moved under a moved parent.
  VKContainer parent;
  parent.mtx.m_Value.t = VKVect{100, 0, 0, 0};
  parent.AddChild(&s);
  s.mtx.m_Value.MakeIdentity();
  s.mtx.m_Value.t = VKVect{0, 5, 0, 0};
  // Only the parent is invalidated, although the matrix of s was changed too, so this also checks
  // that the call reaches the child.
  parent.InvalidatePos(0);
  s.GetBoundingBox(b);
  // In x 100 - 10 = 90 to 110, in y 5 - 10 = -5 to 15, and z as it was.
  ExpectBox(b, {90, -5, -10, 110, 15, 10});
  // The brick's own bound follows its matrix too.
  EXPECT_EQ(s.m_Bound.maxx, 110.0f);
  // Locals are destroyed in reverse order, parent before s, so s is unlinked while both still
  // exist.
  s.Remove();
}

TEST_F(Sectors, MinimumAboveMaximumStillGivesTheBoxAroundTheCorners) {
  VKSector s;
  s.minx = 5.0f;
  s.maxx = -5.0f;
  s.miny = 2.0f;
  s.maxy = 1.0f;
  VKBox b;
  s.GetBoundingBox(b);
  ExpectBox(b, {-5, 1, -10, 5, 2, 10});
}

TEST_F(Sectors, LevelsPlaceSectorsThatBoxQueriesFind) {
  auto levels = compile_levels(
      "level test\n"
      "world VKBrick 1\n"
      "  flags 0x12\n"
      "  child VKSector 2\n"
      "    flags 0x12\n"
      "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 50 0 0\n"
      "    prop VKSector.minx real -1\n"
      "    prop VKSector.maxx real 3\n"
      "    child VKBrick 3\n"
      "      flags 0x12\n"
      "    end\n"
      "  end\n"
      "end\n");
  ASSERT_EQ(LoadLevel(levels.at(0).bytes), 1);
  game->Start();
  auto *s = static_cast<VKSector *>(VKBase::GetObj(2));
  ASSERT_NE(s, nullptr);
  // The cast above is unchecked, so the class is confirmed before any sector field is read.
  ASSERT_EQ(s->GetBrickFactory(), &VKSectorFactoryInstance);
  EXPECT_EQ((float)s->minx, -1.0f);
  EXPECT_EQ((float)s->maxy, 10.0f);
  // Placed at x 50, the sector spans 49 to 53 and meets the query from 52 on; unplaced, its -1 to
  // 3 would miss it.
  VKBox query{52, 0, 0, 60, 0, 0};
  VKBrick *found = game->GetRoot()->Within(query, nullptr);
  ASSERT_EQ(found, s);
  EXPECT_EQ(found->GetChain(), nullptr);
  // Its child moves with it.
  EXPECT_EQ(VKBase::GetObj(3) ? static_cast<VKBrick *>(VKBase::GetObj(3))->GetAbsMatrix().t.x : 0.0f, 50.0f);
  game->Stop();
}

}  // namespace sector_test
}  // namespace
