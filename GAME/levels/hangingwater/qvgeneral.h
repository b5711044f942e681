// The General: a skinned boss (drawn at twice its size) that alternates a
// fire phase and a cold phase between two landmarks of its arena, its fire
// and cold dressing, its homing missile and its ice needles.
//
// QVGeneralAct is the first act of its skeleton model (its handler finds it
// there). States, one per frame (6 falls into 7, 15 into 16):
//   0 wait           drifts toward the fire sphere until the player (the
//                    brick of m_targetid) is within 100
//   1 to the fire    flies to the fire sphere (fading the cold); there it
//                    shows its weapon slots and ignites
//   2 first missile  aims at the player and fires slot 0's missile
//   3, 4, 5          keeps to the camera's line of sight 20 beyond the
//                    player, closes in and lunges (biting from key 53.15
//                    on); after 500 frames and once its missile is gone:
//   6, 7             faces the centre, fires slot 1's missile, flies to
//                    the ice sphere (9); there the fire goes out and the
//                    cold starts, a returning fire missile is turned back
//                    on it (its hit costs a hit point, without a death test)
//   10, 11           settles while an ice wall grows and bursts into snow;
//                    needles grow out of its skin
//   12, 13, 14       lunges as in the fire phase for 640 frames
//   15, 16           faces the player, fires its needles aimed ahead of the
//                    player's motion and flies back to the fire sphere
//   8, 18            staggers for 300 frames, helpless (its body's sensor
//                    group moved from 0x40000 to the player's ramming group
//                    0x80000): after touching the ice sphere (or an ice
//                    fragment) while burning, or the fire sphere while cold
//   19               dying: turns back to its placement; 120 frames after
//                    the killing wound the act of m_movieid is activated
// 'CHRG' is answered 26; the player is stopped and bounced, and at most
// every 64 frames the charge wounds (5 hit points) and ends a stagger.
// The dressing: colour acts (m_fireidlist entry 0, m_coldidlist entry 0),
// particle systems whose rates follow its speed (fire entries 1 to 3, cold
// entries 1 and 2), smoke particles that burn the player (m_smokeid, every
// fourth particle within 4), bursts at the spheres (fire entry 4, cold
// entry 5 and its two siblings), the ice wall (m_icewallid: its children's
// vertex alphas pulse while it grows), snow, and k = vertices / 16 needles
// (copies of cold entry 3 under cold entry 4), needle i on vertex 16 i.
//
// QVGeneralsMissileAct launches straight, homes on its target from 40 % of
// its top speed on, and explodes on the level (its first child's groups
// m_colligroups & 0x1C01) or on contact: 4 damage to the player, or one
// hit point of its General when it strikes a group-0x4000 primitive. Its
// engine sound is requested twice, as the boss always had it.
//
// QVGeneralisIcicleAct, put on the leading needle of a volley, hurts
// whatever it strikes (3) and shatters.
//
// Local sound k is entry k of the level's positional-sound list. Objects
// named by ids or list entries that are missing (or of another class) skip
// the steps that use them; a missile whose General is gone updates nobody.
// Trace: the state changes (statetrace.h) and
//   QVGeneralAct ID wounded, hp H in frame N
//   QVGeneralAct ID helpless in frame N
#pragma once
#include <cstdint>

#include "GAME/levels/hangingwater/qvgenerals.h"

class QVColorize;
class QVParticle2000;
class QVGeneralsMissileAct;
struct VKColiInfo;

#define QV_GENERAL_FIELDS(X)                                                                                   \
  X(VKPropID, m_targetid, 0) X(VKPropID, m_centerid, 0) X(VKPropID, m_firesphereid, 0)                         \
  X(VKPropID, m_icesphereid, 0) X(VKPropID, m_icewallid, 0) X(VKPropIDList, m_fireidlist)                      \
  X(VKPropIDList, m_coldidlist) X(VKPropID, m_weapon0id, 0) X(VKPropID, m_weapon1id, 0) X(VKPropID, m_smokeid, 0) \
  X(VKPropID, m_bloodid, 0) X(VKPropID, m_movieid, 0)

class QVGeneralAct : public VKAct {
 public:
  QV_GENERAL_FIELDS(VK_FIELD_DECLARE)
  VKHandleRef<QVParticle2000> m_smoke;
  VKHandleRef<VKBrick> m_target;
  int32_t m_state = 0;
  float m_hp = 5.0f;
  uint32_t m_ad = 0;
  uint32_t m_chargead = 0;
  uint32_t m_burstad = 0;
  uint32_t m_hurtad = 0;
  QVAnim m_anim = {};
  QVMove m_move = {};
  int32_t m_charge = 0;
  VKHandleRef<VKBrick> m_weaponslot[2];
  VKHandleRef<QVGeneralsMissileAct> m_firemissile;
  int32_t m_firestate = 0;
  int32_t m_coldstate = 0;
  int32_t m_helpless = 0;
  // The dressing.
  float m_phasefade = 0.0f;
  VKHandleRef<QVColorize> m_fireact;
  VKHandleRef<QVParticle2000> m_fire, m_smoke0, m_smoke1;
  VKHandleRef<QVColorize> m_coldact;
  VKHandleRef<QVParticle2000> m_cold;
  VKHandleRef<VKBrick> m_icewall;
  float m_icewallscale = 0.0f;
  int32_t m_snowflakes = 0;
  float m_snowflakestime = 0.0f;
  float m_snowflakesub = 0.0f;
  float m_iceneedlescale = 0.01f;
  int32_t m_needles = 0;

  enum : int32_t {
    WAIT, TOFIRE, FIRSTMISSILE, TOSIGHT, CLOSEIN, LUNGE, TOCENTRE, SECONDMISSILE, FIRESTAGGER, TOICE, SETTLE,
    ICEWALL, COLDSIGHT, COLDCLOSEIN, COLDLUNGE, FACEPLAYER, VOLLEY, UNUSED, COLDSTAGGER, DYING
  };

  QVGeneralAct();
  ~QVGeneralAct() override;
  void OnRestore(int arg) override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnAutoCollision(VKColiInfo *cinfo, int side) override;

  void Hurt(float amount);
  void MoveStraight();
  void MoveStraightAvoid();
  int Animate();
  void SetHelpless();
  void EndHelpless();
  // The point on the camera's line of sight 20 beyond the player.
  VKVect SightPoint() const;

  // The dressing.
  void SetFireState();
  void SetFireParams(int mode);
  void FadeFireParams();
  void EndFireState();
  void SetColdState();
  void SetColdParams();
  void FadeColdParams();
  void EndColdState();
  void CheckSmoke();
  void FireBurst(const VKVect &p, const VKVect &m);
  void IceBurst(const VKVect &p, const VKVect &m);
  void InitIceWall();
  void BeginIceWall();
  int BuildIceWall();
  void MaintainSnowFlakes();
  void StartIceNeedles();
  void MaintainIceNeedles();
  void FireIceNeedles();
  // The aim of the needles: the player's position P moving at V met by a
  // projectile from T at 1.3 a frame (P itself when the speeds are equal).
  static VKVect Intercept(const VKVect &T, const VKVect &P, const VKVect &V);

 private:
  VKBrick *Fire(int i) const;
  VKBrick *Cold(int i) const;
  void Chase(bool avoid);
  // The lunge step; 1 when the lunge ended.
  int Lunge();
  void LungeSetup();
  void SetSwim();
  void FireMissile(int k);
  void ShowSlots();
  void HideSlots();
  void Stagger(uint32_t n, int animations);
  VKBrick *Ref(int32_t id) const;
};

class QVGeneralActProps : public VKActProps {
 public:
  QV_GENERAL_FIELDS(VK_FIELD_DECLARE)
  QVGeneralActProps();
};

int32_t QVGeneralActMessageHandler(VKBrick *brick, int32_t code, float *args);

class QVGeneralsMissileAct : public VKAct {
 public:
  int32_t m_state = 0;
  uint32_t m_ad = 0;
  QVMove m_move = {};
  int32_t m_colligroups = 0;
  VKHandleRef<VKBrick> m_target;
  VKHandleRef<QVGeneralAct> m_parent;

  ~QVGeneralsMissileAct() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnAutoCollision(VKColiInfo *cinfo, int side) override;

 private:
  // The General forgets its missile, which deletes itself.
  void End();
};

class QVGeneralisIcicleAct : public VKAct {
 public:
  ~QVGeneralisIcicleAct() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnAutoCollision(VKColiInfo *cinfo, int side) override;
};

using QVGeneralActFactory = VKActFactoryOf<QVGeneralAct, QVGeneralActProps>;
using QVGeneralsMissileActFactory = VKActFactoryOf<QVGeneralsMissileAct, VKActProps>;
using QVGeneralisIcicleActFactory = VKActFactoryOf<QVGeneralisIcicleAct, VKActProps>;
extern QVGeneralActFactory QVGeneralActFactoryInstance;
extern QVGeneralsMissileActFactory QVGeneralsMissileActFactoryInstance;
extern QVGeneralisIcicleActFactory QVGeneralisIcicleActFactoryInstance;
