#include "common/text/Xml_Reading.h"

#include <QFile>

QString Xml_Load_Result::Describe(const QString &Path) const {
  if (Error_Line > 0)
    return QStringLiteral("%1: line %2, column %3: %4")
        .arg(Path)
        .arg(Error_Line)
        .arg(Error_Column)
        .arg(Error_Message);
  return QStringLiteral("%1: %2").arg(Path, Error_Message);
}

Xml_Load_Result Load_Xml_Bytes(const QByteArray &Bytes) {
  Xml_Load_Result Result;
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
  return Load_Xml_Bytes(File.readAll());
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
