#pragma once
// Configuration folders under PROJECTS: creating one, listing them, and
// finding a name in the list.

#include <QString>
#include <QStringList>

struct TProgram_State;

// String-table entries of the new-configuration dialog's errors, and of the
// line under each that says why the name is refused.
namespace Conf_Str {
constexpr int Name_Not_Valid = 105;   // the folder could not be made
constexpr int Already_Exists = 106;
constexpr int Name_Empty = 107;
constexpr int Why_Empty = 121;
constexpr int Why_Trailing_Blank = 122;
constexpr int Why_Invisible_Character = 123;
constexpr int Why_Leading_Dot = 124;
constexpr int Why_Windows_Character = 125;
constexpr int Why_Trailing_Dot = 126;
constexpr int Why_Device_Name = 127;
constexpr int Why_Path = 128;
constexpr int Why_Too_Long = 129;
constexpr int Why_Refused_By_Disk = 130;
// Not the name's fault: Fenrik may not write into its PROJECTS folder.
constexpr int Folder_Not_Writable = 131;
}  // namespace Conf_Str

enum class TCreate_Result { Created, Name_Empty, Already_Exists, Name_Not_Valid, Folder_Not_Writable };

// The string-table entry that tells the user why Result is a refusal.
int Create_Result_Entry(TCreate_Result Result);

// What is wrong with a name for a new configuration, by the first rule it
// breaks. Invisible_Character: a control character, or any other that the
// settings file could not keep (both are unseen in the field).
enum class TName_Fault {
  None,
  Empty,
  Path,  // ".", "..", a separator, a drive or an absolute path: it would leave PROJECTS
  Invisible_Character,
  Trailing_Blank,  // a second folder that looks like the first
  Leading_Dot,     // a hidden folder the open list never shows
  Windows_Character,
  Trailing_Dot,
  Device_Name,
  Too_Long,
};

// Which file system's naming rules a new configuration name must pass.
enum class TName_Rules { Posix, Windows };
#ifdef Q_OS_WIN
constexpr TName_Rules Native_Name_Rules = TName_Rules::Windows;
#else
constexpr TName_Rules Native_Name_Rules = TName_Rules::Posix;
#endif

// A name refused for a new configuration. On every system: one that leaves
// PROJECTS, a control character or any other character that the settings
// file could not keep, trailing blanks (a second folder that looks like the
// first), a leading "." (a hidden folder the open list never shows). Under
// the Windows rules also the characters \ < > : " | ? *, trailing dots and
// the device names CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9, with or
// without an extension. Only new names are checked: existing folders keep
// working whatever their name.
bool Is_Unsafe_Conf_Name(const QString &Name, TName_Rules Rules = Native_Name_Rules);
TName_Fault Conf_Name_Fault(const QString &Name, TName_Rules Rules = Native_Name_Rules);

// The whole message of a refusal: its entry, then on a line of its own why
// (the rule the name breaks, or the folder that cannot be written).
QString Create_Refusal_Text(const TProgram_State &State, TCreate_Result Result, const QString &Name,
                            TName_Rules Rules = Native_Name_Rules);

// Creates PROJECTS/<Name> with its empty bin folder and makes it the active
// configuration. The name is taken exactly as typed. Nothing is created and
// State is unchanged unless the result is Created. A folder that cannot be
// made in a PROJECTS that Fenrik may not write into is Folder_Not_Writable,
// not the name's fault.
TCreate_Result Create_Configuration(TProgram_State &State, const QString &Name,
                                    TName_Rules Rules = Native_Name_Rules);

// Names of the sub-folders of Projects_Dir that are neither hidden nor
// system folders, in the order the file system lists them.
QStringList Load_Existing_Configuration(const QString &Projects_Dir);

// Index of the first name equal to Name when the letters a to z are compared
// without regard to case (every other character exactly), or -1.
int Search_Open_Conf(const QStringList &Names, const QString &Name);

// The entry the open dialog preselects for the active folder name: the exact
// name first (a case-sensitive disk may hold "Stage" and "stage"), else the
// first case-blind match, else the first entry; -1 for an empty list.
int Preselect_Open_Conf(const QStringList &Names, const QString &Name);

// The active configuration's folder name, taken from Active_Conf_Dir.
QString Current_Conf_Folder(const TProgram_State &State);
