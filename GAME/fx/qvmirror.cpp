// The player's mirror image and the distance field.
#include "GAME/fx/qvmirror.h"

#include <cmath>

#include "GAME/core/gamemsg.h"
#include "GAME/core/creaturekit.h"
#include "GAME/player/player.h"
#include "VK/actlib.h"
#include "VK/vkbrick.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkskel.h"

// Poses a model as the player's mirror image, and sends a target brick a strength that depends on
// the camera's distance. The mirror act looks up its owner, image skeleton and plane again on
// activation, in each frame and on deactivation, so its stored pointers are not relied on between
// calls. Its reflection matrix is built once or per frame, and Execute then writes the owner's
// matrix and the image's bones. The field act reads its ranges from the template of the Field
// brick it sits on, and its activation check guards the division in Strength.
ZuvoMirrorFactory ZuvoMirrorFactoryInstance("ZuvoMirror");
FieldFactory FieldFactoryInstance("Field", &VKBrickFactoryInstance);
FieldControlQVFactory FieldControlQVFactoryInstance("FieldControlQV");

VK_REGISTER_TEMPLATE_FIELDS(ZuvoMirror, ZUVOMIRROR_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(Field, QV_FIELD_FIELDS)
VK_PROP(FieldControlQV, VKPropID, m_Particle)

ZuvoMirror::ZuvoMirror() { mir.MakeIdentity(); }
FieldProps::FieldProps() { QV_FIELD_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *ZuvoMirror::GetActFactory() { return &ZuvoMirrorFactoryInstance; }
VKActFactory *ZuvoMirror::Factory() { return &ZuvoMirrorFactoryInstance; }
VKBrickFactory *Field::GetBrickFactory() { return &FieldFactoryInstance; }
VKBrickFactory *Field::Factory() { return &FieldFactoryInstance; }
VKActFactory *FieldControlQV::GetActFactory() { return &FieldControlQVFactoryInstance; }
VKActFactory *FieldControlQV::Factory() { return &FieldControlQVFactoryInstance; }

// --- mirror ------------------------------------------------------------------------------

void ZuvoMirror::Refresh() {
  const ZuvoMirrorProps &t = VKTemplateOf<ZuvoMirrorProps>(this, ZuvoMirrorFactoryInstance);
  Parent = GetOwner();
  VKBrick *first = Parent ? Parent->GetFirstChild() : nullptr;
  // Just the first child is looked at; when it is of another class csont is null and the steps on
  // the image are skipped.
  csont = first && first->IsDerivedFrom(VKSkeletonModel::Factory()->m_nType) ? static_cast<VKSkeletonModel *>(first)
                                                                              : nullptr;
  Plane = TRBrickOf(t.m_TukorSik);
}

void ZuvoMirror::BuildMirror() {
  if (!Plane) return;
  // The normal is the z axis of the plane's local matrix; Execute takes the plane's point from the
  // same matrix.
  VKVect n = Plane->mtx.m_Value.vz;
  n.GetAngle(ax, ay);
  // The reflection across the plane through the origin with normal n:
  // I - 2 n n (symmetric, so it works the same on rows and columns).
  const float len = sqrtf(n.x * n.x + n.y * n.y + n.z * n.z);
  // A zero normal is left alone: c is then all zero and the loop below yields the identity.
  if (len > 0.0f) n = n * (1.0f / len);
  const float c[3] = {n.x, n.y, n.z};
  VKVect *rows[3] = {&mir.vx, &mir.vy, &mir.vz};
  for (int i = 0; i < 3; i++) {
    VKVect &r = *rows[i];
    // For the normal (0, 0, 1) the rows become (1, 0, 0), (0, 1, 0) and (0, 0, -1), so z alone
    // changes sign.
    r.x = (i == 0 ? 1.0f : 0.0f) - 2.0f * c[i] * c[0];
    r.y = (i == 1 ? 1.0f : 0.0f) - 2.0f * c[i] * c[1];
    r.z = (i == 2 ? 1.0f : 0.0f) - 2.0f * c[i] * c[2];
  }
}

void ZuvoMirror::OnActivate() {
  Refresh();
  if (csont) {
    csont->BeginMorph(0);
    if (VKMesh *mesh = csont->GetMesh()) {
      // The mesh gets its own copy of the triangles first, so the swap below does not reach an
      // array shared with other models.
      mesh->SetTri(mesh->m_pTri, mesh->m_nNumTri, 1);
      for (int32_t i = 0; mesh->m_pTri && i < mesh->m_nNumTri; i++) {
        VKTriangle &tri = mesh->m_pTri[i];
        // A reflection reverses the turning sense of a triangle; storing (1, 2, 3) as (1, 3, 2)
        // keeps the outer side of the image facing outwards.
        const auto v2 = tri.v2;
        tri.v2 = tri.v3;
        tri.v3 = v2;
      }
    }
  }
  const ZuvoMirrorProps &t = VKTemplateOf<ZuvoMirrorProps>(this, ZuvoMirrorFactoryInstance);
  if (!t.m_MobileMirror) BuildMirror();
}

void ZuvoMirror::OnDeactivate() {
  Refresh();
  if (csont) csont->EndMorph();
}

void ZuvoMirror::Execute() {
  Refresh();
  VKSkeletonModel *player = TRPlayerSkeleton();
  if (!Parent || !Plane || !player) return;
  const ZuvoMirrorProps &t = VKTemplateOf<ZuvoMirrorProps>(this, ZuvoMirrorFactoryInstance);
  if (t.m_MobileMirror) BuildMirror();
  const VKMatrix &pm = player->GetAbsMatrix();
  const VKVect q = Plane->mtx.m_Value.t;
  // The offset from the plane's point is reflected and added back: with the plane at z = 10 facing
  // along z and the player at z = 4, d.z is -6, r.z is 6 and the image stands at z = 16.
  VKVect d = pm.t - q, r;
  d.w = 0.0f;
  mir.Trf3x3(d, r);
  VKMatrix &local = Parent->mtx.m_Value;
  local.t.x = q.x + r.x;
  local.t.y = q.y + r.y;
  local.t.z = q.z + r.z;
  local.Multiply3x3(pm, mir);
  if (csont) {
    // The pose only: each image bone keeps its own tree links and data.
    const int32_t n = player->m_nBoneNum < csont->m_nBoneNum ? player->m_nBoneNum : csont->m_nBoneNum;
    for (int32_t i = 0; i < n; i++) {
      const VKBone &from = player->m_pBones[i];
      VKBone &to = csont->m_pBones[i];
      to.m_qLocal = from.m_qLocal;
      to.m_qSnapShot = from.m_qSnapShot;
      to.m_mGlobal = from.m_mGlobal;
    }
    // The matrices are set from the copied pose before the bones that have data are written out.
    csont->SetMatrices();
    for (int32_t i = 0; i < csont->m_nBoneNum; i++)
      if (csont->m_pBones[i].m_pData) csont->WriteBone(&csont->m_pBones[i]);
  }
  Parent->InvalidatePos(0);
}

// --- distance field ------------------------------------------------------------------------

const FieldProps *FieldControlQV::Ranges() const {
  VKBrick *owner = GetOwner();
  VKBrickProps *t = owner && owner->IsDerivedFrom(FieldFactoryInstance.m_nType) ? owner->GetProps() : nullptr;
  return t && t->IsDerivedFrom(FieldFactoryInstance.m_nType) ? static_cast<const FieldProps *>(t) : nullptr;
}

// With intensity 1, near 2 and far 10, distance 6 gives past = 4 and 1 - 4 / 8 = 0.5; up to 2 the
// result is 1, from 10 on it is 0. The far range must exceed the near one.
float FieldControlQV::Strength(const FieldProps &f, float d) {
  const float far = f.m_FarRange, near = f.m_NearRange;
  if (d >= far) return 0.0f;
  const float past = d - near > 0.0f ? d - near : 0.0f;
  return f.m_Intensity * (1.0f - past / (far - near));
}

void FieldControlQV::OnActivate() {
  const FieldProps *f = Ranges();
  // The negated comparisons also reject values that are not numbers.
  if (!m_Particle || !f || !(f->m_Intensity > 0.0f) || f->m_NearRange < 0.0f || !(f->m_FarRange > f->m_NearRange))
    Deactivate(1);
}

void FieldControlQV::Execute() {
  const FieldProps *f = Ranges();
  VKBrick *target = TRBrickOf(m_Particle);
  VKBrick *camera = vkpGame ? vkpGame->m_pCamera : nullptr;
  if (!f || !target || !camera || !GetOwner()) return;
  const VKVect d = GetOwner()->GetAbsMatrix().t - camera->GetAbsMatrix().t;
  float strength = Strength(*f, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
  // A strength of 0 is sent too, so the target learns that the camera is out of range.
  TRSendAmount(target, TRMSG_FIELD, strength);
}
