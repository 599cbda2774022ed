#pragma once
#include <gtest/gtest.h>

#include "calc/options.h"

namespace aq::test {

// Every test starts from the default options and leaves them so.
class DefaultOptions : public ::testing::Test {
protected:
    void SetUp() override { setCalcOptions(Options{}); }
    void TearDown() override { setCalcOptions(Options{}); }
    template <class F>
    void withOptions(F edit) {
        Options o;
        edit(o);
        setCalcOptions(o);
    }
};

}  // namespace aq::test
