// The crystal-core stage: shells, the stage controller, flying crystals,
// their generator and the healing place.
#include "GAME/levels/crystalcore/qvdoomac.h"

#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trutil.h"
#include "GAME/fx/qvexplosion.h"
#include "GAME/fx/qvglow.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/fx/qvservice.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkcamera.h"
#include "VK/vkcoli.h"
#include "VK/vkfog.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkpath.h"
#include "VK/vkprim.h"
#include "VK/vkquat.h"
#include "VK/vksound.h"

// Runs a fight around a core ringed by two shells of twelve panels each. The generator clones
// crystals that settle into orbit; a crystal that hits a panel deletes itself and sends the shell
// TRMSG_ROCK, which opens the panel. Each frame the controller turns both shells' open panels into
// lists of angular holes and intersects them. Light passing through holes in both shells hurts the
// player and the tentacles and drains m_origoenergy, which crystals can refill. Worn shells are
// renewed while energy lasts; once both are fully open, the win sequence runs. Hole lists must be
// calculated before they are intersected.
QVDoomsDayActFactory QVDoomsDayActFactoryInstance("QVDoomsDayAct", VKBrick::Factory);
QVOrigoActFactory QVOrigoActFactoryInstance("QVOrigoAct", VKBrick::Factory);
QVDoomsCrystalActFactory QVDoomsCrystalActFactoryInstance("QVDoomsCrystalAct", VKBrick::Factory);
QVDoomsCrystalGenActFactory QVDoomsCrystalGenActFactoryInstance("QVDoomsCrystalGenAct", VKBrick::Factory);
QVHealingPlaceFactory QVHealingPlaceFactoryInstance("QVHealingPlace", VKBrick::Factory);
VK_REGISTER_FIELDS(QVDoomsDayAct, QV_DOOMSDAY_FIELDS)
VK_PROP(QVOrigoAct, VKPropIDList, m_tentacles)
VK_REGISTER_FIELDS(QVDoomsCrystalAct, QV_DOOMSCRYSTAL_FIELDS)
VK_REGISTER_FIELDS(QVDoomsCrystalGenAct, QV_DOOMSCRYSTALGEN_FIELDS)

QVDoomsDayAct::QVDoomsDayAct() { QV_DOOMSDAY_FIELDS(VK_FIELD_DEFAULT) }
QVDoomsDayActProps::QVDoomsDayActProps() { QV_DOOMSDAY_FIELDS(VK_FIELD_DEFAULT) }
// Matches the scene as OnActivate leaves it, with the standard fog on and the bright one off. View
// acts only when the value changes.
QVOrigoAct::QVOrigoAct() { m_insight = 0; }
QVDoomsCrystalAct::QVDoomsCrystalAct() { QV_DOOMSCRYSTAL_FIELDS(VK_FIELD_DEFAULT) }
QVDoomsCrystalActProps::QVDoomsCrystalActProps() { QV_DOOMSCRYSTAL_FIELDS(VK_FIELD_DEFAULT) }
QVDoomsCrystalGenAct::QVDoomsCrystalGenAct() { QV_DOOMSCRYSTALGEN_FIELDS(VK_FIELD_DEFAULT) }
QVDoomsCrystalGenActProps::QVDoomsCrystalGenActProps() { QV_DOOMSCRYSTALGEN_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *QVDoomsDayAct::GetActFactory() { return &QVDoomsDayActFactoryInstance; }
VKActFactory *QVDoomsDayAct::Factory() { return &QVDoomsDayActFactoryInstance; }
VKActFactory *QVOrigoAct::GetActFactory() { return &QVOrigoActFactoryInstance; }
VKActFactory *QVOrigoAct::Factory() { return &QVOrigoActFactoryInstance; }
VKActFactory *QVDoomsCrystalAct::GetActFactory() { return &QVDoomsCrystalActFactoryInstance; }
VKActFactory *QVDoomsCrystalAct::Factory() { return &QVDoomsCrystalActFactoryInstance; }
VKActFactory *QVDoomsCrystalGenAct::GetActFactory() { return &QVDoomsCrystalGenActFactoryInstance; }
VKActFactory *QVDoomsCrystalGenAct::Factory() { return &QVDoomsCrystalGenActFactoryInstance; }
VKActFactory *QVHealingPlace::GetActFactory() { return &QVHealingPlaceFactoryInstance; }
VKActFactory *QVHealingPlace::Factory() { return &QVHealingPlaceFactoryInstance; }

namespace {

// Solid for crystals (0x8000) and the player (0x0001).
constexpr int32_t kPanelSolid = 0x8001;
// Set on a panel's model when it is smashed; CopyPanels carries the whole render setting over to
// the second shell.
constexpr int32_t kPanelRenderBit = 0x2000000;
constexpr int32_t kSkyNoFog = 0x2000;
// A panel stays open this long unless the controller's copy says otherwise.
constexpr uint32_t kOpenFrames = 1000000;
// Local sounds of the stage.
enum : int { kSfxSpawn = 4, kSfxSmash = 5, kSfxHit = 6 };

// Unsigned, so that the stamps made by adding to it compare directly in Reached.
uint32_t Now() { return (uint32_t)TRExecFrame(); }
// An unsigned frame stamp reached.
bool Reached(uint32_t stamp) { return Now() >= stamp; }

// Accepts null and bricks of other types, giving null for both, so callers can pass a scene child
// without checking it first.
VKModel *ModelOf(VKBrick *b) {
  return b && b->IsDerivedFrom(VKModelFactoryInstance.m_nType) ? static_cast<VKModel *>(b) : nullptr;
}

VKMaterial *FirstMaterial(VKBrick *b) {
  VKModel *m = ModelOf(b);
  VKMesh *mesh = m ? m->GetMesh() : nullptr;
  return mesh && mesh->GetMaterialNum() > 0 ? mesh->GetMaterial(0) : nullptr;
}

VKPrim *PrimOf(VKBrick *b) { return b ? b->GetFirstPrim() : nullptr; }

void SetAlpha(VKBrick *b, float a) {
  if (VKModel *m = ModelOf(b)) m->m_ModelAlpha = a;
}

// Deactivates as well as hides, so whoever shows the brick again must undo both, as Rays does.
// Null is ignored, which lets Rays pass slots that were never filled.
void Hide(VKBrick *b) {
  if (!b) return;
  b->SetFlag(VKF_HIDDEN);
  b->Deactivate();
}

VKVect Horizontal(VKVect v) {
  v.y = 0.0f;
  v.w = 0.0f;
  return v;
}

// The bearing of p from o in the ground plane, in [0, 2pi).
float Bearing(const VKVect &p, const VKVect &o) {
  float b = atan2f(p.z - o.z, p.x - o.x);
  if (b < 0.0f) b += VK_2PI;
  return b;
}

// A hole list is a run of start and end angles closed by a negative value. A list that starts with
// a negative is empty, and a zero followed by a negative stands for the full circle. The full
// circle needs its own form because an arc with equal ends would contain nothing.
bool Whole(const float *h) { return h[0] == 0.0f && h[1] < 0.0f; }

// Whether x lies in the arc (s, e); an arc whose end is below its start
// wraps past 2pi.
bool InArc(float s, float e, float x) { return e < s ? (x >= s || x < e) : (s <= x && x < e); }

}  // namespace

// Arcs are half open: the start counts as inside and the end does not. With the list 5.9, 0.3, -1
// the arc wraps, so 6.0 and 0.1 are inside while 0.3 is outside.
bool QVInHoles(const float *holes, float x) {
  if (holes[0] < 0.0f) return false;
  if (Whole(holes)) return true;
  for (int i = 0; holes[i] >= 0.0f; i += 2)
    if (InArc(holes[i], holes[i + 1], x)) return true;
  return false;
}

// --- hole lists ---------------------------------------------------------------------------

float *HoleUnio(float *a, float *b, float *out) {
  // Yields the angles open in both lists, so an empty list decides the result and a full circle
  // leaves the other list unchanged. In these cases the return value is one of the inputs and out
  // is not written, so callers must use the returned pointer and not the buffer.
  if (a[0] < 0.0f) return a;
  if (b[0] < 0.0f) return b;
  if (Whole(a)) return b;
  if (Whole(b)) return a;
  // Pairs written so far; the list never outgrows the buffer (two disjoint
  // lists of six arcs meet in at most twelve arcs; other lists are cut).
  int n = 0;
  auto put = [&](float s, float e) {
    // Keeps one slot free for the closing -1; a pair that no longer fits is dropped whole, so
    // starts and ends stay paired.
    if (n + 2 > kHoleUnioSize - 1) return;
    out[n++] = s;
    out[n++] = e;
  };
  // Each arc A of a is first tested for lying wholly within one arc of b. If none holds it, the
  // arcs of b that have an end inside A are cut to A.
  for (int i = 0; a[i] >= 0.0f; i += 2) {
    const float s = a[i], e = a[i + 1];
    const bool wrapA = e < s;
    bool contained = false;
    int count = 0;
    for (int j = 0; b[j] >= 0.0f; j += 2) {
      count++;
      const float s2 = b[j], e2 = b[j + 1];
      const bool wrapB = e2 < s2;
      // Stays false when A wraps and the arc of b does not, since an arc that stops before 2pi
      // cannot hold one that runs past it.
      bool c = false;
      if (!wrapB && !wrapA)
        c = s2 < s && s <= e2 && s2 < e && e <= e2;
      else if (wrapB && !wrapA)
        c = (s2 <= s && s2 < e) || (s < e2 && e < e2);
      else if (wrapB && wrapA)
        c = e <= s2 && s2 < s && e <= e2 && e2 < s;
      if (c) {
        contained = true;
        break;
      }
    }
    if (contained) {
      // One arc of b covers all of A, so A goes out uncut and the other arcs of b need no look.
      put(s, e);
      continue;
    }
    // The arc of b whose endpoint inside A is the smallest value.
    float best = 2.0f * VK_2PI;
    int first = -1;
    for (int j = 0; j < count; j++)
      for (float v : {b[2 * j], b[2 * j + 1]})
        if (InArc(s, e, v) && v < best) {
          best = v;
          first = j;
        }
    // No end of b lies inside A and no arc of b covers it, so the two do not overlap and A adds
    // nothing.
    if (first < 0) continue;
    // Starts at the arc found above and goes round the list once, so that the pieces follow the
    // order of b from that arc onwards.
    for (int k = 0; k < count; k++) {
      const int j = (first + k) % count;
      const float s2 = b[2 * j], e2 = b[2 * j + 1];
      const bool sIn = InArc(s, e, s2), eIn = InArc(s, e, e2);
      // One end inside A means a plain overlap. For A from 30 to 90 degrees, an arc of b from 60
      // to 120 leaves 60 to 90, and one from 10 to 60 leaves 30 to 60.
      if (sIn && !eIn) {
        put(s2, e);
      } else if (!sIn && eIn) {
        put(s, e2);
      } else if (sIn && eIn) {
        if (!wrapA && s2 <= e2) {
          put(s2, e2);
        } else {
          put(s2, e);
          put(s, e2);
        }
      }
    }
  }
  out[n] = -1.0f;
  return out;
}

// --- the shell ----------------------------------------------------------------------------

int32_t QVDoomsDayAct::PanelCount() const {
  int32_t n = 0;
  while (n < kPanels && pentas[n].addr.Handle()) n++;
  return n;
}

// Clears before it sets, so a bit given in both masks ends up set. Only the brick's first prim is
// changed.
void QVDoomsDayAct::SetSensor(VKBrick *panel, int32_t set, int32_t clear) {
  if (VKPrim *p = PrimOf(panel)) p->m_SensorGroup = ((int32_t)p->m_SensorGroup & ~clear) | set;
}

void QVDoomsDayAct::SetTransparency(VKBrick *panel, float t) {
  if (VKMaterial *m = FirstMaterial(panel)) m->SetTransparency(t);
}

// Depends on the order of the owner's children: the first twelve are the panels and the thirteenth
// is the burst template that SwitchPanel clones. With fewer children the remaining slots and the
// template are null, and the other methods skip them.
void QVDoomsDayAct::OnActivate() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  VKBrick *c = owner->GetFirstChild();
  for (int i = 0; i < kPanels; i++) {
    QVPenta &p = pentas[i];
    p.addr = c;
    if (!c) continue;
    // State of a panel: on is 0 once it counts as a hole, sw is 1 while it is changing, and dir
    // gives the change: 1 smashed at once, 2 fading out, 0 or less fading in. Transparency runs
    // from 0, closed, to 1, open.
    p.on = 1;
    p.sw = 0;
    p.dir = 0;
    p.transparency = 0.0f;
    if (VKMaterial *m = FirstMaterial(c)) {
      m->SetTransparency(0.0f);
      m->SetTwosided(1);
    }
    c = c->GetNext();
  }
  m_exploding = c;
  owner->SetMessageHandler(QVDoomsDayMessageHandler);
}

// Gives the lower edge of panel k, whose upper edge is the lower edge of k + 1. Panels are 30
// degrees wide and centred on multiples of 30, so with m_roty at 0 panel 3 spans 75 to 105 degrees
// and panel 0 spans 345 to 15. The result is never negative, as a negative value would end a hole
// list.
float QVDoomsDayAct::PanelAngle(int k) const {
  float a = fmodf((float)k * (VK_PI / 6.0f) - VK_PI / 12.0f + m_roty, VK_2PI);
  if (a < 0.0f) a += VK_2PI;
  return a;
}

void QVDoomsDayAct::SwitchPanel(int i) {
  QVPenta &p = pentas[i];
  VKBrick *panel = p.addr;
  if (!panel) return;
  if (p.sw) {
    if (p.dir <= 0) {
      // Takes off a sixteenth of the remainder each frame, so from 1 the 0.05 limit is reached
      // after 47 frames. The limit is needed because the value would never reach 0 by itself. On
      // this path the panel becomes solid only at the end of the fade.
      p.transparency += (0.0f - p.transparency) / 16.0f;
      if (p.transparency <= 0.05f) {
        p.transparency = 0.0f;
        p.sw = 0;
        p.on = 1;
        SetSensor(panel, kPanelSolid, 0);
      }
      SetTransparency(panel, p.transparency);
      return;
    }
    // A smashed panel jumps to 1 and so passes the test below in the same call. A fading one
    // closes an eighth of the gap each frame and needs about 23 frames from 0.
    if (p.dir == 1)
      p.transparency = 1.0f;
    else
      p.transparency += (1.0f - p.transparency) / 8.0f;
    SetTransparency(panel, p.transparency);
    if (p.transparency >= 0.95f) {
      VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
      // Only a smashed panel throws a burst; shells taken down by DestroyPanels fade without one.
      // The clone hangs from the root and not from the shell, so it gets the panel's current
      // bearing here: i = 3 gives 90 degrees plus m_roty.
      if (p.dir == 1 && root && m_exploding) {
        if (VKBrick *burst = root->Clone(m_exploding.Get(), 3, 0)) {
          burst->mtx.m_Value.MakeIdentity();
          burst->mtx.m_Value.YRot((float)i / 12.0f * VK_2PI + m_roty);
          burst->Activate();
          burst->ClrFlag(VKF_HIDDEN);
          if (VKAct *a = burst->GetFirstAct()) a->Activate(0);
          burst->InvalidatePos(0);
        }
      }
      panel->SetFlag(VKF_HIDDEN);
      // The stamp must be set as the panel opens, because dir stays 1 or 2 and the idle branch
      // below starts closing once the stamp is reached.
      p.adc = Now() + kOpenFrames;
      p.sw = 0;
      p.on = 0;
    }
    return;
  }
  // A closed panel has dir at 0 or -1 after its fade, so an old stamp cannot set it off again.
  if (p.dir >= 1 && Reached(p.adc)) {
    p.sw = 1;
    p.dir = -1;
    panel->ClrFlag(VKF_HIDDEN);
  }
}

void QVDoomsDayAct::Execute() {
  for (int i = 0; i < kPanels; i++) SwitchPanel(i);
  m_rotx += m_rotxadd;
  m_roty += m_rotyadd;
  m_rotz += m_rotzadd;
  VKBrick *owner = GetOwner();
  if (!owner) return;
  VKMatrix &m = owner->mtx.m_Value;
  // Rotation and scale are written anew from the fields each frame, so CheckEmptyPanels resizes a
  // shell just by changing m_scalex and m_scalez.
  m.SetRotation(m_rotx, m_roty, m_rotz);
  m.Scale(m_scalex, m_scaley, m_scalez);
  owner->InvalidatePos(0);
}

// Merges neighbouring open panels into single arcs, using on alone, so a panel fading out after
// DestroyPanels already counts as open and one fading in after InitPanels counts as closed.
// Opening only panels 3 and 4 at m_roty 0 gives 75, 135, -1.
void QVDoomsDayAct::CalculateHoles() {
  auto open = [&](int k) { return pentas[k].on == 0; };
  int n = 0;
  auto put = [&](int a, int b) {
    m_holes[n++] = PanelAngle(a);
    m_holes[n++] = PanelAngle(b);
  };
  // Runs of open panels from `from` through `to`.
  auto scan = [&](int from, int to) {
    int i = from;
    while (i <= to) {
      if (!open(i)) {
        i++;
        continue;
      }
      const int a = i;
      while (i <= to && open(i)) i++;
      put(a, i);
    }
    m_holes[n] = -1.0f;
  };
  // With panel 0 closed no run can pass from panel 11 to panel 0, so one scan upwards finds them
  // all. A run ending at panel 11 is closed with edge 12, which is the same angle as edge 0.
  if (!open(0)) {
    int last = 11;
    if (!open(11)) {
      last = 10;
      while (last >= 0 && !open(last)) last--;
      if (last < 0) {
        m_holes[0] = -1.0f;
        return;
      }
    }
    scan(0, last);
    return;
  }
  // Panel 0 open: the run through it may wrap past panel 11.
  int a = 0;
  // Walks back from panel 11 to find where the run through panel 0 begins. If only panel 1 is
  // closed, a becomes 2 and b becomes 1, giving the wrapping arc from 45 to 15 degrees at m_roty
  // 0.
  if (open(11)) {
    a = 11;
    while (a > 1 && open(a - 1)) a--;
  }
  int b = 1;
  while (b < kPanels && open(b)) b++;
  // Every panel is open. Edges a and b would not describe that, so the full-circle form is
  // written.
  if (b >= kPanels) {
    m_holes[0] = 0.0f;
    m_holes[1] = -1.0f;
    return;
  }
  put(a, b);
  // Covers just the panels outside the run already written, so no panel is reported twice, and
  // adds the closing -1.
  scan(b, a == 0 ? 11 : a - 1);
}

// Answers -1 for other messages, 0 when the payload is no good or names no panel of this shell, 1
// when a panel starts to open and 2 when it was already changing. A panel that is still fading in
// therefore cannot be smashed.
int32_t QVDoomsDayMessageHandler(VKBrick *brick, int32_t code, float *args) {
  if (code != TRMSG_ROCK) return -1;
  QVDoomsDayAct *act = TRFirstActAs<QVDoomsDayAct>(brick, QVDoomsDayActFactoryInstance.m_nType);
  args = act ? TRPayload(act, code, args, TROBJ_WORDS) : nullptr;
  VKBase *hit = args ? VKArgGetObj(args[0], VKBrickFactoryInstance.m_nType) : nullptr;
  if (!act || !hit) return 0;
  for (int i = 0; i < QVDoomsDayAct::kPanels; i++) {
    QVDoomsDayAct::QVPenta &p = act->pentas[i];
    VKBrick *panel = p.addr;
    if (!panel || panel != hit) continue;
    if (p.sw) return 2;
    p.sw = 1;
    p.dir = 1;
    // The panel stops being solid at once, before SwitchPanel opens it on the shell's next
    // Execute, so a second crystal does not hit it meanwhile.
    QVDoomsDayAct::SetSensor(panel, 0, kPanelSolid);
    if (VKModel *m = ModelOf(panel)) m->m_RenderSetting = (int32_t)m->m_RenderSetting | kPanelRenderBit;
    QVLocalSfxOn(kSfxSmash, brick, 1000.0f, 1.0f);
    TRTrace("QVDoomsDayAct %d panel %d opens", (int)act->GetID(), i);
    return 1;
  }
  return 0;
}

// --- the stage controller -------------------------------------------------------------------

void QVOrigoAct::OnActivate() {
  // The brick four places after the player goes.
  VKBrick *gone = trZuvo;
  for (int i = 0; i < 4 && gone; i++) gone = gone->GetNext();
  if (gone) {
    gone->Deactivate();
    gone->SetFlag(VKF_DELETE);
  }
  m_substate = -1;
  m_growswitch = 0;
  m_winseq = 0;
  m_leak = 40;
  m_origoenergy = 1.0f;
  m_finalslowdown = 1.0f;
  for (auto &a : m_acts) a = nullptr;
  for (auto &r : m_rays) r = nullptr;
  for (auto &b : m_sky) b = nullptr;
  m_fogstd = nullptr;
  m_fogbright = nullptr;
  m_globe = nullptr;
  m_flare = nullptr;
  m_flaregroup = nullptr;

  // The scene is read child by child; a missing child ends the set-up
  // there, and what was found so far is used.
  VKBrick *owner = GetOwner();
  // The children are told apart by position alone: standard fog, bright fog, rays, three shells,
  // one that is skipped, sky, globe, flares. Moving one in the scene shifts all that follow.
  VKBrick *c = owner ? owner->GetFirstChild() : nullptr;
  auto fog = [](VKBrick *b) {
    return b->IsDerivedFrom(VKFogFactoryInstance.m_nType) ? static_cast<VKFog *>(b) : nullptr;
  };
  if (!c) return TRTrace("QVOrigoAct %d: set-up ends before the standard fog", (int)GetID());
  m_fogstd = fog(c);
  c->Activate();
  if (!(c = c->GetNext())) return TRTrace("QVOrigoAct %d: set-up ends before the bright fog", (int)GetID());
  m_fogbright = fog(c);
  c->Deactivate();
  if (!(c = c->GetNext())) return TRTrace("QVOrigoAct %d: set-up ends before the rays", (int)GetID());
  VKBrick *ray = c->GetFirstChild();
  for (int i = 0; i < kRays; i++) {
    m_rays[i] = ray;
    if (ray) ray = ray->GetNext();
  }
  for (int s = 0; s < 3; s++) {
    if (!(c = c->GetNext())) return TRTrace("QVOrigoAct %d: set-up ends before shell %d", (int)GetID(), s);
    QVDoomsDayAct *act = TRFirstActAs<QVDoomsDayAct>(c, QVDoomsDayActFactoryInstance.m_nType);
    m_acts[s] = act;
    // The shell must be activated first, since its OnActivate binds the panels and installs the
    // handler that receives the crystals' hits.
    if (act) act->Activate(0);
    VKBrick *panel = c->GetFirstChild();
    for (int k = 0; k < QVDoomsDayAct::kPanels && panel; k++, panel = panel->GetNext()) {
      // The third shell's panels are kept out of the stage; Execute works with the first two
      // shells.
      if (s == 2) {
        Hide(panel);
        continue;
      }
      if (VKModel *m = ModelOf(panel)) {
        // Gives each panel its own mesh and material. Transparency is set on the material, so
        // panels sharing one would all fade together.
        m->CloneMesh();
        if (VKMesh *mesh = m->GetMesh()) mesh->CloneMaterial(0);
      }
      // At first only crystals find the panels solid. The player's bit comes with kPanelSolid,
      // once InitPanels renews the shell or a panel closes again.
      if (VKPrim *p = PrimOf(panel)) p->m_SensorGroup = 0x8000;
      panel->CalcPrimGroups();
    }
  }
  // The seventh child is not used.
  if (!(c = c->GetNext()) || !(c = c->GetNext()))
    return TRTrace("QVOrigoAct %d: set-up ends before the sky", (int)GetID());
  VKBrick *sky = c->GetFirstChild();
  for (int i = 0; i < kSky; i++) {
    m_sky[i] = sky;
    if (sky) sky = sky->GetNext();
  }
  if (!(c = c->GetNext())) return TRTrace("QVOrigoAct %d: set-up ends before the globe", (int)GetID());
  m_globe = c;
  if (!(c = c->GetNext())) return TRTrace("QVOrigoAct %d: set-up ends before the flares", (int)GetID());
  m_flaregroup = c;
  VKBrick *flare = c->GetFirstChild();
  m_flare = flare && flare->IsDerivedFrom(QVFlare::Factory()->m_nType) ? static_cast<QVFlare *>(flare) : nullptr;
}

// Refills the energy when at least one of the first three tentacles still exists; with none left
// the restored value stands.
void QVOrigoAct::OnRestore(int arg) {
  if (arg != 0) return;
  for (int i = 0; i < 3 && i < m_tentacles.GetCount(); i++)
    if (m_tentacles[i] && VKBase::GetObj(m_tentacles[i])) {
      m_origoenergy = 1.0f;
      return;
    }
}

// Expects f from 0 to 1. At 0.5 the rays get alpha 0.6, the bright fog ends at 390 and the flares
// get 0.5; at full light the fog closes in to 100, at none it opens to 680.
void QVOrigoAct::Light(float f) {
  for (VKBrick *ray : m_rays) SetAlpha(ray, 0.2f + 0.8f * f);
  if (QVStageProcess *stage = QVStageProcess::QVStage) stage->m_data7 = std::min(f + 0.2f, 1.0f);
  if (VKFog *fog = m_fogbright) fog->m_FogEnd = 100.0f + 580.0f * (1.0f - f);
  VKBrick *b = m_flare.Get();
  for (int i = 0; i < 3 && b; i++, b = b->GetNext()) SetAlpha(b, f);
}

// Places one ray at each edge of each hole, so a list with two arcs shows four rays. Unused rays
// are hidden, which also clears those left from the frame before, and edges beyond kRays get none.
void QVOrigoAct::Rays(const float *h, bool aligned) {
  int k = 0;
  if (aligned)
    for (; k < kRays && h[k] >= 0.0f; k++) {
      VKBrick *ray = m_rays[k];
      if (!ray) continue;
      ray->mtx.m_Value.SetRotation(0.0f, h[k], 0.0f);
      ray->ClrFlag(VKF_HIDDEN | VKF_DELETE);
      ray->Activate();
      ray->InvalidatePos(0);
    }
  for (; k < kRays; k++) Hide(m_rays[k]);
}

void QVOrigoAct::View(int insight) {
  if (insight == m_insight) return;
  VKFog *on = insight ? m_fogbright.Get() : m_fogstd.Get();
  VKFog *off = insight ? m_fogstd.Get() : m_fogbright.Get();
  if (on) on->Activate();
  if (off) off->Deactivate();
  for (VKBrick *b : m_sky)
    if (VKModel *m = ModelOf(b))
      m->m_RenderSetting = insight ? ((int32_t)m->m_RenderSetting & ~kSkyNoFog) : ((int32_t)m->m_RenderSetting | kSkyNoFog);
  m_insight = insight;
}

// Returns nonzero only when the sequence is over, which makes Execute leave out PlayerCurrent from
// then on. Stage 1 does the one-time work and passes into stage 2 within the same call.
int QVOrigoAct::WinSequence() {
  if (m_winseq == 1) {
    if (VKBrick *g = m_globe) {
      g->SetFlag(VKF_ACTIVE);
      g->ClrFlag(VKF_HIDDEN | VKF_DELETE);
    }
    VKBrick *group = m_flaregroup;
    VKBrick *last = group ? group->GetLastChild() : nullptr;
    if (last && last->IsDerivedFrom(QVFlare::Factory()->m_nType)) {
      auto *f = static_cast<QVFlare *>(last);
      f->m_explosion = 1;
      f->m_rayradamp = 0.0f;
    }
    if (vkSoundSystem) vkSoundSystem->FadeOutMusic(0);
    m_winseq = 2;
    TRTrace("QVOrigoAct %d win sequence starts", (int)GetID());
  }
  if (m_winseq == 2) {
    // Loses 3 percent each frame and so falls from 1 to below 0.0001 in about 303 frames.
    // PlayerCurrent multiplies its drift by this value, so the current dies away along with the
    // music.
    m_finalslowdown -= m_finalslowdown * 0.03f;
    if (m_finalslowdown < 0.0001f) {
      m_winseq = 3;
      if (vkSoundSystem) vkSoundSystem->StopMusic();
    }
    return 0;
  }
  return m_winseq >= 3;
}

// Carries the player round the core on a circle of constant radius and turns player and camera by
// the same angle, so the core keeps its place in view. It then pushes the player out of the inner
// zone and applies the light's damage.
void QVOrigoAct::PlayerCurrent(int insight) {
  if (!trZuvo) return;
  const VKVect O = TRWorldPos(GetOwner()), P = TRWorldPos(trZuvo);
  VKVect d = O - P;
  const float dy = d.y;
  VKVect h = Horizontal(d);
  float r = h.Normalize();
  // Keeps the division by r squared below from blowing up when the player is at the core's axis.
  r = std::max(r, 0.1f);
  const VKVect t{h.z, 0.0f, -h.x, 0.0f};
  // The drift falls with the square of the distance: 1 unit a frame at 100, about 0.5 at 140.
  // Beyond 140 it fades out linearly to nothing at 150, and in height it fades from 25 to 35 units
  // off the core's level.
  VKVect v = t * (10000.0f / (r * r));
  if (r > 140.0f) v *= std::max(1.0f - (r - 140.0f) * 0.1f, 0.0f);
  const float ady = fabsf(dy);
  if (ady > 25.0f) v *= std::max((35.0f - ady) * 0.1f, 0.0f);
  v *= m_finalslowdown;
  const VKVect P2 = P + v;
  VKVect n = Horizontal(O - P2);
  n.Normalize();
  // A straight step along the tangent would drift outwards. Only the direction of the stepped
  // point is used, and the player is put back at distance r along it.
  VKVect move = Horizontal(O - n * r - P);
  trZuvo->mtx.m_Value.TransR(move);

  // The turn about the vertical that takes -h to -n.
  VKMatrix M1, M2, T1, R;
  M1.MakeIdentity();
  M2.MakeIdentity();
  M1.vz = -h;
  M1.vy = VKVect{0, 1, 0, 0};
  M1.BuildFromZY();
  M2.vz = -n;
  M2.vy = VKVect{0, 1, 0, 0};
  M2.BuildFromZY();
  T1.Transpose(M1);
  R = T1;
  R.Multiply3x3(T1, M2);
  VKMatrix &pm = trZuvo->mtx.m_Value;
  pm.Multiply3x3(pm, R);
  trZuvo->InvalidatePos(0);
  VKBrick *cam = vkpGame ? vkpGame->m_pCamera : nullptr;
  if (cam) cam->mtx.m_Value.Multiply3x3(cam->mtx.m_Value, R);
  if (TRDaroderCamera *cc = trZuvoCameraControl) {
    VKMatrix q;
    cc->m_MyAng.ToMatrix(q, VKVect{});
    q.Multiply3x3(q, R);
    cc->SetRotation(q);
    VKVect C;
    cc->GetPos(C);
    // The camera's offset is taken from the player's old position, turned, and added to the new
    // one, so its distance to the player stays the same.
    VKVect rel = C - P, turned;
    R.Trf3x3(rel, turned);
    VKVect np = P + move + turned;
    np.w = 0.0f;
    cc->SetPos(np, 0);
    if (cam) {
      cam->mtx.m_Value.t.x = np.x;
      cam->mtx.m_Value.t.y = np.y;
      cam->mtx.m_Value.t.z = np.z;
    }
  }
  if (cam) cam->InvalidatePos(0);

  VKVect away = P - O;
  const float dist2 = away.GetLength2();
  // 3364 is 58 squared, the same radius inside which SmashPanel looks for panels. The push grows
  // over ten units: 1 at distance 53, and 2 from 48 inwards. It stops once the win sequence has
  // begun.
  if (dist2 < 3364.0f && m_winseq == 0) {
    const float dist = away.Normalize();
    TRSendVector(trZuvo, TRMSG_CURR, away * (2.0f * std::min(58.0f - dist, 10.0f) / 10.0f));
  }
  if (insight == 1 && m_origoenergy > 0.1f) TRSendDamage(trZuvo, m_origoenergy - 0.1f);
}

void QVOrigoAct::Execute() {
  QVDoomsDayAct *s0 = m_acts[0], *s1 = m_acts[1];
  if (!s0 || !s1) return;
  // Energy drains by 0.001 a frame, and by a further 0.002 while light escapes, so a full core
  // lasts 1000 frames closed or about 333 leaking.
  m_origoenergy = std::max(m_origoenergy - 0.001f, 0.0f);
  // The curve keeps the light strong until the energy is low: half the energy still gives 0.75.
  const float e = m_origoenergy, f = 1.0f - (1.0f - e) * (1.0f - e);
  Light(f);

  s0->CalculateHoles();
  s1->CalculateHoles();
  // Must run between the hole calculation and the intersection: it decides from the new lists, and
  // when it renews or copies a shell it rewrites them, so the light below sees the changed shells.
  CheckEmptyPanels();
  float buffer[kHoleUnioSize];
  const float *h = HoleUnio(s0->m_holes, s1->m_holes, buffer);
  int insight = 0;
  if (h[0] < 0.0f) {
    Rays(h, false);
  } else if (Whole(h)) {
    if (m_winseq == 0) m_winseq = 1;
    Rays(h, false);
  } else {
    // Counts frames with an open way through both shells. After 40 of them CheckEmptyPanels takes
    // down the second shell, provided energy is left.
    m_leak -= 1;
    m_origoenergy = std::max(m_origoenergy - 0.002f, 0.0f);
    Rays(h, true);
    VKMatrix camera;
    vkpGame->GetCameraMatrix(camera);
    const VKVect base = TRWorldPos(s0->GetOwner());
    // The player is lit according to the camera's bearing and not the body's, measured around the
    // first shell in the same angles as the holes.
    insight = QVInHoles(h, Bearing(camera.t, base)) ? 1 : 0;
    for (int i = 2; i >= 0; i--) {
      if (i >= m_tentacles.GetCount()) continue;
      VKBrick *tentacle = TRBrickOf(m_tentacles[i]);
      if (tentacle && QVInHoles(h, Bearing(TRWorldPos(tentacle), base)))
        TRSendDamage(tentacle, m_origoenergy + 0.1f);
    }
  }
  View(insight);
  if (WinSequence()) return;
  PlayerCurrent(insight);
}

// --- shell renewal --------------------------------------------------------------------------

void QVOrigoAct::InitPanels(int i) {
  QVDoomsDayAct *s = m_acts[i];
  if (!s) return;
  s->m_rotyadd = TRRandFrac() * 0.02f - 0.01f;
  s->m_holes[0] = -1.0f;
  for (QVDoomsDayAct::QVPenta &p : s->pentas) {
    p.on = 1;
    p.sw = 1;
    p.dir = -1;
    p.transparency = 1.0f;
    VKBrick *panel = p.addr;
    if (!panel) continue;
    panel->ClrFlag(VKF_HIDDEN | VKF_DELETE);
    QVDoomsDayAct::SetTransparency(panel, 1.0f);
    if (VKPrim *prim = PrimOf(panel)) prim->m_SensorGroup = kPanelSolid;
  }
}

// Marks the panels open at once and lets SwitchPanel fade them out, so the next CalculateHoles
// reports a full circle before they have vanished from sight.
void QVOrigoAct::DestroyPanels(int i) {
  QVDoomsDayAct *s = m_acts[i];
  if (!s) return;
  for (QVDoomsDayAct::QVPenta &p : s->pentas) {
    p.on = 0;
    p.sw = 1;
    p.dir = 2;
  }
}

// Hands over the state but not the bricks. Angle and spin go along so that the copied holes stay
// lined up with the panels shown, and the flags bring the hidden state of open panels.
void QVOrigoAct::CopyPanels(int from, int to) {
  QVDoomsDayAct *a = m_acts[from], *b = m_acts[to];
  if (!a || !b) return;
  std::copy(a->m_holes, a->m_holes + QVDoomsDayAct::kHoleWords, b->m_holes);
  b->m_roty = a->m_roty;
  b->m_rotyadd = (float)a->m_rotyadd;
  for (int k = 0; k < QVDoomsDayAct::kPanels; k++) {
    const QVDoomsDayAct::QVPenta &p = a->pentas[k];
    QVDoomsDayAct::QVPenta &q = b->pentas[k];
    q.on = p.on;
    q.sw = p.sw;
    q.dir = p.dir;
    q.adc = p.adc;
    q.transparency = p.transparency;
    VKBrick *src = p.addr, *dst = q.addr;
    if (!src || !dst) continue;
    VKPrim *ps = PrimOf(src), *pd = PrimOf(dst);
    if (ps && pd) pd->m_SensorGroup = (int32_t)ps->m_SensorGroup;
    dst->m_nFlags = (int32_t)src->m_nFlags;
    VKModel *ms = ModelOf(src), *md = ModelOf(dst);
    if (ms && md) md->m_RenderSetting = (int32_t)ms->m_RenderSetting;
    QVDoomsDayAct::SetTransparency(dst, q.transparency);
  }
}

// Replaces the second shell when it is fully open or has leaked too long: the first shell grows,
// its state is copied to the second, and the first starts afresh. m_growswitch is 0 at rest, 1
// while growing and -1 in the call where growth has finished.
void QVOrigoAct::CheckEmptyPanels() {
  QVDoomsDayAct *s0 = m_acts[0], *s1 = m_acts[1];
  if (!s0 || !s1) return;
  if (m_growswitch == 1) {
    // Covers a sixteenth of the remainder each frame, so from scale 1 it takes about 61 frames to
    // come within 0.01 of 1.5. Until then the method returns here and starts no other renewal.
    s0->m_scalex += (1.5f - s0->m_scalex) / 16.0f;
    s0->m_scalez = (float)s0->m_scalex;
    if (!(1.5f - s0->m_scalex < 0.01f)) return;
    s0->m_scalex = 1.0f;
    s0->m_scalez = 1.0f;
    m_growswitch = -1;
  }
  if (Whole(s0->m_holes) && m_origoenergy > 0.0f) InitPanels(0);
  if (!Whole(s1->m_holes) && m_leak > 0) return;
  // With no energy left no new growth starts, but a growth that has just finished is still carried
  // through.
  if (m_origoenergy <= 0.0f && m_growswitch >= 0) return;
  if (m_leak <= 0) {
    m_leak = 40;
    DestroyPanels(1);
  }
  if (m_growswitch == -1) {
    // The copy must come before InitPanels, which would otherwise wipe the state to be passed on.
    CopyPanels(0, 1);
    InitPanels(0);
    m_growswitch = 0;
  } else {
    m_growswitch = 1;
  }
}

// --- the crystals ---------------------------------------------------------------------------

namespace {

QVDoomsCrystalAct *CrystalOf(VKBrick *b) {
  return TRFirstActAs<QVDoomsCrystalAct>(b, QVDoomsCrystalActFactoryInstance.m_nType);
}

// Three draws, each d * scale - shift, as an offset.
VKVect DrawOffset(float scale, float shift) {
  VKVect o;
  o.x = TRRandFrac() * scale - shift;
  o.y = TRRandFrac() * scale - shift;
  o.z = TRRandFrac() * scale - shift;
  return o;
}

VKVect Words3(const float *w) { return VKVect{w[0], w[1], w[2], 0.0f}; }

// Unchecked cast, meant for the bricks that QVExplosion::Explode returns.
QVFlare *Flare(VKBrick *b) { return static_cast<QVFlare *>(b); }

}  // namespace

int32_t QVDoomsCrystalActMessageHandler(VKBrick *brick, int32_t code, float *args) {
  QVDoomsCrystalAct *a = CrystalOf(brick);
  if (!a || !args || (code != TRMSG_SONR && code != TRMSG_HOLD)) return 0;
  // The pulse's travel axis; the cone owner's forward axis and position.
  args = TRPayload(a, code, args, code == TRMSG_SONR ? (int32_t)TRSONR_MATRIX + TRMATRIX_Z + 3 : TRMATRIX_POS + 3);
  if (!args) return 0;
  if (code == TRMSG_SONR) {
    a->m_sonaradc = Now() + 2;
    // A sonar hit replaces the velocity with 2 units a frame along the pulse, whatever the crystal
    // was doing; the state is left as it is.
    a->m_v = Words3(args + TRSONR_MATRIX + TRMATRIX_Z) * 2.0f;
    return 1;
  }
  if (code == TRMSG_HOLD) {
    const VKVect target = Words3(args + TRMATRIX_POS) + Words3(args + TRMATRIX_Z) * 25.0f;
    TRSetState(a, a->m_substate, QVDoomsCrystalAct::PULLED, "m_substate");
    // The hold has to be repeated: without another TRMSG_HOLD within two frames, Execute returns
    // the crystal to orbit.
    a->m_ad = Now() + 2;
    a->m_v *= 0.95f;
    // Mixes 0.475 of the old velocity with a quarter of the way to a point 25 units in front of
    // the holder. A crystal at rest 20 units from that point gets 5 units a frame.
    a->m_v = (a->m_v + (target - TRWorldPos(brick)) * 0.5f) * 0.5f;
    a->m_v.w = 0.0f;
    return 1;
  }
  return 0;
}

void QVDoomsCrystalAct::OnActivate() {
  VKBrick *owner = GetOwner();
  VKBrick *center = TRBrickOf(m_center);
  if (!owner || !center) {
    TRRefuse(this, "no centre");
    return;
  }
  if (trZuvoAct) trZuvoAct->m_SonarType = 2;
  owner->SetMessageHandler(QVDoomsCrystalActMessageHandler);
  if (VKBrick *c = owner->GetFirstChild()) c->SetMessageHandler(nullptr);
  TRSetState(this, m_substate, SETTLING, "m_substate");
  m_sonaradc = Now() - 1;
  // This form spreads a value evenly around its middle: a spread of 0.2 gives spins from -0.1 to
  // 0.1.
  m_rotxadd = TRRandFrac() * m_rotxaddrnd - m_rotxaddrnd / 2.0f;
  m_rotyadd = TRRandFrac() * m_rotyaddrnd - m_rotyaddrnd / 2.0f;
  m_rotzadd = TRRandFrac() * m_rotzaddrnd - m_rotzaddrnd / 2.0f;
  m_scale += TRRandFrac() * m_scalernd - m_scalernd / 2.0f;
  m_ydist = TRRandFrac() * 24.0f - 12.0f;
  m_maxcolli = kMaxHits;
  const VKVect d = TRWorldPos(center) - TRWorldPos(owner);
  VKVect t{d.z, 0.0f, -d.x, 0.0f};
  const float r = Horizontal(d).GetLength();
  t.Normalize();
  t.w = 0.0f;
  const float a = m_gravityrate / (r * r + 0.01f);
  // (a pull stronger than twice the radius has no circular speed: 0)
  const float s = sqrtf(std::max(r * r - (r - a) * (r - a), 0.0f));
  m_v = t * ((m_speed + TRRandFrac() * m_speedrnd - m_speedrnd / 2.0f) * s);
}

void QVDoomsCrystalAct::OnDeactivate() {
  // Frees the place in the generator's count that was taken when it spawned this crystal; crystals
  // without a generator skip it.
  if (QVDoomsCrystalGenAct *g = m_parentact) g->m_numofcrystals -= 1;
}

void QVDoomsCrystalAct::Move(const VKVect &v) {
  VKBrick *owner = GetOwner();
  VKVect step = v;
  step.w = 0.0f;
  owner->mtx.m_Value.TransR(step);
  owner->InvalidatePos(0);
}

void QVDoomsCrystalAct::Place() {
  VKBrick *owner = GetOwner();
  VKMatrix &m = owner->mtx.m_Value;
  m.SetRotation(m_rotx, m_roty, m_rotz);
  m.Scale(m_scale);
  owner->InvalidatePos(0);
}

void QVDoomsCrystalAct::Spark() {
  // Sparks appear on even frames only. The offset is drawn even when no effect was created, so the
  // number of random draws does not depend on it.
  if (Now() & 1) return;
  VKBrick *fx = QVExplosionManager(5, GetOwner(), 1, 0);
  const VKVect o = DrawOffset(8.0f, 4.0f);
  if (fx) {
    fx->mtx.m_Value.t.x = o.x;
    fx->mtx.m_Value.t.y = o.y;
    fx->mtx.m_Value.t.z = o.z;
    fx->InvalidatePos(0);
  }
}

void QVDoomsCrystalAct::FeedCore(const VKVect &u) {
  VKBrick *owner = GetOwner();
  if (QVOrigoAct *core = TRFirstActAs<QVOrigoAct>(TRBrickOf(m_center), QVOrigoActFactoryInstance.m_nType))
    if (core->m_origoenergy < 0.992f) core->m_origoenergy += 0.008f;
  const bool odd = Now() & 1;
  VKBrick *fx = QVExplosionManager(odd ? 6 : 7, owner, 3, 0);
  const VKVect o = odd ? DrawOffset(2.0f, 1.0f) : DrawOffset(1.0f, 0.5f);
  if (!fx) return;
  fx->mtx.m_Value.TransR(o);
  fx->InvalidatePos(0);
  if (VKAct *a = fx->GetFirstAct(); a && a->IsDerivedFrom(QVExplosionGlowAct::Factory()->m_nType)) {
    auto *glow = static_cast<QVExplosionGlowAct *>(a);
    // The glow is sent towards the core and keeps its alpha and size on the way, as both rates are
    // zeroed.
    glow->m_move = 1;
    glow->m_v = u * (odd ? 2.0f : 3.0f);
    glow->m_arate = 0.0f;
    glow->m_srate = 0.0f;
  }
}

void QVDoomsCrystalAct::Orbit(const VKVect &u, float r) {
  // The added 5 bounds the pull near the centre, where r squared goes to 0.
  m_v += u * (2.0f * m_gravityrate / (r * r + 5.0f));
  m_v.w = 0.0f;
  Move(m_v);
  m_rotx += m_rotxadd;
  m_roty += m_rotyadd;
  m_rotz += m_rotzadd;
  Place();
  // A crystal that broke a panel is already marked for deletion, so it must not go through the
  // other collisions as well.
  if (!SmashPanel(r)) Collide();
}

// Returns 1 when the crystal was spent on a panel. The crystal is deleted whatever the shell
// answers, so one that hits a panel still fading in is lost without effect.
int QVDoomsCrystalAct::SmashPanel(float r) {
  VKBrick *owner = GetOwner();
  if (!(r < 58.0f) || !vkpGame->CheckColliAttacking(owner, 0x8000, VKCOLI_SEARCH, 14)) return 0;
  VKBrick *hit = vkpGame->GetLastColiInfo()->sensor.brick;
  for (int p : {0, 1, 4}) QVExplosionManager(p, owner, 3, 0);
  const int32_t actor = TRActorFactoryInstance.m_nType;
  VKBrick *shell = hit ? hit->m_pParent : nullptr;
  while (shell && !shell->IsDerivedFrom(actor)) shell = shell->m_pParent;
  // The hit brick is a panel somewhere below the shell, so the message goes to its nearest actor
  // ancestor, with the panel as argument for the shell to look up.
  if (shell) TRSendObject(shell, TRMSG_ROCK, hit);
  owner->SetFlag(VKF_DELETE);
  return 1;
}

void QVDoomsCrystalAct::Collide() {
  VKBrick *owner = GetOwner();
  if (!vkpGame->CheckColliAttacking(owner, 0x4011, VKCOLI_SEARCH, 14)) return;
  // Taken as a copy, so later collision queries cannot change the values read below.
  const VKColiInfo ci = *vkpGame->GetLastColiInfo();
  const int32_t group = ci.sensor.prim ? (int32_t)ci.sensor.prim->m_SensorGroup : 0;
  const VKVect P = TRWorldPos(owner);
  // Hitting the player pushes and hurts him but costs the crystal none of its hits, and its
  // velocity stays the same.
  if (group & 0x200) {
    QVExplosionManager(0, owner, 3, 0);
    QVExplosionManager(1, owner, 3, 0);
    if (VKBrick *cam = vkpGame->m_pCamera)
      for (int p : {9, 10})
        if (VKBrick *fx = QVExplosionManager(p, cam, 1, 0)) {
          fx->mtx.m_Value.t.z = 1.0f;
          fx->InvalidatePos(0);
        }
    VKVect push = m_v;
    push.Normalize();
    push.w = 0.0f;
    TRSendVector(trZuvo, TRMSG_PUSH, push);
    TRSendDamage(trZuvo, 2.0f);
    return;
  }
  QVLocalSfxAt(kSfxHit, P, 100.0f, 1.0f);
  // Each hit on anything but the player uses up one of kMaxHits, so a crystal that bounces around
  // ends by itself.
  m_maxcolli -= 1.0f;
  if (m_maxcolli <= 0.0f) {
    for (int k = 0; k < 2; k++)
      if (VKBrick *f = QVExplosion::Explode(k, owner)) Flare(f)->m_aimscale = 10.0f;
    owner->SetFlag(VKF_DELETE);
    QVLocalSfxAt(kSfxHit, P, 200.0f, 1.0f);
    return;
  }
  if (VKBrick *f = QVExplosion::Explode(0, owner)) Flare(f)->m_aimscale = 3.0f;
  if (VKBrick *f = QVExplosion::Explode(1, owner)) Flare(f)->m_raystrength = Flare(f)->m_raystrength * 2.0f;
  // The factor lies between -1 and 1, so each hit can reverse a spin but never speed it up.
  m_rotxadd = (2.0f * TRRandFrac() - 1.0f) * m_rotxadd;
  m_rotyadd = (2.0f * TRRandFrac() - 1.0f) * m_rotyadd;
  m_rotzadd = (2.0f * TRRandFrac() - 1.0f) * m_rotzadd;
  // Shattering flares: the two explosions at a brick, their ray colour's
  // green or blue set, their aim scale doubled.
  auto shatter = [](VKBrick *at, int channel, float c0, float c1) {
    const float colours[2] = {c0, c1};
    for (int k = 0; k < 2; k++)
      if (VKBrick *f = QVExplosion::Explode(k, at)) {
        QVFlare *q = Flare(f);
        (channel == 1 ? q->m_raycolor.m_Value.y : q->m_raycolor.m_Value.z) = colours[k];
        q->m_aimscale = q->m_aimscale * 2.0f;
      }
  };
  if (group & 0x4000) {
    VKBrick *hit = ci.sensor.brick;
    // The collision reports a child brick; the other crystal's act sits on its parent.
    VKBrick *otherBrick = hit ? hit->m_pParent : nullptr;
    QVDoomsCrystalAct *other = CrystalOf(otherBrick);
    if (!other) return;
    // Takes back the last step so that the two no longer overlap; the step is made again below
    // with the new velocity.
    Move(-m_v);
    const VKVect rel = m_v - other->m_v;
    const float relLen = rel.GetLength();
    // Decided by relative speed, so two fast crystals flying side by side do not shatter, and when
    // they do both are deleted.
    if (relLen >= kShatter) {
      shatter(owner, 1, 0.5f, 0.8f);
      shatter(otherBrick, 1, 0.0f, 0.8f);
      owner->SetFlag(VKF_DELETE);
      otherBrick->SetFlag(VKF_DELETE);
      QVLocalSfxAt(kSfxHit, P, 500.0f, 1.0f);
      QVLocalSfxAt(kSfxHit, P, 500.0f, 1.0f);
      return;
    }
    VKVect n = TRWorldPos(otherBrick) - P;
    n.Normalize();
    n.w = 0.0f;
    // Scale serves as mass: the larger crystal is deflected less. With scales 1 and 3 and a
    // relative speed of 2, J is 4, so this crystal changes by 3 and the other by 1.
    const float J = 2.0f * relLen, sum = m_scale + other->m_scale;
    const float mine = sum != 0.0f ? m_scale / sum : 0.5f, theirs = sum != 0.0f ? other->m_scale / sum : 0.5f;
    other->m_v += n * (J * mine);
    m_v -= n * (J * theirs);
    Move(m_v);
    return;
  }
  if (m_v.GetLength() >= kShatter) {
    shatter(owner, 2, 0.0f, 0.0f);
    owner->SetFlag(VKF_DELETE);
    QVLocalSfxAt(kSfxHit, P, 400.0f, 1.0f);
    return;
  }
  Move(-m_v);
  const VKVect &n = ci.sensor.cnorm;
  // Mirrors the velocity at the surface and keeps 80 percent: (3, -4, 0) against a floor normal of
  // (0, 1, 0) becomes (2.4, 3.2, 0).
  m_v = (m_v - n * (2.0f * (m_v * n))) * 0.8f;
  m_v.w = 0.0f;
  Move(m_v);
}

void QVDoomsCrystalAct::Execute() {
  VKBrick *owner = GetOwner();
  VKBrick *center = TRBrickOf(m_center);
  if (!owner || !center || !vkpGame) return;
  const VKVect O = TRWorldPos(center), P = TRWorldPos(owner);
  if (fabsf(P.y - O.y) > 100.0f) {
    owner->SetFlag(VKF_DELETE);
    return;
  }
  VKVect u = Horizontal(O - P);
  const float r = u.Normalize();
  u.w = 0.0f;
  switch (m_substate) {
    case SETTLING: {
      // While still far above or below the core the crystal only moves vertically; the orbit
      // motion sets in within 24 units of height.
      if (fabsf(P.y - O.y) < 24.0f) {
        QVExplosionManager(0, owner, 3, 0);
        m_v += u * (2.0f * m_gravityrate / (r * r + 0.01f));
        Move(m_v);
        m_rotx += m_rotxadd;
        m_roty += m_rotyadd;
        m_rotz += m_rotzadd;
      }
      m_v.y = 0.0f;
      const float aim = O.y + m_ydist;
      // Closes about 6 percent of the height gap each frame, so 40 units shrink below the 2-unit
      // limit in about 48 frames. m_ydist gives each crystal its own level, up to 12 units from
      // the core's.
      Move(VKVect{0.0f, 0.06125f * (aim - P.y), 0.0f, 0.0f});
      Place();
      if (fabsf(TRWorldPos(owner).y - aim) < 2.0f) {
        if (VKAct *next = GetNext()) next->Activate(0);
        m_v.y = 0.0f;
        TRSetState(this, m_substate, ORBITING, "m_substate");
      }
      break;
    }
    case ORBITING:
      Orbit(u, r);
      break;
    case HELD:
      Spark();
      // Cancels in advance the pull that Orbit adds, so a held crystal coasts in a straight line
      // but still spins, smashes panels and collides.
      m_v -= u * (2.0f * m_gravityrate / (r * r + 5.0f));
      Orbit(u, r);
      break;
    case FEEDING:
      FeedCore(u);
      break;
    case DESTROYED:
      QVExplosionManager(13, owner, 3, 0);
      owner->SetFlag(VKF_DELETE);
      break;
    case PULLED:
      // No pull and no SmashPanel in this state, so a crystal being dragged does not break panels.
      Move(m_v);
      m_rotx += m_rotxadd;
      m_roty += m_rotyadd;
      m_rotz += m_rotzadd;
      Place();
      Spark();
      if (Reached(m_ad)) TRSetState(this, m_substate, ORBITING, "m_substate");
      Collide();
      break;
    default:
      break;
  }
}

// --- the generator and the healing place ----------------------------------------------------

void QVDoomsCrystalGenAct::OnActivate() {
  m_substate = 0;
  m_numofcrystals = 0;
  // Already reached, so the first crystal is due on the first Execute.
  m_adc = Now();
}

void QVDoomsCrystalGenAct::Execute() {
  if (m_substate != 0 || !Reached(m_adc)) return;
  // The timer restarts before the checks below, so a full stage or a missing path is tried again
  // only after another delay. A delay of 60 with a spread of 30 gives 60 to 89 frames.
  m_adc = Now() + (uint32_t)(int32_t)m_delay;
  // (a negative spread counts as none)
  if (m_delayrnd > 0) m_adc += (uint32_t)VKNextRandom() % (uint32_t)(int32_t)m_delayrnd;
  if (m_numofcrystals >= m_maxcrystals) return;
  auto *path = static_cast<VKPath *>(TRBrickOf(m_genpath, VKPathFactoryInstance.m_nType));
  const int32_t count = path ? path->m_Points.m_nCount : 0;
  // Drawn even when there is no point to choose, so a missing path does not change the random
  // sequence.
  const uint32_t r = (uint32_t)VKNextRandom();
  const int32_t k = count > 0 ? (int32_t)(r % (uint32_t)count) : 0;
  VKBrick *link = TRBrickOf(m_crystallink);
  VKBrickProps *tmpl = VKGetBrickProps(m_crystal);
  // Without a point to place it at or a brick to hang it from, nothing.
  if (count <= 0 || !link || !tmpl) return;
  VKBrick *clone = link->Clone(tmpl, 1, VKCREATE_OWNPRIMS);
  if (!clone) return;
  clone->Activate();
  if (VKAct *a = clone->GetFirstAct()) a->SetFlag(VKF_ACTIVE);
  if (VKBrick *c = clone->GetFirstChild()) {
    c->Activate();
    c->ClrFlag(VKF_HIDDEN);
  }
  if (QVDoomsCrystalAct *crystal = CrystalOf(clone)) {
    // Lets the crystal give its place back in OnDeactivate; the count goes up below, once the
    // clone is in place.
    crystal->m_parentact = this;
    VKBrick *first = GetOwner() ? GetOwner()->GetFirstChild() : nullptr;
    // The second child of the generator's own brick, or null when there is none.
    crystal->m_energyparticles = first ? first->GetNext() : nullptr;
  }
  VKVect point = path->m_Points.m_pArray[k];
  point.w = 0.0f;
  TRSetLocalPos(clone, point);
  clone->InvalidatePos(0);
  m_numofcrystals += 1;
  QVLocalSfxAt(kSfxSpawn, point, 400.0f, 1.0f);
  TRTrace("QVDoomsCrystalGenAct %d spawns crystal %d at point %d", (int)GetID(), (int)clone->GetID(), (int)k);
}

void QVHealingPlace::OnAutoCollision(VKColiInfo *cinfo, int) {
  // Reacts only to attackers whose prim carries the 0x10000 group; others touching the place get
  // nothing.
  if (!cinfo || !cinfo->attack.prim || !((int32_t)cinfo->attack.prim->m_AttackGroup & 0x10000)) return;
  // Sent for each reported collision, so the healing adds up for as long as contact is reported.
  TRSendAmount(cinfo->attack.brick, TRMSG_HEAL, 0.088f);
}
