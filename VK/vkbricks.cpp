// The built-in brick kinds.
#include "VK/vkbricks.h"

#include <vector>

#include "VK/vkact.h"
#include "VK/vkgame.h"
#include "VK/vkmap.h"

// Defines one factory object for each built-in brick kind and the little that these kinds do
// beyond a plain brick. Most of the work is in the reference: its Init finds a prototype by id,
// clones the prototype's acts, primitives and children under itself, and then shifts the absolute
// parts to its own place. A stack of the prototypes being copied is shared by all nested Init
// calls and ends circular references.
VKBuiltinBrickFactory<VKWorld, VKWorldProps> VKWorldFactoryInstance("VKWorld", &VKBrickFactoryInstance);
VKBuiltinBrickFactory<VKStdBrick, VKBrickProps> VKStdBrickFactoryInstance("VKStdBrick", &VKBrickFactoryInstance);
VKBuiltinBrickFactory<VKContainer, VKBrickProps> VKContainerFactoryInstance("VKContainer", &VKBrickFactoryInstance);
VKBuiltinBrickFactory<VKFolder, VKBrickProps> VKFolderFactoryInstance("VKFolder", &VKBrickFactoryInstance);
// The base is the folder's factory, matching VKInclude's C++ base class VKFolder.
VKBuiltinBrickFactory<VKInclude, VKIncludeProps> VKIncludeFactoryInstance("VKInclude", &VKFolderFactoryInstance);
VKBuiltinBrickFactory<VKEtalon, VKEtalonProps> VKEtalonFactoryInstance("VKEtalon", &VKBrickFactoryInstance);
VKBuiltinBrickFactory<VKReference, VKReferenceProps> VKReferenceFactoryInstance("VKReference",
                                                                                &VKBrickFactoryInstance);
VKBuiltinBrickFactory<VKLibBrick, VKBrickProps> VKLibBrickFactoryInstance("VKLibBrick", &VKBrickFactoryInstance);
VKBuiltinBrickFactory<VKTime, VKTimeProps> VKTimeFactoryInstance("VKTime", &VKBrickFactoryInstance);

// Property descriptors, in registration order.
VK_REGISTER_FIELDS(VKWorld, VK_WORLD_FIELDS)
VK_PROP_TEMPLATE(VKEtalon, VKPropIntList, m_ClonePrim)
VK_PROP_TEMPLATE(VKReference, VKPropID, m_Ref)
VK_REGISTER_FIELDS(VKTime, VK_TIME_FIELDS)

#define VK_BRICK_CLASS(Class)                                                  \
  VKBrickFactory *Class::GetBrickFactory() { return &Class##FactoryInstance; } \
  VKBrickFactory *Class::Factory() { return &Class##FactoryInstance; }
VK_BRICK_CLASS(VKWorld)
VK_BRICK_CLASS(VKStdBrick)
VK_BRICK_CLASS(VKContainer)
VK_BRICK_CLASS(VKFolder)
VK_BRICK_CLASS(VKInclude)
VK_BRICK_CLASS(VKEtalon)
VK_BRICK_CLASS(VKReference)
VK_BRICK_CLASS(VKLibBrick)
VK_BRICK_CLASS(VKTime)

char VKLibBrick::m_szLibPath[64] = "";

// --- world --------------------------------------------------------------------

void VKWorld::GetBoundingBox(VKBox &b) {
  if (vkpGame && vkpGame->m_pMap)
    b = vkpGame->m_pMap->m_Extent;
  else
    VKBrick::GetBoundingBox(b);
}

// --- time ---------------------------------------------------------------------

#define VK_TIME_UNSET(Kind, name) name = -1;
// 0 is a real hour, minute and second, so -1 stands for a field that was not given.
VKTime::VKTime() { VK_TIME_FIELDS(VK_TIME_UNSET) }
VKTimeProps::VKTimeProps() { VK_TIME_FIELDS(VK_TIME_UNSET) }

// --- reference ----------------------------------------------------------------

namespace {

// The prototypes being copied, innermost last.
std::vector<VKBrickProps *> &CopyingNow() {
  // A function-local static is built on first use, so it exists even if a brick is initialised
  // during static construction.
  static std::vector<VKBrickProps *> stack;
  return stack;
}

bool BeingCopied(VKBrickProps *prototype) {
  for (VKBrickProps *p : CopyingNow())
    if (p == prototype) return true;
  return false;
}

}  // namespace

// Cloning a child that is itself a reference leads back here. If A holds a reference to B and B
// one to A, the stack grows to A, B; the inner reference to A is then found on it and keeps only
// its own properties.
void VKReference::Init(VKBrickProps *props) {
  VKBrick::Init(props);
  if (!props || !vkpGame || !props->IsDerivedFrom(VKReferenceFactoryInstance.m_nType)) return;
  VKBaseProps *found = vkpGame->GetMapObj(static_cast<VKReferenceProps *>(props)->m_Ref);
  // The id may name any kind of map object; this type check is what makes the cast below valid.
  if (!found || !found->IsDerivedFrom(VKEtalonFactoryInstance.m_nType)) return;
  auto *prototype = static_cast<VKEtalonProps *>(found);
  if (BeingCopied(prototype)) return;
  // From here to the pop at the end there must be no early return: a prototype left on the stack
  // could never be copied again.
  CopyingNow().push_back(prototype);

  VKBase::m_nLoadFlags = VKLOAD_CLONE;
  for (VKActProps *a = prototype->GetFirstAct(); a; a = a->GetNext())
    if (VKAct *copy = a->Clone()) AddActLast(copy);
  // One setting rules the whole copy: the primitives of this brick and, through VKCREATE_OWNPRIMS,
  // those of the cloned children.
  bool ownPrims = prototype->m_ClonePrim != 0;
  if (ownPrims) ClonePrimitives(prototype);
  CalcPrimGroups();
  for (VKBrickProps *c = prototype->GetFirstChild(); c; c = c->GetNext())
    if (VKBrick *copy = c->CloneTree(ownPrims ? VKCREATE_OWNPRIMS : 0)) AddChildLast(copy);
  RemapID();
  VKLoadEnd(prototype);

  // Absolute parts keep their placement relative to the reference as they
  // had it relative to the prototype.
  VKMatrix d;
  bool haveD = false;
  for (VKBrick *b = GetNextPO(this); b; b = b->GetNextPO(this)) {
    if (!(b->m_nFlags & VKF_ABSOLUTE)) continue;
    if (!haveD) {
      // d undoes the prototype's placement and then applies the reference's. With the prototype at
      // x = 10 and the reference at x = 50, d shifts by 40, so a part at 12 lands at 52, still 2
      // away.
      VKMatrix inv;
      inv.Invert(prototype->mtx.m_Value);
      d.Multiply(inv, mtx.m_Value);
      haveD = true;
    }
    // Multiply writes into the brick's own matrix, so its old value is kept in a copy to read
    // from.
    VKMatrix local = b->mtx.m_Value;
    b->mtx.m_Value.Multiply(local, d);
  }
  CopyingNow().pop_back();
}
