// The branding shell and the paint ball.
#include "GAME/levels/pump/jqshellbrand.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/devices/jqcsap.h"
#include "GAME/core/switcher.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/fx/qvbubble.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmodel.h"
#include "VK/vkmoving.h"
#include "VK/vkprim.h"
#include "VK/vkres.h"
#include "VK/vksfx.h"

// Runs a shell that opens and shuts on switch commands, takes ink from a paint ball and stamps the
// player it has locked in. Each Execute turns fresh switch bits and the bricks found in the box
// into one command, feeds it to the state machine kept in the template's m_state, and writes the
// lid's matrix last. m_paint and m_camctrl carry the inking and the lock over to the reopening,
// where FreeZuvo stamps the player and clears both. OnActivate has to run first, as it finds the
// lid, bubble, sounds and box.
MYPropResourceFactory MYPropResourceFactoryInstance;
const char *MYPropResourceFactory::GetClassName() { return "MYPropResource"; }
VKProperty *MYPropResourceFactory::Create() { return new MYPropResource; }
VKPropFactory *MYPropResource::GetFactory() { return &MYPropResourceFactoryInstance; }

JQBrandingShellActFactory JQBrandingShellActFactoryInstance("JQBrandingShellAct", TRActor::Factory);
JQPaintBallFactory JQPaintBallFactoryInstance("JQPaintBall", VKModel::Factory);

// "m_opendeg" and "m_camdist" are stored as the other kind; each field
// reads its value as its own kind.
VK_PROP_TEMPLATE(JQBrandingShellAct, VKPropInt, m_shellmask)
VK_PROP_TEMPLATE(JQBrandingShellAct, VKPropInt, m_closetime)
VK_PROP_TEMPLATE(JQBrandingShellAct, VKPropReal, m_opendeg)
VK_PROP_TEMPLATE(JQBrandingShellAct, VKPropAngle, m_camdist)
VK_PROP_TEMPLATE(JQBrandingShellAct, VKPropResource, m_txtid1)
VK_PROP_TEMPLATE(JQBrandingShellAct, VKPropResource, m_txtid2)
VK_PROP_TEMPLATE(JQBrandingShellAct, VKPropResource, m_matid1)
VK_PROP_TEMPLATE(JQBrandingShellAct, VKPropResource, m_matid2)
VK_PROP_TEMPLATE(JQBrandingShellAct, VKPropID, m_sign)
VK_PROP_TEMPLATE(JQBrandingShellAct, VKPropInt, m_signmask)
VK_PROP_TEMPLATE(JQBrandingShellAct, VKPropInt, m_startmask)
VK_PROP_TEMPLATE(JQBrandingShellAct, VKPropID, m_lightid)
VK_PROP(JQPaintBall, VKPropInt, m_maxtime)
VK_PROP(JQPaintBall, VKPropID, m_mysw)

JQBrandingShellActProps::JQBrandingShellActProps() {
  m_shellmask = 1;
  m_closetime = 600;
  // In radians, which is 75 degrees.
  m_opendeg = 1.3089969f;
  m_camdist = 300.0f;
  m_sign = 0;
  m_signmask = 2;
  m_startmask = 4;
  m_lightid = 0;
  m_state = 0;
}
JQPaintBall::JQPaintBall() {
  m_maxtime = 600;
  m_mysw = 0;
}
JQPaintBallProps::JQPaintBallProps() {
  m_maxtime = 600;
  m_mysw = 0;
}

VKActFactory *JQBrandingShellAct::GetActFactory() { return &JQBrandingShellActFactoryInstance; }
VKActFactory *JQBrandingShellAct::Factory() { return &JQBrandingShellActFactoryInstance; }
VKActFactory *JQPaintBall::GetActFactory() { return &JQPaintBallFactoryInstance; }
VKActFactory *JQPaintBall::Factory() { return &JQPaintBallFactoryInstance; }

namespace {

// These three are angles in radians: 0.1, 0.2 and 3 degrees.
constexpr float kTenthDegree = 0.0017453f;
constexpr float kSignSnap = 0.0034907f;
constexpr float kBubbleStop = 0.0523599f;
// Milliseconds of the game clock, as it is added to Clock().
constexpr int32_t kReentry = 2400;
constexpr int32_t kLockBit = 4;
constexpr int32_t kSignTurns = 0x100000;

// Gives the template for writing, or null when it is of another kind; Execute then does nothing.
// As m_state lives there, acts sharing one template would share their state.
JQBrandingShellActProps *Own(JQBrandingShellAct *a) {
  VKActProps *t = a->GetProps();
  return t && t->IsDerivedFrom(JQBrandingShellActFactoryInstance.m_nType) ? static_cast<JQBrandingShellActProps *>(t)
                                                                            : nullptr;
}
const JQBrandingShellActProps &Tpl(const JQBrandingShellAct *a) {
  return VKTemplateOf<JQBrandingShellActProps>(a, JQBrandingShellActFactoryInstance);
}

int32_t Clock() { return vkpGame ? vkpGame->m_Time : 0; }

// The player's stamp sphere: one of the player brick's own primitives, made
// the first time and found again afterwards.
VKHandleRef<VKPrimSphere> stampSphere;

// Looks for the remembered sphere in the present player's own list. A live handle alone is not
// enough, since it may belong to an earlier player brick.
VKPrimSphere *PlayerStampSphere() {
  if (!trZuvo) return nullptr;
  for (VKPrim *p = trZuvo->GetFirstClonePrim(); p; p = p->GetNext())
    if (p == static_cast<VKPrim *>(stampSphere.Get())) return stampSphere;
  // The player keeps the primitives it had: its own copies of the
  // template's list first.
  if (!trZuvo->GetFirstClonePrim() && trZuvo->GetProps() && trZuvo->GetProps()->m_PrimList)
    trZuvo->ClonePrimitives(trZuvo->GetProps());
  // The new sphere has no size until FreeZuvo sets its radius and groups.
  auto *s = new VKPrimSphere;
  s->c = VKVect{0, 0, 0, 0};
  s->r = 0.0f;
  s->damage = 1.0f;
  trZuvo->AddClonePrim(s);
  stampSphere = s;
  return s;
}

// The texture of a material's first phase replaced.
void SetFirstPhase(const VKPropResource &mat, VKResource *tex) {
  // With an ID of 0, no cache or no phases nothing changes. A null tex is still handed to Change.
  VKMaterial *m = mat.GetID() && vkCache ? VKMaterialOf(vkCache->GetRes(mat.GetID())) : nullptr;
  if (m && m->GetPhases() && m->GetNumPhases() > 0) m->GetPhases()[0].Change(tex);
}

bool MaterialExists(const VKPropResource &mat) {
  return mat.GetID() && vkCache && VKMaterialOf(vkCache->GetRes(mat.GetID()));
}

}  // namespace

// Execute's switch has already picked its case when this is called, so the new state is first
// acted on in the next frame.
void JQBrandingShellAct::SetState(int32_t s) {
  if (JQBrandingShellActProps *t = Own(this)) t->m_state = s;
  TRTrace("JQBrandingShellAct %d state %d", (int)GetID(), (int)s);
}

// i must be 0 to 2; a sound that was not found is simply not played.
void JQBrandingShellAct::Play(int i) {
  if (VKSound *s = m_sfx[i]) s->PlaySound(0);
}

void JQBrandingShellAct::OnActivate() {
  VKBrick *owner = GetOwner();
  if (!owner || !owner->IsDerivedFrom(TRActor::Factory()->m_nType)) {
    TRRefuse(this, "not on a creature brick");
    return;
  }
  const JQBrandingShellActProps &t = Tpl(this);
  VKBrick *first = owner->GetFirstChild();
  m_frame1 = static_cast<VKModel *>(first ? FindNext(first, VKModel::Factory()->m_nType) : nullptr);
  m_frame2 = nullptr;
  m_bubble = static_cast<QVBubble2000 *>(first ? FindNext(first, QVBubble2000::Factory()->m_nType) : nullptr);
  if (QVBubble2000 *b = m_bubble) b->Stop();
  if (JQBrandingShellActProps *mt = Own(this)) mt->m_state = 0;
  m_wasinside = 0;
  // Bits returned here count as already on, so the first Execute does not take them for fresh
  // presses.
  m_sw = getswitchers(first, (uint32_t)(int32_t)t.m_shellmask, 2);
  m_camera = nullptr;
  m_paint = m_camctrl = 0;
  m_sign = TRBrickOf(t.m_sign);
  if (VKBrick *s = m_sign) {
    m_needang = m_signang = 0.0f;
    s->mtx.m_Value.ClearRotation();
    s->mtx.m_Value.ZRot(0.0f);
    s->InvalidatePos(0);
  }
  m_signzizz = m_signselected = 0;
  // Each search goes on after the last sound found, so the order of the sounds among the children
  // decides their roles. Once one is missing, the remaining slots stay empty.
  VKBase *from = first;
  for (auto &sfx : m_sfx) {
    auto *s = static_cast<VKSound *>(from ? FindNext(from, VKSoundFactoryInstance.m_nType) : nullptr);
    sfx = s;
    from = s ? s->GetNext() : nullptr;
  }
  VKPrim *p = owner->GetFirstPrim();
  m_hasbox = p != nullptr;
  if (p) {
    // Only the owner's position is added to the primitive's box, and only here, so the box does
    // not follow a shell that moves later.
    p->GetBoundingBox(m_box);
    const VKVect w = owner->GetAbsMatrix().t;
    m_box.minx += w.x;
    m_box.maxx += w.x;
    m_box.miny += w.y;
    m_box.maxy += w.y;
    m_box.minz += w.z;
    m_box.maxz += w.z;
  } else {
    TRTrace("JQBrandingShellAct %d: no primitive: nothing is ever inside", (int)GetID());
  }
}

void JQBrandingShellAct::Execute() {
  VKBrick *owner = GetOwner();
  JQBrandingShellActProps *t = Own(this);
  if (!owner || !t) return;
  const uint32_t shellmask = (uint32_t)(int32_t)t->m_shellmask, signmask = (uint32_t)(int32_t)t->m_signmask,
                 startmask = (uint32_t)(int32_t)t->m_startmask;
  // 1. Switches.
  const uint32_t bits = getswitchers(owner->GetFirstChild(), shellmask | signmask | startmask, 0);
  // Only bits that were off in the previous frame: with 1 before and 5 now, fresh is 4. A switch
  // left on therefore commands once.
  const uint32_t fresh = bits & ~m_sw;
  m_sw = bits;
  // 2. The sign plate.
  m_sign = TRBrickOf(t->m_sign);
  if (VKBrick *s = m_sign) {
    if (fresh & signmask) {
      if (gamestatep && ((int32_t)gamestatep->m_flags & kSignTurns)) {
        // The target angle keeps falling while the selection wraps: after four turns it is -2 pi
        // and the selection is 0 again. FreeZuvo uses only whether the selection is odd.
        m_needang -= VK_PI / 2.0f;
        m_signselected = (m_signselected + 1) & 3;
      } else {
        m_signzizz = 30;
      }
      Play(2);
    }
    // A shake goes before a turn; a turn still under way resumes when the 30 frames are over.
    if (m_signzizz > 0) {
      m_signzizz--;
      const float r = (float)VKNextRandom();
      s->mtx.m_Value.ClearRotation();
      // The factor is 1/32768, so a random 0 tilts the plate by -0.075 radians and 16384 leaves it
      // straight.
      s->mtx.m_Value.ZRotR((r * 3.0517578e-5f - 0.5f) * 0.15f);
      s->InvalidatePos(0);
      if (VKBrickProps *st = s->GetProps()) st->mtx.Load(s->mtx.m_Value);
    } else if (m_signang != m_needang) {
      AIMER(m_needang, m_signang, 16, kSignSnap);
      s->mtx.m_Value.ClearRotation();
      s->mtx.m_Value.ZRotR(m_signang);
      s->InvalidatePos(0);
      if (VKBrickProps *st = s->GetProps()) st->mtx.Load(s->mtx.m_Value);
    }
  }
  // 3. The shell command: the fresh shell-switch bits as they are (1 at
  // the default mask: open or close; 2 closes an open shell on what is
  // inside; other values command nothing).
  int32_t c = (int32_t)(fresh & shellmask);
  // 4. What is inside.
  m_inside = nullptr;
  bool thing = false, player = false;
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
  if (m_hasbox && root) {
    for (VKBrick *b = root->SensorPrimsWithin(m_box, 0x10, owner, nullptr); b; b = b->GetChain()) {
      TRActor *a = FindActor(b);
      // Bricks without an actor count as things too. If several are inside, the last one found
      // stays in m_inside.
      if (!a || a->m_Type != 0) {
        m_inside = b;
        thing = true;
      } else if (m_paint == 1) {
        player = true;
      }
    }
  }
  // 5. Closing commands.
  const int32_t was = m_lastinside;
  // The previous value has to be read first, as the entry test below compares the two frames.
  m_lastinside = thing ? 1 : 0;
  const int32_t now = Clock();
  if ((fresh & startmask) && m_paint) {
    c = 2;
  } else if (thing && !was) {
    // Each frame inside moves the deadline on. Last seen at 10000 it stands at 12400: a return at
    // 11000 closes nothing and moves it to 13400, while a return at 12500 closes the shell.
    if (m_wasinside == 0 || m_wasinside < now)
      c = 2;
    else
      m_wasinside = now + kReentry;
  } else if (thing) {
    m_wasinside = now + kReentry;
  }
  // 6. The state machine.
  switch ((int32_t)t->m_state) {
    // States: 0 shut, 1 opening, 2 open, 3 closing by the switch, 4 closing on what is inside, 5
    // shut until m_time.
    case 0:
      if (c == 1) {
        SetState(1);
        Play(0);
      }
      break;
    case 1: {
      // Bubbles start only from a fully shut lid, so reopening halfway through state 3 starts
      // none.
      if (m_rot == 0.0f)
        if (QVBubble2000 *b = m_bubble) b->Start();
      if (m_rot > kBubbleStop)
        if (QVBubble2000 *b = m_bubble) b->Stop();
      // A result of 0 from AIMER is taken as arrival. Arrival is tested first, so a press in that
      // same frame has no effect.
      if (AIMER(t->m_opendeg, m_rot, 16, kTenthDegree) == 0.0f) {
        SetState(2);
      } else if (c == 1) {
        SetState(3);
        Play(1);
      }
      break;
    }
    case 2:
      // Only this way leads on to state 5, where the shell inks or holds the player; closing by
      // the switch just ends in state 0.
      if (c == 2) {
        SetState(4);
        Play(1);
      } else if (c == 1) {
        SetState(3);
        Play(1);
      }
      break;
    case 3:
      if (AIMER(0.0f, m_rot, 16, kTenthDegree) == 0.0f) {
        SetState(0);
      } else if (c == 1) {
        SetState(1);
        Play(0);
      }
      break;
    case 4: {
      const bool shut = AIMER(0.0f, m_rot, 16, kTenthDegree) == 0.0f;
      // Tests the switch as it stands, not a fresh press, in each frame of the closing. m_sw holds
      // only bits of the three masks, so one of them has to include bit 4, as m_startmask does by
      // default.
      if ((m_sw & kLockBit) && player && m_paint == 1 && m_camctrl == 0) {
        VKBrick *cam = vkpGame ? vkpGame->m_pCamera : nullptr;
        m_camera = static_cast<TRDaroderCamera *>(
            cam ? FindParentAction(cam, TRDaroderCameraFactoryInstance.m_nType) : nullptr);
        // Without the player's camera there is no lock, and the reopening then stamps nobody.
        if (m_camera) LockZuvo();
      }
      if (shut) {
        SetState(5);
        // At the default 600, a shell shut at clock 5000 reopens from 5600 on.
        m_time = now + t->m_closetime;
        // Forgets the re-entry deadline, so the next thing to enter can close the shell at once.
        m_wasinside = 0;
        m_light = TRActOf(t->m_lightid);
        VKBrick *in = m_inside;
        // Only a moving model inks the shell; it has to be in the box in the very frame the lid
        // shuts.
        if (in && in->IsDerivedFrom(VKMovingModelFactoryInstance.m_nType)) {
          m_paint = 1;
          if (VKAct *l = m_light) l->Activate(1);
          in->SetFlag(VKF_DELETE);
          TRTrace("JQBrandingShellAct %d inked", (int)GetID());
        } else if (player) {
          if (VKAct *l = m_light) l->Deactivate(1);
        }
      }
      break;
    }
    case 5:
      if (now >= m_time) {
        SetState(1);
        Play(0);
        // A shell that shut without locking the player just reopens, and keeps its ink.
        if (m_camctrl == 1) FreeZuvo();
      }
      break;
    default:
      break;
  }
  // 7. The lid.
  if (VKModel *lid = m_frame1) {
    // Written in each frame, whatever the state, from m_rot alone.
    lid->mtx.m_Value.SetRotation(m_rot, 0.0f, 0.0f);
    lid->InvalidatePos(0);
  }
}

void JQBrandingShellAct::LockZuvo() {
  TRDaroderCamera *cam = m_camera;
  if (!cam) return;
  const JQBrandingShellActProps &t = Tpl(this);
  // The camera's settings are saved before they are overwritten, for FreeZuvo to put back. Setting
  // m_camctrl keeps Execute from calling this again during the same closing, which would save the
  // changed values as the old ones.
  m_oldcamdist = cam->m_Distance;
  m_oldcamavoid = cam->m_AvoidCamera;
  m_camctrl = 1;
  cam->m_Distance = (float)t.m_camdist;
  cam->m_AvoidCamera = (int32_t)cam->m_AvoidCamera & ~1;
  TRTrace("JQBrandingShellAct %d locks the player", (int)GetID());
  if (trZuvo) {
    TRSendPlayer(TRMSG_CTL0);
    TRSendPlayer(TRMSG_STOP);
  }
}

void JQBrandingShellAct::FreeZuvo() {
  const JQBrandingShellActProps &t = Tpl(this);
  // If the camera has gone, only the restoring is skipped; the player still gets control back and
  // is stamped.
  if (TRDaroderCamera *cam = m_camera) {
    cam->m_Distance = m_oldcamdist;
    cam->m_AvoidCamera = m_oldcamavoid;
  }
  if (trZuvo) TRSendPlayer(TRMSG_CTL1);
  // Selections 0 and 2 are even and use m_txtid1, 1 and 3 are odd and use m_txtid2.
  const bool odd = (m_signselected & 1) != 0;
  const VKPropResource &tex = odd ? t.m_txtid2 : t.m_txtid1;
  VKResource *T = tex.GetID() && vkCache ? vkCache->GetRes(tex.GetID()) : nullptr;
  SetFirstPhase(t.m_matid1, T);
  // The second material decides whether the player is stamped at all; without it only the first
  // one's texture changes.
  if (MaterialExists(t.m_matid2)) {
    SetFirstPhase(t.m_matid2, T);
    TRTrace("JQBrandingShellAct %d stamps the player %d", (int)GetID(), (int)m_signselected);
    if (trZuvoAct) trZuvoAct->m_stampflags = odd ? 2 : 1;
    if (!m_zuvosphere) m_zuvosphere = PlayerStampSphere();
    if (VKPrimSphere *s = m_zuvosphere) {
      s->c = VKVect{0, 0, 0, 0};
      s->r = 1.5f;
      s->m_SensorGroup = 0;
      s->m_AttackGroup = odd ? 0x1800 : 0x400;
      JQStartLevelDialog(odd ? 4 : 3);
      // The sphere kept from an earlier stamping outlives a player brick
      // that has gone since: then there are no groups to recompute.
      if (trZuvo) {
        trZuvo->CalcPrimGroups();
        trZuvo->InvalidatePos(0);
      }
    }
  }
  // Ink and lock end together, so the next stamping needs a new paint ball.
  m_paint = 0;
  m_camctrl = 0;
  m_light = TRActOf(t.m_lightid);
  if (VKAct *l = m_light) l->Deactivate(1);
}

// --- the paint ball ---------------------------------------------------------------------

void JQPaintBall::OnActivate() {
  if (VKAct *sw = TRActOf(m_mysw)) sw->Deactivate(0);
}

void JQPaintBall::OnDeactivate() {
  if (VKAct *sw = TRActOf(m_mysw)) sw->Activate(0);
}

void JQPaintBall::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner || owner->IsOnFlag(VKF_DELETE)) return;
  m_timer++;
  // The equality starts the fade once: at the default 600 it begins in frame 600 and Pusztul runs
  // from 601 on. The timer is already 1 at the first test, so a maximum of 0 does not start it.
  if (m_timer == (int32_t)VKTemplateOf<JQPaintBallProps>(this, JQPaintBallFactoryInstance).m_maxtime) {
    if (owner->IsDerivedFrom(VKModel::Factory()->m_nType)) m_pusztul.InitPusztul(static_cast<VKModel *>(owner), 0.1f);
  } else if (m_pusztul.m_model && m_pusztul.Pusztul()) {
    owner->SetFlag(VKF_DELETE);
  }
}
