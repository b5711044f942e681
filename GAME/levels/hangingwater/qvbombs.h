// The mid-general's arena: the mid-general, the bomb containers and their
// generator, and the bombs.
//
// QVMidGeneralAct sits on a skeleton model (drawn at twice its size). It
// waits by its centre brick (m_centerid) until the player (m_targetid) is
// within about 36 (squared 1300), then approaches and lunges at it (biting
// from key 53.15 on: push and 3 damage). After a lunge it herds bombs: it
// picks a bomb of the chain (m_bombchainid) that is neither primed nor
// pulsing and lies within 80 of the centre (nearest with a random spread,
// one draw per scored candidate), gets behind it as seen from the player,
// lines up and rams it ('CHRG'); without a bomb it rams the generator's
// active container (m_containergenid) to break it open. Ramming it hurts
// the player (1) and costs it nothing ('CHRG' answered 26); only exploding
// bombs wear it down: Hurt(d) takes 2 d of its 10 hit points. Dead, it
// tumbles to its placement; 120 frames later the act of m_movieid runs.
// The 'CHRG' it sends carries VN x Velocity in words 0..2 and its own
// brick's handle in word 5.
//
// QVMidGeneralBombContainerGeneratorAct: its brick's first three children
// are the container prototype, a path whose points pair spawn place and
// aim point, and the bomb prototype. Every 352..1055 frames it makes a
// container (at most three live) under m_containerchainid at the next
// pair's place, and, while none is active and fewer than four bombs live
// under m_bombchainid, every 32..95 frames makes one of slots 0 and 1 whose
// container is 768 frames old the active one. Missing pieces (or a path of
// fewer than two points) make no container.
//
// QVMidGeneralBombContainerAct (first act of a container; the next act a
// QVColorize glow, the one after it started with the glow) drifts and
// sinks; active, it glows. Rammed while active and fewer than three bombs
// live, it breaks: ten bombs within 2 of its centre burst outward. It dies
// (exploding, releasing its child) when broken or 92 below its start; after
// the active container dies the next activation waits 1408 frames.
//
// QVGeneralsBombAct drifts and bounces, hums, and explodes 1408..1759
// frames after activation or 88 frames after it is primed (by a ram from 16
// frames on, or by a primed bomb it touches); it throbs faster and faster
// while fewer than 422.4 frames are left. A ram knocks it away, aimed at the
// other party when that lies roughly ahead (the mid-general for the player's
// rams; without a mid-general the unaimed rule). The explosion hurts the
// player ((10 - d) / 10)^2 x 8 within 10, the mid-general within 10, and
// sets off the bombs of the chain within 10 after 4..19 frames each.
//
// Local sound k is entry k of the level's positional-sound list. Trace: the
// state changes (statetrace.h) and
//   QVMidGeneralAct ID hurt, hp H in frame N
//   QVMidGeneralBombContainerAct ID breaks: 10 bombs in frame N
//   QVGeneralsBombAct ID explodes in frame N
#pragma once
#include <cstdint>

#include "GAME/levels/hangingwater/qvgenerals.h"

struct VKColiInfo;
class QVGeneralsBombAct;
class QVMidGeneralBombContainerGeneratorAct;

#define QV_MIDGENERAL_FIELDS(X)                                                               \
  X(VKPropID, m_centerid, 0) X(VKPropID, m_targetid, 0) X(VKPropID, m_containergenid, 0) \
  X(VKPropID, m_bombchainid, 0) X(VKPropID, m_movieid, 0)

class QVMidGeneralAct : public VKAct {
 public:
  QV_MIDGENERAL_FIELDS(VK_FIELD_DECLARE)
  VKHandleRef<VKBrick> m_target;
  int32_t m_state = 0;
  float m_hp = 10.0f;
  float m_aimdist = 0.0f;
  int32_t m_charge = 0;
  float m_accel = 0.0f;  // not used
  uint32_t m_ad = 0;
  uint32_t m_chargead = 0;
  float m_frame = 0.0f;  // not used
  QVAnim m_anim = {};
  QVMove m_move = {};

  enum : int32_t { WAIT, APPROACH, LUNGE, TOCONTAINER, RAMCONTAINER, BEHINDBOMB, LINEUP, PUSHBOMB, DYING };

  QVMidGeneralAct();
  ~QVMidGeneralAct() override;
  void OnRestore(int arg) override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnAutoCollision(VKColiInfo *cinfo, int side) override;

  void Hurt(float damage);
  VKBrick *FindBomb(VKBrick *exclude);
  VKBrick *FindContainer();
  int Animate();

 private:
  VKBrick *Player() const;
  void SetSwim();
  void LungeSetup();
  void LungeAccel();
  void Finish();
  void BackToPlayer();
  // After a lunge: a bomb (not `exclude`), else (with `container`) the
  // active container, else the player again.
  void AfterLunge(VKBrick *exclude, bool container);
  // The herding steps of states 5 and 6; false when the frame ended.
  bool Herd(float rate, float k);
  void Charge(VKBrick *hit);
};

class QVMidGeneralActProps : public VKActProps {
 public:
  QV_MIDGENERAL_FIELDS(VK_FIELD_DECLARE)
  QVMidGeneralActProps();
};

int32_t QVMidGeneralActMessageHandler(VKBrick *brick, int32_t code, float *args);

#define QV_CONTAINERGEN_FIELDS(X) X(VKPropID, m_containerchainid, 0) X(VKPropID, m_bombchainid, 0)

class QVMidGeneralBombContainerGeneratorAct : public VKAct {
 public:
  QV_CONTAINERGEN_FIELDS(VK_FIELD_DECLARE)
  int32_t m_containernum = 0;
  uint32_t m_ad = 0;
  int32_t m_state = 0;
  int32_t m_activecontainer = -1;
  uint32_t m_activecontainerad = 0;
  int32_t m_generateindex = 0;
  VKHandleRef<VKBrick> m_containers[3];

  QVMidGeneralBombContainerGeneratorAct();
  ~QVMidGeneralBombContainerGeneratorAct() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  int32_t CountBombs();

 private:
  void ActivateOne(uint32_t now);
  void CreateOne(uint32_t now);
};

class QVMidGeneralBombContainerGeneratorActProps : public VKActProps {
 public:
  QV_CONTAINERGEN_FIELDS(VK_FIELD_DECLARE)
  QVMidGeneralBombContainerGeneratorActProps();
};

class QVMidGeneralBombContainerAct : public VKAct {
 public:
  VKHandleRef<QVMidGeneralBombContainerGeneratorAct> m_parent;
  int32_t m_parentindex = 0;
  VKHandleRef<VKBrick> m_bomb;
  float m_endy = 0.0f;
  QVMove m_move = {};
  uint32_t m_ad = 0;
  int32_t m_state = 0;

  ~QVMidGeneralBombContainerAct() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void GenerateBombs();
  void Die();
  void Explode();

 private:
  void Drift();
};

int32_t QVMidGeneralBombContainerActMessageHandler(VKBrick *brick, int32_t code, float *args);

#define QV_BOMB_FIELDS(X) X(VKPropID, m_midgeneralid, 0)

class QVGeneralsBombAct : public VKAct {
 public:
  QV_BOMB_FIELDS(VK_FIELD_DECLARE)
  VKHandleRef<VKBrick> m_midgeneral;
  int32_t m_state = 0;
  uint32_t m_ad = 0;
  uint32_t m_bornad = 0;
  uint32_t m_primead = 0;
  QVMove m_move = {};
  float m_pulse = 0.0f;
  float m_pulsesin = 0.0f;
  int32_t m_primed = 0;

  QVGeneralsBombAct();
  ~QVGeneralsBombAct() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnAutoCollision(VKColiInfo *, int) override {}
  void Prime();
  void SetExplode();
  // The damage of an explosion at distance d (0 from 10 on).
  static float Damage(float d);

 private:
  void Contact();
  void Pulse();
  void Explosion();
};

class QVGeneralsBombActProps : public VKActProps {
 public:
  QV_BOMB_FIELDS(VK_FIELD_DECLARE)
  QVGeneralsBombActProps();
};

int32_t QVGeneralsBombMessageHandler(VKBrick *brick, int32_t code, float *args);

using QVMidGeneralActFactory = VKActFactoryOf<QVMidGeneralAct, QVMidGeneralActProps>;
using QVMidGeneralBombContainerGeneratorActFactory =
    VKActFactoryOf<QVMidGeneralBombContainerGeneratorAct, QVMidGeneralBombContainerGeneratorActProps>;
using QVMidGeneralBombContainerActFactory = VKActFactoryOf<QVMidGeneralBombContainerAct, VKActProps>;
using QVGeneralsBombActFactory = VKActFactoryOf<QVGeneralsBombAct, QVGeneralsBombActProps>;
extern QVMidGeneralActFactory QVMidGeneralActFactoryInstance;
extern QVMidGeneralBombContainerGeneratorActFactory QVMidGeneralBombContainerGeneratorActFactoryInstance;
extern QVMidGeneralBombContainerActFactory QVMidGeneralBombContainerActFactoryInstance;
extern QVGeneralsBombActFactory QVGeneralsBombActFactoryInstance;
