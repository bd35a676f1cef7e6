#include "configurator/parameters/DMX_Default_Values.h"

#include "common/text/File_Replace.h"

#include "common/text/Text_Rules.h"
#include "common/text/Xml_Reading.h"
#include "configurator/state/Program_State.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <functional>
#include <optional>

namespace {

const QString Root_Element = QStringLiteral("DMX_Default_Values");
const QString Row_Element = QStringLiteral("Row");
const QString Default_Value_Attribute = QStringLiteral("Default_Value");
const QString Mnemonic_Attribute = QStringLiteral("Mnemonic");

// One row a line, so that a hand edit or a diff stays readable; the line
// breaks are whitespace between elements, which no reader sees as a node.
const QString Row_Indent = QStringLiteral("\n ");
const QString Line_End = QStringLiteral("\n");

// A text that is not an integer must fail the range check.
constexpr int Not_A_Number = -1;

// Calls Bad with the position and code of every character XML cannot hold;
// stops when Bad returns false.
void For_Each_Unstorable(const QString &Text, const std::function<bool(qsizetype, char32_t)> &Bad) {
  for (qsizetype At = First_Unstorable_Xml_Char(Text); At >= 0;
       At = First_Unstorable_Xml_Char(Text, At + 1)) {
    if (!Bad(At, Text[At].unicode()))
      return;
  }
}

}  // namespace

TDMX_Rows Default_DMX_Rows() {
  TDMX_Rows Rows;
  for (TDMX_Row &Row : Rows)
    Row.Default_Value = DMX_Default_Value_Text;
  return Rows;
}

namespace {

// The row a node of the root gives: its two attributes, or their fallbacks
// for what it lacks (any node that is no element lacks both).
TDMX_Row Row_Of(const QXmlStreamAttributes *Attributes) {
  TDMX_Row Row{DMX_Default_Value_Text, QString()};
  if (!Attributes)
    return Row;
  bool Value_Seen = false;
  bool Mnemonic_Seen = false;
  for (const QXmlStreamAttribute &A : *Attributes) {
    if (!Value_Seen && A.qualifiedName() == Default_Value_Attribute) {
      Row.Default_Value = A.value().toString();
      Value_Seen = true;
    } else if (!Mnemonic_Seen && A.qualifiedName() == Mnemonic_Attribute) {
      Row.Mnemonic = A.value().toString();
      Mnemonic_Seen = true;
    }
  }
  return Row;
}

// What the document's first node is. Only an element root has rows: a
// declaration, a comment or an instruction in front of the intended root
// takes its place, and every row keeps its default.
enum class TRoot { Not_Yet, Element, Other };

// The file in one pass of the stream reader. Every child node of the root is
// a row by position: an element, a comment, an instruction, a text or CDATA
// section, an entity reference; blanks between them are no nodes. Elements
// deeper than Max_Xml_Depth are refused, as every configuration file is.
std::optional<Xml_Load_Result> Read_Rows(const QByteArray &Bytes, TDMX_Rows &Rows) {
  QXmlStreamReader Stream(Bytes);
  // A prefix is part of the name.
  Stream.setNamespaceProcessing(false);
  TRoot Root = TRoot::Not_Yet;
  bool Root_Begun = false;  // the first element, whatever came before it
  int Depth = 0;
  int Index = 0;
  const auto Add_Row = [&](const QXmlStreamAttributes *Attributes) {
    if (Root == TRoot::Element && Depth == 1 && Index < DMX_Channel_Count)
      Rows[Index++] = Row_Of(Attributes);
  };
  const auto Other_Node = [&] {
    if (Root == TRoot::Not_Yet)
      Root = TRoot::Other;
    Add_Row(nullptr);
  };
  while (!Stream.atEnd()) {
    switch (Stream.readNext()) {
    case QXmlStreamReader::StartDocument:
      // The declaration is a node of its own, the document's first.
      if (!Stream.documentVersion().isEmpty())
        Root = TRoot::Other;
      break;
    case QXmlStreamReader::StartElement:
      if (Depth == Max_Xml_Depth)
        return Xml_Too_Deep_Error(Stream);
      if (Root == TRoot::Not_Yet)
        Root = TRoot::Element;
      Root_Begun = true;
      if (Depth == 1) {
        const QXmlStreamAttributes Attributes = Stream.attributes();
        Add_Row(&Attributes);
      }
      ++Depth;
      break;
    case QXmlStreamReader::EndElement:
      --Depth;
      break;
    case QXmlStreamReader::Characters:
      // Text of white space only is no node, even when written as character
      // references or made of spaces other than XML's (U+00A0, U+3000).
      if (Stream.isCDATA() || !Stream.text().trimmed().isEmpty())
        Add_Row(nullptr);
      break;
    case QXmlStreamReader::Comment:
    case QXmlStreamReader::ProcessingInstruction:
    case QXmlStreamReader::EntityReference:
      Other_Node();
      break;
    case QXmlStreamReader::DTD:
      if (Root_Begun)
        return Xml_Misplaced_Document_Type_Error(Stream);
      break;
    case QXmlStreamReader::NoToken:
    case QXmlStreamReader::Invalid:
    case QXmlStreamReader::EndDocument:
      break;
    }
  }
  if (Stream.hasError())
    return Xml_Stream_Error(Stream, Bytes);
  return std::nullopt;
}

}  // namespace

TDMX_File_Result Read_DMX_Default_Values(const QString &Path, TDMX_Rows &Rows) {
  Rows = Default_DMX_Rows();
  TDMX_File_Result Result;
  if (!QFileInfo::exists(Path))
    return Result;
  QFile File(Path);
  std::optional<Xml_Load_Result> Error;
  if (!File.open(QIODevice::ReadOnly)) {
    Error = Xml_Open_Error(File);
  } else {
    // One byte beyond the limit is enough to refuse the file.
    const QByteArray Bytes = File.read(Max_Xml_File_Size + 1);
    Error = Bytes.size() > Max_Xml_File_Size ? Xml_Too_Large_Error() : Read_Rows(Bytes, Rows);
  }
  if (Error) {
    // Nothing of a damaged file is kept.
    Rows = Default_DMX_Rows();
    Result.Ok = false;
    Result.Error = Error->Describe(QDir::toNativeSeparators(Path));
  }
  return Result;
}

QByteArray DMX_Default_Values_Document(const TDMX_Rows &Rows) {
  QByteArray Bytes;
  // About 40 bytes a row with short labels: one allocation in the usual case.
  Bytes.reserve(DMX_Channel_Count * 48);
  QXmlStreamWriter Writer(&Bytes);
  Writer.writeStartElement(Root_Element);
  for (const TDMX_Row &Row : Rows) {
    Writer.writeCharacters(Row_Indent);
    Writer.writeEmptyElement(Row_Element);
    Writer.writeAttribute(Default_Value_Attribute, Row.Default_Value);
    Writer.writeAttribute(Mnemonic_Attribute, Row.Mnemonic);
  }
  Writer.writeCharacters(Line_End);
  Writer.writeEndElement();
  Writer.writeCharacters(Line_End);
  Writer.writeComment(File_Version_Comment);
  Writer.writeCharacters(Line_End);
  return Bytes;
}

TSave_Result Save_DMX_Default_Values(const QString &Path, const TDMX_Rows &Rows) {
  const QString Unstorable = Unstorable_Cell_Error(Rows);
  if (!Unstorable.isEmpty())
    return TSave_Result::Failed(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(Path), Unstorable));
  return Replace_File(Path, DMX_Default_Values_Document(Rows));
}

TDMX_Check Controllo_dati(const TDMX_Rows &Rows, const TProgram_State &State) {
  TDMX_Check Check;
  for (int I = 0; I < DMX_Channel_Count; ++I) {
    const int Value = Str_To_Int_Def(Rows[I].Default_Value, Not_A_Number);
    if (Value < DMX_Min_Default_Value || Value > DMX_Max_Default_Value) {
      Check.Bad_Row = I + 1;
      Check.Message =
          State.Str(DMX_Str::Error_Row) + QString::number(Check.Bad_Row) + State.Str(DMX_Str::Error_Range);
      break;
    }
  }
  return Check;
}

QString Storable_Text(const QString &Text) {
  QString Kept;
  qsizetype From = 0;
  bool Any = false;
  For_Each_Unstorable(Text, [&](qsizetype At, char32_t) {
    if (!Any)
      Kept.reserve(Text.size());
    Any = true;
    Kept += QStringView(Text).mid(From, At - From);
    From = At + 1;
    return true;
  });
  if (!Any)
    return Text;
  Kept += QStringView(Text).mid(From);
  return Kept;
}

QString Unstorable_Cell_Error(const TDMX_Rows &Rows) {
  QString Error;
  for (int I = 0; I < DMX_Channel_Count && Error.isEmpty(); ++I) {
    const std::pair<const QString *, const QString *> Cells[] = {
        {&Rows[I].Default_Value, &Default_Value_Attribute}, {&Rows[I].Mnemonic, &Mnemonic_Attribute}};
    for (const auto &Cell : Cells) {
      const QString *Name = Cell.second;
      For_Each_Unstorable(*Cell.first, [&](qsizetype, char32_t Code) {
        const QString Hex = QStringLiteral("%1").arg(static_cast<uint>(Code), 4, 16, QLatin1Char('0'));
        Error = QStringLiteral("row %1, %2: character U+%3 cannot be stored in an XML file")
                    .arg(I + 1)
                    .arg(*Name, Hex.toUpper());
        return false;
      });
      if (!Error.isEmpty())
        break;
    }
  }
  return Error;
}
