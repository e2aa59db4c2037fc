package main

import (
	"fmt"
	"sort"
	"sync"
	"testing"
	"time"

	"github.com/pion/webrtc/v3"

	"quenlo/sfu/livekitpb"
)

// together runs the functions at the same moment, each on its own goroutine, and waits for all.
func together(fs ...func()) {
	var start, done sync.WaitGroup
	start.Add(1)
	for _, f := range fs {
		done.Add(1)
		go func(f func()) {
			defer done.Done()
			start.Wait()
			f()
		}(f)
	}
	start.Done()
	done.Wait()
}

func TestSimulcastLayersArrivingTogetherStartOneLayerWatch(t *testing.T) {
	for round := 0; round < 200; round++ {
		track, _ := publishedFixture(t)
		track.layers = map[string]*layer{}
		var mu sync.Mutex
		watches := 0
		register := func(rid string) func() {
			return func() {
				if track.registerLayer(&layer{rid: rid}, 0) {
					mu.Lock()
					watches++
					mu.Unlock()
				}
			}
		}
		together(register("q"), register("h"), register("f"))
		if watches != 1 {
			t.Fatalf("round %d: %d layer watches started, want 1", round, watches)
		}
	}
}

// A track unpublished while a participant subscribes to it leaves nothing behind: neither a
// subscription nor a sender on the subscriber's connection (which the next offer would carry).
func TestSubscribingWhileTheTrackIsUnpublishedLeavesNothing(t *testing.T) {
	s := startServer(t)
	for _, c := range []*signalClient{s.join("r", "pub"), s.join("r", "sub")} {
		go func(c *signalClient) {
			for range c.messages {
			}
		}(c)
	}
	owner, sub := s.participant("r", "pub"), s.participant("r", "sub")
	for round := 0; round < 60; round++ {
		sid := fmt.Sprintf("TR_%d", round)
		info := &livekitpb.TrackInfo{Sid: sid, Type: livekitpb.TrackType_VIDEO}
		track := newPublishedTrack(owner, "cam", info, webrtc.RTPCodecTypeVideo, webrtc.RTPCodecCapability{MimeType: webrtc.MimeTypeVP8, ClockRate: 90000})
		track.writePLI = func(uint32) {}
		owner.mu.Lock()
		owner.published[sid] = track
		owner.publishOrder = append(owner.publishOrder, sid)
		owner.mu.Unlock()
		together(func() { sub.subscribe(track) }, func() { owner.unpublish(track) })

		sub.mu.Lock()
		d := sub.subscriptions[sid]
		sub.mu.Unlock()
		if d != nil {
			t.Fatalf("round %d: still subscribed to the unpublished track", round)
		}
		if downs := track.downTracks(); len(downs) != 0 {
			t.Fatalf("round %d: the unpublished track still has %d subscribers", round, len(downs))
		}
		for _, sender := range sub.sub.GetSenders() {
			if tr := sender.Track(); tr != nil && tr.ID() == sid {
				t.Fatalf("round %d: the subscriber connection still sends the unpublished track", round)
			}
		}
	}
}

// Clients keep only the participant update of the highest version, so an update that numbers
// higher than another must hold a state at least as new: tracks whose media starts while others
// describe the participant are in every update numbered after them.
func TestAHigherParticipantVersionNeverHoldsAnOlderState(t *testing.T) {
	const rounds, tracks, readers, reads = 10, 40, 4, 300
	type seen struct {
		version uint32
		tracks  int
	}
	for round := 0; round < rounds; round++ {
		owner := &participant{identity: "pub", sid: "PA_pub", published: map[string]*publishedTrack{},
			pending: map[string]*livekitpb.TrackInfo{}, accepted: time.Now()}
		var mu sync.Mutex
		var updates []seen
		read := func() {
			for i := 0; i < reads; i++ {
				info := owner.info(livekitpb.ParticipantInfo_ACTIVE)
				mu.Lock()
				updates = append(updates, seen{info.Version, len(info.Tracks)})
				mu.Unlock()
			}
		}
		publish := func() {
			for i := 0; i < tracks; i++ {
				info := &livekitpb.TrackInfo{Sid: fmt.Sprintf("TR_%d", i), Type: livekitpb.TrackType_AUDIO}
				owner.addPublished(fmt.Sprintf("mic%d", i), info, webrtc.RTPCodecTypeAudio,
					webrtc.RTPCodecCapability{MimeType: webrtc.MimeTypeOpus})
				time.Sleep(50 * time.Microsecond)
			}
		}
		fs := []func(){publish}
		for i := 0; i < readers; i++ {
			fs = append(fs, read)
		}
		together(fs...)
		sort.Slice(updates, func(i, j int) bool { return updates[i].version < updates[j].version })
		for i := 1; i < len(updates); i++ {
			if updates[i].version == updates[i-1].version {
				t.Fatalf("round %d: two updates numbered %d", round, updates[i].version)
			}
			if updates[i].tracks < updates[i-1].tracks {
				t.Fatalf("round %d: update %d holds %d tracks, the one before it %d: a client that keeps the newest loses a track",
					round, updates[i].version, updates[i].tracks, updates[i-1].tracks)
			}
		}
	}
}
