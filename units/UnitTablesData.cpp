// The unit tables read through the CSV reader.
#include "core/CsvTable.h"
#include "units/UnitTables.h"

namespace {

// Copies each CSV table into rows of text cells and passes them to the shared UnitTables for
// decoding.
bool ReadRows(std::string_view name, TableCellRows& rows)
{
    rows.clear();
    std::unique_ptr<CsvTable> table = LoadCsvTable(name);
    if (!table)
        return false;
    for (int r = 0; r < table->RowCount(); ++r) {
        std::vector<std::string>& row = rows.emplace_back();
        for (int c = 0; c < table->CellCount(r); ++c)
            row.emplace_back(table->TextAt(r, c));
    }
    return true;
}

} // namespace

bool LoadUnitTables()
{
    UnitTables& tables = GetUnitTables();
    TableCellRows rows;
    bool basic = ReadRows("Units/BasicParams", rows);
    // Empty rows still go through the decoder, which wipes earlier values: costs become 0 and
    // stepsPerHex becomes 1.
    tables.LoadBasicParams(basic ? rows : TableCellRows());
    bool damage = ReadRows("Units/Damage", rows);
    tables.LoadDamage(damage ? rows : TableCellRows());
    return basic && damage;
}
