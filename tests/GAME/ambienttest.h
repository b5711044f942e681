// Shared set-up of the ambient-creature tests: the effect fixture's world
// and camera, a player brick (a creature brick with a handler that logs its
// messages) published as the player, and the level's source creature: a
// model with an animation act and an impostor sprite under an owner brick.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "GAME/player/ctrl.h"
#include "GAME/effecttest.h"
#include "GAME/core/trutil.h"
#include "VK/vk3dsprite.h"
#include "VK/vkcoli.h"
#include "VK/vkhandle.h"
#include "VK/vkmorani.h"

// Level text of the source creature under an owner: the model 61 (the
// player fixture's dolphin mesh, with `prims` inside) and its animation act
// 62, and the impostor sprite 63.
inline std::string SourceCreature(const std::string &prims = "") {
  return "    child VKModel 61\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      act VKMorphAnim 62\n        flags 0x0\n        prop VKMorphAnim.m_Speed real 1\n"
         "      end\n" +
         prims +
         "    end\n"
         "    child VK3dSprite 63\n      flags 0x12\n"
         "      prop VK3dSprite.m_MaterialID resource GMAT \"dolphin\" \"\"\n    end\n";
}

// The messages a player brick with the handler RecordMessage received:
// code and first argument word.
inline std::vector<std::pair<int32_t, float>> &PlayerMessages() {
  static std::vector<std::pair<int32_t, float>> log;
  return log;
}
inline int32_t RecordMessage(VKBrick *, int32_t code, float *args) {
  PlayerMessages().emplace_back(code, args ? args[0] : 0.0f);
  return 0;
}

class Ambient : public Effects {
 protected:

  void SetUp() override {
    Effects::SetUp();
    game->m_idActualCamera = camera->GetID();
    mesh = GridMesh(1);  // 1 unit wide
    savedPlayer = trZuvo;
    savedAct = trZuvoAct;
    player = Add(static_cast<TRActor *>(TRActor::Factory()->Create()), nullptr, 0, 0, -1000);
    player->SetMessageHandler(RecordMessage);
    trZuvo = player;
    trZuvoAct = nullptr;
    PlayerMessages().clear();
  }
  void TearDown() override {
    trZuvo = savedPlayer;
    trZuvoAct = savedAct;
    Effects::TearDown();
  }

  // The owner (of the given brick class) at a position with the source
  // model (animation act at speed 1 first) and sprite below it.
  VKBrick *Source(VKBrick *owner, float x, float y, float z) {
    Add(owner, nullptr, x, y, z);
    model = Add(new VKModel, owner);
    model->SetMesh(mesh);
    anim = AddAct(new VKMorphAnim, model);
    anim->m_Speed = 1.0f;
    sprite = Add(new VK3dSprite, owner);
    return owner;
  }
  void PlacePlayer(float x, float y, float z) {
    player->mtx.m_Value.t = V(x, y, z);
    player->InvalidatePos(0);
  }
  // A collision record with the brick as the sensor side.
  static VKColiInfo Touch(VKBrick *sensor, int32_t group) {
    VKColiInfo ci;
    ci.sensor.brick = sensor;
    ci.common_group = group;
    return ci;
  }
  static bool Attached(VKBrick *parent, VKBrick *b) {
    for (VKBrick *c = parent->GetFirstChild(); c; c = c->GetNext())
      if (c == b) return true;
    return false;
  }

  int32_t mesh = 0;
  TRActor *player = nullptr;
  VKModel *model = nullptr;
  VKMorphAnim *anim = nullptr;
  VK3dSprite *sprite = nullptr;

 private:
  VKBrick *savedPlayer = nullptr;
  DolphCtrl *savedAct = nullptr;
};
