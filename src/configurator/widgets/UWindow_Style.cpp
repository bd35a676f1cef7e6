/*
 * Sets fonts, palettes and positions on widgets that the callers own, and turns mouse releases
 * into Clicked signals. The centring functions end in Place_Client, which keeps the window on its
 * screen. Fit_Text and Fit_Width share a dynamic property on the widget that holds its font from
 * before the first fitting; each call starts again from that font, and Set_Elided_Text returns to
 * it too. A font set on a widget after its first fitting is therefore lost at the next one.
 */
#include "configurator/widgets/UWindow_Style.h"

#include "configurator/widgets/ULb_Button.h"

#include <algorithm>

#include <QMouseEvent>
#include <QVariant>
#include <QScreen>
#include <QToolTip>

namespace {
constexpr int Window_Font_Points = 8;
constexpr int Code_Label_Pixels = 32;
// The font a label had before Fit_Text first made it smaller.
constexpr char Fit_Font_Property[] = "Fit_Text_Font";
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

void Apply_Tooltip_Style() {
  QPalette Palette = QToolTip::palette();
  // The colours go into each group, so a tooltip looks the same whether its window counts as
  // active, inactive or disabled.
  for (const QPalette::ColorGroup Group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    Palette.setColor(Group, QPalette::ToolTipText, Tooltip_Text);
    Palette.setColor(Group, QPalette::ToolTipBase, Tooltip_Base);
    // A tooltip label paints with the roles of a window and its text.
    Palette.setColor(Group, QPalette::WindowText, Tooltip_Text);
    Palette.setColor(Group, QPalette::Window, Tooltip_Base);
  }
  QToolTip::setPalette(Palette);
}

void Make_Fixed_Dialog(QWidget *Dialog) {
  // CustomizeWindowHint switches off the default title bar hints, so just the ones listed here
  // remain. Call this before the dialog is shown: setWindowFlags replaces the former flags and
  // hides a visible widget.
  Dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint);
}

namespace {

// Puts the client area of Window, at its size, in the middle of Around and
// inside the screen. The client area, not the frame: a frame that is not
// known before the first showing (and then is) moved a window that was
// placed by its frame lower on each later showing.
void Place_Client(QWidget *Window, const QRect &Around) {
  QRect Client(QPoint(), Window->size());
  Client.moveCenter(Around.center());
  if (const QScreen *Screen = Window->screen()) {
    const QRect Room = Screen->availableGeometry();
    // QRect::right() is the last pixel inside, hence the + 1: in a room from 0 to 1919, a window
    // 400 wide may start at 1520 at most. For a window wider than the room the max makes both
    // limits Room.left(), which keeps the clamp's bounds in order and the left edge visible. The
    // next line does the same for the top.
    Client.moveLeft(std::clamp(Client.left(), Room.left(), std::max(Room.left(), Room.right() + 1 - Client.width())));
    Client.moveTop(std::clamp(Client.top(), Room.top(), std::max(Room.top(), Room.bottom() + 1 - Client.height())));
  }
  Window->setGeometry(Client);
}

}  // namespace

QLabel *Make_Label(QWidget *Parent, int Left, int Top) {
  auto *Label = new QLabel(Parent);
  Label->move(Left, Top);
  return Label;
}

void Center_On_Screen(QWidget *Window) {
  if (const QScreen *Screen = Window->screen())
    Place_Client(Window, Screen->availableGeometry());
}

void Center_Over_Owner(QWidget *Window) {
  // The parent may be a widget deep inside a window; window() climbs to the top-level one, whose
  // geometry is in screen coordinates as Place_Client needs.
  const QWidget *Owner = Window->parentWidget() ? Window->parentWidget()->window() : nullptr;
  if (Owner && Owner->isVisible())
    Place_Client(Window, Owner->geometry());
  else
    Center_On_Screen(Window);
}

void Set_Elided_Text(QLabel *Label, const QString &Text, int Width) {
  // A font that Fit_Text made smaller is put back before the text is measured, since the metrics
  // below follow the label's current font.
  if (const QVariant Kept = Label->property(Fit_Font_Property); Kept.isValid())
    Label->setFont(Kept.value<QFont>());
  Label->setWordWrap(false);
  const QString Shown = Label->fontMetrics().elidedText(Text, Qt::ElideRight, Width);
  Label->setText(Shown);
  // An empty tooltip removes the one an earlier, longer text may have left.
  Label->setToolTip(Shown == Text ? QString() : Text);
  Label->adjustSize();
}

void Make_Code_Label(QLabel *Label) {
  QFont Font = Label->font();
  // A font sized in pixels reports a point size of -1, so Can_Shrink refuses it and Fit_Text would
  // leave such a label at its size.
  Font.setPixelSize(Code_Label_Pixels);
  Label->setFont(Font);
  Make_Grey(Label);
}

// Call it before the label's first Fit_Text, which keeps the font of that moment and sets it again
// on later calls.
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
  // Releasing the button outside the label emits nothing, so a press can be cancelled by dragging
  // away.
  if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
    emit Clicked();
  QLabel::mouseReleaseEvent(Event);
}

// Target becomes the parent, so this object is deleted along with it and needs no other owner.
TClickable::TClickable(QWidget *Target) : QObject(Target) {
  Target->installEventFilter(this);
  Target->setCursor(Qt::PointingHandCursor);
}

bool TClickable::eventFilter(QObject *Watched, QEvent *Event) {
  // The type is tested first because the cast to QMouseEvent is valid just for mouse events. The
  // base class returns false, so the widget still receives the event itself.
  if (Event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton)
    emit Clicked();
  return QObject::eventFilter(Watched, Event);
}

namespace {

// The font Control had before it was first made smaller to fit.
QFont Unshrunk_Font(QWidget *Control) {
  // An invalid property means that the control has not been fitted yet; its current font is then
  // stored as the one to start from.
  QVariant Kept = Control->property(Fit_Font_Property);
  if (!Kept.isValid()) {
    Kept = Control->font();
    Control->setProperty(Fit_Font_Property, Kept);
  }
  return Kept.value<QFont>();
}

bool Can_Shrink(const QFont &Font) { return Font.pointSize() > Smallest_Font_Points; }

}  // namespace

// Tries one line, then wrapped lines, at each size before going down a point: from 8 points it
// tries 8, 7 and 6. At the smallest size the loop ends with the wrapped form whether or not it
// fits. Starting from the kept font lets a short text grow back after a long one.
void Fit_Text(QLabel *Label, const QString &Text, const QRect &Box) {
  QFont Font = Unshrunk_Font(Label);
  Label->setText(Text);
  for (;;) {
    Label->setFont(Font);
    // Wrapping must be off here, or sizeHint would give the size of the wrapped text instead of
    // the width of one line.
    Label->setWordWrap(false);
    const QSize One_Line = Label->sizeHint();
    if (One_Line.width() <= Box.width()) {
      Label->setGeometry(QRect(Box.topLeft(), One_Line));
      return;
    }
    Label->setWordWrap(true);
    const int Height = Label->heightForWidth(Box.width());
    // A single word longer than the box cannot be wrapped away.
    const bool Fits = Height <= Box.height() && Label->minimumSizeHint().width() <= Box.width();
    if (Fits || !Can_Shrink(Font)) {
      Label->setGeometry(Box.left(), Box.top(), Box.width(), Height);
      return;
    }
    Font.setPointSize(Font.pointSize() - 1);
  }
}

// Compares the width the control asks for with the width it has, so its geometry must be set first
// as well. The kept font is put back before measuring, so a shorter text regains its full size.
void Fit_Width(QWidget *Control) {
  QFont Font = Unshrunk_Font(Control);
  Control->setFont(Font);
  while (Control->sizeHint().width() > Control->width() && Can_Shrink(Font)) {
    Font.setPointSize(Font.pointSize() - 1);
    Control->setFont(Font);
  }
}
