/*
 * Walks the units of a parsed table, scans the files they own and judges each include. resolve()
 * first looks for a file inside the source root; if there is one, the unit owning it decides,
 * through may_use() and, within a single unit, the folder rule. Otherwise the header must be
 * standard or come from a package the unit may use. run() gathers link problems first, then the
 * include problems from check_file(). Paths stay relative to the root with forward slashes,
 * because the table compares them as plain strings.
 */
#include "tools/layer_check/layer_check.hpp"

#include <algorithm>
#include <iterator>
#include <fstream>
#include <sstream>
#include <system_error>

namespace layers {

namespace fs = std::filesystem;

namespace {

// The entries carry their dot because path::extension() returns it, and the comparison is
// case-sensitive.
constexpr std::string_view SOURCE_EXTENSIONS[] = {".cpp", ".hpp", ".h", ".cc", ".inl", ".ipp"};

// The C++20 library and the C library headers, in both spellings.
constexpr std::string_view STANDARD_HEADERS[] = {
    "algorithm", "any", "array", "atomic", "barrier", "bit", "bitset", "charconv", "chrono",
    "codecvt", "compare", "complex", "concepts", "condition_variable", "coroutine", "deque",
    "exception", "execution", "filesystem", "format", "forward_list", "fstream", "functional",
    "future", "initializer_list", "iomanip", "ios", "iosfwd", "iostream", "istream", "iterator",
    "latch", "limits", "list", "locale", "map", "memory", "memory_resource", "mutex", "new",
    "numbers", "numeric", "optional", "ostream", "queue", "random", "ranges", "ratio", "regex",
    "scoped_allocator", "semaphore", "set", "shared_mutex", "source_location", "span", "sstream",
    "stack", "stdexcept", "stop_token", "streambuf", "string", "string_view", "syncstream",
    "system_error", "thread", "tuple", "type_traits", "typeindex", "typeinfo", "unordered_map",
    "unordered_set", "utility", "valarray", "variant", "vector", "version",
    "cassert", "cctype", "cerrno", "cfenv", "cfloat", "cinttypes", "climits", "clocale", "cmath",
    "csetjmp", "csignal", "cstdarg", "cstddef", "cstdint", "cstdio", "cstdlib", "cstring", "ctime",
    "cuchar", "cwchar", "cwctype",
    "assert.h", "ctype.h", "errno.h", "fenv.h", "float.h", "inttypes.h", "limits.h", "locale.h",
    "math.h", "setjmp.h", "signal.h", "stdarg.h", "stddef.h", "stdint.h", "stdio.h", "stdlib.h",
    "string.h", "time.h", "uchar.h", "wchar.h", "wctype.h", "iso646.h", "stdalign.h", "stdbool.h",
    "complex.h", "tgmath.h", "stdatomic.h", "stdnoreturn.h", "threads.h",
    "ciso646", "cstdalign", "cstdbool", "ccomplex", "ctgmath", "strstream", "expected",
    "flat_map", "flat_set", "generator", "mdspan", "print", "spanstream", "stacktrace", "stdfloat",
};

// Binary mode keeps the bytes as they are, so a carriage return stays at the end of a line; the
// scanner stops at the closing quote or bracket before it.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool is_source(const fs::path& p) {
    const std::string ext = p.extension().string();
    return std::find(std::begin(SOURCE_EXTENSIONS), std::end(SOURCE_EXTENSIONS), ext) != std::end(SOURCE_EXTENSIONS);
}

std::string_view parent_of(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// Whether a folder's rule lets `file` include the header `ours`, both given
// relative to the source root.
bool rule_allows(const LayerTable::FolderRule& rule, std::string_view file, const std::string& ours) {
    // The header's folder must equal an entry of `may`; a subfolder of an entry does not count.
    // The including file's own folder gets no special treatment, so it has to be named too if its
    // files include each other's headers.
    const std::string_view dir = parent_of(ours);
    if (std::find(rule.may.begin(), rule.may.end(), dir) != rule.may.end()) return true;
    // An exception is matched as one string, such as "a/x.cpp:b/y.hpp", so it covers exactly that
    // file and that header.
    const std::string pair = std::string(file) + ":" + ours;
    return std::find(rule.except.begin(), rule.except.end(), pair) != rule.except.end();
}

}  // namespace

// Only a reference to the table is kept, so the table must outlive this object.
LayerCheck::LayerCheck(const LayerTable& table, fs::path root) : table_(table), root_(std::move(root)) {}

bool LayerCheck::is_standard_header(std::string_view header) {
    return std::find(std::begin(STANDARD_HEADERS), std::end(STANDARD_HEADERS), header) != std::end(STANDARD_HEADERS);
}

std::vector<std::string> LayerCheck::files_of(const LayerTable::Unit& unit) const {
    std::vector<std::string> files = unit.files;
    for (const std::string& dir : unit.dirs) {
        std::error_code ec;
        // Only the folder itself is listed, not its subfolders; those need their own entry in
        // `dirs`. With the error code, a folder that cannot be opened adds no files instead of
        // throwing.
        for (const fs::directory_entry& e : fs::directory_iterator(root_ / dir, ec)) {
            if (e.is_regular_file(ec) && is_source(e.path())) {
                files.push_back(dir + "/" + e.path().filename().string());
            }
        }
    }
    // Directory order is unspecified, so sorting makes the report repeatable. It must also come
    // before unique(), which drops only neighbouring duplicates, such as a file that is both
    // listed by name and found in a folder.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

std::string LayerCheck::resolve(std::string_view from_dir, const IncludeScanner::Include& inc) const {
    // An empty result means "not ours"; a macro gets it at once, as its name says nothing about a
    // path.
    if (inc.form == IncludeScanner::Form::Macro) return "";
    std::vector<fs::path> bases;
    // A quoted include tries the including file's folder before the roots, an angled one only the
    // roots. The first base that holds a regular file inside the source root wins.
    if (inc.form == IncludeScanner::Form::Quoted) bases.push_back(root_ / from_dir);
    for (const std::string& r : table_.roots()) bases.push_back(root_ / r);
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(root_, ec);
    for (const fs::path& base : bases) {
        const fs::path candidate = base / inc.header;
        if (!fs::is_regular_file(candidate, ec)) continue;
        // Making both paths canonical removes ".." steps and symlinks, so "../core/a.hpp" included
        // from "app" becomes "core/a.hpp", the form owner_of() looks up. A result that starts with
        // ".." lies outside the source root, and the search goes on with the next base.
        const fs::path rel = fs::weakly_canonical(candidate, ec).lexically_relative(root);
        if (rel.empty() || *rel.begin() == "..") continue;
        return rel.generic_string();
    }
    return "";
}

std::vector<std::string> LayerCheck::check_file(const LayerTable::Unit& unit, std::string_view path) const {
    std::vector<std::string> problems;
    const std::string text = read_file(root_ / path);
    const LayerTable::FolderRule* rule = table_.folder_rule(parent_of(path));
    for (const IncludeScanner::Include& inc : IncludeScanner::scan(text)) {
        const std::string at = std::string(path) + ":" + std::to_string(inc.line) + ": " + unit.name;
        // Our own files are tried first, so a header of ours is judged by its owner even when its
        // name also matches a package pattern or a standard header.
        const std::string ours = resolve(parent_of(path), inc);
        if (!ours.empty()) {
            const LayerTable::Unit* owner = table_.owner_of(ours);
            if (owner == nullptr) {
                problems.push_back(at + " includes " + ours + ", which belongs to no library");
            } else if (!table_.may_use(unit, *owner)) {
                // Rank alone cannot settle this. A program outside the layers record that links
                // "core" takes core's rank, so if core includes the program's header the ranks are
                // equal; that the program links core is what shows it to be above.
                const bool above = table_.rank(owner->name) > table_.rank(unit.name) ||
                                   table_.below(owner->name).count(unit.name) != 0;
                problems.push_back(at + " may not include " + ours + " (" + owner->name +
                                   (above ? " is above it)" : " is not among its dependencies)"));
            } else if (owner == &unit && rule != nullptr && !rule_allows(*rule, path, ours)) {
                std::string why = rule->dir + " may include only ";
                for (std::size_t i = 0; i < rule->may.size(); ++i) why += (i == 0 ? "" : ", ") + rule->may[i];
                problems.push_back(at + " may not include " + ours + " (" + why + ")");
            }
            continue;
        }
        // The standard list applies to angled includes only. A quoted or macro include that
        // resolved to nothing must match a package pattern, and a macro is matched by its own
        // name.
        if (inc.form == IncludeScanner::Form::Angled && is_standard_header(inc.header)) continue;
        const LayerTable::Package* package = table_.package_of(inc.header);
        if (package == nullptr) {
            problems.push_back(at + " includes " + inc.spelled() +
                               ", which is neither ours, standard, nor in a package's header list");
        } else if (!table_.may_use(unit, *package)) {
            std::string why;
            // The wrapping libraries are named whenever the unit is not among them, even if it
            // does not link the package either. The other message is left for a unit that could
            // use the package if it linked it directly.
            if (!package->only.empty() && std::find(package->only.begin(), package->only.end(), unit.name) ==
                                              package->only.end()) {
                why = package->target + " is wrapped by ";
                for (std::size_t i = 0; i < package->only.size(); ++i) {
                    why += (i == 0 ? "" : ", ") + package->only[i];
                }
            } else {
                why = unit.name + " does not link " + package->target + " itself";
            }
            problems.push_back(at + " may not include " + inc.spelled() + " (" + why + ")");
        }
    }
    return problems;
}

LayerCheck::Report LayerCheck::run() const {
    Report report;
    for (const LayerTable::Unit& unit : table_.units()) {
        // The build itself must link downwards only.
        for (const std::string& d : unit.deps) {
            // Packages have no unit and are skipped. A unit outside the layers record ranks as
            // high as the highest unit it reaches, so only a unit placed in the record can fail
            // here.
            if (table_.unit(d) != nullptr && table_.rank(d) > table_.rank(unit.name)) {
                report.problems.push_back(unit.name + " links " + d + ", which is above it");
            }
        }
    }
    for (const LayerTable::Unit& unit : table_.units()) {
        for (const std::string& file : files_of(unit)) {
            // A header in a folder two units share is checked once, for its owner.
            if (table_.owner_of(file) != &unit) continue;
            ++report.files;
            std::vector<std::string> found = check_file(unit, file);
            report.problems.insert(report.problems.end(), found.begin(), found.end());
        }
    }
    return report;
}

}  // namespace layers
