// Runs random trigger graphs of the engine's acts through the frame loop.
// The input builds one level: a root brick with a counter brick and four
// plain bricks (one inside another), with resident, controlled, automatic
// or inactive flags, and up to 48 acts of the engine's generic classes on
// them, active or not, whose trigger ids (activation, deactivation and each
// class's own targets) name the level's objects, nothing (0) or an id no
// object has. The level then runs for up to 32 frames and is stopped.
//
// Chains that lead back to an act, creation and deletion in the middle of a
// chain, delayed loads of the level itself or of a missing one and restores
// must all end, in their frame, without touching freed objects.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "VK/diag.h"
#include "VK/vkact.h"
#include "VK/vkbase.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"
#include "VK/vksstor.h"
#include "fuzz/fuzzload.h"
#include "platform/ee/clock.h"
#include "tools/lib/chunkwriter.h"
#include "tools/lib/templatewriter.h"

namespace {

// The input, read byte by byte; zeros once it is used up.
class Bytes {
 public:
  Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  bool left() const { return at_ < size_; }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t at_ = 0;
};

enum Kind { ID, INT, REAL, KEY, FILE_NAME };

struct Prop {
  const char *cls;  // the class that declares it
  const char *name;
  Kind kind;
};

struct ActClass {
  const char *name;
  std::vector<Prop> props;
};

const std::vector<ActClass> &Classes() {
  static const std::vector<ActClass> classes = {
      {"VKAct", {}},
      {"VKWait", {{"VKWait", "m_FlyBack", INT}, {"VKWait", "m_OnEnd", ID}, {"VKWait", "m_OffEnd", ID}}},
      {"VKActivate",
       {{"VKActivate", "m_Timer", INT},
        {"VKActivate", "m_Keep", INT},
        {"VKActivate", "m_Action1", ID},
        {"VKActivate", "m_Action2", ID},
        {"VKActivate", "m_Deact1", ID},
        {"VKActivate", "m_Deact2", ID}}},
      {"VKCount", {{"VKCount", "m_nStep", REAL}, {"VKCount", "m_bOnce", INT}}},
      {"VKCalculate",
       {{"VKCalculate", "m_idAdd", ID},
        {"VKCalculate", "m_bStore", INT},
        {"VKCalculate", "m_OnZero", ID},
        {"VKCalculate", "m_OnPositive", ID},
        {"VKCalculate", "m_OnNegative", ID}}},
      {"VKSetStorage", {{"VKSetStorage", "m_Key", KEY}, {"VKSetStorage", "m_Type", INT}, {"VKSetStorage", "m_Value", INT}}},
      {"VKTestStorage",
       {{"VKTestStorage", "m_Key", KEY},
        {"VKTestStorage", "m_Type", INT},
        {"VKTestStorage", "m_Value", INT},
        {"VKTestStorage", "m_OnTested", ID}}},
      {"VKLoad", {{"VKLoad", "m_FileName", FILE_NAME}}},
      {"VKRestore", {{"VKRestore", "m_FileName", FILE_NAME}}},
      {"VKCreate", {{"VKCreate", "m_Target", ID}, {"VKCreate", "m_bRecursive", INT}}},
      {"VKDestroy", {}},
      {"VKNextChild", {{"VKNextChild", "m_count", INT}, {"VKNextChild", "m_OnFinish", ID}}},
      {"VKRandom", {{"VKRandom", "m_AvgPeriod", INT}, {"VKRandom", "m_OnRandom", ID}}},
      {"VKClone", {{"VKClone", "m_idBrick", ID}, {"VKClone", "m_period", INT}}},
      {"VKLink", {{"VKLink", "m_idParent", ID}}},
      {"VKSetCamera", {}},
  };
  return classes;
}

constexpr int32_t kBricks = 6;    // ids 1 to 6: root, counter, four plain bricks
constexpr int32_t kFirstAct = 20;
constexpr int32_t kMaxActs = 48;
constexpr int32_t kNobody = 9999;  // an id no object has

const int32_t kBrickFlags[] = {0x32, 0x22, 0x20, 0x12, 0x72, 0x30, 0x02, 0x00};

struct ActRecord {
  int32_t cls;
  int32_t flags;
  std::vector<uint8_t> values;  // one byte per property: activation, deactivation, then the class's
};

// An id of the level's objects, 0 or an id nobody has.
int32_t PickId(uint8_t b, int32_t acts) {
  int32_t n = b % (2 + kBricks + acts);
  if (n == 0) return 0;
  if (n == 1) return kNobody;
  n -= 2;
  return n < kBricks ? 1 + n : kFirstAct + (n - kBricks);
}

void WriteValue(TemplateWriter &t, Kind kind, uint8_t b, int32_t acts) {
  switch (kind) {
    case ID: t.i32(PickId(b, acts)); break;
    case INT: t.i32((int32_t)(b % 6) - 1); break;
    case REAL: t.real((float)((int32_t)(b % 5) - 2)); break;
    case KEY: t.text(b & 1 ? "A" : "B"); break;
    case FILE_NAME: t.text(b & 1 ? "fuzz" : (b & 2 ? "missing" : "")); break;
  }
}

void WriteActs(TemplateWriter &t, const std::vector<ActRecord> &acts, const std::vector<int32_t> &owner, int32_t brick) {
  for (size_t i = 0; i < acts.size(); i++) {
    if (owner[i] != brick) continue;
    const ActRecord &a = acts[i];
    const ActClass &c = Classes()[(size_t)a.cls];
    int32_t n = (int32_t)acts.size();
    t.act(c.name, kFirstAct + (int32_t)i).prop("VKAct", "m_nFlags").i32(a.flags);
    t.prop("VKAct", "m_OnActivate").i32(PickId(a.values[0], n));
    t.prop("VKAct", "m_OnDeactivate").i32(PickId(a.values[1], n));
    for (size_t k = 0; k < c.props.size(); k++) {
      t.prop(c.props[k].cls, c.props[k].name);
      WriteValue(t, c.props[k].kind, a.values[k + 2], n);
    }
    t.end();
  }
}

std::vector<uint8_t> Level(Bytes &in, int32_t &frames) {
  frames = 1 + in.next() % 32;
  int32_t flags[kBricks];
  for (int32_t &f : flags) f = kBrickFlags[in.next() % 8];
  flags[0] |= 0x10;  // the root is resident
  uint8_t counter[4];
  for (uint8_t &b : counter) b = in.next();
  std::vector<ActRecord> acts;
  std::vector<int32_t> owner;
  while (in.left() && (int32_t)acts.size() < kMaxActs) {
    ActRecord a;
    a.cls = in.next() % (int32_t)Classes().size();
    owner.push_back(1 + in.next() % kBricks);
    a.flags = in.next() & 1 ? 2 : 0;
    a.values.resize(2 + Classes()[(size_t)a.cls].props.size());
    for (uint8_t &v : a.values) v = in.next();
    acts.push_back(a);
  }
  int32_t n = (int32_t)acts.size();

  VKClassTable classes;
  ChunkWriter trees;
  TemplateWriter t{trees, classes};
  t.brick("BRTR", "VKBrick", 1).prop("VKBrick", "m_nFlags").i32(flags[0]).body();
  WriteActs(t, acts, owner, 1);
  t.brick("CHBR", "VKCounter", 2).prop("VKBrick", "m_nFlags").i32(flags[1]);
  t.prop("VKCounter", "m_nValue").real((float)(counter[0] % 5));
  t.prop("VKCounter", "m_nTerminal").real((float)(counter[1] % 5));
  t.prop("VKCounter", "m_OnOver").i32(PickId(counter[2], n));
  t.prop("VKCounter", "m_OnElse").i32(PickId(counter[3], n)).body();
  WriteActs(t, acts, owner, 2);
  t.end();
  for (int32_t id = 3; id <= kBricks; id++) {
    t.brick("CHBR", "VKBrick", id).prop("VKBrick", "m_nFlags").i32(flags[id - 1]).body();
    WriteActs(t, acts, owner, id);
    if (id != 5) t.end();  // brick 6 is a child of brick 5
  }
  t.end();  // brick 5
  t.end();  // the root

  ChunkWriter w;
  w.header("VKED", 2, 1, 12, 1);
  classes.write(w);
  w.raw(trees.bytes().data(), trees.bytes().size());
  return w.bytes();
}

// The game object of the runs: the one level is "fuzz"; any other name does
// not load.
class FuzzGame : public VKGame {
 public:
  std::vector<uint8_t> level;
  int LoadGame(const char *name) override {
    VKGame::LoadGame(name);
    if (!name || std::string(name) != "fuzz") return 0;
    VKMemFile mem;
    Read(mem, level);
    int r = VKLoadGame(mem, 0, (unsigned int)VKChunkTag("VKED"), VK_FILE_VERSION);
    vkObjWizard.ReleaseMaps();
    return r;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static FuzzGame *game = [] {
    VKAllocator__InitAll();
    vkObjWizard.Load();
    VKDiag__fatalHook = ThrowLoadError;
    plat::clock_init(plat::ClockMode::Virtual);
    auto *g = new FuzzGame;
    g->Init();
    return g;
  }();
  Bytes in(data, size);
  int32_t frames = 0;
  game->level = Level(in, frames);
  for (auto &e : VKBase::ObjList) e = nullptr;
  for (auto &e : VKBase::ObjListMap) e = 0;
  try {
    if (game->LoadGame("fuzz")) {
      game->Start();
      for (int32_t f = 0; f < frames; f++) game->Execute();
    }
  } catch (const LoadError &) {
  }
  game->Stop();
  for (int32_t id = 1; id < VK_OBJ_NUM; id++)
    while (VKBaseProps *t = game->MapList[id]) delete t;
  game->m_pMapRoot = game->m_pMapScreen = nullptr;
  vkStorage.DeleteByFlags(-1);
  return 0;
}
