// The resource cache: slots, lookups, references, the resource chunk with
// its language filter, and handles kept past a level change.
#include "VK/vkres.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "VK/objtest.h"
#include "VK/testresource.h"
#include "support/debug_exit.h"
#include "tools/lib/resourcewriter.h"

namespace {
namespace vkres_test {

namespace {

class Resources : public ObjModel {
 protected:
  void SetUp() override {
    ObjModel::SetUp();
    TestResourceLog().clear();
  }
  void TearDown() override {
    ObjModel::TearDown();
    vkCache->EraseCache();
  }
};

int32_t Refs(int32_t slot) {
  VKResource *res = vkCache->GetRes(slot);
  return res ? res->GetRefCount() : -1;
}

std::vector<std::string> Destroyed() {
  std::vector<std::string> v = TestResourceLog();
  std::sort(v.begin(), v.end());
  return v;
}

// A test resource's body: version, date, a value and an optional reference.
void Body(ChunkWriter &w, int32_t value, const char *refClass = nullptr, const char *refName = "") {
  w.i32(1).i32(19980409);
  w.begin("VALU").i32(value).end();
  if (refClass) w.begin("REFS").id(refClass).str(refName).str_empty().end();
}

// A whole record of a test resource.
void Record(ResourceWriter &r, const char *classId, const std::string &name, int32_t value,
            const char *refClass = nullptr, const char *refName = "", uint32_t flags = ResourceWriter::kCreate) {
  r.record(classId, name, "", flags);
  Body(r.writer(), value, refClass, refName);
  r.end_record();
}

// Reads an "RSRC" chunk written by the caller.
void LoadChunk(const std::function<void(ResourceWriter &)> &records) {
  ChunkWriter w;
  ResourceWriter r(w);
  r.begin();
  records(r);
  r.end();
  w.begin("NEXT").end();  // a chunk after it stays unread
  TestFile f(w.bytes());
  int32_t id = 0;
  ASSERT_TRUE(f.ReadChunkID(id));
  vkCache->LoadResources(f);
  ASSERT_TRUE(f.ReadChunkID(id));
  EXPECT_EQ(id, VKChunkTag("NEXT"));
}

// A reference record read into a handle.
template <class Handle>
void LoadRef(Handle &h, const char *classId, const char *name, const char *subname) {
  ChunkWriter w;
  w.begin("REFS").id(classId);
  if (*name) w.str(name); else w.str_empty();
  if (*subname) w.str(subname); else w.str_empty();
  w.end();
  TestFile f(w.bytes());
  int32_t id = 0;
  ASSERT_TRUE(f.ReadChunkID(id));
  h.Load(f);
}

}  // namespace

TEST_F(Resources, SlotsStartAtOneAndFreedSlotsAreReused) {
  EXPECT_EQ(globCache.m_nEntryNum, 14336);
  EXPECT_EQ(globCache.m_nGrowNum, 0x100000);
  EXPECT_EQ(vkCache, &globCache);
  int32_t a = AddTestResource(kTRES, "a"), b = AddTestResource(kTRES, "b"), c = AddTestResource(kTRES, "c");
  EXPECT_EQ(std::vector<int32_t>({a, b, c}), std::vector<int32_t>({1, 2, 3}));
  EXPECT_EQ(vkCache->m_nLastUsed, 3);
  EXPECT_EQ(vkCache->GetRes(2)->GetCacheID(), 2);
  EXPECT_EQ(vkCache->GetRes(2)->GetRefCount(), 0);
  EXPECT_EQ(vkCache->RemoveEntry(b), 1);
  EXPECT_EQ(Destroyed(), std::vector<std::string>{"b"});
  EXPECT_EQ(AddTestResource(kTRES, "d"), 2);  // the freed slot comes back
  EXPECT_EQ(vkCache->RemoveEntry(3), 1);
  EXPECT_EQ(vkCache->m_nLastUsed, 2);
  EXPECT_EQ(vkCache->RemoveEntry(3), 1);  // an empty slot
  EXPECT_EQ(vkCache->RemoveEntry(0), 1);
  EXPECT_EQ(vkCache->RemoveEntry(99999), 1);
  EXPECT_FALSE(vkCache->Used(0));
  EXPECT_FALSE(vkCache->Used(-1));
  EXPECT_FALSE(vkCache->Used(14336));
  EXPECT_EQ(vkCache->AddEntry(nullptr), 0);
}

TEST_F(Resources, AFullTableGrowsByItsStep) {
  {
    VKCache small(3, 2);
    auto add = [&small] { return small.AddEntry(new TestResource); };
    EXPECT_EQ(add(), 1);
    EXPECT_EQ(add(), 2);
    EXPECT_EQ(add(), 3);  // the old size is the new slot
    EXPECT_EQ(small.m_nEntryNum, 5);
    EXPECT_EQ(add(), 4);
    EXPECT_EQ(add(), 5);
    EXPECT_EQ(small.m_nEntryNum, 7);
    EXPECT_EQ(vkCache, &globCache);  // a second cache leaves the global one alone
  }
  EXPECT_EQ(TestResourceLog().size(), 5u);  // its destructor destroyed them all
  VKCache fixed(2, 0);
  auto *extra = new TestResource;
  EXPECT_EQ(fixed.AddEntry(new TestResource), 1);
  EXPECT_EQ(fixed.AddEntry(extra), 0);  // cannot grow
  delete extra;
}

TEST_F(Resources, FindByClassNameAndSubname) {
  AddTestResource(kTRES, "Rock", "lod0");  // 1
  AddTestResource(kTRSB, "rock", nullptr); // 2
  AddTestResource(kTRES, nullptr, "lod1"); // 3
  AddTestResource(kTRES, "rock", nullptr); // 4
  struct Case {
    int32_t classId;
    const char *name, *subname;
    int32_t slot;
  } cases[] = {
      {kTRES, "rock", "LOD0", 1},  {kTRES, "ROCK", nullptr, 4}, {kTRES, "rock", "", 4},
      {0, "rock", nullptr, 2},     {kTRSB, "?", "?", 2},        {kTRES, "?", nullptr, 4},
      {kTRES, nullptr, "lod1", 3}, {kTRES, "", "lod1", 3},      {kTRES, "?", "lod1", 3},
      {kTRES, "stone", "?", 0},    {VKChunkTag("GTEX"), "?", "?", 0}, {kTRES, nullptr, nullptr, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + "/" + (c.subname ? c.subname : "(null)"));
    EXPECT_EQ(vkCache->FindEntry(c.classId, c.name, c.subname), c.slot);
    EXPECT_EQ(vkCache->FindResource(c.classId, c.name, c.subname), vkCache->GetRes(c.slot));
  }
}

TEST_F(Resources, FindByClassAndKeyFromAFirstSlot) {
  for (int32_t key : {7, 8, 7}) vkCache->GetRes(AddTestResource(kTRES, "k"))->SetKey(key);
  vkCache->GetRes(AddTestResource(kTRSB, "k"))->SetKey(7);
  EXPECT_EQ(vkCache->FindEntry(kTRES, 7, 0), 1);
  EXPECT_EQ(vkCache->FindEntry(kTRES, 7, 2), 3);
  EXPECT_EQ(vkCache->FindEntry(kTRES, 8, 1), 2);
  EXPECT_EQ(vkCache->FindEntry(kTRSB, 7, 1), 4);
  EXPECT_EQ(vkCache->FindEntry(kTRES, 9, 1), 0);
  EXPECT_EQ(vkCache->FindResource(kTRES, 7, 4), nullptr);
  EXPECT_EQ(vkCache->FindResource(kTRES, 8, 1), vkCache->GetRes(2));
}

TEST_F(Resources, TheLastReferenceDestroysAtOnce) {
  int32_t a = AddTestResource(kTRES, "a");
  {
    VKCacheID h1, h2;
    h1.Change(a);
    h2.Change(a);
    EXPECT_EQ(Refs(a), 2);
    EXPECT_EQ(h1.GetRes(), vkCache->GetRes(a));
    h1.Change(a);  // the same slot again: taken before dropped
    EXPECT_EQ(Refs(a), 2);
    h1.Change(0);
    EXPECT_EQ(Refs(a), 1);
    EXPECT_TRUE(TestResourceLog().empty());
  }
  EXPECT_EQ(Destroyed(), std::vector<std::string>{"a"});
  EXPECT_FALSE(vkCache->Used(a));
  EXPECT_EQ(AddTestResource(kTRES, "b"), a);  // its slot serves the next resource
  EXPECT_EQ(vkCache->RemoveRef(a), 0);         // unreferenced: destroyed
  EXPECT_EQ(vkCache->RemoveRef(a), 1);         // empty slot

  int32_t c = AddTestResource(kTRES, "c");
  {
    VKResRef r1, r2;
    r1.Change(vkCache->GetRes(c));
    r2.Change(r1.GetRes());
    EXPECT_EQ(Refs(c), 2);
    r1.Change(r1.GetRes());
    EXPECT_EQ(Refs(c), 2);
    r1.Change(nullptr);
    EXPECT_EQ(Refs(c), 1);
  }
  EXPECT_FALSE(vkCache->Used(c));
  EXPECT_EQ(Destroyed(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(Resources, ReferencesReadFromAFile) {
  int32_t a = AddTestResource(kTRES, "Stone", "lod0");
  VKCacheID id;
  VKResRef ref;
  LoadRef(id, "TRES", "stone", "LOD0");
  LoadRef(ref, "TRES", "?", "lod0");
  EXPECT_EQ(id.GetID(), a);
  EXPECT_EQ(ref.GetRes(), vkCache->GetRes(a));
  EXPECT_EQ(Refs(a), 2);
  // Class 0, or neither name nor subname, refers to nothing.
  LoadRef(id, "\0\0\0", "stone", "lod0");
  LoadRef(ref, "TRES", "", "");
  EXPECT_EQ(id.GetID(), 0);
  EXPECT_EQ(ref.GetRes(), nullptr);
  EXPECT_FALSE(vkCache->Used(a));  // both let go
}

TEST_F(Resources, MissingReferencesAreFatal) {
  VKCacheID id;
  EXPECT_DEBUG_EXIT(LoadRef(id, "TRES", "gone", ""), 1,
                    "zuvo: a record refers to the resource TRES \"gone\" \"\", which the level's resources do not "
                    "hold\nLoad error: Ref'd resource not found\n");
  VKResRef ref;
  EXPECT_DEBUG_EXIT(LoadRef(ref, "TRES", "gone", "sub"), 1, "Resource not found: (gone)(sub)");
}

TEST_F(Resources, TheResourceChunkKeepsTheGameLanguageAndCreatableKnownClasses) {
  game->m_Language = 2;
  LoadChunk([](ResourceWriter &r) {
    auto &w = r.writer();
    Record(r, "TRES", "all", 1);
    r.record("TRES", "lang2", "sub", ResourceWriter::kCreate | ResourceWriter::language(2));
    Body(w, 2);
    r.end_record();
    Record(r, "TRES", "lang1", 3, nullptr, "", ResourceWriter::kCreate | ResourceWriter::language(1));
    Record(r, "TRES", "nocreate", 4, nullptr, "", 0);
    r.record("XTEX", "unknown", "", ResourceWriter::kCreate);
    w.i32(99);
    r.end_record();
    r.record("TRSB", "obpr", "", ResourceWriter::kCreate | ResourceWriter::kObpr, 3);
    Body(w, 6, "TRES", "ALL");  // refers to a resource stored before it
    r.end_record();
    Record(r, "TRES", "", 7);
  });
  EXPECT_EQ(vkCache->m_nLastUsed, 4);
  auto value = [](int32_t slot) { return static_cast<TestResource *>(vkCache->GetRes(slot))->m_Value; };
  EXPECT_EQ(vkCache->FindEntry(kTRES, "all", nullptr), 1);
  EXPECT_EQ(vkCache->FindEntry(kTRES, "lang2", "sub"), 2);
  EXPECT_EQ(vkCache->FindEntry(kTRSB, "obpr", nullptr), 3);
  EXPECT_EQ(vkCache->GetRes(4)->GetName(), nullptr);  // an empty name is none
  EXPECT_EQ(std::vector<int32_t>({value(1), value(2), value(3), value(4)}), std::vector<int32_t>({1, 2, 6, 7}));
  EXPECT_EQ(static_cast<TestResource *>(vkCache->GetRes(3))->m_Ref.GetID(), 1);
  EXPECT_EQ(Refs(1), 1);
  // What nothing refers to goes at the end of the load.
  vkCache->RemoveUnrefResources(0);
  EXPECT_EQ(Destroyed(), (std::vector<std::string>{"-", "all", "lang2", "obpr"}));
}

TEST_F(Resources, EachLanguageGetsItsOwnAndTheCommonResources) {
  for (int32_t language : {0, 1, 4}) {
    game->m_Language = language;
    vkCache->EraseCache();
    LoadChunk([](ResourceWriter &r) {
      for (int lang = 0; lang < 5; lang++)
        Record(r, "TRES", "l" + std::to_string(lang), lang, nullptr, "", ResourceWriter::kCreate | ResourceWriter::language(lang));
      Record(r, "TRES", "any", 9);
    });
    EXPECT_EQ(vkCache->m_nLastUsed, 2) << language;
    EXPECT_NE(vkCache->FindResource(kTRES, ("l" + std::to_string(language)).c_str(), nullptr), nullptr);
    EXPECT_NE(vkCache->FindResource(kTRES, "any", nullptr), nullptr);
  }
}

TEST_F(Resources, BadRecordsAreLeftWhole) {
  LoadChunk([](ResourceWriter &r) {
    auto &w = r.writer();
    // A name longer than 256 bytes: the record is skipped.
    w.begin("TRES").str(std::string(300, 'x')).str_empty().i32(0).i32(0).i32(1);
    Body(w, 1);
    w.end();
    // The OBPR flag over a chunk of another name: that chunk is skipped.
    r.record("TRES", "notobpr", "", ResourceWriter::kCreate | ResourceWriter::kObpr, -1);
    w.begin("XXXX").i32(5).end();
    Body(w, 2);
    r.end_record();
    // A record that ends right after the OBPR flag: the resource has no data.
    r.record("TRES", "short", "", ResourceWriter::kCreate | ResourceWriter::kObpr, -1);
    r.end_record();
    r.record("TRES", "last", "", ResourceWriter::kCreate);
    Body(w, 3);
    r.end_record();
  });
  EXPECT_EQ(vkCache->FindResource(kTRES, std::string(255, 'x').c_str(), nullptr), nullptr);
  auto *notobpr = static_cast<TestResource *>(vkCache->FindResource(kTRES, "notobpr", nullptr));
  ASSERT_NE(notobpr, nullptr);
  EXPECT_EQ(notobpr->m_Value, 2);
  auto *shortRes = static_cast<TestResource *>(vkCache->FindResource(kTRES, "short", nullptr));
  ASSERT_NE(shortRes, nullptr);
  EXPECT_EQ(shortRes->m_Value, 0);
  EXPECT_NE(vkCache->FindResource(kTRES, "last", nullptr), nullptr);
}

TEST_F(Resources, AWrongVersionIsFatal) {
  EXPECT_DEBUG_EXIT(LoadChunk([](ResourceWriter &r) {
                      r.record("TRES", "v", "", ResourceWriter::kCreate);
                      r.writer().i32(2).i32(19980409);
                      r.end_record();
                    }),
                    1, "Load error: Invalid test resource version.\n");
}

TEST_F(Resources, UnreferencedPassesFollowReleasedReferences) {
  // c refers to b, b to a; only c is unreferenced at first.
  LoadChunk([](ResourceWriter &r) {
    Record(r, "TRSB", "a", 1);
    Record(r, "TRES", "b", 2, "TRSB", "a");
    Record(r, "TRES", "c", 3, "TRES", "b");
    Record(r, "TRSB", "d", 4);
  });
  vkCache->RemoveUnrefResources(kTRSB);  // only d: a is still referenced
  EXPECT_EQ(Destroyed(), std::vector<std::string>{"d"});
  vkCache->RemoveUnrefResources(0);
  EXPECT_EQ(Destroyed(), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(vkCache->m_nLastUsed, 0);
}

TEST_F(Resources, FactoriesByClassId) {
  VKResource *res = VKCache::CreateResource(kTRSB);
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(res->GetClassId(), kTRSB);
  EXPECT_EQ(res->GetMainType(), VK_MAINTYPE_RESOURCE);
  delete res;
  EXPECT_EQ(VKCache::CreateResource(VKChunkTag("XTEX")), nullptr);
  EXPECT_EQ(VKCache::Regeneratable(kTRES), 0);
  EXPECT_EQ(VKCache::Regeneratable(VKChunkTag("XTEX")), 0);
}

TEST_F(Resources, NamesAreOwnedCopiesAndCountsStayAtZero) {
  TestResource r;
  std::string n = "name";
  r.SetName(n.c_str());
  n[0] = 'x';
  EXPECT_STREQ(r.GetName(), "name");
  r.SetName(nullptr);
  EXPECT_EQ(r.GetName(), nullptr);
  r.SetSubName("s");
  EXPECT_STREQ(r.GetSubname(), "s");
  EXPECT_EQ(r.DecRefCount(), 0);
  r.IncRefCount();
  EXPECT_EQ(r.DecRefCount(), 0);
  EXPECT_EQ(r.DecRefCount(), 0);
}

// The game empties the cache's slots before each level load without
// destroying anything; a handle kept from the old level must not release
// the resource that the new level put in the same slot.
TEST_F(Resources, HandlesKeptPastAClearTouchNothingOfTheNextLevel) {
  int32_t oldSlot = AddTestResource(kTRES, "old");
  auto *kept = new VKCacheID;
  auto *keptRef = new VKResRef;
  kept->Change(oldSlot);
  keptRef->Change(vkCache->GetRes(oldSlot));
  vkCache->Clear();
  EXPECT_EQ(vkCache->m_nLastUsed, 0);
  EXPECT_EQ(kept->GetID(), 0);
  EXPECT_EQ(kept->GetRes(), nullptr);
  EXPECT_EQ(keptRef->GetRes(), nullptr);
  int32_t newSlot = AddTestResource(kTRES, "new");
  ASSERT_EQ(newSlot, oldSlot);
  VKCacheID current;
  current.Change(newSlot);
  delete kept;
  delete keptRef;
  EXPECT_EQ(Refs(newSlot), 1);
  EXPECT_TRUE(TestResourceLog().empty());
  // A copy of a stale handle refers to nothing either.
  VKCacheID stale, copy;
  stale.id = newSlot;
  stale.m_Generation = vkCache->m_nGeneration - 1;
  copy.Change(stale.GetID());
  EXPECT_EQ(copy.GetID(), 0);
  stale.id = 0;
  // The old resource was kept alive and goes with the cache's erase.
  current.Change(0);
  EXPECT_EQ(Destroyed(), std::vector<std::string>{"new"});
  vkCache->EraseCache();
  EXPECT_EQ(Destroyed(), (std::vector<std::string>{"new", "old"}));
}

TEST_F(Resources, EraseDestroysEverythingAndLeavesHandlesEmpty) {
  LoadChunk([](ResourceWriter &r) {
    Record(r, "TRES", "a", 1);
    Record(r, "TRES", "b", 2, "TRES", "a");
  });
  VKResRef ref;
  ref.Change(vkCache->GetRes(2));
  vkCache->EraseCache();
  EXPECT_EQ(Destroyed(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ref.GetRes(), nullptr);
  ref.Change(nullptr);  // touches nothing freed (checked by the sanitizer run)
  EXPECT_EQ(AddTestResource(kTRES, "c"), 1);
}

}  // namespace vkres_test
}  // namespace
