// The runner's deadlines in virtual time: a silent device ends after the
// engine's own reply waits and tries, each datagram leaving when the
// engine harness has it leave; the runner sleeps to the earliest deadline
// instead of looking again and again; a stop in the middle of a wait ends
// every engine at that moment.

#include "Virtual_Run.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

class Virtual_Deadlines : public Virtual_Run_Test {
protected:
  static TDevice_Options Silent() {
    TDevice_Options Options;
    Options.Silent = true;
    return Options;
  }
};

// When each datagram left, after the engine's start, and what it was.
using TSend = std::tuple<std::int64_t, std::uint16_t, QByteArray>;

TEST_F(Virtual_Deadlines, A_Silent_Device_Ends_On_The_Engines_Own_Time_And_The_Runner_Sleeps_Between) {
  const TBench_Device &D = Add_Device(10, 1024, Silent());
  TEngine_Harness H(D.Job, Silent());
  ASSERT_TRUE(H.Run());
  std::vector<TSend> Expected;
  for (const TSent_Request &R : H.Sent)
    Expected.emplace_back(R.Time_Ms - TEngine_Harness::Default_Start_Ms, R.Port, R.Bytes);

  std::unique_ptr<TThreadUpdateUDP> Run = Make_Run(1);
  ASSERT_TRUE(Run_To_End(*Run));
  const TDevice_Outcome &O = Run->Outcome(0);
  EXPECT_TRUE(O.Ended_Itself);
  EXPECT_EQ(O.Last.Status_Init, Init_Code::Device_Not_Found);
  EXPECT_EQ(O.End_Ms - O.Start_Ms, H.Time.Now - TEngine_Harness::Default_Start_Ms);
  std::vector<TSend> Sent;
  for (const TTrace_Record &R : O.Trace)
    if (R.Sent)
      Sent.emplace_back(R.Ns / 1'000'000 - O.Start_Ms, R.Port, R.Bytes);
  EXPECT_EQ(Sent, Expected);

  // Every wait ran to the next deadline: one for each datagram the engine
  // waits an answer for, none that gives back at once with nothing to do.
  const std::vector<TFake_Network::TWait_Record> Waits = Net.Waits();
  int Empty_At_Once = 0;
  for (const TFake_Network::TWait_Record &W : Waits)
    Empty_At_Once += W.Ms == 0 && W.Ready == 0 && !W.Woken;
  EXPECT_EQ(Empty_At_Once, 0);
  EXPECT_LE(Waits.size(), Sent.size());
}

class Virtual_Stop : public Virtual_Deadlines, public ::testing::WithParamInterface<int> {};

TEST_P(Virtual_Stop, A_Stop_In_The_Middle_Of_A_Wait_Ends_Every_Engine_At_Once) {
  constexpr int Count = 3;
  constexpr std::int64_t Stop_After_Ms = 5'000;
  for (int I = 0; I < Count; ++I)
    Add_Device(10 + I, 1024, Silent());
  std::unique_ptr<TThreadUpdateUDP> Run = Make_Run(Count, GetParam());
  Net.Hold_At(TFake_Network::Start_Ms + Stop_After_Ms);
  QString Error;
  ASSERT_TRUE(Run->Prepare(Error)) << Error.toStdString();
  Run->start();
  ASSERT_TRUE(Net.Wait_Held(Real_Limit_Ms));
  Run->Stop();
  const bool Stopped = Run->wait(Real_Limit_Ms);
  if (!Stopped) {
    // Let time go on, so that the engines end by themselves and the test
    // can tell.
    Net.Let_Go();
    Run->wait();
  }
  ASSERT_TRUE(Stopped) << "a stop while the engines wait ends the run";
  for (int I = 0; I < Count; ++I) {
    SCOPED_TRACE(I);
    const TDevice_Outcome &O = Run->Outcome(I);
    EXPECT_TRUE(O.Started);
    EXPECT_FALSE(O.Ended_Itself);
    EXPECT_EQ(O.End_Ms, Stop_After_Ms);
    EXPECT_EQ(Ended[static_cast<std::size_t>(I)], 1);
    for (const TTrace_Record &R : O.Trace)
      EXPECT_LE(R.Ns, Stop_After_Ms * 1'000'000);
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, Virtual_Stop, ::testing::Values(1, 3));

}  // namespace
