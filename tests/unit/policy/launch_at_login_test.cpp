// A forced launch at login makes the login item match at start, on the in-memory registry.
#include <gtest/gtest.h>

#include "features/login_item/login_item_registry.hpp"
#include "features/policy/at_start.hpp"
#include "os/registry_memory.hpp"
#include "util/diagnostic.hpp"

namespace {

using namespace mvn;
using login_item::run_key;

// A forced true writes the Run entry whether or not it was there before, and a forced false
// removes it. Without the policy, the user's state is left as it was. Each case uses a fresh
// registry that already has the Run key.
TEST(LaunchAtLoginPolicy, TheLoginItemIsWrittenOrRemovedToMatch) {
    struct Case {
        std::optional<bool> forced;
        bool entry_before;
        bool entry_after;
    };
    const Case cases[] = {
        {true, false, true}, {true, true, true}, {false, true, false}, {false, false, false},
        {std::nullopt, true, true}, {std::nullopt, false, false},  // no policy: the user's choice stays
    };
    for (const auto& c : cases) {
        auto registry = std::make_shared<os::MemoryRegistry>();
        registry->add_key(run_key);
        login_item::RegistryLoginItem item(registry, "Murmelvane", "\"C:\\m.exe\" --autostart");
        if (c.entry_before) {
            // This sets up the user's earlier choice before the policy is applied.
            ASSERT_TRUE(item.enable_login_item());
        }
        policy::Policies policies;
        if (c.forced) policies.set(policy::PolicyId::launch_at_login, *c.forced);
        policy::apply_launch_at_login(policies, item);
        EXPECT_EQ(registry->get(run_key, "Murmelvane").has_value(), c.entry_after)
            << c.forced.value_or(2) << c.entry_before;
        // The fallback is the opposite of the expected value, so a failed read makes the check
        // fail.
        EXPECT_EQ(item.login_item_enabled().value_or(!c.entry_after), c.entry_after);
    }
}

// A read-only Run key makes the forced write fail, and exactly one diagnostic line reports it,
// carrying the registry's own error text.
TEST(LaunchAtLoginPolicy, AFailedWriteIsOneLine) {
    auto registry = std::make_shared<os::MemoryRegistry>();
    registry->add_key(run_key);
    registry->set_read_only(run_key);
    login_item::RegistryLoginItem item(registry, "Murmelvane", "\"C:\\m.exe\" --autostart");
    policy::Policies policies;
    policies.set(policy::PolicyId::launch_at_login, true);
    testing::internal::CaptureStderr();
    policy::apply_launch_at_login(policies, item);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              util::diagnostic_line("开机自启设置失败：Access is denied. (os error 5)") + "\n");
}

}  // namespace
