#pragma once
// The communication parameters window: the EtherNet/IP address settings and
// the DMX line settings of the active configuration. It reloads ParGen.xml on
// every showing, validates on OK, writes the file and closes. Created once and
// reused, so collapsed sections stay collapsed between openings.

#include "configurator/parameters/Par_Gen_File.h"
#include "configurator/widgets/Lang_Window.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Prompt;
class TLb_Button;
struct TProgram_State;

// Geometry of the window, in client pixels.
namespace ParGen_Layout {
constexpr int Client_Width = 312;
constexpr int Section_Left = 8;
constexpr int Section_Top = 70;
constexpr int Section_Width = 296;
constexpr int Section_Gap = 6;
constexpr int Collapsed_Height = 26;
constexpr int DMX_Expanded_Height = 125;
// Below the port field, the last one shown in the EtherNet/IP section.
constexpr int Port_Bottom_Margin = 15;
constexpr int Buttons_Gap = 13;
constexpr int Client_Bottom_Margin = 54;
constexpr int Button_Width = 112;
constexpr int Button_Height = 28;
constexpr int OK_Left = 71;
constexpr int Cancel_Left = 192;
constexpr int Toggle_Left = 280;
constexpr int Toggle_Top = 10;
constexpr int Toggle_Side = 11;
constexpr int Edit_Height = 21;
}  // namespace ParGen_Layout

// String-table entries of the window (the validation messages are in
// Par_Gen_Check_Str).
namespace ParGen_Str {
constexpr int Title = 400;
constexpr int Description = 401;
constexpr int OK_Caption = 402;
constexpr int Cancel_Caption = 403;
constexpr int EtherNetIP_Section = 404;
constexpr int IP_Address = 405;
constexpr int Subnet_Mask = 406;
constexpr int Gateway = 407;
constexpr int Port = 408;
constexpr int Number_Byte_Input = 409;
constexpr int Number_Byte_Output = 410;
constexpr int Collapse_Hint = 443;
constexpr int Expand_Hint = 444;
constexpr int Exit_Without_Saving = 474;
constexpr int DMX_Section = 519;
constexpr int DMX_Direction = 520;
constexpr int Direction_In = 521;
constexpr int Direction_Out = 522;
constexpr int Channel_Number = 523;
constexpr int Channel_Start = 534;
}  // namespace ParGen_Str

class TFParGen : public QDialog, public TLang_Window {
  Q_OBJECT
public:
  TFParGen(TProgram_State &State, Prompt &Ask, QWidget *Parent);

  void Set_Lang() override;
  // Loads Par_Gen_File into the fields (the part of Show_Modal before the
  // window shows; tests and the screenshots call it on its own).
  void FormShow();
  // FormShow, centre on the screen, then run modally; OK or Cancel.
  int Show_Modal();
  // Places the sections and the buttons and sizes the window to them.
  void Move_GroupBoxs();
  // Keeps the title bar reachable: a window above the screen moves to top 0.
  void FormActivate();

  bool Is_Change = false;
  // The file could not be read at this showing: OK keeps a copy first.
  bool Damaged_File = false;
  bool GB_EtherNetIP_Visible = true;
  bool GB_DMX_Visible = true;

  QLabel *L_SW_Code;
  QLabel *L_SW_Desc;

  QGroupBox *GB_EtherNetIP;
  QLabel *L_EtherNetIP_IP;
  QLineEdit *E_IP1;
  QLineEdit *E_IP2;
  QLineEdit *E_IP3;
  QLineEdit *E_IP4;
  QLabel *L_EtherNetIP_SM;
  QLineEdit *E_SM1;
  QLineEdit *E_SM2;
  QLineEdit *E_SM3;
  QLineEdit *E_SM4;
  QCheckBox *CB_EN_GAT;
  QLineEdit *E_GAT1;
  QLineEdit *E_GAT2;
  QLineEdit *E_GAT3;
  QLineEdit *E_GAT4;
  QLabel *L_EtherNetIP_Port;
  QLineEdit *E_PORT;
  QLabel *L_EtherNetIP_NumIn;
  QLineEdit *E_NB_Input;
  QLabel *L_EtherNetIP_NumOut;
  QLineEdit *E_NB_Output;
  QPushButton *Btn_EtherNetIP_Collapse;
  QPushButton *Btn_EtherNetIP_Expande;

  QGroupBox *GB_DMX;
  QLabel *L_DMX_DMX;
  QComboBox *CB_DMX_DMX;
  QLabel *L_DMX_Num_Channal;
  QLineEdit *E_DMX_Num_Channel;
  QLabel *L_DMX_Start_Channal;
  QLineEdit *E_DMX_Start_Channel;
  QPushButton *Btn_DMX_Collapse;
  QPushButton *Btn_DMX_Expande;

  TLb_Button *Btn_OK;
  TLb_Button *Btn_Cancel;

protected:
  bool event(QEvent *Event) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;
  void keyPressEvent(QKeyEvent *Event) override;

private:
  void Create_EtherNetIP();
  void Create_DMX();
  void Collapse_Expand_Creation();
  void Set_Tab_Order();
  void Btn_GB_Collapse(QGroupBox *Section);
  void Btn_GB_Expande(QGroupBox *Section);
  void Btn_OKClick();
  // The field a failed check of Controllo_Dati (its message entry) is about;
  // the focus goes there, its text selected, after the error box.
  QLineEdit *Field_At_Fault(int Failed_Check) const;
  void Focus_Field_At_Fault(int Failed_Check);
  void Btn_CancelClick();
  void On_Change();
  void Show_Texts(const TPar_Gen_Texts &Texts);
  TPar_Gen_Texts Field_Texts() const;

  TProgram_State &State;
  Prompt &Ask;
  // The twelve octet fields in the order the "." key walks them.
  std::array<QLineEdit *, 3 * Octet_Count> Octet_Fields{};
};
