// The task manager and the task report act.
#include "GAME/core/xqtask.h"

#include <cstdio>
#include <cstring>

#include "GAME/player/player.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vk3dsprite.h"
#include "VK/vkgame.h"
#include "VK/vksprite.h"
#include "VK/vksstor.h"
#include "platform/ee/trace.h"

// Keeps a level's task list and moves a marker brick to the current task's target. Activation
// sizes the task words from the template and refills them from level-scoped storage; deactivation
// writes them back. Between the two, marking or undoing a task may change the current index, which
// the next frame's Execute turns into a marker position. The report act reaches the manager only
// through taskmanp, so a manager must exist when a report is activated, or the report switches
// itself off.
XQTaskMan *taskmanp = nullptr;

XQTaskManFactory XQTaskManFactoryInstance("XQTaskMan", VKBrick::Factory);
XQTaskReportFactory XQTaskReportFactoryInstance("XQTaskReport", VKBrick::Factory);

VK_PROP_TEMPLATE(XQTaskMan, VKPropIDList, m_posbrick)
VK_PROP(XQTaskMan, VKPropReal, m_alphaadd)
VK_REGISTER_TEMPLATE_FIELDS(XQTaskReport, XQ_TASKREPORT_FIELDS)

VKActFactory *XQTaskMan::GetActFactory() { return &XQTaskManFactoryInstance; }
VKActFactory *XQTaskReport::GetActFactory() { return &XQTaskReportFactoryInstance; }

// --- the manager ---------------------------------------------------------------------

XQTaskMan::XQTaskMan() {
  m_alphaadd = 0.1f;
  taskmanp = this;
}

XQTaskMan::~XQTaskMan() {
  delete[] m_task;
  // A manager constructed later has already taken the pointer over, so only the one still
  // registered clears it.
  if (taskmanp == this) taskmanp = nullptr;
}

namespace {
const XQTaskManProps &ManProps(const XQTaskMan *m) {
  return VKTemplateOf<XQTaskManProps>(m, XQTaskManFactoryInstance);
}
}  // namespace

int32_t XQTaskMan::TargetOf(int n) const {
  const VKPropIDList &list = ManProps(this).m_posbrick;
  return n >= 0 && n < list.GetCount() ? list[n] : 0;
}

void XQTaskMan::Trace(const char *what, int n) const {
  if (!plat::trace_on()) return;
  char done[256] = "";
  size_t at = 0;
  // An entry is at most a space and ten digits, so 16 free bytes mean snprintf never truncates and
  // the offset stays inside the buffer; further tasks are left out of the line.
  for (int32_t i = 0; m_task && i < m_tasknum && at + 16 < sizeof done; i++)
    if (m_task[i] & 1) at += (size_t)std::snprintf(done + at, sizeof done - at, " %d", (int)i);
  if (n >= 0)
    GameTrace("task %d %s, current %d, done%s", n, what, (int)m_count, at ? done : " none");
  else
    GameTrace("taskman %d %s: %d tasks, current %d, done%s", (int)m_nID, what, (int)m_tasknum, (int)m_count,
              at ? done : " none");
}

void XQTaskMan::OnActivate() {
  const XQTaskManProps &t = ManProps(this);
  delete[] m_task;
  m_task = nullptr;
  m_tasknum = t.m_posbrick.GetCount() > 0 ? t.m_posbrick.GetCount() : 0;
  m_count = -1;
  if (m_tasknum) {
    m_task = new int32_t[m_tasknum]();
    // Stored states are taken only when they fit this manager's tasks.
    int32_t count = 0;
    // With 3 tasks the stored index may be -1 (none open) to 2; a 3 falls back to task 0.
    if (!vkStorage.Restore("Taskcount", VKStaticStorage::kLevelScoped, &count, 4) || count < -1 ||
        count >= m_tasknum)
      count = 0;
    m_count = count;
    VKStorageItem item;
    // The size must match exactly, 20 bytes for 5 tasks; otherwise the words keep the zeros from
    // their allocation and every task is open.
    if (vkStorage.Find("Tasks", item) && (item.flags & VKStaticStorage::kLevelScoped) &&
        item.size == 4 * m_tasknum)
      std::memcpy(m_task, item.buf, 4 * (size_t)m_tasknum);
  }
  m_alpha = 0;
  m_alphaadd = (float)t.m_alphaadd;
  m_tracedOn = 0;
  Trace("activated", -1);
}

void XQTaskMan::OnDeactivate() {
  vkStorage.Backup("Taskcount", VKStaticStorage::kLevelScoped, 4, &m_count);
  vkStorage.Backup("Tasks", VKStaticStorage::kLevelScoped, 4 * m_tasknum, m_task);
  // The trace reads the done bits, so it comes before the array is freed. The null pointer then
  // makes Valid refuse every index.
  Trace("deactivated", -1);
  delete[] m_task;
  m_task = nullptr;
}

void XQTaskMan::Execute() {
  VKBrick *owner = GetOwner();
  VKBrick *marker = owner ? owner->GetFirstChild() : nullptr;
  if (!marker) return;
  VKVect p;
  if (m_tasknum <= 0 || !GetPos(p)) {
    marker->Deactivate();
    if (m_tracedOn) GameTrace("taskman %d marker off", (int)m_nID);
    m_tracedOn = 0;
    return;
  }
  marker->Activate();
  marker->mtx.m_Value.t.x = p.x;
  marker->mtx.m_Value.t.y = p.y;
  marker->mtx.m_Value.t.z = p.z;
  marker->InvalidatePos(0);
  if (marker->IsDerivedFrom(TRActorFactoryInstance.m_nType)) {
    VKBase *sprite = VKBase::GetObj(static_cast<TRActor *>(marker)->m_SonarMap);
    if (sprite && sprite->IsDerivedFrom(VKSpriteFactoryInstance.m_nType))
      static_cast<VKSprite *>(sprite)->m_SpriteAlpha = m_alpha;
    else if (sprite && sprite->IsDerivedFrom(VK3dSpriteFactoryInstance.m_nType))
      static_cast<VK3dSprite *>(sprite)->m_SpriteAlpha = m_alpha;
  }
  // The sprite got the alpha from before this step. Clamping puts an overshoot back on the limit
  // before the sign flips: with step 0.3, 0.9 becomes 1.2, is cut to 1.0, and the next frame gives
  // 0.7.
  m_alpha += m_alphaadd;
  if (m_alpha <= 0.0f) {
    m_alpha = 0.0f;
    m_alphaadd = -m_alphaadd;
  } else if (m_alpha >= 1.0f) {
    m_alpha = 1.0f;
    m_alphaadd = -m_alphaadd;
  }
  if (!m_tracedOn || p.x != m_traced.x || p.y != m_traced.y || p.z != m_traced.z)
    GameTrace("taskman %d marker at %.2f %.2f %.2f", (int)m_nID, p.x, p.y, p.z);
  m_traced = p;
  m_tracedOn = 1;
}

void XQTaskMan::PickCurrent() {
  m_count = -1;
  for (int32_t n = 0; m_task && n < m_tasknum; n++)
    if (!(m_task[n] & 1)) {
      m_count = n;
      return;
    }
}

void XQTaskMan::TaskDone(int n, int prereq) {
  if (!Valid(n)) return;
  // A prerequisite outside the list counts as not done, so it blocks the task.
  if (prereq != -1 && !TaskGetDone(prereq)) return;
  m_task[n] |= 1;
  // Finishing a later task leaves the current one alone. If task 1 is already done, finishing
  // current task 0 moves on to task 2.
  if (n == m_count) PickCurrent();
  Trace("done", n);
}

void XQTaskMan::TaskDone(VKBrick *b) {
  if (!m_task || !b) return;
  for (int32_t n = 0; n < m_tasknum; n++) {
    // Done tasks are passed over, so a brick that is the target of two tasks completes them in
    // list order, one per call.
    if ((m_task[n] & 1) || VKBase::GetObj(TargetOf(n)) != b) continue;
    m_task[n] |= 1;
    if (n == m_count) PickCurrent();
    Trace("done", n);
    return;
  }
}

void XQTaskMan::TaskUndo(int n) {
  if (Valid(n)) m_task[n] &= ~1;
  // The lowest open task wins: undoing task 1 while task 3 is current makes 1 current again.
  PickCurrent();
  if (Valid(n)) Trace("undone", n);
}

void XQTaskMan::TaskUndo(VKBrick *b) {
  for (int32_t n = 0; m_task && b && n < m_tasknum; n++)
    if (VKBase::GetObj(TargetOf(n)) == b) {
      m_task[n] &= ~1;
      Trace("undone", n);
      break;
    }
  PickCurrent();
}

int XQTaskMan::TaskGetDone(int n) const { return Valid(n) ? m_task[n] & 1 : 0; }

int XQTaskMan::GetPos(VKVect &p) {
  if (!Valid(m_count)) return 0;
  int32_t id = TargetOf(m_count);
  VKBase *live = VKBase::GetObj(id);
  // The live brick comes first because it may have moved from its template's place. On failure p
  // is left unchanged.
  if (live && live->GetMainType() == VK_MAINTYPE_BRICK) {
    p = static_cast<VKBrick *>(live)->GetAbsMatrix().t;
    return 1;
  }
  VKBaseProps *t = vkpGame ? vkpGame->GetMapObj(id) : nullptr;
  if (!t || t->GetMainType() != VK_MAINTYPE_BRICK) return 0;
  VKMatrix m;
  static_cast<VKBrickProps *>(t)->CopyAbsMatrix(m);
  p = m.t;
  return 1;
}

// --- the report act ----------------------------------------------------------------------

void XQTaskReport::OnActivate() {
  float r = VKTemplateOf<XQTaskReportProps>(this, XQTaskReportFactoryInstance).m_zuvotav;
  // Squared once here so Execute can compare without a root: a distance of 3 gives 9, and an owner
  // 2.5 away (6.25) triggers.
  m_zuvotavn = r * r;
  if (!taskmanp) Deactivate(0);
}

void XQTaskReport::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner || !trZuvo) return;
  float d2 = (owner->GetAbsMatrix().t - trZuvo->GetAbsMatrix().t).GetLength2();
  if (d2 > m_zuvotavn || !taskmanp) return;
  const XQTaskReportProps &t = VKTemplateOf<XQTaskReportProps>(this, XQTaskReportFactoryInstance);
  // All listed tasks must be done first; an empty list lets the report through.
  for (int32_t i = 0; i < t.m_felttasknum.GetCount(); i++)
    if (!taskmanp->TaskGetDone(t.m_felttasknum[i])) return;
  // Without task numbers, the owner itself is looked up as a task target.
  if (t.m_tasknum.GetCount() <= 0)
    taskmanp->TaskDone(owner);
  else
    for (int32_t i = 0; i < t.m_tasknum.GetCount(); i++) taskmanp->TaskDone(t.m_tasknum[i], -1);
  // The report fires once per activation.
  Deactivate(0);
}
