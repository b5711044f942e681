// Shared set-up of the object-model tests: the registry loaded, the chunk
// pool ready, fresh id tables and a game object; and helpers that build level
// files with the template writer and load them.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "VK/testclasses.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"
#include "tools/lib/resourcewriter.h"
#include "tools/lib/templatewriter.h"

class ObjModel : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!aVKChunkInfoAllocator.IsLive()) VKAllocator__InitAll();
    vkObjWizard.Load();
    for (auto &e : VKBase::ObjList) e = nullptr;
    for (auto &e : VKBase::ObjListMap) e = 0;
    VKBase::m_nLoadFlags = 0;
    game = std::make_unique<VKGame>();
  }
  void TearDown() override {
    game->Stop();  // a started level's live trees go with it
    if (game->m_pMapRoot) VKBrickProps::DeleteTree(game->m_pMapRoot);
    if (game->m_pMapScreen) VKBrickProps::DeleteTree(game->m_pMapScreen);
    vkObjWizard.ReleaseMaps();
    game.reset();
  }

  std::unique_ptr<VKGame> game;
};

// A memory file over a copy of the bytes.
struct TestFile : VKMemFile {
  explicit TestFile(const std::vector<uint8_t> &data) {
    char *buf = new char[data.size() ? data.size() : 1];
    if (!data.empty()) std::memcpy(buf, data.data(), data.size());
    SetBuffer(buf, (int)data.size());
  }
};

// A level file: header, class table, then the trees the caller writes.
struct LevelWriter {
  VKClassTable classes;
  ChunkWriter trees;
  TemplateWriter t{trees, classes};

  std::vector<uint8_t> bytes(bool withClassTable = true) {
    ChunkWriter w;
    w.header("VKED", 2, 1, 12, 1);
    if (withClassTable) classes.write(w);
    const auto &body = trees.bytes();
    w.raw(body.data(), body.size());
    return w.bytes();
  }
};

// Loads a level file into the game object's roots; returns VKLoadGame's result.
inline int LoadLevel(const std::vector<uint8_t> &data, unsigned int flags = 0) {
  TestFile f(data);
  return VKLoadGame(f, flags, (unsigned int)VKChunkTag("VKED"), VK_FILE_VERSION);
}

// A level whose world tree holds a TestBrick with a value for every property
// kind, a TestAct, a VKBrick child and a TestPrim; the screen tree one VKBrick.
// Its resource chunk holds the model and the material the brick refers to.
inline std::vector<uint8_t> EveryKindLevel() {
  LevelWriter l;
  TemplateWriter &t = l.t;
  ResourceWriter r(l.trees);
  r.begin().record("GMDL", "model", "lod0", ResourceWriter::kCreate);
  l.trees.i32(19980409);  // an empty mesh
  r.end_record().record("GMAT", "model", "", ResourceWriter::kCreate);
  l.trees.i32(19980409);  // a default material
  r.end_record().end();
  auto p = [&t](const char *name) -> TemplateWriter & { return t.prop("TestBrick", name); };
  t.brick("BRTR", "TestBrick", 1);
  t.prop("VKBrick", "m_nFlags").i32(0x12);
  t.prop("VKBrick", "mtx").matrix({0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 20, 30});
  p("m_Int").i32(-5);
  p("m_IntList").i32(2);
  p("m_IntSorted").i32(3);
  p("m_Res").resource("GMDL", "model", "lod0");
  p("m_ResList").resources({{"GMAT", "model", ""}, {"GMDL", "model", "lod0"}});
  p("m_Real").real(1.25f);
  p("m_Angle").real(-0.5f);
  p("m_ID").i32(3);
  p("m_IDList").ints({1, 2, 3});
  p("m_Text").text("a text");
  p("m_ExtID").text("door");
  p("m_IntArray").ints({7, -8});
  p("m_ShortArray").shorts({-1, 2});
  p("m_RealArray").reals({0.5f});
  p("m_Set").i32(0x30);
  p("m_IntID").i32(44);
  p("m_Matrix").matrix({1, 0, 0, 0, 2, 0, 0, 0, 3, 4, 5, 6});
  p("m_Flags2").i32(0x100);
  p("m_Box").box(-1, -2, -3, 1, 2, 3);
  p("m_Vect").vect(0.5f, 1.5f, 2.5f);
  p("m_VectList").vects({{1, 2, 3}, {4, 5, 6}});
  p("m_AbsVectList").abs_vects({{7, 8, 9}}, 1);
  p("m_Color").color(1.5f, 0.5f, -0.2f);
  p("m_ColorList").colors({{255, 128, 0}});
  p("m_LightSet").i32(0x3);
  p("m_ColliSet").i32(0x4);
  p("m_RenderSet").i32(0x80862);
  p("m_ExtRenderSet").i32(0x400000);
  t.body();
  t.act("TestAct", 2).prop("VKAct", "m_nFlags").i32(2).prop("TestAct", "m_Target").i32(1);
  t.prop("TestAct", "m_Targets").ints({1, 3}).prop("TestAct", "m_Ext").text("door");
  t.prop("TestAct", "m_TplOnly").i32(5).prop("VKAct", "m_OnActivate").i32(3).end();
  t.brick("CHBR", "VKBrick", 3).prop("VKBrick", "m_nFlags").i32(0x10).body().end();
  t.prim("TestPrim").prop("TestPrim", "p1").vect(4, 5, 6).prop("VKPrim", "m_SensorGroup").i32(2).end();
  t.end();
  t.brick("SCRT", "VKBrick", 4).body().end();
  return l.bytes();
}
