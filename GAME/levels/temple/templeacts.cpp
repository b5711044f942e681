// The temple level's stage acts: the lift, the harness, the mud bed and the
// temple scene.
#include "GAME/levels/temple/templeacts.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/creatures/jxparticle.h"
#include "GAME/dialog/dialog.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/player/sonar.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmodel.h"
#include "VK/vkres.h"
#include "VK/vkrender.h"
#include "VK/vksfx.h"
#include "VK/vkskel.h"

namespace {
// Owner kinds handed to the factories below: the lift, the harness and the mud bed sit on creature
// bricks, the temple scene on any brick.
VKBrickFactory *ActorOwner() { return &TRActorFactoryInstance; }
VKBrickFactory *AnyOwner() { return &VKBrickFactoryInstance; }

// Reports task n as done; without a task manager the report is dropped and the caller carries on.
void Task(int n) {
  if (taskmanp) taskmanp->TaskDone(n, -1);
}
// Takes the player's control for a scene. PlayerRelease sends the opposite of CTL0 and AIN0 only;
// STOP and LEVEL have no counterpart there.
void PlayerStop() {
  TRSendPlayer(TRMSG_STOP);
  TRSendPlayer(TRMSG_CTL0);
  TRSendPlayer(TRMSG_AIN0);
  TRSendPlayer(TRMSG_LEVEL);
}
void PlayerRelease() {
  TRSendPlayer(TRMSG_CTL1);
  TRSendPlayer(TRMSG_AIN1);
}
// Gives 0 when the game or the owner is missing, so callers can treat that as no touch.
int Touching(VKBrick *owner) {
  return vkpGame && owner ? vkpGame->CheckColliAttacking(owner, 16, VKCOLI_SEARCH, 14) : 0;
}
}  // namespace

JQLiftActFactory JQLiftActFactoryInstance("JQLiftAct", ActorOwner, &VKActFactoryInstance);
JQHamActFactory JQHamActFactoryInstance("JQHamAct", ActorOwner, &VKActFactoryInstance);
JQIszapActFactory JQIszapActFactoryInstance("JQIszapAct", ActorOwner, &VKActFactoryInstance);
JQStageTempleActFactory JQStageTempleActFactoryInstance("JQStageTempleAct", AnyOwner, &VKActFactoryInstance);
VK_REGISTER_TEMPLATE_FIELDS(JQLiftAct, JQ_LIFT_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQHamAct, JQ_HAM_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQIszapAct, JQ_ISZAP_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQStageTempleAct, JQ_STAGETEMPLE_FIELDS)

VKActFactory *JQLiftAct::GetActFactory() { return &JQLiftActFactoryInstance; }
VKActFactory *JQHamAct::GetActFactory() { return &JQHamActFactoryInstance; }
VKActFactory *JQIszapAct::GetActFactory() { return &JQIszapActFactoryInstance; }
VKActFactory *JQStageTempleAct::GetActFactory() { return &JQStageTempleActFactoryInstance; }

// --- the lift -------------------------------------------------------------------------------

namespace {
// Dereferences the props without a test; Execute and JQLiftHnd check GetProps() before they call
// it.
const JQLiftActProps &LiftT(const JQLiftAct *a) { return *static_cast<const JQLiftActProps *>(a->GetProps()); }
}  // namespace

// Every timed state counts its frames in m_count from 0, so the state must be changed through here
// once the lift is running.
void JQLiftAct::SetState(int32_t s) {
  TRSetState(this, m_state, s, "m_state");
  m_count = 0;
}

// Links JQLiftHnd to the owner so that sonar messages reach this act, then waits in START. The two
// doors are looked up once and kept as handles; the other objects are looked up from the template
// when they are needed.
void JQLiftAct::OnActivate() {
  VKBrick *o = GetOwner();
  if (!o || !o->IsDerivedFrom(TRActorFactoryInstance.m_nType)) {
    TRRefuse(this, "owner is no creature brick");
    return;
  }
  TRLinkMainAct(o, this, JQLiftHnd);
  static_cast<TRActor *>(o)->Init();
  TRSetState(this, m_state, START, "m_state");
  m_ajtolp = nullptr;
  m_ajtorp = nullptr;
  m_count = 0;
  m_ajtolp = TRBrickOf(LiftT(this).m_ajtol);
  m_ajtorp = TRBrickOf(LiftT(this).m_ajtor);
}

// Turns the two doors in opposite directions. The sign flips outside the test, so a missing first
// door does not change the way the second one turns. Opening takes 45 steps of 2 degrees, 90 in
// all, and closing runs the same 45 steps with the sign reversed.
void JQLiftAct::Doors(float step) {
  for (VKBrick *d : {m_ajtolp.Get(), m_ajtorp.Get()}) {
    if (d) {
      d->mtx.m_Value.YRot(step);
      d->InvalidatePos(0);
    }
    step = -step;
  }
}

// Moves the owner's parent, so whatever hangs under it comes along. The two uses cancel out: 100
// frames of -0.2 make -20, and 50 frames of 0.4 make +20.
void JQLiftAct::MoveParent(float dx) {
  VKBrick *p = GetOwner()->GetParent();
  if (!p) return;
  p->mtx.m_Value.TransR(VKVect{dx, 0, 0, 0});
  p->InvalidatePos(0);
}

bool JQLiftAct::Inside() {
  const JQLiftActProps &t = LiftT(this);
  VKBrick *p1 = TRBrickOf(t.m_point1), *p2 = TRBrickOf(t.m_point2);
  if (p1) m_vec1 = TRWorldPos(p1);
  if (p2) m_vec2 = TRWorldPos(p2);
  // Without both inside points the lift never boards.
  if (!p1 || !p2 || !trZuvo) return false;
  const VKVect pl = TRLocalPos(trZuvo);
  // The sum of two distances describes an ellipsoid around the two points. With the points 6
  // apart, a player standing between them scores 6 and is inside; with points more than 10 apart
  // no position would pass.
  return (pl - m_vec1).GetLength() + (pl - m_vec2).GetLength() <= 10.0f;
}

// Runs once, in the frame the player is found inside, because leaving WAITING ends the test. The
// old camera act is switched off before the new one goes on, and any object that is missing is
// skipped on its own.
void JQLiftAct::Board() {
  const JQLiftActProps &t = LiftT(this);
  SetState(BOARDING);
  if (VKBrick *pilot = TRBrickOf(t.m_pilot)) TRSend(pilot, TRMSG_TAKE);
  Task(13);
  PlayerStop();
  if (VKAct *c = TRActOf(t.m_camact)) c->Deactivate(1);
  if (VKAct *c = TRActOf(t.m_camactnew)) {
    c->Activate(1);
    if (VKAct *n = c->GetNext()) n->Activate(1);
  }
}

// Called in the last frame of CLOSING; Travel makes its first move in the next frame, starting
// from the speed of 0 set here.
void JQLiftAct::Depart() {
  const JQLiftActProps &t = LiftT(this);
  auto *o = static_cast<TRActor *>(GetOwner());
  SetState(TRAVEL);
  o->m_SpeedMax = 3.0f;
  o->m_Speed = 0;
  if (VKBrick *e = TRBrickOf(t.m_emitter)) {
    e->Activate();
    if (e->IsDerivedFrom(JXParticle::Factory()->m_nType)) static_cast<JXParticle *>(e)->NewInit();
  }
  QVLocalSfx *s = QVLocalSfx::QVSfx;
  // Index 4 is the fifth entry, hence the count test before it is read.
  if (s && s->m_sfx.m_nCount >= 5) s->Sfx(s->m_sfx.m_pArray[4], 0, o, 200.0f, 1.0f, 0, 0);
  TRPlaySoundOf(t.m_soundmegy, 1);
}

void JQLiftAct::Travel() {
  const JQLiftActProps &t = LiftT(this);
  auto *o = static_cast<TRActor *>(GetOwner());
  o->m_Speed += 0.1f;
  // The displacement is measured around Move rather than worked out from the speed, so the player
  // and the pilot shift by exactly what the lift moved. InvalidatePos must come before the second
  // reading so that it sees the new position.
  const VKVect before = TRWorldPos(o);
  o->Move();
  o->InvalidatePos(0);
  VKVect d = TRWorldPos(o) - before;
  d.w = 0;
  TRSendVector(trZuvo, TRMSG_OFFS, d);
  VKBrick *pilot = TRBrickOf(t.m_pilot);
  if (pilot && pilot->IsDerivedFrom(VKActor::Factory()->m_nType)) {
    auto *a = static_cast<VKActor *>(pilot);
    // Both the present and the old position shift by d, so the difference between them, the
    // pilot's own movement, stays as it was.
    a->m_Pos += d;
    a->m_PosOld += d;
    a->SetOldMatrix(nullptr);
    a->InvalidatePos(0);
  }
  if (++m_count >= 50) {
    SetState(SETTLING);
    TRPlaySoundOf(t.m_soundkijon, 1);
  }
}

// The state numbers do not follow the running order, which is 5, 6, 0, 1, 2, 8, 3, 4, 7 and back
// to 0. START and OUT have no case here: only a sonar message handled by JQLiftHnd leads out of
// them.
void JQLiftAct::Execute() {
  VKBrick *o = GetOwner();
  if (!o || !GetProps() || !o->IsDerivedFrom(TRActorFactoryInstance.m_nType)) return;
  const JQLiftActProps &t = LiftT(this);
  switch (m_state) {
    case OPENING:
      Doors(kDoorStep);
      if (++m_count >= 45) SetState(WAITING);
      break;
    case WAITING:
      if (Inside()) Board();
      break;
    case BOARDING:
      if (++m_count >= 240) {
        SetState(CLOSING);
        TRPlaySoundOf(t.m_soundopen, 0);
      }
      break;
    case CLOSING:
      Doors(-kDoorStep);
      if (++m_count >= 45) Depart();
      break;
    case TRAVEL: Travel(); break;
    case COMING:
      MoveParent(-0.2f);
      if (++m_count >= 100) {
        SetState(OUT);
        TRStopSoundOf(t.m_soundkijon);
      }
      break;
    case SETTLING:
      MoveParent(0.4f);
      if (++m_count >= 50) {
        // Ends the looping sound that Travel started on entering SETTLING; COMING does the same
        // for the one started by JQLiftHnd.
        TRStopSoundOf(t.m_soundkijon);
        SetState(OUT);
        if (VKBrick *l = TRBrickOf(t.m_load)) l->Activate();
      }
      break;
    default: break;
  }
}

int32_t JQLiftHnd(VKBrick *brick, int32_t code, float *) {
  auto *a = TRMainActAs<JQLiftAct>(brick, JQLiftActFactoryInstance.m_nType);
  if (!a || !a->GetProps() || code != TRMSG_SONR) return -1;
  const JQLiftActProps &t = LiftT(a);
  // m_hamon is set by JQHamAct, so the lift ignores sonar until the harness has been picked up.
  const bool harness = gamestatep && (int32_t)gamestatep->m_hamon;
  if (a->m_state == JQLiftAct::START) {
    if (trZuvo && harness) {
      a->SetState(JQLiftAct::COMING);
      TRPlaySoundOf(t.m_soundkijon, 1);
    }
  } else if (a->m_state == JQLiftAct::OUT) {
    if (harness) {
      TRPlaySoundOf(t.m_soundopen, 0);
      a->SetState(JQLiftAct::OPENING);
    }
  }
  // Sonar is answered with 0 even when the state or the missing harness means that nothing
  // happens, for example during TRAVEL.
  return 0;
}

// --- the harness ----------------------------------------------------------------------------

void JQHamAct::OnActivate() { m_change = 0; }

// m_change lets the pick-up happen once per activation, although the touch may last for several
// frames.
void JQHamAct::Execute() {
  VKBrick *o = GetOwner();
  if (m_change != 0 || !o || !GetProps() || !Touching(o)) return;
  const auto &t = *static_cast<const JQHamActProps *>(GetProps());
  Task(12);
  m_change = 1;
  TRPlaySoundOf(t.m_sound, 0);
  if (VKAct *f = TRActOf(t.m_fade)) f->Activate(1);
  if (gamestatep) gamestatep->m_hamon = 1;
  Dress();
  // Clears just these two bits and keeps the others: flags of 0x51 become 0x01.
  if (VKBrickProps *bt = o->GetProps()) bt->m_nFlags = (int32_t)bt->m_nFlags & ~(0x10 | 0x40);
  o->SetFlag(VKF_DELETE);
}

// Swaps the player's first child for the harness model. Nothing is changed unless the player, the
// harness and an old model all exist; h == m means the harness is already worn.
void JQHamAct::Dress() {
  const auto &t = *static_cast<const JQHamActProps *>(GetProps());
  VKBrick *player = trZuvo;
  VKBrick *h = TRBrickOf(t.m_zuvoham);
  VKBrick *m = player ? player->GetFirstChild() : nullptr;
  if (!player || !h || !m || h == m) return;
  QVSonarConeAct *cone = trZuvoAct ? trZuvoAct->SonarCone() : nullptr;
  if (cone)
    cone->m_pSkel = VKHandleOf(h);
  else
    VKRenderConsole__PutText("no sonar cone for the harness\n");
  h->Activate();
  m->Deactivate();
  // The harness is taken from its present parent before it is added under the player.
  h->Remove();
  player->AddChild(h);
  // Each pass detaches the first child, so the loop ends when the old model has none left, and
  // appending keeps the order: A, B, C arrive as A, B, C. This must come before the old model is
  // marked for deletion, so that the children no longer hang under it.
  while (VKBrick *c = m->GetFirstChild()) {
    c->Remove();
    h->AddChildLast(c);
  }
  if (m->IsDerivedFrom(VKSkeletonModel::Factory()->m_nType)) static_cast<VKSkeletonModel *>(m)->EndSkel();
  m->SetFlag(VKF_DELETE);
  h->InvalidatePos(0);
  if (trZuvoAct) {
    // Done last, when the harness model already stands in the player's first place with its
    // children.
    trZuvoAct->InitSkelanim(player);
    trZuvoAct->InitZuvoMoving(player);
  }
  TRTrace("JQHamAct %d dresses the player in %d", (int)GetID(), (int)h->GetID());
}

// --- the mud bed ----------------------------------------------------------------------------

namespace {
// Relies on the player's model being the first child, the place where JQHamAct::Dress puts the
// harness model. Gives null when there is no player or that child is no model.
VKModel *PlayerModel() {
  VKBrick *m = trZuvo ? trZuvo->GetFirstChild() : nullptr;
  return m && m->IsDerivedFrom(VKModelFactoryInstance.m_nType) ? static_cast<VKModel *>(m) : nullptr;
}
}  // namespace

// Only the two materials are looked up here. The slot on the player's model is left to Execute,
// since the player may not exist yet; m_init marks that as still to do.
void JQIszapAct::OnActivate() {
  m_tidbal1 = vkCache ? vkCache->FindEntry(VKCLASS_GMAT, "Zuvo.gdm", "ZUVOsum") : 0;
  m_tidpiros1 = GetTextureID("ZuvoTex_Redszarny.TGA");
  m_init = 1;
  m_change = 0;
  m_bal1p = 0;
  m_bal1slot = -1;
}

// The handle is resolved again on each call and the index is checked against the mesh's present
// material count, so a slot remembered earlier is not written once it no longer fits.
bool JQIszapAct::SetFin(int32_t id) {
  auto *model = VKHandleGetAs<VKModel>(m_bal1p, VKModelFactoryInstance.m_nType);
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  if (!mesh || !mesh->m_idMats || m_bal1slot < 0 || m_bal1slot >= mesh->m_nNumMaterial) return false;
  mesh->m_idMats[m_bal1slot].Change(id);
  return true;
}

void JQIszapAct::Execute() {
  VKBrick *o = GetOwner();
  if (!o || !GetProps()) return;
  const auto &t = *static_cast<const JQIszapActProps *>(GetProps());
  VKBrick *emitter = TRBrickOf(t.m_emitter);
  VKAct *e = emitter ? emitter->GetFirstAct() : nullptr;
  if (m_init && trZuvo) {
    VKModel *pm = PlayerModel();
    VKCacheID *slot = GetVKCacheFromID(pm, m_tidbal1);
    VKMesh *mesh = pm ? pm->GetMesh() : nullptr;
    m_bal1p = slot ? VKHandleOf(pm) : 0;
    // The slot pointer lies inside the mesh's material array, so the subtraction gives its index:
    // a pointer to m_idMats[2] gives 2. Without a slot the index is -1, which SetFin turns down.
    m_bal1slot = slot ? (int32_t)(slot - mesh->m_idMats) : -1;
    // Cleared even when no slot was found, so the search is made once per activation.
    m_init = 0;
  }
  if (Touching(o)) {
    if (trZuvo) {
      // The active flag of the cloud tells whether it is already running; without this test the
      // looping sound would be started again in each frame of contact.
      if (e && !e->IsOnFlag(VKF_ACTIVE)) {
        e->Activate(1);
        TRPlaySoundOf(t.m_sound, 1);
      }
      if (emitter) {
        const VKVect p = TRLocalPos(trZuvo);
        // Only x and z follow the player; the cloud keeps its own height.
        emitter->mtx.m_Value.t.x = p.x;
        emitter->mtx.m_Value.t.z = p.z;
        emitter->InvalidatePos(0);
      }
    }
    if (m_change == 0) {
      m_change = 1;
      SetFin(m_tidpiros1);
      Task(4);
      Task(2);
      if (dlgactptr) {
        dlgactptr->showtime = 0;
        // Counts from the first dialogue actor: a first of 100 starts 112, and without a game
        // state it starts 12.
        dlgactptr->StartDlg((gamestatep ? (int32_t)gamestatep->m_firstdialact : 0) + 12);
      }
      if (gamestatep) gamestatep->m_finred = 1;
    }
  } else if (e && e->IsOnFlag(VKF_ACTIVE)) {
    e->Deactivate(1);
    TRStopSoundOf(t.m_sound);
  }
}

void JQIszapAct::OnDeactivate() {
  // Without a touch the fins were not changed, so there is nothing to put back.
  if (m_change) SetFin(m_tidbal1);
}

// --- the temple scene -----------------------------------------------------------------------

void JQStageTempleAct::SetState(int32_t s) { TRSetState(this, m_state, s, "m_state"); }

// Writes the switch into the camera's m_nRatio; an id that is no camera is skipped. Needs the
// props, which the callers check first.
void JQStageTempleAct::CamMark(int32_t on) {
  const auto &t = *static_cast<const JQStageTempleActProps *>(GetProps());
  if (VKCamera *c = TRBrickAs<VKCamera>(t.m_cam, VKCameraFactoryInstance.m_nType)) c->m_nRatio = on;
}

void JQStageTempleAct::OnActivate() { TRSetState(this, m_state, 0, "m_state"); }

void JQStageTempleAct::OnDeactivate() {
  // Cut short while it holds the player's control: the control goes back.
  if (GetProps() && (m_state == 1 || m_state == 2)) {
    CamMark(0);
    PlayerRelease();
  }
}

void JQStageTempleAct::Execute() {
  JQGameState *gs = gamestatep;
  if (!gs || !GetProps()) return;
  const auto &t = *static_cast<const JQStageTempleActProps *>(GetProps());
  switch (m_state) {
    case 0:
      if ((int32_t)gs->m_tempfanatic && (int32_t)gs->m_tempresig && (int32_t)gs->m_tempboss) {
        CamMark(1);
        PlayerStop();
        SetState(1);
        // SetState of this act leaves m_count alone, unlike the lift's, so the counter is cleared
        // by hand.
        m_count = 0;
        if (VKAct *n = GetNext()) n->Activate(1);
      }
      break;
    case 1:
      // More than 2 means three singers or more. The scene moves on to state 2 even when the
      // camera or the sound is missing, so it cannot hang here for lack of a sound.
      if (gs->m_singdolph > 2) {
        VKCamera *c = TRBrickAs<VKCamera>(t.m_cam, VKCameraFactoryInstance.m_nType);
        QVLocalSfx *s = QVLocalSfx::QVSfx;
        if (c && s && s->m_sfx.m_nCount >= 4)
          s->SfxFade(s->m_sfx.m_pArray[3], kVoice, c, 200.0f, 1.0f, 30, 30, 1000000, 1, 0);
        SetState(2);
      }
      break;
    case 2:
      // Tested before the increment: with the door open throughout, m_count is 150 at this point
      // in the 151st open frame, and the sound is stopped there.
      if (m_count == 150 && QVLocalSfx::QVSfx) QVLocalSfx::QVSfx->Stop(kVoice, 2);
      if ((int32_t)gs->m_tempdoor == 1) {
        m_count++;
        // m_count rises only in frames with the door open, so this is reached in the 210th of
        // them; frames with the door shut merely prolong the scene.
        if (m_count > 209) {
          m_count = 0;
          CamMark(0);
          SetState(3);
          PlayerRelease();
          VKAct *n = GetNext();
          if (VKAct *n2 = n ? n->GetNext() : nullptr) n2->Activate(1);
        }
      }
      break;
    default: break;
  }
}
