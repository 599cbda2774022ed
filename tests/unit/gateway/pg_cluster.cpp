/*
 * Chooses a test's store by an environment variable: a file path in the caller's directory, or a
 * new schema in a PostgreSQL cluster run through a shell script. The first freshStore call that
 * needs the cluster starts it, and the static's destructor stops it at exit. What the start script
 * prints, trimmed, is the server address.
 */
#include "pg_cluster.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "gateway/db.h"

namespace aq::gw::test {
namespace {

std::string runScript(const std::string& cmd) {
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) throw std::runtime_error("cannot run " + cmd);
    std::string out;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // A failed start throws out of the constructor, so the static stays unset and the next call
    // tries again.
    if (::pclose(p) != 0) throw std::runtime_error(cmd + " failed");
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

class Cluster {
public:
    Cluster()
        : dir_(std::filesystem::temp_directory_path() / ("aq-pg-" + std::to_string(::getpid()))),
          url_(runScript("PG_OPTIONS='-c fsync=off -c synchronous_commit=off' " AQ_DEPLOY_DIR "/pg-cluster start " +
                         dir_.string())) {}
    // An exception leaving a destructor would end the process, so a failed stop is dropped.
    ~Cluster() {
        try {
            runScript(AQ_DEPLOY_DIR "/pg-cluster stop " + dir_.string());
        } catch (...) {}
    }
    const std::string& url() const { return url_; }

private:
    // Must stay declared before url_, whose initializer reads it.
    std::filesystem::path dir_;
    std::string url_;
};

}  // namespace

bool onPostgres() {
    const char* v = std::getenv("AQ_GATEWAY_DB");
    return v && std::string(v) == "postgresql";
}

std::string freshStore(const std::filesystem::path& dir) {
    if (!onPostgres()) return (dir / "gateway.db").string();
    static Cluster cluster;
    static std::atomic<int> n{0};
    const std::string schema = "t" + std::to_string(n++);
    // The address must already have a query part, since the options are joined with an ampersand.
    openPostgres(cluster.url())->exec("CREATE SCHEMA " + schema);
    // libpq reads the server options from the address, percent-decoded.
    return cluster.url() + "&options=-csearch_path%3D" + schema;
}

}  // namespace aq::gw::test
