// The game object: creation of runtime objects, the frame loop, delayed
// actions, the level life cycle, cameras, the frame's lights and fogs, and
// the external ids.
#include "VK/vkgame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "PS2/asciistrings.h"
#include "PS2/ps2timer.h"
#include "PS2/vkmem.h"
#include "VK/diag.h"
#include "VK/vkact.h"
#include "VK/vkbrick.h"
#include "VK/vkcamera.h"
#include "VK/vkcrand.h"
#include "VK/vkfile.h"
#include "VK/vkfog.h"
#include "VK/vkfsys.h"
#include "VK/vkhandle.h"
#include "VK/vkinput.h"
#include "VK/vklight.h"
#include "VK/vkmap.h"
#include "VK/vkprim.h"
#include "VK/vkrender.h"
#include "VK/vksound.h"
#include "VK/vksstor.h"

VKGame *vkpGame = nullptr;
VKWatch *vkExecMeter = nullptr, *vkDrawMeter = nullptr, *vkColliMeter = nullptr;
float vkActFrameRate = 30.0f, vkActFrameTime = 1.0f / 30.0f, vkActDRateDiff = 1.0f, vkActDTimeDiff = 1.0f;
uint32_t __vkrnd = 1;
uint32_t vkCRandNext = 1;

namespace {

bool InRange(int32_t id) { return id > 0 && id < VK_OBJ_NUM; }

bool ActiveNowAndBefore(VKBase *o) { return (o->m_nFlags & VKF_ACTIVE) && (o->m_nOldFlags & VKF_ACTIVE); }

bool IsCamera(VKBase *b) { return b && b->IsDerivedFrom(VKCameraFactoryInstance.m_nType); }

// Calls fn on a template, then on each of its act templates, then on its
// child templates recursively.
template <class Fn>
void ForTemplateTree(VKBrickProps *t, Fn fn) {
  if (!t) return;
  fn(t);
  for (VKActProps *a = t->GetFirstAct(); a; a = a->GetNext()) fn(a);
  for (VKBrickProps *c = t->GetFirstChild(); c; c = c->GetNext()) ForTemplateTree(c, fn);
}

}  // namespace

VKGameWalk::VKGameWalk(VKGame *g) : m_game(g) { m_game->m_nWalk++; }

VKGameWalk::~VKGameWalk() {
  if (--m_game->m_nWalk == 0) m_game->FreeRetired();
}

// --- construction and systems -----------------------------------------------

VKGame::VKGame() {
  m_pLightProps = new VKLightProps *[VKGAME_MAXLIGHTS]();
  m_pLights = new VKLight *[VKGAME_MAXLIGHTS]();
  m_pFogs = new VKFog *[VKGAME_MAXFOGS]();
  m_AttackBrickList = new VKAutoColliEntry[VKGAME_AUTOCOLLI_LIST]();
  m_SensorBrickList = new VKAutoColliEntry[VKGAME_AUTOCOLLI_LIST]();
  mtxCamera.MakeIdentity();
  mtxView.MakeIdentity();
  vkpGame = this;
}

VKGame::~VKGame() {
  delete[] m_pLightProps;
  delete[] m_pLights;
  delete[] m_pFogs;
  delete[] m_AttackBrickList;
  delete[] m_SensorBrickList;
  m_pLightProps = nullptr;
  m_pLights = nullptr;
  m_pFogs = nullptr;
  m_nLightNum = m_nFogNum = 0;
  ClearExternals();
  if (vkpGame == this) vkpGame = nullptr;
}

// The pair tests of the collision primitives are registered here too once
// the collision code exists.
int VKGame::Init() {
  VKTimer::Init();
  VKPrim::AddDefaultPrimChecks();
  if (!m_pMap) m_pMap = VKMap::gMapList;
  return m_pMap ? m_pMap->Init() : 1;
}

void VKGame::Exit() {
  if (m_pMap) m_pMap->Exit();
  if (m_pRender) m_pRender->Exit();
  m_pRender = nullptr;
  if (m_pSound) m_pSound->Exit();
  m_pSound = nullptr;
  if (m_pInput) {
    m_pInput->Exit();
    if (vkGameInputSystem == m_pInput) vkGameInputSystem = nullptr;
    delete m_pInput;
    m_pInput = nullptr;
  }
}

int VKGame::LoadChunk(VKFile &, int32_t) { return 0; }

int VKGame::CreateFileSystem(int32_t id) {
  m_pFileSys = vkFileSystemList;
  if (id)
    while (m_pFileSys && m_pFileSys->GetClassId() != id) m_pFileSys = m_pFileSys->GetNext();
  return m_pFileSys != nullptr;
}

VKFile *VKGame::OpenFile(const char *name) { return name && m_pFileSys ? m_pFileSys->OpenFile(name) : nullptr; }

void VKGame::CloseFile(VKFile *file) {
  if (file && m_pFileSys) m_pFileSys->CloseFile(file);
}

int VKGame::CreateRenderSystem(int32_t id) {
  m_pRender = vkRenderSystemList;
  if (id)
    while (m_pRender && m_pRender->GetClassId() != id) m_pRender = m_pRender->GetNext();
  return m_pRender != nullptr;
}

int VKGame::CreateSoundSystem() {
  m_pSound = vkSoundSystem;
  return m_pSound != nullptr;
}

int VKGame::CreateInputSystem(int inputs, int axes) {
  m_pInput = new VKInputSystem(inputs, axes);
  vkGameInputSystem = m_pInput;
  return m_pInput != nullptr;
}

VKInput *VKGame::GetInput(int i) const { return m_pInput ? m_pInput->GetInput(i) : nullptr; }

void VKGame::SetName(const char *name) {
  C_strzcpy(m_szName, name ? name : "", (int)sizeof m_szName - 1);
}

// --- objects ----------------------------------------------------------------

VKBaseProps *VKGame::GetMapObj(int32_t id) const { return InRange(id) ? MapList[id] : nullptr; }

VKBase *VKGame::GetObj(int32_t id) const { return VKBase::GetObj(id); }

int32_t VKGame::FindLastUsedStaticID() const {
  for (int32_t id = VKBase::m_nStaticObjNum - 1; id > 0; id--)
    if (MapList[id]) return id;
  return -1;
}

int32_t VKGame::FindLastUsedID() const {
  for (int32_t id = VK_OBJ_NUM - 1; id > 0; id--)
    if (MapList[id]) return id;
  return -1;
}

// The brick of a template, entered under the template's id and linked to it.
VKBrick *VKGame::Make(VKBrickProps *t) {
  VKBrick *b = t->Create(0);
  if (!b) return nullptr;
  if (InRange(t->m_nID)) VKBase::ObjList[t->m_nID] = b;
  t->m_pCreated = b;
  return b;
}

// The acts of a template appended to the brick in order: every one (a new
// brick gets acts of its own) or only those that have none yet.
void VKGame::MakeActs(VKBrickProps *t, VKBrick *b, bool all) {
  for (VKActProps *at = t->GetFirstAct(); at; at = at->GetNext()) {
    if (!all && at->m_pCreated) continue;
    VKAct *a = at->Create();
    if (!a) continue;
    if (InRange(at->m_nID)) VKBase::ObjList[at->m_nID] = a;
    at->m_pCreated = a;
    b->AddActLast(a);
  }
}

// An existing brick is reused while it is active, or inactive with the keep
// flag (then switched on again). An inactive one without the keep flag is
// left where it is, and a new brick with acts of its own takes the
// template's id and its place in the template.
VKBrick *VKGame::Create(VKBrickProps *t, VKBrick *parent) {
  if (!t) return nullptr;
  if (VKBrick *b = t->m_pCreated) {
    if (b->m_nFlags & VKF_ACTIVE) return b;
    if (b->m_nFlags & VKF_KEEP) {
      b->SetFlag(VKF_ACTIVE);
      return b;
    }
  }
  VKBrick *b = Make(t);
  if (!b) return nullptr;
  MakeActs(t, b, true);
  if (b->m_nFlags & VKF_CREATECHILDREN)
    for (VKBrickProps *c = t->GetFirstChild(); c; c = c->GetNext()) CreateResidents(c);
  if (parent) parent->AddChildLast(b);
  return b;
}

VKBrick *VKGame::Create(VKBrickProps *t) {
  if (!t) return nullptr;
  VKBrickProps *pt = t->GetParentProps();
  if (!pt) return Create(t, nullptr);
  VKBrick *parent = pt->m_pCreated;
  if (!parent) parent = Create(pt);
  return Create(t, parent);
}

// An id of a collision primitive, or of nothing, creates nothing and gives 0.
int VKGame::Create(int32_t id) {
  VKBaseProps *t = GetMapObj(id);
  if (!t) return 0;
  if (t->GetMainType() == VK_MAINTYPE_BRICK) {
    Create(static_cast<VKBrickProps *>(t));
    return 1;
  }
  if (t->GetMainType() == VK_MAINTYPE_ACT) {
    Create(VKGetBrickProps(t->m_Parent));
    return 1;
  }
  return 0;
}

VKBrick *VKGame::CreateRecursive(VKBrickProps *t, VKBrick *parent) {
  if (!t) return nullptr;
  VKBrick *b = t->m_pCreated ? t->m_pCreated : Make(t);
  if (!b) return nullptr;
  MakeActs(t, b, false);
  for (VKBrickProps *c = t->GetFirstChild(); c; c = c->GetNext()) CreateRecursive(c, b);
  if (parent && !b->m_pParent) parent->AddChildLast(b);
  return b;
}

VKBrick *VKGame::CreateResidents(VKBrickProps *t) {
  if (!t || !(t->m_nFlags & VKF_RESIDENT)) return nullptr;
  VKBrick *b = Create(t);
  for (VKBrickProps *c = t->GetFirstChild(); c; c = c->GetNext()) CreateResidents(c);
  return b;
}

int VKGame::IsVisible(const VKBox &extent, const VKMatrix &current) {
  if (!m_pCamera) return 1;
  VKMatrix m;
  m.Multiply(current, mtxView);
  return m_pCamera->Clip(extent, m) == 0;
}

// --- cameras ----------------------------------------------------------------

namespace {

// Depth-first over the active children: a camera that is the chosen one (or
// any, when none is chosen) ends the search; `last` keeps the last found.
VKCamera *SearchCamera(VKBrick *b, int32_t chosen, VKCamera *&last) {
  for (VKBrick *c = b->GetFirstChild(); c; c = c->GetNext()) {
    if (!(c->m_nFlags & VKF_ACTIVE)) continue;
    if (IsCamera(c)) {
      last = static_cast<VKCamera *>(c);
      if (chosen == 0 || chosen == c->m_nID) return last;
    }
    if (VKCamera *found = SearchCamera(c, chosen, last)) return found;
  }
  return nullptr;
}

}  // namespace

VKCamera *VKGame::GetCamera(VKBrick *brick) {
  if (!brick) return nullptr;
  if (IsCamera(brick)) return static_cast<VKCamera *>(brick);
  VKCamera *last = nullptr;
  VKCamera *found = SearchCamera(brick, m_idActualCamera, last);
  return found ? found : last;
}

void VKGame::SetActiveCamera(int32_t id) {
  m_idActualCamera = id;
  VKBase *obj = VKBase::GetObj(id);
  if (IsCamera(obj)) {
    m_pCamera = static_cast<VKCamera *>(obj);
    return;
  }
  m_pCamera = GetCamera(m_pRoot);
  m_idActualCamera = m_pCamera ? m_pCamera->m_nID : 0;
}

// --- external ids -----------------------------------------------------------

// A count, then that many pairs of a name and a value. Every pair takes at
// least eight bytes, which bounds the count by the chunk.
void VKGame::LoadExternals(VKFile &file) {
  int32_t n = 0;
  file.ReadInt(n);
  if (n < 0 || (int64_t)n * 8 > VKChunkBytesLeft(file)) VKDiag__errorS("Load error: %s\n", "Bad integer vector.");
  for (int32_t i = 0; i < n; i++) {
    char *name = file.ReadString();
    int32_t value = 0;
    file.ReadInt(value);
    AddExternal(name, value);
    delete[] name;
  }
}

void VKGame::AddExternal(const char *name, int32_t value) {
  VKExternal *list = new VKExternal[m_nExternalNum + 1];
  for (int32_t i = 0; i < m_nExternalNum; i++) list[i] = m_ExternalList[i];
  char *copy = nullptr;
  if (name) {
    size_t n = strlen(name) + 1;
    copy = new char[n];
    memcpy(copy, name, n);
  }
  list[m_nExternalNum] = VKExternal{copy, value};
  delete[] m_ExternalList;
  m_ExternalList = list;
  m_nExternalNum++;
}

int32_t VKGame::FindExternal(const char *name) const {
  if (!name) return 0;
  for (int32_t i = 0; i < m_nExternalNum; i++)
    if (m_ExternalList[i].name && strcmp(m_ExternalList[i].name, name) == 0) return m_ExternalList[i].value;
  return 0;
}

const VKExternal *VKGame::GetExternal(int32_t i) const {
  return i >= 0 && i < m_nExternalNum ? &m_ExternalList[i] : nullptr;
}

void VKGame::ClearExternals() {
  for (int32_t i = 0; i < m_nExternalNum; i++) delete[] m_ExternalList[i].name;
  delete[] m_ExternalList;
  m_ExternalList = nullptr;
  m_nExternalNum = 0;
}

// --- the frame --------------------------------------------------------------

void VKGame::SetDelayedAction(int32_t bits, const char *name) {
  m_DelayedFlags |= bits;
  if (name) {
    snprintf(m_szDelayedName, sizeof m_szDelayedName, "%s", name);
  }
}

void VKGame::UpdateTime() {
  int32_t old = m_Time;
  m_Time = (int32_t)((int64_t)VKTimer::GetTime() - m_StartTime);
  int32_t s = m_Time / 1000;
  m_Sec = s % 60;
  m_Min = (s / 60) % 60;
  m_Hour = (s / 3600) % 24;
  m_Day = s / 86400;
  if (m_nFlags & VKGAME_FIXEDSTEP) {
    vkActFrameRate = 30.0f;
    vkActFrameTime = 1.0f / 30.0f;
    vkActDRateDiff = vkActDTimeDiff = 1.0f;
    return;
  }
  float t = (float)(m_Time - old) * 0.001f;
  if (!(t >= 1.0f / 60.0f)) t = 1.0f / 60.0f;
  if (t > 1.0f / 15.0f) t = 1.0f / 15.0f;
  vkActFrameTime = t;
  vkActFrameRate = (float)(int32_t)(1000.0f / t + 0.5f) * 0.001f;
  vkActDRateDiff = vkActFrameRate / 30.0f;
  vkActDTimeDiff = t / (1.0f / 30.0f);
}

int VKGame::Execute() {
  bool paused = (m_nFlags & VKGAME_PAUSED) && !CheckSingleStep();
  if (paused) {
    if (m_pInput) m_pInput->Update();
    if (m_pSound) m_pSound->Update();
    UpdateTime();
  } else {
    m_nExecFrames++;
    execWatch.Start();
    if (vkExecMeter) vkExecMeter->Start();
    m_nLightNum = m_nFogNum = 0;
    m_nCameraNum = 0;
    if (m_pInput) m_pInput->Update();
    if (m_pSound) m_pSound->Update();
    UpdateTime();
    if (m_pCamera) {
      mtxCamera = m_pCamera->GetAbsMatrix();
      if (m_pRender) m_pRender->SetCamera(m_pCamera);
    } else {
      mtxCamera.MakeIdentity();
    }
    {
      VKGameWalk walk(this);
      if (m_pRoot) m_pRoot->SetOldMatrixTree();
      m_nFrameWalk++;
      if (m_pRoot) ExecuteBrick(m_pRoot);
      if (m_pScreen) ExecuteBrick(m_pScreen);
      if (vkColliMeter) vkColliMeter->Start();
      CheckAutoCollision();
      if (vkColliMeter) vkColliMeter->Stop();
      DestroyAutomatic(m_pRoot);
    }
    if (m_pCamera) {
      mtxCamera = m_pCamera->GetAbsMatrix();
      mtxView.Invert(mtxCamera);
      if (m_pRender) {
        m_pRender->SetCamera(m_pCamera);
        m_pRender->SetMatrix(mtxView);
      }
    }
    execWatch.Stop();
    if (vkExecMeter) vkExecMeter->Stop();
  }

  if (m_DelayedFlags & VKDELAY_EXIT) {
    m_DelayedFlags = 0;
    Stop();
    return 0;
  }
  if (m_DelayedFlags & VKDELAY_LOAD) {
    m_DelayedFlags = 0;
    Stop();
    if (LoadGame(m_szDelayedName)) {
      for (auto &e : VKBase::ObjList) e = nullptr;
      Start();
    }
    return 0;
  }
  if (m_DelayedFlags & VKDELAY_BACKUP) {
    m_DelayedFlags &= ~VKDELAY_BACKUP;
    Backup();
  }
  if (m_DelayedFlags & VKDELAY_RESTORE) {
    m_DelayedFlags &= ~VKDELAY_RESTORE;
    Restore(m_szDelayedName);
    return 0;
  }
  if (m_DelayedFlags & VKDELAY_ONRESTORE) {
    m_DelayedFlags &= ~VKDELAY_ONRESTORE;
    OnRestore(m_pRoot, 0);
    OnRestore(m_pScreen, 0);
    return 0;
  }
  return 1;
}

// A brick the walk meets again after it moved itself further along (a
// thrown brick put under the world root) runs once more in that frame; a
// brick that moves itself along every time it runs would make the walk
// endless, so a walk runs a brick at most twice.
static constexpr uint32_t kMaxWalkRuns = 2;

void VKGame::ExecuteBrick(VKBrick *brick) {
  if (brick->m_nFrameWalk != m_nFrameWalk) {
    brick->m_nFrameWalk = m_nFrameWalk;
    brick->m_nWalkRuns = 0;
  }
  brick->m_nWalkRuns++;
  VKWalkCursor acts(this, brick->GetFirstAct());
  while (VKAct *a = acts.Take<VKAct>()) {
    if (a->m_nFlags & VKF_DELETE) {
      VKAct::DeleteAct(a);
      continue;
    }
    if ((a->m_nFlags & VKF_ACTIVE) && !(a->m_nOldFlags & VKF_ACTIVE)) a->Activate(0);
    if (!(a->m_nFlags & VKF_ACTIVE) && (a->m_nOldFlags & VKF_ACTIVE))
      a->Deactivate(0);
    else if (a->m_nFlags & VKF_ACTIVE)
      a->Execute();
  }
  // An act of the brick may have deleted it.
  if (brick->IsRetired()) return;
  brick->Execute();
  if (brick->IsRetired()) return;
  VKWalkCursor children(this, brick->GetFirstChild());
  while (VKBrick *c = children.Take<VKBrick>()) {
    if (c->m_nFlags & VKF_DELETE) {
      if (c->m_nFlags & VKF_KEEP) {
        c->Deactivate();
        c->ClrFlag(VKF_DELETE);
      } else {
        VKBrick::DeleteTree(c);
      }
      continue;
    }
    if ((c->m_nFlags & VKF_ACTIVE) && !(c->m_nOldFlags & VKF_ACTIVE)) c->Activate();
    if (!(c->m_nFlags & VKF_ACTIVE) && (c->m_nOldFlags & VKF_ACTIVE))
      c->Deactivate();
    else if ((c->m_nFlags & VKF_ACTIVE) && (c->m_nFrameWalk != m_nFrameWalk || c->m_nWalkRuns < kMaxWalkRuns))
      ExecuteBrick(c);
  }
}

// The world root is never deleted here: it is the tree itself.
int VKGame::DestroyAutomatic(VKBrick *brick) {
  if (!brick) return 0;
  int kept = 0;
  VKWalkCursor children(this, brick->GetFirstChild());
  while (VKBrick *c = children.Take<VKBrick>())
    if (DestroyAutomatic(c)) kept = 1;
  if (kept || brick->IsRetired()) return 1;
  if (!(brick->m_nFlags & VKF_AUTOMATIC)) return 0;
  if (brick->m_nFlags & VKF_KEPT) {
    brick->ClrFlag(VKF_KEPT);
    return 1;
  }
  if (brick != m_pRoot) VKBrick::DeleteTree(brick);
  return 0;
}

void VKGame::Draw() {
  VKFog::SetResultantFog();
  if (m_pRender) m_pRender->RenderBegin();
  drawWatch.Start();
  if (vkDrawMeter) vkDrawMeter->Start();
  {
    VKGameWalk walk(this);
    DrawBrickRecursive(m_pRoot);
  }
  drawWatch.Stop();
  if (vkDrawMeter) vkDrawMeter->Stop();
  if (m_pRender) m_pRender->RenderEnd();
  m_Tick++;
}

void VKGame::DrawBrickRecursive(VKBrick *brick) {
  if (!brick) return;
  if (!(brick->m_nFlags & VKF_HIDDEN)) {
    if (brick->m_nFlags & VKF_MTXDIRTY) brick->CalcAbsMatrix();
    VKWalkCursor acts(this, brick->GetFirstAct());
    while (VKAct *a = acts.Take<VKAct>())
      if (ActiveNowAndBefore(a)) a->OnRender();
    if (brick->IsRetired()) return;
    brick->ClrFlag(VKF_NOTDRAWN);
    brick->Render(brick->m_CurMtx);
  } else {
    brick->SetFlag(VKF_NOTDRAWN);
  }
  VKWalkCursor children(this, brick->GetFirstChild());
  while (VKBrick *c = children.Take<VKBrick>())
    if (ActiveNowAndBefore(c)) DrawBrickRecursive(c);
}

// --- level life cycle -------------------------------------------------------

int VKGame::Start() {
  m_Day = m_Hour = m_Min = m_Sec = 0;
  m_StartTime = (int32_t)VKTimer::GetTime();
  m_Time = m_Tick = 0;
  m_nExecFrames = 0;
  m_nFlags = (m_nFlags & ~(VKGAME_NOTRIGGERS | VKGAME_PAUSED | VKGAME_MOVIE)) | VKGAME_RUNNING;
  m_DelayedFlags = 0;
  __vkrnd = 1;
  vkCRandNext = 1;
  mem__SetDynamicMode(1);
  ForTemplateTree(m_pMapRoot, [](VKBaseProps *t) { t->OnStart(); });
  ForTemplateTree(m_pMapScreen, [](VKBaseProps *t) { t->OnStart(); });
  m_pRoot = CreateResidents(m_pMapRoot);
  m_pScreen = CreateResidents(m_pMapScreen);
  if (m_pSound) m_pSound->OnStart();
  SetActiveCamera(0);
  if (VKBaseProps *t = GetMapObj(m_idActualCamera)) {
    Create(t->m_nID);
    SetActiveCamera(t->m_nID);
  }
  if (m_ScreenWidth && m_pRender) m_pRender->SetScreenDim(m_ScreenWidth, m_ScreenHeight);
  InitialUpdate();
  return 1;
}

void VKGame::InitialUpdate() {
  m_nLightNum = m_nFogNum = 0;
  for (VKBrick *b = m_pRoot; b; b = b->GetNextPO(m_pRoot)) {
    b->InvalidatePos(0);
    b->SetOldMatrix(nullptr);
  }
}

void VKGame::Stop() {
  if (!(m_nFlags & VKGAME_RUNNING)) return;
  m_nFlags |= VKGAME_NOTRIGGERS;
  if (m_pRoot) VKBrick::DeleteTree(m_pRoot);
  if (m_pScreen) VKBrick::DeleteTree(m_pScreen);
  m_pRoot = m_pScreen = nullptr;
  // The last collision's record points into the trees just deleted.
  m_cinfo = VKColiInfo{};
  ForTemplateTree(m_pMapRoot, [](VKBaseProps *t) { t->OnStop(); });
  ForTemplateTree(m_pMapScreen, [](VKBaseProps *t) { t->OnStop(); });
  DeleteProps();
  m_nFlags &= ~VKGAME_NOTRIGGERS;
  if (m_pSound) m_pSound->OnStop();
  vkStorage.DeleteByFlags(VKStaticStorage::kLevelScoped);
  m_nFlags &= ~VKGAME_RUNNING;
}

// Every template goes; the two root pointers go with them, so nothing can
// reach a destroyed template through them.
void VKGame::DeleteProps() {
  for (int32_t id = 1; id < VK_OBJ_NUM; id++) {
    VKBaseProps *t = MapList[id];
    if (!t) continue;
    MapList[id] = nullptr;
    delete t;
  }
  m_pMapRoot = m_pMapScreen = nullptr;
}

int VKGame::LoadGame(const char *name) {
  if (m_pMap) m_pMap->Exit();
  SetName(name);
  return 1;
}

void VKGame::Backup() {
  VKGameWalk walk(this);
  for (VKBrick *b = m_pRoot; b; b = b->GetNextPO(m_pRoot)) {
    VKWalkCursor acts(this, b->GetFirstAct());
    while (VKAct *a = acts.Take<VKAct>())
      if (a->m_nFlags & VKF_ACTIVE) a->OnBackup();
  }
}

void VKGame::Restore(const char *name) {
  m_nFlags |= VKGAME_NOTRIGGERS;
  if (m_pSound) m_pSound->OnRestore();
  int32_t camera = m_pCamera ? m_pCamera->m_nID : 0;
  if (m_pRoot) VKBrick::DeleteTree(m_pRoot);
  if (m_pScreen) VKBrick::DeleteTree(m_pScreen);
  m_pRoot = m_pScreen = nullptr;
  for (auto &e : VKBase::ObjList) e = nullptr;
  if (VKFile *f = OpenFile(name)) {
    vkStorage.Load(*f);
    CloseFile(f);
  }
  ForTemplateTree(m_pMapRoot, [](VKBaseProps *t) { t->OnRestore(1); });
  ForTemplateTree(m_pMapScreen, [](VKBaseProps *t) { t->OnRestore(1); });
  m_pRoot = CreateResidents(m_pMapRoot);
  m_pScreen = CreateResidents(m_pMapScreen);
  SetActiveCamera(camera);
  m_nFlags &= ~VKGAME_NOTRIGGERS;
}

void VKGame::OnRestore(VKBrick *brick, int flag) {
  if (!brick) return;
  VKGameWalk walk(this);
  brick->OnRestore(flag);
  VKWalkCursor acts(this, brick->GetFirstAct());
  while (VKAct *a = acts.Take<VKAct>())
    if (a->m_nFlags & VKF_ACTIVE) a->OnRestore(flag);
  if (brick->IsRetired()) return;
  VKWalkCursor children(this, brick->GetFirstChild());
  while (VKBrick *c = children.Take<VKBrick>())
    if (c->m_nFlags & VKF_ACTIVE) OnRestore(c, flag);
}

int VKGame::MergeGame(const char *name, VKBrickProps *replaced) {
  if (!name) return 0;
  VKFile *f = OpenFile(name);
  if (!f) return 0;
  VKBrickProps *world = nullptr, *screen = nullptr;
  VKLoadGame(*f, 1, (unsigned int)VKChunkTag("VKED"), VK_FILE_VERSION, world, screen);
  CloseFile(f);
  int merged = MergeTemplates(world, screen, replaced);
  vkObjWizard.ReleaseMaps();
  return merged;
}

// Without a running world tree there is nothing to merge into: the new
// trees are dropped and 0 returned. A `replaced` template that is not a
// child of the world root counts as not given.
int VKGame::MergeTemplates(VKBrickProps *world, VKBrickProps *screen, VKBrickProps *replaced) {
  VKBrickProps *root = m_pMapRoot;
  if (root && world) {
    if (replaced && replaced->m_Parent != root->m_nID) replaced = nullptr;
    for (VKActProps *a = world->GetFirstAct(); a;) {
      VKActProps *next = a->GetNext();
      world->RemoveAct(a);
      root->AddActLast(a);
      a = next;
    }
    VKBrickProps *after = replaced;
    for (VKBrickProps *c = world->GetFirstChild(); c;) {
      VKBrickProps *next = c->GetNext();
      world->RemoveChild(c);
      if (after) {
        root->AddChild(c, after);
        after = c;
      } else {
        root->AddChildLast(c);
      }
      c = next;
    }
    if (replaced) VKBrickProps::DeleteTree(replaced);
  }
  if (world) VKBrickProps::DeleteTree(world);
  if (screen) VKBrickProps::DeleteTree(screen);
  return root != nullptr;
}

// --- automatic collision, lights and fogs -----------------------------------

// The automatic collision pass and the queries are in VK/vkgamecoli.cpp.

void VKGame::AddLight(VKLight *light) {
  if (m_nLightNum >= VKGAME_MAXLIGHTS) return;
  VKBrickProps *t = light->GetProps();
  m_pLightProps[m_nLightNum] =
      t && t->IsDerivedFrom(VKLightFactoryInstance.m_nType) ? static_cast<VKLightProps *>(t) : nullptr;
  m_pLights[m_nLightNum++] = light;
}

void VKGame::RemoveLight(VKLight *light) { DropLight(light); }

void VKGame::AddFog(VKFog *fog) {
  if (m_nFogNum < VKGAME_MAXFOGS) m_pFogs[m_nFogNum++] = fog;
}

void VKGame::RemoveFog(VKFog *fog) { DropFog(fog); }

// The first entry that is this brick leaves the table; later ones move down.
void VKGame::DropLight(VKBrick *brick) {
  for (int32_t i = 0; i < m_nLightNum; i++) {
    if (static_cast<VKBrick *>(m_pLights[i]) != brick) continue;
    for (int32_t j = i + 1; j < m_nLightNum; j++) {
      m_pLights[j - 1] = m_pLights[j];
      m_pLightProps[j - 1] = m_pLightProps[j];
    }
    m_nLightNum--;
    return;
  }
}

void VKGame::DropFog(VKBrick *brick) {
  for (int32_t i = 0; i < m_nFogNum; i++) {
    if (static_cast<VKBrick *>(m_pFogs[i]) != brick) continue;
    for (int32_t j = i + 1; j < m_nFogNum; j++) m_pFogs[j - 1] = m_pFogs[j];
    m_nFogNum--;
    return;
  }
}

// --- object lifetime --------------------------------------------------------

VKWalkCursor::VKWalkCursor(VKGame *game, VKBase *first) : m_pGame(game), m_pNext(first) {
  game->m_Cursors.push_back(this);
}

VKWalkCursor::~VKWalkCursor() { m_pGame->m_Cursors.pop_back(); }

void VKGame::Retire(VKBase *obj) {
  if (!obj || obj->m_bRetired) return;
  for (VKWalkCursor *c : m_Cursors)
    if (c->m_pNext == obj) c->m_pNext = obj->m_pNext;
  obj->m_bRetired = true;
  obj->SetFlag(VKF_DELETE);
  obj->ClrFlag(VKF_ACTIVE);
  obj->ClrOldFlag(VKF_ACTIVE);
  VKHandleRelease(obj);
  obj->RemoveFromList();
  m_Retired.push_back(obj);
}

// The objects are unlinked and forgotten already; their destructors run
// outside any walk, so what they delete goes at once. The acts go first, so
// an act's destructor still finds its owner (deleted in the same walk or
// not) where it was; the bricks follow in the order they were deleted, each
// brick's children before it, as outside a walk.
void VKGame::FreeRetired() {
  while (!m_Retired.empty()) {
    std::vector<VKBase *> dead;
    dead.swap(m_Retired);
    std::stable_partition(dead.begin(), dead.end(),
                          [](VKBase *o) { return o->GetMainType() == VK_MAINTYPE_ACT; });
    for (VKBase *o : dead) {
      o->m_pNext = nullptr;
      delete o;
    }
  }
}

void VKGame::ForgetTemplate(VKBaseProps *t) {
  for (VKBase *o : m_Retired) {
    if (o->GetMainType() == VK_MAINTYPE_BRICK && static_cast<VKBrick *>(o)->m_pProps == t)
      static_cast<VKBrick *>(o)->m_pProps = nullptr;
    if (o->GetMainType() == VK_MAINTYPE_ACT && static_cast<VKAct *>(o)->m_pProps == t)
      static_cast<VKAct *>(o)->m_pProps = nullptr;
  }
}

void VKGame::ForgetBrick(VKBrick *brick) {
  if (static_cast<VKBrick *>(m_pCamera) == brick) m_pCamera = nullptr;
  if (brick == m_pRoot) m_pRoot = nullptr;
  if (brick == m_pScreen) m_pScreen = nullptr;
  DropLight(brick);
  DropFog(brick);
  ForgetAutoColli(brick);
}
