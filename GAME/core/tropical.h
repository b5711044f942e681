// Free helpers that creature, machine and level acts call from their frame
// steps and collision handlers: easing of angles and values (Fordul,
// Fordul2, AIMER), a sight test, turning angles between two matrices, a
// message to the nearest creature brick and a whole-file reader.
//
// Every step is per call: the caller calls once per executed frame and
// nothing here scales by the frame time.
#pragma once
#include <cstdint>

#include "VK/vkbrick.h"
#include "VK/vkmath.h"

// Turns `angle` toward `target` the short way by at most `step`; within a
// step it lands on the target. The angle is not folded back into one turn.
void Fordul(float target, float &angle, float step);
// Moves the rate `mit` toward the wanted value w = (signed angle from mit to
// target) / oszto by `step` (to w itself within a step), then clamps it to
// +-max. 1 when the result equals w exactly.
int Fordul2(float target, float &mit, float step, float max, int oszto);
// Moves src a divisor-th of the way to target (onto it when nearer than the
// tolerance); the difference left, 0 with no change when already there.
float AIMER(float target, float &src, int divisor, float tolerance);
// The same, the move limited to exactly maxstep when the fraction is not
// smaller than it.
float AIMER(float target, float &src, int divisor, float tolerance, float maxstep);
// One step of easing a held creature's axes toward a frame whose Z and Y
// rows are zt and yt: with f = (1 - Zz / 2) x 0.2 (Zz the z of m's Z row),
// Z and Y move the share f of the way (their w taken as 0), Z is
// normalised, X = Y x Z normalised, Y = Z x X; the three rows' x, y, z are
// written into m (their w and the translation kept).
void TREaseAxes(VKMatrix &m, const VKVect &zt, const VKVect &yt);

// 1 when the offset vrel lies within `tav` (0: any distance) and within
// +-dang of pitch and of heading in the matrix's own axes and, with `coli`
// set, the segment from the matrix's translation along vrel hits no sensor
// primitive of group set 1 (exc skipped).
int DetectSomething(VKMatrix &myabsmat, VKVect &vrel, float tav, float dang, int coli, VKBrick *exc);
// The Euler angles of the rotation of b relative to a.
void GetRotAngles(VKMatrix &a, VKMatrix &b, float &x, float &y, float &z);
// The message to the first creature brick (TRActor) from pB up through its
// parents, pB first; -2 when there is none.
int JQMessage(VKBrick *pB, int code, float *data);
// The size of a file of the game's file system; 0 when it cannot be read.
int JQGetFileSize(const char *name);
// A file's whole contents with a zero after them, owned by the caller
// (delete[]); null for a missing, unreadable or empty file.
char *JQGetFile(const char *name);

// 1 when the first collision test of the last BgrExclude call found a hit.
extern int BgrExcludeFlag;
// Pushes the brick out of what its attack primitives hit (groups `setbit`):
// once along the contact normal, then, when it still hits, back along its
// step. World positions go into the local translation as they are. The
// local translation.
VKVect BgrExclude(VKBrick *brick, int setbit);
// The vector that separates the two spheres of the last contact (moving the
// attacker by it makes them just touch); 0 with v unchanged when either
// primitive is no sphere, or the centres coincide.
int SphereExclude(VKVect *v);
// Turns the brick about its own X axis so that its -Z side faces the
// active camera.
void TurnXToCam(VKBrick *brick);
// The level's side camera (the game state's "m_sidecam"; its on flag is the
// camera's m_nRatio): switched on by the first call with the player within
// 30 units of the point, then kept at its offset from the player each call.
void SideCamOn(VKVect &point);
void SideCamOff();
// Places the side camera so that the player and the point are framed side
// by side.
void SideCamForTwo(VKVect &point);

class VKMesh;
class VKModel;
class VKCacheID;
// The cache index of the material named `name`, 0 when there is none.
int GetTextureID(const char *name);
// Points the first slot of the model's mesh that holds the material oldName
// at newName; the slot's index, -1 when the mesh, its slots, either
// material or such a slot is missing.
int ChangeTexture(VKModel *model, const char *oldName, const char *newName);
// The first material slot of the model's mesh holding the cache index, or null.
VKCacheID *GetVKCacheFromID(VKModel *model, int id);
// The active texture phase of one material of a mesh (0 for a phase out of
// range); nothing for a missing mesh or a slot out of range.
void setmaterial(VKMesh *mesh, int slot, int phase);

// How ExplodeToParts throws a model's bricks.
struct expcfg {
  float speedx;          // speed of each part away from the model's centre, per frame
  float speedy;          // added to every part's vertical velocity
  float grav;            // taken from the vertical velocity each frame
  int life;              // lifetime of a part in milliseconds
  float rot;             // largest yaw spin per frame
  VKBrick *fustemit;     // smoke copied onto every part; null: the game state's
  int8_t nocolli;        // 1: the parts collide with nothing
  int8_t exptype;        // explosion preset started at the model
  int8_t explink;        // its link mode
  int8_t rootremains;    // 1: the model's root brick stays where it is
  int8_t putprim;        // 1: every part gets a small attacking sphere
  int8_t collieff;       // explosion preset of a part that hits something; -1 none
  int16_t flags;         // bit 0: no smoke at all
};
// The default throw: 0.2 apart, gravity 0.01, 3 s, explosion 0 linked by 3.
extern expcfg defexp;
// Throws every brick of the model's subtree away with a JQThrow act (the
// root too unless rootremains) and starts the explosion preset at the
// model; null takes defexp.
void ExplodeToParts(VKModel *pm, expcfg *ep);

class VKPath;
// Debug walks: the models lit by the dynamic lights of the set (written to
// the empty debug print), and arrows along a path's points.
void CollectDynamicLight(int32_t set);
void DrawPath(VKPath *path);
