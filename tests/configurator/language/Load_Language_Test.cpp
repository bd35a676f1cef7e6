// Load_Language and its English fallback, and files that cannot be read
// (Load_Language and its failures).

#include "configurator/language/Language_File.h"
#include "configurator/language/String_Table.h"

#include "Language_Test_Support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <map>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

using namespace language_test;

// Checks which file Load_Language picks, what it does to the table and the language name, and what
// it reports when a file cannot be read. Every test gets its own temporary folder, a table full of
// marker texts and the name "Italian"; it writes the files it needs, loads, then compares name,
// error and table. The markers make an entry that was not rebuilt stand out. The last tests call
// Read_Language_File directly, which unlike Load_Language works on the table as it stands and does
// not reset it to English.
class Load_Language_Test : public ::testing::Test {
protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works with a folder that
  // was not created.
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

  QString Dir_Path() const { return Dir.path(); }
  // Builds a path and creates nothing, so it also serves for files and folders that are meant to
  // be missing.
  QString File(const QString &Name) const { return Dir.filePath(Name); }
  void Write(const QString &Name, const QByteArray &Content) { Write_File(File(Name), Content); }
  // What a read that failed says: the file in the system's form, and why.
  QString Error_For(const QString &Name, const QString &Reason) const {
    // With an empty Reason this gives just the path and ": ", which the missing-file test uses as
    // a prefix when the system's wording is not known in advance.
    return QDir::toNativeSeparators(File(Name)) + QStringLiteral(": ") + Reason;
  }

  // The whole table: Changed entries as given, every other one built-in.
  void Expect_Table(const std::map<int, QString> &Changed) const {
    // Must come before the loop, which reads entries up to String_Table_Size.
    ASSERT_EQ(Table.size(), String_Table_Size);
    for (int I = 0; I < String_Table_Size; ++I) {
      const auto Found = Changed.find(I);
      // An empty map therefore demands pure built-in English, and any marker left over from the
      // start fails.
      EXPECT_EQ(Table.at(I), Found != Changed.end() ? Found->second : Built_In_English(I)) << "entry " << I;
    }
  }

  // GoogleTest builds a new fixture for each test, so files do not carry over; the folder and its
  // contents go when the fixture is destroyed.
  QTemporaryDir Dir;
  QStringList Table = Marked_Table();
  // Passed to Load_Language, which may change it: it names the language asked for before the call
  // and the one in use after it.
  QString Language_Name = QStringLiteral("Italian");
};

// Neither Italian.lng nor English.lng exists, so the name must change and all markers must give
// way to the built-in texts.
TEST_F(Load_Language_Test, Empty_Folder_Gives_English) {
  Load_Language(Table, Dir_Path(), Language_Name);
  EXPECT_EQ(Language_Name, QStringLiteral("English"));
  Expect_Table({});
}

TEST_F(Load_Language_Test, Missing_Folder_Gives_English) {
  // The path lies inside the temporary folder but is not created, so it is sure to be missing.
  Load_Language(Table, File(QStringLiteral("no such folder")), Language_Name);
  EXPECT_EQ(Language_Name, QStringLiteral("English"));
  Expect_Table({});
}

TEST_F(Load_Language_Test, English_Without_File_Is_The_Built_In_Table) {
  Language_Name = QStringLiteral("English");
  // A decoy: a language file that is present but not asked for must not be picked up.
  Write(QStringLiteral("Italian.lng"), "STR18 = Errore\n");
  Load_Language(Table, Dir_Path(), Language_Name);
  EXPECT_EQ(Language_Name, QStringLiteral("English"));
  Expect_Table({});
}

TEST_F(Load_Language_Test, Missing_Language_Falls_Back_To_English_File) {
  Write(QStringLiteral("English.lng"), "STR18 = Error! This project is not valid\r\n");
  // A missing file is no failure: the fallback says nothing.
  EXPECT_TRUE(Load_Language(Table, Dir_Path(), Language_Name));
  EXPECT_EQ(Language_Name, QStringLiteral("English"));
  // The text comes from English.lng, which shows that the fallback reads that file and does not
  // stop at the built-in table.
  Expect_Table({{18, QStringLiteral("Error! This project is not valid")}});
}

TEST_F(Load_Language_Test, Present_Language_Keeps_Its_Name_And_English_File_Does_Not_Apply) {
  Write(QStringLiteral("Italian.lng"), "STR18 = Errore! Progetto non valido\r\n");
  // Entry 19 is the telling one. Italian.lng does not set it, so if English.lng were applied
  // underneath, it would read "corrected too" instead of the built-in text.
  Write(QStringLiteral("English.lng"), "STR18 = corrected\r\nSTR19 = corrected too\r\n");
  Load_Language(Table, Dir_Path(), Language_Name);
  EXPECT_EQ(Language_Name, QStringLiteral("Italian"));
  Expect_Table({{18, QStringLiteral("Errore! Progetto non valido")}});
}

TEST_F(Load_Language_Test, English_File_Corrects_The_Built_In_English) {
  Language_Name = QStringLiteral("English");
  // English is treated like any other language when its file exists: entry 202 takes the file's
  // text, the rest stay built-in.
  Write(QStringLiteral("English.lng"), "STR0202 = List of Available Configurations\n");
  Load_Language(Table, Dir_Path(), Language_Name);
  EXPECT_EQ(Language_Name, QStringLiteral("English"));
  Expect_Table({{202, QStringLiteral("List of Available Configurations")}});
}

TEST_F(Load_Language_Test, File_Name_Is_Language_Name_Plus_Lng) {
  Language_Name = QStringLiteral("Deutsch");
  // This file and the next differ from the wanted one in their extension alone. Both set entry 18
  // to another text, so reading either would show in the table.
  Write(QStringLiteral("Deutsch.txt"), "STR18 = falsch\n");
  Write(QStringLiteral("Deutsch"), "STR18 = falsch\n");
  Write(QStringLiteral("Deutsch.lng"), "STR18 = Fehler\n");
  Load_Language(Table, Dir_Path(), Language_Name);
  EXPECT_EQ(Language_Name, QStringLiteral("Deutsch"));
  Expect_Table({{18, QStringLiteral("Fehler")}});
  EXPECT_EQ(Language_File_Path(Dir_Path(), Language_Name), Dir_Path() + QStringLiteral("/Deutsch.lng"));
}

TEST_F(Load_Language_Test, Every_Load_Starts_From_English) {
  // German sets 0..50, Italian only 0..10: after the switch, 11..50 are English.
  QByteArray German, Italian;
  // One line per entry, such as "STR7 = Deutsch 7"; the blank before "=" is the character the
  // grammar drops.
  for (int I = 0; I <= 50; ++I)
    German += QByteArray("STR") + QByteArray::number(I) + " = Deutsch " + QByteArray::number(I) + "\n";
  for (int I = 0; I <= 10; ++I)
    Italian += QByteArray("STR") + QByteArray::number(I) + " = Italiano " + QByteArray::number(I) + "\n";
  Write(QStringLiteral("German.lng"), German);
  Write(QStringLiteral("Italian.lng"), Italian);

  Language_Name = QStringLiteral("German");
  Load_Language(Table, Dir_Path(), Language_Name);
  // Makes sure German was really applied. Otherwise finding English in 11 to 50 later would prove
  // nothing.
  EXPECT_EQ(Table.at(50), QStringLiteral("Deutsch 50"));

  Language_Name = QStringLiteral("Italian");
  // The same table goes in again, still holding German, so entries 11 to 50 come out English only
  // if the load resets them.
  Load_Language(Table, Dir_Path(), Language_Name);
  std::map<int, QString> Italian_Texts;
  for (int I = 0; I <= 10; ++I)
    Italian_Texts[I] = QStringLiteral("Italiano %1").arg(I);
  Expect_Table(Italian_Texts);
}

TEST_F(Load_Language_Test, Folder_Named_Like_The_File_Cannot_Be_Read) {
  // It exists, so there is no fallback; it cannot be read, so English stays.
  ASSERT_TRUE(QDir(Dir_Path()).mkdir(QStringLiteral("Italian.lng")));
  // Bait for a wrong fallback: if Load_Language turned to English.lng after the failure, entry 18
  // would show this text.
  Write(QStringLiteral("English.lng"), "STR18 = from English.lng\n");
  const TLanguage_Read Read = Load_Language(Table, Dir_Path(), Language_Name);
  EXPECT_FALSE(Read);
  EXPECT_EQ(Read.Error, Error_For(QStringLiteral("Italian.lng"), QStringLiteral("a folder, not a file")));
  // The name stays "Italian" although the table is English, since the fallback depends on the file
  // being missing, not on it being unreadable.
  EXPECT_EQ(Language_Name, QStringLiteral("Italian"));
  Expect_Table({});
}

TEST_F(Load_Language_Test, Unreadable_English_File_Leaves_Built_In_English) {
  // Italian.lng is absent, so the load falls back to English.lng and fails there. The error must
  // name the fallback file, not the language first asked for.
  ASSERT_TRUE(QDir(Dir_Path()).mkdir(QStringLiteral("English.lng")));
  EXPECT_EQ(Load_Language(Table, Dir_Path(), Language_Name).Error,
            Error_For(QStringLiteral("English.lng"), QStringLiteral("a folder, not a file")));
  EXPECT_EQ(Language_Name, QStringLiteral("English"));
  Expect_Table({});
}

TEST_F(Load_Language_Test, File_Without_Read_Permission_Is_Skipped) {
  const QString Path = File(QStringLiteral("Italian.lng"));
  Write(QStringLiteral("Italian.lng"), "STR18 = Errore\n");
  // Replaces all permissions with write access for the owner, which leaves nobody a read
  // permission.
  ASSERT_TRUE(QFile::setPermissions(Path, QFileDevice::WriteOwner));
  // Opening the file here does two jobs: it finds users whom permissions do not stop, such as
  // root, and its error string supplies the expected reason in the system's own words.
  QFile Probe(Path);
  if (Probe.open(QIODevice::ReadOnly))
    GTEST_SKIP() << "permissions do not keep this user from reading (root?)";
  const TLanguage_Read Read = Load_Language(Table, Dir_Path(), Language_Name);
  EXPECT_FALSE(Read);
  EXPECT_EQ(Read.Error, Error_For(QStringLiteral("Italian.lng"), Probe.errorString()));
  EXPECT_EQ(Language_Name, QStringLiteral("Italian"));
  Expect_Table({});
}

TEST_F(Load_Language_Test, Sample_Italian_File) {
  // Windows-1252 with CR LF, headings, comments, a lower-case line, a pilcrow
  // on each side and a repeated entry.
  SKIP_UNLESS_ANSI_IS_WINDOWS_1252();
  // QL_TEST_DATA_DIR has to be a string literal, as it is joined with the text after it at compile
  // time.
  const QString Sample_Dir = QStringLiteral(QL_TEST_DATA_DIR "/language/sample");
  Load_Language(Table, Sample_Dir, Language_Name);
  EXPECT_EQ(Language_Name, QStringLiteral("Italian"));
  // The blanks at the end of entries 9, 316, 1407 and 1701, and on both sides of 305, are part of
  // the expected text; plain trimming would lose them.
  Expect_Table({
      {0, Text(u"Inizio")},
      {9, Text(u"Nessuna configurazione aperta ")},
      {12, Text(u"Informazioni")},
      {18, Text(u"Errore! Progetto non valido")},
      {305, Text(u"  Pagina ")},
      {316, Text(u"Vuoi cambiare la lingua da ")},
      {1400, Text(u"Valori predefiniti DMX \u2013 \u20AC")},
      {1407, Text(u"Errore riga ")},
      {1701, Text(u"Inserire l'indirizzo IP del ")},
      {1713, Text(u"Perch\u00E9 il dispositivo non \u00E8 stato trovato?")},
  });
}

// ---- Read_Language_File on its own ------------------------------------------

TEST_F(Load_Language_Test, Reading_A_Folder_Fails_And_Leaves_The_Table) {
  ASSERT_TRUE(QDir(Dir_Path()).mkdir(QStringLiteral("X.lng")));
  // The table still holds the markers, so equality afterwards shows that a failed read neither
  // wrote entries nor reset them to English.
  const QStringList Before = Table;
  EXPECT_EQ(Read_Language_File(Table, File(QStringLiteral("X.lng"))).Error,
            Error_For(QStringLiteral("X.lng"), QStringLiteral("a folder, not a file")));
  EXPECT_EQ(Table, Before);
}

#ifdef Q_OS_UNIX
TEST_F(Load_Language_Test, Reading_A_Pipe_Fails_Without_Waiting_For_A_Writer) {
  const QString Path = File(QStringLiteral("X.lng"));
  // Opening a pipe for reading normally blocks until a writer appears, so a reader that simply
  // opened it would hang this test. Mode 0600 lets the owner read, which rules out permissions as
  // the cause of the refusal.
  ASSERT_EQ(::mkfifo(QFile::encodeName(Path).constData(), 0600), 0);
  const QStringList Before = Table;
  EXPECT_EQ(Read_Language_File(Table, Path).Error,
            Error_For(QStringLiteral("X.lng"), QStringLiteral("not a regular file")));
  EXPECT_EQ(Table, Before);
}
#endif

#ifdef Q_OS_LINUX
TEST_F(Load_Language_Test, Bytes_That_Cannot_Be_Read_Give_The_Systems_Reason) {
  // A file that opens but whose reading fails, as on a failing disk: the
  // process's own memory file, whose first page is never mapped.
  ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), File(QStringLiteral("Italian.lng"))));
  const QStringList Before = Table;
  const TLanguage_Read Read = Load_Language(Table, Dir_Path(), Language_Name);
  EXPECT_FALSE(Read);
  // Unlike the other failures, this one happens after a successful open, so the reason must come
  // from the read itself: the system's text for EIO.
  EXPECT_EQ(Read.Error, Error_For(QStringLiteral("Italian.lng"), QString::fromLocal8Bit(std::strerror(EIO))));
  EXPECT_EQ(Language_Name, QStringLiteral("Italian"));
  // The table is built-in English and not the markers, because Load_Language resets it before it
  // tries the file.
  Expect_Table({});
}
#endif

TEST_F(Load_Language_Test, Reading_A_Missing_File_Fails_And_Leaves_The_Table) {
  const QStringList Before = Table;
  const TLanguage_Read Read = Read_Language_File(Table, File(QStringLiteral("X.lng")));
  EXPECT_FALSE(Read);
  // The system's words for a missing file.
  EXPECT_TRUE(Read.Error.startsWith(Error_For(QStringLiteral("X.lng"), QString())));
  // The prefix test alone would pass with no reason given; the greater length requires some words
  // after the colon.
  EXPECT_GT(Read.Error.size(), Error_For(QStringLiteral("X.lng"), QString()).size());
  EXPECT_EQ(Table, Before);
}

TEST_F(Load_Language_Test, Reading_Applies_Over_The_Current_Table) {
  Write(QStringLiteral("X.lng"), "STR7 = seven\n");
  // QString lists share their data until one is changed, so the assignment to entry 7 gives
  // Expected its own copy and leaves Table as it is.
  QStringList Expected = Table;
  Expected[7] = QStringLiteral("seven");
  EXPECT_TRUE(Read_Language_File(Table, File(QStringLiteral("X.lng"))));
  // All other entries must still be markers, which shows that the reader does not put the built-in
  // texts in first.
  EXPECT_EQ(Table, Expected);
}

TEST_F(Load_Language_Test, Reading_An_Empty_File_Succeeds_And_Changes_Nothing) {
  Write(QStringLiteral("X.lng"), QByteArray());
  const QStringList Before = Table;
  // A file with no lines counts as read, not as a failure; the result tells whether reading
  // worked, not whether an entry was set.
  EXPECT_TRUE(Read_Language_File(Table, File(QStringLiteral("X.lng"))));
  EXPECT_EQ(Table, Before);
}

}  // namespace
