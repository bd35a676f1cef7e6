// The configuration image of each device of a run of many: which
// operations write one, and the copy that carries the device's address.

#include "updater/app/Configuration_Copies.h"

#include "common/parameter_block/Parameter_Block.h"
#include "updater/engine/Text_Transfer.h"
#include "support/Table_Resolver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A block of known bytes: every byte its offset's low 8 bits, the sum
// as the builder leaves it, and 512 DMX defaults behind.
QByteArray Sample_Image() {
  QByteArray Image(static_cast<qsizetype>(Configuration_Image_Size), '\0');
  for (qsizetype I = 0; I < Image.size(); ++I)
    Image[I] = static_cast<char>(I * 7);
  Set_Block_Sum(TBlock_Bytes(reinterpret_cast<std::uint8_t *>(Image.data()), Parameter_Block_Size));
  return Image;
}

std::uint32_t Stored_Sum(const QByteArray &Image) {
  return Get_U32(TConst_Block_Bytes(reinterpret_cast<const std::uint8_t *>(Image.constData()), Parameter_Block_Size),
                 Block_Offset::Block_Sum);
}

TEST(Configuration_Copies, The_Address_Goes_Into_Net_IP_And_The_Sum_Is_Made_Again) {
  const QByteArray Image = Sample_Image();
  const QByteArray Copy = With_Address(Image, {10, 1, 2, 3});
  ASSERT_EQ(Copy.size(), Image.size());
  EXPECT_EQ(Copy.mid(Block_Offset::Net_IP, 4), QByteArray("\x0A\x01\x02\x03", 4));
  // Mask, gateway, the rest of the block and the DMX defaults as they were.
  for (qsizetype I = 0; I < Copy.size(); ++I) {
    const bool Patched = (I >= 0x28 && I < 0x2C) || (I >= 0x7FC && I < 0x800);
    if (!Patched) {
      ASSERT_EQ(Copy[I], Image[I]) << "byte " << I;
    }
  }
  // The sum moves by what the four octets moved (they were 0x18, 0x1F,
  // 0x26, 0x2D).
  EXPECT_EQ(Stored_Sum(Copy), Stored_Sum(Image) - (0x18 + 0x1F + 0x26 + 0x2D) + (0x0A + 0x01 + 0x02 + 0x03));
  std::uint32_t Sum = 0;
  for (qsizetype I = 0; I < 0x7FC; ++I)
    Sum += static_cast<std::uint8_t>(Copy[I]);
  EXPECT_EQ(Stored_Sum(Copy), Sum);
  // A block whose other bytes are all 0: the sum is that of the address.
  const QByteArray Zero = With_Address(QByteArray(static_cast<qsizetype>(Configuration_Image_Size), '\0'),
                                       {192, 168, 2, 205});
  EXPECT_EQ(Zero.mid(0x7FC, 4), QByteArray("\x37\x02\x00\x00", 4));  // 192+168+2+205 = 0x237
}

class Configuration_Copies_Test : public ::testing::Test {
protected:
  QString Write(const QString &Name, const QByteArray &Bytes) {
    const QString Path = Dir.filePath(Name);
    QFile F(Path);
    EXPECT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
    return Path;
  }
  static TOperation Operation(const QString &File, std::uint8_t Bank_Type) {
    TOperation O;
    O.FileName_Bank = File;
    O.Bank_Type = Bank_Type;
    return O;
  }
  QTemporaryDir Dir;
};

// Project bank type and the image's exact size make a configuration
// image; a firmware of that size, a project of another size, a read-back
// job are none.
TEST_F(Configuration_Copies_Test, A_Configuration_Image_Is_A_Project_Of_Its_Exact_Size) {
  const QString Bank = Write(QStringLiteral("bank.bin"), Sample_Image());
  const QString Short = Write(QStringLiteral("short.bin"), Sample_Image().left(2048));
  TJob Job;
  Job.Operation_List = {Operation(Bank, Bank_Kind::Firmware), Operation(Short, Bank_Kind::Project),
                        Operation(Dir.filePath(QStringLiteral("missing.bin")), Bank_Kind::Project)};
  EXPECT_TRUE(Configuration_Images(Job).isEmpty());
  Job.Operation_List.push_back(Operation(Bank, Bank_Kind::Project));
  Job.Operation_List_ESP32.push_back(Operation(Bank, Bank_Kind::Project));
  EXPECT_EQ(Configuration_Images(Job), QStringList{Bank});
  Job.Job_Settings.Read_Back_Job = true;
  EXPECT_TRUE(Configuration_Images(Job).isEmpty());
}

TEST_F(Configuration_Copies_Test, Each_Device_Gets_A_Copy_With_Its_Address_And_The_Copies_Go_With_The_Run) {
  const QByteArray Image = Sample_Image();
  const QString Bank = Write(QStringLiteral("bank.bin"), Image);
  const QString Firmware = Write(QStringLiteral("QF-5120.sim"), QByteArray(4096, '\x11'));
  std::vector<TJob> Jobs(2);
  const QStringList Devices{QStringLiteral("127.0.0.10"), QStringLiteral("127.0.0.11")};
  for (std::size_t D = 0; D < Jobs.size(); ++D) {
    Jobs[D].Job_Settings.IP_Address_Dev = Devices[static_cast<qsizetype>(D)];
    Jobs[D].Read_Back_Tag = Devices[static_cast<qsizetype>(D)];
    Jobs[D].Operation_List = {Operation(Firmware, Bank_Kind::Firmware), Operation(Bank, Bank_Kind::Project)};
  }
  QString Copy_Folder;
  {
    TConfiguration_Copies Copies;
    QString Error;
    Table_Resolver Resolver{};
    THost_Names Names(Resolver);
    ASSERT_TRUE(Copies.Make(Jobs, Names, Error)) << Error.toStdString();
    for (std::size_t D = 0; D < Jobs.size(); ++D) {
      const TOperation &Firmware_Op = Jobs[D].Operation_List[0];
      const TOperation &Bank_Op = Jobs[D].Operation_List[1];
      EXPECT_EQ(Firmware_Op.FileName_Bank, Firmware);
      EXPECT_NE(Bank_Op.FileName_Bank, Bank);
      QFile Copy(Bank_Op.FileName_Bank);
      ASSERT_TRUE(Copy.open(QIODevice::ReadOnly));
      EXPECT_EQ(Copy.readAll(), With_Address(Image, {127, 0, 0, static_cast<std::uint8_t>(10 + D)}));
      EXPECT_EQ(QFileInfo(Bank_Op.FileName_Bank).fileName(), QStringLiteral("bank.bin"));
      EXPECT_EQ(Jobs[D].Configuration_Address, Devices[static_cast<qsizetype>(D)]);
      // The read-back stays beside the job's own image, per device.
      EXPECT_EQ(Read_Back_Path_For(Image_Named_In_Job(Bank_Op), Jobs[D].Read_Back_Tag),
                Dir.filePath(QStringLiteral("BankReadBack_") + Devices[static_cast<qsizetype>(D)] +
                             QStringLiteral(".brb")));
      Copy_Folder = QFileInfo(Bank_Op.FileName_Bank).absolutePath();
    }
  }
  EXPECT_FALSE(QDir(Copy_Folder).exists());
  // The job's own image is untouched.
  QFile Original(Bank);
  ASSERT_TRUE(Original.open(QIODevice::ReadOnly));
  EXPECT_EQ(Original.readAll(), Image);
}

// A device named by a host name holds the address the name gave; a name
// that gives none is left to the run; one that gives no device address
// stops the copies.
TEST_F(Configuration_Copies_Test, A_Named_Device_Holds_The_Address_Its_Name_Gives) {
  const QByteArray Image = Sample_Image();
  const QString Bank = Write(QStringLiteral("bank.bin"), Image);
  Table_Resolver Resolver{{"bench-7.local", {"127.0.0.7"}}, {"all-hosts", {"224.0.0.1"}}};
  THost_Names Names(Resolver);
  std::vector<TJob> Jobs(2);
  Jobs[0].Job_Settings.IP_Address_Dev = QStringLiteral("bench-7.local");
  Jobs[1].Job_Settings.IP_Address_Dev = QStringLiteral("bench-gone.local");
  for (TJob &J : Jobs)
    J.Operation_List = {Operation(Bank, Bank_Kind::Project)};
  TConfiguration_Copies Copies;
  QString Error;
  ASSERT_TRUE(Copies.Make(Jobs, Names, Error)) << Error.toStdString();
  QFile Copy(Jobs[0].Operation_List[0].FileName_Bank);
  ASSERT_TRUE(Copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(Copy.readAll(), With_Address(Image, {127, 0, 0, 7}));
  EXPECT_EQ(Jobs[1].Operation_List[0].FileName_Bank, Bank);

  std::vector<TJob> Multicast(1);
  Multicast[0].Job_Settings.IP_Address_Dev = QStringLiteral("all-hosts");
  Multicast[0].Operation_List = {Operation(Bank, Bank_Kind::Project)};
  TConfiguration_Copies Refused;
  EXPECT_FALSE(Refused.Make(Multicast, Names, Error));
  EXPECT_EQ(Error, QStringLiteral("all-hosts is no IPv4 address that a configuration image can hold"));
}

}  // namespace
