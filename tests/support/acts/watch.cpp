// The per-frame watch act.
#include "support/acts/watch.h"

#include <cstring>
#include <string>

#include "VK/vk3dsprite.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmodel.h"
#include "platform/ee/trace.h"

namespace {
VKBrickFactory *AnyBrick() { return &VKBrickFactoryInstance; }

// The descriptor of a property name in the brick's class or its bases.
VKPropInfo *FindProp(VKBrick *b, const std::string &name) {
  for (VKPropInfo *i = b->GetFirstProperty(); i; i = i->m_pNext)
    if (name == i->m_szName) return i;
  return nullptr;
}

// Gives one entry for the trace line, such as " speed=1.5000"; the leading space lets Execute join
// entries without a separator.
std::string PropText(VKBrick *b, const std::string &name) {
  VKPropInfo *info = FindProp(b, name);
  VKProperty *p = nullptr;
  // The instance's value wins over the template's. If neither can be reached, p stays null, every
  // dynamic_cast below yields null and the entry reads "=?", the same as for a kind not handled
  // here.
  if (info && info->m_Inst)
    p = info->m_Inst(b);
  else if (info && info->m_Props && b->GetProps())
    p = info->m_Props(b->GetProps());
  // snprintf cuts the entry at 63 characters, so a very long property name can lose its value.
  char text[64];
  if (auto *r = dynamic_cast<VKPropReal *>(p))
    std::snprintf(text, sizeof text, " %s=%.4f", name.c_str(), (float)*r);
  else if (auto *a = dynamic_cast<VKPropAngle *>(p))
    std::snprintf(text, sizeof text, " %s=%.4f", name.c_str(), a->m_Value);
  else if (auto *i = dynamic_cast<VKPropIntWord *>(p))
    std::snprintf(text, sizeof text, " %s=%d", name.c_str(), (int)i->m_Value);
  else if (auto *s = dynamic_cast<VKPropSet *>(p))
    std::snprintf(text, sizeof text, " %s=%d", name.c_str(), (int)s->m_Value);
  else
    std::snprintf(text, sizeof text, " %s=?", name.c_str());
  return text;
}
}  // namespace

VKActFactoryOf<VKTestWatch, VKTestWatchProps> VKTestWatchFactoryInstance("VKTestWatch", AnyBrick);
static VKPropInfo vkTestWatchChild(0, "m_Child", &VKTestWatchFactoryInstance, &VKPropIntFactoryInstance, nullptr,
                                   VKPropsField<&VKTestWatchProps::m_Child>);
static VKPropInfo vkTestWatchProps(0, "m_Props", &VKTestWatchFactoryInstance, &VKPropTextFactoryInstance, nullptr,
                                   VKPropsField<&VKTestWatchProps::m_Props>);
static VKPropInfo vkTestWatchVertex(0, "m_Vertex", &VKTestWatchFactoryInstance, &VKPropIntFactoryInstance, nullptr,
                                    VKPropsField<&VKTestWatchProps::m_Vertex>);

VKActFactory *VKTestWatch::GetActFactory() { return &VKTestWatchFactoryInstance; }

VKBrick *VKTestWatch::Watched() const {
  VKBrick *b = GetOwner();
  const int32_t n = VKTemplateOf<VKTestWatchProps>(this, VKTestWatchFactoryInstance).m_Child;
  // Without a child number the owner itself is watched, and without an owner the result is null.
  if (!b || n <= 0) return b;
  VKBrick *c = b->GetFirstChild();
  // Child 1 is the first, so m_Child 3 takes two steps. A list that ends early gives null, and
  // Execute then traces nothing until such a child exists.
  for (int32_t i = 1; c && i < n; i++) c = c->GetNext();
  return c;
}

void VKTestWatch::Execute() {
  VKBrick *b = Watched();
  // Tested before any text is built, so the act costs little while tracing is off.
  if (!b || !vkpGame || !plat::trace_on()) return;
  const VKVect &p = b->GetAbsMatrix().t;
  std::string props;
  const VKTestWatchProps &t = VKTemplateOf<VKTestWatchProps>(this, VKTestWatchFactoryInstance);
  const VKPropText &names = t.m_Props;
  if (names.m_pText) {
    std::string all = names.m_pText, name;
    // The index runs one past the last character, and that extra step acts as a closing space. For
    // "a b" the space at 1 ends "a" and the end at 3 ends "b"; without it the last name would be
    // lost. Doubled spaces leave name empty and are skipped.
    for (size_t i = 0; i <= all.size(); i++) {
      if (i == all.size() || all[i] == ' ') {
        if (!name.empty()) props += PropText(b, name);
        name.clear();
      } else {
        name += all[i];
      }
    }
  }
  // m_Vertex counts from 1 while GetVertPos gets an index from 0, so 1 asks for vertex 0. The
  // default 0 adds nothing to the line.
  if (t.m_Vertex >= 1) {
    VKMesh *mesh = VKModel::GetMesh(b);
    const VKVect *v = mesh ? mesh->GetVertPos(t.m_Vertex - 1) : nullptr;
    char text[96];
    if (v)
      std::snprintf(text, sizeof text, " vert %.4f %.4f %.4f", v->x, v->y, v->z);
    else
      std::snprintf(text, sizeof text, " vert -");
    props += text;
  }
  // __vkrnd is only read here, so watching a brick does not advance the generator and change the
  // run being traced.
  plat::trace("game", "watch %d frame %d pos %.3f %.3f %.3f hidden %d rnd %08x flags 0x%x%s", (int)m_nID,
              (int)vkpGame->GetExecFrames(), p.x, p.y, p.z, (b->m_nFlags & VKF_HIDDEN) ? 1 : 0, (unsigned)__vkrnd,
              (unsigned)(int32_t)b->m_nFlags, props.c_str());
}

void VKTestWatch::OnRender() {
  if (!vkpGame || !plat::trace_on()) return;
  VKMesh *mesh = VKModel::GetMesh(Watched());
  // -1 marks a brick without a mesh, which keeps it apart from a mesh that has 0 triangles.
  int tris = mesh ? 0 : -1, visible = mesh ? 0 : -1;
  for (int32_t i = 0; mesh && mesh->m_pTriSet && i < mesh->m_nNumTriSet; i++) tris += mesh->m_pTriSet[i].m_nNumTri;
  if (mesh) {
    // The map has one entry per triangle, counted by m_nNumTri, and any nonzero entry adds one.
    // Without a map all triangles count as visible, so a mesh of 12 reports 12 for both numbers.
    if (mesh->m_pVisMap)
      for (int32_t i = 0; i < mesh->m_nNumTri; i++) visible += mesh->m_pVisMap[i] != 0;
    else
      visible = tris;
  }
  // A 3D sprite shows its own material.
  VKBrick *w = Watched();
  // A mesh takes precedence; the sprite's class is checked before the cast. Id 0 stands for no
  // material, so the cache is not asked and the trace shows -1 for transparency and phase.
  const int32_t mid = mesh                                                          ? mesh->GetMaterialID(0)
                      : w && w->IsDerivedFrom(VK3dSpriteFactoryInstance.m_nType) ? static_cast<VK3dSprite *>(w)->m_MaterialID.GetID()
                                                                                 : 0;
  const VKMaterial *mat = mid && vkCache ? VKMaterialOf(vkCache->GetRes(mid)) : nullptr;
  plat::trace("game", "watch %d drawn %d tris %d visible %d transp %.3f phase %d", (int)m_nID,
              (int)vkpGame->GetExecFrames(), tris, visible, mat ? mat->transparency : -1.0f,
              mat ? (int)mat->act_phase : -1);
}
