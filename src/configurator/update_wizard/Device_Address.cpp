#include "configurator/update_wizard/Device_Address.h"

#include "common/text/Text_Rules.h"

namespace {

constexpr QChar Part_Separator = u'.';
constexpr int Part_Max = 255;
// Any value outside 0..255 would do: an unreadable part must fail the range.
constexpr int Unreadable_Part = 1000;

}  // namespace

TIP_Parts Valid_IP(const QString &IP) {
  TIP_Parts Result;
  QString Rest = Trim_Blanks(IP);
  for (int I = 0; I < Address_Parts - 1; ++I) {
    const qsizetype Dot = Rest.indexOf(Part_Separator);
    if (Dot < 0)
      return Result;
    Result.Parts[I] = Trim_Blanks(Rest.left(Dot));
    Rest = Trim_Blanks(Rest.mid(Dot + 1));
  }
  Result.Parts[Address_Parts - 1] = Rest;
  Result.Valid = true;
  for (const QString &Part : Result.Parts) {
    const int Value = Str_To_Int_Def(Part, Unreadable_Part);
    if (Value < 0 || Value > Part_Max)
      Result.Valid = false;
  }
  return Result;
}
