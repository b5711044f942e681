// The Generalissimo: its volleys, the split into decoys and their drawing,
// rams on decoys and on the body, the hunt and its lunge, the death and the
// movie, deactivation, its blasts, the pain controller and the refusals.
#include "GAME/levels/hangingwater/qvgeneralissimo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/statetrace.h"
#include "GAME/fx/qvservice.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkprim.h"
#include "generalstest.h"

namespace {
namespace qvgeneralissimo_test {

using namespace generalstest;

// The Generalissimo 20 (act 21) at the origin with its body sphere (group
// 0x40000, handler 21) and a first child 25, the weapon slot 30 (a blast
// act 31, hidden) in front of it, the player at (0, 0, pz), the stage
// store and the sound manager, the movie act 50.
std::string Arena(float pz, const std::string &extra = "") {
  return World(Player(0, 0, pz) + StageAndSound() +
               "  child QVGeneralissimo 20\n    flags 0x12\n"
               "    prop VKModel.m_3dModelID resource GMDL \"boss\" \"\"\n"
               "    prop VKSkeletonModel.m_idSkel resource SKEL \"boss\" \"\"\n" +
               Sphere(2.0f, 0, 0x40000, 21) +
               "    act QVGeneralissimoAct 21\n      flags 0x2\n      prop QVGeneralissimoAct.m_targetid id 10\n"
               "      prop QVGeneralissimoAct.m_weaponid id 30\n      prop QVGeneralissimoAct.m_movieid id 50\n"
               "    end\n    child VKBrick 25\n      flags 0x12\n    end\n  end\n"
               "  child VKBrick 30\n    flags 0x110\n    prop VKBrick.mtx at 0 0 3\n" +
               Sphere(0.5f, 0x10, 0) + "    act QVGeneralissimosBlastAct 31\n      flags 0x0\n    end\n  end\n" +
               extra + MarkAct(50, "movie"));
}

class Generalissimo : public BossGame {
 protected:
  QVGeneralissimoAct *A() { return Obj<QVGeneralissimoAct>(21); }
  QVStageProcess *Stage() { return Obj<QVStageProcess>(61); }
  // The blasts under the world root: all, and those that collide.
  std::vector<VKBrick *> Blasts() {
    std::vector<VKBrick *> out;
    for (VKBrick *b = vkGame.GetRoot()->GetFirstChild(); b; b = b->GetNext())
      if (b->GetID() >= VKBase::m_nStaticObjNum && TRFirstActOf(b, QVGeneralissimosBlastActFactoryInstance.m_nType) &&
          !(b->m_nFlags & VKF_DELETE))
        out.push_back(b);
    return out;
  }
  // Runs frames until the act's state is s (at most `limit`); false if not.
  bool RunTo(int s, int limit = 2000) {
    for (int f = 0; f < limit && A()->m_state != s; f++) Frame();
    return A()->m_state == s;
  }
  // The level started and its first frame run.
  void Start(const std::string &level) {
    Play(level);
    Frame();
  }
  // A ram of the player's ramming sphere on a primitive of the boss.
  void Ram(VKPrim *on) {
    VKBrick *pl = Obj<VKBrick>(10);
    VKColiInfo ci = Contact(pl, pl->GetFirstPrim(), Obj<VKBrick>(20), on, VKVect{0, 0, 2, 0}, VKVect{0, 0, 1, 0});
    A()->OnAutoCollision(&ci, 2);
  }
  void Speed(float v) { trZuvoAct->m_v = VKVect{0, 0, v, 0}; }
};

// Before the player has control it hovers; from 64 frames on it fires a
// blast from the slot's place every 16 to 47 frames, with the launch sound
// (entry 8) on each.
TEST_F(Generalissimo, VolleysAreSixteenToFortySevenFramesApart) {
  Start(Arena(60));
  Fill();
  EXPECT_EQ(A()->m_hp, 5.0f);
  std::vector<int> shots;
  size_t seen = 0;
  for (int f = 0; f < 600; f++) {
    Frame();
    std::vector<VKBrick *> b = Blasts();
    if (b.size() > seen) shots.push_back(TRExecFrame());
    seen = b.size() > seen ? b.size() : seen;
    if (b.size() < seen) seen = b.size();
  }
  ASSERT_GE(shots.size(), 8u);
  EXPECT_GE(shots[0], 64);
  for (size_t i = 1; i < shots.size(); i++) {
    EXPECT_GE(shots[i] - shots[i - 1], 16) << i;
    EXPECT_LE(shots[i] - shots[i - 1], 47) << i;
  }
  EXPECT_EQ(sound.Count(8), (int)shots.size());
  EXPECT_EQ(A()->m_state, QVGeneralissimoAct::VOLLEY);
}

// Without control the wait goes on; the stage store's m_state0 makes the
// volley rapid (4..7 frames).
TEST_F(Generalissimo, WaitsForControlAndRapidFire) {
  Start(Arena(60));
  trZuvoAct->m_flags &= ~(uint64_t)1;
  for (int f = 0; f < 100; f++) Frame();
  EXPECT_EQ(A()->m_state, QVGeneralissimoAct::WAIT);
  trZuvoAct->m_flags |= 1;
  Stage()->m_state0 = 1;
  ASSERT_TRUE(RunTo(QVGeneralissimoAct::VOLLEY));
  for (int f = 0; f < 40; f++) {
    Frame();
    const int32_t left = (int32_t)(A()->m_ad - (uint32_t)TRExecFrame());
    EXPECT_LE(left, 7);
  }
}

// m_state4 set: the next shot ends the volley, the split follows in the
// next frame (falling into the fade-in); two images fade in
// (transparency 1 down by 0.01 a frame), their spheres rammable; then each
// shot is one colliding blast and one harmless blast per image.
TEST_F(Generalissimo, SplitAtTheNextShotAndTripleFire) {
  Start(Arena(60));
  ASSERT_TRUE(RunTo(QVGeneralissimoAct::VOLLEY));
  Frame();
  Stage()->m_state4 = 1;
  const uint32_t next = A()->m_ad;
  ASSERT_TRUE(RunTo(QVGeneralissimoAct::FADEIN));
  EXPECT_EQ((uint32_t)TRExecFrame(), next + 1);
  QVGeneralissimoAct *a = A();
  EXPECT_EQ(a->m_mirror, 1);
  EXPECT_EQ(a->m_mirrorstate[0], 1);
  EXPECT_EQ(a->m_mirrorstate[1], 1);
  for (int i = 0; i < 2; i++) {
    ASSERT_NE(a->m_sphere[i], nullptr);
    EXPECT_EQ((int32_t)a->m_sphere[i]->m_SensorGroup, 0x80000);
    for (int k = 0; k < 3; k++) {
      const float c = (&a->m_vmirror[i].x)[k];
      EXPECT_GE(std::fabs(c), 4.0f);
      EXPECT_LT(std::fabs(c), 8.0f);
    }
  }
  EXPECT_NEAR(a->m_mirrortransparency, 0.99f, 1e-6f);
  Frame();
  EXPECT_NEAR(a->m_mirrortransparency, 0.98f, 1e-5f);
  ASSERT_TRUE(RunTo(QVGeneralissimoAct::TRIPLE, 120));
  EXPECT_EQ(a->m_mirrorstate[0], 2);
  EXPECT_EQ(a->m_mirrortransparency, 0.0f);
  // The spheres sit on the images (in the owner's frame).
  Frame();
  VKMatrix w = Obj<VKBrick>(20)->GetAbsMatrix();
  VKVect c;
  w.Trf3x3(a->m_sphere[0]->c.m_Value, c);
  EXPECT_NEAR(c.x, a->m_vmirror[0].x, 1e-3f);
  // The next shot: three blasts, one of them colliding.
  for (VKBrick *b : Blasts()) b->SetFlag(VKF_DELETE);
  Frame();
  const uint32_t shot = a->m_ad;
  while ((uint32_t)TRExecFrame() < shot) Frame();
  std::vector<VKBrick *> b = Blasts();
  ASSERT_EQ(b.size(), 3u);
  int colliding = 0;
  for (VKBrick *x : b) colliding += (x->m_nFlags & VKF_AUTOCOLLI) ? 1 : 0;
  EXPECT_EQ(colliding, 1);
}

// Drawing the decoys: the posed mesh drawn with each image's cloned
// materials at the images' transparency, then again as itself; afterwards
// the mesh has its own materials back, opaque, and the render bit is clear.
TEST_F(Generalissimo, DecoysAreTheMeshDrawnAgainWithClonedMaterials) {
  Start(Arena(60));
  QVGeneralissimoAct *a = A();
  auto *g = Obj<QVGeneralissimo>(20);
  VKMesh *mesh = g->GetMesh();
  ASSERT_NE(mesh, nullptr);
  ASSERT_GE(mesh->m_nNumMaterial, 1);
  ASSERT_NE(a->m_cachenew[0], nullptr);
  EXPECT_NE(a->m_cachenew[0][0].GetID(), mesh->m_idMats[0].GetID());
  EXPECT_NE(a->m_cachenew[0][0].GetID(), a->m_cachenew[1][0].GetID());
  ASSERT_TRUE(RunTo(QVGeneralissimoAct::VOLLEY));
  Stage()->m_state4 = 1;
  ASSERT_TRUE(RunTo(QVGeneralissimoAct::FADEIN));
  for (int f = 0; f < 30; f++) Frame();
  VKMatrix m = g->GetAbsMatrix();
  g->Render(m);
  EXPECT_EQ(mesh->m_idMats, a->m_cacheold);
  EXPECT_EQ(mesh->GetMaterial(0)->GetTransparency(), 0.0f);
  EXPECT_EQ((int32_t)g->m_RenderSetting & 0x2000000, 0);
  auto *clone = static_cast<VKMaterial *>(a->m_cachenew[1][0].GetRes());
  EXPECT_NEAR(clone->GetTransparency(), a->m_mirrortransparency, 1e-6f);
  // Deactivated: the materials are the mesh's own, the phase over, the
  // spheres out of every group.
  a->Deactivate(0);
  EXPECT_EQ(a->m_mirror, 0);
  EXPECT_EQ(a->m_cacheold, nullptr);
  EXPECT_EQ(a->m_cachenew[0], nullptr);
  EXPECT_EQ((int32_t)a->m_sphere[0]->m_SensorGroup, 0);
  EXPECT_EQ((int32_t)a->m_sphere[1]->m_SensorGroup, 0);
  g->Render(m);  // drawn once, as itself
  Frame();
}

// Rams in the decoy phase: a decoy rammed costs the player 2 and goes; the
// body rammed by a player faster than 0.5 wounds it (at most every 8
// frames) and dispels the other decoy; the hunt starts at the next shot.
TEST_F(Generalissimo, RamsOnDecoysAndOnTheBody) {
  Start(Arena(60));
  ASSERT_TRUE(RunTo(QVGeneralissimoAct::VOLLEY));
  Stage()->m_state4 = 1;
  ASSERT_TRUE(RunTo(QVGeneralissimoAct::FADEIN));
  QVGeneralissimoAct *a = A();
  Take();
  Speed(0.2f);
  Ram(a->m_sphere[1]);
  EXPECT_EQ(a->m_mirrorstate[1], 0);
  EXPECT_EQ((int32_t)a->m_sphere[1]->m_SensorGroup, 0);
  EXPECT_NE(Take().find("player message 'DAMG' args 2 ("), std::string::npos);
  // A slow player neither wounds nor is hurt.
  VKPrim *body = Obj<VKBrick>(20)->GetFirstPrim();
  Speed(0.5f);
  Ram(body);
  EXPECT_EQ(a->m_hp, 5.0f);
  Speed(0.6f);
  Ram(body);
  EXPECT_EQ(a->m_hp, 4.0f);
  EXPECT_EQ(a->m_mirror, 0);
  EXPECT_EQ(a->m_mirrorstate[0], 0);
  const std::string lines = Take();
  EXPECT_NE(lines.find("player message 'STOP'"), std::string::npos) << lines;
  EXPECT_NE(lines.find("QVGeneralissimoAct 21 wounded, hp 4"), std::string::npos) << lines;
  // Within 8 frames a second ram does not count.
  Ram(body);
  EXPECT_EQ(a->m_hp, 4.0f);
  ASSERT_TRUE(RunTo(QVGeneralissimoAct::HUNT, 200));
  EXPECT_EQ(a->m_dizzy, -1);
}

// The end of the fade-in makes both images solid, also a decoy rammed
// while it faded in: it comes back, is drawn and fires its harmless blast,
// but its sphere stays out of every group.
TEST_F(Generalissimo, FadeInEndMakesBothImagesSolid) {
  Start(Arena(60));
  ASSERT_TRUE(RunTo(QVGeneralissimoAct::VOLLEY));
  Stage()->m_state4 = 1;
  ASSERT_TRUE(RunTo(QVGeneralissimoAct::FADEIN));
  QVGeneralissimoAct *a = A();
  Speed(0.2f);
  Ram(a->m_sphere[0]);
  ASSERT_EQ(a->m_mirrorstate[0], 0);
  EXPECT_EQ(a->m_mirrorstate[1], 1);
  ASSERT_TRUE(RunTo(QVGeneralissimoAct::TRIPLE, 120));
  EXPECT_EQ(a->m_mirrorstate[0], 2);
  EXPECT_EQ(a->m_mirrorstate[1], 2);
  EXPECT_EQ((int32_t)a->m_sphere[0]->m_SensorGroup, 0);
  EXPECT_EQ((int32_t)a->m_sphere[1]->m_SensorGroup, 0x80000);
  Frame();
  for (VKBrick *b : Blasts()) b->SetFlag(VKF_DELETE);
  Frame();
  const uint32_t shot = a->m_ad;
  while ((uint32_t)TRExecFrame() < shot) Frame();
  EXPECT_EQ(Blasts().size(), 3u);
}

// The hunt: a head-on ram wounds, one from behind hurts the player
// instead; during a stun (m_state1, counted down a frame) any ram wounds.
// The fifth wound starts the death; 120 frames later the movie act runs.
TEST_F(Generalissimo, HuntRamsStunAndDeath) {
  Start(Arena(60));
  QVGeneralissimoAct *a = A();
  for (int f = 0; f < 3; f++) Frame();
  TRSetState(a, a->m_state, QVGeneralissimoAct::HUNT, "m_state");
  a->m_dizzy = -1;
  a->m_move.VZ = VKVect{0, 0, 1, 0};
  VKBrick *pl = Obj<VKBrick>(10);
  VKPrim *body = Obj<VKBrick>(20)->GetFirstPrim();
  Speed(1.0f);
  // The player faces +z like the boss: from behind.
  pl->mtx.m_Value.MakeIdentity();
  pl->mtx.m_Value.t = VKVect{0, 0, 60, 1};
  pl->InvalidatePos(0);
  Take();
  a->m_hpad = 0;
  Ram(body);
  EXPECT_EQ(a->m_hp, 5.0f);
  EXPECT_NE(Take().find("player message 'DAMG' args 2 ("), std::string::npos);
  // Stunned: a ram from behind wounds.
  Stage()->m_state1 = 3;
  a->m_hpad = 0;
  Ram(body);
  EXPECT_EQ(a->m_hp, 4.0f);
  Frame();
  EXPECT_EQ((int)Stage()->m_state1, 2);
  Stage()->m_state1 = 0;
  // Head-on (the player facing -z): wounds, unless the lunge is armed.
  pl->mtx.m_Value.vz = VKVect{0, 0, -1, 0};
  pl->mtx.m_Value.vx = VKVect{-1, 0, 0, 0};
  a->m_move.VZ = VKVect{0, 0, 1, 0};
  a->m_hpad = 0;
  a->m_charge = 1;
  Ram(body);
  EXPECT_EQ(a->m_hp, 4.0f);
  EXPECT_EQ(a->m_charge, 0);
  for (int i = 0; i < 4; i++) {
    a->m_move.VZ = VKVect{0, 0, 1, 0};
    a->m_hpad = 0;
    Ram(body);
  }
  EXPECT_EQ(a->m_hp, 0.0f);
  EXPECT_EQ(a->m_state, QVGeneralissimoAct::DYING);
  const int dead = TRExecFrame();
  Marked("movie");
  while (TRExecFrame() < dead + 119) Frame();
  EXPECT_FALSE(Marked("movie"));
  Frame();
  EXPECT_TRUE(Marked("movie"));
  for (int f = 0; f < 200; f++) Frame();
  EXPECT_FALSE(Marked("movie"));  // once
  // A wound after death lowers the points and nothing else (a ram no
  // longer reaches it).
  a->m_hpad = 0;
  Ram(body);
  EXPECT_EQ(a->m_hp, 0.0f);
  a->Hurt(1.0f);
  EXPECT_EQ(a->m_hp, -1.0f);
  EXPECT_EQ(a->m_state, QVGeneralissimoAct::DYING);
  a->OnRestore(0);
  EXPECT_EQ(a->m_hp, 5.0f);
}

// The lunge arms its bite from key 50.15 on (sound entry 4); a bite pushes
// and hurts the player and disarms it.
TEST_F(Generalissimo, LungeArmsAtItsKeyAndBites) {
  Start(Arena(15));
  Fill();
  QVGeneralissimoAct *a = A();
  Frame();
  a->m_dizzy = -1;
  TRSetState(a, a->m_state, QVGeneralissimoAct::HUNT, "m_state");
  ASSERT_TRUE(RunTo(QVGeneralissimoAct::LUNGE, 600));
  EXPECT_EQ(a->m_anim.Min, 32.0f);
  while (a->m_anim.Frame < 50.15f && a->m_state == QVGeneralissimoAct::LUNGE) {
    EXPECT_EQ(a->m_charge, 0);
    Frame();
  }
  Frame();
  EXPECT_EQ(a->m_charge, 1);
  EXPECT_GE(sound.Count(4), 1);
  VKBrick *pl = Obj<VKBrick>(10);
  VKColiInfo ci = Contact(Obj<VKBrick>(20), Obj<VKBrick>(20)->GetFirstPrim(), pl, pl->GetFirstPrim(),
                          VKVect{}, VKVect{0, 0, 1, 0});
  Take();
  a->OnAutoCollision(&ci, 1);
  EXPECT_EQ(a->m_charge, 0);
  EXPECT_EQ(a->m_move.Velocity, 0.0f);
  const std::string lines = Take();
  EXPECT_NE(lines.find("player message 12 args"), std::string::npos) << lines;
  EXPECT_NE(lines.find("player message 'DAMG' args 1 ("), std::string::npos) << lines;
}

// The blast: aimed at launch, it flies at most 64 frames; touching the
// player it hurts (1), stops it for 16 frames and bursts.
TEST_F(Generalissimo, BlastFliesSixtyFourFramesAndStopsThePlayer) {
  Start(Arena(60));
  ASSERT_TRUE(RunTo(QVGeneralissimoAct::VOLLEY));
  while (Blasts().empty()) Frame();
  VKBrick *b = Blasts()[0];
  auto *blast = TRFirstActAs<QVGeneralissimosBlastAct>(b, QVGeneralissimosBlastActFactoryInstance.m_nType);
  EXPECT_EQ(blast->m_ad, (uint32_t)TRExecFrame() + 64);
  EXPECT_GT(blast->m_move.VZ.z, 0.99f);
  const int id = b->GetID();
  for (int f = 0; f < 66; f++) Frame();
  EXPECT_EQ(VKBase::GetObj(id), nullptr);
  while (Blasts().empty()) Frame();
  b = Blasts()[0];
  blast = TRFirstActAs<QVGeneralissimosBlastAct>(b, QVGeneralissimosBlastActFactoryInstance.m_nType);
  Speed(0.7f);
  VKBrick *pl = Obj<VKBrick>(10);
  VKColiInfo ci = Contact(b, b->GetFirstPrim(), pl, pl->GetFirstPrim(), VKVect{0, 0, 50, 0}, VKVect{0, 0, 1, 0});
  Take();
  blast->OnAutoCollision(&ci, 1);
  EXPECT_EQ(trZuvoAct->m_v.GetLength(), 0.0f);
  EXPECT_EQ(trZuvoAct->m_nNoAccel, 16);
  EXPECT_TRUE(b->m_nFlags & VKF_DELETE);
  EXPECT_NE(Take().find("player message 'DAMG' args 1 ("), std::string::npos);
}

// The pain controller: full strength for the duration, a quarter of it
// half-way through the fade, none after; without a fade it stops at once.
// The brick does not move and the swim loop stays at its first key.
TEST_F(Generalissimo, PainFadesAsTheSquareOfItsTime) {
  Play(World(Player(0, 0, 60) +
             "  child VKSkeletonModel 70\n    flags 0x12\n    prop VKBrick.mtx at 5 6 7\n"
             "    prop VKModel.m_3dModelID resource GMDL \"boss\" \"\"\n"
             "    prop VKSkeletonModel.m_idSkel resource SKEL \"boss\" \"\"\n"
             "    act KWGeneralissimoAct 71\n      flags 0x2\n      prop KWGeneralissimoAct.m_strength real 1\n"
             "    end\n  end\n"));
  auto *k = Obj<KWGeneralissimoAct>(71);
  ASSERT_TRUE(k->IsOnFlag(VKF_ACTIVE));
  const uint32_t ad = k->m_ad;
  struct Case {
    int dur, fade;
    uint32_t at;
    float want;
  } cases[] = {{200, 100, 0, 1.0f},   {200, 100, 200, 1.0f}, {200, 100, 250, 0.25f},
               {200, 100, 300, 0.0f}, {200, 100, 900, 0.0f}, {200, 0, 200, 1.0f},
               {200, 0, 201, 0.0f},   {200, -5, 201, 0.0f},  {200, -5, 10, 1.0f}};
  for (const Case &c : cases) {
    k->m_painduration = c.dur;
    k->m_painfadeduration = c.fade;
    EXPECT_NEAR(k->Pain(ad + c.at), c.want, 1e-6f) << c.dur << " " << c.fade << " " << c.at;
  }
  k->m_painduration = 200;
  k->m_painfadeduration = 100;
  for (int f = 0; f < 60; f++) Frame();
  VKVect t = Obj<VKBrick>(70)->GetAbsMatrix().t;
  EXPECT_NEAR(t.x, 5.0f, 1e-5f);
  EXPECT_NEAR(t.y, 6.0f, 1e-5f);
  EXPECT_NEAR(t.z, 7.0f, 1e-5f);
  EXPECT_EQ(k->m_anim.Frame, 65.0f);
}

// On a plain brick or a skeleton model without bones: one line, off.
TEST_F(Generalissimo, Refusals) {
  Play(World("  child VKBrick 80\n    flags 0x12\n    act QVGeneralissimoAct 81\n      flags 0x2\n    end\n"
             "    act KWGeneralissimoAct 82\n      flags 0x2\n    end\n  end\n"
             "  child QVGeneralissimo 83\n    flags 0x12\n    act QVGeneralissimoAct 84\n      flags 0x2\n"
             "    end\n  end\n"));
  Frame();
  Frame();
  const std::string lines = Take();
  EXPECT_NE(lines.find("game: QVGeneralissimoAct 81: not on a skeleton model: deactivated"), std::string::npos)
      << lines;
  EXPECT_NE(lines.find("game: KWGeneralissimoAct 82: not on a skeleton model: deactivated"), std::string::npos);
  EXPECT_NE(lines.find("game: QVGeneralissimoAct 84: skeleton model without bones: deactivated"),
            std::string::npos);
  // The brick draws itself without a controller.
  VKMatrix m = Obj<VKBrick>(83)->GetAbsMatrix();
  Obj<QVGeneralissimo>(83)->Render(m);
}

}  // namespace qvgeneralissimo_test
}  // namespace
