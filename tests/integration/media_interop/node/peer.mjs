// A peer on the official LiveKit Node SDK for the interop test and benchmark. It joins a room,
// publishes a tone and a moving picture, and reports what it sees as one JSON object a line on
// stdout; it takes commands the same way on stdin.
//
// Environment: LIVEKIT_URL, SFU_API_KEY, SFU_API_SECRET, ROOM, IDENTITY, and optionally
// VIDEO_SIZE ("640x480"; "none" publishes nothing) and SPEAK ("0" sends silence).
//
// Out: connected {ms}, participantConnected {identity}, trackSubscribed {identity, kind, name},
//      videoFrame {identity, width, height, ms} (the first of a track and every new size; ms since
//      the connect began), audio {identity, rms} (the first received sound that is not silence),
//      data {identity, topic, payload, kind}, activeSpeakers {identities},
//      participantDisconnected {identity}, disconnected, error {message}. Every event also has at:
//      when it happened, in ms since the epoch, so that the events of two peers can be set side by side.
// In:  {"cmd":"data","payload":..,"topic":..,"reliable":bool}, {"cmd":"leave"}.
import {
  AudioFrame,
  AudioSource,
  AudioStream,
  DataPacketKind,
  LocalAudioTrack,
  LocalVideoTrack,
  Room,
  RoomEvent,
  TrackKind,
  TrackPublishOptions,
  TrackSource,
  VideoBufferType,
  VideoFrame,
  VideoSource,
  VideoStream,
  dispose,
} from '@livekit/rtc-node';
import { AccessToken } from 'livekit-server-sdk';
import { webcrypto } from 'node:crypto';
import { createInterface } from 'node:readline';

// The token library signs with WebCrypto, global only from Node 19 on.
globalThis.crypto ??= webcrypto;

const SAMPLE_RATE = 48000;
const FRAME_SAMPLES = SAMPLE_RATE / 100; // 10 ms
const TONE_HZ = 440;
const TONE_AMPLITUDE = 12000;
// RMS (of 16-bit samples) above which received sound counts as not silence.
const SOUND_RMS = 300;
const FRAME_INTERVAL_MS = 33;

const env = (name, fallback) => process.env[name] ?? fallback;
const emit = (event, fields = {}) =>
  process.stdout.write(JSON.stringify({ event, ...fields, at: Math.round(performance.timeOrigin + performance.now()) }) + '\n');

const [width, height] = env('VIDEO_SIZE', '640x480') === 'none' ? [0, 0] : env('VIDEO_SIZE', '640x480').split('x').map(Number);
const speak = env('SPEAK', '1') !== '0';
let running = true;
let connectStart = 0;

async function token() {
  const at = new AccessToken(env('SFU_API_KEY'), env('SFU_API_SECRET'), { identity: env('IDENTITY'), name: env('IDENTITY'), ttl: '10m' });
  at.addGrant({ room: env('ROOM'), roomJoin: true });
  return at.toJwt();
}

async function watchVideo(track, identity) {
  let last = '';
  for await (const ev of new VideoStream(track)) {
    const size = `${ev.frame.width}x${ev.frame.height}`;
    if (size !== last) {
      last = size;
      emit('videoFrame', { identity, width: ev.frame.width, height: ev.frame.height, ms: Math.round(performance.now() - connectStart) });
    }
    if (!running) break;
  }
}

async function watchAudio(track, identity) {
  for await (const frame of new AudioStream(track, SAMPLE_RATE, 1)) {
    let sum = 0;
    for (const s of frame.data) sum += s * s;
    const rms = Math.sqrt(sum / Math.max(1, frame.data.length));
    if (rms > SOUND_RMS) {
      emit('audio', { identity, rms: Math.round(rms) });
      return;
    }
    if (!running) return;
  }
}

async function sendTone(source) {
  let phase = 0;
  const samples = new Int16Array(FRAME_SAMPLES);
  while (running) {
    for (let i = 0; i < FRAME_SAMPLES; i++, phase++) {
      samples[i] = speak ? Math.round(TONE_AMPLITUDE * Math.sin((2 * Math.PI * TONE_HZ * phase) / SAMPLE_RATE)) : 0;
    }
    await source.captureFrame(new AudioFrame(samples.slice(), SAMPLE_RATE, 1, FRAME_SAMPLES));
  }
}

function sendPicture(source) {
  const ySize = width * height;
  const buffer = new Uint8Array(ySize * 3 / 2);
  let n = 0;
  return setInterval(() => {
    // A bar that moves, so that every frame differs.
    buffer.fill(128, ySize);
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) buffer[y * width + x] = ((x + n * 4) % width) < width / 8 ? 235 : 40;
    }
    n++;
    source.captureFrame(new VideoFrame(buffer, width, height, VideoBufferType.I420));
  }, FRAME_INTERVAL_MS);
}

async function main() {
  const room = new Room();
  room
    .on(RoomEvent.ParticipantConnected, (p) => emit('participantConnected', { identity: p.identity }))
    .on(RoomEvent.ParticipantDisconnected, (p) => emit('participantDisconnected', { identity: p.identity }))
    .on(RoomEvent.TrackSubscribed, (track, pub, p) => {
      emit('trackSubscribed', { identity: p.identity, kind: track.kind === TrackKind.KIND_VIDEO ? 'video' : 'audio', name: pub.name });
      if (track.kind === TrackKind.KIND_VIDEO) watchVideo(track, p.identity).catch((e) => emit('error', { message: String(e) }));
      else watchAudio(track, p.identity).catch((e) => emit('error', { message: String(e) }));
    })
    .on(RoomEvent.DataReceived, (payload, p, kind, topic) => {
      emit('data', { identity: p?.identity ?? '', topic: topic ?? '', payload: new TextDecoder().decode(payload),
                     kind: kind === DataPacketKind.KIND_RELIABLE ? 'reliable' : 'lossy' });
    })
    .on(RoomEvent.ActiveSpeakersChanged, (speakers) => emit('activeSpeakers', { identities: speakers.map((s) => s.identity).sort() }))
    .on(RoomEvent.Disconnected, () => emit('disconnected'));

  connectStart = performance.now();
  await room.connect(env('LIVEKIT_URL'), await token(), { autoSubscribe: true, dynacast: false });
  emit('connected', { ms: Math.round(performance.now() - connectStart) });
  for (const p of room.remoteParticipants.values()) emit('participantConnected', { identity: p.identity });

  let pictureTimer;
  let audioSource;
  if (width > 0) {
    audioSource = new AudioSource(SAMPLE_RATE, 1);
    const mic = LocalAudioTrack.createAudioTrack('microphone', audioSource);
    await room.localParticipant.publishTrack(mic, new TrackPublishOptions({ source: TrackSource.SOURCE_MICROPHONE }));
    sendTone(audioSource).catch((e) => running && emit('error', { message: String(e) }));
    // The SDK debounces its publisher offer, and a request for one made while the last is being
    // made is dropped: a camera published right after the microphone is then never offered (on a
    // busy machine, often). Sending data waits until the publisher connection is up, which is
    // after the microphone's offer was answered; the packet is addressed to this peer alone, so
    // nobody receives it.
    await room.localParticipant.publishData(new Uint8Array([0]), { reliable: true, destination_identities: [env('IDENTITY')] });
    const videoSource = new VideoSource(width, height);
    const camera = LocalVideoTrack.createVideoTrack('camera', videoSource);
    pictureTimer = sendPicture(videoSource);
    await room.localParticipant.publishTrack(camera, new TrackPublishOptions({ source: TrackSource.SOURCE_CAMERA, simulcast: false }));
    emit('published');
  }

  const leave = async () => {
    if (!running) return;
    running = false;
    clearInterval(pictureTimer);
    await room.disconnect();
    await dispose();
    process.exit(0);
  };
  const input = createInterface({ input: process.stdin });
  input.on('line', async (line) => {
    try {
      const command = JSON.parse(line);
      if (command.cmd === 'data') {
        await room.localParticipant.publishData(new TextEncoder().encode(command.payload), { reliable: !!command.reliable, topic: command.topic });
        emit('dataSent', { topic: command.topic });
      } else if (command.cmd === 'leave') {
        await leave();
      }
    } catch (e) {
      emit('error', { message: String(e) });
    }
  });
  // The test that started the peer ended: go too.
  input.on('close', leave);
}

main().catch((e) => {
  emit('error', { message: String(e?.message ?? e) });
  process.exit(1);
});
