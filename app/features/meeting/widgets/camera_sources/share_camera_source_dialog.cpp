/*
 * Lets the user pick this computer's video devices as camera sources for one meeting and hands the
 * choice to a save function. Devices, play list, saved choice and the save itself come in through
 * a Sources value, which systemSources() fills from the running system. enumerate() reads them
 * into devices_, audioOptions_ and nameFields_, and rebuildRows() turns those into widgets; the
 * rows write ticks and audio choices back into devices_. saveAndReport() collects the ticked rows
 * and ends in saved() or an error text. Both coroutines can outlive the dialog, so after waiting
 * they check a QPointer before touching it.
 */
#include "features/meeting/widgets/camera_sources/share_camera_source_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <exception>

#include "core/i18n/i18n.h"
#include "core/network/dio_client.h"
#include "core/network/failure_message.h"
#include "core/settings/device_settings.h"
#include "core/settings/windows_audio_devices.h"
#include "engine/media/media_engine.h"
#include "engine/state/provider_container.h"
#include "features/auth/providers/auth_notifier.h"
#include "features/meeting/services/camera_api.h"
#include "features/meeting/services/camera_source_registrar.h"
#include "features/meeting/widgets/room/meeting_glyphs.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/close_button.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/plain_label.h"
#include "shared/widgets/window_snack.h"

namespace app {

namespace {

using engine::media::MediaDevice;

// Passed to the overlay's finish() and read back from its result; showForMeeting() treats a value
// other than this one as a close without a save.
constexpr int kResultSaved = 1;
constexpr int kResultClosed = 0;
constexpr int kTitleSize = 16;
constexpr int kHintSize = 12;
constexpr int kLabelSize = 13;
constexpr int kEmptyIconSize = 48;
constexpr int kNoticeMs = 4000;
constexpr QRgb kHintFill = 0xFFF0F5FF;
constexpr QRgb kGrey = 0xFF909399;
constexpr QRgb kNoticeColor = 0xFF323232;
const auto kHint = QStringLiteral(
    "勾选本机视频源并起个名字，添加后会议中即可推流；已自动匹配对应的音频源（可在设备行修改）");
const auto kNoDevices = QStringLiteral("未检测到视频设备");
const auto kNameHint = QStringLiteral("给这个视频源起个名字");
const auto kAudioLabel = QStringLiteral("音频源");
const auto kNoAudio = QStringLiteral("无（不推音频）");
const auto kAudioPrefix = QStringLiteral("音频输入 ");
const auto kAdd = QStringLiteral("添加");
const auto kSaveFailed = QStringLiteral("保存失败: ");
const auto kEnumerateFailed = QStringLiteral("枚举设备失败: ");

// Gives the "#AARRGGBB" form that Qt style sheets accept, so the alpha survives: 0x26E8F0FF
// becomes "#26e8f0ff", where 0x26 is 38 of 255, about 15 %.
QString rgb(QRgb color) {
    return QColor::fromRgba(color).name(QColor::HexArgb);
}

QFont sized(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Draws the glyph into a pixmap with the parent's pixel density, so it stays sharp on scaled
// screens: size 16 at a ratio of 1.5 gives 24 x 24 real pixels, while the painter still works in
// 16 x 16 logical units.
QLabel* glyph(MeetingGlyph g, QRgb color, int size, QWidget* parent) {
    const qreal dpr = parent ? parent->devicePixelRatioF() : 1.0;
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paintMeetingGlyph(p, QRectF(0, 0, size, size), g, QColor::fromRgba(color));
    // Painting has to end before the label takes the pixmap, as a pixmap should not be copied
    // while a painter is active on it.
    p.end();
    auto* label = new PlainLabel(parent);
    label->setPixmap(pixmap);
    label->setFixedSize(size, size);
    return label;
}

// What a failure is shown as: a failure with a message of this dialog's own reads as a plain
// exception does ("Exception: " and the message); the rest in the system's own words, their own
// text going to the log.
QString sourceFailureText(const std::exception_ptr& error) {
    try {
        // Rethrowing lets the catch clauses choose by the type of the exception. The pointer must
        // not be null.
        std::rethrow_exception(error);
    } catch (const CameraSourceError& e) {
        return QStringLiteral("Exception: ") + e.message();
    } catch (...) {
        return FailureMessage::shown(std::current_exception(),
                                     QStringLiteral("[Meeting] camera sources"));
    }
}

}  // namespace

// The lambdas keep a reference to the container, so it has to outlive the returned Sources and the
// reads or saves started from them. Nothing is read here; each function looks up its service when
// it is called.
ShareCameraSourceDialog::Sources ShareCameraSourceDialog::systemSources(
    engine::ProviderContainer& container) {
    Sources s;
    s.mediaDevices = []() -> QCoro::Task<std::optional<QList<MediaDevice>>> {
        auto media = engine::media::MediaEngine::instance();
        // No media engine gives nullopt, which is distinct from an engine that answers with an
        // empty list.
        if (!media) co_return std::nullopt;
        co_return co_await media->devices();
    };
    s.hostEndpoints = []() -> QCoro::Task<std::optional<std::vector<WasapiDevice>>> {
        co_return co_await WindowsAudioDevices::instance().enumerateDevices();
    };
    s.playList = [&container](qint64 meetingId) -> QCoro::Task<QList<CameraPlayItem>> {
        co_return co_await container.read(cameraApiProvider).getCameraPlayList(meetingId);
    };
    s.userId = [&container]() -> qint64 {
        const auto& user = container.read(authProvider).state().user;
        // 0 stands for nobody being signed in.
        return user ? user->id : 0;
    };
    s.savedIds = [] { return DeviceSettings::instance().monitorSources(); };
    s.savedLabels = [] { return DeviceSettings::instance().monitorLabels(); };
    s.save = [&container](qint64 meetingId, QStringList ids, QStringList names,
                          QStringList audioIds) -> QCoro::Task<void> {
        // The registrar lives in the coroutine's frame, so it stays valid until the awaited save
        // has ended. The lists are taken by value for the same reason: the caller's own may be
        // gone by then.
        CameraSourceRegistrar registrar(container.read(dioProvider),
                                        container.read(cameraApiProvider),
                                        DeviceSettings::instance());
        co_await registrar.save(meetingId, ids, names, audioIds);
    };
    return s;
}

QCoro::Task<void> ShareCameraSourceDialog::showForMeeting(QWidget* context,
                                                          engine::ProviderContainer& container,
                                                          qint64 meetingId, QString meetingTitle,
                                                          std::function<void()> onSaved) {
    co_await showForMeeting(context, systemSources(container), meetingId, std::move(meetingTitle),
                            std::move(onSaved));
}

QCoro::Task<void> ShareCameraSourceDialog::showForMeeting(QWidget* context, Sources sources,
                                                          qint64 meetingId, QString meetingTitle,
                                                          std::function<void()> onSaved) {
    // The dialog has no parent of its own here; it is handed to the overlay as its content.
    auto* dialog = new ShareCameraSourceDialog(std::move(sources), meetingId, meetingTitle);
    QPointer<ModalOverlay> overlay = new ModalOverlay(context, dialog, kWidth, false);
    // Taken as the save succeeds: the count is of the devices saved, which the listing only
    // now has.
    auto notice = std::make_shared<QString>();
    // The overlay is the context object of both connections, so they end with it and the raw
    // pointer in the lambdas is not used after its destruction. The notice is read before
    // finish(), while the dialog is certain to exist.
    connect(dialog, &ShareCameraSourceDialog::saved, overlay,
            [o = overlay.data(), dialog, notice] {
                *notice = dialog->savedNotice();
                o->finish(kResultSaved);
            });
    connect(dialog, &ShareCameraSourceDialog::closed, overlay,
            [o = overlay.data()] { o->finish(kResultClosed); });
    // Looked up before the wait and held weakly, because the context widget may be destroyed while
    // the dialog is open. After the wait only this pointer is used, not the context.
    QPointer<QWidget> host = ModalOverlay::hostFor(context);
    overlay->open();
    // The task is not awaited: a QCoro task starts at once and runs on when its handle is dropped.
    // The listing therefore goes on beside the wait for the result below, and the user can close
    // the dialog before it has ended.
    dialog->enumerate();
    QFuture<int> finished = overlay->result();
    const int result = co_await finished;
    // A cancel or close ends here, with neither the callback nor the snack bar.
    if (result != kResultSaved) co_return;
    if (onSaved) onSaved();
    // The callback runs first, so it may have removed the host; the notice is then skipped.
    if (host) showWindowSnack(host, *notice, kNoticeMs, kNoticeColor);
}

// Builds the fixed parts: header, hint, stacked body, error line and footer. It reads no devices;
// the caller starts that with enumerate(). Until then the stack shows its first page, the spinner,
// and the add button is disabled because nothing is selected.
ShareCameraSourceDialog::ShareCameraSourceDialog(Sources sources, qint64 meetingId,
                                                 QString meetingTitle, QWidget* parent)
    : QWidget(parent),
      sources_(std::move(sources)),
      meetingId_(meetingId),
      meetingTitle_(std::move(meetingTitle)) {
    setObjectName(QStringLiteral("shareCameraSourceDialog"));
    // A QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#shareCameraSourceDialog{background:white;border-radius:%1px;}")
                      .arg(kRadius));
    setFixedHeight(kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 12, 0);
    header->addWidget(glyph(MeetingGlyph::grid, kAccent, 20, this));
    title_ = new PlainLabel(title(), this);
    title_->setFont(sized(kTitleSize, QFont::DemiBold));
    header->addWidget(title_, 1);
    auto* close = new CloseButton(16, this);
    // Keeps the close button out of the tab order, which rebuildRows() runs from the rows to the
    // two footer buttons.
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QAbstractButton::clicked, this, &ShareCameraSourceDialog::closed);
    header->addWidget(close);
    column->addLayout(header);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:#EBEEF5;"));
    column->addWidget(line);

    auto* hint = new QWidget(this);
    hint->setObjectName(QStringLiteral("cameraSourceHint"));
    hint->setAttribute(Qt::WA_StyledBackground);
    hint->setStyleSheet(
        QStringLiteral("#cameraSourceHint{background:%1;border:1px solid %2;border-radius:8px;}")
            .arg(rgb(kHintFill), rgb(kAccent)));
    auto* hintRow = new QHBoxLayout(hint);
    hintRow->setContentsMargins(10, 8, 10, 8);
    hintRow->addWidget(glyph(MeetingGlyph::grid, kAccent, 16, hint), 0, Qt::AlignTop);
    auto* hintText = new PlainLabel(kHint, hint);
    hintText->setWordWrap(true);
    hintText->setFont(sized(kHintSize));
    hintText->setStyleSheet(QStringLiteral("color:%1;").arg(rgb(kAccent)));
    hintRow->addWidget(hintText, 1);
    auto* hintHost = new QHBoxLayout;
    hintHost->setContentsMargins(16, 0, 16, 0);
    hintHost->addWidget(hint);
    column->addLayout(hintHost);

    // The order in which pages are added is a contract with setBusy(), which picks them by index:
    // 0 is the spinner, 1 the text for no devices, 2 the scrolled rows.
    body_ = new QStackedWidget(this);
    auto* spinnerPage = new QWidget(body_);
    auto* spinnerBox = new QVBoxLayout(spinnerPage);
    spinnerBox->addWidget(new BusySpinner(28, QColor::fromRgba(kAccent), 16, 12, spinnerPage), 0,
                          Qt::AlignCenter);
    body_->addWidget(spinnerPage);
    auto* emptyPage = new QWidget(body_);
    auto* emptyBox = new QVBoxLayout(emptyPage);
    emptyBox->addStretch();
    emptyBox->addWidget(glyph(MeetingGlyph::cameraOff, kGrey, kEmptyIconSize, emptyPage), 0,
                        Qt::AlignHCenter);
    auto* emptyText = new PlainLabel(kNoDevices, emptyPage);
    emptyText->setStyleSheet(QStringLiteral("color:%1;").arg(rgb(kGrey)));
    emptyBox->addWidget(emptyText, 0, Qt::AlignHCenter);
    emptyBox->addStretch();
    body_->addWidget(emptyPage);
    auto* scroll = new QScrollArea(body_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:white;}"));
    rowsHost_ = new QWidget(scroll);
    rowsHost_->setObjectName(QStringLiteral("cameraSourceRows"));
    rowsHost_->setAttribute(Qt::WA_StyledBackground);
    rowsHost_->setStyleSheet(QStringLiteral("#cameraSourceRows{background:white;}"));
    rows_ = new QVBoxLayout(rowsHost_);
    rows_->setContentsMargins(16, 4, 16, 4);
    rows_->setSpacing(8);
    scroll->setWidget(rowsHost_);
    body_->addWidget(scroll);
    // The stretch gives the body the height the other parts leave. When the error line appears,
    // the body shrinks and the fixed height of the dialog holds.
    column->addWidget(body_, 1);

    auto* bottomLine = new QFrame(this);
    bottomLine->setFrameShape(QFrame::HLine);
    bottomLine->setStyleSheet(QStringLiteral("color:#EBEEF5;"));
    column->addWidget(bottomLine);
    error_ = new PlainLabel(this);
    error_->setWordWrap(true);
    error_->setFont(sized(kHintSize));
    error_->setStyleSheet(QStringLiteral("color:%1;padding:0 20px;").arg(rgb(kAlert)));
    // Hidden also means "no error" to errorText(), so showing the label is part of reporting one.
    error_->hide();
    column->addWidget(error_);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 0, 20, 0);
    count_ = new PlainLabel(this);
    count_->setFont(sized(kLabelSize));
    count_->setStyleSheet(QStringLiteral("color:%1;").arg(rgb(kGrey)));
    footer->addWidget(count_, 1);
    cancel_ = new QPushButton(app::tr(QStringLiteral("common.cancel")), this);
    cancel_->setStyleSheet(QStringLiteral("QPushButton{background:white;color:#606266;"
                                          "border:1px solid #DCDFE6;border-radius:6px;"
                                          "padding:6px 18px;}"));
    connect(cancel_, &QPushButton::clicked, this, &ShareCameraSourceDialog::closed);
    footer->addWidget(cancel_);
    add_ = new QPushButton(kAdd, this);
    add_->setDefault(true);
    add_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;"
                                       "border-radius:6px;padding:6px 18px;}"
                                       "QPushButton:disabled{background:#A0BFFF;}")
                            .arg(rgb(kAccent)));
    // The returned task is dropped and the save runs on by itself. That works because
    // saveAndReport() catches what the save throws and shows it.
    connect(add_, &QPushButton::clicked, this, [this] { saveAndReport(); });
    footer->addWidget(add_);
    column->addLayout(footer);
    // Has to come last, as it uses count_ and add_.
    refreshFooter();
}

QString ShareCameraSourceDialog::title() const {
    return QStringLiteral("添加监控源到「") + meetingTitle_ + QStringLiteral("」");
}

// Counts the ticks at the time of the call, so it has to be read while the dialog still exists and
// its selection is the one that was saved.
QString ShareCameraSourceDialog::savedNotice() const {
    return QStringLiteral("已为「") + meetingTitle_ + QStringLiteral("」添加 ") +
           QString::number(selectedCount()) + QStringLiteral(" 路监控源");
}

// isHidden() reports an explicit hide, whereas isVisible() would also be false while the dialog
// itself is not on screen. The text can thus be read from a dialog that was never shown.
QString ShareCameraSourceDialog::errorText() const {
    return error_->isHidden() ? QString() : error_->text();
}

int ShareCameraSourceDialog::selectedCount() const {
    return int(std::count_if(devices_.begin(), devices_.end(),
                             [](const LocalDeviceItem& d) { return d.selected; }));
}

// Chooses the page from devices_, so the list must be in place before busy is cleared. Busy gives
// page 0; idle with no devices gives 1; idle with three devices gives 2. The footer follows, since
// the add button depends on busy_ too.
void ShareCameraSourceDialog::setBusy(bool busy) {
    busy_ = busy;
    body_->setCurrentIndex(busy ? 0 : devices_.isEmpty() ? 1 : 2);
    refreshFooter();
}

// Must run after each change of a tick or of busy_; both feed the state of the add button.
void ShareCameraSourceDialog::refreshFooter() {
    const int n = selectedCount();
    count_->setText(QStringLiteral("已选 ") + QString::number(n) + QStringLiteral(" 个视频源"));
    add_->setEnabled(n > 0 && !busy_);
}

// Awaits the media devices, the host's audio endpoints and the meeting's play list one after
// another, and stores nothing in the dialog until all three are through. A source that is missing
// or throws leaves its optional or hash empty, and the rows are built from what did arrive.
QCoro::Task<void> ShareCameraSourceDialog::enumerate() {
    QPointer<ShareCameraSourceDialog> self(this);
    // A close while the devices are read deletes the dialog under this listing. The reads run on
    // to their end with copies of their own, and the dialog is only touched while it is there.
    const Sources sources = sources_;
    const qint64 meetingId = meetingId_;
    setBusy(true);
    // Each source is read under its own guard: one that fails only contributes nothing.
    std::optional<QList<MediaDevice>> media;
    try {
        if (sources.mediaDevices) media = co_await sources.mediaDevices();
    } catch (...) {
    }
    std::optional<std::vector<WasapiDevice>> host;
    try {
        if (sources.hostEndpoints) host = co_await sources.hostEndpoints();
    } catch (...) {
    }
    QHash<QString, ExistingSource> existing;
    // Without a meeting id above 0 there is no play list to ask for, and no row is matched to an
    // existing source.
    if (meetingId > 0 && sources.playList) {
        try {
            const QList<CameraPlayItem> list = co_await sources.playList(meetingId);
            existing = LocalCaptureDevices::existingSources(list, sources.userId ? sources.userId() : 0);
        } catch (...) {
        }
    }
    // One check is enough: nothing below suspends, so the dialog cannot vanish before the end of
    // the function.
    if (!self) co_return;
    try {
        // Set before the rows are computed, because the rows are matched against these options.
        audioOptions_ = LocalCaptureDevices::audioOptions(host, media);
        const auto rows = LocalCaptureDevices::rows(
            LocalCaptureDevices::videoInputs(media), audioOptions_, existing,
            sources.savedIds ? sources.savedIds() : QStringList(),
            sources.savedLabels ? sources.savedLabels() : QStringList());
        // devices_ and nameFields_ are parallel lists: entry i of each belongs to row i.
        // rebuildRows() indexes nameFields_ by device, so there must be a name for every device.
        devices_ = rows.devices;
        for (QLineEdit* f : nameFields_) f->deleteLater();
        nameFields_.clear();
        for (const QString& name : rows.names) {
            // Parented to the rows' host for now; rebuildRows() moves the field into its row.
            auto* field = new QLineEdit(name, rowsHost_);
            field->setMaxLength(kNameLimit);
            field->setPlaceholderText(kNameHint);
            nameFields_.append(field);
        }
        rebuildRows();
    } catch (...) {
        error_->setText(kEnumerateFailed + sourceFailureText(std::current_exception()));
        error_->show();
    }
    // Reached after a failure as well, so the spinner does not stay up.
    setBusy(false);
}

// Discards the present rows and builds new ones from devices_, nameFields_ and audioOptions_,
// which have to be filled and matching beforehand. The text of a name field survives a rebuild,
// because the field itself is reused.
void ShareCameraSourceDialog::rebuildRows() {
    // takeAt() passes ownership of the layout item, hence the delete below. The trailing stretch
    // comes out here too; it has no widget.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The name fields live on; only the row frames go.
            for (QLineEdit* f : nameFields_)
                if (w->isAncestorOf(f)) f->setParent(rowsHost_);
            w->deleteLater();
        }
        delete item;
    }
    // The old entries point into frames that are about to be deleted.
    rowWidgets_.clear();
    for (int i = 0; i < devices_.size(); ++i) {
        RowWidgets r;
        r.box = new QWidget(rowsHost_);
        r.box->setObjectName(QStringLiteral("cameraSourceRow"));
        r.box->setAttribute(Qt::WA_StyledBackground);
        auto* col = new QVBoxLayout(r.box);
        col->setContentsMargins(10, 8, 10, 8);
        auto* top = new QHBoxLayout;
        r.check = new QCheckBox(r.box);
        top->addWidget(r.check);
        top->addWidget(glyph(MeetingGlyph::camera, kAccent, 18, r.box));
        // A device without a label is numbered by its row, counting from 1: the second row gets
        // the prefix and 2.
        const QString label = devices_[i].label.isEmpty()
                                  ? LocalCaptureDevices::kDefaultNamePrefix + QString::number(i + 1)
                                  : devices_[i].label;
        auto* name = new PlainLabel(r.box);
        name->setFont(sized(kLabelSize, QFont::Medium));
        // The label is cut to 520 - 120 = 400 pixels, and the tooltip carries the whole of it.
        name->setText(name->fontMetrics().elidedText(label, Qt::ElideRight, kWidth - 120));
        name->setToolTip(plainToolTip(label));
        top->addWidget(name, 1);
        col->addLayout(top);

        r.details = new QWidget(r.box);
        auto* details = new QVBoxLayout(r.details);
        details->setContentsMargins(kRowIndent, 0, 0, 0);
        QLineEdit* field = nameFields_[i];
        field->setParent(r.details);
        field->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid %1;border-radius:4px;"
                                            "padding:3px 6px;}")
                                 .arg(rgb(kAccent)));
        details->addWidget(field);
        auto* audioRow = new QHBoxLayout;
        audioRow->addWidget(glyph(MeetingGlyph::mic, kGrey, 16, r.details));
        audioRow->addWidget(new PlainLabel(kAudioLabel, r.details));
        r.audio = new QComboBox(r.details);
        // The entry for no audio is always index 0 and carries an empty id, so option k sits at
        // index k + 1.
        r.audio->addItem(kNoAudio, QString());
        for (int k = 0; k < audioOptions_.size(); ++k) {
            const AudioDeviceOption& o = audioOptions_[k];
            r.audio->addItem(o.label.isEmpty() ? kAudioPrefix + QString::number(k + 1) : o.label,
                             o.id);
        }
        // findData() gives -1 for an id that is not among the options; the box then shows its
        // first entry.
        const int shown = r.audio->findData(devices_[i].audioDeviceId);
        r.audio->setCurrentIndex(shown < 0 ? 0 : shown);
        audioRow->addWidget(r.audio, 1);
        details->addLayout(audioRow);
        col->addWidget(r.details);
        rows_->addWidget(r.box);
        // Must precede the connections and setChecked() below: refreshRow() looks the row up in
        // rowWidgets_.
        rowWidgets_.append(r);

        // The captured index stays right because devices_ and the rows are replaced together,
        // without returning to the event loop between them.
        connect(r.check, &QCheckBox::toggled, this, [this, i](bool on) {
            devices_[i].selected = on;
            refreshRow(i);
            refreshFooter();
        });
        connect(r.audio, &QComboBox::currentIndexChanged, this, [this, i](int index) {
            if (index >= 0) devices_[i].audioDeviceId = rowWidgets_[i].audio->itemData(index).toString();
        });
        // Set after connecting, so a preselected device runs through the same handler as a click.
        // An unselected one emits nothing, as the box is already unchecked, and the direct
        // refreshRow() below gives it its look and hides its details.
        r.check->setChecked(devices_[i].selected);
        refreshRow(i);
    }
    // Takes up the spare height, so that a few rows stay packed at the top.
    rows_->addStretch();
    // Natural tab order: each row's box, then its name field and audio choice.
    QWidget* previous = nullptr;
    // With two devices the chain is box 0, name 0, audio 0, box 1, name 1, audio 1, then cancel
    // and add. The fields of an unticked row are hidden, and Tab passes over hidden widgets.
    for (int i = 0; i < rowWidgets_.size(); ++i) {
        const QWidget* chain[] = {rowWidgets_[i].check, nameFields_[i], rowWidgets_[i].audio};
        for (const QWidget* w : chain) {
            if (previous) setTabOrder(previous, const_cast<QWidget*>(w));
            previous = const_cast<QWidget*>(w);
        }
    }
    if (previous) {
        setTabOrder(previous, cancel_);
        setTabOrder(cancel_, add_);
    }
    if (!rowWidgets_.isEmpty()) rowWidgets_.first().check->setFocus();
}

// Shows the name and audio fields of a ticked row only, and colours the frame to match. It reads
// devices_, so the flag has to be updated first.
void ShareCameraSourceDialog::refreshRow(int row) {
    const RowWidgets& r = rowWidgets_[row];
    const bool on = devices_[row].selected;
    r.details->setVisible(on);
    r.box->setStyleSheet(
        QStringLiteral("#cameraSourceRow{background:%1;border:1px solid %2;border-radius:8px;}")
            .arg(on ? rgb(kSelectedFill) : QStringLiteral("white"),
                 on ? rgb(kAccent) : rgb(kRowBorder)));
}

// Gathers the ticked rows, runs the save and reports the outcome. The guard repeats the condition
// of the add button, as the method is public and can be called without it.
QCoro::Task<void> ShareCameraSourceDialog::saveAndReport() {
    if (busy_ || selectedCount() == 0) co_return;
    QStringList ids, names, audioIds;
    for (int i = 0; i < devices_.size(); ++i) {
        const LocalDeviceItem& d = devices_[i];
        // Skipped rows leave no gap: with rows 0 and 2 ticked the three lists hold two entries
        // each, and equal positions describe the same device.
        if (!d.selected) continue;
        QString name = nameFields_[i]->text().trimmed();
        // A name that is empty or only spaces falls back to the device's label.
        if (name.isEmpty()) name = d.label;
        if (name.isEmpty())
            name = LocalCaptureDevices::kDefaultNamePrefix + QString::number(ids.size() + 1);
        ids << d.deviceId;
        names << name;
        audioIds << d.audioDeviceId;
    }
    QPointer<ShareCameraSourceDialog> self(this);
    // Its own copy: a close during the save deletes the dialog and its sources.
    const auto save = sources_.save;
    // Puts the spinner over the rows and disables the add button, so the selection cannot be
    // edited and a second save cannot start. Cancel stays usable, which is why the dialog may be
    // gone after the wait.
    setBusy(true);
    std::exception_ptr failure;
    try {
        co_await save(meetingId_, ids, names, audioIds);
    } catch (...) {
        failure = std::current_exception();
    }
    // With the dialog closed there is nowhere to show the outcome; the save itself has already run
    // to its end.
    if (!self) co_return;
    if (!failure) {
        // busy_ stays set, so a further save is refused while the overlay closes. Nothing of the
        // dialog is touched after the signal.
        emit saved();
        co_return;
    }
    error_->setText(kSaveFailed + sourceFailureText(failure));
    error_->show();
    // Brings the rows back with ticks and names unchanged, so the user can try again.
    setBusy(false);
}

}  // namespace app
