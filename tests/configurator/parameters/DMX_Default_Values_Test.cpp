/*
 * Follows the DMX default values from file to table: 512 rows, each a value and a label, are read,
 * saved, checked and edited. The file tests write bytes into a temporary folder, read them over
 * rows filled with junk, and compare the result with literal rows or with a second reading through
 * the DOM. The saving tests look at the bytes left on disk, after success and after failure. The
 * range check works on rows in memory and takes its message from the string table, and the table
 * model is driven directly, without a view.
 */
#include "configurator/parameters/DMX_Default_Values.h"
#include "configurator/parameters/DMX_Table_Model.h"

#include "configurator/language/String_Table.h"
#include "configurator/state/Program_State.h"

#include "common/text/Xml_Reading.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <random>

namespace {

// A file that cannot be opened gives the same empty result as an empty one, so a comparison proves
// something only against content that is not empty.
QByteArray Read_Bytes(const QString &Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// The assertion leaves only this helper, not the test that calls it. The bytes are flushed and the
// file closed when F goes out of scope, so a read that follows sees them all.
void Write_Bytes(const QString &Path, const QByteArray &Bytes) {
  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly)) << Path.toStdString();
  F.write(Bytes);
}

// A file of N rows whose value and label name the row: "1"/"Ch 1", ...
QByteArray Numbered_File(int N) {
  // The value wraps at 256 to stay in the DMX range: row 255 has 255, row 256 has 0, row 511 has
  // 255 and row 512 has 0. The label keeps the full number, so it tells apart rows that share a
  // value.
  QByteArray Bytes("<DMX_Default_Values>");
  for (int I = 1; I <= N; ++I)
    Bytes += "<Row Default_Value=\"" + QByteArray::number(I % 256) + "\" Mnemonic=\"Ch " +
             QByteArray::number(I) + "\"/>";
  return Bytes + "</DMX_Default_Values><!--SW_VERSION = 1.001-->";
}

class DMX_File_Test : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
  QString Path(const QString &Name = QStringLiteral("DMX_Default_Values.xml")) const {
    return Dir.filePath(Name);
  }
  // Reads Bytes as the file, starting from rows that are anything but defaults.
  TDMX_Rows Read(const QByteArray &Bytes, TDMX_File_Result *Result = nullptr) {
    // Each call replaces the one file at the default path, so a test can read several contents in
    // turn.
    Write_Bytes(Path(), Bytes);
    TDMX_Rows Rows;
    // With junk in place beforehand, a row the reader forgets to set shows up instead of passing
    // for a default.
    Rows.fill({QStringLiteral("junk"), QStringLiteral("junk")});
    const TDMX_File_Result R = Read_DMX_Default_Values(Path(), Rows);
    // A caller that passes Result judges success itself; without it the read must succeed, so
    // tests of good files need no check of their own.
    if (Result)
      *Result = R;
    else
      EXPECT_TRUE(R.Ok) << R.Error.toStdString();
    return Rows;
  }

  QTemporaryDir Dir;
};

// No file is a normal state and not an error. The rows passed in must still be reset, not merely
// left alone, which is why they start with other texts.
TEST_F(DMX_File_Test, A_Missing_File_Gives_Every_Channel_Zero_And_No_Label) {
  TDMX_Rows Rows;
  Rows.fill({QStringLiteral("9"), QStringLiteral("x")});
  const TDMX_File_Result R = Read_DMX_Default_Values(Path(), Rows);
  EXPECT_TRUE(R.Ok);
  EXPECT_TRUE(R.Error.isEmpty());
  EXPECT_EQ(Rows, Default_DMX_Rows());
  EXPECT_EQ(Rows[511], (TDMX_Row{QStringLiteral("0"), QString()}));
}

TEST_F(DMX_File_Test, Only_The_First_512_Of_600_Rows_Are_Read) {
  // Rows 513 to 600 must be ignored without an error and without writing past the last channel.
  const TDMX_Rows Rows = Read(Numbered_File(600));
  EXPECT_EQ(Rows[0], (TDMX_Row{QStringLiteral("1"), QStringLiteral("Ch 1")}));
  EXPECT_EQ(Rows[511], (TDMX_Row{QStringLiteral("0"), QStringLiteral("Ch 512")}));  // 512 % 256
  EXPECT_EQ(Rows[510], (TDMX_Row{QStringLiteral("255"), QStringLiteral("Ch 511")}));
}

TEST_F(DMX_File_Test, Channels_Past_A_Short_File_Keep_Their_Defaults) {
  const TDMX_Rows Rows = Read(Numbered_File(3));
  EXPECT_EQ(Rows[2], (TDMX_Row{QStringLiteral("3"), QStringLiteral("Ch 3")}));
  // The assertion stops at the first wrong row, where an expectation could report up to 509 of
  // them.
  for (int I = 3; I < DMX_Channel_Count; ++I)
    ASSERT_EQ(Rows[I], (TDMX_Row{QStringLiteral("0"), QString()})) << "row " << I + 1;
}

// Rows go by position among the root's child nodes: any element, a comment or
// a text between elements is a row, and what it lacks takes its fallback.
TEST_F(DMX_File_Test, Rows_Are_Taken_By_Position_Whatever_The_Node) {
  const TDMX_Rows Rows = Read(
      "<DMX_Default_Values>\n"
      "  <Row Mnemonic=\"no value\"/>\n"
      "  <Row Default_Value=\"7\"/>\n"
      "  <!-- a note -->\n"
      "  <Channel Default_Value=\"8\" Mnemonic=\"other name\"/>\n"
      "  stray text\n"
      "  <Row Default_Value=\"\" Mnemonic=\"\"/>\n"
      "</DMX_Default_Values>");
  // The third row stands for the comment and the fifth for the stray text; neither has attributes,
  // so both give "0" and no label. The white space between elements makes no row. A missing
  // attribute takes its fallback, but one that is present and empty stays empty, as the sixth row
  // shows against the first.
  const TDMX_Row Expected[] = {{QStringLiteral("0"), QStringLiteral("no value")},
                               {QStringLiteral("7"), QString()},
                               {QStringLiteral("0"), QString()},
                               {QStringLiteral("8"), QStringLiteral("other name")},
                               {QStringLiteral("0"), QString()},
                               {QString(), QString()}};
  for (int I = 0; I < 6; ++I)
    EXPECT_EQ(Rows[I], Expected[I]) << "row " << I + 1;
  // The line end before the closing tag is white space too, so no seventh row is read and the
  // channel keeps its default.
  EXPECT_EQ(Rows[6], (TDMX_Row{QStringLiteral("0"), QString()}));
}

// Values are texts: nothing is checked, trimmed or interpreted on reading.
TEST_F(DMX_File_Test, Texts_Are_Taken_Unchanged) {
  // Tab, line feed and carriage return are written as character references because XML turns the
  // bare characters in an attribute into blanks. "&amp;amp;" must come out as "&amp;", so
  // references are resolved once and not twice.
  const TDMX_Rows Rows = Read(
      "<DMX_Default_Values>"
      "<Row Default_Value=\"300\" Mnemonic=\" spaced \"/>"
      "<Row Default_Value=\" 007\" Mnemonic=\"&lt;b&gt;bold&lt;/b&gt; &amp;amp; &quot;q&quot;\"/>"
      "<Row Default_Value=\"abc\" Mnemonic=\"tab&#9;line&#10;cr&#13;end\"/>"
      "<Row Default_Value=\"$FF\" Mnemonic=\"Lumi\xC3\xA8re \xE2\x82\xAC\"/>"
      "</DMX_Default_Values>");
  EXPECT_EQ(Rows[0], (TDMX_Row{QStringLiteral("300"), QStringLiteral(" spaced ")}));
  EXPECT_EQ(Rows[1], (TDMX_Row{QStringLiteral(" 007"), QStringLiteral("<b>bold</b> &amp; \"q\"")}));
  EXPECT_EQ(Rows[2], (TDMX_Row{QStringLiteral("abc"), QStringLiteral("tab\tline\ncr\rend")}));
  EXPECT_EQ(Rows[3], (TDMX_Row{QStringLiteral("$FF"), QString::fromUtf8("Lumi\xC3\xA8re \xE2\x82\xAC")}));
}

TEST_F(DMX_File_Test, An_Unparsable_File_Names_File_Line_And_Column_And_Leaves_The_Defaults) {
  TDMX_File_Result R;
  const TDMX_Rows Rows = Read("<DMX_Default_Values>\n<Row Default_Value=\"5\"/>\n<Row Default_Value=\"6\">\n"
                              "</DMX_Default_Values>",
                              &R);
  EXPECT_FALSE(R.Ok);
  const QString Expected_Start = QDir::toNativeSeparators(Path()) + QStringLiteral(": line 4, column ");
  EXPECT_TRUE(R.Error.startsWith(Expected_Start)) << R.Error.toStdString();
  EXPECT_EQ(Rows, Default_DMX_Rows());
}

// A byte the encoding cannot read is told where it stands, not at the start.
TEST_F(DMX_File_Test, A_Badly_Encoded_Label_Is_Placed_On_Its_Line_And_Column) {
  TDMX_File_Result R;
  const TDMX_Rows Rows =
      Read("<DMX_Default_Values>\n<Row Default_Value=\"1\"/>\n<Row Mnemonic=\"caf\xE9\"/>\n</DMX_Default_Values>", &R);
  EXPECT_FALSE(R.Ok);
  // Columns count from 1. The text up to the opening quote takes 15 characters and "caf" the next
  // three, so the byte that is not valid UTF-8 stands at column 19.
  EXPECT_TRUE(R.Error.startsWith(QDir::toNativeSeparators(Path()) + QStringLiteral(": line 3, column 19: ")))
      << R.Error.toStdString();
  EXPECT_EQ(Rows, Default_DMX_Rows());
}

TEST_F(DMX_File_Test, A_File_That_Cannot_Be_Read_Is_An_Error_Too) {
  // An existing but empty file is an error, unlike a missing one. Both contents fail on their
  // first line, and the message must say so.
  for (const QByteArray &Bytes : {QByteArray(), QByteArray("not xml at all")}) {
    TDMX_File_Result R;
    EXPECT_EQ(Read(Bytes, &R), Default_DMX_Rows());
    EXPECT_FALSE(R.Ok) << Bytes.constData();
    EXPECT_TRUE(R.Error.contains(QStringLiteral("line 1"))) << R.Error.toStdString();
  }
  // Far beyond any real file: refused before it is parsed, even when well formed.
  TDMX_File_Result Huge;
  // Each of the two "<Row" gets half the limit in blanks before it, so together with the markup
  // the file is over the limit. Blanks between elements are legal XML, so its size is the only
  // reason to refuse it.
  EXPECT_EQ(Read(Numbered_File(2).replace("<Row", QByteArray(Max_Xml_File_Size / 2, ' ') + "<Row"), &Huge),
            Default_DMX_Rows());
  EXPECT_FALSE(Huge.Ok);
  EXPECT_TRUE(Huge.Error.contains(QStringLiteral("larger than"))) << Huge.Error.left(200).toStdString();
  // A folder in the file's place exists but cannot be read as a file, so it must not be taken for
  // the harmless missing file.
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("Folder.xml")));
  TDMX_Rows Rows;
  const TDMX_File_Result R = Read_DMX_Default_Values(Path(QStringLiteral("Folder.xml")), Rows);
  EXPECT_FALSE(R.Ok);
  EXPECT_TRUE(R.Error.startsWith(QDir::toNativeSeparators(Path(QStringLiteral("Folder.xml")))))
      << R.Error.toStdString();
  EXPECT_EQ(Rows, Default_DMX_Rows());
}

// The first row that differs, so that a failure names it.
std::string First_Difference(const TDMX_Rows &Rows, const TDMX_Rows &Expected) {
  for (int I = 0; I < DMX_Channel_Count; ++I) {
    if (Rows[I] != Expected[I])
      return "row " + std::to_string(I + 1) + ": \"" + Rows[I].Default_Value.toStdString() + "\"/\"" +
             Rows[I].Mnemonic.toStdString() + "\", expected \"" + Expected[I].Default_Value.toStdString() +
             "\"/\"" + Expected[I].Mnemonic.toStdString() + "\"";
  }
  return {};
}

// The rows as the file's rules define them, through the DOM that reads every
// other configuration file: the document's first node is the root, each of its
// child nodes is a row by position; a damaged file gives the loader's error.
struct TDom_Read {
  TDMX_Rows Rows = Default_DMX_Rows();
  QString Error;
};
TDom_Read Rows_By_The_Dom(const QByteArray &Bytes, const QString &Path) {
  TDom_Read Read;
  const Xml_Load_Result Loaded = Load_Xml_Bytes(Bytes);
  if (!Loaded.Ok) {
    // The path is put in its native form, as the reader does it, so that the two messages can be
    // compared word for word.
    Read.Error = Loaded.Describe(QDir::toNativeSeparators(Path));
    return Read;
  }
  TDMX_Rows &Rows = Read.Rows;
  int Index = 0;
  // Every child node moves the index on, whether or not it has attributes, and the loop ends at
  // the last node or at channel 512, whichever comes first.
  for (QDomNode N = Xml_Root(Loaded.Document).firstChild(); !N.isNull() && Index < DMX_Channel_Count;
       N = N.nextSibling(), ++Index)
    Rows[Index] = {Attribute_Text(N, QStringLiteral("Default_Value"), QStringLiteral("0")),
                   Attribute_Text(N, QStringLiteral("Mnemonic"), QString())};
  return Read;
}

// The reader takes the file in one pass of the stream reader and leaves what
// is rare to the DOM: both must give the same rows, or both an error.
TEST_F(DMX_File_Test, Reads_Every_Kind_Of_File_As_The_Dom_Does) {
  // Opens Max_Xml_Depth elements inside a Row to work around the depth limit. One case closes them
  // properly, one nests a further element, and the last adds an unclosed pair, so that damage and
  // great depth meet in one file.
  QByteArray Deep = "<DMX_Default_Values><Row Default_Value=\"1\">";
  for (int I = 0; I < Max_Xml_Depth; ++I)
    Deep += "<a>";
  // The expected outcome is not written here: it is whatever the DOM gives. Some cases look alike
  // but differ in XML's terms: &#32; and &#9; are white space to XML, while &#160; and &#x3000;
  // are not. The UTF-16 case passes its length, 10, because its zero bytes would otherwise end the
  // text early.
  const QByteArray Cases[] = {
      Numbered_File(512),
      "<DMX_Default_Values/>",
      "<DMX_Default_Values>\n  \r\n\t</DMX_Default_Values>",
      "  \n<DMX_Default_Values><Row Default_Value=\"4\"/></DMX_Default_Values>\n<!--v-->\n",
      "\xEF\xBB\xBF<DMX_Default_Values><Row Default_Value=\"4\"/></DMX_Default_Values>",
      "<?xml version=\"1.0\"?><DMX_Default_Values><Row Default_Value=\"4\"/></DMX_Default_Values>",
      "<!--first--><DMX_Default_Values><Row Default_Value=\"4\"/></DMX_Default_Values>",
      "<?pi x?><DMX_Default_Values><Row Default_Value=\"4\"/></DMX_Default_Values>",
      "<!DOCTYPE DMX_Default_Values><DMX_Default_Values><Row Default_Value=\"4\"/></DMX_Default_Values>",
      "<!DOCTYPE D [<!ENTITY v \"9\">]><DMX_Default_Values><Row Default_Value=\"&v;\"/></DMX_Default_Values>",
      "<DMX_Default_Values><!--c--><?pi?><Row Default_Value=\"5\"/><!--d--></DMX_Default_Values>",
      "<DMX_Default_Values><Row Default_Value=\"5\"/>text<Row Default_Value=\"6\"/></DMX_Default_Values>",
      "<DMX_Default_Values><Row/>&#32;<Row Default_Value=\"6\"/></DMX_Default_Values>",
      "<DMX_Default_Values><Row/>&#9;&#10; &#13;<Row Default_Value=\"6\"/>&#160;<Row/></DMX_Default_Values>",
      "<DMX_Default_Values><Row/>&#x3000;<Row Default_Value=\"6\"/>&#x2028;<Row/>&#x85;<Row/></DMX_Default_Values>",
      "<DMX_Default_Values><![CDATA[ ]]><Row Default_Value=\"6\"/></DMX_Default_Values>",
      "<DMX_Default_Values><Row Default_Value=\"1\"><Row Default_Value=\"2\"/>t<!--c--></Row>"
      "<Row Default_Value=\"3\"> </Row></DMX_Default_Values>",
      "<DMX_Default_Values><Row Mnemonic=\"m\" Default_Value=\"\"/><Row x:Default_Value=\"7\" "
      "xmlns:x=\"u\"/><y:Row Default_Value=\"8\"/></DMX_Default_Values>",
      "<DMX_Default_Values><Row Default_Value=\"1\" Default_Value=\"2\"/></DMX_Default_Values>",
      "<DMX_Default_Values><Row Default_Value=\"1\"/>",
      "<DMX_Default_Values><Row Default_Value=\"1\"/></DMX_Default_Values><after/>",
      "<DMX_Default_Values><Row Default_Value=\"1\"/></DMX_Default_Values>trailing",
      "<DMX_Default_Values><Row Default_Value=\"caf\xE9\"/></DMX_Default_Values>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><DMX_Default_Values><Row Mnemonic=\"caf\xE9\"/>"
      "</DMX_Default_Values>",
      Deep + QByteArray("</a>").repeated(Max_Xml_Depth) + "</Row></DMX_Default_Values>",
      Deep + "<a/>" + QByteArray("</a>").repeated(Max_Xml_Depth) + "</Row></DMX_Default_Values>",
      QByteArray(),
      "<!--only a comment-->",
      "<!DOCTYPE D [<!ENTITY v \"9\">]><DMX_Default_Values>&v;<Row Default_Value=\"2\"/></DMX_Default_Values>",
      "<!DOCTYPE D [<!ENTITY r \"<Row Default_Value='3'/>\">]><DMX_Default_Values>&r;<Row/></DMX_Default_Values>",
      "<DMX_Default_Values>a&amp;b<Row Default_Value=\"2\"/>&lt;<Row/></DMX_Default_Values>",
      "<DMX_Default_Values><Row Default_Value=\"&nope;\"/></DMX_Default_Values>",
      "<DMX_Default_Values>\n<Row Default_Value=\"1\"/>\n<Row Default_Value=\"2\">\n</DMX_Default_Values>",
      "<DMX_Default_Values><Row Default_Value=1/></DMX_Default_Values>",
      "<DMX_Default_Values><Row Default_Value=\"1\"/></Other>",
      "text<DMX_Default_Values/>",
      "<DMX_Default_Values>\n<Row Default_Value=\"1\"/>\n<Row Mnemonic=\"caf\xE9\"/>\n</DMX_Default_Values>",
      "<DMX_Default_Values><Row Default_Value=\"1\"/><![CDATA[x]]></DMX_Default_Values>",
      "<DMX_Default_Values><Row Default_Value=\"1\"/></DMX_Default_Values><!--v--><?pi?> \n",
      "<DMX_Default_Values><Row Default_Value=\"1\"/>\n<!DOCTYPE x></DMX_Default_Values>",
      "<DMX_Default_Values><Row Default_Value=\"1\"/></DMX_Default_Values><!DOCTYPE x>",
      "<!--c--><!DOCTYPE x><DMX_Default_Values><Row Default_Value=\"1\"/></DMX_Default_Values>",
      QByteArray("\xFF\xFE<\0D\0/\0>\0", 10),
      Deep + "<a><b>" + QByteArray("</a>").repeated(Max_Xml_Depth) + "</Row></DMX_Default_Values>",
  };
  for (const QByteArray &Bytes : Cases) {
    // Only the first 120 bytes go into the trace, since the deep files are long.
    SCOPED_TRACE(Bytes.left(120).toStdString());
    TDMX_File_Result R;
    // R is passed so that Read accepts a failure; many of these files are damaged on purpose.
    const TDMX_Rows Rows = Read(Bytes, &R);
    const TDom_Read Expected = Rows_By_The_Dom(Bytes, Path());
    EXPECT_EQ(R.Ok, Expected.Error.isEmpty()) << R.Error.toStdString();
    EXPECT_EQ(R.Error.toStdString(), Expected.Error.toStdString());
    // The rows are compared after an error too, where both sides must have fallen back to the
    // defaults.
    EXPECT_EQ(First_Difference(Rows, Expected.Rows), "");
  }
}

// Files spliced from pieces at random, now and then damaged: every rule meets
// every other.
TEST_F(DMX_File_Test, Spliced_And_Damaged_Files_Read_As_The_Dom_Reads_Them) {
  // Pieces that are well formed inside the root; the last one has a two-byte UTF-8 letter in its
  // label.
  const QByteArray Whole[] = {
      "<Row Default_Value=\"1\" Mnemonic=\"a\"/>", "<Row/>", "<!--c-->", "<?p?>", " \n", "\t",
      "<Row Default_Value=\"2\"><!--in-->t<Row/></Row>", "<Other Mnemonic=\"o\"/>", "<Row Mnemonic=\"\xC3\xA9\"/>",
  };
  // A mix of legal but unusual pieces, such as the CDATA section, and of damage, such as a lone
  // tag, an open comment or a byte that is not UTF-8.
  const QByteArray Rare[] = {"x",      "<![CDATA[ ]]>", "&amp;", "&#32;", "&#160;",
                             "\xE9",   "<Row>",         "</Row>", "<!--",  "<!DOCTYPE x>",
                             "&nope;", "<?xml version='1.0'?>"};
  // The seed is fixed and the generator's sequence is set by the C++ standard, so each run builds
  // the same 400 files and a failure can be repeated.
  std::mt19937 Random(512);
  for (int Round = 0; Round < 400; ++Round) {
    // Every ninth file, 45 in all, has a comment before the root, which makes the document's first
    // node something other than the root element.
    QByteArray Bytes = Round % 9 == 0 ? QByteArray("<!--v-->") : QByteArray();
    Bytes += "<DMX_Default_Values>";
    const int Count = static_cast<int>(Random() % 12);
    // Up to 11 pieces, about one in ten of them rare. Adding or removing a call of Random, or
    // reordering the lists, changes all the files that follow.
    for (int I = 0; I < Count; ++I)
      Bytes += Random() % 10 == 0 ? Rare[Random() % std::size(Rare)] : Whole[Random() % std::size(Whole)];
    // About one file in ten is left without its closing tag.
    if (Random() % 10 != 0)
      Bytes += "</DMX_Default_Values>";
    SCOPED_TRACE(Bytes.toStdString());
    TDMX_File_Result R;
    const TDMX_Rows Rows = Read(Bytes, &R);
    const TDom_Read Expected = Rows_By_The_Dom(Bytes, Path());
    // Assertions end the test at the first file that differs, so the trace shows that file and not
    // hundreds of others.
    ASSERT_EQ(R.Error.toStdString(), Expected.Error.toStdString());
    ASSERT_EQ(First_Difference(Rows, Expected.Rows), "");
  }
}

// The root first with nothing before it, the two attributes in their order,
// an empty label as an empty attribute, the version comment after the root.
TEST_F(DMX_File_Test, The_Document_Is_Written_Byte_For_Byte) {
  // "007" must be written as it stands, not as 7, because values are kept as texts.
  TDMX_Rows Rows = Default_DMX_Rows();
  Rows[0] = {QStringLiteral("255"), QStringLiteral("Dimmer")};
  Rows[1] = {QStringLiteral("007"), QString()};
  Rows[511] = {QStringLiteral("12"), QStringLiteral("Last")};
  QByteArray Expected = "<DMX_Default_Values>\n"
                        " <Row Default_Value=\"255\" Mnemonic=\"Dimmer\"/>\n"
                        " <Row Default_Value=\"007\" Mnemonic=\"\"/>\n";
  // Rows 3 to 511 are defaults and are written all the same: with the three set above the file has
  // 512 rows, since reading goes by position.
  for (int I = 2; I < 511; ++I)
    Expected += " <Row Default_Value=\"0\" Mnemonic=\"\"/>\n";
  Expected += " <Row Default_Value=\"12\" Mnemonic=\"Last\"/>\n"
              "</DMX_Default_Values>\n"
              "<!--SW_VERSION = 1.001-->\n";
  EXPECT_EQ(DMX_Default_Values_Document(Rows), Expected);

  // The same bytes are expected in memory and on disk, so saving may not add or convert anything,
  // line ends included.
  ASSERT_TRUE(Save_DMX_Default_Values(Path(), Rows).Ok);
  EXPECT_EQ(Read_Bytes(Path()), Expected);
}

TEST_F(DMX_File_Test, Saving_Then_Reading_Gives_Back_Every_Text) {
  TDMX_Rows Rows = Default_DMX_Rows();
  // Texts that are easily lost on the way: markup and references that need escaping, line ends
  // that XML would normalise, blanks at the edges, a character outside the basic plane and a very
  // long label.
  const QString Texts[] = {
      QStringLiteral("<Row Default_Value=\"1\"/>"),
      QStringLiteral("&amp; &lt; \" ' ]]> <!-- -->"),
      QStringLiteral("tab\tline\ncr\r\nend"),
      QStringLiteral("  leading and trailing  "),
      QString::fromUtf8("Lumi\xC3\xA8re \xE2\x82\xAC \xF0\x9F\x92\xA1"),
      QString(5000, u'x'),
  };
  for (int I = 0; I < 6; ++I)
    Rows[100 + I] = {Texts[I], Texts[5 - I]};
  ASSERT_TRUE(Save_DMX_Default_Values(Path(), Rows).Ok);
  TDMX_Rows Back;
  ASSERT_TRUE(Read_DMX_Default_Values(Path(), Back).Ok);
  EXPECT_EQ(Back, Rows);
  // The "<" must be escaped in an attribute. The version comment at the end does not match this
  // search, because its text follows the dashes at once.
  EXPECT_FALSE(Read_Bytes(Path()).contains("<!-- -->"));
}

TEST_F(DMX_File_Test, A_Character_That_XML_Cannot_Hold_Is_Refused_Not_Dropped) {
  // An old file is put in place first, to show that a refused save does not touch it.
  const QByteArray Old("<DMX_Default_Values/>");
  Write_Bytes(Path(), Old);
  TDMX_Rows Rows = Default_DMX_Rows();
  // XML 1.0 cannot hold U+0007 even as a character reference, so the save must fail instead of
  // losing it unnoticed. Index 6 is row 7 in the message.
  Rows[6].Mnemonic = QStringLiteral("bell") + QChar(0x07);
  const TSave_Result R = Save_DMX_Default_Values(Path(), Rows);
  EXPECT_FALSE(R.Ok);
  EXPECT_TRUE(R.Error.contains(QStringLiteral("row 7, Mnemonic: character U+0007"))) << R.Error.toStdString();
  EXPECT_EQ(Read_Bytes(Path()), Old);

  // A control character, U+FFFF and a surrogate without its partner are dropped; tab and line feed
  // are legal and stay.
  EXPECT_EQ(Storable_Text(QStringLiteral("a") + QChar(0x01) + QStringLiteral("b\t") + QChar(0xFFFF) +
                          QChar(0xD800) + QStringLiteral("c\n")),
            QStringLiteral("ab\tc\n"));
  const QString Emoji = QString::fromUtf8("\xF0\x9F\x92\xA1");
  // This character is a pair of surrogates in UTF-16. The pair must be kept whole, although either
  // half alone would be dropped.
  EXPECT_EQ(Storable_Text(Emoji), Emoji);
}

TEST_F(DMX_File_Test, A_Failed_Save_Says_Why_And_Leaves_The_Old_File_Whole) {
  const QByteArray Old = Numbered_File(2);
  const QString Read_Only = Path(QStringLiteral("Read_Only.xml"));
  Write_Bytes(Read_Only, Old);
  // On Unix a rename over a read-only file succeeds when the folder is writable, so this case
  // tells whether a save respects the file's own permission. The content has to be written before
  // the permission is withdrawn.
  ASSERT_TRUE(QFile::setPermissions(Read_Only, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
  const QString Folder = Path(QStringLiteral("Folder.xml"));
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("Folder.xml")));
  const QString Missing_Folder = Dir.filePath(QStringLiteral("Gone/DMX_Default_Values.xml"));

  for (const QString &Target : {Read_Only, Folder, Missing_Folder}) {
    const TSave_Result R = Save_DMX_Default_Values(Target, Default_DMX_Rows());
    EXPECT_FALSE(R.Ok) << Target.toStdString();
    EXPECT_TRUE(R.Error.startsWith(QDir::toNativeSeparators(Target) + QStringLiteral(": ")))
        << R.Error.toStdString();
    // The 2 is the length of ": ", so the message must hold more than the path and the separator.
    EXPECT_GT(R.Error.size(), QDir::toNativeSeparators(Target).size() + 2) << "a reason follows";
  }
  EXPECT_EQ(Read_Bytes(Read_Only), Old);
  EXPECT_TRUE(QFileInfo(Folder).isDir());
  EXPECT_FALSE(QFileInfo::exists(Missing_Folder));
  // Read_Only.xml is the one file that may be left. Hidden files are listed too, because a
  // temporary file may be hidden; the folder is not counted.
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";
}

class DMX_Check_Test : public ::testing::Test {
protected:
  // The check builds its message from the string table, so the texts must be loaded before it
  // runs.
  void SetUp() override { Load_Default_Strings(State.String_Table); }
  TProgram_State State;
};

TEST_F(DMX_Check_Test, Default_Values_Must_Be_Integers_From_0_To_255) {
  // "$" and "0x" both mark hexadecimal: $FF is 255 and passes, $100 is 256 and fails. Leading
  // blanks and a sign are allowed, a trailing blank is not. The eleven-digit number is too large
  // for 32 bits and must be refused, not wrapped into range.
  const struct {
    const char *Text;
    bool Passes;
  } Cases[] = {
      {"0", true},    {"255", true},   {"007", true},  {"+12", true},  {"$FF", true},
      {"0x10", true}, {"  42", true},  {"-0", true},   {"256", false}, {"300", false},
      {"-1", false},  {"", false},     {"42 ", false}, {"abc", false}, {"1.5", false},
      {"$100", false}, {"99999999999", false},
  };
  for (const auto &C : Cases) {
    TDMX_Rows Rows = Default_DMX_Rows();
    // Index 4 is the fifth channel, hence the row 5 expected below.
    Rows[4].Default_Value = QString::fromLatin1(C.Text);
    const TDMX_Check Check = Controllo_dati(Rows, State);
    EXPECT_EQ(Check.Ok(), C.Passes) << '"' << C.Text << '"';
    if (!C.Passes) {
      EXPECT_EQ(Check.Bad_Row, 5);
      EXPECT_EQ(Check.Message, QStringLiteral("Error row 5!! Default Value must be between 0 and 255"));
    }
  }
}

TEST_F(DMX_Check_Test, The_First_Bad_Row_Is_Reported_With_Texts_From_The_Table) {
  TDMX_Rows Rows = Default_DMX_Rows();
  Rows[511].Default_Value = QStringLiteral("256");
  EXPECT_EQ(Controllo_dati(Rows, State).Message,
            QStringLiteral("Error row 512!! Default Value must be between 0 and 255"));
  // Row 512 is still bad from above, so this shows that the lowest row is reported and the search
  // ends there.
  Rows[199].Default_Value = QStringLiteral("-5");
  Rows[200].Mnemonic = QStringLiteral("labels are never checked \x01");
  // The message is the first text, the row number and the second text joined without a blank of
  // their own, so the blank after "riga" has to be in the table.
  State.String_Table[DMX_Str::Error_Row] = QStringLiteral("Errore riga ");
  State.String_Table[DMX_Str::Error_Range] = QStringLiteral(": valore fuori campo");
  const TDMX_Check Check = Controllo_dati(Rows, State);
  EXPECT_EQ(Check.Bad_Row, 200);
  EXPECT_EQ(Check.Message, QStringLiteral("Errore riga 200: valore fuori campo"));
  EXPECT_TRUE(Controllo_dati(Default_DMX_Rows(), State).Ok());
}

// --- the table model ---

class DMX_Model_Test : public ::testing::Test {
protected:
  QString Text(int Row, int Column) const { return Model.index(Row, Column).data().toString(); }
  TDMX_Table_Model Model;
};

TEST_F(DMX_Model_Test, Channel_Is_A_Fixed_Column_And_The_Others_Are_Editable) {
  EXPECT_EQ(Model.rowCount(), 512);
  EXPECT_EQ(Model.columnCount(), 3);
  EXPECT_EQ(Text(0, DMX_Column::Channel), QStringLiteral("1"));
  EXPECT_EQ(Text(511, DMX_Column::Channel), QStringLiteral("512"));
  EXPECT_EQ(Text(0, DMX_Column::Default_Value), QStringLiteral("0"));
  EXPECT_FALSE(Model.flags(Model.index(3, DMX_Column::Channel)) & Qt::ItemIsEditable);
  EXPECT_FALSE(Model.flags(Model.index(3, DMX_Column::Channel)) & Qt::ItemIsSelectable);
  // setData has to refuse the channel itself, since a caller can reach it without asking for the
  // flags.
  EXPECT_FALSE(Model.setData(Model.index(3, DMX_Column::Channel), QStringLiteral("99")));
  EXPECT_EQ(Text(3, DMX_Column::Channel), QStringLiteral("4"));
  for (int C : {DMX_Column::Default_Value, DMX_Column::Mnemonic}) {
    EXPECT_TRUE(Model.flags(Model.index(3, C)) & Qt::ItemIsEditable);
    // The model drops U+0002 on entry, so an edit cannot bring in a character that a later save
    // would refuse.
    EXPECT_TRUE(Model.setData(Model.index(3, C), QStringLiteral("x") + QChar(0x02) + QStringLiteral("y")));
    EXPECT_EQ(Text(3, C), QStringLiteral("xy")) << "what the file could not keep never enters";
  }
  Model.Set_Headers(QStringLiteral("Channel"), QStringLiteral("Default Value"), QStringLiteral("Mnemonic"));
  EXPECT_EQ(Model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Mnemonic"));
}

TEST_F(DMX_Model_Test, Set_Cells_Fills_Many_Cells_With_One_Signal_And_Skips_The_Channel) {
  // The spy must be connected before the first change, as it records only what is signalled
  // afterwards.
  QSignalSpy Changed(&Model, &QAbstractItemModel::dataChanged);
  QModelIndexList Cells;
  // Eleven rows give 22 cells and the label below makes 23. The 11 channel cells are skipped,
  // which leaves the 12 that Set_Cells reports.
  for (int R = 9; R <= 19; ++R)
    Cells << Model.index(R, DMX_Column::Channel) << Model.index(R, DMX_Column::Default_Value);
  Cells << Model.index(15, DMX_Column::Mnemonic);
  EXPECT_EQ(Model.Set_Cells(Cells, QStringLiteral("128")), 12);
  ASSERT_EQ(Changed.size(), 1);
  // The one signal covers the rectangle around all changed cells, from row index 9 to 19 and from
  // the value to the label, although only one label changed.
  EXPECT_EQ(Changed.at(0).at(0).toModelIndex(), Model.index(9, DMX_Column::Default_Value));
  EXPECT_EQ(Changed.at(0).at(1).toModelIndex(), Model.index(19, DMX_Column::Mnemonic));
  for (int R = 9; R <= 19; ++R) {
    EXPECT_EQ(Text(R, DMX_Column::Default_Value), QStringLiteral("128"));
    EXPECT_EQ(Text(R, DMX_Column::Channel), QString::number(R + 1));
  }
  EXPECT_EQ(Text(8, DMX_Column::Default_Value), QStringLiteral("0"));
  EXPECT_EQ(Text(20, DMX_Column::Default_Value), QStringLiteral("0"));
  EXPECT_EQ(Text(15, DMX_Column::Mnemonic), QStringLiteral("128"));
  // The count is of cells that really change, so filling in the same text again gives 0 and leaves
  // the signal count at 1.
  EXPECT_EQ(Model.Set_Cells(Cells, QStringLiteral("128")), 0) << "nothing changes, nothing is signalled";
  EXPECT_EQ(Changed.size(), 1);
}

TEST_F(DMX_Model_Test, A_Pasted_Block_Lands_At_The_Cell_And_Is_Clipped_At_The_Table_Edges) {
  // Rows and columns count from 0 here. A final line end adds no row: "10\r\n20\r\n30\r\n" at row
  // 4 fills rows 4 to 6, and row 7 keeps its "0". At a channel cell, a block of three columns
  // loses its first, while a block of one column moves right to the value.
  const struct {
    const char *Name;
    int Row, Column;
    const char *Text;
    // Expected cells: row, column, text; and the range written.
    std::vector<std::tuple<int, int, const char *>> Cells;
    // First and last row, then first and last column, both ends included. It covers only what was
    // written, so a block clipped at the table's edge has a smaller range than its text.
    TDMX_Cell_Range Range;
  } Cases[] = {
      {"a column from a spreadsheet, CR LF and a final line end",
       4, DMX_Column::Default_Value, "10\r\n20\r\n30\r\n",
       {{4, 1, "10"}, {5, 1, "20"}, {6, 1, "30"}, {7, 1, "0"}, {4, 2, ""}}, {4, 6, 1, 1}},
      {"two columns, an empty cell kept empty",
       0, DMX_Column::Default_Value, "1\tRed\n\tGreen\n3\t",
       {{0, 1, "1"}, {0, 2, "Red"}, {1, 1, ""}, {1, 2, "Green"}, {2, 1, "3"}, {2, 2, ""}}, {0, 2, 1, 2}},
      {"wider than the table: the extra column is dropped",
       0, DMX_Column::Mnemonic, "a\tb\nc\td",
       {{0, 2, "a"}, {1, 2, "c"}, {0, 1, "0"}}, {0, 1, 2, 2}},
      {"longer than the table: lines past channel 512 are dropped",
       510, DMX_Column::Default_Value, "1\n2\n3\n4",
       {{510, 1, "1"}, {511, 1, "2"}}, {510, 511, 1, 1}},
      {"whole rows with their channel numbers: the channel is never written",
       7, DMX_Column::Channel, "100\t5\tSpot\n101\t6\tWash",
       {{7, 0, "8"}, {7, 1, "5"}, {7, 2, "Spot"}, {8, 0, "9"}, {8, 1, "6"}, {8, 2, "Wash"}}, {7, 8, 1, 2}},
      {"a narrower block at a channel cell goes beside it",
       7, DMX_Column::Channel, "5\n6",
       {{7, 0, "8"}, {7, 1, "5"}, {8, 1, "6"}}, {7, 8, 1, 1}},
      {"old Mac line ends", 0, DMX_Column::Default_Value, "1\r2\r", {{0, 1, "1"}, {1, 1, "2"}, {2, 1, "0"}},
       {0, 1, 1, 1}},
  };
  for (const auto &C : Cases) {
    // Each case gets a new model, so cells written by one cannot satisfy or upset the next.
    TDMX_Table_Model Fresh;
    const TDMX_Cell_Range R = Fresh.Paste_Text(C.Row, C.Column, QString::fromLatin1(C.Text));
    EXPECT_EQ(std::tie(R.First_Row, R.Last_Row, R.First_Column, R.Last_Column),
              std::tie(C.Range.First_Row, C.Range.Last_Row, C.Range.First_Column, C.Range.Last_Column))
        << C.Name;
    // The lists also name cells beside the block that must keep their defaults.
    for (const auto &[Row, Column, Expected] : C.Cells)
      EXPECT_EQ(Fresh.index(Row, Column).data().toString(), QString::fromLatin1(Expected))
          << C.Name << ": row " << Row << " column " << Column;
  }
  // Row 512 and column 3 are one past the end, so there is nowhere to paste and the range comes
  // back empty.
  EXPECT_TRUE(Model.Paste_Text(512, 1, QStringLiteral("1")).Is_Empty());
  EXPECT_TRUE(Model.Paste_Text(0, 3, QStringLiteral("1")).Is_Empty());
}

TEST_F(DMX_Model_Test, Copy_Gives_The_Selected_Block_As_Tab_Separated_Lines) {
  TDMX_Rows Rows = Default_DMX_Rows();
  Rows[2] = {QStringLiteral("3"), QStringLiteral("Pan")};
  Rows[3] = {QStringLiteral("4"), QStringLiteral("Tilt")};
  Rows[4] = {QStringLiteral("5"), QStringLiteral("Zoom")};
  Model.Set_Rows(Rows);
  // The cells are out of order and the label of row 3 is missing. The copy must sort them by
  // position and leave a gap for the missing cell, which gives "4\t" without "Tilt".
  const QModelIndexList Cells = {Model.index(3, 1), Model.index(2, 1), Model.index(2, 2),
                                 Model.index(4, 1), Model.index(4, 2)};
  EXPECT_EQ(Model.Copy_Text(Cells), QStringLiteral("3\tPan\n4\t\n5\tZoom"));
  EXPECT_TRUE(Model.Copy_Text({}).isEmpty());

  // What is copied pastes back as it was.
  TDMX_Table_Model Other;
  // The full block is pasted at the place it came from. All other rows are defaults in both
  // models, so the whole tables can be compared.
  Other.Paste_Text(2, 1, Model.Copy_Text({Model.index(2, 1), Model.index(2, 2), Model.index(3, 1),
                                          Model.index(3, 2), Model.index(4, 1), Model.index(4, 2)}));
  EXPECT_EQ(Other.Rows(), Rows);
}

}  // namespace
