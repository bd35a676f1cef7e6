#pragma once
// The configurator's main window: the column of numbered steps and the three
// tool buttons. It runs the start-up of the program state at its creation and
// saves the settings at every close.

#include "configurator/image/Image_Builder.h"
#include "configurator/widgets/Lang_Window.h"

#include <QWidget>

#include <vector>

class QLabel;
class QFrame;
class QTimer;
class Clock;
class Echo_Client;
class Program_Launcher;
class Prompt;
class Url_Opener;
class Version_Query;
class TFSoftOptions;
class TFAbout;
class TFNew_Project;
class TFOpenConf;
class TFParGen;
class TFDMXDefVal;
class TFBootTCP;
class TLb_Button;
class TLink_Label;
struct TProgram_State;

// Client-area geometry of the main window.
namespace Main_Layout {
constexpr int Client_Width = 694;
constexpr int Update_Button_Top = 244;
constexpr int Client_Height = Update_Button_Top + 152;
}  // namespace Main_Layout

// String-table entries of the main window.
namespace Main_Str {
constexpr int Begin = 0;
constexpr int Step_1 = 1;  // Step_1 + n - 1 is "Step n"
constexpr int No_Conf_Line_1 = 9;
constexpr int No_Conf_Line_2 = 10;
constexpr int Opened_Conf = 11;
constexpr int Info_Hint = 12;
constexpr int Options_Hint = 13;
constexpr int Close_Hint = 14;
constexpr int New_Caption = 15;
constexpr int Open_Caption = 16;
constexpr int Update_Caption = 17;
constexpr int Project_Not_Valid = 18;
constexpr int New_Version_Link = 19;
constexpr int Prm_Gen_Caption = 20;
constexpr int DMX_Caption = 28;
constexpr int New_Hint = 30;
constexpr int Open_Hint = 31;
constexpr int Prm_Gen_Hint = 32;
constexpr int Update_Hint = 33;
constexpr int DMX_Hint = 43;
constexpr int Settings_Not_Saved = 66;
constexpr int Image_Not_Written = 67;
constexpr int Go_On_With_Older_Image = 68;
constexpr int Go_On_Without_Image = 69;
// Update Device on settings never saved: the question, the steps it names
// follow it, then Go_On.
constexpr int Never_Saved = 83;
constexpr int Go_On = 84;
// At start, once: Fenrik may not write into its folder (which follows 85).
constexpr int Folder_Not_Writable = 85;
constexpr int Keep_Folder_Writable = 86;
}  // namespace Main_Str

// The outside world as the configurator's windows reach it; main.cpp passes
// the real ones, tests their doubles.
struct TFenrik_Seams {
  Prompt &Ask;
  Url_Opener &Links;
  Echo_Client &Echo;
  Program_Launcher &Launcher;
  Clock &Time;
  Version_Query &Query;
};

class TFFenrikeFirmWare : public QWidget, public TLang_Window {
  Q_OBJECT
public:
  TFFenrikeFirmWare(TProgram_State &State, const QString &Program_Dir, const TFenrik_Seams &Seams,
                    QWidget *Parent = nullptr);
  ~TFFenrikeFirmWare() override;

  void Set_Lang() override;
  // Set_Lang of this window, then of every window registered, in order.
  void Change_Language();
  // Windows created after this one, in the order Change_Language refreshes them.
  void Add_Lang_Window(TLang_Window *Window);
  // Shows the active configuration in the two labels of the frame.
  void Show_Conf_Labels();

  TProgram_State &State;
  Prompt &Ask;
  Url_Opener &Links;
  Version_Query &Query;

  QLabel *L_SW_Code;
  QLabel *L_SW_Desc;
  TLink_Label *LL_Update;
  QLabel *L_Begin;
  QLabel *L_Step_1;
  QLabel *L_Step_2;
  QLabel *L_Step_3;
  QLabel *L_Step_4;
  QFrame *Shape2;
  QLabel *L_Name_Conf;
  QLabel *L_Name_Conf_L2;
  TLink_Label *L_Home_Link;
  QFrame *Shape1;
  TLb_Button *Btn_Info;
  TLb_Button *Btn_Opz;
  TLb_Button *Btn_Close;
  TLb_Button *Btn_New;
  TLb_Button *Btn_Open;
  TLb_Button *Btn_Prm_Gen;
  TLb_Button *Btn_DMX_Default;
  TLb_Button *Btn_CreateBin;
  QTimer *Timer_Update;
  // The dialogs, created once with this window and kept for the whole run.
  TFAbout *FAbout;
  TFNew_Project *FNew_Project;
  TFOpenConf *FOpenConf;
  TFParGen *FParGen;
  TFDMXDefVal *FDMXDefVal;
  TFSoftOptions *FSoftOptions;
  TFBootTCP *FBootTCP;

protected:
  void closeEvent(QCloseEvent *Event) override;
  void showEvent(QShowEvent *Event) override;

private:
  void Lay_Out();
  void Btn_Click(QObject *Sender);
  void Create_New_Project();
  void Open_Project();
  void Update_Device();
  void L_Home_LinkClick();
  void Save_Setting_Reported();
  void Timer_UpdateTimer();
  void LL_UpdateLinkClick();
  void FormClose();

  std::vector<TLang_Window *> Lang_Windows;
  bool Centred_With_Frame = false;
  // Found at start: nothing can be saved beside Fenrik; told at the first
  // showing.
  bool Folder_Not_Writable = false;
  // The working copies of the image, reused by every Update Device.
  TImage_Builder Image_Builder;
};
