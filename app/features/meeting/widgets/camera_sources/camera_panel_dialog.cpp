#include "features/meeting/widgets/camera_sources/camera_panel_dialog.h"

#include <QCoroFuture>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "shared/widgets/modal_overlay.h"

namespace app {

// Wraps the camera grid in a fixed-size card and shows it as a modal overlay. The grid's close
// callback becomes the closeRequested signal, which showOver connects to the overlay's finish;
// that completes the future the coroutine is waiting on.
CameraPanelDialog::CameraPanelDialog(engine::ProviderContainer& container,
                                     CameraGridPanelConfig config, QWidget* parent,
                                     CameraGridPanel::ListLoader loader)
    : QWidget(parent) {
    setObjectName(QStringLiteral("cameraPanelDialog"));
    setFixedSize(kWidth, kHeight);
    // Replaces any onClose the caller supplied, and has to happen before the config is moved into
    // the panel below.
    config.onClose = [this] { emit closeRequested(); };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    panel_ = new CameraGridPanel(container, std::move(config), this, std::move(loader));
    column->addWidget(panel_);
}

void CameraPanelDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

void CameraPanelDialog::resizeEvent(QResizeEvent*) {
    // The panel's white top bar keeps to the rounded corners.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

QCoro::Task<void> CameraPanelDialog::showOver(QWidget* context, engine::ProviderContainer& container,
                                          CameraGridPanelConfig config) {
    auto* dialog = new CameraPanelDialog(container, std::move(config));
    QPointer<ModalOverlay> overlay = new ModalOverlay(context, dialog, kWidth, true);
    // The lambda keeps a raw pointer, which holds because the overlay is also the connection's
    // context: once it is destroyed, the connection is gone.
    connect(dialog, &CameraPanelDialog::closeRequested, overlay, [o = overlay.data()] { o->finish(0); });
    overlay->open();
    QFuture<int> finished = overlay->result();
    co_await finished;
}

}  // namespace app
