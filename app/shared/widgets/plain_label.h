#pragma once

#include <QLabel>
#include <QString>

namespace app {

// The client's label. What it shows is text: names, titles and messages come from the server, a
// peer or the user, and a name such as "<b>Host</b>" must read as typed, never restyle itself or
// lose its brackets. Every label of the application is one of these (or derives from it); a
// label that really wants markup sets it explicitly and escapes what it did not write itself.
class PlainLabel : public QLabel {
    Q_OBJECT
public:
    explicit PlainLabel(QWidget* parent = nullptr);
    explicit PlainLabel(const QString& text, QWidget* parent = nullptr);
};

// A tooltip that shows |text| as typed: Qt reads a tooltip that looks like markup as markup, so
// such a text is handed over escaped.
QString plainToolTip(const QString& text);

}  // namespace app
