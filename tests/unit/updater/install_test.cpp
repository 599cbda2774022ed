// The Linux install step: unpack into the install root, switch `current`,
// refuse archives that would write outside their folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <thread>

#include "app/update_install.h"
#include "fixture.h"

namespace aq {
namespace {

namespace fs = std::filesystem;
using test::Entry;

TEST(UpdateInstall, UnpacksSwitchesCurrentAndStartsTheNewProgram) {
    test::Folder dir;
    const fs::path root = dir.path / "install";
    const fs::path v1 = dir.path / "v1.tar.gz", v2 = dir.path / "v2.tar.gz";
    test::writeTarGz(v1, test::programTree("1.3.5"));
    auto tree2 = test::programTree("1.4.0");
    tree2.push_back(test::dir("lib"));
    tree2.push_back(test::file("./lib//libaq.so", "so"));  // as `tar -C tree .` names it
    test::writeTarGz(v2, tree2);

    // The returned path goes through current, not through versions/1.3.5, so the same path leads
    // to 1.4.0 after the second install.
    fs::path program = installPackage(v1, root, "1.3.5");
    // The root is resolved before comparing, because the temporary directory may itself be reached
    // through a link.
    EXPECT_EQ(program, fs::weakly_canonical(root) / "current/bin/aqualith");
    // The link target is relative, so it still holds if the whole install root is moved.
    EXPECT_EQ(fs::read_symlink(root / "current"), fs::path("versions/1.3.5"));
    EXPECT_EQ(test::readText(root / "current/share/aqualith/VERSION"), "1.3.5\n");

    installPackage(v2, root, "1.4.0");
    EXPECT_EQ(fs::read_symlink(root / "current"), fs::path("versions/1.4.0"));
    // The odd spelling in the archive has to end up as the plain path lib/libaq.so.
    EXPECT_EQ(test::readText(root / "current/lib/libaq.so"), "so");
    EXPECT_TRUE(fs::exists(root / "versions/1.3.5/bin/aqualith"));  // the previous one stays for a way back
    // No name with .partial may remain under versions once both installs are done.
    for (const auto& e : fs::directory_iterator(root / "versions"))
        EXPECT_EQ(e.path().filename().string().find(".partial"), std::string::npos) << e.path();

    // Uses the path from the first install on purpose: the file read below lies under current, so
    // it was the new version that ran.
    pid_t pid = startDetached(program, {"--serve", "--port", "0"});
    int status = 0;
    // waitpid accepts only a child of this process, so startDetached must return the pid of one.
    // Waiting also ensures that the script has finished writing before its file is read.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(test::readText(root / "current/started"), "--serve\n--port\n0\n");
}

TEST(UpdateInstall, RefusesArchivesThatReachOutsideOrLackTheProgram) {
    test::Folder dir;
    const fs::path root = dir.path / "install";
    const fs::path good = dir.path / "good.tar.gz";
    test::writeTarGz(good, test::programTree("1.3.5"));
    // A working install comes first, so that each refused package has a current link it must leave
    // alone.
    installPackage(good, root, "1.3.5");
    test::writeText(dir.path / "outside", "untouched");

    // The extras go onto a tree that would install by itself, so a refusal can only be due to
    // them.
    auto withProgram = [](std::vector<Entry> extra) {
        auto t = test::programTree("1.4.0");
        t.insert(t.end(), extra.begin(), extra.end());
        return t;
    };
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        // A fragment of the expected message, searched for in what(), so that a package refused
        // for some other reason still fails its case.
        const char* reason;
    };
    // The second case relies on the default mode 0644 of test::file: the program is there but
    // cannot be run. The last one has neither a link nor an odd path; it fails because a later
    // entry may not replace a file already unpacked.
    std::vector<Case> cases = {
        {"no program", {test::dir("bin"), test::file("bin/other", "x", 0755)}, "包内没有可执行的"},
        {"program not executable", {test::dir("bin"), test::file("bin/aqualith", "x")}, "包内没有可执行的"},
        {"parent path", withProgram({test::file("../escaped", "x")}), "包内路径不正确"},
        {"absolute path", withProgram({test::file("/tmp/aq-escaped-absolute", "x")}), "包内路径不正确"},
        // Packages carry no links at all: each of these once led out of the folder,
        // or could with a little more work.
        {"absolute link", withProgram({test::link("etc", "/etc")}), "包内含有链接"},
        {"link leading up", withProgram({test::link("share/up", "../../..")}), "包内含有链接"},
        {"written through a link", withProgram({test::link("here", "."), test::file("here/x", "x")}), "包内含有链接"},
        {"link with a trailing slash, chained",
         withProgram({test::link("d/", ".."), test::link("d/e/", ".."), test::file("d/e/escaped", "x")}),
         "包内含有链接"},
        {"link climbing through another link",
         withProgram({test::link("a", "share/aqualith"), test::link("b", "a/../.."), test::file("b/escaped", "x")}),
         "包内含有链接"},
        {"link to a harmless neighbour", withProgram({test::link("lib.so.1", "lib.so")}), "包内含有链接"},
        {"hard link out", withProgram({test::hardlink("h", "../../escaped")}), "包内含有链接"},
        {"hard link inside", withProgram({test::hardlink("bin/copy", "bin/aqualith")}), "包内含有链接"},
        {"program is a link",
         {test::dir("bin"), test::link("bin/aqualith", "../share/aqualith/VERSION")},
         "包内含有链接"},
        {"same file twice", withProgram({test::file("share/aqualith/VERSION", "again")}), "无法写入"},
    };
    for (const auto& c : cases) {
        const fs::path pkg = dir.path / "bad.tar.gz";
        test::writeTarGz(pkg, c.entries);
        try {
            installPackage(pkg, root, "1.4.0");
            // ADD_FAILURE records the problem and goes on, so the checks of the file system below
            // still run for this case.
            ADD_FAILURE() << c.what << ": installed";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.what << ": " << e.what();
        }
        EXPECT_EQ(fs::read_symlink(root / "current"), fs::path("versions/1.3.5")) << c.what;
        // All cases use the same root and version, so a folder left by one would also spoil those
        // after it.
        EXPECT_FALSE(fs::exists(root / "versions/1.4.0")) << c.what;
        // From versions/1.4.0, two steps up end in the root and three end beside it, so both
        // places are looked at.
        EXPECT_FALSE(fs::exists(dir.path / "escaped")) << c.what;
        EXPECT_FALSE(fs::exists(root / "escaped")) << c.what;
        EXPECT_EQ(test::readText(dir.path / "outside"), "untouched") << c.what;
        // This path lies outside the temporary folder, so its destructor does not remove it; a
        // file left there by an earlier run fails the check too.
        EXPECT_FALSE(fs::exists("/tmp/aq-escaped-absolute")) << c.what;
    }
    test::writeText(dir.path / "garbage.tar.gz", "not an archive");
    EXPECT_THROW(installPackage(dir.path / "garbage.tar.gz", root, "1.4.0"), std::runtime_error);
    // The package is the good one, so the refusal must come from the version text: as a folder
    // name it would climb out of versions.
    EXPECT_THROW(installPackage(good, root, "../1.4.0"), std::runtime_error);
    EXPECT_EQ(fs::read_symlink(root / "current"), fs::path("versions/1.3.5"));
}

}  // namespace
}  // namespace aq
