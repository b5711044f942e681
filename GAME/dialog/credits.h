// The credits roll: while the player swims near a start point, lines of the
// credit text rise one after another in the water, each letter a cloud of
// dots (the vertices of a letter mesh) drawn by a pooled particle system of
// its own. A line forms out of a scattered cloud, floats upward, scatters
// where the player swims through it and springs back, and breaks up when it
// reaches the height of an end point. The dots' pulse drives the size and
// transparency of one scale sprite.
#pragma once
#include <cstdint>
#include <vector>

#include "GAME/fx/qvservice.h"
#include "VK/vk3dsprite.h"
#include "VK/vkact.h"
#include "VK/vkprop.h"

class QVParticle2000;
class VKMesh;

// The credit text (row 0 is never shown).
extern const char CreditLetterTXT[143][35];

// The letter index of a character; -1 for a character without a letter.
int32_t Letter2Int(unsigned char c);

// A 3D sprite whose quad is m_Scale wide and m_ScaleY high (with m_ScaleY 0
// in the texture's proportion).
class VK3dScaleSprite : public VK3dSprite {
 public:
  VKPropReal m_ScaleY;

  VK3dScaleSprite();
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();

 protected:
  float QuadHeight(float w, int32_t texWidth, int32_t texHeight) const override;
};

class VK3dScaleSpriteProps : public VK3dSpriteProps {
 public:
  VKPropReal m_ScaleY;
  VK3dScaleSpriteProps();
};

#define QV_CREDITS_FIELDS(X)                                                                                   \
  X(VKPropID, m_ModelID, 0) X(VKPropID, m_SpriteID, 0) X(VKPropID, m_StartID, 0) X(VKPropID, m_EndID, 0)       \
  X(VKPropReal, m_ScaleSpeed, 0.0f) X(VKPropReal, m_Size, 0.0f) X(VKPropReal, m_rScrollSpeed, 1.0f)
#define QV_CREDITS_SYSTEMS(X)                                                                                  \
  X(VKPropID, m_QVP0ID, 0) X(VKPropID, m_QVP1ID, 0) X(VKPropID, m_QVP2ID, 0) X(VKPropID, m_QVP3ID, 0)          \
  X(VKPropID, m_QVP4ID, 0) X(VKPropID, m_QVP5ID, 0) X(VKPropID, m_QVP6ID, 0) X(VKPropID, m_QVP7ID, 0)          \
  X(VKPropID, m_QVP8ID, 0) X(VKPropID, m_QVP9ID, 0) X(VKPropID, m_QVP10ID, 0) X(VKPropID, m_QVP11ID, 0)        \
  X(VKPropID, m_QVP12ID, 0) X(VKPropID, m_QVP13ID, 0) X(VKPropID, m_QVP14ID, 0) X(VKPropID, m_QVPKillID, 0)

class Credits : public VKAct {
 public:
  static constexpr int32_t kSlots = 15;
  static constexpr int32_t kRows = 143;
  static constexpr int32_t kBirth = 50;  // frames of a line's birth and of a break-up

  VKPropResourceList m_LetterSRes;  // the letter meshes, by letter index
  QV_CREDITS_FIELDS(VK_FIELD_DECLARE)
  QV_CREDITS_SYSTEMS(VK_FIELD_DECLARE)

  // The bricks, held by id and looked up when used.
  int32_t m_pModel = 0, m_pSprite = 0, m_pQVPKill = 0;
  int32_t m_pQVP[kSlots] = {};
  VKVect m_vStartPos{}, m_vEndPos{};
  std::vector<VKMesh *> m_pLetterMesh;
  std::vector<VKVect> m_vRowSprPos[kSlots];      // dot positions in the line
  std::vector<VKVect> m_vRowSprPosOrig[kSlots];  // home positions
  std::vector<VKVect> m_vRowTrfPos;              // dots of the line being born
  std::vector<VKVect> m_vRowTrfPos2;             // dots of the breaking line (world)
  std::vector<float> m_rRowSprScl[kSlots];       // pulse phases
  std::vector<float> m_rRowTrfScl2;
  int32_t m_nRowSprNum[kSlots] = {};
  int32_t m_nRowChrNum[kSlots] = {};
  int32_t m_nNumVisRows = 0;
  int32_t m_nBornFrame = 0;  // 0, or 1 to 50 while a line is born
  int32_t m_nDelay = 0;
  int32_t m_bFirst = 0;      // frames to wait after activation
  int32_t m_nTxtNum = 0;     // the next text row
  int32_t m_nDestroyNum = 0;
  int32_t m_nDestroyTime = 0;  // frames of the break-up left
  int32_t m_nRowInUse[kSlots] = {};  // 0 free, 1 in use, 2 retiring
  int32_t m_nBorning = -1;           // the slot being born
  int32_t m_bRestarted = 0;
  VKVect m_vRowPos[kSlots] = {};
  std::vector<float> m_pCharWidth;
  VKColorRGB m_RowColor[kRows];
  float m_RowScale[kRows] = {};
  float m_NextRowDeep[kRows] = {};

  Credits();
  ~Credits() override = default;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

  // A new line in the first free slot.
  void SetRow();
  // The first line at the end height breaks up.
  void SetDestroyRow();
  // One frame of the break-up.
  void DestroyRow();
  // The birth, and the dots handed to the particle systems.
  void Execute2();
  // Every line gone, the line systems deleted.
  void Restart();

 private:
  QVParticle2000 *System(int32_t id) const;
  VK3dScaleSprite *Sprite() const;
  void FreeSlot(int32_t slot);
  // The dot positions handed to a system's live particles, the pulse run.
  void Place(QVParticle2000 *sys, const VKVect &at, const std::vector<VKVect> &dots, std::vector<float> &phases);
};

class CreditsProps : public VKActProps {
 public:
  VKPropResourceList m_LetterSRes;
  QV_CREDITS_FIELDS(VK_FIELD_DECLARE)
  QV_CREDITS_SYSTEMS(VK_FIELD_DECLARE)
  CreditsProps();
};

using VK3dScaleSpriteFactory = VKBuiltinBrickFactory<VK3dScaleSprite, VK3dScaleSpriteProps>;
using CreditsFactory = VKActFactoryOf<Credits, CreditsProps>;
extern VK3dScaleSpriteFactory VK3dScaleSpriteFactoryInstance;
extern CreditsFactory CreditsFactoryInstance;
