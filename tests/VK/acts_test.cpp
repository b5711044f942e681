// The timing, counter, creation, activation and level acts, and the control
// timeline, each run in small fixture levels in virtual time.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "PS2/ps2timer.h"
#include "VK/logictest.h"
#include "VK/vkcamera.h"
#include "VK/vkcounter.h"
#include "VK/vksfx.h"

namespace {
namespace acts_test {

namespace {

// A counter brick record (properties open).
TemplateWriter &Counter(TemplateWriter &t, int32_t id, float value, float terminal, int32_t over, int32_t other) {
  // The targets are ids of the objects to switch on, with 0 passed where nothing should fire. The
  // record is still open after its last property, so the caller owes it body() and, after any
  // child records, end().
  PlacedBrick(t, "CHBR", "VKCounter", id, 0x32).prop("VKCounter", "m_nValue").real(value);
  return t.prop("VKCounter", "m_nTerminal").real(terminal).prop("VKCounter", "m_OnOver").i32(over).prop(
      "VKCounter", "m_OnElse").i32(other);
}

// A brick with day, hour, minute and second fields, as the time acts expect
// of their owner.
class TestClock : public VKBrick {
 public:
  // The live values, where -1 marks a field that the time acts leave out. The names must match
  // those in TestClockProps, because one macro below binds both classes by the same name.
  VKPropInt m_Day, m_Hour, m_Min, m_Sec;
  TestClock() {
    m_Day = -1;
    m_Hour = -1;
    m_Min = -1;
    m_Sec = -1;
  }
  VKBrickFactory *GetBrickFactory() override;
};
// The property-record counterpart of TestClock, made by the factory's CreateProps. It starts from
// the same -1 values, so a level that writes only m_Sec leaves day, hour and minute unused.
class TestClockProps : public VKBrickProps {
 public:
  VKPropInt m_Day, m_Hour, m_Min, m_Sec;
  TestClockProps() {
    m_Day = -1;
    m_Hour = -1;
    m_Min = -1;
    m_Sec = -1;
  }
};
// Makes the class known to level records: the name returned here must equal the one the tests pass
// to PlacedBrick and prop. The plain brick's factory as base puts TestClock under VKBrick.
class TestClockFactory : public VKBrickFactory {
 public:
  const char *GetClassName() override { return "TestClock"; }
  VKBrick *Create() override { return new TestClock; }
  VKBrickProps *CreateProps() override { return new TestClockProps; }
  VKBrickFactory *GetBase() override { return &VKBrickFactoryInstance; }
};
TestClockFactory TestClockFactoryInstance;
// Registers one field: #name is the name a level writes, and the two member pointers reach that
// field in the brick and in its properties. A field renamed in only one of the two classes no
// longer compiles.
#define TEST_CLOCK_PROP(name)                                                                             \
  VKPropInfo testClock_##name(0, #name, &TestClockFactoryInstance, &VKPropIntFactoryInstance,           \
                              VKInstField<&TestClock::name>, VKPropsField<&TestClockProps::name>);
TEST_CLOCK_PROP(m_Day)
TEST_CLOCK_PROP(m_Hour)
TEST_CLOCK_PROP(m_Min)
TEST_CLOCK_PROP(m_Sec)
VKBrickFactory *TestClock::GetBrickFactory() { return &TestClockFactoryInstance; }

}  // namespace

using Acts = Logic;

// The new value is the old one times m_nMultiply, plus the random part, plus m_nStep: 2 * 3 + 1 =
// 7. Target 3 fires when the terminal lies between the old and new value, both ends included and
// in either direction, so 3 to 1 fires for terminal 2 and so does 2 to 3. Otherwise target 4
// fires. The random part is the remainder of the draw: 41 % 5 and 41 % -5 are both 1.
TEST_F(Acts, CountStepsTheOwnerCounter) {
  struct Case {
    const char *what;
    float value, terminal, multiply, step;
    int32_t random;
    float expected;
    const char *fired;
  } cases[] = {
      {"0 -> 1 reaches terminal 1", 0, 1, 1, 1, 0, 1, "f1 pulse 3\n"},
      {"0 -> 0.5 stays below", 0, 1, 1, 0.5f, 0, 0.5f, "f1 pulse 4\n"},
      {"downwards across the terminal", 3, 2, 1, -2, 0, 1, "f1 pulse 3\n"},
      {"multiplied, then stepped", 2, 100, 3, 1, 0, 7, "f1 pulse 4\n"},
      {"random part 41 % 5", 0, 100, 1, 0, 5, 1, "f1 pulse 4\n"},
      {"negative random modulus", 0, 100, 1, 0, -5, 1, "f1 pulse 4\n"},
      {"random modulus 1: a number drawn, 0 added", 0, 100, 1, 1, 1, 1, "f1 pulse 4\n"},
      {"down onto the terminal", 3, 2, 1, -1, 0, 2, "f1 pulse 3\n"},
      {"down from the terminal", 3, 3, 1, -2, 0, 1, "f1 pulse 3\n"},
      {"up from the terminal", 2, 2, 1, 1, 0, 3, "f1 pulse 3\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture has already been set up once for this test, so each case tears that down and
    // starts again. Without it the frame count would not restart at f1, and the random state would
    // carry over from the case before.
    TearDown();
    SetUp();
    Run(Level([&c](TemplateWriter &t) {
      Counter(t, 2, c.value, c.terminal, 3, 4).body();
      t.act("VKCount", 5).prop("VKAct", "m_nFlags").i32(2).prop("VKCount", "m_nMultiply").real(c.multiply);
      t.prop("VKCount", "m_nStep").real(c.step).prop("VKCount", "m_nRandom").i32(c.random).end();
      LogActRecord(t, 3, 0, LM_PULSE);
      LogActRecord(t, 4, 0, LM_PULSE);
      t.end();
    }));
    Frame();
    EXPECT_FLOAT_EQ(Obj<VKCounter>(2)->m_nValue, c.expected);
    EXPECT_EQ(Events(), c.fired);
    // A number is drawn only for a random modulus.
    Lcg rnd;
    if (c.random != 0) rnd.next();
    // Comparing the generator's state shows how many numbers were drawn, which the counter alone
    // cannot: with modulus 1 the draw adds 0, yet the state must have moved by one step.
    EXPECT_EQ(__vkrnd, rnd.x);
    // m_bOnce: one step per activation.
    EXPECT_FALSE(Obj<VKAct>(5)->IsOnFlag(VKF_ACTIVE));
    Frame();
    EXPECT_FLOAT_EQ(Obj<VKCounter>(2)->m_nValue, c.expected);
  }
}

// The first step takes the counter from 0 to 0.5, below terminal 1, and fires 4. The act has then
// switched itself off, so it is activated by hand, and the second step reaches 1 and fires 3.
TEST_F(Acts, CountAgainOnTheNextActivation) {
  Run(Level([](TemplateWriter &t) {
    Counter(t, 2, 0, 1, 3, 4).body();
    t.act("VKCount", 5).prop("VKAct", "m_nFlags").i32(2).prop("VKCount", "m_nStep").real(0.5f).end();
    LogActRecord(t, 3, 0, LM_PULSE);
    LogActRecord(t, 4, 0, LM_PULSE);
    t.end();
    // An owner that is not a counter: nothing happens.
    PlacedBrick(t, "CHBR", "VKBrick", 6, 0x32).body();
    t.act("VKCount", 7).prop("VKAct", "m_nFlags").i32(2).end();
    t.end();
  }));
  Frame();
  Obj<VKAct>(5)->SetFlag(VKF_ACTIVE);
  Frame();
  EXPECT_EQ(Events(), "f1 pulse 4\nf2 pulse 3\n");
  // With a plain brick as owner the act finds no counter to step, and it does not switch itself
  // off either.
  EXPECT_TRUE(Obj<VKAct>(7)->IsOnFlag(VKF_ACTIVE));
}

// The order is fixed by the act: multiply, divide, modulus, add, subtract. For the long case that
// is 2 * 3 = 6, / 2 = 3, mod 2 = 1, + 5 = 6, - 6 = 0. The sign of the result picks the target,
// even when m_bStore is 0 and the owner keeps its old value. The modulus works on whole numbers,
// so -7.9 and 2.9 become -7 and 2, with remainder -1.
TEST_F(Acts, CalculateAppliesItsOperandsInOrder) {
  struct Case {
    const char *what;
    float value;
    std::vector<std::pair<const char *, float>> operands;  // property, operand counter value
    int32_t store;
    float stored;
    const char *fired;
  } cases[] = {
      {"7 mod 3 stored", 7, {{"m_idModule", 3}}, 1, 1, "f1 pulse 11\n"},
      {"7 times 3", 7, {{"m_idMultiply", 3}}, 1, 21, "f1 pulse 11\n"},
      {"-0.4 without operands", -0.4f, {}, 1, -0.4f, "f1 pulse 12\n"},
      {"2 * 3 / 2 mod 2 + 5 - 6 is zero", 2, {{"m_idMultiply", 3}, {"m_idDivide", 2}, {"m_idModule", 2}, {"m_idAdd", 5}, {"m_idSub", 6}}, 1, 0, "f1 pulse 10\n"},
      {"not stored", 4, {{"m_idAdd", 1}}, 0, 4, "f1 pulse 11\n"},
      {"division by zero leaves the value", 5, {{"m_idDivide", 0}}, 1, 5, "f1 pulse 11\n"},
      {"modulus truncating to zero leaves the value", 5, {{"m_idModule", 0.5f}}, 1, 5, "f1 pulse 11\n"},
      {"modulus -1 of the smallest int", -3e9f, {{"m_idModule", -1}}, 1, 0, "f1 pulse 10\n"},
      {"fractions truncate toward zero", -7.9f, {{"m_idModule", 2.9f}}, 1, -1, "f1 pulse 12\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Run(Level([&c](TemplateWriter &t) {
      // Both targets of the owner are 0, so the log holds nothing but what the calculate act
      // switches on.
      Counter(t, 2, c.value, 1000, 0, 0).body();
      t.act("VKCalculate", 3).prop("VKAct", "m_nFlags").i32(2).prop("VKCalculate", "m_bStore").i32(c.store);
      int32_t id = 20;
      for (const auto &op : c.operands) t.prop("VKCalculate", op.first).i32(id++);
      t.prop("VKCalculate", "m_OnZero").i32(10).prop("VKCalculate", "m_OnPositive").i32(11);
      t.prop("VKCalculate", "m_OnNegative").i32(12).end();
      for (int32_t k : {10, 11, 12}) LogActRecord(t, k, 0, LM_PULSE);
      t.end();
      // The operand counters must get the same ids as the properties written above, so the
      // numbering starts again at 20 and walks the operands in the same order.
      id = 20;
      for (const auto &op : c.operands) Counter(t, id++, op.second, 1000, 0, 0).body().end();
    }));
    Frame();
    EXPECT_FLOAT_EQ(Obj<VKCounter>(2)->m_nValue, c.stored);
    EXPECT_EQ(Events(), c.fired);
    EXPECT_FALSE(Obj<VKAct>(3)->IsOnFlag(VKF_ACTIVE));
  }
}

TEST_F(Acts, AlarmAroundItsSecond) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "TestClock", 2, 0x32).prop("TestClock", "m_Sec").i32(10).body();
    t.act("VKAlarm", 3).prop("VKAct", "m_nFlags").i32(2).prop("VKAlarm", "m_OnAlarm").i32(10);
    t.prop("VKAlarm", "m_OnDuring").i32(11).prop("VKAlarm", "m_OnBefore").i32(12).prop("VKAlarm", "m_OnAfter").i32(13);
    t.end();
    for (int32_t k : {10, 11, 12, 13}) LogActRecord(t, k, 0, LM_PULSE);
    t.end();
  }));
  // Whole seconds count: 9500 and 9900 ms are second 9, the next three times are second 10, and
  // 11000 is second 11. The clock is placed by hand and Execute called directly, so that each
  // frame falls exactly on its time. The seventh, at 11500, must log nothing.
  for (int64_t ms : {9500, 9900, 10000, 10500, 10900, 11000, 11500}) {
    AdvanceTo(ms);
    game->Execute();
  }
  EXPECT_EQ(Events(),
            "f1 pulse 12\nf2 pulse 12\n"                 // before second 10
            "f3 pulse 10\nf3 pulse 11\nf4 pulse 11\nf5 pulse 11\n"  // alarm once, during every frame
            "f6 pulse 13\n");                            // after, then stopped
  EXPECT_FALSE(Obj<VKAct>(3)->IsOnFlag(VKF_ACTIVE));
}

TEST_F(Acts, AlarmComparesEachFieldOnItsOwn) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "TestClock", 2, 0x32).prop("TestClock", "m_Day").i32(1);
    t.prop("TestClock", "m_Hour").i32(5).body();
    t.act("VKAlarm", 3).prop("VKAlarm", "m_OnBefore").i32(12).prop("VKAlarm", "m_OnAfter").i32(13).end();
    for (int32_t k : {12, 13}) LogActRecord(t, k, 0, LM_PULSE);
    t.end();
  }));
  // The alarm has no active flag in the level, so this frame leaves it alone. It is then activated
  // and executed by hand against clock fields set here, and as no further frame runs, both log
  // entries carry f1.
  Frame();
  auto *alarm = Obj<VKAlarm>(3);
  alarm->Activate(0);
  // A later day with an earlier hour counts as before.
  game->m_Day = 2;
  game->m_Hour = 3;
  alarm->Execute();
  // Both later: after.
  game->m_Hour = 6;
  alarm->Execute();
  EXPECT_EQ(Events(), "f1 pulse 12\nf1 pulse 13\n");
}

// The alarm against the game clock, each case one frame of a level in which
// a game-time act sets the clock before the walk reaches the alarm. Before
// is asked field by field: a used field of the clock below the alarm's; an
// equal field decides nothing, so an equal day with a later hour is after.
// A field at 0 is used; a negative one is not.
TEST_F(Acts, AlarmAgainstTheClockFieldByField) {
  // An alarm of day 2, hour 5 against a clock of day 1, hour 6 is before, because the day is
  // below. Day 1, hour 5 against day 1, hour 6 has no field below and one that differs, so it is
  // after. When all used fields are equal, the alarm target and the during target fire in the same
  // frame, which is also the outcome when no field is used.
  struct Case {
    const char *what;
    int32_t alarm[4], clock[4];  // day, hour, minute, second
    const char *fired;
  } cases[] = {
      {"equal day, later hour", {1, 5, -1, -1}, {1, 6, 0, 0}, "f1 pulse 13\n"},
      {"equal hour, later minute", {-1, 5, 30, -1}, {0, 5, 31, 0}, "f1 pulse 13\n"},
      {"equal minute, later second", {-1, -1, 30, 10}, {0, 0, 30, 11}, "f1 pulse 13\n"},
      {"equal second, later hour", {-1, 5, -1, 10}, {0, 6, 0, 10}, "f1 pulse 13\n"},
      {"only the second earlier", {1, 5, 30, 10}, {1, 5, 30, 9}, "f1 pulse 12\n"},
      {"equal day, earlier hour", {1, 5, -1, -1}, {1, 3, 0, 0}, "f1 pulse 12\n"},
      {"equal hour, earlier minute", {-1, 5, 30, -1}, {0, 5, 29, 0}, "f1 pulse 12\n"},
      {"earlier day, later hour", {2, 5, -1, -1}, {1, 6, 0, 0}, "f1 pulse 12\n"},
      {"later day, earlier hour", {1, 5, -1, -1}, {2, 3, 0, 0}, "f1 pulse 12\n"},
      {"day 0 is used", {0, -1, -1, -1}, {1, 0, 0, 0}, "f1 pulse 13\n"},
      {"hour 0 is used", {-1, 0, -1, -1}, {0, 1, 0, 0}, "f1 pulse 13\n"},
      {"minute 0 is used", {-1, -1, 0, -1}, {0, 0, 1, 0}, "f1 pulse 13\n"},
      {"second 0 is used", {-1, -1, -1, 0}, {0, 0, 0, 1}, "f1 pulse 13\n"},
      {"all four equal", {1, 5, 30, 10}, {1, 5, 30, 10}, "f1 pulse 10\nf1 pulse 11\n"},
      {"the day alone equal", {3, -1, -1, -1}, {3, 7, 59, 59}, "f1 pulse 10\nf1 pulse 11\n"},
      {"no field used", {-1, -1, -1, -1}, {4, 1, 2, 3}, "f1 pulse 10\nf1 pulse 11\n"},
  };
  const char *fields[] = {"m_Day", "m_Hour", "m_Min", "m_Sec"};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Run(Level([&](TemplateWriter &t) {
      PlacedBrick(t, "CHBR", "TestClock", 2, 0x32);
      // No clock value in the table is negative, so the game-time act copies all four fields and
      // nothing of the running game clock is left in the comparison.
      for (int k = 0; k < 4; k++) t.prop("TestClock", fields[k]).i32(c.clock[k]);
      t.body();
      t.act("VKGameTime", 3).prop("VKAct", "m_nFlags").i32(2).end();
      t.end();
      // This brick must stay behind brick 2 in the level. The other way round, the alarm would run
      // first in the only frame and compare with the clock as it was before the case set it.
      PlacedBrick(t, "CHBR", "TestClock", 4, 0x32);
      for (int k = 0; k < 4; k++) t.prop("TestClock", fields[k]).i32(c.alarm[k]);
      t.body();
      t.act("VKAlarm", 5).prop("VKAct", "m_nFlags").i32(2).prop("VKAlarm", "m_OnAlarm").i32(10);
      t.prop("VKAlarm", "m_OnDuring").i32(11).prop("VKAlarm", "m_OnBefore").i32(12);
      t.prop("VKAlarm", "m_OnAfter").i32(13).end();
      for (int32_t k : {10, 11, 12, 13}) LogActRecord(t, k, 0, LM_PULSE);
      t.end();
    }));
    Frame();
    EXPECT_EQ(Events(), c.fired);
    // After fires once and ends the alarm; the others keep it running.
    EXPECT_EQ(Obj<VKAct>(5)->IsOnFlag(VKF_ACTIVE) != 0, std::string(c.fired) != "f1 pulse 13\n");
  }
}

TEST_F(Acts, FromNowAndGameTimeSetClocks) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "TestClock", 2, 0x32).body();
    // None of the acts here is written as active, so the first frame changes no clock. Each is
    // activated and executed by hand once its fields are set.
    t.act("VKFromNow", 3).end();
    t.end();
    PlacedBrick(t, "CHBR", "TestClock", 4, 0x32).prop("TestClock", "m_Day").i32(3).body();
    t.act("VKGameTime", 5).end();
    t.end();
    PlacedBrick(t, "CHBR", "TestClock", 6, 0x32).prop("TestClock", "m_Day").i32(0);
    t.prop("TestClock", "m_Hour").i32(0).prop("TestClock", "m_Min").i32(0).prop("TestClock", "m_Sec").i32(0).body();
    t.act("VKGameTime", 7).end();
    t.end();
  }));
  Frame();
  // Each used field becomes the act's value plus the game clock's, and the excess carries upwards
  // as long as the next field is used. In the second case 30 + 45 = 75 seconds give 15 and carry
  // one minute; 59 + 1 minutes give 0 and carry an hour; 23 + 1 hours give 0 and carry a day, 1 to
  // 2. In the fourth the day is unused, so 5 + 22 + 1 stays at 28 hours.
  struct Case {
    int32_t day, hour, min, sec;          // the act's fields
    int32_t cday, chour, cmin, csec;      // the game clock
    int32_t eday, ehour, emin, esec;      // the clock brick afterwards
  } cases[] = {
      {-1, -1, -1, 30, 0, 0, 0, 45, -1, -1, -1, 15},     // no carry into unused minutes
      {0, 0, 0, 30, 1, 23, 59, 45, 2, 0, 0, 15},         // carries through to the day
      {-1, 0, -1, -1, 0, 23, 59, 0, -1, 23, -1, -1},     // the hour wraps only with the day
      {-1, 5, 0, 30, 0, 22, 59, 45, -1, 28, 0, 15},      // minutes carry into an unwrapped hour
      {0, -1, -1, 0, 0, 5, 0, 45, 0, -1, -1, 45},        // 0 is used, an unused hour stays
      {-1, 0, -1, -1, 3, 5, 0, 0, -1, 5, -1, -1},        // an unused day stays
      {-1, -1, 0, 62, 0, 0, 10, 59, -1, -1, 12, 1},      // 121 seconds carry two minutes
      {-1, -1, 30, -1, 0, 5, 40, 0, -1, -1, 10, -1},     // no carry into an unused hour
  };
  // Day, hour, minute and second of a clock brick, an act or the game.
  auto SetClock = [](auto &o, int32_t day, int32_t hour, int32_t min, int32_t sec) {
    o->m_Day = day;
    o->m_Hour = hour;
    o->m_Min = min;
    o->m_Sec = sec;
  };
  auto *b = Obj<TestClock>(2);
  auto *act = Obj<VKFromNow>(3);
  for (const Case &c : cases) {
    // The brick is reset for each case, because a field the act leaves out keeps its earlier value
    // and would otherwise show the result of the case before.
    SetClock(b, -1, -1, -1, -1);
    SetClock(act, c.day, c.hour, c.min, c.sec);
    SetClock(game, c.cday, c.chour, c.cmin, c.csec);
    // No frame runs between setting the clock and executing the act, so the passing of game time
    // cannot alter the sum.
    act->Activate(0);
    act->Execute();
    EXPECT_EQ((int32_t)b->m_Day, c.eday);
    EXPECT_EQ((int32_t)b->m_Hour, c.ehour);
    EXPECT_EQ((int32_t)b->m_Min, c.emin);
    EXPECT_EQ((int32_t)b->m_Sec, c.esec);
    EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
  }
  // Fields the act leaves unused keep what the brick held, past their
  // range too; the day's carry and the hour's wrap read the held hour.
  SetClock(b, 5, 30, 75, 75);
  SetClock(act, 1, -1, -1, -1);
  SetClock(game, 2, 5, 7, 9);
  act->Activate(0);
  // The day becomes 1 + 2 = 3. The held hour of 30 then wraps to 6 and carries one more day,
  // giving 4. The minutes and seconds stay at 75, as no used field calls for their carry.
  act->Execute();
  EXPECT_EQ(std::vector<int32_t>({b->m_Day, b->m_Hour, b->m_Min, b->m_Sec}), std::vector<int32_t>({4, 6, 75, 75}));
  // Game time: the used fields of the brick go into the clock.
  SetClock(game, 7, 4, 6, 9);
  auto *gt = Obj<VKGameTime>(5);
  // Brick 4 uses only its day, so the clock goes from 7, 4, 6, 9 to 3, 4, 6, 9; the -1 fields must
  // not reach it.
  gt->Activate(0);
  gt->Execute();
  EXPECT_EQ(std::vector<int32_t>({game->m_Day, game->m_Hour, game->m_Min, game->m_Sec}),
            std::vector<int32_t>({3, 4, 6, 9}));
  EXPECT_FALSE(gt->IsOnFlag(VKF_ACTIVE));
  // Fields at 0 are used.
  SetClock(game, 7, 5, 6, 9);
  auto *gt2 = Obj<VKGameTime>(7);
  gt2->Activate(0);
  gt2->Execute();
  EXPECT_EQ(std::vector<int32_t>({game->m_Day, game->m_Hour, game->m_Min, game->m_Sec}),
            std::vector<int32_t>({0, 0, 0, 0}));
}

TEST_F(Acts, WaitCountsExecutedFrames) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32).body();
    t.act("VKWait", 3).prop("VKAct", "m_nFlags").i32(2).prop("VKWait", "m_FlyBack").i32(0);
    t.prop("VKWait", "m_OnEnd").i32(10).end();
    t.act("VKWait", 4).prop("VKAct", "m_nFlags").i32(2).prop("VKWait", "m_OnEnd").i32(11);
    t.prop("VKWait", "m_OffEnd").i32(12).end();
    // This wait names the same target as the first, so if the negative count did end, a second
    // pulse of 10 would appear in the log.
    t.act("VKWait", 5).prop("VKAct", "m_nFlags").i32(2).prop("VKWait", "m_FlyBack").i32(-1);
    t.prop("VKWait", "m_OnEnd").i32(10).end();
    LogActRecord(t, 10, 0, LM_PULSE);
    LogActRecord(t, 11, 0, LM_PULSE);
    // Starts active so that m_OffEnd has something to switch off; its own start accounts for the
    // "act 12 on" entry in frame 1.
    LogActRecord(t, 12, 2, LM_LOG);
    t.end();
  }));
  // Forty frames go past the 31st, in which the default wait ends, and so would also show a
  // second, unwanted firing.
  for (int f = 0; f < 40; f++) Frame();
  // 0 switches in the first executed frame, the default 30 in the 31st;
  // the switch-off target goes first. A negative count never ends.
  EXPECT_EQ(Events(), "f1 pulse 10\nf1 act 12 on\nf31 act 12 off\nf31 pulse 11\n");
  EXPECT_TRUE(Obj<VKAct>(5)->IsOnFlag(VKF_ACTIVE));
}

TEST_F(Acts, SlowDownKeepsTheWindowAverage) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32).body();
    t.act("VKSlowDown", 3).prop("VKAct", "m_nFlags").i32(2).end();
    t.end();
  }));
  // The frames themselves take no time here: only the limiter's wait moves
  // the virtual clock, so it must wait through it.
  std::vector<int64_t> stamps;
  for (int f = 0; f < 96; f++) {
    // Execute is called without the fixture's Frame, which would move the clock by 33 ms itself
    // and hide how long the limiter waits.
    game->Execute();
    stamps.push_back((int64_t)VKTimer::GetTime());
  }
  // The default rate is 25 frames a second, 40 ms each, so any 32 frames must span at least 32 *
  // 40 = 1280 ms.
  for (size_t i = 32; i < stamps.size(); i++) EXPECT_GE(stamps[i] - stamps[i - 32], 1280) << i;
  // The first 32 frames were planned as if at 25 fps already: each waits
  // for its place in that plan, 40 ms after the one before.
  EXPECT_LE(stamps[0], 2);
  // A frame may come up to 2 ms after its planned place but not before it. Going on to frame 39
  // covers the change from the planned first 32 frames to ones measured against real stamps.
  for (size_t i = 1; i < 40; i++) {
    EXPECT_GE(stamps[i] - stamps[0], 40 * (int64_t)i) << i;
    EXPECT_LE(stamps[i] - stamps[0], 40 * (int64_t)i + 2) << i;
  }
  // An upper limit as well, so that waiting too long also fails: the last of the 96 frames is due
  // at 95 * 40 = 3800 ms, and 3880 leaves two frames of slack.
  EXPECT_LE(stamps.back(), 96 * 40 + 40);
}

TEST_F(Acts, SlowDownWithoutARateDoesNotWait) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32).body();
    t.act("VKSlowDown", 3).prop("VKAct", "m_nFlags").i32(2).prop("VKSlowDown", "m_FPS").i32(0).end();
    t.end();
  }));
  // Nothing but the limiter could move the virtual clock in this loop, so an unchanged time proves
  // that a rate of 0 makes it skip the wait.
  int64_t before = (int64_t)VKTimer::GetTime();
  for (int f = 0; f < 40; f++) game->Execute();
  EXPECT_EQ((int64_t)VKTimer::GetTime(), before);
}

// Each frame draws a number modulo the period and fires if it is not below the time since
// activation. In the first frame that time is 0, so any draw fires; from 300 ms on none can, as
// the largest remainder is 299.
TEST_F(Acts, RandomWithoutCounterFadesOverItsPeriod) {
  auto level = Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32).body();
    t.act("VKRandom", 3).prop("VKAct", "m_nFlags").i32(2).prop("VKRandom", "m_AvgPeriod").i32(300);
    t.prop("VKRandom", "m_OnRandom").i32(10).end();
    LogActRecord(t, 10, 0, LM_PULSE);
    t.end();
  });
  // The boundary: in frame 2, a draw equal to the time elapsed since the
  // activation still fires, one below it does not.
  for (int32_t later : {0, 1}) {
    SCOPED_TRACE(later);
    Run(level);
    Lcg rnd;
    Frame();  // the activation starts the clock; its own draw
    rnd.next();
    Events();
    // Drawn from a copy, so that rnd itself stays where the program's generator stands before
    // frame 2.
    int32_t r = Lcg(rnd).next() % 300;  // the draw of frame 2
    // Frame adds 33 ms on its own, which is taken off here to make the gap exactly r or r + 1 ms.
    m_Now += r + later - 33;            // frame 2 comes r + later ms after frame 1
    Frame();
    EXPECT_EQ(Events(), later ? "" : "f2 pulse 10\n") << "draw " << r;
    // Done at the end of the round here, so that the next round and also the longer run after the
    // loop find a fresh fixture, with the generator back at its start.
    TearDown();
    SetUp();
  }
  Run(level);
  Lcg rnd;
  std::string expected;
  int32_t start = -1;
  for (int f = 1; f <= 20; f++) {
    Frame();
    // The period counts from the first executed frame, not from the loading of the level, so the
    // start time is read after that frame has run.
    if (start < 0) start = game->GetTime();
    int32_t r = rnd.next() % 300;
    if (r >= game->GetTime() - start) expected += "f" + std::to_string(f) + " pulse 10\n";
  }
  EXPECT_EQ(Events(), expected);
  EXPECT_NE(expected.find("f1 pulse"), std::string::npos);
  // Frames are 33 ms apart, so frame 10 is at 297 ms and may still fire, while frame 11 is at 330
  // ms, past the period of 300.
  EXPECT_EQ(expected.find("f11 "), std::string::npos);  // never once the period has passed
  EXPECT_EQ(__vkrnd, rnd.x);
}

TEST_F(Acts, RandomWithCounterFiresOnlyAtTheUpperBound) {
  // The counter range is 4 to 10 with both ends inside. Inside it two numbers are drawn in each
  // frame and the period has no say, so even a period of 100000 does not make the act fire.
  // Outside it one number is drawn, and the period rule applies: with at most 66 ms gone of
  // 100000, nearly any draw is high enough. A period of 0 there means no firing, though the number
  // is still drawn.
  struct Case {
    const char *what;
    float value;
    int32_t period;
    int32_t drawsPerFrame;
    bool fires;
  } cases[] = {
      {"at the upper bound: n is 1", 10, 0, 2, true},
      {"inside the range: n is 0, drawn, never fires", 5, 100000, 2, false},
      {"at the lower bound: inside, n is 0", 4, 100000, 2, false},
      {"outside the range: the period decides", 11, 100000, 1, true},
      {"below the range: the period decides", 3, 100000, 1, true},
      {"no period and no counter range: never", 11, 0, 1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Run(Level([&c](TemplateWriter &t) {
      Counter(t, 2, c.value, 1000, 0, 0).body().end();
      PlacedBrick(t, "CHBR", "VKBrick", 4, 0x32).body();
      t.act("VKRandom", 3).prop("VKAct", "m_nFlags").i32(2).prop("VKRandom", "m_AvgPeriod").i32(c.period);
      t.prop("VKRandom", "m_OnRandom").i32(10).prop("VKRandom", "m_idCounter").i32(2);
      t.prop("VKRandom", "m_From").real(4).prop("VKRandom", "m_To").real(10).end();
      LogActRecord(t, 10, 0, LM_PULSE);
      t.end();
    }));
    Lcg rnd;
    for (int f = 0; f < 3; f++) {
      Frame();
      for (int k = 0; k < c.drawsPerFrame; k++) rnd.next();
    }
    // Three frames must have used exactly 6 or 3 numbers, so an extra or missing draw is noticed
    // even in the cases that log nothing.
    EXPECT_EQ(__vkrnd, rnd.x);
    EXPECT_EQ(Events(), c.fires ? "f1 pulse 10\nf2 pulse 10\nf3 pulse 10\n" : "");
  }
}

TEST_F(Acts, CreateBuildsTemplatesAndTheirParents) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32).body();
    t.act("VKCreate", 3).prop("VKCreate", "m_Target").i32(20).end();
    t.act("VKCreate", 4).prop("VKCreate", "m_Target").i32(30).prop("VKCreate", "m_bRecursive").i32(0).end();
    t.end();
    // Bricks written with 0x22 are not made when the level starts, unlike those with 0x32. body()
    // leaves a brick open for children and end() closes it, so 21 lies inside 20, and below, 31
    // lies inside 30 inside 29.
    PlacedBrick(t, "CHBR", "VKBrick", 20, 0x22).body();  // controlled
    PlacedBrick(t, "CHBR", "VKBrick", 21, 0x22).body().end();
    t.end();
    PlacedBrick(t, "CHBR", "VKBrick", 29, 0x22).body();
    PlacedBrick(t, "CHBR", "VKBrick", 30, 0x22).body();
    PlacedBrick(t, "CHBR", "VKBrick", 31, 0x22).body().end();
    t.end().end();
  }));
  Frame();
  EXPECT_EQ(VKBase::GetObj(20), nullptr);
  // Activate alone does the whole job: the new bricks are there before any further frame, and the
  // act is not left active.
  Obj<VKAct>(3)->Activate(0);
  ASSERT_NE(VKBase::GetObj(20), nullptr);
  EXPECT_NE(VKBase::GetObj(21), nullptr);  // recursive by default
  EXPECT_FALSE(Obj<VKAct>(3)->IsOnFlag(VKF_ACTIVE));
  Obj<VKAct>(4)->Activate(0);
  ASSERT_NE(VKBase::GetObj(30), nullptr);
  EXPECT_EQ(Obj<VKBrick>(30)->GetParent(), VKBase::GetObj(29));  // the parent made first
  EXPECT_EQ(VKBase::GetObj(31), nullptr);
}

namespace {

// A sound system that logs each play of a sound brick with its frame and
// loop flag.
class CloneSoundLog : public VKSoundSystem {
 public:
  // One entry per call, in order, which lets the test compare the plays with the frames in which
  // clones appeared.
  std::vector<std::string> log;
  // Set by the test before each frame, since this class does not see the game's frames itself.
  int frame = 0;
  int Init() override { return 1; }
  void Exit() override {}
  int Play(VKSfx *, const VKVect &, float, int loop, float) override {
    log.push_back("f" + std::to_string(frame) + " play loop " + std::to_string(loop));
    return 7;
  }
};

}  // namespace

// Each clone made sounds the sound brick once (loop flag 0) through the
// program's sound system; no clone, no sound.
TEST_F(Acts, CloneLimitedByACounter) {
  // Read before the logging system is built and put back at the end, because that system lives
  // only as long as this test.
  VKSoundSystem *saved = vkSoundSystem;
  CloneSoundLog sounds;
  vkSoundSystem = &sounds;
  Run(Level([](TemplateWriter &t) {
    // Each clone takes one from this counter, so 3 allows three clones. The act stays active at 0
    // but makes no more. The terminal of -100 is out of reach on the way down.
    Counter(t, 2, 3, -100, 0, 0).body().end();
    PlacedBrick(t, "CHBR", "VKBrick", 5, 0x32).body();
    t.act("VKClone", 3).prop("VKAct", "m_nFlags").i32(2).prop("VKClone", "m_idBrick").i32(20);
    t.prop("VKClone", "m_idCnt").i32(2).prop("VKClone", "m_period").i32(100).prop("VKClone", "m_idSound").i32(6);
    t.end();
    t.end();
    PlacedBrick(t, "CHBR", "VKSound", 6, 0x32).body().end();
    PlacedBrick(t, "CHBR", "VKBrick", 20, 0x22).body().end();
  }));
  std::vector<int> made;
  // The frames that produce a clone are recorded, not assumed. The test fixes their number, and
  // that each has exactly one play, but not when they come.
  for (int f = 1; f <= 30; f++) {
    sounds.frame = f;
    int before = Obj<VKBrick>(5)->GetNumChildren();
    Frame();
    if (Obj<VKBrick>(5)->GetNumChildren() > before) made.push_back(f);
  }
  auto *owner = Obj<VKBrick>(5);
  EXPECT_EQ(owner->GetNumChildren(), 3);
  EXPECT_FLOAT_EQ(Obj<VKCounter>(2)->m_nValue, 0);
  EXPECT_TRUE(Obj<VKAct>(3)->IsOnFlag(VKF_ACTIVE));
  // Clones get new ids from 10240 up, which keeps them apart from the ids written in the level.
  for (VKBrick *c = owner->GetFirstChild(); c; c = c->GetNext()) EXPECT_GE(c->m_nID, 10240);
  ASSERT_EQ(made.size(), 3u);
  std::vector<std::string> want;
  for (int f : made) want.push_back("f" + std::to_string(f) + " play loop 0");
  EXPECT_EQ(sounds.log, want);
  vkSoundSystem = saved;
}

TEST_F(Acts, CloneWithoutPeriodOncePerActivation) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKBrick", 5, 0x32).body();
    t.act("VKClone", 3).prop("VKAct", "m_nFlags").i32(2).prop("VKClone", "m_idBrick").i32(20);
    t.prop("VKClone", "m_nPos").i32(0).end();
    t.end();
    PlacedBrick(t, "CHBR", "VKBrick", 20, 0x22, 1, 2, 3).body().end();
  }));
  Frame();
  // A second frame gives the act the chance to clone again, which the count of one copy below
  // rules out.
  Frame();
  EXPECT_FALSE(Obj<VKAct>(3)->IsOnFlag(VKF_ACTIVE));
  // Link mode 0: under the world root, keeping the template's matrix.
  VKBrick *root = game->GetRoot();
  int copies = 0;
  for (VKBrick *c = root->GetFirstChild(); c; c = c->GetNext())
    if (c->m_nID >= 10240) {
      // Brick 5 is a child of the root too, so only ids from 10240 up are counted. The y of 2
      // comes from the template placed at 1, 2, 3.
      copies++;
      EXPECT_FLOAT_EQ(c->GetAbsMatrix().t.y, 2);
    }
  EXPECT_EQ(copies, 1);
}

TEST_F(Acts, ActivateSwitchesAfterItsTimer) {
  // The timer counts frames after the first executed one: 2 fires in frame 3, and a negative value
  // behaves like 0.
  struct Case {
    int32_t timer;
    const char *events;
  } cases[] = {
      {0, "f1 act 11 on\nf1 act 11 off\nf1 act 10 on\nf1 pulse 12\n"},
      {2, "f1 act 11 on\nf3 act 11 off\nf3 act 10 on\nf3 pulse 12\n"},
      {-5, "f1 act 11 on\nf1 act 11 off\nf1 act 10 on\nf1 pulse 12\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.timer);
    TearDown();
    SetUp();
    Run(Level([&c](TemplateWriter &t) {
      PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32).body();
      // Written ahead of the activating act, so that with timer 0 its start is logged before it is
      // switched off in the same frame.
      LogActRecord(t, 11, 2, LM_LOG);
      t.act("VKActivate", 3).prop("VKAct", "m_nFlags").i32(2).prop("VKActivate", "m_Timer").i32(c.timer);
      t.prop("VKActivate", "m_Action1").i32(10).prop("VKActivate", "m_Deact1").i32(11);
      // The same object listed both ways ends up active.
      t.prop("VKActivate", "m_Deact6").i32(12).prop("VKActivate", "m_Action6").i32(12).end();
      LogActRecord(t, 10, 0, LM_LOG);
      LogActRecord(t, 12, 0, LM_PULSE);
      t.end();
    }));
    for (int f = 0; f < 4; f++) Frame();
    // Deactivations first; 12, listed both ways, is switched on last.
    EXPECT_EQ(Events(), c.events);
    EXPECT_TRUE(Obj<VKAct>(10)->IsOnFlag(VKF_ACTIVE));
    EXPECT_FALSE(Obj<VKAct>(3)->IsOnFlag(VKF_ACTIVE));
  }
}

TEST_F(Acts, ActivateKeepDecidesTheTemplateFlags) {
  // The live act 10 is switched on either way. With m_Keep at 1 the flag is also set in the
  // level's template, the object GetMapObj returns; with 0 the template stays inactive.
  for (int32_t keep : {0, 1}) {
    SCOPED_TRACE(keep);
    TearDown();
    SetUp();
    Run(Level([keep](TemplateWriter &t) {
      PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32).body();
      t.act("VKActivate", 3).prop("VKAct", "m_nFlags").i32(2).prop("VKActivate", "m_Action1").i32(10);
      t.prop("VKActivate", "m_Keep").i32(keep).end();
      LogActRecord(t, 10, 0, LM_LOG);
      t.end();
    }));
    Frame();
    EXPECT_TRUE(Obj<VKAct>(10)->IsOnFlag(VKF_ACTIVE));
    EXPECT_EQ(game->GetMapObj(10)->IsOnFlag(VKF_ACTIVE) != 0, keep != 0);
  }
}

TEST_F(Acts, DestroyRemovesAnAutomaticBrickForGood) {
  Run(Level([](TemplateWriter &t) {
    // The 0x40 in 0x72 is what makes this brick automatic; brick 4 below lacks it and is otherwise
    // the same.
    PlacedBrick(t, "CHBR", "VKBrick", 2, 0x72).body();
    t.act("VKDestroy", 3).prop("VKAct", "m_nFlags").i32(2).end();
    t.end();
    PlacedBrick(t, "CHBR", "VKBrick", 4, 0x32).body();
    t.act("VKDestroy", 5).prop("VKAct", "m_nFlags").i32(2).end();
    t.end();
  }));
  // Resident and automatic in the file, so made at the start.
  ASSERT_NE(VKBase::GetObj(2), nullptr);
  Frame();
  // One more frame after the destruction, in which an automatic brick would come back if its
  // template still had its flags.
  Frame();
  EXPECT_EQ(VKBase::GetObj(2), nullptr);
  // The mask joins two flags, so 0 means that both are gone from the template.
  EXPECT_EQ(game->GetMapObj(2)->IsOnFlag(VKF_RESIDENT | VKF_AUTOMATIC), 0);
  // A brick that is not automatic keeps its template as it is.
  EXPECT_EQ(VKBase::GetObj(4), nullptr);
  EXPECT_NE(game->GetMapObj(4)->IsOnFlag(VKF_RESIDENT), 0);
}

TEST_F(Acts, NextChildCycles) {
  // A cursor moves on by one child a frame and wraps after the fourth. Children from index m_last
  // on stay active whatever the cursor does, so with 2 the cursor on 0 gives "023", on 1 "123",
  // and on 2 or 3 just "23". The default of -1 holds none on.
  struct Case {
    const char *what;
    int32_t last;
    std::vector<std::string> active;  // active children after each frame
  } cases[] = {
      {"defaults: one child at a time, forever", -1, {"0", "1", "2", "3", "0", "1", "2", "3", "0"}},
      {"children from index 2 on always active", 2, {"023", "123", "23", "23", "023"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Run(Level([&c](TemplateWriter &t) {
      PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32).body();
      t.act("VKNextChild", 3).prop("VKAct", "m_nFlags").i32(2).prop("VKNextChild", "m_last").i32(c.last).end();
      for (int32_t k = 0; k < 4; k++) PlacedBrick(t, "CHBR", "VKBrick", 10 + k, 0x32).body().end();
      t.end();
    }));
    for (const std::string &expected : c.active) {
      Frame();
      // The string lists positions among the siblings, not ids: child 10 is "0" and child 13 is
      // "3".
      std::string now;
      int i = 0;
      for (VKBrick *b = Obj<VKBrick>(2)->GetFirstChild(); b; b = b->GetNext(), i++)
        if (b->IsOnFlag(VKF_ACTIVE)) now += std::to_string(i);
      EXPECT_EQ(now, expected);
    }
    EXPECT_TRUE(Obj<VKAct>(3)->IsOnFlag(VKF_ACTIVE));
  }
}

TEST_F(Acts, LinkWaitsForItsParent) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32, 10, 0, 0).body();
    t.act("VKLink", 3).prop("VKAct", "m_nFlags").i32(2).prop("VKLink", "m_idParent").i32(20).end();
    t.end();
    PlacedBrick(t, "CHBR", "VKBrick", 20, 0x22, 0, 5, 0).body().end();
  }));
  // Brick 20 is not made at the start, so for these two frames the act finds no parent; it must
  // stay active and leave the brick under the root.
  Frame();
  Frame();
  EXPECT_TRUE(Obj<VKAct>(3)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(Obj<VKBrick>(2)->GetParent(), game->GetRoot());
  game->Create(20);
  Frame();
  auto *b = Obj<VKBrick>(2);
  EXPECT_EQ(b->GetParent(), VKBase::GetObj(20));
  EXPECT_FLOAT_EQ(b->GetAbsMatrix().t.x, 10);  // world placement kept
  EXPECT_FLOAT_EQ(b->GetAbsMatrix().t.y, 0);
  // To stay at world y 0 under a parent at y 5, the relative y has to become 0 - 5 = -5.
  EXPECT_FLOAT_EQ(b->mtx.m_Value.t.y, -5);
  EXPECT_FALSE(Obj<VKAct>(3)->IsOnFlag(VKF_ACTIVE));
}

TEST_F(Acts, LoadAndRestoreAskForDelayedActions) {
  struct Case {
    const char *cls;
    const char *name;
    const char *events;
  } cases[] = {
      {"VKLoad", "", ""},
      {"VKLoad", "next", "stop\nsound stop all\nload next\n"},
      {"VKRestore", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " '" + c.name + "'");
    TearDown();
    SetUp();
    Run(Level([&c](TemplateWriter &t) {
      PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32).body();
      t.act(c.cls, 3).prop("VKAct", "m_nFlags").i32(2).prop(c.cls, "m_FileName").text(c.name).end();
      t.end();
    }));
    // Discards what starting the level logged, so the comparison covers this one frame.
    Events();
    int drawn = Frame();
    EXPECT_EQ(Events(), c.events);
    // A frame that carries out a load is not drawn, while with an empty name nothing is asked for
    // and the frame is drawn as usual.
    EXPECT_EQ(drawn, c.name[0] ? 0 : 1);
    // After a load the level that held act 3 has been stopped, so the act is looked up only where
    // no load took place.
    if (!c.name[0]) {
      EXPECT_FALSE(Obj<VKAct>(3)->IsOnFlag(VKF_ACTIVE));
    }
  }
  // Restore: action 2 with the name.
  TearDown();
  SetUp();
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKBrick", 2, 0x32).body();
    t.act("VKRestore", 3).prop("VKRestore", "m_FileName").text("saved").end();
    t.end();
  }));
  Frame();
  // Activated by hand and checked at once, because the next frame would carry out the request that
  // these fields hold.
  Obj<VKAct>(3)->Activate(0);
  EXPECT_EQ(game->m_DelayedFlags, VKDELAY_RESTORE);
  EXPECT_STREQ(game->m_szDelayedName, "saved");
  EXPECT_FALSE(Obj<VKAct>(3)->IsOnFlag(VKF_ACTIVE));
}

TEST_F(Acts, SetCameraSelectsItsOwner) {
  Run(Level([](TemplateWriter &t) {
    PlacedBrick(t, "CHBR", "VKCamera", 60, 0x32).body().end();
    PlacedBrick(t, "CHBR", "VKCamera", 61, 0x32).body();
    t.act("VKSetCamera", 3).prop("VKAct", "m_nFlags").i32(2).end();
    t.end();
  }));
  // The first camera in the level is the active one at the start, so the change to 61 can come
  // only from the act.
  EXPECT_EQ(game->m_idActualCamera, 60);
  Frame();
  EXPECT_EQ(game->m_idActualCamera, 61);
  EXPECT_EQ(game->GetActiveCamera(), VKBase::GetObj(61));
  EXPECT_FALSE(Obj<VKAct>(3)->IsOnFlag(VKF_ACTIVE));
  // The act's factory names the camera class as its owner, which is why the act sits inside camera
  // 61 in the level above.
  EXPECT_EQ(VKSetCameraFactoryInstance.GetOwner(), VKCamera::Factory());
}

}  // namespace acts_test
}  // namespace
