/*
 * Builds the request body from parallel lists of device ids, labels and audio ids, where the ids
 * decide the number of entries and shorter lists are filled up with empty strings.
 */
#include <gtest/gtest.h>

#include <QJsonArray>

#include "features/meeting/services/local_device_reporter.h"

namespace app {
namespace {

TEST(LocalDeviceReporterBody, OneEntryPerIdWithMissingLabelsAndAudioIdsEmpty) {
    const auto body =
        LocalDeviceReporter::requestBody({"cap-1", "cap-2", "cap-3"}, {"Card A", "Card B"}, {});
    ASSERT_TRUE(body.has_value());
    const QJsonArray devices = body->value("devices").toArray();
    ASSERT_EQ(devices.size(), 3);
    EXPECT_EQ(
        devices[0].toObject(),
        (QJsonObject{{"device_id", "cap-1"}, {"device_label", "Card A"}, {"audio_device_id", ""}}));
    EXPECT_EQ(devices[2].toObject(),
              (QJsonObject{{"device_id", "cap-3"}, {"device_label", ""}, {"audio_device_id", ""}}));
}

// Without an id there is no body at all, even when a label and an audio id are given.
TEST(LocalDeviceReporterBody, NoDevicesNoRequest) {
    EXPECT_FALSE(LocalDeviceReporter::requestBody({}, {"label"}, {"audio"}).has_value());
}

}  // namespace
}  // namespace app
