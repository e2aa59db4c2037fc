#pragma once

#include "path_pattern.h"
#include "script.h"

#include <QList>

namespace testserver {

// The scripts a test has set, checked in the order they were added.
class ScriptBook {
public:
    // method "*" matches any method.
    void add(const QString& method, const QString& pathPattern, const Script& script);
    void clear() { entries_.clear(); }
    // The first script matching the request, with one use taken from it.
    std::optional<Script> take(const QString& method, const QString& path);

private:
    struct Entry {
        QString method;
        PathPattern pattern;
        Script script;
    };
    QList<Entry> entries_;
};

}  // namespace testserver
