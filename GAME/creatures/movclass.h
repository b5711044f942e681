// The steering record MovClass that creature acts embed by value (forward
// speed, pitch/heading/roll with their rotation speeds, one frame's step
// toward a direction or a point per call), the push-out operations that move
// a brick out of what the last collision test found, wall walking, a
// rotation about an axis, Catmull-Rom and Hermite curves with their debug
// drawers, the approach step Kozelit, and the integer angle word ANGLE.
//
// Everything works per executed frame: speeds are units per frame, turn
// rates radians per frame; nothing reads the frame time.
#pragma once
#include <cstdint>

#include "GAME/core/creaturekit.h"
#include "VK/vkmath.h"

class VKBrick;

// Radians as an angle word: the product with 2^32 / (2 pi) truncated toward
// zero and wrapped into 32 bits (whole turns beyond the range of a 64-bit
// integer wrap the same way; not-a-number gives 0).
ANGLE RadToANGLE(float radians);
// An angle difference folded by whole turns into -pi (inclusive) to pi
// (exclusive), through the angle word.
float WrapAngle(float radians);

// Moves value toward target by at most step: when |target - value| <= step
// the value becomes the target and the result is 1, else it moves by exactly
// the step and the result is 0.
int Kozelit(float target, float &value, float step);

class MovClass {
 public:
  // Every field starts at 0 (v the zero vector), so a record embedded in an
  // act made by its factory reads defined values before the act sets its
  // limits; Init resets only the fields it names.
  int flags = 0;          // bit 0: the last TurnToDir2/3 ended with both rotation speeds 0
  float speed = 0;        // forward speed
  VKVect v;               // velocity, kept for the embedding act
  float maxspeed = 0;     // speed limit; the forward step of WalkOnTheWall
  VKAngle rotxspeed = 0;  // pitch rotation speed
  VKAngle rotyspeed = 0;  // heading rotation speed
  VKAngle rotzspeed = 0;  // roll rotation speed
  VKAngle maxrotspeed = 0;
  float accel = 0;        // speed change per frame
  VKAngle rotaccel = 0;   // rotation speed change per frame (a proportion in CalcOptRotSpeed2)
  VKAngle xang = 0, yang = 0, zang = 0;  // pitch, heading, roll
  VKAngle xangdist = 0, yangdist = 0;    // pitch and heading still to turn
  float rotmul = 0;       // damping of the rotation speeds in TurnToDir

  void Init();
  // Pitch, heading and roll of the brick's world matrix (of the matrix).
  void CalcAngles(VKBrick *brick);
  void CalcAngles(VKMatrix &m);

  // The speed laws; only the result argument is written.
  void CalcOptRotSpeed(float angle, float &out);
  void CalcOptRotSpeed2(float angle, float &out);
  void CalcOptSpeed(float distance, float endspeed, float &out);

  // One frame's turn of xang, yang toward an absolute direction.
  void TurnToDir2(VKVect &dir);
  void TurnToDir3(VKVect &dir);
  // One frame's turn from the current direction toward the target direction
  // with braking and damping.
  void TurnToDir(VKVect &current, VKVect &target);
  // Rotation speeds toward a direction in the creature's own frame.
  void CalcRotSpeedR(VKVect &dir);
  void GoToPos(VKVect &pos, VKVect &target, float endspeed);
  // 1 when within twice accel of the target, else 0.
  int GoToPosDir(VKVect &pos, VKVect &dir, VKVect &target, float endspeed);
  void GoToPosDir2(VKVect &pos, VKVect &dir0, VKVect &target, VKVect &dir1, float endspeed, float len0, float len1,
                   float t);

  // Wall walking of a top-level brick.
  int WalkOnTheWall(VKBrick *brick);
  int Kizar(VKBrick *brick, VKVect &normal, int mode);
  void Tart(VKBrick *brick, VKVect &normal);

  // The rotation by angle about the unit axis (table sine and cosine),
  // translation zero.
  static VKMatrix SetAxisRot(VKVect &axis, float angle);
  // Push-outs after the collision test each makes itself (side 1: the brick
  // is the attack side).
  static void Exclude(VKBrick *brick, int side, float bounce);
  static void SimpleExclude(VKBrick *brick, int side);
  // Up to four tests against group 1, each hit pushed out by Exclude(.., 1,
  // bounce); 1 when at least one hit.
  static int BgrExclude(VKBrick *brick, float bounce);

  // Curves; only x, y, z of the result are written.
  static void GetSplinePosition(VKVect &p0, VKVect &p1, VKVect &p2, VKVect &p3, float t, VKVect &out);
  static void GetSplineSpeed(VKVect &p0, VKVect &p1, VKVect &p2, VKVect &p3, float t, VKVect &out);
  static void GetHermiteSplinePosition(VKVect &p0, VKVect &m0, VKVect &p1, VKVect &m1, float t, VKVect &out);
  static void GetHermiteSplineSpeed(VKVect &p0, VKVect &m0, VKVect &p1, VKVect &m1, float t, VKVect &out);
  static void GetHermiteSplineAccel(VKVect &p0, VKVect &m0, VKVect &p1, VKVect &m1, float t, VKVect &out);
  // Does nothing: the result is left as it was.
  static void GetHerimteSplineLength(VKVect &, VKVect &, VKVect &, VKVect &, float, float, float &) {}
};

// Two-pass push-out of a brick from what its attack primitives touch in the
// groups; 0 when nothing is touched.
int GenExclude(VKBrick *brick, int groups);
// Debug drawing of a curve as n arrows.
void SHOSPLINE(VKVect &p0, VKVect &p1, VKVect &p2, VKVect &p3, int n);
void SHOHERMITESPLINE(VKVect &p0, VKVect &m0, VKVect &p1, VKVect &m1, int n);
