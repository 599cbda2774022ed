/*
 * Checks the web page files built into the program: their bytes, the paths they are found under
 * and the types they are served with. The embedded table is compared with the source files in the
 * directories named by the AQ_TEST macros, so it must have been rebuilt after a page file changed.
 * A request passes through assetPathOf, which yields a table path or an empty string, then
 * loadAsset and contentTypeFor. The last test runs the generator as a separate program on a small
 * manifest and reads the source text it writes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "host/asset_table.h"
#include "host/assets.h"

namespace aq {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings untouched, as needed for comparing byte for byte. A file that
// cannot be opened gives an empty string and no error.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(AssetMap, HoldsEveryPageFileByteForByte) {
    size_t checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(AQ_TEST_WEB_DIR)) {
        if (!entry.is_regular_file()) continue;
        // generic_string gives forward slashes on every platform, which is how the table's paths
        // are written.
        std::string path = "/" + fs::relative(entry.path(), AQ_TEST_WEB_DIR).generic_string();
        // The source index.html loads the modules; the one served at its path loads the pack.
        if (path == "/index.html") path = "/modules.html";
        auto bytes = loadAsset(path);
        ASSERT_TRUE(bytes.has_value()) << path << " is not in the asset map (rebuild?)";
        EXPECT_EQ(*bytes, readFile(entry.path())) << path;
        ++checked;
    }
    // Without this, an empty directory would let the loop pass without comparing anything.
    EXPECT_GT(checked, 0u);
}

TEST(AssetMap, HoldsThePagesNpmModulesUnderTheImportMapPaths) {
    const std::pair<const char*, const char*> vendor[] = {
        {"/vendor/preact.mjs", "preact/dist/preact.mjs"},
        {"/vendor/preact-hooks.mjs", "preact/hooks/dist/hooks.mjs"},
        {"/vendor/htm.mjs", "htm/dist/htm.module.js"},
        {"/vendor/htm-preact.mjs", "htm/preact/index.module.js"},
    };
    std::string index = *loadAsset("/index.html");
    for (auto [path, file] : vendor) {
        auto bytes = loadAsset(path);
        ASSERT_TRUE(bytes) << path;
        EXPECT_EQ(*bytes, readFile(fs::path(AQ_TEST_NODE_DIR) / file)) << path;
        // index.html names each one relative to itself, so browser mode's secret prefix carries over.
        EXPECT_NE(index.find(std::string("\".") + path + "\""), std::string::npos) << path;
    }
}

TEST(AssetMap, ServesThePackedPageAtIndexAndTheModulesBesideIt) {
    std::string index = *loadAsset("/index.html");
    std::string modules = *loadAsset("/modules.html");
    EXPECT_NE(index.find("src=\"./app.js\""), std::string::npos);
    EXPECT_NE(index.find("href=\"./styles/app.css\""), std::string::npos);
    // The packed page must not load the separate modules too, or the page code would run twice.
    EXPECT_EQ(index.find("main.js"), std::string::npos);
    EXPECT_NE(modules.find("src=\"./main.js\""), std::string::npos);

    std::string app = *loadAsset("/app.js");
    // Every page module is inside; only the bridge stays outside, at its own address.
    // Import statements and import() calls; not the word inside a string or a template.
    const std::regex importRe(
        R"re((?:(?:^|[;}])\s*import\b[^;()"']*?(?:\bfrom\s*)?|[^.\w$]import\s*\(\s*)["']([^"']+)["'])re");
    std::set<std::string> imported;
    for (std::sregex_iterator it(app.begin(), app.end(), importRe), end; it != end; ++it) imported.insert((*it)[1]);
    EXPECT_EQ(imported, std::set<std::string>{"./lib/bridge.js"});
    // A piece of the login page's text shows that the modules were really packed in, since an
    // almost empty file could also pass the import check.
    EXPECT_NE(app.find("login-form"), std::string::npos);

    std::string sheet = *loadAsset("/styles/app.css");
    EXPECT_EQ(sheet.find("@import"), std::string::npos);
    // The imported sheets come first, as they would through @import.
    size_t login = sheet.find(".login-page"), root = sheet.find(":root");
    EXPECT_NE(login, std::string::npos);
    EXPECT_LT(login, root);
    // The main page's sheets follow, as they did when it added them; the packed
    // code adds none of them again.
    for (const char* rule : {".main-page{", ".tool-item{", ".update-mask{"}) {
        EXPECT_NE(sheet.find(rule), std::string::npos) << rule;
        EXPECT_LT(root, sheet.find(rule)) << rule;
    }
    // If the packed code still named these files, it could load the sheets a second time.
    for (const char* file : {"main.css", "tool-item.css", "update-dialog.css"})
        EXPECT_EQ(app.find(file), std::string::npos) << file;
}

TEST(AssetMap, StaysSortedSoLookupsFindEveryPath) {
    // Neighbours are compared as text and not as pointers, and strictly, so a path entered twice
    // fails as well as one out of order.
    for (size_t i = 1; i < kAssetTableSize; ++i)
        EXPECT_LT(std::string_view(kAssetTable[i - 1].path), std::string_view(kAssetTable[i].path));
    for (auto p : assetPaths()) EXPECT_TRUE(loadAsset(p).has_value()) << p;
}

TEST(AssetMap, MissingPathsAreNotFound) {
    // Lookups are exact: case counts, the leading slash is required, and neither a directory nor a
    // shortened name finds anything.
    for (const char* p : {"/nope.js", "/index.htm", "/INDEX.HTML", "", "index.html", "/lib/", "/vendor"})
        EXPECT_FALSE(loadAsset(p).has_value()) << p;
}

TEST(AssetMap, RequestPathsMapToAssetPaths) {
    struct Case {
        const char* request;
        const char* asset;
    };
    // An empty asset means the request is refused. The query and fragment are dropped and escapes
    // are decoded before .. is looked for, so /%2e%2e/x fails like its plain form. An invalid
    // escape such as %zz stays as written, a decoded zero byte is refused, and /..hidden passes
    // because only a whole .. segment counts.
    const Case cases[] = {
        {"/", "/index.html"},
        {"/index.html", "/index.html"},
        {"/index.html?v=2#/pages/login/login", "/index.html"},
        {"/static/images/%E7%99%BB%E5%BD%95.png", "/static/images/登录.png"},
        {"/a%2fb", "/a/b"},
        {"/bad%zzescape", "/bad%zzescape"},
        {"/trailing%2", "/trailing%2"},
        {"/../etc/passwd", ""},
        {"/static/../../x", ""},
        {"/%2e%2e/x", ""},
        {"/a%00b", ""},
        {"relative.js", ""},
        {"", ""},
        {"/..hidden", "/..hidden"},
    };
    for (const auto& k : cases) EXPECT_EQ(assetPathOf(k.request), k.asset) << k.request;
}

TEST(AssetMap, ContentTypeFollowsTheExtension) {
    struct Case {
        const char* path;
        const char* type;
    };
    // The extension is matched without regard to case, so LOGO.PNG is a PNG. It is taken from the
    // last path segment only: the dot in /dir.v2/README does not count, and the general type is
    // used.
    const Case cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/main.js", "text/javascript; charset=utf-8"},
        {"/vendor/preact.mjs", "text/javascript; charset=utf-8"},
        {"/styles/global.css", "text/css; charset=utf-8"},
        {"/static/images/0.png", "image/png"},
        {"/static/images/LOGO.PNG", "image/png"},
        {"/static/images/logo.svg", "image/svg+xml"},
        {"/static/fonts/iconfont.woff2", "font/woff2"},
        {"/static/fonts/iconfont.ttf", "font/ttf"},
        {"/data.json", "application/json"},
        {"/dir.v2/README", "application/octet-stream"},
        {"/blob", "application/octet-stream"},
    };
    for (const auto& k : cases) EXPECT_EQ(contentTypeFor(k.path), k.type) << k.path;
}

// The generator itself: identical files share one compressed value.
TEST(AssetGenerator, IdenticalFilesShareOneValue) {
    // The process id in the name keeps test runs at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("aq_assetgen_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "a.woff", std::ios::binary) << std::string(3000, 'x');
    std::ofstream(dir / "b.woff", std::ios::binary) << std::string(3000, 'x');
    std::ofstream(dir / "c.png", std::ios::binary) << "other";
    // Each manifest line holds an asset path, a tab and the file to read. The two .woff entries
    // come from different files with equal content, so sharing must be found by content and not by
    // file name.
    std::ofstream(dir / "manifest") << "/static/fonts/a.woff\t" << (dir / "a.woff").string() << "\n"
                                    << "/fonts/a.woff\t" << (dir / "b.woff").string() << "\n"
                                    << "/c.png\t" << (dir / "c.png").string() << "\n";
    std::string cmd =
        std::string(AQ_TEST_ASSETGEN) + " " + (dir / "manifest").string() + " " + (dir / "out.cpp").string();
    // Everything below reads the generated file, so a failed run ends the test here.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string out = readFile(dir / "out.cpp");
    std::smatch m;
    // The name of the value is captured from one entry and then expected in the other, so the test
    // does not depend on how the values are numbered.
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"("/fonts/a.woff", (blob\d+))")));
    std::string shared = m[1];
    EXPECT_NE(out.find("\"/static/fonts/a.woff\", " + shared + ","), std::string::npos);
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"("/c.png", (blob\d+))")));
    EXPECT_NE(m[1], shared);
    // Sharing reduces the values and not the entries: three paths remain, backed by two values.
    EXPECT_NE(out.find("kAssetTableSize = 3;"), std::string::npos);
    // Compressed: 3000 equal bytes take far less than 3000 numbers.
    EXPECT_LT(out.size(), 3000u);

    // A manifest naming a file that is not there fails the build instead of packing nothing.
    std::ofstream(dir / "broken") << "/x.js\t" << (dir / "missing.js").string() << "\n";
    // The error output is discarded because this run is meant to fail; only its exit status
    // matters.
    cmd = std::string(AQ_TEST_ASSETGEN) + " " + (dir / "broken").string() + " " + (dir / "out2.cpp").string() +
          " 2>/dev/null";
    EXPECT_NE(std::system(cmd.c_str()), 0);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace aq
