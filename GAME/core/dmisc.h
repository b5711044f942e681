// The debug text overlay and three small level acts:
//  - VKShowSprite, a text sprite on the screen tree; the first one made is
//    the debug sprite (debugptr), through which any code queues texts and
//    numbers at screen positions during a frame; the first debug sprite
//    drawn draws the whole queue and empties it;
//  - JQRotAct spins a brick about its own axes by fixed steps per frame;
//  - JQBrickWatchAct shows a brick's world position as three debug lines;
//  - JQMusicFadeOut fades the music out and then stops it;
//  - EmptyPrintf, the debug print that prints nothing.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfont.h"
#include "VK/vkhandle.h"

// One queued text: screen position, colour and at most 59 characters.
struct debugstr {
  int32_t x, y;
  int8_t r, g, b;
  char szoveg[60];
};

class VKShowSprite : public VKTextSprite {
 public:
  static constexpr int kQueue = 100;
  int32_t m_r = 0, m_g = 0, m_b = 0;  // colour of the texts queued through this sprite

  // The first sprite made becomes the debug sprite with its template's
  // colour (white without one).
  VKShowSprite();
  // Empties the queue and clears the debug sprite.
  ~VKShowSprite() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // Draws every queued text in order with this sprite's font, then empties
  // the queue.
  void Render(VKMatrix &m) override;

  // Queues a text (cut to 59 characters) while the queue has room.
  void ShowAsc(int x, int y, const char *text);
  void ShowDec(int x, int y, int n);   // "%d"
  void ShowNum(int x, int y, int n);   // "%x"
  void ShowReal(int x, int y, float v);  // "%.2f"
  // Eight upper-case hexadecimal digits, queued through the debug sprite.
  void ShowHex(int x, int y, int n);
  void ShowSetColor(int r, int g, int b);
};

class VKShowSpriteProps : public VKTextSpriteProps {
 public:
  VKShowSpriteProps();
  ~VKShowSpriteProps() override;
};

extern debugstr str[VKShowSprite::kQueue];
extern int linenum;
extern VKShowSprite *debugptr;
extern VKShowSpriteProps *debugpropsptr;

// Spins the brick m_rotaid (the owner when there is none): its axes are
// those at activation turned by the angles accumulated from m_ry, m_rx and
// m_rz per executed frame; its translation is left to others.
class JQRotAct : public VKAct {
 public:
  float m_xang = 0, m_yang = 0, m_zang = 0;
  VKMatrix m_mtxback;     // the brick's local matrix at activation
  VKHandle m_rotap = 0;   // the spun brick
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

#define JQ_ROT_FIELDS(X) \
  X(VKPropID, m_rotaid)  \
  X(VKPropAngle, m_ry)   \
  X(VKPropAngle, m_rx)   \
  X(VKPropAngle, m_rz)

class JQRotActProps : public VKActProps {
 public:
  JQ_ROT_FIELDS(VK_FIELD_DECLARE)
};

// Queues "X %7.2f", "Y %7.2f" and "Z %7.2f" of the world position of the
// brick m_brickid (the owner for 0) at (m_sx, m_sy), 16 and 32 lines lower.
class JQBrickWatchAct : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

#define JQ_BRICKWATCH_FIELDS(X) \
  X(VKPropID, m_brickid)        \
  X(VKPropInt, m_sx, 64)        \
  X(VKPropInt, m_sy, 64)

class JQBrickWatchActProps : public VKActProps {
 public:
  JQ_BRICKWATCH_FIELDS(VK_FIELD_DECLARE)
  JQBrickWatchActProps() {
    JQ_BRICKWATCH_FIELDS(VK_FIELD_DEFAULT)
  }
};

class JQMusicFadeOut : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

void EmptyPrintf(const char *format, ...);

using JQRotActFactory = VKActFactoryOf<JQRotAct, JQRotActProps>;
using JQBrickWatchActFactory = VKActFactoryOf<JQBrickWatchAct, JQBrickWatchActProps>;
using JQMusicFadeOutFactory = VKActFactoryOf<JQMusicFadeOut, VKActProps>;
extern VKBuiltinBrickFactory<VKShowSprite, VKShowSpriteProps> VKShowSpriteFactoryInstance;
extern JQRotActFactory JQRotActFactoryInstance;
extern JQBrickWatchActFactory JQBrickWatchActFactoryInstance;
extern JQMusicFadeOutFactory JQMusicFadeOutFactoryInstance;
