#pragma once
// A platform that opens nothing and keeps every address the game asked it
// to open in the browser, for the tests of what is ever opened.
#include <string>
#include <vector>

#include "engine/scene/ui/platform.hpp"

namespace quarrow::testing {

class OpenedPages : public engine::ui::Platform {
public:
    explicit OpenedPages(std::vector<std::string>& opened) : opened_(opened) {}

protected:
    bool open_web_url(const std::string& url) override {
        opened_.push_back(url);
        return true;
    }

private:
    std::vector<std::string>& opened_;
};

}  // namespace quarrow::testing
