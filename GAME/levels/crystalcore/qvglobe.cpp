// The globe and its camera flight.
#include "GAME/levels/crystalcore/qvglobe.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/fx/qvglow.h"
#include "GAME/player/player.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"

// Runs the globe's closing sequence as a state machine stepped once per frame. Touch() checks the
// globe's children and takes control from the player; Execute() then works through flight,
// braking, flash and fade until End() gives control and camera back. The flight states change on
// m_move's TargetDist and Velocity, the later ones on the frame stamp m_ad, while m_globalad
// limits the whole run.
QVDoomsGlobeActFactory QVDoomsGlobeActFactoryInstance("QVDoomsGlobeAct", VKModel::Factory);

VKActFactory *QVDoomsGlobeAct::GetActFactory() { return &QVDoomsGlobeActFactoryInstance; }

namespace {

uint32_t Now() { return (uint32_t)TRExecFrame(); }

// The i-th child of a brick (0 the first); null past the last.
VKBrick *Child(VKBrick *b, int i) {
  VKBrick *c = b ? b->GetFirstChild() : nullptr;
  for (; c && i > 0; i--) c = c->GetNext();
  return c;
}

}  // namespace

// The type check guards the cast: a child of another kind counts as missing, which makes Touch()
// refuse to start.
QVFlare *QVDoomsGlobeAct::Flare(int i) const {
  VKBrick *c = Child(GetOwner(), i);
  return c && c->IsDerivedFrom(QVFlare::Factory()->m_nType) ? static_cast<QVFlare *>(c) : nullptr;
}

VKModel *QVDoomsGlobeAct::FadingModel() const {
  VKBrick *c = Child(GetOwner(), 2);
  return c && c->IsModel() ? static_cast<VKModel *>(c) : nullptr;
}

VKCamera *QVDoomsGlobeAct::LastCamera() const {
  VKBrick *c = GetOwner() ? GetOwner()->GetLastChild() : nullptr;
  return c && c->IsDerivedFrom(VKCamera::Factory()->m_nType) ? static_cast<VKCamera *>(c) : nullptr;
}

void QVDoomsGlobeAct::OnActivate() { m_state = WAITING; }

void QVDoomsGlobeAct::OnAutoCollision(VKColiInfo *, int) { Touch(); }

int32_t QVDoomsGlobeAct::Touch() {
  if (m_state != WAITING) return m_state;
  // Checked before the player is stopped, so an incomplete globe can't leave the player without
  // control; the state stays WAITING.
  if (!Flare(0) || !Flare(1) || !FadingModel() || !LastCamera() || !m_pNext) return 0;
  TRSendPlayer(TRMSG_STOP);
  TRSendPlayer(TRMSG_CTL0);
  static_cast<VKAct *>(m_pNext)->Activate(0);
  m_globalad = Now() + 580u;
  m_state = START;
  TRTrace("QVDoomsGlobeAct %d touched", (int)m_nID);
  return 1;
}

void QVDoomsGlobeAct::Face(VKBrick *globe) {
  if (!trZuvo) return;
  VKVect d = trZuvo->GetAbsMatrix().t - globe->GetAbsMatrix().t;
  if (d.Normalize() == 0.0f) return;
  VKMatrix &m = globe->mtx.m_Value;
  VKVect x;
  // A zero cross product means d is parallel to the up axis, so z and y would span no plane to
  // build the matrix from.
  x.CrossProduct(m.vy, d);
  if (x.GetLength2() == 0.0f) return;  // in line with the up axis: kept
  m.vz.x = d.x;
  m.vz.y = d.y;
  m.vz.z = d.z;
  m.BuildFromZY();
  globe->InvalidatePos(0);
}

void QVDoomsGlobeAct::EaseFlares(float to, float rate) {
  // Closes a fraction of the gap per call: from size 0 toward 20 at rate 0.1 gives 2, then 3.8.
  for (int i = 0; i < 2; i++)
    if (QVFlare *f = Flare(i)) f->m_fixedsize = f->m_fixedsize + (to - f->m_fixedsize) * rate;
}

void QVDoomsGlobeAct::Start(VKBrick *globe) {
  VKGame *game = vkpGame;
  // Saved before the switch below, because End() restores the camera by this ID.
  m_lastcamid = game->GetActiveCamera() ? game->GetActiveCamera()->m_nID : 0;
  VKCamera *cam = LastCamera();
  // Once linked to the root the camera is no longer the globe's child, so LastCamera() can't find
  // it; later frames use m_cam.
  m_cam = cam;
  cam->Link(game->GetRoot());
  if (VKCamera *active = game->GetActiveCamera()) cam->mtx.m_Value.Load(active->GetAbsMatrix());
  cam->InvalidatePos(0);
  cam->Activate();
  game->SetActiveCamera(cam->m_nID);
  VKVect gap = globe->GetAbsMatrix().t - cam->GetAbsMatrix().t;
  m_halfdist = gap.GetLength() * 0.502f;
  m_move = QVMove{};
  m_move.Init(cam, globe, QVMove::INWATER, 0.008f, 0.008f, 0.008f, 0.999f, 0.0f, 0.01f, 0.0f, 0.0f);
  m_state = ACCELERATING;
}

void QVDoomsGlobeAct::Fly(VKBrick *globe) {
  VKCamera *cam = m_cam;
  m_move.UpdatePosition(cam);
  m_move.UpdateTarget(globe);
  m_move.UpdateTargetDir();
  m_move.TurnToTarget();
  m_move.Thrust();
  m_move.Accel();
  m_move.SpinUp();
  m_move.Go(cam);
  // 65 degrees at the start, 90 halfway, toward 165 at the globe.
  float f = m_halfdist > 0.0f ? 1.0f - m_move.TargetDist / (2.0f * m_halfdist) : 1.0f;
  cam->m_nFOV = f * f * 1.7453293f + 1.1344639f;
}

void QVDoomsGlobeAct::Execute() {
  VKBrick *globe = GetOwner();
  if (!globe) return;
  Face(globe);
  if (m_state == WAITING) return;
  // The flying camera and the globe's children may only go with the globe.
  if (m_state != START && !m_cam) {
    End(globe);
    return;
  }
  switch (m_state) {
    case START:
      Start(globe);
      // The first flight step runs in the same frame as the set-up.
      [[fallthrough]];
    case ACCELERATING:
      m_move.TurnRate += (1.0f - m_move.TurnRate) * 0.01f;
      EaseFlares(0.2f, 0.01f);
      Fly(globe);
      if (m_move.TargetDist <= m_halfdist) {
        // Seeds the comparison that BRAKING makes in the next frame.
        m_lastvelocity = m_move.Velocity;
        m_move.Acceleration = -m_move.Acceleration;
        m_state = BRAKING;
        TRTrace("QVDoomsGlobeAct %d braking", (int)m_nID);
      }
      break;
    case BRAKING:
      m_move.TurnRate += (1.0f - m_move.TurnRate) * 0.125f;
      EaseFlares(0.2f, 0.02f);
      Fly(globe);
      // The stop is recognised by speed, not distance: braking lasts while Velocity falls or
      // holds, and its first rise starts the flash.
      if (m_move.Velocity <= m_lastvelocity) {
        m_lastvelocity = m_move.Velocity;
        break;
      }
      m_fade = 1.0f;
      m_ad = Now() + 38u;
      m_state = FLASH;
      TRTrace("QVDoomsGlobeAct %d flash", (int)m_nID);
      [[fallthrough]];
    case FLASH:
      EaseFlares(20.0f, 0.1f);
      // Keeps 92% per frame; the entry frame counts too, so 39 steps leave about 0.04 when the
      // model is hidden.
      m_fade += (0.0f - m_fade) * 0.08f;
      if (VKModel *model = FadingModel()) {
        model->m_ModelAlpha = m_fade;
        if (Now() >= m_ad) {
          model->ClrFlag(VKF_ACTIVE);
          model->SetFlag(VKF_HIDDEN);
          m_ad = Now() + 88u;
          m_state = FADING;
          TRTrace("QVDoomsGlobeAct %d fading", (int)m_nID);
        }
      }
      break;
    case FADING:
      EaseFlares(0.0f, 0.1f);
      if (Now() >= m_ad) {
        End(globe);
        // Returns so that the deadline check below can't call End() a second time.
        return;
      }
      break;
    default:
      break;
  }
  if (Now() >= m_globalad) End(globe);
}

void QVDoomsGlobeAct::End(VKBrick *globe) {
  TRSendPlayer(TRMSG_GATE);
  TRSendPlayer(TRMSG_CTL1);
  vkpGame->SetActiveCamera(m_lastcamid);
  globe->ClrFlag(VKF_ACTIVE);
  // Deletion is only flagged, since this act still uses its own members below.
  globe->SetFlag(VKF_HIDDEN | VKF_DELETE);
  if (VKCamera *cam = m_cam) cam->SetFlag(VKF_DELETE);
  TRTrace("QVDoomsGlobeAct %d ends", (int)m_nID);
  Deactivate(0);
}
