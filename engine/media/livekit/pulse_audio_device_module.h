/*
 * Declares an audio device whose two directions, recording and playout, each have a running flag,
 * a thread and a delay figure. The interface calls set flags and start or join the threads, while
 * recordLoop() and playLoop() do the audio work. The loops share the transport and the device
 * names with the callers under mutex_, and the running flags, counters and delays through atomics.
 * Volume, mute and built-in effects are answered as unavailable or with -1.
 */
#pragma once

#include "engine/media/livekit/livekit_engine_options.h"

#include <api/task_queue/task_queue_factory.h>
#include <modules/audio_device/include/audio_device.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace engine::media {

// libwebrtc's audio device over PulseAudio: 10 ms blocks of 48 kHz audio, captured mono and
// played stereo, each on a thread of its own. libwebrtc runs its audio processing on these
// blocks, so the playout passed here is the echo canceller's reference. The microphone can be a
// synthetic tone or silence instead (machines without sound hardware).
class PulseAudioDeviceModule : public webrtc::AudioDeviceModule {
public:
    using AudioInput = LiveKitEngineOptions::AudioInput;

    static rtc::scoped_refptr<PulseAudioDeviceModule> create(webrtc::TaskQueueFactory* queues, AudioInput input,
                                                             bool playAudio);
    PulseAudioDeviceModule(AudioInput input, bool playAudio);
    ~PulseAudioDeviceModule() override;

    // PulseAudio source and sink names; empty: the server's default. Applied to running streams.
    void setInputDevice(const std::string& name);
    void setOutputDevice(const std::string& name);
    // The name as last set, empty for the default; it does not tell which device the server
    // picked.
    std::string outputDevice() const;

    // AudioDeviceModule
    int32_t ActiveAudioLayer(AudioLayer* audioLayer) const override;
    int32_t RegisterAudioCallback(webrtc::AudioTransport* audioCallback) override;
    int32_t Init() override;
    int32_t Terminate() override;
    // The initialized flags are only reported; StartPlayout() and StartRecording() do not check
    // them.
    bool Initialized() const override { return initialized_; }
    // One entry each way, since the real choice is made by name through setInputDevice() and
    // setOutputDevice(). For the same reason SetPlayoutDevice() and SetRecordingDevice() accept
    // any index and change nothing.
    int16_t PlayoutDevices() override { return 1; }
    int16_t RecordingDevices() override { return 1; }
    int32_t PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                              char guid[webrtc::kAdmMaxGuidSize]) override;
    int32_t RecordingDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                char guid[webrtc::kAdmMaxGuidSize]) override;
    int32_t SetPlayoutDevice(uint16_t) override { return 0; }
    int32_t SetPlayoutDevice(WindowsDeviceType) override { return 0; }
    int32_t SetRecordingDevice(uint16_t) override { return 0; }
    int32_t SetRecordingDevice(WindowsDeviceType) override { return 0; }
    int32_t PlayoutIsAvailable(bool* available) override;
    int32_t InitPlayout() override;
    bool PlayoutIsInitialized() const override { return playoutInitialized_; }
    int32_t RecordingIsAvailable(bool* available) override;
    int32_t InitRecording() override;
    bool RecordingIsInitialized() const override { return recordingInitialized_; }
    int32_t StartPlayout() override;
    int32_t StopPlayout() override;
    bool Playing() const override { return playing_; }
    int32_t StartRecording() override;
    int32_t StopRecording() override;
    bool Recording() const override { return recording_; }
    int32_t InitSpeaker() override { return 0; }
    bool SpeakerIsInitialized() const override { return true; }
    int32_t InitMicrophone() override { return 0; }
    bool MicrophoneIsInitialized() const override { return true; }
    int32_t SpeakerVolumeIsAvailable(bool* available) override;
    // The volume and mute calls fail in line with their availability queries, which answer false,
    // and leave the out parameters untouched.
    int32_t SetSpeakerVolume(uint32_t) override { return -1; }
    int32_t SpeakerVolume(uint32_t*) const override { return -1; }
    int32_t MaxSpeakerVolume(uint32_t*) const override { return -1; }
    int32_t MinSpeakerVolume(uint32_t*) const override { return -1; }
    int32_t MicrophoneVolumeIsAvailable(bool* available) override;
    int32_t SetMicrophoneVolume(uint32_t) override { return -1; }
    int32_t MicrophoneVolume(uint32_t*) const override { return -1; }
    int32_t MaxMicrophoneVolume(uint32_t*) const override { return -1; }
    int32_t MinMicrophoneVolume(uint32_t*) const override { return -1; }
    int32_t SpeakerMuteIsAvailable(bool* available) override;
    int32_t SetSpeakerMute(bool) override { return -1; }
    int32_t SpeakerMute(bool*) const override { return -1; }
    int32_t MicrophoneMuteIsAvailable(bool* available) override;
    int32_t SetMicrophoneMute(bool) override { return -1; }
    int32_t MicrophoneMute(bool*) const override { return -1; }
    int32_t StereoPlayoutIsAvailable(bool* available) const override;
    int32_t SetStereoPlayout(bool enable) override;
    int32_t StereoPlayout(bool* enabled) const override;
    int32_t StereoRecordingIsAvailable(bool* available) const override;
    int32_t SetStereoRecording(bool enable) override;
    int32_t StereoRecording(bool* enabled) const override;
    int32_t PlayoutDelay(uint16_t* delayMS) const override;
    // With no built-in effects reported, echo cancellation, gain control and noise suppression are
    // left to libwebrtc's own processing.
    bool BuiltInAECIsAvailable() const override { return false; }
    bool BuiltInAGCIsAvailable() const override { return false; }
    bool BuiltInNSIsAvailable() const override { return false; }
    int32_t EnableBuiltInAEC(bool) override { return -1; }
    int32_t EnableBuiltInAGC(bool) override { return -1; }
    int32_t EnableBuiltInNS(bool) override { return -1; }

private:
    void recordLoop();
    void playLoop();
    // One 10 ms block of the synthetic microphone.
    void fillSynthetic(int16_t* samples, size_t count);

    const AudioInput input_;
    const bool playAudio_;

    // Guards transport_, inputDevice_ and outputDevice_. The loops hold it through each transport
    // callback, so a setter may have to wait for one to end.
    mutable std::mutex mutex_;
    webrtc::AudioTransport* transport_ = nullptr;
    std::string inputDevice_;
    std::string outputDevice_;
    // Raised at each change of device. The loops compare it at each block without the lock, and
    // fetch the name only to open a stream.
    std::atomic<int> inputGeneration_{0};
    std::atomic<int> outputGeneration_{0};

    // Plain bools, because the audio threads do not touch these three.
    bool initialized_ = false;
    bool playoutInitialized_ = false;
    bool recordingInitialized_ = false;
    // Set by the start calls and cleared by the stop calls while the loops poll them, hence
    // atomic.
    std::atomic<bool> playing_{false};
    std::atomic<bool> recording_{false};
    // Latest stream latency in milliseconds, written by the thread that owns the stream; the
    // record thread reads both. A failed stream leaves its last figure in place.
    std::atomic<uint32_t> recordDelayMs_{0};
    std::atomic<uint32_t> playDelayMs_{0};
    std::thread recordThread_;
    std::thread playThread_;
    // The angle of the synthetic sine in radians, wrapped at 2 * pi. Only the record thread uses
    // it and the block count, so neither needs a lock.
    double phase_ = 0;
    uint64_t syntheticBlocks_ = 0;
};

}  // namespace engine::media
