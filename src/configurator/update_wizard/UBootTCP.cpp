#include "configurator/update_wizard/UBootTCP.h"

#include "common/job_file/Job_Elements.h"
#include "configurator/widgets/UTitle_Panel.h"
#include "configurator/state/Program_State.h"
#include "configurator/state/Prompt.h"
#include "configurator/widgets/UAddress_Boxes.h"
#include "configurator/widgets/UInput_Hold.h"
#include "configurator/widgets/ULb_Button.h"
#include "configurator/widgets/UWindow_Style.h"
#include "configurator/update_wizard/Device_Address.h"
#include "configurator/update_wizard/Ping_Check.h"
#include "configurator/update_wizard/Start_Program.h"

#include "common/text/File_Replace.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <array>
#include <initializer_list>

namespace {

using namespace BootTCP_Layout;

// Where FormShow puts page 1, and Next page 2.
constexpr int Prompt_Left = 16;
constexpr int IP_Address_Top = 75;
constexpr std::array<int, Address_Parts> Box_Left{35, 91, 147, 203};
constexpr int Box_Top = 97;
constexpr std::array<int, Address_Parts - 1> Dot_Left{83, 139, 195};
constexpr int Dot_Top = 105;
constexpr int L_Ping_Top = 136;
constexpr int Btn_Ping_Left = 35;
constexpr int Btn_Ping_Top = 155;
constexpr int LPing_Left = 151;
constexpr int LPing_Top = 163;
constexpr int Options_Top = 75;
constexpr int Write_Box_Left = 36;
constexpr int Read_Box_Left = 56;
constexpr int Firmware_Top = 96;
constexpr int Read_Firmware_Top = 119;
constexpr int Configuration_Top = 142;
constexpr int Read_Configuration_Top = 165;
constexpr int Update_Left = 16;
// The result line keeps this far from the window's right edge, and may take
// this much more height than the Ping button beside it, above and below.
constexpr int Result_Right_Margin = 8;
constexpr int Result_Spill = 4;

constexpr int Box_Width = 45;
constexpr int Box_Height = 21;
constexpr int Dot_Width = 5;
constexpr int Dot_Height = 13;
constexpr int Check_Box_Height = 17;
constexpr int Button_Height = 28;
constexpr int Button_Width = 112;
constexpr int Button_Gap = 8;
constexpr int Ping_Button_Width = 108;
// The device list's button, right of the last address box.
constexpr int Devices_Left = 258;
constexpr int Devices_Width = 84;
constexpr int Devices_Top = Box_Top + (Box_Height - Button_Height) / 2;
constexpr int Update_Button_Width = 200;

const QString Address_Box_Start = QStringLiteral("0");
// Follows entry 1701, which ends in a blank of its own.
const QString Device_Model = QStringLiteral(" QD-5120");
const QString Address_Separator = QStringLiteral(".");
// Beside the job: the devices of a run from the list, one a line.
const QString Device_List_Name = QStringLiteral("Uplinda_devices.txt");

// Lends the wizard's own echo client to a check of the Ping of all.
class TBorrowed_Echo : public Echo_Client {
public:
  explicit TBorrowed_Echo(Echo_Client &Echo_) : Echo(Echo_) {}
  std::optional<TEcho_Error> Send_Request(const QString &Target) override { return Echo.Send_Request(Target); }
  std::optional<QByteArray> Poll_Reply() override { return Echo.Poll_Reply(); }
  TName_Lookup Look_Up(const QString &Name) override { return Echo.Look_Up(Name); }

private:
  Echo_Client &Echo;
};

TLb_Button *Make_Button(TGlyph Glyph, QWidget *Parent, int Width) {
  auto *B = new TLb_Button(Glyph, Parent);
  B->resize(Width, Button_Height);
  // No button is a default: Enter in an address box must not start anything.
  B->setAutoDefault(false);
  B->setDefault(false);
  return B;
}

}  // namespace

TFBootTCP::TFBootTCP(TProgram_State &State_, Prompt &Ask_, Echo_Client &Echo_, Program_Launcher &Launcher_,
                     Clock &Time_, QWidget *Parent)
    : QDialog(Parent), State(State_), Ask(Ask_), Echo(Echo_), Launcher(Launcher_), Time(Time_) {
  Apply_Window_Style(this);
  Make_Fixed_Dialog(this);

  P_Title = Make_Title_Panel(this, L_SW_Code, L_SW_Desc);
  P_Title->setGeometry(0, 0, Client_Width, Title_Panel_Height);

  Create_Page_1();
  Create_Page_2();
  Create_Buttons();

  setFixedSize(Client_Width, Client_Height);
  for (QCheckBox *Box : {CB_Firmware, CB_Read_Firm, CB_Conf, CB_Read_Conf})
    Box->setChecked(true);
  Set_Lang();
  Show_Page_1();
}

void TFBootTCP::Create_Page_1() {
  L_IP_Address = Make_Label(this);
  std::array<QLineEdit *, Address_Parts> Boxes{};
  for (QLineEdit *&Box : Boxes) {
    Box = new QLineEdit(Address_Box_Start, this);
    Box->resize(Box_Width, Box_Height);
  }
  E_IP1 = Boxes[0];
  E_IP2 = Boxes[1];
  E_IP3 = Boxes[2];
  E_IP4 = Boxes[3];
  for (QLineEdit *Box : {E_IP1, E_IP2, E_IP3})
    Box->installEventFilter(this);
  // Installed after the "." handling above, so it sees a paste first.
  new TAddress_Boxes(Boxes);
  std::array<QLabel *, Address_Parts - 1> Dots{};
  for (QLabel *&Dot : Dots) {
    Dot = Make_Label(this);
    Dot->setText(Address_Separator);
    Dot->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    Dot->resize(Dot_Width, Dot_Height);
  }
  Label2 = Dots[0];
  Label3 = Dots[1];
  Label4 = Dots[2];

  L_Ping = Make_Label(this);
  Btn_Ping = Make_Button(TGlyph::Communication, this, Ping_Button_Width);
  connect(Btn_Ping, &QPushButton::clicked, this, [this] { LbButton1Click(); });
  LPing = Make_Label(this);
  Make_Bold(LPing);
  Btn_Devices = Make_Button(TGlyph::Communication, this, Devices_Width);
  Btn_Devices->setObjectName(QStringLiteral("Btn_Devices"));
  connect(Btn_Devices, &QPushButton::clicked, this, [this] { Open_Device_List(); });
}

void TFBootTCP::Create_Page_2() {
  L_Options = Make_Label(this);
  Make_Bold(L_Options);
  auto Box = [this](int Left) {
    auto *B = new QCheckBox(this);
    B->resize(Client_Width - Left - Prompt_Left, Check_Box_Height);
    return B;
  };
  CB_Firmware = Box(Write_Box_Left);
  CB_Read_Firm = Box(Read_Box_Left);
  CB_Conf = Box(Write_Box_Left);
  CB_Read_Conf = Box(Read_Box_Left);
}

void TFBootTCP::Create_Buttons() {
  P_Button = new QWidget(this);
  P_Button->setGeometry(0, Client_Height - Button_Panel_Height, Client_Width, Button_Panel_Height);
  const int Top = (Button_Panel_Height - Button_Height) / 2;
  Btn_Cancel = Make_Button(TGlyph::Cancel, P_Button, Button_Width);
  Btn_Cancel->move(Client_Width - 2 * (Button_Width + Button_Gap), Top);
  Btn_Next = Make_Button(TGlyph::OK, P_Button, Button_Width);
  Btn_Next->move(Client_Width - Button_Width - Button_Gap, Top);
  Btn_Update = Make_Button(TGlyph::Update, P_Button, Update_Button_Width);
  Btn_Update->move(Update_Left, Top);
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Btn_Next, &QPushButton::clicked, this, [this] { LbButton2Click(); });
  connect(Btn_Update, &QPushButton::clicked, this, [this] { LbButton4Click(); });
}

void TFBootTCP::Set_Lang() {
  const auto &S = State;
  setWindowTitle(S.Str(BootTCP_Str::Caption));
  Set_Description(L_SW_Desc, S.Str(BootTCP_Str::Caption), Client_Width);
  Show_IP_Prompt();
  Fit_Text(L_Ping, S.Str(BootTCP_Str::Check_Prompt),
           QRect(Prompt_Left, L_Ping_Top, Client_Width - 2 * Prompt_Left, Btn_Ping_Top - L_Ping_Top));
  Btn_Ping->setText(S.Str(BootTCP_Str::Ping));
  Btn_Devices->setText(S.Str(Device_List_Str::Devices_Button));
  Btn_Cancel->setText(S.Str(BootTCP_Str::Cancel));
  Btn_Next->setText(S.Str(BootTCP_Str::Next));
  Fit_Text(L_Options, S.Str(BootTCP_Str::Options),
           QRect(Prompt_Left, Options_Top, Client_Width - 2 * Prompt_Left, Firmware_Top - Options_Top));
  CB_Firmware->setText(S.Str(BootTCP_Str::Firmware));
  CB_Read_Firm->setText(S.Str(BootTCP_Str::Read_Firmware));
  CB_Conf->setText(S.Str(BootTCP_Str::Configuration));
  CB_Read_Conf->setText(S.Str(BootTCP_Str::Read_Configuration));
  for (QCheckBox *Box : {CB_Firmware, CB_Read_Firm, CB_Conf, CB_Read_Conf})
    Fit_Width(Box);
  Btn_Update->setText(S.Str(BootTCP_Str::Execute));
}

void TFBootTCP::Show_IP_Prompt() {
  Fit_Text(L_IP_Address, State.Str(BootTCP_Str::IP_Address) + Device_Model,
           QRect(Prompt_Left, IP_Address_Top, Client_Width - 2 * Prompt_Left, Box_Top - IP_Address_Top));
}

void TFBootTCP::Show_Page_1() {
  const std::array<QLineEdit *, Address_Parts> Boxes{E_IP1, E_IP2, E_IP3, E_IP4};
  for (int I = 0; I < Address_Parts; ++I)
    Boxes[I]->move(Box_Left[I], Box_Top);
  const std::array<QLabel *, Address_Parts - 1> Dots{Label2, Label3, Label4};
  for (int I = 0; I < Address_Parts - 1; ++I)
    Dots[I]->move(Dot_Left[I], Dot_Top);
  Btn_Ping->move(Btn_Ping_Left, Btn_Ping_Top);
  Btn_Devices->move(Devices_Left, Devices_Top);
  LPing->move(LPing_Left, LPing_Top);
  LPing->clear();
  LPing->setToolTip(QString());
  Show_Device_List_In_Use();

  for (QWidget *W : std::initializer_list<QWidget *>{L_IP_Address, E_IP1, E_IP2, E_IP3, E_IP4, Label2, Label3,
                                                      Label4, L_Ping, Btn_Ping, Btn_Devices, LPing, Btn_Cancel, Btn_Next})
    W->show();
  for (QWidget *W : std::initializer_list<QWidget *>{L_Options, CB_Firmware, CB_Read_Firm, CB_Conf,
                                                      CB_Read_Conf, Btn_Update})
    W->hide();
}

void TFBootTCP::FormShow() {
  Show_Page_1();
  if (!State.Last_IP_Address.isEmpty()) {
    const TIP_Parts Remembered = Valid_IP(State.Last_IP_Address);
    if (Remembered.Valid) {
      const std::array<QLineEdit *, Address_Parts> Boxes{E_IP1, E_IP2, E_IP3, E_IP4};
      for (int I = 0; I < Address_Parts; ++I)
        Boxes[I]->setText(Remembered.Parts[I]);
    }
  }
  Show_IP_Prompt();
  Esegui_Ping = false;
}

int TFBootTCP::Show_Modal() {
  FormShow();
  return Show_Dialog(this, TDialog_Place::On_Screen);
}

QString TFBootTCP::Address_Boxes() const {
  return Join_Address_Boxes(E_IP1->text(), E_IP2->text(), E_IP3->text(), E_IP4->text());
}

QString TFBootTCP::Job_File() const { return Join_Path(State.Program_Dir, Job_Element::File_Name); }

void TFBootTCP::LbButton1Click() {
  if (Check_Running)
    return;
  Check_Running = true;
  Esegui_Ping = false;
  ping_ = Ping_Reply::None;
  // The last result must not stand for this check; Ping and Next wait for
  // its end (a Next now could only refuse a device that is being found).
  Show_Result(State.Str(Ping_Str::Checking), Checking_Colour, QString());
  for (TLb_Button *B : {Btn_Ping, Btn_Next})
    B->setEnabled(false);
  // The window keeps painting and answering between the check's waits; once
  // it is closed the check has no one to report to.
  const TPing_Check_Result Result = Run_Ping_Check(Echo, Time, Address_Boxes(), [this] {
    QCoreApplication::processEvents();
    return isVisible();
  });
  Check_Running = false;
  for (TLb_Button *B : {Btn_Ping, Btn_Next})
    B->setEnabled(true);
  ping_ = Result.Last_Reply;
  if (Result.Outcome != TPing_Outcome::Abandoned)
    Show_Check(Result);
  else
    LPing->clear();
}

void TFBootTCP::Show_Result(const QString &Text, const TText_Colour &Colour, const QString &Hint) {
  QPalette Palette = LPing->palette();
  Palette.setColor(QPalette::WindowText, QColor(Colour.Red, Colour.Green, Colour.Blue));
  LPing->setPalette(Palette);
  // Beside the Ping button up to the window's edge; a longer text takes two
  // lines, centred on the button.
  Fit_Text(LPing, Text,
           QRect(LPing_Left, Btn_Ping_Top - Result_Spill, Client_Width - LPing_Left - Result_Right_Margin,
                 Button_Height + 2 * Result_Spill));
  if (!LPing->wordWrap())
    LPing->move(LPing_Left, LPing_Top);
  else
    LPing->move(LPing_Left, Btn_Ping_Top + (Button_Height - LPing->height()) / 2);
  LPing->setToolTip(Hint);
}

void TFBootTCP::Show_Check(const TPing_Check_Result &Result) {
  Esegui_Ping = Result.Outcome == TPing_Outcome::Device_Found;
  // Entry 1714 blames the address; the system's own words say what failed.
  // A name shows the address it was pinged at.
  Show_Result(State.Str(Ping_Outcome_Entry(Result.Outcome)), Ping_Outcome_Colour(Result.Outcome),
              Result.Error ? Result.Error->Text : Result.Resolved_Name);
  if (Result.Error && Result.Error->Kind == TEcho_Error::TKind::No_Permission)
    Ask.Information(Result.Error->Text);
}

void TFBootTCP::LbButton2Click() {
  // A list is checked device by device with its own Ping of all; a device
  // that does not answer then ends "Device Not Found" in Uplinda's table.
  if (!Esegui_Ping && Device_List.Devices.isEmpty()) {
    Ask.Error(State.Str(BootTCP_Str::Not_In_Network));
    return;
  }
  for (QWidget *W : std::initializer_list<QWidget *>{L_IP_Address, E_IP1, E_IP2, E_IP3, E_IP4, Label2, Label3,
                                                      Label4, L_Ping, Btn_Ping, Btn_Devices, LPing, Btn_Cancel,
                                                      Btn_Next})
    W->hide();
  CB_Firmware->move(Write_Box_Left, Firmware_Top);
  CB_Read_Firm->move(Read_Box_Left, Read_Firmware_Top);
  CB_Conf->move(Write_Box_Left, Configuration_Top);
  CB_Read_Conf->move(Read_Box_Left, Read_Configuration_Top);
  Btn_Update->move(Update_Left, Btn_Update->y());
  for (QWidget *W : std::initializer_list<QWidget *>{L_Options, CB_Firmware, CB_Read_Firm, CB_Conf,
                                                      CB_Read_Conf, Btn_Update})
    W->show();
  State.Last_IP_Address = Address_Boxes();
}

TSave_Result TFBootTCP::Compile_XML_Parameter() {
  TFenrik_Job Job;
  // With a device list the job names its first device; Uplinda runs it
  // against each.
  Job.IP_Address_Dev = Device_List.Devices.isEmpty() ? Address_Boxes() : Device_List.Devices.first();
  Job.CB_Firmware = CB_Firmware->isChecked();
  Job.CB_Read_Firm = CB_Read_Firm->isChecked();
  Job.CB_Conf = CB_Conf->isChecked();
  Job.CB_Read_Conf = CB_Read_Conf->isChecked();
  Job.Master_Dir = State.Master_Dir;
  Job.Active_Conf_Dir = State.Active_Conf_Dir;
  return Save_Job_File(Job_File(), Job);
}

void TFBootTCP::LbButton4Click() {
  if (!Device_List.Devices.isEmpty()) {
    Execute_Device_List();
    return;
  }
  const TSave_Result Saved = Compile_XML_Parameter();
  if (!Saved.Ok) {
    // Without its job the updater would run an older one, or none.
    Ask.Error(Saved.Error);
    return;
  }
  // Fenrik waits for the updater, as it always has; its windows paint
  // meanwhile (no ghost of the wizard over the main window) and take no
  // input. Whether it started, ended or is still running: the wizard stays.
  const TInput_Hold Hold;
  Start_Program(Launcher, Time, Updater_Program(State.Program_Dir), QStringList(), State.Program_Dir,
                [] { QCoreApplication::processEvents(); });
}

QString TFBootTCP::Device_List_File() const { return Join_Path(State.Program_Dir, Device_List_Name); }

void TFBootTCP::Open_Device_List() {
  TFDevice_List Dialog(State, Echo, New_Echo ? New_Echo : TEcho_Factory([this] {
    return std::unique_ptr<Echo_Client>(std::make_unique<TBorrowed_Echo>(Echo));
  }), Time, Device_List, this);
  Center_Over_Owner(&Dialog);
  if (Dialog.exec() == QDialog::Accepted)
    Device_List = Dialog.List();
  Show_Device_List_In_Use();
}

void TFBootTCP::Show_Device_List_In_Use() {
  if (Device_List.Devices.isEmpty()) {
    if (!Check_Running && LPing->text().startsWith(State.Str(Device_List_Str::In_The_List)))
      LPing->clear();
    return;
  }
  Show_Result(State.Str(Device_List_Str::In_The_List) + QString::number(Device_List.Devices.size()), Checking_Colour,
              Device_List.Devices.join(QStringLiteral(", ")));
}

void TFBootTCP::Execute_Device_List() {
  const TSave_Result Saved = Compile_XML_Parameter();
  if (!Saved.Ok) {
    Ask.Error(Saved.Error);
    return;
  }
  if (const TSave_Result List_Saved =
          Replace_File(Device_List_File(), (Device_List.Devices.join(u'\n') + u'\n').toUtf8());
      !List_Saved.Ok) {
    Ask.Error(State.Str(Device_List_Str::Not_Saved) + u'\n' + List_Saved.Error);
    return;
  }
  QStringList Arguments{QStringLiteral("--devices"), Device_List_File()};
  // The image holds the device's own address: each device keeps its own
  // unless the user wants the image as it is in every one (the box's
  // default answer, No, keeps them).
  if (CB_Conf->isChecked())
    Arguments << (Ask.Ask_Yes_No(State.Str(Device_List_Str::Same_Configuration_Question))
                      ? QStringLiteral("--same-configuration")
                      : QStringLiteral("--keep-addresses"));
  Arguments << Job_File();
  const TInput_Hold Hold;
  Start_Program(Launcher, Time, Updater_Program(State.Program_Dir), Arguments, State.Program_Dir,
                [] { QCoreApplication::processEvents(); });
}

bool TFBootTCP::eventFilter(QObject *Watched, QEvent *Event) {
  if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(Event)->text() == Address_Separator) {
    const std::array<QLineEdit *, Address_Parts> Boxes{E_IP1, E_IP2, E_IP3, E_IP4};
    for (int I = 0; I < Address_Parts - 1; ++I) {
      if (Watched != Boxes[I])
        continue;
      // "." moves on to the next part and is never typed here.
      QLineEdit *Next = Boxes[I + 1];
      if (Next->isVisible() && Next->isEnabled())
        Next->setFocus(Qt::TabFocusReason);
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}
