package main

import (
	"log"
	"os"
	"time"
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
