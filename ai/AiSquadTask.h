// A squad: the computer side's answer to one cluster of enemy units. It lists the enemies around
// its hex (claiming each for itself), recruits up to 12 free armed units of its side, orders
// reinforcements against the enemy's make-up, and each turn moves its members towards its hex
// and has them attack. It ends when no enemy is left; its hex follows the enemies it faces.
#pragma once

#include <cstdint>

#include "ai/AiTask.h"
#include "battle/HexCoord.h"
#include "battle/UnitType.h"

class ComputerPlayer;
class Unit;

inline constexpr int AI_SQUAD_MEMBERS = 12;
inline constexpr int AI_SQUAD_ENEMIES = 12;
inline constexpr int AI_SQUAD_NEARBY = 24;

struct SquadMember
{
    int unitId = 0;
    float cost = 0.0f;
    int type = 0;
};

// Lower cost first.
int CompareSquadMembers(const SquadMember& a, const SquadMember& b);

class AiSquadTask : public AiTask
{
public:
    AiSquadTask(ComputerPlayer& player, int teamKind, float strength, HexCoord hex);
    ~AiSquadTask() override;

    AiTaskType GetType() const override { return AI_TASK_SQUAD; }
    void Evaluate() override;
    void Plan() override;
    int Step(bool first) override;
    bool TakePurchase(int unitId) override { return AddMember(unitId); }
    HexCoord GetFrontHex() const override { return hex_; }
    bool DropMember(int unitId) override { return RemoveMember(unitId); }

    bool AddMember(int unitId);
    bool HasMember(int unitId) const;
    bool RemoveMember(int unitId);
    void ReleaseMembers();
    void ScanArea();
    void RefreshEnemies();
    void RefreshMembers();
    void Recruit();
    void OrderReinforcements();
    bool EnemyInReach(Unit& unit);
    bool CanHurtAnEnemy(const Unit& unit) const;

    int GetMemberCount() const { return memberCount_; }
    const SquadMember& GetMember(int i) const { return members_[i]; }
    int GetEnemyCount() const { return enemyCount_; }
    int GetEnemyId(int i) const { return enemies_[i].unitId; }
    int GetNearbyCount() const { return nearbyCount_; }
    HexCoord GetHex() const { return hex_; }

private:
    struct Enemy
    {
        int unitId = 0;
        int type = 0;
    };
    void RemoveEnemyAt(int i);
    float RouteCostLenient(const Unit& unit, bool& found);
    bool IsListedEnemy(int unitId) const;

    ComputerPlayer& player_;
    int teamKind_;
    HexCoord hex_;
    float strength_;
    int stepIndex_ = 0;
    int stepUnit_ = 0; // unit id of the member whose orders play out; 0: none
    int16_t enemyTypes_[UNIT_TYPE_COUNT] = {};
    int16_t memberTypes_[UNIT_TYPE_COUNT] = {};
    int memberCount_ = 0;
    SquadMember members_[AI_SQUAD_MEMBERS];
    int enemyCount_ = 0;
    Enemy enemies_[AI_SQUAD_ENEMIES];
    int nearbyCount_ = 0;
    int nearby_[AI_SQUAD_NEARBY] = {}; // unit ids
};
