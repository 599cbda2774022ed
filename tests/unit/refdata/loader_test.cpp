/*
 * Checks how a data folder becomes one JSON object: tables from reference/ keyed by file name, and
 * text templates from calcbook/ stored percent-encoded. Each test writes small files into its own
 * temporary folder, loads it and looks at the keys and values. Bad content or a missing main
 * folder must throw, while a missing calcbook folder is accepted.
 */
#include "store/reference_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // The random part keeps test processes running at the same time out of each other's
        // folders.
        dir_ = fs::temp_directory_path() / ("aq_refdata_" + std::to_string(rd()));
        fs::create_directories(dir_ / "reference");
        fs::create_directories(dir_ / "calcbook");
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Binary mode keeps "\r\n" as written on every platform. The temporary stream closes at the
    // end of the statement, so the file is complete before it is loaded.
    void write(const std::string& rel, const std::string& text) { std::ofstream(dir_ / rel, std::ios::binary) << text; }
    fs::path dir_;
};

TEST_F(LoaderTest, KeysTablesByTypeAndName) {
    write("reference/pipe.json", R"([[1,"焊接钢管","x","DN"]])");
    write("reference/U0_ac.json", R"([[1,"1.0","0.00323"]])");
    auto items = aq::loadReferenceData(dir_);
    ASSERT_TRUE(items.contains("datebase_pipe"));
    EXPECT_EQ(items["datebase_pipe"][0][1], "焊接钢管");
    EXPECT_EQ(items["datebase_pipe"][0][0], 1);
    EXPECT_EQ(items["datebase_U0_ac"][0][2], "0.00323");
    EXPECT_EQ(items.size(), 2u);
}

TEST_F(LoaderTest, TemplatesArePercentEncodedLikeEncodeURIComponent) {
    struct Case {
        std::string text, encoded;
    };
    const Case cases[] = {
        {"<--流量_ls-->", "%3C--%E6%B5%81%E9%87%8F_ls--%3E"},
        {"a b+c&d=e/f?#%", "a%20b%2Bc%26d%3De%2Ff%3F%23%25"},
        {"line1\r\nline2\t", "line1%0D%0Aline2%09"},
        {"A-Z_a.z!~*'()09", "A-Z_a.z!~*'()09"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file, including the last one, whose empty text must still
        // give an item.
        write("calcbook/01001.txt", c.text);
        auto items = aq::loadReferenceData(dir_);
        EXPECT_EQ(items["calcbook_01001"], c.encoded) << c.text;
    }
}

TEST_F(LoaderTest, OnlyFiveDigitTemplatesAndJsonTablesArePicked) {
    write("calcbook/03002.txt", "x");
    write("calcbook/3002.txt", "x");
    write("calcbook/03002.md", "x");
    write("calcbook/0300a.txt", "x");
    write("reference/notes.txt", "not a table");
    auto items = aq::loadReferenceData(dir_);
    EXPECT_EQ(items.size(), 1u);
    EXPECT_TRUE(items.contains("calcbook_03002"));
}

TEST_F(LoaderTest, MissingCalcbookFolderLeavesOnlyTables) {
    fs::remove_all(dir_ / "calcbook");
    write("reference/ITS_90.json", R"([["0","999.840"]])");
    auto items = aq::loadReferenceData(dir_);
    EXPECT_EQ(items.size(), 1u);
}

TEST_F(LoaderTest, FailuresNameTheFile) {
    struct Case {
        std::string file, text;
    };
    // Truncated JSON, JSON that is not a list, a UTF-8 lead byte without its continuation byte,
    // and an encoded surrogate.
    const Case cases[] = {
        {"reference/pipe.json", "[[1, \"a\""},
        {"reference/pipe.json", "{\"rows\": []}"},
        {"calcbook/01004.txt", std::string("bad \xC3\x28 utf8")},
        {"calcbook/01004.txt", std::string("surrogate \xED\xA0\x80")},
    };
    for (const auto& c : cases) {
        // Start from an empty folder, or the bad file of an earlier case could cause the error
        // expected here.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "reference");
        fs::create_directories(dir_ / "calcbook");
        write(c.file, c.text);
        try {
            aq::loadReferenceData(dir_);
            ADD_FAILURE() << "no error for " << c.file;
        } catch (const std::runtime_error& e) {
            // Only the file name is required, not the wording.
            EXPECT_NE(std::string(e.what()).find(fs::path(c.file).filename().string()), std::string::npos) << e.what();
        }
    }
}

TEST_F(LoaderTest, MissingFolderThrows) { EXPECT_THROW(aq::loadReferenceData(dir_ / "nowhere"), std::runtime_error); }

}  // namespace
