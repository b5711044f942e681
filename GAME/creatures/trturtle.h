// Sea turtles: TRTurtleCtrl wanders a turtle in zigzags inside the home box
// of its TRHomeReference brick, pulls it into its shell when charged or
// bumped hard (it sinks, rests on the floor about five seconds and comes
// out again), and lets it follow in a chain: behind the player who sings
// the turtle song, or, for a small turtle, behind a big turtle it meets.
// Chain links are object ids (the player brick or turtle controllers); a
// walk along a chain checks every link and stops at, and clears, one that
// names no live controller.
//
// Headings (m_CrtAng, ay, tay) are angle words from +x toward +z
// (atan2(z, x)); their sums and differences wrap in 32 bits.
#pragma once
#include <cstdint>

#include "GAME/creatures/movclass.h"
#include "GAME/creatures/trlod.h"
#include "VK/vkhandle.h"
#include "VK/vkmoving.h"

class VKSkeletonAnim;

// The home of a creature controller (turtle or manta): its position is the
// home, its template holds the home box, a second home and a map marker.
class TRHomeReference : public VKReference {
 public:
  VKAct *m_Act = nullptr;  // the controller on this brick, set by its activation
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

#define TR_HOMEREFERENCE_FIELDS(X)                                                           \
  X(VKPropBox, m_HomeBox)       /* targets are drawn from it; every activation shrinks it */ \
  X(VKPropID, m_SecondHome, 0)  /* where a manta may move its home */                        \
  X(VKPropID, m_MapActor, 0)    /* placed at a manta's position every frame */

class TRHomeReferenceProps : public VKReferenceProps {
 public:
  TR_HOMEREFERENCE_FIELDS(VK_FIELD_DECLARE)
  TRHomeReferenceProps();
};

class TRTurtleCtrlProps;

class TRTurtleCtrl : public TRLODAct {
 public:
  // States (m_Status).
  enum : int32_t { WANDER = 0, SHELL = 1, RISING = 2, FOLLOW = 3 };

  VKPropID m_OnSonarHit;  // kept, not used
  VKPropInt m_IsSmall;    // copy of the template's: not 0 for a small turtle
  VKVect m_Posw;          // the home: the owner's local translation
  VKVect m_Posf;          // the target relative to m_Posw
  VKVect m_Posi;          // the turtle in the owner's parent frame
  ANGLE m_CrtAng = 0;     // heading
  ANGLE m_AngSpeed = 0;   // turn limit per frame
  ANGLE m_AngSpeedAdd = 0;
  VKBox m_HomeBox{};
  int32_t m_UpDown = 0;   // which quarter of the box the next target comes from
  float m_Speed = 0;      // distance per frame of this leg
  float m_SpeedAdd = 0;
  int32_t m_AutoCount = 0;  // residence countdown; -1 while waiting to leave the view
  int32_t m_Attacker = 0;   // object id of what scared the turtle
  int32_t m_AtGround = 0;   // frames left resting on the floor
  float m_Range = 0, m_Range2 = 0;
  float m_SumAng = 0;       // radians turned during this leg
  int32_t m_Status = RISING;
  int32_t m_Anglim = 0;     // turn limit of the follow step
  float m_AniSpeed = 0;
  int32_t m_Sonar = 0;      // set by the message handler, handled in the next frame
  int32_t m_Death = 0;
  float m_rSpeed = 0;       // the animation's speed at activation
  VKVect m_OldSpeed;
  VKVect m_OldPos;
  int32_t m_Beg = 0;        // sinking frames before the landing check
  VKVect v;                 // follow velocity
  ANGLE ax = 0, ay = 0, tax = 0, tay = 0;
  int32_t m_ChainPrevID = 0;  // the player brick or the controller in front
  int32_t m_ChainNextID = 0;  // the controller behind
  VKHandle m_Anim = 0;        // the model's skeleton animation act, when its first act is one
  VKMovingPart m_OwnPart;     // moves a model that has no moving part of its own
  float m_LegTime = 0;        // the frame time at activation, that of every leg's speed

  TRTurtleCtrl();
  // An owner deleted directly still leaves its chain.
  ~TRTurtleCtrl() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *ci, int side) override;

  void Sonared();
  void Scared();
  // Ends the rest on the floor (only in the shell with a rest running).
  void Restart();
  void SetSkelAnim(int first, int last, int loops, float speed, int start);
  // One frame of sinking under buoyancy and drag.
  void Inertia();

  // --- chains
  // One frame of following `leader` (the player brick or a controller).
  void FollowStep(VKBase *leader);
  // Joins the player's chain: 1, or 0 when already in it.
  int AddToChain();
  // Joins the end of the chain led by the big turtle's controller `papa`.
  void AddToPapaChain(int papa);
  // Leaves the chain, releasing every turtle behind this one.
  void DelChain();

  // The live turtle controller of an id, or null.
  static TRTurtleCtrl *Of(int32_t id);

 private:
  TRTurtleCtrlProps *Props();
  VKSkeletonAnim *Anim() const;
  VKMovingPart *Part();
  // Looks for a big turtle to follow (small turtles while wandering).
  void SeekPapa();
  // Starts following with a fresh follow state and residence time.
  void BeginFollow();
  // The last member of the chain from this controller (stale links cleared).
  TRTurtleCtrl *LastMember();
  float HomeHeight() const;
  VKVect TemplateHome() const;
  int32_t m_InChain = 0;  // 1 once activated, until the release
};

#define TR_TURTLECTRL_FIELDS(X)     \
  X(VKPropReal, m_Scale, 3.0f)      \
  X(VKPropReal, m_Speed, 2.0f)      \
  X(VKPropReal, m_SpeedRange, 0.3f) \
  X(VKPropReal, m_RotSpeed, 15.0f)  \
  X(VKPropReal, m_Damaged, 0.0f)    \
  X(VKPropReal, m_Health, 1.0f)     \
  X(VKPropReal, m_Range, 10.0f)

class TRTurtleCtrlProps : public TRLODActProps {
 public:
  TR_TURTLECTRL_FIELDS(VK_FIELD_DECLARE)
  VKPropInt m_IsSmall, m_LifeTime;
  TRTurtleCtrlProps();
};

// The turtle model's message handler: 'SONR' marks the controller of the
// struck brick's parent (answered 0); other codes -1.
int32_t TRTurtleSonared(VKBrick *brick, int32_t code, float *args);

using TRHomeReferenceFactory = VKBuiltinBrickFactory<TRHomeReference, TRHomeReferenceProps>;
using TRTurtleCtrlFactory = VKActFactoryOf<TRTurtleCtrl, TRTurtleCtrlProps>;
extern TRHomeReferenceFactory TRHomeReferenceFactoryInstance;
extern TRTurtleCtrlFactory TRTurtleCtrlFactoryInstance;
