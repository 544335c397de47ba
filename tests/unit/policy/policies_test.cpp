// The organisation's policies as read from the registry (machine, then user) and from the
// policy file: types, precedence, ignored values and their one line each.
#include "features/policy/policies.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "os/registry_memory.hpp"

namespace {

using namespace mvn::policy;
using mvn::os::MemoryRegistry;
using mvn::os::RegType;
using mvn::os::RegValue;
namespace fs = std::filesystem;

// The policy key is held as a std::string so that it can be passed to put and joined into paths.
const std::string key(policy_key);

// The value is written as little-endian four bytes, so dword(258) becomes {2, 1, 0, 0}.
RegValue dword(std::uint32_t n) {
    return {RegType::dword, {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24)}};
}

// This holds the parsed policies together with every line reported about ignored values, in order.
struct Read {
    Policies policies;
    std::vector<std::string> lines;
};

// The machine registry is passed first. Each reported line is copied here, so a test can count the
// lines and inspect their text.
Read read(MemoryRegistry& machine, MemoryRegistry& user) {
    Read out;
    out.policies = read_registry_policies(machine, user, [&](std::string_view line) { out.lines.emplace_back(line); });
    return out;
}

// Every table entry is set in the machine registry with a valid type, so every entry must be held
// and no line reported. on() is false for a DWORD 0, and flag() gives nullopt for a text policy.
TEST(RegistryPolicies, EveryEntryOfTheTableIsReadWithItsType) {
    MemoryRegistry machine, user;
    machine.put(key, "DisableAutoUpdate", dword(1));
    machine.put(key, "UpdateManifestUrl", mvn::os::reg_sz("https://mirror.corp.example/mv/latest.json"));
    machine.put(key, "DisableBridge", dword(1));
    machine.put(key, "LaunchAtLogin", dword(0));
    machine.put(key, "closetotray", dword(1));  // value names ignore case, as Windows does
    machine.put(key, "DisableHardwareAcceleration", dword(0));
    machine.put(key, "ProxyServer", mvn::os::reg_sz("http://proxy.corp.example:3128"));
    machine.put(key, "ProxyBypassList", mvn::os::reg_sz("*.corp.example; intranet"));
    const auto got = read(machine, user);
    EXPECT_TRUE(got.lines.empty());
    for (const auto& entry : policy_table) EXPECT_TRUE(got.policies.holds(entry.id)) << entry.value_name;
    EXPECT_TRUE(got.policies.on(PolicyId::disable_auto_update));
    EXPECT_EQ(got.policies.flag(PolicyId::launch_at_login), false);
    EXPECT_EQ(got.policies.flag(PolicyId::close_to_tray), true);
    EXPECT_FALSE(got.policies.on(PolicyId::disable_hardware_acceleration));
    EXPECT_EQ(got.policies.text(PolicyId::update_manifest_url), "https://mirror.corp.example/mv/latest.json");
    EXPECT_EQ(got.policies.text(PolicyId::proxy_bypass_list), "*.corp.example; intranet");
    EXPECT_EQ(got.policies.flag(PolicyId::proxy_server), std::nullopt) << "a text policy is no flag";
}

// The machine value wins whenever it is valid. An invalid one is reported and skipped, so the
// user's value applies: a REG_SZ "1" on the machine with a user 0 yields false and one line. When
// both are invalid, nothing is held and there are two lines. Each line names the full value path.
TEST(RegistryPolicies, MachineWinsOverUserAndAnIgnoredMachineValueLetsTheUsersApply) {
    struct Case {
        std::optional<RegValue> machine, user;
        std::optional<bool> expected;
        std::size_t lines;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, 0},        // absent in both
        {dword(0), dword(1), false, 0},                       // the machine's value wins
        {std::nullopt, dword(1), true, 0},                    // the user's when the machine has none
        {mvn::os::reg_sz("1"), dword(0), false, 1},           // REG_SZ where a DWORD belongs: ignored
        {dword(2), std::nullopt, std::nullopt, 1},            // neither 0 nor 1
        {RegValue{RegType::dword, {1, 0}}, std::nullopt, std::nullopt, 1},  // too short for a DWORD
        {RegValue{RegType::binary, {1, 0, 0, 0}}, mvn::os::reg_sz("x"), std::nullopt, 2},
    };
    for (const auto& c : cases) {
        MemoryRegistry machine, user;
        if (c.machine) machine.put(key, "CloseToTray", *c.machine);
        if (c.user) user.put(key, "CloseToTray", *c.user);
        const auto got = read(machine, user);
        EXPECT_EQ(got.policies.flag(PolicyId::close_to_tray), c.expected);
        ASSERT_EQ(got.lines.size(), c.lines);
        for (const auto& line : got.lines) {
            EXPECT_TRUE(line.starts_with("组织策略的值无效，已忽略：")) << line;
            EXPECT_NE(line.find("\\SOFTWARE\\Policies\\Murmelvane\\CloseToTray"), std::string::npos) << line;
        }
    }
}

// The manifest URL must be https, except for http to 127.0.0.1. Plain http, ftp and a missing
// scheme are rejected, and so is REG_EXPAND_SZ even when its text is valid. The proxy server is
// rejected when empty, when it contains a space, or when it is a DWORD. Each rejection reports one
// line.
TEST(RegistryPolicies, TextPoliciesWantRegSzAndAUsableValue) {
    struct Case {
        const char* name;
        RegValue value;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"UpdateManifestUrl", mvn::os::reg_sz("https://mirror.example/latest.json"), "https://mirror.example/latest.json"},
        {"UpdateManifestUrl", mvn::os::reg_sz("http://127.0.0.1:8080/latest.json"), "http://127.0.0.1:8080/latest.json"},
        {"UpdateManifestUrl", mvn::os::reg_sz("http://mirror.example/latest.json"), std::nullopt},
        {"UpdateManifestUrl", mvn::os::reg_sz("ftp://mirror.example/latest.json"), std::nullopt},
        {"UpdateManifestUrl", mvn::os::reg_sz("mirror.example/latest.json"), std::nullopt},
        {"UpdateManifestUrl", RegValue{RegType::expand_sz, mvn::os::reg_sz_bytes("https://m.example/")}, std::nullopt},
        {"ProxyServer", mvn::os::reg_sz("proxy.corp.example:3128"), "proxy.corp.example:3128"},
        {"ProxyServer", mvn::os::reg_sz("proxy corp:3128"), std::nullopt},
        {"ProxyServer", mvn::os::reg_sz(""), std::nullopt},
        {"ProxyServer", dword(1), std::nullopt},
    };
    for (const auto& c : cases) {
        MemoryRegistry machine, user;
        machine.put(key, c.name, c.value);
        const auto got = read(machine, user);
        // Only the two text policies appear in the cases, so any name other than ProxyServer is
        // the manifest URL.
        const auto id = std::string_view(c.name) == "ProxyServer" ? PolicyId::proxy_server : PolicyId::update_manifest_url;
        EXPECT_EQ(got.policies.text(id), c.expected) << c.name;
        EXPECT_EQ(got.lines.size(), c.expected ? 0u : 1u) << c.name;
    }
}

// Each test gets its own temporary directory, created in SetUp and removed with everything in it
// in TearDown.
class PolicyFile : public ::testing::Test {
protected:
    // A random suffix keeps concurrent runs from sharing the directory.
    fs::path dir = fs::temp_directory_path() / ("mvn-policy-" + std::to_string(std::random_device{}()));
    fs::path file = dir / "policies.json";
    std::vector<std::string> lines;

    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    Policies read_text(const std::string& text) {
        // The file is written in binary mode and truncated, so exactly the given text is read;
        // lines are cleared so each call counts only its own reports.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        lines.clear();
        return read_policy_file(file, [this](std::string_view line) { lines.emplace_back(line); });
    }
};

// JSON keys are in camelCase. With all eight keys valid, every entry is held and no line is
// reported.
TEST_F(PolicyFile, KeysTypesAndIgnoredValues) {
    auto all = read_text(R"({"disableAutoUpdate":true,"updateManifestUrl":"https://m.example/l.json",
        "disableBridge":false,"launchAtLogin":true,"closeToTray":false,"disableHardwareAcceleration":true,
        "proxyServer":"http://p.example:8080","proxyBypassList":"localhost,.corp"})");
    EXPECT_TRUE(lines.empty());
    for (const auto& entry : policy_table) EXPECT_TRUE(all.holds(entry.id)) << entry.json_key;
    EXPECT_EQ(all.flag(PolicyId::close_to_tray), false);
    EXPECT_FALSE(all.on(PolicyId::disable_bridge));
    EXPECT_EQ(all.text(PolicyId::proxy_bypass_list), "localhost,.corp");

    struct Case {
        const char* text;
        std::size_t held;
        std::size_t lines;
    };
    // held counts the valid entries. Each bad value or unknown key reports one line, while a root
    // that is not an object, a truncated document or an empty file reports one line and sets
    // nothing.
    const Case cases[] = {
        {"{}", 0, 0},
        {R"({"closeToTray":"true"})", 0, 1},                  // a string where a boolean belongs
        {R"({"closeToTray":1,"disableBridge":true})", 1, 1},  // the good one still counts
        {R"({"updateManifestUrl":"http://mirror.example/l.json"})", 0, 1},
        {R"({"proxyServer":true})", 0, 1},
        {R"({"closeTotray":true})", 0, 1},                    // no such policy (keys are exact)
        {R"([true])", 0, 1},
        {R"({"closeToTray":true)", 0, 1},                     // cut short
        {"", 0, 1},
    };
    for (const auto& c : cases) {
        const auto got = read_text(c.text);
        std::size_t held = 0;
        // Each bool adds 0 or 1 to the count.
        for (const auto& entry : policy_table) held += got.holds(entry.id);
        EXPECT_EQ(held, c.held) << c.text;
        EXPECT_EQ(lines.size(), c.lines) << c.text;
        for (const auto& line : lines) EXPECT_TRUE(line.starts_with("组织策略的值无效，已忽略：")) << line;
    }
}

// A missing file is the normal case and reports nothing, but a directory at the file's path is
// reported as one line.
TEST_F(PolicyFile, NoFileSetsNothingSilently) {
    const auto got = read_policy_file(dir / "absent.json", [this](std::string_view line) { lines.emplace_back(line); });
    for (const auto& entry : policy_table) EXPECT_FALSE(got.holds(entry.id));
    EXPECT_TRUE(lines.empty());
    // A directory where the file belongs is reported.
    fs::create_directories(file);
    (void)read_policy_file(file, [this](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
