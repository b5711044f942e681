// The camera-following swarm: an act on a sector that keeps copies of one
// moving model around the camera while the camera is in the sector's box
// grown by the swarm radius. Copies fade in with distance, bob up and down
// (type 0, killed by a bite) or swim in turns (type 1, eaten by a bite and
// replaced), and are placed again at the edge of the view as soon as they
// leave it.
#pragma once
#include <cstdint>
#include <vector>

#include "VK/actlib.h"
#include "VK/vkbricks.h"

class VKCamera;
class VKMovingModel;
struct VKColiInfo;

#define TR_FADEMODEL_FIELDS(X)                                                             \
  X(VKPropInt, m_Number, 100)                                                              \
  X(VKPropInt, m_Type, 0)            /* 0 bobbing, 1 turning swimmers, other: no motion */ \
  X(VKPropReal, m_Radius, 10.0f)     /* copies vanish at this distance from the camera */  \
  X(VKPropReal, m_Near, 6.0f)        /* and are opaque within this one */                  \
  X(VKPropID, m_Model, 0)            /* a moving model */                                  \
  X(VKPropReal, m_ScaleRange, 0.0f)                                                        \
  X(VKPropReal, m_Speed, 1.0f)       /* vertical speed of type 0 */                        \
  X(VKPropReal, m_Damage, 1.0f)

class TRFadeModelProps : public VKActProps {
 public:
  TR_FADEMODEL_FIELDS(VK_FIELD_DECLARE)
  VKPropID m_DieID;
  VKPropID m_DieSndID;
  TRFadeModelProps();
};

class TRFadeModel : public VKAct {
 public:
  VKPropID m_DieID;
  VKMovingModel *m_Model = nullptr;
  std::vector<VKMovingModel *> m_Models;  // the copies
  float m_Radius2 = 0, m_Near2 = 0;
  std::vector<int32_t> m_Steps;  // frames left in the leg
  std::vector<float> m_Aux;      // type 0: 0 up, 1 down; type 1: turn per frame
  float m_MorphSpeed = 0;
  int32_t m_In = 0;  // copies first placed inside the view

  ~TRFadeModel() override;
  VKActFactory *GetActFactory() override;
  // Makes the copies, invisible. Refused (the act ends at once): no copies,
  // no camera, a model missing or not a moving model.
  void OnActivate() override;
  void Execute() override;
  // Every copy handed to the frame loop for deletion.
  void OnDeactivate() override;
  // Bites and touches of the copies.
  void OnAutoCollision(VKColiInfo *info, int kind) override;

  // 0 when the view-space point lies in the view; 2 behind the camera or
  // leaving the view sideways close ahead, 1 leaving it farther ahead.
  int Clip(VKCamera *camera, VKVect &q);

 private:
  const TRFadeModelProps &Props() const;
  // A new copy, detached, scaled, with its speed and moving part set up.
  VKMovingModel *Copy();
  // A new leg for copy i (and, with turn set, a random heading of type 1).
  void NewLeg(int i, bool turn);
  void SetMorphSpeed(VKMovingModel *m, float f);
};

using TRFadeModelFactory = VKActFactoryOf<TRFadeModel, TRFadeModelProps>;
extern TRFadeModelFactory TRFadeModelFactoryInstance;
