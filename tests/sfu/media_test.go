package main

import (
	"encoding/json"
	"net"
	"net/http"
	"strings"
	"sync"
	"testing"
	"time"

	"github.com/pion/ice/v2"
	"github.com/pion/rtp"
	"github.com/pion/webrtc/v3"
	"google.golang.org/protobuf/proto"

	"quenlo/sfu/livekitpb"
)

// keyframeLog records the key frame requests a track sends its publisher.
type keyframeLog struct {
	mu    sync.Mutex
	ssrcs []uint32
}

func (k *keyframeLog) add(ssrc uint32) {
	k.mu.Lock()
	k.ssrcs = append(k.ssrcs, ssrc)
	k.mu.Unlock()
}

func (k *keyframeLog) count() int {
	k.mu.Lock()
	defer k.mu.Unlock()
	return len(k.ssrcs)
}

// publishedFixture is a published simulcast camera whose three layers keep coming, without
// media: the key frame requests it would send are logged, and what it would tell its publisher
// waits in the publisher's queue of early messages.
func publishedFixture(t *testing.T) (*publishedTrack, *keyframeLog) {
	t.Helper()
	owner := &participant{identity: "pub", sid: "PA_pub", published: map[string]*publishedTrack{}, accepted: time.Now()}
	info := &livekitpb.TrackInfo{Sid: "TR_cam", Type: livekitpb.TrackType_VIDEO, Simulcast: true, Layers: []*livekitpb.VideoLayer{
		{Quality: livekitpb.VideoQuality_LOW, Width: 320, Height: 180},
		{Quality: livekitpb.VideoQuality_MEDIUM, Width: 640, Height: 360},
		{Quality: livekitpb.VideoQuality_HIGH, Width: 1280, Height: 720},
	}}
	track := newPublishedTrack(owner, "cam", info, webrtc.RTPCodecTypeVideo, webrtc.RTPCodecCapability{MimeType: webrtc.MimeTypeVP8, ClockRate: 90000})
	log := &keyframeLog{}
	track.writePLI = log.add
	// Packets "keep coming": the last one is never old.
	for i, rid := range []string{"q", "h", "f"} {
		track.layers[rid] = &layer{rid: rid, ssrc: uint32(i + 1), lastPacket: time.Now().Add(time.Hour)}
	}
	owner.published[info.Sid] = track
	return track, log
}

// subscribe adds a subscriber without a media connection; ready says whether its connection is
// up and the track bound, as after its answer.
func subscribe(t *testing.T, track *publishedTrack, identity string, ready bool) *downTrack {
	t.Helper()
	sub := &participant{identity: identity, sid: "PA_" + identity, accepted: time.Now()}
	d, err := newDownTrack(track, sub)
	if err != nil {
		t.Fatal(err)
	}
	track.addDownTrack(d)
	if ready {
		d.onBound()
		d.transportUp()
	}
	return d
}

// after waits out the key frame request interval, so that the next request is sent at once.
func afterInterval() { time.Sleep(keyframeRequestInterval + 50*time.Millisecond) }

func TestKeyframeRequestsForSubscribers(t *testing.T) {
	t.Run("a new subscriber gets one once it can receive, not before", func(t *testing.T) {
		track, log := publishedFixture(t)
		d := subscribe(t, track, "bob", false)
		if n := log.count(); n != 0 {
			t.Fatalf("%d requests before the subscriber could receive", n)
		}
		d.onBound()
		d.transportUp()
		if n := log.count(); n != 1 {
			t.Errorf("%d requests when the subscriber became ready, want 1", n)
		}
	})
	t.Run("the subscriber's own request is passed on", func(t *testing.T) {
		track, log := publishedFixture(t)
		d := subscribe(t, track, "bob", true)
		afterInterval()
		before := log.count()
		d.onSubscriberKeyframeRequest()
		if n := log.count() - before; n != 1 {
			t.Errorf("%d requests passed on, want 1", n)
		}
	})
	t.Run("a paused copy asks for none, and for one on resume", func(t *testing.T) {
		track, log := publishedFixture(t)
		d := subscribe(t, track, "bob", false)
		d.setSettings(true, livekitpb.VideoQuality_HIGH, 0, 0)
		d.onBound()
		d.transportUp()
		// The layer watch's ticks and the subscriber's own requests while it is paused.
		for i := 0; i < 4; i++ {
			d.chooseLayer()
			d.onSubscriberKeyframeRequest()
			time.Sleep(keyframeRequestInterval / 2)
		}
		afterInterval()
		if n := log.count(); n != 0 {
			t.Fatalf("%d requests for a paused copy", n)
		}
		d.setSettings(false, livekitpb.VideoQuality_HIGH, 0, 0)
		afterInterval()
		if n := log.count(); n != 1 {
			t.Errorf("%d requests on resume, want 1", n)
		}
	})
}

func TestKeyframeRequestInsideTheIntervalIsSentWhenItEnds(t *testing.T) {
	cases := []struct {
		name         string
		keyframeCame bool
		wantRequests int
	}{
		{"no key frame came meanwhile", false, 2},
		{"a key frame came meanwhile", true, 1},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			track, log := publishedFixture(t)
			track.requestKeyframe("f")
			track.requestKeyframe("f")
			track.requestKeyframe("f")
			if c.keyframeCame {
				track.mu.Lock()
				track.layers["f"].lastKeyframe = time.Now()
				track.mu.Unlock()
			}
			afterInterval()
			if n := log.count(); n != c.wantRequests {
				t.Errorf("%d requests, want %d", n, c.wantRequests)
			}
		})
	}
}

// toldQualities reads what the publisher was told, in order.
func toldQualities(t *testing.T, track *publishedTrack) [][]bool {
	t.Helper()
	owner := track.owner
	owner.mu.Lock()
	early := owner.early
	owner.early = nil
	owner.mu.Unlock()
	var out [][]bool
	for _, msg := range early {
		u := msg.GetSubscribedQualityUpdate()
		if u == nil {
			continue
		}
		if u.TrackSid != track.info.Sid || len(u.SubscribedCodecs) != 1 || u.SubscribedCodecs[0].Codec != "vp8" {
			t.Errorf("update %v", u)
		}
		var enabled []bool
		for i, q := range u.SubscribedQualities {
			if q.Quality != livekitpb.VideoQuality(i) || !proto.Equal(q, u.SubscribedCodecs[0].Qualities[i]) {
				t.Errorf("update %v", u)
			}
			enabled = append(enabled, q.Enabled)
		}
		out = append(out, enabled)
	}
	return out
}

func TestPublisherIsToldWhichQualitiesAreReceived(t *testing.T) {
	old := qualityDropDelay
	qualityDropDelay = 100 * time.Millisecond
	t.Cleanup(func() { qualityDropDelay = old })
	settle := func() { time.Sleep(qualityDropDelay * 3) }
	none, low, medium, all := []bool{false, false, false}, []bool{true, false, false}, []bool{true, true, false}, []bool{true, true, true}

	t.Run("viewers at low quality: only the low layer, after the delay", func(t *testing.T) {
		track, _ := publishedFixture(t)
		a := subscribe(t, track, "a", true)
		b := subscribe(t, track, "b", true)
		a.setSettings(false, livekitpb.VideoQuality_LOW, 0, 0)
		b.setSettings(false, livekitpb.VideoQuality_LOW, 0, 0)
		if got := toldQualities(t, track); len(got) != 0 {
			t.Errorf("told %v before the delay", got)
		}
		settle()
		if got := toldQualities(t, track); len(got) != 1 || !equalBools(got[0], low) {
			t.Errorf("told %v, want %v", got, low)
		}
	})
	t.Run("one viewer asking for more gets it at once", func(t *testing.T) {
		track, _ := publishedFixture(t)
		a := subscribe(t, track, "a", true)
		a.setSettings(false, livekitpb.VideoQuality_LOW, 0, 0)
		settle()
		toldQualities(t, track)
		a.setSettings(false, livekitpb.VideoQuality_HIGH, 0, 0)
		if got := toldQualities(t, track); len(got) != 1 || !equalBools(got[0], all) {
			t.Errorf("told %v, want %v at once", got, all)
		}
	})
	t.Run("a view size picks the layer that covers it", func(t *testing.T) {
		track, _ := publishedFixture(t)
		a := subscribe(t, track, "a", true)
		a.setSettings(false, livekitpb.VideoQuality_HIGH, 600, 338)
		settle()
		if got := toldQualities(t, track); len(got) != 1 || !equalBools(got[0], medium) {
			t.Errorf("told %v, want %v", got, medium)
		}
	})
	t.Run("paused, at quality OFF, unsubscribed or unwatched: nothing is encoded", func(t *testing.T) {
		track, _ := publishedFixture(t)
		a := subscribe(t, track, "a", true)
		b := subscribe(t, track, "b", true)
		c := subscribe(t, track, "c", true)
		a.setSettings(true, livekitpb.VideoQuality_HIGH, 0, 0)
		track.removeDownTrack(b.sub.sid, b)
		c.setSettings(false, livekitpb.VideoQuality_OFF, 0, 0)
		settle()
		if got := toldQualities(t, track); len(got) != 1 || !equalBools(got[0], none) {
			t.Errorf("told %v, want %v", got, none)
		}
		a.setSettings(false, livekitpb.VideoQuality_HIGH, 0, 0)
		if got := toldQualities(t, track); len(got) != 1 || !equalBools(got[0], all) {
			t.Errorf("told %v on resume, want %v", got, all)
		}
	})
	t.Run("a step down and back up within the delay tells nothing", func(t *testing.T) {
		track, _ := publishedFixture(t)
		a := subscribe(t, track, "a", true)
		a.setSettings(false, livekitpb.VideoQuality_LOW, 0, 0)
		a.setSettings(false, livekitpb.VideoQuality_HIGH, 0, 0)
		settle()
		if got := toldQualities(t, track); len(got) != 0 {
			t.Errorf("told %v", got)
		}
	})
}

func equalBools(a, b []bool) bool {
	if len(a) != len(b) {
		return false
	}
	for i := range a {
		if a[i] != b[i] {
			return false
		}
	}
	return true
}

func TestBrowserCanReadWhyItsJoinFailed(t *testing.T) {
	s := startServer(t)
	token, err := s.srv.keys.mint(grantClaims{Room: "r", Identity: "web"}, time.Minute)
	if err != nil {
		t.Fatal(err)
	}
	cases := []struct {
		method, path string
		want         int
	}{
		// The browser's first try: not there, and it must be able to read that to fall back.
		{http.MethodGet, "/rtc/v1/validate?access_token=" + token, http.StatusNotFound},
		{http.MethodGet, "/rtc/validate?access_token=" + token, http.StatusOK},
		{http.MethodGet, "/rtc/validate?access_token=forged", http.StatusUnauthorized},
		// A preflight, for a request that carries the token in a header.
		{http.MethodOptions, "/rtc/validate", http.StatusNoContent},
	}
	for _, c := range cases {
		req, _ := http.NewRequest(c.method, s.http.URL+c.path, nil)
		req.Header.Set("Origin", "http://127.0.0.1:9999")
		if c.method == http.MethodOptions {
			req.Header.Set("Access-Control-Request-Method", "GET")
			req.Header.Set("Access-Control-Request-Headers", "authorization")
		}
		resp, err := http.DefaultClient.Do(req)
		if err != nil {
			t.Fatal(err)
		}
		_ = resp.Body.Close()
		if resp.StatusCode != c.want {
			t.Errorf("%s %s: %d, want %d", c.method, c.path, resp.StatusCode, c.want)
		}
		if got := resp.Header.Get("Access-Control-Allow-Origin"); got != "*" {
			t.Errorf("%s %s: Access-Control-Allow-Origin %q", c.method, c.path, got)
		}
		if c.method == http.MethodOptions && !strings.Contains(strings.ToLower(resp.Header.Get("Access-Control-Allow-Headers")), "authorization") {
			t.Errorf("preflight allows headers %q", resp.Header.Get("Access-Control-Allow-Headers"))
		}
	}
}

func (c *signalClient) send(req *livekitpb.SignalRequest) {
	c.t.Helper()
	b, err := proto.Marshal(req)
	if err != nil {
		c.t.Fatal(err)
	}
	c.writeMu.Lock()
	defer c.writeMu.Unlock()
	if err := c.conn.WriteMessage(2 /* binary */, b); err != nil {
		c.t.Fatal(err)
	}
}

// answer answers a subscriber offer from a peer connection of the client's own.
func (c *signalClient) answer(offer *livekitpb.SessionDescription) {
	c.t.Helper()
	if c.pc == nil {
		pc, err := fullAgentAPI().NewPeerConnection(webrtc.Configuration{})
		if err != nil {
			c.t.Fatal(err)
		}
		c.t.Cleanup(func() { _ = pc.Close() })
		c.pc = pc
	}
	if err := c.pc.SetRemoteDescription(webrtc.SessionDescription{Type: webrtc.SDPTypeOffer, SDP: offer.Sdp}); err != nil {
		c.t.Fatal(err)
	}
	answer, err := c.pc.CreateAnswer(nil)
	if err == nil {
		err = c.pc.SetLocalDescription(answer)
	}
	if err != nil {
		c.t.Fatal(err)
	}
	c.sendAnswer(answer.SDP)
}

func (c *signalClient) sendAnswer(sdp string) {
	c.t.Helper()
	c.send(&livekitpb.SignalRequest{Message: &livekitpb.SignalRequest_Answer{Answer: &livekitpb.SessionDescription{
		Type: "answer", Sdp: sdp}}})
}

// fullAgentAPI is a client's side: a full ICE agent on loopback.
func fullAgentAPI() *webrtc.API {
	m := &webrtc.MediaEngine{}
	_ = m.RegisterDefaultCodecs()
	s := webrtc.SettingEngine{}
	s.SetNetworkTypes([]webrtc.NetworkType{webrtc.NetworkTypeUDP4})
	s.SetIncludeLoopbackCandidate(true)
	s.SetIPFilter(func(ip net.IP) bool { return ip.IsLoopback() })
	s.SetICEMulticastDNSMode(ice.MulticastDNSModeDisabled)
	return webrtc.NewAPI(webrtc.WithMediaEngine(m), webrtc.WithSettingEngine(s))
}

// The subscriber connection is up promptly: neither ICE nor the DTLS handshake waits out a timer
// on the way. With ICE lite that holds even for a client whose first check comes before its
// candidate (here it sends none at all, as when its trickle is late); a full agent, as a default
// deployment runs, nominates at its next round of checks after the client's candidates came.
func TestSubscriberConnectionDoesNotWaitForATimer(t *testing.T) {
	cases := []struct {
		name               string
		iceLite            bool
		candidatesInAnswer bool
	}{
		{"ICE lite, a client that sends no candidate", true, false},
		{"full ICE, a client whose answer carries its candidates", false, true},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			s := startServerICE(t, tc.iceLite)
			c := s.join("r", "web")
			client, err := fullAgentAPI().NewPeerConnection(webrtc.Configuration{})
			if err != nil {
				t.Fatal(err)
			}
			t.Cleanup(func() { _ = client.Close() })
			var offer *livekitpb.SessionDescription
			var candidates []webrtc.ICECandidateInit
			deadline := time.Now().Add(5 * time.Second)
			for offer == nil && time.Now().Before(deadline) {
				msg := c.next(time.Until(deadline))
				if msg == nil {
					break
				}
				if o := msg.GetOffer(); o != nil {
					offer = o
				}
				if tr := msg.GetTrickle(); tr != nil && tr.Target == livekitpb.SignalTarget_SUBSCRIBER {
					var init webrtc.ICECandidateInit
					if json.Unmarshal([]byte(tr.CandidateInit), &init) == nil {
						candidates = append(candidates, init)
					}
				}
			}
			if offer == nil {
				t.Fatal("no subscriber offer")
			}
			if err := client.SetRemoteDescription(webrtc.SessionDescription{Type: webrtc.SDPTypeOffer, SDP: offer.Sdp}); err != nil {
				t.Fatal(err)
			}
			start := time.Now()
			answer, err := client.CreateAnswer(nil)
			gathered := webrtc.GatheringCompletePromise(client)
			if err == nil {
				err = client.SetLocalDescription(answer)
			}
			if err != nil {
				t.Fatal(err)
			}
			<-gathered
			// The answer carries the client's candidates, as the client's own answers do, so that its
			// first check never reaches the server ahead of them (a full agent would then wait a
			// second before taking the pair that check found). A client of an ICE lite server sends
			// none at all.
			var lines []string
			for _, line := range strings.Split(client.LocalDescription().SDP, "\r\n") {
				if tc.candidatesInAnswer || !strings.HasPrefix(line, "a=candidate:") {
					lines = append(lines, line)
				}
			}
			c.sendAnswer(strings.Join(lines, "\r\n"))
			for _, init := range candidates {
				_ = client.AddICECandidate(init)
			}
			server := s.participant("r", "web")
			for server.sub.ConnectionState() != webrtc.PeerConnectionStateConnected {
				if msg := c.next(10 * time.Millisecond); msg != nil {
					if tr := msg.GetTrickle(); tr != nil && tr.Target == livekitpb.SignalTarget_SUBSCRIBER {
						var init webrtc.ICECandidateInit
						if json.Unmarshal([]byte(tr.CandidateInit), &init) == nil {
							_ = client.AddICECandidate(init)
						}
					}
				}
				if time.Since(start) > 5*time.Second {
					t.Fatalf("not connected after 5 s (%v)", server.sub.ConnectionState())
				}
			}
			if took := time.Since(start); took > 600*time.Millisecond {
				t.Errorf("the subscriber connection took %v to come up", took)
			}
		})
	}
}

// vp8Packet is the first packet of a VP8 frame: a key frame or not.
func vp8Packet(seq uint16, key bool) *rtp.Packet {
	header := byte(0x01) // inter frame
	if key {
		header = 0x00
	}
	return &rtp.Packet{Header: rtp.Header{Version: 2, SequenceNumber: seq, Timestamp: uint32(seq) * 3000},
		Payload: []byte{0x90, 0x80, byte(seq & 0x7f), header, 0, 0, 0}}
}

func TestANewSubscriberStartsAtTheFirstKeyFrameUpToItsLayer(t *testing.T) {
	cases := []struct {
		name    string
		want    livekitpb.VideoQuality
		packets []struct {
			rid string
			key bool
		}
		current string
	}{
		{"a lower layer's key frame starts it", livekitpb.VideoQuality_HIGH,
			[]struct {
				rid string
				key bool
			}{{"f", false}, {"h", true}}, "h"},
		{"then it moves up at its own layer's key frame", livekitpb.VideoQuality_HIGH,
			[]struct {
				rid string
				key bool
			}{{"h", true}, {"f", false}, {"f", true}}, "f"},
		{"a layer above the wanted one does not start it", livekitpb.VideoQuality_MEDIUM,
			[]struct {
				rid string
				key bool
			}{{"f", true}}, ""},
		{"nor does a packet that is no key frame", livekitpb.VideoQuality_HIGH,
			[]struct {
				rid string
				key bool
			}{{"q", false}}, ""},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			track, _ := publishedFixture(t)
			d := subscribe(t, track, "bob", true)
			d.setSettings(false, c.want, 0, 0)
			for i, p := range c.packets {
				d.write(p.rid, vp8Packet(uint16(100+i), p.key))
			}
			d.mu.Lock()
			current := d.current
			d.mu.Unlock()
			if current != c.current {
				t.Errorf("forwarding %q, want %q", current, c.current)
			}
		})
	}
}
