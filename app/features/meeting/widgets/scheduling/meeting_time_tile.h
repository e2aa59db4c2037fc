#pragma once

#include <QAbstractButton>
#include <QDateTime>
#include <optional>

namespace app {

// A tappable box showing a chosen date and time (or a grey prompt), with a calendar mark before
// it and a chevron after it.
class MeetingTimeTile : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    static constexpr int kRadius = 8;
    static constexpr int kPadding = 12;
    static constexpr int kTextSize = 14;
    static constexpr QRgb kFill = 0xFFF5F6F8;
    static constexpr QRgb kPromptColor = 0xFF999999;
    static constexpr QRgb kValueColor = 0xFF1A1A1A;

    explicit MeetingTimeTile(QWidget* parent = nullptr);

    void setValue(const std::optional<QDateTime>& value);
    std::optional<QDateTime> value() const { return value_; }

    // "2025-03-07 09:05" in local time, or the pick-a-time prompt without a value.
    static QString textFor(const std::optional<QDateTime>& value);
    QString shownText() const { return textFor(value_); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QDateTime> value_;
};

}  // namespace app
