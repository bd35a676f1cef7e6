#include "configurator/language/Language_File.h"

#include "common/text/Text_Rules.h"
#include "configurator/language/String_Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringView>

#include <cstdint>
#include <cstring>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <limits>
#endif

namespace {

constexpr QStringView Entry_Mark = u"STR";
constexpr QStringView Comment_Mark = u"/#/";
// Protects blanks from the trimming: a leading one keeps the blanks after it,
// the next one ends the text.
constexpr QChar Pilcrow = QChar(0x00B6);

// ---- Bytes to text ---------------------------------------------------------

// Ansi: a file without a mark that is not UTF-8, written by an editor that
// saves in the system's ANSI code page; Windows-1252 where the system has none.
enum class TEncoding { Utf8, Utf16_LE, Utf16_BE, Ansi };

// The bytes of a file after its byte-order mark, and how to read them.
struct TBody {
  TEncoding Encoding;
  const char *Data;
  qsizetype Size;

  qsizetype Unit_Size() const {
    return Encoding == TEncoding::Utf16_LE || Encoding == TEncoding::Utf16_BE ? 2 : 1;
  }
  // An odd last byte of a UTF-16 file is no character and is left out.
  qsizetype Units() const { return Size / Unit_Size(); }
};

#ifdef Q_OS_WIN
// The system's ANSI code page (CP_ACP, the one GetACP names), which Notepad
// calls "ANSI": the code page of a Windows desktop program's text. Not the OEM
// code page, which belongs to the console. Lines are cut at CR and LF before
// they are decoded: no ANSI code page has these bytes inside a character (the
// second byte of a double-byte one is 0x40 or above). A line is far below
// 2 GiB; bytes beyond that are no language text and are left out.
QString Decode_Ansi_Code_Page(const char *Data, qsizetype Count) {
  const int Size = static_cast<int>(std::min<qsizetype>(Count, std::numeric_limits<int>::max()));
  if (Size <= 0)
    return QString();
  const int Length = MultiByteToWideChar(CP_ACP, 0, Data, Size, nullptr, 0);
  if (Length <= 0)
    return QString();
  QString Text(Length, Qt::Uninitialized);
  const int Written = MultiByteToWideChar(CP_ACP, 0, Data, Size, reinterpret_cast<wchar_t *>(Text.data()), Length);
  Text.truncate(std::max(Written, 0));
  return Text;
}
#else
// Linux has no ANSI code page: a file without a mark that is not UTF-8 comes
// from a Windows editor of Western Europe, in Windows-1252.
// Windows-1252 differs from Latin-1 only in 0x80..0x9F. The five bytes that the
// code page leaves undefined keep their C1 code, as Windows decodes them.
constexpr char16_t Windows_1252_80_9F[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};
#endif

// Lead bytes of well-formed UTF-8 (RFC 3629): sequence length and the range of
// the second byte; later bytes are always 0x80..0xBF.
struct TUtf8_Lead {
  unsigned char First, Last;
  int Length;
  unsigned char Second_Low, Second_High;
};
constexpr TUtf8_Lead Utf8_Leads[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF},
    {0xE0, 0xE0, 3, 0xA0, 0xBF},  // no overlong forms
    {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F},  // no surrogates
    {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF},  // no overlong forms
    {0xF1, 0xF3, 4, 0x80, 0xBF},
    {0xF4, 0xF4, 4, 0x80, 0x8F},  // nothing above U+10FFFF
};

const TUtf8_Lead *Find_Utf8_Lead(unsigned char B) {
  for (const TUtf8_Lead &L : Utf8_Leads)
    if (B >= L.First && B <= L.Last)
      return &L;
  return nullptr;
}

bool Is_Valid_Utf8(const char *Data, qsizetype Size) {
  const auto *P = reinterpret_cast<const unsigned char *>(Data);
  qsizetype I = 0;
  while (I < Size) {
    // Language files are mostly ASCII: skip it eight bytes at a time.
    while (Size - I >= 8) {
      std::uint64_t Word;
      std::memcpy(&Word, P + I, sizeof Word);
      if (Word & 0x8080808080808080ULL)
        break;
      I += 8;
    }
    if (I >= Size)
      break;
    if (P[I] < 0x80) {
      ++I;
      continue;
    }
    const TUtf8_Lead *Lead = Find_Utf8_Lead(P[I]);
    if (!Lead || Size - I < Lead->Length)
      return false;
    if (P[I + 1] < Lead->Second_Low || P[I + 1] > Lead->Second_High)
      return false;
    for (int K = 2; K < Lead->Length; ++K)
      if (P[I + K] < 0x80 || P[I + K] > 0xBF)
        return false;
    I += Lead->Length;
  }
  return true;
}

bool Starts_With(const char *Data, qsizetype Size, std::initializer_list<unsigned char> Mark) {
  if (Size < static_cast<qsizetype>(Mark.size()))
    return false;
  return std::memcmp(Data, Mark.begin(), Mark.size()) == 0;
}

TBody Find_Body(const char *Data, qsizetype Size) {
  if (Starts_With(Data, Size, {0xEF, 0xBB, 0xBF}))
    return {TEncoding::Utf8, Data + 3, Size - 3};
  if (Starts_With(Data, Size, {0xFF, 0xFE}))
    return {TEncoding::Utf16_LE, Data + 2, Size - 2};
  if (Starts_With(Data, Size, {0xFE, 0xFF}))
    return {TEncoding::Utf16_BE, Data + 2, Size - 2};
  return {Is_Valid_Utf8(Data, Size) ? TEncoding::Utf8 : TEncoding::Ansi, Data, Size};
}

char16_t Unit_At(const TBody &Body, qsizetype I) {
  const auto *P = reinterpret_cast<const unsigned char *>(Body.Data);
  switch (Body.Encoding) {
  case TEncoding::Utf16_LE:
    return static_cast<char16_t>(P[2 * I] | (P[2 * I + 1] << 8));
  case TEncoding::Utf16_BE:
    return static_cast<char16_t>((P[2 * I] << 8) | P[2 * I + 1]);
  case TEncoding::Utf8:
  case TEncoding::Ansi:
    break;
  }
  return P[I];
}

// Count code units of Body from unit First, as text.
QString Decode_Units(const TBody &Body, qsizetype First, qsizetype Count) {
  if (Body.Encoding == TEncoding::Utf8) {
    // Only the file's first mark is one: fromUtf8 would drop a mark at the
    // start of any line, and "\uFEFFSTR18" is no entry line.
    QStringDecoder Decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return Decoder(QByteArrayView(Body.Data + First, Count));
  }
#ifdef Q_OS_WIN
  if (Body.Encoding == TEncoding::Ansi)
    return Decode_Ansi_Code_Page(Body.Data + First, Count);
#endif
  QString Text(Count, Qt::Uninitialized);
  QChar *Out = Text.data();
  for (qsizetype I = 0; I < Count; ++I) {
    char16_t U = Unit_At(Body, First + I);
#ifndef Q_OS_WIN
    if (Body.Encoding == TEncoding::Ansi && U >= 0x80 && U < 0xA0)
      U = Windows_1252_80_9F[U - 0x80];
#endif
    Out[I] = QChar(U);
  }
  return Text;
}

// ---- Lines -----------------------------------------------------------------

// Calls On_Line(first, count) for each line of Count_All units, where Unit(i)
// gives unit i. Lines end with CR LF, LF or CR.
template <typename Unit_Fn, typename Line_Fn>
void For_Each_Line(qsizetype Count_All, Unit_Fn &&Unit, Line_Fn &&On_Line) {
  qsizetype Begin = 0;
  qsizetype I = 0;
  while (I < Count_All) {
    const char16_t U = Unit(I);
    if (U != u'\n' && U != u'\r') {
      ++I;
      continue;
    }
    On_Line(Begin, I - Begin);
    I += (U == u'\r' && I + 1 < Count_All && Unit(I + 1) == u'\n') ? 2 : 1;
    Begin = I;
  }
  if (Begin < Count_All)
    On_Line(Begin, Count_All - Begin);
}

// The first "/#/" of Text, or -1. A search for its "/" is many times faster
// than QString's general search for a three-character text.
qsizetype Find_Comment(const QString &Text) {
  for (qsizetype At = Text.indexOf(Comment_Mark[0]); At >= 0; At = Text.indexOf(Comment_Mark[0], At + 1))
    if (QStringView(Text).sliced(At).startsWith(Comment_Mark))
      return At;
  return -1;
}

// One line of a language file over the table (its grammar).
void Apply_Language_Line(QStringList &String_Table, const QString &Raw_Line) {
  const QString Line = Trim_Blanks(Raw_Line);
  if (!Line.startsWith(Entry_Mark))
    return;
  const qsizetype Equal = Line.indexOf(u'=');
  if (Equal < 0)
    return;
  // The index stands between "STR" and the separator right before "=", which
  // is never part of it: "STR12= x" is entry 1.
  const qsizetype Index_Length = Equal - 1 - Entry_Mark.size();
  if (Index_Length <= 0)
    return;
  const QString Index_Text = Trim_Blanks(Line.mid(Entry_Mark.size(), Index_Length));
  if (Index_Text.isEmpty())
    return;
  const int Index = Str_To_Int_Def(Index_Text, -1);
  if (Index < 0 || Index >= String_Table_Size || Index >= String_Table.size())
    return;

  QString Text = Trim_Blanks(Line.mid(Equal + 1));
  if (Text.isEmpty())
    return;
  const qsizetype Comment = Find_Comment(Text);
  if (Comment >= 0) {
    Text = Trim_Blanks(Text.left(Comment));
    if (Text.isEmpty())
      return;
  }
  if (Text.startsWith(Pilcrow))
    Text.remove(0, 1);
  const qsizetype Stop = Text.indexOf(Pilcrow);
  if (Stop >= 0)
    Text.truncate(Stop);
  String_Table[Index] = Text;
}

}  // namespace

QString Language_File_Path(const QString &Language_Dir, const QString &Language_Name) {
  return QDir(Language_Dir).filePath(Language_Name + Language_File_Extension);
}

QString Decode_Language_Bytes(const QByteArray &Bytes) {
  const TBody Body = Find_Body(Bytes.constData(), Bytes.size());
  return Decode_Units(Body, 0, Body.Units());
}

void Apply_Language_Text(QStringList &String_Table, const QString &Text) {
  For_Each_Line(
      Text.size(), [&](qsizetype I) { return Text[I].unicode(); },
      [&](qsizetype First, qsizetype Count) { Apply_Language_Line(String_Table, Text.mid(First, Count)); });
}

TLanguage_Read Read_Language_File(QStringList &String_Table, const QString &Path) {
  const auto Fail = [&Path](const QString &Reason) {
    return TLanguage_Read{false, QDir::toNativeSeparators(Path) + QStringLiteral(": ") + Reason};
  };
  // A folder, a device or a pipe is no language file: reading one could block
  // or never end.
  const QFileInfo Info(Path);
  if (Info.isDir())
    return Fail(QStringLiteral("a folder, not a file"));
  if (Info.exists() && !Info.isFile())
    return Fail(QStringLiteral("not a regular file"));
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly))
    return Fail(File.errorString());
  // Mapped, the file is never copied whole, however large; what cannot be
  // mapped (an empty file, a file system without mapping) is read in full
  // before any line applies.
  const char *Data = nullptr;
  qsizetype Size = 0;
  QByteArray Buffer;
  if (const qint64 File_Size = File.size(); File_Size > 0) {
    if (const uchar *Map = File.map(0, File_Size)) {
      Data = reinterpret_cast<const char *>(Map);
      Size = File_Size;
    }
  }
  if (!Data) {
    Buffer = File.readAll();
    if (File.error() != QFileDevice::NoError)
      return Fail(File.errorString());
    Data = Buffer.constData();
    Size = Buffer.size();
  }
  // Line by line, so that only entry-sized pieces are ever decoded.
  const TBody Body = Find_Body(Data, Size);
  const auto Apply_Line = [&](qsizetype First, qsizetype Count) {
    if (Count <= Max_Language_Line_Units)
      Apply_Language_Line(String_Table, Decode_Units(Body, First, Count));
  };
  if (Body.Unit_Size() == 1) {
    const auto *Bytes = reinterpret_cast<const unsigned char *>(Body.Data);
    For_Each_Line(Body.Units(), [Bytes](qsizetype I) { return char16_t{Bytes[I]}; }, Apply_Line);
  } else {
    For_Each_Line(Body.Units(), [&Body](qsizetype I) { return Unit_At(Body, I); }, Apply_Line);
  }
  return {};
}

TLanguage_Read Load_Language(QStringList &String_Table, const QString &Language_Dir, QString &Language_Name) {
  // Always from English first: an entry the file leaves out never keeps the
  // text of the language loaded before.
  Load_Default_Strings(String_Table);
  const QString Path = Language_File_Path(Language_Dir, Language_Name);
  if (QFileInfo::exists(Path))
    return Read_Language_File(String_Table, Path);
  Language_Name = English_Language_Name;
  const QString English_Path = Language_File_Path(Language_Dir, English_Language_Name);
  if (QFileInfo::exists(English_Path))
    return Read_Language_File(String_Table, English_Path);
  return {};
}
