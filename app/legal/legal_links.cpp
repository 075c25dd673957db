/*
 * Builds both legal addresses on base(), so the one development flag moves the two pages together.
 * The openers use the current platform, so one has to be installed first, as MainApp::open does.
 */
#include "app/legal/legal_links.hpp"

#include "app/build_info.hpp"
#include "engine/scene/ui/platform.hpp"

namespace quarrow {

bool LegalLinks::dev_build() { return BuildInfo::get().is_dev(); }

std::string LegalLinks::base(bool is_dev) { return std::string(LIVE_BASE) + (is_dev ? "/dev" : ""); }

std::string LegalLinks::privacy(bool is_dev) { return base(is_dev) + "/privacy"; }

std::string LegalLinks::terms(bool is_dev) { return base(is_dev) + "/terms"; }

bool LegalLinks::open_privacy(bool is_dev) { return engine::ui::Platform::current().open_url(privacy(is_dev)); }

bool LegalLinks::open_terms(bool is_dev) { return engine::ui::Platform::current().open_url(terms(is_dev)); }

}  // namespace quarrow
