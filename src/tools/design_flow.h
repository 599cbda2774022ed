#pragma once
// Design flows of supply pipes from fixture equivalents: the outflow
// probability of dwellings and 0.2·α·√Ng of public buildings, one copy for
// every tool that sizes supply pipes by them.
#include <string>
#include <nlohmann/json.hpp>

namespace aq {

struct ToolSession;

// Keeps the U0–αc table ("datebase_U0_ac") as (U0, αc) pairs in the session;
// toasts when it is missing or empty.
void loadU0AlphaTable(ToolSession& s, const nlohmann::json& data);
// αc at a mean U0 in percent: tabulated, linear between rows, extrapolated
// beyond the ends. Nothing, after its error is toasted, when the table fails.
bool alphaCAt(ToolSession& s, const std::string& meanU0, std::string& alphaC);

struct ProbabilityFlow {
    std::string u;  // simultaneous outflow probability, %
    std::string q;  // design flow, L/s
};
// U = 100·(1 + αc·(Ng − 1)^0.49)/√Ng, qg = 0.2·U/100·Ng; the caller keeps Ng at least 1.
ProbabilityFlow probabilityFlow(const std::string& alphaC, const std::string& ng);

struct EquivalentFlow {
    std::string rated;  // 0.2·Ng, L/s
    std::string q1;     // 0.2·α·√Ng
    std::string q2;     // q1 + 1.20 with flush valves
    std::string q;      // the design flow
};
// The accumulated rated flow caps q2 first; the largest fixture's own flow is
// the floor, so a flush valve counted at 0.5 cannot pull the flow below it.
EquivalentFlow equivalentFlow(const std::string& alpha, const std::string& ng, const std::string& largestFlow,
                              bool flushValve);

}  // namespace aq
