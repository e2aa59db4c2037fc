package main

import (
	"fmt"
	"sync"
	"testing"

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
