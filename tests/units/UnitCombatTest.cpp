// The combat rules on real units in a small battle: hits and their texts, odds and estimates,
// who may attack whom, kills, promotion and achievements, counter-attacks and threat. A seeded
// run of fights compares every exchange with a model of the rules written here.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "UnitTestWorld.h"
#include "battle/LiteralFills.h"
#include "units/UnitCombat.h"

using namespace unitworld;

namespace {

// Every shot clear but those along a diagonal stripe of the map.
class StripeLineOfFire : public LineOfFireProvider
{
public:
    // A line is blocked when floor(2 * a.x + 3 * b.z) is a multiple of 3. With b.z = 1, a.x = 1.0
    // gives 5 and is clear, while a.x = 1.5 gives 6 and is blocked. The two points are used
    // differently, so a to b and b to a can have different answers, and swapped arguments would
    // show up.
    bool HasLineOfFire(const Vec3& a, const Vec3& b) const override
    {
        return int(std::floor(a.x * 2.0f + b.z * 3.0f)) % 3 != 0;
    }
};

// ---- Hits --------------------------------------------------------------------------------------

struct HitCase
{
    float health;
    float damage;
    float after;
    bool dies;
    const char* text; // nullptr: none
    float shake;
};

// Damage is rounded up to whole hundredths before it is taken: 0.333 counts as 0.34 and leaves
// 0.66 of a full unit, and 0.00001 still costs 0.01. Less than 0.01 of health left means death.
// The text shows the rounded percentage, cut to what the unit had, so 5.0 on a full unit reads
// 100%.
TEST(UnitCombat, HitsAreTakenInHundredths)
{
    const float inf = std::numeric_limits<float>::infinity();
    const HitCase cases[] = {
        {1.0f, 0.333f, 0.66f, false, "@X[001]-34%", 0.3f},
        {0.34f, 0.333f, 0.0f, true, "@X[001]@C[2]-34%", 0.3f},
        {0.015f, 0.01f, 0.0f, true, "@X[001]-1%", 0.1f}, // leaves 0.005: dead
        {1.0f, 0.00001f, 0.99f, false, "@X[001]-1%", 0.1f},
        {0.5f, 0.4f, 0.1f, false, "@X[001]-40%", 0.3f},
        {1.0f, 0.0f, 1.0f, false, nullptr, 0.1f},
        // Damage that is not a hit heals nothing and takes nothing.
        {0.5f, -0.5f, 0.5f, false, nullptr, 0.1f},
        {0.5f, std::nanf(""), 0.5f, false, nullptr, 0.1f},
        {0.5f, -inf, 0.5f, false, nullptr, 0.1f},
        // No hit takes more than a whole unit.
        {1.0f, 5.0f, 0.0f, true, "@X[001]@C[2]-100%", 0.3f},
        {0.2f, inf, 0.0f, true, "@X[001]@C[2]-20%", 0.3f},
    };
    for (const HitCase& c : cases) {
        // Each row gets a world of its own, so the texts and the speech start empty and can be
        // counted.
        UnitWorld w;
        UnitBase* u = w.Spawn(TEAM_BLUE, UT_LIGHT_TANK, 3, 3, c.health);
        u->TakeDamage(c.damage, nullptr);
        SCOPED_TRACE(testing::Message() << c.health << " hit for " << c.damage);
        EXPECT_FLOAT_EQ(u->GetHealth(), c.after);
        EXPECT_EQ(u->GetState(), c.dies ? UNIT_DYING : UNIT_IDLE);
        EXPECT_FLOAT_EQ(u->GetHitShake(), c.shake);
        // A hit of nothing posts no text. This is an ASSERT because the first text is read next.
        ASSERT_EQ(w.parts.texts.size(), c.text ? 1u : 0u);
        if (c.text) {
            EXPECT_EQ(w.parts.texts[0], c.text);
        }
        // One line is spoken for every call in the table, even when no damage is taken. Its id
        // tells the outcome: 20 to 27 when the unit lives on and 28 to 35 when it dies.
        ASSERT_EQ(w.host.speech.size(), 1u);
        const int id = w.host.speech[0].first;
        EXPECT_TRUE(c.dies ? id >= 28 && id <= 35 : id >= 20 && id <= 27) << id;
        EXPECT_EQ(w.host.speech[0].second, TEAM_BLUE);
        // A dying unit takes no more hits.
        if (c.dies) {
            // The unit is already dying, so this second hit must post no further text.
            u->TakeDamage(0.5f, nullptr);
            EXPECT_EQ(w.parts.texts.size(), 1u);
        }
    }
}

// ---- Damage, odds and estimates ----------------------------------------------------------------------

TestTableRows OddsRows()
{
    TestTableRows rows;
    // The cells are percentages written as text, as they would be read from a table: 40 means a
    // factor of 0.40. The 0 for the Fighter against the Bomber leaves that pair without an entry,
    // so a landed Bomber has to be looked up as an APC.
    rows.damage[UT_LIGHT_TANK][UT_TROOPER] = "40";
    rows.damage[UT_MED_TANK][UT_TROOPER] = "60";
    rows.damage[UT_FIGHTER][UT_BOMBER] = "0";
    return rows;
}

// The odds are 100 minus the health that would be left. A hit of 0.4 on health 0.5 leaves 10, so
// the odds are 90, and on health 0.3 they are 100. A weak attacker counts as at least 0.2 healthy:
// 0.2 x 0.4 = 0.08 gives 8.
TEST(UnitCombat, OddsShowWhatTheHitWillTake)
{
    struct Case
    {
        UnitType attacker;
        float attackerHealth;
        float targetHealth;
        int odds;
    } cases[] = {
        {UT_LIGHT_TANK, 1.0f, 1.0f, 40}, {UT_LIGHT_TANK, 1.0f, 0.5f, 90}, {UT_LIGHT_TANK, 1.0f, 0.3f, 100},
        {UT_MED_TANK, 1.0f, 1.0f, 60},   {UT_LIGHT_TANK, 0.1f, 1.0f, 8}, // a fifth of 0.4
        {UT_LIGHT_TANK, 0.5f, 1.0f, 20}, {UT_TRUCK, 1.0f, 1.0f, 0},
    };
    for (const Case& c : cases) {
        UnitWorld w(OddsRows());
        UnitBase* a = w.Spawn(TEAM_ENEMY, c.attacker, 3, 3, c.attackerHealth);
        UnitBase* t = w.Spawn(TEAM_BLUE, UT_TROOPER, 3, 4, c.targetHealth);
        EXPECT_EQ(t->GetOddsPercent(*a), c.odds) << c.attacker << " " << c.targetHealth;
        // What the hit then takes is what the odds said.
        t->TakeDamage(a->GetAttackDamage(*t), a);
        EXPECT_EQ(100 - CombatHundredths(t->GetHealth()), c.odds);
    }
}

// If the damage and the planned damage together exceed the target's health, the estimate is what
// is left of a whole unit, not of the target. Health 0.6 with 0.5 planned: 0.4 + 0.5 > 0.6, so the
// answer is 1 - 0.5 = 0.5. Otherwise it is the damage itself.
TEST(UnitCombat, EstimatesShareOutAWholeUnit)
{
    struct Case
    {
        float health;
        float planned;
        float estimate;
    } cases[] = {
        {1.0f, 0.0f, 0.4f},  {0.3f, 0.0f, 1.0f}, {0.6f, 0.5f, 0.5f},
        {1.0f, 0.55f, 0.4f}, {0.5f, 1.2f, 0.0f}, // more than a unit planned: nothing left
        {0.5f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        UnitWorld w(OddsRows());
        UnitBase* a = w.Spawn(TEAM_ENEMY, UT_LIGHT_TANK, 3, 3);
        UnitBase* t = w.Spawn(TEAM_BLUE, UT_TROOPER, 3, 4, c.health);
        EXPECT_FLOAT_EQ(t->EstimateDamageFrom(*a, c.planned), c.estimate) << c.health << " " << c.planned;
    }
}

// The factor is the table's 0.4 times 1, 1.5 or 2.5 for the promotion and 1, 1.2 or 1.8 for
// difficulties 0, 1 and 3, so level 2 at difficulty 3 gives 0.4 x 2.5 x 1.8 = 1.8. Difficulty
// counts only in a campaign and against blue. Levels and difficulties out of range are clamped.
TEST(UnitCombat, DamageFactorWithPromotionAndDifficulty)
{
    struct Case
    {
        GameMode mode;
        int difficulty;
        int promotion;
        int targetKind;
        float factor;
    } cases[] = {
        {GAME_MODE_CAMPAIGN, 0, 0, TEAM_BLUE, 0.4f},  {GAME_MODE_CAMPAIGN, 0, 1, TEAM_BLUE, 0.6f},
        {GAME_MODE_CAMPAIGN, 0, 2, TEAM_BLUE, 1.0f},  {GAME_MODE_CAMPAIGN, 3, 2, TEAM_BLUE, 1.8f},
        {GAME_MODE_CAMPAIGN, 1, 0, TEAM_BLUE, 0.48f}, {GAME_MODE_CAMPAIGN, 3, 0, TEAM_GREEN, 0.4f},
        {GAME_MODE_SKIRMISH, 3, 0, TEAM_BLUE, 0.4f},  {GAME_MODE_PASS_AND_PLAY, 2, 0, TEAM_BLUE, 0.4f},
        {GAME_MODE_CAMPAIGN, 0, 7, TEAM_BLUE, 1.0f},  {GAME_MODE_CAMPAIGN, 0, -3, TEAM_BLUE, 0.4f},
        {GAME_MODE_CAMPAIGN, 9, 0, TEAM_BLUE, 0.72f}, // difficulty past silly reads as silly
    };
    for (const Case& c : cases) {
        UnitWorld w(OddsRows());
        w.game.mode = c.mode;
        w.host.difficulty = c.difficulty;
        UnitBase* a = w.Spawn(TEAM_ENEMY, UT_LIGHT_TANK, 3, 3);
        a->Fields().promotion = c.promotion;
        UnitBase* t = w.Spawn(c.targetKind, UT_TROOPER, 3, 4);
        EXPECT_FLOAT_EQ(a->GetDamageFactor(*t), c.factor)
            << c.mode << " " << c.difficulty << " " << c.promotion;
    }
    // Unit types run from 1 to 24. A type outside that range has to read as no damage rather than
    // reach past the table.
    EXPECT_EQ(LookupDamage(0, 3, 0), 0.0f);
    EXPECT_EQ(LookupDamage(3, 25, 0), 0.0f);
}

// Whether an aircraft is flying matters on both sides: a landed one cannot attack, and a landed
// target is looked up as an APC, except by the anti-air units, which refuse it. A side may attack
// its own gate but not its own units.
TEST(UnitCombat, WhoMayAttackWhom)
{
    struct Case
    {
        const char* what;
        UnitType attacker;
        int attackerKind;
        int attackerAirborne; // aircraft only
        UnitType target;
        int targetKind;
        int targetAirborne;
        bool can;
    } cases[] = {
        {"anti-air on a flying fighter", UT_ANTIAIR, TEAM_ENEMY, 0, UT_FIGHTER, TEAM_BLUE, 1, true},
        {"anti-air on a landed fighter", UT_ANTIAIR, TEAM_ENEMY, 0, UT_FIGHTER, TEAM_BLUE, 0, false},
        {"aegis on a landed bomber", UT_AEGIS, TEAM_ENEMY, 0, UT_BOMBER, TEAM_BLUE, 0, false},
        {"anti-air on a tank", UT_ANTIAIR, TEAM_ENEMY, 0, UT_LIGHT_TANK, TEAM_BLUE, 0, false},
        {"fighter on a landed bomber, as an APC", UT_FIGHTER, TEAM_ENEMY, 1, UT_BOMBER, TEAM_BLUE, 0, true},
        {"fighter on a flying bomber, no entry", UT_FIGHTER, TEAM_ENEMY, 1, UT_BOMBER, TEAM_BLUE, 1, false},
        {"landed fighter", UT_FIGHTER, TEAM_ENEMY, 0, UT_TROOPER, TEAM_BLUE, 0, false},
        {"flying fighter", UT_FIGHTER, TEAM_ENEMY, 1, UT_TROOPER, TEAM_BLUE, 0, true},
        {"engineer on a neutral trooper", UT_ENGINEER, TEAM_BLUE, 0, UT_TROOPER, TEAM_NEUTRAL, 0, true},
        {"engineer on a neutral gate", UT_ENGINEER, TEAM_BLUE, 0, UT_DOOR, TEAM_NEUTRAL, 0, false},
        {"engineer on an enemy trooper", UT_ENGINEER, TEAM_BLUE, 0, UT_TROOPER, TEAM_ENEMY, 0, false},
        {"tank on its own gate", UT_LIGHT_TANK, TEAM_BLUE, 0, UT_DOOR, TEAM_BLUE, 0, true},
        {"tank on its own trooper", UT_LIGHT_TANK, TEAM_BLUE, 0, UT_TROOPER, TEAM_BLUE, 0, false},
        {"tank on an enemy trooper", UT_LIGHT_TANK, TEAM_BLUE, 0, UT_TROOPER, TEAM_ENEMY, 0, true},
        {"truck", UT_TRUCK, TEAM_BLUE, 0, UT_TROOPER, TEAM_ENEMY, 0, false},
    };
    for (const Case& c : cases) {
        UnitWorld w(OddsRows());
        UnitBase* a = w.Spawn(c.attackerKind, c.attacker, 3, 3);
        UnitBase* t = w.Spawn(c.targetKind, c.target, 3, 4);
        // Written after the spawn, so the row decides who is flying and not the state a new
        // aircraft starts in.
        a->Fields().airborne = c.attackerAirborne;
        t->Fields().airborne = c.targetAirborne;
        EXPECT_EQ(a->CanAttackTarget(t), c.can) << c.what;
    }
    UnitWorld w(OddsRows());
    UnitBase* fighter = w.Spawn(TEAM_ENEMY, UT_FIGHTER, 3, 3);
    UnitBase* bomber = w.Spawn(TEAM_BLUE, UT_BOMBER, 3, 4);
    bomber->Fields().airborne = 0;
    // The Fighter's own entry for the Bomber is 0, so this 0.45 can only come from the APC entry.
    EXPECT_FLOAT_EQ(fighter->GetDamageFactor(*bomber), 0.45f);
    // A landed aircraft asked at a flying pose may attack; the unit itself stays landed.
    fighter->Fields().airborne = 0;
    UnitBase* trooper = w.Spawn(TEAM_BLUE, UT_TROOPER, 4, 4);
    // The pose asks how things would be if the unit were flying, without changing the unit. The
    // planner relies on this to try out moves.
    AttackerPose flying;
    flying.airborne = 1;
    EXPECT_FALSE(fighter->CanAttackTarget(trooper));
    EXPECT_TRUE(fighter->CanAttackTarget(trooper, flying));
    EXPECT_EQ(fighter->Fields().airborne, 0);
    // Out of ammunition, dying or gone targets, itself.
    UnitBase* tank = w.Spawn(TEAM_ENEMY, UT_LIGHT_TANK, 6, 6);
    EXPECT_TRUE(tank->CanAttackTarget(trooper));
    EXPECT_FALSE(tank->CanAttackTarget(tank));
    EXPECT_FALSE(tank->CanAttackTarget(nullptr));
    tank->Fields().ammo = 0;
    EXPECT_FALSE(tank->CanAttackTarget(trooper));
    EXPECT_FALSE(tank->CanAttackNow());
    tank->Fields().ammo = 2;
    // Up to here the tank could attack the trooper again, as its ammo was restored, so the refusal
    // that follows is due to the target's state alone.
    trooper->SetState(UNIT_DYING);
    EXPECT_FALSE(tank->CanAttackTarget(trooper));
}

// ---- Kills and promotion ------------------------------------------------------------------------------

TEST(UnitCombat, KillsPromoteAndAward)
{
    struct Case
    {
        const char* what;
        UnitType killer;
        int kind;
        GameMode mode;
        int killsBefore;
        int promotionBefore;
        int profileKills;
        int promotionAfter;
        std::vector<int> awarded;
    } cases[] = {
        {"third kill", UT_LIGHT_TANK, TEAM_BLUE, GAME_MODE_CAMPAIGN, 2, 0, 0, 1, {}},
        {"eighth kill",
         UT_LIGHT_TANK,
         TEAM_BLUE,
         GAME_MODE_CAMPAIGN,
         7,
         1,
         0,
         2,
         {ACHIEVEMENT_FIRST_SERGEANT}},
        {"eighth kill, computer side", UT_LIGHT_TANK, TEAM_ENEMY, GAME_MODE_CAMPAIGN, 7, 1, 0, 2, {}},
        {"eighth kill, pass and play", UT_LIGHT_TANK, TEAM_BLUE, GAME_MODE_PASS_AND_PLAY, 7, 1, 0, 2, {}},
        {"third kill at level 1", UT_LIGHT_TANK, TEAM_BLUE, GAME_MODE_CAMPAIGN, 2, 1, 0, 1, {}},
        {"general", UT_GENERAL, TEAM_BLUE, GAME_MODE_CAMPAIGN, 19, 0, 0, 0, {}},
        {"hundredth", UT_LIGHT_TANK, TEAM_BLUE, GAME_MODE_SKIRMISH, 0, 0, 99, 0, {ACHIEVEMENT_KILLS_100}},
        {"hundred and first", UT_LIGHT_TANK, TEAM_BLUE, GAME_MODE_SKIRMISH, 0, 0, 100, 0, {}},
        {"thousandth", UT_LIGHT_TANK, TEAM_BLUE, GAME_MODE_SKIRMISH, 0, 0, 999, 0, {ACHIEVEMENT_KILLS_1000}},
        {"not counted for the computer", UT_LIGHT_TANK, TEAM_ENEMY, GAME_MODE_SKIRMISH, 0, 0, 99, 0, {}},
        {"level from a damaged save", UT_LIGHT_TANK, TEAM_BLUE, GAME_MODE_CAMPAIGN, 7, 9, 0, 2, {}},
    };
    for (const Case& c : cases) {
        UnitWorld w;
        w.game.mode = c.mode;
        w.host.kills = c.profileKills;
        // The killer starts with half its health and one round, so that the refill a promotion
        // brings can be seen.
        UnitBase* killer = w.Spawn(c.kind, c.killer, 3, 3, 0.5f);
        killer->Fields().kills = c.killsBefore;
        killer->Fields().promotion = c.promotionBefore;
        killer->Fields().ammo = 1;
        // The victim is always from another side. At health 0.1 a hit of 1.0 is sure to kill it.
        UnitBase* victim = w.Spawn(c.kind == TEAM_BLUE ? TEAM_ENEMY : TEAM_BLUE, UT_TROOPER, 3, 4, 0.1f);
        victim->TakeDamage(1.0f, killer);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(victim->GetState(), UNIT_DYING);
        EXPECT_EQ(killer->Fields().kills, c.killsBefore + 1);
        EXPECT_EQ(killer->GetTeam()->GetKillCount(), 1);
        EXPECT_EQ(killer->Fields().promotion, c.promotionAfter);
        EXPECT_EQ(w.profile.awarded, c.awarded);
        // A stored level out of range is read as clamped, so 9 counts as level 2. Ending at 2 is
        // then no promotion, and neither health nor ammo may be refilled.
        const bool promoted = c.promotionAfter != std::clamp(c.promotionBefore, 0, 2);
        EXPECT_FLOAT_EQ(killer->GetHealth(), promoted ? 1.0f : 0.5f);
        EXPECT_EQ(killer->Fields().ammo, promoted ? GetBasicParams(c.killer)->maxAmmo : 1);
        EXPECT_FLOAT_EQ(killer->Fields().waitTimer, promoted ? 1.0f : 0.0f);
        if (promoted) {
            ASSERT_FALSE(w.parts.texts.empty());
            // The number in the text is the new level plus 6, so 007 for level 1 and 008 for level
            // 2. The promotion is posted before the text of the hit, which is why the first entry
            // is compared.
            EXPECT_EQ(w.parts.texts.front(), "@X[00" + std::to_string(c.promotionAfter + 6) + "]No String");
        }
    }
}

TEST(UnitCombat, SniperSchoolAndBehemoth)
{
    UnitWorld w;
    // One short of the award, so the single kill below has to reach it.
    w.host.sniperKills = 199;
    UnitBase* sniper = w.Spawn(TEAM_BLUE, UT_SNIPER, 3, 3);
    w.Spawn(TEAM_ENEMY, UT_TROOPER, 3, 4, 0.1f)->TakeDamage(1.0f, sniper);
    EXPECT_EQ(w.host.sniperKills, 200);
    EXPECT_EQ(w.profile.awarded, std::vector<int>{ACHIEVEMENT_SNIPER_SCHOOL});

    w.profile.awarded.clear();
    UnitBase* grunt = w.Spawn(TEAM_BLUE, UT_GRUNT, 6, 3);
    w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 6, 4, 0.1f)->TakeDamage(1.0f, grunt);
    EXPECT_EQ(w.profile.awarded, std::vector<int>{ACHIEVEMENT_BEHEMOTH_TAKEDOWN});

    // Without a killer nobody counts a kill and nothing is awarded.
    w.profile.awarded.clear();
    UnitBase* tank = w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 8, 4, 0.1f);
    tank->TakeDamage(1.0f, nullptr);
    EXPECT_EQ(tank->GetState(), UNIT_DYING);
    EXPECT_TRUE(w.profile.awarded.empty());
    // The two kills are the sniper's and the grunt's. The tank that died without a killer counts
    // for neither side.
    EXPECT_EQ(w.list->FindTeam(TEAM_BLUE)->GetKillCount(), 2);
    EXPECT_EQ(w.list->FindTeam(TEAM_ENEMY)->GetKillCount(), 0);

    w.game.mode = GAME_MODE_PASS_AND_PLAY;
    w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 9, 4, 0.1f)->TakeDamage(1.0f, grunt);
    EXPECT_TRUE(w.profile.awarded.empty());
}

// ---- Counter-attacks --------------------------------------------------------------------------------

TEST(UnitCombat, CounterAttacks)
{
    struct Case
    {
        const char* what;
        UnitType target;
        int column, row; // the attacker's hex; the target stands on (3, 3)
        float targetHealth;
        bool counters;
    } cases[] = {
        {"adjacent tank", UT_LIGHT_TANK, 3, 4, 1.0f, true},
        {"tank two hexes off", UT_LIGHT_TANK, 3, 5, 1.0f, false},
        {"artillery too close", UT_ARTILLERY, 3, 4, 1.0f, false},
        {"artillery at two", UT_ARTILLERY, 3, 5, 1.0f, true},
        {"artillery at four", UT_ARTILLERY, 3, 7, 1.0f, false},
        {"nearly dead tank", UT_LIGHT_TANK, 3, 4, 0.005f, false},
        {"truck", UT_TRUCK, 3, 4, 1.0f, false},
    };
    for (const Case& c : cases) {
        UnitWorld w;
        UnitBase* target = w.Spawn(TEAM_BLUE, c.target, 3, 3, c.targetHealth);
        UnitBase* attacker = w.Spawn(TEAM_ENEMY, UT_LIGHT_TANK, c.column, c.row);
        EXPECT_EQ(target->CanCounterAttack(attacker), c.counters) << c.what;
        // The reach is found by marking hexes, and those marks must not be left on the main layer,
        // where they would be taken for an attack range in use.
        EXPECT_EQ(w.Grid().MainLayer().OverlayAt(attacker->GetHex()) & HEX_OVERLAY_ATTACK, 0);
    }
    UnitWorld w;
    UnitBase* target = w.Spawn(TEAM_BLUE, UT_LIGHT_TANK, 3, 3);
    UnitBase* attacker = w.Spawn(TEAM_ENEMY, UT_LIGHT_TANK, 8, 8);
    EXPECT_FALSE(target->CanCounterAttack(nullptr));
    EXPECT_FALSE(target->CanCounterAttack(attacker));
    // Asked for the attacker at a hex it does not stand on, on a layer of the planner's own.
    auto layer = std::make_unique<HexScratchLayer>();
    FillContext planner;
    planner.layer = layer.get();
    // With effects off, the question may not change anything outside the planner's layer. The
    // checks below look at the attacker's hex and its showOdds for that.
    planner.effects = false;
    planner.pose.hex = MakeHexCoord(3, 4);
    // At its real hex (8, 8) the attacker is out of reach, as just shown, so a true answer can
    // only come from the hex in the pose.
    EXPECT_TRUE(target->CanCounterAttack(attacker, planner));
    EXPECT_EQ(attacker->GetHex(), MakeHexCoord(8, 8));
    EXPECT_EQ(attacker->GetShowOdds(), 0);
    // A flying fighter cannot be struck back at by a tank; a landed one can, as an APC.
    UnitBase* fighter = w.Spawn(TEAM_ENEMY, UT_FIGHTER, 4, 3);
    EXPECT_FALSE(target->CanCounterAttack(fighter));
    // NO_HEX takes the hex out of the pose again, so the fighter is looked for where it really
    // stands, next to the target.
    planner.pose.hex = NO_HEX;
    planner.pose.airborne = 0;
    // The expectation is taken from the table and not written as true, so the test holds for
    // whatever entry the tank has against an APC.
    EXPECT_EQ(target->CanCounterAttack(fighter, planner), LookupDamage(UT_LIGHT_TANK, UT_APC, 0) != 0.0f);
    target->SetState(UNIT_DYING);
    EXPECT_FALSE(target->CanCounterAttack(attacker, planner));
}

// ---- Threat -----------------------------------------------------------------------------------------

TEST(UnitCombat, ThreatSaturates)
{
    UnitWorld w;
    UnitBase* tank = w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 6, 6);
    auto layer = std::make_unique<HexScratchLayer>();
    // The hex next to the tank, which its attack is sure to reach. Only this cell is filled in
    // beforehand.
    const int n = HexCellIndex(MakeHexCoord(6, 7));
    for (int k = 1; k < UNIT_TYPE_COUNT; ++k)
        layer->threat[n][k] = 65500;
    FillContext c;
    c.layer = layer.get();
    c.effects = false;
    const float move = tank->GetMovePoints();
    tank->AddThreat(w.Grid(), c);
    for (int k = 1; k < UNIT_TYPE_COUNT; ++k) {
        // The tank has full health and no promotion, so its share is simply the table's damage in
        // percent, capped at 100 and cut to a whole number.
        const int add = int(std::min(LookupDamage(UT_HEAVY_TANK, k, 0), 1.0f) * 100.0f);
        EXPECT_EQ(layer->threat[n][k], std::min(65500 + add, 65535)) << k;
    }
    // The unit and the main layer are left alone; the scratch fields are clean again.
    EXPECT_EQ(tank->GetMovePoints(), move);
    for (int i = 0; i < HEX_CELL_COUNT; ++i) {
        EXPECT_EQ(layer->overlay[i], 0);
        EXPECT_EQ(layer->stepMark[i], 0);
        EXPECT_EQ(w.Grid().MainLayer().threat[i][UT_TROOPER], 0);
    }
}

// ---- The seeded run against a model of the rules -----------------------------------------------------

// The rules as the test reads them, on plain numbers.
struct Fighter
{
    int type = 0;
    int kind = 0;
    float health = 1.0f;
    int promotion = 0;
    int kills = 0;
    int ammo = 0;
    bool air = false;
    bool dead = false;
};

// Restates the rules without calling the combat code; only the test's table rows are shared.
// Floats are compared for exact equality, so the order of the multiplications is part of the
// model, and regrouping them could change the last bit.
struct CombatModel
{
    GameMode mode = GAME_MODE_CAMPAIGN;
    int difficulty = 0;
    int profileKills = 0;
    int sniperKills = 0;
    std::vector<int> awarded;

    // A row too short to have an entry 14 counts as a type without ammunition. The rows are static
    // because they are read many times in the run and do not change.
    static int MaxAmmo(int type)
    {
        static const TestTableRows rows;
        return rows.basic[type].size() > 14 ? std::stoi(rows.basic[type][14]) : 0;
    }
    static bool Aircraft(int type) { return type >= 11 && type <= 13; }
    // Rounds up to hundredths: 0.333 gives 33.3 + 0.999 and so 34, while an exact 0.4 stays 40.
    // The cap at 1 keeps a hit within one whole unit.
    static int Share(float x)
    {
        // Written as a negated comparison so that NaN, for which every comparison is false, also
        // ends up as 0.
        if (!(x > 0.0f))
            return 0;
        return int(std::min(x, 1.0f) * 100.0f + 0.999f);
    }
    float Cell(int a, int t, int promotion) const
    {
        const float promo[3] = {1.0f, 1.5f, 2.5f};
        return float(TestTableRows::DamageCell(a, t)) * 0.01f * promo[promotion];
    }
    // The pair's own entry is tried first. Only when it is 0 and the target is a landed aircraft
    // does the entry for type 8 take its place, and the difficulty is applied to either one.
    float Factor(const Fighter& a, const Fighter& t) const
    {
        const float difficulties[4] = {1.0f, 1.2f, 1.4f, 1.8f};
        const float m = mode == GAME_MODE_CAMPAIGN && t.kind == 1 ? difficulties[difficulty] : 1.0f;
        float d = Cell(a.type, t.type, a.promotion);
        if (d != 0.0f)
            return d * m;
        if (Aircraft(t.type) && !t.air)
            d = Cell(a.type, 8, a.promotion);
        return d != 0.0f ? d * m : 0.0f;
    }
    // A type whose maximum is 0 needs no ammunition. The run counts ammo down for these types too,
    // so their number may fall below 0 and must not be asked about.
    static bool HasAmmo(const Fighter& a) { return a.ammo > 0 || MaxAmmo(a.type) == 0; }
    float Damage(const Fighter& a, const Fighter& t) const
    {
        if (!HasAmmo(a))
            return 0.0f;
        const float f = Factor(a, t);
        // An attacker below 0.2 health still hits as if it had 0.2.
        return f == 0.0f ? 0.0f : f * std::max(a.health, 0.2f);
    }
    bool CanAttack(const Fighter& a, const Fighter& t) const
    {
        if (t.dead || a.dead)
            return false;
        if (a.kind == t.kind && t.type != 24)
            return false;
        if (!HasAmmo(a))
            return false;
        // Must come before the factor is asked, because a landed aircraft would otherwise fall
        // back to the type 8 entry and become a valid target.
        if ((a.type == 15 || a.type == 21) && Aircraft(t.type) && !t.air)
            return false;
        if (Aircraft(a.type) && !a.air)
            return false;
        // Decided before the factor is looked at, so this pair needs no damage entry to be
        // allowed.
        if (a.type == 2 && t.kind == 0)
            return t.type != 24;
        return Factor(a, t) != 0.0f;
    }
    // With health 0.5 and damage 0.4 this is 100 - (50 - 40) = 90. The max keeps a hit larger than
    // the health at 100.
    int Odds(const Fighter& a, const Fighter& t) const
    {
        return 100 - std::max(0, Share(t.health) - Share(Damage(a, t)));
    }
    // When the two damages together pass the target's health, the attacker is given the rest of a
    // whole unit. That rest is below 0 when more than 1.0 is already planned, and then the answer
    // is 0.
    float Estimate(const Fighter& a, const Fighter& t, float planned) const
    {
        float d = Damage(a, t);
        if (d + planned > t.health)
            d = 1.0f - planned;
        return d > 0.0f ? float(Share(d)) / 100.0f : 0.0f;
    }
    // The order of the steps counts, because the list of awards is compared in order: first the
    // award for this pair of types, then the kill counts, then the promotion.
    void Hit(Fighter& t, Fighter& a, float damage)
    {
        if (t.dead)
            return;
        const float x = float(Share(damage)) / 100.0f;
        t.health -= x;
        if (t.health >= 0.01f)
            return;
        t.health = 0.0f;
        t.dead = true;
        const bool counted = a.kind == 1 && mode != GAME_MODE_PASS_AND_PLAY;
        if (t.type == 5 && a.type == 17 && counted)
            awarded.push_back(7);
        ++a.kills;
        if (counted) {
            ++profileKills;
            if (profileKills == 100)
                awarded.push_back(8);
            if (profileKills == 1000)
                awarded.push_back(9);
            // The increment stands behind the type check, so only kills by type 14 are counted.
            if (a.type == 14 && ++sniperKills == 200)
                awarded.push_back(13);
        }
        if (a.type == 22)
            return;
        // Exact counts, not thresholds: a unit that gets to 8 kills while still at level 0 is not
        // promoted. The refill happens here, before the caller takes off the round just fired.
        if ((a.kills == 3 && a.promotion == 0) || (a.kills == 8 && a.promotion == 1)) {
            ++a.promotion;
            a.health = 1.0f;
            a.ammo = MaxAmmo(a.type);
            if (a.promotion == 2 && counted)
                awarded.push_back(6);
        }
    }
};

// Health is compared exactly and not within a tolerance. A small difference would otherwise grow
// over the rounds and show up far from its cause.
void ExpectSame(const UnitBase& u, const Fighter& m)
{
    EXPECT_EQ(u.GetHealth(), m.health);
    EXPECT_EQ(u.GetState() == UNIT_DYING, m.dead);
    EXPECT_EQ(u.Fields().kills, m.kills);
    EXPECT_EQ(u.Fields().promotion, m.promotion);
    EXPECT_EQ(u.Fields().ammo, m.ammo);
}

TEST(UnitCombat, SeededFightsFollowTheRules)
{
    UnitWorld w;
    StripeLineOfFire lineOfFire;
    w.Grid().SetLineOfFire(&lineOfFire);
    auto literalLayer = std::make_unique<HexScratchLayer>();
    // The seed is constant, so a failing fight comes back on the next run with the same standard
    // library. How the distributions map the numbers is up to the library, so another one may draw
    // other fights.
    std::mt19937 rng(27);
    auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    auto chance = [&](int percent) { return pick(1, 100) <= percent; };
    int hits = 0, kills = 0, counters = 0, refused = 0;

    // Stops after the first fight with a failure, since ten thousand fights could otherwise repeat
    // the same message.
    for (int fight = 0; fight < 10000 && !HasFailure(); ++fight) {
        CombatModel model;
        model.mode = GameMode(pick(0, 2));
        model.difficulty = pick(0, 3);
        // A fight ends with its first death and so adds at most one kill. Starting some fights
        // just below 100, and below 200 for the snipers, is what lets the awards come up at all.
        model.profileKills = chance(10) ? pick(95, 99) : pick(0, 50);
        model.sniperKills = chance(10) ? pick(195, 199) : 0;
        w.game.mode = model.mode;
        w.host.difficulty = model.difficulty;
        w.host.kills = model.profileKills;
        w.host.sniperKills = model.sniperKills;
        w.profile.awarded.clear();

        Fighter m[2];
        UnitBase* u[2];
        const int column = pick(0, 13), row = pick(0, 12);
        const int dc = pick(-4, 4), dr = pick(-4, 4);
        HexCoord hexes[2] = {MakeHexCoord(column, row),
                             MakeHexCoord(std::clamp(column + dc, 0, 15), std::clamp(row + dr, 0, 15))};
        // Both units need a hex of their own. The first column is at most 13, so column + 1 is
        // still on the map.
        if (hexes[1] == hexes[0])
            hexes[1] = MakeHexCoord(column + 1, row);
        for (int i = 0; i < 2; ++i) {
            Fighter& f = m[i];
            f.type = pick(1, 24);
            // One time in ten the second unit is put on the first one's side, to test the refusal
            // among friends. For the first unit the same branch gives the default side 0.
            f.kind = chance(10) ? m[0].kind : pick(0, 4);
            // Four in ten have full health, three in ten a whole number of hundredths, and three
            // in ten any value at all. The last group tests the rounding, which the others hardly
            // touch.
            const int h = pick(0, 9);
            f.health = h < 4   ? 1.0f
                       : h < 7 ? float(pick(1, 100)) / 100.0f
                               : std::uniform_real_distribution<float>(0.001f, 1.0f)(rng);
            f.promotion = pick(0, 2);
            f.kills = pick(0, 9);
            f.ammo = chance(70) ? CombatModel::MaxAmmo(f.type) : pick(0, CombatModel::MaxAmmo(f.type));
            f.air = CombatModel::Aircraft(f.type) && chance(60);
            u[i] = w.Spawn(f.kind, UnitType(f.type), hexes[i].column, hexes[i].row, f.health);
            // The fight cannot go on without both units, so a refused spawn ends the test at once.
            ASSERT_NE(u[i], nullptr);
            UnitFields& uf = u[i]->Fields();
            uf.promotion = f.promotion;
            uf.kills = f.kills;
            uf.ammo = f.ammo;
            uf.airborne = f.air ? 1 : 0;
        }
        SCOPED_TRACE(testing::Message() << "fight " << fight << ": " << m[0].type << " of " << m[0].kind
                                        << " and " << m[1].type << " of " << m[1].kind);

        // One attack of a on t, with the odds, estimate and damage checked first.
        auto attack = [&](int a, int t) {
            // Goes up to 1.2, so that the case of more damage planned than a whole unit is
            // reached.
            const float planned = float(pick(0, 120)) / 100.0f;
            // The odds and the estimate are asked before the hit, since both depend on the health
            // that the hit changes.
            EXPECT_EQ(u[t]->GetOddsPercent(*u[a]), model.Odds(m[a], m[t]));
            EXPECT_EQ(u[t]->EstimateDamageFrom(*u[a], planned), model.Estimate(m[a], m[t], planned));
            const float damage = u[a]->GetAttackDamage(*u[t]);
            EXPECT_EQ(damage, model.Damage(m[a], m[t]));
            u[t]->TakeDamage(damage, u[a]);
            model.Hit(m[t], m[a], damage);
            ++hits;
        };
        // Counts refusals in a row. Two mean that neither side can attack the other, and as
        // nothing changes between them, more rounds would bring nothing new.
        int idle = 0;
        for (int round = 0; round < 20 && idle < 2 && !m[0].dead && !m[1].dead; ++round) {
            const int a = round & 1, t = 1 - a;
            const bool can = model.CanAttack(m[a], m[t]);
            // An ASSERT, because once the units and the model disagree on this, later rounds have
            // nothing to compare.
            ASSERT_EQ(u[a]->CanAttackTarget(u[t]), can) << "round " << round;
            if (!can) {
                ++idle;
                ++refused;
                continue;
            }
            idle = 0;
            attack(a, t);
            ExpectSame(*u[t], m[t]);
            ExpectSame(*u[a], m[a]);
            if (!m[t].dead) {
                // Strikes back when it survived, can hit the attacker and reaches its hex.
                literalLayer->Clear();
                LiteralFills literal(w.Grid(), GetUnitTables(), *w.list, *literalLayer, &lineOfFire);
                // The reach comes from the literal version of the range rules, marked from the
                // target's own hex, and not from the code under test.
                literal.MarkAttackRangeFrom(*u[t], u[t]->GetHex(), false, false);
                const bool reach =
                    (literalLayer->overlay[HexCellIndex(u[a]->GetHex())] & HEX_OVERLAY_ATTACK) != 0;
                const bool counter = model.CanAttack(m[t], m[a]) && m[t].health >= 0.01f && reach;
                ASSERT_EQ(u[t]->CanCounterAttack(u[a]), counter) << "round " << round;
                if (counter) {
                    ++counters;
                    attack(t, a);
                    // The hit itself spends no ammunition, so the test takes the round from both
                    // the model and the unit. It does so after the attack, because with ammo at 0
                    // the damage would be 0. If the strike brought a promotion, the round comes
                    // off the refilled amount.
                    --m[t].ammo;
                    --u[t]->Fields().ammo;
                }
            }
            --m[a].ammo;
            --u[a]->Fields().ammo;
            ExpectSame(*u[0], m[0]);
            ExpectSame(*u[1], m[1]);
        }
        kills += (m[0].dead ? 1 : 0) + (m[1].dead ? 1 : 0);
        EXPECT_EQ(w.profile.awarded, model.awarded);
        EXPECT_EQ(w.host.kills, model.profileKills);
        // One world serves all the fights, so units, texts and speech are cleared here. The awards
        // and counters are set at the start of each fight.
        w.Clear();
        w.parts.texts.clear();
        w.host.speech.clear();
    }
    // The provider is declared after the world and is destroyed before it, so the grid must let go
    // of the pointer first.
    w.Grid().SetLineOfFire(nullptr);
    // The run reaches every outcome.
    EXPECT_GT(hits, 10000);
    EXPECT_GT(kills, 1000);
    EXPECT_GT(counters, 500);
    EXPECT_GT(refused, 1000);
}

// Adds up the threat of one side in three ways and wants the same numbers: unit by unit with
// AddThreat, from the literal reach, and as one map for the whole side.
TEST(UnitCombat, ThreatMatchesTheLiteralReach)
{
    UnitWorld w;
    StripeLineOfFire lineOfFire;
    w.Grid().SetLineOfFire(&lineOfFire);
    std::mt19937 rng(5);
    auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    // The enemy side gets one unit of each type from 1 to 24, and blue units are scattered among
    // them. A spawn may fail and return null, and that type is then left out.
    for (int i = 0; i < 24; ++i) {
        UnitBase* e =
            w.Spawn(TEAM_ENEMY, UnitType(1 + i), pick(0, 15), pick(0, 15), float(pick(5, 100)) / 100.0f);
        if (e) {
            e->Fields().promotion = pick(0, 2);
            // The number is drawn before the type is asked, so the same count of draws is used for
            // every type and the later units do not depend on it.
            e->Fields().airborne = pick(0, 1) && e->IsAircraft();
        }
        w.Spawn(TEAM_BLUE, UnitType(pick(1, 23)), pick(0, 15), pick(0, 15));
    }
    auto code = std::make_unique<HexScratchLayer>();
    auto literal = std::make_unique<HexScratchLayer>();
    std::vector<int> expected(HEX_CELL_COUNT * UNIT_TYPE_COUNT, 0);
    FillContext c;
    c.layer = code.get();
    c.effects = false;
    Team* enemy = w.list->FindTeam(TEAM_ENEMY);
    int marked = 0;
    for (int slot = 0; slot < TEAM_UNIT_SLOTS; ++slot) {
        UnitBase* e = static_cast<UnitBase*>(enemy->GetUnit(slot));
        if (!e)
            continue;
        e->AddThreat(w.Grid(), c);
        LiteralFills fills(w.Grid(), GetUnitTables(), *w.list, *literal, &lineOfFire);
        fills.AddThreatSequence(*e);
        for (int i = 0; i < HEX_CELL_COUNT; ++i) {
            if (!(literal->overlay[i] & HEX_OVERLAY_ATTACK))
                continue;
            ++marked;
            for (int k = 1; k <= 24; ++k) {
                const float promo[3] = {1.0f, 1.5f, 2.5f};
                const float d =
                    float(TestTableRows::DamageCell(e->GetType(), k)) * 0.01f * promo[e->Fields().promotion];
                // Each unit's share is cut to a whole number before it is added: health 0.5 at
                // damage 0.45 gives 22.5 and counts as 22. Adding first and cutting at the end
                // would give larger sums. The damage is capped at 1 before the health is applied.
                expected[i * UNIT_TYPE_COUNT + k] += int(e->GetHealth() * std::min(d, 1.0f) * 100.0f);
            }
        }
    }
    // Makes sure that the comparison below is not one of zeros with zeros.
    EXPECT_GT(marked, 100);
    // At most 24 units add at most 100 each, so no cell comes near the 16-bit limit and the plain
    // sums can be compared directly.
    for (int i = 0; i < HEX_CELL_COUNT; ++i)
        for (int k = 1; k <= 24; ++k)
            ASSERT_EQ(code->threat[i][k], expected[i * UNIT_TYPE_COUNT + k]) << i << " " << k;
    // The threat map of the whole side adds up the same.
    auto map = std::make_unique<HexScratchLayer>();
    // Copies the settings but writes to a layer of its own, so that the map does not add to the
    // values it is compared with.
    FillContext m = c;
    m.layer = map.get();
    w.Grid().BuildThreatMap(*w.list->FindTeam(TEAM_BLUE), m);
    for (int i = 0; i < HEX_CELL_COUNT; ++i)
        for (int k = 1; k <= 24; ++k)
            ASSERT_EQ(map->threat[i][k], code->threat[i][k]);
    // As in the seeded run, the grid must drop the provider before the provider goes out of scope.
    w.Grid().SetLineOfFire(nullptr);
}

} // namespace
