/*
 * Lets the user type a list of devices, turns the text into checked addresses, pings them and
 * hands the list back as Chosen. Ping_All and the Use List handler both start at Checked_Devices,
 * which parses the text anew, so neither works on an older reading of it. The ping run handles
 * window messages while it waits; Check_Running keeps a second run from starting inside it and the
 * results table from being cleared under it. Chosen starts as the caller's list and changes only
 * in the Use List and One Device handlers, so after Cancel it is still the starting list.
 */
#include "configurator/update_wizard/UDevice_List.h"

#include "common/text/Device_List_Text.h"
#include "configurator/state/Program_State.h"
#include "configurator/update_wizard/UBootTCP.h"
#include "configurator/widgets/ULb_Button.h"
#include "configurator/widgets/UWindow_Style.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>

namespace {

using namespace Device_List_Layout;

constexpr int Margin = 16;
constexpr int Prompt_Top = 10;
constexpr int Prompt_Height = 20;
constexpr int List_Top = 32;
constexpr int List_Width = 200;
constexpr int List_Height = 206;
// 16 + 200 + 8 = 224, which leaves the table 520 - 224 - 16 = 280 pixels.
constexpr int Found_Left = Margin + List_Width + 8;
// 32 + 206 + 4 = 242; with its height of 34 the error ends at 276, just above the buttons at 280.
constexpr int Error_Top = List_Top + List_Height + 4;
constexpr int Error_Height = 34;
constexpr int Button_Top = 280;
constexpr int Button_Height = 28;
// Four buttons and three gaps take 4 * 116 + 3 * 8 = 488 pixels, which fills 520 less both margins
// exactly; a fifth button or a wider one needs a wider window.
constexpr int Button_Width = 116;
constexpr int Button_Gap = 8;
constexpr int Device_Column_Width = 110;

TLb_Button *Make_Button(TGlyph Glyph, QWidget *Parent, int Index) {
  auto *B = new TLb_Button(Glyph, Parent);
  B->setGeometry(Margin + Index * (Button_Width + Button_Gap), Button_Top, Button_Width, Button_Height);
  // Push buttons in a QDialog are auto-default, so Enter pressed elsewhere could trigger one of
  // them; with both flags off only the focused button reacts.
  B->setAutoDefault(false);
  B->setDefault(false);
  return B;
}

}  // namespace

TFDevice_List::TFDevice_List(const TProgram_State &State_, Host_Resolver &Resolver_, TEcho_Factory New_Echo_,
                             Clock &Time_, const TDevice_List_Text &Start, QWidget *Parent)
    : QDialog(Parent), State(State_), Resolver(Resolver_), New_Echo(std::move(New_Echo_)), Time(Time_),
      Chosen(Start) {
  setObjectName(QStringLiteral("FDevice_List"));
  Apply_Window_Style(this);
  Make_Fixed_Dialog(this);
  setFixedSize(Client_Width, Client_Height);

  L_Prompt = new QLabel(this);
  M_Devices = new QPlainTextEdit(Start.Text, this);
  M_Devices->setObjectName(QStringLiteral("M_Devices"));
  M_Devices->setGeometry(Margin, List_Top, List_Width, List_Height);
  M_Devices->setLineWrapMode(QPlainTextEdit::NoWrap);
  T_Found = new QTableWidget(0, 2, this);
  T_Found->setObjectName(QStringLiteral("T_Found"));
  T_Found->setGeometry(Found_Left, List_Top, Client_Width - Found_Left - Margin, List_Height);
  T_Found->horizontalHeader()->hide();
  T_Found->verticalHeader()->hide();
  T_Found->setEditTriggers(QAbstractItemView::NoEditTriggers);
  T_Found->setColumnWidth(0, Device_Column_Width);
  T_Found->horizontalHeader()->setStretchLastSection(true);
  L_List_Error = new QLabel(this);
  L_List_Error->setObjectName(QStringLiteral("L_List_Error"));
  QPalette Red = L_List_Error->palette();
  Red.setColor(QPalette::WindowText, QColor(Failed_Colour.Red, Failed_Colour.Green, Failed_Colour.Blue));
  L_List_Error->setPalette(Red);

  Btn_Ping_All = Make_Button(TGlyph::Communication, this, 0);
  Btn_Use_List = Make_Button(TGlyph::OK, this, 1);
  Btn_One_Device = Make_Button(TGlyph::Close, this, 2);
  Btn_Cancel = Make_Button(TGlyph::Cancel, this, 3);
  connect(Btn_Ping_All, &QPushButton::clicked, this, [this] { Ping_All(); });
  connect(Btn_Use_List, &QPushButton::clicked, this, [this] {
    const QStringList Devices = Checked_Devices();
    // Empty means the text gave no devices; the dialog stays open so that it can be corrected.
    if (Devices.isEmpty())
      return;
    Chosen = {M_Devices->toPlainText(), Devices};
    accept();
  });
  connect(Btn_One_Device, &QPushButton::clicked, this, [this] {
    // The text is kept though the list is given up, and it is not checked here; the empty device
    // list is what marks it as not in use.
    Chosen = {M_Devices->toPlainText(), {}};
    accept();
  });
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  // A change of the text makes the last Ping of all stale.
  connect(M_Devices, &QPlainTextEdit::textChanged, this, [this] {
    // During a run the rows must stay, because results are written to them by index.
    if (!Check_Running)
      T_Found->setRowCount(0);
  });
  // Comes last, since it writes to the label and the buttons created above.
  Set_Lang();
}

void TFDevice_List::Set_Lang() {
  setWindowTitle(State.Str(Device_List_Str::Caption));
  Fit_Text(L_Prompt, State.Str(Device_List_Str::Prompt),
           QRect(Margin, Prompt_Top, Client_Width - 2 * Margin, Prompt_Height));
  Btn_Ping_All->setText(State.Str(Device_List_Str::Ping_All));
  Btn_Use_List->setText(State.Str(Device_List_Str::Use_List));
  Btn_One_Device->setText(State.Str(Device_List_Str::One_Device));
  Btn_Cancel->setText(State.Str(BootTCP_Str::Cancel));
}

// Names in the text are looked up through Resolver while parsing. A refused text shows its reason
// and gives an empty list, which both callers take as the sign to stop.
QStringList TFDevice_List::Checked_Devices() {
  QString Error;
  const std::optional<QStringList> Devices = Parse_Device_List(
      M_Devices->toPlainText(), [this](const QString &Entry) { return Resolve_Device_Host(Entry, Resolver); },
      Error);
  if (!Devices) {
    Fit_Text(L_List_Error, State.Str(Device_List_Str::Not_Valid) + Error,
             QRect(Margin, Error_Top, Client_Width - 2 * Margin, Error_Height));
    L_List_Error->show();
    return {};
  }
  // A reason left from an earlier attempt must not stand beside a list that now parses.
  L_List_Error->hide();
  return *Devices;
}

void TFDevice_List::Show_Devices(const QStringList &Devices) {
  T_Found->setRowCount(int(Devices.size()));
  for (int I = 0; I < Devices.size(); ++I) {
    T_Found->setItem(I, 0, new QTableWidgetItem(Devices[I]));
    T_Found->setItem(I, 1, new QTableWidgetItem(State.Str(Device_List_Str::Checking)));
  }
}

void TFDevice_List::Ping_All() {
  if (Check_Running)
    return;
  const QStringList Devices = Checked_Devices();
  if (Devices.isEmpty())
    return;
  Check_Running = true;
  Show_Devices(Devices);
  // Btn_Cancel stays enabled, so the user can leave during a run.
  for (TLb_Button *B : {Btn_Ping_All, Btn_Use_List, Btn_One_Device})
    B->setEnabled(false);
  M_Devices->setReadOnly(true);
  Run_Ping_All(
      Devices, New_Echo, Time, Checks_At_Once,
      [this](int I, const TPing_Check_Result &Result) {
        // setItem replaces and deletes the "Checking" item of that row.
        auto *Item = new QTableWidgetItem(State.Str(Ping_Outcome_Entry(Result.Outcome)));
        const TText_Colour Colour = Ping_Outcome_Colour(Result.Outcome);
        Item->setForeground(QColor(Colour.Red, Colour.Green, Colour.Blue));
        Item->setToolTip(Result.Error ? Result.Error->Text : Result.Resolved_Name);
        T_Found->setItem(I, 1, Item);
      },
      [this] {
        // Keeps the window painting and Cancel working during the run. Cancel hides the dialog, so
        // the value returned here then turns false.
        QCoreApplication::processEvents();
        return isVisible();
      });
  M_Devices->setReadOnly(false);
  for (TLb_Button *B : {Btn_Ping_All, Btn_Use_List, Btn_One_Device})
    B->setEnabled(true);
  // The focus went elsewhere while the button was disabled.
  Btn_Ping_All->setFocus();
  Check_Running = false;
}
