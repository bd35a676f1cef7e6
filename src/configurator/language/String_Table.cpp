#include "configurator/language/String_Table.h"

#include <array>

namespace {

// Index -> built-in text, reserved entries pointing at the one blank. The
// texts are literals of English_Texts.cpp; nothing is copied.
const std::array<QStringView, String_Table_Size> &Built_In_Views() {
  static const std::array<QStringView, String_Table_Size> Views = [] {
    std::array<QStringView, String_Table_Size> V;
    V.fill(Reserved_Entry_Text);
    for (const TEnglish_Text &T : English_Texts())
      V[static_cast<std::size_t>(T.Index)] = T.Text;
    return V;
  }();
  return Views;
}

}  // namespace

QString Built_In_English(int Index) {
  if (Index < 0 || Index >= String_Table_Size)
    return QString();
  const QStringView Text = Built_In_Views()[static_cast<std::size_t>(Index)];
  // Static literals: the table shares them until a language file replaces one.
  return QString::fromRawData(Text.data(), Text.size());
}

void Load_Default_Strings(QStringList &String_Table) {
  String_Table.clear();
  String_Table.reserve(String_Table_Size);
  for (int I = 0; I < String_Table_Size; ++I)
    String_Table.append(Built_In_English(I));
}
