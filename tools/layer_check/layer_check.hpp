#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/layer_check/include_scanner.hpp"
#include "tools/layer_check/layer_table.hpp"

namespace layers {

// Reads every source file of every unit in the table and reports each
// include that reaches upwards or sideways: a header of a unit that is not
// linked below this one, of a package the unit neither links itself nor is
// allowed to wrap, or of its own library outside the folders that the
// including file's folder rule names.
class LayerCheck {
public:
    struct Report {
        std::vector<std::string> problems;  // "file:line: ..." in file order
        int files = 0;
    };

    LayerCheck(const LayerTable& table, std::filesystem::path root);

    Report run() const;
    // The problems of one file, given as a path relative to the root.
    std::vector<std::string> check_file(const LayerTable::Unit& unit, std::string_view path) const;

    static bool is_standard_header(std::string_view header);

private:
    std::vector<std::string> files_of(const LayerTable::Unit& unit) const;
    // The source-relative path an include names, when it is one of ours.
    std::string resolve(std::string_view from_dir, const IncludeScanner::Include& inc) const;

    const LayerTable& table_;
    std::filesystem::path root_;
};

}  // namespace layers
