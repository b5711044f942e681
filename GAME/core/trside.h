// Side models and side paths:
//  - TRSideModel, a sector whose act TRSide builds a set of model bricks at
//    run time from source templates: each a copy of a source model with its
//    own copy of the mesh, one material from the list, optionally unfogged,
//    lit once with static vertex lighting from a list of lights. The work is
//    spread over frames (3, 2, 5, 4 models in turn, the turn shared by all
//    side acts); deactivation deletes what was built.
//  - TRSidePath, a path linked to up to three following and three
//    preceding paths, named by creatures as their side path.
#pragma once
#include <cstdint>

#include "GAME/core/trutil.h"
#include "VK/actlib.h"
#include "VK/vkpath.h"
#include "VK/vksector.h"

class VKLightProps;

class TRSideModel : public VKSector {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

// The build settings live in the template only.
class TRSideModelProps : public VKSectorProps {
 public:
  VKPropResourceList m_idMats;  // entry k: the material of the k-th model built
  VKPropID m_RootID;            // template whose children are the source models
  VKPropIDList m_SLList;        // light templates of the static lighting
  VKPropIntArray m_Unfoged;     // per material: non-zero marks the model unfogged
};

class TRSide : public VKAct {
 public:
  static constexpr int kMaxLights = 32;
  int32_t m_nMat = 0;                  // index of the next material
  VKBrickProps *m_SrcProps = nullptr;  // the next source template
  static const int32_t m_Rnd[4];       // models built per frame, in turn
  static int32_t m_Cur;                // the turn, shared by every side act
  static VKLightProps *m_pLightProps[kMaxLights];

  VKActFactory *GetActFactory() override;
  // The build starts again from the first source model.
  void OnActivate() override;
  // The next few models.
  void Execute() override;
  // Every child brick of the owner goes with its template.
  void OnDeactivate() override;
  static void DelBrickProps(VKBrick *brick);
  // The light templates of the ids in order (null for an id without a
  // light template), at most 32; the number filled.
  static int GenLightProps(const VKPropIDList &ids);
  static int32_t GetRnd();

 private:
  TRSideModelProps *OwnerProps() const;
  void Build(TRSideModelProps *t, int32_t k, int lights);
};

#define TR_SIDEPATH_FIELDS(X)                                       \
  X(VKPropID, m_Forw1, 0)         /* following paths */             \
  X(VKPropID, m_Forw2, 0)                                           \
  X(VKPropID, m_Forw3, 0)                                           \
  X(VKPropID, m_Back1, 0)         /* preceding paths */             \
  X(VKPropID, m_Back2, 0)                                           \
  X(VKPropID, m_Back3, 0)                                           \
  X(VKPropInt, m_Vert, 0)         /* 0: the path runs vertically */ \
  X(VKPropReal, m_Current, 0.0f)

class TRSidePath : public VKPath {
 public:
  TR_SIDEPATH_FIELDS(VK_FIELD_DECLARE)

  TRSidePath();
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void GetPoint(int, VKVect &) {}
};

class TRSidePathProps : public VKPathProps {
 public:
  TR_SIDEPATH_FIELDS(VK_FIELD_DECLARE)
  TRSidePathProps();
};

extern VKBuiltinBrickFactory<TRSideModel, TRSideModelProps> TRSideModelFactoryInstance;
extern VKActFactoryOf<TRSide, VKActProps> TRSideFactoryInstance;
extern VKBuiltinBrickFactory<TRSidePath, TRSidePathProps> TRSidePathFactoryInstance;
