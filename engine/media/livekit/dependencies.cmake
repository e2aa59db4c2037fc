# What the LiveKit-protocol client, its schema and its test server need, as Debian installs it
# (scripts/install-deps.sh). Sets QUENLO_LIVEKIT_MISSING to the pieces not found (empty when all are).
set(QUENLO_LIVEKIT_MISSING "")

find_package(tg_owt QUIET)
if(NOT tg_owt_FOUND)
  list(APPEND QUENLO_LIVEKIT_MISSING "libtgowt-dev")
endif()
find_package(Protobuf QUIET)
if(NOT Protobuf_FOUND)
  list(APPEND QUENLO_LIVEKIT_MISSING "libprotobuf-dev")
endif()
find_program(QUENLO_PROTOC protoc)
if(NOT QUENLO_PROTOC)
  list(APPEND QUENLO_LIVEKIT_MISSING "protobuf-compiler")
endif()
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(QUENLO_LIVEKIT_PULSE QUIET libpulse libpulse-simple)
endif()
if(NOT QUENLO_LIVEKIT_PULSE_FOUND)
  list(APPEND QUENLO_LIVEKIT_MISSING "libpulse-dev")
endif()
# The schema is written by node from the npm package @livekit/protocol.
foreach(_tool node npm)
  find_program(QUENLO_LIVEKIT_${_tool} ${_tool})
  if(NOT QUENLO_LIVEKIT_${_tool})
    list(APPEND QUENLO_LIVEKIT_MISSING "${_tool} (nodejs, npm)")
  endif()
endforeach()

# The test server is built offline from Debian's Go sources.
if(QUENLO_BUILD_TESTS)
  find_program(QUENLO_GO go)
  if(NOT QUENLO_GO)
    list(APPEND QUENLO_LIVEKIT_MISSING "golang-go")
  endif()
  set(_gocode /usr/share/gocode/src)
  foreach(_pair
      "github.com/pion/webrtc=golang-github-pion-webrtc.v3-dev"
      "github.com/gorilla/websocket=golang-github-gorilla-websocket-dev"
      "google.golang.org/protobuf=golang-google-protobuf-dev"
      "github.com/golang-jwt/jwt=golang-github-golang-jwt-jwt-dev")
    string(REPLACE "=" ";" _pair "${_pair}")
    list(GET _pair 0 _path)
    list(GET _pair 1 _package)
    if(NOT EXISTS ${_gocode}/${_path})
      list(APPEND QUENLO_LIVEKIT_MISSING "${_package}")
    endif()
  endforeach()
endif()
