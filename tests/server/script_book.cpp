/*
 * Keeps scripts in the order they were added and uses up the first that matches, so an earlier
 * unlimited script hides later ones for the same requests.
 */
#include "script_book.h"

namespace testserver {

void ScriptBook::add(const QString& method, const QString& pathPattern, const Script& script) {
    if (script.times == 0) return;
    entries_.append(Entry{method.toUpper(), PathPattern(pathPattern), script});
}

std::optional<Script> ScriptBook::take(const QString& method, const QString& path) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->method != QLatin1String("*") && it->method != method.toUpper()) continue;
        if (!it->pattern.match(path)) continue;
        Script script = it->script;
        // With times 2, the first take leaves 1 and the second erases the entry; -1 is not counted
        // down.
        if (it->script.times > 0 && --it->script.times == 0) entries_.erase(it);
        return script;
    }
    return std::nullopt;
}

}  // namespace testserver
