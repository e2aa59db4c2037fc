/*
 * Asks WinVerifyTrust for a verdict on a file's embedded signature and, as a separate step, reads
 * who signed it out of the file's PKCS #7 message. check() joins both answers, so a file that
 * fails verification can still carry a signer. signerOf() says nothing about trust, and
 * runningProgramSigner() only hands it the path of the current executable. No state is kept
 * between calls.
 */
#include "core/update/installer/win32/authenticode_verifier.h"

#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>
#include <vector>

namespace app::installer {
namespace {

std::wstring wide(const std::string& utf8) {
    // A length of zero makes MultiByteToWideChar fail, so empty text returns early. The first call
    // below only measures and the second fills; with an explicit length no terminator is counted.
    if (utf8.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// CERT_E_EXPIRED, for example, reads 0x800B0101: ten characters and a terminator, within the 16.
std::string hexStatus(LONG status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(status));
    return text;
}

std::string describe(LONG status) {
    switch (static_cast<HRESULT>(status)) {
    case TRUST_E_NOSIGNATURE: return "not signed, " + hexStatus(status);
    case TRUST_E_BAD_DIGEST: return "file changed after signing, " + hexStatus(status);
    case TRUST_E_EXPLICIT_DISTRUST: return "signer distrusted, " + hexStatus(status);
    case TRUST_E_SUBJECT_NOT_TRUSTED: return "subject not trusted, " + hexStatus(status);
    case CERT_E_UNTRUSTEDROOT: return "untrusted root, " + hexStatus(status);
    case CERT_E_EXPIRED: return "certificate expired, " + hexStatus(status);
    default: return "trust verification failed, " + hexStatus(status);
    }
}

// The name in its DER encoding, not readable text. It may hold zero bytes, hence the explicit
// length.
std::string blobBytes(const CERT_NAME_BLOB& blob) {
    return std::string(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
}

// The certificate's SHA-1 hash in upper-case hex, two digits a byte: 0x0A gives "0A", and 20 bytes
// give 40 characters. Empty when the property cannot be read.
std::string thumbprintOf(PCCERT_CONTEXT cert) {
    BYTE hash[20];
    DWORD size = sizeof hash;
    if (!CertGetCertificateContextProperty(cert, CERT_SHA1_HASH_PROP_ID, hash, &size)) return {};
    std::string hex;
    char digits[3];
    for (DWORD i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", hash[i]);
        hex += digits;
    }
    return hex;
}

}  // namespace

SignatureCheck AuthenticodeVerifier::check(const std::string& path, const std::string& name) {
    const std::wstring file = wide(path);
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = file.c_str();

    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    // Revocation lists would make an offline or filtered network refuse every update.
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_SAFER_FLAG;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // The VERIFY call leaves provider state behind in data. This second call, with the same
    // structure, frees it whatever the verdict was; its own return value is not the verdict.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

    SignatureCheck result;
    result.file = name;
    result.trusted = status == ERROR_SUCCESS;
    if (!result.trusted) result.trustError = describe(status);
    result.signer = signerOf(path);
    return result;
}

std::optional<SignerIdentity> AuthenticodeVerifier::signerOf(const std::string& path) {
    const std::wstring file = wide(path);
    HCERTSTORE store = nullptr;
    HCRYPTMSG message = nullptr;
    DWORD encoding = 0, contentType = 0, formatType = 0;
    // Only a PKCS #7 signature embedded in the file matches, so a file signed through a catalog
    // alone yields none. On success the store and the message belong to this function and are
    // closed at its end.
    if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, file.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                          CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &contentType, &formatType, &store,
                          &message, nullptr)) {
        return std::nullopt;
    }
    std::optional<SignerIdentity> identity;
    DWORD size = 0;
    if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) && size > 0) {
        // The issuer and serial number blobs point into this buffer, so it has to outlive the
        // certificate search.
        std::vector<BYTE> buffer(size);
        if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size)) {
            const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(buffer.data());
            // CERT_FIND_SUBJECT_CERT compares issuer and serial number only; the other fields can
            // stay zero.
            CERT_INFO wanted{};
            wanted.Issuer = signer->Issuer;
            wanted.SerialNumber = signer->SerialNumber;
            PCCERT_CONTEXT cert = CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                             CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
            if (cert) {
                // Copied out before the context is freed, because the name blobs point into it.
                identity = SignerIdentity{blobBytes(cert->pCertInfo->Subject), blobBytes(cert->pCertInfo->Issuer),
                                          thumbprintOf(cert)};
                CertFreeCertificateContext(cert);
            }
        }
    }
    CryptMsgClose(message);
    CertCloseStore(store, 0);
    return identity;
}

std::optional<SignerIdentity> AuthenticodeVerifier::runningProgramSigner() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::nullopt;
        // A path that does not fit is cut off and reported with the full buffer size, so only a
        // smaller length is complete. Otherwise the buffer doubles: 260, 520, 1040.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return signerOf(narrow(path));
}

}  // namespace app::installer
