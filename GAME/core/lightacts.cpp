// Light colour acts.
#include "GAME/core/lightacts.h"

#include <algorithm>

#include "GAME/core/creaturekit.h"
#include "GAME/core/levelscript.h"
#include "VK/vkgame.h"
#include "VK/vklight.h"
#include "VK/vkmodel.h"

// Animates lights by writing colours into their templates, found by id, rather than into run-time
// light objects. Each act prepares its state in OnActivate and advances by one step per Execute,
// with counters that count calls, not milliseconds. Because templates keep what is written,
// TRLightFlash saves the colours before darkening and puts them back in OnDeactivate. The other
// two move a single light towards the colours set in their own template.
TRLightFlashFactory TRLightFlashFactoryInstance("TRLightFlash", VKModel::Factory);
WvLightActFactory WvLightActFactoryInstance("WvLightAct", VKLight::Factory);
WvFlashLightFactory WvFlashLightFactoryInstance("WvFlashLight");

VK_REGISTER_TEMPLATE_FIELDS(TRLightFlash, TR_LIGHTFLASH_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(WvLightAct, TR_LIGHTACT_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(WvFlashLight, TR_FLASHLIGHT_FIELDS)

TRLightFlashProps::TRLightFlashProps() { TR_LIGHTFLASH_FIELDS(VK_FIELD_DEFAULT) }
WvLightActProps::WvLightActProps() { TR_LIGHTACT_FIELDS(VK_FIELD_DEFAULT) }
WvFlashLightProps::WvFlashLightProps() { TR_FLASHLIGHT_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *TRLightFlash::GetActFactory() { return &TRLightFlashFactoryInstance; }
VKActFactory *WvLightAct::GetActFactory() { return &WvLightActFactoryInstance; }
VKActFactory *WvFlashLight::GetActFactory() { return &WvFlashLightFactoryInstance; }

VKLightProps *TRLightTemplateOf(int32_t id) {
  VKBaseProps *t = id && vkpGame ? vkpGame->GetMapObj(id) : nullptr;
  // The class check makes the downcast valid; an id of another kind of object gives null, which
  // SetRGB ignores.
  return t && t->IsDerivedFrom(VKLightFactoryInstance.m_nType) ? static_cast<VKLightProps *>(t) : nullptr;
}

namespace {

void SetRGB(VKLightProps *l, int32_t r, int32_t g, int32_t b) {
  if (!l) return;
  l->m_Red = r;
  l->m_Green = g;
  l->m_Blue = b;
}

// Saves the colours of the lights of a list (three words per entry, zero
// for an id that names no light) and darkens them.
void SaveAndDarken(const VKPropIDList &ids, std::vector<int32_t> &saved) {
  // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
  // size.
  saved.assign((size_t)std::max(ids.m_nCount, 0) * 3, 0);
  for (int32_t i = 0; i < ids.m_nCount; i++) {
    VKLightProps *l = TRLightTemplateOf(TRListId(ids, i));
    if (!l) continue;
    // Entry i owns words i*3 to i*3+2, so entry 2 uses 6, 7 and 8. Restore relies on the same
    // layout.
    saved[(size_t)i * 3] = l->m_Red, saved[(size_t)i * 3 + 1] = l->m_Green, saved[(size_t)i * 3 + 2] = l->m_Blue;
    SetRGB(l, 0, 0, 0);
  }
}

void Restore(const VKPropIDList &ids, const std::vector<int32_t> &saved, int32_t i) {
  // The last word of the entry must exist: with six words saved, entry 1 passes (5) and entry 2
  // returns (8). Emptied lists return here as well.
  if (i < 0 || (size_t)i * 3 + 2 >= saved.size()) return;
  SetRGB(TRLightTemplateOf(TRListId(ids, i)), saved[(size_t)i * 3], saved[(size_t)i * 3 + 1],
         saved[(size_t)i * 3 + 2]);
}

// One fade step of a channel: the step added, clamped at the target.
void StepChannel(VKPropInt &value, int32_t step, int32_t target) {
  int32_t v = value + step;
  // The sign of the step tells which side is past the target. From 250 with step 10 and target
  // 255, the sum 260 is cut to 255.
  if ((step > 0 && v > target) || (step < 0 && v < target)) v = target;
  value = v;
}

}  // namespace

// --- TRLightFlash -------------------------------------------------------------------------

void TRLightFlash::OnActivate() {
  const auto &t = VKTemplateOf<TRLightFlashProps>(this, TRLightFlashFactoryInstance);
  SaveAndDarken(t.m_DynamicList, m_pDynamic);
  SaveAndDarken(t.m_StaticList, m_pStatic);
  // No lamp is lit yet, and the zero countdown makes the first Execute light one at once.
  m_ActLampa = -1;
  m_LightDuration = 0;
}

void TRLightFlash::Execute() {
  const auto &t = VKTemplateOf<TRLightFlashProps>(this, TRLightFlashFactoryInstance);
  if (m_LightDuration != 0) {
    m_LightDuration--;
    return;
  }
  // The lamp changes every m_LightDuration + 1 calls: with 3, call 1 lights a lamp, calls 2 to 4
  // count down and call 5 moves on.
  m_LightDuration = t.m_LightDuration;
  const int32_t n = t.m_DynamicList.m_nCount;
  if (n <= 0) return;
  // The old lamp is darkened before the next is lit, so a list of one lamp ends the call lit
  // again.
  if (m_ActLampa >= 0) SetRGB(TRLightTemplateOf(TRListId(t.m_DynamicList, m_ActLampa)), 0, 0, 0);
  // Wraps at the end of the list: with three lamps the index runs -1, 0, 1, 2, 0.
  m_ActLampa = m_ActLampa + 1 >= n ? 0 : m_ActLampa + 1;
  Restore(t.m_DynamicList, m_pDynamic, m_ActLampa);
  TRTrace("TRLightFlash %d lights %d", (int)m_nID, (int)m_ActLampa);
}

void TRLightFlash::OnDeactivate() {
  const auto &t = VKTemplateOf<TRLightFlashProps>(this, TRLightFlashFactoryInstance);
  // All dynamic lamps return to their saved colours, not just the lit one. The static lights, dark
  // since activation, come back in the next loop.
  for (int32_t i = 0; i < t.m_DynamicList.m_nCount; i++) Restore(t.m_DynamicList, m_pDynamic, i);
  for (int32_t i = 0; i < t.m_StaticList.m_nCount; i++) Restore(t.m_StaticList, m_pStatic, i);
  // Swapping with an empty vector releases the memory, which clear() need not do.
  std::vector<int32_t>().swap(m_pDynamic);
  std::vector<int32_t>().swap(m_pStatic);
}

// --- WvLightAct ---------------------------------------------------------------------------

void WvLightAct::OnActivate() {
  const auto &t = VKTemplateOf<WvLightActProps>(this, WvLightActFactoryInstance);
  VKBrick *owner = GetOwner();
  pLP = owner && owner->IsDerivedFrom(VKLightFactoryInstance.m_nType) ? TRLightTemplateOf(owner->GetID()) : nullptr;
  if (!pLP) {
    TRRefuse(this, "without a light");
    return;
  }
  m_Duration = t.m_Duration;
  if (m_Duration > 0) {
    auto step = [this](int32_t target, int32_t current) {
      // Integer division can give 0 for a small change over many frames, so the step is at least 1
      // either way. Equal colours get -1, which StepChannel clamps straight back to the target.
      int32_t s = (target - current) / m_Duration;
      return s != 0 ? s : (current < target ? 1 : -1);
    };
    m_DRed = step(t.m_Red, pLP->m_Red);
    m_DGreen = step(t.m_Green, pLP->m_Green);
    m_DBlue = step(t.m_Blue, pLP->m_Blue);
  } else {
    // Negative durations become 0 because Execute tests for not 0 and would go on counting down.
    m_Duration = 0;
    SetRGB(pLP, t.m_Red, t.m_Green, t.m_Blue);
  }
}

void WvLightAct::Execute() {
  const auto &t = VKTemplateOf<WvLightActProps>(this, WvLightActFactoryInstance);
  if (!pLP) return;
  if (m_Duration != 0) {
    m_Duration--;
    StepChannel(pLP->m_Red, m_DRed, t.m_Red);
    StepChannel(pLP->m_Blue, m_DBlue, t.m_Blue);
    StepChannel(pLP->m_Green, m_DGreen, t.m_Green);
    return;
  }
  // Runs once the countdown is 0. Here the light itself is switched off, object and template, and
  // its colour stays as the fade left it.
  if (t.m_Deactivate != 0) {
    if (VKBrick *owner = GetOwner()) {
      owner->Deactivate();
      if (VKBrickProps *op = owner->GetProps()) op->ClrFlag(VKF_ACTIVE);
    }
  } else {
    // Sets the exact target, since truncated steps can fall short: 0 to 100 over 30 frames moves
    // by 3 and reaches only 90.
    SetRGB(pLP, t.m_Red, t.m_Green, t.m_Blue);
    ClrFlag(VKF_ACTIVE);
  }
  TRTrace("WvLightAct %d ends at %d %d %d", (int)m_nID, (int)pLP->m_Red, (int)pLP->m_Green,
          (int)pLP->m_Blue);
}

// --- WvFlashLight -------------------------------------------------------------------------

void WvFlashLight::OnActivate() {
  const auto &t = VKTemplateOf<WvFlashLightProps>(this, WvFlashLightFactoryInstance);
  pLP = TRLightTemplateOf(t.fixLight);
  if (!pLP) {
    Deactivate(1);
    return;
  }
  status = 0;
  // At least one frame per phase; for the rise and fall this also keeps the divisor from being 0.
  time = std::max((int32_t)t.downt, 1);
  SetRGB(pLP, t.dcolr, t.dcolg, t.dcolb);
}

void WvFlashLight::Execute() {
  const auto &t = VKTemplateOf<WvFlashLightProps>(this, WvFlashLightFactoryInstance);
  if (!pLP) return;
  time--;
  const bool over = time < 1;
  // The phases are 0 dark, 1 rising, 2 bright and 3 falling; each sets the length of the next when
  // its time is over.
  switch (status) {
    case 0:
      if (over) {
        status = 1;
        time = std::max((int32_t)t.riset, 1);
        // Steps are truncated, and the end of the rise sets the exact colour. From 0 to 100 in 8
        // frames the step is 12: seven calls reach 84 and the eighth sets 100.
        dr = (t.ucolr - t.dcolr) / time, dg = (t.ucolg - t.dcolg) / time, db = (t.ucolb - t.dcolb) / time;
      }
      break;
    case 1:
      if (over) {
        status = 2;
        time = std::max((int32_t)t.upt, 1);
        SetRGB(pLP, t.ucolr, t.ucolg, t.ucolb);
      } else {
        SetRGB(pLP, pLP->m_Red + dr, pLP->m_Green + dg, pLP->m_Blue + db);
      }
      break;
    case 2:
      if (over) {
        status = 3;
        time = std::max((int32_t)t.fallt, 1);
        dr = (t.dcolr - t.ucolr) / time, dg = (t.dcolg - t.ucolg) / time, db = (t.dcolb - t.ucolb) / time;
      }
      break;
    case 3:
      if (over) {
        status = 0;
        time = std::max((int32_t)t.downt, 1);
        SetRGB(pLP, t.dcolr, t.dcolg, t.dcolb);
        // One activation gives one pulse, and the light is left at the dark colour.
        Deactivate(1);
      } else {
        SetRGB(pLP, pLP->m_Red + dr, pLP->m_Green + dg, pLP->m_Blue + db);
      }
      break;
    default:
      break;
  }
}
