#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "features/bridge/bridge_state.hpp"

namespace {

using namespace mvn::bridge;

// Records what the state does to the process handle it holds.
struct Record {
    std::vector<std::string> calls;
    bool released = false;
};

class FakeAgent final : public mvn::os::Process {
public:
    FakeAgent(std::shared_ptr<Record> record, std::expected<std::optional<int>, std::string> answer)
        : record_(std::move(record)), answer_(std::move(answer)) {}
    ~FakeAgent() override { record_->released = true; }
    std::expected<std::optional<int>, std::string> try_wait() override {
        record_->calls.push_back("try_wait");
        return answer_;
    }
    std::expected<void, std::string> terminate() override {
        record_->calls.push_back("terminate");
        return std::unexpected("Operation not permitted (os error 1)");  // dropped
    }
    std::expected<int, std::string> wait() override {
        record_->calls.push_back("wait");
        return std::unexpected("No child processes (os error 10)");  // dropped
    }

private:
    std::shared_ptr<Record> record_;
    std::expected<std::optional<int>, std::string> answer_;
};

std::shared_ptr<Record> hold(BridgeState& state, std::expected<std::optional<int>, std::string> answer) {
    auto record = std::make_shared<Record>();
    (void)state.agent.with([&](AgentSlot& slot) { slot = std::make_unique<FakeAgent>(record, answer); });
    return record;
}

bool slot_empty(BridgeState& state) {
    return state.agent.with([](AgentSlot& slot) { return slot == nullptr; }).value();
}

TEST(BridgeState, RunningKeepsALiveAgentAndReleasesOneThatEndedOrCannotBeAsked) {
    struct Case {
        std::expected<std::optional<int>, std::string> answer;
        bool running;
    };
    const Case cases[] = {
        {std::optional<int>{}, true},
        {std::optional<int>{2}, false},
        {std::optional<int>{0}, false},
        {std::unexpected("No child processes (os error 10)"), false},
    };
    for (const auto& c : cases) {
        BridgeState state;
        EXPECT_FALSE(bridge_running(state));  // nothing held yet
        const auto record = hold(state, c.answer);
        EXPECT_EQ(bridge_running(state), c.running);
        EXPECT_EQ(slot_empty(state), !c.running);
        EXPECT_EQ(record->released, !c.running);  // released without being killed
        EXPECT_EQ(record->calls, std::vector<std::string>{"try_wait"});
    }
}

TEST(BridgeState, StopKillsWaitsAndReleasesOnceAndIgnoresErrors) {
    BridgeState state;
    bridge_stop(state);  // nothing held: nothing happens
    const auto record = hold(state, std::optional<int>{});
    bridge_stop(state);
    EXPECT_EQ(record->calls, (std::vector<std::string>{"terminate", "wait"}));
    EXPECT_TRUE(record->released);
    EXPECT_TRUE(slot_empty(state));
    bridge_stop(state);
    EXPECT_EQ(record->calls.size(), 2u);
    EXPECT_FALSE(bridge_running(state));
}

TEST(BridgeState, AnUnusableLockAnswersNotRunningAndStopDoesNothing) {
    BridgeState state;
    const auto record = hold(state, std::optional<int>{});
    EXPECT_THROW((void)state.agent.with([](AgentSlot&) -> void { throw std::runtime_error("holder failed"); }),
                 std::runtime_error);
    EXPECT_FALSE(bridge_running(state));
    bridge_stop(state);
    EXPECT_TRUE(record->calls.empty());
    EXPECT_FALSE(record->released);
}

}  // namespace
