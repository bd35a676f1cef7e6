/*
 * Asks for one name, passes it to Create_Configuration and stays open until that succeeds or the
 * user cancels. The constructor builds the widgets once; Show_Modal empties the field before each
 * run. A refusal changes nothing in State and is shown through Ask, while success has already made
 * the new configuration active when the dialog closes.
 */
#include "configurator/configurations/UNew_Project.h"

#include "configurator/configurations/Configurations.h"
#include "configurator/widgets/UTitle_Panel.h"
#include "configurator/state/Program_State.h"
#include "configurator/state/Prompt.h"
#include "configurator/widgets/ULb_Button.h"
#include "configurator/widgets/UWindow_Style.h"

#include <QLabel>
#include <QLineEdit>

namespace {
constexpr int Client_Width = 331;
constexpr int Client_Height = 162;
constexpr int Margin = 16;
constexpr int Label_Top = Title_Panel_Height + 6;
constexpr int Field_Top = Title_Panel_Height + 24;
}  // namespace

TFNew_Project::TFNew_Project(TProgram_State &State_, Prompt &Ask_, QWidget *Parent)
    : QDialog(Parent), State(State_), Ask(Ask_) {
  Apply_Window_Style(this);
  Make_Fixed_Dialog(this);
  setFixedSize(Client_Width, Client_Height);

  P_Title = Make_Title_Panel(this, L_SW_Code, L_SW_Desc);
  P_Title->setGeometry(0, 0, Client_Width, Title_Panel_Height);

  Label1 = new QLabel(this);
  Label1->move(Margin, Label_Top);
  E_New_Proj = new QLineEdit(this);
  E_New_Proj->setGeometry(Margin, Field_Top, Client_Width - 2 * Margin, 23);
  // Enter in the field is OK, and only there: the buttons are no defaults.
  connect(E_New_Proj, &QLineEdit::returnPressed, this, &TFNew_Project::Btn_OKClick);

  P_Button = Make_Button_Bar(this, Client_Width, Client_Height, Btn_OK, Btn_Cancel);
  connect(Btn_OK, &QPushButton::clicked, this, &TFNew_Project::Btn_OKClick);
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

  // Must come last: Set_Lang writes to the label, the field and both buttons, whose pointers hold
  // nothing usable until the lines above have set them.
  Set_Lang();
}

void TFNew_Project::Set_Lang() {
  setWindowTitle(State.Str(New_Project_Str::Caption));
  Set_Description(L_SW_Desc, State.Str(New_Project_Str::Description), Client_Width);
  // The label's box ends where the field begins: 24 - 6 = 18 pixels high and 331 - 2 * 16 = 299
  // wide.
  Fit_Text(Label1, State.Str(New_Project_Str::Name_Label),
           QRect(Margin, Label_Top, Client_Width - 2 * Margin, Field_Top - Label_Top));
  Btn_OK->setText(State.Str(New_Project_Str::OK));
  Btn_Cancel->setText(State.Str(New_Project_Str::Cancel));
  E_New_Proj->setToolTip(State.Str(New_Project_Str::Name_Hint));
  Btn_OK->setToolTip(State.Str(New_Project_Str::OK_Hint));
  Btn_Cancel->setToolTip(State.Str(New_Project_Str::Cancel_Hint));
}

void TFNew_Project::FormShow() {
  E_New_Proj->clear();
  E_New_Proj->setFocus();
}

int TFNew_Project::Show_Modal() {
  FormShow();
  return Show_Dialog(this, TDialog_Place::Over_Owner);
}

void TFNew_Project::Btn_OKClick() {
  // Not trimmed: "Stage " with a blank at its end is refused, not quietly turned into "Stage".
  const QString Name = E_New_Proj->text();
  const TCreate_Result Result = Create_Configuration(State, Name);
  if (Result != TCreate_Result::Created) {
    // The refusal says why: a blank or a control character cannot be seen
    // in the field, a name Windows reserves looks like any other.
    Ask.Error(Create_Refusal_Text(State, Result, Name));
    // The refused text stays in the field, so the user can correct it and press Enter again.
    E_New_Proj->setFocus(Qt::OtherFocusReason);
    return;
  }
  accept();
}
