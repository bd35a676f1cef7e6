#include "configurator/shell/UFenrikeFirmWare.h"

#include "configurator/configurations/UNew_Project.h"
#include "configurator/configurations/UOpenConf.h"
#include "configurator/parameters/UDMXDefVal.h"
#include "configurator/parameters/UParGen.h"
#include "configurator/update_wizard/UBootTCP.h"
#include "common/text/File_Replace.h"
#include "configurator/state/General_Error.h"
#include "configurator/state/Program_State.h"
#include "configurator/state/Prompt.h"
#include "configurator/state/Settings_File.h"
#include "configurator/shell/UAbout.h"
#include "configurator/widgets/ULb_Button.h"
#include "configurator/shell/USoftOptions.h"
#include "configurator/shell/Update_Timer.h"
#include "configurator/shell/Version_Check.h"
#include "configurator/widgets/UWindow_Style.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QTimer>

namespace {

const QString Main_Title = QStringLiteral("Brantel - Fenrik QL-5120 - DMX / EtherNet/IP ");

constexpr int Label_Left = 16;
constexpr int Tool_Button_Side = 50;
constexpr int Step_Button_Width = 170;
constexpr int Step_Button_Height = 36;
constexpr int Home_Link_Left = 565;
// Room for texts: the step labels end before the buttons, the configuration
// labels inside their frame.
constexpr int Step_Label_Width = 80 - Label_Left - 4;
constexpr int Conf_Label_Width = 80 + 348 - 87 - 4;
constexpr int Step_Label_Height = 36;
// The new-version link, from its place up to the Information button.
const QRect Update_Link_Box(208, 19, 516 - 8 - 208, 30);

}  // namespace

TFFenrikeFirmWare::TFFenrikeFirmWare(TProgram_State &State_, const QString &Program_Dir,
                                     const TFenrik_Seams &Seams, QWidget *Parent)
    : QWidget(Parent), State(State_), Ask(Seams.Ask), Links(Seams.Links), Query(Seams.Query) {
  Apply_Tooltip_Style();
  Lay_Out();
  Start_Up(State, Program_Dir);
  Folder_Not_Writable = !Can_Write_In(State.Program_Dir);

  Timer_Update = new QTimer(this);
  Timer_Update->setInterval(First_Update_Interval_Ms);
  Set_Update_Timer(*Timer_Update, State.Update_Timer_Wanted());
  connect(Timer_Update, &QTimer::timeout, this, &TFFenrikeFirmWare::Timer_UpdateTimer);

  setWindowTitle(Main_Title);
  L_SW_Code->setText(Software_Code);
  L_SW_Desc->setText(Software_Description);
  L_Home_Link->setText(State.Maker_Site.Web_Address);
  L_SW_Code->adjustSize();
  L_SW_Desc->adjustSize();
  L_Home_Link->adjustSize();

  // Created after the table is built: each dialog reads its texts now.
  FNew_Project = new TFNew_Project(State, Ask, this);
  FOpenConf = new TFOpenConf(State, this);
  FAbout = new TFAbout(State, Ask, Links, this);
  FParGen = new TFParGen(State, Ask, this);
  FSoftOptions = new TFSoftOptions(State, Ask, Links, Query, *Timer_Update,
                                   [this] { Change_Language(); }, this);
  FBootTCP = new TFBootTCP(State, Ask, Seams.Echo, Seams.Launcher, Seams.Time, this);
  FDMXDefVal = new TFDMXDefVal(State, Ask, this);
  Lang_Windows = {FBootTCP, FNew_Project, FOpenConf, FParGen, FSoftOptions, FDMXDefVal};
  Set_Lang();
  Center_On_Screen(this);
}

TFFenrikeFirmWare::~TFFenrikeFirmWare() = default;

void TFFenrikeFirmWare::Lay_Out() {
  Apply_Window_Style(this);
  // A fixed single border with only the close box: the steps have no use
  // for a minimized or maximized window.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(Main_Layout::Client_Width, Main_Layout::Client_Height);

  const auto Label = [this](int Left, int Top) { return Make_Label(this, Left, Top); };
  L_SW_Code = Label(Label_Left, 8);
  Make_Code_Label(L_SW_Code);
  L_SW_Desc = Label(Label_Left, 42);
  Make_Bold(L_SW_Desc);

  auto Tool = [this](TGlyph Glyph, int Left) {
    auto *B = new TLb_Button(Glyph, this);
    B->setGeometry(Left, 8, Tool_Button_Side, Tool_Button_Side);
    connect(B, &QPushButton::clicked, this, [this, B] { Btn_Click(B); });
    return B;
  };
  Btn_Info = Tool(TGlyph::Info, 516);
  Btn_Opz = Tool(TGlyph::Options, 574);
  Btn_Close = Tool(TGlyph::Close, 632);

  LL_Update = new TLink_Label(Link_Blue, true, this);
  LL_Update->move(208, 19);
  LL_Update->hide();  // shown when a newer version is found
  connect(LL_Update, &TLink_Label::Clicked, this, [this] { LL_UpdateLinkClick(); });

  L_Begin = Label(Label_Left, 84);
  Shape2 = new QFrame(this);
  Shape2->setGeometry(80, 70, 348, 36);
  Shape2->setStyleSheet(QStringLiteral("QFrame { border: 1px solid silver; }"));
  L_Name_Conf = Label(87, 75);
  L_Name_Conf_L2 = Label(87, 88);

  auto Step = [this](TGlyph Glyph, int Left, int Top) {
    auto *B = new TLb_Button(Glyph, this);
    B->setGeometry(Left, Top, Step_Button_Width, Step_Button_Height);
    connect(B, &QPushButton::clicked, this, [this, B] { Btn_Click(B); });
    return B;
  };
  L_Step_1 = Label(Label_Left, 128);
  Btn_New = Step(TGlyph::New, 80, 112);
  Btn_Open = Step(TGlyph::Open, 258, 112);
  L_Step_2 = Label(Label_Left, 172);
  Btn_Prm_Gen = Step(TGlyph::Communication, 80, 156);
  L_Step_3 = Label(Label_Left, 216);
  Btn_DMX_Default = Step(TGlyph::DMX, 80, 200);
  L_Step_4 = Label(Label_Left, 260);
  Btn_CreateBin = Step(TGlyph::Update, 80, Main_Layout::Update_Button_Top);

  L_Home_Link = new TLink_Label(Label_Grey, false, this);
  L_Home_Link->move(Home_Link_Left, 260);
  Make_Bold(L_Home_Link);
  connect(L_Home_Link, &TLink_Label::Clicked, this, [this] { L_Home_LinkClick(); });

  Shape1 = new QFrame(this);
  Shape1->setGeometry(10, Main_Layout::Update_Button_Top + 51, 674, 1);
  Shape1->setStyleSheet(QStringLiteral("QFrame { background: silver; border: none; }"));

  for (QLabel *L : {L_Begin, L_Step_1, L_Step_2, L_Step_3, L_Step_4})
    Make_Grey(L);
}

void TFFenrikeFirmWare::Set_Lang() {
  const auto &S = State;
  // Each step label keeps to the room left of its buttons.
  QLabel *Labels[] = {L_Begin, L_Step_1, L_Step_2, L_Step_3, L_Step_4};
  for (int I = 0; I < 5; ++I) {
    QLabel *L = Labels[I];
    Fit_Text(L, S.Str(I == 0 ? Main_Str::Begin : Main_Str::Step_1 + I - 1),
             QRect(L->pos(), QSize(Step_Label_Width, Step_Label_Height)));
  }
  Btn_Info->setToolTip(S.Str(Main_Str::Info_Hint));
  Btn_Opz->setToolTip(S.Str(Main_Str::Options_Hint));
  Btn_Close->setToolTip(S.Str(Main_Str::Close_Hint));
  Btn_New->setText(S.Str(Main_Str::New_Caption));
  Btn_New->setToolTip(S.Str(Main_Str::New_Hint));
  Btn_Open->setText(S.Str(Main_Str::Open_Caption));
  Btn_Open->setToolTip(S.Str(Main_Str::Open_Hint));
  Btn_Prm_Gen->setText(S.Str(Main_Str::Prm_Gen_Caption));
  Btn_Prm_Gen->setToolTip(S.Str(Main_Str::Prm_Gen_Hint));
  Btn_DMX_Default->setText(S.Str(Main_Str::DMX_Caption));
  Btn_DMX_Default->setToolTip(S.Str(Main_Str::DMX_Hint));
  Btn_CreateBin->setText(S.Str(Main_Str::Update_Caption));
  Btn_CreateBin->setToolTip(S.Str(Main_Str::Update_Hint));
  Fit_Text(LL_Update, S.Str(Main_Str::New_Version_Link), Update_Link_Box);
  Show_Conf_Labels();
}

void TFFenrikeFirmWare::Show_Conf_Labels() {
  const bool None = State.Active_Conf_Name.isEmpty();
  const QSize Line(Conf_Label_Width, L_Name_Conf_L2->y() - L_Name_Conf->y());
  Fit_Text(L_Name_Conf, State.Str(None ? Main_Str::No_Conf_Line_1 : Main_Str::Opened_Conf),
           QRect(L_Name_Conf->pos(), Line));
  // A name longer than the frame is the user's: cut short, whole in the tooltip.
  if (None)
    Fit_Text(L_Name_Conf_L2, State.Str(Main_Str::No_Conf_Line_2), QRect(L_Name_Conf_L2->pos(), Line));
  else
    Set_Elided_Text(L_Name_Conf_L2, State.Active_Conf_Name, Conf_Label_Width);
}

void TFFenrikeFirmWare::Change_Language() {
  Set_Lang();
  for (TLang_Window *W : Lang_Windows)
    W->Set_Lang();
}

void TFFenrikeFirmWare::Add_Lang_Window(TLang_Window *Window) { Lang_Windows.push_back(Window); }

void TFFenrikeFirmWare::Btn_Click(QObject *Sender) {
  Run_Handler(Ask, [&] {
    if (Sender == Btn_New) {
      Create_New_Project();
      return;
    }
    if (Sender == Btn_Open) {
      Open_Project();
      return;
    }
    if (Sender == Btn_Close) {
      close();
      return;
    }
    if (Sender == Btn_Info) {
      FAbout->Show_Modal();
      return;
    }
    if (Sender == Btn_Opz) {
      if (FSoftOptions->Show_Modal() == QDialog::Accepted) {
        Save_Setting_Reported();
        Set_Update_Timer(*Timer_Update, State.Update_Timer_Wanted());
      }
      return;
    }
    const bool Needs_Conf =
        Sender == Btn_Prm_Gen || Sender == Btn_DMX_Default || Sender == Btn_CreateBin;
    if (Needs_Conf && !State.Is_Conf_Active()) {
      Ask.Error(State.Str(Main_Str::Project_Not_Valid));
      return;
    }
    if (Sender == Btn_Prm_Gen)
      FParGen->Show_Modal();
    else if (Sender == Btn_DMX_Default)
      FDMXDefVal->Show_Modal();
    else if (Sender == Btn_CreateBin)
      Update_Device();
  });
}

void TFFenrikeFirmWare::Create_New_Project() {
  // The dialog has made the new configuration active when it returns OK.
  if (FNew_Project->Show_Modal() == QDialog::Accepted)
    Show_Conf_Labels();
}

void TFFenrikeFirmWare::Open_Project() {
  if (FOpenConf->Show_Modal() != QDialog::Accepted)
    return;
  Activate_Conf(State, FOpenConf->Name_Conf);
  Set_Files(State);
  Show_Conf_Labels();
}

void TFFenrikeFirmWare::Update_Device() {
  // Settings never saved would go to the device as built-in values without
  // a word: the user says whether that is meant, naming the steps.
  const TUnsaved_Files Unsaved = Unsaved_Files(State.Files);
  if (Unsaved.Any()) {
    QString Question = State.Str(Main_Str::Never_Saved);
    if (Unsaved.Parameters)
      Question += QStringLiteral("\n- ") + State.Str(Main_Str::Prm_Gen_Caption);
    if (Unsaved.DMX_Values)
      Question += QStringLiteral("\n- ") + State.Str(Main_Str::DMX_Caption);
    if (!Ask.Ask_Yes_No(Question + u'\n' + State.Str(Main_Str::Go_On)))
      return;
  }
  const TImage_Result Image = Build_And_Write_Image(Image_Builder, State.Files);
  // A file that cannot be parsed ends Update Device here.
  if (!Image.Built)
    throw TFenrik_Error(State.Str(Main_Str::Image_Not_Written) + QStringLiteral("\n\n") + Image.Error);
  if (!Image.Written) {
    // The device would get the older image (or none) while the user believes
    // today's parameters are written: say so, and go on only when asked to.
    Ask.Error(State.Str(Main_Str::Image_Not_Written) + QLatin1Char('\n') + Image.Error);
    const bool Older_Exists = QFileInfo(State.Files.Bank_File).isFile();
    if (!Ask.Ask_Yes_No(State.Str(Older_Exists ? Main_Str::Go_On_With_Older_Image : Main_Str::Go_On_Without_Image)))
      return;
  }
  FBootTCP->Show_Modal();
}

void TFFenrikeFirmWare::L_Home_LinkClick() { Links.Open_Url(Home_Page_Url(State)); }

void TFFenrikeFirmWare::Save_Setting_Reported() {
  const TSave_Result Saved = Save_Setting(State);
  if (!Saved.Ok)
    Ask.Error(State.Str(Main_Str::Settings_Not_Saved) + QLatin1Char('\n') + Saved.Error);
}

void TFFenrikeFirmWare::FormClose() { Save_Setting_Reported(); }

void TFFenrikeFirmWare::Timer_UpdateTimer() {
  // The link's text is entry 19, set by Set_Lang; a tick only shows or hides it.
  LL_Update->setVisible(Timer_Update_Tick(*Timer_Update, Query, State.Maker_Site));
}

void TFFenrikeFirmWare::LL_UpdateLinkClick() { Links.Open_Url(Download_Url(State.Maker_Site)); }

void TFFenrikeFirmWare::showEvent(QShowEvent *Event) {
  QWidget::showEvent(Event);
  // The frame is known once the window is shown: centre it again with it.
  if (!Centred_With_Frame && !Event->spontaneous()) {
    Centred_With_Frame = true;
    Center_On_Screen(this);
    // Once, over the window just shown: every save would fail, and New
    // Configuration would seem to blame the name.
    if (Folder_Not_Writable)
      QTimer::singleShot(0, this, [this] {
        Ask.Error(State.Str(Main_Str::Folder_Not_Writable) + u'\n' + Native_Path(State.Program_Dir) + u'\n' +
                  State.Str(Main_Str::Keep_Folder_Writable));
      });
  }
}

void TFFenrikeFirmWare::closeEvent(QCloseEvent *Event) {
  FormClose();
  Event->accept();
}
