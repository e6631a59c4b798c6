// CSV tables read through ScriptReader.
#include "core/CsvTable.h"

#include "core/ScriptReader.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <string>

// Turns table text into rows of string cells and reads single cells back as text, integers or
// floats. Both loaders open a ScriptReader and hand it to one loop, which passes each line to
// AddRow for splitting. The numeric getters fetch the cell as text first and parse that, so a bad
// row or column becomes an empty string and then 0, with no error reported.
std::string_view CsvRow::Cell(int column) const
{
    if (column < 0 || column >= CellCount())
        return std::string_view();
    return cells_[size_t(column)];
}

int ParseCellInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping after each digit keeps a long digit string from overflowing value. The limit is
        // one above INT_MAX so that "-2147483648" survives the negation below, while "2147483648"
        // is cut to 2147483647 at the end.
        if (value > (long long)INT_MAX + 1)
            value = (long long)INT_MAX + 1; // stays clamped
    }
    if (negative)
        value = -value;
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

float ParseCellFloat(std::string_view text)
{
    // strtod needs a terminated copy; the program stays in the C numeric locale.
    std::string copy(text);
    double value = std::strtod(copy.c_str(), nullptr);
    if (value > FLT_MAX)
        return FLT_MAX;
    if (value < -FLT_MAX)
        return -FLT_MAX;
    return float(value);
}

// Leading separators are skipped before each cell, so "a,,b" gives the two cells "a" and "b". A
// line of separators alone still appends a row, with no cells, and so keeps its place in the row
// numbering.
void CsvTable::AddRow(std::string_view line)
{
    if (RowCount() >= MaxRows)
        return;
    CsvRow row;
    size_t i = 0;
    while (i < line.size() && row.CellCount() < MaxCells) {
        i = line.find_first_not_of(",\t", i);
        if (i == std::string_view::npos)
            break;
        size_t end = line.find_first_of(",\t", i);
        if (end == std::string_view::npos)
            end = line.size();
        row.cells_.emplace_back(line.substr(i, end - i));
        i = end;
    }
    rows_.push_back(std::move(row));
}

// The pointer goes into rows_, so it holds only until the next AddRow or Destroy.
const CsvRow* CsvTable::Row(int row) const
{
    if (row < 0 || row >= RowCount())
        return nullptr;
    return &rows_[size_t(row)];
}

int CsvTable::CellCount(int row) const
{
    const CsvRow* r = Row(row);
    return r ? r->CellCount() : 0;
}

std::string_view CsvTable::TextAt(int row, int column) const
{
    const CsvRow* r = Row(row);
    return r ? r->Cell(column) : std::string_view();
}

EngineString CsvTable::StringAt(int row, int column) const
{
    return EngineString::FromBytes(TextAt(row, column));
}

int CsvTable::IntAt(int row, int column) const
{
    return ParseCellInt(TextAt(row, column));
}

float CsvTable::FloatAt(int row, int column) const
{
    return ParseCellFloat(TextAt(row, column));
}

namespace {

std::unique_ptr<CsvTable> ReadRows(ScriptReader& reader)
{
    auto table = std::make_unique<CsvTable>();
    // Every meaningful line is read (the reader walks the whole file); rows past the limit
    // are dropped.
    for (;;) {
        EngineString line = reader.ReadLine();
        // An empty line means the end of the input here, not a blank line in the table.
        if (line.IsEmpty())
            break;
        if (table->RowCount() < CsvTable::MaxRows)
            table->AddRow(line.ToBytes());
    }
    return table;
}

} // namespace

std::unique_ptr<CsvTable> LoadCsvTable(std::string_view name)
{
    ScriptReader reader;
    if (!reader.Open(name))
        return nullptr;
    return ReadRows(reader);
}

std::unique_ptr<CsvTable> ParseCsvTable(std::span<const uint8_t> bytes)
{
    ScriptReader reader;
    reader.OpenBytes(bytes, "table");
    return ReadRows(reader);
}
