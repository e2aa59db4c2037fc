#pragma once

#include <QWidget>

class QPushButton;

namespace app {

// Asks a member to sign in after the host started a sign-in. One press sends one sign-in: the
// button waits until the page reports the answer.
class SigninPromptCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTopGap = 120;
    static constexpr int kWidth = 320;

    explicit SigninPromptCard(QWidget* parent = nullptr);

    QPushButton* signinButton() const { return signin_; }
    // The sign-in sent has been answered; a further press sends another.
    void setPending(bool pending);
    bool isPending() const { return pending_; }

signals:
    void submitted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* signin_ = nullptr;
    bool pending_ = false;
};

}  // namespace app
