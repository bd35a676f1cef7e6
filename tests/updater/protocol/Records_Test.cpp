/*
 * Checks the records written beside the firmware, first as data text and then, for most, inside a
 * complete boot command. The CSS record starts with its addresses set and a zero sum, which the
 * caller fills in before the text is built. Its loader form is little-endian with a check byte,
 * its expansion form big-endian without one.
 */
#include "updater/protocol/Boot_Messages.h"
#include "updater/protocol/Records.h"

#include "Protocol_Test_Support.h"

#include <gtest/gtest.h>

namespace {

const TBoot_Form MK{TLoader_Family::None, true, false};
const TBoot_Form Other{TLoader_Family::None, false, true};

TEST(CSS_Record, Firmware_At_0x8000) {
  TCSS_Values Values = Begin_CSS_Values(0x8000, 0x1234, false);
  EXPECT_EQ(Values.Add_Start_FW, 0x8000u);
  // The stop value is start plus size: 0x8000 + 0x1234 = 0x9234.
  EXPECT_EQ(Values.Add_Stop_FW, 0x9234u);
  EXPECT_EQ(Values.Calc_CRC, 0u);
  Values.Calc_CRC = 0xABCDEF;

  const QByteArray Data_CSS = Build_Data_CSS(Values, false);
  EXPECT_EQ(Data_CSS, QByteArray("00800000"   // Add_Start_FW, little-endian
                                 "34920000"   // Add_Stop_FW
                                 "EFCDAB00"   // Calc_CRC
                                 "AF"));      // check byte of the 12 bytes

  // The length field says 000C, the 12 record bytes without the check byte, so the text is 14 + 24
  // + 2 = 40 characters.
  const QByteArray Command = Build_Boot_Command(MK, 0, Boot_Command::Write_Block_Alternate, Data_CSS,
                                                CSS_Record_Length, 0x78100);
  EXPECT_EQ(Command, QByteArray("000781000B000C0080000034920000EFCDAB00AF"));
  EXPECT_EQ(Command.size(), 40);
}

TEST(CSS_Record, Expansion_Form_Is_Big_Endian_Hex_Without_Check_Byte) {
  TCSS_Values Values = Begin_CSS_Values(0x9000, 0x1234, true);
  EXPECT_EQ(Values.Add_Stop_FW, 0x1234u);  // the module counts the size alone
  Values.Calc_CRC = 0xABCDEF;
  EXPECT_EQ(Build_Data_CSS(Values, true), QByteArray("00009000"
                                                     "00001234"
                                                     "00ABCDEF"));
}

TEST(CSS_Record, Values_Are_Kept_To_32_Bits) {
  // Bit 32 of the start is dropped, and the stop wraps as well: 0xFFFFFF00 + 0x200 leaves 0x100.
  const TCSS_Values High = Begin_CSS_Values(0x100008000, 0x10, false);
  EXPECT_EQ(High.Add_Start_FW, 0x8000u);
  EXPECT_EQ(High.Add_Stop_FW, 0x8010u);
  const TCSS_Values Wrapping = Begin_CSS_Values(0xFFFFFF00, 0x200, false);
  EXPECT_EQ(Wrapping.Add_Stop_FW, 0x100u);
}

TEST(WID_Record, Is_The_Bytes_Then_Their_Check_Byte) {
  // 16 and 200 are 0x10 and 0xC8, whose exclusive or is 0xD8; without any bytes, only the check
  // byte 00 remains.
  const QByteArray Data_WID = Build_Data_WID(Bytes_Of({16, 200}));
  EXPECT_EQ(Data_WID, QByteArray("10" "C8" "D8"));
  EXPECT_EQ(Build_Boot_Command(MK, 0, Boot_Command::Write_Block_Alternate, Data_WID, 2, 0x78300), QByteArray("000783000B0002" "10C8D8"));
  EXPECT_EQ(Build_Data_WID(QByteArray()), QByteArray("00"));
}

TEST(Reset_Record, Is_Twelve_Erased_Bytes_Without_Check_Byte) {
  const QByteArray Expected = "00007A00"   // memory type 0, address 0x7A00
                              "02"         // write, whatever the loader
                              "000C"       // 12 bytes
                              "FFFFFFFFFFFFFFFFFFFFFFFF";
  EXPECT_EQ(Reset_Record_Data(), QByteArray(24, 'F'));
  // 0x7A00 lies below the range where either loader form turns 0x02 into 0x0B, so both must give
  // the same text.
  EXPECT_EQ(Build_Reset_Record(MK), Expected);
  EXPECT_EQ(Build_Reset_Record(Other), Expected);
}

}  // namespace
