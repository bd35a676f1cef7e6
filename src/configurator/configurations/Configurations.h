#pragma once
// Configuration folders under PROJECTS: creating one, listing them, and
// finding a name in the list.

#include <QString>
#include <QStringList>

struct TProgram_State;

// String-table entries of the new-configuration dialog's errors.
namespace Conf_Str {
constexpr int Name_Not_Valid = 105;   // the folder could not be made
constexpr int Already_Exists = 106;
constexpr int Name_Empty = 107;
}  // namespace Conf_Str

enum class TCreate_Result { Created, Name_Empty, Already_Exists, Name_Not_Valid };

// The string-table entry that tells the user why Result is a refusal.
int Create_Result_Entry(TCreate_Result Result);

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

// Creates PROJECTS/<Name> with its empty bin folder and makes it the active
// configuration. The name is taken exactly as typed. Nothing is created and
// State is unchanged unless the result is Created.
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
