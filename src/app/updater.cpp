/*
 * Runs the update steps on worker threads and publishes their outcomes on the app thread. A check
 * stores the release it found, a download turns that release into a verified file, and an install
 * uses up that file and hands over to the new program, so the steps must succeed in that order.
 * Jobs work on copies of the settings and release and reach the shared state only through a weak
 * pointer, so a result that arrives after the updater is gone is dropped. One busy flag keeps
 * downloads and installs from overlapping.
 */
#include "app/updater.h"

#include <atomic>
#include <mutex>

#include "app/commands.h"
#include "app/http_transport.h"
#include "app/minisign.h"
#include "app/package_download.h"
#include "app/signed_release.h"
#include "app/update_install.h"

namespace aq {

namespace fs = std::filesystem;
using nlohmann::json;

// Worker threads never hold the state (its destructor waits for them); they
// reach the app thread through the loop, which outlives the updater.
struct Updater::State {
    AppLoop& loop;
    UpdaterConfig cfg;
    UpdaterHandover handover;
    // Touched on the app thread only.
    std::optional<ReleaseInfo> release;
    // Keeps the file together with the release it was checked against, so install() uses the
    // matching version even if a later check has replaced `release`.
    std::optional<std::pair<ReleaseInfo, fs::path>> verified;
    // Set before a download or install job starts and cleared by its completion; check() neither
    // tests nor sets it.
    bool busy = false;
    // Declared last and therefore destroyed first, while the members above still exist.
    BackgroundJobs jobs;

    State(AppLoop& l, UpdaterConfig c, UpdaterHandover h) : loop(l), cfg(std::move(c)), handover(std::move(h)) {}
};

namespace {

UpdaterResult failure(std::string text) { return {false, nullptr, std::move(text)}; }

// Sets `none` on a 204 reply or when releaseFor yields nothing, and the returned release is then
// empty and must not be used. A transport error, another status or unreadable JSON throws, so a
// failed check is not mistaken for "no update".
ReleaseInfo fetchRelease(const UpdaterConfig& cfg, bool& none) {
    HttpRequest req;
    req.method = "GET";
    req.url = cfg.endpoint;
    req.headers = {"Accept: application/json"};
    req.timeoutMs = 15000;
    HttpResponse res = performHttp(req);
    if (res.error != TransportError::None) throw std::runtime_error(failureMessage(res));
    none = res.status == 204;
    if (none) return {};
    if (res.status != 200) throw std::runtime_error(httpStatusMessage(res.status));
    // With exceptions turned off, bad JSON comes back as a discarded value and gets the
    // user-facing message below.
    json manifest = json::parse(res.body, nullptr, false);
    if (manifest.is_discarded()) throw std::runtime_error("升级信息格式不正确");
    auto r = releaseFor(manifest, cfg.platform, cfg.runningVersion);
    none = !r;
    return r ? *r : ReleaseInfo{};
}

// Runs on a worker thread: download, then the signature, then what the
// manifest says of size and digest. Returns the verified file.
fs::path fetchAndVerify(const UpdaterConfig& cfg, const ReleaseInfo& rel, const MinisignPublicKey& key,
                        const std::function<void(std::string, json)>& report) {
    const fs::path dir = cfg.installRoot / "downloads";
    fs::create_directories(dir);
    const fs::path file = dir / ("aqualith-" + rel.version + "-" + cfg.platform + ".pkg");
    // The smaller of the manifest's size and the configured cap: with a cap of 512 MiB, a stated
    // 40 MiB gives 40 MiB and a stated 2 GiB still gives 512 MiB.
    std::uint64_t limit = rel.size ? std::min(*rel.size, cfg.maxPackageBytes) : cfg.maxPackageBytes;
    DownloadCallbacks cb;
    cb.started = [&](std::optional<std::uint64_t> total) {
        report("Started", total ? json{{"contentLength", *total}} : json{{"contentLength", nullptr}});
    };
    cb.chunk = [&](std::uint64_t n) { report("Progress", json{{"chunkLength", n}}); };
    DownloadedPackage got = downloadPackage(rel.url, file, limit, cb);
    // Sent before the signature, size and digest checks, so this event does not mean the package
    // was accepted; only the result given to `done` tells that.
    report("Finished", json::object());
    auto discard = [&](const std::string& why) {
        // The error_code overload does not throw on a failed removal, so `why` stays the reported
        // reason.
        std::error_code ec;
        fs::remove(file, ec);
        throw std::runtime_error(why);
    };
    try {
        checkSignedRelease(verifyMinisign(key, rel.signature, file), rel.version, rel.url, cfg.runningVersion);
    } catch (const SignatureError&) {
        std::error_code ec;
        fs::remove(file, ec);
        throw;
    }
    // Size and digest are compared only when the manifest states them.
    if (rel.size && got.bytes != *rel.size) discard("升级包大小与升级信息不符");
    if (rel.sha256 && got.sha256 != *rel.sha256) discard("升级包摘要与升级信息不符");
    return file;
}

}  // namespace

Updater::Updater(AppLoop& loop, UpdaterConfig config, UpdaterHandover handover)
    : state_(std::make_shared<State>(loop, std::move(config), std::move(handover))) {}

Updater::~Updater() = default;

const UpdaterConfig& Updater::config() const { return state_->cfg; }

void Updater::check(UpdaterDone done) {
    std::weak_ptr<State> weak = state_;
    // The job gets its own copy of the settings, since the state may be destroyed while the worker
    // is still running.
    UpdaterConfig cfg = state_->cfg;
    AppLoop& loop = state_->loop;
    state_->jobs.start([weak, &loop, cfg, done = std::move(done)] {
        UpdaterResult result;
        std::optional<ReleaseInfo> rel;
        try {
            bool none = false;
            ReleaseInfo r = fetchRelease(cfg, none);
            if (!none) rel = r;
        } catch (const std::exception& e) {
            result = failure(e.what());
        }
        loop.post([weak, result, rel, done]() mutable {
            auto st = weak.lock();
            if (!st) return;
            if (result.ok) {
                // Assigned even when `rel` is empty, so a check that finds nothing withdraws the
                // earlier release, while a failed check leaves it in place.
                st->release = rel;
                if (rel)
                    result.value = json{{"version", rel->version},
                                        {"currentVersion", st->cfg.runningVersion},
                                        {"date", rel->pubDate},
                                        {"body", rel->notes}};
            }
            done(result);
        });
    });
}

// Refusals call `done` before this returns, while a started job answers later through the loop, so
// callers must cope with both.
void Updater::download(UpdaterProgress progress, UpdaterDone done) {
    State& s = *state_;
    if (s.busy) return done(failure("升级正在进行中"));
    if (!s.release) return done(failure("没有可下载的升级"));
    if (s.cfg.publicKey.empty()) return done(failure("未配置升级包签名公钥，无法升级"));
    MinisignPublicKey key;
    try {
        key = parseMinisignPublicKey(s.cfg.publicKey);
    } catch (const std::exception&) {
        return done(failure("升级包签名公钥不正确，无法升级"));
    }
    s.busy = true;
    // The file name depends only on version and platform, so downloading the same release again
    // targets the same path; the old entry must not vouch for a file that is being replaced.
    s.verified.reset();
    std::weak_ptr<State> weak = state_;
    ReleaseInfo rel = *s.release;
    UpdaterConfig cfg = s.cfg;
    AppLoop& loop = s.loop;
    s.jobs.start([weak, &loop, cfg, rel, key, progress = std::move(progress), done = std::move(done)] {
        // References are enough here because `report` is used only while the job runs; the posted
        // closure takes copies because it may run after the job has ended.
        auto report = [&loop, &weak, &progress](std::string event, json data) {
            loop.post([weak, event = std::move(event), data = std::move(data), progress] {
                if (weak.lock() && progress) progress(event, data);
            });
        };
        UpdaterResult result;
        fs::path file;
        try {
            file = fetchAndVerify(cfg, rel, key, report);
        } catch (const std::exception& e) {
            result = failure(e.what());
        }
        loop.post([weak, result, rel, file, done] {
            auto st = weak.lock();
            if (!st) return;
            // Cleared before `done` runs, so that `done` can start an install at once, as
            // downloadAndInstall does.
            st->busy = false;
            if (result.ok) st->verified.emplace(rel, file);
            done(result);
        });
    });
}

void Updater::install(UpdaterDone done) {
    State& s = *state_;
    if (s.busy) return done(failure("升级正在进行中"));
    if (!s.verified) return done(failure("没有已验证的升级包"));
    s.busy = true;
    auto [rel, file] = *s.verified;
    std::weak_ptr<State> weak = state_;
    UpdaterConfig cfg = s.cfg;
    AppLoop& loop = s.loop;
    s.jobs.start([weak, &loop, cfg, rel, file, done = std::move(done)] {
        UpdaterResult result;
        fs::path program;
        try {
            program = installPackage(file, cfg.installRoot, rel.version);
            // A package file that cannot be deleted does not turn a finished install into a
            // failure.
            std::error_code ec;
            fs::remove(file, ec);
        } catch (const std::exception& e) {
            result = failure(e.what());
        }
        loop.post([weak, result, program, done]() mutable {
            auto st = weak.lock();
            if (!st) return;
            st->busy = false;
            // Dropped on failure too, so another attempt needs a new download first.
            st->verified.reset();
            if (result.ok) {
                try {
                    // The program ends here, so success has no reply.
                    st->handover(program);
                    return;
                } catch (const std::exception& e) {
                    result = failure(e.what());
                }
            }
            done(result);
        });
    });
}

void Updater::downloadAndInstall(UpdaterProgress progress, UpdaterDone done) {
    std::weak_ptr<State> weak = state_;
    // A failed download passes its result straight on. The weak pointer is tested before install()
    // is reached through the raw `this`.
    download(std::move(progress), [this, weak, done](const UpdaterResult& r) {
        if (!r.ok || !weak.lock()) return done(r);
        install(done);
    });
}

UpdaterCommands::UpdaterCommands(Commands& commands, Updater& updater) {
    // Wraps a command's completion as an UpdaterDone: success carries only the value, failure only
    // the error text.
    auto reply = [](Commands::Done done) {
        return [done](const UpdaterResult& r) {
            done(r.ok ? CommandReply{true, r.value, {}} : CommandReply{false, nullptr, r.error});
        };
    };
    auto progress = [&commands](const std::string& event, const json& data) {
        commands.emit("updater:progress", json{{"event", event}, {"data", data}});
    };
    Updater* u = &updater;
    commands.add({
        {"updater.check", [u, reply](const json&, Commands::Done done) { u->check(reply(std::move(done))); }},
        {"updater.download",
         [u, reply, progress](const json&, Commands::Done done) { u->download(progress, reply(std::move(done))); }},
        {"updater.install", [u, reply](const json&, Commands::Done done) { u->install(reply(std::move(done))); }},
        {"updater.downloadAndInstall",
         [u, reply, progress](const json&, Commands::Done done) {
             u->downloadAndInstall(progress, reply(std::move(done)));
         }},
    });
}

}  // namespace aq
