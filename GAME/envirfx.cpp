// Environment volumes.
#include "GAME/envirfx.h"

// Keeps every live TREnvirDef on one shared singly linked list. The constructor pushes the new
// volume at the head m_ActiveList and the destructor unlinks it, so the newest volume comes first.
VKBuiltinBrickFactory<TREnvirDef, TREnvirDefProps> TREnvirDefFactoryInstance("TREnvirDef",
                                                                             &VKStdBrickFactoryInstance);

#define TR_ENVIR_PROP(Kind, name)                                                                        \
  static VKPropInfo trEnvirDef_##name(0, #name, &TREnvirDefFactoryInstance, &Kind##FactoryInstance,     \
                                      VKInstField<&TREnvirDef::name>, VKPropsField<&TREnvirDefProps::name>);
TR_ENVIR_PROP(VKPropReal, m_Range)
TR_ENVIR_PROP(VKPropBox, m_Box)
TR_ENVIR_PROP(VKPropSet, m_Effect)

TREnvirDef *TREnvirDef::m_ActiveList = nullptr;

TREnvirDef::TREnvirDef() {
  m_Range = 1.0f;
  m_Effect = 1;
  m_NextActive = m_ActiveList;
  m_ActiveList = this;
}

TREnvirDef::~TREnvirDef() {
  // p points at the link itself, not at the volume, so the head needs no case of its own: with C,
  // B, A listed, destroying B stores A in C's m_NextActive.
  for (TREnvirDef **p = &m_ActiveList; *p; p = &(*p)->m_NextActive) {
    if (*p == this) {
      *p = m_NextActive;
      break;
    }
  }
}

TREnvirDefProps::TREnvirDefProps() {
  m_Range = 1.0f;
  m_Effect = 1;
}

VKBrickFactory *TREnvirDef::GetBrickFactory() { return &TREnvirDefFactoryInstance; }
VKBrickFactory *TREnvirDef::Factory() { return &TREnvirDefFactoryInstance; }
