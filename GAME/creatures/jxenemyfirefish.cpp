// The fire fish.
#include "GAME/creatures/jxenemyfirefish.h"

#include "GAME/core/creaturekit.h"
#include "VK/vkgame.h"
#include "VK/vkskel.h"

// Keeps a skinned fish wandering near the place where it was activated. OnActivate binds the model
// and records home; Execute counts down to the next choice of heading, turns toward it, moves and
// then animates. Without a bound model Execute does nothing.
JXTuzHalFactory JXTuzHalFactoryInstance("JXTuzHal", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(JXTuzHal, JX_TUZHAL_FIELDS)
JXTuzHalProps::JXTuzHalProps() { JX_TUZHAL_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JXTuzHal::GetActFactory() { return &JXTuzHalFactoryInstance; }

namespace {

// A new wandering heading: x and z each in [0, 20), two draws in that order.
void Heading(VKVect &v) {
  v.x = TRRandFrac() * 20.0f;
  v.z = TRRandFrac() * 20.0f;
}

}  // namespace

void JXTuzHal::OnActivate() {
  const JXTuzHalProps &t = VKTemplateOf<JXTuzHalProps>(this, JXTuzHalFactoryInstance);
  VKBrick *o = GetOwner();
  VKBrick *c = o ? o->GetFirstChild() : nullptr;
  if (!c || !c->IsDerivedFrom(VKSkeletonModel::Factory()->m_nType)) {
    TRRefuse(this, "no skeleton model as the first child");
    return;
  }
  anim.InitAnim(static_cast<VKSkeletonModel *>(c), 0, 59, 1.0f, 0, 1.0f);
  state = 0;
  count = 100;
  mov.Init();
  mov.CalcAngles(o);
  // Set after Init so that it cannot overwrite them.
  mov.rotaccel = t.rotaccel;
  mov.maxspeed = t.maxspeed;
  irany.y = 0;
  Heading(irany);
  home = TRLocalPos(o);
}

void JXTuzHal::Execute() {
  const JXTuzHalProps &t = VKTemplateOf<JXTuzHalProps>(this, JXTuzHalFactoryInstance);
  VKBrick *o = GetOwner();
  if (!o || !anim.model) return;
  if (state == 0) {
    mov.speed += (mov.maxspeed - mov.speed) * 0.05f;
    if (--count == 0) {
      count = 50 + VKNextRandom() % 50;
      const VKVect here = TRLocalPos(o);
      // range2 is a squared distance, so 100 means 10 units. The test is made only when count runs
      // out, so the fish may go beyond it in between.
      if ((home - here).GetLength2() > t.range2)
        irany = home - here;
      else
        Heading(irany);
    }
    mov.TurnToDir2(irany);
  }
  VKMatrix &m = o->mtx.m_Value;
  m.SetRotation(mov.xang, mov.yang, 0);
  // Uses the Z axis just written by SetRotation, so the fish moves where it now faces.
  m.t += m.vz * mov.speed;
  o->InvalidatePos(0);
  an = anim.Animate();
  anim.SetMatricesVerticesNormals();
}
