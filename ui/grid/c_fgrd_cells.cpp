#include "ui/grid/c_fgrd_cells.h"

#include <algorithm>

namespace {
const QString empty_text;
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
    texts_.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_), QString());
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
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        texts_.resize(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_));
        endInsertRows();
    } else {
        beginRemoveRows({}, rows, rows_ - 1);
        rows_ = rows;
        texts_.resize(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_));
        endRemoveRows();
    }
}

void c_fgrd_cells::m_clear_texts()
{
    for (QString& t : texts_)
        t.clear();
}

void c_fgrd_cells::m_permute_rows(const std::vector<std::size_t>& order)
{
    const std::size_t cols = static_cast<std::size_t>(cols_);
    const std::size_t n = std::min(order.size(), static_cast<std::size_t>(rows_));
    if (cols == 0 || n == 0)
        return;
    // Not a reordering of these rows: the texts stay as they are.
    std::vector<bool> seen(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (order[i] >= n || seen[order[i]])
            return;
        seen[order[i]] = true;
    }
    std::vector<QString> moved(n * cols);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < cols; ++c)
            moved[i * cols + c] = std::move(texts_[order[i] * cols + c]);
    std::move(moved.begin(), moved.end(), texts_.begin());
}

const QString& c_fgrd_cells::m_text(int col, int row) const
{
    if (col < 0 || col >= cols_ || row < 0 || row >= rows_)
        return empty_text;
    return texts_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(col)];
}

void c_fgrd_cells::m_set_text(int col, int row, const QString& text)
{
    if (col < 0 || col >= cols_ || row < 0 || row >= rows_)
        return;
    texts_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(col)] = text;
}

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
    if (cols_ > 0)
        emit headerDataChanged(Qt::Horizontal, 0, cols_ - 1);
}
