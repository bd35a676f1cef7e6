/*
 * Turns the text of one element into a value by the rule of its kind. Single numbers can be
 * malformed; flags, texts and lists always give a value, and a list silently drops the items it
 * cannot use. The Kind_Value specialisations at the end tie each C++ type to its rule, which is
 * how Element_Value finds it.
 */
#include "common/job_file/Job_Values.h"

#include "common/text/Text_Rules.h"

#include <optional>

namespace {

constexpr QChar Item_Separator = u',';
constexpr std::int32_t Byte_Max = 255;

// Low bits of a 32-bit integer, taken as unsigned so that -1 is all ones.
template <typename Narrow>
TJob_Value<Narrow> Low_Bits(const QString &Text) {
  const std::optional<std::int32_t> Value = Parse_Int(Text);
  if (!Value)
    return TJob_Value<Narrow>::Because(TValue_State::Malformed);
  // Out-of-range numbers wrap instead of failing: as a byte 256 gives 0 and -1 gives 255, as a
  // word 65537 gives 1.
  return TJob_Value<Narrow>::Of(static_cast<Narrow>(static_cast<std::uint32_t>(*Value)));
}

// The trimmed items of a list, in order. Leading_Comma_Ends is the one point
// where the two list rules differ: the protection list takes a remaining
// text that starts with a comma as its last item, whole.
QStringList Split_Items(const QString &Text, bool Leading_Comma_Ends) {
  QStringList Items;
  QString Rest = Trim_Blanks(Text);
  while (!Rest.isEmpty()) {
    const qsizetype Comma = Rest.indexOf(Item_Separator);
    // With Leading_Comma_Ends, "5,,7" gives "5" and ",7"; without it, "5", an empty item and "7".
    // A trailing comma adds no item in either case.
    if (Comma < 0 || (Comma == 0 && Leading_Comma_Ends)) {
      Items.append(Rest);  // already trimmed
      break;
    }
    Items.append(Trim_Blanks(Rest.left(Comma)));
    // Trimming the rest makes "5, ,7" split just like "5,,7".
    Rest = Trim_Blanks(Rest.mid(Comma + 1));
  }
  return Items;
}

}  // namespace

TJob_Value<std::int32_t> Int_Value(const QString &Text) {
  const std::optional<std::int32_t> Value = Parse_Int(Text);
  return Value ? TJob_Value<std::int32_t>::Of(*Value)
               : TJob_Value<std::int32_t>::Because(TValue_State::Malformed);
}

TJob_Value<std::int64_t> Int64_Value(const QString &Text) {
  const std::optional<std::int64_t> Value = Parse_Int64(Text);
  return Value ? TJob_Value<std::int64_t>::Of(*Value)
               : TJob_Value<std::int64_t>::Because(TValue_State::Malformed);
}

TJob_Value<std::uint8_t> Byte_Value(const QString &Text) { return Low_Bits<std::uint8_t>(Text); }

TJob_Value<std::uint16_t> Word_Value(const QString &Text) { return Low_Bits<std::uint16_t>(Text); }

// The match is exact: "01", "true" and " 1" are all off.
bool Flag_Value(const QString &Text) { return Text == u"1"; }

QStringList Int_List_Items(const QString &Text) {
  QStringList Accepted;
  for (const QString &Item : Split_Items(Text, true)) {
    const std::optional<std::int32_t> Value = Parse_Int(Item);
    // Negative items are dropped and leave no marker, unlike in Protection_List: "-1,3" gives one
    // item, "3". Accepted items keep their spelling and their duplicates.
    if (Value && *Value >= 0)
      Accepted.append(Item);
  }
  return Accepted;
}

Job_Int_List Int_List_Value(const QString &Text) {
  Job_Int_List Values;
  for (const QString &Item : Int_List_Items(Text))
    Values.push_back(*Parse_Int(Item));  // Int_List_Items gives only integers
  return Values;
}

Job_Byte_List Byte_List_Value(const QString &Text) {
  Job_Byte_List Values;
  for (const QString &Item : Split_Items(Text, false)) {
    const std::optional<std::int32_t> Value = Parse_Int(Item);
    // The range is checked before the cast, so 256 is dropped here, where Byte_Value would make it
    // 0. Later bytes move up: "1,256,3" gives the two bytes 1 and 3.
    if (Value && *Value >= 0 && *Value <= Byte_Max)
      Values.push_back(static_cast<std::uint8_t>(*Value));
  }
  return Values;
}

// The row's value type alone picks the rule: a TByte_Row reads as std::uint8_t and so ends in
// Byte_Value.
template <>
TJob_Value<std::int32_t> Kind_Value<std::int32_t>(const QString &Text) {
  return Int_Value(Text);
}

template <>
TJob_Value<std::int64_t> Kind_Value<std::int64_t>(const QString &Text) {
  return Int64_Value(Text);
}

template <>
TJob_Value<std::uint8_t> Kind_Value<std::uint8_t>(const QString &Text) {
  return Byte_Value(Text);
}

template <>
TJob_Value<std::uint16_t> Kind_Value<std::uint16_t>(const QString &Text) {
  return Word_Value(Text);
}

template <>
TJob_Value<bool> Kind_Value<bool>(const QString &Text) {
  return TJob_Value<bool>::Of(Flag_Value(Text));
}

template <>
TJob_Value<QString> Kind_Value<QString>(const QString &Text) {
  return TJob_Value<QString>::Of(Text);
}

// A list whose items were all dropped is still a value, so a mandatory list row accepts it as
// empty.
template <>
TJob_Value<Job_Int_List> Kind_Value<Job_Int_List>(const QString &Text) {
  return TJob_Value<Job_Int_List>::Of(Int_List_Value(Text));
}

template <>
TJob_Value<Job_Byte_List> Kind_Value<Job_Byte_List>(const QString &Text) {
  return TJob_Value<Job_Byte_List>::Of(Byte_List_Value(Text));
}
