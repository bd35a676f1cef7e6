/*
 * Builds and runs the About window: a drawn logo, fixed English captions with their values, two
 * links and an OK button. The constructor creates and places the widgets but leaves the value
 * labels and the guide link empty. Show_Modal calls FormShow to fill and size them before the
 * dialog opens. Clicks on the logo or the site link go to the home page and clicks on the guide
 * link to a local file, both through the shared Url_Opener.
 */
#include "configurator/shell/UAbout.h"

#include "configurator/state/Program_State.h"
#include "configurator/state/Prompt.h"
#include "configurator/widgets/ULb_Button.h"
#include "configurator/widgets/UTitle_Panel.h"
#include "configurator/widgets/UWindow_Style.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QUrl>

namespace {

constexpr int Margin = 10;
// The captions start at 10 + 81 + 14 = 105, and the values 118 further right, at 223.
constexpr int Text_Left = Margin + About_Layout::Logo_Side + 14;
constexpr int Value_Left = Text_Left + 118;
constexpr int Line = 16;

// The maker's logo, drawn rather than shipped as a file.
QPixmap Maker_Logo() {
  // Drawn at twice the shown size, 162 pixels for a side of 81; Image2 scales its contents down to
  // fit.
  const int Side = About_Layout::Logo_Side * 2;
  QPixmap Logo(Side, Side);
  Logo.fill(Qt::transparent);
  QPainter P(&Logo);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(Qt::NoPen);
  P.setBrush(Button_Pressed_Colour);
  P.drawRoundedRect(QRectF(4, 4, Side - 8, Side - 8), 24, 24);
  P.setPen(Qt::white);
  QFont Font(QStringLiteral("Verdana"));
  Font.setBold(true);
  Font.setPixelSize(Side / 2);
  P.setFont(Font);
  P.drawText(QRectF(0, 0, Side, Side), Qt::AlignCenter, QStringLiteral("B"));
  return Logo;
}

}  // namespace

TFAbout::TFAbout(const TProgram_State &State_, Prompt &Ask_, Url_Opener &Links_, QWidget *Parent)
    : QDialog(Parent), State(State_), Ask(Ask_), Links(Links_) {
  Apply_Window_Style(this);
  setWindowTitle(QStringLiteral("About..."));
  Make_Fixed_Dialog(this);

  Image2 = new QLabel(this);
  Image2->setGeometry(Margin, Margin, About_Layout::Logo_Side, About_Layout::Logo_Side);
  Image2->setScaledContents(true);
  Image2->setPixmap(Maker_Logo());
  connect(new TClickable(Image2), &TClickable::Clicked, this, [this] { Open_Home_Page(); });

  auto Label = [this](int Left, int Top, const QString &Text) {
    auto *L = new QLabel(Text, this);
    L->move(Left, Top);
    L->adjustSize();
    return L;
  };
  Label1 = Label(Text_Left, Margin, QStringLiteral("Software Fenrik "));
  Make_Bold(Label1);
  // The helper sized this label before it became bold, and bold text needs more room.
  Label1->adjustSize();
  Label2 = Label(Text_Left, Margin + Line + 2, QString());
  Label6 = Label(Text_Left, Margin + 3 * Line, QStringLiteral("Software Code : "));
  Label9 = Label(Value_Left, Margin + 3 * Line, QString());
  Label3 = Label(Text_Left, Margin + 4 * Line, QStringLiteral("Version :"));
  Label10 = Label(Value_Left, Margin + 4 * Line, QString());
  Label8 = Label(Text_Left, Margin + 5 * Line, QStringLiteral("Document Code :"));
  Label12 = Label(Value_Left, Margin + 5 * Line, QString());

  // This link sits one row below the guide link, although it is created first. Its address is read
  // here only; FormShow does not refresh it.
  auto *Link = new TLink_Label(Link_Blue, true, this);
  Link->move(Text_Left, Margin + 7 * Line);
  Link->setText(State.Maker_Site.Web_Address);
  Link->adjustSize();
  connect(Link, &TLink_Label::Clicked, this, [this] { Open_Home_Page(); });
  Label4 = Link;

  L_Guide = new TLink_Label(Link_Blue, true, this);
  L_Guide->move(Text_Left, Margin + 6 * Line);
  connect(L_Guide, &TLink_Label::Clicked, this, [this] { Open_Guide(); });

  LbButton1 = new TLb_Button(TGlyph::OK, this);
  LbButton1->setText(QStringLiteral("OK"));
  LbButton1->setGeometry(About_Layout::Client_Width - Margin - 80,
                         About_Layout::Client_Height - Margin - 30, 80, 30);
  connect(LbButton1, &QPushButton::clicked, this, &QDialog::accept);
}

// Runs at each Show_Modal, so the guide link picks up a language changed since the last time.
void TFAbout::FormShow() {
  Label2->setText(Software_Description);
  Label9->setText(Software_Code);
  Label10->setText(Built_In_Version);
  Label12->setText(Document_Code);
  L_Guide->setText(State.Str(390));
  // QLabel does not resize itself to new text when no layout manages it. The cast gives the braced
  // list a single element type, which the loop needs.
  for (QLabel *L : {Label2, Label9, Label10, Label12, static_cast<QLabel *>(L_Guide)})
    L->adjustSize();
  setFixedSize(About_Layout::Client_Width, About_Layout::Client_Height);
}

int TFAbout::Show_Modal() {
  FormShow();
  return Show_Dialog(this, TDialog_Place::Over_Owner);
}

void TFAbout::Open_Home_Page() { Links.Open_Url(Home_Page_Url(State)); }

void TFAbout::Open_Guide() {
  const QString Guide = QDir(State.Program_Dir).filePath(QStringLiteral("docs/USER_GUIDE.html"));
  // A folder of that name also counts as no guide.
  if (!QFileInfo(Guide).isFile()) {
    Ask.Error(State.Str(391) + u'\n' + QDir::toNativeSeparators(Guide));
    return;
  }
  // fromLocalFile turns the path into a file URL, so spaces and other special characters in the
  // program folder survive.
  Links.Open_Url(QUrl::fromLocalFile(Guide).toString());
}
