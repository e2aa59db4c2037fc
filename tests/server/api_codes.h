#pragma once

// Reply codes of the envelope {"code", "message", "data"}; 0 is success.
namespace testserver::api_codes {

inline constexpr int kOk = 0;
inline constexpr int kInvalidParams = 10001;
inline constexpr int kForbidden = 10003;
inline constexpr int kNotFound = 10004;
inline constexpr int kTokenInvalid = 20002;  // unknown, malformed or expired access token
inline constexpr int kBadCredentials = 20003;
inline constexpr int kWrongOldPassword = 20007;
inline constexpr int kRefreshTokenInvalid = 20008;
inline constexpr int kRevokeWindowPassed = 30001;
inline constexpr int kUploadInvalid = 40001;
inline constexpr int kAlreadySignedIn = 50013;
inline constexpr int kMeetingWrongPassword = 60001;  // also a missing password
inline constexpr int kMeetingOver = 60002;           // ended or cancelled
inline constexpr int kMeetingFull = 60003;
inline constexpr int kNotInMeeting = 60004;
inline constexpr int kRecordingActive = 60005;  // a second start while recording
inline constexpr int kMeetingNotStarted = 60006;

}  // namespace testserver::api_codes
