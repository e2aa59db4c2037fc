#pragma once

#include <QCoroTask>
#include <vector>

#include "core/i18n/app_locale.h"
#include "engine/state/consumer_widget.h"

namespace app {

class LanguageRow;
class SettingsPageFrame;

// The language choice of the profile sheet: the seven choices, the current one checked. A tap
// applies the choice and the page stays open.
class LanguageSettingsPage : public engine::ConsumerWidget {
    Q_OBJECT
public:
    explicit LanguageSettingsPage(engine::ProviderContainer& container, QWidget* parent = nullptr);

    // One row per AppLocale value, in order.
    const std::vector<LanguageRow*>& rows() const { return rows_; }
    SettingsPageFrame* frame() const { return frame_; }

signals:
    void closeRequested();

private:
    void applyTexts();
    void applyChoice(AppLocale current);
    QCoro::Task<void> choose(AppLocale locale);

    SettingsPageFrame* frame_;
    std::vector<LanguageRow*> rows_;
};

}  // namespace app
