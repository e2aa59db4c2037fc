#pragma once

#include <QColor>
#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class QLineEdit;

namespace app {

class DialogButton;

// A card asking for one line of text: a title, a field pre-filled with the current text and a
// row of cancel and confirm buttons. Confirm (or Return) gives the trimmed text; cancel, Escape
// or a tap beside it give nothing.
class TextFieldDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadius = 12;

    struct Options {
        QString title;
        QString placeholder;
        QString confirmText;
        QColor confirmColor;
        // The most characters that can be typed (0: the field's own limit); a longer current
        // text is kept whole.
        int maxLength = 0;
        int width = 0;
        QString objectName;
        QString fieldObjectName;
        QString confirmObjectName;
        // An empty text is refused and the dialog stays open.
        bool keepOpenWhenEmpty = false;
        // The current text is selected when the dialog opens, so typing replaces it.
        bool selectAllOnOpen = false;
    };

    TextFieldDialog(const Options& options, const QString& currentText, QWidget* parent = nullptr);

    // Lays |dialog| over |context|'s window and waits for it; takes ownership of |dialog|.
    static QCoro::Task<std::optional<QString>> run(QWidget* context, TextFieldDialog* dialog);

    QLineEdit* field() const { return field_; }
    DialogButton* confirmButton() const { return confirm_; }
    DialogButton* cancelButton() const { return cancel_; }

signals:
    void confirmed(const QString& text);
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tryConfirm();

    Options options_;
    QLineEdit* field_ = nullptr;
    DialogButton* confirm_ = nullptr;
    DialogButton* cancel_ = nullptr;
};

}  // namespace app
