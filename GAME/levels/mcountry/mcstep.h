// The frame tail that the skinned characters of the machine-country,
// meeting and hermit stages share (the resistance characters, the stage
// sharks, the shooting enemy, the hermit), and the small lookups they use.
//
// A character is an animation act (VKSkeletonAnim) on a creature brick
// whose first child is the skinned model. After its state step the act
// sets its clip speed (m_rSpeed) and calls JQMcCreatureTail, which in
// this order:
//  1. advances the act's key time by the clip speed; once the time reaches
//     m_nLast + 1 it wraps back by m_nLast - m_nFirst + 1; the model is
//     posed at that time (InterpolateTime);
//  2. blends the turning poses with the skeleton's quaternion step: toward
//     the side key with weight yaw rate / maxford, then toward the up key
//     with pitch rate / maxford when pitching up, or toward the down key
//     with -pitch rate / maxford when pitching down; with maxford 0 the
//     weights are 0 and no pose is blended. Bones, vertices and normals are
//     written to the mesh;
//  3. moves the owner's local matrix (JQMC_ROOT_OWNER) or the model's local
//     matrix (JQMC_ROOT_MODEL) by the skeleton's root translation, or
//     neither, and lets the actor move (VKActor::Move);
//  4. puts a character above the water surface on it: the surface is the
//     height of the first object of the game state's "m_air" list (its
//     world or its local matrix as asked; with airStage not 0 only when the
//     world's stage number is airStage), otherwise the water level at the
//     character (QVWaterLevel; 1000000 means no water). An "m_air" id whose
//     object is gone counts as an empty list;
//  5. pushes it out of the background (BgrExclude, group 1) when asked, and
//     re-reads its position;
//  6. gives the model's moving part the velocity (position - previous
//     position + root translation) / vkActFrameTime and starts its step.
#pragma once
#include <cstdint>

#include "VK/vkmath.h"

#include "VK/vkbrick.h"

class JQMoving;
class TRActor;
class VKAct;
class VKSkeletonAnim;
class VKSkeletonModel;
class VKBrick;
class VKPath;
class VKPrim;

enum : int32_t { JQMC_ROOT_NONE = 0, JQMC_ROOT_OWNER = 1, JQMC_ROOT_MODEL = 2 };

struct JQMcTail {
  float maxford = 0;                  // turn-rate limit: the divisor of the pose weights
  int32_t side = 0, up = 0, down = 0; // keys of the turning poses
  int32_t root = JQMC_ROOT_OWNER;     // where the root translation goes
  int32_t airStage = 0;               // the "m_air" surface only on this stage (0: any)
  bool airWorld = true;               // the "m_air" height from the world matrix (else local)
  bool exclude = true;                // BgrExclude after the move
  bool normals = true;                // the normals recomputed after skinning
};

// The tail of one executed frame (above).
void JQMcCreatureTail(VKSkeletonAnim *act, TRActor *owner, VKSkeletonModel *model, const JQMcTail &how);

// Steps 1 and 2 alone: the time advanced and wrapped, the model posed and
// bent, its bones, vertices and normals written.
void JQMcPose(VKSkeletonAnim *act, VKSkeletonModel *model, float yawRate, float pitchRate, const JQMcTail &how);

// The start every skinned character makes at activation: the act refuses
// (creaturekit.h) without a creature brick or a skinned model as its first
// child; else skinning begins, the act's time is its first key (the model
// at that key, fraction 0), the act becomes the owner's main act with the
// handler, the actor takes its motion state from its matrix, its speed
// and yaw rate are 0 and its lowest speed -maxspeed. 1 when started.
int JQMcStart(VKSkeletonAnim *act, VKMsgHandler *handler, float maxspeed);
// The same with the skinned model found by the act (refused when null).
int JQMcStart(VKSkeletonAnim *act, VKMsgHandler *handler, float maxspeed, VKSkeletonModel *model);
// The model's moving part starts from rest (MovingInit, state 3).
void JQMcMovingInit(TRActor *owner, VKSkeletonModel *model);

// The obstacle look-ahead of the characters: CheckBackground(1, ahead,
// side); on an obstacle the avoidance counter becomes `frames` and the
// turn rates are eased toward the free side with Fordul2(+-maxford, rate,
// maxford / 4, maxford, 4): obstacle bit 2 yaw -, else bit 1 yaw +; bit 8
// pitch -, else bit 4 pitch +. With all four rays blocked (TR_OBST_ALL)
// the turn is allTurn x maxford and its step allStep x maxford. The
// obstacle mask.
int JQMcAvoid(TRActor *owner, JQMoving &move, int32_t frames, float maxford, float ahead, float side,
              float allTurn = 1.0f, float allStep = 0.25f);

// The world's stage number (VKWorld "m_stage"), 0 without a world.
int32_t JQMcStage();
// The owner's first child as a skinned model, or null.
VKSkeletonModel *JQMcModel(VKBrick *owner);
// The owner as a creature brick, or null.
TRActor *JQMcActor(VKBrick *owner);
// The player brick's world position, the origin without a player.
VKVect JQMcPlayerPos();
// The level's dialogue n of the stage, every request traced:
// JQStartLevelDialog(n, true) (jqcsap.h).
void JQMcDialog(int32_t n);
// Task n done (XQTaskMan::TaskDone(n, -1)); nothing without a task manager.
void JQMcTask(int32_t n);
// A chirp: chatter sample 31 or 33 of the dialogue brick.
void JQMcChirp(int32_t sample);
// The bite of a lunging creature o into the actor hit: the bite bit (0x10)
// of o's attacking primitive ap cleared, so that a lunge bites once (the
// primitive groups recalculated), then a push along o's heading of 3 x its
// speed (message 12) and 'DAMG' {1.0} to hit.
void JQMcBite(TRActor *o, VKPrim *ap, TRActor *hit);
