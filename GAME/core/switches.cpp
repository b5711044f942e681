// The game's switches: the bit-array helpers, the game object's switch
// operations and names, and the switch acts TRFlag and TRCheckButton.
#include "GAME/core/switches.h"

#include <cstdio>

#include "GAME/core/zuvogame.h"
#include "VK/vkinput.h"

// --- bit arrays -----------------------------------------------------------------

void SetBit(uint32_t *bits, int length, int i) {
  // The length is in bits, not words. Bit 37 lies in word 1 at position 5, since 37 >> 5 is 1 and
  // 37 & 31 is 5.
  if (i < 0 || i >= length) return;
  bits[i >> 5] |= 1u << (i & 31);
}

void ClrBit(uint32_t *bits, int length, int i) {
  if (i < 0 || i >= length) return;
  bits[i >> 5] &= ~(1u << (i & 31));
}

int TestBit(const uint32_t *bits, int length, int i) {
  // An index outside the array reads as 0, so callers such as TestSwitch see a switch that is off.
  if (i < 0 || i >= length) return 0;
  return (bits[i >> 5] >> (i & 31)) & 1;
}

int CountBits(const uint32_t *bits, int length) {
  int n = 0;
  for (int i = 0; i < length; i++) n += TestBit(bits, length, i);
  return n;
}

int FindBit(const uint32_t *bits, int length, int rank) {
  if (rank < 0) return -1;
  // The rank counts from 0 and drops only at set bits, because && skips the decrement otherwise.
  // With bits 2, 5 and 9 set, rank 1 passes bit 2 and returns 5; rank 3 runs off the end and gives
  // -1.
  for (int i = 0; i < length; i++)
    if (TestBit(bits, length, i) && rank-- == 0) return i;
  return -1;
}

// --- switch names ---------------------------------------------------------------

const char *ZuvoGame::BackupSwitchNames[kBackupSwitches] = {
    "MazeRay",   "GeyserRock", "GeyserSecret", "ReefMazeWall",   "ReefCrocodile", "GeyserBreakOut",
    "MazeTalk",  "MazeRaySong", "GeyserDoor",  "AllLevelPlayed", "SoccerEnabled"};
// The null entries here are replaced by FillSwitchNames during static initialization.
const char *ZuvoGame::StaticSwitchNames[kStaticSwitches] = {};
const char *ZuvoGame::TempSwitchNames[kTempSwitches] = {};
const char *ZuvoGame::BootSwitchNames[kBootSwitches] = {"TitleQS", "Demo1", "Demo2", "Demo3",
                                                        "Demo4",   "Demo5", "Demo6", "AttractMode"};

namespace {

// One block of consecutive switch numbers. names[0] belongs to switch number first, and the block
// ends before first + count.
struct SwitchGroup {
  const char **names;
  int first, count;
  char letter;
};

const SwitchGroup kGroups[] = {
    {ZuvoGame::BackupSwitchNames, 0, ZuvoGame::kBackupSwitches, 'B'},
    {ZuvoGame::StaticSwitchNames, ZuvoGame::kStaticFirst, ZuvoGame::kStaticSwitches, 'S'},
    {ZuvoGame::TempSwitchNames, ZuvoGame::kTempFirst, ZuvoGame::kTempSwitches, 'T'},
    {ZuvoGame::BootSwitchNames, ZuvoGame::kBootFirst, ZuvoGame::kBootSwitches, 'R'},
};

const SwitchGroup *GroupOf(int number) {
  for (const SwitchGroup &g : kGroups)
    if (number >= g.first && number < g.first + g.count) return &g;
  // Numbers outside the four groups have no entry, so both callers check for null.
  return nullptr;
}

// Unnamed switches are named by the empty string, never by null.
struct FillSwitchNames {
  // Fills null entries only, so the names listed above are kept. It walks kGroups, so a new table
  // must be entered there to be filled.
  FillSwitchNames() {
    for (const SwitchGroup &g : kGroups)
      for (int i = 0; i < g.count; i++)
        if (!g.names[i]) g.names[i] = "";
  }
} fillSwitchNames;

}  // namespace

// --- the game object's switches -------------------------------------------------

void ZuvoGame::SetSwitch(int number, int value) {
  // Any nonzero value sets the bit; 1 and 2 have the same effect.
  if (value)
    SetBit(m_GameSwitches, kSwitches, number);
  else
    ClrBit(m_GameSwitches, kSwitches, number);
}

int ZuvoGame::TestSwitch(int number) const { return TestBit(m_GameSwitches, kSwitches, number); }

void ZuvoGame::ClearSwitches(int first, int last) {
  // The last number is included, which is why ClearTempSwitches subtracts 1. An empty range, with
  // last below first, changes nothing.
  for (int i = first; i <= last; i++) ClrBit(m_GameSwitches, kSwitches, i);
}

void ZuvoGame::ClearTempSwitches() { ClearSwitches(kTempFirst, kTempFirst + kTempSwitches - 1); }

const char *ZuvoGame::GetSwitchName(int number) {
  const SwitchGroup *g = GroupOf(number);
  // Null means that the number belongs to no group, while an unnamed switch within a group gives
  // the empty string.
  return g ? g->names[number - g->first] : nullptr;
}

void ZuvoGame::PrintStandardSwitchName(char *buffer, int number) {
  const SwitchGroup *g = GroupOf(number);
  // The buffer must hold at least 8 characters, and longer text is cut to 7 plus the terminator.
  // Switch kStaticFirst + 4 prints as "S#4".
  if (g)
    std::snprintf(buffer, 8, "%c#%d", g->letter, number - g->first);
  else
    std::snprintf(buffer, 8, "<none>");
}

// --- switch acts ----------------------------------------------------------------

TRFlagFactory TRFlagFactoryInstance("TRFlag", VKBrick::Factory);
TRCheckButtonFactory TRCheckButtonFactoryInstance("TRCheckButton", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(TRFlag, TR_FLAG_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRCheckButton, TR_CHECKBUTTON_FIELDS)

VKActFactory *TRFlag::GetActFactory() { return &TRFlagFactoryInstance; }
VKActFactory *TRCheckButton::GetActFactory() { return &TRCheckButtonFactoryInstance; }

void TRFlag::OnActivate() {
  const TRFlagProps &t = VKTemplateOf<TRFlagProps>(this, TRFlagFactoryInstance);
  // Keys count from 1, so the default key 0 becomes -1 and is turned away below, before any switch
  // is read.
  int number = t.m_Key - 1;
  if (number < 0 || number >= ZuvoGame::kSwitches) {
    Deactivate(1);
    return;
  }
  int on = vkGame.TestSwitch(number);
  switch ((int32_t)t.m_Type) {
    case 0: {
      // The template is kept because t is still read on the next line. A target of 0 requests
      // nothing, but the test ends the act all the same.
      Deactivate(0);
      int32_t target = on ? t.m_OnTrue : t.m_OnFalse;
      if (target) Request(target, 1, 1, 1, 1);
      return;
    }
    case 2:
      vkGame.SetSwitch(number, 0);
      break;
    case 3:
      vkGame.SetSwitch(number, !on);
      break;
    default:
      vkGame.SetSwitch(number, 1);
      break;
  }
  Deactivate(1);
}

void TRCheckButton::Execute() {
  const TRCheckButtonProps &t = VKTemplateOf<TRCheckButtonProps>(this, TRCheckButtonFactoryInstance);
  int32_t index = t.m_Button;
  VKInput *in = vkGame.GetInput(0);
  // The range test must come before kButtons is read, as the table has four entries.
  if (index < 0 || index > 3 || !in) return;
  if (in->ButtonPressed(kButtons[index])) Request(t.m_OnPressed, 1, 1, 1, 1);
}
