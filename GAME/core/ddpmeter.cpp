// The performance meter.
#include "GAME/core/ddpmeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "GAME/core/dmisc.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"

// Keeps sixteen stopwatches and shows them with a mesh of 64 movable boxes. HookMeters hands three
// watches to the game object, Init has the mesh built, and OnActivate resets the table and starts
// watch 0. Execute stops watch 0, turns the samples into box positions and starts it again, so the
// meter's own update is not counted in the frame. Boxes 0 to 15 are bars, 16 to 31 peak markers,
// 32 to 47 average ticks and 61 to 63 guide lines.
PMETER pmeters[kPMeters];

JQPerformanceMeterFactory JQPerformanceMeterFactoryInstance("JQPerformanceMeter", &QVVirtualModelFactoryInstance);
VK_PROP(JQPerformanceMeter, VKPropRenderSet, m_renderflags)

namespace {

// The game object times its world step, draw pass and automatic collision
// into the table.
struct HookMeters {
  HookMeters() {
    vkExecMeter = &pmeters[1].watch;
    vkDrawMeter = &pmeters[2].watch;
    vkColliMeter = &pmeters[4].watch;
  }
} hookMeters;

constexpr int kMeterWidth = 1024;  // meter units across
constexpr float kMeterMs = 66.0f;  // milliseconds across

// Maps meter units to model space: 0 gives -0.1, 512 gives 0 and 1024 gives 0.1. Size leaves out
// the offset, so 1024 units are 0.2 wide.
float Place(int u) { return (2.0f * (float)u / 1024.0f - 1.0f) * 0.1f; }
float Size(int s) { return 2.0f * (float)s / 1024.0f * 0.1f; }

}  // namespace

JQPerformanceMeter::JQPerformanceMeter() { m_renderflags = VKRS_SORTED | VKRS_UNREAD_40 | VKRS_ZTEST | VKRS_UNREAD_2; }
JQPerformanceMeterProps::JQPerformanceMeterProps() {
  m_renderflags = VKRS_SORTED | VKRS_UNREAD_40 | VKRS_ZTEST | VKRS_UNREAD_2;
}
VKBrickFactory *JQPerformanceMeter::GetBrickFactory() { return &JQPerformanceMeterFactoryInstance; }
VKBrickFactory *JQPerformanceMeter::Factory() { return &JQPerformanceMeterFactoryInstance; }

void JQPerformanceMeter::Init(VKBrickProps *props) {
  if (props) VKBrick::Init(props);
  // The counts, 256 vertices and 128 triangles, must be set before QVVirtualModel::Init, and the
  // mesh pointers are copied only after it.
  m_NumVert = 4 * kBoxes;
  m_NumTri = 2 * kBoxes;
  m_NumTriSet = kBoxes;
  m_NumMaterial = 16;
  m_Transparency = 0.2f;
  m_RenderType = 0;
  QVVirtualModel::Init();
  m_pMesh = GetMesh();
  vlist = m_pVertPos;
  clist = m_pVertRGB;
  m_RenderSetting = (int32_t)m_renderflags;
}

void JQPerformanceMeter::BuildModell() {
  static const VKVect kPos[4] = {{-1, -1, 0, 0}, {1, -1, 0, 0}, {-1, 1, 0, 0}, {1, 1, 0, 0}};
  static const VKTexPos kUV[4] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
  static const VKColorRGB kRGB[4] = {{128, 128, 128, 0}, {0, 128, 128, 0}, {128, 0, 128, 0}, {128, 128, 0, 0}};
  if (!m_pVertPos || !m_pTri || !m_pTriSet) return;
  for (int i = 0; i < kBoxes; i++) {
    VKTriSet &set = m_pTriSet[i];
    set = VKTriSet{};
    set.m_nMaterial = 0;
    set.m_nFirstVert = 4 * i;
    set.m_nNumVert = 4;
    set.m_nFirstTri = 2 * i;
    set.m_nNumTri = 2;
    // Boxes share no vertices, so SetBox can move one without pulling on its neighbours; both
    // triangles wind the same way.
    m_pTri[2 * i] = VKTriangle{4 * i, 4 * i + 2, 4 * i + 1};
    m_pTri[2 * i + 1] = VKTriangle{4 * i + 1, 4 * i + 2, 4 * i + 3};
    for (int k = 0; k < 4; k++) {
      m_pVertPos[4 * i + k] = kPos[k];
      if (m_pVertUV) m_pVertUV[4 * i + k] = kUV[k];
      if (m_pVertRGB) m_pVertRGB[4 * i + k] = kRGB[k];
    }
  }
  // Material j gets transparency j/16, the scale SetBoxTrans relies on when it picks a material by
  // number.
  if (VKMesh *mesh = GetMesh())
    for (int j = 0; j < m_NumMaterial; j++)
      if (VKMaterial *mat = mesh->GetMaterial(j)) mat->SetTransparency((float)j / 16.0f);
  // Every box starts on a frame around the meter, out of its way.
  for (int i = 0; i < kBoxes; i++) {
    // Seventeen boxes go to a side, 64 units apart: box 20 is on side 1 at step 3, so x = 1124 and
    // y = 192. Boxes that are not placed later stay there.
    int side = i / 17, p = 64 * (i % 17);
    int x = side == 1 ? 1124 : side == 3 ? -163 : p;
    int y = side == 0 ? -163 : side == 2 ? 1124 : p;
    SetBox(i, x, y, 63, 63);
    int c = (i + 3) & 31;
    SetBoxColor(i, (c & 3) * 64, (c & 12) * 16, (c & 24) * 8);
  }
}

int JQPerformanceMeter::SetBox(int box, int x, int y, int width, int height) {
  if (box < 0 || box >= kBoxes || !m_pVertPos) return 0;
  float x0 = Place(x), y0 = Place(y);
  float x1 = x0 + Size(width), y1 = y0 + Size(height);
  VKVect *v = m_pVertPos + 4 * box;
  v[0].x = x0, v[0].y = y0;
  v[1].x = x1, v[1].y = y0;
  v[2].x = x0, v[2].y = y1;
  v[3].x = x1, v[3].y = y1;
  return 1;
}

int JQPerformanceMeter::SetBoxColor(int box, int red, int green, int blue) {
  if (box < 0 || box >= kBoxes || !m_pVertRGB) return 0;
  // Channels are halved, so 255 is stored as 127.
  auto byte = [](int c) { return (uint8_t)(int)((float)c / 256.0f * 128.0f); };
  for (int k = 0; k < 4; k++) {
    VKColorRGB &c = m_pVertRGB[4 * box + k];
    c.r = byte(red);
    c.g = byte(green);
    c.b = byte(blue);
  }
  return 1;
}

int JQPerformanceMeter::SetBoxTrans(int box, float t) {
  if (box < 0 || box >= kBoxes || !m_pTriSet) return 0;
  // Full transparency would name a seventeenth material: the last one serves.
  int m = (int)(std::min(t, 1.0f) * 16.0f);
  // A transparency of 0.2 gives 3.2, cut to material 3; negative values end at material 0.
  m_pTriSet[box].m_nMaterial = std::clamp(m, 0, m_NumMaterial - 1);
  return 1;
}

void JQPerformanceMeter::SetName(int m, const char *text) {
  if (m < 0 || m >= kPMeters) return;
  std::memset(pmeters[m].name, 0, sizeof pmeters[m].name);
  // Copying at most 7 characters into the cleared 8-byte field leaves a closing zero; a null text
  // leaves the label empty.
  if (text) std::strncpy(pmeters[m].name, text, 7);
}

void JQPerformanceMeter::OnActivate() {
  m_RenderSetting = (int32_t)m_renderflags;
  VKBrick *parent = GetParent();
  if (parent && parent->IsDerivedFrom(VKCameraFactoryInstance.m_nType)) {
    float f = static_cast<VKCamera *>(parent)->m_nFOV;
    // At this distance the view reaches 0.12 from the centre on the axis of the field of view, a
    // little more than the meter's 0.1. A 90 degree view gives d = 0.12.
    float d = 0.12f / std::tan(f / 2.0f);
    VKMatrix &m = mtx.m_Value;
    m.MakeIdentity();
    m.t = VKVect{0.0f, 0.0f, d, 0.0f};
    m.vx.x = 1.3f;
    InvalidatePos(0);
  }
  for (int box = 61; box <= 63; box++) SetBoxTrans(box, 0.2f);
  SetBoxColor(63, 128, 255, 128);
  SetBoxColor(62, 255, 255, 255);
  SetBoxColor(61, 255, 0, 0);
  for (int m = 0; m < kPMeters; m++) {
    SetName(m, "");
    pmeters[m].watch.Clear();
    pmeters[m].max = 0;
    SetBoxColor(16 + m, 255, 255, 255);
  }
  SetName(0, "Full");
  SetName(1, "Exec");
  SetName(2, "Draw");
  // The whole frame is measured from here on.
  pmeters[0].watch.Start();
}

void JQPerformanceMeter::Execute() {
  pmeters[0].watch.Stop();
  int last = 0;
  for (int m = 0; m < kPMeters; m++) {
    PMETER &pm = pmeters[m];
    // The sample must be closed before the last and average times are read.
    pm.watch.AddFinish();
    pm.lastmicro = pm.watch.GetLastMicro();
    float t = pm.watch.GetLast();
    // A meter without a sample keeps its boxes where they are, and its peak does not fall.
    if (t == 0.0f) continue;
    // A sample of 33 ms gives 512 units; anything over 66 ms stops at the full width.
    int w = std::min((int)(t / kMeterMs * (float)kMeterWidth), kMeterWidth);
    SetBox(m, 0, 32 * m, w, 16);
    last = m;
    SetBox(32 + m, (int)(pm.watch.GetAvg() / kMeterMs * (float)kMeterWidth), 32 * m - 6, 5, 28);
    // A new peak is held for 20 updates, then drops by an eighth of its gap: from 512 over a bar
    // of 256 to 480. A gap below 8 shifts to 0, so the marker can rest up to 7 units above the
    // bar.
    if (pm.max < w) {
      pm.max = w;
      pm.t1 = 20;
    } else if (pm.t1 > 0) {
      pm.t1--;
    } else {
      pm.max -= (pm.max - w) >> 3;
    }
    SetBox(16 + m, pm.max, 32 * m, 5, 16);
    if (pm.name[0] && debugptr) debugptr->ShowAsc(0, 460 - 16 * m, pm.name);
  }
  // The guide lines reach down to the last row that had a sample.
  int h = 32 * last + 12;
  SetBox(63, 256, -6, 3, h);
  SetBox(62, 512, -6, 3, h);
  SetBox(61, 768, -6, 6, h);
  pmeters[0].watch.Start();
}
