#pragma once
// How every configuration and job file is read: the document's first node is
// the root, elements are found by name among direct children (the first one
// counts), and each missing or unreadable value takes the caller's fallback.
// Whitespace-only text is never a node.

#include <QDomDocument>
#include <QString>
#include <QXmlStreamReader>

#include <optional>

class QFile;

struct Xml_Load_Result {
  QDomDocument Document;
  bool Ok = false;
  // When not Ok: the parser's message and where it stopped, or the system's
  // reason why the file could not be read (Line and Column 0).
  QString Error_Message;
  int Error_Line = 0;
  int Error_Column = 0;

  // One plain sentence for the user: path, reason and, for a parse error, where.
  QString Describe(const QString &Path) const;
};

// No configuration file comes near these; a file beyond them is refused
// rather than parsed, so that a damaged or hostile file cannot hold the
// program for minutes or take its memory (the parser's time grows with the
// square of the nesting depth).
inline constexpr qint64 Max_Xml_File_Size = 8 * 1024 * 1024;
inline constexpr int Max_Xml_Depth = 64;

Xml_Load_Result Load_Xml_File(const QString &Path);
Xml_Load_Result Load_Xml_Bytes(const QByteArray &Bytes);

// The same refusals and errors, for a reader that takes a file in one pass of
// the stream reader instead of the DOM, so that a damaged file is told in the
// same words whichever way it was read.
Xml_Load_Result Xml_Open_Error(const QFile &File);
Xml_Load_Result Xml_Too_Large_Error();
// At the start element that goes one level beyond Max_Xml_Depth.
Xml_Load_Result Xml_Too_Deep_Error(const QXmlStreamReader &Stream);
// A document type after the root has begun: the stream reader lets it pass,
// the DOM refuses the document.
Xml_Load_Result Xml_Misplaced_Document_Type_Error(const QXmlStreamReader &Stream);
// Stream has stopped on an error in Bytes: its message and where it stopped,
// a byte the document's encoding cannot read placed where it stands.
Xml_Load_Result Xml_Stream_Error(const QXmlStreamReader &Stream, const QByteArray &Bytes);

// The document's first node, whatever it is: a declaration or comment in front
// of the intended root makes that node the root, and its children are missing.
QDomNode Xml_Root(const QDomDocument &Document);

// First direct child element of Parent with exactly this name; null when none.
QDomElement Find_Child(const QDomNode &Parent, const QString &Name);

// The text of an element: empty for an empty element, the text for a single
// text (or CDATA) node, and no value for a null element or any other content
// (child elements, a comment, several nodes).
std::optional<QString> Element_Text(const QDomNode &Element);

// Element_Text of the first child called Name, or Fallback when it has none.
QString Child_Text(const QDomNode &Parent, const QString &Name, const QString &Fallback);

// Text of an attribute of Element, or Fallback when the element or attribute is missing.
QString Attribute_Text(const QDomNode &Element, const QString &Name, const QString &Fallback);

// Position of the first character at or after From that XML 1.0 cannot hold
// (control characters other than tab, line feed and carriage return, lone
// surrogates, U+FFFE, U+FFFF), or -1. Such a character cannot be written, not
// even as a character reference: the file would be refused by every reader.
qsizetype First_Unstorable_Xml_Char(QStringView Text, qsizetype From = 0);
