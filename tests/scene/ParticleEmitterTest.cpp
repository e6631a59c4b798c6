// Particle emitters on a clock the test drives: pool sizes, birth timing and the end of a
// one-shot effect, the frame step, backward paths, sprite sheets, the closed-form path, streak
// ends and a seeded effect stream.
#include "scene/ParticleEmitter.h"

#include "core/EngineTestSupport.h"
#include "core/RandomStream.h"
#include "scene/ParticleStore.h"
#include "scene/SceneNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Time moves only when Step or a test ticks the clock, and stream 1 is reseeded before each test,
// so births and random values repeat from run to run. One node at a time holds the emitter under
// test.
class EmitterTest : public ::testing::Test
{
protected:
    void SetUp() override { ReseedRandom(1, 77); }

    // An emitter on the test clock, initialised and due to restart.
    ParticleEmitter& Make(const EmitterSettings& s)
    {
        // Resetting replaces the node of an earlier Make call, so a reference returned by that
        // call must not be used any more.
        node.reset(NodeInit(NodeEmitter, "fx"));
        ParticleEmitter& e = *node->emitter;
        // The test clock goes in before Init, so the emitter is on test time from the start.
        e.clock = &clock;
        e.Init(s);
        e.restart = 1;
        return e;
    }
    // One engine frame of `ms` milliseconds, then the update.
    int Step(ParticleEmitter& e, double ms, const Matrix4& frame = IdentityMatrix())
    {
        clock.TickTo(clock.nowMs + ms);
        // The node is passed along so that the update can show or hide it. The result is 1 when
        // the effect has run out and 0 before that.
        return UpdateEmitter(frame, e, node.get());
    }

    ManualTimer clock;
    std::unique_ptr<SceneNode> node;
};

EmitterSettings Sprites(float emission, float lifetime, float rate)
{
    EmitterSettings s;
    s.emissionTime = emission;
    s.lifetime = lifetime;
    s.rate = rate;
    s.startSize = 1.0f;
    return s;
}

// Moving along +Z at a fixed speed from the frame's origin.
EmitterSettings Straight(float speed, float lifetime)
{
    EmitterSettings s = Sprites(0.0f, lifetime, 1.0f);
    s.speedMin = speed;
    return s;
}

} // namespace

// The pool holds the shorter of emission time and lifetime, times the rate, kept between 1 and
// 10000. For 2 s, 1 s and 10 per second that is 1 x 10 = 10 slots. `limited` is 1 only where the
// lifetime is strictly the shorter, so equal times give 0.
TEST(EmitterPool, SizeFromEmissionLifetimeAndRate)
{
    const float nan = std::nanf("");
    struct Case
    {
        float emission, lifetime, rate;
        int slots, limited;
    } cases[] = {
        {2.0f, 1.0f, 10.0f, 10, 1},     // the lifetime holds fewer than the emission time
        {1.0f, 5.0f, 10.0f, 10, 0},     //
        {0.0f, 1.0f, 5.0f, 5, 0},       // one generation: the rate alone
        {1.0f, 1.0f, 0.5f, 1, 0},       // 0 becomes 1
        {0.0f, 1.0f, 1e9f, 10000, 0},   // held to the pool's bound
        {3.0f, 2.0f, 1e30f, 10000, 1},  //
        {1.0f, 1.0f, -40.0f, 1, 0},     // negative rates give one slot
        {nan, 1.0f, 10.0f, 1, 0},       //
        {1.0f, nan, 10.0f, 10, 0},      // an unknown lifetime does not limit
        {INFINITY, 1.0f, 10.0f, 10, 1}, //
        {-2.0f, -1.0f, 10.0f, 1, 0},    //
    };
    for (const Case& c : cases) {
        // No row expects -1, so a function that left the flag unset would fail.
        int limited = -1;
        EXPECT_EQ(EmitterPoolSize(Sprites(c.emission, c.lifetime, c.rate), &limited), c.slots)
            << c.emission << " " << c.lifetime << " " << c.rate;
        EXPECT_EQ(limited, c.limited) << c.emission << " " << c.lifetime << " " << c.rate;
    }
}

TEST_F(EmitterTest, OneShotBirthsEveryTenthRebirthsForItsEmissionTimeThenFinishes)
{
    // The lifetime limits the pool to 1 x 10 slots, while emission runs for 2 s. Each slot can
    // therefore be born again after its first particle dies, which the second loop relies on.
    EmitterSettings s = Sprites(2.0f, 1.0f, 10.0f);
    s.oneShot = 1;
    ParticleEmitter& e = Make(s);
    ASSERT_EQ(e.SlotCount(), 10);
    ASSERT_NE(e.sprites, nullptr);
    for (int frame = 1; frame <= 10; ++frame) {
        EXPECT_EQ(Step(e, 100.0), 0);
        EXPECT_EQ(e.StoreCount(), frame) << "one birth per 0.1 s";
    }
    for (int frame = 11; frame <= 19; ++frame) {
        Step(e, 100.0);
        EXPECT_EQ(e.StoreCount(), 10) << "dead slots are reborn while emitting, frame " << frame;
    }
    EXPECT_FALSE(e.IsFinished());
    int previous = 10;
    int finishedAt = 0;
    // Emission ends at about frame 20 and a particle born last lives 1 s more, so the store should
    // empty near frame 30. The bounds of 29 and 32 leave room for rounding at the frame edges.
    for (int frame = 20; frame <= 40 && !finishedAt; ++frame) {
        const int done = Step(e, 100.0);
        EXPECT_LE(e.StoreCount(), previous);
        previous = e.StoreCount();
        // The update reports the end in the same frame in which the last particle goes, not one
        // later.
        EXPECT_EQ(done, previous == 0 ? 1 : 0);
        if (done)
            finishedAt = frame;
    }
    EXPECT_GE(finishedAt, 29);
    EXPECT_LE(finishedAt, 32);
    EXPECT_TRUE(e.IsFinished());
    // A finished emitter hides its node.
    EXPECT_NE(node->flags & NodeFlagHidden, 0u);
}

TEST_F(EmitterTest, OneGenerationIsBornAtOnceAndNeverReborn)
{
    ParticleEmitter& e = Make(Sprites(0.0f, 0.5f, 5.0f));
    ASSERT_EQ(e.SlotCount(), 5);
    Step(e, 100.0);
    EXPECT_EQ(e.StoreCount(), 5);
    EXPECT_EQ(node->flags & NodeFlagHidden, 0u);
    // The first step already ages the particles by 0.1 s, so after five steps they are about 0.5 s
    // old, which is their lifetime, and still count. The sixth step takes them past it.
    for (int frame = 2; frame <= 5; ++frame)
        Step(e, 100.0);
    EXPECT_EQ(e.StoreCount(), 5);
    for (int frame = 6; frame <= 12; ++frame) {
        Step(e, 100.0);
        EXPECT_EQ(e.StoreCount(), 0) << frame;
    }
    EXPECT_NE(node->flags & NodeFlagHidden, 0u);
    // The settings here do not ask for a one-shot effect; having no emission time is enough for it
    // to finish.
    EXPECT_TRUE(e.IsFinished());
}

TEST_F(EmitterTest, AdvancesOncePerFrameByAtMostATenth)
{
    ParticleEmitter& e = Make(Straight(1.0f, 5.0f));
    // A frame of 250 ms counts as 0.1 s, so a long stall cannot make particles jump. At speed 1
    // the particle has moved 0.1.
    Step(e, 250.0);
    EXPECT_NEAR(e.slots[0].age, 0.1f, 1e-5f);
    EXPECT_NEAR(e.sprites->Sprites()[0].position.z, 0.1f, 1e-5f);
    // A second update in the same engine frame changes nothing.
    EXPECT_EQ(UpdateEmitter(IdentityMatrix(), e, nullptr), 0);
    EXPECT_NEAR(e.slots[0].age, 0.1f, 1e-5f);
    EXPECT_EQ(e.StoreCount(), 1);
    // Drawing must not advance the particles, or an emitter drawn in several passes would run too
    // fast.
    DrawEmitter(e, IdentityMatrix(), nullptr, 0);
    EXPECT_NEAR(e.slots[0].age, 0.1f, 1e-5f);
    // 40 ms is below the cap and counts in full: 0.1 + 0.04 = 0.14. The 150 ms cut off earlier are
    // not made up.
    Step(e, 40.0);
    EXPECT_NEAR(e.slots[0].age, 0.14f, 1e-5f);
    // A clock that steps backwards does not age anything.
    clock.TickTo(clock.nowMs - 500.0);
    UpdateEmitter(IdentityMatrix(), e, nullptr);
    EXPECT_NEAR(e.slots[0].age, 0.14f, 1e-5f);
}

TEST_F(EmitterTest, PlayingBackwardRunsFromTheFarEndToTheSpawnPoint)
{
    ParticleEmitter& e = Make(Straight(2.0f, 1.0f));
    e.playForward = 0;
    std::vector<float> z;
    for (int frame = 0; frame < 9; ++frame) {
        Step(e, 100.0);
        ASSERT_EQ(e.StoreCount(), 1);
        z.push_back(e.sprites->Sprites()[0].position.z);
    }
    // Backward play puts a particle where it would be at lifetime minus age. After 0.1 s that is
    // 0.9 s x speed 2 = 1.8, and after the ninth step 0.1 s x 2 = 0.2. A tenth step would reach
    // the end of its life.
    EXPECT_NEAR(z.front(), 1.8f, 1e-4f);
    EXPECT_NEAR(z.back(), 0.2f, 1e-4f);
    for (size_t i = 1; i < z.size(); ++i)
        EXPECT_LT(z[i], z[i - 1]);
}

// Drag shortens the travel time to (1 - 2^(-drag x t)) / drag, which is then multiplied by the
// speed. With drag 2 after 1 s it is 0.375 s, so z = 3 + 4 x 0.375 = 4.5. Gravity lowers y by t x
// (g t / 2 + 1), but a gravity of 0 skips the whole term, drift included: the first four rows keep
// y at 2.
TEST(EmitterPath, MoveParticleFollowsItsClosedForm)
{
    ParticleSlot slot;
    slot.spawnPosition = Vec3(1.0f, 2.0f, 3.0f);
    slot.direction = Vec3(0.0f, 0.0f, 1.0f);
    slot.speed = 4.0f;
    struct Case
    {
        float drag, gravity, t;
        Vec3 expected;
    } cases[] = {
        {0.0f, 0.0f, 0.5f, {1.0f, 2.0f, 5.0f}},   // straight: speed x t
        {1.0f, 0.0f, 1.0f, {1.0f, 2.0f, 5.0f}},   // base-2 drag: half of 1 / drag after 1 s
        {2.0f, 0.0f, 1.0f, {1.0f, 2.0f, 4.5f}},   // (1 - 1/4) / 2 = 0.375 s of travel
        {1.0f, 0.0f, 60.0f, {1.0f, 2.0f, 7.0f}},  // the limit 1 / drag
        {0.0f, 2.0f, 1.0f, {1.0f, 0.0f, 7.0f}},   // t x (g t / 2 + 1): the unit drift stays
        {0.0f, -1.0f, 2.0f, {1.0f, 2.0f, 11.0f}}, // lift cancels the drift at t = 2
        {0.0f, 10.0f, 0.0f, {1.0f, 2.0f, 3.0f}},  //
    };
    for (const Case& c : cases) {
        EmitterSettings s;
        s.drag = c.drag;
        s.gravity = c.gravity;
        const Vec3 p = MoveParticle(slot, s, c.t);
        EXPECT_NEAR(p.x, c.expected.x, 1e-4f) << c.drag << " " << c.gravity << " " << c.t;
        EXPECT_NEAR(p.y, c.expected.y, 1e-4f) << c.drag << " " << c.gravity << " " << c.t;
        EXPECT_NEAR(p.z, c.expected.z, 1e-4f) << c.drag << " " << c.gravity << " " << c.t;
    }
}

// Rectangles are left, top, right, bottom in texture fractions. Frame 5 of a 4 x 2 sheet is column
// 1 of row 1, so 0.25, 0.5, 0.5, 1. Frames wrap both ways: 13 and -3 also land on 5. With columns
// and rows taken as one, the rectangle passes 1 for later frames, as frame 2 gives a top of 2.
TEST(EmitterSheet, FrameRectangles)
{
    struct Case
    {
        int count, columns, rows, frame;
        float rect[4];
    } cases[] = {
        {8, 4, 2, 5, {0.25f, 0.5f, 0.5f, 1.0f}},  {8, 4, 2, 13, {0.25f, 0.5f, 0.5f, 1.0f}}, // frames wrap
        {8, 4, 2, -3, {0.25f, 0.5f, 0.5f, 1.0f}},                                           //
        {0, 4, 2, 5, {0.0f, 0.0f, 1.0f, 1.0f}},  // no sheet: the whole texture
        {4, 0, 0, 2, {0.0f, 2.0f, 1.0f, 3.0f}},  // no columns or rows count as one
        {4, -2, 1, 3, {0.0f, 3.0f, 1.0f, 4.0f}}, //
    };
    for (const Case& c : cases) {
        EmitterSettings s;
        s.frameCount = c.count;
        s.columns = c.columns;
        s.rows = c.rows;
        float rect[4];
        EmitterFrameRect(s, c.frame, rect);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(rect[i], c.rect[i]) << c.count << " " << c.columns << " " << c.frame << " " << i;
    }
}

TEST_F(EmitterTest, SheetFramesBySlotAndByAge)
{
    EmitterSettings s = Sprites(0.0f, 10.0f, 5.0f);
    s.frameCount = 4;
    s.columns = 4;
    s.rows = 1;
    // In this mode the slot number picks the frame, so the fifth slot wraps round to frame 0 on a
    // sheet of four.
    s.frameMode = 1;
    ParticleEmitter& e = Make(s);
    Step(e, 100.0);
    ASSERT_EQ(e.StoreCount(), 5);
    const float lefts[5] = {0.0f, 0.25f, 0.5f, 0.75f, 0.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(e.sprites->Sprites()[i].rect[0], lefts[i]) << i;

    // By age: 4 frames in 2 s, so the frame after 1.05 s is 2.
    s.frameMode = 0;
    s.frameTime = 2.0f;
    ParticleEmitter& byAge = Make(s);
    // Eleven steps give an age of 1.1 s, and 1.1 / 2 x 4 = 2.2, so frame 2 with its left edge at
    // 0.5. Ten steps would sit on the border between frames 1 and 2, where rounding decides.
    for (int frame = 0; frame < 11; ++frame)
        Step(byAge, 100.0);
    EXPECT_FLOAT_EQ(byAge.sprites->Sprites()[0].rect[0], 0.5f);

    // No frame time: frame 0 always.
    s.frameTime = 0.0f;
    ParticleEmitter& still = Make(s);
    for (int frame = 0; frame < 7; ++frame)
        Step(still, 100.0);
    EXPECT_FLOAT_EQ(still.sprites->Sprites()[0].rect[0], 0.0f);
}

// Both modes take the direction from the particle's offset to the emitter. These particles spawn
// at the emitter itself, so that offset is zero and has no direction; the frame's Z axis, row 2,
// has to take its place.
TEST_F(EmitterTest, ZeroOffsetFollowsTheFrameAxis)
{
    // The frame turns Z onto world X and sits at (5, 0, 0).
    Matrix4 frame = RotationYMatrix(90.0f);
    frame.row[3].Set(5.0f, 0.0f, 0.0f);
    for (int mode : {DirectionConeOffset, DirectionAlongOffset}) {
        EmitterSettings s = Straight(1.0f, 5.0f);
        s.directionMode = mode;
        ParticleEmitter& e = Make(s);
        Step(e, 100.0, frame);
        const Vec3 d = e.slots[0].direction;
        EXPECT_NEAR(d.x, frame.row[2].x, 1e-5f) << mode;
        EXPECT_NEAR(d.y, frame.row[2].y, 1e-5f) << mode;
        EXPECT_NEAR(d.z, frame.row[2].z, 1e-5f) << mode;
        // Row 3 holds the frame's position, so the particle starts at x = 5 and moves 0.1 along
        // the axis in the first step.
        EXPECT_NEAR(e.sprites->Sprites()[0].position.x, 5.0f + 0.1f * frame.row[2].x, 1e-4f) << mode;
    }
}

TEST_F(EmitterTest, StopHoldsBackBirthsAndLetsLiveParticlesRunOut)
{
    // The pool has 1 x 10 slots, so after five births five more are still due when the emitter is
    // stopped.
    ParticleEmitter& e = Make(Sprites(5.0f, 1.0f, 10.0f));
    for (int frame = 0; frame < 5; ++frame)
        Step(e, 100.0);
    EXPECT_EQ(e.StoreCount(), 5);
    e.Stop();
    Step(e, 100.0);
    EXPECT_EQ(e.StoreCount(), 5) << "the sprite emitter holds back the slots due now";
    // Twelve steps are 1.2 s, longer than the 1 s lifetime, so the youngest particle has gone as
    // well.
    for (int frame = 0; frame < 12; ++frame)
        Step(e, 100.0);
    EXPECT_EQ(e.StoreCount(), 0);
    // Attaching restarts the emission.
    SceneNode* emitterNode = node.release();
    std::unique_ptr<SceneNode> parent(NodeInit(NodeTransform, "root"));
    AttachChild(parent.get(), emitterNode);
    EXPECT_EQ(e.restart, 1);
    // Attaching also clears the earlier Stop, which would otherwise hold back the births of the
    // new run.
    EXPECT_EQ(e.stop, 0);
}

TEST_F(EmitterTest, StreakEndsLagByTheTrailTime)
{
    EmitterSettings s = Straight(1.0f, 2.0f);
    s.storeKind = 1;
    s.trailTime = 0.5f;
    // The size runs evenly from startSize to endSize over the lifetime: near 1 s of 2 the head is
    // about 2 wide, and the tail, 0.5 s behind it, about 1.5.
    s.sizeMode = 1;
    s.startSize = 1.0f;
    s.endSize = 3.0f;
    s.gradientKeyCount = 2;
    s.gradientKeys[0] = 0xFF000000u;
    s.gradientKeys[1] = 0xFFFFFFFFu;
    ParticleEmitter& e = Make(s);
    ASSERT_NE(e.streaks, nullptr);
    for (int frame = 0; frame < 10; ++frame)
        Step(e, 100.0);
    ASSERT_EQ(e.StoreCount(), 1);
    const Streak& streak = e.streaks->Streaks()[0];
    // The age is read back from the slot, so the expected values do not depend on how ten steps of
    // 0.1 s add up in floats.
    const float age = e.slots[0].age; // about 1 s of 2
    EXPECT_NEAR(streak.head.position.z, age, 1e-5f);
    EXPECT_NEAR(streak.tail.position.z, age - 0.5f, 1e-5f);
    EXPECT_NEAR(streak.head.size, 1.0f + 2.0f * age / 2.0f, 1e-4f);
    EXPECT_NEAR(streak.tail.size, 1.0f + 2.0f * (age - 0.5f) / 2.0f, 1e-4f);
    // The head is half way along the gradient; the tail takes the trail's seconds off that
    // fraction, so it sits near black, not at a quarter.
    EXPECT_NEAR(int(ArgbRed(streak.head.colour)), 127, 2);
    EXPECT_LE(int(ArgbRed(streak.tail.colour)), 2);
}

TEST_F(EmitterTest, StreakBirthCounterJumpsBackWhenItReachesThePool)
{
    EmitterSettings s = Sprites(0.0f, 5.0f, 2.0f);
    s.storeKind = 1;
    ParticleEmitter& e = Make(s);
    Step(e, 100.0);
    EXPECT_EQ(e.StoreCount(), 2);
    // With no emission time both slots are born in the first step. The counter has then reached
    // the pool size of 2 and is set to minus that size.
    EXPECT_EQ(e.spawnCounter, -2);
}

TEST_F(EmitterTest, SeededEffectStreamGivesTheSameParticlesTwice)
{
    // The pool has 0.7 x 40 = 28 slots. Twelve steps of 60 ms reach 0.72 s, so the run also goes
    // past the end of the first particles' lives.
    EmitterSettings s = Sprites(3.0f, 0.7f, 40.0f);
    s.spawnShape = SpawnShell;
    s.shapeRadiusMin = 0.5f;
    s.shapeRadiusMax = 2.0f;
    s.directionMode = DirectionConeOffset;
    s.coneAngleMin = 5.0f;
    s.coneAngleMax = 40.0f;
    s.speedMode = 1;
    s.speedMin = 1.0f;
    s.speedMax = 3.0f;
    s.rotationMode = 3;
    s.rotationSpeedMin = 10.0f;
    s.rotationSpeedMax = 90.0f;
    s.drag = 0.5f;
    s.gravity = 2.0f;
    auto run = [&](uint32_t seed) {
        // Reseeding comes before Make, so each run starts from the same point of the stream
        // whatever the last run drew.
        ReseedRandom(1, seed);
        ParticleEmitter& e = Make(s);
        std::vector<ParticleSprite> out;
        for (int frame = 0; frame < 12; ++frame) {
            Step(e, 60.0);
            // Only the first StoreCount() sprites belong to this frame, so no more are copied.
            out.insert(out.end(), e.sprites->Sprites(), e.sprites->Sprites() + e.StoreCount());
        }
        return out;
    };
    const std::vector<ParticleSprite> first = run(2024);
    const std::vector<ParticleSprite> second = run(2024);
    const std::vector<ParticleSprite> other = run(2025);
    // Fields are compared one by one, since padding bytes in the struct could differ between equal
    // sprites. The rectangle is a plain float array, so memcmp will do there.
    auto same = [](const std::vector<ParticleSprite>& a, const std::vector<ParticleSprite>& b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            const ParticleSprite& p = a[i];
            const ParticleSprite& q = b[i];
            if (p.position.x != q.position.x || p.position.y != q.position.y ||
                p.position.z != q.position.z || p.colour != q.colour || p.width != q.width ||
                p.rotation != q.rotation || std::memcmp(p.rect, q.rect, sizeof p.rect) != 0)
                return false;
        }
        return true;
    };
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(same(first, second));
    // A different seed changes the particles but not how many are born. This must be asserted
    // first, because same() also returns false for unequal sizes and the last check would then
    // pass for the wrong reason.
    ASSERT_EQ(first.size(), other.size());
    EXPECT_FALSE(same(first, other));
}

TEST_F(EmitterTest, HostileSettingsStayBounded)
{
    const float nan = std::nanf("");
    struct Case
    {
        EmitterSettings s;
        int slots;
    };
    std::vector<Case> cases;
    // A tiny lifetime under a huge rate: the largest pool, ages many lifetimes past the end.
    cases.push_back({Sprites(5.0f, 1e-9f, 1e14f), kMaxEmitterSlots});
    cases.push_back({Sprites(nan, nan, nan), 1});
    cases.push_back({Sprites(INFINITY, INFINITY, INFINITY), kMaxEmitterSlots});
    cases.push_back({Sprites(1.0f, -3.0f, 10.0f), 1}); // negative lifetime: idle
    for (Case& c : cases) {
        // The same odd sheet, gradient, shape and size values go on top of each case. They must
        // not change the pool size, and four updates have to get through them.
        c.s.frameCount = 3;
        c.s.columns = 0;
        c.s.rows = -5;
        c.s.frameTime = nan;
        c.s.gradientKeyCount = 1000;
        c.s.directionMode = DirectionAlongOffset;
        c.s.spawnShape = 9;
        c.s.sizeMode = 1;
        c.s.endSize = nan;
        ParticleEmitter& e = Make(c.s);
        EXPECT_EQ(e.SlotCount(), c.slots);
        for (int frame = 0; frame < 4; ++frame)
            Step(e, 100.0);
        EXPECT_LE(e.StoreCount(), e.SlotCount());
    }
    // A lifetime of 0 or less never ages a slot; such an effect is done, so nothing waits on it.
    for (float lifetime : {0.0f, -3.0f, nan}) {
        ParticleEmitter& idle = Make(Sprites(1.0f, lifetime, 10.0f));
        Step(idle, 100.0);
        // The NaN lifetime does get a pool of 10 slots, since an unknown lifetime sets no limit,
        // yet nothing is born from it.
        EXPECT_EQ(idle.StoreCount(), 0) << lifetime;
        EXPECT_TRUE(idle.IsFinished()) << lifetime;
    }
}

TEST(EmitterClone, ACloneBuildsItsOwnPoolAndStore)
{
    std::unique_ptr<SceneNode> source(NodeInit(NodeEmitter, "smoke"));
    EmitterSettings s = Sprites(1.0f, 2.0f, 8.0f);
    s.storeKind = 1;
    source->emitter->Init(s);
    std::unique_ptr<SceneNode> copy(CloneNode(source.get(), 0));
    ASSERT_NE(copy->emitter, nullptr);
    EXPECT_EQ(copy->emitter->SlotCount(), 8);
    ASSERT_NE(copy->emitter->streaks, nullptr);
    // Each node must have a store of its own; with a shared one, the two emitters would write over
    // each other's particles.
    EXPECT_NE(copy->emitter->streaks, source->emitter->streaks);
    EXPECT_EQ(copy->emitter->streaks->VertexBuffer(), nullptr) << "no GPU object before the first draw";
}

TEST(ParticleNodes, StoreKindsCarryTheirStores)
{
    std::unique_ptr<SceneNode> streaks(NodeInit(NodeParticleBuffer, "rain"));
    std::unique_ptr<SceneNode> sprites(NodeInit(NodeParticleSystem, "snow"));
    ASSERT_NE(streaks->GetParticleBuffer(), nullptr);
    ASSERT_NE(sprites->GetParticleSystem(), nullptr);
    EXPECT_EQ(streaks->GetParticleSystem(), nullptr);
    EXPECT_EQ(sprites->GetParticleBuffer(), nullptr);
    // Init returns the material index it was given, here 7, and not the capacity of 3.
    EXPECT_EQ(sprites->GetParticleSystem()->Init(3, 1.0f, 1.0f, ColourWhite, 7, 1.0f), 7);
}
