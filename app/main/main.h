#pragma once

namespace engine {
class Engine;
}

namespace app {

// Starts the application inside |engine|'s view. Returns 0 once start-up is under way.
int main(engine::Engine* engine);

}  // namespace app
