#pragma once
// The one rule for naming a device, for every reader of a device's address:
// the job reader, the runner, the wizard's check and ping, fenrik-cli,
// uplinda-cli --devices.
//
// An address is four parts separated by dots, each decimal digits
// ("037" is 37, never octal 31) or hexadecimal digits after "0x" or "0X"
// ("0x7F"), from 0 to 255; blanks around the whole text and around each
// part are trimmed, as the wizard's boxes are. No short forms like "127.1",
// no signs. Socket layers and resolvers read "037" as octal and "08" as
// nothing, so no dotted text of the user's goes to them: they get the four
// bytes of this rule.
//
// Anything else that is a host name (below) names a device through the
// system's resolver, once: its first IPv4 address is the device's.

#include "common/system/Host_Resolver.h"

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

// One part by the rule: decimal digits, or hexadecimal digits after "0x"
// or "0X", giving 0..255; leading zeros allowed in both.
std::optional<std::uint8_t> Address_Part_Value(const QString &Part);

struct TDevice_Address {
  std::array<std::uint8_t, Address_Part_Count> Parts{};

  static TDevice_Address From_Value(std::uint32_t Value);
  // The address as one number, first part in the top byte (host order).
  std::uint32_t Value() const;
  // The plain dotted form, decimal without leading zeros: "127.0.0.37".
  QString Text() const;

  friend bool operator==(const TDevice_Address &, const TDevice_Address &) = default;
};

// The address a text gives by the rule; nothing when it is none (a host
// name is none either).
std::optional<TDevice_Address> Parse_Device_Address(const QString &Text);

// Why an address by the rule still is no device: the unspecified address
// 0.0.0.0, the broadcast address 255.255.255.255, and the multicast
// addresses 224.0.0.0 to 239.255.255.255, which name a group (a request to
// 224.0.0.1 reaches every host of the network). Empty for every other
// address. Every reader of a device address refuses these by it, also when
// a name resolves to one; a local address is no device and is not asked.
QString No_Device_Reason(const TDevice_Address &Address);

// What a text names, before any resolver is asked. A host name is, after
// trimming, labels of ASCII letters, digits, "-" and "_" of 1 to 63
// characters, none beginning or ending with "-", joined by dots (a
// trailing dot allowed), at most 253
// characters, whose last label is no number (digits only, or "0x" and
// hexadecimal digits): so "300.1.1.1", "127.1" and "1.2.3.0x100" are
// neither an address nor a name, and never go to a resolver that would
// read them its own way. Empty text, blanks inside and NUL are neither.
struct TDevice_Host {
  enum class TKind { Address, Name, Neither };
  TKind Kind = TKind::Neither;
  TDevice_Address Address;  // when Address
  QString Name;  // when Name: the trimmed text, as given
};
TDevice_Host Read_Device_Host(const QString &Text);

// A device host with its address found.
struct TResolved_Host {
  enum class TState {
    Device,      // Address is the device's
    No_Device,   // an address that is no device (No_Device_Reason), also one a name resolves to
    Unresolved,  // a name the resolver gives no IPv4 address for
    Not_A_Host,  // neither an address nor a name
  };
  TState State = TState::Not_A_Host;
  std::optional<TDevice_Address> Address;  // the address found (Device, No_Device)
  QString Name;  // the name as given; empty for an address
  // Not Device: one sentence naming the text and the reason ("the name
  // qd-bench does not resolve to an IPv4 address (Name or service not known)").
  QString Error;
  // A name with more than one IPv4 address: which one is used.
  QString Note;

  bool Is_Device() const { return State == TState::Device; }
  // How messages name the device: "qd-bench (192.168.2.205)" for a name
  // that resolved, the plain dotted form for an address, the name alone
  // when it did not resolve.
  QString Label() const;
};

// Reads Text by the rule and, for a name, asks Resolver once; of several
// addresses the first one the resolver gives is used (the Note says so).
TResolved_Host Resolve_Device_Host(const QString &Text, Host_Resolver &Resolver);

// What the rule asks for, for error messages.
QString Address_Rule_Text();
