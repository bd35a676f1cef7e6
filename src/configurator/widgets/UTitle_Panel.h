#pragma once
// The frame that Fenrik's dialogs share: the title area (the large code
// label and the description below it), the OK and Cancel pair and the bar
// that holds it at the bottom, and how a dialog is shown.
// (A widget unit, not a window: the U prefix marks a unit of the
// views, one that uses QtWidgets.)

class QDialog;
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

// The OK and Cancel pair in Parent, neither a default button (Enter does
// not press OK); the caller places them.
void Make_OK_Cancel(QWidget *Parent, TLb_Button *&Btn_OK, TLb_Button *&Btn_Cancel);

// The bottom bar of a dialog of Width x Height with OK and Cancel at its
// right.
QWidget *Make_Button_Bar(QWidget *Parent, int Width, int Height, TLb_Button *&Btn_OK,
                         TLb_Button *&Btn_Cancel);

// Where a dialog opens, at the same place on every showing: centred over
// the main window (New, Open, About) or on the screen (the others).
enum class TDialog_Place { Over_Owner, On_Screen };
// Shows Dialog modally at Place; the result of its exec().
int Show_Dialog(QDialog *Dialog, TDialog_Place Place);
