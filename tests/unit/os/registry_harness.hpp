#pragma once
// The registry suites run on any registry that a harness can arrange and inspect: the in-memory
// one everywhere (registry_memory_harness_test.cpp), the real HKEY_CURRENT_USER on Windows and
// Wine. To run them on another registry, instantiate the suites below with its harness:
//   INSTANTIATE_TEST_SUITE_P(Real, RegistryContractTest, testing::Values(&make_real_harness));
// (likewise LoginItemRegistryTest, UrlSchemeRegistryTest and AppIdentityRegistryTest).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "os/registry.hpp"

namespace mvn::test {

// Arranges the registry as another program or the user would, beside the code under test.
class RegistryHarness {
public:
    virtual ~RegistryHarness() = default;  // undoes set_read_only
    virtual std::shared_ptr<os::Registry> registry() = 0;
    virtual void add_key(const std::string& path) = 0;
    virtual void remove_key(const std::string& path) = 0;  // with its subkeys; missing is fine
    virtual bool has_key(const std::string& path) = 0;
    // The user may still read the key but neither write it nor create keys under it.
    virtual void set_read_only(const std::string& path) = 0;
    virtual void put(const std::string& path, const std::string& name, const os::RegValue& value) = 0;
    virtual std::optional<os::RegValue> get(const std::string& path, const std::string& name) = 0;
};

using RegistryHarnessFactory = std::unique_ptr<RegistryHarness> (*)();

class RegistryTest : public testing::TestWithParam<RegistryHarnessFactory> {
protected:
    void SetUp() override { harness = GetParam()(); }
    std::unique_ptr<RegistryHarness> harness;
};

class RegistryContractTest : public RegistryTest {};
class LoginItemRegistryTest : public RegistryTest {};
class UrlSchemeRegistryTest : public RegistryTest {};
class AppIdentityRegistryTest : public RegistryTest {};

std::unique_ptr<RegistryHarness> make_memory_registry_harness();

}  // namespace mvn::test
