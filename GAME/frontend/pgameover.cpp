// The pause screen's opening and closing, and the game-over and continue
// sequence.
#include "GAME/frontend/pgameover.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/appl.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/core/gamemsg.h"
#include "GAME/dialog/dialog.h"
#include "GAME/dialog/dlgscript.h"
#include "GAME/frontend/kxtrembo.h"
#include "GAME/core/levelflow.h"
#include "GAME/fx/qvservice.h"
#include "GAME/dialog/textmodel.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkcamera.h"
#include "VK/vkfont.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkmat.h"
#include "VK/vkmodel.h"
#include "VK/vkres.h"
#include "VK/vksound.h"
#include "VK/vksprite.h"
#include "VK/vksstor.h"

// Runs two state machines from Execute: pausestate opens and closes the pause screen, status takes
// a dead player through the continue scene. Both create the owner's child bricks from its
// templates when they start, delete them when they finish, and drive the transparency of the same
// tiled back (1 clear, 0 covering). The pause screen opens on START only in kPlay, and death is
// noticed only there. From kDeath the back covers the picture, the continue camera takes over, and
// a countdown leads either to the end level or, on START, through Restart back to kPlay.
PGameOverFactory PGameOverFactoryInstance("PGameOver", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(PGameOver, P_GAMEOVER_FIELDS)

const int32_t PGameOver::rewards[31] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 0, 5, 5,
                                        1, 5, 5, 5, 5, 5, 5, 1, 1, 1, 5, 5, 5, 5, 5};
const int32_t PGameOver::worlds[4] = {8, 16, 25, 30};

PGameOver::~PGameOver() = default;
VKActFactory *PGameOver::GetActFactory() { return &PGameOverFactoryInstance; }

const PGameOverProps &PGameOver::T() const { return VKTemplateOf<PGameOverProps>(this, PGameOverFactoryInstance); }

namespace {

VKInput *Input() { return vkpGame ? vkpGame->GetInput(0) : nullptr; }

// True in the first frame of a press only, so holding START neither reopens the screen nor accepts
// twice.
bool NewlyPressed(uint32_t bit) {
  VKInput *in = Input();
  return in && (in->button & bit) && !(in->buttonold & bit);
}

// Active and visible (hidden flag cleared), or inactive and hidden.
// 1 when the dialogue of the current talker runs.
bool DialogueRuns() { return dlgactptr && dlgactptr->GetDlgState(talkeractor) != 0; }

// The dialogue stop of the countdown's end and of an accepted continue.
void StopDialogueNow() {
  // Unlike StopDialogue this does not ask whether a dialogue runs, and it also sets musicnofadeon.
  if (!dlgactptr) return;
  dlgactptr->stopdialog = 1;
  dlgactptr->showtime = 0;
  dlgactptr->musicnofadeon = 1;
}

void SetMovie(bool on) {
  if (on)
    vkGame.SetFlag(VKGAME_MOVIE);
  else
    vkGame.ClrFlag(VKGAME_MOVIE);
}

// The stand-in colour list of the continue scene's model: four entries,
// black, black, dark blue twice; the fourth byte of each is kept.
void ColourContinueModel(VKBrick *camera) {
  // The colours are changed in the model's template, not in the brick, so the type is checked on
  // both before the cast.
  VKBrick *first = camera->GetFirstChild();
  if (!first || !first->IsDerivedFrom(VKModelFactoryInstance.m_nType)) return;
  VKBrickProps *bt = first->GetProps();
  if (!bt || !bt->IsDerivedFrom(VKModelFactoryInstance.m_nType)) return;
  VKPropColorList &list = static_cast<VKModelProps *>(bt)->m_StaticColors;
  if (list.m_nCount < 4) {
    // A shorter list grows to four, keeping its entries.
    VKColorRGB kept[4] = {};
    // The entries are copied out before Reset replaces the list; a count below 4 keeps the copy
    // inside kept, and the missing entries start as zero.
    for (int32_t i = 0; i < list.m_nCount; i++) kept[i] = list.m_pArray[i];
    list.Reset(4);
    for (int i = 0; i < 4; i++) list.m_pArray[i] = kept[i];
  }
  for (int i = 0; i < 4; i++) {
    list.m_pArray[i].r = 0;
    list.m_pArray[i].g = 0;
    list.m_pArray[i].b = i < 2 ? 0 : 100;
  }
}

}  // namespace

void PGameOver::Show(VKBrick *b) {
  if (!b) return;
  b->Activate();
  b->ClrFlag(VKF_HIDDEN);
}

// Works on the flags alone and does not call Deactivate, unlike the closing of m_Back in Execute.
void PGameOver::Hide(VKBrick *b) {
  if (!b) return;
  b->ClrFlag(VKF_ACTIVE);
  b->SetFlag(VKF_HIDDEN);
}

// The brick itself is not touched, so Execute calls Show on the title as well.
void PGameOver::ShowText(VKBrick *b) {
  for (VKBrick *c = b ? b->GetFirstChild() : nullptr; c; c = c->GetNext()) Show(c);
}

void PGameOver::HideText(VKBrick *b) {
  for (VKBrick *c = b ? b->GetFirstChild() : nullptr; c; c = c->GetNext()) Hide(c);
}

// Looked up afresh on each call, and null when the brick is absent or no sprite, the slot is 0 or
// there is no cache; callers have to test the result.
VKMaterial *PGameOver::TiledMaterial() const {
  VKBrick *b = TRBrickOf(T().m_TiledBack);
  if (!b || !b->IsDerivedFrom(VKSpriteFactoryInstance.m_nType)) return nullptr;
  int32_t slot = static_cast<VKSprite *>(b)->m_MaterialID.GetID();
  return slot && vkCache ? VKMaterialOf(vkCache->GetRes(slot)) : nullptr;
}

void PGameOver::SetStatus(int32_t s) {
  if (s == status) return;
  status = s;
  TRTrace("game over %d status %d", (int)GetID(), (int)s);
}

void PGameOver::SetPause(int32_t s) {
  if (s == pausestate) return;
  pausestate = s;
  TRTrace("game over %d pause %d", (int)GetID(), (int)s);
}

// Goes through the owner's template, not its live children, and creates one brick per child
// template.
void PGameOver::CreateChildren() {
  VKBrick *owner = GetOwner();
  VKBrickProps *t = owner ? owner->GetProps() : nullptr;
  for (VKBrickProps *c = t ? t->GetFirstChild() : nullptr; c; c = c->GetNext()) vkGame.Create(c->m_nID);
}

// Only marks the children, so the links stay valid during the walk. Every child of the owner is
// marked, whoever created it.
void PGameOver::DeleteChildren() {
  VKBrick *owner = GetOwner();
  for (VKBrick *c = owner ? owner->GetFirstChild() : nullptr; c; c = c->GetNext())
    c->SetFlag(VKF_DELETE | VKF_ACTIVE);
}

void PGameOver::StopDialogue() {
  if (!DialogueRuns()) return;
  dlgactptr->stopdialog = 1;
  dlgactptr->showtime = 0;
}

void PGameOver::OnActivate() {
  SetPause(kClosed);
  pauseselected = 0;
  pausecounter = 0;
  Mover = 0;
  MoverCounter = 0;
  VKMaterial *mat = TiledMaterial();
  // A back that is not fully clear makes the act inert: START and the player's death are then
  // ignored, and only m_ShowPaused can still open the pause screen. Without a material the act
  // starts in kPlay.
  if (mat && mat->GetTransparency() != 1.0f) {
    backtransp = mat->GetTransparency();
    status = kInert;
  } else {
    status = kPlay;
  }
  VKBrick *owner = GetOwner();
  VKBrick *keep = owner ? owner->m_pParent : nullptr;
  vkGame.m_ContinueBrickID = keep ? keep->GetID() : 0;
  TRTrace("game over %d status %d", (int)GetID(), (int)status);
  // The dialogue library moves into the subtree the continue scene keeps.
  VKBrick *root = vkGame.GetRoot();
  if (!root || !keep) return;
  // Moves the first dialogue library found and stops there, since the walk cannot go on from a
  // brick that has changed its place in the tree.
  for (VKBrick *b = root; b; b = b->GetNextPO(root)) {
    if (!b->IsDerivedFrom(VKDialogFactoryInstance.m_nType)) continue;
    // Never under itself: a library above the kept brick stays where it is.
    for (VKBrick *up = keep; up; up = up->m_pParent)
      if (up == b) return;
    b->Remove();
    keep->AddChildLast(b);
    return;
  }
}

// The pause part comes first and the game-over part second, each acting on the state as it then
// is: a START press is opened, and a death handled, in the frame that notices it.
void PGameOver::Execute() {
  const PGameOverProps &t = T();
  // The pause screen.
  if (!(vkGame.GetFlags() & VKGAME_MOVIE) && vkGame.m_ScreenFade == 0 && status == kPlay && pausestate == kClosed &&
      NewlyPressed(kStart))
    SetPause(kOpen);
  // Opens the screen whatever the movie flag, the screen fade or status say; clearing the request
  // makes it count once.
  if (vkGame.m_ShowPaused) {
    SetPause(kOpen);
    vkGame.m_ShowPaused = 0;
  }
  if (pausestate == kOpen) {
    // Comes before the lookups below, which find the screen's bricks by id.
    CreateChildren();
    if (VKMaterial *mat = TiledMaterial()) {
      // Kept for kClosing, which puts the same value back.
      oldtransp = mat->GetTransparency();
      mat->SetTransparency(0);
    }
    VKBrick *title = TRBrickOf(t.m_Text5);
    Show(title);
    ShowText(title);
    for (int32_t id : {(int32_t)t.m_Text6, (int32_t)t.m_Text7, (int32_t)t.m_Text8, (int32_t)t.m_Text9,
                       (int32_t)t.m_Text10})
      Show(TRBrickOf(id));
    FillStatistics();
    if (vkSoundSystem) {
      vkSoundSystem->SetMasterVolume(0);
      vkSoundSystem->PauseMusic();
    }
    if (!DialogueRuns()) TRSendInt(trZuvo, TRMSG_HDSH, 0);
    KXTremboSend(7);
    vkGame.SetFlag(VKGAME_PAUSED);
    pauseselected = 0;
    SetPause(kOpening);
    color = 255;
    colordir = -32;
  }
  // Undoes the opening. The bricks are hidden while they can still be looked up, and are marked
  // for deletion last.
  if (pausestate == kClosing) {
    if (VKMaterial *mat = TiledMaterial()) mat->SetTransparency(oldtransp);
    if (vkSoundSystem) {
      vkSoundSystem->ResumeMusic();
      vkSoundSystem->SetMasterVolume(1000);
    }
    VKBrick *title = TRBrickOf(t.m_Text5);
    Hide(title);
    HideText(title);
    for (int32_t id : {(int32_t)t.m_Text6, (int32_t)t.m_Text7, (int32_t)t.m_Text8, (int32_t)t.m_Text9,
                       (int32_t)t.m_Text10})
      Hide(TRBrickOf(id));
    if (VKBrick *back = TRBrickOf(t.m_Back)) back->Deactivate();
    DeleteChildren();
    SetPause(kClosed);
  }
  // Asking for kPlay keeps a running sequence from starting over while the player stays dead.
  if (trZuvoAct && trZuvoAct->m_Dead == 1 && status == kPlay) SetStatus(kDeath);

  // The game over and the continue scene.
  switch (status) {
    // The movie flag is set again in each frame of the scene; Restart and kRestarted clear it.
    case kFadeOut:
    case kCue:
    case kWait:
    case kTick:
    case kCountedOut:
    case kAccepted:
    case kRestoreFade:
      SetMovie(true);
      break;
    default:
      break;
  }
  VKBrick *camera = TRBrickOf(t.m_ContinueCamera);
  switch (status) {
    case kDeath: {
      CreateChildren();
      backtransp = 1.0f;
      // Set before the back is shown, so that it does not appear for a frame with an old
      // transparency.
      if (VKMaterial *mat = TiledMaterial()) mat->SetTransparency(1.0f);
      Show(TRBrickOf(t.m_TiledBack));
      SetStatus(kFadeIn);
      if (vkSoundSystem) vkSoundSystem->FadeOutMusic(0);
      StopDialogue();
      return;
    }
    case kFadeIn:
      // The back closes over the picture in steps of 0.02, about 50 frames from clear to covering.
      backtransp -= kFadeStep;
      if (backtransp < 0) {
        backtransp = 0;
        SetStatus(kToContinue);
      }
      if (VKMaterial *mat = TiledMaterial()) mat->SetTransparency(backtransp);
      StopDialogue();
      return;
    case kToContinue: {
      if (dlgactptr) dlgactptr->stopdialog = 2;
      StopDialogue();
      TRSendInt(trZuvo, TRMSG_HDSH, 0);
      // The continue scene borrows the camera control; Restart writes these two values back.
      if (trZuvoCameraControl) {
        m_PosInflex = trZuvoCameraControl->m_PosInflex;
        m_AngInflex = trZuvoCameraControl->m_AngInflex;
      }
      VKCamera *active = vkGame.GetActiveCamera();
      // Kept as a handle, because Restart comes many frames later and must notice when the camera
      // is gone.
      oldcamera = VKHandleOf(active);
      if (active) active->Deactivate();
      vkGame.Create((int32_t)t.m_ContinueCamera);
      // Looked up again, as the value from before the switch predates the Create above.
      camera = TRBrickOf(t.m_ContinueCamera);
      if (camera) {
        ColourContinueModel(camera);
        vkGame.SetActiveCamera((int32_t)t.m_ContinueCamera);
        SetStatus(kFadeOut);
        // The new camera starts behind a covering back, which kFadeOut then clears.
        backtransp = 0;
      } else {
        // Nothing to show the countdown through: straight to the end level.
        SetStatus(kContinueOff);
      }
      VKBrick *owner = GetOwner();
      vkGame.m_ContinueBrickID = owner && owner->m_pParent ? owner->m_pParent->GetID() : 0;
      vkGame.SetDelayedAction(ZUVO_DELAY_CONTINUEON, nullptr);
      if (dlgactptr) dlgactptr->templeavemusicon = 1;
      return;
    }
    case kFadeOut:
      backtransp += kFadeStep;
      if (backtransp >= 1.0f) {
        backtransp = 1.0f;
        SetStatus(kCue);
      }
      if (VKMaterial *mat = TiledMaterial()) mat->SetTransparency(backtransp);
      return;
    case kCue: {
      if (!camera) {
        SetStatus(kContinueOff);
        return;
      }
      VKBrick *second = camera->GetFirstChild() ? camera->GetFirstChild()->GetNext() : nullptr;
      VKBrick *target = second ? second->GetFirstChild() : nullptr;
      if (target) {
        VKBrick *owner = GetOwner();
        const VKMatrix none{};
        TRSendSonar(target, 0, 0, owner, target, owner ? owner->GetAbsMatrix() : none);
      }
      SetStatus(kWait);
      // The cue's frame already counts as the first of the 60, since the case falls through into
      // CountDown. The first tick thus comes 60 frames later and shows '8'.
      waitcounter = 60;
      continuecounter = '8';
    }
      [[fallthrough]];
    case kWait:
      CountDown();
      return;
    case kTick: {
      // Nine ticks show '8' down to '0', and the last of them leaves '/', the character before
      // '0'. The tenth tick shows '0' once more and ends the countdown, 600 frames after the cue.
      char shown = continuecounter < '0' ? '0' : continuecounter;
      for (VKBrick *c = camera ? camera->GetFirstChild() : nullptr; c; c = c->GetNext()) {
        if (!c->IsDerivedFrom(JQTextModelFactoryInstance.m_nType)) continue;
        JQTextModel *m = static_cast<JQTextModel *>(c);
        // The digit goes into the last character box of each text model; an empty text would give
        // index -1.
        if (m->dispcharnum > 0) m->SetBox(m->dispcharnum - 1, (unsigned char)shown);
      }
      TRTrace("game over %d shows %c", (int)GetID(), shown);
      if (continuecounter != '/') {
        // The frame of a digit is the first of the next wait, as the cue's
        // frame is of the first: the digits come exactly 60 frames apart.
        continuecounter--;
        waitcounter = 60;
        SetStatus(kWait);
        CountDown();
        return;
      }
      StopDialogueNow();
      SetStatus(kCountedOut);
    }
      [[fallthrough]];
    case kCountedOut:
      // Coming from the last tick waitcounter is 0, so this drops to -1 and passes in the same
      // frame.
      if (--waitcounter >= 1) return;
      backtransp = 1.0f;
      SetStatus(kContinueOff);
      [[fallthrough]];
    case kContinueOff:
      vkGame.SetDelayedAction(ZUVO_DELAY_CONTINUEOFF, nullptr);
      // The load waits for the next frame, apart from the action queued here.
      SetStatus(kEndLevel);
      return;
    case kEndLevel:
      // status stays at kEndLevel, so the request is repeated each frame until the level goes.
      vkGame.SetDelayedAction(VKDELAY_LOAD, "000_End");
      return;
    case kAccepted:
      // CountDown left 30 here, which gives 30 frames between START and the closing fade.
      if (--waitcounter < 1) {
        backtransp = 1.0f;
        SetStatus(kRestoreFade);
      }
      return;
    case kRestoreFade:
      backtransp -= kFadeStep;
      // backtransp has to fall below 0 to end the fade, so the material gets a clamped value.
      if (VKMaterial *mat = TiledMaterial()) mat->SetTransparency(backtransp < 0 ? 0 : backtransp);
      if (backtransp >= 0) return;
      backtransp = 0;
      SetStatus(kRestoreOff);
      [[fallthrough]];
    case kRestoreOff:
      vkGame.SetDelayedAction(ZUVO_DELAY_CONTINUEOFF, nullptr);
      SetStatus(kRestart);
      return;
    case kRestart:
      // Restart leaves kRestarted, and the fall-through tidies up in the same frame.
      Restart();
      [[fallthrough]];
    case kRestarted:
      SetMovie(false);
      Hide(TRBrickOf(t.m_TiledBack));
      // The back's material is shared and outlives the level's acts: left
      // clear, so that the next activation does not find it faded.
      if (VKMaterial *mat = TiledMaterial()) mat->SetTransparency(1.0f);
      DeleteChildren();
      SetStatus(kPlay);
      return;
    default:
      return;
  }
}

void PGameOver::CountDown() {
  // Reaching 0 asks for a tick in the next frame; a START in this same frame replaces it with
  // kAccepted.
  if (--waitcounter < 1) SetStatus(kTick);
  if (NewlyPressed(kStart)) {
    // START wins over the timer.
    StopDialogueNow();
    waitcounter = 30;
    SetStatus(kAccepted);
  }
}

// Brings back the camera and its settings, then the checkpoint from the storage, and revives the
// player last. It runs once, behind the covering back, and expects the values that kToContinue
// saved.
void PGameOver::Restart() {
  SetMovie(false);
  if (VKBase *old = VKHandleGet(oldcamera)) {
    // The continue camera is marked for deletion only when there is an old one to take its place.
    if (VKCamera *active = vkGame.GetActiveCamera()) active->SetFlag(VKF_DELETE);
    if (old->GetMainType() == VK_MAINTYPE_BRICK) {
      static_cast<VKBrick *>(old)->Activate();
      vkGame.SetActiveCamera(old->GetID());
    }
  }
  oldcamera = 0;
  if (trZuvoCameraControl) {
    trZuvoCameraControl->m_PosInflex = m_PosInflex;
    trZuvoCameraControl->m_AngInflex = m_AngInflex;
  }
  TRSendInt(trZuvo, TRMSG_SDSH, 0);
  // With an empty level name the reactivated PExitHandler begins its fade-in from black.
  auto activateWrapper = [] {
    VKBase *w = vkGame.m_LoadWrapperID ? VKBase::GetObj(vkGame.m_LoadWrapperID) : nullptr;
    if (w && w->GetMainType() == VK_MAINTYPE_ACT) static_cast<VKAct *>(w)->Activate(1);
  };
  int32_t prio = 0;
  // A stored priority tells that a checkpoint was reached; without one only the wrapper is
  // activated and the player revived.
  if (vkStorage.Restore("ChkPntPri", 4, &prio, 4)) {
    float pos[16];
    if (vkStorage.Restore("ChkPntPos", 4, pos, (int32_t)sizeof pos)) {
      // The checkpoint's position replaces the stored player position before either kind of
      // restore is queued.
      vkStorage.Backup("ZUVOPos", 4, (int32_t)sizeof pos, pos);
      vkStorage.Backup("TPVCamRel", 4, 0, nullptr);
    }
    // The checkpoint's camera is stored with flags 4 and asked with them.
    VKBrick *show = trZuvoCameraControl ? trZuvoCameraControl->GetOwner() : nullptr;
    int32_t cam = 0;
    // The stored camera is taken only if its id still names a camera; otherwise the camera
    // control's owner is shown, if there is one.
    if (vkStorage.Restore("ActCam", 4, &cam, 4)) {
      VKBase *o = VKBase::GetObj(cam);
      if (o && o->IsDerivedFrom(VKCameraFactoryInstance.m_nType)) show = static_cast<VKBrick *>(o);
    }
    if (show) vkGame.SetActiveCamera(show->GetID());
    int32_t nrs = 0;
    // A nonzero value restores in place: music, camera control and wrapper are started again here.
    // With zero or no entry a VKDELAY_RESTORE is queued instead, and the wrapper is left alone.
    if (vkStorage.Restore("ChkPntNRs", 4, &nrs, 4) && nrs != 0) {
      if (vkSoundSystem) vkSoundSystem->FadeInMusic();
      vkGame.SetDelayedAction(VKDELAY_ONRESTORE, nullptr);
      if (trZuvoCameraControl) {
        trZuvoCameraControl->Deactivate(0);
        trZuvoCameraControl->Activate(0);
      }
      activateWrapper();
    } else {
      vkGame.SetDelayedAction(VKDELAY_RESTORE, "zzz");
    }
  } else {
    activateWrapper();
  }
  // Must happen before status returns to kPlay, where an m_Dead still at 1 would start the game
  // over again.
  if (TRActor *player = TRPlayerActor(); player && trZuvoAct) trZuvoAct->Revive(player);
  VKCamera *shown = vkGame.GetActiveCamera();
  TRTrace("game over %d restarts with camera %d", (int)GetID(), shown ? (int)shown->GetID() : 0);
  SetStatus(kRestarted);
  backtransp = 0;
}
