#pragma once
// The numbered texts of every configurator window. Windows read their texts by
// fixed index; a language file replaces any subset of them.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <span>

constexpr int String_Table_Size = 2500;

// The text of every entry that no window of this configurator reads.
inline constexpr QStringView Reserved_Entry_Text = u" ";

// The built-in English text of entry Index (0 to String_Table_Size - 1). Entries
// that no window of this configurator reads hold a single blank. A null text
// for an index outside the table.
QString Built_In_English(int Index);

// Empties the table and appends the 2500 built-in English texts in index order.
void Load_Default_Strings(QStringList &String_Table);

// One entry of the built-in table that a window reads, as the window shows it.
struct TEnglish_Text {
  int Index;
  QStringView Text;
};

// The quoted entries, in rising index order, each index once (English_Texts.cpp).
// Every index not listed is a reserved entry.
std::span<const TEnglish_Text> English_Texts();
