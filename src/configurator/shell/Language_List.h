#pragma once
// The languages the options window offers: the language files found in
// Language_Dir, six to a page, each with its flag picture.

#include "configurator/language/Language_File.h"

#include <QString>
#include <QStringList>

constexpr int Lang_Slots_Per_Page = 6;

inline const QString Default_Flag_File_Name = QStringLiteral("DefaultFlag.bmp");
inline const QString Flag_File_Extension = QStringLiteral(".bmp");

// File names (with ".lng") of the language files in Language_Dir, sorted
// without regard to letter case. Only regular files that the owner may write
// count: a read-only file, a symbolic link, a folder or a device is never
// listed. The name must end in ".lng" exactly, since Load_Language opens
// <name>.lng and the file system is case-sensitive.
QStringList Create_Lang_List(const QString &Language_Dir);

// The language a list entry stands for: its file name without ".lng".
QString Lang_Name_Of(const QString &File_Name);

// What the language page shows for Num_Page of a list of Count languages.
struct TLang_Page {
  int Pages = 0;        // (Count + 5) div 6
  int Number = 0;       // the page number the page label shows: 0 when there is no page
  int First = 0;        // list index of slot 1
  int Slots = 0;        // languages on this page, 0 to 6
  bool Prev_Visible = false;
  bool Next_Visible = false;
};
TLang_Page Lang_Page(int Count, int Num_Page);

// Show_Page after Next or Previous; unchanged at either end.
int Lang_Page_After_Next(int Show_Page, int Pages);
int Lang_Page_After_Prev(int Show_Page);

// The pictures to try for a language's slot, in order: <name>.bmp, then
// DefaultFlag.bmp. The slot shows the first one that exists and can be read.
QStringList Flag_Picture_Candidates(const QString &Language_Dir, const QString &Name);

// The table for a language chosen in the options window, built by
// Load_Language for Name: the built-in English texts with
// Language_Dir/<Name>.lng over them. A file that has gone since the list was
// made falls back to English (and English.lng) without a word; one that
// cannot be read leaves the built-in English, and the result says why.
TLanguage_Read Load_Chosen_Language(QStringList &String_Table, const QString &Language_Dir, const QString &Name);
