/*
 * Exercises the helpers that turn comma-separated job text into lists, the default values of an
 * operation, and the choice of the unlock word for the fixed requests. Both list helpers replace
 * what the caller's container held and return the new count, but they split differently: ",5,6"
 * gives nothing from the first and two bytes from the second.
 */
#include "updater/job/Job_Lists.h"
#include "updater/job/Job_Model.h"
#include "updater/job/Request_Array.h"

#include "updater/protocol/Unlock_Setting.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(Convert_Protection, Splits_By_The_Protection_List_Rule) {
  struct TCase {
    QString Text;
    QStringList Items;
  };
  const std::vector<TCase> Cases{
      {"1, 3, x, -2", {"1", "3"}},
      {"", {}},
      {",5,6", {}},  // a leading comma makes the whole rest one item
      {"  0x1E0 ,$10,7", {"0x1E0", "$10", "7"}},
      {"1,,2", {"1"}},
  };
  // Not reset between the cases, so a call that only appended would leave "old" or an earlier
  // case's items behind and fail the comparison.
  QStringList List{QStringLiteral("old")};
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Text.toStdString());
    EXPECT_EQ(Convert_Protection(List, C.Text), C.Items.size());
    EXPECT_EQ(List, C.Items);
  }
}

TEST(WID_Convert_in_Bytes, Splits_At_Every_Comma_And_Keeps_Bytes) {
  std::vector<std::uint8_t> app_arr{9, 9, 9};
  EXPECT_EQ(WID_Convert_in_Bytes(app_arr, QStringLiteral(",5,6")), 2);
  EXPECT_EQ(app_arr, (std::vector<std::uint8_t>{5, 6}));
  // 300 and -1 do not fit a byte and are dropped, not cut to their low bits, so 300 does not turn
  // into 44.
  EXPECT_EQ(WID_Convert_in_Bytes(app_arr, QStringLiteral("0x10, 200, 300, -1, 255")), 3);
  EXPECT_EQ(app_arr, (std::vector<std::uint8_t>{16, 200, 255}));
  EXPECT_EQ(WID_Convert_in_Bytes(app_arr, QString()), 0);
  EXPECT_TRUE(app_arr.empty());
}

TEST(TOperation, Starts_With_The_Defaults_The_Engine_Relies_On) {
  const TOperation Op;
  EXPECT_EQ(Op.IP_Address, "192.168.2.205");
  EXPECT_EQ(Op.Port, 2007);
  EXPECT_EQ(Op.Bank_Type, 1);
  EXPECT_EQ(Op.Add_Expansion, -1);
  EXPECT_EQ(Op.StartAddress_Bank, 0);
  EXPECT_TRUE(Op.Protections_Enabled.empty() && Op.WID_Data.empty());
}

TEST(Set_Request_Array, Takes_The_Unlock_Word_Beside_The_Program_Or_The_Built_In_One) {
  QTemporaryDir Dir;
  const QString Program_Path = Dir.path() + QLatin1Char('/');
  // Must be taken before the settings file is written below, as the same call gives another
  // request once the file exists.
  const TFixed_Requests Built_In = Set_Request_Array(Program_Path);
  EXPECT_EQ(Built_In.Req_Unlock, Build_Fixed_Requests(Default_Unlock_Word).Req_Unlock);

  QFile F(Uplinda_Settings_Path(Dir.path()));
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.write("<Uplinda_Settings><Unlock_Word>OPEN_SESAME!</Unlock_Word></Uplinda_Settings>");
  // Closing flushes the buffered text; without it the next call could find an empty file.
  F.close();
  const TFixed_Requests Site = Set_Request_Array(Program_Path);
  EXPECT_EQ(Site.Req_Unlock, Build_Fixed_Requests("OPEN_SESAME!").Req_Unlock);
  EXPECT_NE(Site.Req_Unlock, Built_In.Req_Unlock);
  EXPECT_EQ(Site.Req_Identify, Built_In.Req_Identify);
}

}  // namespace
