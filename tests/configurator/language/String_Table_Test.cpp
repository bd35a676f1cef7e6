// The built-in English table (with the texts each window quotes).

#include "configurator/language/String_Table.h"

#include "Language_Test_Support.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

using language_test::Built_In_Table;

// An expected text with its place in the table. Window plays no part in the comparison; it is
// printed when an entry fails, so that the reader knows which window to look at.
struct Quoted_Entry {
  int Index;
  // Blanks at either end belong to the text, as in " to " or "Error row ": the comparison is
  // exact, so a trimmed entry fails.
  const char16_t *Text;
  const char *Window;
};

// Spot checks, copied from the windows that show them.
const Quoted_Entry Quoted[] = {
    {0, u"Begin", "main window"},
    {1, u"Step 1", "main window"},
    {4, u"Step 4", "main window"},
    {9, u"None Configuration Opened ", "main window"},
    {10, u"Use Step1 to open or create new configuration", "main window"},
    {11, u"Opened Configuration of the Converter : ", "main window"},
    {17, u"Update Device", "main window"},
    {18, u"Error! Project not Valid", "main window"},
    {19, u"New Version Available. Click Here for more Details", "version check"},
    {31, u"Open an exists configuration", "main window"},
    {43, u"Set the default values for the DMX Protocol", "main window"},
    {61, u"Error", "message boxes"},
    {62, u"Confirm", "message boxes"},
    {63, u"Information", "message boxes"},
    {64, u"Yes", "message boxes"},
    {65, u"No", "message boxes"},
    {66, u"The program settings could not be saved.", "main window"},
    {70, u"The damaged file has been kept as ", "parameters, DMX"},
    {100, u"Create New Configuration", "configurations"},
    {105, u"Error! Name project is not valid", "configurations"},
    {106, u"Error! Name project is not valid because directory already exists", "configurations"},
    {107, u"Error! Name Project is not valid", "configurations"},
    {110, u"Cancel the New Configuration", "configurations"},
    {200, u"Open Configuration", "configurations"},
    {202, u"List of Avaliable Configurations", "configurations"},
    {207, u"Cancel open of Configuration", "configurations"},
    {300, u"Software Options", "options"},
    {304, u"Selected Language : ", "options"},
    {305, u"Page ", "options"},
    {306, u" / ", "options"},
    {314, u"New Version Available. Click Here for more Details", "options"},
    {315, u"No Update Available", "options"},
    {316, u"Do you want to change the Language from ", "options"},
    {317, u" to ", "options"},
    {318, u"?", "options"},
    {321, u"Software Settings", "options"},
    {323, u"Enable Auto Size of Table Columns by Double Click", "options"},
    {324, u"The language file could not be read. The texts are shown in English.", "options"},
    {400, u"Set Communication", "parameters"},
    {404, u" EtherNet/IP ", "parameters"},
    {410, u"Number Byte Output", "parameters"},
    {443, u"Collapse", "parameters"},
    {445, u"Error EtherNet/IP!! IP Address 1 must be between 0 and 255", "parameters"},
    {456, u"Error EtherNet/IP!! GATEWAY IP 4 must be between 0 and 255", "parameters"},
    {457, u"Error EtherNet/IP!! PORT must be equal to 44818", "parameters"},
    {474, u"Do you want to exit without saving changes?", "parameters"},
    {519, u" DMX ", "parameters"},
    {522, u"OUT", "parameters"},
    {524, u"Error DMX!! Channel Number must be between 24 and 496", "parameters"},
    {534, u"Channel Start", "parameters"},
    {536, u"Error DMX!! Channel Start plus Channel Number must be less or equal of 512", "parameters"},
    {1400, u"DMX Default Value", "DMX defaults"},
    {1404, u"Channel", "DMX defaults"},
    {1406, u"Mnemonic", "DMX defaults"},
    {1407, u"Error row ", "DMX defaults"},
    {1408, u"!! Default Value must be between 0 and 255", "DMX defaults"},
    {1409, u"Type, double-click or F2 to edit a cell.", "DMX defaults"},
    {1413, u"Do you want to exit without saving changes?", "DMX defaults"},
    {1700, u"Update Firmware from Ethernet (UDP)", "update wizard"},
    {1701, u"Insert the IP Address of ", "update wizard"},
    {1712, u"Device Found!", "update wizard"},
    {1714, u"Error!!! Check the Ip Address", "update wizard"},
    {1715, u"Device not found in network", "update wizard"},
};

// The table starts with two entries of its own, so loading must replace what is there. A load that
// appended would end at 2502 entries.
TEST(Built_In_Table, Holds_Exactly_2500_Entries) {
  QStringList Table = {QStringLiteral("left over"), QStringLiteral("from before")};
  Load_Default_Strings(Table);
  EXPECT_EQ(Table.size(), String_Table_Size);
  // Pins the constant itself. The line before compares the table with the constant and would still
  // hold if both changed together.
  EXPECT_EQ(String_Table_Size, 2500);
}

// Reads each quoted entry by both routes, from a loaded table and from Built_In_English, so the
// two cannot drift apart unnoticed.
TEST(Built_In_Table, Quoted_Entries_Read_As_Their_Windows_Show_Them) {
  const QStringList Table = Built_In_Table();
  for (const Quoted_Entry &Q : Quoted) {
    const QString Expected = QString::fromUtf16(Q.Text);
    EXPECT_EQ(Table.at(Q.Index), Expected) << "entry " << Q.Index << " (" << Q.Window << ")";
    EXPECT_EQ(Built_In_English(Q.Index), Expected) << "entry " << Q.Index;
  }
}

// Splits the whole table in two: an index named by English_Texts must hold something other than
// one blank, and the others must hold exactly one blank, not an empty string. The expectation
// follows the list, so an added text moves its index to the other side without a change here.
TEST(Built_In_Table, The_Rest_Is_A_Single_Blank) {
  const QStringList Table = Built_In_Table();
  // A set gives a quick lookup by index; an index listed twice would be kept once and go unnoticed
  // by this test.
  std::set<int> Listed;
  for (const TEnglish_Text &T : English_Texts())
    Listed.insert(T.Index);
  for (int I = 0; I < String_Table_Size; ++I) {
    if (Listed.count(I))
      EXPECT_NE(Table.at(I), QStringLiteral(" ")) << "entry " << I;
    else
      EXPECT_EQ(Table.at(I), QStringLiteral(" ")) << "entry " << I;
  }
}

// The ranges include both ends, so {29, 29} is one entry. Unlike the test before, this one does
// not take its expectation from English_Texts: a text added at index 5 would pass there and fail
// here. Whoever puts a reserved entry to use must also shorten its range here.
TEST(Built_In_Table, Entries_Of_Other_Editors_Are_Reserved) {
  // Reserved: steps and buttons not shown, the hidden options page,
  // the tails of each block and whole blocks of other editors.
  const std::vector<std::pair<int, int>> Reserved = {
      {5, 8},       {21, 27},     {29, 29},     {34, 42},     {44, 60},     {71, 80},     {87, 99},
      {111, 120},   {132, 199},   {208, 299},   {319, 320},   {325, 333},   {335, 339},   {351, 389},   {392, 399},   {411, 442},   {458, 473},
      {475, 518},   {525, 533},   {537, 553},   {554, 1399},  {1414, 1423}, {1427, 1699}, {1716, 1725}, {1727, 2499},
  };
  const QStringList Table = Built_In_Table();
  for (const auto &[First, Last] : Reserved)
    for (int I = First; I <= Last; ++I)
      EXPECT_EQ(Table.at(I), QStringLiteral(" ")) << "entry " << I;
}

// Checks the list from the other side: an index may be used if it falls between the two ends,
// inclusive, of some block. Index 324 lies in 300 to 334 and passes; 560 lies in no block and
// fails. The blocks also cover reserved entries, such as 5 to 8 in the first, so this test alone
// does not keep those blank.
TEST(Built_In_Table, Every_Quoted_Entry_Lies_In_The_Block_Of_A_Window_Of_This_System) {
  // The blocks of entries per window.
  const std::vector<std::pair<int, int>> Blocks = {
      {0, 86}, {100, 131}, {200, 207}, {300, 334}, {340, 350}, {390, 391}, {400, 553}, {1400, 1426}, {1700, 1726},
  };
  for (const TEnglish_Text &T : English_Texts()) {
    bool Inside = false;
    for (const auto &[First, Last] : Blocks)
      Inside = Inside || (T.Index >= First && T.Index <= Last);
    // Checked per entry and without stopping, so one run names all the strays.
    EXPECT_TRUE(Inside) << "entry " << T.Index;
  }
  // Every text the windows show, no more: a lost line shows here.
  EXPECT_EQ(English_Texts().size(), 176u);
}

// Both neighbours of the valid range are tried: -1 and 2500 are outside, 2499 is the last entry.
// Outside gives a null string, while a reserved entry inside gives one blank, so a caller can tell
// the two apart.
TEST(Built_In_Table, Built_In_English_Is_Empty_Outside_The_Table) {
  EXPECT_TRUE(Built_In_English(-1).isNull());
  EXPECT_TRUE(Built_In_English(String_Table_Size).isNull());
  EXPECT_EQ(Built_In_English(String_Table_Size - 1), QStringLiteral(" "));
}

// Changes an entry in both ways, by assigning a new string and by appending to it in place, then
// reads entry 18 again by both routes. A table that shared its texts with the built-in ones
// without detaching would show the change there.
TEST(Built_In_Table, A_Changed_Copy_Leaves_The_Built_In_Texts_Alone) {
  QStringList Table = Built_In_Table();
  Table[18] = QStringLiteral("Errore!");
  Table[18].append(QStringLiteral(" (changed)"));
  EXPECT_EQ(Built_In_English(18), QStringLiteral("Error! Project not Valid"));
  EXPECT_EQ(Built_In_Table().at(18), QStringLiteral("Error! Project not Valid"));
}

}  // namespace
