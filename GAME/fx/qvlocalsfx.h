// Positional sound voices: QVLocalSfx, the level's one manager of the sounds
// game code plays at a point or on a brick (with or without a fade envelope,
// under a user id that later stops or fades them), and QVPlayLocalSfx, the
// act that starts one such voice on its brick each time it is activated.
#pragma once
#include <cstdint>

#include "GAME/fx/qvservice.h"
#include "VK/vkact.h"
#include "VK/vkprop.h"

class VKBrick;

#define QV_LOCALSFX_FIELDS(X) X(VKPropInt, m_maxsfx, 64)

class QVLocalSfx : public VKAct {
 public:
  // One playing voice.
  struct Voice {
    int32_t user;      // the caller's tag
    int32_t handle;    // the sound system's voice handle, never 0 here
    int32_t brick;     // object id of the followed brick
    int32_t serial;    // its serial number when the voice started
    int32_t mode;      // bit 0 follows a brick, bit 1 loops, bit 2 fades
    int32_t phase;     // fade voices: 0 fading in, 1 holding, 2 fading out
    float range;
    float volume;
    float instep;      // volume added per frame of the fade-in
    float outstep;     // volume taken per frame of the fade-out
    int32_t outlen;    // fade-out frames
    int32_t phaseend;  // executed frame at which the phase ends
    int32_t hold;      // frames between fade-in and fade-out
    VKVect pos;        // world position (last known one of the brick)
  };

  VKPropResourceList m_sfx;  // the level's sounds, by index
  QV_LOCALSFX_FIELDS(VK_FIELD_DECLARE)
  QVChain m_chain;           // the voice records, newest first

  // The one manager, null while there is none.
  static QVLocalSfx *QVSfx;

  QVLocalSfx();
  ~QVLocalSfx() override;
  void Init(VKActProps *props) override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  // Moves every voice, follows its brick, runs its envelope and frees the
  // records of the voices that have ended.
  void Execute() override;
  void OnActivate() override {}
  // Every voice stopped.
  void OnDeactivate() override;

  // The starts return the voice handle, or 0 when nothing was started (no
  // sound, refused as not unique, no free record, refused by the sound
  // system). `loop` goes to the sound system; its bit 0 makes the voice a
  // looping one.
  int Sfx(VKCacheID &sfx, int user, VKVect &pos, float range, float volume, int loop, int unique);
  int Sfx(VKCacheID &sfx, int user, VKBrick *brick, float range, float volume, int loop, int unique);
  // With a fade envelope: the volume rises in fadein + 1 steps to `volume`,
  // holds `hold` frames and falls in fadeout + 1 steps; for `unique` a voice
  // of the user id that is already fading out does not count.
  int SfxFade(VKCacheID &sfx, int user, VKVect &pos, float range, float volume, int fadein, int fadeout, int hold,
              int loop, int unique);
  int SfxFade(VKCacheID &sfx, int user, VKBrick *brick, float range, float volume, int fadein, int fadeout,
              int hold, int loop, int unique);
  // 0 the newest voice of the user id stopped, 1 all of them; 2 the newest
  // one's fade-out started (a voice without envelope stopped), 3 the same
  // for all of them; 4 every voice stopped; other modes nothing.
  void Stop(int user, int mode);
  // The newest voice of the user id, or null.
  Voice *SearchUserID(int user);

 private:
  // The starts, at `pos` or (when not null) on `brick`.
  int StartPlain(VKCacheID &sfx, int user, VKVect &pos, VKBrick *brick, float range, float volume, int loop,
                 int unique);
  int StartFade(VKCacheID &sfx, int user, VKVect &pos, VKBrick *brick, float range, float volume, int fadein,
                int fadeout, int hold, int loop, int unique);
  // A record taken for a voice at `pos`; null when the start is refused.
  Voice *Begin(VKCacheID &sfx, int user, VKVect &pos, VKBrick *brick);
  // Plays the record's sound; the handle, or 0 with the record given back.
  int Play(Voice *v, VKCacheID &sfx, int loop);
  void Release(Voice *v);
  // The sound stopped at once and the record freed.
  void Kill(Voice *v);
  // One frame of a voice's envelope; false once it has ended.
  bool Envelope(Voice *v);
  // The voice moved to its position (camera space).
  void Move(Voice *v, const VKVect &pos);
  // The followed brick while it is the brick the voice started on.
  VKBrick *Followed(const Voice *v) const;
};

class QVLocalSfxProps : public VKActProps {
 public:
  VKPropResourceList m_sfx;
  QV_LOCALSFX_FIELDS(VK_FIELD_DECLARE)
  QVLocalSfxProps();
};

#define QV_PLAYLOCALSFX_FIELDS(X)                                                                      \
  X(VKPropReal, m_range, 200.0f) X(VKPropReal, m_volume, 1.0f) X(VKPropInt, m_userid, 0)              \
  X(VKPropInt, m_loop, 0) X(VKPropInt, m_fade, 0) X(VKPropInt, m_unique, 0) X(VKPropInt, m_fadein, 30) \
  X(VKPropInt, m_fadeout, 30) X(VKPropInt, m_duration, 1000000000)

class QVPlayLocalSfx : public VKAct {
 public:
  VKPropResource m_sfxid;  // also an entry of the manager's list
  QV_PLAYLOCALSFX_FIELDS(VK_FIELD_DECLARE)
  int32_t m_sfxindex = 0;  // the sound's index in the manager's list

  QVPlayLocalSfx();
  ~QVPlayLocalSfx() override = default;
  // Finds the sound in the manager's list (the last match).
  void Init(VKActProps *props) override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  // One voice on the owner, then the act deactivates itself.
  void OnActivate() override;
};

class QVPlayLocalSfxProps : public VKActProps {
 public:
  VKPropResource m_sfxid;
  QV_PLAYLOCALSFX_FIELDS(VK_FIELD_DECLARE)
  QVPlayLocalSfxProps();
};

using QVLocalSfxFactory = VKActFactoryOf<QVLocalSfx, QVLocalSfxProps>;
using QVPlayLocalSfxFactory = VKActFactoryOf<QVPlayLocalSfx, QVPlayLocalSfxProps>;
extern QVLocalSfxFactory QVLocalSfxFactoryInstance;
extern QVPlayLocalSfxFactory QVPlayLocalSfxFactoryInstance;

// Local sound k: entry k of the manager's list played at a point or on a
// brick, user id 0, neither looped nor unique. 0 (nothing played) without
// a manager or with k or fewer entries; else what the start returns.
int QVLocalSfxAt(int k, const VKVect &pos, float range, float volume);
int QVLocalSfxOn(int k, VKBrick *brick, float range, float volume);
// Local sound k with a fade envelope on a brick, under a user id (the
// arguments of QVLocalSfx::SfxFade); 0 when nothing was played, as above.
int QVLocalSfxFadeOn(int k, int user, VKBrick *brick, float range, float volume, int fadein, int fadeout, int hold,
                     int loop, int unique);
