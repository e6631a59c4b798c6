// The range fills and the threat map on 48 x 38 maps: open land at cost 1, and mixed terrain
// (levels, shore, rivers, sea, features) with 100 units.
//
// Goals: FloodMoveRange at 7 and 10 move points under 0.2 ms and within 2x of a plain Dijkstra
// flood over the same step costs (both measured here; entries per reached hex are reported);
// FloodAttackRange, FloodStrikeRange and MarkHexesWithin at range 10 under 0.1 ms;
// BuildThreatMap over 144 enemy units under 20 ms with line of fire clear; MarkStrikeReach at
// 10 move points under 5 ms without line of fire. The plain recursion of the move fill is
// measured at 6 and 7 move points on cost-1 land for comparison. HasLineOfFire over terrain with
// scenery boxes, 1-10 hex shots: under 20 microseconds a shot; through the map scene's collision
// snapshot (ground tiles and scenery boxes, and the Delta demo map's model from the archive)
// under 2 microseconds, its gather over every entry measured beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <queue>
#include <random>
#include <vector>

#include "battle/HexGrid.h"
#include "battle/SnapshotLineOfFire.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "battle/Unit.h"
#include "battle/UnitServices.h"
#include "scene/Mesh.h"
#include "scene/SceneFile.h"
#include "scene/SceneNode.h"
#include "scene/ScenePick.h"
#include "scene/SceneSteps.h"
#include "tests/battle/LiteralFills.h"
#ifdef ZYFOR_PROGRAM_DIR
#include "tests/core/DemoArchiveMount.h"
#endif

namespace {

class FillCosts : public UnitCostProvider
{
public:
    UnitTerrainCosts GetTerrainCosts(UnitType type) const override
    {
        if (!IsValidUnitType(type))
            return {};
        if (IsAirType(type))
            return {1, 1, 1, 1, 1, 1, 1};
        return {2.0f, 1.5f, 1.0f, 1.0f, 0.0f, 1.5f, 3.0f};
    }
};

// A unit whose threat is worked out as the units' own: its attack reach from where it stands,
// then its potential damage against every type on each hex of it.
class ThreatBenchUnit : public Unit
{
public:
    ThreatBenchUnit(UnitType type, Team* team, int id) : Unit(team, id), type_(type) {}
    UnitType GetType() const override { return type_; }
    void AddThreat(HexGrid& grid, const FillContext& context) override
    {
        HexScratchLayer& l = context.layer ? *context.layer : grid.MainLayer();
        l.ClearStepMarks();
        l.FillMovePoints(0.0f);
        l.ClearOverlayFlags(0xFFFF);
        HexCoord own = GetHex();
        grid.MarkAttackRangeFrom(*this, own, false, false, context);
        int mn, mx;
        GetAttackRange(mn, mx);
        grid.FloodAttackRange(own, 0, mn, mx, grid.GetCell(own)->level, this, context);
        for (int i = 0; i < HEX_CELL_COUNT; ++i) {
            if (!(l.overlay[i] & HEX_OVERLAY_ATTACK) || !IsValidHex(HexFromCellIndex(i)))
                continue;
            for (int k = 1; k < UNIT_TYPE_COUNT; ++k)
                l.threat[i][k] = uint16_t(l.threat[i][k] +
                                          int(GetHealth() * std::min(0.1f * float(k % 7), 1.0f) * 100.0f));
        }
        l.ClearStepMarks();
        l.FillMovePoints(0.0f);
        l.ClearOverlayFlags(0xFFFF);
    }

private:
    UnitType type_;
};

struct FillBattle
{
    std::unique_ptr<HexGrid> grid = std::make_unique<HexGrid>();
    FillCosts costs;
    std::unique_ptr<TeamList> list;
    UnitBasicParams rows[UNIT_TYPE_COUNT] = {};
    int nextId = 1;
    Unit* mover = nullptr;

    explicit FillBattle(bool mixed, int enemyUnits)
    {
        for (int t = 1; t < UNIT_TYPE_COUNT; ++t) {
            rows[t].movePoints = 10.0f;
            rows[t].minRange = 1;
            rows[t].maxRange = t == UT_ARTILLERY ? 4 : 1;
            rows[t].lineOfFire = 1;
        }
        UnitEntryPoints e;
        e.createUnit = [this](UnitType type, Team* team, int id) -> std::unique_ptr<Unit> {
            return std::make_unique<ThreatBenchUnit>(type, team, id ? id : nextId++);
        };
        e.basicParams = rows;
        InstallUnitEntryPoints(e);
        std::mt19937 rng(21);
        for (int i = 0; i < HEX_CELL_COUNT; ++i) {
            HexCell& c = *grid->GetCell(HexFromCellIndex(i));
            c.terrain = TERRAIN_LAND;
            if (mixed) {
                int r = int(rng() % 20);
                c.terrain = r < 2   ? TERRAIN_SEA
                            : r < 4 ? TERRAIN_SHORE
                            : r < 5 ? TERRAIN_RIVER
                                    : TERRAIN_LAND;
                c.level = int(rng() % 3);
                c.paved = rng() % 5 == 0;
                if (rng() % 25 == 0) {
                    c.objectKind = CELL_OBJECT_FEATURE;
                    c.subType = 1 + int(rng() % 3);
                }
            }
        }
        grid->SetCostProvider(&costs);
        list = std::make_unique<TeamList>();
        list->SetGrid(grid.get());
        grid->SetOccupancy(list.get());
        grid->SetTeamList(list.get());
        Team* blue = list->FindOrCreateTeam(TEAM_BLUE);
        mover = blue->FindUnitById(blue->SpawnUnit(UT_LIGHT_TANK, MakeHexCoord(24, 18), 0, false, 1.0f));
        mover->SetMovePoints(10.0f);
        static const UnitType kTypes[] = {UT_TROOPER, UT_LIGHT_TANK, UT_ARTILLERY, UT_MED_TANK};
        int placed = 0;
        for (int kind = 2; kind <= 4 && placed < enemyUnits; ++kind) {
            Team* t = list->FindOrCreateTeam(kind);
            while (t->HasFreeUnitSlot() && placed < enemyUnits) {
                HexCoord h = MakeHexCoord(int(rng() % HEX_COLUMNS), int(rng() % 36));
                if (list->FindUnitAt(h) || h == mover->GetHex())
                    continue;
                t->SpawnUnit(kTypes[rng() % 4], h, 0, false, 1.0f);
                ++placed;
            }
        }
    }
    ~FillBattle()
    {
        list.reset();
        InstallUnitEntryPoints(UnitEntryPoints());
    }
};

// range(1): 0 open land, 1 mixed terrain with 100 units.
FillBattle& Battle(int mixed)
{
    static FillBattle open(false, 0);
    static FillBattle busy(true, 100);
    return mixed ? busy : open;
}

int ReachedHexes(const HexScratchLayer& l)
{
    int n = 0;
    for (float p : l.movePoints)
        n += p != 0.0f ? 1 : 0;
    return n;
}

void BM_FloodMoveRange(benchmark::State& state)
{
    FillBattle& b = Battle(int(state.range(1)));
    HexScratchLayer& l = b.grid->MainLayer();
    float p = float(state.range(0));
    uint32_t before = l.fillEntries;
    for (auto _ : state) {
        l.FillMovePoints(0.0f);
        b.grid->FloodMoveRange(b.mover->GetHex(), *b.mover, p);
    }
    state.counters["entries_per_hex"] =
        double(l.fillEntries - before) / double(state.iterations()) / double(std::max(ReachedHexes(l), 1));
    state.counters["hexes"] = ReachedHexes(l);
}
BENCHMARK(BM_FloodMoveRange)
    ->Args({7, 0})
    ->Args({10, 0})
    ->Args({7, 1})
    ->Args({10, 1})
    ->Unit(benchmark::kMicrosecond);

// The best points left per hex by Dijkstra over the same step costs, no unit rules.
void BM_DijkstraFlood(benchmark::State& state)
{
    FillBattle& b = Battle(int(state.range(1)));
    float p = float(state.range(0));
    std::vector<float> best(HEX_CELL_COUNT);
    UnitType type = b.mover->GetType();
    for (auto _ : state) {
        std::fill(best.begin(), best.end(), -1.0f);
        using Entry = std::pair<float, int>;
        std::priority_queue<Entry> open;
        HexCoord start = b.mover->GetHex();
        best[HexCellIndex(start)] = p;
        open.push({p, HexCellIndex(start)});
        while (!open.empty()) {
            auto [left, i] = open.top();
            open.pop();
            if (left < best[i])
                continue;
            HexCoord h = HexFromCellIndex(i);
            for (int dir = 0; dir < 6; ++dir) {
                HexCoord n;
                if (!HexNeighbour(h, dir, n))
                    continue;
                float c = b.grid->GetStepCost(h, n, type);
                if (c == 0.0f || left - c < 0.0f)
                    continue;
                float next = left - c + 0.00001f;
                int j = HexCellIndex(n);
                if (next > best[j]) {
                    best[j] = next;
                    open.push({next, j});
                }
            }
        }
        benchmark::DoNotOptimize(best.data());
    }
}
BENCHMARK(BM_DijkstraFlood)
    ->Args({7, 0})
    ->Args({10, 0})
    ->Args({7, 1})
    ->Args({10, 1})
    ->Unit(benchmark::kMicrosecond);

// The plain recursion, cost-1 land.
void BM_LiteralMoveFill(benchmark::State& state)
{
    FillBattle& b = Battle(0);
    auto layer = std::make_unique<HexScratchLayer>();
    LiteralFills literal(*b.grid, b.costs, *b.list, *layer, nullptr);
    for (auto _ : state) {
        layer->FillMovePoints(0.0f);
        literal.FloodMoveRange(b.mover->GetHex(), *b.mover, float(state.range(0)));
    }
    state.counters["entries"] = double(literal.entries) / double(state.iterations());
}
BENCHMARK(BM_LiteralMoveFill)->Arg(6)->Arg(7)->Unit(benchmark::kMillisecond);

// 0 attack, 1 strike, 2 within.
void BM_AttackFills(benchmark::State& state)
{
    FillBattle& b = Battle(1);
    HexScratchLayer& l = b.grid->MainLayer();
    HexCoord h = b.mover->GetHex();
    int level = b.grid->GetCell(h)->level;
    uint32_t before = l.fillEntries;
    for (auto _ : state) {
        l.ClearStepMarks();
        switch (state.range(0)) {
        case 0:
            b.grid->FloodAttackRange(h, 0, 1, 10, level, b.mover);
            break;
        case 1:
            b.grid->FloodStrikeRange(h, 0, 1, 10, level, b.mover);
            break;
        default:
            b.grid->MarkHexesWithin(h, 0, 10);
        }
    }
    state.counters["entries"] = double(l.fillEntries - before) / double(state.iterations());
}
BENCHMARK(BM_AttackFills)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The threat of 144 enemy units (three teams of 48) as the blue side's planner sees it.
void BM_BuildThreatMap(benchmark::State& state)
{
    static FillBattle b(true, 144);
    auto layer = std::make_unique<HexScratchLayer>();
    FillContext c;
    c.layer = layer.get();
    c.effects = false;
    Team& own = *b.list->FindTeam(TEAM_BLUE);
    for (auto _ : state)
        b.grid->BuildThreatMap(own, c);
}
BENCHMARK(BM_BuildThreatMap)->Unit(benchmark::kMillisecond);

void BM_MarkStrikeReach(benchmark::State& state)
{
    FillBattle& b = Battle(int(state.range(0)));
    for (auto _ : state)
        b.grid->MarkStrikeReach(*b.mover);
}
BENCHMARK(BM_MarkStrikeReach)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// Battle terrain for the line-of-fire box: two triangles per hex at the hex's height, and a box
// of twelve triangles on every seventh hex (scenery), binned into a grid of 1 x 1 world cells so
// that a shot looks only at the triangles under its box. The scene's collision snapshot will do
// the gathering with its own tree; this measures the box test over a comparable gatherer.
struct TerrainTriangles
{
    struct Tri
    {
        Vec3 a, b, c;
    };
    static constexpr int kSize = 48;
    std::vector<Tri> tris;
    std::vector<std::vector<int>> bins = std::vector<std::vector<int>>(kSize * kSize);

    static int Bin(float v) { return std::clamp(int(std::floor(v + kSize / 2)), 0, kSize - 1); }
    void Add(const Vec3& a, const Vec3& b, const Vec3& c)
    {
        int id = int(tris.size());
        tris.push_back({a, b, c});
        int x0 = Bin(std::min({a.x, b.x, c.x})), x1 = Bin(std::max({a.x, b.x, c.x}));
        int z0 = Bin(std::min({a.z, b.z, c.z})), z1 = Bin(std::max({a.z, b.z, c.z}));
        for (int x = x0; x <= x1; ++x)
            for (int z = z0; z <= z1; ++z)
                bins[z * kSize + x].push_back(id);
    }
    void AddQuad(const Vec3& p, const Vec3& q, const Vec3& r, const Vec3& s)
    {
        Add(p, q, r);
        Add(p, r, s);
    }
    explicit TerrainTriangles(const HexGrid& grid)
    {
        for (int i = 0; i < HEX_CELL_COUNT; ++i) {
            HexCoord h = HexFromCellIndex(i);
            if (!IsValidHex(h))
                continue;
            Vec2 c = HexToWorld(h);
            float y = grid.GetCell(h)->level * 0.25f;
            AddQuad({c.x - 0.45f, y, c.y - 0.5f}, {c.x + 0.45f, y, c.y - 0.5f}, {c.x + 0.45f, y, c.y + 0.5f},
                    {c.x - 0.45f, y, c.y + 0.5f});
            if (i % 7 == 0) {
                Vec3 lo(c.x - 0.2f, y, c.y - 0.2f), hi(c.x + 0.2f, y + 0.8f, c.y + 0.2f);
                Vec3 v[8];
                for (int k = 0; k < 8; ++k)
                    v[k] = Vec3((k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z);
                AddQuad(v[0], v[1], v[3], v[2]);
                AddQuad(v[4], v[5], v[7], v[6]);
                AddQuad(v[0], v[1], v[5], v[4]);
                AddQuad(v[2], v[3], v[7], v[6]);
                AddQuad(v[0], v[2], v[6], v[4]);
                AddQuad(v[1], v[3], v[7], v[5]);
            }
        }
    }
    bool AnyIn(const LineOfFireBox& box) const
    {
        float rx = 0, rz = 0;
        for (int k = 0; k < 3; ++k) {
            rx += std::fabs(box.axis[k].x) * (k == 0 ? box.half.x : k == 1 ? box.half.y : box.half.z);
            rz += std::fabs(box.axis[k].z) * (k == 0 ? box.half.x : k == 1 ? box.half.y : box.half.z);
        }
        int x0 = Bin(box.centre.x - rx), x1 = Bin(box.centre.x + rx);
        int z0 = Bin(box.centre.z - rz), z1 = Bin(box.centre.z + rz);
        for (int x = x0; x <= x1; ++x)
            for (int z = z0; z <= z1; ++z)
                for (int id : bins[z * kSize + x])
                    if (TriangleTouchesBox(box, tris[id].a, tris[id].b, tris[id].c))
                        return true;
        return false;
    }
};

// Shots of 1 to 10 hexes from 0.5 above one hex to 0.5 above another, as the filter fires them.
void BM_HasLineOfFire(benchmark::State& state)
{
    FillBattle& b = Battle(1);
    static TerrainTriangles terrain(*b.grid);
    BoxLineOfFire lof([](const LineOfFireBox& box) { return terrain.AnyIn(box); });
    std::mt19937 rng(5);
    std::vector<std::pair<Vec3, Vec3>> shots;
    while (shots.size() < 1024) {
        HexCoord a = MakeHexCoord(int(rng() % HEX_COLUMNS), int(rng() % 36));
        HexCoord c = a;
        int steps = 1 + int(rng() % 10);
        for (int i = 0; i < steps; ++i) {
            HexCoord n;
            if (HexNeighbour(c, int(rng() % 6), n))
                c = n;
        }
        if (c == a)
            continue;
        shots.push_back({b.grid->HexToWorldAtLevel(a) + Vec3(0, 0.5f, 0),
                         b.grid->HexToWorldOnSurface(c) + Vec3(0, 0.5f, 0)});
    }
    size_t i = 0;
    int clear = 0;
    for (auto _ : state) {
        clear += lof.HasLineOfFire(shots[i].first, shots[i].second) ? 1 : 0;
        i = (i + 1) % shots.size();
    }
    state.counters["clear_share"] = double(clear) / double(state.iterations());
    state.counters["triangles"] = double(terrain.tris.size());
}
BENCHMARK(BM_HasLineOfFire)->Unit(benchmark::kMicrosecond);

// The same shots through the scene's collision snapshot: the ground as 8 x 8 tiles of grid
// mesh at each tile's mean level, and a scenery box node on every seventh hex. Argument 1: the
// same shots by gathering over every entry.
void BM_HasLineOfFireSnapshot(benchmark::State& state)
{
    FillBattle& b = Battle(1);
    InitMeshTable(4096);
    SetSceneMeshHooks(MeshTableSceneHooks());
    auto root = std::make_unique<SceneNode>(NodeTransform, "Map");
    auto add = [&](int mesh, const Vec3& at) {
        SceneNode* node = new SceneNode(NodeMesh, "M");
        node->SetPayload(mesh);
        node->local.SetTranslation(at.x, at.y, at.z);
        AttachChild(root.get(), node);
    };
    const int tile = CreateGridMesh("Tile", 8.0f, 8.0f, 1, 8);
    for (float x = -24.0f; x < 24.0f; x += 8.0f)
        for (float z = -20.0f; z < 20.0f; z += 8.0f)
            add(tile, Vec3(x + 4.0f, 0.0f, z + 4.0f));
    const int box = CreateBoxMesh(Vec3(-0.2f, 0.0f, -0.2f), Vec3(0.2f, 0.8f, 0.2f), "Scenery", 0);
    for (int i = 0; i < HEX_CELL_COUNT; i += 7)
        if (IsValidHex(HexFromCellIndex(i)))
            add(box, b.grid->HexToWorldAtLevel(HexFromCellIndex(i)));
    UpdateWorldMatrices(root.get(), IdentityMatrix());
    CollisionSnapshot snapshot;
    const auto takeStart = std::chrono::steady_clock::now();
    snapshot.Take(root.get());
    const double takeMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - takeStart).count();
    const SnapshotLineOfFire indexed(&snapshot);
    const BoxLineOfFire gathered(
        [&snapshot](const LineOfFireBox& box) { return GatheredTriangleInBox(snapshot, box); });
    const LineOfFireProvider& lof =
        state.range(0) == 1 ? static_cast<const LineOfFireProvider&>(gathered) : indexed;
    std::mt19937 rng(5);
    std::vector<std::pair<Vec3, Vec3>> shots;
    while (shots.size() < 1024) {
        HexCoord a = MakeHexCoord(int(rng() % HEX_COLUMNS), int(rng() % 36));
        HexCoord c = a;
        int steps = 1 + int(rng() % 10);
        for (int i = 0; i < steps; ++i) {
            HexCoord n;
            if (HexNeighbour(c, int(rng() % 6), n))
                c = n;
        }
        if (c == a)
            continue;
        Vec2 pa = HexToWorld(a), pc = HexToWorld(c);
        shots.push_back({Vec3(pa.x, 0.5f, pa.y), Vec3(pc.x, 0.5f, pc.y)});
    }
    size_t i = 0;
    int clear = 0;
    for (auto _ : state) {
        clear += lof.HasLineOfFire(shots[i].first, shots[i].second) ? 1 : 0;
        i = (i + 1) % shots.size();
    }
    state.counters["clear_share"] = double(clear) / double(state.iterations());
    state.counters["entries"] = double(snapshot.EntryCount());
    state.counters["take_ms"] = takeMs;
    root.reset();
    SetSceneMeshHooks(SceneMeshHooks());
    ShutdownMeshTable();
}
BENCHMARK(BM_HasLineOfFireSnapshot)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

#ifdef ZYFOR_PROGRAM_DIR
// Shots of 1 to 10 hexes, 0.5 above the surface, over the Delta map's model (its ground with
// the map's own tree, the wooded tops) from the demo archive. Argument 1: the same shots by
// gathering over every entry.
void BM_HasLineOfFireDeltaModel(benchmark::State& state)
{
    DemoArchiveMount archive(ZYFOR_PROGRAM_DIR);
    InitMeshTable(4096);
    SetSceneMeshHooks(MeshTableSceneHooks());
    HexGrid grid;
    std::unique_ptr<SceneNode> root;
    if (archive.MountedCount() > 0 && grid.LoadHexMap("Campaigns/Skirmish/Delta"))
        root.reset(LoadModel("Campaigns/Skirmish/Delta/Map"));
    if (!root) {
        state.SkipWithError("the Delta map is not in the demo archive");
    } else {
        UpdateWorldMatrices(root.get(), IdentityMatrix());
        CollisionSnapshot snapshot;
        const auto takeStart = std::chrono::steady_clock::now();
        snapshot.Take(root.get());
        const double takeMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - takeStart).count();
        const bool gather = state.range(0) == 1;
        const SnapshotLineOfFire indexed(&snapshot);
        const BoxLineOfFire gathered(
            [&snapshot](const LineOfFireBox& box) { return GatheredTriangleInBox(snapshot, box); });
        const LineOfFireProvider& lof = gather ? static_cast<const LineOfFireProvider&>(gathered) : indexed;
        std::mt19937 rng(5);
        std::vector<std::pair<Vec3, Vec3>> shots;
        while (shots.size() < 1024) {
            HexCoord a = MakeHexCoord(int(rng() % HEX_COLUMNS), int(rng() % 36));
            HexCoord c = a;
            int steps = 1 + int(rng() % 10);
            for (int i = 0; i < steps; ++i) {
                HexCoord n;
                if (HexNeighbour(c, int(rng() % 6), n))
                    c = n;
            }
            if (c == a || !IsValidHex(a) || !IsValidHex(c))
                continue;
            shots.push_back({grid.HexToWorldAtLevel(a) + Vec3(0, 0.5f, 0),
                             grid.HexToWorldOnSurface(c) + Vec3(0, 0.5f, 0)});
        }
        size_t i = 0;
        int clear = 0;
        for (auto _ : state) {
            clear += lof.HasLineOfFire(shots[i].first, shots[i].second) ? 1 : 0;
            i = (i + 1) % shots.size();
        }
        state.counters["clear_share"] = double(clear) / double(state.iterations());
        state.counters["entries"] = double(snapshot.EntryCount());
        state.counters["take_ms"] = takeMs;
    }
    root.reset();
    SetSceneMeshHooks(SceneMeshHooks());
    ShutdownMeshTable();
}
BENCHMARK(BM_HasLineOfFireDeltaModel)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
