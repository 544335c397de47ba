// The registry suites on the in-memory registry.
#include "os/registry_harness.hpp"
#include "os/registry_memory.hpp"

namespace mvn::test {

namespace {

// Every call is forwarded to the MemoryRegistry that registry() hands to the code under test, so
// the arrangements and the code see a single store.
class MemoryHarness final : public RegistryHarness {
public:
    std::shared_ptr<os::Registry> registry() override { return registry_; }
    void add_key(const std::string& path) override { registry_->add_key(path); }
    void remove_key(const std::string& path) override { registry_->remove_key(path); }
    bool has_key(const std::string& path) override { return registry_->has_key(path); }
    void set_read_only(const std::string& path) override { registry_->set_read_only(path); }
    void put(const std::string& path, const std::string& name, const os::RegValue& value) override {
        registry_->put(path, name, value);
    }
    std::optional<os::RegValue> get(const std::string& path, const std::string& name) override {
        return registry_->get(path, name);
    }

private:
    // RegistryTest::SetUp builds a new harness for each test, so every test starts with an empty
    // registry.
    std::shared_ptr<os::MemoryRegistry> registry_ = std::make_shared<os::MemoryRegistry>();
};

}  // namespace

// This factory is declared in registry_harness.hpp, so other test files can build the in-memory
// harness too.
std::unique_ptr<RegistryHarness> make_memory_registry_harness() { return std::make_unique<MemoryHarness>(); }

// All four registry suites run on the in-memory registry on every platform.
INSTANTIATE_TEST_SUITE_P(Memory, RegistryContractTest, testing::Values(&make_memory_registry_harness));
INSTANTIATE_TEST_SUITE_P(Memory, LoginItemRegistryTest, testing::Values(&make_memory_registry_harness));
INSTANTIATE_TEST_SUITE_P(Memory, UrlSchemeRegistryTest, testing::Values(&make_memory_registry_harness));
INSTANTIATE_TEST_SUITE_P(Memory, AppIdentityRegistryTest, testing::Values(&make_memory_registry_harness));

}  // namespace mvn::test
