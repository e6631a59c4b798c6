// The structure manager: building from the grid, lookups, counts and the battle-wide passes.
#include "battle/StructureManager.h"

#include <cmath>

#include "battle/HexGrid.h"
#include "battle/Team.h"

namespace {

// Turns the structure cells of a grid into owned objects and runs battle-wide work over them.
// BuildFromGrid fills the slots in passes: main structures, then their extra cells, then pads,
// which need both to find a parent. Lookups, counts, steps and drawing afterwards walk the same
// slots and skip empty ones. The manager also keeps the tints and base materials shared by type,
// which the structures fill and read through SetTint, GetTint and their base counterparts. A
// structure reports back through CheckAllCaptured when its pop ends.
bool IsPadParentType(int type)
{
    return IsProducerType(type) || type == STRUCTURE_REPAIR || type == STRUCTURE_SUPPLY_SHED;
}

// Build pads give null here because they need a parent; AttachPad makes those.
std::unique_ptr<Structure> MakeStructure(StructureManager& m, int type, HexCoord hex, int owner,
                                         bool oriented)
{
    switch (type) {
    case STRUCTURE_FACTORY:
        return std::make_unique<FactoryStructure>(m, hex, owner, oriented);
    case STRUCTURE_AIRPORT:
        return std::make_unique<AirportStructure>(m, hex, owner, oriented);
    case STRUCTURE_DOCKYARD:
        return std::make_unique<DockyardStructure>(m, hex, owner, oriented);
    case STRUCTURE_BARRACKS:
        return std::make_unique<BarracksStructure>(m, hex, owner, oriented);
    case STRUCTURE_HQ:
        return std::make_unique<HqStructure>(m, hex, owner, oriented);
    case STRUCTURE_REPAIR:
        return std::make_unique<RepairStructure>(m, hex, owner, oriented);
    case STRUCTURE_REFINERY:
        return std::make_unique<RefineryStructure>(m, hex, owner, oriented);
    case STRUCTURE_RADIO:
        return std::make_unique<RadioStructure>(m, hex, owner, oriented);
    case STRUCTURE_SILO:
        return std::make_unique<SiloStructure>(m, hex, owner, oriented);
    case STRUCTURE_SUPPLY_SHED:
        return std::make_unique<SupplyShedStructure>(m, hex, owner, oriented);
    default:
        return nullptr;
    }
}

// Every owner that is neither enemy nor neutral counts as allied. The counters are added to, so
// callers zero them first.
void CountByOwner(int owner, int& allied, int& neutral, int& enemy)
{
    if (owner == TEAM_ENEMY)
        ++enemy;
    else if (owner == TEAM_NEUTRAL)
        ++neutral;
    else
        ++allied;
}

} // namespace

StructureManager::StructureManager(const BattleHosts& hosts) : hosts_(hosts) {}

StructureManager::~StructureManager()
{
    Destroy();
}

// Structures go before the tints, so no model is left showing a tint when it is freed. Afterwards
// all ids are 0, and a second call, such as the destructor's, finds nothing to free.
void StructureManager::Destroy()
{
    for (std::unique_ptr<Structure>& s : slots_) {
        if (s)
            s->Destroy();
        s.reset();
    }
    // The tints are copies made for this battle; the base materials belong to the models.
    // Each only while its id still holds it: a purge of the battle's group may have come first.
    StructureSceneHost& scene = hosts_.Scene();
    for (int type = 0; type < STRUCTURE_TYPE_SLOTS; ++type)
        for (int kind = 0; kind < TEAM_KIND_COUNT; ++kind) {
            int& tint = tints_[type][kind];
            if (tint && scene.MaterialSerial(tint) == tintSerials_[type][kind])
                scene.FreeMaterial(tint);
            tint = 0;
            tintSerials_[type][kind] = 0;
        }
    for (int& base : baseMaterials_)
        base = 0;
}

int StructureManager::FindFreeSlot() const
{
    // The lowest empty slot is taken, so on a fresh manager the slots follow the order of
    // creation.
    for (int i = 0; i < STRUCTURE_SLOTS; ++i)
        if (!slots_[i])
            return i;
    return -1;
}

// The grid is stored first because structure constructors ask the manager for it to find their
// world position. Slots are not emptied here, so a second build adds to what is there.
void StructureManager::BuildFromGrid(HexGrid& grid)
{
    grid_ = &grid;
    for (int row = 0; row < HEX_ROWS; ++row) {
        for (int column = 0; column < HEX_COLUMNS; ++column) {
            HexCoord h = MakeHexCoord(column, row);
            const HexCell& c = *grid.GetCell(h);
            // Pad cells pass this test too, but CreateStructure refuses their type, which leaves
            // them for the last pass.
            if (IsValidHex(h) && c.objectKind == CELL_OBJECT_STRUCTURE)
                CreateStructure(h, c.subType, c.owner, c.orientation != 0);
        }
    }
    // Marking waits until all main cells are read. Done during the first pass, an extra cell
    // marked ahead of the scan would be taken for another structure of the same type.
    for (std::unique_ptr<Structure>& s : slots_)
        if (s)
            s->MarkCells(grid);
    for (int row = 0; row < HEX_ROWS; ++row) {
        for (int column = 0; column < HEX_COLUMNS; ++column) {
            HexCoord h = MakeHexCoord(column, row);
            const HexCell& c = *grid.GetCell(h);
            // By now the extra cells are marked, so a pad that touches just an outer hex of a
            // factory still finds it.
            if (IsValidHex(h) && c.objectKind == CELL_OBJECT_STRUCTURE && c.subType == STRUCTURE_BUILD_PAD)
                AttachPad(h);
        }
    }
    bool snow = grid.GetTheme() == 3;
    for (std::unique_ptr<Structure>& s : slots_)
        if (s)
            s->SetSnow(snow);
}

Structure* StructureManager::CreateStructure(HexCoord hex, int type, int owner, bool oriented)
{
    int slot = FindFreeSlot();
    // The range 2 to 11 is what MakeStructure covers, so the new slot is never null when
    // SetupTints is called on it.
    if (slot < 0 || type < STRUCTURE_FACTORY || type > STRUCTURE_SUPPLY_SHED)
        return nullptr;
    slots_[slot] = MakeStructure(*this, type, hex, owner, oriented);
    slots_[slot]->SetupTints();
    return slots_[slot].get();
}

Structure* StructureManager::AttachPad(HexCoord hex)
{
    int slot = FindFreeSlot();
    if (slot < 0 || !grid_)
        return nullptr;
    // Directions are tried from 0 to 5 and the first suitable neighbour becomes the parent, so a
    // pad between two producers belongs to the one met first.
    for (int dir = 0; dir < 6; ++dir) {
        HexCoord n;
        if (!HexNeighbour(hex, dir, n))
            continue;
        const HexCell& c = *grid_->GetCell(n);
        if (c.objectKind != CELL_OBJECT_STRUCTURE || c.subType == STRUCTURE_BUILD_PAD)
            continue;
        Structure* parent = FindAt(n);
        // A neighbour that cannot own pads, such as an HQ, does not end the search.
        if (!parent || !IsPadParentType(parent->GetType()))
            continue;
        slots_[slot] = std::make_unique<BuildPadStructure>(*this, hex, *parent);
        // Pads are tinted like the rest, so a captured producer's pads show the new owner.
        slots_[slot]->SetupTints();
        return slots_[slot].get();
    }
    // Without a parent no object is made and the slot stays free.
    return nullptr;
}

Structure* StructureManager::FindAt(HexCoord hex) const
{
    return FindAtIn(grid_, hex);
}

Structure* StructureManager::FindAtIn(const HexGrid* grid, HexCoord hex) const
{
    // The cell is checked before the slots, so an extra hex is found only once MarkCells has
    // marked it on this grid.
    if (!IsValidHex(hex) || !grid || grid->GetCell(hex)->objectKind != CELL_OBJECT_STRUCTURE)
        return nullptr;
    for (const std::unique_ptr<Structure>& s : slots_)
        if (s && s->OccupiesHex(hex))
            return s.get();
    return nullptr;
}

Structure* StructureManager::FindByNode(const SceneNode* node) const
{
    for (const std::unique_ptr<Structure>& s : slots_)
        if (s && s->ContainsNode(node))
            return s.get();
    return nullptr;
}

// Pads are left out; otherwise a producer would count once for itself and again for each pad.
void StructureManager::CountBySide(int& allied, int& neutral, int& enemy) const
{
    allied = neutral = enemy = 0;
    for (const std::unique_ptr<Structure>& s : slots_)
        if (s && s->GetType() != STRUCTURE_BUILD_PAD)
            CountByOwner(s->GetTeam(), allied, neutral, enemy);
}

void StructureManager::CountShopsBySide(int& allied, int& neutral, int& enemy) const
{
    allied = neutral = enemy = 0;
    // Pads are not producers, so they need no separate test.
    for (const std::unique_ptr<Structure>& s : slots_)
        if (s && s->IsProducer())
            CountByOwner(s->GetTeam(), allied, neutral, enemy);
}

int StructureManager::CountOwned(int type, int kind) const
{
    int n = 0;
    for (const std::unique_ptr<Structure>& s : slots_)
        if (s && s->GetType() == type && s->GetTeam() == kind)
            ++n;
    return n;
}

bool StructureManager::AnyBusy() const
{
    for (const std::unique_ptr<Structure>& s : slots_)
        if (s && s->IsBusy())
            return true;
    return false;
}

void StructureManager::ClearSelection()
{
    for (std::unique_ptr<Structure>& s : slots_) {
        if (!s)
            continue;
        // Both causes of a pulse are cleared before UpdateTint, which puts the owner tint back at
        // once unless a flash is showing. With no clock passed, a pulse that remains shows its
        // first colour.
        s->SetSelected(false, nullptr);
        s->SetHighlight(0);
        s->UpdateTint(nullptr);
    }
}

void StructureManager::Step()
{
    // A step may call back into CheckAllCaptured, which reads the slots but does not change them.
    for (int i = 0; i < STRUCTURE_SLOTS; ++i)
        if (Structure* s = slots_[i].get())
            s->Step();
}

void StructureManager::UpdateVisuals(const FrameTimer* clock)
{
    for (std::unique_ptr<Structure>& s : slots_)
        if (s)
            s->UpdateVisual(clock);
}

void StructureManager::DrawCaptureMarkers(RenderItems* items, const FrameTimer* clock)
{
    for (std::unique_ptr<Structure>& s : slots_)
        if (s)
            s->DrawCaptureMarker(items, clock);
}

void StructureManager::StartBattleEndEffects(bool playerWon)
{
    // Without this profile flag no structure enters the fireworks state, so none is kept busy by
    // it.
    if (!(hosts_.Profile().GetFlags() & PROFILE_FLAG_QUALITY_EFFECTS))
        return;
    // After a win all structures not owned by the enemy celebrate, neutral ones included; after a
    // loss only the enemy's do. StartFireworks itself turns pads away.
    for (std::unique_ptr<Structure>& s : slots_)
        if (s && (s->GetTeam() != TEAM_ENEMY) == playerWon)
            s->StartFireworks();
}

void StructureManager::RestoreOwners(std::span<const SavedStructureRecord> records)
{
    RestoreOwnersIn(grid_, records);
}

void StructureManager::RestoreOwners(const HexGrid& grid, const SavedBattleData& slot)
{
    RestoreOwnersIn(&grid, slot.structures);
}

void StructureManager::RestoreOwnersIn(const HexGrid* grid, std::span<const SavedStructureRecord> records)
{
    // Records beyond the fixed number of a save are ignored, and a shorter span is read to its
    // end.
    size_t count =
        records.size() < size_t(SAVED_STRUCTURE_RECORDS) ? records.size() : SAVED_STRUCTURE_RECORDS;
    for (size_t i = 0; i < count; ++i) {
        const SavedStructureRecord& r = records[i];
        // Type 0 marks an unused record. Both team values must be valid, since RestoreCapture
        // stores the capturing team unchecked.
        if (r.type == 0 || !IsValidTeamKind(r.owner) || !IsValidTeamKind(r.capturingTeam))
            continue;
        Structure* s = FindAtIn(grid, r.hex);
        if (!s)
            continue;
        // SetOwner clears the capture progress, so the saved progress has to be written after it.
        // It also passes the owner on to the pads.
        s->SetOwner(r.owner);
        s->RestoreCapture(std::isfinite(r.capturePoints) ? r.capturePoints : 0.0f, r.capturingTeam);
    }
}

void StructureManager::MakeGreenEnemy()
{
    for (std::unique_ptr<Structure>& s : slots_) {
        // Pads of a converted producer take the new owner with it, so they no longer match when
        // their own slot comes up.
        if (!s || s->GetTeam() != TEAM_GREEN)
            continue;
        s->SetOwner(TEAM_ENEMY);
        // SetOwner has already switched the tint; this call also makes the structure's flash
        // material anew from the enemy tint.
        s->SetupTints();
        if (grid_)
            s->MarkCells(*grid_);
    }
}

// Runs at the end of each pop. In a skirmish, one structure of any other owner, neutral included,
// is enough to hold the achievement back; pads are not considered.
void StructureManager::CheckAllCaptured()
{
    if (hosts_.Game().GetGameMode() != GAME_MODE_SKIRMISH)
        return;
    for (const std::unique_ptr<Structure>& s : slots_)
        if (s && s->GetType() != STRUCTURE_BUILD_PAD && s->GetTeam() != TEAM_BLUE)
            return;
    hosts_.Profile().AwardAchievement(ACHIEVEMENT_ALL_STRUCTURES);
}

int StructureManager::GetTint(int type, int kind) const
{
    // Out-of-range input gives 0, which callers treat as no tint.
    if (type < 0 || type >= STRUCTURE_TYPE_SLOTS || !IsValidTeamKind(kind))
        return 0;
    return tints_[type][kind];
}

void StructureManager::SetTint(int type, int kind, int material)
{
    if (type >= 0 && type < STRUCTURE_TYPE_SLOTS && IsValidTeamKind(kind)) {
        tints_[type][kind] = material;
        // The serial is taken together with the id, so that Destroy can tell whether the id still
        // stands for this material.
        tintSerials_[type][kind] = hosts_.Scene().MaterialSerial(material);
    }
}

int StructureManager::GetBaseMaterial(int type) const
{
    return type >= 0 && type < STRUCTURE_TYPE_SLOTS ? baseMaterials_[type] : 0;
}

// The base belongs to the models and is not freed by the manager. ApplyModelMaterial needs it to
// name the material to replace.
void StructureManager::SetBaseMaterial(int type, int material)
{
    if (type >= 0 && type < STRUCTURE_TYPE_SLOTS)
        baseMaterials_[type] = material;
}
