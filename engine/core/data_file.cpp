/*
 * Turns the text of a JSON data file into a Read that holds either the file's object or the
 * owner's defaults with a reason. load fetches the text and hands it to parse, which runs the
 * checks from the cheapest to the owner's own and leaves at the first that fails. The reason
 * doubles as the damaged flag, so a check passes by answering an empty text. Only load logs; parse
 * leaves reporting to its caller.
 */
#include "engine/core/data_file.hpp"

#include <utility>

#include "engine/core/files.hpp"
#include "engine/core/json_numbers.hpp"
#include "engine/core/log.hpp"

namespace engine {
namespace {

DataFile::Read damaged(std::string_view path, const DataFile::Rules& rules, std::string reason,
                       std::string detail = {}) {
    // The defaults are copied, so one set of rules can serve many files.
    return {std::string(path), rules.defaults, std::move(reason), std::move(detail)};
}

DataFile::Read not_json(std::string_view path, const DataFile::Rules& rules, std::string detail) {
    return damaged(path, rules, std::string(DataFile::NOT_JSON), std::move(detail));
}

}  // namespace

std::string DataFile::Read::message() const {
    if (!damaged()) return {};
    return path + " is damaged: " + reason + (detail.empty() ? "" : " (" + detail + ")");
}

void DataFile::Read::report() const {
    if (damaged()) Log::write(Log::Level::ERROR, message());
}

std::string DataFile::check_format(const Json& d, const Format& format) {
    const Json* name = find_member(d, "format");
    const Json* version = find_member(d, "version");
    const bool named = name != nullptr && name->is_string() && name->get_ref<const std::string&>() == format.name;
    // A version of 2.0 counts as 2, while 2.5 or the text "2" gives an empty optional, which never
    // equals format.version.
    const std::optional<std::int64_t> number = version == nullptr ? std::optional<std::int64_t>{0} : whole_number(*version);
    return named && number == format.version ? std::string() : std::string(UNKNOWN_FORMAT);
}

DataFile::Read DataFile::parse(std::string_view text, std::string_view path, const Rules& rules) {
    if (text.empty()) return not_json(path, rules, "the file is empty");
    JsonReader::Result json = JsonReader::read(text, path);
    if (!json.ok()) {
        // The reader's message starts with the name it was given.
        std::string why = std::move(json.error);
        // message() puts the path in front itself, so it is cut here: for the path "a.json",
        // "a.json: stopped" becomes "stopped".
        if (why.starts_with(path) && why.compare(path.size(), 2, ": ") == 0) why.erase(0, path.size() + 2);
        return not_json(path, rules, std::move(why));
    }
    if (!json.value->is_object()) return not_json(path, rules, "its top value is not an object");
    if (rules.format) {
        if (std::string reason = check_format(*json.value, *rules.format); !reason.empty())
            return damaged(path, rules, std::move(reason));
    }
    // Calling an empty std::function would throw, so a missing check is skipped. By now the value
    // is known to be an object.
    if (rules.check) {
        if (std::string reason = rules.check(*json.value); !reason.empty())
            return damaged(path, rules, std::move(reason));
    }
    return {std::string(path), std::move(*json.value), {}, {}};
}

DataFile::Read DataFile::load(const std::filesystem::path& path, const Rules& rules) {
    const std::string name = path.string();
    const FileRead file = Files::read_text(path);
    Read read = !file.ok() ? not_json(name, rules, file.missing ? "the file is missing" : file.error)
                           : parse(*file.text, name, rules);
    read.report();
    return read;
}

}  // namespace engine
