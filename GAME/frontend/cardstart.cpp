// The memory-card acts of the start-up levels.
#include "GAME/frontend/cardstart.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "platform/ee/launcher.h"

namespace {

// The bit that skips the card checks (cross) on the first input.
constexpr uint32_t kSkipBit = 0x80000;

void SetActive(VKBase *obj) {
  if (obj) obj->SetFlag(VKF_ACTIVE);
}

void SetActive(VKHandle h) { SetActive(VKHandleGet(h)); }

// Ends an act by clearing its own active flag (and the template's) without
// the deactivation step, so no target fires.
void ClearActive(VKAct *act) {
  act->ClrFlag(VKF_ACTIVE);
  act->ClrOldFlag(VKF_ACTIVE);
  VKActProps *t = act->GetProps();
  if (t && t->m_pCreated == act) t->ClrFlag(VKF_ACTIVE);
}
}  // namespace

CheckMCFirstFactory CheckMCFirstFactoryInstance("CheckMCFirst", VKBrick::Factory);
InitMemCardFactory InitMemCardFactoryInstance("InitMemCard", VKBrick::Factory);
PS2SaveInitFactory PS2SaveInitFactoryInstance("PS2SaveInit", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(CheckMCFirst, CHECKMCFIRST_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(InitMemCard, INITMEMCARD_FIELDS)

VKActFactory *CheckMCFirst::GetActFactory() { return &CheckMCFirstFactoryInstance; }
VKActFactory *InitMemCard::GetActFactory() { return &InitMemCardFactoryInstance; }
VKActFactory *PS2SaveInit::GetActFactory() { return &PS2SaveInitFactoryInstance; }

// --- CheckMCFirst -----------------------------------------------------------------------------

void CheckMCFirst::Execute() {
  const CheckMCFirstProps &t = VKTemplateOf<CheckMCFirstProps>(this, CheckMCFirstFactoryInstance);
  PS2C_GetState(&m_nInserted, &m_nFormatted, &m_nSpace, &m_nLastError, &m_lastphase);
  bool ready = m_nInserted && m_nFormatted && PS2C_IsDir(kSaveDir);
  GameTrace("card check %s", ready ? "ready" : "not ready");
  SetActive(VKBase::GetObj(ready ? t.m_Start : t.m_CheckMC));
  Deactivate(1);
}

// --- InitMemCard ------------------------------------------------------------------------------

void InitMemCard::ReadCard() {
  PS2C_GetState(&m_nInserted, &m_nFormatted, &m_nSpace, &m_nLastError, &m_lastphase);
  if (!VKHandleGet(m_pSlot[8])) {  // no not-formatted message: format and space not tested
    m_nFormatted = 1;
    m_nSpace = kSaveSpace;
  }
}

int InitMemCard::CardState() const {
  if (!m_nInserted) return kNoCard;
  if (!m_nFormatted) return kUnformatted;
  if (m_nSpace < kSaveSpace) return kNoSpace;
  return kReady;
}

void InitMemCard::OnActivate() {
  const InitMemCardProps &t = VKTemplateOf<InitMemCardProps>(this, InitMemCardFactoryInstance);
  const VKPropID *slots[10] = {nullptr,    &t.m_Slot1, &t.m_Slot2, &t.m_Slot3, &t.m_Slot4,
                               &t.m_Slot5, &t.m_Slot6, &t.m_Slot7, &t.m_Slot8, &t.m_Slot9};
  for (int i = 1; i < 10; i++) m_pSlot[i] = VKHandleOf(VKBase::GetObj(*slots[i]));
  m_pStartOK_Imm = VKHandleOf(VKBase::GetObj(t.m_StartOK_Imm));
  m_pDoItFirst = VKHandleOf(VKBase::GetObj(t.m_DoItFirst));
  m_pStartOK = VKHandleOf(VKBase::GetObj(t.m_StartOK));
  m_pStartNOTOK = VKHandleOf(VKBase::GetObj(t.m_StartNOTOK));
  m_Counter = 0;
  m_nInserted = m_nFormatted = m_nSpace = m_nLastError = m_lastphase = 0;
  ReadCard();
  int state = CardState();
  GameTrace("card start state %d", state);
  if (state == kReady) {
    SetActive(m_pStartOK_Imm);
    Deactivate(1);
    return;
  }
  SetActive(m_pDoItFirst);
  m_nState = state;
  // The first message of each state and the object shown when it is left.
  static const int first[4] = {0, 7, 8, 9};
  static const int leave[4] = {0, 2, 4, 6};
  SetActive(m_pSlot[first[state]]);
  m_pDeactive = m_pSlot[leave[state]];
}

void InitMemCard::Execute() {
  ReadCard();
  if (m_nState >= kNoCard && m_nState <= kNoSpace) {
    static const int again[4] = {0, 1, 3, 5};
    static const int leave[4] = {0, 2, 4, 6};
    VKHandle leaveObj = m_pSlot[leave[m_nState]];
    // Entering a state (again): the previous state's leave object and this
    // state's message are shown.
    if (m_pDeactive != leaveObj) {
      SetActive(m_pDeactive);
      SetActive(m_pSlot[again[m_nState]]);
      m_pDeactive = leaveObj;
      m_Counter = 0;
    }
    int before = m_Counter++;
    bool waited = m_nState == kNoCard ? m_Counter >= 61 : before >= 61;
    if (!waited) return;
    VKInput *in = vkpGame ? vkpGame->GetInput(0) : nullptr;
    if (in && (in->button & ~in->buttonold & kSkipBit))
      m_nState = kSkipped;
    else
      m_nState = CardState();
    return;
  }
  if (m_nState == kReady) {
    GameTrace("card ready");
    SetActive(m_pStartOK);
    ClearActive(this);
  } else if (m_nState == kSkipped) {
    GameTrace("card skipped");
    SetActive(m_pStartNOTOK);
    ClearActive(this);
  }
}

// --- PS2SaveInit ------------------------------------------------------------------------------

PS2C_IconSys ZuvoIconSys() {
  PS2C_IconSys r;
  std::memcpy(r.Head, "PS2D", 4);
  r.OffsLF = 32;
  r.TransRate = 96;
  for (auto &c : r.BgColor) {
    c[0] = 0;
    c[1] = 0;
    c[2] = 128;
    c[3] = 0;
  }
  r.Ambient[0] = r.Ambient[1] = r.Ambient[2] = 0.75f;
  // The title in full-width Shift-JIS characters.
  static const uint16_t title[16] = {0x8279, 0x8295, 0x8296, 0x828F, 0x8140, 0x8272, 0x8285, 0x8281,
                                     0x8297, 0x8281, 0x828E, 0x8284, 0x8285, 0x8292, 0x8285, 0x8292};
  for (int i = 0; i < 16; i++) {
    r.TitleName[2 * i] = (uint8_t)(title[i] >> 8);
    r.TitleName[2 * i + 1] = (uint8_t)title[i];
  }
  std::strcpy(r.FnameView, "zuvo1.ico");
  std::strcpy(r.FnameCopy, "zuvo1.ico");
  std::strcpy(r.FnameDel, "zuvo1.ico");
  return r;
}

PS2SaveInit::~PS2SaveInit() { delete[] m_pIcon; }

void PS2SaveInit::OnActivate() {
  m_nState = 1;
  m_skipIcon = 0;
  m_noDir = 0;
}

namespace {
int CardPhase() {
  int phase = 0;
  PS2C_GetState(nullptr, nullptr, nullptr, nullptr, &phase);
  return phase;
}

// Waits for the card to be idle; a write that ended in the error phase is
// reported on the way.
bool CardIdle(const char *file) {
  int phase = CardPhase();
  if (phase == PS2C_ERROR) {
    scePrintf("Error : card write failed %s\n", file);
    GameTrace("card write failed %s", file);
  }
  return phase == PS2C_IDLE;
}
}  // namespace

void PS2SaveInit::Execute() {
  switch (m_nState) {
    case 1:
      std::snprintf(m_FileName, sizeof m_FileName, "%s", kSaveDir);
      m_nState = 2;
      // An existing directory is fine; anything else of that name (a file,
      // a link) leaves the card without one, and nothing is written.
      if (!PS2C_MakeDir(m_FileName) && !PS2C_IsDir(m_FileName)) {
        scePrintf("Error : no save directory %s\n", m_FileName);
        m_noDir = 1;
        m_nState = 7;
      }
      break;
    case 2: {
      if (CardPhase() != PS2C_IDLE) break;
      VKFile *f = vkpGame ? vkpGame->OpenFile("zuvo.ico") : nullptr;
      m_size = kIconSize;
      if (f) {
        m_pIcon = new (std::nothrow) uint8_t[m_size];
        if (!m_pIcon) {  // tried again next frame
          vkpGame->CloseFile(f);
          break;
        }
        int whole = f->Read(m_pIcon, (int)m_size);
        vkpGame->CloseFile(f);
        if (!whole) {  // a short icon is not copied
          delete[] m_pIcon;
          m_pIcon = nullptr;
          f = nullptr;
        }
      }
      if (!f) {
        // No icon to copy: the save files are kept up all the same.
        scePrintf("Error : No file\n");
        GameTrace("card icon missing");
        m_nState = 7;
        break;
      }
      std::snprintf(m_FileName, sizeof m_FileName, "%s/zuvo1.ico", kSaveDir);
      m_nState = 3;
      break;
    }
    case 3:
      PS2C_WriteFile(m_FileName, m_pIcon, (int)m_size);
      m_nState = 4;
      break;
    case 4:
      if (CardIdle(m_FileName)) m_nState = 5;
      break;
    case 5: {
      PS2C_PackIconSys(ZuvoIconSys(), m_iconSys);
      std::snprintf(m_FileName, sizeof m_FileName, "%s/icon.sys", kSaveDir);
      PS2C_WriteFile(m_FileName, m_iconSys, PS2C_ICONSYS_SIZE);
      m_nState = 6;
      break;
    }
    case 6:
      if (CardIdle(m_FileName)) m_nState = 7;
      break;
    case 7:
      vkGame.UpdateGameStateFiles();
      delete[] m_pIcon;
      m_pIcon = nullptr;
      GameTrace(m_noDir ? "card save directory missing" : "card save directory ready");
      m_nState = 0;
      Deactivate(1);
      break;
    default:
      break;
  }
}
