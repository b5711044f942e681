// The bubble column act JWBuble: a column of rising bubbles above its owner
// drawn with one 3-D sprite brick, once per bubble at the bubble's place and
// size. Bubbles rise at a varying speed, wobble within the column's width
// and start again at the foot when they pass the top, which is cut at the
// water surface; by type, a bubble touching the player's head gives air,
// health or damage. All work happens per drawn frame; while the game is
// paused the bubbles stand still but are drawn and still act.
#pragma once
#include <cstdint>

#include "GAME/fx/qvmodel.h"
#include "VK/vkact.h"

class VK3dSprite;
class JWBubleProps;

// Properties read from the template: X(kind, name, default).
#define JW_BUBLE_FIELDS(X)               \
  X(VKPropInt, Piece, 10)                \
  X(VKPropReal, Height, 10.0f)           \
  X(VKPropReal, SizeRnd, 0.8f)           \
  X(VKPropReal, VertSpeed, 0.1f)         \
  X(VKPropReal, VertSpeedRnd, 0.5f)      \
  X(VKPropReal, HorSpeed, 0.01f)         \
  X(VKPropReal, HorSpeedLimit, 0.1f)     \
  X(VKPropReal, MaxBias, 3.0f)           \
  X(VKPropIntList, InitTogether, 0)      \
  X(VKPropIntList, Type, 0)              \
  X(VKPropReal, SenseDistance, 0.2f)     \
  X(VKPropReal, Energy, 1.0f)            \
  X(VKPropInt, Freq_1, 0)                \
  X(VKPropInt, Freq_2, 0)                \
  X(VKPropInt, patch1, 0)

class JWBuble : public VKAct {
 public:
  struct BUBLE {
    VKVect rot, rota;  // not used here
    VKVect pos;        // relative to the column's foot
    VKVect speed;
    float scale = 0;
    int32_t state = 0;  // 0 ended, 1 rising, 2 and more: frames to wait
  };

  VKBrick *br = nullptr;
  BUBLE *bub = nullptr;
  BUBLE *bub0 = nullptr;
  VKVect offset;  // foot of the column: the owner's position at activation
  float height = 0;
  float oriscale = 1.0f;
  float sizernd = 0, vspeed = 0, vspeedrnd = 0, hspeed = 0, hspeedlim = 0, maxbias = 0;
  VK3dSprite *spr = nullptr;
  int32_t piece = 0;
  int32_t type = 0;
  int32_t oncenum = 0;
  int32_t afreq = 0;
  int32_t freqtar = 1;
  JWBubleProps *GP = nullptr;
  VKPropID Sprite;

  JWBuble();
  ~JWBuble() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void OnRender() override;
  // Cuts the column at the water surface over its foot.
  void Wasser();

 private:
  const JWBubleProps &Props() const;
  // A bubble's size factor: 1 less a random part of sizernd.
  float Scale();
  // A random place across the foot (x and z).
  void Spread(VKVect &pos);
  // Air, health or damage for the player.
  void Effect();
};

class JWBubleProps : public VKActProps {
 public:
  VKPropID Sprite;
  JW_BUBLE_FIELDS(VK_FIELD_DECLARE)
  JWBubleProps();
};

using JWBubleFactory = VKActFactoryOf<JWBuble, JWBubleProps>;
extern JWBubleFactory JWBubleFactoryInstance;
