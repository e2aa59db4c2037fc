#pragma once

#include <QString>

namespace engine::media {

// How the LiveKit engine reaches devices and the network.
struct LiveKitEngineOptions {
    // ICE on the loopback interface only, for a server on this machine (tests); media is then sent
    // at its full rate from the start.
    bool loopbackOnly = false;
    // Lists a camera "synthetic:camera" and a screen "synthetic:screen" that draw moving test
    // pictures, for machines without capture devices.
    bool syntheticVideo = false;
    enum class AudioInput { PulseAudio, SyntheticTone, Silence };
    // Where the microphone's sound comes from; PulseAudio is the real device.
    AudioInput audioInput = AudioInput::PulseAudio;
    // Remote sound is played through PulseAudio unless this is off (then it is taken and dropped).
    bool playAudio = true;
    // Sent layers and resolution drop while encoding cannot keep up with capture. Tests on a
    // shared machine turn it off, so that a busy CPU does not change what they observe.
    bool cpuAdaptation = true;
    // Where libwebrtc's own log lines go (stderr) and from which severity: 0 verbose .. 4 none.
    int webrtcLogSeverity = 4;
    // What the client calls itself in the join request.
    QString sdkVersion = QStringLiteral("0.1.0");
};

}  // namespace engine::media
