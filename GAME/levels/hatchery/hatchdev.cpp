// The hatchery's swimmer, sprite explosions, bin, switches and reward egg.
#include "GAME/levels/hatchery/hatchdev.h"

#include <cmath>

#include "GAME/core/appl.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "GAME/fx/qvglow.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/levels/hatchery/hatchery.h"
#include "GAME/levels/hatchery/hatchhead.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vk3dsprite.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vkquat.h"
#include "VK/vkskel.h"

namespace {

// An ANGLE splits a full turn into 2^32 units, so pi radians become 2^31 and a quarter turn
// becomes 1073741824.
constexpr float kHalfTurnUnits = 683565275.57643f;  // 2^31 / pi

// Pi maps to 2^31, one more than an int32_t can hold, so the value goes through 64 bits and is
// then cut down. Negative angles wrap: -pi/2 ends as 0xC0000000.
ANGLE ToAngle(float rad) { return (ANGLE)(uint64_t)(int64_t)(rad * kHalfTurnUnits); }

// The difference is taken with wrap-around and read as signed, which gives the shorter way round.
// From 0xF0000000 to 0x10000000 it is +0x20000000, not a turn back through most of the circle, and
// it is then cut to lim.
int32_t ClampStep(ANGLE want, ANGLE have, int32_t lim) {
  const int32_t d = (int32_t)(want - have);
  return d > lim ? lim : d < -lim ? -lim : d;
}

}  // namespace

// --- the swimmer -----------------------------------------------------------------------

HatcheryUszoFactory HatcheryUszoFactoryInstance("HatcheryUszo");
VK_REGISTER_TEMPLATE_FIELDS(HatcheryUszo, HATCHERY_USZO_FIELDS)

HatcheryUszoProps::HatcheryUszoProps() { HATCHERY_USZO_FIELDS(VK_FIELD_DEFAULT) }
void HatcheryUszoProps::OnStart() { HatcheryReset(); }
VKActFactory *HatcheryUszo::GetActFactory() { return &HatcheryUszoFactoryInstance; }
VKActFactory *HatcheryUszo::Factory() { return &HatcheryUszoFactoryInstance; }

VKSkeletonModel *HatcheryUszo::Skel() const {
  return VKHandleGetAs<VKSkeletonModel>(csont, VKSkeletonModelFactoryInstance.m_nType);
}

// Loop points are stored relative to the place where the swimmer was activated. The index is not
// checked here, so callers first make sure that the list has a point.
VKVect HatcheryUszo::Loop(int i) const {
  VKVect v = GP->Cirka[i] + offset;
  v.w = 0.0f;
  return v;
}

// Sets up one of two kinds of swimmer. Start state 10 patrols the loop points and needs at least
// one. The other start states need both exits, and only such a swimmer is registered in
// hatch.uszo. One that lacks its points is parked, and Execute then leaves it alone.
void HatcheryUszo::OnActivate() {
  GP = static_cast<HatcheryUszoProps *>(GetProps());
  VKBrick *o = GetOwner();
  attack = 0;
  ay = az = tay = taz = 0;
  day = daz = 0;
  nose_up = nose_ta = 0;
  frame = 100.0f;
  // trans is the moving position, while offset keeps the start for the loop points and for the
  // reset after the second exit. Both are local, yet they are compared with world positions of
  // exits and player, so the owner's parent must add no transform.
  trans = offset = TRLocalPos(o);
  VKBrick *e1 = TRBrickOf(GP->ExitID), *e2 = TRBrickOf(GP->Exit2ID);
  if (e1) exit = TRWorldPos(e1);
  if (e2) exit2 = TRWorldPos(e2);
  target = exit;
  VKSkeletonModel *sk = VKSkeletonModelOf(o->GetFirstChild());
  csont = VKHandleOf(sk);
  if (sk) {
    sk->m_rpFract = 0.0f;
    sk->m_npKey2 = 0;
    sk->BeginSkel();
  }
  // The ranges are squared once here because the distance tests in Execute compare squared
  // distances.
  sense2 = GP->SenseDist * GP->SenseDist;
  cirsen2 = GP->CirkaSense * GP->CirkaSense;
  TRSetState(this, state, (int32_t)GP->StartState, "state");
  m_Parked = 0;
  if (state == 10) {
    flip = 0;
    if (GP->Cirka.GetCount() < 1) {
      m_Parked = 1;
      TRTrace("HatcheryUszo %d: no loop points: parked", (int)GetID());
    } else {
      target = Loop(0);
    }
  } else if (!e1 || !e2) {
    m_Parked = 1;
    TRTrace("HatcheryUszo %d: no exits: parked", (int)GetID());
  } else {
    hatch.uszo = VKHandleOf(this);
  }
  if (m_Parked) TRSetState(this, state, 0, "state");
}

void HatcheryUszo::OnDeactivate() {
  // Closes the BeginSkel of OnActivate, and only if the model still exists and is animating.
  if (VKSkeletonModel *sk = Skel(); sk && sk->IsAnimating()) sk->EndSkel();
}

// The state picks a target, then the shared code below turns, moves, collides and animates. State
// 1 chooses between a dart at the player (2) and the way out (3 to the first exit, 4 to the
// second). State 10 patrols and 11 darts from the patrol. States 20 and 21 are the rise before
// state 1.
void HatcheryUszo::Execute() {
  if (state == 0 || m_Parked) return;
  VKBrick *o = GetOwner();
  // Without a player nothing is within range, and a running dart keeps the
  // point it last swam at.
  const bool player = trZuvo != nullptr;
  const VKVect pl = player ? TRWorldPos(trZuvo) : target;
  const int32_t loops = GP->Cirka.GetCount();
  switch (state) {
    case 1:
      if (attack == 0 && player && HatchDist2(pl, trans) < sense2) {
        attack = GP->AttackTime;
        TRSetState(this, state, 2, "state");
      } else {
        target = exit;
        // Distances are squared: 100 means within 10 units of the exit. A swimmer already there
        // goes straight on to the second one.
        if (HatchDist2(trans, exit) < 100.0f) {
          target = exit2;
          TRSetState(this, state, 4, "state");
        } else {
          TRSetState(this, state, 3, "state");
        }
      }
      break;
    case 2:
      target = pl;
      // attack counts the frames left in the dart. The target is renewed on each of them, so the
      // swimmer follows a moving player until the time runs out.
      if (--attack <= 0) {
        attack = 0;
        target = exit;
        TRSetState(this, state, 3, "state");
      }
      break;
    case 3:
      if (HatchDist2(trans, target) < 100.0f) {
        target = exit2;
        TRSetState(this, state, 4, "state");
      }
      break;
    case 4:
      if (HatchDist2(trans, target) < 100.0f) {
        // The run is over: the shared flags are cleared and the position returns to the start.
        // State 0 makes the next Execute return at once, so something else has to set the state to
        // start another run.
        hatch.Uszo_ON = 0;
        ay = az = 0;
        trans = offset;
        hatch.MostEnKopok = 0;
        TRSetState(this, state, 0, "state");
      }
      break;
    case 10:
      if (attack) attack--;
      // Within about 3.2 units of the point the next one is taken, wrapping at the end of the
      // list: with three points flip runs 0, 1, 2, 0.
      if (HatchDist2(trans, target) < 10.0f && loops > 0) {
        flip = flip + 1 >= loops ? 0 : flip + 1;
        target = Loop(flip);
      }
      if (attack == 0 && player && HatchDist2(pl, trans) < cirsen2) {
        attack = GP->CirAttTime;
        TRSetState(this, state, 11, "state");
      }
      break;
    case 11:
      target = pl;
      if (--attack <= 0) {
        attack = 0;
        // flip is untouched during a dart, so the patrol resumes at the point it was heading for.
        if (loops > 0) target = Loop(flip);
        TRSetState(this, state, 10, "state");
      }
      break;
    // Nothing in this function leads to state 20; it is a start state or set from outside. Frame
    // restarts at 0 and gains 1 per Execute, so the rise lasts 100 frames at 0.1 each, 10 units in
    // all.
    case 20:
      target = trans + VKVect{0.0f, 5.0f, 0.0f, 0.0f};
      frame = 0.0f;
      TRSetState(this, state, 21, "state");
      break;
    default:
      break;
  }

  VKVect d = target - trans;
  d.w = 0.0f;
  // When the target is reached exactly the direction stays zero. Normalizing it would divide by
  // zero, and atan2f(0, 0) simply gives angle 0.
  if (d.GetLength2() > 0.0f) d.Normalize();
  d.w = 0.0f;
  tay = ToAngle(atan2f(d.z, d.x));
  taz = ToAngle(atan2f(d.y, sqrtf(d.x * d.x + d.z * d.z)));
  // 65536000 units are about 5.5 degrees, the most the body turns per frame about each axis. The
  // movement below uses d itself, so the body may still be turning while it already travels
  // straight at the target.
  day = ClampStep(tay, ay, 65536000);
  ay += (ANGLE)day;
  daz = ClampStep(taz, az, 65536000);
  az += (ANGLE)daz;

  // Speed_max is a gain per animation frame, not a limit: the speed is Speed_min at frame 100 and
  // Speed_min + 20 * Speed_max at frame 120, so the swimmer surges with each stroke.
  VKVect v = state < 20 ? d * (GP->Speed_min + (frame - 100.0f) * GP->Speed_max) : VKVect{0.0f, 0.1f, 0.0f, 0.0f};
  v.w = 0.0f;
  trans = trans + v;
  trans.w = 0.0f;
  ROT_YZ(&o->mtx.m_Value, ay, az);
  o->mtx.m_Value.t = trans;
  o->mtx.m_Value.t.w = 1.0f;
  o->InvalidatePos(0);

  // Contact pushes the player along on every frame, but damage and sound come only while nose_up
  // is 0. The nose movement started here therefore doubles as the pause between two hits.
  if (vkpGame && vkpGame->CheckColliAttacking(o, 0x10, VKCOLI_SEARCH, 14)) {
    if (trZuvoAct) {
      trZuvoAct->m_v = trZuvoAct->m_v + v;
      trZuvoAct->m_v.w = 0.0f;
    }
    if (nose_up == 0) {
      nose_up = 2;
      nose_ta = 3;
      if (trZuvo) TRSendDamage(trZuvo, 6.0f);
      TRPlaySound(GP->AttackSnd, 0);
    }
  }

  // Swimming loops over frames 100 to 139 by taking off the length of 39, which keeps the
  // fraction: 138.5 + 1.1 becomes 100.6. The rise uses frames 0 to 100 and hands over at 100,
  // where the loop begins.
  if (state < 20) {
    frame += 1.1f;
    if (frame >= 139.0f) frame -= 39.0f;
    if (frame < 100.0f) frame += 39.0f;
  } else {
    frame += 1.0f;
    if (frame >= 100.0f) TRSetState(this, state, 1, "state");
  }
  VKSkeletonModel *sk = Skel();
  if (sk && sk->IsAnimating()) sk->InterpolateTime(0, 139, frame);

  // The nose offset goes on top of the pose just interpolated, and before SetMatrices so that it
  // shows. After a hit nose_up runs 2, 5, 8, is capped at 10, then falls by 1 per frame to 0.
  if (nose_up) {
    if (sk && sk->GetBone(16)) {
      VKQuaternion Q(VKVect{(float)nose_up * 0.02f, 0.0f, 0.0f, 0.0f});
      VKQuaternion &B = sk->GetBone(16)->m_qLocal;
      VKQuaternion R = Q * B;
      B *= R;
    }
    nose_up += nose_ta;
    if (nose_up >= 11) {
      nose_up = 10;
      nose_ta = -1;
      TRSetState(this, state, 2, "state");
      // At the peak the dart is forced to its last frame: the next Execute counts attack from 1 to
      // 0 and turns the swimmer to the exit.
      attack = 1;
    }
  }
  if (sk && sk->IsAnimating()) {
    sk->SetMatrices();
    sk->SetVertices();
  }
}

// --- sprite explosions -----------------------------------------------------------------

FoeExplFactory FoeExplFactoryInstance("FoeExpl");
VK_REGISTER_TEMPLATE_FIELDS(FoeExpl, FOE_EXPL_FIELDS)

FoeExplProps::FoeExplProps() { FOE_EXPL_FIELDS(VK_FIELD_DEFAULT) }
void FoeExplProps::OnStart() { HatcheryReset(); }
VKActFactory *FoeExpl::GetActFactory() { return &FoeExplFactoryInstance; }
VKActFactory *FoeExpl::Factory() { return &FoeExplFactoryInstance; }

// The children of the sprite box are the animation pictures, in order, up to kSlots of them.
// Without any, maxphase is -1 and an explosion ends at its first render.
void FoeExpl::OnActivate() {
  GP = static_cast<FoeExplProps *>(GetProps());
  VKBrick *b = TRBrickOf(GP->SpriteBox);
  box = VKHandleOf(b);
  int n = 0;
  for (VKHandle &h : sp) h = 0;
  for (VKBrick *c = b ? b->GetFirstChild() : nullptr; c && n < kSlots; c = c->GetNext()) sp[n++] = VKHandleOf(c);
  maxphase = (float)(n - 1);
  for (EXPL &e : expl) e = EXPL{};
  amat.MakeIdentity();
  hatch.foeexpl = VKHandleOf(this);
}

// All explosions share the same sprite bricks, each drawn at its own place through amat. The phase
// advances per render, not per Execute. With 8 pictures and speed 0.5, phases 0 to 7 give 15
// renders, and the next one frees the slot. A speed of 0 or less would never free it.
void FoeExpl::OnRender() {
  for (EXPL &e : expl) {
    if (!e.state) continue;
    if (e.phase > maxphase) {
      e.state = 0;
      continue;
    }
    amat.t = e.pos;
    amat.t.w = 1.0f;
    const int k = (int)e.phase;
    if (VKBrick *s = k >= 0 && k < kSlots ? HatchBrick(sp[k]) : nullptr) s->Render(amat);
    e.phase += e.speed;
  }
}

// Starts an explosion in the first free slot. When all are busy the request is dropped without a
// sound.
void MakeExpl(VKVect pos, float speed) {
  FoeExpl *f = hatch.Expl();
  if (!f) return;
  VKVect c{};
  if (vkpGame && vkpGame->GetActiveCamera()) c = TRWorldPos(vkpGame->GetActiveCamera());
  for (FoeExpl::EXPL &e : f->expl) {
    if (e.state) continue;
    e.phase = 0.0f;
    e.speed = speed;
    // The sprite is drawn 60% of the way from pos to the camera: with the camera at 0 and pos at
    // 10 it appears at 4. Without an active camera c is the world origin.
    e.pos = pos * 0.4f + c * 0.6f;
    e.pos.w = 0.0f;
    e.state = 1;
    TRPlaySound(f->GP->Sound, 0);
    return;
  }
}

// --- the bin ---------------------------------------------------------------------------

HatcheryBinFactory HatcheryBinFactoryInstance("HatcheryBin");
VK_REGISTER_TEMPLATE_FIELDS(HatcheryBin, HATCHERY_BIN_FIELDS)

HatcheryBinProps::HatcheryBinProps() { HATCHERY_BIN_FIELDS(VK_FIELD_DEFAULT) }
void HatcheryBinProps::OnStart() { HatcheryReset(); }
VKActFactory *HatcheryBin::GetActFactory() { return &HatcheryBinFactoryInstance; }
VKActFactory *HatcheryBin::Factory() { return &HatcheryBinFactoryInstance; }

HatcherySwitch *HatcheryBin::Switch() const {
  return VKHandleGetAs<HatcherySwitch>(pTrashSwitch, HatcherySwitchFactoryInstance.m_nType);
}
VKSkeletonModel *HatcheryBin::Clonegg() const {
  return VKHandleGetAs<VKSkeletonModel>(clonegg, VKSkeletonModelFactoryInstance.m_nType);
}

// The machine head must already be registered with its drop point, since the bin takes over that
// brick's message handler. Otherwise the act refuses before it has changed or registered anything.
void HatcheryBin::OnActivate() {
  GP = static_cast<HatcheryBinProps *>(GetProps());
  HatcheryHead *head = hatch.Head();
  VKBrick *tp = head && head->GP ? TRBrickOf(head->GP->TrashPos) : nullptr;
  if (!tp) {
    TRRefuse(this, "no machine head with a drop point");
    return;
  }
  trashPos = VKHandleOf(tp);
  m_OldHnd = tp->GetMessageHandler();
  tp->SetMessageHandler(HatcheryBinHnd);
  TRLinkMainAct(GetOwner(), this, nullptr);
  hatch.bin = VKHandleOf(this);
  clonegg = VKHandleOf(TRBrickOf(GP->BinEggID, VKSkeletonModelFactoryInstance.m_nType));
  VKModel *tm = TRBrickAs<VKModel>(GP->Trash_Model, VKModelFactoryInstance.m_nType);
  trash_model = VKHandleOf(tm);
  binon = VKHandleOf(TRBrickOf(GP->BinON, TRActivatorSphereFactoryInstance.m_nType));
  binoff = VKHandleOf(TRBrickOf(GP->BinOFF, TRActivatorSphereFactoryInstance.m_nType));
  VKBrick *gate = TRBrickOf(GP->TrashGate);
  kapubrick = VKHandleOf(gate);
  HatchSetActive(gate, true);
  for (VKHandle &h : Binegg) h = 0;
  bin_end = 1;
  trash_state = trash_phase = counter = 0;
  TRSetState(this, state, 0, "state");
  COMPMORPH_INIT(&trash_morph, tm, GP->Trash_Res);
  if (VKSkeletonModel *c = Clonegg()) {
    // ctrl_pos is where the carried egg is shown and mf_pos the place the original returns to once
    // a copy has been dropped.
    ctrl_pos = mf_pos = TRWorldPos(c);
    if (!c->IsAnimating()) {
      c->m_rpFract = 0.0f;
      c->m_npKey2 = 0;
      c->BeginSkel();
    }
  }
  pTrashSwitch = VKHandleOf(TRActOf(GP->TrashSwitch, HatcherySwitchFactoryInstance.m_nType));
}

void HatcheryBin::OnDeactivate() {
  // The old handler is put back only if the bin's own is still installed; a handler set later by
  // someone else is kept.
  if (VKBrick *tp = HatchBrick(trashPos); tp && tp->GetMessageHandler() == HatcheryBinHnd)
    tp->SetMessageHandler(m_OldHnd);
  trashPos = 0;
}

// Slot 0 is never handed out, so 0 can mean that no slot is free. A slot counts as free again as
// soon as its handle no longer resolves to a brick.
int HatcheryBin::PushBin() {
  for (int i = 1; i < kCopies; i++)
    if (!HatchBrick(Binegg[i])) return i;
  return 0;
}

// The gate brick is active only at phase 0, fully closed. While closing, a player within about 7
// units (50 squared) drives the lid open again, so it does not shut on them. Execute must refresh
// zuvopos first.
void HatcheryBin::Gate() {
  VKBrick *gate = HatchBrick(kapubrick);
  const int32_t last = trash_morph.SeqLength - 1;
  if (trash_state == 1) {
    trash_phase = COMPMORPH_SETPHASE(&trash_morph, trash_phase + 1);
    HatchSetActive(gate, false);
  } else if (trash_state == 0 && trash_phase != 0) {
    const VKVect gp = gate ? TRWorldPos(gate) : TRWorldPos(GetOwner());
    if (HatchDist2(gp, zuvopos) > 50.0f) {
      trash_phase--;
      COMPMORPH_SETPHASE(&trash_morph, trash_phase);
      if (trash_phase == 0) HatchSetActive(gate, true);
    } else if (trash_phase < last) {
      trash_phase++;
      COMPMORPH_SETPHASE(&trash_morph, trash_phase);
      HatchSetActive(gate, false);
    }
  }
}

// Two spheres take turns. Reaching binon creates the listed objects that do not exist yet, then
// only binoff is watched, which marks its listed objects for deletion and arms binon again.
// Standing inside one sphere thus triggers it once.
void HatcheryBin::Zones() {
  VKBrick *zone = HatchBrick(bin_end == 1 ? binon : binoff);
  TRActivatorSphereProps *t = zone ? TRSphereOf(zone) : nullptr;
  if (!t) return;
  if (HatchDist2(zuvopos, TRWorldPos(zone)) > t->m_Range * t->m_Range) return;
  for (int32_t i = 0; i < t->m_IdList.GetCount(); i++) {
    const int32_t id = t->m_IdList[i];
    if (id == 0) continue;
    VKBase *obj = VKBase::GetObj(id);
    if (bin_end == 1) {
      if (!obj && vkpGame) vkpGame->Create(id);
    } else if (obj) {
      obj->SetFlag(VKF_DELETE);
    }
  }
  bin_end = bin_end == 1 ? 0 : 1;
}

void HatcheryBin::ShowCarried() {
  VKSkeletonModel *c = Clonegg();
  if (!c) return;
  c->ClrFlag(VKF_HIDDEN);
  if (c->IsAnimating()) {
    c->InterpolateTime(0, 30, 5.0f);
    c->SetMatrices();
    c->SetVertices();
  }
  HatchPlace(c, ctrl_pos);
}

// State 1 shows the carried egg, 16 opens the lid and passes to 2, and 3 drops a copy. State 4
// waits to remove that copy, and 5 is the timed opening by sonar. Nothing here enters 1, 3 or 16;
// they are set from outside.
void HatcheryBin::Execute() {
  zuvopos = trZuvo ? TRWorldPos(trZuvo) : VKVect{};
  Gate();
  Zones();
  switch (state) {
    case 1:
      ShowCarried();
      break;
    case 16:
      trash_state = 1;
      TRPlaySound(GP->snd_TrashOpen, 0);
      if (HatcherySwitch *sw = Switch()) {
        // Brings the switch in line with the opened lid. 149 restarts its open period without the
        // 150 event, which has already fired. At rest it gets the full start at 150. Otherwise the
        // flag makes it start again once it has counted down to 0.
        const int32_t c = sw->m_SwitchCounter;
        if (c >= 31 && c <= 149)
          sw->m_SwitchCounter = 149;
        else if (c == 0)
          sw->m_SwitchCounter = 150;
        else if (c > 0)
          sw->m_Be_Kell_Csukni = 1;
      }
      TRSetState(this, state, 2, "state");
      ShowCarried();
      break;
    case 2:
      ShowCarried();
      break;
    case 3: {
      begnum = PushBin();
      // With no free slot, or when cloning fails, the state stays 3 and the drop is tried again on
      // the next frame.
      if (!begnum) break;
      VKSkeletonModel *c = Clonegg();
      VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
      VKBrick *copy = c && c->GetProps() && root ? root->Clone(c->GetProps(), 1, VKCREATE_OWNPRIMS) : nullptr;
      if (!copy) break;
      Binegg[begnum] = VKHandleOf(copy);
      // The original egg goes home and is hidden, while the copy takes its place at ctrl_pos. The
      // copy may inherit the hidden flag, so it is cleared.
      HatchPlace(c, mf_pos);
      if (VKAct *a = copy->GetFirstAct()) a->Activate(1);
      copy->ClrFlag(VKF_HIDDEN);
      HatchPlace(copy, ctrl_pos);
      c->SetFlag(VKF_HIDDEN);
      counter = 0;
      TRSetState(this, state, 4, "state");
      break;
    }
    case 4:
      counter++;
      // The copy stays at least 301 frames, and beyond that until bin_end is 1, when the zone
      // objects are switched off.
      if (counter >= 301 && bin_end == 1) {
        if (VKBrick *copy = HatchBrick(Binegg[begnum])) copy->SetFlag(VKF_DELETE);
        Binegg[begnum] = 0;
        TRSetState(this, state, 0, "state");
      }
      break;
    case 5:
      counter++;
      // The handler sets counter to 0, so the lid starts closing 150 frames after the last
      // accepted hit.
      if (counter == 150) {
        trash_state = 0;
        TRSetState(this, state, 0, "state");
      }
      break;
    default:
      break;
  }
}

// A sonar hit overrides whatever state the bin is in and restarts the open time. The answer is 0
// in every case, and the replaced handler is not called.
int32_t HatcheryBinHnd(VKBrick *, int32_t code, float *args) {
  HatcheryBin *b = hatch.Bin();
  if (!b || !TRPowerSonar(b, code, args)) return 0;
  b->counter = 0;
  b->trash_state = 1;
  TRSetState(b, b->state, 5, "state");
  TRPlaySound(b->GP->snd_TrashOpen, 0);
  return 0;
}

// --- the switches ----------------------------------------------------------------------

HatcherySwitchFactory HatcherySwitchFactoryInstance("HatcherySwitch");
VK_REGISTER_TEMPLATE_FIELDS(HatcherySwitch, HATCHERY_SWITCH_FIELDS)

HatcherySwitchProps::HatcherySwitchProps() { HATCHERY_SWITCH_FIELDS(VK_FIELD_DEFAULT) }
void HatcherySwitchProps::OnStart() { HatcheryReset(); }
VKActFactory *HatcherySwitch::GetActFactory() { return &HatcherySwitchFactoryInstance; }
VKActFactory *HatcherySwitch::Factory() { return &HatcherySwitchFactoryInstance; }

// Type 1 is the bin and 2 the conveyor. Other values run as the pool switch, though only 0 has a
// camera cut. Before the props are set it reads 0.
int32_t HatcherySwitch::Type() const { return m_pProps ? (int32_t)m_pProps->m_Type : 0; }

// m_pProps must be set before the exclusion lookup, because Type() reads it. A counter of 0 is the
// switch at rest.
void HatcherySwitch::OnActivate() {
  VKBrick *o = GetOwner();
  o->SetMessageHandler(HatcherySwitchHnd);
  Doit = m_SwitchCounter = m_Be_Kell_Csukni = m_Ki_Kell_Nyitni = m_TrashCounter = m_Sonared = 0;
  m_pProps = static_cast<HatcherySwitchProps *>(GetProps());
  m_pGlow = VKHandleOf(TRActOf(m_pProps->m_Glow, QVGlowActFactoryInstance.m_nType));
  m_pQVModMod1 = VKHandleOf(TRActOf(m_pProps->m_QVModMod1, QVModModActFactoryInstance.m_nType));
  m_pQVModMod2 = VKHandleOf(TRActOf(m_pProps->m_QVModMod2, QVModModActFactoryInstance.m_nType));
  VKModel *ray = TRBrickAs<VKModel>(m_pProps->m_LightRay, VKModelFactoryInstance.m_nType);
  m_pLightRay = VKHandleOf(ray);
  if (ray) ray->m_ModelAlpha = 0.0f;
  hatch.ConveyorOff = 0;
  m_pExcl = m_pProps->m_Excl && Type() == 2
                ? VKHandleOf(TRActOf(m_pProps->m_Excl, KQActivateFactoryInstance.m_nType))
                : 0;
}

// Sets the look from the counter, which runs 150 down to 0. From 150 to 120 the glow value falls
// from 0.99 to 0 and the ray comes up in the last five steps; 119 to 31 holds; 30 to 0 runs it all
// back. For the conveyor the egg speed follows the same curve: about 1 at rest, 0 while held.
void HatcherySwitch::Appearance(int32_t c0) {
  auto *glow = VKHandleGetAs<QVGlowAct>(m_pGlow, QVGlowActFactoryInstance.m_nType);
  auto *ray = VKHandleGetAs<VKModel>(m_pLightRay, VKModelFactoryInstance.m_nType);
  const bool conv = Type() == 2;
  auto *m1 = VKHandleGetAs<QVModModAct>(m_pQVModMod1, QVModModActFactoryInstance.m_nType);
  auto *m2 = VKHandleGetAs<QVModModAct>(m_pQVModMod2, QVModModActFactoryInstance.m_nType);
  auto setGlow = [&](float t) {
    if (!glow) return;
    glow->m_transparency = t;
    glow->SetTransparency();
  };
  auto setMods = [&](float v) {
    if (m1) m1->m_param2 = v;
    if (m2) m2->m_param2 = v;
  };
  if (c0 > 150) return;
  if (c0 >= 120) {
    setGlow((float)(c0 - 120) * 0.033f);
    if (ray && c0 < 125) ray->m_ModelAlpha = (float)(125 - c0) * 0.2f;
    if (conv) {
      setMods((float)(c0 - 150) * 0.001f);
      hatch.AktEggSpeed = (float)(c0 - 120) * 0.0333f;
    }
  } else if (c0 >= 31) {
    setGlow(0.0f);
    if (ray) ray->m_ModelAlpha = 1.0f;
    if (conv) hatch.AktEggSpeed = 0.0f;
  } else {
    setGlow((float)(30 - c0) * 0.033f);
    if (ray && c0 >= 25) ray->m_ModelAlpha = (float)(c0 - 25) * 0.2f;
    if (conv) {
      setMods((float)c0 * -0.001f);
      hatch.AktEggSpeed = (float)(30 - c0) * 0.0333f;
    }
  }
}

void HatcherySwitch::CameraCut() {
  HatcheryHead *h = hatch.Head();
  if (!h || !h->GP || !vkpGame) return;
  int32_t *count = nullptr, cam = 0;
  VKPropInt *enable = nullptr;
  switch (Type()) {
    case 0: count = &h->m_PoolCamCount, enable = &h->GP->m_PoolCamEnable, cam = h->m_PoolCam; break;
    case 1: count = &h->m_TrashCamCount, enable = &h->GP->m_TrashCamEnable, cam = h->m_TrashCam; break;
    case 2: count = &h->m_ConvCamCount, enable = &h->GP->m_ConvCamEnable, cam = h->m_ConvCam; break;
    default: return;
  }
  // The cut happens only from a full count of 60, and clearing the enable property keeps it from
  // happening a second time.
  if (*count != 60 || *enable == 0) return;
  vkpGame->SetActiveCamera(cam);
  *count = 59;
  *enable = 0;
  vkpGame->SetFlag(VKGAME_MOVIE);
}

void HatcherySwitch::Conveyor(int32_t c) {
  // A press is taken at rest or while held; at other counts Doit stays set and waits. A press at
  // 140 takes effect when the count reaches 117.
  if (Doit && (c == 0 || (c >= 33 && c <= 117))) {
    hatch.ConveyorOff = hatch.ConveyorOff ? 0 : 1;
    if (hatch.ConveyorOff == 1) {
      // If stopping is not allowed now, the toggle is undone and the press is used up.
      if (hatch.CanConvOff == 0)
        hatch.ConveyorOff = 0;
      else
        m_SwitchCounter = 150;
    } else {
      m_SwitchCounter = 30;
    }
    Doit = 0;
  }
  // Holds the counter at 100, as Execute takes it to 99 and this puts it back. The belt stays
  // stopped until the next press sets 30.
  if (m_SwitchCounter == 99) m_SwitchCounter = 100;
}

// A press toggles the lid at once and brings the counter to match. If the counter is in a
// transition, a flag postpones this: m_Be_Kell_Csukni restarts at 150 after the count reaches 0,
// and m_Ki_Kell_Nyitni jumps to 30 once it is below 120.
void HatcherySwitch::BinSwitch(int32_t c) {
  HatcheryBin *b = hatch.Bin();
  if (Doit) {
    if (b) {
      b->trash_state = b->trash_state ? 0 : 1;
      if (b->trash_state == 1) {
        TRPlaySound(b->GP->snd_TrashOpen, 0);
        if (c >= 120 && c <= 149)
          m_Be_Kell_Csukni = 1;
        else if (c >= 31 && c <= 119)
          m_SwitchCounter = 149;
        else if (c == 0)
          m_SwitchCounter = 150;
        else if (c >= 1 && c <= 30)
          b->trash_state = 0;
      } else {
        TRPlaySound(b->GP->snd_TrashClose, 0);
        if (c >= 121 && c <= 150)
          m_Ki_Kell_Nyitni = 1;
        else if (c >= 31 && c <= 119)
          m_SwitchCounter = 30;
      }
    }
    Doit = 0;
  } else if (c == 30 && b) {
    b->trash_state = b->trash_state ? 0 : 1;
  }
  if (m_Be_Kell_Csukni && m_SwitchCounter == 0) {
    m_SwitchCounter = 150;
    m_Be_Kell_Csukni = 0;
  }
  if (m_Ki_Kell_Nyitni && m_SwitchCounter < 120) {
    m_SwitchCounter = 30;
    m_Ki_Kell_Nyitni = 0;
  }
}

// Follows the head's pool counter instead of starting by itself: a press sets m_PoolCounter to
// 150, and the switch reacts when it reads 149.
void HatcherySwitch::PoolSwitch(int32_t c) {
  HatcheryHead *h = hatch.Head();
  if (h && (h->m_PoolCounter == 149 || m_Be_Kell_Csukni)) {
    // Already on its way to the held position, so nothing has to change. Below 30 the restart
    // waits for 0, and a held switch goes back to 120 to hold longer.
    if (c >= 120 && c <= 149) {
    } else if (c < 30) {
      m_Be_Kell_Csukni = 1;
    } else if (c != 30) {
      m_SwitchCounter = 120;
    }
    if (m_SwitchCounter == 0) {
      m_SwitchCounter = 150;
      m_Be_Kell_Csukni = 0;
    }
  }
  if (Doit) {
    if (h) {
      int32_t &pc = h->m_PoolCounter;
      if (pc == 0)
        pc = 150;
      else if ((pc >= 32 && pc <= 120) || pc >= 150)
        pc = 31;
    }
    if ((m_SwitchCounter >= 31 && m_SwitchCounter <= 119) || m_SwitchCounter > 150) m_SwitchCounter = 30;
    Doit = 0;
  }
}

// c0, the count before the step, drives the look and the events at 150 and 30; c, the count after
// it, drives the type's logic. A 150 or 30 assigned by that logic therefore fires its request and
// sound once, in the next Execute.
void HatcherySwitch::Execute() {
  if (!m_pProps) return;
  const int32_t c0 = m_SwitchCounter;
  Appearance(c0);
  if (c0 == 30 || c0 == 150) {
    Request(c0 == 30 ? (int32_t)m_pProps->m_Open : (int32_t)m_pProps->m_Close, 1, 0, 0, 1);
    TRPlaySound(m_pProps->snd_Switch, 0);
    if (m_Sonared) {
      CameraCut();
      m_Sonared = 0;
    }
    if (c0 == 150 && Type() == 2)
      if (VKAct *e = VKHandleGetAs<VKAct>(m_pExcl, KQActivateFactoryInstance.m_nType)) e->Activate(1);
  }
  if (m_SwitchCounter) m_SwitchCounter--;
  const int32_t c = m_SwitchCounter;
  switch (Type()) {
    case 2: Conveyor(c); break;
    case 1: BinSwitch(c); break;
    default: PoolSwitch(c); break;
  }
}

// Only marks the press; Execute acts on it, so several hits before that count as one. Every code
// is answered 1.
int32_t HatcherySwitchHnd(VKBrick *brick, int32_t code, float *) {
  if (code == TRMSG_SONR)
    if (auto *s = TRFirstActAs<HatcherySwitch>(brick, HatcherySwitchFactoryInstance.m_nType)) {
      s->Doit = 1;
      s->m_Sonared = 1;
    }
  return 1;
}

// --- the reward egg --------------------------------------------------------------------

HatcheryRewardEggFactory HatcheryRewardEggFactoryInstance("HatcheryRewardEgg");
VK_PROP(HatcheryRewardEgg, VKPropResource, m_Morph)
VK_REGISTER_TEMPLATE_FIELDS(HatcheryRewardEgg, HATCHERY_REWARD_FIELDS)

VKActFactory *HatcheryRewardEgg::GetActFactory() { return &HatcheryRewardEggFactoryInstance; }
VKActFactory *HatcheryRewardEgg::Factory() { return &HatcheryRewardEggFactoryInstance; }

void HatcheryRewardEgg::OnActivate() {
  Props = static_cast<HatcheryRewardEggProps *>(GetProps());
  VKBrick *o = GetOwner();
  m_pModel = VKHandleOf(o);
  m_Parent = VKHandleOf(o->m_pParent);
  m_pEmptyHolder = VKHandleOf(TRBrickOf(Props->m_EmptyHolder));
  m_pFullHolder = VKHandleOf(TRBrickOf(Props->m_FullHolder));
  o->SetMessageHandler(HatcheryRewardEggHnd);
  pRes = dynamic_cast<VKCompMorphAnim *>(m_Morph.m_ID.GetRes());
  VKModel *m = TRBrickAs<VKModel>(o->GetID(), VKModelFactoryInstance.m_nType);
  SeqLen = 0;
  m_MorphBegun = 0;
  // The morph runs only if the owner is a model and the resource loads. Otherwise SeqLen stays 0
  // and the opening finishes on its first frame, with the rest of the cycle unchanged.
  if (pRes && m) {
    pRes->BeginMorph(m, &AnimInfo);
    m_MorphBegun = 1;
    VKAnimSeqLength(pRes, 0, SeqLen);
  }
  m_Phase = 0;
  TRSetState(this, m_State, 0, "m_State");
  // The parent brick is moved, not the egg, with m_AktPlace as the offset from this place.
  m_OrigPlace = o->m_pParent ? TRLocalPos(o->m_pParent) : VKVect{};
  m_AktPlace = VKVect{};
}

void HatcheryRewardEgg::OnDeactivate() {
  if (m_MorphBegun && pRes) pRes->EndMorph(&AnimInfo);
  m_MorphBegun = 0;
}

// One cycle rises (1), opens (2), waits (3), closes (4) and sinks (5), then returns to 0, ready
// for another hit.
void HatcheryRewardEgg::Execute() {
  VKBrick *parent = HatchBrick(m_Parent);
  VKBrick *model = HatchBrick(m_pModel);
  auto place = [&]() {
    if (parent) HatchPlace(parent, m_OrigPlace + m_AktPlace);
  };
  switch (m_State) {
    case 1:
      m_AktPlace.y += Props->m_MoveSpeed;
      if (m_AktPlace.y >= Props->m_UpDist) {
        m_AktPlace.y = Props->m_UpDist;
        TRSetState(this, m_State, 2, "m_State");
      }
      place();
      break;
    case 2:
      m_Phase++;
      if (m_Phase >= SeqLen - 1) {
        m_Phase = SeqLen - 1;
        m_OpenCounter = Props->m_OpenTime;
        TRSetState(this, m_State, 3, "m_State");
      }
      break;
    case 3:
      if (--m_OpenCounter <= 0) TRSetState(this, m_State, 4, "m_State");
      break;
    case 4:
      // A player within 3 units (9 squared) makes the egg open again from its present phase
      // instead of closing on them.
      if (trZuvo && model && HatchDist2(TRWorldPos(trZuvo), TRWorldPos(model)) < 9.0f) {
        TRSetState(this, m_State, 2, "m_State");
      } else if (--m_Phase <= 0) {
        TRSetState(this, m_State, 5, "m_State");
      }
      break;
    case 5:
      m_AktPlace.y -= Props->m_MoveSpeed;
      if (m_AktPlace.y <= 0.0f) {
        m_AktPlace.y = 0.0f;
        // Back at the bottom, the full holder replaces the egg and the empty holder, the reverse
        // of the swap in the handler.
        if (VKBrick *b = HatchBrick(m_pFullHolder)) b->ClrFlag(VKF_HIDDEN);
        if (VKBrick *b = HatchBrick(m_pEmptyHolder)) b->SetFlag(VKF_HIDDEN);
        if (model) model->SetFlag(VKF_HIDDEN);
        TRSetState(this, m_State, 0, "m_State");
      }
      place();
      break;
    default:
      break;
  }
  // The phase can be -1 when SeqLen is 0, so it is held at 0 or above.
  if (pRes && m_MorphBegun) pRes->Morph(&AnimInfo, 0, m_Phase < 0 ? 0 : m_Phase);
}

int32_t HatcheryRewardEggHnd(VKBrick *brick, int32_t code, float *args) {
  auto *e = TRFirstActAs<HatcheryRewardEgg>(brick, HatcheryRewardEggFactoryInstance.m_nType);
  // Only a resting egg accepts the hit; during a cycle it is ignored, so the holders are not
  // swapped midway.
  if (!e || !TRPowerSonar(e, code, args) || e->m_State != 0) return 1;
  TRSetState(e, e->m_State, 1, "m_State");
  if (VKBrick *b = HatchBrick(e->m_pFullHolder)) b->SetFlag(VKF_HIDDEN);
  if (VKBrick *b = HatchBrick(e->m_pEmptyHolder)) b->ClrFlag(VKF_HIDDEN);
  brick->ClrFlag(VKF_HIDDEN);
  return 1;
}
