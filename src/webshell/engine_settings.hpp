#pragma once
// Process-wide settings of the web engine, fixed before the platform backend is made: whether
// it may draw with the graphics processor, and a proxy that replaces the system's for the web
// view's own traffic.
#include <string>
#include <vector>

namespace mvn::webshell {

struct EngineSettings {
    bool hardware_acceleration = true;
    std::string proxy_server;              // "host:port" or "scheme://host:port"; empty: the system's
    std::vector<std::string> proxy_bypass;  // hosts reached without it
};

// Called once, before make_platform_backend.
void set_engine_settings(EngineSettings settings);
const EngineSettings& engine_settings();

}  // namespace mvn::webshell
