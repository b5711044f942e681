// The scene kit of the sea-life controller tests: a code-built world with
// a camera (Effects), a player brick with a control act whose messages are
// kept, group bricks with a prototype model and sprite, and a sonar sender.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GAME/player/ctrl.h"
#include "GAME/core/gamemsg.h"
#include "GAME/effecttest.h"
#include "GAME/core/trutil.h"
#include "VK/vk3dsprite.h"
#include "VK/vkhandle.h"
#include "VK/vkprim.h"
#include "support/acts/playerstub.h"

namespace sea {

// What reached the player brick.
struct Sent {
  int32_t code;
  float w0, w1;
  int32_t i1;
  VKBase *obj;
};
inline std::vector<Sent> g_sent;
// Senders give one word, except message 23 (the model and the carry count).
inline int32_t Capture(VKBrick *, int32_t code, float *args) {
  const bool two = args && code == TRMSG_CARRY;
  g_sent.push_back(Sent{code, args ? args[0] : 0, two ? args[1] : 0, two ? VKArgGetInt(args[1]) : 0,
                        two ? VKArgGetObj(args[0]) : nullptr});
  return 0;
}
inline int Count(int32_t code) {
  int n = 0;
  for (const Sent &s : g_sent) n += s.code == code;
  return n;
}

inline VKBox Box(float x0, float y0, float z0, float x1, float y1, float z1) {
  VKBox b;
  b.minx = x0, b.miny = y0, b.minz = z0, b.maxx = x1, b.maxy = y1, b.maxz = z1;
  return b;
}

inline VKPrimSphere *Sphere(VKBrick *b, float r, int32_t attack, int32_t sensor) {
  auto *s = new VKPrimSphere;
  s->r = r;
  s->m_AttackGroup = attack;
  s->m_SensorGroup = sensor;
  b->AddClonePrim(s);
  b->CalcPrimGroups();
  return s;
}

inline VKVect WorldOf(VKBrick *b) {
  const VKVect &t = b->GetAbsMatrix().t;
  return VKVect{t.x, t.y, t.z, 0};
}

class Population : public Effects {
 protected:
  void SetUp() override {
    Effects::SetUp();
    game->SetFlag(VKGAME_FIXEDSTEP);
    mesh = GridMesh(1);
    g_sent.clear();
  }
  void TearDown() override {
    trZuvo = nullptr;
    trZuvoAct = nullptr;
    Effects::TearDown();
  }
  // The group brick at (x, y, z) with its template, a prototype model with
  // a small sensor sphere (charge and touch groups) and its sprite below it.
  template <class Ref, class RefProps>
  Ref *GroupBrick(VKBrickFactory *f, std::unique_ptr<RefProps> &tp, float x, float y, float z, int32_t number,
                  VKBox box) {
    auto *g = Add(static_cast<Ref *>(f->Create()), nullptr, x, y, z);
    g->SetFlag(VKF_ACTIVE);
    tp = std::make_unique<RefProps>();
    tp->m_nType = f->m_nType;
    tp->m_Number = number;
    tp->m_Box = box;
    tp->mtx.m_Value.MakeIdentity();
    tp->mtx.m_Value.t = V(x, y, z);
    g->SetProps(tp.get());
    proto = Add(new VKModel, g);
    proto->SetMesh(mesh);
    Sphere(proto, 0.2f, 0, 0x180010);
    sprite = Add(new VK3dSprite, g);
    return g;
  }
  // The player: a creature brick at p with a charge sphere of radius r on
  // its model, its main act a control act with the songs word.
  void Player(VKVect p, float r, int32_t songs) {
    player = Add(new TRActor, nullptr, p.x, p.y, p.z);
    player->SetFlag(VKF_ACTIVE);
    VKModel *m = Add(new VKModel, player);
    Sphere(m, r, 0x80000, 0);
    auto *pl = AddAct(new VKTestPlayer, player);
    pl->m_SongsFriends = songs;
    pl->prop = &config;
    player->m_pMainAct = pl;
    player->SetMessageHandler(Capture);
    trZuvo = player;
    trZuvoAct = pl;
  }
  void Seek(float x, float y, float z) {
    player->mtx.m_Value.t = V(x, y, z);
    player->InvalidatePos(0);
  }
  // A 'SONR' on brick b along dir.
  void Sonar(VKBrick *b, VKVect dir) {
    float w[TRSONR_WORDS] = {};
    w[TRSONR_POWER] = 2;
    VKArgSetObj(w[TRSONR_SHOOTER], player);
    VKArgSetObj(w[TRSONR_TARGET], b);
    w[12] = dir.x, w[13] = dir.y, w[14] = dir.z;
    EXPECT_EQ(b->Message(TRMSG_SONR, w), 0);
  }

  int32_t mesh = 0;
  VKModel *proto = nullptr;
  VK3dSprite *sprite = nullptr;
  TRActor *player = nullptr;
  DolphConfigProps config;
};

}  // namespace sea
