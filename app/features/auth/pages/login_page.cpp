/*
 * Builds the sign-in form and runs a sign-in from it. The constructor lays out the widgets,
 * subscribes to the language and the auth state, then fills in what is remembered; a saved
 * password follows through restoreSavedCredentials(). login() validates, stores the address, asks
 * the auth provider to sign in and, on success, saves the credentials, enlarges the window and
 * changes the route. authLoading_ and signingIn_ together decide whether the button is busy. Both
 * coroutines check alive_ after waiting, because the page can be destroyed while they are
 * suspended.
 */
#include "features/auth/pages/login_page.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>
#include <iterator>

#include "core/i18n/i18n.h"
#include "core/i18n/i18n_revision_notifier.h"
#include "core/navigation/root_navigator.h"
#include "core/router/route_guard.h"
#include "core/shell/glyph_painter.h"
#include "core/storage/server_config.h"
#include "core/theme/app_theme.h"
#include "core/window/window_sizing.h"
#include "engine/router/router.h"
#include "features/auth/pages/login_error_box.h"
#include "features/auth/pages/login_field.h"
#include "features/auth/pages/remember_check.h"
#include "features/auth/pages/saved_login.h"
#include "features/auth/pages/sign_in_button.h"
#include "features/auth/providers/auth_notifier.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr int kEyeIconSize = 18;
constexpr qreal kIconPixelRatio = 2.0;
constexpr QRgb kEyeColor = 0xFF999999;

QIcon glyphIcon(GlyphPainter::Glyph glyph) {
    // An 18 x 18 icon gets 36 x 36 device pixels; with the ratio set on the pixmap, the painting
    // below still uses logical coordinates.
    QPixmap pixmap(QSize(kEyeIconSize, kEyeIconSize) * kIconPixelRatio);
    pixmap.setDevicePixelRatio(kIconPixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    GlyphPainter::paint(painter, QRectF(0, 0, kEyeIconSize, kEyeIconSize), glyph,
                        AppTheme::color(kEyeColor));
    return QIcon(pixmap);
}

QLabel* textLabel(QWidget* parent, int size, QFont::Weight weight, QRgb color) {
    auto* label = new PlainLabel(parent);
    label->setFont(AppTheme::font(size, weight));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppTheme::color(color));
    label->setPalette(palette);
    return label;
}

}  // namespace

LoginPage::LoginPage(engine::ProviderContainer& container, QWidget* parent)
    : engine::ConsumerWidget(parent, &container) {
    setObjectName(QStringLiteral("loginPage"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppTheme::color(AppTheme::kSurface));
    setPalette(palette);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // The form follows the width of the viewport, so long texts wrap instead of needing the
    // horizontal bar, and a low window scrolls vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from field to field, never to the frame around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);

    auto* form = new QWidget(scroll);
    form->setAutoFillBackground(true);
    form->setPalette(palette);
    scroll->setWidget(form);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(kMarginH, kMarginV, kMarginH, kMarginV);
    layout->setSpacing(0);

    auto* title = textLabel(form, kTitleSize, QFont::Bold, AppTheme::kTextPrimary);
    title->setText(QString::fromLatin1(kTitle));
    layout->addWidget(title);
    layout->addSpacing(kTitleGap);
    subtitle_ = textLabel(form, kSubtitleSize, QFont::Normal, AppTheme::kTextTertiary);
    layout->addWidget(subtitle_);
    layout->addSpacing(kHeaderGap);

    // The fields start without label and hint; applyTexts() supplies both at the end of the
    // constructor and again after a language change.
    server_ = new LoginField({}, {}, &login::validateServerAddress, form);
    server_->setObjectName(QStringLiteral("serverField"));
    username_ = new LoginField({}, {}, &login::validateUsername, form);
    username_->setObjectName(QStringLiteral("usernameField"));
    password_ = new LoginField({}, {}, &login::validatePassword, form);
    password_->setObjectName(QStringLiteral("passwordField"));
    layout->addWidget(server_);
    layout->addSpacing(kFieldSpacing);
    layout->addWidget(username_);
    layout->addSpacing(kFieldSpacing);
    layout->addWidget(password_);

    // The action has to exist before setObscurePassword() runs below, since that call gives it its
    // icon.
    eyeAction_ = password_->lineEdit()->addAction(QIcon(), QLineEdit::TrailingPosition);
    eyeAction_->setObjectName(QStringLiteral("passwordVisibility"));
    connect(eyeAction_, &QAction::triggered, this,
            [this] { setObscurePassword(!obscurePassword_); });
    setObscurePassword(true);

    connect(server_->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { username_->lineEdit()->setFocus(); });
    connect(username_->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { password_->lineEdit()->setFocus(); });
    // In the first two fields Return moves on to the next one; here it starts the sign-in.
    connect(password_->lineEdit(), &QLineEdit::returnPressed, this, [this] { login(); });

    auto* options = new QHBoxLayout;
    options->setContentsMargins(0, kOptionsGap, 0, 0);
    rememberUsername_ = new RememberCheck({}, form);
    rememberUsername_->setObjectName(QStringLiteral("rememberUsername"));
    rememberPassword_ = new RememberCheck({}, form);
    rememberPassword_->setObjectName(QStringLiteral("rememberPassword"));
    options->addWidget(rememberUsername_);
    options->addStretch();
    options->addWidget(rememberPassword_);
    layout->addLayout(options);
    // clicked() is emitted for user clicks but not by setChecked(), so applyRemember() can set
    // both boxes without coming back here.
    connect(rememberUsername_, &QAbstractButton::clicked, this,
            [this](bool on) { applyRemember(login::withRememberUsername(remember_, on)); });
    connect(rememberPassword_, &QAbstractButton::clicked, this,
            [this](bool on) { applyRemember(login::withRememberPassword(remember_, on)); });
    applyRemember(remember_);

    // The box and its gap come and go together.
    errorSlot_ = new QWidget(form);
    auto* slotLayout = new QVBoxLayout(errorSlot_);
    slotLayout->setContentsMargins(0, kButtonGap, 0, 0);
    errorBox_ = new LoginErrorBox(errorSlot_);
    slotLayout->addWidget(errorBox_);
    errorSlot_->hide();
    layout->addWidget(errorSlot_);

    layout->addSpacing(kButtonGap);
    button_ = new SignInButton({}, form);
    button_->setObjectName(QStringLiteral("signInButton"));
    connect(button_, &QAbstractButton::clicked, this, [this] { login(); });
    layout->addWidget(button_);

    layout->addSpacing(kSloganGap);
    slogan_ = textLabel(form, kSloganSize, QFont::Normal, AppTheme::kTextTertiary);
    layout->addWidget(slogan_);
    layout->addStretch();

    // Top to bottom, whatever order the widgets were made in.
    QWidget* const tabOrder[] = {server_->lineEdit(), username_->lineEdit(), password_->lineEdit(),
                                 rememberUsername_, rememberPassword_, button_};
    // Links each widget to the one before it, hence the start at 1: six widgets take five calls.
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // Later changes of texts update them in place, so that nothing typed is lost.
    watch(i18nRevisionProvider, [this](const int&) { applyTexts(); });
    // watch() returns the present state, which is applied at once, so a sign-in already running or
    // an error already set shows from the start. Later states come through the callback. The
    // button and the error box must exist by now, because applyAuthState() uses them.
    applyAuthState(watch(authProvider, [this](const AuthState& state) { applyAuthState(state); }));
    // The value returned by the language watch is not used, so the first texts are set here.
    applyTexts();

    // The address and what the preference store remembers are there from the first frame; only
    // a remembered password waits for the credential store.
    server_->setText(ServerConfig::instance().host());
    const SavedLoginValues remembered = read(savedLoginProvider).remembered();
    applyRemember(remembered.remember);
    // Filling in the name this way leaves isEdited() false, so it does not keep the saved password
    // out later.
    if (remembered.username) username_->setText(*remembered.username);
    firstField_ = login::firstField(server_->text(), username_->text()) ==
                          login::FirstField::password
                      ? password_
                      : server_;
    // Chosen after the address and the name are filled in, as the choice depends on both: with the
    // two known, the cursor waits in the password field.
    firstField_->lineEdit()->setFocus(Qt::OtherFocusReason);
    // Not waited for: the constructor returns while the credential store may still be working.
    restoreSavedCredentials();
}

LoginPage::~LoginPage() = default;

// Places the focus on the first show only. When the page is hidden and shown again, the focus is
// left where it is.
void LoginPage::showEvent(QShowEvent* event) {
    engine::ConsumerWidget::showEvent(event);
    if (focusPlaced_) return;
    focusPlaced_ = true;
    // A page added to a window already shown gets no focus of its own; a field of the page that
    // already has it keeps it.
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused)) firstField_->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void LoginPage::applyTexts() {
    subtitle_->setText(app::tr(QStringLiteral("auth.loginSubtitle")));
    server_->setLabelText(app::tr(QStringLiteral("auth.serverAddress")),
                          app::tr(QStringLiteral("auth.serverAddressHint")));
    username_->setLabelText(app::tr(QStringLiteral("auth.username")),
                            app::tr(QStringLiteral("auth.usernameEmpty")));
    password_->setLabelText(app::tr(QStringLiteral("auth.password")),
                            app::tr(QStringLiteral("auth.passwordEmpty")));
    rememberUsername_->setText(app::tr(QStringLiteral("auth.rememberUsername")));
    rememberPassword_->setText(app::tr(QStringLiteral("auth.rememberPassword")));
    // A new text can change the width a box needs, so the layout is told to ask for its size
    // again.
    rememberUsername_->updateGeometry();
    rememberPassword_->updateGeometry();
    button_->setText(app::tr(QStringLiteral("auth.loginButton")));
    slogan_->setText(app::tr(QStringLiteral("auth.slogan")));
}

// Runs for the first state and for each later one. A state without an error empties the box and
// hides its slot, so an old message goes away as soon as the provider drops it.
void LoginPage::applyAuthState(const AuthState& state) {
    authLoading_ = state.isLoading;
    errorBox_->setMessage(state.errorMessage.value_or(QString()));
    errorSlot_->setVisible(state.errorMessage.has_value());
    updateBusy();
}

void LoginPage::updateBusy() {
    // Called whenever one of the two flags changes; the button is free only when both are false.
    button_->setBusy(!login::canStartSignIn(authLoading_, signingIn_));
}

// Takes the pair as a whole, so both boxes follow a rule that changes the two options together:
// ticking the password also ticks the user name.
void LoginPage::applyRemember(login::RememberChoice choice) {
    remember_ = choice;
    rememberUsername_->setChecked(choice.username);
    rememberPassword_->setChecked(choice.password);
}

void LoginPage::setObscurePassword(bool obscure) {
    obscurePassword_ = obscure;
    password_->setObscured(obscure);
    // A crossed-out eye while hidden, an open one while shown.
    eyeAction_->setIcon(
        glyphIcon(obscure ? GlyphPainter::Glyph::eyeOff : GlyphPainter::Glyph::eye));
}

bool LoginPage::validateForm() {
    // Every field shows its own message, so all three run.
    const bool serverOk = server_->validate();
    const bool usernameOk = username_->validate();
    const bool passwordOk = password_->validate();
    return serverOk && usernameOk && passwordOk;
}

// Runs one sign-in from start to end. Callers do not wait for it, so its results reach the user
// through the button, the auth state and the route.
QCoro::Task<void> LoginPage::login() {
    // Return in the password field gets here without going through the button, so the check for a
    // running sign-in is made here too.
    if (!login::canStartSignIn(authLoading_, signingIn_)) co_return;
    if (!validateForm()) co_return;
    // The weak pointer sits in the coroutine's own frame, so it can be read after the page is
    // gone, when touching a member would not be allowed.
    std::weak_ptr<const bool> alive = alive_;
    // Set before the first wait, so a second call made during it stops at the check above.
    signingIn_ = true;
    updateBusy();

    // The values are read before the waits, so typing meanwhile does not change what is sent. The
    // password is not trimmed, since blanks may belong to it.
    const QString host = server_->text().trimmed();
    const QString username = username_->text().trimmed();
    const QString password = password_->text();
    try {
        // The new address counts from now on, whether the sign-in succeeds or not.
        co_await ServerConfig::instance().setHost(host);
    } catch (const std::exception&) {
        // Kept in memory; the next write of the store saves it again.
    }
    // Comes before the next use of the page: read() is a call on it.
    if (alive.expired()) co_return;
    const bool signedIn = co_await read(authProvider).login(username, password);
    if (alive.expired()) co_return;
    // Released after success and failure alike. No message is set here; an error in the auth state
    // is shown by applyAuthState().
    signingIn_ = false;
    updateBusy();
    if (!signedIn) co_return;

    persistCredentials();
    // Not waited for, so the route changes without depending on the resize being finished.
    expandWindowToMain();
    // Without a router the sign-in still counts, but the page stays where it is.
    if (engine::Router* router = rootNavigatorKey.router())
        router->go(QString::fromLatin1(locations::kIm));
}

void LoginPage::persistCredentials() {
    // Stored only after a successful sign-in, and not waited for.
    read(savedLoginProvider).persist(remember_, username_->text(), password_->text());
}

// Fills in the saved password once it has been read. Of the restored values only the password is
// used. It belongs to the saved user name, so an edited name keeps it out even when the password
// field is untouched.
QCoro::Task<void> LoginPage::restoreSavedCredentials() {
    std::weak_ptr<const bool> alive = alive_;
    SavedLogin& saved = read(savedLoginProvider);
    SavedLoginValues values;
    try {
        values = co_await saved.restore();
    } catch (const std::exception&) {
        // Set after a failure as well: the flag means that the attempt is over, not that a
        // password was found. The form stays as it was.
        if (!alive.expired()) restoreDone_ = true;
        co_return;
    }
    if (alive.expired()) co_return;
    // The options and the user name were filled in at once; what the user typed meanwhile wins
    // over the password arriving now.
    if (values.password && !password_->isEdited() && !username_->isEdited())
        password_->setText(*values.password);
    restoreDone_ = true;
}

}  // namespace app
