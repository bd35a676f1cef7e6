#pragma once
// The new-configuration dialog: one name field; OK (or Enter in the field)
// creates the folder and makes it the active configuration.

#include "configurator/widgets/Lang_Window.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QWidget;
class Prompt;
class TLb_Button;
struct TProgram_State;

namespace New_Project_Str {
constexpr int Caption = 100;
constexpr int Description = 101;
constexpr int Name_Label = 102;
constexpr int OK = 103;
constexpr int Cancel = 104;
constexpr int Name_Hint = 108;
constexpr int OK_Hint = 109;
constexpr int Cancel_Hint = 110;
}  // namespace New_Project_Str

class TFNew_Project : public QDialog, public TLang_Window {
  Q_OBJECT
public:
  TFNew_Project(TProgram_State &State, Prompt &Ask, QWidget *Parent);

  void Set_Lang() override;
  // Empties the name field and gives it the focus.
  void FormShow();
  int Show_Modal();

  QWidget *P_Title;
  QLabel *L_SW_Code;
  QLabel *L_SW_Desc;
  QLabel *Label1;
  QLineEdit *E_New_Proj;
  QWidget *P_Button;
  TLb_Button *Btn_OK;
  TLb_Button *Btn_Cancel;

private:
  void Btn_OKClick();

  TProgram_State &State;
  Prompt &Ask;
};
