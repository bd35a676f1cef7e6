#include "common/text/Xml_Reading.h"

#include <QFile>
#include <QXmlStreamReader>

QString Xml_Load_Result::Describe(const QString &Path) const {
  if (Error_Line > 0)
    return QStringLiteral("%1: line %2, column %3: %4")
        .arg(Path)
        .arg(Error_Line)
        .arg(Error_Column)
        .arg(Error_Message);
  return QStringLiteral("%1: %2").arg(Path, Error_Message);
}

namespace {

// Where the document nests deeper than Max_Xml_Depth, if it does. A document
// the stream reader cannot read is left to the parser, which gives the reason.
bool Too_Deep(const QByteArray &Bytes, Xml_Load_Result &Result) {
  QXmlStreamReader Stream(Bytes);
  int Depth = 0;
  while (!Stream.atEnd()) {
    const QXmlStreamReader::TokenType Token = Stream.readNext();
    if (Token == QXmlStreamReader::EndElement) {
      --Depth;
    } else if (Token == QXmlStreamReader::StartElement && ++Depth > Max_Xml_Depth) {
      Result.Error_Message = QStringLiteral("elements nested deeper than %1 levels").arg(Max_Xml_Depth);
      Result.Error_Line = static_cast<int>(Stream.lineNumber());
      Result.Error_Column = static_cast<int>(Stream.columnNumber());
      return true;
    }
  }
  return false;
}

}  // namespace

Xml_Load_Result Load_Xml_Bytes(const QByteArray &Bytes) {
  Xml_Load_Result Result;
  if (Bytes.size() > Max_Xml_File_Size) {
    Result.Error_Message = QStringLiteral("the file is larger than %1 bytes").arg(Max_Xml_File_Size);
    return Result;
  }
  if (Too_Deep(Bytes, Result))
    return Result;
  QString Message;
  int Line = 0;
  int Column = 0;
  if (Result.Document.setContent(Bytes, &Message, &Line, &Column)) {
    Result.Ok = true;
  } else {
    Result.Document = QDomDocument();
    Result.Error_Message = Message.isEmpty() ? QStringLiteral("not well-formed XML") : Message;
    Result.Error_Line = Line;
    Result.Error_Column = Column;
  }
  return Result;
}

Xml_Load_Result Load_Xml_File(const QString &Path) {
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly)) {
    Xml_Load_Result Result;
    Result.Error_Message = File.errorString();
    return Result;
  }
  // One byte beyond the limit is enough to refuse the file.
  return Load_Xml_Bytes(File.read(Max_Xml_File_Size + 1));
}

QDomNode Xml_Root(const QDomDocument &Document) { return Document.firstChild(); }

QDomElement Find_Child(const QDomNode &Parent, const QString &Name) {
  for (QDomNode N = Parent.firstChild(); !N.isNull(); N = N.nextSibling()) {
    if (N.isElement() && N.nodeName() == Name)
      return N.toElement();
  }
  return {};
}

std::optional<QString> Element_Text(const QDomNode &Element) {
  if (Element.isNull() || !Element.isElement())
    return std::nullopt;
  const QDomNodeList Children = Element.childNodes();
  if (Children.isEmpty())
    return QString();
  if (Children.size() != 1)
    return std::nullopt;
  const QDomNode Only = Children.at(0);
  if (Only.isText() || Only.isCDATASection())
    return Only.nodeValue();
  return std::nullopt;
}

QString Child_Text(const QDomNode &Parent, const QString &Name, const QString &Fallback) {
  return Element_Text(Find_Child(Parent, Name)).value_or(Fallback);
}

QString Attribute_Text(const QDomNode &Element, const QString &Name, const QString &Fallback) {
  if (!Element.isElement())
    return Fallback;
  const QDomElement E = Element.toElement();
  return E.hasAttribute(Name) ? E.attribute(Name) : Fallback;
}

qsizetype First_Unstorable_Xml_Char(QStringView Text, qsizetype From) {
  const qsizetype Size = Text.size();
  for (qsizetype I = qMax<qsizetype>(From, 0); I < Size; ++I) {
    const char16_t C = Text[I].unicode();
    if (QChar::isHighSurrogate(C) && I + 1 < Size && QChar::isLowSurrogate(Text[I + 1].unicode())) {
      ++I;  // a whole pair is always a valid character
      continue;
    }
    const bool Allowed = C == u'\t' || C == u'\n' || C == u'\r' || (C >= 0x20 && C <= 0xD7FF) ||
                         (C >= 0xE000 && C <= 0xFFFD);
    if (!Allowed)
      return I;
  }
  return -1;
}
