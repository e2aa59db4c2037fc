/*
 * Builds the update dialog and shows it as a modal card over a window. UpdateDownloadManager holds
 * the download state: the buttons call it, and its changed() signal leads to refresh(), which sets
 * the view from a new UpdateDialogModel and fits the card to its content. Shortly after opening,
 * the dialog may also install a package that is already downloaded. showUpdateDialog allows one
 * dialog at a time and waits for its result; if the dialog closed because the download was
 * complete, noticeInstallFailure goes on watching the manager.
 */
#include "core/update/widgets/update_dialog.h"

#include <QCoroFuture>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_painter.h"
#include "core/update/update_download_manager.h"
#include "core/update/widgets/update_icon.h"
#include "core/update/widgets/update_notice.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

// The bar takes whole numbers, so the fraction is scaled: a progress of 0.4256 becomes step 426 of
// 1000.
constexpr int kProgressSteps = 1000;
// The dialog on screen now; a second request while it is open opens none.
QPointer<UpdateDialog> openDialog;

// Plain text format shows markup characters in a version name or an error text as they are.
QLabel* label(const QString& text, int size, QRgb color, QWidget* parent,
              QFont::Weight weight = QFont::Normal) {
    auto* l = new PlainLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setWordWrap(true);
    l->setFont(AppTheme::font(size, weight));
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, AppTheme::color(color));
    l->setPalette(palette);
    return l;
}

QPushButton* textButton(const QString& name, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setProperty(AppTheme::kRoleProperty, QLatin1String(AppTheme::kRoleTextButton));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A section whose first |gap| pixels stay empty, so that hiding it removes its gap too.
QVBoxLayout* section(QWidget* part, int gap) {
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(0, gap, 0, 0);
    column->setSpacing(0);
    return column;
}

// Version name 2.1.0 gives "v2.1.0" alone when there is no size text; otherwise both go into the
// translated pattern.
QString versionLine(const AppVersionInfo& info) {
    const QString version = QStringLiteral("v") + info.versionName;
    const QString size = info.sizeText();
    if (size.isEmpty()) return version;
    return app::tr(QStringLiteral("update.versionWithSize"), {version, size});
}

// Once the dialog closed itself after the download: the installation's failure, when it comes,
// is shown over |context|'s window, since no dialog is left to show it.
void noticeInstallFailure(QWidget* context, UpdateDownloadManager& manager, int versionCode) {
    QPointer<QWidget> target(context);
    // The handler has to disconnect itself, but its connection exists only once connect() has
    // returned. The shared holder lets it be filled in afterwards.
    auto connection = std::make_shared<QMetaObject::Connection>();
    // Runs on each change until the outcome is known: either this version is neither installing
    // nor downloaded any more, or the manager has moved on to another version. It then stops
    // listening, and shows a notice only if this version left an error and the window still
    // exists.
    auto check = [&manager, target, versionCode, connection] {
        const bool same = manager.info() && manager.info()->versionCode == versionCode;
        if (same && (manager.installing() || manager.downloaded())) return;  // still installing
        QObject::disconnect(*connection);
        if (same && manager.error() && target) {
            UpdateNotice::show(target, app::tr(QStringLiteral("update.installFailedNotice"),
                                               {*manager.error()}));
        }
    };
    *connection = QObject::connect(&manager, &UpdateDownloadManager::changed, context, check);
    // The installation may have failed before the connection was made, so the state is looked at
    // once right away. This comes after the connection is stored, because the check may already
    // disconnect it.
    check();
}

}  // namespace

// Creates all parts once; from then on refresh() only shows, hides and relabels them. The dialog
// starts no download by itself.
UpdateDialog::UpdateDialog(AppVersionInfo info, UpdateDownloadManager& manager, QWidget* parent)
    : QWidget(parent), info_(std::move(info)), manager_(manager) {
    setObjectName(QStringLiteral("updateDialog"));
    // Kept as a replaceable function, so the browser is not tied to the click handler.
    openLink_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(kIconGap);
    titleRow->addWidget(new UpdateIcon(AppTheme::color(AppTheme::kPrimary), this));
    QLabel* title = label(app::tr(QStringLiteral("update.foundNewVersion")), kTitleSize,
                          AppTheme::kTextPrimary, this, QFont::DemiBold);
    title->setObjectName(QStringLiteral("updateTitle"));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    column->addSpacing(kTitleContentGap);

    QLabel* version =
        label(versionLine(info_), kVersionSize, AppTheme::kTextPrimary, this, QFont::DemiBold);
    version->setObjectName(QStringLiteral("updateVersion"));
    column->addWidget(version);

    if (!info_.releaseNotes.isEmpty()) {
        column->addSpacing(kNotesGap);
        column->addWidget(label(app::tr(QStringLiteral("update.releaseNotesLabel")),
                                kNotesLabelSize, AppTheme::kTextTertiary, this));
        column->addSpacing(kNotesLabelGap);
        // Rich text only for the line height; the notes are escaped so that they show as sent.
        auto* notes = new PlainLabel;
        notes->setObjectName(QStringLiteral("updateNotes"));
        notes->setTextFormat(Qt::RichText);
        // The notes are escaped before the line breaks are inserted, or the <br> tags would show
        // as text. They are also the last argument filled in, so a "%1" inside them stays as it
        // is. The line height is whole pixels: a factor of 1.6 on a 13 pixel font is 20.8, giving
        // 21.
        notes->setText(
            QStringLiteral("<div style=\"line-height:%1px;\">%2</div>")
                .arg(qRound(kNotesLineHeight * AppTheme::scaledPixelSize(kNotesSize)))
                .arg(info_.releaseNotes.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
        notes->setWordWrap(true);
        notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        notes->setFont(AppTheme::font(kNotesSize));
        notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QPalette palette = notes->palette();
        palette.setColor(QPalette::WindowText, AppTheme::color(AppTheme::kTextBody));
        notes->setPalette(palette);
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("updateNotesArea"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        // The scroll area takes ownership of the label, which was created without a parent.
        // setWidget also switches on the label's background filling, so it must be switched off
        // after this call for the card's own surface to show through.
        scroll->setWidget(notes);
        scroll->viewport()->setAutoFillBackground(false);
        notes->setAutoFillBackground(false);
        scroll->setMaximumHeight(kNotesMaxHeight);
        // A scroll area does not follow the height of its text by itself. Were the maximum 200,
        // notes 90 high would get 90, and notes 500 high would get 200 and scroll.
        scroll->setFixedHeight(qMin(kNotesMaxHeight, notes->heightForWidth(kContentWidth)));
        column->addWidget(scroll);
    }

    progressPart_ = new QWidget(this);
    QVBoxLayout* progressColumn = section(progressPart_, kProgressGap);
    progressBar_ = new QProgressBar(progressPart_);
    progressBar_->setObjectName(QStringLiteral("updateProgress"));
    progressBar_->setTextVisible(false);
    progressBar_->setFixedHeight(kProgressHeight);
    progressBar_->setStyleSheet(
        QStringLiteral("QProgressBar{background:%1;border:none;border-radius:3px;}"
                       "QProgressBar::chunk{background:%2;border-radius:3px;}")
            .arg(AppTheme::color(AppTheme::kDivider).name(),
                 AppTheme::color(AppTheme::kPrimary).name()));
    progressColumn->addWidget(progressBar_);
    progressColumn->addSpacing(kProgressTextGap);
    progressLabel_ = label(QString(), kStatusSize, AppTheme::kTextTertiary, progressPart_);
    progressLabel_->setObjectName(QStringLiteral("updateProgressText"));
    progressColumn->addWidget(progressLabel_);
    column->addWidget(progressPart_);

    installingPart_ = new QWidget(this);
    QVBoxLayout* installingColumn = section(installingPart_, kProgressGap);
    auto* installingRow = new QHBoxLayout;
    installingRow->setContentsMargins(0, 0, 0, 0);
    installingRow->setSpacing(kIconGap);
    spinner_ = new BusySpinner(kSpinnerSize, AppTheme::color(AppTheme::kPrimary), kSpinnerStepMs,
                               kSpinnerStepDegrees, installingPart_);
    installingRow->addWidget(spinner_);
    installingLabel_ = label(app::tr(QStringLiteral("update.installing")), kStatusSize,
                             AppTheme::kTextTertiary, installingPart_);
    installingLabel_->setObjectName(QStringLiteral("updateInstalling"));
    installingRow->addWidget(installingLabel_, 1);
    installingColumn->addLayout(installingRow);
    column->addWidget(installingPart_);

    errorPart_ = new QWidget(this);
    QVBoxLayout* errorColumn = section(errorPart_, kErrorGap);
    errorLabel_ = label(QString(), kStatusSize, AppTheme::kError, errorPart_);
    errorLabel_->setObjectName(QStringLiteral("updateError"));
    errorColumn->addWidget(errorLabel_);
    column->addWidget(errorPart_);

    column->addSpacing(kActionsGap);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(kActionSpacing);
    actions->addStretch(1);
    manualButton_ = textButton(QStringLiteral("updateManualDownload"), this);
    manualButton_->setText(app::tr(QStringLiteral("update.manualDownload")));
    cancelButton_ = textButton(QStringLiteral("updateCancel"), this);
    cancelButton_->setText(app::tr(QStringLiteral("common.cancel")));
    laterButton_ = textButton(QStringLiteral("updateLater"), this);
    laterButton_->setText(app::tr(QStringLiteral("update.later")));
    mainButton_ = new QPushButton(this);
    mainButton_->setObjectName(QStringLiteral("updateMain"));
    mainButton_->setCursor(Qt::PointingHandCursor);
    for (QPushButton* button : {manualButton_, cancelButton_, laterButton_, mainButton_})
        actions->addWidget(button);
    column->addLayout(actions);

    connect(manualButton_, &QPushButton::clicked, this, &UpdateDialog::_openDownloadInBrowser);
    // Cancelling ends the download, not the dialog; the manager's changed() then brings back the
    // idle view.
    connect(cancelButton_, &QPushButton::clicked, this, [this] { manager_.cancel(); });
    // Only asks to be closed. showUpdateDialog connects this signal to the overlay, which does the
    // closing.
    connect(laterButton_, &QPushButton::clicked, this,
            [this] { emit closeRequested(kClosedLater); });
    connect(mainButton_, &QPushButton::clicked, this, &UpdateDialog::onMainClicked);

    // The width must be set before refresh(), since fitToContent() works out the height for the
    // current width.
    resize(kWidth, height());
    refresh();
    // Connected after the first refresh(), and only a change can request closing. A package that
    // was already downloaded when the dialog opened therefore does not close it at once.
    connect(&manager_, &UpdateDownloadManager::changed, this, &UpdateDialog::_onDownloadChanged);
    // The timer belongs to the dialog, so it does nothing if the dialog is gone first.
    QTimer::singleShot(kAutoInstallDelay, this, &UpdateDialog::autoInstall);
}

// Connections to the manager end with the dialog.
UpdateDialog::~UpdateDialog() = default;

// Built anew on each call, so callers see the manager's state of that moment.
UpdateDialogModel UpdateDialog::model() const {
    return UpdateDialogModel::of(manager_, info_);
}

// Reads the state when the timer fires rather than when the dialog was built, because the download
// may have changed in between. The time of the last install is part of the decision, together with
// kAutoInstallGap.
void UpdateDialog::autoInstall() {
    const UpdateDialogModel current = model();
    if (shouldAutoInstall(current.downloaded, manager_.lastInstallAt(),
                          QDateTime::currentDateTime(), kAutoInstallGap)) {
        manager_.install(info_);
    }
}

// A forced update keeps its dialog open after the download, so installation progress and errors
// appear in it. An optional one closes, and later errors reach the user through
// noticeInstallFailure.
void UpdateDialog::_onDownloadChanged() {
    refresh();
    if (model().downloaded && !info_.forceUpdate) emit closeRequested(kClosedDownloaded);
}

// The browser gets the link only if it passes the manager's rule for package addresses; otherwise
// the click does nothing.
void UpdateDialog::_openDownloadInBrowser() {
    const QUrl url(info_.downloadUrl);
    if (!manager_.acceptsPackageUrl(url)) return;
    if (openLink_) openLink_(url);
}

// Asks for the action at the time of the click, from the same model that refresh() uses for the
// button's text and enabled state.
void UpdateDialog::onMainClicked() {
    switch (model().mainAction()) {
        case UpdateDialogModel::MainAction::start:
            // The returned task is dropped on purpose: a QCoro task runs on without its handle,
            // and the dialog learns of progress through changed().
            manager_.start(info_);
            break;
        case UpdateDialogModel::MainAction::install:
            manager_.install(info_);
            break;
        case UpdateDialogModel::MainAction::none:
            break;
    }
}

// Sets each part from one snapshot of the model, so the sections and buttons cannot show different
// moments. It can be called any number of times.
void UpdateDialog::refresh() {
    const UpdateDialogModel current = model();
    progressPart_->setVisible(current.downloading);
    if (current.downloading) {
        if (current.indeterminate()) {
            // In Qt a range from 0 to 0 turns the bar into a busy indicator. The other branch sets
            // the full range again, for when progress becomes known later.
            progressBar_->setRange(0, 0);
            progressLabel_->setText(app::tr(QStringLiteral("update.downloadingEllipsis")));
        } else {
            progressBar_->setRange(0, kProgressSteps);
            progressBar_->setValue(qRound(current.progress * kProgressSteps));
            progressLabel_->setText(
                app::tr(QStringLiteral("update.downloadingPercent"), {current.percent()}));
        }
    }
    // Goes by downloaded, not by the manager's installing flag, so the section is there as soon as
    // the package is complete.
    installingPart_->setVisible(current.downloaded);
    errorPart_->setVisible(current.error.has_value());
    errorLabel_->setText(current.error.value_or(QString()));

    manualButton_->setVisible(current.showsManualDownload());
    cancelButton_->setVisible(current.showsCancel());
    laterButton_->setVisible(current.showsLater(info_.forceUpdate));
    mainButton_->setText(app::tr(current.mainTextKey()));
    mainButton_->setEnabled(current.mainAction() != UpdateDialogModel::MainAction::none);
    // Comes last because hidden sections and new texts change the height the card needs.
    fitToContent();
}

void UpdateDialog::fitToContent() {
    // Applies pending visibility and text changes now; otherwise the height would be measured for
    // the previous content.
    layout()->activate();
    const int w = width();
    // Wrapped labels get taller as they get narrower, so the height is asked for the actual width
    // where the layout supports that.
    int h = hasHeightForWidth() ? heightForWidth(w) : sizeHint().height();
    // Without a parent the dialog simply takes its height. In an overlay the height is also
    // limited: 600 pixels with an inset of 24 allow 600 - 48 = 552, and a very small overlay still
    // leaves 1.
    QWidget* overlay = parentWidget();
    if (!overlay) {
        resize(w, h);
        return;
    }
    // Centred on the overlay the way it lays its card, now that the content changed height.
    h = qMax(1, qMin(h, overlay->height() - 2 * ModalOverlay::kInsetVertical));
    QRect box(0, 0, w, h);
    box.moveCenter(overlay->rect().center());
    setGeometry(box);
}

// Only the rounded shape is filled, so whatever lies behind the card shows at its corners.
void UpdateDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    ThemePainter::fillRoundedRect(p, QRectF(rect()), kRadius, AppTheme::color(AppTheme::kSurface));
}

QCoro::Task<void> showUpdateDialog(QWidget* context, AppVersionInfo info) {
    co_await showUpdateDialog(context, std::move(info), UpdateDownloadManager::instance());
}

QCoro::Task<void> showUpdateDialog(QWidget* context, AppVersionInfo info,
                                   UpdateDownloadManager& manager) {
    // A second request returns at once and does not wait for the dialog already open.
    if (openDialog || !context) co_return;
    // Both values are read before |info| is moved into the dialog.
    const int versionCode = info.versionCode;
    const bool dismissible = !info.forceUpdate;
    auto* dialog = new UpdateDialog(std::move(info), manager);
    // The guarded pointer becomes null when the dialog is destroyed, which lets the next request
    // open one.
    openDialog = dialog;
    QPointer<ModalOverlay> overlay =
        new ModalOverlay(context, dialog, UpdateDialog::kWidth, dismissible);
    // The dialog can ask to close more than once, for example on each change after the download is
    // complete; only the first request finishes the overlay. With the overlay as the receiver, the
    // connection ends with it, and the plain pointer in the handler is not used afterwards.
    QObject::connect(dialog, &UpdateDialog::closeRequested, overlay,
                     [o = overlay.data()](int result) {
                         if (!o->isFinished()) o->finish(result);
                     });
    overlay->open();
    // The dialog was built without a parent, so its first fit could not take the overlay's size
    // into account. It is fitted again now that the overlay is open.
    dialog->fitToContent();
    QFuture<int> finished = overlay->result();
    // The context may be destroyed during the wait, so it is checked through a guarded pointer
    // afterwards. Nothing below touches the dialog or the overlay.
    QPointer<QWidget> target(context);
    const int result = co_await finished;
    if (result == UpdateDialog::kClosedDownloaded && target)
        noticeInstallFailure(target, manager, versionCode);
}

}  // namespace app
