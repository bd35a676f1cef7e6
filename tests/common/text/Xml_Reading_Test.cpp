/*
 * Loads XML from bytes and from files and checks what the reading helpers make of the resulting
 * tree. Most tests go from bytes to a document, take its first node as root, look up a direct
 * child and read its text or an attribute, with a fallback where there is no value. An element
 * that is present but empty must stay distinct from one that is missing or has mixed content. The
 * later tests cover failed loads: the result must carry a message, a position where one is known,
 * and no document. They also cover the limits on nesting depth and file size.
 */
#include "common/text/Xml_Reading.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <string>

namespace {

// Only for input that should load. A failed load is recorded with its bytes and message, but the
// test goes on with whatever document the result holds, since ASSERT_TRUE can't be used in a
// function that returns a value.
QDomDocument Parse(const QByteArray &Bytes) {
  Xml_Load_Result Result = Load_Xml_Bytes(Bytes);
  EXPECT_TRUE(Result.Ok) << Bytes.toStdString() << ": " << Result.Error_Message.toStdString();
  return Result.Document;
}

// Element_Text as a printable value.
std::optional<std::string> Text_Of(const QDomNode &Node) {
  // "No value" is passed on as std::nullopt and not as an empty string, because the tables below
  // expect different results for <G></G> and for an element with children.
  const std::optional<QString> Text = Element_Text(Node);
  if (!Text)
    return std::nullopt;
  return Text->toStdString();
}

TEST(Xml_Root, Is_The_First_Node_Whatever_It_Is) {
  // Blanks or a byte order mark in front of the root leave no node behind, so the element stays
  // first. An XML declaration does become a node, a processing instruction named "xml", and so
  // takes the first place.
  const struct {
    const char *Bytes;
    QDomNode::NodeType Type;
    const char *Name;
  } Cases[] = {
      {"<Uplinda><IP_Address_Dev>1.2.3.4</IP_Address_Dev></Uplinda>", QDomNode::ElementNode, "Uplinda"},
      {"  \n<Uplinda><IP_Address_Dev>1.2.3.4</IP_Address_Dev></Uplinda>", QDomNode::ElementNode, "Uplinda"},
      {"\xEF\xBB\xBF<Uplinda><IP_Address_Dev>1.2.3.4</IP_Address_Dev></Uplinda>", QDomNode::ElementNode,
       "Uplinda"},
      {"<?xml version=\"1.0\"?><Uplinda><IP_Address_Dev>1.2.3.4</IP_Address_Dev></Uplinda>",
       QDomNode::ProcessingInstructionNode, "xml"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<Uplinda><IP_Address_Dev>1.2.3.4</IP_Address_Dev></Uplinda>",
       QDomNode::ProcessingInstructionNode, "xml"},
      {"<!-- job --><Uplinda><IP_Address_Dev>1.2.3.4</IP_Address_Dev></Uplinda>", QDomNode::CommentNode,
       "#comment"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Bytes);
    const QDomNode Root = Xml_Root(Parse(Case.Bytes));
    EXPECT_EQ(Root.nodeType(), Case.Type);
    EXPECT_EQ(Root.nodeName().toStdString(), Case.Name);
    const bool Is_Real_Root = Case.Type == QDomNode::ElementNode;
    // In front of the root, a declaration or comment takes its place and the
    // job's elements go missing.
    EXPECT_EQ(Find_Child(Root, QStringLiteral("IP_Address_Dev")).isNull(), !Is_Real_Root);
    // The fallback shows the effect on callers: with a declaration as root, the lookup does not
    // fail loudly but gives the fallback for a value the file does contain.
    EXPECT_EQ(Child_Text(Root, QStringLiteral("IP_Address_Dev"), QStringLiteral("missing")).toStdString(),
              Is_Real_Root ? "1.2.3.4" : "missing");
  }
}

TEST(Xml_Root, Ignores_The_Version_Comment_After_The_Root) {
  // Only what stands before the root element can displace it; a comment behind it is merely a
  // later sibling.
  const QDomDocument Document = Parse("<ParGen><EtherNetIP_IP1>192</EtherNetIP_IP1></ParGen>"
                                      "<!--SW_VERSION = 1.001-->");
  EXPECT_EQ(Child_Text(Xml_Root(Document), QStringLiteral("EtherNetIP_IP1"), QString()).toStdString(), "192");
}

TEST(Load_Xml_Bytes, Keeps_Values_Of_Blanks_And_Drops_Blanks_Between_Elements) {
  // Blanks are a value when they are all an element holds, as in A, and are dropped when they
  // stand beside other nodes, as in D. The line break in C is written as \r\n but read as \n,
  // because XML normalises line ends.
  const QDomDocument Document = Parse("<Rows>\n"
                                      "  <A>  \n </A>\n"
                                      "  <B>\t</B>\r\n"
                                      "  <C>\r\n</C>\n"
                                      "  <D>\n    <E>1</E>\n  </D>\n"
                                      "  <F> <!--c--> </F>\n"
                                      "  <G></G><H/><I><![CDATA[ ]]></I>\n"
                                      "  <J>  <K>   </K>  </J>\n"
                                      "</Rows>\n");
  // The nine children are A to D and F to J, as E lies inside D. Any kept line break between them
  // would raise the count.
  const QDomNode Root = Xml_Root(Document);
  // Rows are counted by child nodes, so the line breaks between them must not count.
  ASSERT_EQ(Root.childNodes().size(), 9);
  const struct {
    const char *Name;
    std::optional<std::string> Text;
  } Cases[] = {{"A", "  \n "}, {"B", "\t"}, {"C", "\n"},         {"D", std::nullopt}, {"F", std::nullopt},
               {"G", ""},       {"H", ""},    {"I", " "},           {"J", std::nullopt}};
  for (const auto &Case : Cases)
    EXPECT_EQ(Text_Of(Find_Child(Root, QString::fromLatin1(Case.Name))), Case.Text) << Case.Name;
  // With its blanks kept, D would have three children: blanks, E, blanks.
  const QDomElement D = Find_Child(Root, QStringLiteral("D"));
  EXPECT_EQ(D.childNodes().size(), 1);
  // Both rules meet here: the blanks around K are dropped from J, while the three blanks inside K
  // remain its value.
  const QDomElement J = Find_Child(Root, QStringLiteral("J"));
  EXPECT_EQ(J.childNodes().size(), 1);
  EXPECT_EQ(Text_Of(Find_Child(J, QStringLiteral("K"))), "   ");
}

TEST(Find_Child, Finds_The_First_Direct_Child_Element_Of_That_Name) {
  // A processing instruction and a comment that mention A come before the elements of that name,
  // so the search has to skip nodes that are not elements. Hidden exists only one level further
  // down.
  const QDomNode Root = Xml_Root(Parse("<R>"
                                       "<?A pi?>"
                                       "<!--A-->"
                                       "<Deep><Hidden>1</Hidden></Deep>"
                                       "<A>first</A>"
                                       "<A>second</A>"
                                       "<a>lower</a>"
                                       "</R>"));
  EXPECT_EQ(Text_Of(Find_Child(Root, QStringLiteral("A"))), "first");
  EXPECT_EQ(Text_Of(Find_Child(Root, QStringLiteral("a"))), "lower");
  EXPECT_TRUE(Find_Child(Root, QStringLiteral("Hidden")).isNull());
  // "#comment" is the node name of the comment in R, so a match by name alone, without a check of
  // the node type, would find it.
  EXPECT_TRUE(Find_Child(Root, QStringLiteral("#comment")).isNull());
  EXPECT_TRUE(Find_Child(Root, QStringLiteral("Missing")).isNull());
  // An empty name and a null node are allowed and give a null element, which lets lookups be
  // chained without a check in between.
  EXPECT_TRUE(Find_Child(Root, QString()).isNull());
  EXPECT_TRUE(Find_Child(QDomNode(), QStringLiteral("A")).isNull());
}

TEST(Element_Text, Gives_Text_Only_For_Empty_Or_Single_Text_Content) {
  // An entity such as &amp; becomes part of the surrounding text, so "a&amp;b&lt;c" is still one
  // text node. Text followed by a CDATA section makes two nodes and therefore gives no value,
  // although each of them alone would.
  const struct {
    const char *Content;  // inside <A>...</A>
    std::optional<std::string> Expected;
  } Cases[] = {
      {"", ""},
      {"text", "text"},
      {" a  b ", " a  b "},  // not trimmed
      {"a&amp;b&lt;c", "a&b<c"},
      {"Z\xC3\xBCrich \xE2\x98\x83", "Z\xC3\xBCrich \xE2\x98\x83"},
      {"<![CDATA[<x> & y]]>", "<x> & y"},
      {"<B/>", std::nullopt},
      {"<B>1</B>", std::nullopt},
      {"<!--c-->", std::nullopt},
      {"<?pi x?>", std::nullopt},
      {"a<!--c-->", std::nullopt},
      {"<!--c-->a", std::nullopt},
      {"a<B/>", std::nullopt},
      {"a<![CDATA[b]]>", std::nullopt},
  };
  for (const auto &Case : Cases) {
    // The outer R makes A a direct child of the root, which is where Find_Child looks.
    const QByteArray Bytes = QByteArray("<R><A>") + Case.Content + "</A></R>";
    EXPECT_EQ(Text_Of(Find_Child(Xml_Root(Parse(Bytes)), QStringLiteral("A"))), Case.Expected)
        << Bytes.toStdString();
  }
}

TEST(Element_Text, Gives_No_Value_For_Nodes_That_Are_No_Element) {
  // The leading comment makes Xml_Root return the comment, so R has to be looked up from the
  // document node itself.
  const QDomDocument Document = Parse("<!--only text--><R>t</R>");
  EXPECT_EQ(Text_Of(QDomNode()), std::nullopt);
  EXPECT_EQ(Text_Of(Document), std::nullopt);
  EXPECT_EQ(Text_Of(Xml_Root(Document)), std::nullopt);  // the comment
  const QDomNode Text_Node = Find_Child(Document, QStringLiteral("R")).firstChild();
  // Without this check a null node would also give std::nullopt, and the expectation below would
  // pass without testing a text node.
  ASSERT_TRUE(Text_Node.isText());
  EXPECT_EQ(Text_Of(Text_Node), std::nullopt);
}

TEST(Child_Text, Falls_Back_When_The_Child_Is_Missing_Or_Unreadable) {
  // Empty is present and gives "", not the fallback. Commented starts with readable text, but the
  // comment after it is a second child, so it counts as unreadable.
  const QDomNode Root = Xml_Root(Parse("<R><Empty/><Text>v</Text><Nested><X/></Nested>"
                                       "<Commented>1<!--c--></Commented></R>"));
  const QString Fallback = QStringLiteral("fallback");
  EXPECT_EQ(Child_Text(Root, QStringLiteral("Text"), Fallback).toStdString(), "v");
  EXPECT_EQ(Child_Text(Root, QStringLiteral("Empty"), Fallback).toStdString(), "");
  EXPECT_EQ(Child_Text(Root, QStringLiteral("Missing"), Fallback).toStdString(), "fallback");
  EXPECT_EQ(Child_Text(Root, QStringLiteral("Nested"), Fallback).toStdString(), "fallback");
  EXPECT_EQ(Child_Text(Root, QStringLiteral("Commented"), Fallback).toStdString(), "fallback");
  EXPECT_EQ(Child_Text(QDomNode(), QStringLiteral("Text"), Fallback).toStdString(), "fallback");
}

TEST(Attribute_Text, Falls_Back_When_The_Attribute_Or_Element_Is_Missing) {
  // An attribute set to "" is present and is returned as it is. Names are compared with case, so
  // "default_value" does not find Default_Value.
  const QDomNode Root = Xml_Root(Parse("<R><Row Default_Value=\"12\" Mnemonic=\"\"/><!--c--></R>"));
  const QDomElement Row = Find_Child(Root, QStringLiteral("Row"));
  const QString Fallback = QStringLiteral("fallback");
  EXPECT_EQ(Attribute_Text(Row, QStringLiteral("Default_Value"), Fallback).toStdString(), "12");
  EXPECT_EQ(Attribute_Text(Row, QStringLiteral("Mnemonic"), Fallback).toStdString(), "");
  EXPECT_EQ(Attribute_Text(Row, QStringLiteral("default_value"), Fallback).toStdString(), "fallback");
  const QDomNode Comment = Root.lastChild();
  ASSERT_TRUE(Comment.isComment());
  EXPECT_EQ(Attribute_Text(Comment, QStringLiteral("Default_Value"), Fallback).toStdString(), "fallback");
  EXPECT_EQ(Attribute_Text(QDomNode(), QStringLiteral("Default_Value"), Fallback).toStdString(), "fallback");
}

// Gives each test a temporary folder of its own, which is removed with its files when the fixture
// is destroyed.
class Load_Xml_File_Test : public ::testing::Test {
protected:
  // Returns the full path for the load that follows. The bytes are on disk by then, since File
  // closes and flushes when it goes out of scope. Missing folders are not created.
  QString Write(const QString &Name, const QByteArray &Bytes) {
    const QString Path = Dir.filePath(Name);
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly)) << Path.toStdString();
    File.write(Bytes);
    return Path;
  }

  // The contract of a failed load: a message is set, the document has no first node, and Describe
  // names the path. A caller that overlooks Ok therefore gets fallbacks and not half a tree.
  static void Expect_Failed_Without_Document(const Xml_Load_Result &Result, const QString &Path) {
    EXPECT_FALSE(Result.Ok);
    EXPECT_FALSE(Result.Error_Message.isEmpty());
    EXPECT_TRUE(Xml_Root(Result.Document).isNull());
    EXPECT_TRUE(Result.Describe(Path).contains(Path)) << Result.Describe(Path).toStdString();
  }

  QTemporaryDir Dir;
};

TEST_F(Load_Xml_File_Test, Reads_A_File_With_A_Non_Ascii_Path) {
  // The folder has to exist before Write, because opening a file does not create its parent.
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("Pr\u00fcfung \u65e5\u672c")));
  // The literal is split before the "e" because a hex escape takes in every hex digit that
  // follows, so \x9Fe would be read as a single escape.
  const QString Path = Write(QStringLiteral("Pr\u00fcfung \u65e5\u672c/Uplinda.xml"),
                             "<Uplinda><Title>Gr\xC3\xBC\xC3\x9F" "e</Title></Uplinda>");
  const Xml_Load_Result Result = Load_Xml_File(Path);
  ASSERT_TRUE(Result.Ok) << Result.Describe(Path).toStdString();
  EXPECT_EQ(Child_Text(Xml_Root(Result.Document), QStringLiteral("Title"), QString()),
            QStringLiteral("Gr\u00fc\u00dfe"));
}

TEST_F(Load_Xml_File_Test, Reports_A_File_That_Cannot_Be_Opened) {
  const QString Missing = Dir.filePath(QStringLiteral("none.xml"));
  // A folder has a valid path but can't be read as a file, so it must fail in the same way as a
  // missing one.
  for (const QString &Path : {Missing, Dir.path()}) {
    SCOPED_TRACE(Path.toStdString());
    const Xml_Load_Result Result = Load_Xml_File(Path);
    Expect_Failed_Without_Document(Result, Path);
    // Zero stands for "no position": lines and columns count from 1, and Describe then leaves the
    // position out.
    EXPECT_EQ(Result.Error_Line, 0);
    EXPECT_EQ(Result.Error_Column, 0);
    EXPECT_FALSE(Result.Describe(Path).contains(QStringLiteral("line")));
  }
}

TEST_F(Load_Xml_File_Test, Reports_An_Empty_File) {
  // Zero bytes hold no root element, so this is an error and not an empty document.
  const QString Path = Write(QStringLiteral("empty.xml"), QByteArray());
  Expect_Failed_Without_Document(Load_Xml_File(Path), Path);
}

TEST_F(Load_Xml_File_Test, Reports_Where_Malformed_Xml_Stops) {
  // The closing tag on the second line does not match its opening tag. The exact column is left to
  // the parser, but whatever it reports must appear in Describe.
  const QString Path = Write(QStringLiteral("bad.xml"), "<Uplinda>\n  <Title>x</Titel>\n</Uplinda>\n");
  const Xml_Load_Result Result = Load_Xml_File(Path);
  Expect_Failed_Without_Document(Result, Path);
  EXPECT_EQ(Result.Error_Line, 2);
  EXPECT_GT(Result.Error_Column, 0);
  const QString Text = Result.Describe(Path);
  EXPECT_TRUE(Text.contains(QStringLiteral("line 2"))) << Text.toStdString();
  EXPECT_TRUE(Text.contains(QStringLiteral("column %1").arg(Result.Error_Column))) << Text.toStdString();
  EXPECT_TRUE(Text.contains(Result.Error_Message)) << Text.toStdString();
}

TEST(Load_Xml_Bytes, Reports_Where_The_First_Undecodable_Byte_Stands) {
  // Columns count characters from 1, not bytes: in the second row <Name> takes six and the two
  // \xC3\xA9 pairs one each, so \x80 stands in column 9. \r\n and a lone \r both count as one line
  // end. A sequence cut short, such as \xF0\x9F\x98, is reported where it starts: after <R>, in
  // column 4. The last row puts the bad byte more than 9000 bytes in, so the position must also
  // hold far into the input.
  const struct {
    QByteArray Bytes;
    int Line;
    int Column;
  } Cases[] = {
      {"<Par_Gen>\n<EtherNetIP_IP1>10</EtherNetIP_IP1>\n<Name>caf\xE9</Name>\n</Par_Gen>", 3, 10},
      {"<Par_Gen>\r\n<Name>\xC3\xA9\xC3\xA9\x80</Name></Par_Gen>", 2, 9},
      {"<R>\r<A>\xFF</A></R>", 2, 4},
      {"\xEF\xBB\xBF<R>\n\n<A>x</A>\xC3</R>", 3, 9},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R>\xF0\x9F\x98</R>", 2, 4},
      {QByteArray("<R>") + QByteArray(5000, 'x') + "\n" + QByteArray(4000, 'y') + "\xE9</R>", 2, 4001},
  };
  for (const auto &Case : Cases) {
    // Cut to 80 bytes because the last row would otherwise put thousands of letters into the
    // trace.
    SCOPED_TRACE(Case.Bytes.left(80).toStdString());
    const Xml_Load_Result Result = Load_Xml_Bytes(Case.Bytes);
    EXPECT_FALSE(Result.Ok);
    EXPECT_EQ(Result.Error_Line, Case.Line);
    EXPECT_EQ(Result.Error_Column, Case.Column);
  }
  // In Latin-1 every byte is a character.
  EXPECT_TRUE(Load_Xml_Bytes("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R>caf\xE9</R>").Ok);
}

// A damaged or hostile file is refused quickly instead of being parsed for
// minutes: deep nesting and sheer size.
TEST(Load_Xml_Limits, Deep_Nesting_And_Huge_Files_Are_Refused) {
  // The tags are never closed, so this input would fail in any case; the check of the message
  // makes sure that it was the depth limit that stopped it.
  QByteArray Deep;
  for (int I = 0; I < 100'000; ++I)
    Deep += "<a>";
  const Xml_Load_Result Nested = Load_Xml_Bytes(Deep);
  EXPECT_FALSE(Nested.Ok);
  EXPECT_TRUE(Nested.Error_Message.contains(QStringLiteral("nested deeper than 64"))) << Nested.Error_Message.toStdString();
  EXPECT_GT(Nested.Error_Column, 0);

  // The limit is inclusive: exactly Max_Xml_Depth nested elements still load.
  QByteArray Fine;
  for (int I = 0; I < Max_Xml_Depth; ++I)
    Fine += "<a>";
  for (int I = 0; I < Max_Xml_Depth; ++I)
    Fine += "</a>";
  EXPECT_TRUE(Load_Xml_Bytes(Fine).Ok);

  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  QFile Big(Dir.filePath(QStringLiteral("big.xml")));
  ASSERT_TRUE(Big.open(QIODevice::WriteOnly));
  // Nine blocks of 1 MiB and the two tags make 9437191 bytes of well-formed XML only one level
  // deep, so its size is the only reason to refuse it.
  const QByteArray Row(1024 * 1024, ' ');
  Big.write("<r>");
  for (int I = 0; I < 9; ++I)
    Big.write(Row);
  Big.write("</r>");
  // Closing flushes the buffered bytes, so the load sees the file at its full size.
  Big.close();
  const Xml_Load_Result Huge = Load_Xml_File(Big.fileName());
  EXPECT_FALSE(Huge.Ok);
  EXPECT_TRUE(Huge.Describe(Big.fileName()).contains(QStringLiteral("larger than"))) << Huge.Error_Message.toStdString();
}

}  // namespace
