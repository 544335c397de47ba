/*
 * Keeps process-wide engine settings in one function-local static; setting replaces it whole,
 * reading returns a reference.
 */
#include "webshell/engine_settings.hpp"

namespace mvn::webshell {
namespace {

EngineSettings& stored() {
    static EngineSettings settings;
    return settings;
}

}  // namespace

void set_engine_settings(EngineSettings settings) { stored() = std::move(settings); }

const EngineSettings& engine_settings() { return stored(); }

}  // namespace mvn::webshell
