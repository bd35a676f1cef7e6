/*
 * Splits a dotted address and checks it, handing back the parts even when it is invalid.
 */
#include "configurator/update_wizard/Device_Address.h"

#include "common/text/Address_Rule.h"

TIP_Parts Valid_IP(const QString &IP) {
  const TAddress_Split Split = Split_Address(IP);
  TIP_Parts Result;
  Result.Parts = Split.Parts;
  Result.Valid = Split.Complete && Parse_Device_Address(IP).has_value();
  return Result;
}
