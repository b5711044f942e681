// The lake stage's controller and the moving-part watcher.
#include "GAME/levels/lake/foelake.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/levelscript.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/xqtask.h"
#include "GAME/creatures/objworm.h"
#include "GAME/player/player.h"
#include "VK/vkmoving.h"
#include "VK/vksfx.h"

// Takes the lake stage from open holes through rising water to its final state, and separately
// switches an act on and off with a brick's motion. While holes are open, each frame looks for
// rocks lying in them, runs the worm guard and kills a player who gets too low near an open hole.
// When the covered count equals the number of holes, EndHoles fixes the result and Rise lifts the
// water from the next frame on. The live act holds the current phase, while the template keeps the
// covered count and the phase that the next activation starts from.
TRFoeLakeFactory TRFoeLakeFactoryInstance("TRFoeLake");
TRCheckMovingPartSateFactory TRCheckMovingPartSateFactoryInstance("TRCheckMovingPartSate");
VK_REGISTER_TEMPLATE_FIELDS(TRFoeLake, TR_FOELAKE_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRCheckMovingPartSate, TR_CHECKMOVING_FIELDS)

TRFoeLakeProps::TRFoeLakeProps() { TR_FOELAKE_FIELDS(VK_FIELD_DEFAULT) }
TRCheckMovingPartSateProps::TRCheckMovingPartSateProps() { TR_CHECKMOVING_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *TRFoeLake::GetActFactory() { return &TRFoeLakeFactoryInstance; }
VKActFactory *TRFoeLake::Factory() { return &TRFoeLakeFactoryInstance; }
VKActFactory *TRCheckMovingPartSate::GetActFactory() { return &TRCheckMovingPartSateFactoryInstance; }

namespace {

// The music starts within this squared horizontal distance of kMusicAt.
const VKVect kMusicAt{25, 0, -16, 0};
// About 70.7 units.
constexpr float kMusicRange2 = 5000.0f;
// A rock plugs a hole below these squared distances (horizontal, height).
constexpr float kPlug2 = 0.5f;
// The worm guard's two thresholds (squared horizontal distances).
constexpr float kWormLeave2 = 160.0f, kWormBack2 = 150.0f;
// An open hole kills a player lower than its height + kHoleRim within
// the squared distance kHoleRange2.
constexpr float kHoleRim = 1.0f, kHoleRange2 = 100.0f;
// The rise: a step a frame up to kRiseTop.
constexpr float kRiseStep = 0.1f, kRiseTop = 20.0f;
// The waterfall shrinks to this share of its height, at this height.
constexpr float kFallShrink = 0.643f, kFallHeight = 27.7f;
// Flag bits of bricks and templates.
constexpr int32_t kActive = 0x2, kResident = 0x10, kAutomatic = 0x40;

// The brick that receives the worm guard's message: the owner of a worm
// foe act, or a brick whose first act is one; null otherwise.
VKBrick *WormBrick(int32_t id) {
  if (VKAct *worm = TRActOf(id, TRWormFoeFactoryInstance.m_nType)) return worm->GetOwner();
  VKBrick *b = TRBrickOf(id);
  return TRFirstActOf(b, TRWormFoeFactoryInstance.m_nType) ? b : nullptr;
}

// The scale multiplies what is there while the height is absolute, so apply it once per matrix: a
// second pass would leave 0.643 * 0.643, about 0.41 of the height.
void ShrinkFall(VKMatrix &m) {
  m.vy *= kFallShrink;
  m.t.y = kFallHeight;
}

}  // namespace

// Changes the live phase alone; Rise writes the template's copy itself.
void TRFoeLake::SetPhase(int32_t phase) {
  m_Phase = phase;
  TRTrace("TRFoeLake %d: phase %d", (int)GetID(), (int)phase);
}

// The phase comes from the template, so a stage left while rising or done does not go back to open
// holes. Only a start with open holes undoes tasks 0 to 2, the numbers WatchHoles reports by rock
// index. The water's present height becomes the base for the rise, or 0 without a water brick.
void TRFoeLake::OnActivate() {
  TRFoeLakeProps *t = TRTemplateAs<TRFoeLakeProps>(this, TRFoeLakeFactoryInstance);
  m_Phase = t ? (int32_t)t->m_Phase : HOLES_OPEN;
  if (m_Phase == HOLES_OPEN && taskmanp) {
    for (int task = 0; task <= 2; task++) taskmanp->TaskUndo(task);
  }
  m_waterinity = 0;
  if (VKBrick *water = t ? TRBrickOf(t->m_waterenvir) : nullptr) m_waterinity = TRWorldPos(water).y;
  m_watery = 0;
  m_IsStartedMusic = 0;
  m_WormState = 0;
}

void TRFoeLake::OnDeactivate() {
  TRFoeLakeProps *t = TRTemplateAs<TRFoeLakeProps>(this, TRFoeLakeFactoryInstance);
  // Leaving with holes still open drops the partial count, so the next activation counts from 0.
  if (t && m_Phase == HOLES_OPEN) t->m_covered = 0;
}

void TRFoeLake::Music() {
  if (m_IsStartedMusic || !trZuvo) return;
  const TRFoeLakeProps *t = TRTemplateAs<TRFoeLakeProps>(this, TRFoeLakeFactoryInstance);
  VKVect p = trZuvo->mtx.m_Value.t;
  // Height is ignored: only the horizontal distance decides.
  p.y = 0;
  if ((p - kMusicAt).GetLength2() < kMusicRange2) {
    TRPlaySound(t ? (int32_t)t->m_Music : 0, 0);
    // Set even when the sound id is 0, so the test is not repeated for the rest of this
    // activation.
    m_IsStartedMusic = 1;
  }
}

// The guard gets the same message at each change, whichever state is entered. The state advances
// even if no worm brick is found.
void TRFoeLake::SetWormState(const TRFoeLakeProps &t, int32_t state) {
  if (VKBrick *worm = WormBrick(t.m_wormguard)) TRSend(worm, TRMSG_SHOTSWAP);
  m_WormState = state;
  TRTrace("TRFoeLake %d: worm state %d", (int)GetID(), (int)state);
}

void TRFoeLake::WatchHoles(TRFoeLakeProps &t) {
  const VKPropIDList &holes = t.m_holelist, &rocks = t.m_rocklist;
  for (int32_t h = 0; h < holes.m_nCount; h++) {
    VKBrick *hole = TRBrickOf(holes.m_pArray[h]);
    // A plugged hole has lost its active flag, so it is neither counted again nor deadly in later
    // frames.
    if (!hole || !hole->IsOnFlag(kActive)) continue;
    const VKVect hp = TRWorldPos(hole);
    for (int32_t r = 0; r < rocks.m_nCount; r++) {
      VKBrick *rock = TRBrickOf(rocks.m_pArray[r]);
      if (!rock) continue;
      const VKVect d = hp - TRWorldPos(rock);
      const float q = d.x * d.x + d.z * d.z;
      // The guard belongs to the second hole, index 1. State 0 waits for a rock to move, 1 lasts
      // while the rock is near, 2 means it has gone away. The gap between 150 and 160 prevents
      // flicker: at 155 neither state changes.
      if (h == 1 && t.m_wormguard != 0) {
        if (m_WormState == 0) {
          VKMovingPart *part = rock->GetMovingPart();
          if (part && part->GetState() > 0) SetWormState(t, 1);
        } else if (m_WormState == 1) {
          if (q > kWormLeave2) SetWormState(t, 2);
        } else if (q < kWormBack2) {
          SetWormState(t, 1);
        }
      }
      // Both limits are squared, so the rock must be within about 0.71 units horizontally and also
      // in height.
      if (q < kPlug2 && d.y * d.y < kPlug2) {
        if (h == 1 && t.m_wormguard != 0 && m_WormState == 1) SetWormState(t, 2);
        VKBrick *sound = hole->GetFirstChild();
        if (sound && sound->IsDerivedFrom(VKSound::Factory()->m_nType)) static_cast<VKSound *>(sound)->StopSound();
        hole->ClrFlag(kActive);
        if (VKAct *act = rock->GetFirstAct()) act->Deactivate(0);
        t.m_covered = t.m_covered + 1;
        // The task's number is the rock's index, not the hole's, so any rock may plug any hole.
        if (taskmanp) taskmanp->TaskDone(r, -1);
        TRTrace("TRFoeLake %d: hole %d plugged by rock %d (%d covered)", (int)GetID(), (int)h, (int)r,
                (int)t.m_covered);
      }
    }
    if (trZuvo) {
      const VKVect p = trZuvo->mtx.m_Value.t;
      // The height test compares with the rim one unit above the hole; the distance is taken in
      // three dimensions and must be under 10 units.
      if (p.y < hp.y + kHoleRim && (p - hp).GetLength2() < kHoleRange2) TRSend(trZuvo, TRMSG_DIEM);
    }
  }
}

void TRFoeLake::EndHoles(TRFoeLakeProps &t) {
  // Leaving HOLES_OPEN first means this runs once. What follows goes largely into templates: the
  // holes lose their active, resident and automatic flags, the rocks keep the places they lie in,
  // and their acts stay inactive.
  SetPhase(RISING);
  if (taskmanp) taskmanp->TaskUndo(3);
  const VKPropIDList &holes = t.m_holelist, &rocks = t.m_rocklist;
  for (int32_t h = 0; h < holes.m_nCount; h++) {
    if (VKBrickProps *tpl = TRBrickTemplateOf(holes.m_pArray[h]))
      tpl->m_nFlags = tpl->m_nFlags & ~(kActive | kResident | kAutomatic);
  }
  for (int32_t r = 0; r < rocks.m_nCount; r++) {
    VKBrick *rock = TRBrickOf(rocks.m_pArray[r]);
    if (!rock) continue;
    if (VKBrickProps *tpl = rock->GetProps()) tpl->mtx.m_Value = rock->mtx.m_Value;
    VKAct *act = rock->GetFirstAct();
    if (VKActProps *atpl = act ? act->GetProps() : nullptr) atpl->m_nFlags = atpl->m_nFlags & ~kActive;
  }
  if (VKAct *low = TRActOf(t.m_surface_low)) low->Activate(1);
  if (VKBrickProps *fall = TRBrickTemplateOf(t.m_waterfall)) {
    ShrinkFall(fall->mtx.m_Value);
    // The live waterfall has its own matrix, so it gets the same change as its template, plus a
    // position refresh.
    if (VKBrick *live = TRBrickOf(t.m_waterfall)) {
      ShrinkFall(live->mtx.m_Value);
      live->InvalidatePos(0);
    }
  }
}

void TRFoeLake::Rise(TRFoeLakeProps &t) {
  VKBrick *water = TRBrickOf(t.m_waterenvir);
  // Counted even without a water brick, so the stage still finishes: 20 units at 0.1 a frame is
  // about 200 frames.
  m_watery += kRiseStep;
  if (water) {
    water->mtx.m_Value.t.y = m_waterinity + m_watery;
    water->InvalidatePos(0);
  }
  t.m_Phase = RISING;
  if (m_watery <= kRiseTop) return;
  if (water) {
    // The last step goes past 20, so the height is set to exactly the top before it is copied to
    // the template.
    water->mtx.m_Value.t.y = m_waterinity + kRiseTop;
    water->InvalidatePos(0);
    if (VKBrickProps *tpl = water->GetProps()) tpl->mtx.m_Value = water->mtx.m_Value;
  }
  t.m_Phase = DONE;
  SetPhase(DONE);
  if (t.m_surface_high != 0) {
    if (VKBrick *high = TRBrickOf(t.m_surface_high)) {
      // The live brick and its template get the same flags, so the high surface is on now and also
      // when made anew from the template.
      high->SetFlag(kResident | kActive);
      high->ClrFlag(kAutomatic);
    }
    if (VKBrickProps *tpl = TRBrickTemplateOf(t.m_surface_high))
      tpl->m_nFlags = (tpl->m_nFlags | kResident | kActive) & ~kAutomatic;
  }
}

void TRFoeLake::Execute() {
  Music();
  TRFoeLakeProps *t = TRTemplateAs<TRFoeLakeProps>(this, TRFoeLakeFactoryInstance);
  if (!t) return;
  if (m_Phase == HOLES_OPEN) {
    WatchHoles(*t);
    // An empty hole list satisfies this in the first frame, as 0 equals 0.
    if (t->m_covered == t->m_holelist.m_nCount) EndHoles(*t);
  } else if (m_Phase == RISING) {
    Rise(*t);
  }
}

void TRCheckMovingPartSate::Execute() {
  const auto &t = VKTemplateOf<TRCheckMovingPartSateProps>(this, TRCheckMovingPartSateFactoryInstance);
  if (t.m_Activate == 0) return;
  VKAct *act = TRActOf(t.m_Activate);
  VKBrick *owner = act ? act->GetOwner() : nullptr;
  VKMovingPart *part = owner ? owner->GetMovingPart() : nullptr;
  // Without an act, an owner or a moving part nothing is switched, and the act keeps its last
  // state.
  if (!part) return;
  const int32_t s = part->GetState();
  // Slowing counts as moving, so the act goes off only when the part is in neither state. The call
  // is repeated each frame, not just on a change.
  if (s == VKMM_SLOWING || s == VKMM_MOVING)
    act->Activate(1);
  else
    act->Deactivate(1);
}
