package main

import (
	"encoding/json"
	"net/http"
	"sort"

	"quenlo/sfu/livekitpb"
)

// handleAdmin serves the calls a test makes of the server: list what it holds, drop a
// participant's socket, remove a participant, or hold the first subscriber offer of a room's
// newcomers. Each needs a token with the admin grant.
func (s *server) handleAdmin(w http.ResponseWriter, r *http.Request) {
	claims, err := s.keys.verify(tokenOf(r))
	if err != nil || !claims.Video.RoomAdmin {
		http.Error(w, "admin grant required", http.StatusUnauthorized)
		return
	}
	q := r.URL.Query()
	switch r.URL.Path {
	case "/admin/rooms":
		s.writeRooms(w)
		return
	case "/admin/hold-offers", "/admin/hold-joins":
		if r.Method != http.MethodPost {
			http.Error(w, "POST only", http.StatusMethodNotAllowed)
			return
		}
		answer := heldOffers
		if r.URL.Path == "/admin/hold-joins" {
			answer = heldJoins
		}
		s.hold(q.Get("room"), answer)
		_, _ = w.Write([]byte("ok"))
		return
	case "/admin/close", "/admin/remove":
		if r.Method != http.MethodPost {
			http.Error(w, "POST only", http.StatusMethodNotAllowed)
			return
		}
		rm := s.findRoom(q.Get("room"))
		var p *participant
		if rm != nil {
			p = rm.byIdentity(q.Get("identity"))
		}
		if p == nil {
			http.Error(w, "no such participant", http.StatusNotFound)
			return
		}
		if r.URL.Path == "/admin/close" {
			p.dropSocket(q.Get("resume") == "1")
		} else {
			p.close(livekitpb.DisconnectReason_PARTICIPANT_REMOVED, true)
		}
		_, _ = w.Write([]byte("ok"))
		return
	}
	http.NotFound(w, r)
}

type adminTrack struct {
	Sid    string   `json:"sid"`
	Name   string   `json:"name"`
	Kind   string   `json:"kind"`
	Source string   `json:"source"`
	Muted  bool     `json:"muted"`
	Layers []string `json:"layers"`
}

type adminSubscription struct {
	Track string `json:"track"`
	Layer string `json:"layer"`
}

type adminParticipant struct {
	Identity      string              `json:"identity"`
	Sid           string              `json:"sid"`
	Tracks        []adminTrack        `json:"tracks"`
	Subscriptions []adminSubscription `json:"subscriptions"`
	// How often each track was subscribed and unsubscribed since the participant joined.
	Subscribed   map[string]int `json:"subscribed"`
	Unsubscribed map[string]int `json:"unsubscribed"`
}

type adminRoom struct {
	Name         string             `json:"name"`
	Participants []adminParticipant `json:"participants"`
}

func (s *server) writeRooms(w http.ResponseWriter) {
	out := []adminRoom{}
	for _, rm := range s.roomList() {
		ar := adminRoom{Name: rm.name, Participants: []adminParticipant{}}
		for _, p := range rm.all() {
			ap := adminParticipant{Identity: p.identity, Sid: p.sid, Tracks: []adminTrack{}, Subscriptions: []adminSubscription{},
				Subscribed: map[string]int{}, Unsubscribed: map[string]int{}}
			for _, t := range p.publishedTracks() {
				info := t.infoCopy()
				layers := t.layerNames()
				sort.Strings(layers)
				ap.Tracks = append(ap.Tracks, adminTrack{Sid: info.Sid, Name: info.Name, Kind: info.Type.String(),
					Source: info.Source.String(), Muted: info.Muted, Layers: layers})
			}
			p.mu.Lock()
			for sid, d := range p.subscriptions {
				d.mu.Lock()
				ap.Subscriptions = append(ap.Subscriptions, adminSubscription{Track: sid, Layer: d.current})
				d.mu.Unlock()
			}
			for sid, n := range p.subscribed {
				ap.Subscribed[sid] = n
			}
			for sid, n := range p.unsubscribed {
				ap.Unsubscribed[sid] = n
			}
			p.mu.Unlock()
			ar.Participants = append(ar.Participants, ap)
		}
		out = append(out, ar)
	}
	w.Header().Set("Content-Type", "application/json")
	_ = json.NewEncoder(w).Encode(map[string]interface{}{"rooms": out})
}
