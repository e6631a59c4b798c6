// The wall gate: a fixture on a door place of the map that blocks the ground through its hex
// until it is destroyed. It never moves, turns or fires; it swells and narrows slightly in a
// steady pulse along the wall it closes.
#include <memory>

#include "battle/HexGrid.h"
#include "core/FrameTimer.h"
#include "scene/SceneNode.h"
#include "units/UnitBase.h"
#include "units/UnitResources.h"
#include "units/classes/UnitClassMakers.h"

namespace {

constexpr float kPulsePeriod = 0.3f;
constexpr float kPulseAmplitude = 0.03f;

class DoorUnit final : public UnitBase
{
public:
    explicit DoorUnit(Team* team) : UnitBase(team)
    {
        SceneNode* root = NodeInit(NodeTransform, "Door");
        if (SceneNode* prototype = GetUnitPrototype(UT_DOOR))
            if (SceneNode* copy = CloneNode(prototype, 1))
                AttachChild(root, copy);
        SetModel(root);
    }

    UnitType GetType() const override { return UT_DOOR; }
    std::string_view GetMaterialName() const override { return "qy_wall_gate"; }
    bool IsFixture() const override { return true; }
    bool IsCapturable() const override { return false; }
    void UpdateMove() override {}
    bool TurnToFace(const Unit& target) override
    {
        (void)target;
        return true;
    }
    void UpdateIdle() override {}
    bool IsFireFinished() const override { return true; }

    void UpdateFrame() override
    {
        if (SceneNode* model = GetModel()) {
            const FrameTimer* timer = GetUnitsHost().GetFrameTimer();
            const float p = timer ? timer->SmoothPulse(kPulsePeriod) : 0.5f;
            const float s = (p - 0.5f) * kPulseAmplitude;
            const HexGrid* grid = GetGrid();
            const float yaw = grid && IsValidHex(GetHex()) ? grid->GetWallAngle(GetHex()) : 0.0f;
            const Vec3 kept = model->local.row[3];
            model->local.SetRotationY(yaw);
            model->local.row[3] = kept;
            model->local.Scale(1.0f + s, 1.0f, 1.0f - s);
        }
        UnitBase::UpdateFrame();
    }
};

} // namespace

std::unique_ptr<UnitBase> MakeGateUnit(UnitType type, Team* team)
{
    return type == UT_DOOR ? std::make_unique<DoorUnit>(team) : nullptr;
}
