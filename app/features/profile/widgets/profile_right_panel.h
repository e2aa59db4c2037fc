#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace app {

// One page of the profile sheet's right panel: |child| filling it, or with none the placeholder
// (a large tuning icon above tr("settings.selectHint") on light grey).
class ProfileRightPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPlaceholderIconSize = 64;
    static constexpr QRgb kPlaceholderBackground = 0xFFF5F6F8;
    static constexpr QRgb kPlaceholderIcon = 0xFFC0C4CC;

    explicit ProfileRightPanel(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    bool isPlaceholder() const { return child_.isNull(); }
    // The placeholder's hint; null with a child.
    QLabel* hint() const { return hint_; }
    void retranslate();

signals:
    // Relays the child's closeRequested(), so that the page stack pops this panel.
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> child_;
    QLabel* hint_ = nullptr;
};

}  // namespace app
