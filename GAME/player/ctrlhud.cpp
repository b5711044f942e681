// The player's dashboard: the health and air bars drawn from screen sprites
// of the level (two pieces for the bar, two for its frame, cut from a
// 128-pixel-wide picture so that both rounded ends stay at any length),
// their flashing colours, the gift icons, the star materials of the
// dolphin's mesh, the dolphin's transparency and the fade of the whole
// dashboard. Everything here writes properties of existing sprites,
// materials and models; what a sprite keeps for a rebuild goes into its
// template as well.
#include <algorithm>

#include "GAME/player/ctrl.h"
#include "VK/vkres.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkskel.h"
#include "VK/vksprite.h"

namespace {

// Colours of the bars (red, green, blue, 0..255).
const VKVect kHealthBar{0, 50, 255, 0};
const VKVect kAirBar{0, 150, 255, 0};
const VKVect kFrame{255, 255, 255, 0};
const VKVect kAlarm{255, 0, 0, 0};
const VKVect kReward{0, 255, 0, 0};

VKVect Mix(const VKVect &a, const VKVect &b, float t) { return a * (1 - t) + b * t; }

template <class T>
T *SpriteOf(int32_t id, VKBrickFactory *factory) {
  VKBase *o = id ? VKBase::GetObj(id) : nullptr;
  return o && o->GetMainType() == VK_MAINTYPE_BRICK && o->IsDerivedFrom(factory->m_nType) ? static_cast<T *>(o)
                                                                                           : nullptr;
}

VKSprite *Sprite(int32_t id) { return SpriteOf<VKSprite>(id, VKSprite::Factory()); }
VKRotSprite *RotSprite(int32_t id) { return SpriteOf<VKRotSprite>(id, VKRotSprite::Factory()); }

// A sprite's own template, when it is one of the sprite's class.
template <class P>
P *TemplateOf(VKBrick *b, VKBrickFactory *factory) {
  VKBrickProps *t = b ? b->GetProps() : nullptr;
  return t && t->IsDerivedFrom(factory->m_nType) ? static_cast<P *>(t) : nullptr;
}

VKRotSpriteProps *RotTemplate(VKRotSprite *s) { return TemplateOf<VKRotSpriteProps>(s, VKRotSprite::Factory()); }

// The length of a bar for a value (100 is 121 pixels).
int32_t BarLength(float value) { return VKTruncToInt(value * 0.01f * 121 + 0.99f); }

VKMaterial *CachedMaterial(int32_t id) { return id && vkCache ? VKMaterialOf(vkCache->GetRes(id)) : nullptr; }

}  // namespace

void DolphCtrl::ShowHealth(VKBrick *) {
  if (!prop || !prop->m_idHealth1 || !prop->m_idHealth2 || !prop->m_idHealth1Brd || !prop->m_idHealth2Brd) return;
  int32_t s = BarLength(m_Health);
  int32_t b = std::max(BarLength(m_HealthMax), s);
  SetStripeLen(RotSprite(prop->m_idHealth1), RotSprite(prop->m_idHealth2), s);
  SetBorderLen(RotSprite(prop->m_idHealth1Brd), RotSprite(prop->m_idHealth2Brd), b);
}

void DolphCtrl::ShowAir(VKBrick *) {
  if (!prop || !prop->m_idAir1 || !prop->m_idAir2 || !prop->m_idAir1Brd || !prop->m_idAir2Brd) return;
  int32_t s = BarLength(m_Air);
  int32_t b = std::max(121, s);
  SetStripeLen(RotSprite(prop->m_idAir1), RotSprite(prop->m_idAir2), s);
  SetBorderLen(RotSprite(prop->m_idAir1Brd), RotSprite(prop->m_idAir2Brd), b);
}

namespace {
// The two pieces: the first shows `left` pixels of the picture's left end,
// the second `right` pixels of its right end from source x `rightX`, placed
// just after the first.
void SetPieces(VKRotSprite *p1, VKRotSprite *p2, int32_t left, int32_t gap, int32_t rightX, int32_t right) {
  if (!p1 || !p2) return;
  p1->m_SourceWidth = left;
  p2->m_PosX = (int32_t)p1->m_PosX + gap;
  p2->m_SourceX = rightX;
  p2->m_SourceWidth = right;
  if (VKRotSpriteProps *t = RotTemplate(p1)) t->m_SourceWidth = left;
  if (VKRotSpriteProps *t = RotTemplate(p2)) {
    t->m_PosX = (int32_t)p2->m_PosX;
    t->m_SourceX = rightX;
    t->m_SourceWidth = right;
  }
}
}  // namespace

void DolphCtrl::SetStripeLen(VKRotSprite *p1, VKRotSprite *p2, int32_t n) {
  int32_t h = (n + 1) / 2;
  SetPieces(p1, p2, h + 2, h + 2, h - n + 126, n - h);
}

void DolphCtrl::SetBorderLen(VKRotSprite *p1, VKRotSprite *p2, int32_t n) {
  int32_t h = (n + 4) / 2;
  int32_t r = n + 4 - h;
  SetPieces(p1, p2, h, h, 128 - r, r);
}

void DolphCtrl::UpdateFlash(int32_t &phase, float &level) {
  if (phase >= 1) {
    level += 0.25f;
    if (level >= 1) {
      level = 1;
      phase = -1;
    }
  } else if (phase < 0) {
    level -= 0.25f;
    if (level <= 0) {
      level = 0;
      phase = 0;
    }
  } else {
    level = 0;
  }
}

void DolphCtrl::HealthColor() {
  UpdateFlash(m_hlt_flash, m_hlt_frate);
  UpdateFlash(m_rew_flash, m_rew_frate);
  if (m_Poison != 0 || (m_flags & DF_FORCEDHIT))
    m_hlt_fpois = std::min(m_hlt_fpois + 0.125f, m_HotWater ? 0.7f : 0.5f);
  else
    m_hlt_fpois = std::max(m_hlt_fpois - 0.125f, 0.0f);
  float k = m_hlt_fpois + (1 - m_hlt_fpois) * m_hlt_frate;
  float g = m_rew_frate;
  VKVect bar = Mix(Mix(kHealthBar, kReward, g), kAlarm, k);
  VKVect frame = Mix(Mix(kFrame, kReward, g), kAlarm, k);
  if (!prop) return;
  SetSpriteColor(prop->m_idHealth1, bar);
  SetSpriteColor(prop->m_idHealth2, bar);
  SetSpriteColor(prop->m_idHealth1Brd, frame);
  SetSpriteColor(prop->m_idHealth2Brd, frame);
}

void DolphCtrl::AirColor() {
  UpdateFlash(m_air_flash, m_air_frate);
  float a = m_air_frate;
  VKVect bar = Mix(kAirBar, kAlarm, a);
  VKVect frame = Mix(kFrame, kAlarm, a);
  if (!prop) return;
  SetSpriteColor(prop->m_idAir1, bar);
  SetSpriteColor(prop->m_idAir2, bar);
  SetSpriteColor(prop->m_idAir1Brd, frame);
  SetSpriteColor(prop->m_idAir2Brd, frame);
}

void DolphCtrl::SetSpriteColor(int32_t id, const VKVect &c) {
  VKSprite *s = Sprite(id);
  if (!s) return;
  int32_t r = VKTruncToInt(c.x), g = VKTruncToInt(c.y), b = VKTruncToInt(c.z);
  s->m_ColR = r;
  s->m_ColG = g;
  s->m_ColB = b;
  if (auto *t = TemplateOf<VKSpriteProps>(s, VKSprite::Factory())) {
    t->m_ColR = r;
    t->m_ColG = g;
    t->m_ColB = b;
  }
}

void DolphCtrl::Dashboard() {
  VKSprite *icon = prop ? Sprite(prop->m_idHealthIcon) : nullptr;
  VKMaterial *mat = icon ? CachedMaterial(icon->m_MaterialID.GetID()) : nullptr;
  if (!mat) return;
  bool shown = m_bShowDashboard != 0;
  if (shown && vkGame.IsMovie()) {
    shown = false;
    m_rFadeDashboard = 1;
  }
  float step = m_rFadeDashboard > 0 ? vkActFrameTime / m_rFadeDashboard : 1.0f;
  if (shown)
    mat->transparency = std::max(mat->transparency - step, 0.0f);
  else
    mat->transparency = std::min(mat->transparency + step, 1.0f);
}

void DolphCtrl::ShowGift(int32_t id, int32_t bit, int32_t left, int32_t full) {
  VKSprite *s = Sprite(id);
  if (!s) return;
  if ((uint32_t)m_Gifts >> (bit & 31) & 1) {
    s->ClrFlag(VKF_HIDDEN);
    s->m_SpriteAlpha = full != 0 ? std::min((float)left / (float)full, 1.0f) : 1.0f;
  } else {
    s->SetFlag(VKF_HIDDEN);
  }
}

void DolphCtrl::ShowStar(int32_t, int32_t index) {
  VKMesh *mesh = m_pSkel ? m_pSkel->GetMesh() : nullptr;
  if (!mesh || index < 0 || mesh->GetMaterialNum() <= index) return;
  if (VKMaterial *m = mesh->GetMaterial(index)) m->act_phase = 0;
}

void DolphCtrl::SetTransparency(VKModel *model, float t) {
  if (m_bShowSpheres) t = 0.6f * t + 0.4f;
  if (m_flags & DF_NOINVISIBLE) t = 0;
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  if (!mesh) return;
  for (int32_t i = 0; i < mesh->GetMaterialNum(); i++) {
    VKMaterial *m = mesh->GetMaterial(i);
    if (!m) continue;
    if (i >= 4 && i <= 8)
      m->transparency = t > 0 ? 1.0f : 0.6f;
    else
      m->transparency = t;
  }
}

void DolphCtrl::SpriteHack(int32_t id) {
  VKRotSprite *s = RotSprite(id);
  if (!s || (int32_t)s->m_SourceHeight != 16) return;
  s->m_SourceY += 5;
  s->m_SourceHeight -= 10;
  s->m_PosY += 5;
  if (VKRotSpriteProps *t = RotTemplate(s)) {
    t->m_SourceY = (int32_t)s->m_SourceY;
    t->m_SourceHeight = (int32_t)s->m_SourceHeight;
    t->m_PosY = (int32_t)s->m_PosY;
  }
}
