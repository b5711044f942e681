// The test act and resource class of the end-to-end discs.
#include "support/acts/testobj.h"

#include "VK/diag.h"
#include "VK/vkbrick.h"
#include "VK/vkfile.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "platform/ee/trace.h"

// Objects in one source file are constructed in order of definition, so the factory has to stay
// above the VKPropInfo objects that take its address.
VKTestLoadFactory VKTestLoadFactoryInstance;

// VKTestLoad holds its own copy of each property, so an instance accessor is given beside the
// template one, and Execute reads the act's members directly.
static VKPropInfo vkTestLoadFileName(0, "m_FileName", &VKTestLoadFactoryInstance, &VKPropTextFactoryInstance,
                                     VKInstField<&VKTestLoad::m_FileName>,
                                     VKPropsField<&VKTestLoadProps::m_FileName>);
static VKPropInfo vkTestLoadFrame(0, "m_nFrame", &VKTestLoadFactoryInstance, &VKPropIntFactoryInstance,
                                  VKInstField<&VKTestLoad::m_nFrame>, VKPropsField<&VKTestLoadProps::m_nFrame>);

static VKPropInfo vkTestLoadText(0, "m_Text", &VKTestLoadFactoryInstance, &VKPropResourceFactoryInstance,
                                 VKInstField<&VKTestLoad::m_Text>, VKPropsField<&VKTestLoadProps::m_Text>);

VKBrickFactory *VKTestLoadFactory::GetOwner() { return &VKBrickFactoryInstance; }
VKActFactory *VKTestLoad::GetActFactory() { return &VKTestLoadFactoryInstance; }

void VKTestLoad::Execute() {
  // The test is for at least m_nFrame frames, not for an exact match, so an act that becomes
  // active late still makes its request.
  if (!vkpGame || vkpGame->GetExecFrames() < m_nFrame) return;
  // A null file name requests nothing, yet the act still deactivates below.
  if (m_FileName.m_pText) vkpGame->SetDelayedAction(VKDELAY_LOAD, m_FileName.m_pText);
  // The frame test stays true from now on, so without this the load would be requested again in
  // each later frame.
  Deactivate(1);
}

static VKBrickFactory *AnyBrick() { return &VKBrickFactoryInstance; }
VKActFactoryOf<VKTestBump, VKTestBumpProps> VKTestBumpFactoryInstance("VKTestBump", AnyBrick);

static VKPropInfo vkTestBumpPush(0, "m_Push", &VKTestBumpFactoryInstance, &VKPropVectFactoryInstance,
                                 VKInstField<&VKTestBump::m_Push>, VKPropsField<&VKTestBumpProps::m_Push>);

VKActFactory *VKTestBump::GetActFactory() { return &VKTestBumpFactoryInstance; }

void VKTestBump::OnAutoCollision(VKColiInfo *ci, int side) {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  VKMatrix m;
  owner->GetRelMatrix(m);
  // The push is added to the relative matrix, so it and the position traced below are in that
  // space, not in world space.
  m.t = m.t + m_Push.m_Value;
  owner->SetRelMatrix(m);
  owner->InvalidatePos(0);
  // The other side may be missing at either level; the trace then shows brick 0.
  const VKBrick *other = ci && ci->other ? ci->other->brick : nullptr;
  plat::trace("game", "bump: act %d side %d, brick %d pushed off brick %d to %.2f %.2f %.2f", (int)m_nID, side,
              (int)owner->m_nID, other ? (int)other->m_nID : 0, (double)m.t.x, (double)m.t.y, (double)m.t.z);
}

namespace {

class VKTestTextFactory : public VKResourceFactory {
 public:
  const char *GetClassName() override { return "VKTestText"; }
  // This has to stay the same tag that VKTestText::GetClassId returns.
  int32_t GetClassId() override { return kTTXT; }
  VKResource *Create() override { return new VKTestText; }
};

VKTestTextFactory vkTestTextFactory;

}  // namespace

VKTestText::~VKTestText() { delete[] m_pText; }

int VKTestText::Load(VKFile &file) {
  int32_t version = 0;
  file.ReadInt(version);
  if (version != 1) VKDiag__errorS("Load error: %s\n", "Invalid text resource version.");
  // Freeing the old text first lets Load run again on the same object; on the first call the
  // pointer is null and delete[] does nothing.
  delete[] m_pText;
  // The object takes over this buffer and releases it with delete[], here or in the destructor, so
  // it must come from new[].
  m_pText = file.ReadString();
  return 1;
}
