#pragma once
// The open-configuration dialog: the list of configuration folders, the
// active one preselected.

#include "configurator/widgets/Lang_Window.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QWidget;
class TLb_Button;
struct TProgram_State;

namespace Open_Conf_Str {
constexpr int Caption = 200;
constexpr int Description = 201;
constexpr int List_Label = 202;
constexpr int OK = 203;
constexpr int Cancel = 204;
constexpr int List_Hint = 205;
constexpr int OK_Hint = 206;
constexpr int Cancel_Hint = 207;
}  // namespace Open_Conf_Str

class TFOpenConf : public QDialog, public TLang_Window {
  Q_OBJECT
public:
  TFOpenConf(TProgram_State &State, QWidget *Parent);

  void Set_Lang() override;
  // Lists the folders anew and preselects the active configuration.
  void FormShow();
  int Show_Modal();

  QWidget *P_Title;
  QLabel *L_SW_Code;
  QLabel *L_SW_Desc;
  QLabel *Label1;
  QListWidget *ListBox1;
  QWidget *P_Button;
  TLb_Button *Btn_OK;
  TLb_Button *Btn_Cancel;

  QStringList SL;     // configuration names found
  QString Name_Conf;  // the name chosen; empty when none

private:
  TProgram_State &State;
};
