/*
 * Looks up which result may feed which input, reads what a session can offer, and keeps links and
 * offers as JSON per tool. Every lookup walks the one static rule table, so its entries decide
 * both what is offered and which saved links survive loading. Links and offers sit under separate
 * cache keys, so writing one leaves the other alone.
 */
#include "tools/chains.h"

#include "store/cache.h"
#include "tools/frame.h"
#include "tools/tool.h"

namespace aq {

using J = nlohmann::ordered_json;

// The lookups below hand out pointers into this static vector; they stay valid because nothing
// changes it after construction.
const std::vector<ChainRule>& chainRules() {
    static const std::vector<ChainRule> rules{
        {1004, "S_流量_ls", "设计秒流量", 1001, "S_流量_tmp", "S_流量单位id", "L/s"},
        {1004, "S_流量_ls", "设计秒流量", 1002, "S_流量_tmp", "S_流量单位id", "L/s"},
        {1005, "S_设计秒流量_ls", "设计秒流量", 1001, "S_流量_tmp", "S_流量单位id", "L/s"},
        {1005, "S_设计秒流量_ls", "设计秒流量", 1002, "S_流量_tmp", "S_流量单位id", "L/s"},
        {1006, "S_设计秒流量_ls", "设计秒流量", 1001, "S_流量_tmp", "S_流量单位id", "L/s"},
        {1006, "S_设计秒流量_ls", "设计秒流量", 1002, "S_流量_tmp", "S_流量单位id", "L/s"},
        {1007, "S_最大时用水量_m3h", "最大时用水量", 1009, "S_最大时用水量", "S_最大时用水量单位", "m3/h"},
        {1004, "S_干管平均出流概率U0_百分之", "平均出流概率U0", 1010, "S_平均出流概率U0_百分之", "", ""},
        {1010, "S_起点所需压力_m", "起点所需压力", 1101, "S_最不利点工作压力", "S_最不利点工作压力单位", "mH2O"},
        {3002, "S_设计秒流量_ls", "设计秒流量", 3001, "S_设计秒流量_ls", "", ""},
        {3003, "S_设计秒流量_ls", "设计秒流量", 3001, "S_设计秒流量_ls", "", ""},
    };
    return rules;
}

// Returns the first match, so a second rule for the same pair of tools with another toKey would
// never be found, here or by chainRuleInto.
const ChainRule* chainRule(int from, int to) {
    for (const auto& r : chainRules())
        if (r.from == from && r.to == to) return &r;
    return nullptr;
}

const ChainRule* chainRuleInto(int from, int to, const std::string& toKey) {
    const ChainRule* r = chainRule(from, to);
    return r && r->toKey == toKey ? r : nullptr;
}

std::vector<const ChainRule*> rulesFrom(int from) {
    std::vector<const ChainRule*> out;
    for (const auto& r : chainRules())
        if (r.from == from) out.push_back(&r);
    return out;
}

std::optional<std::string> offeredValue(const ToolSession& s, const ChainRule& r) {
    if (!s.computed || s.stale || !s.dataArrived) return std::nullopt;
    const std::string shown = trim(text(s.result, r.fromKey));
    if (shown.empty()) return std::nullopt;
    return shown;
}

J offersOf(const ToolSession& s) {
    J out = J::object();
    // Rules that share a fromKey collapse into one entry: 1004 feeds both 1001 and 1002 from
    // S_流量_ls. A result not on offer is left out.
    for (const ChainRule* r : rulesFrom(s.def.id))
        if (auto v = offeredValue(s, *r)) out[r->fromKey] = *v;
    return out;
}

namespace {

std::string linksKey(int id) { return "links_" + std::to_string(id); }
std::string offersKey(int id) { return "chain_" + std::to_string(id); }

}  // namespace

ChainLinks loadLinks(Cache& cache, int toolId) {
    ChainLinks out;
    const J stored = cacheLoadOrNull(cache, linksKey(toolId));
    if (!stored.is_object()) return out;
    for (const auto& [key, l] : stored.items()) {
        // The integer check has to come before get<int>, which throws on a null or a string.
        if (!l.is_object() || !l.value("from", J()).is_number_integer()) continue;
        ChainLink link{l["from"].get<int>(), l.value("fromKey", ""), l.value("value", "")};
        // A link no rule allows any more is dropped, not followed.
        if (chainRuleInto(link.from, toolId, key)) out.emplace(key, std::move(link));
    }
    return out;
}

void saveLinks(Cache& cache, int toolId, const ChainLinks& links) {
    // With no links the entry goes away altogether; loadLinks then returns an empty map.
    if (links.empty()) return cacheRemove(cache, linksKey(toolId));
    J out = J::object();
    for (const auto& [key, l] : links) out[key] = J{{"from", l.from}, {"fromKey", l.fromKey}, {"value", l.value}};
    cacheSave(cache, linksKey(toolId), out);
}

J loadOffers(Cache& cache, int toolId) {
    J stored = cacheLoadOrNull(cache, offersKey(toolId));
    return stored.is_object() ? stored : J::object();
}

void saveOffers(Cache& cache, int toolId, const J& offers) { cacheSave(cache, offersKey(toolId), offers); }

void feedInput(ToolSession& receiver, const ChainRule& r, const std::string& value) {
    // Setting the unit first means the number is never entered under the previous unit.
    if (!r.unitKey.empty()) receiver.set(r.unitKey, r.unit);
    receiver.set(r.toKey, value);
    receiver.calcButton();
}

}  // namespace aq
