/*
 * Checks how values are read out of a job's XML: each test builds a small document, takes its root
 * with Xml_Root, runs a reader on it and compares the value, the state or the error text.
 * Documents come from Parse, which runs real XML bytes through the loader, or from Document_With,
 * which builds a single element node by node. The first tests cover optional and mandatory reads
 * over one shared fixture, then tables of Job_Row entries pin the element name and the defaults of
 * each row listed. The last tests cover the containers, the operation list and
 * TJob_Element_Reader, which remembers a failure across several reads.
 */
#include "common/job_file/Job_Grammar.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Uses EXPECT rather than ASSERT because ASSERT can only stand in a function returning void. After
// a failed load the test therefore goes on with whatever document the result holds, and later
// checks may fail as a consequence; the first message, with the bytes and the loader's error, is
// the one to look at.
QDomDocument Parse(const QByteArray &Bytes) {
  const Xml_Load_Result Result = Load_Xml_Bytes(Bytes);
  EXPECT_TRUE(Result.Ok) << Bytes.toStdString() << ": " << Result.Error_Message.toStdString();
  return Result.Document;
}

// A root holding one element of each shape that matters to a reader.
class Element_Shapes : public ::testing::Test {
protected:
  Element_Shapes()
      : Document(Parse("<Uplinda>"
                       "<Number>12</Number>"
                       "<Number>13</Number>"
                       "<Bad>12 </Bad>"
                       "<Empty/>"
                       "<Blank>   </Blank>"
                       "<Nested><Number>5</Number></Nested>"
                       "<Commented><!--5--></Commented>"
                       "<Mixed>5<!--c--></Mixed>"
                       "<Cdata><![CDATA[0x10]]></Cdata>"
                       "<!--<Comment_Only>1</Comment_Only>-->"
                       "</Uplinda>")),
        Root(Xml_Root(Document)) {}

  // Must stay declared before Root: members are initialised in the order of their declaration, and
  // Root is taken from this document in the constructor.
  QDomDocument Document;
  QDomNode Root;
};

// The states separate an absent element (Missing), one whose content is not a single text
// (No_Text), one whose text breaks the number rule (Malformed) and a good one (Value). An empty
// element is Malformed as a number, not Missing, because its text counts as empty.
TEST_F(Element_Shapes, Element_Value_Tells_The_Four_States_Apart) {
  const struct {
    const char *Name;
    TValue_State State;
    // Compared only in rows whose state is Value; the zeros in the other rows just fill the
    // column.
    std::int32_t Value;
  } Cases[] = {
      {"Number", TValue_State::Value, 12},  // the first of that name counts
      {"Cdata", TValue_State::Value, 16},
      {"Bad", TValue_State::Malformed, 0},
      {"Empty", TValue_State::Malformed, 0},
      {"Blank", TValue_State::Malformed, 0},  // whitespace only is no text node: empty
      {"Nested", TValue_State::No_Text, 0},
      {"Commented", TValue_State::No_Text, 0},
      {"Mixed", TValue_State::No_Text, 0},
      {"Missing", TValue_State::Missing, 0},
      {"Comment_Only", TValue_State::Missing, 0},
      {"number", TValue_State::Missing, 0},  // names are case-sensitive
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TJob_Value<std::int32_t> Read = Element_Value<std::int32_t>(Root, QString::fromLatin1(Case.Name));
    EXPECT_EQ(Read.State, Case.State);
    if (Case.State == TValue_State::Value) {
      EXPECT_EQ(Read.Value, Case.Value);
    }
  }
  // A text is never malformed, an empty element gives an empty one.
  EXPECT_EQ(Element_Value<QString>(Root, QStringLiteral("Bad")).Value, QStringLiteral("12 "));
  EXPECT_EQ(Element_Value<QString>(Root, QStringLiteral("Empty")).State, TValue_State::Value);
  // Nested content stays No_Text even for a QString, so reading as a text does not join up the
  // texts of child elements.
  EXPECT_EQ(Element_Value<QString>(Root, QStringLiteral("Nested")).State, TValue_State::No_Text);
}

// The two defaults differ from each other and from 12, so each result shows which path was taken:
// 12 for the element's own text, 111 for missing, 222 for malformed.
TEST_F(Element_Shapes, An_Optional_Element_That_Cannot_Give_A_Text_Counts_As_Missing) {
  const std::int32_t Missing = 111;
  const std::int32_t Malformed = 222;
  EXPECT_EQ(Read_Optional<std::int32_t>(Root, QStringLiteral("Number"), Missing, Malformed), 12);
  EXPECT_EQ(Read_Optional<std::int32_t>(Root, QStringLiteral("Bad"), Missing, Malformed), Malformed);
  EXPECT_EQ(Read_Optional<std::int32_t>(Root, QStringLiteral("Empty"), Missing, Malformed), Malformed);
  // Nested, Commented and Mixed are present in the document but still take the missing default,
  // not the malformed one. An optional read thus drops the difference between Missing and No_Text
  // that Element_Value reports.
  for (const char *Name : {"Missing", "Nested", "Commented", "Mixed"})
    EXPECT_EQ(Read_Optional<std::int32_t>(Root, QString::fromLatin1(Name), Missing, Malformed), Missing) << Name;

  const QString Fallback = QStringLiteral("fallback");
  // An empty element is a valid empty text, so neither fallback applies; only an absent element or
  // one without a single text gives the fallback.
  EXPECT_EQ(Read_Optional(Root, QStringLiteral("Empty"), Fallback, Fallback), QString());
  EXPECT_EQ(Read_Optional(Root, QStringLiteral("Nested"), Fallback, Fallback), Fallback);
  EXPECT_EQ(Read_Optional(Root, QStringLiteral("Missing"), Fallback, Fallback), Fallback);
  // The defaults are given in the order missing, malformed. True here and the empty list on the
  // next line can only come from the first of the two.
  EXPECT_TRUE(Read_Optional(Root, QStringLiteral("Missing"), true, false));
  EXPECT_TRUE(Read_Optional(Root, QStringLiteral("Nested"), Job_Int_List(), Job_Int_List{7}).empty());
  EXPECT_EQ(Read_Optional(Root, QStringLiteral("Number"), Job_Byte_List(), Job_Byte_List()), Job_Byte_List{12});
  EXPECT_EQ(Read_Optional<std::int64_t>(Root, QStringLiteral("Missing"), -5, 0), -5);
  // The text is "12 " with a trailing blank, which the number rule refuses, so the second default,
  // 2, is returned and not 12.
  EXPECT_EQ(Read_Optional<std::uint8_t>(Root, QStringLiteral("Bad"), 1, 2), 2);
  EXPECT_EQ(Read_Optional<std::uint16_t>(Root, QStringLiteral("Cdata"), 1, 2), 16);
}

TEST_F(Element_Shapes, A_Mandatory_Element_Missing_Or_Without_A_Single_Text_Is_An_Error) {
  // A mandatory read takes just one default, and that one is for malformed text. 2007 must not
  // turn up here, because a missing element gives an error in place of a value.
  const TJob_Result<std::uint16_t> Missing = Read_Mandatory<std::uint16_t>(Root, QStringLiteral("Boot_Port"), 2007);
  // ASSERT leaves the test at once if the read succeeded, so Error() below is only asked of a
  // failed result.
  ASSERT_FALSE(Missing);
  EXPECT_EQ(Missing.Error().Element, QStringLiteral("Boot_Port"));
  EXPECT_EQ(Missing.Error().Reason, TJob_Error::TReason::Missing);
  EXPECT_EQ(Missing.Error().Text(), QStringLiteral("missing mandatory element Boot_Port"));

  // Unlike the optional read, a mandatory one keeps apart an element that is absent and one that
  // is there without a single text: both fail, but with a different reason and message.
  for (const char *Name : {"Nested", "Commented", "Mixed"}) {
    SCOPED_TRACE(Name);
    const TJob_Result<QString> Read = Read_Mandatory(Root, QString::fromLatin1(Name), QString());
    ASSERT_FALSE(Read);
    EXPECT_EQ(Read.Error().Reason, TJob_Error::TReason::No_Single_Text);
    EXPECT_EQ(Read.Error().Text(), QStringLiteral("element %1 does not hold a single text").arg(Name));
  }

  // Present with a text: malformed is no error, it takes the default.
  const TJob_Result<std::int32_t> Bad = Read_Mandatory<std::int32_t>(Root, QStringLiteral("Bad"), 0x78000);
  ASSERT_TRUE(Bad);
  EXPECT_EQ(Bad.Value(), 0x78000);
  const TJob_Result<QString> Empty = Read_Mandatory(Root, QStringLiteral("Empty"), QString());
  ASSERT_TRUE(Empty);
  EXPECT_EQ(Empty.Value(), QString());
  // The text is "12", which is not exactly "1", so the flag is off. The default of true is not
  // used, as a flag text is never malformed.
  const TJob_Result<bool> Flag = Read_Mandatory(Root, QStringLiteral("Number"), true);
  ASSERT_TRUE(Flag);
  EXPECT_FALSE(Flag.Value());
  // An empty element is a valid empty list, so the mandatory read succeeds; on the next line the
  // element is absent and the same kind of read fails.
  EXPECT_TRUE(Read_Mandatory(Root, QStringLiteral("Empty"), Job_Int_List()));
  EXPECT_FALSE(Read_Mandatory(Root, QStringLiteral("Missing"), Job_Byte_List()));
  EXPECT_EQ(Read_Mandatory<std::int64_t>(Root, QStringLiteral("Number"), 0).Value(), 12);
  EXPECT_EQ(Read_Mandatory<std::uint8_t>(Root, QStringLiteral("Empty"), 1).Value(), 1);
}

// One row of the element tables, read from a root that holds the element
// with this text, or not at all. The element names are spelled out here, so a
// misspelt name constant shows as a missing element.
using Row_Reader = std::function<TJob_Result<std::int64_t>(const QDomNode &)>;

// Wraps a typed row so that rows of different number types fit in one table: the value is widened
// to 64 bits, which loses nothing for the types used here, and an error is passed on unchanged.
// The lambda holds its own copy of the row, so the reader does not depend on the lifetime of the
// argument.
template <typename T>
Row_Reader Reader(const TValue_Row<T> &Row) {
  return [Row](const QDomNode &Root) -> TJob_Result<std::int64_t> {
    const TJob_Result<T> Read = Read_Row(Root, Row);
    if (!Read)
      return Read.Error();
    return static_cast<std::int64_t>(Read.Value());
  };
}

// Builds the tree directly instead of parsing, so the text needs no escaping and no parser can
// alter its blanks. No text at all leaves the root without the element, while an empty text gives
// an element without a text node, the same shape as <Empty/> in the fixture.
QDomDocument Document_With(const char *Name, const std::optional<QString> &Text) {
  QDomDocument Document;
  QDomElement Root = Document.createElement(QStringLiteral("Uplinda"));
  Document.appendChild(Root);
  if (Text) {
    QDomElement Element = Document.createElement(QString::fromLatin1(Name));
    if (!Text->isEmpty())
      Element.appendChild(Document.createTextNode(*Text));
    Root.appendChild(Element);
  }
  return Document;
}

struct Number_Row_Case {
  const char *Element;
  Row_Reader Read;
  std::optional<std::int64_t> When_Missing;  // no value: mandatory
  // Applies to mandatory rows as well, since a malformed text takes a default there too instead of
  // failing.
  std::int64_t When_Malformed;
};

// Runs each row three times: with a good number, with a word, and without the element. A row added
// to Job_Row is only covered once it has an entry in this table.
TEST(Read_Row, Every_Number_Row_Has_Its_Missing_And_Malformed_Value) {
  namespace R = Job_Row;
  // Address_Protection is listed twice because two rows read the same element name with different
  // defaults: 0x78000 for one and 30720, which is 0x7800, for the section row. Four optional rows
  // have a missing default unlike their malformed one, such as 502 against 255 for the TCP port,
  // so swapping the two would show there.
  const Number_Row_Case Cases[] = {
      {"Version", Reader(R::Version), 0, 0},
      {"Application_Port", Reader(R::Application_Port), std::nullopt, 10000},
      {"Boot_Port", Reader(R::Boot_Port), std::nullopt, 2007},
      {"Boot_Port_Sec", Reader(R::Boot_Port_Sec), 0, 0},
      {"Address_Protection", Reader(R::Address_Protection), std::nullopt, 0x78000},
      {"Address_Protection_Sec", Reader(R::Address_Protection_Sec), -1, -1},
      {"IO_Link_Update_Channel", Reader(R::IO_Link_Update_Channel), 0, 0},
      {"Address_Protection", Reader(R::Section_Address_Protection), std::nullopt, 30720},
      {"Address_Protection_ESP32", Reader(R::Address_Protection_ESP32), std::nullopt, 30720},
      {"Change_Parameters_IP1", Reader(R::Change_Parameters_IP[0]), 192, 192},
      {"Change_Parameters_IP2", Reader(R::Change_Parameters_IP[1]), 168, 168},
      {"Change_Parameters_IP3", Reader(R::Change_Parameters_IP[2]), 2, 2},
      {"Change_Parameters_IP4", Reader(R::Change_Parameters_IP[3]), 205, 205},
      {"Change_Parameters_SM1", Reader(R::Change_Parameters_SM[0]), 255, 255},
      {"Change_Parameters_SM2", Reader(R::Change_Parameters_SM[1]), 255, 255},
      {"Change_Parameters_SM3", Reader(R::Change_Parameters_SM[2]), 255, 255},
      {"Change_Parameters_SM4", Reader(R::Change_Parameters_SM[3]), 0, 0},
      {"Change_Parameters_GAT1", Reader(R::Change_Parameters_GAT[0]), 255, 255},
      {"Change_Parameters_GAT2", Reader(R::Change_Parameters_GAT[1]), 255, 255},
      {"Change_Parameters_GAT3", Reader(R::Change_Parameters_GAT[2]), 255, 255},
      {"Change_Parameters_GAT4", Reader(R::Change_Parameters_GAT[3]), 255, 255},
      {"Change_Parameters_TCP_Port", Reader(R::Change_Parameters_TCP_Port), 502, 255},
      {"Change_Parameters_UDP_Port", Reader(R::Change_Parameters_UDP_Port), 502, 255},
      {"Ope_Port", Reader(R::Ope_Port), std::nullopt, 2007},
      {"Ope_Port_Sec", Reader(R::Ope_Port_Sec), 0, 0},
      {"Ope_Start_Address", Reader(R::Ope_Start_Address), std::nullopt, 0},
      {"Ope_Memory_Type", Reader(R::Ope_Memory_Type), std::nullopt, 0},
      {"Ope_Bank_Type", Reader(R::Ope_Bank_Type), std::nullopt, 1},
      {"Ope_Address_CSS", Reader(R::Ope_Address_CSS), std::nullopt, 0},
      {"Ope_Command_CSS", Reader(R::Ope_Command_CSS), std::nullopt, 0},
      {"Ope_WID_Address", Reader(R::Ope_WID_Address), 0x78300, 0},
      {"Ope_WID_Command", Reader(R::Ope_WID_Command), 11, 0},
      {"Ope_IO_Expansion_Add", Reader(R::Ope_IO_Expansion_Add), -1, -1},
  };
  for (const Number_Row_Case &Case : Cases) {
    SCOPED_TRACE(Case.Element);
    // No row has 9 as a default, so getting 9 back proves that the element was found under the
    // spelled-out name and that its text was used.
    const TJob_Result<std::int64_t> Present =
        Case.Read(Xml_Root(Document_With(Case.Element, QStringLiteral("9"))));
    // A failed ASSERT ends the whole test, not just this pass of the loop, so the rows after it
    // are then not run.
    ASSERT_TRUE(Present);
    EXPECT_EQ(Present.Value(), 9);

    const TJob_Result<std::int64_t> Malformed =
        Case.Read(Xml_Root(Document_With(Case.Element, QStringLiteral("nine"))));
    ASSERT_TRUE(Malformed);
    EXPECT_EQ(Malformed.Value(), Case.When_Malformed);

    const TJob_Result<std::int64_t> Missing = Case.Read(Xml_Root(Document_With(Case.Element, std::nullopt)));
    // An optional row must succeed and a mandatory one must fail. Checking this with ASSERT first
    // keeps Value() and Error() below from being called on the wrong kind of result.
    ASSERT_EQ(Missing.Ok(), Case.When_Missing.has_value());
    if (Case.When_Missing) {
      EXPECT_EQ(Missing.Value(), *Case.When_Missing);
    } else {
      EXPECT_EQ(Missing.Error().Text(), QStringLiteral("missing mandatory element %1").arg(Case.Element));
    }
  }
}

TEST(Read_Row, Numbers_Keep_The_Low_Bits_Or_The_Full_64_Bit_Value) {
  // Takes Value() without a check, which holds because a present element with a plain text gives a
  // value in each row, malformed or not.
  const auto Read = [](const char *Name, const char *Text, const Row_Reader &Row) {
    return Row(Xml_Root(Document_With(Name, QString::fromLatin1(Text)))).Value();
  };
  // 257 is 0x101, and a byte row keeps only the low 8 bits, 0x01.
  EXPECT_EQ(Read("Ope_Bank_Type", "257", Reader(Job_Row::Ope_Bank_Type)), 1);
  // A word row keeps the low 16 bits: 0x10007D8 leaves 0x07D8, which is 2008 and so distinct from
  // the row's malformed default of 2007.
  EXPECT_EQ(Read("Boot_Port", "0x10007D8", Reader(Job_Row::Boot_Port)), 2008);
  // The start address is a 64-bit row, so a value of nine hexadecimal digits comes through whole,
  // while the same text in the 32-bit row two lines down is refused and gives that row's default,
  // 0.
  EXPECT_EQ(Read("Ope_Start_Address", "0x123456789", Reader(Job_Row::Ope_Start_Address)), 0x123456789LL);
  // Eight hexadecimal digits fill all 32 bits of the signed value and wrap, so all ones read as
  // -1.
  EXPECT_EQ(Read("Ope_Address_CSS", "0xFFFFFFFF", Reader(Job_Row::Ope_Address_CSS)), -1);
  EXPECT_EQ(Read("Ope_Address_CSS", "0x123456789", Reader(Job_Row::Ope_Address_CSS)), 0);  // malformed
}

// Each flag is read with "1", with five texts that must switch it off, and without its element.
// Only the last read tells mandatory rows from optional ones.
TEST(Read_Row, Flags_Are_On_Only_For_One_And_Some_Are_Mandatory) {
  namespace R = Job_Row;
  const struct {
    const char *Element;
    TFlag_Row Row;
    bool Mandatory;
  } Cases[] = {
      {"Board_IO", R::Board_IO, false},
      {"IO_Disable_Erase_7A00", R::IO_Disable_Erase_7A00, false},
      {"Read_Back_PLC_Bank", R::Read_Back_PLC_Bank, false},
      {"Check_Peer_IP_Address_in_Receive", R::Check_Peer_IP_Address_in_Receive, false},
      {"Enable_Update_IO_Link_Device", R::Enable_Update_IO_Link_Device, false},
      {"Change_Parameters_In_Struct_2k", R::Change_Parameters_In_Struct_2k, false},
      {"Ope_GoToBoot_Before", R::Ope_GoToBoot_Before, true},
      {"Ope_GoToApp_Before", R::Ope_GoToApp_Before, true},
      {"Ope_Erase_Memory", R::Ope_Erase_Memory, true},
      {"Ope_Read_Back", R::Ope_Read_Back, true},
      {"Ope_Write_CSS", R::Ope_Write_CSS, true},
      {"Ope_Write_Internal_Data", R::Ope_Write_Internal_Data, false},
      {"Ope_IO_Expansion", R::Ope_IO_Expansion, false},
      {"Ope_IO_Expansion_Go_To_Boot", R::Ope_IO_Expansion_Go_To_Boot, false},
      {"Ope_IO_Expansion_Go_To_Run", R::Ope_IO_Expansion_Go_To_Run, false},
      {"Ope_GoToApp_After", R::Ope_GoToApp_After, true},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Element);
    EXPECT_TRUE(Read_Row(Xml_Root(Document_With(Case.Element, QStringLiteral("1"))), Case.Row).Value());
    // The empty string makes an element without a text node. It still reads as off and is no
    // error, even in the mandatory rows, because the element is present.
    for (const char *Off : {"01", "1 ", "yes", "", "0"})
      EXPECT_FALSE(
          Read_Row(Xml_Root(Document_With(Case.Element, QString::fromLatin1(Off))), Case.Row).Value())
          << '"' << Off << '"';
    const TJob_Result<bool> Missing = Read_Row(Xml_Root(Document_With(Case.Element, std::nullopt)), Case.Row);
    EXPECT_EQ(Missing.Ok(), !Case.Mandatory);
    // Optional flags are off when their element is absent; a mandatory row has only an error here,
    // so no value is asked of it.
    if (Missing) {
      EXPECT_FALSE(Missing.Value());
    }
  }
}

TEST(Read_Row, Texts_Are_Taken_As_They_Stand) {
  namespace R = Job_Row;
  // Mixes blanks at both ends, a tab, markup characters and a letter outside ASCII. As the text
  // goes into the tree unparsed, "&amp;" must come back as those five characters, and trimming at
  // either end would fail the comparison.
  const QString Odd = QStringLiteral("  <b>&amp; Pr\u00fcfung\t ");
  const struct {
    const char *Element;
    TText_Row Row;
    std::optional<QString> When_Missing;  // no value: mandatory
  } Cases[] = {
      {"Title", R::Title, QStringLiteral("Brantel - Uplinda")},
      {"IP_Address_Dev", R::IP_Address_Dev, std::nullopt},
      {"IP_Address_Dev_After_Start", R::IP_Address_Dev_After_Start, QString()},
      {"FileName_Read_Back_PLC_Bank", R::FileName_Read_Back_PLC_Bank, QString()},
      {"Control_FileName_Read_Back_PLC_Bank", R::Control_FileName_Read_Back_PLC_Bank, QString()},
      {"Ope_IP_Address", R::Ope_IP_Address, std::nullopt},
      {"Ope_FileName", R::Ope_FileName, std::nullopt},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Element);
    EXPECT_EQ(Read_Row(Xml_Root(Document_With(Case.Element, Odd)), Case.Row).Value(), Odd);
    // An empty element gives an empty text and not the row's default: Title reads as empty here,
    // while its default text applies only when the element is absent.
    EXPECT_EQ(Read_Row(Xml_Root(Document_With(Case.Element, QString())), Case.Row).Value(), QString());
    const TJob_Result<QString> Missing =
        Read_Row(Xml_Root(Document_With(Case.Element, std::nullopt)), Case.Row);
    ASSERT_EQ(Missing.Ok(), Case.When_Missing.has_value());
    if (Missing) {
      EXPECT_EQ(Missing.Value(), *Case.When_Missing);
    }
  }
  // The device address after the restart defaults to the job's own address.
  const QDomDocument Without = Document_With("IP_Address_Dev", QStringLiteral("10.0.0.7"));
  // The third argument stands in for the row's own missing default, which is the empty text in the
  // table above. It is needed because this default is another value of the same job and cannot be
  // fixed in the row.
  EXPECT_EQ(Read_Row(Xml_Root(Without), R::IP_Address_Dev_After_Start, QStringLiteral("10.0.0.7")).Value(),
            QStringLiteral("10.0.0.7"));
}

TEST(Read_Row, Lists_Follow_Their_Own_Split_Rule) {
  // Protections split at the first comma of the remaining text, and a remainder that starts with a
  // comma is one last item. ",5,6" is therefore a single item that is no number and is dropped,
  // leaving nothing. The byte list below splits at every comma and keeps 5 and 6.
  const QDomNode Protection = Xml_Root(Document_With("Ope_Protection_Enabled", QStringLiteral(",5,6")));
  EXPECT_TRUE(Read_Row(Protection, Job_Row::Ope_Protection_Enabled).Value().empty());
  const QDomNode Data = Xml_Root(Document_With("Ope_WID_Data", QStringLiteral(",5,6")));
  EXPECT_EQ(Read_Row(Data, Job_Row::Ope_WID_Data).Value(), (Job_Byte_List{5, 6}));

  // With neither element present, the protection list fails as mandatory while the data bytes are
  // optional and come back empty.
  const QDomNode Neither = Xml_Root(Document_With("Other", QStringLiteral("1")));
  const TJob_Result<Job_Int_List> Missing = Read_Row(Neither, Job_Row::Ope_Protection_Enabled);
  ASSERT_FALSE(Missing);
  EXPECT_EQ(Missing.Error().Element, QStringLiteral("Ope_Protection_Enabled"));
  EXPECT_TRUE(Read_Row(Neither, Job_Row::Ope_WID_Data).Value().empty());
}

// Loading succeeds in both cases, as Parse checks, and the address is in the bytes, yet it is not
// found below the node that Xml_Root gives. The problem only shows as a missing mandatory element,
// so the message names the element and not the declaration or comment in front.
TEST(Read_Row, A_Declaration_In_Front_Of_The_Root_Loses_The_Job) {
  for (const char *Bytes :
       {"<?xml version=\"1.0\"?><Uplinda><IP_Address_Dev>1.2.3.4</IP_Address_Dev></Uplinda>",
        "<!--job--><Uplinda><IP_Address_Dev>1.2.3.4</IP_Address_Dev></Uplinda>"}) {
    const TJob_Result<QString> Address = Read_Row(Xml_Root(Parse(Bytes)), Job_Row::IP_Address_Dev);
    ASSERT_FALSE(Address) << Bytes;
    EXPECT_EQ(Address.Error().Text(), QStringLiteral("missing mandatory element IP_Address_Dev"));
  }
}

// The content is pasted into the XML as it is, so it may hold elements, comments or CDATA but must
// be well formed. A failed read is reported and then gives an empty list, so the caller's
// comparison can still run.
std::vector<std::int32_t> Protections_Of(const char *Content) {
  const QDomDocument Document =
      Parse(QByteArray("<Uplinda><Protections>") + Content + "</Protections></Uplinda>");
  const TJob_Result<Job_Int_List> Read = Read_Protections(Xml_Root(Document));
  EXPECT_TRUE(Read) << Content;
  return Read ? Read.Value() : Job_Int_List{};
}

// Entries follow the order of the child nodes and element names do not matter. A child that gives
// no number is not skipped but yields -1, so the later entries keep their positions: a comment
// followed by 6 gives -1, 6. Blanks between elements make no node and so no entry, and 0xFFFFFFFE
// wraps to -2.
TEST(Read_Protections, Each_Child_Node_Gives_One_Entry) {
  const struct {
    const char *Content;
    std::vector<std::int32_t> Expected;
  } Cases[] = {
      {"<Protection>0x1E0</Protection>", {480}},
      {"<Protection>1</Protection><Other>2</Other><x>3</x>", {1, 2, 3}},
      {"\n  <Protection>1</Protection>\n  <Protection>2</Protection>\n", {1, 2}},
      {"", {}},
      {"<Protection/>", {-1}},
      {"<Protection>abc</Protection><Protection>0x1E0 </Protection>", {-1, -1}},
      {"<Protection>0xFFFFFFFE</Protection>", {-2}},
      // The text held directly is a child node too.
      {"0x1E0", {480}},
      {"<![CDATA[7]]>", {7}},
      {"0x1E0<Protection>5</Protection>", {480, 5}},
      // Children that cannot give a text still take their place.
      {"<Protection><Value>5</Value></Protection><Protection>6</Protection>", {-1, 6}},
      {"<!--5--><Protection>6</Protection>", {-1, 6}},
      {"<Protection>5<!--c--></Protection>", {-1}},
  };
  for (const auto &Case : Cases)
    EXPECT_EQ(Protections_Of(Case.Content), Case.Expected) << Case.Content;
}

// A Protection directly under the root does not count. The container itself must exist, although
// it may be empty, which the table above reads as an empty list.
TEST(Read_Protections, Is_Mandatory) {
  const TJob_Result<Job_Int_List> Read =
      Read_Protections(Xml_Root(Parse("<Uplinda><Protection>1</Protection></Uplinda>")));
  ASSERT_FALSE(Read);
  EXPECT_EQ(Read.Error().Text(), QStringLiteral("missing mandatory element Protections"));
}

// Only elements count here: the stray text and the comment are passed over, whereas
// Read_Protections gives an entry for such nodes.
TEST(Operation_Elements, Are_The_Child_Elements_Of_Any_Name_In_Order) {
  const QDomDocument Document = Parse(
      "<Uplinda><Operations>"
      "<Operation><Ope_Bank_Type>1</Ope_Bank_Type></Operation>"
      "stray text<!--<Operation/>-->"
      "<Anything><Ope_Bank_Type>2</Ope_Bank_Type></Anything>"
      "<Operation/>"
      "</Operations><Empty_List/></Uplinda>");
  const QDomNode Root = Xml_Root(Document);
  const TJob_Result<QDomElement> Operations = Read_Container(Root, QStringLiteral("Operations"));
  ASSERT_TRUE(Operations);
  const std::vector<QDomElement> Elements = Operation_Elements(Operations.Value());
  // Stops the test on a wrong count, as the lines below index up to element 2.
  ASSERT_EQ(Elements.size(), 3u);
  EXPECT_EQ(Elements[0].tagName(), QStringLiteral("Operation"));
  EXPECT_EQ(Read_Optional<std::uint8_t>(Elements[0], QStringLiteral("Ope_Bank_Type"), 0, 0), 1);
  EXPECT_EQ(Elements[1].tagName(), QStringLiteral("Anything"));
  EXPECT_EQ(Read_Optional<std::uint8_t>(Elements[1], QStringLiteral("Ope_Bank_Type"), 0, 0), 2);
  // An Operation without content is still listed; what its mandatory elements lack only comes up
  // when they are read.
  EXPECT_FALSE(Elements[2].hasChildNodes());

  // An empty container is present: a job with no operations.
  const TJob_Result<QDomElement> Empty = Read_Container(Root, QStringLiteral("Empty_List"));
  ASSERT_TRUE(Empty);
  EXPECT_TRUE(Operation_Elements(Empty.Value()).empty());
  const TJob_Result<QDomElement> Missing = Read_Container(Root, QStringLiteral("ESP32"));
  ASSERT_FALSE(Missing);
  EXPECT_EQ(Missing.Error().Text(), QStringLiteral("missing mandatory element ESP32"));
}

TEST(Job_Element_Reader, Keeps_The_First_Failure_With_Its_Context) {
  const QDomDocument Document = Parse(
      "<Operation>"
      "<Ope_Protection_Enabled>1, 2</Ope_Protection_Enabled>"
      "<Ope_Port>bad</Ope_Port>"
      "<Ope_FileName><Path>x</Path></Ope_FileName>"
      "<Ope_WID_Data>1,2,3</Ope_WID_Data>"
      "</Operation>");
  // The second argument is the context that is put in front of the error text, followed by a
  // colon. Within this test the variable hides the function template Reader.
  TJob_Element_Reader Reader(Xml_Root(Document), QStringLiteral("ESP32, operation 3"));
  EXPECT_EQ(Reader.Read(Job_Row::Ope_Protection_Enabled), (Job_Int_List{1, 2}));
  // The text "bad" is malformed, so the mandatory port takes its default of 2007. Neither this nor
  // the absent optional port on the next line counts as a failure.
  EXPECT_EQ(Reader.Read(Job_Row::Ope_Port), 2007);
  EXPECT_EQ(Reader.Read(Job_Row::Ope_Port_Sec), 0);
  EXPECT_FALSE(Reader.Failed());
  Reader.Read(Job_Row::Ope_FileName);
  ASSERT_TRUE(Reader.Failed());
  // Ope_Bank_Type is mandatory and absent, so this read would be an error of its own if none had
  // been kept yet.
  Reader.Read(Job_Row::Ope_Bank_Type);  // a second failure does not replace the first
  // Reads after a failure still return what the document holds. A caller can therefore read all
  // its fields in a row and check Failed() once at the end, but must not use the values before
  // that check.
  EXPECT_EQ(Reader.Read(Job_Row::Ope_WID_Data), (Job_Byte_List{1, 2, 3}));
  ASSERT_TRUE(Reader.Error().has_value());
  EXPECT_EQ(Reader.Error()->Element, QStringLiteral("Ope_FileName"));
  EXPECT_EQ(Reader.Error()->Text(),
            QStringLiteral("ESP32, operation 3: element Ope_FileName does not hold a single text"));
}

TEST(Job_Element_Reader, Reads_Containers_And_Protections_Of_Its_Parent) {
  const QDomDocument Document = Parse(
      "<ESP32><Address_Protection>x</Address_Protection>"
      "<Protections>3</Protections></ESP32>");
  TJob_Element_Reader Reader(Xml_Root(Document), QStringLiteral("ESP32"));
  // The "x" is malformed and gives 0x7800, the default of the section row, not the 0x78000 of the
  // other row for the same element name.
  EXPECT_EQ(Reader.Read(Job_Row::Section_Address_Protection), 0x7800);
  // The 3 is held directly in Protections without a child element; its text node is the one child
  // and gives the one entry.
  EXPECT_EQ(Reader.Protections(), Job_Int_List{3});
  EXPECT_FALSE(Reader.Failed());
  // An absent container comes back as a null element and is recorded as the reader's failure, so
  // the caller has to check for it before walking the operations.
  EXPECT_TRUE(Reader.Container(QStringLiteral("Operations")).isNull());
  ASSERT_TRUE(Reader.Failed());
  EXPECT_EQ(Reader.Error()->Text(), QStringLiteral("ESP32: missing mandatory element Operations"));
}

}  // namespace
