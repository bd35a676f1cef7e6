/*
 * Checks the dotted text commands for expansion modules, whose length is written twice: in decimal
 * with 5 added, and in hex without it. Data follows as hex digits, with no check byte. Field
 * widths are minimums, so larger values lengthen the text.
 */
#include "updater/protocol/Data_Text.h"
#include "updater/protocol/Expansion_Commands.h"
#include "updater/protocol/Records.h"

#include "Protocol_Test_Support.h"

#include <gtest/gtest.h>

namespace {

TEST(Build_IOW_Command, Block_Field_By_Field) {
  const QByteArray Data_Str = Hex_Bytes(Filled(Expansion_Block_Size, 0x5A));
  const QByteArray Text = Build_IOW_Command(Expansion_Module_Group, 3, IOW_Command::Write_Block, 0x9000,
                                            Expansion_Block_Size, Data_Str);
  // The 26 characters before the data hold only while no field outgrows its width.
  EXPECT_EQ(Text.first(26), QByteArray("IOW."
                                       "035."      // group 2, module 3
                                       "000."
                                       "133."      // 128 data bytes + 5
                                       "57"        // write block
                                       "009000"    // address
                                       "80"));     // 128 bytes
  EXPECT_EQ(Text.sliced(26), QByteArray("5A").repeated(Expansion_Block_Size));
  EXPECT_EQ(Text.size(), 26 + 256);  // no check byte
}

TEST(Build_IOW_Command, CSS_Record_Of_An_Expansion) {
  // The record's 12 bytes give 017 (12 + 5) in decimal and 0C in hex.
  TCSS_Values Values = Begin_CSS_Values(0x9000, 0x1234, true);
  Values.Calc_CRC = 0xABCDEF;
  const QByteArray Text = Build_IOW_Command(Expansion_Module_Group, 3, IOW_Command::Write_CSS, 0x78100,
                                            CSS_Record_Length, Build_Data_CSS(Values, true));
  EXPECT_EQ(Text, QByteArray("IOW.035.000.017.4D0781000C"
                             "000090000000123400ABCDEF"));
}

// The module field is group * 16 + module in decimal, each kept to four bits: 2 and 0x13 give 32 +
// 3 = 035, and -1 becomes 15, giving 047.
TEST(Build_IOW_Command, Keeps_Four_Bits_Of_Module_And_Group_And_Never_Cuts_Fields) {
  struct Case {
    int Group;
    std::int32_t Module;
    const char *Module_Field;
  };
  const Case Cases[] = {
      {2, 0, "032"},
      {2, 15, "047"},
      {2, -1, "047"},    // no module set: the same as the broadcast of the fixed requests
      {2, 0x13, "035"},
      {0x12, 3, "035"},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(Build_IOW_Command(C.Group, C.Module, 0x57, 0, 0, {}).sliced(4, 3), QByteArray(C.Module_Field))
        << C.Group << "/" << C.Module;

  // Address 0x1000000 takes seven digits instead of six, and length 300 reads 305 in decimal and
  // 12C in hex.
  EXPECT_EQ(Build_IOW_Command(2, 3, 0x57, 0x1000000, 300, {}),
            QByteArray("IOW.035.000.305.57" "1000000" "12C"));
}

}  // namespace
