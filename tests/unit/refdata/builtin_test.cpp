#include "store/builtin_data.h"

#include <gtest/gtest.h>

#include "store/reference_data.h"

namespace {

// The built-in copy is generated from the data folder at build time: after any
// change of a table or template it must still equal what the service serves.
TEST(BuiltinData, EqualsTheDataFolderItemForItem) {
    const nlohmann::json fromFolder = aq::loadReferenceData(AQ_TEST_DATA_DIR);
    const nlohmann::json& builtin = aq::builtinReferenceData();
    ASSERT_GT(fromFolder.size(), 0u);
    for (const auto& [key, value] : fromFolder.items()) {
        ASSERT_TRUE(builtin.contains(key)) << key;
        EXPECT_EQ(builtin.at(key), value) << key;
    }
    EXPECT_EQ(builtin.size(), fromFolder.size());
}

}  // namespace
