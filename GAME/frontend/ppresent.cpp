// The presentation acts.
#include "GAME/frontend/ppresent.h"

#include <initializer_list>

#include "GAME/core/creaturekit.h"
#include "GAME/player/player.h"
#include "GAME/frontend/kxtrembo.h"
#include "GAME/frontend/pmenu.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkmodel.h"
#include "VK/vksprite.h"

// Runs fades, scale pulses, picture steps and moves on the sprite, model or brick that owns the
// act. Settings are read from the act's template through TemplateOf, while running counters live
// in the act, so OnActivate has to reset them and take the start value before the first frame
// step. The frame step then computes a value and writes it to the owner. The chains and the
// picture step finish through HandOver, which starts the act in m_Next and so links acts into a
// timeline; the other acts just deactivate when they are done.
PSpriteRGBChainFactory PSpriteRGBChainFactoryInstance("PSpriteRGBChain", VKSprite::Factory);
POnRenderSpriteRGBChainFactory POnRenderSpriteRGBChainFactoryInstance("POnRenderSpriteRGBChain", VKSprite::Factory);
PAlphaChainFactory PAlphaChainFactoryInstance("PAlphaChain", VKSprite::Factory);
POnRenderAlphaChainFactory POnRenderAlphaChainFactoryInstance("POnRenderAlphaChain", VKSprite::Factory);
PModelAlphaChainFactory PModelAlphaChainFactoryInstance("PModelAlphaChain", VKModel::Factory);
PSetModelAlphaFactory PSetModelAlphaFactoryInstance("PSetModelAlpha", VKModel::Factory);
PMZXScaleFactory PMZXScaleFactoryInstance("PMZXScale", VKBrick::Factory);
PLCDFactory PLCDFactoryInstance("PLCD", VKBrick::Factory);
PMoveFactory PMoveFactoryInstance("PMove", VKBrick::Factory);

// The chain properties are declared by hand in the Props classes and registered here for each act
// class, so a new one has to be added in both places.
#define P_RGBCHAIN_PROPS(Cls)                 \
  VK_PROP_TEMPLATE(Cls, VKPropInt, m_Change) \
  VK_PROP_TEMPLATE(Cls, VKPropInt, m_Dur)    \
  VK_PROP_TEMPLATE(Cls, VKPropInt, m_Red)    \
  VK_PROP_TEMPLATE(Cls, VKPropInt, m_Green)  \
  VK_PROP_TEMPLATE(Cls, VKPropInt, m_Blue)   \
  VK_PROP_TEMPLATE(Cls, VKPropID, m_Next)
#define P_ALPHACHAIN_PROPS(Cls)               \
  VK_PROP_TEMPLATE(Cls, VKPropInt, m_Change) \
  VK_PROP_TEMPLATE(Cls, VKPropInt, m_Dur)    \
  VK_PROP_TEMPLATE(Cls, VKPropReal, m_Alpha) \
  VK_PROP_TEMPLATE(Cls, VKPropID, m_Next)
P_RGBCHAIN_PROPS(PSpriteRGBChain)
P_RGBCHAIN_PROPS(POnRenderSpriteRGBChain)
P_ALPHACHAIN_PROPS(PAlphaChain)
P_ALPHACHAIN_PROPS(POnRenderAlphaChain)
P_ALPHACHAIN_PROPS(PModelAlphaChain)
VK_PROP_TEMPLATE(PSetModelAlpha, VKPropReal, m_Alpha)
VK_REGISTER_TEMPLATE_FIELDS(PMZXScale, P_MZXSCALE_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(PLCD, PLCD_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(PMove, P_MOVE_FIELDS)

VKActFactory *PSpriteRGBChain::GetActFactory() { return &PSpriteRGBChainFactoryInstance; }
VKActFactory *POnRenderSpriteRGBChain::GetActFactory() { return &POnRenderSpriteRGBChainFactoryInstance; }
VKActFactory *PAlphaChain::GetActFactory() { return &PAlphaChainFactoryInstance; }
VKActFactory *POnRenderAlphaChain::GetActFactory() { return &POnRenderAlphaChainFactoryInstance; }
VKActFactory *PModelAlphaChain::GetActFactory() { return &PModelAlphaChainFactoryInstance; }
VKActFactory *PSetModelAlpha::GetActFactory() { return &PSetModelAlphaFactoryInstance; }
VKActFactory *PMZXScale::GetActFactory() { return &PMZXScaleFactoryInstance; }
VKActFactory *PLCD::GetActFactory() { return &PLCDFactoryInstance; }
VKActFactory *PMove::GetActFactory() { return &PMoveFactoryInstance; }

PSpriteRGBChainProps::PSpriteRGBChainProps() {
  m_Change = 1;
  m_Dur = 10;
  m_Red = 128;
  m_Green = 128;
  m_Blue = 128;
}

PAlphaChainProps::PAlphaChainProps() {
  m_Change = 1;
  m_Dur = 10;
  m_Alpha = 1.0f;
}

// The same field list declares, defaults and registers the scale properties, so a new entry in
// P_MZXSCALE_FIELDS reaches all three.
PMZXScaleProps::PMZXScaleProps() { P_MZXSCALE_FIELDS(VK_FIELD_DEFAULT) }

namespace {

// The act's own template as Props (a template of the act's class or of a
// class derived from it), or the class defaults when it has none.
template <class Props>
Props &TemplateOf(VKAct *a) {
  // One object per Props type, shared by the acts that have no matching template. It is returned
  // by non-const reference, so a write such as the one in FixDuration stays in it for later
  // callers.
  static Props defaults;
  VKActProps *t = a->GetProps();
  VKActFactory *f = a->GetActFactory();
  if (t && f && f->m_nType && t->IsDerivedFrom(f->m_nType)) return *static_cast<Props *>(t);
  return defaults;
}

// A template's duration, corrected to at least 1 in the template itself.
void FixDuration(VKPropInt &dur) {
  // ChainWeight divides by this value, so a zero must not get through. OnActivate calls this
  // before the first Step.
  if ((int32_t)dur < 1) dur = 1;
}

// Gives null for a missing owner or one of another kind. Callers then skip their writes, but a
// chain still counts its frames and hands over on time.
VKSprite *OwnerSprite(const VKAct *a) {
  VKBrick *o = a->GetOwner();
  return o && o->IsDerivedFrom(VKSprite::Factory()->m_nType) ? static_cast<VKSprite *>(o) : nullptr;
}

VKSpriteProps *SpriteTemplate(VKSprite *s) {
  VKBrickProps *t = s ? s->GetProps() : nullptr;
  return t && t->IsDerivedFrom(VKSprite::Factory()->m_nType) ? static_cast<VKSpriteProps *>(t) : nullptr;
}

VKModel *OwnerModel(const VKAct *a) {
  VKBrick *o = a->GetOwner();
  return o && o->IsDerivedFrom(VKModel::Factory()->m_nType) ? static_cast<VKModel *>(o) : nullptr;
}

// The blend weight of frame `time` of a chain.
float ChainWeight(int32_t change, int32_t time, int32_t dur) {
  // With m_Change 1 the weight climbs from 0 to 1: at time 3 of 10 it is 0.3. Otherwise the target
  // applies from the first frame, and the duration only sets how long the act lasts.
  return change == 1 ? (float)time / (float)dur : 1.0f;
}

// Ends an act's part of a timeline: deactivates it and starts `next`.
void HandOver(VKAct *a, int32_t next) {
  GameTrace("act %d hands over to %d", (int)a->m_nID, (int)next);
  a->Request(next, 1, 1, 1, 1);
}

}  // namespace

// --- colour chains --------------------------------------------------------------------------

void PSpriteRGBChain::OnActivate() {
  PSpriteRGBChainProps &t = TemplateOf<PSpriteRGBChainProps>(this);
  m_time = 0;
  FixDuration(t.m_Dur);
  // The start colour comes from the sprite's template, not from the sprite. Without a sprite
  // template the fields keep their former values, 0 in a new act.
  if (VKSpriteProps *st = SpriteTemplate(OwnerSprite(this))) {
    m_r = st->m_ColR;
    m_g = st->m_ColG;
    m_b = st->m_ColB;
  }
}

void PSpriteRGBChain::Step() {
  PSpriteRGBChainProps &t = TemplateOf<PSpriteRGBChainProps>(this);
  const float w = ChainWeight(t.m_Change, m_time, t.m_Dur);
  // The cast drops the fraction: from 255 to 128 at time 5 of 10 the blend is 191.5 and 191 is
  // stored. At weight 1 the start value drops out, so the fade ends exactly on the target.
  const int32_t r = (int32_t)(w * (float)(int32_t)t.m_Red + (1.0f - w) * (float)m_r);
  const int32_t g = (int32_t)(w * (float)(int32_t)t.m_Green + (1.0f - w) * (float)m_g);
  const int32_t b = (int32_t)(w * (float)(int32_t)t.m_Blue + (1.0f - w) * (float)m_b);
  if (VKSprite *s = OwnerSprite(this)) {
    // The template is written as well as the sprite because OnActivate reads it: a following chain
    // on the same sprite starts from the colour reached here.
    if (VKSpriteProps *st = SpriteTemplate(s)) {
      st->m_ColR = r;
      st->m_ColG = g;
      st->m_ColB = b;
    }
    s->m_ColR = r;
    s->m_ColG = g;
    s->m_ColB = b;
  }
  GameTrace("colour chain %d: %d %d %d", (int)m_nID, (int)r, (int)g, (int)b);
  // Tested before the increment, so the frame with weight 1 has been written when the act hands
  // over.
  const bool last = m_time >= (int32_t)t.m_Dur;
  m_time++;
  if (last) HandOver(this, t.m_Next);
}

// --- alpha chains ---------------------------------------------------------------------------

bool PAlphaChain::ReadStart(float &a) {
  // Leaves the caller's value alone when there is no sprite template, so m_a then keeps what it
  // held before.
  VKSpriteProps *st = SpriteTemplate(OwnerSprite(this));
  if (st) a = st->m_SpriteAlpha;
  return st != nullptr;
}

void PAlphaChain::Write(float a) {
  if (VKSprite *s = OwnerSprite(this)) {
    if (VKSpriteProps *st = SpriteTemplate(s)) st->m_SpriteAlpha = a;
    s->m_SpriteAlpha = a;
  }
}

// Reads the model itself rather than a template, matching Write, which changes only the model.
bool PModelAlphaChain::ReadStart(float &a) {
  VKModel *m = OwnerModel(this);
  if (m) a = m->m_ModelAlpha;
  return m != nullptr;
}

void PModelAlphaChain::Write(float a) {
  if (VKModel *m = OwnerModel(this)) m->m_ModelAlpha = a;
}

void PAlphaChain::OnActivate() {
  PAlphaChainProps &t = TemplateOf<PAlphaChainProps>(this);
  m_time = 0;
  FixDuration(t.m_Dur);
  // ReadStart is virtual, as is Write, so this activation and Step serve both sprites and models.
  ReadStart(m_a);
}

void PAlphaChain::Step() {
  PAlphaChainProps &t = TemplateOf<PAlphaChainProps>(this);
  const float w = ChainWeight(t.m_Change, m_time, t.m_Dur);
  // For example, fading from 1.0 to 0.0 over 4 frames gives 0.75 at time 1. Nothing here limits
  // the result to a range.
  const float a = w * (float)t.m_Alpha + (1.0f - w) * m_a;
  Write(a);
  GameTrace("alpha chain %d: %.4f", (int)m_nID, (double)a);
  const bool last = m_time >= (int32_t)t.m_Dur;
  m_time++;
  if (last) HandOver(this, t.m_Next);
}

void PSetModelAlpha::OnActivate() {
  const float a = TemplateOf<PSetModelAlphaProps>(this).m_Alpha;
  if (VKModel *m = OwnerModel(this)) {
    m->m_ModelAlpha = a;
    GameTrace("model %d alpha %.4f", (int)m->m_nID, (double)a);
  }
  // Runs even when the owner is not a model, so the act does not stay active.
  Deactivate(1);
}

// --- scale pulse ----------------------------------------------------------------------------

void PMZXScale::OnActivate() {
  o = GetOwner();
  status = counter = 0;
  // Counts down in the act's own copy, so the template keeps its number of loops for the next
  // activation.
  loops = TemplateOf<PMZXScaleProps>(this).m_Loops;
}

void PMZXScale::Execute() {
  const PMZXScaleProps &t = TemplateOf<PMZXScaleProps>(this);
  // The count reaches 0 at the end of the last cycle, so the act stops one frame later. A negative
  // count is never decremented and so never gets here.
  if (loops == 0) {
    Deactivate(1);
    return;
  }
  if (!o) return;
  if (status == 0) {
    // Applied to the already scaled matrix: m_StartX 2 with m_Steps1 1 runs twice and gives 4
    // times the size. End factors of 0.5 with m_Steps2 1 bring it back.
    o->mtx.m_Value.Scale(t.m_StartX, t.m_StartY, t.m_StartZ);
    o->InvalidatePos();
    if (counter == (int32_t)t.m_Steps1) {
      status = 1;
      counter = 0;
    } else {
      counter++;
    }
  }
  // Not an else branch: the frame that sets status to 1 also applies the end factors. With both
  // step counts at 1, a cycle therefore takes 3 frames, not 4.
  if (status == 1) {
    o->mtx.m_Value.Scale(t.m_EndX, t.m_EndY, t.m_EndZ);
    o->InvalidatePos();
    if (counter == (int32_t)t.m_Steps2) {
      status = 0;
      counter = 0;
      if (loops >= 1) loops--;
    } else {
      counter++;
    }
  }
}

// --- picture step ---------------------------------------------------------------------------

void PLCD::OnActivate() {
  frames = TemplateOf<PLCDProps>(this).m_Frames;
  showpic = 1;
}

void PLCD::Execute() {
  const PLCDProps &t = TemplateOf<PLCDProps>(this);
  // The flag limits the send to one per activation. It comes before the frame test, so even
  // m_Frames 0 sends its picture before handing over.
  if (showpic == 1) {
    GameTrace("picture %d%s", (int)t.m_Picnum, kxTrembo ? "" : " (no receiver)");
    KXTremboSend(t.m_Picnum);
    showpic = 0;
  }
  // Tested before the decrement: m_Frames 2 is seen as 2, 1, 0, and the third frame hands over.
  if (frames < 1) HandOver(this, t.m_Next);
  frames--;
}

// --- placement and motion -------------------------------------------------------------------

namespace {

// Radians per degree; 90 degrees become about 1.5708.
constexpr float kDegree = 0.017453277f;

// dst's local position row and rotation become src's.
void Follow(VKBrick *dst, VKBrick *src) {
  // Passes on only the position and the angles, not src's scale. As elsewhere here, the direct
  // change to mtx is followed by InvalidatePos.
  float ax = 0, ay = 0, az = 0;
  src->mtx.m_Value.GetRotation(ax, ay, az);
  dst->mtx.m_Value.t = src->mtx.m_Value.t;
  dst->mtx.m_Value.SetRotation(ax, ay, az);
  dst->InvalidatePos();
}

}  // namespace

void PMove::OnActivate() { loop = TemplateOf<PMoveProps>(this).m_Loop; }

void PMove::Execute() {
  const PMoveProps &t = TemplateOf<PMoveProps>(this);
  VKBrick *owner = GetOwner();
  switch ((int32_t)t.m_Type) {
    case 0:
      if (owner) {
        VKMatrix &m = owner->mtx.m_Value;
        // Read before SetRotation rewrites the axes, and put back afterwards; read later, it would
        // no longer be the owner's former scale.
        const float s = m.GetScale();
        m.t.x = t.m_X;
        m.t.y = t.m_Y;
        m.t.z = t.m_Z;
        m.SetRotation(t.m_RX * kDegree, t.m_RY * kDegree, t.m_RZ * kDegree);
        m.Scale(s);
        owner->InvalidatePos();
      }
      GameTrace("move %d places %d", (int)m_nID, owner ? (int)owner->m_nID : 0);
      Deactivate(1);
      break;
    case 1:
    case 2:
    case 4: {
      // Type 4 ignores m_Object and takes the player. If either brick is missing nothing moves,
      // but the act still deactivates.
      VKBrick *other = t.m_Type == 4 ? trZuvo : TRBrickOf(t.m_Object);
      if (owner && other) {
        if (t.m_Type == 2)
          Follow(other, owner);
        else
          Follow(owner, other);
      }
      GameTrace("move %d type %d: %d and %d", (int)m_nID, (int)t.m_Type, owner ? (int)owner->m_nID : 0,
                other ? (int)other->m_nID : 0);
      Deactivate(1);
      break;
    }
    case 3:
    case 5:
      if (owner) {
        VKMatrix &m = owner->mtx.m_Value;
        float ax = 0, ay = 0, az = 0;
        // The angles are read back from the matrix each frame and the step is added, so m_X 0.5
        // over 10 frames moves the owner 5 units from wherever it stood.
        m.GetRotation(ax, ay, az);
        m.t.x += t.m_X;
        m.t.y += t.m_Y;
        m.t.z += t.m_Z;
        m.SetRotation(ax + t.m_RX * kDegree, ay + t.m_RY * kDegree, az + t.m_RZ * kDegree);
        owner->InvalidatePos();
        // The type test comes first, so type 3 never counts down and runs until something else
        // stops it. The decrement precedes the comparison: m_Loop 3 gives three frames, and 0
        // still gives one.
        if (t.m_Type == 5 && --loop <= 0) {
          GameTrace("move %d done", (int)m_nID);
          Deactivate(1);
        }
      }
      break;
    default:
      break;
  }
}
