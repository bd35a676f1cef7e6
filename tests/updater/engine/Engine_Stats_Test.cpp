// What the engine counts for the report: each phase's time on the engine's
// clock, and per operation the round trips, the copies sent again and the
// reply waits that ran out. A lost reply must show as an expiry of the
// operation it belongs to, costing exactly its wait; the polls of a loader
// that starts are no loss.

#include "Engine_Test_Support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <set>

namespace {

constexpr std::int64_t Block = 256;
constexpr int Firmware_Blocks = 12;
// The device's loader answers this long after it was asked into it.
constexpr std::int64_t Loader_Start_Ms = 1700;
// A slow device: well within every reply wait.
constexpr std::int64_t Slow_Reply_Ms = 40;
constexpr std::int64_t Slow_Write_Ms = 400;

class Engine_Stats_Test : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    ASSERT_TRUE(Write_File(Firmware, Random_Image(Firmware_Blocks * Block, 31)));
    ASSERT_TRUE(Write_File(Configuration, Random_Image(Configuration_Size, 32)));
  }

  // Both images, both read back, against a device whose loader takes its
  // time to start; Drop picks the replies that never arrive.
  std::unique_ptr<TEngine_Harness> Run(const std::function<bool(const TSent_Request &)> &Drop = {}) {
    TDevice_Options Options;
    Options.Boot_Entry_Ms = Loader_Start_Ms;
    auto H = std::make_unique<TEngine_Harness>(Configurator_Job(Firmware, Configuration, true, true), Options);
    if (Drop)
      H->Reply_Script = [Drop](const TSent_Request &R, QByteArray &) { return !Drop(R); };
    EXPECT_TRUE(H->Run());
    EXPECT_EQ(H->Engine->Status().Status_Firmware, Bank_Code::OK);
    EXPECT_EQ(H->Engine->Status().Status_Project, Bank_Code::OK);
    return H;
  }

  QTemporaryDir Dir;
  const QString Firmware = Dir.filePath("QF-5120.sim");
  const QString Configuration = Dir.filePath("bank.bin");
};

// The first copy of a request that matches: its reply is lost once.
std::function<bool(const TSent_Request &)> Once(std::function<bool(const TSent_Request &)> Match) {
  return [Match, Done = std::make_shared<bool>(false)](const TSent_Request &R) {
    if (*Done || !Match(R))
      return false;
    *Done = true;
    return true;
  };
}

TEST_F(Engine_Stats_Test, Phases_Follow_Each_Other_On_The_Engines_Clock) {
  const auto H = Run();
  const TEngine_Stats &S = H->Engine->Stats();
  ASSERT_TRUE(S.Ended());
  EXPECT_EQ(S.Start_Ms(), TEngine_Harness::Default_Start_Ms);
  const std::vector<TPhase_Stats> &P = S.Phases();
  ASSERT_GE(P.size(), 4U);
  // One after the other, without a gap, from the start to the end.
  EXPECT_EQ(P.front().Start_Ms, 0);
  for (std::size_t I = 1; I < P.size(); ++I)
    EXPECT_EQ(P[I].Start_Ms, P[I - 1].End_Ms) << I;
  EXPECT_EQ(P.back().End_Ms, S.End_Ms() - S.Start_Ms());

  // Boot entry lasts until the loader answers the identification: past
  // its start, within one identification poll of it.
  EXPECT_EQ(P[0].Kind, TPhase_Kind::Boot_Entry);
  EXPECT_GT(P[0].End_Ms, Loader_Start_Ms);
  EXPECT_LE(P[0].End_Ms, Loader_Start_Ms + Engine_Time::Handshake_Interval_Ms + 2);
  const auto Identify_Reply_Taken = Sent_Where(*H, [&](const TSent_Request &R) {
    return R.Bytes == H->Requests.Req_After_Identify;
  });
  ASSERT_FALSE(Identify_Reply_Taken.empty());
  EXPECT_EQ(P[0].End_Ms, Identify_Reply_Taken.front().Time_Ms - S.Start_Ms());
  // Identification holds the loader, then reads its protection value.
  EXPECT_EQ(P[1].Kind, TPhase_Kind::Identification);
  EXPECT_GT(P[1].End_Ms - P[1].Start_Ms, Engine_Time::Identification_Hold_Ms);

  // The first operation's phase begins before its first block goes out;
  // its read-back with its first read.
  const auto Writes = Sent_Where(*H, Is_Block_Write);
  const auto Reads = Sent_Where(*H, Is_Read);
  ASSERT_FALSE(Writes.empty());
  ASSERT_FALSE(Reads.empty());
  EXPECT_EQ(P[2].Kind, TPhase_Kind::Operation);
  EXPECT_EQ(P[2].Operation, 0);
  EXPECT_LE(P[2].Start_Ms, Writes.front().Time_Ms - S.Start_Ms());
  const auto Read_Back_Of = [&](int Operation) {
    return std::find_if(P.begin(), P.end(), [&](const TPhase_Stats &Phase) {
      return Phase.Kind == TPhase_Kind::Read_Back && Phase.Operation == Operation;
    });
  };
  ASSERT_NE(Read_Back_Of(0), P.end());
  ASSERT_NE(Read_Back_Of(1), P.end());
  EXPECT_EQ(Read_Back_Of(0)->Start_Ms, Reads.front().Time_Ms - S.Start_Ms());
  EXPECT_EQ(Read_Back_Of(0)->Counts.Round_Trips, Firmware_Blocks);
  EXPECT_EQ(Read_Back_Of(1)->Counts.Round_Trips, Configuration_Size / Block);

  // Every datagram counts into one phase, and nothing was lost: the
  // waits that ran out were the loader's polls and the holds.
  const TRound_Trip_Counts Totals = S.Totals();
  EXPECT_EQ(Totals.Sent, static_cast<std::int64_t>(H->Sent.size()));
  EXPECT_EQ(Totals.Expiries, 0);
  EXPECT_EQ(Totals.Resends, 0);
  EXPECT_EQ(Loss_Of(Totals), 0.0);
  EXPECT_GT(P[0].Counts.Polls_Run_Out, 0);
}

// A lost block acknowledgement and a lost read-back block, in different
// operations: each is one expiry and one resend of its own operation, in
// its own phase, and costs its operation exactly the wait that ran out.
TEST_F(Engine_Stats_Test, A_Lost_Reply_Is_An_Expiry_Of_Its_Operation_And_Costs_Its_Wait) {
  const auto Clean = Run();
  const auto Lossy = Run([Write = Once([](const TSent_Request &R) {
                            return Is_Block_Write(R) && Address_Of(R.Bytes) == Firmware_Start + 3 * Block;
                          }),
                          Read = Once([](const TSent_Request &R) {
                            return Is_Read(R) && Address_Of(R.Bytes) == Configuration_Start + 5 * Block;
                          })](const TSent_Request &R) { return Write(R) || Read(R); });
  const TEngine_Stats &C = Clean->Engine->Stats();
  const TEngine_Stats &L = Lossy->Engine->Stats();

  const TRound_Trip_Counts Firmware_Op = L.Of_Operation(0);
  EXPECT_EQ(Firmware_Op.Expiries, 1);
  EXPECT_EQ(Firmware_Op.Resends, 1);
  EXPECT_EQ(Firmware_Op.Expired_Wait_Ms, Engine_Time::Reply_Timeout_Ms + 1);
  const TRound_Trip_Counts Configuration_Op = L.Of_Operation(1);
  EXPECT_EQ(Configuration_Op.Expiries, 1);
  EXPECT_EQ(Configuration_Op.Resends, 1);
  EXPECT_EQ(Configuration_Op.Expired_Wait_Ms, Engine_Time::Read_Timeout_Ms + 1);
  // The read that was lost belongs to the read-back, the write to the write.
  std::set<std::pair<TPhase_Kind, int>> Lossy_Phases;
  for (const TPhase_Stats &P : L.Phases())
    if (P.Counts.Expiries > 0)
      Lossy_Phases.insert({P.Kind, P.Operation});
  EXPECT_EQ(Lossy_Phases, (std::set<std::pair<TPhase_Kind, int>>{{TPhase_Kind::Operation, 0},
                                                                 {TPhase_Kind::Read_Back, 1}}));

  // Two copies more, and the reads of the proof that the lost write's
  // late answer might have put in doubt.
  const auto Outside_Proof = [](const TEngine_Stats &S) {
    std::int64_t Round_Trips = 0;
    for (const TPhase_Stats &P : S.Phases())
      if (P.Kind != TPhase_Kind::Proof)
        Round_Trips += P.Counts.Round_Trips;
    return Round_Trips;
  };
  EXPECT_EQ(Outside_Proof(L), Outside_Proof(C) + 2);
  EXPECT_GT(L.Totals().Round_Trips, Outside_Proof(L));
  EXPECT_EQ(C.Of_Operation(0).Round_Trips, L.Of_Operation(0).Round_Trips - 1);
  EXPECT_DOUBLE_EQ(Loss_Of(L.Totals()), 2.0 / static_cast<double>(L.Totals().Round_Trips));
  // The write that lost its acknowledgement is slower by its wait and no
  // more; the read-back also waits for the lost copy's answer before the
  // next read. The phases without a loss take as long as without any.
  const auto Phase_Ms = [](const TEngine_Stats &S, TPhase_Kind Kind, int Operation) {
    for (const TPhase_Stats &P : S.Phases())
      if (P.Kind == Kind && P.Operation == Operation)
        return P.End_Ms - P.Start_Ms;
    ADD_FAILURE() << Phase_Name(Kind) << " " << Operation << " missing";
    return std::int64_t{-1};
  };
  EXPECT_EQ(Phase_Ms(L, TPhase_Kind::Operation, 0) - Phase_Ms(C, TPhase_Kind::Operation, 0),
            Firmware_Op.Expired_Wait_Ms);
  EXPECT_GE(Phase_Ms(L, TPhase_Kind::Read_Back, 1) - Phase_Ms(C, TPhase_Kind::Read_Back, 1),
            Configuration_Op.Expired_Wait_Ms);
  EXPECT_EQ(Phase_Ms(L, TPhase_Kind::Boot_Entry, -1), Phase_Ms(C, TPhase_Kind::Boot_Entry, -1));
  EXPECT_EQ(Phase_Ms(L, TPhase_Kind::Read_Back, 0), Phase_Ms(C, TPhase_Kind::Read_Back, 0));
  EXPECT_EQ(Phase_Ms(L, TPhase_Kind::Operation, 1), Phase_Ms(C, TPhase_Kind::Operation, 1));
  EXPECT_GE(L.Operation_Ms(1) - C.Operation_Ms(1), Configuration_Op.Expired_Wait_Ms);
}

// A slow device is only slow: every phase of its takes longer, but no wait
// runs out and nothing is sent twice, so nothing counts as lost.
TEST_F(Engine_Stats_Test, A_Slow_Device_Is_Slow_And_Not_Lossy) {
  const auto Quick = Run();
  TDevice_Options Options;
  Options.Boot_Entry_Ms = Loader_Start_Ms;
  Options.Reply_Latency_Ms = Slow_Reply_Ms;
  Options.Write_Latency_Ms = Slow_Write_Ms;
  TEngine_Harness Slow(Configurator_Job(Firmware, Configuration, true, true), Options);
  ASSERT_TRUE(Slow.Run());
  EXPECT_EQ(Slow.Engine->Status().Status_Project, Bank_Code::OK);
  const TEngine_Stats &S = Slow.Engine->Stats();
  const TEngine_Stats &Q = Quick->Engine->Stats();
  EXPECT_EQ(S.Totals().Expiries, 0);
  EXPECT_EQ(S.Totals().Resends, 0);
  EXPECT_EQ(S.Totals().Round_Trips, Q.Totals().Round_Trips);
  // Each block written waits for the flash and the slower reply.
  const std::int64_t Slower_Per_Write = Slow_Write_Ms + Slow_Reply_Ms - TDevice_Options().Reply_Latency_Ms;
  EXPECT_GE(S.Operation_Ms(0) - Q.Operation_Ms(0), Firmware_Blocks * Slower_Per_Write);
  EXPECT_GE(S.Operation_Ms(1) - Q.Operation_Ms(1), Configuration_Size / Block * Slower_Per_Write);
}

// A device that dies mid-way: the run ends on the try rule's sixth expiry
// in a row, and the stats end with it, at that moment.
TEST_F(Engine_Stats_Test, A_Run_That_Fails_Ends_Its_Stats_With_Its_Expiries) {
  TDevice_Options Options;
  TEngine_Harness H(Configurator_Job(Firmware, Configuration, true, true), Options);
  bool Silent = false;
  H.Reply_Script = [&](const TSent_Request &R, QByteArray &) {
    Silent = Silent || (Is_Block_Write(R) && Address_Of(R.Bytes) == Firmware_Start + 4 * Block);
    return !Silent;
  };
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(H.Engine->Status().Status_Firmware, Bank_Code::Error);
  const TEngine_Stats &S = H.Engine->Stats();
  ASSERT_TRUE(S.Ended());
  EXPECT_EQ(S.End_Ms(), H.Time.Now_Ms());
  constexpr std::int64_t Expiries_To_Fail = Try_Rule::Limit / Try_Rule::Expiry + 1;
  EXPECT_EQ(S.Of_Operation(0).Expiries, Expiries_To_Fail);
  EXPECT_EQ(S.Of_Operation(0).Resends, Expiries_To_Fail - 1);
  EXPECT_EQ(S.Phases().back().Kind, TPhase_Kind::Operation);
  EXPECT_EQ(S.Phases().back().End_Ms, S.End_Ms() - S.Start_Ms());
  EXPECT_EQ(S.Of_Operation(1).Round_Trips, 0);
}

// A slow start (a loaded machine) between the run's begin and its first
// step leaves no time out of the phases: the first begins with the run.
TEST(Engine_Stats_Alone, The_First_Phase_Begins_With_The_Run) {
  Virtual_Clock Time;
  Time.Now = 500;
  TEngine_Stats S;
  S.Begin(Time);
  Time.Now += 3;
  S.Step_Seen(Step::Enter_Boot, 0, true);
  Time.Now += 20;
  S.Step_Seen(Step::Enter_Boot, 0, false);
  ASSERT_EQ(S.Phases().size(), 1U);
  EXPECT_EQ(S.Phases().front().Start_Ms, 0);
  EXPECT_EQ(S.Phases().front().End_Ms, 23);
}

}  // namespace
