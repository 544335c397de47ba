#pragma once
// The text of a failed COM or WinRT call. Windows only.
#include <string>

namespace mvn::os {

// The system's description of the HRESULT, or its well-known meaning where the system has no
// text for it (Wine has none for most COM codes), then " (os error 0x<8 hex digits>)".
std::string hresult_text(long hresult);

}  // namespace mvn::os
