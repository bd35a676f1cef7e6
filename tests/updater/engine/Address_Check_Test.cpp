// What the engine refuses once it knows the loader, before it writes
// anything of an operation: writes beyond the loader's addresses, and
// images that are no regular file. And what it keeps of a loader of another
// model that answered the identification.

#include "Engine_Test_Support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <future>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

class Address_Check : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

  QString Image_File(const QString &Name, qsizetype Size) {
    const QString Path = Dir.filePath(Name);
    EXPECT_TRUE(Write_File(Path, Random_Image(Size, 3)));
    return Path;
  }

  static std::vector<TSent_Request> Block_Writes(const TEngine_Harness &H) { return Sent_Where(H, Is_Block_Write); }

  QTemporaryDir Dir;
};

// A classic loader would take the image at 0x1070000 for 0x070000: the run
// ends with the firmware line in Error, and the flash there stays erased.
TEST_F(Address_Check, An_Image_Beyond_24_Bits_Is_Refused_Before_A_Block_Goes_Out) {
  TJob Job = Configurator_Job(Image_File("QF-5120.sim", 1000), {}, true, false);
  Job.Operation_List[0].StartAddress_Bank = 0x1070000;
  TEngine_Harness H(Job, {});
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(H.Engine->Status().Status_Init, Init_Code::OK);
  EXPECT_EQ(H.Engine->Status().Status_Firmware, Bank_Code::Error);
  EXPECT_TRUE(Block_Writes(H).empty());
  EXPECT_EQ(H.Device.Read_Flash(0x70000, 1024), QByteArray(1024, '\xFF'));
  const QString Refusal = H.Engine->Refusal();
  EXPECT_TRUE(Refusal.startsWith("operation 1 of the main list writes beyond") &&
              Refusal.contains("the image at 0x1070000..0x10703FF lies beyond the 24-bit addresses"))
      << Refusal.toStdString();
}

// The record comes after the image: refused with the operation, before the
// image, and the operation before it is written whole.
TEST_F(Address_Check, A_Record_Beyond_The_Loader_Stops_Its_Operation_But_Not_The_One_Before) {
  const QString Bank = Image_File("bank.bin", static_cast<qsizetype>(Configuration_Size));
  TJob Job = Configurator_Job(Image_File("QF-5120.sim", 1000), Bank, false, false);
  TOperation &Configuration = Job.Operation_List[1];
  Configuration.Write_Internal_Data = true;
  Configuration.WID_Address = 0x1078300;
  Configuration.WID_Data = {1, 2};
  TEngine_Harness H(Job, {});
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(H.Engine->Status().Status_Firmware, Bank_Code::OK);
  EXPECT_EQ(H.Engine->Status().Status_Project, Bank_Code::Error);
  EXPECT_EQ(H.Device.Read_Flash(Firmware_Start, 1000), Read_File(Job.Operation_List[0].FileName_Bank));
  EXPECT_TRUE(Sent_Where(H, [](const TSent_Request &R) { return Is_Block_Write(R) && Address_Of(R.Bytes) >= Configuration_Start; }).empty());
  EXPECT_TRUE(H.Engine->Refusal().contains("operation 2 of the main list")) << H.Engine->Refusal().toStdString();
  EXPECT_TRUE(H.Engine->Refusal().contains("the internal data record at 0x1078300..0x1078301"));
}

#ifndef _WIN32

// A device streams without end and a FIFO waits for a writer in open: both
// end the operation with "file not found" at once, naming what they are.
TEST_F(Address_Check, An_Image_That_Is_No_Regular_File_Is_Never_Opened) {
  const QString Fifo = Dir.filePath("QF-5120.sim");
  ASSERT_EQ(::mkfifo(QFile::encodeName(Fifo).constData(), 0600), 0);
  struct TCase {
    QString File;
    const char *Kind;
  };
  for (const TCase &C : {TCase{QStringLiteral("/dev/zero"), "is a character device, not a regular file"},
                         TCase{Fifo, "is a FIFO (named pipe), not a regular file"},
                         TCase{Dir.path(), "is a folder, not a regular file"}}) {
    SCOPED_TRACE(C.File.toStdString());
    TEngine_Harness H(Configurator_Job(C.File, {}, false, false), {});
    // Bounded: an engine stuck in open() is let go by a writer and fails.
    std::future<bool> Ended = std::async(std::launch::async, [&H] { return H.Run(); });
    if (Ended.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the engine waits in open()";
      ::close(::open(QFile::encodeName(Fifo).constData(), O_WRONLY));
    }
    ASSERT_TRUE(Ended.get());
    EXPECT_EQ(H.Engine->Status().Status_Firmware, Bank_Code::File_Not_Found);
    EXPECT_TRUE(Block_Writes(H).empty());
    EXPECT_EQ(H.Engine->Refusal().toStdString(),
              ("the image file " + C.File + " " + C.Kind).toStdString());
  }
}

#endif

// The engine ignores a loader of a family the job has no section for, as
// if it had not answered, but keeps what it was for the end of the run.
TEST_F(Address_Check, A_Loader_Of_Another_Model_Is_Ignored_But_Remembered) {
  struct TCase {
    QByteArray Loader;
    std::int32_t Init;
    std::optional<TLoader_Kind> Foreign;
  };
  for (const TCase &C : {TCase{"ESP32", Init_Code::Device_Not_Found, TLoader_Kind::ESP32},
                         TCase{"IMXRT", Init_Code::Device_Not_Found, TLoader_Kind::IMXRT},
                         TCase{"MK64", Init_Code::OK, std::nullopt}}) {
    SCOPED_TRACE(C.Loader.toStdString());
    TDevice_Options Options;
    Options.Loader_Name = C.Loader;
    TEngine_Harness H(Configurator_Job({}, {}, false, false), Options);
    ASSERT_TRUE(H.Run());
    EXPECT_EQ(H.Engine->Status().Status_Init, C.Init);
    EXPECT_EQ(H.Engine->Foreign_Loader(), C.Foreign);
    EXPECT_EQ(H.Engine->Loader_Identified(), !C.Foreign);
  }
}

}  // namespace
