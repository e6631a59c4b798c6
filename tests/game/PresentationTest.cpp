// The battle's presentation parts headless: the message banner's window and band, the unit
// panel's pips and cells, the floating texts' slots and lifetime, the help icons' slots and
// trigger order, the scenery fader's factor, cap and reset, and the weather's showers, snow
// wrap and lighting. A recording target stands in for the screen, a synthetic font for the
// small font, and the game's frame clock is the test's.
#include "game/GameTestSupport.h"

#include "battle/HexGrid.h"
#include "battle/LevelParts.h"
#include "battle/Structure.h"
#include "battle/Team.h"
#include "battle/Unit.h"
#include "core/RandomStream.h"
#include "game/FloatingTexts.h"
#include "game/HelpIcons.h"
#include "game/PresentationAssets.h"
#include "game/SceneryFader.h"
#include "game/Weather.h"
#include "render/Material.h"
#include "render/MaterialTable.h"
#include "scene/Camera.h"
#include "scene/RenderList.h"
#include "scene/SceneNode.h"
#include "ui/GuiTestSupport.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace gametest;

namespace {

// One recorded DrawTextureRect call. The blend mode is not kept, because the target checks it as
// the call arrives.
struct TextureCall
{
    IntRect destination;
    IntRect source;
    int texture;
    ArgbColour colour;
    int variant;
};
// One recorded gradient fill, with the four colours in argument order. The banner test relies on
// entry 0 lying on a rectangle's upper edge and entries 2 and 3 on its lower edge.
struct GradientCall
{
    IntRect rect;
    ArgbColour colours[4];
};

// Stores the calls in the order they come, so index 0 is the first thing drawn since the last
// Reset. Tests that draw more than one frame must call Reset between frames, or the counts and
// indices they check would include earlier frames.
class PresentationTarget : public uitest::RecordingTarget
{
public:
    void DrawTextureRect(const IntRect& d, const IntRect& s, int texture, ArgbColour colour, int blend,
                         int variant) override
    {
        // A wrong blend mode fails the running test but the call is still recorded, so the later
        // geometry checks go on.
        EXPECT_EQ(blend, 3);
        textures.push_back({d, s, texture, colour, variant});
    }
    void FillRectGradient(const IntRect& r, ArgbColour a, ArgbColour b, ArgbColour c, ArgbColour d,
                          int blend) override
    {
        EXPECT_EQ(blend, 3);
        gradients.push_back({r, {a, b, c, d}});
    }
    // Clears only the two lists declared here; whatever the base class records is left as it is.
    void Reset()
    {
        textures.clear();
        gradients.clear();
    }
    std::vector<TextureCall> textures;
    std::vector<GradientCall> gradients;
};

// The two ids have to differ, as a texture check tells the atlases apart by nothing else.
constexpr int kIngameUi = 101;
constexpr int kZoomer = 102;

// A booted game with a synthetic small font (line spacing 20) and fake atlas ids.
struct PresentationFixture : GameFixture
{
    // The assets hold plain pointers to this font. The game sits in the base class and so outlives
    // both members, which is why the destructor takes the assets out before they go.
    std::unique_ptr<uitest::RecordingFont> font = uitest::MakeSyntheticFont();
    PresentationAssets assets;
    PresentationTarget target;

    PresentationFixture()
    {
        font->SetLineSpacing(20);
        assets.smallFont = font.get();
        assets.comicFont = font.get();
        assets.ingameUi = kIngameUi;
        assets.zoomer = kZoomer;
        // Installed before Boot, so the font and atlas ids are already in place while the game
        // starts.
        InstallPresentationAssets(&assets);
        Boot();
    }
    ~PresentationFixture() { InstallPresentationAssets(nullptr); }
    // Switches only the intros bit: it is masked out first and then set again if asked for, and
    // the profile's other flags pass through unchanged.
    void SetIntros(bool on)
    {
        const uint32_t flags = game->GetProfile()->GetFlags() & ~PROFILE_FLAG_INTROS;
        game->GetProfile()->SetFlags(flags | (on ? PROFILE_FLAG_INTROS : 0));
    }
};

EngineString Text(const char* s)
{
    EngineString e;
    e.AssignText(s);
    return e;
}

} // namespace

// ---- Message banner ------------------------------------------------------------------------------

TEST(PresentationBanner, TextShowsOnlyWhileFullyOpen)
{
    // The times are seconds since Show. Text appears 0.2 after opening and stops 0.1 before the
    // end, so 3.0 gives 0.2 to 2.9. With 0.29 the closing would start at 0.19, before the text
    // could appear, so none is drawn.
    struct Case
    {
        float duration;
        float firstText, lastText; // -1: never
    } cases[] = {{3.0f, 0.2f, 2.9f}, {0.29f, -1.0f, -1.0f}, {1.0f, 0.2f, 0.9f}};
    for (const Case& c : cases) {
        PresentationFixture f;
        MessageBanner banner(f.game.get());
        banner.Show(Text("Hold the bridge"), c.duration);
        float first = -1.0f, last = -1.0f;
        const float dt = 0.01f;
        // The limit of 1000 steps is ten seconds, so a banner that failed to close would fail the
        // check after the loop instead of hanging the test. The log is emptied before each draw,
        // so any content means text in this very step.
        for (int i = 1; banner.IsShowing() && i < 1000; ++i) {
            f.font->log.clear();
            banner.Draw(f.target, dt);
            const float e = float(i) * dt;
            if (!f.font->log.empty()) {
                if (first < 0.0f)
                    first = e;
                last = e;
            }
        }
        EXPECT_FALSE(banner.IsShowing());
        if (c.firstText < 0.0f) {
            EXPECT_LT(first, 0.0f) << c.duration;
        } else {
            // The tolerance is one step of 0.01 and a little for rounding.
            EXPECT_NEAR(first, c.firstText, 0.011f) << c.duration;
            EXPECT_NEAR(last, c.lastText, 0.011f) << c.duration;
        }
    }
}

// Follows the band through its opening for one second of the three, so the last recorded frame is
// the settled, open band. The height first overshoots to about 96 and then comes back to 80, which
// is why the tallest frame and the last frame are checked separately.
TEST(PresentationBanner, BandOfThreeLinesOpensToNearlyNinetySix)
{
    PresentationFixture f;
    RefreshScreenMetrics(&f.target);
    MessageBanner banner(f.game.get());
    // 10-pixel glyphs: the band's width less 20 holds a few words a line.
    const int perLine = (banner.GetWidth() - 20) / 10;
    std::string text;
    // Each word is two glyphs short of a full line. A second word would not fit beside it, so the
    // wrapping must give exactly one word a line and three lines.
    for (int line = 0; line < 3; ++line)
        text += std::string(size_t(perLine - 2), char('a' + line)) + " ";
    banner.Show(Text(text.c_str()), 3.0f);
    ASSERT_EQ(banner.GetLines().GetCount(), 3);
    const ScreenMetrics& screen = GetScreenMetrics();
    // The band's centre line lies 60 percent down the screen; a height of 480, for example, gives
    // 288. The halves grow away from this line, so it stays put while the band opens.
    const int y0 = int(float(screen.height) * 0.6f);
    const int x0 = screen.halfWidth - banner.GetWidth() / 2;
    int tallest = 0;
    for (int i = 0; i < 100; ++i) {
        f.target.Reset();
        banner.Draw(f.target, 0.01f);
        ASSERT_EQ(f.target.gradients.size(), 2u);
        const GradientCall& upper = f.target.gradients[0];
        const GradientCall& lower = f.target.gradients[1];
        // The upper gradient is only half of the band, hence the doubling.
        tallest = std::max(tallest, upper.rect.height * 2);
        EXPECT_EQ(upper.rect.x, x0);
        EXPECT_EQ(upper.rect.y + upper.rect.height, y0);
        EXPECT_EQ(lower.rect.y, y0);
        EXPECT_EQ(upper.colours[0], 0x40000000u);
        EXPECT_EQ(lower.colours[3], 0x40000000u);
        // The two halves must share a colour where they meet, or a seam would show along the
        // centre line.
        EXPECT_EQ(upper.colours[2], lower.colours[0]);
        // Two strips of the zoomer atlas from row 648 at the band's edges.
        ASSERT_EQ(f.target.textures.size(), 2u);
        EXPECT_EQ(f.target.textures[0].source.y, 648);
        EXPECT_EQ(f.target.textures[0].texture, kZoomer);
        // Both strips start 4 pixels above the edge they cover. With the centre at 288 and halves
        // of 40, they start at 244 and 324.
        EXPECT_EQ(f.target.textures[0].destination.y, y0 - upper.rect.height - 4);
        EXPECT_EQ(f.target.textures[1].destination.y, y0 + upper.rect.height - 4);
    }
    // Open: 80 pixels (two halves of 40), darkest (0xFF) along the centre.
    EXPECT_EQ(f.target.gradients[0].rect.height, 40);
    EXPECT_EQ(f.target.gradients[0].colours[2], 0xFF000000u);
    EXPECT_GE(tallest, 94);
    EXPECT_LE(tallest, 96);
}

// Covers the ways a banner ends up not showing: intros switched off at the start of a turn, Clear,
// and a duration that is no finite number.
TEST(PresentationBanner, IntrosOffAtTurnStartClearAndDamagedDurations)
{
    PresentationFixture f;
    f.game->SetGameMode(GAME_MODE_SKIRMISH);
    AdoptMap(*f.game, SkirmishMap({{3, 2, STRUCTURE_HQ, TEAM_BLUE}, {9, 9, STRUCTURE_HQ, TEAM_GREEN}}));
    f.game->SetGameState(STATE_TURN_START);
    // The intros rule is tested for this state, so the test stops here if the game did not take it
    // on.
    ASSERT_EQ(f.game->GetGameState(), STATE_TURN_START);
    MessageBanner banner(f.game.get());
    f.SetIntros(false);
    banner.Show(Text("Intel"), 2.0f);
    EXPECT_FALSE(banner.IsShowing());
    f.SetIntros(true);
    banner.Show(Text("Intel"), 2.0f);
    EXPECT_TRUE(banner.IsShowing());
    banner.Clear();
    EXPECT_FALSE(banner.IsShowing());
    f.target.Reset();
    banner.Draw(f.target, 0.02f);
    EXPECT_TRUE(f.target.gradients.empty());
    // A damaged script's duration never keeps the banner (and WAITINTEL) up for ever.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        // Elapsed time never compares as past NaN and never reaches infinity, so Show has to
        // refuse such values itself. The draw that follows proves that nothing starts late.
        banner.Show(Text("Intel"), bad);
        EXPECT_FALSE(banner.IsShowing());
        banner.Draw(f.target, 0.02f);
        EXPECT_FALSE(banner.IsShowing());
    }
    f.game->EndBattle();
}

// ---- Unit info panel -----------------------------------------------------------------------------

TEST(PresentationPanel, PipsAndCells)
{
    // Each cell stands for a fifth of the tank. A share of 0.47 is two full cells and 0.35 of a
    // third, and 0.35 * 240 is 84, the grey 0x54. Likewise 0.06 is 0.3 of a cell, giving 72 or
    // 0x48. The 0.04 left over from 0.24 is too little for a cell of its own. At 0.05 or less in
    // total, and for NaN, one red cell is shown.
    struct FuelCase
    {
        float share;
        std::vector<ArgbColour> colours;
        bool red;
    } fuel[] = {
        {1.0f, {ColourWhite, ColourWhite, ColourWhite, ColourWhite, ColourWhite}, false},
        {0.47f, {ColourWhite, ColourWhite, 0xFF545454u}, false},
        {0.04f, {0xFFFF0000u}, true},
        {0.05f, {0xFFFF0000u}, true},
        {0.06f, {0xFF484848u}, false},
        {0.24f, {ColourWhite}, false},
        {std::numeric_limits<float>::quiet_NaN(), {0xFFFF0000u}, true},
    };
    for (const FuelCase& c : fuel) {
        PanelMark cells[5];
        const int n = UnitInfoPanel::FuelCells(c.share, cells);
        // Stops on a wrong count, since the loop below indexes the expected colours by it.
        ASSERT_EQ(n, int(c.colours.size())) << c.share;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(cells[i].colour, c.colours[size_t(i)]) << c.share << " cell " << i;
            EXPECT_EQ(cells[i].x, 68 + i * 24);
            EXPECT_EQ(cells[i].y, 66);
            // Only the red warning cell is taken from the zoomer atlas.
            EXPECT_EQ(cells[i].fromZoomer, c.red);
        }
    }
    // White pips are rounds left and come first; grey ones are spent. Both are limited by the
    // eight places: 12 of 12 shows eight white, and 3 of 10 shows three white and five grey.
    struct AmmoCase
    {
        int left, maximum, white, grey;
    } ammo[] = {{2, 3, 2, 1}, {0, 0, 0, 0}, {12, 12, 8, 0}, {3, 10, 3, 5}};
    for (const AmmoCase& c : ammo) {
        // Holds exactly the eight pips of the limit, so a maximum of 12 must be cut down before
        // anything is written.
        PanelMark pips[8];
        const int n = UnitInfoPanel::AmmoPips(c.left, c.maximum, pips);
        ASSERT_EQ(n, c.white + c.grey);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(pips[i].colour, i < c.white ? ColourWhite : 0xFF404040u);
            EXPECT_EQ(pips[i].x, 68 + i * 20);
        }
    }
}

TEST(PresentationPanel, DrawsTheUnitInTeamColourAndForgetsItWhenItGoes)
{
    PresentationFixture f;
    UnitTablesFixture tables;
    f.game->SetGameMode(GAME_MODE_SKIRMISH);
    AdoptMap(*f.game, SkirmishMap({{3, 2, STRUCTURE_HQ, TEAM_BLUE}, {9, 9, STRUCTURE_HQ, TEAM_GREEN}}));
    Team* blue = f.game->GetTeamList()->FindTeam(TEAM_BLUE);
    ASSERT_NE(blue, nullptr);
    // SpawnUnit gives back an id, so the unit itself is looked up from the team.
    Unit* grenadier = blue->FindUnitById(blue->SpawnUnit(UT_GRENADIER, MakeHexCoord(4, 4), 0, false, 1.0f));
    Unit* engineer = blue->FindUnitById(blue->SpawnUnit(UT_ENGINEER, MakeHexCoord(5, 5), 0, false, 1.0f));
    ASSERT_NE(grenadier, nullptr);
    ASSERT_NE(engineer, nullptr);
    // Two rounds left of the unit's three, which is what the two white pips and the single grey
    // one below come from.
    grenadier->Fields().ammo = 2;
    UnitInfoPanel* panel = f.game->GetUnitInfoPanel();
    const int y = GetScreenMetrics().height - 112;

    panel->SetUnit(grenadier);
    panel->Draw(f.target);
    ASSERT_GE(f.target.textures.size(), 3u);
    // The draw order is fixed: the team-coloured picture first, then the frame over it, then the
    // marks.
    EXPECT_EQ(f.target.textures[0].destination.y, y);
    EXPECT_EQ(f.target.textures[0].colour, blue->GetColour());
    EXPECT_EQ(f.target.textures[0].variant, 1);
    EXPECT_EQ(f.target.textures[1].source.x, 376); // the frame
    int white = 0, grey = 0, marks = 0;
    for (const TextureCall& t : f.target.textures) {
        // Pips and the attack mark are recognised by where they sit in the atlas: source (130,
        // 120) is an ammo pip and source column 352 is the attack mark.
        if (t.source.x == 130 && t.source.y == 120)
            (t.colour == ColourWhite ? white : grey) += 1;
        marks += t.source.x == 352;
    }
    EXPECT_EQ(white, 2);
    EXPECT_EQ(grey, 1);
    EXPECT_EQ(marks, grenadier->CanAttackNow() ? 1 : 0);

    // An Engineer never shows the attack mark.
    f.target.Reset();
    panel->SetUnit(engineer);
    panel->Draw(f.target);
    for (const TextureCall& t : f.target.textures)
        EXPECT_NE(t.source.x, 352);

    // A unit going away leaves the panel empty.
    const int id = engineer->GetId();
    // Dying alone is not the end of the unit; RemoveDeadUnits takes it off the team. The id was
    // read beforehand, and the old pointer is not used again after this.
    blue->FindUnitById(id)->Die(1, nullptr);
    blue->RemoveDeadUnits();
    EXPECT_EQ(panel->GetUnit(), nullptr);
    f.game->EndBattle();
}

// ---- Floating texts ------------------------------------------------------------------------------

TEST(PresentationFloatingText, SlotChoice)
{
    // An age of zero marks a free slot. ChooseSlot takes a free slot if there is one and otherwise
    // the oldest text, with ties going to the lowest index.
    GameFloatingText texts;
    for (int i = 0; i < 8; ++i)
        texts.Add("x", Vec3(0, 0, 0));
    // Nine in one frame: all eight share an age, the lowest slot goes.
    EXPECT_EQ(texts.ChooseSlot(), 0);
    texts.SetAge(0, 0.5f);
    texts.SetAge(1, 1.5f);
    texts.SetAge(2, 1.0f);
    EXPECT_EQ(texts.ChooseSlot(), 1);
    texts.Add("new", Vec3(1, 2, 3, 4));
    // A new text starts slightly above zero, because an age of exactly zero would make its slot
    // look free.
    EXPECT_FLOAT_EQ(texts.GetSlot(1).age, 0.0001f);
    EXPECT_FLOAT_EQ(texts.GetSlot(1).position[3], 4.0f);
    EXPECT_EQ(texts.GetSlot(1).text.ToUtf8(), "new");
    // Slot 5 now wins although slot 2 is much older, since a free slot comes before any text that
    // is still showing.
    texts.SetAge(5, 0.0f);
    EXPECT_EQ(texts.ChooseSlot(), 5);
}

// A text lives two seconds. It starts at 0.0001, so after 120 steps of 1/60 it stands just above
// 2: frame 120 still draws it, and frame 121 finds it over age and frees the slot.
TEST(PresentationFloatingText, DrawnForOneHundredTwentyFramesAtItsLiftedPoint)
{
    PresentationFixture f;
    SkyCamera camera(IntRect{0, 0, 640, 480}, 640.0f / 480.0f, 0.1f, 100.0f);
    Matrix4 pose;
    pose.SetLookAt(Vec3(0, 5, -10), Vec3(0, 0, 0), 0.0f);
    camera.GetView()->SetPose(pose);
    // Update must follow the new pose, so that WorldToScreen and the texts project through it.
    camera.Update();
    GameFloatingText texts(f.game.get());
    texts.SetCamera(&camera);
    texts.Add("A", Vec3(0, 0, 0));
    // A text behind the camera ages unseen.
    texts.Add("B", Vec3(0, 5, -20));
    int drawnA = 0, drawnB = 0, freedIn = 0;
    for (int frame = 1; frame <= 130; ++frame) {
        f.font->log.clear();
        texts.Draw(f.target, 1.0f / 60.0f);
        drawnA += f.font->log.find('A') != std::string::npos;
        drawnB += f.font->log.find('B') != std::string::npos;
        // Remembers only the first frame in which the slot was found free.
        if (!freedIn && texts.GetSlot(0).age == 0.0f)
            freedIn = frame;
        if (frame == 60) {
            // Half way: drawn centred on the projection of the lifted point.
            int x = 0, y = 0;
            // The text's own point on the ground; LiftedPoint adds the rise that belongs to the
            // age.
            const float lifted[4] = {0, 0, 0, 0};
            ASSERT_TRUE(
                camera.WorldToScreen(GameFloatingText::LiftedPoint(lifted, texts.GetSlot(0).age), x, y));
            // The log holds each text followed by its x, and a glyph is 10 pixels wide, so a
            // centred "A" starts 5 left of the projected point. Only x is compared here.
            EXPECT_NE(f.font->log.find("A" + std::to_string(x - 5) + ","), std::string::npos) << f.font->log;
        }
    }
    EXPECT_EQ(drawnA, 120);
    EXPECT_EQ(freedIn, 121);
    EXPECT_EQ(drawnB, 0);
    // The lift: 0.03 units at the start, about 2 at the end.
    const float at[4] = {0, 0, 0, 0};
    EXPECT_NEAR(GameFloatingText::LiftedPoint(at, 0.0001f).y, 0.0304f, 0.001f);
    EXPECT_NEAR(GameFloatingText::LiftedPoint(at, 2.0f).y, 2.0f, 0.01f);
}

// ---- Help icons ----------------------------------------------------------------------------------

namespace {

// Moves nothing and writes the target hex to the shared log, so a test can count the flights an
// icon caused.
class PresentationCamera : public CameraController
{
public:
    void FlyToHex(const HexGrid*, HexCoord hex) override
    {
        Note("fly " + std::to_string(hex.column) + "," + std::to_string(hex.row));
    }
};

// A skirmish with help icon models installed. The fixture owns both models; the icons put copies
// of them into the scenes.
struct IconFixture : PresentationFixture
{
    SceneNode* iconModel = new SceneNode(NodeTransform, "HelpIcon");
    SceneNode* effectModel = new SceneNode(NodeTransform, "HelpIconEffect");
    IconFixture()
    {
        // The child lets the tests see that copies are deep, and gives them a node below the
        // icon's root to tap.
        AttachChild(iconModel, new SceneNode(NodeTransform, "HelpIconPart"));
        SetHelpIconModels(iconModel, effectModel);
        game->SetCameraController(std::make_unique<PresentationCamera>());
        game->SetGameMode(GAME_MODE_SKIRMISH);
        AdoptMap(*game, SkirmishMap({{3, 2, STRUCTURE_HQ, TEAM_BLUE}, {9, 9, STRUCTURE_HQ, TEAM_GREEN}}));
        // The level owns the icons, so this pointer is good only until EndBattle.
        icons = static_cast<GameHelpIcons*>(game->GetLevel()->GetHelpIcons());
    }
    ~IconFixture()
    {
        // The order matters: the battle ends while the models still exist, then the installed
        // pointers are withdrawn, and only then are the models deleted.
        game->EndBattle();
        SetHelpIconModels(nullptr, nullptr);
        delete iconModel;
        delete effectModel;
    }
    GameHelpIcons* icons = nullptr;
};

} // namespace

// Follows the slots from empty to full. The lowest free slot is used first, a triggered icon gives
// its slot back, and positions in the table stay stable, as ReadSlot addresses icons by index.
TEST(PresentationHelpIcons, SlotsAndModels)
{
    IconFixture f;
    ASSERT_NE(f.icons, nullptr);
    for (int i = 0; i < 3; ++i)
        f.icons->Add(MakeHexCoord(i, 1), Text("help"), 2.0f);
    // Each icon a deep copy of the model on the world scene at its hex's surface.
    for (int i = 0; i < 3; ++i) {
        const GameHelpIcons::Slot& s = f.icons->GetSlot(i);
        ASSERT_NE(s.model, nullptr);
        EXPECT_NE(s.model, f.iconModel);
        EXPECT_EQ(s.model->GetParent(), f.game->GetWorldScene());
        EXPECT_EQ(s.model->GetChildCount(), 1);
        const Vec3 p = f.game->GetLevel()->GetHexGrid().HexToWorldOnSurface(MakeHexCoord(i, 1));
        EXPECT_FLOAT_EQ(s.model->world.row[3].x, p.x);
        EXPECT_FLOAT_EQ(s.model->world.row[3].z, p.z);
    }
    // A tap on the middle one's child node triggers it; the next icon fills its slot.
    EXPECT_EQ(f.icons->TriggerByModel(f.icons->GetSlot(1).model->GetChild(0)), 1);
    EXPECT_FALSE(f.icons->GetSlot(1).inUse);
    f.icons->Add(MakeHexCoord(7, 7), Text("next"), 2.0f);
    EXPECT_TRUE(f.icons->GetSlot(1).inUse);
    EXPECT_EQ(f.icons->GetSlot(1).hex, MakeHexCoord(7, 7));
    // What a saved battle reads of a slot: its hex, text and time; nothing of a free slot.
    HexCoord hex;
    EngineString text;
    float seconds = 0.0f;
    ASSERT_TRUE(f.icons->ReadSlot(1, hex, text, seconds));
    EXPECT_EQ(hex, MakeHexCoord(7, 7));
    EXPECT_EQ(text.ToUtf8(), "next");
    EXPECT_FLOAT_EQ(seconds, 2.0f);
    // Slot 3 is free, and the next two indices lie just outside the table on either side. All of
    // them are refused with false.
    EXPECT_FALSE(f.icons->ReadSlot(3, hex, text, seconds));
    EXPECT_FALSE(f.icons->ReadSlot(-1, hex, text, seconds));
    EXPECT_FALSE(f.icons->ReadSlot(GameHelpIcons::kSlots, hex, text, seconds));
    // Full: a seventeenth is ignored.
    for (int i = 0; i < 20; ++i)
        f.icons->Add(MakeHexCoord(10, 10), Text("more"), 1.0f);
    // Three slots were taken before the loop, so 13 of its 20 icons fit and the other seven are
    // dropped. They all share one hex, which is no reason to refuse them.
    int used = 0;
    for (int i = 0; i < GameHelpIcons::kSlots; ++i)
        used += f.icons->GetSlot(i).inUse;
    EXPECT_EQ(used, 16);
    // A node that is not an icon's, and none, trigger nothing.
    SceneNode other(NodeTransform, "Unit");
    EXPECT_EQ(f.icons->TriggerByModel(&other), 0);
    EXPECT_EQ(f.icons->TriggerByModel(nullptr), 0);
}

// Icons on the same hex are triggered one at a time, lowest slot first. Each trigger flies the
// camera there, shows that icon's text and starts an effect.
TEST(PresentationHelpIcons, TwoOnAHexAndTheTriggerOrder)
{
    IconFixture f;
    f.game->SetGameState(STATE_TURN);
    f.icons->Add(MakeHexCoord(4, 4), Text("first"), 2.0f);
    f.icons->Add(MakeHexCoord(4, 4), Text("second"), 3.0f);
    // The answer is yes or no, not a count: two icons on the hex still give 1.
    EXPECT_EQ(f.icons->HasIconAt(MakeHexCoord(4, 4)), 1);
    EXPECT_EQ(f.icons->HasIconAt(MakeHexCoord(4, 5)), 0);
    Log().clear();
    EXPECT_EQ(f.icons->TriggerAt(MakeHexCoord(4, 4)), 1);
    EXPECT_FALSE(f.icons->GetSlot(0).inUse);
    EXPECT_TRUE(f.icons->GetSlot(1).inUse);
    EXPECT_EQ(f.icons->HasIconAt(MakeHexCoord(4, 4)), 1);
    EXPECT_EQ(Count("fly 4,4"), 1);
    EXPECT_TRUE(f.game->GetMessageBanner()->IsShowing());
    // The duration of the first icon; the second would have given 3.
    EXPECT_FLOAT_EQ(f.game->GetMessageBanner()->GetDuration(), 2.0f);
    // The effect plays in the explosions scene, turned about X, and goes once it has finished
    // (an effect without emitters is finished at once).
    EXPECT_EQ(f.icons->GetEffectCount(), 1);
    EXPECT_EQ(f.game->GetExplosionScene()->GetChildCount(), 1);
    // Finished effects are removed by Update and not by the trigger, so the effect is still
    // counted before this call.
    f.icons->Update();
    EXPECT_EQ(f.icons->GetEffectCount(), 0);
    EXPECT_EQ(f.game->GetExplosionScene()->GetChildCount(), 0);
    EXPECT_EQ(f.icons->TriggerAt(MakeHexCoord(4, 4)), 1);
    EXPECT_EQ(f.icons->HasIconAt(MakeHexCoord(4, 4)), 0);
    EXPECT_EQ(f.icons->TriggerAt(MakeHexCoord(4, 4)), 0);
}

// With intros off at the start of a turn the banner refuses the text, but the rest of the trigger
// still happens: the camera flies, the effect plays and the icon is used up.
TEST(PresentationHelpIcons, TurnStartWithoutIntrosAndWithoutModels)
{
    IconFixture f;
    f.SetIntros(false);
    f.game->SetGameState(STATE_TURN_START);
    ASSERT_EQ(f.game->GetGameState(), STATE_TURN_START);
    // Without its model (a missing asset) an icon still stands, by its hex.
    SetHelpIconModels(nullptr, f.effectModel);
    f.icons->Add(MakeHexCoord(2, 2), Text("intel"), 2.0f);
    EXPECT_EQ(f.icons->GetSlot(0).model, nullptr);
    EXPECT_EQ(f.icons->HasIconAt(MakeHexCoord(2, 2)), 1);
    Log().clear();
    EXPECT_EQ(f.icons->TriggerAt(MakeHexCoord(2, 2)), 1);
    EXPECT_EQ(Count("fly 2,2"), 1);
    EXPECT_FALSE(f.game->GetMessageBanner()->IsShowing());
    EXPECT_EQ(f.icons->GetEffectCount(), 1);
    EXPECT_EQ(f.icons->HasIconAt(MakeHexCoord(2, 2)), 0);
    SetHelpIconModels(f.iconModel, f.effectModel);
}

// ---- Scenery fader -------------------------------------------------------------------------------

namespace {

// A map scene of scenery nodes, each a box node of radius about 0.87 at the given spot.
struct FaderScene
{
    SceneNode root{NodeTransform, "Map"};
    int material = 0;
    bool ownTable = false;
    FaderScene()
    {
        // The material table is global and may already exist. The scene creates it only when it is
        // empty and remembers that, so that the destructor shuts down only a table of its own and
        // otherwise deletes just the one material.
        if (MaterialTableSize() == 0)
            ownTable = InitMaterials(256) != 0;
        material = NewMaterial("PresentationFaderTree", 1, LightingLambert, 0, 0);
    }
    ~FaderScene()
    {
        // The nodes belong to the list of owned pointers, which is destroyed before the root. The
        // root has to let go of them here, or it would be left holding dangling children.
        root.children.clear();
        if (ownTable)
            ShutdownMaterials();
        else
            DeleteMaterial(material);
    }
    SceneNode* AddTree(const char* name, const Vec3& at)
    {
        auto* node = new SceneNode(NodeTransform, name);
        node->local.SetIdentity();
        node->local.SetTranslationVec(at);
        node->SetMaterialIndex(material);
        AttachChild(&root, node);
        // Brings the world matrix up to date with the local position just set, so the node stands
        // at its spot before the fader collects it.
        UpdateWorldFromParent(node);
        owned.emplace_back(node);
        return node;
    }
    std::vector<std::unique_ptr<SceneNode>> owned;
};

// Row 2 of the result is the viewing direction and row 3 the position, which the tests below read
// directly.
Matrix4 CameraLooking(const Vec3& from, const Vec3& to)
{
    Matrix4 m;
    m.SetLookAt(from, to, 0.0f);
    return m;
}

} // namespace

// Fading is weaker the more steeply the camera looks down. With h = 5 the downward part of the
// view is 0.447, its cube 0.089 and the factor about 0.54; with h = 20 they are 0.894, 0.716 and
// about 0.86. Near the ground the factor is almost 0.5.
TEST(PresentationFader, FactorBehindTheFightAndReset)
{
    // The camera at (0, h, 0) looks at the fight at (0, 0, 10): one tree half way along the
    // line of sight, one behind the fight, one well aside, and a rock that is no scenery.
    for (float h : {0.5f, 5.0f, 20.0f}) {
        FaderScene scene;
        ASSERT_NE(scene.material, 0);
        SceneNode* between = scene.AddTree("Map/Tree1/Tree1_03", Vec3(0, h * 0.5f, 5));
        SceneNode* behind = scene.AddTree("Map/PALM2/palm2", Vec3(0, 0, 15));
        SceneNode* aside = scene.AddTree("Map/Cactus3/Cactus3", Vec3(20, 0, 5));
        // Stands exactly where the faded tree stands, so only its name can keep it out; the count
        // of three proves that it was not collected.
        scene.AddTree("Map/Rock1/Rock1", Vec3(0, h * 0.5f, 5));
        // Declared after the scene and therefore destroyed first, while the nodes and the material
        // table still exist.
        GameSceneryFader fader;
        fader.Collect(&scene.root);
        ASSERT_EQ(fader.GetCount(), 3);
        fader.SetTarget(Vec3(0, 0, 10), 2.0f);
        EXPECT_TRUE(fader.IsEnabled());
        const Matrix4 camera = CameraLooking(Vec3(0, h, 0), Vec3(0, 0, 10));
        fader.UpdateFrom(camera);
        const float m = -camera.row[2].y;
        const float expected = 0.5f + 0.5f * std::clamp(m * m * m, 0.0f, 1.0f);
        // Entries keep the order of the scene, so 0 is the tree in between, 1 the one behind and 2
        // the one aside.
        EXPECT_NEAR(fader.FadeFactor(camera, fader.GetEntry(0).centre, fader.GetEntry(0).radius), expected,
                    1e-5f);
        EXPECT_FLOAT_EQ(fader.FadeFactor(camera, fader.GetEntry(1).centre, fader.GetEntry(1).radius), 1.0f);
        EXPECT_FLOAT_EQ(fader.FadeFactor(camera, fader.GetEntry(2).centre, fader.GetEntry(2).radius), 1.0f);
        // The node is drawn with the entry's faded material through an override, where 0 means
        // none. Its own material index is untouched, so Reset only has to clear the override.
        EXPECT_EQ(between->materialOverride, fader.GetEntry(0).fadedMaterial) << h;
        EXPECT_EQ(behind->materialOverride, 0);
        EXPECT_EQ(aside->materialOverride, 0);
        const Material* faded = GetMaterial(fader.GetEntry(0).fadedMaterial);
        ASSERT_NE(faded, nullptr);
        EXPECT_NEAR(faded->colours[0].a, expected, 1e-5f);
        EXPECT_EQ(faded->blendMode, 3);
        EXPECT_NE(faded->GetFlags() & MaterialForceDepthWrite, 0u);
        fader.Reset();
        EXPECT_FALSE(fader.IsEnabled());
        EXPECT_EQ(between->materialOverride, 0);
        EXPECT_EQ(between->GetMaterialIndex(), scene.material);
    }
}

// The table holds 128 entries, filled in scene order. The last two of the 130 trees are left out
// and simply never fade.
TEST(PresentationFader, KeepsTheFirstHundredTwentyEight)
{
    FaderScene scene;
    std::vector<SceneNode*> trees;
    for (int i = 0; i < 130; ++i)
        trees.push_back(scene.AddTree("Tree2/Tree2", Vec3(float(i), 0, 0)));
    GameSceneryFader fader;
    fader.Collect(&scene.root);
    ASSERT_EQ(fader.GetCount(), 128);
    EXPECT_EQ(fader.GetEntry(0).node, trees[0]);
    EXPECT_EQ(fader.GetEntry(127).node, trees[127]);
}

// ---- Weather -------------------------------------------------------------------------------------

TEST(PresentationWeather, ShowersRiseInTwoHundredTicksAndDryInThreeHundredThirtyFour)
{
    // A fixed seed makes the random drops and targets the same in every run.
    ReseedRandom(1, 99);
    RainEffect rain;
    Matrix4 camera = CameraLooking(Vec3(0, 10, 0), Vec3(0, 0, 10));
    rain.Update(camera, 0.0f, true);
    // Tick 1 draws a target; keep the tick counter away from the next draw.
    rain.SetIntensity(0, 1000, 1);
    int ticks = 0;
    while (rain.GetCurrentIntensity() < 1000 && ticks < 1000) {
        rain.Tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 200);
    // Drying takes longer than the 256 ticks between targets: the test steps over the draw.
    rain.SetIntensity(1000, 0, 1);
    ticks = 0;
    while (rain.GetCurrentIntensity() > 0 && ticks < 1000) {
        // The counter started at 1 and has reached 256 here, where a new random target would be
        // drawn. Moving it to 257 keeps the target at 0, and the intensity carries on from its
        // present value.
        if (ticks == 255)
            rain.SetIntensity(rain.GetCurrentIntensity(), 0, 257);
        rain.Tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 334);
    // A frame of 0.1 s runs three ticks; drops fall half a unit a tick within their spawn box.
    const RainEffect::Drop before = rain.GetDrop(0);
    rain.Update(camera, 0.1f, false);
    const RainEffect::Drop& after = rain.GetDrop(0);
    // Life counts down with each tick, so a higher value means the drop was spawned anew and its
    // old position says nothing. The difference in life is the number of ticks it has fallen.
    if (after.life < before.life) {
        EXPECT_NEAR(after.tail.y, before.tail.y - 0.5f * float(before.life - after.life), 1e-4f);
    }
    for (int i = 0; i < RainEffect::kDrops; ++i) {
        const RainEffect::Drop& d = rain.GetDrop(i);
        EXPECT_NEAR(d.head.y - d.tail.y, 1.0f, 1e-4f);
        EXPECT_LE(d.tail.y, 4.5f + 1e-4f);
        // Only the lowest byte varies between drops, from 64 to 128; the other three are the same
        // for all.
        EXPECT_EQ(d.colour & 0xFFFFFF00u, 0x40404000u);
        EXPECT_GE(int(d.colour & 0xFF), 64);
        EXPECT_LE(int(d.colour & 0xFF), 128);
    }
}

// The view points down at 45 degrees along z. Dropping its height and scaling it back to length
// one leaves (0, 0, 1), while the position is kept.
TEST(PresentationWeather, SpawnFrameFollowsTheFlattenedForward)
{
    const Matrix4 tilted = CameraLooking(Vec3(3, 10, 4), Vec3(3, 0, 14));
    const Matrix4 frame = RainEffect::SpawnFrame(tilted);
    EXPECT_NEAR(frame.row[2].y, 0.0f, 1e-6f);
    EXPECT_NEAR(frame.row[2].z, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(frame.row[3].x, 3.0f);
    // Looking straight down leaves no horizontal forward: the camera's own matrix, never NaN.
    Matrix4 down;
    down.SetIdentity();
    down.row[1] = Vec3(0, 0, 1);
    // The horizontal parts are tiny but not zero, so a test for exactly zero would miss this case
    // and scale up noise.
    down.row[2] = Vec3(1e-7f, -1, 1e-7f);
    down.row[3] = Vec3(1, 9, 2, 1);
    const Matrix4 kept = RainEffect::SpawnFrame(down);
    for (int r = 0; r < 4; ++r)
        for (float v : {kept.row[r].x, kept.row[r].y, kept.row[r].z})
            EXPECT_TRUE(std::isfinite(v));
    EXPECT_FLOAT_EQ(kept.row[2].y, -1.0f);
}

// The volume is a disc of radius 5 around a centre 5 units ahead of the camera. Tick takes no
// camera, so the centre read here holds for the rest of the test.
TEST(PresentationWeather, SnowWrapsToTheOppositeSide)
{
    ReseedRandom(1, 7);
    SnowEffect snow(0);
    const Matrix4 camera = CameraLooking(Vec3(0, 10, 0), Vec3(0, 0, 10));
    snow.Update(camera, 0.0f, true);
    snow.Update(camera, 1.0f / 30.0f, false);
    const float cx = snow.CentreX(), cz = snow.CentreZ();
    EXPECT_NEAR(cz, 5.0f, 1e-4f);
    // A flake that drifted past the volume's edge on +x comes back on -x.
    SnowEffect::Flake& f = snow.FlakeAt(0);
    f.previous = Vec3(cx + 4.9f, 8.0f, cz);
    f.position = Vec3(cx + 5.2f, 8.0f, cz);
    const Vec3 v = f.velocity;
    snow.Tick();
    // The new place comes from the last position inside, mirrored through the centre, plus one
    // step of velocity: 4.9 becomes -4.9. Mirroring the point at 5.2 would put the flake outside
    // again on the other side.
    EXPECT_NEAR(snow.GetFlake(0).position.x, cx - 4.9f + v.x, 1e-4f);
    EXPECT_NEAR(snow.GetFlake(0).position.z, cz + v.z, 1e-4f);
    // Every flake inside the volume's disc; one below height 1 rises by 15.
    f.position = Vec3(cx, 1.0f, cz);
    f.velocity = Vec3(0, -0.02f, 0);
    snow.Tick();
    // The step comes first and takes the flake from 1.0 to 0.98; being below 1 it is then raised
    // by 15.
    EXPECT_NEAR(snow.GetFlake(0).position.y, 15.98f, 1e-4f);
    // Flake 0 was placed by hand, so the check starts after it. The limit leaves a little room
    // beyond 5.
    for (int i = 1; i < SnowEffect::kFlakes; ++i) {
        const SnowEffect::Flake& g = snow.GetFlake(i);
        EXPECT_LE(std::hypot(g.position.x - cx, g.position.z - cz), 5.05f) << i;
    }
}

// The values run linearly with x. The level is 2x - 1; the added colour goes up to 0xB4 (180), so
// one half gives 90 or 0x5A; the tint falls from 0xFF to 0, with 127.5 rounded up to 0x80. The
// layer's alpha lies half way between 127 and 229 at 178, or 0xB2. Only the layer colour also
// depends on the kind.
TEST(PresentationWeather, LightingValuesAndWeatherOff)
{
    struct Case
    {
        int kind;
        float x;
        float level;
        ArgbColour add, tint, layer;
    } cases[] = {
        {0, 0.0f, -1.0f, 0x000000u, 0xFFFFFFFFu, 0x7FDCDCC8u},
        {0, 1.0f, 1.0f, 0xB4B4B4u, 0x00000000u, 0xE5303030u},
        {0, 0.5f, 0.0f, 0x5A5A5Au, 0x80808080u, 0xB286867Cu},
        {2, 0.0f, -1.0f, 0x000000u, 0xFFFFFFFFu, 0xFFFFFFF0u},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(GameWeather::WeatherLevel(c.x), c.level);
        EXPECT_EQ(GameWeather::AddColour(c.x), c.add) << c.x;
        EXPECT_EQ(GameWeather::Tint(c.x), c.tint) << c.x;
        EXPECT_EQ(GameWeather::LayerColour(c.kind, c.x), c.layer) << c.kind << " " << c.x;
    }
    PresentationFixture f;
    ASSERT_NE(f.game->GetCamera(), nullptr);
    GameWeather weather(0, f.game.get());
    // Sets the camera's two colours and the first light layer together; the values are those of
    // the second row of the table above.
    weather.ApplyLighting(1.0f);
    EXPECT_EQ(f.game->GetCamera()->AddColour(), 0xB4B4B4u);
    EXPECT_EQ(f.game->GetCamera()->Tint(), 0u);
    EXPECT_EQ(f.game->GetLightSet()->GetLayer(0)->colour, 0xE5303030u);
    // With the weather off nothing moves and the lighting keeps its last state.
    f.game->GetProfile()->SetFlags(f.game->GetProfile()->GetFlags() | kWeatherOffFlag);
    weather.Update();
    EXPECT_EQ(f.game->GetCamera()->Tint(), 0u);
    // A life of 0 shows that the drop was never spawned, so the update did not reach the rain.
    EXPECT_EQ(weather.GetRain()->GetDrop(0).life, 0);
    // A snow map never darkens the scene.
    f.game->GetProfile()->SetFlags(f.game->GetProfile()->GetFlags() & ~kWeatherOffFlag);
    GameWeather snow(3, f.game.get());
    // The camera still carries the dark tint from above, so the neutral values that follow must
    // have been written by this update.
    snow.UpdateWith(IdentityMatrix(), 0.1f);
    EXPECT_EQ(f.game->GetCamera()->Tint(), 0xFFFFFFFFu);
    EXPECT_EQ(f.game->GetCamera()->AddColour(), 0u);
}
