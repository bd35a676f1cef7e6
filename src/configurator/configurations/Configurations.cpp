#include "configurator/configurations/Configurations.h"

#include "common/text/File_Replace.h"
#include "common/text/Xml_Reading.h"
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
  case TCreate_Result::Folder_Not_Writable:
    return Conf_Str::Folder_Not_Writable;
  case TCreate_Result::Name_Not_Valid:
  case TCreate_Result::Created:
    break;
  }
  return Conf_Str::Name_Not_Valid;
}

namespace {

// A folder name longer than this is refused by the file systems Fenrik
// runs on (in UTF-16 units on Windows, in bytes of UTF-8 elsewhere).
constexpr qsizetype Longest_Folder_Name = 255;

bool Is_Windows_Device_Name(const QString &Name) {
  // Windows takes "NUL.txt" and "con .log" for the device as well: the name up
  // to the first dot, blanks at its end dropped, decides.
  QString Base = Name.section(u'.', 0, 0);
  while (Base.endsWith(u' '))
    Base.chop(1);
  Base = Base.toUpper();
  static const QStringList Fixed = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                    QStringLiteral("NUL")};
  if (Fixed.contains(Base))
    return true;
  return Base.size() == 4 && (Base.startsWith(QStringLiteral("COM")) || Base.startsWith(QStringLiteral("LPT"))) &&
         Base[3] >= u'1' && Base[3] <= u'9';
}

int Why_Entry(TName_Fault Fault) {
  switch (Fault) {
  case TName_Fault::Empty:
    return Conf_Str::Why_Empty;
  case TName_Fault::Path:
    return Conf_Str::Why_Path;
  case TName_Fault::Invisible_Character:
    return Conf_Str::Why_Invisible_Character;
  case TName_Fault::Trailing_Blank:
    return Conf_Str::Why_Trailing_Blank;
  case TName_Fault::Leading_Dot:
    return Conf_Str::Why_Leading_Dot;
  case TName_Fault::Windows_Character:
    return Conf_Str::Why_Windows_Character;
  case TName_Fault::Trailing_Dot:
    return Conf_Str::Why_Trailing_Dot;
  case TName_Fault::Device_Name:
    return Conf_Str::Why_Device_Name;
  case TName_Fault::Too_Long:
    return Conf_Str::Why_Too_Long;
  case TName_Fault::None:
    break;
  }
  return Conf_Str::Why_Refused_By_Disk;
}

}  // namespace

TName_Fault Conf_Name_Fault(const QString &Name, TName_Rules Rules) {
  if (Name.isEmpty())
    return TName_Fault::Empty;
  if (Leaves_Projects_Dir(Name) || (Rules == TName_Rules::Windows && Name.contains(u'\\')))
    return TName_Fault::Path;
  // Fenrik.xml stores the name: what XML cannot hold would make the whole
  // settings file unreadable at the next start.
  if (First_Unstorable_Xml_Char(Name) >= 0)
    return TName_Fault::Invisible_Character;
  for (QChar C : Name) {
    if (C.category() == QChar::Other_Control)
      return TName_Fault::Invisible_Character;
  }
  if (Name.endsWith(u' '))
    return TName_Fault::Trailing_Blank;
  if (Name.startsWith(u'.'))
    return TName_Fault::Leading_Dot;
  if (Rules == TName_Rules::Windows) {
    for (QChar C : Name) {
      if (QStringView(u"<>:\"|?*").contains(C))
        return TName_Fault::Windows_Character;
    }
    if (Name.endsWith(u'.'))
      return TName_Fault::Trailing_Dot;
    if (Is_Windows_Device_Name(Name))
      return TName_Fault::Device_Name;
  }
  const qsizetype Length = Rules == TName_Rules::Windows ? Name.size() : Name.toUtf8().size();
  if (Length > Longest_Folder_Name)
    return TName_Fault::Too_Long;
  return TName_Fault::None;
}

bool Is_Unsafe_Conf_Name(const QString &Name, TName_Rules Rules) {
  const TName_Fault Fault = Conf_Name_Fault(Name, Rules);
  return Fault != TName_Fault::None && Fault != TName_Fault::Empty;
}

QString Create_Refusal_Text(const TProgram_State &State, TCreate_Result Result, const QString &Name,
                            TName_Rules Rules) {
  const QString Refusal = State.Str(Create_Result_Entry(Result));
  switch (Result) {
  case TCreate_Result::Name_Empty:
  case TCreate_Result::Name_Not_Valid:
    return Refusal + u'\n' + State.Str(Why_Entry(Conf_Name_Fault(Name, Rules)));
  case TCreate_Result::Folder_Not_Writable:
    return Refusal + u'\n' + Native_Path(State.Projects_Dir);
  case TCreate_Result::Already_Exists:
  case TCreate_Result::Created:
    break;
  }
  return Refusal;
}

TCreate_Result Create_Configuration(TProgram_State &State, const QString &Name, TName_Rules Rules) {
  if (Name.isEmpty())
    return TCreate_Result::Name_Empty;
  // Refused before the existence test: "." and ".." always exist, and a name
  // with a separator must not even be looked up outside PROJECTS.
  if (Is_Unsafe_Conf_Name(Name, Rules))
    return TCreate_Result::Name_Not_Valid;
  const QString Folder = Join_Path(State.Projects_Dir, Name);
  if (QFileInfo::exists(Folder) || QFileInfo(Folder).isSymLink())
    return TCreate_Result::Already_Exists;
  if (!QDir().mkdir(Folder))
    // A name the disk refuses, or a folder Fenrik may not write into (as
    // under Program Files without administrator rights): the probe tells.
    return Can_Write_In(State.Projects_Dir) ? TCreate_Result::Name_Not_Valid : TCreate_Result::Folder_Not_Writable;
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

int Preselect_Open_Conf(const QStringList &Names, const QString &Name) {
  if (Names.isEmpty())
    return -1;
  const qsizetype Exact = Names.indexOf(Name);
  if (Exact >= 0)
    return static_cast<int>(Exact);
  const int Blind = Search_Open_Conf(Names, Name);
  return Blind >= 0 ? Blind : 0;
}

QString Current_Conf_Folder(const TProgram_State &State) {
  if (!State.Is_Conf_Active())
    return QString();
  const QString Prefix = State.Projects_Dir + QLatin1Char('/');
  if (State.Active_Conf_Dir.startsWith(Prefix))
    return State.Active_Conf_Dir.mid(Prefix.size());
  return QFileInfo(State.Active_Conf_Dir).fileName();
}
