// The flying-fish school on a path.
#include "GAME/creatures/jxenemyrephal2.h"

#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/fx/qvbubble.h"
#include "GAME/fx/qvbubblesplash.h"
#include "VK/vkmodel.h"
#include "VK/vkpath.h"

// Moves a school of fish bricks round a closed path, each fish switching between swimming and
// leaping at listed points. OnStart converts the path points into the owner's frame and must have
// run before OnActivate, which copies both vertex shapes and builds the fish. Execute then steers
// each fish along its current segment, eases it toward its own parallel line and, at the segment's
// end, advances lastpoint and may flip the state. Shape overwrites a fish's mesh positions from
// the two stored copies, so the flying model is not needed after the start.
JXRepHal2Factory JXRepHal2FactoryInstance("JXRepHal2", VKBrick::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JXRepHal2, JX_REPHAL2_FIELDS)

JXRepHal2Props::JXRepHal2Props() { JX_REPHAL2_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JXRepHal2::GetActFactory() { return &JXRepHal2FactoryInstance; }
VKActFactory *JXRepHal2::Factory() { return &JXRepHal2FactoryInstance; }

namespace {

const JXRepHal2Props &Tpl(const JXRepHal2 *act) {
  return VKTemplateOf<JXRepHal2Props>(act, JXRepHal2FactoryInstance);
}

VKModel *ModelOf(VKBrick *b) {
  return b && b->IsDerivedFrom(VKModelFactoryInstance.m_nType) ? static_cast<VKModel *>(b) : nullptr;
}

// The jump-point entry at k; the end of the list reads as its terminator.
int32_t JumpPoint(const JXRepHal2Props &t, int32_t k) {
  return k >= 0 && k < t.jumppoints.GetCount() ? t.jumppoints[k] : -1;
}

// The entry after k, back to 0 at the terminator.
int32_t NextJump(const JXRepHal2Props &t, int32_t k) {
  k++;
  // With the list 3, 6, -1 the index goes 0, 1 and back to 0, so the leaps repeat on every lap.
  return JumpPoint(t, k) == -1 ? 0 : k;
}

// The segment from point p to the next one.
void SetSegment(const JXRepHal2Props &t, JXRepHal2::Fish &f, int32_t p) {
  const int32_t n = t.pathpnum;
  f.lastpoint = p;
  // The modulo closes the path: with 8 points the segment from point 7 leads to point 0.
  f.irany = t.pathp[(size_t)((p + 1) % n)] - t.pathp[(size_t)p];
  f.irany.w = 0;
  f.irany2 = TRUnitWLength(f.irany);
}

}  // namespace

// --- the path --------------------------------------------------------------------------

void JXRepHal2Props::OnStart() {
  // Emptied first, so that a missing path or owner template leaves pathpnum at 0 and OnActivate
  // refuses.
  pathp.clear();
  pathpnum = 0;
  auto *P = static_cast<VKPathProps *>(TRBrickTemplateOf(pathid, VKPathFactoryInstance.m_nType));
  VKBrickProps *O = TRBrickTemplateOf(GetParentID());
  if (!P || !O) return;
  VKMatrix pw, ow;
  P->CopyAbsMatrix(pw);
  O->CopyAbsMatrix(ow);
  const VKVect ot = TRPoint(ow.t);
  for (int32_t k = 0; k < P->m_Points.GetCount(); k++) {
    VKVect w, o;
    pw.Trf(P->m_Points[k], w);
    // Subtracting the origin and applying the transposed rotation undoes the owner's transform.
    // The fish are the owner's children, so their local positions can be compared directly with
    // these points.
    ow.TransposedTrf(TRPoint(w) - ot, o);
    o.w = 0;
    pathp.push_back(o);
  }
  pathpnum = (int32_t)pathp.size();
}

void JXRepHal2Props::OnStop() {
  pathp.clear();
  pathp.shrink_to_fit();
  pathpnum = 0;
}

// --- the act ---------------------------------------------------------------------------

void JXRepHal2::OnActivate() {
  const JXRepHal2Props &t = Tpl(this);
  rs.clear();
  VKBrick *owner = GetOwner();
  VKModel *rep = owner ? ModelOf(owner->GetFirstChild()) : nullptr;
  VKModel *usz = rep ? ModelOf(rep->GetNext()) : nullptr;
  VKMesh *repmesh = rep ? rep->GetMesh() : nullptr;
  VKMesh *uszmesh = usz ? usz->GetMesh() : nullptr;
  const char *why = nullptr;
  if (m_started)
    why = "started before";
  else if (t.pathpnum < 2 || (int32_t)t.pathp.size() != t.pathpnum)
    why = t.pathpnum == 0 ? "no path" : "path of fewer than 2 points";
  else if (t.fp < 0 || t.fp >= t.pathpnum - 1)
    why = "fp outside the path";
  else if (t.fishnum < 1)
    why = "fishnum below 1";
  else if (!repmesh || !uszmesh || !repmesh->m_pVertPos || !uszmesh->m_pVertPos)
    why = "no flying and swimming shape models";
  else if (repmesh->GetNumVert() < uszmesh->GetNumVert())
    why = "flying shape with fewer vertices";
  if (why) {
    TRRefuse(this, why);
    return;
  }
  m_started = 1;
  m_uszmodel = usz;
  const int32_t nfish = TRBoundCount(this, "fishnum", t.fishnum);
  rs.resize((size_t)nfish);
  const int32_t n = uszmesh->GetNumVert();
  m_uszvertex.assign(uszmesh->m_pVertPos, uszmesh->m_pVertPos + n);
  // Takes n positions even if the flying mesh has more, so both copies are of equal size. It must
  // happen before the flying brick is marked for deletion.
  m_repvertex.assign(repmesh->m_pVertPos, repmesh->m_pVertPos + n);
  m_vertpossize = 16 * n;
  rep->SetFlag(VKF_DELETE);

  const int32_t fp = t.fp;
  const VKVect start = t.pathp[(size_t)fp];
  const VKVect ahead = TRUnitWLength(t.pathp[(size_t)fp + 1] - start);
  VKMatrix first;
  VKBrick *b = usz;
  for (int32_t i = 0; i < nfish; i++) {
    Fish &f = rs[(size_t)i];
    f.brick = b;
    VKMatrix &m = b->mtx.m_Value;
    m.t = VKVect{start.x, start.y, start.z, 1.0f};
    m.vz = ahead;
    m.BuildFromZY();
    b->InvalidatePos(0);
    if (VKModel *model = ModelOf(b)) {
      model->BeginMorph(0);
      if (VKMesh *mesh = model->GetMesh()) mesh->SetVertPos(m_uszvertex.data(), n, 1);
    }
    const float x = 2.0f * t.boxx * TRRandFrac() - t.boxx;
    const float y = 2.0f * t.boxy * TRRandFrac() - t.boxy;
    // x and y spread to both sides but z just backwards: with boxz 3 and a draw of 0.5 a fish
    // starts 3 units behind the first.
    const float z = -2.0f * t.boxz * TRRandFrac();
    if (i == 0) {
      first = m;
      f.r = VKVect{};
    } else {
      // The offset is laid out on the first fish's starting axes and then stays fixed, so it does
      // not turn with the path.
      f.r = TRPoint(first.vx * x + first.vy * y + first.vz * z);
      m.t += f.r;
      m.t.w = 1.0f;
      b->InvalidatePos(0);
    }
    f.mov.Init();
    f.mov.CalcAngles(owner);
    f.mov.maxspeed = t.swimspeed;
    f.mov.rotaccel = t.rotaccel;
    f.state = SWIM;
    f.xbias = 0;
    SetSegment(t, f, fp);
    int32_t k = 0;
    while (JumpPoint(t, k) != -1 && JumpPoint(t, k) <= fp) k++;
    f.nextjp = k;
    f.animstate = SWIMSHAPE;
    f.wavefreq = t.wavefreq * (0.5f + TRRandFrac());
    if (i + 1 < nfish) {
      VKBrickProps *tpl = usz->GetProps();
      b = tpl ? owner->Clone(tpl, 1, 0) : nullptr;
      if (!b) {
        // Drops the entries that got no brick; the fish already made carry on.
        rs.resize((size_t)i + 1);
        break;
      }
    }
  }
}

// m_started stays 1, so a later activation is refused even though the fish list is empty again.
void JXRepHal2::OnDeactivate() {
  rs.clear();
  rs.shrink_to_fit();
  m_repvertex.clear();
  m_repvertex.shrink_to_fit();
  m_uszvertex.clear();
  m_uszvertex.shrink_to_fit();
}

void JXRepHal2::Shape(VKModel *m, const std::vector<VKVect> &shape, int32_t i, const char *what) {
  VKMesh *mesh = m ? m->GetMesh() : nullptr;
  // The size test keeps the copy inside the mesh's vertex array.
  if (mesh && mesh->m_pVertPos && mesh->GetNumVert() >= (int32_t)shape.size())
    std::copy(shape.begin(), shape.end(), mesh->m_pVertPos);
  TRTrace("JXRepHal2 %d fish %d %s", (int)GetID(), (int)i, what);
}

void JXRepHal2::Execute() {
  const JXRepHal2Props &t = Tpl(this);
  const int32_t N = t.pathpnum;
  if (rs.empty() || N < 2 || (int32_t)t.pathp.size() != N) return;
  for (size_t i = 0; i < rs.size(); i++) {
    Fish &f = rs[i];
    VKBrick *b = f.brick;
    if (!b) continue;
    if (f.lastpoint < 0 || f.lastpoint >= N) SetSegment(t, f, 0);
    VKMatrix &m = b->mtx.m_Value;
    // 1. Turn along the segment.
    f.mov.TurnToDir2(f.irany);
    // 2. Where the fish is against its line.
    const VKVect T = t.pathp[(size_t)f.lastpoint] + f.r;
    const VKVect D = TRPoint(m.t) - T;
    // A is the part of D along the segment. For a segment (10, 0, 0) and D = (4, 1, 0), A is (4,
    // 0, 0), E = (0, -1, 0) leads back to the line and F = (6, 0, 0) is the way left.
    const VKVect A = f.irany2 * (D * f.irany2);
    const VKVect E = A - D;
    const VKVect F = f.irany - A;
    // Measures along the segment alone, so a fish off its line still passes the point. The window
    // reaches 1 unit to either side of the end, so steps must stay under 2 units to land in it.
    const bool done = F.GetLength2() < 1.0f;
    const int32_t np = (f.lastpoint + 1) % N;
    if (f.state == SWIM) {
      // 3. Swimming.
      f.mov.speed += (f.mov.maxspeed - f.mov.speed) * 0.05f;
      f.xbias += f.wavefreq;
      if (f.animstate == LEAPENDED) {
        Shape(ModelOf(b), m_uszvertex, (int32_t)i, "swims");
        f.animstate = SWIMSHAPE;
      }
      if (done) {
        SetSegment(t, f, np);
        // lastpoint is already the new point here. With 8 points and the list 3, 6, -1, reaching
        // point 2 starts the leap, point 3 shows the flying shape and point 5 ends it.
        if ((f.lastpoint + 1) % N == JumpPoint(t, f.nextjp)) {
          f.nextjp = NextJump(t, f.nextjp);
          f.state = LEAP;
          f.mov.maxspeed = t.flyspeed;
          f.animstate = LEAPBEGUN;
          // A leap shrinks the phase by 4 % per frame. Cut to one turn first, 13 becomes about
          // 0.434, and the wave dies out without running through further swings.
          f.xbias = std::fmod(f.xbias, VK_2PI);
        }
      }
      m.t += E * t.szorzo;
    } else {
      // 4. Leaping.
      f.mov.speed += (f.mov.maxspeed - f.mov.speed) * 0.05f;
      f.xbias *= 0.96f;
      if (done) {
        if (f.animstate == LEAPBEGUN) {
          Shape(ModelOf(b), m_repvertex, (int32_t)i, "flies");
          f.animstate = FLYSHAPE;
        }
        SetSegment(t, f, np);
        if ((f.lastpoint + 1) % N == JumpPoint(t, f.nextjp)) {
          f.nextjp = NextJump(t, f.nextjp);
          f.state = SWIM;
          f.mov.maxspeed = t.swimspeed;
          f.animstate = LEAPENDED;
          if (t.matid.GetID()) {
            const VKMatrix &w = b->GetAbsMatrix();
            VKVect here = TRPoint(w.t);
            VKVect ahead = here + TRPoint(w.vz) * f.mov.speed;
            VKBrick *s = QVMakeBubbleSplash(b, t.matid.GetID(), 0, 30.0f, 200, 0.3f, 30.0f, 0.0f, ahead, here);
            if (s) static_cast<QVBubble2000 *>(s)->m_checkwater = 0;
          }
        }
      }
      m.t += E * 0.02f;
    }
    // 5. The wave on the first steering angle, then a step forward.
    m.SetRotation(f.mov.xang + t.maxbias * VKSin(f.xbias), f.mov.yang, f.mov.zang);
    // Steps along the Z axis just rebuilt, wave included, so the fish weaves; the wave itself is
    // not stored in f.mov's angles.
    m.t += m.vz * f.mov.speed;
    m.t.w = 1.0f;
    b->InvalidatePos(0);
  }
}
