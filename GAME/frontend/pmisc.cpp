// Level gating and the small menu acts.
#include "GAME/frontend/pmisc.h"

#include <cstdio>

#include "GAME/core/creaturekit.h"
#include "GAME/core/appl.h"
#include "GAME/frontend/pmenu.h"
#include "GAME/frontend/pmenuacts.h"
#include "GAME/dialog/textmodel.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkgame.h"
#include "VK/vksstor.h"

// Gates menu entries on level access and holds small acts for easy access, brick visibility, a
// random pick and a rotating shake. All but the shake finish in one call and deactivate themselves
// at its end. PIsLevelEnabled and PRandomActivator hand their target ids to Fire, so an id that
// names no act is passed over silently. PRotExplosion runs over many Execute calls: OnActivate
// loads its counters and amplitudes, and each pass replaces the rotation offset stored by the pass
// before.
PIsLevelEnabledFactory PIsLevelEnabledFactoryInstance("PIsLevelEnabled", VKBrick::Factory);
PCheatFactory PCheatFactoryInstance("PCheat", VKBrick::Factory);
PSetFlagFactory PSetFlagFactoryInstance("PSetFlag", VKBrick::Factory);
PRandomActivatorFactory PRandomActivatorFactoryInstance("PRandomActivator", VKBrick::Factory);
PRotExplosionFactory PRotExplosionFactoryInstance("PRotExplosion", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(PIsLevelEnabled, P_ISLEVELENABLED_FIELDS)
VK_PROP_TEMPLATE(PCheat, VKPropIntList, m_Cheat)
VK_PROP_TEMPLATE(PSetFlag, VKPropIntList, m_Render)
VK_PROP_TEMPLATE(PRandomActivator, VKPropIDList, m_Actions)
VK_PROP_TEMPLATE(PRotExplosion, VKPropReal, m_CameraID)
VK_REGISTER_TEMPLATE_FIELDS(PRotExplosion, P_ROTEXPLOSION_FIELDS)

VKActFactory *PIsLevelEnabled::GetActFactory() { return &PIsLevelEnabledFactoryInstance; }
VKActFactory *PCheat::GetActFactory() { return &PCheatFactoryInstance; }
VKActFactory *PSetFlag::GetActFactory() { return &PSetFlagFactoryInstance; }
VKActFactory *PRandomActivator::GetActFactory() { return &PRandomActivatorFactoryInstance; }
VKActFactory *PRotExplosion::GetActFactory() { return &PRotExplosionFactoryInstance; }

PRotExplosionProps::PRotExplosionProps() {
  P_ROTEXPLOSION_FIELDS(VK_FIELD_DEFAULT)
}

namespace {

template <class Props, class Factory>
const Props &T(const VKAct *a, const Factory &f) {
  return VKTemplateOf<Props>(a, f);
}

// Activates the act of the id with a trace line; nothing for an id naming no act.
void Fire(const VKAct *act, const char *cls, const char *what, int32_t id) {
  if (PMenuActivate(id)) GameTrace("%s %d %s -> %d", cls, (int)act->m_nID, what, (int)id);
}

}  // namespace

// Maps a level number to its place in the reward tables: level 9 gives 8, level 12 gives 9, level
// 20 gives 17 and level 34 gives 30, the highest. Levels without a place, such as 10, 11, 19 and
// 29, give -1, which callers must test before indexing.
int32_t PLevelRewardIndex(int32_t level) {
  if (level >= 1 && level <= 9) return level - 1;
  if (level >= 12 && level <= 15) return level - 3;
  if (level >= 16 && level <= 18) return level - 2;
  if (level >= 20 && level <= 28) return level - 3;
  if (level >= 30 && level <= 34) return level - 4;
  return -1;
}

// --- PIsLevelEnabled ---------------------------------------------------------------------------

void PIsLevelEnabled::Execute() {
  const auto &t = T<PIsLevelEnabledProps>(this, PIsLevelEnabledFactoryInstance);
  int32_t level = t.m_Level;
  bool accessible = vkGame.IsLevelAccessible(level) != 0;
  // Easy access opens the level's action only. The reward text below asks for accessible itself,
  // so a level opened this way alone shows no count.
  if (ZuvoGame::IsEasyAccess() || accessible)
    Fire(this, "PIsLevelEnabled", "enabled", t.m_OnEnabled);
  else
    Fire(this, "PIsLevelEnabled", "disabled", t.m_OnDisabled);

  if (JQTextModel *board = PMenuBoard(t.m_JQTextModel)) {
    // The single space is what the board gets when the level has no reward place, is not
    // accessible or has no stored record, so an older count does not stay on show.
    char text[32] = " ";
    int32_t index = PLevelRewardIndex(level);
    uint8_t bits[32] = {};
    // The index is tested first because it is used on both bits and kStageRewards; its highest
    // value, 30, fits the 32 bytes.
    if (index >= 0 && accessible && vkStorage.Restore("GeneralReward", 2, bits, (int32_t)sizeof bits)) {
      int got = 0;
      // Each set bit of the level's byte counts as one reward: a byte of 00001011 gives 3.
      for (int b = 0; b < 8; b++) got += (bits[index] >> b) & 1;
      // Language 3 is the one for which PLanguageActivator picks m_Espanol; the other languages
      // share one spelling.
      std::snprintf(text, sizeof text, vkGame.m_Language == 3 ? "VITALID %d/%d" : "VITALIT %d/%d", got,
                    (int)TRWorld::kStageRewards[index]);
    }
    board->Reset(text);
    GameTrace("PIsLevelEnabled %d level %d text \"%s\"", (int)m_nID, (int)level, text);
  }
  Deactivate(1);
}

// --- PCheat, PSetFlag, PRandomActivator ------------------------------------------------------

void PCheat::OnActivate() {
  // The sense is easy to misread: m_Cheat 0 turns easy access on, and any other value turns it
  // off.
  if (T<PCheatProps>(this, PCheatFactoryInstance).m_Cheat == 0)
    ZuvoGame::SetEasyAccess();
  else
    ZuvoGame::ClrEasyAccess();
  GameTrace("PCheat %d easyaccess %d", (int)m_nID, ZuvoGame::IsEasyAccess());
  Deactivate(1);
}

void PSetFlag::OnActivate() {
  if (VKBrick *owner = GetOwner()) {
    int32_t render = T<PSetFlagProps>(this, PSetFlagFactoryInstance).m_Render;
    // Only 1 (show) and 2 (hide) have an effect; any other value leaves the owner's flag alone.
    if (render == 1) owner->ClrFlag(VKF_HIDDEN);
    if (render == 2) owner->SetFlag(VKF_HIDDEN);
  }
  Deactivate(1);
}

void PRandomActivator::OnActivate() {
  const VKPropIDList &actions = T<PRandomActivatorProps>(this, PRandomActivatorFactoryInstance).m_Actions;
  // Drawn before the list is looked at, so even an empty list uses up one random number.
  int32_t r = VKNextRandom();
  int32_t n = actions.GetCount();
  if (n > 0 && actions.GetArray()) {
    // The count test above keeps n from being 0 here. With 5 entries, a draw of 17 picks index 2,
    // the third entry.
    int32_t pick = r % n;
    GameTrace("PRandomActivator %d pick %d", (int)m_nID, (int)pick);
    Fire(this, "PRandomActivator", "fire", actions.GetArray()[pick]);
  }
  Deactivate(1);
}

// --- PRotExplosion -------------------------------------------------------------------------------

void PRotExplosion::OnActivate() {
  const auto &t = T<PRotExplosionProps>(this, PRotExplosionFactoryInstance);
  xcounter = ycounter = zcounter = 0;
  phasecounter = t.m_Phases;
  xamp = t.m_XAmp;
  yamp = t.m_YAmp;
  zamp = t.m_ZAmp;
  // These hold the offset now contained in the target's rotation. None has been added yet, so the
  // first Execute has nothing to take back.
  orx = ory = orz = 0;
  // A shake of no phases would never count down to its end.
  if (phasecounter <= 0) Deactivate(1);
}

// Takes counter times mult as degrees, turns it into radians and then into an index for a table of
// 16384 entries per full turn, 2607.5945 being about 16384 / (2 * pi). A counter of 90 with a mult
// of 1 lands about a quarter of the way in, where the sine is near 1, and so gives nearly amp.
float PRotExplosion::Offset(int32_t counter, float mult, float amp) {
  // In single precision in this order, with pi one float step low.
  float a = (float)counter * mult;
  a = a * VK_PI_LOW;
  a = a / 180.0f;
  a = a * 2607.5945f;
  // Converting a float outside the int range is undefined in C++, so such values, and NaN, use
  // index 0. The mask wraps whole turns and brings negative indices into the table: -1 becomes
  // 16383.
  int i = (a > -2147483648.0f && a < 2147483648.0f) ? (int)a & 0x3FFF : 0;
  return VKSinTable[i] * amp;
}

void PRotExplosion::Execute() {
  const auto &t = T<PRotExplosionProps>(this, PRotExplosionFactoryInstance);
  // Tested on each pass because m_Phases is read from the template again and is the divisor for
  // the amplitudes below.
  if (t.m_Phases <= 0) {
    Deactivate(1);
    return;
  }
  VKBrick *target = TRBrickOf((int32_t)t.m_CameraID);
  // The owner is shaken when m_CameraID names no brick.
  if (!target) target = GetOwner();
  if (!target) {
    Deactivate(1);
    return;
  }
  float nx = Offset(xcounter, t.m_XMult, xamp);
  float ny = Offset(ycounter, t.m_YMult, yamp);
  float nz = Offset(zcounter, t.m_ZMult, zamp);
  VKMatrix m;
  target->GetRelMatrix(m);
  float ax, ay, az;
  m.GetRotation(ax, ay, az);
  // Takes out the old offset and puts in the new one in a single step, so offsets do not pile up
  // and other changes to the rotation are kept. With orx 2 and nx 5 the angle moves by -3, from 2
  // below its base to 5 below.
  m.SetRotation(ax + (orx - nx), ay + (ory - ny), az + (orz - nz));
  target->SetRelMatrix(m);
  orx = nx;
  ory = ny;
  orz = nz;
  target->InvalidatePos();

  // Each counter runs from 0 to 359 and starts over, so a mult of 1 makes one full sine wave in
  // 360 passes.
  xcounter = xcounter >= 359 ? 0 : xcounter + 1;
  ycounter = ycounter >= 359 ? 0 : ycounter + 1;
  zcounter = zcounter >= 359 ? 0 : zcounter + 1;
  if (--phasecounter == 0) {
    Deactivate(1);
    return;
  }
  // The amplitude falls in a straight line, worked out from the template each time so that
  // rounding errors do not build up. An amplitude of 10 over 5 phases gives passes at 10, 8, 6, 4
  // and 2.
  xamp = (float)t.m_XAmp / (float)t.m_Phases * (float)phasecounter;
  yamp = (float)t.m_YAmp / (float)t.m_Phases * (float)phasecounter;
  zamp = (float)t.m_ZAmp / (float)t.m_Phases * (float)phasecounter;
}
