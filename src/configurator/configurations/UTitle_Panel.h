#pragma once
// The title area that the configuration dialogs share: the large code label
// and the description below it.

class QLabel;
class QWidget;

constexpr int Title_Panel_Height = 69;
constexpr int Button_Panel_Height = 40;

// Makes the panel with L_SW_Code (showing Software_Code) and L_SW_Desc.
QWidget *Make_Title_Panel(QWidget *Parent, QLabel *&L_SW_Code, QLabel *&L_SW_Desc);
