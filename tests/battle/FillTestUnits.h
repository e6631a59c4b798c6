// A unit with a threat of its own for the threat-map tests: its attack reach, as the computer
// player's threat pass marks it, counts 10 against every unit type.
#pragma once

#include "BattleFakes.h"
#include "battle/HexGrid.h"

class ThreatUnit : public FakeUnit
{
public:
    using FakeUnit::FakeUnit;
    void AddThreat(HexGrid& grid, const FillContext& context) override
    {
        HexScratchLayer& l = context.layer ? *context.layer : grid.MainLayer();
        l.ClearStepMarks();
        l.ClearOverlayFlags(0xFFFF);
        grid.MarkAttackRangeFrom(*this, GetHex(), false, false, context);
        int mn, mx;
        GetAttackRange(mn, mx);
        grid.FloodAttackRange(GetHex(), 0, mn, mx, grid.GetCell(GetHex())->level, this, context);
        for (int i = 0; i < HEX_CELL_COUNT; ++i)
            if (l.overlay[i] & HEX_OVERLAY_ATTACK)
                for (int k = 1; k < UNIT_TYPE_COUNT; ++k)
                    l.threat[i][k] = uint16_t(l.threat[i][k] + 10);
        l.ClearOverlayFlags(0xFFFF);
    }
};
