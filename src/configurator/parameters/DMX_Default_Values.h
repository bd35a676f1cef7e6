#pragma once
// DMX_Default_Values.xml: the default value and the label of each of the 512
// DMX channels, its reader and writer, and the range check run before saving.
// The window edits the rows through TDMX_Table_Model; the image builder reads
// only the default values.

#include "common/text/File_Replace.h"

#include <QByteArray>
#include <QString>

#include <array>

struct TProgram_State;

constexpr int DMX_Channel_Count = 512;
constexpr int DMX_Min_Default_Value = 0;
constexpr int DMX_Max_Default_Value = 255;

// String-table entries of the DMX default values window and of its check.
namespace DMX_Str {
constexpr int Title = 1400;
constexpr int SW_Desc = 1401;
constexpr int OK = 1402;
constexpr int Cancel = 1403;
constexpr int Channel_Header = 1404;
constexpr int Default_Value_Header = 1405;
constexpr int Mnemonic_Header = 1406;
constexpr int Error_Row = 1407;    // "Error row ", then the row number
constexpr int Error_Range = 1408;  // "!! Default Value must be between 0 and 255"
}  // namespace DMX_Str

// One channel as the table shows it: both cells are plain text; the default
// value becomes a number only when it is checked or built into the image.
struct TDMX_Row {
  QString Default_Value;
  QString Mnemonic;
  bool operator==(const TDMX_Row &) const = default;
};

// Row i holds channel i + 1.
using TDMX_Rows = std::array<TDMX_Row, DMX_Channel_Count>;

inline const QString DMX_Default_Value_Text = QStringLiteral("0");

// Every channel with default value "0" and an empty label.
TDMX_Rows Default_DMX_Rows();

struct TDMX_File_Result {
  bool Ok = true;
  QString Error;  // for the user: the path and the reason (parser's line and column)
};

// Rows := Default_DMX_Rows(), then the file over them. Rows are taken by
// position among the root's child nodes, whatever they are (a comment is a
// row without attributes), at most 512. A missing file is no error; a file
// that cannot be read or parsed gives the error and leaves every row default.
TDMX_File_Result Read_DMX_Default_Values(const QString &Path, TDMX_Rows &Rows);

// The document exactly as it is saved: the root with 512 Row elements, their
// attributes Default_Value then Mnemonic, and the version comment after the
// root. Expects Unstorable_Cell_Error(Rows) to be empty; an unstorable
// character would leave its attribute empty.
QByteArray DMX_Default_Values_Document(const TDMX_Rows &Rows);

// Replaces the file atomically. Refuses a read-only file and any text that an
// XML file cannot carry; on failure the old file stays whole.
TSave_Result Save_DMX_Default_Values(const QString &Path, const TDMX_Rows &Rows);

// Controllo_dati: the first row (1-based) whose default value is not an
// integer 0..255, and the message the error box shows for it.
struct TDMX_Check {
  int Bad_Row = 0;  // 0 when every row passes
  QString Message;
  bool Ok() const { return Bad_Row == 0; }
};
TDMX_Check Controllo_dati(const TDMX_Rows &Rows, const TProgram_State &State);

// Text without the characters that XML 1.0 cannot hold (control characters
// other than tab, line feed and carriage return, lone surrogates, U+FFFE and
// U+FFFF). Edits pass through it, so that the table never shows what the file
// could not keep.
QString Storable_Text(const QString &Text);

// Which cell holds a character that XML 1.0 cannot hold, e.g. "row 7, Mnemonic:
// character U+0001 cannot be stored"; empty when every cell is storable.
QString Unstorable_Cell_Error(const TDMX_Rows &Rows);
