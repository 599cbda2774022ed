// Chosen pictures are kept owner-only under their own names until dropped.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app/held_pictures.h"

namespace aq {
namespace {

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(HeldPictures, KeptUnderOwnNameOwnerOnlyAndDropped) {
    std::filesystem::path root;
    {
        HeldPictures pictures;
        HeldPicture a = pictures.keep("泵房.png", "bytes-a");
        HeldPicture b = pictures.keep("泵房.png", "bytes-b");
        ASSERT_TRUE(a);
        root = a.path.parent_path().parent_path();
        EXPECT_EQ(a.path.filename(), "泵房.png");
        EXPECT_NE(a.path, b.path) << "same names do not collide";
        EXPECT_EQ(readAll(a.path), "bytes-a");
        EXPECT_EQ(readAll(b.path), "bytes-b");
        struct stat st {};
        ASSERT_EQ(::stat(a.path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(root.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);

        const auto path = a.path;
        pictures.drop(a);
        EXPECT_FALSE(a);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_TRUE(std::filesystem::exists(b.path));
    }
    EXPECT_FALSE(std::filesystem::exists(root)) << "the folder goes with the holder";
}

TEST(HeldPictures, NamesCannotLeaveTheFolderOrBendHeaders) {
    HeldPictures pictures;
    struct Case {
        const char* given;
        const char* kept;
    };
    const Case cases[] = {{"../../etc/passwd", "passwd"}, {"a\"b\r\nc.png", "abc.png"}, {"..", ""}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        HeldPicture h = pictures.keep(c.given, "x");
        EXPECT_EQ(h.name, c.kept);
        const auto file = h.path.filename().string();
        if (*c.kept) EXPECT_EQ(file, c.kept);
        else EXPECT_EQ(file.rfind("file-", 0), 0u);
        EXPECT_EQ(h.path.parent_path().parent_path(), pictures.keep("y", "y").path.parent_path().parent_path());
    }
}

}  // namespace
}  // namespace aq
