// The guard crew act's states of kinds 10 to 20: the patrol that lets a
// stamped player pass, the talkers, the guard that stops the player in a
// box, the ball game's guards, the sonar hunter, the chasing talker, the
// talker that leaves and the escort.
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/switcher.h"
#include "GAME/core/trutil.h"
#include "GAME/levels/detention/jqunder.h"
#include "GAME/levels/detention/jqunderlinks.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/player/sonar.h"
#include "VK/simulate.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"

namespace {

// The escort's mark on the player's model: one sphere in the model's own
// primitive list (seeded from its template's list), added once per model.
void MarkPlayerModel() {
  VKBrick *m = trZuvo ? trZuvo->GetFirstChild() : nullptr;
  if (!m) return;
  m->SetFlag(VKF_AUTOCOLLI);
  // The model gets its own copy of the primitive list first, so the sphere is added to this model
  // and not to the template.
  if (!m->GetFirstClonePrim() && m->GetProps()) m->ClonePrimitives(m->GetProps());
  for (VKPrim *p = m->GetFirstClonePrim(); p; p = p->GetNext()) {
    if (p->GetPrimFactory() != &VKPrimSphereFactoryInstance) continue;
    auto *s = static_cast<VKPrimSphere *>(p);
    // Recognises the mark by its radius and both groups, so a second call leaves the list as it
    // is.
    if ((float)s->r == 1.5f && (int32_t)s->m_AttackGroup == 0x800 && (int32_t)s->m_SensorGroup == 0) return;
  }
  auto *s = new VKPrimSphere;
  s->c = VKVect{};
  s->r = 1.5f;
  s->damage = 1.0f;
  s->m_AttackGroup = 0x800;
  s->m_SensorGroup = 0;
  m->AddClonePrim(s);
  // The group masks and the position must be refreshed, or the new sphere would not be taken into
  // account.
  m->CalcPrimGroups();
  m->InvalidatePos(0);
}

}  // namespace

// Works like Kinds0to9 for its own states: the switch goes by m_state, and done is cleared when
// the state is not one of these. It returns 0 on each path, since no state here removes the owner.
int JQUnderAct::Kinds10to20(Frame &f, bool &done) {
  TRActor *o = Owner();
  const JQUnderActProps &t = T();
  const int32_t kind = m_subtype;
  const float range = t.m_attrange;
  done = true;
  auto playerFrame = [&](const VKVect &off) {
    VKVect p;
    f.playerMtx.Trf(off, p);
    p.w = 0;
    return p;
  };
  auto near = [&](float r) { return f.hasPlayer && JQUDist(f.player, o->m_Pos) <= r; };

  switch (m_state) {
    // --- kind 10, the patrol that respects the stamp
    case 74:
      NextPoint();
      // Done once, guarded by JQU_STAMPED. The first and third primitives lose their sensor group
      // while the second keeps its own, so a stamped player is no longer sensed by those two.
      if (trZuvoAct && trZuvoAct->m_stampflags && !(m_undflags & JQU_STAMPED)) {
        m_undflags |= JQU_STAMPED;
        VKPrim *p = o->GetFirstPrim();
        for (int i = 0; p && i < 3; i++, p = p->GetNext())
          if (i != 1) p->m_SensorGroup = 0;
        o->CalcPrimGroups();
        o->InvalidatePos(0);
      }
      SetState(75);
      [[fallthrough]];
    case 75:
      if (GoTo(m_pathvec, 1.5f)) {
        SetState(74);
        if (++m_point >= PathCount()) m_point = 0;
      }
      // A stamp shuts out both reasons to chase, the alert as well as the sighting.
      if (trZuvoAct && !trZuvoAct->m_stampflags &&
          ((f.gs && (int32_t)f.gs->m_alert != 0) || AttackZuvo(f.player, o, range, t.m_soundfound))) {
        m_undflags &= ~JQU_OWNROUTE;
        SetState(80);
        o->m_SpeedMax = m_maxspeed;
      }
      return 0;
    case 80:
      Alarm();
      if (GoTo200(playerFrame(t.m_posvec.m_Value), 2.0f)) {
        m_count = 0;
        SetState(81);
      }
      return 0;
    case 81:
      Alarm();
      if (GoTo200(f.player, 4.0f)) {
        Sfx(4, 200.0f);
        m_count = 0;
        SetState(82);
        o->m_rotx = 0;
        // The turn starts against m_invmod and is brought round by it in state 82. With m_invmod
        // 0.05 it begins at -0.15, reaches 0 after three steps and then swings the other way up to
        // the limit m_maxford.
        o->m_roty = -3 * (float)t.m_invmod;
        o->m_Speed = m_maxspeed + 0.2f;
        m_needbias = 0;
        // The lean runs against the sign of m_invmod, 4 degrees a step in radians.
        m_biasplus = (float)t.m_invmod < 0 ? 0.0698132f : -0.0698132f;
        Trail(true);
        m_tracecou = 25;
      }
      return 0;
    case 82: {
      Alarm();
      const float mf = m_maxford;
      float y = o->m_roty + (float)t.m_invmod;
      o->m_roty = y > mf ? mf : (y < -mf ? -mf : y);
      m_needbias += m_biasplus;
      // m_id serves as the length of the lunge in steps.
      if (++m_count >= t.m_id) {
        m_count = 0;
        m_needbias = 0;
        o->m_SpeedMax = m_maxspeed;
        // The player's distance is taken from the guard's base, not from the guard, so the chase
        // is not drawn ever further away.
        SetState(f.hasPlayer && JQUDist(f.player, m_move.m_base) <= range ? 80 : 76);
      }
      return 0;
    }
    case 76:
      // After the chase the guard returns to m_doorpos and walks its route from the first point at
      // half speed.
      if (GoTo(m_doorpos, 1.5f, 0)) {
        m_undflags |= JQU_OWNROUTE;
        m_count = 0;
        SetState(74);
        o->m_SpeedMax = m_maxspeed / 2;
        m_point = 0;
      }
      return 0;

    // --- kind 11, the talker that walks to a meeting
    case 83:
      Wander(10.0f, true);
      return 0;
    case 85:
      NextPoint();
      SetState(86);
      [[fallthrough]];
    case 86:
      if (GoTo(m_pathvec, 1.5f)) {
        if (m_point + 1 < PathCount()) {
          m_point++;
          SetState(85);
        } else {
          m_point = 0;
          SetState(87);
          DrawOffsets(8.0f);
          // The last route point becomes the base, so the talker waits around the meeting place.
          m_move.SetBase(m_pathvec);
          Dialog(18);
          Dialog(21);
        }
      }
      return 0;
    case 87:
      Wander(8.0f, true);
      // Goes on when all seven bits of the mask are set, or when m_hamon allows it, and adds one
      // to the shared counter.
      if (getpropswitchers(t.m_switchers, 0x7f) == 0x7f || (f.gs && (int32_t)f.gs->m_hamon)) {
        if (f.gs) f.gs->m_tempdoor += 1;
        SetState(91);
        Dialog(4);
      }
      return 0;
    case 91:
      Wander(8.0f, true);
      // The counter must reach 3. The escort adds to it in state 140 and waits for the same value
      // in state 141, so the talkers leave together.
      if (f.gs && (int32_t)f.gs->m_tempdoor > 2) {
        SetState(92);
        m_point = 0;
        Dialog(17);
      }
      return 0;
    case 92:
      NextPoint(true);
      SetState(93);
      [[fallthrough]];
    case 93: {
      const int n = PathCount(true);
      // The last point is approached to 0.3 instead of 1.5, so the talker stands close to its
      // exact final place.
      if (GoTo(m_pathvec, m_point == n - 1 ? 0.3f : 1.5f)) {
        if (m_point + 1 < n) {
          m_point++;
          SetState(92);
        } else {
          SetState(94);
          StopSpeeds();
          if (f.gs) {
            // The escort also ends up here from state 141, so the kind decides which of the two
            // flags reports the arrival.
            if (kind == 11)
              f.gs->m_tempresig = 1;
            else
              f.gs->m_tempfanatic = 1;
          }
          m_point = 0;
          m_move.SetBase(o->m_Pos);
          DrawOffsets(16.0f);
        }
      }
      return 0;
    }
    case 94:
      return 0;

    // --- kind 12, the guard that stops the player in its box
    case 95:
      if (f.hasPlayer && InBox(f.player)) {
        SpeechCamOn();
        SetState(96);
        DialogAct(true);
        PlayerStop();
      }
      return 0;
    case 96:
      // Once the dialog ends, the door's act is switched off and the player and camera are
      // released, undoing state 95, before the attack begins.
      if (!DialogRuns(m_dialact)) {
        VKBrick *d = TRBrickOf(t.m_door);
        if (VKAct *a = d ? d->GetFirstAct() : nullptr) a->Deactivate(1);
        PlayerRelease();
        SpeechCamOff();
        SetState(97);
        m_undflags &= ~JQU_OWNROUTE;
      }
      return 0;
    case 97: {
      m_attpos = t.m_posvec.m_Value;
      VKVect flip = m_attpos;
      flip.x = -flip.x;
      // Compares the attack point with its mirror image across the player and starts with the
      // farther one: at distances 5 and 9 the sign flips and the guard runs for the one at 9.
      if (JQUDist(playerFrame(m_attpos), o->m_Pos) < JQUDist(playerFrame(flip), o->m_Pos)) m_attpos.x = -m_attpos.x;
      SetState(98);
      [[fallthrough]];
    }
    case 98:
      // If the point has not been reached by count 100, the guard tries the other side.
      if (m_count == 100) m_attpos.x = -m_attpos.x;
      if (GoTo200(playerFrame(m_attpos), 3.0f)) {
        m_count = 0;
        // Charge and swing are states 3 and 4 of Kinds0to9; state 4 sends kind 12 back to 97,
        // which closes the loop.
        SetState(3);
        if (TRPlayerInvisible()) DrawOffsets(t.m_invmod);
      }
      return 0;

    // --- kind 13, the ball game's guards
    case 101:
      PlaceAtHome(true);
      StopSpeeds();
      // Each guard reports itself ready once, since the state moves on in the same step; the play
      // then waits for m_focact to reach state 0.
      if (m_focact) m_focact->m_wait = (int16_t)(m_focact->m_wait + 1);
      SetState(102);
      return 0;
    case 102:
      if (m_focact && m_focact->m_state == 0) SetState(103);
      return 0;
    case 103: {
      if (!f.leaderBrick) return 0;
      VKMovingPart *mp = f.leaderBrick->GetMovingPart();
      const VKVect step = mp ? mp->GetModelSpeed() * vkActFrameTime : VKVect{};
      // Aims at a spot beyond the ball as seen from m_doorpos, leading it by forty steps and lying
      // 16 units behind and 2 above, so that the next hit drives the ball toward that point.
      const VKVect target = f.leader + step * 40.0f + TRUnitW0(f.leader - m_doorpos) * 16.0f + VKVect{0, 2, 0, 0};
      if (GoTo200(target, 2.0f)) {
        m_count = 0;
        SetState(104);
      }
      return 0;
    }
    case 104: {
      if (!f.leaderBrick) return 0;
      VKMovingPart *mp = f.leaderBrick->GetMovingPart();
      const VKVect step = mp ? mp->GetModelSpeed() * vkActFrameTime : VKVect{};
      if (GoTo200(f.leader + step * 20.0f, 3.5f)) {
        m_count = 0;
        const float g = JQUDist(o->m_Pos, m_doorpos);
        // Far out the guard swings at the ball; within 30 it pushes on for 30 steps without
        // turning, slower when closer. At 20 the limit is three quarters of full speed, at 15 it
        // is half.
        if (g > 30.0f) {
          SwingStart();
          SetState(105);
        } else {
          SetState(106);
          o->m_rotx = 0;
          o->m_roty = 0;
          o->m_SpeedMax = g <= 15.0f ? m_maxspeed / 2 : 0.75f * m_maxspeed;
        }
      }
      return 0;
    }
    case 105:
    case 111:
      if (Swing()) {
        // Both swings share this code, and each returns to the approach it came from.
        SetState(m_state == 105 ? 103 : 109);
        o->m_SpeedMax = m_maxspeed;
      }
      return 0;
    case 106:
      if (++m_count > 29) {
        m_count = 0;
        SetState(103);
        o->m_SpeedMax = m_maxspeed;
      }
      return 0;
    case 109: {
      if (!f.leaderBrick) return 0;
      const float d = JQUDist(f.leader, m_doorpos);
      // The first time the ball comes within 8 of m_doorpos, JQU_GOAL1 is set and the target moves
      // to the window. The second time the game is over, and the guard wanders about the midpoint
      // of door and window.
      if (d <= 8.0f) {
        if (m_undflags & JQU_GOAL1) {
          SetState(112);
          VKBrick *a = TRBrickOf(t.m_door), *b = TRBrickOf(t.m_window);
          if (a && b) m_move.SetBase((TRLocalPos(a) + TRLocalPos(b)) * 0.5f);
          DrawOffsets(15.0f);
          o->m_SpeedMax = m_maxspeed / 2;
        } else {
          m_undflags |= JQU_GOAL1;
          if (VKBrick *w = TRBrickOf(t.m_window)) m_doorpos = TRLocalPos(w);
        }
        return 0;
      }
      // The same approach from behind as in state 103, with a longer lead of fifty steps and 20
      // units of distance.
      const VKVect target = f.leader + JQUStepOf(f.leaderBrick) * 50.0f + TRUnitW0(f.leader - m_doorpos) * 20.0f;
      if (GoTo200(target, 2.0f)) {
        m_count = 0;
        SetState(110);
      }
      return 0;
    }
    case 110:
      if (!f.leaderBrick) return 0;
      if (GoTo200(f.leader + JQUStepOf(f.leaderBrick) * 25.0f, 4.0f)) {
        m_count = 0;
        SwingStart();
        SetState(111);
      }
      return 0;
    case 112:
      Wander(15.0f, true);
      return 0;

    // --- kind 14, the sonar hunter
    case 108:
      if (!f.leaderBrick) return 0;
      // GoTo is not called until the count reaches 50, so the hunter rests that long after a shot
      // before it closes in again.
      if (++m_count >= 50 && GoTo(f.leader + JQUStepOf(f.leaderBrick) * 10.0f, 3.0f)) {
        m_count = 0;
        Shoot(9, 1, 2.0f);
      }
      return 0;

    // --- kinds 15, 16, 19, 20 (and unknown kinds): waiting for the sonar
    case 113:
      return 0;

    // --- kind 17, the talker that chases the player away
    case 121:
      if (trZuvoAct && f.hasPlayer && (f.player - o->m_Pos).GetLength2() <= range * range) {
        // The speech is given when m_spcou has run out, with the chase queued behind it; otherwise
        // the chase starts at once, so the talker does not repeat itself at each visit.
        if (m_spcou == 0) {
          m_spcou = 1800;
          StartSpeak();
          m_sonaroldstate = 122;
        } else {
          SetState(122);
        }
      }
      return 0;
    case 122:
      Alarm();
      GoTo(f.player, 1.0f, 0);
      // The chase ends 5 units beyond range, measured from the base, so a player at the very edge
      // does not make it flicker on and off.
      if (f.hasPlayer && JQUDist(f.player, m_move.m_base) > range + 5.0f) SetState(123);
      return 0;
    case 123:
      if (GoTo200(m_move.m_base, 2.0f, 1)) {
        m_count = 0;
        SetState(121);
        StopSpeeds();
      }
      return 0;

    // --- kind 18, the talker that leaves
    case 124:
      return 0;
    case 125:
      NextPoint();
      SetState(126);
      [[fallthrough]];
    case 126:
      if (GoTo(m_pathvec, 1.5f)) {
        if (m_point + 1 < PathCount()) {
          m_point++;
          SetState(125);
        } else {
          m_point = 0;
          SetState(127);
          StopSpeeds();
        }
      }
      return 0;
    case 127:
      StopSpeeds();
      return 0;

    // --- kind 19, the escort
    case 128:
      NextPoint();
      SetState(129);
      [[fallthrough]];
    case 129:
      // The escort can be frightened back only between points 2 and 25; at point 26 JQU_NOSONAR is
      // set as well.
      if (m_point >= 2 && m_point <= 25 && AttackZuvo(f.player, o, range, t.m_soundfound)) {
        DialogAct(true);
        SetState(130);
        o->m_SpeedMax = m_maxspeed / 2;
        if (m_point > 0) m_point--;
      }
      if (GoTo(m_pathvec, 1.5f)) {
        if (m_point + 1 >= PathCount()) {
          SetState(142);
          m_count = 0;
          StopSpeeds();
        } else {
          m_point++;
          if (m_point == 26) m_undflags |= JQU_NOSONAR;
          SetState(128);
        }
      }
      return 0;
    case 130:
      NextPoint();
      SetState(131);
      [[fallthrough]];
    case 131:
      if (GoTo(m_pathvec, 1.5f)) {
        // Walks the route back to its start, where the escort plays a dialog and waits in state
        // 113 with the index at 0 for a new start.
        if (m_point - 1 >= 0) {
          m_point--;
          SetState(130);
        } else {
          Dialog(13);
          m_point = 0;
          SetState(113);
          StopSpeeds();
        }
      }
      return 0;
    case 142:
      if (++m_count >= 45) {
        m_count = 0;
        // After 45 steps at the end of the route, the scene starts if the player is in area 1;
        // otherwise the escort waits in state 132 and can be reached by sonar again.
        if (f.gs && (int32_t)f.gs->m_zuvoarea == 1) {
          Task(0);
          f.gs->m_bossdefeated = 1;
          SetState(133);
          Dialog(12);
          PlayerStop();
          Dialog(8);
          DrawPoint(t.m_cammasik, 1);
          MarkPlayerModel();
        } else {
          SetState(132);
          m_undflags &= ~JQU_NOSONAR;
        }
      }
      return 0;
    case 132:
      // A player more than 100 away has been lost, so the escort goes back.
      if (f.hasPlayer && !near(100.0f)) SetState(130);
      return 0;
    case 133:
    case 135:
      // States 133 to 136 alternate the escort's dialog with the answer in m_dialact, moving the
      // camera point to match. Both waits share this code: 133 leads to 134, and 135 to 136.
      if (!DialogRuns(FirstDial() + 8)) {
        DialogAct(false);
        DrawPoint(t.m_cammasik, 0);
        DrawPoint(t.m_cam, 1);
        SetState(m_state == 133 ? 134 : 136);
      }
      return 0;
    case 134:
      if (!DialogRuns(m_dialact)) {
        Dialog(8);
        DrawPoint(t.m_cam, 0);
        DrawPoint(t.m_cammasik, 1);
        SetState(135);
      }
      return 0;
    case 136:
      if (!DialogRuns(m_dialact)) {
        DrawPoint(t.m_cam, 0);
        PlayerRelease();
        o->m_SpeedMax = m_maxspeed / 2;
        SetState(137);
        m_undflags &= ~JQU_NOSONAR;
        // The leader is freed together with the escort: clearing its JQU_NOSONAR lets state 30 of
        // the leader react to a near player again. The act's type is checked, as the brick may
        // carry another one.
        VKBrick *l = TRBrickOf(t.m_rleader);
        if (auto *la = l ? TRMainActAs<JQUnderAct>(l, JQUnderActFactoryInstance.m_nType) : nullptr)
          la->m_undflags &= ~JQU_NOSONAR;
      }
      return 0;
    case 137:
      NextPoint();
      SetState(138);
      [[fallthrough]];
    case 138:
      if (GoTo(m_pathvec, 1.5f)) {
        // Goes back along the first route as far as point 6; reaching it lowers the index to 5,
        // and the second route begins from 0.
        if (--m_point < 6) {
          m_point = 0;
          SetState(139);
        } else {
          SetState(137);
        }
      }
      return 0;
    case 139:
      NextPoint(true);
      SetState(140);
      [[fallthrough]];
    case 140:
      if (GoTo(m_pathvec, 1.5f)) {
        // Only points 0 to 2 of the second route are walked here; the rest follows after the wait
        // in state 141.
        if (m_point + 1 < 3) {
          m_point++;
          SetState(139);
        } else {
          // The escort's share of the counter that state 91 and state 141 wait on.
          if (f.gs) f.gs->m_tempdoor += 1;
          Dialog(14);
          SetState(141);
          m_move.SetBase(o->m_Pos);
          DrawOffsets(10.0f);
        }
      }
      return 0;
    case 141:
      Wander(10.0f, true);
      if (f.gs && (int32_t)f.gs->m_tempdoor > 2) {
        // m_point is still 2 from state 140, so state 92 takes up the second route where the
        // escort left it.
        SetState(92);
        Dialog(17);
      }
      return 0;
    default:
      done = false;
      return 0;
  }
}
