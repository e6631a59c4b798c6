// CsvTable: a table file ("Units/BasicParams", "Units/Damage") held as rows of text cells.
// Rows are the file's meaningful lines (blank lines and "//" comments make none), split on
// commas and tabs; a run of separators counts as one, so an empty field does not exist and the
// cells after it move one column to the left. Spaces stay inside cells.
#pragma once

#include "core/EngineString.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CsvRow
{
public:
    int CellCount() const { return int(cells_.size()); }
    // The cell's 8-bit text; empty when out of range.
    std::string_view Cell(int column) const;
    void Release() { cells_.clear(); }

private:
    friend class CsvTable;
    std::vector<std::string> cells_;
};

class CsvTable
{
public:
    static constexpr int MaxRows = 256;
    static constexpr int MaxCells = 48;

    CsvTable() = default;
    virtual ~CsvTable() = default;

    // Splits a line into cells (at most MaxCells) and appends the row (ignored once MaxRows
    // rows are held).
    void AddRow(std::string_view line);
    int RowCount() const { return int(rows_.size()); }
    const CsvRow* Row(int row) const;
    // Cells of a row; 0 when out of range.
    int CellCount(int row) const;
    // The cell as an integer (decimal, like atoi: leading blanks and a sign, the longest number
    // at the start, clamped to the int range); 0 when the row or column is out of range.
    int IntAt(int row, int column) const;
    // The cell as a float (like atof in the C locale); 0 when out of range.
    float FloatAt(int row, int column) const;
    // The cell's text (empty when out of range).
    std::string_view TextAt(int row, int column) const;
    EngineString StringAt(int row, int column) const;
    // Frees every row.
    void Destroy() { rows_.clear(); }

private:
    std::vector<CsvRow> rows_;
};

// The table from the data file name + ".TXT", else + ".CSV"; null when neither exists.
std::unique_ptr<CsvTable> LoadCsvTable(std::string_view name);
// The table from text already in memory (the same decoding as a file).
std::unique_ptr<CsvTable> ParseCsvTable(std::span<const uint8_t> bytes);

// The C library's atoi and atof without their undefined cases.
int ParseCellInt(std::string_view text);
float ParseCellFloat(std::string_view text);
