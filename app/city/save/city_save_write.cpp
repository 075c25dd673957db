// The save writer: the sections made ready on the caller's thread, and the
// text put together in memory or streamed into the file by a worker.
#include <charconv>
#include <cmath>
#include <ctime>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/save/city_save.hpp"

namespace quarrow {
namespace {

using Json = CitySave::Json;

std::string& app_version_text() {
    static std::string version;
    return version;
}

// A text in JSON quotes. Plain printable ASCII goes as it is; anything else
// takes the JSON library's escaping (bytes that are no UTF-8 become U+FFFD).
template <typename Put>
void put_string(const std::string& s, Put& put) {
    bool plain = true;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') {
            plain = false;
            break;
        }
    }
    if (!plain) {
        put(Json(s).dump(-1, ' ', false, Json::error_handler_t::replace));
        return;
    }
    put("\"");
    put(s);
    put("\"");
}

// A value as compact JSON text, handed to `put` in pieces: keys in their
// order, whole numbers without a fraction, reals with 17 significant digits.
// A number that is not finite has no JSON form and goes as null; such values
// are refused before anything is written (first_unwritable).
template <typename Put>
void emit(const Json& v, Put& put) {
    char buf[32];
    switch (v.type()) {
    case Json::value_t::object: {
        put("{");
        bool first = true;
        for (const auto& [key, item] : v.items()) {
            if (!first) put(",");
            first = false;
            put_string(key, put);
            put(":");
            emit(item, put);
        }
        put("}");
        return;
    }
    case Json::value_t::array: {
        put("[");
        bool first = true;
        for (const Json& item : v) {
            if (!first) put(",");
            first = false;
            emit(item, put);
        }
        put("]");
        return;
    }
    case Json::value_t::number_integer: {
        const auto r = std::to_chars(buf, buf + sizeof buf, v.get_ref<const Json::number_integer_t&>());
        put(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
        return;
    }
    case Json::value_t::number_unsigned: {
        const auto r = std::to_chars(buf, buf + sizeof buf, v.get_ref<const Json::number_unsigned_t&>());
        put(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
        return;
    }
    case Json::value_t::number_float: {
        const double d = v.get_ref<const Json::number_float_t&>();
        if (!std::isfinite(d)) {
            put("null");
            return;
        }
        const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 17);
        put(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
        return;
    }
    case Json::value_t::string:
        put_string(v.get_ref<const std::string&>(), put);
        return;
    default:
        put(v.dump(-1, ' ', false, Json::error_handler_t::replace));
        return;
    }
}

// A column of whole numbers as one JSON list, formatted a block at a time.
template <typename Put>
void emit(const SaveLate::Column& column, Put& put) {
    std::visit(
        [&put](const auto& numbers) {
            std::string block = "[";
            char buf[24];
            for (size_t i = 0; i < numbers.size(); ++i) {
                if (i > 0) block += ',';
                const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(numbers[i]));
                block.append(buf, r.ptr);
                if (block.size() >= 4096) {
                    put(block);
                    block.clear();
                }
            }
            block += ']';
            put(block);
        },
        column);
}

template <typename Put>
void emit(const SaveLate& late, Put& put) {
    put("{");
    bool first = true;
    for (const SaveLate::Member& m : late.members()) {
        if (!first) put(",");
        first = false;
        put_string(m.key, put);
        put(":");
        std::visit(
            [&put](const auto& v) {
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::shared_ptr<const SaveLate>>) {
                    emit(*v, put);
                } else if constexpr (std::is_same_v<std::decay_t<decltype(v)>, SaveLate::Blob>) {
                    emit(v.pack(), put);
                } else {
                    emit(v, put);
                }
            },
            m.value);
    }
    put("}");
}

// Where the first number that is not finite stands in a value, as a JSON
// pointer ("/series/3"), or nothing when every number is finite.
std::optional<std::string> first_unwritable(const Json& v) {
    if (v.is_number_float()) {
        if (std::isfinite(v.get_ref<const Json::number_float_t&>())) return std::nullopt;
        return std::string();
    }
    if (v.is_object()) {
        for (const auto& [key, item] : v.items()) {
            if (auto at = first_unwritable(item)) return "/" + key + *at;
        }
    } else if (v.is_array()) {
        for (size_t i = 0; i < v.size(); ++i) {
            if (auto at = first_unwritable(v[i])) return "/" + std::to_string(i) + *at;
        }
    }
    return std::nullopt;
}

std::optional<std::string> first_unwritable(const SaveLate& late) {
    for (const SaveLate::Member& m : late.members()) {
        std::optional<std::string> at;
        if (const Json* value = std::get_if<Json>(&m.value)) {
            at = first_unwritable(*value);
        } else if (const auto* object = std::get_if<std::shared_ptr<const SaveLate>>(&m.value)) {
            at = first_unwritable(**object);
        }
        if (at) return "/" + m.key + *at;
    }
    return std::nullopt;
}

std::string unwritable(const std::string& section, const std::string& at) {
    return "The city was not saved: its \"" + section + "\" section holds a number that is not finite (at " +
           (at.empty() ? "/" : at) + ").";
}

// Why a prepared record cannot be written, or "": the record's own refusal,
// else a late section holding a number that is not finite.
std::string refusal(const CitySave::Prepared& p) {
    if (!p.error.empty()) return p.error;
    for (const auto& [name, out] : p.sections) {
        std::optional<std::string> at;
        if (const Json* value = std::get_if<Json>(&out)) {
            at = first_unwritable(*value);
        } else if (const SaveLate* late = std::get_if<SaveLate>(&out)) {
            at = first_unwritable(*late);
        }
        if (at) return unwritable(name, *at);
    }
    return {};
}

// The whole save, handed to `put` in pieces.
template <typename Put>
void emit_record(const CitySave::Prepared& p, Put& put) {
    put(R"({"format":)");
    put_string(std::string(CitySave::FORMAT), put);
    put(R"(,"version":)" + std::to_string(CitySave::VERSION) + R"(,"fixed_bits":)" +
        std::to_string(CitySave::FIXED_BITS) + R"(,"sections":{)");
    bool first = true;
    for (const auto& [name, out] : p.sections) {
        if (!first) put(",");
        first = false;
        put_string(name, put);
        put(":");
        std::visit(
            [&put](const auto& value) {
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
                    put(value);
                } else {
                    emit(value, put);
                }
            },
            out);
    }
    put("}}\n");
}

}  // namespace

void CitySave::set_app_version(std::string version) {
    app_version_text() = std::move(version);
}

const std::string& CitySave::app_version() {
    return app_version_text();
}

CitySave::Prepared CitySave::prepare(const City& city, CitySim* sim, std::optional<SaveCamera> camera,
                                     int64_t saved_unix) {
    if (saved_unix < 0) saved_unix = static_cast<int64_t>(std::time(nullptr));
    const double carry = sim ? sim->settle().carry : 0.0;
    const SaveWriteContext ctx{.city = city, .carry = carry, .camera = camera, .saved_unix = saved_unix};
    Prepared p;
    for (const SaveSections::Row* row : SaveSections::write_order()) {
        if (row->written && !row->written(ctx)) continue;
        SaveSections::Out out = row->held_step ? SaveSections::Out(city.held_sections.get(row->name))
                                               : row->write(ctx);
        if (const SaveLate* late = std::get_if<SaveLate>(&out); late && !row->late) out = late->to_json();
        if (const Json* value = std::get_if<Json>(&out); value && !row->late) {
            if (auto at = first_unwritable(*value)) {
                p.sections.clear();
                p.error = unwritable(std::string(row->name), *at);
                return p;
            }
            out = stringify(*value);
        }
        p.sections.emplace_back(std::string(row->name), std::move(out));
    }
    return p;
}

std::string CitySave::join(const Prepared& prepared) {
    if (!refusal(prepared).empty()) return {};
    std::string text;
    auto put = [&text](std::string_view piece) { text.append(piece); };
    emit_record(prepared, put);
    return text;
}

std::string CitySave::to_text(const City& city, CitySim* sim, std::optional<SaveCamera> camera,
                              int64_t saved_unix) {
    return join(prepare(city, sim, camera, saved_unix));
}

std::string CitySave::stringify(const Json& value) {
    std::string text;
    auto put = [&text](std::string_view piece) { text.append(piece); };
    emit(value, put);
    return text;
}

engine::FileStatus CitySave::write_file(const std::filesystem::path& path, std::string_view text) {
    return engine::Files::write_text_atomic(path, text);
}

engine::FileStatus CitySave::write_prepared(const std::filesystem::path& path, const Prepared& prepared) {
    if (std::string why = refusal(prepared); !why.empty()) return {std::move(why)};
    return engine::Files::write_atomic(path, [&prepared](engine::Files::Sink& sink) {
        auto put = [&sink](std::string_view piece) { sink.write(piece); };
        emit_record(prepared, put);
    });
}

engine::FileStatus CitySave::save(const std::filesystem::path& path, const City& city, CitySim* sim,
                                  std::optional<SaveCamera> camera) {
    const Prepared prepared = prepare(city, sim, camera);
    if (std::string why = refusal(prepared); !why.empty()) return {std::move(why)};
    return write_file(path, join(prepared));
}

std::unique_ptr<CitySave::SaveJob> CitySave::save_in_background(const std::filesystem::path& path,
                                                                 const City& city, CitySim* sim,
                                                                 std::optional<SaveCamera> camera,
                                                                 engine::WorkerPool& pool) {
    return std::make_unique<SaveJob>(path, prepare(city, sim, camera), pool);
}

CitySave::SaveJob::SaveJob(std::filesystem::path path, Prepared prepared, engine::WorkerPool& pool)
    : pool_(pool), path_(std::move(path)), prepared_(std::move(prepared)) {
    // The task reads only the job's own record and path, and writes only
    // result_, which the main thread reads after the task completed.
    // The record is dropped on the worker too: freeing a large city's
    // sections is no work for a frame.
    task_ = pool_.add("City save", [this] {
        result_ = write_prepared(path_, prepared_);
        prepared_ = Prepared{};
    });
}

CitySave::SaveJob::~SaveJob() {
    (void)finish();
}

bool CitySave::SaveJob::done() {
    if (finished_) return true;
    if (!pool_.is_done(task_)) return false;
    (void)finish();
    return true;
}

engine::FileStatus CitySave::SaveJob::finish() {
    if (!finished_) {
        pool_.wait(task_);
        error = result_;
        finished_ = true;
    }
    return error;
}

}  // namespace quarrow
