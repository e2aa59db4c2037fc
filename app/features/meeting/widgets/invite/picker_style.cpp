/*
 * Builds ready-styled widgets for picker dialogs from free functions that keep no state. Each make
 * function creates new objects and returns plain pointers; the widgets belong to the parent passed
 * in. The header and footer come back as structs whose layouts have no parent yet, so the caller
 * has to add them to a layout of its own. Colours from the theme pass through pickerColor() on
 * their way into style sheets.
 */
#include "features/meeting/widgets/invite/picker_style.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/close_button.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr int kTitleSize = 17;

}  // namespace

QString pickerColor(QRgb color) {
    // name() writes #rrggbb and drops the alpha, so 0x80112233 becomes #112233; a translucent
    // colour would come out opaque.
    return QColor::fromRgba(color).name();
}

QFont pickerFont(int pixels) {
    QFont font;
    font.setPixelSize(pixels);
    return font;
}

// |objectName| serves both as the object's name and as the style's #id selector, so it must be a
// valid selector name. The selector keeps the card's look from spreading to its children.
void stylePickerCard(QWidget* card, const QString& objectName, int radius) {
    card->setObjectName(objectName);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        QStringLiteral("#%1{background:white;border-radius:%2px;}").arg(objectName).arg(radius));
}

QLabel* makePickerTitle(const QString& text, QWidget* parent) {
    auto* title = new PlainLabel(text, parent);
    title->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:600;color:%2;")
                             .arg(kTitleSize)
                             .arg(pickerColor(AppTheme::kTextPrimary)));
    return title;
}

QLineEdit* makePickerSearch(const QString& objectName, QWidget* parent) {
    auto* search = new QLineEdit(parent);
    search->setObjectName(objectName);
    // The icon comes from the parent's style, so |parent| must not be null here.
    search->addAction(parent->style()->standardIcon(QStyle::SP_FileDialogContentsView),
                      QLineEdit::LeadingPosition);
    return search;
}

QLabel* makePickerEmptyView(const QString& text, QWidget* parent) {
    auto* empty = new PlainLabel(text, parent);
    empty->setAlignment(Qt::AlignCenter);
    empty->setStyleSheet(
        QStringLiteral("color:%1;font-size:14px;").arg(pickerColor(AppTheme::kTextTertiary)));
    return empty;
}

QWidget* makePickerLoadingView(QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->addWidget(new BusySpinner(28, QColor::fromRgba(AppTheme::kPrimary), 16, 12, view), 0,
                      Qt::AlignCenter);
    return view;
}

QScrollArea* makePickerScroll(QWidget* content, const QString& contentName, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content is stretched to the viewport's width, which is why the horizontal bar can stay
    // off. Content with a larger minimum width would be cut off at the side.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content->setObjectName(contentName);
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(QStringLiteral("#%1{background:white;}").arg(contentName));
    // The scroll area takes ownership of |content| and deletes it along with itself.
    scroll->setWidget(content);
    return scroll;
}

QWidget* makePickerRule(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(pickerColor(AppTheme::kDivider)));
    return line;
}

PickerHeader makePickerHeader(const QString& title, QWidget* leading, QWidget* parent) {
    PickerHeader header;
    // Created without a parent: it gets an owner only when the caller adds it to another layout.
    // The widgets in it are children of |parent| from the start.
    header.layout = new QHBoxLayout;
    header.layout->setContentsMargins(20, 0, 12, 0);
    if (leading) header.layout->addWidget(leading);
    // The stretch gives the title all the spare width and so pushes the close button to the right
    // edge.
    header.layout->addWidget(makePickerTitle(title, parent), 1);
    header.close = new CloseButton(14, parent);
    header.close->setFocusPolicy(Qt::NoFocus);
    header.layout->addWidget(header.close);
    return header;
}

PickerFooter makePickerFooter(const QString& cancelText, const QString& confirmText,
                              QWidget* parent) {
    PickerFooter footer;
    footer.layout = new QHBoxLayout;
    footer.layout->setContentsMargins(20, 4, 16, 0);
    footer.count = new PlainLabel(parent);
    footer.count->setStyleSheet(
        QStringLiteral("color:%1;font-size:13px;").arg(pickerColor(AppTheme::kTextBody)));
    // The count takes the spare width, which keeps the buttons at the right edge however long its
    // text is.
    footer.layout->addWidget(footer.count, 1);
    footer.cancel = new QPushButton(cancelText, parent);
    footer.cancel->setStyleSheet(
        QStringLiteral(
            "QPushButton{background:white;color:%1;border:1px solid %2;border-radius:8px;"
            "padding:8px 20px;min-height:20px;}")
            .arg(pickerColor(AppTheme::kTextSecondary), pickerColor(AppTheme::kDivider)));
    footer.confirm = new QPushButton(confirmText, parent);
    // The minimum height is 22 here and 20 for cancel because cancel also has a one pixel border
    // above and below. With 8 pixels of padding on each side both come to 38.
    footer.confirm->setStyleSheet(
        QStringLiteral(
            "QPushButton{background:%1;color:white;border:none;border-radius:8px;padding:8px 20px;"
            "min-height:22px;}"
            "QPushButton:disabled{background:%2;}")
            .arg(pickerColor(AppTheme::kPrimary), pickerColor(AppTheme::kPrimaryDisabled)));
    footer.layout->addWidget(footer.cancel);
    footer.layout->addWidget(footer.confirm);
    // Both buttons share |parent| and so a window, which setTabOrder() needs.
    QWidget::setTabOrder(footer.cancel, footer.confirm);
    return footer;
}

}  // namespace app
