/*
 * Pins the byte layout of binary frames: a 13-byte header, followed by data only in a write. The
 * expected headers are spelled out as literal bytes, so a change in field order, width or byte
 * order fails here. For a write, the stated length rather than the size of the data passed in
 * decides how many bytes follow.
 */
#include "updater/protocol/Binary_Frames.h"

#include "Protocol_Test_Support.h"

#include <gtest/gtest.h>

namespace {

// Since 3 is odd, the values repeat only after 256 bytes, so data moved by a few bytes no longer
// compares equal.
QByteArray Pattern(qsizetype Count) {
  QByteArray Data;
  for (qsizetype I = 0; I < Count; ++I)
    Data.append(static_cast<char>(I * 3 + 1));
  return Data;
}

TEST(Build_Binary_Frame, Write_Frame_Field_By_Field) {
  const QByteArray Data = Pattern(512);
  const QByteArray Frame = Build_Binary_Frame(3, TFrame_Type::Write, 512, 0x68000 + 0x400, Data);
  ASSERT_EQ(Frame.size(), 13 + 512);
  EXPECT_EQ(Frame.first(13), Bytes_Of({
                                 0x14,                                            // binary frame
                                 0x02,                                            // memory type 3 - 1
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x84, 0x00,  // address 0x68400
                                 0x02,                                            // write
                                 0x02, 0x00,                                      // 512 bytes
                             }));
  EXPECT_EQ(Frame.sliced(13), Data);
}

TEST(Build_Binary_Frame, Read_Frame_Ends_After_The_Header) {
  // A read is handed 512 data bytes on purpose: they must be dropped, while the length field still
  // asks for 512.
  const QByteArray Frame = Build_Binary_Frame(2, TFrame_Type::Read, 512, 0x0102030405060708, Pattern(512));
  EXPECT_EQ(Frame, Bytes_Of({
                       0x14,                                            // binary frame
                       0x01,                                            // memory type 2 - 1
                       0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // address, big-endian
                       0x03,                                            // read
                       0x02, 0x00,                                      // 512 bytes
                   }));
}

TEST(Build_Binary_Frame, Write_Frame_Holds_Exactly_The_Length_It_States) {
  // 100 bytes given for a stated 512 are followed by 412 zeros; 600 are cut to the first 512.
  const QByteArray Short = Build_Binary_Frame(2, TFrame_Type::Write, 512, 0, Pattern(100));
  ASSERT_EQ(Short.size(), 13 + 512);
  EXPECT_EQ(Short.sliced(13, 100), Pattern(100));
  EXPECT_EQ(Short.sliced(113), QByteArray(412, '\0'));

  const QByteArray Long = Build_Binary_Frame(2, TFrame_Type::Write, 512, 0, Pattern(600));
  EXPECT_EQ(Long.sliced(13), Pattern(512));

  EXPECT_EQ(Build_Binary_Frame(2, TFrame_Type::Write, 512, 0).sliced(13), QByteArray(512, '\0'));
}

TEST(Build_Binary_Frame, Odd_Inputs_Still_Give_A_Whole_Frame) {
  // Memory types 0 and 1 never go as frames; the field wraps rather than fail.
  EXPECT_EQ(Build_Binary_Frame(0, TFrame_Type::Read, 512, 0)[1], '\xFF');
  // Address -1 fills all eight address bytes with 0xFF.
  EXPECT_EQ(Build_Binary_Frame(2, TFrame_Type::Read, 512, -1).sliced(2, 8), Filled(8, 0xFF));
}

}  // namespace
