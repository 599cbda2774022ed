/*
 * Keeps each project, cases included, as one JSON record in the local store, and turns it into an
 * export file and back. Nothing is cached between calls: a change loads the project, edits that
 * copy and writes it whole through put, so a check that throws beforehand leaves the stored record
 * untouched. Stored records carry ids and times; export files leave them out, and import makes new
 * ones.
 */
#include "store/project_store.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sodium.h>

#include "calc/blanks.h"
#include "store/local_store.h"

namespace aq {

using J = nlohmann::ordered_json;

namespace {

std::string keyOf(const std::string& id) { return std::string(kProjectKeyPrefix) + id; }

std::string named(const std::string& name, const char* emptyMessage) {
    std::string t = trim(name);
    if (t.empty()) throw ProjectError(emptyMessage);
    return t;
}

// Only the name is required; the other fields may be empty after trimming.
ProjectInfo cleaned(const ProjectInfo& in) {
    ProjectInfo out{named(in.name, "项目名称不能为空"), trim(in.number), trim(in.designer), trim(in.checker),
                    trim(in.date)};
    return out;
}

J infoJson(const ProjectInfo& i) {
    return J{
        {"name", i.name}, {"number", i.number}, {"designer", i.designer}, {"checker", i.checker}, {"date", i.date}};
}

// Throws json errors on a record of another shape; the callers say what that means.
ProjectInfo infoOf(const J& j) {
    return {j.at("name").get<std::string>(), j.value("number", ""), j.value("designer", ""), j.value("checker", ""),
            j.value("date", "")};
}

// withIdentity is true for the stored record and false for an export file, which then has neither
// id nor save time. caseOf must be called with the same choice.
J caseJson(const SavedCase& c, bool withIdentity) {
    J j = J::object();
    if (withIdentity) j["id"] = c.id;
    j["name"] = c.name;
    j["toolId"] = c.toolId;
    j["state"] = c.state;
    j["result"] = c.result;
    j["computed"] = c.computed;
    if (withIdentity) j["saved"] = c.savedMs;
    return j;
}

// A missing name, toolId or state (or id, when asked for) throws, while a missing result, computed
// or saved falls back to an empty object, false or 0.
SavedCase caseOf(const J& j, bool withIdentity) {
    SavedCase c;
    if (withIdentity) c.id = j.at("id").get<std::string>();
    c.name = j.at("name").get<std::string>();
    c.toolId = j.at("toolId").get<int>();
    c.state = j.at("state");
    c.result = j.value("result", J::object());
    c.computed = j.value("computed", false);
    if (withIdentity) c.savedMs = j.value("saved", std::int64_t{0});
    // A state that is an array, say, gets past at() and is refused here. This is not a json
    // exception, so callers have to catch both kinds.
    if (!c.state.is_object() || !c.result.is_object() || c.toolId <= 0) throw std::invalid_argument("case shape");
    return c;
}

J projectJson(const Project& p) {
    J j = infoJson(p.info);
    j["id"] = p.id;
    j["modified"] = p.modifiedMs;
    J cases = J::array();
    for (const auto& c : p.cases) cases.push_back(caseJson(c, true));
    j["cases"] = std::move(cases);
    return j;
}

Project projectOf(const J& j) {
    Project p;
    p.id = j.at("id").get<std::string>();
    p.info = infoOf(j);
    p.modifiedMs = j.value("modified", std::int64_t{0});
    if (!j.at("cases").is_array()) throw std::invalid_argument("cases");
    for (const auto& c : j.at("cases")) p.cases.push_back(caseOf(c, true));
    return p;
}

// The reference points into p.cases and is good only until that vector grows or shrinks.
SavedCase& caseIn(Project& p, const std::string& caseId) {
    for (auto& c : p.cases)
        if (c.id == caseId) return c;
    throw ProjectError("案例不存在");
}

// The comparison is exact, so names must be trimmed first. `except` lets a case be renamed to the
// name it already has.
void checkUnique(const Project& p, const std::string& name, const std::string& except = {}) {
    for (const auto& c : p.cases)
        if (c.name == name && c.id != except) throw ProjectError("已有同名案例：" + name);
}

std::string copyName(const Project& p, const std::string& base) {
    auto taken = [&](const std::string& n) {
        return std::any_of(p.cases.begin(), p.cases.end(), [&](const SavedCase& c) { return c.name == n; });
    };
    std::string name = base + "（副本）";
    // For base "A" with "A（副本）" taken, the result is "A（副本2）", then "A（副本3）" and so on until a
    // name is free.
    for (int n = 2; taken(name); ++n) name = base + "（副本" + std::to_string(n) + "）";
    return name;
}

}  // namespace

const SavedCase& findCase(const Project& p, const std::string& caseId) {
    for (const auto& c : p.cases)
        if (c.id == caseId) return c;
    throw ProjectError("案例不存在");
}

ProjectStore::ProjectStore(LocalStore& store, Clock nowMs) : store_(store), nowMs_(std::move(nowMs)) {}

std::int64_t ProjectStore::now() const { return readClock(nowMs_); }

std::string ProjectStore::newId() {
    // Fails only on a negative result; sodium_init returns 1 when it has already run, so calling
    // it for each id is fine.
    if (sodium_init() < 0) throw ProjectError("无法初始化加密库");
    unsigned char bytes[8];
    randombytes_buf(bytes, sizeof bytes);
    // 8 random bytes give 16 hex digits, plus one place for the closing null.
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

// Stamps the caller's own object, so the project that create and update return carries the same
// time as the stored record.
void ProjectStore::put(Project& p) {
    p.modifiedMs = now();
    try {
        store_.set(keyOf(p.id), projectJson(p).dump());
    } catch (const StoreError& e) {
        throw ProjectError(std::string("保存项目失败：") + e.what());
    }
}

std::vector<Project> ProjectStore::list() {
    std::vector<Project> out;
    // A record that cannot be read is logged and skipped, so it does not hide the others.
    for (const auto& key : store_.keysWithPrefix(kProjectKeyPrefix)) {
        try {
            out.push_back(projectOf(J::parse(store_.get(key))));
        } catch (const nlohmann::json::exception& e) {
            std::cerr << "项目记录无法读取 " << key << ": " << e.what() << "\n";
        } catch (const std::invalid_argument& e) {
            std::cerr << "项目记录无法读取 " << key << ": " << e.what() << "\n";
        }
    }
    // Stable, so projects with equal times stay in key order.
    std::stable_sort(out.begin(), out.end(),
                     [](const Project& a, const Project& b) { return a.modifiedMs > b.modifiedMs; });
    return out;
}

Project ProjectStore::get(const std::string& id) {
    // An empty id would ask for the bare prefix as a key, so it is treated as absent. The store
    // returns "" for a missing key, which makes both cases the same error.
    const std::string text = id.empty() ? std::string() : store_.get(keyOf(id));
    if (text.empty()) throw ProjectError("项目不存在");
    try {
        return projectOf(J::parse(text));
    } catch (const std::exception&) {
        throw ProjectError("项目记录已损坏，无法打开");
    }
}

Project ProjectStore::create(const ProjectInfo& info) {
    Project p;
    p.id = newId();
    p.info = cleaned(info);
    put(p);
    return p;
}

Project ProjectStore::update(const std::string& id, const ProjectInfo& info) {
    Project p = get(id);
    p.info = cleaned(info);
    put(p);
    return p;
}

// Loading the project first turns an unknown id into a ProjectError.
void ProjectStore::remove(const std::string& id) {
    get(id);
    store_.remove(keyOf(id));
}

SavedCase ProjectStore::addCase(const std::string& projectId, const std::string& name, const CaseForm& form) {
    Project p = get(projectId);
    SavedCase c;
    c.id = newId();
    c.name = named(name, "案例名称不能为空");
    checkUnique(p, c.name);
    c.toolId = form.toolId;
    c.state = form.state;
    c.result = form.result;
    c.computed = form.computed;
    c.savedMs = now();
    p.cases.push_back(c);
    put(p);
    return c;
}

SavedCase ProjectStore::overwriteCase(const std::string& projectId, const std::string& caseId, const CaseForm& form) {
    Project p = get(projectId);
    SavedCase& c = caseIn(p, caseId);
    // The saved state belongs to the form of one tool, so a case never changes its toolId by being
    // overwritten.
    if (c.toolId != form.toolId) throw ProjectError("案例属于另一个工具");
    c.state = form.state;
    c.result = form.result;
    c.computed = form.computed;
    c.savedMs = now();
    // c refers into the local p, so the caller gets a copy.
    SavedCase out = c;
    put(p);
    return out;
}

SavedCase ProjectStore::renameCase(const std::string& projectId, const std::string& caseId, const std::string& name) {
    Project p = get(projectId);
    SavedCase& c = caseIn(p, caseId);
    const std::string n = named(name, "案例名称不能为空");
    checkUnique(p, n, caseId);
    c.name = n;
    SavedCase out = c;
    put(p);
    return out;
}

SavedCase ProjectStore::duplicateCase(const std::string& projectId, const std::string& caseId) {
    Project p = get(projectId);
    // Taken by value, so the new id, name and time do not touch the original.
    SavedCase copy = caseIn(p, caseId);
    copy.id = newId();
    copy.name = copyName(p, copy.name);
    copy.savedMs = now();
    // The copy follows its original in the list.
    auto at = std::find_if(p.cases.begin(), p.cases.end(), [&](const SavedCase& c) { return c.id == caseId; });
    // caseIn has already thrown for an unknown id, so `at` is never the end. Duplicating A in A, B
    // gives A, A（副本）, B.
    p.cases.insert(at + 1, copy);
    put(p);
    return copy;
}

void ProjectStore::removeCase(const std::string& projectId, const std::string& caseId) {
    Project p = get(projectId);
    // Called only for its throw when the case does not exist; erase_if would pass over that
    // silently.
    caseIn(p, caseId);
    std::erase_if(p.cases, [&](const SavedCase& c) { return c.id == caseId; });
    put(p);
}

std::string ProjectStore::exportFile(const std::string& id) {
    const Project p = get(id);
    J cases = J::array();
    for (const auto& c : p.cases) cases.push_back(caseJson(c, false));
    J file{{"format", std::string(kProjectFileFormat)},
           {"version", kProjectFileVersion},
           {"project", infoJson(p.info)},
           {"cases", std::move(cases)}};
    return file.dump(2);
}

// Nothing is written until the whole file has been checked, so a refused import leaves the store
// as it was.
Project ProjectStore::importFile(std::string_view text, const std::function<bool(int)>& knownTool) {
    J file;
    try {
        file = J::parse(text);
    } catch (const nlohmann::json::exception&) {
        throw ProjectError("无法导入：文件不是有效的JSON");
    }
    // A missing format reads as null, which compares unequal to the string, so it ends in this
    // message and not in a json error.
    if (!file.is_object() || file.value("format", J()) != std::string(kProjectFileFormat))
        throw ProjectError("无法导入：不是本程序导出的项目文件");
    const J version = file.value("version", J());
    // The type is tested before the value is converted, so "1" as text or 1.5 counts as damaged. A
    // whole number above kProjectFileVersion gets its own message.
    if (!version.is_number_integer() || version.get<long long>() < 1) throw ProjectError("无法导入：项目文件已损坏");
    if (version.get<long long>() > kProjectFileVersion) throw ProjectError("无法导入：项目文件来自更新版本的程序");
    Project p;
    try {
        p.info = cleaned(infoOf(file.at("project")));
        if (!file.at("cases").is_array()) throw std::invalid_argument("cases");
        // ProjectError is caught ahead of the general handler so that a specific message, such as
        // the one for an empty project name, reaches the user.
        for (const auto& c : file.at("cases")) p.cases.push_back(caseOf(c, false));
    } catch (const ProjectError& e) {
        throw ProjectError(std::string("无法导入：") + e.what());
    } catch (const std::exception&) {
        throw ProjectError("无法导入：项目文件已损坏");
    }
    for (std::size_t i = 0; i < p.cases.size(); ++i) {
        SavedCase& c = p.cases[i];
        // With an empty knownTool, every positive tool number is accepted.
        if (knownTool && !knownTool(c.toolId))
            throw ProjectError("无法导入：本程序没有工具" + std::to_string(c.toolId));
        c.name = trim(c.name);
        if (c.name.empty()) throw ProjectError("无法导入：项目文件已损坏");
        // Earlier cases are already trimmed at this point, so " A" after "A" counts as a
        // duplicate.
        for (std::size_t k = 0; k < i; ++k)
            if (p.cases[k].name == c.name) throw ProjectError("无法导入：项目文件已损坏");
        c.id = newId();
        c.savedMs = now();
    }
    // A fresh id means that importing the same file twice gives two separate projects and does not
    // overwrite the first.
    p.id = newId();
    put(p);
    return p;
}

}  // namespace aq
