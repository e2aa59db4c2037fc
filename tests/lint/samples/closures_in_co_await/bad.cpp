// Known-bad forms: each marked line must be reported, and only those.
QCoro::Task<void> Sample::run() {
    co_await later([picked] { use(picked); });  // lint: expected
    co_await later([picked](std::function<void(int)> done) { done(picked); });  // lint: expected
    co_await later([picked]() noexcept { use(picked); });  // lint: expected
    co_await later([picked]() noexcept(true) { use(picked); });  // lint: expected
    co_await later([picked]() -> const Item& { return picked; });  // lint: expected
    co_await later([picked]() mutable -> decltype(auto) { return picked; });  // lint: expected
    co_await later([picked]<typename T>(T value) { use(picked, value); });  // lint: expected
    co_await later([first = items[0], &rest] { use(first, rest); });  // lint: expected
    const bool ok = check([name] { return name.isEmpty(); }) && co_await confirm();  // lint: expected
    co_await later([=] { use(picked); });  // lint: expected
    co_await later([this, self = shared_from_this()] { use(self); });  // lint: expected
    co_await later(
        [picked](int a,  // lint: expected
                 int b) { use(picked, a, b); });
}
