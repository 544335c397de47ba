#pragma once
// Whether Node.js answers on this machine: `node --version`, found on the search path, exits 0.
// Runs the probe anew on every call and waits for it without a time limit.

namespace mvn::bridge {

bool node_available();

}  // namespace mvn::bridge
