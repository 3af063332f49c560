#pragma once
// The file grid's table model: its dimensions, the titles of the columns and
// the texts of the header sections (titles with the sort mark). The cell texts
// are not stored here: each is asked of the grid when the view (or a screen
// reader) wants it, so showing or sorting a folder of a million entries writes
// no text but those of the rows painted. Changes do not notify the view cell
// by cell; the grid repaints once after each batch.
//
// Rows here are the data rows only (table row t is grid row t + 1).
//
// Threads: main thread only.

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <functional>

class c_fgrd_cells : public QAbstractTableModel {
    Q_OBJECT
public:
    // The text of (column, data row); asked only inside the dimensions.
    using c_source = std::function<QString(int col, int row)>;

    c_fgrd_cells(QObject* parent, c_source source);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // A new number of columns: the titles go, the view forgets its sections.
    void m_set_columns(int cols);
    // A new number of data rows.
    void m_set_rows(int rows);

    // The cell's text; empty outside the dimensions.
    QString m_text(int col, int row) const;
    void m_set_title(int col, const QString& text);
    const QString& m_title(int col) const;
    // The header texts; one notification for all of them.
    void m_set_header_texts(const QStringList& texts);

private:
    c_source source_;
    int cols_ = 0;
    int rows_ = 0;
    QStringList titles_;
    QStringList header_texts_;
};
