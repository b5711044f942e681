// The Generalissimo: its brick, its fighting controller, its blasts and its
// pain controller.
#include "GAME/levels/hangingwater/qvgeneralissimo.h"

#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/fx/qvexplosion.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/fx/qvservice.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkobjwiz.h"
#include "VK/vkprim.h"

// The m_nType of these instances is what TRFirstActAs is handed to find an act on a brick: Render
// looks up the fighting controller that way, and Fire looks up the blast on each copy of the
// weapon slot.
QVGeneralissimoFactory QVGeneralissimoFactoryInstance("QVGeneralissimo", VKSkeletonModel::Factory());
QVGeneralissimoActFactory QVGeneralissimoActFactoryInstance("QVGeneralissimoAct", VKSkeletonModel::Factory);
QVGeneralissimosBlastActFactory QVGeneralissimosBlastActFactoryInstance("QVGeneralissimosBlastAct",
                                                                        VKBrick::Factory);
KWGeneralissimoActFactory KWGeneralissimoActFactoryInstance("KWGeneralissimoAct", VKSkeletonModel::Factory);

VK_REGISTER_FIELDS(QVGeneralissimoAct, QV_GENERALISSIMO_FIELDS)
VK_REGISTER_FIELDS(KWGeneralissimoAct, KW_GENERALISSIMO_FIELDS)

namespace {

// Skeleton keys.
enum : int32_t { SWIM_FIRST = 65, SWIM_END = 91, LUNGE_FIRST = 32, LUNGE_END = 65 };
enum : int32_t { KEY_HEADING = 93, KEY_PITCHUP = 91, KEY_PITCHDOWN = 92 };
// The render-setting bit of a drawing with translucent materials.
constexpr int32_t kTranslucent = 0x2000000;
// The player's ramming group and body group.
constexpr int32_t kRam = 0x80000, kPlayerBody = 0x200, kIgnored = 0x20;

// The world z axis of the player brick (zero without one).
VKVect PlayerAxisZ() {
  if (!trZuvo) return VKVect{};
  VKVect z = trZuvo->GetAbsMatrix().vz;
  z.w = 0.0f;
  return z;
}

}  // namespace

// --- the brick ----------------------------------------------------------------------------

VKBrickFactory *QVGeneralissimo::GetBrickFactory() { return &QVGeneralissimoFactoryInstance; }
VKBrickFactory *QVGeneralissimo::Factory() { return &QVGeneralissimoFactoryInstance; }

// Without a running decoy phase this is a plain skeleton draw. The material counts must agree
// because the loops below index the cloned lists up to m_cachenum, and MorphIdMats hands a whole
// list to the mesh. The controller only supplies state here: offsets, transparency and material
// lists.
void QVGeneralissimo::Render(VKMatrix &m) {
  auto *a = TRFirstActAs<QVGeneralissimoAct>(this, QVGeneralissimoActFactoryInstance.m_nType);
  VKMesh *mesh = GetMesh();
  if (!a || !a->m_mirror || !mesh || !a->m_cacheold || mesh->m_nNumMaterial != a->m_cachenum) {
    VKSkeletonModel::Render(m);
    return;
  }
  VKSkeletonModel::Render(m);
  if (a->m_mirrortransparency > 0.0f) m_RenderSetting = (int32_t)m_RenderSetting | kTranslucent;
  for (int i = 1; i >= 0; i--) {
    if (!a->m_mirrorstate[i] || !a->m_cachenew[i]) continue;
    // The mesh is shared by the body and both images, so an image gets its own look by swapping
    // the material list first. GetMaterial is called after the swap so that the transparency goes
    // to the clones and not to the body's materials.
    mesh->MorphIdMats(a->m_cachenew[i]);
    for (int j = 0; j < a->m_cachenum; j++)
      if (VKMaterial *mat = mesh->GetMaterial(j)) mat->SetTransparency(a->m_mirrortransparency);
    // The offset is applied to a copy of the matrix, so the second image does not inherit the
    // first one's shift and the last draw still uses the body's place.
    VKMatrix at = m;
    at.TransR(a->m_vmirror[i]);
    VKSkeletonModel::Render(at);
  }
  // The translucent bit and the original list have to be back before the body is drawn again. The
  // mesh must also not leave this method pointing at a cloned list, as FreeImages deletes those
  // arrays.
  m_RenderSetting = (int32_t)m_RenderSetting & ~kTranslucent;
  mesh->MorphIdMats(a->m_cacheold);
  for (int j = 0; j < a->m_cachenum; j++)
    if (VKMaterial *mat = mesh->GetMaterial(j)) mat->SetTransparency(0.0f);
  VKSkeletonModel::Render(m);
}

// --- the fighting controller ----------------------------------------------------------------

QVGeneralissimoAct::QVGeneralissimoAct() { QV_GENERALISSIMO_FIELDS(VK_FIELD_DEFAULT) }
QVGeneralissimoActProps::QVGeneralissimoActProps() { QV_GENERALISSIMO_FIELDS(VK_FIELD_DEFAULT) }
QVGeneralissimoAct::~QVGeneralissimoAct() {
  // (a brick that outlives its act keeps no pointer into the freed lists)
  if (VKMesh *mesh = Mesh())
    if (m_cacheold && mesh->m_idMats != m_cacheold) mesh->MorphIdMats(m_cacheold);
  FreeImages();
}
VKActFactory *QVGeneralissimoAct::GetActFactory() { return &QVGeneralissimoActFactoryInstance; }
VKActFactory *QVGeneralissimoAct::Factory() { return &QVGeneralissimoActFactoryInstance; }

VKMesh *QVGeneralissimoAct::Mesh() const {
  VKSkeletonModel *m = QVSkinOf(const_cast<QVGeneralissimoAct *>(this));
  return m ? m->GetMesh() : nullptr;
}

// Only the argument 0 refills the hit points; with another value the restored m_hp stands.
void QVGeneralissimoAct::OnRestore(int arg) {
  if (arg == 0) m_hp = 5.0f;
}

int32_t QVGeneralissimoActMessageHandler(VKBrick *, int32_t, float *) { return 0; }

void QVGeneralissimoAct::SetSwim() {
  m_anim = QVAnim{(float)SWIM_FIRST, (float)SWIM_END, (float)SWIM_FIRST, 1.0f, 4.0f, QVAnim::LOOP};
}

// Each entry is changed to 0 before its array is deleted. The loop relies on m_cachenum still
// being the count the arrays were made with, so call this before storing a new count. The pointers
// are nulled, which makes repeated calls harmless.
void QVGeneralissimoAct::FreeImages() {
  for (VKCacheID *&c : m_cachenew) {
    if (c)
      for (int j = 0; j < m_cachenum; j++) c[j].Change(0);
    delete[] c;
    c = nullptr;
  }
}

// Prepares the skeleton, the movement, the cloned materials and the two decoy spheres. The checks
// that can refuse come first, so a refused activation leaves before the skeleton is begun. The
// spheres start inert; Split arms them.
void QVGeneralissimoAct::OnActivate() {
  VKSkeletonModel *m = QVSkinOrRefuse(this);
  if (!m) return;
  VKMesh *mesh = m->GetMesh();
  if (!mesh) {
    TRRefuse(this, "skeleton model without a mesh");
    return;
  }
  m_weaponslot = TRBrickOf(m_weaponid);
  // Its shots are copies of the weapon slot: the general's own model or a
  // parent of it would copy the general along, and every copy fire again.
  if (m_weaponslot && !TRCopyAllowed(this, "m_weaponid", m_weaponslot->GetProps())) {
    m_weaponslot = nullptr;
    return;
  }
  m_target = TRBrickOf(m_targetid);
  m->BeginSkel();
  m->SetFlag(VKF_AUTOCOLLI);
  SetSwim();
  QVSkinPose(m, m_anim);
  m_move.Init(m, trZuvo, QVMove::INWATER, 0.6f, 0.0f, 0.02f, 0.92f, 0.8f, 0.08f, -0.03f, 0.0f);
  if (VKBrick *c = m->GetFirstChild()) DeActivateNoRenderTree(c);
  m_charge = m_mirror = m_dizzy = 0;
  const uint32_t n = QVNow();
  m_chargead = n;
  // The fight cannot start sooner than 64 frames after activation, because WAIT compares the clock
  // with m_ad.
  m_ad = n + 64;
  m_hpad = n;
  m_hp = 5.0f;
  TRSetState(this, m_state, WAIT, "m_state");
  // This pointer is borrowed from the mesh and is not deleted here. It is the original list
  // because Render puts that list back after drawing the images.
  m_cacheold = mesh->m_idMats;
  m->SetMessageHandler(QVGeneralissimoActMessageHandler);
  // A second activation makes its clones afresh.
  FreeImages();
  m_cachenum = mesh->m_nNumMaterial;
  for (int i = 0; i < 2; i++) {
    m_cachenew[i] = new VKCacheID[(size_t)std::max(m_cachenum, 1)];
    for (int j = 0; j < m_cachenum; j++)
      if (VKMaterial *mat = mesh->GetMaterial(j)) {
        // Each image owns a full set of clones, so fading it leaves the body's materials opaque.
        m_cachenew[i][j].Change(mat->CreateClone());
        mat->SetTransparency(0.0f);
      }
    // A sphere that already exists is kept, so a second activation does not add another pair to
    // the brick.
    if (!m_sphere[i]) {
      auto *s = static_cast<VKPrimSphere *>(vkObjWizard.CreatePrim(VKPrimSphereFactoryInstance.m_nType));
      if (!s) continue;
      s->r = 2.0f;
      s->c = VKVect{};
      // With both groups at 0 the sphere takes no part in ramming. Split raises the sensor group
      // to the player's ramming group, and DestroyImage sets it back to 0.
      s->m_AttackGroup = 0;
      s->m_SensorGroup = 0;
      s->m_Handler = GetID();
      // (into the list the brick reads: its own copies when it has them)
      if (m->GetFirstClonePrim())
        m->AddClonePrim(s);
      else
        m->AddPrim(s);
      m_sphere[i] = s;
    }
  }
  // The brick's groups are derived from its primitives, so each change to a sphere's group in this
  // code is followed by this call.
  m->CalcPrimGroups();
}

// The mesh gets its own list back before FreeImages deletes the clones; the other order could
// leave it with a freed array.
void QVGeneralissimoAct::OnDeactivate() {
  VKSkeletonModel *m = QVSkinOf(this);
  if (!m) return;
  if (VKMesh *mesh = m->GetMesh())
    if (m_cacheold) mesh->MorphIdMats(m_cacheold);
  FreeImages();
  // With no original list remembered, Render falls back to the plain draw.
  m_cacheold = nullptr;
  // The decoy phase ends with the act: no images, no rammable spheres.
  m_mirror = 0;
  m_mirrorstate[0] = m_mirrorstate[1] = 0;
  for (VKPrimSphere *s : m_sphere)
    if (s) s->m_SensorGroup = 0;
  m->CalcPrimGroups();
  m->EndSkel();
}

int QVGeneralissimoAct::Animate() {
  VKSkeletonModel *m = QVSkinOf(this);
  return m ? QVSkinAnimate(m, m_move, m_anim, KEY_HEADING, KEY_PITCHUP, KEY_PITCHDOWN) : 0;
}

// The waiting movement: it lines up with the target but asks for no acceleration. As in Chase and
// Advance, the doubling of the size comes after Go and before the background check, so keep these
// three steps in that order.
void QVGeneralissimoAct::Move() {
  VKBrick *owner = GetOwner();
  m_move.UpdatePosition(owner);
  m_move.LineUpToTarget(0.4f, 5.0f, 20.0f);
  m_move.MaintainAcceleration(0.0f);
  m_move.Accel();
  m_move.SpinUp();
  m_move.Go(owner);
  QVScaleTwice(owner);
  m_move.CheckBackground(owner, 0x2000001, nullptr, 0);
}

// The decoy offsets are kept in world axes, while a sphere's centre is in the brick's own space.
// Turning the offset by the inverse matrix keeps each sphere on its image while the body rotates.
// Only the 3x3 part is used, since the offset already counts from the body's position.
void QVGeneralissimoAct::UpdateSpheres() {
  VKBrick *owner = GetOwner();
  VKMatrix inv;
  inv.Invert(owner->GetAbsMatrix());
  for (int i = 0; i < 2; i++)
    if (m_sphere[i]) inv.Trf3x3(m_vmirror[i], m_sphere[i]->c.m_Value);
}

// Steers at the target with damped speed. The flag is set during the decoy phase: it carries the
// spheres along and sets an acceleration for the next frame, because the value is written after
// this frame's Go.
void QVGeneralissimoAct::Chase(bool spheres) {
  VKBrick *owner = GetOwner();
  if (spheres) UpdateSpheres();
  QVToward(m_move.Acceleration, 0.0f, 0.125f);
  QVToward(m_move.Velocity, 0.0f, 0.125f);
  m_move.UpdatePosition(owner);
  if (VKBrick *t = m_target) m_move.UpdateTarget(t);
  m_move.UpdateTargetDir();
  m_move.TurnToTarget();
  m_move.Thrust();
  m_move.Accel();
  m_move.SpinUp();
  m_move.Go(owner);
  QVScaleTwice(owner);
  m_move.CheckBackground(owner, 0x2000001, nullptr, 0);
  m_anim.Speed = m_move.Velocity * m_anim.SpeedRate;
  Animate();
  // The cap is reached quickly: with both cosines at 0.02 the result is 50 * 0.0008 = 0.04, with
  // both at 0.05 it would be 0.25 and is cut to 0.05.
  if (spheres)
    m_move.Acceleration =
        std::min(50.0f * (m_move.HeadingCos * m_move.HeadingCos + m_move.PitchCos * m_move.PitchCos), 0.05f);
}

// Fires a copy of the weapon slot. A single shot is scattered a little; a triple one sends the
// body's shot unscattered and adds one for each image still standing.
void QVGeneralissimoAct::Fire(bool triple) {
  VKBrick *slot = m_weaponslot;
  VKBrickProps *tmpl = slot ? slot->GetProps() : nullptr;
  if (!tmpl) return;
  VKBrick *b = slot->Clone(tmpl, 3, VKCREATE_OWNPRIMS);
  if (!b) return;
  b->SetFlag(VKF_AUTOCOLLI);
  auto *blast = TRFirstActAs<QVGeneralissimosBlastAct>(b, QVGeneralissimosBlastActFactoryInstance.m_nType);
  if (blast) {
    // The target must be set before the brick is activated, because the blast's OnActivate reads
    // it to initialise its movement and to aim.
    blast->m_parent = this;
    blast->m_target = trZuvo;
  }
  ActivateRenderTree(b);
  if (!triple) {
    if (blast) {
      VKVect &vz = blast->m_move.VZ;
      // The scatter comes after activation, since activation is what aims the blast. Each axis is
      // shifted by up to 0.01 either way; a random 0.75 gives 0.015 - 0.01 = 0.005. VN gets the
      // same direction, which is also the one a hit pushes the player along.
      vz.x += TRRandFrac() * 0.02f - 0.01f;
      vz.y += TRRandFrac() * 0.02f - 0.01f;
      vz.z += TRRandFrac() * 0.02f - 0.01f;
      vz.Normalize();
      vz.w = 0.0f;
      blast->m_move.VN = vz;
    }
    QVSfxOn(8, (int)0xEEEEEEEE, b, 200.0f, 0.15f);
    return;
  }
  // Image shots are for show: auto collision is switched off, so the contact handler that hurts
  // the player is not meant to run for them. They still fly, and end on the level or by their
  // timer.
  for (int i = 0; i < 2; i++) {
    if (!m_mirrorstate[i]) continue;
    VKBrick *d = slot->Clone(tmpl, 3, 0);
    if (!d) continue;
    VKVect p = slot->GetAbsMatrix().t + m_vmirror[i];
    p.w = 0.0f;
    // Placed before activation, so that the blast takes its start and its aim from the image's
    // position and not from the weapon slot.
    TRSetLocalPos(d, p);
    d->InvalidatePos(0);
    if (auto *a = TRFirstActAs<QVGeneralissimosBlastAct>(d, QVGeneralissimosBlastActFactoryInstance.m_nType))
      a->m_target = trZuvo;
    d->ClrFlag(VKF_AUTOCOLLI);
    ActivateRenderTree(d);
  }
}

// Starts the decoy phase. The images begin fully transparent, yet their spheres are armed at once,
// so they can be rammed during the fade.
void QVGeneralissimoAct::Split() {
  for (int i = 0; i < 2; i++)
    for (int k = 0; k < 3; k++) {
      // Each axis gets a distance of 4 to 8 and a random sign, which keeps an image at least 4
      // away from the body on each axis. A fraction of 0.25 gives 5, made +5 by an odd second
      // number and -5 by an even one.
      const float r1 = TRRandFrac();
      const uint32_t r2 = (uint32_t)VKNextRandom();
      (&m_vmirror[i].x)[k] = (4.0f + 4.0f * r1) * ((r2 & 1u) ? 1.0f : -1.0f);
    }
  m_mirror = 1;
  m_mirrortransparency = 1.0f;
  m_mirrorstate[0] = m_mirrorstate[1] = 1;
  for (VKPrimSphere *s : m_sphere)
    if (s) s->m_SensorGroup = kRam;
  GetOwner()->CalcPrimGroups();
  QVLocalSfxOn(9, GetOwner(), 400.0f, 1.0f);
}

// Removes one image but leaves m_mirror alone. Losing both images therefore does not end the
// phase; a counted hit on the body does.
void QVGeneralissimoAct::DestroyImage(int i) {
  m_mirrorstate[i] = 0;
  if (m_sphere[i]) m_sphere[i]->m_SensorGroup = 0;
  GetOwner()->CalcPrimGroups();
}

// Uses up one unit of the stage's m_state1 per call, so a value of 3 makes the boss writhe for
// three frames. It runs between SpinUp and Go in Advance, so that the disturbed axes take effect
// in the same frame.
void QVGeneralissimoAct::Wobble(uint32_t n) {
  QVStageProcess *stage = QVStageProcess::QVStage;
  if (!stage || stage->m_state1 == 0) return;
  stage->m_state1 -= 1;
  QVToward(m_move.Velocity, 0.0f, 0.125f);
  QVToward(m_move.ActualAcceleration, 0.0f, 0.125f);
  QVWrithe(m_move, 0.125f, 0.1f, n);
}

// The common second half of HUNT and LUNGE: steering must be done before the call. The last
// argument goes to the background check, 1 while hunting and 0 while lunging.
void QVGeneralissimoAct::Advance(uint32_t n, int avoid) {
  VKBrick *owner = GetOwner();
  m_move.Thrust();
  m_move.Accel();
  m_move.SpinUp();
  Wobble(n);
  m_move.Go(owner);
  QVScaleTwice(owner);
  m_move.CheckBackground(owner, 0x2000001, nullptr, avoid);
}

// Takes hit points and starts the dying state once. The state test keeps a later wound from
// restarting the 120 frames, and clearing m_dizzy closes the branch through which rams wound it.
void QVGeneralissimoAct::Hurt(float amount) {
  VKBrick *owner = GetOwner();
  m_hp -= amount;
  TRTrace("QVGeneralissimoAct %d wounded, hp %g", (int)GetID(), (double)m_hp);
  QVLocalSfxOn(3, owner, 1000.0f, 1.0f);
  if (m_hp <= 0.0f && m_state != DYING) {
    QVLocalSfxOn(15, owner, 1000.0f, 1.0f);
    m_ad = QVNow() + 120;
    m_dizzy = 0;
    TRSetState(this, m_state, DYING, "m_state");
  }
}

// One state step per frame. The course is WAIT, VOLLEY, the split, FADEIN, TRIPLE, then HUNT and
// LUNGE in turn; DYING is entered from Hurt. A missing target leaves the last known target
// position in use.
void QVGeneralissimoAct::Execute() {
  VKSkeletonModel *owner = QVSkinOf(this);
  if (!owner) return;
  const uint32_t n = QVNow();
  switch (m_state) {
    case WAIT:
      if (VKBrick *t = m_target) m_move.UpdateTarget(t);
      m_move.UpdateTargetDir();
      Move();
      m_anim.Speed = m_move.Velocity * m_anim.SpeedRate;
      Animate();
      if (trZuvoAct && trZuvoAct->Controllable() && n >= m_ad) TRSetState(this, m_state, VOLLEY, "m_state");
      break;
    case VOLLEY:
      Chase(false);
      if (n >= m_ad) {
        const uint32_t r = (uint32_t)VKNextRandom();
        // The next shot follows after 4 to 7 frames when stage value 0 is set, otherwise after 16
        // to 47. The random number is unsigned so that the remainder cannot be negative.
        m_ad = QVStageValue(0) ? n + 4 + r % 4 : n + 16 + r % 32;
        Fire(false);
        // Stage value 4 is looked at only after a shot, so the split waits for the current pause
        // to run out.
        if (QVStageValue(4)) TRSetState(this, m_state, PRESPLIT, "m_state");
      }
      break;
    // PRESPLIT, SPLIT and the first step of FADEIN run in a single frame by falling through.
    case PRESPLIT:
      TRSetState(this, m_state, SPLIT, "m_state");
      [[fallthrough]];
    case SPLIT:
      Split();
      TRSetState(this, m_state, FADEIN, "m_state");
      [[fallthrough]];
    case FADEIN:
      Chase(true);
      // From 1 down in steps of 0.01, the fade takes about 100 frames.
      m_mirrortransparency -= 0.01f;
      if (m_mirrortransparency <= 0.0f) {
        m_mirrortransparency = 0.0f;
        // Both images become solid, also one rammed during the fade: it
        // is drawn and fires again, though its sphere stays out of reach.
        m_mirrorstate[0] = m_mirrorstate[1] = 2;
        // Due at once: the first triple shot comes in the next frame.
        m_ad = n;
        TRSetState(this, m_state, TRIPLE, "m_state");
      }
      break;
    case TRIPLE:
      Chase(true);
      if (n >= m_ad) {
        // A pause of 10 to 19 frames. The phase's end is tested only after firing, so a hit on the
        // body is followed by one more shot before the hunt begins.
        m_ad = n + 10 + (uint32_t)VKNextRandom() % 10;
        Fire(true);
        if (!m_mirror) {
          // Any value but 0 opens the body to rams in OnAutoCollision. It stays set through HUNT
          // and LUNGE until the boss dies.
          m_dizzy = -1;
          TRSetState(this, m_state, HUNT, "m_state");
        }
      }
      break;
    case HUNT: {
      // This cosine is the one left by the previous frame. It is squared, so facing toward or
      // directly away both give 0.06, a right angle gives 0.01 and a cosine of 0.5 gives 0.0225.
      const float c = m_move.TargetDirVZCos;
      m_move.Acceleration = 0.05f * c * c + 0.01f;
      m_move.UpdatePosition(owner);
      if (VKBrick *t = m_target) m_move.UpdateTarget(t);
      m_move.UpdateTargetDir();
      // Beyond 10 it turns toward the target; nearer it turns aside, which lets it gain room for
      // another lunge.
      if (m_move.TargetDist > 10.0f)
        m_move.AvoidTurnToTarget(0.04f, 3.0f);
      else
        m_move.AvoidTarget(0.04f, 3.0f);
      Advance(n, 1);
      m_anim.Speed = m_move.Velocity * m_anim.SpeedRate;
      Animate();
      // Looked up again from the id in each hunting frame, so a changed target brick is used from
      // the next frame on.
      m_target = TRBrickOf(m_targetid);
      // A lunge needs the target within about 26 degrees of VZ and between 8 and 22 away.
      if (m_move.TargetDirVZCos >= 0.9f && m_move.TargetDist >= 8.0f && m_move.TargetDist <= 22.0f) {
        m_chargead = n + 48;
        m_anim = QVAnim{(float)LUNGE_FIRST, (float)LUNGE_END, (float)LUNGE_FIRST, 0.8f, 1.0f, QVAnim::ONCE};
        TRSetState(this, m_state, LUNGE, "m_state");
      }
      break;
    }
    case LUNGE:
      // The condition becomes true from key 50.15 of the lunge on. The rest of this code only
      // clears or reads m_charge.
      QVLungeThrust(m_move, m_anim, m_charge, !(m_anim.Frame < 50.15f), 4, owner, 0.02f, 65.0f);
      if (VKBrick *t = m_target) m_move.UpdateTarget(t);
      m_move.UpdateTargetDir();
      m_move.UpdatePosition(owner);
      // It turns only while the target is within 60 degrees of VN, so a target it has shot past is
      // not followed.
      if (m_move.TargetDirVNCos > 0.5f) m_move.TurnToTarget();
      Advance(n, 0);
      // The animation must have ended and 48 frames must have passed. Keep Animate on the left:
      // behind the clock test it would not run until the time was up, and the lunge would stand
      // still.
      if (Animate() && n >= m_chargead) {
        SetSwim();
        m_charge = 0;
        TRSetState(this, m_state, HUNT, "m_state");
      }
      break;
    case DYING:
      QVDyingStep(m_move, owner, n);
      m_anim.Speed = m_move.Velocity * m_anim.SpeedRate;
      Animate();
      QVDeathMovie(m_ad, n, 15, owner, m_movieid);
      break;
    default:
      break;
  }
}

// Side 1 is the boss striking, side 2 the boss being struck. Contacts by the ignored attack group
// are dropped before either. Before the split neither m_mirror nor m_dizzy is set, so rams do no
// harm; the decoy phase then yields one wound, which leaves 4 of 5 hit points for the hunt.
void QVGeneralissimoAct::OnAutoCollision(VKColiInfo *ci, int side) {
  VKBrick *owner = GetOwner();
  if (!ci || !owner || !QVSkinOf(this)) return;
  const int32_t attack = ci->attack.prim ? (int32_t)ci->attack.prim->m_AttackGroup : 0;
  const int32_t sensor = ci->sensor.prim ? (int32_t)ci->sensor.prim->m_SensorGroup : 0;
  if (attack & kIgnored) return;
  if (side == 1) {
    if (m_charge && (sensor & kPlayerBody)) {
      TRSendVector(trZuvo, TRMSG_PUSH, m_move.VZ);
      TRSendDamage(trZuvo, 1.0f);
      // Clearing the charge makes one bite count once; further contacts do nothing until the
      // charge is set again.
      m_charge = 0;
      m_move.Velocity = 0.0f;
    }
    return;
  }
  if (side != 2 || !(attack & kRam)) return;
  // Images are tested before speed and pause, so touching one at any speed destroys it and costs
  // the player 2. The return keeps the same contact from also counting against the body.
  for (int i = 0; i < 2; i++)
    if (m_mirrorstate[i] && m_sphere[i] && ci->sensor.prim == m_sphere[i]) {
      DestroyImage(i);
      VKVect at = ci->sensor.cpos;
      QVExplosionManager(9, at, 0);
      QVExplosionManager(10, at, 0);
      TRSendDamage(trZuvo, 2.0f);
      QVLocalSfxOn(10, owner, 400.0f, 1.0f);
      return;
    }
  const uint32_t n = QVNow();
  const float speed = trZuvoAct ? trZuvoAct->m_v.GetLength() : 0.0f;
  // A ram on the body needs a speed above 0.5 and 8 frames since the last one: after a hit in
  // frame 100 the next can count in frame 108.
  if (!(speed > 0.5f) || n < m_hpad) return;
  m_hpad = n + 8;
  if (m_mirror) {
    Hurt(1.0f);
    m_mirror = 0;
    for (int i = 0; i < 2; i++)
      if (m_mirrorstate[i]) {
        DestroyImage(i);
        VKVect at = m_move.P0 + m_vmirror[i];
        QVExplosionManager(9, at, 0);
        QVExplosionManager(10, at, 0);
      }
    // The boss is knocked along the player's negative z axis.
    VKVect push = PlayerAxisZ() * -4.0f;
    m_move.Push(push);
    QVExplosionManager(19, owner, 1, 0);
    QVExplosionManager(19, owner, 1, 0);
    TRSendPlayer(TRMSG_STOP);
    QVLocalSfxOn(11, owner, 400.0f, 1.0f);
  } else if (m_dizzy) {
    VKVect z = trZuvo ? trZuvo->mtx.m_Value.vz : VKVect{};
    const float c = z * m_move.VZ;
    // A wound needs the player's negative z axis, the way the boss is knocked, to lie within about
    // 45 degrees of the boss's VZ, and no charge under way. A cosine of -0.8 wounds; -0.5 throws
    // the player back with 2 damage. A stage value 1 other than 0 lifts both conditions.
    if ((c > -0.707f || m_charge) && QVStageValue(1) == 0) {
      TRSendVector(trZuvo, TRMSG_PUSH, m_move.VZ);
      TRSendDamage(trZuvo, 2.0f);
      m_charge = 0;
      m_move.Velocity = 0.0f;
    } else {
      Hurt(1.0f);
      VKVect push = PlayerAxisZ() * -4.0f;
      m_move.Push(push);
      QVExplosionManager(19, owner, 1, 0);
      QVExplosionManager(19, owner, 1, 0);
    }
    TRSendPlayer(TRMSG_STOP);
  }
}

// --- the blast ------------------------------------------------------------------------------

QVGeneralissimosBlastAct::~QVGeneralissimosBlastAct() = default;
VKActFactory *QVGeneralissimosBlastAct::GetActFactory() { return &QVGeneralissimosBlastActFactoryInstance; }
VKActFactory *QVGeneralissimosBlastAct::Factory() { return &QVGeneralissimosBlastActFactoryInstance; }

// Aims once at the target it was given. Execute does not turn it again, so the player can leave
// its path.
void QVGeneralissimosBlastAct::OnActivate() {
  VKBrick *owner = GetOwner();
  const float r = TRRandFrac();
  m_move.Init(owner, m_target, QVMove::INWATER, 0.1f, 0.13f + r * 0.02f, 0.01f, 0.95f, 0.25f, 1.0f, -0.03f, 0.0f);
  m_move.TurnToTarget();
  m_colligroups = 0x2000011;
  m_ad = QVNow() + 64;
  m_state = 0;
}

// Flies on and ends in one of two ways: against the level through Explode, or after 64 frames with
// a different explosion. The level test comes first, so a hit in the last frame counts as a hit.
void QVGeneralissimosBlastAct::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner || !vkpGame) return;
  m_move.UpdatePosition(owner);
  if (VKBrick *t = m_target) m_move.UpdateTarget(t);
  m_move.Thrust();
  m_move.Accel();
  m_move.Go(owner);
  if (vkpGame->CheckColliAttacking(owner, 0x2000001, VKCOLI_SEARCH, 14)) {
    VKColiSide &a = vkpGame->GetLastColiInfo()->attack;
    // Position and normal are copied because Explode takes references and the collision record
    // belongs to the game.
    VKVect p = a.cpos, d = a.cnorm;
    Explode(p, d);
    return;
  }
  if (QVNow() >= m_ad) {
    QVExplosionManager(0, owner, 3, 0);
    owner->SetFlag(VKF_DELETE);
  }
}

// Answers only contacts with the player's body group. Explode marks this act for deletion, and the
// test of that flag makes several contacts before the deletion cost the player just one point.
void QVGeneralissimosBlastAct::OnAutoCollision(VKColiInfo *ci, int) {
  if (!ci || !ci->sensor.prim || !((int32_t)ci->sensor.prim->m_SensorGroup & kPlayerBody)) return;
  if (m_nFlags & VKF_DELETE) return;
  TRSendDamage(trZuvo, 1.0f);
  if (trZuvoAct) {
    // The old motion is cleared before the push is sent, so that clearing cannot undo the push.
    trZuvoAct->m_v.x = trZuvoAct->m_v.y = trZuvoAct->m_v.z = 0.0f;
    trZuvoAct->m_nNoAccel = 16;
  }
  TRSendVector(trZuvo, TRMSG_PUSH, m_move.VN * 0.35f);
  VKVect p = ci->sensor.cpos, d = ci->sensor.cnorm;
  Explode(p, d);
}

// Turns the explosion so that its z axis follows the contact normal, then marks both the brick and
// this act. If no explosion brick was made, only the turning is skipped.
void QVGeneralissimosBlastAct::Explode(VKVect &position, VKVect &direction) {
  QVSfxAt(7, 0, position, 400.0f, 1.0f);
  if (VKBrick *e = QVExplosionManager(14, position, 0)) {
    VKMatrix &m = e->mtx.m_Value;
    m.vz = direction;
    m.vz.w = 0.0f;
    m.BuildFromZY();
    e->InvalidatePos(0);
  }
  if (VKBrick *owner = GetOwner()) owner->SetFlag(VKF_DELETE);
  SetFlag(VKF_DELETE);
}

// --- the pain controller --------------------------------------------------------------------

KWGeneralissimoAct::KWGeneralissimoAct() { KW_GENERALISSIMO_FIELDS(VK_FIELD_DEFAULT) }
KWGeneralissimoActProps::KWGeneralissimoActProps() { KW_GENERALISSIMO_FIELDS(VK_FIELD_DEFAULT) }
KWGeneralissimoAct::~KWGeneralissimoAct() = default;
VKActFactory *KWGeneralissimoAct::GetActFactory() { return &KWGeneralissimoActFactoryInstance; }

// The frame of activation becomes the zero point from which Pain measures.
void KWGeneralissimoAct::OnActivate() {
  VKSkeletonModel *m = QVSkinOrRefuse(this);
  if (!m) return;
  m->BeginSkel();
  m_anim = QVAnim{(float)SWIM_FIRST, (float)SWIM_END, (float)SWIM_FIRST, 1.0f, 4.0f, QVAnim::LOOP};
  QVSkinPose(m, m_anim);
  m_move.Init(m, trZuvo, QVMove::INWATER, 0.6f, 0.0f, 0.02f, 0.92f, 0.8f, 0.08f, -0.03f, 0.0f);
  m_ad = QVNow();
  m_state = 0;
}

void KWGeneralissimoAct::OnDeactivate() {
  if (VKSkeletonModel *m = QVSkinOf(this)) m->EndSkel();
}

// Full strength for m_painduration frames, then a quadratic fade. During the hold the unsigned
// difference wraps and reads as negative once cast, which the clamp turns into 0. With strength 1,
// duration 100 and fade 50, frame 125 after activation gives t = 25, tc = 0.5 and a pain of 0.25;
// frame 150 gives 0.
float KWGeneralissimoAct::Pain(uint32_t n) const {
  const int32_t t = (int32_t)(n - (uint32_t)(int32_t)m_painduration - m_ad);
  // Without a fade (0 or less frames) the pain is full until its end, then
  // gone.
  float tc;
  if (m_painfadeduration <= 0)
    tc = t > 0 ? 1.0f : 0.0f;
  else
    tc = std::clamp((float)t / (float)(int32_t)m_painfadeduration, 0.0f, 1.0f);
  return m_strength * (1.0f - tc) * (1.0f - tc);
}

int KWGeneralissimoAct::Animate() {
  VKSkeletonModel *m = QVSkinOf(this);
  return m ? QVSkinAnimate(m, m_move, m_anim, KEY_HEADING, KEY_PITCHUP, KEY_PITCHDOWN) : 0;
}

// The body loses an eighth of its speed per frame, 0.8 becoming 0.7, while it is straightened and
// then writhes as strongly as Pain says.
void KWGeneralissimoAct::Execute() {
  VKBrick *owner = QVSkinOf(this);
  if (!owner || m_state != 0) return;
  const uint32_t n = QVNow();
  const float k = Pain(n);
  m_move.UpdatePosition(owner);
  m_move.Velocity -= m_move.Velocity * 0.125f;
  m_move.ActualAcceleration -= m_move.ActualAcceleration * 0.125f;
  QVStraighten(m_move, owner, 0.05f);
  QVWrithe(m_move, k, 0.11f, n);
  // Brought back to unit length after the writhing and before Go uses the axes.
  m_move.VY.Normalize();
  m_move.VY.w = 0.0f;
  m_move.Go(owner);
  m_anim.Speed = m_move.Velocity * m_anim.SpeedRate;
  Animate();
}
