#include "configurator/widgets/UWindow_Style.h"

#include "configurator/widgets/ULb_Button.h"

#include <QMouseEvent>
#include <QScreen>

namespace {
constexpr int Window_Font_Points = 8;
constexpr int Code_Label_Pixels = 32;
}  // namespace

void Apply_Window_Style(QWidget *Window) {
  QFont Font(QStringLiteral("Verdana"));
  Font.setPointSize(Window_Font_Points);
  Window->setFont(Font);
  QPalette Palette = Window->palette();
  Palette.setColor(QPalette::Window, Window_Colour);
  Window->setPalette(Palette);
  Window->setAutoFillBackground(true);
}

void Center_On_Screen(QWidget *Window) {
  if (const QScreen *Screen = Window->screen()) {
    QRect Where(QPoint(), Window->frameGeometry().size());
    Where.moveCenter(Screen->availableGeometry().center());
    Window->move(Where.topLeft());
  }
}

void Set_Elided_Text(QLabel *Label, const QString &Text, int Width) {
  const QString Shown = Label->fontMetrics().elidedText(Text, Qt::ElideRight, Width);
  Label->setText(Shown);
  Label->setToolTip(Shown == Text ? QString() : Text);
  Label->adjustSize();
}

void Make_Code_Label(QLabel *Label) {
  QFont Font = Label->font();
  Font.setPixelSize(Code_Label_Pixels);
  Label->setFont(Font);
  Make_Grey(Label);
}

void Make_Bold(QLabel *Label) {
  QFont Font = Label->font();
  Font.setBold(true);
  Label->setFont(Font);
}

void Make_Grey(QLabel *Label) {
  QPalette Palette = Label->palette();
  Palette.setColor(QPalette::WindowText, Label_Grey);
  Label->setPalette(Palette);
}

TLink_Label::TLink_Label(const QColor &Colour, bool Underline, QWidget *Parent) : QLabel(Parent) {
  setCursor(Qt::PointingHandCursor);
  QPalette Palette = palette();
  Palette.setColor(QPalette::WindowText, Colour);
  setPalette(Palette);
  QFont Font = font();
  Font.setUnderline(Underline);
  setFont(Font);
}

void TLink_Label::mouseReleaseEvent(QMouseEvent *Event) {
  if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
    emit Clicked();
  QLabel::mouseReleaseEvent(Event);
}

TClickable::TClickable(QWidget *Target) : QObject(Target) {
  Target->installEventFilter(this);
  Target->setCursor(Qt::PointingHandCursor);
}

bool TClickable::eventFilter(QObject *Watched, QEvent *Event) {
  if (Event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton)
    emit Clicked();
  return QObject::eventFilter(Watched, Event);
}
