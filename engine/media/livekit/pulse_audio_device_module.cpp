/*
 * Moves audio between libwebrtc and PulseAudio in blocks of 480 frames. Starting a direction
 * spawns a thread that loops until its flag clears, and stopping it joins that thread. The record
 * loop reads or synthesizes a block and hands it to the registered transport; the play loop asks
 * the transport for a block and writes it out. The device setters store a name under mutex_ and
 * raise a generation counter, which the loops compare at each block to reopen their stream. While
 * no stream works, the clock paces the loops.
 */
#include "engine/media/livekit/pulse_audio_device_module.h"

#include <api/make_ref_counted.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace engine::media {

namespace {

constexpr int kSampleRate = 48000;
constexpr size_t kFramesPer10Ms = kSampleRate / 100;
constexpr int kPlayChannels = 2;
constexpr int kRecordChannels = 1;
constexpr auto kBlock = std::chrono::milliseconds(10);
// A stream that failed (no server, device gone) is tried again this often; silence meanwhile.
constexpr auto kReopenInterval = std::chrono::seconds(2);
// The synthetic microphone: a tone gliding between these frequencies, loud enough to count as
// voice, switched on and off so that noise suppression does not take it for steady noise.
constexpr double kToneLowHz = 300;
constexpr double kToneHighHz = 900;
constexpr double kToneAmplitude = 0.3 * 32767;
// In blocks of 10 ms: 600 ms of tone, then 150 ms of silence, a cycle of 750 ms.
constexpr int kToneBlocksOn = 60;
constexpr int kToneBlocksOff = 15;

// Returns null on failure; the loops then run on the clock and try again later. An empty device
// name becomes a null pointer, which asks PulseAudio for its default.
pa_simple* openStream(pa_stream_direction_t direction, const std::string& device, int channels) {
    pa_sample_spec spec{PA_SAMPLE_S16LE, kSampleRate, static_cast<uint8_t>(channels)};
    pa_buffer_attr attr;
    std::memset(&attr, 0xff, sizeof attr);  // (uint32_t)-1: the server's choice
    // A mono record block is 480 * 1 * 2 = 960 bytes, so capture is asked for in 10 ms pieces. A
    // stereo block is 1920 bytes, so tlength is 7680, a target of 40 ms queued for playback; a
    // lower value would cut the delay but leave less room for a late block.
    const uint32_t block = kFramesPer10Ms * channels * sizeof(int16_t);
    if (direction == PA_STREAM_RECORD) attr.fragsize = block;
    else attr.tlength = block * 4;
    int error = 0;
    return pa_simple_new(nullptr, "quenlo", direction, device.empty() ? nullptr : device.c_str(),
                         direction == PA_STREAM_RECORD ? "microphone" : "meeting audio", &spec, nullptr, &attr, &error);
}

// PulseAudio gives microseconds, or an unsigned -1 on failure. That case counts as no delay, since
// dividing it would give a huge number.
uint32_t latencyMs(pa_simple* stream) {
    int error = 0;
    const pa_usec_t usec = pa_simple_get_latency(stream, &error);
    return usec == static_cast<pa_usec_t>(-1) ? 0 : static_cast<uint32_t>(usec / 1000);
}

}  // namespace

// The base class leaves reference counting abstract and make_ref_counted supplies it, so instances
// come from here and not from plain new.
rtc::scoped_refptr<PulseAudioDeviceModule> PulseAudioDeviceModule::create(webrtc::TaskQueueFactory*, AudioInput input,
                                                                          bool playAudio) {
    return rtc::make_ref_counted<PulseAudioDeviceModule>(input, playAudio);
}

PulseAudioDeviceModule::PulseAudioDeviceModule(AudioInput input, bool playAudio) : input_(input), playAudio_(playAudio) {}

// Destroying a std::thread that is still joinable ends the process, so both loops are joined
// before the members go.
PulseAudioDeviceModule::~PulseAudioDeviceModule() { Terminate(); }

// The name is stored before the counter rises, so a loop that sees the new count finds the new
// name. Setting the same name again also reopens the stream.
void PulseAudioDeviceModule::setInputDevice(const std::string& name) {
    std::lock_guard lock(mutex_);
    inputDevice_ = name;
    ++inputGeneration_;
}

void PulseAudioDeviceModule::setOutputDevice(const std::string& name) {
    std::lock_guard lock(mutex_);
    outputDevice_ = name;
    ++outputGeneration_;
}

std::string PulseAudioDeviceModule::outputDevice() const {
    std::lock_guard lock(mutex_);
    return outputDevice_;
}

int32_t PulseAudioDeviceModule::ActiveAudioLayer(AudioLayer* audioLayer) const {
    *audioLayer = kLinuxPulseAudio;
    return 0;
}

// Takes the lock that the loops hold while they call the transport, so once a call with null
// returns, neither loop is inside the old transport or will call it again. The transport must not
// call this or a device setter from its callback: mutex_ is not recursive.
int32_t PulseAudioDeviceModule::RegisterAudioCallback(webrtc::AudioTransport* audioCallback) {
    std::lock_guard lock(mutex_);
    transport_ = audioCallback;
    return 0;
}

int32_t PulseAudioDeviceModule::Init() {
    initialized_ = true;
    return 0;
}

int32_t PulseAudioDeviceModule::Terminate() {
    StopRecording();
    StopPlayout();
    initialized_ = false;
    return 0;
}

// The single entry stands for whatever device was set by name; an index other than 0 fails. guid
// may be null, name may not.
int32_t PulseAudioDeviceModule::PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                                  char guid[webrtc::kAdmMaxGuidSize]) {
    if (index != 0) return -1;
    std::snprintf(name, webrtc::kAdmMaxDeviceNameSize, "default");
    if (guid) guid[0] = 0;
    return 0;
}

int32_t PulseAudioDeviceModule::RecordingDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                                    char guid[webrtc::kAdmMaxGuidSize]) {
    return PlayoutDeviceName(index, name, guid);
}

int32_t PulseAudioDeviceModule::PlayoutIsAvailable(bool* available) {
    *available = true;
    return 0;
}

int32_t PulseAudioDeviceModule::RecordingIsAvailable(bool* available) {
    *available = true;
    return 0;
}

int32_t PulseAudioDeviceModule::InitPlayout() {
    playoutInitialized_ = true;
    return 0;
}

int32_t PulseAudioDeviceModule::InitRecording() {
    recordingInitialized_ = true;
    return 0;
}

int32_t PulseAudioDeviceModule::StartPlayout() {
    // exchange() gives the former value, so a second start while playing returns before it assigns
    // over a running std::thread, which would end the process.
    if (playing_.exchange(true)) return 0;
    playThread_ = std::thread([this] { playLoop(); });
    return 0;
}

// playLoop() looks at the flag once per block, so the join waits for the block in hand and for the
// final drain. The play thread must not call this, as it cannot join itself.
int32_t PulseAudioDeviceModule::StopPlayout() {
    playing_ = false;
    if (playThread_.joinable()) playThread_.join();
    playoutInitialized_ = false;
    return 0;
}

int32_t PulseAudioDeviceModule::StartRecording() {
    if (recording_.exchange(true)) return 0;
    recordThread_ = std::thread([this] { recordLoop(); });
    return 0;
}

int32_t PulseAudioDeviceModule::StopRecording() {
    recording_ = false;
    if (recordThread_.joinable()) recordThread_.join();
    recordingInitialized_ = false;
    return 0;
}

int32_t PulseAudioDeviceModule::SpeakerVolumeIsAvailable(bool* available) {
    *available = false;
    return 0;
}

int32_t PulseAudioDeviceModule::MicrophoneVolumeIsAvailable(bool* available) {
    *available = false;
    return 0;
}

int32_t PulseAudioDeviceModule::SpeakerMuteIsAvailable(bool* available) {
    *available = false;
    return 0;
}

int32_t PulseAudioDeviceModule::MicrophoneMuteIsAvailable(bool* available) {
    *available = false;
    return 0;
}

int32_t PulseAudioDeviceModule::StereoPlayoutIsAvailable(bool* available) const {
    *available = true;
    return 0;
}

// The play loop is fixed to two channels, so a request for mono is refused; SetStereoRecording()
// refuses stereo for the same reason.
int32_t PulseAudioDeviceModule::SetStereoPlayout(bool enable) { return enable ? 0 : -1; }

int32_t PulseAudioDeviceModule::StereoPlayout(bool* enabled) const {
    *enabled = true;
    return 0;
}

int32_t PulseAudioDeviceModule::StereoRecordingIsAvailable(bool* available) const {
    *available = false;
    return 0;
}

int32_t PulseAudioDeviceModule::SetStereoRecording(bool enable) { return enable ? -1 : 0; }

int32_t PulseAudioDeviceModule::StereoRecording(bool* enabled) const {
    *enabled = false;
    return 0;
}

int32_t PulseAudioDeviceModule::PlayoutDelay(uint16_t* delayMS) const {
    *delayMS = static_cast<uint16_t>(playDelayMs_.load());
    return 0;
}

// Each call counts as one block, silent ones included, so the on and off times advance with the
// blocks. With AudioInput::PulseAudio it gives plain silence, which recordLoop() uses while no
// stream works.
void PulseAudioDeviceModule::fillSynthetic(int16_t* samples, size_t count) {
    const uint64_t block = syntheticBlocks_++;
    const bool on = input_ == AudioInput::SyntheticTone && (block % (kToneBlocksOn + kToneBlocksOff)) < kToneBlocksOn;
    if (!on) {
        std::memset(samples, 0, count * sizeof(int16_t));
        return;
    }
    const double position = double(block % kToneBlocksOn) / kToneBlocksOn;
    // With block % 60 at 30, position is 0.5 and the tone is 300 + 600 * 0.5 = 600 Hz.
    const double frequency = kToneLowHz + (kToneHighHz - kToneLowHz) * position;
    for (size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<int16_t>(kToneAmplitude * std::sin(phase_));
        // phase_ carries over between blocks, so the wave goes on without a jump when the
        // frequency changes at a block's edge; a jump would be heard as a click.
        phase_ += 2 * M_PI * frequency / kSampleRate;
        if (phase_ > 2 * M_PI) phase_ -= 2 * M_PI;
    }
}

void PulseAudioDeviceModule::recordLoop() {
    std::vector<int16_t> block(kFramesPer10Ms * kRecordChannels);
    pa_simple* stream = nullptr;
    // The counters start at 0, so -1 differs and makes the first pass open the stream.
    int generation = -1;
    auto next = std::chrono::steady_clock::now();
    auto lastOpen = next;
    while (recording_) {
        bool captured = false;
        if (input_ == AudioInput::PulseAudio) {
            const bool retry = !stream && std::chrono::steady_clock::now() - lastOpen > kReopenInterval;
            if (generation != inputGeneration_ || retry) {
                lastOpen = std::chrono::steady_clock::now();
                if (stream) pa_simple_free(stream);
                std::string device;
                {
                    std::lock_guard lock(mutex_);
                    device = inputDevice_;
                }
                generation = inputGeneration_;
                stream = openStream(PA_STREAM_RECORD, device, kRecordChannels);
            }
            int error = 0;
            // The read blocks until 10 ms of sound are there, which paces the loop without a
            // sleep.
            if (stream && pa_simple_read(stream, block.data(), block.size() * sizeof(int16_t), &error) == 0) {
                captured = true;
                recordDelayMs_ = latencyMs(stream);
            } else if (stream) {
                pa_simple_free(stream);
                stream = nullptr;  // reopened at the next change of device; silence meanwhile
            }
        }
        if (!captured) {
            // Synthetic sound, and silence without a working device, keep real time by the clock.
            fillSynthetic(block.data(), block.size());
            // Deadlines add up from one start, so time spent in the loop does not stretch the 10
            // ms.
            next += kBlock;
            std::this_thread::sleep_until(next);
        } else {
            // Keeps the deadline current, so that when the stream later fails the loop does not
            // race through blocks to catch up.
            next = std::chrono::steady_clock::now();
        }
        std::lock_guard lock(mutex_);
        if (transport_) {
            uint32_t newMicLevel = 0;
            // The two delays are added because the echo canceller needs the whole way from playout
            // back to the microphone.
            transport_->RecordedDataIsAvailable(block.data(), kFramesPer10Ms, sizeof(int16_t) * kRecordChannels,
                                                kRecordChannels, kSampleRate, recordDelayMs_ + playDelayMs_, 0, 0,
                                                false, newMicLevel);
        }
    }
    if (stream) pa_simple_free(stream);
}

void PulseAudioDeviceModule::playLoop() {
    std::vector<int16_t> block(kFramesPer10Ms * kPlayChannels);
    pa_simple* stream = nullptr;
    int generation = -1;
    auto next = std::chrono::steady_clock::now();
    auto lastOpen = next;
    while (playing_) {
        {
            // The transport is asked even when playAudio_ is false, so libwebrtc still gets its
            // regular calls for playout.
            std::lock_guard lock(mutex_);
            size_t produced = 0;
            int64_t elapsed = 0;
            int64_t ntp = 0;
            if (transport_) {
                transport_->NeedMorePlayData(kFramesPer10Ms, sizeof(int16_t) * kPlayChannels, kPlayChannels,
                                             kSampleRate, block.data(), produced, &elapsed, &ntp);
            }
            // Without this the samples of the last block would be played again.
            if (produced == 0) std::fill(block.begin(), block.end(), 0);
        }
        bool written = false;
        if (playAudio_) {
            const bool retry = !stream && std::chrono::steady_clock::now() - lastOpen > kReopenInterval;
            if (generation != outputGeneration_ || retry) {
                lastOpen = std::chrono::steady_clock::now();
                if (stream) pa_simple_free(stream);
                std::string device;
                {
                    std::lock_guard lock(mutex_);
                    device = outputDevice_;
                }
                generation = outputGeneration_;
                stream = openStream(PA_STREAM_PLAYBACK, device, kPlayChannels);
            }
            int error = 0;
            // The write blocks while the server's buffer is full, and so holds the loop to the
            // speed of playback.
            if (stream && pa_simple_write(stream, block.data(), block.size() * sizeof(int16_t), &error) == 0) {
                written = true;
                playDelayMs_ = latencyMs(stream);
            } else if (stream) {
                pa_simple_free(stream);
                stream = nullptr;
            }
        }
        if (!written) {
            next += kBlock;
            std::this_thread::sleep_until(next);
        } else {
            next = std::chrono::steady_clock::now();
        }
    }
    if (stream) {
        int error = 0;
        // Draining waits until the queued audio has been played; freeing the stream at once would
        // cut off its end.
        pa_simple_drain(stream, &error);
        pa_simple_free(stream);
    }
}

}  // namespace engine::media
