// The turn announcer of the booted game on the null device: its clock, the opening of its band,
// the hidden text at both ends, the vehicle's way across and the blank hold.
#include "HeadlessProgram.h"

#include "render/RenderTarget.h"
#include "scene/SceneNode.h"
#include "units/UnitBase.h"

#include <gtest/gtest.h>

#include <memory>

#ifdef ZYFOR_PROGRAM_DIR

namespace {

class TurnAnnouncerShow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        program_ = std::make_unique<headless::Program>();
        ASSERT_TRUE(program_->Start());
        announcer_ = program_->game->GetTurnAnnouncer();
        target_ = program_->game->GetRenderer();
        ASSERT_NE(target_, nullptr);
    }
    void Draw(float seconds) { announcer_->Draw(*target_, seconds); }

    std::unique_ptr<headless::Program> program_;
    TurnAnnouncer* announcer_ = nullptr;
    RenderTarget* target_ = nullptr;
};

TEST_F(TurnAnnouncerShow, TwoSecondsWithTheTextHiddenAtBothEnds)
{
    announcer_->Show(EngineString("Your turn"), 0);
    ASSERT_TRUE(announcer_->IsActive());
    ASSERT_NE(announcer_->GetUnit(), nullptr);
    const int type = announcer_->GetUnit()->GetType();
    EXPECT_GE(type, UT_LIGHT_TANK);
    EXPECT_LE(type, UT_ARTILLERY);
    SceneNode* model = static_cast<UnitBase*>(announcer_->GetUnit())->GetModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetParent(), announcer_->GetWorld());
    // 40 frames of 0.05 s: the text shows only from 0.2 s to 1.8 s.
    for (int frame = 1; frame <= 40; ++frame) {
        Draw(0.05f);
        const float elapsed = 0.05f * float(frame);
        if (frame < 40) {
            EXPECT_TRUE(announcer_->IsActive()) << frame;
            if (elapsed < 0.199f || elapsed > 1.801f) {
                EXPECT_FALSE(announcer_->IsTextShown()) << elapsed;
            }
            if (elapsed > 0.201f && elapsed < 1.799f) {
                EXPECT_TRUE(announcer_->IsTextShown()) << elapsed;
            }
        }
    }
    Draw(0.05f);
    EXPECT_FALSE(announcer_->IsActive());
    EXPECT_FALSE(announcer_->IsTextShown());
    // The opening curve at its ends and in the middle.
    EXPECT_FLOAT_EQ(announcer_->Opening(0.0f), 0.0f);
    EXPECT_NEAR(announcer_->Opening(0.05f), 0.70710678f, 1e-5);
    EXPECT_FLOAT_EQ(announcer_->Opening(0.5f), 1.0f);
    EXPECT_NEAR(announcer_->Opening(0.95f), 0.70710678f, 1e-5);
}

TEST_F(TurnAnnouncerShow, HumanTurnsDriveLeftToRightAndComputerTurnsBack)
{
    announcer_->Show(EngineString("Your turn"), 0);
    Draw(0.5f); // p = 0.25
    SceneNode* model = static_cast<UnitBase*>(announcer_->GetUnit())->GetModel();
    EXPECT_NEAR(model->world.row[3].x, 0.25f * 6.0f - 3.5f, 1e-4);
    Draw(0.5f);
    EXPECT_NEAR(model->world.row[3].x, 0.5f * 6.0f - 3.5f, 1e-4);
    const Unit* first = announcer_->GetUnit();
    const int firstId = first->GetId();
    // A second show restarts the two seconds with a new vehicle, driving the other way.
    announcer_->Show(EngineString("Enemy turn"), 1);
    EXPECT_FLOAT_EQ(announcer_->GetTimeLeft(), 2.0f);
    ASSERT_NE(announcer_->GetUnit(), nullptr);
    EXPECT_NE(announcer_->GetUnit()->GetId(), firstId);
    Draw(0.5f);
    model = static_cast<UnitBase*>(announcer_->GetUnit())->GetModel();
    EXPECT_NEAR(model->world.row[3].x, 0.75f * 6.0f - 3.5f, 1e-4);
    EXPECT_EQ(announcer_->GetWorld()->GetChildCount(), 1);
}

TEST_F(TurnAnnouncerShow, TheBlankBandHoldsUntilStopped)
{
    announcer_->ShowBlank();
    EXPECT_EQ(announcer_->GetUnit(), nullptr);
    for (int i = 0; i < 50; ++i)
        Draw(0.1f);
    EXPECT_TRUE(announcer_->IsActive());
    EXPECT_FALSE(announcer_->IsTextShown());
    EXPECT_FLOAT_EQ(announcer_->Opening(0.99f), 1.0f);
    announcer_->Stop();
    EXPECT_FALSE(announcer_->IsActive());
    Draw(0.1f);
    EXPECT_FALSE(announcer_->IsActive());
}

// The announcer's and the upkeep's texts, and the coins effect, come from the demo archive.
TEST_F(TurnAnnouncerShow, TheTurnTextsAndTheCoinsAreInTheArchive)
{
    for (const char* key : {"ANN_YOURTURN", "ANN_CPUTURN", "ANN_ALLY1TURN", "ANN_ALLY2TURN", "ANN_ALLY3TURN",
                            "REPAIRED", "GEN_NOPE"}) {
        const EngineString& text = LookupString(key);
        EXPECT_NE(&text, &StringTable::NoString()) << key;
        EXPECT_FALSE(text.IsEmpty()) << key;
    }
    EXPECT_NE(GetCoinEffect(), nullptr);
}

} // namespace

#endif
