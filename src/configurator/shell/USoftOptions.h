#pragma once
// The software options window: the language (from the language files found,
// each with its flag), the internet and update options with a manual
// new-version check, and two table options. Created once with the main
// window; every showing starts again from the stored state. A confirmed
// language change applies at once to every window; OK keeps it, Cancel (or
// Esc, or the close box) gives every window its old language back, so that
// the windows never speak another language than Fenrik.xml names. The options
// themselves are stored only by OK.

#include "configurator/widgets/Lang_Window.h"

#include "configurator/shell/Version_Check.h"

#include <QDialog>
#include <QStringList>

#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;
class Prompt;
class Url_Opener;
class Version_Query;
class TLb_Button;
struct TProgram_State;

namespace Soft_Options_Layout {
constexpr int Client_Width = 509;
constexpr int Client_Height = 373;
constexpr int Flag_Side = 48;
}  // namespace Soft_Options_Layout

// String-table entries of the window. 319 and 320 belong to the page that is
// never shown.
namespace Soft_Options_Str {
constexpr int Caption = 300;
constexpr int Description = 301;
constexpr int Language_Page = 302;
constexpr int Connection_Page = 303;
constexpr int Selected_Language = 304;
constexpr int Page = 305;
constexpr int Page_Of = 306;
constexpr int Previous = 307;
constexpr int Next = 308;
constexpr int Enable_Internet = 309;
constexpr int Check_At_Start = 310;
constexpr int Check_Update = 311;
constexpr int OK = 312;
constexpr int Cancel = 313;
constexpr int New_Version = 314;
constexpr int No_Update = 315;
constexpr int Ask_Change_From = 316;
constexpr int Ask_Change_To = 317;
constexpr int Ask_Change_End = 318;
constexpr int Settings_Page = 321;
constexpr int Jump_Table = 322;
constexpr int Auto_Size = 323;
// The error box of a chosen language whose file cannot be read.
constexpr int Language_Not_Read = 324;
constexpr int No_Server = 334;  // the manual check found no server to ask
}  // namespace Soft_Options_Str

// The error box of a chosen language whose file cannot be read: entry 324,
// then Error (the file and the reason) on a line of its own.
QString Language_Not_Read_Text(const TProgram_State &State, const QString &Error);

class TFSoftOptions : public QDialog, public TLang_Window {
  Q_OBJECT
public:
  // Timer_Update is the main window's new-version timer, switched by OK;
  // Change_Language refreshes every window after a confirmed language change.
  TFSoftOptions(TProgram_State &State, Prompt &Ask, Url_Opener &Links, Version_Query &Query, QTimer &Timer_Update,
                std::function<void()> Change_Language, QWidget *Parent);

  void Set_Lang() override;
  // Starts a showing from the stored state (the part of Show_Modal before the
  // window shows; tests and the screenshots call it).
  void FormShow();
  // FormShow, then the window modally; OK only through Btn_OKClick.
  int Show_Modal();

  void Create_Lang_List();
  void Update_Lang_Page(int Num_Page);
  void Update_CheckBox();

  static constexpr int Slot_Count = 6;

  int Show_Page = 1;
  QStringList SL_Languages;
  QString Language_In_Use;

  QWidget *P_Title;
  QLabel *L_SW_Code;
  QLabel *L_SW_Desc;
  QTabWidget *PC_Options;

  QWidget *TS_Language;
  QLabel *L_Sel_Lang;
  std::array<QLabel *, Slot_Count> I_L{};  // I_L1 ... I_L6
  std::array<QLabel *, Slot_Count> L_L{};  // L_L1 ... L_L6
  QPushButton *Btn_Prev;
  QLabel *L_Page_Lang;
  QPushButton *Btn_Next;

  QWidget *TS_Con_Options;
  QCheckBox *CB_En_Con;
  QCheckBox *CB_Update;
  QPushButton *Btn_Check_Update;
  QLabel *LL_Check_Update;

  QWidget *TS_Soft_Settings;
  QCheckBox *CB_Soft_Set_Jump_Table;
  QCheckBox *CB_DoubleClick_Auto_Size;

  // Functions of other converters; hidden at creation and never shown.
  QWidget *TS_Other;

  QWidget *P_Button;
  TLb_Button *Btn_OK;
  TLb_Button *Btn_Cancel;

protected:
  void reject() override;

private:
  void Create_Language_Page();
  void Create_Connection_Page();
  void Create_Settings_Page();
  void Create_Buttons();
  // L_Sel_Lang and L_Page_Lang for Language_In_Use and Show_Page.
  void Show_Page_Texts();
  void Show_Flag(int Slot, const QString &Name);
  void Btn_PrevNextClick(QObject *Sender);
  // A click on a slot's picture or label (1 to 6).
  void I_LClick(int Slot);
  void Btn_Check_UpdateClick();
  void Show_Check_Result();
  void LL_Check_UpdateLinkClick(const QString &Link);
  void Btn_OKClick();

  TProgram_State &State;
  Prompt &Ask;
  Url_Opener &Links;
  Version_Query &Query;
  QTimer &Timer_Update;
  std::function<void()> Change_Language;
  // The result of the last manual check, shown again by Set_Lang.
  TVersion_Answer Last_Answer = TVersion_Answer::Not_Newer;
  // The texts in force when this showing began, for Cancel to give back; a
  // language chosen since then has replaced them.
  QStringList Table_At_Show;
  bool Language_Changed = false;
};
