package main

import (
	"errors"
	"fmt"
	"time"

	"github.com/golang-jwt/jwt/v4"
)

type apiKeys struct {
	key    string
	secret string
}

// videoGrant is the "video" claim of a LiveKit access token.
type videoGrant struct {
	Room           string `json:"room,omitempty"`
	RoomJoin       bool   `json:"roomJoin,omitempty"`
	RoomAdmin      bool   `json:"roomAdmin,omitempty"`
	CanPublish     *bool  `json:"canPublish,omitempty"`
	CanSubscribe   *bool  `json:"canSubscribe,omitempty"`
	CanPublishData *bool  `json:"canPublishData,omitempty"`
}

type accessClaims struct {
	jwt.RegisteredClaims
	Name     string      `json:"name,omitempty"`
	Metadata string      `json:"metadata,omitempty"`
	Video    *videoGrant `json:"video,omitempty"`
}

type grantClaims struct {
	Room     string
	Identity string
	Name     string
	Metadata string
	Admin    bool
}

func (k apiKeys) mint(g grantClaims, ttl time.Duration) (string, error) {
	if g.Room == "" || (g.Identity == "" && !g.Admin) {
		return "", errors.New("a token needs a room and an identity")
	}
	now := time.Now()
	claims := accessClaims{
		RegisteredClaims: jwt.RegisteredClaims{
			Issuer:    k.key,
			Subject:   g.Identity,
			NotBefore: jwt.NewNumericDate(now.Add(-time.Minute)),
			ExpiresAt: jwt.NewNumericDate(now.Add(ttl)),
		},
		Name:     g.Name,
		Metadata: g.Metadata,
		Video:    &videoGrant{Room: g.Room, RoomJoin: !g.Admin, RoomAdmin: g.Admin},
	}
	return jwt.NewWithClaims(jwt.SigningMethodHS256, claims).SignedString([]byte(k.secret))
}

// verify checks the signature, the issuer (our API key) and the times, and returns the claims.
func (k apiKeys) verify(token string) (*accessClaims, error) {
	if token == "" {
		return nil, errors.New("missing access token")
	}
	claims := &accessClaims{}
	parsed, err := jwt.ParseWithClaims(token, claims, func(t *jwt.Token) (interface{}, error) {
		if t.Method != jwt.SigningMethodHS256 {
			return nil, fmt.Errorf("unexpected signing method %v", t.Header["alg"])
		}
		return []byte(k.secret), nil
	})
	if err != nil || !parsed.Valid {
		return nil, fmt.Errorf("invalid token: %v", err)
	}
	if claims.Issuer != k.key {
		return nil, errors.New("invalid token: unknown API key")
	}
	if claims.Video == nil || claims.Video.Room == "" {
		return nil, errors.New("invalid token: no room grant")
	}
	return claims, nil
}
