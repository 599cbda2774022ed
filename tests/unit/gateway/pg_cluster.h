#pragma once
// The store the gateway tests run on: SQLite files by default, or, with
// AQ_GATEWAY_DB=postgresql, a private PostgreSQL cluster started once for the
// test binary (deploy/pg-cluster) and removed when it ends.
#include <filesystem>
#include <string>

namespace aq::gw::test {

bool onPostgres();
// A store no other test uses: a file in `dir`, or a schema of its own.
std::string freshStore(const std::filesystem::path& dir);

}  // namespace aq::gw::test
