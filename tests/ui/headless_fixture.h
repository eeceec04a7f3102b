// Every headless test starts with the headless toolkit, an unscripted person
// with no records, and the real random draws.
#pragma once

#include <gtest/gtest.h>

#include "ui/headless/person.h"
#include "ui/random_draws.h"
#include "ui/toolkit.h"

namespace webatm::ui::testing {

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(selectBackend(Backend::Headless), Backend::Headless);
        headless::person().reset();
        setDrawSourcesForTesting({}, {});
    }
    void TearDown() override {
        EXPECT_EQ(headless::activeTimerCount(), 0) << "a timer outlived its window";
        headless::person().reset();
        setDrawSourcesForTesting({}, {});
    }
};

}  // namespace webatm::ui::testing
