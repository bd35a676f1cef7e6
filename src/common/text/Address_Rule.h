#pragma once
// The one rule for a device's IPv4 address, for every reader of one: the job
// reader, the engine's targets, the wizard's check and ping, fenrik-cli.
// Four parts separated by dots, each decimal digits giving 0..255; leading
// zeros are decimal ("037" is 37, never octal 31); blanks around the whole
// text and around each part are trimmed, as the wizard's boxes are. Nothing
// else is an address: no names, no hexadecimal parts, no short forms like
// "127.1". Socket layers read "037" as octal and "08" as nothing, so no text
// of the user's goes to them: they get the four bytes of this rule.

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

inline constexpr int Address_Part_Count = 4;

// The wizard's split of a dotted text: the whole text trimmed, then the part
// before each of the first three dots, trimmed; the last part is the rest,
// trimmed, further dots included. Complete is false when there are fewer
// than three dots; Parts then holds what was split so far.
struct TAddress_Split {
  bool Complete = false;
  std::array<QString, Address_Part_Count> Parts;
};
TAddress_Split Split_Address(const QString &Text);

// One part by the rule: decimal digits only, 0..255, leading zeros allowed.
std::optional<std::uint8_t> Address_Part_Value(const QString &Part);

struct TDevice_Address {
  std::array<std::uint8_t, Address_Part_Count> Parts{};

  // The address as one number, first part in the top byte (host order).
  std::uint32_t Value() const;
  // The plain dotted form, without leading zeros: "127.0.0.37".
  QString Text() const;

  friend bool operator==(const TDevice_Address &, const TDevice_Address &) = default;
};

// The address a text gives by the rule; nothing when it is none.
std::optional<TDevice_Address> Parse_Device_Address(const QString &Text);

// Why an address by the rule still is no device: the unspecified address
// 0.0.0.0, the broadcast address 255.255.255.255, and the multicast
// addresses 224.0.0.0 to 239.255.255.255, which name a group (a request to
// 224.0.0.1 reaches every host of the network). Empty for every other
// address. Every reader of a device address (the job, fenrik-cli write-job,
// uplinda-cli --devices) refuses these by it; a local address is no device
// and is not asked.
QString No_Device_Reason(const TDevice_Address &Address);

// What the rule asks for, for error messages.
QString Address_Rule_Text();
