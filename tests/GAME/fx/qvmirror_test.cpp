// The player's mirror image and the distance field.
#include "GAME/fx/qvmirror.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GAME/player/ctrl.h"
#include "GAME/effecttest.h"
#include "VK/vkgame.h"
#include "VK/vkobjwiz.h"
#include "VK/vkskel.h"

namespace {
namespace qvmirror_test {

namespace {

// Fixture for the mirror act. The player stands at (1, 2, 4) and the plane brick at z = 10. The
// player has three bones and the image two, so the pose copy has to handle unequal skeletons.
class Mirror : public Effects {
 protected:
  void SetUp() override {
    Effects::SetUp();
    ctrl = std::make_unique<DolphCtrl>();
    player = Add(new VKSkeletonModel, nullptr, 1, 2, 4);
    player->m_nBoneNum = 3;
    player->m_pBones = new VKBone[3];
    // Values 0.1, 0.2 and 0.3 mark the bones, so a copied pose can be traced to its source bone.
    for (int i = 0; i < 3; i++) player->m_pBones[i].m_qLocal.x = 0.1f * (float)(i + 1);
    ctrl->m_pSkel = player;
    plane = Add(new VKBrick, nullptr, 0, 0, 10);
    carrier = Add(new VKBrick);
    image = Add(new VKSkeletonModel, carrier);
    image->SetMesh(TriMesh({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, {VKTriangle{0, 1, 2}}));
    image->m_nBoneNum = 2;
    image->m_pBones = new VKBone[2];
    image->m_pBones[1].m_pParent = &image->m_pBones[0];
  }
  // The mirror act on the carrier with its template.
  ZuvoMirror *Make(int mobile) {
    // The fixture owns the template, because the act is handed only a raw pointer to it.
    props.emplace_back(static_cast<ZuvoMirrorProps *>(vkObjWizard.CreateActProps(ZuvoMirrorFactoryInstance.m_nType)));
    props.back()->m_TukorSik = plane->GetID();
    props.back()->m_MobileMirror = mobile;
    auto *m = AddAct(new ZuvoMirror, carrier);
    m->SetProps(props.back().get());
    m->m_nFlags = 0;
    return m;
  }
  void TearDown() override {
    // The templates live in props, so each act lets go of its pointer before the base teardown
    // runs.
    for (VKAct *a = carrier->GetFirstAct(); a; a = a->GetNext()) a->SetProps(nullptr);
    ctrl.reset();
    Effects::TearDown();
  }

  std::unique_ptr<DolphCtrl> ctrl;
  VKSkeletonModel *player = nullptr, *image = nullptr;
  VKBrick *plane = nullptr, *carrier = nullptr;
  std::vector<std::unique_ptr<ZuvoMirrorProps>> props;
};

TEST_F(Mirror, TheImageSwimsAtThePlaneFromTheOtherSide) {
  // Read before Activate, since the act swaps the image's mesh for its own.
  const int32_t shared = image->GetMeshID();
  ZuvoMirror *m = Make(0);
  m->Activate(0);
  for (float z : {4.0f, 7.0f, 10.0f}) {
    player->mtx.m_Value.t.z = z;
    // The matrix is written directly, so InvalidatePos must follow before the frame reads absolute
    // positions.
    player->InvalidatePos(0);
    Frame();
    // With the plane at z = 10 facing along z, the image lies at 2 * 10 - z: 4 gives 16, 7 gives
    // 13, and 10 meets the player on the plane.
    EXPECT_TRUE(Near3(carrier->GetAbsMatrix().t, V(1, 2, 20 - z)));
  }
  // Reflected in z: each axis's z component turned round.
  player->mtx.m_Value.SetRotation(0, 0.5f, 0);
  player->InvalidatePos(0);
  Frame();
  const VKMatrix &p = player->GetAbsMatrix(), &c = carrier->GetAbsMatrix();
  EXPECT_TRUE(Near3(c.vx, V(p.vx.x, p.vx.y, -p.vx.z)));
  EXPECT_TRUE(Near3(c.vz, V(p.vz.x, p.vz.y, -p.vz.z)));
  // The pose of the bones both have; each keeps its own links.
  EXPECT_EQ(image->m_pBones[0].m_qLocal.x, 0.1f);
  EXPECT_EQ(image->m_pBones[1].m_qLocal.x, 0.2f);
  EXPECT_EQ(image->m_pBones[1].m_pParent, &image->m_pBones[0]);
  // Its own mesh, wound the other way; the shared one stays.
  EXPECT_EQ(image->GetMesh()->m_pTri[0].v2, 2);
  // Triangle (0, 1, 2) becomes (0, 2, 1): a reflection reverses handedness, which would otherwise
  // turn the faces inside out.
  EXPECT_EQ(image->GetMesh()->m_pTri[0].v3, 1);
  EXPECT_NE(image->GetMeshID(), shared);
  EXPECT_EQ(VKMeshOf(vkCache->GetRes(shared))->m_pTri[0].v2, 1);
}

TEST_F(Mirror, ATurnedPlaneReflectsAcrossItself) {
  plane->mtx.m_Value.SetRotation(0, 0.5f, 0);
  plane->InvalidatePos(0);
  Make(0)->Activate(0);
  Frame();
  const VKVect n = plane->mtx.m_Value.vz, q = plane->mtx.m_Value.t;
  VKVect d = player->GetAbsMatrix().t - q;
  // Signed distance from the plane along its unit normal. Taking k * n away once lands on the
  // plane, twice on the mirrored point.
  const float k = d.x * n.x + d.y * n.y + d.z * n.z;
  EXPECT_TRUE(Near3(carrier->GetAbsMatrix().t, V(q.x + d.x - 2 * k * n.x, q.y + d.y - 2 * k * n.y, q.z + d.z - 2 * k * n.z), 1e-4f));
}

TEST_F(Mirror, OnlyAMobileMirrorFollowsATurningPlane) {
  ZuvoMirror *fixed = Make(0);
  fixed->Activate(0);
  Frame();
  // A quarter turn about y brings the normal onto the x axis; its sign does not matter to a
  // reflection.
  plane->mtx.m_Value.SetRotation(0, 1.5707963f, 0);
  plane->InvalidatePos(0);
  Frame();
  // Still 2 * 10 - 4 = 16, the result for the unturned plane.
  EXPECT_TRUE(Near3(carrier->GetAbsMatrix().t, V(1, 2, 16), 1e-4f));
  // Stopped first so that two acts do not both place the carrier.
  fixed->Deactivate(0);
  Make(1)->Activate(0);
  Frame();
  // The plane x = 0 now: the image across it.
  EXPECT_TRUE(Near3(carrier->GetAbsMatrix().t, V(-1, 2, 4), 1e-4f));
}

// At namespace scope because the handler is a plain function with no state of its own; the test
// clears it before use.
std::vector<float> received;
int32_t Receive(VKBrick *, int32_t code, float *args) {
  if (code == 33) received.push_back(args[0]);
  return 0;
}

TEST_F(Effects, TheFieldSendsItsStrengthByCameraDistance) {
  FieldProps ranges;
  EXPECT_EQ(FieldControlQV::Strength(ranges, 1.0f), 1.0f);
  EXPECT_EQ(FieldControlQV::Strength(ranges, 2.0f), 1.0f);
  // Strength falls in a straight line from 1 at distance 2 to 0 at distance 10, so 6 gives (10 -
  // 6) / 8 = 0.5.
  EXPECT_EQ(FieldControlQV::Strength(ranges, 6.0f), 0.5f);
  EXPECT_EQ(FieldControlQV::Strength(ranges, 10.0f), 0.0f);
  EXPECT_EQ(FieldControlQV::Strength(ranges, 12.0f), 0.0f);

  std::unique_ptr<VKBrickProps> t(vkObjWizard.CreateBrickProps(FieldFactoryInstance.m_nType));
  auto *f = static_cast<FieldProps *>(t.get());
  f->m_Intensity = 4.0f;
  VKBrick *field = Add(new Field, nullptr, 0, 0, 6);
  field->SetProps(f);
  VKBrick *target = Add(new VKBrick);
  target->SetMessageHandler(Receive);
  auto *act = AddAct(new FieldControlQV, field);
  act->m_Particle = target->GetID();
  received.clear();
  act->Activate(0);
  EXPECT_TRUE(act->m_nFlags & VKF_ACTIVE);
  Frame();
  field->mtx.m_Value.t.z = 20;
  field->InvalidatePos(0);
  Frame();
  // One message per frame: intensity 4 times strength 0.5 at distance 6 gives 2, and at distance
  // 20 a zero is still sent.
  EXPECT_EQ(received, (std::vector<float>{2.0f, 0.0f}));
  // Ranges that give no strength, or no Field owner: stopped at once.
  f->m_FarRange = 2.0f;
  auto *flat = AddAct(new FieldControlQV, field);
  flat->m_Particle = target->GetID();
  flat->Activate(0);
  EXPECT_FALSE(flat->m_nFlags & VKF_ACTIVE);
  auto *stray = AddAct(new FieldControlQV, Add(new VKBrick));
  stray->m_Particle = target->GetID();
  stray->Activate(0);
  EXPECT_FALSE(stray->m_nFlags & VKF_ACTIVE);
  // The template dies with t at the end of this test, while the field lives until teardown, so the
  // link is cut here.
  field->SetProps(nullptr);
}

}  // namespace

}  // namespace qvmirror_test
}  // namespace
