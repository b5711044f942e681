// Poison contact damage and the sine texture-coordinate scroll.
#include "GAME/core/pmodelacts.h"

#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkmath.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkobjwiz.h"

// Holds two independent acts. The first asks the game for a collision of a chosen model each
// executed frame and damages the player on a hit. The second replaces its owner on screen by a
// copy with its own mesh, moves that copy's texture coordinates in Execute, and undoes the
// replacement in OnDeactivate.
PPoisonZuvoFactory PPoisonZuvoFactoryInstance("PPoisonZuvo");
PSinUVScrollFactory PSinUVScrollFactoryInstance("PSinUVScroll", VKModel::Factory);

VK_REGISTER_TEMPLATE_FIELDS(PPoisonZuvo, P_POISON_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(PSinUVScroll, P_SINUV_FIELDS)

PPoisonZuvoProps::PPoisonZuvoProps() { P_POISON_FIELDS(VK_FIELD_DEFAULT) }
PSinUVScrollProps::PSinUVScrollProps() { P_SINUV_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *PPoisonZuvo::GetActFactory() { return &PPoisonZuvoFactoryInstance; }
VKActFactory *PSinUVScroll::GetActFactory() { return &PSinUVScrollFactoryInstance; }

// --- PPoisonZuvo --------------------------------------------------------------------------

void PPoisonZuvo::Execute() {
  const auto &t = VKTemplateOf<PPoisonZuvoProps>(this, PPoisonZuvoFactoryInstance);
  VKBrick *model = TRBrickOf(t.m_Model);
  if (!model || !vkpGame) return;
  // The query counts only as yes or no, so several touches in one frame still send a single damage
  // message.
  if (vkpGame->CheckColliAttacking(model, 0x10, VKCOLI_SEARCH, 0xE)) TRSendDamage(trZuvo, t.m_Damage);
}

// --- PSinUVScroll -------------------------------------------------------------------------

namespace {

constexpr float kDegree = VK_PI / 180.0f;

VKModel *ModelOwner(VKBrick *b) {
  return b && b->IsDerivedFrom(VKModelFactoryInstance.m_nType) ? static_cast<VKModel *>(b) : nullptr;
}

}  // namespace

void PSinUVScroll::OnActivate() {
  VKModel *owner = ModelOwner(GetOwner());
  VKMesh *own = owner ? owner->GetMesh() : nullptr;
  if (!own || !own->m_pVertUV) {
    TRRefuse(this, "without a textured model");
    return;
  }
  VKModel *copy = ModelOwner(vkObjWizard.CreateBrick(VKModelFactoryInstance.m_nType));
  if (!copy) return;
  copy->Copy(owner);
  // Execute writes into the copy's coordinates, so the copy needs a mesh apart from the owner's.
  copy->CloneMesh(0);
  VKMesh *mesh = copy->GetMesh();
  m_nVert = mesh ? mesh->GetNumVert() : 0;
  // The copy's own coordinates, filled from the owner's mesh.
  if (mesh && mesh != own) mesh->SetVertUV(own->m_pVertUV, std::min(m_nVert, own->GetNumVert()), 1);
  copy->AddToList(VKBase::m_nStaticObjNum);
  copy->InsertAfter(owner);
  model = copy;
  m_usincounter = m_vsincounter = 0;
  // Comes last, so that the early returns above leave the owner visible.
  owner->SetFlag(VKF_HIDDEN);
}

void PSinUVScroll::OnDeactivate() {
  if (VKBrick *owner = GetOwner()) owner->ClrFlag(VKF_HIDDEN);
  if (VKModel *copy = model) VKBrick::DeleteTree(copy);
  model = nullptr;
}

void PSinUVScroll::Execute() {
  const auto &t = VKTemplateOf<PSinUVScrollProps>(this, PSinUVScrollFactoryInstance);
  VKModel *copy = model;
  VKMesh *mesh = copy ? copy->GetMesh() : nullptr;
  if (!mesh || !mesh->m_pVertUV) return;
  VKTexPos *uv = mesh->m_pVertUV;
  const int32_t n = std::min(m_nVert, mesh->GetNumVert());
  // The offset is added to the current coordinates, so it acts as a speed: with the defaults a
  // counter of 90 gives sin 90 degrees = 1 and moves u by 0.001 in that frame.
  m_uvSpd.u = t.m_UAmp * VKSin((float)m_usincounter * t.m_USpeed * kDegree) + t.m_UShift;
  m_uvSpd.v = t.m_VAmp * VKSin((float)m_vsincounter * t.m_VSpeed * kDegree) + t.m_VShift;
  for (int32_t i = 0; i < n; i++) {
    uv[i].u += m_uvSpd.u;
    uv[i].v += m_uvSpd.v;
  }
  if (++m_usincounter == 360) m_usincounter = 0;
  if (++m_vsincounter == 360) m_vsincounter = 0;
  // Tested after the step, so a wrap from 359 to 0 also brings the coordinates back. This keeps
  // them small, where floats are still fine enough for such tiny steps.
  if (m_usincounter % 100 != 0) return;
  float minu = 1000000.0f, minv = 1000000.0f;
  for (int32_t i = 0; i < n; i++) {
    minu = std::min(minu, uv[i].u);
    minv = std::min(minv, uv[i].v);
  }
  // Only whole numbers are taken off, which a repeating texture does not show. A smallest u of 3.4
  // loses 3 and becomes 0.4; -2.3 truncates toward zero, loses -2 and becomes -0.3.
  const float wu = std::trunc(minu), wv = std::trunc(minv);
  for (int32_t i = 0; i < n; i++) {
    uv[i].u -= wu;
    uv[i].v -= wv;
  }
}
