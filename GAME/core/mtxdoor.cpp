// The matrix door.
#include "GAME/core/mtxdoor.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/switcher.h"
#include "GAME/core/tropical.h"
#include "VK/vkmodel.h"
#include "VK/vkmorani.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"

// Runs a door as a cycle of four states, with the state in the template and the position in
// m_interpol. Each frame Execute asks Trigger whether the door is wanted to move, then calls Step
// with the last or the first key as target. Step eases the position, leaves the remaining distance
// in m_chg and poses the mesh or bricks; Execute reads m_chg a frame later to see whether the door
// has arrived. OnActivate must accept the data first: Trigger and Step use the template without a
// test and rely on Execute having checked it and m_refused.
JQMTXDoorActFactory JQMTXDoorActFactoryInstance("JQMTXDoorAct", VKModel::Factory);

VK_REGISTER_TEMPLATE_FIELDS(JQMTXDoorAct, JQ_MTXDOOR_FIELDS)
VK_PROP_TEMPLATE_FLAGS(JQMTXDoorAct, VKPropResource, m_morphres, 8)
VK_PROP_TEMPLATE_FLAGS(JQMTXDoorAct, VKPropIDList, m_mtxbricklist, 8)
VK_PROP_TEMPLATE_FLAGS(JQMTXDoorAct, VKPropVectList, m_trans, 8)
VK_PROP_TEMPLATE_FLAGS(JQMTXDoorAct, VKPropInt, m_meshnum, 8)
VK_PROP_TEMPLATE_FLAGS(JQMTXDoorAct, VKPropInt, m_maxfrm, 8)
VK_PROP_TEMPLATE_FLAGS(JQMTXDoorAct, VKPropInt, m_modeltype, 8)
VK_REGISTER_TEMPLATE_FIELDS(JQMTXDoorAct, JQ_MTXDOOR_FIELDS2)

JQMTXDoorActProps::JQMTXDoorActProps() {
  JQ_MTXDOOR_FIELDS(VK_FIELD_DEFAULT)
}

VKActFactory *JQMTXDoorAct::GetActFactory() { return &JQMTXDoorActFactoryInstance; }
VKActFactory *JQMTXDoorAct::Factory() { return &JQMTXDoorActFactoryInstance; }

namespace {

// Returned mutable because the door's state is stored in the template; null when there is none or
// it is of another type.
JQMTXDoorActProps *TemplateOf(const VKAct *act) {
  VKActProps *t = act->GetProps();
  return t && t->IsDerivedFrom(JQMTXDoorActFactoryInstance.m_nType) ? static_cast<JQMTXDoorActProps *>(t) : nullptr;
}

VKModel *ModelOf(VKBrick *b) {
  return b && b->IsDerivedFrom(VKModelFactoryInstance.m_nType) ? static_cast<VKModel *>(b) : nullptr;
}

VKMorphAnimRes *MorphResOf(const JQMTXDoorActProps &t) {
  VKResource *res = t.m_morphres.m_ID.GetRes();
  return res && res->GetClassId() == VKCLASS_GMOA ? static_cast<VKMorphAnimRes *>(res) : nullptr;
}

// The bricks of the list that exist now, each with the first key of its
// block; calls f(brick, first key index) in list order.
template <class F>
void ForEachBrick(const JQMTXDoorActProps &t, F f) {
  const VKPropIDList &list = t.m_mtxbricklist;
  int32_t block = 0;
  for (int32_t i = 0; list.m_pArray && i < list.m_nCount; i++) {
    VKBrick *b = TRBrickOf(list.m_pArray[i]);
    // A missing brick uses up no keys: with m_maxfrm 5 and a list of A, a missing one and C, A has
    // keys 0 to 4 and C has 5 to 9. The blocks therefore shift when a listed brick appears or
    // disappears.
    if (!b) continue;
    f(b, block);
    block += t.m_maxfrm;
  }
}

}  // namespace

void JQMTXDoorAct::OnActivate() {
  JQMTXDoorActProps *t = TemplateOf(this);
  // Set before the checks so that each early return leaves the door refused; it is cleared only
  // once they have all passed.
  m_refused = 1;
  if (!t) {
    TRRefuse(this, "without its template");
    return;
  }
  m_time = 0;
  TRSetState(this, t->m_state, 0, "m_state");
  const int32_t keys = t->m_maxfrm;
  // Step blends two neighbouring keys, so a single key would leave it without a partner.
  if (keys < 2) {
    TRRefuse(this, "m_maxfrm below 2");
    return;
  }
  if (t->m_decc < 1) {
    TRRefuse(this, "m_decc below 1");
    return;
  }
  if (t->m_modeltype == JQMTXDoorActProps::kBricks) {
    // Ends as the end of the last existing brick's block: three bricks of 5 keys start at 0, 5 and
    // 10 and need 15. No bricks need 0 and pass.
    int32_t need = 0;
    ForEachBrick(*t, [&](VKBrick *, int32_t first) { need = first + keys; });
    if (need > (t->m_trans.m_pArray ? t->m_trans.m_nCount : 0)) {
      TRRefuse(this, "m_trans holds too few keys");
      return;
    }
  }
  m_refused = 0;
  VKModel *model = ModelOf(GetOwner());
  // The mesh is cloned before anything is morphed, so the vertices written are this door's own.
  if (t->m_modeltype == JQMTXDoorActProps::kMorph && model && model->CloneMesh(0)) {
    VKMesh *mesh = model->GetMesh();
    mesh->BeginMorph(&m_MorphInfo);
    mesh->SetVertPos(mesh->m_pVertPos, mesh->m_nNumVert, 1);
    mesh->SetVertNorm(mesh->m_pVertNorm, mesh->m_nNumVert, 1);
    mesh->SetTriNorm(mesh->m_pTriNorm, mesh->m_nNumTri, 1);
    // The face primitives are initialised again against the cloned mesh, which is the one that
    // will move.
    for (VKPrim *p = model->GetFirstPrim(); p; p = p->GetNext())
      if (p->IsDerivedFrom(VKPrimFacesFactoryInstance.m_nType)) p->InitPrim2(mesh);
    mesh->CalcTriNormal();
  } else if (t->m_modeltype == JQMTXDoorActProps::kBricks) {
    // Each brick starts at the first key of its block. Only the translation is replaced, straight
    // in the matrix, so InvalidatePos has to follow.
    ForEachBrick(*t, [&](VKBrick *b, int32_t first) {
      const VKVect &k = t->m_trans[first];
      VKVect &at = b->mtx.m_Value.t;
      at.x = k.x, at.y = k.y, at.z = k.z;
      b->InvalidatePos();
    });
  }
  // In mode 1 a switch already on therefore counts as newly pressed in the first frame; in mode 2
  // a pending request is dropped.
  m_sw = 0;
}

// Only leaves a request in m_sw; the next Execute takes it through Trigger and starts the
// movement. A door that is moving or already open answers 0.
int JQMTXDoorAct::Open() {
  JQMTXDoorActProps *t = TemplateOf(this);
  if (!t || m_refused || t->m_swmode != 2 || t->m_state != 0) return 0;
  m_sw = 1;
  return 1;
}

int JQMTXDoorAct::Close() {
  JQMTXDoorActProps *t = TemplateOf(this);
  if (!t || m_refused || t->m_swmode != 2 || t->m_state != 2) return 0;
  m_sw = 1;
  return 1;
}

int JQMTXDoorAct::GetStatus() {
  const JQMTXDoorActProps *t = TemplateOf(this);
  return t ? t->m_state : 0;
}

// The request is read and cleared only by mode 1 of Trigger.
int JQMTXDoorAct::Switch() {
  m_direct = 1;
  return 1;
}

// Call this once a frame: mode 1 updates the remembered bits and mode 2 clears the request, so a
// second call would lose the trigger.
int JQMTXDoorAct::Trigger() {
  const JQMTXDoorActProps &t = *TemplateOf(this);
  const uint32_t mask = (uint32_t)(int32_t)t.m_swmask;
  JQSwitcherAct *sw = t.m_swid ? TRActAs<JQSwitcherAct>(t.m_swid, JQSwitcherActFactoryInstance.m_nType) : nullptr;
  VKBrick *owner = GetOwner();
  VKBrick *first = owner ? owner->GetFirstChild() : nullptr;
  switch ((int32_t)t.m_swmode) {
    case 0:
      if (t.m_swid) return sw && sw->GetStatus() ? 1 : 0;
      // All mask bits have to be on: with mask 3, a result of 1 doesn't trigger.
      return getswitchers(first, mask, 0) == mask ? 1 : 0;
    case 1: {
      int32_t on;
      if (t.m_swid)
        on = sw && sw->GetStatus() ? (int32_t)sw->m_mask : 0;
      else
        on = (int32_t)getswitchers(first, mask, 0);
      // Only bits that were off last frame count: going from 1 to 3 gives 3 & ~1 = 2 and triggers,
      // staying at 3 gives 0, and releasing a switch gives 0 too.
      int trigger = (on & ~m_sw) != 0;
      m_sw = on;
      if (m_direct) trigger = 1;
      m_direct = 0;
      return trigger;
    }
    case 2: {
      const int trigger = m_sw;
      m_sw = 0;
      return trigger;
    }
    default:
      return 0;
  }
}

void JQMTXDoorAct::Execute() {
  JQMTXDoorActProps *t = TemplateOf(this);
  if (!t || m_refused) return;
  // Asked in every state, so a switch pressed while the door moves is used up and doesn't reverse
  // it or wait for later.
  const int trigger = Trigger();
  const float last = (float)(t->m_maxfrm - 1);
  switch (t->m_state) {
    case 0:
      if (!trigger) return;
      TRSetState(this, t->m_state, 3, "m_state");
      TRPlaySoundOf(t->m_sfxopen);
      // The first step must come in this same frame: it refreshes m_chg, which still holds the
      // value of the previous movement and would otherwise be taken for arrival.
      Step(last);
      return;
    case 3:
      if (m_chg == 0.0f) {
        TRSetState(this, t->m_state, 2, "m_state");
        m_time = t->m_opentime;
        return;
      }
      Step(last);
      return;
    case 2: {
      // Counted down before the test, so 3 closes the door in the third open frame, while 0 goes
      // to -1 and doesn't close it.
      m_time -= 1;
      // Mode 0 ignores the countdown and closes as soon as its switches no longer hold.
      const bool close = t->m_swmode == 0 ? !trigger : (m_time == 0 || trigger);
      if (!close) return;
      TRSetState(this, t->m_state, 1, "m_state");
      TRPlaySoundOf(t->m_sfxclose);
      Step(0.0f);
      return;
    }
    case 1:
      if (m_chg == 0.0f) {
        TRSetState(this, t->m_state, 0, "m_state");
        return;
      }
      Step(0.0f);
      return;
    default:
      return;
  }
}

void JQMTXDoorAct::Step(float target) {
  const JQMTXDoorActProps &t = *TemplateOf(this);
  // AIMER moves m_interpol itself toward the target. The absolute value is kept because the
  // distance left is negative while closing.
  m_chg = std::fabs(AIMER(target, m_interpol, t.m_decc, t.m_endepsilon, t.m_maxspeed));
  int32_t i0 = VKTruncToInt(m_interpol), i1 = i0 + 1;
  // At the last key there is no next one, so the pair moves back by one: with 5 keys, position
  // 2.25 blends 2 and 3 with w 0.25, and position 4 blends 3 and 4 with w 1.
  if (i1 >= t.m_maxfrm) {
    i1 = i0;
    i0 = i0 - 1;
  }
  const float w = m_interpol - (float)i0;
  VKBrick *owner = GetOwner();
  if (t.m_modeltype == JQMTXDoorActProps::kMorph) {
    VKModel *model = ModelOf(owner);
    VKMesh *mesh = model ? model->GetMesh() : nullptr;
    if (VKMorphAnimRes *res = MorphResOf(t); res && mesh) {
      res->Morph2(mesh, 0, i0, 0, i1, w);
      // Normals and bounding box are derived from the vertices and must be rebuilt after each
      // morph.
      mesh->CalcTriNormal();
      mesh->CalcBoundingBox();
    }
  } else if (t.m_modeltype == JQMTXDoorActProps::kBricks) {
    const int32_t keys = t.m_trans.m_pArray ? t.m_trans.m_nCount : 0;
    ForEachBrick(t, [&](VKBrick *b, int32_t first) {
      // A brick that came into being after the activation may lie beyond
      // the keys; it is left where it is.
      if (first + i1 >= keys || first + i0 < 0) return;
      const VKVect &a = t.m_trans[first + i0], &c = t.m_trans[first + i1];
      // Weights 0 and 1 take the key itself, so a door at rest stands exactly on it without
      // rounding from the blend.
      const VKVect p = w == 0.0f ? a : w == 1.0f ? c : a + (c - a) * w;
      VKVect &at = b->mtx.m_Value.t;
      at.x = p.x, at.y = p.y, at.z = p.z;
      b->InvalidatePos();
    });
    if (owner) owner->InvalidatePos();
  }
}
