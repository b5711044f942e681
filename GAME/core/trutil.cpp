// The creature brick and the physical material of the game.
#include "GAME/core/trutil.h"

#include <cmath>

#include "VK/vkgame.h"
#include "VK/vklight.h"

// --- registration -----------------------------------------------------------------

VKBuiltinBrickFactory<TRActor, TRActorProps> TRActorFactoryInstance("TRActor", &VKActorFactoryInstance);
VKBuiltinBrickFactory<TRPlayer, TRPlayerProps> TRPlayerFactoryInstance("TRPlayer", &TRActorFactoryInstance);
VKBuiltinBrickFactory<TRAnimal, TRAnimalProps> TRAnimalFactoryInstance("TRAnimal", &TRActorFactoryInstance);
VKBuiltinBrickFactory<TRPhysicDef, TRPhysicDefProps> TRPhysicDefFactoryInstance("TRPhysicDef",
                                                                                &VKPhysicDefFactoryInstance);

// One field list serves the class declarations, the constructor defaults and the registration
// here, so a field added to the list reaches all three.
VK_REGISTER_FIELDS(TRActor, TR_ACTOR_FIELDS)
VK_REGISTER_FIELDS(TRPlayer, TR_PLAYER_FIELDS)
VK_REGISTER_FIELDS(TRAnimal, TR_ANIMAL_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRPhysicDef, TR_PHYSICDEF_FIELDS)

TRActor::TRActor() { TR_ACTOR_FIELDS(VK_FIELD_DEFAULT) }
TRActorProps::TRActorProps() { TR_ACTOR_FIELDS(VK_FIELD_DEFAULT) }
TRPlayer::TRPlayer() { TR_PLAYER_FIELDS(VK_FIELD_DEFAULT) }
TRPlayerProps::TRPlayerProps() { TR_PLAYER_FIELDS(VK_FIELD_DEFAULT) }
TRAnimal::TRAnimal() { TR_ANIMAL_FIELDS(VK_FIELD_DEFAULT) }
TRAnimalProps::TRAnimalProps() { TR_ANIMAL_FIELDS(VK_FIELD_DEFAULT) }
TRPhysicDefProps::TRPhysicDefProps() { TR_PHYSICDEF_FIELDS(VK_FIELD_DEFAULT) }

VKBrickFactory *TRActor::GetBrickFactory() { return &TRActorFactoryInstance; }
VKBrickFactory *TRActor::Factory() { return &TRActorFactoryInstance; }
VKBrickFactory *TRPlayer::GetBrickFactory() { return &TRPlayerFactoryInstance; }
VKBrickFactory *TRPlayer::Factory() { return &TRPlayerFactoryInstance; }
VKBrickFactory *TRAnimal::GetBrickFactory() { return &TRAnimalFactoryInstance; }
VKBrickFactory *TRAnimal::Factory() { return &TRAnimalFactoryInstance; }
VKBrickFactory *TRPhysicDef::GetBrickFactory() { return &TRPhysicDefFactoryInstance; }
VKBrickFactory *TRPhysicDef::Factory() { return &TRPhysicDefFactoryInstance; }

// The id may belong to any kind of object, so the type is checked before the cast. Players and
// animals pass too, since their factories name TRActor's as parent.
TRActor *TRActorOf(int32_t id) {
  VKBase *o = VKBase::GetObj(id);
  return o && o->IsDerivedFrom(TRActorFactoryInstance.m_nType) ? static_cast<TRActor *>(o) : nullptr;
}

// --- angles -----------------------------------------------------------------------

float TRDiffAngle(float a, float b) {
  // fmod keeps the sign of its argument, so a negative remainder is lifted by one turn.
  a = std::fmod(a, TR_2PI);
  if (a < 0) a += TR_2PI;
  b = std::fmod(b, TR_2PI);
  if (b < 0) b += TR_2PI;
  float d = a - b;
  // Takes the short way across the wrap: a = 0.1 and b = 6.2 give -6.1, which becomes about 0.18.
  if (d < -TR_PI)
    d += TR_2PI;
  else if (d > TR_PI)
    d -= TR_2PI;
  return d;
}

// Rises from 0.5 at x = 0 through 1 at 0.5 to 1.5 at 1, then falls back to 0.5 at x = 2.
float trBell(float x) {
  float s, c;
  VKSinCos(TR_PI * x, s, c);
  return 1.0f - 0.5f * c;
}

// --- life ---------------------------------------------------------------------------

int TRActor::Damage(int points) {
  if (m_Paining) return 0;
  // The subtraction is done unsigned so that an overflow wraps instead of being undefined. Health
  // may go below zero: 10 less 25 points gives -15.
  m_health = (int32_t)((uint32_t)(int32_t)m_health - (uint32_t)points);
  // Only Pain counts this down here, so an actor whose act does not call Pain each frame stays
  // immune to further damage.
  m_Paining = 12;
  if (m_health < 1) m_OnDie = 1;
  return 1;
}

int TRActor::Pain() {
  if (!m_Paining) return 0;
  VKBrick *child = GetFirstChild();
  VKBrick *grandchild = child ? child->GetFirstChild() : nullptr;
  // The light is optional; without it the countdown still runs.
  if (grandchild && grandchild->IsDerivedFrom(VKLightFactoryInstance.m_nType)) {
    auto *light = static_cast<VKLight *>(grandchild);
    // The colour is chosen before the counter falls: 12 gives dark, 11 normal, and the last step,
    // at 1, leaves the light normal.
    int32_t c = (m_Paining & 1) ? 0 : -100;
    light->m_Red = c;
    light->m_Green = c;
    light->m_Blue = c;
  }
  return --m_Paining;
}

// --- obstacles ------------------------------------------------------------------------

int TRActor::CheckBackground(int group, float ahead, float side) {
  return TRCheckBackground(this, group, ahead, side);
}

int TRCheckBackground(VKBrick *b, int group, float ahead, float side) {
  if (!b || !vkpGame || !vkpGame->GetRoot()) return 0;
  const VKMatrix &m = b->GetAbsMatrix();
  VKVect o = m.t;
  const VKVect local[4] = {{-side, 0, ahead, 0}, {side, 0, ahead, 0}, {0, -side, ahead, 0}, {0, side, ahead, 0}};
  VKVect p[4];
  VKBox box;
  // The box spans the origin and all four ray ends, so one search collects the primitives for
  // every ray.
  box.Construct(o);
  for (int i = 0; i < 4; i++) {
    m.Trf(local[i], p[i]);
    box.Stretch(p[i]);
  }
  VKBrick *chain = vkpGame->GetRoot()->SensorPrimsWithin(box, group, b, nullptr);
  int hit[4];
  float t[4];
  for (int i = 0; i < 4; i++) {
    hit[i] = vkpGame->CheckLineAttacking(o, p[i], group, b, chain, 14) ? 1 : 0;
    // The time is read straight after its own ray, because the next test reuses the same collision
    // record.
    t[i] = vkpGame->GetLastColiInfo()->time;
  }
  if (!hit[0] && !hit[1] && !hit[2] && !hit[3]) return 0;
  int mask = 0;
  // This bit is added to the side bits below and does not replace them.
  if (hit[0] && hit[1] && hit[2] && hit[3]) mask |= TR_OBST_ALL;
  // Ray 0 points to -x and ray 1 to +x. When both hit, the nearer one names the side: times 0.4
  // and 0.2 give TR_OBST_PX, and equal times give TR_OBST_NX. The vertical pair works the same
  // way, with a tie going to TR_OBST_UP.
  if (hit[0] && hit[1])
    mask |= t[1] < t[0] ? TR_OBST_PX : TR_OBST_NX;
  else if (hit[0])
    mask |= TR_OBST_NX;
  else if (hit[1])
    mask |= TR_OBST_PX;
  if (hit[2] && hit[3])
    mask |= t[2] < t[3] ? TR_OBST_DOWN : TR_OBST_UP;
  else if (hit[2])
    mask |= TR_OBST_DOWN;
  else if (hit[3])
    mask |= TR_OBST_UP;
  return mask;
}

void TRActor::PullBack(const VKVect &prev, float time) {
  // The time is a fraction of the step, and the margin keeps the actor just short of contact: 0.5
  // stops it at 0.49 of the way, 0.005 puts it back at prev.
  float t = time - 0.01f;
  if (t < 0) t = 0;
  VKVect pos = prev;
  if (t > 0) pos = prev + (m_Pos - prev) * t;
  // Position and matrix translation are written together so that they agree before InvalidatePos;
  // their w is left alone.
  m_Pos.x = pos.x;
  m_Pos.y = pos.y;
  m_Pos.z = pos.z;
  mtx.m_Value.t.x = pos.x;
  mtx.m_Value.t.y = pos.y;
  mtx.m_Value.t.z = pos.z;
  InvalidatePos(0);
}

int TRActor::SimpleExclude(int group, int, int) {
  if (!vkpGame) return 0;
  int result = vkpGame->CheckColliAttacking(this, group, VKCOLI_SEARCH, 14);
  if (!result) return 0;
  // Without a previous matrix the current world position serves as the start of the step.
  VKVect prev = m_pOldMtx ? m_pOldMtx->t : GetAbsMatrix().t;
  PullBack(prev, vkpGame->GetLastColiInfo()->time);
  return result;
}

int TRActor::SimpleExcludePrim(VKPrim *prim, int group) {
  if (!vkpGame || !prim) return 0;
  VKMatrix cur = GetAbsMatrix();
  // With no previous matrix both ends of the sweep are equal, so the primitive is tested where it
  // stands.
  VKMatrix old = m_pOldMtx ? *m_pOldMtx : cur;
  int result = vkpGame->CheckColliAttacking(prim, 1, &old, &cur, group, this, VKCOLI_SEARCH, 14);
  if (!result) return 0;
  PullBack(old.t, vkpGame->GetLastColiInfo()->time);
  return result;
}

// --- turning ----------------------------------------------------------------------------

void TRActor::TurnTo(VKVect dir, float maxX, float maxY) {
  float pitch, yaw, fpitch, fyaw;
  dir.GetAngle(pitch, yaw);
  GetAbsMatrix().vz.GetAngle(fpitch, fyaw);
  // The folded difference makes the actor turn the short way round; a heading error of 0.5 with
  // maxY 0.1 gives a rate of 0.1. The limits must not be negative.
  m_rotx = VKClamp(TRDiffAngle(pitch, fpitch), -maxX, maxX);
  m_roty = VKClamp(TRDiffAngle(yaw, fyaw), -maxY, maxY);
}

void TRActor::TurnTo2(VKVect dir, float maxX, float maxY) {
  VKVect local;
  // The transposed matrix undoes the rotation only while the axes are perpendicular and of unit
  // length. Working in the actor's frame makes its roll count, which TurnTo ignores.
  GetAbsMatrix().TransposedTrf(dir, local);
  float pitch, yaw;
  local.GetAngle(pitch, yaw);
  m_rotx = VKClamp(pitch, -maxX, maxX);
  m_roty = VKClamp(yaw, -maxY, maxY);
}

float TRActor::SideDirDiff() const {
  // The sign is dropped, so this tells how far apart the headings are but not which way: 6.0
  // against 0.2 gives 5.8, folded to about 0.48.
  float d = std::fmod(std::fabs(m_diry - m_SideDirY), TR_2PI);
  return d > TR_PI ? TR_2PI - d : d;
}

VKBrick *TRActor::GetModel() {
  VKBrick *child = GetFirstChild();
  VKBrickProps *t = GetProps();
  VKBrickProps *first = t ? t->GetFirstChild() : nullptr;
  // The comparison with the template's created instance rejects a model that was put in front of
  // the original child later.
  if (!child || !first || first->GetCreated() != child || !child->IsModel()) return nullptr;
  return child;
}

// Skips the template check of GetModel, so a model attached at run time is accepted as well.
VKBrick *TRActor::GetModel2() {
  VKBrick *child = GetFirstChild();
  return child && child->IsModel() ? child : nullptr;
}
