/*
 * Compares each prepared request with its literal bytes, so that a change in the builder cannot
 * alter one unnoticed.
 */
#include "updater/protocol/Fixed_Requests.h"

#include "Protocol_Test_Support.h"

#include <gtest/gtest.h>

namespace {

TEST(Fixed_Requests, Are_The_Devices_Own_Bytes) {
  const TFixed_Requests R = Build_Fixed_Requests("ABCDEFGHIJKL");
  EXPECT_EQ(R.Req_Enter_Boot, Bytes_Of({0x02, 0x00, 0x00}));
  EXPECT_EQ(R.Req_Identify, QByteArray("00"        // memory type
                                       "000000"    // address
                                       "50"        // identify
                                       "0000"));   // no data
  // The request ends in a raw zero byte after its 14 digits; it is appended separately because a
  // QByteArray made from a plain literal stops at the first zero.
  EXPECT_EQ(R.Req_After_Identify, QByteArray("00000000420000") + Bytes_Of({0x00}));
  EXPECT_EQ(R.Req_After_Identify.size(), 15);
  EXPECT_EQ(R.Req_Run_Application, QByteArray("00000000410000"));
  EXPECT_EQ(R.Req_Read_Status, QByteArray("READSTATUS"));
  EXPECT_EQ(R.Req_Unlock, QByteArray("ABCDEFGHIJKL"));
  // 047 is group 2 with module 15: 2 * 16 + 15.
  EXPECT_EQ(R.Req_Expansion_Boot, QByteArray("IOW.047.000.001.42"));
  EXPECT_EQ(R.Req_Expansion_Run, QByteArray("IOW.047.000.001.41"));
  EXPECT_EQ(R.Req_IO_Disable, QByteArray("IOD."));
  EXPECT_EQ(R.Req_IO_Enable, QByteArray("IOE."));
}

}  // namespace
