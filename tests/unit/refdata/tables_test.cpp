// Checks the shipped tables against the row layouts the tools read by position,
// so a bad edit of data/reference fails here rather than in a tool.
#include "store/reference_data.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

const json& data() {
    // Loaded once on first use and shared by the tests below, which only read it. References
    // handed out by table() therefore stay valid for the whole run.
    static const json items = aq::loadReferenceData(AQ_TEST_DATA_DIR);
    return items;
}

const json& table(const std::string& name) {
    const auto& items = data();
    const std::string key = "datebase_" + name;
    // An exception fails the calling test with the missing key named; at() alone would not say
    // that a table was expected.
    if (!items.contains(key)) throw std::runtime_error("missing table " + key);
    return items.at(key);
}

// Exact decimal in millionths; nullopt for anything that is not plain decimal text.
std::optional<int64_t> fixed(const std::string& s) {
    // No sign, no exponent, and at most six decimals, so that nothing is lost when scaling. "5."
    // and ".5" do not match either.
    static const std::regex re(R"(^(\d+)(?:\.(\d{1,6}))?$)");
    std::smatch m;
    if (!std::regex_match(s, m, re)) return std::nullopt;
    std::string frac = m[2].str();
    // Padding on the right turns the decimals into millionths: "0.00323" has the fraction "00323",
    // which becomes "003230", so the result is 3230.
    frac.resize(6, '0');
    return std::stoll(m[1].str()) * 1000000 + std::stoll(frac);
}

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t bar = s.find('|', start);
        // For the last piece bar is npos, and substr cuts the oversized length to what is left.
        // Empty pieces are kept, so "a||b" gives three and an empty text gives one; comparing list
        // lengths therefore notices a missing entry.
        out.push_back(s.substr(start, bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return out;
}

// One number, or two numbers joined by "~".
bool isNumberOrRange(const json& cell) {
    // Only the form is checked. A range whose second number is smaller, such as "5~2", would still
    // match.
    static const std::regex re(R"(^\d+(\.\d+)?(~\d+(\.\d+)?)?$)");
    return cell.is_string() && std::regex_match(cell.get<std::string>(), re);
}

bool isPositiveDecimal(const json& cell) {
    // A JSON number is refused even if positive, because these cells must be text.
    if (!cell.is_string()) return false;
    auto v = fixed(cell.get<std::string>());
    return v && *v > 0;
}

// Every table: a list of rows of the given width with ids 1..n in order.
void checkShape(const std::string& name, size_t width, bool hasId = true) {
    SCOPED_TRACE(name);
    const json& rows = table(name);
    // A failed ASSERT leaves only this function, so the caller still goes on to check the
    // remaining tables.
    ASSERT_TRUE(rows.is_array());
    ASSERT_FALSE(rows.empty());
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_TRUE(rows[i].is_array()) << "row " << i;
        EXPECT_EQ(rows[i].size(), width) << "row " << i;
        if (hasId) {
            // Ids equal to position plus one let a row be found by index, as the test for id 12
            // does with index 11.
            EXPECT_EQ(rows[i][0], json(static_cast<int>(i + 1))) << "row " << i;
        }
    }
}

// The last test of the file also uses the length of this list to account for every delivered item,
// so a new table must be added here as well.
const char* const kTables[] = {"pipe",
                               "PipeLengthConvert",
                               "ResidentialWaterStandard",
                               "UseWaterFlowDL",
                               "U0_ac",
                               "UseWaterPersent",
                               "WaterHighDay",
                               "HotWaterHighDay",
                               "ITS_90",
                               "DrainageWaterFlowDL",
                               "DrainageWaterPersent",
                               "StormIntensity",
                               "RainStackFlow",
                               "FireNozzle",
                               "FireHose",
                               "SprinklerBasis"};

TEST(ReferenceTables, EveryTableIsDelivered) {
    for (const char* name : kTables) EXPECT_TRUE(data().contains(std::string("datebase_") + name)) << name;
}

// RainStackFlow is left out because its ids are not consecutive; its own test below checks its
// width and ids.
TEST(ReferenceTables, RowWidthsAndIds) {
    checkShape("pipe", 14);
    checkShape("PipeLengthConvert", 10);
    checkShape("ResidentialWaterStandard", 6);
    checkShape("UseWaterFlowDL", 4);
    checkShape("U0_ac", 3);
    checkShape("UseWaterPersent", 15);
    checkShape("WaterHighDay", 9);
    checkShape("HotWaterHighDay", 9);
    // This table has no id column: its first cell is the temperature as text.
    checkShape("ITS_90", 2, false);
    checkShape("DrainageWaterFlowDL", 4);
    checkShape("DrainageWaterPersent", 15);
    checkShape("StormIntensity", 8);
    checkShape("FireNozzle", 4);
    checkShape("FireHose", 4);
    checkShape("SprinklerBasis", 5);
}

// The columns the rainwater, hydrant and sprinkler tools read as numbers are
// decimal text, greater than zero unless the formula allows zero.
TEST(ReferenceTables, FireAndRainTablesHoldDecimalText) {
    struct Cols {
        const char* table;
        // The lists hold column indexes counted from 0, with the id in column 0.
        std::vector<int> positive;
        std::vector<int> nonNegative;
        std::vector<int> texts;
    };
    const Cols cases[] = {
        {"StormIntensity", {4, 7}, {5, 6}, {1, 2}}, {"RainStackFlow", {2, 4}, {}, {3}},
        {"FireNozzle", {1, 2, 3}, {}, {}},          {"FireHose", {2, 3}, {}, {1}},
        {"SprinklerBasis", {2, 3, 4}, {}, {1}},
    };
    for (const auto& c : cases) {
        for (const auto& r : table(c.table)) {
            SCOPED_TRACE(std::string(c.table) + " " + r.dump());
            EXPECT_TRUE(r[0].is_number_integer());
            for (int col : c.positive) EXPECT_TRUE(isPositiveDecimal(r[col])) << "column " << col;
            for (int col : c.nonNegative) {
                // Zero is allowed here, but a negative value is not, since fixed() accepts no
                // sign.
                EXPECT_TRUE(r[col].is_string() && fixed(r[col].get<std::string>())) << "column " << col;
            }
            for (int col : c.texts)
                EXPECT_TRUE(r[col].is_string() && !r[col].get<std::string>().empty()) << "column " << col;
        }
    }
}

TEST(ReferenceTables, StormFormulasNameTheirParameterForm) {
    for (const auto& r : table("StormIntensity")) {
        // The cell must hold the number 1 or 2; the text "1" would not be equal.
        EXPECT_TRUE(r[3] == json(1) || r[3] == json(2)) << r.dump();
    }
}

// The stack is the first row of its class that is large enough, so each class
// must ascend; ids are unique and integers, though not consecutive.
TEST(RainStackFlow, DiametersAndCapacitiesAscendWithinEachClass) {
    const json& rows = table("RainStackFlow");
    ASSERT_FALSE(rows.empty());
    std::set<int> ids;
    // Remembers the last row for each class separately, so the order is checked correctly even if
    // rows of the two classes are mixed.
    std::map<int, std::pair<int64_t, int64_t>> last;  // class -> (diameter, capacity)
    for (const auto& r : rows) {
        SCOPED_TRACE(r.dump());
        ASSERT_EQ(r.size(), 5u);
        ASSERT_TRUE(r[0].is_number_integer());
        EXPECT_TRUE(ids.insert(r[0].get<int>()).second) << "duplicate id";
        ASSERT_TRUE(r[1] == json(1) || r[1] == json(2));
        // Compared as integers, because as text "75" would sort after "110".
        const auto d = fixed(r[2].get<std::string>());
        const auto q = fixed(r[4].get<std::string>());
        ASSERT_TRUE(d && q);
        const int cls = r[1].get<int>();
        if (auto it = last.find(cls); it != last.end()) {
            // Strictly less, so a repeated diameter within a class fails too.
            EXPECT_LT(it->second.first, *d) << "diameters ascend within a class";
            EXPECT_LT(it->second.second, *q) << "a larger stack carries more";
        }
        last[cls] = {*d, *q};
        // Nominal sizes are named by them; plastics by outside diameter and wall.
        const std::string name = r[3].get<std::string>();
        // With diameter 110, a class 1 name must begin with "DN110" and a class 2 name with
        // "110×". The sign after the plastic diameter keeps "110" from matching a longer number.
        EXPECT_EQ(name.rfind(cls == 1 ? "DN" + r[2].get<std::string>() : r[2].get<std::string>() + "×", 0), 0u);
    }
    EXPECT_EQ(last.size(), 2u) << "both classes";
}

TEST(PipeTable, CoversBothKindsAndOtherServices) {
    const json& rows = table("pipe");
    std::set<int> ids;
    for (const auto& r : rows) ids.insert(r[0].get<int>());
    // 118 different integers with least 1 and greatest 118 can only be 1 to 118 without a gap.
    EXPECT_EQ(ids.size(), 118u);
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), 118);
}

TEST(PipeTable, ReadColumnsAreFilledAndConsistent) {
    for (const auto& r : table("pipe")) {
        SCOPED_TRACE(r[1].dump());
        ASSERT_TRUE(r[0].is_number_integer());
        EXPECT_FALSE(r[1].get<std::string>().empty());
        EXPECT_FALSE(r[2].get<std::string>().empty()) << "standard";
        const std::string symbol = r[3].get<std::string>();
        EXPECT_TRUE(symbol == "DN" || symbol == "De") << symbol;
        EXPECT_TRUE(isPositiveDecimal(r[9])) << "Hazen-Williams C";
        EXPECT_TRUE(isPositiveDecimal(r[12])) << "Manning n";

        const auto sizes = split(r[5].get<std::string>());
        const auto inner = split(r[6].get<std::string>());
        // The two lists are matched by position, so a missing entry would pair sizes with the
        // wrong bores. This must stop the test before the loop indexes both.
        ASSERT_EQ(sizes.size(), inner.size());
        std::optional<int64_t> previous;
        for (size_t k = 0; k < sizes.size(); ++k) {
            auto d = fixed(sizes[k]);
            auto di = fixed(inner[k]);
            ASSERT_TRUE(d && di) << sizes[k] << " / " << inner[k];
            EXPECT_GT(*di, 0);
            if (previous) {
                // The pipe pickers take the first size that fits, which is the smallest only if
                // the list ascends.
                EXPECT_LT(*previous, *d) << "diameters must ascend";
            }
            previous = d;
            // An outside diameter is larger than its bore.
            if (symbol == "De") {
                EXPECT_LT(*di, *d);
            }
        }

        // Where outside diameters and walls are listed, the bore is exactly OD - 2 * wall.
        const std::string od = r[8].get<std::string>();
        const std::string wall = r[10].get<std::string>();
        // Rows without outside diameters are listed by bore, so there is no wall either and the
        // two size columns must be identical.
        if (od.empty()) {
            EXPECT_TRUE(wall.empty());
            EXPECT_EQ(r[5], r[6]) << "bore series list the bore itself";
            continue;
        }
        const auto ods = split(od);
        const auto walls = split(wall);
        ASSERT_EQ(ods.size(), sizes.size());
        ASSERT_EQ(walls.size(), sizes.size());
        for (size_t k = 0; k < sizes.size(); ++k) {
            auto o = fixed(ods[k]);
            auto w = fixed(walls[k]);
            ASSERT_TRUE(o && w) << ods[k] << " / " << walls[k];
            // Outside 75 with wall 2.3 must give exactly 70.4: 75000000 - 2 * 2300000 = 70400000.
            // Working in whole millionths makes exact equality possible, where doubles could
            // differ in the last digit.
            EXPECT_EQ(*fixed(inner[k]), *o - 2 * *w) << "position " << k;
            if (symbol == "De") {
                // For De rows the listed size is the outside diameter itself. DN sizes are nominal
                // and may differ from it, so they are not compared.
                EXPECT_EQ(*o, *fixed(sizes[k]));
            }
        }
    }
}

TEST(PipeTable, DrainageRowsUseDrainageRoughness) {
    // Manning n of GB 50015: plastics 0.009, steel 0.012, cast iron and concrete 0.013.
    const std::set<std::string> allowed{"0.009", "0.012", "0.013"};
    for (const auto& r : table("pipe")) {
        const int id = r[0].get<int>();
        // The ranges agree with the "pipe-drainage" ids expected in the filterPipeTable test. If
        // that selection changes, this condition has to change with it.
        if ((id >= 4 && id <= 9) || (id >= 77 && id <= 108) || id == 117 || id == 118) {
            EXPECT_TRUE(allowed.count(r[12].get<std::string>())) << id;
        }
    }
}

TEST(FittingLengths, DiametersAscendAndLengthsArePositive) {
    std::optional<int64_t> previous;
    for (const auto& r : table("PipeLengthConvert")) {
        auto d = fixed(r[1].get<std::string>());
        ASSERT_TRUE(d);
        if (previous) {
            EXPECT_LT(*previous, *d);
        }
        previous = d;
        // Columns 3 to 9 are the last seven of the ten, and none of them may be empty or zero.
        for (int c = 3; c <= 9; ++c) EXPECT_TRUE(isPositiveDecimal(r[c])) << r[1] << " column " << c;
    }
}

TEST(WaterNorms, RangesAreWrittenAsNumberOrAToB) {
    // Names the columns that must hold a number or a range in each table. Other columns may be
    // empty or have a different form, so they are left out.
    struct Cols {
        const char* table;
        std::vector<int> cols;
    };
    const Cols cases[] = {
        {"ResidentialWaterStandard", {3, 4, 5}}, {"UseWaterFlowDL", {2, 3}},
        {"UseWaterPersent", {2, 3, 4}},          {"WaterHighDay", {4, 6, 7}},
        {"HotWaterHighDay", {4, 5, 6, 7}},       {"DrainageWaterPersent", {2, 3}},
    };
    for (const auto& c : cases) {
        for (const auto& r : table(c.table)) {
            for (int col : c.cols) EXPECT_TRUE(isNumberOrRange(r[col])) << c.table << " " << r[1] << " col " << col;
        }
    }
}

// The user counts of the hot-water Kh table: a rising range where the table
// gives one, so that Kh can be taken for the number of users; empty for the
// uses whose Kh comes from the supply table.
TEST(WaterNorms, HotWaterKhUserRanges) {
    size_t ranged = 0;
    for (const auto& r : table("HotWaterHighDay")) {
        const std::string users = r[8].get<std::string>();
        // Empty is a valid entry here, so the row is passed over and not counted.
        if (users.empty()) continue;
        ++ranged;
        const auto tilde = users.find('~');
        ASSERT_NE(tilde, std::string::npos) << r[0];
        // Compared as numbers, since as text "150" would come before "60". Equal ends fail too, as
        // they leave no range to interpolate over.
        EXPECT_LT(std::stoi(users.substr(0, tilde)), std::stoi(users.substr(tilde + 1))) << r[0];
        EXPECT_NE(r[7].get<std::string>().find('~'), std::string::npos) << "a Kh range to go with " << r[0];
    }
    // A fixed count, because a user range emptied by mistake would otherwise just be skipped by
    // the loop.
    EXPECT_EQ(ranged, 19u);
}

TEST(WaterNorms, NamesAndUnitsAreFilled) {
    for (const char* name : {"WaterHighDay", "HotWaterHighDay"}) {
        for (const auto& r : table(name)) {
            for (int col : {1, 2, 3}) EXPECT_FALSE(r[col].get<std::string>().empty()) << name << " " << r[0];
        }
    }
}

TEST(WaterNorms, ResidentialTypesMatchTheToolList) {
    const json& rows = table("ResidentialWaterStandard");
    // Must stop the test here if rows are missing, as the next lines index them directly. The
    // order matters too, since each name is tied to its position.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][1], "普通住宅(热水器)");
    EXPECT_EQ(rows[1][1], "普通住宅(集中热水或家用热水机组)");
    EXPECT_EQ(rows[2][1], "别墅(家用热水机组)");
}

TEST(FixtureTables, Id12IsTheWcDelayedSelfClosingFlushValve) {
    // Index 11 is id 12 because ids start at 1 without gaps. The id is checked first, so a shifted
    // table is reported as such and not as a wrong name.
    const json& row = table("UseWaterFlowDL")[11];
    EXPECT_EQ(row[0], 12);
    const std::string name = row[1].get<std::string>();
    EXPECT_NE(name.find("大便器"), std::string::npos) << name;
    EXPECT_NE(name.find("延时自闭式冲洗阀"), std::string::npos) << name;
}

TEST(FixtureTables, PercentagesPerBuildingType) {
    struct Case {
        const char* table;
        // Null for a table in which no flush valve name has to be found.
        const char* valve;
    };
    for (const Case c : {Case{"UseWaterPersent", "大便器：自闭式冲洗阀"}, Case{"DrainageWaterPersent", nullptr}}) {
        SCOPED_TRACE(c.table);
        // Eleven places so that types 1 to 10 index it directly; place 0 stays unused.
        std::vector<int> usedBy(11, 0);
        bool valveFound = false;
        for (const auto& r : table(c.table)) {
            if (c.valve && r[1].get<std::string>().find(c.valve) != std::string::npos) valveFound = true;
            for (int type = 1; type <= 10; ++type) {
                // Type 1 is in column 5 and type 10 in column 14, the last of the 15 columns.
                const json& cell = r[4 + type];
                ASSERT_TRUE(cell.is_string());
                // An empty cell is allowed and does not count as use. The check after the loop
                // makes sure that no building type is empty throughout.
                if (cell.get<std::string>().empty()) continue;
                EXPECT_TRUE(isNumberOrRange(cell)) << r[1] << " type " << type;
                ++usedBy[type];
            }
        }
        if (c.valve) {
            EXPECT_TRUE(valveFound);
        }
        for (int type = 1; type <= 10; ++type) EXPECT_GT(usedBy[type], 0) << "building type " << type;
    }
}

TEST(FixtureTables, DrainageFlowsAndEquivalentsArePositive) {
    for (const auto& r : table("DrainageWaterFlowDL")) {
        EXPECT_TRUE(isPositiveDecimal(r[2])) << r[1];
        EXPECT_TRUE(isPositiveDecimal(r[3])) << r[1];
    }
}

TEST(CoefficientTables, U0AscendsWithAlphaC) {
    std::optional<int64_t> u0, ac;
    for (const auto& r : table("U0_ac")) {
        auto x = fixed(r[1].get<std::string>());
        auto y = fixed(r[2].get<std::string>());
        ASSERT_TRUE(x && y);
        // Both values are set together at the end of each pass, so testing one is enough before
        // reading the other.
        if (u0) {
            EXPECT_LT(*u0, *x);
            EXPECT_LT(*ac, *y);
        }
        u0 = x;
        ac = y;
    }
}

TEST(CoefficientTables, WaterDensityCoversZeroToHundred) {
    const json& rows = table("ITS_90");
    // One row for each whole degree from 0 to 100, both ends included.
    ASSERT_EQ(rows.size(), 101u);
    int64_t densest = 0;
    std::string densestAt;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Row index and temperature must agree, so a density can be found by its position.
        EXPECT_EQ(rows[i][0], std::to_string(i));
        auto rho = fixed(rows[i][1].get<std::string>());
        ASSERT_TRUE(rho) << rows[i][1];
        // The bounds are in millionths too: the density must lie between 958 and 1000, both
        // excluded.
        EXPECT_GT(*rho, 958000000);
        EXPECT_LT(*rho, 1000000000);
        // Only a strictly greater value replaces the maximum, so on a tie the lower temperature
        // would be kept.
        if (*rho > densest) {
            densest = *rho;
            densestAt = rows[i][0].get<std::string>();
        }
    }
    // Water is densest near 4 °C, so a mistyped density elsewhere that exceeds this peak is caught
    // here.
    EXPECT_EQ(densestAt, "4");
}

// decodeURIComponent, as the page applies it to a delivered template.
std::optional<std::string> percentDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Both digits must exist before they are read: in "a%2" the sign is at 1 and 1 + 2 reaches
        // the size 3, so decoding fails. The casts are needed because isxdigit is undefined for
        // negative char values.
        if (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            return std::nullopt;
        }
        out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
        // Passes the two digits; the loop's own step then passes the percent sign.
        i += 2;
    }
    return out;
}

TEST(Templates, EveryShippedTemplateDecodesBackToItsFile) {
    namespace fs = std::filesystem;
    size_t seen = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(AQ_TEST_DATA_DIR) / "calcbook")) {
        const std::string id = entry.path().stem().string();
        // Anything but a .txt file with a five-character name is passed over, so that only files
        // expected as items are counted.
        if (entry.path().extension() != ".txt" || id.size() != 5) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being read as a
        // function declaration. With the binary mode above, the text is the file's exact bytes,
        // line ends included.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // at() throws if the template was not delivered, which fails the test.
        const json& item = data().at("calcbook_" + id);
        ASSERT_TRUE(item.is_string()) << id;
        EXPECT_EQ(percentDecode(item.get<std::string>()), text) << id;
        ++seen;
    }
    // Together with the list of tables this must account for every item, so an unexpected extra
    // key fails here even if no other test looks at it.
    EXPECT_EQ(seen + std::size(kTables), data().size()) << "every item is a table or a template";
}

}  // namespace
