#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace app {

// The seven language choices: follow the system, or one of the six supported languages.
class AppLocale {
public:
    enum Value { system, zh, en, ru, fr, it, de };

    constexpr AppLocale(Value value = system) : value_(value) {}  // NOLINT: implicit on purpose

    // The first choice whose code equals |code| exactly; system when none does.
    static AppLocale fromCode(QStringView code);
    // Every choice, in order.
    static const std::vector<AppLocale>& values();
    // The choices other than system, in order.
    static const std::vector<AppLocale>& selectable();
    // The UI locale of each selectable choice, in order.
    static QList<QLocale> supportedLocales();

    Value value() const { return value_; }
    bool isSystem() const { return value_ == system; }
    // "system", "zh", "en", "ru", "fr", "it" or "de".
    QString code() const;
    // The UI locale of the language; none for system.
    std::optional<QLocale> locale() const;
    // The language's own name; empty for system (screens show "settings.languageSystem").
    QString label() const;

    friend bool operator==(AppLocale, AppLocale) = default;

private:
    Value value_;
};

}  // namespace app
