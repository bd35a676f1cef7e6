#include "configurator/update_wizard/Ping_Check.h"

#include "support/Virtual_Clock.h"

#include "support/Scripted_Echo.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <map>
#include <memory>

namespace {

// Loopback, although the double sends nothing: no test names a real device.
const QString Target = QStringLiteral("127.0.0.9");

// Requests whose reply limit runs out one after the other: 25 of them end
// exactly at the 10,000 ms limit, which is not yet past it, so a 26th goes.
constexpr int Tries_Until_Limit = 26;
constexpr std::int64_t Silent_Check_Ms = Tries_Until_Limit * Ping_Limits::Reply_Limit_Ms;

// A check against the scripted device, in virtual time.
struct TCheck_Bench {
  TPing_Check_Result Run_Check() {
    return Run_Ping_Check(Echo, Time, Target, [this] {
      ++Keep_Alive_Calls;
      return Keep_Alive_Answer;
    });
  }

  void Script_Silence(int Count) {
    for (int I = 0; I < Count; ++I)
      Echo.Script.push_back(TScripted_Reply::Silence());
  }

  Virtual_Clock Time;
  Scripted_Echo Echo{Time};
  int Keep_Alive_Calls = 0;
  bool Keep_Alive_Answer = true;
};

class Ping_Check_Test : public ::testing::Test, protected TCheck_Bench {};

TEST_F(Ping_Check_Test, A_Device_That_Answers_Every_Request_Is_Found_After_Two) {
  Echo.Otherwise = TScripted_Reply::Answer(30);
  const TPing_Check_Result R = Run_Check();
  EXPECT_EQ(R.Outcome, TPing_Outcome::Device_Found);
  EXPECT_EQ(R.Tries, 2);
  EXPECT_EQ(R.Successes, 2);
  EXPECT_EQ(R.Last_Reply, Ping_Reply::With_Data);
  EXPECT_EQ(Echo.Targets, QStringList({Target, Target}));
  EXPECT_EQ(Time.Now, 60);
  // Every 10 ms wait hands control back to the window.
  EXPECT_EQ(Time.Pauses, 6);
  EXPECT_EQ(Keep_Alive_Calls, 6);
}

TEST_F(Ping_Check_Test, A_Silent_Device_Gets_Requests_Until_The_Limit_Has_Passed) {
  const TPing_Check_Result R = Run_Check();
  EXPECT_EQ(R.Outcome, TPing_Outcome::Device_Not_Found);
  EXPECT_EQ(R.Last_Reply, Ping_Reply::No_Data);
  EXPECT_EQ(R.Tries, Tries_Until_Limit);
  EXPECT_EQ(R.Successes, 0);
  EXPECT_EQ(Time.Now, Silent_Check_Ms);
  ASSERT_EQ(Echo.Send_Times.size(), std::size_t{Tries_Until_Limit});
  for (int I = 0; I < Tries_Until_Limit; ++I)
    EXPECT_EQ(Echo.Send_Times[I], I * Ping_Limits::Reply_Limit_Ms) << "request " << I + 1;
  EXPECT_EQ(Time.Pauses * Ping_Limits::Wait_Step_Ms, Time.Now);
  EXPECT_EQ(Keep_Alive_Calls, Time.Pauses);
  EXPECT_EQ(Ping_Outcome_Entry(R.Outcome), Ping_Str::Device_Not_Found);
}

TEST_F(Ping_Check_Test, Only_The_Last_Request_Decides) {
  struct TCase {
    const char *Name;
    int Silent_Before;  // requests without a reply before the one answered
    TPing_Outcome Outcome;
    std::int64_t Ends_At;
  };
  const TCase Cases[] = {
      // The answer to the last request counts although time is up by then.
      {"answer to the last request", Tries_Until_Limit - 1, TPing_Outcome::Device_Found,
       (Tries_Until_Limit - 1) * Ping_Limits::Reply_Limit_Ms + 50},
      // One answer earlier, then silence again: the last request decides.
      {"answer to the one before", Tries_Until_Limit - 2, TPing_Outcome::Device_Not_Found,
       (Tries_Until_Limit - 2) * Ping_Limits::Reply_Limit_Ms + 50 + Ping_Limits::Reply_Limit_Ms},
  };
  for (const TCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TCheck_Bench Bench;
    Bench.Script_Silence(Case.Silent_Before);
    Bench.Echo.Script.push_back(TScripted_Reply::Answer(50));
    const TPing_Check_Result R = Bench.Run_Check();
    EXPECT_EQ(R.Outcome, Case.Outcome);
    EXPECT_EQ(R.Tries, Tries_Until_Limit);
    EXPECT_EQ(R.Successes, 1);
    EXPECT_EQ(Bench.Time.Now, Case.Ends_At);
  }
}

TEST_F(Ping_Check_Test, The_Two_Answers_Need_Not_Follow_Each_Other) {
  Echo.Script = {TScripted_Reply::Answer(), TScripted_Reply::Silence(), TScripted_Reply::Answer()};
  const TPing_Check_Result R = Run_Check();
  EXPECT_EQ(R.Outcome, TPing_Outcome::Device_Found);
  EXPECT_EQ(R.Tries, 3);
  EXPECT_EQ(Time.Now, Ping_Limits::Reply_Limit_Ms);
}

TEST_F(Ping_Check_Test, A_Reply_Without_Data_Is_No_Answer_And_Ends_Its_Try_On_Time) {
  // Answered at once, but empty: treated like silence, one request per limit.
  Echo.Otherwise = TScripted_Reply::Answer(0, QByteArray());
  const TPing_Check_Result R = Run_Check();
  EXPECT_EQ(R.Outcome, TPing_Outcome::Device_Not_Found);
  EXPECT_EQ(R.Successes, 0);
  EXPECT_EQ(R.Tries, Tries_Until_Limit);
  EXPECT_EQ(Time.Now, Silent_Check_Ms);
}

TEST_F(Ping_Check_Test, A_Request_That_Cannot_Be_Sent_Fails_The_Check) {
  struct TCase {
    const char *Name;
    std::deque<TScripted_Reply> Script;
    int Tries;
  };
  const TEcho_Error::TKind Unknown = TEcho_Error::TKind::Unknown_Host;
  const TCase Cases[] = {
      {"first request", {TScripted_Reply::Fail(Unknown, QStringLiteral("abc: unknown"))}, 1},
      {"after an answer",
       {TScripted_Reply::Answer(), TScripted_Reply::Fail(Unknown, QStringLiteral("abc: unknown"))},
       2},
  };
  for (const TCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TCheck_Bench Bench;
    Bench.Echo.Script = Case.Script;
    const TPing_Check_Result R = Bench.Run_Check();
    EXPECT_EQ(R.Outcome, TPing_Outcome::Check_Failed);
    EXPECT_EQ(R.Tries, Case.Tries);
    ASSERT_TRUE(R.Error);
    EXPECT_EQ(R.Error->Kind, Unknown);
    EXPECT_EQ(R.Error->Text, QStringLiteral("abc: unknown"));
    EXPECT_EQ(Ping_Outcome_Entry(R.Outcome), Ping_Str::Check_Error);
  }
}

// The check reads the address as the updater will: leading zeros decimal,
// and what the job could not name is refused before anything is sent.
TEST_F(Ping_Check_Test, Follows_The_Address_Rule_Of_The_Updater) {
  struct TCase {
    const char *Target;
    const char *Sent;  // nothing: the check fails at once
  };
  const TCase Cases[] = {
      {"127.0.0.037", "127.0.0.37"}, {" 127 . 0 . 010 . 9 ", "127.0.10.9"}, {"127.0.0.08", "127.0.0.8"},
      {"127.0.0.300", nullptr},      {"127.0.0.", nullptr},                 {"08.1", nullptr},
      {"abc.0.0.9", nullptr},        {"0x7F.0.0.0x1F", "127.0.0.31"},       {"", nullptr},
      {"127.0.0.0x100", nullptr},
  };
  for (const TCase &Case : Cases) {
    SCOPED_TRACE(Case.Target);
    TCheck_Bench Bench;
    Bench.Echo.Otherwise = TScripted_Reply::Answer();
    const TPing_Check_Result R =
        Run_Ping_Check(Bench.Echo, Bench.Time, QString::fromLatin1(Case.Target), [] { return true; });
    if (Case.Sent) {
      EXPECT_EQ(R.Outcome, TPing_Outcome::Device_Found);
      EXPECT_EQ(Bench.Echo.Targets, QStringList({QString::fromLatin1(Case.Sent), QString::fromLatin1(Case.Sent)}));
    } else {
      EXPECT_EQ(R.Outcome, TPing_Outcome::Check_Failed);
      EXPECT_EQ(R.Tries, 0);
      EXPECT_TRUE(Bench.Echo.Targets.isEmpty());
      ASSERT_TRUE(R.Error);
      EXPECT_TRUE(R.Error->Text.contains(QStringLiteral("is no device address"))) << R.Error->Text.toStdString();
    }
  }
}

// A name is looked up once for the whole check and pinged at its first
// address; what does not resolve, or resolves to no device, fails the check
// unsent, as does an address that is no device.
TEST_F(Ping_Check_Test, A_Name_Is_Looked_Up_Once_And_Pinged_At_Its_First_Address) {
  struct TCase {
    const char *Target;
    const char *Sent;  // nothing: the check fails at once
    const char *Error;  // the start of it
  };
  const TCase Cases[] = {
      {"qd-bench", "127.0.0.9", ""},
      {" qd-pair ", "127.0.0.21", ""},
      {"qd-gone", nullptr, "the name qd-gone does not resolve to an IPv4 address (no such name in the script)"},
      {"qd-group", nullptr, "the name qd-group resolves to 239.0.0.5, which names no device"},
      {"224.0.0.1", nullptr, "\"224.0.0.1\" names no device: 224.0.0.1 is a multicast address"},
  };
  for (const TCase &Case : Cases) {
    SCOPED_TRACE(Case.Target);
    TCheck_Bench Bench;
    Bench.Echo.Names = {{"qd-bench", {{0x7F000009u}, {}}},
                        {"qd-pair", {{0x7F000015u, 0x7F000016u}, {}}},
                        {"qd-group", {{0xEF000005u}, {}}}};
    Bench.Echo.Otherwise = TScripted_Reply::Answer();
    const TPing_Check_Result R =
        Run_Ping_Check(Bench.Echo, Bench.Time, QString::fromLatin1(Case.Target), [] { return true; });
    EXPECT_LE(Bench.Echo.Looked_Up.size(), 1);
    if (Case.Sent) {
      EXPECT_EQ(R.Outcome, TPing_Outcome::Device_Found);
      EXPECT_EQ(Bench.Echo.Targets, QStringList({QString::fromLatin1(Case.Sent), QString::fromLatin1(Case.Sent)}));
      EXPECT_EQ(R.Resolved_Name, QStringLiteral("%1 (%2)").arg(QString::fromLatin1(Case.Target).trimmed(),
                                                              QString::fromLatin1(Case.Sent)));
    } else {
      EXPECT_EQ(R.Outcome, TPing_Outcome::Check_Failed);
      EXPECT_EQ(Ping_Outcome_Entry(R.Outcome), Ping_Str::Check_Error);
      EXPECT_TRUE(Bench.Echo.Targets.isEmpty());
      ASSERT_TRUE(R.Error);
      EXPECT_TRUE(R.Error->Text.startsWith(QString::fromLatin1(Case.Error))) << R.Error->Text.toStdString();
    }
  }
}

TEST_F(Ping_Check_Test, Stops_When_Keep_Alive_Says_So) {
  Keep_Alive_Answer = false;
  const TPing_Check_Result R = Run_Check();
  EXPECT_EQ(R.Outcome, TPing_Outcome::Abandoned);
  EXPECT_EQ(R.Tries, 1);
  EXPECT_EQ(Time.Now, Ping_Limits::Wait_Step_Ms);
}

// The device list's Ping of all: six devices, two of them silent, at most
// four checks at once. Every device gets its own outcome; the silent ones
// take their full limit side by side instead of one after the other, and
// never more than four echo clients are open.
TEST(Ping_All_Test, Checks_A_Few_Devices_At_Once_Each_With_Its_Own_Limit) {
  Virtual_Clock Time;
  const QStringList Targets{"127.0.0.11", "127.0.0.12", "127.0.0.13", "127.0.0.14", "127.0.0.15", "127.0.0.16"};
  const QSet<int> Silent{1, 4};
  int Open = 0, Most_Open = 0, Made = 0;
  struct Counted_Echo : Scripted_Echo {
    Counted_Echo(Clock &T, int &Open_) : Scripted_Echo(T), Open(Open_) { ++Open; }
    ~Counted_Echo() override { --Open; }
    int &Open;
  };
  const TEcho_Factory New_Echo = [&]() -> std::unique_ptr<Echo_Client> {
    auto Echo = std::make_unique<Counted_Echo>(Time, Open);
    Most_Open = std::max(Most_Open, Open);
    Echo->Otherwise = Silent.contains(Made) ? TScripted_Reply::Silence() : TScripted_Reply::Answer(30);
    ++Made;
    return Echo;
  };
  std::map<int, TPing_Check_Result> Ends;
  const bool Whole = Run_Ping_All(Targets, New_Echo, Time, Checks_At_Once,
                                  [&](int I, const TPing_Check_Result &R) { Ends[I] = R; }, [] { return true; });
  EXPECT_TRUE(Whole);
  ASSERT_EQ(Ends.size(), std::size_t(6));
  for (int I = 0; I < 6; ++I)
    EXPECT_EQ(Ends[I].Outcome, Silent.contains(I) ? TPing_Outcome::Device_Not_Found : TPing_Outcome::Device_Found) << I;
  EXPECT_EQ(Most_Open, Checks_At_Once);
  EXPECT_EQ(Open, 0);
  // Device 4 starts once the first answering ones have ended (60 ms) and
  // then runs its own full limit.
  EXPECT_EQ(Time.Now, 60 + Silent_Check_Ms);
}

TEST(Ping_All_Test, Stops_When_Keep_Alive_Says_So_And_Reports_Only_What_Ended) {
  Virtual_Clock Time;
  const TEcho_Factory New_Echo = [&]() -> std::unique_ptr<Echo_Client> { return std::make_unique<Scripted_Echo>(Time); };
  int Reported = 0, Alive = 0;
  EXPECT_FALSE(Run_Ping_All({"127.0.0.21", "127.0.0.22"}, New_Echo, Time, Checks_At_Once,
                            [&](int, const TPing_Check_Result &) { ++Reported; }, [&] { return ++Alive < 5; }));
  EXPECT_EQ(Reported, 0);
  EXPECT_EQ(Time.Now, 5 * Ping_Limits::Wait_Step_Ms);
}

TEST(Ping_Outcome_Test, Gives_Entry_And_Colour) {
  EXPECT_EQ(Ping_Outcome_Entry(TPing_Outcome::Device_Found), 1712);
  EXPECT_EQ(Ping_Outcome_Colour(TPing_Outcome::Device_Found), (TText_Colour{0, 128, 0}));
  EXPECT_EQ(Ping_Outcome_Entry(TPing_Outcome::Device_Not_Found), 1713);
  EXPECT_EQ(Ping_Outcome_Colour(TPing_Outcome::Device_Not_Found), (TText_Colour{255, 0, 0}));
  EXPECT_EQ(Ping_Outcome_Entry(TPing_Outcome::Check_Failed), 1714);
  EXPECT_EQ(Ping_Outcome_Colour(TPing_Outcome::Check_Failed), (TText_Colour{255, 0, 0}));
}

}  // namespace
