// Static storage: items, in-place overwrite, scopes, images read from a
// file, and the set and test acts' storage logic and registration.
#include "VK/vksstor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VK/objtest.h"
#include "tools/lib/storagewriter.h"

namespace {
namespace vksstor_test {

namespace {

// One stored item as the checks see it. The key is a string of its own, so a list stays valid
// after the store changes; pos is the item's byte offset in the buffer.
struct Item {
  std::string key;
  int32_t flags, size, pos;
};

std::vector<Item> Items(VKStaticStorage &s) {
  std::vector<Item> v;
  // The walk's state lives in this item: a fresh one starts at the beginning, and each call moves
  // it on until GetNextItem returns 0.
  VKStorageItem it;
  while (s.GetNextItem(it)) v.push_back({it.key, it.flags, it.size, it.pos});
  return v;
}

// This and the stream operator must stay in Item's namespace, where comparing and printing a
// vector of items finds them by argument-dependent lookup.
bool operator==(const Item &a, const Item &b) {
  return a.key == b.key && a.flags == b.flags && a.size == b.size && a.pos == b.pos;
}
std::ostream &operator<<(std::ostream &o, const Item &i) {
  return o << "{" << i.key << " " << i.flags << " " << i.size << " @" << i.pos << "}";
}

// Gives -99 for a missing key, since a refused Restore leaves its destination alone. Use it only
// for items of at most four bytes: this form of Restore is told no limit.
int32_t Value(VKStaticStorage &s, const char *key) {
  int32_t v = -99;
  s.Restore(key, &v);
  return v;
}

}  // namespace

TEST(StaticStorage, ItemsArePackedInWords) {
  VKStaticStorage s(256);
  int32_t one = 1;
  // The sums count the key with its terminator rounded up to a multiple of 4, a word each for
  // flags and size, and the data rounded up likewise. "Entry" takes 6 bytes with its terminator,
  // hence 8.
  EXPECT_EQ(s.Backup("Entry", 1, 4, &one), 1);   // 8 + 8 + 4
  EXPECT_EQ(s.Backup("abc", 4, 5, "12345"), 1);  // 4 + 8 + 8
  EXPECT_EQ(s.Backup("", 2, 0, nullptr), 1);      // 4 + 8
  EXPECT_EQ(Items(s), (std::vector<Item>{{"Entry", 1, 4, 0}, {"abc", 4, 5, 20}, {"", 2, 0, 40}}));
  EXPECT_EQ(s.m_nEnd, 52);
  EXPECT_EQ(VKStaticStorage::ItemLength("abc", 5), 20);
  // The size word holds the true 5, not the rounded 8. The 17 bytes are 4 + 4 + 4 + 5 and leave
  // out the padding. The literal is split because "\0" directly followed by "12" would be read as
  // one octal escape.
  EXPECT_EQ(std::memcmp(s.m_pBuf + 20, "abc\0\x04\0\0\0\x05\0\0\0" "12345", 17), 0);
  EXPECT_EQ(vkStorage.m_nSize, 4096);
}

TEST(StaticStorage, SameRoundedSizeStaysInPlaceOtherSizesMoveToTheEnd) {
  VKStaticStorage s(256);
  s.Backup("a", 1, 3, "xyz");
  s.Backup("b", 1, 4, "bbbb");
  EXPECT_EQ(s.Backup("a", 2, 4, "ABCD"), 1);  // 3 and 4 bytes both take 4
  EXPECT_EQ(Items(s), (std::vector<Item>{{"a", 2, 4, 0}, {"b", 1, 4, 16}}));
  EXPECT_EQ(s.m_nEnd, 32);
  // The old 16-byte item is taken out, "b" slides down from 16 to 0, and the new "a" is appended
  // behind it.
  EXPECT_EQ(s.Backup("a", 2, 5, "12345"), 1);  // 8 bytes: moves
  EXPECT_EQ(Items(s), (std::vector<Item>{{"b", 1, 4, 0}, {"a", 2, 5, 16}}));
  char buf[8] = {};
  EXPECT_EQ(s.Restore("a", buf), 1);
  EXPECT_STREQ(buf, "12345");
  // Null data reserves the room; the bytes in place stay.
  EXPECT_EQ(s.Backup("a", 4, 8, nullptr), 1);
  // Cleared so that the text of the earlier restore cannot pass the check. Sizes 5 and 8 both take
  // 8 bytes, so the item did not move; only the five bytes known from before are compared.
  std::memset(buf, 0, sizeof buf);
  EXPECT_EQ(s.Restore("a", buf), 1);
  EXPECT_EQ(std::string(buf, 5), "12345");
}

TEST(StaticStorage, KeysCompareWithLetterCase) {
  VKStaticStorage s(256);
  int32_t a = 1, b = 2;
  s.Backup("Entry", 1, 4, &a);
  s.Backup("entry", 1, 4, &b);
  EXPECT_EQ(Value(s, "Entry"), 1);
  EXPECT_EQ(Value(s, "entry"), 2);
  EXPECT_EQ(s.HasKey("ENTRY"), 0);
  EXPECT_EQ(s.Restore(nullptr, &a), 0);
  EXPECT_EQ(s.Backup(nullptr, 0, 4, &a), 0);
}

// The item's flags must contain all the bits asked for: with 5 stored, asking for 4 succeeds and
// asking for 7 fails because bit 2 is missing. Asking for 0 demands nothing. DeleteByFlags
// differs, as one shared bit is enough there.
TEST(StaticStorage, RestoreNeedsEveryRequiredFlag) {
  VKStaticStorage s(256);
  int32_t v = 7;
  s.Backup("k", 1 | 4, 4, &v);
  struct Case {
    int32_t flags, result;
  } cases[] = {{0, 1}, {1, 1}, {4, 1}, {5, 1}, {2, 0}, {3, 0}, {7, 0}};
  for (const Case &c : cases) {
    int32_t out = -1;
    EXPECT_EQ(s.Restore("k", c.flags, &out), c.result) << c.flags;
    EXPECT_EQ(out, c.result ? 7 : -1) << c.flags;  // untouched when refused
  }
  int32_t out = -1;
  EXPECT_EQ(s.Restore("none", &out), 0);
  EXPECT_EQ(out, -1);
  // A bounded restore copies no more than the destination holds.
  s.Backup("big", 1, 8, "abcdefgh");
  // The third byte is the terminator, which a copy of two bytes must leave in place for the string
  // comparison to work.
  char two[3] = "--";
  EXPECT_EQ(s.Restore("big", 1, two, 2), 1);
  EXPECT_STREQ(two, "ab");
}

TEST(StaticStorage, DeleteByFlagsTakesOnlyItemsSharingABit) {
  VKStaticStorage s(512);
  int32_t v = 0;
  for (auto [key, flags] : std::vector<std::pair<const char *, int32_t>>{
           {"Entry", 1}, {"Enter", 4}, {"Gifts", 1}, {"tmp", 4 | 2}, {"Songs", 2}, {"last", 4}})
    s.Backup(key, flags, 4, &v);
  // "tmp" has flags 6 and goes because it shares bit 4. The items behind a gap close up: "Songs"
  // stood at 76 and moves down by the 20 bytes of "Enter" and the 16 of "tmp" to 40.
  s.DeleteByFlags(4);
  EXPECT_EQ(Items(s), (std::vector<Item>{{"Entry", 1, 4, 0}, {"Gifts", 1, 4, 20}, {"Songs", 2, 4, 40}}));
  s.Delete("Gifts");
  // Deleting a key that is not there changes nothing.
  s.Delete("none");
  EXPECT_EQ(Items(s), (std::vector<Item>{{"Entry", 1, 4, 0}, {"Songs", 2, 4, 20}}));
  s.DeleteByFlags(3);
  EXPECT_EQ(s.m_nEnd, 0);
}

TEST(StaticStorage, AFullStoreRefusesAndKeepsWhatItHad) {
  VKStaticStorage s(40);
  char data[32] = "data";
  EXPECT_EQ(s.Backup("a", 1, 4, data), 1);       // 16 bytes
  EXPECT_EQ(s.Backup("b", 1, 20, data), 0);      // 32 more do not fit
  EXPECT_EQ(s.m_nEnd, 16);
  EXPECT_EQ(s.Backup("b", 1, 8, data), 1);       // 20
  EXPECT_EQ(s.m_nEnd, 36);
  // A bigger "a" would fit only if its old item were dropped first and the
  // store had room: neither, so the old item stays.
  EXPECT_EQ(s.Backup("a", 1, 12, data), 0);
  // The new "a" would take 24 bytes: 36 - 16 + 24 = 44, above the 40 available. The store must
  // find this out before it drops the old item.
  EXPECT_EQ(Items(s), (std::vector<Item>{{"a", 1, 4, 0}, {"b", 1, 8, 16}}));
  // With room once the old item is gone, it moves.
  EXPECT_EQ(s.Backup("a", 2, 8, data), 1);
  // Here the sum is 36 - 16 + 20 = 40, so a store may be filled to its last byte.
  EXPECT_EQ(Items(s), (std::vector<Item>{{"b", 1, 8, 0}, {"a", 2, 8, 20}}));
  EXPECT_EQ(s.m_nEnd, 40);
  EXPECT_EQ(s.Backup("x", 0, -1, data), 0);
  // The key alone rounds up to 44 bytes, more than the whole store, so an item without data can be
  // refused too.
  EXPECT_EQ(s.Backup(std::string(40, 'k').c_str(), 0, 0, nullptr), 0);
}

TEST(StaticStorage, ImagesAreLoadedWhole) {
  std::vector<StorageItemData> items = {{"Entry", 1, {3, 0, 0, 0}}, {"Gifts", 1, {1, 2, 3, 4, 5}}};
  std::vector<uint8_t> image = storage_items(items);
  auto load = [](VKStaticStorage &s, const std::vector<uint8_t> &bytes) {
    TestFile f(bytes);
    return s.Load(f);
  };
  VKStaticStorage s(4096);
  int32_t old = 9;
  // Loading replaces the contents and does not merge: this item must be gone after the good image.
  s.Backup("old", 4, 4, &old);
  ChunkWriter good;
  storage_image(good, items);
  ASSERT_EQ(load(s, good.bytes()), 1);
  EXPECT_EQ(Items(s), (std::vector<Item>{{"Entry", 1, 4, 0}, {"Gifts", 1, 5, 20}}));
  EXPECT_EQ(Value(s, "Entry"), 3);

  // Bad images leave the store as it was.
  auto with_length = [&image](int32_t length, size_t bytes) {
    ChunkWriter w;
    // The stated length and the number of bytes that follow are chosen apart, so an image can
    // claim more than it holds; the minimum keeps the copy inside the source.
    w.i32(length).raw(image.data(), std::min(bytes, image.size()));
    return w.bytes();
  };
  std::vector<uint8_t> unterminated = {'k', 'e', 'y', 'x'}, oversize = storage_items({{"k", 0, {1, 2, 3, 4}}});
  // Offset 8 follows the padded key "k" (4 bytes) and the flags word (4).
  oversize[8] = 200;  // the size word runs past the end
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"no length", {1, 0}},
      {"above the capacity", with_length(4097, image.size())},
      {"negative", with_length(-4, image.size())},
      {"bytes missing", with_length((int32_t)image.size(), image.size() - 1)},
      {"a key without its end", [&] { ChunkWriter w; w.i32(4).raw(unterminated.data(), 4); return w.bytes(); }()},
      {"an item past the end", [&] { ChunkWriter w; w.i32((int32_t)oversize.size()).raw(oversize.data(), oversize.size()); return w.bytes(); }()},
      {"a partial item", with_length((int32_t)image.size() - 4, image.size() - 4)},
  };
  // All cases load into the same store, so an image has to be checked completely before anything
  // is overwritten. The partial item has a length that matches its bytes, and only walking the
  // items shows that the last one is cut off.
  for (const Case &c : cases) {
    EXPECT_EQ(load(s, c.bytes), 0) << c.what;
    EXPECT_EQ(Items(s).size(), 2u) << c.what;
    EXPECT_EQ(Value(s, "Entry"), 3) << c.what;
  }
  ChunkWriter empty;
  // A length of 0 is a valid image and empties the store.
  empty.i32(0);
  EXPECT_EQ(load(s, empty.bytes()), 1);
  EXPECT_EQ(s.m_nEnd, 0);
  VKStaticStorage small(8);
  EXPECT_EQ(load(small, good.bytes()), 0);  // larger than this store
}

// --- the acts ---------------------------------------------------------------

TEST_F(ObjModel, StorageActsAreRegisteredWithTheirProperties) {
  VKActFactory *set = vkObjWizard.FindActFactory("VKSetStorage");
  VKActFactory *test = vkObjWizard.FindActFactory("VKTestStorage");
  ASSERT_EQ(set, &VKSetStorageFactoryInstance);
  ASSERT_EQ(test, &VKTestStorageFactoryInstance);
  EXPECT_EQ(set->GetBase(), &VKActFactoryInstance);
  EXPECT_EQ(set->GetOwner(), &VKBrickFactoryInstance);
  struct Prop {
    const char *cls, *name, *kind;
    bool instance;
  } props[] = {
      {"VKSetStorage", "m_Key", "VKPropText", false},     {"VKSetStorage", "m_Type", "VKPropIntList", false},
      {"VKSetStorage", "m_Value", "VKPropInt", false},    {"VKTestStorage", "m_Key", "VKPropText", false},
      {"VKTestStorage", "m_Type", "VKPropIntList", false}, {"VKTestStorage", "m_Value", "VKPropInt", false},
      {"VKTestStorage", "m_OnTested", "VKPropID", true},
  };
  for (const Prop &p : props) {
    VKPropInfo *info = vkObjWizard.FindPropInfo(p.cls, p.name, 0);
    ASSERT_NE(info, nullptr) << p.cls << "." << p.name;
    EXPECT_STREQ(info->m_pPropClass->GetClassName(), p.kind) << p.name;
    // m_OnTested is the one property here with instance data.
    EXPECT_EQ(info->m_Inst != nullptr, p.instance) << p.cls << "." << p.name;
    EXPECT_NE(info->m_Props, nullptr);
  }
  auto *t = static_cast<VKTestStorageProps *>(test->CreateProps());
  // The test act treats an absent key as -1, so with this default it holds as long as nothing is
  // stored.
  EXPECT_EQ((int32_t)t->m_Value, -1);
  EXPECT_EQ((int32_t)t->m_Type, 0);
  EXPECT_EQ(t->m_Key.m_pText, nullptr);
  // Props made by a factory go back to that same factory.
  test->DeleteProps(t);
  auto *s = static_cast<VKSetStorageProps *>(set->CreateProps());
  EXPECT_EQ((int32_t)s->m_Value, -1);
  set->DeleteProps(s);
}

// Types 1 and 2 become flags 1 and 2, while 0 and values outside the list, such as 3 and -1,
// become 4.
TEST(StorageActs, TheSetActStoresFourBytesWithTheFlagsOfItsType) {
  struct Case {
    int32_t type, flags;
  } cases[] = {{0, 4}, {1, 1}, {2, 2}, {3, 4}, {-1, 4}};
  for (const Case &c : cases) {
    // vkStorage is shared by the tests, so it is emptied first; -1 has every bit set and matches
    // an item with any flag.
    vkStorage.DeleteByFlags(-1);
    VKSetStorageProps props;
    props.m_Key.Set("Switch");
    props.m_Type = c.type;
    props.m_Value = 42;
    VKSetStorage act;
    act.m_pProps = &props;
    act.Store();
    VKStorageItem item;
    ASSERT_EQ(vkStorage.Find("Switch", item), 1) << c.type;
    EXPECT_EQ(item.flags, c.flags) << c.type;
    EXPECT_EQ(item.size, 4);
    EXPECT_EQ(Value(vkStorage, "Switch"), 42);
  }
  vkStorage.DeleteByFlags(-1);
  // Props without a key text, and an act without props, must both store nothing.
  VKSetStorageProps noKey;
  VKSetStorage act;
  act.m_pProps = &noKey;
  act.Store();
  act.m_pProps = nullptr;
  act.Store();
  EXPECT_EQ(vkStorage.m_nEnd, 0);
}

// Type 0 accepts an item of any scope; 1, 2 and 3 require flags 4, 1 and 2, which the set act
// writes for its types 0, 1 and 2. An item that is absent or in another scope compares as -1.
TEST(StorageActs, TheTestActsTypesAreShiftedByOne) {
  int32_t five = 5, minus = -1;
  struct Case {
    const char *stored;  // key present with these flags and value, or absent
    int32_t flags, value;
    int32_t type, wanted;
    bool holds;
  } cases[] = {
      {"k", 4, 5, 0, 5, true},   {"k", 4, 5, 1, 5, true},   {"k", 4, 5, 2, 5, false},
      {"k", 1, 5, 2, 5, true},   {"k", 2, 5, 3, 5, true},   {"k", 1, 5, 3, 5, false},
      {"k", 4, 5, 0, 6, false},  {nullptr, 0, 0, 0, -1, true}, {nullptr, 0, 0, 0, 5, false},
      {"k", 4, -1, 0, -1, true}, {"k", 1, 5, 1, -1, true},  // present but not in scope: counts as absent
  };
  for (const Case &c : cases) {
    vkStorage.DeleteByFlags(-1);
    // Only 5 and -1 can be stored: a case value other than 5 is written as -1.
    if (c.stored) vkStorage.Backup(c.stored, c.flags, 4, c.value == 5 ? &five : &minus);
    VKTestStorageProps props;
    props.m_Key.Set("k");
    props.m_Type = c.type;
    props.m_Value = c.wanted;
    VKTestStorage act;
    act.m_pProps = &props;
    EXPECT_EQ(act.Holds(), c.holds) << (c.stored ? "present" : "absent") << " flags " << c.flags << " type "
                                    << c.type << " wanted " << c.wanted;
  }
  // Only the first four bytes count; a shorter item is compared as it is.
  vkStorage.DeleteByFlags(-1);
  vkStorage.Backup("long", 1, 8, "\x05\0\0\0xxxx");
  // One byte must compare as 5, so the three missing bytes have to count as zero and not as
  // remains of the -1 used for an absent key.
  vkStorage.Backup("short", 1, 1, "\x05");
  for (const char *key : {"long", "short"}) {
    VKTestStorageProps props;
    props.m_Key.Set(key);
    props.m_Value = 5;
    VKTestStorage act;
    act.m_pProps = &props;
    EXPECT_TRUE(act.Holds()) << key;
  }
  VKTestStorage none;
  // An act that was given no props does not hold, whatever is stored.
  EXPECT_FALSE(none.Holds());
}

}  // namespace vksstor_test
}  // namespace
