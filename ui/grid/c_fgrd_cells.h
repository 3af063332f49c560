#pragma once
// The stored texts of the file grid: one text per cell, the titles of the
// columns and the texts of the header sections (titles with the sort mark).
// The grid writes the texts; the view only reads them. Writes do not notify
// the view cell by cell (a folder of 100,000 entries would send a million
// signals); the grid repaints once after each batch.
//
// Rows here are the data rows only (table row t is grid row t + 1).
//
// Threads: main thread only.

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

class c_fgrd_cells : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // A new number of columns: every text goes, the view forgets its sections.
    void m_set_columns(int cols);
    // A new number of data rows; the texts of the rows kept stay.
    void m_set_rows(int rows);
    // Every cell text empty; the dimensions stay.
    void m_clear_texts();
    // The rows' texts in a new order: row i takes the texts of row order[i]
    // (order holds each row once; rows beyond it stay).
    void m_permute_rows(const std::vector<std::size_t>& order);

    const QString& m_text(int col, int row) const;
    void m_set_text(int col, int row, const QString& text);
    void m_set_title(int col, const QString& text);
    const QString& m_title(int col) const;
    // The header texts; one notification for all of them.
    void m_set_header_texts(const QStringList& texts);

private:
    int cols_ = 0;
    int rows_ = 0;
    std::vector<QString> texts_; // row-major, rows_ * cols_
    QStringList titles_;
    QStringList header_texts_;
};
