#pragma once
// The wizard's device list: addresses and ranges ("192.168.2.10-59"), one a
// line, pasted or typed, checked by the address rule the updater reads them
// with, and a Ping of all that shows found or not found per device (a few
// checks at once, each with the wizard's own limits). Use List hands the
// list to the wizard; One Device gives it up.

#include "configurator/update_wizard/Ping_Check.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QTableWidget;
class Clock;
class TLb_Button;
struct TProgram_State;

namespace Device_List_Str {
constexpr int Devices_Button = 340;  // the wizard's button beside the address
constexpr int Caption = 341;
constexpr int Prompt = 342;
constexpr int Ping_All = 343;
constexpr int Use_List = 344;
constexpr int One_Device = 345;
constexpr int Not_Valid = 346;   // followed by the rule's sentence
constexpr int In_The_List = 347; // followed by the count
constexpr int Same_Configuration_Question = 348;  // No, the default: each keeps its own address
constexpr int Not_Saved = 349;   // followed by the system's reason
constexpr int Checking = 350;
}  // namespace Device_List_Str

namespace Device_List_Layout {
constexpr int Client_Width = 520;
constexpr int Client_Height = 320;
}  // namespace Device_List_Layout

// The list as the wizard keeps it: what was typed, and the devices it gives.
struct TDevice_List_Text {
  QString Text;
  QStringList Devices;  // empty: the list is not in use
};

class TFDevice_List : public QDialog {
  Q_OBJECT
public:
  // Resolver looks up the names of the list (the wizard's echo client);
  // New_Echo gives each check of the Ping of all a client of its own.
  TFDevice_List(const TProgram_State &State, Host_Resolver &Resolver, TEcho_Factory New_Echo, Clock &Time,
                const TDevice_List_Text &Start, QWidget *Parent);

  void Set_Lang();
  // The list as the dialog leaves it (after Use List or One Device).
  const TDevice_List_Text &List() const { return Chosen; }
  // The devices the text gives now; empty with the reason shown when none.
  QStringList Checked_Devices();
  // Ping of all over the devices of the text.
  void Ping_All();

  QLabel *L_Prompt;
  QPlainTextEdit *M_Devices;
  QTableWidget *T_Found;
  QLabel *L_List_Error;
  TLb_Button *Btn_Ping_All;
  TLb_Button *Btn_Use_List;
  TLb_Button *Btn_One_Device;
  TLb_Button *Btn_Cancel;

private:
  void Show_Devices(const QStringList &Devices);

  const TProgram_State &State;
  Host_Resolver &Resolver;
  TEcho_Factory New_Echo;
  Clock &Time;
  TDevice_List_Text Chosen;
  bool Check_Running = false;
};
