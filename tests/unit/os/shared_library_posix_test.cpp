/*
 * These tests load zlib by soname and check that bind fills a pointer when the library has the
 * symbol and leaves it null otherwise. complete() succeeds only while every bind has succeeded,
 * and it names the first missing symbol. A library that fails to load is reported with its name.
 */
#include <gtest/gtest.h>

#include "os/shared_library_posix.hpp"

namespace {

using mvn::os::SharedLibrary;

TEST(SharedLibrary, BindsWhatTheLibraryHasAndNamesTheFirstSymbolItLacks) {
    auto library = SharedLibrary::open("libz.so.1");
    ASSERT_TRUE(library.has_value()) << library.error();
    const char* (*version)() = nullptr;
    library->bind(version, "zlibVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_TRUE(library->complete().has_value());
    EXPECT_EQ(version()[0], '1');

    void (*absent)() = nullptr;
    void (*also_absent)() = nullptr;
    library->bind(absent, "mvn_no_such_symbol");
    library->bind(also_absent, "mvn_another_missing_symbol");
    EXPECT_EQ(absent, nullptr);
    ASSERT_FALSE(library->complete().has_value());
    // Of the two missing symbols, only the first one bound is named.
    EXPECT_EQ(library->complete().error(), "libz.so.1 lacks mvn_no_such_symbol");
}

TEST(SharedLibrary, AMissingLibraryFailsWithItsName) {
    auto library = SharedLibrary::open("libmvn-not-installed.so.9");
    ASSERT_FALSE(library.has_value());
    EXPECT_TRUE(library.error().starts_with("libmvn-not-installed.so.9 could not be loaded: ")) << library.error();
}

}  // namespace
