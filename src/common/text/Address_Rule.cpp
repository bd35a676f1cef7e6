#include "common/text/Address_Rule.h"

#include "common/text/Text_Rules.h"

#include <QStringList>

namespace {

constexpr QChar Part_Separator = u'.';
constexpr int Part_Max = 255;
constexpr int Decimal_Base = 10;
constexpr int Bits_Per_Part = 8;
// 224.0.0.0/4: the top four bits 1110.
constexpr std::uint32_t Multicast_Mask = 0xF0000000u;
constexpr std::uint32_t Multicast_Net = 0xE0000000u;
constexpr std::uint32_t Unspecified = 0;
constexpr std::uint32_t Broadcast = 0xFFFFFFFFu;

}  // namespace

TAddress_Split Split_Address(const QString &Text) {
  TAddress_Split Split;
  QString Rest = Trim_Blanks(Text);
  for (int I = 0; I < Address_Part_Count - 1; ++I) {
    const qsizetype Dot = Rest.indexOf(Part_Separator);
    if (Dot < 0)
      return Split;
    Split.Parts[I] = Trim_Blanks(Rest.left(Dot));
    Rest = Trim_Blanks(Rest.mid(Dot + 1));
  }
  Split.Parts[Address_Part_Count - 1] = Rest;
  Split.Complete = true;
  return Split;
}

std::optional<std::uint8_t> Address_Part_Value(const QString &Part) {
  if (Part.isEmpty())
    return std::nullopt;
  int Value = 0;
  for (const QChar C : Part) {
    if (C < u'0' || C > u'9')
      return std::nullopt;
    // Stops before it can overflow: leading zeros may be many, a value not.
    Value = Value * Decimal_Base + (C.unicode() - u'0');
    if (Value > Part_Max)
      return std::nullopt;
  }
  return static_cast<std::uint8_t>(Value);
}

std::uint32_t TDevice_Address::Value() const {
  std::uint32_t Result = 0;
  for (const std::uint8_t Part : Parts)
    Result = (Result << Bits_Per_Part) | Part;
  return Result;
}

QString TDevice_Address::Text() const {
  QStringList Items;
  for (const std::uint8_t Part : Parts)
    Items << QString::number(Part);
  return Items.join(Part_Separator);
}

std::optional<TDevice_Address> Parse_Device_Address(const QString &Text) {
  const TAddress_Split Split = Split_Address(Text);
  if (!Split.Complete)
    return std::nullopt;
  TDevice_Address Address;
  for (int I = 0; I < Address_Part_Count; ++I) {
    const std::optional<std::uint8_t> Part = Address_Part_Value(Split.Parts[I]);
    if (!Part)
      return std::nullopt;
    Address.Parts[I] = *Part;
  }
  return Address;
}

QString No_Device_Reason(const TDevice_Address &Address) {
  const std::uint32_t Value = Address.Value();
  if (Value == Unspecified)
    return QStringLiteral("0.0.0.0 is the unspecified address, no device");
  if (Value == Broadcast)
    return QStringLiteral("255.255.255.255 is the broadcast address, which reaches every host of the network, "
                          "no device");
  if ((Value & Multicast_Mask) == Multicast_Net)
    return QStringLiteral("%1 is a multicast address (224.0.0.0 to 239.255.255.255), which names a group of "
                          "hosts, no device")
        .arg(Address.Text());
  return QString();
}

QString Address_Rule_Text() {
  return QStringLiteral("an IPv4 address is four decimal parts from 0 to 255, such as 192.168.2.205");
}
