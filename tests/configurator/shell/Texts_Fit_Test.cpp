// Every text of every window, in every language that ships, is seen whole:
// a text longer than its place wraps or takes a smaller font, and no control
// runs past the edge of its window.

#include "configurator/configurations/UNew_Project.h"
#include "configurator/configurations/UOpenConf.h"
#include "configurator/parameters/UDMXDefVal.h"
#include "configurator/parameters/UParGen.h"
#include "configurator/shell/UAbout.h"
#include "configurator/shell/UFenrikeFirmWare.h"
#include "configurator/shell/USoftOptions.h"
#include "configurator/update_wizard/UBootTCP.h"
#include "configurator/update_wizard/UDevice_List.h"
#include "configurator/widgets/ULb_Button.h"
#include "configurator/widgets/UWindow_Style.h"

#include "support/Main_Window_Fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <functional>

namespace {

// Lays out real windows and reports each text that needs more room than it has. Cut_Reason judges
// one widget by its kind, Cut_Texts applies it to a whole window and adds the edge test, and
// Expect_Whole shows a window, lets its events run and fails with the collected list. The test
// parameter is a language name, which SetUp stores in the settings before Start, so the windows
// already speak that language when they are measured. The tests then drive the windows through
// states that change their texts and measure again after each change.
const QString Shipped_Dir = QStringLiteral(QL_LANGUAGE_DIR);
const QChar Ellipsis(0x2026);

// Why Control's text is not seen whole; empty when it is.
QString Cut_Reason(const QWidget *Control) {
  if (const auto *Label = qobject_cast<const QLabel *>(Control)) {
    if (Label->text().isEmpty() || !Label->pixmap().isNull())
      return {};
    // Tested before any size: a text that was already shortened fits its place, so measuring it
    // would find nothing wrong.
    if (Label->text().contains(Ellipsis))
      return QStringLiteral("cut short with an ellipsis");
    // A wrapping label adapts to its width, so only the height can fail. If the text needs 48
    // pixels at the label's present width and the label is 32 high, the last lines are lost.
    if (Label->wordWrap())
      return Label->heightForWidth(Label->width()) > Label->height() ? QStringLiteral("wrapped lines do not fit")
                                                                     : QString();
    const QSize Need = Label->sizeHint();
    return Need.width() > Label->width() || Need.height() > Label->height() ? QStringLiteral("wider than its place")
                                                                            : QString();
  }
  // Asked before the general button branch, so that this kind is judged by the caption it shows
  // and not by its size hint.
  if (const auto *Picture = qobject_cast<const TLb_Button *>(Control))
    return Picture->Shown_Caption() != Picture->text() ? QStringLiteral("caption cut short") : QString();
  // Covers push buttons and check boxes alike. Only the width is compared, and a button without
  // text passes.
  if (const auto *Button = qobject_cast<const QAbstractButton *>(Control))
    return !Button->text().isEmpty() && Button->sizeHint().width() > Button->width() ? QStringLiteral("wider than the button") : QString();
  if (const auto *Pages = qobject_cast<const QTabWidget *>(Control))
    return Pages->tabBar()->sizeHint().width() > Pages->width() ? QStringLiteral("tabs wider than the pages")
                                                                : QString();
  return {};
}

// Every visible control of Window whose text is cut, or that reaches past
// its parent's edge (a frame, a page, the window).
QStringList Cut_Texts(QWidget *Window) {
  QStringList Cut;
  // The search is recursive, so widgets inside frames and pages are found too.
  for (QWidget *W : Window->findChildren<QWidget *>()) {
    // Skips what the user cannot see, such as the pages behind the current tab, and widgets of
    // other windows that merely have Window as an ancestor. Those windows are measured by their
    // own call.
    if (!W->isVisibleTo(Window) || W->window() != Window)
      continue;
    // Read by property name because labels and buttons share no base class with a text. A widget
    // without the property gives an empty string.
    const QString Text = W->property("text").toString();
    if (const QString Reason = Cut_Reason(W); !Reason.isEmpty())
      Cut << Text + QStringLiteral(": ") + Reason;
    if (Text.isEmpty() || !(qobject_cast<QLabel *>(W) || qobject_cast<QAbstractButton *>(W)))
      continue;
    // A widget's geometry is in its parent's coordinates, so each level is compared with the next
    // one up until Window is reached. A label at x 180 and 40 wide, in a frame 200 wide, ends at
    // 220 and is reported. The climb stops at the first overrun, so one widget adds at most one
    // such line.
    for (const QWidget *Child = W; Child != Window; Child = Child->parentWidget()) {
      if (!Child->parentWidget()->rect().contains(Child->geometry())) {
        Cut << Text + QStringLiteral(": runs past the edge of ") + Child->parentWidget()->metaObject()->className();
        break;
      }
    }
  }
  return Cut;
}

class Texts_Fit_Test : public Main_Window_Fixture, public ::testing::WithParamInterface<const char *> {
protected:
  void SetUp() override {
    Main_Window_Fixture::SetUp();
    Make_Folder(QStringLiteral("LANGUAGE"));
    for (const char *Name : {"Italian", "German", "English"})
      ASSERT_TRUE(QFile::copy(Shipped_Dir + u'/' + QLatin1String(Name) + QStringLiteral(".lng"),
                              Dir.filePath(QStringLiteral("LANGUAGE/%1.lng").arg(QLatin1String(Name)))));
    // The stored name Stage becomes the active configuration only if its folder exists, so the
    // folder is made before Start.
    Make_Folder(QStringLiteral("PROJECTS/Stage/bin"));
    Store_Settings("<Conf_Settings><lastproj><projectname>Stage</projectname></lastproj><lastlang><language>" +
                   QByteArray(GetParam()) + "</language></lastlang></Conf_Settings>");
    Start();
    // A language that fails to load falls back to English. Without this check the test would pass
    // while measuring the wrong texts.
    ASSERT_EQ(State.Language_Name, QLatin1String(GetParam()));
  }

  // Shows Window as its owner would (without a modal loop) and looks.
  void Expect_Whole(QWidget *Window, const char *What) {
    Window->show();
    // Pending layout and resize events must run first, or the sizes measured would be those from
    // before the texts were set.
    QApplication::processEvents();
    const QStringList Cut = Cut_Texts(Window);
    EXPECT_TRUE(Cut.isEmpty()) << GetParam() << ", " << What << ":\n" << Cut.join(u'\n').toStdString();
  }
};

TEST_P(Texts_Fit_Test, Main_Window_New_And_Open) {
  Expect_Whole(Window.get(), "main window");
  Window->LL_Update->show();  // as a tick that found a newer version shows it
  // An empty name leaves no configuration active. The labels are then refreshed so that the window
  // shows this state when it is measured.
  Activate_Conf(State, QString());
  Window->Show_Conf_Labels();
  Expect_Whole(Window.get(), "main window, no configuration, new version");
  Window->FNew_Project->FormShow();
  Expect_Whole(Window->FNew_Project, "new configuration");
  Window->FOpenConf->FormShow();
  Expect_Whole(Window->FOpenConf, "open configuration");
}

TEST_P(Texts_Fit_Test, Parameters_And_DMX_Windows) {
  Window->FParGen->FormShow();
  Expect_Whole(Window->FParGen, "communication parameters");
  Window->FDMXDefVal->FormShow();
  Expect_Whole(Window->FDMXDefVal, "DMX default values");
  // Files that cannot be read: the windows say that they show the defaults.
  Write(QStringLiteral("PROJECTS/Stage/ParGen.xml"), "<Par_Gen>");
  // Like the file before it, this one has a root element that is never closed, so it is not
  // well-formed XML.
  Write(QStringLiteral("PROJECTS/Stage/DMX_Default_Values.xml"), "<DMX_Default_Values>");
  Window->FParGen->FormShow();
  Expect_Whole(Window->FParGen, "communication parameters, damaged file");
  Window->FDMXDefVal->FormShow();
  Expect_Whole(Window->FDMXDefVal, "DMX default values, damaged file");
  // One message for each damaged file; the first showing of the two windows must add none.
  EXPECT_EQ(Ask.Errors.size(), 2u);
}

TEST_P(Texts_Fit_Test, Update_Wizard_With_Every_Result) {
  TFBootTCP &W = *Window->FBootTCP;
  W.FormShow();
  Expect_Whole(&W, "wizard");
  // Each result the check can show, and the line while it runs.
  Doubles.Echo.Otherwise = TScripted_Reply::Fail(TEcho_Error::TKind::Network, QStringLiteral("no route"));
  W.Btn_Ping->click();
  Expect_Whole(&W, "wizard, check failed");
  Doubles.Echo.Otherwise = TScripted_Reply::Silence();
  // Queued before the click, so that it can fire while the check is processing events and measure
  // the line before the result replaces it.
  QTimer::singleShot(0, &W, [&] { Expect_Whole(&W, "wizard, check running"); });
  W.Btn_Ping->click();
  Expect_Whole(&W, "wizard, device not found");
  Doubles.Echo.Otherwise = TScripted_Reply::Answer();
  W.Btn_Ping->click();
  Expect_Whole(&W, "wizard, device found");
  W.Btn_Next->click();
  Expect_Whole(&W, "wizard, page 2");
}

// The device list with a refused list, a Ping of all, and the wizard's line
// for a list in use.
TEST_P(Texts_Fit_Test, Device_List_And_The_Wizard_With_A_List) {
  TFBootTCP &W = *Window->FBootTCP;
  W.FormShow();
  TFDevice_List List(State, Doubles.Echo,
                     [this] { return std::unique_ptr<Echo_Client>(std::make_unique<Scripted_Echo>(Doubles.Time)); },
                     Doubles.Time, {}, &W);
  Expect_Whole(&List, "device list");
  // The second line is not an address, which is enough to have the list refused.
  List.M_Devices->setPlainText(QStringLiteral("127.0.0.10-12\nqd line 4"));
  List.Btn_Use_List->click();
  Expect_Whole(&List, "device list, refused");
  List.M_Devices->setPlainText(QStringLiteral("127.0.0.10-12"));
  List.Btn_Ping_All->click();
  Expect_Whole(&List, "device list, pinged");
  List.Btn_Use_List->click();
  // Hands the accepted list to the wizard, whose FormShow then has to present it.
  W.Device_List = List.List();
  W.FormShow();
  Expect_Whole(&W, "wizard with a device list");
}

TEST_P(Texts_Fit_Test, Options_On_Every_Page) {
  TFSoftOptions &O = *Window->FSoftOptions;
  O.FormShow();
  // Each page has to be made current in turn, because Cut_Texts passes over widgets on hidden
  // pages.
  for (QWidget *Page : {O.TS_Language, O.TS_Con_Options, O.TS_Soft_Settings}) {
    O.PC_Options->setCurrentWidget(Page);
    Expect_Whole(&O, "options");
  }
  // The results of a manual check.
  O.CB_En_Con->setChecked(true);
  O.CB_Update->setChecked(true);
  // The loop above left the last page current, so the page with the check button is brought back.
  O.PC_Options->setCurrentWidget(O.TS_Con_Options);
  // No answer at all, a low version and a high one, to bring out the different result texts.
  for (const std::optional<QString> &Answer : {std::optional<QString>(), std::optional<QString>(QStringLiteral("VER. 1.001")),
                                                std::optional<QString>(QStringLiteral("VER. 9.999"))}) {
    Doubles.Query.Answer = Answer;
    O.Btn_Check_Update->click();
    Expect_Whole(&O, "options, manual check");
  }
}

// The generator names each run after its language, so a failure ends in, for example, /German
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Shipped, Texts_Fit_Test, ::testing::Values("English", "Italian", "German"),
                         [](const ::testing::TestParamInfo<const char *> &Info) { return std::string(Info.param); });

}  // namespace
