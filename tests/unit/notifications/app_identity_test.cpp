// The application's identity for toasts: its registry key, rewritten only when it differs, and
// the icon file the key points at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "features/notifications/app_identity.hpp"
#include "os/registry_harness.hpp"

namespace mvn::test {

namespace {

using notifications::AppIdentityEntry;
using notifications::register_app_user_model_id;
using os::RegType;
using os::RegValue;

// Every registry test uses the key built from this ID and removes it before and after, so runs
// start from a known state.
const std::string app_id = "com.murmelvane.test-identity";
const std::string key = "Software\\Classes\\AppUserModelId\\" + app_id;
// Only compared as text by the registry tests; no file has to exist at this path.
const std::string icon = "C:\\Users\\u\\AppData\\Roaming\\com.murmelvane.desktop\\notification-icon.ico";

// Values with equal text but different types differ only in their RegType, which lets a case tell
// a type change apart from a text change.
RegValue text(RegType type, const std::string& s) { return RegValue{type, os::reg_sz_bytes(s)}; }

}  // namespace

// Each case starts from a removed key, stores its before-values plus an unrelated
// IconBackgroundColor, then checks the returned flag, that DisplayName and IconUri now match the
// entry, and that the unrelated value survives.
TEST_P(AppIdentityRegistryTest, WritesNameAndIconOnlyWhereTheyDiffer) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, RegValue>> stored;  // before; the key is missing when empty
        AppIdentityEntry entry;
        // The expected return: true when at least one value had to be written.
        bool written;
    };
    // The fifth case shows the comparison covers the value type as well as the text: an expand_sz
    // DisplayName with the same text is rewritten as sz.
    const Case cases[] = {
        {"nothing registered yet", {}, {"Murmelvane", icon}, true},
        {"the same registration", {{"DisplayName", text(RegType::sz, "Murmelvane")}, {"IconUri", text(RegType::sz, icon)}},
         {"Murmelvane", icon}, false},
        {"another name", {{"DisplayName", text(RegType::sz, "Old")}, {"IconUri", text(RegType::sz, icon)}},
         {"Murmelvane", icon}, true},
        {"the icon moved", {{"DisplayName", text(RegType::sz, "Murmelvane")}, {"IconUri", text(RegType::sz, "C:\\old.ico")}},
         {"Murmelvane", icon}, true},
        {"the same text of another type",
         {{"DisplayName", text(RegType::expand_sz, "Murmelvane")}, {"IconUri", text(RegType::sz, icon)}},
         {"Murmelvane", icon}, true},
        {"no icon to point at", {}, {"Murmelvane", ""}, true},
    };
    for (const auto& c : cases) {
        // Clearing the key first keeps each case independent of the values left by the one before.
        harness->remove_key(key);
        for (const auto& [name, value] : c.stored) harness->put(key, name, value);
        // A value registration does not own; the last check of the loop requires it to be left
        // untouched.
        harness->put(key, "IconBackgroundColor", text(RegType::sz, "FF123456"));

        auto registered = register_app_user_model_id(*harness->registry(), app_id, c.entry);
        ASSERT_TRUE(registered) << c.name << ": " << registered.error();
        EXPECT_EQ(*registered, c.written) << c.name;
        EXPECT_EQ(harness->get(key, "DisplayName"), text(RegType::sz, c.entry.display_name)) << c.name;
        // An empty icon path must leave IconUri absent, not stored as empty text.
        if (c.entry.icon_path.empty())
            EXPECT_EQ(harness->get(key, "IconUri"), std::nullopt) << c.name;
        else
            EXPECT_EQ(harness->get(key, "IconUri"), text(RegType::sz, c.entry.icon_path)) << c.name;
        EXPECT_EQ(harness->get(key, "IconBackgroundColor"), text(RegType::sz, "FF123456")) << c.name << ": kept";
    }
    harness->remove_key(key);
}

// With the key read-only, a registration equal to what is stored succeeds and returns false
// because nothing needs writing; a different name fails with error 5 (access denied) in its text
// and leaves the stored name as it was.
TEST_P(AppIdentityRegistryTest, AKeyTheUserMayOnlyReadIsFineWhileItHoldsTheRegistration) {
    harness->remove_key(key);
    harness->put(key, "DisplayName", text(RegType::sz, "Murmelvane"));
    harness->put(key, "IconUri", text(RegType::sz, icon));
    harness->set_read_only(key);

    auto same = register_app_user_model_id(*harness->registry(), app_id, {"Murmelvane", icon});
    ASSERT_TRUE(same) << same.error();
    EXPECT_FALSE(*same);

    auto other = register_app_user_model_id(*harness->registry(), app_id, {"Murmelvane 2", icon});
    ASSERT_FALSE(other);
    EXPECT_NE(other.error().find("(os error 5)"), std::string::npos) << other.error();
    EXPECT_EQ(harness->get(key, "DisplayName"), text(RegType::sz, "Murmelvane"));
    harness->remove_key(key);
}

namespace {

// Reads a little-endian 32-bit value at byte offset at; the top byte is widened to uint32 before
// the 24-bit shift so that shift is not done on a signed int.
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

}  // namespace

TEST(IcoFile, HoldsTheImageAsOne32BitBitmapWithItsRowsFromTheBottom) {
    // 2 x 2: red, green on the top row; blue, half-transparent white below.
    const std::uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    const auto ico = notifications::ico_file({rgba, 2, 2});
    // Offset of the pixel data: a 6-byte ICO header, one 16-byte directory entry and a 40-byte
    // bitmap header.
    const std::size_t pixels = 6 + 16 + 40;
    // After 16 bytes of pixels comes the AND mask, one row per pixel row, each row padded to 4
    // bytes, so 2 rows add 8 bytes.
    ASSERT_EQ(ico.size(), pixels + 16 + 2 * 4);  // four pixels, then two mask rows of 4 bytes
    // Header: reserved 0, type 1, one image; then the entry's width 2, height 2, and two zero
    // bytes for colour count and reserved.
    EXPECT_EQ(std::vector<std::uint8_t>(ico.begin(), ico.begin() + 10),
              (std::vector<std::uint8_t>{0, 0, 1, 0, 1, 0, 2, 2, 0, 0}));
    EXPECT_EQ(u32(ico, 14), ico.size() - 22) << "size of the image";
    EXPECT_EQ(u32(ico, 18), 22u) << "offset of the image";
    EXPECT_EQ(u32(ico, 22 + 8), 4u) << "the bitmap is twice as tall: colours and mask";
    // Pixels are stored as B, G, R, A, bottom row first: blue and half-transparent white, then red
    // (255,0,0 becomes 0,0,255) and green.
    EXPECT_EQ(std::vector<std::uint8_t>(ico.begin() + pixels, ico.begin() + pixels + 16),
              (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 255, 255, 128, 0, 0, 255, 255, 0, 255, 0, 255}));

    // ICO sizes stop at 256, so a 257-pixel width gives an empty result, while 256 fits and is
    // written as 0 in the width byte.
    const std::vector<std::uint8_t> big(257 * 4, 0);
    EXPECT_TRUE(notifications::ico_file({big, 257, 1}).empty());
    EXPECT_TRUE(notifications::ico_file({std::span(rgba, 8), 2, 2}).empty()) << "fewer bytes than pixels";
    EXPECT_EQ(notifications::ico_file({big, 256, 1})[6], 0) << "256 is stored as 0";
}

// The steps go back and forth between the same and changed bytes, including 1,2,3 against its
// longer form 1,2,3,4 and a shrink back, so equal leading bytes alone must not count as unchanged.
TEST(IdentityIconFile, IsWrittenOnlyWhenItsBytesDiffer) {
    // A random directory name keeps runs apart; its app subdirectory does not exist yet, so the
    // first write has to create it to succeed.
    const auto dir = std::filesystem::temp_directory_path() / ("mvn-icon-" + std::to_string(std::random_device()()));
    const auto path = dir / "app" / "notification-icon.ico";
    const std::vector<std::uint8_t> first{1, 2, 3}, second{1, 2, 3, 4};
    const struct {
        const std::vector<std::uint8_t>& bytes;
        bool written;
    } steps[] = {{first, true}, {first, false}, {second, true}, {second, false}, {first, true}};
    for (const auto& step : steps) {
        auto written = notifications::write_file_if_different(path, step.bytes);
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(*written, step.written);
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}), step.bytes);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "app"), {}), 1) << "no temporary left";
    std::filesystem::remove_all(dir);
}

}  // namespace mvn::test
