#pragma once

#include <QWidget>

class QVBoxLayout;

namespace app {

// A white, rounded card that holds the rows of a settings page.
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowPaddingH = 16;
    static constexpr int kRowHeight = 64;

    explicit SettingsCard(QWidget* parent = nullptr);

    QVBoxLayout* rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* rows_;
};

}  // namespace app
