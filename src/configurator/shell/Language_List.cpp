#include "configurator/shell/Language_List.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

QStringList Create_Lang_List(const QString &Language_Dir) {
  QStringList Names;
  // Hidden files are listed as Windows lists them; everything that is not a
  // plain file (links, folders, pipes, devices) is not.
  const QDir Dir(Language_Dir, QStringLiteral("*") + Language_File_Extension, QDir::NoSort,
                 QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::CaseSensitive);
  for (const QFileInfo &Info : Dir.entryInfoList()) {
    if (!Info.isFile() || Info.isSymLink())
      continue;
    if (!Info.permission(QFileDevice::WriteOwner))
      continue;  // read-only
    Names << Info.fileName();
  }
  QCollator Collator{QLocale::system()};
  Collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Two names that differ only in case can exist here; keep their order fixed.
  std::sort(Names.begin(), Names.end(), [&Collator](const QString &A, const QString &B) {
    const int Order = Collator.compare(A, B);
    return Order != 0 ? Order < 0 : A < B;
  });
  return Names;
}

QString Lang_Name_Of(const QString &File_Name) { return File_Name.chopped(Language_File_Extension.size()); }

TLang_Page Lang_Page(int Count, int Num_Page) {
  TLang_Page Page;
  Page.Pages = (std::max(Count, 0) + Lang_Slots_Per_Page - 1) / Lang_Slots_Per_Page;
  Page.Number = Page.Pages > 0 ? Num_Page : 0;
  Page.First = Lang_Slots_Per_Page * (Num_Page - 1);
  Page.Slots = std::clamp(Count - Page.First, 0, Lang_Slots_Per_Page);
  Page.Prev_Visible = Num_Page > 1;
  // With no language at all there is no page to move to.
  Page.Next_Visible = Page.Pages > 0 && Num_Page != Page.Pages;
  return Page;
}

int Lang_Page_After_Next(int Show_Page, int Pages) { return Pages >= Show_Page + 1 ? Show_Page + 1 : Show_Page; }

int Lang_Page_After_Prev(int Show_Page) { return Show_Page - 1 > 0 ? Show_Page - 1 : Show_Page; }

QStringList Flag_Picture_Candidates(const QString &Language_Dir, const QString &Name) {
  const QDir Dir(Language_Dir);
  return {Dir.filePath(Name + Flag_File_Extension), Dir.filePath(Default_Flag_File_Name)};
}

TLanguage_Read Load_Chosen_Language(QStringList &String_Table, const QString &Language_Dir, const QString &Name) {
  // The table follows the choice at once; Language_Name changes only on OK,
  // so a fallback to English does not reach it.
  QString Language_Name = Name;
  return Load_Language(String_Table, Language_Dir, Language_Name);
}
