// The rows of a long insert written many to one INSERT: a batch's cells bound at once, its
// texts without a copy, so that the statement's run (and the update of an auto-numbered key's
// counter that goes with it) is paid once a batch rather than once a row.
#pragma once

#include "kdb/kdb.h"

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kdb {

class BatchInsert {
public:
    // `head` is "INSERT INTO t (a, b) VALUES ", `row` the marks of one row, "(?,?)", one for
    // each of `columns`.
    BatchInsert(Database& db, QString head, QString row, size_t columns);

    // The next cell of the row, in the order of the marks.
    void Whole(int64_t v) { m_cells.push_back({Cell::Whole, v, 0, 0, 0}); }
    void Number(double v) { m_cells.push_back({Cell::Number, 0, v, 0, 0}); }
    void Text(std::string_view utf8)
    {
        m_cells.push_back({Cell::Text, 0, 0, m_text.size(), utf8.size()});
        m_text.append(utf8);
    }
    void EndRow()
    {
        if (++m_rows == m_batch)
            Run(m_full);
    }
    // Writes the rows of a batch not yet full.
    void Finish();

private:
    struct Cell {
        enum Kind : uint8_t { Whole, Number, Text } kind;
        int64_t whole;
        double number;
        size_t offset;
        size_t size;
    };
    QString Sql(size_t rows) const;
    void Run(Statement& statement);

    Database& m_db;
    QString m_head;
    QString m_row;
    size_t m_columns;
    size_t m_batch;
    Statement m_full;
    std::vector<Cell> m_cells;
    std::string m_text;
    size_t m_rows = 0;
};

// The most columns a table may have.
int MostColumns();

} // namespace kdb
