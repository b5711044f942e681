/*
 * Eases angles, values and axes toward targets, tests sight, pushes bricks out of contacts, places
 * the side camera, swaps mesh materials and throws models apart. The easing functions keep no
 * state: the caller holds the value and calls again for each step. The contact functions work from
 * vkpGame->m_cinfo, which a collision check fills, so SphereExclude belongs directly after a check
 * that hit. The side camera functions share the matrix and camera settings saved in gamestatep,
 * with the camera's m_nRatio telling whether it is on.
 */
#include "GAME/core/tropical.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/ctrlmisc.h"
#include "GAME/core/dmisc.h"
#include "GAME/core/fxzq.h"
#include "GAME/fx/qvexplosion.h"
#include "GAME/fx/qvglow.h"
#include "GAME/fx/qvservice.h"
#include "GAME/core/appl.h"
#include "GAME/player/player.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/trutil.h"
#include "VK/vkcamera.h"
#include "VK/vkprim.h"
#include "VK/vkfile.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkres.h"
#include "VK/vkfsys.h"
#include "VK/vkgame.h"
#include "VK/vkobjwiz.h"
#include "VK/vkpath.h"

// Moves angle toward target by at most step, in the direction AngleDist gives, and lands exactly
// on the target at the end. From 0 to 0.25 with step 0.1 the values are 0.1, 0.2 and 0.25. The
// angle is not wrapped here.
void Fordul(float target, float &angle, float step) {
  float d = AngleDist(angle, target);
  if (std::fabs(d) <= step)
    angle = target;
  else if (d > 0)
    angle += step;
  else
    angle -= step;
}

// Moves mit by step toward w, the distance from mit to target divided by oszto, and snaps to w
// when it is less than step away. With mit 0, target 1, oszto 2 and step 0.1, w is 0.5 and mit
// becomes 0.1; the next call starts from a new w of 0.45. oszto must not be 0.
int Fordul2(float target, float &mit, float step, float max, int oszto) {
  float w = AngleDist(mit, target) / (float)oszto;
  if (w + step <= mit)
    mit -= step;
  else if (mit <= w - step)
    mit += step;
  else
    mit = w;
  // The clamp comes after the step, so while w lies beyond max the function returns 0.
  if (mit > max)
    mit = max;
  else if (mit < -max)
    mit = -max;
  return mit == w ? 1 : 0;
}

// Closes one divisor-th of the gap per call and returns the gap that is left, 0 on arrival. From 0
// to 10 with divisor 4, src becomes 2.5 (7.5 returned), then 4.375. The gap only shrinks by a
// fraction, so tolerance is what makes src arrive.
float AIMER(float target, float &src, int divisor, float tolerance) {
  if (src == target) return 0.0f;
  float d = target - src;
  if (std::fabs(d) < tolerance)
    src = target;
  else
    src += d / (float)divisor;
  return target - src;
}

// As above, but a single call moves src by no more than maxstep: a gap of 100 with divisor 4 asks
// for 25, and a maxstep of 5 allows 5. The snap within tolerance is not limited by maxstep.
float AIMER(float target, float &src, int divisor, float tolerance, float maxstep) {
  if (src == target) return 0.0f;
  float d = target - src;
  if (std::fabs(d) < tolerance) {
    src = target;
  } else {
    float s = d / (float)divisor;
    if (std::fabs(s) < maxstep)
      src += s;
    else if (s < 0)
      src -= maxstep;
    else
      src += maxstep;
  }
  return target - src;
}

// Turns the z and y axes of m part of the way toward zt and yt and rebuilds a right-angled frame
// of unit length. Any scale in the axes is lost; the position is left alone.
void TREaseAxes(VKMatrix &m, const VKVect &zt, const VKVect &yt) {
  VKVect z = m.vz, y = m.vy;
  z.w = y.w = 0;
  // The share depends on where z points: 0.1 at z.z = 1, 0.2 at 0 and 0.3 at -1.
  const float f = (1.0f - 0.5f * z.z) * 0.2f;
  z = z + (zt - z) * f;
  y = y + (yt - y) * f;
  z.Normalize();
  VKVect x;
  // Blending leaves y and z not quite perpendicular. z keeps its direction, x is taken from both,
  // and y is then recomputed from z and x. The blended y and z must not be parallel, or x has no
  // direction.
  x.CrossProduct(y, z);
  x.w = 0;
  x.Normalize();
  y.CrossProduct(z, x);
  m.vx.x = x.x, m.vx.y = x.y, m.vx.z = x.z;
  m.vy.x = y.x, m.vy.y = y.y, m.vy.z = y.z;
  m.vz.x = z.x, m.vz.y = z.y, m.vz.z = z.z;
}

// Returns 1 when the point at the world offset vrel from myabsmat is within distance tav (0 means
// no limit), within dang in both pitch and heading and, with coli set, not hidden by anything on
// the line to it.
int DetectSomething(VKMatrix &myabsmat, VKVect &vrel, float tav, float dang, int coli, VKBrick *exc) {
  if (tav != 0.0f && vrel.GetLength() > tav) return 0;
  VKVect v;
  // The transpose undoes the rotation, so the angles are measured from the viewer's own axes.
  myabsmat.TransposedTrf(vrel, v);
  float pitch, heading;
  v.GetAngle(pitch, heading);
  if (std::fabs(pitch) > dang || std::fabs(heading) > dang) return 0;
  if (!coli) return 1;
  VKVect from = myabsmat.t;
  VKVect to = from;
  to.x += vrel.x;
  to.y += vrel.y;
  to.z += vrel.z;
  if (!vkpGame) return 1;
  return vkpGame->CheckLineAttacking(from, to, 1, exc, VKCOLI_SEARCH, 14) ? 0 : 1;
}

// The transpose stands in for an inverse, which holds only while the axes are perpendicular and of
// unit length.
void GetRotAngles(VKMatrix &a, VKMatrix &b, float &x, float &y, float &z) {
  VKMatrix r;
  r.TransposedTrf(b, a);
  r.GetRotation(x, y, z);
}

// Hands the message to pB itself or its nearest TRActor ancestor and returns that actor's answer;
// -2 when there is none, also for a null pB.
int JQMessage(VKBrick *pB, int code, float *data) {
  for (VKBrick *b = pB; b; b = b->GetParent())
    if (b->IsDerivedFrom(TRActorFactoryInstance.m_nType)) return b->Message(code, data);
  return -2;
}

// The files are named by level data, so they are read through the game's
// file system (the disc), never the host's.
int JQGetFileSize(const char *name) {
  VKFileSystem *fs = vkpGame ? vkpGame->GetFileSystem() : nullptr;
  if (!fs || !name) return 0;
  VKFile *f = fs->OpenFile(name);
  if (!f) return 0;
  // The whole file is read, not just measured, so a size is returned only if every block could be
  // read. 600 bytes go as 256, 256 and 88. A failed read gives 0, the same as a missing or empty
  // file.
  int size = 0;
  char block[256];
  int length = f->GetLength();
  while (size < length) {
    int n = length - size < 256 ? length - size : 256;
    if (!f->Read(block, n)) {
      size = 0;
      break;
    }
    size += n;
  }
  fs->CloseFile(f);
  return size;
}

// The caller owns the buffer and frees it with delete[]. Null stands for a missing, unreadable or
// empty file alike.
char *JQGetFile(const char *name) {
  int size = JQGetFileSize(name);
  if (size <= 0) return nullptr;
  VKFileSystem *fs = vkpGame->GetFileSystem();
  VKFile *f = fs->OpenFile(name);
  if (!f) return nullptr;
  // The extra byte holds a terminating zero, so text can be used as a C string.
  char *buf = new char[(size_t)size + 1];
  buf[size] = 0;
  int ok = f->Read(buf, size);
  fs->CloseFile(f);
  if (!ok) {
    delete[] buf;
    return nullptr;
  }
  return buf;
}

// Tells whether the last BgrExclude call found a contact, which the position it returns cannot
// show.
int BgrExcludeFlag = 0;

namespace {

// The attack brick's position now and its step within the frame, scaled to
// the contact time, from the last contact.
void ContactStep(const VKColiInfo &c, VKVect &a, VKVect &dk) {
  // Without an old matrix the step is zero. At contact time 0.25 the factor is -0.77: it takes
  // back the remaining 0.75 of the step and 0.02 more, so that the brick ends just short of the
  // contact.
  VKBrick *b = c.attack.brick;
  a = b->GetAbsMatrix().t;
  VKVect a0 = b->m_pOldMtx ? b->m_pOldMtx->t : a;
  dk = (a - a0) * (c.time - 1.02f);
}

}  // namespace

// Moves the brick out of a contact in at most two corrections and returns its local position,
// changed or not. The result of the second correction is not tested again.
VKVect BgrExclude(VKBrick *brick, int setbit) {
  BgrExcludeFlag = 0;
  if (vkpGame && vkpGame->CheckColliAttacking(brick, setbit, VKCOLI_SEARCH, 14) && vkpGame->m_cinfo.attack.brick) {
    BgrExcludeFlag = 1;
    const VKColiInfo &c = vkpGame->m_cinfo;
    VKVect a, dk;
    ContactStep(c, a, dk);
    const VKVect &n = c.sensor.cnorm;
    // Only the part of the step back along the normal is used, so movement along the surface is
    // kept and the brick slides. The gap between the contact points is added with a factor of 1.2.
    VKVect t = a + n * (n * dk) + (c.sensor.cpos - c.attack.cpos) * 1.2f;
    // t is built from a world position but written to the brick's own matrix, so this suits a
    // brick whose parent adds no transform.
    VKVect &local = brick->mtx.m_Value.t;
    local.x = t.x;
    local.y = t.y;
    local.z = t.z;
    brick->InvalidatePos(0);
    // c refers to m_cinfo itself, so it shows the new contact after this check. This time the
    // whole step back is applied, without sliding.
    if (vkpGame->CheckColliAttacking(brick, setbit, VKCOLI_SEARCH, 14) && c.attack.brick) {
      ContactStep(c, a, dk);
      brick->mtx.m_Value.TransR(dk + (c.sensor.cpos - c.attack.cpos) * 1.2f);
      brick->InvalidatePos(0);
    }
  }
  return brick->mtx.m_Value.t;
}

// Works out from the last contact the vector that separates two spheres, pointing from the sensor
// to the attacker. v is written only when 1 is returned.
int SphereExclude(VKVect *v) {
  if (!vkpGame) return 0;
  const VKColiInfo &c = vkpGame->m_cinfo;
  VKPrim *pa = c.attack.prim, *ps = c.sensor.prim;
  int32_t sphere = VKPrimSphereFactoryInstance.m_nType;
  if (!pa || !ps || !pa->IsDerivedFrom(sphere) || !ps->IsDerivedFrom(sphere)) return 0;
  VKBrick *ba = c.attack.brick ? c.attack.brick : pa->GetParent();
  VKBrick *bs = c.sensor.brick;
  if (!ba || !bs) return 0;
  const VKMatrix &ma = ba->GetAbsMatrix();
  const VKMatrix &ms = bs->GetAbsMatrix();
  auto *sa = static_cast<VKPrimSphere *>(pa);
  auto *ss = static_cast<VKPrimSphere *>(ps);
  VKVect ca, cs;
  ma.Trf(sa->c, ca);
  ms.Trf(ss->c, cs);
  VKVect d = ca - cs;
  float len = d.GetLength();
  // Coincident centres give no direction to separate along.
  if (len == 0.0f) return 0;
  // The x axis length serves as the scale of each radius, so scaling must be uniform. World radii
  // 1 and 1.5 with centres 2 apart give depth 0.5 and a vector 0.5 long.
  float depth = ma.vx.GetLength() * sa->r + ms.vx.GetLength() * ss->r - len;
  VKVect out = d * (depth / len);
  v->x = out.x;
  v->y = out.y;
  v->z = out.z;
  return 1;
}

// Turns the brick about its own x axis, which stays as it is, until z points away from the camera
// as far as x allows. y and z come out with unit length. A camera exactly in line with x gives no
// direction to turn to.
void TurnXToCam(VKBrick *brick) {
  if (!vkpGame || !vkpGame->m_pCamera) return;
  VKMatrix r = vkpGame->m_pCamera->GetAbsMatrix();
  if (VKBrick *parent = brick->GetParent()) {
    // The brick's matrix is relative to its parent, so the camera is brought into the parent's
    // space first.
    VKMatrix inv;
    inv.Invert(parent->GetAbsMatrix());
    r = r * inv;
  }
  VKMatrix &m = brick->mtx.m_Value;
  VKVect x = m.vx;
  VKVect d = r.t - m.t;
  VKVect y, z;
  y.CrossProduct(x, d);
  y.Normalize();
  z.CrossProduct(x, y);
  z.Normalize();
  m.vy.x = y.x, m.vy.y = y.y, m.vy.z = y.z;
  m.vz.x = z.x, m.vz.y = z.y, m.vz.z = z.z;
  brick->InvalidatePos(0);
}

namespace {

VKCamera *SideCamera() {
  if (!gamestatep) return nullptr;
  VKBase *o = VKBase::GetObj(gamestatep->m_sidecam);
  return o && o->IsDerivedFrom(VKCameraFactoryInstance.m_nType) ? static_cast<VKCamera *>(o) : nullptr;
}

}  // namespace

// Has to be called repeatedly: the first call within range switches the camera on, and later calls
// move it along with the player. point matters only for switching on.
void SideCamOn(VKVect &point) {
  VKCamera *cam = SideCamera();
  if (!cam || !trZuvo) return;
  const VKMatrix &player = trZuvo->GetAbsMatrix();
  if (cam->m_nRatio == 0) {
    VKVect d = player.t - point;
    // 900 is 30 squared, so the player must be within 30 units of the point.
    if (d * d > 900.0f) return;
    // Until now the camera's matrix holds its offset from the player. It is saved because the
    // camera's own matrix is overwritten with the placed one.
    gamestatep->m_camold = cam->mtx.m_Value;
    cam->mtx.m_Value = gamestatep->m_camold * player;
    cam->InvalidatePos(0);
    cam->m_nRatio = 1;
    if (TRHasPlayerCamera()) {
      gamestatep->m_pi = TRPlayerCameraPosInflex();
      gamestatep->m_ai = TRPlayerCameraAngInflex();
      TRSetPlayerCameraInflex(0.02f, 0.01f);
    }
    return;
  }
  cam->mtx.m_Value = gamestatep->m_camold * player;
  cam->InvalidatePos(0);
}

void SideCamOff() {
  VKCamera *cam = SideCamera();
  if (!cam || cam->m_nRatio != 1) return;
  cam->m_nRatio = 0;
  // Putting the offset back is necessary, since the next SideCamOn reads the matrix as an offset
  // again.
  cam->mtx.m_Value = gamestatep->m_camold;
  cam->InvalidatePos(0);
  TRSetPlayerCameraInflex(gamestatep->m_pi, gamestatep->m_ai);
}

// Places the side camera beside the line from the player to point, at the player's height; its
// direction is not changed.
void SideCamForTwo(VKVect &point) {
  VKCamera *cam = SideCamera();
  if (!cam || !trZuvo || !vkpGame || !vkpGame->m_pCamera) return;
  const VKMatrix &m = trZuvo->GetAbsMatrix();
  VKVect l;
  m.TransposedTrf(point - m.t, l);
  float t = std::tan(0.5f * vkpGame->m_pCamera->m_nFOV);
  // Worked out in the player's space, with t the tangent of half the view angle. With t = 1 and
  // the point 10 straight ahead, cvx and cvz are both 5: halfway along and 5 to the side, which
  // puts both at 45 degrees.
  float cvx = (t * l.z - l.x) * 0.5f;
  float cvz = cvx / t;
  VKVect at;
  m.Trf(VKVect{cvx, 0, cvz, 0}, at);
  VKVect &tr = cam->mtx.m_Value.t;
  tr.x = at.x;
  tr.y = m.t.y;
  tr.z = at.z;
  cam->InvalidatePos(0);
}

// --- materials ---------------------------------------------------------------------

int GetTextureID(const char *name) {
  if (!vkCache) return 0;
  return vkCache->FindResource(VKCLASS_GMAT, nullptr, name) ? vkCache->FindEntry(VKCLASS_GMAT, nullptr, name) : 0;
}

// Replaces the first slot that uses the old material and returns its index, or -1 when nothing
// changed. Both names are looked up before a slot is touched. The slots belong to the mesh, so
// other models using the same mesh change too.
int ChangeTexture(VKModel *model, const char *oldName, const char *newName) {
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  if (!mesh || !mesh->m_idMats) return -1;
  int to = GetTextureID(newName);
  if (!to) return -1;
  int from = GetTextureID(oldName);
  if (!from) return -1;
  for (int32_t i = 0; i < mesh->m_nNumMaterial; i++)
    if (mesh->m_idMats[i].GetID() == from) {
      mesh->m_idMats[i].Change(to);
      return i;
    }
  return -1;
}

// The pointer leads into the mesh's own array, so it must not outlive that array.
VKCacheID *GetVKCacheFromID(VKModel *model, int id) {
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  if (!mesh || !mesh->m_idMats) return nullptr;
  for (int32_t i = 0; i < mesh->m_nNumMaterial; i++)
    if (mesh->m_idMats[i].GetID() == id) return &mesh->m_idMats[i];
  return nullptr;
}

void setmaterial(VKMesh *mesh, int slot, int phase) {
  if (!mesh || slot < 0 || slot >= mesh->m_nNumMaterial || !mesh->m_idMats) return;
  VKMaterial *mat = VKMaterialOf(mesh->m_idMats[slot].GetRes());
  if (!mat) return;
  // A phase out of range falls back to 0: with 4 phases, phase 4 selects 0. The phase is stored in
  // the material, not in the slot.
  mat->act_phase = phase >= 0 && phase < mat->num_phases ? phase : 0;
}

// --- throwing a model apart -----------------------------------------------------------------

expcfg defexp = {0.2f, 0.0f, 0.01f, 3000, 0.0f, nullptr, 0, 0, 3, 0, 0, -1, 0};

namespace {

// The primitives of a part stop attacking and being sensed. A part that
// reads its template's list gets its own copies first, so the level's
// template keeps its groups for the next time the brick is made.
void SilencePrims(VKBrick *b) {
  if (!b->GetFirstClonePrim() && b->GetProps() && b->GetProps()->m_PrimList) b->ClonePrimitives(b->GetProps());
  for (VKPrim *p = b->GetFirstClonePrim(); p; p = p->GetNext()) {
    p->m_AttackGroup = 0;
    p->m_SensorGroup = 0;
  }
}

}  // namespace

// Works in two passes: the first chains the bricks and gives each a JQThrow, the second sets up
// and starts the throws. The second follows the chain and not the tree, so smoke copies made on
// the way are not treated as parts.
void ExplodeToParts(VKModel *pm, expcfg *ep) {
  if (!pm) return;
  if (!ep) ep = &defexp;
  const VKVect P = pm->GetAbsMatrix().t;
  VKBrick *smoke = nullptr;
  if (!(ep->flags & 1)) {
    if (ep->fustemit)
      smoke = ep->fustemit;
    else if (gamestatep && gamestatep->m_fustemit)
      smoke = TRBrickOf(gamestatep->m_fustemit);
  }
  // Every brick of the subtree, chained in pre-order, gets its throw act.
  VKBrick *last = nullptr;
  for (VKBrick *b = pm; b; b = b->GetNextPO(pm)) {
    if (last) last->SetChain(b);
    b->SetChain(nullptr);
    last = b;
    if (b == pm && ep->rootremains) continue;
    VKAct *a = vkObjWizard.CreateAct(JQThrowFactoryInstance.m_nType);
    if (!a) continue;
    // An act that already has an owner is taken off it before it joins this brick.
    if (a->GetOwner()) a->GetOwner()->RemoveAct(a);
    b->AddActLast(a);
  }
  for (VKBrick *b = pm; b; b = b->GetChain()) {
    if (b == pm && ep->rootremains) continue;
    VKAct *last = b->GetLastAct();
    // When no act could be created, the last act is a different one and must not be cast to
    // JQThrow.
    if (!last || last->GetActFactory() != &JQThrowFactoryInstance) continue;
    auto *t = static_cast<JQThrow *>(last);
    if (b != pm) {
      // Parts fly straight away from the root's position: an offset of (3, 0, 4) with speedx 0.2
      // gives (0.12, 0, 0.16). A part exactly at the root's position gets no outward speed.
      VKVect d = b->GetAbsMatrix().t - P;
      if (d.x != 0.0f || d.y != 0.0f || d.z != 0.0f) d.Normalize();
      t->m_vx = d.x * ep->speedx;
      t->m_vy = d.y * ep->speedx;
      t->m_vz = d.z * ep->speedx;
    }
    t->m_vy = t->m_vy + ep->speedy;
    t->m_grav = ep->grav;
    t->m_timeout = ep->life;
    t->m_destroy = 1;
    t->m_notran = 1;
    t->m_collieff = ep->collieff;
    if (ep->rot != 0.0f) {
      // The first draw sets the size of the turn, the second its direction.
      float u1 = TRRandFrac();
      float u2 = TRRandFrac();
      float turn = u1 * ep->rot;
      t->m_turn = u2 < 0.5f ? -turn : turn;
    }
    // nocolli wins when putprim is set as well. putprim silences the old primitives and leaves one
    // small attacking sphere in their place.
    if (ep->nocolli) {
      t->m_colli = 0;
      SilencePrims(b);
      b->CalcPrimGroups();
    } else if (ep->putprim) {
      SilencePrims(b);
      auto *sphere = new VKPrimSphere;
      sphere->r = 0.1f;
      sphere->damage = 1.0f;
      sphere->m_AttackGroup = 1;
      b->AddClonePrim(sphere);
      b->CalcPrimGroups();
    }
    // Started only after all the fields above are filled in.
    t->Activate(1);
    if (smoke) {
      if (VKBrick *copy = b->Clone(smoke, 1, 0)) {
        copy->mtx.m_Value.MakeIdentity();
        copy->InvalidatePos(0);
        copy->Activate();
      }
    }
  }
  QVExplosionManager(ep->exptype, pm, ep->explink, 0);
}

// --- debug walks ---------------------------------------------------------------------------

void CollectDynamicLight(int32_t set) {
  EmptyPrintf("Dynamic Lights\n");
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
  for (VKBrick *b = root; b; b = b->GetNextPO(root)) {
    if (!b->IsModel()) continue;
    auto *m = static_cast<VKModel *>(b);
    // A model must share a bit with set and be statically lit. The line does not name the model,
    // so only the number of lines tells how many matched.
    if (((int32_t)m->m_DynamicLights & set) && ((int32_t)m->m_RenderSetting & VKRS_STATICLIGHT))
      EmptyPrintf("Model found:'%s'-> %s\n", "", "hahaha");
  }
}

void DrawPath(VKPath *path) {
  if (!path) return;
  VKPathShape shape = path->Shape();
  if (shape.n < 1) return;
  const VKMatrix &w = path->GetAbsMatrix();
  auto placed = [&](int i) {
    VKVect p;
    w.Trf(shape.pts[i], p);
    return p;
  };
  for (int i = 0; i + 1 < shape.n; i++) {
    VKVect from = placed(i), to = placed(i + 1);
    QVShowVectInit(nullptr, from, to, 0, 0, 255, 0xffffff);
  }
  // Four points give three lines, and a fourth if the path is closed. A single point would only be
  // joined to itself.
  if (shape.closed && shape.n > 1) {
    VKVect from = placed(shape.n - 1), to = placed(0);
    QVShowVectInit(nullptr, from, to, 0, 0, 255, 0xffffff);
  }
}
