/*
 * Turns text into integers, trims it, and makes it fit to be shown or used as a path. A number is
 * first split into sign, base and digits; the digits are then gathered in an unsigned word of the
 * wanted width, which is finally taken as signed. Malformed text yields no value, and the variants
 * with a fallback put the caller's value in its place.
 */
#include "common/text/Text_Rules.h"

namespace {

// Digits of one number, after blanks, sign and prefix are read.
struct Number_Text {
  bool Negative = false;
  bool Hex = false;
  // A view into the caller's text, valid only while that text lives.
  QStringView Digits;
};

// Looks at the front only: a second sign, a trailing blank or a tab is left in Digits and is
// refused later by Digit_Value.
std::optional<Number_Text> Split_Number(QStringView Text) {
  qsizetype I = 0;
  while (I < Text.size() && Text[I] == u' ')
    ++I;
  Number_Text Result;
  if (I < Text.size() && (Text[I] == u'+' || Text[I] == u'-')) {
    Result.Negative = Text[I] == u'-';
    ++I;
  }
  QStringView Rest = Text.mid(I);
  if (Rest.startsWith(u'$') || Rest.startsWith(u'x') || Rest.startsWith(u'X')) {
    Result.Hex = true;
    Rest = Rest.mid(1);
  } else if (Rest.startsWith(u"0x") || Rest.startsWith(u"0X")) {
    Result.Hex = true;
    Rest = Rest.mid(2);
  }
  // A sign or prefix alone, such as "-" or "$", is no number.
  if (Rest.isEmpty())
    return std::nullopt;
  Result.Digits = Rest;
  return Result;
}

int Digit_Value(QChar C, bool Hex) {
  const char16_t U = C.unicode();
  if (U >= u'0' && U <= u'9')
    return U - u'0';
  if (!Hex)
    return -1;
  if (U >= u'a' && U <= u'f')
    return U - u'a' + 10;
  if (U >= u'A' && U <= u'F')
    return U - u'A' + 10;
  return -1;
}

// Shared by both widths: Bits is 32 or 64. Hexadecimal digits fill the
// unsigned word and are then taken as two's complement; decimal digits must
// fit the signed range (the negative side one further).
template <typename Signed, typename Unsigned, int Bits>
std::optional<Signed> Parse_Width(const QString &Text) {
  const auto Number = Split_Number(Text);
  if (!Number)
    return std::nullopt;
  constexpr int Max_Hex_Digits = Bits / 4;
  // Leading zeros count too: "$000000001" is refused in 32 bits. This bound is why the loop below
  // needs no overflow check for hexadecimal digits.
  if (Number->Hex && Number->Digits.size() > Max_Hex_Digits)
    return std::nullopt;
  const Unsigned Base = Number->Hex ? 16 : 10;
  const Unsigned Positive_Limit = static_cast<Unsigned>(~Unsigned{0} >> 1);
  const Unsigned Limit = Number->Hex ? ~Unsigned{0}
                                     : (Number->Negative ? Positive_Limit + 1 : Positive_Limit);
  Unsigned Value = 0;
  for (QChar C : Number->Digits) {
    const int D = Digit_Value(C, Number->Hex);
    if (D < 0)
      return std::nullopt;
    // Tested before multiplying, as an unsigned word would wrap unnoticed. In 32 bits, 214748364
    // followed by 8 exceeds (2147483647 - 8) / 10 = 214748363 and is refused; after a minus the
    // limit is one higher, the quotient 214748364, and the digit passes.
    if (!Number->Hex && (Value > (Limit - static_cast<Unsigned>(D)) / Base))
      return std::nullopt;
    Value = Value * Base + static_cast<Unsigned>(D);
  }
  if (Number->Negative)
    Value = Unsigned{0} - Value;  // two's complement: "-$FFFFFFFF" is 1
  return static_cast<Signed>(Value);
}

}  // namespace

std::optional<std::int32_t> Parse_Int(const QString &Text) {
  return Parse_Width<std::int32_t, std::uint32_t, 32>(Text);
}

std::optional<std::int64_t> Parse_Int64(const QString &Text) {
  return Parse_Width<std::int64_t, std::uint64_t, 64>(Text);
}

std::int32_t Str_To_Int_Def(const QString &Text, std::int32_t Fallback) {
  return Parse_Int(Text).value_or(Fallback);
}

std::int64_t Str_To_Int64_Def(const QString &Text, std::int64_t Fallback) {
  return Parse_Int64(Text).value_or(Fallback);
}

QString Trim_Blanks(const QString &Text) {
  qsizetype Begin = 0;
  qsizetype End = Text.size();
  while (Begin < End && Text[Begin].unicode() <= 32)
    ++Begin;
  // Begin bounds this loop, so text of blanks only ends as an empty string.
  while (End > Begin && Text[End - 1].unicode() <= 32)
    --End;
  return Text.mid(Begin, End - Begin);
}

QString Printable_Text(const QString &Text) {
  QString Shown;
  Shown.reserve(Text.size());
  for (const QChar C : Text) {
    // Control characters end at U+009F, so two digits are enough for each.
    if (C.category() == QChar::Other_Control && C != u'\n' && C != u'\t')
      Shown += QStringLiteral("\\x") + QString::number(C.unicode(), 16).rightJustified(2, u'0').toUpper();
    else
      Shown += C;
  }
  return Shown;
}

bool Valid_In_System_Encoding(const QString &Text) {
  return !Text.contains(QChar::ReplacementCharacter) && Text.isValidUtf16();
}
