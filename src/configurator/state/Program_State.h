#pragma once
// The configurator's program-wide state: one instance for the whole run,
// owned by the program body and read by every window.

#include "common/job_file/Converter_Map.h"
#include "common/text/File_Paths.h"

#include <QString>
#include <QStringList>

inline const QString Software_Code = QStringLiteral("QL-5120");
// The comment that ParGen.xml and DMX_Default_Values.xml carry after their
// root, at document level; nothing reads it.
inline const QString File_Version_Comment = QStringLiteral("SW_VERSION = 1.001");
inline const QString Software_Description = QStringLiteral("DMX / EtherNet/IP - Converter");
inline const QString Built_In_Version = QStringLiteral("1.001");
inline const QString Document_Code = QStringLiteral("QM-5120");

inline const QString Default_IP_Address = QString::fromLatin1(Converter_Map::Factory_Address);
inline const QString Default_Language_Name = QStringLiteral("English");

inline const QString Master_Folder_Name = QStringLiteral("MASTER");
inline const QString Projects_Folder_Name = QStringLiteral("PROJECTS");
inline const QString Language_Folder_Name = QStringLiteral("LANGUAGE");
inline const QString Settings_File_Name = QStringLiteral("Fenrik.xml");

// Where the maker's pages live. Settings of this build, not of Fenrik.xml.
struct TMaker_Site {
  QString Web_Address = QStringLiteral("www.brantel.it");  // shown by the link labels
  QString Server_Host = QStringLiteral("www.brantel.it");  // host of the links and the version query
};

// Paths of the active configuration's files, derived by Set_Files.
struct TConf_Files {
  QString Par_Gen_File;
  QString DMX_Def_Val_File;
  QString Bank_File;
  // Files of editors that this configurator never shows; derived all the same.
  QString Receive_Frame_File;
  QString Receive_Info_File;
  QString Send_Frame_File;
  QString Send_Info_File;
};

struct TProgram_State {
  QString Program_Dir;
  QString Master_Dir;
  QString Projects_Dir;
  QString Language_Dir;

  // Either both empty (no configuration active) or Active_Conf_Dir is
  // Projects_Dir joined with Active_Conf_Name.
  QString Active_Conf_Name;
  QString Active_Conf_Dir;
  TConf_Files Files;

  QString Last_IP_Address = Default_IP_Address;
  QString Language_Name = Default_Language_Name;
  bool Opt_Enable_Internet = false;
  bool Opt_Enable_Update = false;
  bool Opt_Jump_Field_Tables = false;
  bool Opt_Double_Click_Auto_Size = false;

  QStringList String_Table;
  TMaker_Site Maker_Site;

  bool Is_Conf_Active() const { return !Active_Conf_Dir.isEmpty(); }
  // The new-version timer runs only when both options allow it.
  bool Update_Timer_Wanted() const { return Opt_Enable_Internet && Opt_Enable_Update; }
  QString Settings_File() const;
  // The text of string-table entry Index.
  const QString &Str(int Index) const { return String_Table.at(Index); }
};

// A configuration name that would leave PROJECTS: ".", "..", a path
// separator, a drive or an absolute path, a NUL.
bool Leaves_Projects_Dir(const QString &Name);

// Sets Program_Dir and the three working folders, creating each one that is
// missing (one level; a failure shows later, where the folder is used).
void Set_Working_Folders(TProgram_State &State, const QString &Program_Dir);

// Makes Name the active configuration, or clears it when Name is empty.
void Activate_Conf(TProgram_State &State, const QString &Name);

// Derives the file paths of the active configuration from Active_Conf_Dir.
void Set_Files(TProgram_State &State);

// Everything the main window's creation does before it shows a text: folders,
// settings file, string table, the stored configuration if its folder still
// exists, and the file set.
void Start_Up(TProgram_State &State, const QString &Program_Dir);

// The maker's home page, as the link labels open it.
QString Home_Page_Url(const TProgram_State &State);
