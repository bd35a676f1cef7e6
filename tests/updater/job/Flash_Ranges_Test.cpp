#include "updater/job/Flash_Ranges.h"

#include "updater/job/Job_Reader.h"
#include "updater/job/Job_Text_Builder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

namespace J = Job_Text;

class Flash_Ranges_Test : public ::testing::Test {
protected:
  QString Image(const char *Name, int Size) {
    const QString Path = Dir.filePath(QString::fromLatin1(Name));
    QFile F(Path);
    EXPECT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(QByteArray(Size, '\x5A'));
    return Path;
  }

  static TJob Job_Of(const QString &Xml) {
    const TJob_Read_Result R = Read_Job_Bytes(Xml.toUtf8(), QStringLiteral("job.xml"));
    EXPECT_EQ(R.Outcome, TJob_Outcome::Read) << (R.Error ? R.Error->Text().toStdString() : std::string());
    return R.Job.value_or(TJob());
  }

  // An operation of the image at Start, run for the protection values Enabled.
  static QString Op(const QString &File, const char *Start, const char *Enabled = "") {
    return J::Operation(File, QString::fromLatin1(Start), "1", {}, {{"Ope_Protection_Enabled", Enabled}});
  }

  QTemporaryDir Dir;
};

// The fault of the field: a firmware from 0x8000 longer than 393,216 bytes
// reaches the configuration bank at 0x68000.
TEST_F(Flash_Ranges_Test, A_Firmware_Reaching_The_Configuration_Bank_Is_Refused) {
  const QString Firmware = Image("QF-5120.sim", 393'216 + 1);
  const QString Bank = Image("bank.bin", 2560);
  const TJob Job = Job_Of(J::Job(Op(Firmware, "0x8000") + Op(Bank, "0x68000")));
  const std::vector<TFlash_Conflict> Conflicts = Flash_Conflicts(Job);
  ASSERT_EQ(Conflicts.size(), 1u);
  EXPECT_EQ(Conflicts[0].Text(), "main list: the images of operations 1 and 2 overlap in flash at 0x68000..0x68000");
  const std::optional<QStringList> Refusal = Start_Refusal(Job);
  ASSERT_TRUE(Refusal);
  EXPECT_TRUE(Refusal->front().startsWith("The job is not started")) << Refusal->front().toStdString();
  EXPECT_EQ(Refusal->mid(1), QStringList{Conflicts[0].Text()});

  // Fenrik's layout, a firmware that ends exactly at the bank, runs.
  const QString Fits = Image("fits.sim", 393'216);
  EXPECT_FALSE(Start_Refusal(Job_Of(J::Job(Op(Fits, "0x8000") + Op(Bank, "0x68000")))));
}

// A firmware long enough to reach its own CSS record at 0x78100 is verified
// whole and then changed by the record: the run would end OK with a
// firmware that is no longer the file.
TEST_F(Flash_Ranges_Test, A_Record_Inside_An_Image_Is_Refused) {
  const QString Long = Image("long.sim", 0x78100 - 0x8000 + 1);
  const auto With_CSS = [](const QString &File, const char *Start) {
    return J::Operation(File, QString::fromLatin1(Start), "1", {},
                        {{"Ope_Write_CSS", "1"}, {"Ope_Address_CSS", "0x78100"}, {"Ope_Protection_Enabled", ""}});
  };
  // The protection address out of the way, so that only the record speaks.
  const TJob Job = Job_Of(J::Job(With_CSS(Long, "0x8000"), {}, {{"Address_Protection", "0xF00000"}}));
  const std::vector<TFlash_Conflict> Conflicts = Flash_Conflicts(Job);
  ASSERT_EQ(Conflicts.size(), 1u);
  EXPECT_EQ(Conflicts[0].Text(), "main list: the CSS record of operation 1 at 0x78100 lands inside the image of operation 1");
  EXPECT_TRUE(Start_Refusal(Job));

  // One byte shorter, the image ends right before the record.
  const QString Fits = Image("fits.sim", 0x78100 - 0x8000);
  EXPECT_TRUE(Flash_Conflicts(Job_Of(J::Job(With_CSS(Fits, "0x8000"), {}, {{"Address_Protection", "0xF00000"}}))).empty());
}

TEST_F(Flash_Ranges_Test, The_Filled_Last_Block_Counts_Only_When_It_Comes_Later) {
  const QString Small = Image("small.bin", 0x10);
  // Earlier 0x1000..0x100F; the later one starts in the zeros of its last
  // block, which it then writes over: harmless.
  EXPECT_TRUE(Flash_Conflicts(Job_Of(J::Job(Op(Small, "0x1000") + Op(Small, "0x1010")))).empty());
  // The other way round the later image's zeros land on the earlier image.
  const std::vector<TFlash_Conflict> Conflicts = Flash_Conflicts(Job_Of(J::Job(Op(Small, "0x1010") + Op(Small, "0x1000"))));
  ASSERT_EQ(Conflicts.size(), 1u);
  EXPECT_EQ(Conflicts[0].Range, (TFlash_Range{0x1010, 0x1020}));
  EXPECT_TRUE(Conflicts[0].Filling_Only);
  EXPECT_EQ(Conflicts[0].Text(), "main list: the images of operations 1 and 2 overlap in flash at 0x1010..0x101F "
                                 "(where operation 2 fills its last block with zeros)");
}

TEST_F(Flash_Ranges_Test, Only_Operations_That_Can_Run_Together_Conflict) {
  const QString A = Image("a.bin", 0x100);
  const auto Count = [](const TJob &Job) { return Flash_Conflicts(Job).size(); };
  // The job accepts 0x1E0 only (Job_Text's Protections).
  EXPECT_EQ(Count(Job_Of(J::Job(Op(A, "0x1000", "480") + Op(A, "0x1000")))), 1u);
  EXPECT_EQ(Count(Job_Of(J::Job(Op(A, "0x1000", "480, 7") + Op(A, "0x1000", "7, 480")))), 1u);
  // Images for two device variants: never both on one device.
  EXPECT_EQ(Count(Job_Of(J::Job(Op(A, "0x1000", "5") + Op(A, "0x1000", "480"),
                                {}, {{"Protections", "<P>5</P><P>480</P>"}}))),
            0u);
  // Enabled for a value the job does not accept: it never runs.
  EXPECT_EQ(Count(Job_Of(J::Job(Op(A, "0x1000", "7") + Op(A, "0x1000")))), 0u);
  // A missing image is the engine's to report.
  EXPECT_EQ(Count(Job_Of(J::Job(Op(Dir.filePath("none"), "0x1000") + Op(A, "0x1000")))), 0u);
}

TEST_F(Flash_Ranges_Test, An_Image_Over_A_Protection_Address_Of_Its_List_Is_Refused) {
  const QString A = Image("a.bin", 0x100);
  const TJob Job = Job_Of(J::Job(
      Op(A, "0x77F01") + Op(A, "0x7EF01"), {}, {},
      QStringLiteral("<Address_Protection_Sec>0x7F000</Address_Protection_Sec>"
                     "<STM32><Address_Protection>0x7800</Address_Protection><Operations>%1</Operations></STM32>")
          .arg(Op(A, "0x7701"))));
  QStringList Texts;
  for (const TFlash_Conflict &C : Flash_Conflicts(Job))
    Texts << C.Text();
  EXPECT_EQ(Texts.join(u'\n').toStdString(),
            "main list: the image of operation 1 covers the protection address 0x78000\n"
            "main list: the image of operation 2 covers the protection address 0x7F000\n"
            "STM32 section: the image of operation 1 covers the protection address 0x7800");
  // An image ending at 0x77EFF is filled up to 0x77FFF and leaves 0x78000
  // whole; one byte later its filling reaches it.
  EXPECT_TRUE(Flash_Conflicts(Job_Of(J::Job(Op(A, "0x77E00")))).empty());
  EXPECT_EQ(Flash_Conflicts(Job_Of(J::Job(Op(A, "0x77E01")))).size(), 1u);
}

TEST_F(Flash_Ranges_Test, A_Read_Back_Job_Writes_No_Image) {
  const QString Existing = Image("readback.brb", 0x80000);
  EXPECT_FALSE(Start_Refusal(Job_Of(J::Job({}, {}, {},
                                           "<Read_Back_PLC_Bank>1</Read_Back_PLC_Bank><FileName_Read_Back_PLC_Bank>" +
                                               Existing + "</FileName_Read_Back_PLC_Bank>"))));
}

}  // namespace
