#pragma once
// The HTTP face of the service: the gateway endpoint, the update endpoint, the
// static files and, with --dev, the test endpoints.
#include <memory>

#include "gateway/http_server.h"
#include "gateway/service.h"
#include "gateway/work_pool.h"

namespace aq::gw {

inline constexpr const char* kManifestAct = "updateManifest";

class GatewayServer {
public:
    explicit GatewayServer(Service& svc);
    ~GatewayServer();
    // Binds to cfg.host:cfg.port (0 picks a free port) and returns the port.
    int bind();
    // Serves until stop(); returns false when serving failed.
    bool run();
    void stop();

private:
    void handle(const std::shared_ptr<HttpRequest>& req, Respond respond);
    Service& svc_;
    std::unique_ptr<HttpServer> http_;
    // Destroyed before the HTTP layer, whose connections their jobs answer.
    std::unique_ptr<WorkPool> dbPool_;
    std::unique_ptr<WorkPool> hashPool_;
};

}  // namespace aq::gw
