#include "app/licences/licence_notices.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "engine/core/files.hpp"
#include "engine/core/resources.hpp"

namespace quarrow {

namespace {

std::string_view trim(std::string_view s) {
    // The cast matters: std::isspace is undefined for a negative char, and the bytes of UTF-8
    // names can be negative where char is signed.
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// Splits without copying: "a\r\nb\n" gives "a" and "b", while "a\n\nb" gives "a", "" and "b". A
// closing line break adds no empty line at the end.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += sep;
        out += parts[i];
    }
    return out;
}

std::string read_text(const std::filesystem::path& path) {
    auto read = engine::Files::read_text(path);
    return read.text.value_or("");
}

// One field of a paragraph: the text after "Name:" and its continuation
// lines (one leading blank taken off; a lone "." is an empty line).
struct Field {
    std::string name;
    std::string first;
    std::vector<std::string> more;
};
using Paragraph = std::vector<Field>;

std::vector<Paragraph> paragraphs_of(std::string_view text) {
    std::vector<Paragraph> out;
    Paragraph current;
    for (std::string_view line : lines_of(text)) {
        if (trim(line).empty()) {
            if (!current.empty()) out.push_back(std::move(current));
            current.clear();
            continue;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            if (current.empty()) continue;
            const std::string_view body = trim(line);
            // A lone "." stands for a blank line inside a field, since a really blank one would
            // end the paragraph.
            current.back().more.emplace_back(body == "." ? std::string_view() : body);
            continue;
        }
        if (line.front() == '#') continue;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        // Splits at the first colon, so "Files: a:b" becomes the name "Files" and the text "a:b".
        current.push_back({std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))), {}});
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

// Gives the first field of that exact name, case included; the pointer is valid as long as the
// paragraph is left unchanged.
const Field* field(const Paragraph& p, std::string_view name) {
    for (const Field& f : p) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

// "Copyright (c) 2004 A" and "(C) 2004 A" both give the holder "2004 A".
std::string holder_of(std::string_view line) {
    line = trim(line);
    auto starts = [&line](std::string_view word) {
        if (line.size() < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(line[i])) != word[i]) return false;
        }
        return true;
    };
    if (starts("copyright")) line = trim(line.substr(9));
    if (starts("(c)")) line = trim(line.substr(3));
    if (line.rfind("\xc2\xa9", 0) == 0) line = trim(line.substr(2));
    if (!line.empty() && line.front() == ':') line = trim(line.substr(1));
    return std::string(line);
}

std::string text_of(const std::vector<std::string>& lines) { return std::string(trim(join(lines, "\n"))); }

}  // namespace

LicenceNotices::Component LicenceNotices::parse_copyright(std::string_view package, std::string_view text) {
    Component c;
    c.name = std::string(package);
    const auto paragraphs = paragraphs_of(text);
    const Field* format = paragraphs.empty() ? nullptr : field(paragraphs.front(), "Format");
    if (!format || format->first.find("copyright-format") == std::string::npos) {
        // Free text: the whole file is the package's notice.
        const std::string name = c.name + " notice";
        // Part and licence share one name, so a package "foo" lists "License: foo notice" and the
        // text appears under the heading "foo notice".
        c.parts.push_back({{}, name});
        c.licences.push_back({name, std::string(trim(text))});
        return c;
    }
    if (const Field* upstream = field(paragraphs.front(), "Upstream-Name"); upstream && !upstream->first.empty()) {
        c.name = upstream->first + " (" + std::string(package) + ")";
    }
    auto add_licence = [&c](const Field& f) {
        // A licence field with no continuation lines just names a licence; its text may stand in a
        // paragraph of its own.
        if (f.more.empty()) return;
        Licence l{f.first, text_of(f.more)};
        // Equality covers name and text, so two texts under one name are both kept.
        if (std::find(c.licences.begin(), c.licences.end(), l) == c.licences.end()) c.licences.push_back(std::move(l));
    };
    for (const Paragraph& p : paragraphs) {
        const Field* licence = field(p, "License");
        if (!licence) continue;
        if (field(p, "Files")) {
            Part part;
            if (const Field* copyright = field(p, "Copyright")) {
                std::vector<std::string> lines{copyright->first};
                lines.insert(lines.end(), copyright->more.begin(), copyright->more.end());
                for (const std::string& line : lines) {
                    std::string h = holder_of(line);
                    if (!h.empty() && h != "None") part.holders.push_back(std::move(h));
                }
            }
            part.licence = licence->first;
            c.parts.push_back(std::move(part));
        }
        // Runs for paragraphs with and without "Files", so a text written inside a part is
        // collected like a standalone one.
        add_licence(*licence);
    }
    return c;
}

std::string LicenceNotices::app_notices(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    const auto listed = engine::Files::list_dir(folder);
    if (listed.ok()) {
        for (const auto& e : *listed.entries) {
            if (!e.is_dir && e.name.size() > 3 && e.name.ends_with("txt")) names.push_back(e.name);
        }
    }
    std::sort(names.begin(), names.end());
    // Rotating moves the one file to the front and keeps the others sorted: a.txt,
    // third_party.txt, z.txt becomes third_party.txt, a.txt, z.txt.
    if (auto it = std::find(names.begin(), names.end(), THIRD_PARTY); it != names.end()) {
        std::rotate(names.begin(), it, it + 1);
    }
    std::vector<std::string> files;
    for (const std::string& name : names) {
        const std::string text = read_text(folder / name);
        std::vector<std::string> kept;
        for (std::string_view line : lines_of(text)) {
            if (line.empty() || line.front() != '#') kept.emplace_back(line);
        }
        files.emplace_back(trim(join(kept, "\n")));
    }
    return join(files, "\n\n\n");
}

std::string LicenceNotices::engine_notices(const std::filesystem::path& folder) {
    std::vector<std::string> blocks;
    blocks.emplace_back(ENGINE_HEADING);
    // The trimmed view points into a temporary that lives until this statement ends, by which time
    // blocks holds its own copy.
    blocks.emplace_back(trim(read_text(folder / "engine" / "notice.txt")));
    blocks.emplace_back(COMPONENTS_HEADING);
    std::vector<std::string> packages;
    const auto listed = engine::Files::list_dir(folder / "packages");
    if (listed.ok()) {
        for (const auto& e : *listed.entries) {
            constexpr std::string_view EXT = ".copyright";
            if (!e.is_dir && e.name.size() > EXT.size() && e.name.ends_with(EXT)) {
                packages.push_back(e.name.substr(0, e.name.size() - EXT.size()));
            }
        }
    }
    std::sort(packages.begin(), packages.end());
    std::vector<Licence> licences;
    for (const std::string& package : packages) {
        const Component c = parse_copyright(package, read_text(folder / "packages" / (package + ".copyright")));
        std::vector<std::string> lines{c.name};
        for (const Part& part : c.parts) {
            for (const std::string& h : part.holders) lines.push_back("Copyright (c) " + h);
            lines.push_back("License: " + part.licence);
        }
        blocks.push_back(join(lines, "\n"));
        for (const Licence& l : c.licences) {
            // One list serves all packages, so a licence text they share word for word is printed
            // once.
            if (std::find(licences.begin(), licences.end(), l) == licences.end()) licences.push_back(l);
        }
    }
    blocks.emplace_back(LICENCES_HEADING);
    // Stable, so different texts of the same name stay in package order and the output does not
    // vary between runs.
    std::stable_sort(licences.begin(), licences.end(),
                     [](const Licence& a, const Licence& b) { return a.name < b.name; });
    for (const Licence& l : licences) blocks.push_back(l.name + "\n\n" + l.text);
    return join(blocks, "\n\n");
}

std::string LicenceNotices::notices(const std::filesystem::path& folder) {
    return app_notices(folder) + "\n\n\n" + engine_notices(folder);
}

std::filesystem::path LicenceNotices::folder() { return engine::Resources::path("licences"); }

}  // namespace quarrow
