#pragma once
// The title area that the dialogs share: the large code label and the
// description below it; and their bar of OK and Cancel at the bottom.
// (A widget unit, not a window: the U prefix marks a unit of the
// views, one that uses QtWidgets.)

class QLabel;
class QString;
class QWidget;
class TLb_Button;

constexpr int Title_Panel_Height = 69;
constexpr int Button_Panel_Height = 40;

// Makes the panel with L_SW_Code (showing Software_Code) and L_SW_Desc.
QWidget *Make_Title_Panel(QWidget *Parent, QLabel *&L_SW_Code, QLabel *&L_SW_Desc);
// Where L_SW_Desc stands, 16 pixels from the left.
constexpr int Description_Left = 16;
constexpr int Description_Top = 42;
// Shows Text in L_SW_Desc of a window Client_Width wide: on two lines or
// smaller when it is long, never past the title area.
void Set_Description(QLabel *L_SW_Desc, const QString &Text, int Client_Width);
// The same place in red, for what the window must tell while it is open (it
// shows the defaults of a file that could not be read); Set_Description
// gives the grey back.
void Set_Description_Alarm(QLabel *L_SW_Desc, const QString &Text, int Client_Width);

constexpr int Dialog_Button_Width = 112;
constexpr int Dialog_Button_Height = 28;

// The bottom bar of a dialog of Width x Height with OK and Cancel at its
// right; neither is a default button (Enter does not press OK).
QWidget *Make_Button_Bar(QWidget *Parent, int Width, int Height, TLb_Button *&Btn_OK,
                         TLb_Button *&Btn_Cancel);
