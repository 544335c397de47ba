/*
 * Checks a page's argument object against one command's declared arguments and builds the object
 * the command body receives, or an error text. decode_args walks the declared list in order, tests
 * each member with has_type and words any mismatch with expected_name and type_name; the first
 * failing member ends the walk and its message is returned.
 */
#include "webshell/args.hpp"

namespace mvn::webshell {

namespace {

// Signed and unsigned integers both read as "integer" in messages; other values use the library's
// own type name, so 3 gives "integer" and 3.5 gives "floating point number".
std::string_view type_name(const Json& value) {
    if (value.is_number_integer() || value.is_number_unsigned()) return "integer";
    if (value.is_number_float()) return "floating point number";
    return value.type_name();  // null, boolean, string, array, object
}

std::string_view expected_name(JsonType type) {
    switch (type) {
        case JsonType::string: return "a string";
        case JsonType::number: return "a number";
        case JsonType::integer: return "an integer";
        case JsonType::boolean: return "a boolean";
        case JsonType::object: return "an object";
        case JsonType::array: return "an array";
        case JsonType::any: return "any value";
    }
    return "a value";
}

// "number" accepts integers and floating values alike, while "integer" rejects a floating value,
// so 2 passes both checks and 2.5 passes only "number".
bool has_type(const Json& value, JsonType type) {
    switch (type) {
        case JsonType::string: return value.is_string();
        case JsonType::number: return value.is_number();
        case JsonType::integer: return value.is_number_integer();
        case JsonType::boolean: return value.is_boolean();
        case JsonType::object: return value.is_object();
        case JsonType::array: return value.is_array();
        case JsonType::any: return true;
    }
    return false;
}

}  // namespace

std::expected<Json, std::string> decode_args(std::string_view command, const std::vector<Arg>& declared,
                                             const Json& given) {
    // Built once and reused in every error message, so each message names the command.
    const std::string where = "for command `" + std::string(command) + "`";
    if (!given.is_object()) return std::unexpected("invalid args " + where + ": expected an object of arguments");
    Json decoded = Json::object();
    for (const Arg& arg : declared) {
        auto it = given.find(arg.name);
        // A null counts as absent only for an optional argument; a null for a required one falls
        // to the type check below, where only JsonType::any accepts it, e.g. a required string
        // given null fails with "expected a string, found null".
        const bool absent = it == given.end() || (it->is_null() && arg.optional);
        if (absent) {
            if (!arg.optional)
                return std::unexpected("invalid args `" + arg.name + "` " + where + ": missing required key `" +
                                       arg.name + "`");
            // Optional members that are absent still appear, as null, so a body can index every
            // declared name; members the page sent but no Arg declares are never copied into
            // decoded.
            decoded[arg.name] = nullptr;
            continue;
        }
        if (!has_type(*it, arg.type))
            return std::unexpected("invalid args `" + arg.name + "` " + where + ": expected " +
                                   std::string(expected_name(arg.type)) + ", found " + std::string(type_name(*it)));
        decoded[arg.name] = *it;
    }
    return decoded;
}

}  // namespace mvn::webshell
