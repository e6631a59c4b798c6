// The panel describing the unit under inspection. For now it draws nothing.
#pragma once

class RenderTarget;
class Unit;

class UnitInfoPanel
{
public:
    virtual ~UnitInfoPanel() = default;
    virtual void Draw(RenderTarget& target) { (void)target; }
    virtual void ForgetUnit(const Unit& unit) { (void)unit; }
    // The unit the panel describes; null: none.
    virtual void SetUnit(Unit* unit) { (void)unit; }
};
