// Page messages through the command channel of a real app on the in-memory backend. The first
// byte picks the page (the web origin, another host of the service, a foreign host); the rest
// is the message, with "@KEY@" standing for the page library's invoke key so the fuzzer gets
// past the key. Whatever the page sends: nothing escapes the channel, a shell command runs only
// for a message with the key from the web origin's page, and every answer is a well-formed
// reply to the id that was sent.
#include <cstdio>

#include "check.hpp"
#include "webshell/app.hpp"
#include "webshell/backend_memory.hpp"
#include "webshell/context_data.hpp"

namespace {

using namespace mvn::webshell;

struct Shell {
    std::shared_ptr<MemoryBackend> backend = std::make_shared<MemoryBackend>();
    std::optional<App> app;
    std::vector<std::string> ran;
    std::shared_ptr<MemoryWindow> window;
    std::string key;

    explicit Shell(const std::string& page) {
        auto context = assemble_context(context_data());
        FUZZ_CHECK(context.has_value());
        AppBuilder builder;
        for (const char* name : {"shell_notify", "shell_bridge_start", "shell_bridge_stop", "shell_bridge_status"})
            builder.command({name, {}, [this, name](App&, const Json&) -> CommandResult {
                                 ran.push_back(name);
                                 return Json(name);
                             }});
        auto built = builder.build(std::move(*context), backend, {"murmelvane"});
        FUZZ_CHECK(built && built->app);
        app = *built->app;
        WindowOptions options;
        options.label = "main";
        options.url = page;
        FUZZ_CHECK(app->create_window(std::move(options)).has_value());
        window = backend->window("main");
        key = *window->invoke_key();
    }
};

std::string with_key(std::string_view text, const std::string& key) {
    std::string out;
    for (std::size_t at = 0;;) {
        const auto marker = text.find("@KEY@", at);
        out += text.substr(at, marker - at);
        if (marker == std::string_view::npos) return out;
        out += key;
        at = marker + 5;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const pages[] = {"https://app.murmelvane.com/o/chat/1", "https://x.murmelvane.com/",
                                        "https://elsewhere.example/"};
    const std::string page = pages[data[0] % 3];
    Shell shell(page);
    const std::string body = with_key(as_text(data + 1, size - 1), shell.key);

    // The channel's refusals are one line each on standard error: not wanted here.
    FILE* err = stderr;
    stderr = std::fopen("/dev/null", "w");
    shell.window->send_page_message(body);
    std::fclose(stderr);
    stderr = err;

    if (!shell.ran.empty()) {
        FUZZ_CHECK(shell.ran.size() == 1);
        FUZZ_CHECK(page.starts_with("https://app.murmelvane.com/"));
        FUZZ_CHECK(body.find(shell.key) != std::string::npos);
    }
    const Json message = Json::parse(body, nullptr, false);
    for (const auto& script : shell.window->evaluated()) {
        const auto reply = parse_reply_script(script);
        FUZZ_CHECK(reply.has_value());
        FUZZ_CHECK(message.is_object() && message.contains("id") && reply->id == message["id"]);
    }
    return 0;
}
