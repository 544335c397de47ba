#include <gtest/gtest.h>

#include "util/rfc3339.hpp"

namespace {

TEST(Rfc3339, AcceptsDateTimesAndRefusesTheRest) {
    for (std::string_view ok : {"2024-05-01T12:30:00Z", "2024-05-01t12:30:00z", "2024-05-01T12:30:00.123456+02:00",
                                "2024-02-29T00:00:00-00:00", "2016-12-31T23:59:60Z", "2000-02-29T23:59:59+23:59"})
        EXPECT_TRUE(mvn::util::is_rfc3339_date_time(ok)) << ok;
    for (std::string_view bad : {"", "2024-05-01", "2024-05-01T12:30Z", "2024-05-01 12:30:00Z", "2024-05-01T12:30:00",
                                 "2023-02-29T00:00:00Z", "1900-02-29T00:00:00Z", "2024-13-01T00:00:00Z",
                                 "2024-04-31T00:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T12:60:00Z",
                                 "2024-05-01T12:30:00.Z", "2024-05-01T12:30:00+0200", "2024-05-01T12:30:00Zjunk",
                                 "24-05-01T12:30:00Z", "yesterday"})
        EXPECT_FALSE(mvn::util::is_rfc3339_date_time(bad)) << bad;
}

}  // namespace
