// SHA-256 (FIPS 180-4) of a byte string, from the system's own implementation:
// OpenSSL's libcrypto on Linux, CNG on Windows (sha256_openssl.cpp,
// sha256_cng.cpp). The pack signs its document with it, whole or as it is
// written.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace salvane::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The digest, or the text of what failed in the system's implementation.
std::expected<Sha256Digest, std::string> sha256(std::string_view bytes);

// The digest of bytes given in pieces: that of the pieces joined.
class Sha256 {
public:
    Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    ~Sha256();

    void update(std::string_view bytes);
    // The digest of every piece so far, or the text of what failed on the
    // way. The digest is spent afterwards.
    std::expected<Sha256Digest, std::string> finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace salvane::platform
