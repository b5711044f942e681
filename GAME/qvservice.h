// Effect services shared by the effect, creature and level code: cubic
// Hermite interpolation, the weak brick handle, and the stage store through
// which level acts share values.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class VKBrick;

// The cubic Hermite curve from a (t = 0) to b (t = 1) with the tangents ta
// and tb: (2t^3 - 3t^2 + 1) a + (-2t^3 + 3t^2) b + (t^3 - 2t^2 + t) ta +
// (t^3 - t^2) tb on x, y and z; t is not clamped. The whole result is
// computed before it is stored, so out may be one of the inputs; its w is
// left as it was.
void QVCalculateHermiteSpline(VKVect &out, VKVect &a, VKVect &b, VKVect &ta, VKVect &tb, float t);

// The brick living under an object id; null for 0, an unused id or an
// object that is no brick.
VKBrick *QVBrickOf(int32_t id);

// A weak reference to a brick: its object id and its handle in the engine's
// handle table, never a pointer. The brick counts as gone once its handle
// no longer resolves or another object has taken its id.
class QVDeathTest {
 public:
  int32_t id = 0;           // 0: empty
  VKHandle handle = 0;      // the brick's handle when the reference was taken

  void Clear() { id = 0; }
  // Refers to the brick (empty for null).
  void Init(VKBrick *brick);
  // 1 when the reference is empty, nothing lives under the id, or what lives
  // there is not the brick the reference was taken from; else 0.
  int Died() const;
  // The same test; when the id is not 0, the brick living under it (a newer
  // one when the id was reused, null when none) is handed out too.
  int Died(VKBrick *&brick) const;
  // The brick living under the id, whichever it is; null when empty or when
  // no brick lives there.
  VKBrick *Get() const;
  // Sets the delete-request flag of the referenced brick and empties the
  // reference; nothing when the brick is already gone.
  void Kill();
};

// The stage store: a passive act whose fields level acts of a stage read
// and write directly, reached through QVStageProcess::QVStage (the one
// constructed last, null once it is destroyed).
#define QV_STAGE_FIELDS(X)                                                                                       \
  X(VKPropIntList, m_stage)                                                                                      \
  X(VKPropResourceList, m_res0) X(VKPropResourceList, m_res1) X(VKPropResourceList, m_res2)                      \
  X(VKPropResourceList, m_res3)                                                                                  \
  X(VKPropIDList, m_id0) X(VKPropIDList, m_id1) X(VKPropIDList, m_id2) X(VKPropIDList, m_id3)                    \
  X(VKPropReal, m_data0) X(VKPropReal, m_data1) X(VKPropReal, m_data2) X(VKPropReal, m_data3)                    \
  X(VKPropReal, m_data4) X(VKPropReal, m_data5) X(VKPropReal, m_data6) X(VKPropReal, m_data7)                    \
  X(VKPropInt, m_state0) X(VKPropInt, m_state1) X(VKPropInt, m_state2) X(VKPropInt, m_state3)                    \
  X(VKPropInt, m_state4) X(VKPropInt, m_state5) X(VKPropInt, m_state6) X(VKPropInt, m_state7)

// Field lists of the effect classes: X(kind, name) or X(kind, name, default).
#define QV_DECLARE_FIELD(Kind, name, ...) Kind name;
#define QV_DEFAULT_FIELD(Kind, name, value) name = value;
// One property descriptor of a class Cls (factory ClsFactoryInstance,
// template ClsProps), kept in instance and template.
#define QV_PROP(Cls, Kind, name)                                                                      \
  static VKPropInfo qv##Cls##_##name(0, #name, &Cls##FactoryInstance, &Kind##FactoryInstance,        \
                                     VKInstField<&Cls::name>, VKPropsField<&Cls##Props::name>);

class QVStageProcess : public VKAct {
 public:
  QV_STAGE_FIELDS(QV_DECLARE_FIELD)

  static QVStageProcess *QVStage;

  QVStageProcess();
  ~QVStageProcess() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override {}
  void OnActivate() override {}
  void OnDeactivate() override {}
};

class QVStageProcessProps : public VKActProps {
 public:
  QV_STAGE_FIELDS(QV_DECLARE_FIELD)
  QVStageProcessProps();
};

using QVStageProcessFactory = VKActFactoryOf<QVStageProcess, QVStageProcessProps>;
extern QVStageProcessFactory QVStageProcessFactoryInstance;
