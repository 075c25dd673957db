#pragma once
#include <memory>

#include "engine/scene/environment.hpp"
#include "engine/scene/node.hpp"

namespace engine {

// Holds the environment of the scene; the first one in the tree counts.
class WorldEnvironment : public Node {
public:
    using Node::Node;
    explicit WorldEnvironment(std::shared_ptr<Environment> env) : env_(std::move(env)) {}

    const std::shared_ptr<Environment>& environment() const { return env_; }
    void set_environment(std::shared_ptr<Environment> env) { env_ = std::move(env); }

private:
    std::shared_ptr<Environment> env_;
};

}  // namespace engine
