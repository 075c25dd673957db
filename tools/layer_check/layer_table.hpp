#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace layers {

// The build's targets as the layering check sees them: which folders and
// files each one owns, what it links, and which headers each package brings.
//
// The build writes the table, one record a line:
//   library <name> dirs <dir>... deps <target>...
//   tests <name> dirs <dir>... deps <target>...
//   program <name> files <file>... deps <target>...
//   package <target> [only <library>...] headers <pattern>...
//   roots <dir>...
//   layers <library>...            (bottom first)
//   folder <dir> may <dir>... [except <file>:<header>...]
// Paths are relative to the source root. A folder record narrows what the
// files of one folder may include of their own library: only headers in the
// folders it names, apart from the listed file-and-header pairs. A header pattern ending in '*'
// matches every header starting with what comes before it.
class LayerTable {
public:
    enum class Kind { Library, Tests, Program };

    struct Unit {
        std::string name;
        Kind kind = Kind::Library;
        std::vector<std::string> dirs;
        std::vector<std::string> files;
        std::vector<std::string> deps;
    };

    struct Package {
        std::string target;
        std::vector<std::string> only;  // libraries that wrap it; empty: any that links it
        std::vector<std::string> headers;
    };

    struct FolderRule {
        std::string dir;
        std::vector<std::string> may;
        std::vector<std::string> except;  // "<file>:<header>"
    };

    struct Parsed;
    static Parsed parse(std::string_view text);

    const std::vector<Unit>& units() const { return units_; }
    const std::vector<std::string>& roots() const { return roots_; }
    const Unit* unit(std::string_view name) const;
    // The unit whose folder or file list holds this source-relative path.
    const Unit* owner_of(std::string_view path) const;
    // The package one of whose patterns matches the header, if any.
    const Package* package_of(std::string_view header) const;
    // The rule for the files of this folder, if it has one.
    const FolderRule* folder_rule(std::string_view dir) const;

    // The height of a unit in the layer order: its place in the layers
    // record, or for any other unit the highest of what it links; -1 when
    // it links nothing ranked.
    int rank(std::string_view name) const;
    // Every unit that `from` links, directly or through others (not itself).
    const std::set<std::string>& below(std::string_view from) const;
    // Whether a file of `from` may include a header owned by `to`.
    bool may_use(const Unit& from, const Unit& to) const;
    // Whether a file of `from` may include a header of the package.
    bool may_use(const Unit& from, const Package& package) const;

private:
    void close();

    std::vector<Unit> units_;
    std::vector<Package> packages_;
    std::vector<FolderRule> folder_rules_;
    std::vector<std::string> roots_;
    std::vector<std::string> layers_;
    std::map<std::string, std::set<std::string>, std::less<>> below_;
    std::map<std::string, int, std::less<>> rank_;
};

struct LayerTable::Parsed {
    std::optional<LayerTable> table;
    std::string error;  // "line N: ..." when the text is not a table
};

}  // namespace layers
