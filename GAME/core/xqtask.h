// The level's objectives: XQTaskMan keeps the ordered list of target bricks
// (task n is the n-th id of m_posbrick) with a done bit each, moves its
// marker (its owner's first child) to the target of the current task, the
// first one not done, and pulses the marker's sonar-map sprite; the states
// survive a deactivation and activation within the level. XQTaskReport
// marks tasks done when the player comes near its owner. Other acts reach
// the manager through taskmanp.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkmath.h"

class XQTaskMan : public VKAct {
 public:
  int32_t *m_task = nullptr;  // bit 0 of word n: task n is done
  float m_alpha = 0;          // the marker sprite's alpha, 0 to 1
  VKPropReal m_alphaadd;      // its step per frame; the sign flips at 0 and 1
  int32_t m_tasknum = 0;
  int32_t m_state = 0;
  int32_t m_count = -1;       // the current task, -1 when none
  VKVect m_traced;            // the marker position last written to the trace
  int32_t m_tracedOn = 0;     // 1 while the trace shows the marker placed

  XQTaskMan();
  ~XQTaskMan() override;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

  // Marks task n done unless there is a prerequisite (not -1) that is not
  // done; the current task is picked again when it was n.
  void TaskDone(int n, int prereq);
  // Marks done the first open task whose target is the brick.
  void TaskDone(VKBrick *b);
  // Clears the done bit of task n; the current task is picked again.
  void TaskUndo(int n);
  // Clears the done bit of the first task whose target is the brick; the
  // current task is picked again in every case.
  void TaskUndo(VKBrick *b);
  int TaskGetDone(int n) const;
  // The position of the current task's target (its live brick, else its
  // template); 0 when there is none.
  int GetPos(VKVect &p);

 private:
  bool Valid(int n) const { return m_task && n >= 0 && n < m_tasknum; }
  // The first task not done, -1 when all are.
  void PickCurrent();
  // The target id of task n (from the template).
  int32_t TargetOf(int n) const;
  void Trace(const char *what, int n) const;
};

class XQTaskManProps : public VKActProps {
 public:
  VKPropIDList m_posbrick;
  VKPropReal m_alphaadd;
  XQTaskManProps() { m_alphaadd = 0.1f; }
};

class XQTaskReport : public VKAct {
 public:
  float m_zuvotavn = 0;  // the squared trigger distance
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

#define XQ_TASKREPORT_FIELDS(X)    \
  X(VKPropReal, m_zuvotav, 1.0f)   \
  X(VKPropIntArray, m_felttasknum) \
  X(VKPropIntArray, m_tasknum)

class XQTaskReportProps : public VKActProps {
 public:
  XQ_TASKREPORT_FIELDS(VK_FIELD_DECLARE)
  XQTaskReportProps() { XQ_TASKREPORT_FIELDS(VK_FIELD_DEFAULT) }
};

// The task manager while one exists.
extern XQTaskMan *taskmanp;

using XQTaskManFactory = VKActFactoryOf<XQTaskMan, XQTaskManProps>;
using XQTaskReportFactory = VKActFactoryOf<XQTaskReport, XQTaskReportProps>;
extern XQTaskManFactory XQTaskManFactoryInstance;
extern XQTaskReportFactory XQTaskReportFactoryInstance;
