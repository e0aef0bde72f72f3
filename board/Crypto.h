#pragma once

// The few digests the board needs, from OpenSSL: replay hashes, ticket
// signatures and the random ticket ids and seeds.

#include <cstddef>
#include <cstdint>
#include <string>

std::string sha256Hex(const uint8_t* data, size_t size);
std::string hmacSha256Hex(const std::string& key, const std::string& message);
// Throws when the system has no randomness to give.
void randomBytes(uint8_t* out, size_t size);
// Equal strings, in a time that does not tell where they first differ.
bool sameSecret(const std::string& a, const std::string& b);
std::string toHex(const uint8_t* data, size_t size);
