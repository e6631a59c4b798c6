// The shared behaviour of every unit: creation and its materials, the runner's steps, life and
// death with the death effects, the frame update, placement and turning, the build effect and
// the idle animations.
#include "units/UnitBase.h"

#include <cmath>
#include <string>
#include <thread>

#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "core/FrameTimer.h"
#include "core/RandomStream.h"
#include "render/Material.h"
#include "render/MaterialTable.h"
#include "scene/Animation.h"
#include "scene/SceneNode.h"
#include "units/UnitResources.h"
#include "units/UnitTables.h"

namespace {

// Units are made on the main thread and the planning thread; the model's first action starts
// only on the main thread, which the frame clock belongs to.
const std::thread::id kMainThread = std::this_thread::get_id();

// One pointer per thread, so a stream set while the planning thread makes units does not affect
// the main thread. Null means stream 0.
thread_local RandomStream* tCreationStream = nullptr;

// The team-tinted materials by type and team kind, under the unit-factory lock.
int gTeamMaterials[UNIT_TYPE_COUNT][5] = {};

// kMainThread is filled in during static initialisation, so this holds as long as that runs on the
// main thread.
bool IsMainThread()
{
    return std::this_thread::get_id() == kMainThread;
}

// Builds a whole new matrix: whatever rotation or scale the node had before is replaced, and the
// caller has to pass in the translation it wants to keep.
Matrix4 YawMatrix(float degrees, const Vec3& translation)
{
    Matrix4 m = RotationYMatrix(degrees);
    m.row[3].Assign(translation);
    return m;
}

float AngleOf(float dz, float dx)
{
    // atan2 answers from -180 to 180 degrees; adding 360 before fmod makes it 0 up to 360. dz =
    // -1, dx = 0 gives -90, then 270; dz = 1, dx = 0 gives 90, then 450, then 90.
    float a = std::atan2(dz, dx) * 57.2957795f + 360.0f;
    return std::fmod(a, 360.0f);
}

// Searches depth first and stops at a disabled node, so a node that is disabled itself or hangs
// under a disabled parent counts as not held.
bool TreeHoldsEnabled(const SceneNode* root, const SceneNode* node)
{
    if (!root || !root->IsEnabled())
        return false;
    if (root == node)
        return true;
    for (const SceneNode* child : root->children)
        if (TreeHoldsEnabled(child, node))
            return true;
    return false;
}

void SetSwapPairs(SceneNode* node, int to, int from)
{
    SetNodeUserData(node, to, from);
    for (SceneNode* child : node->children)
        SetSwapPairs(child, to, from);
}

} // namespace

// ---- Shared state --------------------------------------------------------------------------------

Lock& UnitFactoryLock()
{
    // A local static is built on first use, and the language makes that first use thread-safe.
    static Lock lock;
    return lock;
}

RandomStream& UnitCreationStream()
{
    return tCreationStream ? *tCreationStream : GetRandomStream(0);
}

// Remembers the stream set before, so scopes can nest. The object has to end on the thread that
// made it, inner scopes first, or the wrong pointer is restored.
ScopedUnitCreationStream::ScopedUnitCreationStream(RandomStream& stream) : previous_(tCreationStream)
{
    tCreationStream = &stream;
}

ScopedUnitCreationStream::~ScopedUnitCreationStream()
{
    tCreationStream = previous_;
}

// Forgets the ids without deleting the materials. SetTeamMaterial uses a non-zero entry without
// checking it, so the cache has to be cleared when the materials it names are freed.
void ClearUnitTeamMaterialCache()
{
    LockGuard guard(UnitFactoryLock());
    for (auto& row : gTeamMaterials)
        for (int& m : row)
            m = 0;
}

int GetCachedTeamMaterial(int type, int teamKind)
{
    LockGuard guard(UnitFactoryLock());
    // 0 stands both for a type or team kind out of range and for a material not made yet.
    return IsValidUnitType(type) && IsValidTeamKind(teamKind) ? gTeamMaterials[type][teamKind] : 0;
}

int CountCachedTeamMaterials()
{
    LockGuard guard(UnitFactoryLock());
    int n = 0;
    for (auto& row : gTeamMaterials)
        for (int m : row)
            n += m != 0 ? 1 : 0;
    return n;
}

// ---- Construction ----------------------------------------------------------------------------------

UnitBase::UnitBase(Team* team) : Unit(team, 0)
{
    // Drawn from the creation stream, so making a unit under a scoped stream does not advance
    // stream 0. Deploy draws the facing again.
    SetFacing(RandomInt(0, 5, UnitCreationStream()));
}

UnitBase::~UnitBase()
{
    StopMoveSound();
    GetUnitsHost().ForgetUnit(*this);
    // Units are deleted Dead (their links already cut) or when the battle is torn down, when
    // the other end of a link may already be gone: the ids are cleared without looking up.
    UnitFields& f = Fields();
    f.carrierId = 0;
    f.cargoId = 0;
    SetTrackSmoke(nullptr);
    // The model's nodes still name the tint at this point, so the model goes right after it and is
    // not drawn in between.
    FreeTintMaterial();
    if (model_) {
        DetachNode(model_);
        delete model_;
    }
}

void UnitBase::BuildModelFromPrototype()
{
    SceneNode* prototype = GetUnitPrototype(GetType());
    SceneNode* model = prototype ? CloneNode(prototype, 1) : nullptr;
    // A type whose model is missing shows an empty node; everything else works on.
    SetModel(model ? model : NodeInit(NodeTransform, "Unit"));
}

// Takes ownership of the model and deletes the one before, except when both are the same. The
// animation controller is looked up again because the old one belonged to the old model. The new
// model shows no team tint until SetTeamMaterial has run.
void UnitBase::SetModel(SceneNode* model)
{
    if (model_ && model_ != model) {
        DetachNode(model_);
        delete model_;
    }
    model_ = model;
    anim_ = model_ ? FindAnimController(model_) : nullptr;
}

void UnitBase::Init(std::string_view materialName, int unitId)
{
    // The model has to be set before Init: the material is looked up in its tree, and the first
    // action needs its controller.
    SetTeamMaterial(materialName);
    if (model_ && model_->GetType() == NodeAnimatedMesh && anim_) {
        if (IsMainThread())
            PlayFirstAction();
        else
            firstActionPending_ = true;
    }
    // A given id (a saved battle's) also keeps the serial above it, so no later unit repeats it.
    if (unitId != 0)
        GetUnitsHost().RaiseUnitIdAbove(unitId);
    Fields().id = unitId != 0 ? unitId : GetUnitsHost().NextUnitId();
    // The pointer is used without a check, so the type must have an entry in the parameter table.
    const UnitBasicParams& p = *::GetBasicParams(GetType());
    Fields().fuel = p.maxFuel;
    Fields().ammo = p.maxAmmo;
    ResetTurn();
}

void UnitBase::PlayFirstAction()
{
    // Cleared before the controller test, so a unit without one does not try again on each frame.
    firstActionPending_ = false;
    if (!anim_)
        return;
    const TeamList* list = GetTeamList();
    if (list && list->IsSettingUp()) {
        ::PlayAction(*anim_, "idle", 0);
        return;
    }
    // A model without a "stoodidle" action falls back to "idle". A unit outside a team list counts
    // as not setting up and comes here too.
    if (!::PlayAction(*anim_, "stoodidle", 0))
        ::PlayAction(*anim_, "idle", 0);
}

// ---- Constant answers --------------------------------------------------------------------------------

UnitDomain UnitBase::GetDomain() const
{
    // This and the following answers are read from the type's table row, so they hold for all
    // units of the type and need no team, model or position.
    return GetUnitTypeTraits(GetType()).domain;
}
bool UnitBase::IsLandCapable() const
{
    return GetUnitTypeTraits(GetType()).landCapable;
}
bool UnitBase::IsInfantryOrAircraft() const
{
    return GetUnitTypeTraits(GetType()).infantryOrAircraft;
}
bool UnitBase::IsWaterCapable() const
{
    return GetUnitTypeTraits(GetType()).waterCapable;
}
bool UnitBase::IsLandCapableAlt() const
{
    return GetUnitTypeTraits(GetType()).landCapableAlt;
}
bool UnitBase::IsAircraft() const
{
    return GetUnitTypeTraits(GetType()).aircraft;
}
bool UnitBase::IsNonFerrySeaOrAir() const
{
    return GetUnitTypeTraits(GetType()).nonFerrySeaOrAir;
}
bool UnitBase::CanAttackSurface() const
{
    return GetUnitTypeTraits(GetType()).attacksSurface;
}
bool UnitBase::CanAttackAir() const
{
    return GetUnitTypeTraits(GetType()).attacksAir;
}
bool UnitBase::HasWeapon() const
{
    return GetUnitTypeTraits(GetType()).hasWeapon;
}
UnitCategory UnitBase::GetCategory() const
{
    return GetUnitTypeTraits(GetType()).category;
}
bool UnitBase::CanCarryType(UnitType type) const
{
    // The :: reaches the free function; without it the name would find this member, which takes
    // one argument.
    return ::CanCarryType(GetType(), type);
}
bool UnitBase::IsInfantry() const
{
    return GetUnitTypeTraits(GetType()).infantry;
}
bool UnitBase::IsTransport() const
{
    return GetUnitTypeTraits(GetType()).transport;
}
bool UnitBase::IsFixture() const
{
    return GetType() == UT_DOOR;
}
bool UnitBase::IsCapturable() const
{
    return GetType() != UT_DOOR;
}

// ---- Battle context ------------------------------------------------------------------------------------

TeamList* UnitBase::GetTeamList() const
{
    // Null for a unit without a team. GetGrid and GetLevel pass that null on, so their callers
    // test the result.
    return GetTeam() ? GetTeam()->GetTeamList() : nullptr;
}

HexGrid* UnitBase::GetGrid() const
{
    TeamList* list = GetTeamList();
    return list ? list->GetGrid() : nullptr;
}

Level* UnitBase::GetLevel() const
{
    TeamList* list = GetTeamList();
    return list ? list->GetLevel() : nullptr;
}

float UnitBase::FrameDelta() const
{
    // Without a frame clock a frame counts as one fixed step, so shakes still run out.
    const FrameTimer* timer = GetUnitsHost().GetFrameTimer();
    return timer ? timer->DeltaSeconds(1) : 0.02f;
}

// ---- Runner steps, life and death ----------------------------------------------------------------------

bool UnitBase::AreWaitsShortened() const
{
    return Unit::AreWaitsShortened() || GetUnitsHost().IsFastForward();
}

bool UnitBase::IsDeathFinished() const
{
    // UpdateFrame runs the shake down, so a dying unit is finished only after enough frames. A
    // shake of 0.05 without a frame clock goes 0.03, 0.01, 0: three frames.
    return hitShake_ <= 0.0f;
}

// Works in two calls. The first, with finished 0, marks the unit as dying and starts the effects;
// the later one takes the model out of the scene and lets Unit::Die complete the death.
void UnitBase::Die(int finished, Unit* killer)
{
    StopMoveSound();
    if (!finished) {
        const BattleHosts* hosts = GetTeam() ? &GetTeam()->GetHosts() : nullptr;
        // Both killer and hosts may be null, so each is tested before it is used.
        if (GetType() == UT_HEAVY_TANK && killer && killer->GetType() == UT_GRUNT &&
            killer->GetTeamKind() == TEAM_BLUE && hosts &&
            hosts->Game().GetGameMode() != GAME_MODE_PASS_AND_PLAY)
            hosts->Profile().AwardAchievement(ACHIEVEMENT_BEHEMOTH_TAKEDOWN);
        SetState(UNIT_DYING);
        PlayDeathEffects(killer);
        return;
    }
    // Detached but still owned: the destructor deletes it. UpdateFrame attaches a model without a
    // parent, but returns early for a dead unit.
    if (model_)
        DetachNode(model_);
    Unit::Die(1, killer);
}

void UnitBase::PlayDeathEffects(Unit* killer)
{
    (void)killer;
    const BattleHosts* hosts = GetTeam() ? &GetTeam()->GetHosts() : nullptr;
    SceneNode* world = hosts ? hosts->Game().GetWorldScene() : nullptr;
    SceneNode* effects = hosts ? hosts->Game().GetExplosionScene() : nullptr;
    const Vec3 position = Fields().position;
    const bool airborne = IsAirborne();
    // Only land vehicles on the ground leave a crater and a charred mark.
    if (!IsInfantry() && !IsWaterCapable() && !airborne) {
        if (Level* level = GetLevel())
            level->AddCraterDecal(0, position);
        SpawnUnitEffect(EFFECT_CHARD, world, position);
    }
    if (IsInfantry())
        return;
    // The model's own translation can differ from the position field by the current hit shake.
    const Vec3 at = model_ ? model_->local.row[3] : position;
    UnitsHost& host = GetUnitsHost();
    const HexGrid* grid = GetGrid();
    const HexCoord hex = GetHex();
    const int terrain = grid && IsValidHex(hex) ? grid->GetCell(hex)->terrain : 0;
    // Tested before the terrain, so an aircraft over water explodes in the air.
    if (airborne) {
        // The random offset is added to the first id, so the air explosions need consecutive ids;
        // the same goes for the ground explosions below.
        SpawnUnitEffect(EFFECT_EXPLOSION_AIR1 + RandomInt(0, 2, 0), effects, at);
        host.PlayLevelSound(25, false);
    } else if (terrain == TERRAIN_SEA || terrain == TERRAIN_RIVER) {
        SpawnUnitEffect(EFFECT_EXPLOSION_WATER1, effects, at);
        host.PlayLevelSound(24, false);
    } else {
        SpawnUnitEffect(EFFECT_EXPLOSION_GROUND1 + RandomInt(0, 2, 0), effects, at);
        // The two lowest bits give 0 to 3, so one of the sounds 20 to 23 plays.
        host.PlayLevelSound(20 + int(RandomRaw(0) & 3u), false);
    }
}

void UnitBase::ResetTurn()
{
    Unit::ResetTurn();
}

void UnitBase::Deploy()
{
    // A second call does nothing, so the price is not charged twice.
    if (GetState() != UNIT_UNPLACED)
        return;
    // The facing comes before SetHex, which turns the model by it; SetHex in turn sets the
    // position whose height is copied as the ground height.
    SetFacing(RandomInt(0, 5, 0));
    SetHex(Fields().hex);
    Fields().groundHeight = Fields().position.y;
    SetState(UNIT_IDLE);
    SetAirborne(1);
    PlayBuildEffect();
    if (GetTeam())
        AddTeamCash(*GetTeam(), -::GetBasicParams(GetType())->price);
}

void UnitBase::PlayBuildEffect()
{
    SceneNode* effects = GetTeam() ? GetTeam()->GetHosts().Game().GetExplosionScene() : nullptr;
    SpawnUnitEffect(EFFECT_UNIT_BUILD, effects, Fields().position);
    GetUnitsHost().PlayLevelSound(35, false);
}

void UnitBase::PlayIdleAnim(AnimController& controller)
{
    // The low four bits are zero for one value in 16, so a "bored" action comes up about once in
    // 16 calls and "idle" otherwise.
    if ((RandomRaw(0) & 15u) != 0) {
        ::PlayAction(controller, "idle", 1);
        return;
    }
    std::string name = "bored" + std::to_string(RandomInt(1, 5, 0));
    ::PlayAction(controller, name.c_str(), 1);
}

void UnitBase::PlayAction(std::string_view action)
{
    // Copied into a string because a string_view need not end in a zero, which c_str() guarantees.
    if (anim_)
        ::PlayAction(*anim_, std::string(action).c_str(), 0);
}

void UnitBase::StopMoveSound()
{
    if (moveSound_ != 0)
        GetUnitsHost().StopSound(moveSound_);
    // Zero means no sound, so the destructor can call this again after Die without stopping a
    // handle twice.
    moveSound_ = 0;
}

// ---- Frame
// -------------------------------------------------------------------------------------------------

void UnitBase::UpdateFrame()
{
    const UnitState state = GetState();
    if (state == UNIT_UNPLACED || state == UNIT_DEAD || !model_)
        return;
    // Init on another thread left the first action waiting; it starts here.
    if (firstActionPending_)
        PlayFirstAction();
    // A model is attached on the first frame that finds a scene for it; until then each frame
    // tries again. Doors go under the map scene, other units under the world scene.
    if (!model_->GetParent()) {
        SceneNode* parent = nullptr;
        if (IsFixture()) {
            Level* level = GetLevel();
            parent = level ? level->GetMapScene() : nullptr;
        } else if (GetTeam()) {
            parent = GetTeam()->GetHosts().Game().GetWorldScene();
        }
        if (parent)
            AttachChild(parent, model_);
    }
    // Written afresh each frame, so the random offsets below do not pile up and the unit is back
    // in its place when the shake ends. The rotation rows keep what SetHex or a turn wrote.
    model_->local.row[3].Assign(Fields().position);
    if (hitShake_ > 0.0f) {
        hitShake_ -= FrameDelta();
        if (hitShake_ < 0.0f)
            hitShake_ = 0.0f;
        model_->local.row[3].x += RandomFloat(-0.05f, 0.05f, 0);
        model_->local.row[3].z += RandomFloat(-0.05f, 0.05f, 0);
    }
    // Comes after the last change to the local matrix, or the world matrices would lag behind it.
    UpdateWorldFromParent(model_);
    UpdateTint();
    SyncCargo();
}

bool UnitBase::ContainsNode(const SceneNode* node) const
{
    return node && TreeHoldsEnabled(model_, node);
}

void UnitBase::SetTrackSmoke(SceneNode* node)
{
    // The unit owns its smoke: a new node or null destroys the old one, while setting the same
    // node again keeps it.
    if (trackSmoke_ && trackSmoke_ != node)
        DestroyUnitEffect(trackSmoke_);
    trackSmoke_ = node;
}

// ---- Place and facing
// --------------------------------------------------------------------------------------

void UnitBase::SetHex(HexCoord hex)
{
    Unit::SetHex(hex);
    // Without a grid, or with a hex off the board, the old position stays and the model is placed
    // there.
    if (const HexGrid* grid = GetGrid(); grid && IsValidHex(hex))
        Fields().position = grid->HexToWorldOnSurface(hex);
    // Headings count from +X towards +Z, and 270 minus the heading is the model's yaw: 60 becomes
    // 210. Both turn methods use the same rule.
    if (model_)
        model_->local = YawMatrix(270.0f - float(DirectionToAngle(GetFacing())), Fields().position);
}

void UnitBase::TurnTo(const Unit& other)
{
    const Vec3& a = Fields().position;
    const Vec3& b = other.Fields().position;
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    // Two units on one spot have no direction between them; atan2 would answer 0 and swing the
    // model round.
    if (std::fabs(dx) < 0.0001f && std::fabs(dz) < 0.0001f)
        return;
    // Cut to whole degrees: dx = 2, dz = 1 is 26.57, stored as 26, so the yaw is 244. The hex
    // facing does not change.
    modelYaw_ = int(AngleOf(dz, dx));
    if (model_) {
        // A copy, since the assignment below overwrites the matrix it comes from.
        const Vec3 t = model_->local.row[3];
        model_->local = YawMatrix(270.0f - float(modelYaw_), t);
    }
}

bool UnitBase::TurnToFace(const Unit& target)
{
    if (GetUnitsHost().IsBattleZoomActive())
        return false;
    const Vec3& a = Fields().position;
    const Vec3& b = target.Fields().position;
    const float goal = AngleOf(b.z - a.z, b.x - a.x);
    const float facing = float(DirectionToAngle(GetFacing()));
    const float turn = AngleDifferenceDeg(facing, goal);
    if (model_) {
        const Vec3 t = model_->local.row[3];
        // This is again 270 minus the heading. Neither the hex facing nor modelYaw_ is updated, so
        // the next SetHex turns the model back.
        model_->local = YawMatrix(90.0f - (facing + turn) + 180.0f, t);
    }
    return true;
}

Vec3 UnitBase::GetTopPosition() const
{
    const Vec3& p = Fields().position;
    // An airborne unit's point is measured from the ground height, not from its own: ground 1 and
    // position height 3 give 1.25, while a unit standing at 1 gives 1.3.
    if (IsAirborne())
        return Vec3(p.x, Fields().groundHeight + 0.25f, p.z);
    return Vec3(p.x, p.y + 0.3f, p.z);
}

bool UnitBase::GetGroundDisc(float& weight, Vec3& centre, float& radius) const
{
    const UnitState s = GetState();
    // Returns before writing, so the caller's three values are unchanged when there is no disc.
    if (s == UNIT_UNPLACED || s == UNIT_DYING || s == UNIT_DEAD || jumping_ != 0)
        return false;
    weight = 1.0f;
    centre = Fields().position;
    radius = IsInfantry() ? 0.8f : 1.2f;
    return true;
}

// ---- Team and materials
// ------------------------------------------------------------------------------------

void UnitBase::SetTeam(Team* team)
{
    // The base class changes the team first, because the tint is chosen by the team kind.
    Unit::SetTeam(team);
    SetTeamMaterial(GetMaterialName());
}

void UnitBase::ChangeTeam(int kind)
{
    if (GetTeam())
        GetTeam()->TransferUnit(this, kind);
}

void UnitBase::SetTeamMaterial(std::string_view materialName)
{
    // Held to the end, so two threads cannot both find the cache entry empty and each make a team
    // material.
    LockGuard guard(UnitFactoryLock());
    const int type = GetType();
    const int kind = IsValidTeamKind(GetTeamKind()) ? GetTeamKind() : TEAM_NEUTRAL;
    const std::string name(materialName);
    // The model's own material of that name is what the tint replaces; a model without one
    // shows no tint at all.
    if (model_ && baseMaterial_ != 0)
        SetSwapPairs(model_, 0, 0);
    baseMaterial_ = model_ ? FindMaterialInTree(model_, name.c_str()) : 0;
    FreeTintMaterial();
    teamMaterial_ = 0;
    appliedMaterial_ = 0;
    if (baseMaterial_ == 0 || !IsValidUnitType(type))
        return;
    // A reference, so filling it in below fills the cache.
    int& entry = gTeamMaterials[type][kind];
    // The first unit of a type and team kind clones and colours the material; later ones reuse it.
    // A clone that cannot be looked up is not stored, so the next unit tries again.
    if (entry == 0) {
        const int clone = CloneMaterialByIndex(baseMaterial_);
        if (Material* m = GetMaterial(clone)) {
            m->SetColour(GetTeamColour(kind), 0);
            entry = clone;
        }
    }
    teamMaterial_ = entry;
    if (teamMaterial_ == 0)
        return;
    // A second clone for this unit alone, so changing its tint leaves other units of the type and
    // team as they are.
    tintMaterial_ = CloneMaterialByIndex(teamMaterial_);
    const Material* tint = GetMaterial(tintMaterial_);
    tintSerial_ = tint ? tint->serial : 0;
    ApplyMaterial(tintMaterial_);
    appliedMaterial_ = tintMaterial_;
}

void UnitBase::FreeTintMaterial()
{
    // A purge of the battle's resources may have freed the tint first and another material
    // taken its id since: only the unit's own is deleted.
    const Material* tint = tintMaterial_ ? GetMaterial(tintMaterial_) : nullptr;
    // If the tint had id 12 and serial 300, and id 12 now carries serial 411, nothing is deleted
    // and just the fields are cleared.
    if (tint && tint->serial == tintSerial_)
        DeleteMaterial(tintMaterial_);
    tintMaterial_ = 0;
    tintSerial_ = 0;
}

// Does not record the material in appliedMaterial_; the caller does that.
void UnitBase::ApplyMaterial(int material)
{
    // Every node of the model draws the batches of its team material with the given one; the
    // clones keep sharing the prototype's meshes.
    if (model_ && baseMaterial_ != 0)
        SetSwapPairs(model_, material, baseMaterial_);
}
