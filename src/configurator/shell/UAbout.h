#pragma once
// The About window: fixed English texts that do not follow the language,
// and a link to the user's guide in docs/ of the program folder, in the user's
// language.

#include <QDialog>

class QLabel;
class Prompt;
class Url_Opener;
class TLb_Button;
class TLink_Label;
struct TProgram_State;

namespace About_Layout {
constexpr int Client_Width = 406;
constexpr int Client_Height = 148;
constexpr int Logo_Side = 81;
}  // namespace About_Layout

class TFAbout : public QDialog {
  Q_OBJECT
public:
  TFAbout(const TProgram_State &State, Prompt &Ask, Url_Opener &Links, QWidget *Parent);

  // Sets the value labels and the client size, then shows the window modally.
  int Show_Modal();
  // The part of Show_Modal before the window shows (the screenshots use it).
  void FormShow();

  QLabel *Image2;
  QLabel *Label1;
  QLabel *Label2;
  QLabel *Label3;
  QLabel *Label4;
  QLabel *Label6;
  QLabel *Label8;
  QLabel *Label9;
  QLabel *Label10;
  QLabel *Label12;
  TLink_Label *L_Guide;
  TLb_Button *LbButton1;

private:
  void Open_Home_Page();
  // The guide's HTML file in docs/; a box names it when it is not there.
  void Open_Guide();

  const TProgram_State &State;
  Prompt &Ask;
  Url_Opener &Links;
};
