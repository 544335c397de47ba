// The registry suites on the real HKEY_CURRENT_USER (under Wine in make test: a throw-away prefix).
#include <windows.h>
#include <sddl.h>

#include <set>

#include "os/registry_harness.hpp"
#include "os/wide_win.hpp"

namespace mvn::test {

namespace {

// Sets a key's DACL from SDDL: "D:P(A;;KR;;;WD)" lets everybody read it and nothing else.
void set_dacl(const std::string& path, const wchar_t* sddl) {
    // The key is opened with only the rights needed to read and replace its DACL; if it cannot be
    // opened, nothing is changed and no error is reported.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, os::widen(path).c_str(), 0, READ_CONTROL | WRITE_DAC, &key) != ERROR_SUCCESS)
        return;
    PSECURITY_DESCRIPTOR sd = nullptr;
    // The descriptor is allocated by the conversion and freed with LocalFree; the result of
    // RegSetKeySecurity is not checked.
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr)) {
        RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd);
        LocalFree(sd);
    }
    RegCloseKey(key);
}

// Keys are arranged through the Win32 API on HKEY_CURRENT_USER, while put and get go through
// system_registry. read_only_ records every key whose DACL was narrowed, so it can be widened
// again.
class WinHarness final : public RegistryHarness {
public:
    ~WinHarness() override {
        // The KA form grants everyone full access again, so keys left read-only can be deleted by
        // later runs.
        for (const auto& path : read_only_) set_dacl(path, L"D:P(A;;KA;;;WD)");
    }
    std::shared_ptr<os::Registry> registry() override { return registry_; }
    void add_key(const std::string& path) override {
        HKEY key = nullptr;
        // KEY_READ is enough, because the key is only created or opened, then closed; failure is
        // ignored.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, os::widen(path).c_str(), 0, nullptr, 0, KEY_READ, nullptr, &key,
                            nullptr) == ERROR_SUCCESS)
            RegCloseKey(key);
    }
    void remove_key(const std::string& path) override {
        // Deleting needs write access, so read-only marks are first lifted on path and every
        // recorded key whose name begins with it, compared without case. A key such as "ScratchX"
        // also matches "Scratch".
        for (auto it = read_only_.begin(); it != read_only_.end();) {
            if (it->size() >= path.size() && _strnicmp(it->c_str(), path.c_str(), path.size()) == 0) {
                set_dacl(*it, L"D:P(A;;KA;;;WD)");
                it = read_only_.erase(it);
            } else {
                ++it;
            }
        }
        // Both deletes ignore their results, so a key that does not exist is fine.
        RegDeleteTreeW(HKEY_CURRENT_USER, os::widen(path).c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, os::widen(path).c_str());
    }
    bool has_key(const std::string& path) override {
        HKEY key = nullptr;
        // A read-only key still counts as present, since KEY_READ stays granted.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, os::widen(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
    void set_read_only(const std::string& path) override {
        // The key is created first so that the DACL has a key to land on.
        add_key(path);
        set_dacl(path, L"D:P(A;;KR;;;WD)");
        read_only_.insert(path);
    }
    void put(const std::string& path, const std::string& name, const os::RegValue& value) override {
        // A failed ASSERT here returns only from put, but it still marks the calling test as
        // failed.
        auto key = registry_->create_key(path, os::RegAccess::write);
        ASSERT_TRUE(key) << key.error().text;
        ASSERT_TRUE((*key)->set_value(name, value));
    }
    std::optional<os::RegValue> get(const std::string& path, const std::string& name) override {
        auto key = registry_->open_key(path, os::RegAccess::read);
        // Missing key, missing value and denied access all come back as nullopt.
        if (!key) return std::nullopt;
        auto value = (*key)->query_value(name);
        if (!value) return std::nullopt;
        return *value;
    }

private:
    std::shared_ptr<os::Registry> registry_ = os::system_registry();
    std::set<std::string> read_only_;
};

std::unique_ptr<RegistryHarness> make_win_registry_harness() { return std::make_unique<WinHarness>(); }

}  // namespace

INSTANTIATE_TEST_SUITE_P(Windows, RegistryContractTest, testing::Values(&make_win_registry_harness));
INSTANTIATE_TEST_SUITE_P(Windows, LoginItemRegistryTest, testing::Values(&make_win_registry_harness));
INSTANTIATE_TEST_SUITE_P(Windows, UrlSchemeRegistryTest, testing::Values(&make_win_registry_harness));
INSTANTIATE_TEST_SUITE_P(Windows, AppIdentityRegistryTest, testing::Values(&make_win_registry_harness));

}  // namespace mvn::test
