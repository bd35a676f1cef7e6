/*
 * Lets the user pick one of the folders under PROJECTS and leaves the choice in Name_Conf; making
 * it the active configuration is not done here. Show_Modal reads the folders anew through FormShow
 * before each run, so the list follows changes on disk. While the dialog is open, the list's row
 * signal keeps Name_Conf in step with the selection, and OK or a double click merely accepts.
 */
#include "configurator/configurations/UOpenConf.h"

#include "configurator/configurations/Configurations.h"
#include "configurator/widgets/UTitle_Panel.h"
#include "configurator/state/Program_State.h"
#include "configurator/widgets/ULb_Button.h"
#include "configurator/widgets/UWindow_Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {
constexpr int Client_Width = 377;
constexpr int Client_Height = 351;
constexpr int Margin = 16;
constexpr int Button_Width = 112;
constexpr int Button_Height = 28;
}  // namespace

TFOpenConf::TFOpenConf(TProgram_State &State_, QWidget *Parent) : QDialog(Parent), State(State_) {
  Apply_Window_Style(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  P_Title = Make_Title_Panel(this, L_SW_Code, L_SW_Desc);
  P_Title->setFixedHeight(Title_Panel_Height);
  Label1 = new QLabel(this);
  ListBox1 = new QListWidget(this);
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  // Row is -1 when the list has no current entry, and item(-1) would give a null pointer.
  // Name_Conf then keeps its old value, which is why FormShow clears it separately.
  connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int Row) {
    if (Row >= 0)
      Name_Conf = ListBox1->item(Row)->text();
  });

  P_Button = new QWidget(this);
  P_Button->setFixedHeight(Button_Panel_Height);
  Make_OK_Cancel(P_Button, Btn_OK, Btn_Cancel);
  for (TLb_Button *B : {Btn_OK, Btn_Cancel})
    B->setFixedSize(Button_Width, Button_Height);
  connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

  // The list follows all four edges; the buttons keep to the right.
  auto *Buttons = new QHBoxLayout(P_Button);
  Buttons->setContentsMargins(Margin, 0, 8, 0);
  Buttons->addStretch();
  Buttons->addWidget(Btn_OK);
  Buttons->addWidget(Btn_Cancel);
  auto *Middle = new QVBoxLayout;
  Middle->setContentsMargins(Margin, 0, Margin, 0);
  Middle->addWidget(Label1);
  Middle->addWidget(ListBox1, 1);
  auto *Whole = new QVBoxLayout(this);
  Whole->setContentsMargins(0, 0, 0, 0);
  Whole->setSpacing(4);
  Whole->addWidget(P_Title);
  Whole->addLayout(Middle, 1);
  Whole->addWidget(P_Button);

  // Only the starting size: the layouts above share out the space when the user resizes the
  // window.
  resize(Client_Width, Client_Height);
  Set_Lang();
}

void TFOpenConf::Set_Lang() {
  setWindowTitle(State.Str(Open_Conf_Str::Caption));
  Set_Description(L_SW_Desc, State.Str(Open_Conf_Str::Description), Client_Width);
  Label1->setText(State.Str(Open_Conf_Str::List_Label));
  Btn_OK->setText(State.Str(Open_Conf_Str::OK));
  Btn_Cancel->setText(State.Str(Open_Conf_Str::Cancel));
  ListBox1->setToolTip(State.Str(Open_Conf_Str::List_Hint));
  Btn_OK->setToolTip(State.Str(Open_Conf_Str::OK_Hint));
  Btn_Cancel->setToolTip(State.Str(Open_Conf_Str::Cancel_Hint));
}

void TFOpenConf::FormShow() {
  SL = Load_Existing_Configuration(State.Projects_Dir);
  ListBox1->clear();
  ListBox1->addItems(SL);
  // Cleared after the list is refilled, so no name from an earlier run survives. With no folders
  // it stays empty, even after OK.
  Name_Conf.clear();
  // Without an active configuration the name searched for is empty and matches no folder, so row 0
  // is preselected.
  const int Row = Preselect_Open_Conf(SL, Current_Conf_Folder(State));
  if (Row >= 0) {
    ListBox1->setCurrentRow(Row);
    // Set directly as well, because currentRowChanged is emitted only when the row really changes.
    Name_Conf = SL[Row];
  }
  ListBox1->setFocus();
}

int TFOpenConf::Show_Modal() {
  FormShow();
  return Show_Dialog(this, TDialog_Place::Over_Owner);
}
