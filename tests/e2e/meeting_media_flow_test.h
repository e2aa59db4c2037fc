#pragma once

#include <memory>

#include "engine/media/scoped_media_engine.h"
#include "tests/integration/call_e2e/call_sfu.h"
#include "tests/integration/call_e2e/synthetic_media_engine.h"
#include "tests/integration/contact_screens/contact_flow_fixture.h"

namespace app::login_testing {

// Alice in the whole client with real media: the test server's join replies point at the media
// test server (one for the suite), and her media engine publishes a synthetic camera and tone.
class MeetingMediaFlowTest : public ContactFlowTest {
protected:
    static void SetUpTestSuite() {
        ContactFlowTest::SetUpTestSuite();
        sfu() = std::make_unique<CallSfu>();
    }
    static void TearDownTestSuite() { sfu().reset(); }

    void SetUp() override {
        ContactFlowTest::SetUp();
        ASSERT_TRUE(sfu()->isRunning()) << sfu()->error().toStdString();
        server_->setMediaRoom(sfu()->settings());
        media_ = testing_media::syntheticMediaEngine();
    }

    void TearDown() override {
        ContactFlowTest::TearDown();
        media_.reset();
    }

    static std::unique_ptr<CallSfu>& sfu() {
        static std::unique_ptr<CallSfu> server;
        return server;
    }

    std::unique_ptr<engine::media::ScopedMediaEngine> media_;
};

}  // namespace app::login_testing
