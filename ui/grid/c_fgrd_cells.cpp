/*
 * Answers the table view's questions about size, cell texts and header texts from two counts and
 * two string lists. A cell request runs from data through m_text, which checks the bounds, to the
 * source callback, anew on each call. Columns must be set before titles, since m_set_columns
 * empties both lists; the row count survives it.
 */
#include "ui/grid/c_fgrd_cells.h"

#include <utility>

namespace {
// m_title returns a reference, so its fallback must outlive the call.
const QString empty_text;
}

c_fgrd_cells::c_fgrd_cells(QObject* parent, c_source source)
    : QAbstractTableModel(parent)
    , source_(std::move(source))
{
}

int c_fgrd_cells::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int c_fgrd_cells::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_; }

QVariant c_fgrd_cells::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return m_text(index.column(), index.row());
}

QVariant c_fgrd_cells::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= cols_)
        return {};
    // m_set_header_texts accepts a list of any length; a section past its end gets an empty text.
    if (role == Qt::DisplayRole)
        return section < header_texts_.size() ? header_texts_[section] : QString();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

void c_fgrd_cells::m_set_columns(int cols)
{
    beginResetModel();
    cols_ = cols < 0 ? 0 : cols;
    titles_ = QStringList(cols_, QString());
    header_texts_ = titles_;
    endResetModel();
}

void c_fgrd_cells::m_set_rows(int rows)
{
    rows = rows < 0 ? 0 : rows;
    if (rows == rows_)
        return;
    // Rows added or removed at the end, not a reset: a reset would make the
    // header forget the column widths and the view its scroll position.
    if (rows > rows_) {
        // Both bounds are inclusive: growing from 3 rows to 5 announces rows 3 to 4.
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else {
        beginRemoveRows({}, rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
}

QString c_fgrd_cells::m_text(int col, int row) const
{
    if (col < 0 || col >= cols_ || row < 0 || row >= rows_ || !source_)
        return QString();
    return source_(col, row);
}

// Changes titles_ only; headerData goes on giving header_texts_ until m_set_header_texts replaces
// them.
void c_fgrd_cells::m_set_title(int col, const QString& text)
{
    if (col >= 0 && col < cols_)
        titles_[col] = text;
}

const QString& c_fgrd_cells::m_title(int col) const
{
    return col >= 0 && col < cols_ ? titles_[col] : empty_text;
}

void c_fgrd_cells::m_set_header_texts(const QStringList& texts)
{
    header_texts_ = texts;
    // Without columns the range would be 0 to -1, which names no section.
    if (cols_ > 0)
        emit headerDataChanged(Qt::Horizontal, 0, cols_ - 1);
}
