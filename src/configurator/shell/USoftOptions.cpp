/*
 * Builds the options dialog once and fills it from TProgram_State at each showing. FormShow copies
 * the stored language, string table and options in; ticks stay in the widgets until Btn_OKClick
 * writes them back. A language choice works the other way round: I_LClick replaces
 * State.String_Table at once, but State.Language_Name keeps the old name until OK, so reject can
 * undo the change with that name and Table_At_Show. Show_Page, SL_Languages and Language_In_Use
 * decide what the language page draws.
 */
#include "configurator/shell/USoftOptions.h"

#include "configurator/widgets/UTitle_Panel.h"
#include "configurator/shell/Language_List.h"
#include "configurator/state/Program_State.h"
#include "configurator/state/Prompt.h"
#include "configurator/widgets/ULb_Button.h"
#include "configurator/widgets/UWindow_Style.h"
#include "configurator/shell/Update_Timer.h"
#include "configurator/shell/Version_Check.h"

#include <QApplication>
#include <QCheckBox>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>

#include <initializer_list>

namespace {

using namespace Soft_Options_Layout;

constexpr int Pages_Left = 8;
constexpr int Pages_Top = Title_Panel_Height + 4;
// 509 - 2 * 8 = 493, which makes Page_Width 487.
constexpr int Pages_Width = Client_Width - 2 * Pages_Left;
constexpr int Pages_Height = Client_Height - Pages_Top - Button_Panel_Height - 2;
// Inside a page (the tab bar takes the rest of Pages_Height).
constexpr int Page_Width = Pages_Width - 6;
constexpr int Page_Margin = 12;
constexpr int Line_Height = 20;

constexpr int Selected_Top = 8;
// A slot is 48 + 8 + 160 = 216 wide, so the first column ends at 240, 12 short of the second, and
// the second ends at 468, inside the 487 of the page. Widening a label or flag means moving these.
constexpr int Slot_Column_Left[] = {24, 252};
// Rows are 52 apart for flags 48 high; the last ends at 184, 8 above the page buttons.
constexpr int Slot_Row_Top[] = {32, 84, 136};
constexpr int Slot_Label_Gap = 8;
constexpr int Slot_Label_Width = 160;
constexpr int Page_Buttons_Top = 192;
constexpr int Page_Button_Width = 100;
constexpr int Page_Button_Height = 26;

constexpr int Box_Indent = 40;
constexpr int Check_Button_Width = 240;
// Where the result of a manual check is shown, below the button.
const QRect Check_Result_Box(Box_Indent, 110, Page_Width - Box_Indent - Page_Margin, 3 * Line_Height);


// A flag is a small picture; a file much larger is none and is not decoded.
constexpr int Max_Flag_Picture_Side = 1024;

// The picture of Path fitted into a slot, or a null one when the file is not
// a picture that can be read.
QPixmap Read_Flag(const QString &Path) {
  QImageReader Reader(Path);
  // The size is asked for before the picture is decoded, so an oversized file costs no decoding. A
  // format that cannot tell its size gives an invalid one and counts as unreadable.
  const QSize Size = Reader.size();
  if (!Size.isValid() || Size.width() > Max_Flag_Picture_Side || Size.height() > Max_Flag_Picture_Side)
    return {};
  const QImage Image = Reader.read();
  if (Image.isNull())
    return {};
  // The proportions are kept: a 96 x 64 picture becomes 48 x 32, and the slot's centred alignment
  // places it.
  return QPixmap::fromImage(Image.scaled(Flag_Side, Flag_Side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace

QString Language_Not_Read_Text(const TProgram_State &State, const QString &Error) {
  return State.Str(Soft_Options_Str::Language_Not_Read) + QLatin1Char('\n') + Error;
}

TFSoftOptions::TFSoftOptions(TProgram_State &State_, Prompt &Ask_, Url_Opener &Links_, Version_Query &Query_,
                             QTimer &Timer_Update_, std::function<void()> Change_Language_, QWidget *Parent)
    : QDialog(Parent), State(State_), Ask(Ask_), Links(Links_), Query(Query_), Timer_Update(Timer_Update_),
      Change_Language(std::move(Change_Language_)) {
  Apply_Window_Style(this);
  Make_Fixed_Dialog(this);
  setFixedSize(Client_Width, Client_Height);

  P_Title = Make_Title_Panel(this, L_SW_Code, L_SW_Desc);
  P_Title->setGeometry(0, 0, Client_Width, Title_Panel_Height);

  PC_Options = new QTabWidget(this);
  PC_Options->setGeometry(Pages_Left, Pages_Top, Pages_Width, Pages_Height);
  Create_Language_Page();
  Create_Connection_Page();
  Create_Settings_Page();
  TS_Other = new QWidget;
  PC_Options->addTab(TS_Other, QString());
  // The tab is found by its widget, not by a fixed number, so adding or moving a page does not
  // hide the wrong one.
  PC_Options->setTabVisible(PC_Options->indexOf(TS_Other), false);
  Create_Buttons();

  // Must come last, since it writes to widgets of all the pages and the buttons. The language list
  // is still empty here, so Lang_Page is asked about 0 languages.
  Set_Lang();
}

void TFSoftOptions::Create_Language_Page() {
  TS_Language = new QWidget;
  PC_Options->addTab(TS_Language, QString());
  L_Sel_Lang = new QLabel(TS_Language);
  Make_Bold(L_Sel_Lang);

  // Slots fill the left column from top to bottom, then the right one: I = 4 gives column 1, row
  // 1, at 252, 84.
  for (int I = 0; I < Slot_Count; ++I) {
    const int Left = Slot_Column_Left[I / 3];
    const int Top = Slot_Row_Top[I % 3];
    I_L[I] = new QLabel(TS_Language);
    I_L[I]->setGeometry(Left, Top, Flag_Side, Flag_Side);
    I_L[I]->setAlignment(Qt::AlignCenter);
    L_L[I] = new QLabel(TS_Language);
    L_L[I]->setGeometry(Left + Flag_Side + Slot_Label_Gap, Top + (Flag_Side - Line_Height) / 2, Slot_Label_Width,
                        Line_Height);
    // A language name is a file name: shown as it is, never as markup.
    L_L[I]->setTextFormat(Qt::PlainText);
    for (QWidget *Control : {static_cast<QWidget *>(I_L[I]), static_cast<QWidget *>(L_L[I])})
      connect(new TClickable(Control), &TClickable::Clicked, this, [this, I] { I_LClick(I + 1); });
  }

  Btn_Prev = new QPushButton(TS_Language);
  Btn_Prev->setGeometry(Page_Margin, Page_Buttons_Top, Page_Button_Width, Page_Button_Height);
  Btn_Next = new QPushButton(TS_Language);
  Btn_Next->setGeometry(Page_Width - Page_Margin - Page_Button_Width, Page_Buttons_Top, Page_Button_Width,
                        Page_Button_Height);
  for (QPushButton *B : {Btn_Prev, Btn_Next}) {
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then turn
    // the page instead of reaching the OK button.
    B->setAutoDefault(false);
    connect(B, &QPushButton::clicked, this, [this, B] { Btn_PrevNextClick(B); });
  }
  L_Page_Lang = new QLabel(TS_Language);
  // 12 + 100 + 12 = 124 on both sides leaves the page number 487 - 248 = 239 between the two
  // buttons.
  const int Label_Left = Page_Margin + Page_Button_Width + Page_Margin;
  L_Page_Lang->setGeometry(Label_Left, Page_Buttons_Top, Page_Width - 2 * Label_Left, Page_Button_Height);
  L_Page_Lang->setAlignment(Qt::AlignCenter);
}

void TFSoftOptions::Create_Connection_Page() {
  TS_Con_Options = new QWidget;
  PC_Options->addTab(TS_Con_Options, QString());
  const int Box_Width = Page_Width - 2 * Page_Margin;
  CB_En_Con = new QCheckBox(TS_Con_Options);
  CB_En_Con->setGeometry(Page_Margin, 16, Box_Width, Line_Height);
  CB_Update = new QCheckBox(TS_Con_Options);
  CB_Update->setGeometry(Box_Indent, 44, Page_Width - Box_Indent - Page_Margin, Line_Height);
  Btn_Check_Update = new QPushButton(TS_Con_Options);
  Btn_Check_Update->setGeometry(Box_Indent, 74, Check_Button_Width, Page_Button_Height);
  Btn_Check_Update->setAutoDefault(false);
  connect(Btn_Check_Update, &QPushButton::clicked, this, &TFSoftOptions::Btn_Check_UpdateClick);
  LL_Check_Update = new QLabel(TS_Con_Options);
  // With external opening on, QLabel would open the link itself and not emit linkActivated, so the
  // click would bypass Links.
  LL_Check_Update->setOpenExternalLinks(false);
  LL_Check_Update->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  connect(LL_Check_Update, &QLabel::linkActivated, this, &TFSoftOptions::LL_Check_UpdateLinkClick);
  LL_Check_Update->hide();
  for (QCheckBox *Box : {CB_En_Con, CB_Update})
    connect(Box, &QCheckBox::toggled, this, &TFSoftOptions::Update_CheckBox);
}

void TFSoftOptions::Create_Settings_Page() {
  TS_Soft_Settings = new QWidget;
  PC_Options->addTab(TS_Soft_Settings, QString());
  const int Box_Width = Page_Width - 2 * Page_Margin;
  CB_Soft_Set_Jump_Table = new QCheckBox(TS_Soft_Settings);
  CB_Soft_Set_Jump_Table->setGeometry(Page_Margin, 16, Box_Width, Line_Height);
  CB_DoubleClick_Auto_Size = new QCheckBox(TS_Soft_Settings);
  CB_DoubleClick_Auto_Size->setGeometry(Page_Margin, 44, Box_Width, Line_Height);
  for (QCheckBox *Box : {CB_Soft_Set_Jump_Table, CB_DoubleClick_Auto_Size})
    connect(Box, &QCheckBox::toggled, this, &TFSoftOptions::Update_CheckBox);
}

void TFSoftOptions::Create_Buttons() {
  P_Button = Make_Button_Bar(this, Client_Width, Client_Height, Btn_OK, Btn_Cancel);
  connect(Btn_OK, &QPushButton::clicked, this, &TFSoftOptions::Btn_OKClick);
  // QDialog also sends Esc and the close box to the virtual reject, so the language is given back
  // there and not in a handler of this button.
  connect(Btn_Cancel, &QPushButton::clicked, this, &TFSoftOptions::reject);
}

void TFSoftOptions::Set_Lang() {
  using namespace Soft_Options_Str;
  setWindowTitle(State.Str(Caption));
  Set_Description(L_SW_Desc, State.Str(Description), Client_Width);
  PC_Options->setTabText(PC_Options->indexOf(TS_Language), State.Str(Language_Page));
  PC_Options->setTabText(PC_Options->indexOf(TS_Con_Options), State.Str(Connection_Page));
  PC_Options->setTabText(PC_Options->indexOf(TS_Soft_Settings), State.Str(Settings_Page));
  Btn_Prev->setText(State.Str(Previous));
  Btn_Next->setText(State.Str(Next));
  CB_En_Con->setText(State.Str(Enable_Internet));
  CB_Update->setText(State.Str(Check_At_Start));
  Btn_Check_Update->setText(State.Str(Check_Update));
  CB_Soft_Set_Jump_Table->setText(State.Str(Jump_Table));
  CB_DoubleClick_Auto_Size->setText(State.Str(Auto_Size));
  for (QWidget *Control : std::initializer_list<QWidget *>{Btn_Prev, Btn_Next, CB_En_Con, CB_Update, Btn_Check_Update,
                                                           CB_Soft_Set_Jump_Table, CB_DoubleClick_Auto_Size})
    Fit_Width(Control);
  Btn_OK->setText(State.Str(OK));
  Btn_Cancel->setText(State.Str(Cancel));
  // These two build their texts from the string table and current values, so they are run again in
  // the new language. Neither changes whether the check result is visible.
  Show_Page_Texts();
  Show_Check_Result();
}

void TFSoftOptions::FormShow() {
  Language_In_Use = State.Language_Name;
  // Has to be taken before the user can choose a language, because I_LClick overwrites
  // State.String_Table.
  Table_At_Show = State.String_Table;
  Language_Changed = false;
  Create_Lang_List();
  // setChecked emits toggled only on a real change. When the stored options equal what the boxes
  // already show, this call alone sets what is enabled.
  Update_CheckBox();
  LL_Check_Update->hide();
  PC_Options->setCurrentWidget(TS_Language);
  // Each box that changes runs Update_CheckBox through its signal.
  CB_En_Con->setChecked(State.Opt_Enable_Internet);
  CB_Update->setChecked(State.Opt_Enable_Update);
  CB_Soft_Set_Jump_Table->setChecked(State.Opt_Jump_Field_Tables);
  CB_DoubleClick_Auto_Size->setChecked(State.Opt_Double_Click_Auto_Size);
}

int TFSoftOptions::Show_Modal() {
  FormShow();
  return Show_Dialog(this, TDialog_Place::On_Screen);
}

void TFSoftOptions::Create_Lang_List() {
  // The :: picks the free function; without it the name would find this method itself.
  SL_Languages = ::Create_Lang_List(State.Language_Dir);
  Show_Page = 1;
  Update_Lang_Page(1);
}

void TFSoftOptions::Show_Page_Texts() {
  using namespace Soft_Options_Str;
  const TLang_Page Page = Lang_Page(static_cast<int>(SL_Languages.size()), Show_Page);
  Fit_Text(L_Sel_Lang, State.Str(Selected_Language) + Language_In_Use,
           QRect(Page_Margin, Selected_Top, Page_Width - 2 * Page_Margin, Slot_Row_Top[0] - Selected_Top));
  // The local Page hides the string number of the same name, hence the full qualification.
  L_Page_Lang->setText(State.Str(Soft_Options_Str::Page) + QString::number(Page.Number) + State.Str(Page_Of) +
                       QString::number(Page.Pages));
}

void TFSoftOptions::Update_Lang_Page(int Num_Page) {
  // Set before Show_Page_Texts, which takes the page from the member and not from the parameter.
  Show_Page = Num_Page;
  Show_Page_Texts();
  const TLang_Page Page = Lang_Page(static_cast<int>(SL_Languages.size()), Num_Page);
  Btn_Prev->setVisible(Page.Prev_Visible);
  Btn_Next->setVisible(Page.Next_Visible);
  for (int I = 0; I < Slot_Count; ++I) {
    const bool In_Use = I < Page.Slots;
    L_L[I]->setVisible(In_Use);
    if (!In_Use) {
      // Only unused slots have their picture hidden here; for the others Show_Flag decides, since
      // a language may have no flag.
      I_L[I]->hide();
      continue;
    }
    const QString Name = Lang_Name_Of(SL_Languages.at(Page.First + I));
    L_L[I]->setText(Name);
    Show_Flag(I, Name);
  }
}

void TFSoftOptions::Show_Flag(int Slot, const QString &Name) {
  // The first candidate that can be read wins. If none can, the old pixmap is cleared too, so the
  // slot does not keep the flag of the page shown before; the name remains clickable.
  for (const QString &Path : Flag_Picture_Candidates(State.Language_Dir, Name)) {
    const QPixmap Flag = Read_Flag(Path);
    if (!Flag.isNull()) {
      I_L[Slot]->setPixmap(Flag);
      I_L[Slot]->show();
      return;
    }
  }
  I_L[Slot]->clear();
  I_L[Slot]->hide();
}

void TFSoftOptions::Btn_PrevNextClick(QObject *Sender) {
  const int Pages = Lang_Page(static_cast<int>(SL_Languages.size()), Show_Page).Pages;
  if (Sender == Btn_Next)
    Show_Page = Lang_Page_After_Next(Show_Page, Pages);
  else
    Show_Page = Lang_Page_After_Prev(Show_Page);
  Update_Lang_Page(Show_Page);
}

void TFSoftOptions::I_LClick(int Slot) {
  using namespace Soft_Options_Str;
  // Both Show_Page and Slot count from 1, the list from 0: slot 1 of page 1 gives 0, and slot 3 of
  // page 2 gives Lang_Slots_Per_Page + 2.
  const qsizetype Index = qsizetype{Lang_Slots_Per_Page} * (Show_Page - 1) + Slot - 1;
  if (Index < 0 || Index >= SL_Languages.size())
    return;
  const QString Name = Lang_Name_Of(SL_Languages.at(Index));
  // Asked also for the language in use: the table is then read again.
  const QString Question =
      State.Str(Ask_Change_From) + Language_In_Use + State.Str(Ask_Change_To) + Name + State.Str(Ask_Change_End);
  if (!Ask.Ask_Yes_No(Question))
    return;
  // Set before the windows are refreshed, because Show_Page_Texts displays it. State.Language_Name
  // is left alone for reject to go back to.
  Language_In_Use = Name;
  // Read into a local table so that State.String_Table still holds the old texts for the error
  // box. After a failed read the change still goes ahead with what Table then holds.
  QStringList Table;
  const TLanguage_Read Read = Load_Chosen_Language(Table, State.Language_Dir, Name);
  // Said before the windows turn English, in the language the user reads now.
  if (!Read)
    Ask.Error(Language_Not_Read_Text(State, Read.Error));
  State.String_Table = std::move(Table);
  Language_Changed = true;
  // Without a callback only this window is refreshed.
  if (Change_Language)
    Change_Language();
  else
    Set_Lang();
  Update_Lang_Page(Show_Page);
}

// The button needs both ticks. With internet off and the start check ticked, the box is greyed but
// keeps its tick, and the button is greyed as well.
void TFSoftOptions::Update_CheckBox() {
  CB_Update->setEnabled(CB_En_Con->isChecked());
  Btn_Check_Update->setEnabled(CB_Update->isEnabled() && CB_Update->isChecked());
}

void TFSoftOptions::Btn_Check_UpdateClick() {
  // The query blocks the window until it answers or its limit passes.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Last_Answer = Ask_Version(Query, State.Maker_Site);
  // Override cursors are stacked, so each set needs exactly one restore.
  QApplication::restoreOverrideCursor();
  Show_Check_Result();
  LL_Check_Update->show();
}

void TFSoftOptions::Show_Check_Result() {
  using namespace Soft_Options_Str;
  // Before any check Last_Answer is Not_Newer, so the label then holds the No_Update text, hidden
  // until Btn_Check_UpdateClick shows it.
  if (Last_Answer == TVersion_Answer::Newer) {
    LL_Check_Update->setTextFormat(Qt::RichText);
    Fit_Text(LL_Check_Update,
             QStringLiteral("<a href=\"%1\">%2</a>")
                 .arg(Download_Url(State.Maker_Site).toHtmlEscaped(), State.Str(New_Version).toHtmlEscaped()),
             Check_Result_Box);
  } else {
    // An answer without a newer version, or none at all: the user must be
    // able to tell the two apart.
    LL_Check_Update->setTextFormat(Qt::PlainText);
    Fit_Text(LL_Check_Update, State.Str(Last_Answer == TVersion_Answer::No_Answer ? No_Server : No_Update),
             Check_Result_Box);
  }
}

void TFSoftOptions::LL_Check_UpdateLinkClick(const QString &Link) { Links.Open_Url(Link); }

void TFSoftOptions::reject() {
  if (Language_Changed) {
    // The table goes back before the refresh, since Set_Lang takes its texts from it. The check
    // boxes need no undoing: State was not touched, and the next FormShow sets them again.
    State.String_Table = Table_At_Show;
    Language_In_Use = State.Language_Name;
    Language_Changed = false;
    if (Change_Language)
      Change_Language();
    else
      Set_Lang();
  }
  QDialog::reject();
}

void TFSoftOptions::Btn_OKClick() {
  // Only the name is still to be stored; the matching string table has been in State since the
  // choice was confirmed.
  State.Language_Name = Language_In_Use;
  State.Opt_Enable_Internet = CB_En_Con->isChecked();
  // Stored as ticked also while the box is disabled.
  State.Opt_Enable_Update = CB_Update->isChecked();
  // Comes after both options are stored, because the wish for the timer is asked of State and not
  // of the boxes.
  Set_Update_Timer(Timer_Update, State.Update_Timer_Wanted());
  State.Opt_Jump_Field_Tables = CB_Soft_Set_Jump_Table->isChecked();
  State.Opt_Double_Click_Auto_Size = CB_DoubleClick_Auto_Size->isChecked();
  accept();
}
