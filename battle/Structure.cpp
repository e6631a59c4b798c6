// Structures: footprints, capture, the pop, flash and fireworks timers, and the visual values
// handed to the scene.
#include "battle/Structure.h"

#include <cmath>

#include "battle/HexGrid.h"
#include "battle/StructureManager.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "core/ColourGradient.h"
#include "core/FrameTimer.h"
#include "core/RandomStream.h"

namespace {

// Runs one structure from construction to teardown. The constructor clones and places a model,
// SetupTints gives it materials, and AddCapture feeds SetState, which changes the owner and starts
// the pop. Step counts the timers down in fixed steps, while UpdateVisual reads them once per
// frame and turns them into a scale and a colour, so drawing never advances the logic. Tints are
// shared by structures of the same type through the manager; the flash and spanner materials
// belong to one structure and are released with it.
constexpr std::string_view kModelNames[STRUCTURE_TYPE_SLOTS] = {
    "",
    "Structures/BuildPad/Pad",
    "Structures/Factory/Factory",
    "Structures/Airport/Airport",
    "Structures/Dockyard/Dockyard",
    "Structures/Barracks/Barracks",
    "Structures/HQ/HQ",
    "Structures/RepairS/RepairS",
    "Structures/Refinery/Refinery",
    "Structures/Radio/Radio",
    "Structures/Silo/Silo",
    "Structures/SupplyShed/SupplyShed",
};

constexpr ArgbColour kOpaqueBlack = 0xFF000000u;

// A timer counted down in fixed steps ends on the step that brings it to 0; the float sum of
// the steps misses 0 by a rounding error, which must not cost a step.
constexpr float kTimerEpsilon = 1e-5f;

// The order of the keys matters: from is the end at t = 0 and to the end at t = 1.
ArgbColour Mix(ArgbColour from, ArgbColour to, float t)
{
    ColourGradient g;
    g.AddKey(from);
    g.AddKey(to);
    return g.Sample(t);
}

float GameSeconds(const FrameTimer* clock)
{
    // The milliseconds are scaled in double and narrowed afterwards. Without a clock the time
    // stays 0, so a marker drawn from it is unturned.
    return clock ? float(clock->GameNowMs() * 0.001) : 0.0f;
}

} // namespace

std::string_view GetStructureModelName(int type)
{
    return type >= 0 && type < STRUCTURE_TYPE_SLOTS ? kModelNames[type] : std::string_view();
}

Matrix4 StructurePlacement(const Vec3& hexPoint, int type, bool oriented)
{
    Matrix4 m;
    m.SetIdentity();
    Vec3 p = hexPoint;
    // One-hex types keep the hex point and no rotation, even when oriented is set.
    if (IsThreeHexStructureType(type)) {
        if (oriented) {
            m.SetRotationY(60.0f);
            p.x -= 0.2f;
            p.z -= 0.6f;
        } else {
            p.x += 0.4f;
            p.z -= 0.5f;
        }
    }
    // The position goes in last, after the rotation has been set; row 3 is the translation.
    m.row[3].Set(p.x, p.y, p.z);
    return m;
}

float StructurePopScale(float popTimer)
{
    // Falls from 2 to 1 as the timer runs from 0.2 to 0: at 0.1 the factor is 1.5.
    return popTimer / STRUCTURE_POP_TIME + 1.0f;
}

bool StructureFlashColour(ArgbColour teamColour, float flashTimer, ArgbColour& out)
{
    // The timer starts at 1.0 and falls, so the flash begins 0.35 s after Flash() and lasts 0.3 s.
    // The negated test also turns away a NaN timer.
    if (!(flashTimer > 0.35f && flashTimer <= 0.65f))
        return false;
    float t = (flashTimer - 0.35f) / 0.3f;
    float u = t * t * t;
    // As the timer falls, u goes from 1 towards 0, so the colour starts at white and returns to
    // the team colour. At timer 0.5, t is 0.5, u is 0.125, 31 is subtracted and white's alpha is
    // 224.
    ArgbColour white = ArgbColour(255 - int(u * 255.0f)) << 24 | 0x00FFFFFFu;
    out = Mix(teamColour, white, u);
    return true;
}

bool StructurePulseKeys(ArgbColour teamColour, bool selected, int highlight, ArgbColour& from, ArgbColour& to,
                        float& period)
{
    // Selection wins over a highlight. When the result is false, from, to and period are left
    // unwritten and must not be read.
    if (selected) {
        from = teamColour;
        to = kOpaqueBlack;
        period = 1.0f;
        return true;
    }
    if (highlight == 1) {
        // Both keys are the same, so this highlight is a steady black whatever the pulse value.
        from = kOpaqueBlack;
        to = kOpaqueBlack;
        period = 1.0f;
        return true;
    }
    if (highlight == 2) {
        from = ColourWhite;
        to = teamColour;
        period = 0.25f;
        return true;
    }
    return false;
}

Matrix4 CaptureMarkerMatrix(const Vec3& modelPosition, float ease, float seconds)
{
    float s = 5.0f - ease;
    Matrix4 m;
    m.SetRotationY(30.0f * seconds);
    // Scaling the three axis rows leaves the translation row alone, so the marker grows in place.
    // At 30 degrees per second a full turn takes 12 s.
    for (int r = 0; r < 3; ++r)
        m.row[r].Set(m.row[r].x * s, m.row[r].y * s, m.row[r].z * s);
    m.row[3].Set(modelPosition.x, modelPosition.y + 1.3f, modelPosition.z);
    return m;
}

// An invalid owner becomes 0. The model is cloned before SetLocal, because SetLocal hands the
// matrix to the scene only when a model exists. Tints are not set here; the manager calls
// SetupTints afterwards.
Structure::Structure(StructureManager& manager, int type, HexCoord hex, int owner, bool oriented)
    : manager_(manager), type_(type), hex_(hex), owner_(IsValidTeamKind(owner) ? owner : 0),
      oriented_(oriented)
{
    savedMatrix_.SetIdentity();
    localMatrix_.SetIdentity();
    model_ = Scene().CloneStructureModel(type_);
    const HexGrid* grid = manager_.GetGrid();
    Vec3 point = grid ? grid->HexToWorldAtLevel(hex_) : Vec3();
    SetLocal(StructurePlacement(point, type_, oriented_));
    savedMatrix_ = localMatrix_;
}

// The base constructor runs first with the parent's current owner; later changes of owner reach
// the pad through the parent's SetOwner. The pad pointers do not own anything: the manager's slots
// do.
Structure::Structure(StructureManager& manager, HexCoord hex, Structure& parent)
    : Structure(manager, STRUCTURE_BUILD_PAD, hex, parent.GetTeam(), false)
{
    parent_ = &parent;
    parent.AddPad(this);
}

Structure::~Structure()
{
    Destroy();
}

// Each handle is cleared once released, which is what lets the manager call this and the
// destructor call it again. The shared owner tint is not freed here, since other structures of the
// type may show it.
void Structure::Destroy()
{
    StructureSceneHost& scene = Scene();
    for (SceneNode* effect : fireworks_)
        scene.DestroyNode(effect);
    fireworks_.clear();
    if (model_)
        scene.DestroyNode(model_);
    model_ = nullptr;
    ReleaseMaterial(spannerMaterial_, spannerSerial_);
    ReleaseMaterial(flashMaterial_, flashSerial_);
}

void Structure::ReleaseMaterial(int& material, uint32_t& serial)
{
    StructureSceneHost& scene = Scene();
    // A material id can be taken over by another material after a purge. Comparing the serial
    // noted at creation keeps this from freeing a material that is no longer ours.
    if (material && scene.MaterialSerial(material) == serial)
        scene.FreeMaterial(material);
    material = 0;
    serial = 0;
}

StructureSceneHost& Structure::Scene() const
{
    return manager_.GetHosts().Scene();
}

void Structure::SetLocal(const Matrix4& m)
{
    localMatrix_ = m;
    if (model_)
        Scene().SetLocalMatrix(model_, m);
}

bool Structure::OccupiesHex(HexCoord hex) const
{
    return hex == hex_;
}

int Structure::ProduceUnit(UnitType type)
{
    // Slot 0 is the one pad used for spawning, so a producer without a linked pad cannot produce.
    if (!IsProducer() || !pads_[0])
        return 0;
    TeamList* list = manager_.GetTeamList();
    Team* team = list ? list->FindTeam(owner_) : nullptr;
    if (!team)
        return 0;
    int facing = RandomInt(0, 5, 0);
    return team->SpawnUnit(type, pads_[0]->GetHex(), facing, true, 1.0f);
}

void Structure::MarkCells(HexGrid& grid) const
{
    (void)grid;
}

std::string_view Structure::GetMaterialName() const
{
    if (type_ == STRUCTURE_BUILD_PAD)
        return "Material";
    return type_ == STRUCTURE_REFINERY ? "oil_platform" : "buildings";
}

bool Structure::AddPad(Structure* pad)
{
    for (Structure*& slot : pads_) {
        if (!slot) {
            slot = pad;
            return true;
        }
    }
    return false;
}

void Structure::SetSelected(bool flag, Unit* unit)
{
    (void)unit;
    const TeamList* list = manager_.GetTeamList();
    const Team* current = list ? list->GetCurrentTeam() : nullptr;
    // During a computer side's turn the call is ignored whole, so clearing the flag has no effect
    // either.
    if (current && current->GetSide() == TEAM_SIDE_COMPUTER)
        return;
    selected_ = flag;
}

bool Structure::IsHexFree(const AiView* view) const
{
    const TeamList* list = manager_.GetTeamList();
    return !list || !list->FindUnitAt(hex_, view);
}

Structure* Structure::FindFreePad(const AiView* view) const
{
    for (Structure* pad : pads_)
        if (pad && pad->IsHexFree(view))
            return pad;
    return nullptr;
}

ScreenType Structure::GetShopScreen() const
{
    switch (type_) {
    case STRUCTURE_FACTORY:
        return SCREEN_FACTORY_SHOP;
    case STRUCTURE_AIRPORT:
        return SCREEN_AIRPORT_SHOP;
    case STRUCTURE_DOCKYARD:
        return SCREEN_DOCKYARD_SHOP;
    case STRUCTURE_BARRACKS:
        return SCREEN_BARRACKS_SHOP;
    default:
        return SCREEN_NONE;
    }
}

float Structure::GetCaptureThreshold() const
{
    return IsProducer() || type_ == STRUCTURE_HQ ? 2.0f : 1.0f;
}

void AddCapturePoints(Structure& structure, float points, int team)
{
    if (team < TEAM_BLUE || team > TEAM_ENEMY || !std::isfinite(points))
        return;
    structure.AddCapture(points, team);
}

void Structure::AddCapture(float points, int team)
{
    // Points of a second team replace the count instead of adding to it: 1.5 points of team 1
    // followed by 0.5 of team 4 leave 0.5 for team 4. With no capturing team yet, the points are
    // added.
    if (team != capturingTeam_ && capturingTeam_ != 0)
        capturePoints_ = points;
    else
        capturePoints_ += points;
    // Must be stored before SetState, which takes the new owner from this field.
    capturingTeam_ = team;
    // The owner's own points complete at once whatever their amount; SetOwner then keeps the same
    // owner and wipes the progress a rival had made.
    if (capturePoints_ >= GetCaptureThreshold() || team == owner_)
        SetState(STRUCTURE_CAPTURED);
}

void Structure::SetOwner(int kind)
{
    if (!IsValidTeamKind(kind))
        return;
    owner_ = kind;
    savedMatrix_ = localMatrix_;
    ownerMaterial_ = manager_.GetTint(type_, kind);
    // Material 0 changes nothing here, so a type without tints keeps its look.
    ApplyModelMaterial(ownerMaterial_);
    capturingTeam_ = 0;
    capturePoints_ = 0.0f;
    // Pads follow their parent so that they show its new owner. The test against this stops a
    // self-linked structure from recursing forever.
    for (Structure* pad : pads_)
        if (pad && pad != this)
            pad->SetOwner(kind);
}

void Structure::SetState(int state)
{
    state_ = state;
    if (state == STRUCTURE_CAPTURED) {
        // Ownership changes at the start of the pop, not at its end, so the game logic sees the
        // new owner right away.
        SetOwner(capturingTeam_);
        popTimer_ = STRUCTURE_POP_TIME;
    } else if (state == STRUCTURE_FIREWORKS) {
        // A random first delay of up to half a second keeps structures started together from
        // firing in unison. Step never leaves this state by itself, so IsBusy stays true until
        // another SetState.
        fireworksTimer_ = RandomFloat(0.0f, 0.5f, 0);
    }
}

void Structure::StartFireworks()
{
    if (type_ != STRUCTURE_BUILD_PAD)
        SetState(STRUCTURE_FIREWORKS);
}

void Structure::Step()
{
    // Finished effects are dropped, so a long result screen does not pile up clones.
    StructureSceneHost& scene = Scene();
    // The index moves on only when nothing was erased, since erasing shifts the next effect into
    // the current place.
    for (size_t i = 0; i < fireworks_.size();) {
        if (scene.IsEffectFinished(fireworks_[i])) {
            scene.DestroyNode(fireworks_[i]);
            fireworks_.erase(fireworks_.begin() + long(i));
        } else {
            ++i;
        }
    }
    // A running flash holds back the pop and the fireworks: a structure captured during a flash
    // starts its pop countdown on the step that ends the flash.
    if (flashTimer_ != 0.0f) {
        flashTimer_ -= STRUCTURE_STEP;
        if (flashTimer_ > kTimerEpsilon)
            return;
        flashTimer_ = 0.0f;
    }
    if (state_ == STRUCTURE_CAPTURED) {
        popTimer_ -= STRUCTURE_STEP;
        // With steps of 0.02 s the 0.2 s pop takes ten steps. The state is idle before the
        // manager's check runs, so this structure no longer counts as busy for this pop.
        if (popTimer_ <= kTimerEpsilon) {
            popTimer_ = 0.0f;
            SetLocal(savedMatrix_);
            state_ = STRUCTURE_IDLE;
            manager_.CheckAllCaptured();
        }
    } else if (state_ == STRUCTURE_FIREWORKS) {
        fireworksTimer_ -= STRUCTURE_STEP;
        if (fireworksTimer_ <= 0.0f) {
            FireworksColour colour = FireworksColour(RandomInt(0, 2, 0));
            const Vec3& at = localMatrix_.row[3];
            float dx = RandomFloat(-0.5f, 0.5f, 0);
            float dy = RandomFloat(1.0f, 2.0f, 0);
            float dz = RandomFloat(-0.5f, 0.5f, 0);
            Matrix4 m;
            m.SetRotationX(-90.0f);
            m.row[3].Set(at.x + dx, at.y + dy, at.z + dz);
            if (SceneNode* effect = scene.CloneFireworks(colour, m))
                fireworks_.push_back(effect);
            // Adding to the timer instead of setting it carries the overshoot over, so step
            // rounding does not lengthen the gaps.
            fireworksTimer_ += RandomFloat(0.75f, 1.5f, 0);
        }
    }
}

void Structure::UpdateVisual(const FrameTimer* clock)
{
    UpdateTint(clock);
    if (state_ == STRUCTURE_CAPTURED) {
        float a = StructurePopScale(popTimer_);
        // Each frame scales a fresh copy of the saved matrix, so the factors do not pile up. With
        // a = 1.5 the model is 1.5 wide and 4.5 high relative to it.
        Matrix4 m = savedMatrix_;
        m.Scale(a, 3.0f * a, a);
        SetLocal(m);
    }
    if (model_)
        Scene().UpdateWorldMatrices(model_);
}

void Structure::UpdateTint(const FrameTimer* clock)
{
    StructureSceneHost& scene = Scene();
    ArgbColour team = GetTeamColour(owner_);
    ArgbColour colour;
    // Order of precedence: flash, then selection or highlight pulse, then the plain owner tint.
    if (StructureFlashColour(team, flashTimer_, colour)) {
        scene.SetMaterialColour(flashMaterial_, colour);
        ApplyModelMaterial(flashMaterial_);
        return;
    }
    ArgbColour from, to;
    float period;
    if (StructurePulseKeys(team, selected_, highlight_, from, to, period)) {
        // Without a clock the pulse stands at its first colour.
        float pulse = clock ? clock->SmoothPulse(period) : 0.0f;
        scene.SetMaterialColour(flashMaterial_, Mix(from, to, pulse));
        ApplyModelMaterial(flashMaterial_);
        return;
    }
    ApplyModelMaterial(ownerMaterial_);
}

void Structure::DrawCaptureMarker(RenderItems* items, const FrameTimer* clock)
{
    // Types with a threshold of 1 show no marker, and neither does a structure without capture
    // progress.
    if (GetCaptureThreshold() <= 1.0f || capturePoints_ == 0.0f || !spannerMaterial_)
        return;
    StructureSceneHost& scene = Scene();
    scene.SetMaterialColour(spannerMaterial_, GetTeamColour(capturingTeam_));
    float ease = clock ? TimerCycleEase(*clock, 0.7f, 1) : 0.0f;
    scene.AddSpannerMesh(items, spannerMaterial_,
                         CaptureMarkerMatrix(localMatrix_.row[3], ease, GameSeconds(clock)));
}

void Structure::SetupTints()
{
    StructureSceneHost& scene = Scene();
    for (int kind = 0; kind < TEAM_KIND_COUNT; ++kind) {
        // Tints are shared by type, so the first structure of a type makes them and later ones
        // find them here.
        if (manager_.GetTint(type_, kind) != 0)
            continue;
        int base = model_ ? scene.FindMaterialInTree(model_, GetMaterialName()) : 0;
        if (!base)
            break; // no tint material: the structure stays untinted
        if (kind == 0)
            manager_.SetBaseMaterial(type_, base);
        int tint = scene.CloneMaterial(base);
        if (tint)
            scene.SetMaterialColour(tint, GetTeamColour(kind));
        manager_.SetTint(type_, kind, tint);
    }
    ownerMaterial_ = manager_.GetTint(type_, owner_);
    ReleaseMaterial(flashMaterial_, flashSerial_);
    // A clone of its own lets one structure flash or pulse without recolouring the others that
    // share the owner tint.
    flashMaterial_ = ownerMaterial_ ? scene.CloneMaterial(ownerMaterial_) : 0;
    flashSerial_ = scene.MaterialSerial(flashMaterial_);
    ApplyModelMaterial(ownerMaterial_);
    ReleaseMaterial(spannerMaterial_, spannerSerial_);
    if (IsProducer() || type_ == STRUCTURE_HQ) {
        spannerMaterial_ = scene.MakeSpannerMaterial(1);
        spannerSerial_ = scene.MaterialSerial(spannerMaterial_);
    }
}

void Structure::ApplyModelMaterial(int material)
{
    // Material 0 is no tint: the model keeps what it shows.
    if (material == 0 || material == appliedMaterial_)
        return;
    // Remembering the last material avoids a replacement in every frame, as UpdateTint calls this
    // each time.
    appliedMaterial_ = material;
    int base = manager_.GetBaseMaterial(type_);
    if (model_ && base)
        Scene().ReplaceNodeMaterial(model_, base, material);
}

void Structure::SetSnow(bool on)
{
    if (model_)
        Scene().SetSnow(model_, on);
}

bool Structure::ContainsNode(const SceneNode* node) const
{
    return model_ && node && Scene().ContainsNode(model_, node);
}

bool WideStructure::GetExtraHex(int which, HexCoord& out) const
{
    // Any index other than 0 means the second extra hex, whose side depends on the orientation.
    int dir = which == 0 ? TD_BELOW : (oriented_ ? TD_LEFTDN : TD_RIGHTDN);
    return HexNeighbour(hex_, dir, out);
}

bool WideStructure::OccupiesHex(HexCoord hex) const
{
    if (hex == hex_)
        return true;
    HexCoord n;
    // Each neighbour is tested for existence first, since n is meaningful only when GetExtraHex
    // returns true.
    return (GetExtraHex(0, n) && n == hex) || (GetExtraHex(1, n) && n == hex);
}

void WideStructure::MarkCells(HexGrid& grid) const
{
    for (int which = 0; which < 2; ++which) {
        HexCoord n;
        if (!GetExtraHex(which, n))
            continue;
        HexCell& c = *grid.GetCell(n);
        // Kind and type are the two fields written; the cell's owner and orientation stay as they
        // were.
        c.objectKind = CELL_OBJECT_STRUCTURE;
        c.subType = type_;
    }
}
