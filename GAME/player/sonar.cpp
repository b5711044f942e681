// The sonar: the cone and pulse acts, the sonar reflection and the player's
// per-frame firing step.
#include "GAME/player/sonar.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/player/ctrl.h"
#include "GAME/core/gamemsg.h"
#include "GAME/fx/qvexplosion.h"
#include "GAME/fx/qvglow.h"
#include "GAME/fx/qvring.h"
#include "GAME/maps/radarmap.h"
#include "GAME/fx/sonarmap.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkcamera.h"
#include "VK/vkbox.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"
#include "VK/vkskel.h"

// The pulse's factory is linked first, so the cone's stands at the head of
// the act factories.
VKActFactoryOf<QVSonarAct, QVSonarActProps> QVSonarActFactoryInstance("QVSonarAct", VKBrick::Factory);
VKActFactoryOf<QVSonarConeAct, QVSonarConeActProps> QVSonarConeActFactoryInstance("QVSonarConeAct",
                                                                                  VKBrick::Factory);

VKActFactory *QVSonarConeAct::GetActFactory() { return &QVSonarConeActFactoryInstance; }
VKActFactory *QVSonarConeAct::Factory() { return &QVSonarConeActFactoryInstance; }
VKActFactory *QVSonarAct::GetActFactory() { return &QVSonarActFactoryInstance; }
VKActFactory *QVSonarAct::Factory() { return &QVSonarActFactoryInstance; }

namespace {

// The counter has reached the deadline.
bool Reached(uint32_t now, uint32_t ad) { return (int32_t)(now - ad) >= 0; }

// The skeleton is kept as a handle and looked up at each use, so callers have to expect null.
VKSkeletonModel *SkelOf(VKHandle h) { return VKSkeletonModelOf(VKHandleGet(h)); }

// The active camera's world position (the origin without a camera).
VKVect CameraPos() {
  VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  return cam ? cam->GetAbsMatrix().t : VKVect{};
}

// The first sphere among the brick's primitives, or null.
VKPrimSphere *SphereOf(VKBrick *b) {
  for (VKPrim *p = b->GetFirstPrim(); p; p = p->GetNext())
    if (auto *s = dynamic_cast<VKPrimSphere *>(p)) return s;
  return nullptr;
}

VKModel *ModelOf(VKBrick *b) { return b && b->IsModel() ? static_cast<VKModel *>(b) : nullptr; }

void Ease(float &v, float target, float rate) { v += (target - v) * rate; }

}  // namespace

// --- the cone ---------------------------------------------------------------------------

VKSkeletonModel *QVSonarConeAct::Skel() const { return SkelOf(m_pSkel); }

// Sets the deadlines, shows the cone at the bone, then launches a pulse cloned from a template.
// The result is 1 on each path, so it does not tell whether a pulse was made.
int QVSonarConeAct::Shot(VKSkeletonModel *skel, int32_t bone, int32_t type, float power) {
  const uint32_t now = (uint32_t)TRExecFrame();
  m_type = type;
  m_pSkel = VKHandleOf(skel);
  m_bone = bone;
  TRActor *shooter = skel ? FindActor(skel) : nullptr;
  m_hold = 1;
  // A short hold that stands for types 3 and 4 and for an act without a brick; the branches below
  // replace it.
  m_holdad = now + 1;
  m_conead = now + 32;
  if (type == 3 || type == 4) return 1;
  VKBrick *cone = GetOwner();
  if (!cone) return 1;
  VKBone *b = skel && bone >= 0 ? skel->GetBone(bone) : nullptr;
  auto onBone = [&] {
    if (!b) return;
    cone->mtx.m_Value = b->m_mGlobal;
    cone->InvalidatePos(0);
  };
  auto show = [&] {
    cone->Activate();
    cone->ClrFlag(VKF_HIDDEN);
    SetFlag(VKF_ACTIVE);
    m_coneactive = 1;
  };
  // Hold opens the radar map from this frame on: a shot at frame 100 does so at 130 if the button
  // is still down.
  m_sonarmapad = now + 30;
  if (type == 0 || type == 1 || type == 5) {
    m_holdad = now + 201;
    onBone();
    if (VKAct *next = GetNext()) {
      if (!m_coneactive) next->Deactivate(0);
      next->Activate(0);
    }
    show();
  } else {
    // Forgets the target of the last hold, so that the new one starts by choosing the nearest.
    m_prenearest = 0;
    m_holdad = now + 336;
    if (!m_coneactive) {
      m_transparencytoreach = m_transparency = 0;
      onBone();
      if (VKModel *m = ModelOf(cone)) m->m_ModelAlpha = 1 - m_transparency;
      show();
    } else {
      // A cone that is still showing only becomes opaque again; Place keeps it on the bone.
      m_transparency = 0;
    }
  }
  // The pulse: the template of the cone brick's first child, whose first act
  // is the pulse act.
  VKBrickProps *coneT = cone->GetProps();
  VKBrickProps *pulseT = coneT ? coneT->GetFirstChild() : nullptr;
  VKActProps *actT = pulseT ? pulseT->GetFirstAct() : nullptr;
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
  // The template's act is checked before cloning, so a template of another kind leaves no stray
  // brick in the world. The cone stays shown without a pulse.
  if (!actT || !actT->IsDerivedFrom(QVSonarActFactoryInstance.m_nType) || !root) return 1;
  VKBrick *pulse = pulseT->Clone(VKCREATE_OWNPRIMS);
  if (!pulse) return 1;
  // Hung under the root and not under the skeleton, so the pulse flies straight on when the
  // dolphin turns.
  root->AddChildLast(pulse);
  pulse->SetFlag(VKF_AUTOCOLLI);
  if (VKModel *m = ModelOf(pulse->GetFirstChild())) {
    // The pulse gets meshes of its own, for the child model and the model below it, instead of
    // sharing them with other clones.
    m->CloneMesh();
    if (VKModel *m2 = ModelOf(m->GetFirstChild())) m2->CloneMesh();
  }
  VKMatrix skelWorld;
  if (skel) skelWorld = skel->GetAbsMatrix();
  else skelWorld.MakeIdentity();
  // The bone matrix is relative to the skeleton, so it is multiplied by the skeleton's world
  // matrix to suit a child of the root.
  if (b) pulse->mtx.m_Value.Multiply(b->m_mGlobal, skelWorld);
  VKAct *first = pulse->GetFirstAct();
  auto *act = first && first->IsDerivedFrom(QVSonarActFactoryInstance.m_nType) ? static_cast<QVSonarAct *>(first)
                                                                                 : nullptr;
  // Must be filled in before the activation below, because OnActivate reads m_type to set the
  // pulse's deadline.
  if (act) {
    act->m_type = type;
    act->m_pSkel = m_pSkel;
    act->m_parent = VKHandleOf(shooter);
    act->m_dmg = power;
  }
  pulse->SetOldMatrix(&skelWorld);
  pulse->InvalidatePos(0);
  pulse->Activate();
  if (act) act->Activate(0);
  TRTrace("sonar shot type %d pulse %d", (int)type, (int)pulse->GetID());
  return 1;
}

// Called for each frame the button stays down after a single press. Clearing m_hold makes the map
// open once per shot.
void QVSonarConeAct::Hold(int32_t type) {
  if (!m_hold || type == 3 || type == 4) return;
  if (Reached((uint32_t)TRExecFrame(), m_sonarmapad)) {
    RadarMapHnd();
    m_hold = 0;
  }
}

void QVSonarConeAct::HoldDoubleClick(int32_t type) {
  if (!m_hold || type != 2) return;
  VKBrick *cone = GetOwner();
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
  if (!cone || !root) return;
  // Works against Execute, which eases the same value toward 1. With one call of each a frame it
  // settles near 0.4 after Execute, well under the 0.95 at which the cone goes away; once the
  // calls stop, it fades out.
  if (m_coneactive) Ease(m_transparencytoreach, 0, 0.5f);
  const VKMatrix &w = cone->GetAbsMatrix();
  const VKVect p = w.t, f = w.vz;
  VKBox box;
  // The box is only a coarse search; its corners reach further than 40 units, so the distance is
  // tested again below.
  box.minx = p.x - 40;
  box.miny = p.y - 40;
  box.minz = p.z - 40;
  box.maxx = p.x + 40;
  box.maxy = p.y + 40;
  box.maxz = p.z + 40;
  VKBrick *prev = VKHandleGetAs<VKBrick>(m_prenearest, VKBrick::Factory()->m_nType);
  VKBrick *winner = nullptr;
  float best = 0;
  for (VKBrick *c = root->SensorPrimsWithin(box, 0x20, nullptr, nullptr); c; c = c->GetChain()) {
    bool sensed = false;
    // Looks for a primitive of the brick itself in group 0x20; a brick without one is passed over.
    for (VKPrim *pr = c->GetFirstPrim(); pr && !sensed; pr = pr->GetNext()) sensed = (pr->m_SensorGroup & 0x20) != 0;
    if (!sensed) continue;
    VKVect d = c->GetAbsMatrix().t - p;
    float l2 = d.GetLength2();
    // Compares squares and saves a root: 1600 is 40 squared.
    if (!(l2 < 1600)) continue;
    VKVect n = d;
    n.Normalize();
    // With a unit axis, 0.95 is the cosine of about 18 degrees, the half angle of the cone in
    // which a target counts.
    if (!(n * f > 0.95f)) continue;
    // The last target wins at once while it is still in range and in the cone, even if another is
    // nearer, so the hold does not jump between two bricks.
    if (c == prev) {
      winner = c;
      break;
    }
    if (!winner || l2 < best) {
      winner = c;
      best = l2;
    }
  }
  // Stored also when nothing was found, which drops the old target.
  m_prenearest = VKHandleOf(winner);
  if (!winner) return;
  TRSendHold(winner, w);
}

// Keeps the cone on its bone and turns it about its own Z axis, so that its X axis leans to the
// camera while the direction of the sonar stays.
void QVSonarConeAct::Place() {
  VKBrick *cone = GetOwner();
  VKSkeletonModel *skel = Skel();
  if (!cone || !skel) return;
  VKBone *b = skel->GetBone(m_bone);
  const VKMatrix G = b ? b->m_mGlobal : cone->GetAbsMatrix();
  const VKMatrix &S = skel->GetAbsMatrix();
  VKMatrix W;
  W.Multiply(G, S);
  VKVect c = CameraPos() - W.t;
  // Brings the direction to the camera into the skeleton's space, where the axes of G are given.
  // The transposed matrix undoes the rotation.
  S.TransposedTrf(c, c);
  VKVect z = G.vz, y, x;
  y.CrossProduct(c, z);
  y.Normalize();
  // Crossing Z with Y leaves the part of c at right angles to Z: for z = (0, 0, 1) and c = (3, 0,
  // 4), x is (1, 0, 0).
  x.CrossProduct(z, y);
  VKMatrix &m = cone->mtx.m_Value;
  // Copied first so that the Z axis, the position and the w values come from the bone; only the X
  // and Y axes are replaced.
  m = G;
  m.vx = VKVect{x.x, x.y, x.z, G.vx.w};
  m.vy = VKVect{y.x, y.y, y.z, G.vy.w};
  cone->InvalidatePos(0);
}

void QVSonarConeAct::Hide() {
  if (VKBrick *cone = GetOwner()) {
    cone->Deactivate();
    cone->SetFlag(VKF_HIDDEN);
  }
}

void QVSonarConeAct::Execute() {
  const uint32_t now = (uint32_t)TRExecFrame();
  // Checked before the early return, so that the hold of types 3 and 4 runs out too.
  if (m_hold && Reached(now, m_holdad)) m_hold = 0;
  if (m_type == 3 || m_type == 4) return;
  // Two easings in a row give a soft start: from 0, the target goes to 0.25 and the transparency
  // only to 0.0625.
  Ease(m_transparencytoreach, 1, 0.25f);
  Ease(m_transparency, m_transparencytoreach, 0.25f);
  // Type 2 ends by its fade and not by m_conead, so holding the button can keep it visible past
  // the 32 frames.
  if (m_type == 2) {
    if (VKModel *m = ModelOf(GetOwner())) m->m_ModelAlpha = 1 - m_transparency;
    Place();
    if (m_transparency >= 0.95f) {
      Hide();
      Deactivate(0);
      m_coneactive = 0;
    }
    return;
  }
  Place();
  if (Reached(now, m_conead)) {
    Hide();
    // The neighbouring act was switched on by Shot for these types and has to stop with the cone.
    if (VKAct *next = GetNext()) next->Deactivate(0);
    Deactivate(0);
    m_coneactive = 0;
  }
}

// --- the pulse --------------------------------------------------------------------------

void QVSonarAct::OnActivate() {
  if (m_type != 3 && m_type != 4) m_adc = (uint32_t)TRExecFrame() + 24;
  m_lasthitserialnum = -1;
  m_scale = 1.5f;
}

void QVSonarAct::Execute() {
  VKBrick *P = GetOwner();
  if (!P) return;
  const uint32_t now = (uint32_t)TRExecFrame();
  if (m_type != 3 && m_type != 4) {
    // State 0 is the flight and state 1 the fade. Activated at frame 100, the pulse flies until
    // 124, fades, and is marked for deletion at 130.
    if (m_state == 0) {
      Ease(m_scale, 1, 0.2f);
      Ease(m_transparency1, 1, 0.05f);
    } else {
      Ease(m_scale, 0, 0.02f);
      Ease(m_transparency0, 1, 0.25f);
      Ease(m_transparency1, 1, 0.25f);
    }
    VKMatrix &m = P->mtx.m_Value;
    m.TransR(m.vz * 2.4f);
    P->InvalidatePos(0);
    if (m_state == 0 && Reached(now, m_adc)) {
      // The new deadline must be set here, before the test at the end of this method, which would
      // otherwise delete the pulse in the same frame.
      m_adc = now + 6;
      m_state = 1;
    }
  }
  // Solid scenery ahead stops the pulse from hitting anything more.
  if (P->GetAttackGroup() && vkpGame) {
    if (VKPrimSphere *s = SphereOf(P)) {
      const float r = s->r;
      // Tests with a tenth of the radius, so that scenery merely brushed by the wide sphere does
      // not count. The radius is put back below whatever the result.
      s->r = r * 0.1f;
      if (vkpGame->CheckColliAttacking(P, 1, VKCOLI_SEARCH, 14)) {
        VKPrim *hit = vkpGame->GetLastColiInfo()->sensor.prim;
        if (hit && !(hit->m_SensorGroup & 0x60)) {
          // The pulse flies on and is still drawn, but no longer attacks. The groups are then
          // recalculated, since the brick's attack group is what guards this block.
          s->m_AttackGroup = 0;
          P->CalcPrimGroups();
        }
      }
      s->r = r;
    }
  }
  if (Reached(now, m_adc)) P->SetFlag(VKF_DELETE);
  GameTrace("sonar pulse %d state %d pos %.4f %.4f %.4f scale %.4f", (int)P->GetID(), (int)m_state,
            (double)P->mtx.m_Value.t.x, (double)P->mtx.m_Value.t.y, (double)P->mtx.m_Value.t.z, (double)m_scale);
}

void QVSonarAct::OnAutoCollision(VKColiInfo *info, int side) {
  if (info && side == 1) Hit(info);
}

int32_t QVSonarAct::Hit(VKColiInfo *info) {
  VKBrick *P = GetOwner();
  VKBrick *T = info->sensor.brick;
  if (!P || !T) return -1;
  // A pulse can touch one brick over several frames and should count once. Only the last brick is
  // remembered, so the order A, B, A counts A twice.
  if (T->GetSerialNum() == m_lasthitserialnum) return 1;
  m_lasthitserialnum = T->GetSerialNum();
  VKPrim *sensor = info->sensor.prim;
  const int32_t group = sensor ? (int32_t)sensor->m_SensorGroup : 0;
  // Type 1 keeps its automatic collision and can go on to hit more bricks; it throws three flares
  // instead of an explosion.
  if (m_type == 1) {
    VKBrick *c = P->GetFirstChild();
    VKBrick *f = c ? c->GetFirstChild() : nullptr;
    if (f && f->IsDerivedFrom(QVFlare::Factory()->m_nType))
      for (int i = 0; i < 3; i++) SetPowerSonarFlares(static_cast<QVFlare *>(f));
  } else {
    if (m_type == 6) {
      if (VKBrick *e = QVExplosionManager(12, P, 3, 0)) {
        e->mtx.m_Value.t = info->sensor.cpos;
        e->InvalidatePos(0);
      }
    } else {
      VKBrick *last = P->GetLastChild();
      if (last && last->IsDerivedFrom(VKSound::Factory()->m_nType)) static_cast<VKSound *>(last)->PlaySound(0);
      if (VKBrick *e = QVExplosionManager(11, P, 3, 0)) {
        e->mtx.m_Value.t = info->sensor.cpos;
        e->InvalidatePos(0);
      }
    }
    // The pulse stops colliding unless the sensor has both bits, 0x20 and 0x40. A hit without a
    // sensor primitive has group 0 and stops it too.
    if ((group & 0x60) != 0x60) P->ClrFlag(VKF_AUTOCOLLI);
  }
  GameTrace("sonar hit %d by pulse %d type %d", (int)T->GetID(), (int)P->GetID(), (int)m_type);
  // The shooter is looked up only now, as it may have changed or gone since the shot.
  return TRSendSonar(T, m_dmg, m_type, VKHandleGet(m_parent), T, P->GetAbsMatrix());
}

// Makes a new flare in the world at the place of src and gives it random rays; src is only read.
void QVSonarAct::SetPowerSonarFlares(QVFlare *src) {
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
  if (!src || !root) return;
  auto *f = static_cast<QVFlare *>(vkObjWizard.CreateBrick(QVFlare::Factory()->m_nType));
  if (!f) return;
  f->AddToList(VKBase::m_nStaticObjNum);
  f->SetFlag(0x20);
  f->mtx.m_Value = src->GetAbsMatrix();
  root->AddChildLast(f);
  f->m_raymat.Copy(&src->m_raymat);
  f->m_explosion = 1;
  f->m_die = 1;
  const int32_t r1 = VKNextRandom();
  // The remainder plus 1 keeps the seed from being 0 for a non-negative random number: 65535 gives
  // 1.
  f->m_rndseed = r1 % 65535 + 1;
  f->m_RenderSetting = VKRS_GLOW_TEXTURED | VKRS_FORCENOFOG;
  f->m_transparency = 0;
  f->m_polynum = 24;
  const float u2 = TRRandFrac();
  f->m_rayrad = 2 + 2 * u2;
  const float u3 = TRRandFrac();
  f->m_rayradamp = 4 * u3 - 2;
  f->m_rayphaseangadd = 0;
  f->m_rayphaseangaddrnd = 30;
  f->m_rayphasestart = 0;
  f->m_rayphaseadd = -0.11f;
  f->m_rayrotangstart = 0;
  f->m_rayrotangadd = 0.008f;
  const float u4 = TRRandFrac();
  // The fourth power makes strong rays rare: a draw of 0.5 gives a strength of 0.0625 and a random
  // part of 0.145.
  const float u4p = u4 * u4 * u4 * u4;
  f->m_raystrength = u4p;
  f->m_raystrengthrnd = 2 * u4p + 0.02f;
  f->m_rayspacernd = 30;
  f->m_startscale = 0.1f;
  const float u5 = TRRandFrac();
  f->m_aimscale = 2.5f * u5 + 1.5f;
  f->m_scalesmooth = 0.125f;
  f->m_aimmul = 1;
  f->m_fadeinrate = 1;
  f->m_fadedelay = 0;
  f->m_fadeoutrate = 0.25f;
  // Comes after the fields above, so that Init finds them set.
  f->Init(nullptr);
}

// --- the reflection ---------------------------------------------------------------------

void QVSonarReflection() {
  VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  if (!cam) {
    GameTrace("sonar reflection without camera");
    return;
  }
  VKVect p;
  // The point 10 units along the camera's Z axis, in world space; all twelve explosions share it.
  cam->GetAbsMatrix().Trf(VKVect{0, 0, 10, 0}, p);
  for (int i = 0; i < 12; i++) {
    VKBrick *e = QVExplosionManager(15, cam, 3, 0);
    if (!e) continue;
    e->mtx.m_Value.t = VKVect{p.x, p.y, p.z, e->mtx.m_Value.t.w};
    e->InvalidatePos(0);
    VKAct *a = e->GetFirstAct();
    // The outer radii run from 0.2 to 11.2 in steps of 1, which makes the rings concentric.
    if (a && a->IsDerivedFrom(QVRingAct::Factory()->m_nType)) static_cast<QVRingAct *>(a)->m_outerrad = 0.2f + (float)i;
  }
  GameTrace("sonar reflection at %.3f %.3f %.3f", (double)p.x, (double)p.y, (double)p.z);
}

// --- the player's sonar step -----------------------------------------------------------

QVSonarConeAct *DolphCtrl::SonarCone() const {
  // The sonar type is the index into the list of cones, so it is checked against both ends first.
  if (!prop || m_SonarType < 0 || m_SonarType >= prop->m_idConeSonar.m_nCount) return nullptr;
  VKBase *o = VKBase::GetObj(prop->m_idConeSonar.m_pArray[m_SonarType]);
  return o && o->GetMainType() == VK_MAINTYPE_ACT && o->IsDerivedFrom(QVSonarConeActFactoryInstance.m_nType)
             ? static_cast<QVSonarConeAct *>(o)
             : nullptr;
}

// Runs as a small state machine on the button: a press fires, a held button goes to the cone's
// hold methods, and a second press soon after a shot starts the double-press hold.
void DolphCtrl::ShotSonar(VKBrick *) {
  TRActor *actor = Actor();
  if (!actor || !prop) return;
  const uint32_t now = (uint32_t)TRExecFrame();
  VKInput *in = Input();
  const bool water = actor->m_depth == TR_NO_WATER || actor->m_depth < -2;
  const bool held = in && (in->button & DC_SONAR);
  if (vkGame.IsMovie() || !water || !held) {
    // Letting go ends the hold, but both deadlines stay, so the wait for the next shot and the
    // double-press window go on.
    m_SonarDoubleClick = 0;
    m_SonarHold = 0;
    return;
  }
  // Turns the setting into frames: 0.5 at a rate of 30 gives 15.
  const uint32_t period = (uint32_t)VKTruncToInt(prop->m_rSonarFrequency * vkActFrameRate);
  QVSonarConeAct *cone = SonarCone();
  if (m_SonarHold) {
    if (m_SonarDoubleClick) {
      if (cone) cone->HoldDoubleClick(m_SonarType);
      m_SonarAD = Reached(now, m_SonarAD) ? now : now + period;
    } else {
      if (cone) cone->Hold(m_SonarType);
      // Pushed on in each held frame, so holding does not repeat the shot, and after release a
      // full period has to pass.
      m_SonarAD = now + period;
    }
    return;
  }
  // Tested before the firing deadline, so a second press counts even while the next shot is not
  // yet due. After a shot at frame 100, presses up to frame 114 count. No pulse is fired.
  if (!Reached(now, m_SonarDoubleClickAD)) {
    m_SonarAD = now + period;
    m_SonarDoubleClick = 1;
    m_SonarHold = 1;
    TRPlayStaticSound(prop->m_idMagnetSonarSnd, 0, 1000);
    TRTrace("sonar double press");
    return;
  }
  if (!Reached(now, m_SonarAD)) return;
  // Without a cone act for the sonar type nothing fires and no air is spent.
  if (!cone) return;
  VKModel *carried = GetInMouth();
  if (m_EscapeOnSonar && carried) {
    m_EscapeOnSonar = 0;
    m_inMouthCounter = 1;
    // The direction from the camera to the carried model, given a quarter turn about Y, points
    // sideways in the view, so the model leaves across the picture. It is then scaled to a length
    // of 0.5.
    VKVect d = carried->GetAbsMatrix().t - CameraPos();
    VKMatrix turn;
    turn.MakeIdentity();
    turn.YRot(TR_PI / 2);
    turn.Trf3x3(d, d);
    d.w = 0;
    d.Normalize2();
    d *= 0.5f;
    d.w = 0;
    m_inMouthDir = d;
    m_inMouthFlg = 1;
    VKMatrix &l = carried->mtx.m_Value;
    l.XRot(-TR_PI / 2);
    l.YRot(atan2f(-d.x, d.z));
    carried->InvalidatePos(0);
    // The world matrix has to be read before the model leaves its parent; written back under the
    // root, it keeps the model where it was seen.
    VKMatrix world = carried->GetAbsMatrix();
    if (VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr) {
      carried->Remove();
      root->AddChildLast(carried);
      carried->mtx.m_Value = world;
      carried->InvalidatePos(0);
    }
  }
  TRPlayStaticSound(m_SonarType == 1 ? prop->m_idPowerSonarSnd : prop->m_idSonarSnd, 0, 1000);
  if (m_flags & DF_AIRUSE) AirDecrease(actor, prop->m_rSonarAirNeed);
  cone->Shot(m_pSkel, 2, m_SonarType, 2.0f);
  m_SonarAD = now + period;
  m_SonarDoubleClickAD = now + 15;
  // Sends the following frames to the hold branch above until the button is released.
  m_SonarHold = 1;
}
