#pragma once

#include <QCoroTask>
#include <QPointer>
#include <functional>
#include <vector>

#include "core/i18n/app_locale.h"
#include "engine/state/consumer_widget.h"

class QLabel;

namespace app {

class LanguageRow;
class ModalOverlay;

// The language sheet of the profile page: the seven choices with the current one checked. A tap
// applies the choice at once, then fetches newer language packs and closes the sheet.
class LanguageSheet : public engine::ConsumerWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr int kRadius = 16;
    static constexpr int kTitleSize = 16;

    // True when at least one newer pack was installed.
    using PackCheck = std::function<QCoro::Task<bool>()>;

    // |packCheck| defaults to I18nUpdateService::instance().checkAndUpdate().
    explicit LanguageSheet(engine::ProviderContainer& container, PackCheck packCheck = {},
                           QWidget* parent = nullptr);

    // Opens the sheet over |context| and returns at once.
    static LanguageSheet* open(QWidget* context, engine::ProviderContainer& container,
                               PackCheck packCheck = {});

    const std::vector<LanguageRow*>& rows() const { return rows_; }
    // Applies |choice|, checks the packs, then closes; completes when done.
    QCoro::Task<void> choose(AppLocale choice);

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTexts();
    void applyChoice(AppLocale current);

    PackCheck packCheck_;
    QLabel* title_ = nullptr;
    std::vector<LanguageRow*> rows_;
};

}  // namespace app
