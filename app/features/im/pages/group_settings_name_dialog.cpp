#include "features/im/pages/group_settings_name_dialog.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_painter.h"
#include "shared/widgets/dialog_button.h"
#include "shared/widgets/modal_overlay.h"

namespace app {

namespace {

constexpr int kPadding = 24;
constexpr int kResultSaved = 1;
constexpr QRgb kCancelColor = 0xFF666666;

QWidget* rule(bool horizontal, QWidget* parent) {
    auto* l = new QWidget(parent);
    l->setAttribute(Qt::WA_StyledBackground);
    l->setStyleSheet(
        QStringLiteral("background:%1;").arg(QColor::fromRgba(AppTheme::kDivider).name()));
    if (horizontal)
        l->setFixedHeight(1);
    else
        l->setFixedWidth(1);
    return l;
}

}  // namespace

GroupSettingsNameDialog::GroupSettingsNameDialog(const QString& currentName, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("groupNameDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, kPadding, 0, 0);
    column->setSpacing(0);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(kPadding, 0, kPadding, kPadding);
    texts->setSpacing(16);
    auto* title = new QLabel(app::tr(QStringLiteral("im.editGroupName")), this);
    title->setAlignment(Qt::AlignHCenter);
    title->setFont(AppTheme::font(16, QFont::DemiBold));
    texts->addWidget(title);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("groupNameInput"));
    field_->setMaxLength(kMaxLength);
    field_->setText(currentName);
    field_->setPlaceholderText(app::tr(QStringLiteral("im.groupNameInputHint")));
    field_->setMinimumHeight(AppTheme::kFieldMinHeight);
    texts->addWidget(field_);
    column->addLayout(texts);
    column->addWidget(rule(true, this));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    cancel_ = new DialogButton(app::tr(QStringLiteral("common.cancel")),
                               QColor::fromRgba(kCancelColor), false, this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    cancel_->setRoundedCorners(ThemePainter::BottomLeft, kRadius);
    save_ = new DialogButton(app::tr(QStringLiteral("common.save")),
                             QColor::fromRgba(AppTheme::kPrimary), true, this);
    save_->setObjectName(QStringLiteral("saveButton"));
    save_->setRoundedCorners(ThemePainter::BottomRight, kRadius);
    row->addWidget(cancel_, 1);
    row->addWidget(rule(false, this));
    row->addWidget(save_, 1);
    column->addLayout(row);

    connect(cancel_, &QAbstractButton::clicked, this, &GroupSettingsNameDialog::cancelled);
    connect(save_, &QAbstractButton::clicked, this, &GroupSettingsNameDialog::trySave);
    connect(field_, &QLineEdit::returnPressed, this, &GroupSettingsNameDialog::trySave);
}

void GroupSettingsNameDialog::trySave() {
    const QString name = field_->text().trimmed();
    if (name.isEmpty()) return;
    emit saved(name);
}

void GroupSettingsNameDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    ThemePainter::fillRoundedRect(p, QRectF(rect()), kRadius, AppTheme::color(AppTheme::kSurface));
}

QCoro::Task<std::optional<QString>> GroupSettingsNameDialog::ask(QWidget* context,
                                                                 QString currentName) {
    auto* dialog = new GroupSettingsNameDialog(currentName);
    QPointer<ModalOverlay> overlay = new ModalOverlay(context, dialog, kWidth, true);
    auto chosen = std::make_shared<QString>();
    connect(dialog, &GroupSettingsNameDialog::saved, overlay,
            [o = overlay.data(), chosen](const QString& name) {
                *chosen = name;
                o->finish(kResultSaved);
            });
    connect(dialog, &GroupSettingsNameDialog::cancelled, overlay,
            [o = overlay.data()] { o->finish(0); });
    overlay->open();
    dialog->field()->setFocus();
    dialog->field()->selectAll();
    QFuture<int> finished = overlay->result();
    const int result = co_await finished;
    if (result != kResultSaved) co_return std::nullopt;
    std::optional<QString> out = *chosen;
    co_return out;
}

}  // namespace app
