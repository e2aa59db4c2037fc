package main

import (
	"encoding/json"
	"log"
	"math"
	"strings"
	"sync"
	"sync/atomic"
	"time"

	"github.com/gorilla/websocket"
	"github.com/pion/rtcp"
	"github.com/pion/sdp/v3"
	"github.com/pion/webrtc/v3"
	"google.golang.org/protobuf/proto"

	"quenlo/sfu/livekitpb"
)

// participant is one client in a room: its signalling socket, the peer connection it publishes
// on and the one it receives on (the server offers that one), and its tracks.
type participant struct {
	srv           *server
	room          *room
	sid           string
	identity      string
	name          string
	metadata      string
	joinedAt      int64
	accepted      time.Time
	autoSubscribe bool

	writeMu sync.Mutex
	conn    *websocket.Conn
	// Until the join response is out, what others cause waits here: it must come first.
	joinSent bool
	early    []*livekitpb.SignalResponse

	mu                sync.Mutex
	version           uint32
	closed            bool
	pub               *webrtc.PeerConnection
	sub               *webrtc.PeerConnection
	subChannels       map[bool]*dataChannel // reliable -> channel
	pending           map[string]*livekitpb.TrackInfo
	published         map[string]*publishedTrack
	publishOrder      []string
	subscriptions     map[string]*downTrack
	subscribed        map[string]int // times each track was subscribed, for the tests
	unsubscribed      map[string]int // and unsubscribed
	negotiating       bool
	renegotiate       bool
	negotiation       int         // counts the subscriber offers
	negotiationTimer  *time.Timer // gives up on the answer to the last one
	pubRemoteSet      bool
	subRemoteSet      bool
	pubCandidates     []webrtc.ICECandidateInit
	subCandidates     []webrtc.ICECandidateInit
	lastSeen          time.Time
	socketGeneration  int
	closeOnSocketLoss bool

	loudPackets atomic.Int32
	loudSum     atomic.Uint64 // sum of linear levels times 1e6
}

// dataChannel queues what is sent before the channel opens.
type dataChannel struct {
	mu     sync.Mutex
	dc     *webrtc.DataChannel
	open   bool
	queued [][]byte
}

func (c *dataChannel) send(b []byte) {
	c.mu.Lock()
	defer c.mu.Unlock()
	if !c.open {
		c.queued = append(c.queued, b)
		return
	}
	_ = c.dc.Send(b)
}

func (c *dataChannel) opened() {
	c.mu.Lock()
	defer c.mu.Unlock()
	c.open = true
	for _, b := range c.queued {
		_ = c.dc.Send(b)
	}
	c.queued = nil
}

func newParticipant(s *server, r *room, conn *websocket.Conn, claims *accessClaims, autoSubscribe bool) (*participant, error) {
	p := &participant{
		srv: s, room: r, sid: newID("PA_"), identity: claims.Subject, name: claims.Name, metadata: claims.Metadata,
		joinedAt: time.Now().Unix(), accepted: time.Now(), autoSubscribe: autoSubscribe, conn: conn,
		subChannels: map[bool]*dataChannel{}, pending: map[string]*livekitpb.TrackInfo{},
		published: map[string]*publishedTrack{}, subscriptions: map[string]*downTrack{}, lastSeen: time.Now(),
		subscribed: map[string]int{}, unsubscribed: map[string]int{},
	}
	var err error
	if p.pub, err = s.api.NewPeerConnection(webrtc.Configuration{}); err != nil {
		return nil, err
	}
	if p.sub, err = s.api.NewPeerConnection(webrtc.Configuration{}); err != nil {
		_ = p.pub.Close()
		return nil, err
	}
	p.pub.OnICECandidate(func(c *webrtc.ICECandidate) { p.trickle(c, livekitpb.SignalTarget_PUBLISHER) })
	p.sub.OnICECandidate(func(c *webrtc.ICECandidate) { p.trickle(c, livekitpb.SignalTarget_SUBSCRIBER) })
	p.pub.OnTrack(p.onTrack)
	p.sub.OnICEConnectionStateChange(func(s webrtc.ICEConnectionState) { p.trace("subscriber ICE %s", s) })
	p.pub.OnICEConnectionStateChange(func(s webrtc.ICEConnectionState) { p.trace("publisher ICE %s", s) })
	p.sub.OnConnectionStateChange(func(s webrtc.PeerConnectionState) {
		p.trace("subscriber connection %s", s)
		if s == webrtc.PeerConnectionStateConnected {
			for _, d := range p.subscriptionList() {
				d.transportUp()
			}
		}
	})
	p.pub.OnDataChannel(func(dc *webrtc.DataChannel) {
		reliable := dc.Label() == "_reliable"
		dc.OnMessage(func(msg webrtc.DataChannelMessage) { p.onData(msg.Data, reliable) })
	})
	for _, reliable := range []bool{true, false} {
		init := &webrtc.DataChannelInit{}
		label := "_reliable"
		if !reliable {
			ordered, retransmits := false, uint16(0)
			init.Ordered, init.MaxRetransmits, label = &ordered, &retransmits, "_lossy"
		}
		dc, err := p.sub.CreateDataChannel(label, init)
		if err != nil {
			p.closePeers()
			return nil, err
		}
		ch := &dataChannel{dc: dc}
		dc.OnOpen(ch.opened)
		p.subChannels[reliable] = ch
	}
	go p.remb()
	return p, nil
}

func (p *participant) isClosed() bool {
	p.mu.Lock()
	defer p.mu.Unlock()
	return p.closed
}

func (p *participant) start() {
	if p.srv.holding(p.room.name, heldJoins) {
		// Joined, but told nothing: the socket is read, so a leave still ends the participant.
		p.mu.Lock()
		generation := p.socketGeneration
		conn := p.conn
		p.mu.Unlock()
		go p.readLoop(conn, generation)
		return
	}
	others := p.room.others(p)
	infos := make([]*livekitpb.ParticipantInfo, 0, len(others))
	for _, q := range others {
		infos = append(infos, q.info(livekitpb.ParticipantInfo_ACTIVE))
	}
	p.send(&livekitpb.SignalResponse{Message: &livekitpb.SignalResponse_Join{Join: &livekitpb.JoinResponse{
		Room:              p.room.info(),
		Participant:       p.info(livekitpb.ParticipantInfo_JOINED),
		OtherParticipants: infos,
		ServerVersion:     serverVersion,
		SubscriberPrimary: true,
		PingTimeout:       pingTimeout,
		PingInterval:      pingInterval,
		ServerInfo:        &livekitpb.ServerInfo{Version: serverVersion, Protocol: protocolVersion, NodeId: "test-sfu"},
	}}})
	p.trace("join response sent")
	p.mu.Lock()
	p.joinSent = true
	early := p.early
	p.early = nil
	p.mu.Unlock()
	for _, msg := range early {
		p.send(msg)
	}
	// Who is speaking already; later ticks only send what changes.
	if speakers := p.room.currentSpeakers(); len(speakers) > 0 {
		p.send(&livekitpb.SignalResponse{Message: &livekitpb.SignalResponse_SpeakersChanged{
			SpeakersChanged: &livekitpb.SpeakersChanged{Speakers: speakers}}})
	}
	p.room.broadcastParticipant(p, livekitpb.ParticipantInfo_JOINED)
	if p.autoSubscribe {
		for _, q := range others {
			for _, t := range q.publishedTracks() {
				p.addSubscription(t)
			}
		}
	}
	// One offer with everything: the data channels and the tracks already published.
	if !p.srv.holding(p.room.name, heldOffers) {
		p.negotiateSubscriber(false)
	}
	p.mu.Lock()
	generation := p.socketGeneration
	conn := p.conn
	p.mu.Unlock()
	go p.readLoop(conn, generation)
	go p.pingWatch(generation)
}

// resume takes a new socket after the old one dropped; media kept flowing meanwhile.
func (p *participant) resume(conn *websocket.Conn) {
	p.mu.Lock()
	old := p.conn
	p.conn = conn
	p.socketGeneration++
	generation := p.socketGeneration
	p.lastSeen = time.Now()
	p.mu.Unlock()
	if old != nil {
		_ = old.Close()
	}
	p.send(&livekitpb.SignalResponse{Message: &livekitpb.SignalResponse_Reconnect{Reconnect: &livekitpb.ReconnectResponse{
		ServerInfo: &livekitpb.ServerInfo{Version: serverVersion, Protocol: protocolVersion, NodeId: "test-sfu"}}}})
	// Whatever changed while the socket was down.
	var infos []*livekitpb.ParticipantInfo
	for _, q := range p.room.others(p) {
		infos = append(infos, q.info(livekitpb.ParticipantInfo_ACTIVE))
	}
	if len(infos) > 0 {
		p.send(&livekitpb.SignalResponse{Message: &livekitpb.SignalResponse_Update{Update: &livekitpb.ParticipantUpdate{Participants: infos}}})
	}
	// An offer sent while the socket was down never arrived, or its answer was lost with the old
	// socket: it is sent again, and the client gets the whole time-out to answer it.
	p.resendPendingOffer()
	if p.sub.ICEConnectionState() != webrtc.ICEConnectionStateConnected {
		p.negotiateSubscriber(true)
	}
	go p.readLoop(conn, generation)
	go p.pingWatch(generation)
}

func (p *participant) send(msg *livekitpb.SignalResponse) {
	b := marshalSignal(msg)
	p.mu.Lock()
	if !p.joinSent && msg.GetJoin() == nil {
		p.early = append(p.early, msg)
		p.mu.Unlock()
		return
	}
	conn := p.conn
	closed := p.closed
	p.mu.Unlock()
	if conn == nil || closed {
		return
	}
	p.writeMu.Lock()
	defer p.writeMu.Unlock()
	_ = conn.SetWriteDeadline(time.Now().Add(5 * time.Second))
	_ = conn.WriteMessage(websocket.BinaryMessage, b)
}

func (p *participant) readLoop(conn *websocket.Conn, generation int) {
	conn.SetReadLimit(signalReadLimit)
	for {
		kind, data, err := conn.ReadMessage()
		if err != nil {
			p.socketLost(generation)
			return
		}
		p.mu.Lock()
		p.lastSeen = time.Now()
		p.mu.Unlock()
		if kind != websocket.BinaryMessage {
			continue
		}
		req := &livekitpb.SignalRequest{}
		if err := proto.Unmarshal(data, req); err != nil {
			log.Printf("%s: bad signal message: %v", p.identity, err)
			continue
		}
		p.handle(req)
	}
}

func (p *participant) pingWatch(generation int) {
	ticker := time.NewTicker(time.Second)
	defer ticker.Stop()
	for range ticker.C {
		p.mu.Lock()
		current := p.socketGeneration == generation && !p.closed
		silent := time.Since(p.lastSeen) > pingTimeout*time.Second
		conn := p.conn
		p.mu.Unlock()
		// A lost socket has its own resume window, and a resumed one its own watch.
		if !current || conn == nil {
			return
		}
		if silent {
			_ = conn.Close()
			return
		}
	}
}

// socketLost keeps the participant for a while so that the client can resume, unless the
// test asked for the session to end with the socket.
func (p *participant) socketLost(generation int) {
	p.mu.Lock()
	if p.socketGeneration != generation || p.closed {
		p.mu.Unlock()
		return
	}
	p.conn = nil
	end := p.closeOnSocketLoss
	p.mu.Unlock()
	if end {
		p.close(livekitpb.DisconnectReason_SIGNAL_CLOSE, false)
		return
	}
	time.AfterFunc(resumeWindow, func() {
		p.mu.Lock()
		stillGone := p.socketGeneration == generation && p.conn == nil
		p.mu.Unlock()
		if stillGone {
			p.close(livekitpb.DisconnectReason_SIGNAL_CLOSE, false)
		}
	})
}

// dropSocket closes the signalling socket without a goodbye, as a failing server would.
func (p *participant) dropSocket(resumable bool) {
	p.mu.Lock()
	p.closeOnSocketLoss = !resumable
	conn := p.conn
	p.mu.Unlock()
	if conn != nil {
		_ = conn.Close()
	}
}

func (p *participant) handle(req *livekitpb.SignalRequest) {
	switch m := req.Message.(type) {
	case *livekitpb.SignalRequest_Offer:
		p.onPublisherOffer(m.Offer)
	case *livekitpb.SignalRequest_Answer:
		p.onSubscriberAnswer(m.Answer)
	case *livekitpb.SignalRequest_Trickle:
		p.onTrickle(m.Trickle)
	case *livekitpb.SignalRequest_AddTrack:
		p.onAddTrack(m.AddTrack)
	case *livekitpb.SignalRequest_Mute:
		p.onMute(m.Mute)
	case *livekitpb.SignalRequest_Subscription:
		p.onSubscription(m.Subscription)
	case *livekitpb.SignalRequest_TrackSetting:
		p.onTrackSettings(m.TrackSetting)
	case *livekitpb.SignalRequest_Leave:
		p.close(livekitpb.DisconnectReason_CLIENT_INITIATED, false)
	case *livekitpb.SignalRequest_Ping:
		p.send(&livekitpb.SignalResponse{Message: &livekitpb.SignalResponse_Pong{Pong: time.Now().UnixMilli()}})
	case *livekitpb.SignalRequest_PingReq:
		p.send(&livekitpb.SignalResponse{Message: &livekitpb.SignalResponse_PongResp{PongResp: &livekitpb.Pong{
			LastPingTimestamp: m.PingReq.Timestamp, Timestamp: time.Now().UnixMilli()}}})
	}
}

// --- negotiation -----------------------------------------------------------------------------

func (p *participant) trickle(c *webrtc.ICECandidate, target livekitpb.SignalTarget) {
	if c == nil {
		return
	}
	init, err := json.Marshal(c.ToJSON())
	if err != nil {
		return
	}
	p.send(&livekitpb.SignalResponse{Message: &livekitpb.SignalResponse_Trickle{Trickle: &livekitpb.TrickleRequest{
		CandidateInit: string(init), Target: target}}})
}

func (p *participant) onTrickle(t *livekitpb.TrickleRequest) {
	var c webrtc.ICECandidateInit
	if err := json.Unmarshal([]byte(t.CandidateInit), &c); err != nil || c.Candidate == "" {
		return
	}
	p.mu.Lock()
	if t.Target == livekitpb.SignalTarget_PUBLISHER && !p.pubRemoteSet {
		p.pubCandidates = append(p.pubCandidates, c)
		p.mu.Unlock()
		return
	}
	if t.Target == livekitpb.SignalTarget_SUBSCRIBER && !p.subRemoteSet {
		p.subCandidates = append(p.subCandidates, c)
		p.mu.Unlock()
		return
	}
	p.mu.Unlock()
	pc := p.pub
	if t.Target == livekitpb.SignalTarget_SUBSCRIBER {
		pc = p.sub
	}
	if err := pc.AddICECandidate(c); err != nil {
		log.Printf("%s: candidate: %v", p.identity, err)
	}
}

func (p *participant) onPublisherOffer(offer *livekitpb.SessionDescription) {
	if tracing {
		p.trace("publisher offer: %s", describeSections(offer.Sdp))
	}
	if err := p.pub.SetRemoteDescription(webrtc.SessionDescription{Type: webrtc.SDPTypeOffer, SDP: offer.Sdp}); err != nil {
		log.Printf("%s: publisher offer: %v", p.identity, err)
		return
	}
	p.mu.Lock()
	p.pubRemoteSet = true
	candidates := p.pubCandidates
	p.pubCandidates = nil
	p.mu.Unlock()
	for _, c := range candidates {
		_ = p.pub.AddICECandidate(c)
	}
	answer, err := p.pub.CreateAnswer(nil)
	if err == nil {
		err = p.pub.SetLocalDescription(answer)
	}
	if err != nil {
		log.Printf("%s: publisher answer: %v", p.identity, err)
		return
	}
	p.send(&livekitpb.SignalResponse{Message: &livekitpb.SignalResponse_Answer{Answer: &livekitpb.SessionDescription{
		Type: "answer", Sdp: p.pub.LocalDescription().SDP, Id: offer.Id}}})
	p.unpublishStopped(offer.Sdp)
}

// unpublishStopped ends the tracks whose media section the client no longer sends.
func (p *participant) unpublishStopped(offerSDP string) {
	parsed := &sdp.SessionDescription{}
	if err := parsed.Unmarshal([]byte(offerSDP)); err != nil {
		return
	}
	sending := map[string]bool{}
	for _, m := range parsed.MediaDescriptions {
		mid, _ := m.Attribute("mid")
		_, sendonly := m.Attribute("sendonly")
		_, sendrecv := m.Attribute("sendrecv")
		sending[mid] = m.MediaName.Port.Value != 0 && (sendonly || sendrecv)
	}
	for _, t := range p.publishedTracks() {
		if mid := t.mid(); mid != "" && !sending[mid] {
			p.unpublish(t)
		}
	}
}

func (p *participant) negotiateSubscriber(iceRestart bool) {
	p.mu.Lock()
	if p.closed {
		p.mu.Unlock()
		return
	}
	if p.negotiating {
		p.renegotiate = true
		p.mu.Unlock()
		return
	}
	p.negotiating = true
	p.negotiation++
	negotiation := p.negotiation
	stopTimer(&p.negotiationTimer)
	p.negotiationTimer = time.AfterFunc(negotiationTimeout, func() { p.negotiationTimedOut(negotiation) })
	p.mu.Unlock()
	offer, err := p.sub.CreateOffer(&webrtc.OfferOptions{ICERestart: iceRestart})
	if err == nil {
		err = p.sub.SetLocalDescription(offer)
	}
	if err != nil {
		log.Printf("%s: subscriber offer: %v", p.identity, err)
		p.mu.Lock()
		p.negotiating = false
		stopTimer(&p.negotiationTimer)
		p.mu.Unlock()
		return
	}
	p.trace("subscriber offer sent")
	p.send(&livekitpb.SignalResponse{Message: &livekitpb.SignalResponse_Offer{Offer: &livekitpb.SessionDescription{
		Type: "offer", Sdp: p.sub.LocalDescription().SDP}}})
}

func (p *participant) onSubscriberAnswer(answer *livekitpb.SessionDescription) {
	p.trace("subscriber answer received")
	if err := p.sub.SetRemoteDescription(webrtc.SessionDescription{Type: webrtc.SDPTypeAnswer, SDP: answer.Sdp}); err != nil {
		log.Printf("%s: subscriber answer: %v", p.identity, err)
	}
	p.mu.Lock()
	p.subRemoteSet = true
	candidates := p.subCandidates
	p.subCandidates = nil
	p.negotiating = false
	stopTimer(&p.negotiationTimer)
	again := p.renegotiate
	p.renegotiate = false
	p.mu.Unlock()
	for _, c := range candidates {
		_ = p.sub.AddICECandidate(c)
	}
	if again {
		p.negotiateSubscriber(false)
	}
}

// resendPendingOffer sends the subscriber offer that is still unanswered again, if there is one.
func (p *participant) resendPendingOffer() {
	// Only while the connection waits for an answer; an offer still being made goes out on the
	// new socket by itself.
	offer := p.sub.PendingLocalDescription()
	p.mu.Lock()
	pending := !p.closed && p.negotiating && offer != nil && offer.Type == webrtc.SDPTypeOffer
	if pending {
		p.negotiation++
		negotiation := p.negotiation
		stopTimer(&p.negotiationTimer)
		p.negotiationTimer = time.AfterFunc(negotiationTimeout, func() { p.negotiationTimedOut(negotiation) })
	}
	p.mu.Unlock()
	if !pending {
		return
	}
	p.trace("unanswered subscriber offer sent again")
	p.send(&livekitpb.SignalResponse{Message: &livekitpb.SignalResponse_Offer{Offer: &livekitpb.SessionDescription{
		Type: "offer", Sdp: offer.SDP}}})
}

// negotiationTimedOut ends a session whose client never answered the subscriber offer: the
// subscriber connection cannot change any more, so the client is asked to join again. A client
// whose socket is down could not answer: its resume sends the offer again, or its resume window
// ends the session.
func (p *participant) negotiationTimedOut(negotiation int) {
	p.mu.Lock()
	stuck := !p.closed && p.conn != nil && p.negotiating && p.negotiation == negotiation
	p.mu.Unlock()
	if !stuck {
		return
	}
	log.Printf("%s: no answer to the subscriber offer in %v, asking for a full reconnect", p.identity, negotiationTimeout)
	p.issueFullReconnect(livekitpb.DisconnectReason_STATE_MISMATCH)
}

// issueFullReconnect ends the session and tells the client to come back as a new participant.
func (p *participant) issueFullReconnect(reason livekitpb.DisconnectReason) {
	p.send(&livekitpb.SignalResponse{Message: &livekitpb.SignalResponse_Leave{Leave: &livekitpb.LeaveRequest{
		CanReconnect: true, Reason: reason, Action: livekitpb.LeaveRequest_RECONNECT}}})
	p.close(reason, false)
}

// --- publishing --------------------------------------------------------------------------

func (p *participant) onAddTrack(req *livekitpb.AddTrackRequest) {
	info := &livekitpb.TrackInfo{
		Sid: newID("TR_"), Type: req.Type, Name: req.Name, Muted: req.Muted, Width: req.Width, Height: req.Height,
		Simulcast: len(req.Layers) > 1, DisableDtx: req.DisableDtx, Source: req.Source, Layers: req.Layers,
		Stereo: req.Stereo, DisableRed: req.DisableRed, Stream: req.Stream,
	}
	if req.Type == livekitpb.TrackType_AUDIO {
		info.MimeType = webrtc.MimeTypeOpus
	} else {
		info.MimeType = webrtc.MimeTypeVP8
	}
	p.mu.Lock()
	p.pending[req.Cid] = info
	p.mu.Unlock()
	p.trace("track %s announced as %s", req.Name, info.Sid)
	p.send(&livekitpb.SignalResponse{Message: &livekitpb.SignalResponse_TrackPublished{TrackPublished: &livekitpb.TrackPublishedResponse{
		Cid: req.Cid, Track: proto.Clone(info).(*livekitpb.TrackInfo)}}})
}

func (p *participant) onTrack(remote *webrtc.TrackRemote, receiver *webrtc.RTPReceiver) {
	cid := remote.ID()
	p.trace("media of %s (%s) came", cid, remote.Kind())
	var info *livekitpb.TrackInfo
	// The client announces a track before it offers it; wait a little in case the two crossed.
	for i := 0; i < 50 && info == nil; i++ {
		p.mu.Lock()
		if pending, ok := p.pending[cid]; ok {
			info = pending
		} else {
			for _, t := range p.published {
				if t.cid == cid {
					info = t.info
				}
			}
		}
		p.mu.Unlock()
		if info == nil {
			time.Sleep(20 * time.Millisecond)
		}
	}
	if info == nil {
		log.Printf("%s: media for an unannounced track %q", p.identity, cid)
		return
	}
	t, existing := p.addPublished(cid, info, remote.Kind(), remote.Codec().RTPCodecCapability)
	for _, tr := range p.pub.GetTransceivers() {
		if tr.Receiver() == receiver {
			t.setMid(tr.Mid())
		}
	}
	t.addLayer(remote, receiver)
	if !existing {
		p.room.onTrackPublished(p, t)
	}
}

// addPublished makes the track of an announced one whose media came, unless it is there already
// (existing: each layer of a simulcast track comes on its own).
func (p *participant) addPublished(cid string, info *livekitpb.TrackInfo, kind webrtc.RTPCodecType,
	codec webrtc.RTPCodecCapability) (t *publishedTrack, existing bool) {
	p.mu.Lock()
	defer p.mu.Unlock()
	if t, existing = p.published[info.Sid]; !existing {
		t = newPublishedTrack(p, cid, info, kind, codec)
		p.published[info.Sid] = t
		p.publishOrder = append(p.publishOrder, info.Sid)
		delete(p.pending, cid)
	}
	return t, existing
}

func (p *participant) publishedTrack(sid string) *publishedTrack {
	p.mu.Lock()
	defer p.mu.Unlock()
	return p.published[sid]
}

func (p *participant) publishedTracks() []*publishedTrack {
	p.mu.Lock()
	defer p.mu.Unlock()
	out := make([]*publishedTrack, 0, len(p.publishOrder))
	for _, sid := range p.publishOrder {
		out = append(out, p.published[sid])
	}
	return out
}

func (p *participant) unpublish(t *publishedTrack) {
	p.mu.Lock()
	if _, ok := p.published[t.info.Sid]; !ok {
		p.mu.Unlock()
		return
	}
	delete(p.published, t.info.Sid)
	for i, sid := range p.publishOrder {
		if sid == t.info.Sid {
			p.publishOrder = append(p.publishOrder[:i], p.publishOrder[i+1:]...)
			break
		}
	}
	p.mu.Unlock()
	for _, d := range t.end() {
		d.sub.unsubscribe(t.info.Sid)
	}
	p.room.broadcastParticipant(p, livekitpb.ParticipantInfo_ACTIVE)
}

func (p *participant) onMute(m *livekitpb.MuteTrackRequest) {
	t := p.publishedTrack(m.Sid)
	if t == nil {
		p.mu.Lock()
		for _, info := range p.pending {
			if info.Sid == m.Sid {
				info.Muted = m.Muted
			}
		}
		p.mu.Unlock()
		return
	}
	t.setMuted(m.Muted)
	p.room.broadcastParticipant(p, livekitpb.ParticipantInfo_ACTIVE)
}

func (p *participant) info(state livekitpb.ParticipantInfo_State) *livekitpb.ParticipantInfo {
	// The tracks and the version are taken at once: clients keep only the update of the highest
	// version, so one numbered after another must not hold an older track list.
	p.mu.Lock()
	tracks := make([]*livekitpb.TrackInfo, 0, len(p.publishOrder))
	for _, sid := range p.publishOrder {
		tracks = append(tracks, p.published[sid].infoCopy())
	}
	p.version++
	version := p.version
	p.mu.Unlock()
	return &livekitpb.ParticipantInfo{
		Sid: p.sid, Identity: p.identity, Name: p.name, Metadata: p.metadata, State: state, Tracks: tracks,
		JoinedAt: p.joinedAt, Version: version, IsPublisher: len(tracks) > 0,
		Permission: &livekitpb.ParticipantPermission{CanSubscribe: true, CanPublish: true, CanPublishData: true},
	}
}

// remb tells the publisher it may send every layer; loopback has room for all of them.
func (p *participant) remb() {
	ticker := time.NewTicker(500 * time.Millisecond)
	defer ticker.Stop()
	for range ticker.C {
		if p.isClosed() {
			return
		}
		var ssrcs []uint32
		for _, t := range p.publishedTracks() {
			ssrcs = append(ssrcs, t.videoSSRCs()...)
		}
		if len(ssrcs) > 0 {
			_ = p.pub.WriteRTCP([]rtcp.Packet{&rtcp.ReceiverEstimatedMaximumBitrate{Bitrate: 10_000_000, SSRCs: ssrcs}})
		}
	}
}

// --- audio levels --------------------------------------------------------------------------

func (p *participant) addAudioLevel(dBov uint8) {
	if dBov >= speakingLevel {
		return
	}
	p.loudPackets.Add(1)
	p.loudSum.Add(uint64(math.Pow(10, -float64(dBov)/20) * 1e6))
}

// takeAudioLevel returns the level of the last tick when the participant spoke in it.
func (p *participant) takeAudioLevel() (float32, bool) {
	n := p.loudPackets.Swap(0)
	sum := p.loudSum.Swap(0)
	if n < speakingPackets {
		return 0, false
	}
	return float32(float64(sum) / 1e6 / float64(n)), true
}

// --- subscribing ---------------------------------------------------------------------------

func (p *participant) subscribe(t *publishedTrack) {
	if p.addSubscription(t) {
		p.negotiateSubscriber(false)
	}
}

// addSubscription adds t to what the subscriber connection sends, without offering it yet.
// The track may be unpublished, the participant closed or the same track subscribed from
// another goroutine while the down track is made: then nothing of it stays.
func (p *participant) addSubscription(t *publishedTrack) bool {
	sid := t.info.Sid
	p.mu.Lock()
	if p.closed || p.subscriptions[sid] != nil {
		p.mu.Unlock()
		return false
	}
	p.mu.Unlock()
	d, err := newDownTrack(t, p)
	if err != nil {
		log.Printf("%s: subscribe %s: %v", p.identity, sid, err)
		return false
	}
	p.mu.Lock()
	if p.closed || p.subscriptions[sid] != nil {
		p.mu.Unlock()
		p.discard(d)
		return false
	}
	p.subscriptions[sid] = d
	p.mu.Unlock()
	// From here an unpublish finds it in the track's subscribers, or the track refuses it.
	if !t.addDownTrack(d) {
		p.mu.Lock()
		if p.subscriptions[sid] == d {
			delete(p.subscriptions, sid)
		}
		p.mu.Unlock()
		p.discard(d)
		return false
	}
	p.mu.Lock()
	current := !p.closed && p.subscriptions[sid] == d
	if current {
		p.subscribed[sid]++
	}
	p.mu.Unlock()
	if !current {
		// Closed, or unsubscribed, meanwhile: whoever took it out of the map could not yet find
		// it among the track's subscribers.
		t.removeDownTrack(p.sid, d)
		p.discard(d)
		return false
	}
	p.trace("subscribed to %s", sid)
	return true
}

// discard takes back a down track that was never subscribed: its sender leaves the subscriber
// connection, and an offer that may already carry it is followed by one that does not.
func (p *participant) discard(d *downTrack) {
	if d.sender == nil || p.isClosed() {
		return
	}
	_ = p.sub.RemoveTrack(d.sender)
	p.negotiateSubscriber(false)
}

func (p *participant) subscriptionList() []*downTrack {
	p.mu.Lock()
	defer p.mu.Unlock()
	out := make([]*downTrack, 0, len(p.subscriptions))
	for _, d := range p.subscriptions {
		out = append(out, d)
	}
	return out
}

func (p *participant) subscriberConnected() bool {
	return p.sub != nil && p.sub.ConnectionState() == webrtc.PeerConnectionStateConnected
}

func (p *participant) unsubscribe(trackSid string) {
	p.mu.Lock()
	d := p.subscriptions[trackSid]
	delete(p.subscriptions, trackSid)
	if d != nil {
		p.unsubscribed[trackSid]++
	}
	closed := p.closed
	p.mu.Unlock()
	if d == nil {
		return
	}
	d.track.removeDownTrack(p.sid, d)
	if !closed {
		_ = p.sub.RemoveTrack(d.sender)
		p.negotiateSubscriber(false)
	}
}

func (p *participant) onSubscription(u *livekitpb.UpdateSubscription) {
	sids := append([]string{}, u.TrackSids...)
	for _, pt := range u.ParticipantTracks {
		sids = append(sids, pt.TrackSids...)
	}
	for _, sid := range sids {
		if !u.Subscribe {
			p.unsubscribe(sid)
			continue
		}
		t := p.room.findTrack(sid)
		if t == nil || t.owner == p {
			p.send(&livekitpb.SignalResponse{Message: &livekitpb.SignalResponse_SubscriptionResponse{
				SubscriptionResponse: &livekitpb.SubscriptionResponse{TrackSid: sid, Err: livekitpb.SubscriptionError_SE_TRACK_NOTFOUND}}})
			continue
		}
		p.subscribe(t)
	}
}

func (p *participant) onTrackSettings(s *livekitpb.UpdateTrackSettings) {
	for _, sid := range s.TrackSids {
		p.mu.Lock()
		d := p.subscriptions[sid]
		p.mu.Unlock()
		if d != nil {
			d.setSettings(s.Disabled, s.Quality, s.Width, s.Height)
		}
	}
}

// --- data ----------------------------------------------------------------------------------

func (p *participant) onData(data []byte, reliable bool) {
	packet := &livekitpb.DataPacket{}
	if err := proto.Unmarshal(data, packet); err != nil {
		return
	}
	packet.ParticipantIdentity = p.identity
	// The channel it came on says how it travelled, whatever the sender wrote.
	packet.Kind = livekitpb.DataPacket_LOSSY
	if reliable {
		packet.Kind = livekitpb.DataPacket_RELIABLE
	}
	destinations := map[string]bool{}
	for _, d := range packet.DestinationIdentities {
		destinations[d] = true
	}
	if user := packet.GetUser(); user != nil {
		user.ParticipantSid = p.sid
		user.ParticipantIdentity = p.identity
		for _, d := range user.DestinationIdentities {
			destinations[d] = true
		}
		for _, d := range user.DestinationSids {
			destinations[d] = true
		}
	}
	out, err := proto.Marshal(packet)
	if err != nil {
		return
	}
	p.room.relayData(p, out, reliable, destinations)
}

func (p *participant) sendData(packet []byte, reliable bool) {
	p.mu.Lock()
	ch := p.subChannels[reliable]
	p.mu.Unlock()
	if ch != nil {
		ch.send(packet)
	}
}

// --- leaving -------------------------------------------------------------------------------

// close ends the participant: a leave message first when the server sends it away, then its
// tracks and subscriptions, then the others learn that it left.
func (p *participant) close(reason livekitpb.DisconnectReason, sendLeave bool) {
	if sendLeave {
		p.send(&livekitpb.SignalResponse{Message: &livekitpb.SignalResponse_Leave{Leave: &livekitpb.LeaveRequest{
			Reason: reason, Action: livekitpb.LeaveRequest_DISCONNECT}}})
	}
	p.mu.Lock()
	if p.closed {
		p.mu.Unlock()
		return
	}
	p.closed = true
	stopTimer(&p.negotiationTimer)
	conn := p.conn
	p.conn = nil
	subscriptions := p.subscriptions
	p.subscriptions = map[string]*downTrack{}
	p.mu.Unlock()
	if conn != nil {
		p.writeMu.Lock()
		_ = conn.WriteControl(websocket.CloseMessage, websocket.FormatCloseMessage(websocket.CloseNormalClosure, strings.ToLower(reason.String())), time.Now().Add(time.Second))
		p.writeMu.Unlock()
		_ = conn.Close()
	}
	for _, d := range subscriptions {
		d.track.removeDownTrack(p.sid, d)
	}
	tracks := p.publishedTracks()
	p.mu.Lock()
	p.published = map[string]*publishedTrack{}
	p.publishOrder = nil
	p.mu.Unlock()
	for _, t := range tracks {
		for _, d := range t.end() {
			d.sub.unsubscribe(t.info.Sid)
		}
	}
	p.room.remove(p)
	info := p.info(livekitpb.ParticipantInfo_DISCONNECTED)
	info.DisconnectReason = reason
	for _, q := range p.room.all() {
		q.send(&livekitpb.SignalResponse{Message: &livekitpb.SignalResponse_Update{
			Update: &livekitpb.ParticipantUpdate{Participants: []*livekitpb.ParticipantInfo{info}}}})
	}
	p.closePeers()
}

func (p *participant) closePeers() {
	_ = p.pub.Close()
	_ = p.sub.Close()
}
