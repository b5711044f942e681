// Small motion and effect acts.
#include "GAME/core/fxzq.h"

#include "GAME/core/creaturekit.h"
#include "GAME/fx/qvexplosion.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/simulate.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vksfx.h"

// --- registration ---------------------------------------------------------------------

JQFadeActFactory JQFadeActFactoryInstance("JQFadeAct", VKBrick::Factory);
JQCamexcActFactory JQCamexcActFactoryInstance("JQCamexcAct", VKBrick::Factory);
JQLissaActFactory JQLissaActFactoryInstance("JQLissaAct", VKBrick::Factory);
JQLibegActFactory JQLibegActFactoryInstance("JQLibegAct", VKBrick::Factory);
JQThrowFactory JQThrowFactoryInstance("JQThrow", VKBrick::Factory);
JQRezgetoActFactory JQRezgetoActFactoryInstance("JQRezgetoAct", VKBrick::Factory);

// The field list that declares an act's properties in the header is expanded again here and in the
// constructors below, so a property is added or given another default in the list alone.
VK_REGISTER_FIELDS(JQCamexcAct, JQ_CAMEXC_FIELDS)
VK_REGISTER_FIELDS(JQLissaAct, JQ_LISSA_FIELDS)
VK_REGISTER_FIELDS(JQLibegAct, JQ_LIBEG_FIELDS)
VK_REGISTER_FIELDS(JQThrow, JQ_THROW_FIELDS)
VK_REGISTER_FIELDS(JQRezgetoAct, JQ_REZGETO_FIELDS)

JQCamexcAct::JQCamexcAct() { JQ_CAMEXC_FIELDS(VK_FIELD_DEFAULT) }
// The props class takes its defaults from the same list as its act, so the two start with equal
// values.
JQCamexcActProps::JQCamexcActProps() { JQ_CAMEXC_FIELDS(VK_FIELD_DEFAULT) }
JQLissaAct::JQLissaAct() { JQ_LISSA_FIELDS(VK_FIELD_DEFAULT) }
JQLissaActProps::JQLissaActProps() { JQ_LISSA_FIELDS(VK_FIELD_DEFAULT) }
JQLibegAct::JQLibegAct() { JQ_LIBEG_FIELDS(VK_FIELD_DEFAULT) }
JQLibegActProps::JQLibegActProps() { JQ_LIBEG_FIELDS(VK_FIELD_DEFAULT) }
JQThrow::JQThrow() { JQ_THROW_FIELDS(VK_FIELD_DEFAULT) }
JQThrowProps::JQThrowProps() { JQ_THROW_FIELDS(VK_FIELD_DEFAULT) }
JQRezgetoAct::JQRezgetoAct() { JQ_REZGETO_FIELDS(VK_FIELD_DEFAULT) }
JQRezgetoActProps::JQRezgetoActProps() { JQ_REZGETO_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQFadeAct::GetActFactory() { return &JQFadeActFactoryInstance; }
VKActFactory *JQCamexcAct::GetActFactory() { return &JQCamexcActFactoryInstance; }
VKActFactory *JQLissaAct::GetActFactory() { return &JQLissaActFactoryInstance; }
VKActFactory *JQLibegAct::GetActFactory() { return &JQLibegActFactoryInstance; }
VKActFactory *JQThrow::GetActFactory() { return &JQThrowFactoryInstance; }
VKActFactory *JQRezgetoAct::GetActFactory() { return &JQRezgetoActFactoryInstance; }

// --- JQFadeAct ----------------------------------------------------------------------------

namespace {
QVVirtualModel *QuadOf(VKHandle h) {
  return VKHandleGetAs<QVVirtualModel>(h, QVVirtualModelFactoryInstance.m_nType);
}
// A null quad is accepted, so a failed QuadOf lookup can be passed straight in. The answer is also
// null when the mesh is missing or has no material.
VKMaterial *QuadMaterial(QVVirtualModel *quad) {
  VKMesh *mesh = quad ? quad->GetMesh() : nullptr;
  return mesh && mesh->GetMaterialNum() > 0 ? mesh->GetMaterial(0) : nullptr;
}
}  // namespace

void JQFadeAct::OnActivate() {
  VKBrick *owner = GetOwner();
  TRLinkMainAct(owner, this, nullptr);
  m_trans = 1.0f;
  m_quad = 0;
  auto *quad = owner ? static_cast<QVVirtualModel *>(QVCreateBrick(&QVVirtualModelFactoryInstance)) : nullptr;
  if (quad && !quad->GetID()) {  // no run-time id left: no quad to take back later
    delete quad;
    quad = nullptr;
  }
  if (quad) {
    owner->Link(quad, 1);
    // The counts are set before CreateModell and match what is written afterwards: four vertices,
    // two triangles and one triangle set. Each array is checked for null before it is filled.
    quad->m_NumMaterial = 1;
    quad->m_NumTri = 2;
    quad->m_NumVert = 4;
    quad->m_NumTriSet = 1;
    quad->CreateModell();
    static const VKVect corners[4] = {{3, -2, 0, 0}, {-3, -2, 0, 0}, {3, 2, 0, 0}, {-3, 2, 0, 0}};
    for (int i = 0; i < 4; i++) {
      if (quad->m_pVertPos) quad->m_pVertPos[i] = corners[i];
      if (quad->m_pVertNorm) quad->m_pVertNorm[i] = VKVect{0, 0, -1, 0};
      if (quad->m_pVertRGB) quad->m_pVertRGB[i] = VKColorRGB{128, 128, 128, 128};
    }
    if (quad->m_pTri) {
      // The two triangles share the diagonal from corner 1 (-3, -2) to corner 2 (3, 2) and run the
      // same way round, so they face the same side.
      quad->m_pTri[0] = VKTriangle{1, 0, 2};
      quad->m_pTri[1] = VKTriangle{1, 2, 3};
    }
    if (quad->m_pTriSet) quad->m_pTriSet[0] = VKTriSet{0, 0, 4, 0, 2};
    quad->m_RenderSetting = VKRS_GLOW;
    quad->m_ExtRenderSetting = VKERS_FULLSUBTRACT;
    // The bounds are computed after the corners are written, since they depend on them.
    quad->CalcBounding();
    if (VKMaterial *m = QuadMaterial(quad)) m->transparency = 1.0f;
    m_quad = VKHandleOf(quad);
  }
  // The state is set even when no quad could be built. Execute then counts through both halves
  // without a material to write and still ends the act.
  m_state = 2;
}

void JQFadeAct::Execute() {
  if (m_state == 2) {
    // Since 0.1 has no exact float value, both ends are tested with an inequality and the value is
    // then clamped to exactly 0 or 1.
    m_trans -= 0.1f;
    if (m_trans <= 0.0f) {
      m_trans = 0.0f;
      m_state = 1;
    }
  } else if (m_state == 1) {
    m_trans += 0.1f;
    if (m_trans >= 1.0f) {
      m_trans = 1.0f;
      m_state = 0;
      Deactivate(1);
      return;
    }
  }
  if (VKMaterial *m = QuadMaterial(QuadOf(m_quad))) m->transparency = m_trans;
}

void JQFadeAct::OnDeactivate() {
  // The quad is only flagged for deletion here, and clearing the handle makes later lookups find
  // no quad.
  if (QVVirtualModel *quad = QuadOf(m_quad)) quad->SetFlag(VKF_DELETE);
  m_quad = 0;
}

// --- JQCamexcAct ---------------------------------------------------------------------------

void JQCamexcAct::Execute() {
  VKBase *target = VKBase::GetObj(m_cam);
  VKBrick *owner = GetOwner();
  // m_cam may name an object of another kind, so its main type is checked before the cast to a
  // brick.
  if (!owner || !target || target->GetMainType() != VK_MAINTYPE_BRICK) return;
  auto *cam = static_cast<VKBrick *>(target);
  const VKVect o = owner->GetAbsMatrix().t;
  VKVect &p = cam->mtx.m_Value.t;
  // The bound follows the owner. With the owner at y 10 and m_dist 5 it is 15, so m_dir 0 lifts a
  // brick from 12 to 15 and leaves one at 20 alone. A negative m_dist puts the bound on the other
  // side of the owner.
  float y = o.y + m_dist, x = o.x + m_dist;
  bool changed = false;
  switch ((int32_t)m_dir) {
    case 0:
      if (p.y < y) p.y = y, changed = true;
      break;
    case 1:
      if (p.y > y) p.y = y, changed = true;
      break;
    case 2:
      if (p.x > x) p.x = x, changed = true;
      break;
    case 3:
      if (p.x < x) p.x = x, changed = true;
      break;
    default:
      break;
  }
  if (changed) cam->InvalidatePos(0);
}

// --- JQLissaAct ------------------------------------------------------------------------------

void JQLissaAct::OnActivate() {
  if (VKBrick *owner = GetOwner()) m_base = owner->mtx.m_Value.t;
  // With the phases back at zero the sines are zero too, so the motion starts from m_base without
  // a jump.
  m_futx = m_futy = m_futz = 0;
}

void JQLissaAct::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  // The place is computed from m_base and not from the current position, so the drift does not add
  // up over time. The phases advance afterwards, which lets the first frame use phase 0.
  VKPlaceHarmonic(owner->mtx.m_Value.t, m_base, m_futx, m_futy, m_futz, m_boxx, m_boxy, m_boxz);
  owner->InvalidatePos(0);
  m_futx += m_speedx;
  m_futy += m_speedy;
  m_futz += m_speedz;
}

// --- JQLibegAct --------------------------------------------------------------------------------

void JQLibegAct::OnActivate() {
  m_szogx = m_szogy = m_szogz = 0;
  // Each axis starts at its full property speed, the same value that Execute later passes to Rock
  // as the limit.
  m_szogdx = m_speedx;
  m_szogdy = m_speedy;
  m_szogdz = m_speedz;
  if (VKBrick *owner = GetOwner()) owner->mtx.m_Value.GetRotation(m_origx, m_origy, m_origz);
}

namespace {
// One axis of the rocking: the offset moves on, its speed turns back
// beyond +-max but never beyond +-limit.
void Rock(float &offset, float &speed, float max, float fek, float limit) {
  // Within +-max the speed stays as it is. With the default x values the offset passes 0.1396 on
  // frame 27, then loses 0.00035 of speed a frame, peaks near 0.178 about 15 frames later and
  // comes back at the full speed of 0.0052.
  offset += speed;
  if (offset >= max) {
    speed -= fek;
    if (speed < -limit) speed = -limit;
  } else if (offset <= -max) {
    speed += fek;
    if (speed > limit) speed = limit;
  }
}
}  // namespace

void JQLibegAct::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  Rock(m_szogx, m_szogdx, m_maxx, m_fek, m_speedx);
  Rock(m_szogy, m_szogdy, m_maxy, m_fek, m_speedy);
  Rock(m_szogz, m_szogdz, m_maxz, m_fek, m_speedz);
  // The rotation is rebuilt each frame from the one saved at activation plus the offsets, so
  // rounding errors do not build up in the matrix.
  owner->mtx.m_Value.SetRotation(m_origx + m_szogx, m_origy + m_szogy, m_origz + m_szogz);
  owner->InvalidatePos(0);
}

// --- JQThrow --------------------------------------------------------------------------------------

namespace {

VKSound *SoundOf(VKHandle h) { return VKHandleGetAs<VKSound>(h, VKSoundFactoryInstance.m_nType); }

}  // namespace

void JQThrow::OnActivate() {
  m_startclk = vkpGame ? vkpGame->GetTime() : 0;
  VKBrick *owner = GetOwner();
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
  if (owner && root && owner->GetParent() != root) {
    // This has to come before the link, because it needs the parent the owner is leaving. An owner
    // already under the root skips it, so its velocity is neither turned nor spread.
    if (!m_notran) VKThrowStartVelocity(owner->GetParent(), m_vx, m_vy, m_vz, m_randx, m_randy, m_randz);
    // When the owner is itself the root, it must not be linked under itself.
    if (root != owner) owner->Link(root);
  }
  if (owner) owner->ClrFlag(VKF_RESIDENT | VKF_AUTOMATIC);
  VKBase *sound = VKBase::GetObj(m_idSound);
  // An id that names nothing, or something other than a sound, leaves the handle 0, and the play
  // and stop calls are then skipped.
  m_pSound = sound && sound->IsDerivedFrom(VKSoundFactoryInstance.m_nType) ? VKHandleOf(sound) : 0;
  if (VKSound *s = SoundOf(m_pSound)) s->PlaySound(1);
}

void JQThrow::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner || !vkpGame) return;
  // The owner moves first, so the collision test below sees its new place.
  VKThrowFlight(owner, m_turn, m_grav, m_vx, m_vy, m_vz);
  // A m_timeout of 0 sets no time limit. The comparison is strict: started at 1200 with a time-out
  // of 500, the throw is still flying at 1700 and ends at 1701.
  bool finished = m_timeout != 0 && vkpGame->GetTime() - m_startclk > m_timeout;
  if (m_colli && vkpGame->CheckColliAttacking(owner, -1, VKCOLI_SEARCH, 14)) {
    TRTrace("throw %d hits", (int)m_nID);
    Request(m_OnColli1, 1, 0, 0, 1);
    Request(m_OnColli2, 1, 0, 0, 1);
    Request(m_OnColli3, 1, 0, 0, 1);
    if (m_collieff != -1) QVExplosionManager(m_collieff, owner, 3, 0);
    finished = true;
  }
  if (!finished) return;
  TRTrace("throw %d ends", (int)m_nID);
  // After a hit this request follows the three m_OnColli requests in the same frame. A hit and a
  // time-out in one frame still make a single request.
  Request(m_OnFinish, 1, 0, 1, 1);
  if (VKSound *s = SoundOf(m_pSound)) s->StopSound();
  if (m_destroy) {
    // The owner is flagged instead of deleted because the next lines still use it.
    owner->SetFlag(VKF_DELETE);
    if (VKBrickProps *t = owner->GetProps()) t->ClrFlag(VKF_RESIDENT | VKF_AUTOMATIC);
    Deactivate(1);
  }
}

// --- JQRezgetoAct ---------------------------------------------------------------------------------

JQRezgetoAct::~JQRezgetoAct() { delete[] m_bases; }

void JQRezgetoAct::OnActivate() {
  // Freeing first keeps a second activation without a deactivation between from leaking the
  // earlier array.
  delete[] m_bases;
  m_bases = nullptr;
  m_nBases = 0;
  VKBrick *owner = GetOwner();
  // One walk counts the bricks and a second saves their positions. Execute pairs slot i with the
  // i-th brick of the same walk, so the subtree must keep its bricks and their order while the act
  // runs.
  for (VKBrick *b = owner; b; b = b->GetNextPO(owner)) m_nBases++;
  if (m_nBases) m_bases = new VKVect[m_nBases];
  int32_t i = 0;
  for (VKBrick *b = owner; b && i < m_nBases; b = b->GetNextPO(owner)) m_bases[i++] = b->mtx.m_Value.t;
  m_count = 0;
  m_state = 0;
}

void JQRezgetoAct::OnDeactivate() {
  // Only the array is released. The bricks stay where the last shake put them.
  delete[] m_bases;
  m_bases = nullptr;
  m_nBases = 0;
}

void JQRezgetoAct::Execute() {
  if (m_state == 1) return;
  if (m_time > 0) {
    m_count++;
    // The frame that reaches m_time ends the act before shaking: with m_time 3, two frames shake
    // and the third stops. With m_deact 0 the state of 1 holds Execute off until the next
    // activation.
    if (m_count >= m_time) {
      if (m_deact == 0) {
        m_state = 1;
        m_count = 0;
      } else {
        Deactivate(0);
      }
      return;
    }
  }
  VKBrick *owner = GetOwner();
  float bx = m_boxx, by = m_boxy, bz = m_boxz;
  int32_t i = 0;
  for (VKBrick *b = owner; b && i < m_nBases; b = b->GetNextPO(owner), i++) {
    VKVect &p = b->mtx.m_Value.t;
    // The offset is centred on the saved position. With a box of 4, a draw of 0 gives -2, 16384
    // gives 0 and 32767 gives just under 2.
    p.x = m_bases[i].x + ((float)VKNextRandom() * bx / 32768.0f - bx / 2.0f);
    p.y = m_bases[i].y + ((float)VKNextRandom() * by / 32768.0f - by / 2.0f);
    p.z = m_bases[i].z + ((float)VKNextRandom() * bz / 32768.0f - bz / 2.0f);
    b->InvalidatePos(0);
  }
  // The box changes after the shake, so the first frame uses the size as set. The growth is added
  // to the act's own properties, which OnActivate does not reset.
  m_boxx += m_dx;
  m_boxy += m_dy;
  m_boxz += m_dz;
}

// --- JQPusztul ----------------------------------------------------------------------------------------

void JQPusztul::InitPusztul(VKModel *model, float rate) {
  m_model = VKHandleOf(model);
  m_dtrans = rate;
  m_trans = 0;
}

int JQPusztul::Pusztul() {
  // With a rate of 0.25 the alpha goes 0.75, 0.5, 0.25, 0 and the fourth call answers 1. The count
  // runs on even if the model is gone, so a caller waiting for the end still gets it.
  m_trans += m_dtrans;
  if (m_trans > 1.0f) m_trans = 1.0f;
  if (auto *model = VKHandleGetAs<VKModel>(m_model, VKModelFactoryInstance.m_nType))
    model->m_ModelAlpha = 1.0f - m_trans;
  return m_trans >= 1.0f;
}
