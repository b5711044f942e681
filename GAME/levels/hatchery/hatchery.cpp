// The hatchery's shared state and job queue, the eggs and the birth pipe.
#include "GAME/levels/hatchery/hatchery.h"

#include <cmath>

#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/fx/qvexplosion.h"
#include "GAME/levels/hatchery/hatchdev.h"
#include "GAME/levels/hatchery/hatchhead.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vk3dsprite.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vkskel.h"

// Runs the hatchery's eggs and the pipe that delivers them, with the global hatch as the meeting
// point of both acts. Hatch2 carries its child egg along a path, books an empty nest through
// PUSHCOM and, once dropped there, sets that nest's Hatch_egg to state 1. A Hatch_egg then rises,
// opens, eats, bites or releases the swimmer: CommandStep decides the transitions, StateStep
// animates the current state and reports its end in succ. Jobs wait in hatch.cq as handles with a
// command number, 0 marking a free slot. HatcheryReset has to run before the acts activate, since
// activation registers them in the lists it clears.
HatcheryShared hatch;

// --- shared state ----------------------------------------------------------------------

VKBrick *COMMAND::S() const { return HatchBrick(s); }
VKBrick *COMMAND::T() const { return HatchBrick(t); }

HatcheryHead *HatcheryShared::Head() const {
  return VKHandleGetAs<HatcheryHead>(head, HatcheryHeadFactoryInstance.m_nType);
}
HatcheryUszo *HatcheryShared::Uszo() const {
  return VKHandleGetAs<HatcheryUszo>(uszo, HatcheryUszoFactoryInstance.m_nType);
}
FoeExpl *HatcheryShared::Expl() const { return VKHandleGetAs<FoeExpl>(foeexpl, FoeExplFactoryInstance.m_nType); }
HatcheryBin *HatcheryShared::Bin() const { return VKHandleGetAs<HatcheryBin>(bin, HatcheryBinFactoryInstance.m_nType); }
// The index is checked against the live count, not the array size, so entries left behind a
// reduced count are out of reach. Callers have to expect null.
Hatch2 *HatcheryShared::Birth(int i) const {
  return i >= 0 && i < Hatch2_num ? VKHandleGetAs<Hatch2>(Hatch2_p[i], Hatch2FactoryInstance.m_nType) : nullptr;
}
VKBrick *HatcheryShared::Egg(int i) const {
  return i >= 0 && i < Hatch_egg_num ? HatchBrick(Hatch_egg_p[i])
                                     : nullptr;
}
// Creates the shared morph on first use. Door and pipe state 15 read hatch.pipe_morph directly
// instead, so that they do nothing with it when no pipe has set it up.
COMPMORPH &HatcheryShared::PipeMorph() {
  if (!pipe_morph) pipe_morph = std::make_unique<COMPMORPH>();
  return *pipe_morph;
}

// Both property classes call this on start, so it may run more than once and must leave the same
// result. It clears handles and counters but not the pipe morph, which HatcheryStop releases.
void HatcheryReset() {
  hatch.head = hatch.uszo = hatch.foeexpl = hatch.bin = 0;
  for (COMMAND &c : hatch.cq) c = COMMAND{};
  for (VKHandle &h : hatch.Hatch_egg_p) h = 0;
  hatch.Hatch_egg_num = 0;
  for (VKHandle &h : hatch.Hatch2_p) h = 0;
  hatch.Hatch2_num = 0;
  hatch.Hatch2_born = 0;
  hatch.ConveyorOff = 0;
  hatch.AktEggSpeed = 0.0f;
  hatch.CanConvOff = 1;
  hatch.NoEgg = 1;
  hatch.CommandPushed = 0;
  hatch.CommandPlace = -1;
  hatch.MalFunction = hatch.MalFunction2 = 0;
  hatch.HatcheryZuvoCatched = 0;
  hatch.MostEnKopok = 0;
  hatch.Uszo_ON = 0;
  hatch.Explode = 0;
  hatch.TorusCenter = VKVect{};
  hatch.TorusScale = 0.0f;
  Hatch_egg::oriscale = 0.0f;
}

void HatcheryStop() { hatch.pipe_morph.reset(); }

// Job 6 goes to slot 1 and the other jobs share slot 2. The result is the slot number, or 0 when
// the slot is still occupied, in which case nothing is stored and the caller has to ask again on a
// later frame. CommandPlace remembers where job 6 sits so that a pipe can still change it.
int PUSHCOM(int comm, VKBrick *s, VKBrick *t) {
  const int slot = comm == 6 ? 1 : 2;
  COMMAND &c = hatch.cq[slot];
  if (c.command != 0) return 0;
  c.command = comm;
  c.s = VKHandleOf(s);
  c.t = VKHandleOf(t);
  if (comm == 6) hatch.CommandPlace = 1;
  TRTrace("hatchery push %d into %d", comm, slot);
  return slot;
}

namespace {

// A negative state accepts any existing brick, even one without an egg act.
bool EggMatches(VKBrick *b, int state) {
  if (!b) return false;
  if (state < 0) return true;
  Hatch_egg *e = HatchEggOf(b);
  return e && e->state == state;
}

}  // namespace

// Makes up to rnd random picks, then scans from entry 0, so a match is found whenever one exists.
// With rnd 100 the choice is mostly random; with rnd 1 a miss falls back to the first match. The
// early return for an empty list also keeps the modulo from dividing by zero.
VKBrick *FindEggState(int state, int rnd) {
  const int n = hatch.Hatch_egg_num;
  if (n <= 0) return nullptr;
  for (int k = 0; k < rnd; k++) {
    __vkrnd = __vkrnd * 214013u + 2531011u;
    const int i = (int)((__vkrnd >> 16) & 0x3FF) % n;
    VKBrick *b = hatch.Egg(i);
    if (EggMatches(b, state)) return b;
  }
  for (int i = 0; i < n; i++) {
    VKBrick *b = hatch.Egg(i);
    if (EggMatches(b, state)) return b;
  }
  return nullptr;
}

namespace {

// A full list silently ignores the new object. The count can fall below 0 when acts deactivate
// after a reset, so it is brought back to 0 before it serves as an index.
template <size_t N>
void AddEntry(VKHandle (&list)[N], int32_t &num, VKBase *obj) {
  if (num < 0) num = 0;
  if (num >= (int32_t)N) return;
  list[num++] = VKHandleOf(obj);
}

}  // namespace

void HatcheryAddEgg(VKBrick *egg) { AddEntry(hatch.Hatch_egg_p, hatch.Hatch_egg_num, egg); }
void HatcheryAddBirth(Hatch2 *b) { AddEntry(hatch.Hatch2_p, hatch.Hatch2_num, b); }

void HatchSetActive(VKBrick *b, bool on) {
  if (!b) return;
  if (on)
    b->Activate();
  else
    b->Deactivate();
}

VKBrick *HatchBrick(VKHandle h) { return static_cast<VKBrick *>(VKHandleGet(h, VKBrickFactoryInstance.m_nType)); }

VKVect HatchUp(float y) { return VKVect{0.0f, y, 0.0f, 0.0f}; }

// Squared distance, so compare it with a squared range. Clearing w keeps the fourth component out
// of the sum.
float HatchDist2(const VKVect &a, const VKVect &b) {
  VKVect d = a - b;
  d.w = 0.0f;
  return d.GetLength2();
}

// The position is in the parent's space. The matrix is written directly, so the brick has to be
// invalidated afterwards.
void HatchPlace(VKBrick *b, const VKVect &p) {
  if (!b) return;
  TRSetLocalPos(b, p);
  b->InvalidatePos(0);
}

// --- helpers ---------------------------------------------------------------------------

namespace {

// The player's pitch pulled toward 0x3ff60000 by at most `limit` angle
// units (yaw and roll kept).
void PullPitch(float limit) {
  if (!trZuvo) return;
  VKMatrix &m = trZuvo->mtx.m_Value;
  float ax, ay, az;
  m.GetRotation(ax, ay, az);
  const ANGLE x = TRTruncAngle(ax * 683565275.57643f);
  // A full turn is 2^32 units, so the unsigned difference read as signed gives the shorter way
  // round. From 0xfff60000 to 0x3ff60000 it is 0x40000000, a quarter turn forward across zero. The
  // 64-bit copy lets the limit be negated and compared without overflow.
  int64_t d = (int64_t)(int32_t)(0x3ff60000u - x);
  const int64_t lim = (int64_t)limit;
  if (d > lim) d = lim;
  if (d < -lim) d = -lim;
  const ANGLE nx = x + (ANGLE)(uint32_t)(int32_t)d;
  m.SetRotation(TRAngleRad(nx), ay, az);
  trZuvo->InvalidatePos(0);
}


}  // namespace

// --- the egg ---------------------------------------------------------------------------

Hatch_eggFactory Hatch_eggFactoryInstance("Hatch_egg");
VK_REGISTER_TEMPLATE_FIELDS(Hatch_egg, HATCH_EGG_FIELDS)

VKPropID Hatch_egg::BubleID;
VKPropReal Hatch_egg::LiftUp, Hatch_egg::LiftSpeed_Eat, Hatch_egg::LiftSpeed_Att, Hatch_egg::OpenSpeed_Eat,
    Hatch_egg::OpenSpeed_Att, Hatch_egg::NeckSpeed_Eat, Hatch_egg::NeckSpeed_Att, Hatch_egg::HeadSpeed_Eat,
    Hatch_egg::HeadSpeed_Att, Hatch_egg::HeadMul, Hatch_egg::JawsHurt, Hatch_egg::AttSenseY, Hatch_egg::AttSenseX,
    Hatch_egg::SuckPower, Hatch_egg::BubleXSpeed, Hatch_egg::BubleSizeRnd, Hatch_egg::BublePosRnd;
VKPropInt Hatch_egg::JawsTime, Hatch_egg::BubleNum, Hatch_egg::ExplType;
VKPropVect Hatch_egg::S, Hatch_egg::P;
float Hatch_egg::oriscale = 0.0f;

namespace {

// The class-wide properties: one shared value each, with its default.
#define HATCH_EGG_STATIC(Kind, name, def)                                                            \
  [[maybe_unused]] const bool vkEggDefault_##name = ((Hatch_egg::name = def), true);                 \
  VKPropInfo vkEggStatic_##name(VKPI_STATIC, #name, &Hatch_eggFactoryInstance, &Kind##FactoryInstance, \
                                &Hatch_egg::name);

// Initialisation within one source file runs from top to bottom, so these defaults must stay below
// the member definitions they write to.
HATCH_EGG_STATIC(VKPropID, BubleID, 0)
HATCH_EGG_STATIC(VKPropReal, LiftUp, 2.8f)
HATCH_EGG_STATIC(VKPropReal, LiftSpeed_Eat, 0.05f)
HATCH_EGG_STATIC(VKPropReal, LiftSpeed_Att, 0.3f)
HATCH_EGG_STATIC(VKPropReal, OpenSpeed_Eat, 1.0f)
HATCH_EGG_STATIC(VKPropReal, OpenSpeed_Att, 5.0f)
HATCH_EGG_STATIC(VKPropReal, NeckSpeed_Eat, 0.5f)
HATCH_EGG_STATIC(VKPropReal, NeckSpeed_Att, 3.0f)
HATCH_EGG_STATIC(VKPropReal, HeadSpeed_Eat, 1.0f)
HATCH_EGG_STATIC(VKPropReal, HeadSpeed_Att, 3.0f)
HATCH_EGG_STATIC(VKPropReal, HeadMul, 0.057f)
HATCH_EGG_STATIC(VKPropInt, JawsTime, 150)
// Held as reals: they load with the real kind.
HATCH_EGG_STATIC(VKPropReal, JawsHurt, 6.0f)
HATCH_EGG_STATIC(VKPropReal, AttSenseY, 8.0f)
HATCH_EGG_STATIC(VKPropReal, AttSenseX, 3.0f)
HATCH_EGG_STATIC(VKPropReal, SuckPower, 0.5f)
HATCH_EGG_STATIC(VKPropInt, BubleNum, 100)
HATCH_EGG_STATIC(VKPropReal, BubleXSpeed, -0.05f)
HATCH_EGG_STATIC(VKPropReal, BubleSizeRnd, 0.8f)
HATCH_EGG_STATIC(VKPropReal, BublePosRnd, 0.5f)
HATCH_EGG_STATIC(VKPropVect, S, VKVect{})
HATCH_EGG_STATIC(VKPropVect, P, VKVect{})
HATCH_EGG_STATIC(VKPropInt, ExplType, 8)

#undef HATCH_EGG_STATIC

}  // namespace

Hatch_eggProps::Hatch_eggProps() { HATCH_EGG_FIELDS(VK_FIELD_DEFAULT) }
void Hatch_eggProps::OnStart() { HatcheryReset(); }
void Hatch_eggProps::OnStop() { HatcheryStop(); }
VKActFactory *Hatch_egg::GetActFactory() { return &Hatch_eggFactoryInstance; }
VKActFactory *Hatch_egg::Factory() { return &Hatch_eggFactoryInstance; }

Hatch_egg *HatchEggOf(VKBrick *b) { return TRFirstActAs<Hatch_egg>(b, Hatch_eggFactoryInstance.m_nType); }

VKModel *Hatch_egg::Model(VKHandle h) const {
  return VKHandleGetAs<VKModel>(h, VKModelFactoryInstance.m_nType);
}
VKSkeletonModel *Hatch_egg::Skel(VKHandle h) const {
  return VKHandleGetAs<VKSkeletonModel>(h, VKSkeletonModelFactoryInstance.m_nType);
}

// Starts the skeleton animation from key 0. Pose skips a model that is not animating, and
// OnDeactivate ends what was begun here.
void Hatch_egg::InitSkel(VKSkeletonModel *m) {
  if (!m) return;
  m->m_rpFract = 0.0f;
  m->m_npKey2 = 0;
  m->BeginSkel();
}

// Resolves the models, stores their rest positions and picks the starting state. The later
// movement is added to o_pos and o_head_pos, so these must be read before anything moves the
// models.
void Hatch_egg::OnActivate() {
  GP = static_cast<Hatch_eggProps *>(GetProps());
  VKBrick *owner = GetOwner();
  HatcheryAddEgg(owner);
  egg = VKHandleOf(TRBrickOf(GP->EggID, VKModelFactoryInstance.m_nType));
  bone_egg = VKHandleOf(TRBrickOf(GP->Bone_EggID, VKSkeletonModelFactoryInstance.m_nType));
  holder_empty = VKHandleOf(TRBrickOf(GP->Holder_EmptyID, VKModelFactoryInstance.m_nType));
  holder_full = VKHandleOf(TRBrickOf(GP->Holder_FullID, VKModelFactoryInstance.m_nType));
  neck = VKHandleOf(TRBrickOf(GP->NeckID, VKModelFactoryInstance.m_nType));
  bone_head = VKHandleOf(TRBrickOf(GP->Bone_HeadID, VKSkeletonModelFactoryInstance.m_nType));
  if (auto *spr = TRBrickAs<VK3dSprite>(BubleID, VK3dSpriteFactoryInstance.m_nType)) oriscale = spr->m_Scale;
  InitSkel(Skel(bone_egg));
  InitSkel(Skel(bone_head));
  o_head_pos = Skel(bone_head) ? TRLocalPos(Skel(bone_head)) : VKVect{};
  o_pos = Model(egg) ? TRLocalPos(Model(egg)) : VKVect{};
  o_offset = TRWorldPos(owner);
  pos = bone_pos = head_pos = VKVect{};
  // Case 1 is an egg waiting without a command, 2 attacks at once, 3 waits in state 1 until its
  // job is queued and then eats, and 4 releases the swimmer. Other values leave an empty nest in
  // state 0, which a pipe may choose as its target.
  switch ((int32_t)GP->InitState) {
    case 1: SetState(1), command = 0; break;
    case 2: SetState(1), command = 24; break;
    case 3: SetState(1), command = 23; break;
    case 4: SetState(1), command = 25; break;
    default: SetState(0), command = 0; break;
  }
  succ = 0;
  egg_ph = neck_ph = head_ph = 0.0f;
  jaws = suckflag = WaitCounter = 0;
  COMPMORPH_INIT(&neck_morph, Model(neck), GP->NeckResAct);
  hatch.Uszo_ON = 0;
}

void Hatch_egg::OnDeactivate() {
  if (VKSkeletonModel *m = Skel(bone_egg); m && m->IsAnimating()) m->EndSkel();
  if (VKSkeletonModel *m = Skel(bone_head); m && m->IsAnimating()) m->EndSkel();
  // oriscale is shared by the eggs, and 0 means nothing is stored. The first egg to deactivate
  // puts the sprite's scale back and clears the value, so the following ones skip this.
  if (oriscale != 0.0f) {
    if (auto *spr = TRBrickAs<VK3dSprite>(BubleID, VK3dSpriteFactoryInstance.m_nType)) spr->m_Scale = oriscale;
    oriscale = 0.0f;
  }
  // The entry stays; the count drops (the last entry leaves the count).
  hatch.Hatch_egg_num -= 1;
}

// Besides storing the state, this decides which of the six models are active. States 16 and 17
// move the plain egg, while opening and closing use the skeleton egg, so a change between the two
// groups also has to hand over the height (see OpenModels and state 13). States not listed, such
// as 0, 9 and 22, show the empty holder alone.
void Hatch_egg::SetState(int s) {
  TRSetState(this, state, s, "state");
  bool full = false, bone = false, empty = false, nk = false, plain = false;
  switch (s) {
    case 1: case 10: case 11: full = true; break;
    case 5: case 6: case 7: case 8: bone = empty = true; break;
    case 12: case 13: case 15: case 18: case 19: case 20: case 21: bone = empty = nk = true; break;
    case 16: case 17: plain = empty = true; break;
    default: empty = true; break;
  }
  HatchSetActive(Model(holder_full), full);
  HatchSetActive(Model(bone_egg), bone);
  HatchSetActive(Model(holder_empty), empty);
  HatchSetActive(Model(neck), nk);
  HatchSetActive(Model(bone_head), nk);
  HatchSetActive(Model(egg), plain);
}

namespace {

// The animation spans keys 0 to 30, which is why the phases are capped at 29.9.
void Pose(VKSkeletonModel *m, float t) {
  if (!m || !m->IsAnimating()) return;
  m->InterpolateTime(0, 30, t);
  m->SetMatrices();
  m->SetVertices();
}

}  // namespace

void Hatch_egg::SetEgg() {
  if (VKSkeletonModel *m = Skel(bone_egg)) {
    HatchPlace(m, bone_pos + o_pos);
    Pose(m, egg_ph);
  }
}

// The head's height follows the phase the morph really used, not the one requested, so the head
// stays on the neck if the request runs past the end. A used phase of 50 with HeadMul 0.057 raises
// it by 2.85.
void Hatch_egg::SetHead() {
  const int used = COMPMORPH_SETPHASE(&neck_morph, (int)neck_ph);
  head_pos.y = (float)used * HeadMul;
  if (VKSkeletonModel *m = Skel(bone_head)) {
    HatchPlace(m, head_pos + o_head_pos);
    Pose(m, head_ph);
  }
}

// Hands the lifted height from the plain egg to the skeleton egg, so the swap at the top of the
// rise shows no jump. The plain egg returns to its rest position for the next rise.
void Hatch_egg::OpenModels() {
  bone_pos = pos;
  pos = VKVect{};
  if (VKModel *m = Model(egg)) HatchPlace(m, o_pos);
  if (VKModel *m = Model(bone_egg)) HatchPlace(m, bone_pos + o_pos);
}

// The order matters: CommandStep reads the succ left by the previous frame, then it is cleared and
// StateStep may set it again. With LiftUp 2.8 and a lift of 0.3, the tenth step reaches 3.0, is
// cut to 2.8 and sets succ; the eleventh frame switches to state 12 and already opens the shell by
// one step. State 22 is final, so the explosion sound plays once.
void Hatch_egg::Execute() {
  if (state == 22) return;
  if (suckflag) Suck();
  WaitCounter++;
  CommandStep();
  succ = 0;
  StateStep();
  if (jaws) Jaws();
  if (hatch.Explode && (hatch.TorusCenter - TRWorldPos(GetOwner())).GetLength() < hatch.TorusScale) {
    SetState(22);
    TRPlaySound(GP->snd_EggExplode, 0);
  }
}

// Command 25 releases the swimmer through 1, 17, 5, 6, 7 and 8. Command 24 bites through 17, 12,
// 18, 15, 19, 13, 16 and back to 1. Command 23 eats, starting at 10 and using 20 and 21 instead of
// the biting states, and ends in 11. Most steps wait for succ.
void Hatch_egg::CommandStep() {
  VKBrick *owner = GetOwner();
  if (command == 25) {
    HatcheryUszo *u = hatch.Uszo();
    switch (state) {
      case 1:
        // MostEnKopok is the claim on the swimmer: while it is set, no other egg begins to release
        // him. The swimmer must also be absent or in state 0.
        if ((!u || u->state == 0) && hatch.MostEnKopok == 0) {
          SetState(17);
          pos = bone_pos = VKVect{};
          hatch.MostEnKopok = 1;
        }
        break;
      case 17:
        if (!succ) break;
        SetState(5);
        egg_ph = 0.0f;
        OpenModels();
        SetHead();
        if (u) {
          TRSetState(u, u->state, 20, "state");
          u->trans = TRWorldPos(owner);
        }
        TRPlaySound(GP->snd_EggOpen, 0);
        break;
      case 5:
        // The egg waits here, risen but shut, until Uszo_ON is 0, and then claims it.
        if (hatch.Uszo_ON == 0) {
          hatch.Uszo_ON = 1;
          SetState(6);
        }
        break;
      case 6:
        // While slot 2 is occupied the egg stays in state 6. StateStep sets succ again on each
        // further frame, so the push is retried until it succeeds.
        if (succ && PUSHCOM(7, owner, nullptr)) {
          SetState(7);
          TRPlaySound(GP->snd_EggClose, 0);
        }
        break;
      case 7:
        if (succ) SetState(8);
        break;
    }
    return;
  }
  if (command == 23 || command == 24) {
    const bool bite = command == 24;
    switch (state) {
      case 1:
        if (bite) SetState(17);
        break;
      case 10:
        SetState(17);
        if (!bite) pos = bone_pos = VKVect{};
        break;
      case 17:
        if (!succ) break;
        SetState(12);
        head_ph = neck_ph = egg_ph = 0.0f;
        if (!bite) harap_num = 1;
        harap_tar = bite ? (float)HeadSpeed_Att : (float)HeadSpeed_Eat;
        OpenModels();
        SetHead();
        TRPlaySound(GP->snd_EggOpen, 0);
        if (bite) {
          Counter = 0;
          WaitCounter = 0;
        }
        break;
      case 12:
        if (!succ) break;
        if (bite) {
          SetState(18);
          jaws = 1;
          jaws_time = JawsTime;
          if (suckflag == 0) suckflag = 1;
        } else {
          SetState(20);
          TRPlaySound(GP->snd_EggEat, 0);
        }
        break;
      case 18:
        if (bite && succ) {
          SetState(15);
          TRPlaySound(GP->snd_EggHarap, 0);
        }
        break;
      case 15:
        if (!bite) break;
        // The jaws close early on a held player; otherwise the bite ends when jaws_time has run
        // out.
        if (suckflag == 2 && jaws == 2 && head_ph > 20.0f && head_ph < 25.0f) {
          jaws = 0;
          SetState(19);
        } else if (succ) {
          SetState(19);
        }
        // Keeps the mouth half closed around a near player. With a step of 3, a phase above 24
        // drops by 6 and one below 18 gains 3, before Jaws adds its own movement.
        if (trZuvo && (TRWorldPos(owner) - TRWorldPos(trZuvo)).GetLength() < 3.0f) {
          if (head_ph > harap_tar + 21.0f) head_ph -= 2.0f * harap_tar;
          if (head_ph < 18.0f) head_ph += harap_tar;
        }
        break;
      case 19:
        if (!bite) break;
        // Suction ends at once, but the jaws stop only when Jaws has reported 2, the frame in
        // which the mouth was fully shut. State 13 makes the same test for jaws still moving by
        // then.
        if (suckflag) suckflag = 0;
        if (jaws == 2) jaws = 0;
        if (succ) {
          SetState(13);
          TRPlaySound(GP->snd_EggClose, 0);
        }
        break;
      case 20:
        if (!bite && succ) SetState(21);
        break;
      case 21:
        if (!bite && succ) {
          SetState(13);
          TRPlaySound(GP->snd_EggClose, 0);
        }
        break;
      case 13:
        if (bite && jaws == 2) jaws = 0;
        if (!succ) break;
        SetState(16);
        // The reverse of OpenModels: the height goes back to the plain egg, which state 16 lowers
        // from there.
        pos = bone_pos;
        bone_pos = VKVect{};
        if (VKModel *m = Model(bone_egg)) HatchPlace(m, o_pos);
        break;
      case 16:
        if (!succ) break;
        if (bite) {
          SetState(1);
          command = 0;
          // Gives a living player back the control and collision that Suck took from him.
          if ((trZuvoAct && !TRPlayerDead())) {
            TRSendPlayer(TRMSG_CTL1);
            TRSendPlayer(TRMSG_COL1);
          }
        } else {
          SetState(11);
          kel_c = 0;
        }
        break;
      case 11:
        if (bite) break;
        kel_c++;
        // After 151 frames the egg has a 1 in 128 chance per frame of becoming a swimmer's egg, so
        // eaten eggs do not all change together.
        if (kel_c >= 151) {
          __vkrnd = __vkrnd * 214013u + 2531011u;
          if (((__vkrnd >> 16) & 0x7F) == 0x17) {
            SetState(1);
            command = 25;
          }
        }
        break;
    }
  }
}

void Hatch_egg::StateStep() {
  VKBrick *owner = GetOwner();
  const float lift = Speed(LiftSpeed_Eat, LiftSpeed_Att);
  const float open = Speed(OpenSpeed_Eat, OpenSpeed_Att);
  const float neckSpeed = Speed(NeckSpeed_Eat, NeckSpeed_Att);
  switch (state) {
    case 1: {
      // Just the egg that the search names asks to be collected, and it skips sensing the player
      // for that frame even if the slot is occupied. State 10 keeps it from being found again.
      if (FindEggState(1, 1) == owner) {
        if (PUSHCOM(5, nullptr, owner)) SetState(10);
        break;
      }
      if (!trZuvo) break;
      zuvopos = TRLocalPos(trZuvo);
      const float dy = zuvopos.y - o_offset.y;
      // The player has to be above the nest by less than AttSenseY and within AttSenseX on both
      // horizontal axes. A player already caught is ignored unless this egg holds him, and 301
      // frames must have passed since WaitCounter was last cleared.
      if (dy > 0.0f && dy < AttSenseY && fabsf(zuvopos.x - o_offset.x) < AttSenseX &&
          fabsf(zuvopos.z - o_offset.z) < AttSenseX && !(hatch.HatcheryZuvoCatched && ZuvoIsMine == 0) &&
          WaitCounter >= 301) {
        command = 24;
        WaitCounter = 0;
      }
      break;
    }
    case 17:
      pos.y += lift;
      if (pos.y > LiftUp) {
        pos.y = LiftUp;
        succ = 1;
      }
      if (VKModel *m = Model(egg)) HatchPlace(m, pos + o_pos);
      break;
    case 16:
      pos.y -= lift;
      if (pos.y < 0.0f) {
        pos = VKVect{};
        succ = 1;
      }
      if (VKModel *m = Model(egg)) HatchPlace(m, pos + o_pos);
      break;
    // At a speed of 5 the sixth step reaches 30 and is cut to 29.9, just inside the last key.
    case 6:
    case 12:
      egg_ph += open;
      if (egg_ph >= 30.0f) {
        egg_ph = 29.9f;
        succ = 1;
      }
      SetEgg();
      break;
    case 13:
      egg_ph -= open;
      if (egg_ph < 0.0f) {
        egg_ph = 0.0f;
        succ = 1;
      }
      SetEgg();
      break;
    // Closing stops at phase 5, so the shell stays slightly open in state 8.
    case 7:
      egg_ph -= OpenSpeed_Eat;
      if (egg_ph < 5.0f) {
        egg_ph = 5.0f;
        succ = 1;
      }
      SetEgg();
      break;
    case 20:
      neck_ph += NeckSpeed_Eat;
      head_ph += harap_tar;
      if (head_ph > 29.9f) head_ph = 29.9f;
      if (neck_ph >= (float)neck_morph.SeqLength) succ = 1;
      SetHead();
      break;
    case 21:
      neck_ph -= NeckSpeed_Eat;
      head_ph -= harap_tar;
      if (head_ph < 0.0f) head_ph = 0.0f;
      // The phase may end slightly below 0, for example at -0.5, which SetHead's integer cast
      // turns into 0.
      if (neck_ph < 0.0f) succ = 1;
      SetHead();
      break;
    case 18:
      // Counter 1 lets Jaws start opening the mouth while the neck is still rising.
      if (Counter == 0) Counter = 1;
      neck_ph += neckSpeed;
      if (neck_ph >= (float)neck_morph.SeqLength) succ = 1;
      SetHead();
      break;
    case 19:
      neck_ph -= neckSpeed;
      if (neck_ph < 0.0f) {
        neck_ph = 0.0f;
        succ = 1;
      }
      SetHead();
      break;
    case 15:
      if (jaws_time) jaws_time--;
      if (jaws_time == 0) succ = 1;
      break;
  }
}

// Swings head_ph between 0 and 29.9 by reversing harap_tar at both ends. Counter times the grip:
// at 1 the mouth moves freely, from 2 to 15 it is held still around the player, from 16 it moves
// again, and at 20 the player is released. It advances past 1 only while he is held and head_ph is
// above 20.
void Hatch_egg::Jaws() {
  if (Counter != 0 && head_ph > 20.0f && suckflag == 2) Counter++;
  if (hatch.HatcheryZuvoCatched == 1 && trZuvo &&
      (TRWorldPos(trZuvo) - TRWorldPos(GetOwner())).GetLength() < 1.0f)
    ZuvoIsMine = 1;
  // A jaws_time of 0 makes state 15 finish, and suckflag 3 makes Suck throw the player out on the
  // next frame.
  if (Counter == 20) {
    jaws_time = 0;
    suckflag = 3;
    hatch.HatcheryZuvoCatched = 0;
  }
  if (Counter == 1 || Counter >= 16) head_ph += harap_tar;
  if (head_ph < 0.0f) {
    head_ph = 0.0f;
    harap_tar = -harap_tar;
    jaws = 2;
  } else {
    jaws = 1;
  }
  if (head_ph >= 30.0f) {
    head_ph = 29.9f;
    harap_tar = -harap_tar;
  }
  SetHead();
}

// suckflag 1 draws the player in, 2 holds him and 3 throws him upward. Pushes at the mouth and
// damage are sent between CTL1 and CTL0. After the throw he is left at CTL0; the closing CTL1
// comes from CommandStep when the egg has sunk.
void Hatch_egg::Suck() {
  if (!trZuvo) return;
  if (suckflag == 3) {
    TRSendPlayer(TRMSG_CTL1);
    TRSendVector(trZuvo, TRMSG_CURR, VKVect{0.0f, 2.5f, 0.0f, 0.0f});
    TRSendPlayer(TRMSG_CTL0);
    TRSendPlayer(TRMSG_COL1);
    suckflag = 0;
    Counter = 0;
    return;
  }
  VKBrick *headModel = Skel(bone_head);
  VKVect m = (headModel ? TRWorldPos(headModel) : TRWorldPos(GetOwner())) + HatchUp(2.0f);
  zuvopos = TRLocalPos(trZuvo);
  VKVect d = m - zuvopos;
  // A player far below the mouth is moved straight to it. The offset d keeps its old value, so the
  // hold begins on a later frame, once he is measured within one unit.
  if ((d.y > 4.0f && fabsf(d.x) < 5.0f && fabsf(d.z) < 5.0f) || d.y > 10.0f) HatchPlace(trZuvo, m);
  const float d2 = d.GetLength2();
  float k;
  if (d2 < 1.0f) {
    if (suckflag != 2) {
      TRSendPlayer(TRMSG_COL0);
      TRSendVector(trZuvo, TRMSG_CURR, d);
      TRSendPlayer(TRMSG_CTL0);
      suckflag = 2;
    } else {
      TRSendPlayer(TRMSG_CTL1);
      TRSendVector(trZuvo, TRMSG_CURR, d);
      TRSendPlayer(TRMSG_CTL0);
    }
    // A living player takes JawsHurt on every frame spent within one unit; a dead one is pinned to
    // the mouth without collision.
    if ((trZuvoAct && !TRPlayerDead())) {
      TRSendPlayer(TRMSG_CTL1);
      TRSendDamage(trZuvo, JawsHurt);
      TRSendPlayer(TRMSG_CTL0);
      QVExplosionManager(ExplType, m, 3);
    } else {
      TRSendPlayer(TRMSG_COL0);
      HatchPlace(trZuvo, m);
    }
    k = 1.0f;
  } else {
    // The pull weakens with distance. At 2 units d2 is 4, so SuckPower 0.5 gives k = 0.125 and a
    // push 0.25 long. A held player gets 0.9 even if he slips beyond one unit.
    k = SuckPower / d2;
  }
  if (k > 0.9f) k = 0.9f;
  if (suckflag == 2) k = 0.9f;
  TRSendVector(trZuvo, TRMSG_CURR, d * k);
  // At k = 0.9 the pitch may turn by 294912000 units, about 24.7 degrees, per frame.
  PullPitch(k * 327680000.0f);
}

// --- the birth pipe --------------------------------------------------------------------

Hatch2Factory Hatch2FactoryInstance("Hatch2");
VK_REGISTER_TEMPLATE_FIELDS(Hatch2, HATCH2_FIELDS)

Hatch2Props::Hatch2Props() { HATCH2_FIELDS(VK_FIELD_DEFAULT) }
void Hatch2Props::OnStart() { HatcheryReset(); }
void Hatch2Props::OnStop() { HatcheryStop(); }
VKActFactory *Hatch2::GetActFactory() { return &Hatch2FactoryInstance; }
VKActFactory *Hatch2::Factory() { return &Hatch2FactoryInstance; }

VKBrick *Hatch2::Toj() const { return HatchBrick(toj); }
VKBrick *Hatch2::Btar() const { return HatchBrick(btar); }

// The owner's first child is the visible egg. Its matrix is saved because the ride changes its
// rotation, and each birth starts from the saved one. The pipe with Sorszam 1 alone sets up the
// morph that all pipes share.
void Hatch2::OnActivate() {
  GP = static_cast<Hatch2Props *>(GetProps());
  VKBrick *owner = GetOwner();
  o_offset = TRWorldPos(owner);
  HatcheryAddBirth(this);
  VKBrick *t = owner->GetFirstChild();
  toj = VKHandleOf(t);
  if (t) FirstEggMatrix = t->mtx.m_Value;
  VKModel *pm = TRBrickAs<VKModel>(GP->Pipe_mod, VKModelFactoryInstance.m_nType);
  pipe = VKHandleOf(pm);
  TRSetState(this, state, 8, "state");
  if (GP->Sorszam == 1) COMPMORPH_INIT(&hatch.PipeMorph(), pm, GP->Pipe_res);
  HatchSetActive(t, false);
  m_FrameCounter = 0;
  m_pDummy = VKHandleOf(TRBrickOf(GP->m_Dummy));
}

// The entry stays; the count drops (the last entry leaves the count).
void Hatch2::OnDeactivate() { hatch.Hatch2_num -= 1; }

// Prepares the stretch from point from to the next one, so from + 1 has to be a valid index. Two
// equal points give length 0 and are not normalized, which avoids a division by zero.
void Hatch2::Segment(int from) {
  const VKPropVectList &path = GP->BornPath;
  VKVect d = path[from + 1] - path[from];
  d.w = 0.0f;
  sectlen = d.GetLength();
  speed_norm = d;
  if (sectlen > 0.0f) speed_norm.Normalize();
  speed_norm.w = 0.0f;
  speed = speed_norm * (hatch.AktEggSpeed * GP->EggSpeed);
}

// ph_nyit counts frames but stands still at OpenStart and CloseStart while ph_anim plays the morph
// up or down. When the morph uses another phase than requested, its end is reached and ph_nyit
// moves on; ph_anim is then set to the last frame, ready for closing. Without a usable morph the
// count simply passes both points.
void Hatch2::Door() {
  COMPMORPH *pm = hatch.pipe_morph.get();
  const bool opening = ph_nyit == GP->OpenStart, closing = ph_nyit == GP->CloseStart;
  if (!pm || pm->SeqLength <= 0 || !(opening || closing)) {
    ph_nyit++;
    return;
  }
  const int used = COMPMORPH_SETPHASE(pm, ph_anim);
  if (used == ph_anim) {
    ph_anim += opening ? 1 : -1;
  } else {
    ph_nyit++;
    ph_anim = pm->SeqLength - 1;
  }
}

void Hatch2::Execute() {
  VKBrick *owner = GetOwner();
  if (m_FrameCounter > 0 && m_FrameCounter < 225) m_FrameCounter++;
  // Books the nest while the egg is still travelling, with the dummy brick as a temporary source
  // that state 10 replaces. If there is no empty nest or slot 1 is occupied, the counter stays at
  // 225 and the attempt repeats.
  if (m_FrameCounter == 225 && hatch.CommandPushed == 0) {
    if (VKBrick *t = FindEggState(0, 100)) {
      btar = VKHandleOf(t);
      if (PUSHCOM(6, static_cast<VKBrick *>(VKHandleGet(m_pDummy)), t)) {
        m_FrameCounter = 0;
        hatch.CommandPushed = 1;
      }
    }
  }
  HatcheryHead *head = hatch.Head();
  if (head && head->state == 232 && head->fingerok) m_FrameCounter = 1;
  // A stopped conveyor freezes states 8 to 10. From 11 on the egg has left the belt and must go
  // on.
  if (hatch.ConveyorOff && state < 11) return;
  const int32_t was = state;
  const VKPropVectList &path = GP->BornPath;
  switch (state) {
    case 8:
      // Hatch2_born allows one egg on the way across all pipes until state 12 clears it. Fewer
      // than two path points give no stretch to travel.
      if (hatch.Hatch2_born || path.GetCount() < 2) break;
      if (VKBrick *t = Toj()) {
        t->mtx.m_Value = FirstEggMatrix;
        t->InvalidatePos(0);
      }
      pos = path[0];
      pos.w = 0.0f;
      Segment(0);
      phase = 1;
      hatch.Hatch2_born = 1;
      HatchSetActive(Toj(), true);
      ph_nyit = ph_anim = 0;
      TRPlaySound(GP->snd_EggBorn, 0);
      m_FrameCounter = 1;
      TRSetState(this, state, 9, "state");
      break;
    case 9: {
      Door();
      if (phase >= 2) {
        // Turns the egg upright by 2 % per frame, which halves its angles in about 35 frames. The
        // scale is removed to read the angles and put back afterwards.
        if (VKBrick *t = Toj()) {
          VKMatrix &m = t->mtx.m_Value;
          float sx, sy, sz, ax, ay, az;
          m.GetScale(sx, sy, sz);
          VKMatrix r = m;
          r.Normalize();
          r.GetRotation(ax, ay, az);
          m.SetRotation(ax * 0.98f, ay * 0.98f, az * 0.98f);
          m.Scale(sx, sy, sz);
          t->InvalidatePos(0);
        }
      }
      hatch.CanConvOff = (phase < 3 || (phase == 7 && sectlen < 4.0f)) ? 0 : 1;
      const float step = hatch.AktEggSpeed * GP->EggSpeed;
      // Recomputed on each frame because AktEggSpeed can change during the ride.
      speed = speed_norm * step;
      pos = pos + speed;
      sectlen -= step;
      if (sectlen < 0.0f) {
        // phase is the index of the point being approached. With three points, the first stretch
        // ends with phase 1 and starts Segment(1); the second ends with phase 2, which is the last
        // index, so the egg has arrived.
        if (phase < path.GetCount() - 1) {
          Segment(phase);
          phase++;
        } else {
          phase = 0;
          hatch.NoEgg = 0;
          m_FrameCounter = 0;
          TRSetState(this, state, 10, "state");
        }
      }
      break;
    }
    case 10: {
      bool booked = false;
      // An early booking is completed with the real egg and nest. If CommandPushed is 2 and the
      // head is still below state 24, its own pickup points are corrected too, as they were not
      // taken from this egg.
      if (hatch.CommandPushed) {
        if (hatch.CommandPlace >= 1 && hatch.CommandPlace <= 2) {
          COMMAND &c = hatch.cq[hatch.CommandPlace];
          c.s = VKHandleOf(owner);
          if (hatch.CommandPushed == 2 && head && head->state < 24) {
            head->source = TRWorldPos(owner) + HatchUp(head->GP->EggPosY);
            head->source_up = head->source + HatchUp(head->GP->EggLiftY);
          }
          c.t = btar;
          booked = true;
        }
      } else if (VKBrick *t = FindEggState(0, 100)) {
        btar = VKHandleOf(t);
        booked = PUSHCOM(6, owner, t) != 0;
      }
      if (booked) {
        // State 9 reserves the nest: searches for state 0 no longer find it.
        if (Hatch_egg *e = HatchEggOf(Btar())) e->SetState(9);
        TRSetState(this, state, 11, "state");
      }
      break;
    }
    case 11:
      // phase serves as a one-time flag here, so state 12 frees the belt once.
      phase = 1;
      break;
    case 12:
      if (phase) {
        hatch.Hatch2_born = 0;
        phase = 0;
      }
      break;
    case 13:
      // The owner was not placed from pos in states 11 and 12, so pos is read back from where it
      // is now; otherwise the egg would jump to its old place.
      pos = TRWorldPos(owner) - o_offset;
      TRSetState(this, state, 14, "state");
      break;
    case 14: {
      pos.y -= GP->DropSpeed;
      VKBrick *nest = Btar();
      // The egg lands DropOffset above the nest's origin, and a nest that no longer exists ends
      // the fall at once. Clearing pos returns the owner to its starting place for the next birth.
      if (!nest || pos.y + o_offset.y < TRWorldPos(nest).y + GP->DropOffset) {
        HatchSetActive(Toj(), false);
        if (Hatch_egg *e = HatchEggOf(nest)) e->SetState(1);
        pos = VKVect{};
        TRSetState(this, state, 8, "state");
      }
      break;
    }
    case 15:
      ph_anim++;
      if (hatch.pipe_morph) COMPMORPH_SETPHASE(hatch.pipe_morph.get(), ph_anim);
      HatchSetActive(Toj(), false);
      break;
  }
  // Tests the state at the start of the frame: in 11 and 12 the position is left alone, while the
  // frame that enters 11 still places the egg.
  if (was != 11 && was != 12) HatchPlace(owner, pos + o_offset);
}
