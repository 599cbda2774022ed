#pragma once
// Projects and their saved cases in the local store. A project is one record
// under its own key, so every change of it (a case added, renamed, removed)
// is one durable write: a crash leaves the project as it was before or after
// the change, never between. Errors are ProjectError with the user's text.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>

#include "store/clock.h"

namespace aq {

class LocalStore;

inline constexpr std::string_view kProjectKeyPrefix = "project:";
// The mark of our export files, and the newest layout this program reads.
inline constexpr std::string_view kProjectFileFormat = "aqualith-project";
inline constexpr int kProjectFileVersion = 1;

struct ProjectError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ProjectInfo {
    std::string name, number, designer, checker, date;
};

// The saved form of one tool: its state and results as they were shown.
struct SavedCase {
    std::string id;
    std::string name;
    int toolId = 0;
    nlohmann::ordered_json state = nlohmann::ordered_json::object();
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    bool computed = false;
    std::int64_t savedMs = 0;
};

struct Project {
    std::string id;
    ProjectInfo info;
    std::vector<SavedCase> cases;
    std::int64_t modifiedMs = 0;
};

// The form a case is saved from or laid over.
struct CaseForm {
    int toolId = 0;
    nlohmann::ordered_json state, result;
    bool computed = false;
};

class ProjectStore {
public:
    // `nowMs` empty: the system clock.
    explicit ProjectStore(LocalStore& store, Clock nowMs = {});

    // Every project, the most recently changed first. A record that cannot be
    // read is left out (and kept), so one damaged project hides no other.
    std::vector<Project> list();
    Project get(const std::string& id);
    Project create(const ProjectInfo& info);
    Project update(const std::string& id, const ProjectInfo& info);
    void remove(const std::string& id);

    SavedCase addCase(const std::string& projectId, const std::string& name, const CaseForm& form);
    SavedCase overwriteCase(const std::string& projectId, const std::string& caseId, const CaseForm& form);
    SavedCase renameCase(const std::string& projectId, const std::string& caseId, const std::string& name);
    SavedCase duplicateCase(const std::string& projectId, const std::string& caseId);
    void removeCase(const std::string& projectId, const std::string& caseId);

    // One JSON file per project, to move it between machines.
    std::string exportFile(const std::string& id);
    // A new project from an export file (new identities, same names and forms).
    // `knownTool` refuses cases of tools this program does not have.
    Project importFile(std::string_view text, const std::function<bool(int)>& knownTool = {});

private:
    std::int64_t now() const;
    std::string newId();
    void put(Project& p);

    LocalStore& store_;
    Clock nowMs_;
};

// A case by its identity; ProjectError when the project holds none.
const SavedCase& findCase(const Project& p, const std::string& caseId);

}  // namespace aq
