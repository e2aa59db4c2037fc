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

}  // namespace testserver::api_codes
