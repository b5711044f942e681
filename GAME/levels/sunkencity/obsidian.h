// The sunken city's obelisk and the dialogue triggers that follow its
// puzzle.
//
// ObsidianAct sits on the obelisk model. A glyph stone (one of "m_Glyph")
// that touches it is taken out of the player's mouth (23 with no model and
// counter 1), deleted and its template made neither resident nor automatic,
// so it never comes back; the glyph count "beepitett" of the template grows
// by one and a short scene runs, one step per executed frame (each wait
// counts its countdown down and steps in the frame that finds 0):
//   -1 'CTL0' + 'STOP' to the player, the light "m_BrightObelisc" on
//    0 after m_BrightnessDuration: the ring camera of the glyph's index
//      becomes the game's camera (the old one kept by handle)
//    1 after m_RingCamDuration: the ring of the index is activated
//    2 the ring and its model children are shown; after m_RingDuration the
//      light goes out
//    3 after m_EndDuration: the ring camera goes (deleted), the old camera
//      comes back, 'CTL1', "m_BrightEnd" on, and the obelisk speaks
//    4 idle.
// The fifth glyph (index 4) takes -1 -> 6 (after m_BrightnessDuration: the
// sound and the next ring) -> 5 (after m_BrightnessDuration: the templates
// of the ring and of m_BrightEnd raised) -> 4: no camera, no 'CTL1', and
// no further speech. A ring or camera index past its list skips that step
// and the sequence goes on.
//
// A sonar hit (common group bit 0x20) while no scene runs starts the
// obelisk's dialogue m_DialogNum + 6 * greet + beepitett of actor
// m_DialogAct (changesound 35, showtime 0), and sets "greet". "beepitett"
// and "greet" live in the template until the level reloads.
//
// The dialogue triggers (AtlantisGateDialog, AcolyteDialog,
// ExhibitorDialog, FamilyDialog) sit on a dolphin's creature brick beside
// its DelfinAnim. While active they are the brick's main act and handler;
// a sonar hit ('SONR', whatever its words) chooses the dolphin's
// "dialogact" in the DelfinAnim template and then asks the dolphin to talk
// (DelfinAnim::GetSonar). Deactivated, they give the main act and handler
// back to the dolphin. "Carrying for good" means the player's carry
// counter is -1:
//   AtlantisGate, Family: carrying for good -> dialoginmouth, else dialoggreet
//   Acolyte: glyphs placed or carrying for good -> dialoginmouth, else the
//            obelisk has spoken -> dialogguardian, else unchanged
//   Exhibitor: carrying for good -> the next dialogue of dialoginmouth
//            becomes dialog0 + glyphs placed, and dialoginmouth; else
//            dialoggreet.
#pragma once
#include <cstdint>

#include "GAME/dialog/dialog.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"

class DelfinAnim;
class DelfinAnimProps;
class VKCamera;

// --- ObsidianAct ------------------------------------------------------------------------

#define TR_OBSIDIAN_FIELDS(X)                 \
  X(VKPropInt, m_BrightnessDuration, 30)      \
  X(VKPropID, m_BrightObelisc, 0)             \
  X(VKPropID, m_BrightEnd, 0)                 \
  X(VKPropID, m_DialogSound, 0)               \
  X(VKPropIDList, m_Ring)                     \
  X(VKPropInt, m_RingDuration, 30)            \
  X(VKPropInt, m_EndDuration, 30)             \
  X(VKPropInt, m_RingCamDuration, 5)          \
  X(VKPropIDList, m_RingCamera)               \
  X(VKPropIDList, m_Glyph)                    \
  X(VKPropDialogActorList, m_DialogAct, 0)    \
  X(VKPropDialogList, m_DialogNum, 0)

class ObsidianActProps : public VKActProps {
 public:
  TR_OBSIDIAN_FIELDS(VK_FIELD_DECLARE)
  // Not stored in level files: they last while the level stays loaded.
  int32_t beepitett = 0;  // glyphs delivered
  int32_t greet = 0;      // 1 once the obelisk has spoken
  ObsidianActProps();
};

class ObsidianAct : public VKAct {
 public:
  int32_t m_Status = -2;
  int32_t m_Duration = 0;
  int32_t m_GlyphNum = -1;          // the glyph being placed, -1 none
  int32_t m_RingShown = 0;          // state 2 has shown the ring
  VKHandleRef<VKCamera> m_oldCamera;

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *ci, int side) override;
  // Starts the obelisk's dialogue when no scene runs.
  void GetSonar();
};

// --- the dialogue triggers --------------------------------------------------------------

// The shared part: the link to the dolphin, the handler swap and the sonar.
class TRDialogTrigger : public VKAct {
 public:
  VKHandleRef<DelfinAnim> delfinanim;

  void OnActivate() override;
  void OnDeactivate() override;
  // Chooses the dolphin's dialogue actor, then asks it to talk.
  void GetSonar();

 protected:
  virtual int32_t DelfinId() const = 0;
  // The new "dialogact" of the dolphin's template given the current one.
  virtual int32_t Choose(int32_t current) const = 0;
  virtual VKMsgHandler *Handler() const = 0;
};

#define TR_ATLANTIS_DIALOG_FIELDS(X)         \
  X(VKPropID, delfinanim, 0)                 \
  X(VKPropDialogActorList, dialoggreet, 0)   \
  X(VKPropDialogActorList, dialoginmouth, 0)
#define TR_ACOLYTE_DIALOG_FIELDS(X)            \
  X(VKPropID, obsidianAct, 0)                  \
  X(VKPropID, delfinanim, 0)                   \
  X(VKPropDialogActorList, dialogguardian, 0)  \
  X(VKPropDialogActorList, dialoginmouth, 0)
#define TR_EXHIBITOR_DIALOG_FIELDS(X)        \
  X(VKPropID, delfinanim, 0)                 \
  X(VKPropID, obsidianAct, 0)                \
  X(VKPropDialogActorList, dialoggreet, 0)   \
  X(VKPropDialogActorList, dialoginmouth, 0) \
  X(VKPropDialogList, dialog0, 0)
#define TR_FAMILY_DIALOG_FIELDS(X) TR_ATLANTIS_DIALOG_FIELDS(X)

#define TR_DIALOG_TRIGGER_CLASS(Cls, FIELDS)                      \
  class Cls##Props : public VKActProps {                          \
   public:                                                        \
    FIELDS(VK_FIELD_DECLARE)                                      \
    Cls##Props();                                                 \
  };                                                              \
  class Cls : public TRDialogTrigger {                            \
   public:                                                        \
    VKActFactory *GetActFactory() override;                       \
                                                                  \
   protected:                                                     \
    int32_t DelfinId() const override;                            \
    int32_t Choose(int32_t current) const override;               \
    VKMsgHandler *Handler() const override;                       \
  };                                                              \
  int32_t Cls##Hnd(VKBrick *brick, int32_t code, float *args);    \
  using Cls##Factory = VKActFactoryOf<Cls, Cls##Props>;           \
  extern Cls##Factory Cls##FactoryInstance;

TR_DIALOG_TRIGGER_CLASS(AtlantisGateDialog, TR_ATLANTIS_DIALOG_FIELDS)
TR_DIALOG_TRIGGER_CLASS(AcolyteDialog, TR_ACOLYTE_DIALOG_FIELDS)
TR_DIALOG_TRIGGER_CLASS(ExhibitorDialog, TR_EXHIBITOR_DIALOG_FIELDS)
TR_DIALOG_TRIGGER_CLASS(FamilyDialog, TR_FAMILY_DIALOG_FIELDS)

using ObsidianActFactory = VKActFactoryOf<ObsidianAct, ObsidianActProps>;
extern ObsidianActFactory ObsidianActFactoryInstance;

// The obelisk template of an id (glyph count and greeting), null for none.
ObsidianActProps *TRObeliskOf(int32_t id);
// Sets the next dialogue of a dialogue actor of the level's driver; nothing
// without a driver or for an actor outside its script.
void TRSetActorDialog(int32_t actor, int32_t dialog);
