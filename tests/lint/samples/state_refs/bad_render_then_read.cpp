// A reference to the state is read after a render that can replace the state.
void Page::open() {
    const ChatState& state = notifier.state();
    render(state);
    shown_ = state.messages.last().id;
}
