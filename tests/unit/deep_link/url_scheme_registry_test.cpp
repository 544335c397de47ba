// The URL protocol's registry entries.
#include <gmock/gmock.h>

#include "features/deep_link/url_scheme.hpp"
#include "os/registry_harness.hpp"

namespace mvn::test {

namespace {

const std::string key = "Software\\Classes\\murmelvane";
const std::string exe = "C:\\Program Files\\Murmelvane\\Murmelvane.exe";

// The value must be REG_SZ holding exactly the bytes reg_sz_bytes gives. A failed ASSERT returns
// only from this helper, so the test's later checks still run.
void expect_text(RegistryHarness& h, const std::string& path, const std::string& name, const std::string& text) {
    auto value = h.get(path, name);
    ASSERT_TRUE(value) << path << " " << name;
    EXPECT_EQ(value->type, os::RegType::sz) << path << " " << name;
    EXPECT_EQ(value->data, os::reg_sz_bytes(text)) << path << " " << name;
}

}  // namespace

// The scheme key gets a default value, an empty URL Protocol value, the icon and an open command
// quoting both the executable and %1. The prior DelegateExecute value stays, while the old icon is
// overwritten. A second call with another path rewrites the command.
TEST_P(UrlSchemeRegistryTest, WritesTheFourValuesAndKeepsOthers) {
    harness->remove_key(key);
    harness->put(key + "\\shell\\open\\command", "DelegateExecute", os::reg_sz("kept"));
    harness->put(key + "\\DefaultIcon", "", os::reg_sz("C:\\Old\\Murmelvane.exe,0"));

    auto done = mvn::deep_link::register_url_scheme(*harness->registry(), "murmelvane", "com.murmelvane.desktop", exe);
    ASSERT_TRUE(done) << done.error();
    expect_text(*harness, key, "", "URL:com.murmelvane.desktop protocol");
    expect_text(*harness, key, "URL Protocol", "");
    expect_text(*harness, key + "\\DefaultIcon", "", exe + ",0");
    expect_text(*harness, key + "\\shell\\open\\command", "", "\"" + exe + "\" \"%1\"");
    expect_text(*harness, key + "\\shell\\open\\command", "DelegateExecute", "kept");

    // The next start from elsewhere moves the registration with it.
    ASSERT_TRUE(mvn::deep_link::register_url_scheme(*harness->registry(), "murmelvane", "com.murmelvane.desktop", "D:\\m.exe"));
    expect_text(*harness, key + "\\shell\\open\\command", "", "\"D:\\m.exe\" \"%1\"");
    harness->remove_key(key);
}

// Writing stops at the first failure. Locking the scheme key leaves no icon, while locking only
// the command key keeps the icon written before it. The error text ends with the OS error code in
// parentheses.
TEST_P(UrlSchemeRegistryTest, AKeyTheUserCannotWriteFailsAndStopsThere) {
    const struct {
        const char* name;
        std::string locked;
        bool icon_written;
    } cases[] = {
        {"scheme key", key, false},
        {"command key", key + "\\shell\\open\\command", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        harness->remove_key(key);
        harness->add_key(c.locked);
        harness->set_read_only(c.locked);
        auto done = mvn::deep_link::register_url_scheme(*harness->registry(), "murmelvane", "com.murmelvane.desktop", exe);
        ASSERT_FALSE(done);
        EXPECT_THAT(done.error(), testing::EndsWith(" (os error 5)"));
        EXPECT_EQ(harness->get(key + "\\DefaultIcon", "").has_value(), c.icon_written);
        EXPECT_FALSE(harness->get(key + "\\shell\\open\\command", ""));
    }
}

}  // namespace mvn::test
