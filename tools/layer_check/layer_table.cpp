/*
 * Turns the text table into units, packages and folder rules, and answers the layering questions
 * from them. parse() takes one record a line and stops at the first bad one, returning an error
 * and no table. After the last line close() works out what each unit reaches and how high it
 * ranks; below(), rank() and the unit form of may_use() depend on those results, so it has to run
 * after all units are known. Lookups hand out pointers into the table's own vectors, valid only as
 * long as the table.
 */
#include "tools/layer_check/layer_table.hpp"

#include <algorithm>
#include <sstream>

namespace layers {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool matches(std::string_view pattern, std::string_view header) {
    if (!pattern.empty() && pattern.back() == '*') {
        pattern.remove_suffix(1);
        return header.substr(0, pattern.size()) == pattern;
    }
    return header == pattern;
}

// "a/b/c.hpp" gives "a/b", and a path without a slash gives an empty folder. The result is a view
// into `path`.
std::string_view parent_of(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

}  // namespace

LayerTable::Parsed LayerTable::parse(std::string_view text) {
    LayerTable t;
    std::istringstream in{std::string(text)};
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::string kind;
        // Blank lines and lines whose first word starts with '#' are skipped but still counted, so
        // error messages give the true line number.
        if (!(words >> kind) || kind.front() == '#') continue;
        auto fail = [&](const std::string& what) {
            return Parsed{std::nullopt, "line " + std::to_string(number) + ": " + what};
        };
        std::vector<std::string> rest;
        for (std::string w; words >> w;) rest.push_back(w);

        if (kind == "roots") {
            // Appending lets several roots or layers records add up. For layers the order matters,
            // as close() takes a unit's position in the list as its rank.
            t.roots_.insert(t.roots_.end(), rest.begin(), rest.end());
            continue;
        }
        if (kind == "layers") {
            t.layers_.insert(t.layers_.end(), rest.begin(), rest.end());
            continue;
        }
        if (kind == "folder") {
            if (rest.empty()) return fail("\"folder\" needs a name");
            FolderRule rule{rest.front(), {}, {}};
            // `field` points at the list that receives the next words. "folder a may a b except
            // a/x.cpp:c/y.hpp" puts a and b in `may` and the pair in `except`; a word before
            // either keyword has no list and is an error.
            std::vector<std::string>* field = nullptr;
            for (std::size_t i = 1; i < rest.size(); ++i) {
                if (rest[i] == "may") {
                    field = &rule.may;
                } else if (rest[i] == "except") {
                    field = &rule.except;
                } else if (field == nullptr) {
                    return fail("\"" + rest[i] + "\" comes before may or except");
                } else {
                    field->push_back(rest[i]);
                }
            }
            if (rule.may.empty()) return fail("folder " + rule.dir + " names no folders it may include");
            t.folder_rules_.push_back(std::move(rule));
            continue;
        }
        if (kind == "system") {
            // An empty target marks headers that belong to no package to link; may_use() grants
            // these to every unit.
            t.packages_.push_back(Package{"", {}, rest});
            continue;
        }
        if (rest.empty()) return fail("\"" + kind + "\" needs a name");
        const std::string name = rest.front();
        std::map<std::string, std::vector<std::string>> fields;
        std::vector<std::string>* field = nullptr;
        for (std::size_t i = 1; i < rest.size(); ++i) {
            const std::string& w = rest[i];
            if (w == "dirs" || w == "files" || w == "deps" || w == "only" || w == "headers") {
                // Naming a field again continues its list, so "dirs a deps x dirs b" gives the
                // dirs a and b. Map nodes do not move, so `field` stays valid as other fields are
                // added.
                field = &fields[w];
            } else if (field == nullptr) {
                return fail("\"" + w + "\" comes before any of dirs, files, deps, only, headers");
            } else {
                field->push_back(w);
            }
        }
        if (kind == "package") {
            if (fields["headers"].empty()) return fail("package " + name + " names no headers");
            // A field the record leaves out is created empty by operator[]. For `only` that means
            // any unit linking the package may use it.
            t.packages_.push_back(Package{name, fields["only"], fields["headers"]});
            continue;
        }
        Unit u;
        if (kind == "library") {
            u.kind = Kind::Library;
        } else if (kind == "tests") {
            u.kind = Kind::Tests;
        } else if (kind == "program") {
            u.kind = Kind::Program;
        } else {
            return fail("unknown record \"" + kind + "\"");
        }
        // Names must be unique among units because below_ and rank_ are keyed by them; two units
        // of one name would share an entry.
        if (t.unit(name) != nullptr) return fail(name + " is listed twice");
        u.name = name;
        u.dirs = fields["dirs"];
        u.files = fields["files"];
        u.deps = fields["deps"];
        t.units_.push_back(std::move(u));
    }
    t.close();
    return Parsed{std::move(t), ""};
}

// Callers also use the null result to tell a dependency on a package from one on a unit.
const LayerTable::Unit* LayerTable::unit(std::string_view name) const {
    for (const Unit& u : units_) {
        if (u.name == name) return &u;
    }
    return nullptr;
}

const LayerTable::Unit* LayerTable::owner_of(std::string_view path) const {
    // Files listed by name are searched across all units before any folder, so a program can own
    // its one source file inside a library's folder. Folders must match exactly, and where units
    // share one, the first in the table owns it.
    for (const Unit& u : units_) {
        if (contains(u.files, path)) return &u;
    }
    const std::string_view dir = parent_of(path);
    for (const Unit& u : units_) {
        if (contains(u.dirs, dir)) return &u;
    }
    return nullptr;
}

const LayerTable::Package* LayerTable::package_of(std::string_view header) const {
    // Where patterns of several packages match, the first record in the table wins.
    for (const Package& p : packages_) {
        for (const std::string& pattern : p.headers) {
            if (matches(pattern, header)) return &p;
        }
    }
    return nullptr;
}

const LayerTable::FolderRule* LayerTable::folder_rule(std::string_view dir) const {
    for (const FolderRule& r : folder_rules_) {
        if (r.dir == dir) return &r;
    }
    return nullptr;
}

const std::set<std::string>& LayerTable::below(std::string_view from) const {
    // The function returns a reference, so an unknown name needs an empty set that outlives the
    // call.
    static const std::set<std::string> none;
    const auto it = below_.find(from);
    return it == below_.end() ? none : it->second;
}

int LayerTable::rank(std::string_view name) const {
    const auto it = rank_.find(name);
    return it == rank_.end() ? -1 : it->second;
}

void LayerTable::close() {
    // Depth-first over the project's own units; other deps are packages.
    for (const Unit& start : units_) {
        std::set<std::string>& seen = below_[start.name];
        std::vector<const Unit*> todo{&start};
        while (!todo.empty()) {
            const Unit* u = todo.back();
            todo.pop_back();
            for (const std::string& d : u->deps) {
                const Unit* dep = unit(d);
                // Inserting into `seen` before queuing visits each unit once, so the walk ends
                // even when dependencies form a cycle. Leaving out `start` keeps a unit from
                // counting as below itself in such a cycle.
                if (dep != nullptr && dep != &start && seen.insert(d).second) todo.push_back(dep);
            }
        }
    }
    for (const Unit& u : units_) {
        int r = -1;
        for (const std::string& d : below_[u.name]) {
            const auto at = std::find(layers_.begin(), layers_.end(), d);
            if (at != layers_.end()) r = std::max(r, static_cast<int>(at - layers_.begin()));
        }
        const auto own = std::find(layers_.begin(), layers_.end(), u.name);
        // With the layers base, core and app at 0, 1 and 2, a tests unit that links core reaches
        // core and base and gets rank 1. A listed unit keeps its own place whatever it links,
        // which is how run() can notice a link to something higher.
        rank_[u.name] = own != layers_.end() ? static_cast<int>(own - layers_.begin()) : r;
    }
}

bool LayerTable::may_use(const Unit& from, const Unit& to) const {
    if (&from == &to || below(from.name).count(to.name) != 0) return true;
    if (to.kind != Kind::Tests) return false;
    // Another folder's test helpers are fine when everything they test is
    // within reach of this unit as well.
    const std::set<std::string>& reach = below(from.name);
    // Only the direct dependencies of the tests unit count, and packages among them are ignored.
    // If a_tests links a, then b_tests may use its helpers when it reaches a, but not when a_tests
    // also links a unit c that b_tests does not reach.
    for (const std::string& d : to.deps) {
        if (unit(d) != nullptr && d != from.name && reach.count(d) == 0) return false;
    }
    return true;
}

bool LayerTable::may_use(const Unit& from, const Package& package) const {
    if (package.target.empty()) return true;
    // A library speaks for itself; tests and programs also through the
    // libraries they link directly (a test sees what its layer sees).
    std::vector<const Unit*> voices{&from};
    if (from.kind != Kind::Library) {
        for (const std::string& d : from.deps) {
            if (const Unit* u = unit(d)) voices.push_back(u);
        }
    }
    for (const Unit* v : voices) {
        // One and the same voice must both link the package and be allowed to wrap it. If only
        // "net" wraps a package and links it, net_tests may include its headers by linking net
        // directly; reaching net through another library is not enough.
        if (contains(v->deps, package.target) && (package.only.empty() || contains(package.only, v->name))) {
            return true;
        }
    }
    return false;
}

}  // namespace layers
