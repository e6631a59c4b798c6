// Animation actions: a model's named lists of keys {frame, seconds}, read from its animation
// text, and the per-node controller that plays one action against the engine clock.
//
// An action's frame is derived on demand from the time since the action (or its current cycle)
// began; nothing is stepped per frame. The frame indexes a node's baked frame matrices or a
// skeleton's bone frames.
//
// Animation text (inside "[ANIMATION_V1]" ... "[ENDANIMATION]"):
//   [ACTION]
//   idle             the name
//   loop             "loop", "hold" or "spawn,<name of an action read earlier>"
//   0-3,0.1          frame,seconds or first-last,seconds (one key per frame)
// The list ends in reverse file order, so with duplicate names the last one in the file wins.
#pragma once

#include "core/EngineString.h"

#include <cstdint>
#include <memory>
#include <vector>

class FrameTimer;
class ScriptReader;
class SceneNode;
struct Skeleton;

struct AnimKey
{
    int32_t frame = 0;
    float seconds = 0.0f;
};

enum AnimMode : int32_t
{
    AnimModeLoop = 0,
    AnimModeHold = 1,
    AnimModeSpawn = 2
};

struct AnimAction
{
    // Keys start with room for 32 and grow by half when full.
    static constexpr int InitialKeyCapacity = 32;

    EngineString name;
    std::vector<AnimKey> keys;
    AnimAction* next = nullptr;        // link of the list
    AnimAction* spawnTarget = nullptr; // what follows in spawn mode, else null
    float cachedLength = 0.0f;         // running sum of the keys' seconds
    int32_t mode = AnimModeHold;

    AnimAction();
    int KeyCount() const { return int(keys.size()); }
    int KeyCapacity() const { return int(keys.capacity()); }
    void AppendKey(int frame, float seconds);

    // Sum of the keys' seconds. Kept up to date as keys are appended rather than filled in on
    // first read: the list is shared by every clone of a prototype, and a planning thread may
    // copy it while the main thread reads a unit's action length.
    float Length() const { return cachedLength; }
    // The frame of the first key whose running sum of seconds exceeds t; the last key's frame
    // at or past the end; 0 without keys.
    int FrameAt(float t) const;
    // Same name, keys, capacity, mode, cached length and spawn target (still pointing where the
    // source's points; CopyActionList re-points them into the copy).
    AnimAction* Copy() const;
};

// A singly linked list of actions, owned by a skeleton or a node.
struct ActionList
{
    AnimAction* first = nullptr;

    bool IsEmpty() const { return first == nullptr; }
    int Count() const;
};

// The first action in list order whose name equals the given one ignoring case.
AnimAction* FindAction(const ActionList& list, const char* name);
AnimAction* FindAction(const ActionList* list, const char* name);
// A new list with a copy of every action, in reverse order; spawn targets point into the copy.
ActionList CopyActionList(const ActionList& list);
// Frees every action and empties the list.
void FreeActionList(ActionList& list);
// A list owned by whoever holds it last (nodes and their shallow clones share one); it frees
// its actions when the last holder lets go.
std::shared_ptr<ActionList> MakeSharedActionList(ActionList list = ActionList());

// Key lines naming a frame past this are dropped: the frame remap tables are 16-bit.
constexpr int kMaxAnimFrame = 65535;
// One text yields at most this many keys in all; further key lines are dropped, so a short
// damaged text cannot ask for gigabytes.
constexpr int kMaxAnimKeysPerText = 1 << 20;

// Reads every action of the section reader into `list`, each new one at its head; returns the
// number of actions read.
int ParseAnimActions(ActionList& list, ScriptReader& section);
// The owner rule: with a skeleton the actions become its list, read only once (0 when it
// already has one); without, they go to the node's own list.
int ParseAnimActions(Skeleton* skeleton, ActionList& nodeList, ScriptReader& section);
// The same for a model's node: the skeleton of the node's mesh, else the node's own list (made
// when the node has none).
int ParseAnimActions(SceneNode* node, ScriptReader& section);
// Opens the "ANIMATION_V1" ... "ENDANIMATION" section of a whole text and reads it; 0 when
// the section is missing.
int ParseAnimText(ActionList& list, ScriptReader& text);

class AnimController
{
public:
    // A clock of null reads the engine's frame timer (0 while there is none).
    explicit AnimController(SceneNode* node = nullptr, FrameTimer* clock = nullptr);
    virtual ~AnimController() = default;

    // The frame to show now, or -1 without a current action (callers read a negative frame as
    // frame 0). Wraps, holds or chains as the mode says, setting the ended flag.
    int CurrentFrame();
    // Brings the frame up to date, then returns and clears the ended flag (0 without action).
    int TakeEnded();
    // 1 when the current action's length has passed since its start.
    int IsActionOver();
    void RestartClock();
    EngineString GetActionName() const;
    ActionList* GetActions() const { return actions_; }
    // The list PlayAction searches; when none is set, the node's own list, else for an
    // animated mesh its skeleton's, found at the first PlayAction.
    void SetActions(ActionList* actions) { actions_ = actions; }
    // The list, current action and start of another controller, with ended clear (a clone's).
    void CopyPlayState(const AnimController& source);

    SceneNode* Node() const { return node_; }
    AnimAction* Current() const { return current_; }
    float Start() const { return start_; }
    int Ended() const { return ended_; }
    // Engine clock in seconds.
    float Now() const;

private:
    friend int PlayAction(AnimController& controller, const char* name, int restart);

    SceneNode* node_ = nullptr;
    FrameTimer* clock_ = nullptr;
    ActionList* actions_ = nullptr;
    AnimAction* current_ = nullptr;
    float start_ = 0.0f;
    int ended_ = 0;
};

// 1 when an action of that name exists (it becomes current; the clock restarts when it differs
// from the current one or restart is set), else 0 with nothing changed.
int PlayAction(AnimController& controller, const char* name, int restart);
