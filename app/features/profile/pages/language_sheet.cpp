/*
 * Builds a bottom sheet of language rows and carries a tapped choice through setting it, checking
 * for newer packs and closing. A row's click starts choose(), which sets localeProvider; the watch
 * on that provider calls applyChoice() to move the mark, so the tap itself marks nothing. An
 * installed pack bumps i18nRevisionProvider, whose watch reloads the texts. open() puts the sheet
 * in a BottomAnchor inside a ModalOverlay, and both a tap above the sheet and closeRequested
 * finish that overlay as dismissed.
 */
#include "features/profile/pages/language_sheet.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/i18n/i18n_revision_notifier.h"
#include "core/i18n/locale_notifier.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_painter.h"
#include "core/update/i18n_update_service.h"
#include "features/profile/widgets/language_row.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

// Holds the sheet at the bottom of the covered area; a tap above it dismisses like the barrier.
class BottomAnchor : public QWidget {
public:
    static constexpr int kTallest = 10000;  // the overlay clamps it to the covered area

    BottomAnchor(QWidget* sheet, std::function<void()> onDismiss)
        : sheet_(sheet), onDismiss_(std::move(onDismiss)) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        // The stretch takes the spare height, which pushes the sheet to the bottom edge.
        column->addStretch(1);
        column->addWidget(sheet);
    }
    QSize sizeHint() const override { return {LanguageSheet::kWidth, kTallest}; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Geometry and event position are both in this widget's coordinates, so a release over the
        // sheet that bubbles up here is not taken as a dismissal.
        if (!sheet_->geometry().contains(event->position().toPoint()) && onDismiss_) onDismiss_();
    }
    // QWidget ignores a press by default; accepting it makes this widget the one that gets the
    // release.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    QWidget* sheet_;
    std::function<void()> onDismiss_;
};

}  // namespace

LanguageSheet::LanguageSheet(engine::ProviderContainer& container, PackCheck packCheck,
                             QWidget* parent)
    : engine::ConsumerWidget(parent, &container), packCheck_(std::move(packCheck)) {
    setObjectName(QStringLiteral("LanguageSheet"));
    if (!packCheck_) packCheck_ = [] { return I18nUpdateService::instance().checkAndUpdate(); };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(8);
    title_ = new PlainLabel(this);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setFont(AppTheme::font(kTitleSize, QFont::DemiBold));
    column->addWidget(title_);
    const std::vector<AppLocale>& choices = AppLocale::values();
    for (size_t i = 0; i < choices.size(); ++i) {
        auto* row = new LanguageRow(choices[i], this);
        // A divider under each row but the last: with seven choices, i = 6 gives 7 < 7, so no
        // line.
        row->setDivider(i + 1 < choices.size());
        const AppLocale choice = choices[i];
        connect(row, &LanguageRow::clicked, this, [this, choice] { choose(choice); });
        column->addWidget(row);
        rows_.push_back(row);
    }
    watch(i18nRevisionProvider, [this](const int&) { applyTexts(); });
    // watch() returns the present value, which marks the current row at once; the callback handles
    // later changes.
    applyChoice(watch(localeProvider, [this](const AppLocale& locale) { applyChoice(locale); }));
    applyTexts();
}

LanguageSheet* LanguageSheet::open(QWidget* context, engine::ProviderContainer& container,
                                   PackCheck packCheck) {
    auto* sheet = new LanguageSheet(container, std::move(packCheck));
    // The dismiss callback has to exist before the overlay it closes, so it shares a holder that
    // is filled in below. The QPointer inside turns null when the overlay is destroyed, which
    // makes a late dismiss do nothing.
    auto overlay = std::make_shared<QPointer<ModalOverlay>>();
    auto dismiss = [overlay] {
        if (*overlay) (*overlay)->finish(ModalOverlay::kDismissed);
    };
    auto* anchor = new BottomAnchor(sheet, dismiss);
    *overlay = new ModalOverlay(context, anchor, kWidth, true);
    connect(sheet, &LanguageSheet::closeRequested, *overlay, dismiss);
    ModalOverlay* shown = *overlay;
    shown->open();
    return sheet;
}

void LanguageSheet::applyTexts() {
    title_->setText(app::tr(QStringLiteral("settings.language")));
    for (LanguageRow* row : rows_) {
        row->setText(row->locale().isSystem() ? app::tr(QStringLiteral("settings.languageSystem"))
                                              : row->locale().label());
    }
}

void LanguageSheet::applyChoice(AppLocale current) {
    for (LanguageRow* row : rows_) row->setMarked(row->locale() == current);
}

QCoro::Task<void> LanguageSheet::choose(AppLocale choice) {
    QPointer<LanguageSheet> self(this);
    // Taken before the first suspension, so that later steps need no member of a sheet that may be
    // gone.
    engine::ProviderContainer& providers = container();
    co_await providers.read(localeProvider).set(choice);
    if (!self) co_return;
    // A copy in the coroutine keeps the callable alive if the sheet is destroyed while the check
    // runs.
    PackCheck check = packCheck_;
    const bool installed = co_await check();
    // Closed by hand meanwhile: the choice stays applied, nothing else happens.
    if (!self) co_return;
    if (installed) providers.read(i18nRevisionProvider).bump();
    emit self->closeRequested();
}

void LanguageSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    ThemePainter::fillRoundedRect(p, QRectF(rect()), kRadius, AppTheme::color(AppTheme::kSurface));
}

}  // namespace app
