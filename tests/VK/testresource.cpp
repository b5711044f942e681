/*
 * Gives the tests a small loadable resource class, registered by two instances of one factory that
 * differ in name and class id. Loading checks the version, reads past the date and then takes
 * chunks until none is left. Each destruction appends to a shared log, so a test can check what
 * was destroyed and in which order.
 */
#include "VK/testresource.h"

#include "VK/diag.h"
#include "VK/vkfile.h"

namespace {

class TestResourceFactory : public VKResourceFactory {
 public:
  TestResourceFactory(const char *name, int32_t classId) : m_Name(name), m_ClassId(classId) {}
  const char *GetClassName() override { return m_Name; }
  int32_t GetClassId() override { return m_ClassId; }
  VKResource *Create() override { return new TestResource(m_ClassId); }

 private:
  const char *m_Name;
  int32_t m_ClassId;
};

TestResourceFactory testResourceFactory("TestResource", kTRES);
TestResourceFactory testResourceBFactory("TestResourceB", kTRSB);

}  // namespace

// Kept for the whole run: the cache may destroy resources at exit.
std::vector<std::string> &TestResourceLog() {
  static auto *log = new std::vector<std::string>;
  return *log;
}

TestResource::~TestResource() { TestResourceLog().push_back(name ? name : "-"); }

int TestResource::Load(VKFile &file) {
  int32_t version = 0, date = 0;
  file.ReadInt(version);
  if (version != 1) VKDiag__errorS("Load error: %s\n", "Invalid test resource version.");
  file.ReadInt(date);
  int32_t id = 0;
  while (file.ReadChunkID(id)) {
    if (id == VKChunkTag("VALU"))
      file.ReadInt(m_Value);
    else if (id == VKChunkTag("REFS"))
      m_Ref.Load(file);
    // Runs after the known chunks too, so the next turn starts behind this chunk whatever was read
    // from it.
    file.SkipChunk();
  }
  return 1;
}

int32_t AddTestResource(int32_t classId, const char *name, const char *subname) {
  auto *res = new TestResource(classId);
  res->SetName(name);
  res->SetSubName(subname);
  return vkCache->AddEntry(res);
}
