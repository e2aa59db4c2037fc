/*
 * Gives tests a set of texts that name their own key, applied to the shared I18n instance through
 * the same call that takes a remote pack. Nested texts stay readable: "missed {0}" filled with
 * "video" can itself fill "<call-named {0}>". The instance is process-wide, so the texts stay in
 * place after the calling suite ends.
 */
#pragma once

#include <QJsonObject>
#include <QTemporaryDir>

#include "core/i18n/i18n.h"
#include "tests/support/await.h"

namespace app::testing {

// Installs texts with visible placeholders for the message-type keys, so that tests see which key
// was chosen and with which arguments.
inline void installMessageTexts() {
    // Being static, the directory outlives this call and is removed at program exit. A second call
    // reuses it, so the path given to I18n stays valid.
    static QTemporaryDir supportDir;
    I18n& i18n = I18n::instance();
    i18n.setSupportDir(supportDir.path());
    // Waiting here means that the texts are in use before the first test asks for one.
    testing_support::await(i18n.applyRemotePack(
        QStringLiteral("zh"), QJsonObject{
                                  {"im.revokedPlaceholder", "<revoked>"},
                                  {"im.typeImage", "<image>"},
                                  {"im.typeFile", "<file>"},
                                  {"im.typeFileWithName", "<file {0}>"},
                                  {"im.typeVideo", "<video>"},
                                  {"im.typeRecording", "<recording {0}>"},
                                  {"im.typeRecordingWithName", "<recording-named {0}>"},
                                  {"im.typeCall", "<call {0}>"},
                                  {"im.typeCallWithName", "<call-named {0}>"},
                                  {"im.typeMeetingInvite", "<invite {0}>"},
                                  {"im.meetingInvite", "<meeting invite>"},
                                  {"im.callRecord", "<call record>"},
                                  {"im.audioCall", "audio"},
                                  {"im.videoCall", "video"},
                                  {"im.callRejected", "rejected {0}"},
                                  {"im.callMissed", "missed {0}"},
                                  {"im.callCanceled", "cancelled {0}"},
                                  {"im.callBusy", "busy {0}"},
                                  {"im.callEnded", "ended {0}"},
                                  {"im.callDuration", "{0} {1}"},
                                  {"im.uploadFailed", "<upload failed>"},
                                  {"contact.loadFailed", "<load failed: {0}>"},
                              }));
}

}  // namespace app::testing
