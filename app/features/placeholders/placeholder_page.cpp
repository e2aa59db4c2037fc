/*
 * Builds a static page in its constructor: the screen's name with one grey line per argument below
 * it, centred both ways.
 */
#include "features/placeholders/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"

namespace app {

namespace {
constexpr int kNameSize = 18;
constexpr int kArgumentSize = 13;
constexpr int kSpacing = 8;
}  // namespace

PlaceholderPage::PlaceholderPage(QString screenName, QStringList arguments, QWidget* parent)
    : QWidget(parent), screenName_(std::move(screenName)), arguments_(std::move(arguments)) {
    // The screen name doubles as the object name, so the page can be found by it.
    setObjectName(screenName_);
    // A plain child widget does not fill its background by default; without this the palette
    // colour would not show.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppTheme::color(AppTheme::kPageBackground));
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(kSpacing);
    // This stretch and the one at the end share the spare height equally.
    layout->addStretch();
    auto* name = new QLabel(screenName_, this);
    name->setObjectName(QStringLiteral("placeholderName"));
    name->setFont(AppTheme::font(kNameSize, QFont::DemiBold));
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    for (const QString& argument : arguments_) {
        auto* line = new QLabel(argument, this);
        line->setFont(AppTheme::font(kArgumentSize));
        line->setStyleSheet(QStringLiteral("color: #666666;"));
        line->setAlignment(Qt::AlignCenter);
        layout->addWidget(line);
    }
    layout->addStretch();
}

}  // namespace app
