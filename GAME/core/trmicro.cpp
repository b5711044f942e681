// Sound and lookup functions and the small acts of their family.
#include "GAME/core/trmicro.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/zuvogame.h"
#include "GAME/core/ctrlconfig.h"
#include "VK/vkinput.h"
#include "VK/vklight.h"
#include "VK/vksfx.h"
#include "VK/vksound.h"

// Plays sounds, searches the brick tree and supplies small acts that steer a brick, start other
// acts or flash a light. The acts do their work in Execute, where most begin by checking the
// owner, game or input they need and leave early without it. TRPilot builds on TRFly, sharing its
// owner lookup and collision test. TRExcept and TRStartExcept communicate through one global code,
// where 0 means that nothing is pending. TRFlash resolves its sound and light on activation and
// looks them up again by handle in each frame.
int trExceptCode = 0;

// --- registration -------------------------------------------------------------------

namespace {
// Wraps the light factory in a function, the form in which the other acts name their owner type.
VKBrickFactory *LightOwner() { return &VKLightFactoryInstance; }
}  // namespace

TRFlyFactory TRFlyFactoryInstance("TRFly", VKActor::Factory);
TRPilotFactory TRPilotFactoryInstance("TRPilot", VKActor::Factory, &TRFlyFactoryInstance);
TRDescentFactory TRDescentFactoryInstance("TRDescent", VKBrick::Factory);
TRStartRandFactory TRStartRandFactoryInstance("TRStartRand", VKBrick::Factory);
TRStartExceptFactory TRStartExceptFactoryInstance("TRStartExcept", VKBrick::Factory);
TRFlashFactory TRFlashFactoryInstance("TRFlash", LightOwner);

VK_PROP(TRFly, VKPropID, m_OnCollision)
VK_REGISTER_FIELDS(TRPilot, TR_PILOT_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRDescent, TR_DESCENT_FIELDS)
VK_REGISTER_FIELDS(TRStartRand, TR_STARTRAND_FIELDS)
#define TR_EXCEPT_PROPS(k)                                 \
  VK_PROP(TRStartExcept, VKPropInt, m_Code##k)        \
  VK_PROP(TRStartExcept, VKPropID, m_idAct##k)
TR_EXCEPT_SLOTS(TR_EXCEPT_PROPS)
VK_REGISTER_FIELDS(TRFlash, TR_FLASH_FIELDS)

VKActFactory *TRFly::GetActFactory() { return &TRFlyFactoryInstance; }
VKActFactory *TRPilot::GetActFactory() { return &TRPilotFactoryInstance; }
VKActFactory *TRDescent::GetActFactory() { return &TRDescentFactoryInstance; }
VKActFactory *TRStartRand::GetActFactory() { return &TRStartRandFactoryInstance; }
VKActFactory *TRStartExcept::GetActFactory() { return &TRStartExceptFactoryInstance; }
VKActFactory *TRFlash::GetActFactory() { return &TRFlashFactoryInstance; }

namespace {

// A function template, so that the act and its property class start from the same values; change a
// default here and both follow.
template <class T>
void PilotDefaults(T &t) {
  t.m_vel = 70.0f;
  t.m_rot = 0.0490874f;
  t.m_bStopColli = 1;
}

template <class T>
void StartRandDefaults(T &t) {
  t.m_Period = 100;
  t.m_Prob = 0.5f;
  t.m_PBeg = 0.0f;
  t.m_PEnd = 0.2f;
}

template <class T>
void StartExceptDefaults(T &t) {
// The preset must differ from 0, the code at rest, or an unused slot would match in every frame.
#define TR_EXCEPT_DEFAULT(k) t.m_Code##k = 1000;
  TR_EXCEPT_SLOTS(TR_EXCEPT_DEFAULT)
#undef TR_EXCEPT_DEFAULT
}

template <class T>
void FlashDefaults(T &t) {
  t.m_Cycles = 8;
  t.m_Period = 20;
}

}  // namespace

TRPilot::TRPilot() { PilotDefaults(*this); }
TRPilotProps::TRPilotProps() { PilotDefaults(*this); }
TRDescentProps::TRDescentProps() {
  TR_DESCENT_FIELDS(VK_FIELD_DEFAULT)
}
TRStartRand::TRStartRand() { StartRandDefaults(*this); }
TRStartRandProps::TRStartRandProps() { StartRandDefaults(*this); }
TRStartExcept::TRStartExcept() { StartExceptDefaults(*this); }
TRStartExceptProps::TRStartExceptProps() { StartExceptDefaults(*this); }
TRFlash::TRFlash() { FlashDefaults(*this); }
TRFlashProps::TRFlashProps() { FlashDefaults(*this); }

// --- functions ----------------------------------------------------------------------

void TRPlaySound(int id, int loop) {
  VKBase *obj = VKBase::GetObj(id);
  if (!obj) return;
  if (obj->IsDerivedFrom(VKContainerFactoryInstance.m_nType)) {
    auto *box = static_cast<VKBrick *>(obj);
    int32_t count = box->GetNumChildren();
    if (count <= 0) return;
    // Picks one child at random: with 3 children and a draw of 7, k is 1 and the second child is
    // taken.
    int32_t k = VKNextRandom() % count;
    VKBrick *b = box->GetFirstChild();
    for (; b && k > 0; k--) b = b->GetNext();
    obj = b;
  }
  // Tested again after the pick, since a container's child may be something other than a sound.
  if (obj && obj->IsDerivedFrom(VKSoundFactoryInstance.m_nType)) static_cast<VKSound *>(obj)->PlaySound(loop);
}

int TRPlayStaticSound(int id, int loop, int volume) {
  // Works from the sound's template, so no sound brick has to exist. The result is 0 if the id,
  // its type or the sound system does not fit.
  VKBaseProps *t = vkpGame ? vkpGame->GetMapObj(id) : nullptr;
  if (!t || !t->IsDerivedFrom(VKSoundFactoryInstance.m_nType) || !vkSoundSystem) return 0;
  int handle = vkSoundSystem->Play(VKGetSfx(static_cast<VKSoundProps *>(t)->m_SfxID.m_ID), loop);
  // A volume of 1000 or more leaves the playback as Play started it.
  if (handle && volume < 1000) vkSoundSystem->SetVolume(handle, volume);
  return handle;
}

TRActor *FindActor(VKBrick *brick) {
  // The cast holds because FindParent returns either an object of the type asked for or null.
  return static_cast<TRActor *>(FindParent(brick, TRActorFactoryInstance.m_nType));
}

VKBase *FindParent(VKBase *obj, int32_t type) {
  // The search starts with obj itself, so an object that already has the type is its own answer.
  for (VKBase *o = obj; o; o = o->GetParent())
    if (o->IsDerivedFrom(type)) return o;
  return nullptr;
}

VKBase *FindNext(VKBase *obj, int32_t type) {
  for (VKBase *o = obj; o; o = o->GetNext())
    if (o->IsDerivedFrom(type)) return o;
  return nullptr;
}

VKAct *FindParentAction(VKBrick *brick, int32_t type) {
  // The nearest brick wins, starting with the given one; within a brick, its acts are tried in
  // list order.
  for (VKBrick *b = brick; b; b = b->GetParent())
    for (VKAct *a = b->GetFirstAct(); a; a = a->GetNext())
      if (a->IsDerivedFrom(type)) return a;
  return nullptr;
}

// There is room for one code, so a second call replaces a code that has not been picked up yet.
void TRExcept(int code) { trExceptCode = code; }

// --- TRFly and TRPilot ------------------------------------------------------------------

VKActor *TRFly::Actor() const {
  VKBrick *owner = GetOwner();
  return owner && owner->IsDerivedFrom(VKActorFactoryInstance.m_nType) ? static_cast<VKActor *>(owner) : nullptr;
}

int TRFly::TestCollision(VKActor *actor) {
  if (!vkpGame || !vkpGame->CheckColliAttacking(actor, -1, VKCOLI_SEARCH, 14)) return 0;
  Request(m_OnCollision, 1, 0, 0, 1);
  // TRFly::Execute ignores this answer, but TRPilot uses it to take back the last move.
  return 1;
}

void TRFly::Execute() {
  VKActor *actor = Actor();
  if (!actor) return;
  actor->Move();
  actor->LimitPosition();
  TestCollision(actor);
}

void TRPilot::OnActivate() {
  if (VKActor *actor = Actor()) actor->Init();
}

void TRPilot::Execute() {
  VKActor *actor = Actor();
  VKInput *in = vkpGame ? vkpGame->GetInput(0) : nullptr;
  if (!actor || !in) return;
  int turn = in->GetDigital(0);
  // The rates are set afresh in each frame, so letting go of the direction stops the turn.
  actor->m_roty = turn == 1 ? -(float)m_rot : turn == -1 ? (float)m_rot : 0.0f;
  actor->m_rotx = 0;
  int pitch = in->GetDigital(1);
  if (pitch == -1) actor->m_rotx = -m_rot / 2;
  if (pitch == 1) actor->m_rotx = m_rot / 2;
  actor->m_Speed = 0;
  int drive = in->GetDigital(2);
  if (drive == -1) actor->m_Speed = m_vel;
  if (drive == 1) actor->m_Speed = -m_vel;
  // Tests the pose reached by the previous frame's Move, before this frame moves on.
  int hit = TestCollision(actor);
  actor->m_SpeedMax = 10000;
  actor->m_SpeedMin = -10000;
  actor->m_Accel = 0;
  // Example: pose P tests free, is stored and Move leads to Q. If Q collides in the next frame,
  // the actor goes back to P with its rotation stopped but its speed kept. With m_bStopColli 0, a
  // hit still sends its request, but the pose is not taken back.
  if (hit && m_bStopColli) {
    actor->mtx.m_Value = actor->mtxOld;
    // The matrix was written directly, so the position must be declared out of date before Move.
    actor->InvalidatePos(0);
    actor->m_dirx = actor->m_DirXOld;
    actor->m_diry = actor->m_DirYOld;
    actor->m_rotx = 0;
    actor->m_roty = 0;
    actor->Move();
  } else {
    // Has to come before Move, so that the stored pose is the one just tested and not the new one.
    actor->mtxOld = actor->mtx.m_Value;
    actor->m_DirXOld = actor->m_dirx;
    actor->m_DirYOld = actor->m_diry;
    actor->Move();
    actor->LimitPosition();
  }
}

// --- TRDescent ------------------------------------------------------------------------------

void TRDescent::Execute() {
  VKBrick *owner = GetOwner();
  VKInput *in = vkpGame ? vkpGame->GetInput(0) : nullptr;
  if (!owner || !in) return;
  VKActProps *p = GetProps();
  TRDescentProps defaults;
  TRDescentProps &t = p && p->IsDerivedFrom(TRDescentFactoryInstance.m_nType) ? *static_cast<TRDescentProps *>(p)
                                                                               : defaults;
  VKMatrix &m = owner->mtx.m_Value;
  // With the top button bit held, the first two axes shift the brick instead of turning it.
  bool modifier = (in->button & 0x80000000u) != 0;
  float speed = t.m_Speed, rot = t.m_RotSpeed;
  if (int x = in->GetDigital(0)) {
    if (!modifier) {
      m.YRot(x < 0 ? rot : -rot);
    } else {
      // A normalized copy makes the step exactly speed long, whatever the length of vx, and leaves
      // the matrix row itself unchanged.
      VKVect axis = m.vx;
      axis.Normalize();
      m.TransR(axis * (x < 0 ? -speed : speed));
    }
  }
  if (int y = in->GetDigital(1)) {
    if (!modifier)
      m.XRot(y < 0 ? -rot : rot);
    else
      m.TransR(m.vy * (y < 0 ? speed : -speed));
  }
  if (in->button) {
    // If both buttons are held, CC_SWIM wins.
    if (in->button & CC_SWIM)
      m.TransR(m.vz * speed);
    else if (in->button & CC_CHARGE)
      m.TransR(m.vz * -speed);
  }
  int roll = in->GetDigital(3);
  if (roll == -1) m.ZRot(-rot);
  if (roll == 1) m.ZRot(rot);
  int rate = in->GetDigital(4);
  if (rate == -1) {
    // Takes effect from the next frame, because speed and rot were copied above. One step up and
    // one down cancel out: a speed of 10 goes to 11 and back to 10, apart from rounding.
    t.m_RotSpeed = t.m_RotSpeed * 1.05f;
    t.m_Speed = t.m_Speed * 1.1f;
  } else if (rate == 1) {
    t.m_RotSpeed = t.m_RotSpeed / 1.05f;
    t.m_Speed = t.m_Speed / 1.1f;
  }
  // Needed because m refers to the owner's matrix, which the steps above change in place.
  owner->InvalidatePos(0);
}

// --- TRStartRand and TRStartExcept ----------------------------------------------------------

void TRStartRand::Execute() {
  // Also keeps the modulo below from dividing by 0.
  if (!vkpGame || m_Period <= 0) return;
  // Derived from the global frame number and not from the activation, so acts with equal periods
  // run in step.
  m_tick = TRDrawnFrame() % m_Period;
  // With the defaults, period 100 and m_PBeg 0, b is 0, so there is at most one chance in every
  // 100 drawn frames.
  int32_t b = VKTruncToInt((float)m_Period * m_PBeg), e = VKTruncToInt((float)m_Period * m_PEnd);
  if (m_tick != b || b > e) return;
  if (VKNextRandom() % 1000 < VKTruncToInt(m_Prob * 1000.0f)) return;
  int32_t first = VKNextRandom() & 3;
  const int32_t ids[4] = {m_Var1, m_Var2, m_Var3, m_Var4};
  for (int k = 0; k < 4; k++) {
    // Starts at a random slot and wraps round: first 3 tries m_Var4, m_Var1, m_Var2, m_Var3. An
    // empty slot passes its turn to the next filled one, and four empty slots fire nothing.
    int32_t i = (first + k) & 3;
    if (!ids[i]) continue;
    TRTraceDrawn("startrand %d fires %d (m_Var%d)", (int)m_nID, (int)ids[i], (int)i + 1);
    Request(ids[i], 1, 0, 0, 1);
    return;
  }
}

void TRStartExcept::Execute() {
  const int32_t codes[5] = {m_Code1, m_Code2, m_Code3, m_Code4, m_Code5};
  const int32_t acts[5] = {m_idAct1, m_idAct2, m_idAct3, m_idAct4, m_idAct5};
  for (int k = 0; k < 5; k++) {
    if (trExceptCode != codes[k]) continue;
    Request(acts[k], 1, 0, 0, 1);
    // Uses the code up, so that it fires once and a later slot with the same nonzero code stays
    // quiet. A code that matches no slot remains pending.
    trExceptCode = 0;
  }
}

// --- TRFlash ----------------------------------------------------------------------------------

VKLight *TRFlash::Light() const { return VKHandleGetAs<VKLight>(m_pLight, VKLightFactoryInstance.m_nType); }

namespace {
// The light and its template: models are lit as they are drawn with the
// values of the light's template, so a flash of the brick alone would
// never show.
void SetColour(VKLight *l, int32_t c) {
  l->m_Red = c;
  l->m_Green = c;
  l->m_Blue = c;
  VKBrickProps *t = l->GetProps();
  // The brick's own colour is already set by now, so a light without a fitting template still
  // changes that much.
  if (!t || !t->IsDerivedFrom(VKLightFactoryInstance.m_nType)) return;
  auto *lt = static_cast<VKLightProps *>(t);
  lt->m_Red = c;
  lt->m_Green = c;
  lt->m_Blue = c;
}
}  // namespace

void TRFlash::OnActivate() {
  VKBase *snd = VKBase::GetObj(m_idSound);
  // Handle 0 stands for no sound; the flash then runs silently.
  m_pSnd = snd && snd->IsDerivedFrom(VKSoundFactoryInstance.m_nType) ? VKHandleOf(snd) : 0;
  VKBrick *owner = GetOwner();
  m_pLight = owner && owner->IsDerivedFrom(VKLightFactoryInstance.m_nType) ? VKHandleOf(owner) : 0;
  if (VKLight *l = Light()) {
    m_r = (float)l->m_Red;
    m_g = (float)l->m_Green;
    m_b = (float)l->m_Blue;
    SetColour(l, 0);
  }
  Request(m_idAct, 1, 0, 0, 1);
  m_tick = 0;
  // The dark and bright steps need separate ticks. Period 1 would be dark in every tick, and 0
  // would divide by zero in Execute.
  if (m_Period < 2) m_Period = 2;
}

void TRFlash::Execute() {
  VKLight *l = Light();
  if (!l) return;
  if (m_tick == 0)
    if (auto *s = VKHandleGetAs<VKSound>(m_pSnd, VKSoundFactoryInstance.m_nType)) s->PlaySound(0);
  // Each period starts dark and turns back at its middle: with period 20, dark at ticks 0, 20, 40
  // and back at 10, 30, 50.
  if (m_tick % m_Period == 0) {
    SetColour(l, -800);
    GameTrace("flash %d dark at tick %d", (int)m_nID, (int)m_tick);
  } else if (m_tick % m_Period == m_Period / 2) {
    SetColour(l, 0);
    // Checked only at the middle of a period, so the act ends with the dark colour taken back.
    // With 8 cycles of 20 ticks, tick 170 gives 8, which is not enough, and tick 190 gives 9 and
    // ends it. With m_Cycles 0 the flashing has no end of its own.
    if (m_Cycles != 0 && m_Cycles < m_tick / m_Period) {
      GameTrace("flash %d ends at tick %d", (int)m_nID, (int)m_tick);
      Deactivate(1);
      return;
    }
  }
  m_tick++;
}
