#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QUuid>

#include "engine/media/livekit/livekit_engine_options.h"
#include "sfu_process.h"
#include "tests/support/missing_service.h"

namespace app::testing {

// One LiveKit-protocol test server for the whole suite, and a room of its own for each test.
class SfuRoomSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sfu_ = new SfuProcess(); }
    static void TearDownTestSuite() {
        delete sfu_;
        sfu_ = nullptr;
    }
    void SetUp() override {
        if (sfu_->url().isEmpty()) QUENLO_MISSING("the media test server: " + sfu_->error().toStdString());
        room_ = QStringLiteral("meeting-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    }

    // A client on loopback with a synthetic camera, playing nothing, at a fixed encoder load.
    static engine::media::LiveKitEngineOptions engineOptions(
        engine::media::LiveKitEngineOptions::AudioInput audio) {
        engine::media::LiveKitEngineOptions options;
        options.loopbackOnly = true;
        options.syntheticVideo = true;
        options.audioInput = audio;
        options.playAudio = false;
        options.cpuAdaptation = false;
        return options;
    }

    static inline SfuProcess* sfu_ = nullptr;
    QString room_;
};

}  // namespace app::testing
