// The game on the demo archive, headless on the null device and offscreen on GL, with the
// screens installed: a skirmish paused and resumed, a turn ended and the battle surrendered,
// all by mouse; on GL each screen's picture is read back. On the null device also the shop, a
// save, a forced win and a forced loss.
#include "ProgramPointer.h"
#include "ScreensTestSupport.h"
#include "game/HeadlessProgram.h"

#include "battle/Mission.h"
#include "battle/StructureManager.h"
#include "battle/UnitServices.h"
#include "screens/ResultScreens.h"
#include "screens/SaveLoadScreen.h"
#include "screens/ShopScreen.h"
#include "units/UnitTables.h"

#include <gtest/gtest.h>

#include <set>

#ifdef ZYFOR_PROGRAM_DIR

using namespace screentest;

namespace {

// The program on the null device, or on GL.
class ScenarioBase : public ::testing::Test, protected ProgramPointer
{
protected:
    void StartOn(bool gl)
    {
        // Set before the GL check can skip, and read later by ExpectPicture, which does nothing
        // unless the test runs on GL.
        gl_ = gl;
        if (gl) {
            // Made once per process and kept for later tests. A failed creation is remembered too,
            // so each later GL test skips without trying again. The variable has to be set before
            // the device is created, and the final 0 leaves a driver already chosen in the
            // environment alone.
            static GpuDevice* keeper = [] {
                setenv("SDL_VIDEODRIVER", "offscreen", 0);
                return CreateHiddenGlGpuDevice(16, 16);
            }();
            if (!keeper)
                GTEST_SKIP() << "no GL 4.5 context";
        }
        InstallScreenEntryPoints({});
        InstallScreens();
        // A failed start, like the skip above, returns only from this function. Called from SetUp,
        // either one keeps the test body from running, but TearDown still runs and must cope with
        // a null program.
        program = std::make_unique<headless::Program>(std::string(),
                                                      gl ? &headless::GlDevice : &headless::NullDevice);
        ASSERT_TRUE(program->Start());
        // The pointer the test moves, in place of the program's scripted input.
        HookPointer();
    }
    void TearDown() override
    {
        // Undoes StartOn in reverse: the pointer was hooked after the program started, so it is
        // unhooked while the program still exists.
        UnhookPointer();
        program.reset();
        InstallScreenEntryPoints({});
    }
    // On GL: the frame on the screen is no single colour (every seventh pixel sampled).
    void ExpectPicture(const char* what)
    {
        if (!gl_)
            return;
        Game& game = *program->game;
        std::vector<uint8_t> bytes;
        // A fatal failure here leaves only this helper; the calling test goes on with its next
        // step.
        ASSERT_EQ(game.GetEngine()->Parts().renderDevice->Gpu()->ReadSurface(
                      game.GetRenderer()->CurrentColourSurface(), &bytes),
                  GPU_OK);
        std::set<uint32_t> colours;
        // The step is 28 bytes, seven pixels of four bytes each. The first three bytes are packed
        // into one number and the fourth is ignored; since only distinct values are counted, the
        // channel order does not matter. At least nine different colours are needed to pass.
        for (size_t i = 0; i + 3 < bytes.size(); i += 4 * 7)
            colours.insert(uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16);
        EXPECT_GT(colours.size(), 8u) << what;
    }

    bool gl_ = false;
};

// On the null device, or on GL (true).
class ScreensScenario : public ScenarioBase, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override { StartOn(GetParam()); }
};

// On the null device only.
class ScreensScenarioNull : public ScenarioBase
{
protected:
    void SetUp() override { StartOn(false); }
};

} // namespace

// Each step starts from the screen the one before it left open. ASSERT therefore guards the
// screens that the following clicks need, while EXPECT lets the run go on.
TEST_P(ScreensScenario, SkirmishPauseResumeEndTurnAndSurrenderByMouse)
{
    Game& game = *program->game;
    ScreenSet& s = TheScreens();
    ASSERT_NE(s.pause, nullptr);
    // Every atlas and text the screens use is in the archive.
    for (int atlas : {ATLAS_INGAME_UI, ATLAS_UI_BITS, ATLAS_BUTTON_BITS, ATLAS_ZOOMER, ATLAS_CHOICE_BACK}) {
        EXPECT_NE(GetGuiAtlas(atlas), 0) << GuiAtlasName(atlas);
    }
    // Types with an empty title key are skipped, but the key is dereferenced for each type from 0
    // to 39, so ScreenTitleKey must return a readable string for all of them.
    for (int type = 0; type < 40; ++type) {
        if (*ScreenTitleKey(type)) {
            EXPECT_NE(LookupString(ScreenTitleKey(type)).ToUtf8(), "No String") << type;
        }
    }
    for (const char* key :
         {"MC_TITLE", "MC_CANCEL", "MC_ATTACK", "GEN_DAY", "GEN_DAYP", "GEN_YES", "GEN_NO", "GEN_RESUME",
          "MM_SETTINGS", "SAVE", "STATEOBJ", "QUITLEVEL", "TURN_END", "CONFIRM_SURRENDER"}) {
        EXPECT_NE(LookupString(key).ToUtf8(), "No String") << key;
    }
    // The main menu is up as soon as the program has started. It is closed so that the battle's
    // own bars take the clicks.
    EXPECT_TRUE(s.mainMenu->IsActive());
    CloseAllGuiWindows();

    ASSERT_TRUE(program->StartSkirmish("Coast"));
    Passes(20);
    ASSERT_TRUE(s.statusBar->IsActive());
    EXPECT_EQ(s.statusBar->slideOffset, 0.0f);
    ExpectPicture("the battle and its bars");

    Click(56, 56);
    ASSERT_TRUE(s.pause->IsActive());
    EXPECT_TRUE(game.IsPaused());
    Passes(20);
    ExpectPicture("pause");
    ClickControl(*s.pause, PauseScreen::kResume);
    EXPECT_FALSE(s.pause->IsActive());
    EXPECT_FALSE(game.IsPaused());
    Passes(20);

    const int width = GetScreenMetrics().width;
    // Measured from the right edge, mirroring the pause click at 56: on a screen 1024 wide this
    // would be x = 968.
    Click(width - 56, 56);
    ASSERT_TRUE(s.turnMenu->IsActive());
    Passes(20);
    // The portrait is held only while the menu is open: nonzero here, and back to 0 once Yes has
    // closed it.
    EXPECT_NE(s.turnMenu->portrait, 0);
    ExpectPicture("turn menu");
    ClickControl(*s.turnMenu, TurnMenuScreen::kYes);
    EXPECT_FALSE(s.turnMenu->IsActive());
    EXPECT_EQ(s.turnMenu->portrait, 0);
    // The other side plays its turn in between, so this waits for up to 3000 passes instead of a
    // fixed number.
    EXPECT_TRUE(program->PassUntil([&] { return program->BluesTurn(); }, 3000));
    Passes(20);

    Click(56, 56);
    Passes(20);
    // Quit does not leave the battle by itself. It opens the confirm screen, and only Yes there
    // ends the battle.
    ClickControl(*s.pause, PauseScreen::kQuit);
    ASSERT_TRUE(s.confirm->IsActive());
    Passes(20);
    ExpectPicture("surrender question");
    ClickControl(*s.confirm, ConfirmScreen::kYes);
    EXPECT_EQ(game.GetGameState(), STATE_FRONT_END);
    EXPECT_EQ(game.GetTeamList(), nullptr);
    EXPECT_FALSE(game.IsPaused());
    EXPECT_TRUE(s.mainMenu->IsActive());
    Passes(20);
    ExpectPicture("front end");
}

// The name function makes the cases end in Null and Gl; without it they would be numbered 0 and 1.
INSTANTIATE_TEST_SUITE_P(Devices, ScreensScenario, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Gl" : "Null";
                         });

TEST_F(ScreensScenarioNull, FactoryShopBuySaveAndForcedWin)
{
    Game& game = *program->game;
    ScreenSet& s = TheScreens();
    for (const char* key : {"GEN_BUY", "GEN_COST", "GEN_CANCEL", "BIO_ATTACKRANGE", "BIO_VSSHIPS", "WIN_GOLD",
                            "WIN_NEWHIGHSCORE", "LOSE_TITLE", "LOSE_WLC_NO_ALLIED_HQ", "SKM_OBJECTIVE",
                            "LS_SAVEHELP", "GEN_OVERWRITE", "GEN_CONTINUE"}) {
        EXPECT_NE(LookupString(key).ToUtf8(), "No String") << key;
    }
    CloseAllGuiWindows();
    ASSERT_TRUE(program->StartSkirmish("Coast"));
    Passes(20);
    // Blue's factory on Coast and a free pad of it.
    StructureManager& structures = *game.GetLevel()->GetStructureManager();
    // Both are slot numbers plus one, so that 0 can mean none found: a factory in slot 4 is kept
    // as 5. SetShopSelection is given them in this form.
    int factory = 0, pad = 0;
    for (int i = 0; i < STRUCTURE_SLOTS; ++i) {
        Structure* st = structures.GetStructure(i);
        if (st && st->GetType() == STRUCTURE_FACTORY && st->GetTeam() == TEAM_BLUE) {
            factory = i + 1;
            for (int p = 0; p < STRUCTURE_SLOTS; ++p)
                if (structures.GetStructure(p) == st->FindFreePad())
                    pad = p + 1;
        }
    }
    ASSERT_NE(factory, 0);
    ASSERT_NE(pad, 0);
    Team& blue = *game.GetTeamList()->GetCurrentTeam();
    AddTeamCash(blue, 5000);
    // Read after the grant, so the check after the purchase sees only the unit's price taken off.
    const int cash = blue.GetCash();
    // The selection is set before the state that opens the shop for it.
    game.SetShopSelection(factory, pad);
    game.SetGameState(STATE_UNIT_SHOP);
    Passes(20);
    auto& shop = *static_cast<ShopScreen*>(s.shop);
    ASSERT_TRUE(shop.IsActive());
    EXPECT_EQ(shop.type, SCREEN_FACTORY_SHOP);
    EXPECT_EQ(shop.entryCount, 8);
    // Passes if the bar is closed or if it is open but away from its resting place, so a bar still
    // sliding is accepted.
    EXPECT_FALSE(s.statusBar->IsActive() && s.statusBar->slideOffset == 0.0f);
    // Copied before the click, because buying closes the shop and the price is still needed
    // afterwards.
    const UnitType bought = shop.entries[shop.selected].type;
    ClickControl(shop, ShopScreen::kBuy);
    EXPECT_FALSE(shop.IsActive());
    EXPECT_EQ(game.GetGameState(), STATE_TURN);
    EXPECT_EQ(blue.GetCash(), cash - GetUnitCost(bought));
    Passes(30);
    EXPECT_TRUE(s.statusBar->IsActive());

    // Save in slot 0 from the pause screen.
    Click(56, 56);
    ASSERT_TRUE(s.pause->IsActive());
    Passes(20);
    ClickControl(*s.pause, PauseScreen::kSave);
    auto& saveLoad = *static_cast<SaveLoadScreen*>(s.saveLoad);
    ASSERT_TRUE(saveLoad.IsActive());
    Passes(20);
    // The overwrite button is disabled in save mode until a slot is selected, so the slot has to
    // be clicked first.
    ClickControl(saveLoad, SaveLoadScreen::kSlot0);
    EXPECT_EQ(saveLoad.selectedSlot, 0);
    ClickControl(saveLoad, SaveLoadScreen::kOverwrite);
    // Either outcome is accepted, and both branches lead back to the pause screen, where Resume is
    // clicked next.
    if (game.GetProfile()->IsSaveSlotInUse(0)) {
        EXPECT_FALSE(saveLoad.IsActive());
        EXPECT_TRUE(s.pause->IsActive());
    } else {
        // Without saved battles the save fails and the screen stays.
        EXPECT_TRUE(saveLoad.IsActive());
        ClickControl(saveLoad, SaveLoadScreen::kBack);
    }
    Passes(20);
    ClickControl(*s.pause, PauseScreen::kResume);
    EXPECT_FALSE(game.IsPaused());

    // A win forced by the test: the game-over screen after the fade, Continue to the skirmish
    // set-up with the bars gone.
    game.SetGameState(STATE_WON);
    ASSERT_TRUE(program->PassUntil([&] { return s.gameOver->IsActive(); }, 400));
    Passes(20);
    ClickControl(*s.gameOver, GameOverScreen::kContinue);
    EXPECT_FALSE(s.gameOver->IsActive());
    // The teams are gone with the battle, so the reference to Blue's team taken above must not be
    // used from here on.
    EXPECT_EQ(game.GetTeamList(), nullptr);
    EXPECT_TRUE(s.skirmish->IsActive());
    Passes(40);
    EXPECT_FALSE(s.statusBar->IsActive());
    EXPECT_FALSE(s.buttonBar->IsActive());
}

namespace {

// Counts the pictures cut from the given place in an atlas. Only the corner and the width are
// compared, so a picture of another height still counts.
int CountSource(const std::vector<Picture>& pictures, const IntRect& source)
{
    int n = 0;
    for (const Picture& p : pictures)
        n += p.source.x == source.x && p.source.y == source.y && p.source.width == source.width ? 1 : 0;
    return n;
}

} // namespace

TEST_F(ScreensScenarioNull, ShopStarsAndSaveHelpPanelOnTheDemoArchive)
{
    Game& game = *program->game;
    ScreenSet& s = TheScreens();
    CloseAllGuiWindows();
    ASSERT_TRUE(program->StartSkirmish("Coast"));
    Passes(10);
    RenderTarget* original = game.GetRenderer();
    PictureTarget recording;
    // Runs one drawing call against the recording target and puts the real renderer back. The old
    // pictures are forgotten first, and the list is returned by value, so a later recording does
    // not change an earlier result.
    auto record = [&](auto draw) {
        recording.Forget();
        game.SetRenderer(&recording);
        draw();
        game.SetRenderer(original);
        return recording.pictures;
    };

    // The shop's bio: one star per rating point, at most ten, a no-star icon for a rating of 0.
    StructureManager& structures = *game.GetLevel()->GetStructureManager();
    int factory = 0;
    for (int i = 0; i < STRUCTURE_SLOTS; ++i)
        if (Structure* st = structures.GetStructure(i); st && st->GetType() == STRUCTURE_FACTORY)
            factory = i + 1;
    ASSERT_NE(factory, 0);
    // Pad 0 stands for no pad, which is enough here because nothing is bought.
    game.SetShopSelection(factory, 0);
    game.SetGameState(STATE_UNIT_SHOP);
    Passes(20);
    auto& shop = *static_cast<ShopScreen*>(s.shop);
    ASSERT_GT(shop.entryCount, 0);
    shop.SelectType(UT_LIGHT_TANK);
    ASSERT_EQ(shop.entries[shop.selected].type, UT_LIGHT_TANK);
    ASSERT_TRUE(shop.entries[shop.selected].displayUnit->HasWeapon());
    GuiWindow& shopWindow = *shop.GetWindow();
    // This is the shared table itself, not a copy. The entry is saved first and restored right
    // after the drawing, with no assertion between that could return early and leave the changed
    // ratings to later tests.
    UnitBasicParams& p = const_cast<UnitBasicParams&>(*GetBasicParams(shop.entries[shop.selected].type));
    const UnitBasicParams saved = p;
    // The four ratings cover the limits: the largest int is cut to 10 stars, 0 and -4 give one
    // no-star icon each, and 3 gives 3 stars. That makes 10 + 3 = 13 stars and 2 no-star icons.
    p.versus[0] = 0x7FFFFFFF;
    p.versus[1] = 0;
    p.versus[2] = 3;
    p.versus[3] = -4;
    const std::vector<Picture> bio = record([&] { shop.DrawBio(shopWindow); });
    p = saved;
    // Stars sit in column 9 and no-star icons in column 10, in cells of 32 or 56 pixels. Both
    // sizes are added up, so the totals hold whichever one the shop draws.
    const IntRect star{9 * 32, 120, 32, 32}, noStar{10 * 32, 120, 32, 32};
    const IntRect bigStar{56 * 9, 790, 52, 52}, bigNoStar{56 * 10, 790, 52, 52};
    EXPECT_EQ(CountSource(bio, star) + CountSource(bio, bigStar), 13);
    EXPECT_EQ(CountSource(bio, noStar) + CountSource(bio, bigNoStar), 2);
    CloseScreen(shop);
    game.SetGameState(STATE_SHOP_CLOSED);

    // The save screen: the help panel's frame in save mode only.
    auto& saveLoad = *static_cast<SaveLoadScreen*>(s.saveLoad);
    OpenScreen(saveLoad, SCREEN_SAVE, 0, 0);
    Passes(20);
    GuiWindow& w = *saveLoad.GetWindow();
    IntRect help = GetHalfPanelRect(2, false);
    const std::vector<Picture> panel = record([&] { saveLoad.DrawPanel(w); });
    EXPECT_EQ(CountSource(panel, IntRect{0, 400, help.width, help.height}), 1);
    // The mode is switched by hand on the open screen, so the two recordings differ in nothing but
    // the mode.
    saveLoad.loadMode = 1;
    EXPECT_EQ(CountSource(record([&] { saveLoad.DrawPanel(w); }), IntRect{0, 400, help.width, help.height}),
              0);
    CloseScreen(saveLoad);
}

TEST_F(ScreensScenarioNull, ForcedLossShowsTheBeatenGeneralAndRetryReloads)
{
    Game& game = *program->game;
    ScreenSet& s = TheScreens();
    CloseAllGuiWindows();
    ASSERT_TRUE(program->StartSkirmish("Coast"));
    Passes(10);
    // The reason is set before the state changes, and the lose screen is later expected to hold
    // the same one.
    game.SetGameOverReason(WLC_NO_ALLIED_HQ);
    game.SetGameState(STATE_LOST);
    ASSERT_TRUE(program->PassUntil([&] { return s.missionLose->IsActive(); }, 400));
    Passes(20);
    auto& lose = *static_cast<MissionLoseScreen*>(s.missionLose);
    EXPECT_NE(lose.portrait, 0);
    EXPECT_EQ(lose.loseReason, WLC_NO_ALLIED_HQ);
    EXPECT_NE(LookupString(MissionLoseScreen::ReasonKey(lose.loseReason).c_str()).ToUtf8(), "No String");
    EXPECT_FALSE(s.statusBar->IsActive());
    ClickControl(lose, MissionLoseScreen::kRetry);
    EXPECT_FALSE(lose.IsActive());
    EXPECT_EQ(lose.portrait, 0);
    // The same battle again, the bars back through its turn start.
    ASSERT_TRUE(program->PassUntil([&] { return program->BluesTurn(); }, 600));
    Passes(30);
    EXPECT_TRUE(s.statusBar->IsActive());
}

#endif
