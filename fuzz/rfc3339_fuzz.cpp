// RFC 3339 date-times: what is accepted has the fixed shape of one (date, "T", time, offset),
// ASCII only; nothing else is accepted.
#include "check.hpp"
#include "util/rfc3339.hpp"

namespace {

// True when count characters from at are all ASCII digits; the bounds test comes first, so a text
// too short fails instead of being read past its end.
bool digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = as_text(data, size);
    if (!mvn::util::is_rfc3339_date_time(text)) return 0;
    // A four-digit year, month and day with dashes (10), the T (1), hh:mm:ss (8) and a
    // one-character Z offset add up to 20.
    FUZZ_CHECK(text.size() >= 20);
    FUZZ_CHECK(digits(text, 0, 4) && text[4] == '-' && digits(text, 5, 2) && text[7] == '-' && digits(text, 8, 2));
    FUZZ_CHECK(text[10] == 'T' || text[10] == 't');
    FUZZ_CHECK(digits(text, 11, 2) && text[13] == ':' && digits(text, 14, 2) && text[16] == ':' && digits(text, 17, 2));
    const char last = text.back();
    // The text ends either in Z or in the last minute digit of a numeric offset; fractional
    // seconds never come last.
    FUZZ_CHECK(last == 'Z' || last == 'z' || (last >= '0' && last <= '9'));
    // The digit checks above make this arithmetic sound; "07" gives 0*10+7 = 7.
    const int month = (text[5] - '0') * 10 + (text[6] - '0');
    const int day = (text[8] - '0') * 10 + (text[9] - '0');
    FUZZ_CHECK(month >= 1 && month <= 12 && day >= 1 && day <= 31);
    return 0;
}
