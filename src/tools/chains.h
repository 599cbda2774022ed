#pragma once
// Chained tools: a result of one tool feeds an input of another. The source
// offers its shown value while its results are current; the receiver keeps
// a link per input (the source and the value it took), and is out of date
// when the source offers something else or nothing.
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

namespace aq {

struct Cache;
struct ToolSession;

struct ChainRule {
    int from = 0;
    std::string fromKey, label;  // the result fed, named as on the source's screen
    int to = 0;
    std::string toKey;
    // The unit drop-down of the receiving input and the unit the value is in; empty when none.
    std::string unitKey, unit;
};

const std::vector<ChainRule>& chainRules();
const ChainRule* chainRule(int from, int to);
const ChainRule* chainRuleInto(int from, int to, const std::string& toKey);
std::vector<const ChainRule*> rulesFrom(int from);

// The shown result the session offers, while calculated and current.
std::optional<std::string> offeredValue(const ToolSession& s, const ChainRule& r);
// Everything a source offers now, by result key.
nlohmann::ordered_json offersOf(const ToolSession& s);

struct ChainLink {
    int from = 0;
    std::string fromKey, value;
};
using ChainLinks = std::map<std::string, ChainLink>;  // by the receiving input

// Kept in the cache beside the saved forms, so links and the values a
// source last offered outlive the pages and the program.
ChainLinks loadLinks(Cache& cache, int toolId);
void saveLinks(Cache& cache, int toolId, const ChainLinks& links);
nlohmann::ordered_json loadOffers(Cache& cache, int toolId);
void saveOffers(Cache& cache, int toolId, const nlohmann::ordered_json& offers);

// Writes the value into the receiver's input (its unit first) and calculates.
void feedInput(ToolSession& receiver, const ChainRule& r, const std::string& value);

}  // namespace aq
