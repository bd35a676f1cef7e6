#include "updater/job/Flash_Ranges.h"

#include "updater/job/Job_Reader.h"
#include "updater/job/Job_Text_Builder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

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

// A record that lands inside an image is written where the job says: the
// later of the two writes holds the flash there, and the sentence says which.
TEST_F(Flash_Ranges_Test, A_Record_Inside_An_Image_Is_Named_Not_Refused) {
  const QString Long = Image("long.sim", 0x78100 - 0x8000 + 1);
  const auto With_CSS = [](const QString &File, const char *Start) {
    return J::Operation(File, QString::fromLatin1(Start), "1", {},
                        {{"Ope_Write_CSS", "1"}, {"Ope_Address_CSS", "0x78100"}, {"Ope_Protection_Enabled", ""}});
  };
  // The protection address out of the way, so that only the record speaks.
  const J::TElements Far_Protection{{"Address_Protection", "0xF00000"}};
  const TJob Own = Job_Of(J::Job(With_CSS(Long, "0x8000"), {}, Far_Protection));
  const QString Own_Text = "main list: the CSS record of operation 1 at 0x78100 lands inside the image of operation 1; "
                           "the record is written after the image, so the device keeps the record there, not the "
                           "image's bytes";
  EXPECT_EQ(Flash_Conflicts(Own).size(), 1u);
  EXPECT_FALSE(Start_Refusal(Own));
  EXPECT_EQ(Start_Warnings(Own), QStringList{Own_Text});

  // An earlier operation's record under a later image: the image wins.
  const QString Small = Image("small.bin", 0x200);
  const TJob Later_Image = Job_Of(J::Job(With_CSS(Small, "0x1000") + Op(Small, "0x78000"), {}, Far_Protection));
  EXPECT_FALSE(Start_Refusal(Later_Image));
  EXPECT_EQ(Start_Warnings(Later_Image),
            QStringList{"main list: the CSS record of operation 1 at 0x78100 lands inside the image of operation 2; "
                        "the image is written after the record, so the device keeps the image's bytes there, not the "
                        "record"});

  // One byte shorter, the image ends right before the record.
  const QString Fits = Image("fits.sim", 0x78100 - 0x8000);
  EXPECT_TRUE(Flash_Conflicts(Job_Of(J::Job(With_CSS(Fits, "0x8000"), {}, Far_Protection))).empty());
}

// Fenrik's firmware-only job with a firmware of more than 448 KiB: it runs
// across the protection address 0x78000 and its own CSS record, and is
// written so. With the configuration at 0x68000 beside it, only the overlap
// with the configuration refuses the start.
TEST_F(Flash_Ranges_Test, A_Firmware_Across_The_Protection_Address_Runs_And_Only_An_Overlap_Refuses) {
  const QString Firmware = Image("QF-5120.sim", 448 * 1024 + 0x200);
  const QString Bank = Image("bank.bin", 2560);
  const QString Firmware_Op = J::Operation(Firmware, "0x8000", "1", {},
                                           {{"Ope_Write_CSS", "1"}, {"Ope_Address_CSS", "0x78100"}});
  const QStringList Warnings{
      "main list: the image of operation 1 covers the protection address 0x78000 and is written there: the device's "
      "protection value is then what the image writes at that address",
      "main list: the CSS record of operation 1 at 0x78100 lands inside the image of operation 1; the record is "
      "written after the image, so the device keeps the record there, not the image's bytes"};

  const TJob Alone = Job_Of(J::Job(Firmware_Op));
  EXPECT_FALSE(Start_Refusal(Alone));
  EXPECT_EQ(Start_Warnings(Alone), Warnings);

  const TJob With_Bank = Job_Of(J::Job(Firmware_Op + Op(Bank, "0x68000")));
  const std::optional<QStringList> Refusal = Start_Refusal(With_Bank);
  ASSERT_TRUE(Refusal);
  EXPECT_EQ(Refusal->mid(1), QStringList{"main list: the images of operations 1 and 2 overlap in flash at "
                                         "0x68000..0x689FF"});
  EXPECT_EQ(Start_Warnings(With_Bank), Warnings);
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

TEST_F(Flash_Ranges_Test, An_Image_Over_A_Protection_Address_Of_Its_List_Is_Named_Not_Refused) {
  const QString A = Image("a.bin", 0x100);
  const TJob Job = Job_Of(J::Job(
      Op(A, "0x77F01") + Op(A, "0x7EF01"), {}, {},
      QStringLiteral("<Address_Protection_Sec>0x7F000</Address_Protection_Sec>"
                     "<STM32><Address_Protection>0x8020000</Address_Protection><Operations>%1</Operations></STM32>")
          .arg(Op(A, "0x8020000"))));
  const QString Tail = QStringLiteral(" and is written there: the device's protection value is then what the image "
                                      "writes at that address");
  EXPECT_EQ(Start_Warnings(Job).join(u'\n').toStdString(),
            ("main list: the image of operation 1 covers the protection address 0x78000" + Tail + "\n" +
             "main list: the image of operation 2 covers the protection address 0x7F000" + Tail + "\n" +
             "STM32 section: the image of operation 1 covers the protection address 0x8020000" + Tail)
                .toStdString());
  EXPECT_FALSE(Start_Refusal(Job));
  // An image ending at 0x77EFF is filled up to 0x77FFF and leaves 0x78000
  // whole; one byte later its filling reaches it.
  EXPECT_TRUE(Flash_Conflicts(Job_Of(J::Job(Op(A, "0x77E00")))).empty());
  EXPECT_EQ(Flash_Conflicts(Job_Of(J::Job(Op(A, "0x77E01")))).size(), 1u);
}

// Images for different flashes never meet, whatever their addresses: another
// device, an IO expansion module behind the device, or the device address
// that an expansion operation moved for the rest of the run.
TEST_F(Flash_Ranges_Test, Only_Images_Into_The_Same_Flash_Overlap) {
  const QString A = Image("a.bin", 0x100);
  struct TCase {
    const char *Name;
    std::function<void(TJob &)> Change;  // applied to a job of two images at 0x1000
    std::size_t Conflicts;
  };
  const auto Op_IP = [](int Index, const char *Address) {
    return [=](TJob &J) { J.Operation_List[static_cast<std::size_t>(Index)].IP_Address = QString::fromLatin1(Address); };
  };
  const TCase Cases[] = {
      {"both to the job's device", [](TJob &) {}, 1},
      {"the second names the job's device", Op_IP(1, "127.0.0.2"), 1},
      {"the second to another device", Op_IP(1, "127.0.0.9"), 0},
      {"the second into module 3",
       [](TJob &J) {
         J.Operation_List[1].Expansion = true;
         J.Operation_List[1].Add_Expansion = 3;
       },
       0},
      {"both into module 3",
       [](TJob &J) {
         for (TOperation &O : J.Operation_List) {
           O.Expansion = true;
           O.Add_Expansion = 3;
         }
       },
       1},
      {"the device address moved between them",
       [](TJob &J) {
         TOperation Move;
         Move.Expansion = true;
         Move.Expansion_GoToBoot = true;
         Move.IP_Address = QStringLiteral("127.0.0.9");
         J.Operation_List.insert(J.Operation_List.begin() + 1, Move);
       },
       0},
  };
  for (const TCase &C : Cases) {
    TJob Job = Job_Of(J::Job(Op(A, "0x1000") + Op(A, "0x1000")));
    C.Change(Job);
    EXPECT_EQ(Flash_Conflicts(Job).size(), C.Conflicts) << C.Name;
  }
  // The protection value is the job's device's own: an image for another
  // flash over its address is nothing to it.
  TJob Other = Job_Of(J::Job(Op(A, "0x78000")));
  Other.Operation_List[0].IP_Address = QStringLiteral("127.0.0.9");
  EXPECT_TRUE(Flash_Conflicts(Other).empty());
}

TEST_F(Flash_Ranges_Test, A_Read_Back_Job_Writes_No_Image) {
  const QString Existing = Image("readback.brb", 0x80000);
  EXPECT_FALSE(Start_Refusal(Job_Of(J::Job({}, {}, {},
                                           "<Read_Back_PLC_Bank>1</Read_Back_PLC_Bank><FileName_Read_Back_PLC_Bank>" +
                                               Existing + "</FileName_Read_Back_PLC_Bank>"))));
}

}  // namespace
