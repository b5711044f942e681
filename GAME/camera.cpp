// The player camera act and its helpers.
#include "GAME/camera.h"

#include "VK/vkbrick.h"
#include "VK/vkcamera.h"

// --- registration -------------------------------------------------------------------

TRDaroderCameraFactory TRDaroderCameraFactoryInstance("TRDaroderCamera", VKCamera::Factory);
// The factory takes the standard brick factory as its second argument, while the other three
// factories here are given VKCamera::Factory, so this class is registered as a brick and they are
// registered as acts.
VKBuiltinBrickFactory<TRCamDrawPoint, TRCamDrawPointProps> TRCamDrawPointFactoryInstance("TRCamDrawPoint",
                                                                                        &VKStdBrickFactoryInstance);
TRSetCreationLenFactory TRSetCreationLenFactoryInstance("TRSetCreationLen", VKCamera::Factory);
TRShakeDolphCamFactory TRShakeDolphCamFactoryInstance("TRShakeDolphCam", VKCamera::Factory);

// The value argument is dropped here, because registration needs just the kind and the name. The
// constructors below expand the same field lists with TR_DEFAULT_FIELD, so a field added to a list
// is both registered and defaulted.
#define TR_DAROCAM_PROP(Kind, name, value) TR_PROP(TRDaroderCamera, Kind, name)
#define TR_CAMDRAWPOINT_PROP(Kind, name, value) TR_PROP(TRCamDrawPoint, Kind, name)
#define TR_SHAKECAM_PROP(Kind, name, value) TR_PROP(TRShakeDolphCam, Kind, name)
TR_DAROCAM_FIELDS(TR_DAROCAM_PROP)
TR_CAMDRAWPOINT_FIELDS(TR_CAMDRAWPOINT_PROP)
TR_SHAKECAM_FIELDS(TR_SHAKECAM_PROP)

TRDaroderCameraProps::TRDaroderCameraProps() { TR_DAROCAM_FIELDS(TR_DEFAULT_FIELD) }
// The act takes its defaults from the same list as its template class, so the two start out with
// equal values.
TRDaroderCamera::TRDaroderCamera() { TR_DAROCAM_FIELDS(TR_DEFAULT_FIELD) }
TRCamDrawPointProps::TRCamDrawPointProps() { TR_CAMDRAWPOINT_FIELDS(TR_DEFAULT_FIELD) }
TRCamDrawPoint::TRCamDrawPoint() { TR_CAMDRAWPOINT_FIELDS(TR_DEFAULT_FIELD) }
TRShakeDolphCamProps::TRShakeDolphCamProps() { TR_SHAKECAM_FIELDS(TR_DEFAULT_FIELD) }
TRShakeDolphCam::TRShakeDolphCam() { TR_SHAKECAM_FIELDS(TR_DEFAULT_FIELD) }

VKActFactory *TRDaroderCamera::GetActFactory() { return &TRDaroderCameraFactoryInstance; }
VKActFactory *TRDaroderCamera::Factory() { return &TRDaroderCameraFactoryInstance; }
VKBrickFactory *TRCamDrawPoint::GetBrickFactory() { return &TRCamDrawPointFactoryInstance; }
VKBrickFactory *TRCamDrawPoint::Factory() { return &TRCamDrawPointFactoryInstance; }
VKActFactory *TRSetCreationLen::GetActFactory() { return &TRSetCreationLenFactoryInstance; }
VKActFactory *TRShakeDolphCam::GetActFactory() { return &TRShakeDolphCamFactoryInstance; }

// Gives the level's settings from the act's template, typed through the factory, and not the act's
// own copies of the fields.
const TRDaroderCameraProps &TRDaroderCamera::Props() const {
  return VKTemplateOf<TRDaroderCameraProps>(this, TRDaroderCameraFactoryInstance);
}

// --- player camera ----------------------------------------------------------------------

TRDaroderCamera::~TRDaroderCamera() {
  // OnDeactivate frees this array too and sets the pointer to null, so this delete[] does nothing
  // after a normal deactivation.
  delete[] m_idDrawPoints;
  // The global is cleared just when it still points here; another camera act that has published
  // itself since must stay published.
  if (trZuvoCameraControl == this) trZuvoCameraControl = nullptr;
}

void TRDaroderCamera::Execute() {}

// Publishes this act as the player camera control. There is no check for an earlier one, so the
// act activated last wins.
void TRDaroderCamera::OnActivate() { trZuvoCameraControl = this; }

void TRDaroderCamera::OnDeactivate() {
  delete[] m_idDrawPoints;
  // The pointer and the count are reset together, so that the destructor does not free the array
  // twice and no count remains for an array that is gone.
  m_idDrawPoints = nullptr;
  m_DrawPointNum = 0;
  trZuvoCameraControl = nullptr;
}

void TRDaroderCamera::OnBackup() {}

void TRDaroderCamera::SetState(int state, int blocking) {
  m_State = state;
  m_Blocking = blocking;
}

void TRDaroderCamera::TempStateFix(int on) { m_TempStateFix = on; }

void TRDaroderCamera::SetPos(VKVect &pos, int look) {
  m_MyPos = pos;
  if (look) LookAtTarget();
}

void TRDaroderCamera::GetPos(VKVect &out) const { out = m_MyPos; }

void TRDaroderCamera::SetRotation(VKMatrix &m) { m_MyAng.FromMatrix(m); }

void TRDaroderCamera::SetTempOffset(VKVect &v) { m_TempOffset = v; }

// Stores the id and not the pointer, with 0 for no enemy, so the act holds no pointer that could
// dangle when the brick is deleted.
void TRDaroderCamera::SetEnemy(VKBrick *b) { m_idEnemy = b ? b->GetID() : 0; }

// Looks the id up afresh on each call, so callers must be ready for null. The main type is tested
// before the cast because the stored number alone does not prove that a brick answers to it.
VKBrick *TRDaroderCamera::GetEnemy() const {
  VKBase *o = VKBase::GetObj(m_idEnemy);
  return o && o->GetMainType() == VK_MAINTYPE_BRICK ? static_cast<VKBrick *>(o) : nullptr;
}

void TRDaroderCamera::MoveToTarget(float, float, float) {}

void TRDaroderCamera::CalcRelPos(VKMatrix &, float, float, float) {}

void TRDaroderCamera::LookAtTarget() {}

int TRDaroderCamera::CheckCameraMoving(VKVect &, VKVect &, int) { return 0; }

void TRDaroderCamera::SearchCamDrawingPoints() {}

// --- creation lengths -------------------------------------------------------------------

void SetCreationLen(VKCamera *) {}

void TRSetCreationLen::Execute() {}

// --- camera shake -------------------------------------------------------------------------

void TRShakeDolphCam::OnActivate() { m_tick = 0; }

void TRShakeDolphCam::Execute() {}
