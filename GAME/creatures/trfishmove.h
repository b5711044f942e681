// The ambient fish school: an act on a container brick that turns one fish
// model and one impostor sprite of the level into a school of clones. The
// school wanders inside a box around the owner, darts away when the player
// comes near, shows sprites beyond a level-of-detail distance, hides beyond
// a far distance and lets the player eat its fish one at a time.
//
// The clone record and its level-of-detail switching are shared with the
// other ambient creatures (jellyfish, ray).
#pragma once
#include <cstdint>
#include <vector>

#include "GAME/core/creaturekit.h"  // TRRefuse
#include "VK/actlib.h"
#include "VK/vkbricks.h"

class VKCamera;
class VKModel;
class VK3dSprite;
struct VKColiInfo;

// One creature of an ambient group (named apart from the C library's clone()): its model and impostor sprite (the one
// not shown is detached from the tree) and the movement of its current leg.
struct TRClone {
  VKModel *modelp = nullptr;  // null once the creature is eaten or dead
  VK3dSprite *spritep = nullptr;
  int32_t steps = 0;          // frames left in the leg
  VKVect dvi, dv, dvp, dvs;   // home, leg end, leg start, step per frame
  float scale = 0;
  float speed = 0;            // the animation's play speed drawn at activation
};

// --- shared by the ambient creatures ------------------------------------------------

// The game's current camera made the active one; null without a camera.
VKCamera *TRActiveCamera();
// Why the level's sprite and model cannot make an ambient creature
// (missing, not a 3D sprite, not a model, a model without animation act);
// null when they can.
const char *TRPairProblem(VKBrick *sprite, VKBrick *model);
// The width along x of a model's mesh box (0 without a mesh).
float TRModelWidth(VKModel *model);
// The level's source brick made ready for copying: identity local matrix,
// shown.
void TRResetSource(VKBrick *b);
// The model's first act when it is an animation act (morph, compressed or
// difference morph, skeleton animation), else null.
VKAct *TRAnimAct(VKBrick *model);
// The play speed of such an act; SetAnimSpeed writes it, RewindAnim sets its
// clock back to the start.
float GetAnimSpeed(VKAct *anim);
void SetAnimSpeed(VKAct *anim, float speed);
void RewindAnim(VKAct *anim);
// The squared distance between the world positions of two bricks.
float TRDist2(VKBrick *a, VKBrick *b);
// The point between the player's jaws (0.35 x bone 11 + 0.7 x bone 13 of
// the player's skeleton), in the player brick's frame; 0 without a player.
VKVect TRMouthPoint();
// Attaches b at the front of the owner's children unless it is in a tree.
void TRAttachFront(VKBrick *owner, VKBrick *b);
// A new copy of the die-effect brick's template under the player (own
// primitives), turned to lie along the player's body just ahead of it
// (rows (0, -sy, 0), (0, 0, -sz), (sx, 0, 0) from the die brick's own axis
// lengths, at (0, 0, -1.2)); null without player or template.
VKBrick *TRAttachDieEffect(VKBrick *die);

// Shows or hides a group of clones for the squared camera distance d2: 1
// within the far plane (far2), 0 beyond it, -1 when no clone is left. An
// act loaded from the level file keeps its owner resident within the far
// plane and hands it to the automatic-object mechanism beyond it.
int TRCloneRender(VKAct *act, VKBrick *owner, TRClone *c, int n, float d2, float far2);
// Puts the models (toModels) or the sprites of every live clone in the
// tree, carrying the position over with the height offset deltaY x scale.
void TRCloneSwap(VKBrick *owner, TRClone *c, int n, bool toModels, float deltaY);
// The live clone whose model is the collision record's sensor, or null.
TRClone *TRCloneHit(std::vector<TRClone> &clones, const VKColiInfo *info);
// False, with a half-made pair deleted and the record cleared, when a
// clone's model or sprite could not be made (no free object id): the
// creature is left out as if dead.
bool TRCloneMade(TRClone &c);
// Every live clone handed to the frame loop for deletion (the shown brick
// flagged, the other one flagged hidden and attached); the number of dead
// clones.
int TRCloneRelease(VKBrick *owner, TRClone *c, int n, bool modelsShown);

// --- the fish school -----------------------------------------------------------------

#define TR_FISHMOVE_FIELDS(X) \
  X(VKPropID, m_ModelID, 0)   \
  X(VKPropID, m_SpriteID, 0)

#define TR_FISHMOVE_TEMPLATE_FIELDS(X)                                                     \
  X(VKPropReal, m_Spacing, 2.0f)                                                           \
  X(VKPropReal, m_RangeX, 3.0f)                                                            \
  X(VKPropReal, m_RangeY, 3.0f)                                                            \
  X(VKPropReal, m_RangeZ, 3.0f)                                                            \
  X(VKPropReal, m_Speed, 0.005f)       /* the current school speed: the act rewrites it */ \
  X(VKPropReal, m_RotSpeed, 0.005f)                                                        \
  X(VKPropReal, m_Scale, 0.0f)                                                             \
  X(VKPropReal, m_DeltaY, 0.0f)                                                            \
  X(VKPropReal, m_LODFarPlane, 50.0f)                                                      \
  X(VKPropReal, m_FarPlane, 100.0f)                                                        \
  X(VKPropID, m_DieSnd, 0)

class TRFishMoveProps : public VKActProps {
 public:
  VKPropInt m_Number;  // lowered by the eaten fish at every deactivation
  TR_FISHMOVE_FIELDS(VK_FIELD_DECLARE)
  TR_FISHMOVE_TEMPLATE_FIELDS(VK_FIELD_DECLARE)
  TRFishMoveProps();
};

class TRFishMove : public VKAct {
 public:
  TR_FISHMOVE_FIELDS(VK_FIELD_DECLARE)
  VKVect m_CrtPos;      // school centre relative to the owner
  float m_CrtAng = 0;   // heading in the x-z plane
  int32_t m_Steps = 0;  // steps left in the leg
  float m_DAng = 0;
  float m_Y = 0;
  int32_t m_first = 0;  // leader of the leg
  int32_t m_EatenID = 0;
  float m_limX = 0, m_limY = 0, m_limZ = 0;
  float m_range2 = 0;
  int32_t m_stat = 0;   // 0 wandering, 1 alarmed, 2 alarm raised this frame
  int32_t m_DieCount = 0;
  VKBrick *m_Sector = nullptr;
  VK3dSprite *m_Sprite = nullptr;
  VKModel *m_Model = nullptr;
  float m_Farp = 0, m_LodFarp = 0;
  std::vector<TRClone> m_Clones;
  bool m_Stat = true;   // models shown

  ~TRFishMove() override;
  VKActFactory *GetActFactory() override;
  // Builds the school; refused data (no camera, owner no container, model
  // or sprite missing or of the wrong class, model without animation act,
  // no fish, speed not above 0, no template) switches the act off at once.
  void OnActivate() override;
  void Execute() override;
  // The clones deleted, the eaten fish taken off the template's count.
  void OnDeactivate() override;
  // The player's bite of one of the fish.
  void OnAutoCollision(VKColiInfo *info, int side) override;

  int SetRender(float d2, TRFishMoveProps *props);
  void SwapSpr(bool toModels, TRFishMoveProps *props);

 private:
  TRFishMoveProps *Props() const;
  void StartLeg(TRFishMoveProps &t);
  void Move(TRFishMoveProps &t);
};

using TRFishMoveFactory = VKActFactoryOf<TRFishMove, TRFishMoveProps>;
extern TRFishMoveFactory TRFishMoveFactoryInstance;
