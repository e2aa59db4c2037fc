#pragma once

#include <QAbstractButton>

#include "core/i18n/app_locale.h"

namespace app {

// One language of the language page: its name and, for the current choice, a blue check mark.
class LanguageRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;
    static constexpr int kPaddingH = 16;
    static constexpr int kCheckSize = 20;
    static constexpr int kTextSize = 15;

    explicit LanguageRow(AppLocale locale, QWidget* parent = nullptr);

    AppLocale locale() const { return locale_; }
    void setMarked(bool marked);
    bool isMarked() const { return marked_; }
    // Draws a divider under the row.
    void setDivider(bool divider);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    AppLocale locale_;
    bool marked_ = false;
    bool divider_ = false;
    bool hovering_ = false;
};

}  // namespace app
