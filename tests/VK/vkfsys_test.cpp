// File-system registration and the resident file system.
#include "VK/vkfsys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PS2/ps2file.h"
#include "VK/memfsys.h"
#include "VK/vkgame.h"
#include "VK/vkprop.h"

namespace {
namespace vkfsys_test {

namespace {

// A stub that holds no files: every size is -1 and every open gives null. The one constructor
// number serves as both class id and priority. Nothing here registers it by hand; constructing one
// is enough to put it in the list, and its destruction takes it out again.
class TestFileSys : public VKFileSystem {
 public:
  explicit TestFileSys(int priority) : m_Priority(priority) {}
  int32_t GetClassId() override { return m_Priority; }
  int Priority() override { return m_Priority; }
  int GetFileSize(const char *) override { return -1; }
  VKFile *OpenFile(const char *) override { return nullptr; }
  int CloseFile(VKFile *) override { return 0; }
  void *GetFileData(const char *, unsigned int &) override { return nullptr; }

 private:
  int m_Priority;
};

// Copies the list into a vector in link order, so one comparison checks both membership and order.
std::vector<VKFileSystem *> Registered() {
  std::vector<VKFileSystem *> v;
  for (VKFileSystem *fs = vkFileSystemList; fs; fs = fs->GetNext()) v.push_back(fs);
  return v;
}

}  // namespace

TEST(FileSystems, RegisteredBeforeTheFirstOfNegativePriority) {
  // The console file system comes first, the resident one (-1) last.
  EXPECT_EQ(Registered(), (std::vector<VKFileSystem *>{&ps2FileSys, &memFileSys}));
  // The game takes the first one, or the one of a class id.
  {
    // Id 0 selects the head of the list. An id that no file system has returns 0 and also clears
    // m_pFileSys, so the earlier choice does not survive a failed lookup.
    VKGame game;
    EXPECT_EQ(game.CreateFileSystem(0), 1);
    EXPECT_EQ(game.m_pFileSys, &ps2FileSys);
    EXPECT_EQ(game.CreateFileSystem(memFileSys.GetClassId()), 1);
    EXPECT_EQ(game.m_pFileSys, &memFileSys);
    EXPECT_EQ(game.CreateFileSystem(VKChunkTag("NONE")), 0);
    EXPECT_EQ(game.m_pFileSys, nullptr);
  }
  EXPECT_EQ(VKFileSystem::m_pMemFSys, &memFileSys);
  {
    // The newcomer's own priority does not affect its place. a goes before memFileSys (-1), b goes
    // before memFileSys too, and c then goes before b (-5), which is now the first negative one.
    // That gives a, c, b rather than a sorted order.
    TestFileSys a(0), b(-5), c(2);
    EXPECT_EQ(Registered(), (std::vector<VKFileSystem *>{&ps2FileSys, &a, &c, &b, &memFileSys}));
    VKFileSystem::SetBackupFS(&b);
    EXPECT_EQ(VKFileSystem::GetBackupFS(), &b);
    EXPECT_EQ(a.CreateFile("x"), nullptr);
    EXPECT_EQ(a.m_bInitialized, 0);
    EXPECT_EQ(a.Init(), 1);
    EXPECT_EQ(a.m_bInitialized, 1);
  }
  EXPECT_EQ(Registered(), (std::vector<VKFileSystem *>{&ps2FileSys, &memFileSys}));
  // b was the backup when its scope ended, so destroying a file system must also clear the backup
  // pointer.
  EXPECT_EQ(VKFileSystem::GetBackupFS(), nullptr);
}

TEST(FileSystems, TheResidentFileSystemServesOneFileAtATime) {
  EXPECT_EQ(memFileSys.GetClassId(), VKChunkTag("fsME"));
  EXPECT_EQ(VKFileSystem::InitResFS(), 1);
  EXPECT_EQ(memFileSys.m_bInitialized, 1);
  const char text[] = "resident bytes";
  // The items refer to the bytes of text without copying them: "resident" is the first 8 bytes and
  // "bytes" starts at offset 9.
  MemFileItem a("Data/A.BIN", text, 8), b("b.bin", text + 9, 5);
  EXPECT_EQ(memFileItemList, &b);  // pushed at the head
  // Names match without regard to case, but the whole path counts, so "a.bin" alone does not find
  // "Data/A.BIN".
  EXPECT_EQ(memFileSys.FindFile("data/a.bin"), &a);
  EXPECT_EQ(memFileSys.FindFile("a.bin"), nullptr);
  EXPECT_EQ(memFileSys.GetFileSize("B.BIN"), 5);
  EXPECT_EQ(memFileSys.GetFileSize("c.bin"), -1);
  unsigned int size = 0;
  EXPECT_EQ(memFileSys.GetFileData("b.bin", size), text + 9);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(VKFileSystem::GetResFile("DATA/a.bin", size), text);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(VKFileSystem::GetResFile("none", size), nullptr);

  // The file handed out is the member m_file itself, which is why a second open fails until
  // CloseFile.
  VKFile *f = memFileSys.OpenFile("b.bin");
  ASSERT_EQ(f, &memFileSys.m_file);
  EXPECT_EQ(memFileSys.OpenFile("data/a.bin"), nullptr);  // one at a time
  EXPECT_EQ(memFileSys.Init(), 1);                       // already initialised: nothing changes
  EXPECT_EQ(memFileSys.m_bOpened, 1);
  // The sixth byte stays zero and ends the string. Read returns 1 for success, not a byte count.
  char buf[6] = {};
  EXPECT_EQ(f->Read(buf, 5), 1);
  EXPECT_STREQ(buf, "bytes");
  // Only the file that was handed out can be closed; a foreign one returns 0 and leaves the open
  // one as it was.
  VKMemFile other;
  EXPECT_EQ(memFileSys.CloseFile(&other), 0);
  EXPECT_EQ(memFileSys.CloseFile(f), 1);
  EXPECT_EQ(memFileSys.CloseFile(f), 0);
  EXPECT_EQ(memFileSys.OpenFile("missing"), nullptr);
  EXPECT_EQ(memFileSys.m_bOpened, 0);
}

TEST(FileSystems, ChunksAReaderLeftOpenAreDroppedAtClose) {
  if (!aVKChunkInfoAllocator.IsLive()) VKAllocator__InitAll();
  // A chunk is a four-byte tag, a little-endian length (4 here) and then the payload.
  const unsigned char chunk[] = {'A', 'B', 'C', 'D', 4, 0, 0, 0, 1, 2, 3, 4};
  MemFileItem item("c.bin", chunk, sizeof chunk);
  // Both rounds get the same m_file object, so a chunk left over from the first would show up in
  // the second.
  for (int round = 0; round < 2; round++) {
    VKFile *f = memFileSys.OpenFile("c.bin");
    ASSERT_NE(f, nullptr);
    int id = 0;
    ASSERT_EQ(f->ReadChunkID(id), 1);
    EXPECT_EQ(id, VKChunkTag("ABCD"));
    EXPECT_EQ(memFileSys.CloseFile(f), 1);
    EXPECT_EQ(memFileSys.m_file.m_LastChunk, nullptr);
  }
}

}  // namespace vkfsys_test
}  // namespace
