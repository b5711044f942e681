// The stand-in player.
#include "support/acts/playerstub.h"

#include <string>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkgame.h"
#include "VK/vkskel.h"
#include "platform/ee/trace.h"

static VKBrickFactory *AnyBrick() { return &VKBrickFactoryInstance; }
VKActFactoryOf<VKTestPlayer, VKTestPlayerProps> VKTestPlayerFactoryInstance("VKTestPlayer", AnyBrick,
                                                                           &DolphCtrlFactoryInstance);

static VKPropInfo vkTestPlayerFlags(0, "m_Flags", &VKTestPlayerFactoryInstance, &VKPropIntFactoryInstance,
                                    VKInstField<&VKTestPlayer::m_Flags>, VKPropsField<&VKTestPlayerProps::m_Flags>);
static VKPropInfo vkTestPlayerArgWords(0, "m_ArgWords", &VKTestPlayerFactoryInstance, &VKPropIntFactoryInstance,
                                       VKInstField<&VKTestPlayer::m_ArgWords>,
                                       VKPropsField<&VKTestPlayerProps::m_ArgWords>);
static VKPropInfo vkTestPlayerMouth(0, "m_Mouth", &VKTestPlayerFactoryInstance, &VKPropIntFactoryInstance,
                                    VKInstField<&VKTestPlayer::m_Mouth>, VKPropsField<&VKTestPlayerProps::m_Mouth>);
#define VK_TEST_PLAYER_SONG(name)                                                                          \
  static VKPropInfo vkTestPlayer_##name(0, #name, &VKTestPlayerFactoryInstance, &VKPropIDFactoryInstance, \
                                        nullptr, VKPropsField<&VKTestPlayerProps::name>);
VK_TEST_PLAYER_SONG(m_idsFishSong)
VK_TEST_PLAYER_SONG(m_idsTurtleSong)
VK_TEST_PLAYER_SONG(m_idsSharkSong)
VK_TEST_PLAYER_SONG(m_idsRaySong)
VK_TEST_PLAYER_SONG(m_idSkel)

VKTestPlayerProps::VKTestPlayerProps() { m_Flags = 0x2023; }
// The act and its template each hold an m_Flags, so a new default has to be set in both
// constructors.
VKTestPlayer::VKTestPlayer() { m_Flags = 0x2023; }
VKTestPlayer::~VKTestPlayer() { Release(); }
VKActFactory *VKTestPlayer::GetActFactory() { return &VKTestPlayerFactoryInstance; }

void VKTestPlayer::OnActivate() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  trZuvo = owner;
  trZuvoAct = this;
  // Going through uint32_t keeps a set bit 31 from being sign-extended if the flag word is wider
  // than 32 bits.
  m_flags = (uint32_t)(int32_t)m_Flags;
  VKActProps *t = GetProps();
  // With no template, or one of another class, the song ids and skeleton stay as they are, while
  // the record and handler are still installed.
  if (t && t->IsDerivedFrom(VKTestPlayerFactoryInstance.m_nType)) {
    auto *p = static_cast<VKTestPlayerProps *>(t);
    m_Config.m_idsFishSong = p->m_idsFishSong;
    m_Config.m_idsTurtleSong = p->m_idsTurtleSong;
    m_Config.m_idsSharkSong = p->m_idsSharkSong;
    m_Config.m_idsRaySong = p->m_idsRaySong;
    VKBase *skel = p->m_idSkel ? VKBase::GetObj(p->m_idSkel) : nullptr;
    if (skel && skel->IsDerivedFrom(VKSkeletonModelFactoryInstance.m_nType))
      m_pSkel = static_cast<VKSkeletonModel *>(skel);
  }
  prop = &m_Config;
  owner->SetMessageHandler(Handler);
}

void VKTestPlayer::OnDeactivate() { Release(); }

void VKTestPlayer::Release() {
  if (trZuvoAct == this) {
    trZuvoAct = nullptr;
    if (trZuvo == GetOwner()) trZuvo = nullptr;
  }
  if (GetOwner() && GetOwner()->GetMessageHandler() == Handler) GetOwner()->SetMessageHandler(nullptr);
}

int32_t VKTestPlayer::Handler(VKBrick *brick, int32_t code, float *args) {
  VKTestPlayer *self = nullptr;
  for (VKAct *a = brick->GetFirstAct(); a && !self; a = a->GetNext())
    if (a->IsDerivedFrom(VKTestPlayerFactoryInstance.m_nType)) self = static_cast<VKTestPlayer *>(a);
  if (self) {
    if (code == TRMSG_CTL0) self->m_flags &= ~(uint64_t)1;
    if (code == TRMSG_CTL1) self->m_flags |= 1;
  }
  int32_t answer = 0;
  // ZuvoMessage needs a TRActor, so on a plain brick the mouth messages are answered with 0 like
  // the rest.
  if (self && self->m_Mouth && (code == TRMSG_CARRY || code == TRMSG_CARRIED || code == TRMSG_MOUTH) &&
      brick->IsDerivedFrom(TRActorFactoryInstance.m_nType))
    answer = self->ZuvoMessage(static_cast<TRActor *>(brick), code, args);
  // Flag changes and the mouth answer are done by now, so switching the trace off does not change
  // how the brick behaves.
  if (!plat::trace_on()) return answer;
  const std::string name = TRMsgName(code);
  std::string words;
  // Clamped to 0 to 16: an m_ArgWords of 20 gives 16, a negative one 0.
  int n = self && self->m_ArgWords > 0 ? (self->m_ArgWords < 16 ? (int)self->m_ArgWords : 16) : 0;
  // Never past what the game's senders write for the code (a damage is one word).
  const int sent = TRMsgWords(code);
  if (sent > 0 && sent < n) n = sent;
  if (args) {
    // Trailing zeros are dropped but inner ones kept: the words 2 0 5 0 trace as 2 0 5, and a
    // block of zeros traces no words.
    int last = -1;
    for (int i = 0; i < n; i++)
      if (args[i] != 0.0f) last = i;
    for (int i = 0; i <= last; i++) {
      char w[32];
      std::snprintf(w, sizeof w, " %g", (double)args[i]);
      words += w;
    }
  }
  TRTrace("player message %s%s%s (dialog flag %d)", name.c_str(), args ? " args" : "", words.c_str(),
          ZuvoGame::IsXC(XC_DIALOGON));
  return answer;
}
