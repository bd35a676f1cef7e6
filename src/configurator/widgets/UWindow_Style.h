#pragma once
// The look shared by the configurator's windows: background, font, the large
// grey code label, and labels that act as links.
// (Style functions, not a window: the U prefix marks a unit of the
// views, one that uses QtWidgets.)

#include <QColor>
#include <QLabel>

inline const QColor Link_Blue{0, 0, 255};

// Background colour and the Verdana 8-point font of every configurator window.
void Apply_Window_Style(QWidget *Window);

// Hints in black on pale yellow, whatever the desktop's theme gives (some
// give light grey on white, hard to read): for the whole program.
inline const QColor Tooltip_Text{0, 0, 0};
inline const QColor Tooltip_Base{255, 255, 225};
void Apply_Tooltip_Style();
// The large grey label in a window's title area that shows Software_Code.
void Make_Code_Label(QLabel *Label);
// A dialog of a fixed size: a title bar with only the close box, so that the
// whole title has room (no minimize or maximize, no help button).
void Make_Fixed_Dialog(QWidget *Dialog);
// Opens Window in the middle of its screen, at the same place on every
// showing.
void Center_On_Screen(QWidget *Window);
// Opens Window in the middle of the window that owns it (its parent's
// window), at the same place on every showing; on the screen when the owner
// is not shown.
void Center_Over_Owner(QWidget *Window);
// A label in Parent with its top left at Left, Top, sized by its text later.
QLabel *Make_Label(QWidget *Parent, int Left = 0, int Top = 0);
void Make_Bold(QLabel *Label);
// Shows Text in Label within Width pixels: cut short with "…" when longer,
// the whole text then as the label's tooltip (none when it fits).
void Set_Elided_Text(QLabel *Label, const QString &Text, int Width);
void Make_Grey(QLabel *Label);

// The smallest font a text may shrink to before it is wrapped or cut.
constexpr int Smallest_Font_Points = 6;

// Shows Text in Label within Box (in the parent's coordinates), whole: on
// one line when it fits, else wrapped onto the lines Box holds, else in a
// smaller font (never below Smallest_Font_Points), so that no language's
// longer words are cut. The label takes the top left of Box and the size
// its text needs.
void Fit_Text(QLabel *Label, const QString &Text, const QRect &Box);
// A check box or a button of a fixed width whose text is longer: its font
// shrinks until the text fits (down to Smallest_Font_Points). Call after the
// text is set.
void Fit_Width(QWidget *Control);

// A label that reacts to a click like a link: hand cursor, its own colour.
class TLink_Label : public QLabel {
  Q_OBJECT
public:
  TLink_Label(const QColor &Colour, bool Underline, QWidget *Parent);

signals:
  void Clicked();

protected:
  void mouseReleaseEvent(QMouseEvent *Event) override;
};

// Any widget that is clicked like a link (the About window's logo).
class TClickable : public QObject {
  Q_OBJECT
public:
  explicit TClickable(QWidget *Target);

signals:
  void Clicked();

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;
};
