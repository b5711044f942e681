// The temple level's creature acts.
#include "GAME/creatures/victim.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trutil.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"

namespace {
VKBrickFactory *ActorOwner() { return &TRActorFactoryInstance; }
}  // namespace

JQUborkaActFactory JQUborkaActFactoryInstance("JQUborkaAct", ActorOwner, &VKMorphAnimFactoryInstance);
VK_REGISTER_TEMPLATE_FIELDS(JQUborkaAct, JQ_UBORKA_FIELDS)
JQUborkaActProps::JQUborkaActProps() { JQ_UBORKA_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQUborkaAct::GetActFactory() { return &JQUborkaActFactoryInstance; }

namespace {

// The thrown sphere: the model's first primitive when it is a sphere.
VKPrimSphere *SphereOf(VKModel *model) {
  VKPrim *p = model ? model->GetFirstPrim() : nullptr;
  return p && p->GetPrimFactory() == &VKPrimSphereFactoryInstance ? static_cast<VKPrimSphere *>(p) : nullptr;
}

}  // namespace

VKModel *JQUborkaAct::Model() {
  VKBrick *owner = GetOwner();
  VKBrick *c = owner ? owner->GetFirstChild() : nullptr;
  return c && c->IsDerivedFrom(VKModelFactoryInstance.m_nType) ? static_cast<VKModel *>(c) : nullptr;
}

void JQUborkaAct::OnActivate() {
  const JQUborkaActProps &t = VKTemplateOf<JQUborkaActProps>(this, JQUborkaActFactoryInstance);
  VKBrick *owner = GetOwner();
  if (!owner) return;
  owner->CalcAbsMatrix();
  if (owner->IsDerivedFrom(TRActorFactoryInstance.m_nType)) {
    auto *actor = static_cast<TRActor *>(owner);
    actor->m_Pos = TRWorldPos(actor);
    actor->m_pMainAct = this;
  }
  VKModel *model = Model();
  OnActivate2(model);
  TRSetState(this, m_state, 0, "m_state");
  m_count = (int32_t)(TRRandFrac() * (float)(int32_t)t.m_tamad);
  VKPrimSphere *s = SphereOf(model);
  m_oldspy = s ? s->c.m_Value.y : 0.0f;
  m_sptime = 0;
  m_dyNow = t.m_dy;
}

void JQUborkaAct::Execute() {
  const JQUborkaActProps &t = VKTemplateOf<JQUborkaActProps>(this, JQUborkaActFactoryInstance);
  VKModel *model = Model();
  if (m_state == 0) {
    const int32_t f = vkpGame ? vkpGame->GetExecFrames() : 0;
    if ((f & (int32_t)t.m_tamad) == (int32_t)t.m_mytam) {
      m_Sequence = 1;
      m_Time = 0;
      m_count = 0;
      TRSetState(this, m_state, 1, "m_state");
    }
  } else {
    if ((int32_t)m_Time == kSpitFrame) {
      if (VKAct *e = TRActOf(t.m_emitter)) e->Activate(1);
      m_sptime = kFlight;
      if (VKSound *s = TRBrickAs<VKSound>(t.m_sound, VKSound::Factory()->m_nType)) s->PlaySound(0);
    }
    if ((int32_t)m_Sequence == 0) TRSetState(this, m_state, 0, "m_state");
  }
  Execute2(model);
  if (m_sptime > 0) {
    m_sptime--;
    VKPrimSphere *s = SphereOf(model);
    // The model's boxes follow the moved sphere.
    if (s) model->InvalidatePos(0);
    if (s && m_sptime > 0) {
      s->r = s->r + t.m_dr;
      s->c.m_Value.x += t.m_dx;
      s->c.m_Value.y += m_dyNow;
      m_dyNow -= t.m_gy;
    } else if (m_sptime == 0) {
      if (s) {
        s->r = 0.0f;
        s->c.m_Value.x = 0.0f;
        s->c.m_Value.y = m_oldspy;
      }
      m_dyNow = t.m_dy;
    }
  }
}

void JQUborkaAct::OnDeactivate() {
  VKModel *model = Model();
  if (VKPrimSphere *s = SphereOf(model)) {
    s->r = 0.0f;
    s->c.m_Value.x = 0.0f;
    s->c.m_Value.y = m_oldspy;
  }
  OnDeactivate2(model);
}
