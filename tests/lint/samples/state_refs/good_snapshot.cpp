// A snapshot keeps the state alive across the render.
void Page::open() {
    const auto state = notifier.stateSnapshot();
    render(*state);
    shown_ = state->messages.last().id;
}
