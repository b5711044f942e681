// The two-wing gate.
#include "GAME/devices/jqtdoor.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trutil.h"
#include "GAME/devices/jqpump.h"
#include "VK/vkgame.h"
#include "VK/vksfx.h"

// Runs a gate as a small state machine whose state lives in the template, while the frame counter
// lives in the act. Execute advances the state when the counter runs out, moves the parts found by
// their ids, and adds each displacement to the template. OnActivate reads those sums back to place
// newly built parts, so a movement made without updating the sums would be lost on a restore.
JQTDoorActFactory JQTDoorActFactoryInstance("JQTDoorAct");
VK_REGISTER_FIELDS(JQTDoorAct, JQ_TDOOR_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQTDoorAct, JQ_TDOOR_SOUND_FIELDS)
JQTDoorAct::JQTDoorAct() { JQ_TDOOR_FIELDS(VK_FIELD_DEFAULT) }
JQTDoorActProps::JQTDoorActProps() {
  JQ_TDOOR_FIELDS(VK_FIELD_DEFAULT)
  JQ_TDOOR_SOUND_FIELDS(VK_FIELD_DEFAULT)
}
VKActFactory *JQTDoorAct::GetActFactory() { return &JQTDoorActFactoryInstance; }
VKActFactory *JQTDoorAct::Factory() { return &JQTDoorActFactoryInstance; }

namespace {

constexpr float kDegree = 0.0174533f;

// A part moved by v in its parent frame.
void MovePart(VKBrick *b, const VKVect &v) {
  // A missing part is skipped, so the gate still goes through its states when an id finds no
  // brick.
  if (!b) return;
  b->mtx.m_Value.TransR(v);
  b->InvalidatePos(0);
}

void TurnPart(VKBrick *b) {
  if (!b) return;
  b->mtx.m_Value.YRot(kDegree);
  b->InvalidatePos(0);
}

// The counter decremented; true when it has become -1.
bool RunsOut(int32_t &n) { return --n == -1; }

VKVect Scaled(const VKVect &v, float k) { return VKVect{v.x * k, v.y * k, v.z * k, 0}; }

}  // namespace

void JQTDoorAct::OnActivate() {
  VKBrick *o = GetOwner();
  if (o && o->IsDerivedFrom(TRActor::Factory()->m_nType)) {
    TRLinkMainAct(o, this, nullptr);
    static_cast<TRActor *>(o)->Init();
  }
  // Matters only when the template is already in state 1: RunsOut is true on call 151, after 150
  // sinking frames.
  m_ncount = 150;
  JQTDoorActProps *t = JQTemplate<JQTDoorActProps>(this, JQTDoorActFactoryInstance);
  if (!t) return;
  MovePart(TRBrickOf(m_idCsiga), t->m_csigav);
  // Only the right wing's path is stored. Negating it for the left wing requires that the two
  // wings' X axes are parallel and equally long.
  MovePart(TRBrickOf(m_idBal), Scaled(t->m_ajtov, -1.0f));
  MovePart(TRBrickOf(m_idJobb), t->m_ajtov);
}

void JQTDoorAct::Execute() {
  JQTDoorActProps *t = JQTemplate<JQTDoorActProps>(this, JQTDoorActFactoryInstance);
  if (!t) return;
  VKBrick *spiral = TRBrickOf(m_idCsiga), *left = TRBrickOf(m_idBal), *right = TRBrickOf(m_idJobb);
  switch (t->m_state) {
    case 0:
      if (gamestatep && (int32_t)gamestatep->m_tempdoor != 0) {
        TRSetState(this, t->m_state, 1, "m_state");
        m_ncount = 0;
      }
      break;
    case 1:
      if (RunsOut(m_ncount)) {
        TRSetState(this, t->m_state, 2, "m_state");
        TRPlaySoundOf(t->m_soundcsiga);
        // Integer division: the default 90 gives 270 / 4 = 67.
        m_ncount = (3 * (int32_t)m_ncsigaforog) / 4;
      } else if (spiral) {
        const VKVect d = Scaled(spiral->mtx.m_Value.vy, m_rcsigabe);
        // The brick moves by -d, and the same -d is added to the template sum below, keeping the
        // two in step.
        MovePart(spiral, Scaled(d, -1.0f));
        t->m_csigav.x -= d.x;
        t->m_csigav.y -= d.y;
        t->m_csigav.z -= d.z;
      }
      break;
    case 2:
      // The turn comes before the counter test, so the frame that ends this state turns too: a
      // count of 67 gives 68 turns. State 3 tests first, and its last frame moves nothing.
      TurnPart(spiral);
      if (RunsOut(m_ncount)) {
        TRSetState(this, t->m_state, 3, "m_state");
        TRPlaySoundOf(t->m_soundkapu);
        const float q = 3.0f / (float)m_rnyilas;
        // The range test comes before the cast, because converting a float that does not fit an
        // int is undefined. A zero m_rnyilas gives infinity, which fails the test and yields 0, so
        // the gate opens without sliding. The default 0.05 gives 60 slides.
        m_ncount = q >= -2e9f && q <= 2e9f ? (int32_t)q : 0;
      }
      break;
    case 3:
      if (RunsOut(m_ncount)) {
        TRSetState(this, t->m_state, 4, "m_state");
      } else {
        TurnPart(spiral);
        if (left) MovePart(left, Scaled(left->mtx.m_Value.vx, -(float)m_rnyilas));
        VKVect r{0, 0, 0, 0};
        if (right) {
          // r stays zero when the right wing is missing, which leaves the stored sum unchanged.
          r = Scaled(right->mtx.m_Value.vx, m_rnyilas);
          MovePart(right, r);
        }
        t->m_ajtov.x += r.x;
        t->m_ajtov.y += r.y;
        t->m_ajtov.z += r.z;
      }
      break;
    default:
      break;
  }
}
