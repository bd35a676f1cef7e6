/*
 * Checks the reading, writing and validation of ParGen.xml without a window. The same file is read
 * in two ways: as texts, which keep what the user typed even when it is wrong, and as numbers for
 * the builder, where each unusable element falls back by itself. The writer is tested for exact
 * bytes, for a round trip through the text reader and for leaving the old file whole on failure.
 * Controllo_Dati stands apart from all this: neither reading nor writing applies its limits, so
 * texts it would refuse can still be saved and loaded.
 */
#include "configurator/parameters/Par_Gen_File.h"

#include "configurator/language/String_Table.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <ostream>
#include <utility>
#include <vector>

// Readable failures: every field on one line.
void PrintTo(const TPar_Gen_Texts &T, std::ostream *Os) {
  // The texts are joined by bars, so an empty field or a stray blank can be seen between them.
  QStringList Parts;
  for (const QString &S : T.IP)
    Parts << S;
  for (const QString &S : T.SM)
    Parts << S;
  for (const QString &S : T.GAT)
    Parts << S;
  // The byte counts are cut to 20 characters because one test stores more than 100,000 of them in
  // NB_Output, which would flood the log.
  Parts << (T.EN_GAT ? "EN" : "no EN") << T.PORT << T.NB_Input.left(20) << T.NB_Output.left(20)
        << QString::number(T.DMX_DMX) << T.Num_Channels << T.Start_Channels;
  *Os << '[' << Parts.join(QStringLiteral("|")).toStdString() << ']';
}

// Both overloads stand outside the unnamed namespace because GoogleTest finds PrintTo through the
// namespace of the argument's type. Inside it they would not be found and failures would print raw
// bytes.
void PrintTo(const TPar_Gen_Values &V, std::ostream *Os) {
  *Os << "IP";
  for (int N : V.IP)
    *Os << ' ' << N;
  *Os << " SM";
  for (int N : V.SM)
    *Os << ' ' << N;
  *Os << " GAT";
  for (int N : V.GAT)
    *Os << ' ' << N;
  *Os << " DMX " << V.DMX_DMX << " channels " << V.Num_Channels << " start " << V.Start_Channels;
}

namespace {

using Element_Changes = std::map<QString, std::optional<QString>>;

// A hand-written file in element order; every value differs from its fallback.
const std::vector<std::pair<QString, QString>> Canonical_Elements{
    {"EtherNetIP_IP1", "10"},     {"EtherNetIP_IP2", "1"},       {"EtherNetIP_IP3", "2"},
    {"EtherNetIP_IP4", "3"},      {"EtherNetIP_SM1", "255"},     {"EtherNetIP_SM2", "254"},
    {"EtherNetIP_SM3", "0"},      {"EtherNetIP_SM4", "7"},       {"EtherNetIP_GAT1", "10"},
    {"EtherNetIP_GAT2", "1"},     {"EtherNetIP_GAT3", "2"},      {"EtherNetIP_GAT4", "254"},
    {"EtherNetIP_EN_GAT", "1"},   {"EtherNetIP_PORT", "44818"},  {"EtherNetIP_NB_Input", "12"},
    {"EtherNetIP_NB_Output", "34"}, {"DMX_DMX", "0"},            {"DMX_Num_Channels", "24"},
    {"DMX_Start_Channels", "10"},
};

// Escaping lets a case pass any text as content: <b> goes into the file as &lt;b&gt; and is not
// taken for an element. The two-argument arg() replaces both places in one pass, so a %1 inside
// the text is left alone.
QByteArray Element_Xml(const QString &Name, const QString &Text) {
  return QStringLiteral("<%1>%2</%1>").arg(Name, Text.toHtmlEscaped()).toUtf8();
}

// The canonical file with some elements replaced (a text) or left out (no text).
QByteArray Canonical_Body(const Element_Changes &Changes = {}) {
  // Puts the root tag on the first line and each element on a line of its own, which
  // Canonical_Inner relies on when it cuts lines out.
  QByteArray Body = "<Par_Gen>\n";
  for (const auto &[Name, Text] : Canonical_Elements) {
    // Three outcomes: a name not in the map keeps its canonical text, a text replaces it, and
    // nullopt drops the element. A name that is not canonical has no effect, so a misspelt key
    // would test the unchanged file.
    const auto Change = Changes.find(Name);
    if (Change == Changes.end())
      Body += "  " + Element_Xml(Name, Text) + "\n";
    else if (Change->second)
      Body += "  " + Element_Xml(Name, *Change->second) + "\n";
  }
  return Body + "</Par_Gen>\n<!--SW_VERSION = 1.001-->\n";
}

// Has to be kept in step with Canonical_Elements. PORT is not set because the default already is
// the 44818 of that file.
TPar_Gen_Texts Canonical_Texts() {
  TPar_Gen_Texts T;
  T.IP = {"10", "1", "2", "3"};
  T.SM = {"255", "254", "0", "7"};
  T.GAT = {"10", "1", "2", "254"};
  T.EN_GAT = true;
  T.NB_Input = "12";
  T.NB_Output = "34";
  T.DMX_DMX = DMX_Direction_In;
  T.Num_Channels = "24";
  T.Start_Channels = "10";
  return T;
}

// The same file as the builder sees it. The gateway flag has no entry here; a gateway that is
// switched off shows as four times 255 in GAT.
TPar_Gen_Values Canonical_Values() {
  TPar_Gen_Values V;
  V.IP = {10, 1, 2, 3};
  V.SM = {255, 254, 0, 7};
  V.GAT = {10, 1, 2, 254};
  V.DMX_DMX = DMX_Direction_In;
  V.Num_Channels = 24;
  V.Start_Channels = 10;
  return V;
}

// Every element fallen back: the gateway then reads as none.
TPar_Gen_Values Fallback_Values() {
  // The default values hold a gateway address, but a file without EN_GAT counts as one with the
  // gateway off, so GAT has to be set to 255 by hand.
  TPar_Gen_Values V;
  V.GAT = {255, 255, 255, 255};
  return V;
}

// Gives each test an empty folder. The file does not exist until Write() is called, which is the
// state the missing-file test needs.
class Par_Gen_File_Test : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

  QString Path() const { return Dir.filePath(Par_Gen_File_Name); }

  // Truncates the file, so cases that follow each other in a loop do not mix. The file is closed
  // on return, before a reader opens it.
  void Write(const QByteArray &Bytes) {
    QFile F(Path());
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
  }

  // Returns nothing for a file that cannot be opened as well as for an empty one, so compare it
  // with a text that is not empty.
  QByteArray Contents() const {
    QFile F(Path());
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
  }

  QTemporaryDir Dir;
};

TEST_F(Par_Gen_File_Test, Missing_File_Gives_The_No_File_Values_And_Tells_The_Builder) {
  // The text reader hides the absence of the file: it hands out the defaults with no error, ready
  // to be shown.
  const TPar_Gen_Text_Read Texts = Read_Par_Gen_Texts(Path());
  ASSERT_TRUE(Texts.Texts);
  const TPar_Gen_Texts &T = *Texts.Texts;
  EXPECT_EQ(T.IP, (TOctet_Texts{"192", "168", "0", "5"}));
  EXPECT_EQ(T.SM, (TOctet_Texts{"255", "255", "255", "0"}));
  EXPECT_EQ(T.GAT, (TOctet_Texts{"192", "168", "0", "1"}));
  EXPECT_FALSE(T.EN_GAT);
  EXPECT_EQ(T.PORT, "44818");
  EXPECT_EQ(T.NB_Input, "496");
  EXPECT_EQ(T.NB_Output, "496");
  EXPECT_EQ(T.DMX_DMX, DMX_Direction_Out);
  EXPECT_EQ(T.Num_Channels, "496");
  EXPECT_EQ(T.Start_Channels, "1");
  EXPECT_TRUE(Texts.Error.isEmpty());

  // The builder keeps its own initial image instead of these fallbacks.
  const TPar_Gen_Value_Read Values = Read_Par_Gen_Values(Path());
  // The value reader keeps a missing file apart from both a loaded one and an error, and gives no
  // values at all.
  EXPECT_EQ(Values.Status, TPar_Gen_Read_Status::No_File);
  EXPECT_FALSE(Values.Values);
}

// One file body and the way its result departs from the canonical one. Expect edits both
// expectations in place, so a case only names what is different.
struct Read_Case {
  const char *Name;
  QByteArray Body;
  // Edits the expected results, which start as the canonical file's.
  std::function<void(TPar_Gen_Texts &, TPar_Gen_Values &)> Expect;
};

// Writes each body once and runs both readers over it. The cases where the two results differ are
// the ones to look at before changing either reader.
TEST_F(Par_Gen_File_Test, Both_Readers_Give_Each_Element_Its_Own_Fallback) {
  const auto Same = [](TPar_Gen_Texts &, TPar_Gen_Values &) {};
  const auto All_Fallbacks = [](TPar_Gen_Texts &T, TPar_Gen_Values &V) {
    T = TPar_Gen_Texts();
    V = Fallback_Values();
  };
  // Switching the gateway off clears only the flag on the text side, where the octets stay
  // visible. On the value side the address itself becomes 255.255.255.255.
  const auto No_Gateway = [](TPar_Gen_Texts &T, TPar_Gen_Values &V) {
    T.EN_GAT = false;
    V.GAT = {255, 255, 255, 255};
  };
  const QByteArray Canonical_Inner = Canonical_Body().split('\n').mid(1, 19).join('\n');
  // The name of the root is not checked, but its place is: a declaration or a comment in front of
  // it makes every element fall back, without an error. EN_GAT counts as on only for exactly "1",
  // so "true" and " 1" mean off.
  const Read_Case Cases[] = {
      {"canonical", Canonical_Body(), Same},
      {"shuffled with further elements",
       "<Par_Gen><DMX_Start_Channels>10</DMX_Start_Channels><Serial_Baud>9600</Serial_Baud>"
       "<EtherNetIP_GAT4>254</EtherNetIP_GAT4><EtherNetIP_GAT3>2</EtherNetIP_GAT3>"
       "<EtherNetIP_GAT2>1</EtherNetIP_GAT2><EtherNetIP_GAT1>10</EtherNetIP_GAT1>"
       "<DMX_Num_Channels>24</DMX_Num_Channels><DMX_DMX>0</DMX_DMX>"
       "<EtherNetIP_NB_Output>34</EtherNetIP_NB_Output><EtherNetIP_NB_Input>12</EtherNetIP_NB_Input>"
       "<EtherNetIP_PORT>44818</EtherNetIP_PORT><EtherNetIP_EN_GAT>1</EtherNetIP_EN_GAT>"
       "<EtherNetIP_SM4>7</EtherNetIP_SM4><EtherNetIP_SM3>0</EtherNetIP_SM3><Modbus><A>1</A></Modbus>"
       "<EtherNetIP_SM2>254</EtherNetIP_SM2><EtherNetIP_SM1>255</EtherNetIP_SM1>"
       "<EtherNetIP_IP4>3</EtherNetIP_IP4><EtherNetIP_IP3>2</EtherNetIP_IP3>"
       "<EtherNetIP_IP2>1</EtherNetIP_IP2><EtherNetIP_IP1>10</EtherNetIP_IP1></Par_Gen>",
       Same},
      {"root under another name", "<Other>" + Canonical_Inner + "</Other>", Same},
      {"no elements", "<Par_Gen/>", All_Fallbacks},
      {"declaration before the root", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + Canonical_Body(),
       All_Fallbacks},
      {"comment before the root", "<!--SW_VERSION = 1.001-->\n" + Canonical_Body(), All_Fallbacks},
      {"EN_GAT 0", Canonical_Body({{"EtherNetIP_EN_GAT", "0"}}), No_Gateway},
      {"EN_GAT true", Canonical_Body({{"EtherNetIP_EN_GAT", "true"}}), No_Gateway},
      {"EN_GAT with a blank", Canonical_Body({{"EtherNetIP_EN_GAT", " 1"}}), No_Gateway},
      {"EN_GAT empty", Canonical_Body({{"EtherNetIP_EN_GAT", ""}}), No_Gateway},
      {"EN_GAT missing", Canonical_Body({{"EtherNetIP_EN_GAT", std::nullopt}}), No_Gateway},
      {"port 502", Canonical_Body({{"EtherNetIP_PORT", "502"}}), Same},
      {"no DMX_DMX", Canonical_Body({{"DMX_DMX", std::nullopt}}),
       [](TPar_Gen_Texts &T, TPar_Gen_Values &V) { T.DMX_DMX = V.DMX_DMX = DMX_Direction_Out; }},
      {"DMX_DMX 5", Canonical_Body({{"DMX_DMX", "5"}}),
       [](TPar_Gen_Texts &T, TPar_Gen_Values &V) { T.DMX_DMX = V.DMX_DMX = 5; }},
      {"DMX_DMX not a number", Canonical_Body({{"DMX_DMX", "IN"}}),
       [](TPar_Gen_Texts &T, TPar_Gen_Values &V) { T.DMX_DMX = V.DMX_DMX = DMX_Direction_Out; }},
      {"IP1 abc", Canonical_Body({{"EtherNetIP_IP1", "abc"}}),
       [](TPar_Gen_Texts &T, TPar_Gen_Values &V) {
         // The field shows abc so that the user can correct it, while the builder gets the
         // fallback 192.
         T.IP[0] = "abc";
         V.IP[0] = 192;
       }},
      {"IP4 missing", Canonical_Body({{"EtherNetIP_IP4", std::nullopt}}),
       [](TPar_Gen_Texts &T, TPar_Gen_Values &V) {
         // With no element there is no text to show, so both readers use the fallback.
         T.IP[3] = "5";
         V.IP[3] = 5;
       }},
      {"SM2 empty", Canonical_Body({{"EtherNetIP_SM2", ""}}),
       [](TPar_Gen_Texts &T, TPar_Gen_Values &V) {
         // An empty element is not a missing one: the field stays empty, and only the number falls
         // back to 255.
         T.SM[1] = "";
         V.SM[1] = 255;
       }},
      {"SM4 hexadecimal and IP2 out of range",
       Canonical_Body({{"EtherNetIP_SM4", "$F0"}, {"EtherNetIP_IP2", "300"}}),
       [](TPar_Gen_Texts &T, TPar_Gen_Values &V) {
         // A dollar sign marks hexadecimal: F0 is 15 * 16 = 240. The field keeps the notation of
         // the file.
         T.SM[3] = "$F0";
         V.SM[3] = 240;
         // The range is not checked on reading. 300 comes through as 300, and its low 8 bits are
         // 300 - 256 = 44.
         T.IP[1] = "300";
         V.IP[1] = 300;  // the builder keeps the low 8 bits
       }},
      {"channels with a trailing blank", Canonical_Body({{"DMX_Num_Channels", "24 "}}),
       [](TPar_Gen_Texts &T, TPar_Gen_Values &V) {
         // A blank after the digits spoils the number, which falls back to 496. A blank in front
         // does not, as the validation cases with " 5" show.
         T.Num_Channels = "24 ";
         V.Num_Channels = 496;
       }},
      {"GAT3 holding an element",
       Canonical_Body({{"EtherNetIP_GAT3", std::nullopt}}).replace(
           "</Par_Gen>", "<EtherNetIP_GAT3><Value>7</Value></EtherNetIP_GAT3></Par_Gen>"),
       [](TPar_Gen_Texts &T, TPar_Gen_Values &V) {
         // The element has no text of its own, only a child. Both readers give the fallback 0 and
         // do not reach down for the 7.
         T.GAT[2] = "0";
         V.GAT[2] = 0;
       }},
      {"start channel twice: the first counts",
       Canonical_Body().replace("</Par_Gen>", "<DMX_Start_Channels>99</DMX_Start_Channels></Par_Gen>"), Same},
      {"byte counts that look like markup", Canonical_Body({{"EtherNetIP_NB_Input", "<b>&amp;</b>"}}),
       [](TPar_Gen_Texts &T, TPar_Gen_Values &) { T.NB_Input = "<b>&amp;</b>"; }},
  };
  for (const Read_Case &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Write(Case.Body);
    // Starts from fresh canonical expectations in each round, so an edit made by one case cannot
    // leak into the next.
    TPar_Gen_Texts Texts = Canonical_Texts();
    TPar_Gen_Values Values = Canonical_Values();
    Case.Expect(Texts, Values);

    const TPar_Gen_Text_Read Shown = Read_Par_Gen_Texts(Path());
    // Guards the dereference below. As a fatal check it also ends the whole loop, so later cases
    // do not run after it fails.
    ASSERT_TRUE(Shown.Texts) << Shown.Error.toStdString();
    EXPECT_EQ(*Shown.Texts, Texts);
    const TPar_Gen_Value_Read Used = Read_Par_Gen_Values(Path());
    ASSERT_EQ(Used.Status, TPar_Gen_Read_Status::Loaded) << Used.Error.toStdString();
    ASSERT_TRUE(Used.Values);
    EXPECT_EQ(*Used.Values, Values);
  }
}

TEST_F(Par_Gen_File_Test, Unparsable_File_Is_An_Error_Naming_File_Line_And_Column) {
  // The wrong closing tag stands on the third line. The column is not pinned further down, only
  // the fact that one is given.
  Write("<Par_Gen>\n  <EtherNetIP_IP1>10</EtherNetIP_IP1>\n  <EtherNetIP_IP2>1</EtherNetIP_IP1>\n</Par_Gen>\n");
  const QString Native_Path = QDir::toNativeSeparators(Path());

  const TPar_Gen_Text_Read Shown = Read_Par_Gen_Texts(Path());
  EXPECT_FALSE(Shown.Texts);
  EXPECT_TRUE(Shown.Error.startsWith(Native_Path + ": line 3, column ")) << Shown.Error.toStdString();

  const TPar_Gen_Value_Read Used = Read_Par_Gen_Values(Path());
  EXPECT_EQ(Used.Status, TPar_Gen_Read_Status::Error);
  EXPECT_FALSE(Used.Values);
  // Both readers must report the same words for the same fault, so the user sees one message
  // whether it comes up in the window or while building.
  EXPECT_EQ(Used.Error, Shown.Error);

  // A folder where the file should be cannot be read either.
  QFile::remove(Path());
  // The file had to be removed first because a folder cannot be made under a name in use. This
  // must count as an error and not as a missing file, or the defaults would silently take over.
  ASSERT_TRUE(QDir(Dir.path()).mkdir(Par_Gen_File_Name));
  EXPECT_FALSE(Read_Par_Gen_Texts(Path()).Texts);
  EXPECT_EQ(Read_Par_Gen_Values(Path()).Status, TPar_Gen_Read_Status::Error);
}

TEST_F(Par_Gen_File_Test, Writes_The_Root_With_Its_Elements_In_Order_Then_The_Version_Comment) {
  // Two special cases go into the expected text: an empty byte count becomes a self-closing
  // element, and no direction is written as -1.
  TPar_Gen_Texts T = Canonical_Texts();
  T.NB_Output = "";
  T.DMX_DMX = DMX_No_Direction;
  const QByteArray Expected = "<Par_Gen>\n"
                              "  <EtherNetIP_IP1>10</EtherNetIP_IP1>\n"
                              "  <EtherNetIP_IP2>1</EtherNetIP_IP2>\n"
                              "  <EtherNetIP_IP3>2</EtherNetIP_IP3>\n"
                              "  <EtherNetIP_IP4>3</EtherNetIP_IP4>\n"
                              "  <EtherNetIP_SM1>255</EtherNetIP_SM1>\n"
                              "  <EtherNetIP_SM2>254</EtherNetIP_SM2>\n"
                              "  <EtherNetIP_SM3>0</EtherNetIP_SM3>\n"
                              "  <EtherNetIP_SM4>7</EtherNetIP_SM4>\n"
                              "  <EtherNetIP_GAT1>10</EtherNetIP_GAT1>\n"
                              "  <EtherNetIP_GAT2>1</EtherNetIP_GAT2>\n"
                              "  <EtherNetIP_GAT3>2</EtherNetIP_GAT3>\n"
                              "  <EtherNetIP_GAT4>254</EtherNetIP_GAT4>\n"
                              "  <EtherNetIP_EN_GAT>1</EtherNetIP_EN_GAT>\n"
                              "  <EtherNetIP_PORT>44818</EtherNetIP_PORT>\n"
                              "  <EtherNetIP_NB_Input>12</EtherNetIP_NB_Input>\n"
                              "  <EtherNetIP_NB_Output/>\n"
                              "  <DMX_DMX>-1</DMX_DMX>\n"
                              "  <DMX_Num_Channels>24</DMX_Num_Channels>\n"
                              "  <DMX_Start_Channels>10</DMX_Start_Channels>\n"
                              "</Par_Gen>\n"
                              "<!--SW_VERSION = 1.001-->\n";
  // The document is compared byte for byte before it is saved, so a failure further down points to
  // the saving and not to the layout.
  EXPECT_EQ(Par_Gen_Document(T).toStdString(), Expected.toStdString());

  // Elements of an earlier file that this file does not hold are not kept.
  Write("<Par_Gen><Serial_Baud>9600</Serial_Baud></Par_Gen>");
  // Failure() holds the error text, so nullopt means that the save succeeded.
  EXPECT_EQ(Save_Par_Gen_File(Path(), T).Failure(), std::nullopt);
  // The file is replaced as a whole, not merged, which is why Serial_Baud disappears.
  EXPECT_EQ(Contents().toStdString(), Expected.toStdString());

  // The flag is written as 1 or 0; the reader accepts nothing but 1 as on.
  T.EN_GAT = false;
  EXPECT_TRUE(Par_Gen_Document(T).contains("<EtherNetIP_EN_GAT>0</EtherNetIP_EN_GAT>"));
}

// Several of these texts would not pass Controllo_Dati. Saving does not judge them; it only has to
// bring each one back unchanged.
TEST_F(Par_Gen_File_Test, What_Is_Written_Reads_Back_Field_For_Field) {
  TPar_Gen_Texts T;
  T.IP = {"$FF", " 7", "0x10", ""};
  T.SM = {"255", "x", "-0", "+3"};
  // Characters with a meaning in XML. Written without escaping, they would break the file or
  // change the text on the way back.
  T.GAT = {"999", "a&b", "<c>", "]]>"};
  T.EN_GAT = true;
  T.NB_Input = "<b>&amp;</b>";
  // Long enough to show up a length limit. The line end is the harder part: XML parsers turn a
  // plain CR LF into a single LF, so the CR has to be written in a form that survives.
  T.NB_Output = QString(100'000, u'9') + QStringLiteral("\tend\r\n");
  T.DMX_DMX = DMX_No_Direction;
  T.Num_Channels = "   ";  // blanks only are a value too
  // One letter outside ASCII and one character outside the basic plane, which takes two units in a
  // QString and four bytes in UTF-8.
  T.Start_Channels = QStringLiteral("\u00e8\U0001F4A1");
  ASSERT_EQ(Save_Par_Gen_File(Path(), T).Failure(), std::nullopt);
  const TPar_Gen_Text_Read Back = Read_Par_Gen_Texts(Path());
  ASSERT_TRUE(Back.Texts) << Back.Error.toStdString();
  EXPECT_EQ(*Back.Texts, T);
}

TEST_F(Par_Gen_File_Test, Write_Failure_Is_Reported_And_Leaves_The_Old_File_Whole) {
  const TPar_Gen_Texts T = Canonical_Texts();
  // Differs from the new texts in the first element, 77 against 10, so even the beginning of a new
  // file would be noticed.
  const QByteArray Old = Canonical_Body({{"EtherNetIP_IP1", "77"}});

  // Read-only file: refused before anything is written.
  Write(Old);
  ASSERT_TRUE(QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
  std::optional<QString> Error = Save_Par_Gen_File(Path(), T).Failure();
  ASSERT_TRUE(Error);
  EXPECT_EQ(*Error, QDir::toNativeSeparators(Path()) + ": the file is read-only");
  EXPECT_EQ(Contents(), Old);
  // Makes the file writable again. Otherwise the next failure could come from the permission and
  // not from the text under test.
  ASSERT_TRUE(QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));

  // A text that no XML file can hold would leave a file nobody can read.
  TPar_Gen_Texts Control = T;
  // XML 1.0 does not allow this control character even as a character reference, so escaping
  // cannot help and the save has to be refused.
  Control.GAT[0] = QStringLiteral("1\x01");
  Error = Save_Par_Gen_File(Path(), Control).Failure();
  ASSERT_TRUE(Error);
  // The message names the element, which tells the user which field to correct.
  EXPECT_TRUE(Error->contains("EtherNetIP_GAT1")) << Error->toStdString();
  EXPECT_EQ(Contents(), Old);

  // Missing folder.
  const QString Missing = Dir.filePath(QStringLiteral("gone/ParGen.xml"));
  Error = Save_Par_Gen_File(Missing, T).Failure();
  ASSERT_TRUE(Error);
  EXPECT_TRUE(Error->startsWith(QDir::toNativeSeparators(Missing) + ": ")) << Error->toStdString();
  // The save must not leave a file behind at the missing place.
  EXPECT_FALSE(QFile::exists(Missing));

  // A folder in place of the file.
  const QString Folder = Dir.filePath(QStringLiteral("folder"));
  // Creates ParGen.xml as a folder. The save must fail and leave that folder where it is.
  ASSERT_TRUE(QDir().mkpath(Folder + QStringLiteral("/ParGen.xml")));
  Error = Save_Par_Gen_File(Folder + QStringLiteral("/ParGen.xml"), T).Failure();
  ASSERT_TRUE(Error);
  EXPECT_TRUE(QFileInfo(Folder + QStringLiteral("/ParGen.xml")).isDir());
}

// Edit changes the default texts, which are valid. Entry is the number of the expected message in
// the string table, or nullopt when the check must pass.
struct Check_Case {
  const char *Name;
  std::function<void(TPar_Gen_Texts &)> Edit;
  std::optional<int> Entry;
};

// Pins the limits of each check and the order in which they run, through the number of the message
// that comes back.
TEST(Controllo_Dati, Reports_The_First_Failing_Check_Only) {
  // The pointer to member picks the row, so one helper serves IP, SM and GAT. The inner lambda has
  // to copy its captures, since it runs long after Octet has returned.
  const auto Octet = [](TOctet_Texts TPar_Gen_Texts::*Row, int I, const char *Text) {
    return [=](TPar_Gen_Texts &T) { (T.*Row)[I] = Text; };
  };
  // Ticks the gateway as well. A gateway octet set through Octet leaves it off and is therefore
  // not checked.
  const auto Gateway = [](int I, const char *Text) {
    return [=](TPar_Gen_Texts &T) {
      T.EN_GAT = true;
      T.GAT[I] = Text;
    };
  };
  // Sets both fields together because the last check joins them: start + number - 1 must not pass
  // 512. 496 channels from 17 end at exactly 512, and from 18 at 513.
  const auto Channels = [](const char *Number, const char *Start) {
    return [=](TPar_Gen_Texts &T) {
      T.Num_Channels = Number;
      T.Start_Channels = Start;
    };
  };
  // Numbers run on within a row, so IP1 to IP4 give 445 to 448. A start of 513 gives 535 and not
  // 536, which shows that the range is checked before the sum. $100 is 256 and fails, while $AF12
  // is 44818 and passes as the port.
  const Check_Case Cases[] = {
      {"no-file values", [](TPar_Gen_Texts &) {}, std::nullopt},
      {"IP1 256", Octet(&TPar_Gen_Texts::IP, 0, "256"), 445},
      {"IP2 -1", Octet(&TPar_Gen_Texts::IP, 1, "-1"), 446},
      {"IP3 abc", Octet(&TPar_Gen_Texts::IP, 2, "abc"), 447},
      {"IP4 empty", Octet(&TPar_Gen_Texts::IP, 3, ""), 448},
      {"SM1 trailing blank", Octet(&TPar_Gen_Texts::SM, 0, "255 "), 449},
      {"SM2 1000", Octet(&TPar_Gen_Texts::SM, 1, "1000"), 450},
      {"SM3 $100", Octet(&TPar_Gen_Texts::SM, 2, "$100"), 451},
      {"SM4 2.5", Octet(&TPar_Gen_Texts::SM, 3, "2.5"), 452},
      {"GAT1 999 ticked", Gateway(0, "999"), 453},
      {"GAT2 256 ticked", Gateway(1, "256"), 454},
      {"GAT3 empty ticked", Gateway(2, ""), 455},
      {"GAT4 x ticked", Gateway(3, "x"), 456},
      {"port 502", [](TPar_Gen_Texts &T) { T.PORT = "502"; }, 457},
      {"23 channels", Channels("23", "1"), 524},
      {"497 channels", Channels("497", "1"), 524},
      {"no channel number", Channels("", "1"), 524},
      {"start 0", Channels("24", "0"), 535},
      {"start 513", Channels("24", "513"), 535},
      {"496 from 18", Channels("496", "18"), 536},
      {"24 from 490", Channels("24", "490"), 536},
      // Passing edges.
      {"GAT1 999 not ticked", Octet(&TPar_Gen_Texts::GAT, 0, "999"), std::nullopt},
      {"496 from 17", Channels("496", "17"), std::nullopt},
      {"24 from 489", Channels("24", "489"), std::nullopt},
      {"octets 0 and 255", [](TPar_Gen_Texts &T) { T.IP = {"0", "255", "0", "255"}; }, std::nullopt},
      {"IP1 $FF", Octet(&TPar_Gen_Texts::IP, 0, "$FF"), std::nullopt},
      {"IP2 0x0A", Octet(&TPar_Gen_Texts::IP, 1, "0x0A"), std::nullopt},
      {"IP3 leading blank", Octet(&TPar_Gen_Texts::IP, 2, " 5"), std::nullopt},
      {"port in hexadecimal", [](TPar_Gen_Texts &T) { T.PORT = "$AF12"; }, std::nullopt},
      {"free byte counts and direction",
       [](TPar_Gen_Texts &T) {
         // These three fields have no check, so even letters, nothing and no direction pass.
         T.NB_Input = "abc";
         T.NB_Output = "";
         T.DMX_DMX = DMX_No_Direction;
       },
       std::nullopt},
      // Only the first failure counts.
      {"IP2 and channels wrong",
       [](TPar_Gen_Texts &T) {
         // Two faults at opposite ends of the order: the address is reported and the channel
         // number is not.
         T.IP[1] = "x";
         T.Num_Channels = "1";
       },
       446},
      {"SM4 and start wrong",
       [](TPar_Gen_Texts &T) {
         // The mask comes before the start channel, so 452 wins over 535.
         T.SM[3] = "300";
         T.Start_Channels = "0";
       },
       452},
  };
  // The real table is loaded so that the numbers can be checked against actual messages.
  QStringList Table;
  Load_Default_Strings(Table);
  for (const Check_Case &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Starts each case from the defaults, so one edit cannot affect the next.
    TPar_Gen_Texts T;
    Case.Edit(T);
    const std::optional<int> Failed = Controllo_Dati(T);
    EXPECT_EQ(Failed, Case.Entry);
    if (Failed) {
      // Catches a number that no longer points to an error text, for example after an entry of the
      // table has moved.
      EXPECT_TRUE(Table.at(*Failed).startsWith(QStringLiteral("Error "))) << Table.at(*Failed).toStdString();
    }
  }
}

}  // namespace
