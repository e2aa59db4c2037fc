// A part of a container's state is read after a call on a member widget.
void Panel::render() {
    const QList<Row>& rows = container_.readState(listProvider).rows;
    list_->setRows(rows);
    count_ = rows.size();
}
