/*
 * Paints a push button entirely by itself: a rounded face coloured by state, a dotted focus frame,
 * a glyph and a caption fitted to the room left. Hover is the button's own flag, set by enter and
 * leave events and recomputed by Refresh_Hover when the button or its window is shown, hidden,
 * blocked or activated. Painting and the tooltip both use Shown_Caption, so the full text is
 * offered just when the painted one is cut. Paint_Glyph works in fractions of a box, so the
 * pictures scale with the button.
 */
#include "configurator/widgets/ULb_Button.h"

#include "configurator/widgets/UWindow_Style.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QToolTip>
#include <QPainterPath>

namespace {

const QColor Glyph_Ink{90, 90, 90};
const QColor Disabled_Ink{160, 160, 160};
const QColor Glyph_Accent{255, 128, 0};
constexpr int Glyph_Margin = 6;

}  // namespace

TLb_Button::TLb_Button(TGlyph Glyph_, QWidget *Parent) : QPushButton(Parent), Glyph(Glyph_) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

// The order decides: a disabled button keeps the plain face even under the pointer, and pressed
// wins over hover, since both usually hold during a click.
QColor TLb_Button::Face_Colour() const {
  if (!isEnabled())
    return Button_Face_Colour;
  if (isDown())
    return Button_Pressed_Colour;
  return Hover ? Button_Hover_Colour : Button_Face_Colour;
}

void TLb_Button::enterEvent(QEnterEvent *Event) {
  Hover = true;
  update();
  QPushButton::enterEvent(Event);
}

void TLb_Button::leaveEvent(QEvent *Event) {
  Hover = false;
  update();
  QPushButton::leaveEvent(Event);
}

void TLb_Button::paintEvent(QPaintEvent *) {
  QPainter P(this);
  P.setRenderHint(QPainter::Antialiasing);
  // Moving in by half a pixel puts the one-pixel outline on pixel centres; otherwise antialiasing
  // would spread it over two pixels.
  const QRectF Frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  P.setPen(QColor(192, 192, 192));
  P.setBrush(Face_Colour());
  P.drawRoundedRect(Frame, 3, 3);
  if (hasFocus()) {
    // Space presses the button with the focus: the user must see which one.
    P.save();
    P.setRenderHint(QPainter::Antialiasing, false);
    QPen Dots(Focus_Mark_Colour, 1, Qt::DotLine);
    P.setPen(Dots);
    P.setBrush(Qt::NoBrush);
    // drawRect paints its right and bottom lines one pixel beyond the rectangle's size, hence the
    // extra -1; the frame then sits 2 pixels inside on all four sides.
    P.drawRect(rect().adjusted(Focus_Mark_Inset, Focus_Mark_Inset, -Focus_Mark_Inset - 1, -Focus_Mark_Inset - 1));
    P.restore();
  }

  // A button that waits (the wizard's Ping and Next during a check) looks it.
  const QColor Ink = !isEnabled() ? Disabled_Ink : isDown() ? Qt::white : Glyph_Ink;
  if (text().isEmpty()) {
    // Without a caption the glyph is centred in a square from the shorter side: a 40 x 28 button
    // gives a side of 16 at (12, 6).
    const qreal Side = qMin(width(), height()) - 2 * Glyph_Margin;
    const QRectF Box((width() - Side) / 2, (height() - Side) / 2, Side, Side);
    Paint_Glyph(P, Glyph, Box, Ink);
    return;
  }
  const qreal Side = height() - 2 * Glyph_Margin;
  const QRectF Box(Glyph_Margin, Glyph_Margin, Side, Side);
  Paint_Glyph(P, Glyph, Box, Ink);
  P.setPen(!isEnabled() ? Disabled_Ink : isDown() ? QColor(Qt::white) : QColor(Qt::black));
  P.setFont(Caption_Font());
  P.drawText(Caption_Box(), Qt::AlignVCenter | Qt::AlignLeft, Shown_Caption());
}

QFont TLb_Button::Caption_Font() const {
  // A longer translation takes a smaller font before it would be cut.
  QFont Font = font();
  const qreal Room = Caption_Box().width();
  // Goes down a point at a time and stops at Smallest_Font_Points even if the text is still too
  // wide; Shown_Caption then cuts it.
  while (QFontMetricsF(Font).horizontalAdvance(text()) > Room && Font.pointSize() > Smallest_Font_Points)
    Font.setPointSize(Font.pointSize() - 1);
  return Font;
}

QRectF TLb_Button::Caption_Box() const {
  // For a 116 x 28 button the glyph ends at 6 + 16 = 22, so the caption starts at 28 and is 116 -
  // 22 - 12 = 82 wide, leaving 6 pixels free on the right.
  const qreal Right_Of_Glyph = Glyph_Margin + (height() - 2 * Glyph_Margin);
  return QRectF(Right_Of_Glyph + Glyph_Margin, 0, width() - Right_Of_Glyph - 2 * Glyph_Margin, height());
}

QString TLb_Button::Shown_Caption() const {
  // A text that fits comes back unchanged, which lets event() detect a cut by comparing.
  return QFontMetrics(Caption_Font()).elidedText(text(), Qt::ElideRight, static_cast<int>(Caption_Box().width()));
}

void TLb_Button::keyPressEvent(QKeyEvent *Event) {
  const bool Enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
  // Enter on the number pad carries KeypadModifier, so that one is masked out; with Ctrl, Shift or
  // Alt the key goes to the base class.
  if (Enter && (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    click();
    Event->accept();
    return;
  }
  QPushButton::keyPressEvent(Event);
}

void TLb_Button::Refresh_Hover() {
  const QWidget *Modal = QApplication::activeModalWidget();
  // A modal dialog over this window takes the mouse, so the pointer may lie within the button
  // without hovering it. A button inside the modal dialog itself is not blocked.
  const bool Blocked = Modal && Modal != window();
  const bool Now = isVisible() && isEnabled() && !Blocked && rect().contains(mapFromGlobal(QCursor::pos()));
  if (Now != Hover) {
    Hover = Now;
    update();
  }
}

bool TLb_Button::eventFilter(QObject *Watched, QEvent *Event) {
  switch (Event->type()) {
  case QEvent::Show:
  case QEvent::Hide:
  case QEvent::WindowActivate:
  case QEvent::WindowDeactivate:
  case QEvent::WindowBlocked:
  case QEvent::WindowUnblocked:
    Refresh_Hover();
    break;
  default:
    break;
  }
  // The filter only watches: the window still gets its events.
  return QPushButton::eventFilter(Watched, Event);
}

bool TLb_Button::event(QEvent *Event) {
  // Done at the first show rather than in the constructor, because until then the button may still
  // be moved to another window.
  if (Event->type() == QEvent::Show && !Watching_Window) {
    // The window this button sits in tells when it is covered, shown again
    // or hidden.
    Watching_Window = true;
    window()->installEventFilter(this);
  }
  // The button can be shown or hidden while its window stays open, which the filter on the window
  // would not report.
  if (Event->type() == QEvent::Show || Event->type() == QEvent::Hide)
    Refresh_Hover();
  // A caption cut short is shown whole above the button's hint.
  if (Event->type() == QEvent::ToolTip && !text().isEmpty() && Shown_Caption() != text()) {
    const auto *Help = static_cast<QHelpEvent *>(Event);
    const QString Hint = toolTip();
    QToolTip::showText(Help->globalPos(), Hint.isEmpty() ? text() : text() + QLatin1Char('\n') + Hint, this);
    return true;
  }
  return QPushButton::event(Event);
}

void Paint_Glyph(QPainter &P, TGlyph Glyph, const QRectF &B, const QColor &Ink) {
  P.save();
  P.setRenderHint(QPainter::Antialiasing);
  const qreal W = B.width();
  // A twelfth of the width but at least 1.5: a 16-pixel box gets 1.5, a 36-pixel box 3.
  QPen Pen(Ink, qMax<qreal>(1.5, W / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  P.setPen(Pen);
  P.setBrush(Qt::NoBrush);
  // Maps fractions of the box to painter coordinates: (0, 0) is its top left corner, (1, 1) its
  // bottom right.
  auto At = [&](qreal X, qreal Y) { return QPointF(B.left() + X * W, B.top() + Y * B.height()); };
  switch (Glyph) {
  case TGlyph::Info: {
    P.drawEllipse(B.adjusted(W * 0.08, W * 0.08, -W * 0.08, -W * 0.08));
    P.drawLine(At(0.5, 0.45), At(0.5, 0.75));
    P.setBrush(Ink);
    P.drawEllipse(At(0.5, 0.3), W * 0.04, W * 0.04);
    break;
  }
  case TGlyph::Options: {
    const QPointF C = At(0.5, 0.5);
    // Eight teeth, 45 degrees apart; save and restore keep the rotations from adding up.
    for (int I = 0; I < 8; ++I) {
      P.save();
      P.translate(C);
      P.rotate(I * 45.0);
      P.drawLine(QPointF(0, -W * 0.28), QPointF(0, -W * 0.42));
      P.restore();
    }
    P.drawEllipse(C, W * 0.28, W * 0.28);
    P.drawEllipse(C, W * 0.1, W * 0.1);
    break;
  }
  case TGlyph::Close:
  case TGlyph::Cancel:
    P.drawLine(At(0.22, 0.22), At(0.78, 0.78));
    P.drawLine(At(0.78, 0.22), At(0.22, 0.78));
    break;
  case TGlyph::OK:
    P.drawPolyline(QPolygonF({At(0.18, 0.52), At(0.42, 0.76), At(0.84, 0.26)}));
    break;
  case TGlyph::New:
  case TGlyph::Open: {
    QPainterPath Folder;
    Folder.moveTo(At(0.08, 0.28));
    Folder.lineTo(At(0.38, 0.28));
    Folder.lineTo(At(0.46, 0.38));
    Folder.lineTo(At(0.92, 0.38));
    Folder.lineTo(At(0.92, 0.82));
    Folder.lineTo(At(0.08, 0.82));
    Folder.closeSubpath();
    P.drawPath(Folder);
    // The folder is already drawn in Ink; only the plus of New or the arrow of Open takes the
    // accent colour.
    P.setPen(QPen(Glyph_Accent, Pen.widthF(), Qt::SolidLine, Qt::RoundCap));
    if (Glyph == TGlyph::New) {
      P.drawLine(At(0.5, 0.48), At(0.5, 0.72));
      P.drawLine(At(0.38, 0.6), At(0.62, 0.6));
    } else {
      P.drawLine(At(0.3, 0.6), At(0.7, 0.6));
      P.drawPolyline(QPolygonF({At(0.58, 0.5), At(0.7, 0.6), At(0.58, 0.7)}));
    }
    break;
  }
  case TGlyph::Communication: {
    P.drawRect(QRectF(At(0.36, 0.12), At(0.64, 0.36)));
    P.drawRect(QRectF(At(0.08, 0.64), At(0.36, 0.88)));
    P.drawRect(QRectF(At(0.64, 0.64), At(0.92, 0.88)));
    P.drawPolyline(QPolygonF({At(0.22, 0.64), At(0.22, 0.5), At(0.78, 0.5), At(0.78, 0.64)}));
    P.drawLine(At(0.5, 0.36), At(0.5, 0.5));
    break;
  }
  case TGlyph::DMX: {
    for (int I = 0; I < 3; ++I) {
      const qreal X = 0.25 + I * 0.25;
      P.drawLine(At(X, 0.15), At(X, 0.85));
      // Gives the three knobs the heights 0.3, 0.7 and 0.5, as (I * 2) % 3 runs 0, 2, 1.
      const qreal Knob = 0.3 + 0.2 * ((I * 2) % 3);
      P.setBrush(Glyph_Accent);
      P.drawRect(QRectF(At(X - 0.08, Knob - 0.05), At(X + 0.08, Knob + 0.05)));
      P.setBrush(Qt::NoBrush);
    }
    break;
  }
  case TGlyph::Update: {
    P.drawRect(QRectF(At(0.12, 0.56), At(0.88, 0.86)));
    P.setPen(QPen(Glyph_Accent, Pen.widthF(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.drawLine(At(0.5, 0.12), At(0.5, 0.5));
    P.drawPolyline(QPolygonF({At(0.34, 0.34), At(0.5, 0.5), At(0.66, 0.34)}));
    break;
  }
  }
  // The cases leave by break, not return, so that the caller gets its pen and brush back here.
  P.restore();
}
