// Each turn of the loop calls into this object while walking the state.
void Notifier::markAll() {
    for (const MessageModel& m : state().messages) _markRead(m.id);
}
