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
TDMX_Row Row_Of(const QStringView *Value, const QStringView *Mnemonic) {
  return {Value ? Value->toString() : DMX_Default_Value_Text, Mnemonic ? Mnemonic->toString() : QString()};
}

// The file in one pass of the stream reader, by the rules of the DOM reader
// below: every child node of the root is a row; blanks between them are no
// nodes. Whatever is rare in these files (a declaration, a comment or a
// document type ahead of the root, text or CDATA among the rows, any error)
// is left to the DOM reader, which gives the result or the error; so is a
// document the DOM would refuse as too large or too deep. Profiled, the DOM
// took two thirds of Update Device's image build for a file of 512 rows.
bool Read_Rows_By_Stream(const QByteArray &Bytes, TDMX_Rows &Rows) {
  if (Bytes.size() > Max_Xml_File_Size)
    return false;
  QXmlStreamReader Stream(Bytes);
  // As the DOM reads it: a prefix is part of the name.
  Stream.setNamespaceProcessing(false);
  int Depth = 0;
  int Index = 0;
  bool Root_Seen = false;
  const auto Add_Row = [&](const QStringView *Value, const QStringView *Mnemonic) {
    if (Index < DMX_Channel_Count)
      Rows[Index] = Row_Of(Value, Mnemonic);
    ++Index;
  };
  while (!Stream.atEnd()) {
    switch (Stream.readNext()) {
    case QXmlStreamReader::StartDocument:
      // The declaration would be the document's first node, and so the root.
      if (!Stream.documentVersion().isEmpty())
        return false;
      break;
    case QXmlStreamReader::StartElement:
      if (++Depth > Max_Xml_Depth)
        return false;
      if (Depth == 1) {
        Root_Seen = true;
      } else if (Depth == 2) {
        std::optional<QStringView> Value;
        std::optional<QStringView> Mnemonic;
        for (const QXmlStreamAttribute &A : Stream.attributes()) {
          if (!Value && A.qualifiedName() == Default_Value_Attribute)
            Value = A.value();
          else if (!Mnemonic && A.qualifiedName() == Mnemonic_Attribute)
            Mnemonic = A.value();
        }
        Add_Row(Value ? &*Value : nullptr, Mnemonic ? &*Mnemonic : nullptr);
      }
      break;
    case QXmlStreamReader::EndElement:
      --Depth;
      break;
    case QXmlStreamReader::Characters:
      if (Depth == 1 && (Stream.isCDATA() || !Stream.isWhitespace()))
        return false;
      break;
    case QXmlStreamReader::Comment:
    case QXmlStreamReader::ProcessingInstruction:
      if (!Root_Seen)
        return false;
      if (Depth == 1)
        Add_Row(nullptr, nullptr);
      break;
    case QXmlStreamReader::EndDocument:
      break;
    case QXmlStreamReader::NoToken:
    case QXmlStreamReader::Invalid:
    case QXmlStreamReader::DTD:
    case QXmlStreamReader::EntityReference:
      return false;
    }
  }
  return Root_Seen && !Stream.hasError();
}

}  // namespace

TDMX_File_Result Read_DMX_Default_Values(const QString &Path, TDMX_Rows &Rows) {
  Rows = Default_DMX_Rows();
  TDMX_File_Result Result;
  if (!QFileInfo::exists(Path))
    return Result;
  QFile File(Path);
  if (File.open(QIODevice::ReadOnly)) {
    // One byte beyond the limit is enough to refuse the file.
    const QByteArray Bytes = File.read(Max_Xml_File_Size + 1);
    if (Read_Rows_By_Stream(Bytes, Rows))
      return Result;
    Rows = Default_DMX_Rows();
  }
  const Xml_Load_Result Loaded = Load_Xml_File(Path);
  if (!Loaded.Ok) {
    Result.Ok = false;
    Result.Error = Loaded.Describe(QDir::toNativeSeparators(Path));
    return Result;
  }
  int Index = 0;
  for (QDomNode N = Xml_Root(Loaded.Document).firstChild(); !N.isNull() && Index < DMX_Channel_Count;
       N = N.nextSibling(), ++Index) {
    TDMX_Row &Row = Rows[Index];
    Row.Default_Value = Attribute_Text(N, Default_Value_Attribute, DMX_Default_Value_Text);
    Row.Mnemonic = Attribute_Text(N, Mnemonic_Attribute, QString());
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
