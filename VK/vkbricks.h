// The built-in brick kinds that level files use to structure a scene: the
// world root, plain and grouping bricks, the base of the bricks that show
// library resources, a time-of-day holder, and the prototype and reference
// pair with which one template subtree is instantiated many times.
#pragma once
#include "VK/vkbrick.h"

// --- world root ---------------------------------------------------------------

#define VK_WORLD_FIELDS(X)           \
  X(VKPropText, m_SoundBankName)     \
  X(VKPropText, m_SoundBankList)     \
  X(VKPropIntList, m_stage)

class VKWorld : public VKBrick {
 public:
  VK_WORLD_FIELDS(VK_FIELD_DECLARE)

  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // The extent of the game's world map (the plain brick's box without one).
  void GetBoundingBox(VKBox &b) override;
};

class VKWorldProps : public VKBrickProps {
 public:
  VK_WORLD_FIELDS(VK_FIELD_DECLARE)
};

// --- classes that add nothing but their name ----------------------------------

class VKStdBrick : public VKBrick {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class VKContainer : public VKBrick {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class VKFolder : public VKBrick {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class VKInclude : public VKFolder {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class VKIncludeProps : public VKBrickProps {};

class VKLibBrick : public VKBrick {
 public:
  // The resource path that library bricks report: nothing here stores one,
  // so it holds the empty string.
  static char m_szLibPath[64];

  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

// --- time of day --------------------------------------------------------------

#define VK_TIME_FIELDS(X) \
  X(VKPropInt, m_Day)     \
  X(VKPropInt, m_Hour)    \
  X(VKPropInt, m_Min)     \
  X(VKPropInt, m_Sec)

class VKTime : public VKBrick {
 public:
  VK_TIME_FIELDS(VK_FIELD_DECLARE)

  VKTime();  // all four -1
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class VKTimeProps : public VKBrickProps {
 public:
  VK_TIME_FIELDS(VK_FIELD_DECLARE)
  VKTimeProps();
};

// --- prototype and reference --------------------------------------------------

// A prototype: its template subtree (acts, primitives, children) is what
// reference bricks copy; m_ClonePrim not 0 gives the copies primitive
// copies of their own.
class VKEtalon : public VKBrick {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class VKEtalonProps : public VKBrickProps {
 public:
  VKPropIntList m_ClonePrim;  // template only
};

// A reference brick is initialised with copies of the acts, primitives and
// children of the prototype named by its template's m_Ref.
class VKReference : public VKBrick {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // The brick's own properties, then the copies. Nothing is copied when
  // m_Ref names no template, a template that is not a prototype, or a
  // prototype that is being copied already (a reference inside its own
  // prototype, directly or through other references, would copy forever).
  void Init(VKBrickProps *props) override;
};

class VKReferenceProps : public VKBrickProps {
 public:
  VKPropID m_Ref;  // template only
};

// --- factories ----------------------------------------------------------------

// One factory class serves the kinds: each instance knows its class name and
// base class.
template <class Brick, class Props>
class VKBuiltinBrickFactory : public VKBrickFactory {
 public:
  VKBuiltinBrickFactory(const char *name, VKBrickFactory *base) : m_szName(name), m_pBase(base) {}
  const char *GetClassName() override { return m_szName; }
  VKBrick *Create() override { return new Brick; }
  VKBrickProps *CreateProps() override { return new Props; }
  VKBrickFactory *GetBase() override { return m_pBase; }

 private:
  const char *m_szName;
  VKBrickFactory *m_pBase;
};

extern VKBuiltinBrickFactory<VKWorld, VKWorldProps> VKWorldFactoryInstance;
extern VKBuiltinBrickFactory<VKStdBrick, VKBrickProps> VKStdBrickFactoryInstance;
extern VKBuiltinBrickFactory<VKContainer, VKBrickProps> VKContainerFactoryInstance;
extern VKBuiltinBrickFactory<VKFolder, VKBrickProps> VKFolderFactoryInstance;
extern VKBuiltinBrickFactory<VKInclude, VKIncludeProps> VKIncludeFactoryInstance;
extern VKBuiltinBrickFactory<VKEtalon, VKEtalonProps> VKEtalonFactoryInstance;
extern VKBuiltinBrickFactory<VKReference, VKReferenceProps> VKReferenceFactoryInstance;
extern VKBuiltinBrickFactory<VKLibBrick, VKBrickProps> VKLibBrickFactoryInstance;
extern VKBuiltinBrickFactory<VKTime, VKTimeProps> VKTimeFactoryInstance;
