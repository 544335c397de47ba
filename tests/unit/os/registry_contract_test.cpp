// The registry rules the shell relies on, checked on every registry the harness runs on, and the
// in-memory registry's error texts, which must read as Windows' own.
#include <gmock/gmock.h>

#include "os/registry_harness.hpp"
#include "os/registry_memory.hpp"

namespace mvn::test {

namespace {

using os::RegAccess;
using os::RegType;
using os::RegValue;
using testing::EndsWith;

// Each contract test removes this key first, so whatever a failed earlier run left behind does not
// matter, and most remove it again at the end.
const std::string scratch = "Software\\MurmelvaneTest";

// The error code, 0 on success.
template <class T>
int code(const os::RegResult<T>& result) {
    // A successful result maps to 0, so one EXPECT_EQ can check both success and the exact failure
    // code.
    return result ? 0 : result.error().code;
}

// Only the low byte is set, so dword(7) is the little-endian REG_DWORD 7: {7, 0, 0, 0}.
RegValue dword(std::uint8_t b) { return RegValue{RegType::dword, {b, 0, 0, 0}}; }

}  // namespace

// Each UTF-8 input becomes little-endian UTF-16 with a two-byte terminator, so even "" yields {0,
// 0}. "é" (U+00E9) gives E9 00, "开" (U+5F00) gives 00 5F, and the emoji becomes the surrogate pair
// D83D DE00, written as 3D D8 00 DE.
TEST(RegistryText, RegSzIsUtf16LeWithTerminator) {
    const struct {
        std::string utf8;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"", {0, 0}},
        {"a", {'a', 0, 0, 0}},
        {"é", {0xE9, 0, 0, 0}},
        {"开", {0x00, 0x5F, 0, 0}},
        {"😀", {0x3D, 0xD8, 0x00, 0xDE, 0, 0}},
        {"a\xFF", {'a', 0, 0xFD, 0xFF, 0, 0}},  // an invalid byte becomes U+FFFD
    };
    for (const auto& c : cases) EXPECT_EQ(os::reg_sz_bytes(c.utf8), c.bytes) << c.utf8;
    EXPECT_EQ(os::reg_sz("x").type, RegType::sz);
}

// The in-memory registry must produce the same text as the system, the description followed by "
// (os error N)", with 2 for a missing key and 5 for a refused access.
TEST(MemoryRegistry, ErrorsReadAsWindowsWritesThem) {
    os::MemoryRegistry registry;
    auto missing = registry.open_key("Software\\Nope", RegAccess::read);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, 2);
    EXPECT_EQ(missing.error().text, "The system cannot find the file specified. (os error 2)");

    registry.set_read_only("Software\\Locked");
    auto denied = registry.open_key("Software\\Locked", RegAccess::write);
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().text, "Access is denied. (os error 5)");
}

// has_key confirms that the failed create left no partial key behind.
TEST(MemoryRegistry, NoSubkeysUnderAReadOnlyKey) {
    // Windows asks for the right to create subkeys on the parent (Wine does not check it).
    os::MemoryRegistry registry;
    registry.set_read_only("Software\\Locked");
    auto sub = registry.create_key("Software\\Locked\\Sub", RegAccess::read_write);
    ASSERT_FALSE(sub);
    EXPECT_EQ(sub.error().code, 5);
    EXPECT_FALSE(registry.has_key("Software\\Locked\\Sub"));
}

// Key paths and value names are matched without regard to case, and the empty name addresses the
// key's default value.
TEST_P(RegistryContractTest, KeysAndValuesIgnoreCase) {
    harness->remove_key(scratch);
    auto reg = harness->registry();
    auto created = reg->create_key(scratch + "\\Deep\\Er", RegAccess::read_write);
    ASSERT_TRUE(created) << created.error().text;
    ASSERT_TRUE((*created)->set_value("Name", os::reg_sz("v")));
    ASSERT_TRUE((*created)->set_value("", os::reg_sz("default")));

    // The same key opened through a differently cased path must reach the values written through
    // the first handle.
    auto again = reg->open_key("SOFTWARE\\murmelvanetest\\deep\\ER", RegAccess::read);
    ASSERT_TRUE(again);
    auto value = (*again)->query_value("NAME");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->data, os::reg_sz_bytes("v"));
    EXPECT_EQ((*again)->query_value("")->data, os::reg_sz_bytes("default"));
    EXPECT_EQ(harness->get(scratch + "\\Deep\\Er", "name")->data, os::reg_sz_bytes("v"));

    // Setting a value of another type replaces it whole.
    ASSERT_TRUE((*created)->set_value("name", dword(7)));
    // The change made through one handle is visible through the other, because both refer to the
    // same key.
    EXPECT_EQ((*again)->query_value("Name")->type, RegType::dword);
    harness->remove_key(scratch);
}

TEST_P(RegistryContractTest, MissingKeysAndValuesAreNotFound) {
    harness->remove_key(scratch);
    auto reg = harness->registry();
    // Only the suffix of the text is checked, because on a real registry the description in front
    // comes from the system.
    auto missing = reg->open_key(scratch, RegAccess::read);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, 2);
    EXPECT_THAT(missing.error().text, EndsWith(" (os error 2)"));

    harness->add_key(scratch);
    auto key = reg->open_key(scratch, RegAccess::read_write);
    ASSERT_TRUE(key);
    EXPECT_EQ(code((*key)->query_value("nothing")), 2);
    EXPECT_EQ(code((*key)->delete_value("nothing")), 2);
    EXPECT_EQ(code((*key)->query_value("")), 2);  // no default value set
    harness->remove_key(scratch);
}

// Rights follow the handle, not the key: a read handle cannot set or delete, and a write handle
// cannot query, each failing with 5.
TEST_P(RegistryContractTest, HandlesDoOnlyWhatTheyWereOpenedFor) {
    harness->remove_key(scratch);
    harness->put(scratch, "v", dword(1));
    auto reg = harness->registry();

    auto reader = reg->open_key(scratch, RegAccess::read);
    ASSERT_TRUE(reader);
    EXPECT_EQ(code((*reader)->set_value("v", dword(2))), 5);
    EXPECT_EQ(code((*reader)->delete_value("v")), 5);

    auto writer = reg->open_key(scratch, RegAccess::write);
    ASSERT_TRUE(writer);
    EXPECT_EQ(code((*writer)->query_value("v")), 5);
    EXPECT_TRUE((*writer)->set_value("v", dword(3)));
    // The harness opens its own handle, so this shows the write reached the registry itself.
    EXPECT_EQ(harness->get(scratch, "v")->data, dword(3).data);
    harness->remove_key(scratch);
}

// Opening for write and create_key with read_write both fail with 5 on the locked key, while
// create_key with read alone opens the existing key. The scratch key is left in place, and the
// next test's remove_key clears it.
TEST_P(RegistryContractTest, ReadOnlyKeysRefuseWritersAndNewSubkeys) {
    harness->remove_key(scratch);
    harness->put(scratch + "\\Locked", "v", dword(1));
    harness->set_read_only(scratch + "\\Locked");
    auto reg = harness->registry();

    auto writer = reg->open_key(scratch + "\\Locked", RegAccess::write);
    ASSERT_FALSE(writer);
    EXPECT_EQ(writer.error().code, 5);
    auto created = reg->create_key(scratch + "\\Locked", RegAccess::read_write);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().code, 5);
    auto reader = reg->create_key(scratch + "\\Locked", RegAccess::read);
    ASSERT_TRUE(reader);
    EXPECT_EQ((*reader)->query_value("v")->data, dword(1).data);
}

// The handle outlives its key; a later write fails with 1018, and has_key shows the write did not
// bring the key back.
TEST_P(RegistryContractTest, HandlesOfARemovedKeyFail) {
    harness->remove_key(scratch);
    harness->add_key(scratch);
    auto key = harness->registry()->open_key(scratch, RegAccess::read_write);
    ASSERT_TRUE(key);
    harness->remove_key(scratch);
    EXPECT_EQ(code((*key)->set_value("v", dword(1))), 1018);
    EXPECT_FALSE(harness->has_key(scratch));
}

}  // namespace mvn::test
