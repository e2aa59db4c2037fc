#pragma once

#include <QFont>
#include <QRgb>
#include <QString>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QPushButton;
class QWidget;

namespace app {

class CloseButton;

// The small look shared by the meeting's contact picker and the recordings' share dialog.

// |color| as a style sheet colour.
QString pickerColor(QRgb color);
// The default font at |pixels| pixels.
QFont pickerFont(int pixels);

// Styles the dialog card named |objectName|: white with rounded corners.
void stylePickerCard(QWidget* card, const QString& objectName, int radius);
// The header's bold title.
QLabel* makePickerTitle(const QString& text, QWidget* parent);
// The search field with its leading magnifier; no placeholder.
QLineEdit* makePickerSearch(const QString& objectName, QWidget* parent);
// The list's "nothing found" text.
QLabel* makePickerEmptyView(const QString& text, QWidget* parent);
// The list's spinner shown while the directory loads.
QWidget* makePickerLoadingView(QWidget* parent);
// The list's scroll area over |content|, named |contentName| and white.
QScrollArea* makePickerScroll(QWidget* content, const QString& contentName, QWidget* parent);
// The thin rule above the footer.
QWidget* makePickerRule(QWidget* parent);

// The header: an optional |leading| icon, the bold title and the close button, which takes no
// focus (Escape and the cancel button close by keyboard).
struct PickerHeader {
    QHBoxLayout* layout = nullptr;
    CloseButton* close = nullptr;
};
PickerHeader makePickerHeader(const QString& title, QWidget* leading, QWidget* parent);

// The footer: the count of chosen items, then the outlined cancel and the filled confirm buttons.
struct PickerFooter {
    QHBoxLayout* layout = nullptr;
    QLabel* count = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* confirm = nullptr;
};
PickerFooter makePickerFooter(const QString& cancelText, const QString& confirmText,
                              QWidget* parent);

}  // namespace app
