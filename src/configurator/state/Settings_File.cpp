/*
 * Moves the active configuration's name, the last address, the language and four option flags
 * between the program state and a small XML file. Reading looks up each value by group and element
 * name and falls back on its own default. Saving first checks the three free texts, then builds
 * the whole document in memory and hands it over to replace the file. Both directions share the
 * names below, so changing one makes the values in existing files read as missing.
 */
#include "configurator/state/Settings_File.h"

#include "common/text/File_Replace.h"
#include "common/text/Xml_Reading.h"
#include "configurator/state/Program_State.h"

#include <QDir>
#include <QDomDocument>

namespace {

const QString Root_Element = QStringLiteral("Conf_Settings");
const QString Last_Proj = QStringLiteral("lastproj");
const QString Project_Name = QStringLiteral("projectname");
const QString Last_Ip_Add = QStringLiteral("lastipadd");
const QString Ip_Address = QStringLiteral("ipaddress");
const QString Last_Lang = QStringLiteral("lastlang");
const QString Language = QStringLiteral("language");
const QString Last_Internet = QStringLiteral("lastinternet");
const QString Enable_Internet = QStringLiteral("enable_internet");
const QString Enable_Update = QStringLiteral("enable_update");
const QString Enable_Jump_Field_Tables = QStringLiteral("enable_jump_field_tables");
const QString Double_Click_Auto_Size = QStringLiteral("Double_Click_Auto_Size");

const QString Flag_On = QStringLiteral("1");
const QString Flag_Off = QStringLiteral("0");

QString Path_Text(const QDomNode &Root, const QString &Group, const QString &Name,
                  const QString &Fallback) {
  return Child_Text(Find_Child(Root, Group), Name, Fallback);
}

// Only the exact text "1" turns a flag on; a missing element, "true" or "01" all read as off.
bool Path_Flag(const QDomNode &Root, const QString &Group, const QString &Name) {
  return Path_Text(Root, Group, Name, Flag_Off) == Flag_On;
}

void Add_Text(QDomDocument &Doc, QDomElement &Parent, const QString &Name, const QString &Text) {
  QDomElement E = Doc.createElement(Name);
  // An empty text adds no text node, but the element itself is still written.
  if (!Text.isEmpty())
    E.appendChild(Doc.createTextNode(Text));
  Parent.appendChild(E);
}

}  // namespace

void Read_Setting(TProgram_State &State) {
  // The path is built from Program_Dir, so Set_Working_Folders has to run first, as it does in
  // Start_Up.
  const Xml_Load_Result Loaded = Load_Xml_File(State.Settings_File());
  // An absent or unparsable file reads as a document without elements: every
  // value falls back to its default.
  const QDomNode Root = Xml_Root(Loaded.Document);
  // Only the name is taken here, unchecked. Active_Conf_Dir and the file paths do not follow until
  // Start_Up has tested the name and called Activate_Conf and Set_Files.
  State.Active_Conf_Name = Path_Text(Root, Last_Proj, Project_Name, QString());
  State.Last_IP_Address = Path_Text(Root, Last_Ip_Add, Ip_Address, Default_IP_Address);
  State.Language_Name = Path_Text(Root, Last_Lang, Language, Default_Language_Name);
  State.Opt_Enable_Internet = Path_Flag(Root, Last_Internet, Enable_Internet);
  State.Opt_Enable_Update = Path_Flag(Root, Last_Internet, Enable_Update);
  State.Opt_Jump_Field_Tables = Path_Flag(Root, Last_Internet, Enable_Jump_Field_Tables);
  State.Opt_Double_Click_Auto_Size = Path_Flag(Root, Last_Internet, Double_Click_Auto_Size);
}

QByteArray Settings_Document(const TProgram_State &State) {
  QDomDocument Doc;
  QDomElement Root = Doc.createElement(Root_Element);
  Doc.appendChild(Root);
  // QDomElement is a handle to a shared node, so values added to the returned copy after the group
  // is appended still land in the document.
  auto Group = [&](const QString &Name) {
    QDomElement G = Doc.createElement(Name);
    Root.appendChild(G);
    return G;
  };
  QDomElement Proj = Group(Last_Proj);
  Add_Text(Doc, Proj, Project_Name, State.Active_Conf_Name);
  QDomElement Ip = Group(Last_Ip_Add);
  Add_Text(Doc, Ip, Ip_Address, State.Last_IP_Address);
  QDomElement Lang = Group(Last_Lang);
  Add_Text(Doc, Lang, Language, State.Language_Name);
  QDomElement Internet = Group(Last_Internet);
  auto Flag = [](bool On) { return On ? Flag_On : Flag_Off; };
  Add_Text(Doc, Internet, Enable_Internet, Flag(State.Opt_Enable_Internet));
  Add_Text(Doc, Internet, Enable_Update, Flag(State.Opt_Enable_Update));
  Add_Text(Doc, Internet, Enable_Jump_Field_Tables, Flag(State.Opt_Jump_Field_Tables));
  Add_Text(Doc, Internet, Double_Click_Auto_Size, Flag(State.Opt_Double_Click_Auto_Size));
  // An indent of -1 adds no white space at all, whereas 0 would still break lines.
  return Doc.toByteArray(-1);
}

std::optional<QString> Unstorable_Setting(const TProgram_State &State) {
  // The flags need no check, as they are only ever written as "1" or "0". The members are
  // references, which hold because State and the name constants outlive the array.
  const struct {
    const QString &Element;
    const QString &Text;
  } Texts[] = {{Project_Name, State.Active_Conf_Name},
               {Ip_Address, State.Last_IP_Address},
               {Language, State.Language_Name}};
  for (const auto &T : Texts) {
    const qsizetype At = First_Unstorable_Xml_Char(T.Text);
    // A negative position means nothing was found. Otherwise the character's code is shown as at
    // least four hexadecimal digits: a vertical tab, 11, becomes "b", then "B", then "000B".
    if (At >= 0)
      return QStringLiteral("%1: %2 holds the character U+%3, which the file cannot keep")
          .arg(QDir::toNativeSeparators(State.Settings_File()), T.Element,
               QString::number(T.Text.at(At).unicode(), 16).toUpper().rightJustified(4, u'0'));
  }
  return std::nullopt;
}

TSave_Result Save_Setting(const TProgram_State &State) {
  // A document holding such a character could never be read again: the next
  // start would lose every setting. The old file stays whole instead.
  if (const std::optional<QString> Error = Unstorable_Setting(State))
    return TSave_Result::Failed(*Error);
  return Replace_File(State.Settings_File(), Settings_Document(State));
}
