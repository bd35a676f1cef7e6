/*
 * Drives the network update wizard through simulated clicks, keys and pastes, and checks its
 * texts, layout, reachability check, page change, job file and start of the updater. A fixture
 * holds the program state, a temporary folder and doubles for prompts, echo requests, process
 * start and clock, which the window receives through its constructor, so waits cost virtual time.
 * A typical test opens the window, scripts the replies, clicks Ping, Next and Execute, then reads
 * what the doubles recorded and parses the job file. Whatever must happen while a click is still
 * waiting is queued before that click, by a zero timer or a hook.
 */
#include "configurator/update_wizard/UBootTCP.h"

#include "support/Virtual_Clock.h"
#include "common/job_file/Job_Elements.h"
#include "common/job_file/Job_Grammar.h"
#include "common/text/Xml_Reading.h"
#include "configurator/language/String_Table.h"
#include "configurator/state/Program_State.h"
#include "configurator/widgets/ULb_Button.h"
#include "configurator/update_wizard/Ping_Check.h"
#include "configurator/update_wizard/Start_Program.h"

#include "support/Recording_Launcher.h"
#include "support/Scripted_Echo.h"
#include "support/Recording_Prompt.h"
#include "support/Modal_Closer.h"
#include "configurator/update_wizard/UDevice_List.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Loopback only: the double sends nothing, but no test names a real device.
const QString Device = QStringLiteral("127.0.0.9");
// A check of a silent device sends 26 requests and waits the full reply limit for each, which is
// the first total past the check limit. A change to either limit in Ping_Limits can change the 26,
// here and in the tests that count requests.
constexpr std::int64_t Silent_Check_Ms = 26 * Ping_Limits::Reply_Limit_Ms;
// Virtual time for which the launcher double keeps the updater running; the tests of Execute
// measure the wait against it.
constexpr std::int64_t Updater_Run_Ms = 500;

// The job as Uplinda's grammar reads it back.
struct TRead_Job {
  // Turns true as the last step of Read_Job, so false means that the job could not be loaded or
  // that some row was refused. Operations may then hold the entries read before the failure.
  bool Read = false;
  QString IP_Address_Dev;
  struct TOperation {
    QString FileName;
    int Bank_Type = 0;
    bool Read_Back = false;
    bool GoToApp_After = false;
  };
  std::vector<TOperation> Operations;
};

// Parses the job with the program's own grammar readers instead of comparing text, so the tests
// depend on the values and not on the layout of the XML. Failure is reported by Read staying
// false, never by a test assertion, which lets callers use it inside launcher hooks.
TRead_Job Read_Job(const QString &Path) {
  TRead_Job Job;
  const Xml_Load_Result Loaded = Load_Xml_File(Path);
  if (!Loaded.Ok)
    return Job;
  const QDomNode Root = Xml_Root(Loaded.Document);
  const TJob_Result<QString> IP = Read_Row(Root, Job_Row::IP_Address_Dev);
  const TJob_Result<QDomElement> Operations = Read_Container(Root, Job_Element::Operations);
  if (!IP || !Operations)
    return Job;
  Job.IP_Address_Dev = IP.Value();
  for (const QDomElement &Op : Operation_Elements(Operations.Value())) {
    // One reader serves the four rows of an operation, and its failure is asked for once after
    // them, so a bad row cannot pass as a default value in the result.
    TJob_Element_Reader R(Op);
    TRead_Job::TOperation O;
    O.FileName = R.Read(Job_Row::Ope_FileName);
    O.Bank_Type = R.Read(Job_Row::Ope_Bank_Type);
    O.Read_Back = R.Read(Job_Row::Ope_Read_Back);
    O.GoToApp_After = R.Read(Job_Row::Ope_GoToApp_After);
    if (R.Failed())
      return Job;
    Job.Operations.push_back(O);
  }
  Job.Read = true;
  return Job;
}

class BootTCP_Window_Test : public ::testing::Test {
protected:
  // The order matters: the folder must exist before the state points into it, and the strings must
  // be loaded before the window is built, because the constructor already sets its texts. The
  // remembered address reaches the boxes later, when FormShow runs.
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Set_Working_Folders(State, Dir.path());
    Load_Default_Strings(State.String_Table);
    Activate_Conf(State, QStringLiteral("Stage"));
    Set_Files(State);
    State.Last_IP_Address = Device;
    Launcher.Runs_For_Ms = Updater_Run_Ms;
    // No parent is given, so the unique_ptr is the sole owner of the window. Closing it in a test
    // hides it, and the same object can be opened again.
    Window = std::make_unique<TFBootTCP>(State, Ask, Echo, Launcher, Time, nullptr);
  }

  // Shows the window as Show_Modal does, without blocking the test.
  TFBootTCP &Open() {
    // FormShow puts the window back to page 1 and clears the last check, so it has to run at every
    // opening and not just at the first.
    Window->FormShow();
    Window->show();
    // A fatal assertion needs a function that returns void, and this one returns the window, hence
    // EXPECT.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    return *Window;
  }

  // The press and release go through Qt's event handling as a user's would, so a disabled button
  // does not react. The tests of a running check depend on that.
  static void Click(QWidget *W) { QTest::mouseClick(W, Qt::LeftButton); }
  // On its box: the rest of the control's width is not its button.
  static void Click_Box(QCheckBox *Box) {
    QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(6, Box->height() / 2));
  }

  // Open, a successful check, Next: page 2.
  void Reach_Page_2() {
    // A failed ASSERT in here ends this helper and not the calling test. Afterwards the echo
    // double still answers after 20 ms, and the clock has moved on by the check, so tests that
    // measure time take their own starting value.
    Open();
    Echo.Otherwise = TScripted_Reply::Answer(20);
    Click(Window->Btn_Ping);
    ASSERT_TRUE(Window->Esegui_Ping);
    Click(Window->Btn_Next);
    ASSERT_TRUE(Window->Btn_Update->isVisible());
  }

  QColor LPing_Colour() const { return Window->LPing->palette().color(QPalette::WindowText); }
  // Looks at one control from each page, so a mixture of both pages does not count as page 1.
  bool On_Page_1() const { return Window->E_IP1->isVisible() && !Window->CB_Firmware->isVisible(); }
  QString Str(int Entry) const { return State.Str(Entry); }

  // Members are destroyed in reverse order, and the declarations rely on it: the window goes
  // first, while the state and doubles it was given still exist, and the folder goes last. Time
  // must stand before Echo and Launcher, which are built from it.
  QTemporaryDir Dir;
  TProgram_State State;
  Recording_Prompt Ask;
  Virtual_Clock Time;
  Scripted_Echo Echo{Time};
  Recording_Launcher Launcher{Time};
  std::unique_ptr<TFBootTCP> Window;
};

// Works on the window as constructed, without Open, so it shows what holds before the first
// FormShow.
TEST_F(BootTCP_Window_Test, Is_Created_With_Its_Texts_Every_Box_Ticked_And_Its_Size) {
  TFBootTCP &W = *Window;
  EXPECT_EQ(W.size(), QSize(350, 233));
  // Equal minimum and maximum sizes mean that the user cannot resize the window, which the fixed
  // control positions need.
  EXPECT_EQ(W.minimumSize(), W.maximumSize());
  EXPECT_EQ(W.windowTitle(), QStringLiteral("Update Firmware from Ethernet (UDP)"));
  EXPECT_EQ(W.L_SW_Code->text(), Software_Code);
  EXPECT_EQ(W.L_SW_Desc->text(), Str(1700));
  for (QCheckBox *Box : {W.CB_Firmware, W.CB_Read_Firm, W.CB_Conf, W.CB_Read_Conf})
    EXPECT_TRUE(Box->isChecked()) << Box->text().toStdString();
  // The boxes still hold "0" although SetUp has stored a remembered address: the constructor does
  // not read it.
  for (QLineEdit *Box : {W.E_IP1, W.E_IP2, W.E_IP3, W.E_IP4})
    EXPECT_EQ(Box->text(), QStringLiteral("0"));
  EXPECT_EQ(W.Btn_Ping->text(), Str(1703));
  EXPECT_EQ(W.Btn_Update->text(), Str(1711));

  // Set_Lang takes every text from the table again.
  for (int Entry = 1700; Entry <= 1711; ++Entry)
    State.String_Table[Entry] = QStringLiteral("T%1").arg(Entry);
  W.Set_Lang();
  EXPECT_EQ(W.windowTitle(), QStringLiteral("T1700"));
  EXPECT_EQ(W.L_SW_Desc->text(), QStringLiteral("T1700"));
  // The caption is built from the table entry, a blank and the model name, so a translation
  // changes just the first part.
  EXPECT_EQ(W.L_IP_Address->text(), QStringLiteral("T1701 QD-5120"));
  EXPECT_EQ(W.L_Ping->text(), QStringLiteral("T1702"));
  EXPECT_EQ(W.Btn_Ping->text(), QStringLiteral("T1703"));
  EXPECT_EQ(W.Btn_Cancel->text(), QStringLiteral("T1704"));
  EXPECT_EQ(W.Btn_Next->text(), QStringLiteral("T1705"));
  EXPECT_EQ(W.L_Options->text(), QStringLiteral("T1706"));
  EXPECT_EQ(W.CB_Firmware->text(), QStringLiteral("T1707"));
  EXPECT_EQ(W.CB_Read_Firm->text(), QStringLiteral("T1708"));
  EXPECT_EQ(W.CB_Conf->text(), QStringLiteral("T1709"));
  EXPECT_EQ(W.CB_Read_Conf->text(), QStringLiteral("T1710"));
  EXPECT_EQ(W.Btn_Update->text(), QStringLiteral("T1711"));
}

TEST_F(BootTCP_Window_Test, Every_Showing_Lays_Out_Page_1) {
  TFBootTCP &W = Open();
  // Positions are relative to each control's parent. A control moved to another parent would fail
  // here even if it looked the same on screen.
  const std::pair<QWidget *, QPoint> Places[] = {
      {W.L_IP_Address, {16, 75}}, {W.E_IP1, {35, 97}},  {W.E_IP2, {91, 97}},   {W.E_IP3, {147, 97}},
      {W.E_IP4, {203, 97}},       {W.Label2, {83, 105}}, {W.Label3, {139, 105}}, {W.Label4, {195, 105}},
      {W.L_Ping, {16, 136}},      {W.Btn_Ping, {35, 155}}, {W.LPing, {151, 163}},
  };
  for (const auto &[Control, Place] : Places) {
    EXPECT_EQ(Control->pos(), Place) << Control->metaObject()->className();
    EXPECT_TRUE(Control->isVisible());
  }
  EXPECT_TRUE(W.Btn_Cancel->isVisible());
  EXPECT_TRUE(W.Btn_Next->isVisible());
  for (QWidget *Hidden : std::initializer_list<QWidget *>{W.L_Options, W.CB_Firmware, W.CB_Read_Firm, W.CB_Conf,
                                                           W.CB_Read_Conf, W.Btn_Update})
    EXPECT_FALSE(Hidden->isVisible());
  // An opening starts without a result, in the line as well as in the flag that Next asks for.
  EXPECT_TRUE(W.LPing->text().isEmpty());
  EXPECT_FALSE(W.Esegui_Ping);
  // Entry 1701 ends in a blank, so two stand before the model.
  EXPECT_EQ(W.L_IP_Address->text(), QStringLiteral("Insert the IP Address of  QD-5120"));
  for (const QString &Dot : {W.Label2->text(), W.Label3->text(), W.Label4->text()})
    EXPECT_EQ(Dot, QStringLiteral("."));
}

TEST_F(BootTCP_Window_Test, Fills_The_Boxes_From_A_Valid_Remembered_Address_Only) {
  struct TCase {
    QString Remembered;
    QStringList Boxes;
  };
  // The boxes are set to 7 before each case, so a refused address shows as four untouched boxes. A
  // partial fill, such as 10 in the first box alone, would fail too.
  const QStringList Kept{"7", "7", "7", "7"};
  // Accepted parts lose their surrounding blanks but keep their spelling: " 01 " becomes "01", not
  // "1". The refused ones have a part over 255 (0x100 is 256), three or five parts instead of
  // four, letters, or nothing at all.
  const TCase Cases[] = {
      {QStringLiteral("192.168.2.205"), {"192", "168", "2", "205"}},
      {QStringLiteral(" 10 . 01 .2.3 "), {"10", "01", "2", "3"}},
      {QStringLiteral("10.0x1.2.3"), {"10", "0x1", "2", "3"}},  // hexadecimal, as the updater reads it
      {QStringLiteral("10.0x100.2.3"), Kept},
      {QStringLiteral("10.1.2"), Kept},
      {QStringLiteral("10.1.2.256"), Kept},
      {QStringLiteral("10.1.2.3.4"), Kept},
      {QStringLiteral("a.b.c.d"), Kept},
      {QString(), Kept},
  };
  TFBootTCP &W = *Window;
  for (const TCase &Case : Cases) {
    SCOPED_TRACE(Case.Remembered.toStdString());
    for (QLineEdit *Box : {W.E_IP1, W.E_IP2, W.E_IP3, W.E_IP4})
      Box->setText(QStringLiteral("7"));
    State.Last_IP_Address = Case.Remembered;
    // FormShow alone does the filling, so the window need not become visible here.
    W.FormShow();
    EXPECT_EQ(QStringList({W.E_IP1->text(), W.E_IP2->text(), W.E_IP3->text(), W.E_IP4->text()}), Case.Boxes);
  }
}

TEST_F(BootTCP_Window_Test, A_Dot_Moves_On_To_The_Next_Box_Except_In_The_Last) {
  TFBootTCP &W = Open();
  // Qt reports a focus widget just for the active window, so the test must wait for activation
  // before it follows the focus.
  W.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&W));
  W.E_IP1->setFocus();
  W.E_IP1->clear();
  // The receiver is looked up again for every character because a dot moves the focus. Typing
  // 10.1.2.3.4 puts 10, 1 and 2 into the first three boxes; the last box has no successor, so its
  // dot is typed as text and it ends with 3.4.
  for (const QChar C : QStringLiteral("10.1.2.3.4"))
    QTest::keyClicks(QApplication::focusWidget(), QString(C));
  // Each box takes the focus with its text selected, so typing replaces the "0".
  EXPECT_EQ(QStringList({W.E_IP1->text(), W.E_IP2->text(), W.E_IP3->text(), W.E_IP4->text()}),
            QStringList({"10", "1", "2", "3.4"}));
  EXPECT_EQ(QApplication::focusWidget(), W.E_IP4);

  // A box that cannot take the focus: the dot is swallowed all the same.
  W.E_IP3->setEnabled(false);
  W.E_IP2->setFocus();
  W.E_IP2->setText(QStringLiteral("1"));
  // With the cursor at the end and nothing selected, a dot that got through would show up as "1.".
  W.E_IP2->end(false);
  QTest::keyClicks(W.E_IP2, QStringLiteral("."));
  EXPECT_EQ(W.E_IP2->text(), QStringLiteral("1"));
  EXPECT_EQ(QApplication::focusWidget(), W.E_IP2);
}

TEST_F(BootTCP_Window_Test, A_Device_That_Answers_Is_Found_After_Two_Requests) {
  TFBootTCP &W = Open();
  Echo.Otherwise = TScripted_Reply::Answer(20);
  Click(W.Btn_Ping);
  EXPECT_TRUE(W.Esegui_Ping);
  EXPECT_EQ(W.ping_, Ping_Reply::With_Data);
  EXPECT_EQ(W.LPing->text(), QStringLiteral("Device Found!"));
  EXPECT_EQ(LPing_Colour(), QColor(0, 128, 0));
  // One answer is not enough for success while there is time left: the second request goes to the
  // same address before the device counts as found.
  EXPECT_EQ(Echo.Targets, QStringList({Device, Device}));
  // Two replies of 20 ms each add up to 40 on the virtual clock, so the check adds no pause
  // between its requests.
  EXPECT_EQ(Time.Now, 40);
  EXPECT_TRUE(Ask.Errors.isEmpty());
  EXPECT_TRUE(Ask.Informations.isEmpty());
}

TEST_F(BootTCP_Window_Test, A_Silent_Device_Is_Not_Found_After_The_Limit_And_Next_Is_Refused) {
  TFBootTCP &W = Open();
  // No reply is scripted, and the echo double stays silent by default.
  Click(W.Btn_Ping);
  EXPECT_FALSE(W.Esegui_Ping);
  EXPECT_EQ(W.ping_, Ping_Reply::No_Data);
  EXPECT_EQ(W.LPing->text(), QStringLiteral("Device Not Found!"));
  EXPECT_EQ(LPing_Colour(), QColor(255, 0, 0));
  // The limit is tested between requests and not within one, so the check overruns it by part of a
  // reply wait and then stops at exactly 26 waits.
  EXPECT_GT(Time.Now, Ping_Limits::Check_Limit_Ms);
  EXPECT_EQ(Time.Now, Silent_Check_Ms);
  EXPECT_EQ(Echo.Targets.size(), 26);

  Click(W.Btn_Next);
  EXPECT_EQ(Ask.Errors, QStringList({QStringLiteral("Device not found in network")}));
  EXPECT_TRUE(On_Page_1());
}

TEST_F(BootTCP_Window_Test, An_Answer_To_The_Last_Request_Only_Finds_The_Device) {
  TFBootTCP &W = Open();
  // The 25 silences use up 25 full reply limits, and the 26th request is answered after 100 ms.
  // The total of 25 limits plus 100 shows that this single late answer ends the check with
  // success, without another wait.
  for (int I = 0; I < 25; ++I)
    Echo.Script.push_back(TScripted_Reply::Silence());
  Echo.Script.push_back(TScripted_Reply::Answer(100));
  Click(W.Btn_Ping);
  EXPECT_TRUE(W.Esegui_Ping);
  EXPECT_EQ(W.LPing->text(), Str(1712));
  EXPECT_EQ(Time.Now, 25 * Ping_Limits::Reply_Limit_Ms + 100);
  Click(W.Btn_Next);
  EXPECT_TRUE(Ask.Errors.isEmpty());
  EXPECT_TRUE(W.CB_Firmware->isVisible());
}

TEST_F(BootTCP_Window_Test, A_Check_That_Fails_Shows_1714_With_The_Reason) {
  struct TCase {
    const char *Name;
    TEcho_Error Error;
    bool Box;  // the reason also comes in an information box
  };
  // Both kinds of failure put their reason into the tooltip of the result line. Just the missing
  // permission also opens an information box.
  const TCase Cases[] = {
      {"no route", {TEcho_Error::TKind::Network, QStringLiteral("sendto: Network is unreachable")}, false},
      {"no permission",
       {TEcho_Error::TKind::No_Permission, QStringLiteral("Allow it with net.ipv4.ping_group_range")},
       true},
  };
  TFBootTCP &W = Open();
  for (const TCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Assigned in place, because the window holds on to this same prompt object; the assignment
    // empties the lists of the previous case.
    Ask = Recording_Prompt();
    // The first request is answered and the second fails. The failure decides the result, so an
    // earlier answer does not make the device found.
    Echo.Script = {TScripted_Reply::Answer(), TScripted_Reply::Fail(Case.Error.Kind, Case.Error.Text)};
    Click(W.Btn_Ping);
    EXPECT_FALSE(W.Esegui_Ping);
    EXPECT_EQ(W.LPing->text(), QStringLiteral("Error!!! Check the Ip Address"));
    EXPECT_EQ(LPing_Colour(), QColor(255, 0, 0));
    EXPECT_EQ(W.LPing->toolTip(), Case.Error.Text);
    EXPECT_EQ(Ask.Informations, Case.Box ? QStringList{Case.Error.Text} : QStringList());
    EXPECT_EQ(Echo.Targets.back(), Device);
    Click(W.Btn_Next);
    EXPECT_EQ(Ask.Errors, QStringList{Str(1715)});
    EXPECT_TRUE(On_Page_1());
  }
  // The next check's outcome replaces the reason.
  Echo.Script.clear();
  Echo.Otherwise = TScripted_Reply::Answer();
  Click(W.Btn_Ping);
  EXPECT_TRUE(W.LPing->toolTip().isEmpty());
}

TEST_F(BootTCP_Window_Test, An_Address_The_Updater_Could_Not_Read_Fails_The_Check_Unsent) {
  TFBootTCP &W = Open();
  Echo.Otherwise = TScripted_Reply::Answer();
  // Neither an address nor a name: the other boxes hold "0", and a name
  // whose last part is a number is no name.
  for (const char *Box : {"abc", "300", "0x1FF", "a b", ""}) {
    SCOPED_TRACE(Box);
    W.E_IP1->setText(QString::fromLatin1(Box));
    Click(W.Btn_Ping);
    EXPECT_FALSE(W.Esegui_Ping);
    EXPECT_EQ(W.LPing->text(), Str(1714));
    EXPECT_TRUE(W.LPing->toolTip().contains(QStringLiteral("is no device address"))) << W.LPing->toolTip().toStdString();
    // The refusal comes before the first request, so the target list stays empty over the whole
    // loop. That also makes the first target below the one of the valid check.
    EXPECT_TRUE(Echo.Targets.isEmpty());
  }
  // Leading zeros are decimal, as in the updater.
  W.E_IP1->setText(QStringLiteral("127"));
  // 037 must come out as 37; read as octal it would be 31, another device.
  W.E_IP4->setText(QStringLiteral("037"));
  Click(W.Btn_Ping);
  EXPECT_TRUE(W.Esegui_Ping);
  EXPECT_EQ(Echo.Targets.front(), QStringLiteral("127.0.0.37"));
}

// A name in the boxes is looked up once per check, every request goes to
// the address it gave, and the job holds the name as typed: Uplinda
// resolves it again when it runs.
TEST_F(BootTCP_Window_Test, A_Host_Name_Is_Pinged_At_Its_Address_And_Written_As_Typed) {
  TFBootTCP &W = Open();
  Echo.Names[QStringLiteral("qd.bench.plant.lan")] = TName_Lookup{{0x7F000009u}, QString()};
  Echo.Otherwise = TScripted_Reply::Answer();
  const QStringList Labels{"qd", "bench", "plant", "lan"};
  const std::array<QLineEdit *, 4> Boxes{W.E_IP1, W.E_IP2, W.E_IP3, W.E_IP4};
  for (int I = 0; I < 4; ++I)
    Boxes[I]->setText(Labels[I]);
  Click(W.Btn_Ping);
  EXPECT_TRUE(W.Esegui_Ping);
  EXPECT_EQ(W.LPing->text(), Str(1712));
  EXPECT_EQ(W.LPing->toolTip(), QStringLiteral("qd.bench.plant.lan (127.0.0.9)"));
  // A single entry proves that the second request reuses the address of the first lookup instead
  // of resolving the name again.
  EXPECT_EQ(Echo.Looked_Up, QStringList{"qd.bench.plant.lan"});
  EXPECT_EQ(Echo.Targets, QStringList({Device, Device}));
  Click(W.Btn_Next);
  EXPECT_EQ(State.Last_IP_Address, QStringLiteral("qd.bench.plant.lan"));
  Click(W.Btn_Update);
  EXPECT_EQ(Read_Job(W.Job_File()).IP_Address_Dev, QStringLiteral("qd.bench.plant.lan"));
}

TEST_F(BootTCP_Window_Test, A_Name_That_Does_Not_Resolve_Fails_The_Check_With_1714) {
  TFBootTCP &W = Open();
  Echo.Otherwise = TScripted_Reply::Answer();
  // The double has no entry for this name, so the lookup fails. The scripted answer must not
  // matter, since there is no address to send to.
  W.E_IP1->setText(QStringLiteral("qd"));
  W.E_IP2->setText(QStringLiteral("nowhere"));
  W.E_IP3->setText(QStringLiteral("plant"));
  W.E_IP4->setText(QStringLiteral("lan"));
  Click(W.Btn_Ping);
  EXPECT_FALSE(W.Esegui_Ping);
  EXPECT_EQ(W.LPing->text(), Str(1714));
  EXPECT_EQ(LPing_Colour(), QColor(255, 0, 0));
  EXPECT_TRUE(W.LPing->toolTip().startsWith(QStringLiteral("the name qd.nowhere.plant.lan does not resolve")))
      << W.LPing->toolTip().toStdString();
  EXPECT_TRUE(Echo.Targets.isEmpty());
}

TEST_F(BootTCP_Window_Test, Next_Needs_A_Check_In_This_Opening) {
  TFBootTCP &W = Open();
  Click(W.Btn_Next);
  EXPECT_EQ(Ask.Errors, QStringList{Str(1715)});
  EXPECT_TRUE(On_Page_1());

  // A successful check, page 2, closed; the next opening starts over.
  Ask.Errors.clear();
  // Opens the window that is already open once more, which resets it to page 1, then passes the
  // check and goes on to page 2.
  Reach_Page_2();
  W.close();
  Open();
  EXPECT_TRUE(On_Page_1());
  // The earlier success must not carry over: the device may have gone since, so every opening
  // wants its own check.
  EXPECT_FALSE(W.Esegui_Ping);
  EXPECT_TRUE(W.LPing->text().isEmpty());
  Click(W.Btn_Next);
  EXPECT_EQ(Ask.Errors, QStringList{Str(1715)});
  EXPECT_TRUE(On_Page_1());
}

TEST_F(BootTCP_Window_Test, Next_Shows_Page_2_And_Remembers_The_Address) {
  Reach_Page_2();
  TFBootTCP &W = *Window;
  const std::pair<QWidget *, QPoint> Places[] = {
      {W.L_Options, {16, 75}},   {W.CB_Firmware, {36, 96}},   {W.CB_Read_Firm, {56, 119}},
      {W.CB_Conf, {36, 142}},    {W.CB_Read_Conf, {56, 165}},
  };
  for (const auto &[Control, Place] : Places) {
    EXPECT_EQ(Control->pos(), Place) << Control->metaObject()->className();
    EXPECT_TRUE(Control->isVisible());
  }
  // The Execute button sits on the button panel, so its x position counts from that panel and not
  // from the window.
  EXPECT_EQ(W.Btn_Update->parentWidget(), W.P_Button);
  EXPECT_EQ(W.Btn_Update->x(), 16);
  for (QWidget *Hidden : std::initializer_list<QWidget *>{W.L_IP_Address, W.E_IP1, W.E_IP2, W.E_IP3, W.E_IP4,
                                                           W.Label2, W.Label3, W.Label4, W.L_Ping, W.Btn_Ping,
                                                           W.LPing, W.Btn_Cancel, W.Btn_Next})
    EXPECT_FALSE(Hidden->isVisible());
  EXPECT_EQ(State.Last_IP_Address, Device);
}

TEST_F(BootTCP_Window_Test, An_Address_Edited_After_The_Check_Is_Remembered_And_Written) {
  TFBootTCP &W = Open();
  Echo.Otherwise = TScripted_Reply::Answer();
  Click(W.Btn_Ping);
  W.E_IP4->selectAll();
  QTest::keyClicks(W.E_IP4, QStringLiteral("77"));
  Click(W.Btn_Next);
  EXPECT_TRUE(Ask.Errors.isEmpty());
  EXPECT_EQ(State.Last_IP_Address, QStringLiteral("127.0.0.77"));
  Click(W.Btn_Update);
  EXPECT_EQ(Read_Job(W.Job_File()).IP_Address_Dev, QStringLiteral("127.0.0.77"));
}

TEST_F(BootTCP_Window_Test, Execute_Writes_The_Job_Then_Runs_The_Updater_And_Stays) {
  Reach_Page_2();
  TFBootTCP &W = *Window;
  EXPECT_EQ(W.Job_File(), QDir(Dir.path()).filePath(QStringLiteral("Uplinda.xml")));
  TRead_Job At_Start;
  // The job is read at the moment of the start, which proves that it was complete before the
  // updater could open it. At_Start begins unread, so the assertion below also fails if the hook
  // never ran.
  Launcher.On_Start = [&] { At_Start = Read_Job(W.Job_File()); };
  const std::int64_t Before = Time.Now;
  Click(W.Btn_Update);

  ASSERT_TRUE(At_Start.Read);
  EXPECT_EQ(At_Start.IP_Address_Dev, Device);
  ASSERT_EQ(At_Start.Operations.size(), 2u);
  EXPECT_EQ(At_Start.Operations[0].FileName, QDir::toNativeSeparators(Firmware_Image_Path(State.Master_Dir)));
  // The firmware is bank type 1 and comes first, the configuration is type 2 and comes second.
  // Only the second one starts the application, because a device that left its loader after the
  // first could not take the rest of the job.
  EXPECT_EQ(At_Start.Operations[0].Bank_Type, 1);
  EXPECT_TRUE(At_Start.Operations[0].Read_Back);
  EXPECT_FALSE(At_Start.Operations[0].GoToApp_After);
  EXPECT_EQ(At_Start.Operations[1].FileName, QDir::toNativeSeparators(State.Files.Bank_File));
  EXPECT_EQ(At_Start.Operations[1].Bank_Type, 2);
  EXPECT_TRUE(At_Start.Operations[1].Read_Back);
  EXPECT_TRUE(At_Start.Operations[1].GoToApp_After);

  ASSERT_EQ(Launcher.Launches.size(), 1u);
  EXPECT_EQ(Launcher.Launches[0].Program, Updater_Program(Dir.path()));
  EXPECT_TRUE(Launcher.Launches[0].Arguments.isEmpty());
  EXPECT_EQ(Launcher.Launches[0].Working_Dir, Dir.path());
  // Awaited: the updater ran its time and one more step.
  EXPECT_EQ(Time.Now - Before, Updater_Run_Ms + Start_Program_Limits::Poll_Ms);
  EXPECT_TRUE(W.isVisible());
  EXPECT_TRUE(W.Btn_Update->isVisible());
  EXPECT_TRUE(Ask.Errors.isEmpty());
}

// Counts the paintings of a widget.
class Paint_Counter : public QObject {
public:
  explicit Paint_Counter(QWidget *Target) { Target->installEventFilter(this); }
  int Paints = 0;

protected:
  bool eventFilter(QObject *, QEvent *Event) override {
    if (Event->type() == QEvent::Paint)
      ++Paints;
    // False passes the event on, so the widget still paints itself; the filter just counts.
    return false;
  }
};

// While the updater runs the windows paint (no ghost of the wizard stays on
// the main window) and take no input: a click, a key or the close box of
// that time is dropped, not kept for after the wait.
TEST_F(BootTCP_Window_Test, While_The_Updater_Runs_The_Windows_Paint_But_Take_No_Input) {
  Reach_Page_2();
  TFBootTCP &W = *Window;
  QWidget Owner;  // stands for the main window under the wizard
  Owner.resize(200, 100);
  Owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Owner));
  const Paint_Counter Owner_Paints(&Owner);
  int Paints_Before = -1;
  bool Waited = false;
  // Queued before Execute is clicked, the timer fires when the wait first handles events, that is,
  // while the click below has not yet returned. Waited records that the updater had been started
  // by then.
  QTimer::singleShot(0, &W, [&] {
    Waited = Launcher.Launches.size() == 1;
    Paints_Before = Owner_Paints.Paints;
    Owner.update();
    Click(W.Btn_Update);
    Click_Box(W.CB_Firmware);
    QTest::keyClick(W.CB_Conf, Qt::Key_Space);
    W.close();
    // Owner is no parent of the wizard, so its refusal to close shows that the block covers the
    // other windows of the application too.
    Owner.close();
  });
  Launcher.Runs_For_Ms = 2000;
  Click(W.Btn_Update);
  ASSERT_TRUE(Waited) << "the timer fired while the updater ran";
  // Nothing has handled an event since the wait ended.
  EXPECT_GT(Owner_Paints.Paints, Paints_Before) << "the main window was painted during the wait";
  EXPECT_EQ(Launcher.Launches.size(), 1u) << "the click on Execute was dropped";
  EXPECT_TRUE(W.CB_Firmware->isChecked());
  EXPECT_TRUE(W.CB_Conf->isChecked());
  EXPECT_TRUE(W.isVisible()) << "the close box was refused";
  EXPECT_TRUE(Owner.isVisible());
  // The wait has to leave the cursor as it found it; an override left behind would stay over the
  // whole application.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // Once the updater has ended, everything answers again.
  QApplication::processEvents();
  EXPECT_EQ(Launcher.Launches.size(), 1u) << "nothing was kept for later";
  Click_Box(W.CB_Firmware);
  EXPECT_FALSE(W.CB_Firmware->isChecked());
  W.close();
  EXPECT_FALSE(W.isVisible());
}

TEST_F(BootTCP_Window_Test, A_Missing_Updater_Is_Not_Reported) {
  Reach_Page_2();
  Launcher.Can_Start = false;
  Click(Window->Btn_Update);
  EXPECT_EQ(Launcher.Launches.size(), 1u);
  // The start was tried and recorded, but without a process there is nothing to wait for, so the
  // launcher is not asked even once whether it has ended.
  EXPECT_EQ(Launcher.Polls, 0);
  EXPECT_TRUE(Ask.Errors.isEmpty());
  EXPECT_TRUE(Ask.Informations.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(Window->Job_File()));
  EXPECT_TRUE(Window->Btn_Update->isVisible());
}

TEST_F(BootTCP_Window_Test, The_Boxes_Choose_The_Operations) {
  struct TCase {
    const char *Name;
    bool Firmware, Read_Firm, Conf, Read_Conf;
    std::vector<int> Bank_Types;
    std::vector<bool> Read_Back;
  };
  // In the third case the firmware is written without read-back, and the ticked Read_Conf changes
  // nothing because Conf is clear: one operation of type 1 remains.
  const TCase Cases[] = {
      // A job without operations, and the updater is started all the same.
      {"all cleared", false, false, false, false, {}, {}},
      // A read-back box whose write box is clear has no effect.
      {"read-back boxes only", false, true, false, true, {}, {}},
      {"firmware without read-back", true, false, false, true, {1}, {false}},
      {"configuration only", false, true, true, false, {2}, {false}},
  };
  Reach_Page_2();
  TFBootTCP &W = *Window;
  for (const TCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::pair<QCheckBox *, bool> Wanted[] = {{W.CB_Firmware, Case.Firmware},
                                                   {W.CB_Read_Firm, Case.Read_Firm},
                                                   {W.CB_Conf, Case.Conf},
                                                   {W.CB_Read_Conf, Case.Read_Conf}};
    // The boxes keep their state from case to case, so a click is made just where a box differs.
    // From four ticked boxes the first case needs four clicks, the second then two. The assertion
    // confirms that each click hit the box.
    for (const auto &[Box, On] : Wanted) {
      if (Box->isChecked() != On)
        Click_Box(Box);
      ASSERT_EQ(Box->isChecked(), On);
    }
    const std::size_t Launches = Launcher.Launches.size();
    Click(W.Btn_Update);
    const TRead_Job Job = Read_Job(W.Job_File());
    ASSERT_TRUE(Job.Read);
    std::vector<int> Bank_Types;
    std::vector<bool> Read_Back;
    for (const TRead_Job::TOperation &Op : Job.Operations) {
      Bank_Types.push_back(Op.Bank_Type);
      Read_Back.push_back(Op.Read_Back);
      // The last operation of the job starts the device's application.
      EXPECT_TRUE(Op.GoToApp_After);
    }
    EXPECT_EQ(Bank_Types, Case.Bank_Types);
    EXPECT_EQ(Read_Back, Case.Read_Back);
    EXPECT_EQ(Launcher.Launches.size(), Launches + 1);
  }
}

TEST_F(BootTCP_Window_Test, Execute_Twice_Rewrites_The_Job_And_Starts_Again_After_The_First_Ended) {
  Reach_Page_2();
  TFBootTCP &W = *Window;
  std::vector<std::size_t> Operations_At_Start;
  // Counts the operations in the file at each start, which shows that the second run got a newly
  // written job: two operations at first, then one after the firmware box is cleared.
  Launcher.On_Start = [&] { Operations_At_Start.push_back(Read_Job(W.Job_File()).Operations.size()); };
  Click(W.Btn_Update);
  const std::int64_t First_Ended = Time.Now;
  Click_Box(W.CB_Firmware);
  Click(W.Btn_Update);

  ASSERT_EQ(Launcher.Launches.size(), 2u);
  EXPECT_EQ(Operations_At_Start, (std::vector<std::size_t>{2, 1}));
  // The first click returns when its updater has ended, so two updaters never run at the same
  // time.
  EXPECT_GE(Launcher.Launches[1].At_Ms, First_Ended);
  EXPECT_GE(First_Ended - Launcher.Launches[0].At_Ms, Updater_Run_Ms);
}

TEST_F(BootTCP_Window_Test, A_Job_That_Cannot_Be_Written_Is_Reported_And_Nothing_Starts) {
  struct TCase {
    const char *Name;
    std::function<void(const QString &Path)> Block;
  };
  // Each entry makes the job path unwritable in its own way, after page 2 is reached and before
  // Execute is clicked.
  const TCase Cases[] = {
      // Root may write anywhere, but not over a folder.
      {"a folder in its place", [](const QString &Path) { ASSERT_TRUE(QDir().mkdir(Path)); }},
      {"a read-only file",
       [](const QString &Path) {
         QFile F(Path);
         ASSERT_TRUE(F.open(QIODevice::WriteOnly));
         F.write("<Uplinda>old</Uplinda>");
         F.close();
         ASSERT_TRUE(F.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup));
       }},
  };
  Reach_Page_2();
  TFBootTCP &W = *Window;
  const QString Path = W.Job_File();
  for (const TCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Ask.Errors.clear();
    Case.Block(Path);
    Click(W.Btn_Update);
    ASSERT_EQ(Ask.Errors.size(), 1);
    EXPECT_TRUE(Ask.Errors[0].contains(QStringLiteral("Uplinda.xml"))) << Ask.Errors[0].toStdString();
    // The count runs over both cases, so it must still be zero after the second. An updater
    // started here would work from an old job or from none.
    EXPECT_TRUE(Launcher.Launches.empty());
    EXPECT_TRUE(W.Btn_Update->isVisible());
    // The folder has to go, since the next case creates a file under the same name. The read-only
    // file stays for the temporary folder to remove.
    if (QFileInfo(Path).isDir()) {
      ASSERT_TRUE(QDir(Path).removeRecursively());
    } else {
      QFile F(Path);
      ASSERT_TRUE(F.open(QIODevice::ReadOnly));
      // A failed write must leave the former job whole, neither emptied nor half replaced.
      EXPECT_EQ(F.readAll(), QByteArray("<Uplinda>old</Uplinda>"));
    }
  }
}

TEST_F(BootTCP_Window_Test, Closing_Leaves_Everything_As_It_Is) {
  TFBootTCP &W = Open();
  Click(W.Btn_Cancel);
  EXPECT_EQ(W.result(), QDialog::Rejected);
  EXPECT_FALSE(W.isVisible());

  // Page 2 has no Cancel: the title bar closes it; the job stays as written.
  Reach_Page_2();
  Click(W.Btn_Update);
  // A file that cannot be opened gives an empty array, which the assertion below catches, so the
  // later comparison cannot succeed on two empty results.
  const QByteArray Written = [&] {
    QFile F(W.Job_File());
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
  }();
  ASSERT_FALSE(Written.isEmpty());
  W.close();
  EXPECT_FALSE(W.isVisible());
  QFile F(W.Job_File());
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  EXPECT_EQ(F.readAll(), Written);
  EXPECT_EQ(Launcher.Launches.size(), 1u);
  EXPECT_TRUE(Ask.Errors.isEmpty());
}

TEST_F(BootTCP_Window_Test, The_Window_Answers_During_The_Check) {
  TFBootTCP &W = Open();
  // Events reach the window between the waits: a second click on Ping is
  // one of them and must not start a check inside the running one.
  int Seen = 0;
  // The timer runs inside the first wait of the check. A nested check would add its own requests
  // and time, so exactly 26 requests and the plain silent duration show that the second click did
  // nothing.
  QTimer::singleShot(0, &W, [&] {
    ++Seen;
    Click(W.Btn_Ping);
  });
  Click(W.Btn_Ping);
  EXPECT_EQ(Seen, 1);
  EXPECT_EQ(Echo.Targets.size(), 26);
  EXPECT_EQ(Time.Now, Silent_Check_Ms);
  EXPECT_EQ(W.LPing->text(), Str(1713));
}

// A new check after a successful one: the old result does not stand for it,
// the line says that the check runs, and Ping and Next wait for its end.
TEST_F(BootTCP_Window_Test, While_A_Check_Runs_It_Says_So_And_Ping_And_Next_Wait) {
  TFBootTCP &W = Open();
  Echo.Otherwise = TScripted_Reply::Answer(20);
  Click(W.Btn_Ping);
  ASSERT_EQ(W.LPing->text(), Str(1712));
  Echo.Otherwise = TScripted_Reply::Silence();
  struct TSeen {
    QString Text;
    QColor Colour;
    // The flags start as true, the opposite of what is expected, so the test also fails if the
    // timer never fires during the check.
    bool Ping_Enabled = true;
    bool Next_Enabled = true;
    bool Found = true;
  } During;
  QTimer::singleShot(0, &W, [&] {
    During = {W.LPing->text(), LPing_Colour(), W.Btn_Ping->isEnabled(), W.Btn_Next->isEnabled(), W.Esegui_Ping};
    Click(W.Btn_Next);
    Click(W.Btn_Ping);
  });
  Click(W.Btn_Ping);
  EXPECT_EQ(During.Text, Str(1726));
  EXPECT_EQ(During.Text, QStringLiteral("Checking the connection..."));
  EXPECT_EQ(During.Colour, QColor(0, 0, 0));
  EXPECT_FALSE(During.Ping_Enabled);
  EXPECT_FALSE(During.Next_Enabled);
  EXPECT_FALSE(During.Found) << "the last check no longer counts";
  EXPECT_TRUE(Ask.Errors.isEmpty()) << "Next waited: " << Ask.Errors.join(u'|').toStdString();
  // Two requests belong to the successful first check and 26 to the silent second one; the click
  // on Ping in between adds none.
  EXPECT_EQ(Echo.Targets.size(), 2 + 26) << "one check after the first";
  EXPECT_TRUE(On_Page_1());
  EXPECT_EQ(W.LPing->text(), Str(1713));
  EXPECT_TRUE(W.Btn_Ping->isEnabled());
  EXPECT_TRUE(W.Btn_Next->isEnabled());
}

TEST_F(BootTCP_Window_Test, Closing_During_The_Check_Ends_It) {
  TFBootTCP &W = Open();
  QTimer::singleShot(0, &W, [&] { Click(W.Btn_Cancel); });
  Click(W.Btn_Ping);
  EXPECT_FALSE(W.isVisible());
  EXPECT_EQ(Echo.Targets.size(), 1);
  // Cancel breaks off the running wait instead of letting it reach its limit. No second request
  // follows, and no result is written to the closed window.
  EXPECT_LT(Time.Now, Ping_Limits::Reply_Limit_Ms);
  EXPECT_FALSE(W.Esegui_Ping);
  EXPECT_TRUE(W.LPing->text().isEmpty());
}

// An address pasted into any box fills all four; a box that gets the focus
// selects its text, so typing replaces it.
TEST_F(BootTCP_Window_Test, A_Pasted_Address_Fills_All_Four_Boxes_And_Focus_Selects) {
  TFBootTCP &W = Open();
  W.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&W));
  W.E_IP2->setFocus();
  QGuiApplication::clipboard()->setText(QStringLiteral(" 192.168.0.5\n"));
  // The paste goes into the second box, yet the address is spread from the first box on, with its
  // blanks and line end removed. The focus ends in the last box.
  QTest::keyClick(W.E_IP2, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(W.E_IP1->text(), QStringLiteral("192"));
  EXPECT_EQ(W.E_IP2->text(), QStringLiteral("168"));
  EXPECT_EQ(W.E_IP3->text(), QStringLiteral("0"));
  EXPECT_EQ(W.E_IP4->text(), QStringLiteral("5"));
  EXPECT_EQ(QApplication::focusWidget(), W.E_IP4);

  // Anything but a whole address is an ordinary paste into the one box.
  W.E_IP1->setFocus();
  W.E_IP1->clear();
  QGuiApplication::clipboard()->setText(QStringLiteral("10"));
  QTest::keyClick(W.E_IP1, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(W.E_IP1->text(), QStringLiteral("10"));
  EXPECT_EQ(W.E_IP2->text(), QStringLiteral("168"));

  // A paste from the context menu arrives as an edit of one box.
  W.E_IP3->setFocus();
  W.E_IP3->selectAll();
  // Inserting text bypasses the key handling, so the boxes must also notice a whole address in an
  // edit. It arrives in the third box and turns 10, 168, 0, 5 into 10, 0, 0, 7.
  W.E_IP3->insert(QStringLiteral("10.0.0.7"));
  EXPECT_EQ(W.E_IP1->text(), QStringLiteral("10"));
  EXPECT_EQ(W.E_IP4->text(), QStringLiteral("7"));

  QTest::mouseClick(W.E_IP2, Qt::LeftButton, {}, QPoint(3, W.E_IP2->height() / 2));
  // A mouse press puts the cursor where it lands and would undo an earlier selection, so pending
  // events are handled before the selection is checked.
  QApplication::processEvents();
  EXPECT_EQ(W.E_IP2->selectedText(), QStringLiteral("0"));
  QTest::keyClick(W.E_IP2, Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_EQ(W.E_IP3->selectedText(), QStringLiteral("0"));
}

// The device list: a range and an address, checked by the address rule,
// pinged a few at once with each device's own outcome; Use List hands it to
// the wizard, whose Next then needs no check of the boxes. Execute writes
// the job once (naming the first device) and the list, asks what goes into
// the configuration images, and starts Uplinda with the list.
TEST_F(BootTCP_Window_Test, A_Device_List_Is_Pinged_Then_Run_By_Uplinda_With_The_Chosen_Configuration) {
  struct TCase {
    bool Keep;
    const char *Option;
  };
  for (const TCase C : {TCase{true, "--keep-addresses"}, TCase{false, "--same-configuration"}}) {
    Launcher.Launches.clear();
    TFBootTCP &W = Open();
    // Every device answers but 127.0.0.21.
    int Made = 0;
    W.New_Echo = [this, &Made]() -> std::unique_ptr<Echo_Client> {
      auto Echo_Of_Check = std::make_unique<Scripted_Echo>(Time);
      Echo_Of_Check->Otherwise = Made++ == 1 ? TScripted_Reply::Silence() : TScripted_Reply::Answer(20);
      return Echo_Of_Check;
    };
    QStringList Found;
    // The hook is set before the click on the button, since the modal dialog keeps that click from
    // returning until the hook has closed it.
    When_Modal_Shows([&](QWidget *Modal) {
      auto *List = qobject_cast<TFDevice_List *>(Modal);
      ASSERT_NE(List, nullptr);
      EXPECT_EQ(List->windowTitle(), Str(Device_List_Str::Caption));
      // The range stands for .20, .21 and .22, the line with # is skipped, and 030 is read as
      // decimal and rewritten as 30, which makes four devices.
      List->M_Devices->setPlainText(QStringLiteral("127.0.0.20-22\n# spare\n127.0.0.030\n"));
      List->Btn_Ping_All->click();
      for (int Row = 0; Row < List->T_Found->rowCount(); ++Row)
        Found << List->T_Found->item(Row, 0)->text() + u' ' + List->T_Found->item(Row, 1)->text();
      List->Btn_Use_List->click();
    });
    Click(W.Btn_Devices);
    EXPECT_EQ(Found, QStringList({"127.0.0.20 " + Str(Ping_Str::Device_Found), "127.0.0.21 " + Str(Ping_Str::Device_Not_Found),
                                  "127.0.0.22 " + Str(Ping_Str::Device_Found), "127.0.0.30 " + Str(Ping_Str::Device_Found)}));
    // The silent device stays in the list: the pings inform the user and do not remove anything.
    EXPECT_EQ(W.Device_List.Devices, QStringList({"127.0.0.20", "127.0.0.21", "127.0.0.22", "127.0.0.30"}));
    EXPECT_EQ(W.LPing->text(), Str(Device_List_Str::In_The_List) + QStringLiteral("4"));
    Click(W.Btn_Next);
    ASSERT_TRUE(W.Btn_Update->isVisible());
    EXPECT_TRUE(Ask.Errors.isEmpty());
    // The answer to the question about the same configuration picks the option: no gives
    // --keep-addresses, yes gives --same-configuration.
    Ask.Answers = {!C.Keep};
    TRead_Job At_Start;
    QByteArray List_At_Start;
    // Both files are read when Uplinda starts, so the list, like the job, must be complete by
    // then.
    Launcher.On_Start = [&] {
      At_Start = Read_Job(W.Job_File());
      QFile F(W.Device_List_File());
      if (F.open(QIODevice::ReadOnly))
        List_At_Start = F.readAll();
    };
    Click(W.Btn_Update);
    ASSERT_EQ(Launcher.Launches.size(), 1u);
    EXPECT_EQ(Launcher.Launches[0].Arguments,
              QStringList({"--devices", W.Device_List_File(), QLatin1String(C.Option), W.Job_File()}));
    EXPECT_EQ(Ask.Questions.last(), Str(Device_List_Str::Same_Configuration_Question));
    EXPECT_EQ(At_Start.IP_Address_Dev, QStringLiteral("127.0.0.20"));
    EXPECT_EQ(List_At_Start, "127.0.0.20\n127.0.0.21\n127.0.0.22\n127.0.0.30\n");
    W.close();
  }
}

// A list the rule refuses stays in the dialog with the reason; One Device
// gives the list up, and the wizard's road is the single device's again:
// Next wants its check, Execute starts Uplinda without arguments and asks
// nothing.
TEST_F(BootTCP_Window_Test, A_Refused_List_Says_Why_And_One_Device_Gives_The_List_Up) {
  TFBootTCP &W = Open();
  // The first value is the text shown in the dialog and the second the devices read from it, as if
  // a list had been accepted before.
  W.Device_List = {QStringLiteral("127.0.0.40"), {QStringLiteral("127.0.0.40")}};
  QString Refusal;
  bool Still_Open = false;
  When_Modal_Shows([&](QWidget *Modal) {
    auto *List = qobject_cast<TFDevice_List *>(Modal);
    ASSERT_NE(List, nullptr);
    EXPECT_EQ(List->M_Devices->toPlainText(), QStringLiteral("127.0.0.40"));
    List->M_Devices->setPlainText(QStringLiteral("127.0.0.9-3"));
    List->Btn_Use_List->click();
    // Read while the dialog is still open, as One Device closes it on the last line of the hook.
    Refusal = List->L_List_Error->text();
    Still_Open = List->isVisible();
    List->Btn_One_Device->click();
  });
  Click(W.Btn_Devices);
  EXPECT_EQ(Refusal, Str(Device_List_Str::Not_Valid) + QStringLiteral("the range \"127.0.0.9-3\" runs backwards"));
  EXPECT_TRUE(Still_Open);
  EXPECT_TRUE(W.Device_List.Devices.isEmpty());
  EXPECT_TRUE(W.LPing->text().isEmpty());
  Click(W.Btn_Next);
  // Without a list, Next again depends on a check of the boxes, and none has been made in this
  // opening.
  EXPECT_EQ(Ask.Errors, QStringList({Str(BootTCP_Str::Not_In_Network)}));
  Echo.Otherwise = TScripted_Reply::Answer(20);
  Click(W.Btn_Ping);
  Click(W.Btn_Next);
  Click(W.Btn_Update);
  ASSERT_EQ(Launcher.Launches.size(), 1u);
  EXPECT_TRUE(Launcher.Launches[0].Arguments.isEmpty());
  EXPECT_TRUE(Ask.Questions.isEmpty());
  // The list file is written for a run with a list and for no other, so the road of the single
  // device leaves none behind.
  EXPECT_FALSE(QFile::exists(W.Device_List_File()));
}

}  // namespace
