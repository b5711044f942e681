// Text board acts, the camera keeper and small debug utilities.
//
// The camera keeper: JQSaveMySoul, an act on the current camera, keeps a
// brick that hangs on the camera (a dialogue board) attached to whichever
// camera is current, at the same apparent size when the field of view
// changes; JQSOS, its watcher on the world root, notices camera changes.
// Both remember bricks, cameras and each other as weak handles.
//
// EditHex edits one 32-bit value on screen with the pad; the TGA helpers
// build a 24-bit picture and register a texture made at run time.
#pragma once
#include <cstdint>

#include "GAME/dialog/textmodel.h"
#include "VK/actlib.h"
#include "VK/vkhandle.h"

class VKCamera;
class VKTexture;
class JQSOS;

// Puts the text of the current language on the board it sits on when
// activated (an empty text fades the board out), then stops.
class JQChangeText : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class JQChangeTextProps : public VKActProps {
 public:
  JQ_LANGUAGE_TEXT_FIELDS(VK_FIELD_DECLARE)
  VKPropText &TextOf(int language);  // see JQLanguageText
};

// Adds `add` to the first number of its board's text when activated, held
// within min and max, then stops; a text without digits is left alone (and
// the act stays active).
class JQCounterText : public VKAct {
 public:
  static constexpr int kBufferSize = 384;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class JQCounterTextProps : public VKActProps {
 public:
  VKPropInt add, min, max;
  JQCounterTextProps();
};

// Splits a text at its first run of decimal digits: the number of bytes
// before it, its value (saturating at INT32_MAX) and the rest after it.
// False for a null text or one without a digit.
bool JQSplitNumber(const char *text, int &lead, int64_t &value, const char **rest);

using JQChangeTextFactory = VKActFactoryOf<JQChangeText, JQChangeTextProps>;
using JQCounterTextFactory = VKActFactoryOf<JQCounterText, JQCounterTextProps>;
extern JQChangeTextFactory JQChangeTextFactoryInstance;
extern JQCounterTextFactory JQCounterTextFactoryInstance;

class JQSaveMySoul : public VKAct {
 public:
  VKHandle savedbrick = 0;  // the kept brick
  VKActProps *myprops = nullptr;
  float basecoeff = 0.0f;   // tan(fov/2) times the brick's distance in front of the camera
  VKHandle master = 0;      // the watcher
  // Made without a previous camera: the watcher is made at activation.
  int32_t waitsformaster = 0;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override {}
  void OnActivate() override;
  void OnDeactivate() override;

  // The keeper of the brick on the current camera (found among its acts or
  // made and appended there, then asked to activate); null without a
  // current camera or when it is `except`.
  static JQSaveMySoul *CreateMe(VKCamera *except, VKBrick *brick);
  void SetBaseCoeff();
  VKBrick *GetSavedBrick() const;
  JQSOS *GetMaster() const;
};

class JQSaveMySoulProps : public VKActProps {
 public:
  VKPropID savedbrickid;
};

class JQSOS : public VKAct {
 public:
  VKHandle keeper = 0;      // the JQSaveMySoul it serves
  VKHandle prevcam = 0;     // the camera of the last frame
  float prevfov = 0.0f;
  VKHandle savedbrick = 0;  // the brick while no camera holds it
  float basecoeff = 0.0f;
  float prevscalex = 0.0f, prevscaley = 0.0f, prevscalez = 0.0f;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  JQSaveMySoul *GetKeeper() const;
};

class JQSOSProps : public VKActProps {};

using JQSaveMySoulFactory = VKActFactoryOf<JQSaveMySoul, JQSaveMySoulProps>;
using JQSOSFactory = VKActFactoryOf<JQSOS, JQSOSProps>;
extern JQSaveMySoulFactory JQSaveMySoulFactoryInstance;
extern JQSOSFactory JQSOSFactoryInstance;

// --- debug utilities -------------------------------------------------------

// Edits *value while the input's axes 2 and 3 are both deflected: new
// presses of 0x1 cancel (-1), 0x4 confirm (1), 0x8000 and 0x10000 move the
// cursor over the eight hex digits (wrapping), 0x2000 and 0x4000 step the
// digit under it (wrapping); otherwise 0. The value and the cursor are
// queued on the debug text sprite (debugptr) when there is one.
int EditHex(int x, int y, uint32_t *value);

// The 20-byte header of an uncompressed TGA picture, the pixels after it.
struct tagTGAHeader {
  uint8_t idLength, cmapType, imageType, pad0;
  uint16_t cmapFirstEntry, cmapLength;
  uint8_t cmapEntrySize, pad1;
  uint16_t xOrigin, yOrigin, wWidth, wHeight;
  uint8_t bits, imageDescriptor;
};
static_assert(sizeof(tagTGAHeader) == 20, "the header is 20 bytes");

// wWidth x wHeight x bits/8 + 20 + idLength.
int GetTGASize(tagTGAHeader *header);
// A new buffer (release with delete[]) of a header and a checkerboard of
// width x height 24-bit pixels; null for sizes below 1 or too large, or
// when memory runs out.
tagTGAHeader *CreateNewTGA24(int width, int height);
// A new empty texture; with a picture it goes into the resource cache and
// the render system makes its hardware texture: the cache slot is returned
// (0 without a picture; such a texture is kept until the next one). The
// names are not used.
int CreateNewTexture(char *name, char *subname, tagTGAHeader *picture);
