#pragma once
#include "gateway/service.h"

namespace aq::gw {

// Answers one act (HTTP status and envelope); unknown acts get 400.
struct ActResult {
  int status;
  std::string body;
};
ActResult dispatchAct(Service& svc, const std::string& act, const ActRequest& req);

}  // namespace aq::gw
