// The campaign's files, medals, results and map view, and the achievements' bits, points and
// popup.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ProfileTestSupport.h"
#include "battle/StringTable.h"
#include "core/SaveDataBlob.h"
#include "core/ScriptReader.h"
#include "game/Achievements.h"
#include "game/Campaign.h"
#include "game/Profile.h"

using namespace profiletest;

namespace {

void OpenText(ScriptReader& r, const std::string& text, const char* name)
{
    r.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), name);
}

// A campaign whose "Mission" files are texts in memory, keyed by mission folder.
class TextCampaign : public Campaign
{
public:
    TextCampaign(Profile* profile, std::map<std::string, std::string> missions)
        : Campaign("Standard", profile), missions_(std::move(missions))
    {
    }
    bool OpenMissionFile(const std::string& path, ScriptReader& reader) override
    {
        opened.push_back(path);
        for (const auto& [folder, text] : missions_)
            if (path == "Campaigns\\Standard/" + folder + "/Mission") {
                OpenText(reader, text, "Mission");
                return true;
            }
        return false;
    }
    int Load(const std::string& campaign)
    {
        ScriptReader r;
        OpenText(r, campaign, "Campaign");
        return LoadCampaignFrom(r);
    }
    std::vector<std::string> opened;

private:
    std::map<std::string, std::string> missions_;
};

std::string Params(const std::string& body)
{
    return "[PARAMS]\n" + body + "ENDPARAMS\n";
}

struct CampaignParts
{
    MemoryStorage storage;
    SaveDataBlob blob{&storage};
    Profile profile{&blob, &storage};
    StringTable table;

    CampaignParts()
    {
        ScriptReader texts;
        OpenText(texts, "[M1_T]\nFirst Light\n[M1_D]\nCross\\nthe river\n[M1_O]\nTake the HQ\n", "eng");
        table.LoadSet(1, texts);
        ScriptReader game;
        OpenText(game, "[DIFFHUD_EASY]\nEasy\n[DIFFHUD_HARD]\nHard\n", "eng");
        table.LoadSet(0, game);
    }
};

} // namespace

TEST(CampaignFiles, MissionsParseWithTheirDefaultsAndBadOnesAreSkipped)
{
    CampaignParts p;
    const std::map<std::string, std::string> missions = {
        {"M1", Params("M1_T\nM1_D\nM1_O\n100, 200\n2, 3, 4\n500, 700\nB12\n")},
        // Defaults: marker, windows, cash and hex missing; the terminator is not read as a line.
        {"M2", Params("M1_T\nM1_D\nM1_O\n")},
        // Numbers that are not there leave their lines to the next reads.
        {"M3", Params("M1_T\nM1_D\nM1_O\nZ99\n")},
        {"Short", Params("M1_T\nM1_D\n")},
        {"NoBlock", "[OTHER]\nx\n"},
    };
    TextCampaign c(&p.profile, missions);
    ASSERT_EQ(c.Load("[LISTBOXNAME]\nStandard Campaign\n[MISSIONORDER]\nM1\nShort\nMissing\nNoBlock\nM2\nM3\n"
                     "MISSIONORDEREND\nNotAMission\n"),
              1);
    EXPECT_EQ(c.GetTitle(), "Standard Campaign");
    ASSERT_EQ(c.GetMissionCount(), 3);
    const MissionRecord& m1 = c.GetMission(0);
    EXPECT_EQ(m1.folder, "M1");
    EXPECT_EQ(m1.title, "First Light");
    EXPECT_EQ(m1.description, "Cross\nthe river");
    EXPECT_EQ(m1.objective, "Take the HQ");
    EXPECT_EQ(m1.markerX, 100);
    EXPECT_EQ(m1.markerY, 200);
    EXPECT_EQ(m1.t1, 2);
    EXPECT_EQ(m1.t2, 3);
    EXPECT_EQ(m1.t3, 4);
    EXPECT_EQ(m1.playerCash, 500);
    EXPECT_EQ(m1.enemyCash, 700);
    HexCoord b12;
    ASSERT_TRUE(ParseHexCoord("B12", b12));
    EXPECT_EQ(m1.startHex, b12);
    const MissionRecord& m2 = c.GetMission(1);
    EXPECT_EQ(m2.folder, "M2");
    EXPECT_EQ(m2.markerX, 32);
    EXPECT_EQ(m2.t1, 1);
    EXPECT_EQ(m2.t2, 5);
    EXPECT_EQ(m2.t3, 5);
    EXPECT_EQ(m2.playerCash, 0);
    EXPECT_EQ(m2.startHex, MakeHexCoord(23, 15));
    const MissionRecord& m3 = c.GetMission(2);
    // "Z99" is no marker and no windows, so it is left to the cash line, which reads no number;
    // the hex line is then the terminator, which is not taken.
    EXPECT_EQ(m3.markerX, 32);
    EXPECT_EQ(m3.t2, 5);
    EXPECT_EQ(m3.playerCash, 0);
    EXPECT_EQ(m3.startHex, MakeHexCoord(23, 15));
    // Nothing past the terminator was tried as a mission.
    for (const std::string& path : c.opened)
        EXPECT_EQ(path.find("NotAMission"), std::string::npos);

    // The description counts from 1 and names the difficulty.
    c.SelectMission(0);
    EXPECT_EQ(c.GetDescription(), "Mission 1 of 3\nEasy\n\nCross\nthe river");
    EXPECT_EQ(c.GetMissionPath(), "Campaigns\\Standard/M1");
    EXPECT_EQ(c.GetStartCash(1), 500);
    EXPECT_EQ(c.GetStartCash(0), 700);
    c.SelectMission(3);
    c.SelectMission(-1);
    EXPECT_EQ(c.GetCurrentMission(), 0);
}

TEST(CampaignFiles, ListsWithoutMissionsOrTerminatorsByTable)
{
    const std::string m = Params("M1_T\nM1_D\nM1_O\n");
    const struct
    {
        const char* what;
        std::string campaign;
        int loaded;
        int count;
        const char* title;
    } cases[] = {
        {"no terminator", "[MISSIONORDER]\nA\nB\n", 1, 2, "Unnamed"},
        {"a block ends the list", "[MISSIONORDER]\nA\n[LISTBOXNAME]\nVantreth\n", 1, 1, "Vantreth"},
        {"empty title line", "[LISTBOXNAME]\n[MISSIONORDER]\nA\nMISSIONORDEREND\n", 1, 1, "Unnamed"},
        {"no mission left", "[MISSIONORDER]\nGone\nMISSIONORDEREND\n", 0, 0, "Unnamed"},
        {"no list", "[LISTBOXNAME]\nOssalind\n", 0, 0, "Ossalind"},
        {"a name climbing out", "[MISSIONORDER]\n..\\A\nMISSIONORDEREND\n", 0, 0, "Unnamed"},
    };
    for (const auto& c : cases) {
        CampaignParts p;
        TextCampaign campaign(&p.profile, {{"A", m}, {"B", m}, {"..\\A", m}});
        EXPECT_EQ(campaign.Load(c.campaign), c.loaded) << c.what;
        EXPECT_EQ(campaign.GetMissionCount(), c.count) << c.what;
        EXPECT_EQ(campaign.GetTitle(), c.title) << c.what;
    }
    // 25 names: the first 20 are kept.
    std::string many = "[MISSIONORDER]\n";
    for (int i = 0; i < 25; ++i)
        many += "A\n";
    CampaignParts p;
    TextCampaign campaign(&p.profile, {{"A", m}});
    EXPECT_EQ(campaign.Load(many), 1);
    EXPECT_EQ(campaign.GetMissionCount(), 20);
}

TEST(CampaignMedals, TurnWindowsGiveTheMedalAndTurnsLeft)
{
    CampaignParts p;
    TextCampaign c(&p.profile, {{"A", Params("M1_T\nM1_D\nM1_O\n32,32\n1, 5, 5\n")}});
    ASSERT_EQ(c.Load("[MISSIONORDER]\nA\n"), 1);
    c.SelectMission(0);
    const struct
    {
        int day, medal, left;
    } cases[] = {{1, 1, 1}, {2, 2, 5}, {6, 2, 1}, {7, 3, 5}, {11, 3, 1}, {12, 4, 0}, {40, 4, 0}};
    for (const auto& k : cases) {
        int left = -1;
        EXPECT_EQ(c.MedalForTurns(k.day, left), k.medal) << "day " << k.day;
        EXPECT_EQ(left, k.left) << "day " << k.day;
    }
}

TEST(CampaignMedals, ResultsKeepTheBetterMedalAndTheScoreDecidesEqualOnes)
{
    CampaignParts p;
    const std::string m = Params("M1_T\nM1_D\nM1_O\n");
    TextCampaign c(&p.profile, {{"A", m}, {"B", m}, {"C", m}});
    ASSERT_EQ(c.Load("[MISSIONORDER]\nA\nB\nC\n"), 1);
    const struct
    {
        int medal, score;
        int storedMedal, storedScore;
        bool best;
    } steps[] = {
        {2, 3, 2, 3, false}, // first result: stored, no "new best"
        {2, 2, 2, 3, false}, // same medal, lower score: kept
        {3, 9, 2, 3, false}, // worse medal, higher score: kept (never a downgrade)
        {2, 4, 2, 4, true},  // same medal, higher score
        {1, 1, 1, 1, true},  // better medal, lower score
    };
    for (const auto& s : steps) {
        c.SelectMission(0);
        bool best = true;
        EXPECT_TRUE(c.RecordMissionResult(s.medal, s.score, best));
        EXPECT_EQ(best, s.best);
        EXPECT_EQ(c.GetMedal(0, 0), s.storedMedal);
        EXPECT_EQ(c.GetScore(0, 0), s.storedScore);
        EXPECT_EQ(c.GetCurrentMission(), 1);
        EXPECT_FALSE(p.profile.IsDirty()); // saved
    }
    EXPECT_FALSE(c.IsAllGold());
    EXPECT_EQ(c.FirstOpenMission(), 1);
    // After the last mission: false, and mission 0 is current.
    c.SelectMission(2);
    bool best = false;
    EXPECT_FALSE(c.RecordMissionResult(1, 1, best));
    EXPECT_EQ(c.GetCurrentMission(), 0);
    EXPECT_FALSE(c.IsCompleteAt(0));
    c.SelectMission(1);
    c.RecordMissionResult(1, 1, best);
    EXPECT_TRUE(c.IsCompleteAt(0));
    EXPECT_TRUE(c.IsAllGold());
    EXPECT_FALSE(c.IsCompleteAt(1));
    EXPECT_EQ(c.FirstOpenMission(), 2); // all played: the last
}

TEST(CampaignMap, SelectableRangeGlideAndTaps)
{
    CampaignParts p;
    const std::string m1 = Params("M1_T\nM1_D\nM1_O\n100, 100\n");
    const std::string m2 = Params("M1_T\nM1_D\nM1_O\n800, 800\n");
    const std::string m3 = Params("M1_T\nM1_D\nM1_O\n900, 900\n");
    TextCampaign c(&p.profile, {{"A", m1}, {"B", m2}, {"C", m3}});
    ASSERT_EQ(c.Load("[MISSIONORDER]\nA\nB\nC\n"), 1);
    CampaignMapLayout layout;
    layout.x = 54;
    layout.y = 107;
    c.SetMapLayout(layout);

    // At difficulty 0 only missions up to the first open one can be picked; at others all.
    c.RestartMapView(1.0f);
    EXPECT_EQ(c.GetFirstOpen(), 0);
    EXPECT_EQ(c.GetHighestSelectable(), 0);
    EXPECT_EQ(c.MissionAtPoint(100, 100), 0);
    EXPECT_EQ(c.MissionAtPoint(800, 800), -1);
    EXPECT_EQ(c.MissionAtPoint(100 + 59, 100), 0);
    EXPECT_EQ(c.MissionAtPoint(100 + 60, 100), -1);
    p.profile.SetDifficulty(2);
    c.RestartMapView(1.0f);
    EXPECT_EQ(c.GetHighestSelectable(), 2);
    EXPECT_EQ(c.MissionAtPoint(800, 800), 1);

    // The glide closes 7/s of the distance per second (frames of at most 0.1 s) and then
    // gives way to dragging; the target is clamped so the view stays on the picture.
    EXPECT_EQ(c.GetScrollMode(), 0);
    c.UpdateMapView(0, 0, false, 0.05f);
    const float goalX = 208.0f - 208.0f, goalY = 182.0f - 182.0f; // mission 0 clamped to the corner
    EXPECT_FLOAT_EQ(c.GetScrollX(), goalX);
    EXPECT_FLOAT_EQ(c.GetScrollY(), goalY);
    c.SelectMission(2);
    for (int i = 0; i < 200 && c.GetScrollMode() == 0; ++i)
        c.UpdateMapView(0, 0, false, 1.0f); // counts as 0.1 s
    EXPECT_EQ(c.GetScrollMode(), 1);
    EXPECT_FLOAT_EQ(c.GetScrollX(), 208.0f - (1023.0f - 208.0f));
    EXPECT_FLOAT_EQ(c.GetScrollY(), 182.0f - (1023.0f - 182.0f));

    // A tap on mission 1's marker selects it; a drag past 6 pixels does not.
    const float sx = c.GetScrollX(), sy = c.GetScrollY();
    const float px = 54 + sx + 800, py = 107 + sy + 800;
    c.UpdateMapView(px, py, true, 0.02f);
    EXPECT_EQ(c.GetPressedMission(), 1);
    EXPECT_TRUE(c.UpdateMapView(px, py, false, 0.02f, 3.0f));
    EXPECT_EQ(c.GetCurrentMission(), 1);
    EXPECT_FLOAT_EQ(c.GetSelectionTime(), 3.0f);
    EXPECT_EQ(c.GetScrollMode(), 0);
    for (int i = 0; i < 200 && c.GetScrollMode() == 0; ++i)
        c.UpdateMapView(0, 0, false, 0.1f);
    const float tx = 54 + c.GetScrollX() + 800, ty = 107 + c.GetScrollY() + 800;
    c.UpdateMapView(tx, ty, true, 0.02f);
    c.UpdateMapView(tx + 7, ty, true, 0.02f);
    EXPECT_EQ(c.GetPressedMission(), -1);
    EXPECT_FALSE(c.UpdateMapView(tx + 7, ty, false, 0.02f));
}

// ---- Achievements ---------------------------------------------------------------------------------

TEST(AchievementTable, BitsPointsAndThePopupTimer)
{
    MemoryStorage storage;
    SaveDataBlob blob(&storage);
    Profile profile(&blob, &storage);
    Achievements a;
    a.Attach(&profile, nullptr, nullptr);
    int points = -1;
    EXPECT_EQ(a.CountEarned(points), 0);
    EXPECT_EQ(points, 0);
    EXPECT_EQ(a.GetPopupId(), 13);

    EXPECT_EQ(a.AwardAchievement(14), 1);
    EXPECT_FALSE(profile.IsDirty()); // saved at once
    const int writes = storage.writes;
    EXPECT_EQ(a.AwardAchievement(14), 0); // a second award: no popup restart, no save
    EXPECT_EQ(storage.writes, writes);
    EXPECT_FLOAT_EQ(a.GetPopupTimeLeft(), 5.0f);
    EXPECT_EQ(a.GetPopupId(), 14);
    a.TickPopup(1.0f);
    EXPECT_EQ(a.AwardAchievement(2), 1);
    EXPECT_FLOAT_EQ(a.GetPopupTimeLeft(), 5.0f); // a newer award restarts the single timer
    EXPECT_EQ(a.GetPopupId(), 2);
    a.TickPopup(9.0f);
    EXPECT_FLOAT_EQ(a.GetPopupTimeLeft(), 0.0f);

    // Ids past the table award nothing and their stored bits stay.
    profile.SetAchievementBitsLow(profile.GetAchievementBitsLow() | 0x00F00000u);
    profile.SetAchievementBitsHigh(0x5);
    for (int id : {16, 20, 31, 32, 63, 64, -1})
        EXPECT_EQ(a.AwardAchievement(id), 0) << id;
    EXPECT_TRUE(a.IsEarned(20));
    EXPECT_TRUE(a.IsEarned(34));
    EXPECT_FALSE(a.IsEarned(33));
    EXPECT_EQ(profile.GetAchievementBitsHigh(), 0x5u);
    EXPECT_EQ(a.CountEarned(points), 2);
    EXPECT_EQ(points, 50 + 75);
    for (int id = 0; id < ACHIEVEMENT_COUNT; ++id)
        a.AwardAchievement(id);
    EXPECT_EQ(a.CountEarned(points), 16);
    EXPECT_EQ(points, 1000);
    EXPECT_EQ(profile.GetAchievementBitsLow(), 0x00F0FFFFu);

    const IntRect cell = Achievements::IconCell(9);
    EXPECT_EQ(cell.x, 64);
    EXPECT_EQ(cell.y, 64);
    EXPECT_EQ(cell.width, 64);
}

TEST(CampaignMap, DescriptionLinesFadeInOneAfterAnother)
{
    const struct
    {
        int line;
        float seconds;
        uint32_t colour;
    } cases[] = {
        {0, 0.0f, 0x00010101u}, {0, 0.2f, 0xFFFFFFFFu}, {0, 0.4f, 0xFFFFFF40u}, {0, 9.0f, 0xFFFFFF40u},
        {3, 0.3f, 0x00010101u}, {3, 0.5f, 0xFFFFFFFFu}, {3, 0.7f, 0xFFFFFF40u}, {1, 0.05f, 0x00010101u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Campaign::DescriptionLineColour(c.line, c.seconds), c.colour)
            << "line " << c.line << " at " << c.seconds;
}
