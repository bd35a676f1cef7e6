#include "configurator/parameters/UDMXDefVal.h"

#include "configurator/parameters/DMX_Default_Values.h"
#include "configurator/parameters/Damaged_Copy.h"
#include "configurator/parameters/DMX_Table_Model.h"
#include "configurator/state/General_Error.h"
#include "configurator/state/Program_State.h"
#include "configurator/state/Prompt.h"
#include "configurator/widgets/ULb_Button.h"
#include "configurator/widgets/UTitle_Panel.h"
#include "configurator/widgets/UWindow_Style.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

constexpr int Minimum_Width = DMX_Layout::Cancel_Left + DMX_Layout::Button_Width + DMX_Layout::OK_Left;
constexpr int Minimum_Visible_Rows = 4;
constexpr int Minimum_Height = DMX_Layout::Title_Height + DMX_Layout::Button_Bar_Height +
                               (Minimum_Visible_Rows + 1) * DMX_Layout::Row_Height;

bool Is_Enter(const QKeyEvent &Key) { return Key.key() == Qt::Key_Return || Key.key() == Qt::Key_Enter; }

}  // namespace

// Cell editing with the spreadsheet keys.
// It keeps track of the open editor so that OK can keep a text typed but not
// yet confirmed, and a new showing can drop one left over.
class TDMX_Cell_Delegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  std::function<void(const QString &)> On_Fill;
  std::function<void()> On_Enter;  // after Enter has kept the text

  QWidget *createEditor(QWidget *Parent, const QStyleOptionViewItem &Option,
                        const QModelIndex &Index) const override {
    QWidget *Editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
    Open_Editor = Editor;
    return Editor;
  }

  void destroyEditor(QWidget *Editor, const QModelIndex &Index) const override {
    if (Open_Editor == Editor)
      Open_Editor = nullptr;
    QStyledItemDelegate::destroyEditor(Editor, Index);
  }

  void Commit_Open_Editor() {
    if (QWidget *Editor = Open_Editor) {
      emit commitData(Editor);
      emit closeEditor(Editor, NoHint);
    }
  }

  void Discard_Open_Editor() {
    if (QWidget *Editor = Open_Editor)
      emit closeEditor(Editor, NoHint);
  }

protected:
  bool eventFilter(QObject *Object, QEvent *Event) override {
    auto *Editor = qobject_cast<QWidget *>(Object);
    if (Editor && Event->type() == QEvent::KeyPress) {
      const auto &Key = static_cast<const QKeyEvent &>(*Event);
      if (Is_Enter(Key)) {
        if (Key.modifiers() & Qt::ControlModifier) {
          const QString Text = Editor->property("text").toString();
          emit closeEditor(Editor, NoHint);
          if (On_Fill)
            On_Fill(Text);
        } else {
          emit commitData(Editor);
          emit closeEditor(Editor, NoHint);
          if (On_Enter)
            On_Enter();
        }
        return true;
      }
    }
    return QStyledItemDelegate::eventFilter(Object, Event);
  }

private:
  mutable QPointer<QWidget> Open_Editor;
};

// The look of the fixed channel column, a button face like a header's.
class TChannel_Delegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

protected:
  void initStyleOption(QStyleOptionViewItem *Option, const QModelIndex &Index) const override {
    QStyledItemDelegate::initStyleOption(Option, Index);
    Option->backgroundBrush = Option->palette.brush(QPalette::Button);
  }
};

// The table with its channel column fixed at the left: the numbers stay in
// sight while the other columns scroll sideways, and no cell of theirs can
// become current (where typing would only search and jump rows). The column
// is a second view over the same model, laid over the table's row header
// (which keeps its room at the left), scrolled up and down with the table.
// The table scrolls sideways by pixels: by whole columns it would jump past
// the hidden channel column and show the middle of a wide label column. The
// label column takes the width the window gives beyond the other columns,
// never less than its own unless the view is narrower still: scrolled to
// the right, a label is then seen from its start. So no scroll bar is left
// once the window is wide enough.
class TDMX_Grid : public QTableView {
public:
  explicit TDMX_Grid(QWidget *Parent) : QTableView(Parent), Channels(new QTableView(this)) {
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    Channels->setFocusPolicy(Qt::NoFocus);
    Channels->setSelectionMode(QAbstractItemView::NoSelection);
    Channels->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Channels->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Channels->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Channels->setFrameShape(QFrame::NoFrame);
    Channels->verticalHeader()->hide();
    Channels->horizontalHeader()->setHighlightSections(false);
    Channels->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Channels->setWordWrap(false);
  }

  QTableView *Channel_View() const { return Channels; }

  void Set_Up(QAbstractItemModel *Model, int Row_Height) {
    setModel(Model);
    Channels->setModel(Model);
    Channels->setItemDelegate(new TChannel_Delegate(Channels));
    for (int C = 0; C < DMX_Column::Count; ++C)
      Channels->setColumnHidden(C, C != DMX_Column::Channel);
    setColumnHidden(DMX_Column::Channel, true);
    for (QHeaderView *Rows : {verticalHeader(), Channels->verticalHeader()}) {
      Rows->setMinimumSectionSize(Row_Height);
      Rows->setDefaultSectionSize(Row_Height);
      Rows->setSectionResizeMode(QHeaderView::Fixed);
    }
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, Channels->verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(Channels->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int Column) {
      if (Column == DMX_Column::Default_Value)
        Fill_Labels();
    });
  }

  void Set_Channel_Width(int Width) {
    Channels->setColumnWidth(DMX_Column::Channel, Width);
    verticalHeader()->setFixedWidth(Width);
    updateGeometries();
  }

  void Fill_Labels() {
    const int Shown = viewport()->width();
    const int Room = Shown - columnWidth(DMX_Column::Default_Value);
    setColumnWidth(DMX_Column::Mnemonic, std::max({std::min(DMX_Layout::Mnemonic_Width, Shown), Room, 1}));
  }

protected:
  void resizeEvent(QResizeEvent *Event) override {
    QTableView::resizeEvent(Event);
    Fill_Labels();
  }

  void updateGeometries() override {
    QTableView::updateGeometries();
    const QRect Rows = verticalHeader()->geometry();
    const QRect Head = horizontalHeader()->geometry();
    Channels->horizontalHeader()->setFixedHeight(Head.height());
    Channels->setGeometry(Rows.left(), Head.top(), Rows.width(), Rows.bottom() - Head.top() + 1);
    Channels->raise();
  }

private:
  QTableView *Channels;
};

TFDMXDefVal::TFDMXDefVal(TProgram_State &State_, Prompt &Ask_, QWidget *Parent)
    : QDialog(Parent), State(State_), Ask(Ask_) {
  Lay_Out();
  L_SW_Code->setText(Software_Code);
  L_SW_Code->adjustSize();
  resize(DMX_Layout::Client_Width, DMX_Layout::Client_Height);
  Set_Lang();
}

TFDMXDefVal::~TFDMXDefVal() = default;

void TFDMXDefVal::Lay_Out() {
  Apply_Window_Style(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setMinimumSize(Minimum_Width, Minimum_Height);

  // The title area of every dialog: the code, and the description in grey.
  P_Title = Make_Title_Panel(this, L_SW_Code, L_SW_Desc);
  P_Title->setFixedHeight(DMX_Layout::Title_Height);

  Model = new TDMX_Table_Model(this);
  Delegate = new TDMX_Cell_Delegate(this);
  Delegate->On_Fill = [this](const QString &Text) { Fill_Selection(Text); };
  Delegate->On_Enter = [this] { Enter_Key(); };

  auto *Grid = new TDMX_Grid(this);
  ACG_DMX_Def_Val = Grid;
  ACG_Channels = Grid->Channel_View();
  Grid->Set_Up(Model, DMX_Layout::Row_Height);
  ACG_DMX_Def_Val->setItemDelegate(Delegate);
  ACG_DMX_Def_Val->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ACG_DMX_Def_Val->setSelectionBehavior(QAbstractItemView::SelectItems);
  ACG_DMX_Def_Val->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
  ACG_DMX_Def_Val->setWordWrap(false);
  // The channel number is the fixed column: it heads every row and stays
  // out of selections and edits.
  QHeaderView *Columns = ACG_DMX_Def_Val->horizontalHeader();
  Columns->setHighlightSections(false);
  Columns->setSectionResizeMode(QHeaderView::Interactive);
  Grid->Set_Channel_Width(DMX_Layout::Channel_Width);
  ACG_DMX_Def_Val->setColumnWidth(DMX_Column::Default_Value, DMX_Layout::Default_Value_Width);
  ACG_DMX_Def_Val->setColumnWidth(DMX_Column::Mnemonic, DMX_Layout::Mnemonic_Width);
  ACG_DMX_Def_Val->installEventFilter(this);
  // The view fits a column on every double click of its border by itself;
  // here only while the option allows it.
  disconnect(Columns, &QHeaderView::sectionHandleDoubleClicked, ACG_DMX_Def_Val, nullptr);
  connect(Columns, &QHeaderView::sectionHandleDoubleClicked, this,
          [this](int Column) { Column_Border_Double_Click(Column); });

  P_Buttons = new QWidget(this);
  P_Buttons->setFixedHeight(DMX_Layout::Button_Bar_Height);
  Btn_OK = new TLb_Button(TGlyph::OK, P_Buttons);
  Btn_OK->setGeometry(DMX_Layout::OK_Left, DMX_Layout::Button_Top, DMX_Layout::Button_Width,
                      DMX_Layout::Button_Height);
  Btn_Cancel = new TLb_Button(TGlyph::Cancel, P_Buttons);
  Btn_Cancel->setGeometry(DMX_Layout::Cancel_Left, DMX_Layout::Button_Top, DMX_Layout::Button_Width,
                          DMX_Layout::Button_Height);
  connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
  // Cancel closes at once; Esc and the close box ask first when something changed.
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { QDialog::reject(); });
  connect(Model, &QAbstractItemModel::dataChanged, this, [this] { Is_Change = true; });

  auto *Column = new QVBoxLayout(this);
  Column->setContentsMargins(0, 0, 0, 0);
  Column->setSpacing(0);
  Column->addWidget(P_Title);
  Column->addWidget(ACG_DMX_Def_Val, 1);
  Column->addWidget(P_Buttons);

  setTabOrder(Btn_OK, Btn_Cancel);
  setTabOrder(Btn_Cancel, ACG_DMX_Def_Val);
}

void TFDMXDefVal::Set_Lang() {
  setWindowTitle(State.Str(DMX_Str::Title));
  Set_Description(L_SW_Desc, State.Str(DMX_Str::SW_Desc), DMX_Layout::Client_Width);
  Btn_OK->setText(State.Str(DMX_Str::OK));
  Btn_Cancel->setText(State.Str(DMX_Str::Cancel));
  Show_Table_Hint();
  Model->Set_Headers(State.Str(DMX_Str::Channel_Header), State.Str(DMX_Str::Default_Value_Header),
                     State.Str(DMX_Str::Mnemonic_Header));
}

void TFDMXDefVal::Show_Table_Hint() {
  // The hint explains the keys that the table adds to plain editing, and
  // what Enter and a double click on a border do under the table options.
  using namespace DMX_Window_Str;
  QStringList Hint{State.Str(First_Hint_Line),
                   State.Str(State.Opt_Jump_Field_Tables ? Enter_Jumps : Enter_Stays)};
  for (int Line = First_Hint_Line + 1; Line <= Last_Hint_Line; ++Line)
    Hint << State.Str(Line);
  if (State.Opt_Double_Click_Auto_Size)
    Hint << State.Str(Border_Fits);
  ACG_DMX_Def_Val->setToolTip(Hint.join(u'\n'));
}

void TFDMXDefVal::FormShow() {
  // An edit left open by the last showing must not land in the new table.
  Delegate->Discard_Open_Editor();
  TDMX_Rows Rows;
  // A damaged file leaves every row at its default.
  const TDMX_File_Result Read = Read_DMX_Default_Values(State.Files.DMX_Def_Val_File, Rows);
  Damaged_File = !Read.Ok;
  // The options may have changed since the last showing.
  Show_Table_Hint();
  if (Damaged_File) {
    Ask.Error(State.Str(Damaged_Str::Not_Read) + QStringLiteral("\n\n") + Read.Error);
    Set_Description_Alarm(L_SW_Desc, State.Str(Damaged_Str::Shows_Defaults), DMX_Layout::Client_Width);
  } else {
    Set_Description(L_SW_Desc, State.Str(DMX_Str::SW_Desc), DMX_Layout::Client_Width);
  }
  Model->Set_Rows(Rows);
  Is_Change = false;
  ACG_DMX_Def_Val->scrollToTop();
  ACG_DMX_Def_Val->setCurrentIndex(Model->index(0, DMX_Column::Default_Value));
  // Each showing starts at the left, whatever the last one scrolled to.
  ACG_DMX_Def_Val->horizontalScrollBar()->setValue(0);
  Btn_OK->setFocus();
}

int TFDMXDefVal::Show_Modal() {
  FormShow();
  return Show_Dialog(this, TDialog_Place::On_Screen);
}

bool TFDMXDefVal::Controllo_dati() {
  const TDMX_Check Check = ::Controllo_dati(Model->Rows(), State);
  if (Check.Ok())
    return true;
  Ask.Error(Check.Message);
  // The user types the right value at once: typing replaces the cell.
  const QModelIndex Bad = Model->index(Check.Bad_Row - 1, DMX_Column::Default_Value);
  ACG_DMX_Def_Val->setCurrentIndex(Bad);
  ACG_DMX_Def_Val->scrollTo(Bad);
  ACG_DMX_Def_Val->setFocus(Qt::OtherFocusReason);
  return false;
}

void TFDMXDefVal::Btn_OKClick() {
  // A text typed into a cell and not yet confirmed counts as entered.
  Delegate->Commit_Open_Editor();
  if (!Controllo_dati())
    return;
  QString Kept;
  const bool Saved = Run_Handler(Ask, [&] {
    if (Damaged_File) {
      const TDamaged_Copy Copy = Keep_Damaged_Copy(State.Files.DMX_Def_Val_File);
      if (!Copy.Ok)
        throw TFenrik_Error(Copy.Error);
      Kept = Copy.Copy_Path;
    }
    const TSave_Result Save = Save_DMX_Default_Values(State.Files.DMX_Def_Val_File, Model->Rows());
    if (!Save.Ok)
      throw TFenrik_Error(Save.Error);
  });
  if (!Saved)
    return;
  Damaged_File = false;
  if (!Kept.isEmpty())
    Ask.Information(State.Str(Damaged_Str::Kept_As) + QDir::toNativeSeparators(Kept));
  accept();
}

void TFDMXDefVal::reject() {
  // The first Esc closes an open editor (the delegate's), the next one lands
  // here: it must not throw the edits away unasked.
  if (Is_Change && !Ask.Ask_Yes_No(State.Str(DMX_Window_Str::Exit_Without_Saving)))
    return;
  QDialog::reject();
}

bool TFDMXDefVal::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == ACG_DMX_Def_Val && Event->type() == QEvent::KeyPress &&
      Table_Key(static_cast<const QKeyEvent &>(*Event)))
    return true;
  return QDialog::eventFilter(Watched, Event);
}

// The table's keys while no cell is being edited; the editor has its own.
bool TFDMXDefVal::Table_Key(const QKeyEvent &Key) {
  if (Key.matches(QKeySequence::Copy)) {
    Copy_Selection();
  } else if (Key.matches(QKeySequence::Cut)) {
    Copy_Selection();
    Model->Set_Cells(ACG_DMX_Def_Val->selectionModel()->selectedIndexes(), QString());
  } else if (Key.matches(QKeySequence::Paste)) {
    Paste_Clipboard();
  } else if (Key.matches(QKeySequence::Undo)) {
    const std::optional<TDMX_Cell_Range> Undone = Model->Undo();
    if (Undone && !Undone->Is_Empty()) {
      const QModelIndex First = Model->index(Undone->First_Row, Undone->First_Column);
      ACG_DMX_Def_Val->setCurrentIndex(First);
      ACG_DMX_Def_Val->selectionModel()->select(
          QItemSelection(First, Model->index(Undone->Last_Row, Undone->Last_Column)),
          QItemSelectionModel::ClearAndSelect);
      ACG_DMX_Def_Val->scrollTo(First);
    }
  } else if (Key.key() == Qt::Key_Delete && Key.modifiers() == Qt::NoModifier) {
    Model->Set_Cells(ACG_DMX_Def_Val->selectionModel()->selectedIndexes(), QString());
  } else if (Is_Enter(Key) && !(Key.modifiers() & Qt::ControlModifier)) {
    Enter_Key();  // never the dialog's default button
  } else {
    return false;
  }
  return true;
}

void TFDMXDefVal::Copy_Selection() {
  const QString Text = Model->Copy_Text(ACG_DMX_Def_Val->selectionModel()->selectedIndexes());
  if (!Text.isEmpty())
    QGuiApplication::clipboard()->setText(Text);
}

void TFDMXDefVal::Paste_Clipboard() {
  const QString Text = QGuiApplication::clipboard()->text();
  if (Text.isEmpty())
    return;
  const QModelIndexList Selected = ACG_DMX_Def_Val->selectionModel()->selectedIndexes();
  QString Single = Text;
  if (Single.endsWith(QStringLiteral("\r\n")))
    Single.chop(2);
  else if (Single.endsWith(u'\n') || Single.endsWith(u'\r'))
    Single.chop(1);
  // One value over a selection of many cells fills them all, as spreadsheets do.
  if (Selected.size() > 1 && !Single.contains(u'\t') && !Single.contains(u'\n') &&
      !Single.contains(u'\r')) {
    Model->Set_Cells(Selected, Single);
    return;
  }
  QModelIndex Start = ACG_DMX_Def_Val->currentIndex();
  if (!Start.isValid())
    Start = Model->index(0, DMX_Column::Default_Value);
  const TDMX_Cell_Range Written = Model->Paste_Text(Start.row(), Start.column(), Text);
  if (Written.Is_Empty())
    return;
  const QItemSelection Block(Model->index(Written.First_Row, Written.First_Column),
                             Model->index(Written.Last_Row, Written.Last_Column));
  ACG_DMX_Def_Val->selectionModel()->select(Block, QItemSelectionModel::ClearAndSelect);
}

void TFDMXDefVal::Fill_Selection(const QString &Text) {
  QModelIndexList Cells = ACG_DMX_Def_Val->selectionModel()->selectedIndexes();
  const QModelIndex Current = ACG_DMX_Def_Val->currentIndex();
  if (Current.isValid() && !Cells.contains(Current))
    Cells.append(Current);
  Model->Set_Cells(Cells, Text);
}

void TFDMXDefVal::Enter_Key() {
  // The table option of Software Settings: Enter jumps into the next field,
  // or ends the edit where it is.
  if (!State.Opt_Jump_Field_Tables)
    return;
  const QModelIndex Current = ACG_DMX_Def_Val->currentIndex();
  if (!Current.isValid())
    return;
  if (const auto Next = TDMX_Table_Model::Next_Field(Current.row(), Current.column())) {
    const QModelIndex To = Model->index(Next->first, Next->second);
    ACG_DMX_Def_Val->setCurrentIndex(To);
    ACG_DMX_Def_Val->scrollTo(To);
  }
}

void TFDMXDefVal::Column_Border_Double_Click(int Column) {
  // The other table option: a double click on a column's border fits it.
  if (State.Opt_Double_Click_Auto_Size)
    ACG_DMX_Def_Val->resizeColumnToContents(Column);
}
