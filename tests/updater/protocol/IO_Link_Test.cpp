/*
 * Checks how requests are wrapped for an IO-Link channel: a text header with channel, tag and a
 * four-digit hex length, then the request itself, unchanged. The byte form takes its tag from the
 * caller, while the text form writes C0. Requests come from the real builders, so these tests also
 * fail when a builder changes a request's length.
 */
#include "updater/protocol/Binary_Frames.h"
#include "updater/protocol/Boot_Messages.h"
#include "updater/protocol/Fixed_Requests.h"
#include "updater/protocol/IO_Link.h"

#include "Protocol_Test_Support.h"

#include <gtest/gtest.h>

namespace {

const TFixed_Requests Requests = Build_Fixed_Requests("ABCDEFGHIJKL");

TEST(IO_Link, Identify_Through_Channel_3) {
  const QByteArray Wrapped = Wrap_IO_Link_Bytes(3, TIO_Link_Tag::C0, Requests.Req_Identify);
  EXPECT_EQ(Wrapped, QByteArray("WRITE_RAW3C001000E00000000500000"));
  // 18 header characters plus the 14 of the request; the header is 18 long only for a one-digit
  // channel.
  EXPECT_EQ(Wrapped.size(), 32);
  EXPECT_EQ(Wrapped.first(18), QByteArray("WRITE_RAW"  // command
                                          "3"          // channel
                                          "C0"         // tag
                                          "01"
                                          "000E"));    // 14 request bytes
}

TEST(IO_Link, Bytes_Go_Unchanged_Behind_The_Header) {
  EXPECT_EQ(Wrap_IO_Link_Bytes(3, TIO_Link_Tag::C1, Requests.Req_Enter_Boot),
            QByteArray("WRITE_RAW" "3" "C1" "01" "0003") + Bytes_Of({0x02, 0x00, 0x00}));
  EXPECT_EQ(Wrap_IO_Link_Bytes(3, TIO_Link_Tag::C1, Requests.Req_Read_Status),
            QByteArray("WRITE_RAW" "3" "C1" "01" "000A" "READSTATUS"));
  // The length is 000F, not 000E, because the trailing zero byte of this request counts too.
  EXPECT_EQ(Wrap_IO_Link_Bytes(1, TIO_Link_Tag::C0, Requests.Req_After_Identify),
            QByteArray("WRITE_RAW1C001000F") + Requests.Req_After_Identify);

  // A frame full of zero bytes shows that wrapping does not stop at the first zero; 13 + 512 = 525
  // is 0x020D.
  const QByteArray Frame = Build_Binary_Frame(2, TFrame_Type::Write, 512, 0, Filled(512, 0x00));
  const QByteArray Wrapped = Wrap_IO_Link_Bytes(8, TIO_Link_Tag::C0, Frame);
  EXPECT_EQ(Wrapped.first(18), QByteArray("WRITE_RAW8C001020D"));  // 525 frame bytes
  EXPECT_EQ(Wrapped.sliced(18), Frame);
}

TEST(IO_Link, Texts_Count_Their_Characters) {
  const QByteArray Command = Build_Protection_Read(TBoot_Form{}, 0x78000);
  EXPECT_EQ(Wrap_IO_Link_Text(3, Command), QByteArray("WRITE_RAW3C001000E" "00078000030080"));
  // 528 is the size of a classic block write: 14 header characters, 512 data digits and 2 check
  // digits.
  EXPECT_EQ(Wrap_IO_Link_Text(3, QByteArray(528, 'F')).first(18), QByteArray("WRITE_RAW3C0010210"));
  EXPECT_EQ(Wrap_IO_Link_Text(3, {}), QByteArray("WRITE_RAW3C0010000"));
}

TEST(IO_Link, Channel_Numbers_Of_Any_Length_Are_Written_In_Decimal) {
  // The channel is not padded, so channel 12 moves every later field by one character.
  EXPECT_EQ(Wrap_IO_Link_Text(12, "X"), QByteArray("WRITE_RAW12C0010001X"));
  EXPECT_EQ(Wrap_IO_Link_Text(-1, "X"), QByteArray("WRITE_RAW-1C0010001X"));
  EXPECT_EQ(Wrap_IO_Link_Text(0, "X"), QByteArray("WRITE_RAW0C0010001X"));
}

TEST(IO_Link, Channel_Commands) {
  EXPECT_EQ(Build_Programming_Channel(3, true), QByteArray("ENABLE_PROGRAMMING_CHANNEL31"));
  EXPECT_EQ(Build_Programming_Channel(3, false), QByteArray("ENABLE_PROGRAMMING_CHANNEL30"));
  // The on/off digit follows the channel without a separator: channel 10 switched on reads 101.
  EXPECT_EQ(Build_Programming_Channel(10, true), QByteArray("ENABLE_PROGRAMMING_CHANNEL101"));
}

}  // namespace
