// Runs the level loader's template side over arbitrary bytes: the class
// table, the resource chunk (read by the game object here) and the template
// trees with properties of many kinds, resource references included. The first byte
// chooses the form: odd, the input is the whole file; even, the rest of the
// input follows a fixed header and class table that name the classes below,
// so that the fuzzer reaches the records quickly. Fatal load errors end only
// the current input; whatever templates it had made are freed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VK/diag.h"
#include "VK/vkact.h"
#include "VK/vkbrick.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vkres.h"
#include "tools/lib/resourcewriter.h"
#include "tools/lib/templatewriter.h"
#include "fuzz/fuzzload.h"

namespace {

#define FUZZ_FIELDS(X)                   \
  X(VKPropText, m_Text)                  \
  X(VKPropExtID, m_Ext)                  \
  X(VKPropIDList, m_IDs)                 \
  X(VKPropShortArray, m_Shorts)          \
  X(VKPropVectList, m_Vects)             \
  X(VKPropAbsVectList, m_AbsVects)       \
  X(VKPropColor, m_Color)                \
  X(VKPropColorList, m_Colors)           \
  X(VKPropResource, m_Res)               \
  X(VKPropResourceList, m_ResList)       \
  X(VKPropBox, m_Box)

#define FUZZ_FIELD(Kind, name) Kind name;

class FuzzBrick : public VKBrick {
 public:
  FUZZ_FIELDS(FUZZ_FIELD)
  VKBrickFactory *GetBrickFactory() override;
};
class FuzzBrickProps : public VKBrickProps {
 public:
  FUZZ_FIELDS(FUZZ_FIELD)
};
class FuzzPrim : public VKPrim {
 public:
  VKPropVect p1;
  int32_t GetPrimPriority() override { return 100; }
  void GetBoundingBox(VKBox &box) override { box = VKBox{}; }
  VKPrimFactory *GetPrimFactory() override;
};

class FuzzBrickFactory : public VKBrickFactory {
 public:
  const char *GetClassName() override { return "FuzzBrick"; }
  VKBrick *Create() override { return new FuzzBrick; }
  VKBrickProps *CreateProps() override { return new FuzzBrickProps; }
  VKBrickFactory *GetBase() override { return &VKBrickFactoryInstance; }
} fuzzBrickFactory;
class FuzzPrimFactory : public VKPrimFactory {
 public:
  const char *GetClassName() override { return "FuzzPrim"; }
  VKPrim *Create() override { return new FuzzPrim; }
  VKPrimFactory *GetBase() override { return &VKPrimFactoryInstance; }
} fuzzPrimFactory;

VKBrickFactory *FuzzBrick::GetBrickFactory() { return &fuzzBrickFactory; }
VKPrimFactory *FuzzPrim::GetPrimFactory() { return &fuzzPrimFactory; }

#define FUZZ_REGISTER(Kind, name)                                                                  \
  VKPropInfo fuzz_##name(0, #name, &fuzzBrickFactory, &Kind##FactoryInstance, VKInstField<&FuzzBrick::name>, \
                         VKPropsField<&FuzzBrickProps::name>);
FUZZ_FIELDS(FUZZ_REGISTER)
VKPropInfo fuzzPrimP1(0, "p1", &fuzzPrimFactory, &VKPropVectFactoryInstance, VKInstField<&FuzzPrim::p1>, nullptr);

// Resources of class "FZRS": chunks "REFS" hold references to earlier ones.
class FuzzResource : public VKResource {
 public:
  VKCacheID m_Ref;
  int Load(VKFile &file) override {
    int32_t id = 0;
    while (file.ReadChunkID(id)) {
      if (id == VKChunkTag("REFS")) m_Ref.Load(file);
      file.SkipChunk();
    }
    return 1;
  }
  int32_t GetClassId() override { return VKChunkTag("FZRS"); }
};
class FuzzResourceFactory : public VKResourceFactory {
 public:
  const char *GetClassName() override { return "FuzzResource"; }
  int32_t GetClassId() override { return VKChunkTag("FZRS"); }
  VKResource *Create() override { return new FuzzResource; }
} fuzzResourceFactory;

// The game object takes the resource chunks.
class FuzzGame : public VKGame {
 public:
  int LoadChunk(VKFile &file, int32_t id) override {
    if (id != VKChunkTag("RSRC")) return 0;
    vkCache->LoadResources(file);
    return 1;
  }
};

std::vector<uint8_t> Prefix() {
  VKClassTable classes;
  for (const char *b : {"VKBrick", "FuzzBrick", "NoBrick"}) classes.brick(b);
  for (const char *a : {"VKAct", "NoAct"}) classes.act(a);
  for (const char *p : {"FuzzPrim", "VKPrim"}) classes.prim(p);
#define FUZZ_NAME(Kind, name) classes.prop("FuzzBrick", #name);
  FUZZ_FIELDS(FUZZ_NAME)
  for (const char *p : {"m_nFlags", "mtx"}) classes.prop("VKBrick", p);
  for (const char *p : {"m_nFlags", "m_OnActivate", "m_OnDeactivate"}) classes.prop("VKAct", p);
  for (const char *p : {"m_nFlags", "m_AttackGroup", "m_SensorGroup", "m_Handler"}) classes.prop("VKPrim", p);
  classes.prop("FuzzPrim", "p1");
  ChunkWriter w;
  w.header("VKED", 2, 1, 12, 1);
  classes.write(w);
  ResourceWriter r(w);
  r.begin().record("FZRS", "model", "lod0", ResourceWriter::kCreate).end_record();
  r.record("FZRS", "r1", "", ResourceWriter::kCreate);
  w.begin("REFS").id("FZRS").str("model").str("lod0").end();
  r.end_record().end();
  return w.bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static VKGame *game = [] {
    VKAllocator__InitAll();
    vkObjWizard.Load();
    VKDiag__fatalHook = ThrowLoadError;
    return new FuzzGame;
  }();
  static const std::vector<uint8_t> prefix = Prefix();
  if (size < 1) return 0;
  std::vector<uint8_t> file;
  if (!(data[0] & 1)) file = prefix;
  file.insert(file.end(), data + 1, data + size);
  try {
    VKMemFile mem;
    char *buf = new char[file.size() ? file.size() : 1];
    if (!file.empty()) std::memcpy(buf, file.data(), file.size());
    mem.SetBuffer(buf, (int)file.size());
    VKLoadGame(mem, data[0] & 2 ? 1 : 0, (unsigned int)VKChunkTag("VKED"), VK_FILE_VERSION);
  } catch (const LoadError &) {
  }
  // Every template the input made is registered under its id.
  for (int32_t id = 1; id < VK_OBJ_NUM; id++)
    while (VKBaseProps *t = game->MapList[id]) delete t;
  game->m_pMapRoot = game->m_pMapScreen = nullptr;
  vkObjWizard.ReleaseMaps();
  vkCache->RemoveUnrefResources(0);
  vkCache->EraseCache();
  return 0;
}
