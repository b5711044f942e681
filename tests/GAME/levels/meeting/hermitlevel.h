// Level pieces of the hermit tests, on top of the machine-country pieces
// (world, task manager, dialogue stand-in, game state, stand-in player,
// skinned character): the hermit itself and its areas, and the fixture
// that keeps the cargo-container floor out of the way.
#pragma once
#include <string>

#include "../mcountry/mclevel.h"
#include "GAME/core/creaturekit.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/trutil.h"
#include "GAME/levels/meeting/hermit.h"
#include "GAME/levels/sunkencity/crcont.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"

namespace hermitlevel {

using namespace mclevel;

// Area brick `id` at x y z with the box `box` ("minx miny minz maxx maxy maxz").
inline std::string Area(int id, float x, float y, float z, const std::string &box) {
  return "  child JQArea " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " + N(z) +
         "\n    prop JQArea.m_box box " + box + "\n  end\n";
}

// The standard areas: entry k (1 to 9) is brick 50 + k centred at
// (100 k, 0, 0), 20 each way; the tenth, the cart area, is brick 60
// centred at (0, 0, -100).
inline std::string Areas() {
  std::string s;
  for (int k = 1; k <= 9; k++) s += Area(50 + k, 100.0f * k, 0, 0, "-20 -20 -20 20 20 20");
  return s + Area(60, 0, 0, -100, "-20 -20 -20 20 20 20");
}
inline const char kAreaList[] = "      prop JQHermitAct.m_arealist ints 51 52 53 54 55 56 57 58 59 60\n";
// A point in area k of the standard areas (0: in none).
inline VKVect InArea(int k) { return k ? VKVect{100.0f * k, 0, 0, 0} : VKVect{0, 0, 300, 0}; }

// The hermit: brick 20, act 21, model 22 at x y z, of subtype `kind`
// with the standard areas and dialogue actor 3; `props` more act lines,
// `brick` lines of the brick.
inline std::string HermitChar(int kind, float x, float y, float z, const std::string &props = "",
                          const std::string &brick = "") {
  return Character("JQHermitAct", 20, x, y, z,
                   "      prop JQHermitAct.m_subtype int " + I(kind) + "\n      prop JQHermitAct.m_dialact int 3\n" +
                       kAreaList + props,
                   brick);
}

// A game state with the progress word `flags` and more lines.
inline std::string Gs(int flags = 0, const std::string &more = "") {
  return State("    prop JQGameState.m_flags int " + I(flags) + "\n" + more, "", false);
}

class HermitGame : public McTraced {
 protected:
  VKVect savedCont[3];
  void SetUp() override {
    McTraced::SetUp();
    // No cargo container near anything: no floor.
    for (int i = 0; i < 3; i++) {
      savedCont[i] = crcontpos[i];
      crcontpos[i] = VKVect{0, -10000, 0, 0};
    }
  }
  void TearDown() override {
    for (int i = 0; i < 3; i++) crcontpos[i] = savedCont[i];
    McTraced::TearDown();
  }
  JQHermitAct *H() { return Obj<JQHermitAct>(21); }
  TRActor *B() { return Obj<TRActor>(20); }
  // The level with the task manager, the dialogue stand-in (talks of
  // `talk` frames) and the standard areas, started and run one frame.
  void Start(const std::string &children, int talk = 5) {
    Play(World(Tasks() + Dialog(talk) + Areas() + children));
    Frame();
  }
  void PlayerAt(const VKVect &p) {
    TRSetLocalPos(trZuvo, p);
    trZuvo->InvalidatePos(0);
    if (trZuvo->IsDerivedFrom(TRActor::Factory()->m_nType)) static_cast<TRActor *>(trZuvo)->m_Pos = p;
  }
  void HermitAt(const VKVect &p) {
    TRSetLocalPos(B(), p);
    B()->InvalidatePos(0);
    B()->m_Pos = p;
  }
  int Sonar() { return SonarTo(B(), 2, trZuvo); }
  // Drops the trace read so far and not yet read.
  void Forget() {
    Lines();
    trace.clear();
  }
  int32_t Flags() { return gamestatep ? (int32_t)gamestatep->m_flags : -1; }
  // Runs frames until the hermit is in state s (at most `limit`); the
  // frames run.
  int RunTo(int32_t s, int limit) {
    int n = 0;
    while (H()->m_state != s && n < limit) {
      Frame();
      n++;
    }
    return n;
  }
};

}  // namespace hermitlevel
