#include <gtest/gtest.h>

#include "util/base64.hpp"

namespace {

using mvn::util::base64_decode;
using mvn::util::base64_encode;

TEST(Base64, RoundTripsTheRfc4648Vectors) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"},
    };
    for (auto [plain, encoded] : cases) {
        EXPECT_EQ(base64_encode(plain), encoded);
        const auto decoded = base64_decode(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), plain);
    }
}

TEST(Base64, RefusesWhatIsNotCanonicalBase64) {
    for (std::string_view text : {"Zg", "Zg=", "Z===", "Zm9v\n", " Zm9v", "Zm-v", "Zg==Zg==", "Zh==", "Zm9=", "Z=g="})
        EXPECT_FALSE(base64_decode(text)) << text;
}

}  // namespace
