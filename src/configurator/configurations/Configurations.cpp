#include "configurator/configurations/Configurations.h"

#include "configurator/state/Program_State.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

int Create_Result_Entry(TCreate_Result Result) {
  switch (Result) {
  case TCreate_Result::Name_Empty:
    return Conf_Str::Name_Empty;
  case TCreate_Result::Already_Exists:
    return Conf_Str::Already_Exists;
  case TCreate_Result::Name_Not_Valid:
  case TCreate_Result::Created:
    break;
  }
  return Conf_Str::Name_Not_Valid;
}

bool Is_Unsafe_Conf_Name(const QString &Name) {
  if (Name == QStringLiteral(".") || Name == QStringLiteral(".."))
    return true;
  if (Name.contains(u'/') || Name.contains(QChar(0)))
    return true;
#ifdef Q_OS_WIN
  // Windows refuses these in any file name; a backslash would also leave PROJECTS.
  for (QChar C : Name) {
    if (C.unicode() < 32 || QStringView(u"\\<>:\"|?*").contains(C))
      return true;
  }
#endif
  return false;
}

TCreate_Result Create_Configuration(TProgram_State &State, const QString &Name) {
  if (Name.isEmpty())
    return TCreate_Result::Name_Empty;
  // Refused before the existence test: "." and ".." always exist, and a name
  // with a separator must not even be looked up outside PROJECTS.
  if (Is_Unsafe_Conf_Name(Name))
    return TCreate_Result::Name_Not_Valid;
  const QString Folder = Join_Path(State.Projects_Dir, Name);
  if (QFileInfo::exists(Folder) || QFileInfo(Folder).isSymLink())
    return TCreate_Result::Already_Exists;
  if (!QDir().mkdir(Folder))
    return TCreate_Result::Name_Not_Valid;
  // A missing bin folder is not reported; the image cannot be written later.
  QDir().mkpath(Join_Path(Folder, Bin_Folder_Name));
  Activate_Conf(State, Name);
  Set_Files(State);
  return TCreate_Result::Created;
}

QStringList Load_Existing_Configuration(const QString &Projects_Dir) {
  QStringList Names;
  // Unsorted: the file system's own order. Hidden folders are left out;
  // an unlistable PROJECTS gives an empty list.
  QDirIterator It(Projects_Dir, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  while (It.hasNext()) {
    It.next();
    Names << It.fileName();
  }
  return Names;
}

namespace {

char16_t Fold_Ascii(char16_t C) { return (C >= u'A' && C <= u'Z') ? C - u'A' + u'a' : C; }

bool Same_Ascii_Case(const QString &A, const QString &B) {
  if (A.size() != B.size())
    return false;
  for (qsizetype I = 0; I < A.size(); ++I) {
    if (Fold_Ascii(A[I].unicode()) != Fold_Ascii(B[I].unicode()))
      return false;
  }
  return true;
}

}  // namespace

int Search_Open_Conf(const QStringList &Names, const QString &Name) {
  for (qsizetype I = 0; I < Names.size(); ++I) {
    if (Same_Ascii_Case(Names[I], Name))
      return static_cast<int>(I);
  }
  return -1;
}

QString Current_Conf_Folder(const TProgram_State &State) {
  if (!State.Is_Conf_Active())
    return QString();
  const QString Prefix = State.Projects_Dir + QLatin1Char('/');
  if (State.Active_Conf_Dir.startsWith(Prefix))
    return State.Active_Conf_Dir.mid(Prefix.size());
  return QFileInfo(State.Active_Conf_Dir).fileName();
}
