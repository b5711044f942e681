// The glyph: a readable marker. A sonar hit on its owner stops the player
// and takes control away ('STOP', 'CTL0', 'AIN0', 17), starts the next
// dialogue of the glyph's dialogue actor in green with the glyph sound,
// slows the player camera and shows the glyph's camera draw point (the
// owner's first child), and fades the light from the first flare brick to
// the second. When the dialogue is over the camera is given (int)(2 d)
// frames to swing back (d the player's distance, clamped to 5..100), then
// the player gets control back ('CTL1', 'AIN1') and the camera its rates.
//
// Game-state bits (m_flags of the game-state record): 0x400000 makes glyphs
// ignore the sonar; 0x800000 cuts a running reading off without giving
// control back (the script that sets it does that).
//
// Layout: the owner is the first child of a creature brick and the glyph
// act is its first act (the handler takes the owner's first act); the map
// screens recognise a glyph by this class.
#pragma once
#include <cstdint>

#include "GAME/dialog/dialog.h"
#include "VK/actlib.h"


#define JQ_GLYPH_FIELDS(X)                                      \
  X(VKPropID, m_flareid0)  /* shown before and after reading */ \
  X(VKPropID, m_flareid1)  /* shown while reading */

class JQGlyphAct : public VKAct {
 public:
  JQ_GLYPH_FIELDS(VK_FIELD_DECLARE)
  int32_t m_state = 0;  // 0 idle, 1 reading, 2 camera returning
  int32_t m_count = 0;  // frames of the camera return
  float m_pi = 0, m_ai = 0;       // the camera's own rates, saved while reading
  int32_t m_flarestate = 0;       // 0 still, 1 toward the reading look, 2 back
  float m_flaretransparency = 0;  // fade level 0..1

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

  // A sonar hit (the handler's work).
  void Read();

 private:
  // The owner's first child: its camera drawing point, when it is one.
  VKBrick *DrawPoint() const;
  void SetDrawing(int32_t on) const;
  void GiveBack();
};

#define JQ_GLYPH_TEMPLATE_FIELDS(X)   \
  X(VKPropDialogActorList, m_dialact) \
  X(VKPropReal, m_pi, 0.02f)          \
  X(VKPropReal, m_ai, 0.01f)

class JQGlyphActProps : public VKActProps {
 public:
  JQ_GLYPH_TEMPLATE_FIELDS(VK_FIELD_DECLARE)
  JQ_GLYPH_FIELDS(VK_FIELD_DECLARE)
  JQGlyphActProps();
};

// Whether a template is a glyph creature's: its first child template's
// first act template is a glyph act (the map screens mark these apart).
bool JQIsGlyphCreature(const VKBrickProps *t);

// The owner's handler: 'SONR' starts a reading (answer 0); other codes -1.
int32_t JQGlyphHnd(VKBrick *brick, int32_t code, float *args);

using JQGlyphActFactory = VKActFactoryOf<JQGlyphAct, JQGlyphActProps>;
extern JQGlyphActFactory JQGlyphActFactoryInstance;
