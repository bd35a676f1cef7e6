/*
 * Turns the wizard's choices into an XML job document and saves it. Save_Job_File checks the texts
 * that come from outside first, then has Job_Document build the whole tree in memory, and
 * Replace_File puts the bytes in place. Each operation starts from the shared defaults of
 * TOperation_Texts, is filled in for its image, and is then written element by element in the
 * order In_Order gives. The firmware operation must precede the configuration one, because the
 * flags that start the device's application are chosen for that order.
 */
#include "common/job_file/Job_Writer.h"

#include "common/text/File_Paths.h"
#include "common/text/File_Replace.h"
#include "common/text/Xml_Reading.h"

#include "common/job_file/Converter_Map.h"
#include "common/job_file/Converter_Ports.h"
#include "common/job_file/Job_Elements.h"

#include <QDomDocument>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace {

namespace E = Job_Element;

constexpr int Document_Indent = 2;
// This and the other QString constants here may be initialised only at program start, in no fixed
// order relative to other source files, so no static initialiser elsewhere may build a job.
const QString Address_Separator = QStringLiteral(".");

// Job level: what Fenrik's converter needs. The updater tries boot port 2008
// first and falls back to 2007.
const QString Job_Version = QStringLiteral("1000");
const QString Job_Title = QStringLiteral("Brantel - QL-5120 Uplinda");
const QString Application_Port = QString::number(Converter_Port::Application);
const QString Boot_Port = QString::number(Converter_Port::Boot_Primary);
const QString Boot_Port_Sec = QString::number(Converter_Port::Boot_Secondary);
const QString Address_Protection = Converter_Map::Hex_Text(Converter_Map::Protection_Address);
const QString Converter_Protection = Converter_Map::Hex_Text(Converter_Map::Protection_Value);

const QString Firmware_File = QStringLiteral("QF-5120.sim");

// Flag_Value reads only exactly "1" as on, so this text must stay free of padding or leading
// zeros.
const QString Flag_On = QStringLiteral("1");
const QString Flag_Off = QStringLiteral("0");

QString Flag(bool On) { return On ? Flag_On : Flag_Off; }

// The texts of one operation. The defaults are what both operations share.
struct TOperation_Texts {
  // A field without an initialiser is written as an empty element unless an operation sets it.
  // Both operations leave this one, Ope_IP_Address and Ope_WID_Data empty.
  QString Ope_Protection_Enabled;  // empty: the operation runs whatever the protection
  QString Ope_GoToBoot_Before = Flag_Off;
  QString Ope_GoToApp_Before = Flag_Off;
  QString Ope_IP_Address;  // empty: the job's address and boot ports apply
  QString Ope_Port = Boot_Port;
  QString Ope_Port_Sec = Boot_Port_Sec;
  QString Ope_Erase_Memory = Flag_Off;
  QString Ope_FileName;
  QString Ope_Start_Address;
  QString Ope_Memory_Type = QStringLiteral("0");
  QString Ope_Bank_Type;
  QString Ope_Read_Back;
  QString Ope_Write_CSS;
  QString Ope_Address_CSS;
  QString Ope_Command_CSS = QStringLiteral("0x0B");
  // Neither operation turns this on; the address and command below are still written with their
  // defaults, beside an empty Ope_WID_Data.
  QString Ope_Write_Internal_Data = Flag_Off;
  QString Ope_WID_Address = QStringLiteral("0x78200");
  QString Ope_WID_Command = QStringLiteral("0x0B");
  QString Ope_WID_Data;
  QString Ope_GoToApp_After;

  // The list order is the element order in the file. A field added to the struct must be added
  // here too, or it never reaches the document.
  std::vector<std::pair<QLatin1StringView, QString>> In_Order() const {
    return {{E::Ope_Protection_Enabled, Ope_Protection_Enabled},
            {E::Ope_GoToBoot_Before, Ope_GoToBoot_Before},
            {E::Ope_GoToApp_Before, Ope_GoToApp_Before},
            {E::Ope_IP_Address, Ope_IP_Address},
            {E::Ope_Port, Ope_Port},
            {E::Ope_Port_Sec, Ope_Port_Sec},
            {E::Ope_Erase_Memory, Ope_Erase_Memory},
            {E::Ope_FileName, Ope_FileName},
            {E::Ope_Start_Address, Ope_Start_Address},
            {E::Ope_Memory_Type, Ope_Memory_Type},
            {E::Ope_Bank_Type, Ope_Bank_Type},
            {E::Ope_Read_Back, Ope_Read_Back},
            {E::Ope_Write_CSS, Ope_Write_CSS},
            {E::Ope_Address_CSS, Ope_Address_CSS},
            {E::Ope_Command_CSS, Ope_Command_CSS},
            {E::Ope_Write_Internal_Data, Ope_Write_Internal_Data},
            {E::Ope_WID_Address, Ope_WID_Address},
            {E::Ope_WID_Command, Ope_WID_Command},
            {E::Ope_WID_Data, Ope_WID_Data},
            {E::Ope_GoToApp_After, Ope_GoToApp_After}};
  }
};

// The firmware goes to its place and ends with its check record; the device's
// application starts only after the last operation of the job.
TOperation_Texts Firmware_Operation(const TFenrik_Job &Job) {
  TOperation_Texts T;
  T.Ope_FileName = Native_Path(Firmware_Image_Path(Job.Master_Dir));
  T.Ope_Start_Address = Converter_Map::Hex_Text(Converter_Map::Firmware_Address);
  T.Ope_Bank_Type = QStringLiteral("1");
  T.Ope_Read_Back = Flag(Job.CB_Read_Firm);
  T.Ope_Write_CSS = Flag_On;
  T.Ope_Address_CSS = Converter_Map::Hex_Text(Converter_Map::Firmware_CSS_Address);
  // With both images chosen this is "0" and the configuration operation carries the "1"; with the
  // firmware alone it is "1" here.
  T.Ope_GoToApp_After = Flag(!Job.CB_Conf);
  return T;
}

// The configuration image goes to the configuration bank and is always the last operation.
TOperation_Texts Conf_Operation(const TFenrik_Job &Job) {
  TOperation_Texts T;
  T.Ope_FileName = Native_Path(Configuration_Image_Path(Job.Active_Conf_Dir));
  T.Ope_Start_Address = Converter_Map::Hex_Text(Converter_Map::Configuration_Address);
  T.Ope_Bank_Type = QStringLiteral("2");
  T.Ope_Read_Back = Flag(Job.CB_Read_Conf);
  T.Ope_Write_CSS = Flag_Off;
  // The address is given although Ope_Write_CSS is off, so the element holds a text in both
  // operations.
  T.Ope_Address_CSS = Converter_Map::Hex_Text(Converter_Map::Configuration_CSS_Address);
  // Unconditional because Job_Document appends nothing after this operation; one added behind it
  // would run after the application was told to start.
  T.Ope_GoToApp_After = Flag_On;
  return T;
}

// An empty element stays without a text node: Uplinda reads it as empty text.
void Add_Text(QDomDocument &Doc, QDomElement &Parent, const QString &Name, const QString &Text) {
  QDomElement Element = Doc.createElement(Name);
  // Markup characters need no handling here: the DOM escapes them on output, so "A&B" is written
  // as "A&amp;B".
  if (!Text.isEmpty())
    Element.appendChild(Doc.createTextNode(Text));
  Parent.appendChild(Element);
}

void Add_Operation(QDomDocument &Doc, QDomElement &Operations, const TOperation_Texts &Texts) {
  QDomElement Operation = Doc.createElement(E::Operation);
  for (const auto &[Name, Text] : Texts.In_Order())
    Add_Text(Doc, Operation, Name, Text);
  Operations.appendChild(Operation);
}

// Looks only at texts that come from the job and will really be written: an image that is not
// chosen is not checked, and the remaining texts are constants of the program. Gives the message
// for the first bad text, or nothing when all can be stored.
std::optional<QString> Unwritable_Text(const TFenrik_Job &Job) {
  std::vector<std::pair<QLatin1StringView, QString>> Texts{{E::IP_Address_Dev, Job.IP_Address_Dev}};
  if (Job.CB_Firmware)
    Texts.emplace_back(E::Ope_FileName, Firmware_Image_Path(Job.Master_Dir));
  if (Job.CB_Conf)
    Texts.emplace_back(E::Ope_FileName, Configuration_Image_Path(Job.Active_Conf_Dir));
  for (const auto &[Name, Text] : Texts) {
    // At is the index of a UTF-16 unit, negative when there is none to report. A unit of 0x1B
    // becomes "1b", then "1B", then "001B" in the message.
    if (const qsizetype At = First_Unstorable_Xml_Char(Text); At >= 0)
      return QStringLiteral("the text of %1 holds the character U+%2, which an XML file cannot carry")
          .arg(Name, QString::number(Text[At].unicode(), 16).toUpper().rightJustified(4, u'0'));
  }
  return std::nullopt;
}

}  // namespace

QString Join_Address_Boxes(const QString &IP1, const QString &IP2, const QString &IP3, const QString &IP4) {
  // An empty box still leaves its separators: "192", "168", "" and "5" give "192.168..5".
  return QStringList{IP1, IP2, IP3, IP4}.join(Address_Separator);
}

QString Firmware_Image_Path(const QString &Master_Dir) { return Join_Path(Master_Dir, Firmware_File); }

QString Configuration_Image_Path(const QString &Active_Conf_Dir) {
  return Join_Path(Join_Path(Active_Conf_Dir, Bin_Folder_Name), Bank_File_Name);
}

QByteArray Job_Document(const TFenrik_Job &Job) {
  QDomDocument Doc;
  // The order of the calls from here on is the order of the elements in the file.
  QDomElement Root = Doc.createElement(E::Root);
  Doc.appendChild(Root);
  Add_Text(Doc, Root, E::Version, Job_Version);
  Add_Text(Doc, Root, E::Title, Job_Title);
  Add_Text(Doc, Root, E::IP_Address_Dev, Job.IP_Address_Dev);
  Add_Text(Doc, Root, E::Application_Port, Application_Port);
  Add_Text(Doc, Root, E::Boot_Port, Boot_Port);
  Add_Text(Doc, Root, E::Boot_Port_Sec, Boot_Port_Sec);
  Add_Text(Doc, Root, E::Address_Protection, Address_Protection);
  QDomElement Protections = Doc.createElement(E::Protections);
  Add_Text(Doc, Protections, E::Protection, Converter_Protection);
  Root.appendChild(Protections);
  // Created whatever the flags say: a job with neither image still gets an Operations element,
  // with no children.
  QDomElement Operations = Doc.createElement(E::Operations);
  if (Job.CB_Firmware)
    Add_Operation(Doc, Operations, Firmware_Operation(Job));
  if (Job.CB_Conf)
    Add_Operation(Doc, Operations, Conf_Operation(Job));
  Root.appendChild(Operations);
  return Doc.toByteArray(Document_Indent);
}

TSave_Result Save_Job_File(const QString &Path, const TFenrik_Job &Job) {
  const QString Shown_Path = Native_Path(Path);
  auto Failed = [&](const QString &Reason) {
    // Both texts go in through one arg call, so a path that itself contains "%2" is not
    // substituted a second time.
    return TSave_Result::Failed(QStringLiteral("%1: %2").arg(Shown_Path, Reason));
  };
  // Checked before anything is built or replaced, so a refused job leaves the existing file
  // untouched.
  if (const std::optional<QString> Problem = Unwritable_Text(Job))
    return Failed(*Problem);
  return Replace_File(Path, Job_Document(Job));
}
