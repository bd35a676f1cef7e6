#pragma once
// A device address as a user may type it, which a socket layer would read
// as octal or as nothing.

#include "common/text/Address_Rule.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

// Plain with three digits in every part ("127.000.000.037"), or with
// hexadecimal parts ("0x7f.0x00.0x00.0x25").
inline QString Typed_Address(const QString &Plain, bool Hex) {
  const std::optional<TDevice_Address> Address = Parse_Device_Address(Plain);
  EXPECT_TRUE(Address.has_value()) << Plain.toStdString();
  QStringList Parts;
  for (const std::uint8_t Part : Address.value_or(TDevice_Address()).Parts)
    Parts << (Hex ? QStringLiteral("0x%1").arg(Part, 2, 16, QLatin1Char('0'))
                  : QStringLiteral("%1").arg(Part, 3, 10, QLatin1Char('0')));
  return Parts.join(QLatin1Char('.'));
}
