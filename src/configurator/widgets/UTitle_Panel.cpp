/*
 * Builds the shared pieces of a dialog as child widgets at fixed pixel positions, without layouts.
 * Make_Title_Panel and Make_Button_Bar hand the widgets they create back through reference
 * parameters; the caller keeps the description label and passes it to Set_Description or
 * Set_Description_Alarm, which differ only in colour. Show_Dialog computes the position afresh
 * before it enters the modal loop.
 */
#include "configurator/widgets/UTitle_Panel.h"

#include "configurator/state/Program_State.h"
#include "configurator/widgets/ULb_Button.h"
#include "configurator/widgets/UWindow_Style.h"

#include <QDialog>
#include <QLabel>
#include <QWidget>

QWidget *Make_Title_Panel(QWidget *Parent, QLabel *&L_SW_Code, QLabel *&L_SW_Desc) {
  auto *Panel = new QWidget(Parent);
  L_SW_Code = new QLabel(Software_Code, Panel);
  L_SW_Code->move(16, 8);
  Make_Code_Label(L_SW_Code);
  L_SW_Code->adjustSize();
  L_SW_Desc = new QLabel(Panel);
  L_SW_Desc->move(Description_Left, Description_Top);
  Make_Bold(L_SW_Desc);
  Make_Grey(L_SW_Desc);
  return Panel;
}

namespace {
const QColor Alarm_Red{255, 0, 0};

// The colour is set on each call, so a change between grey and red leaves nothing of the former
// state behind. For a Client_Width of 400 the box is 400 - 2 * 16 = 368 wide and 69 - 42 = 27
// high.
void Fit_Description(QLabel *L_SW_Desc, const QString &Text, int Client_Width, const QColor &Colour) {
  QPalette Palette = L_SW_Desc->palette();
  Palette.setColor(QPalette::WindowText, Colour);
  L_SW_Desc->setPalette(Palette);
  Fit_Text(L_SW_Desc, Text,
           QRect(Description_Left, Description_Top, Client_Width - 2 * Description_Left,
                 Title_Panel_Height - Description_Top));
}
}  // namespace

void Set_Description(QLabel *L_SW_Desc, const QString &Text, int Client_Width) {
  Fit_Description(L_SW_Desc, Text, Client_Width, Label_Grey);
}

void Set_Description_Alarm(QLabel *L_SW_Desc, const QString &Text, int Client_Width) {
  Fit_Description(L_SW_Desc, Text, Client_Width, Alarm_Red);
}

void Make_OK_Cancel(QWidget *Parent, TLb_Button *&Btn_OK, TLb_Button *&Btn_Cancel) {
  Btn_OK = new TLb_Button(TGlyph::OK, Parent);
  Btn_Cancel = new TLb_Button(TGlyph::Cancel, Parent);
  for (TLb_Button *B : {Btn_OK, Btn_Cancel})
    B->setAutoDefault(false);
}

QWidget *Make_Button_Bar(QWidget *Parent, int Width, int Height, TLb_Button *&Btn_OK,
                         TLb_Button *&Btn_Cancel) {
  constexpr int Gap = 8;
  auto *Bar = new QWidget(Parent);
  Bar->setGeometry(0, Height - Button_Panel_Height, Width, Button_Panel_Height);
  const int Top = (Button_Panel_Height - Dialog_Button_Height) / 2;
  Make_OK_Cancel(Bar, Btn_OK, Btn_Cancel);
  // With a Width of 400, OK starts at 400 - 2 * 120 = 160 and Cancel at 280, which leaves 8 pixels
  // between them and 8 at the right edge.
  Btn_OK->setGeometry(Width - 2 * (Dialog_Button_Width + Gap), Top, Dialog_Button_Width, Dialog_Button_Height);
  Btn_Cancel->setGeometry(Width - Dialog_Button_Width - Gap, Top, Dialog_Button_Width, Dialog_Button_Height);
  return Bar;
}

// Centring works from the size Dialog has now, so give it its final size before this call.
int Show_Dialog(QDialog *Dialog, TDialog_Place Place) {
  if (Place == TDialog_Place::Over_Owner)
    Center_Over_Owner(Dialog);
  else
    Center_On_Screen(Dialog);
  return Dialog->exec();
}
