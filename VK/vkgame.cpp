// The game object's template table and external ids.
#include "VK/vkgame.h"

#include <cstring>

#include "VK/diag.h"
#include "VK/vkbase.h"
#include "VK/vkfile.h"

VKGame *vkpGame = nullptr;

VKGame::VKGame() { vkpGame = this; }

VKGame::~VKGame() {
  ClearExternals();
  if (vkpGame == this) vkpGame = nullptr;
}

int VKGame::LoadChunk(VKFile &, int32_t) { return 0; }

VKBaseProps *VKGame::GetMapObj(int32_t id) const { return id > 0 && id < VK_OBJ_NUM ? MapList[id] : nullptr; }

VKBase *VKGame::GetObj(int32_t id) const { return VKBase::GetObj(id); }

int32_t VKGame::FindLastUsedStaticID() const {
  for (int32_t id = VKBase::m_nStaticObjNum - 1; id > 0; id--)
    if (MapList[id]) return id;
  return -1;
}

int32_t VKGame::FindLastUsedID() const {
  for (int32_t id = VK_OBJ_NUM - 1; id > 0; id--)
    if (MapList[id]) return id;
  return -1;
}

// A count, then that many pairs of a name and a value. Every pair takes at
// least eight bytes, which bounds the count by the chunk.
void VKGame::LoadExternals(VKFile &file) {
  int32_t n = 0;
  file.ReadInt(n);
  if (n < 0 || (int64_t)n * 8 > VKChunkBytesLeft(file)) VKDiag__errorS("Load error: %s\n", "Bad integer vector.");
  for (int32_t i = 0; i < n; i++) {
    char *name = file.ReadString();
    int32_t value = 0;
    file.ReadInt(value);
    AddExternal(name, value);
    delete[] name;
  }
}

void VKGame::AddExternal(const char *name, int32_t value) {
  VKExternal *list = new VKExternal[m_nExternalNum + 1];
  for (int32_t i = 0; i < m_nExternalNum; i++) list[i] = m_ExternalList[i];
  char *copy = nullptr;
  if (name) {
    size_t n = strlen(name) + 1;
    copy = new char[n];
    memcpy(copy, name, n);
  }
  list[m_nExternalNum] = VKExternal{copy, value};
  delete[] m_ExternalList;
  m_ExternalList = list;
  m_nExternalNum++;
}

int32_t VKGame::FindExternal(const char *name) const {
  if (!name) return 0;
  for (int32_t i = 0; i < m_nExternalNum; i++)
    if (m_ExternalList[i].name && strcmp(m_ExternalList[i].name, name) == 0) return m_ExternalList[i].value;
  return 0;
}

const VKExternal *VKGame::GetExternal(int32_t i) const {
  return i >= 0 && i < m_nExternalNum ? &m_ExternalList[i] : nullptr;
}

void VKGame::ClearExternals() {
  for (int32_t i = 0; i < m_nExternalNum; i++) delete[] m_ExternalList[i].name;
  delete[] m_ExternalList;
  m_ExternalList = nullptr;
  m_nExternalNum = 0;
}
