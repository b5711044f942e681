// The container line and its unloader.
#include "GAME/levels/sunkencity/crcont.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/levelscript.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vkmtxani.h"
#include "VK/vksfx.h"
#include "VK/vksound.h"

// Moves containers round a looping path and lets a station empty them one at a time. Each
// JQCRContAct advances its own m_Time while running; the one that enters the push zone takes
// charge and moves its linked containers at its own speed. JQUnloader picks a container by
// distance, hides and stops it, and hands it back empty after it has been activated again. The two
// classes meet in hideme, unhideme, stopall, startall and m_filled, and in the low two bits of
// gamestatep->m_flags, which must read 1 for the line to move.
JQCRContActFactory JQCRContActFactoryInstance("JQCRContAct", TRActor::Factory, &VKGoPathFactoryInstance);
JQUnloaderFactory JQUnloaderFactoryInstance("JQUnloader", VKModel::Factory);

VK_REGISTER_FIELDS(JQCRContAct, JQ_CRCONT_FIELDS)

VK_REGISTER_TEMPLATE_FIELDS(JQUnloader, JQ_UNLOADER_FIELDS)
VK_PROP_TEMPLATE_FLAGS(JQUnloader, VKPropID, m_grabbed, 4)
VK_REGISTER_TEMPLATE_FIELDS(JQUnloader, JQ_UNLOADER_SFX_FIELDS)

JQCRContActProps::JQCRContActProps() { JQ_CRCONT_FIELDS(VK_FIELD_DEFAULT) }
JQCRContAct::JQCRContAct() { JQ_CRCONT_FIELDS(VK_FIELD_DEFAULT) }
JQUnloaderProps::JQUnloaderProps() { JQ_UNLOADER_SFX_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQCRContAct::GetActFactory() { return &JQCRContActFactoryInstance; }
VKActFactory *JQUnloader::GetActFactory() { return &JQUnloaderFactoryInstance; }

int32_t crcontid = 0;
VKVect crcontpos[3];

namespace {

constexpr int32_t kHide = VKF_HIDDEN | VKF_NOSEARCH;

// The low two bits of the game state's flags say the line may run.
bool LineRuns() { return gamestatep && ((int32_t)gamestatep->m_flags & 3) == 1; }

void Hide(VKBase *b, bool hide) {
  if (!b) return;
  if (hide)
    b->SetFlag(kHide);
  else
    b->ClrFlag(kHide);
}

VKModel *FirstModelChild(VKBrick *b) {
  for (VKBrick *c = b ? b->GetFirstChild() : nullptr; c; c = c->GetNext())
    if (c->IsDerivedFrom(VKModelFactoryInstance.m_nType)) return static_cast<VKModel *>(c);
  return nullptr;
}

JQCRContAct *ContainerActOf(VKBrick *b) {
  return static_cast<JQCRContAct *>(FindParentAction(b, JQCRContActFactoryInstance.m_nType));
}

}  // namespace

// --- JQCRContAct --------------------------------------------------------------------------

VKModel *JQCRContAct::Container() const { return FirstModelChild(GetOwner()); }

void JQCRContAct::hideme() {
  VKModel *m = Container();
  if (!m) return;
  Hide(m, true);
  for (VKBrick *c = m->GetFirstChild(); c; c = c->GetNext()) Hide(c, true);
}

// The model itself shows either way, but its children, the load, show only when m_filled is 1. Set
// m_filled before the call, since a later change is not seen until the next one.
void JQCRContAct::unhideme() {
  VKModel *m = Container();
  if (!m) return;
  Hide(m, false);
  for (VKBrick *c = m->GetFirstChild(); c; c = c->GetNext()) Hide(c, m_filled != 1);
}

// Changes states only; each m_speed stays as it is until a container's own Execute deals with it.
// A link that resolves to null is skipped.
void JQCRContAct::SetAll(int32_t state) {
  TRSetState(this, m_state, state, "m_state");
  if (JQCRContAct *o = m_o1) TRSetState(o, o->m_state, state, "m_state");
  if (JQCRContAct *o = m_o2) TRSetState(o, o->m_state, state, "m_state");
}

void JQCRContAct::stopall() { SetAll(STOPPED); }
void JQCRContAct::startall() { SetAll(RUNNING); }

void JQCRContAct::OnActivate() {
  VKGoPath::OnActivate();
  m_o1 = TRActAs<JQCRContAct>(m_c1, JQCRContActFactoryInstance.m_nType);
  m_o2 = TRActAs<JQCRContAct>(m_c2, JQCRContActFactoryInstance.m_nType);
  TRSetState(this, m_state, RUNNING, "m_state");
  VKSound *sound = nullptr;
  for (VKBrick *c = GetOwner() ? GetOwner()->GetFirstChild() : nullptr; c && !sound; c = c->GetNext())
    if (c->IsDerivedFrom(VKSoundFactoryInstance.m_nType)) sound = static_cast<VKSound *>(c);
  m_sfx = sound;
  if (VKGetPath(m_idPath)) Step();
  // The path parameter decides the starting load: a container at 0.28 starts full, one at 0.6
  // starts empty. unhideme reads the result, so it comes after.
  m_filled = m_Time < 0.4f ? 1 : 0;
  unhideme();
  m_myid = crcontid < 2 ? crcontid : 2;
  crcontid += 1;
  if (GetOwner()) crcontpos[m_myid] = TRWorldPos(GetOwner());
}

void JQCRContAct::OnDeactivate() { crcontid = 0; }

void JQCRContAct::Execute() {
  VKBrick *owner = GetOwner();
  if (!LineRuns() || !VKGetPath(m_idPath) || !owner) return;
  const float snap = 0.05f * m_fTimeDelta;
  switch (m_state) {
    case RUNNING:
      // m_Time is tested before it moves. From 0.255 a step of 0.01 gives 0.265, which the next
      // frame finds inside the default zone. That zone is 0.04 wide, so a frame's step has to stay
      // shorter than that or a container could jump across it.
      if (m_b0 < m_Time && m_Time < m_b1) {
        TRSetState(this, m_state, INZONE, "m_state");
        // HELD has no case of its own in this switch, so the linked containers stop advancing
        // themselves and move only when this one adds to their m_Time.
        for (JQCRContAct *o : {m_o1.Get(), m_o2.Get()})
          if (o) {
            TRSetState(o, o->m_state, HELD, "m_state");
            o->m_speed = 0;
          }
        gamestatep->m_beuszik = owner->GetID();
        gamestatep->m_flags = (int32_t)gamestatep->m_flags | 0x20;
        m_speed = 0;
      } else {
        AIMER(m_fTimeDelta, m_speed, 16, snap);
        m_Time += m_speed;
      }
      break;
    case INZONE:
      // A parameter equal to m_b1 still counts as inside. In the frame that leaves, the speed is
      // not eased but applied once more below, and RUNNING picks it up from there.
      if (m_b1 < m_Time) {
        SetAll(RUNNING);
        gamestatep->m_beuszik = 0;
        gamestatep->m_flags = (int32_t)gamestatep->m_flags & ~0x20;
        if (taskmanp) taskmanp->TaskDone(2, -1);
        TRTrace("JQCRContAct %d leaves the zone", (int)m_nID);
      } else {
        AIMER(m_push == 1 ? m_fTimeDelta : 0.0f, m_speed, 8, snap);
      }
      m_Time += m_speed;
      for (JQCRContAct *o : {m_o1.Get(), m_o2.Get()})
        if (o) {
          // The same step for the linked containers keeps their spacing on the path. They take the
          // speed too, so their sounds follow it and they carry on from it once the line is free.
          o->m_Time += m_speed;
          o->m_speed = m_speed;
        }
      break;
    case STOPPED:
      m_speed = 0;
      break;
    default:
      break;
  }
  if (VKSound *s = m_sfx) {
    const bool playing = vkSoundSystem && s->m_hSfx && vkSoundSystem->IsPlaying(s->m_hSfx);
    if (m_speed == 0.0f && playing)
      s->StopSound();
    else if (m_speed != 0.0f && !playing)
      s->PlaySound(1);
  }
  if (m_Time > 1.0f) {
    // Subtracting keeps the overshoot: 1.003 becomes 0.003. A held container can wrap here too,
    // because its m_Time is advanced from outside.
    m_Time -= 1.0f;
    m_filled = 1;
    unhideme();
  }
  Step();
  // A push counts for one executed frame only; the next touch has to set it again.
  m_push = 0;
  crcontpos[m_myid] = TRWorldPos(owner);
}

void JQCRContAct::OnAutoCollision(VKColiInfo *ci, int side) {
  if (m_state != INZONE || side != 2 || !ci || !gamestatep) return;
  if (((int32_t)gamestatep->m_flags & 0x18) != 0x18) return;
  TRActor *actor = FindActor(ci->attack.brick);
  if (!actor || actor->m_Type != 0) return;
  // The slot holds the position from the container's last executed frame. With the container at
  // 100 the contact has to be below 86; exactly 86 is refused.
  if (!(ci->attack.cpos.z < crcontpos[m_myid].z - 14.0f)) return;
  if (!m_push) TRTrace("JQCRContAct %d pushed", (int)m_nID);
  m_push = 1;
}

// --- JQUnloader ---------------------------------------------------------------------------

void JQUnloader::ShowLoad(bool show) {
  const auto &t = VKTemplateOf<JQUnloaderProps>(this, JQUnloaderFactoryInstance);
  for (int32_t i = 0; i < t.m_cmodellist.m_nCount; i++) Hide(TRBrickOf(TRListId(t.m_cmodellist, i)), !show);
}

// True comes back only from the call that starts the sound, so Execute can ask in each frame and
// tie a one-time action to the answer.
bool JQUnloader::PlayOnce(int n, int loop) {
  VKSound *s = m_sounds[n - 1];
  if (!s || m_played[n - 1]) return false;
  m_played[n - 1] = 1;
  s->PlaySound(loop);
  TRTrace("JQUnloader %d sound %d", (int)m_nID, n);
  return true;
}

void JQUnloader::OnActivate() {
  const auto &t = VKTemplateOf<JQUnloaderProps>(this, JQUnloaderFactoryInstance);
  // Measured once per activation, so the station's own movement during the animation does not
  // shift the point containers are compared with.
  m_mycont = TRBrickOf(TRListId(t.m_cmodellist, 0));
  if (VKBrick *c = m_mycont) m_cpos = TRWorldPos(c);
  if (trZuvoAct) trZuvoAct->m_SonarType = 2;
  VKBrick *c = GetOwner() ? GetOwner()->GetFirstChild() : nullptr;
  // Sound n is the nth sound child, so removing or reordering children renumbers the later ones.
  // When they run out, c stays null and the remaining slots become null, which PlayOnce skips.
  for (int i = 0; i < kSounds; i++) {
    while (c && !c->IsDerivedFrom(VKSoundFactoryInstance.m_nType)) c = c->GetNext();
    m_sounds[i] = static_cast<VKSound *>(c);
    if (c) c = c->GetNext();
    m_played[i] = 0;
  }
}

void JQUnloader::Execute() {
  auto *t = TRTemplateAs<JQUnloaderProps>(this, JQUnloaderFactoryInstance);
  VKBrick *owner = GetOwner();
  if (!t || !owner) return;
  auto *anim = static_cast<VKMtxAnim *>(FindParentAction(owner, VKMtxAnimFactoryInstance.m_nType));
  VKAct *activator = TRActOf(t->m_activator);
  switch (t->m_state) {
    case 0:
      for (int32_t i = 0; i < t->m_extcm.m_nCount; i++) {
        VKBrick *b = TRBrickOf(TRListId(t->m_extcm, i));
        VKModel *model = FirstModelChild(b);
        // The container handed back last still stands within reach, so without the m_lastgrabbed
        // test it would be taken again at once.
        if (!b || !model || model->GetID() == m_lastgrabbed || !anim) continue;
        if ((TRWorldPos(b) - m_cpos).GetLength2() >= 0.5f) continue;
        t->m_grabbed = model->GetID();
        ShowLoad(true);
        if (JQCRContAct *cont = ContainerActOf(b)) {
          cont->hideme();
          cont->stopall();
        }
        anim->Activate(1);
        TRSetState(this, t->m_state, 1, "m_state");
        // Bit 2 turns the low two bits from 1 into 3, so LineRuns fails and the containers'
        // Execute returns early until case 2 clears it.
        if (gamestatep) gamestatep->m_flags = (int32_t)gamestatep->m_flags | 2;
        TRResidentOwner(owner, true);
        TRTrace("JQUnloader %d takes %d", (int)m_nID, (int)model->GetID());
        break;
      }
      break;
    case 1: {
      // Without an animation the time counts as 1, past the default m_sfx5 of 0.96, so unloading
      // ends in its first frame.
      float time = anim ? anim->WhatTimeisit() : 1.0f;
      PlayOnce(1, 0);
      PlayOnce(2, 1);
      if (t->m_sfx1 < time) PlayOnce(6, 0);
      if (t->m_sfx2 < time) PlayOnce(5, 0);
      if (t->m_sfx3 < time) PlayOnce(7, 0);
      if (t->m_sfx4 < time && PlayOnce(4, 0) && activator) activator->Activate(1);
      if (anim && vkpGame && vkpGame->CheckSkipMovie()) {
        // Lands just past the end mark, 0.96 + 0.01 = 0.97 by default, so the test below ends the
        // run in this same frame. The timed sounds above saw the old time, so those not yet due
        // stay silent, and the activator is started here if it is not already active.
        time = t->m_sfx5 + 0.01f;
        anim->SetTime(time);
        if (activator && !activator->IsOnFlag(VKF_ACTIVE)) activator->Activate(1);
      }
      if (t->m_sfx5 < time) {
        // Stored in the template before the act switches off, so the next activation enters case 2
        // and does not start over.
        TRSetState(this, t->m_state, 2, "m_state");
        if (VKSound *s2 = m_sounds[1]) s2->StopSound();
        PlayOnce(3, 0);
        Deactivate(1);
      }
      break;
    }
    case 2:
      if (t->m_grabbed == 0) {
        TRSetState(this, t->m_state, 0, "m_state");
      } else {
        VKBrick *model = TRBrickOf(t->m_grabbed);
        if (model) {
          if (JQCRContAct *cont = ContainerActOf(model)) {
            // Emptied before unhideme, so the container reappears without its load.
            cont->m_filled = 0;
            cont->unhideme();
            m_lastgrabbed = t->m_grabbed;
            t->m_grabbed = 0;
            cont->startall();
          } else {
            m_lastgrabbed = t->m_grabbed;
            t->m_grabbed = 0;
          }
        }
        ShowLoad(false);
        if (gamestatep) gamestatep->m_flags = (int32_t)gamestatep->m_flags & ~2;
        TRResidentOwner(owner, false);
        TRSetState(this, t->m_state, 0, "m_state");
      }
      for (int32_t &p : m_played) p = 0;
      break;
    default:
      break;
  }
}
