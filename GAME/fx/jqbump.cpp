// The bump model.
#include "GAME/fx/jqbump.h"

#include "GAME/core/creaturekit.h"
#include "GAME/dialog/textacts.h"
#include "VK/vkmesh.h"

// Draws a model while a light value wanders at random: activation sets the start state, and each
// Render shifts the lowest byte of bumplightdir before the base class draws.
JQBumpModelFactory JQBumpModelFactoryInstance("JQBumpModel", &VKModelFactoryInstance);

VKBrickFactory *JQBumpModel::GetBrickFactory() { return &JQBumpModelFactoryInstance; }
VKBrickFactory *JQBumpModel::Factory() { return &JQBumpModelFactoryInstance; }

void JQBumpModel::OnActivate() {
  VKMesh *mesh = GetMesh();
  const int32_t n = mesh && mesh->m_nNumVert > 0 ? mesh->m_nNumVert : 0;
  backclist.assign((size_t)n, VKColorRGB{64, 64, 64, 0});
  m_RenderSetting = (int32_t)m_RenderSetting & ~0x200000;
  bumplightdir = 0x1003D606u;
  step = 0;
  dir = 1;
}

void JQBumpModel::OnDeactivate() {
  backclist.clear();
  backclist.shrink_to_fit();
}

void JQBumpModel::Render(VKMatrix &m) {
  const int32_t saved = m_RenderSetting;
  // Starts a new stretch in the opposite direction; with step 0 from activation, the first Render
  // does this.
  if (step <= 0) {
    step = (int32_t)(TRRandFrac() * 60.0f) + 20;
    dir = -dir;
  }
  const int32_t d = (int32_t)(TRRandFrac() * 3.0f) + 3;
  step -= d;
  int32_t low = (int32_t)(bumplightdir & 0xFFu) + d * dir;
  // Keeps the byte within 0 to 64. From 2, a move of -4 gives 0, and the negative step reverses
  // the direction next time.
  if (low < 0 || low > 64) {
    low = low < 0 ? 0 : 64;
    step = -1;
  }
  bumplightdir = (bumplightdir & ~0xFFu) | (uint32_t)low;
  EditHex(20, 120, &bumplightdir);
  VKModel::Render(m);
  m_RenderSetting = saved;
}
