// The level's load wrapper: fades, the auto-save and its dialogue.
#include "GAME/frontend/pexithandler.h"

#include "GAME/core/gamemsg.h"
#include "GAME/core/creaturekit.h"
#include "GAME/player/player.h"
#include "GAME/core/levelflow.h"
#include "GAME/fx/qvservice.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkmat.h"
#include "VK/vkres.h"
#include "VK/vksprite.h"

// Carries a level from black into view and later out to the next one, as one state machine on
// status split over two callbacks. OnActivate picks the entry state from the name in the game
// object's buffer: empty fades in, a name fades out, a leading '#' heads for the end level.
// Execute steps the fades; from kSaveStart on the game is paused, so OnRender does the saving, its
// dialogue and the load. Outside the '#' case the way out is LoadNow, which drops the registration
// before it asks for the load.
VKActFactoryOf<PExitHandler, PExitHandlerProps> PExitHandlerFactoryInstance("PExitHandler", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(PExitHandler, P_EXITHANDLER_FIELDS)

PExitHandler::~PExitHandler() = default;
VKActFactory *PExitHandler::GetActFactory() { return &PExitHandlerFactoryInstance; }

namespace {

const PExitHandlerProps &T(const PExitHandler *a) {
  return VKTemplateOf<PExitHandlerProps>(a, PExitHandlerFactoryInstance);
}

void ShowOrHide(VKBrick *b, bool show) {
  if (!b) return;
  if (show) {
    b->Activate();
    b->ClrFlag(VKF_HIDDEN);
  } else {
    b->Deactivate();
    b->SetFlag(VKF_HIDDEN);
  }
}

}  // namespace

// Reaches the brick and its direct children; deeper levels are left as they are.
void PShowText(VKBrick *b) {
  ShowOrHide(b, true);
  for (VKBrick *c = b ? b->GetFirstChild() : nullptr; c; c = c->GetNext()) ShowOrHide(c, true);
}

void PHideText(VKBrick *b) {
  ShowOrHide(b, false);
  for (VKBrick *c = b ? b->GetFirstChild() : nullptr; c; c = c->GetNext()) ShowOrHide(c, false);
}

// Null when the brick is absent or not a sprite, so the cast holds; Execute then skips the fading
// instead of waiting for it.
VKSprite *PExitHandler::BlackSprite() const {
  VKBrick *b = TRBrickOf(T(this).m_BlackSprite);
  return b && b->IsDerivedFrom(VKSpriteFactoryInstance.m_nType) ? static_cast<VKSprite *>(b) : nullptr;
}

void PExitHandler::BlackStep(VKSprite *s) {
  s->m_Priority = 8;
  s->m_SpriteAlpha = 1.0f - backtransp;
}

void PExitHandler::SetStatus(int32_t s) {
  if (s == status) return;
  status = s;
  TRTrace("exit handler %d status %d", (int)GetID(), (int)s);
}

// Keeps bits down now but not in the previous frame, so a held button counts once: button 0x180000
// with buttonold 0x80000 gives 0x100000, triangle alone.
uint32_t PExitHandler::Pressed() {
  VKInput *in = vkpGame ? vkpGame->GetInput(0) : nullptr;
  return in ? (in->button & ~in->buttonold & (kCross | kTriangle)) : 0;
}

void PExitHandler::LoadNow() {
  TRTrace("exit handler %d loads %s", (int)GetID(), stagename ? stagename : "");
  // Has to come before the request: while an id is registered, the game object hands loads back to
  // this act.
  vkGame.m_LoadWrapperID = 0;
  vkpGame->SetDelayedAction(VKDELAY_LOAD, stagename ? stagename : vkGame.m_WrapperName);
  Deactivate(0);
}

void PExitHandler::OnActivate() {
  vkGame.m_LoadWrapperID = GetID();
  stagename = vkGame.m_WrapperName;
  // stagename points into the game object's buffer, not at a copy, so a name written there later
  // is seen by Execute too.
  if (stagename[0]) {
    backtransp = 1.0f;
    if (stagename[0] == '#') {
      // Empties the shared name, so that kEndFade does not take the marker for a new request.
      stagename[0] = 0;
      SetStatus(kEndFade);
    } else {
      SetStatus(kFadeOut);
    }
    TRSendPlayer(TRMSG_CTL0);
    vkGame.m_ScreenFade = 1;
    return;
  }
  VKSprite *s = BlackSprite();
  // The act ends, but the registration made above stays, so a later load request still comes here.
  if (!s) {
    GameTrace("exit handler %d without a black sprite", (int)GetID());
    Deactivate(0);
    return;
  }
  // PGameOver does not open the pause screen on START while this is set.
  vkGame.m_ScreenFade = 1;
  // Written directly: status may already be kFadeIn, and SetStatus would then leave out the trace.
  status = kFadeIn;
  TRTrace("exit handler %d status %d", (int)GetID(), (int)status);
  s->SetFlag(VKF_ACTIVE);
  s->ClrFlag(VKF_HIDDEN);
  s->m_Priority = 8;
  backtransp = 0;
  int32_t slot = s->m_MaterialID.GetID();
  if (VKMaterial *mat = slot && vkCache ? VKMaterialOf(vkCache->GetRes(slot)) : nullptr) mat->SetTransparency(0);
  s->m_SpriteAlpha = 1.0f;
}

void PExitHandler::Execute() {
  VKSprite *s = BlackSprite();
  switch (status) {
    case kFadeIn:
      // A request during the fade-in turns it round from the darkness reached: at backtransp 0.4
      // the fade-out goes on from alpha 0.6.
      if (stagename && stagename[0]) {
        if (stagename[0] == '#') {
          stagename[0] = 0;
          SetStatus(kEndFade);
        } else {
          SetStatus(kFadeOut);
        }
        return;
      }
      backtransp += kFadeStep;
      if (backtransp > 1.0f) backtransp = 1.0f;
      if (!s) {
        vkGame.m_ScreenFade = 0;
        Deactivate(0);
        return;
      }
      BlackStep(s);
      if (backtransp >= 1.0f) {
        s->SetFlag(VKF_ACTIVE);
        s->ClrFlag(VKF_HIDDEN);
        vkGame.m_ScreenFade = 0;
        TRTrace("exit handler %d faded in", (int)GetID());
        Deactivate(0);
      }
      return;
    case kFadeOut:
      // A demo skips both the fade and the save.
      if (ZuvoGame::IsDemoGame()) {
        SetStatus(kLoadUnsaved);
        return;
      }
      backtransp -= kFadeStep;
      if (backtransp < 0) backtransp = 0;
      // With a sprite this returns until the picture is black; without one it moves on in the
      // first frame.
      if (s) {
        BlackStep(s);
        if (backtransp > 0) return;
      }
      SetStatus(T(this).m_Mode ? kLoadUnsaved : kSaveStart);
      return;
    case kEndFade:
      // A real level name that arrives during this fade wins over the end level.
      if (stagename && stagename[0] && stagename[0] != '#') {
        SetStatus(kFadeOut);
        return;
      }
      backtransp -= kFadeStep;
      if (backtransp < 0) backtransp = 0;
      // Without a black sprite there is nothing to fade: the end level loads
      // at once rather than leaving the finished playback running.
      if (s) {
        BlackStep(s);
        if (backtransp > 0) return;
      }
      Deactivate(1);
      vkGame.m_LoadWrapperID = 0;
      TRTrace("exit handler %d loads 000_END", (int)GetID());
      vkpGame->SetDelayedAction(VKDELAY_LOAD, "000_END");
      return;
    default:
      return;
  }
}

void PExitHandler::OnRender() {
  const PExitHandlerProps &t = T(this);
  switch (status) {
    case kSaveStart:
      // Execute stands still from here on, which is why the remaining states advance once per
      // drawn frame.
      vkGame.SetFlag(VKGAME_PAUSED);
      vkGame.OnExitSaveGameState();
      // Without a player name or with auto-save off the load follows at once; OnExitSaveGameState
      // has run by then in either case.
      if (!vkGame.GetPlayer()[0] || !ZuvoGame::IsAutoSave()) {
        LoadNow();
        return;
      }
      PShowText(TRBrickOf(t.m_SaveSprite));
      SetStatus(kSaveShown);
      // Ten drawn frames with the message up before kSave, so that it is on screen when the saving
      // starts.
      wait = 10;
      return;
    case kLoadUnsaved:
    case kLoadSaved:
      LoadNow();
      return;
    case kSaveShown:
      if (--wait <= 0) SetStatus(kSave);
      return;
    case kSave:
      if (!vkGame.IsOriginalCard()) {
        PHideText(TRBrickOf(t.m_SaveSprite));
        PShowText(TRBrickOf(t.m_NotSameCard));
        SetStatus(kWrongCard);
        return;
      }
      // The settings are written only after the game state returned 1; any other result of either
      // call leads to the error dialogue.
      if (vkGame.SaveGameState() == 1 && vkGame.SaveGameSettings() == 1) {
        TRTrace("exit handler %d saved", (int)GetID());
        SetStatus(kSaved);
        return;
      }
      PHideText(TRBrickOf(t.m_SaveSprite));
      PShowText(TRBrickOf(t.m_ErrorSprite));
      SetStatus(kSaveError);
      return;
    case kSaved:
      PHideText(TRBrickOf(t.m_SaveSprite));
      SetStatus(kLoadSaved);
      return;
    case kSaveError:
    case kWrongCard:
    // Three questions share the two buttons. Cross hides the question and tries the save again;
    // triangle leads from an error or a wrong card to the auto-save question, and there a second
    // triangle switches auto-save off and loads. Cross wins when both are pressed in one frame.
    case kAutoSaveOffAsked: {
      uint32_t p = Pressed();
      VKBrick *shown = TRBrickOf(status == kSaveError  ? t.m_ErrorSprite
                                 : status == kWrongCard ? t.m_NotSameCard
                                                        : t.m_AutoSaveOffSprite);
      if (p & kCross) {
        PHideText(shown);
        PShowText(TRBrickOf(t.m_SaveSprite));
        SetStatus(kSaveShown);
        wait = 10;
      } else if (p & kTriangle) {
        if (status == kAutoSaveOffAsked) {
          ZuvoGame::ClrAutoSave();
          GameTrace("exit handler %d auto-save off", (int)GetID());
          LoadNow();
          return;
        }
        PHideText(shown);
        PShowText(TRBrickOf(t.m_AutoSaveOffSprite));
        SetStatus(kAutoSaveOffAsked);
      }
      return;
    }
    default:
      return;
  }
}
