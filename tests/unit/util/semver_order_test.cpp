#include <gtest/gtest.h>

#include "util/semver.hpp"

namespace {

using mvn::util::parse_semver;

// Each row: a < b.
TEST(SemVerOrder, FollowsPrecedenceThenBuildMetadata) {
    const std::pair<std::string_view, std::string_view> ascending[] = {
        {"0.1.0", "0.1.1"},
        {"0.1.9", "0.2.0"},
        {"0.9.0", "1.0.0"},
        {"1.9.0", "1.10.0"},
        {"0.1.0-beta.1", "0.1.0"},
        {"0.1.0", "0.1.1-beta.1"},
        {"1.0.0-alpha", "1.0.0-alpha.1"},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
        {"1.0.0-alpha.beta", "1.0.0-beta"},
        {"1.0.0-beta.2", "1.0.0-beta.11"},
        {"1.0.0-beta.11", "1.0.0-rc.1"},
        {"1.0.0-rc.1", "1.0.0"},
        {"1.0.0", "1.0.0+1"},
        {"1.0.0+1", "1.0.0+2"},
        {"1.0.0+9", "1.0.0+10"},
        {"1.0.0+2", "1.0.0+build"},
        {"1.0.0+build", "1.0.0+build.1"},
        {"1.0.0-rc.1+99", "1.0.0"},
        {"18446744073709551615.0.0", "18446744073709551615.0.1"},
    };
    for (auto [a, b] : ascending) {
        const auto va = parse_semver(a), vb = parse_semver(b);
        ASSERT_TRUE(va && vb) << a << " / " << b;
        EXPECT_LT(*va, *vb) << a << " < " << b;
        EXPECT_GT(*vb, *va) << b << " > " << a;
    }
}

TEST(SemVerOrder, EqualOnlyWhenEveryPartIsEqual) {
    for (std::string_view v : {"0.1.0", "1.0.0-rc.1", "1.0.0+2", "1.2.3-a.1+b.2"})
        EXPECT_EQ(*parse_semver(v) <=> *parse_semver(v), std::strong_ordering::equal) << v;
    // Leading zeros in build metadata: the same value, still not the same version.
    EXPECT_NE(*parse_semver("1.0.0+01") <=> *parse_semver("1.0.0+1"), std::strong_ordering::equal);
}

}  // namespace
