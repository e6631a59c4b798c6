// Animation actions, the animation text reader and the controller.
#include "scene/Animation.h"

#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/ScriptReader.h"
#include "scene/SceneNode.h"
#include "scene/Skeleton.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

// Seconds below this (or empty) count as this: a key always takes some time, so an action with
// keys has a length above 0.
constexpr float kMinKeySeconds = 0.0001f;
// The hold mode's step back from the end, so that the last key's frame shows.
constexpr float kHoldEpsilon = 1.1920929e-7f;
// CurrentFrame wraps or chains at most this often per call. Each wrap leaves less than one
// action length, so only float rounding or a long spawn chain could go on; past the bound the
// current action's last key is shown.
constexpr int kMaxWrapsPerQuery = 64;

// Leading blanks, an optional sign and digits, saturating above kMaxAnimFrame (so "99999999999"
// is simply too large, not undefined).
int ParseFrameNumber(const std::string& text, size_t from, size_t to)
{
    size_t i = from;
    while (i < to && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < to && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long value = 0;
    for (; i < to && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The clamp to 65536 after each digit keeps the next step at 655369 or less, so a digit
        // string of any length cannot overflow a 32-bit long.
        if (value > kMaxAnimFrame)
            value = kMaxAnimFrame + 1;
    }
    return int(negative ? -value : value);
}

// strtod reads the leading number and ignores what follows it; text that is no number gives 0,
// which is raised to the minimum like any other short time.
float ParseKeySeconds(const EngineString& value)
{
    if (value.IsEmpty())
        return kMinKeySeconds;
    const std::string text = value.ToBytes();
    const double seconds = std::strtod(text.c_str(), nullptr);
    // NaN fails the comparison and is raised too.
    if (!(seconds >= double(kMinKeySeconds)))
        return kMinKeySeconds;
    return float(seconds);
}

bool IsLoopKey(const EngineString& key)
{
    return key.EqualsText("loop") != 0;
}

} // namespace

// ---- AnimAction -----------------------------------------------------------------------------

AnimAction::AnimAction()
{
    keys.reserve(InitialKeyCapacity);
}

void AnimAction::AppendKey(int frame, float seconds)
{
    // A full vector of 32 asks for 32 + 16 + 1 = 49. The + 1 makes the request grow even from a
    // capacity of 0 or 1.
    if (keys.size() == keys.capacity())
        keys.reserve(keys.capacity() + keys.capacity() / 2 + 1);
    keys.push_back(AnimKey{frame, seconds});
    // Must go with the push_back: CurrentFrame wraps by Length(), which returns this sum and never
    // adds up the keys itself.
    cachedLength += seconds;
}

int AnimAction::FrameAt(float t) const
{
    if (keys.empty())
        return 0;
    float sum = 0.0f;
    for (const AnimKey& key : keys) {
        sum += key.seconds;
        if (t < sum)
            return key.frame;
    }
    return keys.back().frame;
}

// The caller owns the result, whose next link stays null until it is put in a list.
AnimAction* AnimAction::Copy() const
{
    auto* copy = new AnimAction();
    copy->name = name;
    // Reserved apart from the assignment, because copying the keys alone need not carry over the
    // spare capacity.
    copy->keys.reserve(keys.capacity());
    copy->keys.assign(keys.begin(), keys.end());
    copy->spawnTarget = spawnTarget;
    copy->cachedLength = cachedLength;
    copy->mode = mode;
    return copy;
}

// ---- Lists ----------------------------------------------------------------------------------

int ActionList::Count() const
{
    int n = 0;
    for (const AnimAction* a = first; a; a = a->next)
        ++n;
    return n;
}

AnimAction* FindAction(const ActionList& list, const char* name)
{
    for (AnimAction* a = list.first; a; a = a->next)
        if (a->name.EqualsText(name ? name : ""))
            return a;
    return nullptr;
}

AnimAction* FindAction(const ActionList* list, const char* name)
{
    return list ? FindAction(*list, name) : nullptr;
}

ActionList CopyActionList(const ActionList& list)
{
    ActionList copy;
    // Pairs each source action with its copy. Re-pointing waits for a second pass because a target
    // read earlier in the file sits further down the list and has no copy yet when its spawner is
    // copied.
    std::vector<std::pair<const AnimAction*, AnimAction*>> made;
    for (const AnimAction* a = list.first; a; a = a->next) {
        AnimAction* c = a->Copy();
        c->next = copy.first;
        copy.first = c;
        made.emplace_back(a, c);
    }
    // A copy's spawn target must not outlive its source list: point it at the target's copy.
    for (auto& [source, c] : made) {
        if (!c->spawnTarget)
            continue;
        for (auto& [s, t] : made)
            if (s == source->spawnTarget) {
                c->spawnTarget = t;
                break;
            }
    }
    return copy;
}

void FreeActionList(ActionList& list)
{
    AnimAction* a = list.first;
    while (a) {
        // The link has to be read before the delete frees the action that holds it.
        AnimAction* next = a->next;
        delete a;
        a = next;
    }
    list.first = nullptr;
}

std::shared_ptr<ActionList> MakeSharedActionList(ActionList list)
{
    // The deleter frees the actions because ActionList has no destructor that would. The shared
    // list takes over the actions of the list passed in, so the caller must not free them as well.
    return std::shared_ptr<ActionList>(new ActionList(list), [](ActionList* l) {
        FreeActionList(*l);
        delete l;
    });
}

// ---- Text -----------------------------------------------------------------------------------

namespace {

// Reads key lines up to the next "[" line or the end; `keyBudget` is what the text may still add.
void ReadKeyLines(AnimAction& action, ScriptReader& reader, int& keyBudget)
{
    for (;;) {
        // The line is only peeked at: the cursor goes back before the "[" test, so a following
        // header is still there for FindBlock and a key line is read again by ReadKeyValue.
        const int saved = reader.Cursor();
        EngineString line = reader.ReadLine();
        if (line.IsEmpty())
            return;
        reader.SetCursor(saved);
        if (line.At(0) == u'[')
            return;
        EngineString key, value;
        if (!reader.ReadKeyValue(key, value))
            return;
        const std::string text = key.ToBytes();
        const size_t dash = text.find('-');
        int first = 0;
        int last = 0;
        if (dash != std::string::npos) {
            first = ParseFrameNumber(text, 0, dash);
            size_t digit = dash + 1;
            // Skips blanks or other characters between the dash and the number. With no digit
            // after the dash, last becomes 0, so "5-" is dropped as a reversed range while "0-"
            // gives the single frame 0.
            while (digit < text.size() && !(text[digit] >= '0' && text[digit] <= '9'))
                ++digit;
            last = ParseFrameNumber(text, digit, text.size());
        } else {
            first = last = ParseFrameNumber(text, 0, text.size());
        }
        if (first > kMaxAnimFrame || last > kMaxAnimFrame)
            continue;
        if (first > last)
            continue;
        // Both ends count: "0-3" is 4 keys.
        const int count = last - first + 1;
        // A range over the budget is dropped whole, not cut short, and a smaller one after it may
        // still fit. The budget of 1048576 keys holds 16 full ranges of 65536 frames.
        if (count > keyBudget)
            continue;
        keyBudget -= count;
        const float seconds = ParseKeySeconds(value);
        // Each frame gets the full time, so "0-3,0.1" adds 0.4 s to the action.
        for (int frame = first; frame <= last; ++frame)
            action.AppendKey(frame, seconds);
    }
}

} // namespace

int ParseAnimActions(ActionList& list, ScriptReader& reader)
{
    int read = 0;
    // One budget for all actions of this call, counted down by ReadKeyLines.
    int keyBudget = kMaxAnimKeysPerText;
    while (reader.FindBlock("ACTION", false)) {
        auto* action = new AnimAction();
        action->name = reader.ReadLine();
        action->next = list.first;
        list.first = action;
        ++read;

        EngineString key, value;
        // The action stays in the list without keys, and CurrentFrame shows frame 0 for it.
        if (!reader.ReadKeyValue(key, value))
            continue;
        // Any other word, "hold" included, leaves the constructor's hold mode, as does a spawn
        // whose target is not found. The search covers this action and those read before it, not
        // later ones.
        if (IsLoopKey(key)) {
            action->mode = AnimModeLoop;
        } else if (key.EqualsText("spawn")) {
            const std::string target = value.ToBytes();
            if (AnimAction* t = FindAction(list, target.c_str())) {
                action->mode = AnimModeSpawn;
                action->spawnTarget = t;
            }
        }
        ReadKeyLines(*action, reader, keyBudget);
    }
    return read;
}

int ParseAnimActions(Skeleton* skeleton, ActionList& nodeList, ScriptReader& section)
{
    if (!skeleton)
        return ParseAnimActions(nodeList, section);
    if (skeleton->actions)
        return 0;
    // Set before reading, so even a section without actions counts as read and the next call
    // returns 0.
    skeleton->actions = new ActionList();
    return ParseAnimActions(*skeleton->actions, section);
}

int ParseAnimActions(SceneNode* node, ScriptReader& section)
{
    if (!node)
        return 0;
    Mesh* mesh = GetNodeMesh(node);
    const SceneMeshHooks& hooks = GetSceneMeshHooks();
    Skeleton* skeleton = mesh && hooks.meshSkeleton ? hooks.meshSkeleton(mesh) : nullptr;
    if (skeleton) {
        // Only fills the reference parameter; with a skeleton present the callee does not touch
        // it.
        ActionList unused;
        return ParseAnimActions(skeleton, unused, section);
    }
    // An existing list is added to, and whoever shares it sees the new actions too.
    if (!node->actions)
        node->actions = MakeSharedActionList();
    return ParseAnimActions(*node->actions, section);
}

int ParseAnimText(ActionList& list, ScriptReader& text)
{
    std::unique_ptr<ScriptReader> section = text.SubReader(true, "ANIMATION_V1", "ENDANIMATION");
    if (!section)
        return 0;
    return ParseAnimActions(list, *section);
}

// ---- Controller -----------------------------------------------------------------------------

AnimController::AnimController(SceneNode* node, FrameTimer* clock) : node_(node), clock_(clock) {}

float AnimController::Now() const
{
    if (clock_)
        return clock_->Seconds(0);
    Engine* engine = GetEngine();
    return engine && engine->Timer() ? engine->Timer()->Seconds(0) : 0.0f;
}

// Each pass either returns a frame or moves start_ forward and tries again. A 0.4 s loop started
// at 10.0 and asked at 11.05 has run 1.05 s; the remainder 0.25 moves start_ to 10.8, and the
// second pass shows the key at 0.25 s.
int AnimController::CurrentFrame()
{
    if (!current_)
        return -1;
    // Read once, so that all passes of this call work with the same moment.
    const float now = Now();
    bool chained = false;
    for (int step = 0; step < kMaxWrapsPerQuery; ++step) {
        AnimAction* action = current_;
        // Without keys there is no length to wrap by: frame 0, and the action is over.
        if (action->keys.empty()) {
            ended_ = 1;
            return 0;
        }
        const float elapsed = now - start_;
        const float length = action->Length();
        if (!(length <= elapsed)) {
            // The action now showing has not finished, but one before it did within this call, and
            // that is what the flag reports.
            if (chained)
                ended_ = 1;
            return action->FrameAt(elapsed);
        }
        if (action->mode == AnimModeLoop) {
            ended_ = 1;
            start_ = now - std::fmod(elapsed, length);
        } else if (action->mode == AnimModeSpawn && action->spawnTarget) {
            current_ = action->spawnTarget;
            // The remainder is taken by the finished action's length and becomes the time already
            // spent in the next one.
            start_ = now - std::fmod(elapsed, length);
            chained = true;
        } else {
            ended_ = 1;
            // start_ stays put, so each later query lands here and sets the flag again. For a
            // length such as 8 s the small step is lost in float rounding, and FrameAt falls back
            // to the same last key.
            return action->FrameAt(length - kHoldEpsilon);
        }
    }
    ended_ = 1;
    return current_->keys.empty() ? 0 : current_->keys.back().frame;
}

int AnimController::TakeEnded()
{
    if (!current_)
        return 0;
    // Called for its effect on ended_ and start_; the frame is not needed. Several loop cycles
    // since the last call count as one end, while a held action reports 1 on each call.
    CurrentFrame();
    const int ended = ended_;
    ended_ = 0;
    return ended;
}

// Unlike TakeEnded it changes nothing: a loop past its end stays over until CurrentFrame moves
// start_. An action without keys has length 0 and is over at once.
int AnimController::IsActionOver()
{
    if (!current_)
        return 0;
    return current_->Length() <= Now() - start_ ? 1 : 0;
}

void AnimController::RestartClock()
{
    // The ended flag is left as it is; PlayAction clears it when it restarts.
    start_ = Now();
}

EngineString AnimController::GetActionName() const
{
    return current_ ? current_->name : EngineString();
}

// The node and clock stay this controller's own. The actions are shared by pointer, so their list
// must outlive both controllers, and start_ keeps the two in step only if their clocks agree.
void AnimController::CopyPlayState(const AnimController& source)
{
    actions_ = source.actions_;
    current_ = source.current_;
    start_ = source.start_;
    ended_ = 0;
}

namespace {

// A node's own list wins over its skeleton's. The result is a plain pointer that does not keep a
// shared list alive.
ActionList* ResolveActions(SceneNode* node)
{
    if (!node)
        return nullptr;
    if (node->actions)
        return node->actions.get();
    if (node->type != NodeAnimatedMesh)
        return nullptr;
    Mesh* mesh = GetNodeMesh(node);
    const SceneMeshHooks& hooks = GetSceneMeshHooks();
    Skeleton* skeleton = mesh && hooks.meshSkeleton ? hooks.meshSkeleton(mesh) : nullptr;
    return skeleton ? skeleton->actions : nullptr;
}

} // namespace

int PlayAction(AnimController& controller, const char* name, int restart)
{
    // Looked up only while unset, so a list found once is kept for later calls; a failed lookup is
    // tried again next time.
    if (!controller.actions_)
        controller.actions_ = ResolveActions(controller.node_);
    if (!controller.actions_)
        return 0;
    AnimAction* action = FindAction(*controller.actions_, name);
    if (!action)
        return 0;
    // Compared before current_ is replaced. Asking again for the action already playing, without
    // restart, lets it run on from where it is.
    if (action != controller.current_ || restart) {
        controller.ended_ = 0;
        controller.start_ = controller.Now();
    }
    controller.current_ = action;
    return 1;
}
