// Writing an image in text blocks, reading it back, comparing, and the CSS
// and WID records: the try rule, the checksum, padding, progress, the
// read-back file and its name after a mismatch, and the file failures.

#include "Engine_Test_Support.h"

#include "support/Full_Disk.h"
#include "updater/engine/Image_Store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <map>
#include <thread>
#include <vector>

namespace {

constexpr std::int64_t Block = 256;

QByteArray Little_Endian(std::uint32_t Value) {
  QByteArray Bytes(4, '\0');
  qToLittleEndian(Value, Bytes.data());
  return Bytes;
}

std::uint32_t Sum_Of(const QByteArray &Bytes) {
  std::uint32_t Sum = 0;
  for (const char B : Bytes)
    Sum += static_cast<std::uint8_t>(B);
  return Sum;
}

class Text_Transfer : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

  // A firmware-only job over an image of Size bytes.
  TJob Firmware_Job(qsizetype Size, bool Read_Back, quint32 Seed = 1) {
    Image = Random_Image(Size, Seed);
    Image_File = Dir.filePath("QF-5120.sim");
    EXPECT_TRUE(Write_File(Image_File, Image));
    return Configurator_Job(Image_File, {}, Read_Back, false);
  }
  QString Read_Back_File() const { return Dir.filePath("BankReadBack.brb"); }
  QString Kept_File() const { return Dir.filePath("QF-5120.sim_BankReadBack.brb"); }

  static std::vector<TSent_Request> Writes_At(const TEngine_Harness &H, std::int64_t Address) {
    return Sent_Where(H, [Address](const TSent_Request &R) { return Is_Block_Write(R) && Address_Of(R.Bytes) == Address; });
  }

  QTemporaryDir Dir;
  QByteArray Image;
  QString Image_File;
};

// The engines of a run share each image, opened once: each reads its own
// blocks at its own place however their transfers interleave, and a device
// that starts after the file is gone from its folder still gets it whole.
TEST_F(Text_Transfer, Engines_Share_One_Opened_Image) {
  const TJob Job = Firmware_Job(10 * Block + 17, false);
  TImage_Store Images;
  TEngine_Harness First(Job, {}, TEngine_Harness::Default_Start_Ms, {}, &Images);
  TEngine_Harness Second(Job, {}, TEngine_Harness::Default_Start_Ms, {}, &Images);
  const auto Writes = [](const TEngine_Harness &H) {
    return Sent_Where(H, [](const TSent_Request &R) { return Is_Block_Write(R); }).size();
  };
  // The first engine opens the image and writes three blocks.
  First.Run_Until([&] { return Writes(First) == 3; });
  ASSERT_EQ(Writes(First), 3u);
#ifndef _WIN32
  ASSERT_TRUE(QFile::remove(Image_File));
#endif
  for (int Round = 0; Round < 100 && (First.Engine->NotExit || Second.Engine->NotExit || Round == 0); ++Round) {
    const std::size_t Second_Had = Writes(Second);
    Second.Run_Until([&] { return Writes(Second) > Second_Had + 1; });
    const std::size_t First_Had = Writes(First);
    First.Run_Until([&] { return Writes(First) > First_Had; });
  }
  for (TEngine_Harness *H : {&First, &Second}) {
    EXPECT_FALSE(H->Engine->NotExit);
    EXPECT_EQ(H->Reports.back().Status_Firmware, Bank_Code::OK);
    EXPECT_EQ(H->Device.Read_Flash(0x8000, Image.size()), Image);
  }
}

// Engines on several threads read one opened image at once, each at its
// own places: every read gets the bytes of its own offset, and a read over
// the end gets what is left; an image of the usual size from memory, a
// larger one from its file.
TEST(Shared_Image, Threads_Read_At_Their_Own_Places) {
  for (const qsizetype Size : {qsizetype{65'536 + 37}, qsizetype{TImage::Most_In_Memory + 4'099}}) {
    SCOPED_TRACE(Size);
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("image.bin"));
    QByteArray Bytes(Size, Qt::Uninitialized);
    for (qsizetype I = 0; I < Bytes.size(); ++I)
      Bytes[I] = static_cast<char>((I * 131 + I / 256) & 0xFF);
    {
      QFile File(Path);
      ASSERT_TRUE(File.open(QIODevice::WriteOnly));
      ASSERT_EQ(File.write(Bytes), Bytes.size());
    }
    TImage_Store Images;
    QString Why;
    const std::shared_ptr<const TImage> Image = Images.Open(Path, Why);
    ASSERT_TRUE(Image) << Why.toStdString();
    EXPECT_EQ(Image->Size(), Bytes.size());
    // The reads go over the image's last 64 KiB.
    const std::int64_t From = Bytes.size() - 65'536;
    constexpr int Threads = 8;
    constexpr std::int64_t Read = 200;
    std::atomic<int> Wrong{0};
    std::vector<std::thread> Readers;
    for (int T = 0; T < Threads; ++T)
      Readers.emplace_back([&, T] {
        char Data[Read];
        for (int Round = 0; Round < 20; ++Round)
          for (std::int64_t Offset = From + T * 97 + Round; Offset < Bytes.size(); Offset += 1'013) {
            const std::int64_t Expected = std::min<std::int64_t>(Read, Bytes.size() - Offset);
            if (Image->Read_At(Offset, Data, Read) != Expected ||
                QByteArrayView(Data, Expected) != QByteArrayView(Bytes).sliced(Offset, Expected))
              ++Wrong;
          }
      });
    for (std::thread &R : Readers)
      R.join();
    EXPECT_EQ(Wrong.load(), 0);
    char Past[4];
    EXPECT_EQ(Image->Read_At(Bytes.size(), Past, sizeof Past), 0);
  }
}

// An image is the file as it was when the run opened it: a file rewritten
// while the run goes on gives no device a mixture of the two.
TEST(Shared_Image, Is_The_File_As_Opened) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("image.bin"));
  const auto Write = [&](const QByteArray &Bytes) {
    QFile File(Path);
    return File.open(QIODevice::WriteOnly | QIODevice::Truncate) && File.write(Bytes) == Bytes.size();
  };
  const QByteArray First(3'000, 'A');
  ASSERT_TRUE(Write(First));
  TImage_Store Images;
  QString Why;
  const std::shared_ptr<const TImage> Image = Images.Open(Path, Why);
  ASSERT_TRUE(Image) << Why.toStdString();
  ASSERT_TRUE(Write(QByteArray(1'000, 'B')));
  EXPECT_EQ(Image->Size(), First.size());
  char Data[256];
  EXPECT_EQ(Image->Read_At(2'048, Data, sizeof Data), 256);
  EXPECT_EQ(QByteArrayView(Data, 256), QByteArrayView(First).sliced(2'048, 256));
  EXPECT_EQ(Images.Open(Path, Why), Image);
}

// Scripted outcomes for the writes at some addresses, one character per
// try: E the reply is lost, N a negative reply, O the device's own reply.
void Script_Writes(TEngine_Harness &H, std::map<std::int64_t, std::deque<char>> Outcomes) {
  H.Reply_Script = [Outcomes = std::move(Outcomes)](const TSent_Request &R, QByteArray &Reply) mutable {
    if (!Is_Block_Write(R))
      return true;
    const auto Found = Outcomes.find(Address_Of(R.Bytes));
    if (Found == Outcomes.end() || Found->second.empty())
      return true;
    const char Outcome = Found->second.front();
    Found->second.pop_front();
    if (Outcome == 'N')
      Reply = "NO";
    return Outcome != 'E';
  };
}

TEST_F(Text_Transfer, Try_Rule) {
  struct Case {
    const char *Name;
    std::map<std::int64_t, std::deque<char>> Outcomes;
    std::size_t Sends_Of_Second_Block;
    bool Fails;
  };
  const std::deque<char> Six_Expiries(6, 'E');
  const std::deque<char> Hundred_And_One_Negatives(101, 'N');
  std::deque<char> Five_Expiries_Then_OK(5, 'E');
  Five_Expiries_Then_OK.push_back('O');
  std::deque<char> Up_To_The_Limit(4, 'E');  // 80 ...
  Up_To_The_Limit.insert(Up_To_The_Limit.end(), 20, 'N');  // ... + 20 = 100, still going
  Up_To_The_Limit.push_back('O');
  std::deque<char> Five_Expiries_Then_Negative(5, 'E');
  Five_Expiries_Then_Negative.push_back('N');
  const Case Cases[] = {
      {"six expiries", {{0x8100, Six_Expiries}}, 6, true},
      {"101 negative replies", {{0x8100, Hundred_And_One_Negatives}}, 101, true},
      {"five expiries, then O.K.", {{0x8100, Five_Expiries_Then_OK}}, 6, false},
      {"exactly 100", {{0x8100, Up_To_The_Limit}}, 25, false},
      {"five expiries and a negative", {{0x8100, Five_Expiries_Then_Negative}}, 6, true},
      // the count starts again after every acknowledged block
      {"five expiries on two blocks", {{0x8100, Five_Expiries_Then_OK}, {0x8200, Five_Expiries_Then_OK}}, 6, false},
  };
  for (const Case &C : Cases) {
    TEngine_Harness H(Firmware_Job(1000, false), {});
    Script_Writes(H, C.Outcomes);
    ASSERT_TRUE(H.Run()) << C.Name;
    const std::vector<TSent_Request> Second = Writes_At(H, 0x8100);
    ASSERT_EQ(Second.size(), C.Sends_Of_Second_Block) << C.Name;
    for (const TSent_Request &R : Second)
      EXPECT_EQ(R.Bytes, Second[0].Bytes) << C.Name << ": a resent block goes out unchanged";
    EXPECT_EQ(H.Engine->Status().Status_Firmware, C.Fails ? Bank_Code::Error : Bank_Code::OK) << C.Name;
    EXPECT_EQ(H.Reports.back().Status_Firmware, H.Engine->Status().Status_Firmware) << C.Name << ": reported";
    EXPECT_FALSE(H.Engine->Holds_File()) << C.Name;
    if (C.Fails) {
      EXPECT_EQ(H.Sent.back().Bytes, Second.back().Bytes) << C.Name << ": nothing after the failure";
    }
  }
}

TEST_F(Text_Transfer, Expiries_Come_After_The_Reply_Timeout) {
  TEngine_Harness H(Firmware_Job(1000, false), {});
  H.Max_Step_Ms = 1;
  Script_Writes(H, {{0x8100, std::deque<char>(6, 'E')}});
  ASSERT_TRUE(H.Run());
  const std::vector<TSent_Request> Second = Writes_At(H, 0x8100);
  ASSERT_EQ(Second.size(), 6u);
  for (std::size_t I = 1; I < Second.size(); ++I)
    EXPECT_EQ(Second[I].Time_Ms - Second[I - 1].Time_Ms, 3001);
  EXPECT_EQ(H.Time.Now, Second.back().Time_Ms + 3001);
}

// The checksum counts each block once, however often it is sent.
TEST_F(Text_Transfer, Resent_Block_Is_Not_Counted_Twice) {
  TEngine_Harness H(Firmware_Job(1000, false), {});
  Script_Writes(H, {{0x8100, {'N', 'E', 'N', 'O'}}});
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(Writes_At(H, 0x8100).size(), 4u);
  EXPECT_EQ(H.Device.Read_Flash(0x78100, 12),
            Little_Endian(0x8000) + Little_Endian(0x8000 + 1000) + Little_Endian(Sum_Of(Image)));
}

TEST_F(Text_Transfer, Image_Of_1000_Bytes) {
  TEngine_Harness H(Firmware_Job(1000, true), {});
  ASSERT_TRUE(H.Run());
  const std::vector<TSent_Request> Blocks = Sent_Where(H, [](const TSent_Request &R) { return Is_Block_Write(R); });
  ASSERT_EQ(Blocks.size(), 4u);
  // The last block: 232 bytes of the file and 24 zeros.
  QByteArray Last = Image.mid(768) + QByteArray(24, '\0');
  EXPECT_EQ(Blocks[3].Bytes.mid(14, 512), Last.toHex().toUpper());
  EXPECT_EQ(H.Device.Read_Flash(0x8000 + 1000, 24), QByteArray(24, '\0'));
  // Progress after each block, the last past 100, during the write and
  // again during the read-back.
  std::vector<std::int32_t> Progress;
  for (std::size_t I = 1; I < H.Reports.size(); ++I)
    if (H.Reports[I].Progress_Value != H.Reports[I - 1].Progress_Value)
      Progress.push_back(H.Reports[I].Progress_Value);
  EXPECT_EQ(Progress, (std::vector<std::int32_t>{26, 51, 77, 102, 0, 26, 51, 77, 102}));
  EXPECT_EQ(Sent_Where(H, Is_Read).size(), 4u);
  // The padding read back is not compared; the matching file is removed.
  EXPECT_EQ(H.Engine->Status().Status_Firmware, Bank_Code::OK);
  EXPECT_FALSE(QFile::exists(Read_Back_File()));
  EXPECT_EQ(H.Device.Read_Flash(0x78100, 12),
            Little_Endian(0x8000) + Little_Endian(0x8000 + 1000) + Little_Endian(Sum_Of(Image)));
}

TEST_F(Text_Transfer, Image_Of_No_Bytes) {
  TEngine_Harness H(Firmware_Job(0, true), {});
  ASSERT_TRUE(H.Run());
  EXPECT_TRUE(Sent_Where(H, [](const TSent_Request &R) { return Is_Block_Write(R) || Is_Read(R); }).empty());
  EXPECT_EQ(H.Engine->Status().Status_Firmware, Bank_Code::OK);
  EXPECT_FALSE(QFile::exists(Read_Back_File()));
  // The CSS record of an empty image: start = end, checksum 0.
  EXPECT_EQ(H.Device.Read_Flash(0x78100, 12), Little_Endian(0x8000) + Little_Endian(0x8000) + Little_Endian(0));
}

TEST_F(Text_Transfer, Compare_Mismatch_Keeps_The_Read_Back) {
  const TJob J = Firmware_Job(1000, true);
  {
    TDevice_Options Options;
    Options.Corrupt_Read_Address = 0x8000 + 500;
    TEngine_Harness H(J, Options);
    ASSERT_TRUE(H.Run());
    EXPECT_EQ(H.Reports.back().Status_Firmware, Bank_Code::Error_After_Read);
    EXPECT_TRUE(Sent_Where(H, [](const TSent_Request &R) { return Address_Of(R.Bytes) == 0x78100; }).empty())
        << "no CSS record after a failed compare";
    EXPECT_FALSE(QFile::exists(Read_Back_File()));
    const QByteArray Kept = Read_File(Kept_File());
    ASSERT_EQ(Kept.size(), 1024);
    EXPECT_NE(Kept.left(1000), Image);
  }
  const QByteArray First_Kept = Read_File(Kept_File());
  {
    // A second failing run cannot take the name: its file keeps its own.
    TDevice_Options Options;
    Options.Corrupt_Read_Address = 0x8000 + 10;
    TEngine_Harness H(J, Options);
    ASSERT_TRUE(H.Run());
    EXPECT_EQ(H.Reports.back().Status_Firmware, Bank_Code::Error_After_Read);
    EXPECT_TRUE(QFile::exists(Read_Back_File()));
    EXPECT_EQ(Read_File(Kept_File()), First_Kept);
    EXPECT_NE(Read_File(Read_Back_File()), First_Kept);
  }
}

TEST_F(Text_Transfer, Image_That_Cannot_Be_Opened) {
  for (const bool Folder : {false, true}) {
    TJob J = Firmware_Job(1000, false);
    const QString Missing = Dir.filePath(Folder ? "folder.sim" : "missing.sim");
    if (Folder) {
      ASSERT_TRUE(QDir(Dir.path()).mkpath("folder.sim"));
    }
    J.Operation_List[0].FileName_Bank = Missing;
    TEngine_Harness H(J, {});
    ASSERT_TRUE(H.Run());
    EXPECT_EQ(H.Reports.back(), (TStatus_Report{Init_Code::OK, Bank_Code::File_Not_Found, Bank_Code::Not_Used, 0}));
    EXPECT_TRUE(Sent_Where(H, [](const TSent_Request &R) { return Is_Block_Write(R); }).empty());
  }
}

TEST_F(Text_Transfer, Read_Back_File_That_Cannot_Be_Created) {
  for (const bool Folder : {false, true}) {
    QTemporaryDir Here;
    ASSERT_TRUE(Here.isValid());
    TJob J = Firmware_Job(1000, true);
    const QString Image_Here = Here.filePath("QF-5120.sim");
    ASSERT_TRUE(QFile::copy(Image_File, Image_Here));
    J.Operation_List[0].FileName_Bank = Image_Here;
    const QString Old = Here.filePath("BankReadBack.brb");
    if (Folder) {
      ASSERT_TRUE(QDir(Here.path()).mkpath("BankReadBack.brb"));
    } else {
      ASSERT_TRUE(Write_File(Old, "old read-back"));
      ASSERT_TRUE(QFile::setPermissions(Old, QFileDevice::ReadOwner));
    }
    TEngine_Harness H(J, {});
    ASSERT_TRUE(H.Run());
    EXPECT_EQ(H.Reports.back().Status_Firmware, Bank_Code::Error) << Folder;
    EXPECT_TRUE(Sent_Where(H, Is_Read).empty());
    if (!Folder) {
      EXPECT_EQ(Read_File(Old), "old read-back");
    }
  }
}

// A device node where the read-back goes cannot be read again to compare:
// the read is refused with the reason, and the node is never removed.
TEST(Text_Transfer_Device_Node, In_Place_Of_The_Read_Back_File_Refuses_The_Read) {
  TFull_Disk Disk;
  if (!Disk.Skip_Reason.isEmpty())
    GTEST_SKIP() << Disk.Skip_Reason.toStdString();
  if (const QString Why = Disk.Make_Node("BankReadBack.brb", true, 1, 3); !Why.isEmpty())
    GTEST_SKIP() << Why.toStdString();
  const QString Image_File = Disk.Path("QF-5120.sim");
  ASSERT_TRUE(Write_File(Image_File, Random_Image(1000, 3)));
  TEngine_Harness H(Configurator_Job(Image_File, {}, true, false), {});
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(H.Engine->Status().Status_Firmware, Bank_Code::Error);
  EXPECT_TRUE(Sent_Where(H, Is_Read).empty());
  EXPECT_TRUE(H.Engine->File_Error().endsWith("BankReadBack.brb cannot be written: a device or FIFO "
                                                               "has this name, and what is read back must be read "
                                                               "again"))
      << H.Engine->File_Error().toStdString();
  EXPECT_EQ(TFull_Disk::Node_Kind(Disk.Path("BankReadBack.brb")), 'c');
}

TEST_F(Text_Transfer, Short_Read_Reply_Pauses_Before_The_Retry) {
  TEngine_Harness H(Firmware_Job(1000, true), {});
  bool Cut = false;
  H.Reply_Script = [&Cut](const TSent_Request &R, QByteArray &Reply) {
    if (Is_Read(R) && Address_Of(R.Bytes) == 0x8000 && !Cut) {
      Cut = true;
      Reply.truncate(511);
    }
    return true;
  };
  // A valid-looking reply arriving during the pause is dropped.
  bool Injected = false;
  H.On_Send = [this, &Injected](TEngine_Harness &Harness, const TSent_Request &R) {
    if (!Injected && Is_Read(R) && Address_Of(R.Bytes) == 0x8000) {
      Injected = true;
      Harness.Deliver_At(R.Time_Ms + 20, Image.left(256).toHex().toUpper(), QHostAddress(Test_Device_Address));
    }
  };
  ASSERT_TRUE(H.Run());
  const std::vector<TSent_Request> First =
      Sent_Where(H, [](const TSent_Request &R) { return Is_Read(R) && Address_Of(R.Bytes) == 0x8000; });
  // The datagram dropped in the pause was one more than the reads sent, so
  // the run reads the image once more at its end before it is OK.
  ASSERT_GE(First.size(), 2u);
  EXPECT_EQ(First[1].Time_Ms - First[0].Time_Ms, 1 + 50);
  EXPECT_EQ(H.Engine->Status().Status_Firmware, Bank_Code::OK);
  EXPECT_EQ(H.Device.Read_Flash(0x8000, 1000), Image.left(1000));
}

TEST_F(Text_Transfer, Internal_Data_Record) {
  TJob J = Firmware_Job(1000, false);
  TOperation &O = J.Operation_List[0];
  O.Write_Internal_Data = true;
  O.WID_Address = 0x78300;
  O.WID_Data = {16, 200};
  TEngine_Harness H(J, {});
  ASSERT_TRUE(H.Run());
  const QByteArray WID = QByteArray("00"       // memory type
                                    "078300"   // the record's address
                                    "0B"       // the job's WID command
                                    "0002"     // two bytes
                                    "10C8"     // 16, 200
                                    "D8");     // check byte: 0x10 XOR 0xC8
  EXPECT_EQ(Sent_Where(H, [&WID](const TSent_Request &R) { return R.Bytes == WID; }).size(), 1u);
  EXPECT_EQ(H.Device.Read_Flash(0x78300, 2), QByteArray::fromHex("10C8"));
}

// A record that fails after the image was reported OK turns the line to
// Error: the run must not end looking like a success.
TEST_F(Text_Transfer, Record_Failure_After_The_Image) {
  struct Case {
    const char *Name;
    QByteArray Prefix;
    bool Lost;
    std::size_t Sends;
  };
  // Memory type, address, command, length of the record.
  const QByteArray CSS_Head = QByteArray("00" "078100" "0B" "000C");
  const QByteArray WID_Head = QByteArray("00" "078300" "0B" "0002");
  const Case Cases[] = {
      {"CSS lost", CSS_Head, true, 6},
      {"CSS refused", CSS_Head, false, 101},
      {"WID lost", WID_Head, true, 6},
  };
  for (const Case &C : Cases) {
    TJob J = Firmware_Job(1000, false);
    J.Operation_List[0].Write_Internal_Data = true;
    J.Operation_List[0].WID_Address = 0x78300;
    J.Operation_List[0].WID_Data = {1, 2};
    TEngine_Harness H(J, {});
    H.Reply_Script = [&C](const TSent_Request &R, QByteArray &Reply) {
      if (!R.Bytes.startsWith(C.Prefix))
        return true;
      Reply = "NO";
      return !C.Lost;
    };
    ASSERT_TRUE(H.Run());
    EXPECT_EQ(Sent_Where(H, [&C](const TSent_Request &R) { return R.Bytes.startsWith(C.Prefix); }).size(), C.Sends)
        << C.Name;
    ASSERT_GE(H.Reports.size(), 2u);
    EXPECT_EQ(H.Reports[H.Reports.size() - 2].Status_Firmware, Bank_Code::OK) << C.Name;
    EXPECT_EQ(H.Reports.back().Status_Firmware, Bank_Code::Error) << C.Name;
  }
}

TEST(Progress_Percent, Rounds_Half_To_Even) {
  struct Case {
    std::int64_t Done, Total;
    std::int32_t Percent;
  };
  const Case Cases[] = {
      {256, 1000, 26}, {512, 1000, 51}, {768, 1000, 77}, {1024, 1000, 102},
      {1, 8, 12},   // 12.5
      {3, 8, 38},   // 37.5
      {5, 200, 2},  // 2.5
      {7, 200, 4},  // 3.5
      {0, 1000, 0}, {2560, 2560, 100},
      {0, 0, 100},  // nothing to transfer is complete
  };
  for (const Case &C : Cases)
    EXPECT_EQ(Progress_Percent(C.Done, C.Total), C.Percent) << C.Done << "/" << C.Total;
}

}  // namespace

namespace {

// A read-back that does not fit on the disk fails the operation when its
// buffered blocks are written at the end of the read; it never passes as
// read. Needs a small tmpfs of its own.
TEST(Text_Transfer_Full_Disk, Read_Back_That_Does_Not_Fit_Fails_The_Operation) {
  QTemporaryDir Mount_Point;
  ASSERT_TRUE(Mount_Point.isValid());
  const QByteArray Where = QFile::encodeName(Mount_Point.path());
  if (std::system(("mount -t tmpfs -o size=64k tmpfs '" + Where + "' 2>/dev/null").constData()) != 0)
    GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  struct Unmount {
    QByteArray At;
    ~Unmount() { [[maybe_unused]] const int R = std::system(("umount '" + At + "'").constData()); }
  } Unmount_Later{Where};

  const QDir Disk(Mount_Point.path());
  const QByteArray Image = Random_Image(16 * 1024, 8);
  ASSERT_TRUE(Write_File(Disk.filePath("QF-5120.sim"), Image));
  // Fill the disk up to less than the read-back needs.
  QFile Filler(Disk.filePath("filler"));
  ASSERT_TRUE(Filler.open(QIODevice::WriteOnly));
  const QByteArray Chunk(1024, 'x');
  while (Filler.write(Chunk) == Chunk.size() && Filler.flush()) {
  }
  Filler.close();
  ASSERT_TRUE(Filler.resize(Filler.size() - 8 * 1024));

  TEngine_Harness H(Configurator_Job(Disk.filePath("QF-5120.sim"), {}, true, false), {});
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(H.Device.Read_Flash(Firmware_Start, Image.size()), Image);
  EXPECT_EQ(H.Engine->Status().Status_Firmware, Bank_Code::Error);
}

}  // namespace
