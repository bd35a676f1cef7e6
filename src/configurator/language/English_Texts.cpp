// The built-in English table: every entry that a window of this configurator
// reads, with the text the window shows, blanks and all. Trailing blanks matter:
// the windows glue these texts to names and numbers without a separator.

#include "configurator/language/String_Table.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr TEnglish_Text Texts[] = {
    // Main window. 5-8, 21-27, 29, 34-42 and 44-60 name steps and
    // buttons of editors that this configurator never shows.
    {0, u"Begin"},
    {1, u"Step 1"},
    {2, u"Step 2"},
    {3, u"Step 3"},
    {4, u"Step 4"},
    {9, u"None Configuration Opened "},
    {10, u"Use Step1 to open or create new configuration"},
    {11, u"Opened Configuration of the Converter : "},
    {12, u"Information"},
    {13, u"Options"},
    {14, u"Close Configurator"},
    {15, u"New Configuration"},
    {16, u"Open Configuration"},
    {17, u"Update Device"},
    {18, u"Error! Project not Valid"},
    {19, u"New Version Available. Click Here for more Details"},  // also the version check
    {20, u"Set Communication"},
    {28, u"DMX Default Value"},
    {30, u"Create a new configuration for the device"},
    {31, u"Open an exists configuration"},
    {32, u"Set the main parameters of Protocols"},
    {33, u"Update the actual Firmware and/or Configuration in the device"},
    {43, u"Set the default values for the DMX Protocol"},
    // Shared by every window: the titles and buttons of the message boxes,
    // and the messages of the main window's own work.
    {61, u"Error"},
    {62, u"Confirm"},
    {63, u"Information"},
    {64, u"Yes"},
    {65, u"No"},
    {66, u"The program settings could not be saved."},
    {67, u"The configuration image could not be written."},
    {68, u"Go on with the older configuration image?"},
    {69, u"No configuration image has been written yet. Go on without it?"},
    {70, u"The damaged file has been kept as "},
    // A window's file that cannot be read: the box (the parser's own words
    // follow it) and the window's line while it shows the defaults.
    {81, u"The saved file of this window could not be read: the window shows the default values."},
    {82, u"Default values: the saved file could not be read"},
    // Update Device on settings never saved: the steps follow 83, then 84.
    {83, u"These settings of the configuration have never been saved, so the device gets their built-in values:"},
    {84, u"Go on with the built-in values?"},
    // At start, when Fenrik may not write into its folder (the folder follows 85).
    {85, u"Fenrik cannot write into its folder:"},
    {86, u"Settings, configurations and update jobs cannot be saved there. Keep the Fenrik folder where you "
         u"may write, for example in your user folder, not under Program Files."},

    // New-configuration dialog.
    {100, u"Create New Configuration"},
    {101, u"Create New Configuration"},
    {102, u"Name of the new Configuration"},
    {103, u"OK"},
    {104, u"Cancel"},
    {105, u"Error! Name project is not valid"},
    {106, u"Error! Name project is not valid because directory already exists"},
    {107, u"Error! Name Project is not valid"},
    {108, u"Insert here the name of new configuration"},
    {109, u"Confirm the Name of new Configuration"},
    {110, u"Cancel the New Configuration"},
    // Why a name is refused: a line under 105 or 107. 131 is no name's fault;
    // the folder follows it.
    {121, u"Type a name for the new configuration."},
    {122, u"The name ends with a blank, which cannot be seen in the field."},
    {123, u"The name holds a character that cannot be seen in the field (a control character, perhaps from a paste)."},
    {124, u"The name begins with a dot: the configuration would be hidden."},
    {125, u"Windows does not allow these characters in a folder name: \\ / : * ? \" < > |"},
    {126, u"The name ends with a dot, which Windows drops from folder names."},
    {127, u"Windows keeps this name for a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9)."},
    {128, u"The name cannot be . or .. and cannot hold / or \\ or a drive."},
    {129, u"The name is too long for a folder name."},
    {130, u"The disk does not accept this name for a folder."},
    {131, u"Error! The configuration cannot be created: Fenrik may not write into its folder of configurations"},

    // Open-configuration dialog.
    {200, u"Open Configuration"},
    {201, u"Open an Existing Configuration"},
    {202, u"List of Avaliable Configurations"},
    {203, u"OK"},
    {204, u"Cancel"},
    {205, u"Select from this list the configuration to open"},
    {206, u"Open the Selected Configuration"},
    {207, u"Cancel open of Configuration"},

    // Software options window (314 and 315 also the version check). 319 and
    // 320 belong to the page that is never shown.
    {300, u"Software Options"},
    {301, u"Software Options"},
    {302, u"Language"},
    {303, u"Connection Options"},
    {304, u"Selected Language : "},
    {305, u"Page "},
    {306, u" / "},
    {307, u"Previous"},
    {308, u"Next"},
    {309, u"Enable Internet Connection"},
    {310, u"Check Software Update at Start of Program"},
    {311, u"Check Available Update"},
    {312, u"OK"},
    {313, u"Cancel"},
    {314, u"New Version Available. Click Here for more Details"},
    {315, u"No Update Available"},
    {316, u"Do you want to change the Language from "},
    {317, u" to "},
    {318, u"?"},
    {321, u"Software Settings"},
    {322, u"Jump into next field in the tables by pressing the Enter Key"},
    {323, u"Enable Auto Size of Table Columns by Double Click"},
    // The error box of a chosen language whose file cannot be read; the file
    // and the reason follow on a line of their own.
    {324, u"The language file could not be read. The texts are shown in English."},
    // The manual check when the server gives no answer.
    {334, u"The update server could not be reached"},
    // The update wizard's device list.
    {340, u"Devices..."},
    {341, u"Device List"},
    {342, u"Addresses or ranges (192.168.2.10-59), one a line:"},
    {343, u"Ping All"},
    {344, u"Use List"},
    {345, u"One Device"},
    {346, u"The list is not valid: "},
    {347, u"Devices in the list: "},
    {348, u"Write the configuration image as it is into every device, so that all of them answer on one IP address? (No: each device keeps its own address.)"},
    {349, u"The device list could not be saved."},
    {350, u"Checking..."},
    // The About window's link to the user's guide in the program folder, and
    // the box when its file is not there (the path follows on its own line).
    {390, u"User's Guide"},
    {391, u"The user's guide is not in the program folder: unzip the whole QL-5120 zip file into one folder. "
          u"The guide's file is:"},

    // Communication parameters window.
    {400, u"Set Communication"},
    {401, u"Set Communication Setting"},
    {402, u"OK"},
    {403, u"Cancel"},
    {404, u" EtherNet/IP "},
    {405, u"IP ADDRESS"},
    {406, u"SUBNET Mask"},
    {407, u"GATEWAY"},
    {408, u"Port"},
    {409, u"Number Byte Input"},
    {410, u"Number Byte Output"},
    {443, u"Collapse"},
    {444, u"Expand"},
    {445, u"Error EtherNet/IP!! IP Address 1 must be between 0 and 255"},
    {446, u"Error EtherNet/IP!! IP Address 2 must be between 0 and 255"},
    {447, u"Error EtherNet/IP!! IP Address 3 must be between 0 and 255"},
    {448, u"Error EtherNet/IP!! IP Address 4 must be between 0 and 255"},
    {449, u"Error EtherNet/IP!! SUBNET Mask 1 must be between 0 and 255"},
    {450, u"Error EtherNet/IP!! SUBNET Mask 2 must be between 0 and 255"},
    {451, u"Error EtherNet/IP!! SUBNET Mask 3 must be between 0 and 255"},
    {452, u"Error EtherNet/IP!! SUBNET Mask 4 must be between 0 and 255"},
    {453, u"Error EtherNet/IP!! GATEWAY IP 1 must be between 0 and 255"},
    {454, u"Error EtherNet/IP!! GATEWAY IP 2 must be between 0 and 255"},
    {455, u"Error EtherNet/IP!! GATEWAY IP 3 must be between 0 and 255"},
    {456, u"Error EtherNet/IP!! GATEWAY IP 4 must be between 0 and 255"},
    {457, u"Error EtherNet/IP!! PORT must be equal to 44818"},
    {474, u"Do you want to exit without saving changes?"},
    {519, u" DMX "},
    {520, u"DMX"},
    {521, u"IN"},
    {522, u"OUT"},
    {523, u"Channel Number"},
    {524, u"Error DMX!! Channel Number must be between 24 and 496"},
    {534, u"Channel Start"},
    {535, u"Error DMX!! Channel Start must be between 1 and 512"},
    {536, u"Error DMX!! Channel Start plus Channel Number must be less or equal of 512"},

    // DMX default values window. 1407 and 1408 enclose a row number.
    {1400, u"DMX Default Value"},
    {1401, u"DMX Default Value"},
    {1402, u"OK"},
    {1403, u"Cancel"},
    {1404, u"Channel"},
    {1405, u"Default Value"},
    {1406, u"Mnemonic"},
    {1407, u"Error row "},
    {1408, u"!! Default Value must be between 0 and 255"},
    // The table's hint, a line per entry, and the question of Esc.
    {1409, u"Type, double-click or F2 to edit a cell."},
    {1410, u"Select cells, type a value and press Ctrl+Enter to set them all."},
    {1411, u"Ctrl+C, Ctrl+X, Ctrl+V: copy, cut, paste (also from a spreadsheet)."},
    {1412, u"Delete clears the selected cells; Ctrl+Z undoes the last change."},
    {1413, u"Do you want to exit without saving changes?"},
    // The hint's lines that follow the table options of Software Settings.
    {1424, u"Enter keeps the text and moves on to the next field."},
    {1425, u"Enter keeps the text and stays in the cell."},
    {1426, u"Double-click the right border of a column heading to fit the column to its texts."},

    // Update wizard. The window appends " QD-5120" to 1701.
    {1700, u"Update Firmware from Ethernet (UDP)"},
    {1701, u"Insert the IP Address of "},
    {1702, u"Check the Connection the device"},
    {1703, u"Ping"},
    {1704, u"Cancel"},
    {1705, u"Next"},
    {1706, u"Update Device Options"},
    {1707, u"Firmware"},
    {1708, u"Read Firmware when finish"},
    {1709, u"Configuration"},
    {1710, u"Read Configuration when finish"},
    {1711, u"Execute update firmware"},
    {1712, u"Device Found!"},
    {1713, u"Device Not Found!"},
    {1714, u"Error!!! Check the Ip Address"},
    {1715, u"Device not found in network"},
    // Shown while the check runs.
    {1726, u"Checking the connection..."},
};

// A table that would make Built_In_English pick the wrong text must not build.
constexpr bool Indexes_Rise_In_Range() {
  for (std::size_t I = 0; I < std::size(Texts); ++I) {
    if (Texts[I].Index < 0 || Texts[I].Index >= String_Table_Size)
      return false;
    if (I > 0 && Texts[I].Index <= Texts[I - 1].Index)
      return false;
  }
  return true;
}
static_assert(Indexes_Rise_In_Range(), "English texts: indexes must rise and lie in 0..2499");

}  // namespace

std::span<const TEnglish_Text> English_Texts() { return Texts; }
