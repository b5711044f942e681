// The crystal stage's devices: crystals, the crystal beam, grinders,
// cloners and cloned crystals.
#include "GAME/devices/grinder.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/zuvogame.h"
#include "GAME/core/dmisc.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/devices/jqlegkal.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/switcher.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/ballistic.h"
#include "GAME/fx/qvglow.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/fx/qvparticle.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkbox.h"
#include "VK/vkcamera.h"
#include "VK/vkcounter.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkprim.h"
#include "VK/vkrender.h"
#include "VK/vksfx.h"
#include "VK/vksound.h"

// Runs the crystal stage. Free crystals drift, heat up in a beam and crack on grinders, and a beam
// act rebuilds its chain of crystals frame by frame. Cloners feed in further crystals that are
// carried along and then steered towards two energy points. The acts talk through shared state:
// messages to a crystal brick stay in its last-message fields, where JQCrystal2Act polls them,
// m_beamed tells the brick whether the beam still holds it, and a crystal hitting a grinder sets
// that grinder's shake counter. Bit 0 of the game state's flags starts the grinders and deletes
// the cloned crystals. A live count shared by the cloners limits how many cloned crystals exist at
// once.
JQCrystalModelFactory JQCrystalModelFactoryInstance("JQCrystalModel", &VKMovingModelFactoryInstance);
JQCrystalActFactory JQCrystalActFactoryInstance("JQCrystalAct", VKModel::Factory);
JQCrystalBeamActFactory JQCrystalBeamActFactoryInstance("JQCrystalBeamAct");
JQGrinderActFactory JQGrinderActFactoryInstance("JQGrinderAct", VKModel::Factory);
JQCloneFactory JQCloneFactoryInstance("JQClone");
JQAreaCloneFactory JQAreaCloneFactoryInstance("JQAreaClone");
JQCrystal2ActFactory JQCrystal2ActFactoryInstance("JQCrystal2Act", VKModel::Factory);

VK_REGISTER_FIELDS(JQCrystalModel, JQ_CRYSTALMODEL_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQCrystalAct, JQ_CRYSTAL_FIELDS)
// The beam: "m_range" in the instance too, the rest in the template.
VK_PROP(JQCrystalBeamAct, VKPropReal, m_range)
VK_REGISTER_TEMPLATE_FIELDS(JQCrystalBeamAct, JQ_CRYSTALBEAM_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQGrinderAct, JQ_GRINDER_FIELDS)
// The batch cloner: the batch counts in the template only.
VK_REGISTER_FIELDS(JQClone, JQ_CLONE_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQClone, JQ_CLONE_TEMPLATE_FIELDS)
VK_REGISTER_FIELDS(JQClone, JQ_CLONE_FIELDS2)
VK_REGISTER_FIELDS(JQAreaClone, JQ_AREACLONE_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQCrystal2Act, JQ_CRYSTAL2_FIELDS)

JQCrystalModel::JQCrystalModel() {
  JQ_CRYSTALMODEL_FIELDS(VK_FIELD_DEFAULT)
  SetMessageHandler(JQCrystalModelMes);
}
JQCrystalModelProps::JQCrystalModelProps() { JQ_CRYSTALMODEL_FIELDS(VK_FIELD_DEFAULT) }
JQCrystalActProps::JQCrystalActProps() { JQ_CRYSTAL_FIELDS(VK_FIELD_DEFAULT) }
JQCrystalBeamAct::JQCrystalBeamAct() { m_range = 10.0f; }
JQCrystalBeamActProps::JQCrystalBeamActProps() {
  m_range = 10.0f;
  JQ_CRYSTALBEAM_FIELDS(VK_FIELD_DEFAULT)
}
JQGrinderActProps::JQGrinderActProps() { JQ_GRINDER_FIELDS(VK_FIELD_DEFAULT) }
JQClone::JQClone() { JQ_CLONE_FIELDS(VK_FIELD_DEFAULT) }
JQCloneProps::JQCloneProps() { JQ_CLONE_FIELDS(VK_FIELD_DEFAULT) }
JQAreaClone::JQAreaClone() { JQ_AREACLONE_FIELDS(VK_FIELD_DEFAULT) }
JQAreaCloneProps::JQAreaCloneProps() { JQ_AREACLONE_FIELDS(VK_FIELD_DEFAULT) }
JQCrystal2ActProps::JQCrystal2ActProps() { JQ_CRYSTAL2_FIELDS(VK_FIELD_DEFAULT) }

VKBrickFactory *JQCrystalModel::GetBrickFactory() { return &JQCrystalModelFactoryInstance; }
VKBrickFactory *JQCrystalModel::Factory() { return &JQCrystalModelFactoryInstance; }
VKActFactory *JQCrystalAct::GetActFactory() { return &JQCrystalActFactoryInstance; }
VKActFactory *JQCrystalAct::Factory() { return &JQCrystalActFactoryInstance; }
VKActFactory *JQCrystalBeamAct::GetActFactory() { return &JQCrystalBeamActFactoryInstance; }
VKActFactory *JQCrystalBeamAct::Factory() { return &JQCrystalBeamActFactoryInstance; }
VKActFactory *JQGrinderAct::GetActFactory() { return &JQGrinderActFactoryInstance; }
VKActFactory *JQGrinderAct::Factory() { return &JQGrinderActFactoryInstance; }
VKActFactory *JQClone::GetActFactory() { return &JQCloneFactoryInstance; }
VKActFactory *JQClone::Factory() { return &JQCloneFactoryInstance; }
VKActFactory *JQAreaClone::GetActFactory() { return &JQAreaCloneFactoryInstance; }
VKActFactory *JQAreaClone::Factory() { return &JQAreaCloneFactoryInstance; }
VKActFactory *JQCrystal2Act::GetActFactory() { return &JQCrystal2ActFactoryInstance; }
VKActFactory *JQCrystal2Act::Factory() { return &JQCrystal2ActFactoryInstance; }

int32_t jqclone_livecount = 0;

// Puts back the automatic collision limits that JQCrystalAct::OnActivate lowers to 2 rounds and 8
// collisions, and clears the live count of the cloned crystals.
void JQCrystalStageReset() {
  if (vkpGame) {
    vkpGame->SetAutoColliMaxRound(4);
    vkpGame->SetAutoColliMaxColli(16);
  }
  jqclone_livecount = 0;
}

static ZuvoLevelReset crystalStageReset(JQCrystalStageReset);

namespace {

// One degree in radians.
constexpr float kDegree = 0.0174533f;
// Collision-group bits of the crystals.
constexpr int32_t kHeated = 0x40000;  // heated by a beam or carried by energy
constexpr int32_t kColliFlags = 14;   // every hit, world positions and normals

// A brick marked for deletion: the walk over the trees deletes it when it
// reaches it (also when the mark is set from outside a walk).
void MarkDelete(VKBrick *b) {
  if (!b) return;
  b->SetFlag(VKF_DELETE);
  b->ClrFlag(VKF_KEEP);
}

bool Is(VKBase *o, int32_t type) { return o && o->IsDerivedFrom(type); }

// Checked downcast: null for a null object or another class, so callers can use the result as the
// test for a crystal.
JQCrystalModel *CrystalOf(VKBase *o) {
  return Is(o, JQCrystalModelFactoryInstance.m_nType) ? static_cast<JQCrystalModel *>(o) : nullptr;
}

// The first brick of the row from `first` on that derives from the class.
VKBrick *FirstOf(VKBrick *first, int32_t type) {
  return static_cast<VKBrick *>(first ? FindNext(first, type) : nullptr);
}

// A primitive's sensor group with bits set or cleared, the brick's groups
// recomputed.
void SensorBits(VKBrick *b, int32_t bits, bool on) {
  // Touches the first primitive alone and does nothing for a null brick or one without primitives.
  // Setting 0x40000 on group 2 gives 0x40002; clearing it gives 2 again, with the other bits kept.
  VKPrim *p = b ? b->GetFirstPrim() : nullptr;
  if (!p) return;
  const int32_t g = p->m_SensorGroup;
  p->m_SensorGroup = on ? (g | bits) : (g & ~bits);
  b->CalcPrimGroups();
}

// The game's collision query of a brick's attack primitives; the record
// when it hit.
VKColiInfo *Attack(VKBrick *b, int32_t mask) {
  // The record belongs to the game and is its latest one, so callers have to read it before they
  // start another query.
  if (!vkpGame || !b) return nullptr;
  return vkpGame->CheckColliAttacking(b, mask, VKCOLI_SEARCH, kColliFlags) ? vkpGame->GetLastColiInfo() : nullptr;
}

// Squared to spare the root, so limits compared with it are squares too: 40000 stands for 200
// units and 4900 for 70.
float SquaredDistance(const VKVect &a, const VKVect &b) { return (a - b).GetLength2(); }

// The first QVFlare child of a flare, stopped and marked with it.
void StopFlare(QVFlare *f) {
  if (!f) return;
  f->Stop();
  if (VKBrick *c = FirstOf(f->GetFirstChild(), QVFlareFactoryInstance.m_nType)) {
    static_cast<QVFlare *>(c)->Stop();
    MarkDelete(c);
  }
  MarkDelete(f);
}

void PlaySfx(VKSound *s, int loop) {
  if (s) s->PlaySound(loop);
}

}  // namespace

// --- shared routines --------------------------------------------------------------------

void SimpleExclude(VKBrick *brick, float t) {
  // Puts the brick back on the path of its last move, just short of the hit. t is the fraction of
  // the move at which the hit came: for a move from 0 to 10 with t = 0.5 the brick lands at 4.9. A
  // t below 0.01 gives the old position. The point is computed from world matrices but stored as
  // the local position, so the parent's frame has to coincide with the world's.
  if (!brick) return;
  const VKVect old = brick->GetOldMatrix().t;
  const VKVect now = brick->GetAbsMatrix().t;
  const float f = std::max(t - 0.01f, 0.0f);
  const VKVect p = old + (now - old) * f;
  TRSetLocalPos(brick, p);
  brick->InvalidatePos(0);
}

// Overwrites both groups on the model's whole primitive list instead of adding bits, then
// recomputes the model's own groups once at the end.
void setprimgroups(VKModel *model, int attack, int sensor) {
  if (!model) return;
  for (VKPrim *p = model->GetFirstPrim(); p; p = p->GetNext()) {
    p->m_AttackGroup = attack;
    p->m_SensorGroup = sensor;
  }
  model->CalcPrimGroups();
}

// --- the crystal brick ------------------------------------------------------------------

int32_t JQCrystalModelMes(VKBrick *brick, int32_t code, float *args) {
  // Handler of a crystal brick. It returns 1 for the two codes that drive the pull (TRMSG_SETTING
  // switches it, TRMSG_HOLD gives its goal), 0 for others and -1 when the brick is no crystal.
  JQCrystalModel *c = CrystalOf(brick);
  if (!c) return -1;
  // Stored before the code is looked at, so unhandled codes are kept as well.
  // JQCrystal2Act::Execute polls this value, which stays until the next message replaces it.
  c->m_lastmessage = code;
  // The first word of whatever message came: a plain send holds it (the
  // message trigger gives any code, 14 included, its data word there), a
  // block sent with its size only when it has a word.
  c->m_lastmesdata = TRMsgBlockWords(args) != 0 ? VKTruncToInt(args[0]) : 0;
  if (code == TRMSG_SETTING) {
    // A payload that is too short leaves the switch as it was, and the message still counts as
    // handled.
    if ((args = TRPayload(c, code, args, TRAMOUNT_WORDS))) c->m_forceenable = VKTruncToInt(args[0]);
    return 1;
  }
  if (code == TRMSG_HOLD) {
    // m_force holds a goal position, not a force: the sender's position plus 15 units along its z
    // axis. A sender at (10, 0, 0) looking along z gives (10, 0, 15).
    args = TRPayload(c, code, args, TRMATRIX_POS + 3);
    if (args && (int32_t)c->m_forceenable != 0)
      c->m_force = VKVect{args[TRMATRIX_Z], args[TRMATRIX_Z + 1], args[TRMATRIX_Z + 2], 0} * 15.0f +
                   VKVect{args[TRMATRIX_POS], args[TRMATRIX_POS + 1], args[TRMATRIX_POS + 2], 0};
    return 1;
  }
  return 0;
}

void JQCrystalModel::Execute() {
  // Moves a quarter of the remaining way to the goal, so 8 units of distance become 6, then 4.5.
  // An all-zero vector stands for no goal.
  if ((int32_t)m_forceenable != 0 && (m_force.x != 0.0f || m_force.y != 0.0f || m_force.z != 0.0f)) {
    const VKVect p = TRLocalPos(this);
    TRSetLocalPos(this, p + (m_force - p) * 0.25f);
    InvalidatePos(0);
    m_MovingPart.SetState(VKMM_MOVING);
  }
  // Cleared after use, so the pull lasts just as long as TRMSG_HOLD keeps coming.
  m_force = VKVect{};
  // Any value but 0 keeps the effects: a positive number is the crystal's place in a beam chain,
  // -1 marks the beam's owner and -2 its end. At 0 the beam has let go, and the particles and
  // flare it put here are stopped.
  if (m_beamed != 0) return;
  if (QVParticle2000 *p = m_fx1) {
    p->Stop();
    MarkDelete(p);
  }
  m_fx1 = nullptr;
  StopFlare(m_fx2);
  m_fx2 = nullptr;
}

// --- the free crystal -------------------------------------------------------------------

namespace {

const JQCrystalActProps &CrystalTpl(const JQCrystalAct *a) {
  return VKTemplateOf<JQCrystalActProps>(a, JQCrystalActFactoryInstance);
}

}  // namespace

// Handler while JQCrystalAct controls the brick. It returns 0 for the codes it knows, also when
// the act or the payload is missing, and -1 for the rest.
int32_t JQCrystalMes(VKBrick *brick, int32_t code, float *args) {
  if (code == TRMSG_REMOVE) {
    MarkDelete(brick);
    return 0;
  }
  if (code != TRMSG_BEAMED && code != TRMSG_SETTING) return -1;
  auto *a = static_cast<JQCrystalAct *>(TRFindActOf(brick, JQCrystalActFactoryInstance.m_nType));
  if (!a) return 0;
  if (code == TRMSG_BEAMED) {
    // Heat works as a countdown: each beam message adds 3 up to a limit of 10, and Execute takes 1
    // off per frame. From the cold value -1 the first message gives 2. The sensor bit is set just
    // on this entry, since it stays on until the crystal has cooled.
    if (a->m_inlaser < 1) {
      SensorBits(brick, kHeated, true);
      TRSetState(a, a->m_inlaser, a->m_inlaser + 3, "m_inlaser");
    } else {
      TRSetState(a, a->m_inlaser, std::min(a->m_inlaser + 3, 10), "m_inlaser");
    }
    return 0;
  }
  args = TRPayload(a, code, args, TRAMOUNT_WORDS);
  if (!args) return 0;
  const int32_t n = VKTruncToInt(args[0]);
  // The word selects the action: -1 lets the crystal go, 0 while in state 1 makes it turn a
  // corner, and another new value becomes the collision state. A repeated value changes nothing.
  if (n == -1) {
    a->Release();
  } else if (a->m_collstate == 1 && n == 0) {
    // Swapping the two drift speeds turns the path by a right angle: a drift of (0, 0.2) in x and
    // z becomes (0.2, 0). The velocity is zeroed so that the crystal picks up speed from rest in
    // the new direction.
    std::swap(a->m_spx, a->m_spz);
    a->m_v.x = a->m_v.z = 0.0f;
    a->m_collstate = 0;
    a->m_restrict = 0;
  } else if (n != a->m_collstate) {
    a->m_collstate = n;
    a->m_restrict = 0;
  }
  return 0;
}

// Hands the crystal over from this act's own motion to the TRInertia act beside it. A crystal more
// than 200 units from the player is deleted instead, and without an inertia act just the contact
// bits are cleared.
void JQCrystalAct::Release() {
  VKBrick *o = GetOwner();
  if (!o) return;
  // Without a player the crystal counts as near.
  if (trZuvo && SquaredDistance(TRWorldPos(o), TRWorldPos(trZuvo)) > 40000.0f) {
    MarkDelete(o);
    return;
  }
  m_restrict = 0;
  TRInertia *in = m_inertia;
  if (!in) return;
  VKVect local;
  // m_v is movement per frame along the axes the brick moves in, while the inertia gets a speed
  // per second in the brick's own axes. At 60 frames a second, 0.1 per frame becomes 6.
  o->mtx.m_Value.TransposedTrf(m_v, local);
  in->m_InitSpeed = local * vkActFrameRate;
  if (VKPrim *p = o->GetFirstPrim()) p->m_Handler = in->GetID();
  // This act goes off before the inertia goes on, so that two acts do not both move the brick.
  // OnActivate keeps the same rule the other way round.
  Deactivate(0);
  in->Activate(0);
  if (VKMovingPart *part = o->GetMovingPart()) part->SetMMFlag(VKMM_NOSETTLE);
  // From here on TRMSG_SETTING and TRMSG_HOLD drive the pull of JQCrystalModel::Execute, and beam
  // messages are merely recorded.
  o->SetMessageHandler(JQCrystalModelMes);
  SensorBits(o, 2, false);
  VKBrick *world = vkpGame ? vkpGame->GetRoot() : nullptr;
  for (int32_t type : {QVParticle2000FactoryInstance.m_nType, QVFlareFactoryInstance.m_nType}) {
    VKBrick *fx = FirstOf(o, type);
    if (!fx || !world) continue;
    fx->Remove();
    world->Link(fx, 0);
    fx->Deactivate();
  }
}

// Takes the brick over: installs the handler, silences the inertia act, scatters the start
// position and loads the uncracked model.
void JQCrystalAct::OnActivate() {
  VKBrick *o = GetOwner();
  if (!o) return;
  o->SetMessageHandler(JQCrystalMes);
  m_inertia = static_cast<TRInertia *>(FindParentAction(o, TRInertiaFactoryInstance.m_nType));
  if (TRInertia *in = m_inertia) in->Deactivate(0);
  // Cuts the work of automatic collision for the whole game, not just for this brick.
  // JQCrystalStageReset restores the larger limits.
  if (vkpGame) {
    vkpGame->SetAutoColliMaxRound(2);
    vkpGame->SetAutoColliMaxColli(8);
  }
  if (VKMovingPart *part = o->GetMovingPart()) part->SetMaxColCheck(3);
  m_coll = 0;
  m_tcolltimer = 0;
  const float rnd = TRRandFrac();
  // Spreads the crystals sideways: a fraction of 0 shifts by -3.5, 0.5 by nothing and 1 by 3.5.
  o->mtx.m_Value.t.x += rnd * 7.0f - 3.5f;
  o->InvalidatePos(0);
  // setcrystalmodel returns at once when asked for the current state, so the state is made invalid
  // first. Otherwise model 0 would not be created on a reactivation in state 0.
  TRSetState(this, m_state, -1, "m_state");
  setcrystalmodel(0);
  TRSetState(this, m_state, 0, "m_state");
  const JQCrystalActProps &t = CrystalTpl(this);
  m_spx = t.m_spx;
  m_spz = t.m_spz;
  m_v = VKVect{0, 0, m_spz, 0};
  m_r = VKVect{};
  // Starting from 0 and not -1 makes the first Execute run the cooling step, which clears the
  // heated bit and stops effects left on the crystal.
  TRSetState(this, m_inlaser, 0, "m_inlaser");
}

// Replaces the visible model by entry n of the template's list. It does not store n in m_state, so
// callers set that themselves. An index outside the list, a missing template or a failed clone
// keeps the old model.
void JQCrystalAct::setcrystalmodel(int n) {
  VKBrick *o = GetOwner();
  if (!o || n == m_state) return;
  const JQCrystalActProps &t = CrystalTpl(this);
  if (n < 0 || n >= t.m_modells.m_nCount || !t.m_modells.m_pArray) return;
  VKBrickProps *look = VKGetBrickProps(t.m_modells.m_pArray[n]);
  VKBrick *c = look ? o->Clone(look, 1, VKCREATE_OWNPRIMS) : nullptr;
  if (!c) return;
  // The old model is marked only after the new one exists, so the crystal does not end up without
  // a model.
  MarkDelete(m_model);
  m_model = c;
  c->ClrFlag(VKF_HIDDEN);
}

void JQCrystalAct::Execute() {
  VKBrick *o = GetOwner();
  if (!o) return;
  // 1. 2. Crack timer, resting and drift.
  if (m_tcolltimer > 0) m_tcolltimer--;
  // RESTING comes from the contact step of the previous frame. A fall faster than 0.1 bounces back
  // with a third of its speed, so -0.3 becomes 0.1 and ends the rest; a slower one is stopped.
  if (m_restrict & RESTING) {
    if (m_v.y < -0.1f) {
      m_v.y = -m_v.y / 3.0f;
      m_restrict &= ~RESTING;
    } else {
      m_v.y = 0.0f;
    }
    // In state 0 the crystal speeds up towards its drift speeds; in the other states it brakes to
    // a standstill.
    if (m_collstate == 0) {
      AIMER(m_spz, m_v.z, 8, 0.01f);
      AIMER(m_spx, m_v.x, 8, 0.01f);
    } else {
      AIMER(0.0f, m_v.z, 16, 0.001f);
      AIMER(0.0f, m_v.x, 16, 0.001f);
    }
  }
  // 3. Beam heat; the first frame out of the beam cools the crystal down.
  if (m_inlaser > 0) {
    TRSetState(this, m_inlaser, m_inlaser - 1, "m_inlaser");
    m_restrict &= ~RESTING;
    m_v.y = 0.05f;
    const float r1 = TRRandFrac();
    const float r2 = TRRandFrac();
    m_r = VKVect{r1 * 1.57f, r2 * 1.57f, 0, 0};
  } else if (m_inlaser == 0) {
    SensorBits(o, kHeated, false);
    TRSetState(this, m_inlaser, -1, "m_inlaser");
    if (VKBrick *p = FirstOf(o->GetFirstChild(), QVParticle2000FactoryInstance.m_nType)) {
      static_cast<QVParticle2000 *>(p)->Stop();
      MarkDelete(p);
      VKRenderConsole__PutText("kill particle\n");
    }
    if (VKBrick *f = FirstOf(o->GetFirstChild(), QVFlareFactoryInstance.m_nType)) {
      StopFlare(static_cast<QVFlare *>(f));
      VKRenderConsole__PutText("kill flare\n");
    }
  }
  // 4. Wobble.
  if (m_zizz != 0.0f) {
    if (m_collstate == 1) {
      m_r = VKVect{m_v.x, 0, m_v.z, 0};
    } else {
      const float rnd = TRRandFrac();
      m_r = VKVect{-2.0f * m_zizz * kDegree, rnd * 2.0f * m_zizz * kDegree, 0, 0};
    }
    o->InvalidatePos(0);
    AIMER(0.0f, m_zizz, m_drop, 0.05f);
  }
  // 5. Spin decay.
  if (!(m_inlaser > 0 && m_zizz != 0.0f)) {
    AIMER(0.0f, m_r.x, 8, 0.00174533f);
    AIMER(0.0f, m_r.y, 8, 0.00174533f);
    AIMER(0.0f, m_r.z, 8, 0.00174533f);
  }
  // 6. Move and spin.
  o->mtx.m_Value.TransR(m_v);
  const float turn = m_r.GetLength();
  // The spin vector is the axis and its length the angle. A zero vector has no direction to turn
  // about, hence the test.
  if (turn != 0.0f) o->mtx.m_Value.Rot(m_r, turn);
  o->InvalidatePos(0);
  // 7. 8. Contacts.
  m_restrict &= RESTING;
  // With a collision state set, the rest is decided anew each frame. In state 0 a resting crystal
  // is not tested again, so it stays at rest until a bounce, the beam or a message clears the bit.
  if (m_collstate != 0) {
    m_restrict = 0;
    if (VKColiInfo *ci = Attack(o, 0x1001)) {
      HandleCollision(ci, 1);
      m_restrict |= RESTING;
    }
  } else if (!(m_restrict & RESTING)) {
    if (VKColiInfo *ci = Attack(o, 1)) {
      TRActor *actor = FindActor(ci->sensor.brick);
      // Type 1 is what JQGrinderAct::OnActivate gives its actor. Touching a grinder must not count
      // as lying on the ground.
      if (!(actor && actor->m_Type == 1)) {
        SimpleExclude(o, ci->time);
        m_restrict |= RESTING;
      }
    }
  }
  // 9. Grinder contact.
  const int32_t before = m_coll;
  VKColiInfo *gi = Attack(o, 0x20000);
  m_coll = gi ? 1 : 0;
  if (gi && !before && m_tcolltimer == 0) {
    TRActor *actor = FindActor(gi->sensor.brick);
    if (actor && actor->m_Type == 1) {
      m_tcolltimer = 30;
      // There are two cracks, from 0 to 1 and from 1 to 2. Later touches still shake the crystal
      // and the grinder but change no model.
      if (m_state < 2) {
        setcrystalmodel(m_state + 1);
        TRSetState(this, m_state, m_state + 1, "m_state");
      }
      for (VKBrick *c = actor->GetFirstChild(); c; c = c->GetNext()) {
        auto *g = static_cast<JQGrinderAct *>(TRFirstActOf(c, JQGrinderActFactoryInstance.m_nType));
        if (!g) continue;
        // Starts the shake in JQGrinderAct::Execute, which counts down from 35 and ends below 2,
        // so it lasts at most 34 frames. The search stops at the first child with a grinder act.
        g->m_crystal = 35;
        TRTrace("JQGrinderAct %d shakes", (int)g->GetID());
        break;
      }
      m_zizz = 30.0f;
      m_drop = 16;
    }
  }
  // 10. Fallen out of the world.
  if (o->GetAbsMatrix().t.y < -500.0f) MarkDelete(o);
}

// Answers a contact: backs out of the hit, rides along with what was hit, damps the speed into the
// surface and marks the crystal as resting.
void JQCrystalAct::HandleCollision(VKColiInfo *ci, int) {
  VKBrick *o = GetOwner();
  VKBrick *s = ci ? ci->sensor.brick : nullptr;
  if (!o || !s || FindNext(s, VKModelFactoryInstance.m_nType)) return;
  SimpleExclude(o, ci->time);
  // Ride along with the other brick's motion of the last frame.
  const VKVect p = ci->attack.cpos;
  VKMatrix inv;
  // The contact point is put into the other brick's present frame and back out through its old
  // one, which gives where that spot was a frame ago. The difference is how far the surface moved:
  // a platform that went 0.3 along x carries the crystal by 0.3. Height is left out.
  inv.Invert(s->GetAbsMatrix());
  VKVect local, before;
  inv.Trf(p, local);
  s->GetOldMatrix().Trf(local, before);
  VKVect carry = p - before;
  carry.y = 0.0f;
  o->mtx.m_Value.TransR(carry);
  o->InvalidatePos(0);
  const VKVect n = ci->sensor.cnorm;
  // Takes away 80 percent of the speed along the normal and keeps the sliding part. Falling at
  // -0.5 onto level ground leaves -0.1.
  m_v -= n * (0.8f * (n * m_v));
  if (m_v.x != 0.0f || m_v.z != 0.0f) m_zizz = 10.0f;
  m_restrict |= RESTING;
}

void JQCrystalAct::OnAutoCollision(VKColiInfo *ci, int mode) {
  if (mode != 1 || !ci || !ci->sensor.brick || !FindNext(ci->sensor.brick, VKModelFactoryInstance.m_nType)) return;
  HandleCollision(ci, 1);
  for (int i = 0; i < 3; i++) {
    VKColiInfo *again = Attack(GetOwner(), 1);
    if (!again) break;
    HandleCollision(again, 1);
    m_restrict |= RESTING;
  }
}

// --- the beam ---------------------------------------------------------------------------

namespace {

const JQCrystalBeamActProps &BeamTpl(const JQCrystalBeamAct *a) {
  return VKTemplateOf<JQCrystalBeamActProps>(a, JQCrystalBeamActFactoryInstance);
}

// A beam colour component onto 0..128.
uint8_t BeamByte(float c) { return VKTruncToByte(c <= 1.0f ? c * 128.0f : c * 0.502f); }

// An effect template cloned under a crystal, placed on it and started.
template <class Fx>
Fx *PutEffect(JQCrystalModel *c, int32_t id, int32_t type) {
  // An ID of 0, a missing template or one of another class gives null, and the type test has to
  // come before the cast below. The caller keeps the result in the crystal, so that
  // JQCrystalModel::Execute can stop it later.
  VKBrickProps *t = id ? VKGetBrickProps(id) : nullptr;
  if (!t || !t->IsDerivedFrom(type)) return nullptr;
  VKBrick *b = c->Clone(t, 1, 0);
  if (!b) return nullptr;
  b->mtx.m_Value.MakeIdentity();
  b->InvalidatePos(0);
  b->Activate();
  auto *fx = static_cast<Fx *>(b);
  fx->Start();
  return fx;
}

}  // namespace

// Builds a flat ribbon, 100 units long and 0.2 wide, which the beam act stretches between two
// crystals through the matrix. With linkflag 0 the mode argument is ignored and link mode 3 is
// used.
QVVirtualModel *CreateLaser2(int mode, VKBrick *source, float r, float g, float b, int linkflag) {
  if (!source) return nullptr;
  auto *laser = static_cast<QVVirtualModel *>(QVCreateBrick(&QVVirtualModelFactoryInstance));
  if (!laser) return nullptr;
  laser->SetFlag(VKF_MTXDIRTY);
  laser->mtx.m_Value.MakeIdentity();
  source->Link(laser, linkflag ? mode : 3);
  laser->m_RenderSetting = 0x2008060;
  // The counts have to be set before CreateModell, which makes the vertex and triangle arrays
  // filled below.
  laser->m_Alloc = 75;
  laser->m_NumMaterial = 1;
  laser->m_NumVert = 10;
  laser->m_NumTri = 8;
  laser->m_NumTriSet = 1;
  laser->CreateModell();
  // BeamByte takes components as 0 to 1 or as 0 to 255: both 1.0 and 255 end up as 128.
  const VKColorRGB side{BeamByte(r), BeamByte(g), BeamByte(b), 128};
  const VKVect back{0, 0, -1, 0};
  for (int32_t i = 0; i < 10 && laser->m_pVertPos; i++) {
    // Five rows of two vertices: even ones at x = 0, odd ones at x = 100, with y running from -0.1
    // to 0.1 in steps of 0.05.
    laser->m_pVertPos[i] = VKVect{i % 2 ? 100.0f : 0.0f, 0.05f * (float)(i / 2 - 2), 0, 0};
    if (laser->m_pVertNorm) laser->m_pVertNorm[i] = back;
    // The outer rows are black, the middle row is white and the rows between carry the beam
    // colour, so the ribbon fades towards its edges.
    if (laser->m_pVertRGB)
      laser->m_pVertRGB[i] = (i < 2 || i > 7) ? VKColorRGB{0, 0, 0, 128}
                             : (i == 4 || i == 5) ? VKColorRGB{128, 128, 128, 128}
                                                  : side;
  }
  for (int32_t t = 0; t < 8 && laser->m_pTri; t++) {
    // Two triangles fill the strip between neighbouring rows: t = 0 gives 0, 1, 3 and t = 1 gives
    // 0, 3, 2. The last, t = 7, gives 6, 9, 8 and so stays within the ten vertices.
    laser->m_pTri[t] = t % 2 == 0 ? VKTriangle{t, t + 1, t + 3} : VKTriangle{t - 1, t + 2, t + 1};
    if (laser->m_pTriNorm) laser->m_pTriNorm[t] = back;
  }
  if (laser->m_pTriSet) laser->m_pTriSet[0] = VKTriSet{0, 0, 10, 0, 8};
  laser->CalcBounding();
  VKMesh *mesh = laser->GetMesh();
  const int32_t mat = mesh && mesh->m_nNumMaterial > 0 ? mesh->GetMaterialID(0) : 0;
  if (VKMaterial *m = mat && vkCache ? VKMaterialOf(vkCache->GetRes(mat)) : nullptr) m->transparency = 0.5f;
  return laser;
}

JQLegKalapacsAct *JQCrystalBeamAct::Hammer() const {
  return TRActAs<JQLegKalapacsAct>(BeamTpl(this).m_legkalid, JQLegKalapacsActFactoryInstance.m_nType);
}

int32_t JQCrystalBeamAct::Used() const {
  int32_t n = 0;
  while (n < kLinks && m_links[n].laser) n++;
  return n;
}

void JQCrystalBeamAct::OnActivate() {
  const JQCrystalBeamActProps &t = BeamTpl(this);
  // The owner and the end crystal get negative marks. They keep their effects that way, and
  // Clearlist, which resets positive numbers, leaves them alone.
  if (JQCrystalModel *c = CrystalOf(GetOwner())) c->m_beamed = -1;
  if (JQCrystalModel *end = CrystalOf(TRBrickOf(t.m_otherid))) end->m_beamed = -2;
  for (Link &l : m_links) l = Link{};
  // No real chain text equals this one, since chains are empty or begin with a space, so the first
  // frame is traced.
  m_lastchain = "-";
}

void JQCrystalBeamAct::OnDeactivate() {
  for (Link &l : m_links) {
    if (QVVirtualModel *laser = l.laser) VKBrick::DeleteTree(laser);
    l = Link{};
  }
}

// Frees the crystals of the last frame's chain, which GetNearest would otherwise pass over as
// taken. The lasers stay for reuse. The walk ends at the first link without a laser, because used
// links lie together at the front.
void JQCrystalBeamAct::Clearlist() {
  for (int32_t k = 0; k < kLinks && m_links[k].laser; k++) {
    JQCrystalModel *c = m_links[k].crystal;
    if (c && c->m_beamed > 0) {
      c->m_beamed = 0;
      m_links[k].crystal = nullptr;
    }
  }
}

// Picks the nearest crystal that is not yet in the chain, or null when there is none. A position
// outside the height limits of the template finds nothing, so the chain can reach such a crystal
// but ends there.
JQCrystalModel *JQCrystalBeamAct::GetNearest(VKBrick *previous, const VKVect &position) {
  const JQCrystalBeamActProps &t = BeamTpl(this);
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
  if (!root) return nullptr;
  if (!(position.y > (float)(int32_t)t.m_miny && position.y < (float)(int32_t)t.m_maxy)) return nullptr;
  const float r = m_range;
  VKBox box;
  // The search volume is a cube and no test against a sphere follows, so towards a corner the beam
  // reaches about 1.7 times m_range.
  box.minx = position.x - r, box.miny = position.y - r, box.minz = position.z - r;
  box.maxx = position.x + r, box.maxy = position.y + r, box.maxz = position.z + r;
  JQCrystalModel *best = nullptr;
  float bestd = 10000000.0f;
  for (VKBrick *b = root->AttackPrimsWithin(box, t.m_targetgroup, previous, nullptr); b; b = b->GetChain()) {
    JQCrystalModel *c = CrystalOf(b);
    if (!c || c->m_beamed > 0) continue;
    const float d = SquaredDistance(TRWorldPos(c), position);
    if (d < bestd) {
      bestd = d;
      best = c;
    }
  }
  return best;
}

// Rebuilds the chain from the owner outwards: take the nearest free crystal, draw a laser to it,
// then search again from there. It ends when nothing is in reach, the links run out or the end
// crystal is hit.
void JQCrystalBeamAct::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  const JQCrystalBeamActProps &t = BeamTpl(this);
  Clearlist();
  VKBrick *end = owner;
  VKVect pos = TRWorldPos(owner);
  int32_t number = 1, k = 0;
  char chain[512] = "";
  size_t used = 0;
  while (k < kLinks) {
    JQCrystalModel *c = GetNearest(end, pos);
    if (!c) break;
    Link &link = m_links[k];
    // A laser is created once per link and then only has its matrix changed, which saves building
    // the mesh again in each frame.
    if (!link.laser) link.laser = CreateLaser2(1, end, 255, 0, 0, 0);
    JQLegKalapacsAct *hammer = Hammer();
    if (hammer) hammer->m_padanglestop = 1;
    if (!c->m_fx1) c->m_fx1 = PutEffect<QVParticle2000>(c, t.m_particle, QVParticle2000FactoryInstance.m_nType);
    if (!c->m_fx2) c->m_fx2 = PutEffect<QVFlare>(c, t.m_flare, QVFlareFactoryInstance.m_nType);
    link.crystal = c;
    const VKVect dst = TRWorldPos(c);
    if (QVVirtualModel *laser = link.laser) {
      const VKVect d = dst - pos;
      // The direction to the camera and the beam span the ribbon's plane: their cross product is
      // the width axis, so the flat side faces the viewer.
      VKVect e = (vkpGame && vkpGame->GetActiveCamera() ? TRWorldPos(vkpGame->GetActiveCamera()) : pos) -
                 TRWorldPos(end);
      e.Normalize();
      // The ribbon is 100 units long, so a hundredth of the distance makes it end on the crystal:
      // for d = (50, 0, 0) the far vertices land at 100 * 0.5 = 50. The width axis has length 4,
      // which turns 0.2 into 0.8 units.
      const VKVect x = d * 0.01f;
      VKVect u;
      u.CrossProduct(e, x);
      u.Normalize();
      VKVect z;
      z.CrossProduct(x, u);
      const VKVect y = u * 4.0f;
      VKMatrix &m = laser->mtx.m_Value;
      m.Create(x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z, pos.x, pos.y, pos.z);
      laser->InvalidatePos(0);
    }
    // Whatever actor the query finds across this link takes 1.0 damage in each frame it stays
    // there.
    if (vkpGame && vkpGame->CheckLineAttacking(dst, pos, 16, nullptr, VKCOLI_SEARCH, kColliFlags))
      if (TRActor *victim = FindActor(vkpGame->GetLastColiInfo()->sensor.brick)) TRSendDamage(victim, 1.0f);
    // An ID with its leading space and the closing null takes at most 13 characters, so the 16
    // kept free mean the text is not cut and the offset stays inside the buffer.
    if (used < sizeof chain - 16)
      used += (size_t)std::snprintf(chain + used, sizeof chain - used, " %d", (int)c->GetID());
    end = c;
    pos = dst;
    k++;
    // The end crystal leaves the loop before it gets a number. It thus keeps -2 and is recognised
    // again in the next frame.
    if (c->m_beamed == -2) {
      if (hammer) hammer->m_enable = 1;
      break;
    }
    // Numbers start at 1; a positive one keeps later searches of this frame from going back to the
    // crystal.
    c->m_beamed = number++;
  }
  // A chain shorter than in the last frame leaves lasers behind. Removing them from k on also
  // keeps the used links together at the front.
  for (int32_t i = k; i < kLinks && m_links[i].laser; i++) {
    VKBrick::DeleteTree(m_links[i].laser);
    m_links[i] = Link{};
  }
  if (m_lastchain != chain) TRTrace("JQCrystalBeamAct %d links%s", (int)m_nID, chain);
  m_lastchain = chain;
}

// --- the grinder ------------------------------------------------------------------------

namespace {

// The template of the act, writable and null when it has another type. The running state is stored
// in it, so acts sharing a template also share their state.
JQGrinderActProps *GrinderTpl(const JQGrinderAct *a) {
  VKActProps *t = a->GetProps();
  return t && t->IsDerivedFrom(JQGrinderActFactoryInstance.m_nType) ? static_cast<JQGrinderActProps *>(t) : nullptr;
}

const JQGrinderActProps &GrinderValues(const JQGrinderAct *a) {
  return VKTemplateOf<JQGrinderActProps>(a, JQGrinderActFactoryInstance);
}

// The two blade models: the first model from the owner's first child on,
// and the first from its next sibling on.
void Blades(VKBrick *owner, VKBrick *out[2]) {
  out[0] = FirstOf(owner->GetFirstChild(), VKModelFactoryInstance.m_nType);
  out[1] = FirstOf(owner->GetNext(), VKModelFactoryInstance.m_nType);
}

JQRotAct *RotOf(VKBrick *b) {
  return static_cast<JQRotAct *>(b ? FindParentAction(b, JQRotActFactoryInstance.m_nType) : nullptr);
}

bool SoundPlaying(VKSound *s) { return s && vkSoundSystem && vkSoundSystem->IsPlaying(s->m_hSfx); }

}  // namespace

int32_t JQGrinderAct::State() const {
  const JQGrinderActProps *t = GrinderTpl(this);
  return t ? t->m_state : OFF;
}

void JQGrinderAct::SetState(int32_t s) {
  if (JQGrinderActProps *t = GrinderTpl(this)) TRSetState(this, t->m_state, s, "m_state");
}

// Applies to the first two primitives of the owner's parent, whichever of them exist. Execute sets
// 0 when the grinder starts to rise and 3 when it starts to lower.
void JQGrinderAct::SetPrimSensors(int32_t group) {
  VKBrick *parent = GetOwner() ? GetOwner()->GetParent() : nullptr;
  VKPrim *first = parent ? parent->GetFirstPrim() : nullptr;
  VKPrim *prims[2] = {first, first ? first->GetNext() : nullptr};
  for (VKPrim *p : prims) {
    if (!p) continue;
    p->m_SensorGroup = group;
    parent->CalcPrimGroups();
    parent->InvalidatePos(0);
  }
}

// Expects an owner; the callers have checked for one.
void JQGrinderAct::SetY(float y) {
  VKBrick *o = GetOwner();
  o->mtx.m_Value.t.y = y;
  o->InvalidatePos(0);
}

void JQGrinderAct::Play(int slot, int loop) { PlaySfx(m_sfx[slot], loop); }

// With now set, the grinder is put straight into the low position; otherwise it eases down through
// LOWERING. Both ways make the blades touchable, start their rotation and start the running sound
// unless it is already playing.
void JQGrinderAct::On(int now) {
  VKBrick *o = GetOwner();
  if (!o) return;
  if (now) {
    SetState(DOWN);
    SetY(m_posy0);
  } else {
    SetState(LOWERING);
    SetPrimSensors(3);
  }
  VKBrick *blades[2];
  Blades(o, blades);
  for (VKBrick *b : blades) {
    if (!b) continue;
    // Bit 0x20000 is the one JQCrystalAct::Execute asks for when it looks for a grinder. Off
    // clears it, so stopped blades crack nothing.
    SensorBits(b, 0x20002, true);
    if (JQRotAct *rot = RotOf(b)) rot->Activate(1);
  }
  if (VKSound *loop = m_sfx[0]; loop && !SoundPlaying(loop)) loop->PlaySound(1);
}

void JQGrinderAct::Off(int now) {
  VKBrick *o = GetOwner();
  if (!o) return;
  // The template chooses whether a stopped grinder rests raised or low. Without now, Execute eases
  // it to this height in the OFF state.
  m_backy = GrinderValues(this).m_offmode ? m_posy1 : m_posy0;
  if (now) SetY(m_backy);
  SetState(OFF);
  VKBrick *blades[2];
  Blades(o, blades);
  for (VKBrick *b : blades) {
    if (!b) continue;
    SensorBits(b, 0x20002, false);
    if (JQRotAct *rot = RotOf(b)) {
      // Stopped without a deactivation request.
      rot->ClrFlag(VKF_ACTIVE);
      rot->ClrOldFlag(VKF_ACTIVE);
      if (VKActProps *rt = rot->GetProps()) rt->ClrFlag(VKF_ACTIVE);
    }
  }
  if (VKSound *loop = m_sfx[0]; SoundPlaying(loop)) loop->StopSound();
}

void JQGrinderAct::OnActivate() {
  VKBrick *o = GetOwner();
  if (!o) return;
  const JQGrinderActProps &t = GrinderValues(this);
  if (TRActor *actor = FindActor(o)) actor->m_Type = 1;
  // The low position is read from the owner's template where there is one, so an activation while
  // the grinder is raised does not shift its range.
  m_posy0 = o->GetProps() ? o->GetProps()->mtx.m_Value.t.y : o->mtx.m_Value.t.y;
  m_posy1 = m_posy0 + t.m_length;
  VKBrick *s = o->GetParent() ? o->GetParent()->GetFirstChild() : nullptr;
  // The slots take the sounds among the parent's children in order: 0 running, 1 rising, 2
  // lowering, 3 grinding. Once one is missing, the slots after it stay empty too.
  for (VKHandleRef<VKSound> &slot : m_sfx) {
    s = FirstOf(s, VKSoundFactoryInstance.m_nType);
    slot = static_cast<VKSound *>(s);
    if (s) s = s->GetNext();
  }
  if (gamestatep && ((int32_t)gamestatep->m_flags & 1))
    On(1);
  else
    Off(1);
  m_timer = 0;
  auto *counter = TRBrickAs<VKCounter>(t.m_hitidcnt, VKCounterFactoryInstance.m_nType);
  // The damage is read from the counter here, so later changes to the counter count from the next
  // activation on. Without a counter it is 1.
  m_hit = counter ? (float)counter->m_nValue : 1.0f;
  m_backy = 0.0f;
}

void JQGrinderAct::Execute() {
  VKBrick *o = GetOwner();
  if (!o || !GrinderTpl(this)) return;
  const JQGrinderActProps &t = GrinderValues(this);
  const bool running = gamestatep && ((int32_t)gamestatep->m_flags & 1);
  // Compares the stored state with the game's flag, so On and Off run when the flag changes and
  // not in each frame.
  if (State() == OFF && running)
    On(0);
  else if (State() != OFF && !running)
    Off(0);
  bool trigger = false;
  if (State() != OFF) {
    if (m_lastzuvo > 0) m_lastzuvo--;
    VKBrick *grand = o->GetParent() ? o->GetParent()->GetParent() : nullptr;
    trigger = t.m_mode && grand && getswitchers(grand->GetFirstChild(), 31, 0) != 0;
    // A running timer overrides the switches: the trigger comes when it reaches 0, so a timer of 3
    // fires on the third frame. With a time of 0 the grinder waits for a switch.
    if (m_timer != 0) {
      m_timer--;
      trigger = m_timer == 0;
    }
  }
  float y = o->mtx.m_Value.t.y;
  switch (State()) {
    case DOWN:
      if (trigger) {
        SetState(RISING);
        m_crystal = 0;
        m_backy = y;
        Play(1, 0);
        SetPrimSensors(0);
        return;
      }
      break;
    case RISING:
      // The states wait for y to equal its goal exactly, which relies on AIMER ending on the goal
      // itself. The change to UP comes in the frame after the goal is reached.
      if (y != m_posy1) {
        AIMER(m_posy1, y, 16, 0.02f, 0.3f);
        SetY(y);
        m_crystal = 0;
      } else {
        SetState(UP);
        m_timer = t.m_opentime;
      }
      m_backy = y;
      break;
    case UP:
      if (trigger) {
        SetState(LOWERING);
        Play(2, 0);
        SetPrimSensors(3);
      }
      // While open or moving, the shake is cancelled and the return height follows y, so the
      // common step below has nothing to do.
      m_crystal = 0;
      m_backy = y;
      break;
    case LOWERING:
      AIMER(m_posy0, y, 16, 0.02f, 0.3f);
      SetY(y);
      if (y == m_posy0) {
        SetState(DOWN);
        m_timer = t.m_delay;
        m_backy = 0.0f;
        return;
      }
      m_crystal = 0;
      m_backy = y;
      break;
    default:
      // A stopped grinder that has not reached its resting height drops a shake and moves there
      // first.
      if (y != m_backy) m_crystal = 0;
      break;
  }
  // The return step, or the shake while a crystal is ground.
  if (m_crystal < 2) {
    if (y != m_backy) {
      AIMER(m_backy, y, 16, 0.02f, 0.3f);
      SetY(y);
    }
    if (y == m_backy) m_crystal = 0;
  } else {
    // The shake pulls towards a point m_zizz away from the return height and adds a jitter of up
    // to 0.25 either way. When the counter falls below 2, the branch above eases the blades back.
    AIMER(m_backy + t.m_zizz, y, 8, 0.15f);
    y += (TRRandFrac() - 0.5f) * 0.5f;
    SetY(y);
    m_crystal--;
    if ((TRDrawnFrame() & 15) == 15) Play(3, 0);
  }
}

// Hurts and pushes an actor of type 0 that touches a blade. The side of the contact along the
// frame's z axis, turned over for the opposite rotation, decides between full and quarter damage.
void JQGrinderAct::OnAutoCollision(VKColiInfo *ci, int mode) {
  if (mode != 2 || !ci) return;
  TRActor *actor = FindActor(ci->attack.brick);
  VKBrick *blade =
      ci->sensor.brick ? static_cast<VKBrick *>(FindParent(ci->sensor.brick, VKModelFactoryInstance.m_nType)) : nullptr;
  JQRotAct *rot = RotOf(ci->sensor.brick);
  if (!actor || !blade || actor->m_Type != 0 || m_lastzuvo != 0) return;
  VKBrick *frame = blade->GetParent() ? blade->GetParent() : blade;
  const VKMatrix &pm = frame->GetAbsMatrix();
  VKVect local;
  pm.TransposedTrf(ci->attack.cpos - pm.t, local);
  float z = local.z;
  if (rot) {
    const JQRotActProps &rt = VKTemplateOf<JQRotActProps>(rot, JQRotActFactoryInstance);
    if (rt.m_ry > 0.0f) z = -z;
  }
  VKVect push{0, -0.2f, 0, 0};
  VKBox box;
  blade->GetBoundingBox(box);
  const float dy = box.miny - ci->attack.cpos.y;
  float damage;
  // A contact within 2 units of the blade box's lower edge counts as the strong hit and starts a
  // pause of 10 frames. With m_hit at 4, and no crystal being ground, the side with negative z
  // costs 4 and the other 1.
  if (std::fabs(dy) < 2.0f) {
    m_lastzuvo = 10;
    if (State() == DOWN || m_crystal < 2) {
      damage = z < 0.0f ? m_hit : m_hit * 0.25f;
      push.z = z < 0.0f ? 1.0f : -1.0f;
    } else {
      damage = m_hit * 0.25f;
      push.z = z < 0.0f ? 0.5f : -0.5f;
    }
  } else {
    // Further from that edge the damage is a quarter on both sides with a weak push, and no pause
    // is started.
    damage = m_hit * 0.25f;
    push.y = -0.1f;
    push.z = z < 0.0f ? -0.2f : 0.2f;
  }
  if (z > 0.0f) push.y = -push.y;
  TRSendDamage(actor, damage);
  VKVect world;
  // The push is a direction, so it is turned into world axes without adding the frame's position.
  pm.Trf3x3(push, world);
  TRSendVector(actor, TRMSG_PUSH, world);
}

// --- the cloners ------------------------------------------------------------------------

VKBrick *JQCloneBrick(VKBrick *owner, int32_t templateId, int32_t pos, int32_t prims) {
  // Returns null without an owner or when the ID names no brick template.
  VKBrickProps *t = templateId ? VKGetBrickProps(templateId) : nullptr;
  if (!owner || !t) return nullptr;
  return owner->Clone(t, pos, prims ? VKCREATE_OWNPRIMS : 0);
}

namespace {

const JQCloneProps &CloneTpl(const JQClone *a) { return VKTemplateOf<JQCloneProps>(a, JQCloneFactoryInstance); }

void PlayId(int32_t id) {
  PlaySfx(TRBrickAs<VKSound>(id, VKSoundFactoryInstance.m_nType), 0);
}

}  // namespace

void JQClone::OnActivate() {
  const JQCloneProps &t = CloneTpl(this);
  m_cnt = t.m_pcnt;
  m_timer = t.m_ptimer;
  m_period = t.m_pperiod;
  jqclone_livecount = 0;
}

// Makes clones in batches: m_pcnt of them with a gap between two, then a pause of m_ptimer frames
// before the next batch.
void JQClone::Execute() {
  const JQCloneProps &t = CloneTpl(this);
  // At the limit the act stops completely, so the gaps and the pause do not run down meanwhile.
  if (m_maxlive != 0 && jqclone_livecount >= m_maxlive) return;
  if (m_cnt <= 0) {
    // A negative pause time in the template means a single batch: after it the act switches itself
    // off.
    if (m_timer < 0) {
      Deactivate(1);
      return;
    }
    if (--m_timer > 0) return;
    m_cnt = t.m_pcnt;
    m_timer = t.m_ptimer;
    PlayId(m_idSound2);
  }
  // The frame that makes the clone comes on top of the gap: with a gap of 2, one clone appears in
  // every third frame.
  if (m_period > 0) {
    m_period--;
    return;
  }
  VKBrick *owner = GetOwner();
  if (!owner || !VKGetBrickProps(m_idBrick)) return;
  // With a distance set, clones appear just while the player is further away than that. The gap
  // counter remains at 0, so the test repeats each frame until it passes.
  if (m_zuvodist != 0.0f) {
    if (!trZuvo) return;
    const float d = m_zuvodist;
    if (!(SquaredDistance(TRWorldPos(owner), TRWorldPos(trZuvo)) > d * d)) return;
  }
  m_period = t.m_pperiod;
  m_cnt--;
  VKBrick *c = JQCloneBrick(owner, m_idBrick, m_nPos, m_prims);
  TRTrace("JQClone %d clones %d", (int)m_nID, c ? (int)c->GetID() : 0);
  PlayId(m_idSound);
}

void JQAreaClone::OnActivate() { m_lasttime = vkpGame ? vkpGame->GetTime() : 0; }

// Without a period it makes one clone and switches itself off; otherwise it clones again whenever
// the wait since the last time has passed.
void JQAreaClone::Execute() {
  const int32_t now = vkpGame ? vkpGame->GetTime() : 0;
  if (m_period != 0) {
    int32_t wait = m_period;
    // The random part is drawn anew in each frame, so the wait ends at the first draw below the
    // elapsed time. For a period of 100 and a non-negative draw below 50, this can happen from 101
    // on and must by 150.
    if (m_rand != 0) wait += VKNextRandom() % (int32_t)m_rand;
    if (!(wait < now - m_lasttime)) return;
    m_lasttime = now;
  }
  if (!VKGetBrickProps(m_idBrick)) return;
  if (m_Cnt > 0) m_Cnt = m_Cnt - 1;
  VKBrick *c = JQCloneBrick(GetOwner(), m_idBrick, m_nPos, m_prims);
  TRTrace("JQAreaClone %d clones %d", (int)m_nID, c ? (int)c->GetID() : 0);
  if (m_period == 0) Deactivate(1);
}

// --- the cloned crystal -----------------------------------------------------------------

namespace {

const JQCrystal2ActProps &Crystal2Tpl(const JQCrystal2Act *a) {
  return VKTemplateOf<JQCrystal2ActProps>(a, JQCrystal2ActFactoryInstance);
}

void Wake(VKBrick *o) {
  if (VKMovingPart *p = o->GetMovingPart()) p->SetState(VKMM_MOVING);
}

float SphereRadius(VKPrim *p) {
  return Is(p, VKPrimSphereFactoryInstance.m_nType) ? (float)static_cast<VKPrimSphere *>(p)->r : 0.0f;
}

bool InList(const VKPropIDList &l, int32_t i, int32_t id) { return i < l.m_nCount && l.m_pArray[i] == id; }

}  // namespace

int32_t JQCrystal2Mes(VKBrick *brick, int32_t code, float *) {
  if (code == TRMSG_REMOVE) {
    MarkDelete(brick);
    return 0;
  }
  return code == TRMSG_SETTING ? 0 : -1;
}

// Fetches the primitive again through the brick's handle instead of using the stored pointer, so
// nothing is returned once that brick is gone.
VKPrim *JQCrystal2Act::Probe() const {
  VKBrick *b = m_primbrick;
  return b && m_prim ? b->GetFirstPrim() : nullptr;
}

void JQCrystal2Act::OnActivate() {
  VKBrick *o = GetOwner();
  if (!o) return;
  const JQCrystal2ActProps &t = Crystal2Tpl(this);
  m_inertia = static_cast<TRInertia *>(FindParentAction(o, TRInertiaFactoryInstance.m_nType));
  m_prim = nullptr;
  m_primbrick = nullptr;
  if (VKBrick *pb = TRBrickOf(t.m_primmodel)) {
    m_primbrick = pb;
    m_prim = pb->GetFirstPrim();
    VKPrim *mine = o->GetFirstPrim();
    // The probe sphere is made a tenth larger than the crystal's, so a radius of 2 gives 2.2 and
    // it reaches whatever the crystal lies against. Other shapes are left as they are.
    if (Is(m_prim, VKPrimSphereFactoryInstance.m_nType) && Is(mine, VKPrimSphereFactoryInstance.m_nType))
      static_cast<VKPrimSphere *>(m_prim)->r = 1.1f * SphereRadius(mine);
  }
  if (VKMovingPart *part = o->GetMovingPart()) part->SetMaxColCheck(3);
  m_collstate = 0;
  m_tcolltimer = 0;
  m_onfilter = 0;
  VKNextRandom();
  // Six bits of the random state give a load limit from 95 to 158. At 4 per frame on a filter,
  // crystals fall through after 24 to 40 frames and not all at the same moment.
  m_filtercount = 95 + (int32_t)((__vkrnd >> 25) & 63);
  m_spx = t.m_spx;
  m_spz = t.m_spz;
  m_v = VKVect{};
  const float r1 = TRRandFrac();
  const float r2 = TRRandFrac();
  m_r.RotZ(r1);
  m_r.RotX(r2);
  const float turn = m_r.GetLength();
  if (turn != 0.0f) {
    o->mtx.m_Value.Rot(m_r, turn);
    o->InvalidatePos(0);
  }
  TRSetState(this, m_state, CARRIED, "m_state");
  if (trZuvoAct && trZuvoAct->m_SonarType == 0) trZuvoAct->m_SonarType = 2;
  m_sinking = false;
  // The flag makes a crystal count once, even if it is activated again without having been
  // deactivated.
  if (!m_counted) {
    jqclone_livecount++;
    m_counted = true;
  }
}

void JQCrystal2Act::OnDeactivate() {
  // A cloner that activates sets the count to 0 while crystals may still be alive; the test keeps
  // their end from taking it below zero.
  if (m_counted && jqclone_livecount > 0) jqclone_livecount--;
  m_counted = false;
}

// Takes a crystal destroyed while active out of the count. After a normal deactivation the flag is
// already clear and this changes nothing.
JQCrystal2Act::~JQCrystal2Act() { OnDeactivate(); }

void JQCrystal2Act::Execute() {
  auto *o = CrystalOf(GetOwner());
  if (!o) return;
  const JQCrystal2ActProps &t = Crystal2Tpl(this);
  // The removal message is polled from the brick's record. The flag tested last is the one that
  // starts the grinders, so cloned crystals disappear when those run.
  if (o->m_lastmessage == TRMSG_REMOVE || o->GetAbsMatrix().t.y < -800.0f ||
      (gamestatep && ((int32_t)gamestatep->m_flags & 1))) {
    MarkDelete(o);
    return;
  }
  if (m_state == CARRIED) {
    bool carrier = false, filter = false;
    VKPrim *probe = Probe();
    // The probe belongs to another brick but is tested along the crystal's own last move, from its
    // old to its present matrix, with the crystal itself left out.
    if (m_collstate == 0 && probe && vkpGame &&
        vkpGame->CheckColliAttacking(probe, 1, &o->GetOldMatrix(), &o->GetAbsMatrix(), 1, o, VKCOLI_SEARCH,
                                     kColliFlags)) {
      VKBrick *s = vkpGame->GetLastColiInfo()->sensor.brick;
      const int32_t id = s ? s->GetID() : 0;
      const int32_t n = std::max(t.m_modells.m_nCount, t.m_filters.m_nCount);
      // One loop serves both lists, and InList answers false past the end of the shorter one. At
      // equal index the carriers are looked at before the filters.
      for (int32_t i = 0; id && i < n; i++) {
        if (InList(t.m_modells, i, id)) {
          m_tcolltimer++;
          carrier = true;
          break;
        }
        if (InList(t.m_filters, i, id)) {
          m_onfilter += 4;
          Wake(o);
          filter = true;
          break;
        }
      }
    }
    if (!carrier) m_tcolltimer = 0;
    // The load grows by 4 per frame on a filter and shrinks by 2 off it, so 20 frames on it take
    // 40 to wear off.
    if (!filter) m_onfilter -= 2;
    if (m_onfilter < 0) m_onfilter = 0;
    if (t.m_contmove) Wake(o);
    if (m_tcolltimer != 0) {
      Wake(o);
      AIMER(m_spz, m_v.z, 8, 0.01f);
      AIMER(m_spx, m_v.x, 8, 0.01f);
    } else {
      AIMER(0.0f, m_v.z, 16, 0.01f);
      AIMER(0.0f, m_v.x, 16, 0.01f);
    }
    const bool loaded = m_onfilter >= m_filtercount;
    // On a filter more than 70 units from the player, the crystal sinks at once, without waiting
    // for the load.
    const bool far = filter && trZuvo && SquaredDistance(TRWorldPos(o), TRWorldPos(trZuvo)) > 4900.0f;
    if (loaded || far) {
      m_v.y = -0.8f;
      if (!m_sinking) TRTrace("JQCrystal2Act %d sinks at load %d of %d", (int)m_nID, (int)m_onfilter,
                              (int)m_filtercount);
      // Keeps the trace to one line per activation; the sinking itself does not depend on it.
      m_sinking = true;
    }
    o->mtx.m_Value.TransR(m_v);
    o->InvalidatePos(0);
    if (loaded) {
      o->SetOldMatrix(nullptr);
      m_v.y = 0.0f;
    }
    // The beam message with word 1 sends the crystal to the first energy point and marks its
    // primitive as heated. If that point is missing, m_epos keeps its earlier value.
    if (o->m_lastmessage == TRMSG_BEAMED && o->m_lastmesdata == 1) {
      TRSetState(this, m_state, TO_FIRST, "m_state");
      if (VKBrick *e = TRBrickOf(t.m_energypos)) m_epos = TRWorldPos(e);
      m_tcolltimer = 0;
      m_onfilter = 0;
      if (VKPrim *p = o->GetFirstPrim()) {
        p->m_AttackGroup = (int32_t)p->m_AttackGroup | kHeated;
        o->CalcPrimGroups();
      }
    }
    return;
  }
  VKVect at = TRWorldPos(o);
  const VKVect from = at;
  // The position eases towards the point in two axes, and the step made becomes the velocity
  // there. The third axis runs at its own speed: on the first leg z heads for -1.5 times m_spx, on
  // the second y for 2 times m_spx. With m_spx at 0.2 these are -0.3 and 0.4.
  if (m_state == TO_FIRST) {
    AIMER(-1.5f * m_spx, m_v.z, 8, 0.01f);
    AIMER(m_epos.y, at.y, 4, 0.05f);
    AIMER(m_epos.x, at.x, 4, 0.05f);
    m_v.x = at.x - from.x;
    m_v.y = at.y - from.y;
  } else {
    AIMER(2.0f * m_spx, m_v.y, 8, 0.01f);
    AIMER(m_epos.x, at.x, 4, 0.05f);
    AIMER(m_epos.z, at.z, 4, 0.05f);
    m_v.x = at.x - from.x;
    m_v.z = at.z - from.z;
  }
  o->mtx.m_Value.TransR(m_v);
  o->InvalidatePos(0);
  // Woken each frame, since the matrix is moved directly here and the moving part has to stay in
  // its moving state.
  Wake(o);
  // The second leg needs a new message with word 2; the recorded word 1 that started the first leg
  // does not pass this test.
  if (m_state == TO_FIRST && o->m_lastmessage == TRMSG_BEAMED && o->m_lastmesdata == 2) {
    TRSetState(this, m_state, TO_SECOND, "m_state");
    if (VKBrick *e = TRBrickOf(t.m_energypos2)) m_epos = TRWorldPos(e);
  }
}
