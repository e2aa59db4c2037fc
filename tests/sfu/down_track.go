package main

import (
	"sync"
	"time"

	"github.com/pion/rtcp"
	"github.com/pion/rtp"
	"github.com/pion/webrtc/v3"

	"quenlo/sfu/livekitpb"
)

// downTrack sends one published track to one subscriber. For simulcast it forwards one layer
// and switches at a keyframe of the next, rewriting sequence numbers, timestamps and VP8
// picture ids so that the subscriber sees one continuous stream. Nothing is forwarded before the
// subscriber can receive it (its answer bound the track and its connection is up): what went out
// before would be lost, key frame and all.
type downTrack struct {
	track  *publishedTrack
	sub    *participant
	local  *boundTrack
	sender *webrtc.RTPSender

	simulcast bool

	mu       sync.Mutex
	bound    bool
	ready    bool
	disabled bool
	quality  livekitpb.VideoQuality
	width    uint32
	height   uint32
	target   string
	current  string
	started  bool
	seqOff   uint16
	tsOff    uint32
	picOff   uint16
	tl0Off   uint8
	lastSeq  uint16
	lastTs   uint32
	lastPic  uint16
	lastTl0  uint8
	lastSent time.Time
}

// boundTrack tells its down track when the subscriber's answer binds it.
type boundTrack struct {
	*webrtc.TrackLocalStaticRTP
	onBind func()
}

func (b *boundTrack) Bind(ctx webrtc.TrackLocalContext) (webrtc.RTPCodecParameters, error) {
	codec, err := b.TrackLocalStaticRTP.Bind(ctx)
	if err == nil && b.onBind != nil {
		// Called inside the subscriber's negotiation: the rest happens outside it.
		go b.onBind()
	}
	return codec, err
}

func newDownTrack(t *publishedTrack, sub *participant) (*downTrack, error) {
	static, err := webrtc.NewTrackLocalStaticRTP(t.codec, t.info.Sid, t.owner.sid+"|"+t.info.Sid)
	if err != nil {
		return nil, err
	}
	d := &downTrack{track: t, sub: sub, simulcast: t.kind == webrtc.RTPCodecTypeVideo && t.isSimulcast(),
		quality: livekitpb.VideoQuality_HIGH}
	d.local = &boundTrack{TrackLocalStaticRTP: static, onBind: d.onBound}
	if sub.sub != nil {
		if d.sender, err = sub.sub.AddTrack(d.local); err != nil {
			return nil, err
		}
		go d.readRTCP()
	}
	return d, nil
}

func (d *downTrack) isVideo() bool { return d.track.kind == webrtc.RTPCodecTypeVideo }

func (d *downTrack) onBound() {
	d.mu.Lock()
	d.bound = true
	d.mu.Unlock()
	if d.sub.subscriberConnected() {
		d.transportUp()
	}
}

// transportUp starts the forwarding once the track is bound and the subscriber's connection is
// up, and again after the connection came back: the subscriber's decoder starts at a key frame,
// which is asked of the publisher now rather than when the subscriber misses it.
func (d *downTrack) transportUp() {
	d.mu.Lock()
	if !d.bound {
		d.mu.Unlock()
		return
	}
	d.ready = true
	d.current = ""
	d.mu.Unlock()
	if !d.simulcast {
		d.requestKeyframe("")
		return
	}
	d.chooseLayer()
}

// requestKeyframe asks the publisher for a key frame of rid on behalf of this subscriber, unless
// it cannot use one now (not ready, or paused).
func (d *downTrack) requestKeyframe(rid string) {
	if !d.isVideo() {
		return
	}
	d.mu.Lock()
	wanted := d.ready && !d.paused()
	d.mu.Unlock()
	if wanted {
		d.track.requestKeyframe(rid)
	}
}

func (d *downTrack) readRTCP() {
	for {
		packets, _, err := d.sender.ReadRTCP()
		if err != nil {
			return
		}
		for _, p := range packets {
			switch p.(type) {
			case *rtcp.PictureLossIndication, *rtcp.FullIntraRequest:
				d.sub.trace("key frame asked by subscriber")
				d.onSubscriberKeyframeRequest()
			}
		}
	}
}

// onSubscriberKeyframeRequest passes the subscriber's request on for the layer it receives or
// is about to receive.
func (d *downTrack) onSubscriberKeyframeRequest() {
	d.mu.Lock()
	rid := d.current
	if d.target != d.current {
		rid = d.target
	}
	d.mu.Unlock()
	d.requestKeyframe(rid)
}

// paused: the subscriber receives nothing of the track, by pausing it or asking for quality OFF.
func (d *downTrack) paused() bool {
	return d.disabled || d.quality == livekitpb.VideoQuality_OFF
}

func (d *downTrack) setSettings(disabled bool, quality livekitpb.VideoQuality, width, height uint32) {
	d.mu.Lock()
	wasPaused := d.paused()
	d.disabled, d.quality, d.width, d.height = disabled, quality, width, height
	resumed := wasPaused && !d.paused()
	if resumed {
		// The subscriber's decoder needs a keyframe after the pause.
		d.current = ""
	}
	d.mu.Unlock()
	if resumed && !d.simulcast {
		d.requestKeyframe("")
	}
	d.chooseLayer()
	d.track.subscriptionsChanged()
}

// wantedQuality is the quality this subscriber asks for, or -1 while it is paused (OFF ranks
// below every layer, not above HIGH).
func (d *downTrack) wantedQuality() livekitpb.VideoQuality {
	d.mu.Lock()
	paused, width, height, quality := d.paused(), d.width, d.height, d.quality
	d.mu.Unlock()
	if paused {
		return -1
	}
	if width > 0 || height > 0 {
		return d.track.qualityForSize(width, height)
	}
	return quality
}

// chooseLayer picks the layer to forward from the settings and the layers that are active, and
// asks for a key frame where the subscriber waits for one.
func (d *downTrack) chooseLayer() {
	if !d.simulcast {
		return
	}
	want := d.wantedQuality()
	if want < 0 {
		return
	}
	rid := d.track.bestLayer(want)
	if rid == "" {
		return
	}
	d.mu.Lock()
	changed := d.target != rid
	d.target = rid
	needsKeyframe := d.current != rid
	d.mu.Unlock()
	if changed || needsKeyframe {
		d.requestKeyframe(rid)
	}
}

func (d *downTrack) write(rid string, pkt *rtp.Packet) {
	d.mu.Lock()
	defer d.mu.Unlock()
	if d.paused() || !d.ready {
		return
	}
	out := &rtp.Packet{Header: pkt.Header, Payload: pkt.Payload}
	out.Header.Extension = false
	out.Header.Extensions = nil
	if !d.simulcast {
		if d.lastSent.IsZero() {
			d.sub.trace("first packet forwarded (%s)", d.track.kind)
		}
		d.lastSent = time.Now()
		_ = d.local.WriteRTP(out)
		return
	}
	vp8, ok := parseVP8(pkt.Payload)
	if rid != d.current {
		// A subscriber that has no picture yet starts at the first key frame of a layer up to the
		// one it wants, and moves up at that one's key frame: the first picture does not wait for
		// the largest key frame.
		starting := d.current == "" && d.target != "" && ridQuality(rid) <= ridQuality(d.target)
		if (rid != d.target && !starting) || !ok || !vp8.keyframeStart {
			return
		}
		d.switchTo(rid, pkt, vp8)
	}
	if !ok {
		// Padding or a broken packet of the forwarded layer: not sent, and the numbers close up.
		d.seqOff--
		return
	}
	out.SequenceNumber = pkt.SequenceNumber + d.seqOff
	out.Timestamp = pkt.Timestamp + d.tsOff
	if vp8.picIDLen > 0 || vp8.tl0Pos >= 0 {
		payload := append([]byte(nil), pkt.Payload...)
		if vp8.picIDLen > 0 {
			pic := vp8.picID + d.picOff
			writePicID(payload, vp8, pic)
			d.lastPic = pic & vp8.picMask()
		}
		if vp8.tl0Pos >= 0 {
			payload[vp8.tl0Pos] += d.tl0Off
			d.lastTl0 = payload[vp8.tl0Pos]
		}
		out.Payload = payload
	}
	d.lastSeq = out.SequenceNumber
	d.lastTs = out.Timestamp
	d.lastSent = time.Now()
	_ = d.local.WriteRTP(out)
}

// switchTo makes the keyframe packet of rid continue the numbering already sent.
func (d *downTrack) switchTo(rid string, pkt *rtp.Packet, vp8 vp8Descriptor) {
	if d.started {
		d.seqOff = d.lastSeq + 1 - pkt.SequenceNumber
		elapsed := uint32(time.Since(d.lastSent).Milliseconds() * 90)
		if elapsed == 0 {
			elapsed = 1
		}
		d.tsOff = d.lastTs + elapsed - pkt.Timestamp
		if vp8.picIDLen > 0 {
			d.picOff = d.lastPic + 1 - vp8.picID
		}
		if vp8.tl0Pos >= 0 {
			d.tl0Off = d.lastTl0 + 1 - pkt.Payload[vp8.tl0Pos]
		}
	}
	if !d.started {
		d.sub.trace("first key frame forwarded (%s)", rid)
	}
	d.started = true
	d.current = rid
}

// vp8Descriptor is where the fields of a VP8 payload descriptor lie (RFC 7741).
type vp8Descriptor struct {
	keyframeStart bool
	picIDPos      int
	picIDLen      int // 0, 1 (7 bits) or 2 (15 bits)
	picID         uint16
	tl0Pos        int
}

func (v vp8Descriptor) picMask() uint16 {
	if v.picIDLen == 2 {
		return 0x7fff
	}
	return 0x7f
}

func parseVP8(b []byte) (vp8Descriptor, bool) {
	v := vp8Descriptor{tl0Pos: -1}
	if len(b) < 1 {
		return v, false
	}
	i := 1
	start := b[0]&0x10 != 0
	partition := b[0] & 0x07
	if b[0]&0x80 != 0 {
		if len(b) < 2 {
			return v, false
		}
		x := b[1]
		i = 2
		if x&0x80 != 0 { // I: picture id
			if len(b) < i+1 {
				return v, false
			}
			v.picIDPos = i
			if b[i]&0x80 != 0 {
				if len(b) < i+2 {
					return v, false
				}
				v.picIDLen = 2
				v.picID = uint16(b[i]&0x7f)<<8 | uint16(b[i+1])
				i += 2
			} else {
				v.picIDLen = 1
				v.picID = uint16(b[i] & 0x7f)
				i++
			}
		}
		if x&0x40 != 0 { // L: TL0PICIDX
			if len(b) < i+1 {
				return v, false
			}
			v.tl0Pos = i
			i++
		}
		if x&0x20 != 0 || x&0x10 != 0 { // T or K
			i++
		}
	}
	if len(b) <= i {
		return v, false
	}
	v.keyframeStart = start && partition == 0 && b[i]&0x01 == 0
	return v, true
}

func writePicID(b []byte, v vp8Descriptor, pic uint16) {
	if v.picIDLen == 2 {
		b[v.picIDPos] = 0x80 | byte((pic>>8)&0x7f)
		b[v.picIDPos+1] = byte(pic)
	} else {
		b[v.picIDPos] = byte(pic & 0x7f)
	}
}
