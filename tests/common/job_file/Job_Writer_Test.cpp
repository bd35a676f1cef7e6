/*
 * Checks the XML job built from a TFenrik_Job, first as bytes from Job_Document and then as a file
 * from Save_Job_File. Job_Of makes the input, Parse turns the bytes back into a document, and
 * Children_Of flattens an element into name and text pairs that are compared with lists written
 * out by hand. One test reads the same job through TJob_Element_Reader instead, so writer and
 * reader have to agree on names and number forms. The file tests share a temporary folder and
 * check that a refused save leaves what was there before.
 */
#include "common/job_file/Job_Writer.h"

#include "common/job_file/Job_Grammar.h"
#include "common/text/Xml_Reading.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

namespace {

using Element_Texts = std::vector<std::pair<std::string, std::string>>;

// The expected image paths below are these folders plus "/QF-5120.sim" and "/bin/bank.bin", so a
// change here has to be made in both branches of the #ifdef too. The space in "Hall A" has to come
// through unescaped.
const QString Master_Dir = QStringLiteral("/opt/ql5120/MASTER");
const QString Conf_Dir = QStringLiteral("/opt/ql5120/PROJECTS/Hall A");
// The job names the images in the system's own form: Uplinda on Windows
// reads, and a user sees, backslashes.
#ifdef _WIN32
const std::string Firmware_File = "\\opt\\ql5120\\MASTER\\QF-5120.sim";
const std::string Bank_File = "\\opt\\ql5120\\PROJECTS\\Hall A\\bin\\bank.bin";
#else
const std::string Firmware_File = "/opt/ql5120/MASTER/QF-5120.sim";
const std::string Bank_File = "/opt/ql5120/PROJECTS/Hall A/bin/bank.bin";
#endif

// The operations as the update wizard's job is documented, written out in full.
Element_Texts Firmware_Operation(bool Read_Back, bool Conf_Follows) {
  // The order of the pairs counts, because the lists are compared as vectors. An empty string
  // stands for an element that is present but empty, not for a missing one. Ope_GoToApp_After is
  // "0" when a configuration operation follows, so that the application is started once, after the
  // last operation.
  return {{"Ope_Protection_Enabled", ""},
          {"Ope_GoToBoot_Before", "0"},
          {"Ope_GoToApp_Before", "0"},
          {"Ope_IP_Address", ""},
          {"Ope_Port", "2008"},
          {"Ope_Port_Sec", "2007"},
          {"Ope_Erase_Memory", "0"},
          {"Ope_FileName", Firmware_File},
          {"Ope_Start_Address", "0x8000"},
          {"Ope_Memory_Type", "0"},
          {"Ope_Bank_Type", "1"},
          {"Ope_Read_Back", Read_Back ? "1" : "0"},
          {"Ope_Write_CSS", "1"},
          {"Ope_Address_CSS", "0x78100"},
          {"Ope_Command_CSS", "0x0B"},
          {"Ope_Write_Internal_Data", "0"},
          {"Ope_WID_Address", "0x78200"},
          {"Ope_WID_Command", "0x0B"},
          {"Ope_WID_Data", ""},
          {"Ope_GoToApp_After", Conf_Follows ? "0" : "1"}};
}

Element_Texts Conf_Operation(bool Read_Back) {
  // Differs from the firmware operation in the file, start address, bank type, Ope_Write_CSS and
  // Ope_Address_CSS. It needs no flag for a following operation: it comes last whenever it is
  // present, so Ope_GoToApp_After stays "1".
  return {{"Ope_Protection_Enabled", ""},
          {"Ope_GoToBoot_Before", "0"},
          {"Ope_GoToApp_Before", "0"},
          {"Ope_IP_Address", ""},
          {"Ope_Port", "2008"},
          {"Ope_Port_Sec", "2007"},
          {"Ope_Erase_Memory", "0"},
          {"Ope_FileName", Bank_File},
          {"Ope_Start_Address", "0x68000"},
          {"Ope_Memory_Type", "0"},
          {"Ope_Bank_Type", "2"},
          {"Ope_Read_Back", Read_Back ? "1" : "0"},
          {"Ope_Write_CSS", "0"},
          {"Ope_Address_CSS", "0x50100"},
          {"Ope_Command_CSS", "0x0B"},
          {"Ope_Write_Internal_Data", "0"},
          {"Ope_WID_Address", "0x78200"},
          {"Ope_WID_Command", "0x0B"},
          {"Ope_WID_Data", ""},
          {"Ope_GoToApp_After", "1"}};
}

// Every child element in order with its text; a child that cannot give a
// text shows as "<no text>".
Element_Texts Children_Of(const QDomNode &Parent) {
  Element_Texts Out;
  for (QDomNode N = Parent.firstChild(); !N.isNull(); N = N.nextSibling()) {
    // A node that is no element, such as stray text or a comment, fails the test here but is still
    // added, so the comparison in the caller shows where it stands.
    EXPECT_TRUE(N.isElement()) << "node " << N.nodeName().toStdString();
    Out.emplace_back(N.nodeName().toStdString(),
                     Element_Text(N).value_or(QStringLiteral("<no text>")).toStdString());
  }
  return Out;
}

// Uses EXPECT because gtest's ASSERT macros work only in functions that return void. After a
// failed load the caller still gets a document, so it has to check the root itself.
QDomDocument Parse(const QByteArray &Bytes) {
  const Xml_Load_Result Loaded = Load_Xml_Bytes(Bytes);
  EXPECT_TRUE(Loaded.Ok) << Loaded.Error_Message.toStdString();
  return Loaded.Document;
}

// Four bools in a row are easy to swap: first the two images to write, firmware then
// configuration, then their read-back flags in the same order.
TFenrik_Job Job_Of(bool Firmware, bool Conf, bool Read_Firm, bool Read_Conf) {
  TFenrik_Job Job;
  Job.IP_Address_Dev = QStringLiteral("192.168.2.205");
  Job.CB_Firmware = Firmware;
  Job.CB_Conf = Conf;
  Job.CB_Read_Firm = Read_Firm;
  Job.CB_Read_Conf = Read_Conf;
  Job.Master_Dir = Master_Dir;
  Job.Active_Conf_Dir = Conf_Dir;
  return Job;
}

TEST(Job_Document, Writes_Every_Element_In_Order_For_Every_Choice) {
  for (int Choice = 0; Choice < 16; ++Choice) {
    // Each bit of Choice is one check box. Choice 5 is binary 0101: firmware and its read-back are
    // on, configuration and its read-back are off, so one operation is expected, with
    // Ope_Read_Back "1" and Ope_GoToApp_After "1".
    const bool Firmware = Choice & 1, Conf = Choice & 2, Read_Firm = Choice & 4, Read_Conf = Choice & 8;
    SCOPED_TRACE(testing::Message() << "firmware " << Firmware << ", conf " << Conf << ", read firmware "
                                    << Read_Firm << ", read conf " << Read_Conf);
    const QByteArray Bytes = Job_Document(Job_Of(Firmware, Conf, Read_Firm, Read_Conf));
    // The reader takes the first node as the root: nothing may come before it.
    EXPECT_TRUE(Bytes.startsWith("<Uplinda>")) << Bytes.left(40).toStdString();

    const QDomDocument Document = Parse(Bytes);
    const QDomNode Root = Xml_Root(Document);
    // The checks below walk down from the root, so without one the test ends here, and the
    // remaining choices are not tried.
    ASSERT_TRUE(Root.isElement());
    EXPECT_EQ(Root.nodeName(), QStringLiteral("Uplinda"));
    EXPECT_TRUE(Root.nextSibling().isNull());
    // Protections holds child elements and so shows as "<no text>". Operations does the same once
    // an image is chosen; with none it is an empty element, whose text is "".
    EXPECT_EQ(Children_Of(Root), (Element_Texts{{"Version", "1000"},
                                                {"Title", "Brantel - QL-5120 Uplinda"},
                                                {"IP_Address_Dev", "192.168.2.205"},
                                                {"Application_Port", "10000"},
                                                {"Boot_Port", "2008"},
                                                {"Boot_Port_Sec", "2007"},
                                                {"Address_Protection", "0x78000"},
                                                {"Protections", "<no text>"},
                                                {"Operations", Firmware || Conf ? "<no text>" : ""}}));
    EXPECT_EQ(Children_Of(Find_Child(Root, QStringLiteral("Protections"))),
              (Element_Texts{{"Protection", "0x1E0"}}));

    std::vector<Element_Texts> Expected;
    // Firmware has to come before configuration. The read-back flags alone add nothing: for Choice
    // 12, with both of them on and no image, the expected list is empty.
    if (Firmware)
      Expected.push_back(Firmware_Operation(Read_Firm, Conf));
    if (Conf)
      Expected.push_back(Conf_Operation(Read_Conf));
    const QDomElement Operations = Find_Child(Root, QStringLiteral("Operations"));
    std::vector<Element_Texts> Written;
    for (QDomNode N = Operations.firstChild(); !N.isNull(); N = N.nextSibling()) {
      EXPECT_EQ(N.nodeName(), QStringLiteral("Operation"));
      Written.push_back(Children_Of(N));
    }
    EXPECT_EQ(Written, Expected);
  }
}

TEST(Job_Document, Writes_Empty_Elements_Without_Text) {
  const QByteArray Bytes = Job_Document(Job_Of(true, true, false, false));
  // Looks at the raw bytes, since a parsed document no longer tells <a/> from <a></a>. The count
  // is 2 because each of the two operations has its own empty element.
  EXPECT_EQ(Bytes.count("<Ope_Protection_Enabled/>"), 2);
  EXPECT_EQ(Bytes.count("<Ope_IP_Address/>"), 2);
  EXPECT_EQ(Bytes.count("<Ope_WID_Data/>"), 2);
  EXPECT_TRUE(Job_Document(Job_Of(false, false, true, true)).contains("<Operations/>"));
  TFenrik_Job No_Address = Job_Of(true, false, false, false);
  No_Address.IP_Address_Dev.clear();
  EXPECT_TRUE(Job_Document(No_Address).contains("<IP_Address_Dev/>"));
}

// The updater's grammar reads the job as the wizard means it.
TEST(Job_Document, Reads_Back_Through_The_Job_Grammar) {
  // Only the firmware is read back here, so the two operations differ in Ope_Read_Back and a
  // mix-up of the two flags would show.
  const QDomDocument Document = Parse(Job_Document(Job_Of(true, true, true, false)));
  const QDomNode Root = Xml_Root(Document);
  TJob_Element_Reader Job(Root);
  EXPECT_EQ(Job.Read(Job_Row::Version), 1000);
  EXPECT_EQ(Job.Read(Job_Row::Title), QStringLiteral("Brantel - QL-5120 Uplinda"));
  EXPECT_EQ(Job.Read(Job_Row::Application_Port), 10000);
  EXPECT_EQ(Job.Read(Job_Row::Boot_Port), 2008);
  EXPECT_EQ(Job.Read(Job_Row::Boot_Port_Sec), 2007);
  EXPECT_EQ(Job.Read(Job_Row::Address_Protection), 0x78000);
  // The job has no such element, as the full list in the first test shows, so -1 is what the
  // reader gives for an absent one. The two flags read below are absent as well and come out
  // false.
  EXPECT_EQ(Job.Read(Job_Row::Address_Protection_Sec), -1);
  // The address after the start is not written either, so the second argument, the address just
  // read from IP_Address_Dev, is what comes back.
  EXPECT_EQ(Job.Address(Job_Row::IP_Address_Dev_After_Start, Job.Address(Job_Row::IP_Address_Dev)),
            QStringLiteral("192.168.2.205"));
  EXPECT_FALSE(Job.Read(Job_Row::Change_Parameters_In_Struct_2k));
  EXPECT_FALSE(Job.Read(Job_Row::Read_Back_PLC_Bank));
  // The job writes this as hexadecimal text: 0x1E0 is 256 + 224 = 480.
  EXPECT_EQ(Job.Protections(), Job_Int_List{480});
  const std::vector<QDomElement> Operations = Operation_Elements(Job.Container(QStringLiteral("Operations")));
  // One check after the reads covers them together, because the reader holds on to its error. The
  // message is evaluated only when the check fails, so Error() is not dereferenced on a good run.
  ASSERT_FALSE(Job.Failed()) << Job.Error()->Text().toStdString();
  // Has to be an ASSERT: the loop below uses the operation's index in Expected, which has two
  // rows.
  ASSERT_EQ(Operations.size(), 2u);

  const struct {
    std::int64_t Start;
    std::uint8_t Bank_Type;
    bool Read_Back, Write_CSS, GoToApp_After;
    std::int32_t Address_CSS;
  } Expected[] = {{0x8000, 1, true, true, false, 0x78100}, {0x68000, 2, false, false, true, 0x50100}};
  for (std::size_t I = 0; I < Operations.size(); ++I) {
    SCOPED_TRACE(I);
    // A new reader for each operation keeps their errors apart, so the Failed() check at the end
    // of the pass speaks for this operation alone.
    TJob_Element_Reader Op(Operations[I]);
    EXPECT_TRUE(Op.Read(Job_Row::Ope_Protection_Enabled).empty());
    EXPECT_FALSE(Op.Read(Job_Row::Ope_GoToBoot_Before));
    EXPECT_FALSE(Op.Read(Job_Row::Ope_GoToApp_Before));
    EXPECT_EQ(Op.Read(Job_Row::Ope_IP_Address), QString());
    EXPECT_EQ(Op.Read(Job_Row::Ope_Port), 2008);
    EXPECT_EQ(Op.Read(Job_Row::Ope_Port_Sec), 2007);
    EXPECT_EQ(Op.Read(Job_Row::Ope_Start_Address), Expected[I].Start);
    EXPECT_EQ(Op.Read(Job_Row::Ope_Memory_Type), 0);
    EXPECT_EQ(Op.Read(Job_Row::Ope_Bank_Type), Expected[I].Bank_Type);
    EXPECT_EQ(Op.Read(Job_Row::Ope_Read_Back), Expected[I].Read_Back);
    EXPECT_EQ(Op.Read(Job_Row::Ope_Write_CSS), Expected[I].Write_CSS);
    EXPECT_EQ(Op.Read(Job_Row::Ope_Address_CSS), Expected[I].Address_CSS);
    EXPECT_EQ(Op.Read(Job_Row::Ope_Command_CSS), 11);
    EXPECT_FALSE(Op.Read(Job_Row::Ope_Write_Internal_Data));
    EXPECT_EQ(Op.Read(Job_Row::Ope_WID_Address), 0x78200);
    EXPECT_EQ(Op.Read(Job_Row::Ope_WID_Command), 11);
    EXPECT_TRUE(Op.Read(Job_Row::Ope_WID_Data).empty());
    EXPECT_EQ(Op.Read(Job_Row::Ope_GoToApp_After), Expected[I].GoToApp_After);
    EXPECT_FALSE(Op.Failed()) << Op.Error()->Text().toStdString();
  }
}

TEST(Job_Document, Carries_The_Typed_Address_As_It_Stands) {
  // The address is not checked or trimmed on its way into the job. Four boxes are joined with
  // three dots even when some are empty: " 192", "168 ", "" and "x" give " 192.168 ..x", and four
  // empty boxes would give "...".
  for (const QString &Typed :
       {Join_Address_Boxes(QStringLiteral(" 192"), QStringLiteral("168 "), QString(), QStringLiteral("x")),
        QStringLiteral("<b>&amp;.\"'.\u00e9\u65e5.\r\n\t"), QStringLiteral("...")}) {
    SCOPED_TRACE(Typed.toStdString());
    TFenrik_Job Job = Job_Of(true, false, false, false);
    Job.IP_Address_Dev = Typed;
    const QDomDocument Document = Parse(Job_Document(Job));
    // An XML parser turns a plain carriage return and line feed into a line feed alone, so the
    // "\r" in the second text survives only if the writer escapes it. The markup characters and
    // the ready-made "&amp;" must likewise come back literally.
    EXPECT_EQ(Element_Text(Find_Child(Xml_Root(Document), QStringLiteral("IP_Address_Dev"))), Typed);
  }
  EXPECT_EQ(
      Join_Address_Boxes(QStringLiteral(" 192"), QStringLiteral("168 "), QString(), QStringLiteral("x")),
      QStringLiteral(" 192.168 ..x"));
}

TEST(Job_Document, Joins_The_Image_Paths_With_The_Folders) {
  EXPECT_EQ(Firmware_Image_Path(QStringLiteral("/opt/ql/MASTER")),
            QStringLiteral("/opt/ql/MASTER/QF-5120.sim"));
  // A folder that already ends in a slash must not get a second one. These functions keep forward
  // slashes; the system's own form appears only in the job.
  EXPECT_EQ(Firmware_Image_Path(QStringLiteral("/opt/ql/MASTER/")),
            QStringLiteral("/opt/ql/MASTER/QF-5120.sim"));
  EXPECT_EQ(Configuration_Image_Path(QStringLiteral("/opt/ql/PROJECTS/Hall A")),
            QStringLiteral("/opt/ql/PROJECTS/Hall A/bin/bank.bin"));
  EXPECT_EQ(Configuration_Image_Path(QStringLiteral("rel/conf")), QStringLiteral("rel/conf/bin/bank.bin"));
}

// gtest builds a new fixture for each test, so every test starts with its own empty folder, which
// QTemporaryDir removes afterwards.
class Save_Job_File_Test : public ::testing::Test {
protected:
  // Returns the path so that a test can create the file and name it in one step. The bytes are on
  // disk by then, because QFile closes itself when it goes out of scope.
  QString Write_Old(const QString &Path, const QByteArray &Bytes) {
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly)) << Path.toStdString();
    File.write(Bytes);
    return Path;
  }

  static QByteArray Contents(const QString &Path) {
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << Path.toStdString();
    return File.readAll();
  }

  QTemporaryDir Dir;
  const QByteArray Old_Job = "<Uplinda><IP_Address_Dev>old</IP_Address_Dev></Uplinda>";
};

TEST_F(Save_Job_File_Test, Replaces_The_Whole_Old_File) {
  // The old file is padded to more than 100000 bytes, far longer than the new job. If it were
  // overwritten without being cut, its tail would remain and the comparison with Job_Document
  // would fail.
  const QString Path =
      Write_Old(Dir.filePath(QStringLiteral("Uplinda.xml")), QByteArray(100000, ' ') + Old_Job);
  const TFenrik_Job Job = Job_Of(true, true, false, true);
  const TSave_Result Saved = Save_Job_File(Path, Job);
  ASSERT_TRUE(Saved.Ok) << Saved.Error.toStdString();
  EXPECT_TRUE(Saved.Error.isEmpty());
  EXPECT_EQ(Contents(Path), Job_Document(Job));
}

TEST_F(Save_Job_File_Test, Keeps_Non_Ascii_Paths_Through_Writing_And_Reading) {
  const QString Program_Dir = Dir.filePath(QStringLiteral("Pr\u00fcfst\u00e4nde \u65e5\u672c \U0001F600"));
  // Only the program folder is created. MASTER and PROJECTS below it do not exist, and the save is
  // still expected to succeed: a job may name images that are not there.
  ASSERT_TRUE(QDir().mkpath(Program_Dir));
  TFenrik_Job Job = Job_Of(true, true, false, false);
  Job.Master_Dir = Program_Dir + QStringLiteral("/MASTER");
  Job.Active_Conf_Dir = Program_Dir + QStringLiteral("/PROJECTS/B\u00fchne \u00bd \u0141\u00f3d\u017a");
  const QString Path = Program_Dir + QStringLiteral("/Uplinda.xml");
  const TSave_Result Saved = Save_Job_File(Path, Job);
  ASSERT_TRUE(Saved.Ok) << Saved.Error.toStdString();

  const Xml_Load_Result Loaded = Load_Xml_File(Path);
  ASSERT_TRUE(Loaded.Ok) << Loaded.Describe(Path).toStdString();
  const std::vector<QDomElement> Operations =
      Operation_Elements(Find_Child(Xml_Root(Loaded.Document), QStringLiteral("Operations")));
  ASSERT_EQ(Operations.size(), 2u);
  EXPECT_EQ(Read_Row(Operations[0], Job_Row::Ope_FileName).Value(),
            QDir::toNativeSeparators(Job.Master_Dir + QStringLiteral("/QF-5120.sim")));
  EXPECT_EQ(Read_Row(Operations[1], Job_Row::Ope_FileName).Value(),
            QDir::toNativeSeparators(Job.Active_Conf_Dir + QStringLiteral("/bin/bank.bin")));
}

TEST_F(Save_Job_File_Test, Reports_A_Missing_Folder) {
  const QString Path = Dir.filePath(QStringLiteral("no such folder/Uplinda.xml"));
  const TSave_Result Saved = Save_Job_File(Path, Job_Of(true, false, false, false));
  EXPECT_FALSE(Saved.Ok);
  EXPECT_TRUE(Saved.Error.startsWith(QDir::toNativeSeparators(Path) + QStringLiteral(": ")))
      << Saved.Error.toStdString();
  // The 2 stands for ": ". Path.size() fits although the message holds the native form, since
  // changing separators swaps one character for another and keeps the length.
  EXPECT_GT(Saved.Error.size(), Path.size() + 2);  // the system's reason follows
  EXPECT_FALSE(QFile::exists(Path));
}

TEST_F(Save_Job_File_Test, Reports_A_Folder_In_Place_Of_The_File) {
  const QString Path = Dir.filePath(QStringLiteral("Uplinda.xml"));
  ASSERT_TRUE(QDir().mkdir(Path));
  const TSave_Result Saved = Save_Job_File(Path, Job_Of(true, true, false, false));
  EXPECT_FALSE(Saved.Ok);
  EXPECT_TRUE(Saved.Error.contains(QDir::toNativeSeparators(Path))) << Saved.Error.toStdString();
  EXPECT_TRUE(QFileInfo(Path).isDir());
}

TEST_F(Save_Job_File_Test, Refuses_A_Read_Only_File_And_Leaves_It_Whole) {
  const QString Path = Write_Old(Dir.filePath(QStringLiteral("Uplinda.xml")), Old_Job);
  // Read permission stays, so that Contents can still open the file afterwards and compare it.
  ASSERT_TRUE(QFile::setPermissions(Path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
  const TSave_Result Saved = Save_Job_File(Path, Job_Of(true, true, true, true));
  EXPECT_FALSE(Saved.Ok);
  EXPECT_EQ(Saved.Error, QDir::toNativeSeparators(Path) + QStringLiteral(": the file is read-only"));
  EXPECT_EQ(Contents(Path), Old_Job);
}

// Takes the job by value and changes the copy, so the base jobs of the test below stay as they are
// for the next case. Field selects which QString member is replaced.
TFenrik_Job With(TFenrik_Job Job, QString TFenrik_Job::*Field, const QString &Text) {
  Job.*Field = Text;
  return Job;
}

// XML cannot carry such characters at all: a job holding one would be
// written and then refused by the updater as a whole.
TEST_F(Save_Job_File_Test, Refuses_A_Text_That_Xml_Cannot_Carry) {
  const QString Path = Write_Old(Dir.filePath(QStringLiteral("Uplinda.xml")), Old_Job);
  const TFenrik_Job Firmware = Job_Of(true, false, false, false);
  const TFenrik_Job Conf = Job_Of(false, true, false, false);
  // Each bad text sits in a member that its job really writes: Master_Dir is tried with a firmware
  // job, Active_Conf_Dir with a configuration job. The error has to name the element and the code
  // point in four hexadecimal digits. 0xD800 followed by "x" is half a surrogate pair and so no
  // character.
  const struct {
    const char *What;
    TFenrik_Job Job;
    const char *Element;
    const char *Code;
  } Cases[] = {
      {"address", With(Firmware, &TFenrik_Job::IP_Address_Dev, QStringLiteral("192.168.2.\x01")),
       "IP_Address_Dev", "U+0001"},
      {"master", With(Firmware, &TFenrik_Job::Master_Dir, QStringLiteral("/a\x1b/b")), "Ope_FileName",
       "U+001B"},
      {"conf", With(Conf, &TFenrik_Job::Active_Conf_Dir, QString(QChar(0xFFFE))), "Ope_FileName", "U+FFFE"},
      {"lone surrogate", With(Conf, &TFenrik_Job::Active_Conf_Dir, QString(QChar(0xD800)) + u'x'),
       "Ope_FileName", "U+D800"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.What);
    const TSave_Result Saved = Save_Job_File(Path, Case.Job);
    EXPECT_FALSE(Saved.Ok);
    EXPECT_TRUE(Saved.Error.contains(QString::fromLatin1(Case.Element))) << Saved.Error.toStdString();
    EXPECT_TRUE(Saved.Error.contains(QString::fromLatin1(Case.Code))) << Saved.Error.toStdString();
    // The cases share one file, so each relies on the one before having left it alone. The save
    // that succeeds comes after the loop because it replaces the old job.
    EXPECT_EQ(Contents(Path), Old_Job);
  }
  // A folder the job does not name may hold anything.
  EXPECT_TRUE(Save_Job_File(Path, With(Firmware, &TFenrik_Job::Active_Conf_Dir, QStringLiteral("\x01"))).Ok);
}

}  // namespace
