// The Group Policy templates against the shell's policy table: the same policies, registry key,
// value names and types, in machine and user class; every string and presentation the template
// names is in both languages; all three files are well-formed XML (xmllint).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include "features/policy/policy_table.hpp"
#include "source_paths.hpp"

namespace {

using namespace mvn::policy;
namespace fs = std::filesystem;

// Folder of the templates in the source tree: the ADMX sits at its top and each language's ADML
// sits in a subfolder named after the language.
const fs::path templates = fs::path(MVN_SOURCE_DIR) / "tools" / "policy";

// Reads the whole file as raw bytes; a file that cannot be opened reads as an empty string, which
// the ADML test catches.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns the quoted value of name="…" in the element, or empty if it is absent. The leading \s
// keeps a search for "name" from matching inside valueName=, where an 'e' comes before it.
std::string attribute(const std::string& element, const std::string& name) {
    std::smatch m;
    const std::regex pattern("\\s" + name + "=\"([^\"]*)\"");
    return std::regex_search(element, m, pattern) ? m[1].str() : "";
}

// What the ADMX says about one policy; type stays empty when the policy is neither a flag nor a
// text.
struct Defined {
    std::string type;  // "flag" or "text"
    std::string key, value_name, klass;
};

// The policies of the ADMX by name.
std::map<std::string, Defined> admx_policies(const std::string& admx) {
    std::map<std::string, Defined> out;
    // The lazy [\s\S]*? stops each match at the first </policy>, giving one match per policy, and
    // [\s\S] spans line breaks.
    const std::regex policy("<policy\\s[^>]*>[\\s\\S]*?</policy>");
    for (std::sregex_iterator it(admx.begin(), admx.end(), policy), end; it != end; ++it) {
        const std::string whole = it->str();
        // Only the opening tag up to its first '>', so attributes of nested elements are not taken
        // for the policy's own.
        const std::string head = whole.substr(0, whole.find('>') + 1);
        Defined d{.type = "", .key = attribute(head, "key"), .value_name = attribute(head, "valueName"),
                  .klass = attribute(head, "class")};
        const bool on_off = whole.find("<enabledValue><decimal value=\"1\" /></enabledValue>") != std::string::npos &&
                            whole.find("<disabledValue><decimal value=\"0\" /></disabledValue>") != std::string::npos;
        std::smatch text;
        // A flag carries valueName on the policy itself; a text policy has none there and takes it
        // from its first <text/> element instead.
        if (on_off && d.value_name.size()) {
            d.type = "flag";
        } else if (std::regex_search(whole, text, std::regex("<text\\s[^>]*/>")) && d.value_name.empty()) {
            d.type = "text";
            d.value_name = attribute(text.str(), "valueName");
        }
        // Keyed by the name attribute; a repeated name overwrites the earlier entry.
        out[attribute(head, "name")] = d;
    }
    return out;
}

TEST(PolicyTemplates, TheAdmxDefinesExactlyTheShellsPolicies) {
    const auto defined = admx_policies(read(templates / "murmelvane.admx"));
    std::set<std::string> in_table;
    // Checks both ways: each table entry must be in the ADMX with matching details, and afterwards
    // each ADMX policy must be in the table.
    for (const auto& entry : policy_table) {
        const std::string name(entry.value_name);
        in_table.insert(name);
        // ASSERT stops the test here because defined.at on the next line would throw for a missing
        // name.
        ASSERT_TRUE(defined.contains(name)) << name << " is missing from the template";
        const auto& d = defined.at(name);
        EXPECT_EQ(d.type, entry.type == PolicyType::flag ? "flag" : "text") << name;
        EXPECT_EQ(d.key, policy_key) << name;
        EXPECT_EQ(d.value_name, entry.value_name) << name;
        EXPECT_EQ(d.klass, "Both") << name << ": machine and user";
    }
    for (const auto& [name, d] : defined) EXPECT_TRUE(in_table.contains(name)) << name << " is not read by the shell";
}

TEST(PolicyTemplates, BothLanguagesHaveEveryStringAndPresentation) {
    const std::string admx = read(templates / "murmelvane.admx");
    // Matches $(string.X) and $(presentation.X); group 1 is the kind and group 2 the id.
    const std::regex reference("\\$\\((string|presentation)\\.([A-Za-z0-9_]+)\\)");
    for (const char* language : {"en-US", "zh-CN"}) {
        const std::string adml = read(templates / language / "murmelvane.adml");
        ASSERT_FALSE(adml.empty()) << language;
        std::size_t count = 0;
        for (std::sregex_iterator it(admx.begin(), admx.end(), reference), end; it != end; ++it, ++count) {
            // The id is followed by its closing quote, so $(string.Foo) is not satisfied by
            // <string id="FooBar".
            const std::string element = (*it)[1] == "string" ? "<string id=\"" : "<presentation id=\"";
            EXPECT_NE(adml.find(element + (*it)[2].str() + "\""), std::string::npos) << language << " " << it->str();
        }
        // Requires more than two references per policy, so a template whose references all failed
        // to match cannot pass with nothing checked.
        EXPECT_GT(count, 2 * policy_table.size());
    }
}

TEST(PolicyTemplates, AreWellFormedXml) {
    for (const auto& file : {templates / "murmelvane.admx", templates / "en-US" / "murmelvane.adml",
                             templates / "zh-CN" / "murmelvane.adml"}) {
        // The path goes in single quotes for the shell; std::system returns 0 only when xmllint
        // runs and finds the file well-formed.
        const std::string command = "xmllint --noout '" + file.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << file;
    }
}

}  // namespace
