#pragma once
// ParGen.xml: the communication parameters of one configuration (EtherNet/IP
// address settings and DMX line settings). The communication parameters
// window is its only writer; the window reads it as texts on every showing,
// the image builder reads it as numbers on every build. Both readers cope with
// a missing file and give each missing element its own fallback.

#include "common/text/File_Replace.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace Par_Gen_Xml {
inline const QString Root = QStringLiteral("Par_Gen");
inline const QString EtherNetIP_IP1 = QStringLiteral("EtherNetIP_IP1");
inline const QString EtherNetIP_IP2 = QStringLiteral("EtherNetIP_IP2");
inline const QString EtherNetIP_IP3 = QStringLiteral("EtherNetIP_IP3");
inline const QString EtherNetIP_IP4 = QStringLiteral("EtherNetIP_IP4");
inline const QString EtherNetIP_SM1 = QStringLiteral("EtherNetIP_SM1");
inline const QString EtherNetIP_SM2 = QStringLiteral("EtherNetIP_SM2");
inline const QString EtherNetIP_SM3 = QStringLiteral("EtherNetIP_SM3");
inline const QString EtherNetIP_SM4 = QStringLiteral("EtherNetIP_SM4");
inline const QString EtherNetIP_GAT1 = QStringLiteral("EtherNetIP_GAT1");
inline const QString EtherNetIP_GAT2 = QStringLiteral("EtherNetIP_GAT2");
inline const QString EtherNetIP_GAT3 = QStringLiteral("EtherNetIP_GAT3");
inline const QString EtherNetIP_GAT4 = QStringLiteral("EtherNetIP_GAT4");
inline const QString EtherNetIP_EN_GAT = QStringLiteral("EtherNetIP_EN_GAT");
inline const QString EtherNetIP_PORT = QStringLiteral("EtherNetIP_PORT");
inline const QString EtherNetIP_NB_Input = QStringLiteral("EtherNetIP_NB_Input");
inline const QString EtherNetIP_NB_Output = QStringLiteral("EtherNetIP_NB_Output");
inline const QString DMX_DMX = QStringLiteral("DMX_DMX");
inline const QString DMX_Num_Channels = QStringLiteral("DMX_Num_Channels");
inline const QString DMX_Start_Channels = QStringLiteral("DMX_Start_Channels");

inline const QString Flag_On = QStringLiteral("1");
inline const QString Flag_Off = QStringLiteral("0");
}  // namespace Par_Gen_Xml

inline const QString Par_Gen_File_Name = QStringLiteral("ParGen.xml");

// The converter listens for EtherNet/IP on this port only.
constexpr int EtherNetIP_Fixed_Port = 44818;
inline const QString EtherNetIP_Fixed_Port_Text = QStringLiteral("44818");

// Indexes of the DMX direction list, as DMX_DMX stores them.
constexpr int DMX_Direction_In = 0;
constexpr int DMX_Direction_Out = 1;
constexpr int DMX_No_Direction = -1;

constexpr int Octet_Count = 4;
using TOctet_Texts = std::array<QString, Octet_Count>;
using TOctet_Values = std::array<std::int32_t, Octet_Count>;

// The fields of the communication parameters window, as texts. The member
// initialisers are what the window shows when the file is missing, and each
// is also the fallback of its element.
struct TPar_Gen_Texts {
  TOctet_Texts IP{QStringLiteral("192"), QStringLiteral("168"), QStringLiteral("0"), QStringLiteral("5")};
  TOctet_Texts SM{QStringLiteral("255"), QStringLiteral("255"), QStringLiteral("255"), QStringLiteral("0")};
  TOctet_Texts GAT{QStringLiteral("192"), QStringLiteral("168"), QStringLiteral("0"), QStringLiteral("1")};
  bool EN_GAT = false;
  QString PORT = EtherNetIP_Fixed_Port_Text;
  // Byte counts of fields this build never shows: carried through unchanged.
  QString NB_Input = QStringLiteral("496");
  QString NB_Output = QStringLiteral("496");
  // Index in the direction list; DMX_No_Direction when nothing is selected.
  int DMX_DMX = DMX_Direction_Out;
  QString Num_Channels = QStringLiteral("496");
  QString Start_Channels = QStringLiteral("1");

  bool operator==(const TPar_Gen_Texts &) const = default;
};

// What the image builder takes from the file. The member initialisers are the
// fallbacks of the elements; the gateway already follows EtherNetIP_EN_GAT.
struct TPar_Gen_Values {
  TOctet_Values IP{192, 168, 0, 5};
  TOctet_Values SM{255, 255, 255, 0};
  TOctet_Values GAT{192, 168, 0, 1};
  std::int32_t DMX_DMX = DMX_Direction_Out;
  std::int32_t Num_Channels = 496;
  std::int32_t Start_Channels = 1;

  bool operator==(const TPar_Gen_Values &) const = default;
};

// A gateway of all ones tells the converter that there is none.
constexpr std::int32_t No_Gateway_Octet = 255;

struct TPar_Gen_Text_Read {
  // Absent when the file exists but cannot be parsed: then Error holds the
  // parser's text with the file, line and column.
  std::optional<TPar_Gen_Texts> Texts;
  QString Error;
};

enum class TPar_Gen_Read_Status { Loaded, No_File, Error };

struct TPar_Gen_Value_Read {
  TPar_Gen_Read_Status Status = TPar_Gen_Read_Status::No_File;
  // Present only when Loaded; a missing file leaves the image as it is.
  std::optional<TPar_Gen_Values> Values;
  QString Error;
};

// The window's reader: element texts unchanged, the port always 44818, a
// missing file gives the no-file values.
TPar_Gen_Text_Read Read_Par_Gen_Texts(const QString &Path);

// The image builder's reader: integers by the integer rule, each with its
// fallback; a missing file is reported as No_File.
TPar_Gen_Value_Read Read_Par_Gen_Values(const QString &Path);

// The whole document as the window writes it: the root with its 19 elements
// in their fixed order, then the version comment.
QByteArray Par_Gen_Document(const TPar_Gen_Texts &Texts);

// Replaces the file atomically with Par_Gen_Document. Returns the reason,
// naming the file, when nothing could be written; the old file stays whole.
TSave_Result Save_Par_Gen_File(const QString &Path, const TPar_Gen_Texts &Texts);

// String-table entries of the validation messages, one per check, in the
// order the checks run.
namespace Par_Gen_Check_Str {
constexpr int IP_1 = 445;  // IP_1 + n - 1 for IP octet n
constexpr int SM_1 = 449;
constexpr int GAT_1 = 453;
constexpr int Port = 457;
constexpr int Num_Channels = 524;
constexpr int Start_Channel = 535;
constexpr int Channel_Sum = 536;
}  // namespace Par_Gen_Check_Str

namespace Par_Gen_Limits {
constexpr int Octet_Min = 0;
constexpr int Octet_Max = 255;
constexpr int Num_Channels_Min = 24;
constexpr int Num_Channels_Max = 496;
constexpr int Start_Channel_Min = 1;
constexpr int DMX_Universe = 512;
// A text that is not a number reads as this and fails every range.
constexpr int Not_A_Number = -1;
}  // namespace Par_Gen_Limits

// The checks of the OK button, in order; the string-table entry of the first
// that fails, or none when every check passes. The gateway octets count only
// while the gateway is enabled; the byte counts and the direction are free.
std::optional<int> Controllo_Dati(const TPar_Gen_Texts &Texts);
