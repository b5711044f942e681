// The menu's text and language acts.
#include <cstdio>

#include "GAME/frontend/pmenu.h"
#include "GAME/dialog/textacts.h"
#include "GAME/dialog/textmodel.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkgame.h"

// One-shot acts that change the menu's texts or its language: each does its work in OnActivate and
// deactivates itself there, even when it finds nothing to work on. Those that change a single text
// reach it through the id of their owner brick. The language is shared through vkGame:
// VKSetLanguage writes it, while PSetJQTextModelValue and PLanguageActivator read it. Setting the
// language refreshes no text by itself, so PActualizeJQText has to run after VKSetLanguage for the
// texts to follow.
PColorizeJQTextFactory PColorizeJQTextFactoryInstance("PColorizeJQText", VKBrick::Factory);
VKSetLanguageFactory VKSetLanguageFactoryInstance("VKSetLanguage", VKBrick::Factory);
PActualizeJQTextFactory PActualizeJQTextFactoryInstance("PActualizeJQText", VKBrick::Factory);
PSetJQTextModelFactory PSetJQTextModelFactoryInstance("PSetJQTextModel", JQTextModel::Factory);
PSetJQTextModelValueFactory PSetJQTextModelValueFactoryInstance("PSetJQTextModelValue", JQTextModel::Factory);
PLanguageActivatorFactory PLanguageActivatorFactoryInstance("PLanguageActivator", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(PColorizeJQText, P_COLORIZEJQTEXT_FIELDS)
VK_PROP_TEMPLATE(VKSetLanguage, VKPropIntList, m_Language)
VK_PROP_TEMPLATE(PSetJQTextModel, VKPropIntList, m_JQMode)
VK_REGISTER_TEMPLATE_FIELDS(PSetJQTextModelValue, P_SETJQTEXTMODELVALUE_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(PLanguageActivator, P_LANGUAGEACTIVATOR_FIELDS)

VKActFactory *PColorizeJQText::GetActFactory() { return &PColorizeJQTextFactoryInstance; }
VKActFactory *VKSetLanguage::GetActFactory() { return &VKSetLanguageFactoryInstance; }
VKActFactory *PActualizeJQText::GetActFactory() { return &PActualizeJQTextFactoryInstance; }
VKActFactory *PSetJQTextModel::GetActFactory() { return &PSetJQTextModelFactoryInstance; }
VKActFactory *PSetJQTextModelValue::GetActFactory() { return &PSetJQTextModelValueFactoryInstance; }
VKActFactory *PLanguageActivator::GetActFactory() { return &PLanguageActivatorFactoryInstance; }

namespace {

// An act without an owner gives 0, so OwnerBoard needs no check of its own; its callers test the
// board for null.
int32_t OwnerID(const VKAct *a) { return a->GetOwner() ? a->GetOwner()->m_nID : 0; }

JQTextModel *OwnerBoard(const VKAct *a) { return PMenuBoard(OwnerID(a)); }

}  // namespace

void PColorizeJQText::OnActivate() {
  const PColorizeJQTextProps &t = VKTemplateOf<PColorizeJQTextProps>(this, PColorizeJQTextFactoryInstance);
  JQTextModel *board = OwnerBoard(this);
  auto *bt = board ? static_cast<JQTextModelProps *>(board->GetProps()) : nullptr;
  // The colour goes into the board's props, so they must be proved to be text model props before
  // the fields are written. The template's numbers are taken as they stand, without scaling or
  // clamping.
  if (bt && bt->IsDerivedFrom(JQTextModelFactoryInstance.m_nType)) {
    bt->colr = (float)t.m_Red;
    bt->colg = (float)t.m_Green;
    bt->colb = (float)t.m_Blue;
    GameTrace("text %d colour %g %g %g", (int)board->m_nID, (double)bt->colr, (double)bt->colg, (double)bt->colb);
  }
  Deactivate(1);
}

void VKSetLanguage::OnActivate() {
  const int32_t language = VKTemplateOf<VKSetLanguageProps>(this, VKSetLanguageFactoryInstance).m_Language;
  // These are the values that PLanguageActivator can map to an act. Any other value leaves both
  // the language and the settings flag as they were.
  if (language >= 0 && language <= 4) {
    vkGame.m_SettingsFlags |= 1;
    vkGame.m_Language = language;
    GameTrace("language %d", (int)language);
  } else {
    GameTrace("language %d ignored", (int)language);
  }
  Deactivate(1);
}

void PActualizeJQText::OnActivate() {
  // The count serves only the trace; the work on the texts happens inside the call.
  const int boards = PMenuResetOrphanTexts();
  GameTrace("texts shown again in language %d: %d boards", (int)vkGame.m_Language, boards);
  Deactivate(1);
}

void PSetJQTextModel::OnActivate() {
  const int32_t mode = VKTemplateOf<PSetJQTextModelProps>(this, PSetJQTextModelFactoryInstance).m_JQMode;
  if (JQTextModel *board = OwnerBoard(this)) {
    // Mode 0 shows the text and any other value hides it; norender is kept to 0 or 1.
    board->norender = mode != 0 ? 1 : 0;
    GameTrace("text %d %s", (int)board->m_nID, board->norender ? "hidden" : "shown");
  }
  Deactivate(1);
}

// Replaces the number inside the owner's text and keeps the words around it. With m_JQValueMode 1
// and a music volume of 7, "Music 5 of 10" split at the 5 becomes "Music 7 of 10".
void PSetJQTextModelValue::OnActivate() {
  const PSetJQTextModelValueProps &t =
      VKTemplateOf<PSetJQTextModelValueProps>(this, PSetJQTextModelValueFactoryInstance);
  JQTextModel *board = OwnerBoard(this);
  auto *bt = board ? static_cast<JQTextModelProps *>(board->GetProps()) : nullptr;
  int lead = 0;
  int64_t value = 0;
  const char *rest = nullptr;
  // Stays null when the owner has no text model props. JQSplitNumber must answer false for that,
  // because the block below uses board and text without a further check.
  const char *text = bt && bt->IsDerivedFrom(JQTextModelFactoryInstance.m_nType)
                         ? bt->TextOf(vkGame.m_Language).m_pText
                         : nullptr;
  if (JQSplitNumber(text, lead, value, &rest)) {
    // Mode 0 takes the template's number, 1 the music volume and 2 the effects volume. Any other
    // mode keeps the number found in the text and writes it back.
    if (t.m_JQValueMode == 0)
      value = (int32_t)t.m_Value;
    else if (t.m_JQValueMode == 1)
      value = vkGame.m_BGMVolume;
    else if (t.m_JQValueMode == 2)
      value = vkGame.m_SEVolume;
    char out[256];
    // Here lead is a length: the precision prints just that many characters of text, then come the
    // new number and the part after the old one. A result longer than 255 characters is cut off,
    // still terminated.
    std::snprintf(out, sizeof out, "%.*s%lld%s", lead, text, (long long)value, rest);
    GameTrace("text %d reads \"%s\"", (int)board->m_nID, out);
    board->Reset(out);
  }
  Deactivate(1);
}

void PLanguageActivator::OnActivate() {
  const PLanguageActivatorProps &t = VKTemplateOf<PLanguageActivatorProps>(this, PLanguageActivatorFactoryInstance);
  // English is the starting choice, so language 0 and any value without a case of its own end up
  // there.
  const VKPropID *chosen = &t.m_English;
  switch (vkGame.m_Language) {
    case 1: chosen = &t.m_Deutsch; break;
    case 2: chosen = &t.m_Francais; break;
    case 3: chosen = &t.m_Espanol; break;
    case 4: chosen = &t.m_Italiano; break;
    default: break;
  }
  GameTrace("language %d activates %d", (int)vkGame.m_Language, (int)*chosen);
  // An id of 0, or one that names something other than an act, activates nothing, though the trace
  // above has been written by then.
  if (VKBase *o = *chosen ? VKBase::GetObj(*chosen) : nullptr)
    if (o->GetMainType() == VK_MAINTYPE_ACT) static_cast<VKAct *>(o)->Activate(1);
  Deactivate(1);
}
