#pragma once
// The picture buttons of the configurator's windows: a glyph, an optional
// caption, a highlight colour on hover and orange while pressed.
// (A widget unit, not a window: the U prefix marks a unit of the
// views, one that uses QtWidgets.)

#include <QColor>
#include <QPushButton>

enum class TGlyph { Info, Options, Close, New, Open, Communication, DMX, Update, OK, Cancel };

inline const QColor Window_Colour{248, 247, 237};
inline const QColor Button_Face_Colour{255, 255, 255};
inline const QColor Button_Hover_Colour{255, 226, 186};
inline const QColor Button_Pressed_Colour{255, 128, 0};
inline const QColor Label_Grey{128, 128, 128};
// The dotted frame inside the button that has the keyboard focus.
inline const QColor Focus_Mark_Colour{0, 0, 0};
constexpr int Focus_Mark_Inset = 2;

class TLb_Button : public QPushButton {
  Q_OBJECT
public:
  TLb_Button(TGlyph Glyph, QWidget *Parent);

  // The colour the face shows now: pressed, hover or plain.
  QColor Face_Colour() const;
  // The caption as painted: in a smaller font when it is long, cut short
  // with "…" only when even that is too wide.
  QString Shown_Caption() const;
  QFont Caption_Font() const;

protected:
  bool event(QEvent *Event) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;
  void paintEvent(QPaintEvent *Event) override;
  void enterEvent(QEnterEvent *Event) override;
  void leaveEvent(QEvent *Event) override;
  // Enter and Return press the button that has the focus, as Space does; no
  // button is a default button that Enter presses from elsewhere.
  void keyPressEvent(QKeyEvent *Event) override;

private:
  QRectF Caption_Box() const;
  // The hover colour follows where the pointer is now: a window that a
  // dialog covered, or that is shown again, gets no leave of its own.
  void Refresh_Hover();

  TGlyph Glyph;
  bool Hover = false;
  bool Watching_Window = false;
};

// Draws Glyph into Box; also used for the About window's logo.
void Paint_Glyph(QPainter &Painter, TGlyph Glyph, const QRectF &Box, const QColor &Ink);
