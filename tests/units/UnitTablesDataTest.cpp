// The unit tables read through the data files and the CSV reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/DataFile.h"
#include "units/UnitTables.h"

namespace {

namespace fs = std::filesystem;

class UnitTableFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() /
                ("unit-tables-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::create_directories(root_ / "Units");
        oldRoot_ = GetDataRoot();
        SetDataRoot(root_.string());
    }
    void TearDown() override
    {
        SetDataRoot(oldRoot_);
        GetUnitTables().Clear();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void Write(const char* name, const std::string& text)
    {
        std::ofstream(root_ / "Units" / name, std::ios::binary) << text;
    }

    fs::path root_;
    std::string oldRoot_;
};

TEST_F(UnitTableFiles, ReadsBothTables)
{
    std::string basic = "// type, move, costs..., price\nType,Move,F,F2,R,L,S,Sh,Ri,Price\n";
    for (int t = 1; t <= 24; ++t)
        basic += "T" + std::to_string(t) + "\t" + std::to_string(t) + ",1,2,3,4,0,5,6," +
                 std::to_string(10 * t) + "\n";
    Write("BasicParams.TXT", basic);
    std::string damage = "Damage,1,2\n";
    for (int a = 1; a <= 24; ++a) {
        damage += "A";
        for (int t = 1; t <= 24; ++t)
            damage += "," + std::to_string(a == t ? 50 : 0);
        damage += "\n";
    }
    Write("Damage.CSV", damage);
    ASSERT_TRUE(LoadUnitTables());
    EXPECT_EQ(GetBasicParams(UT_MLRS)->movePoints, 6.0f);
    EXPECT_EQ(GetBasicParams(UT_MLRS)->landCost, 4.0f);
    EXPECT_EQ(GetUnitCost(UT_DOOR), 240);
    EXPECT_FLOAT_EQ(GetUnitTables().GetDamage(7, 7), 0.5f);
    EXPECT_EQ(GetUnitTables().GetDamage(7, 8), 0.0f);
}

TEST_F(UnitTableFiles, MissingFilesLeaveZeroTables)
{
    EXPECT_FALSE(LoadUnitTables());
    EXPECT_EQ(GetBasicParams(UT_TROOPER)->movePoints, 0.0f);
    EXPECT_EQ(GetUnitTables().GetDamage(1, 1), 0.0f);
}

} // namespace
