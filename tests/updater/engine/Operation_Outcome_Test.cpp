// What a run tells of each operation for the report: whether the image went
// into the device to its end, and whether it is known to be there by a
// read-back or by the proof of doubtful replies.

#include "Engine_Test_Support.h"

#include "updater/engine/Operation_Outcome.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

namespace {

// Runs a firmware and a configuration operation through the engine in several scenarios and
// compares what Operations() reports of each with a short text code. A scenario's Prepare changes
// the job or the simulated device before the harness is built, its Script hooks into the harness
// before the run, and Summary turns the outcomes into the text to compare. The scenarios show that
// being written and being known to be there are reported apart.
constexpr std::int64_t Block = 256;

// "W" written, "-" not; then "R" read back, "P" proven, "-" neither.
std::string Summary(const std::vector<TOperation_Outcome> &Outcomes) {
  // Each operation adds three characters, the blank included, so every expected text ends in a
  // blank.
  std::string Text;
  for (const TOperation_Outcome &O : Outcomes) {
    Text += O.Written ? 'W' : '-';
    Text += O.Verified == TVerified::Read_Back ? 'R' : O.Verified == TVerified::Proven ? 'P' : '-';
    Text += ' ';
  }
  return Text;
}

TEST(Operation_Outcome, Written_And_How_It_Is_Known) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Firmware = Dir.filePath("QF-5120.sim");
  const QString Configuration = Dir.filePath("bank.bin");
  ASSERT_TRUE(Write_File(Firmware, Random_Image(20 * Block, 4)));
  ASSERT_TRUE(Write_File(Configuration, Random_Image(Configuration_Size, 5)));
  const auto Write_At = [](std::int64_t Address) {
    // The function returned fires on the first matching request only, so a resend of the same
    // block passes. Each call to Write_At gives a function with a Done flag of its own.
    return [Address, Done = false](const TSent_Request &R) mutable {
      if (Done || !Is_Block_Write(R) || Address_Of(R.Bytes) != Address)
        return false;
      Done = true;
      return true;
    };
  };
  const auto Nothing = [](TJob &, TDevice_Options &) {};
  const auto As_It_Is = [](TEngine_Harness &) {};
  struct Case {
    const char *Name;
    bool Read_Firmware;
    std::function<void(TJob &, TDevice_Options &)> Prepare;
    std::function<void(TEngine_Harness &)> Script;
    const char *Expected;
  };
  const Case Cases[] = {
      {"clean, the firmware read back", true, Nothing, As_It_Is, "WR W- "},
      {"a duplicate in the configuration, proven", true, Nothing,
       [&](TEngine_Harness &H) {
         H.Duplicate_Reply = Write_At(Configuration_Start + Block);
         H.Refuse_Request = Write_At(Configuration_Start + 2 * Block);
       },
       "WR WP "},
      {"the read-back differs", true,
       [](TJob &, TDevice_Options &D) { D.Corrupt_Read_Address = Firmware_Start + 700; }, As_It_Is, "W- -- "},
      {"silent in the firmware", false, [](TJob &, TDevice_Options &D) { D.Silent_After = 12; }, As_It_Is,
       "-- -- "},
      {"the firmware is not for this device", false,
       [](TJob &J, TDevice_Options &) { J.Operation_List[0].Protections_Enabled = {0x123}; }, As_It_Is, "-- W- "},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    TJob Job = Configurator_Job(Firmware, Configuration, C.Read_Firmware, false);
    TDevice_Options Device;
    C.Prepare(Job, Device);
    TEngine_Harness H(Job, Device);
    C.Script(H);
    // Run() has to return true in the failing scenarios too; there the failure shows in the
    // outcomes.
    ASSERT_TRUE(H.Run());
    const std::vector<TOperation_Outcome> Outcomes = H.Engine->Operations();
    EXPECT_EQ(Summary(Outcomes), C.Expected);
    ASSERT_EQ(Outcomes.size(), 2u);
    EXPECT_EQ(Outcomes[0].List, "main");
    EXPECT_EQ(Outcomes[1].Index, 1);
    EXPECT_EQ(Outcomes[0].File, Firmware);
    EXPECT_EQ(Outcomes[1].Start_Address, Configuration_Start);
  }
}

}  // namespace
