// Hint dolphins: acts that choose what a non-player dolphin says next.
//
// TRMazeAlbinoDaroder: after the first dialogue ("m_Dialog1") has been
// played and the script has moved the actor on, one of four hints
// (m_Dialog1 + 2 .. + 5) is drawn from the engine generator in every frame
// in which the next dialogue is not the first, so the hint heard is the one
// drawn in the frame the talk starts.
//
// TRSharkHintDaroder: the next dialogue follows the player's progress
// (gift 4 learned: + 4, story bit 0x800000: + 3, story bit 0x400000: + 2,
// else left alone), and the dolphin chirps when the player comes within
// "m_Range", at most once every five seconds (its timer keeps counting down
// while the player is away).
//
// A dolphin id that names no DelfinAnim refuses the act with one line.
// Trace: "hint dolphin ID chirps in frame N".
#pragma once
#include <cstdint>

#include "GAME/dialog/dialog.h"
#include "VK/actlib.h"
#include "VK/vkhandle.h"

class DelfinAnim;

#define TR_MAZEALBINO_FIELDS(X)     \
  X(VKPropID, m_DaroderAct, 0)      \
  X(VKPropDialogList, m_Dialog1, 0)
#define TR_SHARKHINT_FIELDS(X)      \
  X(VKPropID, m_DaroderAct, 0)      \
  X(VKPropDialogList, m_Dialog1, 0) \
  X(VKPropID, m_ChirpSnd, 0)        \
  X(VKPropReal, m_Range, 0.0f)

class TRMazeAlbinoDaroderProps : public VKActProps {
 public:
  TR_MAZEALBINO_FIELDS(VK_FIELD_DECLARE)
  TRMazeAlbinoDaroderProps();
};
class TRMazeAlbinoDaroder : public VKAct {
 public:
  VKHandle m_DaroderAct = 0;
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
};

class TRSharkHintDaroderProps : public VKActProps {
 public:
  TR_SHARKHINT_FIELDS(VK_FIELD_DECLARE)
  TRSharkHintDaroderProps();
};
class TRSharkHintDaroder : public VKAct {
 public:
  VKHandle m_DaroderAct = 0;
  float m_Range2 = 0;   // the chirp range squared
  int32_t m_Count = 0;  // chirp timer in frames
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
};

extern VKActFactoryOf<TRMazeAlbinoDaroder, TRMazeAlbinoDaroderProps> TRMazeAlbinoDaroderFactoryInstance;
extern VKActFactoryOf<TRSharkHintDaroder, TRSharkHintDaroderProps> TRSharkHintDaroderFactoryInstance;
