// The player's control act: the tuning record, the factories and the act's
// life cycle (construction, activation, deactivation, backup, revival).
#include "GAME/player/ctrl.h"

#include <cmath>
#include <cstring>

#include "GAME/core/creaturekit.h"
#include "GAME/core/appl.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/dclasses.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/simulate.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"
#include "VK/vksound.h"
#include "VK/vksstor.h"
#include "platform/ee/launcher.h"

// Turns a creature brick whose first child is a large enough skeleton into a controllable dolphin,
// and takes it apart again. Activation picks the tuning record, reads position, gifts and songs
// back from storage, resets the act's state, then starts the skeleton, the collision bricks and
// the moving part. Backup writes the values that a later activation reads. Revival repeats only
// the state reset, the moving part and the animation start. The two globals below are shared by
// all dolphins, so each one checks that they still point to itself or its owner before clearing
// them.
VKBrick *trZuvo = nullptr;
// This can be set while trZuvo is still null, because the constructor fills it before any
// activation. Deactivation clears only trZuvo; this pointer lasts until the destructor.
DolphCtrl *trZuvoAct = nullptr;

// --- the tuning record ----------------------------------------------------------------

VKBuiltinBrickFactory<DolphConfig, DolphConfigProps> DolphConfigFactoryInstance("DolphConfig",
                                                                                &VKBrickFactoryInstance);
VK_REGISTER_TEMPLATE_FIELDS(DolphConfig, DOLPH_CONFIG_FIELDS)

VKBrickFactory *DolphConfig::GetBrickFactory() { return &DolphConfigFactoryInstance; }
VKBrickFactory *DolphConfig::Factory() { return &DolphConfigFactoryInstance; }

namespace {
template <class Kind, class Value>
void Default(Kind &field, Value v) {
  field = v;
}
// An id list has no single value to assign. The DolphEmpty default selects this overload, which
// leaves the list as constructed.
void Default(VKPropIDList &, DolphEmpty) {}
}  // namespace

DolphConfigProps::DolphConfigProps() {
// The kind is dropped here; the overload of Default follows from the field's own type. One entry
// in DOLPH_CONFIG_FIELDS thus declares, registers and defaults a property together.
#define DOLPH_DEFAULT_FIELD(Kind, name, value) Default(name, value);
  DOLPH_CONFIG_FIELDS(DOLPH_DEFAULT_FIELD)
#undef DOLPH_DEFAULT_FIELD
}

DolphConfigProps DefaultDolphConfig;

// --- the act's class ------------------------------------------------------------------

namespace {
VKBrickFactory *ActorOwner() { return &TRActorFactoryInstance; }
}  // namespace

VKActFactoryOf<DolphCtrl, DolphCtrlProps> DolphCtrlFactoryInstance("DolphCtrl", ActorOwner);
VK_PROP_TEMPLATE(DolphCtrl, VKPropID, m_idCfg)

constexpr float kS2 = 0.7071068f;
// Unit vectors in the z = 0 plane, 45 degrees apart. Opposite directions are four entries apart: 2
// is (-1, 0) and 6 is (1, 0). kS2 is the square root of one half, so the diagonals also have
// length 1.
const VKVect DolphCtrl::SideDir[8] = {{0, -1, 0, 0},   {-kS2, -kS2, 0, 0}, {-1, 0, 0, 0}, {-kS2, kS2, 0, 0},
                                      {0, 1, 0, 0},    {kS2, kS2, 0, 0},   {1, 0, 0, 0},  {kS2, -kS2, 0, 0}};
// Each entry is the angle whose sine is the y of the same entry in SideDir: entry 3 has y = kS2
// and so 45 degrees. The tables must keep the same order.
const float DolphCtrl::SideDirX[8] = {-TR_PI / 2, -TR_PI / 4, 0, TR_PI / 4, TR_PI / 2, TR_PI / 4, 0, -TR_PI / 4};
// Positive where SideDir points to negative x, negative where it points to positive x. The two
// level directions, 2 and 6, go 0.05 radians beyond a quarter turn.
const float DolphCtrl::SideDirY[8] = {0,      TR_PI / 2,  1.6207962f,   TR_PI / 2,
                                      TR_PI, -TR_PI / 2, -1.6207962f, -TR_PI / 2};
const int32_t DolphCtrl::m_iFSB[4] = {5, 6, 7, 8};
// Bone of each body sphere. This table, m_rCBr (radius) and m_rCBz (offset along the bone's z) are
// read with one index: sphere 0 sits on bone 10 with radius 0.4 at z 0.1. Bone numbers must stay
// below kBones.
const int32_t DolphCtrl::m_iCB[5] = {10, 1, 17, 19, 22};
const float DolphCtrl::m_rCBr[5] = {0.4f, 0.4f, 0.35f, 0.35f, 0.35f};
const float DolphCtrl::m_rCBz[5] = {0.1f, 0, 0, 0.1f, 0};

namespace {
constexpr float Deg(float d) { return d * 0.017453292f; }
}  // namespace
// The rows add up to 77, 75 and 28 degrees, which makes 180. A change to one step has to be
// balanced in another, or the turn no longer ends facing backwards.
const float DolphCtrl::m_aTurn180Rot[34] = {
    Deg(2), Deg(4), Deg(6), Deg(6), Deg(7), Deg(7), Deg(7), Deg(7), Deg(7), Deg(8), Deg(8), Deg(8),
    Deg(8), Deg(7), Deg(7), Deg(7), Deg(7), Deg(6), Deg(6), Deg(6), Deg(6), Deg(5), Deg(5), Deg(5),
    Deg(5), Deg(5), Deg(4), Deg(4), Deg(3), Deg(2), Deg(2), Deg(1), Deg(1), Deg(1)};

VKActFactory *DolphCtrl::GetActFactory() { return &DolphCtrlFactoryInstance; }

DolphCtrl::DolphCtrl() {
  for (VKMatrix *m : {&m_inMouthMtx, &m_RealOldMatrix, &m_mDrag, &m_am_oldloc, &m_am_locmtx, &m_am_matrix})
    m->MakeIdentity();
  m_am_max_speed = 0.6f;
  m_am_quat.FromVect(VKVect{});
  // The newest dolphin is the player act while no player dolphin is active
  // (a level builds all its dolphins before it activates any); one built
  // while the player brick has its act does not take the player's
  // messages, gifts and health from it.
  if (!TRMainActAs<DolphCtrl>(trZuvo, DolphCtrlFactoryInstance.m_nType)) trZuvoAct = this;
}

DolphCtrl::~DolphCtrl() {
  // A newer dolphin may have taken the pointer over, so only the act it names may clear it.
  if (trZuvoAct == this) trZuvoAct = nullptr;
  // Bricks still standing lose their templates; their parent deletes them.
  for (int i = 0; i < 7; i++) {
    // After DropCollisionBricks the ids are 0 and the templates null, so this loop then has
    // nothing to do. It matters when the act is destroyed with its bricks still in place.
    if (VKBrick *b = ColBrick(i)) b->SetProps(nullptr);
    if (m_ColTemplate[i]) m_ColTemplate[i]->SetCreated(nullptr);
    delete m_ColTemplate[i];
  }
  m_MorMan.Close();
}

VKAct *DolphCtrl::SplashAct(VKHandle h) {
  VKBase *o = h ? VKHandleGet(h) : nullptr;
  // The type test must come before the cast, since a handle only says that some object lives. A
  // zero handle, a deleted object and a non-act all give null.
  return o && o->GetMainType() == VK_MAINTYPE_ACT ? static_cast<VKAct *>(o) : nullptr;
}

VKBrick *DolphCtrl::Morph() const {
  return m_pMorph ? VKHandleGetAs<VKBrick>(m_pMorph, VKBrick::Factory()->m_nType) : nullptr;
}

void DolphCtrl::StopSound(int32_t &handle) {
  if (handle && vkSoundSystem) vkSoundSystem->Stop(handle);
  // Cleared even without a sound system, so a second call with the same variable does nothing.
  handle = 0;
}

VKInput *DolphCtrl::Input() const { return vkGame.GetInput(0); }

TRActor *DolphCtrl::Actor() const {
  VKBrick *o = GetOwner();
  return o && o->IsDerivedFrom(TRActorFactoryInstance.m_nType) ? static_cast<TRActor *>(o) : nullptr;
}

namespace {
// The template of a tuning brick, or null when the id names none.
DolphConfigProps *ConfigOf(int32_t id) {
  if (!id || !vkpGame) return nullptr;
  // The id is looked up first among the map's templates and then among live objects, where a brick
  // supplies its own template.
  VKBaseProps *t = vkpGame->GetMapObj(id);
  if (!t) {
    VKBase *o = VKBase::GetObj(id);
    if (o && o->GetMainType() == VK_MAINTYPE_BRICK) t = static_cast<VKBrick *>(o)->GetProps();
  }
  // Guards the cast below: an id that names some other kind of brick counts as no tuning record,
  // and OnActivate then uses the default one.
  if (!t || !VKObjWizard::IsDerivedFrom(t->m_nType, DolphConfigFactoryInstance.m_nType)) return nullptr;
  return static_cast<DolphConfigProps *>(t);
}

// Why a first child cannot be posed as the dolphin; null when it can.
const char *SkeletonFault(VKBrick *child) {
  VKSkeletonModel *skel = VKSkeletonModelOf(child);
  if (!skel) return "its first child is no skeleton model";
  VKSkeleton *data = skel->GetSkeleton();
  // The loops index bones and keys by fixed numbers, so a smaller skeleton would be read past its
  // end. The messages spell out 28 and 319 and must change along with kBones and kKeys.
  if (!data || skel->m_nBoneNum < DolphCtrl::kBones) return "its skeleton has fewer than 28 bones";
  if (data->m_nNumKey < DolphCtrl::kKeys) return "its sequence has fewer than 319 keys";
  return nullptr;
}

}  // namespace

// An unsuitable owner is turned away before any global, stored value or brick is touched. Passing
// the skeleton check here is also what lets the later steps use m_pSkel without testing it for
// null.
void DolphCtrl::OnActivate() {
  VKBrick *owner = GetOwner();
  TRActor *actor = Actor();
  if (const char *fault = actor ? SkeletonFault(owner->GetFirstChild()) : "its owner is no creature brick") {
    scePrintf("DolphCtrl %d: no player: %s.\n", (int)GetID(), fault);
    GameTrace("DolphCtrl %d: no player: %s", (int)GetID(), fault);
    Deactivate(1);
    return;
  }
  // 1. The tuning record.
  DolphCtrlProps *t = static_cast<DolphCtrlProps *>(GetProps());
  prop = t ? ConfigOf(t->m_idCfg) : nullptr;
  // From here on prop is never null, so the rest of the activation reads it unchecked.
  if (!prop) prop = &DefaultDolphConfig;
  // 2. The position kept across levels.
  float words[16];
  if (vkStorage.Restore("ZUVOPos", 0, words, (int32_t)sizeof words)) {
    WordsToMatrix(words, owner->mtx.m_Value);
    owner->InvalidatePos(0);
    // Dropping the previous matrix keeps the jump to the stored place from counting as movement
    // during one frame.
    owner->SetOldMatrix(nullptr);
    if (prop->m_bSS) {
      const VKMatrix &m = owner->mtx.m_Value;
      // Picks the level octant that the nose, along -Z, is closer to. With vz = (1, 0, 0) the nose
      // points to negative x, d is -90 and the octant is 2; with vz = (-1, 0, 0) d is 90 and the
      // octant is 6.
      float d = atan2f(-m.vz.x, m.vz.z) * (180.0f / TR_PI);
      m_LastOct = d < 0 || d > 180 ? 2 : 6;
    }
  }
  // 3.-6. Gifts and songs.
  m_Gifts = 0;
  int32_t pups = prop->m_pups;
  int stars = vkStorage.Restore("PowUpStars", 0, &pups, 4);
  if (stars) prop->m_pups = pups;
  if (stars || prop->m_pups) {
    // Sets bits 0, 2, 4, 6 and 8.
    m_Gifts |= 0x155;
    // Has to be stored before the Restore of the same key just below, which writes over m_Gifts;
    // otherwise an older record could replace these bits.
    vkStorage.Backup("Gifts", 2, 4, &m_Gifts);
  }
  vkStorage.Restore("Gifts", 0, &m_Gifts, 4);
  int32_t all = 0;
  if (vkStorage.Restore("GiveAllSongs", 0, &all, 4) && all) {
    int32_t songs = 0x38FF0055;
    // Goes through storage so that the ordinary Restore below picks the songs up like any saved
    // set.
    vkStorage.Backup("Songs", 2, 4, &songs);
  }
  vkStorage.Restore("Songs", 0, &m_SongsFriends, 4);
  // Clears bits 1, 24 and 25 whatever was stored. The full set 0x38FF0055 has none of them and
  // passes unchanged.
  m_SongsFriends &= ~0x03000002;
  // 7.-8.
  // The player act is the dolphin of the player brick: an automatic dolphin
  // made after it does not keep the player act.
  if (!prop->m_bAutoCtrl) {
    trZuvo = owner;
    trZuvoAct = this;
  } else if (trZuvoAct == this) {
    trZuvoAct = TRMainActAs<DolphCtrl>(trZuvo, DolphCtrlFactoryInstance.m_nType);
  }
  InitProps();
  InteractOnActivate(owner);
  // 9.-12. Displays and effects.
  actor->m_Type = 0;
  m_bShowSpeed = 0;
  // A missing meter, or an object that is no act, gives a null cast and is skipped.
  if (VKAct *meter = dynamic_cast<VKAct *>(VKBase::GetObj(prop->m_idSpeedMeter))) meter->Deactivate(1);
  m_bShowDashboard = 1;
  m_rFadeDashboard = 1.0f;
  m_bShowSpheres = 0;
  VKBase *morph = VKBase::GetObj(prop->m_idMorph);
  m_pMorph = morph && morph->GetMainType() == VK_MAINTYPE_BRICK ? VKHandleOf(morph) : 0;
  if (m_pMorph) {
    m_MorphCnt = 0;
    // Set up only while empty, so activating again keeps the existing manager.
    if (m_MorMan.m_n == 0) m_MorMan.Init(64);
  }
  m_tailCnt = m_finCnt = m_noseCnt = m_AirFlg = 0;
  // 13.
  InitSkelanim(owner);
  // 14. The idle seeds: six draws, the sixth multiplied by 0.
  m_rIdleFlipper = 0;
  m_rIdleFlipperSp = m_rIdleFlipperSpD = 0.005f;
  float u1 = TRRandFrac();
  m_vIdleWaveV.x = 0.0001f + 0.0005f * u1;
  float u2 = TRRandFrac();
  // The acceleration always has the opposite sign to the velocity. With both draws at 0.5 the
  // velocity is 0.00035 and the acceleration is -0.01 times that, or -0.0000035.
  m_vIdleWaveA.x = (-0.01f * u2 - 0.005f) * m_vIdleWaveV.x;
  float u3 = TRRandFrac();
  m_vIdleWaveV.y = 0.0001f + 0.0005f * u3;
  float u4 = TRRandFrac();
  m_vIdleWaveA.y = (-0.01f * u4 - 0.005f) * m_vIdleWaveV.y;
  float u5 = TRRandFrac();
  // m_rIdleFlipper was set to 0 above, so this starts at 0 whatever the draw.
  m_vIdleWaveV.z = m_rIdleFlipper * (u5 + 1);
  float u6 = TRRandFrac();
  m_vIdleWaveA.z = 0 * u6;
  m_vIdleWaveP = VKVect{-0.0001f, -0.0001f, -0.0001f, 0};
  m_rIdleRatio = m_rFlSp = m_rFlSr = m_rFlVp = m_rFlVr = m_rFlRp = m_rFlRr = m_rTlSr = 0;
  m_rFlSv = 0.25f;
  m_rFlVv = m_rFlRv = 0.3f;
  // 15. The skeleton's physics template; the shared default stays as it is.
  VKPhysicDefProps *phys = m_pSkel->GetPhysicDef();
  if (phys != &DefPhysicDef) phys->m_FrictionNum = 0.1f;
  // 16.-18.
  MakeCollisionBricks();
  m_rCFSl = m_rCFSr = 0;
  InitZuvoMoving(owner);
  m_ForceRate = 0;
  m_ForceDir = VKVect{};
  m_ForceDir.Normalize();
  m_ForceAngle = 0;
  m_ForceStrafe = 0;
  // 19.-20.
  float d = prop->m_rWaterDrag;
  // The speed at which thrust and drag balance, from v = (v + a)(1 - d) with a = m_rS1max *
  // m_rS1ar. The defaults give 0.022 * 0.97 / 0.03, about 0.71. Without drag there is no such
  // balance, and 0 is used instead of dividing by zero.
  m_maxspeedinfo = d != 0 ? prop->m_rS1max * prop->m_rS1ar * (1 - d) / d : 0;
  // OnBackup and OnDeactivate do nothing until this is set, so it comes after the skeleton and the
  // bricks are ready.
  m_bActivated = 1;
  if (m_am_req) SetAutoMoveDefs();
  // 21. The bars' sprites.
  for (int32_t id : {(int32_t)prop->m_idAir1, (int32_t)prop->m_idAir2, (int32_t)prop->m_idHealth1,
                     (int32_t)prop->m_idHealth2})
    SpriteHack(id);
}

// Resets what belongs to one life of the dolphin. OnActivate and Revive both call it, so it must
// not read storage or create bricks; gifts and songs already held survive it.
void DolphCtrl::InteractOnActivate(VKBrick *owner) {
  m_pSkel = VKSkeletonModelOf(owner->GetFirstChild());
  // DF_CONTROLLABLE, DF_NOSCRIPT, DF_AIRSTEER and DF_AIRUSE; every other flag is cleared.
  m_flags = 0x2023;
  // Equals neither value that Controllable can return, 0 or 1.
  m_OldControlled = -1;
  m_LCBrick = m_LCPrim = 0;
  m_LCGroup = m_ColliOff = 0;
  m_hlt_flash = m_air_flash = m_rew_flash = 0;
  m_hlt_frate = m_air_frate = m_rew_frate = m_hlt_fpois = 0;
  m_v = m_Current = m_Push = m_OldCurr = m_SkelTrans = m_IdleTrans = m_SRollTrans = VKVect{};
  m_SRollAngle = 0;
  if (m_pSkel) {
    m_pSkel->mtx.m_Value.MakeIdentity();
    m_pSkel->InvalidatePos(0);
  }
  m_RealOldSpeed = VKVect{};
  // The history starts at the present pose with zero speed, so the first step sees no movement
  // since the last life.
  m_RealOldMatrix = owner->GetAbsMatrix();
  owner->SetOldMatrixTree();
  m_arx = m_ary = 0;
  m_LastCollis = m_bUDWriggle = m_bLRWriggle = m_SCSoundCnt = m_ACSoundCnt = m_StickInCnt = 0;
  m_nState = m_nState2 = m_nIdleFor = m_nNoDirSwim = m_nNoDir = m_bCamCtrl = 0;
  m_rSideTurn = m_rVertTurn = m_rBackBoneTurn = 0;
  m_aSideSpin = m_aVertSpin = m_aBackBoneSpin = 0;
  m_rMobility = m_rMobilPoi = m_rMobilMsg = 1;
  m_rBrake = 0;
  m_nDir = 0;
  m_hsSwim = m_hsAirRefill = m_hsBubbles = m_hsTurn180 = m_hsCharge = 0;
  m_Poison = 0;
  m_HotWater = 0;
  m_Poison_Time = 5;
  m_GiftDialogEnd = 0;
  m_rMouthPhase = -TR_PI / 2;
  m_lukCnt = 0;
  m_rEase = m_rdEase = 1;
  m_rJumpVert = m_rJumpSide = m_rJumpBBone = 0;
  m_idTarget = m_TargetSerial = 0;
  m_TargetCenter = VKVect{};
  m_nChargeCnt = m_nNoAccel = m_BrakeBtnDir = 0;
  // Health and air.
  m_HealthLimit = 200;
  CalcHealthMax();
  // Filled from the maximum, which must therefore be recomputed first.
  m_Health = m_HealthMax;
  ShowHealth(Actor());
  m_Air = 100;
  ShowAir(Actor());
  m_Immunity = 0;
  m_rPain = 0;
  m_InitMass = m_pSkel ? m_pSkel->GetMass() : 0;
  m_OldAir = m_Air;
  m_CoastCollis = 0;
  m_rMinification = 1;
  m_nIdle2State = m_nIdle2Cnt = m_nIdle2ChirpCnt = 0;
  m_rIdle2RollMul = 0;
  m_vIdle2OriZ = VKVect{};
  m_bAutoTurnTo = m_nAutoTurnToCnt = 0;
  m_vAutoTurnTo = VKVect{};
  // Carrying and effects.
  m_inMouth = 0;
  m_inMouthCounter = m_inMouthFlg = m_EscapeOnSonar = 0;
  m_inMouthMtx.MakeIdentity();
  m_ExtraStrength = m_PowerSonar = m_GiftMorph = 0;
  if (TRActor *actor = Actor()) actor->m_Invisible = 0;
  // Type 1 does not carry over into a new life: the type remembered before it comes back. Other
  // types stay selected.
  if (m_SonarType == 1) m_SonarType = m_OldSonarType;
  m_SonarHold = m_SonarDoubleClick = 0;
  // Both stamps start at the current frame, so times measured from them begin at zero.
  m_SonarDoubleClickAD = m_SonarAD = (uint32_t)TRExecFrame();
  m_Eating = 0;
  m_nChirpCnt = 0;
  // Added with OR, since m_Gifts may already hold gifts from storage or from the life before.
  if (prop && prop->m_pups) m_Gifts |= 0x155;
  // Every gift of the level is shown again.
  if (VKBrickProps *root = vkpGame ? vkpGame->GetMapRoot() : nullptr)
    for (VKBrickProps *t = root; t; t = t->GetNextPO(root))
      if (t->IsDerivedFrom(TRGiftFactoryInstance.m_nType)) static_cast<TRGiftProps *>(t)->m_InvisibleTo = 0;
  TRLinkMainAct(owner, this, DolphHnd);
  m_Dead = 0;
}

void DolphCtrl::InitProps() {
  TRActor *actor = Actor();
  if (prop->m_bSS && actor) {
    float ax = 0, ay = 0, az = 0;
    actor->mtx.m_Value.GetRotation(ax, ay, az);
    actor->m_dirx = ax;
    actor->m_diry = ay;
    actor->m_dirz = az;
    actor->m_SideOctX0 = -ax;
    actor->m_SideOctY0 = -ay;
    m_SideTurn = 1;
    m_SideOct = 0;
  }
  // The splash objects are acts: leaving and re-entering the water and the
  // tail-walk clone their owner bricks (LeaveWater, StateJump,
  // StateTailWalk).
  auto act = [](int32_t id) -> VKHandle {
    VKBase *o = VKBase::GetObj(id);
    return o && o->GetMainType() == VK_MAINTYPE_ACT ? VKHandleOf(o) : 0;
  };
  m_pSplash = act(prop->m_idSplash);
  m_pSplish = act(prop->m_idSplish);
  m_pSplishTW = act(prop->m_idSplishTW);
  float span = prop->m_rOverridedTWAnimMaxSp - prop->m_rOverridedTWAnimMinSp;
  // Ascent gained per unit of animation speed above the minimum. The defaults give 1.5 / (4.0 -
  // 0.9), about 0.48; equal limits give 0 instead of a division by zero.
  m_rTWMA = span != 0 ? prop->m_rTWMaxAscend / span : 0;
}

// A reflection-mapped skinned model (a stage device's brick class, found by
// its name) starts and ends its skinning itself.
static bool OwnSkinning(VKSkeletonModel *skel) {
  // The lookup runs once, at the first call, and its result is kept even when null. The class must
  // be registered by then to be recognised.
  static VKBrickFactory *const reflecting = VKFindBrickFactoryByName("JXEnvSkeletonModel");
  return reflecting && skel->IsDerivedFrom(reflecting->m_nType);
}

int DolphCtrl::InitSkelanim(VKBrick *owner) {
  m_pSkel = VKSkeletonModelOf(owner->GetFirstChild());
  if (SkeletonFault(m_pSkel)) {
    // With a null m_pSkel, InitAnim, InitZuvoMoving and the EndSkel step of OnDeactivate are
    // skipped.
    m_pSkel = nullptr;
    return 0;
  }
  // OnDeactivate calls EndSkel under the same OwnSkinning test; the two conditions must stay alike
  // to keep the calls paired.
  if (!OwnSkinning(m_pSkel)) m_pSkel->BeginSkel();
  VKMesh *mesh = m_pSkel->GetMesh();
  if (mesh) mesh->m_pHwAddr |= VKMTYP_SKINNED;
  InitAnim(owner);
  AccelInit();
  m_nBlink = -150;
  m_pmEye = nullptr;
  return 1;
}

void DolphCtrl::InitAnim(VKBrick *) {
  if (!m_pSkel) return;
  m_pSkel->m_npKey2 = 0;
  m_pSkel->m_rpFract = 0;
  m_nAnimState = m_nfFrame = m_nlFrame = 0;
  m_rsFrame = m_rFrame = 0;
  m_neFrame = m_ne2Frame = -1;
  // The pose is set before the bone matrices are computed from it.
  Anim();
  m_pSkel->SetMatrices();
}

void DolphCtrl::InitZuvoMoving(VKBrick *mover) {
  if (!m_pSkel) return;
  VKMovingPart *part = m_pSkel->GetMovingPart();
  // Starts with zero vectors, matching the zero m_v that InteractOnActivate leaves.
  part->MovingInit(m_pSkel, mover, VKVect{}, VKVect{}, VKMM_MOVING);
  part->SetMMFlag(VKMM_NOROT);
}

void DolphCtrl::OnDeactivate() {
  // An activation that was refused, or a second deactivation, ends here, so EndSkel is not called
  // without its BeginSkel.
  if (!m_bActivated) return;
  if (m_pSkel && !OwnSkinning(m_pSkel)) m_pSkel->EndSkel();
  StopSound(m_hsSwim);
  StopSound(m_hsAirRefill);
  DropCollisionBricks();
  // Another dolphin may have become the player since, and its brick must stay registered.
  if (prop && !prop->m_bAutoCtrl && trZuvo == GetOwner()) trZuvo = nullptr;
  m_bActivated = 0;
}

void DolphCtrl::OnBackup() {
  VKBrick *owner = GetOwner();
  if (!owner || !prop || !m_bActivated) return;
  float words[16];
  MatrixToWords(owner->mtx.m_Value, words);
  if (!prop->m_bAutoCtrl) {
    vkStorage.Backup("ZUVOPos", 2, (int32_t)sizeof words, words);
    vkStorage.Backup("Gifts", 2, 4, &m_Gifts);
    vkStorage.Backup("Songs", 2, 4, &m_SongsFriends);
  } else {
    // An automatic dolphin saves only its place, under a key of its own, so it cannot overwrite
    // the player's position, gifts or songs.
    vkStorage.Backup("TanarPos", 2, (int32_t)sizeof words, words);
  }
}

// InteractOnActivate goes first because it finds m_pSkel again for the other two. The tuning
// record and the collision bricks are kept from the activation.
void DolphCtrl::Revive(TRActor *owner) {
  InteractOnActivate(owner);
  InitZuvoMoving(owner);
  InitAnim(owner);
}

// --- the collision bricks ---------------------------------------------------------------

namespace {
// The collision bricks in order: the five body spheres, the charge and the
// push brick.
constexpr int kCharge = 5, kPush = 6;
}  // namespace

VKBrick *DolphCtrl::ColBrick(int i) const {
  VKBase *o = VKBase::GetObj(m_ColId[i]);
  // An id can pass to a new object once its first holder is deleted. The serial number tells the
  // two apart, so a stale entry reads as null instead of giving a stranger's brick.
  if (!o || !m_ColId[i] || o->GetSerialNum() != m_ColSerial[i] || o->GetMainType() != VK_MAINTYPE_BRICK) return nullptr;
  return static_cast<VKBrick *>(o);
}

// A plain brick from a fresh template, the last child of the skeleton
// model, with one sphere whose collisions this act handles. The brick keeps
// its own copy of the sphere, so it never needs the template's list.
VKBrick *DolphCtrl::MakeColBrick(int i, int32_t attack, int32_t sensor, float radius, int32_t flags) {
  VKBrickProps *t = vkObjWizard.CreateBrickProps(VKBrickFactoryInstance.m_nType);
  VKBrick *b = t ? vkObjWizard.CreateBrick(VKBrickFactoryInstance.m_nType) : nullptr;
  if (!b) {
    // Covers both failures: the template may be null, or it was made and the brick was not.
    // Callers get null, which PlaceColBrick accepts.
    delete t;
    return nullptr;
  }
  b->AddToList(VKBase::m_nStaticObjNum);
  t->m_nFlags = flags;
  b->m_nFlags = flags;
  b->SetProps(t);
  t->SetCreated(b);
  auto *sphere = new VKPrimSphere;
  sphere->r = radius;
  sphere->m_AttackGroup = attack;
  sphere->m_SensorGroup = sensor;
  // Collisions are reported to this id, which is how hits on a separate brick reach the act.
  sphere->m_Handler = GetID();
  b->AddClonePrim(sphere);
  b->CalcPrimGroups();
  m_pSkel->AddChildLast(b);
  m_ColTemplate[i] = t;
  m_ColId[i] = b->GetID();
  m_ColSerial[i] = b->GetSerialNum();
  return b;
}

void DolphCtrl::PlaceColBrick(VKBrick *b, int32_t bone, float z, int reset) {
  VKBone *bn = m_pSkel->GetBone(bone);
  if (!b || !bn) return;
  // Turns the point (0, 0, z) of the bone's own space into the brick's translation. The brick's
  // rotation is left alone, which makes no difference to a sphere.
  bn->m_mGlobal.Trf(VKVect{0, 0, z, 0}, b->mtx.m_Value.t);
  b->InvalidatePos(0);
  if (reset) b->SetOldMatrix(nullptr);
}

void DolphCtrl::MakeCollisionBricks() {
  // PlaceColBrick reads the bones' global matrices, so they must be up to date before the first
  // placement.
  m_pSkel->SetMatrices();
  // Unlike the other six, this brick is not given a place here.
  m_pChargeBrick = MakeColBrick(kCharge, 0x80000, 0, prop->m_rChargeSphereRadius, 0x4000800);
  m_pPushBrick = MakeColBrick(kPush, 0x100000, 0, prop->m_rPushSphereRadius, 0x4000812);
  PlaceColBrick(m_pPushBrick, 14, 0, 1);
  // An automatic dolphin's spheres sense one group more, bit 0x20.
  int32_t sensor = prop->m_bAutoCtrl ? 0x230 : 0x210;
  for (int i = 0; i < 5; i++) {
    // Starts from the flags of a fresh template and adds to them, whereas the charge and push
    // bricks get complete flag words.
    m_pColBrick[i] = MakeColBrick(i, 0x85031B, sensor, m_rCBr[i], VKBrickProps().m_nFlags | 0x4000800);
    PlaceColBrick(m_pColBrick[i], m_iCB[i], m_rCBz[i], 1);
  }
}

// The bricks go (with the walk when one runs), their templates at once:
// the bricks are let go of them first.
void DolphCtrl::DropCollisionBricks() {
  for (int i = 0; i < 7; i++) {
    if (VKBrick *b = ColBrick(i)) {
      b->SetProps(nullptr);
      VKBrick::DeleteTree(b);
    }
    if (m_ColTemplate[i]) m_ColTemplate[i]->SetCreated(nullptr);
    delete m_ColTemplate[i];
    // Cleared so that the destructor, which walks the same arrays, does not delete the template
    // twice.
    m_ColTemplate[i] = nullptr;
    m_ColId[i] = m_ColSerial[i] = 0;
  }
  // These plain pointers carry no serial number to check, so they must not outlive the bricks.
  m_pColBrick[0] = m_pColBrick[1] = m_pColBrick[2] = m_pColBrick[3] = m_pColBrick[4] = nullptr;
  m_pChargeBrick = m_pPushBrick = nullptr;
}
