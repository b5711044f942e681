// The sonar map overlay.
#include "GAME/fx/sonarmap.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/player/player.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/core/trutil.h"
#include "VK/diag.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vksprite.h"
#include "VK/vktex.h"

// Draws a timed overlay while the global trSonarMap is on: one marker per listed actor, then the
// map picture at its own scale. OnActivate gathers the ids of the actor templates to mark, and
// OnRender works through that list each frame. For each marker it sets sp or spp, mm, rspr and the
// osx/osy scale, then calls Render(int), which reads those members, so they must be set before the
// call. OnRender also counts ctime down and clears the switch when it runs out.
SonarmapFactory SonarmapFactoryInstance("Sonarmap");

VK_REGISTER_TEMPLATE_FIELDS(Sonarmap, SONARMAP_FIELDS)

int32_t trSonarMap = 0;
// Static, so it is shared by every Sonarmap: each activation clears the list and fills it again.
std::vector<int32_t> Sonarmap::passive;

void SonarmapHnd() {
  trSonarMap = !trSonarMap;
  TRTrace("sonar map %d", (int)trSonarMap);
  if (trSonarMap == 1) QVSonarReflection();
}

SonarmapProps::SonarmapProps() {
  SONARMAP_FIELDS(VK_FIELD_DEFAULT)
}

Sonarmap::Sonarmap() { mm.MakeIdentity(); }

VKActFactory *Sonarmap::GetActFactory() { return &SonarmapFactoryInstance; }
VKActFactory *Sonarmap::Factory() { return &SonarmapFactoryInstance; }

namespace {

const SonarmapProps &Props(const Sonarmap *a) { return VKTemplateOf<SonarmapProps>(a, SonarmapFactoryInstance); }

bool IsActor(VKBase *o) { return o && o->IsDerivedFrom(TRActor::Factory()->m_nType); }

VKRotSprite *RotSprite(int32_t id) {
  VKBase *o = VKBase::GetObj(id);
  return o && o->GetMainType() == VK_MAINTYPE_BRICK && o->IsDerivedFrom(VKRotSprite::Factory()->m_nType)
             ? static_cast<VKRotSprite *>(o)
             : nullptr;
}

VKRotSpriteProps *RotSpriteProps(int32_t id) {
  VKBaseProps *t = vkpGame ? vkpGame->GetMapObj(id) : nullptr;
  return t && t->IsDerivedFrom(VKRotSprite::Factory()->m_nType) ? static_cast<VKRotSpriteProps *>(t) : nullptr;
}

// The request's material, texture, priority, settings and colour from a
// sprite or its template, its alpha times alphaScale; null when there is no
// texture to draw.
template <class S>
VKTexture *Fill(const S &s, VKRenSprite &r, float alphaScale) {
  const int32_t id = s.m_MaterialID.GetID();
  VKMaterial *mat = id && vkCache ? VKMaterialOf(vkCache->GetRes(id)) : nullptr;
  VKTexture *tex = mat ? mat->GetTexture(-1) : nullptr;
  if (!tex) return nullptr;
  r.matID = id;
  r.phase = 0;
  r.priority = s.m_Priority;
  r.rendsets = (int32_t)s.m_RenderSetting & ~VKRS_UNREAD_100;
  r.color = VKColorRGB{VKColorByte((float)(int32_t)s.m_ColR), VKColorByte((float)(int32_t)s.m_ColG),
                       VKColorByte((float)(int32_t)s.m_ColB), 128};
  r.alpha = (float)s.m_SpriteAlpha * alphaScale;
  return tex;
}

}  // namespace

// Both overloads reach the one Fill body, which works because sprite and template use the same
// field names. Position, size and rotation in r are left for the caller to set.
VKTexture *MarkerSpriteFill(const VKSprite &s, VKRenSprite &r, float alphaScale) { return Fill(s, r, alphaScale); }
VKTexture *MarkerSpriteFill(const VKSpriteProps &s, VKRenSprite &r, float alphaScale) { return Fill(s, r, alphaScale); }

void Sonarmap::OnActivate() {
  trSonarMap = 0;
  ctime = 0;
  TRLinkMainAct(GetOwner(), this, nullptr);
  passive.clear();
  VKBrickProps *rootT = vkpGame ? vkpGame->m_pMapRoot : nullptr;
  // Walks the templates rather than the live bricks, so an actor that has not been created yet
  // still gets a marker.
  for (VKBrickProps *t = rootT; t; t = t->GetNextPO(rootT)) {
    if (!t->IsDerivedFrom(TRActor::Factory()->m_nType)) continue;
    auto *actor = static_cast<TRActorProps *>(t);
    if (!vkpGame->GetMapObj(actor->m_SonarMap)) continue;
    passive.push_back(t->GetID());
    spp = RotSpriteProps(actor->m_SonarMap);
  }
  GameTrace("Sonarmap %d markers %d", (int)m_nID, (int)passive.size());
}

void Sonarmap::OnDeactivate() { trSonarMap = 0; }

void Sonarmap::Render(int fromTemplate) {
  VKTexture *tex = nullptr;
  if (fromTemplate)
    tex = spp ? MarkerSpriteFill(*spp, rspr, 1.0f) : nullptr;
  else
    tex = sp ? MarkerSpriteFill(*sp, rspr, 1.0f) : nullptr;
  // A marker without a sprite or a texture is not drawn.
  if (!tex || !vkpGame || !vkpGame->m_pRender) return;
  rspr.sx = 0;
  rspr.sy = 0;
  rspr.sw = tex->GetWidth();
  rspr.sh = tex->GetHeight();
  rspr.dw = VKTruncToInt((float)tex->GetWidth() * osx);
  rspr.dh = VKTruncToInt((float)tex->GetHeight() * osy);
  vkpGame->m_pRender->RenderSprite(&rspr);
}

void Sonarmap::OnRender() {
  if (!trSonarMap) {
    // Zero makes the next switch-on load the full time again.
    ctime = 0;
    return;
  }
  const SonarmapProps &p = Props(this);
  const bool shown = ctime == 0;
  // With time 3 the counter reads 3, 2, 1, 0 on successive frames, and the frame that reaches 0
  // still draws, making four. With time 0 it stays 0, so this countdown leaves the switch on.
  if (ctime == 0) {
    ctime = p.time;
  } else if (--ctime == 0) {
    trSonarMap = 0;
    TRTrace("sonar map off");
  }
  // Without a player there is no map to show.
  if (!trZuvo || !vkpGame) return;
  rspr.fixu = rspr.fixv = 0.5f;
  osx = osy = 1.0f;
  for (int32_t id : passive) {
    VKBaseProps *bt = vkpGame->GetMapObj(id);
    if (!bt || !bt->IsDerivedFrom(TRActor::Factory()->m_nType)) continue;
    auto *T = static_cast<TRActorProps *>(bt);
    int fromTemplate = 0;
    VKBrick *B = T->GetCreated();
    if (B && IsActor(B)) {
      if (B->m_nFlags & VKF_HIDDEN) continue;
      sp = RotSprite(static_cast<TRActor *>(B)->m_SonarMap);
      spp = nullptr;
      // The first child's matrix, when there is one, gives the marker's place and heading, and a
      // hidden child hides the marker too.
      if (VKBrick *c = B->GetFirstChild()) {
        if (c->m_nFlags & VKF_HIDDEN) continue;
        mm = c->GetAbsMatrix();
      } else {
        mm = B->GetAbsMatrix();
      }
    } else {
      spp = RotSpriteProps(T->m_SonarMap);
      sp = nullptr;
      fromTemplate = 1;
      if (VKBrickProps *c = T->GetFirstChild())
        c->CopyAbsMatrix(mm);
      else
        T->CopyAbsMatrix(mm);
    }
    // The heading goes through a 32-bit angle word, 2^32 to a full turn. For vz.x = 1 and vz.z =
    // 0, atan2 gives a quarter turn, the word is 1073741824 and drot is about -1.5708.
    const double turn = std::atan2((double)mm.vz.x, (double)mm.vz.z) * 4294967296.0 / VK_2PI_D;
    const int32_t angle = (int32_t)(uint32_t)(int64_t)turn;
    rspr.drot = -(float)((double)angle * VK_2PI_D / 4294967296.0);
    rspr.dx = VKTruncToInt(mm.t.x * (float)p.scalex + (float)p.offx);
    // World z is negated, so a larger z gives a smaller dy: z 100, scaley 0.5 and offy 240 give
    // 190.
    rspr.dy = VKTruncToInt(-mm.t.z * (float)p.scaley + (float)p.offy);
    if (shown) GameTrace("Sonarmap %d marker %d at %d %d", (int)m_nID, (int)id, (int)rspr.dx, (int)rspr.dy);
    Render(fromTemplate);
  }
  sp = RotSprite(p.mapid);
  spp = nullptr;
  if (!sp) return;
  osx = sp->m_ScaleWidth;
  osy = sp->m_ScaleHeight;
  rspr.dx = sp->m_PosX;
  rspr.dy = sp->m_PosY;
  rspr.fixu = rspr.fixv = 0.0f;
  rspr.drot = 0.0f;
  Render(0);
}
