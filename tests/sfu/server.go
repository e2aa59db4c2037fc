package main

import (
	"fmt"
	"log"
	"net"
	"net/http"
	"os"
	"strings"
	"sync"
	"time"

	"github.com/gorilla/websocket"
	"github.com/pion/ice/v2"
	"github.com/pion/interceptor"
	"github.com/pion/logging"
	"github.com/pion/sdp/v3"
	"github.com/pion/webrtc/v3"
	"google.golang.org/protobuf/proto"

	"quenlo/sfu/livekitpb"
)

const (
	protocolVersion = 16
	serverVersion   = "1.5.0"
	pingInterval    = 5  // seconds, told to clients
	pingTimeout     = 15 // seconds without a ping before the server drops a participant
	// A participant whose socket dropped may resume within this time.
	resumeWindow = 20 * time.Second
	// The largest signal message read from a client; a larger one closes its socket.
	signalReadLimit = 1 << 20
)

// ICE time-outs of a default LiveKit server: no traffic for 10 s makes a connection
// "disconnected", 5 s more "failed"; a full agent sends keep-alives every 2 s.
const (
	iceDisconnectedTimeout = 10 * time.Second
	iceFailedTimeout       = 5 * time.Second
	iceKeepaliveInterval   = 2 * time.Second
)

// How long the server waits for a client's answer to its subscriber offer before it gives up
// on the session and asks the client to join again, as a LiveKit server does.
var negotiationTimeout = 15 * time.Second

type server struct {
	keys     apiKeys
	api      *webrtc.API
	upgrader websocket.Upgrader

	mu    sync.Mutex
	rooms map[string]*room
	// The answers held back from a room's new participants (a server slow to make them), so that a
	// test can end a connect at either moment.
	held map[heldIn]bool
}

type heldAnswer int

const (
	heldOffers heldAnswer = iota // no subscriber offer
	heldJoins                    // no answer to the join at all
)

type heldIn struct {
	room   string
	answer heldAnswer
}

// newServer serves with a full ICE agent, as a default LiveKit deployment does, or with an ICE
// lite one (iceLite), as one on a reachable address may be configured.
func newServer(keys apiKeys, iceLite bool) (*server, error) {
	api, err := newWebRTCAPI(iceLite)
	if err != nil {
		return nil, err
	}
	return &server{
		keys:     keys,
		api:      api,
		upgrader: websocket.Upgrader{CheckOrigin: func(*http.Request) bool { return true }},
		rooms:    map[string]*room{},
		held:     map[heldIn]bool{},
	}, nil
}

// newWebRTCAPI builds the media settings shared by every peer connection: VP8 and Opus, the
// header extensions simulcast and audio levels need, NACK, reports and TWCC feedback, and ICE on
// the loopback interface only.
func newWebRTCAPI(iceLite bool) (*webrtc.API, error) {
	m := &webrtc.MediaEngine{}
	videoFeedback := []webrtc.RTCPFeedback{{Type: "goog-remb"}, {Type: "ccm", Parameter: "fir"}}
	if err := m.RegisterCodec(webrtc.RTPCodecParameters{
		RTPCodecCapability: webrtc.RTPCodecCapability{MimeType: webrtc.MimeTypeVP8, ClockRate: 90000, RTCPFeedback: videoFeedback},
		PayloadType:        96,
	}, webrtc.RTPCodecTypeVideo); err != nil {
		return nil, err
	}
	if err := m.RegisterCodec(webrtc.RTPCodecParameters{
		RTPCodecCapability: webrtc.RTPCodecCapability{MimeType: webrtc.MimeTypeOpus, ClockRate: 48000, Channels: 2, SDPFmtpLine: "minptime=10;useinbandfec=1"},
		PayloadType:        111,
	}, webrtc.RTPCodecTypeAudio); err != nil {
		return nil, err
	}
	for _, uri := range []string{sdp.SDESMidURI, sdp.SDESRTPStreamIDURI, "urn:ietf:params:rtp-hdrext:sdes:repaired-rtp-stream-id"} {
		if err := m.RegisterHeaderExtension(webrtc.RTPHeaderExtensionCapability{URI: uri}, webrtc.RTPCodecTypeVideo); err != nil {
			return nil, err
		}
	}
	for _, uri := range []string{sdp.SDESMidURI, sdp.AudioLevelURI} {
		if err := m.RegisterHeaderExtension(webrtc.RTPHeaderExtensionCapability{URI: uri}, webrtc.RTPCodecTypeAudio); err != nil {
			return nil, err
		}
	}
	registry := &interceptor.Registry{}
	if err := webrtc.RegisterDefaultInterceptors(m, registry); err != nil {
		return nil, err
	}

	s := webrtc.SettingEngine{}
	// pion's own warnings (PION_LOG_WARN=all and the like) go to the log, not to standard output,
	// which carries the listening address.
	logs := logging.NewDefaultLoggerFactory()
	logs.Writer = os.Stderr
	s.LoggerFactory = logs
	s.SetNetworkTypes([]webrtc.NetworkType{webrtc.NetworkTypeUDP4})
	s.SetIncludeLoopbackCandidate(true)
	s.SetIPFilter(func(ip net.IP) bool { return ip.IsLoopback() })
	s.SetICEMulticastDNSMode(ice.MulticastDNSModeDisabled)
	s.SetICETimeouts(iceDisconnectedTimeout, iceFailedTimeout, iceKeepaliveInterval)
	// A full agent checks and, on the connection it offers (the subscriber's), nominates: at its
	// next round of checks (every 200 ms) after a check of the pair succeeded, and only a second
	// after that for a pair it learnt from a client's check (peer-reflexive). ICE lite leaves
	// checking and nominating to the client, so that a pair is up as soon as the client's check is
	// answered; it sends no keep-alives of its own.
	s.SetLite(iceLite)
	return webrtc.NewAPI(webrtc.WithMediaEngine(m), webrtc.WithInterceptorRegistry(registry), webrtc.WithSettingEngine(s)), nil
}

func (s *server) routes() http.Handler {
	mux := http.NewServeMux()
	mux.HandleFunc("/rtc", s.handleSignal)
	mux.HandleFunc("/rtc/validate", s.handleValidate)
	mux.HandleFunc("/admin/", s.handleAdmin)
	mux.HandleFunc("/", func(w http.ResponseWriter, r *http.Request) {
		// The root is the health check; anything else is not served. Clients rely on the 404:
		// the SDKs try /rtc/v1 first and fall back to /rtc when it is not there.
		if r.URL.Path != "/" {
			http.NotFound(w, r)
			return
		}
		_, _ = w.Write([]byte("OK"))
	})
	return allowCrossOrigin(mux)
}

// allowCrossOrigin lets a page of any origin read the answers, as a LiveKit server does: a
// browser client reads why its join failed (/rtc/v1/validate, /rtc/validate), and must see the
// 404 of /rtc/v1/validate to fall back to /rtc. Tokens travel as bearer values, never as cookies,
// so no origin gains anything it could not send itself.
func allowCrossOrigin(next http.Handler) http.Handler {
	return http.HandlerFunc(func(w http.ResponseWriter, r *http.Request) {
		if r.Header.Get("Origin") == "" {
			next.ServeHTTP(w, r)
			return
		}
		h := w.Header()
		h.Set("Access-Control-Allow-Origin", "*")
		h.Add("Vary", "Origin")
		if r.Method == http.MethodOptions && r.Header.Get("Access-Control-Request-Method") != "" {
			h.Set("Access-Control-Allow-Methods", "GET, POST, OPTIONS")
			if asked := r.Header.Get("Access-Control-Request-Headers"); asked != "" {
				h.Set("Access-Control-Allow-Headers", asked)
			}
			h.Set("Access-Control-Max-Age", "600")
			w.WriteHeader(http.StatusNoContent)
			return
		}
		next.ServeHTTP(w, r)
	})
}

func tokenOf(r *http.Request) string {
	if t := r.URL.Query().Get("access_token"); t != "" {
		return t
	}
	return strings.TrimPrefix(r.Header.Get("Authorization"), "Bearer ")
}

// handleValidate answers why a join would be refused, as clients ask after a failed upgrade.
func (s *server) handleValidate(w http.ResponseWriter, r *http.Request) {
	claims, err := s.keys.verify(tokenOf(r))
	if err != nil {
		http.Error(w, err.Error(), http.StatusUnauthorized)
		return
	}
	if !claims.Video.RoomJoin || claims.Subject == "" {
		http.Error(w, "token has no join grant", http.StatusUnauthorized)
		return
	}
	_, _ = w.Write([]byte("success"))
}

func (s *server) handleSignal(w http.ResponseWriter, r *http.Request) {
	claims, err := s.keys.verify(tokenOf(r))
	if err == nil && (!claims.Video.RoomJoin || claims.Subject == "") {
		err = fmt.Errorf("token has no join grant")
	}
	if err != nil {
		http.Error(w, err.Error(), http.StatusUnauthorized)
		return
	}
	q := r.URL.Query()
	reconnect := q.Get("reconnect") == "1"
	rm := s.room(claims.Video.Room)

	var resumed *participant
	if reconnect {
		resumed = rm.resumable(claims.Subject, q.Get("sid"))
	}
	conn, err := s.upgrader.Upgrade(w, r, nil)
	if err != nil {
		return
	}
	if reconnect && resumed == nil {
		refuseResume(conn)
		return
	}
	if resumed != nil {
		resumed.resume(conn)
		return
	}
	p, err := rm.join(s, conn, claims, q.Get("auto_subscribe") != "0")
	if err != nil {
		log.Printf("join %s/%s: %v", claims.Video.Room, claims.Subject, err)
		_ = conn.Close()
		return
	}
	p.start()
}

// refuseResume answers a resume of a session the server does not have as a LiveKit server does:
// on the upgraded socket, a leave that asks for a new join.
func refuseResume(conn *websocket.Conn) {
	_ = conn.SetWriteDeadline(time.Now().Add(5 * time.Second))
	_ = conn.WriteMessage(websocket.BinaryMessage, marshalSignal(&livekitpb.SignalResponse{Message: &livekitpb.SignalResponse_Leave{
		Leave: &livekitpb.LeaveRequest{CanReconnect: true, Reason: livekitpb.DisconnectReason_STATE_MISMATCH,
			Action: livekitpb.LeaveRequest_RECONNECT}}}))
	_ = conn.WriteControl(websocket.CloseMessage, websocket.FormatCloseMessage(websocket.CloseNormalClosure, "state_mismatch"),
		time.Now().Add(time.Second))
	_ = conn.Close()
}

func (s *server) room(name string) *room {
	s.mu.Lock()
	defer s.mu.Unlock()
	rm, ok := s.rooms[name]
	if !ok {
		rm = newRoom(name)
		s.rooms[name] = rm
	}
	return rm
}

// hold makes the server keep back one of its answers (heldOffers, heldJoins) from the participants
// joining room from now on.
func (s *server) hold(room string, answer heldAnswer) {
	s.mu.Lock()
	defer s.mu.Unlock()
	s.held[heldIn{room, answer}] = true
}

func (s *server) holding(room string, answer heldAnswer) bool {
	s.mu.Lock()
	defer s.mu.Unlock()
	return s.held[heldIn{room, answer}]
}

func (s *server) findRoom(name string) *room {
	s.mu.Lock()
	defer s.mu.Unlock()
	return s.rooms[name]
}

func (s *server) roomList() []*room {
	s.mu.Lock()
	defer s.mu.Unlock()
	out := make([]*room, 0, len(s.rooms))
	for _, r := range s.rooms {
		out = append(out, r)
	}
	return out
}

func marshalSignal(msg *livekitpb.SignalResponse) []byte {
	b, err := proto.Marshal(msg)
	if err != nil {
		log.Printf("marshal: %v", err)
	}
	return b
}
