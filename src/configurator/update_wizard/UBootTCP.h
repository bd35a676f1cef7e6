#pragma once
// The update wizard: page 1 takes the device's address and checks it with
// ping, page 2 chooses what to write; Execute writes Uplinda.xml beside Fenrik
// and runs the updater until it ends. Created once and shown modally by
// Update Device; every showing starts again on page 1.
// The name speaks of TCP as the converter's documentation does; no TCP is
// used: the check is an ICMP echo, and the updater it starts talks UDP.

#include "common/job_file/Job_Writer.h"
#include "configurator/update_wizard/UDevice_List.h"
#include "configurator/widgets/Lang_Window.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class Clock;
class Echo_Client;
class Program_Launcher;
class Prompt;
class TLb_Button;
struct TPing_Check_Result;
struct TText_Colour;
struct TProgram_State;

// Geometry of the window, in client pixels.
namespace BootTCP_Layout {
constexpr int Client_Width = 350;
constexpr int Client_Height = 233;
}  // namespace BootTCP_Layout

// String-table entries of the window (the check's outcomes are in Ping_Str).
namespace BootTCP_Str {
constexpr int Caption = 1700;  // also the description under the code
constexpr int IP_Address = 1701;
constexpr int Check_Prompt = 1702;
constexpr int Ping = 1703;
constexpr int Cancel = 1704;
constexpr int Next = 1705;
constexpr int Options = 1706;
constexpr int Firmware = 1707;
constexpr int Read_Firmware = 1708;
constexpr int Configuration = 1709;
constexpr int Read_Configuration = 1710;
constexpr int Execute = 1711;
constexpr int Not_In_Network = 1715;
}  // namespace BootTCP_Str

class TFBootTCP : public QDialog, public TLang_Window {
  Q_OBJECT
public:
  TFBootTCP(TProgram_State &State, Prompt &Ask, Echo_Client &Echo, Program_Launcher &Launcher, Clock &Time,
            QWidget *Parent);

  void Set_Lang() override;
  // Lays out page 1 and fills the address from Last_IP_Address (the part of
  // Show_Modal before the window shows; tests and the screenshots call it).
  void FormShow();
  // FormShow, centre on the screen, then run modally.
  int Show_Modal();

  // Writes the job for the address and the boxes shown now.
  TSave_Result Compile_XML_Parameter();
  // The job file, beside both programs.
  QString Job_File() const;

  // The device list beside the address boxes; Devices empty while the
  // wizard updates the one device of the boxes.
  TDevice_List_Text Device_List;
  // Gives each check of the list's Ping of all an echo client of its own;
  // unset, the checks take turns on the wizard's.
  TEcho_Factory New_Echo;
  // The list file beside the job, which Uplinda gets with --devices.
  QString Device_List_File() const;
  // Opens the device list (the click of Btn_Devices).
  void Open_Device_List();

  int ping_ = 0;             // how the latest request of the last check ended (Ping_Reply)
  bool Esegui_Ping = false;  // the last check found the device; Next needs it

  QWidget *P_Title;
  QLabel *L_SW_Code;
  QLabel *L_SW_Desc;
  QLabel *L_IP_Address;
  QLineEdit *E_IP1;
  QLineEdit *E_IP2;
  QLineEdit *E_IP3;
  QLineEdit *E_IP4;
  QLabel *Label2;
  QLabel *Label3;
  QLabel *Label4;
  QLabel *L_Ping;
  TLb_Button *Btn_Ping;
  TLb_Button *Btn_Devices;
  QLabel *LPing;
  QLabel *L_Options;
  QCheckBox *CB_Firmware;
  QCheckBox *CB_Read_Firm;
  QCheckBox *CB_Conf;
  QCheckBox *CB_Read_Conf;
  QWidget *P_Button;
  TLb_Button *Btn_Cancel;
  TLb_Button *Btn_Next;
  TLb_Button *Btn_Update;

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void Create_Page_1();
  void Create_Page_2();
  void Create_Buttons();
  // Places page 1 as every showing starts, page 2 hidden.
  void Show_Page_1();
  // Ping: runs the connection check.
  void LbButton1Click();
  // Next: on to page 2 after a successful check.
  void LbButton2Click();
  // Execute: writes the job and runs the updater.
  void LbButton4Click();
  void Show_Check(const TPing_Check_Result &Result);
  void Show_IP_Prompt();
  void Show_Result(const QString &Text, const TText_Colour &Colour, const QString &Hint);
  QString Address_Boxes() const;
  void Show_Device_List_In_Use();
  // Execute with a device list: the job and the list, then Uplinda with it.
  void Execute_Device_List();

  TProgram_State &State;
  Prompt &Ask;
  Echo_Client &Echo;
  Program_Launcher &Launcher;
  Clock &Time;
  // The check hands the window's messages on while it waits; a second click
  // on Ping then must not start a check inside the running one.
  bool Check_Running = false;
};
