/*
 * Builds models and sequence tables for animation tests and frees the fixture's bricks and act
 * templates afterwards.
 */
#include "VK/animtest.h"

ProbeActFactory ProbeActFactoryInstance("ProbeAct");
VKActFactory *ProbeAct::GetActFactory() { return &ProbeActFactoryInstance; }

void Anim::TearDown() {
  // Bricks go before the templates, since their acts were given those props.
  for (VKBrick *b : m_Bricks) VKBrick::DeleteTree(b);
  m_Bricks.clear();
  m_Templates.clear();
  Gfx::TearDown();
}

VKModel *Anim::Model(int32_t meshId, int32_t id) {
  VKModel *m = MakeBrick<VKModel>(VKModelFactoryInstance, id);
  m->SetMesh(meshId);
  return m;
}

// Keeps TearDown from deleting a brick that its tree also deletes.
void Anim::Adopted(VKBrick *b) { std::erase(m_Bricks, b); }

int32_t LoadSeqTable(const std::string &name, const SeqTableBody &b) {
  return LoadResource("GSQD", name, [&](ChunkWriter &w) { WriteSeqTable(w, b); });
}

int32_t LoadSeqs(const std::vector<int32_t> &lengths) {
  SeqTableBody b;
  // Lengths {10, 20} give s0 with 10 and s1 with 20.
  for (size_t i = 0; i < lengths.size(); i++) b.seqs.push_back({"s" + std::to_string(i), lengths[i]});
  return LoadSeqTable("seq", b);
}

GfxRef SeqRef() { return GfxRef{"GSQD", "seq", ""}; }
