// The table of short-lived effect bricks.
#include "GAME/trsplash.h"

#include "VK/vkbrick.h"

namespace {
// A brick whose first act has stopped (or that has no act) is finished.
bool Finished(VKBrick *b) {
  VKAct *a = b->GetFirstAct();
  return !a || !(a->m_nFlags & VKF_ACTIVE);
}
}  // namespace

void TRMorphManager::Init(int n) {
  Close();
  if (n < 1) return;
  m_pBrick = new VKBrick *[(size_t)n]();
  m_len = n;
}

int TRMorphManager::Add(VKBrick *b) {
  if (m_len < 1) return 0;
  for (int32_t i = 0; i < m_len; i++) {
    VKBrick *&slot = m_pBrick[i];
    if (!slot) {
      slot = b;
      m_n++;
      return 1;
    }
    if (Finished(slot)) {
      slot->SetFlag(VKF_DELETE);
      slot = b;
      return 1;
    }
  }
  return 0;
}

int TRMorphManager::Actualize() {
  for (int32_t i = 0; i < m_len; i++) {
    VKBrick *&slot = m_pBrick[i];
    if (slot && Finished(slot)) {
      slot->SetFlag(VKF_DELETE);
      slot = nullptr;
      m_n--;
    }
  }
  return m_n;
}

void TRMorphManager::Close() {
  delete[] m_pBrick;
  m_pBrick = nullptr;
  m_len = m_n = 0;
}
