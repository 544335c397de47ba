// The command channel after the gates: argument decoding, one command at a time, replies.
#include <gtest/gtest.h>

#include "shell_fixture.hpp"
#include "util/diagnostic.hpp"

namespace {

using namespace mvn::webshell;
using mvn::webshell::testing::ShellFixture;

// The address each BareShell main window opens; Fixture's base address is a prefix of it, and the
// last dispatch test opens a ShellFixture window on it too.
constexpr const char* page = "https://app.murmelvane.com/o/chat/1";

// Builds a shell_notify command with two required string arguments and a third optional one (the
// trailing true in its spec). The body records the decoded arguments as JSON text in seen and
// returns them unchanged, so a reply shows exactly what decoding produced. seen is captured by
// reference and must outlive the command.
Command echo_notify(std::vector<std::string>& seen) {
    return {"shell_notify",
            {{"title", JsonType::string}, {"body", JsonType::string}, {"canonical", JsonType::string, true}},
            [&seen](App&, const Json& args) -> CommandResult {
                seen.push_back(args.dump());
                return args;
            }};
}

// Wraps a ShellFixture built from its base address and the given commands only; the last dispatch
// test passes none to reach a plugin command the fixture grants without a body.
struct Fixture {
    explicit Fixture(std::vector<Command> commands) : shell("https://app.murmelvane.com/", std::move(commands)) {}
    ShellFixture shell;
};

// An application with only the test's commands (none of ShellFixture's stand-ins) and its main
// window on the page.
struct BareShell {
    // Registers each command with an AppBuilder, builds the app over the in-memory backend, copies
    // the built App into app, then opens the window "main" on page and keeps the backend's handle
    // to it.
    explicit BareShell(std::vector<Command> commands) {
        AppBuilder builder;
        for (auto& command : commands) builder.command(std::move(command));
        // The build result is a temporary, so the App is copied out of it within this statement.
        app = std::make_unique<App>(*builder.build(*assemble_context(context_data()), backend, {"m"})->app);
        WindowOptions options;
        options.label = "main";
        options.url = page;
        EXPECT_TRUE(app->create_window(options));
        main = backend->window("main");
    }
    // A default member initializer runs before the constructor body, so backend already exists
    // when the body passes it to build and asks it for the window.
    std::shared_ptr<MemoryBackend> backend = std::make_shared<MemoryBackend>();
    std::unique_ptr<App> app;
    std::shared_ptr<MemoryWindow> main;
};

// Shows how decoding behaves: a missing optional key becomes null, an explicit null is accepted,
// an unknown key such as extra is dropped, the first badly typed key is named in the refusal, and
// arguments that are not an object are refused as a whole. Keys come back sorted, so
// {"title":"t","body":"b"} answers {"body":"b","canonical":null,"title":"t"}.
TEST(ChannelArgs, DecodedByMemberNameAndTypeBeforeTheBodyRuns) {
    std::vector<std::string> seen;
    BareShell shell({echo_notify(seen)});
    auto& main = shell.main;

    struct Case {
        Json args;
        bool ok;
        std::string answer;  // the decoded arguments, or the refusal
    };
    // The middle of each per-key refusal; the last two cases have no key to name and their text is
    // written out whole.
    const std::string where = " for command `shell_notify`: ";
    const Case cases[] = {
        {{{"title", "t"}, {"body", "b"}}, true, R"({"body":"b","canonical":null,"title":"t"})"},
        {{{"title", "t"}, {"body", ""}, {"canonical", nullptr}}, true, R"({"body":"","canonical":null,"title":"t"})"},
        {{{"title", "t"}, {"body", "b"}, {"canonical", "/o/a/b"}, {"extra", 1}}, true,
         R"({"body":"b","canonical":"/o/a/b","title":"t"})"},
        {{{"body", "b"}}, false, "invalid args `title`" + where + "missing required key `title`"},
        {{{"title", 5}, {"body", "b"}}, false, "invalid args `title`" + where + "expected a string, found integer"},
        {{{"title", nullptr}, {"body", "b"}}, false, "invalid args `title`" + where + "expected a string, found null"},
        {{{"title", "t"}, {"body", {1}}}, false, "invalid args `body`" + where + "expected a string, found array"},
        {{{"title", "t"}, {"body", "b"}, {"canonical", false}}, false,
         "invalid args `canonical`" + where + "expected a string, found boolean"},
        {Json::array(), false, "invalid args for command `shell_notify`: expected an object of arguments"},
        {"text", false, "invalid args for command `shell_notify`: expected an object of arguments"},
    };
    for (const Case& c : cases) {
        // Taken per case so each check sees only its own call's effect on seen.
        const auto before = seen.size();
        auto reply = main->invoke("shell_notify", c.args);
        ASSERT_TRUE(reply) << c.args;
        EXPECT_EQ(reply->ok, c.ok) << c.args;
        // A successful reply carries the decoded object, compared as dumped text; a refused one
        // carries the message string.
        EXPECT_EQ(reply->ok ? reply->value.dump() : reply->value.get<std::string>(), c.answer);
        EXPECT_EQ(seen.size(), before + (c.ok ? 1 : 0)) << "the body runs only with decoded arguments";
    }
}

// The slow body opens a message dialog; while it is up, the dialog answerer sends a status call
// from the page and finds no reply yet. The log then shows status running only after the start
// body has returned.
TEST(ChannelDispatch, ACallArrivingWhileACommandRunsWaitsUntilItHasFinished) {
    std::vector<std::string> log;
    Command slow{"shell_bridge_start", {{"token", JsonType::string}}, [&log](App& app, const Json&) -> CommandResult {
                     log.push_back("start begins");
                     const bool ok = app.show_message_dialog({"确认", "?"});  // the page keeps talking meanwhile
                     log.push_back("start ends");
                     return ok;
                 }};
    Command status{"shell_bridge_status", {}, [&log](App&, const Json&) -> CommandResult {
                       log.push_back("status");
                       return Json{{"nodeAvailable", true}, {"running", false}};
                   }};
    BareShell shell({slow, status});
    auto& main = shell.main;
    // The id of the call sent from inside the dialog, read after the first invoke returns.
    std::uint64_t nested = 0;
    // Runs while the start body waits in show_message_dialog; returning true becomes ok, which the
    // body returns, so first->value is true.
    shell.backend->answer_dialogs([&](const MessageDialog&) {
        nested = main->send_invoke("shell_bridge_status");
        // No reply at this point means the status call was queued rather than run inside the
        // dialog.
        EXPECT_FALSE(main->reply(nested)) << "answered inside the running command";
        return true;
    });
    auto first = main->invoke("shell_bridge_start", {{"token", "x"}});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->value, true);
    EXPECT_EQ(log, (std::vector<std::string>{"start begins", "start ends", "status"}));
    auto second = main->reply(nested);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->ok);
    // The page hears the replies in order.
    ASSERT_EQ(main->evaluated().size(), 2u);
    // evaluated() holds the scripts run in the page; the first parses as the start call's reply,
    // so replies go out in the order the calls finished.
    EXPECT_EQ(parse_reply_script(main->evaluated()[0])->id, first->id);
}

// Call and handler ids restart in every document. While a command waits in its dialog the page
// navigates, and the new document calls with the same id 1; a listener the old document asked
// for late belongs to it alone.
TEST(ChannelDocuments, RepliesAndEventsForADocumentTheWindowHasLeftAreDropped) {
    // The callback below answers false, so this call's reply is false, but it belongs to the old
    // document and must not reach the page.
    Command slow{"shell_bridge_start", {{"token", JsonType::string}}, [](App& app, const Json&) -> CommandResult {
                     return app.show_message_dialog({"确认", "?"});
                 }};
    Command status{"shell_bridge_status", {}, [](App&, const Json&) -> CommandResult {
                       return Json{{"nodeAvailable", true}, {"running", false}};
                   }};
    BareShell shell({slow, status});
    auto& main = shell.main;
    const Json old_document = 1001, new_document = 2002;
    // Makes the old document current before any call, so the start call gets id 1.
    main->start_document(old_document);
    std::uint64_t late_listen = 0, new_call = 0;
    // Inside the dialog the old document asks for a listener (its second call, so id 2), then the
    // window switches documents and the new document's first call again gets id 1.
    shell.backend->answer_dialogs([&](const MessageDialog&) {
        late_listen = main->send_invoke("plugin:event|listen", {{"event", "x"}, {"handler", 5}});
        main->start_document(new_document);
        new_call = main->send_invoke("shell_bridge_status");
        return false;
    });
    const std::uint64_t old_call = main->send_invoke("shell_bridge_start", {{"token", "x"}});
    ASSERT_EQ(old_call, 1u);
    ASSERT_EQ(new_call, 1u);
    const auto before = main->evaluated().size();
    // Emitted after the switch: the only listener for x belongs to the old document, so no event
    // script may be added after before was taken.
    shell.app->emit("x", 1);

    // The new document's call 1 is answered once, with its own answer.
    std::vector<PageReply> ones;
    // Every reply with id 1; exactly one may exist, and it must name the new document.
    for (const auto& script : main->evaluated())
        if (auto r = parse_reply_script(script); r && r->id == 1) ones.push_back(*r);
    ASSERT_EQ(ones.size(), 1u) << main->evaluated().front();
    EXPECT_EQ(ones[0].document, new_document);
    EXPECT_EQ(ones[0].value, (Json{{"nodeAvailable", true}, {"running", false}}));
    // Nothing at all went to the old document: not its replies, not the event for its listener.
    for (const auto& script : main->evaluated()) {
        const auto reply = parse_reply_script(script);
        const auto event = parse_event_script(script);
        // Takes the document from the script parsed as a reply, else as an event, else a null
        // Json; none may equal the old document.
        EXPECT_NE(reply ? reply->document : event ? event->document : Json(), old_document) << script;
    }
    EXPECT_EQ(main->evaluated().size(), before) << "the event had no listener of the shown document";
    EXPECT_EQ(late_listen, 2u);
}

// A throwing body yields a diagnostic on stderr and a failure reply, a body returning
// std::unexpected has its text sent verbatim, and commands granted without a body get a fixed
// message; each later call is still answered after the throw.
TEST(ChannelDispatch, AFailingBodyAnswersTheFailureAndTheShellGoesOn) {
    BareShell shell({
        {"shell_notify", {}, [](App&, const Json& args) -> CommandResult {
             return args.at("missing");  // throws
         }},
        {"shell_bridge_stop", {}, [](App&, const Json&) -> CommandResult {
             return std::unexpected(std::string("桥状态锁异常"));
         }},
    });
    auto& main = shell.main;
    ::testing::internal::CaptureStderr();
    auto reply = main->invoke("shell_notify");
    EXPECT_TRUE(::testing::internal::GetCapturedStderr().starts_with(mvn::util::diagnostic_prefix));
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->ok);
    EXPECT_TRUE(reply->value.get<std::string>().starts_with("Command shell_notify failed: "));
    auto refused = main->invoke("shell_bridge_stop");
    EXPECT_EQ(refused->value, "桥状态锁异常");
    // Granted but without a body in this shell: a clear error.
    auto missing = main->invoke("shell_bridge_status");
    EXPECT_EQ(missing->value, "Command shell_bridge_status is not available in this shell");
    // A ShellFixture with no commands answers a plugin command the same way as the bare shell.
    auto menu = Fixture({}).shell.open("main", page)->invoke("plugin:menu|new");
    EXPECT_EQ(menu->value, "Command plugin:menu|new is not available in this shell");
}

// A round trip through reply_script and parse_reply_script keeps a value containing U+2028,
// U+2029, both quote kinds, a closing script tag and a backslash, plus the document id. The script
// must contain only ASCII bytes, so those characters are written as escapes.
TEST(ChannelDispatch, RepliesAreScriptsThatSurviveAnyText) {
    // Line and paragraph separators, quotes and a closing script tag stay inside the literal.
    const Json value = "a\u2028b\u2029c\"d'</script>\\";
    auto reply = parse_reply_script(reply_script(7, true, value, 1001));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value, value);
    EXPECT_EQ(reply->document, 1001);
    const std::string script = reply_script(7, true, value, 1001);
    // Those bytes are U+2028 in UTF-8.
    EXPECT_EQ(script.find("\xe2\x80\xa8"), std::string::npos);
    // The cast to unsigned char keeps bytes of 0x80 and above from comparing as negative.
    EXPECT_TRUE(std::all_of(script.begin(), script.end(), [](unsigned char c) { return c < 0x80; }));
}

}  // namespace
