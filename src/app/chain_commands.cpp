// Chained tools: a result feeds another tool's input with one action; the
// receiver shows where the value came from and goes out of date with its source.
#include "app/tool_pages.h"
#include "tools/chains.h"
#include "tools/frame.h"
#include "tools/registry.h"

namespace aq {

using nlohmann::json;

// Passes a tool's fresh results on to the open pages that were fed from it. The offers last saved
// in the cache are the yardstick: equal offers mean no save and no view pushed.
void ToolPages::publish(int handle) {
    ToolSession& s = *sessions.at(handle).session;
    // Stops for a page whose data has not arrived and for a tool that no chain rule starts from.
    if (!s.dataArrived || rulesFrom(s.def.id).empty()) return;
    const nlohmann::ordered_json offers = offersOf(s);
    if (offers == loadOffers(ctx.cache, s.def.id)) return;
    saveOffers(ctx.cache, s.def.id, offers);
    // Handles are collected first and the views pushed afterwards, so the walk over sessions does
    // not depend on what pushView does to that map.
    std::vector<int> receivers;
    for (const auto& [h, p] : sessions) {
        if (h == handle) continue;
        for (const auto& [key, link] : loadLinks(ctx.cache, p.session->def.id))
            if (link.from == s.def.id) {
                // One link from this source is enough; the break keeps a page with two linked
                // inputs from being listed, and so pushed, twice.
                receivers.push_back(h);
                break;
            }
    }
    for (int h : receivers) pushView(h);
}

// Describes the tool's linked inputs by setting the value stored in the link beside what the
// source offers now. The source's own page need not be open, as its offers come from the cache.
json ToolPages::linksView(const ToolSession& s) {
    json out = json::array();
    for (const auto& [key, link] : loadLinks(ctx.cache, s.def.id)) {
        const ChainRule* rule = chainRuleInto(link.from, s.def.id, key);
        const nlohmann::ordered_json offers = loadOffers(ctx.cache, link.from);
        auto it = offers.find(link.fromKey);
        // Null when the source offers nothing under that key. Null differs from any stored text,
        // so such a link shows as out of date. The comparison is of text: a link holding "12.5" is
        // current against "12.5" and out of date against "12.50".
        const json current = it != offers.end() && it->is_string() ? json(it->get<std::string>()) : json();
        const ToolDef* source = findTool(link.from);
        out.push_back({{"key", key},
                       {"from", link.from},
                       {"fromTitle", source ? source->title : ""},
                       {"label", rule->label},
                       {"value", link.value},
                       {"current", current},
                       {"outOfDate", current != json(link.value)}});
    }
    return out;
}

json ToolPages::feedsView(const ToolSession& s) {
    json out = json::array();
    for (const ChainRule* r : rulesFrom(s.def.id)) {
        auto value = offeredValue(s, *r);
        const ToolDef* target = findTool(r->to);
        // A rule whose result is not available yet, or whose target is not in the registry, gives
        // no entry.
        if (!value || !target) continue;
        out.push_back({{"to", r->to}, {"title", target->title}, {"label", r->label}, {"value", *value}});
    }
    return out;
}

// Brings the inputs back in line with the saved links. It copies in the value stored in the link,
// not the source's newest one; taking the newer value is left to tool.pull.
void ToolPages::applyLinks(int handle) {
    ToolSession& s = *sessions.at(handle).session;
    for (const auto& [key, link] : loadLinks(ctx.cache, s.def.id)) {
        if (text(s.state, key) == link.value) continue;
        if (const ChainRule* rule = chainRuleInto(link.from, s.def.id, key)) feedInput(s, *rule, link.value);
    }
}

// Removes links that no longer describe their input. `typed` is the key the user just edited; when
// it is empty, the comparison of values alone decides.
void ToolPages::dropBrokenLinks(const ToolSession& s, const std::string& typed) {
    ChainLinks links = loadLinks(ctx.cache, s.def.id);
    const std::size_t before = links.size();
    std::erase_if(links, [&](const auto& entry) {
        const auto& [key, link] = entry;
        const ChainRule* rule = chainRuleInto(link.from, s.def.id, key);
        // Editing the linked input or its unit ends the link even if the text comes out the same
        // as before.
        if (!typed.empty() && (typed == key || typed == rule->unitKey)) return true;
        return text(s.state, key) != link.value;
    });
    // The erase can only shrink the map, so an equal size means nothing changed and the save can
    // be skipped.
    if (links.size() != before) saveLinks(ctx.cache, s.def.id, links);
}

// The handlers keep the bare pointer `p`, so the ToolPages must outlive the commands registered
// here.
void registerChainCommands(Commands& commands, ToolPages* p) {
    commands.add({
        // The result goes into the receiving tool; the page then brings that tool up.
        {"tool.feed",
         [p](const json& a) {
             ToolSession& source = p->session(a);
             const int to = a.value("to", 0);
             const ChainRule* rule = chainRule(source.def.id, to);
             if (!rule) throw CommandError("no such chain");
             const auto value = offeredValue(source, *rule);
             if (!value) throw CommandError("请先完成计算");
             ChainLinks links = loadLinks(p->ctx.cache, to);
             // Links are keyed by the receiving input, so feeding it from a second source replaces
             // the earlier link.
             links[rule->toKey] = ChainLink{source.def.id, rule->fromKey, *value};
             // Saved whether or not the receiving tool is open. A page that is not ready is
             // skipped below, and applyLinks can put the value in from this record later.
             saveLinks(p->ctx.cache, to, links);
             std::vector<int> receivers;
             for (const auto& [h, page] : p->sessions)
                 if (page.session->def.id == to && page.session->dataArrived) receivers.push_back(h);
             for (int h : receivers) {
                 feedInput(*p->sessions.at(h).session, *rule, *value);
                 p->pushView(h);
             }
             return json{{"toolId", to}};
         }},
        // The linked input takes its source's current value again.
        {"tool.pull",
         [p](const json& a) {
             ToolSession& s = p->session(a);
             const std::string key = a.value("key", "");
             ChainLinks links = loadLinks(p->ctx.cache, s.def.id);
             auto it = links.find(key);
             if (it == links.end()) throw CommandError("no such link");
             const nlohmann::ordered_json offers = loadOffers(p->ctx.cache, it->second.from);
             auto offered = offers.find(it->second.fromKey);
             if (offered == offers.end() || !offered->is_string())
                 throw CommandError("来源工具尚无当前结果，请先完成计算");
             // Link and input both take the new value. If only one did, dropBrokenLinks would see
             // them differ and remove the link.
             it->second.value = offered->get<std::string>();
             saveLinks(p->ctx.cache, s.def.id, links);
             feedInput(s, *chainRuleInto(it->second.from, s.def.id, key), it->second.value);
             return p->viewOf(a.value("page", 0));
         }},
        {"tool.unlink",
         [p](const json& a) {
             ToolSession& s = p->session(a);
             ChainLinks links = loadLinks(p->ctx.cache, s.def.id);
             // Only the record goes; the value already in the input stays. An unknown key erases
             // nothing and still answers with the view.
             links.erase(a.value("key", ""));
             saveLinks(p->ctx.cache, s.def.id, links);
             return p->viewOf(a.value("page", 0));
         }},
    });
}

}  // namespace aq
