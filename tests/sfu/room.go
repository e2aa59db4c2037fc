package main

import (
	"crypto/rand"
	"encoding/hex"
	"math"
	"sort"
	"sync"
	"time"

	"github.com/gorilla/websocket"

	"quenlo/sfu/livekitpb"
)

// room holds the participants that joined under one room name, in the order they joined.
type room struct {
	name    string
	sid     string
	created time.Time

	mu           sync.Mutex
	participants []*participant
	speaking     map[string]float32 // participant sid -> level, for those speaking now
}

func newID(prefix string) string {
	b := make([]byte, 6)
	_, _ = rand.Read(b)
	return prefix + hex.EncodeToString(b)
}

func newRoom(name string) *room {
	r := &room{name: name, sid: newID("RM_"), created: time.Now(), speaking: map[string]float32{}}
	go r.speakerLoop()
	return r
}

func (r *room) info() *livekitpb.Room {
	r.mu.Lock()
	n := len(r.participants)
	r.mu.Unlock()
	return &livekitpb.Room{Sid: r.sid, Name: r.name, CreationTime: r.created.Unix(), NumParticipants: uint32(n), EmptyTimeout: 300}
}

func (r *room) join(s *server, conn *websocket.Conn, claims *accessClaims, autoSubscribe bool) (*participant, error) {
	r.mu.Lock()
	var duplicate *participant
	for _, p := range r.participants {
		if p.identity == claims.Subject {
			duplicate = p
		}
	}
	r.mu.Unlock()
	if duplicate != nil {
		duplicate.close(livekitpb.DisconnectReason_DUPLICATE_IDENTITY, true)
	}
	p, err := newParticipant(s, r, conn, claims, autoSubscribe)
	if err != nil {
		return nil, err
	}
	r.mu.Lock()
	r.participants = append(r.participants, p)
	r.mu.Unlock()
	return p, nil
}

func (r *room) remove(p *participant) {
	r.mu.Lock()
	for i, q := range r.participants {
		if q == p {
			r.participants = append(r.participants[:i], r.participants[i+1:]...)
			break
		}
	}
	delete(r.speaking, p.sid)
	r.mu.Unlock()
}

func (r *room) others(p *participant) []*participant {
	r.mu.Lock()
	defer r.mu.Unlock()
	out := make([]*participant, 0, len(r.participants))
	for _, q := range r.participants {
		if q != p {
			out = append(out, q)
		}
	}
	return out
}

func (r *room) all() []*participant { return r.others(nil) }

func (r *room) byIdentity(identity string) *participant {
	r.mu.Lock()
	defer r.mu.Unlock()
	for _, p := range r.participants {
		if p.identity == identity {
			return p
		}
	}
	return nil
}

// resumable finds the participant that a reconnecting client left behind.
func (r *room) resumable(identity, sid string) *participant {
	p := r.byIdentity(identity)
	if p == nil || (sid != "" && p.sid != sid) || p.isClosed() {
		return nil
	}
	return p
}

func (r *room) findTrack(sid string) *publishedTrack {
	for _, p := range r.all() {
		if t := p.publishedTrack(sid); t != nil {
			return t
		}
	}
	return nil
}

// broadcastParticipant tells everybody else what changed about p.
func (r *room) broadcastParticipant(p *participant, state livekitpb.ParticipantInfo_State) {
	info := p.info(state)
	if tracing {
		names := make([]string, 0, len(info.Tracks))
		for _, t := range info.Tracks {
			names = append(names, t.Name)
		}
		p.trace("update %d to the others: tracks %v", info.Version, names)
	}
	for _, q := range r.others(p) {
		q.send(&livekitpb.SignalResponse{Message: &livekitpb.SignalResponse_Update{
			Update: &livekitpb.ParticipantUpdate{Participants: []*livekitpb.ParticipantInfo{info}}}})
	}
}

func (r *room) onTrackPublished(owner *participant, t *publishedTrack) {
	r.broadcastParticipant(owner, livekitpb.ParticipantInfo_ACTIVE)
	for _, q := range r.others(owner) {
		if q.autoSubscribe {
			q.subscribe(t)
		}
	}
	// A track nobody receives is not encoded for long.
	t.subscriptionsChanged()
}

// relayData hands a data packet to its destinations (everybody else when it names none).
func (r *room) relayData(from *participant, packet []byte, reliable bool, destinations map[string]bool) {
	for _, q := range r.others(from) {
		if len(destinations) > 0 && !destinations[q.identity] && !destinations[q.sid] {
			continue
		}
		q.sendData(packet, reliable)
	}
}

const (
	// Speaker updates go out at most once a tick, as a LiveKit server's audio update interval.
	speakerTick = 300 * time.Millisecond
	// Audio level (dBov, 0 loudest, 127 silence) below which a packet counts as voice.
	speakingLevel = 50
	// Voice packets within one tick that make a participant a speaker.
	speakingPackets = 4
	// Levels are sent in steps of 1/speakerLevelSteps, so that a steady voice sends nothing new.
	speakerLevelSteps = 8
)

func quantizeLevel(level float32) float32 {
	return float32(math.Ceil(float64(level)*speakerLevelSteps) / speakerLevelSteps)
}

// speakerChanges lists what clients must learn between two ticks: who started speaking or
// speaks at another level, and who stopped (inactive, level 0); loudest first.
func speakerChanges(before, now map[string]float32) []*livekitpb.SpeakerInfo {
	var changed []*livekitpb.SpeakerInfo
	for sid, level := range now {
		if was, ok := before[sid]; !ok || was != level {
			changed = append(changed, &livekitpb.SpeakerInfo{Sid: sid, Level: level, Active: true})
		}
	}
	for sid := range before {
		if _, still := now[sid]; !still {
			changed = append(changed, &livekitpb.SpeakerInfo{Sid: sid, Level: 0, Active: false})
		}
	}
	sortSpeakers(changed)
	return changed
}

func sortSpeakers(s []*livekitpb.SpeakerInfo) {
	sort.Slice(s, func(i, j int) bool {
		if s[i].Level != s[j].Level {
			return s[i].Level > s[j].Level
		}
		return s[i].Sid < s[j].Sid
	})
}

// currentSpeakers is what a member who joins now is told: everybody speaking, loudest first.
func (r *room) currentSpeakers() []*livekitpb.SpeakerInfo {
	r.mu.Lock()
	defer r.mu.Unlock()
	out := make([]*livekitpb.SpeakerInfo, 0, len(r.speaking))
	for sid, level := range r.speaking {
		out = append(out, &livekitpb.SpeakerInfo{Sid: sid, Level: level, Active: true})
	}
	sortSpeakers(out)
	return out
}

func (r *room) speakerLoop() {
	ticker := time.NewTicker(speakerTick)
	defer ticker.Stop()
	for range ticker.C {
		levels := map[string]float32{}
		for _, p := range r.all() {
			if level, ok := p.takeAudioLevel(); ok {
				levels[p.sid] = quantizeLevel(level)
			}
		}
		r.mu.Lock()
		changed := speakerChanges(r.speaking, levels)
		r.speaking = levels
		r.mu.Unlock()
		if len(changed) == 0 {
			continue
		}
		msg := &livekitpb.SignalResponse{Message: &livekitpb.SignalResponse_SpeakersChanged{
			SpeakersChanged: &livekitpb.SpeakersChanged{Speakers: changed}}}
		for _, p := range r.all() {
			p.send(msg)
		}
	}
}
