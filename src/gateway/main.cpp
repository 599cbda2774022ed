// aqualith-gateway: the service the desktop program talks to.
#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <sstream>
#include <thread>

#include "store/reference_data.h"
#include "gateway/server.h"
#include "gateway/web_data.h"
#include "gateway/work_orders.h"

namespace {

bool splitListen(const std::string& listen, aq::gw::Config& cfg) {
    auto colon = listen.rfind(':');
    if (colon == std::string::npos || colon + 1 >= listen.size()) return false;
    std::string host = listen.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    try {
        size_t used = 0;
        int port = std::stoi(listen.substr(colon + 1), &used);
        if (used != listen.size() - colon - 1 || port < 0 || port > 65535 || host.empty()) return false;
        cfg.host = host;
        cfg.port = port;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

int serve(aq::gw::Config cfg) {
    // SIGINT/SIGTERM go to one watcher thread. The server's stop() is a no-op
    // until its loop has started, so the watcher repeats it until run() returns;
    // a signal that came early would otherwise be lost and the process never end.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    if (!aq::gw::isPostgresTarget(cfg.db)) {
        std::filesystem::path file(cfg.db);
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    }
    auto items = aq::loadReferenceData(cfg.data);
    aq::gw::Service svc(std::move(cfg));
    svc.refData = aq::gw::serialiseReferenceData(items);
    aq::gw::GatewayServer server(svc);
    int port = server.bind();
    if (port <= 0) {
        std::cerr << "cannot listen on " << svc.cfg.host << ":" << svc.cfg.port << "\n";
        return 1;
    }
    std::atomic<bool> finished{false};
    std::thread watcher([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        while (!finished) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // The address it listens on, whatever the links say: scripts read the port from it.
    const std::string host = svc.cfg.host.find(':') != std::string::npos ? "[" + svc.cfg.host + "]" : svc.cfg.host;
    const std::string listening = "http://" + host + ":" + std::to_string(svc.cfg.port);
    std::cout << "aqualith-gateway listening on " << listening << " (" << svc.refData.size() << " reference items"
              << (svc.cfg.dev ? ", dev endpoints on" : "")
              << (svc.baseUrl() != listening ? ", links to " + svc.baseUrl() : "") << ")" << std::endl;
    bool okRun = server.run();
    finished = true;
    pthread_kill(watcher.native_handle(), SIGTERM);  // wakes it when no signal came
    watcher.join();
    return okRun ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Aqualith service: accounts, reference data, work orders and updates"};
    std::string listen = "127.0.0.1:8787";
    aq::gw::Config cfg;
    cfg.data = AQ_DEFAULT_DATA_DIR;
    cfg.files = AQ_DEFAULT_FILES_DIR;
    std::string dbPath;
    app.add_option("--listen", listen, "HOST:PORT to listen on")->capture_default_str();
    app.add_option("--db", dbPath, "SQLite database file (created when missing) or postgresql://… address")->required();
    app.add_option("--data", cfg.data, "reference data folder")->capture_default_str();
    app.add_option("--files", cfg.files, "static files, releases and what's-new notes")->capture_default_str();
    app.add_option("--outbox", cfg.outbox, "SMS outbox file (default: next to the database)");
    app.add_option("--base-url", cfg.baseUrl, "public address used in links (default: http://HOST:PORT)");
    app.add_option("--proxy", cfg.proxy, "address of the front server, whose X-Real-IP header names the caller");
    app.add_flag("--dev", cfg.dev, "serve /dev/sms and /dev/captcha to loopback callers");
    app.add_flag("--quiet", cfg.quiet, "no access log");
    app.set_config("--config", "", "read these options from a file (name = value; the command line wins)");

    auto* staff = app.add_subcommand("staff", "answer work orders");
    staff->require_subcommand(1);
    staff->add_subcommand("list", "open work orders");
    int64_t gid = 0;
    auto* show = staff->add_subcommand("show", "one work order with its messages");
    show->add_option("gid", gid)->required();
    auto* reply = staff->add_subcommand("reply", "answer a work order");
    std::string text, picture;
    reply->add_option("gid", gid)->required();
    reply->add_option("text", text, "reply text; line breaks are kept")->required();
    reply->add_option("--picture", picture, "attach a picture")->check(CLI::ExistingFile);

    CLI11_PARSE(app, argc, argv);
    cfg.db = dbPath;
    try {
        if (!staff->parsed()) {
            if (!splitListen(listen, cfg)) {
                std::cerr << "--listen needs HOST:PORT\n";
                return 2;
            }
            // Every connection comes from the front server, which bounds each caller's.
            if (!cfg.proxy.empty()) cfg.http.maxConnectionsPerAddress = cfg.http.maxConnections;
            return serve(std::move(cfg));
        }
        aq::gw::Service svc(std::move(cfg));
        if (staff->got_subcommand("list")) {
            aq::gw::staffList(svc.db, std::cout);
            return 0;
        }
        if (show->parsed()) return aq::gw::staffShow(svc.db, gid, std::cout) ? 0 : 1;
        std::string bytes;
        if (!picture.empty()) {
            std::ifstream in(picture, std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            bytes = s.str();
        }
        bool done =
            aq::gw::staffReply(svc.db, gid, text, picture.empty() ? nullptr : &bytes, svc.clock.now(), std::cout);
        return done ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "aqualith-gateway: " << e.what() << "\n";
        return 1;
    }
}
