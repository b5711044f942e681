// Acts, bricks, a game object and render and sound systems that write what
// happens to them into one event trace, for the frame-loop tests.
#pragma once
#include <string>
#include <vector>

#include "VK/objtest.h"
#include "VK/vkgame.h"
#include "VK/vkrender.h"
#include "VK/vksound.h"

// The trace: one line per event.
extern std::vector<std::string> g_trace;
void Trace(const std::string &line);
// The trace as text (one line each) and emptied.
std::string TakeTrace();
// Whether the trace text holds `line` as a whole line's ending.
bool Has(const std::string &trace, const std::string &line);
// The brick with object id `id`, or null when the id holds no brick.
VKBrick *Brick(int32_t id);
// An identity matrix moved to (x, y, z).
VKMatrix Translation(float x, float y, float z);

// What a TraceAct does besides tracing, chosen by its m_Mode.
enum TraceMode : int32_t {
  TM_PLAIN = 0,
  TM_COUNT = 1,        // steps its owner counter by one and traces the result
  TM_REQUEST = 2,      // requests m_Target (activate, persist) on its first run
  TM_CLONE = 3,        // on frame m_Frame, clones template m_Target under the world root
  TM_MESSAGE = 4,      // sends 'PING' to its owner and traces the answer
  TM_EXITLOAD = 5,     // on frame m_Frame, asks for a delayed exit and a delayed load
  TM_STOPSELF = 6,     // clears its own active bit on its first run
  TM_HANDLER = 7,      // installs a message handler on its owner when activated
  TM_KEEPOWNER = 8,    // marks its owner kept up to frame m_Frame
  TM_DELETE = 9,       // on frame m_Frame, deletes the brick m_Target (DeleteTree)
  TM_DELETEACT = 10,   // on frame m_Frame, deletes the act m_Target (DeleteAct)
  TM_TEMPLATE = 11,    // its template traces its level start, stop and restore
  TM_MOVEAHEAD = 12,   // moves its owner behind its last sibling on every run
  TM_DELETEHELD = 13,  // on frame m_Frame, deletes the brick m_Target and traces what code that
                       // still holds it sees (see TraceAct::Execute)
  TM_DELETEONRENDER = 14,  // in the draw of frame m_Frame, deletes its owner (DeleteTree)
  TM_RELINK = 15,      // on frame m_Frame, deletes the brick m_Target, then tries to link it (and its
                       // first act) back, to link new objects to it and to attach copies under it;
                       // traces what was linked and made
};

class TraceAct : public VKAct {
 public:
  VKPropInt m_Mode;
  VKPropID m_Target;
  VKPropInt m_Frame;
  int32_t m_nRuns = 0;

  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnRender() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnBackup() override;
  void OnRestore(int flag) override;
  ~TraceAct() override;
};

class TraceActProps : public VKActProps {
 public:
  VKPropInt m_Mode;
  VKPropID m_Target;
  VKPropInt m_Frame;
  // Traced in mode TM_TEMPLATE only.
  void OnStart() override;
  void OnStop() override;
  void OnRestore(int flag) override;
};

class TraceBrick : public VKBrick {
 public:
  VKMatrix m_Drawn;  // the matrix of the last Render
  VKBrickFactory *GetBrickFactory() override;
  void Execute() override;
  void Render(VKMatrix &) override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnRestore(int flag) override;
  ~TraceBrick() override;
};

class TraceActFactory : public VKActFactory {
 public:
  const char *GetClassName() override { return "TraceAct"; }
  VKAct *Create() override { return new TraceAct; }
  VKActProps *CreateProps() override { return new TraceActProps; }
  VKActFactory *GetBase() override { return &VKActFactoryInstance; }
};

class TraceBrickFactory : public VKBrickFactory {
 public:
  const char *GetClassName() override { return "TraceBrick"; }
  VKBrick *Create() override { return new TraceBrick; }
  VKBrickProps *CreateProps() override { return new VKBrickProps; }
  VKBrickFactory *GetBase() override { return &VKBrickFactoryInstance; }
};

extern TraceActFactory TraceActFactoryInstance;
extern TraceBrickFactory TraceBrickFactoryInstance;

// A trace brick whose template traces its level start, stop and restore.
class TemplateBrick : public TraceBrick {
 public:
  VKBrickFactory *GetBrickFactory() override;
};

class TemplateBrickProps : public VKBrickProps {
 public:
  void OnStart() override;
  void OnStop() override;
  void OnRestore(int flag) override;
};

class TemplateBrickFactory : public VKBrickFactory {
 public:
  const char *GetClassName() override { return "TemplateBrick"; }
  VKBrick *Create() override { return new TemplateBrick; }
  VKBrickProps *CreateProps() override { return new TemplateBrickProps; }
  VKBrickFactory *GetBase() override { return &TraceBrickFactoryInstance; }
};

extern TemplateBrickFactory TemplateBrickFactoryInstance;

class TraceRender : public VKRenderSystem {
 public:
  int32_t cameras = 0;  // SetCamera calls
  int32_t GetClassId() override { return VKFourCC("TRRS"); }
  int RenderBegin() override;
  int RenderEnd() override;
  int SetCamera(VKCamera *c) override;
};

class TraceSound : public VKSoundSystem {
 public:
  int Init() override { return m_bInitialized = 1; }
  void Exit() override { m_bInitialized = 0; }
  void Update() override { updates++; }
  void OnStart() override { Trace("sound start"); }
  int StopAll() override {
    Trace("sound stop all");
    return 1;
  }
  int updates = 0;
};

// A game object whose levels are files held in memory by name.
class TraceGame : public VKGame {
 public:
  std::map<std::string, std::vector<uint8_t>> levels;
  int LoadGame(const char *name) override;
  int Start() override;
  void Stop() override;
};

// Test fixture: registry, fresh tables, the virtual clock with the engine
// timer running, and a TraceGame with TraceRender and TraceSound.
class FrameLoop : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Advances the clock to `ms` milliseconds after the timer started.
  void AdvanceTo(int64_t ms);
  // Loads the level and starts it; the trace is emptied.
  void Run(const std::vector<uint8_t> &level);

  std::unique_ptr<TraceGame> game;
  TraceRender render;
  TraceSound sound;
};

// Template writer helpers for the trace classes.
TemplateWriter &TraceActRecord(TemplateWriter &t, int32_t id, int32_t flags, int32_t mode, int32_t target = 0,
                               int32_t frame = 0, int32_t onActivate = 0, int32_t onDeactivate = 0);
TemplateWriter &BrickRecord(TemplateWriter &t, const char *chunk, const char *cls, int32_t id, int32_t flags);
