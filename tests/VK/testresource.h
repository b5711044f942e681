// A resource class of the tests. Its body, after the record header, is a
// version (1), a date, then chunks: "VALU" an int, "REFS" a reference to a
// resource stored before it; other chunks are skipped. Another version is a
// fatal load error. Two factories register it, under the class ids "TRES"
// and "TRSB", and every destruction is logged by name.
#pragma once
#include <string>
#include <vector>

#include "VK/vkres.h"

constexpr int32_t kTRES = VKChunkTag("TRES");
constexpr int32_t kTRSB = VKChunkTag("TRSB");

class TestResource : public VKResource {
 public:
  int32_t m_ClassId;
  int32_t m_Value = 0;
  VKCacheID m_Ref;

  explicit TestResource(int32_t classId = kTRES) : m_ClassId(classId) {}
  ~TestResource() override;
  int Load(VKFile &file) override;
  int32_t GetClassId() override { return m_ClassId; }
};

// A resource named name/subname of the class, added to the cache; its slot.
int32_t AddTestResource(int32_t classId, const char *name, const char *subname = nullptr);

// The names of the destroyed test resources, in order ("-" for none).
std::vector<std::string> &TestResourceLog();
