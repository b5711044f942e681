// The trace classes.
#include "VK/traceclasses.h"

#include <initializer_list>
#include <map>

#include "PS2/ps2timer.h"
#include "VK/vkcamera.h"
#include "VK/vkcounter.h"
#include "VK/vkhandle.h"
#include "VK/vkinput.h"
#include "platform/ee/clock.h"

// Records what game objects do as lines of text in one shared list, so a test can check the order
// of events. Acts, bricks, templates, the renderer and the game append lines from their overridden
// hooks, and an act's mode can add an operation such as counting, cloning or deleting. TakeTrace
// hands the lines over and empties the list. FrameLoop builds a game on a virtual clock, loads
// levels from bytes stored by name and takes the game down again. The two record helpers at the
// end write level data for such objects.
std::vector<std::string> g_trace;

void Trace(const std::string &line) { g_trace.push_back(line); }

// Joins the lines, each ended by a newline, and empties the list, so the next call returns only
// what was traced since this one.
std::string TakeTrace() {
  std::string s;
  for (auto &l : g_trace) s += l + "\n";
  g_trace.clear();
  return s;
}

// Within one source file, statics are constructed in order of definition, so the factories exist
// before the property descriptors below receive their addresses.
TraceActFactory TraceActFactoryInstance;
TraceBrickFactory TraceBrickFactoryInstance;
TemplateBrickFactory TemplateBrickFactoryInstance;

// Each descriptor ties a property name to a value type and two accessors, one for the act's field
// and one for its template's. TraceActRecord writes the same name strings.
static VKPropInfo traceActMode(0, "m_Mode", &TraceActFactoryInstance, &VKPropIntFactoryInstance,
                               VKInstField<&TraceAct::m_Mode>, VKPropsField<&TraceActProps::m_Mode>);
static VKPropInfo traceActTarget(0, "m_Target", &TraceActFactoryInstance, &VKPropIDFactoryInstance,
                                 VKInstField<&TraceAct::m_Target>, VKPropsField<&TraceActProps::m_Target>);
static VKPropInfo traceActFrame(0, "m_Frame", &TraceActFactoryInstance, &VKPropIntFactoryInstance,
                                VKInstField<&TraceAct::m_Frame>, VKPropsField<&TraceActProps::m_Frame>);

VKActFactory *TraceAct::GetActFactory() { return &TraceActFactoryInstance; }
VKBrickFactory *TraceBrick::GetBrickFactory() { return &TraceBrickFactoryInstance; }
VKBrickFactory *TemplateBrick::GetBrickFactory() { return &TemplateBrickFactoryInstance; }

namespace {

std::string Id(VKBase *o) { return std::to_string(o->m_nID); }

// Gives 0 when there is no game. Modes compare the result with m_Frame to pick the frame they work
// on.
int32_t Frame() { return vkpGame ? vkpGame->GetExecFrames() : 0; }

// The handler TM_HANDLER installs: traces the brick that holds it and the
// object carried in the first argument word, answers 7.
int32_t PingHandler(VKBrick *b, int32_t code, float *args) {
  VKBase *from = args ? VKArgGetObj(args[0], VKBrick::Factory()->m_nType) : nullptr;
  // Unpacks the code from its top byte down: 0x50494E47 becomes "PING", and the fifth char ends
  // the string.
  char text[5] = {(char)(code >> 24), (char)(code >> 16), (char)(code >> 8), (char)code, 0};
  Trace("handler at " + Id(b) + " code " + text + " from " + (from ? Id(from) : "none"));
  return 7;
}

}  // namespace

// The run is counted and traced before the switch, so the execute line precedes whatever the mode
// causes. Tests on m_nRuns == 1 therefore mean this act's first run, while tests on Frame() depend
// on the game's frame count. Modes served by other hooks fall through to default.
void TraceAct::Execute() {
  m_nRuns++;
  Trace("act " + Id(this) + " execute");
  switch ((int32_t)m_Mode) {
    case TM_COUNT: {
      VKBrick *owner = GetOwner();
      // The cast below is valid only for a counter, so any other owner ends the mode without a
      // count line.
      if (!owner || !owner->IsDerivedFrom(VKCounter::Factory()->m_nType)) break;
      auto *c = static_cast<VKCounter *>(owner);
      // Read before Count changes it, and cut to a whole number: a value going from 2.0 to 3.0
      // prints "count 2->3".
      int before = (int)(float)c->m_nValue;
      int fired = c->Count(1.0f, 1.0f, 0);
      Trace("count " + std::to_string(before) + "->" + std::to_string((int)(float)c->m_nValue) +
            (fired ? " fired" : " not fired"));
      break;
    }
    case TM_REQUEST:
      if (m_nRuns == 1) {
        Trace("request " + std::to_string((int32_t)m_Target));
        VKRequest(m_Target, 1, 1);
      }
      break;
    case TM_CLONE:
      if (Frame() == m_Frame) {
        VKBrickProps *t = VKGetBrickProps(m_Target);
        // An unknown template or a game without a root gives no copy, and then no clone line is
        // written.
        VKBrick *copy = t && vkpGame->GetRoot() ? vkpGame->GetRoot()->Clone(t, 0, 0) : nullptr;
        if (!copy) break;
        std::string line = "clone " + std::to_string((int32_t)m_Target) + " -> " + Id(copy);
        // Lists the ids of the copy's acts, plus the target of each trace act, as in "clone 5 ->
        // 40 act 41 target 40". The type test guards the cast, since a copy may hold other acts.
        for (VKAct *a = copy->GetFirstAct(); a; a = a->GetNext()) {
          line += " act " + Id(a);
          if (a->IsDerivedFrom(TraceActFactoryInstance.m_nType))
            line += " target " + std::to_string((int32_t) static_cast<TraceAct *>(a)->m_Target);
        }
        Trace(line);
      }
      break;
    case TM_MESSAGE: {
      float args[2] = {};
      // The owner travels in the first argument word, where PingHandler reads it back with
      // VKArgGetObj.
      VKArgSetObj(args[0], GetOwner());
      int32_t r = GetOwner() ? GetOwner()->Message(VKFourCC("PING"), args) : -2;
      Trace("message from " + Id(GetOwner()) + " answered " + std::to_string(r));
      break;
    }
    case TM_EXITLOAD:
      if (Frame() == m_Frame) {
        Trace("delayed exit and load");
        vkpGame->DelayedExit();
        // TraceGame::LoadGame looks names up in its levels map, so the test must store an entry
        // under "second" for this level to be found.
        vkpGame->DelayedLoad("second");
      }
      break;
    case TM_STOPSELF:
      // Only the first run clears the flag, so an act activated again later keeps running.
      if (m_nRuns == 1) ClrFlag(VKF_ACTIVE);
      break;
    case TM_KEEPOWNER:
      // Set on each run up to and including frame m_Frame; with m_Frame 3, frame 4 no longer
      // renews it.
      if (Frame() <= m_Frame && GetOwner()) GetOwner()->SetFlag(VKF_KEPT);
      break;
    case TM_DELETE:
      // The id may be unknown or name an object that is not a brick; both are skipped before the
      // cast.
      if (Frame() == m_Frame)
        if (VKBase *b = VKBase::GetObj(m_Target); b && b->GetMainType() == VK_MAINTYPE_BRICK)
          VKBrick::DeleteTree(static_cast<VKBrick *>(b));
      break;
    case TM_DELETEACT:
      if (Frame() == m_Frame)
        if (VKBase *a = VKBase::GetObj(m_Target); a && a->GetMainType() == VK_MAINTYPE_ACT)
          VKAct::DeleteAct(static_cast<VKAct *>(a));
      break;
    case TM_DELETEHELD:
      if (Frame() == m_Frame)
        if (VKBase *o = VKBase::GetObj(m_Target); o && o->GetMainType() == VK_MAINTYPE_BRICK) {
          auto *b = static_cast<VKBrick *>(o);
          // Taken while the brick is alive, so the trace can tell whether the handle still
          // resolves after DeleteTree.
          const VKHandle h = VKHandleOf(b);
          VKBrick::DeleteTree(b);
          // The brick's own bits, then whether the id table, its handle and
          // the game (active camera, roots) still find it, and the frame's
          // light and fog tables.
          auto bit = [](bool on) { return on ? "1" : "0"; };
          // "active" and its two digits give the current flag, then the old one: "active 01" means
          // clear now but set in the old flags.
          Trace("held " + std::to_string((int32_t)m_Target) + ": active " + bit(b->IsOnFlag(VKF_ACTIVE)) +
                bit(b->IsOnOldFlag(VKF_ACTIVE)) + " delete " + bit(b->IsOnFlag(VKF_DELETE)) + " id " +
                bit(VKBase::GetObj(m_Target) == b) + " handle " + bit(VKHandleGet(h) == b) + " camera " +
                bit(static_cast<VKBrick *>(vkpGame->GetActiveCamera()) == b) + " root " +
                bit(vkpGame->GetRoot() == b) + " screen " + bit(vkpGame->GetScreen() == b) + " lights " +
                std::to_string(vkpGame->GetLightNum()) + " fogs " + std::to_string(vkpGame->GetFogNum()));
        }
      break;
    case TM_RELINK:
      if (Frame() == m_Frame)
        if (VKBase *o = VKBase::GetObj(m_Target); o && o->GetMainType() == VK_MAINTYPE_BRICK && GetOwner()) {
          auto *b = static_cast<VKBrick *>(o);
          // Parent and first act are fetched before DeleteTree because the relinking below needs
          // them. The target must have a parent.
          VKBrick *parent = b->GetParent();
          VKAct *act = b->GetFirstAct();
          VKBrick::DeleteTree(b);
          // Back under its parent, by every way of linking; its act back
          // onto this act's owner.
          parent->AddChildLast(b);
          parent->AddChild(b);
          b->InsertAfter(parent->GetFirstChild());
          GetOwner()->AddActLast(act);
          GetOwner()->AddAct(act);
          // New objects put under the deleted brick.
          auto *child = new VKBrick;
          auto *first = new VKBrick;
          auto *extra = new TraceAct;
          auto *front = new TraceAct;
          // Children and acts are each added at both ends, so both ways of linking are tried; the
          // counts traced below show which links took hold.
          b->AddChildLast(child);
          b->AddChild(first);
          b->AddActLast(extra);
          b->AddAct(front);
          Trace("relinked " + std::to_string((int32_t)m_Target) + ": under its parent " +
                std::to_string(parent->GetNumChildren()) + ", under it " + std::to_string(b->GetNumChildren()) +
                " children " + std::to_string(b->GetNumActs()) + " acts, acts here " +
                std::to_string(GetOwner()->GetNumActs()));
          // Copies of a live sibling to be attached under the deleted brick
          // (modes 1 and 4), from the brick and from its template.
          VKBrick *sibling = parent->GetFirstChild();
          std::string copies;
          // Each mode adds two words, the copy made from the brick first and the one from its
          // template second, so the line ends in four.
          for (int mode : {1, 4}) {
            copies += std::string(" ") + (b->Clone(sibling, mode, 0) ? "made" : "none");
            copies += std::string(" ") + (b->Clone(sibling->GetProps(), mode, 0) ? "made" : "none");
          }
          Trace("copies attached nowhere:" + copies);
          // Deleted outside the tree (the deleted brick's memory is still there).
          for (VKBase *x : std::initializer_list<VKBase *>{child, first, extra, front}) delete x;
        }
      break;
    case TM_MOVEAHEAD:
      if (VKBrick *owner = GetOwner(); owner && owner->GetParent()) {
        // Held in a local because Remove detaches the owner before AddChildLast needs the parent.
        // The owner ends up last among its siblings while the frame is running.
        VKBrick *parent = owner->GetParent();
        owner->Remove();
        parent->AddChildLast(owner);
      }
      break;
    default:
      break;
  }
}

// The render line is written before the delete, so it precedes any lines the deletion causes.
void TraceAct::OnRender() {
  Trace("act " + Id(this) + " render");
  if (m_Mode == TM_DELETEONRENDER && Frame() == m_Frame && GetOwner()) VKBrick::DeleteTree(GetOwner());
}
// The handler is installed on activation, so messages sent to the owner earlier do not reach
// PingHandler.
void TraceAct::OnActivate() {
  Trace("act " + Id(this) + " activate");
  if (m_Mode == TM_HANDLER && GetOwner()) GetOwner()->SetMessageHandler(PingHandler);
}
void TraceAct::OnDeactivate() { Trace("act " + Id(this) + " deactivate"); }
void TraceAct::OnBackup() { Trace("act " + Id(this) + " backup"); }
void TraceAct::OnRestore(int flag) { Trace("act " + Id(this) + " restore " + std::to_string(flag)); }
TraceAct::~TraceAct() { Trace("act " + Id(this) + " destroyed"); }

void TraceBrick::Execute() { Trace("brick " + Id(this) + " execute"); }
// Keeps the matrix of the latest draw, so a test can inspect where the brick was drawn.
void TraceBrick::Render(VKMatrix &m) {
  m_Drawn = m;
  Trace("brick " + Id(this) + " draw");
}
void TraceBrick::OnRestore(int flag) { Trace("brick " + Id(this) + " restore " + std::to_string(flag)); }
void TraceBrick::OnActivate() { Trace("brick " + Id(this) + " activate"); }
void TraceBrick::OnDeactivate() { Trace("brick " + Id(this) + " deactivate"); }
TraceBrick::~TraceBrick() { Trace("brick " + Id(this) + " destroyed"); }

void TemplateBrickProps::OnStart() { Trace("template " + std::to_string(m_nID) + " start"); }
void TemplateBrickProps::OnStop() { Trace("template " + std::to_string(m_nID) + " stop"); }
void TemplateBrickProps::OnRestore(int flag) {
  Trace("template " + std::to_string(m_nID) + " restore " + std::to_string(flag));
}

// The act template hooks write only in TM_TEMPLATE mode, which keeps the templates of other trace
// acts out of the trace.
void TraceActProps::OnStart() {
  if (m_Mode == TM_TEMPLATE) Trace("template " + std::to_string(m_nID) + " start");
}
void TraceActProps::OnStop() {
  if (m_Mode == TM_TEMPLATE) Trace("template " + std::to_string(m_nID) + " stop");
}
void TraceActProps::OnRestore(int flag) {
  if (m_Mode == TM_TEMPLATE) Trace("template " + std::to_string(m_nID) + " restore " + std::to_string(flag));
}

int TraceRender::RenderBegin() {
  Trace("render begin");
  return 1;
}
int TraceRender::RenderEnd() {
  Trace("render end");
  return 1;
}
int TraceRender::SetCamera(VKCamera *c) {
  cameras++;
  Trace(std::string("render camera ") + (c ? Id(c) : "none"));
  return 1;
}

// The name is traced first, so a load of an unknown name still shows before 0 is returned. The
// base class runs before the level bytes are read, and the wizard's maps are released once
// LoadLevel is done.
int TraceGame::LoadGame(const char *name) {
  Trace(std::string("load ") + name);
  VKGame::LoadGame(name);
  auto it = levels.find(name);
  if (it == levels.end()) return 0;
  int r = LoadLevel(it->second);
  vkObjWizard.ReleaseMaps();
  return r;
}

int TraceGame::Start() {
  Trace("start");
  return VKGame::Start();
}

// Writes a line only for a running game, so stopping one that never started leaves no trace.
void TraceGame::Stop() {
  if (IsRunning()) Trace("stop");
  VKGame::Stop();
}

// The added newline anchors the end of the match but not its start: "request 1" is not found in
// "request 12", yet "2 execute" is found in "act 12 execute".
bool Has(const std::string &trace, const std::string &line) { return trace.find(line + "\n") != std::string::npos; }

// Null for an unknown id and for an object that is not a brick.
VKBrick *Brick(int32_t id) {
  VKBase *o = VKBase::GetObj(id);
  return o && o->GetMainType() == VK_MAINTYPE_BRICK ? static_cast<VKBrick *>(o) : nullptr;
}

VKMatrix Translation(float x, float y, float z) {
  VKMatrix m;
  m.MakeIdentity();
  m.t.x = x;
  m.t.y = y;
  m.t.z = z;
  return m;
}

// Drops the lines from loading and starting, so the test sees only what its own frames produce.
void FrameLoop::Run(const std::vector<uint8_t> &level) {
  game->levels["level"] = level;
  game->LoadGame("level");
  game->Start();
  TakeTrace();
}

void FrameLoop::SetUp() {
  if (!aVKChunkInfoAllocator.IsLive()) VKAllocator__InitAll();
  vkObjWizard.Load();
  // These tables are static and outlive a test; they are emptied so that no object of an earlier
  // test is found by id.
  for (auto &e : VKBase::ObjList) e = nullptr;
  for (auto &e : VKBase::ObjListMap) e = 0;
  VKBase::m_nLoadFlags = 0;
  g_trace.clear();
  plat::clock_init(plat::ClockMode::Virtual);
  game = std::make_unique<TraceGame>();
  game->Init();
  game->SetRenderSystem(&render);
  game->CreateSoundSystem();
}

// The game is stopped before its renderer is detached and its template trees are deleted. The game
// object itself goes after those and before the timer shuts down.
void FrameLoop::TearDown() {
  game->Stop();
  game->SetRenderSystem(nullptr);
  if (game->m_pMapRoot) VKBrickProps::DeleteTree(game->m_pMapRoot);
  if (game->m_pMapScreen) VKBrickProps::DeleteTree(game->m_pMapScreen);
  vkObjWizard.ReleaseMaps();
  // An input system a test made goes with the game (the game's Exit would
  // release it; the fixture's game is destroyed without one).
  if (VKInputSystem *in = game->GetInputSystem()) {
    in->Exit();
    delete in;
  }
  game.reset();
  VKTimer::Exit();
}

// Takes an absolute time, not a step; a time already reached does nothing. AdvanceTo(1000) aims at
// 576,000 ticks, about 999.43 ms of clock time.
void FrameLoop::AdvanceTo(int64_t ms) {
  // Timer 1 at 576,331 ticks per second; GetTime is ticks / 576.
  uint64_t ticks = (uint64_t)ms * 576;
  // Adding 576,330 rounds the division up, so the clock does not stop just short of the wanted
  // tick. The product needs 128 bits: in 64 it would overflow after about 8.9 hours.
  plat::Nanos t = (plat::Nanos)(((unsigned __int128)ticks * plat::kNanosPerSecond + 576330) / 576331);
  if (t > plat::clock_now()) plat::advance(t - plat::clock_now());
}

// Flags and mode are always written; the other values are left out when 0, so the record then
// holds no such property. Each property is named with its class, VKAct or TraceAct.
TemplateWriter &TraceActRecord(TemplateWriter &t, int32_t id, int32_t flags, int32_t mode, int32_t target,
                               int32_t frame, int32_t onActivate, int32_t onDeactivate) {
  t.act("TraceAct", id).prop("VKAct", "m_nFlags").i32(flags).prop("TraceAct", "m_Mode").i32(mode);
  if (target) t.prop("TraceAct", "m_Target").i32(target);
  if (frame) t.prop("TraceAct", "m_Frame").i32(frame);
  if (onActivate) t.prop("VKAct", "m_OnActivate").i32(onActivate);
  if (onDeactivate) t.prop("VKAct", "m_OnDeactivate").i32(onDeactivate);
  return t.end();
}

// Stops after body without calling end, unlike TraceActRecord, so the caller goes on with the
// brick's contents and closes the record.
TemplateWriter &BrickRecord(TemplateWriter &t, const char *chunk, const char *cls, int32_t id, int32_t flags) {
  return t.brick(chunk, cls, id).prop("VKBrick", "m_nFlags").i32(flags).body();
}
