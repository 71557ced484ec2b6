#include "url/url.h"

#include <gtest/gtest.h>

TEST(Url, Placeholder) { EXPECT_TRUE(velmaris::url::parse("https://a/").has_value()); }
