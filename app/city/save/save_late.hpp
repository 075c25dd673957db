#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarrow {

// A large section on its way to the save worker: an object whose members are
// JSON values, columns of whole numbers (each written as one JSON list, or
// packed as a blob of SaveChunks), or objects of the same kind, keys in the
// order added. Its columns are plain copies, cheap to make on the main
// thread; the packing and the text are done later, by the worker, straight
// into the file.
class SaveLate {
public:
    using Json = nlohmann::ordered_json;
    using Column = std::variant<std::vector<std::int64_t>, std::vector<std::int32_t>, std::vector<std::uint8_t>>;
    // A column packed as a blob of `type` ("u8" or "i32") when it is written.
    // `later`, when set, makes the column on the worker instead of `values`:
    // it may read only what it holds (immutable shared data).
    struct Blob {
        Column values;
        std::string type;
        std::function<Column()> later;
        Json pack() const;
    };
    using Value = std::variant<Json, Column, Blob, std::shared_ptr<const SaveLate>>;
    struct Member {
        std::string key;
        Value value;
    };

    void add(std::string key, Json value) { members_.push_back({std::move(key), std::move(value)}); }
    void add_column(std::string key, Column column) { members_.push_back({std::move(key), std::move(column)}); }
    void add_blob(std::string key, Column column, std::string type) {
        members_.push_back({std::move(key), Blob{std::move(column), std::move(type), {}}});
    }
    void add_blob_later(std::string key, std::function<Column()> later, std::string type) {
        members_.push_back({std::move(key), Blob{{}, std::move(type), std::move(later)}});
    }
    void add_object(std::string key, SaveLate object) {
        members_.push_back({std::move(key), std::make_shared<const SaveLate>(std::move(object))});
    }

    const std::vector<Member>& members() const { return members_; }
    // The same object as a JSON value (columns as lists of integers, blobs
    // packed).
    Json to_json() const;

private:
    std::vector<Member> members_;
};

}  // namespace quarrow
