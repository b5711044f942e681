// The Generalissimo, chief of the Generals: the skinned brick that can draw
// two look-alike images of itself, its fighting controller, its blasts and
// its pain controller.
//
// QVGeneralissimo is a skeleton model whose first act is its controller.
// While the controller's decoy phase lasts it draws the posed mesh once
// more per living image, offset by the image's place, with the image's own
// cloned materials at the images' transparency (render-setting bit
// 0x2000000 set meanwhile), and then once more as itself: the decoys cost
// no second skeleton.
//
// QVGeneralissimoAct runs the fight (states below, one per frame, 2 and 3
// falling through):
//   0 wait       hovers, lined up on the player, until the player has
//                control and 64 frames have passed
//   1 volley     chases and fires a homing blast every 16..47 frames (4..7
//                while the stage store's m_state0 is set); a shot with the
//                store's m_state4 set ends the volley
//   2, 3 split   two images fade in around it (their spheres rammable)
//   4 fade-in    the images' transparency falls by 0.01 a frame
//   5 triple     fires every 10..19 frames, one real blast and a harmless
//                one per living image, until the real body is rammed
//   6 hunt       hunts the player; facing it at 8..22 it lunges
//   7 lunge      backs up, then bites from key 50.15 on
//   8 dying      turns back to its placement; 120 frames after the killing
//                ram the act of m_movieid is activated
// Five hit points: a ram by the player faster than 0.5 on the real body
// counts at most every 8 frames. In the decoy phase it wounds and dispels
// the images; in the hunt only a head-on ram of a player that is not
// bitten (or any ram while the stage store's stun counter m_state1 runs)
// wounds, else the player is pushed and hurt. Ramming an image destroys
// it and costs the player 2. The brick answers every message with 0.
// Deactivation puts the mesh's materials back, ends the decoy phase and
// takes the images' spheres out of every group.
//
// QVGeneralissimosBlastAct flies straight at the heading it was given for
// at most 64 frames, bursts on the level (mask 0x2000001) or, with
// automatic collision, on the player (1 damage, the player stopped for 16
// frames and pushed along it).
//
// KWGeneralissimoAct only writhes the model in place: for m_painduration
// frames at full strength (m_strength of the way toward three sine waves a
// frame), then fading out over m_painfadeduration frames (0 or less: it
// stops at once), while the model straightens toward its placement.
//
// Local sound k is entry k of the level's positional-sound list
// (qvlocalsfx.h). A target, weapon slot or movie act that names nothing
// skips the steps that use it. Trace: the state changes (statetrace.h) and
//   QVGeneralissimoAct ID wounded, hp H in frame N
#pragma once
#include <cstdint>

#include "GAME/levels/hangingwater/qvgenerals.h"
#include "VK/vkbricks.h"
#include "VK/vkskel.h"

class VKPrimSphere;
class VKCacheID;
struct VKColiInfo;

class QVGeneralissimo : public VKSkeletonModel {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Render(VKMatrix &m) override;
};

#define QV_GENERALISSIMO_FIELDS(X) \
  X(VKPropID, m_centerid, 0) X(VKPropID, m_targetid, 0) X(VKPropID, m_weaponid, 0) X(VKPropID, m_movieid, 0)

class QVGeneralissimoAct : public VKAct {
 public:
  QV_GENERALISSIMO_FIELDS(VK_FIELD_DECLARE)
  VKHandleRef<VKBrick> m_target;
  int32_t m_state = 0;
  float m_hp = 5.0f;
  uint32_t m_hpad = 0;
  uint32_t m_ad = 0;
  uint32_t m_chargead = 0;
  QVAnim m_anim = {};
  QVMove m_move = {};
  int32_t m_charge = 0;
  int32_t m_dizzy = 0;
  int32_t m_mirror = 0;
  int32_t m_mirrorstate[2] = {0, 0};
  float m_mirrortransparency = 0.0f;
  VKVect m_vmirror[2] = {};
  VKCacheID *m_cacheold = nullptr;     // the mesh's own material list
  VKCacheID *m_cachenew[2] = {};       // per image: owned clones, one per material
  int32_t m_cachenum = 0;              // entries of each clone array
  VKPrimSphere *m_sphere[2] = {};      // per image: a sphere on the owner
  VKHandleRef<VKBrick> m_weaponslot;

  enum : int32_t { WAIT, VOLLEY, PRESPLIT, SPLIT, FADEIN, TRIPLE, HUNT, LUNGE, DYING };

  QVGeneralissimoAct();
  ~QVGeneralissimoAct() override;
  void OnRestore(int arg) override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnAutoCollision(VKColiInfo *cinfo, int side) override;

  void Hurt(float amount);
  void Move();
  int Animate();
  void UpdateSpheres();
  // The mesh of the owner (null without one).
  VKMesh *Mesh() const;

 private:
  void Chase(bool spheres);
  void Fire(bool triple);
  void Split();
  void DestroyImage(int i);
  void Wobble(uint32_t n);
  // The hunt's and the lunge's step after their turning: thrust, motion,
  // the stun wobble, the move and the probe (with avoidance or not).
  void Advance(uint32_t n, int avoid);
  void SetSwim();
  void FreeImages();
};

class QVGeneralissimoActProps : public VKActProps {
 public:
  QV_GENERALISSIMO_FIELDS(VK_FIELD_DECLARE)
  QVGeneralissimoActProps();
};

int32_t QVGeneralissimoActMessageHandler(VKBrick *brick, int32_t code, float *args);

class QVGeneralissimosBlastAct : public VKAct {
 public:
  int32_t m_state = 0;
  uint32_t m_ad = 0;
  QVMove m_move = {};
  int32_t m_colligroups = 0;
  int32_t m_serialnum = 0;  // not used
  VKHandleRef<VKBrick> m_target;
  VKHandleRef<QVGeneralissimoAct> m_parent;  // not read

  ~QVGeneralissimosBlastAct() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnAutoCollision(VKColiInfo *cinfo, int side) override;
  void Explode(VKVect &position, VKVect &direction);
};

#define KW_GENERALISSIMO_FIELDS(X) \
  X(VKPropInt, m_painduration, 200) X(VKPropInt, m_painfadeduration, 100) X(VKPropReal, m_strength, 0.25f)

class KWGeneralissimoAct : public VKAct {
 public:
  KW_GENERALISSIMO_FIELDS(VK_FIELD_DECLARE)
  uint32_t m_ad = 0;
  QVAnim m_anim = {};
  QVMove m_move = {};
  int32_t m_state = 0;

  KWGeneralissimoAct();
  ~KWGeneralissimoAct() override;
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  int Animate();
  // The pain factor at frame n.
  float Pain(uint32_t n) const;
};

class KWGeneralissimoActProps : public VKActProps {
 public:
  KW_GENERALISSIMO_FIELDS(VK_FIELD_DECLARE)
  KWGeneralissimoActProps();
};

using QVGeneralissimoFactory = VKBuiltinBrickFactory<QVGeneralissimo, VKSkeletonModelProps>;
using QVGeneralissimoActFactory = VKActFactoryOf<QVGeneralissimoAct, QVGeneralissimoActProps>;
using QVGeneralissimosBlastActFactory = VKActFactoryOf<QVGeneralissimosBlastAct, VKActProps>;
using KWGeneralissimoActFactory = VKActFactoryOf<KWGeneralissimoAct, KWGeneralissimoActProps>;
extern QVGeneralissimoFactory QVGeneralissimoFactoryInstance;
extern QVGeneralissimoActFactory QVGeneralissimoActFactoryInstance;
extern QVGeneralissimosBlastActFactory QVGeneralissimosBlastActFactoryInstance;
extern KWGeneralissimoActFactory KWGeneralissimoActFactoryInstance;
