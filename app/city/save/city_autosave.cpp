/*
 * Writes the city to one file and reads it back, keeping at most one background job. Every save
 * and load starts with begin, which collects the running job and restarts the interval count, so
 * two writes of this object never overlap. Saves then ask refusal whether the file may be written.
 * load_latest sets the guard behind that answer when an unreadable file could not be moved, and
 * refusal drops it once the file is gone.
 */
#include "app/city/save/city_autosave.hpp"

#include <string_view>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "engine/core/user_data.hpp"

namespace quarrow {

namespace {

// Names tried for one moved-aside save before giving up.
constexpr int KEPT_NAMES = 100;

// The form with each "%s" replaced by the next of the texts.
std::string fill_message(std::string_view form, std::initializer_list<std::string_view> texts) {
    std::string out;
    auto next = texts.begin();
    for (size_t i = 0; i < form.size(); ++i) {
        // Inserted text is not scanned again, so a "%s" inside an error message stays as it is.
        // Once the texts run out, a further "%s" is copied literally.
        if (form[i] == '%' && i + 1 < form.size() && form[i + 1] == 's' && next != texts.end()) {
            out += *next++;
            ++i;
        } else {
            out += form[i];
        }
    }
    return out;
}

// "<stem>-unread-<seconds>.json" beside the save; the n-th name of the same
// second gets "-<n>" before the extension.
std::filesystem::path kept_path(const std::filesystem::path& save, long long seconds, int n) {
    // For city.json at second 5000 the first name is city-unread-5000.json and the second is
    // city-unread-5000-2.json.
    std::string name = save.stem().string() + "-unread-" + std::to_string(seconds);
    if (n > 1) name += "-" + std::to_string(n);
    return save.parent_path() / (name + ".json");
}

}  // namespace

CityAutosave::CityAutosave(engine::WorkerPool& pool)
    : move_file(engine::Files::rename), pool_(pool) {}

CityAutosave::~CityAutosave() { finish(); }

std::filesystem::path CityAutosave::path() { return engine::UserData::path(FILE_NAME); }

void CityAutosave::bind(City& city, CitySim* sim, Camera camera) {
    // Only the addresses are kept, so the city and the sim must outlive their use here.
    city_ = &city;
    sim_ = sim;
    camera_ = std::move(camera);
}

void CityAutosave::report(const engine::FileStatus& status) {
    if (!status.ok()) engine::Log::warning("City autosave failed: %s", status.error.c_str());
}

void CityAutosave::finish() {
    if (!job_) return;
    report(job_->finish());
    job_.reset();
}

void CityAutosave::begin() {
    finish();
    // Reset before the save is tried, so after a refused or failed one step waits a full interval
    // and does not try again on the next frame.
    since_save_ = 0.0;
}

std::string CityAutosave::refusal() {
    if (!guarding_) return {};
    const std::filesystem::path save = path();
    if (!engine::Files::exists(save)) {
        guarding_ = false;
        return {};
    }
    return "the unreadable save " + save.string() + " could not be moved aside and is not written over";
}

std::optional<SaveCamera> CityAutosave::camera_target() const {
    if (!camera_.target) return std::nullopt;
    return camera_.target();
}

engine::FileStatus CityAutosave::save_now() {
    begin();
    if (city_ == nullptr) return {UNBOUND_ERROR};
    engine::FileStatus status;
    if (std::string why = refusal(); !why.empty()) {
        status.error = std::move(why);
    } else {
        status = CitySave::save(path(), *city_, sim_, camera_target());
    }
    report(status);
    return status;
}

void CityAutosave::save_in_background() {
    begin();
    if (city_ == nullptr) return;
    if (std::string why = refusal(); !why.empty()) return report({std::move(why)});
    job_ = CitySave::save_in_background(path(), *city_, sim_, camera_target(), pool_);
}

bool CityAutosave::saving() const { return job_ && !job_->done(); }

void CityAutosave::step(double real_seconds) {
    // A job still running is left alone here, so this line does not hold up the frame; only a save
    // that falls due meanwhile waits for it.
    if (job_ && job_->done()) finish();
    since_save_ += real_seconds;
    if (since_save_ >= INTERVAL) save_in_background();
}

void CityAutosave::app_paused() { (void)save_now(); }

void CityAutosave::close_requested() { (void)save_now(); }

std::string CityAutosave::load_latest() {
    begin();
    if (city_ == nullptr) return {};
    const std::filesystem::path save = path();
    const CitySave::LoadResult loaded = CitySave::load_file(save, *city_, sim_);
    if (loaded.ok) {
        if (loaded.camera && camera_.restore) camera_.restore(*loaded.camera);
        return {};
    }
    if (loaded.missing) return {};

    // Unreadable: set it aside under a name no earlier failure has taken.
    const long long seconds = engine::Clock::unix_seconds();
    // Stands as the error if all 100 names are taken and no move is tried.
    engine::FileStatus moved{"no free name for the unreadable save"};
    std::filesystem::path kept;
    for (int n = 1; n <= KEPT_NAMES; ++n) {
        kept = kept_path(save, seconds, n);
        if (engine::Files::exists(kept)) continue;
        moved = move_file(save, kept);
        break;
    }
    if (moved.ok()) return fill_message(KEPT_MESSAGE, {loaded.error, kept.filename().string()});
    // From here on refusal blocks both kinds of save while the file exists.
    guarding_ = true;
    engine::Log::warning("City autosave: the unreadable save stays where it is: %s", moved.error.c_str());
    return fill_message(UNMOVED_MESSAGE, {loaded.error, save.filename().string()});
}

}  // namespace quarrow
