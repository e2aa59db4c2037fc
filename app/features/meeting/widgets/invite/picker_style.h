#pragma once

#include <QFont>
#include <QRgb>
#include <QString>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QPushButton;
class QWidget;

namespace app {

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
// The same over a host with a column layout; the rows go in |rows|.
QScrollArea* makePickerRowsScroll(const QString& hostName, QWidget** host, QVBoxLayout** rows,
                                  QWidget* parent);
// The thin rule above the footer.
QWidget* makePickerRule(QWidget* parent);
// The footer's count of chosen items.
QLabel* makePickerCount(QWidget* parent);
// The footer's outlined cancel and filled confirm buttons.
void stylePickerCancel(QPushButton* button);
void stylePickerConfirm(QPushButton* button);

}  // namespace app
