#include <string>

#include "calc/diagnostics.h"
#include "calc/json_number.h"
#include "calc/pipes.h"

namespace aq {

const std::vector<ListOption>& supplySystemTypes() {
    static const std::vector<ListOption> list{
        {101, "生活冷水管道"},       {102, "生活热水管道"},       {103, "压力排水管道"},   {104, "消防给水管道"},
        {105, "喷淋给水管道"},       {106, "消防水泵吸水管"},     {107, "消防水泵出水管"}, {108, "生活水泵吸水总管"},
        {109, "生活水泵吸水管"},     {110, "排水泵吸水管"},       {111, "排水泵出水管"},   {112, "水喷雾给水管"},
        {113, "室外泵房水泵进水管"}, {114, "室外泵房水泵出水管"}, {115, "室外长距离管道"},
    };
    return list;
}

const std::vector<ListOption>& drainageSystemTypes() {
    static const std::vector<ListOption> list{
        {201, "重力流非金属污水管"},
        {202, "重力流金属污水管"},
        {203, "重力流非金属雨水及合流管"},
        {204, "重力流金属雨水及合流管"},
    };
    return list;
}

const std::vector<ListOption>& stackTypes() {
    static const std::vector<ListOption> list{
        {1, "伸顶通气厨房"},
        {2, "伸顶通气卫生间"},
        {3, "专用通气管DN75+结合通气管每层连接"},
        {4, "专用通气管DN75+结合通气管隔层连接"},
        {5, "专用通气管DN100+结合通气管每层连接"},
        {6, "专用通气管DN100+结合通气管隔层连接"},
        {7, "主通气管+环形通气管"},
        {8, "自循环通气(专用通气形式)"},
        {9, "自循环通气(环形通气形式)"},
        {10, "特殊单立管:苏维脱系统"},
        {11, "特殊单立管:AD系统(塑料内螺旋管)"},
        {12, "特殊单立管:AD系统(塑料光壁管)"},
        {13, "特殊单立管:CHT、HPS系统(铸铁管)"},
        {14, "特殊单立管:CHT、HPS系统(塑料光壁管)"},
        {15, "特殊单立管:WAB、RDL、XTN系统(铸铁管)"},
        {16, "特殊单立管:SUNS、CJW系统(铸铁管)"},
        {17, "特殊单立管:GY系统(铸铁管)"},
        {18, "特殊单立管:旋流降噪系统(塑料内螺旋管)"},
        {19, "特殊单立管:旋流降噪系统(塑料光壁管)"},
    };
    return list;
}

const std::vector<ListOption>& buildingTypes() {
    static const std::vector<ListOption> list{
        {1, "宿舍(设公用盥洗卫生间)"},
        {2, "工业企业生活间"},
        {3, "公共浴室"},
        {4, "影剧院"},
        {5, "电影院、剧院的化妆间"},
        {6, "体育场馆"},
        {7, "体育场馆的运动员休息室、健身中心的卫生间"},
        {8, "职工食堂、营业餐馆厨房设备"},
        {9, "科研教学实验室"},
        {10, "生产实验室"},
    };
    return list;
}

namespace {

bool inKind(long long id, std::string_view kind) {
    if (kind == "pipe-supply") return id >= 1 && id <= 76;
    if (kind == "pipe-drainage") return (id >= 4 && id <= 9) || (id >= 77 && id <= 108) || id == 117 || id == 118;
    return false;
}

}  // namespace

nlohmann::json filterPipeTable(const nlohmann::json& rows, std::string_view kind) {
    nlohmann::json kept = nlohmann::json::array();
    if (!rows.is_array()) {
        logDiagnostic("参数类型错误：第一个参数必须是数组，第二个参数必须是string");
        return kept;
    }
    for (const auto& row : rows) {
        if (!row.is_array() || row.empty()) continue;
        const auto& id = row[pipecol::kId];
        // Ids delivered as text do not match.
        if (!id.is_number_integer()) continue;
        const long long value = id.get<long long>();
        if (value != 0 && inKind(value, kind)) kept.push_back(row);
    }
    return kept;
}

std::string pipeCellText(const nlohmann::json& row, int column) {
    if (!row.is_array() || column < 0 || static_cast<size_t>(column) >= row.size()) return "";
    return jsonNumberText(row[static_cast<size_t>(column)]).value_or("");
}

std::vector<std::string> pipeCellList(const nlohmann::json& row, int column) {
    std::vector<std::string> items;
    const std::string text = pipeCellText(row, column);
    if (text.empty()) return items;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        items.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return items;
}

nlohmann::ordered_json toRecord(const SpeedRule& r) { return {{"S_SpeedRule", r.rule}, {"B_IsGoodSpeed", r.good}}; }

nlohmann::ordered_json toRecord(const SupplyHeadLoss& r) {
    return {{"S_实际计算管径_mm", r.diameter},          {"S_平均流速_ms", r.velocity},
            {"S_单位长度水头损失_mpam", r.unitLossMpa}, {"S_沿程水头损失_mpa", r.alongLossMpa},
            {"S_局部水头损失_mpa", r.localLossMpa},     {"S_全部水头损失_mpa", r.totalLossMpa}};
}

}  // namespace aq
