// The gallery level's acts.
#include "GAME/levels/gallery/gallery.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/zuvogame.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkrender.h"
#include "VK/vkresref.h"
#include "VK/vksound.h"
#include "VK/vksstor.h"
#include "VK/vktex.h"

// Opens the gallery's gates, screens and pictures from stored progress, once per activation of
// GalleryAction, by setting active flags rather than activating objects directly. A trip to a
// movie is tied together by galeryLoad and the "GalleryMtx" record: MovieLoad::OnActivate writes
// both, and GalleryAction::OnActivate takes the matrix back only if galeryLoad has become 2 by
// then. GalleryPictureLoad stands apart from this and pairs the loading and freeing of one texture
// with its own activation and deactivation.
const int32_t kGalleryGroupItems[31] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 0, 5, 5,
                                        1, 5, 5, 5, 5, 5, 5, 1, 1, 1, 5, 5, 5, 5, 5};

VKActFactoryOf<GalleryAction, GalleryActionProps> GalleryActionFactoryInstance("GalleryAction", VKBrick::Factory);
VKActFactoryOf<MovieLoad, VKLoadProps> MovieLoadFactoryInstance("MovieLoad", VKBrick::Factory, &VKLoadFactoryInstance);
VKActFactoryOf<GalleryPictureLoad, GalleryPictureLoadProps> GalleryPictureLoadFactoryInstance("GalleryPictureLoad",
                                                                                            VKBrick::Factory);
// The field lists from the header serve declaration, registration and defaults alike, so a field
// added there reaches all three.
VK_REGISTER_TEMPLATE_FIELDS(GalleryAction, GALLERY_ACTION_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(GalleryPictureLoad, GALLERY_PICTURE_FIELDS)
GalleryActionProps::GalleryActionProps() { GALLERY_ACTION_FIELDS(VK_FIELD_DEFAULT) }
GalleryPictureLoadProps::GalleryPictureLoadProps() { GALLERY_PICTURE_FIELDS(VK_FIELD_DEFAULT) }
VKActFactory *GalleryAction::GetActFactory() { return &GalleryActionFactoryInstance; }
VKActFactory *MovieLoad::GetActFactory() { return &MovieLoadFactoryInstance; }
VKActFactory *GalleryPictureLoad::GetActFactory() { return &GalleryPictureLoadFactoryInstance; }

namespace {
constexpr int32_t kImmortal = 4;
constexpr const char *kGalleryMtx = "GalleryMtx";
// Index i here owns entries 2i and 2i+1 of "kapuObj": level 12 is index 1 and opens entries 2 and
// 3.
const int32_t kGateLevels[4] = {1, 12, 20, 30};
const int32_t kMovieLevels[5] = {10, 11, 19, 29, 35};

// An index past the end, or a list without an array, gives 0, which Open takes as "no object", so
// short lists in the level data are allowed.
int32_t Entry(const VKPropIDList &l, int32_t i) { return i >= 0 && i < l.m_nCount && l.m_pArray ? l.m_pArray[i] : 0; }

// The template of an id made active (and the running object with `live`).
void Open(const GalleryAction *g, int32_t id, bool live) {
  VKBaseProps *t = id && vkpGame ? vkpGame->GetMapObj(id) : nullptr;
  if (t) t->SetFlag(VKF_ACTIVE);
  // The running object is looked up apart from the template and is flagged even when no template
  // was found.
  if (live)
    if (VKBase *o = id ? VKBase::GetObj(id) : nullptr) o->SetFlag(VKF_ACTIVE);
  if (t) TRTrace("gallery %d opens %d", (int)g->GetID(), (int)id);
}
}  // namespace

int GalleryAction::IsRewards(int i) {
  if (i < 0 || i >= 31) return 0;
  // Zeroed so that a failed Restore counts as no items at all; only a group that offers 0 items
  // then matches.
  uint8_t reward[32] = {};
  int count = 0;
  if (vkStorage.Restore("GeneralReward", 2, reward, (int32_t)sizeof reward))
    for (int b = 0; b < 8; b++) count += (reward[i] >> b) & 1;
  // The match is exact: a byte of 0x1F has five bits set and opens a group of 5, while 0x3F has
  // six and does not.
  return count == kGalleryGroupItems[i];
}

void GalleryAction::OnActivate() {
  const auto &t = VKTemplateOf<GalleryActionProps>(this, GalleryActionFactoryInstance);
  if (trZuvo) TRSendPlayer(TRMSG_AIN0);
  vkGame.SetFlag(kImmortal);
  for (int i = 0; i < 4; i++)
    if (vkGame.IsLevelAccessible(kGateLevels[i])) {
      Open(this, Entry(t.kapuObj, 2 * i), false);
      Open(this, Entry(t.kapuObj, 2 * i + 1), false);
    }
  for (int i = 0; i < 5; i++)
    if (vkGame.IsLevelAccessible(kMovieLevels[i])) Open(this, Entry(t.movieObj, i), true);
  // Both bounds are needed: the list may be shorter than the 31 groups, and IsRewards knows no
  // group beyond them.
  for (int i = 0; i < 31 && i < t.kepObj.m_nCount; i++)
    if (IsRewards(i)) Open(this, Entry(t.kepObj, i), false);
  if (galeryLoad != 2) return;
  // Cleared at once, so that one return from a movie places the entry only once.
  galeryLoad = 0;
  float words[16] = {};
  VKMatrix m;
  m.MakeIdentity();
  // If nothing is restored, m stays the identity and the entry is placed with that.
  if (vkStorage.Restore(kGalleryMtx, 1, words, (int32_t)sizeof words)) WordsToMatrix(words, m);
  // Template and running brick are set separately, as either may be missing.
  if (VKBrickProps *et = TRBrickTemplateOf(t.entry)) et->mtx.m_Value = m;
  if (VKBrick *e = TRBrickOf(t.entry)) e->SetAbsMatrix(m);
  TRTrace("gallery %d entry at %g %g %g", (int)GetID(), (double)m.t.x, (double)m.t.y, (double)m.t.z);
}

void GalleryAction::Execute() {
  if (trZuvo) TRSendPlayer(TRMSG_AIN0);
}

// Takes back only the air and immortality settings; whatever OnActivate opened keeps its active
// flag.
void GalleryAction::OnDeactivate() {
  if (trZuvo) TRSendPlayer(TRMSG_AIN1);
  vkGame.ClrFlag(kImmortal);
}

void MovieLoad::OnActivate() {
  // The base class goes first and unconditionally, so the movie is requested even without a
  // player; only the return depends on one.
  VKLoad::OnActivate();
  if (!trZuvo) return;
  galeryLoad = 1;
  float words[16];
  MatrixToWords(trZuvo->GetAbsMatrix(), words);
  // GalleryAction::OnActivate reads this back with the same key, flags and 16 floats (64 bytes),
  // so the two calls must change together.
  vkStorage.Backup(kGalleryMtx, 1, (int32_t)sizeof words, words);
  TRTrace("movie load %d: %s", (int)GetID(), m_FileName.GetText());
}

void GalleryPictureLoad::OnActivate() {
  const auto &t = VKTemplateOf<GalleryPictureLoadProps>(this, GalleryPictureLoadFactoryInstance);
  VKResource *r = t.kep.m_ID.GetRes();
  // This class test is what permits the cast to VKTexture below.
  if (!r || r->GetClassId() != VKCLASS_GTEX) return;
  auto *tex = static_cast<VKTexture *>(r);
  VKSoundSystem *s = vkpGame ? vkpGame->GetSoundSystem() : nullptr;
  if (s) s->PauseMusic();
  // The packed image is loaded first and the hardware texture created after it; OnDeactivate goes
  // the opposite way. Music pauses only for the load itself.
  tex->LoadZipTex();
  if (s) s->ResumeMusic();
  if (VKRenderSystem *rs = vkpGame ? vkpGame->GetRenderSystem() : nullptr) rs->CreateTexture(tex);
}

void GalleryPictureLoad::OnDeactivate() {
  const auto &t = VKTemplateOf<GalleryPictureLoadProps>(this, GalleryPictureLoadFactoryInstance);
  VKResource *r = t.kep.m_ID.GetRes();
  if (!r || r->GetClassId() != VKCLASS_GTEX) return;
  auto *tex = static_cast<VKTexture *>(r);
  if (VKRenderSystem *rs = vkpGame ? vkpGame->GetRenderSystem() : nullptr) rs->DeleteTexture(tex);
  VKTexture::FreeZipTex(tex->zipTex);
  // The pointer and size are reset with the release, so the texture does not go on naming freed
  // memory.
  tex->zipTex = nullptr;
  tex->zipsize = 0;
}
