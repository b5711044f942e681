// Acts for trying out motion and effects.
#include "GAME/creatures/jxenemytest.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "GAME/core/creaturekit.h"
#include "GAME/core/ddpmeter.h"
#include "GAME/core/dmisc.h"
#include "GAME/creatures/jxparticle.h"
#include "GAME/player/player.h"
#include "VK/vkskel.h"

// Holds small acts for trying things out on a brick. XKTest drives a bone chain after the player:
// OnActivate checks the spine and anchor and builds the chain, then Execute moves the head, lets
// the chain follow, corrects the head against the anchored bone and skins the model, timing the
// work. JXShowMatrix prints the owner's world matrix, JXPTest restarts a particle brick after a
// spell of idleness, and JXWKiiro and JXWOlvaso get their factories here.
XKTestFactory XKTestFactoryInstance("XKTest", VKBrick::Factory);
JXShowMatrixFactory JXShowMatrixFactoryInstance("JXShowMatrix", VKBrick::Factory);
JXPTestFactory JXPTestFactoryInstance("JXPTest", VKBrick::Factory);
JXWKiiroFactory JXWKiiroFactoryInstance("JXWKiiro", VKBrick::Factory);
JXWOlvasoFactory JXWOlvasoFactoryInstance("JXWOlvaso", VKBrick::Factory);
VK_REGISTER_TEMPLATE_FIELDS(XKTest, XK_TEST_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JXShowMatrix, JX_SHOWMATRIX_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JXPTest, JX_PTEST_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JXWOlvaso, JX_WOLVASO_FIELDS)

XKTestProps::XKTestProps() { XK_TEST_FIELDS(VK_FIELD_DEFAULT) }
JXShowMatrixProps::JXShowMatrixProps() { JX_SHOWMATRIX_FIELDS(VK_FIELD_DEFAULT) }
JXPTestProps::JXPTestProps() { JX_PTEST_FIELDS(VK_FIELD_DEFAULT) }
JXWOlvasoProps::JXWOlvasoProps() { JX_WOLVASO_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *XKTest::GetActFactory() { return &XKTestFactoryInstance; }
VKActFactory *XKTest::Factory() { return &XKTestFactoryInstance; }
VKActFactory *JXShowMatrix::GetActFactory() { return &JXShowMatrixFactoryInstance; }
VKActFactory *JXPTest::GetActFactory() { return &JXPTestFactoryInstance; }
VKActFactory *JXWKiiro::GetActFactory() { return &JXWKiiroFactoryInstance; }
VKActFactory *JXWOlvaso::GetActFactory() { return &JXWOlvasoFactoryInstance; }

namespace {

// The chain's elbow list: none.
const int32_t kNoElbows[] = {-1};

void ScaleTrans(VKMatrix &m, float s) {
  m.t.x *= s;
  m.t.y *= s;
  m.t.z *= s;
}

}  // namespace

// --- XKTest -----------------------------------------------------------------------------

VKSkeletonModel *XKTest::Model() const {
  VKBrick *owner = GetOwner();
  return owner ? VKSkeletonModelOf(owner->GetFirstChild()) : nullptr;
}

void XKTest::OnActivate() {
  // Set to 1 again at the very end, so each refusal below leaves Execute idle.
  m_bReady = 0;
  const XKTestProps &t = VKTemplateOf<XKTestProps>(this, XKTestFactoryInstance);
  VKBrick *owner = GetOwner();
  VKSkeletonModel *model = Model();
  const int32_t n = t.gerinc.m_nCount;
  if (!owner || !model) {
    TRRefuse(this, !owner ? "no owner" : "no skeleton model as the first child");
    return;
  }
  if (!JXSnakeMove::SpineValid(model, t.gerinc.m_pArray, n)) {
    TRRefuse(this, "fewer than 2 spine bones of the model");
    return;
  }
  // lastbone is an index into the chain, not a bone number of the model: with a spine of 8 it may
  // be 0 to 7.
  if (t.lastbone < 0 || t.lastbone >= n) {
    TRRefuse(this, "the anchor is no element of the chain");
    return;
  }
  model->ResetPose();
  model->SetVertices();
  smove.Init(model, t.gerinc.m_pArray, kNoElbows, n, t.maxangle, 99, 0);
  mov.Init();
  mov.CalcAngles(owner);
  mov.maxspeed = t.speed;
  mov.rotaccel = t.rotaccel;
  speed = VKVect{};
  wavx = wavy = wavz = 0;
  count = 0;
  ido = 0;
  m_bReady = 1;
}

void XKTest::Execute() {
  VKBrick *owner = GetOwner();
  VKSkeletonModel *model = Model();
  if (!m_bReady || !owner || !model || !smove.bonematrices) return;
  const XKTestProps &t = VKTemplateOf<XKTestProps>(this, XKTestFactoryInstance);
  VKWatch &watch = pmeters[kTestMeter].watch;
  // A return added between here and the Stop call would leave the watch running.
  watch.Start();

  VKMatrix &local = owner->mtx.m_Value;
  VKMatrix M = local;
  VKMatrix B = smove.bonematrices[t.lastbone];
  ScaleTrans(B, smove.sclz);
  VKMatrix R;
  // R is where the anchored bone stands before the step. It has to come from the old frame,
  // because the correction below works back from it.
  R.Multiply(B, M);

  VKVect d = trZuvo ? TRWorldPos(trZuvo) - TRWorldPos(owner) : VKVect{};
  d.w = 0;
  d.Normalize();
  mov.TurnToDir2(d);
  speed += d * (float)t.speed;
  speed.w = 0;
  const VKVect along = d * (speed * d);
  const VKVect across = speed - along;
  // Damps motion toward the player and across that line separately. With d = (1, 0, 0), speed (2,
  // 1, 0), smoothi 0.9 and smoothm 0.5 the result is (1.8, 0.5, 0).
  speed = along * (float)t.smoothi + across * (float)t.smoothm;
  speed.w = 0;

  // The phases count whole turns, so a step of 0.01 makes one full swing in 100 frames.
  wavx += t.freqx;
  wavy += t.freqy;
  wavz += t.freqz;
  local.SetRotation(mov.xang, mov.yang, mov.zang);
  VKVect move = speed + local.vx * (VKSin(VK_2PI * wavx) * t.maxx) + local.vy * (VKSin(VK_2PI * wavy) * t.maxy) +
                local.vz * (VKSin(VK_2PI * wavz) * t.maxz);
  move.w = 0;
  local.t += move;
  local.t.w = 1.0f;
  owner->InvalidatePos(0);

  smove.MakeaStep(local, M, t.lastbone, 1);
  VKMatrix I;
  I.Transpose2(local);
  VKMatrix T;
  T.Multiply(R, I);
  if (smove.sclz != 0.0f) ScaleTrans(T, 1.0f / smove.sclz);
  // Solves the chain from the anchor back toward the head and leaves the head's correction in I,
  // which is then multiplied into local.
  smove.MakeaStepBackward(T, T, I, t.lastbone);
  VKMatrix moved;
  moved.Multiply(I, local);
  local = moved;
  owner->InvalidatePos(0);
  // Reads the corrected heading back so that the next frame steers from it, with a tenth of the
  // roll then taken off.
  mov.CalcAngles(local);
  mov.zang *= 0.9f;

  // std::clamp needs a low bound no greater than the high one, so maxrotspeed must not be
  // negative.
  mov.rotxspeed = std::clamp((float)mov.rotxspeed, -(float)t.maxrotspeed, (float)t.maxrotspeed);
  mov.rotyspeed = std::clamp((float)mov.rotyspeed, -(float)t.maxrotspeed, (float)t.maxrotspeed);

  model->ResetPose();
  model->SetMatrices();
  smove.MoveNotAnimate();
  model->SetVertices();

  watch.Stop();
  // ido is the total of the first kTimedFrames frames in microseconds, not an average, and stands
  // still afterwards.
  if (count < kTimedFrames) {
    // The sum saturates rather than wrapping.
    const int64_t sum = (int64_t)ido + (int64_t)std::min<uint64_t>(watch.GetLastMicro(), INT32_MAX);
    ido = (int32_t)std::min<int64_t>(sum, INT32_MAX);
    count++;
  }
  if (debugptr) debugptr->ShowDec(100, 100, ido);
}

// --- JXShowMatrix -----------------------------------------------------------------------

void JXShowMatrix::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  const VKMatrix &m = owner->GetAbsMatrix();
  if (!debugptr) return;
  const JXShowMatrixProps &t = VKTemplateOf<JXShowMatrixProps>(this, JXShowMatrixFactoryInstance);
  const VKVect *rows[4] = {&m.vx, &m.vy, &m.vz, &m.t};
  const char names[4] = {'X', 'Y', 'Z', 'T'};
  for (int k = 0; k < 4; k++) {
    char line[96];
    std::snprintf(line, sizeof line, "%c: %.2f, %.2f, %.2f", names[k], rows[k]->x, rows[k]->y, rows[k]->z);
    // With m_py 100 and m_lineheight 12 the four rows land at 100, 112, 124 and 136.
    debugptr->ShowAsc(t.m_px, t.m_py + k * t.m_lineheight, line);
  }
}

// --- JXPTest ----------------------------------------------------------------------------

void JXPTest::OnActivate() {
  act = 0;
  count = VKTemplateOf<JXPTestProps>(this, JXPTestFactoryInstance).kapcsfreq;
}

void JXPTest::Execute() {
  const JXPTestProps &t = VKTemplateOf<JXPTestProps>(this, JXPTestFactoryInstance);
  auto *p = TRBrickAs<JXParticle>(t.particle, JXParticleFactoryInstance.m_nType);
  if (!p || p->IsOnFlag(VKF_ACTIVE)) return;
  // The count runs down just while the particle is inactive. With kapcsfreq 30 the restart comes
  // in the 30th such frame; 1, 0 or a negative value restarts it in the first.
  if (--count > 0) return;
  count = t.kapcsfreq;
  p->Activate();
  p->NewInit();
  TRTrace("JXPTest %d restarts %d", (int)GetID(), (int)p->GetID());
}
