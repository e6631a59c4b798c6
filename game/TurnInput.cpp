/*
 * Turns the pointer into camera moves, selections and unit orders. HandleMapInput and
 * HandleOrderInput each build a TurnInputPass; what lasts between passes lives in game.turnInput_
 * and in Game's unit and structure ids, where 0 means none. The map pass records the button, the
 * picked node and the hover hex, and sets orderPressBlocked; the order pass works from those
 * values, so it belongs after the map pass. A press marks what is under the pointer and plans a
 * route, and the release without a drag acts on it, directly or through a choice popup answered in
 * a later pass.
 */
#include "game/TurnInput.h"

#include <initializer_list>
#include <memory>

#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "battle/LevelParts.h"
#include "battle/Structure.h"
#include "battle/StructureManager.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "core/Engine.h"
#include "core/InputDevice.h"
#include "core/RandomStream.h"
#include "game/Game.h"
#include "game/ScreenEntryPoints.h"
#include "game/SoundManager.h"
#include "scene/Animation.h"
#include "scene/Camera.h"
#include "scene/SceneNode.h"
#include "scene/ScenePick.h"
#include "units/UnitBase.h"
#include "units/UnitOrders.h"

namespace {

constexpr int kSelectLine = 4;
constexpr int kOrderLine = 12;
constexpr int kFailSound = 6;
constexpr uint16_t kRouteEndFlags = HEX_OVERLAY_MOVE | HEX_OVERLAY_ROUTE | HEX_OVERLAY_LANDING |
                                    HEX_OVERLAY_EMBARK | HEX_OVERLAY_UNLOAD | HEX_OVERLAY_FERRY_LANDING;

UnitBase* AsBase(Unit* unit)
{
    return static_cast<UnitBase*>(unit);
}

void SetHighlight(Unit* unit, int mode)
{
    if (unit)
        AsBase(unit)->SetHighlight(mode);
}

int HighlightOf(Unit* unit)
{
    return unit ? AsBase(unit)->GetHighlight() : 0;
}

bool PopupOpen()
{
    const ScreenEntryPoints& s = GetScreenEntryPoints();
    return s.isMoveChoiceOpen && s.isMoveChoiceOpen();
}

// Another airborne unit stands on the aircraft's hex (it cannot take on cargo there).
bool AirborneOtherOnHex(const TeamList& teams, const Unit& unit)
{
    if (!unit.IsAircraft())
        return false;
    const Unit* air = teams.FindAirUnitAt(unit.GetHex());
    return air && air != &unit;
}

} // namespace

// One pass of the human turn's input over the game's fields.
class TurnInputPass
{
public:
    explicit TurnInputPass(Game& game) : g_(game), s_(game.turnInput_) {}

    void MapInput();
    void OrderInput();

private:
    // Units are kept by id and looked up on each use, so one that has died or gone comes back as
    // null rather than as a stale pointer. Id 0 and a missing team list give null too.
    Unit* FindUnit(int id) const
    {
        if (!id || !g_.teams_)
            return nullptr;
        Unit* u = g_.teams_->FindUnitById(id);
        return u && u->GetState() != UNIT_DEAD ? u : nullptr;
    }
    Unit* Selected() const { return FindUnit(g_.selectedUnit_); }
    Unit* Pressed() const { return FindUnit(g_.pressedUnit_); }
    Unit* Inspected() const { return FindUnit(g_.inspectedUnit_); }
    static int IdOf(const Unit* unit) { return unit ? unit->GetId() : 0; }
    StructureManager* Structures() const { return g_.level_ ? g_.level_->GetStructureManager() : nullptr; }
    // Structure ids are the slot index plus one, which leaves 0 free for none: id 1 is slot 0.
    // StructureId is the reverse, by a search through the slots.
    Structure* FindStructure(int id) const
    {
        StructureManager* m = Structures();
        return m && id > 0 ? m->GetStructure(id - 1) : nullptr;
    }
    int StructureId(const Structure* structure) const
    {
        StructureManager* m = Structures();
        for (int i = 0; m && structure && i < STRUCTURE_SLOTS; ++i)
            if (m->GetStructure(i) == structure)
                return i + 1;
        return 0;
    }
    Team* Current() const { return g_.teams_ ? g_.teams_->GetCurrentTeam() : nullptr; }
    int CurrentKind() const { return Current() ? Current()->GetKind() : -1; }
    HexGrid& Grid() const { return g_.level_->GetHexGrid(); }
    uint16_t Flags(HexCoord hex) const { return IsValidHex(hex) ? Grid().GetOverlayFlags(hex) : 0; }
    void SetPanel(Unit* unit) const { g_.unitInfoPanel_->SetUnit(unit); }
    // The voice is that of the selected unit's team, so callers speak before they clear
    // selectedUnit_. With nothing selected it stays silent, though the random number is drawn all
    // the same.
    void Speak(int line) const
    {
        Unit* sel = Selected();
        const int variant = int(GetRandomStream(0).Next() & 7u);
        if (sel)
            g_.sound_->PlaySpeech(line + variant, sel->GetTeamKind());
    }
    bool Pressing() const { return s_.buttonDown && !s_.buttonWasDown; }
    void Inspect(Unit& unit);
    void StartDrag();
    void ActOnChoice(MoveChoice choice);
    bool OfferMoveChoices(Unit& pressed);
    void SelectUnit(Unit& unit);
    void TapSelected(Unit& selected);
    void OpenPopupAt(const Vec3& world, std::initializer_list<MoveChoice> choices);
    void Press();
    bool Tap();
    bool PlanRoute();
    void DropStructures();
    void ShowMoveMarker(HexCoord hex);

    Game& g_;
    TurnInputState& s_;
};

// ---- Support operations ------------------------------------------------------------------------

Unit* Game::GetPressedUnit()
{
    if (!teams_)
        return nullptr;
    TurnInputState& s = turnInput_;
    // A node hit by the pointer wins over the hover hex, so a model that leans over another hex is
    // still found. pickedByNode keeps which way it was, and TapSelected reads it.
    Unit* unit = s.pickedNode ? teams_->FindUnitByNode(s.pickedNode) : nullptr;
    if (unit) {
        s.pickedByNode = 1;
    } else {
        s.pickedByNode = 0;
        unit = IsValidHex(s.hoverHex) ? teams_->FindUnitAt(s.hoverHex) : nullptr;
        if (!unit || unit->GetState() == UNIT_DEAD)
            return nullptr;
    }
    // Cargo answers as its carrier. Two steps cover a unit inside a carrier that is itself being
    // carried.
    for (int level = 0; level < 2; ++level)
        if (Unit* carrier = unit->GetCarrier())
            unit = carrier;
    return unit;
}

Structure* Game::GetPressedStructure()
{
    StructureManager* m = level_ ? level_->GetStructureManager() : nullptr;
    if (!m)
        return nullptr;
    Structure* s = turnInput_.pickedNode ? m->FindByNode(turnInput_.pickedNode) : nullptr;
    return s ? s : (IsValidHex(turnInput_.hoverHex) ? m->FindAt(turnInput_.hoverHex) : nullptr);
}

// Tells whether the hover hex can end a route for unit, and writes it to out only then. An empty
// hex needs just one of kRouteEndFlags. On an occupied one, an airborne and a ground unit may
// share the hex, two airborne ones may not, and two ground ones only when the occupant is an empty
// carrier for the newcomer.
int Game::GetRouteTarget(HexCoord& out, const Unit* unit)
{
    const HexCoord hex = turnInput_.hoverHex;
    if (!level_ || !teams_ || !IsValidHex(hex))
        return 0;
    if (!(level_->GetHexGrid().GetOverlayFlags(hex) & kRouteEndFlags))
        return 0;
    if (const Unit* occupant = teams_->FindUnitAt(hex)) {
        if (!unit)
            return 0;
        const bool a = occupant->IsAirborne(), b = unit->IsAirborne();
        if (a && b)
            return 0;
        if (a == b) {
            // Both on the ground: only a carrier with room for the unit.
            if (!occupant->CanCarryType(unit->GetType()) || occupant->GetCargo() ||
                AirborneOtherOnHex(*teams_, *occupant))
                return 0;
        }
    }
    out = hex;
    return 1;
}

// In pass-and-play and skirmish, two different teams are foes. In other modes only the human side
// against the rest counts, so two teams that are both not human are no enemies. A missing team is
// nobody's enemy.
int Game::AreEnemies(const Team* a, const Team* b) const
{
    if (!a || !b || a == b)
        return 0;
    if (mode_ == GAME_MODE_PASS_AND_PLAY || mode_ == GAME_MODE_SKIRMISH)
        return 1;
    return (a->GetSide() == TEAM_SIDE_HUMAN) != (b->GetSide() == TEAM_SIDE_HUMAN) ? 1 : 0;
}

void Game::ClearOverlays()
{
    if (!level_)
        return;
    level_->GetHexGrid().ClearOverlayFlags(0xFFFF);
    if (teams_)
        teams_->ClearOddsDisplay();
    if (StructureManager* m = level_->GetStructureManager())
        m->ClearSelection();
}

// Clears what is shown and keeps the ids. Run it before changing an id, since the highlight is
// taken from the units that the ids name at that moment.
void Game::ClearSelectionDisplay()
{
    ClearOverlays();
    if (teams_) {
        for (int id : {selectedUnit_, pressedUnit_, inspectedUnit_})
            if (Unit* u = id ? teams_->FindUnitById(id) : nullptr)
                static_cast<UnitBase*>(u)->SetHighlight(0);
    }
    unitInfoPanel_->SetUnit(nullptr);
}

void Game::ClearSelection()
{
    ClearSelectionDisplay();
    if (level_)
        level_->GetHexGrid().ClearStepMarks();
    selectedUnit_ = pressedUnit_ = inspectedUnit_ = 0;
}

void Game::ClearOverlaysAndMarks()
{
    if (!level_)
        return;
    level_->GetHexGrid().ClearStepMarks();
    ClearOverlays();
}

// ---- Map input ---------------------------------------------------------------------------------

void TurnInputPass::Inspect(Unit& unit)
{
    // The old highlights go first, while the ids still name their units. Inspecting then ends the
    // selection: afterwards inspectedUnit_ is set, and selectedUnit_ and pressedUnit_ are 0.
    g_.ClearSelectionDisplay();
    g_.inspectedUnit_ = unit.GetId();
    SetHighlight(&unit, 1);
    Grid().MarkStrikeReach(unit);
    g_.selectedUnit_ = g_.pressedUnit_ = 0;
    SetPanel(&unit);
}

void TurnInputPass::StartDrag()
{
    s_.dragging = true;
    s_.anchorX = s_.pressX;
    s_.anchorY = s_.pressY;
    g_.cameraController_->Pan(Vec3(), false);
    s_.dragPlaneHeight = s_.pickPoint.y;
    // A drag takes back what the press showed.
    if (Unit* inspected = Inspected()) {
        SetHighlight(inspected, 0);
        g_.inspectedUnit_ = 0;
        Grid().ClearStepMarks();
        g_.ClearOverlays();
        SetPanel(nullptr);
    }
    Unit* sel = Selected();
    Unit* pressed = Pressed();
    Unit* under = g_.GetPressedUnit();
    if (under && under != sel && under != pressed)
        SetHighlight(under, 0);
    if (pressed)
        SetHighlight(pressed, pressed == sel ? 2 : 0);
    Grid().ClearOverlayFlags(HEX_OVERLAY_ROUTE);
    if (Structure* st = FindStructure(g_.selectedStructure_))
        st->SetHighlight(0);
    // A long press may have replaced the movement ranges with an attack range (see OrderInput), so
    // the selected unit's own ranges are marked again.
    if (s_.holdTime >= kLongPressSeconds) {
        g_.ClearOverlays();
        SetHighlight(pressed, 0);
        if (sel) {
            SetHighlight(sel, 2);
            Grid().MarkUnitRanges(*sel, true);
        }
    }
    s_.pickedNode = nullptr;
}

void TurnInputPass::MapInput()
{
    // Returning here leaves the button flags, the picked node and the hover hex as the last full
    // pass set them.
    if (PopupOpen() || g_.paused_ || !g_.level_ || !g_.teams_)
        return;
    InputDevice* input = g_.Input();
    const bool down = input && input->ReadKey(kPointerKey).down;
    const CameraMode mode = g_.cameraController_->GetMode();
    if (mode != CAMERA_MODE_MOVE_TO && mode != CAMERA_MODE_NONE)
        return;
    // The pair gives the edges: up before and down now is a press, down before and up now a
    // release.
    s_.buttonWasDown = s_.buttonDown;
    s_.buttonDown = down;
    // Units that died or went since the last pass are let go.
    if (!Selected())
        g_.selectedUnit_ = 0;
    if (!Pressed())
        g_.pressedUnit_ = 0;
    if (!Inspected())
        g_.inspectedUnit_ = 0;

    if (g_.engine_) {
        const int wheel = g_.engine_->TakeWheelDelta();
        if (wheel)
            g_.cameraController_->SetZoom(g_.cameraController_->GetZoom() - 2.0f * float(wheel));
    }

    // A release leaves before any picking, so the order pass works with the node and hex of the
    // last pass in which the button was down. dragJustEnded stays set until the next press and
    // keeps the release of a drag from counting as a tap.
    if (!s_.buttonDown) {
        if (s_.dragging) {
            g_.cameraController_->Pan(Vec3(), true);
            s_.dragging = false;
            s_.dragJustEnded = true;
        }
        return;
    }

    s_.dragJustEnded = false;
    const MousePoint at = input->GetMousePosition(0);
    if (!s_.buttonWasDown) {
        s_.pressX = at.x;
        s_.pressY = at.y;
    }
    if (!s_.dragging && s_.buttonWasDown) {
        const float dx = float(at.x - s_.pressX), dy = float(at.y - s_.pressY);
        if (dx * dx + dy * dy > kDragThreshold * kDragThreshold)
            StartDrag();
    }
    s_.pointerX = at.x;
    s_.pointerY = at.y;
    s_.pickedNode = nullptr;

    Camera* camera = g_.camera_.get();
    PickResult result;
    Vec3 point;
    int hit = 0;
    if (camera && g_.world_) {
        // The flag is off just for the pick and is set again whatever the result, so no return may
        // come between the two calls.
        g_.level_->SetTreeTopsFlag(false);
        hit = camera->PickAtScreen(nullptr, at.x, at.y, result, point, g_.world_);
        g_.level_->SetTreeTopsFlag(true);
    }
    if (hit && s_.dragging) {
        // The drag slides the map on the level plane through the point first pressed.
        FrustumPlane plane;
        plane.Set(Vec3(0.0f, 1.0f, 0.0f), s_.dragPlaneHeight);
        Ray from, to;
        // Both rays use the present camera and the first one starts at the fixed anchor, so delta
        // is the whole offset since the press and not the step since the last pass. If either ray
        // misses the plane within 10000 units, no pan is made in this pass.
        camera->ScreenToRay(from, s_.anchorX, s_.anchorY);
        camera->ScreenToRay(to, at.x, at.y);
        Vec3 a, b;
        if (IntersectSegmentPlane(from.origin, from.origin + from.direction * 10000.0f, plane, a) &&
            IntersectSegmentPlane(to.origin, to.origin + to.direction * 10000.0f, plane, b)) {
            Vec3 delta = b - a;
            delta.y = 0.0f;
            g_.cameraController_->Pan(delta, false);
        }
        return;
    }
    Unit* pickedUnit = nullptr;
    Structure* pickedStructure = nullptr;
    if (hit) {
        s_.pickedNode = result.node;
        s_.pickPoint = point;
        pickedUnit = g_.teams_->FindUnitByNode(result.node);
        // A hit on a model gives the hex its unit or structure stands on, not the hex behind the
        // point that was hit. Only when neither owns the node does the point itself decide,
        // further down.
        if (pickedUnit)
            s_.hoverHex = pickedUnit->GetHex();
        else if (StructureManager* m = Structures()) {
            pickedStructure = m->FindByNode(result.node);
            if (pickedStructure)
                s_.hoverHex = pickedStructure->GetHex();
        }
    }
    if (s_.dragging)
        return;
    // On the pass of a press, the order pass is blocked until one of the cases below lets it
    // through; on later passes with the button held it is free. A press on an invalid hex thus
    // stays blocked.
    s_.orderPressBlocked = !s_.buttonWasDown;
    if (hit && !pickedUnit && !pickedStructure)
        s_.hoverHex = Grid().PickNearestHex(point);
    if (!Pressing() || !IsValidHex(s_.hoverHex))
        return;
    const HexCoord hex = s_.hoverHex;
    HelpIcons* icons = g_.level_->GetHelpIcons();
    if ((Flags(hex) & HEX_OVERLAY_MOVE) || (icons && icons->HasIconAt(hex))) {
        s_.orderPressBlocked = false;
        return;
    }
    Team* current = Current();
    Unit* unit = g_.teams_->FindUnitAt(hex);
    if (unit && unit->GetState() != UNIT_DEAD) {
        s_.orderPressBlocked = false;
        const bool enemy = g_.AreEnemies(unit->GetTeam(), current) != 0;
        Unit* sel = Selected();
        // An enemy without shown odds is no target for the selected unit, so the press is held
        // back, unless an aircraft on the same hex can be attacked. If it is still blocked, the
        // enemy is inspected instead, which ends the selection.
        if (sel && sel != unit && enemy && !unit->GetShowOdds()) {
            s_.orderPressBlocked = true;
            if (Unit* air = g_.teams_->FindAirUnitAt(hex); air && sel->CanAttackTarget(air))
                s_.orderPressBlocked = false;
            if (s_.orderPressBlocked && !Inspected() && !g_.teams_->IsActionInProgress()) {
                Inspect(*unit);
                s_.orderPressBlocked = false;
            }
        }
        // Selected() is asked again because Inspect above may have cleared it. With nothing
        // selected an enemy can only be inspected, but an aircraft on the hex that is not an enemy
        // takes precedence and lets the press through.
        if (!Selected() && enemy) {
            Unit* air = g_.teams_->FindAirUnitAt(hex);
            if (!(air && !g_.AreEnemies(air->GetTeam(), current))) {
                s_.orderPressBlocked = true;
                if (!Inspected() && !g_.teams_->IsActionInProgress()) {
                    Inspect(*unit);
                    s_.orderPressBlocked = false;
                }
            }
        }
    } else if (Structure* st = Structures() ? Structures()->FindAt(hex) : nullptr) {
        s_.orderPressBlocked = false;
        Unit* sel = Selected();
        const bool ownQuiet = st->GetTeam() == CurrentKind() && st->GetCapturingTeam() == 0;
        if (sel && sel->GetType() == UT_ENGINEER && !ownQuiet && !st->IsSelected() &&
            st->GetType() != STRUCTURE_BUILD_PAD)
            s_.orderPressBlocked = true;
    } else if (Grid().GetCell(hex)->objectKind == CELL_OBJECT_STRUCTURE) {
        s_.orderPressBlocked = false;
    }
}

// ---- Order input -------------------------------------------------------------------------------

void TurnInputPass::OpenPopupAt(const Vec3& world, std::initializer_list<MoveChoice> choices)
{
    const ScreenEntryPoints& screens = GetScreenEntryPoints();
    int x = s_.pointerX, y = s_.pointerY;
    if (Camera* camera = g_.camera_.get(); camera && !camera->WorldToScreen(world, x, y)) {
        x = s_.pointerX;
        y = s_.pointerY;
    }
    if (screens.showMoveChoices)
        screens.showMoveChoices(x, y + kPopupDrop);
    int added = 0;
    for (MoveChoice c : choices)
        if (added++ < 4 && screens.addMoveChoice)
            screens.addMoveChoice(c);
}

// The order counts: the display is cleared while the old id still stands, ranges are marked after
// the overlays are wiped, and Speak needs the new id in place.
void TurnInputPass::SelectUnit(Unit& unit)
{
    g_.ClearSelectionDisplay();
    g_.selectedUnit_ = unit.GetId();
    SetHighlight(&unit, 2);
    unit.SetAirborne(1);
    Grid().MarkUnitRanges(unit, true);
    if (Team* team = Current())
        team->SetViewHex(unit.GetHex().column, unit.GetHex().row);
    SetPanel(&unit);
    Speak(kSelectLine);
}

// A second tap on the selected unit drops the selection. If it is airborne and the tap met the hex
// and not a model, the flags of that hex come first: landing brings it down, unloading queues a
// cargo action with id 0. The flags are read before ClearSelectionDisplay, which wipes them.
void TurnInputPass::TapSelected(Unit& selected)
{
    SetPanel(nullptr);
    if (selected.IsAirborne() && !s_.pickedByNode) {
        const uint16_t flags = Flags(s_.hoverHex);
        if (flags & HEX_OVERLAY_LANDING) {
            selected.SetAirborne(0);
        } else if (flags & HEX_OVERLAY_UNLOAD) {
            selected.QueueAction(std::make_unique<LoadCargoAction>(0));
            g_.teams_->TakeUndoSnapshot(nullptr);
        }
    }
    g_.ClearSelectionDisplay();
    g_.selectedUnit_ = 0;
}

// Returns false when p offers nothing to the selected unit, and Tap then selects p instead. On
// true the choices have been offered, and both unit ids and the planned route are left standing
// for ActOnChoice.
bool TurnInputPass::OfferMoveChoices(Unit& p)
{
    Unit* sel = Selected();
    const TeamList& teams = *g_.teams_;
    const uint16_t flags = Flags(p.GetHex());
    bool carry = false;
    // Cargo needs one of the two to be able to carry the other. With one airborne and one on the
    // ground that is enough; two airborne units never combine; on the ground p must be the
    // carrier, empty and with no other aircraft on its hex.
    if (sel && (sel->CanCarryType(p.GetType()) || p.CanCarryType(sel->GetType()))) {
        if (sel->IsAirborne() != p.IsAirborne())
            carry = true;
        else if (!sel->IsAirborne())
            carry = p.CanCarryType(sel->GetType()) && !p.GetCargo() && !AirborneOtherOnHex(teams, p);
    }
    const bool reach = (flags & HEX_OVERLAY_MOVE) != 0;
    const bool pickUp = sel && sel != &p && carry && sel->CanCarryType(p.GetType()) && !sel->GetCargo() &&
                        (reach || sel->GetHex().Pack() == p.GetHex().Pack());
    bool embark = false;
    if (sel && !sel->CanCarryType(p.GetType()))
        embark = sel != &p && carry && p.CanCarryType(sel->GetType()) && !p.GetCargo() &&
                 (flags & (HEX_OVERLAY_MOVE | HEX_OVERLAY_EMBARK));
    const bool unload = sel && sel->GetCargo() && !sel->IsAircraft() && (flags & HEX_OVERLAY_UNLOAD);
    if (unload)
        s_.unloadHex = p.GetHex();
    if (!reach && !pickUp && !embark && !unload)
        return false;
    MoveChoice list[6];
    int n = 0;
    if (pickUp)
        list[n++] = MC_PICKUP;
    if (embark)
        list[n++] = MC_EMBARK;
    if (unload)
        list[n++] = MC_DISEMBARK;
    if (reach && sel && sel->IsAirborne() && !p.IsAirborne())
        list[n++] = MC_MOVEOVER;
    else if (reach && sel && !sel->IsAirborne() && p.IsAirborne())
        list[n++] = MC_MOVEUNDER;
    // Four entries fit. With embark, unload, a move entry and cancel, the select entry would be
    // the fifth, so it gives way. An empty airborne carrier and a ground unit in reach that it can
    // carry give pick up, move over, select and cancel: exactly four.
    if (!(embark && unload))
        list[n++] = MC_SELECTTAPPED;
    list[n++] = MC_CANCEL;
    const ScreenEntryPoints& screens = GetScreenEntryPoints();
    int x = s_.pointerX, y = s_.pointerY;
    if (Camera* camera = g_.camera_.get();
        camera && !camera->WorldToScreen(AsBase(&p)->GetGroundPosition(), x, y)) {
        x = s_.pointerX;
        y = s_.pointerY;
    }
    if (screens.showMoveChoices)
        screens.showMoveChoices(x, y + kPopupDrop);
    // Cancel always comes last, even if a fifth entry were ever to be offered.
    if (n > 4) {
        list[3] = MC_CANCEL;
        n = 4;
    }
    for (int i = 0; i < n; ++i)
        if (screens.addMoveChoice)
            screens.addMoveChoice(list[i]);
    return true;
}

void TurnInputPass::ActOnChoice(MoveChoice choice)
{
    Unit* sel = Selected();
    Unit* pressed = Pressed();
    TeamList& teams = *g_.teams_;
    Route& route = s_.plannedRoute;
    // Orders start where the route was planned from; a route from elsewhere is not used.
    const bool routeFits = sel && route.stepCount > 0 && route.start.Pack() == sel->GetHex().Pack();
    // The cases below use sel without a check and rely on this: with no unit, only the cancel case
    // can run.
    if (!sel && choice != MC_CANCEL)
        choice = MC_CANCEL; // the unit went while the popup was open
    switch (choice) {
    case MC_CANCEL:
        g_.ClearSelectionDisplay();
        g_.selectedUnit_ = g_.pressedUnit_ = g_.inspectedUnit_ = 0;
        break;
    case MC_MOVEOVER:
    case MC_MOVEUNDER:
    case MC_MOVEHERE:
        SetHighlight(pressed, 0);
        g_.pressedUnit_ = 0;
        if (routeFits)
            sel->QueueAction(std::make_unique<RouteMoveAction>(route));
        teams.TakeUndoSnapshot(sel);
        Speak(kOrderLine);
        g_.ClearSelectionDisplay();
        g_.selectedUnit_ = 0;
        break;
    case MC_ATTACK:
        if (pressed)
            sel->QueueAction(std::make_unique<AttackAction>(pressed->GetId(), false));
        teams.TakeUndoSnapshot(nullptr);
        Speak(kOrderLine);
        g_.ClearSelectionDisplay();
        g_.selectedUnit_ = g_.pressedUnit_ = 0;
        break;
    case MC_SELECTTAPPED:
        sel->SetAirborne(1);
        g_.ClearSelectionDisplay();
        g_.selectedUnit_ = IdOf(pressed);
        if (pressed) {
            SetHighlight(pressed, 2);
            Grid().MarkUnitRanges(*pressed, true);
            g_.cameraController_->FlyToUnit(*pressed);
        }
        break;
    case MC_PICKUP:
        teams.TakeUndoSnapshot(nullptr);
        if (routeFits) {
            Speak(kOrderLine);
            sel->QueueAction(std::make_unique<RouteMoveAction>(route));
        }
        if (pressed)
            sel->QueueAction(std::make_unique<LoadCargoAction>(pressed->GetId()));
        g_.ClearSelectionDisplay();
        g_.selectedUnit_ = g_.pressedUnit_ = 0;
        break;
    case MC_EMBARK: {
        teams.TakeUndoSnapshot(nullptr);
        // A copy, so that the planned route keeps its length. With three steps to a ground carrier
        // the unit walks two; with one step it walks none and just boards. The route to an
        // aircraft is used in full.
        Route walk = route;
        if (pressed) {
            pressed->SetAirborne(1);
            // A passenger stops beside a ground carrier and boards from there.
            if (walk.stepCount >= 1 && !pressed->IsAircraft())
                --walk.stepCount;
        }
        if (routeFits && walk.stepCount > 0) {
            Speak(kOrderLine);
            sel->QueueAction(std::make_unique<RouteMoveAction>(walk));
        }
        if (pressed)
            sel->QueueAction(std::make_unique<BoardAction>(pressed->GetId()));
        g_.ClearSelectionDisplay();
        g_.selectedUnit_ = g_.pressedUnit_ = 0;
        break;
    }
    case MC_DISEMBARK:
        teams.TakeUndoSnapshot(nullptr);
        Speak(kOrderLine);
        if (IsValidHex(s_.unloadHex))
            sel->QueueAction(std::make_unique<UnloadCargoAction>(s_.unloadHex));
        g_.ClearSelectionDisplay();
        g_.selectedUnit_ = g_.pressedUnit_ = 0;
        break;
    default:
        break;
    }
}

void TurnInputPass::DropStructures()
{
    if (Structure* shop = FindStructure(g_.shopStructure_))
        shop->SetHighlight(0);
    if (Structure* st = FindStructure(g_.selectedStructure_))
        st->SetHighlight(0);
    g_.shopStructure_ = g_.selectedStructure_ = 0;
}

// Decides what a press takes hold of. An own structure counts when it is a producer with a free
// pad, which is stored in buildPad_, or when it is being captured; a build pad stands for its
// parent. A structure that counts keeps the press from any unit there; otherwise the unit is
// considered.
void TurnInputPass::Press()
{
    Structure* s = g_.GetPressedStructure();
    Unit* u = g_.GetPressedUnit();
    g_.buildPad_ = 0;
    bool counts = false;
    if (s && s->GetTeam() == CurrentKind()) {
        if (s->GetType() == STRUCTURE_BUILD_PAD) {
            Structure* parent = s->GetParent();
            if (!Selected() && s->IsHexFree() && parent && parent->IsProducer()) {
                g_.buildPad_ = StructureId(s);
                s = parent;
                counts = true;
            }
        } else if (s->IsProducer()) {
            if (Structure* pad = s->FindFreePad()) {
                g_.buildPad_ = StructureId(pad);
                counts = true;
            }
        } else {
            counts = s->GetCapturingTeam() != 0;
        }
        if (counts) {
            if (Structure* old = FindStructure(g_.selectedStructure_))
                old->SetHighlight(0);
            g_.selectedStructure_ = StructureId(s);
            if (Structure* shop = FindStructure(g_.shopStructure_); shop && shop != s) {
                shop->SetHighlight(0);
                g_.shopStructure_ = 0;
            }
            s->SetHighlight(1);
        }
    } else if (s) {
        g_.selectedStructure_ = u ? 0 : StructureId(s);
    }
    if (!counts && u) {
        DropStructures();
        if (u->GetTeam() == Current()) {
            // A landed aircraft is not taken while another aircraft is on the same hex, and
            // pressedUnit_ is left as it was.
            const bool landedUnderAir = u->IsAircraft() && !u->IsAirborne() && [&] {
                const Unit* air = g_.teams_->FindAirUnitAt(u->GetHex());
                return air && air != u;
            }();
            if (!landedUnderAir) {
                g_.pressedUnit_ = u->GetId();
                SetHighlight(u, 1);
            }
        } else if (Selected()) {
            g_.pressedUnit_ = u->GetId();
        }
    }
}

// Acts on a release. True means the release is used up and OrderInput stops; false lets PlanRoute
// look at it as a possible move.
bool TurnInputPass::Tap()
{
    Unit* u = g_.GetPressedUnit();
    Structure* s = g_.GetPressedStructure();
    if (HelpIcons* icons = g_.level_->GetHelpIcons())
        if (!icons->TriggerByModel(s_.pickedNode))
            icons->TriggerAt(s_.hoverHex);
    if (Structure* st = FindStructure(g_.selectedStructure_)) {
        Structure* tapped = s && s->GetType() == STRUCTURE_BUILD_PAD && s->GetParent() ? s->GetParent() : s;
        // The shop opens only if press and release met the same own producer and a pad is still
        // free. A team with no unit slot left gets the fail sound instead, and the structure is
        // let go.
        if (st->GetTeam() == CurrentKind() && st->IsProducer() && tapped == st && st->FindFreePad() &&
            !st->IsSelected()) {
            g_.ClearSelectionDisplay();
            g_.selectedUnit_ = 0;
            g_.shopStructure_ = StructureId(st);
            st->SetHighlight(2);
            if (Current() && Current()->FindFreeUnitSlot() >= 0) {
                g_.SetGameState(STATE_UNIT_SHOP);
                return true;
            }
            g_.sound_->PlayUiSound(kFailSound);
            DropStructures();
        } else if (tapped == st && st->IsSelected() && Selected() && Selected()->GetType() == UT_ENGINEER) {
            g_.teams_->TakeUndoSnapshot(nullptr);
            g_.shopStructure_ = StructureId(st);
            Selected()->QueueAction(std::make_unique<CaptureStructureAction>(st));
            g_.ClearSelectionDisplay();
            g_.shopStructure_ = 0;
            return true;
        } else {
            DropStructures();
        }
        return false;
    }
    Unit* sel = Selected();
    // A press that took no unit can still end on an empty carrier; taking it as pressed here lets
    // the checks below treat it like any other.
    if (!Pressed() && sel && u && u->CanCarryType(sel->GetType()) && !u->GetCargo() &&
        !AirborneOtherOnHex(*g_.teams_, *u)) {
        g_.pressedUnit_ = u->GetId();
        SetHighlight(u, 1);
    }
    Unit* p = Pressed();
    if (p && p->GetTeam() == Current()) {
        if (p == u) {
            if (p == sel)
                TapSelected(*sel);
            else if (OfferMoveChoices(*p))
                return true;
            else
                SelectUnit(*p);
        } else if (p != sel) {
            g_.ClearSelectionDisplay();
            g_.selectedUnit_ = 0;
        }
    } else if (p && sel && p->GetShowOdds() && sel->CanAttackTarget(p)) {
        // An airborne attacker could also fly to the target's hex, so the player is asked.
        // pressedUnit_ stays set on this return because ActOnChoice takes the target from it.
        if (sel->IsAirborne() && !p->IsAirborne() && (Flags(p->GetHex()) & HEX_OVERLAY_MOVE)) {
            OpenPopupAt(AsBase(p)->GetGroundPosition(), {MC_ATTACK, MC_MOVEOVER, MC_CANCEL});
            return true;
        }
        if (sel->GetType() == UT_ENGINEER && p->GetTeamKind() == 0)
            sel->QueueAction(std::make_unique<CaptureUnitAction>(p->GetId()));
        else
            sel->QueueAction(std::make_unique<AttackAction>(p->GetId(), false));
        Speak(kOrderLine);
        SetPanel(nullptr);
        g_.ClearSelectionDisplay();
        g_.selectedUnit_ = 0;
        g_.teams_->TakeUndoSnapshot(nullptr);
    }
    g_.pressedUnit_ = 0;
    return false;
}

void TurnInputPass::ShowMoveMarker(HexCoord hex)
{
    SceneNode* marker = g_.moveMarker_;
    if (!marker || !g_.world_)
        return;
    if (marker->controller)
        marker->controller->RestartClock();
    AttachChild(g_.world_, marker);
    const Vec3 p = Grid().HexToWorldOnSurface(hex);
    marker->local = IdentityMatrix();
    marker->local.SetTranslation(p.x, p.y, p.z);
    UpdateWorldFromParent(marker);
}

// Plans on the press and orders on the release, with plannedRoute carrying the result between the
// two passes. Both steps test the hover hex afresh with GetRouteTarget.
bool TurnInputPass::PlanRoute()
{
    Route& route = s_.plannedRoute;
    Unit* sel = Selected();
    if (Pressing()) {
        // Emptied first, so that a press without a reachable target leaves no earlier route to be
        // followed on release.
        route.stepCount = 0;
        HexCoord target;
        Grid().ClearOverlayFlags(HEX_OVERLAY_ROUTE);
        if (sel && g_.GetRouteTarget(target, sel)) {
            if (Grid().FindRoute(sel->GetHex(), target, route, sel->GetType(), 2, false))
                Grid().MarkRoute(route);
            else
                route.stepCount = 0;
        }
        Unit* pressed = Pressed();
        Unit* under = g_.GetPressedUnit();
        if (pressed && pressed != under && (pressed->GetShowOdds() || HighlightOf(pressed) == 1)) {
            g_.pressedUnit_ = 0;
            g_.ClearOverlaysAndMarks();
            SetPanel(nullptr);
            g_.ClearSelectionDisplay();
            g_.selectedUnit_ = g_.pressedUnit_ = 0;
        }
        if (Structure* st = FindStructure(g_.selectedStructure_); st && st->GetHighlight() == 1) {
            Structure* now = g_.GetPressedStructure();
            // The pad is traded for its parent, as selectedStructure_ holds the producer; without
            // this, a press on a pad would drop the structure that Press has just taken.
            if (now && now->GetType() == STRUCTURE_BUILD_PAD && now->GetParent())
                now = now->GetParent();
            if (now != st) {
                st->SetHighlight(0);
                g_.selectedStructure_ = 0;
            }
        }
        return true;
    }
    const bool tap = !s_.buttonDown && s_.buttonWasDown;
    HexCoord target;
    if (tap && sel && !s_.dragJustEnded && g_.GetRouteTarget(target, sel)) {
        // Tap may have selected another unit a moment ago; a route that starts on a different hex
        // is then not followed.
        const bool fromHere = route.start.Pack() == sel->GetHex().Pack();
        if (Flags(target) & HEX_OVERLAY_UNLOAD) {
            s_.unloadHex = target;
            // Without a route, unloading is the only order possible and is given at once. With
            // one, unloading and moving are both open and the popup asks; returning there keeps
            // the route for the answer.
            if (route.stepCount == 0) {
                sel->QueueAction(std::make_unique<UnloadCargoAction>(s_.unloadHex));
                g_.teams_->TakeUndoSnapshot(nullptr);
                g_.ClearSelectionDisplay();
                g_.selectedUnit_ = g_.pressedUnit_ = 0;
                return true;
            }
            OpenPopupAt(Grid().HexToWorldOnSurface(target), {MC_DISEMBARK, MC_MOVEHERE, MC_CANCEL});
            return true;
        }
        if (route.stepCount >= 1 && fromHere) {
            Speak(kOrderLine);
            g_.teams_->TakeUndoSnapshot(sel);
            sel->QueueAction(std::make_unique<RouteMoveAction>(route));
            g_.ClearSelectionDisplay();
            g_.selectedUnit_ = 0;
            ShowMoveMarker(target);
        }
    }
    if (tap) {
        route.stepCount = 0;
        Grid().ClearOverlayFlags(HEX_OVERLAY_ROUTE);
    }
    return false;
}

void TurnInputPass::OrderInput()
{
    if (g_.paused_ || !g_.level_ || !g_.teams_)
        return;
    // Inspection lasts only while the button is held. The condition tests the id, and SetHighlight
    // accepts the null of a unit that is gone.
    if (Unit* inspected = FindUnit(g_.inspectedUnit_); g_.inspectedUnit_ && !s_.buttonDown) {
        SetPanel(nullptr);
        SetHighlight(inspected, 0);
        Grid().ClearStepMarks();
        g_.ClearOverlays();
        g_.inspectedUnit_ = 0;
    }
    if (s_.dragging || s_.orderPressBlocked || g_.teams_->IsActionInProgress() ||
        g_.level_->AreStructuresBusy())
        return;
    if (PopupOpen()) {
        const ScreenEntryPoints& screens = GetScreenEntryPoints();
        // MC_NONE means no answer yet, and nothing further down runs while the popup is open. An
        // answer is read before the popup closes and acted on after.
        const MoveChoice choice = screens.getMoveChoice ? screens.getMoveChoice() : MC_NONE;
        if (choice != MC_NONE) {
            if (screens.closeMoveChoices)
                screens.closeMoveChoices();
            ActOnChoice(choice);
        }
        return;
    }
    if (s_.buttonDown) {
        const float before = s_.holdTime;
        s_.holdTime += g_.FrameSeconds();
        Unit* pressed = Pressed();
        // Tests for the crossing of the limit, so the attack range appears once per hold and not
        // in each later pass. It replaces the shown overlays; for a unit of another team they are
        // just cleared.
        if (before < kLongPressSeconds && s_.holdTime >= kLongPressSeconds && !Inspected() && pressed &&
            pressed->CanAttackNow()) {
            Grid().ClearStepMarks();
            g_.ClearOverlays();
            if (pressed->GetTeam() == Current())
                Grid().MarkAttackRange(*pressed, false, false);
        }
    } else {
        s_.holdTime = 0.0f;
    }
    // Press runs before PlanRoute because the latter compares the pressed unit and structure with
    // what is under the pointer. A Tap that returns true skips PlanRoute, which keeps plannedRoute
    // for an open popup.
    if (Pressing())
        Press();
    else if (!s_.buttonDown && s_.buttonWasDown && !s_.dragJustEnded && Tap())
        return;
    PlanRoute();
}

void HandleMapInput(Game& game)
{
    TurnInputPass(game).MapInput();
}

void HandleOrderInput(Game& game)
{
    TurnInputPass(game).OrderInput();
}
