/*
 * Decides what a text names and finds the device's address. Resolve_Device_Host drives it:
 * Read_Device_Host tries the text as a dotted address, then as a host name; a name goes to the
 * resolver, and the address from either path must pass No_Device_Reason before the state becomes
 * Device. Dotted text is cut by Split_Address and read part by part by Address_Part_Value; a text
 * that fails there and ends in a number label is not handed to the resolver. The functions keep no
 * state between calls; failures come back as an empty optional or as a state with an Error.
 */
#include "common/text/Address_Rule.h"

#include "common/text/Text_Rules.h"

#include <QStringList>

namespace {

constexpr QChar Part_Separator = u'.';
constexpr int Part_Max = 255;
constexpr int Decimal_Base = 10;
constexpr int Hex_Base = 16;
constexpr qsizetype Hex_Prefix_Size = 2;  // "0x"
constexpr int Bits_Per_Part = 8;
constexpr std::uint32_t Part_Mask = 0xFF;
// 224.0.0.0/4: the top four bits 1110.
constexpr std::uint32_t Multicast_Mask = 0xF0000000u;
constexpr std::uint32_t Multicast_Net = 0xE0000000u;
constexpr std::uint32_t Unspecified = 0;
constexpr std::uint32_t Broadcast = 0xFFFFFFFFu;
// The limits of the name system: a label, and a whole name without its
// trailing dot.
constexpr qsizetype Longest_Label = 63;
constexpr qsizetype Longest_Name = 253;

bool Has_Hex_Prefix(const QString &Part) {
  return Part.size() >= Hex_Prefix_Size && Part[0] == u'0' && (Part[1] == u'x' || Part[1] == u'X');
}

// The value of one digit in Base, or -1. Only ASCII digits: a full-width or
// Arabic-Indic digit is no digit here.
int Digit_Value(QChar C, int Base) {
  const char16_t U = C.unicode();
  if (U >= u'0' && U <= u'9')
    return U - u'0';
  if (Base == Hex_Base && U >= u'a' && U <= u'f')
    return U - u'a' + Decimal_Base;
  if (Base == Hex_Base && U >= u'A' && U <= u'F')
    return U - u'A' + Decimal_Base;
  return -1;
}

bool All_Digits(QStringView Text, int Base) {
  for (const QChar C : Text)
    if (Digit_Value(C, Base) < 0)
      return false;
  // Also true for empty text, which is what makes "0x" alone a number label.
  return true;
}

// A label that reads as a number, so that the text is a dotted number and
// no name: "300", "0x1FF", and "0x" alone.
bool Number_Label(const QString &Label) {
  if (Has_Hex_Prefix(Label))
    return All_Digits(QStringView(Label).mid(Hex_Prefix_Size), Hex_Base);
  return All_Digits(Label, Decimal_Base);
}

bool Name_Character(QChar C) {
  const char16_t U = C.unicode();
  return (U >= u'a' && U <= u'z') || (U >= u'A' && U <= u'Z') || (U >= u'0' && U <= u'9') || U == u'-' ||
         U == u'_';
}

bool Is_Host_Name(const QString &Text) {
  QString Name = Text;
  // Only one dot goes: "host.." keeps an empty last label and is refused below.
  if (Name.endsWith(Part_Separator))
    Name.chop(1);
  if (Name.isEmpty() || Name.size() > Longest_Name)
    return false;
  const QStringList Labels = Name.split(Part_Separator);
  for (const QString &Label : Labels) {
    // A label neither begins nor ends with "-": "10.0.0.1-" is a range
    // cut short, no name.
    if (Label.isEmpty() || Label.size() > Longest_Label || Label.front() == u'-' || Label.back() == u'-')
      return false;
    for (const QChar C : Label)
      if (!Name_Character(C))
        return false;
  }
  return !Number_Label(Labels.last());
}

}  // namespace

TAddress_Split Split_Address(const QString &Text) {
  TAddress_Split Split;
  QString Rest = Trim_Blanks(Text);
  // Three cuts only, so "1.2.3.4.5" leaves "4.5" as the last part, which Address_Part_Value then
  // refuses at the dot.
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
  const bool Hex = Has_Hex_Prefix(Part);
  const int Base = Hex ? Hex_Base : Decimal_Base;
  const QStringView Digits = QStringView(Part).mid(Hex ? Hex_Prefix_Size : 0);
  // Reached by an empty part, as in "1..2.3", and by "0x" without digits.
  if (Digits.isEmpty())
    return std::nullopt;
  // For "0x1F" the loop gives 1, then 1 * 16 + 15 = 31; for "256" it gives 2, 25, 256 and stops.
  // Value is at most 255 before a step, so no step exceeds 255 * 16 + 15 = 4095.
  int Value = 0;
  for (const QChar C : Digits) {
    const int Digit = Digit_Value(C, Base);
    if (Digit < 0)
      return std::nullopt;
    // Stops before it can overflow: leading zeros may be many, a value not.
    Value = Value * Base + Digit;
    if (Value > Part_Max)
      return std::nullopt;
  }
  return static_cast<std::uint8_t>(Value);
}

TDevice_Address TDevice_Address::From_Value(std::uint32_t Value) {
  TDevice_Address Address;
  // Runs from the last part up, because the lowest byte is the last part: 0xC0A802CD gives 205, 2,
  // 168, 192.
  for (int I = Address_Part_Count - 1; I >= 0; --I) {
    Address.Parts[I] = static_cast<std::uint8_t>(Value & Part_Mask);
    Value >>= Bits_Per_Part;
  }
  return Address;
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

TDevice_Host Read_Device_Host(const QString &Text) {
  TDevice_Host Host;
  if (const std::optional<TDevice_Address> Address = Parse_Device_Address(Text)) {
    Host.Kind = TDevice_Host::TKind::Address;
    Host.Address = *Address;
    return Host;
  }
  // Only the outer blanks go here: "a . b" is no name, while "1 . 2 . 3 . 4" has already been
  // taken as an address.
  const QString Trimmed = Trim_Blanks(Text);
  if (Is_Host_Name(Trimmed)) {
    Host.Kind = TDevice_Host::TKind::Name;
    Host.Name = Trimmed;
  }
  return Host;
}

// The two fields tell the cases apart: a Name without an Address is a name that did not resolve;
// with neither, the text named nothing and the label is empty.
QString TResolved_Host::Label() const {
  if (Name.isEmpty())
    return Address ? Address->Text() : QString();
  return Address ? QStringLiteral("%1 (%2)").arg(Name, Address->Text()) : Name;
}

TResolved_Host Resolve_Device_Host(const QString &Text, Host_Resolver &Resolver) {
  using TState = TResolved_Host::TState;
  TResolved_Host Result;
  const TDevice_Host Host = Read_Device_Host(Text);
  switch (Host.Kind) {
  case TDevice_Host::TKind::Neither:
    // State keeps its initial Not_A_Host here.
    Result.Error = QStringLiteral("\"%1\" is no device address: %2").arg(Text, Address_Rule_Text());
    return Result;
  case TDevice_Host::TKind::Address:
    Result.Address = Host.Address;
    break;
  case TDevice_Host::TKind::Name: {
    Result.Name = Host.Name;
    const TName_Lookup Found = Resolver.Look_Up(Host.Name);
    if (Found.Addresses.empty()) {
      Result.State = TState::Unresolved;
      Result.Error = QStringLiteral("the name %1 does not resolve to an IPv4 address (%2)").arg(Host.Name, Found.Error.isEmpty() ? QStringLiteral("it has none") : Found.Error);
      return Result;
    }
    Result.Address = TDevice_Address::From_Value(Found.Addresses.front());
    if (Found.Addresses.size() > 1) {
      QStringList All;
      for (const std::uint32_t Address : Found.Addresses)
        All << TDevice_Address::From_Value(Address).Text();
      Result.Note = QStringLiteral("the name %1 has the IPv4 addresses %2; the first, %3, is used")
                        .arg(Host.Name, All.join(QStringLiteral(", ")), All.front());
    }
    break;
  }
  }
  const QString Reason = No_Device_Reason(*Result.Address);
  if (Reason.isEmpty()) {
    Result.State = TState::Device;
    return Result;
  }
  Result.State = TState::No_Device;
  // An address error quotes the text as typed; a name error shows both the name and the address it
  // led to.
  Result.Error = Result.Name.isEmpty()
                     ? QStringLiteral("\"%1\" names no device: %2").arg(Text, Reason)
                     : QStringLiteral("the name %1 resolves to %2, which names no device: %3")
                           .arg(Result.Name, Result.Address->Text(), Reason);
  return Result;
}

QString Address_Rule_Text() {
  return QStringLiteral("a device is named by an IPv4 address of four parts from 0 to 255, each decimal "
                        "(\"037\" is 37) or hexadecimal after \"0x\", such as 192.168.2.205, or by a host name");
}
