#pragma once
// Reading a service reply ({"code", "msg", "data", "user"}) and answering the
// page with it: one reading for every command module.
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "app/gateway_client.h"

namespace aq {

// The reply's code; -1 when it is missing or not a whole number.
int replyCode(const nlohmann::ordered_json& reply);
std::string replyMsg(const nlohmann::ordered_json& reply);
// Its "data"; an empty object when there is none.
const nlohmann::ordered_json& replyData(const nlohmann::ordered_json& reply);
// The user record of a login or refresh: "user", else "data"."user"; empty when neither.
nlohmann::json userOf(const nlohmann::ordered_json& reply);

// What the page reads of a reply: {"code", "msg"}, and "data" when asked for and present.
nlohmann::json replySummary(const nlohmann::ordered_json& reply, bool withData = false);
// Answers the page with the reply's summary, or rejects with the call's failure text.
GatewayDone replyOrReject(Commands::Done done, bool withData = false);

}  // namespace aq
