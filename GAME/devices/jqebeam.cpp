// The energy beam.
#include "GAME/devices/jqebeam.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/devices/grinder.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "GAME/fx/qvglow.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/fx/qvparticle.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vksfx.h"

// Keeps one beam brick between the owner and a crystal that Execute picks anew each time.
// OnActivate fixes the search cube that later executions query, so it has to run first. Execute
// chooses the target, turns the owner and only then places the strip, because the strip is posed
// in the owner's turned space. Whether m_beam is set decides if a beam is built or only moved, and
// StopBeam ends both the brick and its sound.
JQEnergyBeamActFactory JQEnergyBeamActFactoryInstance("JQEnergyBeamAct", VKModel::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JQEnergyBeamAct, JQ_ENERGYBEAM_FIELDS)

JQEnergyBeamActProps::JQEnergyBeamActProps() { JQ_ENERGYBEAM_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQEnergyBeamAct::GetActFactory() { return &JQEnergyBeamActFactoryInstance; }
VKActFactory *JQEnergyBeamAct::Factory() { return &JQEnergyBeamActFactoryInstance; }

namespace {

constexpr float kNoKey = 9999999.0f;

const JQEnergyBeamActProps &Tpl(const JQEnergyBeamAct *a) {
  return VKTemplateOf<JQEnergyBeamActProps>(a, JQEnergyBeamActFactoryInstance);
}


// A copy of the template `id` (of the class `type`) as the crystal's child,
// placed on it, activated; null when there is no such template.
VKBrick *EffectOn(VKBrick *crystal, int32_t id, int32_t type) {
  VKBrickProps *t = TRBrickTemplateOf(id, type);
  VKBrick *b = t ? crystal->Clone(t, 1, 0) : nullptr;
  if (!b) return nullptr;
  b->mtx.m_Value.MakeIdentity();
  b->InvalidatePos(0);
  b->Activate();
  return b;
}

}  // namespace

void JQEnergyBeamAct::OnActivate() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  const VKVect c = owner->GetAbsMatrix().t;
  float h = Tpl(this).m_trange;
  // The sign of the range is dropped and the edge halved: -30 and 30 both give h = 15, so the cube
  // reaches 15 units from the owner along each axis.
  h = (h < 0.0f ? -h : h) / 2.0f;
  m_cbox.minx = c.x - h;
  m_cbox.miny = c.y - h;
  m_cbox.minz = c.z - h;
  m_cbox.maxx = c.x + h;
  m_cbox.maxy = c.y + h;
  m_cbox.maxz = c.z + h;
}

void JQEnergyBeamAct::StopBeam() {
  if (VKBrick *b = m_beam) VKBrick::DeleteTree(b);
  m_beam = nullptr;
  if (VKSound *s = TRSoundOf(Tpl(this).m_sfxid)) s->StopSound();
}

void JQEnergyBeamAct::OnDeactivate() {
  if (m_beam) {
    StopBeam();
    TRTrace("JQEnergyBeamAct %d beam off", (int)GetID());
  } else if (VKSound *s = TRSoundOf(Tpl(this).m_sfxid)) {
    s->StopSound();
  }
}

void JQEnergyBeamAct::StartEffects(VKBrick *crystal) {
  // The casts rest on EffectOn looking the template up by the class's own type number. A missing
  // template gives null and that effect is skipped.
  if (auto *p = static_cast<QVParticle2000 *>(EffectOn(crystal, Tpl(this).m_particle, QVParticle2000::Factory()->m_nType)))
    p->Start();
  if (auto *f = static_cast<QVFlare *>(EffectOn(crystal, Tpl(this).m_flare, QVFlare::Factory()->m_nType))) f->Start();
}

void JQEnergyBeamAct::Execute() {
  VKBrick *owner = GetOwner();
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
  if (!owner || !root) return;
  const JQEnergyBeamActProps &t = Tpl(this);
  const int32_t dir = t.m_tdir;
  VKBrick *chain = root->AttackPrimsWithin(m_cbox, t.m_targetgroup, nullptr, nullptr);
  VKBrick *target = nullptr;
  // The start value loses to any offset smaller than kNoKey in size, so the first crystal is
  // taken. With Z offsets of 3 and -8, "m_tdir" 4 picks 3 and 5 picks -8.
  float best = dir % 2 == 0 ? -kNoKey : kNoKey;
  const VKVect from = owner->GetAbsMatrix().t;
  for (VKBrick *b = chain; b; b = b->GetChain()) {
    if (dir < 0 || dir > 5 || !b->IsDerivedFrom(JQCrystalModel::Factory()->m_nType)) continue;
    const VKVect d = b->GetAbsMatrix().t - from;
    const float key = dir < 2 ? d.x : dir < 4 ? d.y : d.z;
    if (dir % 2 == 0 ? key > best : key < best) {
      best = key;
      target = b;
    }
  }
  m_target = target;
  if (target) {
    // Point the owner's Y axis at the crystal, its place kept.
    const VKVect keep = owner->mtx.m_Value.t;
    // The aim is worked out in world space but mtx is relative to the parent, so the rotation is
    // multiplied by the inverse of the parent's matrix. That product brings its own translation,
    // which is why the saved one is put back.
    VKMatrix inv;
    if (VKBrick *p = owner->GetParent())
      inv.Invert(p->GetAbsMatrix());
    else
      inv.MakeIdentity();
    const VKVect d = target->GetAbsMatrix().t - from;
    VKMatrix rot;
    rot.MakeIdentity();
    rot.LookAt(d);
    rot.XRot(-VK_PI / 2.0f);
    owner->mtx.m_Value.Multiply(rot, inv);
    owner->mtx.m_Value.t = keep;
    owner->InvalidatePos(0);
    if (!m_beam) {
      m_beam = CreateLaser2(1, owner, t.m_r, t.m_g, t.m_b, 1);
      TRTrace("JQEnergyBeamAct %d beams at %d", (int)GetID(), (int)target->GetID());
      if ((int32_t)t.m_message != 0) StartEffects(target);
      if (VKSound *s = TRSoundOf(t.m_sfxid)) s->PlaySound(1);
    } else if (target != (VKBrick *)m_lasttarget) {
      TRTrace("JQEnergyBeamAct %d turns to %d", (int)GetID(), (int)target->GetID());
    }
    // The strip: along the owner's Y axis, as long as the way to the
    // crystal, its face turned to the camera.
    const VKMatrix &w = owner->GetAbsMatrix();
    VKVect cam{0, 0, 0, 0};
    if (VKCamera *c = vkpGame->GetActiveCamera())
      cam = c->GetAbsMatrix().t;
    else
      cam = vkpGame->mtxCamera.t;
    VKVect n;
    // This is the way to the camera in the owner's own axes. Dropping y leaves only the part
    // across the beam, so the strip turns about its line and never tilts off it.
    w.TransposedTrf(cam - w.t, n);
    n.y = 0.0f;
    n.w = 0.0f;
    n.Normalize();
    VKVect e;
    e.CrossProduct(n, VKVect{0.0f, 1.0f, 0.0f, 0.0f});
    if (VKBrick *beam = m_beam) {
      // The length goes in as a hundredth of the distance: a crystal 50 units away gives a first
      // vector of 0.5 along Y.
      beam->mtx.m_Value.Create(VKVect{0.0f, 0.01f * d.GetLength(), 0.0f, 0.0f}, e * 6.0f, n,
                               VKVect{0.0f, 0.0f, 0.0f, 1.0f});
      beam->InvalidatePos(0);
    }
    // At most one actor is damaged per execution, the one found through the last collision info.
    if (vkpGame->CheckLineAttacking(target->GetAbsMatrix().t, w.t, 0x10, nullptr, VKCOLI_SEARCH, 14))
      if (TRActor *a = FindActor(vkpGame->GetLastColiInfo()->sensor.brick)) {
        TRTrace("JQEnergyBeamAct %d burns %d", (int)GetID(), (int)a->GetID());
        TRSendDamage(a, 1.0f);
      }
    if ((int32_t)t.m_message != 0) TRSend(target, TRMSG_BEAMED);
  } else if (m_lasttarget.Handle() && m_beam) {
    StopBeam();
    TRTrace("JQEnergyBeamAct %d beam off", (int)GetID());
  }
  m_lasttarget = target;
}
