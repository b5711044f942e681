// A map kind for tests that holds nothing: no blocks and no cursors; the
// world's extent is the one the test sets in m_Extent.
#pragma once
#include <cstdint>

#include "VK/vkmap.h"

class EmptyMap : public VKMap {
 public:
  void LoadWorldDim(VKFile &) override {}
  void Load(VKFile &) override {}
  int32_t GetClassId() override { return 0; }
  VKBlockEntry *FirstInBlock(int) override { return nullptr; }
  int BlockFromPos(const VKVect &) override { return -1; }
  void ClearMap() override {}
  BlockCursor *GetNewCursor(VKPrim *) override { return nullptr; }
  int IsAutomatic() override { return 0; }
};
