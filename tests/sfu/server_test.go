package main

import (
	"fmt"
	"net/http"
	"net/http/httptest"
	"strings"
	"sync"
	"sync/atomic"
	"testing"
	"time"

	"github.com/gorilla/websocket"
	"github.com/pion/webrtc/v3"
	"google.golang.org/protobuf/encoding/protowire"
	"google.golang.org/protobuf/proto"

	"quenlo/sfu/livekitpb"
)

// testServer is the server on a loopback port, with signalling clients that only read: enough
// for what the server decides on its own, without media.
type testServer struct {
	t    *testing.T
	srv  *server
	http *httptest.Server
}

func startServer(t *testing.T) *testServer {
	t.Helper()
	return startServerICE(t, false)
}

// startServerICE starts the server with a full ICE agent, or an ICE lite one.
func startServerICE(t *testing.T, iceLite bool) *testServer {
	t.Helper()
	srv, err := newServer(apiKeys{key: "test-key", secret: "test-secret-0123456789"}, iceLite)
	if err != nil {
		t.Fatal(err)
	}
	h := httptest.NewServer(srv.routes())
	t.Cleanup(h.Close)
	return &testServer{t: t, srv: srv, http: h}
}

type signalClient struct {
	t        *testing.T
	writeMu  sync.Mutex // candidates are sent from pion's goroutines
	conn     *websocket.Conn
	messages chan *livekitpb.SignalResponse
	join     *livekitpb.JoinResponse
	err      error                  // why reading ended, once messages is closed
	pc       *webrtc.PeerConnection // answers the server's offers (answer)
}

func (s *testServer) join(room, identity string) *signalClient {
	s.t.Helper()
	c := s.dial(room, identity, "")
	first := c.next(2 * time.Second)
	if first == nil || first.GetJoin() == nil {
		s.t.Fatalf("%s: the first message is not the join response: %v", identity, first)
	}
	c.join = first.GetJoin()
	return c
}

// resume comes back on a new socket to the session that sid names, as a client whose socket dropped.
func (s *testServer) resume(room, identity, sid string) *signalClient {
	s.t.Helper()
	c := s.dial(room, identity, "&reconnect=1&sid="+sid)
	if first := c.next(2 * time.Second); first == nil || first.GetReconnect() == nil {
		s.t.Fatalf("%s: the first message is not the reconnect response: %v", identity, first)
	}
	return c
}

// dial opens a signal socket with the query's extra parameters and reads it from then on.
func (s *testServer) dial(room, identity, query string) *signalClient {
	s.t.Helper()
	token, err := s.srv.keys.mint(grantClaims{Room: room, Identity: identity}, time.Minute)
	if err != nil {
		s.t.Fatal(err)
	}
	url := "ws" + strings.TrimPrefix(s.http.URL, "http") + "/rtc?access_token=" + token + query
	conn, _, err := websocket.DefaultDialer.Dial(url, nil)
	if err != nil {
		s.t.Fatalf("join %s: %v", identity, err)
	}
	c := &signalClient{t: s.t, conn: conn, messages: make(chan *livekitpb.SignalResponse, 256)}
	s.t.Cleanup(func() { _ = conn.Close() })
	go func() {
		defer close(c.messages)
		for {
			_, data, err := conn.ReadMessage()
			if err != nil {
				c.err = err
				return
			}
			msg := &livekitpb.SignalResponse{}
			if proto.Unmarshal(data, msg) == nil {
				c.messages <- msg
			}
		}
	}()
	return c
}

// readErr waits for the socket to end and says why.
func (c *signalClient) readErr() error {
	for range c.messages {
	}
	return c.err
}

// next returns the next message within the time, or nil.
func (c *signalClient) next(within time.Duration) *livekitpb.SignalResponse {
	select {
	case msg := <-c.messages:
		return msg
	case <-time.After(within):
		return nil
	}
}

// speakerUpdates collects the speaker updates that arrive within the time.
func (c *signalClient) speakerUpdates(within time.Duration) [][]*livekitpb.SpeakerInfo {
	var out [][]*livekitpb.SpeakerInfo
	deadline := time.Now().Add(within)
	for {
		left := time.Until(deadline)
		if left <= 0 {
			return out
		}
		msg := c.next(left)
		if msg == nil {
			return out
		}
		if sc := msg.GetSpeakersChanged(); sc != nil {
			out = append(out, sc.Speakers)
		}
	}
}

func (s *testServer) participant(room, identity string) *participant {
	s.t.Helper()
	var p *participant
	deadline := time.Now().Add(2 * time.Second)
	for p == nil && time.Now().Before(deadline) {
		if rm := s.srv.findRoom(room); rm != nil {
			p = rm.byIdentity(identity)
		}
		time.Sleep(10 * time.Millisecond)
	}
	if p == nil {
		s.t.Fatalf("%s is not in %s", identity, room)
	}
	return p
}

// speak feeds the participant's audio levels as its microphone packets would, until the test ends.
func speak(t *testing.T, p *participant, dBov func() uint8) {
	done := make(chan struct{})
	t.Cleanup(func() { close(done) })
	go func() {
		ticker := time.NewTicker(20 * time.Millisecond)
		defer ticker.Stop()
		for {
			select {
			case <-done:
				return
			case <-ticker.C:
				p.addAudioLevel(dBov())
			}
		}
	}()
}

func TestPathsTheServerDoesNotServeAreNotFound(t *testing.T) {
	s := startServer(t)
	cases := []struct {
		path string
		want int
	}{
		{"/", http.StatusOK},
		{"/rtc/v1?join_request=abc", http.StatusNotFound},
		{"/rtc/v1/validate?join_request=abc", http.StatusNotFound},
		{"/twirp/livekit.RoomService/ListRooms", http.StatusNotFound},
		{"/favicon.ico", http.StatusNotFound},
		{"/rtc/validate", http.StatusUnauthorized},
		{"/rtc", http.StatusUnauthorized},
	}
	for _, c := range cases {
		resp, err := http.Get(s.http.URL + c.path)
		if err != nil {
			t.Fatal(err)
		}
		_ = resp.Body.Close()
		if resp.StatusCode != c.want {
			t.Errorf("GET %s: %d, want %d", c.path, resp.StatusCode, c.want)
		}
	}
}

func TestRelayedDataTakesItsKindFromTheChannel(t *testing.T) {
	s := startServer(t)
	s.join("r", "alice")
	s.join("r", "bob")
	alice, bob := s.participant("r", "alice"), s.participant("r", "bob")
	cases := []struct {
		name     string
		written  livekitpb.DataPacket_Kind
		reliable bool
	}{
		{"reliable channel, sender wrote lossy", livekitpb.DataPacket_LOSSY, true},
		{"lossy channel, sender wrote reliable", livekitpb.DataPacket_RELIABLE, false},
		{"reliable channel, sender wrote reliable", livekitpb.DataPacket_RELIABLE, true},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			in, _ := proto.Marshal(&livekitpb.DataPacket{Kind: c.written, Value: &livekitpb.DataPacket_User{
				User: &livekitpb.UserPacket{Payload: []byte(c.name), Topic: proto.String("t")}}})
			alice.onData(in, c.reliable)
			// Bob's channels are not open (he has no media side here): the packet waits in the queue.
			ch := bob.subChannels[c.reliable]
			ch.mu.Lock()
			queued := ch.queued
			ch.queued = nil
			ch.mu.Unlock()
			if len(queued) != 1 {
				t.Fatalf("%d packets on the channel, want 1", len(queued))
			}
			out := &livekitpb.DataPacket{}
			if err := proto.Unmarshal(queued[0], out); err != nil {
				t.Fatal(err)
			}
			want := livekitpb.DataPacket_LOSSY
			if c.reliable {
				want = livekitpb.DataPacket_RELIABLE
			}
			if out.Kind != want {
				t.Errorf("kind %v, want %v", out.Kind, want)
			}
			if out.ParticipantIdentity != "alice" || out.GetUser().GetParticipantIdentity() != "alice" || string(out.GetUser().Payload) != c.name {
				t.Errorf("relayed %v", out)
			}
		})
	}
}

func TestSpeakerChangesBetweenTicks(t *testing.T) {
	cases := []struct {
		name         string
		before, now  map[string]float32
		wantSids     []string
		wantActive   []bool
		wantLevelsOf []float32
	}{
		{"nobody", map[string]float32{}, map[string]float32{}, nil, nil, nil},
		{"starts", map[string]float32{}, map[string]float32{"a": 0.5}, []string{"a"}, []bool{true}, []float32{0.5}},
		{"same level sends nothing", map[string]float32{"a": 0.5}, map[string]float32{"a": 0.5}, nil, nil, nil},
		{"level changes", map[string]float32{"a": 0.5}, map[string]float32{"a": 0.75}, []string{"a"}, []bool{true}, []float32{0.75}},
		{"stops", map[string]float32{"a": 0.5}, map[string]float32{}, []string{"a"}, []bool{false}, []float32{0}},
		{"one takes over, loudest first", map[string]float32{"a": 0.5}, map[string]float32{"b": 0.25, "c": 0.875},
			[]string{"c", "b", "a"}, []bool{true, true, false}, []float32{0.875, 0.25, 0}},
	}
	for _, c := range cases {
		got := speakerChanges(c.before, c.now)
		if len(got) != len(c.wantSids) {
			t.Errorf("%s: %v", c.name, got)
			continue
		}
		for i, s := range got {
			if s.Sid != c.wantSids[i] || s.Active != c.wantActive[i] || s.Level != c.wantLevelsOf[i] {
				t.Errorf("%s: [%d] = %v", c.name, i, s)
			}
		}
	}
	// Small wobbles of a steady voice fall into one step.
	if quantizeLevel(0.51) != quantizeLevel(0.55) || quantizeLevel(0.51) == quantizeLevel(0.8) {
		t.Errorf("levels are not sent in steps: %v %v %v", quantizeLevel(0.51), quantizeLevel(0.55), quantizeLevel(0.8))
	}
}

func TestMemberWhoJoinsLearnsWhoIsSpeaking(t *testing.T) {
	s := startServer(t)
	s.join("r", "alice")
	alice := s.participant("r", "alice")
	speak(t, alice, func() uint8 { return 20 })
	// Long enough for the server to count alice as a speaker.
	time.Sleep(3 * speakerTick)

	bob := s.join("r", "bob")
	updates := bob.speakerUpdates(time.Second)
	if len(updates) == 0 {
		t.Fatal("bob was never told that alice speaks")
	}
	first := updates[0]
	if len(first) != 1 || first[0].Sid != alice.sid || !first[0].Active || first[0].Level <= 0 {
		t.Errorf("first speaker update %v, want alice active", first)
	}
}

func TestSpeakerUpdatesFollowTheLevelAtABoundedRate(t *testing.T) {
	s := startServer(t)
	s.join("r", "alice")
	bob := s.join("r", "bob")
	alice := s.participant("r", "alice")
	var level atomicLevel
	level.set(40) // quiet voice
	speak(t, alice, level.get)

	steady := bob.speakerUpdates(2 * time.Second)
	if len(steady) == 0 || !steady[0][0].Active {
		t.Fatalf("no start update: %v", steady)
	}
	quiet := steady[0][0].Level
	// A steady voice is one update, not one per tick.
	if len(steady) > 2 {
		t.Errorf("%d updates in 2 s of a steady voice", len(steady))
	}

	level.set(5) // louder, still speaking
	louder := bob.speakerUpdates(time.Second)
	if len(louder) == 0 {
		t.Fatal("no update when the level rose")
	}
	if got := louder[0][0]; got.Sid != alice.sid || !got.Active || got.Level <= quiet {
		t.Errorf("update %v after the level rose from %v", got, quiet)
	}
	if max := int(time.Second/speakerTick) + 1; len(louder) > max {
		t.Errorf("%d updates in a second, more than one a tick", len(louder))
	}

	level.set(127) // silence
	stopped := bob.speakerUpdates(time.Second)
	if len(stopped) == 0 || stopped[len(stopped)-1][0].Active {
		t.Errorf("no stop update: %v", stopped)
	}
}

type atomicLevel struct{ v atomic.Uint32 }

func (l *atomicLevel) set(v uint8) { l.v.Store(uint32(v)) }
func (l *atomicLevel) get() uint8  { return uint8(l.v.Load()) }

func TestPingWatchStopsOnceTheSocketIsLost(t *testing.T) {
	// The socket went quiet long ago and is already gone: the participant waits for a resume,
	// and the watch must leave it to that instead of closing a socket it no longer has.
	p := &participant{identity: "quiet", lastSeen: time.Now().Add(-time.Hour)}
	done := make(chan struct{})
	go func() {
		defer close(done)
		p.pingWatch(p.socketGeneration)
	}()
	select {
	case <-done:
	case <-time.After(5 * time.Second):
		t.Fatal("the watch kept running for a lost socket")
	}
}

// A client that never answers the subscriber offer is asked to join again once the server gives
// up on it, and its session ends; one that answers keeps it.
func TestUnansweredSubscriberOfferEndsInAFullReconnect(t *testing.T) {
	old := negotiationTimeout
	negotiationTimeout = 300 * time.Millisecond
	t.Cleanup(func() { negotiationTimeout = old })
	for _, answers := range []bool{false, true} {
		t.Run(map[bool]string{false: "never answers", true: "answers"}[answers], func(t *testing.T) {
			s := startServer(t)
			c := s.join("r", "web")
			var leave *livekitpb.LeaveRequest
			deadline := time.Now().Add(negotiationTimeout * 4)
			for leave == nil && time.Now().Before(deadline) {
				msg := c.next(time.Until(deadline))
				if msg == nil {
					break
				}
				if o := msg.GetOffer(); o != nil && answers {
					c.answer(o)
				}
				leave = msg.GetLeave()
			}
			gone := false
			for until := time.Now().Add(time.Second); !gone && time.Now().Before(until); time.Sleep(10 * time.Millisecond) {
				gone = s.srv.findRoom("r").byIdentity("web") == nil
				if answers {
					break
				}
			}
			if !answers {
				if leave == nil || leave.Action != livekitpb.LeaveRequest_RECONNECT || leave.Reason != livekitpb.DisconnectReason_STATE_MISMATCH {
					t.Fatalf("leave %v, want a full reconnect", leave)
				}
				if !gone {
					t.Error("the session is still there")
				}
				return
			}
			if leave != nil || gone {
				t.Errorf("a client that answered was sent away (leave %v, session gone %v)", leave, gone)
			}
		})
	}
}

// A client whose socket dropped before the subscriber offer reached it is sent the offer again
// when it resumes, after the answer's time-out if it was away that long, and keeps its session
// by answering that.
func TestUnansweredOfferIsSentAgainOnResume(t *testing.T) {
	old := negotiationTimeout
	negotiationTimeout = 500 * time.Millisecond
	t.Cleanup(func() { negotiationTimeout = old })
	s := startServer(t)
	c := s.join("r", "web")
	var offer *livekitpb.SessionDescription
	for offer == nil {
		msg := c.next(2 * time.Second)
		if msg == nil {
			t.Fatal("no subscriber offer")
		}
		offer = msg.GetOffer()
	}
	p := s.participant("r", "web")
	_ = c.conn.Close()
	for until := time.Now().Add(2 * time.Second); ; time.Sleep(10 * time.Millisecond) {
		p.mu.Lock()
		lost := p.conn == nil
		p.mu.Unlock()
		if lost {
			break
		}
		if time.Now().After(until) {
			t.Fatal("the server did not see the socket drop")
		}
	}
	time.Sleep(2 * negotiationTimeout)
	c = s.resume("r", "web", c.join.Participant.Sid)
	var leave *livekitpb.LeaveRequest
	answered := false
	for deadline := time.Now().Add(negotiationTimeout * 3); leave == nil && time.Now().Before(deadline); {
		msg := c.next(time.Until(deadline))
		if msg == nil {
			break
		}
		if o := msg.GetOffer(); o != nil {
			c.answer(o)
			answered = true
		}
		leave = msg.GetLeave()
	}
	if !answered {
		t.Error("the unanswered offer was not sent again")
	}
	if leave != nil || s.srv.findRoom("r").byIdentity("web") == nil {
		t.Errorf("the resumed client was sent away (leave %v)", leave)
	}
}

// A signal message above the read limit closes the socket as too big; one below it is read.
func TestSignalMessagesAboveTheReadLimitCloseTheSocket(t *testing.T) {
	for _, tc := range []struct {
		size   int
		closes bool
	}{{signalReadLimit / 2, false}, {signalReadLimit + 1, true}} {
		t.Run(fmt.Sprintf("%d bytes", tc.size), func(t *testing.T) {
			s := startServer(t)
			c := s.join("r", "web")
			// A ping padded with an unknown field up to the size; the server answers a ping it read.
			req, err := proto.Marshal(&livekitpb.SignalRequest{Message: &livekitpb.SignalRequest_Ping{Ping: 1}})
			if err != nil {
				t.Fatal(err)
			}
			tag := protowire.AppendTag(nil, 999, protowire.BytesType)
			rest := tc.size - len(req) - len(tag)
			n := rest - 1
			for protowire.SizeVarint(uint64(n))+n != rest {
				n--
			}
			msg := protowire.AppendBytes(append(req, tag...), make([]byte, n))
			if len(msg) != tc.size {
				t.Fatalf("made %d bytes", len(msg))
			}
			if err := c.conn.WriteMessage(websocket.BinaryMessage, msg); err != nil {
				t.Fatal(err)
			}
			ponged := false
			for !ponged {
				m := c.next(2 * time.Second)
				if m == nil {
					break
				}
				ponged = m.GetPong() != 0
			}
			if ponged == tc.closes {
				t.Fatalf("answered the ping: %v", ponged)
			}
			if tc.closes && !websocket.IsCloseError(c.readErr(), websocket.CloseMessageTooBig) {
				t.Errorf("socket ended with %v, want a close as too big", c.readErr())
			}
		})
	}
}

func TestAResumeOfASessionTheServerDoesNotHaveAsksForANewJoin(t *testing.T) {
	s := startServer(t)
	alice := s.join("room", "alice")
	// Her session ends with the socket, as when the server gave up on a client that was away.
	p := s.participant("room", "alice")
	p.dropSocket(false)
	deadline := time.Now().Add(2 * time.Second)
	for !p.isClosed() && time.Now().Before(deadline) {
		time.Sleep(10 * time.Millisecond)
	}
	if !p.isClosed() {
		t.Fatal("the session did not end with the socket")
	}
	cases := []struct{ what, sid string }{
		{"the session that ended", alice.join.Participant.Sid},
		{"a session never known", "PA_unknown"},
	}
	for _, c := range cases {
		token, err := s.srv.keys.mint(grantClaims{Room: "room", Identity: "alice"}, time.Minute)
		if err != nil {
			t.Fatal(err)
		}
		url := "ws" + strings.TrimPrefix(s.http.URL, "http") + "/rtc?reconnect=1&sid=" + c.sid + "&access_token=" + token
		conn, resp, err := websocket.DefaultDialer.Dial(url, nil)
		if err != nil {
			status := 0
			if resp != nil {
				status = resp.StatusCode
			}
			t.Fatalf("%s: the upgrade was refused (%d): %v", c.what, status, err)
		}
		_ = conn.SetReadDeadline(time.Now().Add(2 * time.Second))
		_, data, err := conn.ReadMessage()
		if err != nil {
			t.Fatalf("%s: no answer: %v", c.what, err)
		}
		msg := &livekitpb.SignalResponse{}
		if err := proto.Unmarshal(data, msg); err != nil {
			t.Fatalf("%s: %v", c.what, err)
		}
		leave := msg.GetLeave()
		if leave == nil || leave.Reason != livekitpb.DisconnectReason_STATE_MISMATCH ||
			leave.Action != livekitpb.LeaveRequest_RECONNECT || !leave.CanReconnect {
			t.Errorf("%s: answered %v, not a leave asking for a new join", c.what, msg)
		}
		if _, _, err := conn.ReadMessage(); err == nil {
			t.Errorf("%s: the socket stayed open after the leave", c.what)
		}
		_ = conn.Close()
	}
	if rm := s.srv.findRoom("room"); rm != nil && rm.byIdentity("alice") != nil {
		t.Error("a refused resume joined the room")
	}
}
