// Registration of the test classes.
#include "VK/testclasses.h"

// Objects of one source file are constructed in the order they are defined, so the four factories
// exist before the property infos further down receive their addresses.
TestBrickFactory TestBrickFactoryInstance;
TestActFactory TestActFactoryInstance;
TestSubActFactory TestSubActFactoryInstance;
TestPrimFactory TestPrimFactoryInstance;

VKBrickFactory *TestBrick::GetBrickFactory() { return &TestBrickFactoryInstance; }
VKActFactory *TestAct::GetActFactory() { return &TestActFactoryInstance; }
VKActFactory *TestSubAct::GetActFactory() { return &TestSubActFactoryInstance; }
VKActFactory *TestSubActFactory::GetBase() { return &TestActFactoryInstance; }
VKPrimFactory *TestPrim::GetPrimFactory() { return &TestPrimFactoryInstance; }

VKPropReal testActShared;

// One expansion per listed field: X(VKPropInt, m_Int) becomes testBrick_m_Int, named "m_Int" and
// tied to VKPropIntFactoryInstance. TestBrick and TestBrickProps must both have a member of that
// name, or the accessors do not compile.
#define TEST_REGISTER_FIELD(Kind, name)                                                                 \
  static VKPropInfo testBrick_##name(0, #name, &TestBrickFactoryInstance, &Kind##FactoryInstance,     \
                                     VKInstField<&TestBrick::name>, VKPropsField<&TestBrickProps::name>);
TEST_BRICK_FIELDS(TEST_REGISTER_FIELD)

static VKPropInfo testActTarget(0, "m_Target", &TestActFactoryInstance, &VKPropIDFactoryInstance,
                                VKInstField<&TestAct::m_Target>, VKPropsField<&TestActProps::m_Target>);
static VKPropInfo testActTargets(0, "m_Targets", &TestActFactoryInstance, &VKPropIDListFactoryInstance,
                                 VKInstField<&TestAct::m_Targets>, VKPropsField<&TestActProps::m_Targets>);
static VKPropInfo testActExt(0, "m_Ext", &TestActFactoryInstance, &VKPropExtIDFactoryInstance,
                             VKInstField<&TestAct::m_Ext>, VKPropsField<&TestActProps::m_Ext>);
// The instance accessor is null because TestAct has no such member; only the template can hold
// this value.
static VKPropInfo testActTplOnly(0, "m_TplOnly", &TestActFactoryInstance, &VKPropIntFactoryInstance, nullptr,
                                 VKPropsField<&TestActProps::m_TplOnly>);
// Takes the address of one global object where the other infos take a pair of member accessors.
static VKPropInfo testActShared_(0x10, "m_Shared", &TestActFactoryInstance, &VKPropRealFactoryInstance,
                                 &testActShared);

// The template accessor is null, as no props class is defined for TestPrim.
static VKPropInfo testPrimP1(0, "p1", &TestPrimFactoryInstance, &VKPropVectFactoryInstance,
                             VKInstField<&TestPrim::p1>, nullptr);
