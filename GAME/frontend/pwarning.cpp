// The controller warning and the per-language brick switch.
#include "GAME/frontend/pwarning.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/ctrlconfig.h"
#include "GAME/frontend/pmenu.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "PS2/ps2pad.h"
#include "VK/vkgame.h"

// Watches the pad on each drawn frame and shows or hides a warning brick, and separately keeps one
// of five language bricks visible. The warning's status field records whether it is shown and
// whether the game was already paused, so showing and hiding each happen once per change. The
// language act looks up its bricks on activation and sets their hidden flags in each Execute.
PGameControllerWarningFactory PGameControllerWarningFactoryInstance("PGameControllerWarning", VKBrick::Factory);
LanguageSetRenderFactory LanguageSetRenderFactoryInstance("LanguageSetRender", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(PGameControllerWarning, P_GAMECONTROLLERWARNING_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(LanguageSetRender, LANGUAGESETRENDER_FIELDS)

VKActFactory *PGameControllerWarning::GetActFactory() { return &PGameControllerWarningFactoryInstance; }
VKActFactory *LanguageSetRender::GetActFactory() { return &LanguageSetRenderFactoryInstance; }

// --- PGameControllerWarning ----------------------------------------------------------------

void PGameControllerWarning::ShowText(VKBrick *b) { PJapanQSTest::ShowText(b); }
void PGameControllerWarning::HideText(VKBrick *b) { PJapanQSTest::HideText(b); }

// If the pad is already missing, the next OnRender that is not held back shows the warning.
void PGameControllerWarning::OnActivate() { status = 0; }

void PGameControllerWarning::OnRender() {
  // Not watched in a cut scene without dialogue, during a fade or in a demo game.
  if ((vkGame.GetFlags() & VKGAME_MOVIE) && !ZuvoGame::IsXC(XC_DIALOGON)) return;
  // These early returns leave status alone, so a warning already on screen stays there until
  // watching resumes.
  if (vkGame.m_ScreenFade != 0 || ZuvoGame::IsDemoGame()) return;
  // A null pPad counts as not attached.
  bool attached = pPad && pPad->QueryAttached();
  int32_t root = VKTemplateOf<PGameControllerWarningProps>(this, PGameControllerWarningFactoryInstance).m_RootSprite;
  if (status == 0 && !attached) {
    if (VKBrick *b = TRBrickOf(root)) {
      b->Activate();
      b->ClrFlag(VKF_HIDDEN);
      ShowText(b);
    }
    // Asks for the pause screen only when the game is not paused yet. Status changes even if the
    // root brick was not found, so the request is not repeated each frame.
    if (vkGame.IsPaused()) {
      status = 2;
    } else {
      vkGame.ShowPaused();
      status = 1;
    }
    GameTrace("PGameControllerWarning %d shown status %d", (int)m_nID, (int)status);
  }
  // Hiding waits until the game is paused, so a pad that returns before the pause takes effect
  // leaves the warning up for now. The pause itself is not ended here.
  if (vkGame.IsPaused() && attached && (status == 1 || status == 2)) {
    if (VKBrick *b = TRBrickOf(root)) {
      b->Deactivate();
      b->SetFlag(VKF_HIDDEN);
      HideText(b);
    }
    status = 0;
    GameTrace("PGameControllerWarning %d hidden", (int)m_nID);
  }
}

// --- LanguageSetRender -----------------------------------------------------------------------

void LanguageSetRender::OnActivate() {
  const auto &t = VKTemplateOf<LanguageSetRenderProps>(this, LanguageSetRenderFactoryInstance);
  m_pEBrick = VKHandleOf(TRBrickOf(t.m_English));
  m_pGBrick = VKHandleOf(TRBrickOf(t.m_German));
  m_pFBrick = VKHandleOf(TRBrickOf(t.m_French));
  m_pSBrick = VKHandleOf(TRBrickOf(t.m_Spain));
  m_pIBrick = VKHandleOf(TRBrickOf(t.m_Italiano));
}

void LanguageSetRender::Execute() {
  int32_t language = vkGame.m_Language;
  // An unknown language leaves the hidden flags as they were.
  if (language < 0 || language > 4) return;
  // The order is the language number: 0 English, 1 German, 2 French, 3 Spain, 4 Italiano. Language
  // 2 shows m_pFBrick and hides the others.
  const VKHandle bricks[5] = {m_pEBrick, m_pGBrick, m_pFBrick, m_pSBrick, m_pIBrick};
  for (int i = 0; i < 5; i++) {
    VKBase *b = VKHandleGet(bricks[i]);
    if (!b) continue;
    if (i == language)
      b->ClrFlag(VKF_HIDDEN);
    else
      b->SetFlag(VKF_HIDDEN);
  }
}
