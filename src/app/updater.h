#pragma once
// The host's updater: reads the release manifest at the update endpoint,
// downloads the package with progress, verifies it, and hands it to the
// platform's installer. Network and disk work runs on worker threads; every
// completion and progress report arrives on the app thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_loop.h"
#include "app/release_manifest.h"

namespace aq {

struct UpdaterConfig {
    std::string endpoint;   // the manifest's address
    std::string publicKey;  // the minisign key setting; empty: nothing can be installed
    std::filesystem::path installRoot;
    std::string runningVersion;
    std::string platform;                   // the manifest entry to read
    std::vector<std::string> relaunchArgs;  // given to the new program
    std::uint64_t maxPackageBytes = 512ull << 20;
};

struct UpdaterResult {
    bool ok = true;
    nlohmann::json value;  // check: null or the update object
    std::string error;
};

using UpdaterDone = std::function<void(const UpdaterResult&)>;
// ("Started", {contentLength}) / ("Progress", {chunkLength}) / ("Finished", {}).
using UpdaterProgress = std::function<void(const std::string& event, const nlohmann::json& data)>;

// What runs once a package is installed: start the new program and end this one.
// Its std::runtime_error is reported as the install's failure.
using UpdaterHandover = std::function<void(const std::filesystem::path& program)>;

class Updater {
public:
    // `loop` must outlive the updater; destroying it waits for running work.
    Updater(AppLoop& loop, UpdaterConfig config, UpdaterHandover handover);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // Nothing, or {version, currentVersion, date, body}; the release is kept
    // for the next download.
    void check(UpdaterDone done);
    // Download and verify the last checked release; keeps the verified package.
    void download(UpdaterProgress progress, UpdaterDone done);
    // Install the package the last download verified, then hand over; `done`
    // runs only on failure, since a hand-over ends the program.
    void install(UpdaterDone done);
    void downloadAndInstall(UpdaterProgress progress, UpdaterDone done);

    const UpdaterConfig& config() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The commands "updater.check", "updater.download", "updater.install" and
// "updater.downloadAndInstall"; progress goes to the page as "updater:progress"
// events of the form {event, data}. `updater` must outlive `commands`' use of
// the handlers.
class Commands;
class UpdaterCommands {
public:
    UpdaterCommands(Commands& commands, Updater& updater);
};

}  // namespace aq
