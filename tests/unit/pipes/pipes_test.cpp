/*
 * Checks the pipe calculations: picking rows of the pipe table, velocity limits, head loss in
 * supply pipes, flow in part-filled pipes, and the choice of supply, drainage and stack sizes.
 * Quantities go in and come back as decimal text, so results are compared either as exact strings
 * or after rounding by sig(). Rows built by pipeRow() take the place of the shipped table.
 * Failures are read from the result's error() or, where a function only logs them, from the lines
 * DiagnosticCapture collects. Some expected values come from the library itself, so one function
 * is checked against another.
 */
#include "calc/pipes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/decimal.h"
#include "calc/diagnostics.h"
#include "calc/errors.h"
#include "calc/evaluator.h"

using nlohmann::json;

namespace {

// The first significant digits of a decimal text, for values the worked examples give rounded.
std::string sig(const std::string& text, int digits) {
    // Trailing zeros are not written: a velocity rounded to 10 digits is expected below as
    // "0.949986637", which has nine. Expected texts must be given in that shortened form.
    return aq::Decimal(text).toSignificantDigits(digits).toString();
}

// Collects diagnostic lines for as long as it lives. The sink holds a pointer to this object, so
// it must not be copied or moved while installed. The destructor sets the sink to null instead of
// restoring an earlier one, so captures must not be nested.
struct DiagnosticCapture {
    std::vector<std::string> lines;
    DiagnosticCapture() {
        aq::setDiagnosticSink([this](const std::string& s) { lines.push_back(s); });
    }
    ~DiagnosticCapture() { aq::setDiagnosticSink(nullptr); }
    bool has(const std::string& prefix) const {
        for (const auto& l : lines) {
            // rfind with start position 0 can only match at the beginning, so this is a prefix
            // test. It lets a test name the fixed opening of a message and ignore the detail after
            // it.
            if (l.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }
};

// Builds a row with the cells the pipe functions read by position: 0 id, 3 symbol, 5 listed sizes,
// 6 inner diameters, 9 the coefficient "140", 12 the roughness. Sizes and inner diameters are
// lists separated by "|" and matched by position, so both must have the same number of entries.
json pipeRow(json id, const char* symbol, const char* sizes, const char* inner, const char* n = "0.009") {
    return json::array({id, "管", "", symbol, "", sizes, inner, "", "", "140", "", "", n});
}

// The ids sit on both sides of each range end. 4 and 9 belong to both kinds, while 0, 109, 116,
// 119 and -4 belong to neither. 118 comes first in the input and must stay first in the drainage
// result, which shows that the rows are not sorted.
TEST(FilterPipeTable, KeepsEachKindsIdsInTableOrder) {
    json rows = json::array();
    for (int id : {118, 0, 1, 3, 4, 9, 10, 76, 77, 108, 109, 116, 117, 119, -4})
        rows.push_back(pipeRow(id, "DN", "", ""));
    rows.push_back(pipeRow("5", "DN", "", ""));  // an id as text never matches
    // A row with no cells and a row that is not a list must be skipped without an exception.
    rows.push_back(json::array());
    rows.push_back(nullptr);
    rows.push_back(pipeRow(5.0, "DN", "", ""));  // not an integer

    auto ids = [&](std::string_view kind) {
        std::vector<int> out;
        for (const auto& r : aq::filterPipeTable(rows, kind)) out.push_back(r[0].get<int>());
        return out;
    };
    EXPECT_EQ(ids("pipe-supply"), (std::vector<int>{1, 3, 4, 9, 10, 76}));
    EXPECT_EQ(ids("pipe-drainage"), (std::vector<int>{118, 4, 9, 77, 108, 117}));
    EXPECT_TRUE(ids("pipe-gas").empty());
    EXPECT_TRUE(ids("").empty());
}

TEST(FilterPipeTable, RowsThatAreNotAListGiveNothingAndALogLine) {
    DiagnosticCapture log;
    // null, a string and an object are each valid JSON but not a list. Each call must log once,
    // hence the count of three below.
    for (const json& rows : {json(nullptr), json("pipe"), json::object({{"1", 1}})}) {
        EXPECT_TRUE(aq::filterPipeTable(rows, "pipe-supply").empty()) << rows.dump();
    }
    EXPECT_EQ(log.lines.size(), 3u);
    EXPECT_TRUE(log.has("参数类型错误：第一个参数必须是数组，第二个参数必须是string"));
}

TEST(VelocityRule, LimitsByDiameterAndSystemType) {
    // A number of 400 digits is too large for a double, and must still end at the last limit
    // instead of failing. It is static because the case table keeps only a pointer to its
    // characters.
    static const std::string kHuge(400, '9');
    struct Case {
        // Kept as JSON, not text, so that a case can pass null for a missing symbol.
        json symbol;
        const char* diameter;
        int type;
        const char* velocity;
        bool good;
    };
    // Many cases come in pairs around a limit to show that limits are inclusive: for DN25 and type
    // 101, 1.2 passes and 1.21 fails. Lower limits work the same way: for type 109, 1.0 passes and
    // 0.99 fails.
    const Case cases[] = {
        {"DN", "25", 101, "1.2", true},
        {"DN", "25", 101, "1.21", false},
        {"De", "32", 101, "1.2", true},  // De32 is taken as DN25
        {"De", "32", 101, "1.21", false},
        {"De", "20", 101, "1.01", false},  // De20 as DN15
        {"De", "50", 101, "1.2", true},    // De50 as DN40, limit 1.2
        {"De", "50", 101, "1.21", false},
        {"dn", "50", 101, "1.4", true},    // any case of DN is nominal
        {"De", "63", 101, "1.5", true},    // De63 as DN50
        {"De", "75", 101, "1.51", false},  // De75 as DN65
        {"De", "110", 101, "1.8", true},   // De110 as DN100
        {"De", "110", 101, "1.81", false},
        {"DN", "15", 101, "1.0", true},
        {"DN", "20", 101, "1.01", false},
        {"DN", "22", 101, "1.8", true},  // gaps between ranges fall to the last limit
        {"DN", "10", 101, "1.8", true},
        {"DN", "DN100", 101, "1.8", true},  // the first number of the text
        {"DN", kHuge.c_str(), 101, "1.8", true},
        {nullptr, "50", 101, "1.5", true},  // no symbol text: nominal
        {"DN", "20", 102, "0.8", true},
        {"DN", "20", 102, "0.81", false},
        {"DN", "32", 102, "1.0", true},
        {"DN", "50", 102, "1.21", false},
        {"DN", "5", 103, "0.69", false},
        {"DN", "5", 103, "2.0", true},
        {"DN", "5", 105, "10", true},
        {"DN", "5", 105, "10.01", false},
        {"DN", "250", 106, "1.1", true},
        {"DN", "300", 106, "1.1", false},
        {"DN", "300", 106, "1.6", true},
        {"DN", "250", 107, "2.0", true},
        {"DN", "300", 107, "2.51", false},
        {"DN", "15", 109, "1.0", true},
        {"DN", "800", 109, "1.2", true},
        {"DN", "800", 109, "0.99", false},
        {"DN", "15", 109, "1.21", false},
        {"DN", "5", 112, "5.0", true},
        {"DN", "249", 113, "1.2", true},
        {"DN", "250", 113, "1.2", true},
        {"DN", "250", 113, "1.1", false},
        {"DN", "1000", 113, "1.5", true},
        {"DN", "1000", 114, "3.0", true},
        {"DN", "999", 114, "2.6", false},
        {"DN", "500", 115, "1.0", true},
        {"DN", "600", 115, "0.9", false},
        {"DN", "5", 201, "0.5", false},
        {"DN", "5", 201, "0.6", true},
        {"DN", "5", 202, "10", true},
        {"DN", "5", 203, "0.74", false},
        {"DN", "5", 204, "10", true},
    };
    for (const auto& c : cases) {
        auto r = aq::checkVelocityRule(c.symbol, c.diameter, c.type, c.velocity);
        EXPECT_EQ(r.good, c.good) << c.symbol << c.diameter << " type " << c.type << " v " << c.velocity;
        EXPECT_FALSE(r.rule.empty());
    }
}

TEST(VelocityRule, RuleTextsAndUnlistedTypes) {
    EXPECT_EQ(aq::checkVelocityRule("DN", "25", 101, "1").rule,
              "DN=15~20,v≤1.0;DN=25~40,v≤1.2;DN=50~70,v≤1.5;DN≥80,v≤1.8m/s");
    EXPECT_EQ(aq::checkVelocityRule("DN", "25", 201, "1").rule, "0.6m/s≤v≤5.0m/s");
    // These are the neighbours of the listed types 101 to 115 and 201 to 204, plus 0. An unlisted
    // type gives an empty rule and good == false, not an exception; a velocity that is not a
    // number does throw, as the last line checks.
    for (int type : {0, 100, 116, 200, 205}) {
        auto r = aq::checkVelocityRule("DN", "25", type, "1");
        EXPECT_EQ(r.rule, "");
        EXPECT_FALSE(r.good);
    }
    EXPECT_THROW(aq::checkVelocityRule("DN", "25", 101, "abc"), aq::CalcError);
}

TEST(SupplyHeadLoss, WorkedExample) {
    // C 140, 0.01 m3/s through 100 mm, 100 m, local 30 %.
    for (bool byInner : {true, false}) {
        // The third argument is the listed diameter, the fourth the inner one, and the last flag
        // chooses between them. The unused one is given a misleading value (999 or 1), so reading
        // the wrong argument changes every result.
        auto r = byInner ? aq::supplyPipeHeadLoss("140", "0.01", "999", "100", "100", "30", true)
                         : aq::supplyPipeHeadLoss("140", "0.01", "100", "1", "100", "30", false);
        ASSERT_TRUE(r) << byInner;
        EXPECT_EQ(r->diameter, "100");
        EXPECT_EQ(sig(r->velocity, 11), "1.2732395447");
        // The later figures follow from this one: 0.0001662847543 per metre times 100 m is
        // 0.01662847543, 30 % of that is 0.004988542629, and their sum is 0.02161701806.
        EXPECT_EQ(sig(r->unitLossMpa, 10), "0.0001662847543");
        EXPECT_EQ(sig(r->alongLossMpa, 10), "0.01662847543");
        EXPECT_EQ(sig(r->localLossMpa, 10), "0.004988542629");
        EXPECT_EQ(sig(r->totalLossMpa, 10), "0.02161701806");
    }
}

TEST(SupplyHeadLoss, FailingStepGivesNothingAndALogLine) {
    struct Case {
        const char *c, *flow, *inner, *length, *local;
    };
    const Case cases[] = {
        {"140", "0.01", "0", "100", "30"},    // zero diameter
        {"", "0.01", "100", "100", "30"},     // empty coefficient
        {"140", "0.01", "", "100", "30"},     // empty diameter
        {"140", "0.01", "100", "abc", "30"},  // length not a number
        {"140", "0.01", "100", "100", ""},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so a line logged by an earlier case cannot satisfy this
        // one. The listed diameter stays a valid "100" because the inner one is in use here.
        DiagnosticCapture log;
        EXPECT_FALSE(aq::supplyPipeHeadLoss(c.c, c.flow, "100", c.inner, c.length, c.local, true))
            << c.c << "/" << c.inner << "/" << c.length << "/" << c.local;
        EXPECT_TRUE(log.has("计算给水流速和水头损失时出错:"));
    }
}

TEST(OptimalDiameter, FirstDiameterMeetingTheRule) {
    const json row = pipeRow(1, "DN", "15|20|25|32|40|50", "13|18|23|30|38|48");
    struct Case {
        const char* flow;
        int type;
        bool byInner;
        const char* diameter;  // empty: expect the error
        // A null error means that some message is required, but not the one asking for a larger
        // pipe: a flow that cannot be read must not be reported as a pipe too small.
        const char* error;
    };
    // Flow is in m3/s. 0.1 through the largest bore, 48 mm, is about 55 m/s, so no size passes.
    // 0.00001 through the smallest, 13 mm, is only about 0.075 m/s, and larger bores are slower
    // still.
    const Case cases[] = {
        // 0.95 L/s: DN32 gives 1.18 m/s by its nominal size, 1.34 m/s by its bore.
        {"0.00095", 101, false, "32", ""},
        {"0.00095", 101, true, "40", ""},
        {"0.1", 101, true, "", "请选择有更大管径的管材"},
        // lower bound 1.0 m/s: a small flow never reaches it
        {"0.00001", 109, true, "", "请选择有更大管径的管材"},
        {"abc", 101, true, "", nullptr},
    };
    for (const auto& c : cases) {
        auto r = aq::pickOptimalDiameter(row, c.type, c.flow, c.byInner);
        SCOPED_TRACE(std::string(c.flow) + (c.byInner ? " inner" : " listed"));
        EXPECT_EQ(bool(r), *c.diameter != 0) << r.error();
        if (r) {
            // The listed size is returned even when the bore decided the choice: bore 38 wins, and
            // the answer is "40".
            EXPECT_EQ(r->diameter, c.diameter);
            EXPECT_EQ(r.error(), "");
            EXPECT_TRUE(aq::checkVelocityRule("DN", c.diameter, c.type, r->velocity).good);
        } else if (c.error) {
            EXPECT_EQ(r.error(), c.error);
        } else {
            EXPECT_FALSE(r.error().empty());
            EXPECT_NE(r.error(), "请选择有更大管径的管材");
        }
    }
    // the velocity is that of the winning size
    auto r = aq::pickOptimalDiameter(row, 101, "0.00095", true);
    ASSERT_TRUE(r);
    // The winning bore of 38 mm is turned into a radius in metres, giving about 0.84 m/s. The 30
    // mm bore before it gives 1.34, above the 1.2 limit.
    EXPECT_EQ(sig(r->velocity, 6), sig(aq::evaluateFormula("0.00095/(pi()*((38/1000/2)**2))"), 6));
}

TEST(PartFilledFlow, WorkedExamples) {
    DiagnosticCapture log;
    // The slope is in thousandths: 10 means 0.01. With a hydraulic radius of 0.025 m, 0.025^(2/3)
    // * sqrt(0.01) / 0.009 gives the 0.949986637 m/s expected below.
    auto halfFilled = aq::partFilledPipeFlow("100", "0.5", "10", "0.009");
    EXPECT_TRUE(log.has("计算非满流管道流量：管径=100，充满度=0.5，坡度=10，粗糙系数=0.009"));
    ASSERT_EQ(halfFilled.error(), "");
    // Refers into halfFilled, so the result has to be a named variable that outlives the
    // reference.
    const aq::PartFilledFlow& half = *halfFilled;
    EXPECT_EQ(sig(half.area, 10), "0.003926990817");
    EXPECT_EQ(sig(half.wettedPerimeter, 10), "0.1570796327");
    EXPECT_EQ(sig(half.hydraulicRadius, 10), "0.025");
    EXPECT_EQ(sig(half.velocity, 10), "0.949986637");
    EXPECT_EQ(sig(half.flow, 10), "0.0037305888");

    auto fullPipe = aq::partFilledPipeFlow("100", "1", "10", "0.009");
    ASSERT_EQ(fullPipe.error(), "");
    const aq::PartFilledFlow& full = *fullPipe;
    EXPECT_EQ(sig(full.area, 10), "0.007853981634");
    EXPECT_EQ(sig(full.wettedPerimeter, 10), "0.3141592654");
    // A full pipe doubles both area and wetted perimeter of a half-full one, so the hydraulic
    // radius, and with it the velocity, stays the same.
    EXPECT_EQ(sig(full.velocity, 10), "0.949986637");
    EXPECT_EQ(sig(full.flow, 10), "0.0074611776");
    // full flow is twice the half-full flow
    EXPECT_EQ(sig(full.flow, 15), sig(aq::evaluateFormula(half.flow + "*2"), 15));
}

TEST(PartFilledFlow, ImpossibleFillingFails) {
    DiagnosticCapture log;
    struct Case {
        const char* ratio;
        // Null means that any message will do, as long as there is one.
        const char* error;
    };
    const Case cases[] = {
        {"0", "除法运算分母不能为0！"},  // no wetted perimeter
        {"1.2", nullptr},                // beyond a full pipe
        {"", nullptr},
    };
    for (const auto& c : cases) {
        auto r = aq::partFilledPipeFlow("100", c.ratio, "10", "0.009");
        SCOPED_TRACE(c.ratio);
        if (c.error) {
            EXPECT_EQ(r.error(), c.error);
        }
        EXPECT_FALSE(r);
        EXPECT_FALSE(r.error().empty());
    }
}

TEST(DrainagePipe, SmallestPipeCarryingTheFlow) {
    DiagnosticCapture log;
    const json row = pipeRow(77, "De", "50|75|110|160", "46|70.4|103.6|152");
    // The most the 75 pipe carries through its 70.4 mm bore, half full at a slope of 26 per
    // thousand: about 0.00236 m3/s.
    const std::string cap75 = aq::partFilledPipeFlow("70.4", "0.5", "26", "0.009")->flow;
    // A billionth of a m3/s more than the 75 pipe can carry, the smallest step used to push the
    // choice to the next size.
    const std::string above = aq::evaluateFormula(cap75 + "+0.000000001");

    // A flow equal to the capacity must still be accepted, so the comparison has to include
    // equality.
    auto exactPick = aq::pickDrainagePipe(row, "26", "0.5", cap75, true);
    ASSERT_EQ(exactPick.error(), "");
    const aq::DrainagePipe& exact = *exactPick;
    EXPECT_EQ(exact.diameter, "75");
    EXPECT_EQ(exact.innerDiameter, "70.4");
    EXPECT_EQ(exact.actualDiameter, "70.4");
    EXPECT_EQ(exact.symbol, "De");
    EXPECT_EQ(exact.roughness, "0.009");
    EXPECT_EQ(exact.hydraulics.flow, cap75);

    EXPECT_EQ(aq::pickDrainagePipe(row, "26", "0.5", above, true)->diameter, "110");
    // by listed diameters the 75 pipe is larger and still carries it
    auto listed = aq::pickDrainagePipe(row, "26", "0.5", above, false);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->diameter, "75");
    EXPECT_EQ(listed->actualDiameter, "75");
}

// A least listed size (a water closet's drain): smaller diameters are passed
// over even when they carry the flow; the picked one must still carry it.
TEST(DrainagePipe, LeastListedSize) {
    DiagnosticCapture log;
    const json row = pipeRow(77, "De", "50|75|110|160", "46|70.4|103.6|152");
    // The 50 pipe alone would carry about 0.00076 m3/s, more than the 0.0005 asked for, so only
    // the least size of 110 leads to this answer.
    auto small = aq::pickDrainagePipe(row, "26", "0.5", "0.0005", true, "110");
    ASSERT_EQ(small.error(), "");
    EXPECT_EQ(small->diameter, "110");
    EXPECT_EQ(small->hydraulics.flow, aq::partFilledPipeFlow("103.6", "0.5", "26", "0.009")->flow);
    // An empty least size means no lower bound.
    EXPECT_EQ(aq::pickDrainagePipe(row, "26", "0.5", "0.0005", true, "")->diameter, "50");
    // The least size does not replace the flow check: the 110 pipe carries about 0.0066 m3/s, less
    // than 0.012, so 160 is taken.
    EXPECT_EQ(aq::pickDrainagePipe(row, "26", "0.5", "0.012", true, "110")->diameter, "160");
    EXPECT_EQ(aq::pickDrainagePipe(row, "26", "0.5", "0.0005", true, "200").error(), "请选择有更大管径的管材");
}

TEST(DrainagePipe, Failures) {
    DiagnosticCapture log;
    const json row = pipeRow(77, "De", "50|75|110|160", "46|70.4|103.6|152");
    EXPECT_EQ(aq::pickDrainagePipe(row, "26", "0.5", "1", true).error(), "请选择有更大管径的管材");
    // The division error must reach the caller as it is. Treating it as a size that is too small
    // would end in the message asking for a larger pipe.
    auto zero = aq::pickDrainagePipe(row, "26", "0", "0.001", true);
    EXPECT_FALSE(zero);
    EXPECT_EQ(zero.error(), "除法运算分母不能为0！");
    auto bad = aq::pickDrainagePipe(row, "26", "0.5", "abc", true);
    EXPECT_FALSE(bad);
    EXPECT_FALSE(bad.error().empty());
}

TEST(StackCapacity, LimitsByStackType) {
    struct Case {
        int type;
        const char* flow;
        const char* symbol;
        const char* capacity;  // empty: expect error
        const char* diameter;
        const char* error;
    };
    const char* tooLarge = "立管流量过大，请分拆或更换立管形式！";
    // The smallest capacity not below the flow is chosen: type 1 has steps 1.0, 4.0 and 6.4, so
    // 1.0 stays at the first and 1.01 moves to 4.0. Capacities are compared as text, so "10" and
    // "4.0" must be written just as returned.
    const Case cases[] = {
        {1, "1.0", "DN", "1.0", "50", ""},
        {1, "1.01", "De", "4.0", "110", ""},
        {1, "1.01", "DN", "4.0", "100", ""},
        {1, "6.4", "dn", "6.4", "160", ""},  // only "DN" exactly keeps the nominal size
        {1, "6.4", "DN", "6.4", "150", ""},
        {1, "6.5", "DN", "", "", tooLarge},
        {2, "2", "De", "2.0", "75", ""},
        {2, "0", "DN", "2.0", "75", ""},
        {3, "6.3", "DN", "6.3", "100", ""},
        {4, "5.21", "DN", "", "", tooLarge},
        {5, "10", "De", "10", "110", ""},
        {7, "8", "DN", "8", "100", ""},
        {15, "8.01", "DN", "", "", tooLarge},
        {8, "4.4", "DN", "4.4", "100", ""},
        {9, "5.9", "DN", "5.9", "100", ""},
        {13, "7.5", "De", "7.5", "110", ""},
        {12, "5.5", "DN", "5.5", "100", ""},
        {14, "6.5", "DN", "6.5", "100", ""},
        {17, "9", "DN", "9", "100", ""},
        {18, "8.5", "DN", "8.5", "100", ""},
        {19, "6", "De", "6", "110", ""},
        {20, "1", "DN", "", "", tooLarge},
        {3, "", "DN", "", "", "设计秒流量不能为空或无效值"},
    };
    const auto expectStack = [](const aq::Outcome<aq::StackCapacity>& r, const Case& c) {
        EXPECT_EQ(r.error(), c.error);
        // A failed result has no value to read, so an empty text is used in its place and matches
        // the empty expectations of the error cases.
        EXPECT_EQ(r ? r->capacity : "", c.capacity);
        EXPECT_EQ(r ? r->diameter : "", c.diameter);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.flow + " " + c.symbol);
        expectStack(aq::stackCapacity(c.type, c.flow, c.symbol), c);
    }
    // A stack carrying a water closet: never the 50 or 75 of types 1 and 2.
    const Case closets[] = {
        {1, "0.5", "DN", "4.0", "100", ""}, {2, "1.8", "De", "4.0", "110", ""}, {2, "4.1", "DN", "6.4", "150", ""},
        {5, "3", "De", "10", "110", ""},    {1, "6.5", "DN", "", "", tooLarge},
    };
    for (const auto& c : closets) {
        SCOPED_TRACE(std::string("closet ") + std::to_string(c.type) + " " + c.flow);
        expectStack(aq::stackCapacity(c.type, c.flow, c.symbol, true), c);
    }
    auto bad = aq::stackCapacity(2, "abc", "DN");
    EXPECT_FALSE(bad);
    EXPECT_FALSE(bad.error().empty());
    EXPECT_NE(bad.error(), tooLarge);
}

}  // namespace
