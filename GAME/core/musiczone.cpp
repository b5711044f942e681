// Music zones.
#include "GAME/core/musiczone.h"

#include "GAME/core/creaturekit.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vksound.h"

namespace {
// The act factory takes its owner class as a function, so the world brick's factory is wrapped in
// one.
VKBrickFactory *WorldOwner() { return &VKWorldFactoryInstance; }
}  // namespace

VKBuiltinBrickFactory<TRRangedMusic, TRRangedMusicProps> TRRangedMusicFactoryInstance("TRRangedMusic",
                                                                                     &VKStdBrickFactoryInstance);
VKActFactoryOf<TRZoneMusic, TRZoneMusicProps> TRZoneMusicFactoryInstance("TRZoneMusic", WorldOwner);
VK_REGISTER_TEMPLATE_FIELDS(TRRangedMusic, TR_RANGEDMUSIC_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRZoneMusic, TR_ZONEMUSIC_FIELDS)

TRRangedMusicProps::TRRangedMusicProps() { TR_RANGEDMUSIC_FIELDS(VK_FIELD_DEFAULT) }
TRZoneMusicProps::TRZoneMusicProps() { TR_ZONEMUSIC_FIELDS(VK_FIELD_DEFAULT) }
VKBrickFactory *TRRangedMusic::GetBrickFactory() { return &TRRangedMusicFactoryInstance; }
VKBrickFactory *TRRangedMusic::Factory() { return &TRRangedMusicFactoryInstance; }
VKActFactory *TRZoneMusic::GetActFactory() { return &TRZoneMusicFactoryInstance; }

namespace {
const TRRangedMusicProps &ZoneProps(VKBrick *zone) {
  // Stands in for a zone without a template of its own type: range 0, which holds nothing, and
  // track 0. Being static, it outlives the returned reference.
  static const TRRangedMusicProps defaults;
  VKBrickProps *t = zone->GetProps();
  return t && t->IsDerivedFrom(TRRangedMusicFactoryInstance.m_nType) ? *static_cast<TRRangedMusicProps *>(t)
                                                                      : defaults;
}
}  // namespace

void TRZoneMusic::OnActivate() {
  const auto &t = VKTemplateOf<TRZoneMusicProps>(this, TRZoneMusicFactoryInstance);
  const VKPropIDList &list = t.m_SoundActList;
  if (list.m_nCount < 2) {
    TRRefuse(this, "fewer than two zones");
    return;
  }
  for (int32_t i = 0; i < list.m_nCount; i++) {
    if (!TRBrickOf(list.m_pArray[i], TRRangedMusicFactoryInstance.m_nType)) {
      TRRefuse(this, "a zone entry is no TRRangedMusic");
      return;
    }
  }
  // Set before Manage runs, so a player already inside a zone gets its track during activation.
  m_Prev = 0;
  m_Count = 0;
  Manage();
}

void TRZoneMusic::Execute() {
  // With m_Period 2, a change in one frame skips the next two and the third tests again.
  if (m_Count != 0) {
    m_Count--;
    return;
  }
  Manage();
}

void TRZoneMusic::Manage() {
  // Without a player the current zone and its music stay as they are.
  if (!trZuvo) return;
  const auto &t = VKTemplateOf<TRZoneMusicProps>(this, TRZoneMusicFactoryInstance);
  const VKPropIDList &list = t.m_SoundActList;
  const VKVect p = TRWorldPos(trZuvo);
  // The index is recorded before the brick is tested, so a missing default zone is taken as
  // current once and not retried at each test.
  auto start = [&](int32_t index, VKBrick *zone) {
    m_Count = t.m_Period;
    m_Prev = index;
    if (!zone) return;
    const int32_t track = ZoneProps(zone).m_MusicTrack;
    TRTrace("zone music %d: zone %d track %d", (int)GetID(), (int)index, (int)track);
    if (vkSoundSystem) vkSoundSystem->FadeOutStartMusic(track);
  };
  for (int32_t i = 1; i < list.m_nCount; i++) {
    VKBrick *z = TRBrickOf(list.m_pArray[i], TRRangedMusicFactoryInstance.m_nType);
    if (!z) continue;
    const VKVect c = TRWorldPos(z);
    const float dx = c.x - p.x, dy = c.y - p.y, dz = c.z - p.z;
    const float r = ZoneProps(z).m_MusicRange;
    // Squares are compared to avoid a root: offsets 6, 8 and 0 with range 10 give 100 < 100, so
    // the player is outside.
    if (dx * dx + dy * dy + dz * dz < r * r) {
      if (m_Prev != i) start(i, z);
      // Returns even when the zone is already current, so where zones overlap the later ones are
      // not looked at.
      return;
    }
  }
  // Reached only when no zone holds the player. The count is tested again because the list is read
  // afresh on each call.
  if (m_Prev != 0) start(0, list.m_nCount > 0 ? TRBrickOf(list.m_pArray[0], TRRangedMusicFactoryInstance.m_nType) : nullptr);
}
