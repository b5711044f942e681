/*
 * Drives the input system from a fake device and checks what reaches the inputs. Assigning links a
 * pooled channel into the device's list; on each system update the device writes its source values
 * into those channels, which set button bits or axis values of their input. The channel pools must
 * be initialised before anything is assigned, which the fixture does ahead of each of its tests.
 * Devices added to the system belong to it and are deleted by its Exit.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "VK/vkalloc.h"
#include "VK/vkinput.h"
#include "support/debugout.h"

namespace {
namespace vkinput_test {

namespace {

// A device whose sources the test sets: digital channels are on when their
// number is in `on`, analog channels (negative numbers here) take `analog`.
struct TestDevice : VKInputDevice {
  std::vector<int> on;
  std::map<int, int> analog;
  int attached = 0;
  int configured = 1;
  int updates = 0;
  // Optional and not owned. The destructor writes to it too, so the vector must still exist when
  // the system deletes the device.
  std::vector<std::string> *log = nullptr;
  std::string name;
  void Update() override {
    updates++;
    for (VKInputChannel *ch = m_pChList; ch; ch = ch->m_pNext) {
      // count() is tested first because indexing the map would insert a zero for a source the test
      // never set. A source that is off writes nothing at all; its bit or axis falls back to zero
      // only because the system clears it before reading devices.
      if (analog.count(ch->m_nDevChannel)) ch->SetValue(analog[ch->m_nDevChannel]);
      for (int c : on)
        if (c == ch->m_nDevChannel) ch->SetValue(1);
    }
  }
  int GetChannelType(int channel) override { return channel < 0 ? 1 : 2; }
  int CheckConfiguration() override { return configured; }
  int GetAttached() override { return attached; }
  // Logs priority, power and frames only, so a call with (5, 0, 150, 1, 15) becomes "vib 5 150
  // 15".
  void SetVibration(int priority, int, int power, int, int frames) override {
    if (log) log->push_back(name + " vib " + std::to_string(priority) + " " + std::to_string(power) + " " +
                            std::to_string(frames));
  }
  void StopVibration() override {
    if (log) log->push_back(name + " stop");
  }
  ~TestDevice() override {
    if (log) log->push_back(name + " deleted");
  }
};

// Number of channels linked to the device, across all inputs.
int Count(VKInputDevice *d) {
  int n = 0;
  for (VKInputChannel *c = d->m_pChList; c; c = c->m_pNext) n++;
  return n;
}

struct InputSystem : ::testing::Test {
  VKInputSystem sys{2, 8};
  // Must come from the heap: AddDevice passes it to sys, whose Exit deletes it.
  TestDevice *dev = new TestDevice;
  void SetUp() override {
    VKAllocator__InitAll();
    sys.AddDevice(dev);
    ASSERT_EQ(sys.Init(), 1);
  }
  // Exit may run twice, as one test calls it itself; the second call then finds an empty device
  // list.
  void TearDown() override { sys.Exit(); }
  // Valid for 0 and 1 only, since GetInput returns null outside that range.
  VKInput &In(int i) { return *sys.GetInput(i); }
};

TEST_F(InputSystem, IsBuiltWithNumberedInputsOfEightAxes) {
  EXPECT_EQ(sys.m_nNumPlayers, 2);
  EXPECT_EQ(In(0).GetInput(), 0);
  EXPECT_EQ(In(1).GetInput(), 1);
  EXPECT_EQ(In(1).GetNumAxes(), 8);
  EXPECT_EQ(sys.GetDeviceList(), dev);
  EXPECT_EQ(dev->DevicePresent(), 1);
  EXPECT_EQ(sys.GetInput(2), nullptr);
  EXPECT_EQ(sys.GetInput(-1), nullptr);
  // An input built on its own has no number yet and reports -1, whatever its axis count.
  VKInput lone(3);
  EXPECT_EQ(lone.GetInput(), -1);
  EXPECT_EQ(lone.button | lone.buttonold | lone.OutputButtonMask, 0u);
}

TEST_F(InputSystem, UpdateKeepsTheOldWordAndClearsWhatIsNotHeld) {
  VKInput &in = In(0);
  in.AssignDD(dev, 5, 0x10);
  in.AssignAA(dev, -3, 2, 0);
  dev->on = {5};
  dev->analog[-3] = 1234;
  sys.Update();
  EXPECT_EQ(in.button, 0x10u);
  EXPECT_EQ(in.buttonold, 0u);
  EXPECT_EQ(in.GetAnalog(2), 1234);
  EXPECT_EQ(in.ButtonPressed(0x10), 0x10u);
  dev->on.clear();
  dev->analog.clear();
  // The word is now 0x10 | 0x300 = 0x310. The next update moves it to buttonold and keeps only the
  // bits in the output mask, 0x100. Axis 4 is held in the same way and keeps 77, while the unheld
  // axis 2 drops to 0.
  in.PressButton(0x300);
  in.SetAnalog(4, 77);
  in.SetOutputButton(0x100);
  in.SetOutputAxis(4, 1);
  sys.Update();
  EXPECT_EQ(in.buttonold, 0x310u);
  EXPECT_EQ(in.button, 0x100u);  // only the held bit stays
  EXPECT_EQ(in.GetAnalog(2), 0);
  EXPECT_EQ(in.GetAnalog(4), 77);
  EXPECT_EQ(in.ButtonOldOn(0x10), 0x10u);
  // Pressed means on now and off before; 0x100 is on in both words, so it does not count.
  EXPECT_EQ(in.ButtonPressed(0x110), 0u);
  in.ReleaseButton(0x100);
  EXPECT_EQ(in.ButtonOn(0x100), 0u);
  // Devices that are absent or report a bad configuration are not read.
  dev->on = {5};
  dev->configured = 0;
  sys.Update();
  EXPECT_EQ(in.button, 0u);  // source 5 is on, but the device was not read
  dev->configured = 1;
  dev->Exit();
  sys.Update();
  // Only the first two updates reached the device: the third met the bad configuration and the
  // fourth came after Exit had made it absent.
  EXPECT_EQ(dev->updates, 2);
}

TEST_F(InputSystem, ChannelKindsWriteAndReadAsSpecified) {
  VKInput &in = In(0);
  ASSERT_EQ(in.AssignDD(dev, 1, 0x1), 0);
  ASSERT_EQ(in.AssignDD(dev, 2, 0x1), 0);  // two sources on one bit
  ASSERT_EQ(in.AssignAA(dev, -1 - 0x100, 0, 1), 0);  // reversed
  ASSERT_EQ(in.AssignAD(dev, -2, 0x100, 0x200, 8192), 0);
  ASSERT_EQ(in.AssignDA(dev, 3, 4, 1, -16384, 16384), 0);
  // Two DD, one AA, one AD and two DA, because AssignDA makes a separate channel for each side.
  EXPECT_EQ(Count(dev), 6);
  struct Case {
    int ad;
    uint32_t bits;
  } cases[] = {{-8193, 0x100}, {-8192, 0}, {8192, 0}, {8193, 0x200}, {0, 0}};
  // Source 1 is off while source 2 is on, and bit 0x1 must still be set: a source that is off does
  // not clear what another one set. The AD thresholds are strict, so 8192 sets neither bit and
  // 8193 sets 0x200.
  for (const Case &c : cases) {
    dev->on = {2};
    dev->analog = {{-1 - 0x100, 5000}, {-2, c.ad}};
    sys.Update();
    EXPECT_EQ(in.button, 0x1u | c.bits) << c.ad;
    EXPECT_EQ(in.GetAnalog(0), -5000);
  }
  // GetValue of each kind.
  std::map<std::string, int> values;
  dev->on = {3, 4};  // both DA sources: the LO channel is later in the list and wins
  dev->analog = {{-2, -9000}};
  sys.Update();
  EXPECT_EQ(in.GetAnalog(1), -16384);
  // GetValue works back from the state of the input, not from the device. The AD source gave
  // -9000, yet its channel reports -8192, because only the LO bit is left to tell from.
  for (VKInputChannel *ch = dev->m_pChList; ch; ch = ch->m_pNext) {
    if (auto *da = dynamic_cast<VKInputDAChannel *>(ch)) values["DA" + std::to_string(da->m_nValue)] = ch->GetValue();
    if (dynamic_cast<VKInputADChannel *>(ch)) values["AD"] = ch->GetValue();
    if (dynamic_cast<VKInputAAChannel *>(ch)) values["AA"] = ch->GetValue();
    if (auto *dd = dynamic_cast<VKInputDDChannel *>(ch)) values["DD" + std::to_string(dd->m_nDevChannel)] = ch->GetValue();
  }
  EXPECT_EQ(values["DA-16384"], 1);
  EXPECT_EQ(values["DA16384"], 0);
  EXPECT_EQ(values["AD"], -8192);  // the LO threshold while a LO bit is set
  EXPECT_EQ(values["AA"], 0);
  EXPECT_EQ(values["DD1"], 0);  // no source on: the bit is clear
}

TEST_F(InputSystem, DigitalReadingOfAnAxisHasStrictThresholds) {
  VKInput &in = In(0);
  // The values sit on and one step beyond each limit: 8192 still reads 0 and 8193 reads 1, with
  // the negative side mirrored.
  struct Case {
    int v, digital;
  } cases[] = {{-16384, -1}, {-8193, -1}, {-8192, 0}, {0, 0}, {8192, 0}, {8193, 1}, {16384, 1}};
  for (const Case &c : cases) {
    in.SetAnalog(3, c.v);
    EXPECT_EQ(in.GetDigital(3), c.digital) << c.v;
  }
}

TEST_F(InputSystem, AssignmentsWithoutChannelOrMaskMakeNothing) {
  VKInput &in = In(0);
  // Channel -1 stands for no source, so it is refused even where other negative numbers are valid
  // analog sources.
  EXPECT_EQ(in.AssignDD(dev, -1, 0x1), -1);
  EXPECT_EQ(in.AssignDD(dev, 7, 0), -1);
  EXPECT_EQ(in.AssignAA(dev, -1, 0, 0), -1);
  EXPECT_EQ(in.AssignAD(dev, -1, 1, 2, 100), -1);
  // AssignDA fails only when both sides lack a channel; with one side given, as in the next call,
  // it succeeds and makes a single channel.
  EXPECT_EQ(in.AssignDA(dev, -1, -1, 0, 1, 2), -1);
  EXPECT_EQ(in.AssignDA(dev, -1, 9, 0, 1, 2), 0);  // only the HI side
  EXPECT_EQ(Count(dev), 1);
  EXPECT_EQ(in.AssignDD(nullptr, 7, 1), -1);
}

TEST_F(InputSystem, OutOfRangeAxesAreRefusedWithAMessage) {
  VKInput &in = In(0);
  testutil::debug_capture();
  // Valid axes are 0 to 7. A refused read gives 0, a refused write is dropped, and a refused
  // assignment must not leave a channel on the device.
  EXPECT_EQ(in.AssignAA(dev, 4, 8, 0), -1);
  EXPECT_EQ(in.AssignDA(dev, 4, 5, -1, 0, 0), -1);
  EXPECT_EQ(in.GetAnalog(99), 0);
  in.SetAnalog(8, 5);
  in.SetOutputAxis(-2, 1);
  EXPECT_EQ(in.GetDigital(8), 0);
  std::string out = testutil::debug_text();
  EXPECT_NE(out.find("VKInput: assignment of axis 8 refused (input 0 has 8 axes)"), std::string::npos);
  EXPECT_NE(out.find("VKInput: writing of axis 8 refused"), std::string::npos);
  EXPECT_EQ(Count(dev), 0);
  // An input without its arrays (before Init) refuses as well.
  VKInput bare(8);
  EXPECT_EQ(bare.AssignAA(dev, 4, 0, 0), -1);
  bare.Update();
}

TEST_F(InputSystem, ClearAssignsReleasesOneInputOrAll) {
  TestDevice *second = new TestDevice;
  sys.AddDevice(second);
  // New devices go to the head of the list.
  EXPECT_EQ(sys.GetDeviceList(), second);
  In(0).AssignDD(dev, 1, 1);
  In(0).AssignDD(second, 1, 1);
  In(1).AssignDD(dev, 2, 2);
  In(1).AssignAA(second, -1, 0, 0);
  // Releasing goes through every device but takes only the channels of the given input; -1 matches
  // all inputs.
  sys.ClearAssigns(1);
  EXPECT_EQ(Count(dev), 1);
  EXPECT_EQ(Count(second), 1);
  EXPECT_EQ(dev->m_pChList->m_Input, 0);
  sys.ClearAssigns(-1);
  EXPECT_EQ(Count(dev), 0);
  EXPECT_EQ(Count(second), 0);
}

TEST_F(InputSystem, PoolsHoldAFixedNumberAndRefuseBeyondWithAMessage) {
  struct Case {
    const char *kind;
    int size;
  } cases[] = {{"DD", 128}, {"AA", 32}, {"AD", 16}, {"DA", 16}};
  VKInput &in = In(0);
  for (const Case &c : cases) {
    std::string k = c.kind;
    // Each call must take exactly one channel for the counts to hold, so the DA case leaves its HI
    // side at -1.
    auto assign = [&](int i) {
      if (k == "DD") return in.AssignDD(dev, i, 1);
      if (k == "AA") return in.AssignAA(dev, i, 0, 0);
      if (k == "AD") return in.AssignAD(dev, i, 1, 2, 10);
      return in.AssignDA(dev, i, -1, 0, 1, 2);
    };
    for (int i = 0; i < c.size; i++) ASSERT_EQ(assign(i), 0) << k << i;
    testutil::debug_capture();
    // The pool is used up, so one more assignment fails and the device list keeps its length.
    EXPECT_EQ(assign(c.size), -1) << k;
    EXPECT_NE(testutil::debug_text().find("the " + k + " channel pool is empty"), std::string::npos);
    EXPECT_EQ(Count(dev), c.size);
    // Released channels go back to the pool and can be taken again.
    sys.ClearAssigns(0);
    EXPECT_EQ(assign(0), 0);
    // Empties the device again, as the next kind compares Count(dev) with its own pool size alone.
    sys.ClearAssigns(-1);
  }
}

TEST_F(InputSystem, VibrationGoesToTheFirstDeviceOfTheGameInputSystem) {
  std::vector<std::string> log;
  dev->log = &log;
  dev->name = "old";
  TestDevice *first = new TestDevice;
  first->log = &log;
  first->name = "first";
  sys.AddDevice(first);
  In(1).SetVibration(5, 0, 150, 1, 15);  // no game input system yet: nothing
  vkGameInputSystem = &sys;
  // The number of the input does not select a device: inputs 1 and 0 both reach the head of the
  // list, which is the device added last.
  In(1).SetVibration(5, 0, 150, 1, 15);
  In(0).StopVibration();
  EXPECT_EQ(log, (std::vector<std::string>{"first vib 5 150 15", "first stop"}));
  EXPECT_EQ(sys.IsAnyDeviceAttached(), 0);
  // The result is the attached value of a device that has one, here 3 from the second in the list,
  // not a plain 1.
  dev->attached = 3;
  EXPECT_EQ(sys.IsAnyDeviceAttached(), 3);
  log.clear();
  // Must happen while log is alive, since both destructors write to it. Devices are deleted in
  // list order.
  sys.Exit();
  EXPECT_EQ(log, (std::vector<std::string>{"first deleted", "old deleted"}));
  EXPECT_EQ(sys.GetDeviceList(), nullptr);
}

TEST(InputPools, AreRegisteredAllocatorsOfTheSpecifiedSizes) {
  int found = 0;
  for (VKAllocator *a = vkAllocatorList; a; a = a->m_pNext)
    if (a == &VKInputDDChannelAllocator || a == &VKInputAAChannelAllocator || a == &VKInputADChannelAllocator ||
        a == &VKInputDAChannelAllocator)
      found++;
  EXPECT_EQ(found, 4);
  EXPECT_EQ(VKInputDDChannelAllocator.Count(), 128);
  EXPECT_EQ(VKInputAAChannelAllocator.Count(), 32);
  EXPECT_EQ(VKInputADChannelAllocator.Count(), 16);
  EXPECT_EQ(VKInputDAChannelAllocator.Count(), 16);
  // Before start-up initialises them (or after shut-down releases them) the
  // pools are empty; an earlier test in this process may have left them live.
  VKAllocator__ExitAll();
  VKInputSystem sys(1, 8);
  sys.Init();
  // Lives on the stack and is given straight to AssignDD, never to AddDevice, so sys does not try
  // to delete it.
  TestDevice d;
  testutil::debug_capture();
  EXPECT_EQ(sys.GetInput(0)->AssignDD(&d, 1, 1), -1);
  EXPECT_NE(testutil::debug_text().find("DD channel pool is empty"), std::string::npos);
  VKAllocator__InitAll();
  EXPECT_EQ(sys.GetInput(0)->AssignDD(&d, 1, 1), 0);
  // Gives the channel back while its pool is still live; ExitAll then releases the pools.
  d.ReleaseChannels(-1);
  VKAllocator__ExitAll();
}

}  // namespace

}  // namespace vkinput_test
}  // namespace
