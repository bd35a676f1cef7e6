#include "common/text/Xml_Reading.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>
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

// An element whose whole content is blanks (" ", tab, line ends): the DOM
// drops such text, but a value of blanks only is a value. Elements are
// numbered in document order, as both readers meet them.
struct TBlank_Content {
  qsizetype Element_Number;
  QString Name;
  QString Text;
};

struct TPre_Read {
  bool Too_Deep = false;
  QList<TBlank_Content> Blank_Contents;
};

// One pass of the stream reader ahead of the DOM: refuses a document nested
// deeper than Max_Xml_Depth and notes the elements of blanks only. A document
// the stream reader cannot read is left to the parser, which gives the reason.
TPre_Read Pre_Read(const QByteArray &Bytes, Xml_Load_Result &Result) {
  TPre_Read Pre;
  QXmlStreamReader Stream(Bytes);
  struct TOpen {
    qsizetype Number;
    QString Blanks;
    bool Only_Blanks = true;
  };
  QList<TOpen> Open;
  qsizetype Elements = 0;
  while (!Stream.atEnd()) {
    const QXmlStreamReader::TokenType Token = Stream.readNext();
    if (Token == QXmlStreamReader::StartElement) {
      if (!Open.isEmpty())
        Open.last().Only_Blanks = false;
      if (Open.size() >= Max_Xml_Depth) {
        Result = Xml_Too_Deep_Error(Stream);
        Pre.Too_Deep = true;
        return Pre;
      }
      Open.append({Elements++, QString()});
    } else if (Token == QXmlStreamReader::EndElement) {
      if (Open.isEmpty())
        break;
      const TOpen Closed = Open.takeLast();
      if (Closed.Only_Blanks && !Closed.Blanks.isEmpty())
        Pre.Blank_Contents.append({Closed.Number, Stream.qualifiedName().toString(), Closed.Blanks});
    } else if (!Open.isEmpty() && Open.last().Only_Blanks) {
      if (Token == QXmlStreamReader::Characters && Stream.isWhitespace() && !Stream.isCDATA())
        Open.last().Blanks += Stream.text();
      else
        Open.last().Only_Blanks = false;
    }
  }
  return Pre;
}

// The stream reader's own words for a byte its decoder cannot read.
QString Encoding_Error_Message() {
  return QCoreApplication::translate("QXmlStream", "Encountered incorrectly encoded content.");
}

struct TText_Position {
  int Line;
  int Column;
};

// The encoding the parser reads the document in: a byte-order mark or the
// layout of the first "<", else the declaration's encoding, else UTF-8.
std::optional<QStringConverter::Encoding> Document_Encoding(const QByteArray &Bytes) {
  const std::optional<QStringConverter::Encoding> From_Bytes = QStringConverter::encodingForData(Bytes, u'<');
  if (From_Bytes && *From_Bytes != QStringConverter::Utf8)
    return From_Bytes;
  static const QRegularExpression Declaration(
      QStringLiteral("\\A(?:\\xEF\\xBB\\xBF)?<\\?xml[^>]*?\\sencoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
  const QRegularExpressionMatch Match = Declaration.match(QString::fromLatin1(Bytes.left(200)));
  if (!Match.hasMatch())
    return QStringConverter::Utf8;
  return QStringConverter::encodingForName(Match.captured(1).toLatin1().constData());
}

// Line and column (both from 1) of the first character the document's
// encoding cannot decode, or no value when every byte decodes.
std::optional<TText_Position> First_Undecodable_Position(const QByteArray &Bytes) {
  const std::optional<QStringConverter::Encoding> Encoding = Document_Encoding(Bytes);
  if (!Encoding)
    return std::nullopt;
  // Whole pieces first; then byte by byte from the piece before the first
  // bad one (a sequence may begin there).
  constexpr qsizetype Piece = 4096;
  qsizetype Bad_Piece = -1;
  {
    QStringDecoder Decoder(*Encoding);
    for (qsizetype At = 0; At < Bytes.size() && Bad_Piece < 0; At += Piece) {
      const QString Decoded = Decoder(QByteArrayView(Bytes).sliced(At, qMin(Piece, Bytes.size() - At)));
      if (Decoder.hasError())
        Bad_Piece = At / Piece;
    }
  }
  if (Bad_Piece < 0)
    return std::nullopt;
  QStringDecoder Decoder(*Encoding);
  const qsizetype Clean = qMax<qsizetype>(Bad_Piece - 1, 0) * Piece;
  QString Before = Decoder(QByteArrayView(Bytes).first(Clean));
  for (qsizetype At = Clean; At < Bytes.size(); ++At) {
    const QString Piece_Text = Decoder(QByteArrayView(Bytes).sliced(At, 1));
    if (Decoder.hasError())
      break;
    Before += Piece_Text;
  }
  // Line ends as XML counts them: CR LF, LF or CR alone.
  TText_Position Position{1, 1};
  for (qsizetype I = 0; I < Before.size(); ++I) {
    const QChar C = Before[I];
    if (C == u'\n' || (C == u'\r' && (I + 1 == Before.size() || Before[I + 1] != u'\n'))) {
      ++Position.Line;
      Position.Column = 1;
    } else if (C != u'\r') {
      ++Position.Column;
    }
  }
  return Position;
}

// The parser decodes the whole document before it reads a character and
// reports a bad byte anywhere as standing at the very start.
void Place_Undecodable_Byte(Xml_Load_Result &Result, const QByteArray &Bytes) {
  if (Result.Error_Message != Encoding_Error_Message())
    return;
  if (const std::optional<TText_Position> At = First_Undecodable_Position(Bytes)) {
    Result.Error_Line = At->Line;
    Result.Error_Column = At->Column;
  }
}

// Gives back to the DOM the blank contents it dropped.
void Restore_Blank_Contents(QDomDocument &Document, const QList<TBlank_Content> &Blanks) {
  if (Blanks.isEmpty())
    return;
  qsizetype Number = 0;
  auto Next = Blanks.cbegin();
  // Document order without recursion: the depth is bounded, but a walk is cheaper.
  QDomNode N = Document.firstChild();
  while (!N.isNull() && Next != Blanks.cend()) {
    if (N.isElement()) {
      if (Number == Next->Element_Number) {
        // Both readers met the same elements; if not, nothing is changed.
        if (N.nodeName() != Next->Name)
          return;
        if (!N.hasChildNodes())
          N.appendChild(Document.createTextNode(Next->Text));
        ++Next;
      }
      ++Number;
    }
    if (N.hasChildNodes()) {
      N = N.firstChild();
      continue;
    }
    while (!N.isNull() && N.nextSibling().isNull())
      N = N.parentNode();
    if (!N.isNull())
      N = N.nextSibling();
  }
}

}  // namespace

Xml_Load_Result Load_Xml_Bytes(const QByteArray &Bytes) {
  Xml_Load_Result Result;
  if (Bytes.size() > Max_Xml_File_Size)
    return Xml_Too_Large_Error();
  const TPre_Read Pre = Pre_Read(Bytes, Result);
  if (Pre.Too_Deep)
    return Result;
  QString Message;
  int Line = 0;
  int Column = 0;
  if (Result.Document.setContent(Bytes, &Message, &Line, &Column)) {
    Result.Ok = true;
    Restore_Blank_Contents(Result.Document, Pre.Blank_Contents);
  } else {
    Result.Document = QDomDocument();
    Result.Error_Message = Message.isEmpty() ? QStringLiteral("not well-formed XML") : Message;
    Result.Error_Line = Line;
    Result.Error_Column = Column;
    Place_Undecodable_Byte(Result, Bytes);
  }
  return Result;
}

Xml_Load_Result Xml_Open_Error(const QFile &File) {
  Xml_Load_Result Result;
  Result.Error_Message = File.errorString();
  return Result;
}

Xml_Load_Result Xml_Too_Large_Error() {
  Xml_Load_Result Result;
  Result.Error_Message = QStringLiteral("the file is larger than %1 bytes").arg(Max_Xml_File_Size);
  return Result;
}

Xml_Load_Result Xml_Too_Deep_Error(const QXmlStreamReader &Stream) {
  Xml_Load_Result Result;
  Result.Error_Message = QStringLiteral("elements nested deeper than %1 levels").arg(Max_Xml_Depth);
  Result.Error_Line = static_cast<int>(Stream.lineNumber());
  Result.Error_Column = static_cast<int>(Stream.columnNumber());
  return Result;
}

Xml_Load_Result Xml_Misplaced_Document_Type_Error(const QXmlStreamReader &Stream) {
  Xml_Load_Result Result;
  Result.Error_Message = QCoreApplication::translate("QDomParser", "Unexpected token");
  Result.Error_Line = static_cast<int>(Stream.lineNumber());
  Result.Error_Column = static_cast<int>(Stream.columnNumber());
  return Result;
}

Xml_Load_Result Xml_Stream_Error(const QXmlStreamReader &Stream, const QByteArray &Bytes) {
  Xml_Load_Result Result;
  Result.Error_Message = Stream.errorString().isEmpty() ? QStringLiteral("not well-formed XML") : Stream.errorString();
  Result.Error_Line = static_cast<int>(Stream.lineNumber());
  Result.Error_Column = static_cast<int>(Stream.columnNumber());
  Place_Undecodable_Byte(Result, Bytes);
  return Result;
}

Xml_Load_Result Load_Xml_File(const QString &Path) {
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly))
    return Xml_Open_Error(File);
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
