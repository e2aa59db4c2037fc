#pragma once

#include <QObject>

namespace app {

// Cancels the requests it was given to; a request started after cancel() fails at once.
class HttpCancelToken : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void cancel();
    bool isCancelled() const { return cancelled_; }

signals:
    void cancelled();

private:
    bool cancelled_ = false;
};

}  // namespace app
