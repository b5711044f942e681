// The compass, the move act, the map parameters, the converter stand-in and
// the sonar reflections.
#include "GAME/maps/mapacts.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/player/player.h"
#include "GAME/core/dclasses.h"
#include "GAME/core/levelflow.h"
#include "GAME/fx/qvexplosion.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/fx/qvring.h"
#include "GAME/maps/radarmap.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vk3dsprite.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkobjwiz.h"
#include "VK/vksprite.h"

// Runs the moving parts of the map display: a compass that places a marker for each listed object,
// acts that carry a brick towards another, and sonar rings. The compass reads its object list once
// at activation and then reuses a pool of cloned plates at each Execute. KZSonarReflectionBorn
// hangs a pulse ring act and a chain of move acts on a brick; each move act starts the next one
// when it lands and steers the ring's growth through a handle. The two ring tables are shared
// state that KZSonarReflection empties.
JQCompassTurnFactory JQCompassTurnFactoryInstance("JQCompassTurn", VKBrick::Factory);
JQKZMoveToFactory JQKZMoveToFactoryInstance("JQKZMoveTo", VKBrick::Factory);
JQRadarMapConvFactory JQRadarMapConvFactoryInstance("JQRadarMapConv", VKBrick::Factory);
JQMapParamsFactory JQMapParamsFactoryInstance("JQMapParams", &VKBrickFactoryInstance);

VK_REGISTER_TEMPLATE_FIELDS(JQCompassTurn, JQ_COMPASSTURN_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQKZMoveTo, JQ_KZMOVETO_FIELDS)
VK_PROP_TEMPLATE(JQMapParams, VKPropResource, northsignmaterial)
VK_REGISTER_TEMPLATE_FIELDS(JQRadarMapConv, JQ_RADARMAPCONV_FIELDS)

JQRadarMapConv *jqrmcact = nullptr;
// Kind 101 rings are entered here and kind 102 rings in the second table, one slot for each of the
// seven rings of a set.
VKBase *mainring[7] = {};
VKBase *mainring2[7] = {};

namespace {
bool IsModel(VKBase *b) { return b && b->IsDerivedFrom(VKModel::Factory()->m_nType); }
}  // namespace

// --- the compass ---------------------------------------------------------------------------

JQCompassTurnProps::JQCompassTurnProps() {
  JQ_COMPASSTURN_FIELDS(VK_FIELD_DEFAULT)
}

VKActFactory *JQCompassTurn::GetActFactory() { return &JQCompassTurnFactoryInstance; }
VKActFactory *JQCompassTurn::Factory() { return &JQCompassTurnFactoryInstance; }

// Resetting the count starts a new pool of clones. The two lists run in parallel: passiveflags[e]
// belongs to passive[e].
void JQCompassTurn::OnActivate() {
  indicatornum = 0;
  myprops = TROwnProps<JQCompassTurnProps>(this, JQCompassTurnFactoryInstance);
  RadarMapObjectList(passive, passiveflags);
}

void JQCompassTurn::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner || !myprops) return;
  const JQCompassTurnProps &p = *myprops;
  // The owner's first children are taken as plates by position, so their order matters. They are
  // looked up again at each run.
  VKBrick *c = owner->GetFirstChild();
  indicatorplate = c;
  indicatorplate2 = c ? c->GetNext() : nullptr;
  indicatorplate3 = indicatorplate2 ? indicatorplate2->GetNext() : nullptr;
  const bool hidden = vkGame.IsMovie() && !ZuvoGame::IsDemoGame();
  if (hidden)
    owner->SetFlag(VKF_HIDDEN);
  else
    owner->ClrFlag(VKF_HIDDEN);
  for (VKBrick *k = owner->GetFirstChild(); k; k = k->GetNext())
    if (IsModel(k)) {
      if (hidden)
        k->ClrFlag(VKF_ACTIVE);
      else
        k->SetFlag(VKF_ACTIVE);
    }
  // A model as the second child means there is just one plate, which then serves for all marker
  // kinds.
  if (IsModel(indicatorplate2)) indicatorplate2 = indicatorplate3 = indicatorplate;

  VKBrick *parent = owner->GetParent();
  float ax = 0.0f, ay = 0.0f;
  if (p.turn90 && parent) {
    const VKVect &t = parent->mtx.m_Value.t;
    // These angles come from the parent's local translation: at (0, 0, 5) ay is 0 and ax is a
    // quarter turn. The parent is turned back by them for the moment in which the compass is
    // levelled.
    ay = std::atan2(-t.x, t.z);
    ax = std::atan2(t.y, std::sqrt(t.x * t.x + t.z * t.z)) + VK_PI / 2.0f;
    parent->mtx.m_Value.XRot(-ax);
    parent->mtx.m_Value.YRot(-ay);
    parent->InvalidatePos(0);
  }
  // The compass keeps the world's orientation while it follows its parent.
  VKMatrix &w = owner->GetAbsMatrix();
  // The X scale stands for all three axes; rotation is dropped, while position and size are kept.
  const float s = w.GetScaleX();
  VKMatrix level;
  level.MakeIdentity();
  level.t = w.t;
  level.Scale(s);
  owner->SetAbsMatrix(level);
  // Undoes the temporary turn in reverse order, because rotations about different axes do not
  // commute. The compass was levelled against the turned parent, so it now takes on this turn as
  // well.
  if (p.turn90 && parent) {
    parent->mtx.m_Value.YRot(ay);
    parent->mtx.m_Value.XRot(ax);
    parent->InvalidatePos(0);
  }
  // The markers are switched off here because PutMapObjects, which would switch them on again, is
  // not reached.
  if (hidden) {
    for (int i = 0; i < indicatornum; i++)
      if (VKBase *b = VKHandleGet(indicators[i])) b->ClrFlag(VKF_ACTIVE);
    return;
  }
  PutMapObjects();
}

namespace {
// The material reference of a sprite brick (2D or 3D), or null.
VKPropResource *SpriteMaterial(VKBrick *b) {
  if (!b) return nullptr;
  if (b->IsDerivedFrom(VK3dSprite::Factory()->m_nType)) return &static_cast<VK3dSprite *>(b)->m_MaterialID;
  if (b->IsDerivedFrom(VKSprite::Factory()->m_nType)) return &static_cast<VKSprite *>(b)->m_MaterialID;
  return nullptr;
}
VK3dSprite *Sprite3d(VKBrick *b) {
  return b && b->IsDerivedFrom(VK3dSprite::Factory()->m_nType) ? static_cast<VK3dSprite *>(b) : nullptr;
}
}  // namespace

// All pooled markers are switched off, then the first n are switched on and placed, so those left
// over from a fuller frame stay dark. Going through handles lets a clone that has gone be passed
// over.
void JQCompassTurn::PutMapObjects() {
  VKBrick *owner = GetOwner();
  if (!owner || !myprops || !vkpGame) return;
  const JQCompassTurnProps &p = *myprops;
  for (int i = 0; i < indicatornum; i++)
    if (VKBase *b = VKHandleGet(indicators[i])) b->ClrFlag(VKF_ACTIVE);
  const VKVect player = trZuvo ? trZuvo->GetAbsMatrix().t : VKVect{0, 0, 0, 1};
  const float rad = p.sphradout, inner = rad * (float)p.sphratioin;
  const int32_t giftT = TRGift::Factory()->m_nType;
  int n = 0;
  for (size_t e = 0; e < passive.size(); e++) {
    VKBrickProps *T = RadarMapActiveObject(passive[e]);
    if (!T) continue;
    const bool gift = T->IsDerivedFrom(giftT);
    VKMatrix m;
    VKBrick *B = T->GetCreated();
    // An object with a live brick is placed from that brick, any other from its template. Except
    // for gifts, the first child, when there is one, supplies the position, and a hidden child of
    // a live brick hides the marker.
    if (B) {
      if (B == trZuvo || B->IsOnFlag(VKF_HIDDEN)) continue;
      VKBrick *c = gift ? nullptr : B->GetFirstChild();
      if (c && c->IsOnFlag(VKF_HIDDEN)) continue;
      m = c ? c->GetAbsMatrix() : B->GetAbsMatrix();
      const int32_t marker = RadarMapMarkerOf(B);
      if (!marker || !VKBase::GetObj(marker)) continue;
      VKVect d = m.t - player;
      d = d * (float)p.mapscale;
      // The factor leaves a margin inside the rim: with a radius of 6, an object must be nearer
      // than 5 scaled units to be kept.
      if (d.GetLength() * 1.2f < rad) RadarMapKeep(B);
    } else {
      const int32_t marker = RadarMapMarkerOf(T);
      if (!marker || !vkpGame->GetMapObj(marker)) continue;
      VKBrickProps *c = gift ? nullptr : T->GetFirstChild();
      if (c)
        c->CopyAbsMatrix(m);
      else
        T->CopyAbsMatrix(m);
    }
    if (!indicatorplate) continue;
    n++;
    // The pool grows by one clone when this object needs more markers than exist. When it is full
    // or cloning fails the whole loop ends, and the objects later in the list get no marker in
    // this frame.
    if (n > indicatornum) {
      if (indicatornum >= kMaxIndicators - 1) break;
      VKBrickProps *plate = indicatorplate->GetProps();
      VKBrick *copy = plate ? owner->Clone(plate, 1, 0) : nullptr;
      if (!copy) break;
      indicators[indicatornum++] = VKHandleOf(copy);
    }
    auto *ind = static_cast<VKBrick *>(VKHandleGet(indicators[n - 1], VKBrick::Factory()->m_nType));
    if (!ind) continue;
    ind->SetFlag(VKF_ACTIVE);
    VKBrick *sprite = ind->GetFirstChild();
    // A pooled marker may have stood for another kind of object last time, so its material is set
    // afresh from the plate that matches the flag.
    VKBrick *from = passiveflags[e] == 1 && indicatorplate2 ? indicatorplate2->GetFirstChild()
                                                            : indicatorplate->GetFirstChild();
    VKPropResource *dst = SpriteMaterial(sprite), *src = SpriteMaterial(from);
    if (dst && src) dst->m_ID.Change(src->GetID());

    // The object's turn without scale or translation.
    float rx = 0, ry = 0, rz = 0;
    VKMatrix turn = m;
    turn.vx.Normalize();
    turn.vy.Normalize();
    turn.vz.Normalize();
    turn.GetRotation(rx, ry, rz);
    VKMatrix local;
    local.MakeIdentity();
    local.SetRotation(rx, ry, rz);
    VKVect d = (m.t - player) * (float)p.mapscale;
    float L = d.GetLength();
    // Objects beyond the sphere are pulled in to its surface along their direction, so they still
    // show which way they lie.
    if (L > rad) {
      d.Normalize();
      d = d * rad;
      L = rad;
    }
    if (L > inner) {
      // Shrinks from 1 at the inner radius to scaledown at the rim: with radius 10, inner 8 and
      // scaledown 0.5, a distance of 9 gives 0.75. The distance is at most rad here and above
      // inner, so the divisor is positive.
      const float s = (1.0f - (float)p.scaledown) * (1.0f - (L - inner) / (rad - inner)) + (float)p.scaledown;
      local.Scale(s);
      if (VK3dSprite *a = Sprite3d(sprite)) {
        a->m_Scale = s * 0.035f;
        if (VK3dSprite *b = Sprite3d(sprite->GetNext())) b->m_Scale = s * 0.028f;
      }
    }
    local.t = VKVect{d.x, d.y, d.z, 1};
    ind->SetRelMatrix(local);
    ind->InvalidatePos(0);
  }
}

// --- the move act ----------------------------------------------------------------------------

JQKZMoveToProps::JQKZMoveToProps() {
  JQ_KZMOVETO_FIELDS(VK_FIELD_DEFAULT)
}

VKActFactory *JQKZMoveTo::GetActFactory() { return &JQKZMoveToFactoryInstance; }
VKActFactory *JQKZMoveTo::Factory() { return &JQKZMoveToFactoryInstance; }

void JQKZMoveTo::OnActivate() {
  myprops = TROwnProps<JQKZMoveToProps>(this, JQKZMoveToFactoryInstance);
  // Without a template of this type the values already in the fields stand, which is how an act
  // set up by MoveAct keeps its target and frame count.
  if (myprops) {
    VKBase *d = VKBase::GetObj(myprops->destination);
    destbrick = d && d->GetMainType() == VK_MAINTYPE_BRICK ? VKHandleOf(d) : 0;
    timeleft = myprops->aproxtime;
    physicrate = myprops->physicrate;
    cameraoffset = myprops->cameraoffset;
  }
  movedbrick = GetOwner() ? VKHandleOf(GetOwner()) : 0;
  prevdist = 0.0f;
}

void JQKZMoveTo::Execute() {
  const int32_t brickT = VKBrick::Factory()->m_nType;
  auto *moved = static_cast<VKBrick *>(VKHandleGet(movedbrick, brickT));
  auto *dest = static_cast<VKBrick *>(VKHandleGet(destbrick, brickT));
  // When either brick is gone the countdown stops too, so neither the landing nor the next act in
  // the chain is reached.
  if (!moved || !dest) return;
  // The step is a share of the way still left: from 4 frames it is 1/4, 1/3, 1/2 and 1, which is
  // even speed towards a resting target and still follows a moving one. A last run at 0 sets the
  // brick exactly on the target.
  step = timeleft == 0 ? 1.0f : 1.0f / (float)timeleft;
  // Just the sign of physicrate counts. A share of 0.25 becomes about 0.15 when it is positive and
  // about 0.85 when it is negative.
  if (physicrate > 0.0f)
    step = 0.5f - 0.5f * QVCos(VK_PI * step);
  else if (physicrate < 0.0f)
    step = 0.5f + 0.5f * QVCos(VK_PI * step);
  const VKVect M = moved->GetAbsMatrix().t;
  VKVect D = dest->GetAbsMatrix().t;
  VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  const VKVect K = cam ? cam->GetAbsMatrix().t : VKVect{0, 0, 0, 1};
  VKVect toCam = K - D;
  toCam.Normalize();
  // A positive offset stops short of the target on the camera's side, a negative one goes past it.
  D = D + toCam * cameraoffset;
  const VKVect N = timeleft == 0 ? D : M + (D - M) * step;
  VKMatrix w = moved->GetAbsMatrix();
  w.t = VKVect{N.x, N.y, N.z, 1};
  moved->SetAbsMatrix(w);
  moved->InvalidatePos(0);
  if (auto *ring = static_cast<KZPulseRingAct *>(VKHandleGet(ringparent, KZPulseRingAct::Factory()->m_nType))) {
    const float L = (K - N).GetLength();
    // A prevdist of 0 means no earlier distance, so the first run counts as no change. The ring
    // grows while it nears the camera or holds its distance, and shrinks while it moves away; fabs
    // undoes the sign left by the run before.
    const float change = prevdist != 0.0f ? prevdist - L : 0.0f;
    const float rate = std::fabs(ring->m_expansionrate);
    ring->m_expansionrate = timeleft == 0 || change >= 0.0f ? rate : -rate;
    prevdist = L;
  }
  if (timeleft > 0) {
    timeleft--;
    return;
  }
  // The neighbour is read before this act is deactivated, so the chain does not depend on what
  // deactivation does to the link.
  VKAct *next = GetNext();
  Deactivate(0);
  if (next && next->IsDerivedFrom(JQKZMoveToFactoryInstance.m_nType)) next->Activate(0);
}

// --- map parameters and the converter --------------------------------------------------------

VKBrickFactory *JQMapParams::GetBrickFactory() { return &JQMapParamsFactoryInstance; }
VKBrickFactory *JQMapParams::Factory() { return &JQMapParamsFactoryInstance; }
// The newest instance takes the pointer. The destructor clears it only if it still points at
// itself, so deleting an older instance leaves a newer one in place.
JQMapParams::JQMapParams() { mapparams = this; }
JQMapParams::~JQMapParams() {
  if (mapparams == this) mapparams = nullptr;
}

JQRadarMapConvProps::JQRadarMapConvProps() {
  JQ_RADARMAPCONV_FIELDS(VK_FIELD_DEFAULT)
}

VKActFactory *JQRadarMapConv::GetActFactory() { return &JQRadarMapConvFactoryInstance; }
VKActFactory *JQRadarMapConv::Factory() { return &JQRadarMapConvFactoryInstance; }
JQRadarMapConv::JQRadarMapConv() {
  // Here the first instance keeps the pointer, and later ones do not replace it while it lives.
  if (!jqrmcact) jqrmcact = this;
}
JQRadarMapConv::~JQRadarMapConv() {
  if (jqrmcact == this) jqrmcact = nullptr;
}

// --- sonar reflections -------------------------------------------------------------------------

namespace {
void SetColor(VKPropReal &r, VKPropReal &g, VKPropReal &b, float R, float G, float B) {
  r = R;
  g = G;
  b = B;
}
}  // namespace

// Returns null when no brick is free, but a brick without a ring act when just the act could not
// be made, so callers have to look for the act.
VKBrick *KZSonarReflectionNewRing(VKVect &pos, int set, int clear) {
  VKBrick *b = QVExplosionManagerCreateBrick();
  if (!b) return nullptr;
  VKMatrix m;
  m.MakeIdentity();
  m.t = VKVect{pos.x, pos.y, pos.z, 1};
  b->SetRelMatrix(m);
  b->InvalidatePos(0);
  auto *act = static_cast<KZPulseRingAct *>(QVExplosionManagerCreateAction(KZPulseRingAct::Factory()->m_nType));
  if (!act) return b;
  b->AddActLast(act);
  // Bits are set first and cleared after, so a bit given in both masks ends up cleared.
  act->m_RenderSetting = ((int32_t)act->m_RenderSetting | set) & ~clear;
  act->m_polynum = 27;
  act->m_angle = TRRandFrac() * VK_PI;
  SetColor(act->m_innerR, act->m_innerG, act->m_innerB, 0.0f, 0.0f, 0.0f);
  SetColor(act->m_midR, act->m_midG, act->m_midB, 0.2f, 0.2f, 0.2f);
  SetColor(act->m_outerR, act->m_outerG, act->m_outerB, 0.0f, 0.0f, 0.0f);
  act->m_fadeinrate = 0.1f;
  act->m_fadeoutrate = 0.0625f;
  act->m_duration = 12;
  act->m_expansion = 0.2f;
  act->m_expansionrate = 0.2f;
  act->m_expansionmax = 0.5f;
  act->m_expansionfall = 1.12f;
  act->m_middleradrate = 0.9f;
  act->m_innerradrate = 0.8f;
  act->m_subtype = 0;
  act->Activate(0);
  if (QVRing *ring = act->Child()) ring->m_Scalex = ring->m_Scaley = ring->m_Scalez = 1.0f;
  act->m_ccycles = 2;
  act->m_cphase = TRRandFrac() * 2.0f * VK_PI;
  return b;
}

namespace {
// A move act made in code on brick b towards `to` in `frames` frames.
JQKZMoveTo *MoveAct(VKBrick *b, VKBrick *to, int frames, float cameraoffset, KZPulseRingAct *ring) {
  auto *a = static_cast<JQKZMoveTo *>(vkObjWizard.CreateAct(JQKZMoveToFactoryInstance.m_nType));
  if (!a) return nullptr;
  b->AddActLast(a);
  a->destbrick = to ? VKHandleOf(to) : 0;
  a->timeleft = frames;
  a->cameraoffset = cameraoffset;
  a->ringparent = ring ? VKHandleOf(ring) : 0;
  return a;
}
}  // namespace

void KZSonarReflectionBorn(int kind) {
  VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  VKMatrix cm;
  if (cam)
    cm = cam->GetAbsMatrix();
  else
    cm.MakeIdentity();
  // Kinds below 100 stay at this fixed world position; the others are placed 5 units in front of
  // the camera, with 101 and 102 centred and the rest up to 3 units off.
  VKVect pos{0, 0, 10, 1};
  if (kind == 101 || kind == 102) {
    cm.Trf(VKVect{0, 0, 5, 1}, pos);
  } else if (kind >= 100) {
    const float x = TRRandFrac() * 6.0f - 3.0f, y = TRRandFrac() * 6.0f - 3.0f;
    cm.Trf(VKVect{x, y, 5, 1}, pos);
  }
  const float exprate = kind == 101 || kind == 102 ? 0.004f : 0.014f;
  JQRadarMap *map = radmap;
  float S = map ? (float)map->dispsize * map->pixelsizex : 1.0f;
  if (kind == 100) S *= 1.5f;
  float r = S / 9.0f;
  // With S 9 both r and q are 1, so the outer radii are 1, 3, 5 and on to 13. Kind 102 is shifted
  // by half of q and starts at 1.5, which sets its rings between those of kind 101.
  const float q = (S - S / 9.0f) / 8.0f;
  if (kind == 102) {
    S += q / 2.0f;
    r += q / 2.0f;
  }
  const float first = r;
  const int T = map && map->myprops ? (int)map->myprops->viewtime - 35 : 200;
  for (int i = 0; i < 7; i++) {
    VKBrick *b = kind == 102 ? KZSonarReflectionNewRing(pos, 8, 0x8000) : KZSonarReflectionNewRing(pos, 0x8000, 8);
    KZPulseRingAct *act = nullptr;
    for (VKAct *a = b ? b->GetFirstAct() : nullptr; a && !act; a = a->GetNext())
      if (a->IsDerivedFrom(KZPulseRingAct::Factory()->m_nType)) act = static_cast<KZPulseRingAct *>(a);
    // The radius has not been advanced yet, so the next ring made takes the one meant for this
    // ring.
    if (!act) continue;  // no free brick: this ring is left out
    act->m_outerrad = r;
    r += 2.0f * q;
    if (kind >= 100) {
      act->m_loop = -1;
      if (kind == 101) {
        act->m_duration = T + 12;
        SetColor(act->m_midR, act->m_midG, act->m_midB, 0.1f, 0.1f, 0.15f);
        act->m_middleradrate = 0.95f;
        act->m_innerradrate = 0.9f;
      } else if (kind == 102) {
        act->m_duration = T + 12;
        SetColor(act->m_midR, act->m_midG, act->m_midB, 0.3f, 0.3f, 0.3f);
        act->m_middleradrate = 0.9995f;
        act->m_innerradrate = 0.999f;
      } else {
        SetColor(act->m_midR, act->m_midG, act->m_midB, 0.05f, 0.05f, 0.05f);
        act->m_duration = 12;
        act->m_middleradrate = 0.95f;
        act->m_innerradrate = 0.9f;
      }
      act->m_expansionfall = 1.2f;
      act->m_expansion = first;
      act->m_expansionmax = S;
      // Sevenths spread the rings evenly over one expansion cycle from first to S, so they do not
      // all grow in step.
      act->m_expphase = (float)i / 7.0f;
      act->m_fadeoutrate = 0.15625f;
      // Only the first move is started: 16 frames to the camera, then 12 to the map, then for kind
      // 100 another 24 to the camera. Without a camera the first move has no target and the later
      // ones never start.
      if (JQKZMoveTo *m = MoveAct(b, cam, 16, 0.0f, act)) m->Activate(0);
      // The tiny opposite offsets put kind 101 just in front of the map's position and kind 102
      // just behind it, as seen from the camera.
      if (map) MoveAct(b, map, 12, kind == 101 ? 0.0005f : kind == 102 ? -0.0005f : 0.0f, act);
      if (kind == 100) MoveAct(b, cam, 24, 0.0f, act);
    }
    act->m_expansionrate = exprate;
    if (QVRing *ring = act->Child()) ring->m_BoundingRad = 100.0f;
    if (kind == 101) {
      mainring[i] = act;
      act->SetSupervisor(act, &mainring[i]);
    } else if (kind == 102) {
      mainring2[i] = act;
      act->SetSupervisor(act, &mainring2[i]);
    }
  }
}

// Empties the tables without touching the rings themselves.
void KZSonarReflection() {
  for (int i = 0; i < 7; i++) mainring[i] = mainring2[i] = nullptr;
}

// Moves the vertices in place and returns their number, or 0 without positions. The shift adds to
// what is stored, so repeated calls build on each other unless the caller restores the shape.
int KZWaveMesh(VKMesh *mesh, float amplitude, float wavelength, float phase) {
  if (!mesh || !mesh->m_pVertPos) return 0;
  const int n = mesh->m_nNumVert;
  // A wave without length moves nothing.
  if (wavelength == 0.0f) return n;
  for (int i = 0; i < n; i++) {
    VKVect &v = mesh->m_pVertPos[i];
    VKVect u{0, 1, 0, 0};
    // Vertices almost on the Y axis go straight up, which also keeps a vertex at the origin from
    // being normalized as a zero vector.
    if (!(std::fabs(v.x) < 0.001f && std::fabs(v.z) < 0.0001f)) {
      u = VKVect{v.x, v.y, v.z, 0};
      u.Normalize();
    }
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // With amplitude 2, wavelength 4 and phase 0, a vertex 4 units from the origin moves out by 2
    // and one at 2 units moves in by 2.
    const float a = amplitude * std::cos(phase + len * 2.0f * VK_PI / wavelength);
    v.x += u.x * a;
    v.y += u.y * a;
    v.z += u.z * a;
  }
  return n;
}
