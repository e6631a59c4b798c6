// The screens drawn on GL (SDL's offscreen driver) over a skirmish with test-painted atlases:
// every cell of the GUI tables one flat opaque colour of its own, notched (transparent) on its
// left side, and the general's portrait one colour, packed in a scratch data root's main
// archive with the demo's archive behind it. Pixels are read back where the layout puts
// each picture.
#include "ScreensTestSupport.h"
#include "ZipPack.h"
#include "game/HeadlessProgram.h"
#include "platform/ImageCodecs.h"
#include "screens/ComicScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#if defined(ZYFOR_PROGRAM_DIR) && defined(ZYFOR_ZIP_PACK)

using namespace screentest;

namespace {

struct PaintedCell
{
    IntRect rect;
    uint32_t colour = 0; // 0xRRGGBB, opaque
};

// The notch: the left sixth (at least 2 pixels) of the middle third of the rows.
bool InNotch(int column, int row, int width, int height)
{
    return column < std::max(2, width / 6) && row >= height / 3 && row < height * 2 / 3;
}

// cells[picture name][cell name]
std::map<std::string, std::map<std::string, PaintedCell>>& PaintedCells()
{
    static std::map<std::string, std::map<std::string, PaintedCell>> cells;
    return cells;
}

// The scratch root, made once a process and removed at its exit.
struct ScratchRoot
{
    std::string path;
    ~ScratchRoot()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
};

const std::string& PaintedRoot()
{
    static const ScratchRoot root{[] {
        namespace fs = std::filesystem;
        const fs::path dir = fs::temp_directory_path() / ("marrowick-painted-" + std::to_string(::getpid()));
        std::error_code ec;
        fs::remove_all(dir, ec);
        fs::create_directories(dir);
        // The demo's files as links, so nothing is mounted and every read is a loose file.
        // The painted pictures in the main archive, looked at first; the demo's archive behind
        // it for everything else.
        fs::create_symlink(fs::path(ZYFOR_PROGRAM_DIR) / "DataPC.zip", dir / "Demo.zip", ec);
        EXPECT_FALSE(ec) << ec.message();
        std::vector<PackEntry> entries;
        int seed = 0;
        auto paint = [&](const fs::path& table, const std::string& picture) {
            std::ifstream in(table);
            std::string line;
            std::vector<uint32_t> pixels;
            int width = 0, height = 0;
            auto& cells = PaintedCells()[picture];
            while (std::getline(in, line)) {
                if (size_t hash = line.find('#'); hash != std::string::npos)
                    line.resize(hash);
                std::istringstream words(line);
                std::string kind, name;
                if (!(words >> kind))
                    continue;
                if (kind == "atlas") {
                    words >> width >> height;
                    pixels.assign(size_t(width) * size_t(height), 0u);
                    continue;
                }
                IntRect r{};
                if (kind != "cell" || !(words >> name >> r.x >> r.y >> r.width >> r.height))
                    continue;
                bool again = false;
                for (const auto& [other, cell] : cells)
                    again |= cell.rect.x == r.x && cell.rect.y == r.y && cell.rect.width == r.width &&
                             cell.rect.height == r.height;
                if (again)
                    continue; // a frame over a panel: the panel keeps its flat colour
                ++seed;
                // The bar button white, so its team tint stands well clear of the scene.
                const uint32_t colour = name == "barbutton" ? 0xFFFFFFu
                                                            : uint32_t(40 + seed * 53 % 200) << 16 |
                                                                  uint32_t(40 + seed * 97 % 200) << 8 |
                                                                  uint32_t(40 + seed * 151 % 200);
                cells[name] = PaintedCell{r, colour};
                for (int row = 0; row < r.height; ++row)
                    for (int column = 0; column < r.width; ++column)
                        pixels[size_t(r.y + row) * size_t(width) + size_t(r.x + column)] =
                            InNotch(column, row, r.width, r.height) ? 0u : 0xFF000000u | colour;
            }
            PackEntry entry{picture + ".png", {}};
            ASSERT_TRUE(EncodePng(pixels.data(), width, height, true, entry.bytes)) << picture;
            entries.push_back(std::move(entry));
        };
        for (const auto& entry : fs::directory_iterator(fs::path(ZYFOR_SOURCE_DIR) / "data/gui"))
            if (entry.path().extension() == ".txt")
                paint(entry.path(), "GUI/" + entry.path().stem().string());
        // The general as one cell over his whole picture.
        const fs::path general = dir / "general.txt";
        std::ofstream(general) << "atlas 256 256\ncell general 0 0 256 256 FFFFFFFF\n";
        paint(general, "Comic/general");
        std::vector<uint8_t> zip;
        std::string error;
        EXPECT_TRUE(PackZip(std::move(entries), zip, error)) << error;
        std::ofstream(dir / "DataPC.zip", std::ios::binary)
            .write(reinterpret_cast<const char*>(zip.data()), std::streamsize(zip.size()));
        return dir.string();
    }()};
    return root.path;
}

const PaintedCell& Cell(const std::string& picture, const std::string& name)
{
    static const PaintedCell none{};
    auto p = PaintedCells().find(picture);
    if (p == PaintedCells().end() || !p->second.count(name)) {
        ADD_FAILURE() << "no cell " << picture << " " << name;
        return none;
    }
    return p->second.at(name);
}

// The painted cell with exactly that rectangle.
const PaintedCell& CellAt(const std::string& picture, const IntRect& r)
{
    static const PaintedCell none{};
    for (const auto& [name, cell] : PaintedCells()[picture])
        if (cell.rect.x == r.x && cell.rect.y == r.y && cell.rect.width == r.width &&
            cell.rect.height == r.height)
            return cell;
    ADD_FAILURE() << "no cell of " << picture << " at " << RectText(r);
    return none;
}

// A comic that plays on until the test ends.
class EndlessComic : public ComicPlayer
{
public:
    void Start(std::string_view) override {}
    int Tick() override { return 1; }
    bool HasEvents() const override { return true; }
};

std::unique_ptr<ComicPlayer> MakeEndlessComic()
{
    return std::make_unique<EndlessComic>();
}

bool Near(uint32_t got, uint32_t want, int tolerance = 6)
{
    for (int shift : {16, 8, 0})
        if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > tolerance)
            return false;
    return true;
}

// Each channel of the colour times the tint's (a plain draw in a colour).
uint32_t Tinted(uint32_t colour, ArgbColour tint)
{
    uint32_t out = 0;
    for (int shift : {16, 8, 0})
        out |= ((colour >> shift & 0xFF) * (tint >> shift & 0xFF) + 127) / 255 << shift;
    return out;
}

// The colourising draw: the picture's grey scaled into the tint up to half, then on to white.
uint32_t Colourised(uint32_t colour, ArgbColour tint)
{
    const float grey = (0.299f * float(colour >> 16 & 0xFF) + 0.587f * float(colour >> 8 & 0xFF) +
                        0.114f * float(colour & 0xFF)) /
                       255.0f;
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const float t = float(tint >> shift & 0xFF) / 255.0f;
        const float pure =
            grey < 0.5f ? t * grey * 2.0f : t * (1.0f - (grey - 0.5f) * 2.0f) + (grey - 0.5f) * 2.0f;
        out |= uint32_t(std::lround(std::clamp(pure, 0.0f, 1.0f) * 255.0f)) << shift;
    }
    return out;
}

class ScreensPaintedGl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static GpuDevice* keeper = [] {
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
            return CreateHiddenGlGpuDevice(16, 16);
        }();
        if (!keeper)
            GTEST_SKIP() << "no GL 4.5 context";
        ASSERT_FALSE(PaintedRoot().empty());
        InstallScreenEntryPoints({});
        InstallScreens();
        program = std::make_unique<headless::Program>(PaintedRoot(), &headless::GlDevice);
        if (!program->Start())
            GTEST_SKIP() << "no GL 4.5 context";
        CloseAllGuiWindows();
        ASSERT_TRUE(program->StartSkirmish("Coast"));
        // The camera comes to rest first: a scene moving beneath would spoil reads over it.
        ASSERT_TRUE(program->SettleTurn());
        Passes(20);
    }
    void TearDown() override
    {
        program.reset();
        InstallScreenEntryPoints({});
    }
    void Passes(int n, double ms = 20.0)
    {
        for (int i = 0; i < n; ++i)
            program->Pass(ms);
    }
    void Read()
    {
        Game& game = *program->game;
        ASSERT_EQ(game.GetEngine()->Parts().renderDevice->Gpu()->ReadSurface(
                      game.GetRenderer()->CurrentColourSurface(), &bytes),
                  GPU_OK);
    }
    uint32_t At(int x, int y) const
    {
        const int w = program->game->GetRenderer()->Width();
        const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
        return x >= 0 && y >= 0 && x < w && i + 3 < bytes.size()
                   ? uint32_t(bytes[i + 2]) << 16 | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i])
                   : 0xFFFFFFFFu;
    }
    // The rectangle shows the colour at its four inner corners and not just outside them, and
    // the notch (left middle) lets the colour through nowhere. margin: pixels left out each
    // side of the edge, where filtering blends (quads sit where a Direct3D 9 device puts them,
    // a fraction of a pixel off, so even a picture drawn 1:1 blends its edge pixels).
    void ExpectPictureAt(const IntRect& rect, uint32_t colour, const std::string& what, int margin = 1)
    {
        const IntRect r{rect.x + margin, rect.y + margin, rect.width - 2 * margin, rect.height - 2 * margin};
        const int right = r.x + r.width - 1, bottom = r.y + r.height - 1;
        for (auto [x, y] : {std::pair{r.x, r.y}, {right, r.y}, {r.x, bottom}, {right, bottom}})
            EXPECT_TRUE(Near(At(x, y), colour)) << std::hex << At(x, y) << " for " << colour << " at "
                                                << std::dec << x << "," << y << ": " << what;
        const int out = 1 + margin;
        for (auto [x, y] :
             {std::pair{r.x - out, r.y}, {right + out, bottom}, {r.x, r.y - out}, {right, bottom + out}})
            if (x >= 0 && y >= 0) {
                EXPECT_FALSE(Near(At(x, y), colour, 2)) << "outside at " << x << "," << y << ": " << what;
            }
        EXPECT_FALSE(Near(At(r.x, r.y + r.height / 2), colour, 2)) << "notch: " << what;
    }

    std::unique_ptr<headless::Program> program;
    std::vector<uint8_t> bytes;
};

} // namespace

TEST_F(ScreensPaintedGl, PauseZoomFrameAndTitleGlyphs)
{
    ScreenSet& s = TheScreens();
    const uint32_t panel = Cell("GUI/Zoomer", "panel").colour;
    OpenScreen(*s.pause, SCREEN_PAUSE, 200, 150);
    // Frames of the zoom: the panel fills exactly the window's rectangle of that frame.
    for (int frame = 0; frame < 3; ++frame) {
        Passes(1, 40.0);
        ASSERT_EQ(s.pause->state, MENU_SCREEN_OPENING) << frame;
        Read();
        const IntRect r = s.pause->GetWindow()->GetRect();
        ASSERT_GT(r.width, 12);
        ExpectPictureAt(r, panel, "zoom frame " + std::to_string(frame), 2);
    }
    Passes(20);
    ASSERT_EQ(s.pause->state, MENU_SCREEN_OPEN);
    Read();
    // The title's glyphs: pixels other than the panel's on the title's line (it stands on the
    // line 276 above the middle), centred on the screen's middle; the panel below it.
    const ScreenMetrics& m = GetScreenMetrics();
    const int line = m.halfHeight - 276;
    int glyphs = 0, least = m.width, most = -1;
    for (int y = line - 36; y < line + 4; ++y)
        for (int x = m.halfWidth - 300; x < m.halfWidth + 300; ++x)
            if (!Near(At(x, y), panel, 24)) {
                ++glyphs;
                least = std::min(least, x);
                most = std::max(most, x);
            }
    EXPECT_GT(glyphs, 60);
    EXPECT_LT(least, m.halfWidth - 20);
    EXPECT_GT(most, m.halfWidth + 20);
    EXPECT_NEAR((least + most) / 2, m.halfWidth, 16);
    for (int x = m.halfWidth - 300; x < m.halfWidth + 300; x += 5)
        EXPECT_TRUE(Near(At(x, line + 16), panel)) << x;
}

TEST_F(ScreensPaintedGl, PopupBackAndButtonsByChoiceCount)
{
    const ScreenEntryPoints& e = GetScreenEntryPoints();
    MoveChoicePopup& popup = *TheScreens().moveChoice;
    const uint32_t button = Cell("GUI/ChoiceBack", "button").colour;
    const MoveChoice choices[] = {MoveChoice(9), MoveChoice(8), MoveChoice(5), MoveChoice(1)};
    for (int count : {2, 3, 4}) {
        e.showMoveChoices(300, 400);
        for (int i = 0; i < count; ++i)
            e.addMoveChoice(choices[i]);
        Passes(4);
        Read();
        const IntRect r = popup.GetWindow()->GetRect();
        const uint32_t back = Cell("GUI/ChoiceBack", "back" + std::to_string(count)).colour;
        SCOPED_TRACE(count);
        EXPECT_EQ(r.height, popup.GetBackRect().height);
        ExpectPictureAt(r, back, "back");
        // Each shown button's strip (its right part, clear of the caption), the back below the
        // last one where a hidden button would be.
        for (int i = 0; i < 4; ++i) {
            const int y = r.y + 56 + i * 114;
            if (y + 4 >= r.y + r.height)
                break;
            const uint32_t got = At(r.x + 24 + 196, y + 4);
            EXPECT_TRUE(Near(got, i < count ? button : back)) << std::hex << got << " button " << i;
        }
        e.closeMoveChoices();
        Passes(4);
    }
}

TEST_F(ScreensPaintedGl, BarsTintedByTheTeamAndFaintUndo)
{
    ScreenSet& s = TheScreens();
    Game& game = *program->game;
    Team* team = game.GetTeamList()->GetCurrentTeam();
    ASSERT_NE(team, nullptr);
    ASSERT_FALSE(game.GetTeamList()->CanUndoMove());
    const ArgbColour tint = team->GetColour();
    GuiWindow* bar = s.buttonBar->GetWindow();
    GuiControl* undo = bar->FindControl(InGameButtonBar::kUndoButton);
    GuiControl* menu = bar->FindControl(InGameButtonBar::kTurnMenuButton);
    ASSERT_TRUE(undo && menu);
    const uint32_t disc = Cell("GUI/ingameUi", "barbutton").colour;
    // A point on each bar button clear of its icon: near the right end of the middle row.
    const int undoX = bar->x + undo->x + 104, menuX = bar->x + menu->x + 104, y = 56;

    // The background there with the bars away.
    GetScreenEntryPoints().hideBattleBars();
    Passes(30);
    ASSERT_FALSE(s.buttonBar->IsActive());
    Read();
    const uint32_t under = At(undoX, y);

    GetScreenEntryPoints().openBattleBars();
    Passes(30);
    Read();
    // The status bar's picture and the turn-menu button in the team's colour, full strength.
    const IntRect status{112, 0, 256, 112};
    SCOPED_TRACE(testing::Message() << std::hex << "tint " << tint);
    ExpectPictureAt(status, Colourised(Cell("GUI/ingameUi", "panel").colour, tint), "status bar");
    EXPECT_TRUE(Near(At(menuX, y), Tinted(disc, tint))) << std::hex << At(menuX, y);
    // Undo (nothing to undo) at a quarter strength over what lies beneath.
    const uint32_t full = Tinted(disc, tint);
    uint32_t faint = 0;
    for (int shift : {16, 8, 0})
        faint |=
            uint32_t((int(full >> shift & 0xFF) * 0x40 + int(under >> shift & 0xFF) * (255 - 0x40)) / 255)
            << shift;
    EXPECT_TRUE(Near(At(undoX, y), faint, 10)) << std::hex << At(undoX, y) << " for " << faint;
    EXPECT_FALSE(Near(At(undoX, y), full, 24))
        << std::hex << At(undoX, y) << " full " << full << " under " << under << " menu " << At(menuX, y);
}

TEST_F(ScreensPaintedGl, TurnMenuAndConfirmShowThePortrait)
{
    ScreenSet& s = TheScreens();
    const uint32_t general = Cell("Comic/general", "general").colour;
    for (MenuScreen* screen : {static_cast<MenuScreen*>(s.turnMenu), static_cast<MenuScreen*>(s.confirm)}) {
        OpenScreen(*screen, screen == s.turnMenu ? SCREEN_TURN_MENU : SCREEN_CONFIRM, 0, 0);
        Passes(20);
        Read();
        // 256 x 256 at 0.6, centred 200 in from the panel's right edge and 300 down.
        const IntRect w = screen->GetWindow()->GetRect();
        const int side = int(256 * 0.6f);
        const IntRect r{w.x + w.width - 200 - side / 2, w.y + 300 - side / 2, side, side};
        SCOPED_TRACE(screen == s.turnMenu ? "turn menu" : "confirm");
        EXPECT_TRUE(Near(At(r.x + side / 2, r.y + side / 2), general));
        EXPECT_TRUE(Near(At(r.x + 2, r.y + 2), general));
        EXPECT_TRUE(Near(At(r.x + side - 3, r.y + side - 3), general));
        EXPECT_FALSE(Near(At(r.x - 3, r.y + 2), general, 2));
        EXPECT_FALSE(Near(At(r.x + side + 2, r.y + side - 3), general, 2));
        EXPECT_FALSE(Near(At(r.x + 2, r.y + side / 2), general, 2)) << "notch on the left";
        CloseScreen(*screen);
        Passes(20);
    }
}

TEST_F(ScreensPaintedGl, ComicCornerButtonHolderAndIcon)
{
    ComicScreen& comic = *TheScreens().comic;
    const ComicMaker before = SetComicMaker(&MakeEndlessComic);
    comic.SetActive(true, false);
    Passes(6);
    ASSERT_TRUE(comic.IsActive());
    Read();
    const IntRect corner = GetCornerButtonRect();
    const IntRect holder{corner.x, corner.y + corner.height / 2 - 55, 114, 110};
    ExpectPictureAt(holder, Cell("GUI/ButtonBits", "iconholder").colour, "holder");
    const IntRect iconCell = GetButtonIconRect(0);
    const IntRect icon{holder.x + 57 - iconCell.width / 2, holder.y + 55 - iconCell.height / 2,
                       iconCell.width, iconCell.height};
    ExpectPictureAt(icon, CellAt("GUI/ButtonBits", iconCell).colour, "icon 0");
    SetComicMaker(before);
}

#endif
