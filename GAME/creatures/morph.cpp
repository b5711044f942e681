// The player's transformation: the form control acts, the sparkle effect
// and the ability stars.
#include "GAME/creatures/morph.h"

#include <cmath>
#include <map>
#include <utility>

#include "GAME/core/creaturekit.h"
#include "GAME/core/zuvogame.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vk3dsprite.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkmoving.h"
#include "VK/vkrender.h"
#include "VK/vksfx.h"
#include "VK/vkskel.h"

// These four instances are what GetActFactory and Factory return, and their m_nType is the key for
// the type tests in Writable, TRActOf and TRActAs below.
DolphCtrl2Factory DolphCtrl2FactoryInstance("DolphCtrl2", VKBrick::Factory);
DolphCtrl3Factory DolphCtrl3FactoryInstance("DolphCtrl3", VKBrick::Factory);
MorphEffectFactory MorphEffectFactoryInstance("MorphEffect", VKBrick::Factory);
ShowMorphAbilityFactory ShowMorphAbilityFactoryInstance("ShowMorphAbility", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(DolphCtrl2, TR_DOLPHCTRL_FIELDS)
VK_PROP_TEMPLATE_FLAGS(DolphCtrl2, VKPropID, m_InitSpeed, 0)  // an id descriptor over a real
VK_PROP_TEMPLATE(DolphCtrl2, VKPropInt, m_Time)
VK_REGISTER_TEMPLATE_FIELDS(DolphCtrl3, TR_DOLPHCTRL_FIELDS)
VK_PROP_TEMPLATE_FLAGS(DolphCtrl3, VKPropID, m_InitSpeed, 0)
VK_REGISTER_TEMPLATE_FIELDS(DolphCtrl3, DOLPHCTRL3_FIELDS)
VK_PROP(DolphCtrl3, VKPropResource, m_Morph)
VK_REGISTER_TEMPLATE_FIELDS(MorphEffect, TR_MORPHEFFECT_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(ShowMorphAbility, TR_SHOWABILITY_FIELDS)

ShowMorphAbilityProps::ShowMorphAbilityProps() { TR_SHOWABILITY_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *DolphCtrl2::GetActFactory() { return &DolphCtrl2FactoryInstance; }
VKActFactory *DolphCtrl2::Factory() { return &DolphCtrl2FactoryInstance; }
VKActFactory *DolphCtrl3::GetActFactory() { return &DolphCtrl3FactoryInstance; }
VKActFactory *DolphCtrl3::Factory() { return &DolphCtrl3FactoryInstance; }
VKActFactory *MorphEffect::GetActFactory() { return &MorphEffectFactoryInstance; }
VKActFactory *MorphEffect::Factory() { return &MorphEffectFactoryInstance; }
VKActFactory *ShowMorphAbility::GetActFactory() { return &ShowMorphAbilityFactoryInstance; }
VKActFactory *ShowMorphAbility::Factory() { return &ShowMorphAbilityFactoryInstance; }

// Shared by the effects of the class as a lock: set once a start has succeeded, cleared by that
// effect's OnDeactivate or by the level reset. While it is 1, another MorphEffect turns itself off
// on activation.
int32_t MorphEffect::m_OnMorph = 0;

namespace {

// 2 degrees: the steering step of a full stick.
constexpr float kStickTurn = 0.03490658f;
// Depth above which a form counts as surfaced.
constexpr float kSurface = -1.25f;
// The pulse curve of the morph-animated form.
constexpr float kPulse = 0.12564f;
// The sprite render bit the sparkles draw with.
constexpr int32_t kSparkleRender = 0x800000;

// A writable template of the act's class, or null.
template <class Props>
Props *Writable(const VKAct *act, const VKActFactory &f) {
  // The type test guards the static cast, and a factory type of 0 never matches. The result is the
  // template itself, not a copy, so a value written through it is still there at the next
  // activation.
  VKActProps *t = act->GetProps();
  return t && f.m_nType && t->IsDerivedFrom(f.m_nType) ? static_cast<Props *>(t) : nullptr;
}

VKModel *ModelOf(VKBrick *b) {
  return b && b->IsDerivedFrom(VKModel::Factory()->m_nType) ? static_cast<VKModel *>(b) : nullptr;
}

VKModel *ModelOfID(int32_t id) { return ModelOf(TRBrickOf(id)); }

// A missing model or mesh counts as 0 vertices, so one comparison with the needed count also
// covers null.
int32_t MeshVerts(VKModel *m) {
  VKMesh *mesh = m ? m->GetMesh() : nullptr;
  return mesh ? mesh->GetNumVert() : 0;
}

VKVect Pos(const VKMatrix &m) { return VKVect{m.t.x, m.t.y, m.t.z, 0}; }

// Writes the matrix relative to the parent and then invalidates the position. Code below that
// edits a matrix in place makes the same InvalidatePos call itself, and new code that moves a
// brick must do so too.
void SetLocal(VKBrick *b, const VKMatrix &m) {
  b->mtx.m_Value = m;
  b->InvalidatePos(0);
}

// The stick value of an axis: a dead zone of 4096 around 0, then the rest
// of the range to 1, the sign turned over.
float StickOf(int a) {
  // The dead zone is subtracted from the reading, so the value starts from 0 at its edge instead
  // of jumping. For example 10240 gives -(10240 - 4096) / 12288 = -0.5, and -16384 gives 1.
  if (a >= -4096 && a <= 4096) return 0.0f;
  return a > 4096 ? -(float)(a - 4096) / 12288.0f : -(float)(a + 4096) / 12288.0f;
}

VKInput *FirstInput() { return vkpGame ? vkpGame->GetInput(0) : nullptr; }

uint32_t Buttons() {
  VKInput *in = FirstInput();
  return in ? in->GetButton() : 0u;
}

// A value moved 0.01 toward 0 from either side.
float TowardZero(float v) {
  // The step is fixed, so the result settles within 0.01 of 0 and need not land on it: 0.025
  // becomes 0.015, then 0.005, then -0.005.
  if (v > 0) return v - 0.01f;
  if (v < 0) return v + 0.01f;
  return v;
}

// The rotation (pitch, heading, roll) as a matrix without translation.
VKMatrix Rotation(VKAngle a, VKAngle b, VKAngle g) {
  VKMatrix r;
  r.MakeIdentity();
  r.SetRotation(a, b, g);
  return r;
}

// A sprite facing the camera from point p of frame F.
void DrawFacing(VK3dSprite *sprite, VKBrick *camera, const VKVect &p, const VKVect &centre, const VKMatrix &F) {
  // The facing angles come from the line between p + centre and the camera, while the placement
  // comes from p carried through F. Callers must therefore pass a centre that belongs to the same
  // frame. Without a camera the sprite keeps F's own orientation.
  VKMatrix m;
  m.MakeIdentity();
  if (camera) {
    VKVect d = Pos(camera->GetAbsMatrix()) - (p + centre);
    float pitch = 0, heading = 0;
    d.GetAngle(pitch, heading);
    m.YRot(heading);
    m.XRot(pitch);
  }
  m.t = VKVect{p.x, p.y, p.z, 1};
  VKMatrix w;
  w.Multiply(m, F);
  sprite->Render(w);
}

// The consumed template values of the control acts as the level had them,
// by template id.
std::map<int32_t, std::pair<float, int32_t>> &LevelCopies() {
  // DolphCtrl2 counts m_InitSpeed and m_Time down inside its template. The first value of each
  // pair is the initial speed, the second the time.
  static std::map<int32_t, std::pair<float, int32_t>> copies;
  return copies;
}

}  // namespace

void TRMorphLevelReset() {
  // An effect cut short by a level change could leave the lock at 1, and later effects would then
  // refuse to start. The copies go as well, because they are keyed by template id and would
  // otherwise be written over another level's template with the same id.
  MorphEffect::m_OnMorph = 0;
  LevelCopies().clear();
}

static ZuvoLevelReset morphLevelReset(TRMorphLevelReset);

// --- the control acts --------------------------------------------------------------

void TRFormCtrl::RestoreConsumed() {
  // The first activation with a template records its values, later ones write them back. A form
  // with m_Time 600 thus gets 600 again the second time, although the first run counted it down.
  // It must run before OnActivate reads the initial speed.
  DolphCtrl2Props *t = Writable<DolphCtrl2Props>(this, DolphCtrl2FactoryInstance);
  if (!t) return;
  auto &copies = LevelCopies();
  auto it = copies.find(t->GetID());
  if (it == copies.end()) {
    copies.emplace(t->GetID(), std::make_pair((float)t->m_InitSpeed, (int32_t)t->m_Time));
    return;
  }
  t->m_InitSpeed = it->second.first;
  t->m_Time = it->second.second;
}

bool TRFormCtrl::Setup(bool retarget) {
  // Each of the three things taken adds 1 to m_Counter, so 3 means the setup is complete. A call
  // that finds something missing returns false and keeps what it has, and the next frame goes on
  // from there. DolphCtrl2 counts on past 3 for its glide, which this test allows.
  if (m_Counter >= 3) return true;
  if (!pCamera) {
    if (!trZuvoCameraControl) return false;
    pCamera = trZuvoCameraControl;
    // The old target is saved before it is overwritten, and End puts it back. The pCamera test
    // above keeps a later call from saving the form itself as the original target.
    m_origTarget = (int32_t)trZuvoCameraControl->m_idTarget;
    if (retarget) {
      VKBrick *parent = m_pModel ? m_pModel->GetParent() : nullptr;
      trZuvoCameraControl->m_idTarget = parent ? parent->GetID() : 0;
    } else {
      // DolphCtrl3 moves the active camera itself, so the camera control is switched off here and
      // activated again after End.
      trZuvoCameraControl->Deactivate(1);
    }
    m_Counter++;
  }
  if (!pZuvoModel) {
    // An id of 0 stands for the player's current model. The model is deactivated so that it does
    // not show together with the form.
    const int32_t id = ZuvoModelID();
    VKBrick *m = id ? TRBrickOf(id) : TRPlayerModel();
    if (!m) return false;
    pZuvoModel = m;
    m->Deactivate();
    m_Counter++;
  }
  if (!pBuble) {
    VKBrick *b = TRBrickOf(BubleID());
    if (!b) return false;
    pBuble = b;
    b->Deactivate();
    m_Counter++;
  }
  return true;
}

void TRFormCtrl::ReadStick() {
  VKInput *in = FirstInput();
  // Without an input device the axes read 0, as a centred stick would. The flag test after this
  // turns over the first two axes and leaves rRL alone.
  rLR = in ? StickOf(in->GetAnalog(0)) : 0.0f;
  rUD = in ? StickOf(in->GetAnalog(1)) : 0.0f;
  rRL = in ? StickOf(in->GetAnalog(2)) : 0.0f;
  if (trZuvoAct && (trZuvoAct->m_flags & 0x800)) {
    rLR = -rLR;
    rUD = -rUD;
  }
}

bool TRFormCtrl::End(bool ctrl2) {
  // Gives back what Setup took, then starts the effect in the return direction. The result is true
  // when the effect took over and false when there was none. In both cases the control act is
  // deactivated, so a caller must not go on with its frame as if the form were still active.
  VKAct *effect = TRActOf(MorphEffectID(), MorphEffectFactoryInstance.m_nType);
  if (pZuvoModel) pZuvoModel->Activate();
  if (pBuble) pBuble->Activate();
  if (TRDaroderCamera *cam = pCamera) {
    cam->m_idTarget = (int32_t)m_origTarget;
    if (ctrl2) {
      cam->m_State = 0;
      cam->m_Blocking = 0;
    }
  }
  if (!effect) {
    // With no effect to send CTL1 at its end, control has to be handed back here, or the player
    // would stay without it.
    if (trZuvoAct) trZuvoAct->m_GiftMorph = 0;
    TRSendPlayer(TRMSG_CTL1);
    TRTrace("%s %d: no transformation effect: control handed back", GetActFactory()->GetClassName(), (int)GetID());
    Deactivate(1);
    return false;
  }
  // Both values must be set before Activate, because the effect's OnActivate reads them at once:
  // m_Transform 1 selects the way back, and a nonzero m_GiftMorph passes the test that otherwise
  // demands m_Ability.
  if (trZuvoAct) trZuvoAct->m_GiftMorph = 1;
  if (MorphEffectProps *t = Writable<MorphEffectProps>(effect, MorphEffectFactoryInstance)) t->m_Transform = 1;
  // The control act is still active at this point. That does not stop the effect, since its test
  // for a running control act applies to direction 0.
  effect->Activate(1);
  Deactivate(1);
  return true;
}

// These small overrides let the shared Setup and End read the ids from the template of the
// concrete class.
int32_t DolphCtrl2::MorphEffectID() const {
  return VKTemplateOf<DolphCtrl2Props>(this, DolphCtrl2FactoryInstance).m_MorphEffect;
}
int32_t DolphCtrl2::ZuvoModelID() const {
  return VKTemplateOf<DolphCtrl2Props>(this, DolphCtrl2FactoryInstance).m_ZuvoModel;
}
int32_t DolphCtrl2::BubleID() const { return VKTemplateOf<DolphCtrl2Props>(this, DolphCtrl2FactoryInstance).m_Buble; }
int32_t DolphCtrl3::MorphEffectID() const {
  return VKTemplateOf<DolphCtrl3Props>(this, DolphCtrl3FactoryInstance).m_MorphEffect;
}
int32_t DolphCtrl3::ZuvoModelID() const {
  return VKTemplateOf<DolphCtrl3Props>(this, DolphCtrl3FactoryInstance).m_ZuvoModel;
}
int32_t DolphCtrl3::BubleID() const { return VKTemplateOf<DolphCtrl3Props>(this, DolphCtrl3FactoryInstance).m_Buble; }

namespace {
// Binds the form's moving part to move its parent, without rotation.
void BindMover(VKBrick *model) {
  // The moving part belongs to the model but moves the parent, which is the brick whose matrix the
  // Execute methods turn. A model without a parent is left unbound.
  VKMovingPart *mp = model ? model->GetMovingPart() : nullptr;
  if (!mp || !model->GetParent()) return;
  mp->MovingInit(model, model->GetParent(), VKVect{}, VKVect{}, VKMM_MOVING);
  mp->SetMMFlag(VKMM_NOROT);
}

// A DolphCtrl2 template's initial speed: the 32 bits as a float.
float InitSpeedOf(const DolphCtrl2Props &t) { return t.m_InitSpeed.m_Value; }
}  // namespace

void DolphCtrl2::OnActivate() {
  // Comes first because m_Speed below is taken from the template value it restores.
  RestoreConsumed();
  m_pModel = GetOwner();
  VKBrick *parent = m_pModel ? m_pModel->GetParent() : nullptr;
  if (m_pModel) {
    TRSendPlayer(TRMSG_CTL0);
    if (VKSkeletonModel *skel = VKSkeletonModelOf(m_pModel)) {
      skel->m_rpFract = 0;
      skel->m_npKey2 = 0;
      skel->BeginSkel();
    }
    // The form starts exactly where the player is. This must precede the GetRotation call further
    // down, which reads the angles from the new matrix.
    if (parent && trZuvo) SetLocal(parent, trZuvo->GetAbsMatrix());
    m_pModel->ClrFlag(VKF_DELETE | VKF_HIDDEN);
  }
  BindMover(m_pModel);
  // Clearing the counter and the three pointers makes Setup take the camera, the model and the
  // bubble again for this activation.
  m_Counter = m_Counter2 = 0;
  pCamera = nullptr;
  pZuvoModel = nullptr;
  pBuble = nullptr;
  const DolphCtrl2Props &t = VKTemplateOf<DolphCtrl2Props>(this, DolphCtrl2FactoryInstance);
  m_Speed = InitSpeedOf(t);
  m_Alfa = m_Beta = m_Gamma = 0;
  if (parent) parent->mtx.m_Value.GetRotation(m_Alfa, m_Beta, m_Gamma);
  m_Phase = 3;
  m_PhaseInc = 0;
  m_Collided = m_IdleFrame = 0;
  if (trZuvoCameraControl) {
    trZuvoCameraControl->m_State = 1;
    trZuvoCameraControl->m_Blocking = 0;
  }
  // The movie flag is off while the form is active, and OnDeactivate sets it again.
  if (vkpGame) vkpGame->ClrFlag(VKGAME_MOVIE);
}

void DolphCtrl2::OnDeactivate() {
  if (vkpGame) vkpGame->SetFlag(VKGAME_MOVIE);
}

void DolphCtrl2::Execute() {
  if (!Setup(true)) return;
  // Sent on each frame that gets past the setup, so the player's air is topped up while
  // transformed.
  TRSendAmount(trZuvo, TRMSG_AIRF, 5.0f);
  DolphCtrl2Props *t = Writable<DolphCtrl2Props>(this, DolphCtrl2FactoryInstance);
  const float init = t ? InitSpeedOf(*t) : 0.0f;
  VKBrick *model = m_pModel;
  VKBrick *parent = model ? model->GetParent() : nullptr;
  // 2: the stick, ignored while the form glides in.
  if (init != 0.0f && m_Counter >= 3 && m_Counter < 46) {
    // With a nonzero initial speed the stick is ignored while m_Counter goes from 3 to 45, which
    // is 43 frames. With an initial speed of 0 the stick works at once.
    rUD = rLR = rRL = 0;
    m_Counter++;
  } else {
    ReadStick();
  }
  m_Alfa = rUD * kStickTurn;
  m_Beta = rLR * kStickTurn;
  m_Gamma = 0;
  // 3: speed.
  if (++m_Counter2 >= 11) {
    // Speed stays unchanged by the button for the first ten frames. A nonzero m_Time also disables
    // the button, so a timed form can only lose speed. Below 0.1 both gain and loss are gentler.
    if ((Buttons() & 1) && !(t && t->m_Time != 0)) {
      m_Speed += m_Speed < 0.1f ? 0.005f : 0.02f;
      m_PhaseInc += 0.075f;
    } else {
      m_Speed -= m_Speed < 0.1f ? 0.0025f : 0.03f;
      m_PhaseInc -= 0.05f;
    }
  }
  m_Speed = std::fmin(std::fmax(m_Speed, 0.0f), 0.5f);
  if (t && m_Speed < InitSpeedOf(*t)) {
    // The initial speed acts as a floor that sinks by 0.01 each time it is reached. From 0.3 the
    // speed falls to 0.27, is raised to 0.3 and the floor becomes 0.29; next frame it falls to
    // 0.27 again and is raised to 0.29. The glide thus slows by 0.01 a frame instead of 0.03.
    // Coming after the clamp, the floor may also hold a speed above 0.5.
    m_Speed = InitSpeedOf(*t);
    t->m_InitSpeed = InitSpeedOf(*t) - 0.01f;
  }
  m_PhaseInc = std::fmin(std::fmax(m_PhaseInc, 0.0f), 1.0f);
  if (!parent) return;
  // 4: turn.
  const VKMatrix M = parent->mtx.m_Value;
  if (rUD == 0 && rLR == 0) {
    // From the second frame without steering, roll is turned back by 0.05 radians a frame. A roll
    // within 0.05 of level is left alone, which keeps the correction from swinging from side to
    // side.
    if (++m_IdleFrame >= 2) {
      float ax = 0, ay = 0, az = 0;
      M.GetRotation(ax, ay, az);
      m_Gamma = az > 0.05f ? -0.05f : az < -0.05f ? 0.05f : 0.0f;
      m_Alfa = m_Beta = 0;
    }
  } else {
    m_IdleFrame = 0;
  }
  // M is a copy of the old matrix, so the product can be written back to its own source. The step
  // rotation is the first operand, which turns the form about its own axes and not those of the
  // world.
  parent->mtx.m_Value.Multiply3x3(Rotation(m_Alfa, m_Beta, m_Gamma), M);
  parent->InvalidatePos(0);
  // 5: move with collision.
  VKVect fwd{0, 0, -0.5f, 0};
  parent->mtx.m_Value.Trf3x3(fwd, fwd);
  // The forward vector has length 0.5, so at the top speed of 0.5 the form moves 0.25 units a
  // frame. SetSpeed takes this times the frame rate, and the moving part then makes the step with
  // collision.
  m_vPos = fwd * m_Speed;
  if (VKMovingPart *mp = model->GetMovingPart()) {
    mp->StepInit();
    mp->SetSpeed(m_vPos * vkActFrameRate);
    mp->Step();
  }
  // 6: the player rides along (or the form follows the player in the air).
  if (trZuvo) {
    // Normally the player is copied onto the form after the move. With m_AirFlg set the direction
    // is reversed: the player's own motion leads and the step just made is overwritten.
    if (!trZuvoAct || trZuvoAct->m_AirFlg == 0)
      SetLocal(trZuvo, parent->mtx.m_Value);
    else
      SetLocal(parent, trZuvo->mtx.m_Value);
    parent->InvalidatePos(0);
  }
  // 7: animation.
  m_Phase += m_Speed == 0 ? 0.075f : 3.0f * m_PhaseInc;
  // The animation is a loop of 32 frames. Subtracting 32 instead of resetting to 0 keeps the
  // fraction, so the motion stays even.
  if (m_Phase > 32) m_Phase -= 32;
  if (VKSkeletonModel *skel = VKSkeletonModelOf(model)) {
    skel->InterpolateTime(0, 32, m_Phase);
    skel->SetMatrices();
    skel->SetVertices();
  }
  // 8: the end.
  if (TRActor *pa = TRPlayerActor(); pa && pa->m_depth > kSurface) m_Collided = 2;
  // Value 2 (surfaced) ends the form at once. Value 1 (collision or time over) waits until the
  // animation is between 2.5 and 3.5, around the frame 3 at which the form began.
  if (m_Collided == 2 || m_Collided == 3 || (m_Collided == 1 && m_Phase >= 2.5f && m_Phase <= 3.5f)) {
    VKAct *effect = TRActOf(MorphEffectID(), MorphEffectFactoryInstance.m_nType);
    if (effect && effect->IsOnFlag(VKF_ACTIVE)) {
      // A running effect holds the lock and would refuse a new start. Value 3 remembers the wish
      // to end, so the test is repeated each frame until the effect is over.
      m_Collided = 3;
    } else {
      End(true);
      return;
    }
  }
  // 9: time.
  if (t && t->m_Time > 0) {
    // The count lives in the template. A start value of 600 reaches 1 after 599 frames and asks
    // for the end, while 0 from the start means no time limit.
    t->m_Time = t->m_Time - 1;
    if (t->m_Time == 1) m_Collided = 1;
  }
  // 10: collision of the form's attack primitives.
  if (vkpGame && vkpGame->CheckColliAttacking(model, 0x40000, VKCOLI_SEARCH, 14)) m_Collided = 1;
}

void DolphCtrl3::OnActivate() {
  m_pModel = GetOwner();
  m_pModelParent = m_pModel ? m_pModel->GetParent() : nullptr;
  pRes = dynamic_cast<VKCompMorphAnim *>(m_Morph.m_ID.GetRes());
  VKModel *model = ModelOf(m_pModel);
  if (pRes && model) {
    // BeginMorph must be paired with the EndMorph in OnDeactivate. If the resource or the model is
    // missing, pRes becomes null, which skips both that call and the Morph call in Execute.
    pRes->BeginMorph(model, &AnimInfo);
    VKAnimSeqLength(pRes, 0, SeqLen);
  } else {
    pRes = nullptr;
  }
  if (m_pModel) TRSendPlayer(TRMSG_CTL0);
  BindMover(m_pModel);
  m_Phase = 0;
  m_RealPhase = m_PhaseInc = m_Speed = 0;
  pCamera = nullptr;
  pBuble = nullptr;
  // Taken again too, so that a second transformation hides the dolphin
  // model again (kept, the setup would skip it and show the dolphin over
  // the form).
  pZuvoModel = nullptr;
  m_Counter = 0;
  m_pRealCamera = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  m_CamAngle = 0;
  m_Cax = m_Cay = 0;
  if (m_pRealCamera && m_pModelParent) {
    // The vector runs from the form to the camera, so the orbit begins on the side where the
    // camera already stands and does not jump round.
    VKVect d = Pos(m_pRealCamera->mtx.m_Value) - Pos(m_pModelParent->mtx.m_Value);
    d.GetAngle(m_Cax, m_Cay);
  }
  m_Collided = 0;
  if (vkpGame) vkpGame->ClrFlag(VKGAME_MOVIE);
}

void DolphCtrl3::OnDeactivate() {
  if (pRes) pRes->EndMorph(&AnimInfo);
  // Cleared so that a second deactivation does not end the same morph twice.
  pRes = nullptr;
  if (vkpGame) vkpGame->SetFlag(VKGAME_MOVIE);
}

void DolphCtrl3::Execute() {
  if (!Setup(false)) return;
  TRActor *pa = TRPlayerActor();
  // Renewed each frame while the form is active, and set to 1 when it ends.
  if (pa) pa->m_Invisible = 10;
  TRSendAmount(trZuvo, TRMSG_AIRF, 5.0f);
  const DolphCtrl3Props &t = VKTemplateOf<DolphCtrl3Props>(this, DolphCtrl3FactoryInstance);
  ReadStick();
  // The third stick axis turns the orbit angle of the camera, not the form.
  m_Cay -= rRL * 0.05f;
  const uint32_t b = Buttons();
  if (b & 1) {
    m_Speed = std::fmin(m_Speed + 0.025f, 0.5f);
    m_PhaseInc += 0.25f;
  }
  if (b & 2) {
    m_Speed = std::fmax(m_Speed - 0.025f, -0.5f);
    m_PhaseInc -= 0.25f;
  }
  VKBrick *parent = m_pModelParent;
  if (!parent) return;
  // 4: attitude levels out; 5: the pulse.
  parent->mtx.m_Value.GetRotation(m_Alfa, m_Beta, m_Gamma);
  m_Alfa = TowardZero(m_Alfa);
  m_Gamma = TowardZero(m_Gamma);
  // Taken before the vertical move and the levelling, so a collision can restore both position and
  // rotation of the frame's start.
  const VKMatrix before = parent->mtx.m_Value;
  // The curve drives the form along y from frame 26 on. It is about 0.13 at frame 26, reaches
  // nearly 1 between 37 and 38 and is back near 0 at 50, so the push comes in one swell.
  const float pulse = std::sin((float)(m_Phase - 25) * kPulse);
  if (m_Phase >= 26) parent->mtx.m_Value.t.y += pulse * m_Speed;
  parent->mtx.m_Value.ClearRotation();
  parent->mtx.m_Value.SetRotation(m_Alfa, m_Beta, m_Gamma);
  parent->InvalidatePos(0);
  // 6: a collision undoes this frame's move.
  if (vkpGame && vkpGame->CheckColliAttacking(m_pModel, 1, VKCOLI_SEARCH, 14)) {
    // The collision also marks the form as collided, so this same Execute ends it further down,
    // from the restored position.
    m_Speed = 0;
    SetLocal(parent, before);
    m_Collided = 1;
  }
  // 7: the player rides along.
  if (trZuvo) {
    const VKVect &p = parent->mtx.m_Value.t;
    // Only the position is passed on; the player keeps its own rotation.
    trZuvo->mtx.m_Value.t = VKVect{p.x, p.y, p.z, trZuvo->mtx.m_Value.t.w};
    trZuvo->InvalidatePos(0);
  }
  // 8: the orbiting camera.
  if (VKBrick *cam = m_pRealCamera) {
    const VKVect P = Pos(parent->GetAbsMatrix());
    VKVect dir{0, 0, 1, 0};
    dir.RotY(m_Cay);
    const VKVect target = P + dir * (float)t.m_CamDist;
    VKVect c = Pos(cam->mtx.m_Value);
    // The camera covers the share m_CamSpeedRatio of the remaining way each frame, so it trails
    // the form smoothly. A ratio of 1 would put it on the target at once.
    c = c + (target - c) * (float)t.m_CamSpeedRatio;
    // The vertical shift is largest before the pulse and vanishes at its peak, where 1 - pulse is
    // 0. It is applied before LookAt, so the form stays in the centre of view.
    c.y -= m_Phase >= 26 ? (1.0f - pulse) * m_Speed : m_Speed;
    VKMatrix &cm = cam->mtx.m_Value;
    cm.ClearRotation();
    cm.t = VKVect{c.x, c.y, c.z, cm.t.w};
    cm.LookAt(P - c);
    cam->InvalidatePos(0);
  }
  // 9: animation.
  if (m_PhaseInc > 0.5f) m_PhaseInc -= 0.01f;
  else if (m_PhaseInc < -0.5f) m_PhaseInc += 0.01f;
  m_PhaseInc = std::fmin(std::fmax(m_PhaseInc, -2.0f), 2.0f);
  m_RealPhase += m_PhaseInc;
  // The loop can run either way: past the end it restarts at 0, and below 0 it continues from the
  // last frame, SeqLen - 1.
  if (m_RealPhase >= (float)SeqLen) m_RealPhase = 0;
  if (m_RealPhase < 0) m_RealPhase = (float)(SeqLen - 1);
  if (!(b & 3)) {
    // Without either button the speed drifts to rest. The last 0.01 is cut to 0, since another
    // step could change its sign.
    if (std::fabs(m_Speed) <= 0.01f) m_Speed = 0;
    else m_Speed += m_Speed > 0 ? -0.01f : 0.01f;
  }
  m_Phase = (int32_t)m_RealPhase;
  if (pRes) pRes->Morph(&AnimInfo, 0, m_Phase);
  // 10: the end.
  if ((pa && pa->m_depth > kSurface) || m_Collided) {
    TRDaroderCamera *cam = pCamera;
    // End reactivates the model and bubble and restores the camera's target, so the camera control
    // is activated after it and starts with the right target.
    const bool handed = End(false);
    if (cam) cam->Activate(1);
    if (pa) pa->m_Invisible = 1;
    (void)handed;
  }
}

// --- the effect ---------------------------------------------------------------------

MorphEffect::~MorphEffect() { FreeSparkles(); }

void MorphEffect::FreeSparkles() {
  delete[] m_pBumm;
  delete[] m_pBumm2;
  m_pBumm = m_pBumm2 = nullptr;
}

void MorphEffect::PlaceMagnet() {
  if (!pCameraMagnet || !m_pFRModel) return;
  // The same distance is used on all three axes of the model, then turned by the model's rotation,
  // so the magnet keeps its place relative to the body as it turns.
  const float g = VKTemplateOf<MorphEffectProps>(this, MorphEffectFactoryInstance).m_CameraMagnetDist;
  const VKMatrix &w = m_pFRModel->GetAbsMatrix();
  VKVect off{g, g, g, 0};
  w.Trf3x3(off, off);
  pCameraMagnet->mtx.m_Value.t = VKVect{w.t.x + off.x, w.t.y + off.y, w.t.z + off.z, pCameraMagnet->mtx.m_Value.t.w};
  pCameraMagnet->InvalidatePos(0);
}

void MorphEffect::OnActivate() {
  // Also clears arrays left from an earlier start, so the allocation below does not leak them.
  FreeSparkles();
  // While this is negative, OnRender draws nothing and OnDeactivate leaves the lock and the player
  // alone. It takes the real direction only after the last check has passed.
  m_Dir = -1;  // not started
  if (m_OnMorph == 1) {
    Deactivate(0);
    return;
  }
  MorphEffectProps *tp = Writable<MorphEffectProps>(this, MorphEffectFactoryInstance);
  if (!tp) {
    TRRefuse(this, "no template");
    return;
  }
  const MorphEffectProps &t = *tp;
  const int32_t d = t.m_Transform;
  VKModel *real = t.m_RealFID ? ModelOfID(t.m_RealFID) : ModelOf(TRPlayerModel());
  if (!real) {
    TRRefuse(this, "no dolphin model");
    return;
  }
  // Direction 0 leads from the dolphin to the form. A dolphin already faded to 0 has made that
  // change, so there is nothing to start.
  if (d == 0 && real->m_ModelAlpha == 0.0f) {
    Deactivate(1);
    return;
  }
  // What the effect needs, checked before it takes anything from the player.
  VKModel *first = ModelOfID(t.m_FirstID), *other = ModelOfID(t.m_OtherID), *sphere = ModelOfID(t.m_SphereID);
  VKModel *form = ModelOfID(t.m_RealOID);
  VKBrick *sprite = TRBrickOf(t.m_SpriteID, VK3dSpriteFactoryInstance.m_nType);
  VKBrick *fx = TRBrickOf(t.m_FxSphereID);
  if (!first || !other || !sphere || !form || !form->GetParent() || !sprite || !fx) {
    TRRefuse(this, "a sparkle mesh, the form, the sprite or the sphere is missing");
    return;
  }
  // The loop below reads the vertices 0 to 491 of each of the three meshes without further tests,
  // so this count must hold. It also rejects a model without a mesh.
  if (MeshVerts(first) < kSparkles || MeshVerts(other) < kSparkles || MeshVerts(sphere) < kSparkles) {
    TRRefuse(this, "a sparkle mesh has fewer than 492 vertices");
    return;
  }
  TRSendPlayer(TRMSG_IDL0);
  if (t.m_Ctrl2Act) {
    // A change needs either the ability in the template or m_GiftMorph on the player. End sets the
    // latter, which lets a form return even without the ability.
    if ((!trZuvoAct || trZuvoAct->m_GiftMorph == 0) && t.m_Ability == 0) {
      Deactivate(1);
      return;
    }
    VKAct *ctrl = TRActOf(t.m_Ctrl2Act);
    if (ctrl && ctrl->IsOnFlag(VKF_ACTIVE) && d == 0) {
      Deactivate(1);
      return;
    }
  }
  m_Dir = d;
  m_pFRModel = real;
  m_pORModel = form;
  // L is the mesh of the shape that leaves and E that of the shape that enters, so the code below
  // is the same in both directions.
  VKModel *L = d == 0 ? first : other, *E = d == 0 ? other : first;
  VKMatrix placed;
  if (d == 0) {
    placed = real->GetAbsMatrix();
    // The entering side is placed where the leaving one stands, so the exchange happens on one
    // spot.
    SetLocal(form->GetParent(), placed);
    form->ClrFlag(VKF_DELETE | VKF_HIDDEN);
  } else {
    placed = form->GetParent()->GetAbsMatrix();
    if (real->GetParent()) SetLocal(real->GetParent(), placed);
    real->ClrFlag(VKF_DELETE | VKF_HIDDEN);
  }
  TRPlaySound(t.snd_MorphOut, 0);
  CenterVec = Pos(placed);
  m_NumVert = kSparkles;
  m_pBumm = new TRSparkle[m_NumVert];
  m_pBumm2 = new TRSparkle[m_NumVert];
  VKMesh *lm = L->GetMesh(), *em = E->GetMesh(), *sm = sphere->GetMesh();
  for (int32_t i = 0; i < m_NumVert; i++) {
    const VKVect &l = *lm->GetVertPos(i), &e = *em->GetVertPos(i);
    const VKVect s = *sm->GetVertPos(i) * (float)t.m_SphereRad;
    // Each sparkle is a start point on the enlarged shape and a vector to its point on the sphere.
    // With vertex x 2 and sphere x 5, pos is 2.4 and dir 2.6: scale 0 draws at 2.4, 0.5 at 3.7 and
    // 1 at 5. The first set gathers into the sphere, the second is run backwards to spread into
    // the new shape.
    m_pBumm[i].pos = VKVect{l.x * 1.2f, l.y * 1.2f, l.z * 0.95f, 0};
    m_pBumm2[i].pos = VKVect{e.x * 1.2f, e.y, e.z * 0.95f, 0};
    m_pBumm[i].dir = s - m_pBumm[i].pos;
    m_pBumm2[i].dir = s - m_pBumm2[i].pos;
  }
  // The flight multiplies this value each frame, so it must be above 0 for the sparkles to leave
  // the shape.
  m_AktScale = t.m_ParticleStartSpeed;
  pSprite = static_cast<VK3dSprite *>(sprite);
  pSprite->m_Scale = 0.001f;
  // The bit is added to the setting, so the other render bits of the sprite survive.
  pSprite->m_ExtRenderSetting = (int32_t)pSprite->m_ExtRenderSetting | kSparkleRender;
  pCamera = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  pSphere = fx;
  pSphere->ClrFlag(VKF_DELETE | VKF_HIDDEN);
  VKMatrix sm0;
  sm0.MakeIdentity();
  // Nearly nothing, but not 0: the sphere grows by multiplication, and a scale of 0 could never
  // grow.
  sm0.Scale(3.25e-05f);
  sm0.t = VKVect{CenterVec.x, CenterVec.y, CenterVec.z, 1};
  SetLocal(pSphere, sm0);
  m_Frame = 0;
  m_State = 1;
  if (d == 0) {
    form->m_ModelAlpha = 0;
    real->m_ModelAlpha = 1;
  } else {
    form->m_ModelAlpha = 1;
    form->ClrFlag(VKF_DELETE | VKF_HIDDEN);
    real->m_ModelAlpha = 0;
  }
  TRSendPlayer(TRMSG_CTL0);
  pCameraMagnet = static_cast<TRCamDrawPoint *>(TRBrickOf(t.m_CameraMagnet, TRCamDrawPoint::Factory()->m_nType));
  if (pCameraMagnet) {
    pCameraMagnet->m_Range = 10.0f;
    PlaceMagnet();
  }
  m_State2 = 0;
  if (ShowMorphAbility *show = TRActAs<ShowMorphAbility>(t.m_ShowAbilityAct, ShowMorphAbilityFactoryInstance.m_nType);
      show && show->IsOnFlag(VKF_ACTIVE))
    show->m_Off = 1;
  // The lock is taken last, when no return is left that would leave it set without a running
  // effect.
  m_OnMorph = 1;
  TRTraceDrawn("MorphEffect %d starts, direction %d", (int)GetID(), (int)d);
}

void MorphEffect::OnRender() {
  if (m_Dir < 0 || !m_pBumm) return;
  MorphEffectProps *tp = Writable<MorphEffectProps>(this, MorphEffectFactoryInstance);
  if (!tp || !pSprite || !pSphere || !m_pFRModel || !m_pORModel) return;
  const MorphEffectProps &t = *tp;
  const int32_t d = m_Dir;
  // Repeated on each draw, so control handed back elsewhere during the effect lasts no longer than
  // until the next one.
  TRSendPlayer(TRMSG_CTL0);
  if (d == 1 && trZuvoAct && trZuvoAct->m_nState == 0) {
    trZuvoAct->m_nState = 1;
    trZuvoAct->m_nState2 = 3;
  }
  // 2: frame of reference.
  VKMatrix F;
  if (d == 0) {
    // Taken anew on each draw, so the sparkles and the sphere follow a model that is still moving.
    CenterVec = Pos(m_pFRModel->GetAbsMatrix());
    VKBrick *p = m_pFRModel->GetParent();
    if (p) F = p->GetAbsMatrix();
    else F.MakeIdentity();
  } else {
    F = m_pFRModel->GetAbsMatrix();
    CenterVec = Pos(F);
    if (VKBrick *op = m_pORModel->GetParent()) SetLocal(op, F);
  }
  // 3: phases.
  if (m_State == 1 && m_AktScale > 0.99f) {
    // States run one way: 1 gathers the sparkles, 2 spreads them, 3 shrinks them and 4 ends the
    // effect. The limit 0.99 is met before or at the clamp to 1, and m_Frame restarts so that the
    // later delays count from the spread.
    m_State = 2;
    m_Frame = 0;
    TRPlaySound(t.snd_MorphIn, 0);
    TRTraceDrawn("MorphEffect %d spreads", (int)GetID());
  } else if (m_State == 2 && m_AktScale < 0.01f) {
    // m_Frame is not reset here, so the delay of 5 before the sparkles shrink counts from the
    // start of the spread.
    m_State = 3;
  } else if (m_State == 3 && pSprite->m_Scale <= 0.01f) {
    pSprite->m_Scale = 0.01f;
    m_State = 4;
  }
  // 4: the sparkles.
  if (m_State < 4) {
    const TRSparkle *s = m_State == 1 ? m_pBumm : m_pBumm2;
    for (int32_t i = 0; i < m_NumVert; i++) DrawFacing(pSprite, pCamera, s[i].pos + s[i].dir * m_AktScale, CenterVec, F);
    PlaceMagnet();
  }
  // The drawing above goes on during a pause, so the sparkles stay visible. Flight, counting,
  // growth and fading below stand still.
  if (vkpGame && vkpGame->IsPaused()) return;
  // 6: flight.
  if (m_State == 1) m_AktScale *= (float)t.m_ParticleAccel;
  else if (m_State == 2) m_AktScale /= (float)t.m_ParticleAccel;
  m_AktScale = std::fmin(std::fmax(m_AktScale, 0.0f), 1.0f);
  // 7: counting.
  if (!(d == 0 && trZuvoAct && trZuvoAct->m_AirFlg)) {
    // m_Frame advances on every fourth counted draw, so a limit of 10 means 40 draws. In direction
    // 0 the count stops while the player is in the air, which holds back the steps that wait for
    // it.
    if (m_State2 >= 3) {
      m_State2 = 0;
      m_Frame++;
    } else {
      m_State2++;
    }
  }
  // 8: sparkle size.
  if (m_State == 1 && pSprite->m_Scale < t.m_SpriteMax) pSprite->m_Scale = pSprite->m_Scale + (float)t.m_SpriteInc;
  else if (m_State == 3 && pSprite->m_Scale > 0 && m_Frame >= 5) pSprite->m_Scale = pSprite->m_Scale - (float)t.m_SpriteInc;
  // 9: the sphere brick.
  VKMatrix &sm = pSphere->mtx.m_Value;
  sm.XRot(0.1f);
  sm.YRot(0.2f);
  sm.ZRot(0.3f);
  sm.GetScale(sx, sy, sz);
  // The sphere stays hidden until it is large enough to see, and is hidden again once it has
  // shrunk below the same limit.
  if (sx > 0.005f) pSphere->ClrFlag(VKF_DELETE | VKF_HIDDEN);
  else pSphere->SetFlag(VKF_HIDDEN);
  // The shrinking factor mirrors the growing one: with m_SphereInc 1.05 the sphere grows by 1.05
  // and shrinks by 0.95 a draw.
  if (m_State == 1 && sx < t.m_SphereMax && m_Frame >= 10) sm.Scale(t.m_SphereInc);
  else if (m_State == 2 && sx > 0) sm.Scale(2.0f - (float)t.m_SphereInc);
  sm.t = VKVect{CenterVec.x, CenterVec.y, CenterVec.z, sm.t.w};
  pSphere->InvalidatePos(0);
  // 10: fading.
  VKModel *leaving = d == 0 ? m_pFRModel : m_pORModel;
  VKModel *entering = d == 0 ? m_pORModel : m_pFRModel;
  if (m_State == 1) {
    // From 1 this takes about 20 draws. At 0 the model is also hidden.
    if (leaving->m_ModelAlpha > 0) leaving->m_ModelAlpha -= 0.05f;
    if (leaving->m_ModelAlpha <= 0) {
      leaving->m_ModelAlpha = 0;
      leaving->SetFlag(VKF_HIDDEN);
    }
  } else if (m_State == 2) {
    // The new shape waits 36 counted draws into the spread, then fades in over about ten, so the
    // sparkles arrive first.
    if (m_Frame >= 9) {
      if (entering->m_ModelAlpha < 1) entering->m_ModelAlpha += 0.1f;
      if (entering->m_ModelAlpha >= 1) entering->m_ModelAlpha = 1;
    }
    if (VKBrick *ep = entering->GetParent()) {
      ep->mtx.m_Value.t = VKVect{CenterVec.x, CenterVec.y, CenterVec.z, ep->mtx.m_Value.t.w};
      ep->InvalidatePos(0);
    }
  }
  // 11: the control act takes over.
  if (d == 0 && t.m_Ctrl2Act && t.m_FakeMorph == 0 && m_State == 2 && m_Frame == 1)
    if (VKAct *ctrl = TRActOf(t.m_Ctrl2Act)) ctrl->Activate(1);
  // 12: the end.
  if (m_State == 4) {
    // On the way back the dolphin regains control, and m_Transform returns to 0 so that the next
    // start leads to the form again. In direction 0 nothing is handed back here, since the control
    // act now steers.
    if (d == 1) {
      tp->m_Transform = 0;
      TRSendPlayer(TRMSG_CTL1);
      TRSendPlayer(TRMSG_IDL1);
      if (trZuvoAct) trZuvoAct->m_GiftMorph = 0;
      m_pORModel->SetFlag(VKF_HIDDEN);
    }
    pSphere->SetFlag(VKF_HIDDEN);
    TRTraceDrawn("MorphEffect %d ends", (int)GetID());
    // Kept in a local because Deactivate comes first. For a fake change OnDeactivate resets the
    // range itself.
    TRCamDrawPoint *magnet = pCameraMagnet;
    Deactivate(1);
    if (magnet && t.m_FakeMorph == 0) magnet->m_Range = 0.0f;
  }
}

void MorphEffect::OnDeactivate() {
  // Runs even for a refused start, where the arrays are already null and the call does nothing.
  FreeSparkles();
  if (m_Dir < 0) return;  // refused: the running effect and the player are not this one's
  const int32_t d = m_Dir;
  m_Dir = -1;
  // The lock is released here and not at the end of the animation, so an effect stopped halfway
  // frees it too.
  m_OnMorph = 0;
  MorphEffectProps *tp = Writable<MorphEffectProps>(this, MorphEffectFactoryInstance);
  auto showPlayer = [] {
    if (VKBrick *c = TRPlayerModel()) {
      if (VKModel *m = ModelOf(c)) m->m_ModelAlpha = 1.0f;
      c->ClrFlag(VKF_DELETE | VKF_HIDDEN);
    }
  };
  if (d == 1) showPlayer();
  if (tp && tp->m_FakeMorph != 0) {
    // A fake change plays the effect and then undoes it: the dolphin is shown again, control
    // returns and the form is hidden, whichever direction was played.
    showPlayer();
    TRSendPlayer(TRMSG_CTL1);
    tp->m_Transform = 0;
    if (pCameraMagnet) pCameraMagnet->m_Range = 0.0f;
    if (m_pORModel) {
      m_pORModel->SetFlag(VKF_HIDDEN);
      m_pORModel->m_ModelAlpha = 0;
    }
    if (trZuvoAct) trZuvoAct->m_GiftMorph = 0;
  }
}

// --- the ability display -------------------------------------------------------------

ShowMorphAbility::~ShowMorphAbility() { delete[] m_pStars; }

void ShowMorphAbility::OnActivate() {
  const ShowMorphAbilityProps &t = VKTemplateOf<ShowMorphAbilityProps>(this, ShowMorphAbilityFactoryInstance);
  VKModel *model = t.m_OtherModelID ? ModelOfID(t.m_OtherModelID) : ModelOf(TRPlayerModel());
  VKBrick *sprite = TRBrickOf(t.m_SpriteID, VK3dSpriteFactoryInstance.m_nType);
  // Star positions are picked among the first 1000 vertices, so a smaller model would be read past
  // its end. A missing model counts as 0 vertices and is refused as well.
  if (!sprite || MeshVerts(model) < 1000 || t.m_StarNum < 0) {
    TRRefuse(this, "no star sprite, or a model of fewer than 1000 vertices");
    return;
  }
  delete[] m_pStars;
  m_NumStars = TRBoundCount(this, "m_StarNum", t.m_StarNum);
  m_pStars = new TRStar[(size_t)m_NumStars];
  m_pSprite = static_cast<VK3dSprite *>(sprite);
  m_pSprite->ClrFlag(VKF_DELETE | VKF_HIDDEN);
  m_pCamera = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  for (int32_t i = 0; i < m_NumStars; i++) {
    // Each star gets its own vertex and waiting time, so they do not flash in step.
    m_pStars[i].vertex = (int32_t)(TRRandFrac() * 1000.0f);
    m_pStars[i].t = 0.0001f;
    m_pStars[i].pause = (int32_t)(TRRandFrac() * (float)t.m_MaxWait);
  }
  m_pModel = model;
  m_Off = 0;
  if (t.snd_Sound) TRPlaySound(t.snd_Sound, 0);
}

void ShowMorphAbility::OnDeactivate() {
  const ShowMorphAbilityProps &t = VKTemplateOf<ShowMorphAbilityProps>(this, ShowMorphAbilityFactoryInstance);
  if (m_pSprite) m_pSprite->SetFlag(VKF_HIDDEN);
  delete[] m_pStars;
  // OnRender tests this pointer, so it draws nothing after deactivation.
  m_pStars = nullptr;
  m_NumStars = 0;
  if (t.snd_Sound)
    if (VKBrick *s = TRBrickOf(t.snd_Sound, VKSoundFactoryInstance.m_nType)) static_cast<VKSound *>(s)->StopSound();
}

void ShowMorphAbility::OnRender() {
  if (!m_pStars || !m_pModel || !m_pSprite) return;
  ShowMorphAbilityProps *tp = Writable<ShowMorphAbilityProps>(this, ShowMorphAbilityFactoryInstance);
  if (!tp) return;
  ShowMorphAbilityProps &t = *tp;
  // At 0 the display is told to fade out. A negative value is never counted, so such a display
  // runs until m_Off is set from outside, as MorphEffect does when it starts.
  if (t.m_DeactTime > 0) t.m_DeactTime = t.m_DeactTime - 1;
  if (t.m_DeactTime == 0) m_Off = 1;
  int32_t finished = 0;
  VKRenderSystem *render = vkpGame ? vkpGame->m_pRender : nullptr;
  const bool fov = t.m_OtherModelID == 0 && render;
  // The field of view changes only for stars on the player's own model. The old value must be set
  // again after the loop, so no return may be added in between.
  const float oldFov = fov ? render->ChangeFOV(1.35f) : 0.0f;
  const bool paused = vkpGame && vkpGame->IsPaused();
  const VKMatrix &W = m_pModel->GetAbsMatrix();
  const VKVect P = Pos(W);
  VKMesh *mesh = m_pModel->GetMesh();
  const float dist = t.m_Dist;
  for (int32_t i = 0; i < m_NumStars; i++) {
    TRStar &s = m_pStars[i];
    // A waiting star is not counted as finished. After m_Off it still waits out its pause and
    // flashes once, so the display fades away star by star.
    if (s.pause > 0) {
      if (!paused) s.pause--;
      continue;
    }
    if (!paused) s.t += (float)t.m_ScaleSpeed;
    if (s.t <= 1.0f) {
      // The size rises to full at t 1 and falls again to 2: both t 0.5 and t 1.5 give half of
      // m_SpriteScale.
      m_pSprite->m_Scale = (float)t.m_SpriteScale * s.t;
    } else if (s.t < 1.9999f) {
      m_pSprite->m_Scale = (float)t.m_SpriteScale * (2.0f - s.t);
    } else if (m_Off == 0) {
      // While the display is on, a spent star starts again on another vertex after a new pause.
      // Once m_Off is set it stays spent and is counted on each draw.
      s.vertex = (int32_t)(TRRandFrac() * 1000.0f);
      s.t = 0.0001f;
      s.pause = (int32_t)(TRRandFrac() * 50.0f);
      continue;
    } else {
      finished++;
    }
    const VKVect *vp = mesh ? mesh->GetVertPos(s.vertex) : nullptr;
    if (!vp) continue;
    // x and y are scaled twice and z once. With m_Dist 1.1 they grow by 1.21 and z by 1.1, which
    // lifts the stars off the skin, more so across the body than along it.
    VKVect v = *vp * dist;
    v.x *= dist;
    v.y *= dist;
    DrawFacing(m_pSprite, m_pCamera, v, P, W);
  }
  if (fov) render->ChangeFOV(oldFov);
  // With no stars at all, 0 equals 0 and the display ends on its first draw. Deactivating frees
  // the star array, so this has to stay the last step.
  if (finished == m_NumStars) Deactivate(1);
}
