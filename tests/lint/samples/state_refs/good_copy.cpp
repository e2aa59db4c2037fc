// A copy of the part that is needed does not dangle.
void Composer::showMentions() {
    const QList<Member> members = chat_->state().members;
    popup_->setCandidates(members);
    empty_ = members.isEmpty();
}
