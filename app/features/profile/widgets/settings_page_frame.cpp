/*
 * Builds the frame in the constructor as a vertical stack: app bar, 1 px divider, then the body
 * column. Afterwards only the title and the body's content change. Pages add widgets through
 * addContent(), which relies on a stretch staying last in the body, and the back button does
 * nothing itself but emit backTapped() for the owner to act on.
 */
#include "features/profile/widgets/settings_page_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "features/profile/widgets/sheet_icon_button.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {
constexpr int kBarPaddingH = 12;
}

SettingsPageFrame::SettingsPageFrame(QWidget* parent) : QWidget(parent) {
    // A plain child QWidget does not paint its palette's Window colour by default; the bar and the
    // divider below need the same switch.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppTheme::color(AppTheme::kPageBackground));
    setPalette(palette);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("settingsAppBar"));
    bar->setProperty(AppTheme::kRoleProperty, AppTheme::kRoleTopBar);
    bar->setFixedHeight(AppTheme::kTopBarHeight);
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, AppTheme::color(AppTheme::kSurface));
    bar->setPalette(barPalette);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(kBarPaddingH, 0, kBarPaddingH, 0);
    back_ =
        new SheetIconButton(SheetGlyph::chevronLeft, AppTheme::color(AppTheme::kTextPrimary), bar);
    back_->setObjectName(QStringLiteral("settingsBack"));
    connect(back_, &SheetIconButton::clicked, this, &SettingsPageFrame::backTapped);
    barLayout->addWidget(back_);
    title_ = new PlainLabel(bar);
    title_->setObjectName(QStringLiteral("settingsTitle"));
    title_->setProperty(AppTheme::kRoleProperty, AppTheme::kRoleTopBarTitle);
    title_->setFont(AppTheme::font(AppTheme::kTopBarTitleSize, QFont::DemiBold));
    title_->setAlignment(Qt::AlignCenter);
    // The title takes all the width the button and the spacing leave.
    barLayout->addWidget(title_, 1);
    barLayout->addSpacing(SheetIconButton::kSize);  // keeps the title centred
    outer->addWidget(bar);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, AppTheme::color(AppTheme::kDivider));
    divider->setPalette(dividerPalette);
    outer->addWidget(divider);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(kBodyMargin, kBodyMargin, kBodyMargin, kBodyMargin);
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("settingsBody"));
    // The column takes the width first, up to this limit, and the stretches beside it share the
    // rest. A 1000 px frame leaves 952 inside the margins: 640 for the column and 156 on each
    // side. At 600 px the column gets all 552.
    column->setMaximumWidth(kMaxBodyWidth);
    body_ = new QVBoxLayout(column);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    // Takes up the spare height below the content. It must remain the last item, since
    // addContent() counts on it.
    body_->addStretch(1);
    row->addStretch(0);
    row->addWidget(column, 1);
    row->addStretch(0);
    outer->addLayout(row, 1);
}

void SettingsPageFrame::setTitle(const QString& title) {
    title_->setText(title);
}

void SettingsPageFrame::addContent(QWidget* content) {
    // The column becomes the owner, so the content is deleted with the frame. It must not be null.
    content->setParent(body_->parentWidget());
    // Inserts just before the stretch: with two widgets and the stretch, count() is 3 and the new
    // one goes to index 2, after both.
    body_->insertWidget(body_->count() - 1, content);
}

QString SettingsPageFrame::title() const {
    return title_->text();
}

}  // namespace app
