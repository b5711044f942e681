// The guard crew act's states of kinds 0 to 9: the idle guards, the door
// guard, the guard that leaves, the route patrols, the leader on the
// detention stage and on its route, the switch runner, the room guard and
// the guards that wait, sink and hunt; and the leader attack cluster and
// the drummer post several of them share.
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/dialog/dialog.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/levels/detention/jqunder.h"
#include "GAME/levels/detention/jqunderlinks.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/player/sonar.h"
#include "VK/simulate.h"
#include "VK/vkgame.h"
#include "VK/vkpath.h"
#include "VK/vkprim.h"

// Back to the idle loop when the player leaves area 1 or the guard strays
// 40 from home; 1 when it went.
int JQUnderAct::ReturnCheck(Frame &f) {
  // Without game state the guard cannot be judged to have left its post, so the current state
  // stays.
  if (!f.gs) return 0;
  // The distance is compared squared: 1600 is 40 times 40, so a guard exactly 40 from home already
  // counts as strayed.
  if ((int32_t)f.gs->m_zuvoarea == 1 && (Owner()->m_Pos - m_move.m_base).GetLength2() < 1600.0f) return 0;
  SetState(1);
  return 1;
}

// Runs one step of the current state. The switch goes by m_state, not by kind, so kinds can share
// states; the default case clears done to tell the caller that the state is not handled here. The
// result is 1 just where the owner was deactivated or flagged for deletion, and 0 otherwise.
int JQUnderAct::Kinds0to9(Frame &f, bool &done) {
  TRActor *o = Owner();
  const JQUnderActProps &t = T();
  const int32_t kind = m_subtype;
  const float range = t.m_attrange;
  done = true;
  // The drummer's spot becomes the home that state 68 wanders around, with the old wander offset
  // cleared. State 68 puts m_oldbase back afterwards for kinds other than 8.
  auto toDrummer = [&] {
    SetState(68);
    m_move.SetBase(m_dobvec);
    m_rndx = m_rndy = m_rndz = 0;
  };
  // Searching is centred on where the guard stands now, so the base moves first and the offsets
  // are drawn around it. Clearing m_kerescou restarts the 600 step limit of state 63.
  auto search = [&] {
    SetState(63);
    m_move.SetBase(o->m_Pos);
    SearchOffsets();
    m_kerescou = 0;
    m_count = 0;
  };
  auto leaderSeen = [&] { return f.leaderBrick && AttackRleader(f.leader, o, range); };
  // Raises the alarm for a player in range. An invisible player is still noticed within 3 units or
  // when running at full speed; with range 30, one creeping at distance 10 goes unseen, while one
  // at distance 2 does not.
  auto playerSight = [&] {
    if (!f.hasPlayer) return;
    const float d = JQUDist(f.player, o->m_Pos);
    if (d > range) return;
    // The 0.01 margin lets a speed that falls a rounding error short of the maximum still count as
    // full speed.
    const bool moving = trZuvoAct && TRPlayerSpeed().GetLength() >= TRPlayerMaxSpeedInfo() - 0.01f;
    if (!TRPlayerInvisible() || d <= 3.0f || moving) Alarm();
  };
  // The leader's distance from home, checked while chasing it.
  auto leaderCheck = [&](bool kind8Rule) {
    const float d = JQUDist(f.leader, m_move.m_base);
    // State 35 passes true and state 33 passes false, so a kind 8 guard can give up for its route
    // only between swings; during the approach it falls through to the last rule and heads for its
    // base.
    if (kind8Rule && kind == 8) {
      if (f.gs && (int32_t)f.gs->m_zuvoarea == 0 && d < 2 * range) return;
      SetState(59);
      // The route is resumed at the point nearest the guard, not at the index it held before the
      // chase.
      m_point = NearestPoint(o->m_Pos);
      return;
    }
    // Kind 6 gives up at range and walks its route back, kind 0 uses its own area and distance
    // rule, and the rest hold on until twice the range. With range 30 and the leader 40 from home,
    // kind 6 leaves and kind 9 goes on.
    if (kind == 6) {
      if (d >= range) SetState(72);
    } else if (kind == 0) {
      ReturnCheck(f);
    } else if (d >= 2 * range) {
      SetState(36);
    }
  };
  // Turns an offset given in the player's own axes into a world position, so the target swings
  // round as the player turns.
  auto playerFrame = [&](const VKVect &off) {
    VKVect p;
    f.playerMtx.Trf(off, p);
    p.w = 0;
    return p;
  };
  // NextPoint works from m_point and leaves its result in m_pathvec. The index is borrowed and put
  // back, so looking up a point does not disturb the guard's place on the route.
  auto pointAt = [&](int i) {
    const int keep = m_point;
    m_point = i;
    NextPoint();
    m_point = keep;
  };

  switch (m_state) {
    // --- the leader attack cluster (kinds 0, 6, 8, 9)
    case 32:
      Wander();
      if (f.leaderBrick && JQUDist(f.leader, o->m_Pos) <= range) SetState(33);
      return 0;
    case 33: {
      // Aims ahead of a moving leader by thirty of its steps: a step of 0.2 moves the target 6
      // units on.
      const VKVect lead = JQUStepOf(f.leaderBrick) * 30.0f;
      if (GoTo200(f.leader + lead, 3.0f)) {
        m_count = 0;
        // The swing has to be started before state 34, which just polls Swing until it reports the
        // end.
        SwingStart();
        SetState(34);
      }
      // The leave checks run in the arrival frame too: they win over the swing.
      leaderCheck(false);
      return 0;
    }
    case 34:
      if (Swing()) {
        SetState(35);
        // The full speed limit is put back once the swing is over, before the run to the offset
        // point.
        o->m_SpeedMax = m_maxspeed;
      }
      return 0;
    case 35: {
      VKVect p;
      // Between two swings the guard runs to a point fixed in the leader's axes, which gives it
      // distance for the next approach from state 33.
      f.leaderMtx.Trf(t.m_posvec.m_Value, p);
      p.w = 0;
      if (GoTo200(p, 2.0f)) {
        m_count = 0;
        SetState(33);
      }
      // Runs after the arrival test, so a decision to leave replaces the switch to state 33 made
      // in the same frame.
      leaderCheck(true);
      return 0;
    }
    case 36:
      // Back at its base the guard stops and watches for the leader again from state 32.
      if (GoTo(m_move.m_base, 1.5f, 0)) {
        SetState(32);
        StopSpeeds();
      }
      return 0;

    // --- the drummer post (kinds 0, 1, 8)
    case 68:
      // Counts down the time at the drummer. The post is left in the same frame the counter drops
      // below 1, so a value of 1 gives a single step here.
      m_dobcou--;
      Wander(16.0f, true);
      if (m_dobcou < 1) {
        // Kind 8 has no fixed home to go back to and searches around the spot instead. The others
        // get their old base back, kind 1 in its door state and the rest on the walk back to the
        // idle loop.
        if (kind == 8) {
          search();
        } else {
          SetState(kind == 1 ? 2 : 1);
          m_move.SetBase(m_oldbase);
          m_kerescou = 0;
          m_count = 0;
        }
      }
      return 0;

    // --- kind 0
    case 0:
      // The idle loop is a ring of offsets around the base: reaching one selects the next index,
      // and the state itself does not change.
      if (GoTo(m_move.m_base + JQUIdlePoint(m_idlepos), 1.5f)) m_idlepos = JQUIdleIndex(m_idlepos + 1);
      playerSight();
      // An alert counts only while the player is in area 1, the same area ReturnCheck demands;
      // otherwise state 5 would be left again at once.
      if (f.gs && (int32_t)f.gs->m_alert != 0 && (int32_t)f.gs->m_zuvoarea == 1) {
        SetState(5);
        o->m_SpeedMax = m_maxspeed;
      }
      // Tested after the alert, so with both present the leader is chosen over the player. The
      // base moves to the current spot, and the 40 unit limit is then measured from where the
      // chase began.
      if (leaderSeen()) {
        SetState(33);
        m_move.SetBase(o->m_Pos);
        o->m_SpeedMax = m_maxspeed;
      }
      return 0;
    case 1:
      // Walks to the idle point that was current when the guard left, then hands over to state 0
      // with the next one. No sighting is tested on the way, which lets a guard that gave up get
      // back first.
      if (GoTo(m_move.m_base + JQUIdlePoint(m_idlepos), 1.5f)) {
        SetState(0);
        m_idlepos = JQUIdleIndex(m_idlepos + 1);
      }
      return 0;
    case 3: {
      Alarm();
      const VKVect target = PlayerAim();
      // The drummer outranks the attack and returns before the guard moves. Kind 8 listens within
      // its own range, the other kinds within a fixed 60.
      if (AttackDobolo(f.leader, f.player, o, kind == 8 ? range : 60.0f)) {
        toDrummer();
        return 0;
      }
      if (GoTo200(target, 5.0f)) {
        m_count = 0;
        SwingStart();
        SetState(4);
      } else if (kind == 0) {
        // Tested only when the guard did not arrive, so a swing that has just begun is not
        // cancelled by the return rule.
        ReturnCheck(f);
      }
      return 0;
    }
    case 4:
      Alarm();
      if (!Swing()) return 0;
      // What follows a swing depends on the kind, but the order is shared: drummer, then leader,
      // then player. Kind 0 goes on after the player without a new sighting, while kind 8 needs
      // one and otherwise searches.
      if (kind == 0) {
        if (AttackDobolo(f.leader, f.player, o, range))
          toDrummer();
        else if (leaderSeen())
          SetState(33);
        else
          SetState(5);
      } else if (kind == 8) {
        if (AttackDobolo(f.leader, f.player, o, range))
          toDrummer();
        else if (leaderSeen())
          SetState(33);
        else if (AttackZuvo(f.player, o, range, t.m_soundfound))
          SetState(5);
        else
          search();
      } else if (kind == 12) {
        // State 97 belongs to Kinds10to20 and chooses a new side to attack from, so a kind 12
        // guard circles between the two functions.
        SetState(97);
      } else {
        SetState(5);
      }
      o->m_SpeedMax = m_maxspeed;
      return 0;
    case 5:
      Alarm();
      // The guard first runs to a point set off from the player and then charges from there in
      // state 3; after the swing, state 4 sends it back here.
      if (GoTo200(playerFrame(t.m_posvec.m_Value), 2.0f)) {
        m_count = 0;
        SetState(3);
        if (TRPlayerInvisible()) DrawOffsets(t.m_invmod);
      }
      // Comes last, so a guard that has strayed goes home even if it reached its point in this
      // frame.
      if (kind == 0) ReturnCheck(f);
      return 0;

    // --- kind 1, the door guard
    case 2:
      Wander();
      playerSight();
      if (AttackDobolo(f.leader, f.player, o, 60.0f)) {
        toDrummer();
      } else if (f.sw) {
        // An open switch with no wait left is answered by a plain run, which should turn it off.
        // JQU_TIMEDRUN is cleared so that state 9 knows which result to look for.
        if (f.sw->m_state == 1 && m_waitopen == 0) {
          m_undflags &= ~JQU_TIMEDRUN;
          SetState(10);
          o->m_SpeedMax = m_maxspeed;
        } else if (f.gs && (int32_t)f.gs->m_alert == 0 && m_timetoopen < 1) {
          m_undflags |= JQU_TIMEDRUN;
          SetState(10);
          o->m_SpeedMax = m_maxspeed;
          m_count = 0;
          m_timetoopen = TimeToOpen();
          // Loading the wait keeps the branch above from sending the guard straight back to undo
          // its own switching.
          m_waitopen = t.m_cltime;
          if (VKBrick *b = TRBrickOf(f.gs->m_beuszik)) b->Activate();
        }
      }
      return 0;
    case 10:
      if (f.sw && f.swBrick) {
        const auto &st = *static_cast<const JQSwitchKActProps *>(f.sw->GetProps());
        // The run-up point comes from the switch's own properties, so a switch can say from which
        // side it is approached.
        if (GoTo200(TRWorldPos(f.swBrick) + st.m_posvec.m_Value, 2.0f)) {
          m_count = 0;
          SetState(8);
        }
      }
      return 0;
    case 8:
      // Within 6 units the guard stops turning and begins the switching animation. JQU_HIT is
      // cleared beforehand so that a mark left by an earlier swing does not carry over.
      if (f.swBrick && GoTo200(TRWorldPos(f.swBrick), 6.0f)) {
        m_count = 0;
        SetState(9);
        o->m_rotx = 0;
        o->m_roty = 0;
        ChangeAnim(this, 2);
        m_undflags &= ~JQU_HIT;
      }
      return 0;
    case 9:
      // Sent on each step of the swing that finds the guard within 2 units of the switch, so it
      // can be sent more than once.
      if (f.swBrick && JQUDist(TRWorldPos(f.swBrick), o->m_Pos) <= 2.0f) TRSend(f.swBrick, TRMSG_CHRG);
      if (Swing()) {
        const bool on = f.sw && f.sw->m_state == 1;
        const bool timed = m_undflags & JQU_TIMEDRUN;
        // A timed run wants the switch in state 1 and a plain run wants it out of it. Timed with
        // state 1 compares true with true and is done; plain with state 1 compares true with
        // false, so the guard goes back to the run-up point and tries again.
        if (f.sw && on == timed) {
          SetState(2);
          // The walking pace returns only in quiet times; under an alert the guard keeps its full
          // speed.
          if (f.gs && (int32_t)f.gs->m_alert == 0) o->m_SpeedMax = m_maxspeed / 2;
        } else {
          SetState(10);
        }
      }
      return 0;

    // --- kind 2
    case 11:
      // Waits for the switch to be turned on before the guard sets off.
      if (f.sw && f.sw->m_state == 1) SetState(12);
      return 0;
    case 12:
      if (GoTo(m_move.m_base + t.m_posvec.m_Value, 1.5f)) {
        // The waiting state, the home position and zero speeds are restored before the owner is
        // switched off, so that if it is activated again it starts afresh. The 1 tells the caller
        // that it has gone.
        SetState(11);
        PlaceAtHome(false);
        StopSpeeds();
        o->m_dirx = 0;
        o->m_diry = 0;
        o->Deactivate();
        return 1;
      }
      return 0;

    // --- kind 3, route patrol
    case 44:
      // Loads the target for m_point and falls through, so the walk starts in the same frame. The
      // other pairs of route states work the same way.
      NextPoint();
      SetState(45);
      [[fallthrough]];
    case 45:
      if (GoTo(m_pathvec, 1.5f)) {
        // At the last point the index is kept and the direction turns. With 5 points the guard
        // stops counting at 4, and state 46 takes point 4 again, which it has already reached,
        // before going on to 3.
        if (m_point + 1 < PathCount()) {
          m_point++;
          SetState(44);
        } else {
          SetState(46);
          o->m_SpeedMax = m_maxspeed / 2;
        }
      }
      // Placed after the walk so that a sighting replaces the next route state chosen above.
      if (AttackZuvo(f.player, o, range, t.m_soundfound)) {
        SetState(48);
        o->m_SpeedMax = m_maxspeed;
      }
      return 0;
    case 46:
      NextPoint();
      SetState(47);
      [[fallthrough]];
    case 47:
      if (GoTo(m_pathvec, 1.5f)) {
        if (m_point - 1 < 0) {
          SetState(44);
          o->m_SpeedMax = m_maxspeed / 2;
        } else {
          m_point--;
          SetState(46);
        }
      }
      if (AttackZuvo(f.player, o, range, t.m_soundfound)) SetState(48);
      return 0;
    case 48:
      Alarm();
      if (GoTo200(PlayerAim(), 4.0f)) {
        m_count = 0;
        SwingStart();
        SetState(49);
      }
      return 0;
    case 49:
      Alarm();
      if (Swing()) {
        float q = 0;
        // q receives the distance to the nearest route point. A guard further than m_attrangen
        // from its route, or one whose player is out of range, walks back to that point; otherwise
        // it makes another pass.
        const int i = NearestPoint(o->m_Pos, &q);
        if (q > m_attrangen || JQUDist(f.player, o->m_Pos) > range) {
          SetState(52);
          m_point = i;
          o->m_SpeedMax = m_maxspeed / 2;
        } else {
          SetState(50);
          o->m_SpeedMax = m_maxspeed;
        }
      }
      return 0;
    case 50: {
      Alarm();
      const int i = NearestPoint(f.player);
      const int last = PathCount() - 1;
      // Picks a run-up point six places past the player along the route, held to the last index.
      // With 20 points and the player nearest to 16, 22 is too far and 19 is taken.
      pointAt(i + 6 < last ? i + 6 : last);
      VKVect local;
      // The transposed matrix brings the point into the guard's own axes, where a negative z lies
      // behind it. The guard then uses the point six places before the player, not below 0, rather
      // than turning round.
      o->GetAbsMatrix().TransposedTrf(m_pathvec - o->m_Pos, local);
      if (local.z < 0) pointAt(i - 6 > 0 ? i - 6 : 0);
      SetState(51);
      return 0;
    }
    case 51:
      if (GoTo200(m_pathvec, 1.5f)) {
        m_count = 0;
        // The player's distance is tested again at the run-up point, since it may have got away
        // during the run; then the guard rejoins the route at the nearest point.
        if (JQUDist(f.player, o->m_Pos) > range) {
          SetState(52);
          m_point = NearestPoint(o->m_Pos);
          o->m_SpeedMax = m_maxspeed / 2;
        } else {
          SetState(48);
        }
      }
      return 0;
    case 52:
      NextPoint();
      SetState(53);
      [[fallthrough]];
    case 53:
      // The route is rejoined at the point stored in m_point, going forward unless that is the
      // last one. No sighting is tested until then.
      if (GoTo(m_pathvec, 1.5f)) {
        if (m_point + 1 < PathCount()) {
          m_point++;
          SetState(44);
        } else {
          SetState(46);
        }
      }
      return 0;

    // --- kind 4, the leader, detention stage
    case 15:
      if (!f.gs) {
        ChangeAnim(this, 4);
        return 0;
      }
      ChangeAnim(this, ((int32_t)f.gs->m_flags & 0x2000) ? 5 : 4);
      // The counter moves only while m_resfreenum is 4, because the first test cuts the second
      // short. The scene begins on the 90th such step.
      if (f.gs->m_resfreenum == 4 && ++m_count >= 90) {
        f.gs->m_flags |= 0x80;
        m_count = 0;
        SetState(143);
        ChangeAnim(this, 0);
        Dialog(2);
        Task(4);
        StartSpeak();
        NextAct(true);
      }
      return 0;
    case 143:
      // The move to the door waits until the game flag clears. The model is shown again and the
      // base set before PlaceAtHome, which needs the new home.
      if (!vkpGame || !(vkpGame->m_nFlags & 8)) {
        if (VKSkeletonModel *m = Model()) m->ClrFlag(VKF_HIDDEN);
        SetState(57);
        m_myarea = 0;
        if (f.gs) f.gs->m_zuvoarea = 0;
        m_move.SetBase(m_doorpos);
        PlaceAtHome(true);
      }
      return 0;
    case 57:
    // Both states hold the leader still, and neither has a way out of its own.
    case 58:
      return 0;
    case 56:
      GoTo(f.player, 2.0f, 0);
      if (f.gs) {
        // Steps to the third child of the game state's brick; with fewer children c ends up null
        // and the meeting never starts.
        VKBrick *c = f.gs->GetFirstChild();
        c = c ? c->GetNext() : nullptr;
        c = c ? c->GetNext() : nullptr;
        if (c && JQUDist(TRWorldPos(c), o->m_Pos) <= 80.0f && !((int32_t)f.gs->m_flags & 0x400000)) {
          // Flag 0x40 marks the first meeting, so the song bit and the sonar type are given once
          // and later meetings just play the other dialog.
          if (!((int32_t)f.gs->m_flags & 0x40)) {
            Dialog(4);
            f.gs->m_flags |= 0x40;
            if (trZuvoAct) {
              trZuvoAct->m_SongsFriends |= 0x20000000;
              trZuvoAct->m_SonarType = 5;
            }
          } else {
            Dialog(5);
          }
          StartSpeak();
          // Written after StartSpeak, so the call cannot replace it. State 119 walks the second
          // route from point 0, which is why m_point is cleared here.
          m_sonaroldstate = 119;
          m_point = 0;
          o->m_SpeedMax = 2 * (float)m_maxspeed;
          f.gs->m_flags |= 0x200;
        }
      }
      return 0;
    case 62:
      // The walk home is cut off after 1800 steps, so a blocked leader still ends up in state 57.
      if (GoTo(m_move.m_base, 3.0f, 1) || m_count > 1799) {
        SetState(57);
        NextAct(false);
        StopSpeeds();
        o->m_SpeedMax = m_maxspeed / 2;
        m_count = 0;
      } else {
        m_count++;
      }
      return 0;
    case 119:
      NextPoint(true);
      SetState(120);
      [[fallthrough]];
    case 120:
      if (GoTo(m_pathvec, 1.5f, 0)) {
        // Past the last point of the second route the leader leaves the stage. The type is checked
        // before the cast, since m_SonarMap exists only on actor properties, and the 1 tells the
        // caller that the owner is going.
        if (++m_point >= PathCount(true)) {
          if (VKBrickProps *tp = o->GetProps()) {
            tp->m_nFlags = (int32_t)tp->m_nFlags & ~(0x10 | 0x40);
            if (tp->IsDerivedFrom(TRActorFactoryInstance.m_nType)) static_cast<TRActorProps *>(tp)->m_SonarMap = 0;
          }
          o->SetFlag(VKF_DELETE);
          return 1;
        }
        SetState(119);
      }
      return 0;

    // --- kind 4, the leader's route
    case 64:
      Wander();
      if (f.gs && ((int32_t)f.gs->m_flags & 2) && f.hasPlayer && JQUDist(f.player, o->m_Pos) <= 20.0f) {
        VKSkeletonModel *m = Model();
        // A set model flag holds the start back; without a model the test passes.
        if (!m || !m->IsOnFlag(0x8000000)) {
          TRSendPlayer(TRMSG_AIN0);
          if (dlgactptr) dlgactptr->Talk("@\x1f");
          DialogAct(true);
          NextAct(true);
          o->m_SpeedMax = 2 * (float)m_maxspeed;
          SetState(26);
        }
      }
      return 0;
    case 26:
      NextPoint();
      SetState(27);
      [[fallthrough]];
    case 27: {
      Alarm();
      const int n = PathCount();
      // The leader comes to rest at the end of the route, and at point 2 until JQU_PASS2 is set;
      // elsewhere it passes through without stopping.
      const bool brake = m_point == n - 1 || (m_point == 2 && !(m_undflags & JQU_PASS2));
      if (GoTo(m_pathvec, 1.5f, brake ? 0 : 2)) {
        if (m_point == 7) o->m_SpeedMax = m_maxspeed;
        // The index is moved on before the wait, so when state 117 sends the leader back to state
        // 26 it goes for point 3 and does not stop here again.
        if (m_point == 2 && !(m_undflags & JQU_PASS2)) {
          SetState(116);
          StopSpeeds();
          m_point++;
        } else if (++m_point < n) {
          SetState(26);
          SetSpeed();
        } else {
          SetState(114);
          m_undflags |= JQU_NOSONAR;
          m_move.SetBase(o->m_Pos);
          StopSpeeds();
          // Undoes the step past the end so the way back starts from a valid index: with 20 points
          // it goes from 19 to 20 and back to 19.
          m_point--;
        }
      }
      return 0;
    }
    case 28:
      NextPoint();
      SetState(29);
      [[fallthrough]];
    case 29:
      Alarm();
      if (GoTo(m_pathvec, 1.5f)) {
        m_point--;
        // The way back halts when the lowered index is 2, 11 or 19, or falls below 0. Reaching
        // point 12 gives 11, so the leader stops, and the increment below restores 12 as the point
        // to start from next time.
        if (m_point >= 0 && m_point != 2 && m_point != 11 && m_point != 19) {
          SetState(28);
        } else {
          m_move.SetBase(o->m_Pos);
          SetState(30);
          NextAct(false);
          o->m_SpeedMax = m_maxspeed;
          m_point++;
        }
      }
      return 0;
    case 30:
      m_move.SmoothRotZero(m_maxford, m_maxford);
      // Speed fades by 0.04 a step and is held at 0, so the leader glides to a stop instead of
      // halting dead.
      o->m_Speed = o->m_Speed - 0.04f < 0 ? 0 : o->m_Speed - 0.04f;
      // JQU_NOSONAR, set at the route's end, keeps the leader from running off again; state 136 of
      // the escort clears it on the leader.
      if (!(m_undflags & JQU_NOSONAR) && f.hasPlayer && JQUDist(f.player, o->m_Pos) <= 10.0f) {
        SetState(26);
        o->m_SpeedMax = 2 * (float)m_maxspeed;
        NextAct(true);
      }
      return 0;
    case 116:
      if (f.hasPlayer && JQUDist(f.player, o->m_Pos) <= 20.0f) SetState(117);
      return 0;
    case 117:
      if (++m_count >= 30) {
        m_count = 0;
        // Tested every 30 steps. Until the game flag is set the leader repeats its sonar shot and
        // sound; then JQU_PASS2 opens the way past point 2.
        if (f.gs && ((int32_t)f.gs->m_flags & 0x200000)) {
          m_undflags |= JQU_PASS2;
          m_soncount = 0;
          SetState(26);
        } else {
          Shoot(2, 6, 2.0f);
          Sfx(8, 300.0f);
        }
      }
      return 0;
    case 114:
      if (f.hasPlayer && JQUDist(f.player, o->m_Pos) <= 20.0f && !DialogRuns(talkeractor)) {
        SetState(115);
        Dialog(6);
        if (trZuvoCameraControl && f.gs) {
          trZuvoCameraControl->m_PosInflex = f.gs->m_pi;
          trZuvoCameraControl->m_AngInflex = f.gs->m_ai;
        }
        // Holds the player for the scene. State 118 has to undo this along with the camera point
        // and flag 0x800000, or the player would stay stopped.
        PlayerStop();
        DrawPoint(t.m_cammasik, 1);
        if (f.gs) f.gs->m_flags |= 0x800000;
      }
      return 0;
    case 115:
      if (++m_count >= 30) {
        m_count = 0;
        Shoot(2, 6, 2.0f);
        Sfx(8, 300.0f);
        // Five shots 30 steps apart make the scene last 150 steps before state 118.
        if (++m_soncount >= 5) {
          m_soncount = 0;
          SetState(118);
        }
      }
      return 0;
    case 118:
      if (++m_count >= 60) {
        PlayerRelease();
        DrawPoint(t.m_cammasik, 0);
        if (f.gs) f.gs->m_flags &= ~0x800000;
        m_count = 0;
        StartSpeak();
        Task(7);
        // Queues the walk back, state 28, and is written after StartSpeak so that the call cannot
        // change it.
        m_sonaroldstate = 28;
      }
      return 0;

    // --- kind 5
    case 17: {
      JQStageDetentAct *st = JQUStageDetent();
      // A movie goes before the player, so the switch run is not given up for an intruder.
      if (st && st->m_movie) {
        SetState(21);
      } else if (f.gs && (int32_t)f.gs->m_zuvoarea == 3 && InBox(f.player)) {
        SetState(22);
      }
      return 0;
    }
    case 21:
      if (f.swBrick && GoTo200(TRWorldPos(f.swBrick), 2.0f)) {
        TRSend(f.swBrick, TRMSG_CHRG);
        m_count = 0;
        SetState(18);
        Sfx(5, 200.0f, true);
      }
      return 0;
    case 18:
      if (GoTo200(m_move.m_base + t.m_posvec.m_Value, 1.5f, 0)) {
        SetState(19);
        o->m_Speed = 0;
        m_count = 0;
      }
      return 0;
    case 19:
      // The turn toward the leader is limited to 200 steps, so the movie goes on even if the guard
      // cannot face it.
      if (TurnTo(f.leader) || ++m_count >= 200) {
        SetState(20);
        m_count = 0;
        o->m_rotx = 0;
        o->m_roty = 0;
        DialogAct(false);
      }
      return 0;
    case 20:
      if (++m_count > 299) {
        m_count = 0;
        // Clearing m_movie is what ends the scene; without it state 17 would begin the switch run
        // again at once.
        if (JQStageDetentAct *st = JQUStageDetent()) st->m_movie = 0;
        SetState(17);
      }
      return 0;
    case 22:
    case 23:
    case 24:
      // The three states approach, turn and fire, and share the leave test below. After a shot,
      // which is skipped while the player is not under control, 90 steps pass before the next
      // approach.
      if (m_state == 22) {
        Alarm();
        if (GoTo200(f.player, 5.0f, 0)) {
          o->m_Speed = 0;
          SetState(23);
          m_count = 0;
        }
      } else if (m_state == 23) {
        if (TurnTo(f.player) || ++m_count >= 25) {
          m_count = 0;
          SetState(24);
          o->m_rotx = 0;
          o->m_roty = 0;
          if (TRPlayerControlled()) Shoot(9, 1, 1.0f);
        }
      } else if (++m_count > 89) {
        SetState(22);
      }
      // Runs after all three states, so a player who leaves the box or area 3 sends the guard home
      // from whichever it is in.
      if (!(f.gs && (int32_t)f.gs->m_zuvoarea == 3 && InBox(f.player))) {
        m_count = 0;
        SetState(16);
      }
      return 0;
    case 16:
      if (GoTo200(m_move.m_base, 2.0f, 1)) {
        m_count = 0;
        SetState(17);
        StopSpeeds();
      }
      return 0;

    // --- kind 6
    case 69:
      if (f.leaderBrick && JQUDist(f.leader, o->m_Pos) <= range) SetState(70);
      return 0;
    case 70:
      NextPoint();
      SetState(71);
      [[fallthrough]];
    case 71:
      if (GoTo(m_pathvec, 1.5f)) {
        if (m_point + 1 < PathCount()) {
          m_point++;
          SetState(70);
        } else {
          SetState(33);
          // Off the route from here on; state 72 sets the flag again as the guard walks back.
          m_undflags &= ~JQU_OWNROUTE;
        }
      }
      return 0;
    case 72:
      NextPoint();
      SetState(73);
      [[fallthrough]];
    case 73:
      if (GoTo(m_pathvec, 1.5f)) {
        if (m_point - 1 < 0) {
          m_point = 0;
          SetState(79);
          // The pause is spent at the start of the route, which becomes the base.
          m_move.SetBase(o->m_Pos);
          m_count = 0;
          StopSpeeds();
        } else {
          m_point--;
          m_undflags |= JQU_OWNROUTE;
          SetState(72);
        }
      }
      return 0;
    case 79:
      // Waits 900 steps before looking for the leader again, so it does not turn round as soon as
      // it is back.
      if (++m_count > 899) {
        m_count = 0;
        SetState(69);
      }
      return 0;

    // --- kind 7, the room guard
    case 37:
      Wander();
      if (f.gs) {
        // A player already in the room is attacked directly; one outside near the door is met at
        // the door, and only under an alert.
        if ((int32_t)f.gs->m_zuvoarea == 3 && InBox(f.player)) {
          NextAct(true);
          m_undflags &= ~JQU_OWNROUTE;
          SetState(40);
          o->m_SpeedMax = m_maxspeed;
        } else if ((int32_t)f.gs->m_alert != 0 && JQUDist(f.player, m_doorpos) <= range) {
          NextAct(true);
          m_undflags &= ~JQU_OWNROUTE;
          SetState(38);
          o->m_SpeedMax = m_maxspeed;
        }
      }
      return 0;
    case 38:
      Alarm();
      // Going to the door ends early if the player steps into the room.
      if (GoTo(m_doorpos, 1.5f) || InBox(f.player)) SetState(40);
      return 0;
    case 39:
      if (GoTo(m_doorpos, 1.5f)) {
        m_undflags |= JQU_OWNROUTE;
        SetState(37);
        NextAct(false);
      }
      // Tested after the arrival, so a player near the door pulls the guard back into the attack
      // even as it gets there.
      if (!InBox(f.player) && JQUDist(f.player, m_doorpos) <= range) {
        m_undflags &= ~JQU_OWNROUTE;
        SetState(40);
      }
      return 0;
    case 40: {
      Alarm();
      if (GoTo200(PlayerAim(), 2.0f)) {
        Sfx(4, 200.0f);
        m_count = 0;
        m_needbias = 0;
        VKVect local;
        o->mtx.m_Value.TransposedTrf(f.player - o->m_Pos, local);
        // The lunge spins to the side opposite the player's local x. The step is 20 degrees in
        // radians, and over the 18 steps of state 41 it adds up to one full turn.
        m_biasplus = local.x >= 0 ? -0.3490658f : 0.3490658f;
        SetState(41);
        Trail(false);
        Trail(true);
        m_tracecou = 25;
      }
      // Where the player and the guard are decides every frame, the
      // arrival's frame included: a guard outside its room does not lunge.
      const bool pin = InBox(f.player), gin = InBox(o->m_Pos);
      const float d = JQUDist(f.player, m_doorpos);
      // Four cases: player out but near with the guard in goes to the door; player out and far
      // sends the guard back or to rest; player in with the guard out returns it to the door; both
      // in, or both out and near, goes on attacking.
      if (!pin && d <= range && gin) {
        SetState(38);
        m_count = 0;
      } else if (!pin && d > range) {
        if (!gin) {
          SetState(39);
        } else {
          m_undflags |= JQU_OWNROUTE;
          SetState(37);
          NextAct(false);
        }
        m_count = 0;
      } else if (pin && !gin) {
        SetState(39);
        m_count = 0;
      }
      return 0;
    }
    case 41:
      Alarm();
      // Speeds up by a sixteenth of the maximum a step, 18 times in all, so the lunge gains a
      // little more than full speed.
      o->m_Speed += m_maxspeed / 16;
      m_move.SmoothRotZero(m_maxford, m_maxford);
      m_needbias += m_biasplus;
      if (++m_count >= 18) {
        m_count = 0;
        SetState(40);
      }
      return 0;

    // --- kind 8, route patrol with drummers and search
    case 59:
      NextPoint();
      SetState(60);
      [[fallthrough]];
    case 60:
      if (GoTo(m_pathvec, 1.5f)) {
        m_undflags |= JQU_OWNROUTE;
        // The route is a closed loop: after the last point it starts at 0 again, unlike the back
        // and forth of kind 3.
        if (++m_point >= PathCount()) m_point = 0;
        SetState(59);
      }
      if (AttackDobolo(f.leader, f.player, o, range)) {
        toDrummer();
        m_undflags &= ~JQU_OWNROUTE;
      } else if (leaderSeen()) {
        SetState(33);
        m_move.SetBase(o->m_Pos);
        o->m_SpeedMax = m_maxspeed;
        // Cleared on each way off the route; reaching a route point in state 60 sets it again.
        m_undflags &= ~JQU_OWNROUTE;
      } else if (f.gs && (int32_t)f.gs->m_zuvoarea == 0 && AttackZuvo(f.player, o, range, t.m_soundfound)) {
        SetState(5);
        m_move.SetBase(o->m_Pos);
        o->m_SpeedMax = m_maxspeed;
        m_undflags &= ~JQU_OWNROUTE;
      }
      return 0;
    case 63: {
      const VKVect p = m_move.m_base + VKVect{m_rndx, m_rndy, m_rndz, 0};
      // On arrival a new random spot is drawn around the same base, so the search stays near where
      // the trail was lost.
      if (GoTo200(p, 1.5f)) {
        m_count = 0;
        SearchOffsets();
      }
      if (AttackDobolo(f.leader, f.player, o, range)) {
        toDrummer();
      } else if (leaderSeen()) {
        SetState(33);
      } else if (AttackZuvo(f.player, o, range, t.m_soundfound)) {
        SetState(5);
      } else if (++m_kerescou > 599) {
        SetState(59);
        o->m_SpeedMax = 0.75f * m_maxspeed;
      }
      // Sounds on counts 1, 65, 129 and so on up to 577, ten times in a full search.
      if (m_kerescou % 64 == 1) PlayBrick(t.m_soundsonar);
      return 0;
    }

    // --- kinds 9 and 14
    case 65:
      m_count++;
      // The second primitive gets its attack bit exactly once, on the step where the count equals
      // m_optime; the groups must then be worked out again for it to take effect.
      if (m_count == t.m_optime) {
        VKPrim *p = o->GetFirstPrim();
        p = p ? p->GetNext() : nullptr;
        if (p) {
          p->m_AttackGroup = (int32_t)p->m_AttackGroup | 1;
          o->CalcPrimGroups();
          o->InvalidatePos(0);
        }
      }
      if (m_count > t.m_optime) {
        // Sinks toward 10 units below the base, for at most 200 steps. With m_optime 100 the bit
        // is set at 100, the sinking starts at 101 and ends by 300 even if the depth is not
        // reached.
        if (GoTo(m_move.m_base - VKVect{0, 10, 0, 0}, 1.5f) || m_count >= t.m_optime + 200) {
          m_count = 0;
          m_move.SetBase(o->m_Pos);
          // Kind 14 goes on to state 108 in Kinds10to20; kind 9 walks its route and then joins the
          // leader attack in state 33.
          if (kind == 14) {
            SetState(108);
          } else {
            SetState(66);
            m_point = 0;
          }
        }
      }
      return 0;
    case 66:
      NextPoint();
      SetState(67);
      [[fallthrough]];
    case 67:
      if (GoTo(m_pathvec, 1.5f)) {
        if (++m_point >= PathCount())
          SetState(33);
        else
          SetState(66);
      }
      return 0;
    default:
      done = false;
      return 0;
  }
}
