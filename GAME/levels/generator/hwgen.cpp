// The generator stage: the ball game.
#include "GAME/levels/generator/hwgen.h"

#include <cstdio>
#include <cstring>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkfont.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vkrender.h"

// Plays a timed ball match as a state machine that Execute steps once a frame, while OnRender
// draws the score board from the same members. After START a round runs READY, GO, PLAY, one of
// the two goal states, RESET, HOLD and back to READY; an empty clock leads to OVER, which is left
// only by a new activation. Goals come in through OnAutoCollision, which accepts them only in
// PLAY. The timed states share m_count, so each must be entered with it at 0.
VKActFactoryOf<JQStageFociAct, JQStageFociActProps> JQStageFociActFactoryInstance("JQStageFociAct");
VK_REGISTER_TEMPLATE_FIELDS(JQStageFociAct, JQ_STAGEFOCI_FIELDS)

JQStageFociActProps::JQStageFociActProps() { JQ_STAGEFOCI_FIELDS(VK_FIELD_DEFAULT) }
VKActFactory *JQStageFociAct::GetActFactory() { return &JQStageFociActFactoryInstance; }
VKActFactory *JQStageFociAct::Factory() { return &JQStageFociActFactoryInstance; }

namespace {

// The values follow neither the order of play nor that of the names in time; they are what the
// state trace prints.
enum : int16_t { PLAY = 0, ZUVOGOAL = 1, CLANGOAL = 2, HOLD = 3, READY = 4, GO = 5, RESET = 6, OVER = 7, START = 8 };

constexpr int32_t kGameFrames = 18000;  // ten minutes at 30 frames a second
constexpr int16_t kGoalFrames = 90, kReadyFrames = 90, kGoFrames = 10, kLoadAfter = 150;
constexpr float kBallFloor = -20.0f, kBallDrop = 50.0f;
constexpr int32_t kClanGroup = 0x400, kZuvoGroup = 0x800;

// The five languages' texts: English, German, French, Spanish, Italian.
using Texts = const char *const[5];
// Each table is indexed by the game's language number, which OnRender limits to 0 to 4, so all
// must keep the same order of languages.
Texts kTime = {"TIME", "ZEIT", "TEMPS", "TIEMPO", "TEMPO"};
Texts kSeparator = {":", ":", "_", "=", ":"};
Texts kZuvoGoal = {"SCORE FOR ZUVO!", "TOR F^R ZUVO!", "POINTS POUR ZUVO!", ":MARCA PARA ZUVO!", "GOL PER ZUVO! "};
Texts kClanGoal = {"SCORE FOR THE CLAN!", "TOR F^R DEN CLAN!", "POINTS POUR LE CLAN!", ":MARCA PARA EL CLAN!",
                   "GOL PER CLAN! "};
Texts kReady = {"GET READY!", "FERTIG!", "SOYEZ PRET!", ":PREP\xC1" "RATE!", "PRONTI?!"};
Texts kGo = {"GO!", "LOS!", "ALLEZ!", ":YA!", "VIA!"};
Texts kZuvoWins = {"ZUVO WINS!", "ZUVO GEWINNT!", "ZUVO GAGNE!", ":ZUVO GANA!", "VINCE ZUVO!"};
Texts kClanWins = {"THE CLAN WINS!", "DER CLAN GEWINNT!", "LE CLAN L'EMPORTE!", ":EL CLAN GANA!", "VINCE IL CLAN!"};
Texts kDraw = {"DRAW!", "UNENTSCHIEDEN!", "%GALIT%!", ":EMPATE!", "PAREGGIO!"};

struct Colour {
  int32_t r, g, b;
};
constexpr Colour kGrey{128, 128, 128}, kBlue{64, 64, 200}, kRed{200, 0, 0};

// A camera act and the act after it on its owner, run or stopped
// (persisting); the camera alone with `follower` false.
void SwitchCamera(int32_t id, bool on, bool follower) {
  // If the id gives no act, the follower is left alone too.
  VKAct *a = TRActOf(id);
  if (!a) return;
  on ? a->Activate(1) : a->Deactivate(1);
  if (!follower) return;
  // The cast is unchecked: whatever follows the camera act on its owner must itself be an act.
  if (auto *next = static_cast<VKAct *>(a->GetNext())) on ? next->Activate(1) : next->Deactivate(1);
}

}  // namespace

// Leaves m_count untouched; resetting it is up to the caller.
void JQStageFociAct::SetState(int16_t s) {
  m_state = s;
  TRTrace("JQStageFociAct %d state %d", (int)GetID(), (int)s);
}

void JQStageFociAct::OnActivate() {
  const JQStageFociActProps &t = VKTemplateOf<JQStageFociActProps>(this, JQStageFociActFactoryInstance);
  m_zuvoscore = m_enemyscore = m_wait = m_count = 0;
  SetState(START);
  if (trZuvo) {
    TRSendPlayer(TRMSG_AIN0);
    TRSendPlayer(TRMSG_CTL0);
    // This is the local matrix, the same one that RESET loads back after each goal.
    m_zuvoini = trZuvo->mtx.m_Value;
  }
  if (VKBrick *ball = TRBrickOf(t.m_labda)) m_labdaini = TRLocalPos(ball);
  m_time = kGameFrames;
}

void JQStageFociAct::Execute() {
  const JQStageFociActProps &t = VKTemplateOf<JQStageFociActProps>(this, JQStageFociActFactoryInstance);
  if (trZuvo) TRSendPlayer(TRMSG_AIN0);
  // Tested ahead of the switch: PLAY takes m_time from 1 to 0, and the next call enters OVER and
  // already counts its first frame. A goal scored on the last frame of play still counts, but its
  // display gives way to the result.
  if (m_time == 0 && m_state != OVER) {
    SetState(OVER);
    m_count = 0;
  }
  VKBrick *ball = TRBrickOf(t.m_labda);
  // Runs in every state. Only the height changes, so the ball drops again over the spot where it
  // fell.
  if (ball && ball->mtx.m_Value.t.y <= kBallFloor) {
    ball->mtx.m_Value.t.y = kBallDrop;
    ball->InvalidatePos(0);
  }
  switch (m_state) {
    case PLAY:
      // The clock stops at 0 and never turns negative, which the test for exactly 0 above relies
      // on.
      if (m_time >= 1) m_time--;
      break;
    case ZUVOGOAL:
    case CLANGOAL:
      if (++m_count == kGoalFrames) {
        // The camera must be picked before SetState changes m_state, and must be the one
        // OnAutoCollision switched on: m_camactenemy for a goal of the player, m_camactzuvo for
        // one of the clan.
        const int32_t cam = m_state == ZUVOGOAL ? t.m_camactenemy : t.m_camactzuvo;
        SetState(RESET);
        m_count = 0;
        SwitchCamera(t.m_camactold, true, false);
        SwitchCamera(cam, false, true);
      }
      break;
    case HOLD:
      if (m_wait > 0) {
        m_wait = 0;
        SetState(READY);
      }
      break;
    case READY:
      if (++m_count == kReadyFrames) {
        m_count = 0;
        SetState(GO);
      }
      break;
    case GO:
      if (++m_count == kGoFrames) {
        m_count = 0;
        SetState(PLAY);
        // Control comes back only here, at the start of play; START and RESET take it away for the
        // countdown.
        TRSendPlayer(TRMSG_CTL1);
      }
      break;
    case RESET:
      if (trZuvo) {
        trZuvo->mtx.Load(m_zuvoini);
        trZuvo->InvalidatePos(0);
        if (TRActor *player = TRPlayerActor()) {
          // The remembered last position moves along with the player; otherwise it would still
          // name the place where the goal found him.
          VKVect &last = player->m_LastPos;
          last = m_zuvoini.t;
          last.w = 0;
        }
        if (trZuvoCameraControl) trZuvoCameraControl->MoveToTarget(1.0f, 3.0f, 1.0f);
        TRSendPlayer(TRMSG_CTL0);
        if (ball) {
          // The ball is put back only when there is a player, as this sits inside his branch.
          TRSetLocalPos(ball, m_labdaini);
          ball->InvalidatePos(0);
        }
      }
      // The hold after a goal lasts one frame.
      m_wait = 1;
      SetState(HOLD);
      break;
    case OVER:
      if (++m_count >= kLoadAfter)
        if (VKBrick *load = TRBrickOf(t.m_load)) load->Activate();
      break;
    case START:
      // OnActivate has already taken control away, so finding it on means it has been given since;
      // only then does the countdown begin.
      if (TRPlayerControlled()) {
        SetState(READY);
        TRSendPlayer(TRMSG_CTL0);
      }
      break;
    default:
      break;
  }
}

void JQStageFociAct::OnAutoCollision(VKColiInfo *info, int side) {
  // Side 2 is the one where the owner's sensor was met. Leaving PLAY at the first goal makes
  // further contacts in the same round count for nothing.
  if (side != 2 || m_state != PLAY || !info) return;
  const JQStageFociActProps &t = VKTemplateOf<JQStageFociActProps>(this, JQStageFociActFactoryInstance);
  // A missing primitive counts as group 0 and so can never score.
  const int32_t a = info->attack.prim ? (int32_t)info->attack.prim->m_AttackGroup : 0;
  const int32_t s = info->sensor.prim ? (int32_t)info->sensor.prim->m_SensorGroup : 0;
  // The clan is tested first: a contact sharing both groups is its goal. Attack 0xC00 on sensor
  // 0x800 shares only 0x800 and goes to the player.
  if (a & s & kClanGroup) {
    m_enemyscore++;
    SetState(CLANGOAL);
    SwitchCamera(t.m_camactold, false, false);
    SwitchCamera(t.m_camactzuvo, true, true);
    TRTrace("JQStageFociAct %d goal for the clan %d:%d", (int)GetID(), (int)m_zuvoscore, (int)m_enemyscore);
  } else if (a & s & kZuvoGroup) {
    m_zuvoscore++;
    SetState(ZUVOGOAL);
    SwitchCamera(t.m_camactold, false, false);
    SwitchCamera(t.m_camactenemy, true, true);
    TRTrace("JQStageFociAct %d goal for zuvo %d:%d", (int)GetID(), (int)m_zuvoscore, (int)m_enemyscore);
  }
}

void JQStageFociAct::OnRender() {
  const JQStageFociActProps &t = VKTemplateOf<JQStageFociActProps>(this, JQStageFociActFactoryInstance);
  VKRenderSystem *r = vkpGame ? vkpGame->m_pRender : nullptr;
  VKBaseProps *fp = vkpGame ? vkpGame->GetMapObj(t.m_font) : nullptr;
  // The type test has to precede the cast below; without a proper font only the console message
  // appears and no board is drawn.
  if (!fp || !fp->IsDerivedFrom(VKFontFactoryInstance.m_nType)) {
    VKRenderConsole__PutText("NINCSEN FONTOCSKA!!!");
    return;
  }
  if (!r) return;
  auto *font = static_cast<VKFontProps *>(fp);
  int W = 0, H = 0;
  r->GetScreenDim(W, H);
  const int w2 = W / 2, h2 = H / 2;
  int32_t L = vkpGame->m_Language;
  if (L < 0 || L > 4) L = 0;
  // The colour is written into the font object itself and stays there, so it has to be set before
  // each group of texts.
  auto colour = [font](const Colour &c) {
    font->m_ColR = c.r;
    font->m_ColG = c.g;
    font->m_ColB = c.b;
  };
  auto len = [](const char *s) { return (int)std::strlen(s); };
  char buf[16];
  colour(kGrey);
  // The start moves 32 pixels left per character, so longer words grow away from the clock: "TIME"
  // starts at w2 - 76, "TEMPS" at w2 - 108.
  r->RenderText(w2 - (32 * len(kTime[L]) - 52), 22, kTime[L], font);
  r->RenderText(w2 + 128, 18, kSeparator[L], font);
  // Integer division rounds down: 17999 frames are 599 seconds, shown as 9 and 59, and the last 29
  // frames show as 0 and 00.
  const int32_t minutes = (m_time / 30) / 60, seconds = m_time / 30 - 60 * minutes;
  std::snprintf(buf, sizeof buf, "%d", (int)minutes);
  // A second digit needs another 32 pixels, so "10" starts further left and the units digit keeps
  // its place.
  r->RenderText(minutes > 9 ? w2 + 64 : w2 + 96, 20, buf, font);
  std::snprintf(buf, sizeof buf, "%02d", (int)seconds);
  r->RenderText(w2 + 160, 20, buf, font);
  colour(kBlue);
  r->RenderText(32, H - 64, "ZUVO ", font);
  std::snprintf(buf, sizeof buf, "%d", (int)m_zuvoscore);
  r->RenderText(192, H - 64, buf, font);
  colour(kRed);
  r->RenderText(w2 + 32, H - 64, "CLAN ", font);
  std::snprintf(buf, sizeof buf, "%d", (int)m_enemyscore);
  r->RenderText(w2 + 192, H - 64, buf, font);
  // Stays null in PLAY, HOLD, RESET and START, when only the board is shown.
  const char *text = nullptr;
  Colour c = kGrey;
  switch (m_state) {
    case ZUVOGOAL: text = kZuvoGoal[L], c = kBlue; break;
    case CLANGOAL: text = kClanGoal[L], c = kRed; break;
    case READY: text = kReady[L]; break;
    case GO: text = kGo[L]; break;
    case OVER:
      if (m_zuvoscore > m_enemyscore)
        text = kZuvoWins[L], c = kBlue;
      else if (m_enemyscore > m_zuvoscore)
        text = kClanWins[L], c = kRed;
      else
        text = kDraw[L];
      break;
    default: break;
  }
  if (!text) return;
  colour(c);
  // Centred by 16 pixels, half a character's step, for each character: "GO!" starts at w2 - 48.
  r->RenderText(w2 - 16 * len(text), h2 - 16, text, font);
}
