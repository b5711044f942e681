// The current booster, the sonar-lit lamp and the lamps' reset device.
#include "GAME/creatures/jxenemydevices.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/qvwhirl.h"
#include "GAME/fx/jqfixlight.h"
#include "GAME/player/player.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vksfx.h"

// Holds three acts driven mostly by events. For the booster, a collision only picks a target force
// and marks a ramp as running, and Execute then moves each current toward its target frame by
// frame. The lamp does its work in a message handler hung on its brick, outside the act's own
// methods. That handler and the reset device write the same colour fields of a flashing light's
// properties, so where both name the same light, whichever ran last decides the colours.
JXGyorsitoFactory JXGyorsitoFactoryInstance("JXGyorsito", VKBrick::Factory);
JXBogyovillantoFactory JXBogyovillantoFactoryInstance("JXBogyovillanto", VKModel::Factory);
JXBogyoVisszaAllitoBerendezesFactory JXBogyoVisszaAllitoBerendezesFactoryInstance("JXBogyoVisszaAllitoBerendezes",
                                                                                  VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(JXGyorsito, JX_GYORSITO_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JXBogyovillanto, JX_BOGYOVILLANTO_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JXBogyoVisszaAllitoBerendezes, JX_BOGYOVISSZA_FIELDS)

JXGyorsitoProps::JXGyorsitoProps() { JX_GYORSITO_FIELDS(VK_FIELD_DEFAULT) }
JXBogyovillantoProps::JXBogyovillantoProps() { JX_BOGYOVILLANTO_FIELDS(VK_FIELD_DEFAULT) }
JXBogyoVisszaAllitoBerendezesProps::JXBogyoVisszaAllitoBerendezesProps() { JX_BOGYOVISSZA_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JXGyorsito::GetActFactory() { return &JXGyorsitoFactoryInstance; }
VKActFactory *JXBogyovillanto::GetActFactory() { return &JXBogyovillantoFactoryInstance; }
VKActFactory *JXBogyoVisszaAllitoBerendezes::GetActFactory() { return &JXBogyoVisszaAllitoBerendezesFactoryInstance; }

namespace {


QVWhirl2000 *CurrentOf(int32_t id) { return TRBrickAs<QVWhirl2000>(id, QVWhirl2000::Factory()->m_nType); }

// One current's ramp: eases the force toward its target and writes it into
// the current; within 0.005 the target itself is written and the ramp ends.
void Ramp(const JXGyorsitoProps &t, int32_t id, float &force, float end, int32_t &state) {
  QVWhirl2000 *current = CurrentOf(id);
  if (!current || state != 1) return;
  // A target of smaller magnitude uses smoothgyors, otherwise smoothlass. With the default rates a
  // rise from 0 to 0.5 goes 0.035, 0.0676, and a fall from 0.5 to 0 goes 0.4, 0.32. The steps keep
  // shrinking as the gap closes, hence the cut-off.
  if (std::fabs(force - end) > 0.005f) {
    force += (end - force) * (std::fabs(end) < std::fabs(force) ? (float)t.smoothgyors : (float)t.smoothlass);
    current->m_force = force;
  } else {
    current->m_force = end;
    state = 0;
  }
}

}  // namespace

// --- the current booster ----------------------------------------------------------------

void JXGyorsito::OnActivate() {
  const JXGyorsitoProps &t = VKTemplateOf<JXGyorsitoProps>(this, JXGyorsitoFactoryInstance);
  CurrentOf(t.current1id);
  CurrentOf(t.current2id);
  if (VKSound *s = TRSoundOf(t.salap)) s->PlaySound(1);
  VKBrick *owner = GetOwner();
  sphstart = owner ? owner->GetFirstPrim() : nullptr;
  vect = VKVect{};
  if (owner) {
    owner->CalcAbsMatrix();
    // The direction is turned into world space once, here; if the owner turns later, vect keeps
    // the old direction until the next activation. CalcAbsMatrix comes first so that the matrix is
    // current.
    owner->GetAbsMatrix().Trf3x3(t.vect.m_Value, vect);
  }
  curforce1 = curend1 = curforce2 = curend2 = 0;
  state1 = state2 = 0;
}

void JXGyorsito::OnAutoCollision(VKColiInfo *info, int) {
  if (!info || !trZuvo) return;
  const JXGyorsitoProps &t = VKTemplateOf<JXGyorsitoProps>(this, JXGyorsitoFactoryInstance);
  const VKVect &h = trZuvo->mtx.m_Value.vz;
  // The sign is reversed: swimming along vect gives a negative d. With both the heading and vect
  // at (0, 0, 1), d is -1, so the entry gate starts current 1.
  const float d = -h.x * vect.x - h.y * vect.y - h.z * vect.z;
  VKSound *speedUp = TRSoundOf(t.sgyorsit);
  if (info->attack.prim && info->attack.prim == sphstart) {
    if (d < 0) {
      if (t.current1id != 0) curend1 = t.curforce;
      if (state1 != 1) {
        state1 = 1;
        if (speedUp) speedUp->PlaySound(0);
      }
    } else {
      if (t.current2id != 0) curend2 = -t.curforce;
      if (state2 != 1) {
        state2 = 1;
        if (speedUp) speedUp->PlaySound(0);
      }
    }
  } else if (d > 0) {
    // Contacts without a primitive come to this branch too, not just those with another one. A d
    // of exactly 0 falls to current 2.
    curend1 = 0;
    state1 = 1;
  } else {
    curend2 = 0;
    state2 = 1;
  }
}

void JXGyorsito::Execute() {
  const JXGyorsitoProps &t = VKTemplateOf<JXGyorsitoProps>(this, JXGyorsitoFactoryInstance);
  Ramp(t, t.current1id, curforce1, curend1, state1);
  Ramp(t, t.current2id, curforce2, curend2, state2);
}

void JXGyorsito::OnDeactivate() {
  const JXGyorsitoProps &t = VKTemplateOf<JXGyorsitoProps>(this, JXGyorsitoFactoryInstance);
  // Stops the loop alone; the currents keep the force last written to them.
  if (VKSound *s = TRSoundOf(t.salap)) s->StopSound();
}

// --- the sonar-lit lamp -----------------------------------------------------------------

int32_t JXBogyoHnd(VKBrick *brick, int32_t code, float *) {
  if (code != TRMSG_SONR) return -1;
  if (!brick) return 0;
  // The handler gets only the brick, so it looks up the lamp act there to reach the template with
  // the colours.
  if (auto *lamp = TRFirstActAs<JXBogyovillanto>(brick, JXBogyovillantoFactoryInstance.m_nType)) {
    const JXBogyovillantoProps &t = VKTemplateOf<JXBogyovillantoProps>(lamp, JXBogyovillantoFactoryInstance);
    if (VKAct *light = TRActOf(t.m_fixlightid, JQFlashLightFactoryInstance.m_nType)) {
      VKActProps *p = light->GetProps();
      if (p && p->IsDerivedFrom(JQFlashLightFactoryInstance.m_nType)) {
        auto *f = static_cast<JQFlashLightProps *>(p);
        f->ucolr = (float)(int32_t)t.m_red;
        f->ucolg = (float)(int32_t)t.m_green;
        f->ucolb = (float)(int32_t)t.m_blue;
        f->dcolr = (float)(int32_t)t.m_minred;
        f->dcolg = (float)(int32_t)t.m_mingreen;
        f->dcolb = (float)(int32_t)t.m_minblue;
      }
    }
  }
  // Runs even when no lamp act or light was found: the bit is still set and the message still
  // answered with 0.
  if (brick->IsDerivedFrom(VKModel::Factory()->m_nType))
    static_cast<VKModel *>(brick)->m_RenderSetting.m_Value |= (int32_t)JXBogyovillanto::kLitBit;
  return 0;
}

void JXBogyovillanto::OnActivate() {
  if (VKBrick *owner = GetOwner()) owner->SetMessageHandler(JXBogyoHnd);
}

void JXBogyovillanto::OnRestore(int) {
  VKBrick *owner = GetOwner();
  // Clears this one bit and keeps the others: 0x8003 becomes 0x0003. The light's colours are not
  // touched here.
  if (owner && owner->IsDerivedFrom(VKModel::Factory()->m_nType))
    static_cast<VKModel *>(owner)->m_RenderSetting.m_Value &= ~(int32_t)kLitBit;
}

// --- the lamps' reset device ------------------------------------------------------------

void JXBogyoVisszaAllitoBerendezes::OnRestore(int) {
  const auto &t = VKTemplateOf<JXBogyoVisszaAllitoBerendezesProps>(this, JXBogyoVisszaAllitoBerendezesFactoryInstance);
  if (!vkpGame) return;
  for (int32_t i = 0; i < t.m_flashlist.m_nCount; i++) {
    // The ids lead straight to the properties, without going through an act as the lamp's handler
    // does.
    VKBaseProps *p = vkpGame->GetMapObj(t.m_flashlist.m_pArray[i]);
    if (!p || !p->IsDerivedFrom(JQFlashLightFactoryInstance.m_nType)) continue;
    auto *f = static_cast<JQFlashLightProps *>(p);
    f->dcolr = (float)t.m_minred;
    f->dcolg = (float)t.m_mingreen;
    f->dcolb = (float)t.m_minblue;
    f->ucolr = (float)t.m_red;
    f->ucolg = (float)t.m_green;
    f->ucolb = (float)t.m_blue;
  }
}
