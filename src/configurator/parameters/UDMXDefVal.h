#pragma once
// The DMX default values window: the 512 channels as a table, reloaded from
// the active configuration's file on every showing, checked and saved by OK.
//
// Editing works as in a spreadsheet: typing, a double click or F2 edits the
// current cell, Enter commits it (and moves on to the next field when the
// table option says so), Ctrl+Enter commits the typed text into every
// selected cell; Ctrl+C, Ctrl+X and Ctrl+V copy, cut and paste
// tab- and newline-separated blocks, Delete clears the selected cells, Ctrl+Z
// undoes the last edit, paste, fill or delete.

#include "configurator/widgets/Lang_Window.h"

#include <QDialog>

class QKeyEvent;
class QLabel;
class QTableView;
class Prompt;
class TDMX_Table_Model;
class TDMX_Cell_Delegate;
class TLb_Button;
struct TProgram_State;

namespace DMX_Layout {
constexpr int Client_Width = 475;
constexpr int Client_Height = 337;
constexpr int Title_Height = 69;
constexpr int Button_Bar_Height = 40;
constexpr int Button_Top = 6;
constexpr int Button_Width = 110;
constexpr int Button_Height = 28;
constexpr int OK_Left = 16;
constexpr int Cancel_Left = 134;
constexpr int Channel_Width = 100;
constexpr int Default_Value_Width = 100;
constexpr int Mnemonic_Width = 250;
constexpr int Row_Height = 22;
}  // namespace DMX_Layout

// String-table entries of the window beyond those of its file.
namespace DMX_Window_Str {
constexpr int First_Hint_Line = 1409;  // the table's hint: one entry per line
constexpr int Last_Hint_Line = 1412;
constexpr int Exit_Without_Saving = 1413;
// The hint's line on Enter, by the table option, and the one on a border's
// double click when that option is on.
constexpr int Enter_Jumps = 1424;
constexpr int Enter_Stays = 1425;
constexpr int Border_Fits = 1426;
}  // namespace DMX_Window_Str

class TFDMXDefVal : public QDialog, public TLang_Window {
  Q_OBJECT
public:
  TFDMXDefVal(TProgram_State &State, Prompt &Ask, QWidget *Parent);
  ~TFDMXDefVal() override;

  void Set_Lang() override;
  // Reloads the table from the file: defaults first, then whatever the file
  // holds; a file that cannot be parsed is reported and leaves the defaults.
  void FormShow();
  // FormShow, then the window modally, centred on the screen.
  int Show_Modal();

  TProgram_State &State;
  Prompt &Ask;

  QWidget *P_Title;
  QLabel *L_SW_Code;
  QLabel *L_SW_Desc;
  QTableView *ACG_DMX_Def_Val;
  // The fixed channel column at the table's left.
  QTableView *ACG_Channels;
  TDMX_Table_Model *Model;
  QWidget *P_Buttons;
  TLb_Button *Btn_OK;
  TLb_Button *Btn_Cancel;

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;
  void reject() override;

private:
  void Lay_Out();
  void Btn_OKClick();
  // Shows the error box for the first bad row and makes that cell current.
  bool Controllo_dati();
  bool Table_Key(const QKeyEvent &Key);
  void Copy_Selection();
  void Paste_Clipboard();
  void Fill_Selection(const QString &Text);
  void Enter_Key();
  void Column_Border_Double_Click(int Column);
  // The table's hint, for the table options in force.
  void Show_Table_Hint();

  TDMX_Cell_Delegate *Delegate;
  // The file could not be read at this showing: OK keeps a copy first.
  bool Damaged_File = false;
  // A cell changed since the table was loaded.
  bool Is_Change = false;
};
