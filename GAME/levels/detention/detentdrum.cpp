// The drummer of the detention stage.
#include "GAME/levels/detention/detentdrum.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/dmisc.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/player/sonar.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"
#include "VK/vkskel.h"
#include "VK/vksound.h"

// Plays a drum spell on a morphing model when a sonar message arrives. The handler only moves an
// idle act to state 1 and clears its frame count; Execute does the rest, counting the frames,
// firing the pulse and the sound at the chosen key, and running the morph. The sound handle is
// kept apart from the state, so a sound is still moved or stopped after the spell is over.
VKActFactoryOf<JQDoboloAct, JQDoboloActProps> JQDoboloActFactoryInstance("JQDoboloAct", TRActor::Factory,
                                                                        &VKCompMorphFactoryInstance);
// Only m_sonarfireact is a field of the act itself; the sound, the spell length and the fire key
// are read from the template through Props.
VK_REGISTER_TEMPLATE_FIELDS(JQDoboloAct, JQ_DOBOLO_FIELDS_A)
VK_REGISTER_FIELDS(JQDoboloAct, JQ_DOBOLO_FIELDS_FIRE)
VK_REGISTER_TEMPLATE_FIELDS(JQDoboloAct, JQ_DOBOLO_FIELDS_B)

JQDoboloAct::JQDoboloAct() { JQ_DOBOLO_FIELDS_FIRE(VK_FIELD_DEFAULT) }
JQDoboloActProps::JQDoboloActProps() {
  JQ_DOBOLO_FIELDS_A(VK_FIELD_DEFAULT)
  JQ_DOBOLO_FIELDS_FIRE(VK_FIELD_DEFAULT)
  JQ_DOBOLO_FIELDS_B(VK_FIELD_DEFAULT)
}
VKActFactory *JQDoboloAct::GetActFactory() { return &JQDoboloActFactoryInstance; }
VKActFactory *JQDoboloAct::Factory() { return &JQDoboloActFactoryInstance; }

namespace {

constexpr float kSoundRange = 100.0f;

VKModel *ModelOf(VKBrick *owner) {
  VKBrick *c = owner ? owner->GetFirstChild() : nullptr;
  return c && c->IsDerivedFrom(VKModelFactoryInstance.m_nType) ? static_cast<VKModel *>(c) : nullptr;
}

}  // namespace

const JQDoboloActProps &JQDoboloAct::Props() const {
  return VKTemplateOf<JQDoboloActProps>(this, JQDoboloActFactoryInstance);
}

int32_t JQDoboloHnd(VKBrick *brick, int32_t code, float *) {
  if (code != TRMSG_SONR) return -1;
  if (debugptr) debugptr->ShowAsc(120, 40, "SONAR MESSAGE");
  auto *a = TRMainActAs<JQDoboloAct>(brick, JQDoboloActFactoryInstance.m_nType);
  // A hit during a spell is answered as well but does not start the count again.
  if (a && a->m_state == 0) {
    a->m_state = 1;
    a->m_count = 0;
    TRTrace("JQDoboloAct %d drums", (int)a->GetID());
  }
  return 1;
}

void JQDoboloAct::OnActivate() {
  VKBrick *owner = GetOwner();
  TRLinkMainAct(owner, this, JQDoboloHnd);
  VKModel *model = ModelOf(owner);
  OnActivate2(model);
  if (model) {
    for (VKPrim *p = model->GetFirstPrim(); p; p = p->GetNext())
      if (p->IsDerivedFrom(VKPrimFacesFactoryInstance.m_nType)) p->InitPrim2(model->GetMesh());
  }
  m_count = m_state = m_hsfx = 0;
}

void JQDoboloAct::OnDeactivate() { VKCompMorph::OnDeactivate(); }

void JQDoboloAct::Execute() {
  const JQDoboloActProps &t = Props();
  VKBrick *owner = GetOwner();
  if (!owner) return;
  // The position is taken into view space, where its length is the distance to the camera; the
  // sound calls below get the same view-space point.
  VKVect cam = owner->GetAbsMatrix().t;
  if (vkpGame) vkpGame->mtxView.Trf(cam, cam);
  const float dist = cam.GetLength();
  VKModel *model = ModelOf(owner);
  if (m_state == 1) {
    // The frame that ends the spell still runs the fire test and the morph below. The test is for
    // equality, so m_time has to be at least 1 for the spell to end.
    if (++m_count == (int32_t)t.m_time) {
      m_state = 0;
      TRTrace("JQDoboloAct %d rests", (int)GetID());
    }
    // The key is tested before the morph runs in this frame. Times 12.0 and 12.5 both truncate to
    // 12, so with fire key 12 both frames fire.
    if (VKTruncToInt(m_Time) == (int32_t)t.m_fireframe) {
      TRTrace("JQDoboloAct %d fires at key %d", (int)GetID(), (int)t.m_fireframe);
      auto *cone = TRActAs<QVSonarConeAct>(m_sonarfireact, QVSonarConeAct::Factory()->m_nType);
      auto *skel = model && model->IsDerivedFrom(VKSkeletonModelFactoryInstance.m_nType)
                       ? static_cast<VKSkeletonModel *>(model)
                       : nullptr;
      if (cone && skel) cone->Shot(skel, -1, 0, 2.0f);
      if (dist < kSoundRange && vkSoundSystem) {
        // A new sound takes the handle; one still playing goes on unheld.
        m_hsfx = vkSoundSystem->Play(VKGetSfx(t.m_Sfx.m_ID), cam, kSoundRange, 0, 1.0f);
        TRTrace("JQDoboloAct %d: sound %d started", (int)GetID(), (int)m_hsfx);
      }
    }
    VKCompMorph::Execute();
    if (VKMesh *mesh = model ? model->GetMesh() : nullptr) {
      mesh->CalcTriNormal();
      mesh->CalcBoundingBox();
    }
  }
  // Starting needs less than 100 units and stopping more than 100, so at exactly 100 a playing
  // sound goes on. Once stopped, it comes back only with the next firing.
  if (m_hsfx != 0) {
    if (dist > kSoundRange) {
      if (vkSoundSystem) vkSoundSystem->Stop(m_hsfx);
      TRTrace("JQDoboloAct %d: sound %d stopped", (int)GetID(), (int)m_hsfx);
      m_hsfx = 0;
    } else if (vkSoundSystem) {
      vkSoundSystem->Move(m_hsfx, cam, kSoundRange, 1.0f);
    }
  }
}
