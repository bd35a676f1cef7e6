#pragma once
// The 512 channels as a table of three text columns: Channel (the number,
// never edited), Default Value and Mnemonic. Besides single-cell edits it
// offers what a user setting many channels needs: one text into many cells,
// a block pasted from a spreadsheet, and a block copied out.

#include "configurator/parameters/DMX_Default_Values.h"

#include <QAbstractTableModel>
#include <QModelIndexList>

#include <optional>
#include <utility>
#include <vector>

namespace DMX_Column {
constexpr int Channel = 0;
constexpr int Default_Value = 1;
constexpr int Mnemonic = 2;
constexpr int Count = 3;
}  // namespace DMX_Column

// The cells a paste wrote: rows and columns inclusive; empty when none.
struct TDMX_Cell_Range {
  int First_Row = 0;
  int Last_Row = -1;
  int First_Column = 0;
  int Last_Column = -1;
  bool Is_Empty() const { return Last_Row < First_Row || Last_Column < First_Column; }
};

class TDMX_Table_Model : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit TDMX_Table_Model(QObject *Parent = nullptr);

  int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &Index) const override;
  // One cell of Default Value or Mnemonic; refuses Channel.
  bool setData(const QModelIndex &Index, const QVariant &Value, int Role = Qt::EditRole) override;

  const TDMX_Rows &Rows() const { return Table; }
  // Replaces every row; the shape never changes, so views keep their column
  // widths and only repaint. Forgets what Undo could take back.
  void Set_Rows(const TDMX_Rows &Rows);

  // Takes back the last change (a cell edit, a fill, a paste, a delete or
  // cut); up to Undo_Depth of them, newest first. Returns the cells it
  // restored, or no value when there is nothing to undo.
  std::optional<TDMX_Cell_Range> Undo();
  bool Can_Undo() const { return !Undo_Stack.empty(); }
  static constexpr std::size_t Undo_Depth = 100;
  void Set_Headers(const QString &Channel, const QString &Default_Value, const QString &Mnemonic);

  static bool Is_Editable_Column(int Column);
  // The field after Row, Column in reading order: the next editable column,
  // else the first one of the next row. The last cell has none.
  static std::optional<std::pair<int, int>> Next_Field(int Row, int Column);

  // Sets Text into every cell of Cells in an editable column; cells of the
  // Channel column and of other models are skipped. Returns how many cells
  // changed.
  int Set_Cells(const QModelIndexList &Cells, const QString &Text);

  // Pastes tab-separated columns and newline-separated lines (what a
  // spreadsheet puts on the clipboard; one trailing line end is dropped) with
  // its first cell at Row, Column. The block keeps its shape: cells past row
  // 512 or the last column are dropped, and so are cells that fall on the
  // Channel column, so a copy of whole rows pastes back over the same rows.
  // A block narrower than the table pasted at a Channel cell starts in
  // Default Value instead. Returns the cells written.
  TDMX_Cell_Range Paste_Text(int Row, int Column, const QString &Text);

  // The bounding block of Cells as tab- and newline-separated text; cells of
  // the block that are not in Cells are empty.
  QString Copy_Text(const QModelIndexList &Cells) const;

private:
  QString &Cell(int Row, int Column);
  const QString &Cell(int Row, int Column) const;

  // Keeps the table as it was before a change of Changed.
  void Remember(const TDMX_Rows &Before, const TDMX_Cell_Range &Changed);

  struct TUndo_Step {
    TDMX_Rows Rows;
    TDMX_Cell_Range Changed;
  };
  TDMX_Rows Table;
  QString Headers[DMX_Column::Count];
  std::vector<TUndo_Step> Undo_Stack;
};
