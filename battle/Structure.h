// The fixed buildings of a map: producers where units are bought, the HQ, repair stations,
// refineries, radio stations, silos, supply sheds and the build pads where bought units appear.
//
// A structure is logic first: owner, capture progress, footprint, pads, the pop, flash and
// fireworks timers. Its model, tints, effects and capture marker go through the manager's
// StructureSceneHost; without a scene every visual call does nothing, so the logic runs
// headless. The visual values (placement, pop scale, flash and pulse colours, marker transform)
// are computed here and handed to the host, so they are the same with and without a scene.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "battle/BattleHosts.h"
#include "battle/HexCell.h"
#include "battle/HexCoord.h"
#include "battle/UnitType.h"
#include "core/Colour.h"
#include "core/MathTypes.h"

class AiView;
class FrameTimer;
class HexGrid;
class RenderItems;
class SceneNode;
class StructureManager;
class Unit;

enum StructureType : int32_t
{
    STRUCTURE_NONE = 0,
    // 1 is the build pad (STRUCTURE_BUILD_PAD, shared with the map cells).
    STRUCTURE_FACTORY = 2,
    STRUCTURE_AIRPORT = 3,
    STRUCTURE_DOCKYARD = 4,
    STRUCTURE_BARRACKS = 5,
    STRUCTURE_HQ = 6,
    STRUCTURE_REPAIR = 7,
    STRUCTURE_REFINERY = 8,
    STRUCTURE_RADIO = 9,
    STRUCTURE_SILO = 10,
    STRUCTURE_SUPPLY_SHED = 11,
};

inline constexpr int STRUCTURE_TYPE_SLOTS = 12; // index by type, 0 unused
inline constexpr int STRUCTURE_PAD_SLOTS = 6;

enum StructureState : int32_t
{
    STRUCTURE_IDLE = 0,
    STRUCTURE_CAPTURED = 1, // the pop after a capture
    STRUCTURE_FIREWORKS = 2,
};

// Fixed-step length and the timers' lengths, in seconds.
inline constexpr float STRUCTURE_STEP = 0.02f;
inline constexpr float STRUCTURE_POP_TIME = 0.2f;
inline constexpr float STRUCTURE_FLASH_TIME = 1.0f;

// "Structures/Factory/Factory" and the rest, by type 1..11; empty otherwise.
std::string_view GetStructureModelName(int type);
inline constexpr bool IsProducerType(int type)
{
    return type >= STRUCTURE_FACTORY && type <= STRUCTURE_BARRACKS;
}
inline constexpr bool IsThreeHexStructureType(int type)
{
    return (type >= STRUCTURE_FACTORY && type <= STRUCTURE_HQ) || type == STRUCTURE_SILO;
}

// ---- The visual values, as pure functions -------------------------------------------------------
// The model's place: 1-hex types at the hex's point at its level; 3-hex types in the middle
// of their hexes (oriented: x - 0.2, z - 0.6, turned 60 degrees about Y; else x + 0.4,
// z - 0.5).
Matrix4 StructurePlacement(const Vec3& hexPoint, int type, bool oriented);
// The pop's scale factor a = pop timer / 0.2 + 1 (the model is scaled by a, 3a, a).
float StructurePopScale(float popTimer);
// True while the flash shows (0.35 < timer <= 0.65), with its colour: the team colour mixed
// towards white whose alpha is 255 - truncate(u x 255), at u = ((timer - 0.35) / 0.3)^3.
bool StructureFlashColour(ArgbColour teamColour, float flashTimer, ArgbColour& out);
// The selection and highlight pulse colours at pulse p (0..1) and its period: selected (team
// colour to opaque black, 1.0 s), highlight 1 (black, 1.0 s), highlight 2 (white to team colour,
// 0.25 s). False when neither applies.
bool StructurePulseKeys(ArgbColour teamColour, bool selected, int highlight, ArgbColour& from, ArgbColour& to,
                        float& period);
// The capture marker: scaled by 5 - ease, turned 30 degrees per second about Y, at the model's
// position + (0, 1.3, 0).
Matrix4 CaptureMarkerMatrix(const Vec3& modelPosition, float ease, float seconds);

class Structure
{
public:
    // A structure of the type at its hex for its owner; the model is cloned and placed when the
    // manager's scene has one.
    Structure(StructureManager& manager, int type, HexCoord hex, int owner, bool oriented);
    virtual ~Structure();
    Structure(const Structure&) = delete;
    Structure& operator=(const Structure&) = delete;

    // Frees the model, its effects and the owned materials. Safe to call again.
    virtual void Destroy();
    virtual bool OccupiesHex(HexCoord hex) const;
    virtual int GetType() const { return type_; }
    // Spawns a unit of the type on pad slot 0's hex for the owner; the unit id, or 0 (no pad,
    // no owning team, not a producer, the spawn refused).
    virtual int ProduceUnit(UnitType type);
    // The extra hexes of a 3-hex structure become structure cells of its type.
    virtual void MarkCells(HexGrid& grid) const;
    virtual std::string_view GetMaterialName() const;

    HexCoord GetHex() const { return hex_; }
    int GetTeam() const { return owner_; }
    int GetCapturingTeam() const { return capturingTeam_; }
    float GetCapturePoints() const { return capturePoints_; }
    Structure* GetParent() const { return parent_; }
    bool IsOriented() const { return oriented_; }
    Structure* GetFirstPad() const { return pads_[0]; }
    Structure* GetPad(int slot) const
    {
        return slot >= 0 && slot < STRUCTURE_PAD_SLOTS ? pads_[slot] : nullptr;
    }
    // Links a pad into the first empty pad slot; false (not linked) when all six are taken.
    bool AddPad(Structure* pad);
    bool IsProducer() const { return IsProducerType(type_); }
    bool IsSelected() const { return selected_; }
    // Stores the flag, except during a computer side's turn.
    void SetSelected(bool flag, Unit* unit);
    int GetHighlight() const { return highlight_; }
    void SetHighlight(int highlight) { highlight_ = highlight; }
    bool IsReservedByAi() const { return aiReserved_; }
    void ReserveForAi() { aiReserved_ = true; }
    void ClearAiReservation() { aiReserved_ = false; }
    // The names the game flow and the computer player use for the same operations.
    void SetReservedByAi() { ReserveForAi(); }
    void ClearReservedByAi() { ClearAiReservation(); }
    void SetAiScore(float score) { aiScore_ = score; }
    float GetAiScore() const { return aiScore_; }
    // No unit stands on the structure's hex (seen through the view; true without a team list).
    bool IsHexFree(const AiView* view = nullptr) const;
    // The first linked pad whose hex is free.
    Structure* FindFreePad(const AiView* view = nullptr) const;
    ScreenType GetShopScreen() const;
    ScreenType GetShopScreenType() const { return GetShopScreen(); }
    // 2.0 for producers and the HQ, 1.0 for the others.
    float GetCaptureThreshold() const;

    // Sets the owner (0..4; others are refused), the owner's tint, and the same owner on every pad.
    void SetOwner(int kind);
    void SetState(int state);
    int GetState() const { return state_; }
    void Flash() { flashTimer_ = STRUCTURE_FLASH_TIME; }
    // The income event's one-second pulse.
    void StartPulse() { Flash(); }
    float GetFlashTimer() const { return flashTimer_; }
    float GetPopTimer() const { return popTimer_; }
    float GetFireworksTimer() const { return fireworksTimer_; }
    // Not for pads.
    void StartFireworks();
    bool IsBusy() const { return flashTimer_ != 0.0f || state_ != STRUCTURE_IDLE; }
    // Fireworks clones still playing.
    int CountLiveFireworks() const { return int(fireworks_.size()); }

    // ---- Per step and per frame ----------------------------------------------------------------
    void Step();
    void UpdateVisual(const FrameTimer* clock);
    void UpdateTint(const FrameTimer* clock);
    void DrawCaptureMarker(RenderItems* items, const FrameTimer* clock);
    void SetupTints();
    void ApplyModelMaterial(int material);
    void SetSnow(bool on);
    bool ContainsNode(const SceneNode* node) const;

    // What the scene shows: the model, the local matrix last given it, the materials.
    SceneNode* GetModel() const { return model_; }
    const Matrix4& GetLocalMatrix() const { return localMatrix_; }
    const Matrix4& GetSavedMatrix() const { return savedMatrix_; }
    int GetAppliedMaterial() const { return appliedMaterial_; }
    int GetOwnerMaterial() const { return ownerMaterial_; }
    int GetFlashMaterial() const { return flashMaterial_; }
    int GetSpannerMaterial() const { return spannerMaterial_; }

    // The capture step of AddCapturePoints, for a checked team and amount.
    void AddCapture(float points, int team);
    // A saved battle's capture progress, written back as it was.
    void RestoreCapture(float points, int team)
    {
        capturePoints_ = points;
        capturingTeam_ = team;
    }

protected:
    // A pad for its parent: the parent's owner, placed at its hex, linked into the parent.
    Structure(StructureManager& manager, HexCoord hex, Structure& parent);

    StructureSceneHost& Scene() const;
    void SetLocal(const Matrix4& m);
    // Frees a material made here while the id still holds it, and forgets it.
    void ReleaseMaterial(int& material, uint32_t& serial);

    StructureManager& manager_;
    int type_ = STRUCTURE_NONE;
    HexCoord hex_;
    int owner_ = 0;
    SceneNode* model_ = nullptr;
    int flashMaterial_ = 0;
    uint32_t flashSerial_ = 0; // the host's serial of each material made here
    int ownerMaterial_ = 0;
    Structure* pads_[STRUCTURE_PAD_SLOTS] = {};
    int highlight_ = 0;
    float aiScore_ = 0.0f;
    float capturePoints_ = 0.0f;
    int capturingTeam_ = 0;
    bool selected_ = false;
    int state_ = STRUCTURE_IDLE;
    float popTimer_ = 0.0f;
    Matrix4 savedMatrix_;
    Matrix4 localMatrix_;
    int appliedMaterial_ = 0;
    float flashTimer_ = 0.0f;
    float fireworksTimer_ = 0.0f;
    int spannerMaterial_ = 0;
    uint32_t spannerSerial_ = 0;
    bool aiReserved_ = false;
    Structure* parent_ = nullptr;
    bool oriented_ = false;
    std::vector<SceneNode*> fireworks_;
};

// Adds capture points for a team (1..4): another team's points restart the count; reaching the
// threshold, or the owner's own points, completes the capture.
void AddCapturePoints(Structure& structure, float points, int team);

class BuildPadStructure : public Structure
{
public:
    BuildPadStructure(StructureManager& manager, HexCoord hex, Structure& parent)
        : Structure(manager, hex, parent)
    {
    }
};

// The 3-hex types: the own hex, the neighbour in direction 3 and the one in direction 4
// (oriented) or 2.
class WideStructure : public Structure
{
public:
    WideStructure(StructureManager& manager, int type, HexCoord hex, int owner, bool oriented)
        : Structure(manager, type, hex, owner, oriented)
    {
    }
    bool OccupiesHex(HexCoord hex) const override;
    void MarkCells(HexGrid& grid) const override;
    // The two extra hexes; false for one off the map.
    bool GetExtraHex(int which, HexCoord& out) const;
};

#define ZYFOR_STRUCTURE_CLASS(Name, Base, Type)                                                              \
    class Name : public Base                                                                                 \
    {                                                                                                        \
    public:                                                                                                  \
        Name(StructureManager& manager, HexCoord hex, int owner, bool oriented)                              \
            : Base(manager, Type, hex, owner, oriented)                                                      \
        {                                                                                                    \
        }                                                                                                    \
    };
ZYFOR_STRUCTURE_CLASS(FactoryStructure, WideStructure, STRUCTURE_FACTORY)
ZYFOR_STRUCTURE_CLASS(AirportStructure, WideStructure, STRUCTURE_AIRPORT)
ZYFOR_STRUCTURE_CLASS(DockyardStructure, WideStructure, STRUCTURE_DOCKYARD)
ZYFOR_STRUCTURE_CLASS(BarracksStructure, WideStructure, STRUCTURE_BARRACKS)
ZYFOR_STRUCTURE_CLASS(HqStructure, WideStructure, STRUCTURE_HQ)
ZYFOR_STRUCTURE_CLASS(SiloStructure, WideStructure, STRUCTURE_SILO)
ZYFOR_STRUCTURE_CLASS(RepairStructure, Structure, STRUCTURE_REPAIR)
ZYFOR_STRUCTURE_CLASS(RefineryStructure, Structure, STRUCTURE_REFINERY)
ZYFOR_STRUCTURE_CLASS(RadioStructure, Structure, STRUCTURE_RADIO)
ZYFOR_STRUCTURE_CLASS(SupplyShedStructure, Structure, STRUCTURE_SUPPLY_SHED)
#undef ZYFOR_STRUCTURE_CLASS
