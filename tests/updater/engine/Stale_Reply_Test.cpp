// Replies carry no block number. A device that stalls past the reply wait
// answers the block and its copy sent again; the second answer must never
// be taken for the next block, or a block that the device refuses right
// after goes missing while the run ends OK. Every acknowledged path is run
// against a stalling device that refuses every Nth write, for every N
// around the stall, and the device's flash must hold exactly the image.

#include "Engine_Test_Support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

constexpr std::int64_t Reply_Wait_Ms = 3000;
// Longer than one reply wait and shorter than two: one copy goes out again.
constexpr std::int64_t Stall_Ms = 5000;
constexpr std::int64_t Binary_Start = 0x20000;
constexpr std::uint8_t Binary_Memory_Type = 2;
constexpr std::int32_t Module = 3;
constexpr std::int64_t Module_Start = 0x1000;

enum class TPath { Text, Binary, Expansion };

struct TPath_Case {
  const char *Name;
  TPath Path;
  qsizetype Block;
  int Blocks;
};

class Stale_Reply : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

  TJob Job_For(const TPath_Case &C) {
    Image = Random_Image(C.Block * C.Blocks, 21);
    const QString File = Dir.filePath("image.sim");
    EXPECT_TRUE(Write_File(File, Image));
    TJob J = Configurator_Job(File, {}, false, false);
    TOperation &O = J.Operation_List.front();
    O.Write_CSS = false;
    O.GoToApp_After = false;
    if (C.Path == TPath::Binary) {
      O.StartAddress_Bank = Binary_Start;
      O.Memory_Type = Binary_Memory_Type;
    } else if (C.Path == TPath::Expansion) {
      O.IP_Address = Test_Device_Address;
      O.Port = 10000;
      O.Port_Sec = 0;
      O.StartAddress_Bank = Module_Start;
      O.Expansion = true;
      O.Add_Expansion = Module;
      O.GoToApp_Before = true;
      O.Expansion_GoToBoot = true;
      O.Expansion_GoToRun = true;
      J.Job_Settings.Expansion_In_Job = true;
    }
    return J;
  }
  static std::int64_t Start_Of(const TPath_Case &C) {
    return C.Path == TPath::Binary ? Binary_Start : C.Path == TPath::Expansion ? Module_Start : Firmware_Start;
  }
  QByteArray Written(const TEngine_Harness &H, const TPath_Case &C) const {
    return C.Path == TPath::Expansion ? H.Device.Expansion_Flash(Module).mid(Module_Start, Image.size())
                                      : H.Device.Read_Flash(Start_Of(C), Image.size());
  }

  QTemporaryDir Dir;
  QByteArray Image;
};

const TPath_Case Paths[] = {
    {"text blocks", TPath::Text, 256, 24},
    {"binary frames", TPath::Binary, 512, 24},
    {"expansion blocks", TPath::Expansion, 128, 24},
};

TEST_F(Stale_Reply, Stalled_Device_That_Refuses_A_Write_Later_Holds_The_Whole_Image) {
  constexpr int Stall_At_Block = 10;
  for (const TPath_Case &C : Paths) {
    // Refusals from well before the stall to well after it: one of them is
    // the write right after the duplicate.
    for (int Refuse_Every = Stall_At_Block - 2; Refuse_Every <= Stall_At_Block + 6; ++Refuse_Every) {
      SCOPED_TRACE(testing::Message() << C.Name << ", every " << Refuse_Every << "th write refused");
      TDevice_Options Options;
      Options.Refuse_Write_Every = Refuse_Every;
      if (C.Path == TPath::Expansion)
        Options.Expansion_Modules = {Module};
      TEngine_Harness H(Job_For(C), Options);
      const std::int64_t Stalled_Block = Start_Of(C) + Stall_At_Block * C.Block;
      int Blocks_Sent = 0;
      H.On_Send = [&](TEngine_Harness &Harness, const TSent_Request &) {
        // The block sent after Stall_At_Block acknowledged ones stalls the
        // device: the request and its copy are answered after the stall.
        if (Harness.Engine->Transfer_Offset() == Stalled_Block - Start_Of(C) && Blocks_Sent++ == 0)
          Harness.Device_Stalled_Until = Harness.Time.Now + Stall_Ms;
      };
      ASSERT_TRUE(H.Run());
      EXPECT_EQ(H.Engine->Status().Status_Firmware, Bank_Code::OK);
      EXPECT_EQ(Written(H, C), Image);
    }
  }
}

}  // namespace
