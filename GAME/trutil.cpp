// The creature brick.
#include "GAME/trutil.h"

// Built on the engine actor's factory, which is passed in as the parent.
VKBuiltinBrickFactory<TRActor, TRActorProps> TRActorFactoryInstance("TRActor", &VKActorFactoryInstance);

// Defined after the factory because static objects in one file are constructed in order of
// definition. One accessor reaches the field in the actor, the other in its props.
static VKPropInfo trProp_TRActor_m_SonarMap(0, "m_SonarMap", &TRActorFactoryInstance, &VKPropIDFactoryInstance,
                                            VKInstField<&TRActor::m_SonarMap>,
                                            VKPropsField<&TRActorProps::m_SonarMap>);

TRActor::TRActor() { m_SonarMap = 0; }
TRActorProps::TRActorProps() { m_SonarMap = 0; }

VKBrickFactory *TRActor::GetBrickFactory() { return &TRActorFactoryInstance; }
VKBrickFactory *TRActor::Factory() { return &TRActorFactoryInstance; }

TRPhysicDefProps::TRPhysicDefProps() {
  m_Particle = 0;
  m_ParticSpdLim = 5.0f;
  m_ParticSpdRat = 0.1f;
  m_ParticSpeed = 0.1f;
}
