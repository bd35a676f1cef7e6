#include "configurator/state/Program_State.h"

#include "common/job_file/Job_Writer.h"
#include "configurator/language/Language_File.h"
#include "configurator/state/Settings_File.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

QString TProgram_State::Settings_File() const { return Join_Path(Program_Dir, Settings_File_Name); }

bool Leaves_Projects_Dir(const QString &Name) {
  if (Name == QStringLiteral(".") || Name == QStringLiteral(".."))
    return true;
  if (Name.contains(u'/') || Name.contains(QChar(0)))
    return true;
#ifdef Q_OS_WIN
  // A backslash or a drive ("C:x") leaves PROJECTS as well.
  if (Name.contains(u'\\') || Name.contains(u':'))
    return true;
#endif
  return QDir::isAbsolutePath(Name);
}

void Set_Working_Folders(TProgram_State &State, const QString &Program_Dir) {
  State.Program_Dir = Program_Dir;
  State.Master_Dir = Join_Path(Program_Dir, Master_Folder_Name);
  State.Projects_Dir = Join_Path(Program_Dir, Projects_Folder_Name);
  State.Language_Dir = Join_Path(Program_Dir, Language_Folder_Name);
  for (const QString &Folder : {State.Master_Dir, State.Projects_Dir, State.Language_Dir}) {
    if (!QFileInfo(Folder).isDir())
      QDir().mkdir(Folder);
  }
}

void Activate_Conf(TProgram_State &State, const QString &Name) {
  State.Active_Conf_Name = Name;
  State.Active_Conf_Dir = Name.isEmpty() ? QString() : Join_Path(State.Projects_Dir, Name);
}

void Set_Files(TProgram_State &State) {
  // With no active configuration the paths come from the empty folder; no
  // window uses them then.
  const QString &Dir = State.Active_Conf_Dir;
  TConf_Files &F = State.Files;
  F.Par_Gen_File = Join_Path(Dir, QStringLiteral("ParGen.xml"));
  F.DMX_Def_Val_File = Join_Path(Dir, QStringLiteral("DMX_Default_Values.xml"));
  F.Bank_File = Configuration_Image_Path(Dir);
  F.Receive_Frame_File = Join_Path(Dir, QStringLiteral("Receive_Frame.xml"));
  F.Receive_Info_File = Join_Path(Dir, QStringLiteral("Receive_Info.xml"));
  F.Send_Frame_File = Join_Path(Dir, QStringLiteral("Send_Frame.xml"));
  F.Send_Info_File = Join_Path(Dir, QStringLiteral("Send_Info.xml"));
}

void Start_Up(TProgram_State &State, const QString &Program_Dir) {
  State.String_Table.clear();
  Set_Working_Folders(State, Program_Dir);
  State.Active_Conf_Name.clear();
  Read_Setting(State);
  // A language file that cannot be read is skipped at start, without a box:
  // the built-in English under the stored name.
  Load_Language(State.String_Table, State.Language_Dir, State.Language_Name);
  const QString Stored = State.Active_Conf_Name;
  // A hand-edited or foreign settings file may name a folder outside PROJECTS:
  // it is not taken, so nothing is ever written there.
  if (!Stored.isEmpty() && !Leaves_Projects_Dir(Stored) &&
      QFileInfo(Join_Path(State.Projects_Dir, Stored)).isDir())
    Activate_Conf(State, Stored);
  else
    Activate_Conf(State, QString());
  Set_Files(State);
}

QString Home_Page_Url(const TProgram_State &State) {
  // The host may carry a port ("127.0.0.1:8080").
  QUrl Url(QStringLiteral("http://") + State.Maker_Site.Server_Host, QUrl::StrictMode);
  Url.setPath(QStringLiteral("/HOME/default.asp"));
  QUrlQuery Query;
  Query.addQueryItem(QStringLiteral("frompg"), Software_Code);
  Url.setQuery(Query);
  return Url.toString();
}
