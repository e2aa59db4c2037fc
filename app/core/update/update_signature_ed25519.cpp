/*
 * Verifies a detached Ed25519 signature with OpenSSL. Key and signature are first decoded and
 * checked for length, then the whole package is verified in one call. Each failing step returns
 * its own text, and none is returned only for a verdict of exactly 1.
 */
#include "core/update/update_signature_ed25519.h"

#include <openssl/evp.h>

#include <memory>

namespace app {
namespace {

constexpr int kPublicKeySize = 32;
constexpr int kSignatureSize = 64;

// Trimmed because strict decoding would refuse the newline that often ends a text file.
// Undecodable text gives an empty array, which then fails the length checks in verify().
QByteArray decodeBase64(const QByteArray& text) {
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

}  // namespace

std::optional<QString> UpdateSignatureEd25519::verify(const QByteArray& data, const QByteArray& signature,
                                                      const QByteArray& publicKeyBase64) {
    const QByteArray key = decodeBase64(publicKeyBase64);
    if (key.size() != kPublicKeySize) return QStringLiteral("the publisher key is not a base64 Ed25519 public key");
    // Length tells the two forms apart: 64 raw bytes become 88 characters in padded base64.
    const QByteArray rawSignature = signature.size() == kSignatureSize ? signature : decodeBase64(signature);
    if (rawSignature.size() != kSignatureSize) return QStringLiteral("the signature file holds no Ed25519 signature");

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                                    kPublicKeySize),
        &EVP_PKEY_free);
    if (!pkey) return QStringLiteral("the publisher key cannot be loaded");
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so no digest is named here.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        return QStringLiteral("signature check cannot start");
    }
    const int verdict = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(rawSignature.constData()),
                                         kSignatureSize, reinterpret_cast<const unsigned char*>(data.constData()),
                                         static_cast<size_t>(data.size()));
    // OpenSSL can also return negative values for errors, so anything but 1 is a refusal.
    if (verdict != 1) return QStringLiteral("the signature does not match the package and the publisher key");
    return std::nullopt;
}

}  // namespace app
