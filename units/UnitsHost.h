// What the units call of the game flow that the battle's hosts (Team::GetHosts: game mode and
// state, profile flags, achievements, scenes, camera flight) do not already answer: the unit id
// serial, fast-forward, difficulty and the profile's kill counts, the battle zoom, the sound
// manager, the unit info panel, and what the overhead display draws with (target, camera, font,
// UI atlas, frame timer).
//
// One host serves the whole process; the game flow installs its own (InstallUnitsHost) before
// any battle runs. Until then, and in tests that install nothing, the default answers
// neutrally: no fast-forward, easy difficulty, no sounds, no zoom, nothing to draw on, and its
// unit id serial counts from 2 without ever repeating, on any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/MathTypes.h"

class Camera;
class Font;
class FrameTimer;
class ProjectileManager;
class RenderTarget;
class Unit;

// A looping sound's handle; 0 = none.
using UnitSoundHandle = int32_t;

class UnitsHost
{
public:
    UnitsHost() = default;
    virtual ~UnitsHost() = default;
    UnitsHost(const UnitsHost&) = delete;
    UnitsHost& operator=(const UnitsHost&) = delete;

    // ---- Game ----------------------------------------------------------------------------------
    // The next serial unit id; called from the main thread and the planning thread. The serial
    // starts at 1 and is raised before it is read, so the first id is 2.
    virtual int NextUnitId();
    // Raises the serial so that no later id is at or below the given one (after a restore).
    virtual void RaiseUnitIdAbove(int id);
    virtual bool IsFastForward() const { return false; }
    // The battle's projectiles; the default host owns one manager for the process.
    virtual ProjectileManager* GetProjectiles() const;

    // ---- Profile -------------------------------------------------------------------------------
    // 0 easy .. 3 silly.
    virtual int GetDifficulty() const { return 0; }
    virtual void AddKill() {}
    virtual int GetKills() const { return 0; }
    virtual void AddSniperKill() {}
    virtual int GetSniperKills() const { return 0; }

    // ---- Camera --------------------------------------------------------------------------------
    virtual void StartBattleZoom(Unit& attacker, Unit& target)
    {
        (void)attacker;
        (void)target;
    }
    virtual void EndBattleZoom() {}
    virtual bool IsBattleZoomActive() const { return false; }

    // ---- Sound manager -------------------------------------------------------------------------
    // A LEVEL sound by number; the handle of a looped one (0 when none plays).
    virtual UnitSoundHandle PlayLevelSound(int id, bool loop)
    {
        (void)id;
        (void)loop;
        return 0;
    }
    // A speech line by number for a team kind's side.
    virtual void PlaySpeech(int id, int teamKind)
    {
        (void)id;
        (void)teamKind;
    }
    virtual void StopSound(UnitSoundHandle handle) { (void)handle; }
    virtual void FadeOutSound(UnitSoundHandle handle, float seconds)
    {
        (void)handle;
        (void)seconds;
    }

    // ---- Unit info panel -----------------------------------------------------------------------
    // The unit is going away: a panel that shows it shows nothing.
    virtual void ForgetUnit(const Unit& unit) { (void)unit; }

    // ---- Overhead display ----------------------------------------------------------------------
    // What the display is drawn on and projected through; null: nothing is drawn.
    virtual RenderTarget* GetHudTarget() const { return nullptr; }
    virtual Camera* GetCamera() const { return nullptr; }
    virtual Font* GetHudFont() const { return nullptr; }
    // The UI atlas picture "GUI/ingameUi" (row 120 holds the stars and the supply icons); 0:
    // none.
    virtual int GetHudAtlas() const { return 0; }
    // The frame clock the rigs, shakes and pulses age by; null: frames take no time.
    virtual const FrameTimer* GetFrameTimer() const { return nullptr; }

private:
    std::atomic<int> unitIdSerial_{1};
};

// The installed host, or the process-wide default while none is.
UnitsHost& GetUnitsHost();
// Installs a host (not owned; it must outlive its use); null restores the default. Not while a
// battle runs.
void InstallUnitsHost(UnitsHost* host);
