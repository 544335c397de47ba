#pragma once
// The system's word that the network is back: the Network List Manager's connectivity events
// (INetworkListManagerEvents through its connection point), which COM delivers on the apartment
// of the thread that subscribed, here the main thread's.
#include <windows.h>
#include <netlistmgr.h>

#include <functional>
#include <memory>

#include "webshell/win/backend_win.hpp"

namespace mvn::webshell::win {

// Whether a change of connectivity brings the network back: from none (disconnected, or
// connected without traffic) to a network, or from a local network to the internet.
bool network_came_back(NLM_CONNECTIVITY before, NLM_CONNECTIVITY now);

// The event sink: on_back runs (at once, on the caller's thread) for every change that brings
// the network back, counting from the connectivity given.
Com<INetworkListManagerEvents> make_network_events(NLM_CONNECTIVITY initial, std::function<void()> on_back);

// One subscription to the events; ends when destroyed. Main thread.
class NetworkSubscription {
public:
    virtual ~NetworkSubscription() = default;
};

// Subscribes on_back to the system's connectivity changes, or tells why the system cannot
// report them (no Network List Manager, no connection point).
Result<std::unique_ptr<NetworkSubscription>> subscribe_network(std::function<void()> on_back);

}  // namespace mvn::webshell::win
