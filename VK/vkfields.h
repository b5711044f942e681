// Field lists: one list of a class's serialised fields declares them,
// gives their defaults and registers their property descriptors.
//
// A field list is a macro that applies X to each field, in the order the
// descriptors are registered (level files and property tables rely on that
// order, so a new field goes where its descriptor belongs):
//
//   #define TR_ANIMAL_FIELDS(X) X(VKPropID, m_idHome, 0) X(VKPropReal, m_range, 500.0f) X(VKPropInt, m_mood)
//
// (one entry per line, each line but the last ended by a backslash, for a
// longer list).
//
// Each entry is X(kind, name, default). The default may be left out; the
// field then keeps its kind's own initial value (0, empty). Then:
//
//   class TRAnimal : public TRActor {           // the instance
//     TR_ANIMAL_FIELDS(VK_FIELD_DECLARE)
//   };
//   class TRAnimalProps : public TRActorProps {  // the template
//     TR_ANIMAL_FIELDS(VK_FIELD_DECLARE)
//   };
//
//   // in the source file, after the factory TRAnimalFactoryInstance:
//   VK_REGISTER_FIELDS(TRAnimal, TR_ANIMAL_FIELDS)
//   TRAnimal::TRAnimal() { TR_ANIMAL_FIELDS(VK_FIELD_DEFAULT) }
//   TRAnimalProps::TRAnimalProps() { TR_ANIMAL_FIELDS(VK_FIELD_DEFAULT) }
//
// The class Cls is reached through the names the registry's conventions
// give it: its factory Cls##FactoryInstance and its template class
// Cls##Props. VK_REGISTER_FIELDS keeps each property in the instance and
// in the template; VK_REGISTER_TEMPLATE_FIELDS in the template only (the
// instance then needs no such field).
//
// A class that lists its fields by hand registers them one at a time, in
// order, with VK_PROP (instance and template), VK_PROP_TEMPLATE (template
// only) and their _FLAGS forms, which pass descriptor flags as VKPropInfo
// takes them; VK_PROP_INSTANCE serves classes without templates (the
// collision primitives).
//
// Registration happens in static initialisers; within one source file they
// run in the order written, which is the order of the descriptors.
#pragma once

#include "VK/vkobjwiz.h"

// Declares one field: `Kind name;`.
#define VK_FIELD_DECLARE(Kind, name, ...) Kind name;
// Gives one field its default: `name = default;` (nothing without one).
#define VK_FIELD_DEFAULT(Kind, name, ...) __VA_OPT__(name = __VA_ARGS__;)

// One descriptor of field name of class Cls (instance and template, or the
// template only).
#define VK_PROP_FLAGS(Cls, Kind, name, flags)                                                    \
  static VKPropInfo vkProp_##Cls##_##name(flags, #name, &Cls##FactoryInstance, &Kind##FactoryInstance, \
                                          VKInstField<&Cls::name>, VKPropsField<&Cls##Props::name>);
#define VK_PROP_TEMPLATE_FLAGS(Cls, Kind, name, flags)                                           \
  static VKPropInfo vkProp_##Cls##_##name(flags, #name, &Cls##FactoryInstance, &Kind##FactoryInstance, \
                                          nullptr, VKPropsField<&Cls##Props::name>);
#define VK_PROP(Cls, Kind, name) VK_PROP_FLAGS(Cls, Kind, name, 0)
#define VK_PROP_TEMPLATE(Cls, Kind, name) VK_PROP_TEMPLATE_FLAGS(Cls, Kind, name, 0)
// A descriptor of a class without templates (the primitives): the instance only.
#define VK_PROP_INSTANCE(Cls, Kind, name)                                                   \
  static VKPropInfo vkProp_##Cls##_##name(0, #name, &Cls##FactoryInstance, &Kind##FactoryInstance, \
                                          VKInstField<&Cls::name>, nullptr);

// The descriptors of every field of a field list, in its order. Each use
// opens a namespace of its own (named after the class and the line) that
// names the class for the per-field macros.
#define VK_REGISTER_FIELDS(Cls, FIELDS) VK_FIELDS_SCOPE_(Cls, FIELDS, VK_FIELD_REGISTER_, __LINE__)
#define VK_REGISTER_TEMPLATE_FIELDS(Cls, FIELDS) \
  VK_FIELDS_SCOPE_(Cls, FIELDS, VK_FIELD_REGISTER_TEMPLATE_, __LINE__)

// --- internals ---------------------------------------------------------------------

#define VK_FIELDS_SCOPE_(Cls, FIELDS, REGISTER, line) VK_FIELDS_SCOPE2_(Cls, FIELDS, REGISTER, line)
#define VK_FIELDS_SCOPE2_(Cls, FIELDS, REGISTER, line) \
  namespace vkFields_##Cls##_##line {                  \
  using VKFieldClass = Cls;                            \
  using VKFieldProps = Cls##Props;                     \
  constexpr auto *vkFieldFactory = &Cls##FactoryInstance; \
  FIELDS(REGISTER)                                     \
  }
#define VK_FIELD_REGISTER_(Kind, name, ...)                                                  \
  static VKPropInfo vkProp_##name(0, #name, vkFieldFactory, &Kind##FactoryInstance,        \
                                  VKInstField<&VKFieldClass::name>, VKPropsField<&VKFieldProps::name>);
#define VK_FIELD_REGISTER_TEMPLATE_(Kind, name, ...)                                         \
  static VKPropInfo vkProp_##name(0, #name, vkFieldFactory, &Kind##FactoryInstance, nullptr, \
                                  VKPropsField<&VKFieldProps::name>);
