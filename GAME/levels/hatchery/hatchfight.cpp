// The machine head's frame: prologue, the state machine of its jobs and
// catches, the defeat, and the common tail (carried objects, collision
// cylinders and contacts, malfunctions, pool and force-field cycles,
// energy).
#include <cmath>

#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "GAME/fx/jwbuble.h"
#include "GAME/fx/qvbubble.h"
#include "GAME/fx/qvexplosion.h"
#include "GAME/levels/hatchery/hatchdev.h"
#include "GAME/levels/hatchery/hatchery.h"
#include "GAME/levels/hatchery/hatchhead.h"
#include "GAME/levels/hatchery/hatchheadkit.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vk3dsprite.h"
#include "VK/vkgame.h"
#include "VK/vklight.h"
#include "VK/vkmodel.h"
#include "VK/vkskel.h"

using namespace hatchkit;

// --- the frame -------------------------------------------------------------------------

void HatcheryHead::CutBack(int32_t &count) {
  // Counts from 59 down to 2 tick here, and the call that reaches 1 also restores the camera and
  // drops to 0, so a count of 59 gives the camera back on the 58th call. A count of 60 or more is
  // left as it is, and 0 means no cut is pending.
  if (count >= 2 && count <= 59) count--;
  if (count == 1) {
    count = 0;
    if (vkpGame) {
      vkpGame->SetActiveCamera(m_OrigCam);
      vkpGame->ClrFlag(VKGAME_MOVIE);
    }
  }
}

void HatcheryHead::Prologue(bool &done) {
  DolphCtrl *ctrl = trZuvoAct;
  p = trZuvo ? TRWorldPos(trZuvo) : VKVect{};
  // With m_FirstFrame set and a wait of 3, the first frame runs in full, the next two end here
  // through done, and the fourth runs normally. The count is kept in the properties themselves.
  if (GP->m_WaitAtStart != 0) {
    GP->m_WaitAtStart--;
    const bool first = m_FirstFrame != 0;
    m_FirstFrame = 0;
    if (!first) {
      done = true;
      return;
    }
  }
  m_FirstFrame = 0;
  CutBack(m_TrashCamCount);
  CutBack(m_PoolCamCount);
  CutBack(m_ConvCamCount);
  if (KabaOn) Kaba();
  // Negative values are a cooldown after a release: -100 takes 100 frames to reach 0, and
  // meanwhile neither the target is refreshed nor a catch started.
  if (zuvo_ctrl_off < 0) {
    zuvo_ctrl_off++;
  } else if (KabaOn && state != -1) {
    zuvo_target = p + HatchUp(GP->ZuvoPosY);
    VKVect e;
    ENDPOSZUVO(e);
    VKVect d = p - e;
    d.w = 0.0f;
    VKVect pp = p;
    pp.w = 0.0f;
    // A catch may interrupt only the stages before the arm goes down for its load: 0 to 3, 20 to
    // 22 and 40 to 42. The limits are squared: the player must be within about 14.1 units of the
    // hand and more than about 8.06 from the world origin. The job's slot is not released, so
    // Serve starts that job over once the catch returns to state 0.
    if (state < 60 && d.GetLength2() < 200.0f &&
        (state < 4 || (state >= 20 && state <= 22) || (state >= 40 && state <= 42)) && pp.GetLength2() > 65.0f &&
        CatchWait == 0)
      TRSetState(this, state, 60, "state");
  }
  // While the player is being carried (63 to 65), touching the core, a conveyor or the pool ends
  // the carry early through state 67. The pool contact also counts as a malfunction.
  if (state >= 63 && state <= 65 && ctrl) {
    VKBrick *lc = HatchBrick(ctrl->m_LCBrick);
    if (lc && (lc == Brick(burok) || lc == Brick(m_pConveyor1) || lc == Brick(m_pConveyor2))) {
      TRSetState(this, state, 67, "state");
    } else if (lc && lc == Brick(pool)) {
      TRSetState(this, state, 67, "state");
      hatch.MalFunction |= 1;
      hatch.MalFunction2 |= 1;
    }
  }
}

// The angle is tested before the step, so the frame that crosses kFolded still reports false and
// the caller moves on one frame later at the earliest.
void HatcheryHead::Fold(bool &folded) {
  if (S(alfa1) <= kFolded) {
    alfa1 += 2u * (ANGLE)(int32_t)GP->AngleAcc;
    folded = false;
  } else {
    folded = true;
  }
}

// Moves to the next state number, so a state that calls this must be followed by one that runs
// Turn (7 to 8, 20 to 21, 63 to 64). Just x and z matter, which is why a point and its raised twin
// give the same yaw.
void HatcheryHead::Aim(const VKVect &P) {
  base_ty = Yaw(P.z, P.x);
  TRSetState(this, state, state + 1, "state");
  m_ShakeCounter = 0;
}

void HatcheryHead::Turn(bool shake) {
  // The signed cast of the difference picks the shorter way round: from 0xFFFFFFF0 to 0x10 it
  // gives +0x20, not nearly a full turn back. The state advances on the frame that finds no
  // difference left, one after the last step.
  base_dif = Clamp((int64_t)(int32_t)(base_ty - base_y), 4LL * (int32_t)GP->AngleAcc);
  base_y += (ANGLE)base_dif;
  if (base_dif != 0) {
    if (shake && m_CanShake == 0) m_CanShake = 1;
  } else {
    TRSetState(this, state, state + 1, "state");
    m_CanShake = 0;
  }
}

// The arm struck something: sparks at the finger, the malfunction bit.
void HatcheryHead::ArmHit(uint8_t bit) {
  VKSkeletonModel *a = Arm();
  VKVect e{};
  if (a && a->GetBone(27)) {
    const VKVect g = a->GetBone(27)->m_mGlobal.t;
    // The bone's x and z are mirrored before the arm's 3x3 part is applied; no translation is
    // added.
    a->mtx.m_Value.Trf3x3(VKVect{-g.x, g.y, -g.z, 0.0f}, e);
    e.w = 0.0f;
  }
  QVExplosionManager(1, e, 3);
  TRPlaySound(GP->snd_KarVillan, 0);
  // The two masks live differently: MalFunction triggers one opening of the core and is cleared,
  // while MalFunction2 gathers bits 1 (pool), 2 (bin gate) and 4 (empty grab) until all three make
  // 7.
  hatch.MalFunction |= bit;
  hatch.MalFunction2 |= bit;
}

void HatcheryHead::HitPool() {
  // Between 15 and 120 the pool surface counts as open. At 14 it has faded back to about 0.53
  // alpha, and at 0 it is fully closed, so both count as a strike.
  if (m_PoolCounter < 15 || m_PoolCounter > 120) ArmHit(1);
}

void HatcheryHead::HitGate() {
  HatcheryBin *b = hatch.Bin();
  if (b && b->trash_state == 0) ArmHit(2);
}

void HatcheryHead::Release() {
  // Clearing the command frees the slot for the next push. The carried egg is found through the
  // slot, so a carry must not release it before the egg is set down.
  if (COMMAND *c = Acom()) c->command = 0;
  acom = 0;
}

void HatcheryHead::ShotModelsBack() {
  if (VKBrick *b = TRBrickOf(GP->m_ShotModel1)) HatchPlace(b, m_ShotVect1);
  if (VKBrick *b = TRBrickOf(GP->m_ShotModel2)) HatchPlace(b, m_ShotVect2);
  if (VKBrick *b = TRBrickOf(GP->m_ShotModel3)) HatchPlace(b, m_ShotVect3);
}

// Lines the pool's fade up with the shot's countdown, so that both fall together in Tail and state
// 3 finds the pool open. The caller sets loves to 150 first; a pool already at 150 needs no
// change.
void HatcheryHead::SyncPool() {
  const int32_t pc = m_PoolCounter;
  if (pc == 0) {
    m_PoolCounter = 150;
  } else if (pc >= 121 && pc <= 149) {
    loves = pc;
  } else if (pc >= 30 && pc <= 120) {
    m_PoolCounter = loves = 121;
  } else if (pc < 30) {
    // A pool that is closing turns round at the same opacity: 10 becomes 140, and both (30 - 10)
    // and (140 - 120) give an alpha of about 0.67.
    m_PoolCounter = loves = 150 - pc;
  }
}

// State 0: the first busy queue slot (1, then 2) is served. A slot whose
// bricks are gone is freed.
void HatcheryHead::Serve() {
  // Slot 1 is looked at first, so carrying a new egg goes before feeding or binning whenever both
  // slots are busy.
  for (int slot = 1; slot <= 2; slot++) {
    COMMAND &c = hatch.cq[slot];
    if (c.command == 0) continue;
    acom = slot;
    VKBrick *s = c.S(), *t = c.T();
    // A feed needs just its egg and a bin job just its source, while a carry needs both bricks.
    // For a lost carry the booking flags are cleared as well, or they would go on showing a carry
    // that no longer exists.
    const bool gone = (c.command == 5 && !t) || (c.command == 6 && (!s || !t)) || (c.command == 7 && !s);
    if (gone) {
      TRTrace("hatchery slot %d of command %d freed: its brick is gone", slot, c.command);
      if (c.command == 6) {
        hatch.CommandPushed = 0;
        hatch.CommandPlace = -1;
      }
      Release();
      return;
    }
    switch (c.command) {
      case 5:
        target = TRWorldPos(t) + HatchUp(GP->FishDropY);
        target_up = target + HatchUp(GP->FishDropUpY);
        TRSetState(this, state, 1, "state");
        return;
      case 6:
        source = TRWorldPos(s) + HatchUp(GP->EggPosY);
        source_up = source + HatchUp(GP->EggLiftY);
        target = TRWorldPos(t) + HatchUp(GP->EggPosY + GP->EggLiftY);
        target_up = target + HatchUp(GP->EggDropUpY);
        // A booked carry goes from nonzero to 2 once the head takes it up, and back to 0 when the
        // egg is gripped or the grab comes up empty.
        if (hatch.CommandPushed) hatch.CommandPushed = 2;
        TRSetState(this, state, 20, "state");
        return;
      case 7: {
        LiftUpHead = Hatch_egg::LiftUp;
        source = TRWorldPos(s) + HatchUp(GP->EggPosY + LiftUpHead);
        source_up = source + HatchUp(GP->EggLiftY);
        VKBrick *trash = TRBrickOf(GP->TrashPos);
        target = trash ? TRWorldPos(trash) : VKVect{};
        // Takes the height of source_up, so the raised points over the nest and over the bin are
        // level.
        target_up = VKVect{target.x, source_up.y, target.z, 0.0f};
        TRSetState(this, state, 40, "state");
        return;
      }
      default:
        return;
    }
  }
  bool folded;
  Fold(folded);
}

// One step of the job machine: 1 to 10 feed an egg, 20 to 29 carry a new one with 231 and 232 for
// an empty grab, 40 to 51 take an egg to the bin, and 60 to 67 catch the player. Most steps ask
// for a pose and wait until okke (arm) or fingerok (fingers) reports it reached. The slot pointer
// is fetched once at the top and may be null, so each use tests it.
void HatcheryHead::StateStep() {
  bool folded = false;
  COMMAND *c = Acom();
  auto next = [&](int s) { TRSetState(this, state, s, "state"); };
  auto headYaw = [&]() {
    base_ty = Yaw(zuvo_target.z, zuvo_target.x);
    base_dif = Clamp((int64_t)(int32_t)(base_ty - base_y), 4LL * (int32_t)GP->AngleAcc);
    base_y += (ANGLE)base_dif;
  };
  Hatch_egg *waitEgg = HatchEggOf(HatchBrick(egg_wait_zuvo));
  switch (state) {
    case 0: Serve(); break;
    case 1: {
      Fold(folded);
      if (!folded) break;
      moved_fish = FindFish();
      // Without a free fish the head stays here, folded, and looks again next frame.
      if (moved_fish < 0) break;
      FISHES &f = fish[moved_fish];
      source = f.pos - HatchUp(GP->FishPosY);
      source_up = f.pos + HatchUp(GP->EggLiftY);
      f.speed = VKVect{};
      f.state = 1;
      base_ty = Yaw(source.z, source.x);
      m_ShakeCounter = 0;
      next(2);
      break;
    }
    case 2:
      Turn();
      // Turn itself moves the state to 3, so the shot below is fired once, on the frame the turn
      // ends.
      if (state != 3) break;
      if (loves_end > 0) StopTraces();
      ShotModelsBack();
      VKRequest(GP->ShotID, 1, 1);
      loves_end = GP->ShotEnd;
      loves = 150;
      SyncPool();
      if (moved_fish >= 0) {
        fish[moved_fish].speed = VKVect{};
        fish[moved_fish].state = 1;
      }
      TRPlaySound(GP->snd_Shot, 0);
      m_CanShake = 0;
      break;
    case 3:
      // Tail lowers loves once per frame, so after a start at 150 the arm sets off 51 frames
      // later, when the pool surface is already hidden. After a start at 121 it takes 22 frames.
      if (loves >= 100) break;
      CalcAngles(source_up, 5000000);
      OpenFinger(4000);
      if (okke && fingerok) next(4);
      break;
    case 4:
      CalcAngles(source, 500000);
      HitPool();
      if (okke) next(5);
      break;
    case 5:
      CloseFinger(0);
      HitPool();
      if (fingerok) next(6);
      break;
    case 6:
      CalcAngles(source_up, 5000000);
      HitPool();
      // From here Tail moves the fish with the hand, until state 9 clears the flag.
      posfish = 1;
      if (okke) next(7);
      break;
    case 7:
    case 26:
      Fold(folded);
      if (folded) Aim(target);
      break;
    case 8:
    case 21:
    case 27:
    case 41:
    case 47:
      Turn();
      break;
    case 9:
      CalcAngles(target, 500000);
      if (!okke) break;
      // The egg is told to eat before Release, while the slot still identifies it. The fish is let
      // go in the same frame, so Tail no longer writes its position.
      if (moved_fish >= 0) fish[moved_fish].state = 2;
      if (c)
        if (Hatch_egg *e = HatchEggOf(c->T())) e->command = 23;
      Release();
      moved_fish = -1;
      posfish = 0;
      next(10);
      break;
    case 10: {
      // Sampled before this frame's calls, so the decision to finish rests on the results that
      // stood when the step began.
      const bool both = okke && fingerok;
      CalcAngles(target_up, 5000000);
      OpenFinger(4000);
      if (both) next(0);
      break;
    }
    case 20:
    case 40:
      Fold(folded);
      if (folded) Aim(source_up);
      break;
    case 22:
      CalcAngles(source_up, 5000000);
      OpenFinger(6000);
      if (okke && fingerok) next(23);
      break;
    case 23:
      CalcAngles(source, 500000);
      if (!okke) break;
      // NoEgg set means there is nothing to grip, and the job goes to the empty grab. Otherwise
      // the flag is set now, because this grab takes the egg away.
      if (hatch.NoEgg) {
        next(231);
      } else {
        hatch.NoEgg = 1;
        next(24);
      }
      break;
    case 24:
      CloseFinger(4000);
      if (!fingerok) break;
      if (c)
        if (Hatch2 *b = TRFirstActAs<Hatch2>(c->S(), Hatch2FactoryInstance.m_nType))
          TRSetState(b, b->state, 12, "state");
      // Tail now moves the new egg with the hand. The booking flags are cleared already, but slot
      // 1 stays busy until state 29, since Tail reads the egg's brick from it.
      posegg = 1;
      hatch.CommandPushed = 0;
      hatch.CommandPlace = -1;
      hatch.CanConvOff = 1;
      next(25);
      break;
    case 25:
    case 45:
      CalcAngles(source_up, 5000000);
      if (okke) next(state + 1);
      break;
    case 28:
      CalcAngles(target, 500000);
      if (!okke) break;
      if (c)
        if (Hatch2 *b = TRFirstActAs<Hatch2>(c->S(), Hatch2FactoryInstance.m_nType))
          TRSetState(b, b->state, 13, "state");
      // The birth act has just been put in state 13; with this flag off, Tail stops overwriting
      // the egg's position.
      posegg = 0;
      next(29);
      break;
    case 29:
      CalcAngles(target_up, 5000000);
      OpenFinger(6000);
      if (okke && fingerok) {
        Release();
        next(0);
      }
      break;
    // The empty grab: the fingers close on nothing and open again, then the job is dropped as
    // malfunction bit 4. Nothing was picked up, so posegg stays off.
    case 231:
      CloseFinger(4000);
      if (fingerok) next(232);
      break;
    case 232:
      OpenFinger(4000);
      if (!fingerok) break;
      Release();
      if (hatch.ConveyorOff == 1)
        if (auto *sw = VKHandleGetAs<HatcherySwitch>(m_pConvSwitch, HatcherySwitchFactoryInstance.m_nType))
          sw->Doit = 1;
      hatch.MalFunction |= 4;
      hatch.MalFunction2 |= 4;
      hatch.CommandPushed = 0;
      hatch.CommandPlace = -1;
      hatch.CanConvOff = 1;
      next(0);
      break;
    case 42:
      CalcAngles(source_up, 5000000);
      OpenFinger(4000);
      if (okke && fingerok) next(43);
      break;
    case 43:
      CalcAngles(source, 500000);
      if (okke) next(44);
      break;
    case 44: {
      CloseFinger(4000);
      if (!fingerok) break;
      HatcheryBin *bin = hatch.Bin();
      // Fingers closed, the arm waits here until the bin is idle (state 0). With no bin the job
      // goes on without it.
      if (bin && bin->state != 0) break;
      if (bin) TRSetState(bin, bin->state, 1, "state");
      if (c)
        if (Hatch_egg *e = HatchEggOf(c->S())) {
          // The nest egg is reset in the frame the bin's carried object takes over, so the nest
          // can start its cycle again while the arm travels.
          e->command = 0;
          e->SetState(0);
        }
      posbin = 1;
      next(45);
      break;
    }
    case 46:
      Fold(folded);
      if (folded) Aim(target_up);
      break;
    case 48:
      CalcAngles(target_up, 5000000);
      if (!okke) break;
      if (HatcheryBin *bin = hatch.Bin()) TRSetState(bin, bin->state, 16, "state");
      next(49);
      break;
    case 49:
      CalcAngles(target, 500000);
      HitGate();
      if (!okke) break;
      if (HatcheryBin *bin = hatch.Bin()) TRSetState(bin, bin->state, 3, "state");
      Release();
      posbin = 0;
      next(50);
      break;
    case 50:
      CalcAngles(target_up, 5000000);
      HitGate();
      if (okke) next(51);
      break;
    case 51:
      OpenFinger(4000);
      if (fingerok) next(0);
      break;
    case 60: {
      headYaw();
      CalcAngles(zuvo_target, 5000000);
      OpenFinger(4000);
      VKVect e;
      ENDPOSZUVO(e);
      VKVect d = p - e;
      d.w = 0.0f;
      // Squared, so the hand must come within 3 units. The target follows the player each frame in
      // Prologue while KabaOn is set.
      if (d.GetLength2() < 9.0f) {
        zuvo_ctrl_off = 1;
        TRSendPlayer(TRMSG_CTL0);
        hatch.HatcheryZuvoCatched = 1;
        next(61);
      }
      break;
    }
    case 61: {
      headYaw();
      CalcAngles(zuvo_target, 2000000);
      OpenFinger(2000);
      if (!(okke && fingerok)) break;
      // The player is dropped over an egg in model state 1: one random pick, then a scan. If there
      // is none, the head keeps hold in this state and searches again next frame.
      VKBrick *egg = FindEggState(1, 1);
      if (!egg) break;
      egg_wait_zuvo = VKHandleOf(egg);
      if (Hatch_egg *e = HatchEggOf(egg)) e->SetState(10);
      target = TRWorldPos(egg) + HatchUp(GP->FishDropY);
      target_up = target + HatchUp(GP->ZuvoDropUpY);
      TRSendPlayer(TRMSG_COL0);
      next(62);
      break;
    }
    case 62:
      CloseFinger(0);
      if (!fingerok) break;
      // Repeated each frame because Prologue may rewrite the target from the player's position. It
      // keeps the lift at least 5 high before the arm folds.
      if (zuvo_target.y < 5.0f) zuvo_target.y = 5.0f;
      CalcAngles(zuvo_target, 2000000);
      if (okke) next(63);
      break;
    case 63:
      Fold(folded);
      if (folded) Aim(target_up);
      break;
    case 64:
      Turn(false);
      break;
    case 65:
      CalcAngles(target, 500000);
      if (!okke) break;
      if (waitEgg) waitEgg->command = 24;
      TRSendPlayer(TRMSG_CTL1);
      // One value does two things: no longer positive, it stops Tail from pinning the player to
      // the hand, and negative, it holds off a new catch for 100 frames.
      zuvo_ctrl_off = -100;
      next(66);
      break;
    case 66:
      CalcAngles(target_up, 5000000);
      OpenFinger(2000);
      if (okke && fingerok) {
        TRSendPlayer(TRMSG_COL1);
        // For the next 300 frames no new catch starts and the arm's cylinders do not push the
        // player, who can get clear of the arm meanwhile.
        CatchWait = 300;
        next(0);
      }
      break;
    case 67:
      // The early release does the work of state 65 without waiting for the arm to reach the egg.
      // The lookup gives null if the egg has gone.
      if (waitEgg) waitEgg->command = 24;
      TRSendPlayer(TRMSG_CTL1);
      zuvo_ctrl_off = -100;
      next(66);
      break;
  }
}

void HatcheryHead::PlayerPull() {
  if (!trZuvo) return;
  VKVect d = magepos - TRWorldPos(trZuvo);
  d.w = 0.0f;
  // Pulls at unit speed and stops within one unit, so Normalize is not given a zero vector.
  if (d.GetLength2() > 1.0f) {
    d.Normalize();
    d.w = 0.0f;
    if (trZuvoAct) trZuvoAct->m_v = d;
  } else {
    TRSendPlayer(TRMSG_STOP);
  }
}

// The end of the fight, run in place of StateStep while state is -1. Expo 0 to 2 close the hand
// and spin the arm, 3 to 7 let it fall and bounce twice, 8 to 10 run the flash and the torus, and
// 11 to 30 clean up and give control back. From 11 on endFrame skips Tail.
void HatcheryHead::Defeat(bool &endFrame) {
  bool folded = false;
  auto nextExpo = [&](int e) { TRSetState(this, expo, e, "expo"); };
  VK3dSprite *flash = VKHandleGetAs<VK3dSprite>(pWhiteSprite, VK3dSpriteFactoryInstance.m_nType);
  VKModel *lm = Model(pLightModel);
  VKBrick *torus = Brick(pTorus);
  auto growTorus = [&]() {
    if (torus) {
      torus->mtx.m_Value.Scale(1.1f);
      torus->InvalidatePos(0);
    }
    // Grows by the same factor as the model so the shared value stays in step with it; ten frames
    // give about 2.6 times the size.
    hatch.TorusScale *= 1.1f;
  };
  auto showTorus = [&]() {
    if (torus) torus->ClrFlag(VKF_HIDDEN);
    TRPlaySound(GP->snd_OranicExpl, 0);
  };
  switch (expo) {
    case 0: {
      CloseFinger(0);
      if (!fingerok) break;
      auto *cam = TRBrickAs<TRCamDrawPoint>(GP->CameraEnd1, TRCamDrawPoint::Factory()->m_nType);
      if (cam) {
        cam->m_Drawing = 1;
        magepos = TRWorldPos(cam) + VKVect{10.0f, 0.0f, 0.0f, 0.0f};
      }
      // From here base_ty is no longer a target angle but the spin speed of expo 1 and 2.
      base_ty = 0;
      Hide(Brick(burok), true, false);
      Hide(Brick(burokkulso), true, false);
      StopSound(GP->snd_Karmozog);
      StopSound(GP->snd_ForceField);
      TRPlaySound(GP->snd_Karporog, 0);
      HatchSetActive(Brick(m_pIvhegeszto), false);
      nextExpo(1);
      break;
    }
    case 1: {
      if (trZuvo) {
        VKMatrix &m = trZuvo->mtx.m_Value;
        float ax, ay, az;
        m.GetRotation(ax, ay, az);
        m.SetRotation(0.9f * ax, ay - 0.1f * (ay - VK_HALF_PI), 0.9f * az);
        trZuvo->InvalidatePos(0);
      }
      PlayerPull();
      // The speed grows by 1 a frame and is scaled by 2^23, so at 51 the step is 0x19800000. The
      // spin ends once 51 is reached and the arm is folded.
      base_y += base_ty << 23;
      base_ty += 1;
      Fold(folded);
      if (folded && S(base_ty) >= 51) nextExpo(2);
      break;
    }
    case 2:
      if (S(base_ty) >= 6) {
        base_ty -= 3;
        base_y += base_ty << 23;
      } else if ((base_y >> 24) != 0x09) {
        // Covers a quarter of the remaining angle per frame until the top byte is 0x09, so the arm
        // always falls from nearly the same heading.
        base_y -= (ANGLE)((int32_t)(base_y - 0x09000000u) >> 2);
      } else {
        robbt = 0x140000;
        loves = 0;
        hatch.Explode = 1;
        nextExpo(3);
      }
      break;
    case 3:
      if (S(alfa2) > 0x07d00000) alfa2 -= 0x03e80000u;
      PlayerPull();
      robbt += 0x280000u;
      alfa1 -= robbt;
      if (S(alfa1) < 0) {
        TRPlaySound(GP->snd_Karpattan1, 0);
        nextExpo(4);
      }
      break;
    case 4:
    case 6:
      alfa1 += robbt;
      // Slows the rise twice as fast as the fall speeds up (0x500000 against 0x280000), so each
      // bounce reaches roughly half the height before it.
      robbt -= 0x500000u;
      if (S(robbt) < 0) nextExpo(expo + 1);
      break;
    case 5:
    case 7:
      robbt += 0x280000u;
      alfa1 -= robbt;
      if (S(alfa1) >= 0) break;
      if (expo == 5) {
        TRPlaySound(GP->snd_Karpattan2, 0);
      } else {
        HatchSetActive(lm, true);
        HatchSetActive(flash, true);
        TRPlaySound(GP->snd_Karpattan3, 0);
        TRPlaySound(GP->snd_KillLights, 0);
      }
      nextExpo(expo + 1);
      break;
    case 8:
      // Reused as a timer that counts up; Tail returns before its own countdown of loves while
      // state is -1.
      loves++;
      if ((float)loves < Frames(GP->m_ExplodeTime1)) {
        if (lm) lm->m_ModelAlpha += m_alpha_delta_1;
        if (flash) flash->m_SpriteAlpha += alpha_delta_1;
      } else {
        loves = 0;
        TRPlaySound(GP->snd_Karrobban, 0);
        nextExpo(9);
      }
      break;
    case 9:
      loves++;
      if ((float)loves < Frames(GP->m_ExplodeTime2) && flash) {
        flash->m_SpriteAlpha += alpha_delta_2;
        flash->m_Scale += GP->WhiteSpriteScale;
      }
      // An exact match, so the torus appears on a single frame and grows from the next one. The
      // time must be a whole number of frames to be met.
      if ((float)loves == GP->m_ExplodeTime4) showTorus();
      if ((float)loves > GP->m_ExplodeTime4) growTorus();
      if ((float)loves >= Frames(GP->m_ExplodeTime2)) {
        // The wrecked arm replaces the live one here, before expo 10 starts to lower the flash's
        // alpha.
        HatchSetActive(lm, false);
        if (VKBrick *a = Arm()) a->SetFlag(0x200100);
        HatchSetActive(Brick(diedarm), true);
        HatchSetActive(Brick(pool), false);
        if (auto *bub = TRActAs<JWBuble>(GP->Bub1, JWBubleFactoryInstance.m_nType)) bub->height = 15.0f;
        VKRequest(GP->Bub2, 0, 1);
        if (VKBrick *b = TRBrickOf(GP->m_SharkTractor)) HatchPlace(b, VKVect{-50.0f, -100.0f, -1.5f, 0.0f});
        VKRequest(GP->m_SharkAction, 0, 1);
        loves = 0;
        nextExpo(10);
      }
      break;
    case 10:
      loves++;
      if ((float)loves < Frames(GP->m_ExplodeTime3) && flash) flash->m_SpriteAlpha -= alpha_delta_3;
      if (flash && flash->m_SpriteAlpha < 0.0f) flash->m_SpriteAlpha = 0.0f;
      if ((float)loves == GP->m_ExplodeTime3) showTorus();
      if ((float)loves < GP->m_ExplodeTime5) growTorus();
      if ((float)loves >= Frames(GP->m_ExplodeTime5)) {
        loves = 0;
        nextExpo(11);
      }
      break;
    case 11:
      Hide(Brick(m_pConveyor1), true, false);
      Hide(Brick(m_pConveyor2), true, false);
      HatchSetActive(torus, false);
      nextExpo(20);
      endFrame = true;
      break;
    case 20:
      loves = 0;
      nextExpo(21);
      endFrame = true;
      break;
    case 21:
      for (int i = 0; i < hatch.Hatch2_num; i++)
        if (Hatch2 *b = hatch.Birth(i)) TRSetState(b, b->state, 15, "state");
      nextExpo(22);
      endFrame = true;
      break;
    case 22:
      for (int32_t id : {(int32_t)GP->Foe_1, (int32_t)GP->Foe_2})
        if (VKBrick *f = TRBrickOf(id)) {
          // The explosion takes its place from the brick, so it is made before the brick is
          // deactivated.
          MakeExpl(TRWorldPos(f), 1.0f);
          f->Deactivate();
        }
      TRSendPlayer(TRMSG_CTL1);
      nextExpo(30);
      endFrame = true;
      break;
    case 30:
      if (auto *cam = TRBrickAs<TRCamDrawPoint>(GP->CameraEnd1, TRCamDrawPoint::Factory()->m_nType))
        cam->m_Drawing = 0;
      // The last stage has no successor and repeats each frame, so what it does must bear
      // repetition.
      hatch.Explode = 2;
      if (moved_fish >= 0) fish[moved_fish].pos.y = -100.0f;
      endFrame = true;
      break;
    default:
      break;
  }
}

// The state step comes before Tail, so the arm is posed and its load placed from the angles chosen
// in this same frame.
void HatcheryHead::Execute() {
  if (!GP) return;
  bool done = false;
  Prologue(done);
  if (done) return;
  bool endFrame = false;
  if (state == -1)
    Defeat(endFrame);
  else
    StateStep();
  if (endFrame) return;
  Tail();
}

// The order matters: shake first, then the pose, then the objects that hang on the posed hand, and
// after that the cylinders built from its bones.
void HatcheryHead::Tail() {
  DolphCtrl *ctrl = trZuvoAct;
  ShakeArm();
  ShakeArm2();
  PoseArm();
  if (posfish && moved_fish >= 0) ENDPOSFISH(fish[moved_fish].pos);
  if (posegg)
    if (COMMAND *c = Acom()) ENDPOS(c->S());
  if (posbin)
    if (HatcheryBin *b = hatch.Bin()) BINPOS(b->ctrl_pos);
  if (zuvo_ctrl_off > 0 && trZuvo) {
    // The player is fixed to the hand only from 62, when the fingers close; in 61 just the body is
    // being tilted.
    if (state >= 62) {
      VKVect e;
      ENDPOSZUVO(e);
      HatchPlace(trZuvo, e);
    }
    VKMatrix &m = trZuvo->mtx.m_Value;
    float ax, ay, az;
    m.GetRotation(ax, ay, az);
    const ANGLE x = TRTruncAngle(ax * kRadUnits);
    // Tilts the player towards 0x3ff60000 by at most 0x13880000 a frame, the shorter way round.
    const ANGLE nx = x + (ANGLE)Clamp((int64_t)(int32_t)(0x3ff60000u - x), 0x13880000);
    m.SetRotation(TRAngleRad(nx), ay, az);
    trZuvo->InvalidatePos(0);
  }
  // During the defeat the contacts, counters and energy below stand still, so it cannot be started
  // twice.
  if (state == -1) return;

  if (VKSkeletonModel *a = Arm()) {
    VKMatrix w;
    WorldArm(w);
    for (int i = 0; i < 5; i++) {
      VKBone *b1 = a->GetBone(cyl_point[2 * i]), *b2 = a->GetBone(cyl_point[2 * i + 1]);
      if (!b1 || !b2) continue;
      VKVect q1, q2;
      w.Trf(b1->m_mGlobal.t, q1);
      w.Trf(b2->m_mGlobal.t, q2);
      q1.w = q2.w = 0.0f;
      Fill_Cyl(i, q1, q2);
    }
  }
  if (CatchWait) CatchWait--;
  if (ctrl && Cyl_Sph(p, 2.0f) && state < 60) {
    for (CYL &k : cyl) {
      if (!k.info || CatchWait != 0) continue;
      // A charging player is stopped dead and loses the charge; otherwise each cylinder that was
      // hit adds a tenth of its hit vector to the speed.
      if (ctrl->m_pChargeBrick && ctrl->m_pChargeBrick->IsOnFlag(VKF_ACTIVE)) {
        ctrl->m_nChargeCnt = 0;
        ctrl->m_v = VKVect{};
      } else {
        ctrl->m_v = ctrl->m_v + k.hit * 0.1f;
        ctrl->m_v.w = 0.0f;
      }
    }
  }
  if (ctrl && trZuvo) {
    VKBrick *lc = HatchBrick(ctrl->m_LCBrick);
    if (lc && lc == Brick(burok)) {
      TRSendDamage(trZuvo, 1.0f);
      KabaInit();
    }
    if (lc && lc == Brick(pool)) {
      if (vkpGame) ctrl->OnAutoCollision(vkpGame->GetLastColiInfo(), 2);
      TRSendDamage(trZuvo, 1.0f);
      KabaInit();
    }
    if (FishFreeze == 0 && lc && (lc == Brick(m_pConveyor1) || lc == Brick(m_pConveyor2))) {
      TRSendDamage(trZuvo, 1.0f);
      if (!hatch.ConveyorOff)
        TRSendVector(trZuvo, TRMSG_CURR,
                     VKVect{0.25f, -0.0625f, lc == Brick(m_pConveyor1) ? -0.0625f : 0.0625f, 0.0f});
      KabaInit();
    }
  }

  // Tested before the single malfunction so that a full set claims the counter and is marked with
  // 8. If 7 is reached during a running cycle, it waits here until the counter is back at 0.
  if (hatch.MalFunction2 == 7 && m_BurokCounter == 0) {
    m_BurokCounter = 200;
    hatch.MalFunction2 |= 8;
  }
  if (hatch.MalFunction && m_BurokCounter == 0) {
    m_BurokCounter = 200;
    hatch.MalFunction = 0;
  }
  // An ordinary malfunction is cut short: the core, hidden at 170, shows again after 71 frames.
  // With 7 or more the count runs through and it stays hidden for 140.
  if (hatch.MalFunction2 < 7 && m_BurokCounter == 100) m_BurokCounter = 31;
  if (m_Mal2ChargeCounter) m_Mal2ChargeCounter--;

  if (m_PoolCounter) {
    const int32_t pc = --m_PoolCounter;
    VKModel *pm = Model(pool);
    // The surface fades out from 149 to 121, is hidden at 120, shows again at 30 with alpha 0 and
    // becomes solid at 1.
    if (pc >= 121) {
      if (pm) pm->m_ModelAlpha = (float)(pc - 120) * 0.0333f;
    }
    if (pc == 120) {
      Hide(pm, true, false);
      Effect1_Init();
    }
    if (pc < 31) {
      if (pm) pm->m_ModelAlpha = (float)(30 - pc) * 0.0333f;
      if (pc == 30 && pm) pm->ClrFlag(VKF_HIDDEN);
      if (pc == 1) {
        Solid(pm, true);
        if (pm) pm->m_ModelAlpha = 1.0f;
      }
    }
  }

  if (m_BurokCounter) {
    if (m_BurokCounter == 1) hatch.MalFunction = 0;
    const int32_t b = --m_BurokCounter;
    VKModel *in = Model(burok);
    if (b >= 171 && in) in->m_ModelAlpha = (float)(b - 170) * 0.0333f;
    if (b == 170) {
      Hide(in, true, false);
      Solid(Brick(burokkulso), false);
    }
    if (b < 31) {
      if (in) in->m_ModelAlpha = (float)(30 - b) * 0.0333f;
      VKVect d = p - TRWorldPos(GetOwner());
      d.w = 0.0f;
      const float d2 = d.GetLength2();
      // The push away from the closing core grows as the count runs out: 5 units away it is 0.4 at
      // 20 and 4 at 2. The bounds on b and d2 keep the divisor from zero, and the reach is about
      // 11.2 units.
      if (b > 0 && d2 < 125.0f && d2 >= 0.0001f && trZuvo)
        TRSendVector(trZuvo, TRMSG_CURR, d * (40.0f / (d2 * (float)b)));
      if (b == 30 && in) in->ClrFlag(VKF_HIDDEN);
      if (b == 1) {
        Solid(in, true);
        Solid(Brick(burokkulso), true);
        if (in) in->m_ModelAlpha = 1.0f;
        // Only a full set, marked with 8, is wiped when the core closes; single bits stay and go
        // on adding up to 7.
        if (hatch.MalFunction2 >= 8) hatch.MalFunction2 = 0;
        hatch.MalFunction = 0;
      }
    }
  }

  if (loves) {
    loves--;
    if (loves == 100 && moved_fish >= 0) fish[moved_fish].state = 1;
  }

  if (brain_energy < 0.0f) {
    // Defeat starts only below state 60. In the catch states, and also in 231 and 232, the energy
    // is put back to 1, so the player is not left in the hand when the fight ends.
    if (state < 60) {
      TRSetState(this, state, -1, "state");
      TRSetState(this, expo, 0, "expo");
      loves = 0;
      TRSendPlayer(TRMSG_CTL0);
    } else {
      brain_energy = 1.0f;
    }
  } else {
    // Recovers 0.002 a frame, so one unit takes about 500 frames, up to the BrainEnergy cap.
    brain_energy += 0.002f;
    if (brain_energy > GP->BrainEnergy) brain_energy = GP->BrainEnergy;
  }
  // The light has no red at full energy and gains it as the energy falls.
  if (VKBrick *light = Brick(xLight); light && light->GetProps())
    static_cast<VKLightProps *>(light->GetProps())->m_Red = (int32_t)((GP->BrainEnergy - brain_energy) * healtlightmult);
}
