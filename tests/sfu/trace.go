package main

import (
	"fmt"
	"log"
	"os"
	"strings"
	"time"

	"github.com/pion/sdp/v3"
)

// With SFU_TRACE set, the server logs each step of a participant's join with the time since its
// socket was accepted, for finding where the time to the first picture goes.
var tracing = os.Getenv("SFU_TRACE") != ""

func (p *participant) trace(format string, args ...any) {
	if !tracing {
		return
	}
	now := time.Now()
	log.Printf("trace %d %s +%dms "+format, append([]any{now.UnixMilli(), p.identity, now.Sub(p.accepted).Milliseconds()}, args...)...)
}

// describeSections names each media section of a description: its mid, kind, direction and how
// many sources it declares.
func describeSections(description string) string {
	parsed := &sdp.SessionDescription{}
	if err := parsed.Unmarshal([]byte(description)); err != nil {
		return "unparsable: " + err.Error()
	}
	var out []string
	for _, m := range parsed.MediaDescriptions {
		mid, _ := m.Attribute("mid")
		direction := "?"
		for _, d := range []string{"sendrecv", "sendonly", "recvonly", "inactive"} {
			if _, ok := m.Attribute(d); ok {
				direction = d
			}
		}
		ssrcs := 0
		for _, a := range m.Attributes {
			if a.Key == "ssrc" && strings.Contains(a.Value, " msid:") {
				ssrcs++
			}
		}
		out = append(out, fmt.Sprintf("%s:%s:%s:%d", mid, m.MediaName.Media, direction, ssrcs))
	}
	return strings.Join(out, " ")
}
