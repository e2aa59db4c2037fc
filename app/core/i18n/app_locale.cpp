/*
 * Maps the language choices to their codes, names and Qt locales through one table whose row
 * number is the enum value. Lookups by value index the table, while fromCode() searches it by
 * text, so code() and fromCode() undo each other. The choice system has a row too, but no locale
 * of its own.
 */
#include "core/i18n/app_locale.h"

#include <array>

namespace app {

namespace {

struct Choice {
    AppLocale::Value value;
    const char* code;
    const char* label;  // UTF-8
    QLocale::Language language;
    QLocale::Territory territory;
};

// The rows have to stand in the order of AppLocale::Value: choiceOf() takes row 2 for en without
// looking at the row's value field.
constexpr std::array<Choice, 7> kChoices{{
    {AppLocale::system, "system", "", QLocale::AnyLanguage, QLocale::AnyTerritory},
    {AppLocale::zh, "zh", "中文", QLocale::Chinese, QLocale::China},
    {AppLocale::en, "en", "English", QLocale::English, QLocale::UnitedStates},
    {AppLocale::ru, "ru", "Русский", QLocale::Russian, QLocale::Russia},
    {AppLocale::fr, "fr", "Français", QLocale::French, QLocale::France},
    {AppLocale::it, "it", "Italiano", QLocale::Italian, QLocale::Italy},
    {AppLocale::de, "de", "Deutsch", QLocale::German, QLocale::Germany},
}};

const Choice& choiceOf(AppLocale::Value value) {
    return kChoices[static_cast<size_t>(value)];
}

}  // namespace

AppLocale AppLocale::fromCode(QStringView code) {
    for (const Choice& c : kChoices) {
        if (code == QLatin1String(c.code)) return AppLocale(c.value);
    }
    return AppLocale(system);
}

const std::vector<AppLocale>& AppLocale::values() {
    static const std::vector<AppLocale> all{system, zh, en, ru, fr, it, de};
    return all;
}

const std::vector<AppLocale>& AppLocale::selectable() {
    static const std::vector<AppLocale> languages{zh, en, ru, fr, it, de};
    return languages;
}

QList<QLocale> AppLocale::supportedLocales() {
    QList<QLocale> locales;
    // selectable() leaves out system, the one choice whose locale() is empty, so the dereference
    // finds a value.
    for (AppLocale choice : selectable()) locales.append(*choice.locale());
    return locales;
}

QString AppLocale::code() const {
    return QString::fromLatin1(choiceOf(value_).code);
}

std::optional<QLocale> AppLocale::locale() const {
    if (isSystem()) return std::nullopt;
    const Choice& c = choiceOf(value_);
    return QLocale(c.language, c.territory);
}

QString AppLocale::label() const {
    return QString::fromUtf8(choiceOf(value_).label);
}

}  // namespace app
