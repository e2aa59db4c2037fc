// A peer on the official LiveKit JavaScript client (livekit-client) in headless Chromium, for the
// interop test: the page joins with the client's default options, publishes the fake camera and
// microphone, and shows what it receives. It reports the same events as peer.mjs, one JSON object
// a line on stdout, and takes {"cmd":"leave"} on stdin (closing stdin leaves too).
//
// Environment: LIVEKIT_URL, SFU_API_KEY, SFU_API_SECRET, ROOM, IDENTITY; CHROMIUM (the browser,
// "chromium" unless set). Only loopback is used: the page is served on 127.0.0.1.
import { spawn } from 'node:child_process';
import { readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { webcrypto } from 'node:crypto';
import { AccessToken } from 'livekit-server-sdk';

globalThis.crypto ??= webcrypto;

const env = (name, fallback) => process.env[name] ?? fallback;
const emit = (event) => process.stdout.write(JSON.stringify(event) + '\n');
const require = createRequire(import.meta.url);
const clientScript = readFileSync(join(require.resolve('livekit-client').replace(/dist\/.*$/, 'dist'), 'livekit-client.umd.js'));

const page = `<!doctype html><meta charset="utf-8"><body><script src="/livekit-client.js"></script><script>
const { Room, RoomEvent, Track } = LivekitClient;
const emit = (event, fields = {}) => fetch('/event', { method: 'POST', body: JSON.stringify({ event, ...fields }) });
let connectStart = 0;
function watchVideo(track, identity) {
  const el = track.attach();
  el.muted = true;
  document.body.appendChild(el);
  let last = '';
  const onFrame = (_now, meta) => {
    const size = meta.width + 'x' + meta.height;
    if (size !== last) {
      last = size;
      emit('videoFrame', { identity, width: meta.width, height: meta.height, ms: Math.round(performance.now() - connectStart) });
    }
    el.requestVideoFrameCallback(onFrame);
  };
  el.requestVideoFrameCallback(onFrame);
}
async function main() {
  const config = await (await fetch('/config')).json();
  const room = new Room();
  room
    .on(RoomEvent.ParticipantConnected, (p) => emit('participantConnected', { identity: p.identity }))
    .on(RoomEvent.ParticipantDisconnected, (p) => emit('participantDisconnected', { identity: p.identity }))
    .on(RoomEvent.TrackSubscribed, (track, pub, p) => {
      emit('trackSubscribed', { identity: p.identity, kind: track.kind, name: pub.trackName });
      if (track.kind === Track.Kind.Video) watchVideo(track, p.identity);
    })
    .on(RoomEvent.TrackSubscriptionFailed, (sid, p, reason) => emit('trackSubscriptionFailed', { sid, identity: p?.identity ?? '', reason: String(reason) }))
    .on(RoomEvent.Disconnected, () => emit('disconnected'));
  connectStart = performance.now();
  await room.connect(config.url, config.token);
  emit('connected', { ms: Math.round(performance.now() - connectStart) });
  for (const p of room.remoteParticipants.values()) emit('participantConnected', { identity: p.identity });
  await room.localParticipant.enableCameraAndMicrophone();
  emit('published');
  for (;;) {
    const reply = await fetch('/command');
    if (reply.status !== 200) continue;
    const command = await reply.json();
    if (command.cmd === 'leave') {
      await room.disconnect();
      emit('left');
      return;
    }
  }
}
main().catch((e) => emit('error', { message: String(e && e.message || e) }));
</script>`;

async function token() {
  const at = new AccessToken(env('SFU_API_KEY'), env('SFU_API_SECRET'), { identity: env('IDENTITY'), name: env('IDENTITY'), ttl: '10m' });
  at.addGrant({ room: env('ROOM'), roomJoin: true });
  return at.toJwt();
}

const config = JSON.stringify({ url: env('LIVEKIT_URL'), token: await token() });
const commands = [];
let waiting = null;
let browser = null;
let profile = null;

function finish(code) {
  const done = () => {
    try {
      if (profile) rmSync(profile, { recursive: true, force: true, maxRetries: 3 });
    } catch {}
    process.exit(code);
  };
  if (browser && browser.exitCode === null && browser.signalCode === null) {
    browser.removeAllListeners('exit');
    browser.on('exit', done);
    browser.kill('SIGKILL');
  } else {
    done();
  }
}

const server = createServer((req, res) => {
  if (req.url === '/') return res.writeHead(200, { 'content-type': 'text/html' }).end(page);
  if (req.url === '/livekit-client.js') return res.writeHead(200, { 'content-type': 'text/javascript' }).end(clientScript);
  if (req.url === '/config') return res.writeHead(200, { 'content-type': 'application/json' }).end(config);
  if (req.url === '/event' && req.method === 'POST') {
    let body = '';
    req.on('data', (chunk) => (body += chunk));
    req.on('end', () => {
      res.writeHead(204).end();
      try {
        const event = JSON.parse(body);
        emit(event);
        if (event.event === 'left') setTimeout(() => finish(0), 200);
      } catch {}
    });
    return;
  }
  if (req.url === '/command') {
    if (commands.length) return res.writeHead(200).end(JSON.stringify(commands.shift()));
    waiting = res;
    setTimeout(() => { if (waiting === res) { waiting = null; res.writeHead(204).end(); } }, 20000);
    return;
  }
  res.writeHead(404).end();
});

function send(command) {
  if (waiting) {
    const res = waiting;
    waiting = null;
    res.writeHead(200).end(JSON.stringify(command));
  } else {
    commands.push(command);
  }
}

server.listen(0, '127.0.0.1', () => {
  const { port } = server.address();
  profile = mkdtempSync(join(tmpdir(), 'browser-peer-'));
  browser = spawn(env('CHROMIUM', 'chromium'), [
    '--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-extensions',
    '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--allow-loopback-in-peer-connection',
    '--autoplay-policy=no-user-gesture-required', '--mute-audio', `--user-data-dir=${profile}`,
    `http://127.0.0.1:${port}/`,
  ], { stdio: ['ignore', 'ignore', 'pipe'] });
  // The browser's own errors go to the test's log; its chatter does not.
  createInterface({ input: browser.stderr }).on('line', (line) => {
    if (/ERROR|FATAL/.test(line) && !/dbus/.test(line)) process.stderr.write(line + '\n');
  });
  browser.on('exit', (code) => { emit({ event: 'browserExited', code }); finish(1); });
});

const input = createInterface({ input: process.stdin });
input.on('line', (line) => {
  try { send(JSON.parse(line)); } catch {}
});
input.on('close', () => {
  send({ cmd: 'leave' });
  setTimeout(() => finish(0), 5000);
});
