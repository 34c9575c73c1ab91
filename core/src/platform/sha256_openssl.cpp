// SHA-256 through OpenSSL's libcrypto, the Linux build's implementation.
#include <openssl/evp.h>

#include "sha256.hpp"

namespace salvane::platform {

std::expected<Sha256Digest, std::string> sha256(std::string_view bytes) {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) !=
            1 ||
        length != digest.size()) {
        return std::unexpected(std::string("EVP_Digest a échoué"));
    }
    return digest;
}

}  // namespace salvane::platform
