// Timer_Update's intervals and restarts, read from the QTimer itself: no test
// waits for a tick.

#include "configurator/state/Program_State.h"
#include "configurator/shell/Update_Timer.h"

#include "support/Canned_Version_Query.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace {

// Records whether the timer was still running while the query blocked.
class Watching_Query : public Canned_Version_Query {
public:
  explicit Watching_Query(const QTimer &Timer) : Timer(Timer) {}
  // The state is noted before the canned answer is fetched, so it tells what the timer was doing
  // on entry to the query. Each request adds one entry.
  std::optional<QString> Get(const TVersion_Request &Request) override {
    Active_During_Query.push_back(Timer.isActive());
    return Canned_Version_Query::Get(Request);
  }
  // Held by reference, so the timer must outlive the query. In the fixture below Timer is declared
  // before Query, hence built first and destroyed last.
  const QTimer &Timer;
  std::vector<bool> Active_During_Query;
};

class Update_Timer_Test : public ::testing::Test {
protected:
  // The tests expect Set_Update_Timer to keep whatever interval the timer has, so the first one
  // must be in place before a test switches the timer on.
  void SetUp() override { Timer.setInterval(First_Update_Interval_Ms); }

  QTimer Timer;
  Watching_Query Query{Timer};
  TMaker_Site Site;
};

TEST_F(Update_Timer_Test, The_First_Check_Waits_A_Minute) {
  EXPECT_EQ(First_Update_Interval_Ms, 60'000);
  Set_Update_Timer(Timer, true);
  EXPECT_TRUE(Timer.isActive());
  EXPECT_EQ(Timer.interval(), 60'000);
  // Started now, not ticking at once.
  EXPECT_GT(Timer.remainingTime(), 50'000);
  EXPECT_TRUE(Query.Requests.empty());
  Set_Update_Timer(Timer, false);
  EXPECT_FALSE(Timer.isActive());
}

TEST_F(Update_Timer_Test, Every_Tick_Restarts_With_Two_Hours_Whatever_The_Answer) {
  Set_Update_Timer(Timer, true);
  for (const std::optional<QString> &Answer :
       {std::optional<QString>(QStringLiteral("VER. 1.002")), std::optional<QString>(QStringLiteral("VER. 1.001")),
        std::optional<QString>()}) {
    Query.Answer = Answer;
    const bool Newer = Timer_Update_Tick(Timer, Query, Site);
    // An empty optional compares unequal to any text, so the third round expects false without a
    // case of its own.
    EXPECT_EQ(Newer, Answer == QStringLiteral("VER. 1.002"));
    EXPECT_TRUE(Timer.isActive());
    EXPECT_EQ(Timer.interval(), 7'200'000);
    // The bound leaves 200 seconds of slack below 7,200,000 ms for a slow run.
    EXPECT_GT(Timer.remainingTime(), 7'000'000);
  }
  // Stopped while the query blocked, so no tick could pile up behind it.
  EXPECT_EQ(Query.Active_During_Query, std::vector<bool>(3, false));
  EXPECT_EQ(Query.Requests.size(), 3u);
}

TEST_F(Update_Timer_Test, Switched_On_Again_It_Waits_The_Interval_In_Force) {
  Set_Update_Timer(Timer, true);
  Set_Update_Timer(Timer, false);
  Set_Update_Timer(Timer, true);
  EXPECT_EQ(Timer.interval(), 60'000) << "never ticked: still a minute";

  Query.Answer = QStringLiteral("VER. 1.001");
  // This one tick moves the interval from 60,000 to 7,200,000 ms; switching off and on afterwards
  // must not bring the minute back.
  Timer_Update_Tick(Timer, Query, Site);
  Set_Update_Timer(Timer, false);
  EXPECT_FALSE(Timer.isActive());
  Set_Update_Timer(Timer, true);
  EXPECT_TRUE(Timer.isActive());
  EXPECT_EQ(Timer.interval(), 7'200'000) << "ticked once: two hours from now";
  EXPECT_GT(Timer.remainingTime(), 7'000'000);
}

}  // namespace
