/*
 * Checks a stamp field by field at fixed places: the date from 0, the time from 11, and only an
 * optional fraction from 19 moving where the offset begins. Each number is read through digits,
 * which refuses text too short to hold it. The separator checks come after those reads, so the
 * characters they index are known to exist.
 */
#include "util/rfc3339.hpp"

namespace mvn::util {
namespace {

// Reads exactly `width` digits at `pos`; -1 when they are not there.
int digits(std::string_view s, std::size_t pos, std::size_t width) {
    if (pos + width > s.size()) return -1;
    int value = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2024 is a leap year, 1900 is not (divisible by 100 but not by 400), and 2000
    // is (divisible by 400).
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

bool is_rfc3339_date_time(std::string_view s) {
    // full-date "T" partial-time time-offset
    const int year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
    // A missing day reads as -1 and fails here first, so s[4] and s[7] are read only when at least
    // ten characters exist.
    if (year < 0 || month < 1 || month > 12 || day < 1 || s[4] != '-' || s[7] != '-') return false;
    if (day > days_in_month(year, month)) return false;
    if (s.size() < 19 || (s[10] != 'T' && s[10] != 't')) return false;
    const int hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60) return false;
    if (s[13] != ':' || s[16] != ':') return false;
    std::size_t pos = 19;
    if (pos < s.size() && s[pos] == '.') {
        const std::size_t first = ++pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
        if (pos == first) return false;
    }
    if (pos == s.size()) return false;
    if (s[pos] == 'Z' || s[pos] == 'z') return pos + 1 == s.size();
    if (s[pos] != '+' && s[pos] != '-') return false;
    const int off_hour = digits(s, pos + 1, 2), off_minute = digits(s, pos + 4, 2);
    return pos + 6 == s.size() && s[pos + 3] == ':' && off_hour >= 0 && off_hour <= 23 && off_minute >= 0 &&
           off_minute <= 59;
}

}  // namespace mvn::util
