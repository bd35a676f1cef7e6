/*
 * Holds the 512 DMX rows behind a Qt table view and turns edits, block fills, pastes and undo into
 * changes of one array. The three editing methods share a pattern: copy the whole table, write
 * filtered text into it, push the copy with the range touched onto the undo stack, then emit one
 * dataChanged for that range. Replacing all rows clears the stack instead. Because no edit
 * bypasses this pattern, undo can put back a whole table yet signal only the range stored with it.
 */
#include "configurator/parameters/DMX_Table_Model.h"

#include <QStringList>

#include <algorithm>

namespace {

const QChar Column_Separator = u'\t';
const QChar Line_Separator = u'\n';

// The lines of a clipboard text, whatever line ends it came with; the line end
// a spreadsheet puts after the last line does not start another line.
QStringList Clipboard_Lines(QString Text) {
  // The pair goes first: replacing lone carriage returns before it would turn "a\r\nb" into three
  // lines instead of two.
  Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Text.replace(u'\r', Line_Separator);
  // Only one line end is dropped, so "1\n\n" still gives two lines, "1" and an empty one. An empty
  // text gives one empty line, which a paste writes as an empty cell.
  if (Text.endsWith(Line_Separator))
    Text.chop(1);
  return Text.split(Line_Separator);
}

}  // namespace

TDMX_Table_Model::TDMX_Table_Model(QObject *Parent)
    : QAbstractTableModel(Parent), Table(Default_DMX_Rows()) {}

int TDMX_Table_Model::rowCount(const QModelIndex &Parent) const {
  // A table has no child rows; Qt asks with a valid parent to find out, as for a tree.
  return Parent.isValid() ? 0 : DMX_Channel_Count;
}

int TDMX_Table_Model::columnCount(const QModelIndex &Parent) const {
  return Parent.isValid() ? 0 : DMX_Column::Count;
}

bool TDMX_Table_Model::Is_Editable_Column(int Column) {
  return Column == DMX_Column::Default_Value || Column == DMX_Column::Mnemonic;
}

// Works on plain numbers, so it needs no index. From row 0, column 0 it gives (0, 1); from (0, 2)
// no column is left and it gives (1, 1); from (511, 2) it gives no value.
std::optional<std::pair<int, int>> TDMX_Table_Model::Next_Field(int Row, int Column) {
  for (int C = Column + 1; C < DMX_Column::Count; ++C)
    if (Is_Editable_Column(C))
      return std::pair{Row, C};
  if (Row + 1 >= DMX_Channel_Count)
    return std::nullopt;
  for (int C = 0; C < DMX_Column::Count; ++C)
    if (Is_Editable_Column(C))
      return std::pair{Row + 1, C};
  return std::nullopt;
}

// Any column other than Default Value yields the mnemonic, and the row is not checked. Callers
// must therefore rule out the Channel column and rows outside the table first.
QString &TDMX_Table_Model::Cell(int Row, int Column) {
  TDMX_Row &R = Table[static_cast<std::size_t>(Row)];
  return Column == DMX_Column::Default_Value ? R.Default_Value : R.Mnemonic;
}

const QString &TDMX_Table_Model::Cell(int Row, int Column) const {
  const TDMX_Row &R = Table[static_cast<std::size_t>(Row)];
  return Column == DMX_Column::Default_Value ? R.Default_Value : R.Mnemonic;
}

QVariant TDMX_Table_Model::data(const QModelIndex &Index, int Role) const {
  // Also turns away an index of another model or one beyond the table, so Cell below gets a valid
  // row.
  if (!checkIndex(Index, CheckIndexOption::IndexIsValid))
    return {};
  const int Column = Index.column();
  if (Role == Qt::DisplayRole || Role == Qt::EditRole) {
    if (Column == DMX_Column::Channel)
      return QString::number(Index.row() + 1);
    return Cell(Index.row(), Column);
  }
  if (Role == Qt::TextAlignmentRole)
    return Column == DMX_Column::Channel ? QVariant(int(Qt::AlignCenter))
                                         : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
  return {};
}

QVariant TDMX_Table_Model::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 &&
      Section < DMX_Column::Count)
    return Headers[Section];
  if (Orientation == Qt::Vertical && Role == Qt::DisplayRole)
    return Section + 1;
  return QAbstractTableModel::headerData(Section, Orientation, Role);
}

Qt::ItemFlags TDMX_Table_Model::flags(const QModelIndex &Index) const {
  if (!checkIndex(Index, CheckIndexOption::IndexIsValid))
    return Qt::NoItemFlags;
  // The channel column acts as a fixed column: it labels the row and takes
  // no part in selections, edits or pastes.
  if (Index.column() == DMX_Column::Channel)
    return Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool TDMX_Table_Model::setData(const QModelIndex &Index, const QVariant &Value, int Role) {
  if (Role != Qt::EditRole || !checkIndex(Index, CheckIndexOption::IndexIsValid) ||
      !Is_Editable_Column(Index.column()))
    return false;
  // Filtered before the comparison, so an edit that differs only by dropped characters counts as
  // no change and leaves no undo step.
  const QString Text = Storable_Text(Value.toString());
  QString &Target = Cell(Index.row(), Index.column());
  if (Target != Text) {
    // The copy must be taken before the write. QString shares its data, so this copies 512 rows of
    // references, not their texts.
    const TDMX_Rows Before = Table;
    Target = Text;
    Remember(Before, {Index.row(), Index.row(), Index.column(), Index.column()});
    emit dataChanged(Index, Index, {Qt::DisplayRole, Qt::EditRole});
  }
  return true;
}

void TDMX_Table_Model::Set_Rows(const TDMX_Rows &Rows) {
  Table = Rows;
  // The steps hold tables from before the replacement; undoing one would bring the old rows back
  // over the new ones.
  Undo_Stack.clear();
  emit dataChanged(index(0, DMX_Column::Default_Value),
                   index(DMX_Channel_Count - 1, DMX_Column::Mnemonic), {Qt::DisplayRole, Qt::EditRole});
}

void TDMX_Table_Model::Set_Headers(const QString &Channel, const QString &Default_Value,
                                   const QString &Mnemonic) {
  Headers[DMX_Column::Channel] = Channel;
  Headers[DMX_Column::Default_Value] = Default_Value;
  Headers[DMX_Column::Mnemonic] = Mnemonic;
  emit headerDataChanged(Qt::Horizontal, 0, DMX_Column::Count - 1);
}

int TDMX_Table_Model::Set_Cells(const QModelIndexList &Cells, const QString &Text) {
  const QString Storable = Storable_Text(Text);
  const TDMX_Rows Before = Table;
  // Starts inside out so that the first changed cell sets all four bounds: row 4 gives min(512, 4)
  // = 4 and max(-1, 4) = 4.
  TDMX_Cell_Range Changed{DMX_Channel_Count, -1, DMX_Column::Count, -1};
  int Count = 0;
  for (const QModelIndex &Index : Cells) {
    if (Index.model() != this || !Index.isValid() || !Is_Editable_Column(Index.column()))
      continue;
    QString &Target = Cell(Index.row(), Index.column());
    if (Target == Storable)
      continue;
    Target = Storable;
    ++Count;
    Changed.First_Row = std::min(Changed.First_Row, Index.row());
    Changed.Last_Row = std::max(Changed.Last_Row, Index.row());
    Changed.First_Column = std::min(Changed.First_Column, Index.column());
    Changed.Last_Column = std::max(Changed.Last_Column, Index.column());
  }
  // One signal for the whole block: a view repaints once, not once a cell.
  if (Count > 0) {
    Remember(Before, Changed);
    emit dataChanged(index(Changed.First_Row, Changed.First_Column),
                     index(Changed.Last_Row, Changed.Last_Column), {Qt::DisplayRole, Qt::EditRole});
  }
  return Count;
}

TDMX_Cell_Range TDMX_Table_Model::Paste_Text(int Row, int Column, const QString &Text) {
  TDMX_Cell_Range Written{DMX_Channel_Count, -1, DMX_Column::Count, -1};
  if (Row < 0 || Row >= DMX_Channel_Count || Column < 0 || Column >= DMX_Column::Count)
    return {};
  const QStringList Lines = Clipboard_Lines(Text);
  const TDMX_Rows Before = Table;
  // "5\tLamp" has one tab, so Widest is 2 and the paste moves to Default Value. "7\t5\tLamp" has
  // Widest 3 and stays, and its first field is skipped below. The widest line decides for the
  // whole block.
  if (Column == DMX_Column::Channel) {
    qsizetype Widest = 0;
    for (const QString &Line : Lines)
      Widest = std::max(Widest, Line.count(Column_Separator) + 1);
    // Whole rows copied with their channel numbers keep their shape; anything
    // narrower is meant for the cells beside the channel.
    if (Widest < DMX_Column::Count)
      Column = DMX_Column::Default_Value;
  }
  // Five lines pasted at row index 510 are cut to min(5, 512 - 510) = 2.
  const int Line_Count = static_cast<int>(std::min<qsizetype>(Lines.size(), DMX_Channel_Count - Row));
  for (int L = 0; L < Line_Count; ++L) {
    const QStringList Fields = Lines.at(L).split(Column_Separator);
    const int Field_Count =
        static_cast<int>(std::min<qsizetype>(Fields.size(), DMX_Column::Count - Column));
    for (int F = 0; F < Field_Count; ++F) {
      const int C = Column + F;
      if (!Is_Editable_Column(C))
        continue;
      Cell(Row + L, C) = Storable_Text(Fields.at(F));
      // Counts cells that already held the same text too, unlike Set_Cells, so the returned range
      // covers the whole pasted block.
      Written.First_Row = std::min(Written.First_Row, Row + L);
      Written.Last_Row = std::max(Written.Last_Row, Row + L);
      Written.First_Column = std::min(Written.First_Column, C);
      Written.Last_Column = std::max(Written.Last_Column, C);
    }
  }
  if (Written.Is_Empty())
    return {};
  // Pasting identical text adds no undo step, though the range is still signalled and returned.
  if (Table != Before)
    Remember(Before, Written);
  emit dataChanged(index(Written.First_Row, Written.First_Column),
                   index(Written.Last_Row, Written.Last_Column), {Qt::DisplayRole, Qt::EditRole});
  return Written;
}

void TDMX_Table_Model::Remember(const TDMX_Rows &Before, const TDMX_Cell_Range &Changed) {
  // At the limit the oldest step gives way, so the stack never exceeds Undo_Depth.
  if (Undo_Stack.size() == Undo_Depth)
    Undo_Stack.erase(Undo_Stack.begin());
  Undo_Stack.push_back({Before, Changed});
}

std::optional<TDMX_Cell_Range> TDMX_Table_Model::Undo() {
  if (Undo_Stack.empty())
    return std::nullopt;
  const TUndo_Step Step = std::move(Undo_Stack.back());
  // Popped before the signal, so a slot that asks Can_Undo already gets the new answer.
  Undo_Stack.pop_back();
  Table = Step.Rows;
  emit dataChanged(index(Step.Changed.First_Row, Step.Changed.First_Column),
                   index(Step.Changed.Last_Row, Step.Changed.Last_Column), {Qt::DisplayRole, Qt::EditRole});
  return Step.Changed;
}

QString TDMX_Table_Model::Copy_Text(const QModelIndexList &Cells) const {
  TDMX_Cell_Range Block{DMX_Channel_Count, -1, DMX_Column::Count, -1};
  QList<QModelIndex> Mine;
  for (const QModelIndex &Index : Cells) {
    if (Index.model() != this || !Index.isValid())
      continue;
    Mine.append(Index);
    Block.First_Row = std::min(Block.First_Row, Index.row());
    Block.Last_Row = std::max(Block.Last_Row, Index.row());
    Block.First_Column = std::min(Block.First_Column, Index.column());
    Block.Last_Column = std::max(Block.Last_Column, Index.column());
  }
  if (Block.Is_Empty())
    return {};
  const int Width = Block.Last_Column - Block.First_Column + 1;
  // Cells not selected stay empty strings and keep the columns aligned. Selecting only (2, 1) and
  // (4, 2) gives three lines of two fields, the middle one just a tab.
  QList<QStringList> Grid(Block.Last_Row - Block.First_Row + 1, QStringList(Width));
  // Reading through data() lets the Channel column, which has no stored text, copy as its row
  // number.
  for (const QModelIndex &Index : Mine)
    Grid[Index.row() - Block.First_Row][Index.column() - Block.First_Column] =
        data(Index, Qt::DisplayRole).toString();
  QStringList Lines;
  Lines.reserve(Grid.size());
  for (const QStringList &Line : Grid)
    Lines.append(Line.join(Column_Separator));
  return Lines.join(Line_Separator);
}
