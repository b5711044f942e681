/*
 * Helpers that step values toward a target, test whether a point is in view, send messages up the
 * brick tree and load whole files. The steppers keep no state: the caller owns the value, passes
 * it by reference and calls again until it arrives. JQGetFile first measures the file through
 * JQGetFileSize, then opens it a second time to read it. Its buffer belongs to the caller, who
 * frees it with delete[].
 */
#include "GAME/tropical.h"

#include <cmath>

#include "GAME/ctrlmisc.h"
#include "GAME/trutil.h"
#include "VK/vkfile.h"
#include "VK/vkfsys.h"
#include "VK/vkgame.h"

void Fordul(float target, float &angle, float step) {
  float d = AngleDist(angle, target);
  // Landing exactly on the target within one step keeps the angle from swinging around it.
  if (std::fabs(d) <= step)
    angle = target;
  else if (d > 0)
    angle += step;
  else
    angle -= step;
}

// The goal w is the angle distance divided by oszto. mit moves toward it by step, lands on it when
// closer than that, and is then limited to max either way. The result is 1 only when mit ends at
// w, so a w of 0.5 with a max of 0.3 keeps returning 0.
int Fordul2(float target, float &mit, float step, float max, int oszto) {
  float w = AngleDist(mit, target) / (float)oszto;
  if (w + step <= mit)
    mit -= step;
  else if (mit <= w - step)
    mit += step;
  else
    mit = w;
  if (mit > max)
    mit = max;
  else if (mit < -max)
    mit = -max;
  return mit == w ? 1 : 0;
}

float AIMER(float target, float &src, int divisor, float tolerance) {
  if (src == target) return 0.0f;
  float d = target - src;
  // Dividing alone would only creep closer, so the tolerance ends the approach. From 0 to 10 with
  // divisor 4, src becomes 2.5 and 7.5 is returned.
  if (std::fabs(d) < tolerance)
    src = target;
  else
    src += d / (float)divisor;
  return target - src;
}

float AIMER(float target, float &src, int divisor, float tolerance, float maxstep) {
  if (src == target) return 0.0f;
  float d = target - src;
  if (std::fabs(d) < tolerance) {
    src = target;
  } else {
    float s = d / (float)divisor;
    // The cap keeps the sign of the step: from 0 to 10 with divisor 4 and maxstep 1, src moves by
    // 1, not 2.5.
    if (std::fabs(s) < maxstep)
      src += s;
    else if (s < 0)
      src -= maxstep;
    else
      src += maxstep;
  }
  return target - src;
}

int DetectSomething(VKMatrix &myabsmat, VKVect &vrel, float tav, float dang, int coli, VKBrick *exc) {
  // A tav of 0 turns the distance limit off.
  if (tav != 0.0f && vrel.GetLength() > tav) return 0;
  VKVect v;
  // The offset is turned into the matrix's own frame, so both angles are measured from where it
  // faces.
  myabsmat.TransposedTrf(vrel, v);
  float pitch, heading;
  v.GetAngle(pitch, heading);
  if (std::fabs(pitch) > dang || std::fabs(heading) > dang) return 0;
  if (!coli) return 1;
  VKVect from = myabsmat.t;
  VKVect to = from;
  to.x += vrel.x;
  to.y += vrel.y;
  to.z += vrel.z;
  if (!vkpGame) return 1;
  // The result is inverted: a hit on the line means not detected.
  return vkpGame->CheckLineAttacking(from, to, 1, exc, VKCOLI_SEARCH, 14) ? 0 : 1;
}

void GetRotAngles(VKMatrix &a, VKMatrix &b, float &x, float &y, float &z) {
  VKMatrix r;
  r.TransposedTrf(b, a);
  r.GetRotation(x, y, z);
}

// The search begins with pB itself, and the nearest actor's answer is returned; -2 means none was
// found.
int JQMessage(VKBrick *pB, int code, float *data) {
  for (VKBrick *b = pB; b; b = b->GetParent())
    if (b->IsDerivedFrom(TRActorFactoryInstance.m_nType)) return b->Message(code, data);
  return -2;
}

// The files are named by level data, so they are read through the game's
// file system (the disc), never the host's.
int JQGetFileSize(const char *name) {
  VKFileSystem *fs = vkpGame ? vkpGame->GetFileSystem() : nullptr;
  if (!fs || !name) return 0;
  VKFile *f = fs->OpenFile(name);
  if (!f) return 0;
  int size = 0;
  char block[256];
  int length = f->GetLength();
  while (size < length) {
    int n = length - size < 256 ? length - size : 256;
    // Reading every block proves the file readable: 600 bytes go as 256, 256 and 88. A failure
    // gives size 0 but still reaches CloseFile.
    if (!f->Read(block, n)) {
      size = 0;
      break;
    }
    size += n;
  }
  fs->CloseFile(f);
  return size;
}

char *JQGetFile(const char *name) {
  int size = JQGetFileSize(name);
  if (size <= 0) return nullptr;
  // No null checks are needed here, since a positive size means the game and its file system were
  // there.
  VKFileSystem *fs = vkpGame->GetFileSystem();
  VKFile *f = fs->OpenFile(name);
  if (!f) return nullptr;
  // The extra zero byte lets text be used as a C string. An empty file gave null above.
  char *buf = new char[(size_t)size + 1];
  buf[size] = 0;
  int ok = f->Read(buf, size);
  fs->CloseFile(f);
  if (!ok) {
    delete[] buf;
    return nullptr;
  }
  return buf;
}
