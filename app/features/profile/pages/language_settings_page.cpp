/*
 * Lists the app's locales as clickable rows and marks the current one. A click goes through choose
 * to the notifier behind localeProvider, and the mark moves when that provider reports the new
 * locale to applyChoice. Row texts hang on a separate watch of the i18n revision, so marks and
 * labels refresh independently.
 */
#include "features/profile/pages/language_settings_page.h"

#include <QPointer>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/i18n/i18n_revision_notifier.h"
#include "core/i18n/locale_notifier.h"
#include "features/profile/widgets/language_row.h"
#include "features/profile/widgets/settings_card.h"
#include "features/profile/widgets/settings_page_frame.h"

namespace app {

LanguageSettingsPage::LanguageSettingsPage(engine::ProviderContainer& container, QWidget* parent)
    : engine::ConsumerWidget(parent, &container) {
    setObjectName(QStringLiteral("LanguageSettingsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    frame_ = new SettingsPageFrame(this);
    connect(frame_, &SettingsPageFrame::backTapped, this, &LanguageSettingsPage::closeRequested);
    layout->addWidget(frame_);

    auto* card = new SettingsCard(frame_);
    const std::vector<AppLocale>& choices = AppLocale::values();
    for (size_t i = 0; i < choices.size(); ++i) {
        auto* row = new LanguageRow(choices[i], card);
        // The last row gets no divider: with three choices, i = 0 and 1 pass true and i = 2 passes
        // false.
        row->setDivider(i + 1 < choices.size());
        const AppLocale choice = choices[i];
        connect(row, &LanguageRow::clicked, this, [this, choice] { choose(choice); });
        card->rows()->addWidget(row);
        rows_.push_back(row);
    }
    frame_->addContent(card);

    watch(i18nRevisionProvider, [this](const int&) { applyTexts(); });
    // watch returns the current locale besides registering the callback, so the first mark is set
    // here and later ones by the callback.
    applyChoice(watch(localeProvider, [this](const AppLocale& locale) { applyChoice(locale); }));
    applyTexts();
}

void LanguageSettingsPage::applyTexts() {
    frame_->setTitle(app::tr(QStringLiteral("settings.language")));
    for (LanguageRow* row : rows_) {
        row->setText(row->locale().isSystem() ? app::tr(QStringLiteral("settings.languageSystem"))
                                              : row->locale().label());
    }
}

void LanguageSettingsPage::applyChoice(AppLocale current) {
    // Visiting all rows clears the old mark in the same pass that sets the new one.
    for (LanguageRow* row : rows_) row->setMarked(row->locale() == current);
}

QCoro::Task<void> LanguageSettingsPage::choose(AppLocale locale) {
    // The notifier outlives the page; the page only follows its state.
    LocaleNotifier& notifier = read(localeProvider);
    co_await notifier.set(locale);
}

}  // namespace app
