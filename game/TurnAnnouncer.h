// The two-second turn announcement across the screen: a dark band opens across the middle, two
// thin bars slide in from the sides, a vehicle of the side whose turn it is drives across the band
// in a small scene of its own, and the turn text stands in the middle while the band is fully
// open. The blank form (comic dialogues) holds the band open without vehicle or text until it is
// stopped. Its clock runs in Draw, once per drawn frame, on the main thread.
#pragma once

#include <memory>

#include "core/EngineString.h"

class Camera;
class RenderList;
class RenderTarget;
class SceneNode;
class Team;
class Unit;

inline constexpr float ANNOUNCER_SECONDS = 2.0f;

class TurnAnnouncer
{
public:
    TurnAnnouncer();
    virtual ~TurnAnnouncer();
    TurnAnnouncer(const TurnAnnouncer&) = delete;
    TurnAnnouncer& operator=(const TurnAnnouncer&) = delete;

    // computer: 1 for a computer side's turn (the vehicle drives right to left), 0 for a human
    // side's. The side's colours are the current team's.
    virtual void Show(const EngineString& text, int computer);
    virtual void ShowBlank();
    virtual void Stop() { timeLeft_ = 0.0f; }
    virtual bool IsActive() const { return timeLeft_ != 0.0f; }
    virtual void Draw(RenderTarget& target, float deltaSeconds);
    // The end of a battle: stopped, the vehicle gone.
    virtual void Reset();

    Camera* GetCamera() const { return camera_.get(); }
    RenderList* GetRenderList() const { return list_.get(); }
    SceneNode* GetWorld() const { return world_; }
    Unit* GetUnit() const { return unit_.get(); }
    const EngineString& GetText() const { return text_; }
    float GetTimeLeft() const { return timeLeft_; }
    int GetDirection() const { return direction_; }
    // The opening of the band at progress p (0..1): 0 closed, 1 fully open.
    float Opening(float progress) const;
    // The vehicle's x at progress p.
    float VehicleX(float progress) const;
    // The text shows this frame (the band fully open, a vehicle shown).
    bool IsTextShown() const { return textShown_; }

private:
    void DropUnit();

    EngineString text_;
    float timeLeft_ = 0.0f;
    std::unique_ptr<Camera> camera_;
    std::unique_ptr<RenderList> list_;
    SceneNode* world_ = nullptr; // owned: "AnnouncerWorld"
    std::unique_ptr<Unit> unit_;
    int direction_ = 0;
    std::unique_ptr<Team> team_;
    bool textShown_ = false;
};
