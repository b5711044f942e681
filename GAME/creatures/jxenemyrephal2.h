// The flying-fish school on a path (JXRepHal2).
//
// The owner brick carries two model children with meshes of the same
// vertex order: the first is the flying shape, the second the swimming
// shape. At activation the act keeps both sets of vertex positions, marks
// the flying-shape brick for deletion and turns the swimming-shape brick
// into the first fish; the others are new bricks made from its template as
// the owner's last children. Every fish starts at path point "fp" with an
// offset of its own across the path (the first fish none) and follows the
// looping path segment by segment, wagging on a sine wave while it swims.
// The "jumppoints" list (ascending point indices ended by -1) is taken in
// pairs: reaching the point before a pair's first entry starts a leap
// ("flyspeed", the wave dying out, the flying shape shown from the next
// point on), reaching the point before its second entry ends it (the
// swimming shape back in the next frame, a splash of "matid" when set).
//
// The path is read at level start into the template, from the path
// template whose object id "pathid" holds (a plain integer: level loading
// does not redirect it), in the frame of the owner's template.
//
// Properties are template-only and read on every use. The act refuses
// (creaturekit.h) without a path of at least two points, with "fp" or
// "fp" + 1 outside the path, with "fishnum" below 1, without the two
// shape models with meshes (the flying one with at least the swimming
// one's vertices), and at any activation after its first one: the first
// start has used up the flying-shape brick and made the fish. The shape
// changes are traced:
//   JXRepHal2 ID fish I flies|swims in frame N
#pragma once
#include <cstdint>
#include <vector>

#include "GAME/creatures/movclass.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class VKModel;

#define JX_REPHAL2_FIELDS(X)                   \
  X(VKPropInt, fishnum, 10)                    \
  X(VKPropReal, swimspeed, 0.4f)               \
  X(VKPropReal, flyspeed, 0.7f)                \
  X(VKPropAngle, rotaccel, 0.008726646f)       \
  X(VKPropReal, boxx)                          \
  X(VKPropReal, boxy)                          \
  X(VKPropReal, boxz)                          \
  X(VKPropInt, pathid, 0)                      \
  X(VKPropReal, wavefreq, 0.1f)                \
  X(VKPropAngle, maxbias, 0.2617994f)          \
  X(VKPropIntArray, jumppoints)                \
  X(VKPropResource, matid)                     \
  X(VKPropInt, fp, 0)

class JXRepHal2 : public VKAct {
 public:
  enum : int32_t { SWIM = 0, LEAP = 1 };
  enum : int32_t { SWIMSHAPE = 2, LEAPBEGUN = 3, FLYSHAPE = 4, LEAPENDED = 5 };

  struct Fish {
    MovClass mov;
    VKVect irany;       // the current segment, from the point passed to the next
    VKVect irany2;      // its unit vector
    VKVect r;           // the fixed offset from the path
    int32_t lastpoint = 0;
    int32_t state = SWIM;
    float xbias = 0;    // wave phase, radians
    int32_t nextjp = 0; // index in "jumppoints" of the next entry looked for
    int32_t animstate = SWIMSHAPE;
    float wavefreq = 0; // this fish's phase step per frame
    VKHandleRef<VKBrick> brick;  // the fish brick
  };

  std::vector<Fish> rs;
  std::vector<VKVect> m_repvertex;  // the flying-shape positions
  std::vector<VKVect> m_uszvertex;  // the swimming-shape positions
  VKHandleRef<VKModel> m_uszmodel;  // the first fish
  int32_t m_vertpossize = 0;        // bytes of one set of positions
  int32_t m_started = 0;            // 1 once an activation has made the fish

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;

 private:
  void Shape(VKModel *m, const std::vector<VKVect> &shape, int32_t i, const char *what);
};

class JXRepHal2Props : public VKActProps {
 public:
  JX_REPHAL2_FIELDS(VK_FIELD_DECLARE)
  float szorzo = 0.07f;        // share of the sideways distance made up per swimming frame
  std::vector<VKVect> pathp;   // the path points in the owner's frame
  int32_t pathpnum = 0;

  JXRepHal2Props();
  // The path points read from the path template into the owner's frame.
  void OnStart() override;
  void OnStop() override;
};

using JXRepHal2Factory = VKActFactoryOf<JXRepHal2, JXRepHal2Props>;
extern JXRepHal2Factory JXRepHal2FactoryInstance;
