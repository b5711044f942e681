// Fixture classes linked into the test programs and the fixture build of
// the program (zuvo-fixture), never into zuvo itself:
//  - the act VKTestLoad asks the game to load the level m_FileName once
//    the game has executed m_nFrame frames of the running level, then
//    deactivates itself; its m_Text refers to a resource (which keeps it
//    in the cache);
//  - the act VKTestBump, a collision handler, moves its owner brick by
//    m_Push every time it is told of an automatic collision and writes a
//    "game:" trace line saying so;
//  - the resource class "TTXT" holds a text (version 1, then the text as a
//    string); any other version is a fatal load error.
#pragma once
#include "VK/actlib.h"
#include "VK/vkres.h"

class VKTestLoad : public VKAct {
 public:
  VKPropText m_FileName;
  VKPropInt m_nFrame;
  VKPropResource m_Text;

  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class VKTestLoadProps : public VKActProps {
 public:
  VKPropText m_FileName;
  VKPropInt m_nFrame;
  VKPropResource m_Text;
};

class VKTestLoadFactory : public VKActFactory {
 public:
  const char *GetClassName() override { return "VKTestLoad"; }
  VKAct *Create() override { return new VKTestLoad; }
  VKActProps *CreateProps() override { return new VKTestLoadProps; }
  VKActFactory *GetBase() override { return &VKActFactoryInstance; }
  VKBrickFactory *GetOwner() override;
};

extern VKTestLoadFactory VKTestLoadFactoryInstance;

class VKTestBump : public VKAct {
 public:
  VKPropVect m_Push;

  VKActFactory *GetActFactory() override;
  void OnAutoCollision(VKColiInfo *ci, int side) override;
};

class VKTestBumpProps : public VKActProps {
 public:
  VKPropVect m_Push;
};

extern VKActFactoryOf<VKTestBump, VKTestBumpProps> VKTestBumpFactoryInstance;

constexpr int32_t kTTXT = VKChunkTag("TTXT");

class VKTestText : public VKResource {
 public:
  char *m_pText = nullptr;  // owned

  ~VKTestText() override;
  int Load(VKFile &file) override;
  int32_t GetClassId() override { return kTTXT; }
};
