// Shared set-up of the animation tests: the graphics-resource fixture with
// helpers that load the animation resources from writer bodies, make bricks
// and acts with ids, and a probe act that counts its activations.
#pragma once
#include <memory>
#include <string>

#include "VK/actlib.h"
#include "VK/gfxtest.h"
#include "support/debug_exit.h"
#include "VK/vectest.h"
#include "VK/vkanim.h"
#include "VK/vkmodel.h"
#include "tools/lib/animwriter.h"

// An act that counts how often it was activated and deactivates itself at
// once, so that every request shows.
class ProbeAct : public VKAct {
 public:
  int32_t m_nHits = 0;
  VKActFactory *GetActFactory() override;
  void OnActivate() override {
    m_nHits++;
    Deactivate(0);
  }
};
using ProbeActFactory = VKActFactoryOf<ProbeAct, VKActProps>;
extern ProbeActFactory ProbeActFactoryInstance;

class Anim : public Gfx {
 protected:
  void TearDown() override;

  // A brick of the factory's class registered under id (0: no id), owned
  // by the test until it is put in a tree.
  template <class B = VKBrick>
  B *MakeBrick(VKBrickFactory &f, int32_t id = 0) {
    B *b = static_cast<B *>(f.Create());
    b->mtx.m_Value.MakeIdentity();
    if (id) Register(b, id);
    m_Bricks.push_back(b);
    return b;
  }
  // An act of the factory's class on the owner (acts die with their owner).
  template <class A>
  A *MakeAct(VKActFactory &f, VKBrick *owner, int32_t id = 0) {
    A *a = static_cast<A *>(f.Create());
    owner->AddAct(a);
    if (id) Register(a, id);
    return a;
  }
  ProbeAct *Probe(VKBrick *owner, int32_t id) { return MakeAct<ProbeAct>(ProbeActFactoryInstance, owner, id); }
  static void Register(VKBase *obj, int32_t id) {
    obj->m_nID = id;
    VKBase::ObjList[id] = obj;
  }
  // A template of the act's class for the act (kept by the fixture).
  template <class P>
  P *Template(VKAct *a) {
    VKActFactory *f = a->GetActFactory();
    P *p = static_cast<P *>(f->CreateProps());
    p->m_nType = f->m_nType;
    a->SetProps(p);
    m_Templates.emplace_back(p);
    return p;
  }
  // A model brick showing the cached mesh of id.
  VKModel *Model(int32_t meshId, int32_t id = 0);
  // The brick stays with the test but leaves the list of bricks to delete
  // (when a tree owns it).
  void Adopted(VKBrick *b);

  std::vector<VKBrick *> m_Bricks;
  std::vector<std::unique_ptr<VKActProps>> m_Templates;
};

// A cached resource of the class with the body a writer function gives.
int32_t LoadSeqTable(const std::string &name, const SeqTableBody &b);
// A sequence table named "seq" with the given lengths, and its reference.
int32_t LoadSeqs(const std::vector<int32_t> &lengths);
GfxRef SeqRef();
