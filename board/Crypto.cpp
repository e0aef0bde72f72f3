/*
 * Wraps OpenSSL's digests, keyed digests and random bytes, keeping no state between calls. Digests
 * come back as lower-case hex, and a failing OpenSSL call throws rather than returning a partial
 * result.
 */
#include "board/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

std::string toHex(const uint8_t* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string hex(size * 2, '0');
    for (size_t i = 0; i < size; ++i) {
        // High half first: the byte 0x3f becomes "3f".
        hex[2 * i] = digits[data[i] >> 4];
        hex[2 * i + 1] = digits[data[i] & 15];
    }
    return hex;
}

std::string sha256Hex(const uint8_t* data, size_t size) {
    // Room for the largest digest; length then says 32, giving 64 hex digits.
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1) throw std::runtime_error("SHA-256 failed");
    return toHex(digest, length);
}

std::string hmacSha256Hex(const std::string& key, const std::string& message) {
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const uint8_t*>(message.data()),
              message.size(), digest, &length))
        throw std::runtime_error("HMAC-SHA256 failed");
    return toHex(digest, length);
}

void randomBytes(uint8_t* out, size_t size) {
    if (RAND_bytes(out, static_cast<int>(size)) != 1) throw std::runtime_error("no randomness available");
}

bool sameSecret(const std::string& a, const std::string& b) {
    // CRYPTO_memcmp needs equal lengths, so sizes are compared first.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}
