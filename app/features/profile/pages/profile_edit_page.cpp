/*
 * Builds the profile form and runs its two jobs, saving the name and phone and replacing the
 * avatar. Both go through the auth notifier as coroutines: a flag is set and a spinner shown, the
 * reply is awaited, then the flag is cleared and a snack tells the result. Each coroutine holds a
 * QPointer to the page and stops if the page was destroyed during the wait. The avatar follows the
 * auth state through a watch, while the text fields are filled once.
 */
#include "features/profile/pages/profile_edit_page.h"

#include <QCoroFuture>
#include <QFileDialog>
#include <QFileInfo>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "core/i18n/i18n.h"
#include "core/network/multipart_form.h"
#include "core/theme/app_theme.h"
#include "features/auth/providers/auth_notifier.h"
#include "features/profile/pages/page_back.h"
#include "features/profile/pages/profile_page_rules.h"
#include "features/profile/pages/profile_sheet_rules.h"
#include "features/profile/widgets/profile_snack.h"
#include "features/profile/widgets/read_only_field.h"
#include "features/profile/widgets/settings_page_frame.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr int kFieldSpacing = 14;
constexpr int kErrorSize = 12;
constexpr int kSpinnerStepMs = 80;
constexpr int kSpinnerStepDegrees = 30;

QString orDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// The system's file-open dialog, opened without blocking the event loop.
QCoro::Task<std::optional<QString>> pickImageFile(QWidget* parent) {
    auto* dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"));
    // Shared by the two handlers below, since either may be the one to answer and both outlive
    // this block's raw use of the dialog.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    QFuture<std::optional<QString>> answer = promise->future();
    promise->start();
    // Cancelling can still leave a selection in the dialog, so the result code is checked as well
    // as the list.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, promise](int result) {
        const QStringList files = dialog->selectedFiles();
        promise->addResult(result == QDialog::Accepted && !files.isEmpty()
                               ? std::optional<QString>(files.first())
                               : std::nullopt);
        promise->finish();
    });
    // Covers a dialog destroyed without finishing, for instance together with its parent;
    // otherwise the awaiting coroutine would never resume. After a normal close the promise is
    // already finished and must not be answered twice.
    QObject::connect(dialog, &QObject::destroyed, [promise] {
        if (!promise->future().isFinished()) {
            promise->addResult(std::optional<QString>());
            promise->finish();
        }
    });
    dialog->open();
    co_return co_await answer;
}

// The blue disc in its white ring, with the camera unless a spinner takes its place.
QPixmap badgePixmap(int size, int ring, QRgb color, bool camera) {
    // Twice the pixels at a device pixel ratio of 2: a size of 32 gives a 64 by 64 bitmap that is
    // still drawn and laid out as 32 by 32, sharp on dense screens.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(0, 0, size, size));
    p.setBrush(QColor(color));
    // With size 32 and ring 2 the coloured disc is 28 across and leaves a white rim 2 wide.
    p.drawEllipse(QRectF(ring, ring, size - 2 * ring, size - 2 * ring));
    if (!camera) return pixmap;
    // A small camera: body, lens and the raised top.
    const qreal c = size / 2.0;
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(c - 8, c - 5, 16, 11), 2, 2);
    // For size 32 the centre is 16: the body spans 11 to 22 vertically and this piece 8.5 to 11.5,
    // so they overlap by 0.5 and show no seam.
    p.drawRect(QRectF(c - 3, c - 7.5, 6, 3));
    p.setBrush(QColor(color));
    p.drawEllipse(QPointF(c, c + 0.5), 3.2, 3.2);
    return pixmap;
}

}  // namespace

ProfileEditPage::ProfileEditPage(engine::ProviderContainer& container, FilePicker picker,
                                 QWidget* parent)
    : engine::ConsumerWidget(parent, &container), picker_(std::move(picker)) {
    setObjectName(QStringLiteral("ProfileEditPage"));
    // An empty function falls back to the system dialog, so picker_ is always callable afterwards.
    if (!picker_) picker_ = pickImageFile;
    const std::optional<UserModel> user = container.readState(authProvider).user;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Taller than the smallest window: the page scrolls as a whole rather than squeeze its rows
    // over one another.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    frame_ = new SettingsPageFrame(scroll);
    frame_->setTitle(app::tr(QStringLiteral("profile.editTitle")));
    connect(frame_, &SettingsPageFrame::backTapped, this, [this] { close(); });
    bindEscapeToBack(this, [this] { close(); });
    scroll->setWidget(frame_);
    layout->addWidget(scroll);

    auto* content = new QWidget(frame_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(kFieldSpacing);

    auto* avatarBox = new QWidget(content);
    avatarBox->setFixedSize(kAvatarSize, kAvatarSize);
    avatarBox->setCursor(Qt::PointingHandCursor);
    avatarBox->setObjectName(QStringLiteral("profileEditAvatar"));
    // The box is a plain widget without a click signal, so eventFilter() watches it and recognises
    // it by the object name set above.
    avatarBox->installEventFilter(this);
    avatar_ = new AvatarWidget(QString(), std::nullopt, kAvatarSize, AvatarShape::circle, avatarBox);
    // The picture, badge and spinner let the mouse through, so a click anywhere on them reaches
    // the box.
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_ = new PlainLabel(avatarBox);
    static_cast<QLabel*>(badge_)->setPixmap(badgePixmap(kBadgeSize, kBadgeRing, kBadgeColor, true));
    badge_->setFixedSize(kBadgeSize, kBadgeSize);
    // Bottom right corner: 96 - 32 puts the badge at 64, 64.
    badge_->move(kAvatarSize - kBadgeSize, kAvatarSize - kBadgeSize);
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badgeSpinner_ = new BusySpinner(kBadgeSize / 2, Qt::white, kSpinnerStepMs, kSpinnerStepDegrees,
                                    avatarBox);
    // A quarter of the badge as offset centres a spinner half its width: 64 + 8 = 72, with 8 left
    // on the other side.
    badgeSpinner_->move(kAvatarSize - kBadgeSize + kBadgeSize / 4,
                        kAvatarSize - kBadgeSize + kBadgeSize / 4);
    badgeSpinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badgeSpinner_->hide();
    column->addWidget(avatarBox, 0, Qt::AlignHCenter);
    auto* hint = new PlainLabel(app::tr(QStringLiteral("profile.changeAvatar")), content);
    hint->setFont(AppTheme::font(12));
    hint->setStyleSheet(
        QStringLiteral("color: %1;").arg(AppTheme::color(AppTheme::kTextTertiary).name()));
    column->addWidget(hint, 0, Qt::AlignHCenter);

    column->addWidget(new ReadOnlyField(app::tr(QStringLiteral("auth.username")),
                                        orDash(user ? user->username : QString()),
                                        QStringLiteral("@"), content));

    // Adds one labelled input with its error line, and hands both widgets back through the
    // reference parameters. The error starts hidden, so it takes no room until validate() shows
    // it.
    auto field = [&](const char* labelKey, const char* hintKey, QLineEdit*& edit, QLabel*& error) {
        auto* label = new PlainLabel(app::tr(QLatin1String(labelKey)), content);
        label->setFont(AppTheme::font(13));
        edit = new QLineEdit(content);
        edit->setPlaceholderText(app::tr(QLatin1String(hintKey)));
        edit->setMinimumHeight(AppTheme::kFieldMinHeight);
        error = new PlainLabel(content);
        error->setFont(AppTheme::font(kErrorSize));
        error->setStyleSheet(
            QStringLiteral("color: %1;").arg(AppTheme::color(AppTheme::kError).name()));
        error->hide();
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        box->addWidget(label);
        box->addWidget(edit);
        box->addWidget(error);
        column->addLayout(box);
    };
    field("profile.name", "profile.nameEmpty", name_, nameError_);
    name_->setObjectName(QStringLiteral("profileEditName"));
    field("profile.phone", "profile.phoneEmpty", phone_, phoneError_);
    phone_->setObjectName(QStringLiteral("profileEditPhone"));
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);

    column->addWidget(new ReadOnlyField(
        app::tr(QStringLiteral("profile.department")),
        orDash(user && user->department ? user->department->name : QString()),
        QStringLiteral("\u25A6"), content));
    column->addWidget(new ReadOnlyField(app::tr(QStringLiteral("profile.role")),
                                        orDash(user && user->role ? user->role->name : QString()),
                                        QStringLiteral("\u26E8"), content));

    save_ = new QPushButton(app::tr(QStringLiteral("common.save")), content);
    save_->setObjectName(QStringLiteral("profileEditSave"));
    save_->setFixedHeight(kSaveHeight);
    save_->setCursor(Qt::PointingHandCursor);
    save_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                        " border-radius: %2px; font-size: 15px; }"
                                        "QPushButton:disabled { background: %3; }")
                             .arg(AppTheme::color(AppTheme::kPrimary).name())
                             .arg(AppTheme::kButtonRadius)
                             .arg(AppTheme::color(AppTheme::kPrimaryDisabled).name()));
    saveSpinner_ = new BusySpinner(18, Qt::white, kSpinnerStepMs, kSpinnerStepDegrees, save_);
    saveSpinner_->hide();
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    // Return in the phone field saves too. It bypasses the button, so a disabled button does not
    // stop it; save() has its own check.
    connect(phone_, &QLineEdit::returnPressed, this, [this] { save(); });
    column->addSpacing(8);
    column->addWidget(save_);
    frame_->addContent(content);

    // Filled once: later changes of the user record leave what is typed alone.
    name_->setText(user ? user->name : QString());
    phone_->setText(user ? user->phone : QString());
    applyUser();
    // The call above shows the current user right away; the watch repeats it on later changes,
    // such as a new avatar address after an upload.
    watch(authProvider, [this](const AuthState&) { applyUser(); });
    setFocusProxy(name_);
    setTabOrder(name_, phone_);
    setTabOrder(phone_, save_);
}

// Refreshes only the avatar and its fallback name. Touching the text fields here would overwrite
// what the user is typing.
void ProfileEditPage::applyUser() {
    const std::optional<UserModel> user = container().readState(authProvider).user;
    avatar_->setName(profile_sheet::displayName(user, QStringLiteral("?")));
    // An empty address is passed as none.
    avatar_->setUrl(user && !user->avatarUrl.isEmpty() ? std::optional<QString>(user->avatarUrl)
                                                       : std::nullopt);
}

// Both fields are checked before returning, so two mistakes are shown together and an error that
// was corrected disappears.
bool ProfileEditPage::validate() {
    const std::optional<QString> nameError = profile_page::validateName(name_->text());
    const std::optional<QString> phoneError = profile_page::validatePhone(phone_->text());
    nameError_->setText(nameError ? app::tr(*nameError) : QString());
    nameError_->setVisible(nameError.has_value());
    phoneError_->setText(phoneError ? app::tr(*phoneError) : QString());
    phoneError_->setVisible(phoneError.has_value());
    return !nameError && !phoneError;
}

void ProfileEditPage::setSaving(bool saving) {
    saving_ = saving;
    save_->setEnabled(!saving);
    save_->setText(saving ? QString() : app::tr(QStringLiteral("common.save")));
    // Centred on each call because the button's width comes from the layout and is not known in
    // the constructor.
    saveSpinner_->move((save_->width() - saveSpinner_->width()) / 2,
                       (save_->height() - saveSpinner_->height()) / 2);
    saveSpinner_->setVisible(saving);
}

void ProfileEditPage::setUploading(bool uploading) {
    uploading_ = uploading;
    // The badge is redrawn without its camera during an upload, which leaves the disc free for the
    // spinner.
    static_cast<QLabel*>(badge_)->setPixmap(
        badgePixmap(kBadgeSize, kBadgeRing, kBadgeColor, !uploading));
    badgeSpinner_->setVisible(uploading);
    badgeSpinner_->raise();
}

QCoro::Task<void> ProfileEditPage::save() {
    // The flag rejects a second save while one is running; validation comes before setSaving(), so
    // a rejected form never looks busy.
    if (saving_ || !validate()) co_return;
    QPointer<ProfileEditPage> self(this);
    setSaving(true);
    AuthNotifier& auth = read(authProvider);
    const AuthNotifier::Outcome outcome =
        co_await auth.updateMyProfile(name_->text().trimmed(), phone_->text().trimmed());
    // The page may have been destroyed during the wait; no member may be touched before this
    // check.
    if (!self) co_return;
    setSaving(false);
    if (outcome.first) {
        // Shown before close(), while the page is still in place to serve as the snack's context.
        showProfileSnack(this, app::tr(QStringLiteral("profile.profileSaved")),
                         kProfileSnackSuccess);
        close();
        co_return;
    }
    // The notifier's own message is preferred, with a general text when it gives none.
    showProfileSnack(this, outcome.second.value_or(app::tr(QStringLiteral("profile.saveFailed"))),
                     kProfileSnackError);
}

void ProfileEditPage::showAvatarPicker() {
    // picking_ is cleared once a file is chosen, so uploading_ is needed to cover the time after
    // that.
    if (uploading_ || picking_) return;
    pickAndUpload();
}

// Runs from the file dialog to the end of the upload. Failures thrown on the way, including those
// from doUpload(), are caught here and reported in one place.
QCoro::Task<void> ProfileEditPage::pickAndUpload() {
    QPointer<ProfileEditPage> self(this);
    // A second tap while the dialog is open starts nothing.
    if (picking_) co_return;
    picking_ = true;
    QString error;
    try {
        // A local copy keeps the callable alive until the coroutine ends, even if the page and its
        // picker_ are destroyed while the dialog is open.
        FilePicker picker = picker_;
        const std::optional<QString> path = co_await picker(this);
        if (!self) co_return;
        picking_ = false;
        // Cancelled: no message, and the uploading state was never entered.
        if (!path || path->isEmpty()) co_return;
        setUploading(true);
        const QFileInfo info(*path);
        // Checked before sending, so a folder or an unreadable file ends in the catch below with
        // its path in the message.
        if (!info.isFile() || !info.isReadable())
            throw std::runtime_error(QStringLiteral("cannot read %1").arg(*path).toStdString());
        const QString name = info.fileName().isEmpty() ? QLatin1String(kDefaultFileName)
                                                       : info.fileName();
        co_await doUpload(*path, name);
        co_return;
    } catch (const std::exception& e) {
        // Copied out because the exception does not outlive the handler; the text was made by
        // toStdString() as UTF-8.
        error = QString::fromUtf8(e.what());
    }
    if (!self) co_return;
    // The failure may come from the picker or from the upload, so both flags are reset whichever
    // was set.
    picking_ = false;
    setUploading(false);
    showProfileSnack(this, app::tr(QStringLiteral("profile.pickImageFailed"), {error}),
                     kProfileSnackError);
}

QCoro::Task<void> ProfileEditPage::doUpload(QString path, QString fileName) {
    QPointer<ProfileEditPage> self(this);
    // Already set when coming from pickAndUpload(); repeated because this method can also be
    // called directly.
    setUploading(true);
    MultipartForm::File file;
    file.field = QStringLiteral("file");
    file.path = path;
    // An empty name falls back to the default, so the form's file part is always named.
    file.fileName = fileName.isEmpty() ? QLatin1String(kDefaultFileName) : fileName;
    AuthNotifier& auth = read(authProvider);
    const std::pair<bool, QString> answer = co_await auth.uploadAvatar(file);
    if (!self) co_return;
    setUploading(false);
    if (answer.first) {
        showProfileSnack(this, app::tr(QStringLiteral("profile.avatarUpdated")),
                         kProfileSnackSuccess);
        co_return;
    }
    // An empty message from the notifier is replaced by the general text.
    showProfileSnack(this,
                     answer.second.isEmpty() ? app::tr(QStringLiteral("profile.avatarUploadFailed"))
                                             : answer.second,
                     kProfileSnackError);
}

void ProfileEditPage::close() {
    // Only this page: a page pushed over it meanwhile (an incoming call) stays.
    leavePage(this);
}

void ProfileEditPage::showEvent(QShowEvent* event) {
    engine::ConsumerWidget::showEvent(event);
    // Only the first show moves the focus; when the page is shown again, the focus is not forced
    // back to the name field.
    if (focused_) return;
    focused_ = true;
    // After the page transition, so the field keeps it.
    QTimer::singleShot(0, name_, [field = name_] { field->setFocus(Qt::OtherFocusReason); });
}

bool ProfileEditPage::eventFilter(QObject* watched, QEvent* event) {
    // Acts on release of the left button and consumes it; other events go on to the base class.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        watched->objectName() == QLatin1String("profileEditAvatar")) {
        showAvatarPicker();
        return true;
    }
    return engine::ConsumerWidget::eventFilter(watched, event);
}

}  // namespace app
