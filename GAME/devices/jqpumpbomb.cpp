// The floating bomb and the anchored chains.
#include "GAME/devices/jqpumpbomb.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/devices/jqpumpbreak.h"
#include "GAME/core/levelflow.h"
#include "GAME/core/qvwhirl.h"
#include "GAME/fx/qvexplosion.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"

// A bomb and two kinds of chain, all driven from Execute. The bomb's message handler, collision
// callback and movement test all lead to Arm, which starts the countdown that Execute turns into
// explosion and deletion. The collision callback only notes a hit on the player, and Execute sends
// it. The chains clone their links at activation, then each frame place every link behind its
// leader and shift the whole chain back by the last link's displacement.
JQBombActFactory JQBombActFactoryInstance("JQBombAct", VKBrick::Factory);
JQVizibombActFactory JQVizibombActFactoryInstance("JQVizibombAct", VKBrick::Factory);
JXChainFactory JXChainFactoryInstance("JXChain", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(JQBombAct, JQ_BOMB_FIELDS)
VK_PROP(JQVizibombAct, VKPropID, first)
VK_REGISTER_TEMPLATE_FIELDS(JQVizibombAct, JQ_VIZIBOMB_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JXChain, JX_CHAIN_FIELDS)

JQBombActProps::JQBombActProps() {
  // `in` is declared outside JQ_BOMB_FIELDS, so the macro doesn't set it and it needs its own
  // start value.
  JQ_BOMB_FIELDS(VK_FIELD_DEFAULT)
  in = 0;
}
JQVizibombActProps::JQVizibombActProps() {
  first = 0;
  JQ_VIZIBOMB_FIELDS(VK_FIELD_DEFAULT)
}
JXChainProps::JXChainProps() { JX_CHAIN_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQBombAct::GetActFactory() { return &JQBombActFactoryInstance; }
VKActFactory *JQBombAct::Factory() { return &JQBombActFactoryInstance; }
VKActFactory *JQVizibombAct::GetActFactory() { return &JQVizibombActFactoryInstance; }
VKActFactory *JQVizibombAct::Factory() { return &JQVizibombActFactoryInstance; }
VKActFactory *JXChain::GetActFactory() { return &JXChainFactoryInstance; }
VKActFactory *JXChain::Factory() { return &JXChainFactoryInstance; }

namespace {

constexpr int kLights = 5;
constexpr int32_t kBlastGroups = 0x410;
constexpr int32_t kPlayerGroup = 0x10;
constexpr int32_t kSafeGroup = 0x20;
// Also the mark of the first armed frame: Execute explodes the bomb while count still has this
// value.
constexpr int32_t kArmedFrames = 60;

// The links a length makes, as a whole number: none for no number or a
// negative one, and no more than an int holds with room to add to it.
int32_t LinkCount(float v) { return v >= 1073741824.0f ? 1073741824 : v > 0.0f ? (int32_t)v : 0; }

const JQBombActProps &Tpl(const JQBombAct *a) { return VKTemplateOf<JQBombActProps>(a, JQBombActFactoryInstance); }
const JQVizibombActProps &Tpl(const JQVizibombAct *a) {
  return VKTemplateOf<JQVizibombActProps>(a, JQVizibombActFactoryInstance);
}
const JXChainProps &Tpl(const JXChain *a) { return VKTemplateOf<JXChainProps>(a, JXChainFactoryInstance); }


// The brick's second collision primitive (its own list, else its template's).
VKPrim *SecondPrim(VKBrick *b) {
  VKPrim *p = b ? b->GetFirstPrim() : nullptr;
  return p ? p->GetNext() : nullptr;
}

// The player's world position in the previous frame.
VKVect PlayerOldPos() {
  if (trZuvo->m_pOldMtx) return trZuvo->m_pOldMtx->t;
  return trZuvo->GetAbsMatrix().t;
}

// A link's rows rebuilt as X, Y, Z times the scale, at T.
void SetLink(VKBrick *link, const VKVect &X, const VKVect &Y, const VKVect &Z, float s, const VKVect &T) {
  VKMatrix &m = link->mtx.m_Value;
  m.vx = X * s;
  m.vy = Y * s;
  m.vz = Z * s;
  // The scaling above also touched the w parts; the three axis rows need 0 there and the position
  // 1.
  m.vx.w = m.vy.w = m.vz.w = 0.0f;
  m.t = VKVect{T.x, T.y, T.z, 1.0f};
  link->InvalidatePos(0);
}

void Shift(VKBrick *b, const VKVect &v) {
  b->mtx.m_Value.TransR(v);
  b->InvalidatePos(0);
}

}  // namespace

float JQGroundBelow(const VKVect &p, VKBrick *skip) {
  if (!vkpGame) return -1.0f;
  VKVect q = p;
  q.y -= 100.0f;
  if (!vkpGame->CheckLineAttacking(p, q, 1, skip, VKCOLI_SEARCH, 14)) return -1.0f;
  // The hit time is a fraction of the 100-unit segment, so 0.25 means 25 units. A distance of 0 is
  // valid, which is why callers test for >= 0.
  return vkpGame->GetLastColiInfo()->time * 100.0f;
}

// --- the floating bomb ------------------------------------------------------------------

int32_t JQBombMsgHnd(VKBrick *brick, int32_t code, float *args) {
  auto *a = TRFirstActAs<JQBombAct>(brick, JQBombActFactoryInstance.m_nType);
  // Once armed, the bomb ignores both beam and sonar, so its countdown can't be restarted from
  // here.
  if (!a || a->state != 0) return 0;
  VKBrick *owner = a->GetOwner();
  // Words past a short block are not read: such a block counts as none.
  if (code == TRMSG_HOLD && TRBlockWords(code, args) >= TRMATRIX_WORDS && trZuvo && owner) {
    const VKVect N{args[TRMATRIX_Z], args[TRMATRIX_Z + 1], args[TRMATRIX_Z + 2], 0.0f};
    const VKVect P = TRLocalPos(trZuvo);
    const VKVect D = TRLocalPos(owner) - P;
    // E is the part of the bomb's offset from the player that lies across the beam axis N, given N
    // of unit length. The force becomes the player's last movement less 15% of E: a bomb 2 units
    // off the axis is drawn 0.3 units toward it. It replaces the old force instead of adding to
    // it.
    const VKVect E = D - N * (D * N);
    a->force = (P - E * 0.15f) - PlayerOldPos();
    a->force.w = 0.0f;
  } else if (code == TRMSG_SONR && TRBlockWords(code, args) > TRSONR_TYPE && VKArgGetInt(args[TRSONR_TYPE]) == 1) {
    a->Arm("sonar");
  }
  return 0;
}

// Callers check for state 0 first. A second call would set count back to 60 and make Execute
// explode the bomb again.
void JQBombAct::Arm(const char *why) {
  state = 1;
  count = kArmedFrames;
  TRTrace("JQBombAct %d armed by %s", (int)GetID(), why);
  if (VKSound *s = bummsound) s->PlaySound(0);
}

void JQBombAct::OnActivate() {
  VKBrick *owner = GetOwner();
  const JQBombActProps &t = Tpl(this);
  fenysound = TRSoundOf(t.fenysoundid);
  bummsound = TRSoundOf(t.bummsoundid);
  flag = count = state = 0;
  force = VKVect{0, 0, 0, 0};
  if (owner) owner->SetMessageHandler(JQBombMsgHnd);
  JQBombActProps *mt = TROwnProps<JQBombActProps>(this, JQBombActFactoryInstance);
  // The mark sits in the template, so a later activation from the same template doesn't add
  // targets to the currents again.
  if (mt && mt->in == 0 && owner) {
    mt->in = 1;
    for (int32_t i = 0; i < mt->currents.GetCount(); i++) {
      auto *w = TRBrickAs<QVWhirl2000>(mt->currents[i], QVWhirl2000::Factory()->m_nType);
      if (!w) continue;
      // The id goes into the live whirl's list and, below, into its template's list as well.
      w->m_targets.Add(owner->GetID());
      if (auto *wt = static_cast<QVWhirl2000Props *>(w->GetProps())) wt->m_targets.Add(owner->GetID());
    }
  }
  // Full size from the start, so the growth step in Execute passes over lights that haven't been
  // switched off yet.
  for (float &s : scl) s = 1.0f;
}

void JQBombAct::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  const JQBombActProps &t = Tpl(this);
  // Without new input the drift fades by 5% a frame; a force of 1 carries the bomb about 19 units
  // in total.
  force *= 0.95f;
  if (state == 0) {
    count++;
    // This test also keeps a zero from reaching the modulo below.
    if (t.lightfreq <= 0) {
      if (!toldFreq) TRTrace("JQBombAct %d: \"lightfreq\" %d: the lights never blink", (int)GetID(), (int)t.lightfreq);
      toldFreq = true;
    } else if (count % t.lightfreq == 0) {
      if (VKSound *s = fenysound) s->PlaySound(0);
      VKBrick *c = owner->GetFirstChild();
      for (int i = 0; i < kLights && c; i++, c = c->GetNext()) {
        __vkrnd = __vkrnd * 214013u + 2531011u;
        // Bit 16 decides, as the low bits of such a linear congruential generator repeat after
        // short periods. The state is global, so each light drawn advances it for other users too.
        if (__vkrnd & 0x10000u) {
          c->Activate();
        } else {
          c->Deactivate();
          // A light switched off starts from nothing when it next comes on, and grows to full size
          // in four frames.
          scl[i] = 0.0f;
        }
      }
    }
    VKBrick *c = owner->GetFirstChild();
    for (int i = 0; i < kLights && c; i++, c = c->GetNext()) {
      if (!c->IsOnFlag(VKF_ACTIVE) || scl[i] >= 1.0f) continue;
      scl[i] += 0.25f;
      const float len = c->mtx.m_Value.GetScaleX();
      // Scaling by wanted over current size gives an absolute size: from 1 to 0.25 the factor is
      // 0.25, from 0.25 to 0.5 it is 2. The size is raised before use, so the light is never
      // scaled to 0, from which no factor could bring it back.
      if (len > 0.0f) c->mtx.m_Value.Scale(scl[i] / len);
      c->InvalidatePos(0);
    }
  } else {
    // True in one frame only, because count is lowered further down in the same pass.
    if (count == kArmedFrames) {
      TRTrace("JQBombAct %d explodes", (int)GetID());
      NemRender(owner);
      for (int32_t i = 0; i < t.emit.GetCount(); i++) {
        VKBrickProps *et = TRBrickTemplateOf(t.emit[i]);
        if (!et) continue;
        if (VKBrick *e = owner->Clone(et, 3, 0)) e->Activate();
      }
      for (int n : {3, 9, 14}) QVExplosionManager(n, owner, 3, 0);
      if (VKPrim *p = SecondPrim(owner)) {
        p->m_AttackGroup = kBlastGroups;
        owner->CalcPrimGroups();
      } else {
        TRTrace("JQBombAct %d: no second primitive: no blast", (int)GetID());
      }
    }
    // The explosion frame already takes count from 60 to 59, so it reaches 0 in the 60th. Testing
    // for 0 first keeps it from going negative if Execute runs again before the brick is gone.
    bool gone = count == 0;
    if (!gone) gone = --count == 0;
    if (gone && !owner->IsOnFlag(VKF_DELETE)) {
      if (VKBrickProps *bt = owner->GetProps()) {
        bt->SetFlag(VKF_RESIDENT);
        bt->ClrFlag(VKF_AUTOMATIC);
      }
      owner->SetFlag(VKF_DELETE);
      TRTrace("JQBombAct %d gone", (int)GetID());
    }
  }
  owner->mtx.m_Value.TransR(force);
  if (VKBrick *air = TRSurfaceBrick()) {
    // The surface's world height is compared with the bomb's local y, so the bomb's parent must
    // not offset or turn it. Without an air brick there is no ceiling.
    const float top = air->GetAbsMatrix().t.y;
    if (top < owner->mtx.m_Value.t.y) owner->mtx.m_Value.t.y = top;
  }
  owner->InvalidatePos(0);
  // Tested after the move, at the new position. The limit is on the squared force, so below about
  // 0.032 units per frame a touching bomb doesn't arm itself here.
  if (force * force > 0.001f && state == 0 && vkpGame &&
      vkpGame->CheckColliAttacking(owner, 1, VKCOLI_SEARCH, 14))
    Arm("impact");
  // Clearing the flag makes one noted hit send one push and one damage; without a player it stays
  // pending.
  if (flag && trZuvo) {
    TRSendVector(trZuvo, TRMSG_PUSH, pushvect);
    TRSendDamage(trZuvo, t.damage);
    flag = 0;
  }
}

void JQBombAct::OnAutoCollision(VKColiInfo *cinfo, int) {
  if (!cinfo) return;
  VKBrick *owner = GetOwner();
  if (state == 0) {
    if (!(cinfo->common_group & kSafeGroup)) Arm("collision");
    return;
  }
  if (!(cinfo->common_group & kPlayerGroup) || !trZuvo || !owner || !vkpGame) return;
  const VKVect P = TRLocalPos(trZuvo);
  // Something solid in between shields the player. Returning before the group is cleared leaves
  // the blast able to hit in a later frame.
  if (vkpGame->CheckLineAttacking(TRLocalPos(owner), P, 1, nullptr, VKCOLI_SEARCH, 14)) return;
  flag = 1;
  VKVect from = cinfo->attack.brick ? cinfo->attack.brick->GetAbsMatrix().t : TRWorldPos(owner);
  VKVect d = P - from;
  d.w = 0.0f;
  d.Normalize();
  pushvect = d * 1.5f;
  TRTrace("JQBombAct %d hits the player", (int)GetID());
  if (cinfo->attack.prim) {
    // Only the player's bit goes: 0x410 becomes 0x400, so breakable objects are still reached
    // while the player isn't hit twice.
    cinfo->attack.prim->m_AttackGroup = cinfo->attack.prim->m_AttackGroup & ~kPlayerGroup;
    owner->CalcPrimGroups();
  }
}

void JQBombAct::OnDeactivate() {
  // A primitive implies an owner, so GetOwner needs no further test inside.
  if (VKPrim *p = SecondPrim(GetOwner())) {
    p->m_AttackGroup = 0;
    GetOwner()->CalcPrimGroups();
  }
}

// --- the water bomb's chain -------------------------------------------------------------

void JQVizibombAct::OnActivate() { GenerateChain(); }

void JQVizibombAct::GenerateChain() {
  VKBrick *owner = GetOwner();
  VKBrick *f = TRBrickOf(first);
  if (!owner || !f || !owner->GetParent() || !f->GetProps()) {
    TRRefuse(this, "\"first\" names no brick");
    return;
  }
  if (!TRCopyAllowed(this, "first", f->GetProps())) return;
  const JQVizibombActProps &t = Tpl(this);
  const VKMatrix &w = f->GetAbsMatrix();
  lancscale = w.GetScaleZ();
  int32_t n = t.szemszam;
  const float ground = JQGroundBelow(w.t, owner);
  // At a distance of 7.5 with links 1 unit long, 7.5 + 1 truncates to 8 links, the existing first
  // one included. Without ground the template's count stands.
  if (ground >= 0.0f) n = LinkCount(ground / (w.GetScale() * t.lancsize) + 1.0f);
  n = TRBoundCount(this, "szemszam", n);
  for (int32_t i = 1; i < n; i++) {
    VKBrick *c = owner->GetParent()->Clone(f->GetProps(), 1, 0);
    if (!c) break;
    c->mtx.m_Value = f->mtx.m_Value;
    // Copies are laid out along the first link's own Y row, which carries its scale, and each is
    // twisted by one more step of lancforg.
    c->mtx.m_Value.t -= f->mtx.m_Value.vy * (t.lancsize * (float)i);
    c->mtx.m_Value.t.w = 1.0f;
    c->mtx.m_Value.YRot((float)i * t.lancforg);
    c->InvalidatePos(0);
  }
  TRTrace("JQVizibombAct %d: %d links", (int)GetID(), (int)(n > 1 ? n : 1));
}

// Each link keeps its direction to its leader but is set exactly `size` away from it. The loop
// runs to the end of the sibling list, so anything after the chain would be treated as a link.
void JQVizibombAct::AzAlkatreszAFonokeUtanMegy(VKBrick *link, const VKMatrix &boss) {
  const float size = Tpl(this).lancsize;
  VKVect B = boss.t;
  for (; link; link = link->GetNext()) {
    VKMatrix &m = link->mtx.m_Value;
    // Sinking the links makes the chain hang. The last one is spared, because its position before
    // solving is the anchor that `vis` restores.
    if (link->GetNext()) m.t.y -= 1.5f;
    const VKVect A = m.t;
    VKVect Y = B - A;
    Y.w = 0.0f;
    Y.Normalize();
    const VKVect T = B - Y * size;
    VKVect Z, X;
    // Crossing the link's old X row with the new Y, then Y with Z, gives perpendicular axes that
    // keep the link's twist around the chain.
    Z.CrossProduct(m.vx, Y);
    Z.Normalize();
    X.CrossProduct(Y, Z);
    X.Normalize();
    SetLink(link, X, Y, Z, lancscale, T);
    if (!link->GetNext()) {
      vis = A - T;
      vis.w = 0.0f;
    }
    // SetLink has already moved this link, so the next one follows the new position.
    B = m.t;
  }
}

void JQVizibombAct::Execute() {
  VKBrick *owner = GetOwner();
  VKBrick *f = TRBrickOf(first);
  if (!owner || !f) return;
  vis = VKVect{0, 0, 0, 0};
  AzAlkatreszAFonokeUtanMegy(f, owner->mtx.m_Value);
  // If the last link was pulled up by 1, `vis` is 1 down; shifting everything by it returns that
  // link to its place and pulls the owner down with the chain.
  for (VKBrick *l = f; l; l = l->GetNext()) Shift(l, vis);
  Shift(owner, vis);
}

// --- the general chain ------------------------------------------------------------------

void JXChain::OnActivate() {
  const JXChainProps &t = Tpl(this);
  VKBrick *s = TRBrickOf(t.lancszem);
  if (!s || !s->GetProps()) {
    TRRefuse(this, "\"lancszem\" names no brick");
    return;
  }
  if (!TRCopyAllowed(this, "lancszem", s->GetProps())) return;
  const VKMatrix &w = s->GetAbsMatrix();
  VKBrick *fold = QVExplosionManagerCreateBrick();
  folder = fold;
  if (!fold) return;
  // An identity folder makes the links' local matrices equal to world matrices, which the copying
  // below and Move depend on.
  fold->mtx.m_Value.MakeIdentity();
  fold->InvalidatePos(0);
  lancscale = w.GetScaleX();
  firstvect = w.t;
  int32_t n = t.szam;
  const float ground = JQGroundBelow(w.t, GetOwner());
  // A distance of 7.5 and a spacing of 1 give 7 + 1 = 8, from which the loop makes 7 clones. A
  // spacing of 0 makes the quotient infinite, and LinkCount caps it low enough for the + 1.
  if (ground >= 0.0f) n = LinkCount(ground / t.szemdist) + 1;
  n = TRBoundCount(this, "szam", n);
  for (int32_t i = 1; i < n; i++) {
    VKBrick *c = fold->Clone(s->GetProps(), 1, 0);
    if (!c) break;
    c->mtx.m_Value = w;
    c->mtx.m_Value.t.y -= (float)(i + 1) * t.szemdist;
    c->mtx.m_Value.YRot((float)i * t.szemforg);
    c->InvalidatePos(0);
  }
  TRTrace("JXChain %d: %d links", (int)GetID(), (int)fold->GetNumChildren());
}

void JXChain::Move(VKBrick *link, VKVect head) {
  const float dist = Tpl(this).szemdist;
  for (; link; link = link->GetNext()) {
    VKMatrix &m = link->mtx.m_Value;
    const VKVect A = m.t;
    // The small upward bias lets links sag: one lying level with its head, 1 unit aside, is set
    // about 0.2 x dist lower. It also gives a direction when link and head coincide.
    VKVect Y = head - A + VKVect{0.0f, 0.2f, 0.0f, 0.0f};
    Y.w = 0.0f;
    Y.Normalize();
    VKVect X, Z;
    X.CrossProduct(Y, m.vz);
    X.Normalize();
    Z.CrossProduct(X, Y);
    Z.Normalize();
    const VKVect T = head - Y * dist;
    SetLink(link, X, Y, Z, lancscale, T);
    if (!link->GetNext()) {
      backvect = A - T;
      backvect.w = 0.0f;
    }
    // `head` is a copy, so stepping it down the chain leaves the caller's position alone.
    head = T;
  }
}

void JXChain::Execute() {
  VKBrick *fold = folder;
  VKBrick *s = TRBrickOf(Tpl(this).lancszem);
  VKBrick *owner = GetOwner();
  if (!fold || !s || !owner || !fold->GetFirstChild()) return;
  backvect = VKVect{0, 0, 0, 0};
  // The clones hang from the lancszem brick's current world position; that brick itself is not in
  // the folder and isn't placed by Move.
  Move(fold->GetFirstChild(), s->GetAbsMatrix().t);
  for (VKBrick *l = fold->GetFirstChild(); l; l = l->GetNext()) Shift(l, backvect);
  Shift(owner, backvect);
}

void JXChain::OnDeactivate() {
  if (VKBrick *fold = folder) fold->SetFlag(VKF_DELETE);
  // With the handle cleared, Execute returns early until an activation builds a new folder.
  folder = nullptr;
}
