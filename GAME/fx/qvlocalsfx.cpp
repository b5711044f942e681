// Positional sound voices.
#include "GAME/fx/qvlocalsfx.h"

#include "GAME/core/creaturekit.h"
#include "GAME/fx/qvmodel.h"
#include "VK/actlib.h"
#include "VK/vkbrick.h"
#include "VK/vkgame.h"
#include "VK/vksfx.h"
#include "VK/vksound.h"

// Keeps a pool of sound voices placed in the world, starting, moving, fading and ending them
// through the sound system. The start calls reserve a voice, fill it, then ask the sound system to
// play it; Execute afterwards drops finished voices, steps the fades and re-sends positions.
// QVLocalSfx::QVSfx points at the most recently constructed instance, and the QVPlayLocalSfx act
// and the by-index functions reach the voices and the sound list through it. Init has to size the
// voice chain before a sound can start.
QVLocalSfxFactory QVLocalSfxFactoryInstance("QVLocalSfx");
QVPlayLocalSfxFactory QVPlayLocalSfxFactoryInstance("QVPlayLocalSfx");

VK_PROP(QVLocalSfx, VKPropResourceList, m_sfx)
VK_REGISTER_FIELDS(QVLocalSfx, QV_LOCALSFX_FIELDS)
VK_PROP(QVPlayLocalSfx, VKPropResource, m_sfxid)
VK_REGISTER_FIELDS(QVPlayLocalSfx, QV_PLAYLOCALSFX_FIELDS)

QVLocalSfx *QVLocalSfx::QVSfx = nullptr;

QVLocalSfx::QVLocalSfx() {
  QV_LOCALSFX_FIELDS(VK_FIELD_DEFAULT)
  QVSfx = this;
}
QVLocalSfx::~QVLocalSfx() {
  // Only the registered instance clears the pointer, so destroying an older one leaves a newer one
  // in use.
  if (QVSfx == this) QVSfx = nullptr;
}
QVLocalSfxProps::QVLocalSfxProps() { QV_LOCALSFX_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *QVLocalSfx::GetActFactory() { return &QVLocalSfxFactoryInstance; }
VKActFactory *QVLocalSfx::Factory() { return &QVLocalSfxFactoryInstance; }

namespace {

using Node = QVChain::QVChainStruct;
using Voice = QVLocalSfx::Voice;

Voice *VoiceOf(Node *n) { return reinterpret_cast<Voice *>(n->m_data); }

// A world position in the camera's frame, as the sound system takes it.
VKVect ViewPos(const VKVect &p) {
  VKVect out = p;
  if (vkpGame) vkpGame->mtxView.Trf(p, out);
  return out;
}

}  // namespace

void QVLocalSfx::Init(VKActProps *props) {
  if (props) VKAct::Init(props);
  m_maxsfx = TRBoundCount(this, "m_maxsfx", m_maxsfx);
  const int32_t n = m_maxsfx;
  // Each chain node carries one Voice as its raw payload, so this size must match the cast in
  // VoiceOf.
  m_chain.Init(n > 0 ? n : 0, (int)sizeof(Voice));
}

VKBrick *QVLocalSfx::Followed(const Voice *v) const {
  VKBrick *b = TRBrickOf(v->brick);
  // The serial number is compared as well as the id, so another brick found under the same id is
  // not followed.
  return b && b->GetSerialNum() == v->serial ? b : nullptr;
}

QVLocalSfx::Voice *QVLocalSfx::SearchUserID(int user) {
  for (Node *n = m_chain.m_chain; n; n = n->m_next)
    if (VoiceOf(n)->user == user) return VoiceOf(n);
  return nullptr;
}

void QVLocalSfx::Release(Voice *v) {
  for (Node *n = m_chain.m_chain; n; n = n->m_next)
    if (VoiceOf(n) == v) {
      // Detaching changes the links, so the walk ends here.
      m_chain.Detach(n);
      return;
    }
}

void QVLocalSfx::Kill(Voice *v) {
  // Stopped before the release, because the handle is kept in the voice record.
  if (vkSoundSystem) vkSoundSystem->Stop(v->handle);
  Release(v);
}

void QVLocalSfx::Move(Voice *v, const VKVect &pos) {
  if (vkSoundSystem) vkSoundSystem->Move(v->handle, ViewPos(pos), v->range, v->volume);
}

QVLocalSfx::Voice *QVLocalSfx::Begin(VKCacheID &sfx, int user, VKVect &pos, VKBrick *brick) {
  // A cache id that names no sound effect counts as no sound.
  if (!sfx.GetID() || !VKGetSfx(sfx) || !m_chain.m_free) return nullptr;
  auto *v = static_cast<Voice *>(m_chain.Attach());
  *v = Voice{};
  v->user = user;
  v->pos = pos;
  if (brick) {
    v->brick = brick->GetID();
    v->serial = brick->GetSerialNum();
    // The brick's own position replaces the one passed in, which is why callers with a brick can
    // pass a zero vector.
    v->pos = brick->GetAbsMatrix().t;
  }
  return v;
}

// Position, range and volume must be set beforehand. On failure the voice is already released when
// 0 comes back, so the caller must not touch it again.
int QVLocalSfx::Play(Voice *v, VKCacheID &sfx, int loop) {
  const int h = vkSoundSystem ? vkSoundSystem->Play(VKGetSfx(sfx), ViewPos(v->pos), v->range, loop, v->volume) : 0;
  if (!h) Release(v);
  return h;
}

namespace {

// A voice of the user id blocks a unique fade start unless it is already
// fading out.
bool Blocks(const Voice *v) { return v && (!(v->mode & 4) || v->phase < 2); }

}  // namespace

int QVLocalSfx::StartPlain(VKCacheID &sfx, int user, VKVect &pos, VKBrick *brick, float range, float volume,
                           int loop, int unique) {
  if (!sfx.GetID() || (unique && SearchUserID(user))) return 0;
  Voice *v = Begin(sfx, user, pos, brick);
  if (!v) return 0;
  v->volume = volume;
  v->range = range;
  const int h = Play(v, sfx, loop);
  if (!h) return 0;
  v->handle = h;
  // Mode is a bit set: 1 follows a brick, 2 loops, 4 fades. A looping sound on a brick gets 3.
  v->mode = (brick ? 1 : 0) + ((loop & 1) ? 2 : 0);
  return h;
}

int QVLocalSfx::StartFade(VKCacheID &sfx, int user, VKVect &pos, VKBrick *brick, float range, float volume,
                          int fadein, int fadeout, int hold, int loop, int unique) {
  if (!sfx.GetID() || (unique && Blocks(SearchUserID(user)))) return 0;
  Voice *v = Begin(sfx, user, pos, brick);
  if (!v) return 0;
  // The voice starts one step up, not silent. With volume 1 and fadein 3 the step is 0.25, and
  // three further steps on the following frames reach 1 before phaseend, four frames after the
  // start.
  const float step = volume / (float)(fadein + 1);
  v->range = range;
  v->instep = step;
  v->volume = step;
  v->outlen = fadeout;
  const int h = Play(v, sfx, loop);
  if (!h) return 0;
  v->handle = h;
  v->phase = 0;
  v->hold = hold;
  v->phaseend = TRExecFrame() + fadein + 1;
  v->mode = 4 + (brick ? 1 : 0) + ((loop & 1) ? 2 : 0);
  return h;
}

int QVLocalSfx::Sfx(VKCacheID &sfx, int user, VKVect &pos, float range, float volume, int loop, int unique) {
  return StartPlain(sfx, user, pos, nullptr, range, volume, loop, unique);
}

int QVLocalSfx::Sfx(VKCacheID &sfx, int user, VKBrick *brick, float range, float volume, int loop, int unique) {
  VKVect none{};
  return brick ? StartPlain(sfx, user, none, brick, range, volume, loop, unique) : 0;
}

int QVLocalSfx::SfxFade(VKCacheID &sfx, int user, VKVect &pos, float range, float volume, int fadein, int fadeout,
                        int hold, int loop, int unique) {
  return StartFade(sfx, user, pos, nullptr, range, volume, fadein, fadeout, hold, loop, unique);
}

int QVLocalSfx::SfxFade(VKCacheID &sfx, int user, VKBrick *brick, float range, float volume, int fadein,
                        int fadeout, int hold, int loop, int unique) {
  VKVect none{};
  return brick ? StartFade(sfx, user, none, brick, range, volume, fadein, fadeout, hold, loop, unique) : 0;
}

// Modes 0 and 1 kill the first or every voice of the user id, 2 and 3 do the same but let fading
// voices fade out, and 4 kills all voices whatever their id. Other values do nothing.
void QVLocalSfx::Stop(int user, int mode) {
  if (mode < 0 || mode > 4) return;
  for (Node *n = m_chain.m_chain; n;) {
    // Read before Kill, which takes the node out of the chain.
    Node *next = n->m_next;
    Voice *v = VoiceOf(n);
    if (mode == 4 || v->user == user) {
      if ((mode == 2 || mode == 3) && (v->mode & 4)) {
        if (v->phase < 2) {
          // An expired hold makes the next Envelope call begin the fade-out, even when the voice
          // was still fading in.
          v->phase = 1;
          v->phaseend = TRExecFrame();
        }
      } else {
        Kill(v);
      }
      if (mode == 0 || mode == 2) return;
    }
    n = next;
  }
}

void QVLocalSfx::OnDeactivate() { Stop(0, 4); }

// Advances the fade by one run and returns false once the fade-out is over. Phases fall through,
// so a hold of 0 goes from fade-in to fade-out in one call.
bool QVLocalSfx::Envelope(Voice *v) {
  const int32_t now = TRExecFrame();
  if (v->phase == 0) {
    if (now < v->phaseend) {
      v->volume += v->instep;
      return true;
    }
    v->phaseend = now + v->hold;
    v->phase = 1;
  }
  if (v->phase == 1) {
    if (now < v->phaseend) return true;
    // Taken from the volume reached so far, so an interrupted fade-in falls from there. Volume 1
    // with outlen 3 gives 0.75, 0.5, 0.25, then 0 and false on the fourth frame.
    v->outstep = v->volume / (float)(v->outlen + 1);
    v->phaseend = now + v->outlen;
    v->phase = 2;
  }
  v->volume -= v->outstep;
  return now < v->phaseend;
}

void QVLocalSfx::Execute() {
  for (Node *n = m_chain.m_chain; n;) {
    Node *next = n->m_next;
    Voice *v = VoiceOf(n);
    n = next;
    if (!vkSoundSystem || !vkSoundSystem->IsPlaying(v->handle)) {
      // The sound is no longer playing, so the voice is released without a Stop.
      Release(v);
      continue;
    }
    if (v->mode & 4) {
      if (!Envelope(v)) {
        Kill(v);
        continue;
      }
      if (v->mode & 1) {
        if (VKBrick *b = Followed(v)) {
          v->pos = b->GetAbsMatrix().t;
        } else if (v->phase < 2) {
          // With its brick gone, the voice cuts the current phase short and fades out at its last
          // position.
          v->phaseend = TRExecFrame();
        }
      }
      Move(v, v->pos);
      continue;
    }
    switch (v->mode) {
      case 1:
        if (VKBrick *b = Followed(v)) {
          v->pos = b->GetAbsMatrix().t;
        } else {
          // A one-shot sound plays on from where the brick was last seen, while a looping one is
          // killed below because it would not end by itself.
          v->mode = 0;
        }
        Move(v, v->pos);
        break;
      case 3:
        if (VKBrick *b = Followed(v))
          Move(v, b->GetAbsMatrix().t);
        else
          Kill(v);
        break;
      default:
        // Even a fixed voice is sent again, since its position is given relative to the camera,
        // which may have moved.
        Move(v, v->pos);
        break;
    }
  }
}

// --- the designer's act ------------------------------------------------------------------

QVPlayLocalSfx::QVPlayLocalSfx() { QV_PLAYLOCALSFX_FIELDS(VK_FIELD_DEFAULT) }
QVPlayLocalSfxProps::QVPlayLocalSfxProps() { QV_PLAYLOCALSFX_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *QVPlayLocalSfx::GetActFactory() { return &QVPlayLocalSfxFactoryInstance; }
VKActFactory *QVPlayLocalSfx::Factory() { return &QVPlayLocalSfxFactoryInstance; }

void QVPlayLocalSfx::Init(VKActProps *props) {
  if (props) VKAct::Init(props);
  QVLocalSfx *sfx = QVLocalSfx::QVSfx;
  if (!sfx) return;
  // Searched from the end, so a sound listed twice yields its highest index. Without a match
  // m_sfxindex stays as it was.
  for (int32_t i = sfx->m_sfx.m_nCount - 1; i >= 0; i--)
    if (sfx->m_sfx.m_pArray[i].GetID() == m_sfxid.GetID()) {
      m_sfxindex = i;
      return;
    }
}

void QVPlayLocalSfx::OnActivate() {
  QVLocalSfx *sfx = QVLocalSfx::QVSfx;
  if (sfx && m_sfxindex >= 0 && m_sfxindex < sfx->m_sfx.m_nCount) {
    VKCacheID &id = sfx->m_sfx.m_pArray[m_sfxindex];
    if (m_fade == 0)
      sfx->Sfx(id, m_userid, GetOwner(), m_range, m_volume, m_loop, m_unique);
    else
      sfx->SfxFade(id, m_userid, GetOwner(), m_range, m_volume, m_fadein, m_fadeout, m_duration, m_loop, m_unique);
  }
  // The act ends after one start; the voice lives on in the QVLocalSfx chain.
  Deactivate(0);
}

// --- local sounds by index --------------------------------------------------------------

namespace {

VKCacheID *LocalSfxEntry(int k) {
  QVLocalSfx *sfx = QVLocalSfx::QVSfx;
  // A non-null result also proves that QVSfx is set, which the callers rely on.
  if (!sfx || k < 0 || sfx->m_sfx.m_nCount <= k) return nullptr;
  return &sfx->m_sfx.m_pArray[k];
}

}  // namespace

int QVLocalSfxAt(int k, const VKVect &pos, float range, float volume) {
  VKCacheID *id = LocalSfxEntry(k);
  if (!id) return 0;
  // Copied because Sfx takes a non-const reference.
  VKVect p = pos;
  return QVLocalSfx::QVSfx->Sfx(*id, 0, p, range, volume, 0, 0);
}

int QVLocalSfxOn(int k, VKBrick *brick, float range, float volume) {
  VKCacheID *id = LocalSfxEntry(k);
  if (!id || !brick) return 0;
  return QVLocalSfx::QVSfx->Sfx(*id, 0, brick, range, volume, 0, 0);
}

int QVLocalSfxFadeOn(int k, int user, VKBrick *brick, float range, float volume, int fadein, int fadeout, int hold,
                     int loop, int unique) {
  VKCacheID *id = LocalSfxEntry(k);
  if (!id || !brick) return 0;
  return QVLocalSfx::QVSfx->SfxFade(*id, user, brick, range, volume, fadein, fadeout, hold, loop, unique);
}
