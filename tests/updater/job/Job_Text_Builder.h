#pragma once
// Job files for tests, written as text: a job with every mandatory element,
// from which a test drops or replaces the elements it is about.

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace Job_Text {

using TElements = std::vector<std::pair<QString, QString>>;

// name/text pairs as child elements; an element named in Drop is left out,
// one named in Replace takes the new text. Texts are written as they stand,
// so a text may carry markup (nested elements, comments).
inline QString Elements(const TElements &Children, const QStringList &Drop = {}, const TElements &Replace = {}) {
  QString Xml;
  for (const auto &[Name, Text] : Children) {
    if (Drop.contains(Name))
      continue;
    QString Value = Text;
    for (const auto &[R_Name, R_Text] : Replace)
      if (R_Name == Name)
        Value = R_Text;
    Xml += Value.isEmpty() ? QStringLiteral("<%1/>").arg(Name) : QStringLiteral("<%1>%2</%1>").arg(Name, Value);
  }
  return Xml;
}

// An operation as Fenrik writes it.
inline QString Operation(const QString &File, const QString &Start, const QString &Bank_Type,
                         const QStringList &Drop = {}, const TElements &Replace = {},
                         const QString &Element_Name = QStringLiteral("Operation")) {
  const TElements Children{
      {"Ope_Protection_Enabled", ""}, {"Ope_GoToBoot_Before", "0"}, {"Ope_GoToApp_Before", "0"},
      {"Ope_IP_Address", ""},          {"Ope_Port", "2008"},         {"Ope_Port_Sec", "2007"},
      {"Ope_Erase_Memory", "0"},       {"Ope_FileName", File},       {"Ope_Start_Address", Start},
      {"Ope_Memory_Type", "0"},        {"Ope_Bank_Type", Bank_Type}, {"Ope_Read_Back", "0"},
      {"Ope_Write_CSS", "0"},          {"Ope_Address_CSS", "0x50100"}, {"Ope_Command_CSS", "0x0B"},
      {"Ope_Write_Internal_Data", "0"}, {"Ope_WID_Address", "0x78200"}, {"Ope_WID_Command", "0x0B"},
      {"Ope_WID_Data", ""},            {"Ope_GoToApp_After", "1"}};
  return QStringLiteral("<%1>%2</%1>").arg(Element_Name, Elements(Children, Drop, Replace));
}

inline QString Firmware_Operation() { return Operation(QStringLiteral("fw.sim"), QStringLiteral("0x8000"), "1"); }
inline QString Project_Operation() { return Operation(QStringLiteral("bank.bin"), QStringLiteral("0x68000"), "2"); }

// A job with the job-level elements Fenrik writes; Extra goes at the end of
// the root (sections, parameter-change elements).
inline QString Job(const QString &Operations, const QStringList &Drop = {}, const TElements &Replace = {},
                   const QString &Extra = QString()) {
  const TElements Children{{"Version", "1000"},
                           {"Title", "Brantel - QL-5120 Uplinda"},
                           {"IP_Address_Dev", "127.0.0.2"},
                           {"Application_Port", "10000"},
                           {"Boot_Port", "2008"},
                           {"Boot_Port_Sec", "2007"},
                           {"Address_Protection", "0x78000"},
                           {"Protections", "<Protection>0x1E0</Protection>"},
                           {"Operations", Operations}};
  return QStringLiteral("<Uplinda>%1%2</Uplinda>").arg(Elements(Children, Drop, Replace), Extra);
}

}  // namespace Job_Text
