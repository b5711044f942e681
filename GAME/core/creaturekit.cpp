// The creature kit.
#include "GAME/core/creaturekit.h"

#include <cstdarg>
#include <cstdio>

#include "GAME/core/gamestate.h"
#include "GAME/core/trutil.h"
#include "GAME/core/gamemsg.h"
#include "GAME/player/player.h"
#include "VK/diag.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkmodel.h"
#include "VK/vkmorani.h"
#include "VK/vkmoving.h"
#include "VK/vkpath.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"
#include "VK/vksstor.h"

namespace {
// Radians per angle unit: 2^31 units are half a turn, so the full 32-bit range is one turn.
constexpr float kAngleToRad = VK_PI / 2147483648.0f;

TRActor *AsActor(VKBrick *b) {
  return b && b->IsDerivedFrom(TRActorFactoryInstance.m_nType) ? static_cast<TRActor *>(b) : nullptr;
}

// Common lookup behind TRBrickOf and TRActOf, whose casts rely on the main type test here. An id
// of 0 gives null, and a type of 0 accepts any class of that main type.
VKBase *ObjOf(int32_t id, int32_t mainType, int32_t type) {
  VKBase *o = id ? VKBase::GetObj(id) : nullptr;
  if (!o || o->GetMainType() != mainType) return nullptr;
  return !type || o->IsDerivedFrom(type) ? o : nullptr;
}
}  // namespace

// --- links ------------------------------------------------------------------------------

int TRLinkMainAct(VKBrick *owner, VKAct *act, VKMsgHandler *handler, bool onlyWhileEmpty) {
  if (!owner || !act) return 0;
  TRActor *actor = AsActor(owner);
  // Returns before the handler is touched, so an actor that already has a main act keeps its
  // message handler too.
  if (onlyWhileEmpty && actor && actor->m_pMainAct) return 0;
  // A null handler leaves the present one in place. An owner that is not a TRActor still gets the
  // handler and the result 1, but no main act is recorded for it.
  if (handler) owner->SetMessageHandler(handler);
  if (actor) actor->m_pMainAct = act;
  return 1;
}

// Finds the act recorded by TRLinkMainAct, wherever it stands in the brick's list of acts. The
// result is null when the act has another type.
VKAct *TRMainActOf(VKBrick *brick, int32_t type) {
  TRActor *actor = AsActor(brick);
  VKAct *a = actor ? actor->m_pMainAct.Get() : nullptr;
  return a && a->IsDerivedFrom(type) ? a : nullptr;
}

// Looks at the head of the act list and no further; TRFindActOf searches the whole list.
VKAct *TRFirstActOf(VKBrick *brick, int32_t type) {
  VKAct *a = brick ? brick->GetFirstAct() : nullptr;
  return a && a->IsDerivedFrom(type) ? a : nullptr;
}

VKAct *TRFindActOf(VKBrick *brick, int32_t type) {
  for (VKAct *a = brick ? brick->GetFirstAct() : nullptr; a; a = a->GetNext())
    if (a->IsDerivedFrom(type)) return a;
  return nullptr;
}

// --- refusal ----------------------------------------------------------------------------

void TRRefuse(VKAct *act, const char *why) {
  // The trace comes before Deactivate, so the reason is recorded while the act is still running.
  GameTrace("%s %d: %s: deactivated", act->GetActFactory()->GetClassName(), (int)act->GetID(), why);
  act->Deactivate(1);
}

// --- counts from level data -------------------------------------------------------------

namespace {
// Limits upwards only: with a maximum of 64, 100 becomes 64, but -3 is returned as it is. Callers
// that need a lower limit use TRBoundPool or test for themselves.
int32_t BoundCount(const char *cls, int32_t id, const char *prop, int32_t n, int32_t max) {
  if (n <= max) return n;
  TRTrace("%s %d: \"%s\" %d is above %d: %d taken", cls, (int)id, prop, (int)n, (int)max, (int)max);
  return max;
}
}  // namespace

int32_t TRBoundCount(VKAct *act, const char *prop, int32_t n, int32_t max) {
  return BoundCount(act->GetActFactory()->GetClassName(), act->GetID(), prop, n, max);
}

int32_t TRBoundCount(VKBrick *brick, const char *prop, int32_t n, int32_t max) {
  return BoundCount(brick->GetBrickFactory()->GetClassName(), brick->GetID(), prop, n, max);
}

// Here 0 and negative counts both become 0, which the caller must take as having no pool.
int32_t TRBoundPool(VKBrick *brick, const char *prop, int32_t n, int32_t max) {
  if (n >= 1) return TRBoundCount(brick, prop, n, max);
  TRTrace("%s %d: \"%s\" %d is below 1: no pool", brick->GetBrickFactory()->GetClassName(), (int)brick->GetID(), prop,
          (int)n);
  return 0;
}

void TRNoMesh(const char *cls, int32_t id, int32_t verts, int32_t tris) {
  TRTrace("%s %d: no memory for a mesh of %d vertices and %d triangles: none made", cls, (int)id, (int)verts,
          (int)tris);
}

// --- copies -----------------------------------------------------------------------------

bool TRCopiesItsOwner(VKAct *act, VKBrickProps *tmpl) {
  // Compares template pointers from the owner up to the root. A copy of such a template would
  // contain this act again, and that one would make a further copy, without end.
  if (!tmpl) return false;
  for (VKBrick *b = act->GetOwner(); b; b = b->GetParent())
    if (b->GetProps() == tmpl) return true;
  return false;
}

// A false result means the act has already been traced and deactivated, so the caller should just
// return. No template is not an error and gives true; the caller still has to handle the null.
bool TRCopyAllowed(VKAct *act, const char *prop, VKBrickProps *tmpl, VKBrickFactory *type) {
  if (!tmpl) return true;
  char why[160];
  if (TRCopiesItsOwner(act, tmpl)) {
    std::snprintf(why, sizeof why, "\"%s\" names its own owner or a parent of it", prop);
    TRRefuse(act, why);
    return false;
  }
  // A required type whose number is still 0 also refuses, since nothing can be matched against it.
  if (type && !(type->m_nType && tmpl->IsDerivedFrom(type->m_nType))) {
    std::snprintf(why, sizeof why, "\"%s\" names no %s", prop, type->GetClassName());
    TRRefuse(act, why);
    return false;
  }
  return true;
}

// --- frame counters ---------------------------------------------------------------------

int32_t TRExecFrame() { return vkpGame ? vkpGame->GetExecFrames() : 0; }
// Counts ticks, while TRExecFrame counts executed frames. Both give 0 while there is no game, so
// traces can be written that early.
int32_t TRDrawnFrame() { return vkpGame ? vkpGame->GetTick() : 0; }

void TRTrace(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  TraceFrameV("game", TRExecFrame(), fmt, ap);
  va_end(ap);
}

void TRTraceDrawn(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  TraceFrameV("game", TRDrawnFrame(), fmt, ap);
  va_end(ap);
}

void TRTraceOn(const char *device, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  TraceFrameV(device, TRExecFrame(), fmt, ap);
  va_end(ap);
}

// --- random numbers ---------------------------------------------------------------------

float TRRandFrac() { return (float)VKNextRandom() / 32768.0f; }

// --- lookup -----------------------------------------------------------------------------

VKBrick *TRBrickOf(int32_t id, int32_t type) {
  return static_cast<VKBrick *>(ObjOf(id, VK_MAINTYPE_BRICK, type));
}

VKAct *TRActOf(int32_t id, int32_t type) { return static_cast<VKAct *>(ObjOf(id, VK_MAINTYPE_ACT, type)); }

VKSound *TRSoundOf(int32_t id) { return TRBrickAs<VKSound>(id, VKSoundFactoryInstance.m_nType); }

// An id that names no sound is ignored without a message, so level data may leave sounds out.
void TRPlaySoundOf(int32_t id, int loop) {
  if (VKSound *s = TRSoundOf(id)) s->PlaySound(loop);
}

void TRStopSoundOf(int32_t id) {
  if (VKSound *s = TRSoundOf(id)) s->StopSound();
}

// Searches the level's templates and not the living objects, so it can succeed for a brick that
// has not been created. A type of 0 accepts any brick template.
VKBrickProps *TRBrickTemplateOf(int32_t id, int32_t type) {
  VKBaseProps *t = id && vkpGame ? vkpGame->GetMapObj(id) : nullptr;
  if (!t || t->GetMainType() != VK_MAINTYPE_BRICK) return nullptr;
  return !type || t->IsDerivedFrom(type) ? static_cast<VKBrickProps *>(t) : nullptr;
}

// --- creature helpers -------------------------------------------------------------------

ANGLE TRTruncAngle(float units) {
  // Converting a float outside the 64-bit range is undefined, and 9.2e18 lies just below 2^63. The
  // test is written as a negation so that NaN, which fails both comparisons, also gives 0.
  if (!(units > -9.2e18f && units < 9.2e18f)) return 0;
  // Drops the fraction towards zero and then wraps: 4294967296.0, a full turn, becomes 0.
  return (ANGLE)(uint64_t)(int64_t)units;
}

// The signed cast gives a range from -pi up to pi: 0x40000000 is a quarter turn, pi / 2, and
// 0xC0000000 is -pi / 2.
float TRAngleRad(ANGLE a) { return (float)(int32_t)a * kAngleToRad; }
float TRAngleSin(ANGLE a) { return VKSin(TRAngleRad(a)); }
float TRAngleCos(ANGLE a) { return VKCos(TRAngleRad(a)); }

// Returns a pointer into the morph act itself, so writing through it changes the act's speed, and
// it must not be kept longer than the act lives. The morph act has to be the first act of the
// model.
float *TRMorphOf(VKBrick *model) {
  VKAct *a = model ? model->GetFirstAct() : nullptr;
  if (!a || !a->IsDerivedFrom(VKCompMorphFactoryInstance.m_nType)) return nullptr;
  return &static_cast<VKCompMorph *>(a)->m_Speed.m_Value;
}

// The two flags are always set as opposites, so a brick handled here never has both or neither.
void TRResidentOwner(VKBrick *owner, bool resident) {
  if (!owner) return;
  if (resident) {
    owner->SetFlag(VKF_RESIDENT);
    owner->ClrFlag(VKF_AUTOMATIC);
  } else {
    owner->ClrFlag(VKF_RESIDENT);
    owner->SetFlag(VKF_AUTOMATIC);
  }
}

void TRGiveBackBrick(VKBrick *&brick, VKBrick *owner) {
  if (brick && owner) {
    // The brick leaves its present parent before it is added to the owner, so it is never in two
    // child lists. Its position is invalidated because its parent has changed.
    brick->Remove();
    owner->AddChild(brick);
    brick->InvalidatePos(0);
  }
  // Cleared in the caller's variable even when there was no owner to return the brick to, so the
  // caller cannot use it again.
  brick = nullptr;
}

VKVect TRWorldPos(VKBrick *b) {
  // The brick must not be null. The w of the matrix row is replaced by 0, so differences and
  // lengths are not affected by it.
  const VKVect &t = b->GetAbsMatrix().t;
  return VKVect{t.x, t.y, t.z, 0};
}

VKVect TRLocalPos(VKBrick *b) {
  const VKVect &t = b->mtx.m_Value.t;
  return VKVect{t.x, t.y, t.z, 0};
}

// Leaves the w of the matrix row alone and does not invalidate the position, which remains the
// caller's task.
void TRSetLocalPos(VKBrick *b, const VKVect &p) {
  b->mtx.m_Value.t.x = p.x;
  b->mtx.m_Value.t.y = p.y;
  b->mtx.m_Value.t.z = p.z;
}

// Goes from the model to the brick its m_PhysicDef id names, and on to that brick's template. A
// missing link or another template class gives null.
TRPhysicDefProps *TRPhysicTemplateOf(VKModel *m) {
  VKBrick *b = m && m->m_PhysicDef ? TRBrickOf(m->m_PhysicDef) : nullptr;
  VKBrickProps *t = b ? b->GetProps() : nullptr;
  if (!t || !t->IsDerivedFrom(TRPhysicDefFactoryInstance.m_nType)) return nullptr;
  return static_cast<TRPhysicDefProps *>(t);
}

// Changes bit 0 of each primitive's attack group and keeps the others: 6 becomes 7 when on, and 7
// becomes 6 when off.
void TRSetGround(VKBrick *b, bool on) {
  for (VKPrim *p = b->GetFirstPrim(); p; p = p->GetNext())
    p->m_AttackGroup = on ? ((int32_t)p->m_AttackGroup | 1) : ((int32_t)p->m_AttackGroup & ~1);
  // The brick's groups are worked out once from its primitives, so this has to follow the loop.
  b->CalcPrimGroups();
  b->InvalidatePos(0);
}

VKBrick *TRStruckParent(float *args, int32_t type) {
  if (!args) return nullptr;
  // The message argument is a float slot that carries an object, so it is decoded and checked to
  // be a brick before the cast.
  VKBase *hit = VKArgGetObj(args[TRSONR_TARGET], VKBrick::Factory()->m_nType);
  VKBrick *parent = hit ? static_cast<VKBrick *>(hit)->GetParent() : nullptr;
  return parent && parent->IsDerivedFrom(type) ? parent : nullptr;
}

VKBrick *TRSurfaceBrick() {
  if (!gamestatep || gamestatep->m_air.GetCount() <= 0) return nullptr;
  return TRBrickOf(gamestatep->m_air[0]);
}

// The three unit helpers differ in w alone: this one keeps what Normalize leaves there, TRUnitW0
// sets 0, and TRUnitWKept puts the caller's value back.
VKVect TRUnitWLength(VKVect v) {
  v.Normalize();
  return v;
}

VKVect TRUnitW0(VKVect v) {
  v.Normalize();
  v.w = 0;
  return v;
}

VKVect TRUnitWKept(VKVect v) {
  // Saved before Normalize, which may write w.
  const float w = v.w;
  v.Normalize();
  v.w = w;
  return v;
}

VKVect TRPoint(const VKVect &v) { return VKVect{v.x, v.y, v.z, 0}; }

VKVect TRCross(const VKVect &a, const VKVect &b) {
  VKVect c;
  c.CrossProduct(a, b);
  return c;
}

// The result is squared, so compare it with a squared range: a distance of 3 gives 9.
float TRDist2(const VKVect &a, const VKVect &b) { return (a - b).GetLength2(); }

// Returns the number of points, or 0 with out untouched when there are none. The index is clamped:
// with 5 points, -1 gives point 0 and 7 gives point 4.
int32_t TRPathPoint(VKPath *p, int32_t i, VKVect &out) {
  if (!p || p->m_Points.m_nCount <= 0) return 0;
  const int32_t n = p->m_Points.m_nCount;
  const int32_t k = i < 0 ? 0 : (i >= n ? n - 1 : i);
  // Path points are stored relative to the path brick, and its absolute matrix takes them to world
  // space.
  p->GetAbsMatrix().Trf(p->m_Points.m_pArray[k], out);
  out.w = 0;
  return n;
}

// Gives the moving part the speed that covers the actor's step plus root in one frame: a step of 2
// in a frame time of 0.5 gives 4. It must run while m_PosOld still holds the previous position,
// and the frame time must not be 0.
void TRMovingPartFollows(VKBrick *m, TRActor *o, const VKVect &root) {
  if (VKMovingPart *mp = m->GetMovingPart()) {
    VKVect v = (o->m_Pos - o->m_PosOld + root) / vkActFrameTime;
    v.w = 0;
    mp->SetSpeed(v);
    mp->StepInit();
  }
}
