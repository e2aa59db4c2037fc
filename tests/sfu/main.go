// Command sfu is a small media server that speaks the LiveKit signalling protocol, for the
// media client's tests. It listens on a loopback address only.
//
//	sfu serve [-listen 127.0.0.1:0] [-exit-with-stdin] [-ice-lite]   prints "SFU_LISTENING <host:port>" once it accepts
//	sfu token -room R -identity I [-name N] [-ttl 10m] [-admin]
//
// The API key and secret come from SFU_API_KEY and SFU_API_SECRET.
package main

import (
	"flag"
	"fmt"
	"io"
	"log"
	"net"
	"net/http"
	"os"
	"time"
)

func main() {
	if len(os.Args) < 2 {
		fmt.Fprintln(os.Stderr, "usage: sfu serve|token [flags]")
		os.Exit(2)
	}
	keys, err := keysFromEnv()
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(2)
	}
	switch os.Args[1] {
	case "serve":
		serve(keys, os.Args[2:])
	case "token":
		mintCommand(keys, os.Args[2:])
	default:
		fmt.Fprintln(os.Stderr, "unknown command", os.Args[1])
		os.Exit(2)
	}
}

func keysFromEnv() (apiKeys, error) {
	key, secret := os.Getenv("SFU_API_KEY"), os.Getenv("SFU_API_SECRET")
	if key == "" || len(secret) < 16 {
		return apiKeys{}, fmt.Errorf("SFU_API_KEY and SFU_API_SECRET (16 characters or more) must be set")
	}
	return apiKeys{key: key, secret: secret}, nil
}

func serve(keys apiKeys, args []string) {
	fs := flag.NewFlagSet("serve", flag.ExitOnError)
	listen := fs.String("listen", "127.0.0.1:0", "loopback address to listen on")
	exitWithStdin := fs.Bool("exit-with-stdin", false, "stop when standard input closes (the test that started it ended)")
	iceLite := fs.Bool("ice-lite", false, "run ICE lite instead of a full ICE agent")
	_ = fs.Parse(args)
	if *exitWithStdin {
		go func() {
			_, _ = io.Copy(io.Discard, os.Stdin)
			os.Exit(0)
		}()
	}

	host, _, err := net.SplitHostPort(*listen)
	if err != nil || net.ParseIP(host) == nil || !net.ParseIP(host).IsLoopback() {
		log.Fatalf("refusing to listen on %q: only loopback addresses are allowed", *listen)
	}
	ln, err := net.Listen("tcp", *listen)
	if err != nil {
		log.Fatal(err)
	}
	srv, err := newServer(keys, *iceLite)
	if err != nil {
		log.Fatal(err)
	}
	fmt.Printf("SFU_LISTENING %s\n", ln.Addr().String())
	_ = os.Stdout.Sync()
	httpServer := &http.Server{Handler: srv.routes(), ReadHeaderTimeout: 10 * time.Second}
	log.Fatal(httpServer.Serve(ln))
}

func mintCommand(keys apiKeys, args []string) {
	fs := flag.NewFlagSet("token", flag.ExitOnError)
	room := fs.String("room", "", "room name")
	identity := fs.String("identity", "", "participant identity")
	name := fs.String("name", "", "participant name")
	ttl := fs.Duration("ttl", 10*time.Minute, "validity")
	admin := fs.Bool("admin", false, "grant the test administration calls")
	_ = fs.Parse(args)
	token, err := keys.mint(grantClaims{Room: *room, Identity: *identity, Name: *name, Admin: *admin}, *ttl)
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	fmt.Println(token)
}
