#include "updater/protocol/Data_Text.h"
#include "updater/protocol/Number_Forms.h"

#include "Protocol_Test_Support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(Hex_N, Pads_Upper_Case_Digits_And_Never_Cuts) {
  struct Case {
    std::uint64_t Value;
    int Width;
    const char *Expected;
  };
  const Case Cases[] = {
      {0, 2, "00"},
      {0xAB, 2, "AB"},
      {0x0C, 4, "000C"},
      {0x8000, 6, "008000"},
      {0x08020000, 8, "08020000"},
      {0x1ABC, 2, "1ABC"},          // needs more digits: written in full
      {0x08020000, 6, "8020000"},   // the 24-bit cut is the caller's, not hexN's
      {std::numeric_limits<std::uint64_t>::max(), 8, "FFFFFFFFFFFFFFFF"},
      {0xF, 0, "F"},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(Hex_N(C.Value, C.Width), QByteArray(C.Expected)) << C.Value << " width " << C.Width;
    QByteArray Appended("xy");
    Append_Hex_N(Appended, C.Value, C.Width);
    EXPECT_EQ(Appended, "xy" + QByteArray(C.Expected)) << C.Value << " width " << C.Width;
  }
}

TEST(Zero_Pad, Pads_Decimal_And_Never_Cuts) {
  struct Case {
    std::int64_t Number;
    int Width;
    const char *Expected;
  };
  const Case Cases[] = {
      {0, 3, "000"},
      {5, 3, "005"},
      {47, 3, "047"},
      {133, 3, "133"},
      {65540, 3, "65540"},  // 16-bit length + 5: longer than three digits
      {7, 0, "7"},
      {-5, 3, "-05"},       // the sign stays in front of the zeros
      {std::numeric_limits<std::int64_t>::min(), 1, "-9223372036854775808"},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(Zero_Pad(C.Number, C.Width), QByteArray(C.Expected)) << C.Number << " width " << C.Width;
}

TEST(Check_Byte, Is_The_Exclusive_Or_Of_All_Bytes) {
  EXPECT_EQ(Check_Byte(QByteArray()), 0x00);
  EXPECT_EQ(Check_Byte(Filled(256, 0xFF)), 0x00);
  // All 0x01 cancel in pairs: an even count gives 0, an odd one 1.
  EXPECT_EQ(Check_Byte(Filled(256, 0x01)), 0x00);
  EXPECT_EQ(Check_Byte(Filled(255, 0x01)), 0x01);
  EXPECT_EQ(Check_Byte(Bytes_Of({0x10, 0xC8})), 0xD8);
  EXPECT_EQ(Check_Byte(Bytes_Of({0x80, 0x00, 0x00, 0x00, 0x34, 0x92})), 0x80 ^ 0x34 ^ 0x92);
}

TEST(Checked_Hex_Bytes, Is_Upper_Case_Hex_Then_The_Check_Byte) {
  EXPECT_EQ(Checked_Hex_Bytes(Bytes_Of({0x00, 0xab, 0x0f})), QByteArray("00AB0F" "A4"));
  EXPECT_EQ(Checked_Hex_Bytes(QByteArray()), QByteArray("00"));

  const QByteArray Block_Text = Checked_Hex_Bytes(Filled(256, 0xFF));
  ASSERT_EQ(Block_Text.size(), 512 + 2);
  EXPECT_EQ(Block_Text.first(512), QByteArray(512, 'F'));
  EXPECT_EQ(Block_Text.last(2), QByteArray("00"));
}

// The engine's buffer, kept from block to block, holds each block's text and
// nothing of the one before, a longer one or one shared elsewhere.
TEST(Checked_Hex_Bytes, Written_Into_A_Kept_Buffer_Is_The_Same_Text) {
  QByteArray Kept;
  for (const QByteArray &Block : {Filled(256, 0xFF), Bytes_Of({0x00, 0xab, 0x0f}), QByteArray(), Filled(256, 0x5A)}) {
    const QByteArray Shared = Kept;
    const QByteArray Before = QByteArray(Kept.constData(), Kept.size());
    Write_Checked_Hex_Bytes(Kept, Block);
    EXPECT_EQ(Kept, Checked_Hex_Bytes(Block)) << Block.size();
    EXPECT_EQ(Shared, Before);
  }
}

TEST(Update_Calc_CRC, Adds_Every_Byte_Modulo_2_To_32) {
  EXPECT_EQ(Update_Calc_CRC(0, QByteArray()), 0u);
  EXPECT_EQ(Update_Calc_CRC(0, Filled(256, 0xFF)), 256u * 0xFF);
  EXPECT_EQ(Update_Calc_CRC(1000, Bytes_Of({0x01, 0x80})), 1000u + 0x81);  // bytes are unsigned
  EXPECT_EQ(Update_Calc_CRC(0xFFFFFFFFu, Bytes_Of({0x02})), 1u);

  // A 1000-byte image in four 256-byte blocks: the zero padding of the last
  // block adds nothing, and the sum runs across the blocks.
  QByteArray Image;
  for (int I = 0; I < 1000; ++I)
    Image.append(static_cast<char>(I * 7));
  std::uint32_t Calc_CRC = 0;
  for (int Offset = 0; Offset < 1024; Offset += 256) {
    QByteArray Block = Image.mid(Offset, 256);
    Block.append(256 - Block.size(), '\0');
    Calc_CRC = Update_Calc_CRC(Calc_CRC, Block);
  }
  EXPECT_EQ(Calc_CRC, 126516u);  // the sum of (I * 7) mod 256 for I below 1000
}

}  // namespace
