#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

namespace app {

class DialogButton;

struct ConfirmDialogOptions {
    // None labels the cancel cell with tr("common.cancel").
    std::optional<QString> cancelText{};
    // The confirm cell in the alert red instead of the accent blue.
    bool danger = false;
    bool showCancel = true;
    // Whether a tap beside the dialog (or Escape) dismisses it.
    bool barrierDismissible = true;
};

// The client's one confirmation dialog: a white card, 320 wide, with a title, a message and a row
// of a cancel and a confirm cell.
class ConfirmDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kRadius = 12;
    static constexpr int kTitleSize = 16;
    static constexpr int kContentSize = 14;
    static constexpr qreal kContentLineHeight = 1.5;
    static constexpr QRgb kCancelColor = 0xFF666666;

    ConfirmDialog(const QString& title, const QString& content, const QString& confirmText,
                  const ConfirmDialogOptions& options, QWidget* parent = nullptr);

    DialogButton* confirmButton() const { return confirm_; }
    // Null when the dialog has no cancel cell.
    DialogButton* cancelButton() const { return cancel_; }

signals:
    void confirmed();
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DialogButton* confirm_ = nullptr;
    DialogButton* cancel_ = nullptr;
};

// Opens the dialog over |context|'s window and completes with true (confirm), false (cancel) or
// none (dismissed beside the dialog, or its window went away). Callers treat anything but true as
// no.
QCoro::Task<std::optional<bool>> showConfirmDialog(QWidget* context, QString title, QString content,
                                                   QString confirmText,
                                                   ConfirmDialogOptions options = {});

}  // namespace app
