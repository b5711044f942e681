// The container line of the sunken city and its unloader.
//
// JQCRContAct (a path follower on each container's creature brick) moves up
// to three containers round a looping path with its own speed control.
// Nothing moves unless the low two bits of the game state's "m_flags" are
// 1 and the path exists. A container whose parameter gets strictly between
// m_b0 and m_b1 is in the push zone: the other two are held (state 2,
// speed 0), the game state records it ("m_beuszik", flag 0x20), and its
// speed eases (divisor 8, snap 0.05 of the normal step) toward the normal
// step only in frames in which the player pushed it, else toward 0; the
// others move with it. Leaving the zone frees the line and completes task
// 2. Outside the zone the speed eases back to the normal step (divisor 16).
// A push is a touch with this container as sensor, flags 8 and 0x10 both
// set, the attacker's creature of type 0, and a contact point more than 14
// below the container in the third coordinate. Passing the start of the
// path refills the container (its load shown). The running sound (first
// sound child) plays while the speed is not 0. Slots of "crcontpos" are
// handed out in activation order (a fourth container and later ones share
// slot 2); any deactivation resets the counter.
//
// JQUnloader (on the station's model, which a matrix animation moves) takes
// a loaded container that stands within sqrt(0.5) of its first load model:
// the station's load shows, the container's load hides, the line stops
// (flag 2 of "m_flags"), the animation runs with its timed sounds (1 and 2
// at once, 6, 5, 7 and 4 at the times m_sfx1..m_sfx4, the activator with
// 4), which the player may skip to m_sfx5 + 0.01; past m_sfx5 sound 2
// stops, sound 3 plays and the act switches itself off. Activated again it
// hands the container back empty and restarts the line. Its state and the
// grabbed container live in the template until the level reloads.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"
#include "VK/vkpath.h"

class VKSound;
class VKModel;

#define JQ_CRCONT_FIELDS(X)  \
  X(VKPropID, m_c1, 0)       \
  X(VKPropID, m_c2, 0)       \
  X(VKPropReal, m_b0, 0.26f) \
  X(VKPropReal, m_b1, 0.30f)

class JQCRContActProps : public VKGoPathProps {
 public:
  JQ_CRCONT_FIELDS(VK_FIELD_DECLARE)
  JQCRContActProps();
};

class JQCRContAct : public VKGoPath {
 public:
  JQ_CRCONT_FIELDS(VK_FIELD_DECLARE)
  enum : int32_t { RUNNING = 0, INZONE = 1, HELD = 2, STOPPED = 3 };
  int32_t m_state = RUNNING;
  VKHandleRef<JQCRContAct> m_o1, m_o2;
  int32_t m_filled = 0;
  float m_speed = 0;
  int32_t m_push = 0;
  VKHandleRef<VKSound> m_sfx;
  int32_t m_myid = 0;

  JQCRContAct();
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *ci, int side) override;

  void hideme();
  void unhideme();
  void stopall();
  void startall();

 private:
  void SetAll(int32_t state);
  VKModel *Container() const;
};

// The next free slot and the containers' world positions by slot.
extern int32_t crcontid;
extern VKVect crcontpos[3];

#define JQ_UNLOADER_FIELDS(X)   \
  X(VKPropID, m_activator)      \
  X(VKPropIDList, m_cmodellist) \
  X(VKPropIDList, m_extcm)

// After "m_grabbed" (registered by hand with descriptor flags 4).
#define JQ_UNLOADER_SFX_FIELDS(X) \
  X(VKPropReal, m_sfx1, 0.04f)    \
  X(VKPropReal, m_sfx2, 0.17f)    \
  X(VKPropReal, m_sfx3, 0.38f)    \
  X(VKPropReal, m_sfx4, 0.8f)     \
  X(VKPropReal, m_sfx5, 0.96f)

class JQUnloaderProps : public VKActProps {
 public:
  JQ_UNLOADER_FIELDS(VK_FIELD_DECLARE)
  VKPropID m_grabbed;
  JQ_UNLOADER_SFX_FIELDS(VK_FIELD_DECLARE)
  int32_t m_state = 0;  // 0 waiting, 1 unloading, 2 handing back (not in level files)
  JQUnloaderProps();
};

class JQUnloader : public VKAct {
 public:
  static constexpr int kSounds = 7;
  VKHandleRef<VKBrick> m_mycont;
  VKVect m_cpos;
  int32_t m_lastgrabbed = 0;
  VKHandleRef<VKSound> m_sounds[kSounds];  // sounds 1 to 7
  int32_t m_played[kSounds] = {};

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;

 private:
  // Plays sound n (1..7) once; false when it does not exist or has played.
  bool PlayOnce(int n, int loop);
  void ShowLoad(bool show);
};

using JQCRContActFactory = VKActFactoryOf<JQCRContAct, JQCRContActProps>;
using JQUnloaderFactory = VKActFactoryOf<JQUnloader, JQUnloaderProps>;
extern JQCRContActFactory JQCRContActFactoryInstance;
extern JQUnloaderFactory JQUnloaderFactoryInstance;
