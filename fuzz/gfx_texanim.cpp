// Runs the texture-animation reader over arbitrary "GTAN" bodies. The cache
// first holds two textures "a" and "b" and a material "m0" (written with the
// writers) that a fuzzed body can refer to. The first input byte chooses the
// act's range and step; the rest is the body. An animation that loads is
// played by a texture-animation act on the material for a few frames and
// then edited phase by phase, the way the game uses it. Fatal load errors end
// only the current input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VK/diag.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkrender.h"
#include "VK/vktexanim.h"
#include "tools/lib/gfxwriter.h"
#include "tools/lib/resourcewriter.h"
#include "fuzz/fuzzload.h"

namespace {

void LoadBase() {
  ChunkWriter w;
  ResourceWriter r(w);
  r.begin();
  for (const char *name : {"a", "b"}) {
    r.record("GTEX", name, "", ResourceWriter::kCreate);
    TextureBody t;
    t.zip = PackedImage(1, 1, 0, 0, {}, {1, 2, 3, 4});
    WriteTexture(w, t);
    r.end_record();
  }
  r.record("GMAT", "m0", "", ResourceWriter::kCreate);
  MaterialBody m;
  m.phases = std::vector<GfxRef>{{"GTEX", "a", ""}};
  WriteMaterial(w, m);
  r.end_record().end();
  LoadResources(w.bytes());
  // Keep the base resources for every input.
  for (int32_t i = 1; i <= vkCache->m_nLastUsed; i++)
    if (VKResource *res = vkCache->GetRes(i)) res->IncRefCount();
}

void Play(VKTexAnimation *anim, uint8_t mode) {
  VKTexAnimate act;
  act.SetTexAnimation(anim);
  act.m_Mat.m_ID.Change(vkCache->FindEntry(0, "m0", nullptr));
  act.m_From = (mode & 3) - 1;
  act.m_To = (mode >> 2) & 7;
  act.m_PhaseStep = (float)((mode >> 5) & 3) * 0.75f - 0.5f;
  act.m_NoLoop = mode >> 7;
  act.Activate(0);
  for (int i = 0; i < 12 && act.IsOnFlag(VKF_ACTIVE); i++) act.Execute();
  act.Deactivate(0);
  anim->AddPhase(anim->GetPhase(0));
  anim->DeletePhase(mode % 4);
  anim->DeletePhase(anim->GetTexRefNum() - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static VKGame *game = [] {
    VKAllocator__InitAll();
    vkObjWizard.Load();
    VKDiag__fatalHook = ThrowLoadError;
    auto *g = new VKGame;
    g->m_pRender = new VKNullRenderSystem;
    g->m_nFlags |= VKGAME_NOTRIGGERS;
    LoadBase();
    return g;
  }();
  (void)game;
  if (size < 1) return 0;
  ChunkWriter w;
  ResourceWriter r(w);
  r.begin().record("GTAN", "fuzz", "", ResourceWriter::kCreate);
  if (size > 1) w.raw(data + 1, size - 1);
  r.end_record().end();
  try {
    LoadResources(w.bytes());
    int32_t slot = vkCache->FindEntry(0, "fuzz", nullptr);
    if (VKTexAnimation *anim = VKTexAnimationOf(vkCache->GetRes(slot))) Play(anim, data[0]);
  } catch (const LoadError &) {
  }
  vkCache->RemoveUnrefResources(0);
  return 0;
}
