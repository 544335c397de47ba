// The login item's registry rules: what enable writes, what counts as enabled, what disable removes.
#include <gmock/gmock.h>

#include "features/login_item/login_item_registry.hpp"
#include "os/registry_harness.hpp"

namespace mvn::test {

namespace {

using mvn::login_item::approved_record;
using mvn::login_item::run_key;
using mvn::login_item::startup_approved_run_key;
using os::RegType;
using os::RegValue;
using testing::EndsWith;

// The install path contains a space, which is why the command line wraps it in quotes before the
// argument.
const std::string exe = "C:\\Program Files\\Murmelvane\\Murmelvane.exe";
const std::string command_line = "\"C:\\Program Files\\Murmelvane\\Murmelvane.exe\" --autostart";

// Builds an untyped byte record as the approval value is stored.
RegValue binary(std::vector<std::uint8_t> bytes) { return RegValue{RegType::binary, std::move(bytes)}; }
// Gives every string type the same reg_sz_bytes data, so the cases differ only in the type tag.
RegValue text(RegType type, const std::string& s) { return RegValue{type, os::reg_sz_bytes(s)}; }

// The system's "disallowed" record: 03 00 00 00 and the time of the change.
const std::vector<std::uint8_t> disallowed = {0x03, 0, 0, 0, 0x10, 0x2F, 0x8C, 0x4E, 0x71, 0x3B, 0xDA, 0x01};

}  // namespace

// Each instance removes and then recreates both keys, so values left by an earlier case or test
// never leak in, and removes them again when it goes out of scope.
class LoginItemRegistryFixture {
public:
    explicit LoginItemRegistryFixture(RegistryHarness& h) : h_(h) {
        h_.remove_key(run_key);
        h_.remove_key(startup_approved_run_key);
        h_.add_key(run_key);
        h_.add_key(startup_approved_run_key);
    }
    ~LoginItemRegistryFixture() {
        h_.remove_key(run_key);
        h_.remove_key(startup_approved_run_key);
    }

private:
    RegistryHarness& h_;
};

TEST(LoginItemCommandLine, QuotesThePathAndJoinsTheArguments) {
    // The path is quoted and each argument follows after one space; with no arguments the result
    // is just the quoted path.
    EXPECT_EQ(mvn::login_item::login_command_line(exe, {"--autostart"}), command_line);
    EXPECT_EQ(mvn::login_item::login_command_line("/x", {}), "\"/x\"");
    // The record enable writes is twelve bytes: a leading 2 followed by eleven zeros.
    EXPECT_EQ(approved_record(), (std::vector<std::uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_P(LoginItemRegistryTest, EnabledReadsTheRunValueAndTheApprovalRecord) {
    struct Case {
        const char* name;
        std::optional<RegValue> run;
        bool approval_key;
        std::optional<RegValue> approval;
        bool enabled;
    };
    // Only the three string types count as a Run value, whatever path they hold; DWORD and binary
    // data do not, even when the bytes spell text. A missing key or record leaves it enabled, and
    // an approval record without a Run value does not enable it. Over the record the cases expect
    // "off" only when it has at least 8 bytes and one of its last 8 is non-zero.
    const Case cases[] = {
        {"no Run value", std::nullopt, true, std::nullopt, false},
        {"no Run value, approved record", std::nullopt, true, binary(approved_record()), false},
        {"REG_SZ, no record", text(RegType::sz, command_line), true, std::nullopt, true},
        {"REG_SZ, no approval key", text(RegType::sz, command_line), false, std::nullopt, true},
        {"REG_SZ, approved", text(RegType::sz, command_line), true, binary(approved_record()), true},
        {"REG_SZ, disallowed", text(RegType::sz, command_line), true, binary(disallowed), false},
        {"REG_EXPAND_SZ", text(RegType::expand_sz, command_line), true, std::nullopt, true},
        {"REG_MULTI_SZ", text(RegType::multi_sz, command_line), true, std::nullopt, true},
        {"REG_DWORD", RegValue{RegType::dword, {1, 0, 0, 0}}, true, std::nullopt, false},
        {"REG_BINARY", binary({'"', 0, 'C', 0}), true, std::nullopt, false},
        {"another copy's path", text(RegType::sz, "\"D:\\Old\\Murmelvane.exe\" --autostart"), true, std::nullopt, true},
        {"unquoted data", text(RegType::sz, "C:\\Murmelvane.exe"), true, std::nullopt, true},
        {"record of 7 bytes", text(RegType::sz, command_line), true, binary({3, 1, 1, 1, 1, 1, 1}), true},
        {"record of 8 zero bytes", text(RegType::sz, command_line), true, binary(std::vector<std::uint8_t>(8)), true},
        {"record of 8 bytes, one set", text(RegType::sz, command_line), true, binary({0, 0, 0, 0, 0, 0, 0, 1}), false},
        {"only the last 8 bytes count", text(RegType::sz, command_line), true, binary({3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0}), true},
        {"record of 4 bytes as REG_DWORD", text(RegType::sz, command_line), true, RegValue{RegType::dword, {3, 0, 0, 0}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case empties both keys, so each case sees only what it puts.
        LoginItemRegistryFixture fixture(*harness);
        if (!c.approval_key) harness->remove_key(startup_approved_run_key);
        if (c.run) harness->put(run_key, "Murmelvane", *c.run);
        if (c.approval) harness->put(startup_approved_run_key, "Murmelvane", *c.approval);
        mvn::login_item::RegistryLoginItem item(harness->registry(), "Murmelvane", command_line);
        auto enabled = item.login_item_enabled();
        ASSERT_TRUE(enabled) << enabled.error();
        EXPECT_EQ(*enabled, c.enabled);
    }
}

// A missing Run key is an error carrying the not-found code, unlike a missing value, which reads
// as disabled.
TEST_P(LoginItemRegistryTest, EnabledFailsWithoutTheRunKey) {
    LoginItemRegistryFixture fixture(*harness);
    harness->remove_key(run_key);
    mvn::login_item::RegistryLoginItem item(harness->registry(), "Murmelvane", command_line);
    auto enabled = item.login_item_enabled();
    ASSERT_FALSE(enabled);
    EXPECT_THAT(enabled.error(), EndsWith(" (os error 2)"));
}

// Enable replaces a disallowed record with the approved one, so the item reads as enabled
// afterwards.
TEST_P(LoginItemRegistryTest, EnableWritesTheCommandLineAndTheApprovedRecord) {
    LoginItemRegistryFixture fixture(*harness);
    harness->put(startup_approved_run_key, "Murmelvane", binary(disallowed));  // the user had turned it off
    mvn::login_item::RegistryLoginItem item(harness->registry(), "Murmelvane", command_line);

    ASSERT_TRUE(item.enable_login_item());
    auto run = harness->get(run_key, "Murmelvane");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->type, RegType::sz);
    EXPECT_EQ(run->data, os::reg_sz_bytes(command_line));
    auto record = harness->get(startup_approved_run_key, "Murmelvane");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->type, RegType::binary);
    EXPECT_EQ(record->data, approved_record());
    EXPECT_EQ(item.login_item_enabled(), true);
}

// Enable succeeds even when the approval record cannot be written: it neither creates the approval
// key nor fails over a read-only one.
TEST_P(LoginItemRegistryTest, EnableWithoutAWritableApprovalKeyWritesOnlyTheRunValue) {
    {
        LoginItemRegistryFixture fixture(*harness);
        harness->remove_key(startup_approved_run_key);
        mvn::login_item::RegistryLoginItem item(harness->registry(), "Murmelvane", command_line);
        ASSERT_TRUE(item.enable_login_item());
        EXPECT_FALSE(harness->has_key(startup_approved_run_key));
        EXPECT_EQ(item.login_item_enabled(), true);
    }
    {
        // A record the program may not change stays; the user's "disallowed" still holds.
        LoginItemRegistryFixture fixture(*harness);
        harness->put(startup_approved_run_key, "Murmelvane", binary(disallowed));
        harness->set_read_only(startup_approved_run_key);
        mvn::login_item::RegistryLoginItem item(harness->registry(), "Murmelvane", command_line);
        ASSERT_TRUE(item.enable_login_item());
        EXPECT_EQ(harness->get(run_key, "Murmelvane")->data, os::reg_sz_bytes(command_line));
        EXPECT_EQ(harness->get(startup_approved_run_key, "Murmelvane")->data, disallowed);
        // The Run value is in place but the unchanged disallowed record still makes it read as
        // disabled.
        EXPECT_EQ(item.login_item_enabled(), false);
    }
}

// With a read-only Run key both enable and disable fail with access denied (5); the old command
// line survives even though this item carries a different one, and no approval record appears.
TEST_P(LoginItemRegistryTest, EnableAndDisableFailWhereTheRunKeyCannotBeWritten) {
    LoginItemRegistryFixture fixture(*harness);
    harness->put(run_key, "Murmelvane", text(RegType::sz, command_line));
    harness->set_read_only(run_key);
    mvn::login_item::RegistryLoginItem item(harness->registry(), "Murmelvane", "\"E:\\new.exe\" --autostart");
    auto enabled = item.enable_login_item();
    ASSERT_FALSE(enabled);
    EXPECT_THAT(enabled.error(), EndsWith(" (os error 5)"));
    auto disabled = item.disable_login_item();
    ASSERT_FALSE(disabled);
    EXPECT_THAT(disabled.error(), EndsWith(" (os error 5)"));
    EXPECT_EQ(harness->get(run_key, "Murmelvane")->data, os::reg_sz_bytes(command_line));
    EXPECT_FALSE(harness->get(startup_approved_run_key, "Murmelvane"));
}

TEST_P(LoginItemRegistryTest, EnableMakesAMissingRunKey) {
    // A fresh profile: no Run key yet, and no approval key either.
    LoginItemRegistryFixture fixture(*harness);
    harness->remove_key(run_key);
    harness->remove_key(startup_approved_run_key);
    mvn::login_item::RegistryLoginItem item(harness->registry(), "Murmelvane", command_line);

    // Disabling with no Run key reports not-found rather than succeeding, and leaves no key
    // behind.
    auto disabled = item.disable_login_item();
    ASSERT_FALSE(disabled) << "nothing to delete where there is no key";
    EXPECT_THAT(disabled.error(), EndsWith(" (os error 2)"));
    EXPECT_FALSE(harness->has_key(run_key)) << "disabling makes no key";

    // Enable creates the missing Run key and writes a REG_SZ value, but never creates the approval
    // key.
    auto enabled = item.enable_login_item();
    ASSERT_TRUE(enabled) << enabled.error();
    EXPECT_EQ(harness->get(run_key, "Murmelvane"), text(RegType::sz, command_line));
    EXPECT_FALSE(harness->has_key(startup_approved_run_key)) << "the approval key is the system's to make";
    EXPECT_EQ(item.login_item_enabled(), true);
}

TEST_P(LoginItemRegistryTest, DisableDeletesTheRunValueOnly) {
    LoginItemRegistryFixture fixture(*harness);
    harness->put(run_key, "Murmelvane", text(RegType::sz, "C:\\Elsewhere\\Murmelvane.exe"));
    harness->put(run_key, "Other", text(RegType::sz, "other.exe"));
    harness->put(startup_approved_run_key, "Murmelvane", binary(disallowed));
    mvn::login_item::RegistryLoginItem item(harness->registry(), "Murmelvane", command_line);

    // Only this item's own value goes; the other program's value and the disallowed record are
    // left in place.
    ASSERT_TRUE(item.disable_login_item());
    EXPECT_FALSE(harness->get(run_key, "Murmelvane"));
    EXPECT_TRUE(harness->get(run_key, "Other"));
    EXPECT_EQ(harness->get(startup_approved_run_key, "Murmelvane")->data, disallowed);
    EXPECT_EQ(item.login_item_enabled(), false);

    // Nothing left to delete: the system's not-found error.
    auto again = item.disable_login_item();
    ASSERT_FALSE(again);
    EXPECT_THAT(again.error(), EndsWith(" (os error 2)"));
}

// Runs once, on the in-memory harness, and still expects the system's own message text before the
// code.
TEST(LoginItemRegistry, NotFoundTextIsWindowsOwn) {
    auto harness = make_memory_registry_harness();
    LoginItemRegistryFixture fixture(*harness);
    mvn::login_item::RegistryLoginItem item(harness->registry(), "Murmelvane", command_line);
    EXPECT_EQ(item.disable_login_item().error(), "The system cannot find the file specified. (os error 2)");
}

}  // namespace mvn::test
