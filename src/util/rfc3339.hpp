#pragma once
// Date-time stamps in RFC 3339 form: 2024-05-01T12:30:00Z, 2024-05-01T12:30:00.25+02:00.
#include <string_view>

namespace mvn::util {

// True when the text is one RFC 3339 date-time (the "T" and "Z" may be lower case; a leap
// second 60 is allowed; the calendar date must exist).
bool is_rfc3339_date_time(std::string_view text);

}  // namespace mvn::util
