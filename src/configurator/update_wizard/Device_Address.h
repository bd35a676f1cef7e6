#pragma once
// The device address as the wizard takes it: four dotted parts, each a byte.

#include <QString>

#include <array>

constexpr int Address_Parts = 4;

struct TIP_Parts {
  bool Valid = false;
  // The trimmed texts of the parts, as far as the split got; never the numbers.
  std::array<QString, Address_Parts> Parts;
};

// Splits a dotted address at its first three dots into four trimmed parts
// (further dots stay in the last one) and tells whether each part reads as an
// integer from 0 to 255. A part that does not read as an integer counts as out
// of range; fewer than three dots make the address invalid.
TIP_Parts Valid_IP(const QString &IP);
