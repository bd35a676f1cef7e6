#pragma once
// The device address as the wizard takes it: four dotted parts, each a byte,
// by the address rule that the updater reads the job's address with.

#include "common/text/Address_Rule.h"

#include <QString>

#include <array>

constexpr int Address_Parts = Address_Part_Count;

struct TIP_Parts {
  bool Valid = false;
  // The trimmed texts of the parts, as far as the split got; never the numbers.
  std::array<QString, Address_Parts> Parts;
};

// Splits a dotted address at its first three dots into four trimmed parts
// (further dots stay in the last one) and tells whether the address follows
// the address rule: each part decimal digits or "0x" and hexadecimal digits,
// from 0 to 255, "037" being 37. Fewer than three dots make the address
// invalid, and so does a host name (the check pings it; the boxes do not
// take it apart).
TIP_Parts Valid_IP(const QString &IP);
