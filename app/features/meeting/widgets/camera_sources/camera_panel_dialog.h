#pragma once

#include <QCoroTask>
#include <QWidget>

#include "features/meeting/widgets/camera_sources/camera_grid_panel.h"

namespace engine {
class ProviderContainer;
}

namespace app {

// The camera-source panel as the room shows it: a black card of kWidth x kHeight with rounded
// corners over the room, holding the camera grid. It closes through the grid's close button or a
// tap beside it; the room keeps running meanwhile.
class CameraPanelDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 520;
    static constexpr int kRadius = 12;

    CameraPanelDialog(engine::ProviderContainer& container, CameraGridPanelConfig config,
                      QWidget* parent = nullptr, CameraGridPanel::ListLoader loader = {});

    // Opens it over |context|'s window; completes when it closed. The config's onClose is the
    // dialog's own.
    static QCoro::Task<void> showOver(QWidget* context, engine::ProviderContainer& container,
                                  CameraGridPanelConfig config);

    CameraGridPanel* panel() const { return panel_; }
    QSize sizeHint() const override { return {kWidth, kHeight}; }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CameraGridPanel* panel_ = nullptr;
};

}  // namespace app
