// Known-good forms: nothing here may be reported.
QCoro::Task<void> Sample::run() {
    // The closure in a statement of its own, and the task awaited by name.
    std::function<void()> capture = [picked] { use(picked); };
    QCoro::Task<bool> picking = runPicker(std::move(capture));
    const bool chosen = co_await std::move(picking);
    // Closures that capture only this or by reference hold nothing to destroy.
    co_await later([this] { update(); });
    co_await later([&picked]() noexcept -> const Item& { return picked; });
    co_await later([&] { use(picked); });
    // Subscripts and attributes are not lambdas.
    const int first = co_await load(items[0]) + values[index][1];
    [[maybe_unused]] const auto second = co_await load(items[1]);
    // A lambda before the statement that awaits.
    auto done = [picked] { use(picked); };
    co_await later(done);
    // A by-value closure in a statement with no co_await, after one that has it.
    co_await later();
    apply([picked] { use(picked); });
    // Words that only look like a co_await.
    "co_await later([picked] {})";
    apply([picked] { use(picked); });  // co_await later
}
