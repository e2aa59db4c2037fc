#pragma once

#include <QFuture>

namespace app {

// Opens the TLS backend (Qt's TLS plug-in and the OpenSSL libraries it loads) on a pool thread.
// Whatever asks for it first otherwise opens it on the UI thread, 10-20 ms in one step: every
// QWebSocket does so when it is constructed, and every network request when it is sent. The
// returned future finishes once the backend is open; awaiting it keeps that step off the UI
// thread.
QFuture<void> warmUpTlsBackend();

}  // namespace app
