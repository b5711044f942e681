// The dialogue driver and the small classes around it: JQDialogAct runs
// every conversation of a level line by line, JQBeszeloAct starts an
// actor's dialogue when a level trigger activates it, JQDialogParams
// configures the board and carries the chatter samples and prompt sprites,
// and the property kinds VKPropDialogActorList and VKPropDialogList hold an
// actor or a dialogue number in level files. KZModel and MySprite are two
// plain brick classes registered here as well.
//
// Time of the driver: now is the game object's executed-frame counter times
// 32; deadlines are unsigned and reached when now is at least as large.
#pragma once
#include <cstdint>

#include "GAME/dialog/dlgscript.h"
#include "VK/actlib.h"
#include "VK/vk3dsprite.h"
#include "VK/vkhandle.h"
#include "VK/vkmodel.h"

class JQTextModel;
class JQTextModelProps;
class VKDialog;

// --- property kinds ------------------------------------------------------------

// One actor number (or one dialogue number); 0 after construction.
class VKPropDialogActorList : public VKPropIntList {
  VK_PROPKIND_BODY(VKPropDialogActorList)
  using VKPropInt::operator=;
};
class VKPropDialogList : public VKPropIntList {
  VK_PROPKIND_BODY(VKPropDialogList)
  using VKPropInt::operator=;
};
VK_PROPKIND_FACTORY(VKPropDialogActorList)
VK_PROPKIND_FACTORY(VKPropDialogList)

// --- the driver ----------------------------------------------------------------

#define JQ_DIALOG_FIELDS(X)          \
  X(VKPropID, dialogparamsid)        \
  X(VKPropID, m_textboardid)         \
  X(VKPropIntList, align)            \
  X(VKPropIntList, style)            \
  X(VKPropInt, m_TextWidth, 32)      \
  X(VKPropInt, m_TextBottom, 420)    \
  X(VKPropInt, m_MaxLines, 6)        \
  X(VKPropInt, m_msecPerChar, 10)    \
  X(VKPropInt, m_msecMinTime, 1500)  \
  X(VKPropIntList, m_ColPers1, 18)   \
  X(VKPropIntList, m_ColPers2, 21)   \
  X(VKPropInt, m_dispmode, 3)        \
  X(VKPropReal, m_backrate, 0.3333f) \
  X(VKPropReal, m_param1, 2.7777f)   \
  X(VKPropReal, m_param2, 1.2f)      \
  X(VKPropReal, m_param3, 0.44444f)  \
  X(VKPropReal, m_param4, 1.5f)      \
  X(VKPropReal, m_param5, 3.0f)      \
  X(VKPropReal, m_param6, 0.05f)     \
  X(VKPropVect, m_vect1)             \
  X(VKPropInt, m_version)

class JQDialogActProps : public VKActProps {
 public:
  JQ_DIALOG_FIELDS(VK_FIELD_DECLARE)

  // Filled from the parameters brick at activation, passed to the board.
  VKPropResource forematerial, backmaterial;
  int32_t charw = 32, charh = 32, dispw = 21, disph = 13;
  float backrate = 0.3f;
  int32_t m_talkqfirst = 8, m_talkqnum = 7, m_talkefirst = 15, m_talkenum = 11;
  int32_t m_talksfirst = 26, m_talksnum = 5, m_talklfirst = 0, m_talklnum = 8;

  JQDialogActProps();
};

class JQDialogAct : public VKAct {
 public:
  static constexpr int kMaxNumbers = 16;    // numbers of a message tag
  static constexpr int kMaxToken = 31;      // characters of one number
  static constexpr int kLogSize = 16384;    // help-text log, terminator included
  static constexpr int kNoActor = -666;

  int32_t m_tdlg = -1;  // offset of the running dialogue's entry in the script, -1 none
  int32_t m_tact = 0;
  int32_t m_tstate = 0;
  int32_t m_prevtstate = 0;
  int32_t m_ctrl = 1;
  uint32_t m_tcount = 0;
  int32_t m_dlgerror = 666;
  int32_t *m_actndlg = nullptr;  // the per-actor variables (actornum of them)
  int32_t m_dontfreefbuf = 1;
  uint8_t *m_fbuf = nullptr;  // the script (borrowed from its text file)
  int32_t m_fsize = 0;        // its bytes
  int32_t m_fptr = 0;
  int32_t m_flip = 0;
  int32_t zuvotalk = 0;
  int32_t showtime = 0;
  uint32_t m_showtime = 0;
  int32_t savehighbit = 0;
  int32_t *variable_buffer = nullptr;  // owned
  DLGSCRIPTHDR dlgscripthdr = {};
  int32_t dlgscriptbound = 0;  // 1 while a script is bound
  int32_t allocated = 0;
  VKHandle mymodel = 0;  // the board named by m_textboardid
  int32_t m_colorr = 255, m_colorg = 255, m_colorb = 255;
  VKHandle textmodel = 0;  // the board in use
  char *nextshowstring = nullptr;  // owned
  int32_t startshow = 0;
  VKHandle dialogparamsbrick = 0;
  int32_t goodbye = 0;
  int32_t changecolorr = 0, changecolorg = 0, changecolorb = 0;
  int32_t changesound = 0;
  int32_t playaftercsirip = -1;
  int32_t actualsoundhandle = -1;
  int32_t nextstringaftersong = 0;
  int32_t framecounter = 0;
  int32_t startframe = -1, endframe = -1;
  int32_t stopdialog = 0;
  int32_t tempalign = -1;
  int32_t templeavemusicon = 0;
  int32_t origalign = 0;
  int32_t log = 0, log2 = 0, logact = 0;
  char logstring[kLogSize] = {};
  int32_t musicnofadeon = 0;

  JQDialogAct();
  ~JQDialogAct() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnBackup() override;

  // Starts the dialogue the actor's variable names: 0 for an actor outside
  // the script, -m_dlgerror when not set up, the variable when negative,
  // -1 while a dialogue runs or for a dialogue the script does not have,
  // else the dialogue number.
  int StartDlg(int actor);
  // m_tstate while the actor's dialogue runs, else 0.
  int GetDlgState(int actor);
  int DoDialog(int dlg);
  int DoActor(int actor);
  int DStart();
  int DStop();

  // Binds a script: with null nothing is bound and dlgactptr is cleared;
  // a valid script (DlgValidScript) is bound and its variables set up, and
  // the header's bufsize returned; anything else binds nothing (0).
  int ScanScript(char *buf, int32_t size);
  void InitVariables();
  void ScanScriptFree();

  // Line preparation and chatter.
  void ShowDialogStart(char *line);
  int Talk(const char *text);
  const char *GetTalk(const char *line);
  const char *GetMessage(const char *line);
  const char *GetFrames(const char *line);
  // The text piece of the line, its bit 7 kept in savehighbit and cleared.
  char *GetDialog(char *line);
  void ResumeHighBit(char *piece);
  char *NextStr(char *line);
  char *NextStr2(char *piece);

  // Parsing: skips separators and "//" comments, copies the next token (at
  // most `max` characters; a longer token is cut and its rest skipped) and
  // returns the position after it; null when no token is left.
  static const char *GetParameter(const char *src, char *dst, int max, const char *separators);
  static const char *SkipSeparators(const char *src, const char *separators);
  static const char *FindSeparators(const char *src, const char *separators);
  static void tbstrupr(char *s);

  // The brick of a handle with the class asked for, or null.
  JQTextModel *GetTextModel() const;
  VKBrick *GetParamsBrick() const;
  JQDialogActProps &T();
  uint32_t Now() const;

 private:
  JQDialogActProps *m_pOwnProps = nullptr;  // the template when the act has none
  char *EndOfScript() const { return reinterpret_cast<char *>(m_fbuf) + m_fsize; }
  uint8_t *DialogEntry(int32_t dlg) const;
  void ApplyModifiers(int32_t entry);
  void SetPending(const char *text);
  void EndDialog(int withGoodbye);
  void ShowPending();
  void ShowPrompts(int show);
  void WriteLog();
  // The board's part of the driver.
  void BoardSetup();
  int BoardState() const;
  void BoardClear();
  const char *BoardShow(const char *text);
  void BoardAlign(int32_t align);
};

using JQDialogActFactory = VKActFactoryOf<JQDialogAct, JQDialogActProps>;
extern JQDialogActFactory JQDialogActFactoryInstance;

// --- speaker act -------------------------------------------------------------

#define JQ_BESZELO_FIELDS(X)      \
  X(VKPropDialogActorList, actor) \
  X(VKPropIntList, type)

class JQBeszeloAct : public VKAct {
 public:
  VKActProps *myprops = nullptr;
  int32_t state = 0;
  int32_t count = 0;
  JQ_BESZELO_FIELDS(VK_FIELD_DECLARE)

  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
};

class JQBeszeloActProps : public VKActProps {
 public:
  JQ_BESZELO_FIELDS(VK_FIELD_DECLARE)
};

using JQBeszeloActFactory = VKActFactoryOf<JQBeszeloAct, JQBeszeloActProps>;
extern JQBeszeloActFactory JQBeszeloActFactoryInstance;

// --- parameters brick --------------------------------------------------------

class JQDialogParams : public VKBrick {
 public:
  JQDialogParams();
  ~JQDialogParams() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

#define JQ_DIALOGPARAMS_FIELDS(X) \
  X(VKPropResource, forematerial) \
  X(VKPropResource, backmaterial) \
  X(VKPropInt, m_msecPerChar)     \
  X(VKPropInt, dispw, 33)         \
  X(VKPropInt, disph, 7)          \
  X(VKPropInt, charw, 64)         \
  X(VKPropInt, charh, 64)         \
  X(VKPropReal, gapx)             \
  X(VKPropReal, gapy)             \
  X(VKPropReal, contrast, 0.4f)   \
  X(VKPropReal, backrate, 0.3f)

class JQDialogParamsProps : public VKBrickProps {
 public:
  JQ_DIALOGPARAMS_FIELDS(VK_FIELD_DECLARE)
  int32_t m_talkqfirst = 8, m_talkqnum = 7, m_talkefirst = 15, m_talkenum = 11;
  int32_t m_talksfirst = 26, m_talksnum = 5, m_talklfirst = 0, m_talklnum = 8;

  JQDialogParamsProps();
};

using JQDialogParamsFactory = VKBuiltinBrickFactory<JQDialogParams, JQDialogParamsProps>;
extern JQDialogParamsFactory JQDialogParamsFactoryInstance;

// --- two plain bricks --------------------------------------------------------

class KZModel : public VKModel {
 public:
  VKPropReal m_dy;
  int32_t m_mode = 0;
  float m_roty = 0.0f;
  float m_rotyd = 0.0628318f;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class KZModelProps : public VKModelProps {
 public:
  VKPropReal m_dy;
  KZModelProps();
};

class MySprite : public VK3dSprite {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class MySpriteProps : public VK3dSpriteProps {};

// --- globals -------------------------------------------------------------------

extern JQDialogAct *dlgactptr;
extern int32_t talkeractor;
extern JQDialogParams *dialogparams;
extern int32_t antiprell;
extern int32_t fcount;
extern int32_t soundtimeout;

// The variable of a dialogue actor: the dialogue it speaks next; null
// without a driver, a bound script or such an actor.
int32_t *JQActorDialogVar(int32_t actor);

// The standard colours of the dialogue lines (r, g, b, a; 0..128) and the
// character conversion of the board font per language (0 to 4).
extern const uint8_t DLGStandardColors[23][4];
const uint8_t *DlgCharConvTable(int language);
