// The performance meter: the table of timing stopwatches `pmeters` that the
// frame loop and game code time their work into, and JQPerformanceMeter, a
// diagnostic brick that draws them as bars in front of its camera (the
// full width is 66 ms): each row a bar for the last sample, a tick for the
// average of the last 64 and a falling peak marker, with guide lines at a
// quarter, a half and three quarters. Its mesh of 64 boxes is built in code.
#pragma once
#include <cstdint>

#include "GAME/fx/qvmodel.h"
#include "PS2/ps2timer.h"

// One meter of the table.
struct PMETER {
  VKWatch watch;           // the last 64 samples
  int32_t max = 0;         // bar length of the peak marker
  int32_t t1 = 0;          // frames the peak is still held
  char name[8] = {};       // label (empty: none)
  uint64_t lastmicro = 0;  // the last sample in microseconds
};

// Entry 0 the whole frame (timed by the meter brick), 1 the world step, 2
// the draw pass, 4 the automatic collision (timed by the game object).
constexpr int kPMeters = 16;
extern PMETER pmeters[kPMeters];

class JQPerformanceMeter : public QVVirtualModel {
 public:
  static constexpr int kBoxes = 64;
  VKMesh *m_pMesh = nullptr;
  VKPropRenderSet m_renderflags;  // the model's render setting
  VKVect *vlist = nullptr;        // the mesh's positions
  VKColorRGB *clist = nullptr;    // the mesh's colours
  int32_t mlist[64] = {};

  JQPerformanceMeter();
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // The counts of the 64-box mesh, then the mesh built.
  void Init(VKBrickProps *props) override;
  void BuildModell() override;
  // Under a camera: placed in front of it to fill most of the view. The
  // guide lines, peak markers and the names of meters 0 to 2 set.
  void OnActivate() override;
  void OnDeactivate() override {}
  // Meter 0 stopped, every meter with a sample shown, meter 0 started again.
  void Execute() override;

  // A box in meter units (0..1024 across the meter); 0 for a box beyond 63.
  int SetBox(int box, int x, int y, int width, int height);
  // The colour of a box's four vertices from 0..255 channels; 0 beyond 63.
  int SetBoxColor(int box, int red, int green, int blue);
  // The box's material from its transparency (sixteenths); 0 beyond 63.
  int SetBoxTrans(int box, float t);
  // The label of meter m: at most 7 characters of the text.
  void SetName(int m, const char *text);
};

class JQPerformanceMeterProps : public QVVirtualModelProps {
 public:
  VKPropRenderSet m_renderflags;
  JQPerformanceMeterProps();
};

using JQPerformanceMeterFactory = VKBuiltinBrickFactory<JQPerformanceMeter, JQPerformanceMeterProps>;
extern JQPerformanceMeterFactory JQPerformanceMeterFactoryInstance;
