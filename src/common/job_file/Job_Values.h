#pragma once
// The value kinds of the update job file, as pure rules over an element's
// text. The C++ type of a value is its kind:
//   std::int32_t   integer              std::int64_t   integer, 64-bit
//   std::uint8_t   byte (low 8 bits)    std::uint16_t  16-bit (low 16 bits)
//   bool           flag                 QString        text
//   Job_Int_List   integer list         Job_Byte_List  byte list
// Only the four number kinds can be malformed: a flag, a text or a list reads
// every text as a value (a list simply drops the items it cannot use).

#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

using Job_Int_List = std::vector<std::int32_t>;
using Job_Byte_List = std::vector<std::uint8_t>;

enum class TValue_State {
  Value,  // the text gave a value of its kind
  Malformed,  // a text that is no value of its kind: the element's malformed default applies
  Missing,  // no element of that name
  No_Text,  // the element's content is not a single text (child elements, a comment, several nodes)
};

// One value as read, with the reason when there is none.
template <typename T>
struct TJob_Value {
  TValue_State State = TValue_State::Missing;
  T Value{};  // meaningful only when State is Value

  static TJob_Value Of(T V) { return {TValue_State::Value, std::move(V)}; }
  static TJob_Value Because(TValue_State Why) { return {Why, T{}}; }

  bool Has_Value() const { return State == TValue_State::Value; }

  // The value, or the element's default for its state. An element that
  // cannot give a text counts as missing.
  T Or(const T &When_Missing, const T &When_Malformed) const {
    switch (State) {
    case TValue_State::Value:
      return Value;
    case TValue_State::Malformed:
      return When_Malformed;
    case TValue_State::Missing:
    case TValue_State::No_Text:
      break;
    }
    return When_Missing;
  }
};

// Integer rule of every configuration and job file (Parse_Int), 32 and 64 bits.
TJob_Value<std::int32_t> Int_Value(const QString &Text);
TJob_Value<std::int64_t> Int64_Value(const QString &Text);

// Read as a 32-bit integer, then cut to its low 8 or 16 bits: "257" is byte 1,
// "-1" is byte 255.
TJob_Value<std::uint8_t> Byte_Value(const QString &Text);
TJob_Value<std::uint16_t> Word_Value(const QString &Text);

// Only exactly "1" is on: "01", "1 ", "yes", "true" and "" are off.
bool Flag_Value(const QString &Text);

// The protection-list rule (Ope_Protection_Enabled): the text is trimmed and
// split at its first comma, again and again; when no comma is left, or the
// remaining text starts with one, the rest is the last item. So "1,,2" ends
// after 1 and ",5,6" is one item that is no integer. The accepted items are
// those that read as integers of 0 or more, given as their trimmed texts.
QStringList Int_List_Items(const QString &Text);
// The same items read as integers: "1, 3, x, -2" gives 1 and 3.
Job_Int_List Int_List_Value(const QString &Text);

// The byte-list rule (Ope_WID_Data): every comma splits, a leading one too,
// so ",5,6" gives 5 and 6; items reading as 0..255 enter, others are dropped:
// "0x10, 200, 300" gives 16 and 200.
Job_Byte_List Byte_List_Value(const QString &Text);

// The rule of the kind T over a text, for code that is generic over kinds.
template <typename T>
TJob_Value<T> Kind_Value(const QString &Text);
template <>
TJob_Value<std::int32_t> Kind_Value<std::int32_t>(const QString &Text);
template <>
TJob_Value<std::int64_t> Kind_Value<std::int64_t>(const QString &Text);
template <>
TJob_Value<std::uint8_t> Kind_Value<std::uint8_t>(const QString &Text);
template <>
TJob_Value<std::uint16_t> Kind_Value<std::uint16_t>(const QString &Text);
template <>
TJob_Value<bool> Kind_Value<bool>(const QString &Text);
template <>
TJob_Value<QString> Kind_Value<QString>(const QString &Text);
template <>
TJob_Value<Job_Int_List> Kind_Value<Job_Int_List>(const QString &Text);
template <>
TJob_Value<Job_Byte_List> Kind_Value<Job_Byte_List>(const QString &Text);
