// The colour pulse act and the pain flash.
#include "GAME/creatures/jxcolorize.h"

#include "VK/vkgame.h"
#include "VK/vkmath.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkobjwiz.h"
#include "VK/vkres.h"

// Makes a model's vertex colours pulse by hanging an array owned by the act on a clone of its mesh
// and rewriting that array every executed frame. Activation keeps the former colour pointer and
// turns each minimum and maximum into a centre and a radius; Execute paints first and advances the
// phases afterwards. Reactivation, deactivation and destruction share Restore, which does nothing
// once color is null. JXPainFlash builds such an act at run time and must fill its fields before
// activating it, because activation reads them.
JXColorizeFactory JXColorizeFactoryInstance("JXColorize");

VK_REGISTER_FIELDS(JXColorize, JX_COLORIZE_FIELDS)

JXColorize::JXColorize() { JX_COLORIZE_FIELDS(VK_FIELD_DEFAULT) }
JXColorizeProps::JXColorizeProps() { JX_COLORIZE_FIELDS(VK_FIELD_DEFAULT) }

JXColorize::~JXColorize() { Restore(); }

VKActFactory *JXColorize::GetActFactory() { return &JXColorizeFactoryInstance; }
VKActFactory *JXColorize::Factory() { return &JXColorizeFactoryInstance; }

namespace {
// The value of a channel at a phase, as a colour byte.
uint8_t Channel(float cent, float rad, float phase) {
  return VKColorByte(cent + rad * VKCos(phase));
}

VKModel *ModelOf(VKBrick *b) { return b && b->IsModel() ? static_cast<VKModel *>(b) : nullptr; }
}  // namespace

void JXColorize::Paint() {
  VKMesh *mesh = VKMeshOf(m_Mesh.GetRes());
  if (!mesh || !color) return;
  const int32_t n = mesh->GetNumVert() < m_nColors ? mesh->GetNumVert() : m_nColors;
  const uint8_t r = Channel(redcent, redrad, red), g = Channel(greencent, greenrad, green),
                b = Channel(bluecent, bluerad, blue);
  for (int32_t i = 0; i < n; i++) {
    color[i].r = r;
    color[i].g = g;
    color[i].b = b;
  }
}

void JXColorize::OnActivate() {
  Restore();
  VKModel *model = ModelOf(GetOwner());
  const int32_t id = model ? model->CloneMesh(0) : 0;
  VKMesh *mesh = id ? model->GetMesh() : nullptr;
  // Without a model or a clone, color stays null and Paint returns early, but the lifespan still
  // runs down in Execute.
  if (mesh) {
    m_Mesh.Change(id);
    oldcolor = mesh->m_pVertColor;
    m_nColors = mesh->GetNumVert();
    // At least one entry is allocated, since a non-null color is the sign that there is something
    // to restore. Paint writes only r, g and b, so the fourth byte keeps the value copied here.
    color = new VKColorRGB[m_nColors > 0 ? m_nColors : 1];
    for (int32_t i = 0; i < m_nColors; i++) color[i] = oldcolor ? oldcolor[i] : VKColorRGB{128, 128, 128, 128};
    mesh->MorphVertColor(color);
  }
  red = redstart;
  green = greenstart;
  blue = bluestart;
  redcent = (redmin + redmax) / 2;
  greencent = (greenmin + greenmax) / 2;
  bluecent = (bluemin + bluemax) / 2;
  // Minimum minus maximum gives a radius of zero or less when the two are in order, so phase 0 is
  // the low point: 0 and 1 give centre 0.5 and radius -0.5, hence 0 at phase 0 and 1 at phase pi.
  redrad = (redmin - redmax) / 2;
  greenrad = (greenmin - greenmax) / 2;
  bluerad = (bluemin - bluemax) / 2;
  Paint();
}

void JXColorize::Execute() {
  if (lifespan == 0) {
    // The last frame: colours back, and the frame loop takes the act away.
    Deactivate(0);
    SetFlag(VKF_DELETE);
    return;
  }
  // A negative span runs for ever; it stays as it is rather than counting
  // down toward an overflow.
  if (lifespan > 0) lifespan = lifespan - 1;
  Paint();
  red += redfreq;
  blue += bluefreq;
  green += greenfreq;
}

void JXColorize::OnDeactivate() { Restore(); }

void JXColorize::Restore() {
  if (!color) return;
  // The mesh may have gone with the level; then only the array goes.
  VKMesh *mesh = VKMeshOf(m_Mesh.GetRes());
  // The old colours go back only if the mesh still points at this act's array, and before the
  // array is freed, so that the mesh is not left pointing at deleted memory.
  if (mesh && mesh->m_pVertColor == color) mesh->MorphVertColor(oldcolor);
  delete[] color;
  color = nullptr;
  oldcolor = nullptr;
  m_nColors = 0;
  m_Mesh.Change(0);
}

void JXPainFlash(VKModel *model, int n) {
  if (!model) return;
  for (VKAct *a = model->GetFirstAct(); a; a = a->GetNext())
    if (a->GetActFactory() == &JXColorizeFactoryInstance) return;
  VKAct *made = vkObjWizard.CreateAct(JXColorizeFactoryInstance.m_nType);
  if (!made || made->GetActFactory() != &JXColorizeFactoryInstance) {
    delete made;
    return;
  }
  auto *act = static_cast<JXColorize *>(made);
  act->lifespan = n;
  act->redstart = 0.0f;
  act->greenstart = 0.0f;
  act->bluestart = 0.0f;
  // Equal limits give a radius of 0, which holds red at 1 whatever its phase.
  act->redmin = 1.0f;
  act->redmax = 1.0f;
  act->redfreq = 0.0f;
  act->greenmin = 0.0f;
  act->bluemin = 0.0f;
  act->greenmax = 1.0f;
  act->bluemax = 1.0f;
  act->greenfreq = 0.7f;
  act->bluefreq = 0.7f;
  // The act joins the model before it is activated, because OnActivate reaches the mesh through
  // the owner.
  model->AddActLast(act);
  act->Activate(0);
}
