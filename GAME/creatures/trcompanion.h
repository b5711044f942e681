// The companion creatures' side quests and two small level acts:
//  - the turtle rescue: TRBabyTurtle watches the three guard sharks and
//    drives the held turtle, TRBabyDaroder moves the baby dolphin and hands
//    out the turtle song, TRSharkDaroder stages the meeting at the jump spot
//    and hands out the shark song, TurtleScare sends a turtle into its shell
//    while it is active;
//  - the fishing quest: TRCrazyFish swims a loop of waypoints and can be
//    carried in the player's mouth, TRFisherDaroder judges where the player
//    brought it;
//  - TRBarracuda calms or rouses a group of enemy fish when the player comes
//    near; TRZLamp holds a lamp's values for the level.
//
// Quest progress lives in the player's songs word (DolphCtrl::
// m_SongsFriends); these acts only set bits in it and save the word as
// "Songs" after each change. A dolphin's next dialogue is its dialogue
// actor's variable in the dialogue driver. Acts and controllers these acts
// keep from frame to frame are kept as object handles and resolved with a
// class test each time; one that is gone skips its step.
#pragma once
#include <cstdint>

#include "GAME/dialog/dialog.h"
#include "VK/actlib.h"
#include "VK/vkhandle.h"

class DelfinAnim;
class TRTurtleCtrl;
class TRCrazyFishProps;
struct VKColiInfo;

// Bits of the songs word the companion acts use.
enum : int32_t {
  TRSONG_FISH = 0x1,
  TRSONG_SCHOOL_FOLLOWS = 0x2,
  TRSONG_SHARK = 0x4,
  TRSONG_SHARK_MET = 0x8,
  TRSONG_TURTLE = 0x40,
  TRSONG_GUARDS_GONE = 0x10000,
  TRSONG_BABY_MET = 0x20000,
  TRSONG_SCHOOL_HARMFUL = 0x1000000,
};

// --- the turtle rescue ------------------------------------------------------------

class TRBabyTurtle : public VKAct {
 public:
  VKHandle m_TurtCtrl = 0;  // the turtle controller, found on the first frame
  int32_t m_Status = 0;     // 0 guards present, 1 turtle free
  int32_t m_Tug = -1;       // -1 not started, 1 toward the baby dolphin, 0 toward the shark dolphin
  int32_t m_Count = 0;      // frames left until the next tug switch
  int32_t m_YMod = 0;       // 1 once the turtle's home height was lowered
  int32_t m_Started = 0;    // 1 after the first frame

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;

 private:
  TRTurtleCtrl *Turtle() const;
  // Aims the turtle at the owner of the dolphin act `id` and plays that
  // act's template's turtle sound.
  void TugToward(int32_t id);
};

#define TR_BABYTURTLE_FIELDS(X) \
  X(VKPropID, m_Shark1)         \
  X(VKPropID, m_Shark2)         \
  X(VKPropID, m_Shark3)         \
  X(VKPropID, m_Baby)           \
  X(VKPropID, m_Double)         \
  X(VKPropID, m_TurtleRef)

class TRBabyTurtleProps : public VKActProps {
 public:
  TR_BABYTURTLE_FIELDS(VK_FIELD_DECLARE)
  float m_TugTime = 20.0f;  // seconds between tug switches
};

class TRBabyDaroder : public VKAct {
 public:
  VKHandle m_TurtCtrl = 0;
  VKHandle m_DaroderAct = 0;  // the baby dolphin's DelfinAnim
  void *m_BabyTurt = nullptr;  // not used
  int32_t m_PosNum = 0;        // guard sharks left (1 or 2), 0 before
  int32_t m_EndPos = 0;        // progress marker: 0, then "m_EndPos2", then "m_EndPos1"
  int32_t m_DialSet = 0;       // 1 while a talk is being handled

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  DelfinAnim *Dolphin() const;
};

#define TR_BABYDARODER_FIELDS(X) \
  X(VKPropID, m_TurtleRef)       \
  X(VKPropID, m_DaroderAct)      \
  X(VKPropID, m_EndPos)          \
  X(VKPropID, m_EndPos2)         \
  X(VKPropID, m_EndPos1)         \
  X(VKPropID, m_TurtSong)        \
  X(VKPropDialogList, m_Dialog1)

class TRBabyDaroderProps : public VKActProps {
 public:
  TR_BABYDARODER_FIELDS(VK_FIELD_DECLARE)
  int32_t m_FirstZuvoNear = 0;  // 1 once the player first came near (for the level's life)
};

class TRSharkDaroder : public VKAct {
 public:
  VKHandle m_DaroderAct = 0;
  int32_t m_DialSet = 0;  // 0 idle, 1 a talk is handled, 2 the jump-spot talk runs
  int32_t m_Target = 0;   // 1 while the jump spot is armed

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  DelfinAnim *Dolphin() const;
};

#define TR_SHARKDARODER_FIELDS(X) \
  X(VKPropID, m_DaroderAct)       \
  X(VKPropDialogList, m_Dialog1)  \
  X(VKPropID, m_Jump)             \
  X(VKPropID, m_TurtSong)

class TRSharkDaroderProps : public VKActProps {
 public:
  TR_SHARKDARODER_FIELDS(VK_FIELD_DECLARE)
};

class TurtleScare : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
};

class TurtleScareProps : public VKActProps {
 public:
  VKPropID m_Turtle;
};

// --- the fishing quest ---------------------------------------------------------------

class TRCrazyFish : public VKAct {
 public:
  VKBrick *m_Parent = nullptr;  // the owner model
  VKVect m_Posf;                // current target: waypoint plus start position
  VKVect m_Posi;                // the position expected after this frame's step
  VKVect m_Posw;                // start position: origin of the waypoints and the box
  float m_CrtAng = 0, m_CrtAngx = 0;  // heading and pitch
  float m_AngSpeed = 0;         // largest turn per frame
  float m_Speed = 0;            // step per frame of the current leg
  float m_Speedl = 0;           // base speed per second, also the arrival distance
  int32_t m_CtrPoint = 0;       // current waypoint, 0 before the first
  int32_t m_Status = 0;         // 0 free, 1 carried by the player
  VKBox m_Box{};                // the delivery box in the world
  int32_t sens_gr = 0, att_gr = 0;  // the primitives' groups while carried

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *ci, int side) override;
  // Releases a carried fish back into the water, toward the next waypoint
  // it can reach.
  void Escape(TRCrazyFishProps *t);
  // Whether the owner's world position lies strictly inside m_Box.
  bool InBox() const;
};

#define TR_CRAZYFISH_FIELDS(X)                                                                        \
  X(VKPropInt, m_PointNum, 21)                                                                        \
  X(VKPropVectList, m_Positions)     /* waypoints relative to the start; entry 0 is never a target */ \
  X(VKPropReal, m_Radius, 100.0f)                                                                     \
  X(VKPropReal, m_Speed, 10.0f)                                                                       \
  X(VKPropReal, m_SpeedRange, 0.3f)                                                                   \
  X(VKPropReal, m_AngSpeed, 90.0f)                                                                    \
  X(VKPropReal, m_DirRandom, 0.5f)                                                                    \
  X(VKPropReal, m_Scale, 1.0f)                                                                        \
  X(VKPropBox, m_Box)

class TRCrazyFishProps : public VKActProps {
 public:
  TR_CRAZYFISH_FIELDS(VK_FIELD_DECLARE)
  TRCrazyFishProps();
};

class TRFisherDaroder : public VKAct {
 public:
  VKHandle m_CrazyAct = 0;
  VKHandle m_DaroderAct = 0;
  void *m_DaroderActProps = nullptr;  // not used
  float m_Range2 = 0;
  int32_t m_Count = 0;
  int32_t m_Status = 0;     // 0 waiting, 1 talking or checking, 2 finishing
  int32_t m_CrtDialog = 0;  // the dolphin's dialogue when the fish was caught
  float m_OldSpeed = 0;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
};

#define TR_FISHERDARODER_FIELDS(X) \
  X(VKPropID, m_CrazyAct)          \
  X(VKPropID, m_DaroderAct)        \
  X(VKPropID, m_ChirpSnd)          \
  X(VKPropReal, m_Range)           \
  X(VKPropDialogList, m_Dialog1)

class TRFisherDaroderProps : public VKActProps {
 public:
  TR_FISHERDARODER_FIELDS(VK_FIELD_DECLARE)
  VKPropDialogActorList m_ChangerDial;  // not read
};

// --- barracuda and lamp -----------------------------------------------------------------

class TRBarracuda : public VKAct {
 public:
  VKBrick *m_DDAct = nullptr;  // the enemy group, looked up every frame
  VKHandle m_Path = 0;         // kept, not read
  float m_Range2 = 0;
  VKBrick *m_Parent = nullptr;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;

 private:
  int32_t m_Mode = 0;  // what the last trigger did: 1 calmed, 2 roused
};

#define TR_BARRACUDA_FIELDS(X) \
  X(VKPropID, m_Path)          \
  X(VKPropID, m_DDAct)         \
  X(VKPropReal, m_Range)

class TRBarracudaProps : public VKActProps {
 public:
  TR_BARRACUDA_FIELDS(VK_FIELD_DECLARE)
};

class TRZLamp : public VKAct {
 public:
  VKPropID m_DynamicLamp;
  float m_MaxIntens = 0;  // not used
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
};

#define TR_ZLAMP_FIELDS(X)   \
  X(VKPropReal, m_Intensity) \
  X(VKPropReal, m_Range)     \
  X(VKPropInt, m_Color)

class TRZLampProps : public VKActProps {
 public:
  TR_ZLAMP_FIELDS(VK_FIELD_DECLARE)
  VKPropID m_DynamicLamp;
};

// --- shared -----------------------------------------------------------------------------

// Sets bits in the songs word and saves it as "Songs" when they change it.
void TRLearnSong(int32_t bits);
// The dialogue actor's variable (the actor's next dialogue); 0 without a
// driver or for an actor outside its table.
int32_t TRDolphinDialog(const DelfinAnim *d);
// Writes the dolphin's next dialogue; nothing without a driver or for an
// actor outside its table.
void TRSetDolphinDialog(const DelfinAnim *d, int32_t dialog);

#define TR_COMPANION_FACTORIES(X) \
  X(TRBabyTurtle)                 \
  X(TRBabyDaroder)                \
  X(TRSharkDaroder)               \
  X(TurtleScare)                  \
  X(TRCrazyFish)                  \
  X(TRFisherDaroder)              \
  X(TRBarracuda)                  \
  X(TRZLamp)
#define TR_COMPANION_DECLARE(Cls) extern VKActFactoryOf<Cls, Cls##Props> Cls##FactoryInstance;
TR_COMPANION_FACTORIES(TR_COMPANION_DECLARE)
#undef TR_COMPANION_DECLARE
