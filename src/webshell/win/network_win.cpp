/*
 * Turns the system's connectivity events into a callback that fires only when the network's reach
 * rises, from nothing to a local network to the internet. subscribe_network creates the
 * NetworkListManager, reads its current connectivity as the starting point, finds its event
 * connection point and advises a NetworkEvents sink there. NetworkEvents keeps the last
 * connectivity it saw and compares each change with it through network_came_back. The returned
 * subscription unadvises when destroyed, so watch_network keeps it in the backend and routes each
 * callback through post, running the caller's work on the event loop rather than inside the COM
 * call.
 */
#include "webshell/win/network_win.hpp"

#include <ocidl.h>

#include <utility>

#include "util/callback_edge.hpp"
#include "webshell/win/com_object_win.hpp"

namespace mvn::webshell::win {

namespace {

// 0 nothing to talk to, 1 a local network only, 2 the internet.
int reach(NLM_CONNECTIVITY connectivity) {
    const auto bits = static_cast<unsigned>(connectivity);
    // Internet bits win over local ones, so IPv4 internet together with an IPv6 subnet counts as
    // 2.
    if (bits & (NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV6_INTERNET)) return 2;
    if (bits & (NLM_CONNECTIVITY_IPV4_SUBNET | NLM_CONNECTIVITY_IPV4_LOCALNETWORK | NLM_CONNECTIVITY_IPV6_SUBNET |
                NLM_CONNECTIVITY_IPV6_LOCALNETWORK))
        return 1;
    return 0;
}

class NetworkEvents final : public ComObject<NetworkEvents, INetworkListManagerEvents> {
public:
    NetworkEvents(NLM_CONNECTIVITY initial, std::function<void()> on_back)
        : last_(initial), on_back_(std::move(on_back)) {}

    HRESULT STDMETHODCALLTYPE ConnectivityChanged(NLM_CONNECTIVITY now) override {
        return util::at_callback_edge("network event", S_OK, [&] {
            // last_ is updated on every change, so going from 2 to 1 and back to 2 fires once, on
            // the rise.
            const bool back = network_came_back(last_, now);
            last_ = now;
            // An empty callback is allowed and nothing runs.
            if (back && on_back_) on_back_();
            return S_OK;
        });
    }

private:
    NLM_CONNECTIVITY last_;
    std::function<void()> on_back_;
};

class ConnectionPointSubscription final : public NetworkSubscription {
public:
    ConnectionPointSubscription(Com<IConnectionPoint> point, DWORD cookie) : point_(std::move(point)), cookie_(cookie) {}
    // The sink is detached when the subscription ends; Unadvise's result is not checked.
    ~ConnectionPointSubscription() override { point_->Unadvise(cookie_); }

private:
    Com<IConnectionPoint> point_;
    DWORD cookie_;
};

std::string unavailable(const char* step, HRESULT hr) {
    return std::string("the system does not report network changes (") + step + ": " + hresult_text(hr) + ")";
}

}  // namespace

// Strictly greater: 0 to 1 and 1 to 2 fire, while 2 to 1, or IPv4 internet turning into IPv6
// internet (both 2), do not.
bool network_came_back(NLM_CONNECTIVITY before, NLM_CONNECTIVITY now) { return reach(now) > reach(before); }

Com<INetworkListManagerEvents> make_network_events(NLM_CONNECTIVITY initial, std::function<void()> on_back) {
    return NetworkEvents::make(initial, std::move(on_back));
}

Result<std::unique_ptr<NetworkSubscription>> subscribe_network(std::function<void()> on_back) {
    Com<INetworkListManager> manager;
    if (const HRESULT hr = CoCreateInstance(__uuidof(NetworkListManager), nullptr, CLSCTX_ALL, __uuidof(INetworkListManager),
                                            reinterpret_cast<void**>(manager.put()));
        FAILED(hr))
        return std::unexpected(unavailable("NetworkListManager", hr));
    NLM_CONNECTIVITY now = NLM_CONNECTIVITY_DISCONNECTED;
    // A failed read starts from disconnected, so the first event reporting any reach counts as
    // coming back.
    if (FAILED(manager->GetConnectivity(&now))) now = NLM_CONNECTIVITY_DISCONNECTED;
    Com<IConnectionPointContainer> container;
    if (const HRESULT hr = manager->QueryInterface(__uuidof(IConnectionPointContainer), reinterpret_cast<void**>(container.put()));
        FAILED(hr))
        return std::unexpected(unavailable("IConnectionPointContainer", hr));
    Com<IConnectionPoint> point;
    if (const HRESULT hr = container->FindConnectionPoint(__uuidof(INetworkListManagerEvents), point.put()); FAILED(hr))
        return std::unexpected(unavailable("FindConnectionPoint", hr));
    const auto events = make_network_events(now, std::move(on_back));
    DWORD cookie = 0;
    if (const HRESULT hr = point->Advise(events.get(), &cookie); FAILED(hr))
        return std::unexpected(unavailable("Advise", hr));
    // The connection point and cookie move into the subscription; destroying it is what ends the
    // events.
    return std::make_unique<ConnectionPointSubscription>(std::move(point), cookie);
}

Result<> WinBackend::watch_network(std::function<void()> on_available) {
    // The event arrives inside a COM call: the work waits for the loop.
    auto subscription = subscribe_network([this, on_available = std::move(on_available)] { post(on_available); });
    if (!subscription) return std::unexpected(subscription.error());
    // Kept for as long as the backend holds it; dropping the entry would unadvise and silence the
    // callback.
    network_watches_.push_back(std::move(*subscription));
    return {};
}

}  // namespace mvn::webshell::win
