// SHA-256 (FIPS 180-4) of a byte string, from the system's own implementation:
// OpenSSL's libcrypto on Linux, CNG on Windows (sha256_openssl.cpp,
// sha256_cng.cpp). The pack signs its document with it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace salvane::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The digest, or the text of what failed in the system's implementation.
std::expected<Sha256Digest, std::string> sha256(std::string_view bytes);

}  // namespace salvane::platform
