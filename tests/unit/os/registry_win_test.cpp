/*
 * This file exercises system_registry on the real HKEY_CURRENT_USER. A value of each of two types
 * and the default value are written under a freshly named nested key, read back byte for byte, and
 * then deleted. Deleting a value twice and opening a missing key must both fail with
 * ERROR_FILE_NOT_FOUND, and the error text must end with the code.
 */
#include <gtest/gtest.h>

#include "os/registry.hpp"
#include "os/win_test_support.hpp"

namespace {

using namespace mvn::os;

// Each wchar_t is split into its low byte and then its high byte, and a terminator is appended, so
// L"a" becomes {'a', 0, 0, 0}.
std::vector<std::uint8_t> utf16z(const std::wstring& text) {
    std::vector<std::uint8_t> out;
    for (wchar_t c : text + L'\0') {
        out.push_back(std::uint8_t(c & 0xff));
        out.push_back(std::uint8_t(c >> 8));
    }
    return out;
}

TEST(WinRegistry, WritesReadsAndDeletesValuesUnderTheCurrentUser) {
    auto reg = system_registry();
    // The name is made unique with the process id and tick count; the "\\a\\b" tail checks that
    // create_key makes the intermediate keys.
    const std::string path = "Software\\" + mvn::test::unique_name("MurmelvaneTests") + "\\a\\b";
    auto key = reg->create_key(path, RegAccess::read_write);
    ASSERT_TRUE(key) << key.error().text;

    const RegValue text{RegType::sz, utf16z(L"\"C:\\Program Files\\Murmelvane\\murmelvane.exe\" --autostart")};
    ASSERT_TRUE((*key)->set_value("Murmelvane", text));
    const RegValue binary{RegType::binary, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    ASSERT_TRUE((*key)->set_value("Approved", binary));
    ASSERT_TRUE((*key)->set_value("", RegValue{RegType::sz, utf16z(L"URL:com.murmelvane.desktop protocol")}));

    auto again = reg->open_key(path, RegAccess::read);
    ASSERT_TRUE(again);
    for (auto [name, expected] : {std::pair{"Murmelvane", text}, std::pair{"Approved", binary}}) {
        auto v = (*again)->query_value(name);
        ASSERT_TRUE(v) << name;
        EXPECT_EQ(v->type, expected.type) << name;
        EXPECT_EQ(v->data, expected.data) << name;
    }
    EXPECT_EQ((*again)->query_value("")->data, utf16z(L"URL:com.murmelvane.desktop protocol"));

    ASSERT_TRUE((*key)->delete_value("Murmelvane"));
    auto gone = (*key)->query_value("Murmelvane");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().code, ERROR_FILE_NOT_FOUND);
    auto twice = (*key)->delete_value("Murmelvane");
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().code, ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(twice.error().text.ends_with(" (os error 2)")) << twice.error().text;
    // A system description must come before the suffix, not just the suffix alone.
    EXPECT_GT(twice.error().text.size(), std::string(" (os error 2)").size());
}

TEST(WinRegistry, OpeningAMissingKeyFailsWithTheSystemText) {
    auto key = system_registry()->open_key("Software\\" + mvn::test::unique_name("MurmelvaneMissing"), RegAccess::write);
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().code, ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(key.error().text.ends_with("(os error 2)")) << key.error().text;
}

}  // namespace
