package main

import (
	"errors"
	"io"
	"strings"
	"sync"
	"time"

	"github.com/pion/rtcp"
	"github.com/pion/rtp"
	"github.com/pion/sdp/v3"
	"github.com/pion/webrtc/v3"
	"google.golang.org/protobuf/proto"

	"quenlo/sfu/livekitpb"
)

// A layer counts as sent while its packets keep coming.
const layerActiveWindow = 1500 * time.Millisecond

// The publisher is asked for a key frame of a layer at most once in this time; a request that
// comes sooner is sent when the time is up, unless a key frame came meanwhile.
const keyframeRequestInterval = 200 * time.Millisecond

// How long a quality nobody wants any more is still encoded before the publisher is told to stop
// it, so that a subscriber that steps down and back up again finds it there. A quality someone
// starts to want is asked for at once.
var qualityDropDelay = 2 * time.Second

// publishedTrack is one track a participant sends; a simulcast video track has one layer per
// rid ("q", "h", "f" for low, medium and high), others one layer without a rid.
type publishedTrack struct {
	owner *participant
	cid   string
	kind  webrtc.RTPCodecType
	codec webrtc.RTPCodecCapability

	mu       sync.RWMutex
	info     *livekitpb.TrackInfo
	trackMid string
	layers   map[string]*layer
	watching bool                  // the layer watch runs
	ended    bool                  // unpublished: it takes no more subscribers
	downs    map[string]*downTrack // by subscriber sid
	lastPLI  map[string]time.Time
	pliLater map[string]*time.Timer
	levelExt uint8
	// Sends a key frame request for a layer's SSRC to the publisher.
	writePLI func(ssrc uint32)

	// What the publisher was last told to encode, and the pending drop to a lower quality. One
	// decision at a time: what is wanted is read, compared and told under qualityMu, so that a
	// stale reading cannot cancel a drop and two rises reach the publisher in their order.
	qualityMu    sync.Mutex
	toldQuality  livekitpb.VideoQuality
	qualityTimer *time.Timer
	qualityDrop  int // which drop the pending timer is for
}

type layer struct {
	rid          string
	ssrc         uint32
	remote       *webrtc.TrackRemote
	lastPacket   time.Time
	lastKeyframe time.Time
}

func ridQuality(rid string) livekitpb.VideoQuality {
	switch rid {
	case "q":
		return livekitpb.VideoQuality_LOW
	case "h":
		return livekitpb.VideoQuality_MEDIUM
	}
	return livekitpb.VideoQuality_HIGH
}

func newPublishedTrack(owner *participant, cid string, info *livekitpb.TrackInfo, kind webrtc.RTPCodecType, codec webrtc.RTPCodecCapability) *publishedTrack {
	t := &publishedTrack{owner: owner, cid: cid, kind: kind, codec: codec, info: info,
		layers: map[string]*layer{}, downs: map[string]*downTrack{}, lastPLI: map[string]time.Time{},
		pliLater: map[string]*time.Timer{}, toldQuality: livekitpb.VideoQuality_HIGH}
	t.writePLI = func(ssrc uint32) {
		_ = owner.pub.WriteRTCP([]rtcp.Packet{&rtcp.PictureLossIndication{MediaSSRC: ssrc}})
	}
	return t
}

func (t *publishedTrack) infoCopy() *livekitpb.TrackInfo {
	t.mu.RLock()
	defer t.mu.RUnlock()
	c := proto.Clone(t.info).(*livekitpb.TrackInfo)
	c.Mid = t.trackMid
	return c
}

func (t *publishedTrack) setMid(mid string) {
	t.mu.Lock()
	t.trackMid = mid
	t.mu.Unlock()
}

func (t *publishedTrack) mid() string {
	t.mu.RLock()
	defer t.mu.RUnlock()
	return t.trackMid
}

func (t *publishedTrack) setMuted(muted bool) {
	t.mu.Lock()
	t.info.Muted = muted
	t.mu.Unlock()
}

func (t *publishedTrack) isSimulcast() bool {
	t.mu.RLock()
	defer t.mu.RUnlock()
	return t.info.Simulcast
}

func (t *publishedTrack) addLayer(remote *webrtc.TrackRemote, receiver *webrtc.RTPReceiver) {
	l := &layer{rid: remote.RID(), ssrc: uint32(remote.SSRC()), remote: remote}
	var levelExt uint8
	if t.kind == webrtc.RTPCodecTypeAudio {
		for _, ext := range receiver.GetParameters().HeaderExtensions {
			if ext.URI == sdp.AudioLevelURI {
				levelExt = uint8(ext.ID)
			}
		}
	}
	if t.registerLayer(l, levelExt) {
		go t.watchLayers()
	}
	go t.readLoop(l)
	go func(rid string) {
		// Reports from the publisher are not used; reading them keeps the interceptors going.
		for {
			var err error
			if rid == "" {
				_, _, err = receiver.ReadRTCP()
			} else {
				_, _, err = receiver.ReadSimulcastRTCP(rid)
			}
			if err != nil {
				return
			}
		}
	}(l.rid)
}

// registerLayer adds a layer and moves subscribers to it where it suits them better. It says
// whether the caller starts the layer watch: pion reports each rid of a simulcast track from its
// own goroutine, and the first one to get here starts it.
func (t *publishedTrack) registerLayer(l *layer, levelExt uint8) (startWatch bool) {
	t.mu.Lock()
	t.layers[l.rid] = l
	if levelExt != 0 {
		t.levelExt = levelExt
	}
	startWatch = l.rid != "" && !t.watching
	if startWatch {
		t.watching = true
	}
	downs := t.downTrackList()
	t.mu.Unlock()
	for _, d := range downs {
		d.chooseLayer()
	}
	return startWatch
}

func (t *publishedTrack) readLoop(l *layer) {
	for {
		pkt, _, err := l.remote.ReadRTP()
		if err != nil {
			if !errors.Is(err, io.EOF) {
				return
			}
			return
		}
		now := time.Now()
		t.mu.Lock()
		wasIdle := now.Sub(l.lastPacket) > layerActiveWindow
		l.lastPacket = now
		ext := t.levelExt
		downs := t.downTrackList()
		t.mu.Unlock()
		if wasIdle {
			for _, d := range downs {
				d.chooseLayer()
			}
		}
		if ext != 0 {
			if b := pkt.GetExtension(ext); len(b) > 0 {
				var level rtp.AudioLevelExtension
				if level.Unmarshal(b) == nil {
					t.owner.addAudioLevel(level.Level)
				}
			}
		}
		if t.kind == webrtc.RTPCodecTypeVideo {
			if v, ok := parseVP8(pkt.Payload); ok && v.keyframeStart {
				t.mu.Lock()
				l.lastKeyframe = now
				asked := t.lastPLI[l.rid]
				t.mu.Unlock()
				t.owner.trace("key frame from the publisher (%s) %dms after the last request", l.rid, now.Sub(asked).Milliseconds())
			}
		}
		for _, d := range downs {
			d.write(l.rid, pkt)
		}
	}
}

// How often the layer watch looks again; a subscriber that waits for a key frame (one was
// asked for and lost, or never came) asks again this often.
const layerWatchInterval = 250 * time.Millisecond

// watchLayers moves subscribers to another layer when the one they receive stops or a better
// one starts, for as long as the track is published.
func (t *publishedTrack) watchLayers() {
	ticker := time.NewTicker(layerWatchInterval)
	defer ticker.Stop()
	for range ticker.C {
		if t.owner.publishedTrack(t.info.Sid) != t {
			return
		}
		for _, d := range t.downTracks() {
			d.chooseLayer()
		}
	}
}

func (t *publishedTrack) downTrackList() []*downTrack {
	out := make([]*downTrack, 0, len(t.downs))
	for _, d := range t.downs {
		out = append(out, d)
	}
	return out
}

func (t *publishedTrack) downTracks() []*downTrack {
	t.mu.RLock()
	defer t.mu.RUnlock()
	return t.downTrackList()
}

// addDownTrack adds a subscriber, unless the track was unpublished meanwhile (false).
func (t *publishedTrack) addDownTrack(d *downTrack) bool {
	t.mu.Lock()
	if t.ended {
		t.mu.Unlock()
		return false
	}
	t.downs[d.sub.sid] = d
	t.mu.Unlock()
	d.chooseLayer()
	t.subscriptionsChanged()
	return true
}

// removeDownTrack takes a subscriber's down track out, if it is still that one.
func (t *publishedTrack) removeDownTrack(subscriberSid string, d *downTrack) {
	t.mu.Lock()
	if t.downs[subscriberSid] == d {
		delete(t.downs, subscriberSid)
	}
	t.mu.Unlock()
	t.subscriptionsChanged()
}

// end marks the track unpublished and returns its subscribers; none is added after it.
func (t *publishedTrack) end() []*downTrack {
	t.mu.Lock()
	defer t.mu.Unlock()
	t.ended = true
	return t.downTrackList()
}

// subscriptionsChanged tells the publisher of a video track which qualities to encode: every
// one up to the best that an unpaused subscriber wants, none when nobody watches. More is asked
// for at once; less only when it has held for qualityDropDelay.
func (t *publishedTrack) subscriptionsChanged() {
	if t.kind != webrtc.RTPCodecTypeVideo {
		return
	}
	t.qualityMu.Lock()
	defer t.qualityMu.Unlock()
	t.decideQuality(false)
}

// decideQuality compares what is wanted now with what the publisher was told, and tells it
// more at once, or less when dropNow (the delay is over). The caller holds qualityMu.
func (t *publishedTrack) decideQuality(dropNow bool) {
	wanted := t.wantedQuality()
	told := t.toldQuality
	switch {
	case wanted == told:
		stopTimer(&t.qualityTimer)
	case wanted > told:
		stopTimer(&t.qualityTimer)
		t.toldQuality = wanted
		t.tellQualities(wanted)
	case dropNow:
		t.toldQuality = wanted
		t.tellQualities(wanted)
	case t.qualityTimer == nil:
		t.qualityDrop++
		drop := t.qualityDrop
		t.qualityTimer = time.AfterFunc(qualityDropDelay, func() { t.dropQuality(drop) })
	}
}

// stopTimer stops the timer, if there is one, and forgets it.
func stopTimer(timer **time.Timer) {
	if *timer != nil {
		(*timer).Stop()
		*timer = nil
	}
}

// dropQuality ends the delay of a drop, unless that drop was called off meanwhile (a timer
// that had fired when it was stopped still runs).
func (t *publishedTrack) dropQuality(drop int) {
	t.qualityMu.Lock()
	defer t.qualityMu.Unlock()
	if t.qualityTimer == nil || t.qualityDrop != drop {
		return
	}
	t.qualityTimer = nil
	if t.owner.publishedTrack(t.info.Sid) != t {
		return
	}
	t.decideQuality(true)
}

// wantedQuality is the best quality an unpaused subscriber wants, or -1.
func (t *publishedTrack) wantedQuality() livekitpb.VideoQuality {
	best := livekitpb.VideoQuality(-1)
	for _, d := range t.downTracks() {
		if q := d.wantedQuality(); q > best {
			best = q
		}
	}
	return best
}

func (t *publishedTrack) tellQualities(best livekitpb.VideoQuality) {
	qualities := func() []*livekitpb.SubscribedQuality {
		out := []*livekitpb.SubscribedQuality{}
		for q := livekitpb.VideoQuality_LOW; q <= livekitpb.VideoQuality_HIGH; q++ {
			out = append(out, &livekitpb.SubscribedQuality{Quality: q, Enabled: q <= best})
		}
		return out
	}
	codec := strings.ToLower(strings.TrimPrefix(t.codec.MimeType, "video/"))
	t.owner.trace("qualities told for %s: up to %v", t.info.Sid, best)
	t.owner.send(&livekitpb.SignalResponse{Message: &livekitpb.SignalResponse_SubscribedQualityUpdate{
		SubscribedQualityUpdate: &livekitpb.SubscribedQualityUpdate{
			TrackSid:            t.info.Sid,
			SubscribedQualities: qualities(),
			SubscribedCodecs:    []*livekitpb.SubscribedCodec{{Codec: codec, Qualities: qualities()}},
		}}})
}

func (t *publishedTrack) videoSSRCs() []uint32 {
	if t.kind != webrtc.RTPCodecTypeVideo {
		return nil
	}
	t.mu.RLock()
	defer t.mu.RUnlock()
	out := make([]uint32, 0, len(t.layers))
	for _, l := range t.layers {
		out = append(out, l.ssrc)
	}
	return out
}

// bestLayer is the rid to send for a wanted quality: the best active layer not above it, else
// the lowest active one above it; "" when no layer is active.
func (t *publishedTrack) bestLayer(want livekitpb.VideoQuality) string {
	t.mu.RLock()
	defer t.mu.RUnlock()
	now := time.Now()
	best, bestQ := "", livekitpb.VideoQuality(-1)
	above, aboveQ := "", livekitpb.VideoQuality(99)
	for rid, l := range t.layers {
		if now.Sub(l.lastPacket) > layerActiveWindow {
			continue
		}
		q := ridQuality(rid)
		if q <= want && q > bestQ {
			best, bestQ = rid, q
		}
		if q > want && q < aboveQ {
			above, aboveQ = rid, q
		}
	}
	if best != "" {
		return best
	}
	return above
}

// qualityForSize is the lowest layer whose size covers the given one.
func (t *publishedTrack) qualityForSize(width, height uint32) livekitpb.VideoQuality {
	t.mu.RLock()
	defer t.mu.RUnlock()
	chosen := livekitpb.VideoQuality_HIGH
	var chosenWidth uint32
	for _, l := range t.info.Layers {
		if l.Width >= width && l.Height >= height && (chosenWidth == 0 || l.Width < chosenWidth) {
			chosen, chosenWidth = l.Quality, l.Width
		}
	}
	return chosen
}

func (t *publishedTrack) requestKeyframe(rid string) {
	t.mu.Lock()
	l := t.layers[rid]
	if l == nil {
		t.mu.Unlock()
		return
	}
	now := time.Now()
	if since := now.Sub(t.lastPLI[rid]); since < keyframeRequestInterval {
		if t.pliLater[rid] == nil {
			t.pliLater[rid] = time.AfterFunc(keyframeRequestInterval-since, func() {
				t.mu.Lock()
				delete(t.pliLater, rid)
				answered := l.lastKeyframe.After(now)
				t.mu.Unlock()
				if !answered {
					t.requestKeyframe(rid)
				}
			})
		}
		t.mu.Unlock()
		return
	}
	t.lastPLI[rid] = now
	ssrc := l.ssrc
	t.mu.Unlock()
	t.owner.trace("key frame asked of the publisher (%s)", rid)
	t.writePLI(ssrc)
}

// layerNames are the layers whose packets are coming now.
func (t *publishedTrack) layerNames() []string {
	t.mu.RLock()
	defer t.mu.RUnlock()
	now := time.Now()
	out := []string{}
	for rid, l := range t.layers {
		if now.Sub(l.lastPacket) <= layerActiveWindow {
			out = append(out, rid)
		}
	}
	return out
}
