#pragma once
// The HTTP face of the service: the gateway endpoint, the update endpoint, the
// static files and, with --dev, the test endpoints.
#include <httplib.h>

#include <memory>

#include "gateway/service.h"

namespace aq::gw {

inline constexpr const char* kManifestAct = "updateManifest";

class GatewayServer {
 public:
  explicit GatewayServer(Service& svc);
  // Binds to cfg.host:cfg.port (0 picks a free port) and returns the port.
  int bind();
  // Serves until stop(); returns false when serving failed.
  bool run();
  void stop();

 private:
  void routes();
  Service& svc_;
  httplib::Server http_;
};

}  // namespace aq::gw
