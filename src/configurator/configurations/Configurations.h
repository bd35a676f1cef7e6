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

// A name that would leave PROJECTS or that no file system of this platform
// takes as one folder name: ".", "..", a path separator, a NUL.
bool Is_Unsafe_Conf_Name(const QString &Name);

// Creates PROJECTS/<Name> with its empty bin folder and makes it the active
// configuration. The name is taken exactly as typed. Nothing is created and
// State is unchanged unless the result is Created.
TCreate_Result Create_Configuration(TProgram_State &State, const QString &Name);

// Names of the sub-folders of Projects_Dir that are neither hidden nor
// system folders, in the order the file system lists them.
QStringList Load_Existing_Configuration(const QString &Projects_Dir);

// Index of the first name equal to Name when the letters a to z are compared
// without regard to case (every other character exactly), or -1.
int Search_Open_Conf(const QStringList &Names, const QString &Name);

// The active configuration's folder name, taken from Active_Conf_Dir.
QString Current_Conf_Folder(const TProgram_State &State);
