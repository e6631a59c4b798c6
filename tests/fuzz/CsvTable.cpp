// Feeds arbitrary bytes to the CSV table reader and reads every cell back.
#include "core/CsvTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Parses the input once and holds the row and cell counts to the table's limits. A null table
// aborts, so even malformed bytes must give a table.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<CsvTable> table = ParseCsvTable(std::span<const uint8_t>(data, size));
    if (!table || table->RowCount() > CsvTable::MaxRows)
        std::abort();
    volatile double sink = 0;
    // Both loops overshoot at each end: with 3 rows, rows -1 and 3 are asked for too.
    for (int row = -1; row <= table->RowCount(); ++row) {
        if (table->CellCount(row) > CsvTable::MaxCells)
            std::abort();
        for (int column = -1; column <= table->CellCount(row); ++column)
            sink = sink + table->IntAt(row, column) + table->FloatAt(row, column);
    }
    (void)sink;
    return 0;
}
