// How the report gives a device's phases and round trips, and the line that
// names the devices that lost replies.

#include "updater/app/Cli_Report.h"
#include "updater/engine/Engine_Steps.h"

#include "support/Virtual_Clock.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

constexpr std::int64_t Begin_Ms = 5000;

// A short run as the engine's hooks see it: the loader polled once before
// it answers, the identification hold, a block whose reply is lost and
// sent again, its read-back, a pass through the proof that does nothing,
// a second operation, a proof read whose reply is lost, and the start of
// the application, polled once, that ends the run.
TEngine_Stats Scripted_Run(Virtual_Clock &Time) {
  const auto At = [&](std::int64_t Ms) { Time.Now = Begin_Ms + Ms; };
  TEngine_Stats S;
  At(0);
  S.Begin(Time);
  S.Step_Seen(Step::Enter_Boot, 0, true);
  S.Datagram_Sent(Step::Enter_Boot);
  S.Step_Seen(Step::Wait_Identify, 0, true);
  S.Datagram_Sent(Step::Wait_Identify);
  S.Wait_Ran_Out(Step::Wait_Identify, 251);
  S.Datagram_Sent(Step::Wait_Identify);
  At(400);
  S.Step_Seen(Step::After_Identify, 0, true);
  S.Datagram_Sent(Step::After_Identify);
  S.Wait_Ran_Out(Step::Identify_Hold, 2001);
  At(2401);
  S.Step_Seen(Step::Wait_Write_Block, 0, true);
  S.Datagram_Sent(Step::Wait_Write_Block);
  S.Copy_Sent(false);
  S.Wait_Ran_Out(Step::Wait_Write_Block, 3001);
  S.Datagram_Sent(Step::Wait_Write_Block);
  S.Copy_Sent(true);
  S.Exchange_Settled();
  At(5403);
  S.Step_Seen(Step::Wait_Read_Block, 0, true);
  S.Datagram_Sent(Step::Wait_Read_Block);
  S.Copy_Sent(false);
  S.Exchange_Settled();
  At(5404);
  S.Step_Seen(Step::Proof_Quiet, 0, true);
  S.Step_Seen(Step::Wait_Write_Block, 1, true);
  S.Datagram_Sent(Step::Wait_Write_Block);
  S.Copy_Sent(false);
  S.Exchange_Settled();
  At(5406);
  S.Step_Seen(Step::Wait_Proof_Read, 1, true);
  S.Datagram_Sent(Step::Wait_Proof_Read);
  S.Wait_Ran_Out(Step::Wait_Proof_Read, 3001);
  At(8407);
  S.Step_Seen(Step::Proof_Read, 1, true);
  S.Datagram_Sent(Step::Wait_Proof_Read);
  At(8408);
  S.Step_Seen(Step::Proof_Gap, 1, true);
  At(8410);
  S.Step_Seen(Step::Wait_App_Status, 1, true);
  S.Datagram_Sent(Step::Wait_App_Status);
  // A poll is no loss.
  S.Wait_Ran_Out(Step::Wait_App_Status, 50);
  At(8415);
  S.Step_Seen(Step::App_Run, 1, false);
  return S;
}

TEST(Cli_Report, Round_Trips_And_Phases_As_The_Report_Gives_Them) {
  Virtual_Clock Time;
  const TEngine_Stats S = Scripted_Run(Time);
  ASSERT_TRUE(S.Ended());
  EXPECT_EQ(S.End_Ms(), Begin_Ms + 8415);
  const QByteArray Golden = R"({
    "sent": 11, "round_trips": 6, "resends": 2, "expiries": 2, "expired_wait_ms": 6002,
    "loss_percent": 33.34, "lossy": true,
    "phases": [
      {"phase": "boot_entry", "start_ms": 0, "time_ms": 400, "sent": 3,
       "round_trips": 0, "resends": 0, "expiries": 0, "polls_run_out": 1},
      {"phase": "identification", "start_ms": 400, "time_ms": 2001, "sent": 1,
       "round_trips": 0, "resends": 0, "expiries": 0, "polls_run_out": 1},
      {"phase": "operation", "operation": 1, "start_ms": 2401, "time_ms": 3002, "sent": 2,
       "round_trips": 2, "resends": 1, "expiries": 1, "polls_run_out": 0},
      {"phase": "read_back", "operation": 1, "start_ms": 5403, "time_ms": 1, "sent": 1,
       "round_trips": 1, "resends": 0, "expiries": 0, "polls_run_out": 0},
      {"phase": "operation", "operation": 2, "start_ms": 5404, "time_ms": 2, "sent": 1,
       "round_trips": 1, "resends": 0, "expiries": 0, "polls_run_out": 0},
      {"phase": "proof", "start_ms": 5406, "time_ms": 3004, "sent": 2,
       "round_trips": 2, "resends": 1, "expiries": 1, "polls_run_out": 0},
      {"phase": "operation", "operation": 2, "start_ms": 8410, "time_ms": 5, "sent": 1,
       "round_trips": 0, "resends": 0, "expiries": 0, "polls_run_out": 1}
    ]})";
  QJsonParseError Error;
  const QJsonObject Expected = QJsonDocument::fromJson(Golden, &Error).object();
  ASSERT_EQ(Error.error, QJsonParseError::NoError) << Error.errorString().toStdString();
  const QJsonObject Given = Round_Trips_Json(S);
  EXPECT_EQ(Given, Expected) << QJsonDocument(Given).toJson().constData();

  EXPECT_EQ(S.Of_Operation(0).Round_Trips, 3);
  EXPECT_EQ(S.Operation_Ms(0), 3003);
  EXPECT_EQ(S.Of_Operation(1).Round_Trips, 1);
  EXPECT_EQ(S.Operation_Ms(1), 7);
  // An engine that never began (a name that did not resolve) has nothing to say.
  EXPECT_TRUE(Round_Trips_Json(TEngine_Stats()).isEmpty());
}

TEST(Cli_Report, The_Lossy_Devices_Are_Named_With_Their_Figures) {
  const auto Lossy = [](std::int64_t Expiries, std::int64_t Round_Trips) {
    TRound_Trip_Counts C;
    C.Round_Trips = Round_Trips;
    C.Expiries = Expiries;
    C.Resends = Expiries;
    C.Expired_Wait_Ms = Expiries * 3001;
    return C;
  };
  EXPECT_TRUE(Lossy_Summary({QStringLiteral("127.0.0.2")}, {Lossy(0, 3072)}).isEmpty());
  // One loss in thousands is still shown (rounded up, never to 0).
  EXPECT_EQ(Lossy_Summary({QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.4")},
                          {Lossy(0, 3072), Lossy(1, 3072), Lossy(0, 20)}),
            QStringLiteral("1 of 3 devices lost replies (a reply wait ran out): 127.0.0.3 (1 of 3072 round trips, "
                           "0.04 %, 3.0 s waited for them)"));
  // A bench full of them: the first few by name, the rest counted.
  QStringList Devices;
  std::vector<TRound_Trip_Counts> Totals;
  for (int D = 0; D < 14; ++D) {
    Devices << QStringLiteral("127.0.0.%1").arg(D + 10);
    Totals.push_back(Lossy(D == 0 ? 0 : 2, 100));
  }
  const QString Line = Lossy_Summary(Devices, Totals);
  EXPECT_TRUE(Line.startsWith(QStringLiteral("13 of 14 devices lost replies"))) << Line.toStdString();
  EXPECT_FALSE(Line.contains(QStringLiteral("127.0.0.10 ")));
  EXPECT_TRUE(Line.contains(QStringLiteral("127.0.0.11 (2 of 100 round trips, 2.00 %, 6.0 s waited for them)")));
  EXPECT_TRUE(Line.contains(QStringLiteral("127.0.0.20 ")));
  EXPECT_FALSE(Line.contains(QStringLiteral("127.0.0.21 ")));
  EXPECT_TRUE(Line.endsWith(QStringLiteral(" and 3 more (the report names them)"))) << Line.toStdString();
}

}  // namespace
